/*
 * Replaces the definition of a calculation or function by exchanging it with one held in a packed
 * record, so running the same exchange again restores the old state. RedefineObjectUndoably
 * collects the entries, writes them to a record and hands that to the undo log, which calls back
 * through the operations at the end; RedefineInPlace runs the same record once and drops it.
 * Parents lists, tokens and expressions have one owner at a time: the caller's entry, the record
 * or the object. After the exchange come reordering, units, texts and recomputation, in that
 * order, since later steps read what earlier ones set.
 */
#include "calc/redefinition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/expression_tokens.h"
#include "calc/expression_units.h"
#include "calc/function_plots.h"
#include "calc/measurement_display.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/object_handles.h"
#include "kinds/undo_payload.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "text/objects/text_objects.h"

namespace {

// "Changing a calculation's dimension may affect existing objects that depend on the dimension of the
// result."
constexpr ResultCode kAlertUnitChange = 128;

constexpr uint32_t kCountBytes = 4;
constexpr uint32_t kEntryWords = 5;
// An entry takes 20 bytes. The parents word holds the list offset itself, while tokens and
// expression are too large for a word and sit in a separate block reached through a handle.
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

// Entry 1, word 2 lies at 4 + 1 * 20 + 4 * 2 = byte 32 of the payload.
uint8_t* WordOf(uint8_t* payload, uint32_t entry, uint32_t word) {
  return payload + kCountBytes + entry * kEntryBytes + 4 * word;
}

// The made objects' count word, followed by their handles.
uint8_t* MadeWords(uint8_t* payload) { return payload + kCountBytes + Load32(payload) * kEntryBytes; }

bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

// Brings the made objects back into the page, the last first so that each finds the object it followed; false
// (those brought back taken out again) when one cannot come back.
bool ReinsertMadeObjects(uint8_t* payload) {
  uint8_t* words = MadeWords(payload);
  const uint32_t made = Load32(words);
  for (uint32_t i = made; i-- > 0;) {
    GObj* object = GObjOfHandle(Load32(words + 4 * (i + 1)));
    if (!object || InPage(object)) continue;
    if (ReinsertGObj(object) != kResultOk) {
      // Only indexes above i have been handled so far, because the loop runs downwards; these are
      // taken out again so that a failed redo does not leave half of the objects in the page.
      for (uint32_t j = i + 1; j < made; ++j) {
        GObj* back = GObjOfHandle(Load32(words + 4 * (j + 1)));
        if (back && InPage(back)) RemoveCreatedGObj(back, 2);
      }
      return false;
    }
  }
  return true;
}

// Runs first to last, the mirror of ReinsertMadeObjects: three objects leave as 0, 1, 2 and return
// as 2, 1, 0. Handles that no longer name an object, and objects already out of the page, are
// passed over.
void RemoveMadeObjects(uint8_t* payload) {
  uint8_t* words = MadeWords(payload);
  const uint32_t made = Load32(words);
  for (uint32_t i = 0; i < made; ++i) {
    GObj* object = GObjOfHandle(Load32(words + 4 * (i + 1)));
    if (object && InPage(object)) RemoveCreatedGObj(object, 2);
  }
}

// Frees what the two structures point to, not the structures themselves, which may be fields of an
// entry or of a saved block. The token pointer and count are reset so that nothing refers to the
// freed array.
void FreeDefinitionParts(EditTokenList* edit, Expression* expression) {
  std::free(edit->tokens);
  edit->tokens = nullptr;
  edit->count = 0;
  FreeExpression(expression);
}

// Two mismatched results count as the same whatever their powers, since neither has a usable unit.
// A mismatch on one side only is a difference, even with equal powers.
bool SameUnits(const UnitDimensions& a, const UnitDimensions& b) {
  return (a.angle == b.angle && a.length == b.length && a.mismatch == b.mismatch) || (a.mismatch && b.mismatch);
}

// Functions share the object class with calculations, so the class alone does not decide; the kind
// of the edit tokens does.
bool IsCalculationObject(const GObj* object) {
  return object && object->classIndex == ObjClass::kCalculation &&
         CalculationPartOf(object)->edit.kind == ExpressionKind::kCalculation;
}

// Exchanges one entry with its object's definition; false (everything put back) when the object's new parents
// cannot be joined.
bool SwapEntry(uint8_t* payload, uint32_t entry, GObj* object, SavedDefinition* saved) {
  CalculationPart& calc = *CalculationPartOf(object);
  // The exchange is its own inverse: a second run puts the object and the record back exactly,
  // which the failure path below relies on. Nothing is copied or freed, so ownership of the lists
  // and arrays simply changes sides.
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
  // Unlinking has to come before the exchange, while the object still carries its old parents
  // list; afterwards the old parents could no longer be found from the object and would keep it as
  // a child.
  UnlinkFromParents(object);
  exchange();
  // The compiled form belongs to the expression that has just left the object, so it is dropped
  // before anything can evaluate with it.
  ClearCompiledExpressionCache(&calc.compiled);
  if (!JoinChildrenOfParents(object)) {
    exchange();
    // The previous parents had the object in their children lists a moment ago: they take it back.
    JoinChildrenOfParents(object);
    return false;
  }
  // A derivative stays one; other objects take the construction of their definition.
  if (object->constraintIndex != Method::kDerivative) {
    // The construction is worked out from the definition rather than stored in the record, so undo
    // and redo derive it again. A calculation without parents, such as a plain number, becomes
    // kFree; with one parent or more it becomes kCalculation, and a function with parents becomes
    // kFunction.
    uint32_t count = 0;
    ListCount(object->parents, &count);
    object->constraintIndex = count == 0                                       ? Method::kFree
                              : calc.edit.kind == ExpressionKind::kCalculation ? Method::kCalculation
                                                                               : Method::kFunction;
  }
  return true;
}

// The derivatives that depend on a function, directly or through functions that call it, each once, a
// derivative before the derivatives of it.
void CollectDependentDerivatives(GObj* function, std::vector<GObj*>* found, int depth) {
  // Ends the walk on very long chains of functions calling functions; derivatives beyond the limit
  // are not collected.
  if (depth > kExpressionNestingLimit) return;
  uint32_t count = 0;
  ListCount(function->children, &count);
  std::vector<GObj*> children;
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(ListElementAt(function->children, i));
    if (child && std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
  }
  for (GObj* child : children) {
    if (!IsFunctionObject(child)) continue;
    if (child->constraintIndex == Method::kDerivative) {
      // A derivative reached by a second path has already had its own dependants walked, so the
      // whole branch is skipped, not just the insertion.
      if (std::find(found->begin(), found->end(), child) != found->end()) continue;
      found->push_back(child);
    }
    CollectDependentDerivatives(child, found, depth + 1);
  }
}

// An entry that makes a derivative approximate again (the central difference of its function); false when
// memory is short.
bool ApproximateDerivativeEntry(GObj* derivative, RedefinitionEntry* entry) {
  GObj* function = ParentObjectAt(derivative, 0);
  EditTokenList edit{};
  ListOffset list = 0;
  if (!function || DifferentiateFunctionToEditTokens(function, 0, &edit, &list, nullptr) != kResultOk) return false;
  Expression expression{};
  ListOffset parents = 0;
  const int32_t converted = EditTokensToExpression(&edit, list, &expression, &parents, function, nullptr);
  // The list only serves the conversion, which produces a separate parents list for the entry, so
  // it is freed whether or not the conversion worked. On success the tokens, expression and
  // parents belong to the entry.
  ListHeapFree(&list);
  if (converted != ConversionResult::kConverted) {
    std::free(edit.tokens);
    return false;
  }
  *entry = {
      derivative, parents, edit, expression, CalculationPartOf(derivative)->notation, Genus::kApproximateDerivative};
  return true;
}

void FreeEntries(std::vector<RedefinitionEntry>* entries) {
  for (RedefinitionEntry& e : *entries) {
    ListHeapFree(&e.parents);
    FreeDefinitionParts(&e.edit, &e.expression);
  }
  entries->clear();
}

ResultCode ApplyRedefinitionRecord(int undo, uint32_t, uint32_t, uint8_t* payload) {
  return SwapRedefinitionRecord(payload, undo, 1);
}

// Discarded while undone, the record holds the only reference to the objects made for its definitions.
void DiscardRedefinitionRecord(int done, uint32_t, uint32_t, uint8_t* payload) {
  // When the step is in force the made objects are part of the page and must survive the loss of
  // the record. When it is undone they are outside the page, and those are destroyed here along
  // with their parents lists.
  if (!done) {
    uint8_t* words = MadeWords(payload);
    const uint32_t made = Load32(words);
    for (uint32_t i = 0; i < made; ++i) {
      GObj* object = GObjOfHandle(Load32(words + 4 * (i + 1)));
      if (!object || InPage(object)) continue;
      ListHeapFree(&object->parents);
      DestroyGObj(object, 0, 1);
    }
  }
  FreeRedefinitionRecord(payload);
}

}  // namespace

