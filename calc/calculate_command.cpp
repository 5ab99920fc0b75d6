/*
 * Turns the expression confirmed in the calculator into a new sketch object. CalculateCommand
 * gathers the parents from the selection, runs the dialog between BeginCalcEditing and
 * EndCalcEditing, checks that the edited tokens convert, and then hands MakeCalculation to
 * CreateGObjBatch. The parents list and the tokens travel together in one NewCalculation, and the
 * command releases whatever is still in it before returning.
 */
#include "calc/calculate_command.h"

#include <cstdlib>

#include "calc/calc_editor.h"
#include "calc/calculation_object.h"
#include "calc/expression_tokens.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/sketch.h"
#include "model/undo_log.h"

namespace {

struct NewCalculation {
  ListOffset parents;
  EditTokenList edit;
  int32_t kind;
};

GObj* MakeCalculation(int, void* context, uint16_t* status) {
  auto* made = static_cast<NewCalculation*>(context);
  CalculationSpec spec{};
  if (!InitExpressionRecord(made->kind, &spec)) return nullptr;
  // The record arrives with a one-token definition of its own, which must be freed before the
  // edited tokens take its place.
  std::free(spec.tokens);
  spec.tokens = made->edit.tokens;
  spec.count = made->edit.count;
  // The record now owns the tokens; clearing them here keeps the final free in CalculateCommand
  // from releasing them a second time.
  made->edit.tokens = nullptr;
  made->edit.count = 0;
  ListOffset parents = 0;
  // The new object gets its own copy of the list, because the command frees the original after the
  // batch.
  if (made->parents && !ListHeapCopyList(made->parents, &parents)) {
    std::free(spec.tokens);
    return nullptr;
  }
  const ConstraintIndex method = made->kind == ExpressionKind::kCalculation ? Method::kCalculation : Method::kFunction;
  return NewGObj(kShown, method, parents, &spec, 0, 1, 0, status);
}

}  // namespace

ResultCode CalculateCommand(uint32_t parameter) {
  const uint32_t mode = parameter & kCalculateModeMask;
  if (mode != kCalculateNewCalculation && mode != kCalculateNewFunction) {
    // Editing a definition and plotting a new function are not offered here yet.
    Host().Beep();
    return kResultFailed;
  }
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  NewCalculation made{};
  made.kind = mode == kCalculateNewFunction ? ExpressionKind::kYOfX : ExpressionKind::kCalculation;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    const GenusIndex genus = EffectiveGenus(o);
    if ((GenusIsA(genus, Genus::kMeasurement) || GenusIsA(genus, Genus::kFunction)) &&
        !ListHeapAppend(&made.parents, o->handle)) {
      ListHeapFree(&made.parents);
      return kResultOutOfMemory;
    }
  }
  EditTokenList empty{made.kind, 0, nullptr};
  if (!BeginCalcEditing(&empty, &made.parents, u"f", 1)) {
    ListHeapFree(&made.parents);
    return kResultOutOfMemory;
  }
  const bool confirmed = Host().RunCalculatorDialog(&TheCalcEditor(), parameter);
  made.edit = EditTokenList{made.kind, 0, nullptr};
  EndCalcEditing(confirmed ? &made.edit : nullptr, nullptr);
  ResultCode result = kResultCancelled;
  // The calculator's idle ticks may leave another sketch current: the calculation goes where the command ran.
  CurrentSketchScope current(sketch);
  // An empty definition confirmed with OK leaves the result at cancelled.
  if (confirmed && made.edit.count > 0 && InsertImplicitMultiplication(&made.edit)) {
    int32_t error = 0;
    // With null outputs this only tests whether the tokens convert; InstallDefinition converts
    // them again when it builds the object.
    if (EditTokensToExpression(&made.edit, made.parents, nullptr, nullptr, nullptr, &error) ==
        ConversionResult::kConverted) {
      result = CreateGObjBatch(1, 0, 1, MakeCalculation, RollbackCreatedObject, &made, kUndoGenusFromSelection)
                   ? kResultOk
                   : kResultOutOfMemory;
    } else {
      result = kResultFailed;
    }
  }
  std::free(made.edit.tokens);
  ListHeapFree(&made.parents);
  return result;
}
