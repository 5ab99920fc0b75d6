// The kinds' pages of the object Properties sheet as a user meets them: Edit › Properties… on a function plot,
// its Plot page's samples typed as 100*2 and OK (the plot takes 200 and shows; one Undo takes them back), a
// domain typed and Cancel (the plot as it was), samples and a domain in one run (one Undo takes both back);
// on an iteration whose points land at random places, Randomize Now moves the images at once and Cancel puts
// them back; a tick mark's direction offered once an arrow style is chosen, and an angle marker's strokes
// passed on to the next angle marker; a drawn function smoothed and shown in "y=" notation, a table that
// stops tracking and an axis turned to multiples of pi with radians accepted, each one Undo.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "calc/calculation_records.h"
#include "calc/data_defined_function.h"
#include "calc/expression_eval.h"
#include "calc/function_plots.h"
#include "calc/tables.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/menu_button.h"
#include "dialogs/controls/mfs_button.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/semi_modal.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/info_balloons.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/tick_marks.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/iterations.h"
#include "model/class_part_heads.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "render/snapshot_kinds.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/fixture_iterations.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"

namespace vmrtest {
namespace kind_pages_view_test {

class KindPagesViewTest : public ProgramTest {
 protected:
  ~KindPagesViewTest() override {
    SetMarkerDefaults(markerDefaults_.arcCount, markerDefaults_.tickFlags);
    SetTickMarkDefaults(tickDefaults_);
  }
  std::vector<GObj*> OfClass(uint32_t objectClass) const {
    std::vector<GObj*> out;
    for (GObj* o : Objects())
      if (o->classIndex == objectClass) out.push_back(o);
    return out;
  }
  // A drag with the primary button from one point to another in steps of 10 pixels.
  void Drag(QPoint from, QPoint to) {
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    const QPoint d = to - from;
    const int steps = std::max(1, int(std::hypot(d.x(), d.y()) / 10));
    for (int i = 1; i <= steps; ++i) {
      QCursor::setPos(viewport()->mapToGlobal(from + d * i / steps));
      QTest::mouseMove(viewport(), from + d * i / steps);
    }
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
    Pause(20);
  }
  static bool Enabled(CPropDlg* sheet, int id) {
    QWidget* control = FindControl(sheet, id);
    return control && control->isVisible() && control->isEnabled();
  }

  const MarkerInitPair markerDefaults_ = MarkerDefaults();
  const TickMarkData tickDefaults_ = TickMarkDefaults();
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
    // A radio button or check box takes a click on its mark, at its left.
    const bool marked = button->isCheckable();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      marked ? QPoint(8, button->height() / 2) : button->rect().center());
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
  WhenCalculatorShows("x");
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function…"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));
  GObj* plot = Made(Method::kFunctionPlot)[0];
  PlotGeometry& g = PlotGeometryOf(plot);
  const int32_t samples = g.sampleCount;
  ASSERT_NE(samples, 200);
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
    TypeOver(sheet, 1075, QStringLiteral("100*2"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_TRUE(WaitUntil([&] { return g.sampleCount == 200; }));
  EXPECT_EQ(g.rangeStart, start);
  EXPECT_EQ(g.rangeEnd, end);
  EXPECT_TRUE(WaitUntil([&] { return Inked(Shown(), PlotAt(plot, 1.3)) && Inked(Shown(), PlotAt(plot, -1.7)); }))
      << "the plot shows with its new samples";
  // The sheet's run is one step of Edit › Undo, and Redo brings the samples back.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return g.sampleCount == samples; }));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo"));
  EXPECT_TRUE(WaitUntil([&] { return g.sampleCount == 200; }));
  ClickSketch(QPoint(5, 5));
  ClickSketch(PlotAt(plot, 1.3));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == plot && plot->nextSelected == nullptr; }));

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