// Two entries and one made object need 4 + 2 * 20 + 4 + 4 = 52 bytes. The made count word is
// present even when no objects were made.
uint32_t RedefinitionPayloadSize(uint32_t count, uint32_t made) {
  return kCountBytes + count * kEntryBytes + 4 + 4 * made;
}

bool WriteRedefinitionPayload(RedefinitionEntry* entries, uint32_t count, uint8_t** cursor, ListOffset made) {
  std::vector<ObjectHandle> handles;
  bool allocated = true;
  // Every block and handle is obtained before any entry is touched. A shortage can then be undone
  // by releasing the handles gathered so far, and the caller still owns its entries in full.
  for (uint32_t i = 0; i < count && allocated; ++i) {
    auto* saved = static_cast<SavedDefinition*>(EngineAlloc(sizeof(SavedDefinition), AllocZeroFill));
    const ObjectHandle handle = saved ? NewObjectHandle(saved) : kNoHandle;
    if (!handle) {
      std::free(saved);
      allocated = false;
      break;
    }
    handles.push_back(handle);
  }
  if (!allocated) {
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
    // The record owns the list and arrays from here on. Clearing the entry prevents a later
    // FreeEntries from freeing them a second time; the token kind is kept, as it owns nothing.
    e.parents = 0;
    e.edit = {e.edit.kind, 0, nullptr};
    e.expression = {};
  }
  uint32_t madeCount = 0;
  const uint32_t* madeHandles = ListElements(made, &madeCount);
  uint8_t* words = MadeWords(payload);
  Store32(words, madeHandles ? madeCount : 0);
  for (uint32_t i = 0; madeHandles && i < madeCount; ++i) Store32(words + 4 * (i + 1), madeHandles[i]);
  *cursor += RedefinitionPayloadSize(count, madeHandles ? madeCount : 0);
  return true;
}

