// The Graph menu in the running program: Define Coordinate System in an empty sketch draws two axes crossing
// at the view's centre and one Undo takes all of it away; Hide and Show Grid; Snap Points shows checked, a
// dragged point lands on a grid point, and the setting survives saving and opening the document. A tick
// label of the new x axis dragged with the arrow tool stretches the unit, and Undo puts it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/drawing_metrics.h"
#include "shell/frame/child_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace graph_menu_view_test {

class GraphMenuViewTest : public ProgramTest {
 protected:
  GraphMenuViewTest() : keepConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home_.PathOf("config")));
    QDir().mkpath(Documents());
  }
  ~GraphMenuViewTest() override {
    if (keepConfig_.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", keepConfig_);
    }
  }
  QString Documents() const { return QString::fromStdString(home_.PathOf("Documents")); }

  // Whether the open Graph menu comes to show the item enabled, and checked or not as expected.
  bool ShowsCheck(const QString& text, bool expected) {
    QMenu* menu = OpenMenu("Graph");
    const bool shown = WaitUntil([&] {
      QAction* item = menu ? ItemOf(menu, text) : nullptr;
      return item && item->isEnabled() && item->isChecked() == expected;
    });
    CloseMenus();
    return shown;
  }
  // Rows and columns of the view that a line crosses almost whole, drawn darker than the grid.
  static int DarkLinesThrough(const QImage& image, bool columns, int at) {
    int dark = 0;
    const int length = columns ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
      const QRgb pixel = columns ? image.pixel(at, i) : image.pixel(i, at);
      if (qGray(pixel) < 0xB0) ++dark;
    }
    return dark * 10 >= length * 9 ? 1 : 0;
  }
  // Columns drawn over at least 90 % of their height in anything but the paper's colour.
  static int LineColumns(const QImage& image) {
    const QRgb paper = image.pixel(image.width() - 3, image.height() - 3);
    int lines = 0;
    for (int x = 0; x < image.width(); ++x) {
      int drawn = 0;
      for (int y = 0; y < image.height(); ++y) drawn += (image.pixel(x, y) & 0xFFFFFF) != (paper & 0xFFFFFF) ? 1 : 0;
      lines += drawn * 10 >= image.height() * 9 ? 1 : 0;
    }
    return lines;
  }

  // The current coordinate system's x axis.
  GObj* XAxis() const {
    CurrentSketchScope scope(page());
    GObj* system = CurrentCoordinateSystem();
    GObj* axis = system ? ParentObjectAt(system, 0) : nullptr;
    return axis && AxisGeometryOf(axis).horizontal ? axis : nullptr;
  }
  QPoint InView(double x, double y) const {
    return QPoint(int(std::lround(x)) - page()->windowRect.left, int(std::lround(y)) - page()->windowRect.top);
  }
  // The box of the axis's tick label index j in view coordinates; empty when it has none.
  QRect LabelBox(GObj* axis, int32_t j) const {
    CurrentSketchScope scope(page());
    Rect16 box{};
    if (!TickLabelRect(axis, j, &box)) return QRect();
    return QRect(InView(box.left, box.top), InView(box.right, box.bottom));
  }
  // The box of the label that reads "1"; empty while no label reads 1.
  QRect LabelOne(GObj* axis) const {
    const AxisGeometry& g = AxisGeometryOf(axis);
    {
      CurrentSketchScope scope(page());
      RefreshAxisTicks(axis);
    }
    const double index = (g.unitFactor * g.unitLength) / (g.minorPerLabel * g.minorStep);
    if (g.trigonometric || std::fabs(index - std::round(index)) > 1e-9) return QRect();
    return LabelBox(axis, int32_t(std::lround(index)));
  }
  // A drag with the primary button in eight steps; the view reads the pointer where it is, so each step
  // waits until the pointer got there.
  void DragInSteps(QPoint from, QPoint to) {
    std::vector<QPoint> through;
    for (int step = 0; step <= 8; ++step) through.push_back(from + (to - from) * step / 8);
    DragThrough(through);
  }
  // A new system labels every fifth unit at the default unit: its unit point dragged to 100 pixels from the
  // origin brings a label to every unit.
  void LabelEveryUnit(GObj* axis) {
    const AxisGeometry& g = AxisGeometryOf(axis);
    if (!LabelOne(axis).isEmpty()) return;
    GObj* unitPoint = nullptr;
    {
      CurrentSketchScope scope(page());
      ASSERT_TRUE(GetAxisUnitPoint(axis, &unitPoint));
    }
    const PointD& unitAt = PointGeometryOf(unitPoint).position;
    DragInSteps(InView(unitAt.x, unitAt.y), InView(g.originX + 100, g.originY));
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(g.unitLength - 100) < 1.5 && !LabelOne(axis).isEmpty(); }))
        << g.unitLength;
  }
  // The lowest row of the view that dark ink (the labels' text, not the lighter grid) reaches in the columns
  // of the box, from below the axis's ticks to well under the box; -1 without any.
  static int InkBottom(const QImage& image, QRect box, int fromRow) {
    int bottom = -1;
    for (int y = std::max(0, fromRow); y <= std::min(image.height() - 1, box.bottom() + 15); ++y)
      for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x)
        if (qGray(image.pixel(x, y)) < 0x80) bottom = y;
    return bottom;
  }

  QByteArray keepConfig_;
};

