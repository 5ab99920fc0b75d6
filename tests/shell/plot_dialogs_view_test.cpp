// The Graph menu's plotting dialogs in the running program: Plot Points plots typed coordinates one point after
// another and takes a length clicked in the sketch into the field that has the focus; Plot Value plots a
// clicked measurement on a clicked circle; Plot Parametric Curve makes the curve of two clicked functions.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <vector>

#include "calc/expression.h"
#include "calc/table_data.h"
#include "calc/tables.h"
#include "dialogs/commands/plot_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/controls/value_object_field.h"
#include "dialogs/windows/semi_modal.h"
#include "foundation/field_descriptor.h"
#include "kinds/kind_support.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace plot_dialogs_view_test {

// Window pixels: two points whose distance is measured, and a place clear of everything.
constexpr QPoint kA{60, 60}, kB{160, 60}, kEmpty{30, 200};

// Drives the sketch view and the plot dialogs with simulated mouse and key events, then reads the
// results from the sketch's objects. Each test registers its dialog handler before choosing the
// menu item that opens the dialog. The handler only stores what it sees in locals and sets a flag;
// the test waits for the flag and checks the locals afterwards, since a gtest ASSERT inside a
// lambda would leave just the lambda.
class PlotDialogsViewTest : public ProgramTest {
 protected:
  static QPoint Middle(const Rect16& b) { return {(b.left + b.right) / 2, (b.top + b.bottom) / 2}; }
  // An object's bounds are in sketch coordinates, while clicks need the view's, so the visible
  // rectangle's corner is subtracted. With bounds from 100 to 140 and the window starting at 20,
  // the middle 120 becomes 100.
  QPoint MiddleOf(const GObj* object) const {
    return Middle(object->bounds) - QPoint(page()->windowRect.left, page()->windowRect.top);
  }
  static QWidget* Control(QWidget* dialog, int id) { return FindControl(dialog, id); }
  static void Click(QWidget* dialog, int id) {
    QWidget* control = Control(dialog, id);
    // ASSERT returns from this helper alone: a missing control is recorded as a failure, and the
    // calling handler runs on to close its dialog and set its flag.
    ASSERT_NE(control, nullptr) << id;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  // Types over a field's edit as a user does: a click into it, Ctrl+A, the text.
  static void TypeInto(QLineEdit* edit, const QString& text) {
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    // Selecting the old text makes the first typed key replace it instead of adding to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // An empty text would send no key at all and leave the selected old text in place, so Delete
    // clears the field.
    if (text.isEmpty()) {
      QTest::keyClick(edit, Qt::Key_Delete);
    } else {
      QTest::keyClicks(edit, text);
    }
  }
  // The dialog moved to the frame's lower right corner, clear of the objects.
  void MoveAside(QWidget* dialog) const {
    dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
  }
  // A click on an object in the sketch while a semi-modal dialog watches the pointer.
  void ClickObject(const GObj* object) {
    // The position comes from the object's present bounds, so the object must have been laid out
    // first; MeasureDistance and NewFunction wait for that before they return.
    const QPoint at = MiddleOf(object);
    MoveTo(at);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // The distance of the points A and B (or b) measured: the measurement.
  GObj* MeasureDistance(QPoint b = kB) {
    // Draws two points, selects them alone and measures them. Works just for the first distance in
    // a sketch, because it waits for exactly one measurement; a second one has to be made by hand,
    // as the table test does. Returns null when a step fails, and leaves nothing selected.
    ClickPaletteButton(kPointButton);
    ClickSketch(kA);
    ClickSketch(b);
    ClickPaletteButton(kArrowButton);
    // Clearing the selection first makes the next two clicks select exactly the two points, which
    // the Distance command needs.
    ClickSketch(kEmpty);
    ClickSketch(kA);
    ClickSketch(b, Qt::ShiftModifier);
    if (!ChooseOnceEnabled("Measure", "Distance")) return nullptr;
    if (!WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 1; })) return nullptr;
    GObj* distance = Made(Method::kMeasureDistance).front();
    // The measurement exists before its text has a size. Until the bounds have a width, their
    // middle is no place to click.
    if (!WaitUntil([&] { return distance->bounds.right > distance->bounds.left; })) return nullptr;
    ClickSketch(kEmpty);
    return distance;
  }
  // The plotted point's coordinates.
  static PointD Coordinates(const GObj* point) {
    // Four 32-bit words hold two doubles, x in the first pair and y in the second. Callers open a
    // CurrentSketchScope before reading. When the data cannot be read, the result is a far-off
    // pair that equals no expected coordinate.
    uint32_t words[4] = {};
    if (!ReadDataWords(point, 4, words)) return {-1e9, -1e9};
    return {WordsToDouble(words), WordsToDouble(words + 2)};
  }
  // Functions are kept as calculations, so the class index alone does not tell them from ordinary
  // calculations; IsFunctionObject does. The order is that of the object list, and NewFunction
  // relies on it when it takes the last one.
  std::vector<GObj*> Functions() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && IsFunctionObject(o)) found.push_back(o);
    return found;
  }
  // Number › New Function…, the expression typed into the calculator, OK: the new function.
  GObj* NewFunction(const QString& expression) {
    // The count before lets the method be called repeatedly: success means one function more than
    // there was, not a fixed number.
    const size_t before = Functions().size();
    bool answered = false;
    WhenModalShows("QDialog", [&](QWidget* dialog) {
      QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
      auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk));
      if (area && ok) {
        QTest::keyClicks(area, expression);
        // OK is clicked only once it is enabled, that is, after the calculator has accepted the
        // typed expression.
        if (WaitUntil([ok] { return ok->isEnabled(); })) QTest::mouseClick(ok, Qt::LeftButton);
      } else {
        dialog->close();
      }
      // Set on failure too, so that the wait below ends at once; a function that was not made
      // shows up in the count check that follows.
      answered = true;
    });
    if (!ChooseOnceEnabled("Number", "New Function…") || !WaitUntil([&] { return answered; })) return nullptr;
    if (!WaitUntil([&] { return Functions().size() == before + 1; })) return nullptr;
    GObj* made = Functions().back();
    // The result of this wait is ignored: the function is returned either way, but its bounds
    // normally have a width by then, so that ClickObject can hit it.
    WaitUntil([&] { return made->bounds.right > made->bounds.left; });
    return made;
  }
  // Keys typed where the keyboard is, as a user types them; false when no window has the keyboard.
  static bool TypeKeys(const QString& text) {
    // Given a null widget, QTest looks up the keyboard's target itself and asserts that there is
    // one. Checking first turns that abort into a false the caller can handle.
    if (!QGuiApplication::focusWindow() && !QApplication::focusWidget()) return false;
    QTest::keyClicks(nullptr, text);
    return true;
  }
  static bool PressKey(Qt::Key key) {
    if (!QGuiApplication::focusWindow() && !QApplication::focusWidget()) return false;
    // The cast picks the QWidget overload; a bare nullptr would be ambiguous, since keyClick also
    // takes a QWindow.
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
    return true;
  }
  static QString Text(QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id));
    // A missing control, or one that is not a button, gives an empty string, so the caller's
    // comparison fails instead of the test crashing.
    return button ? button->text() : QString();
  }
};

