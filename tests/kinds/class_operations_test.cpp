// The class operations of points and straight objects: hit and rectangle tests, geometry records, the undo
// log's geometry exchange, copying state and printing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kinds/geometry/path_interface.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/object_factory.h"
#include "model/undo_log.h"
#include "render/print_layout.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"

namespace class_operations_test {

using ClassOperationsTest = vmrtest::PickRadiusKindsTest;

// Packs doubles end to end in the machine's own byte order, the form in which the tests hand over
// geometry records. The extra bytes follow as zeros and make a record longer than its numbers
// need.
std::vector<uint8_t> Doubles(std::initializer_list<double> values, size_t extra = 0) {
  std::vector<uint8_t> bytes(values.size() * 8 + extra);
  size_t at = 0;
  for (double v : values) std::memcpy(bytes.data() + 8 * at++, &v, 8);
  return bytes;
}

TEST_F(ClassOperationsTest, PointStylesAreHitOutToRadiusHalfOutlinePickRadiusAndOne) {
  struct Case {
    int32_t style;
    double reach;
  };
  // The reaches are multiples of an eighth, so they and the positions made from them are exact in
  // binary, and the edge of the hit area can be tested without a tolerance.
  for (Case c : {Case{0, 4.5}, Case{1, 5.5}, Case{2, 7.625}, Case{3, 9.75}}) {
    // The point lies exactly its reach to the left of the tested place (5, 0): for style 0 at x =
    // 0.5, for style 2 at x = -2.625. A hit there shows that the edge belongs to the area.
    GObj* p = Point(5 - c.reach, 0);
    p->pointStyle = c.style;
    const GObjClass& row = GObjClassOf(ObjClass::kPoint);
    EXPECT_EQ(row.HitTest(5, 0, p), 1) << c.style;
    // Moving the point a hundredth further away, to a distance of 4.51 for style 0, must already
    // miss.
    PointGeometryOf(p).position.x -= 0.01;
    EXPECT_EQ(row.HitTest(5, 0, p), 0) << c.style;
  }
}

TEST_F(ClassOperationsTest, StraightObjectsAreHitNearTheirLineWithinTheirGrownBounds) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  s->lineWeight = 1;
  const GObjClass& row = GObjClassOf(ObjClass::kStraight);
  EXPECT_EQ(row.HitTest(50, 2, s), 1);
  EXPECT_EQ(row.HitTest(50, 3, s), 0);
  // Beyond the end only the bounds, grown by the pick radius, stop the line's test.
  EXPECT_EQ(row.HitTest(102, 0, s), 1);
  // Both places lie on the segment's line, at distance 0 from it, so the bounds decide: 102 is
  // still within the grown edge, 103 is not.
  EXPECT_EQ(row.HitTest(103, 0, s), 0);
}

TEST_F(ClassOperationsTest, RectangleTests) {
  GObj* p = Point(10.5, 10.5);
  p->pointStyle = 1;  // radius 2: the square from (8, 8) to (13, 13)
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(100, 100)});
  // The first rectangle shares just the corner (13, 13) with the point's square, and that counts
  // as meeting it. The second starts at 14 on one axis, one past the square. It also lies inside
  // the segment's bounds, but the diagonal passes it by, so comparing bounds alone would give the
  // wrong answer for the segment.
  const Rect16 touching = {13, 13, 20, 20}, beside = {14, 0, 20, 12}, crossing = {60, 0, 70, 200};
  EXPECT_EQ(GObjClassOf(ObjClass::kPoint).IntersectsRect(&touching, p), 1);
  EXPECT_EQ(GObjClassOf(ObjClass::kPoint).IntersectsRect(&beside, p), 0);
  EXPECT_EQ(GObjClassOf(ObjClass::kStraight).IntersectsRect(&crossing, s), 1);
  EXPECT_EQ(GObjClassOf(ObjClass::kStraight).IntersectsRect(&beside, s), 0);
}