ResultCode SwapRedefinitionRecord(uint8_t* payload, int reverse, int interactive) {
  const uint32_t count = Load32(payload);
  if (!reverse && !ReinsertMadeObjects(payload)) return kResultOutOfMemory;
  std::vector<GObj*> objects;
  std::vector<UnitDimensions> previousUnits;
  ResultCode result = kResultOk;
  for (uint32_t k = 0; k < count; ++k) {
    // With three entries, applying visits 0, 1, 2 and undoing visits 2, 1, 0, so the edited object
    // at entry 0 is changed first and restored last.
    const uint32_t i = reverse ? count - 1 - k : k;
    GObj* object = GObjOfHandle(Load32(WordOf(payload, i, kObjectWord)));
    auto* saved = static_cast<SavedDefinition*>(HandleTarget(Load32(WordOf(payload, i, kDefinitionWord))));
    if (!object || !saved || object->classIndex != ObjClass::kCalculation) continue;
    if (!SwapEntry(payload, i, object, saved)) {
      result = kResultOutOfMemory;
      break;
    }
    objects.push_back(object);
    // After the swap the saved block holds the definition that was just replaced, so these are the
    // old units, kept in step with objects by index for the comparison below.
    previousUnits.push_back(saved->expression.units);
  }
  // Stands after the swaps, when the old definitions are back, and before the early return, so the
  // made objects leave even if no entry was swapped.
  if (reverse) RemoveMadeObjects(payload);
  if (objects.empty()) return result;

  NumberObjectsInOrder();
  // Starts only once every swap is done, because the new parents may stand later in the page than
  // the object, and its descendants have to follow it.
  for (GObj* object : objects) {
    ReorderAfterLatestParent(object);
    ReorderDescendants(object);
  }
  bool unitChangeReached = false;
  for (size_t k = 0; k < objects.size(); ++k) {
    GObj* object = objects[k];
    const bool unitsKept = SameUnits(previousUnits[k], CalculationPartOf(object)->expression.units);
    // A calculation with unchanged units needs only its genus set. Functions go to the other
    // branch even with equal units, and the call stands left of the && so that it runs for them
    // too; only a real change of units leads to the alert.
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

// Frees whichever definitions the record holds at that moment: the replaced ones after a swap, the
// new ones if it was never applied or has been undone. The definition in use belongs to the object
// and is not touched.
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
    // A failed write has taken nothing, so the entries still own their parts and are freed here to
    // keep the promise that they are taken over in every case.
    for (uint32_t i = 0; i < count; ++i) {
      ListHeapFree(&entries[i].parents);
      FreeDefinitionParts(&entries[i].edit, &entries[i].expression);
    }
    return kResultOutOfMemory;
  }
  // The swap runs forwards and without the alert. What is freed next is therefore the previous
  // definitions, now in the record.
  const ResultCode result = SwapRedefinitionRecord(payload, 0, 0);
  FreeRedefinitionRecord(payload);
  std::free(payload);
  return result;
}