// Covers both ways to plot, the button and Enter, and the case where Enter must do nothing because
// a field is empty. The dialog has to survive all of them and close only through its second
// button.
TEST_F(PlotDialogsViewTest, PlotPointsPlotsTypedPointsWithPlotAndEnterUntilDone) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCoordinateSystem).size() == 1; }));
  ClickSketch(kEmpty);
  bool ran = false;
  QString before, after;
  bool emptyEnterKeptOpen = false, enterKeptOpen = false, plotDisabledWhenEmpty = false;
  // 99 is none of the expected counts, so a handler that gave up early cannot pass the checks by
  // accident. The flags above start false for the same reason.
  size_t afterEmptyEnter = 99, afterPlot = 99, afterEnter = 99;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    // An unexpected dialog is closed and the flag set, so the test fails on its checks rather than
    // hanging in a modal loop.
    if (!dynamic_cast<CPlotPoint*>(widget)) {
      widget->close();
      ran = true;
      return;
    }
    auto* dialog = static_cast<CPlotPoint*>(widget);
    MoveAside(dialog);
    QLineEdit* first = dialog->field(0)->edit;
    QLineEdit* second = dialog->field(1)->edit;
    before = Text(dialog, kIdCancel);
    // With the second field empty Enter does nothing.
    TypeInto(first, "3");
    TypeInto(second, "");
    plotDisabledWhenEmpty = !Control(dialog, PlotControl::kPlot)->isEnabled();
    QTest::keyClick(second, Qt::Key_Return);
    // Lets anything the Return key has queued run before the dialog's visibility and the number of
    // points are read.
    QApplication::processEvents();
    emptyEnterKeptOpen = dialog->isVisible();
    afterEmptyEnter = Made(Method::kPlottedPoint).size();
    // 3, 4, Plot: the point, and the fields emptied for the next one.
    TypeInto(second, "4");
    Click(dialog, PlotControl::kPlot);
    // The wait's own result is dropped; the count stored next tells whether the point arrived.
    WaitUntil([&] { return Made(Method::kPlottedPoint).size() == 1; });
    afterPlot = Made(Method::kPlottedPoint).size();
    after = Text(dialog, kIdCancel);
    // 5, 6, Enter: another point; the dialog stays open.
    TypeInto(first, "5");
    TypeInto(second, "6");
    QTest::keyClick(second, Qt::Key_Return);
    WaitUntil([&] { return Made(Method::kPlottedPoint).size() == 2; });
    afterEnter = Made(Method::kPlottedPoint).size();
    enterKeptOpen = dialog->isVisible();
    // The same button as Cancel, by its id, though its caption has changed by now.
    Click(dialog, kIdCancel);
    ran = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Points…"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_EQ(before, "Cancel");
  EXPECT_TRUE(plotDisabledWhenEmpty);
  EXPECT_EQ(afterEmptyEnter, 0u) << "Enter with an empty field plots nothing";
  EXPECT_TRUE(emptyEnterKeptOpen);
  EXPECT_EQ(afterPlot, 1u);
  EXPECT_EQ(after, "Done") << "after the first point the second button reads Done";
  EXPECT_EQ(afterEnter, 2u) << "Enter plots while both fields are complete";
  EXPECT_TRUE(enterKeptOpen);
  const std::vector<GObj*> points = Made(Method::kPlottedPoint);
  ASSERT_EQ(points.size(), 2u) << "Done adds no point";
  // Reading the points' data below needs their sketch to be the current one.
  CurrentSketchScope scope(page());
  // Exact comparison is fine here: small whole numbers have exact doubles, and the typed values
  // should arrive unchanged.
  EXPECT_EQ(Coordinates(points[0]).x, 3.0);
  EXPECT_EQ(Coordinates(points[0]).y, 4.0);
  EXPECT_EQ(Coordinates(points[1]).x, 5.0);
  EXPECT_EQ(Coordinates(points[1]).y, 6.0);
}