TEST_F(GraphMenuViewTest, DefineShowGridAndSnapPointsAsAUserMeetsThem) {
  ASSERT_TRUE(Objects().empty());
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  GObj* system = nullptr;
  {
    CurrentSketchScope scope(page());
    system = CurrentCoordinateSystem();
  }
  ASSERT_NE(system, nullptr);
  // The axes cross at the view's centre.
  const QPoint centre(viewport()->width() / 2, viewport()->height() / 2);
  const auto& geometry = CoordinateSystemOf(system);
  EXPECT_NEAR(geometry.originX - page()->windowRect.left, centre.x(), 1.0);
  EXPECT_NEAR(geometry.originY - page()->windowRect.top, centre.y(), 1.0);
  const int ox = int(std::lround(geometry.originX)) - page()->windowRect.left;
  const int oy = int(std::lround(geometry.originY)) - page()->windowRect.top;
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shown = Shown();
    return DarkLinesThrough(shown, true, ox) && DarkLinesThrough(shown, false, oy);
  }));

  // One Undo takes all six away; Define again builds them anew.
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().empty(); }));
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));

  // Hide Grid, then Show Grid draws the grid again.
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Hide Grid"));
  ASSERT_TRUE(WaitUntil([&] { return LineColumns(Shown()) <= 3; }));
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Show Grid"));
  EXPECT_TRUE(WaitUntil([&] { return LineColumns(Shown()) >= 10; }));

  // A point drawn off the grid, then Snap Points: the item shows checked and a drag lands on a grid point.
  ClickPaletteButton(kPointButton);
  const QPoint start(centre.x() + 63, centre.y() - 47);
  ClickSketch(start);
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 7; }));
  GObj* point = Objects().back();
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(ShowsCheck("Snap Points", false));
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Snap Points"));
  EXPECT_TRUE(ShowsCheck("Snap Points", true));

  MovePointer(start);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, start);
  const QPoint end(centre.x() - 81, centre.y() + 33);
  for (int step = 1; step <= 6; ++step) MovePointer(start + (end - start) * step / 6);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, end);
  auto onGrid = [&] {
    const PointD p = PointGeometryOf(point).position;
    const double u = (p.x - geometry.originX) / geometry.unitX;
    const double v = (p.y - geometry.originY) / geometry.unitY;
    return std::fabs(u - std::round(u)) < 1e-6 && std::fabs(v - std::round(v)) < 1e-6 &&
           std::fabs(p.x - (end.x() + page()->windowRect.left)) < geometry.unitX;
  };
  EXPECT_TRUE(WaitUntil(onGrid)) << PointGeometryOf(point).position.x << ", " << PointGeometryOf(point).position.y;

  // Saved and opened again, Snap Points is still on.
  WhenModalShows("QFileDialog", [](QWidget* widget) {
    auto* dialog = static_cast<QFileDialog*>(widget);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
      dialog->reject();
      return;
    }
    TypeFileName(dialog, edit, "graph");
  });
  ASSERT_TRUE(ChooseMenuItem({"File", "Save As…"}));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Documents() + "/graph.vmr") && !window()->isWindowModified(); }));
  ASSERT_TRUE(ChooseMenuItem({"File", "Close"}));
  ASSERT_TRUE(OpenDocumentFile(Documents() + "/graph.vmr"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 7; }));
  EXPECT_EQ(page()->snapPoints, 1);
  EXPECT_TRUE(ShowsCheck("Snap Points", true));
}

