// Copies of points and straight objects kept by a container: their records, hit and rectangle tests and
// their printing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/engine_defaults.h"
#include "render/print_layout.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/recording_port.h"

namespace copies_test {

using vmrtest::KindsTest;

// A container of the copies of one object: an iterated image whose records are filled by the object's
// snapshot maker as the object moves.
class CopiesTest : public KindsTest {
 protected:
  // Appends one record for the object as it stands now: the kind gives the record size for the
  // image form, its maker supplies the filler and may write context_, and the filler writes the
  // new tail of records_. Every copy in one test must have the same record size, because stride_
  // keeps only the last one.
  void Copy(const GObj* object, uint32_t kind) {
    const SnapshotKind& row = SnapshotKindOf(kind);
    uint32_t contextSize = 0, recordSize = 0;
    row.SnapshotSize(object, kSnapshotImageForm, &contextSize, &recordSize);
    SnapshotFillerOp fill = row.GetSnapshotMaker(object, kSnapshotImageForm, context_);
    size_t at = records_.size();
    records_.resize(at + recordSize);
    // The data pointer is taken after the resize, which may move the storage. The filler returns
    // the address just past what it wrote, so equality with the end of records_ shows that it
    // filled exactly recordSize bytes.
    EXPECT_EQ(fill(object, records_.data() + at, 0, context_), records_.data() + records_.size());
    stride_ = recordSize;
  }
  // The walk points into records_, so it has to be taken after the last Copy; a later one may move
  // the buffer.
  SnapshotBlockWalk Walk() const {
    return {records_.data(), static_cast<uint32_t>(records_.size() / stride_), stride_};
  }
  int Hit(uint32_t kind, int16_t x, int16_t y) {
    SnapshotBlockWalk walk = Walk();
    return SnapshotKindOf(kind).HitSnapshot({x, y}, container_, context_, EnumerateSnapshotBlock, &walk);
  }
  int Meets(uint32_t kind, Rect16 rect) {
    SnapshotBlockWalk walk = Walk();
    return SnapshotKindOf(kind).SnapshotMeetsRect(&rect, container_, context_, EnumerateSnapshotBlock, &walk);
  }

  // Declared ahead of container_, so the changed magnetism is already in place when the container
  // is added.
  EngineDefaultsInstaller pick_{[] {
    EngineDefaults d = EngineDefaultsRecord();
    d.preferences.selectionMagnetism = 2;
    return d;
  }()};
  GObj* container_ = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage);
  uint8_t context_[kSnapshotContextBytes] = {};
  std::vector<uint8_t> records_;
  // Starts at 1 so that Walk divides by a nonzero number, giving a count of 0 before the first
  // Copy.
  uint32_t stride_ = 1;
};

TEST_F(CopiesTest, PointCopiesAreHitAndMetAtTheirRoundedPositions) {
  GObj* p = Point(10, 10);
  Copy(p, SnapshotKindIndex::kPoints);
  // The same object is moved between copies, so the earlier records must keep the old positions.
  // 50.4 is recorded as 50, which the rectangle tests below depend on.
  PointGeometryOf(p).position = {50.4, 50};
  Copy(p, SnapshotKindIndex::kPoints);
  PointGeometryOf(p).position = {90, 90};
  p->defined = 0;
  Copy(p, SnapshotKindIndex::kPoints);
  EXPECT_EQ(stride_, kPointImageRecordSize);

  container_->pointStyle = 1;  // dot radius 1.5: a tolerance of 3
  // (13, 7) is 3 away on each axis, about 4.2 in a straight line, and still hit: the tolerance
  // holds for each axis on its own.
  EXPECT_EQ(Hit(SnapshotKindIndex::kPoints, 13, 7), 1);
  EXPECT_EQ(Hit(SnapshotKindIndex::kPoints, 14, 10), 0);
  EXPECT_EQ(Hit(SnapshotKindIndex::kPoints, 53, 50), 1);
  EXPECT_EQ(Hit(SnapshotKindIndex::kPoints, 90, 90), 0);  // the undefined copy
  // A rectangle whose corner is the copy's rounded position meets it, so the edges count as
  // inside; starting at 51 it misses.
  EXPECT_EQ(Meets(SnapshotKindIndex::kPoints, {50, 50, 60, 60}), 1);
  EXPECT_EQ(Meets(SnapshotKindIndex::kPoints, {51, 40, 60, 60}), 0);
  EXPECT_EQ(Meets(SnapshotKindIndex::kPoints, {85, 85, 95, 95}), 0);
}

