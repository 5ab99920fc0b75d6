#pragma once
// How a caption shows a calculation, parameter or function live: calculations and parameters as
// measurements do (value, label, ...); functions by their parts: the full equation, the label, the
// definition, the independent and the dependent variable.
#include <cstdint>

#include "text/objects/text_references.h"

struct GObj;

// The parts of a function a caption can show (option codes).
namespace FunctionPart {
inline constexpr int32_t kFullEquation = 0;
inline constexpr int32_t kDisplayTree = 1;  // the object's displayed text itself, to be flattened
inline constexpr int32_t kLabel = 10;       // code 2 too
inline constexpr int32_t kDefinition = 14;  // codes 12 and 13 too
inline constexpr int32_t kIndependentVariable = 15;
inline constexpr int32_t kDependentVariable = 16;
}  // namespace FunctionPart

// The text-reference interface of functions.
const TextRefInterface* FunctionTextRefInterface(const GObj* object);
// Class 11's: a calculation's (expression kind 4) is the measurement's, a function's FunctionTextRefInterface.
const TextRefInterface* GetCalculationTextRefInterface(const GObj* object);
