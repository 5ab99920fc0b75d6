// The object Properties sheet as a user meets it: Edit > Properties on a segment whose endpoint is hidden,
// the Parents menu (hovering an item highlights the object, choosing it switches the sheet), a hidden
// object shown while the sheet shows it, a click on another object of the sketch, a double click on a
// label that opens the sheet on its Label page, and a parameter's value typed on its Value page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

#include "calc/calculation_records.h"
#include "calc/measurement_object.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/sheets/slider_edit.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drop_targets.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace properties_sheet_view_test {

// Drives the Properties sheet of the running program with mouse and keyboard, then checks both the
// sheet and the sketch objects behind it. Most tests build a small figure with the tools, select
// one object and choose Edit > Properties. What happens in the sheet stands in a handler given to
// WhenSheetShows, which must be set before the sheet is opened. The handler closes the sheet with
// OK or Cancel, and the checks on what was kept or put back follow. Each handler sets a flag, so
// that a sheet that did not open fails the test instead of passing unchecked.
constexpr QPoint kA{100, 100}, kB{220, 100}, kMiddle{160, 100}, kEmpty{300, 300}, kC{160, 220};

class PropertiesSheetViewTest : public ProgramTest {
 protected:
  // Keeps the order of Objects(), which the tests count on: points come in the order they were
  // clicked, so the third point made is at index 2. Hidden objects still count.
  std::vector<GObj*> Of(GenusIndex genus) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->genus == genus) found.push_back(o);
    return found;
  }
  // Segment AB, A hidden from the Display menu, and the segment selected alone.
  void SegmentWithHiddenEnd() {
    // The ASSERT lines end this method alone, not the test that called it, so a failure here still
    // lets the caller run on.
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(kA);
    ClickSketch(kB);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
    // The click on an empty spot drops whatever the construction left selected, so that Hide Point
    // then acts on A alone.
    ClickSketch(kEmpty);
    ClickSketch(kA);
    // Guards the two indexes below. It counts points only, so a parameter made earlier in the same
    // test does not disturb it.
    ASSERT_EQ(Of(Genus::kPoint).size(), 2u);
    a_ = Of(Genus::kPoint)[0];
    b_ = Of(Genus::kPoint)[1];
    segment_ = Of(Genus::kSegment).at(0);
    ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide Point"));
    ASSERT_TRUE(WaitUntil([&] { return a_->hiddenState != kShown; }));
    ClickSketch(kEmpty);
    // The middle, halfway between x = 100 and x = 220, is 60 pixels from either endpoint, so the
    // click takes the segment and not B.
    ClickSketch(kMiddle);
    // kGObjUnlinked marks an object outside the selection list; any other value means that the
    // segment is selected and the sheet will open on it.
    ASSERT_TRUE(WaitUntil([&] { return segment_->nextSelected != kGObjUnlinked; }));
  }
  // Read from the sheet's records at each call, so it follows the sheet when that switches to
  // another object.
  static GObj* Shown(CPropDlg* sheet) { return PropertyPageObject(sheet->records()); }
  // The object page is the first tab. The label page is the second; what the third holds depends
  // on the object: the value page for measurements and parameters, the opacity page for an
  // interior.
  static PropObjectPage* ObjectPage(CPropDlg* sheet) { return dynamic_cast<PropObjectPage*>(sheet->tabs()->widget(0)); }
  static void Press(CPropDlg* sheet, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(sheet, id));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Chooses an item of the Parents menu after hovering another; the object hot while hovering.
  GObj* ChooseParent(CPropDlg* sheet, const QString& hover, const QString& choose) {
    // Filled in by the popup's handler and returned after the click that opens the menu, so it
    // relies on that click coming back only once the menu is done. It stays null when an item is
    // missing or nothing lights up.
    GObj* hot = nullptr;
    WhenPopupShows([&](QMenu* menu) {
      QAction* over = ItemOf(menu, hover);
      QAction* chosen = ItemOf(menu, choose);
      if (!over || !chosen) {
        // Nothing will be chosen in this case, so the menu has to be closed here or it would stay
        // open.
        menu->close();
        return;
      }
      QTest::mouseMove(menu, menu->actionGeometry(over).center());
      EXPECT_TRUE(WaitUntil([&] {
        // HotObject takes no sketch and answers for the current one, so the page is made current
        // for each look.
        CurrentSketchScope scope(page());
        return HotObject() != nullptr;
      })) << "the hovered item lit no object";
      // The hot object has to be read before the click below, which chooses an item and ends the
      // hovering.
      CurrentSketchScope scope(page());
      hot = HotObject();
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
    });
    QTest::mouseClick(ObjectPage(sheet)->parentsButton(), Qt::LeftButton);
    return hot;
  }

  GObj* a_ = nullptr;
  GObj* b_ = nullptr;
  GObj* segment_ = nullptr;
};

