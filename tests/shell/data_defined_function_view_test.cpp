// A function made from a drawing in the running program: with a pasted picture of a graph selected and a
// coordinate system marked, Number > Define Function from Drawing makes a function whose value at the x of a
// pixel column is that column's top edge in the system's units, and which follows the picture when the arrow
// tool drags it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <cmath>
#include <initializer_list>

#include "calc/expression_eval.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "tests/shell/program_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace vmrtest {
namespace data_defined_function_view_test {

constexpr int kWidth = 100, kHeight = 60;
constexpr double kUnit = 10;  // pixels a unit of the system

// The first row of column x that is inked.
int TopRow(int x) { return 10 + (x * 3) % 25; }

// Axes through the origin with the unit in both directions, and their rectangular system.
GObj* SystemAt(PointD origin) {
  GObj* o = MakeFreePoint(origin.x, origin.y);
  AxisInitPair across{1, 0}, upwards{0, 0};
  GObj* x = MakeConstruction(Method::kAxisByUnitPoint, {o, MakeFreePoint(origin.x + kUnit, origin.y)}, kShown, &across);
  GObj* y =
      MakeConstruction(Method::kAxisByUnitPoint, {o, MakeFreePoint(origin.x, origin.y - kUnit)}, kShown, &upwards);
  if (!x || !y) return nullptr;
  CoordinateSystemInitPair grid{kGridRectangular, 0};
  return MakeConstruction(Method::kCoordinateSystem, {x, y}, kShown, &grid);
}

class DataDefinedFunctionViewTest : public ProgramTest {
 protected:
  // The clipboard is given up at the end: a program started later would wait on this process for it.
  ~DataDefinedFunctionViewTest() override { QApplication::clipboard()->clear(); }

  std::vector<GObj*> Pictures() const {
    std::vector<GObj*> pictures;
    for (GObj* o : Objects())
      if (o->classIndex == ObjClass::kPicture) pictures.push_back(o);
    return pictures;
  }
  QPoint InView(PointD p) const {
    const Rect16 shown = page()->windowRect;
    return QPoint(int(std::lround(p.x)) - shown.left, int(std::lround(p.y)) - shown.top);
  }
  // The value the function should have at the middle of pixel column x of the picture, whose top-left
  // corner is at corner: the column's top edge in the system; the x in *at.
  static double Expected(PointD corner, PointD origin, int column, double* at) {
    *at = (corner.x + column + 0.5 - origin.x) / kUnit;
    return -(corner.y + TopRow(column) + 0.5 - origin.y) / kUnit;
  }
};

TEST_F(DataDefinedFunctionViewTest, APastedGraphBecomesAFunctionOfItsTopEdgeThatFollowsThePicture) {
  // A graph drawn on a transparent background: each column inked from its top row down.
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  image.fill(0x00000000);
  for (int x = 0; x < kWidth; ++x)
    for (int y = TopRow(x); y < kHeight; ++y) image.setPixel(x, y, 0xFF2040C0);
  QApplication::clipboard()->setImage(image);
  ASSERT_TRUE(ChooseOnceEnabled("Edit", "Paste Picture"));
  ASSERT_TRUE(WaitUntil([&] { return Pictures().size() == 1 && Pictures()[0]->defined; }));
  GObj* picture = Pictures()[0];
  const PointD* corners = PictureHeadOf(picture)->corners;
  ASSERT_NEAR(corners[1].x - corners[0].x, kWidth, 1e-9) << "pasted at its pixel size";
  const PointD corner = corners[0];

  // A coordinate system with its origin below the picture's left edge, marked as the one to measure in.
  const PointD origin{corner.x - 30, corner.y + kHeight + 40};
  GObj* system = nullptr;
  {
    CurrentSketchScope scope(page());
    system = SystemAt(origin);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(MarkForTransform(MarkSlotIndex::kCoordinateSystem, system, nullptr, 0), 1);
  }
  // The picture stays selected: the command reads it in the marked system.
  ASSERT_EQ(page()->selectionHead, picture);
  ClickPaletteButton(kArrowButton);
  ASSERT_TRUE(ChooseOnceEnabled("Number", "Define Function from"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kDataDefinedFunction).size() == 1; }));
  GObj* function = Made(Method::kDataDefinedFunction)[0];
  EXPECT_EQ(function->genus, Genus::kDataDefinedFunction);
  ASSERT_TRUE(function->defined);
  for (int column : {0, 7, 42, 90, kWidth - 1}) {
    double x = 0;
    const double expected = Expected(corner, origin, column, &x);
    double value = 0;
    ASSERT_EQ(EvaluateFunctionAt(function, &value, x), 1) << column;
    EXPECT_NEAR(value, expected, 1e-6) << column;
  }

  // The arrow tool drags the picture 30 pixels right and 20 up: the function reads it where it is now.
  ClickSketch({600, 500});
  const QPoint from = InView({corner.x + 50, corner.y + kHeight - 5});
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 5; ++step) MoveTo(from + QPoint(6 * step, -4 * step));
  QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(30, -20));
  ASSERT_TRUE(WaitUntil([&] { return std::abs(PictureHeadOf(picture)->corners[0].x - (corner.x + 30)) < 1e-6; }))
      << PictureHeadOf(picture)->corners[0].x << " from " << corner.x;
  const PointD moved = PictureHeadOf(picture)->corners[0];
  ASSERT_NEAR(moved.y, corner.y - 20, 1e-6);
  ASSERT_TRUE(function->defined);
  for (int column : {7, 42}) {
    double x = 0;
    const double expected = Expected(moved, origin, column, &x);
    double value = 0;
    ASSERT_EQ(EvaluateFunctionAt(function, &value, x), 1) << column;
    EXPECT_NEAR(value, expected, 1e-6) << column;
  }
}

}  // namespace data_defined_function_view_test
}  // namespace vmrtest
