/*
 * Finds what lies under a pointer position and the crossing of two paths near it. PickObjectAt
 * walks the draw layers from the top down, testing state and filters first, then bounds, then the
 * exact hit, and turns to labels and axis units when no body is hit and the caller asked for hit
 * flags. Working out those flags also looks for a crossing, which SnapIntersection stores in the
 * shared gSnapped. That record is overwritten by a successful snap and left alone by a failed one,
 * so it has to be read right after a pick that reported kPickAtIntersection.
 */
#include "interact/tools/picking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/path_intersections.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/kind_support.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_geometry.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "text/labels/label_placement.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"

namespace {

// The intersection the last pick snapped to (valid after a pick that reported kPickAtIntersection).
SnappedIntersection gSnapped = {nullptr, nullptr, Method::kStraightIntersection, {0, 0}};

// Mark slots are numbered across all kinds of mark, while markBits holds the flag marks alone,
// hence the shift relative to the first flag slot.
constexpr uint32_t kToolStepMarkBit = 1u << (MarkSlotIndex::kFlagMarkToolStep - kFirstFlagMark);
constexpr int kSnapAllowance = 3;

// Keeps a rectangle near the end of the 16-bit range from wrapping round: 32760 + 10 gives 32767
// here, where a plain cast would give -32766.
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -0x8000, 0x7FFF)); }

// A coarse square for the bounds test; the class's hit test decides afterwards. With a radius of
// 8, the point (100, 50) gives 92 to 108 across and 42 to 58 down.
Rect16 PickRect(Point16 p) {
  const int r = PickRadius();
  return {Clamp16(p.x - r), Clamp16(p.y - r), Clamp16(p.x + r), Clamp16(p.y + r)};
}

bool InRing(const GObj* object) { return object && object->ringNext != kGObjUnlinked; }

// The object after which a layer's walk starts: the buttons' layer and layers without a last-selected object
// start after their ring head.
GObj* PickStart(const Sketch* sketch, uint32_t layer, bool buttonsFromStart) {
  // The walk ends with its start, so the last-selected object is tried last and another one under
  // the same point wins over it. One that has left its ring is passed over, since the walk could
  // not come round through its links.
  GObj* head = sketch->ringHeads[layer];
  if (layer == DrawLayer::kButtons && !buttonsFromStart) return head;
  GObj* start = sketch->lastSelected[layer];
  return InRing(start) ? start : head;
}

// Visits layers 11 down to 1, each walked downwards from the object below its start and ending with the
// start itself; stops at the first object for which visit answers true and returns it.
template <class Visit>
GObj* WalkPickOrder(const Sketch* sketch, bool buttonsFromStart, Visit&& visit) {
  for (int layer = DrawLayer::kPoints; layer >= 1; --layer) {
    if (!sketch->ringHeads[layer]) continue;
    GObj* start = PickStart(sketch, static_cast<uint32_t>(layer), buttonsFromStart);
    // A ring with a single object links to itself, so that object is visited once. The visitor
    // must not unlink objects, because the loop ends on meeting start again.
    GObj* object = start->ringPrevious;
    for (;;) {
      if (visit(object)) return object;
      if (object == start) break;
      object = object->ringPrevious;
    }
  }
  return nullptr;
}

// Existence, visibility, construction preview and the pick-only-when-marked rule.
bool Pickable(const GObj* object) {
  if (!object->defined || object->hiddenState != kShown || object->provisional) return false;
  return !(object->hotFlags & kHotFlagPickOnlyWhenMarked) || (object->markBits & kToolStepMarkBit);
}

// Runs before any geometry is tested, so a pre-filter cannot assume that the object is hit.
// Without a filter, everything passes.
bool PassesPreFilter(GObj* object, const PickFilter* filter, const PickArguments& arguments) {
  if (!filter) return true;
  if (filter->genus != Genus::kNone && !GenusIsA(object->genus, filter->genus)) return false;
  return !filter->preFilter || filter->preFilter(object, &arguments, filter->userData);
}

// Runs after the body or label has been hit, so a post-filter may do the costlier checks.
bool PassesPostFilter(GObj* object, const PickFilter* filter, const PickArguments& arguments) {
  return !filter || !filter->postFilter || filter->postFilter(object, &arguments, filter->userData);
}

// A class without a hit test is not hit by its body, though its label can still be found.
bool ClassHit(const GObj* object, Point16 p) {
  HitTestOp hit = GObjClassOf(object->classIndex).HitTest;
  return hit && hit(p.x, p.y, object);
}