ResultCode RedefineObjectUndoably(GObj* object, ListOffset parents, EditTokenList* edit, Expression* expression,
                                  int32_t notation, ListOffset* madeInside) {
  std::vector<RedefinitionEntry> entries;
  // The edited object goes in first, which makes it the one selected after a swap. Taking over the
  // caller's parts before any check lets each early return free them through the entries.
  entries.push_back({object, parents, *edit, *expression, notation, object ? object->genus : GenusIndex{}});
  *edit = {edit->kind, 0, nullptr};
  *expression = {};
  Sketch* sketch = CurrentSketch();
  if (!object || !sketch || object->classIndex != ObjClass::kCalculation) {
    FreeEntries(&entries);
    return kResultFailed;
  }
  const bool function = IsFunctionObject(object) != 0;
  std::vector<GObj*> derivatives;
  if (function) CollectDependentDerivatives(object, &derivatives, 0);
  for (GObj* derivative : derivatives) {
    RedefinitionEntry entry{};
    if (!ApproximateDerivativeEntry(derivative, &entry)) {
      FreeEntries(&entries);
      return kResultOutOfMemory;
    }
    entries.push_back(entry);
  }
  // The objects made inside the calculator for the definition come and go with it.
  uint32_t made = 0;
  if (madeInside) ListCount(*madeInside, &made);
  // A function whose plot form changes gives its plots the default range of the new form.
  const int32_t newForm = entries[0].edit.kind;
  const bool formChanges = function && IsFunctionKind(newForm) && newForm != CalculationPartOf(object)->edit.kind;
  uint32_t plotBytes = 0;
  // This first call has no cursor and only yields the number of plots and the bytes they need; the
  // second call, with the same form, writes the records into the space reserved from those
  // figures.
  const int32_t plots = formChanges ? ResetFunctionPlotDomains(object, newForm, nullptr, &plotBytes) : 0;

  // The record is written apart first: only then is the entry made, so that a shortage leaves no entry.
  const uint32_t count = static_cast<uint32_t>(entries.size());
  const uint32_t size = RedefinitionPayloadSize(count, made);
  auto* record = static_cast<uint8_t*>(EngineAlloc(size, 0));
  uint8_t* written = record;
  if (!record || !WriteRedefinitionPayload(entries.data(), count, &written, made ? *madeInside : 0)) {
    std::free(record);
    FreeEntries(&entries);
    return kResultOutOfMemory;
  }
  uint8_t* cursor = nullptr;
  UndoEntry* undo =
      NewUndoEntry({kUndoRedefine, UndoGenusCode(object->genus, false)}, 1 + plots, size + plotBytes, &cursor);
  if (!undo) {
    // No undo entry has taken the contents, so they are freed before the buffer.
    FreeRedefinitionRecord(record);
    std::free(record);
    return kResultOutOfMemory;
  }
  WriteUndoRecordHeader(kUndoRedefine, size, &cursor);
  std::memcpy(cursor, record, size);
  cursor += size;
  // Only the buffer goes: the byte copy in the undo entry now holds the same list offsets and
  // handles, and freeing the contents here would leave it with dead ones.
  std::free(record);
  if (plots) ResetFunctionPlotDomains(object, newForm, &cursor, nullptr);
  if (madeInside) ListHeapFree(madeInside);
  CommitUndoEntry(undo, 1);
  // Success is read from the undo position: if it does not stand at this entry after the commit,
  // the redefinition is reported as failed and the derivatives are not redone.
  if (sketch->undoPosition != undo) return kResultOutOfMemory;
  ListOffset exact = 0;
  for (GObj* derivative : derivatives) {
    // A shortage here just shortens the list. Derivatives left off it stay approximate and the
    // redefinition still counts as done.
    if (!ListHeapAppend(&exact, derivative->handle)) break;
  }
  if (exact) CreateDerivatives(&exact);
  ListHeapFree(&exact);
  return kResultOk;
}

