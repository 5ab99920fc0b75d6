// The Properties pages of action buttons and parameters as a user meets them: the page a new Movement,
// Animation, Link or Presentation button opens on and Cancel that makes no button, the Hide/Show page of a
// button made from the selection, the Animate page's target list that highlights the chosen target, a
// parameter's domain typed on its Parameter page that an animation keeps to, the Link page's menus in a
// three-page document, and a running presentation that stops when it is switched to Sequentially.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calc/measurement_object.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/sheets/button_prop_pages.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "foundation/list_heap.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drop_targets.h"
#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_button_pages.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "motion/parameter_animation.h"
#include "shell/app/app_document.h"
#include "shell/view/sketch_view.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace button_pages_view_test {

// Drives the running program through its menus, tools and property sheets, then checks the objects
// that result. A test arms WhenSheetShows before it chooses the command that opens the sheet; the
// callback works the sheet's controls, sets ran and ends with OK or Cancel. What a callback learns
// goes into locals captured by reference, and the test body reads them after a wait. The helpers
// find buttons in the page's object list, select through real clicks, and look a control up on the
// page in front. These three places are shared: two to draw at and one kept clear, where a click
// selects nothing.
constexpr QPoint kA{140, 160}, kB{300, 200}, kEmpty{520, 420};

class ButtonPagesViewTest : public ProgramTest {
 protected:
  // Keeps the order of Objects(). The tests rely on it when they take [0], [1] or [2] as the
  // first, second or third button made.
  std::vector<GObj*> Of(uint32_t classIndex) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == classIndex) found.push_back(o);
    return found;
  }
  // The colour strip left of the face: a click there selects the button without pressing it.
  QPoint StripOf(const GObj* button) const {
    // The point lies halfway across the space left of the text and halfway down the inner height.
    // With bounds.left 100, bounds.top 50, textLeft 12, textTop 4 and innerHeight 20 it is (106,
    // 64), which is then turned from sketch to client coordinates.
    const ButtonHead& head = *ButtonHeadOf(button);
    const int x = button->bounds.left + head.textLeft / 2;
    const int y = button->bounds.top + head.textTop + head.innerHeight / 2;
    return view()->SketchPointToClient({int16_t(x), int16_t(y)});
  }
  // Points at the places, drawn with the point tool, then selected in that order with the arrow tool.
  void PointsSelected(std::initializer_list<QPoint> places) {
    // The fatal assertions need a function returning void. A failed one leaves this helper only,
    // and the calling test goes on with the failure recorded.
    ASSERT_TRUE(ChooseTool(ToolType::kPoint));
    for (QPoint at : places) ClickSketch(at);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
    // Clears the selection, so that the shift clicks add to nothing. With an object still
    // selected, the count below would not come to the number of places.
    ClickSketch(kEmpty);
    for (QPoint at : places) ClickSketch(at, Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] {
      int selected = 0;
      // The selected objects form a list that starts at selectionHead, continues through
      // nextSelected and ends at null.
      for (GObj* o = page()->selectionHead; o; o = o->nextSelected) ++selected;
      return selected == int(places.size());
    }));
  }
  // A control of the sheet's page in front (pages share ids), or one of the sheet's own buttons.
  static QWidget* Control(QWidget* sheet, int id) {
    // The page in front is searched before the whole sheet. So 1267 means a different control on
    // the Move, Hide/Show and Parameter pages, and a test brings the page it wants forward before
    // it uses such an id. A sheet that is no CPropDlg is searched directly.
    auto* properties = dynamic_cast<CPropDlg*>(sheet);
    QWidget* onPage = properties ? FindControl(properties->tabs()->currentWidget(), id) : nullptr;
    return onPage ? onPage : FindControl(sheet, id);
  }
  static void Press(QWidget* sheet, int id) {
    // The cast gives null both for an id not found and for a control that is no button, and the
    // assertion then names the id. The click below falls 10 pixels in, or in the middle of a
    // control narrower than 20: a width of 12 gives 6.
    auto* button = qobject_cast<QAbstractButton*>(Control(sheet, id));
    ASSERT_NE(button, nullptr) << id;
    // Near the left edge: a radio button or check box answers a click on its mark or its text only.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(10, button->width() / 2), button->height() / 2));
  }
  static void ShowPageOf(CPropDlg* sheet, int32_t kind) {
    // Widgets that are no VMRPropPage are passed over. If no page has the kind asked for, the
    // front page stays as it is, which is why callers check currentKind() afterwards.
    for (int i = 0; i < sheet->tabs()->count(); ++i)
      if (auto* page = dynamic_cast<VMRPropPage*>(sheet->tabs()->widget(i)); page && page->pageKind() == kind)
        sheet->tabs()->setCurrentIndex(i);
  }
  static void TypeInto(QWidget* sheet, int id, const QString& text) {
    // The click gives the edit the keyboard, and selecting its whole text makes the first key
    // replace it; otherwise the new digits would join the old ones. Real key events also raise the
    // edit's textEdited signal, which setText would not.
    auto* edit = qobject_cast<QLineEdit*>(Control(sheet, id));
    ASSERT_NE(edit, nullptr) << id;
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // A control that is not found counts as disabled, so a true result proves both that it exists
  // and that it can be used.
  static bool Enabled(QWidget* sheet, int id) {
    QWidget* control = Control(sheet, id);
    return control && control->isEnabled();
  }
  // Qt reports a widget as visible only if its parents are shown too. A control that is not found
  // counts as not visible.
  static bool Visible(QWidget* sheet, int id) {
    QWidget* control = Control(sheet, id);
    return control && control->isVisible();
  }
};