  // Samples and a domain in one run: one Undo, named in the Edit menu, takes both back; one Redo brings both.
  ClickSketch(QPoint(5, 5));
  ClickSketch(PlotAt(plot, 1.3));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == plot && plot->nextSelected == nullptr; }));
  ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    TypeOver(sheet, 1075, QStringLiteral("300"));
    TypeOver(sheet, 1126, QStringLiteral("-1"));
    TypeOver(sheet, 1127, QStringLiteral("1"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  const auto changed = [&] { return g.sampleCount == 300 && g.rangeStart == -1 && g.rangeEnd == 1; };
  ASSERT_TRUE(WaitUntil(changed));
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo Change Function Plot"));
  EXPECT_TRUE(WaitUntil([&] { return g.sampleCount == 200 && g.rangeStart == start && g.rangeEnd == end; }))
      << g.sampleCount << " samples over " << g.rangeStart << " to " << g.rangeEnd;
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Redo Change Function Plot"));
  EXPECT_TRUE(WaitUntil(changed));
}

// P and Q, the hidden segment PQ, a point on it and the rule P -> that point, whose images land at random
// places along the iterated segments. The images close in on Q, and a seed drawn anew could put all of them
// under it (where a click selects Q): the document keeps a seed whose images stand apart.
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
    constexpr uint32_t kSpreadSeed = 3;
    SetIterationOption(rule, kSpreadSeed, IterationOptionKind::kSeed);
    ASSERT_EQ(IterationRuleOf(rule).randomSeed, kSpreadSeed);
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

  // The image selected with the arrow tool where one of its snapshots stands (a snapshot that landed on
  // another object selects that one: the next is tried).
  ClickPaletteButton(kArrowButton);
  bool selected = false;
  for (size_t i = 0; i < before.size() && !selected; ++i) {
    const QPoint at = view()->SketchPointToClient({ToSketchCoord(before[i].x), ToSketchCoord(before[i].y)});
    ClickSketch(QPoint(5, 5));
    ClickSketch(at);
    selected = WaitUntil([&] { return page()->selectionHead == image; }, 1000);
  }
  ASSERT_TRUE(selected);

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
    Press(sheet, 1294);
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

TEST_F(KindPagesViewTest, TheMarkerPageOffersADirectionForArrowsAndItsStrokesGoToNewAngleMarkers) {
  constexpr QPoint kA{150, 320}, kB{390, 320}, kC{270, 120};
  ASSERT_TRUE(ChooseTool(ToolType::kSegment));
  for (auto [from, to] : {std::pair{kA, kB}, std::pair{kB, kC}, std::pair{kC, kA}}) {
    ClickSketch(from);
    ClickSketch(to);
  }
  ASSERT_EQ(OfClass(ObjClass::kStraight).size(), 3u);

  // A tick mark across AB, a crossbar selected as it is made.
  SetTickMarkDefaults({0, 1, 0, 0, 0});
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  ClickSketch((kA + kB) / 2);
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kTickMark).size() == 1; }));
  GObj* tick = OfClass(ObjClass::kTickMark).front();
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == tick; }));
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Marker")));
    for (int id = 1386; id <= 1389; ++id) EXPECT_TRUE(Enabled(sheet, id)) << "tick style " << id;
    EXPECT_EQ(FindControl(sheet, 1380), nullptr) << "no angle choices";
    ASSERT_TRUE(qobject_cast<QAbstractButton*>(FindControl(sheet, 1386))->isChecked());
    EXPECT_FALSE(Enabled(sheet, 1340)) << "a crossbar points nowhere";
    EXPECT_FALSE(Enabled(sheet, 1341));
    Press(sheet, 1389);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(sheet, 1340) && Enabled(sheet, 1341); }));
    Press(sheet, 1341);
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(TickMarkDataOf(tick).style, 3);
  EXPECT_EQ(TickMarkDataOf(tick).reversed, 0) << "Backward Arrow";

  // The angle at A marked, its strokes set to 3 on its Marker page: the marker at B gets 3 strokes too.
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  Drag(kA, kA + QPoint(60, -30));
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kAngleMarker).size() == 1; }));
  GObj* marker = OfClass(ObjClass::kAngleMarker).front();
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == marker; }));
  ASSERT_NE(AngleMarkerOf(marker).arcCount, 3);
  ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Marker")));
    EXPECT_TRUE(Enabled(sheet, 1380));
    EXPECT_EQ(FindControl(sheet, 1386), nullptr) << "an angle marker has no tick styles";
    auto* strokes = qobject_cast<QComboBox*>(FindControl(sheet, 1384));
    ASSERT_NE(strokes, nullptr);
    EXPECT_EQ(strokes->count(), 4);
    strokes->setFocus();
    while (strokes->currentIndex() < 2) QTest::keyClick(strokes, Qt::Key_Down);
    EXPECT_EQ(strokes->currentText(), QStringLiteral("3"));
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(AngleMarkerOf(marker).arcCount, 3);
  ASSERT_TRUE(ChooseTool(ToolType::kMarker));
  Drag(kB, kB + QPoint(-60, -30));
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kAngleMarker).size() == 2; }));
  EXPECT_EQ(AngleMarkerOf(OfClass(ObjClass::kAngleMarker).back()).arcCount, 3);
}

