// Angle markers: the four constructions' marked angles, collinear and opposite rays, bounds by quadrant codes,
// hit and rectangle tests, the 12-byte record, the drawing of arcs and squares, the vertex the marks and
// transformations read, and rotations and translations by a marked marker.
#include "kinds/geometry/angle_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/geometry/transformations.h"
#include "model/class_flatten.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/transform_marks.h"
#include "render/draw_port.h"
#include "render/mark_feedback.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/recording_port.h"

namespace vmrtest {
namespace angle_markers_test {

constexpr PointD kVertex = {100, 100};

std::vector<int> Sides(const Rect16& r) { return {r.left, r.top, r.right, r.bottom}; }

class AngleMarkersTest : public KindsTest {
 protected:
  // A marker of the method on A = B + a and C = B + c about the vertex B.
  GObj* Marker(ConstraintIndex method, PointD a, PointD c) {
    GObj* first = Point(kVertex.x + a.x, kVertex.y + a.y);
    vertex_ = Point(kVertex.x, kVertex.y);
    third_ = Point(kVertex.x + c.x, kVertex.y + c.y);
    return Construct(method, {first, vertex_, third_});
  }
  // An image of the first parent by the method, with the doubles as its data list, computed.
  GObj* Image(ConstraintIndex method, std::initializer_list<GObj*> parents, std::initializer_list<double> data = {}) {
    GObj* preImage = *parents.begin();
    GObj* image = sketch_.Add(preImage->classIndex, method, preImage->genus, parents);
    if (data.size()) image->data = DoubleList(data);
    RecomputeGObj(image, nullptr, 0);
    return image;
  }
  static const AngleMarkerGeometry& G(const GObj* marker) { return AngleMarkerOf(marker); }
  // The drawing calls of a marker on a recording port.
  std::vector<RecordedCall> Drawn(GObj* marker) {
    recorder_.clear();
    SetPortMode(kPortModeGraphics, recorder_.port());
    GObjClassOf(ObjClass::kAngleMarker).Draw(recorder_.port(), marker);
    return recorder_.calls();
  }

  GObj* vertex_ = nullptr;
  GObj* third_ = nullptr;
  RecordingPort recorder_{400, 300};
};

TEST_F(AngleMarkersTest, EachConstructionMarksItsAngle) {
  // A to the right of B, C straight above it (screen y grows downwards).
  const struct {
    ConstraintIndex method;
    double angle;
  } cases[] = {
      {Method::kSimpleAngleMarker, -kHalfPi},
      {Method::kReflexAngleMarker, 3 * kHalfPi},
      {Method::kCounterClockwiseAngleMarker, -kHalfPi},
      {Method::kClockwiseAngleMarker, 3 * kHalfPi},
  };
  for (const auto& c : cases) {
    GObj* marker = Marker(c.method, {10, 0}, {0, -10});
    ASSERT_TRUE(marker->defined) << ToU32(c.method);
    EXPECT_NEAR(G(marker).angle, c.angle, 1e-12) << ToU32(c.method);
    EXPECT_EQ(G(marker).rightAngle, c.angle == -kHalfPi ? 1 : 0) << ToU32(c.method);
  }
}

TEST_F(AngleMarkersTest, CollinearRaysMarkNothingAFullTurnOrAHalfTurn) {
  const struct {
    ConstraintIndex method;
    double sameSide, opposite;
  } cases[] = {
      {Method::kSimpleAngleMarker, 0, -kPi},
      {Method::kReflexAngleMarker, kTwoPi, kPi},
      {Method::kCounterClockwiseAngleMarker, 0, kPi},
      {Method::kClockwiseAngleMarker, 0, -kPi},
  };
  for (const auto& c : cases) {
    GObj* same = Marker(c.method, {10, 0}, {25, 0});
    EXPECT_EQ(G(same).angle, c.sameSide) << ToU32(c.method);
    // Nothing to see of a zero angle; the full turn is a whole circle.
    EXPECT_EQ(Drawn(same).empty(), c.sameSide == 0) << ToU32(c.method);
    GObj* opposite = Marker(c.method, {10, 0}, {-25, 0});
    EXPECT_EQ(G(opposite).angle, c.opposite) << ToU32(c.method);
  }
}

TEST_F(AngleMarkersTest, AFirstPointAtTheVertexLeavesTheMarkerUndefined) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {0, 0}, {0, -10});
  EXPECT_FALSE(marker->defined);
}