// As a user types: the keys go where the keyboard is. Three points in a row, 4, Tab, 1, Plot, then 5, Tab, 2,
// Enter and 6, Tab, 3, Enter: no message comes up, and each point is plotted where it was typed.
TEST_F(PlotDialogsViewTest, PlotPointsPlotsThreeTypedPointsInARowWithoutAMessage) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCoordinateSystem).size() == 1; }));
  ClickSketch(kEmpty);
  bool ran = false, told = false, active = false;
  QString firstAfter, secondAfter;
  // Registered before the dialog opens, so that a message is noted and closed; left open, it would
  // block the handler that is typing.
  WhenMessageDialogShows([&](QWidget* message) {
    told = true;
    message->close();
  });
  WhenModalShows("QDialog", [&](QWidget* widget) {
    auto* dialog = dynamic_cast<CPlotPoint*>(widget);
    if (!dialog) {
      widget->close();
      ran = true;
      return;
    }
    MoveAside(dialog);
    // The keys below go to whatever has the keyboard, not to a named field, so the dialog must be
    // the active window first.
    active = WaitUntil([&] { return dialog->isActiveWindow(); });
    // Types x, Tab, y and plots with Enter or the button; count is the total number of points
    // expected afterwards, not the number added. No field is clicked between rounds, so the second
    // and third points come out right only if a plot puts the focus back into the first field.
    const auto point = [&](const char* x, const char* y, bool enter, size_t count) {
      if (!TypeKeys(x) || !PressKey(Qt::Key_Tab) || !TypeKeys(y)) return;
      if (enter) {
        PressKey(Qt::Key_Return);
      } else {
        Click(dialog, PlotControl::kPlot);
      }
      WaitUntil([&] { return Made(Method::kPlottedPoint).size() == count; });
      // The emptied fields' checks run as the focus settles.
      QApplication::processEvents();
    };
    point("4", "1", false, 1);
    point("5", "2", true, 2);
    point("6", "3", true, 3);
    firstAfter = dialog->field(0)->edit->text();
    secondAfter = dialog->field(1)->edit->text();
    Click(dialog, kIdCancel);
    ran = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Points…"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_TRUE(active);
  // The fields are emptied after each plot while focus moves between them; that must not be taken
  // for a bad entry.
  EXPECT_FALSE(told) << "an emptied field after a plot is no error";
  EXPECT_EQ(firstAfter, "");
  EXPECT_EQ(secondAfter, "");
  const std::vector<GObj*> points = Made(Method::kPlottedPoint);
  ASSERT_EQ(points.size(), 3u);
  CurrentSketchScope scope(page());
  const PointD expected[3] = {{4, 1}, {5, 2}, {6, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Coordinates(points[size_t(i)]).x, expected[i].x) << i;
    EXPECT_EQ(Coordinates(points[size_t(i)]).y, expected[i].y) << i;
  }
}

// A length clicked in the sketch must go to the field with the focus, not to the first empty one.
// Typing over it then has to release the object, and Cancel must leave the sketch without a
// plotted point.
TEST_F(PlotDialogsViewTest, PlotPointsTakesAClickedLengthIntoTheFocusedFieldAndCancelPlotsNothing) {
  GObj* distance = MeasureDistance();
  ASSERT_NE(distance, nullptr);
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCoordinateSystem).size() == 1; }));
  ClickSketch(kEmpty);
  bool ran = false, secondTook = false, firstKept = false, typedOver = false, dropped = false;
  QString typed;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    if (!dynamic_cast<CPlotPoint*>(widget)) {
      widget->close();
      ran = true;
      return;
    }
    auto* dialog = static_cast<CPlotPoint*>(widget);
    MoveAside(dialog);
    ValueObjectField* first = dialog->field(0);
    ValueObjectField* second = dialog->field(1);
    // Typing into the second field gives it the focus, which decides where the next click's length
    // goes.
    TypeInto(second->edit, "2");
    ClickObject(distance);
    secondTook = WaitUntil([&] { return second->record->object == distance; });
    firstKept = first->record->object == nullptr;
    // A key typed over the shown length drops it and starts the number with the key.
    QTest::mouseClick(second->window, Qt::LeftButton, Qt::NoModifier, second->window->rect().center());
    // The key is sent to the window that shows the length. The field should then switch back to
    // its edit, which holds the key as its first character.
    QTest::keyClick(second->window, Qt::Key_7);
    typedOver = WaitUntil([&] { return FieldWindow(second) == second->edit; });
    typed = second->edit->text();
    dropped = second->record->object == nullptr;
    Click(dialog, kIdCancel);
    ran = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Points…"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_TRUE(secondTook) << "the click fills the field that has the focus";
  EXPECT_TRUE(firstKept) << "not the first one";
  EXPECT_TRUE(typedOver);
  EXPECT_EQ(typed, "7");
  EXPECT_TRUE(dropped);
  // Gives any plotting still queued by the closing dialog a chance to run, so that the empty list
  // below means something.
  QApplication::processEvents();
  EXPECT_TRUE(Made(Method::kPlottedPoint).empty()) << "Cancel plots nothing";
}

