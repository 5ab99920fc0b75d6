// Every window of the program shows its texts whole at the default font, and its captions' mnemonics on their
// controls. The menu census checks each window its items open; the windows its construction cannot open
// (Rotate and Dilate about a marked centre, Iterate, the Animate page of a point on a circle, Add and Remove
// Table Data, a new presentation, the sheets of a point, a table, an action button, a parameter, a function,
// its plot and an axis, a function's calculator) are opened here through the menus over a construction made by
// clicks, checked as they show (every page of a sheet) and cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calc/function_plots.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/commands/iterate_dialog.h"
#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/vmr_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/widgets/dialog_check.h"

namespace vmrtest {
namespace dialog_room_view_test {

// View pixels: a segment AB, a circle about D through E with a point P on it, clear of one another.
constexpr QPoint kA{140, 140}, kB{300, 140}, kD{520, 180}, kE{600, 180}, kP{520, 260}, kBlank{700, 420};

class DialogRoomTest : public ProgramTest {
 protected:
  // The windows opened here remember where they stood: that goes back as it was, for the tests after.
  ~DialogRoomTest() override {
    for (const auto& [place, was] : places_) *place = was;
  }
  const std::vector<std::pair<RememberedPlace*, RememberedPlace>> places_ = [] {
    std::vector<std::pair<RememberedPlace*, RememberedPlace>> places;
    for (RememberedPlace* place : {&TransformDialogPlace(), &IterateDialogPlace(), &CalcDialogPlace(),
                                   &ParameterDialogPlace(), &SharedDialogPlace(), &SharedSheetPlace()})
      places.emplace_back(place, *place);
    return places;
  }();

  // A point just inside a text's left end, on its name rather than on a value box it may show.
  QPoint NameAt(const GObj* object) const {
    const QRect box = view()->SketchRectToClient(object->bounds);
    return {box.left() + 6, box.center().y()};
  }
  // The view point of a function plot at x.
  QPoint PlotAt(GObj* plot, double x) const {
    CurrentSketchScope scope(page());
    PointD point{};
    if (!FunctionPlotPointAt(plot, x, &point)) return QPoint(-1, -1);
    return view()->SketchPointToClient({ToSketchCoord(point.x), ToSketchCoord(point.y)});
  }
  // The object alone selected by a click of the arrow tool there.
  void Select(GObj* object, QPoint at) { EXPECT_EQ(SelectAt(at), object) << "at " << at.x() << ", " << at.y(); }
  // What a click of the arrow tool there selects alone (nothing selected before); null when it is not one
  // object.
  GObj* SelectAt(QPoint at) {
    ClickPaletteButton(kArrowButton);
    SelectNothing(kBlank);
    ClickSketch(at);
    WaitUntil([&] { return page()->selectionHead && !page()->selectionHead->nextSelected; });
    GObj* selected = page()->selectionHead;
    return selected && !selected->nextSelected ? selected : nullptr;
  }

  // The class of what a click of the arrow tool there selects alone.
  uint32_t ClassAt(QPoint at) {
    GObj* selected = SelectAt(at);
    return selected ? selected->classIndex : ObjClass::kNone;
  }
  // The colour strip left of a button's face: a click there selects the button without pressing it.
  QPoint StripOf(const GObj* button) const {
    const ButtonHead& head = *ButtonHeadOf(button);
    const int x = button->bounds.left + head.textLeft / 2;
    const int y = button->bounds.top + head.textTop + head.innerHeight / 2;
    return view()->SketchPointToClient({int16_t(x), int16_t(y)});
  }

  // A text dragged with the arrow tool from near its left end towards there, clear of the texts that come in
  // the same corner.
  void DragText(GObj* text, QPoint to) {
    ClickPaletteButton(kArrowButton);
    SelectNothing(kBlank);
    const QPoint from = NameAt(text);
    Drag(from, to);
    EXPECT_TRUE(WaitUntil([&] { return NameAt(text) != from; }))
        << "the text at " << from.x() << ", " << from.y() << " did not move";
  }

  // Opens a window by open (a menu item chosen with clicks) and checks its texts as soon as it holds the
  // program (modally, or watching the sketch), then cancels it. The window's title; empty when none opened.
  QString Check(const std::function<bool()>& open) {
    QString title;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      if (!shown) shown = SemiModalMode::WatchingWindow();
      if (!shown || !shown->isVisible() || !title.isEmpty()) return;
      title = shown->windowTitle();
      faults_ << TextFaults(shown);
      if (auto* dialog = qobject_cast<QDialog*>(shown))
        dialog->reject();
      else
        shown->close();
    });
    poll.start();
    if (!open()) return {};
    WaitUntil(
        [&] { return !title.isEmpty() && !QApplication::activeModalWidget() && !SemiModalMode::WatchingWindow(); });
    return title;
  }

  // The calculator that shows next takes "x" and OK.
  void TypeXAndOk() {
    WhenCalculatorShows("x");
  }

  QStringList faults_;
};

