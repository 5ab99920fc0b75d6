#include "motion/parameter_animation.h"

#include <algorithm>
#include <cmath>

#include "calc/calculation_object.h"
#include "calc/units.h"
#include "model/genera.h"
#include "model/genus_table.h"

namespace {

// Precisions past this give the step of the finest precision the value display offers.
constexpr int32_t kFinestPrecision = 15;

struct Defaults {
  uint16_t flags;
  double minimum, maximum, speed, step;
};

// The angle defaults, as the program has always written them (not the exact multiples of pi).
constexpr Defaults kDegrees = {0, 0, 360, 45, 5};
constexpr Defaults kRadians = {0, 0, 6.2831853071796, 0.78539816339745, 0.08726646259971667};

}  // namespace

void ResetParameterAnimation(GObj* parameter, int32_t precision) {
  if (!parameter || parameter->classIndex != ObjClass::kCalculation) return;
  CalculationPart& calc = *CalculationPartOf(parameter);
  const double keyStep = precision >= 0 ? std::pow(10.0, -static_cast<double>(std::min(precision, kFinestPrecision))) : 1.0;
  Defaults d{kParameterBidirectional, -100, 100, 1, keyStep};
  if (GenusIsA(parameter->genus, Genus::kAngleParameter)) {
    d = CurrentAngleUnit() == 0 ? kRadians : kDegrees;
  } else if (GenusIsA(parameter->genus, Genus::kDistanceParameter)) {
    d.minimum = 0;
  }
  calc.parameterWord = d.flags;
  calc.parameterReals[ParameterSetting::kMinimum] = d.minimum;
  calc.parameterReals[ParameterSetting::kMaximum] = d.maximum;
  calc.parameterReals[ParameterSetting::kSpeed] = d.speed;
  calc.parameterReals[ParameterSetting::kDuration] = 1;
  calc.parameterReals[ParameterSetting::kStep] = d.step;
}
