#include "interact/commands/calculate_command.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/expression_tokens.h"
#include "calc/redefinition.h"
#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "interact/commands/construction_recipes.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/drop_targets.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"

namespace {

// "That function is the derivative of another function and cannot be edited directly. ..."
constexpr ResultCode kAlertDerivativeNotEditable = 137;
// "You cannot edit this function's equation, because it is defined by data rather than by an equation. ..."
constexpr ResultCode kAlertDataDefinedNotEditable = 427;
// "Trig function angles repeat every 2π units in radians, or every 360 units in degrees. ..."
constexpr ResultCode kAlertPlotInRadians = 142;

// The hover hints over empty space, another value and a function while the calculator is open.
constexpr int32_t kPromptClickValues = 43;
constexpr int32_t kPromptIncludeValue = 44;
constexpr int32_t kPromptIncludeFunction = 45;

// The flag mark of the objects the calculator may refer to.
constexpr int kReferableMark = MarkSlotIndex::kFlagMarkCalculation;
constexpr uint32_t kReferableBit = 1u << (kReferableMark - kFirstFlagMark);

// The recipe that plots the listed functions in the coordinate system it adds.
constexpr uint32_t kPlotFunctionsRecipe = 118;

// The calculator window of each mode: its title (string group 17) and help topic index.
struct CalculatorWindow {
  uint32_t mode;
  uint16_t title;
  uint16_t helpTopic;
};
constexpr CalculatorWindow kCalculatorWindows[] = {
    {0, 40, 39},   // New Calculation
    {1, 41, 41},   // New Function
    {2, 42, 40},   // Edit Calculation
    {3, 43, 42},   // Edit Function
    {10, 44, 43},  // Edit Parameter Definition
};

// One run of the command.
struct CalculateRun {
  Sketch* sketch = nullptr;
  uint32_t parameter = 0;
  GObj* edited = nullptr;
  ListOffset references = 0;  // the calculator's reference list
  ListOffset madeInside = 0;  // parameters made inside the calculator
  EditTokenList edit{ExpressionKind::kCalculation, 0, nullptr};
  int32_t notation = 1;
  uint16_t flags = 0;  // CalculationSpec flags of a new object
  // The creation step.
  ListOffset parents = 0;  // of the new object, from the conversion
  GObj* system = nullptr;  // of the new plot
  uint32_t madeCount = 0;

  ~CalculateRun() {
    std::free(edit.tokens);
    ListHeapFree(&references);
    ListHeapFree(&madeInside);
    ListHeapFree(&parents);
  }
};

bool IsReferableGenus(GenusIndex genus) {
  return GenusIsA(genus, Genus::kMeasurement) || GenusIsA(genus, Genus::kFunction);
}

// Marks what the calculator may refer to: values and functions, except the edited object and the objects that
// depend on it.
void MarkReferableObjects(Sketch* sketch, GObj* edited) {
  ClearMark(kReferableMark);
  const uint32_t visit = ++sketch->generationCounter;
  if (edited) edited->visitMark = visit;
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    if (object == edited) continue;
    uint32_t count = 0;
    const uint32_t* parents = ListElements(object->parents, &count);
    bool dependant = false;
    for (uint32_t i = 0; i < count && !dependant; ++i) {
      const GObj* parent = GObjOfHandle(parents[i]);
      dependant = parent && parent->visitMark == visit;
    }
    if (dependant) {
      object->visitMark = visit;
      continue;
    }
    if (IsReferableGenus(object->genus)) MarkForTransform(kReferableMark, object, nullptr, 0);
  }
}

bool IsReferable(const GObj* object) { return object && (object->markBits & kReferableBit) != 0; }

// The index of the object in the list, appended when absent; false when memory is short.
bool IndexInList(ListOffset* list, GObj* object, uint32_t* index) {
  uint32_t count = 0;
  const uint32_t* elements = ListElements(*list, &count);
  for (uint32_t i = 0; elements && i < count; ++i) {
    if (elements[i] == object->handle) {
      *index = i;
      return true;
    }
  }
  *index = count;
  return ListHeapAppend(list, object->handle) != 0;
}

// --- the drop target while the calculator is open ---

int AcceptReferable(GObj* object, int32_t, void*) { return IsReferable(object) ? 1 : 0; }

int DropReference(GObj* target, GObj*, int32_t, void* context, void* out) {
  auto* run = static_cast<CalculateRun*>(context);
  uint32_t index = 0;
  if (!target || !IndexInList(&run->references, target, &index) || index > kTokenOperandMask) return 0;
  if (IsShownObject(target) && target->nextSelected == kGObjUnlinked) SelectGObj(target);
  const bool function = GenusIsA(target->genus, Genus::kFunction);
  TheCalcEditor().droppedToken = static_cast<uint16_t>((function ? EditToken::kCall : EditToken::kValue) + index);
  // The calculator inserts the token when it runs the click's value.
  if (out) *static_cast<int (**)(void*)>(out) = InsertDroppedCalcToken;
  return 1;
}

