/*
 * Keeps captions with live references up to date during recomputation, and turns some of them into
 * plain captions for saving in older formats. CaptionMethodsScope installs the compute step for
 * Method::kTextWithReferences and puts the earlier operations back when it ends.
 * TransferTextObjectRefs is called in pairs on one object and context: the first call parks the
 * parents in context->list, the second takes them back. Nothing else may use that list slot in
 * between.
 */
#include "text/caption_methods.h"

#include "foundation/list_heap.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/live_references.h"
#include "text/text_objects.h"

void ComputeCaptionWithReferences(GObj* object, const GObjHandle*) {
  if (!object || !HasTextObjectPart(object)) return;
  const Sketch* sketch = CurrentSketch();
  // Objects being read back or rebuilt keep their references as they are.
  if (sketch && (sketch->operationCode == 2 || sketch->operationCode == 3)) return;
  const int32_t depth = sketch ? sketch->recomputeDepth : 0;
  // A shown object at depth 0 refreshes at once. A hidden one, or one at depth 1, refreshes only
  // if it has visible children and shares no data; otherwise it is marked pending. Deeper levels
  // leave even the mark untouched.
  if (object->hiddenState != kShown || depth != 0) {
    if (depth > 1) return;
    if (object->sharesData || !HasVisibleChildren(object)) {
      TextObjectPartOf(object)->refreshPending = 1;
      return;
    }
  }
  RefreshLiveReferences(object);
}

namespace {

// Handles that resolve to no object are skipped, so a caption without parents counts as referable.
bool EveryTargetReferable(const GObj* caption) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(caption->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (parent && !(GObjClassOf(parent->classIndex).ClassFlags & kClassReferableInText)) return false;
  }
  return true;
}

}  // namespace

ResultCode TransferTextObjectRefs(FlattenContext* context, GObj* object, int after) {
  if (!context || !object) return kResultOk;
  // A nonzero list is the sign that the first call changed the object; with zero the caption was
  // left alone and there is nothing to restore.
  if (after) {
    if (!context->list) return kResultOk;
    object->parents = context->list;
    context->list = 0;
    object->constraintIndex = Method::kTextWithReferences;
    object->genus = Genus::kLinkedText;
    return kResultOk;
  }
  // Only a caption in an old enough format with at least one parent that text may not refer to
  // goes on to be changed.
  if (context->settings.formatVersion > kPlainCaptionFormatVersion || object->classIndex != ObjClass::kCaption ||
      object->constraintIndex != Method::kTextWithReferences || EveryTargetReferable(object))
    return kResultOk;
  // The parents' children lists keep naming the caption: it is back before anything reads them.
  context->list = object->parents;
  object->parents = 0;
  object->constraintIndex = Method::kFree;
  object->genus = Genus::kCaption;
  return kResultSavedWithLoss;
}

// The initialisers read the current operations before the body replaces them; registering first
// would save the new ones instead.
CaptionMethodsScope::CaptionMethodsScope()
    : compute_(ConstraintAt(Method::kTextWithReferences).Compute),
      flatten_(ConstraintAt(Method::kTextWithReferences).FlattenExtra) {
  RegisterConstraintOperations(Method::kTextWithReferences, ComputeCaptionWithReferences, nullptr);
}

// Nested scopes must end in reverse order, or an outer scope's operations would be overwritten by
// stale ones.
CaptionMethodsScope::~CaptionMethodsScope() {
  RestoreConstraintOperations(Method::kTextWithReferences, compute_, flatten_);
}