// Axes through the origin with a unit of 10 pixels in both directions, and their rectangular system.
GObj* SystemOfTenPixels(PointD origin) {
  GObj* o = MakeFreePoint(origin.x, origin.y);
  AxisInitPair across{1, 0}, upwards{0, 0};
  GObj* x = MakeConstruction(Method::kAxisByUnitPoint, {o, MakeFreePoint(origin.x + 10, origin.y)}, kShown, &across);
  GObj* y = MakeConstruction(Method::kAxisByUnitPoint, {o, MakeFreePoint(origin.x, origin.y - 10)}, kShown, &upwards);
  if (!x || !y) return nullptr;
  CoordinateSystemInitPair grid{kGridRectangular, 0};
  return MakeConstruction(Method::kCoordinateSystem, {x, y}, kShown, &grid);
}

TEST_F(KindPagesViewTest, ADrawnFunctionTakesTheSmoothingAndNotationOfItsPageInOneUndoStep) {
  // A jagged graph pasted as a picture, read as a function in a marked system by Define Function from Drawing.
  constexpr int kWidth = 100, kHeight = 60;
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(0x00000000);
  for (int x = 0; x < kWidth; ++x)
    for (int y = 10 + (x * 3) % 25; y < kHeight; ++y) image.setPixel(x, y, 0xFF2040C0);
  QApplication::clipboard()->setImage(image);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(
      WaitUntil([&] { return OfClass(ObjClass::kPicture).size() == 1 && OfClass(ObjClass::kPicture)[0]->defined; }));
  GObj* picture = OfClass(ObjClass::kPicture)[0];
  const PointD corner = PictureHeadOf(picture)->corners[0];
  {
    CurrentSketchScope scope(page());
    GObj* system = SystemOfTenPixels({corner.x - 30, corner.y + kHeight + 40});
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(MarkForTransform(MarkSlotIndex::kCoordinateSystem, system, nullptr, 0), 1);
  }
  ASSERT_EQ(page()->selectionHead, picture);
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Define Function from"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kDataDefinedFunction).size() == 1; }));
  GObj* function = Made(Method::kDataDefinedFunction)[0];
  QApplication::clipboard()->clear();
  // The function's level and its value at x, read in its sketch, whose list heap holds its data.
  const auto level = [&] {
    CurrentSketchScope scope(page());
    int32_t l = -1;
    return GetSmoothingLevel(function, &l) ? l : -1;
  };
  const auto valueAt = [&](double x) {
    CurrentSketchScope scope(page());
    double value = 0;
    return EvaluateFunctionAt(function, &value, x) ? value : std::nan("");
  };
  ASSERT_EQ(level(), 0);
  const int32_t notation = CalculationPartOf(function)->notation;
  // The value halfway along the picture, where the jagged edge is smoothed.
  const double x = (corner.x + 50.5 - (corner.x - 30)) / 10;
  const double before = valueAt(x);
  ASSERT_FALSE(std::isnan(before));

  // The function alone selected, then Edit › Properties…, the Function tab: the slider to 3, "y=" and OK.
  ClickSketch(QPoint(5, 5));
  const Rect16 b = function->bounds;
  ClickSketch(QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == function && function->nextSelected == nullptr; }));
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Function")));
    auto* slider = qobject_cast<QSlider*>(FindControl(sheet, 1561));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible() && slider->isEnabled());
    EXPECT_EQ(slider->maximum(), 7);
    slider->setFocus();
    while (slider->value() < 3) QTest::keyClick(slider, Qt::Key_Right);
    while (slider->value() > 3) QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_TRUE(WaitUntil([&] { return level() == 3; })) << "smoothed at once";
    Press(sheet, 1261);
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(level(), 3);
  EXPECT_NE(CalculationPartOf(function)->notation, notation);
  EXPECT_NE(valueAt(x), before) << "the values are recomputed smoothed";

  // One Undo takes back both the smoothing and the notation.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo Change"));
  EXPECT_TRUE(WaitUntil([&] { return level() == 0; }));
  EXPECT_EQ(CalculationPartOf(function)->notation, notation);
  EXPECT_EQ(valueAt(x), before);
}

