/*
 * Builds objects on the fixture sketch and drives drags through the motion services. Point and
 * Construct recompute what they make, so its geometry can be read at once. BeginDragOf traverses
 * from the object and hands the resulting lists to BeginDrag; MoveTo then continues that drag, and
 * the fixture's destructor ends it.
 */
#include "tests/motion/motion_fixture.h"

#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/traversal.h"
#include "model/undo_log.h"
#include "motion/drag.h"

namespace vmrtest {

FrontSketchScope::FrontSketchScope() { ActivateCurrentSketch(); }

FrontSketchScope::~FrontSketchScope() {
  // Holds the current sketch at null during the activation below, which is what leaves no front
  // sketch.
  CurrentSketchScope none(nullptr);
  ActivateCurrentSketch();
}

MotionTest::~MotionTest() { MotionServices().EndDrag(); }

GObj* MotionTest::Point(double x, double y) {
  GObj* p = sketch_.AddFreePoint();
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

GObj* MotionTest::Construct(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  const ConstraintRecord& record = ConstraintAt(method);
  GObj* object = sketch_.Add(record.ResultClass, method, record.ResultGenus, parents);
  if (InitDataOp init = GObjClassOf(object->classIndex).InitData) init(object, nullptr);
  RecomputeGObj(object, nullptr, 0);
  return object;
}

int MotionTest::BeginDragOf(GObj* object, int x, int y, GObj* single) {
  // Cut from any earlier chain, the object is a traversal list of one.
  object->chainLink = nullptr;
  TraversalEntry* entries = nullptr;
  TraversalPair* pairs = nullptr;
  if (!TraverseDependencies(kTraversalDragMode, object, &entries, &pairs)) return -1;
  const UndoLabel label = {0, kUndoNoGenus, 0, nullptr};
  return MotionServices().BeginDrag(single, nullptr, PackDragPoint(x, y), entries, pairs, &label);
}

void MotionTest::MoveTo(int x, int y, int constrain) {
  MotionServices().SetDragPosition(PackDragPoint(x, y), constrain);
}

}  // namespace vmrtest
