#pragma once
// The geometric kinds installed on a fixture sketch, with helpers that build points and constructions the
// way the factory leaves them (parents joined, class and genus from the method) and compute them.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/straights.h"
#include "kinds/graphs/axes.h"
#include "model/engine_defaults.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "platform/result_codes.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

class KindsTest : public ::testing::Test {
 protected:
  GeometricKindsScope kinds_;
  FixtureSketch sketch_;

  // A free point at (x, y), computed.
  GObj* Point(double x, double y);
  // An object of the method on the parents, with the doubles as its data list, computed.
  GObj* Construct(ConstraintIndex method, std::initializer_list<GObj*> parents,
                  std::initializer_list<double> data = {});
  // The same with a genus other than the method's (the creator's choice).
  GObj* ConstructAs(ConstraintIndex method, GenusIndex genus, std::initializer_list<GObj*> parents,
                    std::initializer_list<double> data = {});
  // Moves a free point and recomputes what depends on it.
  void Drag(GObj* point, double x, double y);

  static PointD At(const GObj* point) { return PointGeometryOf(point).position; }
  // Reads a geometry record body as a document holds it into the object through its class.
  static ResultCode ReadGeometryRecord(GObj* object, std::vector<uint8_t> body);
  // The same for its class data record.
  static ResultCode ReadClassDataRecord(GObj* object, std::vector<uint8_t> body);
  static const LineRecord& Line(const GObj* straight) { return StraightGeometryOf(straight).line; }
};

// Makes an axis's data again (the fixture makes every axis horizontal first), freeing the label templates
// parsed meanwhile.
void ReinitAxis(GObj* axis, AxisInitPair* pair);

// The same with the pick radius held at 2, which the hit tests add to their tolerances.
class PickRadiusKindsTest : public KindsTest {
 protected:
  static EngineDefaults WithPickRadius(int32_t pick);
  EngineDefaultsInstaller pick_{WithPickRadius(2)};
};

}  // namespace vmrtest
