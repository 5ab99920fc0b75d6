// The stored parameter of a point on a path in object records: the path's genus ahead of the parameter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/path_interface.h"
#include "model/class_flatten.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/recompute.h"
#include "tests/kinds/kinds_fixture.h"

namespace point_on_path_record_test {

using vmrtest::KindsTest;

// Calls the method's FlattenExtra directly, without the rest of an object record, so a body here
// is just the path's genus and the parameter. Write goes from object to bytes and Read from bytes
// to object by swapping source and target.
class PointOnPathRecordTest : public KindsTest {
 protected:
  GObj* a_ = Point(0, 0);
  GObj* b_ = Point(10, 0);
  GObj* segment_ = Construct(Method::kSegment, {a_, b_});
  GObj* point_ = Construct(Method::kPointOnPath, {segment_}, {0.75});

  static ResultCode Flatten(FlattenContext* c) { return ConstraintAt(Method::kPointOnPath).FlattenExtra(c); }

  // Runs twice over the same context: the first pass only measures, leaving the length in
  // target.size, and the second fills a buffer of exactly that size.
  ResultCode Write(GObj* point, std::vector<uint8_t>* body) {
    FlattenContext c{};
    c.mode = kFlattenSize;
    c.source = {kFlattenSideObject, 0, nullptr, nullptr, point};
    c.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    ResultCode code = Flatten(&c);
    if (IsFailure(code)) return code;
    // A filler other than 0, so a byte the transfer fails to write differs from the zero that Body
    // expects.
    body->assign(c.target.size, 0xEE);
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.target = {kFlattenSideFileRecord, c.target.size, body->data(), body->data(), nullptr};
    return Flatten(&c);
  }

  ResultCode Read(GObj* point, std::vector<uint8_t> body) {
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, point};
    return Flatten(&c);
  }

  // Ten bytes: the stable genus id at 0, a zero at 1, and the parameter's eight bytes from 2 on.
  // memcpy is used because that offset need not be aligned for a double.
  static std::vector<uint8_t> Body(uint8_t genusId, double t) {
    std::vector<uint8_t> body(10, 0);
    body[0] = genusId;
    std::memcpy(body.data() + 2, &t, 8);
    return body;
  }
  static uint8_t IdOf(GenusIndex g) { return static_cast<uint8_t>(ToU32(GenusTable[ToU32(g)].StableGenusId)); }
};

TEST_F(PointOnPathRecordTest, TheParameterTravelsWithThePathsGenus) {
  std::vector<uint8_t> body;
  ASSERT_EQ(Write(point_, &body), kResultOk);
  EXPECT_EQ(body, Body(IdOf(Genus::kSegment), 0.75));

  // Starts at 0.1, so 7.5 = 0.75 * 10 below can only come from the record. Reading replaces the
  // stored parameter; the position follows with the recompute.
  GObj* copy = Construct(Method::kPointOnPath, {segment_}, {0.1});
  ASSERT_EQ(Read(copy, body), kResultOk);
  RecomputeGObj(copy, nullptr, 0);
  EXPECT_EQ(At(copy).x, 7.5);
}

TEST_F(PointOnPathRecordTest, RecordsNamingNoPathAreRefused) {
  const PathInterfaceRowInstaller emptied(PathKind::kPlot, PathInterfaceRecord{});
  struct Case {
    uint8_t id;
    ResultCode code;
  };
  for (Case c : {Case{100, kFlattenPathGenusUnknown}, Case{24, kFlattenPathGenusUnknown},
                 Case{IdOf(Genus::kPoint), kFlattenPathGenusUnknown},
                 // A locus is a path, but its kind's record is emptied here.
                 Case{IdOf(Genus::kLocus), kFlattenPathGenusUnknown}}) {
    EXPECT_EQ(Read(point_, Body(c.id, 0.5)), c.code) << int(c.id);
  }
}

TEST_F(PointOnPathRecordTest, ARecordOfAnotherPathKindThanThePointsPathIsDamage) {
  GObj* line = Construct(Method::kLine, {a_, b_});
  GObj* onLine = Construct(Method::kPointOnPath, {line}, {2});
  // A segment is a valid path genus, so this is not the unknown genus error: the record disagrees
  // with the line the point lies on.
  EXPECT_EQ(Read(onLine, Body(IdOf(Genus::kSegment), 0.5)), kFlattenRecordDamaged);
  EXPECT_EQ(Read(onLine, Body(IdOf(Genus::kLine), 0.5)), kResultOk);
  // A record shorter than its parameter.
  std::vector<uint8_t> shortBody = Body(IdOf(Genus::kLine), 0.5);
  // One byte short of the ten, so the last byte of the parameter is missing.
  shortBody.resize(9);
  EXPECT_EQ(Read(onLine, shortBody), kFlattenRecordDamaged);
}

TEST_F(PointOnPathRecordTest, APointWhoseDataIsShorterThanItsParameterIsUndefined) {
  // Takes one element out of the stored data, leaving less than a whole parameter; the recompute
  // must then mark the point undefined rather than use what is left.
  ListRemove(point_->data, ListElementAt(point_->data, 1), 1);
  RecomputeGObj(point_, nullptr, 0);
  EXPECT_EQ(point_->defined, 0);
}

}  // namespace point_on_path_record_test
