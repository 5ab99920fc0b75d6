// The object Properties sheet as a user meets it: Edit > Properties on a segment whose endpoint is hidden,
// the Parents menu (hovering an item highlights the object, choosing it switches the sheet), a hidden
// object shown while the sheet shows it, a click on another object of the sketch, and a double click on a
// label that opens the sheet on its Label page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

#include "calc/measurement_object.h"
#include "dialogs/dialog_controls.h"
#include "dialogs/menu_button.h"
#include "dialogs/prop_dlg.h"
#include "dialogs/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/drop_targets.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/shell/program_fixture.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace {

constexpr QPoint kA{100, 100}, kB{220, 100}, kMiddle{160, 100}, kEmpty{300, 300}, kC{160, 220};

class PropertiesSheetViewTest : public ProgramTest {
 protected:
  std::vector<GObj*> Of(GenusIndex genus) const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->genus == genus) found.push_back(o);
    return found;
  }
  // Segment AB, A hidden from the Display menu, and the segment selected alone.
  void SegmentWithHiddenEnd() {
    ASSERT_TRUE(ChooseTool(ToolType::kSegment));
    ClickSketch(kA);
    ClickSketch(kB);
    ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
    ClickSketch(kEmpty);
    ClickSketch(kA);
    ASSERT_EQ(Of(Genus::kPoint).size(), 2u);
    a_ = Of(Genus::kPoint)[0];
    b_ = Of(Genus::kPoint)[1];
    segment_ = Of(Genus::kSegment).at(0);
    ASSERT_TRUE(ChooseOnceEnabled("Display", "Hide Point"));
    ASSERT_TRUE(WaitUntil([&] { return a_->hiddenState != kShown; }));
    ClickSketch(kEmpty);
    ClickSketch(kMiddle);
    ASSERT_TRUE(WaitUntil([&] { return segment_->nextSelected != kGObjUnlinked; }));
  }
  // Once the sheet shows and watches the sketch, it is moved clear of the objects and the steps run in it;
  // the steps close it.
  void WhenSheetShows(std::function<void(CPropDlg*)> steps) {
    auto* timer = new QTimer(frame());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, steps] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* sheet = dynamic_cast<CPropDlg*>(w);
        if (!sheet || !sheet->isVisible() || SemiModalMode::WatchingWindow() != sheet) continue;
        timer->stop();
        timer->deleteLater();
        QWidget* main = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
        if (main) sheet->move(main->geometry().bottomRight() - QPoint(sheet->width() + 20, sheet->height() + 20));
        steps(sheet);
        return;
      }
    });
    timer->start(10);
  }
  static GObj* Shown(CPropDlg* sheet) { return PropertyPageObject(sheet->records()); }
  static PropObjectPage* ObjectPage(CPropDlg* sheet) { return dynamic_cast<PropObjectPage*>(sheet->tabs()->widget(0)); }
  static void Press(CPropDlg* sheet, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(sheet, id));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Chooses an item of the Parents menu after hovering another; the object hot while hovering.
  GObj* ChooseParent(CPropDlg* sheet, const QString& hover, const QString& choose) {
    GObj* hot = nullptr;
    WhenPopupShows([&](QMenu* menu) {
      QAction* over = ItemOf(menu, hover);
      QAction* chosen = ItemOf(menu, choose);
      if (!over || !chosen) {
        menu->close();
        return;
      }
      QTest::mouseMove(menu, menu->actionGeometry(over).center());
      WaitUntil([&] {
        CurrentSketchScope scope(page());
        return HotObject() != nullptr;
      });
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
    EXPECT_EQ(ObjectPage(sheet)->parentsButton()->text(), QStringLiteral("Parents"));
    EXPECT_EQ(ObjectPage(sheet)->childrenButton()->text(), QStringLiteral("No Children"));
    EXPECT_EQ(ObjectPage(sheet)->parentsButton()->items(), QStringList({"A", "B"}));
    EXPECT_EQ(ChooseParent(sheet, "B", "A"), b_) << "the hovered parent is highlighted";
    EXPECT_TRUE(WaitUntil([&] { return Shown(sheet) == a_; }));
    EXPECT_EQ(a_->hiddenState, kShown) << "a hidden object shows while the sheet shows it";
    EXPECT_TRUE(sheet->windowTitle().contains(QStringLiteral("A")));
    auto* hidden = qobject_cast<QCheckBox*>(FindControl(sheet, 1066));
    ASSERT_NE(hidden, nullptr);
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
  GObj* c = Of(Genus::kPoint).at(2);
  ClickSketch(kEmpty);
  ClickSketch(kMiddle);
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    sheet->tabs()->setCurrentIndex(1);
    auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, 1064));
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("side"));
    MoveTo(kC);
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, kC);
    EXPECT_TRUE(WaitUntil([&] { return Shown(sheet) == c; }));
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kObject);
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  int length = 0;
  const char16_t* label = LabelText(LabelOf(segment_), &length);
  EXPECT_EQ(QString::fromUtf16(label, length), QStringLiteral("side")) << "the first object's edits are kept";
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
  const QPoint at((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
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
  ClickSketch(at);
  QTest::mouseDClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(WaitUntil([&] { return ran; }));
}

TEST_F(PropertiesSheetViewTest, TypingALabelForAMeasurementHeadsItsValueWithTheLabel) {
  SegmentWithHiddenEnd();
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_EQ(Made(Method::kMeasureLength).size(), 1u);
  GObj* length = Made(Method::kMeasureLength)[0];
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

}  // namespace
}  // namespace vmrtest
