#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calc/calculation_object.h"
#include "model/genera.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "motion/parameter_animation.h"
#include "tests/motion/motion_fixture.h"

namespace vmrtest {
namespace parameter_animation_test {

class ParameterAnimation : public MotionTest {
 protected:
  // A parameter's record as the calculation class keeps it, zeroed: only its class and genus are set.
  GObj* Parameter(GenusIndex genus) {
    storage_.assign(kCalculationObjectSize / sizeof(double) + 1, 0.0);
    GObj* object = reinterpret_cast<GObj*>(storage_.data());
    object->classIndex = ObjClass::kCalculation;
    object->genus = genus;
    return object;
  }

 private:
  std::vector<double> storage_;
};

TEST_F(ParameterAnimation, ANewParameterGetsSettingsByItsKindAndTheAngleUnit) {
  const struct {
    GenusIndex genus;
    int32_t angleUnit;
    int32_t precision;
    uint16_t flags;
    double minimum, maximum, speed, step;
  } kCases[] = {
      {Genus::kParameter, 1, -1, kParameterBidirectional, -100, 100, 1, 1},
      {Genus::kParameter, 1, 2, kParameterBidirectional, -100, 100, 1, 0.01},
      {Genus::kDistanceParameter, 0, 0, kParameterBidirectional, 0, 100, 1, 1},
      {Genus::kAngleParameter, 1, 3, 0, 0, 360, 45, 5},
      {Genus::kAngleParameter, 2, -1, 0, 0, 360, 45, 5},  // directed degrees
      {Genus::kAngleParameter, 0, -1, 0, 0, 6.2831853071796, 0.78539816339745, 0.08726646259971667},
  };
  for (const auto& c : kCases) {
    sketch_.sketch()->preferences.angleUnit = c.angleUnit;
    GObj* parameter = Parameter(c.genus);
    // Through the motion record, as the calculation class asks for them.
    MotionServices().ResetParameterAnimation(parameter, c.precision);
    // Read back in the sketch's units.
    ParameterAnimationSettings s{};
    ASSERT_EQ(GetParameterAnimation(parameter, ParameterUnits::kSketch, &s), 1);
    const double expected[] = {c.minimum, c.maximum, c.speed, 1, c.step};
    const double actual[] = {s.minimum, s.maximum, s.speed, s.duration, s.step};
    EXPECT_EQ(s.flags, c.flags) << ToU32(c.genus) << " " << c.angleUnit;
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(actual[i], expected[i], 1e-9) << ToU32(c.genus) << " " << c.angleUnit << " real " << i;
  }
  // Angles are kept in radians whatever unit they were given in.
  sketch_.sketch()->preferences.angleUnit = 1;
  GObj* angle = Parameter(Genus::kAngleParameter);
  ResetParameterAnimation(angle, -1);
  EXPECT_NEAR(CalculationPartOf(angle)->parameterReals[ParameterSetting::kMaximum], 2 * kPi, 1e-9);
}

}  // namespace parameter_animation_test
}  // namespace vmrtest
