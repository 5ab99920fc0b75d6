/*
 * Creates derivative functions in two stages. The command first makes, as one batch, derivatives
 * defined by a central difference quotient and collects their handles; each is then differentiated
 * by rule and redefined in place, keeping the quotient where no exact result can be used. Both
 * stages share one routine that copies a postfix template and converts it to edit tokens.
 * Trigonometric functions may first raise a question about switching to radians, and a refusal is
 * kept in a flag shared by the whole file.
 */
#include "calc/derivatives/derivative_functions.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/expression_to_edit_tokens.h"
#include "calc/derivatives/postfix_tree.h"
#include "calc/derivatives/term_rewriting.h"
#include "calc/expression_tokens.h"
#include "calc/redefinition.h"
#include "calc/units.h"
#include "foundation/alerts.h"
#include "foundation/delayed_progress.h"
#include "foundation/engine_memory.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "text/labels/labels.h"

namespace {

// "Standard derivative definitions of trigonometric functions require radian angle units. Would you like to
// switch ...?" (Yes/No).
constexpr ResultCode kAlertSwitchToRadians = 144;

// The derivative of f as postfix over the parents [f], constant 0 the variable: D(f(x)).
constexpr uint16_t kExactTemplate[] = {PostfixToken::kVariable, kFunctionCallToken, PostfixToken::kDerivative};
constexpr double kExactConstants[] = {0};
// (f(x + 0.005) - f(x - 0.005)) / 0.01.
constexpr uint16_t kApproximateTemplate[] = {
    kConstantToken | 1,      PostfixToken::kVariable, PostfixToken::kAdd,      kFunctionCallToken,
    PostfixToken::kVariable, kConstantToken | 1,      PostfixToken::kSubtract, kFunctionCallToken,
    PostfixToken::kSubtract, kConstantToken | 2,      PostfixToken::kDivide,
};
// Entry 0 stands for the variable, so the step is constant 1 and the divisor constant 2. For f(x)
// = x² at 3 the quotient is (9.030025 - 8.970025) / 0.01 = 6.
constexpr double kApproximateConstants[] = {0, 0.005, 0.01};

// Set by a No to the radians question and not tied to a sketch; it stops further questions until
// SetRadiansDeclinedForDerivatives clears it.
bool gRadiansDeclined = false;

// A copy of a template in engine memory; false when memory is short.
template <size_t TokenCount, size_t ConstantCount>
bool CopyTemplate(const uint16_t (&tokens)[TokenCount], const double (&constants)[ConstantCount], Expression* out) {
  *out = {};
  // Both blocks are requested before either is checked; the record was zeroed first, so
  // FreeExpression can release whichever one succeeded.
  out->tokens = static_cast<uint16_t*>(EngineAlloc(sizeof tokens, 0));
  out->constants = static_cast<double*>(EngineAlloc(sizeof constants, 0));
  if (!out->tokens || !out->constants) {
    FreeExpression(out);
    return false;
  }
  std::memcpy(out->tokens, tokens, sizeof tokens);
  std::memcpy(out->constants, constants, sizeof constants);
  out->tokenCount = static_cast<int32_t>(TokenCount);
  out->constantCount = static_cast<int32_t>(ConstantCount);
  return true;
}

bool HasTypedDefinition(const GObj* function) {
  ExpressionDefinition definition{};
  return FunctionDefinitionOf(function, &definition) && definition.expression;
}

bool IsTrigonometricToken(uint16_t token) {
  // A single upper bound suffices because the trigonometric functions and their inverses come
  // first in the numbering.
  return (token & kTokenClassMask) == EditToken::kFunction && (token & kTokenOperandMask) <= BuiltinFunction::kArctan;
}

bool UsesTrigonometry(GObj* function, int depth) {
  // Follows calls into the called functions, so f(x) = g(x) + 1 counts when g uses a sine. The
  // operand of a call token indexes the caller's parents. Beyond the nesting limit the answer is
  // no, which also ends the recursion.
  if (!function || function->classIndex != ObjClass::kCalculation || depth > kExpressionNestingLimit) return false;
  const EditTokenList& edit = CalculationPartOf(function)->edit;
  for (int32_t i = 0; i < edit.count && edit.tokens; ++i) {
    const uint16_t token = edit.tokens[i];
    if (IsTrigonometricToken(token)) return true;
    if ((token & kTokenClassMask) == EditToken::kCall &&
        UsesTrigonometry(ParentObjectAt(function, token & kTokenOperandMask), depth + 1))
      return true;
  }
  return false;
}

// The selected functions, the earliest selected first.
std::vector<GObj*> SelectedFunctions() {
  std::vector<GObj*> functions;
  if (Sketch* sketch = CurrentSketch()) {
    for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
      // The selection list starts with the latest selected, so inserting at the front reverses it.
      if (IsFunctionObject(o)) functions.insert(functions.begin(), o);
    }
  }
  return functions;
}

struct DerivativeBatch {
  std::vector<GObj*> functions;
  ListOffset made = 0;  // the new derivatives, to be made exact
};

