/*
 * Keeps two independent highlights: one hot object, which may be shown and labelled for as long as
 * it is hot, and the target of a drop session driven by callbacks. In a session, tracking picks
 * through a filter that asks the accept callback, and target changes pass through one function
 * that moves the highlights and reports to the change callback. A drop tracks once more at its own
 * point and then calls the drop or empty-drop callback. Objects are held by handle, so one that
 * has gone is noticed at the next lookup.
 */
#include "interact/tools/drop_targets.h"

#include "interact/tools/picking.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/objects/live_references.h"
#include "text/objects/text_objects.h"

namespace {

// The hot object and what it changed on the object, so that it can be put back.
struct HotObjectState {
  GObjHandle object;
  int32_t savedHidden;
  bool hoverSetHere;  // its hover bit was clear and is cleared again
  bool labelShownHere;
};

struct DropTargetState {
  DropTargetAcceptOp accept;
  DropTargetDropOp drop;
  DropTargetChangeOp change;
  DropTargetDropOp emptyDrop;
  void* context;
  int32_t mode;
  int acceptReferences;
  GObjHandle target;
  GObjHandle caption;  // the caption whose live reference reached the target
  uint32_t referenceWord;
  GObjHandle highlightedTarget;   // its hover bit was set here
  GObjHandle highlightedCaption;  // its reference highlight was set here
  GObjHandle firstRefused;
  GObjHandle referenceTarget;  // found by the last pick
  uint32_t referenceTargetWord;
};

HotObjectState& HotState() {
  static HotObjectState state{};
  return state;
}

DropTargetState& Session() {
  static DropTargetState state{};
  return state;
}

bool InToolSketchWithGivens() {
  const Sketch* sketch = CurrentSketch();
  return sketch && sketch->givenCount > 0;
}

bool ClassHasLabels(GObj* object) {
  const ObjectPredicateOp follows = GObjClassOf(object->classIndex).LabelFollowsObject;
  return follows && follows(object);
}

void ClearHover(GObj* object) {
  object->hotFlags = static_cast<uint8_t>(object->hotFlags & ~kHotFlagHot);
  InvalidateObject(object);
}

int Accepts(GObj* object) {
  const DropTargetState& s = Session();
  // Without an accept callback every object is accepted.
  return !s.accept || s.accept(object, s.mode, s.context) ? 1 : 0;
}

// Moves the highlights to the target (and the caption's reference word), stores them and tells the change
// callback; its answer, 0 without one.
int SetTarget(GObj* target, GObj* caption, uint32_t referenceWord) {
  DropTargetState& s = Session();
  GObj* previous = GObjOfHandle(s.target);
  // Old highlights go first. If the same target is set again, its hover bit is then clear, so it
  // is set and recorded as ours once more.
  if (GObj* old = GObjOfHandle(s.highlightedTarget)) ClearHover(old);
  if (GObj* old = GObjOfHandle(s.highlightedCaption); old && HasTextObjectPart(old)) {
    TextObjectPartOf(old)->highlightedReference = 0;
    InvalidateObject(old);
  }
  s.highlightedTarget = 0;
  s.highlightedCaption = 0;
  // A hover bit that is already set belongs to someone else. It is not recorded, so clearing our
  // highlight later leaves it on.
  if (target && !(target->hotFlags & kHotFlagHot)) {
    target->hotFlags |= kHotFlagHot;
    s.highlightedTarget = target->handle;
  }
  if (caption && HasTextObjectPart(caption) && TextObjectPartOf(caption)->highlightedReference == 0) {
    // Stored one higher because 0 means no highlighted reference: word 0 becomes 1 and word 4
    // becomes 5.
    TextObjectPartOf(caption)->highlightedReference = static_cast<int32_t>(referenceWord + 1);
    s.highlightedCaption = caption->handle;
  }
  if (target) InvalidateObject(target);
  if (caption) InvalidateObject(caption);
  s.target = target ? target->handle : 0;
  s.caption = caption ? caption->handle : 0;
  s.referenceWord = caption ? referenceWord : 0;
  // Called last, so a callback that asks for the current target already gets the new one.
  return s.change ? s.change(previous, target, s.mode, s.context) : 0;
}

// A target that has gone is forgotten with its highlights, as if there had been none.
GObj* CurrentTarget() {
  DropTargetState& s = Session();
  GObj* target = GObjOfHandle(s.target);
  if (!target && s.target) {
    s.target = 0;
    s.caption = 0;
    s.referenceWord = 0;
  }
  return target;
}

int TargetPostFilter(GObj* object, const PickArguments* arguments, uint32_t) {
  DropTargetState& s = Session();
  if (s.acceptReferences && object->classIndex == ObjClass::kCaption) {
    GObj* referenced = nullptr;
    uint32_t word = 0;
    // An accepted reference lets the caption through the pick, while the referenced object is
    // noted as the real target. If the reference is refused, the caption can still be accepted for
    // itself below.
    if (HitCaptionReference(object, UnpackPoint(arguments->point), &referenced, &word) && referenced &&
        Accepts(referenced)) {
      s.referenceTarget = referenced->handle;
      s.referenceTargetWord = word;
      return 1;
    }
  }
  if (Accepts(object)) return 1;
  // Only the first refusal of a pick is kept; an empty drop hands it to its callback.
  if (!s.firstRefused) s.firstRefused = object->handle;
  return 0;
}

}  // namespace