TEST_F(ClassOperationsTest, GeometryRecordsAreCheckedForLength) {
  GObj* p = Point(0, 0);
  GObj* s = Construct(Method::kRay, {Point(0, 0), Point(1, 1)});
  // A point's record is two doubles, 16 bytes, and a straight object's is four, 32 bytes. One byte
  // less is refused as damaged.
  EXPECT_EQ(ReadGeometryRecord(p, std::vector<uint8_t>(15)), kFlattenRecordDamaged);
  EXPECT_EQ(ReadGeometryRecord(s, std::vector<uint8_t>(31)), kFlattenRecordDamaged);
  // One byte too many is reported but does not stop the reading: the position is taken and the
  // bounds follow it, rounded, so 40.4 gives 40.
  EXPECT_EQ(ReadGeometryRecord(p, Doubles({40.4, -7}, 1)), kResultRecordLong);
  EXPECT_EQ(At(p).x, 40.4);
  EXPECT_EQ(p->bounds.left, 40);
  EXPECT_EQ(p->bounds.top, -7);
  // The four numbers are the start and then the end, so dx becomes 30 - 10 = 20, whereas the
  // parents at (0, 0) and (1, 1) would give 1.
  EXPECT_EQ(ReadGeometryRecord(s, Doubles({10, 20, 30, 20})), kResultOk);
  // The geometry update ran: the ray now runs to the right from (10, 20).
  EXPECT_EQ(Line(s).dx, 20);
  EXPECT_EQ(StraightGeometryOf(s).screenEnd.x, 20000);
  EXPECT_EQ(s->bounds.left, 10);
}

TEST_F(ClassOperationsTest, GeometryIsWrittenAndSizedAsItsRecord) {
  GObj* s = Construct(Method::kSegment, {Point(1, 2), Point(3, 4)});
  std::vector<uint8_t> body(32);
  FlattenContext c{};
  // Writing takes two calls with the same context. The size call needs no buffer and leaves the
  // length in the target, here 4 doubles of 8 bytes. The transfer call then gets a buffer of that
  // length.
  c.mode = kFlattenSize;
  c.source = {kFlattenSideObject, 0, nullptr, nullptr, s};
  c.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
  ASSERT_EQ(GObjClassOf(ObjClass::kStraight).FlattenGeometry(&c), kResultOk);
  EXPECT_EQ(c.target.size, 32u);
  c.mode = kFlattenTransfer;
  c.target = {kFlattenSideFileRecord, 32, body.data(), body.data(), nullptr};
  ASSERT_EQ(GObjClassOf(ObjClass::kStraight).FlattenGeometry(&c), kResultOk);
  EXPECT_EQ(body, Doubles({1, 2, 3, 4}));
}

TEST_F(ClassOperationsTest, UndoExchangesGeometryThroughTheClassRecord) {
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  // The block is 40 bytes, a 32-byte record and 8 more, so the count of bytes used has to come
  // from the record and not from the block.
  std::vector<uint8_t> block = Doubles({0, 0, 0, 50}, 8);
  uint32_t used = 0;
  ASSERT_EQ(InstalledUndoServices().ExchangeGeometry(s, block.data(), static_cast<uint32_t>(block.size()), &used), 1);
  EXPECT_EQ(used, 32u);
  EXPECT_EQ(Line(s).dy, 50);
  EXPECT_EQ(s->bounds.bottom, 50);
  // It is a true exchange: the segment takes (0, 0) to (0, 50), and the block now holds the former
  // (0, 0) to (10, 0), ready for the opposite step.
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 32), Doubles({0, 0, 10, 0}));
  // A block without room for the record is left alone.
  EXPECT_EQ(InstalledUndoServices().ExchangeGeometry(s, block.data(), 31, &used), 0);
  EXPECT_EQ(Line(s).dy, 50);
}

TEST_F(ClassOperationsTest, CopyStateTakesThePositionOfADefinedPointOnly) {
  GObj* source = Point(3, 4);
  GObj* target = Point(7, 8);
  const GObjClass& row = GObjClassOf(ObjClass::kPoint);
  source->defined = 0;
  PointGeometryOf(source).position = {100, 100};
  // With an undefined source just the flag is copied. The target keeps its own x of 7, not the 100
  // that the source still holds.
  row.CopyState(source, target);
  EXPECT_EQ(target->defined, 0);
  EXPECT_EQ(At(target).x, 7);
  source->defined = 1;
  row.CopyState(source, target);
  EXPECT_EQ(target->defined, 1);
  EXPECT_EQ(At(target).x, 100);
}

// The drawing functions installed below capture nothing, so they record through this static list.
// It outlives a test, which is why the test clears it before drawing.
std::vector<PointD>& DrawnAt() {
  static std::vector<PointD> drawn;
  return drawn;
}

