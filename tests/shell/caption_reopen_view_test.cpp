// A caption opened again with the text tool: words typed after its text go on along its line, as they did
// while it was first written, instead of wrapping at the width its old text had.
#include <gtest/gtest.h>

#include <QTest>

#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"

namespace vmrtest {
namespace caption_reopen_view_test {

class CaptionReopenTest : public ProgramTest {
 protected:
  MfsEditor* Editor() const {
    CurrentSketchScope scope(page());
    return CurrentTextEditor();
  }
  GObj* Caption() const {
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCaption) return o;
    return nullptr;
  }
  void Type(const QString& text) {
    QTest::keyClicks(view(), text);
    Pause(20);
  }
  static int Height(const GObj* o) { return o->bounds.bottom - o->bounds.top; }
};

TEST_F(CaptionReopenTest, WordsTypedIntoAReopenedCaptionGoOnAlongItsLine) {
  ASSERT_TRUE(ChooseTool(ToolType::kText));
  DoubleClickSketch({100, 100});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  Type("one two three");
  ClickSketch({100, 420});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr && Caption() != nullptr; }));
  GObj* caption = Caption();
  const int oneLine = Height(caption);
  ASSERT_GT(oneLine, 0);

  // A click on the caption with the text tool opens it again; the caret goes to the end and more words follow.
  const Rect16 shown = page()->windowRect;
  ClickSketch({(caption->bounds.left + caption->bounds.right) / 2 - shown.left,
               (caption->bounds.top + caption->bounds.bottom) / 2 - shown.top});
  ASSERT_TRUE(WaitUntil([&] { return Editor() != nullptr; }));
  PressSketchKey(Qt::Key_End);
  Type(" four five six");
  EXPECT_EQ(GetParagraphInfo(Editor()->tree).lineCount, 1) << "wrapped at the old text's width";
  ClickSketch({100, 460});
  ASSERT_TRUE(WaitUntil([&] { return Editor() == nullptr; }));
  EXPECT_EQ(Height(caption), oneLine);
  EXPECT_GT(caption->bounds.right - caption->bounds.left, 0);
}

}  // namespace caption_reopen_view_test
}  // namespace vmrtest