TEST_F(PlotDialogsViewTest, PlotValuePlotsAClickedMeasurementOnAClickedCircle) {
  // A distance under 1 cm: a value on the circle's parameter range.
  GObj* distance = MeasureDistance({90, 60});
  ASSERT_NE(distance, nullptr);
  // Two circles below the measurement: the dialog opens on the first, the second is clicked.
  ClickPaletteButton(kCompassButton);
  // Each circle takes two clicks, centre and then a point on it. Both have a radius of 60: 420 to
  // 480, and 200 to 260.
  ClickSketch({420, 300});
  ClickSketch({480, 300});
  ClickSketch({200, 300});
  ClickSketch({260, 300});
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCircleByCentreAndPoint).size() == 2; }));
  GObj* circle = Made(Method::kCircleByCentreAndPoint).back();
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == nullptr; }));
  // 60 pixels straight above the second centre (200, 300), so it lies on the circle and well away
  // from the point at (260, 300) that defines it.
  const QPoint onCircle{200, 240};
  bool ran = false, okAfter = false;
  GObj* taken = nullptr;
  GObj* target = nullptr;
  GObj* firstTarget = nullptr;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    if (!dynamic_cast<CPlotValue*>(widget)) {
      widget->close();
      ran = true;
      return;
    }
    auto* dialog = static_cast<CPlotValue*>(widget);
    MoveAside(dialog);
    ClickObject(distance);
    WaitUntil([&] { return dialog->field(0)->record->object == distance; });
    taken = dialog->field(0)->record->object;
    auto* window = static_cast<CMFSGObjWnd*>(Control(dialog, PlotControl::kSecondObject));
    // The control's cell holds the object it currently shows. Read before the click, it gives the
    // circle the dialog chose by itself.
    firstTarget = window ? *window->cell() : nullptr;
    MoveTo(onCircle);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, onCircle);
    WaitUntil([&] { return window && *window->cell() == circle; });
    target = window ? *window->cell() : nullptr;
    okAfter = WaitUntil([&] { return Control(dialog, kIdOk)->isEnabled(); });
    Click(dialog, kIdOk);
    ran = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Value"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_EQ(taken, distance);
  EXPECT_EQ(firstTarget, Made(Method::kCircleByCentreAndPoint).front());
  EXPECT_EQ(target, circle);
  EXPECT_TRUE(okAfter);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPlottedValue).size() == 1; }));
  GObj* plotted = Made(Method::kPlottedValue).front();
  CurrentSketchScope scope(page());
  // The plotted point's parents are in a fixed order, the value first and then the path it lies
  // on.
  EXPECT_EQ(ParentObjectAt(plotted, 0), distance);
  EXPECT_EQ(ParentObjectAt(plotted, 1), circle);
}