TEST_F(PropertiesSheetViewTest, TheParentsMenuSwitchesTheSheetAndShowsAHiddenParentWhileItIsOpen) {
  SegmentWithHiddenEnd();
  // Cancel after choosing A: A hides again.
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(Shown(sheet), segment_);
    // The segment hangs on its two endpoints and nothing is built on it, so one button offers a
    // menu and the other says there is none.
    EXPECT_EQ(ObjectPage(sheet)->parentsButton()->text(), QStringLiteral("Parents"));
    EXPECT_EQ(ObjectPage(sheet)->childrenButton()->text(), QStringLiteral("No Children"));
    // The hovered and the chosen item differ on purpose: a result of B can come only from the
    // hovering, not from the choice of A.
    EXPECT_EQ(ChooseParent(sheet, "B", "A"), b_) << "the hovered parent is highlighted";
    EXPECT_TRUE(WaitUntil([&] { return Shown(sheet) == a_; }));
    EXPECT_EQ(a_->hiddenState, kShown) << "a hidden object shows while the sheet shows it";
    EXPECT_TRUE(sheet->windowTitle().contains(QStringLiteral("A")));
    auto* hidden = qobject_cast<QCheckBox*>(FindControl(sheet, 1066));
    ASSERT_NE(hidden, nullptr);
    // The box stays checked although A is visible now: it tells the state the object will go back
    // to, not the showing for the sheet's sake.
    EXPECT_TRUE(hidden->isChecked());
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_NE(a_->hiddenState, kShown) << "Cancel hides it again";

  // OK with Hidden unchecked: A stays shown, and Undo hides it again.
  ran = false;
  ClickSketch(kEmpty);
  ClickSketch(kMiddle);
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ChooseParent(sheet, "B", "A");
    EXPECT_TRUE(WaitUntil([&] { return Shown(sheet) == a_; }));
    QWidget* hidden = FindControl(sheet, 1066);
    // Clicks 8 pixels from the left edge, on the box itself, because the middle of a wide check
    // box can lie beyond its text, where a click does nothing.
    QTest::mouseClick(hidden, Qt::LeftButton, Qt::NoModifier, QPoint(8, hidden->height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return !qobject_cast<QCheckBox*>(hidden)->isChecked(); }));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(a_->hiddenState, kShown);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return a_->hiddenState != kShown; })) << "the sheet's changes are one undo step";
}

TEST_F(PropertiesSheetViewTest, AClickOnAnotherObjectKeepsTheEditsAndShowsItsObjectPage) {
  SegmentWithHiddenEnd();
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(kC);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  // A and B hold indexes 0 and 1, so the new point is the third.
  GObj* c = Of(Genus::kPoint).at(2);
  ClickSketch(kEmpty);
  ClickSketch(kMiddle);
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    // Leaves the object page first, so that finding it in front after the click on C proves that
    // the sheet went back to it.
    sheet->tabs()->setCurrentIndex(1);
    auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, 1064));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("side"));
    MoveTo(kC);
    // The click goes to the sketch while the sheet is still open; the typed label has not been
    // confirmed by OK at this point.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kC);
    EXPECT_TRUE(WaitUntil([&] { return Shown(sheet) == c; }));
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kObject);
    // Cancel now concerns C, the object shown; the label typed for the segment was already kept
    // when the sheet moved on.
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  int length = 0;
  const char16_t* label = LabelText(LabelOf(segment_), &length);
  // The text comes with its length, which bounds the conversion instead of a terminating null.
  EXPECT_EQ(QString::fromUtf16(label, length), QStringLiteral("side")) << "the first object's edits are kept";
}

TEST_F(PropertiesSheetViewTest, AShiftClickOnAnotherObjectKeepsThePage) {
  SegmentWithHiddenEnd();
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(kC);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  GObj* c = Of(Genus::kPoint).at(2);
  ClickSketch(kEmpty);
  ClickSketch(kMiddle);
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    sheet->tabs()->setCurrentIndex(1);
    ASSERT_EQ(sheet->currentKind(), PropertyPage::kLabel);
    MoveTo(kC);
    // The same click as in the test before except for Shift, which is what makes the sheet stay on
    // its page.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::ShiftModifier, kC);
    EXPECT_TRUE(WaitUntil([&] { return Shown(sheet) == c; }));
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kLabel) << "with Shift the sheet stays on the Label page";
    auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, 1064));
    EXPECT_TRUE(edit && edit->isVisible());
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  EXPECT_TRUE(ran);
}

