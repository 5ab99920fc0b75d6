#pragma once
// What the two halves of the construction tools share: the tracking record as the pointer side changes it,
// the provisional points, the accepted vertices and the saved label counters.
#include <cstdint>
#include <vector>

#include "interact/tools/construction_tracking.h"
#include "interact/tools/picking.h"

struct GObj;

// The press point before any press: x is -32768, which picks nothing.
constexpr uint32_t kNoPressPoint = 0x80008000u;
// The genus tool code of genera that no construction makes: a given of such a genus is an existing object.
constexpr uint32_t kNoConstructionToolCode = 6;
// The hover kind of the construction tools.
constexpr int32_t kConstructionHoverKind = 8;

// The points the construction tools take to make an object of the genus (0 when no tool makes it).
uint16_t ToolCodeParentCount(GenusIndex genus);

ToolTracking& MutableToolTracking();
bool IsTrackingConstruction();
// The label class of points (known once a point was made), -1 before.
int PointLabelClass();
// A new point for the hover target kind at the position (free, on the hover path or at the snapped
// intersection), shown and labelled like a new point; null when it cannot be made.
GObj* MakeProvisionalPoint(int32_t kind, PointD position, uint16_t* status);
void ClearChainProvisionalFlags();
// The points accepted so far, in the order they were given.
std::vector<GObj*> AcceptedVertices();
void RestoreSavedCounters(bool keepPointCounter);
void SaveTrackingCounters();
// Marks the objects the custom tool's steps made on the current given provisional (out of picking) until the
// given is accepted.
void MarkCurrentStepsProvisional();

inline PointD PressPosition() {
  const Point16 p = UnpackPoint(CurrentToolTracking().pressPoint);
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}
