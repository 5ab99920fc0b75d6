/*
 * Adds objects to the fixture's sketch by hand, gives them their geometry or data, and computes
 * them, so that a test gets objects it can measure at once. Record bodies go through the flatten
 * operation of the object's own class, with bytes in memory as the source and the object as the
 * target.
 */
#include "tests/kinds/kinds_fixture.h"

#include "kinds/graphs/axis_ticks.h"

#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/recompute.h"
#include "tests/support/fixture_kinds.h"

namespace vmrtest {

GObj* KindsTest::Point(double x, double y) {
  GObj* p = sketch_.AddFreePoint();
  // The position is written before the recompute, which works from it.
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

GObj* KindsTest::Construct(ConstraintIndex method, std::initializer_list<GObj*> parents,
                           std::initializer_list<double> data) {
  return ConstructAs(method, ConstraintAt(method).ResultGenus, parents, data);
}

GObj* KindsTest::ConstructAs(ConstraintIndex method, GenusIndex genus, std::initializer_list<GObj*> parents,
                             std::initializer_list<double> data) {
  GObj* object = sketch_.Add(ConstraintAt(method).ResultClass, method, genus, parents);
  // An empty list leaves the object's data as Add made it.
  if (data.size()) object->data = DoubleList(data);
  // As the factory does: the class makes what its objects own.
  if (InitDataOp init = GObjClassOf(object->classIndex).InitData) {
    EXPECT_EQ(init(object, nullptr), 1);
  }
  RecomputeGObj(object, nullptr, 0);
  return object;
}

void KindsTest::Drag(GObj* point, double x, double y) {
  ::SetPointPosition(point, x, y, 1, nullptr, 0);
  RecomputeDependents(point);
}

namespace {

ResultCode ReadRecord(FlattenOp flatten, GObj* object, std::vector<uint8_t>& body) {
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  c.advance = 1;
  // Both pointers start at the first byte. The callers hold the body by value, so the bytes
  // outlive the call.
  c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
  c.target = {kFlattenSideObject, 0, nullptr, nullptr, object};
  return flatten(&c);
}

}  // namespace

ResultCode KindsTest::ReadGeometryRecord(GObj* object, std::vector<uint8_t> body) {
  return ReadRecord(GObjClassOf(object->classIndex).FlattenGeometry, object, body);
}

ResultCode KindsTest::ReadClassDataRecord(GObj* object, std::vector<uint8_t> body) {
  return ReadRecord(GObjClassOf(object->classIndex).FlattenData, object, body);
}

EngineDefaults PickRadiusKindsTest::WithPickRadius(int32_t pick) {
  // The change is made on a copy, so the record in force stays as it is until an installer takes
  // the copy.
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.selectionMagnetism = pick;
  return d;
}

void ReinitAxis(GObj* axis, AxisInitPair* pair) {
  FreeTickLabelTemplates(axis);
  InitAxisData(axis, pair);
}

}  // namespace vmrtest