TEST_F(PlotDialogsViewTest, PlotParametricCurveMakesTheCurveOfTwoClickedFunctions) {
  GObj* f = NewFunction("x");
  ASSERT_NE(f, nullptr);
  GObj* g = NewFunction("x*x");
  ASSERT_NE(g, nullptr);
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == nullptr; }));
  // okBefore starts true and okAfter false, the opposite of what is expected, so a handler that
  // never got this far fails both checks.
  bool ran = false, okBefore = true, okAfter = false;
  GObj* first = nullptr;
  GObj* second = nullptr;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    if (!dynamic_cast<CPlotCurve*>(widget)) {
      widget->close();
      ran = true;
      return;
    }
    auto* dialog = static_cast<CPlotCurve*>(widget);
    MoveAside(dialog);
    okBefore = Control(dialog, kIdOk)->isEnabled();
    auto* firstWindow = static_cast<CMFSGObjWnd*>(Control(dialog, PlotControl::kFirstObject));
    auto* secondWindow = static_cast<CMFSGObjWnd*>(Control(dialog, PlotControl::kSecondObject));
    // Only the first control is clicked. The click on g below lands in the second one only if
    // taking f has moved the focus on.
    QTest::mouseClick(firstWindow, Qt::LeftButton, Qt::NoModifier, firstWindow->rect().center());
    ClickObject(f);
    WaitUntil([&] { return *firstWindow->cell() == f; });
    first = *firstWindow->cell();
    ClickObject(g);
    WaitUntil([&] { return *secondWindow->cell() == g; });
    second = *secondWindow->cell();
    okAfter = Control(dialog, kIdOk)->isEnabled();
    Click(dialog, kIdOk);
    ran = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Parametric Curve…"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_FALSE(okBefore) << "OK waits for two functions";
  EXPECT_EQ(first, f);
  EXPECT_EQ(second, g);
  EXPECT_TRUE(okAfter);
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kParametricPlot).size() == 1; }));
  GObj* curve = Made(Method::kParametricPlot).front();
  CurrentSketchScope scope(page());
  EXPECT_EQ(ParentObjectAt(curve, 0), f);
  EXPECT_EQ(ParentObjectAt(curve, 1), g);
}