int ReferenceTargetChanged(GObj*, GObj* target, int32_t, void*) {
  ScheduleStatusPrompt(!target                                     ? kPromptClickValues
                       : GenusIsA(target->genus, Genus::kFunction) ? kPromptIncludeFunction
                                                                   : kPromptIncludeValue);
  return 0;
}

// --- the creation step ---

// By index: the parameters made inside the calculator, taken over; the calculation or function; its plot.
GObj* MakeCalculated(int index, void* context, uint16_t* status) {
  auto* run = static_cast<CalculateRun*>(context);
  const uint32_t i = static_cast<uint32_t>(index);
  if (i < run->madeCount) {
    *status = kCreatedNew;
    return GObjOfHandle(ListElementAt(run->madeInside, i));
  }
  if (i == run->madeCount) {
    CalculationSpec spec{};
    if (!InitExpressionRecord(run->edit.kind, &spec)) return nullptr;
    std::free(spec.tokens);
    spec.tokens = run->edit.tokens;
    spec.count = run->edit.count;
    spec.flags = run->flags;
    run->edit.tokens = nullptr;
    run->edit.count = 0;
    ListOffset parents = 0;
    if (run->parents && !ListHeapCopyList(run->parents, &parents)) {
      std::free(spec.tokens);
      return nullptr;
    }
    const ConstraintIndex method =
        run->edit.kind == ExpressionKind::kCalculation ? Method::kCalculation : Method::kFunction;
    return NewGObj(kShown, method, parents, &spec, 0, 1, 0, status);
  }
  GObj* function = GObjOfHandle(ListElementAt(run->madeInside, run->madeCount));
  ListOffset parents = 0;
  if (!function || !ListHeapAppend(&parents, function->handle) || !ListHeapAppend(&parents, run->system->handle)) {
    ListHeapFree(&parents);
    return nullptr;
  }
  return NewGObj(kShown, Method::kFunctionPlot, parents, nullptr, 0, 1, 0, status);
}

// Parameters made inside the calculator are left to the cancel's clean-up; the others roll back as usual.
void RollbackCalculated(int index, void* context, GObj* object, uint16_t status) {
  auto* run = static_cast<CalculateRun*>(context);
  if (static_cast<uint32_t>(index) < run->madeCount) return;
  RollbackCreatedObject(index, context, object, status);
}

// Deletes the parameters made inside the calculator that are still there.
void DeleteMadeInside(CalculateRun* run) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(run->madeInside, &count);
  std::vector<GObj*> made;
  for (uint32_t i = 0; handles && i < count; ++i)
    if (GObj* object = GObjOfHandle(handles[i])) made.push_back(object);
  ListHeapFree(&run->madeInside);
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if ((*it)->nextSelected != kGObjUnlinked) DeselectGObj(*it);
    InvalidateObject(*it);
    DestroyGObj(*it, 1, 1);
  }
}

// The newest selected calculation or function.
GObj* SelectedCalculation(Sketch* sketch) {
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
    if (o->classIndex == ObjClass::kCalculation) return o;
  return nullptr;
}

// The selected referable objects, the earliest selected first.
std::vector<GObj*> SelectedReferable(Sketch* sketch) {
  std::vector<GObj*> found;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected)
    if (IsReferable(o)) found.insert(found.begin(), o);
  return found;
}

// Runs the calculator over the run's expression; true when the user confirmed it.
bool RunCalculator(CalculateRun* run, const std::u16string& heading) {
  if (!BeginCalcEditing(&run->edit, &run->references, heading.c_str(), run->notation)) return false;
  TheCalcEditor().madeInside = &run->madeInside;
  TheCalcEditor().edited = run->edited;
  BeginDropTargetSession(AcceptReferable, DropReference, ReferenceTargetChanged, nullptr, run);
  const bool confirmed = Host().RunCalculatorDialog(&TheCalcEditor(), CalculatorWindowValue(run->parameter));
  CurrentSketchScope current(run->sketch);
  CancelDropTargetSession();
  ResetStatusPrompt(0);
  ClearMark(kReferableMark);
  const int32_t kind = run->edit.kind;
  std::free(run->edit.tokens);
  run->edit = {kind, 0, nullptr};
  EndCalcEditing(confirmed ? &run->edit : nullptr, &run->notation);
  return confirmed && run->edit.count > 0;
}

