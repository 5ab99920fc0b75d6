// Circles, arcs and polygons beyond their constructions: mapping, the undo log's exchange of polygon
// vertices, radii from distance values, the blocks of polygons, and the hit tests of their copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/geometry/arcs.h"
#include "kinds/geometry/circles.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/polygons.h"
#include "kinds/kind_support.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"

namespace curve_services_test {

class CurveServicesTest : public vmrtest::PickRadiusKindsTest {
 protected:
  // Copies of an object in one block, as a container keeps them, and a hit test through its kind.
  struct Copies {
    // Records lie end to end, recordSize bytes apart, in the order they were taken.
    std::vector<uint8_t> block;
    uint32_t recordSize = 0;
    uint32_t count = 0;
    // One context serves all the records and is handed to the maker again at each Take, so a
    // Copies should hold objects of one kind only.
    uint8_t context[kSnapshotContextBytes] = {};
  };
  // The snapshot kind comes from the object's class row, so any class with a kind can be taken.
  // Unlike an iterated image's records, these are in the locus form.
  static void Take(Copies* copies, const GObj* object) {
    const SnapshotKind& kind = SnapshotKindOf(GObjClassOf(object->classIndex).SnapshotKind);
    uint32_t contextSize = 0;
    kind.SnapshotSize(object, kSnapshotLocusForm, &contextSize, &copies->recordSize);
    SnapshotFillerOp fill = kind.GetSnapshotMaker(object, kSnapshotLocusForm, copies->context);
    // Room is made before the pointer is formed, and count rises only after the fill, so the
    // offset addresses the new record. With records of 24 bytes and a count of 2, the block grows
    // to 72 and the filler writes at 48.
    copies->block.resize(size_t(copies->recordSize) * (copies->count + 1));
    fill(object, copies->block.data() + size_t(copies->recordSize) * copies->count, 0, copies->context);
    ++copies->count;
  }
  // kindIndex must name the kind that Take used, since it decides how the records are read.
  static int Hit(const Copies& copies, const GObj* container, uint32_t kindIndex, Point16 p) {
    SnapshotBlockWalk walk{copies.block.data(), copies.count, copies.recordSize};
    return SnapshotKindOf(kindIndex).HitSnapshot(p, container, copies.context, EnumerateSnapshotBlock, &walk);
  }
};

// A mirror in the x axis, in the form MapGeometry calls. The count tells what the values are: 0
// for one length, negative for one angle, positive for that many x, y pairs.
void Reflect(const void*, double* values, int count) {
  // A reflection keeps lengths, so a radius passes through unchanged.
  if (count == 0) return;
  if (count < 0) {
    values[0] = -values[0];
    return;
  }
  for (int i = 0; i < count; ++i) values[2 * i + 1] = -values[2 * i + 1];
}

// A dilation by -2 about the origin, with the same meaning of count. A length comes back negative
// and an angle gains a half turn, so the caller has to restore the radius's sign.
void DilateByMinusTwo(const void*, double* values, int count) {
  if (count < 0) {
    values[0] += kPi;
    return;
  }
  // A count of 0 still means one value, the length; otherwise there are two coordinates for each
  // point.
  for (int i = 0; i < (count == 0 ? 1 : 2 * count); ++i) values[i] *= -2;
}

TEST_F(CurveServicesTest, MappingKeepsRadiiPositiveAndReflectionsTurnArcsAround) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(10, 0), Point(13, 4)});
  // Source and target are the same object, so the mapping works in place. The radius is 5 (sides 3
  // and 4) and is mapped to -10, kept as 10; the centre goes to (-20, 0), hence a left bound of
  // -30.
  GObjClassOf(ObjClass::kCircle).MapGeometry(circle, circle, nullptr, DilateByMinusTwo);
  EXPECT_EQ(CircleGeometryOf(circle).radius, 10);
  EXPECT_EQ(CircleGeometryOf(circle).centre.x, -20);
  EXPECT_EQ(circle->bounds.left, -30);

  GObj* arc = Construct(Method::kArcThroughPoints, {Point(0, -10), Point(10, 0), Point(0, 10)});
  ASSERT_EQ(ArcGeometryOf(arc).head.orientation, 1);
  GObjClassOf(ObjClass::kArc).MapGeometry(arc, arc, nullptr, Reflect);
  const ArcGeometry& g = ArcGeometryOf(arc);
  // A reflection reverses the sense of travel, which the orientation carries. The angles alone
  // don't show which end comes first, so points on the path are checked as well.
  EXPECT_EQ(g.head.orientation, -1);
  EXPECT_NEAR(g.head.startAngle, -kHalfPi, 1e-12);
  EXPECT_NEAR(g.head.endAngle, kHalfPi, 1e-12);
  // The image runs from the image of the start, (0, 10), through (10, 0).
  PointD p{};
  int defined = 0;
  PathInterfaceOfObject(arc)->PointAtParameter(arc, 0, &p, &defined);
  EXPECT_NEAR(p.y, 10, 1e-9);
  PathInterfaceOfObject(arc)->PointAtParameter(arc, 0.5, &p, &defined);
  EXPECT_NEAR(p.x, 10, 1e-9);
}