TEST_F(ButtonPagesViewTest, ANewMovementButtonOpensOnItsMovePageAndCancelMakesNone) {
  // The two points are the selection the Movement command works on. It survives the cancelled
  // sheet, so the second half of the test chooses the command again without selecting anew.
  PointsSelected({kA, kB});
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kMove);
    auto* speed = qobject_cast<QComboBox*>(Control(sheet, 1130));
    ASSERT_NE(speed, nullptr);
    // Fixes both the number of speeds and the row of "instant", since the second sheet below picks
    // that speed by its row, 3.
    ASSERT_EQ(speed->count(), 4);
    EXPECT_EQ(speed->itemText(3), QStringLiteral("instant"));
    EXPECT_EQ(speed->currentIndex(), 1);
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseButtonItem("Movement"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  // The sheet has to be gone before the buttons are counted and before the menu is used again.
  EXPECT_TRUE(WaitUntil([&] { return !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(Of(ObjClass::kButton).empty()) << "Cancel makes no button";

  // Instant, toward the initial destination, OK.
  ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    auto* speed = qobject_cast<QComboBox*>(Control(sheet, 1130));
    ASSERT_NE(speed, nullptr);
    speed->setCurrentIndex(3);
    Press(sheet, 1267);
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseButtonItem("Movement"));
  // Both conditions are needed: ran, reset above, tells that the second sheet was worked, and the
  // count that its OK made the button.
  ASSERT_TRUE(WaitUntil([&] { return ran && Of(ObjClass::kButton).size() == 1; }));
  const ButtonHead& head = *ButtonHeadOf(Of(ObjClass::kButton)[0]);
  // The whole flags word is compared, so an additional flag that was set would fail here as well.
  EXPECT_EQ(head.flags, 3);
  EXPECT_EQ(head.option, 1);
}

TEST_F(ButtonPagesViewTest, AlwaysHideOnTheHideShowPageTurnsAToggleIntoAHideButton) {
  PointsSelected({kA});
  // No sheet callback is armed here, because this command makes its button without one.
  ASSERT_TRUE(ChooseButtonItem("Hide/Show"));
  ASSERT_TRUE(WaitUntil([&] { return Of(ObjClass::kButton).size() == 1; }));
  GObj* button = Of(ObjClass::kButton)[0];
  // The button alone selected.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  // Select All has taken the point and the button. A shift click on the point takes it out again
  // and leaves the button, with no click on the button's face, which would press it.
  ClickSketch(kA, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == button && !button->nextSelected; }));
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ShowPageOf(sheet, PropertyPage::kHideShow);
    ASSERT_EQ(sheet->currentKind(), PropertyPage::kHideShow);
    auto* toggle = qobject_cast<QAbstractButton*>(Control(sheet, 1268));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()) << "a new hide/show button toggles";
    EXPECT_TRUE(Enabled(sheet, 1129));
    // 1267 and 1266 exclude each other, and 1129 follows them: off with the first, on with the
    // second. 1267 is pressed a second time at the end so that OK is given with hiding chosen.
    Press(sheet, 1267);
    EXPECT_FALSE(Enabled(sheet, 1129)) << "nothing is shown to select";
    Press(sheet, 1266);
    EXPECT_TRUE(Enabled(sheet, 1129));
    Press(sheet, 1267);
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  // Checked without a wait: the callback has run by the time choosing Properties returns. The
  // commands that make buttons are followed by a wait instead.
  ASSERT_TRUE(ran);
  EXPECT_TRUE(WaitUntil([&] { return ButtonHeadOf(button)->kind == ButtonKind::kHide; }));
  // Tests the one bit by mask, so the other flags of the button do not matter here.
  EXPECT_EQ(ButtonHeadOf(button)->flags & kButtonToggle, 0);
  // One Undo makes it a toggle again.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return (ButtonHeadOf(button)->flags & kButtonToggle) != 0; }));
}

