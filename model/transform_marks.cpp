/*
 * Keeps the objects marked as input for transformations, in a fixed row of slots per sketch and as
 * flag bits on the objects. MarkSlotTable says what genus a slot accepts and how slots join into
 * groups and rival families. MarkForTransform fills a slot, and the last member of a group settles
 * the state of its start slot and empties the rest of the family. UnmarkGObj follows objects that
 * leave the page or return, keeping their slots for the return where it can. The Find functions
 * return an existing mark or choose a suitable object and, except for a plain search by
 * FindMarkedObject, mark it.
 */
#include "model/transform_marks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/host_services.h"
#include "model/class_part_heads.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/service_ops.h"

using namespace MarkSlotIndex;

// clang-format off
const MarkSlotRow MarkSlotTable[kMarkSlotCount] = {
    {Genus::kPoint, kMarkSingleSlot},                              // 0 centre
    {Genus::kStraight, kMarkSingleSlot},                           // 1 mirror
    {Genus::kNone, kMarkGroupFirst},                               // 2 vector
    {Genus::kPoint, kMarkHoldsObject},                             // 3 vector start
    {Genus::kPoint, kMarkHoldsObject | kMarkGroupLast},            // 4 vector end
    {Genus::kNone, kMarkGroupFirst | kMarkAngleFamily},            // 5 angle by three points
    {Genus::kPoint, kMarkHoldsObject | kMarkAngleFamily},          // 6 first point
    {Genus::kPoint, kMarkHoldsObject | kMarkAngleFamily},          // 7 vertex
    {Genus::kPoint, kMarkHoldsObject | kMarkGroupLast | kMarkAngleFamily},  // 8 last point
    {Genus::kNone, kMarkGroupFirst | kMarkAngleFamily},            // 9 angle by two rays or segments
    {Genus::kRayOrSegment, kMarkHoldsObject | kMarkAngleFamily},   // 10 first
    {Genus::kRayOrSegment, kMarkHoldsObject | kMarkGroupLast | kMarkAngleFamily},  // 11 second
    {Genus::kAngleMeasurement, kMarkSingleSlot | kMarkAngleFamily},  // 12 angle measurement
    {Genus::kAngleMarker, kMarkSingleSlot | kMarkAngleFamily},       // 13 angle marker
    {Genus::kMeasurement, kMarkSingleSlot | kMarkRatioFamily},       // 14 ratio measurement
    {Genus::kNone, kMarkGroupFirst | kMarkRatioFamily},            // 15 ratio of two straight objects
    {Genus::kStraight, kMarkHoldsObject | kMarkRatioFamily},       // 16 first
    {Genus::kStraight, kMarkHoldsObject | kMarkGroupLast | kMarkRatioFamily},  // 17 second
    {Genus::kNone, kMarkGroupFirst | kMarkRatioFamily},            // 18 ratio by three points
    {Genus::kPoint, kMarkHoldsObject | kMarkRatioFamily},          // 19 first
    {Genus::kPoint, kMarkHoldsObject | kMarkRatioFamily},          // 20 second
    {Genus::kPoint, kMarkHoldsObject | kMarkGroupLast | kMarkRatioFamily},  // 21 third
    {Genus::kDistanceMeasurement, kMarkSingleSlot},                // 22 first distance
    {Genus::kDistanceMeasurement, kMarkSingleSlot},                // 23 second distance
    {Genus::kCoordinateSystem, kMarkSingleSlot},                   // 24 coordinate system
};
// clang-format on

