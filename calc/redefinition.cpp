#include "calc/redefinition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/expression_units.h"
#include "calc/measurement_display.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/object_handles.h"
#include "kinds/undo_payload.h"
#include "model/constraint_table.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "text/objects/text_objects.h"

namespace {

// "Changing a calculation's dimension may affect existing objects that depend on the dimension of the
// result."
constexpr ResultCode kAlertUnitChange = 128;

constexpr uint32_t kCountBytes = 4;
constexpr uint32_t kEntryWords = 5;
constexpr uint32_t kEntryBytes = 4 * kEntryWords;
// Words of an entry.
constexpr uint32_t kObjectWord = 0;
constexpr uint32_t kParentsWord = 1;
constexpr uint32_t kDefinitionWord = 2;
constexpr uint32_t kNotationWord = 3;
constexpr uint32_t kGenusWord = 4;

// The edit tokens and the expression of an entry, named by a handle in the payload.
struct SavedDefinition {
  EditTokenList edit;
  Expression expression;
};

using undo_payload::Load32;
using undo_payload::Store32;

uint8_t* WordOf(uint8_t* payload, uint32_t entry, uint32_t word) {
  return payload + kCountBytes + entry * kEntryBytes + 4 * word;
}

void FreeDefinitionParts(EditTokenList* edit, Expression* expression) {
  std::free(edit->tokens);
  edit->tokens = nullptr;
  edit->count = 0;
  FreeExpression(expression);
}

bool SameUnits(const UnitDimensions& a, const UnitDimensions& b) {
  return (a.angle == b.angle && a.length == b.length && a.mismatch == b.mismatch) || (a.mismatch && b.mismatch);
}

bool IsCalculationObject(const GObj* object) {
  return object && object->classIndex == ObjClass::kCalculation &&
         CalculationPartOf(object)->edit.kind == ExpressionKind::kCalculation;
}

// Exchanges one entry with its object's definition; false (everything put back) when the object's new parents
// cannot be joined.
bool SwapEntry(uint8_t* payload, uint32_t entry, GObj* object, SavedDefinition* saved) {
  CalculationPart& calc = *CalculationPartOf(object);
  auto exchange = [&] {
    const ListOffset parents = Load32(WordOf(payload, entry, kParentsWord));
    Store32(WordOf(payload, entry, kParentsWord), object->parents);
    object->parents = parents;
    std::swap(calc.edit, saved->edit);
    std::swap(calc.expression, saved->expression);
    const uint32_t notation = Load32(WordOf(payload, entry, kNotationWord));
    Store32(WordOf(payload, entry, kNotationWord), static_cast<uint32_t>(calc.notation));
    calc.notation = static_cast<int32_t>(notation);
    const uint32_t genus = Load32(WordOf(payload, entry, kGenusWord));
    Store32(WordOf(payload, entry, kGenusWord), ToU32(object->genus));
    object->genus = GenusIndex{genus};
  };
  InvalidateObject(object);
  UnlinkFromParents(object);
  exchange();
  ClearCompiledExpressionCache(&calc.compiled);
  if (!JoinChildrenOfParents(object)) {
    exchange();
    // The previous parents had the object in their children lists a moment ago: they take it back.
    JoinChildrenOfParents(object);
    return false;
  }
  // A derivative stays one; other objects take the construction of their definition.
  if (object->constraintIndex != Method::kDerivative) {
    uint32_t count = 0;
    ListCount(object->parents, &count);
    object->constraintIndex = count == 0                                       ? Method::kFree
                              : calc.edit.kind == ExpressionKind::kCalculation ? Method::kCalculation
                                                                               : Method::kFunction;
  }
  return true;
}

ResultCode ApplyRedefinitionRecord(int undo, uint32_t, uint32_t, uint8_t* payload) {
  return SwapRedefinitionRecord(payload, undo, 1);
}

void DiscardRedefinitionRecord(int, uint32_t, uint32_t, uint8_t* payload) { FreeRedefinitionRecord(payload); }

}  // namespace

uint32_t RedefinitionPayloadSize(uint32_t count) { return kCountBytes + count * kEntryBytes; }

bool WriteRedefinitionPayload(RedefinitionEntry* entries, uint32_t count, uint8_t** cursor) {
  std::vector<ObjectHandle> handles;
  bool made = true;
  for (uint32_t i = 0; i < count && made; ++i) {
    auto* saved = static_cast<SavedDefinition*>(EngineAlloc(sizeof(SavedDefinition), AllocZeroFill));
    const ObjectHandle handle = saved ? NewObjectHandle(saved) : kNoHandle;
    if (!handle) {
      std::free(saved);
      made = false;
      break;
    }
    handles.push_back(handle);
  }
  if (!made) {
    for (ObjectHandle handle : handles) {
      std::free(HandleTarget(handle));
      ReleaseObjectHandle(handle);
    }
    return false;
  }
  uint8_t* payload = *cursor;
  Store32(payload, count);
  for (uint32_t i = 0; i < count; ++i) {
    RedefinitionEntry& e = entries[i];
    auto* saved = static_cast<SavedDefinition*>(HandleTarget(handles[i]));
    saved->edit = e.edit;
    saved->expression = e.expression;
    Store32(WordOf(payload, i, kObjectWord), e.object ? e.object->handle : kNoHandle);
    Store32(WordOf(payload, i, kParentsWord), e.parents);
    Store32(WordOf(payload, i, kDefinitionWord), handles[i]);
    Store32(WordOf(payload, i, kNotationWord), static_cast<uint32_t>(e.notation));
    Store32(WordOf(payload, i, kGenusWord), ToU32(e.genus));
    e.parents = 0;
    e.edit = {e.edit.kind, 0, nullptr};
    e.expression = {};
  }
  *cursor += RedefinitionPayloadSize(count);
  return true;
}

