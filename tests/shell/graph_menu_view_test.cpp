// The Graph menu in the running program: Define Coordinate System in an empty sketch draws two axes crossing
// at the view's centre and one Undo takes all of it away; Hide and Show Grid; Snap Points shows checked, a
// dragged point lands on a grid point, and the setting survives saving and opening the document. A tick
// label of the new x axis dragged with the arrow tool stretches the unit, and Undo puts it back.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QCursor>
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
#include "shell/frame/child_frame.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace {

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

  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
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
  GObj* axis = nullptr;
  GObj* unitPoint = nullptr;
  {
    CurrentSketchScope scope(page());
    GObj* system = CurrentCoordinateSystem();
    ASSERT_NE(system, nullptr);
    axis = ParentObjectAt(system, 0);
    ASSERT_TRUE(axis && AxisGeometryOf(axis).horizontal);
    ASSERT_TRUE(GetAxisUnitPoint(axis, &unitPoint));
  }
  const AxisGeometry& g = AxisGeometryOf(axis);
  const PointD& unitAt = PointGeometryOf(unitPoint).position;
  auto inView = [&](double x, double y) {
    return QPoint(int(std::lround(x)) - page()->windowRect.left, int(std::lround(y)) - page()->windowRect.top);
  };
  // The box of the label that reads "1" in view coordinates; empty while no label reads 1.
  auto labelOne = [&] {
    CurrentSketchScope scope(page());
    RefreshAxisTicks(axis);
    const double perLabel = g.minorPerLabel * g.minorStep / (g.unitFactor * g.unitLength);
    const double index = 1.0 / perLabel;
    Rect16 box{};
    if (g.trigonometric || std::fabs(index - std::round(index)) > 1e-9 ||
        !TickLabelRect(axis, int32_t(std::lround(index)), &box))
      return QRect();
    return QRect(inView(box.left, box.top), inView(box.right, box.bottom));
  };
  // The view reads the pointer where it is: each step waits until the pointer got there.
  auto drag = [&](QPoint from, QPoint to) {
    MoveTo(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step) MoveTo(from + (to - from) * step / 8);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  };
  ClickPaletteButton(kArrowButton);

  // A new system labels every fifth unit at the default unit: the unit point dragged to 100 pixels from the
  // origin brings a label to every unit.
  if (labelOne().isEmpty()) {
    const QPoint from = inView(unitAt.x, unitAt.y);
    drag(from, inView(g.originX + 100, g.originY));
    ASSERT_TRUE(WaitUntil([&] { return std::fabs(g.unitLength - 100) < 1.5 && !labelOne().isEmpty(); }))
        << g.unitLength;
  }
  const double unit = g.unitLength;
  const double unitX = unitAt.x;
  const QRect label = labelOne();
  ASSERT_FALSE(label.isEmpty());
  const QPoint press = label.center();
  const QPoint release = press + QPoint(40, 0);
  drag(press, release);
  // The tick of "1", and with it the unit point at (1, 0), stands where the pointer let go: the unit is 40
  // pixels longer, give or take where on the label the press was.
  const double releaseX = release.x() + page()->windowRect.left;
  EXPECT_TRUE(WaitUntil([&] { return std::fabs(g.originX + g.unitLength - releaseX) < 1.0; }))
      << g.originX + g.unitLength << " for " << releaseX;
  EXPECT_TRUE(WaitUntil([&] { return labelOne().contains(release); }))
      << "label 1 at " << labelOne().left() << ".." << labelOne().right() << ", pointer at " << release.x();
  EXPECT_NEAR(unitAt.x, releaseX, 1.0);
  EXPECT_NEAR(g.unitLength - unit, 40, label.width() / 2.0 + 1);

  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return std::fabs(g.unitLength - unit) < 1e-6; })) << g.unitLength;
  EXPECT_NEAR(unitAt.x, unitX, 1e-6);
  EXPECT_TRUE(WaitUntil([&] { return labelOne().contains(press); }));
}

}  // namespace
}  // namespace vmrtest