namespace {

// Command categories that follow the marked coordinate system.
constexpr int kCoordinateCommandCategories[] = {11, 1, 12};
// The default middle of a page without a readable view.
constexpr double kDefaultCentre = 100.0;
// Keeps a rounded coordinate well inside the range of int, since converting a larger double would
// be undefined.
constexpr int kScreenClamp = 30000;

bool IsSlot(int slot) { return slot >= 0 && slot < kMarkSlotCount; }
uint32_t FlagsOf(int slot) { return MarkSlotTable[slot].flags; }
// Compares the full mask rather than testing for a shared bit, so a slot that has just part of
// kMarkSingleSlot does not pass.
bool IsSingle(int slot) { return (FlagsOf(slot) & kMarkSingleSlot) == kMarkSingleSlot; }

// The first and last slot of the slot's group (a single slot is its own group).
int GroupStart(int slot) {
  while (slot > 0 && !(FlagsOf(slot) & kMarkGroupFirst)) --slot;
  // From slot 7 the walk passes 6 and stops at 5, the row flagged as the group's first.
  return slot;
}
int GroupEnd(int slot) {
  while (slot < kMarkSlotCount - 1 && !(FlagsOf(slot) & kMarkGroupLast)) ++slot;
  // From slot 5 the walk passes 6 and 7 and stops at 8, the row flagged as the group's last.
  return slot;
}

// An object exists when it is defined.
bool Exists(const GObj* object) { return object && object->defined; }

// Bit 15 of the object's mark word follows whether any slot holds it.
void RefreshSlotBit(Sketch* sketch, GObj* object) {
  if (!object) return;
  // One object may sit in several slots, and a set group start repeats its first member, so the
  // bit may be cleared only after a scan of the whole row.
  for (const MarkSlot& s : sketch->markSlots) {
    if (s.object == object) {
      object->markBits |= kMarkBitInSlot;
      return;
    }
  }
  object->markBits &= ~kMarkBitInSlot;
}

void EmptySlot(Sketch* sketch, int slot) {
  GObj* old = sketch->markSlots[slot].object;
  // The slot is emptied before the refresh; otherwise the scan would still find the old object
  // here and keep its bit. The group start is not recomputed, which is left to the caller.
  sketch->markSlots[slot] = {nullptr, kMarkEmpty};
  RefreshSlotBit(sketch, old);
}

void MarkCoordinateCommandsDirty() {
  if (!CurrentIsActive()) return;
  for (int category : kCoordinateCommandCategories) InteractionServices().MarkCommandsDirty(category);
}

// The use-marked choices of the transformation dialogs follow the group starts and the single marks that
// give a vector, an angle, a ratio or a distance.
void ReportToDialogs(int slot, bool marked) {
  // The flag number counts from kVector: the vector reports as 0 and the angle by three points,
  // three rows further on, as 3.
  switch (slot) {
    case kVector:
    case kAngleByPoints:
    case kAngleMeasurement:
    case kAngleMarker:
    case kRatioMeasurement:
    case kRatioByStraights:
    case kRatioByPoints:
    case kFirstDistance:
    case kSecondDistance:
      InteractionServices().SetObjectMarkFlag(slot - kVector, marked ? 1 : 0);
      break;
    default:
      break;
  }
}

// The group start takes the smallest state of its members; a group with an empty member empties.
void NormaliseGroup(Sketch* sketch, int slot) {
  MarkSlot* marks = sketch->markSlots;
  if (IsSingle(slot)) {
    ReportToDialogs(slot, marks[slot].state == kMarkSet);
    return;
  }
  const int start = GroupStart(slot);
  const int end = GroupEnd(slot);
  // Taking the minimum relies on kMarkEmpty being the lowest state and kMarkSet the highest, with
  // the two out states between them. Set, out, set gives out; set, empty, set gives empty. The
  // start slot's own old state plays no part.
  int32_t state = kMarkSet;
  for (int i = start + 1; i <= end; ++i) state = std::min(state, marks[i].state);
  marks[start].state = state;
  if (state == kMarkSet) {
    marks[start].object = marks[start + 1].object;
  } else {
    // Cleared before the members are emptied, because EmptySlot drops an object's slot bit only
    // when no slot holds it, and the start slot would still count. In an out state the members
    // keep their objects, so the group can become set again when they return.
    marks[start].object = nullptr;
    if (state == kMarkEmpty) {
      for (int i = start + 1; i <= end; ++i) EmptySlot(sketch, i);
    }
  }
  ReportToDialogs(start, state == kMarkSet);
}

// Empties every other group and single slot of the slot's family.
void ClearFamily(Sketch* sketch, int slot) {
  // The rows of a family lie side by side, so the range is found by walking outwards while the
  // family bit lasts. For slot 17 it is 14 to 21; its own group 15 to 17 stays, and 14 and 18 to
  // 21 are emptied. Slots without a family bit clear nothing.
  const uint32_t family = FlagsOf(slot) & (kMarkAngleFamily | kMarkRatioFamily);
  if (!family) return;
  int first = slot, last = slot;
  while (first > 0 && (FlagsOf(first - 1) & family)) --first;
  while (last < kMarkSlotCount - 1 && (FlagsOf(last + 1) & family)) ++last;
  const int ownStart = GroupStart(slot), ownEnd = GroupEnd(slot);
  for (int i = first; i <= last; ++i) {
    if (i >= ownStart && i <= ownEnd) continue;
    EmptySlot(sketch, i);
  }
}

void ShowFeedback(Sketch* sketch, int slot, GObj* other) {
  // Feedback waits for the last member, when the group is complete. For slot 8 the objects of
  // slots 6, 7 and 8 are passed, without the start slot 5, which would repeat the first.
  if (!(FlagsOf(slot) & kMarkGroupLast)) return;
  GObj* objects[3] = {nullptr, nullptr, nullptr};
  int count = 0;
  const int from = IsSingle(slot) ? slot : GroupStart(slot) + 1;
  for (int i = from; i <= slot && count < 3; ++i) {
    if (sketch->markSlots[i].state == kMarkSet) objects[count++] = sketch->markSlots[i].object;
  }
  // For these measurement slots the caller can name another object to be shown in place of the
  // marked one.
  const bool otherFirst =
      slot == kAngleMeasurement || slot == kRatioMeasurement || slot == kFirstDistance || slot == kSecondDistance;
  if (other && otherFirst) objects[0] = other;
  MarkServices().MakeMarkRecord(objects, slot);
}

// The object of a slot when it is marked and exists.
GObj* MarkedInSlot(const Sketch* sketch, int slot) {
  const MarkSlot& s = sketch->markSlots[slot];
  return s.state == kMarkSet && Exists(s.object) ? s.object : nullptr;
}

// A new free point at the position, in the object list, its creation recorded; null when memory is short.
GObj* NewFreePointAt(double x, double y) {
  uint16_t status = 0;
  GObj* point = NewGObj(kShown, Method::kFree, 0, nullptr, 0, 1, 1, &status);
  if (!point) return nullptr;
  auto* head = static_cast<PointHead*>(ClassPartOf(point));
  // The position is set before the recompute, so that the recompute and the invalidation work from
  // the new place.
  head->position = {x, y};
  RecomputeAndInvalidate(point);
  return point;
}

// The middle of the view and the rectangle it shows; without a readable view (100, 100) and no limit.
bool WindowCentre(Sketch* sketch, double* cx, double* cy, Rect16* rect) {
  // The calls run in this order so that windowRect is read only after its update has succeeded.
  if (sketch->hostDocument && Host().GetDocumentView(sketch->hostDocument) && Host().UpdateSketchVisibleRect(sketch)) {
    *rect = sketch->windowRect;
    *cx = (rect->left + rect->right) / 2.0;
    *cy = (rect->top + rect->bottom) / 2.0;
    return true;
  }
  *cx = kDefaultCentre;
  *cy = kDefaultCentre;
  // rect is left untouched here, so a caller must check the result before using it as a limit.
  return false;
}

int ClampedRound(double v) {
  // NaN is the one value unequal to itself; it has no integer form and becomes 0. Other values
  // round halves upwards: 2.5 gives 3 and -2.5 gives -2.
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::floor(v + 0.5), double{-kScreenClamp}, double{kScreenClamp}));
}

