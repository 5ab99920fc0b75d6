// The first sketch a teacher makes: a triangle drawn with the segment tool, the midpoints of its sides and its
// medians from the Construct menu, and the point where two medians cross. The vertices' and that point's
// coordinates are measured; whatever vertex the arrow drags, the crossing stays the average of the vertices.
// Undo All takes the sketch back to empty and Redo All rebuilds it, and the saved document opened again still
// keeps the crossing at the average.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <vector>

#include "interact/custom_tools/tool_type.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/sketch.h"
#include "tests/journeys/triangle_journey_steps.h"

namespace vmrtest {
namespace centroid_journey_test {

// The triangle's corners, where the pointer clicks them.
constexpr QPoint kA{190, 470}, kB{590, 500}, kC{420, 150};
// Where the arrow drags A, and then (in the reopened document) C.
constexpr QPoint kDraggedA{110, 380}, kDraggedC{520, 120};

class CentroidJourney : public TriangleJourneyTest {
 protected:
  // The corners as they stand now (after drags, not where they were clicked): the free points in order.
  std::array<GObj*, 3> Corners() const {
    const std::vector<GObj*> free = Made(Method::kFree);
    std::array<GObj*, 3> corners{};
    for (size_t i = 0; i < 3 && i < free.size(); ++i) corners[i] = free[i];
    return corners;
  }
  GObj* Centroid() const {
    const std::vector<GObj*> crossings = Made(Method::kStraightIntersection);
    return crossings.empty() ? nullptr : crossings.front();
  }
  // Whether the crossing stands at the average of the corners, in the view.
  ::testing::AssertionResult CentroidIsTheAverage() const {
    const std::array<GObj*, 3> corners = Corners();
    GObj* centroid = Centroid();
    if (!corners[2] || !centroid) return ::testing::AssertionFailure() << "no triangle or no crossing";
    QPointF average;
    for (GObj* corner : corners) average += Position(corner) / 3.0;
    const QPointF at = Position(centroid);
    if (std::abs(at.x() - average.x()) > 1e-9 || std::abs(at.y() - average.y()) > 1e-9)
      return ::testing::AssertionFailure() << "the crossing is at (" << at.x() << ", " << at.y()
                                           << "), the average at (" << average.x() << ", " << average.y() << ")";
    return ::testing::AssertionSuccess();
  }