TEST_F(PlotDialogsViewTest, PlotTableDataPlotsTheRowsOfTheColumnsChosenInThePopups) {
  // Two distances, A to B and A to C, tabulated side by side.
  GObj* ab = MeasureDistance();
  ASSERT_NE(ab, nullptr);
  // C lies 100 pixels below A, which gives the 100.0 in the last check.
  constexpr QPoint kC{60, 160};
  ClickPaletteButton(kPointButton);
  ClickSketch(kC);
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch(kA);
  ClickSketch(kC, Qt::ShiftModifier);
  // Measured through the menu directly, because MeasureDistance expects to find a single
  // measurement and there are two now.
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Distance"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureDistance).size() == 2; }));
  GObj* ac = Made(Method::kMeasureDistance).back();
  ASSERT_TRUE(WaitUntil([&] { return ac->bounds.right > ac->bounds.left; }));
  ClickSketch(kEmpty);
  ClickSketch(MiddleOf(ab));
  ClickSketch(MiddleOf(ac), Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead && page()->selectionHead->nextSelected; }));
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable).front();
  // Waits for the columns and for a height, since the next click aims at the middle of the table.
  // The dialog below offers columns 1 and 2 of the three.
  ASSERT_TRUE(WaitUntil([&] { return TablePartOf(table)->columns == 3 && table->bounds.bottom > table->bounds.top; }));
  ClickSketch(kEmpty);
  ClickSketch(MiddleOf(table));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == table; }));

  bool ran = false, popupShown = false, headingGreyed = false, columnsOpen = false, sampleRebuilt = false;
  int32_t xBefore = 0, xAfter = 0, yAfter = 0;
  QString xCaption;
  WhenModalShows("QDialog", [&](QWidget* widget) {
    if (!dynamic_cast<CPlotData*>(widget)) {
      widget->close();
      ran = true;
      return;
    }
    auto* dialog = static_cast<CPlotData*>(widget);
    // This points into the dialog's live fields, so reading the same entry again after the popup
    // shows the new choice.
    const auto* record = static_cast<const FieldDescriptor*>(dialog->engineData());
    xBefore = record[PlotTableDataField::kXColumn].value.integer;
    auto* sample = static_cast<CMfsButton*>(Control(dialog, PlotControl::kSample));
    // Kept for its address alone: a different node afterwards means that the sample was built
    // anew.
    const MfsNode* sampleBefore = sample->mfsText();
    QWidget* xButton = Control(dialog, PlotControl::kXColumn);
    xCaption = Text(dialog, PlotControl::kXColumn);
    // The x popup: the heading greyed, a separator, the two columns; the second one chosen.
    WhenPopupShows([&](QMenu* menu) {
      popupShown = true;
      const QList<QAction*> items = menu->actions();
      // Any other number of items would make the indexes below wrong or out of range. Closing the
      // menu also ends the popup, and popupShown with the false flags shows what happened.
      if (items.size() != 4) {
        menu->close();
        return;
      }
      headingGreyed = !items[0]->isEnabled() && items[1]->isSeparator();
      columnsOpen = items[2]->isEnabled() && items[3]->isEnabled() && items[2]->isChecked();
      const QPoint at = menu->actionGeometry(items[3]).center();
      // An item may be drawn by a widget of its own inside the menu. The click must then go to
      // that widget in its own coordinates; otherwise the menu takes it directly.
      QWidget* item = menu->childAt(at);
      // QMenu triggers the item under the pointer, so the pointer is moved there before the click.
      QTest::mouseMove(menu, at);
      if (item) {
        QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->mapFrom(menu, at));
      } else {
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at);
      }
    });
    QTest::mouseClick(xButton, Qt::LeftButton, Qt::NoModifier, xButton->rect().center());
    // If the choice has no effect this runs out, and xAfter stays equal to xBefore and fails its
    // check.
    WaitUntil([&] { return record[PlotTableDataField::kXColumn].value.integer != xBefore; });
    xAfter = record[PlotTableDataField::kXColumn].value.integer;
    yAfter = record[PlotTableDataField::kYColumn].value.integer;
    sampleRebuilt = sample->mfsText() && sample->mfsText() != sampleBefore;
    Click(dialog, kIdOk);
    ran = true;
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot Table Data…"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_EQ(xCaption, "x");
  EXPECT_TRUE(popupShown);
  EXPECT_TRUE(headingGreyed);
  EXPECT_TRUE(columnsOpen);
  EXPECT_EQ(xBefore, PlotEntryOfColumn(1));
  EXPECT_EQ(xAfter, PlotEntryOfColumn(2));
  // Nothing touched the y popup: column 2 is the dialog's own starting choice for y, so x and y
  // now name the same column.
  EXPECT_EQ(yAfter, PlotEntryOfColumn(2));
  EXPECT_TRUE(sampleRebuilt) << "the sample pair follows the choice";
  // One row: the point (|AC|, |AC|).
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPlottedPoint).size() == 1; }));
  GObj* point = Made(Method::kPlottedPoint).front();
  CurrentSketchScope scope(page());
  const PointD at = Coordinates(point);
  // Both coordinates come from the same table cell, so they must be equal to the last bit.
  EXPECT_EQ(at.x, at.y);
  // The pixel distance divided by the pixels in one unit gives the measured length; at 40 pixels a
  // unit, for example, 100 pixels would be 2.5.
  EXPECT_NEAR(at.x, 100.0 / DistanceUnitPixelLength(1), 0.05);
}

}  // namespace plot_dialogs_view_test
}  // namespace vmrtest