int PropagateUnitChange(GObj* object) {
  if (!object || object->classIndex != ObjClass::kCalculation) return 0;
  if (IsCalculationObject(object)) {
    const UnitDimensions& u = CalculationPartOf(object)->expression.units;
    // Any power except 0 counts: length 2 with angle 0 takes the length precision, while length 1
    // with angle 1 is neither a length nor an angle.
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
    // A child may be listed more than once, for instance when a definition uses the same value
    // twice; it is handled a single time.
    if (child && std::find(children.begin(), children.end(), child) == children.end()) children.push_back(child);
  }
  for (GObj* child : children) {
    if (child->classIndex == ObjClass::kCalculation && child->constraintIndex == Method::kCalculation &&
        IsCalculationObject(child)) {
      CalculationPart& calc = *CalculationPartOf(child);
      // The old units are kept because the computation overwrites them. If they come out the same,
      // the change ends at this child and its own dependants are not visited.
      const UnitDimensions before = calc.expression.units;
      ComputeExpressionUnits(&calc.expression, child->parents, nullptr);
      if (!SameUnits(before, calc.expression.units)) {
        found = 1;
        PropagateUnitChange(child);
      }
    } else if (IsFunctionObject(child)) {
      // A function is no reason for attention in itself; it reports only what is found among its
      // own dependants.
      found |= PropagateUnitChange(child);
    } else if (const ConstraintRecord* method = FindConstraint(child->constraintIndex);
               method && (method->Flags & kConstraintTakesMeasuredValue)) {
      found = 1;
    }
  }
  return found;
}

UndoRecordOps RedefinitionUndoOps() { return {ApplyRedefinitionRecord, DiscardRedefinitionRecord}; }