  // The coordinates measured of a point, read from their text "(x, y)"; false when there is none.
  bool MeasuredCoordinates(const GObj* point, QPointF* out) const {
    static const QRegularExpression kPair(QStringLiteral("\\((-?[0-9.]+), (-?[0-9.]+)\\)"));
    for (GObj* measured : Made(Method::kCoordinates)) {
      if (Parent(measured, 0) != point) continue;
      const QRegularExpressionMatch match = kPair.match(ShownText(measured));
      if (!match.hasMatch()) return false;
      *out = QPointF(match.captured(1).toDouble(), match.captured(2).toDouble());
      return true;
    }
    return false;
  }
  // Whether the crossing's measured coordinates are the average of the corners' (each text rounded to
  // hundredths, so the average of the rounded values may be a hundredth and a half away).
  ::testing::AssertionResult MeasuredCentroidIsTheAverage() const {
    const std::array<GObj*, 3> corners = Corners();
    QPointF sum, centroid;
    for (GObj* corner : corners) {
      QPointF measured;
      if (!corner || !MeasuredCoordinates(corner, &measured))
        return ::testing::AssertionFailure() << "a corner's coordinates are not measured";
      sum += measured;
    }
    if (!MeasuredCoordinates(Centroid(), &centroid))
      return ::testing::AssertionFailure() << "the crossing's coordinates are not measured";
    const QPointF average = sum / 3.0;
    if (std::abs(centroid.x() - average.x()) > 0.015 || std::abs(centroid.y() - average.y()) > 0.015)
      return ::testing::AssertionFailure() << "the crossing measures (" << centroid.x() << ", " << centroid.y()
                                           << "), the corners' average (" << average.x() << ", " << average.y() << ")";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(CentroidJourney, TheMediansMeetAtTheAverageOfTheCornersWhereverACornerIsDragged) {
  // The triangle, drawn with the segment tool, its corners labelled.
  ASSERT_TRUE(DrawTriangle(kA, kB, kC));
  ASSERT_TRUE(SelectAt({kA, kB, kC}));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Labels"));
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("centroid-1-triangle");

  // The midpoints of the three sides, in one step.
  ASSERT_TRUE(SelectAt({(kA + kB) / 2, (kB + kC) / 2, (kC + kA) / 2}));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Midpoints"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kMidpoint).size() == 3; }));
  // Each corner joined to the midpoint of the side across from it.
  const std::array<QPoint, 3> across = {(kB + kC) / 2, (kC + kA) / 2, (kA + kB) / 2};
  const std::array<QPoint, 3> corners = {kA, kB, kC};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(SelectAt({corners[i], across[i]})) << i;
    ASSERT_TRUE(ChooseOnceEnabled("Construct", "Segment")) << i;
    ASSERT_TRUE(WaitUntil([&] { return Made(Method::kSegment).size() == 4 + i; })) << i;
  }
  // The crossing of the medians from A and from B, picked a quarter of the way along each.
  ASSERT_TRUE(SelectAt({kA + (across[0] - kA) / 4, kB + (across[1] - kB) / 4}));
  ASSERT_TRUE(ChooseOnceEnabled("Construct", "Intersection"));
  ASSERT_TRUE(WaitUntil([&] { return Centroid() != nullptr; }));
  EXPECT_TRUE(CentroidIsTheAverage());
  // The third median passes through it too.
  {
    GObj* third = Made(Method::kSegment)[5];
    const QPointF from = Position(Parent(third, 0)), to = Position(Parent(third, 1));
    const QPointF g = Position(Centroid());
    const double cross = (to.x() - from.x()) * (g.y() - from.y()) - (to.y() - from.y()) * (g.x() - from.x());
    EXPECT_NEAR(cross, 0.0, 1e-6);
  }
  ASSERT_TRUE(SelectAt({At(Centroid())}));
  ASSERT_TRUE(ChooseOnceEnabled("Display", "Show Label"));
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("centroid-2-medians");

  // The coordinates of the corners and of the crossing, measured in the coordinate system the command makes.
  ASSERT_TRUE(SelectAt({kA, kB, kC, At(Centroid())}));
  ASSERT_TRUE(ChooseOnceEnabled("Measure", "Coordinates"));
  ASSERT_TRUE(WaitUntil([&] { return Made(Method::kCoordinates).size() == 4; }));
  EXPECT_TRUE(MeasuredCentroidIsTheAverage());
  const size_t built = Objects().size();

  // A dragged: at every step of the way the crossing is the average, and so are its measured coordinates.
  ClickSketch(kEmpty);
  int averaged = 0;
  Drag(kA, kDraggedA, 6, [&](int) {
    if (CentroidIsTheAverage() && MeasuredCentroidIsTheAverage()) ++averaged;
  });
  ASSERT_TRUE(WaitUntil([&] { return At(Corners()[0]) == kDraggedA; })) << "the arrow dragged A";
  EXPECT_EQ(averaged, 6);
  EXPECT_TRUE(CentroidIsTheAverage());
  EXPECT_TRUE(MeasuredCentroidIsTheAverage());
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("centroid-3-dragged");

  // Undo All empties the sketch; Redo All brings every object back, A where it was dragged.
  ASSERT_TRUE(UndoOrRedoAll(false));
  ASSERT_TRUE(WaitUntil([&] { return Objects().empty(); })) << Objects().size();
  EXPECT_TRUE(UndoItemText().isEmpty()) << "nothing is left to undo";
  ASSERT_TRUE(UndoOrRedoAll(true));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == built; })) << Objects().size();
  EXPECT_EQ(At(Corners()[0]), kDraggedA);
  EXPECT_TRUE(CentroidIsTheAverage());
  EXPECT_TRUE(MeasuredCentroidIsTheAverage());

  // Saved, closed and opened again: C dragged, and the crossing still follows.
  ASSERT_TRUE(SaveReopenAndActivate(QStringLiteral("centroid.vmr")));
  ASSERT_TRUE(WaitUntil([&] { return Objects().size() == built; })) << Objects().size();
  EXPECT_TRUE(CentroidIsTheAverage());
  EXPECT_TRUE(MeasuredCentroidIsTheAverage());
  ASSERT_TRUE(ChooseTool(ToolType::kArrowTranslate));
  ClickSketch(kEmpty);
  Drag(kC, kDraggedC, 4);
  ASSERT_TRUE(WaitUntil([&] { return At(Corners()[2]) == kDraggedC; }))
      << "the arrow dragged C to " << At(Corners()[2]).x() << ", " << At(Corners()[2]).y();
  EXPECT_TRUE(CentroidIsTheAverage());
  EXPECT_TRUE(WaitUntil([&] { return bool(MeasuredCentroidIsTheAverage()); }));
  ClickSketch(kEmpty);
  MoveTo(kEmpty);
  ExpectLooksLike("centroid-4-reopened");
}

}  // namespace centroid_journey_test
}  // namespace vmrtest
