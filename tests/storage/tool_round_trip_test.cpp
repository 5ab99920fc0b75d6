// A custom tool defined from a page's selection, written with its document and read back: the read document
// holds the tool with its givens and steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/stream_handles.h"
#include "interact/custom_tools/tool_define.h"
#include "kinds/geometric_kinds.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "storage/document_file.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fixture_iterations.h"
#include "tests/support/memory_streams.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace tool_round_trip_test {

// Answers the request for a name with a fixed text and true, so a tool can be made with nobody at
// the keyboard. The test looks for the same text in the pageName of the tool read back.
class NamingHost : public RecordingHost {
 public:
  bool AskNewToolName(std::u16string* name) override {
    *name = u"Halver";
    return true;
  }
};

class ToolRoundTripTest : public PreferencesTest {
 protected:
  // The expectations here do not stop the test, so a failure to build the document shows up again
  // in the steps that use it.
  ToolRoundTripTest() {
    EXPECT_EQ(NewSketchDocument(nullptr, &document_), kResultOk);
    EXPECT_EQ(AddDocumentPage(kDocumentPages, document_, nullptr, 0, &page_), kResultOk);
  }
  // read_ is still null when a test ends before reading, so the first call may be given null.
  ~ToolRoundTripTest() override {
    DestroySketchDocument(read_);
    DestroySketchDocument(document_);
  }

  // The page's selection defined as a tool of the document.
  void DefineTool(std::initializer_list<GObj*> selected) {
    // The selection is worked on with page_ as the current sketch. It is cleared first because the
    // objects of an earlier call are still on the page.
    CurrentSketchScope scope(page_);
    DeselectAll();
    for (GObj* o : selected) SelectGObj(o);
    // Has to be alive during NewTool, which gets the name from it.
    NamingHost naming;
    Sketch* tool = nullptr;
    ASSERT_EQ(NewTool(&tool), kResultOk);
    // Only a tool attached to document_ is written with it. Each call adds one more, so the second
    // case writes two tools.
    ASSERT_EQ(AttachDocumentItem(kDocumentTools, tool, document_, nullptr), kResultOk);
  }
  // Writes document_ to memory and reads those bytes into read_. A failed write is reported but
  // does not stop the reading; the result returned is the reader's.
  ResultCode WriteAndRead() {
    ResultCode result = kResultOk;
    StreamHandle out = OpenMemoryWriteStream(1024, 1, &result);
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(WriteSketchDocument(out, document_, kSaveCurrent), kResultOk);
    const Bytes bytes = TakeStreamBytes(out);
    StreamHandle in = StreamOverBytes(bytes);
    char16_t* text = nullptr;
    int copy = 0;
    const ResultCode read = OpenDocumentFromStream(in, &read_, &copy, nullptr, 0, &text);
    // The text comes back as the caller's to release, with std::free.
    std::free(text);
    FreeStream(in);
    return read;
  }

  // As a member it outlives the destructor's body, so both documents are destroyed while the kinds
  // are still in place.
  GeometricKindsScope kinds_;
  SketchDocument* document_ = nullptr;
  SketchDocument* read_ = nullptr;
  Sketch* page_ = nullptr;
};

// Tools whose givens are points and tools whose given is a segment (its ends left out of the tool).
TEST_F(ToolRoundTripTest, AToolDefinedFromTheSelectionIsReadBack) {
  // With the ends selected, a and b are the givens and segment, middle and perpendicular are made
  // from them: 2 + 3 = 5 objects. Without them the segment has no selected parent and becomes the
  // one given: 1 + 2 = 3.
  struct Case {
    const char* name;
    bool withEnds;
    int32_t givens, objects;
    GenusIndex firstGiven;
  };
  for (const Case& c :
       {Case{"points given", true, 2, 5, Genus::kPoint}, Case{"segment given", false, 1, 3, Genus::kSegment}}) {
    SCOPED_TRACE(c.name);
    // Frees the document of the turn before. The null keeps the destructor from freeing it twice
    // if this turn stops before reading.
    DestroySketchDocument(read_);
    read_ = nullptr;
    GObj *a = nullptr, *b = nullptr, *segment = nullptr, *middle = nullptr, *perpendicular = nullptr;
    {
      CurrentSketchScope scope(page_);
      a = MakeFreePoint(80, 120);
      b = MakeFreePoint(280, 80);
      segment = MakeConstruction(Method::kSegment, {a, b});
      middle = MakeConstruction(Method::kMidpoint, {segment});
      perpendicular = MakeConstruction(Method::kPerpendicularLine, {middle, segment});
      ASSERT_TRUE(perpendicular && perpendicular->defined);
    }
    if (c.withEnds) {
      DefineTool({a, b, segment, middle, perpendicular});
    } else {
      DefineTool({segment, middle, perpendicular});
    }
    ASSERT_EQ(WriteAndRead(), kResultOk);
    ASSERT_NE(read_, nullptr);
    const ToolList* tools = DocumentToolList(read_);
    ASSERT_TRUE(tools && tools->count >= 1);
    // The tool of this turn is the last in the list; in the second turn the first case's tool
    // stands before it.
    const Sketch* tool = ToolListItems(tools)[tools->count - 1].tool;
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(std::u16string(tool->pageName), u"Halver");
    EXPECT_EQ(tool->givenCount, c.givens);
    EXPECT_EQ(tool->toolObjectCount, c.objects);
    ASSERT_GE(tool->givenCount, 1);
    EXPECT_EQ(tool->toolGivens[0].genus, c.firstGiven);
  }
}

}  // namespace tool_round_trip_test
}  // namespace vmrtest