TEST_F(ClassOperationsTest, PrintingDrawsThroughTheScaleAndPutsTheGeometryBack) {
  GObj* p = Point(10, 20);
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  const Rect16 segmentBounds = s->bounds;
  // The rows are copied and changed, then installed in the class table, so that drawing records
  // the geometry in force at that moment.
  GObjClass pointRow = GObjClassOf(ObjClass::kPoint), straightRow = GObjClassOf(ObjClass::kStraight);
  pointRow.Draw = [](DrawPort*, GObj* o) { DrawnAt().push_back(PointGeometryOf(o).position); };
  straightRow.Draw = [](DrawPort*, GObj* o) { DrawnAt().push_back(StraightGeometryOf(o).line.end); };
  GObjClassRowInstaller points(ObjClass::kPoint, pointRow), straights(ObjClass::kStraight, straightRow);
  // The offset is added before scaling: x = (10 + 5) * 3 = 45 and y = (20 - 10) * 3 = 30. Scaling
  // first would give 35 for x.
  PrintStateInstaller printing({1, 0, {5, -10}, 3.0});
  DrawnAt().clear();

  pointRow.DrawScaled(nullptr, p, nullptr);
  straightRow.DrawScaled(nullptr, s, nullptr);
  ASSERT_EQ(DrawnAt().size(), 2u);
  EXPECT_EQ(DrawnAt()[0].x, 45);
  EXPECT_EQ(DrawnAt()[0].y, 30);
  EXPECT_EQ(DrawnAt()[1].x, 45);
  // The scaled coordinates last just for the drawing. Afterwards the objects and the segment's
  // bounds read as before.
  EXPECT_EQ(At(p).x, 10);
  EXPECT_EQ(Line(s).end.x, 10);
  EXPECT_EQ(s->bounds.right, segmentBounds.right);
}

TEST_F(ClassOperationsTest, MarksFindPositionsAndPathsThroughTheClassSlots) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 20);
  PointD at;
  ASSERT_EQ(GObjClassOf(ObjClass::kPoint).Position(b, &at), 1);
  EXPECT_EQ(at.x, 10);
  const GObjClass& straights = GObjClassOf(ObjClass::kStraight);
  struct Case {
    ConstraintIndex method;
    double from, to;
  };
  // The parameter is 0 at the first point and 1 at the second. A segment stops there, a ray goes
  // on to 2, and a line also reaches back to -1. At 0.5 each path is halfway between the points,
  // at y = 10.
  for (Case c : {Case{Method::kSegment, 0, 1}, Case{Method::kRay, 0, 2}, Case{Method::kLine, -1, 2}}) {
    GObj* path = Construct(c.method, {a, b});
    // 9 is no expected bound, so an output left unwritten shows.
    double from = 9, to = 9;
    ASSERT_EQ(straights.PathDomain(path, &from, &to), 1);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
    ASSERT_EQ(straights.PathPoint(path, 0.5, &at), 1);
    EXPECT_EQ(at.y, 10);
  }
}

// This uses no fixture, so the values noted first are the ones in force before the scope below
// opens.
TEST(GeometricKindsScopeTest, EverythingItInstalledIsPutBack) {
  const GObjClass points = GObjClassOf(ObjClass::kPoint);
  const ConstraintComputeOp midpoint = ConstraintAt(Method::kMidpoint).Compute;
  const ConstraintFlattenOp onPath = ConstraintAt(Method::kPointOnPath).FlattenExtra;
  const uint16_t segmentWords = PathInterfaceOf(PathKind::kSegment).ParamWords;
  const HitSnapshotOp pointCopies = SnapshotKindOf(SnapshotKindIndex::kPoints).HitSnapshot;
  const auto intersections = InstalledFactoryServices().MatchesIntersection;
  const auto exchange = InstalledUndoServices().ExchangeGeometry;
  {
    GeometricKindsScope kinds;
    // Without these checks a scope that installed nothing would also pass the comparisons after
    // it.
    EXPECT_NE(GObjClassOf(ObjClass::kPoint).HitTest, points.HitTest);
    EXPECT_NE(ConstraintAt(Method::kPointOnPath).FlattenExtra, onPath);
    EXPECT_EQ(PathInterfaceOf(PathKind::kSegment).ParamWords, 2);
  }
  // Comparing bytes covers the row's slots in one go, including those not named in this test.
  EXPECT_EQ(std::memcmp(&GObjClassOf(ObjClass::kPoint), &points, sizeof points), 0);
  EXPECT_EQ(ConstraintAt(Method::kMidpoint).Compute, midpoint);
  EXPECT_EQ(ConstraintAt(Method::kPointOnPath).FlattenExtra, onPath);
  EXPECT_EQ(PathInterfaceOf(PathKind::kSegment).ParamWords, segmentWords);
  EXPECT_EQ(SnapshotKindOf(SnapshotKindIndex::kPoints).HitSnapshot, pointCopies);
  EXPECT_EQ(InstalledFactoryServices().MatchesIntersection, intersections);
  EXPECT_EQ(InstalledUndoServices().ExchangeGeometry, exchange);
}

}  // namespace class_operations_test