bool InRect(const Rect16& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

void ShowIfHidden(GObj* object) {
  if (object->hiddenState != kShown) HideShowGObj(object, kShown, 0);
}

}  // namespace

// Puts the object in a slot or sets one of its flag marks, and returns 0 with nothing changed when
// there is no sketch or object, the number is unknown or the genus does not fit. The members of a
// group are to be marked in order with the last one last, since that call alone recomputes the
// group. If an earlier member is still empty then, the whole group is emptied, although the result
// is 1.
int MarkForTransform(int slot, GObj* object, GObj* other, int showFeedback) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return 0;
  if (slot >= kFirstFlagMark && slot <= kLastFlagMark) {
    const uint32_t bit = 1u << (slot - kFirstFlagMark);
    // The count goes up only when the bit was clear, so marking an object twice counts it once.
    if (!(object->markBits & bit)) {
      object->markBits |= bit;
      ++sketch->flagMarkCounts[slot - kFirstFlagMark];
    }
    return 1;
  }
  if (!IsSlot(slot) || !GenusIsA(EffectiveGenus(object), MarkSlotTable[slot].genus)) return 0;
  MarkSlot* marks = sketch->markSlots;
  // The two distances work as a queue, and the shift must come before the second slot is
  // overwritten. Marking A, B and C here in turn gives first and second as A, A, then A, B, then
  // B, C.
  if (slot == kSecondDistance) {
    if (marks[kSecondDistance].state == kMarkSet && marks[kSecondDistance].object) {
      MarkForTransform(kFirstDistance, marks[kSecondDistance].object, nullptr, 0);
    } else if (marks[kFirstDistance].state == kMarkEmpty) {
      MarkForTransform(kFirstDistance, object, nullptr, 0);
    }
  }
  if (slot == kCoordinateSystem) MarkCoordinateCommandsDirty();
  GObj* old = marks[slot].object;
  // A system that left the page while current (no other system was there to take over) hands the slot over
  // now: it takes the slot back when it returns.
  if (slot == kCoordinateSystem && old && old != object &&
      (marks[slot].state == kMarkOutByRedo || marks[slot].state == kMarkOutByUndo)) {
    MarkServices().SetWasMarked(old, 1);
  }
  marks[slot] = {object, kMarkSet};
  object->markBits |= kMarkBitInSlot;
  // Done after the slot has its new object, so the old one loses its bit unless another slot still
  // holds it.
  if (old != object) RefreshSlotBit(sketch, old);
  const uint32_t flags = FlagsOf(slot);
  if ((flags & kMarkGroupLast) && !(flags & kMarkGroupFirst)) NormaliseGroup(sketch, slot);
  if (flags & kMarkGroupLast) ClearFamily(sketch, slot);
  if (showFeedback) ShowFeedback(sketch, slot, other);
  if (slot >= kVector && slot <= kSecondDistance) ReportToDialogs(GroupStart(slot), IsMarkSet(slot));
  return 1;
}