// The classes whose crossings an intersection construction can make.
bool IsIntersectable(const GObj* object) {
  switch (object->classIndex) {
    case ObjClass::kStraight:
    case ObjClass::kCircle:
    case ObjClass::kArc:
    case ObjClass::kAxis:
      return true;
    case ObjClass::kPlot:
      return PathInterfaceOfObject(object) != nullptr;
    default:
      return false;
  }
}

bool IsCircleLike(const GObj* object) {
  return object->classIndex == ObjClass::kCircle || object->classIndex == ObjClass::kArc;
}

// Has a side effect: for straight objects, circles, arcs, axes and plots with a path it searches
// for a crossing and may overwrite gSnapped. Areas report their outline alone and no crossing.
uint8_t HitFlagsOf(GObj* object, const Rect16& rect, uint32_t point) {
  const Point16 p = UnpackPoint(point);
  switch (object->classIndex) {
    case ObjClass::kPolygon:
    case ObjClass::kCircleInterior:
    case ObjClass::kArcInterior:
      return IsOnOutline(object, p) ? kPickOnPath : 0;
    case ObjClass::kStraight:
    case ObjClass::kCircle:
    case ObjClass::kAxis:
    case ObjClass::kArc:
      return PickIntersectionNear(rect, point, object) ? kPickOnPath | kPickAtIntersection : kPickOnPath;
    case ObjClass::kPlot: {
      uint8_t flags = PathInterfaceOfObject(object) ? kPickOnPath : 0;
      if (flags && PickIntersectionNear(rect, point, object)) flags |= kPickAtIntersection;
      const EndHandleAtOp endHandle = GObjClassOf(object->classIndex).EndHandleAt;
      if (endHandle && endHandle(object, p.x, p.y)) flags |= kPickOnEndHandle;
      return flags;
    }
    case ObjClass::kButton:
      return IsPointInButton(object, p) ? kPickOnButton : 0;
    default:
      return 0;
  }
}

bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }

// An object the arrow cannot select is still hit where it acts: on a button's face, on a parameter's value
// box, on a live reference inside a caption.
bool HitThroughLiveReference(GObj* object, Point16 p) {
  switch (object->classIndex) {
    case ObjClass::kButton:
      return IsPointInButton(object, p);
    case ObjClass::kCalculation:
      return HitCalculationReference(object, p, nullptr) != 0;
    case ObjClass::kCaption:
      return HitCaptionReference(object, p, nullptr, nullptr) != 0;
    default:
      return false;
  }
}

// Step 8 of a pick: a shown label, else an axis with a unit position under the point.
GObj* PickLabelOrAxis(Sketch* sketch, Point16 p, const PickFilter* filter, const PickArguments& arguments,
                      uint8_t* flags) {
  // Uses the same order and filters as the body pick, but does not look at selectability.
  GObj* found = WalkPickOrder(sketch, false, [&](GObj* object) {
    return Pickable(object) && PassesPreFilter(object, filter, arguments) && HitObjectLabel(object, p) &&
           PassesPostFilter(object, filter, arguments);
  });
  if (found) {
    *flags = kPickOnLabel;
    return found;
  }
  // Axes are walked from the ring head, without regard to the last-selected one. The inclusive
  // bounds test comes before the tick label test, and the value that test yields is not used.
  GObj* head = sketch->ringHeads[DrawLayer::kAxes];
  if (!head) return nullptr;
  GObj* object = head->ringPrevious;
  for (;;) {
    const Rect16& b = object->bounds;
    double value = 0;
    if (object->classIndex == ObjClass::kAxis && Pickable(object) && PassesPreFilter(object, filter, arguments) &&
        p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom && HitAxisTickLabel(object, p, &value) &&
        PassesPostFilter(object, filter, arguments)) {
      *flags = kPickOnAxisUnit;
      return object;
    }
    if (object == head) break;
    object = object->ringPrevious;
  }
  return nullptr;
}

// Records the intersection of the pair by the method when it exists within the snap tolerance.
bool SnapByMethod(ConstraintIndex method, GObj* first, GObj* second, uint32_t point, PointD* at) {
  // The point may have been written even when the answer is false, so callers use it on true only.
  return IntersectionPointOf(method, first, second, at) && IsWithinSnapTolerance(*at, point);
}

}  // namespace

