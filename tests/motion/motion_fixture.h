#pragma once
// The geometric kinds and the motion engine installed on a fixture sketch that is the front sketch, with
// helpers that build points and constructions and drive a drag as the arrow tool does.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "calc/calculation_object.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "motion/motion_services.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

// Makes the current sketch the front sketch while it lives; then no sketch is the front sketch.
class FrontSketchScope {
 public:
  FrontSketchScope();
  ~FrontSketchScope();
  FrontSketchScope(const FrontSketchScope&) = delete;
  FrontSketchScope& operator=(const FrontSketchScope&) = delete;
};

class MotionTest : public ::testing::Test {
 protected:
  ~MotionTest() override;

  GeometricKindsScope kinds_;
  CalculationObjectsScope calculations_;  // before the sketch: its objects are freed by their own class
  MotionEngineScope engine_;
  FixtureSketch sketch_;
  FrontSketchScope front_;

  GObj* Point(double x, double y);
  GObj* Construct(ConstraintIndex method, std::initializer_list<GObj*> parents);
  // Begins a drag of the object from the press point through the model's motion record, as the arrow tool
  // does: the traversal from the object, then BeginDrag. Its result.
  int BeginDragOf(GObj* object, int x, int y, GObj* single = nullptr);
  static void MoveTo(int x, int y, int constrain = 0);
  static PointD At(const GObj* point) { return PointGeometryOf(point).position; }
};

}  // namespace vmrtest