TEST_F(KindPagesViewTest, ATableStopsTrackingFromItsTablePageInOneUndoStep) {
  constexpr QPoint kStart{80, 300}, kEnd{300, 330}, kEmpty{500, 420};
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kStart);
  ClickSketch(kEnd);
  ClickPaletteButton(kArrowButton);
  ClickSketch(kEmpty);
  ClickSketch((kStart + kEnd) / 2);
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Length"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMeasureLength).size() == 1; }));
  GObj* length = Made(Method::kMeasureLength).front();
  ASSERT_TRUE(WaitUntil([&] { return length->bounds.right > length->bounds.left; }));
  ClickSketch(kEmpty);
  const Rect16 l = length->bounds;
  ClickSketch(QPoint((l.left + l.right) / 2, (l.top + l.bottom) / 2));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == length && !length->nextSelected; }));
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Tabulate"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kTable).size() == 1; }));
  GObj* table = Made(Method::kTable).front();
  ASSERT_TRUE(WaitUntil([&] { return table->bounds.right > table->bounds.left; }));
  ASSERT_NE(TablePartOf(table)->tracking, 0) << "a new table tracks its values";

  ClickSketch(kEmpty);
  const Rect16 b = table->bounds;
  ClickSketch(QPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == table && !table->nextSelected; }));
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Table")));
    // The Object page's Arrow Selectable box shares the id: the box of the page shown.
    auto* track = qobject_cast<QAbstractButton*>(FindControl(sheet->tabs()->currentWidget(), 1159));
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->isVisible() && track->isEnabled());
    EXPECT_TRUE(track->isChecked());
    QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, QPoint(8, track->height() / 2));
    EXPECT_FALSE(track->isChecked());
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  EXPECT_EQ(TablePartOf(table)->tracking, 0);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo Change"));
  EXPECT_TRUE(WaitUntil([&] { return TablePartOf(table)->tracking != 0; }));
}

