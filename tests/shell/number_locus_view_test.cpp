// A locus driven by a number in the running program: a parameter k made with Number › New Parameter…, a
// point P dilated about a centre C by k as the marked scale factor, and the image P' with k selected:
// Construct › Locus… opens the Properties sheet over the new locus (on its Object page while it has no Plot
// page); Cancel leaves no locus and the Edit menu's Undo as it was, OK keeps one locus in one undo step.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "dialogs/commands/parameter_dialog.h"
#include "dialogs/commands/transform_dialogs.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/sheets/prop_sheet.h"
#include "dialogs/windows/semi_modal.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/property_page_table.h"
#include "model/sketch.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace number_locus_view_test {

// Window pixels: the point dilated and the centre of the dilation.
constexpr QPoint kP{420, 300}, kC{300, 300}, kEmpty{40, 40};

class NumberLocusViewTest : public ProgramTest {
 protected:
  ~NumberLocusViewTest() override { TransformDialogPlace() = place_; }

  std::vector<GObj*> Parameters() const {
    std::vector<GObj*> found;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kCalculation && GenusIsA(o->genus, Genus::kParameter)) found.push_back(o);
    return found;
  }
  // A press on a parameter's name selects it (on its value box it edits the value in place).
  QPoint NameOf(const GObj* object) const {
    const Rect16& r = object->bounds;
    return QPoint(r.left - page()->windowRect.left + 4, (r.top + r.bottom) / 2 - page()->windowRect.top);
  }
  QPoint PixelOf(const GObj* point) const {
    const PointD at = PointGeometryOf(point).position;
    return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)});
  }
  void SelectOnly(std::initializer_list<QPoint> at) {
    ClickPaletteButton(kArrowButton);
    ClickSketch(kEmpty);
    for (QPoint p : at) ClickSketch(p, p == *at.begin() ? Qt::NoModifier : Qt::ShiftModifier);
  }
  // The Edit menu's first item as it reads once the open menu has caught up with the undo log.
  QString UndoItemText(const QString& expected = {}) {
    QMenu* edit = OpenMenu("Edit");
    QAction* undo = edit ? edit->actions().value(0) : nullptr;
    auto read = [undo] {
      return undo ? (undo->isEnabled() ? undo->text().section('\t', 0, 0).remove('&').trimmed() : QString("-"))
                  : QString();
    };
    if (!expected.isNull()) WaitUntil([&] { return read() == expected; }, 1000);
    const QString text = read();
    CloseMenus();
    return text;
  }
  // Runs steps on the semi-modal dialog of the class once it shows and watches the sketch, moved clear of
  // the sketch's objects first; the steps end it.
  template <typename Dialog>
  void WhenOpen(bool* ran, std::function<void(Dialog*)> steps) {
    auto* timer = new QTimer(frame());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [this, ran, timer, clock, steps] {
      Dialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<Dialog*>(w); d && d->isVisible() && SemiModalMode::WatchingWindow() == d) dialog = d;
      if (!dialog && clock->elapsed() < 10000) return;
      timer->stop();
      timer->deleteLater();
      if (!dialog) return;
      dialog->move(frame()->geometry().bottomRight() - QPoint(dialog->width() + 20, dialog->height() + 20));
      *ran = true;
      steps(dialog);
    });
    timer->start(10);
  }
  static void Press(QWidget* dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  }

  RememberedPlace place_ = TransformDialogPlace();
};