// Takes an object out of its marks or brings it back. Mode 0 empties its slots, the two out modes
// keep the object in them with that state, and kMarkSet makes them set again.
void UnmarkGObj(GObj* object, int mode) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) return;
  const bool leaving = mode == kMarkOutByRedo || mode == kMarkOutByUndo;
  if (object->classIndex == ObjClass::kCoordinateSystem) {
    if (leaving) {
      // The note is cleared on leaving and set again below only when another system takes over the
      // slot. On return the note alone decides whether this system takes the slot back.
      MarkServices().SetWasMarked(object, 0);
    } else if (mode == kMarkSet && MarkServices().WasMarked(object)) {
      MarkForTransform(kCoordinateSystem, object, nullptr, 0);
    }
  }
  if (!(object->markBits & (kMarkBitInSlot | kFlagMarkBits))) return;
  MarkSlot* marks = sketch->markSlots;
  if (marks[kCoordinateSystem].object == object) {
    MarkCoordinateCommandsDirty();
    if (leaving) {
      // The search ignores the present mark and makes nothing. When it finds no other system, the
      // slot keeps this one in its out state, and the loop below sets it again on return.
      GObj* other = FindMarkedObject(1, 0, 0, 0, nullptr, 1, 0, 0);
      if (other) {
        MarkServices().SetWasMarked(object, 1);
        MarkForTransform(kCoordinateSystem, other, nullptr, 0);
      }
    }
  }
  // A group start may hold the object too and comes before its members. NormaliseGroup first
  // rebuilds it from the members as they stand, and the pass over the changed member then settles
  // it. If the end point of a vector is undone, slots 4 and 2 go to the out state; when it
  // returns, both are set again.
  for (int i = 0; i < kMarkSlotCount; ++i) {
    if (marks[i].object != object) continue;
    if (mode == 0) {
      marks[i] = {nullptr, kMarkEmpty};
    } else {
      marks[i].state = leaving ? mode : kMarkSet;
    }
    NormaliseGroup(sketch, i);
  }
  RefreshSlotBit(sketch, object);
  for (int b = 0; b <= kLastFlagMark - kFirstFlagMark; ++b) {
    const uint32_t bit = 1u << b;
    if (!(object->markBits & bit)) continue;
    // The step mark is offered to ForgetStepObject in every mode, the return included, and stays
    // when that gives zero.
    if (b + kFirstFlagMark == kFlagMarkToolStep && !InteractionServices().ForgetStepObject(mode, object)) continue;
    // Flag bits are dropped on leaving without a record, so a return has nothing to restore here.
    if (mode == kMarkSet) continue;
    object->markBits &= ~bit;
    if (sketch->flagMarkCounts[b] > 0) --sketch->flagMarkCounts[b];
  }
}

