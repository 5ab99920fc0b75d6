// A custom tool: a segment, its midpoint and the perpendicular through it become the tool "Halver" (the palette's
// custom-tools drop-down, Create New Tool…, named in its dialog); chosen from the drop-down, two clicks on the
// sketch make its given segment and it builds the midpoint and the perpendicular; its script view, shown from the
// same drop-down, steps through the tool on a selected segment one step at a time. Saved and opened again, the
// document still holds the tool and it applies again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/documents/script_step_list.h"
#include "dialogs/documents/script_view.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "tests/journeys/journey_fixture.h"

namespace vmrtest {
namespace custom_tool_journey_test {

// View pixels: the segment the tool is made of, the two clicks that make its first given, the segment the
// script view steps through, and the two clicks after the document was opened again.
constexpr QPoint kS1{80, 120}, kS2{280, 80};
constexpr QPoint kC1{360, 260}, kC2{540, 320};
constexpr QPoint kD1{80, 400}, kD2{260, 460};
constexpr QPoint kE1{600, 120}, kE2{760, 80};
constexpr QPoint kBlank{20, 20};

class CustomToolJourney : public JourneyTest {
 protected:
  ~CustomToolJourney() override {
    ShowToolInScriptView(nullptr, nullptr);
    SelectTool(ToolType::kArrowTranslate);
  }

  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  QPoint PixelOf(const GObj* point) const { return Pixel(PointGeometryOf(point).position); }
  static bool Near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2; }
  CScriptView* Bar() const { return frame()->scriptView(); }
  ToolList* Tools() const { return page() && page()->document ? DocumentToolList(page()->document) : nullptr; }
  QString ToolName(int i) const {
    char16_t name[256] = {};
    GetToolListEntryName(name, 256, Tools(), i);
    return QString::fromUtf16(name);
  }
  // Whether a midpoint stands halfway between the pixels, on a segment whose ends stand there, with a
  // perpendicular through it.
  bool BuiltOn(QPoint from, QPoint to) const {
    CurrentSketchScope current(page());
    for (GObj* m : Made(Method::kMidpoint)) {
      if (!Near(PixelOf(m), (from + to) / 2)) continue;
      const GObj* segment = ParentObjectAt(m, 0);
      if (!segment || segment->constraintIndex != Method::kSegment) continue;
      const QPoint a = PixelOf(ParentObjectAt(segment, 0)), b = PixelOf(ParentObjectAt(segment, 1));
      if (!(Near(a, from) && Near(b, to)) && !(Near(a, to) && Near(b, from))) continue;
      for (GObj* line : Made(Method::kPerpendicularLine))
        if (ParentObjectAt(line, 1) == m || ParentObjectAt(line, 0) == m) return true;
    }
    return false;
  }
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kBlank);
    bool first = true;
    for (QPoint p : at) {
      ClickSketch(p, first ? Qt::NoModifier : Qt::ShiftModifier);
      first = false;
    }
  }

  QToolButton* CustomToolsButton() const {
    int group = 0;
    const int index = FindPaletteButtonOfTool(ToolType::kCustomToolsButton, &group);
    return index < 0 ? nullptr : frame()->toolPalette()->buttonWidget(index);
  }
  // Holds the custom-tools button down until its drop-down shows, clicks the item there and lets go.
  void ChooseFromDropDown(const QString& item) {
    QToolButton* button = CustomToolsButton();
    ASSERT_NE(button, nullptr);
    bool answered = false;
    WhenPopupShows([&](QMenu* menu) {
      QAction* action = nullptr;
      WaitUntil([&] { return (action = ItemOf(menu, item)) != nullptr && action->isEnabled(); }, 3000);
      if (action) {
        ClickItem(menu, action);
      } else {
        ADD_FAILURE() << "no enabled item " << item.toStdString();
        menu->close();
      }
      answered = true;
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    EXPECT_TRUE(WaitUntil([&] { return answered; }, 8000)) << "the drop-down showed";
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    Pause(20);
  }
};

TEST_F(CustomToolJourney, DefineApplyStepThroughAndReopen) {
  // The segment, its midpoint and the perpendicular through the midpoint.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kS1);
  ClickSketch(kS2);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 1; }));
  const QPoint onSegment = (kS1 * 3 + kS2) / 4;
  SelectOnly({onSegment});
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 1; }));
  const QPoint onMidpoint = PixelOf(Made(Method::kMidpoint)[0]);
  SelectOnly({onSegment, onMidpoint});
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Perpendicular Line"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPerpendicularLine).size() == 1; }));
  ASSERT_TRUE(BuiltOn(kS1, kS2));

  // The three selected become the tool "Halver": Create New Tool… from the drop-down, named in its dialog.
  // 60 pixels down the perpendicular: (dy, -dx) of the segment scaled to that length.
  const QPoint along = kS2 - kS1;
  const QPoint onLine = onMidpoint + QPoint(-along.y(), along.x()) * (60.0 / std::hypot(along.x(), along.y()));
  SelectOnly({onSegment, onMidpoint, onLine});
  QString caption;
  WhenModalShows("QDialog", [&caption](QWidget* dialog) {
    caption = dialog->windowTitle();
    auto* edit = qobject_cast<QLineEdit*>(FindControl(dialog, CustomToolControl::kToolName));
    if (!edit) {
      dialog->close();
      return;
    }
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, "Halver");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  ChooseFromDropDown("Create New Tool");
  ASSERT_TRUE(WaitUntil([&] { return Tools() && Tools()->count == 1; }));
  EXPECT_EQ(caption, "New Tool");
  EXPECT_EQ(ToolName(0), "Halver");
  Sketch* tool = ToolListItems(Tools())[0].tool;
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->givenCount, 1) << "the segment is the given";
  EXPECT_EQ(tool->toolObjectCount, 3);

  // Chosen from the drop-down, two clicks on blank paper make the given segment and the tool builds on it.
  ChooseFromDropDown("Halver");
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  ClickSketch(kC1);
  ClickSketch(kC2);
  EXPECT_TRUE(WaitUntil([&] { return BuiltOn(kC1, kC2); })) << "the tool built on the clicked segment";
  EXPECT_EQ(Made(Method::kSegment).size(), 2u);
  EXPECT_EQ(Made(Method::kMidpoint).size(), 2u);
  QMenu* edit = OpenMenu("Edit");
  ASSERT_NE(edit, nullptr);
  QAction* undo = ItemOf(edit, "Undo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->text().remove('&').startsWith("Undo Halver")) << undo->text().toStdString();
  CloseMenus();
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() == nullptr; }));

  // The script view steps through the tool on a segment selected with the arrow: one step per press.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kD1);
  ClickSketch(kD2);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 3; }));
  ASSERT_NE(Bar(), nullptr);
  ChooseFromDropDown("Show Script View");
  ASSERT_TRUE(WaitUntil([&] { return Bar()->isVisible(); }));
  ChooseFromDropDown("Halver");
  ASSERT_TRUE(WaitUntil([&] { return ScriptViewTool() == tool && Bar()->list()->count() > 0; }));
  SelectOnly({(kD1 * 3 + kD2) / 4});
  QPushButton* next = Bar()->nextStepButton();
  ASSERT_TRUE(WaitUntil([&] { return next->isVisible() && next->isEnabled(); }));
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 3; }));
  EXPECT_EQ(ScriptStepState(), ScriptState::kStepping);
  EXPECT_EQ(Made(Method::kPerpendicularLine).size(), 2u) << "one step at a time";
  ASSERT_TRUE(WaitUntil([&] { return next->isVisible() && next->isEnabled(); }));
  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return BuiltOn(kD1, kD2); })) << "the second step built the perpendicular";
  EXPECT_TRUE(WaitUntil([&] { return ScriptStepState() != ScriptState::kStepping; })) << "the last step ends it";

  // Saved and opened again: the tool is still the document's, and two clicks apply it again.
  ASSERT_TRUE(SaveCloseAndReopen("halver.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return Tools() && Tools()->count == 1; }));
  EXPECT_EQ(ToolName(0), "Halver");
  EXPECT_TRUE(BuiltOn(kS1, kS2) && BuiltOn(kC1, kC2) && BuiltOn(kD1, kD2));
  ChooseFromDropDown("Halver");
  ASSERT_TRUE(WaitUntil([&] { return CurrentToolType() == ToolType::kCustomTool; }));
  ClickSketch(kE1);
  ClickSketch(kE2);
  EXPECT_TRUE(WaitUntil([&] { return BuiltOn(kE1, kE2); })) << "the reopened tool built on the clicked segment";
  EXPECT_EQ(Made(Method::kMidpoint).size(), 4u);

  SelectOnly({});
  MoveTo(kBlank);
  ExpectLooksLike("custom-tool-halver-script");
}

}  // namespace custom_tool_journey_test
}  // namespace vmrtest
