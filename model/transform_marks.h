#pragma once
// Transformation marks: the 25 mark slots of a page, in which the user marks the centre, mirror, vector,
// angle, ratio, distances and coordinate system that the transformations take their parameters from, and
// the six flag marks (25 to 30) that other operations use as temporary tags of objects with a per-page
// count. Everything works on the current sketch. Also the finders of the default centre, mirror and
// coordinate system when none is marked.
//
// A slot holds an object and a state: 0 empty, 3 marked, 1 or 2 the object is out of the sketch for a while
// (taken out by the redo of a deletion, 1, or by the undo of its creation, 2). Slots form groups (a vector
// of two points, an angle of three points, ...): the group-start slot holds the smallest state of its
// members and, while that is 3, the first member's object. The angle family (slots 5 to 13) and the ratio
// family (14 to 21) keep one group or single slot marked at a time.
#include <cstdint>

#include "model/genera.h"
#include "model/sketch.h"

struct GObj;

// The slots and flag marks by number.
namespace MarkSlotIndex {
enum : int {
  kCentre = 0,
  kMirror = 1,
  kVector = 2,  // group start: start point 3, end point 4
  kVectorStart = 3,
  kVectorEnd = 4,
  kAngleByPoints = 5,  // group start: first point 6, vertex 7, last point 8
  kAngleFirstPoint = 6,
  kAngleVertex = 7,
  kAngleLastPoint = 8,
  kAngleByStraights = 9,  // group start: rays or segments 10 and 11
  kAngleFirstStraight = 10,
  kAngleSecondStraight = 11,
  kAngleMeasurement = 12,
  kAngleMarker = 13,
  kRatioMeasurement = 14,
  kRatioByStraights = 15,  // group start: straight objects 16 and 17
  kRatioFirstStraight = 16,
  kRatioSecondStraight = 17,
  kRatioByPoints = 18,  // group start: points 19, 20 and 21
  kRatioFirstPoint = 19,
  kRatioSecondPoint = 20,
  kRatioThirdPoint = 21,
  kFirstDistance = 22,
  kSecondDistance = 23,
  kCoordinateSystem = 24,
  // Flag marks.
  kFlagMarkSplitMerge = 25,
  kFlagMarkCalculation = 26,
  kFlagMarkIteration = 29,
  kFlagMarkToolStep = 30,
};
}  // namespace MarkSlotIndex
constexpr int kFirstFlagMark = 25;
constexpr int kLastFlagMark = 30;

// Mark slot states.
constexpr int32_t kMarkEmpty = 0;
constexpr int32_t kMarkOutByRedo = 1;
constexpr int32_t kMarkOutByUndo = 2;
constexpr int32_t kMarkSet = 3;

// Flags of a row of the mark slot table.
enum MarkSlotFlag : uint32_t {
  kMarkGroupFirst = 0x01,   // the first slot of a group (a group start, or a single slot)
  kMarkHoldsObject = 0x02,  // the slot holds an object of its own
  kMarkGroupLast = 0x04,    // the last slot of a group
  kMarkAngleFamily = 0x08,
  kMarkRatioFamily = 0x10,
  kMarkSingleSlot = kMarkGroupFirst | kMarkHoldsObject | kMarkGroupLast,
};

struct MarkSlotRow {
  GenusIndex genus;  // the genus the slot accepts (Genus::kNone for a group start)
  uint32_t flags;    // MarkSlotFlag bits
};
extern const MarkSlotRow MarkSlotTable[kMarkSlotCount];

// Marks the object in a slot: 1 when marked, 0 (nothing changed) when its genus does not fit. Slots 25 to
// 30 set that flag mark (counted once per object) and answer 1. With showFeedback the mark feedback of the
// slot's group runs; other, when given, is shown first for slots 12, 14, 22 and 23.
int MarkForTransform(int slot, GObj* object, GObj* other, int showFeedback);
// Takes the object out of its slots: mode 0 empties them (the object is destroyed), 1 and 2 set them to that
// state (the object leaves the sketch), 3 marks them again (the object returns). The flag marks go in modes
// 0 to 2.
void UnmarkGObj(GObj* object, int mode);
// True when the slot's group (the slot itself when single) is marked.
bool IsMarkSet(int slot);
// Slots 0 to 24: empties the slot. Flag marks 25 to 30: removes the mark from every object of the page.
void ClearMark(int number);
// The object a marked slot gives (see the slot rules in the source), or null; an object hidden beyond the
// allowance (hidden objects allowed: state 1 at most, else shown only) gives null.
GObj* GetMarkedObject(int slot, int allowHidden);
// The centre of a transformation of the kind (1 rotation, 2 dilation, others any): the marked centre, or a
// point a marked angle, coordinate system or ratio gives, or the point nearest the middle of the view
// (made when the page has none), which is then shown and marked. Null when memory is short.
GObj* FindTransformReference(int kind);
// The marked mirror, or the straight object or axis nearest the middle of the view, which is then shown
// and marked; null when the page has none.
GObj* FindTransformMirror();
// The marked coordinate system (unless ignoreMark), else the best other one: shown, then matching the
// trigonometric flags of its axes. With make, it is shown and marked, or, when there is none, one is created
// and marked; *made tells whether that happened.
GObj* FindMarkedObject(int gridForm, int firstTrigonometric, int secondTrigonometric, int make, int* made,
                       int ignoreMark, double neededXExtent, double neededYExtent);
