#pragma once
// The parts of a calculation, parameter or function object (class 11): the value and text parts they share with
// measurements, then the typed definition (the edit tokens and the postfix expression made from them, with its
// units), the compiled program kept for plots and tables, and a parameter's animation settings.
#include <cstdint>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "calc/measurement_object.h"
#include "calc/sampled_values.h"
#include "model/gobj.h"

// A parameter's animation settings: its parameter word holds the flags, its five reals the minimum,
// maximum, speed (amount per duration), duration in seconds and the step of the + and - keys (0 until the
// parameter has settings). Bits of the flags:
constexpr uint16_t kParameterDirectionMask = 0x3;  // 0 increasing, 1 decreasing, 2 bidirectional, 3 random
constexpr uint16_t kParameterBidirectional = 2;
constexpr uint16_t kParameterDiscrete = 0x4;

// The five reals of the settings, by index.
namespace ParameterSetting {
inline constexpr int kMinimum = 0;
inline constexpr int kMaximum = 1;
inline constexpr int kSpeed = 2;
inline constexpr int kDuration = 3;
inline constexpr int kStep = 4;
}  // namespace ParameterSetting

struct CalculationPart {
  EditTokenList edit;                // the typed definition (no tokens in a twin)
  CompiledExpressionCache compiled;  // the program plots and tables run
  int32_t notation;                  // 1: name(variable) = definition; 0: name: dependent variable = definition
  Expression expression;             // with its units; shared with the original in a twin
  SampledValueTable samples;         // a function defined by data: its samples, freed with its definition
  uint16_t parameterWord;
  double parameterReals[5];
  int32_t parameter;       // 1 for a calculation made as a parameter
  int32_t refreshRunning;  // guards the function display against re-entry
};

struct CalculationObject {
  TextObjectPart text;
  MeasurementPart value;
  CalculationPart calc;
};
constexpr uint32_t kCalculationObjectSize = sizeof(GObj) + sizeof(CalculationObject);

inline CalculationPart* CalculationPartOf(GObj* object) {
  return &static_cast<CalculationObject*>(ClassPartOf(object))->calc;
}
inline const CalculationPart* CalculationPartOf(const GObj* object) {
  return &static_cast<const CalculationObject*>(ClassPartOf(object))->calc;
}