TEST_F(PropertiesSheetViewTest, TheStatusLineSaysAClickShowsTheObjectUnderThePointer) {
  SegmentWithHiddenEnd();
  // The apostrophe is the typographic one, U+2019; the comparison is exact, so a plain one would
  // not match.
  const QString prompt = QStringLiteral("Click to view this object\u2019s properties");
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    // B is used because it is visible, whereas A is hidden in this figure.
    MoveTo(kB);
    EXPECT_TRUE(WaitUntil([&] { return StatusText() == prompt; })) << StatusText().toStdString();
    MoveTo(kEmpty);
    EXPECT_TRUE(WaitUntil([&] { return StatusText() != prompt; })) << "off the object the hint goes";
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  EXPECT_TRUE(ran);
}

TEST_F(PropertiesSheetViewTest, AnUnframedInteriorFadesToTenPercentAFramedOneToNothingAndCancelPutsItBack) {
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  for (QPoint at : {kA, kB, kC}) ClickSketch(at);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch(kEmpty);
  // The first click starts a new selection and the two with Shift add to it, which gives the three
  // points that a triangle needs.
  ClickSketch(kA);
  ClickSketch(kB, Qt::ShiftModifier);
  ClickSketch(kC, Qt::ShiftModifier);
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Triangle Interior"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kPolygon).size() == 1; }));
  GObj* interior = Made(Method::kPolygon)[0];
  // The new interior must be the selected object, since the sheet opens on the selection.
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == interior; }));
  const float opacity = interior->fillOpacity;
  // Only the frame's bit is kept, and it is required to be 0 here, so the comparison at the end
  // shows that Cancel took the frame off again.
  const uint32_t framed = interior->styleFlags & kStyleFlagZeroOpacityFloor;
  ASSERT_EQ(framed, 0u);
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    auto* page = dynamic_cast<PropLayerPage*>(sheet->tabs()->widget(2));
    ASSERT_NE(page, nullptr);
    sheet->tabs()->setCurrentIndex(2);
    auto* slider = qobject_cast<QSlider*>(FindControl(page, 1286));
    auto* frame = qobject_cast<QCheckBox*>(FindControl(page, 1159));
    auto* percent = dynamic_cast<CSliderEdit*>(FindControl(page, 1440));
    ASSERT_TRUE(slider && frame && percent);
    // The slider pushed to its left end: an unframed interior stops at 10 percent.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    // The floor of 10 percent is 0.1 as a float, hence a tolerance instead of an exact comparison.
    EXPECT_TRUE(WaitUntil([&] { return std::abs(interior->fillOpacity - 0.1f) < 1e-4f; }));
    // Starts at a value that the check below rejects, so a field that fills in nothing cannot
    // pass.
    double shown = -1;
    EXPECT_TRUE(percent->GetValue(&shown, false));
    EXPECT_NEAR(shown, 10, 1e-6) << "the field shows the floor";
    EXPECT_EQ(slider->value(), 10);
    // Framed, it may fade away.
    QTest::mouseClick(frame, Qt::LeftButton, Qt::NoModifier, QPoint(8, frame->height() / 2));
    EXPECT_TRUE(WaitUntil([&] { return (interior->styleFlags & kStyleFlagZeroOpacityFloor) != 0; }));
    // The click on the check box may have taken the focus, and the keys must reach the slider.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_TRUE(WaitUntil([&] { return interior->fillOpacity == 0.0f; }));
    EXPECT_EQ(slider->value(), 0);
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(interior->fillOpacity, opacity) << "Cancel puts the opacity back";
  EXPECT_EQ(interior->styleFlags & kStyleFlagZeroOpacityFloor, framed) << "and the frame";
}

