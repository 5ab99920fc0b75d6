// The Plot and Iteration pages of the object Properties sheet as a user meets them: Edit › Properties… on a
// function plot, its Plot page's samples typed and OK (the plot takes them and shows), a domain typed and
// Cancel (the plot as it was); and on an iteration whose points land at random places, Randomize Now moves
// the images at once and Cancel puts them back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calc/function_plots.h"
#include "dialogs/dialog_controls.h"
#include "dialogs/prop_dlg.h"
#include "dialogs/semi_modal.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/iterations.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "render/snapshot_kinds.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace vmrtest {
namespace {

class KindPagesViewTest : public ProgramTest {
 protected:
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
  // Clicks the tab of the title; whether there was one.
  static bool ClickTab(CPropDlg* sheet, const QString& title) {
    QTabBar* bar = sheet->tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
      if (bar->tabText(i) != title) continue;
      QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
      return WaitUntil([&] { return sheet->tabs()->currentIndex() == i; });
    }
    return false;
  }
  static void Press(CPropDlg* sheet, int id) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(sheet, id));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Types the text over an edit's text, as a user does after selecting it.
  static void TypeOver(CPropDlg* sheet, int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(FindControl(sheet, id));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible() && edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // The view point of a function plot at x.
  QPoint PlotAt(GObj* plot, double x) const {
    CurrentSketchScope scope(page());
    PointD point{};
    if (!FunctionPlotPointAt(plot, x, &point)) return QPoint(-1, -1);
    return view()->SketchPointToClient({ToSketchCoord(point.x), ToSketchCoord(point.y)});
  }
};

TEST_F(KindPagesViewTest, APlotTakesTheSamplesTypedOnItsPlotPageAndCancelLeavesItsDomain) {
  // A coordinate system and y = x plotted by Graph › Plot New Function….
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  WhenModalShows("QDialog", [](QWidget* dialog) {
    QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
    auto* box = dialog->findChild<QDialogButtonBox*>();
    QPushButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
    if (!area || !ok) {
      dialog->close();
      return;
    }
    QTest::keyClicks(area, "x");
    if (WaitUntil([ok] { return ok->isEnabled(); })) QTest::mouseClick(ok, Qt::LeftButton);
  });
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function…"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));
  GObj* plot = Made(Method::kFunctionPlot)[0];
  PlotGeometry& g = PlotGeometryOf(plot);
  ASSERT_NE(g.sampleCount, 200);
  const double start = g.rangeStart, end = g.rangeEnd;

  // The plot alone selected with the arrow tool, then Edit › Properties…, the Plot tab, 200 and OK.
  ClickPaletteButton(kArrowButton);
  ClickSketch(QPoint(5, 5));
  const QPoint on = PlotAt(plot, 1.3);
  ClickSketch(on);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == plot && plot->nextSelected == nullptr; }));
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Plot")));
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kPlot);
    TypeOver(sheet, 1075, QStringLiteral("200"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_TRUE(WaitUntil([&] { return g.sampleCount == 200; }));
  EXPECT_EQ(g.rangeStart, start);
  EXPECT_EQ(g.rangeEnd, end);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), PlotAt(plot, 1.3)) && Inked(Shown(), PlotAt(plot, -1.7)); }))
      << "the plot shows with its new samples";

  // Again (the sheet opens on the Plot page now): a domain of -1 to 1 typed, then Cancel.
  ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    EXPECT_EQ(sheet->currentKind(), PropertyPage::kPlot);
    TypeOver(sheet, 1126, QStringLiteral("-1"));
    TypeOver(sheet, 1127, QStringLiteral("1"));
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(g.rangeStart, start);
  EXPECT_EQ(g.rangeEnd, end);
  EXPECT_EQ(g.sampleCount, 200);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), PlotAt(plot, 1.7)); }));
}

// P and Q, the hidden segment PQ, a point on it and the rule P -> that point, whose images land at random
// places along the iterated segments.
void WriteRandomIteration(const std::string& path) {
  WriteOnePageDocument(path, [] {
    GObj* p = MakeFreePoint(600, 300);
    GObj* q = MakeFreePoint(100, 320);
    GObj* segment = MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser);
    GObj* on = MakeConstruction(Method::kPointOnPath, {segment});
    ASSERT_NE(on, nullptr);
    GObj* mapping[] = {p, on};
    GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 8, kIterateRandomRelocation, 0, nullptr);
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(IterationRuleOf(rule).relocationBuffer, nullptr);
  });
}

int Collect(void* context, const uint8_t* record) {
  static_cast<std::vector<const uint8_t*>*>(context)->push_back(record);
  return 1;
}

// Where the snapshots of a point's image stand.
std::vector<PointD> Places(const GObj* image) {
  std::vector<const uint8_t*> records;
  EnumerateIteratedSnapshots(image, Collect, &records);
  std::vector<PointD> places;
  for (const uint8_t* record : records) {
    const PointCopy copy = ReadPointCopy(image, record);
    places.push_back({copy.x, copy.y});
  }
  return places;
}

bool SamePlaces(const std::vector<PointD>& a, const std::vector<PointD>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

TEST_F(KindPagesViewTest, RandomizeNowMovesTheImagesAndCancelPutsThemBack) {
  frame()->resize(1100, 900);
  const std::string path = home_.PathOf("random.vmr");
  WriteRandomIteration(path);
  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  opened->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && viewport()->width() > 650; }));
  GObj* image = nullptr;
  for (GObj* o : Objects())
    if (o->classIndex == ObjClass::kIteratedImage) image = o;
  ASSERT_NE(image, nullptr);
  const std::vector<PointD> before = Places(image);
  ASSERT_GE(before.size(), 2u);

  // The image selected with the arrow tool where its first snapshot stands.
  ClickPaletteButton(kArrowButton);
  const QPoint at = view()->SketchPointToClient({ToSketchCoord(before[0].x), ToSketchCoord(before[0].y)});
  ClickSketch(QPoint(5, 5));
  ClickSketch(at);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == image; }));

  bool ran = false;
  bool moved = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Iteration")));
    auto* random = qobject_cast<QAbstractButton*>(FindControl(sheet, 1295));
    ASSERT_NE(random, nullptr);
    EXPECT_TRUE(random->isVisible() && random->isChecked());
    Press(sheet, 1297);
    moved = WaitUntil([&] { return !SamePlaces(Places(image), before); });
    // Same locations: Randomize Now is disabled.
    ASSERT_NE(FindControl(sheet, 1294), nullptr);
    QTest::mouseClick(FindControl(sheet, 1294), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return !FindControl(sheet, 1297)->isEnabled(); }));
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_TRUE(moved) << "Randomize Now moves the images at once";
  EXPECT_TRUE(WaitUntil([&] { return SamePlaces(Places(image), before); })) << "Cancel puts them back";
  CurrentSketchScope scope(page());
  EXPECT_EQ(IterationRuleOf(ParentObjectAt(image, 1)).randomRelocation, 1u);
}

}  // namespace
}  // namespace vmrtest
