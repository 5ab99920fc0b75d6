/*
 * Stores a parameter's animation settings, classifies plain-number calculations as parameters, and
 * writes new parameter values. Settings are kept in raw units and converted through
 * RawPerSketchUnit, so what callers pass and receive depends on the current angle and distance
 * units. A new value travels from number to edit tokens to expression, and is then either swapped
 * in directly or handed to the undoable redefinition. The genus has to be right before the
 * settings are reset, because it selects both the defaults and the conversion.
 */
#include "motion/parameter_animation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "calc/expression_tokens.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "calc/redefinition.h"
#include "calc/units.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/recompute.h"
#include "text/labels/labels.h"

namespace {

// Precisions past this give the step of the finest precision the value display offers.
constexpr int32_t kFinestPrecision = 15;
// These limits apply to the numbers in sketch units, before SetParameterAnimation converts them to
// raw values.
constexpr double kDomainLimit = 1e6;
constexpr double kFastestSpeed = 500000;
constexpr double kShortestDuration = 0.001;
constexpr double kLongestDuration = 3600;
// The most digits a value shows after the point.
constexpr int32_t kLongestPrecision = 5;

// The genus alone is not enough: callers go on to read the calculation part, so the object must
// also be of the calculation class.
bool IsCalculationParameter(const GObj* object) {
  return object && object->classIndex == ObjClass::kCalculation && IsParameter(object);
}

// Raw values of the parameter's kind per sketch unit: radians per degree for an angle parameter in degrees,
// pixels per unit for a distance parameter, else 1.
double RawPerSketchUnit(const GObj* parameter) {
  if (GenusIsA(parameter->genus, Genus::kAngleParameter)) return AngleToRadians(CurrentAngleUnit(), 1.0);
  if (GenusIsA(parameter->genus, Genus::kDistanceParameter)) return DistanceUnitPixelLength(CurrentDistanceUnit());
  return 1.0;
}

// Numbers are in sketch units, because SetParameterAnimation does the conversion to raw values.
struct Defaults {
  uint16_t direction;
  double minimum, maximum, speed, step;
};

// The angle defaults, as the program has always written them (not the exact multiples of pi).
constexpr Defaults kDegrees = {kParameterIncreasing, 0, 360, 45, 5};
constexpr Defaults kRadians = {kParameterIncreasing, 0, 6.2831853071796, 0.78539816339745, 0.08726646259971667};

// The tokens of the digits of a text.
bool PutDigits(std::string_view digits, uint16_t* tokens, int32_t* at) {
  // Does not check the room in tokens; the caller must have done so. On an unexpected character it
  // returns false with the earlier tokens already written.
  for (char c : digits) {
    if (c >= '0' && c <= '9') {
      tokens[(*at)++] = static_cast<uint16_t>(EditToken::kDigit0 + (c - '0'));
    } else if (c == '.') {
      tokens[(*at)++] = EditToken::kDecimalPoint;
    } else if (c == '-') {
      tokens[(*at)++] = EditToken::kMinus;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int IsParameter(const GObj* object) {
  if (!object) return 0;
  return GenusIsA(object->genus, Genus::kParameter) || GenusIsA(object->genus, Genus::kDistanceParameter) ||
                 GenusIsA(object->genus, Genus::kAngleParameter)
             ? 1
             : 0;
}

// Reverses the scaling of SetParameterAnimation: with degrees current, a stored speed of about
// 0.7854 radians reads as 45. With kRaw the stored numbers come back unchanged.
int GetParameterAnimation(const GObj* parameter, ParameterUnits units, ParameterAnimationSettings* out) {
  if (!IsCalculationParameter(parameter) || !out) return 0;
  const CalculationPart& calc = *CalculationPartOf(parameter);
  const double perUnit = units == ParameterUnits::kRaw ? 1.0 : RawPerSketchUnit(parameter);
  const auto shown = [perUnit](double raw) { return perUnit != 0 ? raw / perUnit : 0.0; };
  out->flags = calc.parameterWord;
  out->minimum = shown(calc.parameterReals[ParameterSetting::kMinimum]);
  out->maximum = shown(calc.parameterReals[ParameterSetting::kMaximum]);
  out->speed = shown(calc.parameterReals[ParameterSetting::kSpeed]);
  // Duration is a time, so it is not scaled by the unit.
  out->duration = calc.parameterReals[ParameterSetting::kDuration];
  out->step = shown(calc.parameterReals[ParameterSetting::kStep]);
  return 1;
}

void SetParameterAnimation(int direction, GObj* parameter, int continuous, double minimum, double maximum, double speed,
                           double duration, double step) {
  if (!IsCalculationParameter(parameter)) return;
  double low = std::min(minimum, maximum), high = std::max(minimum, maximum);
  // Equal limits would leave no range to run through, so 5 and 5 become 4 and 5.
  if (low == high) low = high - 1;
  low = std::fmax(low, -kDomainLimit);
  high = std::fmin(high, kDomainLimit);
  direction &= kParameterDirectionMask;
  // A negative speed means the opposite direction: increasing at -3 is stored as decreasing at 3.
  // Any other direction is kept and only the sign is dropped.
  if (speed < 0) {
    if (direction == kParameterIncreasing) {
      direction = kParameterDecreasing;
    } else if (direction == kParameterDecreasing) {
      direction = kParameterIncreasing;
    }
    speed = -speed;
  }
  // Written as a negated test so that a NaN becomes 1 just as zero does.
  if (!(speed > 0)) speed = 1;
  speed = std::min(speed, kFastestSpeed);
  // fmin and fmax pass over a NaN operand, so a NaN duration ends up as the longest one.
  duration = std::fmax(kShortestDuration, std::fmin(duration, kLongestDuration));
  step = std::fabs(step);
  if (!(step > 0)) step = 1;

  const double perUnit = RawPerSketchUnit(parameter);
  CalculationPart& calc = *CalculationPartOf(parameter);
  // Continuous motion is stored as the absence of the discrete bit.
  calc.parameterWord = static_cast<uint16_t>(direction | (continuous ? 0 : kParameterDiscrete));
  calc.parameterReals[ParameterSetting::kMinimum] = low * perUnit;
  calc.parameterReals[ParameterSetting::kMaximum] = high * perUnit;
  calc.parameterReals[ParameterSetting::kSpeed] = speed * perUnit;
  calc.parameterReals[ParameterSetting::kDuration] = duration;
  calc.parameterReals[ParameterSetting::kStep] = step * perUnit;
}

void ResetParameterAnimation(GObj* parameter, int32_t precision) {
  if (!IsCalculationParameter(parameter)) return;
  // The step matches the last digit shown: precision 2 gives 0.01, and a negative precision gives
  // 1.
  const double keyStep =
      precision >= 0 ? std::pow(10.0, -static_cast<double>(std::min(precision, kFinestPrecision))) : 1.0;
  Defaults d{kParameterBidirectional, -100, 100, 1, keyStep};
  if (GenusIsA(parameter->genus, Genus::kAngleParameter)) {
    // An angle parameter takes the whole table for the current unit, so the step derived from the
    // precision is dropped; a distance parameter changes only its minimum.
    d = CurrentAngleUnit() == 0 ? kRadians : kDegrees;
  } else if (GenusIsA(parameter->genus, Genus::kDistanceParameter)) {
    d.minimum = 0;
  }
  SetParameterAnimation(d.direction, parameter, 1, d.minimum, d.maximum, d.speed, 1, d.step);
}

// Writes the value as a user could type it, with an exponent spelled out as a multiplication by a
// power of ten. So 1.5e-7 becomes the tokens 1 . 5 * 1 0 ^ - 7. The count is set only on success,
// so a caller must ignore the tokens when 0 is returned.
int NumberToEditTokens(int32_t capacity, GenusIndex genus, double value, uint16_t* tokens, int32_t* count) {
  if (!std::isfinite(value) || !tokens || !count) return 0;
  // The shortest form of 16 significant digits, as "%.16g" writes it in the C locale.
  char text[40];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
  if (written.ec != std::errc()) return 0;
  std::string_view all(text, static_cast<size_t>(written.ptr - text));
  std::string_view mantissa = all, exponent;
  bool negativeExponent = false;
  if (const size_t e = all.find('e'); e != std::string_view::npos) {
    mantissa = all.substr(0, e);
    exponent = all.substr(e + 1);
    negativeExponent = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  }
  // Zeros are dropped only behind a decimal point; those of a whole number such as 100 are
  // significant.
  if (mantissa.find('.') != std::string_view::npos) {
    while (mantissa.back() == '0') mantissa.remove_suffix(1);
    if (mantissa.back() == '.') mantissa.remove_suffix(1);
  }
  const size_t exponentLength = exponent.empty() ? 0 : 1 + (negativeExponent ? 1 : 0) + exponent.size();
  const int32_t length = static_cast<int32_t>(mantissa.size() + exponentLength);
  // The 5 leaves room for a unit token and the four tokens of the multiplication by ten to a
  // power. For 1.5e-7 the length is 6, so 11 places are required and at most ten are used.
  if (capacity < length + 5) return 0;

  int32_t at = 0;
  if (!PutDigits(mantissa, tokens, &at)) return 0;
  // The unit follows the mantissa directly, ahead of any power of ten.
  if (GenusIsA(genus, Genus::kDistanceParameter)) {
    tokens[at++] = static_cast<uint16_t>(EditToken::kDistanceUnit + CurrentDistanceUnit());
  } else if (GenusIsA(genus, Genus::kAngleParameter)) {
    tokens[at++] = static_cast<uint16_t>(EditToken::kAngleUnit + CurrentAngleUnit());
  }
  if (!exponent.empty()) {
    tokens[at++] = EditToken::kMultiply;
    tokens[at++] = EditToken::kDigit0 + 1;
    tokens[at++] = EditToken::kDigit0;
    tokens[at++] = EditToken::kPower;
    if (negativeExponent) tokens[at++] = EditToken::kMinus;
    if (!PutDigits(exponent, tokens, &at)) return 0;
  }
  *count = at;
  return 1;
}

namespace {

// The edit tokens and expression of a parameter's new value; false (nothing held) when it cannot be written.
bool ValueDefinition(const GObj* parameter, double value, EditTokenList* edit, Expression* expression) {
  uint16_t tokens[kParameterTokenCapacity];
  int32_t count = 0;
  if (!NumberToEditTokens(kParameterTokenCapacity, parameter->genus, value, tokens, &count)) return false;
  // The tokens need a heap block of their own because they outlive this call; SetParameterValue
  // later releases them with std::free.
  auto* copy = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(count)));
  if (!copy) return false;
  std::memcpy(copy, tokens, sizeof(uint16_t) * static_cast<size_t>(count));
  *edit = {ExpressionKind::kCalculation, count, copy};
  *expression = {};
  ListOffset parents = 0;
  int32_t position = 0;
  if (EditTokensToExpression(edit, 0, expression, &parents, nullptr, &position) != ConversionResult::kConverted) {
    // Frees the copy and empties the list, so the caller has nothing to release after a failure.
    std::free(edit->tokens);
    *edit = {};
    ListHeapFree(&parents);
    return false;
  }
  // A plain number refers to no object.
  ListHeapFree(&parents);
  return true;
}

// Refuses a parameter that shares its data, and one whose edit tokens are not of the calculation
// kind that ValueDefinition produces.
bool ValueSettable(const GObj* parameter) {
  return IsCalculationParameter(parameter) && !parameter->sharesData &&
         CalculationPartOf(parameter)->edit.kind == ExpressionKind::kCalculation;
}

}  // namespace

int SetParameterValue(GObj* parameter, int undoable, double value) {
  if (!undoable) return SetParameterValue(parameter, value);
  if (!ValueSettable(parameter)) return 0;
  EditTokenList edit{};
  Expression expression{};
  if (!ValueDefinition(parameter, value, &edit, &expression)) return 0;
  // The present notation is passed along so that setting a value does not alter it.
  const int32_t notation = CalculationPartOf(parameter)->notation;
  return RedefineObjectUndoably(parameter, 0, &edit, &expression, notation, nullptr) == kResultOk ? 1 : 0;
}

int IsPlainNumberExpression(const GObj* calculation) {
  if (!calculation || calculation->classIndex != ObjClass::kCalculation) return 0;
  const CalculationPart& calc = *CalculationPartOf(calculation);
  return calc.edit.kind == ExpressionKind::kCalculation && IsPlainNumberForm(calc.expression) ? 1 : 0;
}

namespace {

// A label the program made is made again, at the same level, from the alphabet of the parameter's kind (a
// function that became a parameter takes a parameter's name); a label the user gave stays.
void RebuildAutomaticLabel(GObj* parameter) {
  LabelBlock* label = LabelOf(parameter);
  // The level is saved first because it is zeroed before the rebuild, which needs it as an
  // argument.
  const int level = label->level;
  if (level <= 0 || level >= kLabelGiven) return;
  label->level = 0;
  BuildObjectLabel(parameter, level, nullptr, 1, 0);
}

}  // namespace

// Turns a plain-number calculation into a parameter whose genus follows its first token; other
// objects are left untouched. A negative precision keeps the present one, and a larger one is cut
// to 5 digits.
void SetParameterKind(int32_t precision, GObj* parameter, int reset) {
  // A function stays a function whatever its expression: only a calculation of a plain number is a parameter.
  if (!IsPlainNumberExpression(parameter)) return;
  const CalculationPart& calc = *CalculationPartOf(parameter);
  const uint16_t first = calc.expression.tokens[0] & kTokenClassMask;
  const GenusIndex genus = first == kAngleConstantToken    ? Genus::kAngleParameter
                           : first == kLengthConstantToken ? Genus::kDistanceParameter
                                                           : Genus::kParameter;
  // Compared before the genus is overwritten, since a change of kind forces new animation settings
  // even without reset.
  const bool changed = parameter->genus != genus;
  parameter->genus = genus;
  MeasurementPart& part = *MeasurementPartOf(parameter);
  if (precision >= 0) part.precision = std::min(precision, kLongestPrecision);
  // Runs after the genus and the precision are stored, because the defaults are derived from both.
  if (changed || reset) ResetParameterAnimation(parameter, part.precision);
  if (!reset) return;
  RebuildAutomaticLabel(parameter);
  // A parameter's definition is its number: named by it, the text would read "2 = 2". It is named by its label
  // (the Value page offers no original-name form for parameters).
  if (part.displayForm == kDisplayDescription) SetValueDisplayForm(parameter, kDisplayLabel);
}

int SetParameterValue(GObj* parameter, double value) {
  if (!ValueSettable(parameter)) return 0;
  CalculationPart& calc = *CalculationPartOf(parameter);
  EditTokenList edit{};
  Expression expression{};
  // The new definition is complete before anything old is freed, so a value that cannot be written
  // leaves the parameter as it was.
  if (!ValueDefinition(parameter, value, &edit, &expression)) return 0;
  std::free(calc.edit.tokens);
  calc.edit = edit;
  FreeExpression(&calc.expression);
  calc.expression = expression;
  // The cache was compiled from the old expression and has to go before the recompute below.
  ClearCompiledExpressionCache(&calc.compiled);
  ++parameter->changeStamp;
  // The genus is settled from the new expression's units before the object is recomputed.
  SetCalculationGenusFromUnits(parameter);
  RecomputeGObj(parameter, nullptr, 1);
  return 1;
}
