// The undo log names its entries through the text code's template expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/gobj.h"
#include "model/undo_log.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "text/text_services.h"

namespace undo_menu_text_test {

using vmrtest::FixtureSketch;

// Members are built in declaration order and destroyed in reverse, so the sketch appears after the
// kinds and text services are in place and goes away before them.
class UndoMenuTextTest : public ::testing::Test {
 protected:
  vmrtest::FixtureKinds kinds_;
  TextServiceOpsInstaller text_{TextServicesRecord()};
  FixtureSketch f_;
};

// The log is static and outlives each test, so a test that reads it has to clear it first.
std::vector<std::pair<int, int>>& BlockLog() {
  static std::vector<std::pair<int, int>> log;
  return log;
}
// The data arrives as untyped bytes, so memcpy reads the int without assuming its alignment.
void LogBlock(void* data, int undo) {
  int value;
  std::memcpy(&value, data, sizeof value);
  BlockLog().push_back({value, undo});
}

TEST_F(UndoMenuTextTest, MenuTextNamesTheActionAndTheGenus) {
  // UndoMenuText rewrites the buffer in place. The zero fill terminates the template, and 256
  // units leave room for the expansion.
  auto menuText = [](int command) {
    char16_t buffer[256] = {};
    std::u16string source = command == kUndoCommand ? u"&Undo ^A^B ^C" : u"&Redo ^A^B ^C";
    std::copy(source.begin(), source.end(), buffer);
    UndoMenuText(buffer, command);
    return std::u16string(buffer);
  };
  GObj* p = f_.AddFreePoint();
  GObj* q = f_.AddFreePoint();
  GObj* s1 = f_.AddSegment(p, q);
  GObj* s2 = f_.AddSegment(p, q);
  // Two segments chained through chainLink and ended by null give the plural "Segments"; the
  // single point below gives the singular.
  s1->chainLink = s2;
  s2->chainLink = nullptr;
  ASSERT_EQ(RecordObjectsUndo({kUndoDelete, kUndoGenusFromSelection}, s1, 0), 0);
  EXPECT_EQ(menuText(kUndoCommand), u"&Undo Delete Segments");

  ASSERT_EQ(RecordSingleObjectUndo({kUndoConstruct, kUndoGenusFromSelection, 1}, p, 0), 0);
  EXPECT_EQ(menuText(kUndoCommand), u"&Undo Construct Hidden Point");

  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({kUndoConstruct, kUndoNoGenus, 0, u"Paste Picture"}, 0, 0, &cursor);
  ASSERT_NE(entry, nullptr);
  CommitUndoEntry(entry, 0);
  // The space before ^C belongs to the template, so an entry without a genus keeps it at the end.
  EXPECT_EQ(menuText(kUndoCommand), u"&Undo Paste Picture ");

  BlockLog().clear();
  int value = 7;
  ASSERT_EQ(PushUndoBlockCallback(sizeof value, &value, LogBlock, 33), 1);
  EXPECT_EQ(menuText(kUndoCommand), u"&Undo Change Function Notation ");
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(menuText(0), u"&Redo Change Function Notation ");
  EXPECT_EQ(menuText(kUndoCommand), u"&Undo Paste Picture ");
  EXPECT_EQ(BlockLog(), (std::vector<std::pair<int, int>>{{7, 0}, {7, 1}}));
}

}  // namespace undo_menu_text_test