ResultCode SwapRedefinitionRecord(uint8_t* payload, int reverse, int interactive) {
  const uint32_t count = Load32(payload);
  std::vector<GObj*> objects;
  std::vector<UnitDimensions> previousUnits;
  ResultCode result = kResultOk;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t i = reverse ? count - 1 - k : k;
    GObj* object = GObjOfHandle(Load32(WordOf(payload, i, kObjectWord)));
    auto* saved = static_cast<SavedDefinition*>(HandleTarget(Load32(WordOf(payload, i, kDefinitionWord))));
    if (!object || !saved || object->classIndex != ObjClass::kCalculation) continue;
    if (!SwapEntry(payload, i, object, saved)) {
      result = kResultOutOfMemory;
      break;
    }
    objects.push_back(object);
    previousUnits.push_back(saved->expression.units);
  }
  if (objects.empty()) return result;

  NumberObjectsInOrder();
  for (GObj* object : objects) {
    ReorderAfterLatestParent(object);
    ReorderDescendants(object);
  }
  bool unitChangeReached = false;
  for (size_t k = 0; k < objects.size(); ++k) {
    GObj* object = objects[k];
    const bool unitsKept = SameUnits(previousUnits[k], CalculationPartOf(object)->expression.units);
    if (IsCalculationObject(object) && unitsKept) {
      SetCalculationGenusFromUnits(object);
    } else if (PropagateUnitChange(object) && !unitsKept) {
      unitChangeReached = true;
    }
    RefreshStaleTextObject(object);
    RecomputeDependents(object);
  }
  // The object the record starts with (the edited one) ends selected.
  GObj* first = GObjOfHandle(Load32(WordOf(payload, 0, kObjectWord)));
  if (first && IsShownObject(first)) SelectGObj(first);
  if (interactive && unitChangeReached) {
    if (Sketch* sketch = CurrentSketch(); sketch && InstalledUndoServices().RedrawSketchViews)
      InstalledUndoServices().RedrawSketchViews(sketch);
    ShowAlert(kAlertUnitChange, 0);
  }
  return result;
}

void FreeRedefinitionRecord(uint8_t* payload) {
  const uint32_t count = Load32(payload);
  for (uint32_t i = 0; i < count; ++i) {
    ListOffset parents = Load32(WordOf(payload, i, kParentsWord));
    ListHeapFree(&parents);
    Store32(WordOf(payload, i, kParentsWord), 0);
    const ObjectHandle handle = Load32(WordOf(payload, i, kDefinitionWord));
    if (auto* saved = static_cast<SavedDefinition*>(HandleTarget(handle))) {
      FreeDefinitionParts(&saved->edit, &saved->expression);
      std::free(saved);
    }
    ReleaseObjectHandle(handle);
    Store32(WordOf(payload, i, kDefinitionWord), kNoHandle);
  }
}

ResultCode RedefineInPlace(RedefinitionEntry* entries, uint32_t count) {
  auto* payload = static_cast<uint8_t*>(EngineAlloc(RedefinitionPayloadSize(count), 0));
  uint8_t* cursor = payload;
  if (!payload || !WriteRedefinitionPayload(entries, count, &cursor)) {
    std::free(payload);
    for (uint32_t i = 0; i < count; ++i) {
      ListHeapFree(&entries[i].parents);
      FreeDefinitionParts(&entries[i].edit, &entries[i].expression);
    }
    return kResultOutOfMemory;
  }
  const ResultCode result = SwapRedefinitionRecord(payload, 0, 0);
  FreeRedefinitionRecord(payload);
  std::free(payload);
  return result;
}

int PropagateUnitChange(GObj* object) {
  if (!object || object->classIndex != ObjClass::kCalculation) return 0;
  if (IsCalculationObject(object)) {
    const UnitDimensions& u = CalculationPartOf(object)->expression.units;
    const bool length = !u.mismatch && u.length != 0 && u.angle == 0;
    const bool angle = !u.mismatch && u.angle != 0 && u.length == 0;
    MeasurementPartOf(object)->precision = GetValuePrecision(length, angle);
    SetCalculationGenusFromUnits(object);
    RefreshStaleTextObject(object);
  }
  // The children are read by index: passing a change on recomputes nothing that changes the list.
  int found = 0;
  uint32_t count = 0;
  ListCount(object->children, &count);
  std::vector<GObj*> children;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(ListElementAt(object->children, i));
    if (child && std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
  }
  for (GObj* child : children) {
    if (child->classIndex == ObjClass::kCalculation && child->constraintIndex == Method::kCalculation &&
        IsCalculationObject(child)) {
      CalculationPart& calc = *CalculationPartOf(child);
      const UnitDimensions before = calc.expression.units;
      ComputeExpressionUnits(&calc.expression, child->parents, nullptr);
      if (!SameUnits(before, calc.expression.units)) {
        found = 1;
        PropagateUnitChange(child);
      }
    } else if (IsFunctionObject(child)) {
      found |= PropagateUnitChange(child);
    } else if (const ConstraintRecord* method = FindConstraint(child->constraintIndex);
               method && (method->Flags & kConstraintTakesMeasuredValue)) {
      found = 1;
    }
  }
  return found;
}

UndoRecordOps RedefinitionUndoOps() { return {ApplyRedefinitionRecord, DiscardRedefinitionRecord}; }