TEST_F(AngleMarkersTest, TheBoundsTakeInTheQuadrantsTheMarkerTouches) {
  // Pseudo-angles 0.5 and 1.5: between right and down on the screen.
  GObj* marker = Marker(Method::kSimpleAngleMarker, {20, 10}, {10, 20});
  ASSERT_DOUBLE_EQ(G(marker).startCode, 0.5);
  ASSERT_DOUBLE_EQ(G(marker).endCode, 1.5);
  const double k = MarkerOuterRadius(G(marker)) + 0.5;
  const int far = ToSketchCoord(100 + k), near = ToSketchCoord(100 - k);
  EXPECT_EQ(Sides(marker->bounds), (std::vector<int>{100, 100, far, far}));
  // A full turn reaches round the vertex.
  GObj* full = Marker(Method::kReflexAngleMarker, {10, 0}, {20, 0});
  EXPECT_EQ(Sides(full->bounds), (std::vector<int>{near, near, far, far}));
}

TEST_F(AngleMarkersTest, FourArcsAreHitInsideTheOuterArcWithinTheAngle) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {60, 0}, {40, 40});
  AngleMarkerOf(marker).arcCount = 4;
  RecomputeGObj(marker, nullptr, 0);
  const double r = MarkerOuterRadius(G(marker));
  ASSERT_GT(r, G(marker).radius);
  const GObjClass& row = GObjClassOf(ObjClass::kAngleMarker);
  // Along the bisector (22.5 degrees below the first ray).
  const double c = std::cos(kPi / 8), s = std::sin(kPi / 8);
  auto at = [&](double d) { return Point16{ToSketchCoord(100 + d * c), ToSketchCoord(100 + d * s)}; };
  const Point16 inside = at(r - 1), beyond = at(r + 1);
  EXPECT_EQ(row.HitTest(inside.x, inside.y, marker), 1);
  EXPECT_EQ(row.HitTest(beyond.x, beyond.y, marker), 0);
  // Inside the radius but outside the angle.
  EXPECT_EQ(row.HitTest(100, 90, marker), 0);
  const Rect16 within = {int16_t(inside.x - 1), int16_t(inside.y - 1), inside.x, inside.y};
  const Rect16 above = {95, 80, 105, 90};
  EXPECT_EQ(row.IntersectsRect(&within, marker), 1);
  EXPECT_EQ(row.IntersectsRect(&above, marker), 0);
}

TEST_F(AngleMarkersTest, ArcsAndSquaresAreDrawnOncePerArc) {
  GObj* arcs = Marker(Method::kSimpleAngleMarker, {60, 0}, {40, 40});
  AngleMarkerOf(arcs).arcCount = 3;
  arcs->fillOpacity = 0;
  EXPECT_EQ(Drawn(arcs).size(), 3u);
  // A damaged count draws no more than four arcs; none at all for a count of 0.
  AngleMarkerOf(arcs).arcCount = 1000000;
  EXPECT_EQ(Drawn(arcs).size(), 4u);
  AngleMarkerOf(arcs).arcCount = 0;
  EXPECT_TRUE(Drawn(arcs).empty());
  // A right angle: squares, each the two far sides through the far corner.
  GObj* square = Marker(Method::kSimpleAngleMarker, {60, 0}, {0, -60});
  square->fillOpacity = 0;
  std::vector<RecordedCall> calls = Drawn(square);
  ASSERT_EQ(calls.size(), 1u);
  const double side = G(square).radius * 0.7071067811865475;
  const QPointF far(100 + side, 100 - side);
  bool reachesFarCorner = false;
  for (const QPointF& p : calls[0].points) reachesFarCorner |= std::hypot(p.x() - far.x(), p.y() - far.y()) < 0.01;
  EXPECT_TRUE(reachesFarCorner);
}

TEST_F(AngleMarkersTest, TheRecordHoldsTheCountAndTheTickFlag) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {60, 0}, {40, 40});
  AngleMarkerOf(marker).arcCount = 3;
  AngleMarkerOf(marker).tickFlags = 1;
  uint8_t out[12] = {};
  FlattenContext w{};
  w.mode = kFlattenTransfer;
  w.source = {kFlattenSideObject, 0, nullptr, nullptr, marker};
  w.target = {kFlattenSideFileRecord, sizeof out, out, out, nullptr};
  ASSERT_EQ(GObjClassOf(ObjClass::kAngleMarker).FlattenData(&w), kResultOk);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12), (std::vector<uint8_t>{3, 0, 1, 0, 0, 0, 0, 0, 254, 254, 254, 0}));

  const struct {
    std::vector<uint8_t> body;
    ResultCode code;
    int32_t count, tick;
  } cases[] = {
      {{2, 0, 3, 0, 0, 0, 0, 0, 254, 254, 254, 0}, kResultOk, 2, 1},
      {{2, 0, 1, 0, 0, 0, 0, 0, 254, 254, 254}, kFlattenRecordDamaged, 3, 1},  // 11 bytes: nothing moves
      {{0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kResultUnrecognisedObject, 4, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kResultOk, 0, 0},
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kResultOk, -1, 0},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, kResultRecordLong, 1, 0},
  };
  for (const auto& c : cases) {
    AngleMarkerOf(marker).arcCount = 3;
    AngleMarkerOf(marker).tickFlags = 1;
    EXPECT_EQ(ReadClassDataRecord(marker, c.body), c.code) << c.body.size();
    EXPECT_EQ(G(marker).arcCount, c.count) << c.body.size();
    EXPECT_EQ(G(marker).tickFlags, c.tick) << c.body.size();
  }
}

