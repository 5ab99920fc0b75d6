// A dialog working on an object never outlives it on its page. With the Properties sheet or a transform
// dialog up over a selected point, the user clicks the sketch and, through the main window's Edit menu,
// deletes the point or takes its construction back: the dialog ends as Cancel, its buttons are gone, and the
// Edit menu still takes the step back and does it again.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include "calc/calc_editor.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/value_object_field.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/commands/command_slots.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace dialog_object_removal_view_test {

constexpr QPoint kPoint(200, 200);
constexpr QPoint kEmptyPaper(430, 330);
constexpr QPoint kCentre(320, 200);

// How the point leaves its page through the main window's Edit menu (its keys belong to the dialog): Clear,
// Select All then Clear (where a preview holds the selection), or Undo taking its construction back.
enum class Removal { kDelete, kSelectAllDelete, kUndo };

// A dialog that holds the selected point: the menu item that opens it, whether a window is one of its class,
// and how the point leaves. What the main window did while a preview was up stays when the dialog ends: the
// removal is the Edit menu's to take back, as under any dialog.
struct RemovalCase {
  const char* name;
  QStringList command;
  bool (*ofClass)(QWidget* window);
  Removal removal;
  bool markedCentre = false;  // a rotation or dilation needs a centre besides the point it works on
};

template <typename Dialog>
bool Is(QWidget* window) {
  return dynamic_cast<Dialog*>(window) != nullptr;
}

class DialogObjectRemovalTest : public ProgramTest {
 protected:
  // Edit > Select All chosen with the pointer; the menus then follow the new selection.
  void SelectAll() {
    EXPECT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
    EXPECT_TRUE(WaitUntil([] { return !CommandRefreshPending(); }));
  }
  // Select All, then Edit > Clear.
  void SelectAllAndClear() {
    SelectAll();
    EXPECT_TRUE(ChooseOnceEnabled("Edit", "Clear"));
  }
  // The Edit menu's item at the index (0 Undo, 1 Redo) as it reads, empty while disabled.
  QString EditItemText(int index) {
    QMenu* edit = OpenMenu("Edit");
    QAction* item = edit ? edit->actions().value(index) : nullptr;
    QString text = item ? item->text() : QString();
    const bool enabled = item && item->isEnabled();
    CloseMenus();
    text = text.section('\t', 0, 0).remove('&').trimmed();
    return enabled ? text : QString();
  }

  // The point made and selected, the dialog opened on it, the sketch clicked and the point removed from the
  // main window, then the dialog's OK if it is still up; then the Edit menu takes the removal back and does
  // it again.
  void RemoveUnderDialog(const RemovalCase& row) {
    // What stays on the page throughout: the marked centre, where the row has one.
    std::vector<GObj*> kept;
    if (row.markedCentre) {
      ClickPaletteButton(kPointButton);
      ClickSketch(kCentre);
      ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 1; }));
      SelectNothing(kEmptyPaper);
      ClickSketch(kCentre);
      ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
      kept = Objects();
    }
    ClickPaletteButton(kPointButton);
    ClickSketch(kPoint);
    ASSERT_TRUE(WaitUntil([&] { return Objects().size() == kept.size() + 1; }));
    SelectNothing(kEmptyPaper);
    ClickSketch(kPoint);
    ASSERT_TRUE(WaitUntil([this] { return page()->selectionHead && !page()->selectionHead->nextSelected; }));
    GObj* point = Objects().back();
    std::vector<GObj*> withPoint = kept;
    withPoint.push_back(point);

    // The watchers last as long as the case.
    QObject scope;
    QPointer<QWidget> dialog;
    bool pressed = false;
    WhenWindowHolds(&scope, row.ofClass, [&](QWidget* shown) {
      dialog = shown;
      ClickSketch(kEmptyPaper);
      // The pointer moves on to the main window's title bar, which makes it the active window.
      MoveTo(kEmptyPaper + QPoint(20, 20));
      frame()->activateWindow();
      WaitUntil([this] { return frame()->isActiveWindow(); });
      if (row.removal == Removal::kSelectAllDelete) SelectAll();
      EXPECT_TRUE(ChooseOnceEnabled("Edit", row.removal != Removal::kUndo ? "Clear" : "Undo"));
      pressed = PressOkIfStillShown(&scope, dialog);
    });
    ASSERT_TRUE(ChooseMenuItem(row.command));
    EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_FALSE(pressed) << "the dialog stayed up after its point left the page";
    CloseMenus();
    ASSERT_TRUE(WaitUntil([this] { return !QApplication::activeModalWidget() && !SemiModalMode::WatchingWindow(); }));

    // Nothing of the point is on the page (nor anything else after Select All); the step that removed it is
    // the Edit menu's to take back.
    if (row.removal == Removal::kSelectAllDelete) kept.clear();
    EXPECT_TRUE(Objects() == kept);
    if (row.removal != Removal::kUndo) {
      const QString undo = EditItemText(0);
      EXPECT_TRUE(undo.startsWith("Undo Delete")) << undo.toStdString();
      ASSERT_TRUE(ChooseMenuItem({"Edit", undo}));
      // Undo puts back what the deletion took, the centre too where it went (in its own order).
      EXPECT_TRUE(WaitUntil([&] {
        const std::vector<GObj*> now = Objects();
        return now.size() == withPoint.size() && std::is_permutation(now.begin(), now.end(), withPoint.begin());
      }));
      const QString redo = EditItemText(1);
      EXPECT_TRUE(redo.startsWith("Redo Delete")) << redo.toStdString();
      ASSERT_TRUE(ChooseMenuItem({"Edit", redo}));
      EXPECT_TRUE(WaitUntil([&] { return Objects() == kept; }));
    } else {
      const QString redo = EditItemText(1);
      EXPECT_EQ(redo, "Redo Construct Point");
      ASSERT_TRUE(ChooseMenuItem({"Edit", redo}));
      EXPECT_TRUE(WaitUntil([&] { return Objects() == withPoint; }));
      const QString undo = EditItemText(0);
      EXPECT_EQ(undo, "Undo Construct Point");
      ASSERT_TRUE(ChooseMenuItem({"Edit", undo}));
      EXPECT_TRUE(WaitUntil([&] { return Objects() == kept; }));
    }
  }
};