GObj* SetHotObject(GObj* object) {
  HotObjectState& s = HotState();
  GObj* previous = GObjOfHandle(s.object);
  // When the previous object has gone there is nothing to put back, so its saved state is dropped.
  if (!previous) s = {};
  if (previous == object) return previous;
  // While the current sketch has givens, the hot object is only remembered: its label, visibility
  // and hover bit stay untouched.
  const bool toolGivens = InToolSketchWithGivens();
  if (previous && !toolGivens) {
    if (s.labelShownHere) UpdateObjectLabel(previous, 0, nullptr, 1);
    InvalidateObject(previous);
    if (previous->hiddenState != s.savedHidden) HideShowGObj(previous, s.savedHidden, 0);
    if (s.hoverSetHere) ClearHover(previous);
  }
  s = {};
  if (!object) return previous;
  s.object = object->handle;
  // Read before the object is shown below, as this is the state that gets restored when another
  // object becomes hot.
  s.savedHidden = object->hiddenState;
  if (toolGivens) return previous;
  if (LabelOf(object)->level >= kLabelRequest && !LabelShowsByDefault(object) && ClassHasLabels(object)) {
    UpdateObjectLabel(object, 1, nullptr, 1);
    s.labelShownHere = true;
  }
  if (object->hiddenState != kShown) HideShowGObj(object, kShown, 0);
  InvalidateObject(object);
  s.hoverSetHere = !(object->hotFlags & kHotFlagHot);
  object->hotFlags |= kHotFlagHot;
  return previous;
}

GObj* HotObject() { return GObjOfHandle(HotState().object); }

HotObjectOps DropTargetHotObjectOps() { return HotObjectOps{.SetHotObject = SetHotObject}; }

void BeginDropTargetSession(DropTargetAcceptOp accept, DropTargetDropOp drop, DropTargetChangeOp change,
                            DropTargetDropOp emptyDrop, void* context) {
  DropTargetState& s = Session();
  s.accept = accept;
  s.drop = drop;
  s.change = change;
  s.emptyDrop = emptyDrop;
  s.context = context;
  s.mode = 0;
  s.acceptReferences = 0;
  s.referenceTarget = 0;
  s.caption = 0;
  // A target left from an earlier session is forgotten if its object has gone. Otherwise the next
  // call removes its highlights and reports it as the previous target to the callback just
  // installed.
  CurrentTarget();
  SetTarget(nullptr, nullptr, 0);
}

void SetDropTargetAcceptsReferences(int accept) { Session().acceptReferences = accept ? 1 : 0; }

int TrackDropTargetAt(uint32_t point) {
  DropTargetState& s = Session();
  s.firstRefused = 0;
  s.referenceTarget = 0;
  const PickFilter filter{nullptr, TargetPostFilter, 0, Genus::kNone};
  uint8_t hit = 0;
  GObj* picked = PickObjectAt(point, nullptr, 1, &hit, &filter);
  GObj* target = nullptr;
  GObj* caption = nullptr;
  uint32_t word = 0;
  // A reference hit makes the referenced object the target and the picked caption its companion.
  // Otherwise the picked object itself is the target, unless the hit was on its label or axis
  // unit.
  if (GObj* referenced = GObjOfHandle(s.referenceTarget); referenced && picked) {
    target = referenced;
    caption = picked;
    word = s.referenceTargetWord;
  } else if (!(hit & (kPickOnLabel | kPickOnAxisUnit))) {
    target = picked;
  }
  GObj* current = CurrentTarget();
  // Nothing is reported while all three stay the same. Moving from word 2 to word 3 of one caption
  // does count as a change, even when both words refer to the same object.
  if (target != current || caption != GObjOfHandle(s.caption) || (caption && word != s.referenceWord))
    SetTarget(target, caption, word);
  return target ? 1 : 0;
}

void SetDropTargetMode(int32_t mode) {
  DropTargetState& s = Session();
  if (mode == s.mode) return;
  GObj* target = CurrentTarget();
  GObj* caption = GObjOfHandle(s.caption);
  const uint32_t word = s.referenceWord;
  // Clears the target under the old mode, which is why target, caption and word are copied first.
  // Going from mode 0 to 1, the change callback sees the target leave in mode 0 and, if it is
  // accepted again, return in mode 1.
  EndDropTargetSession();
  s.mode = mode;
  if (target && Accepts(target)) SetTarget(target, caption, word);
}

int DropOnTargetAt(void* out, uint32_t point) {
  // Tracking again makes the target and the first refused object match the drop point, not the
  // last pointer move.
  TrackDropTargetAt(point);
  DropTargetState& s = Session();
  if (GObj* target = CurrentTarget()) {
    if (s.drop) s.drop(target, GObjOfHandle(s.caption), s.mode, s.context, out);
    return 1;
  }
  if (!s.emptyDrop) return 0;
  // The refused object, or null, is passed in the target's place, and the drop still counts as
  // handled.
  s.emptyDrop(GObjOfHandle(s.firstRefused), nullptr, s.mode, s.context, out);
  return 1;
}

int EndDropTargetSession() {
  if (!CurrentTarget()) return 0;
  // Only the target ends here; the callbacks stay installed, which the mode change relies on. The
  // result is the change callback's answer.
  return SetTarget(nullptr, nullptr, 0);
}

int CancelDropTargetSession() {
  if (!CurrentTarget()) return 0;
  // Removed first so that the highlights go without the change being reported.
  Session().change = nullptr;
  SetTarget(nullptr, nullptr, 0);
  return 0;
}

GObj* DropTarget() { return CurrentTarget(); }

GObj* DropTargetCaption() { return CurrentTarget() ? GObjOfHandle(Session().caption) : nullptr; }