bool IsOnOutline(const GObj* object, Point16 p) {
  const PathInterfaceRecord* path = PathInterfaceOfObject(object);
  if (!path || !path->NearestParameter) return false;
  PointD foot{};
  path->NearestParameter(object, {static_cast<double>(p.x), static_cast<double>(p.y)}, &foot, nullptr, nullptr);
  // The reach grows with the line weight, so a thick outline can be hit further from its centre
  // line. An object with no path, or whose path cannot give a nearest point, is not on an outline.
  const double reach = CurveHitTolerance(RoundedStrokeWidth(object->lineWeight));
  return std::hypot(foot.x - p.x, foot.y - p.y) <= reach;
}

int PickRadius() { return RenderServices().LargestStrokeExtent() + LivePreferences().selectionMagnetism; }

GObj* PickObjectAt(uint32_t point, GObj** selected, int ignoreSelectability, uint8_t* hitFlags,
                   const PickFilter* filter) {
  // The outputs are cleared before anything can return, so a caller without a current sketch still
  // reads null and 0.
  if (selected) *selected = nullptr;
  if (hitFlags) *hitFlags = 0;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  const Point16 p = UnpackPoint(point);
  const Rect16 rect = PickRect(p);
  const PickArguments arguments = {point, selected, ignoreSelectability, hitFlags};
  // Without a selection to look for, the walk stops at the first hit.
  const bool wantSelected = selected && sketch->selectionHead;
  GObj* result = nullptr;
  WalkPickOrder(sketch, false, [&](GObj* object) {
    if (!Pickable(object) || !PassesPreFilter(object, filter, arguments)) return false;
    if (!RectsOverlap(object->bounds, rect)) return false;
    if (!object->selectable && !ignoreSelectability && !HitThroughLiveReference(object, p)) return false;
    if (!ClassHit(object, p) || !PassesPostFilter(object, filter, arguments)) return false;
    // The first hit is the result; the walk then goes on for the first selected object that is hit
    // too. With A above B under the point and only B selected, A is returned and *selected is B;
    // if A is selected, both are A and the walk stops.
    if (!result) {
      result = object;
      // Worked out for the first hit alone, so the flags and the snapped crossing describe the
      // returned object and not *selected.
      if (hitFlags) *hitFlags = HitFlagsOf(object, rect, point);
      if (!wantSelected) return true;
    }
    if (IsSelected(object)) {
      *selected = object;
      return true;
    }
    return false;
  });
  // Needs hitFlags, since that is how the caller can tell a label or axis unit from a body.
  // *selected stays null in this case.
  if (!result && hitFlags) result = PickLabelOrAxis(sketch, p, filter, arguments, hitFlags);
  return result;
}

GObj* PickLabelAt(uint32_t point) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  const Point16 p = UnpackPoint(point);
  // Unlike the fallback in PickObjectAt, this takes no filter, tests IsShownObject in place of
  // Pickable, and lets the buttons' layer start from its last-selected object as well.
  return WalkPickOrder(sketch, true, [&](GObj* object) { return IsShownObject(object) && HitObjectLabel(object, p); });
}

// Each output may be null. With no new snap, the answer is still the one from the last successful
// snap.
PointD GetSnappedIntersection(GObj** first, GObj** second, ConstraintIndex* constraint) {
  if (first) *first = gSnapped.first;
  if (second) *second = gSnapped.second;
  if (constraint) *constraint = gSnapped.constraint;
  return gSnapped.point;
}

const SnappedIntersection& LastSnappedIntersection() { return gSnapped; }

bool PickIntersectionNear(const Rect16& rect, uint32_t point, GObj* path) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !path) return false;
  // The classes serve to name the layers to search. Interiors and polygons are listed although
  // IsIntersectable turns them down, as their layers may hold other classes.
  static constexpr uint32_t kClasses[] = {ObjClass::kArc,     ObjClass::kArcInterior, ObjClass::kCircleInterior,
                                          ObjClass::kPolygon, ObjClass::kStraight,    ObjClass::kCircle,
                                          ObjClass::kAxis,    ObjClass::kPlot};
  uint32_t visited = 0;
  const Point16 p = UnpackPoint(point);
  for (uint32_t objectClass : kClasses) {
    const uint32_t layer = GObjClassOf(objectClass).DrawLayer;
    // Classes can share a layer, and the mask keeps it from being walked twice. The range check
    // has to come first, as the layer is used both as a shift count and as an index.
    if (layer >= static_cast<uint32_t>(kDrawLayerCount) || (visited & (1u << layer))) continue;
    visited |= 1u << layer;
    GObj* head = sketch->ringHeads[layer];
    if (!head) continue;
    GObj* other = head->ringPrevious;
    for (;;) {
      // The cheap tests come first and SnapIntersection last, because it writes gSnapped. The
      // first path that snaps ends the search, even if another would cross nearer to the point.
      if (other != path && IsShownObject(other) && !other->provisional && IsIntersectable(other) &&
          RectsOverlap(other->bounds, rect) && ClassHit(other, p) && SnapIntersection(path, other, point))
        return true;
      if (other == head) break;
      other = other->ringPrevious;
    }
  }
  return false;
}