// The creation step of one derivative: an approximate derivative of the function, unless an equal existing
// object is reused.
GObj* CreateDerivativePlaceholder(int index, void* context, uint16_t* status) {
  auto* batch = static_cast<DerivativeBatch*>(context);
  GObj* function = batch->functions[static_cast<size_t>(index)];
  const CalculationPart& source = *CalculationPartOf(function);
  CalculationSpec spec{};
  if (!InitExpressionRecord(source.edit.kind, &spec)) return nullptr;
  // Asks at most once per batch: a Yes leaves the angle unit at 0 and a No sets the declined flag,
  // and either one silences the later calls.
  AskForRadians(function, kAlertSwitchToRadians);
  EditTokenList edit{};
  ListOffset parents = 0;
  if (DifferentiateFunctionToEditTokens(function, 0, &edit, &parents, nullptr) != kResultOk) {
    InitCalculationData(nullptr, &spec);
    return nullptr;
  }
  // The record's own token block is released before the pointer is replaced by the derivative's
  // tokens.
  std::free(spec.tokens);
  spec.tokens = edit.tokens;
  spec.count = edit.count;
  spec.kind = edit.kind;
  spec.flags = source.notation ? 0 : kCalculationEquationForm;
  GObj* derivative = NewGObj(kShown, Method::kDerivative, parents, &spec, 0, 1, 0, status);
  // A reused object is returned as it is, neither queued for exact differentiation nor labelled
  // again.
  if (!derivative || *status != kCreatedNew) return derivative;
  // An object whose handle cannot be queued is rolled back here, before null reports the failure.
  if (!ListHeapAppend(&batch->made, derivative->handle)) {
    RollbackCreatedObject(index, context, derivative, *status);
    return nullptr;
  }
  BuildObjectLabel(derivative, kLabelDerived, nullptr, 0, 0);
  return derivative;
}

void RollbackPlaceholder(int index, void* context, GObj* object, uint16_t status) {
  auto* batch = static_cast<DerivativeBatch*>(context);
  // Takes the handle off the queue first, so the second stage does not look for an object that is
  // gone.
  if (object) ListRemove(batch->made, object->handle, 1);
  RollbackCreatedObject(index, context, object, status);
}

}  // namespace

bool UsesTrigonometricFunctions(GObj* function) { return UsesTrigonometry(function, 0); }

bool AskForRadians(GObj* function, ResultCode alert) {
  Sketch* sketch = CurrentSketch();
  // The cheap tests come first, and the walk through called functions runs only when a question is
  // still possible. True means the unit was switched just now; a sketch already in radians gives
  // false.
  if (!sketch || sketch->preferences.angleUnit == 0 || gRadiansDeclined || !UsesTrigonometricFunctions(function))
    return false;
  if (AskAlert(alert, 0, 0)) {
    sketch->preferences.angleUnit = 0;
    // Values computed in the old unit are out of date as soon as the preference changes.
    RecomputeAllObjects(0);
    return true;
  }
  gRadiansDeclined = true;
  return false;
}

void AngleUseOfFunction(const EditTokenList* edit, int* horizontal, int* vertical, ResultCode alert) {
  *horizontal = *vertical = 0;
  Sketch* sketch = CurrentSketch();
  bool direct = false;
  bool inverse = false;
  for (int32_t i = 0; edit && i < edit->count && edit->tokens; ++i) {
    const uint16_t token = edit->tokens[i];
    if ((token & kTokenClassMask) != EditToken::kFunction) continue;
    const uint16_t which = token & kTokenOperandMask;
    // Sine to tangent take an angle as input, while the inverse functions below give one as
    // output; a function may do both.
    if (which <= BuiltinFunction::kTan) direct = true;
    if (which >= BuiltinFunction::kArcsin && which <= BuiltinFunction::kArctan) inverse = true;
  }
  if (!sketch || (!direct && !inverse)) return;
  if (sketch->preferences.angleUnit != 0 && !gRadiansDeclined) {
    if (AskAlert(alert, 0, 0)) {
      sketch->preferences.angleUnit = 0;
      RecomputeAllObjects(0);
    } else {
      gRadiansDeclined = true;
    }
  }
  // Values in other units than radians are not taken for angles.
  if (sketch->preferences.angleUnit != 0) return;
  const int t = direct ? 1 : 0;
  const int inv = inverse ? 1 : 0;
  // Tells which axes carry angles: for y = sin x the input does, so horizontal is 1 and vertical
  // 0; for y = arcsin x it is the reverse. With x as a function of y the two swap. In the polar
  // kinds both axes measure r, so both get the same answer: r = arcsin θ marks both.
  switch (edit->kind) {
    case ExpressionKind::kXOfY:
      *horizontal = inv, *vertical = t;
      break;
    case ExpressionKind::kROfTheta:
      *horizontal = inv, *vertical = inv;
      break;
    case ExpressionKind::kThetaOfR:
      *horizontal = t, *vertical = t;
      break;
    default:
      *horizontal = t, *vertical = inv;
      break;
  }
}

