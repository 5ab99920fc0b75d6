// A custom tool in the running program: a segment drawn with the segment tool becomes the tool "T", and with
// T chosen two clicks on points of the sketch build T's segment on them, prompted given by given, in one undo
// step named after the tool.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/recording_host.h"

namespace vmrtest {
namespace custom_tool_view_test {

// Names the new tool while the tool is being defined.
class ToolNamingHost : public RecordingHost {
 public:
  bool AskNewToolName(std::u16string* name) override {
    *name = std::u16string(u"T");
    return true;
  }
};

class CustomToolViewTest : public ProgramTest {
 protected:
  ~CustomToolViewTest() override {
    ShowToolInScriptView(nullptr, nullptr);
    SelectTool(ToolType::kArrowTranslate);
  }

  static QPoint PixelOf(GObj* point) {
    const PointD at = PointGeometryOf(point).position;
    return {static_cast<int>(at.x), static_cast<int>(at.y)};
  }
  std::vector<GObj*> Points() const {
    std::vector<GObj*> points;
    for (GObj* o : Objects())
      if (o->genus == Genus::kPoint) points.push_back(o);
    return points;
  }
};

TEST_F(CustomToolViewTest, ClickingTheGivensOfAChosenToolBuildsItsSteps) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({220, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch({100, 260});
  ClickSketch({300, 260});
  ASSERT_TRUE(WaitUntil([&] { return Points().size() == 4; }));
  const std::vector<GObj*> points = Points();
  GObj* c = points[2];
  GObj* d = points[3];

  // The segment and its ends become the tool T, the selected custom tool.
  SketchDocument* document = nullptr;
  {
    CurrentSketchScope current(page());
    document = page()->document;
    DeselectAll();
    for (GObj* o : {points[0], points[1], Made(Method::kSegment)[0]}) SelectGObj(o);
    ToolNamingHost naming;
    ASSERT_EQ(CreateNewToolCommand(), kResultOk);
  }
  ToolList* tools = DocumentToolList(document);
  ASSERT_TRUE(tools && tools->count == 1);
  {
    CurrentSketchScope current(page());
    DeselectAll();
    ASSERT_EQ(SelectCustomTool(tools, 0), 1);
  }
  const QImage before = Shown();
  const QPoint middle = (PixelOf(c) + PixelOf(d)) / 2;
  ASSERT_FALSE(Inked(before, middle));

  ClickSketch(PixelOf(c));
  MoveTo({200, 360});
  EXPECT_TRUE(WaitUntil([&] { return StatusText().startsWith("2. Match"); })) << StatusText().toStdString();
  ClickSketch(PixelOf(d));

  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 2; }));
  {
    CurrentSketchScope current(page());
    GObj* built = Made(Method::kSegment)[1];
    EXPECT_EQ(ParentObjectAt(built, 0), c);
    EXPECT_EQ(ParentObjectAt(built, 1), d);
  }
  EXPECT_EQ(Points().size(), 4u) << "the givens were the points clicked";
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), middle); })) << "the segment is drawn";

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* undo = ItemOf(edit, "Undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->text().remove('&').startsWith("Undo T")) << undo->text().toStdString();
  CloseMenus();
}

// Step by step: the tool shown as a script matches the points clicked with the arrow, its first step is built
// into the sketch, the step's row under the pointer highlights the result in the view, and Undo from the Edit
// menu takes the first step back and ends the stepping.
TEST_F(CustomToolViewTest, SteppingAToolBuildsItsFirstStepAndUndoFromTheMenuEndsIt) {
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch({100, 80});
  ClickSketch({260, 80});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ClickSketch({180, 80});
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Select All"}));
  ASSERT_EQ(Made(Method::kMidpoint).size(), 1u);
  SketchDocument* document = page()->document;
  {
    CurrentSketchScope current(page());
    ToolNamingHost naming;
    ASSERT_EQ(CreateNewToolCommand(), kResultOk);
  }
  ToolList* tools = DocumentToolList(document);
  ASSERT_TRUE(tools && tools->count == 1);
  Sketch* tool = ToolListItems(tools)[0].tool;
  ASSERT_TRUE(tool && tool->givenCount == 2 && tool->toolObjectCount == 4);

  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  const QPoint c{100, 300};
  const QPoint d{300, 300};
  ClickSketch(c);
  ClickSketch(d);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFree).size() == 4; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch({40, 40});
  ShowToolInScriptView(document, tool);
  ClickSketch(c);
  ClickSketch(d, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return ScriptNextGiven() == 2; })) << "the two points fill the givens";
  MoveTo({40, 40});

  const QPoint middle = (c + d) / 2;
  ASSERT_FALSE(Inked(Shown(), middle));
  StepCustomTool(0);
  EXPECT_EQ(ScriptStepState(), ScriptState::kStepping);
  ASSERT_EQ(Made(Method::kSegment).size(), 2u);
  EXPECT_EQ(Made(Method::kMidpoint).size(), 1u) << "one step at a time";
  GObj* built = Made(Method::kSegment)[1];
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), middle); })) << "the segment is drawn";

  // The highlighted result is drawn wider: pixels beside the segment take ink.
  const QImage plain = Shown();
  const auto widened = [&] {
    const QImage now = Shown();
    for (int y = middle.y() - 6; y <= middle.y() + 6; ++y)
      if (now.pixel(middle.x(), y) != plain.pixel(middle.x(), y)) return true;
    return false;
  };
  HighlightScriptStepObject(tool->toolObjects[2]);
  EXPECT_TRUE(built->hotFlags & kHotFlagHot);
  EXPECT_TRUE(WaitUntil(widened)) << "the view shows the highlight";

  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* undo = ItemOf(edit, "Undo");
  ASSERT_NE(undo, nullptr);
  ClickItem(edit, undo);
  ASSERT_TRUE(WaitUntil([&] { return ScriptStepState() == ScriptState::kMatching; }))
      << "undoing the first step ends stepping";
  EXPECT_EQ(Made(Method::kSegment).size(), 1u);
  EXPECT_FALSE(built->hotFlags & kHotFlagHot) << "the highlight ends with the stepping";
  EXPECT_TRUE(WaitUntil([&] { return !Inked(Shown(), middle); }));
}

}  // namespace custom_tool_view_test
}  // namespace vmrtest