TEST_F(DialogObjectRemovalTest, EveryDialogOnAPointEndsWhenThePointLeavesThePage) {
  const std::vector<RemovalCase> rows{
      {"properties, Delete", {"Edit", "Properties"}, Is<CPropDlg>, Removal::kDelete},
      {"properties, Undo", {"Edit", "Properties"}, Is<CPropDlg>, Removal::kUndo},
      {"translate, Select All and Delete",
       {"Transform", "Translate"},
       Is<CTranslateDlg>,
       Removal::kSelectAllDelete},
      // About a marked centre that stays.
      {"rotate, Delete", {"Transform", "Rotate"}, Is<CRotateDlg>, Removal::kDelete, true},
      {"dilate, Delete", {"Transform", "Dilate"}, Is<CDilateDlg>, Removal::kDelete, true},
  };
  for (const RemovalCase& row : rows) {
    SCOPED_TRACE(row.name);
    RemoveUnderDialog(row);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ChooseMenuItem({"File", "New Sketch"}));
    ASSERT_TRUE(WaitUntil([this] { return page() && Objects().empty(); }));
  }
}

// Plot Points holds the measurement clicked into its field: Select All and Delete in the main window end it,
// and the Edit menu takes the deletion back and does it again.
TEST_F(DialogObjectRemovalTest, PlotPointsEndsWhenItsClickedValueLeavesThePage) {
  constexpr QPoint kEmpty(30, 200);
  GObj* distance = MeasureDistanceOfNewPoints({60, 60}, {160, 60}, kEmpty);
  ASSERT_NE(distance, nullptr);
  ClickSketch(kEmpty);
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCoordinateSystem).size() == 1; }));
  ClickSketch(kEmpty);
  const size_t made = Objects().size();

  QObject scope;
  QPointer<QWidget> dialog;
  bool pressed = false;
  bool took = false;
  WhenWindowHolds(&scope, Is<CPlotPoint>, [&](QWidget* shown) {
    dialog = shown;
    auto* plot = static_cast<CPlotPoint*>(shown);
    plot->move(frame()->geometry().bottomRight() - QPoint(plot->width() + 20, plot->height() + 20));
    const QPoint at = MiddleOf(distance);
    MoveTo(at);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    took = WaitUntil(
        [&] { return plot->field(0)->record->object == distance || plot->field(1)->record->object == distance; });
    ClickSketch(kEmpty);
    MoveTo(kEmpty + QPoint(20, 20));
    frame()->activateWindow();
    WaitUntil([this] { return frame()->isActiveWindow(); });
    SelectAllAndClear();
    pressed = PressOkIfStillShown(&scope, dialog);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Points…"));
  EXPECT_TRUE(took);
  EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
  EXPECT_FALSE(pressed) << "the dialog stayed up after its value left the page";
  ASSERT_TRUE(WaitUntil([this] { return !QApplication::activeModalWidget() && !SemiModalMode::WatchingWindow(); }));
  EXPECT_TRUE(Made(Method::kMeasureDistance).empty());
  EXPECT_TRUE(Made(Method::kPlottedPoint).empty());
  const QString undo = EditItemText(0);
  EXPECT_TRUE(undo.startsWith("Undo Delete")) << undo.toStdString();
  ASSERT_TRUE(ChooseMenuItem({"Edit", undo}));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == made; }));
  const QString redo = EditItemText(1);
  EXPECT_TRUE(redo.startsWith("Redo Delete")) << redo.toStdString();
  ASSERT_TRUE(ChooseMenuItem({"Edit", redo}));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).empty(); }));
}