bool RadiansDeclinedForDerivatives() { return gRadiansDeclined; }
void SetRadiansDeclinedForDerivatives(bool declined) { gRadiansDeclined = declined; }

ResultCode DifferentiateFunctionToEditTokens(GObj* function, int exact, EditTokenList* out, ListOffset* parents,
                                             DelayedProgress* progress) {
  *parents = 0;
  *out = {function && function->classIndex == ObjClass::kCalculation ? CalculationPartOf(function)->edit.kind
                                                                     : ExpressionKind::kYOfX,
          0, nullptr};
  if (!function) return kDerivativeTooComplex;
  ListOffset working = 0;
  // The templates call parent 0, so the function has to be the first entry of the working list.
  if (!ListHeapAppend(&working, function->handle)) return kResultOutOfMemory;
  Expression expression{};
  const bool copied = exact ? CopyTemplate(kExactTemplate, kExactConstants, &expression)
                            : CopyTemplate(kApproximateTemplate, kApproximateConstants, &expression);
  ResultCode result = copied ? kResultOk : kResultOutOfMemory;
  // Only the exact template holds a derivative token that the rules must remove; the quotient is
  // converted directly.
  if (result == kResultOk && exact) result = DifferentiateExpression(&expression, &working, progress);
  if (result == kResultOk) result = ExpressionToEditTokens(&expression, out);
  FreeExpression(&expression);
  // On failure the working list is freed and *parents stays 0; on success the caller owns the list
  // and the tokens.
  if (result != kResultOk) {
    ListHeapFree(&working);
    return result;
  }
  *parents = working;
  return kResultOk;
}

ResultCode CreateDerivativeOf(GObj* derivative, DelayedProgress* progress) {
  GObj* function = derivative ? ParentObjectAt(derivative, 0) : nullptr;
  // Returning kResultOk without a change means the derivative keeps its quotient; the caller goes
  // on to the next one.
  if (!function || !HasTypedDefinition(function)) return kResultOk;
  // The rules differentiate in radians: in other angle units a trigonometric function keeps its central
  // difference, which measures its slope in the units in force.
  if (CurrentAngleUnit() != 0 && UsesTrigonometricFunctions(function)) return kResultOk;
  EditTokenList edit{};
  ListOffset parents = 0;
  const ResultCode result = DifferentiateFunctionToEditTokens(function, 1, &edit, &parents, progress);
  if (result != kResultOk) return result;
  Expression expression{};
  ListOffset newParents = 0;
  // The redefinition needs both the edit tokens and the expression read back from them, with
  // parents matching that expression.
  const int32_t converted = EditTokensToExpression(&edit, parents, &expression, &newParents, function, nullptr);
  ListHeapFree(&parents);
  if (converted != ConversionResult::kConverted) {
    // A result that does not read back leaves the approximate derivative.
    std::free(edit.tokens);
    return kResultOk;
  }
  // Passes on the derivative's current notation, so becoming exact does not change how its heading
  // is written.
  RedefinitionEntry entry{
      derivative, newParents, edit, expression, CalculationPartOf(derivative)->notation, Genus::kExactDerivative};
  return RedefineInPlace(&entry, 1);
}

ResultCode CreateDerivatives(ListOffset* list) {
  ResultCode result = kResultOk;
  {
    // The inner block ends the progress display before an alert can appear.
    DelayedProgressScope progress(kProgressDifferentiating, 0, 1);
    for (;;) {
      uint32_t count = 0;
      ListCount(*list, &count);
      if (count == 0) break;
      // Works from the front and removes each handle when done, so the loop ends. Handles of
      // vanished objects are skipped; after an error the failing one and the rest stay listed and
      // keep their quotients.
      const uint32_t handle = ListElementAt(*list, 0);
      if (GObj* derivative = GObjOfHandle(handle)) {
        result = CreateDerivativeOf(derivative, progress.record());
        if (result != kResultOk) break;
      }
      ListRemove(*list, handle, 1);
    }
  }
  // Running out of memory during differentiation is reported as a derivative that is too complex.
  if (result != kResultOk) ShowAlert(result == kResultOutOfMemory ? kDerivativeTooComplex : result, 0);
  return result == kResultOutOfMemory ? kDerivativeTooComplex : result;
}

ResultCode DefineDerivativeCommand() {
  DerivativeBatch batch;
  batch.functions = SelectedFunctions();
  if (batch.functions.empty()) return kResultFailed;
  const size_t count = batch.functions.size();
  GObj* last = CreateGObjBatch(1, 0, static_cast<uint16_t>(count), CreateDerivativePlaceholder, RollbackPlaceholder,
                               &batch, UndoGenusCode(Genus::kDerivative, count > 1));
  if (!last) {
    ListHeapFree(&batch.made);
    return kResultOutOfMemory;
  }
  // The result is not needed: any error has already been shown, and the derivatives exist at least
  // as quotients, so the command succeeds.
  CreateDerivatives(&batch.made);
  ListHeapFree(&batch.made);
  return kResultOk;
}