bool SnapIntersection(GObj* a, GObj* b, uint32_t point) {
  if (!a || !b) return false;
  if (a->classIndex == ObjClass::kPlot || b->classIndex == ObjClass::kPlot) {
    // A plot or locus: the crossing of the pair's candidates nearest to the point.
    GObj* const pair[2] = {a, b};
    GObj* ordered[2] = {};
    const Point16 p = UnpackPoint(point);
    PointD at{};
    // The record keeps the pair in the order this call gives, which may differ from the order of
    // the arguments, and nothing is stored unless the crossing is within tolerance.
    if (!OrderPathPairForIntersection(pair, ordered) ||
        !NearestPathIntersectionPoint(ordered[0], ordered[1], {double(p.x), double(p.y)}, &at) ||
        !IsWithinSnapTolerance(at, point))
      return false;
    gSnapped = {ordered[0], ordered[1], Method::kPathIntersection, at};
    return true;
  }
  const int circles = (IsCircleLike(a) ? 1 : 0) + (IsCircleLike(b) ? 1 : 0);
  // Puts a lone circle or arc second, as the straight-curve methods are called with the straight
  // object first: a circle and a line given as (a, b) become first = b, second = a.
  GObj* first = IsCircleLike(a) ? b : a;
  GObj* second = first == a ? b : a;
  PointD at{};
  if (GetStraightLine(first, nullptr, nullptr, nullptr) && GetStraightLine(second, nullptr, nullptr, nullptr)) {
    // Two lines (a straight-like arc counts as one) cross once; the construction is named by the classes.
    if (!SnapByMethod(Method::kStraightIntersection, first, second, point, &at)) return false;
    // The point was found as a crossing of lines, but the recorded method follows the classes: a
    // segment with a straight-like arc counts one circle and gives
    // kFirstStraightCurveIntersection.
    const ConstraintIndex base = circles == 0   ? Method::kStraightIntersection
                                 : circles == 1 ? Method::kFirstStraightCurveIntersection
                                                : Method::kFirstCurveIntersection;
    gSnapped = {first, second, base, at};
    return true;
  }
  // A circle or arc can be crossed twice, so both methods are tried and the crossing nearer to the
  // pointer is kept.
  const ConstraintIndex methods[2] = {
      circles == 2 ? Method::kFirstCurveIntersection : Method::kFirstStraightCurveIntersection,
      circles == 2 ? Method::kSecondCurveIntersection : Method::kSecondStraightCurveIntersection};
  const Point16 p = UnpackPoint(point);
  bool found = false;
  double best = 0;
  for (ConstraintIndex method : methods) {
    if (!SnapByMethod(method, first, second, point, &at)) continue;
    // Squared distances are enough for comparing: offsets of (2, 1) and (1, 1) give 5 and 2, so
    // the second crossing replaces the first. On a tie the first method stays.
    const double d = (at.x - p.x) * (at.x - p.x) + (at.y - p.y) * (at.y - p.y);
    if (!found || d < best) {
      gSnapped = {first, second, method, at};
      best = d;
      found = true;
    }
  }
  return found;
}

bool IsWithinSnapTolerance(PointD point, uint32_t packed) {
  // A crossing that does not exist may come as an infinity or NaN, and is turned down before it is
  // rounded.
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
  const Point16 p = UnpackPoint(packed);
  const double tolerance = LivePreferences().selectionMagnetism + kSnapAllowance;
  // The area is a square, measured after rounding to whole pixels. With a magnetism of 4 the
  // tolerance is 7: for a pointer at x = 100, a crossing at 107.4 rounds to 107 and snaps, while
  // 107.5 rounds to 108 and does not.
  return std::fabs(std::round(point.x) - p.x) <= tolerance && std::fabs(std::round(point.y) - p.y) <= tolerance;
}