TEST_F(CopiesTest, LocusSamplesOfPointsCarryTheirValueAndAreDefinedOnlyWellInsideTheSketch) {
  GObj* p = Point(29999.5, -3);
  uint8_t record[kPointLocusRecordSize];
  // The locus form of a point needs no context, so null is passed both here and to the filler.
  SnapshotFillerOp fill = SnapshotKindOf(SnapshotKindIndex::kPoints).GetSnapshotMaker(p, kSnapshotLocusForm, nullptr);
  fill(p, record, 0.25, nullptr);
  // Read as a plot's sample would be.
  GObj* plot = sketch_.Add(ObjClass::kPlot, Method::kLocusAlongPath, Genus::kLocus);
  PointCopy copy = ReadPointCopy(plot, record);
  EXPECT_EQ(copy.state, 1u);
  double value;
  // The value handed to the filler is kept as a double at byte 16 of the record; memcpy reads it
  // from the unaligned byte array.
  std::memcpy(&value, record + 16, sizeof value);
  EXPECT_EQ(value, 0.25);
  // Only the position changes and the point itself stays defined, so state 0 comes from the range
  // check: 29999.5 is still inside, 30000 is not.
  PointGeometryOf(p).position.x = 30000;
  fill(p, record, 0.5, nullptr);
  EXPECT_EQ(ReadPointCopy(plot, record).state, 0u);
}

TEST_F(CopiesTest, StraightCopiesAreHitAlongTheirDrawnExtent) {
  GObj* a = Point(0, 0);
  GObj* b = Point(100, 0);
  GObj* segment = Construct(Method::kSegment, {a, b});
  Copy(segment, SnapshotKindIndex::kStraights);
  GObj* ray = Construct(Method::kRay, {Point(0, 50), Point(10, 50)});
  Copy(ray, SnapshotKindIndex::kStraights);
  uint32_t genus;
  // Both copies share context_, whose first word is the genus; after two calls it tells of the
  // ray, the last object taken.
  std::memcpy(&genus, context_, sizeof genus);
  EXPECT_EQ(genus, ToU32(Genus::kRay));
  StraightRecord r = ReadStraightCopy(container_, records_.data() + sizeof(StraightRecord), nullptr);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 20000);  // a ray's copy runs to its screen end

  container_->lineWeight = 1;  // tolerance (1 + 1) / 2 + 2
  // With a tolerance of 3, a distance of 2 hits and exactly 3 does not: the comparison is strict.
  EXPECT_EQ(Hit(SnapshotKindIndex::kStraights, 50, 2), 1);
  EXPECT_EQ(Hit(SnapshotKindIndex::kStraights, 50, 3), 0);
  EXPECT_EQ(Hit(SnapshotKindIndex::kStraights, 104, 0), 0);
  // Far beyond the ray's second point at x = 10 but only 2 from its line, so the hit follows the
  // drawn extent.
  EXPECT_EQ(Hit(SnapshotKindIndex::kStraights, 5000, 52), 1);
  EXPECT_EQ(Meets(SnapshotKindIndex::kStraights, {40, 20, 60, 60}), 1);
  // Both copies start at x = 0 and run to the right, so a rectangle wholly to the left meets
  // neither.
  EXPECT_EQ(Meets(SnapshotKindIndex::kStraights, {-40, 20, -10, 60}), 0);
}

TEST_F(CopiesTest, PrintedCopiesAreScaledWithoutChangingTheContainersRecords) {
  GObj* p = Point(10, 20);
  Copy(p, SnapshotKindIndex::kPoints);
  const std::vector<uint8_t> before = records_;
  vmrtest::RecordingPort recording;
  // The offset is added before the scale: (10 + 5) * 2 = 30 and (20 + 0) * 2 = 40. The state must
  // stay in scope while the copies are drawn.
  PrintStateInstaller printing({1, 0, {5, 0}, 2.0});
  SnapshotBlockWalk walk = Walk();
  SnapshotKindOf(SnapshotKindIndex::kPoints)
      .DrawSnapshotScaled(recording.port(), container_, context_, EnumerateSnapshotBlock, &walk);
  ASSERT_EQ(recording.calls().size(), 1u);
  EXPECT_EQ(recording.calls()[0].kind, vmrtest::RecordedCall::kEllipse);
  EXPECT_EQ(recording.calls()[0].bounds.center(), QPointF(30, 40));
  EXPECT_EQ(records_, before);
}

}  // namespace copies_test