TEST_F(NumberLocusViewTest, LocusOfAPointDrivenByAParameterOpensTheSheetCancelLeavesNoneOkMakesOne) {
  frame()->resize(1000, 800);
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready(); }));

  // k = 2 from the Parameter dialog: the name, Tab, the value, OK.
  WhenModalShows("QDialog", [](QWidget* widget) {
    auto* dialog = dynamic_cast<ParameterDlg*>(widget);
    if (!dialog) {
      widget->close();
      return;
    }
    dialog->activateWindow();
    EXPECT_TRUE(WaitUntil([dialog] { return dialog->isActiveWindow(); }, 2000)) << "the dialog took no keys";
    QTest::keyClicks(dialog->focusWidget(), "k");
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(dialog->focusWidget(), "2");
    QTest::mouseClick(FindControl(dialog, kIdOk), Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Number", "New Parameter…"));
  ASSERT_TRUE(WaitUntil([&] { return Parameters().size() == 1; }));
  GObj* k = Parameters().front();
  ASSERT_TRUE(WaitUntil([&] { return k->bounds.right > k->bounds.left; }));

  // P and C; C the marked centre, k the marked scale factor; P dilated by it.
  ClickPaletteButton(kPointButton);
  ClickSketch(kP);
  ClickSketch(kC);
  SelectOnly({kC});
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Center"));
  SelectOnly({NameOf(k)});
  ASSERT_EQ(page()->selectionHead, k);
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Mark Scale Factor"));
  SelectOnly({kP});
  bool dilated = false;
  WhenOpen<CDilateDlg>(&dilated, [](CDilateDlg* dialog) {
    Press(dialog, DilateControl::kMarkedRatio);
    Press(dialog, kIdOk);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Transform", "Dilate"));
  ASSERT_TRUE(dilated);
  std::vector<GObj*> images;
  ASSERT_TRUE(WaitUntil([&] { return (images = Made(Method::kDilateByValue)).size() == 1; }));
  GObj* image = images.front();
  ASSERT_TRUE(image->defined);
  // Twice as far from C as P is.
  EXPECT_LE((PixelOf(image) - (2 * kP - kC)).manhattanLength(), 4);

  // The image and k selected: Locus… opens the sheet over the new locus on its Object page; Cancel.
  SelectOnly({PixelOf(image), NameOf(k)});
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == k && k->nextSelected == image; }));
  const QString undoBefore = UndoItemText();
  ASSERT_FALSE(undoBefore.isEmpty());
  bool cancelled = false;
  GObj* shown = nullptr;
  int32_t opened = PropertyPage::kLabel, expected = PropertyPage::kObject;
  WhenOpen<CPropDlg>(&cancelled, [&](CPropDlg* sheet) {
    shown = PropertyPageObject(sheet->records());
    opened = sheet->currentKind();
    // The sheet asks for the Plot page, and opens on the Object page while a locus has none.
    for (int i = 0; i < sheet->tabs()->count(); ++i)
      if (auto* p = dynamic_cast<VMRPropPage*>(sheet->tabs()->widget(i)); p && p->pageKind() == PropertyPage::kPlot)
        expected = PropertyPage::kPlot;
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Locus…"));
  ASSERT_TRUE(WaitUntil([&] { return cancelled; })) << "the Properties sheet opens";
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->constraintIndex, Method::kLocusOverRange) << "over the new locus";
  EXPECT_EQ(opened, expected);
  ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kLocusOverRange).empty(); })) << "Cancel leaves no locus";
  EXPECT_EQ(UndoItemText(undoBefore).toStdString(), undoBefore.toStdString()) << "and nothing to undo for it";

  // Again, OK: one locus, selected, taken away by one Undo.
  SelectOnly({PixelOf(image), NameOf(k)});
  bool accepted = false;
  WhenOpen<CPropDlg>(&accepted, [&](CPropDlg* sheet) { Press(sheet, kIdOk); });
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Locus…"));
  ASSERT_TRUE(WaitUntil([&] { return accepted; }));
  std::vector<GObj*> loci;
  ASSERT_TRUE(WaitUntil([&] { return (loci = Made(Method::kLocusOverRange)).size() == 1; }));
  EXPECT_TRUE(loci.front()->defined);
  EXPECT_TRUE(WaitUntil([&] { return page()->selectionHead == loci.front(); }));
  EXPECT_NE(UndoItemText().toStdString(), undoBefore.toStdString());
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Made(Method::kLocusOverRange).empty(); }));
  EXPECT_EQ(UndoItemText(undoBefore).toStdString(), undoBefore.toStdString());
}

}  // namespace number_locus_view_test
}  // namespace vmrtest