TEST_F(PropertiesSheetViewTest, ADoubleClickOnALabelOpensTheSheetOnItsLabelPage) {
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(kC);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  GObj* c = Of(Genus::kPoint).at(0);
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Label"));
  Rect16 rect{};
  ASSERT_TRUE(WaitUntil([&] {
    CurrentSketchScope scope(page());
    return GetLabelRect(c, &rect) != 0;
  }));
  // The middle of the label's rectangle, so that the double click lands on the text and not on the
  // point it belongs to.
  const QPoint at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  // Clears the selection, so the sheet can show the point only because its label was
  // double-clicked.
  ClickSketch(kEmpty);
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(Shown(sheet), c);
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kLabel);
    auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, 1064));
    EXPECT_TRUE(edit && edit->isVisible());
    Press(sheet, kIdCancel);
  });
  // Together with the next two lines this gives the order of a real double click: press, release,
  // double click, release.
  ClickSketch(at);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  // Waits for the flag, since the sheet need not have opened by the time the release returns.
  EXPECT_TRUE(WaitUntil([&] { return ran; }));
}

TEST_F(PropertiesSheetViewTest, TypingALabelForAMeasurementHeadsItsValueWithTheLabel) {
  SegmentWithHiddenEnd();
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_EQ(Made(Method::kMeasureLength).size(), 1u);
  GObj* length = Made(Method::kMeasureLength)[0];
  // If the measurement already showed its label, the checks below would pass without the typing
  // having any effect.
  ASSERT_NE(MeasurementPartOf(length)->displayForm, kDisplayLabel);
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(Shown(sheet), length);
    sheet->tabs()->setCurrentIndex(1);
    auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, 1064));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("s"));
    // The sheet has not been confirmed yet, so the value page must take the new label from the
    // sheet's pending edits.
    sheet->tabs()->setCurrentIndex(2);
    auto* current = qobject_cast<QAbstractButton*>(FindControl(sheet, 1268));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isChecked()) << "the Value page follows the typed label at once";
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(MeasurementPartOf(length)->displayForm, kDisplayLabel);
}

TEST_F(PropertiesSheetViewTest, AParametersValueTypedOnItsValuePageIsSetInTheSheetsUndoStep) {
  // Number > Calculate… with 2 typed: a plain number, which is a parameter.
  bool calculated = false;
  WhenCalculatorShows("2", &calculated);
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return calculated && !Of(Genus::kParameter).empty(); }));
  GObj* t = Of(Genus::kParameter).at(0);
  ASSERT_EQ(MeasurementPartOf(t)->value, 2);
  ASSERT_TRUE(WaitUntil([&] { return t->nextSelected != kGObjUnlinked; }));

  // Shown in units first: the precision combo's first choice.
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    sheet->tabs()->setCurrentIndex(2);
    auto* precision = qobject_cast<QComboBox*>(FindControl(sheet, 1078));
    ASSERT_NE(precision, nullptr);
    precision->setFocus();
    // Home picks the first entry, which gives precision 0. Starting from whole units is what makes
    // the later change to tenths visible.
    QTest::keyClick(precision, Qt::Key_Home);
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  ASSERT_TRUE(WaitUntil([&] { return MeasurementPartOf(t)->precision == 0; }));

  // 3.5 typed: the value, shown with its tenths.
  ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    sheet->tabs()->setCurrentIndex(2);
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kValue);
    auto* value = dynamic_cast<SmartEdit*>(FindControl(sheet, 1252));
    QWidget* editBox = FindControl(sheet, 1715);
    ASSERT_TRUE(value && editBox);
    EXPECT_TRUE(value->isVisible()) << "a parameter's page offers its value";
    EXPECT_TRUE(editBox->isVisible());
    double shown = 0;
    EXPECT_TRUE(value->GetValue(&shown, false));
    EXPECT_EQ(shown, 2);
    QTest::mouseClick(value, Qt::LeftButton);
    // Selects the 2 in the field so that the typed text replaces it instead of being added to it.
    value->selectAll();
    QTest::keyClicks(value, QStringLiteral("3.5"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_TRUE(WaitUntil([&] { return MeasurementPartOf(t)->value == 3.5; }));
  // With precision still 0, the value 3.5 would be rounded in the display; typing one decimal
  // raises the precision from 0 to 1.
  EXPECT_EQ(MeasurementPartOf(t)->precision, 1) << "3.5 shows as typed, not as 4";
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return MeasurementPartOf(t)->value == 2; })) << "one Undo takes the value back";

  // A measurement's page has no value to type.
  SegmentWithHiddenEnd();
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    sheet->tabs()->setCurrentIndex(2);
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kValue);
    QWidget* value = FindControl(sheet, 1252);
    // The control still exists on a measurement's page and is merely hidden, so the check asks for
    // both.
    EXPECT_TRUE(value && !value->isVisible());
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  EXPECT_TRUE(ran);
}

}  // namespace properties_sheet_view_test
}  // namespace vmrtest