bool IsMarkSet(int slot) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !IsSlot(slot)) return false;
  // A member's number answers for its whole group, whose joint state is held in the start slot.
  return sketch->markSlots[IsSingle(slot) ? slot : GroupStart(slot)].state == kMarkSet;
}

void ClearMark(int number) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  if (IsSlot(number)) {
    EmptySlot(sketch, number);
    return;
  }
  if (number < kFirstFlagMark || number > kLastFlagMark) return;
  const int b = number - kFirstFlagMark;
  const uint32_t bit = 1u << b;
  // A flag mark is stored on the objects themselves, so finding its holders takes a walk through
  // the whole object list.
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (!(o->markBits & bit)) continue;
    o->markBits &= ~bit;
    if (sketch->flagMarkCounts[b] > 0) --sketch->flagMarkCounts[b];
  }
}

// Gives the object that stands for a mark: the vertex for an angle, the third point for a ratio by
// points, the origin for a coordinate system, and otherwise the slot's own object. The result is
// null when it is hidden beyond the allowance. For a coordinate system the call can add a point to
// the sketch.
GObj* GetMarkedObject(int slot, int allowHidden) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !IsSlot(slot)) return nullptr;
  const int32_t allowance = allowHidden ? kHiddenByUser : kShown;
  GObj* result = nullptr;
  switch (slot) {
    case kAngleByPoints:
      result = MarkedInSlot(sketch, kAngleVertex);
      break;
    case kAngleMarker:
      if (GObj* marker = MarkedInSlot(sketch, kAngleMarker)) result = MarkServices().GetMarkerVertex(marker);
      break;
    case kRatioByPoints:
      result = MarkedInSlot(sketch, kRatioThirdPoint);
      break;
    case kCoordinateSystem: {
      GObj* system = MarkedInSlot(sketch, kCoordinateSystem);
      // The origin is reached through the first axis. If that axis hangs on a point, the point is
      // the origin; if it hangs on a circle, the origin is the circle's centre, which is parent 0
      // of the circle.
      GObj* axis = system ? ParentObjectAt(system, 0) : nullptr;
      GObj* origin = axis ? ParentObjectAt(axis, 0) : nullptr;
      if (!origin) break;
      if (origin->classIndex == ObjClass::kPoint) {
        result = origin;
      } else if (origin->constraintIndex == Method::kCircleByCentreAndPoint ||
                 origin->constraintIndex == Method::kCircleByCentreAndRadius) {
        result = ParentObjectAt(origin, 0);
      } else if (origin->hiddenState <= allowance) {
        // No point object marks this origin, so a free point is created at its coordinates. The
        // hidden state is tested before that, so a refused request leaves no new point behind.
        double x = 0, y = 0;
        if (MarkServices().CoordinateSystemOrigin(system, &x, &y)) result = NewFreePointAt(x, y);
      }
      break;
    }
    default:
      result = MarkedInSlot(sketch, slot);
      break;
  }
  if (result && result->hiddenState > allowance) return nullptr;
  return result;
}