// The calculator holds the measurement clicked into its expression: Select All and Delete in the main window
// end it as Cancel, so no calculation is made of a value the page no longer has, and the Edit menu takes the
// deletion back.
TEST_F(DialogObjectRemovalTest, TheCalculatorEndsWhenAClickedValueLeavesThePage) {
  constexpr QPoint kEmpty(30, 200);
  GObj* distance = MeasureDistanceOfNewPoints({60, 60}, {160, 60}, kEmpty);
  ASSERT_NE(distance, nullptr);
  ClickSketch(kEmpty);
  const size_t made = Objects().size();

  QObject scope;
  QPointer<QWidget> dialog;
  bool pressed = false;
  bool took = false;
  WhenWindowHolds(&scope, Is<CCalcDialog>, [&](QWidget* shown) {
    dialog = shown;
    shown->move(frame()->geometry().bottomRight() - QPoint(shown->width() + 20, shown->height() + 20));
    const QPoint at = MiddleOf(distance);
    MoveTo(at);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    took = WaitUntil([] { return TheCalcEditor().count == 1; });
    MoveTo(kEmpty);
    frame()->activateWindow();
    WaitUntil([this] { return frame()->isActiveWindow(); });
    SelectAllAndClear();
    pressed = PressOkIfStillShown(&scope, dialog);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Calculate…"));
  EXPECT_TRUE(took) << "the click put the measurement into the expression";
  EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
  EXPECT_FALSE(pressed) << "the calculator stayed up after its value left the page";
  ASSERT_TRUE(WaitUntil([this] { return !QApplication::activeModalWidget() && !SemiModalMode::WatchingWindow(); }));
  EXPECT_TRUE(Objects().empty());
  const QString undo = EditItemText(0);
  EXPECT_TRUE(undo.startsWith("Undo Delete")) << undo.toStdString();
  ASSERT_TRUE(ChooseMenuItem({"Edit", undo}));
  EXPECT_TRUE(WaitUntil([&] { return Objects().size() == made; }));
}

// The calculator editing a calculation holds it: Undo in the main window, which takes the calculation away,
// ends the calculator as Cancel, so nothing redefines a calculation the page no longer has.
TEST_F(DialogObjectRemovalTest, TheCalculatorEditingACalculationEndsWhenUndoTakesItAway) {
  constexpr QPoint kEmpty(30, 200);
  WhenCalculatorShows("4+5");
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  const auto calculations = [this] {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation) found.push_back(o);
    return found;
  };
  ASSERT_TRUE(WaitUntil([&] { return calculations().size() == 1; }));
  GObj* calculation = calculations().front();
  ASSERT_TRUE(WaitUntil([&] { return calculation->bounds.right > calculation->bounds.left; }));
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  const QPoint at = MiddleOf(calculation);
  ClickSketch(at);

  QObject scope;
  QPointer<QWidget> dialog;
  bool pressed = false;
  WhenWindowHolds(&scope, Is<CCalcDialog>, [&](QWidget* shown) {
    dialog = shown;
    shown->move(frame()->geometry().bottomRight() - QPoint(shown->width() + 20, shown->height() + 20));
    frame()->activateWindow();
    WaitUntil([this] { return frame()->isActiveWindow(); });
    EXPECT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
    pressed = PressOkIfStillShown(&scope, dialog);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Edit Calculation"));
  EXPECT_TRUE(WaitUntil([&] { return !dialog || !dialog->isVisible(); }));
  EXPECT_FALSE(pressed) << "the calculator stayed up after its calculation left the page";
  ASSERT_TRUE(WaitUntil([this] { return !QApplication::activeModalWidget() && !SemiModalMode::WatchingWindow(); }));
  EXPECT_TRUE(Objects().empty());
  const QString redo = EditItemText(1);
  EXPECT_EQ(redo, "Redo Construct Measurement");
  ASSERT_TRUE(ChooseMenuItem({"Edit", redo}));
  EXPECT_TRUE(WaitUntil([&] { return calculations().size() == 1; }));
}

}  // namespace dialog_object_removal_view_test
}  // namespace vmrtest