TEST_F(DialogRoomTest, EveryWindowTheCensusCannotOpenShowsItsTextsWhole) {
  // AB with its midpoint, the circle with P on it, D marked as the centre, AB's length tabulated twice.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kCompassButton);
  ClickSketch(kD);
  ClickSketch(kE);
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPointOnPath).size() == 1; }));
  GObj* const segment = Made(Method::kSegment).empty() ? nullptr : Made(Method::kSegment)[0];
  GObj* const p = Made(Method::kPointOnPath)[0];
  GObj* const a = SelectAt(kA);
  ASSERT_NE(a, nullptr);
  Select(segment, (kA + kB) / 2);
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoint"));
  ASSERT_NE(SelectAt(kD), nullptr);
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  Select(segment, (kA + kB) / 2 + QPoint(30, 0));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* const length = Made(Method::kMeasureLength)[0];
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  DragText(length, {200, 330});
  Select(length, NameAt(length));
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* const table = Made(Method::kTable)[0];
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.right > table->bounds.left; }));
  DragText(table, {200, 420});
  // A second entry, by a double click on the table: an entry to remove.
  const int oneEntry = table->bounds.bottom - table->bounds.top;
  ClickPaletteButton(kArrowButton);
  DoubleClickSketch(NameAt(table));
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.bottom - table->bounds.top > oneEntry; }));

  struct Case {
    const char* name;
    std::function<void()> select;
    std::function<bool()> open;
  };
  const auto properties = [&] { return ChooseMenuItem({"Edit", "Properties"}); };
  const std::vector<Case> geometric = {
      {"Rotate", [&] { Select(a, kA); }, [&] { return ChooseOnceEnabled("Transform", "Rotate"); }},
      {"Dilate", [&] { Select(a, kA); }, [&] { return ChooseOnceEnabled("Transform", "Dilate"); }},
      {"Iterate", [&] { Select(a, kA); }, [&] { return ChooseOnceEnabled("Transform", "Iterate"); }},
      {"a new animation button of a point on a circle", [&] { Select(p, kP); },
       [&] { return ChooseButtonItem("Animation"); }},
      {"the point's sheet", [&] { Select(p, kP); }, properties},
      {"the table's sheet", [&] { Select(table, NameAt(table)); }, properties},
      {"Add Table Data", [&] { Select(table, NameAt(table)); },
       [&] { return ChooseOnceEnabled("Number", "Add Table Data"); }},
      {"Remove Table Data", [&] { Select(table, NameAt(table)); },
       [&] { return ChooseOnceEnabled("Number", "Remove Table Data"); }},
  };
  std::vector<std::string> notOpened;
  const auto run = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      c.select();
      if (HasFatalFailure()) return;
      const QString title = Check(c.open);
      std::printf("  %s: \"%s\"\n", c.name, title.toUtf8().constData());
      if (title.isEmpty()) notOpened.push_back(c.name);
    }
  };
  run(geometric);
  if (HasFatalFailure()) return;

  // An animation button of P kept with OK, then selected by its colour strip (a click on its face would
  // press it): its sheet, and a presentation of it.
  Select(p, kP);
  bool kept = false;
  WhenSheetShowsPressOk(&kept);
  ASSERT_TRUE(ChooseButtonItem("Animation"));
  ASSERT_TRUE(WaitUntil([&] { return kept && Buttons().size() == 1; }));
  GObj* const button = Buttons()[0];
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(button)); }));
  run({
      {"the button's sheet", [&] { Select(button, StripOf(button)); }, properties},
      {"a new presentation of the button", [&] { Select(button, StripOf(button)); },
       [&] { return ChooseButtonItem("Presentation"); }},
  });
  if (HasFatalFailure()) return;

  // A parameter by Number › New Parameter… and OK: it is selected then.
  WhenModalShows("QDialog", [](QWidget* dialog) {
    if (auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk)))
      QTest::mouseClick(ok, Qt::LeftButton);
    else
      dialog->close();
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "New Parameter"));
  GObj* parameter = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    parameter = page()->selectionHead;
    return parameter && parameter->classIndex == ObjClass::kCalculation &&
           parameter->bounds.right > parameter->bounds.left;
  }));
  // y = x plotted by Graph › Plot New Function….
  TypeXAndOk();
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));
  GObj* const plot = Made(Method::kFunctionPlot)[0];
  // The function the plot draws: the calculation made with it.
  GObj* function = nullptr;
  for (GObj* o : Objects())
    if (o->classIndex == ObjClass::kCalculation && o != parameter) function = o;
  ASSERT_NE(function, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return function->bounds.right > function->bounds.left; }));
  DragText(function, {140, 560});
  run({
      {"the parameter's sheet", [&] { Select(parameter, NameAt(parameter)); }, properties},
      {"the function's sheet", [&] { Select(function, NameAt(function)); }, properties},
      {"the function's calculator", [&] { Select(function, NameAt(function)); },
       [&] { return ChooseOnceEnabled("Edit", "Edit Function"); }},
      {"the plot's sheet", [&] { Select(plot, PlotAt(plot, 1.3)); }, properties},
      // The x-axis between its ticks, right of the origin.
      {"the axis's sheet",
       [&] {
         EXPECT_EQ(ClassAt({PlotAt(plot, 2.5).x(), PlotAt(plot, 0).y()}), ObjClass::kAxis);
       },
       properties},
  });
  if (HasFatalFailure()) return;

  EXPECT_TRUE(notOpened.empty()) << "no window opened for: " << testing::PrintToString(notOpened);
  EXPECT_TRUE(faults_.isEmpty()) << "texts shown wrong:\n  " << faults_.join("\n  ").toStdString();
}

}  // namespace dialog_room_view_test
}  // namespace vmrtest