TEST_F(CurveServicesTest, UndoExchangesPolygonVerticesOfItsOwnCount) {
  GObj* triangle = Construct(Method::kPolygon, {Point(0, 0), Point(30, 0), Point(0, 40)});
  uint32_t used = 0;
  // A saved block of three vertices, all at the origin.
  std::vector<uint8_t> block(8 + 3 * 16, 0);
  // The block has 8 bytes of header, with the count in its first two, then 16 bytes for each
  // vertex: 8 + 3 * 16 = 56.
  block[0] = 3;
  ASSERT_EQ(
      InstalledUndoServices().ExchangeGeometry(triangle, block.data(), static_cast<uint32_t>(block.size()), &used), 1);
  EXPECT_EQ(used, block.size());
  uint16_t count = 0;
  std::memcpy(&count, block.data(), 2);
  EXPECT_EQ(count, 3);
  double x1 = 0;
  // The block now holds the old vertices; byte 24 is the x of the second one, which was (30, 0).
  std::memcpy(&x1, block.data() + 8 + 16, 8);
  EXPECT_EQ(x1, 30);
  // Every vertex now coincides: the triangle is undefined.
  EXPECT_EQ(triangle->defined, 0);
  // The exchange is its own inverse: passing the same block again puts the triangle back, and
  // defined is worked out anew.
  ASSERT_EQ(
      InstalledUndoServices().ExchangeGeometry(triangle, block.data(), static_cast<uint32_t>(block.size()), &used), 1);
  EXPECT_EQ(triangle->defined, 1);
  EXPECT_EQ(PolygonGeometryOf(triangle).vertices[2].y, 40);
  // A block of another count is refused whole.
  block[0] = 4;
  // The count no longer matches the triangle's three vertices. The call must fail before it moves
  // anything, so the second vertex is still at x = 30.
  EXPECT_EQ(
      InstalledUndoServices().ExchangeGeometry(triangle, block.data(), static_cast<uint32_t>(block.size()), &used), 0);
  EXPECT_EQ(PolygonGeometryOf(triangle).vertices[1].x, 30);
}

TEST_F(CurveServicesTest, PolygonsWithoutVerticesAreRefused) {
  GObj* empty = sketch_.Add(ObjClass::kPolygon, Method::kPolygon, Genus::kPolygon, {});
  // Without parents there are no vertices to make room for, so the initialisation fails and the
  // pointer stays null.
  EXPECT_EQ(GObjClassOf(ObjClass::kPolygon).InitData(empty, nullptr), 0);
  EXPECT_EQ(PolygonGeometryOf(empty).vertices, nullptr);
  // The creator's hand-back of its context.
  EXPECT_EQ(GObjClassOf(ObjClass::kPolygon).InitData(nullptr, nullptr), 1);
}