// Define Coordinate System, then the x axis's tick label "1" pressed with the arrow tool and dragged 40 pixels
// to the right: the label is under the pointer at the release, the unit point (the point at (1, 0)) moved with
// it, and Edit > Undo puts the unit back.
TEST_F(GraphMenuViewTest, DraggingTheTickLabelOneStretchesTheUnitAndUndoPutsItBack) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  GObj* axis = XAxis();
  ASSERT_NE(axis, nullptr);
  GObj* unitPoint = nullptr;
  {
    CurrentSketchScope scope(page());
    ASSERT_TRUE(GetAxisUnitPoint(axis, &unitPoint));
  }
  const AxisGeometry& g = AxisGeometryOf(axis);
  const PointD& unitAt = PointGeometryOf(unitPoint).position;
  ClickPaletteButton(kArrowButton);
  LabelEveryUnit(axis);
  const double unit = g.unitLength;
  const double unitX = unitAt.x;
  const QRect label = LabelOne(axis);
  ASSERT_FALSE(label.isEmpty());
  const QPoint press = label.center();
  const QPoint release = press + QPoint(40, 0);
  DragInSteps(press, release);
  // The tick of "1", and with it the unit point at (1, 0), stands where the pointer let go: the unit is 40
  // pixels longer, give or take where on the label the press was.
  const double releaseX = release.x() + page()->windowRect.left;
  EXPECT_TRUE(WaitUntil([&] { return std::fabs(g.originX + g.unitLength - releaseX) < 1.0; }))
      << g.originX + g.unitLength << " for " << releaseX;
  EXPECT_TRUE(WaitUntil([&] { return LabelOne(axis).contains(release); }))
      << "label 1 at " << LabelOne(axis).left() << ".." << LabelOne(axis).right() << ", pointer at " << release.x();
  EXPECT_NEAR(unitAt.x, releaseX, 1.0);
  EXPECT_NEAR(g.unitLength - unit, 40, label.width() / 2.0 + 1);

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return std::fabs(g.unitLength - unit) < 1e-6; })) << g.unitLength;
  EXPECT_NEAR(unitAt.x, unitX, 1e-6);
  EXPECT_TRUE(WaitUntil([&] { return LabelOne(axis).contains(press); }));
}

// With a text of a larger font in the sketch (the unit point's coordinates), a tick label is dragged: every
// tick label of the x axis is then drawn on one baseline in its box, the dragged one (pointed at, pressed and
// let go) no lower than the others.
TEST_F(GraphMenuViewTest, TickLabelsKeepOneBaselineAfterALabelIsDragged) {
  ASSERT_TRUE(ChooseOnceEnabled("Graph", "Define Coordinate System"));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == 6; }));
  GObj* axis = XAxis();
  ASSERT_NE(axis, nullptr);
  const AxisGeometry& g = AxisGeometryOf(axis);
  ClickPaletteButton(kArrowButton);
  LabelEveryUnit(axis);
  GObj* unitPoint = nullptr;
  {
    CurrentSketchScope scope(page());
    ASSERT_TRUE(GetAxisUnitPoint(axis, &unitPoint));
  }
  // The unit point alone selected: a click on empty paper, then on the point.
  ClickSketch(InView(g.originX - 130, g.originY - 130));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == nullptr; }));
  ClickSketch(InView(PointGeometryOf(unitPoint).position.x, PointGeometryOf(unitPoint).position.y));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == unitPoint; }));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Coordinates"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCoordinates).size() == 1; }));
  ClickSketch(InView(g.originX - 130, g.originY - 130));
  ASSERT_TRUE(WaitUntil([&] { return page()->selectionHead == nullptr; }));
  // The label "2" (the point's name covers the label "1") dragged 40 pixels to the right.
  const double unit = g.unitLength;
  const QRect label = LabelBox(axis, 2);
  ASSERT_FALSE(label.isEmpty());
  DragInSteps(label.center(), label.center() + QPoint(40, 0));
  ASSERT_TRUE(WaitUntil([&] { return g.unitLength > unit + 10; })) << g.unitLength;
  // The pointer rests on empty paper above the axis, away from every label.
  MoveTo(InView(g.originX + 30, g.originY - 90));

  // The labels 2, 3 and -1 to -3 (digits sit on the baseline; a minus sign does not reach it); the point's
  // name stands under the label "1".
  const int belowTicks = InView(0, g.originY).y() + DrawingMetrics.TickHalfLength + 1;
  std::vector<int> bottoms;
  std::vector<QRect> boxes;
  auto baselines = [&] {
    const QImage shown = Shown();
    bottoms.clear();
    boxes.clear();
    for (int32_t j : {2, 3, -1, -2, -3}) {
      boxes.push_back(LabelBox(axis, j));
      bottoms.push_back(InkBottom(shown, boxes.back(), belowTicks));
    }
    for (size_t i = 0; i < bottoms.size(); ++i)
      if (bottoms[i] < 0 || bottoms[i] != bottoms[0] || bottoms[i] > boxes[i].bottom() + 1) return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(baselines)) << ::testing::PrintToString(bottoms) << " in boxes reaching down to "
                                    << boxes[0].bottom() << ", " << boxes[1].bottom();
}

}  // namespace graph_menu_view_test
}  // namespace vmrtest