TEST_F(ButtonPagesViewTest, TheAnimatePageListsBothTargetsAndHighlightsTheOneChosen) {
  // A point on a segment and a free point, both selected.
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  ClickSketch(kA);
  ClickSketch(kB);
  // kOnSegment is the midpoint of kA and kB: (140 + 300) / 2 = 220 and (160 + 200) / 2 = 180. The
  // point tool therefore attaches that point to the segment, while kFree lies well off it.
  constexpr QPoint kOnSegment{220, 180}, kFree{200, 320};
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(kOnSegment);
  ClickSketch(kFree);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch(kEmpty);
  ClickSketch(kOnSegment, Qt::ShiftModifier);
  ClickSketch(kFree, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead && page()->selectionHead->nextSelected; }));
  bool ran = false;
  GObj* targets[2] = {};
  GObj* hot[2] = {};
  int pathRow = -1;
  bool coldAfter = false;
  // HotObject is asked with the page made current. The scope is set up anew in each call because
  // the waits below call this repeatedly from inside the sheet's callback.
  auto hotNow = [&] {
    CurrentSketchScope scope(page());
    return HotObject();
  };
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kAnimate);
    {
      // The page's record keeps its target list as an integer, which ListOffset turns into a list
      // whose elements are object handles. The scope ends with this block, before the controls are
      // worked.
      CurrentSketchScope scope(page());
      const auto list =
          ListOffset(sheet->records()->pages[PropertyPage::kAnimate][AnimatePageField::kTargets].value.integer);
      for (uint32_t i = 0; i < 2; ++i) targets[i] = GObjOfHandle(ListElementAt(list, i));
    }
    ASSERT_TRUE(targets[0] && targets[1] && targets[0] != targets[1]);
    auto* list = qobject_cast<QListWidget*>(Control(sheet, kAnimateTargetList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    // If the wait runs out, whatever is hot at that moment is stored, so the comparison after the
    // sheet shows the wrong object instead of merely a timeout.
    hot[0] = WaitUntil([&] { return hotNow() == targets[0]; }) ? targets[0] : hotNow();
    // One line says the free point wanders, the other that the point runs along its segment.
    pathRow = list->item(0)->text().contains(QStringLiteral("along")) ? 0 : 1;
    // The test does not assume which target comes first; it tells the rows apart by their text.
    // With pathRow 0 the free point is row 1, with pathRow 1 it is row 0.
    const int freeRow = 1 - pathRow;
    EXPECT_TRUE(list->item(pathRow)->text().contains(QStringLiteral("along")));
    EXPECT_TRUE(list->item(freeRow)->text().contains(QStringLiteral("randomly on the plane")));
    // Row 0 is current from the start, so only row 1 has to be chosen to fill hot[1]. With pathRow
    // 1 that happens just below, with pathRow 0 when the free row is chosen later; either way
    // hot[1] is set once.
    auto choose = [&](int row) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                        list->visualItemRect(list->item(row)).center());
      WaitUntil([&] { return hotNow() == targets[row]; });
      if (row == 1) hot[1] = hotNow();
    };
    if (pathRow == 1) choose(1);
    EXPECT_TRUE(Visible(sheet, kAnimateDirectionButton)) << "a point on a path goes one way or another";
    EXPECT_FALSE(Visible(sheet, 1328));
    EXPECT_FALSE(Visible(sheet, 1324));
    // The speed menu's "other…" offers the custom speed, selected to be typed over.
    EXPECT_FALSE(Visible(sheet, kAnimateCustomSpeed));
    // Armed before the click that opens the menu. If the item is missing the menu is closed, so
    // that the test goes on to a failed expectation rather than being left with an open popup.
    WhenPopupShows([](QMenu* menu) {
      QAction* other = ItemOf(menu, "other");
      if (!other) {
        menu->close();
        return;
      }
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(other).center());
    });
    auto* speed = dynamic_cast<CMenuButton*>(Control(sheet, kAnimateSpeedButton));
    ASSERT_NE(speed, nullptr);
    QTest::mouseClick(speed, Qt::LeftButton);
    auto* custom = qobject_cast<QLineEdit*>(Control(sheet, kAnimateCustomSpeed));
    ASSERT_NE(custom, nullptr);
    // The edit must be shown and hold the focus before the 7 is typed, because its old text is
    // selected by then and the key replaces it.
    EXPECT_TRUE(WaitUntil([&] { return custom->isVisible() && custom->hasFocus(); }));
    EXPECT_EQ(speed->text(), QStringLiteral("other…"));
    QTest::keyClicks(custom, QStringLiteral("7"));
    // Leaving it for the other target keeps the speed for this one.
    choose(freeRow);
    EXPECT_TRUE(Visible(sheet, 1328)) << "a free point wanders in the plane";
    EXPECT_FALSE(Visible(sheet, kAnimateDirectionButton));
    Press(sheet, kIdOk);
    // The sheet is not touched once OK has been pressed, as it may be gone. Only the highlight is
    // watched, through the page.
    coldAfter = WaitUntil([&] { return hotNow() == nullptr; });
  });
  ASSERT_TRUE(ChooseButtonItem("Animation"));
  ASSERT_TRUE(WaitUntil([&] { return ran && Of(ObjClass::kButton).size() == 1; }));
  EXPECT_EQ(hot[0], targets[0]) << "the target shown is highlighted";
  EXPECT_EQ(hot[1], targets[1]) << "choosing the second target highlights its point";
  EXPECT_TRUE(coldAfter) << "the highlight goes with the sheet";
  ASSERT_GE(pathRow, 0);
  CurrentSketchScope scope(page());
  GObj* button = Of(ObjClass::kButton)[0];
  uint32_t count = 0;
  ListCount(button->parents, &count);
  // Both points are parents of the one button.
  EXPECT_EQ(count, 2u);
  uint32_t words = 0;
  const uint32_t* records = ListElements(button->data, &words);
  ASSERT_EQ(words, 2 * kAnimateTargetWords);
  AnimateTargetRecord path{};
  // The data is a run of 32-bit words with the records in the order of the list's rows: row 1
  // begins kAnimateTargetWords words in. Copying the bytes into a struct avoids reading the words
  // through a pointer of another type.
  std::memcpy(&path, records + size_t(pathRow) * kAnimateTargetWords, sizeof path);
  EXPECT_TRUE(path.flags & AnimateTargetFlag::kCustomSpeed);
  // The speed is stored as a packed real and scaled: the 7 typed above gives 3 × 7 = 21.
  EXPECT_DOUBLE_EQ(DecodePackedReal(path.speed), 21.0) << "three times the custom speed typed";
}