// Returns the marked centre, or else picks a point, shows it and marks it as the centre. Other
// marks are tried first, then the point nearest to the middle of the view, and last a new point
// there. Null means no current sketch or no memory for the new point.
GObj* FindTransformReference(int kind) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  if (GObj* centre = MarkedInSlot(sketch, kCentre)) return centre;
  GObj* found = nullptr;
  // The whole order of marks is tried for shown points before hidden ones are allowed, so a shown
  // origin beats a hidden angle vertex. Kind 1 asks the angle marks first, while kind 2 asks the
  // angle by points last.
  for (int allowHidden = 0; allowHidden <= 1 && !found; ++allowHidden) {
    if (kind == 1) {
      found = GetMarkedObject(kAngleByPoints, allowHidden);
      if (!found) found = GetMarkedObject(kAngleMarker, allowHidden);
    }
    if (!found) found = GetMarkedObject(kCoordinateSystem, allowHidden);
    if (!found && IsMarkSet(kRatioByPoints)) found = GetMarkedObject(kRatioByPoints, allowHidden);
    if (!found && kind == 2) found = GetMarkedObject(kAngleByPoints, allowHidden);
  }
  if (!found) {
    double cx = 0, cy = 0;
    Rect16 window{};
    const bool bounded = WindowCentre(sketch, &cx, &cy, &window);
    double best = std::numeric_limits<double>::infinity();
    // The first pass takes shown points inside the window, the second any defined point, hidden or
    // off the view. best needs no reset, since the second pass runs only when the first found
    // nothing.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (GObj* o = sketch->firstObject; o; o = o->next) {
        if (o->classIndex != ObjClass::kPoint || !o->defined) continue;
        const PointD p = PointHeadOf(o)->position;
        if (pass == 0) {
          if (o->hiddenState != kShown) continue;
          if (bounded && !InRect(window, ClampedRound(p.x), ClampedRound(p.y))) continue;
        }
        const double d = std::hypot(p.x - cx, p.y - cy);
        if (d < best) {
          best = d;
          found = o;
        }
      }
    }
    if (!found) found = NewFreePointAt(cx, cy);
    if (!found) return nullptr;
  }
  ShowIfHidden(found);
  MarkForTransform(kCentre, found, nullptr, 1);
  return found;
}