TEST_F(AngleMarkersTest, NewMarkersTakeTheDefaultsOrTheirPairWithAtMostFourArcs) {
  const MarkerInitPair saved = MarkerDefaults();
  SetMarkerDefaults(2, 1);
  GObj* marker = Marker(Method::kSimpleAngleMarker, {60, 0}, {40, 40});
  EXPECT_EQ(G(marker).arcCount, 2);
  EXPECT_EQ(G(marker).tickFlags, 1);
  SetMarkerDefaults(saved.arcCount, saved.tickFlags);
  MarkerInitPair pair = {1000000, 0};
  ASSERT_EQ(GObjClassOf(ObjClass::kAngleMarker).InitData(marker, &pair), 1);
  EXPECT_EQ(G(marker).arcCount, 4);
}

TEST_F(AngleMarkersTest, TheVertexAndTheMarkedAngleAreTheMarkersOwn) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {10, 0}, {0, -10});
  EXPECT_EQ(MarkServices().GetMarkerVertex(marker), vertex_);
  EXPECT_EQ(MarkServices().GetMarkerVertex(vertex_), nullptr);
  MarkedAngleArcs arcs{};
  ASSERT_EQ(GObjClassOf(ObjClass::kAngleMarker).MarkedAngle(marker, &arcs), 1);
  EXPECT_EQ(arcs.Vertex, vertex_);
  EXPECT_EQ(arcs.Sweep, G(marker).angle);
  // The sweep runs from the second start angle when it is negative: from the first ray round to the third.
  EXPECT_NEAR(arcs.SecondStartAngle, 0, 1e-12);
  EXPECT_NEAR(arcs.SecondStartAngle + arcs.Sweep, -kHalfPi, 1e-12);
}

TEST_F(AngleMarkersTest, AMarkedMarkerGivesRotationsItsVertexAsTheCentre) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {10, 0}, {0, -10});
  ASSERT_NE(MarkForTransform(MarkSlotIndex::kAngleMarker, marker, nullptr, 0), 0);
  EXPECT_EQ(GetMarkedObject(MarkSlotIndex::kAngleMarker, 0), vertex_);
  EXPECT_EQ(FindTransformReference(1), vertex_);
}

TEST_F(AngleMarkersTest, APointRotatedByAMarkerTurnsExactlyByItsAngle) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {10, 0}, {0, -10});
  GObj* centre = Point(200, 50);
  GObj* point = Point(210, 50);
  GObj* image = Image(Method::kRotateByMarker, {point, centre, marker});
  ASSERT_TRUE(image->defined);
  TransformParams p{};
  uint32_t count = 0;
  const uint32_t* parents = ListElements(image->parents, &count);
  ASSERT_TRUE(ComputeTransformParams(image, parents, count, ConstraintAt(Method::kRotateByMarker).TransformKind, &p));
  EXPECT_EQ(p.sine, -1);
  EXPECT_EQ(p.cosine, 0);
  // A quarter turn counter-clockwise on the screen, exactly.
  EXPECT_EQ(At(image).x, 200);
  EXPECT_EQ(At(image).y, 40);
  // The marker's angle follows its points.
  Drag(third_, kVertex.x, kVertex.y + 10);
  EXPECT_EQ(At(image).x, 200);
  EXPECT_EQ(At(image).y, 60);
}

TEST_F(AngleMarkersTest, ATranslationByAMarkerGoesAlongItsAngle) {
  GObj* marker = Marker(Method::kSimpleAngleMarker, {10, 0}, {0, -10});
  GObj* point = Point(50, 50);
  GObj* image = Image(Method::kTranslateByStoredDistanceAtMarker, {point, marker}, {20, 20, 0});
  ASSERT_TRUE(image->defined);
  EXPECT_EQ(At(image).x, 50);
  EXPECT_EQ(At(image).y, 30);
}

}  // namespace angle_markers_test
}  // namespace vmrtest