// New Parameter…: the Parameter dialog makes the parameter, and one creation step records it.
ResultCode NewParameter(CalculateRun* run) {
  const CalcParameterOps& ops = CalcParameterServices();
  constexpr int32_t kTokenRoom = 39;
  auto* tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * kTokenRoom));
  int32_t count = 0;
  if (!tokens ||
      !ops.NumberToEditTokens(kTokenRoom, static_cast<int32_t>(ToU32(Genus::kMeasurement)), 1.0, tokens, &count)) {
    std::free(tokens);
    return kResultFailed;
  }
  CalculationSpec spec{};
  spec.kind = ExpressionKind::kCalculation;
  spec.count = count;
  spec.tokens = tokens;
  spec.flags = run->flags;
  char16_t label[256] = {};
  GObj* parameter = nullptr;
  const int confirmed = ops.RunParameterDialog(&spec, label, &parameter);
  CurrentSketchScope current(run->sketch);
  std::free(spec.tokens);
  if (!confirmed || !parameter) return kResultCancelled;
  if (!ListHeapAppend(&run->madeInside, parameter->handle)) {
    DeleteMadeInside(run);
    return kResultOutOfMemory;
  }
  run->madeCount = 1;
  if (!CreateGObjBatch(1, 0, 1, MakeCalculated, RollbackCalculated, run, kUndoGenusFromSelection)) {
    DeleteMadeInside(run);
    return kResultOutOfMemory;
  }
  ListHeapFree(&run->madeInside);
  return kResultOk;
}

ResultCode Calculate(CalculateRun* run) {
  Sketch* sketch = run->sketch;
  const uint32_t parameter = run->parameter;
  const bool edit = parameter & CalculateBit::kEdit;
  const bool function = parameter & CalculateBit::kFunction;
  const bool plot = !edit && function && (parameter & CalculateBit::kPlot);
  std::u16string heading;
  if (edit) {
    GObj* object = SelectedCalculation(sketch);
    if (!object) return kResultFailed;
    if (GenusIsA(object->genus, Genus::kDerivative)) {
      ShowAlert(kAlertDerivativeNotEditable, 0);
      return kResultCancelled;
    }
    if (GenusIsA(object->genus, Genus::kDataDefinedFunction)) {
      ShowAlert(kAlertDataDefinedNotEditable, 0);
      return kResultCancelled;
    }
    run->edited = object;
    const CalculationPart& calc = *CalculationPartOf(object);
    run->edit.kind = calc.edit.kind;
    run->notation = calc.notation;
    if (calc.edit.count > 0) {
      run->edit.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * calc.edit.count));
      if (!run->edit.tokens) return kResultOutOfMemory;
      std::copy(calc.edit.tokens, calc.edit.tokens + calc.edit.count, run->edit.tokens);
      run->edit.count = calc.edit.count;
    }
    // The references keep their numbers: the list starts with the object's own parents.
    if (object->parents && !ListHeapCopyList(object->parents, &run->references)) return kResultOutOfMemory;
    int length = 0;
    if (const char16_t* label = GetLabelText(object, kLabelAutomatic, &length); label && length > 0)
      heading.assign(label, static_cast<size_t>(length));
  } else if (function) {
    run->edit.kind = ExpressionKind::kYOfX;
    int made = 0;
    GObj* system = FindMarkedObject(kGridSquare, 0, 0, 0, &made, 0, 0, 0);
    if (system && system->classIndex == ObjClass::kCoordinateSystem &&
        CoordinateSystemOf(system).gridForm == kGridPolar)
      run->edit.kind = ExpressionKind::kROfTheta;
    run->notation = sketch->preferences.functionNotation ? 0 : 1;
    run->flags = run->notation ? 0 : kCalculationEquationForm;
    // The calculator shows the name the new function will be given: the next automatic label of functions,
    // the counters left as they are.
    LabelCounterTable counters;
    CopyLabelAlphabetTable(counters, sketch->labels.counters);
    char16_t next[kAutoLabelRoom] = {};
    NextAutoLabel(next, static_cast<int>(ObjClass::kCalculation));
    CopyLabelAlphabetTable(sketch->labels.counters, counters);
    heading = next[0] ? std::u16string(next) : std::u16string(u"f");
  } else {
    run->edit.kind = ExpressionKind::kCalculation;
    run->flags = sketch->preferences.parameterEditBoxes ? kCalculationParameter : 0;
    if (parameter & CalculateBit::kParameter) return NewParameter(run);
  }

  MarkReferableObjects(sketch, run->edited);
  for (GObj* o : SelectedReferable(sketch)) {
    uint32_t index = 0;
    if (!IndexInList(&run->references, o, &index)) {
      ClearMark(kReferableMark);
      return kResultOutOfMemory;
    }
  }
  const bool confirmed = RunCalculator(run, heading);
  // The calculator's idle ticks may leave another sketch current, or none: the command goes on where it ran.
  CurrentSketchScope current(sketch);
  if (!confirmed) return kResultCancelled;
  if (!InsertImplicitMultiplication(&run->edit)) return kResultOutOfMemory;
  // The references are renumbered to the objects the expression reads, which become the parents.
  Expression expression{};
  int32_t error = 0;
  if (EditTokensToExpression(&run->edit, run->references, &expression, &run->parents, nullptr, &error) !=
      ConversionResult::kConverted)
    return kResultFailed;
  if (edit) {
    const ListOffset parents = run->parents;
    run->parents = 0;
    return RedefineObjectUndoably(run->edited, parents, &run->edit, &expression, run->notation, &run->madeInside);
  }
  FreeExpression(&expression);

  int horizontal = 0, vertical = 0;
  if (plot) {
    const int32_t unit = sketch->preferences.angleUnit;
    AngleUseOfFunction(&run->edit, &horizontal, &vertical, kAlertPlotInRadians);
    const bool polar = run->edit.kind == ExpressionKind::kROfTheta || run->edit.kind == ExpressionKind::kThetaOfR;
    const int grid = polar ? kGridPolar : horizontal || vertical ? kGridRectangular : kGridSquare;
    int made = 0;
    run->system = FindMarkedObject(grid, horizontal, vertical, 1, &made, 0, 0, 0);
    if (!run->system) {
      if (sketch->preferences.angleUnit != unit) {
        sketch->preferences.angleUnit = unit;
        RecomputeAllObjects(0);
      }
      return kResultFailed;
    }
  }
  uint32_t made = 0;
  ListCount(run->madeInside, &made);
  run->madeCount = made;
  // The new object's handle is kept after the parameters for the plot's step.
  const uint16_t count = static_cast<uint16_t>(made + 1 + (plot ? 1 : 0));
  struct PlotStep {
    static GObj* Make(int index, void* context, uint16_t* status) {
      auto* r = static_cast<CalculateRun*>(context);
      GObj* object = MakeCalculated(index, context, status);
      if (object && static_cast<uint32_t>(index) == r->madeCount && !ListHeapAppend(&r->madeInside, object->handle)) {
        RollbackCreatedObject(index, context, object, *status);
        return nullptr;
      }
      return object;
    }
  };
  GObj* last = CreateGObjBatch(1, 0, count, PlotStep::Make, RollbackCalculated, run, kUndoGenusFromSelection);
  if (!last) return kResultOutOfMemory;
  ListHeapFree(&run->madeInside);
  return kResultOk;
}

}  // namespace