TEST_F(ButtonPagesViewTest, AnAnimatedParameterKeepsToTheDomainTypedOnItsParameterPage) {
  // Number › Calculate… with 2 typed: a plain number, which is a parameter.
  bool calculated = false;
  WhenCalculatorShows("2", &calculated);
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  GObj* t = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (GObj* o : Objects())
      if (o->genus == Genus::kParameter) t = o;
    return calculated && t;
  }));
  // kGObjUnlinked marks an object outside the selection, unlike null, which ends the selection
  // list. The new parameter must be selected before Properties is chosen, since that command acts
  // on the selection.
  ASSERT_TRUE(WaitUntil([&] { return t->nextSelected != kGObjUnlinked; }));

  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ShowPageOf(sheet, PropertyPage::kParameter);
    ASSERT_EQ(sheet->currentKind(), PropertyPage::kParameter);
    auto* units = qobject_cast<QLabel*>(Control(sheet, 1308));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->text(), QStringLiteral("units per"));
    // Only the label is tried out here: 1267 changes its wording and 1266 changes it back, so the
    // sheet is accepted with the choice it opened with.
    Press(sheet, 1267);
    EXPECT_EQ(units->text(), QStringLiteral("units each"));
    Press(sheet, 1266);
    EXPECT_EQ(units->text(), QStringLiteral("units per"));
    TypeInto(sheet, 1253, QStringLiteral("0"));
    TypeInto(sheet, 1254, QStringLiteral("10"));
    TypeInto(sheet, 1307, QStringLiteral("20"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  ParameterAnimationSettings settings{};
  // Waits for the maximum typed, not just for a successful call, since settings may be readable
  // before the sheet's values have arrived. The minimum checked next comes from the same reading.
  ASSERT_TRUE(WaitUntil(
      [&] { return GetParameterAnimation(t, ParameterUnits::kSketch, &settings) && settings.maximum == 10; }));
  EXPECT_EQ(settings.minimum, 0);

  ASSERT_TRUE(ChooseOnceEnabled("Display", "Animate"));
  // Twenty units a second over a domain ten wide: it turns at both ends, however few frames the machine draws
  // meanwhile, and keeps within the domain.
  double low = 100, high = -100, last = MeasurementPartOf(t)->value;
  // Direction 0 means that no movement has been seen yet, so the first step counts as no turn. For
  // the values 2, 6, 10, 4, 0, 5 the direction becomes 1, turns to -1 at 4 and back to 1 at 5,
  // which makes two turns.
  int direction = 0, turns = 0;
  EXPECT_TRUE(RunLoopUntil(
      [&] {
        const double value = MeasurementPartOf(t)->value;
        low = std::min(low, value);
        high = std::max(high, value);
        // The loop may look several times between two steps of the animation. An unchanged value
        // says nothing about direction and is skipped.
        if (value != last) {
          const int now = value > last ? 1 : -1;
          if (direction != 0 && now != direction) ++turns;
          direction = now;
          last = value;
        }
        return turns >= 2;
      },
      30000))
      << turns << " turns";
  EXPECT_GE(low, 0.0);
  EXPECT_LE(high, 10.0);
  // The samples need not fall on the ends of the domain, so half its width is asked for rather
  // than all ten units.
  EXPECT_GT(high - low, 5.0) << "the parameter animates";
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Stop Animation"));
}

TEST_F(ButtonPagesViewTest, APresentationOfTwoButtonsSwitchedToSequentiallyWhileRunningStopsIt) {
  // Two free points, each given an animation button of its own.
  ASSERT_TRUE(ChooseTool(ToolType::kPoint));
  ClickSketch(kA);
  ClickSketch(kB);
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  for (QPoint at : {kA, kB}) {
    ClickSketch(kEmpty);
    ClickSketch(at);
    ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead && !page()->selectionHead->nextSelected; }));
    // The count is taken in each pass, so the wait below is for this pass's button: from 0 to 1,
    // then from 1 to 2.
    const size_t before = Of(ObjClass::kButton).size();
    WhenSheetShows([](CPropDlg* sheet) { Press(sheet, kIdOk); });
    ASSERT_TRUE(ChooseButtonItem("Animation"));
    ASSERT_TRUE(WaitUntil([&] { return Of(ObjClass::kButton).size() == before + 1; }));
  }
  const std::vector<GObj*> animations = Of(ObjClass::kButton);
  ASSERT_EQ(animations.size(), 2u);
  // Both buttons selected by their colour strips (a click on the face would press them), then a
  // presentation of them, simultaneous as it comes.
  ClickSketch(kEmpty);
  // The strips are found from the buttons' bounds, so the test first waits until the last button
  // made is drawn.
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(animations[1])); }));
  for (GObj* b : animations) ClickSketch(StripOf(b), Qt::ShiftModifier);
  // Exactly two selected: a second object exists and nothing follows it. A missed strip or an
  // extra object would give the presentation other contents.
  ASSERT_TRUE(WaitUntil([&] {
    return page()->selectionHead && page()->selectionHead->nextSelected &&
           !page()->selectionHead->nextSelected->nextSelected;
  }));
  WhenSheetShows([](CPropDlg* sheet) { Press(sheet, kIdOk); });
  ASSERT_TRUE(ChooseButtonItem("Presentation"));
  ASSERT_TRUE(WaitUntil([&] { return Of(ObjClass::kButton).size() == 3; }));
  GObj* both = Of(ObjClass::kButton)[2];
  ASSERT_EQ(ButtonHeadOf(both)->kind, ButtonKind::kPresentation);
  ASSERT_EQ(ButtonHeadOf(both)->flags & kPresentationSequential, 0);

  // Pressed with the arrow tool, it runs both animations.
  ClickSketch(kEmpty);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(both)); }));
  ClickSketch(FaceOf(both));
  // Only the presentation is waited for. Once it counts as running, its two animations are
  // expected to run already.
  ASSERT_TRUE(WaitUntil([&] { return ButtonHeadOf(both)->runningCount > 0; }));
  EXPECT_GT(ButtonHeadOf(animations[0])->runningCount, 0);
  EXPECT_GT(ButtonHeadOf(animations[1])->runningCount, 0);

  // Selected by its strip while it runs, its Presentation page switched to Sequentially, OK.
  ClickSketch(StripOf(both));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == both && !both->nextSelected; }));
  bool ran = false, runningInSheet = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ShowPageOf(sheet, PropertyPage::kPresentation);
    ASSERT_EQ(sheet->currentKind(), PropertyPage::kPresentation);
    // Read before the order is changed, to show that selecting the button and opening its
    // properties did not stop the presentation.
    runningInSheet = ButtonHeadOf(both)->runningCount > 0;
    EXPECT_TRUE(Visible(sheet, 1335)) << "a simultaneous presentation says what stops it";
    Press(sheet, 1306);
    EXPECT_TRUE(WaitUntil([&] { return Visible(sheet, 1253); })) << "Sequentially offers its pause";
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(WaitUntil([&] { return ran && !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(runningInSheet) << "the presentation still ran while its properties showed";
  EXPECT_TRUE(WaitUntil([&] { return ButtonHeadOf(both)->runningCount == 0; })) << "switching the order stops it";
  EXPECT_EQ(ButtonHeadOf(animations[0])->runningCount, 0);
  EXPECT_EQ(ButtonHeadOf(animations[1])->runningCount, 0);
  EXPECT_NE(ButtonHeadOf(both)->flags & kPresentationSequential, 0);
}

// Uses the button helpers for links between pages. A test that needs several pages calls
// ThreePages; otherwise it works in the one-page document the program starts with.
class LinkPageViewTest : public ButtonPagesViewTest {
 protected:
  // A document of three pages, opened, its first page in front.
  SketchDocument* ThreePages() {
    // The document is built in memory, saved, destroyed and then opened by the program. Three
    // pages are added because a new document has none. The pointer returned belongs to the opened
    // copy, as made is no longer valid; null means the file did not open.
    const QString path = QString::fromStdString(home_.PathOf("three pages.vmr"));
    SketchDocument* made = nullptr;
    EXPECT_EQ(NewSketchDocument(nullptr, &made), kResultOk);
    for (int i = 0; i < 3; ++i) {
      Sketch* added = nullptr;
      EXPECT_EQ(AddDocumentPage(kDocumentPages, made, nullptr, 0, &added), kResultOk);
    }
    EXPECT_EQ(SaveDocumentFile(path.toStdU16String(), made, kSaveCurrent), kResultOk);
    DestroySketchDocument(made);
    if (!OpenDocumentFile(path)) return nullptr;
    return page()->document;
  }
};

TEST_F(LinkPageViewTest, ThePageMenuShowsTheHoveredPageAndTheButtonGoesToThePageChosen) {
  SketchDocument* document = ThreePages();
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(DocumentPageCount(document), 3);
  Sketch* first = DocumentPage(document, 0);
  Sketch* second = DocumentPage(document, 1);
  Sketch* third = DocumentPage(document, 2);
  ASSERT_EQ(page(), first);

  bool ran = false;
  QStringList items;
  bool thirdShown = false, firstBack = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kLink);
    auto* linkPage = dynamic_cast<PropLinkButtonPage*>(sheet->tabs()->currentWidget());
    ASSERT_NE(linkPage, nullptr);
    EXPECT_TRUE(linkPage->pageButton()->isVisible());
    EXPECT_FALSE(Visible(sheet, kLinkOnePageText));
    // The page in front, which will hold the link, is not offered as a target.
    EXPECT_EQ(linkPage->PageItems(), QStringList({"Page 2", "Page 3"}));
    // Hovering Page 3 shows it; closing the menu brings the first page back.
    WhenPopupShows([&](QMenu* menu) {
      for (QAction* a : menu->actions()) items << a->text();
      QAction* over = ItemOf(menu, "Page 3");
      if (!over) {
        menu->close();
        return;
      }
      QTest::mouseMove(menu, menu->actionGeometry(over).center());
      // The front page is looked at while the menu is still open, because closing it without a
      // choice brings the first page back.
      thirdShown = WaitUntil([&] { return document->frontPage == third; });
      menu->close();
    });
    QTest::mouseClick(linkPage->pageButton(), Qt::LeftButton);
    firstBack = WaitUntil([&] { return document->frontPage == first; });
    // Page 2 chosen.
    WhenPopupShows([&](QMenu* menu) {
      QAction* chosen = ItemOf(menu, "Page 2");
      if (!chosen) {
        menu->close();
        return;
      }
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
    });
    QTest::mouseClick(linkPage->pageButton(), Qt::LeftButton);
    WaitUntil([&] { return linkPage->pageButton()->text() == QStringLiteral("Page 2"); });
    // Page 2 has no buttons, so there is nothing but "(None)" to choose.
    EXPECT_EQ(linkPage->ButtonItems(), QStringList({"(None)"}));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseButtonItem("Link"));
  ASSERT_TRUE(WaitUntil([&] { return ran && Of(ObjClass::kButton).size() == 1; }));
  EXPECT_EQ(items, QStringList({"Page 2", "Page 3"}));
  EXPECT_TRUE(thirdShown) << "the hovered page shows in the window";
  EXPECT_TRUE(firstBack) << "the front page comes back when the menu closes";
  GObj* link = Of(ObjClass::kButton)[0];
  EXPECT_EQ(ButtonHeadOf(link)->kind, ButtonKind::kLinkToPage);
  // The link keeps the page's id, not its position in the document.
  EXPECT_EQ(ButtonDataOf(link)->targetPage, second->pageId);

  ClickSketch(kEmpty);
  ASSERT_TRUE(WaitUntil([&] { return Inked(Shown(), FaceOf(link)); }));
  ClickSketch(FaceOf(link));
  EXPECT_TRUE(WaitUntil([&] { return page() == second && document->frontPage == second; }))
      << "the click shows the second page";
}

