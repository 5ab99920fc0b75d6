/*
 * Keeps texts that refer to other objects up to date when they are recomputed, centres merged
 * texts on their point, and detaches references for saving in older formats. Both compute
 * functions ask RefreshNow first and leave the text alone when it refuses. CaptionMethodsScope
 * puts them into the constraint table for its lifetime. The save hook works as a pair of calls
 * that pass the parents list through the context.
 */
#include "text/objects/caption_methods.h"

#include <algorithm>
#include <cmath>

#include "foundation/list_heap.h"
#include "model/class_flatten.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "text/objects/live_references.h"
#include "text/objects/text_objects.h"

namespace {

// Whether the references of a text may be refreshed now: while the text is hidden or its sketch recomputes a
// chain for a moment, the refresh waits (in a nested moment nothing happens; a text whose display nobody
// shown needs is only marked as waiting).
bool RefreshNow(GObj* object) {
  const Sketch* sketch = CurrentSketch();
  const int32_t depth = sketch ? sketch->recomputeDepth : 0;
  if (object->hiddenState != kShown || depth != 0) {
    // At depth 2 or more not even the pending mark is set.
    if (depth > 1) return false;
    // A hidden text with its own data and a visible child passes this test and is refreshed at
    // once, because that child shows the result.
    if (object->sharesData || !HasVisibleChildren(object)) {
      TextObjectPartOf(object)->refreshPending = 1;
      return false;
    }
  }
  return true;
}

int16_t PixelOf(double v) {
  // Infinity and NaN become 0, as converting them to an integer is undefined. Other values round
  // half up, 2.5 to 3 and -2.5 to -2, and are held within the int16 range.
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::floor(v + 0.5), -30000.0, 30000.0));
}

}  // namespace

void ComputeCaptionWithReferences(GObj* object, const GObjHandle*) {
  if (!object || !HasTextObjectPart(object)) return;
  const Sketch* sketch = CurrentSketch();
  // Objects being read back or rebuilt keep their references as they are.
  if (sketch && (sketch->operationCode == 2 || sketch->operationCode == 3)) return;
  if (RefreshNow(object)) RefreshLiveReferences(object);
}

void ComputeMergedText(GObj* object, const GObjHandle* parents) {
  if (!object || !HasTextObjectPart(object) || !parents) return;
  const GObj* point = GObjOfHandle(parents[0]);
  if (!point) return;
  const Sketch* sketch = CurrentSketch();
  if (sketch && (sketch->operationCode == 2 || sketch->operationCode == 3)) return;
  if (!RefreshNow(object)) return;
  RefreshLiveReferences(object);
  // The bounds are read only after the refresh, so a size it changed is the one that gets centred.
  // When the refresh waits, the move waits too.
  const PointD& at = PointHeadOf(point)->position;
  const int16_t x = PixelOf(at.x), y = PixelOf(at.y);
  Rect16& b = object->bounds;
  const int32_t width = b.right - b.left, height = b.bottom - b.top;
  // At x = 100 a width of 41 gives left 80 and right 121; the size itself is kept.
  const int32_t left = x - width / 2, top = y - height / 2;
  if (left == b.left && top == b.top) return;
  // Invalidated before and after the move, so both the old and the new area are redrawn.
  InvalidateObject(object);
  b.left = static_cast<int16_t>(left);
  b.top = static_cast<int16_t>(top);
  b.right = static_cast<int16_t>(left + width);
  b.bottom = static_cast<int16_t>(top + height);
  InvalidateObject(object);
}

namespace {

bool EveryTargetReferable(const GObj* caption) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(caption->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    // Handles that resolve to no object are skipped, and a caption without parents passes.
    if (parent && !(GObjClassOf(parent->classIndex).ClassFlags & kClassReferableInText)) return false;
  }
  return true;
}

}  // namespace

ResultCode TransferTextObjectRefs(FlattenContext* context, GObj* object, int after) {
  if (!context || !object) return kResultOk;
  if (after) {
    // An empty list means the first call detached nothing, so there is nothing to put back.
    if (!context->list) return kResultOk;
    object->parents = context->list;
    context->list = 0;
    object->constraintIndex = Method::kTextWithReferences;
    object->genus = Genus::kLinkedText;
    return kResultOk;
  }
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

CaptionMethodsScope::CaptionMethodsScope()
    : compute_(ConstraintAt(Method::kTextWithReferences).Compute),
      flatten_(ConstraintAt(Method::kTextWithReferences).FlattenExtra),
      mergedCompute_(ConstraintAt(Method::kTextOnPoint).Compute),
      mergedFlatten_(ConstraintAt(Method::kTextOnPoint).FlattenExtra) {
  // The initialisers have saved the previous entries by now. For texts on a point only the compute
  // function changes; the saved flatten function is passed back in.
  RegisterConstraintOperations(Method::kTextWithReferences, ComputeCaptionWithReferences, nullptr);
  RegisterConstraintOperations(Method::kTextOnPoint, ComputeMergedText, mergedFlatten_);
}

// Scopes must end in reverse order of creation, since each restores the entries it found.
CaptionMethodsScope::~CaptionMethodsScope() {
  RestoreConstraintOperations(Method::kTextWithReferences, compute_, flatten_);
  RestoreConstraintOperations(Method::kTextOnPoint, mergedCompute_, mergedFlatten_);
}