uint32_t CalculatorWindowValue(uint32_t parameter) {
  const uint32_t mode = parameter & CalculateBit::kModeMask;
  for (const CalculatorWindow& w : kCalculatorWindows)
    if (w.mode == mode) return w.title | (uint32_t{w.helpTopic} << 16);
  return kCalculatorWindows[0].title | (uint32_t{kCalculatorWindows[0].helpTopic} << 16);
}

ResultCode CalculateCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // The calculator's idle ticks may leave another sketch current, or none: the run ends in its own sketch,
  // whose list heap holds the run's lists.
  CurrentSketchScope current(sketch);
  LabelCounterTable counters;
  CopyLabelAlphabetTable(counters, sketch->labels.counters);
  // The labels the new objects took go back with their step: undone, the next ones are named the same again.
  LabelChangeRecorder labels;
  CalculateRun run;
  run.sketch = sketch;
  run.parameter = parameter;
  const ResultCode result = Calculate(&run);
  SetCurrentSketch(sketch, nullptr);
  if (result != kResultOk) {
    DeleteMadeInside(&run);
    CopyLabelAlphabetTable(sketch->labels.counters, counters);
  } else {
    labels.AddToLastUndoEntry();
  }
  return result;
}

ResultCode PlotFunctionCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  int grid = -1;
  int allHorizontal = 1, allVertical = 1;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) {
    if (!IsFunctionObject(o)) continue;
    ExpressionDefinition definition{};
    const bool typed = FunctionDefinitionOf(o, &definition) && definition.expression;
    const int32_t kind = CalculationPartOf(o)->edit.kind;
    const bool polar = typed && (kind == ExpressionKind::kROfTheta || kind == ExpressionKind::kThetaOfR);
    grid = std::max(grid, polar ? static_cast<int>(kGridPolar) : static_cast<int>(kGridSquare));
    int horizontal = 0, vertical = 0;
    if (typed) AngleUseOfFunction(&CalculationPartOf(o)->edit, &horizontal, &vertical, kAlertPlotInRadians);
    allHorizontal &= horizontal ? 1 : 0;
    allVertical &= vertical ? 1 : 0;
  }
  if (grid < 0) return kResultFailed;
  return ConstructFromRecipeIn(kPlotFunctionsRecipe, RecipeSystem{grid, allHorizontal, allVertical});
}

void CalcTimerStep() {
  RunIdleTasksAdaptive();
  if (RenderServices().FlushSketchViews) RenderServices().FlushSketchViews(0);
}