// A value object answering the value of its class part.
int FixedValue(const GObj* object, double* out) {
  // The class part is raw bytes behind the object's common part, so the double is copied out
  // rather than read through a cast pointer.
  std::memcpy(out, ClassPartOf(object), sizeof *out);
  // A NaN is still written to out, but the result 0 tells the caller that there is no value.
  return std::isfinite(*out) ? 1 : 0;
}

TEST_F(CurveServicesTest, RadiiFromValuesAreInTheSketchDistanceUnit) {
  GObjClass row = GObjClassOf(ObjClass::kMeasurement);
  // The objects need room for the double that FixedValue reads, so the row has to be installed
  // before the first measurement is added.
  row.ObjectSize = sizeof(GObj) + sizeof(double);
  row.ObjectValue = FixedValue;
  GObjClassRowInstaller values(ObjClass::kMeasurement, row);
  struct Case {
    double value;
    int32_t unit;
    double radius;  // 0: undefined
  };
  const double perCentimetre = DistanceUnitPixelLength(1);
  // Unit 1 scales the value by its pixel length, while unit 0 takes 7 as 7 pixels. Zero, negative
  // and NaN values leave the circle undefined.
  for (Case c : {Case{2, 1, 2 * perCentimetre}, Case{7, 0, 7}, Case{0, 1, 0}, Case{-3, 0, 0}, Case{NAN, 0, 0}}) {
    GObj* value = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureAbscissa, Genus::kDistanceMeasurement);
    std::memcpy(ClassPartOf(value), &c.value, sizeof c.value);
    // The unit and the value are both set before the circle is constructed, because its radius is
    // computed from them there.
    sketch_.sketch()->preferences.distanceUnit = c.unit;
    GObj* circle = Construct(Method::kCircleByCentreAndRadius, {Point(0, 0), value});
    EXPECT_EQ(circle->defined, c.radius > 0 ? 1 : 0) << c.value;
    if (c.radius > 0) {
      EXPECT_DOUBLE_EQ(CircleGeometryOf(circle).radius, c.radius) << c.value;
    }
  }
}

TEST_F(CurveServicesTest, CopiesAreHitLikeTheirObjects) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(0, 0), Point(50, 0)});
  circle->lineWeight = 1;
  Copies circles;
  Take(&circles, circle);
  // 2 outside the radius of 50 is within the tolerance; (20, 0) lies inside the circle but far
  // from its stroke.
  EXPECT_EQ(Hit(circles, circle, SnapshotKindIndex::kCircles, {52, 0}), 1);
  EXPECT_EQ(Hit(circles, circle, SnapshotKindIndex::kCircles, {20, 0}), 0);

  GObj* arc = Construct(Method::kArcThroughPoints, {Point(0, -10), Point(10, 0), Point(0, 10)});
  GObj* segment = Construct(Method::kArcSegment, {arc});
  // The container has the segment's genus and the segment as its parent. The chord lies on x = 0,
  // so (5, 0) is on the arc's side and (-5, 0) is not.
  GObj* container = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kArcSegment, {segment});
  Copies segments;
  Take(&segments, segment);
  EXPECT_EQ(Hit(segments, container, SnapshotKindIndex::kArcs, {5, 0}), 1);
  EXPECT_EQ(Hit(segments, container, SnapshotKindIndex::kArcs, {-5, 0}), 0);

  GObj* triangle = Construct(Method::kPolygon, {Point(0, 0), Point(30, 0), Point(0, 40)});
  Copies triangles;
  Take(&triangles, triangle);
  // The slanted side is x / 30 + y / 40 = 1. (5, 5) gives about 0.29, inside; (25, 25) gives about
  // 1.46, outside, though within the bounding box.
  EXPECT_EQ(Hit(triangles, triangle, SnapshotKindIndex::kPolygons, {5, 5}), 1);
  EXPECT_EQ(Hit(triangles, triangle, SnapshotKindIndex::kPolygons, {25, 25}), 0);
}

}  // namespace curve_services_test