GObj* FindTransformMirror() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  if (GObj* mirror = MarkedInSlot(sketch, kMirror)) return mirror;
  double cx = 0, cy = 0;
  Rect16 window{};
  // The result can be ignored because only the centre is used, and that is filled in either way.
  WindowCentre(sketch, &cx, &cy, &window);
  GObj* found = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (int pass = 0; pass < 2 && !found; ++pass) {
    // Shown lines come first, then those hidden by the user; a line with a higher hidden state is
    // not taken.
    const int32_t allowance = pass == 0 ? kShown : kHiddenByUser;
    for (GObj* o = sketch->firstObject; o; o = o->next) {
      if ((o->classIndex != ObjClass::kStraight && o->classIndex != ObjClass::kAxis) || !o->defined ||
          o->hiddenState > allowance)
        continue;
      const LineRecord& line = *LineRecordOf(o);
      // Distance from the centre to the endless line through the object, even if it is a segment.
      // A vertical line has no finite slope and is measured along x. A line through (0, 0) with
      // slope 1 and a centre of (100, 0) gives 100 / sqrt(2), about 70.7.
      const double d = line.dx == 0 ? std::fabs(cx - line.start.x)
                                    : std::fabs(line.slope * (cx - line.start.x) + (line.start.y - cy)) /
                                          std::sqrt(line.slope * line.slope + 1);
      if (d < best) {
        best = d;
        found = o;
      }
    }
  }
  // Unlike the centre, a mirror is not created when none is found.
  if (!found) return nullptr;
  ShowIfHidden(found);
  MarkForTransform(kMirror, found, nullptr, 1);
  return found;
}

// Returns the marked coordinate system unless ignoreMark is set, or else the best match among the
// others. With make the choice is shown if need be and marked, and a new system is created when
// there is none. Without make the sketch stays as it was.
GObj* FindMarkedObject(int gridForm, int firstTrigonometric, int secondTrigonometric, int make, int* made,
                       int ignoreMark, double neededXExtent, double neededYExtent) {
  if (made) *made = 0;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  GObj* marked = MarkedInSlot(sketch, kCoordinateSystem);
  if (marked && !ignoreMark) return marked;
  GObj* found = nullptr;
  // Starts below the lowest score, so a hidden system that matches neither axis form is still
  // accepted with 0.
  int bestScore = -1;
  // 6 is the highest score, 4 for being visible and 1 for each matching axis, so the search can
  // stop there.
  for (GObj* o = sketch->firstObject; o && bestScore < 6; o = o->next) {
    if (o->classIndex != ObjClass::kCoordinateSystem || !o->defined || o == marked) continue;
    const GObj* first = ParentObjectAt(o, 0);
    const GObj* second = ParentObjectAt(o, 1);
    const bool axesShown = first && second && first->hiddenState == kShown && second->hiddenState == kShown;
    // Visibility outweighs both axis matches together: a visible system with no match scores 4, a
    // hidden one with two scores 2. Between equal scores the earlier object stays. Two shown axes
    // count as visible even when the system itself is hidden.
    int score = o->hiddenState == kShown || axesShown ? 4 : 0;
    int trigFirst = 0, trigSecond = 0;
    MarkServices().GetTrigonometricAxes(o, &trigFirst, &trigSecond);
    if ((trigFirst != 0) == (firstTrigonometric != 0)) ++score;
    if ((trigSecond != 0) == (secondTrigonometric != 0)) ++score;
    if (score > bestScore) {
      bestScore = score;
      found = o;
    }
  }
  if (found) {
    if (!make) return found;
    const GObj* first = ParentObjectAt(found, 0);
    const GObj* second = ParentObjectAt(found, 1);
    const bool axesShown = first && second && first->hiddenState == kShown && second->hiddenState == kShown;
    if (found->hiddenState != kShown && !axesShown) {
      MarkServices().SetCoordinateSystemHidden(found, 0);
      // made also reports a system that was only brought back into view, not just a new one.
      if (made) *made = 1;
    }
    MarkForTransform(kCoordinateSystem, found, nullptr, 1);
    return found;
  }
  if (!make) return nullptr;
  GObj* system = MarkServices().CreateCoordinateSystem(firstTrigonometric, secondTrigonometric, gridForm, neededXExtent,
                                                       neededYExtent);
  if (!system) return nullptr;
  MarkForTransform(kCoordinateSystem, system, nullptr, 0);
  if (made) *made = 1;
  return system;
}