TEST_F(KindPagesViewTest, AnAxisTurnedToMultiplesOfPiOffersRadiansAndUndoTurnsItBack) {
  ASSERT_NE(page()->preferences.angleUnit, 0) << "a new sketch measures degrees";
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return OfClass(ObjClass::kAxis).size() == 2; }));
  GObj* axis = nullptr;
  for (GObj* a : OfClass(ObjClass::kAxis))
    if (AxisGeometryOf(a).horizontal) axis = a;
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(AxisGeometryOf(axis).trigonometric, 0u);
  // The horizontal axis clicked a unit and a half left of the origin.
  const AxisGeometry& a = AxisGeometryOf(axis);
  const QPoint on =
      view()->SketchPointToClient({ToSketchCoord(a.originX - 1.5 * a.unitLength), ToSketchCoord(a.originY)});
  ClickPaletteButton(kArrowButton);
  ClickSketch(QPoint(5, 5));
  ClickSketch(on);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == axis && !axis->nextSelected; }));

  bool asked = false;
  bool ran = false;
  WhenSheetShows([&](CPropDlg* sheet) {
    ran = true;
    ASSERT_TRUE(ClickTab(sheet, QStringLiteral("Axis")));
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(FindControl(sheet, 1380))->isChecked());
    Press(sheet, 1381);
    // The switch to radians is asked once the sheet has stored the axis.
    WhenModalShows("QMessageBox", [&asked](QWidget* box) {
      asked = true;
      QTest::mouseClick(static_cast<QMessageBox*>(box)->button(QMessageBox::Yes), Qt::LeftButton);
    });
    Press(sheet, kIdOk);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  ASSERT_TRUE(ran);
  ASSERT_TRUE(WaitUntil([&] { return asked; }));
  EXPECT_NE(AxisGeometryOf(axis).trigonometric, 0u);
  EXPECT_EQ(page()->preferences.angleUnit, 0) << "Yes: the sketch measures radians";
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo Change"));
  EXPECT_TRUE(WaitUntil([&] { return AxisGeometryOf(axis).trigonometric == 0u; }));
}

// A plot's sheet is titled with the plot's name made from its function, and the sheet and the Information
// balloon name its coordinate system alike: by its placeholder while it has no label of its own, whether or
// not the sheet was opened before.
TEST_F(KindPagesViewTest, APlotsSheetIsTitledByItsDerivedNameAndNamesItsCoordinateSystemAsTheBalloonDoes) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  WhenCalculatorShows("x");
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Plot New Function…"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kFunctionPlot).size() == 1; }));
  GObj* plot = Made(Method::kFunctionPlot)[0];
  ClickPaletteButton(kArrowButton);
  ClickSketch(QPoint(5, 5));
  const QPoint on = PlotAt(plot, 1.3);
  ClickSketch(on);
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == plot && plot->nextSelected == nullptr; }));
  QString title;
  std::string described;
  QStringList parents;
  WhenSheetShows([&](CPropDlg* sheet) {
    title = sheet->windowTitle();
    if (auto* button = dynamic_cast<CMfsButton*>(FindControl(sheet, 1071)); button && button->mfsText()) {
      MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
      described.assign(size_t(WriteMfs(button->mfsText(), nullptr, &options)), '\0');
      WriteMfs(button->mfsText(), described.data(), &options);
    }
    // The Parents menu names the coordinate system by a label of its own as it drops down.
    WhenPopupShows([&](QMenu* menu) {
      for (QAction* action : menu->actions()) parents << action->text();
      menu->close();
    });
    QTest::mouseClick(dynamic_cast<PropObjectPage*>(sheet->tabs()->widget(0))->parentsButton(), Qt::LeftButton);
    Press(sheet, kIdCancel);
  });
  ASSERT_TRUE(ChooseMenuItem({"Edit", "Properties"}));
  EXPECT_EQ(title.toStdString(), "Properties of Function Plot y = f(x)");
  EXPECT_EQ(described, "This plot graphs Function f on Coordinate System #1.");
  EXPECT_EQ(parents.join(u'|').toStdString(), "Parents||f|S₁");

  ASSERT_TRUE(ChooseTool(ToolType::kInformation));
  ClickSketch(on);
  ASSERT_TRUE(WaitUntil([&] { return FirstBalloon(page()) != nullptr; }));
  EXPECT_EQ(BalloonText(FirstBalloon(page())), described);
  ClickPaletteButton(kArrowButton);
}

}  // namespace kind_pages_view_test
}  // namespace vmrtest