TEST_F(LinkPageViewTest, InAOnePageDocumentTheLinkPageOffersOnlyTheAddress) {
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kLink);
    EXPECT_FALSE(Visible(sheet, kLinkPageButton));
    EXPECT_FALSE(Visible(sheet, kLinkTargetButton));
    EXPECT_FALSE(Visible(sheet, kLinkButtonLabel));
    EXPECT_TRUE(Visible(sheet, kLinkOnePageText));
    // The control is there but disabled, unlike the page menus above, which are hidden.
    EXPECT_FALSE(Enabled(sheet, 1203)) << "no page to go to";
    EXPECT_TRUE(Enabled(sheet, kLinkAddressEdit));
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseButtonItem("Link"));
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
  EXPECT_TRUE(WaitUntil([&] { return !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(Of(ObjClass::kButton).empty());
}

TEST_F(ButtonPagesViewTest, APresentationOfOneActionOffersNoOrderAndKeepsAtMostThreeHundredSeconds) {
  PointsSelected({kA});
  ASSERT_TRUE(ChooseButtonItem("Hide/Show"));
  ASSERT_TRUE(WaitUntil([&] { return Of(ObjClass::kButton).size() == 1; }));
  GObj* hide = Of(ObjClass::kButton)[0];
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Select All"));
  ClickSketch(kA, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == hide && !hide->nextSelected; }));
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kPresentation);
    EXPECT_FALSE(Visible(sheet, 1305));
    EXPECT_FALSE(Visible(sheet, 1306));
    EXPECT_TRUE(Visible(sheet, 1257)) << "the page says it presents a single action";
    EXPECT_FALSE(Enabled(sheet, 1266)) << "the last action is the first";
    EXPECT_FALSE(Visible(sheet, 1252));
    Press(sheet, 1268);
    // The seconds field appears only after Elapsed Time is chosen, and TypeInto has to click it,
    // so it must be visible first.
    EXPECT_TRUE(WaitUntil([&] { return Visible(sheet, 1252); })) << "Elapsed Time offers its seconds";
    TypeInto(sheet, 1252, QStringLiteral("500"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseButtonItem("Presentation"));
  ASSERT_TRUE(WaitUntil([&] { return ran && Of(ObjClass::kButton).size() == 2; }));
  const ButtonHead& head = *ButtonHeadOf(Of(ObjClass::kButton)[1]);
  EXPECT_EQ(head.kind, ButtonKind::kPresentation);
  // The 500 typed is cut to 300 seconds and stored in tenths: 300 × 10 = 3000, not 5000.
  EXPECT_EQ(head.option, 3000) << "300 seconds at most, in tenths";
  EXPECT_EQ(head.flags, 32);
}

}  // namespace button_pages_view_test
}  // namespace vmrtest
