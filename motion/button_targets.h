#pragma once
// What the action buttons read of their targets (their parents).
#include <vector>

#include "model/genera.h"

struct GObj;

// The button's targets in order (null where a target's handle no longer names an object).
std::vector<GObj*> ButtonTargets(const GObj* button);
// Whether a target exists: defined and not hidden by its construction.
bool ButtonTargetExists(const GObj* object);
// The lowest genus the objects share (Genus::kNone for none).
GenusIndex CommonGenusOf(const std::vector<GObj*>& objects);
