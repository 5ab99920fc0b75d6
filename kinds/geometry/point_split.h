#pragma once
// Splitting a free point apart: the children of the point fall into split groups (children that share
// another parent and group by it stay together, every other child is a group of its own); the first group
// keeps the point and every other group gets a new free point, and the points are spread on a small circle
// around the former place. One undo entry ("Split Point") holds the whole step. A constructed point can
// also be freed from its definition ("Split From").
#include <cstdint>

#include "model/undo_log.h"
#include "platform/result_codes.h"

struct GObj;

// The alert shown when a point's children form a single group.
constexpr ResultCode kAlertCannotSplitPoint = 114;
// The radius of the circle the split points are spread on.
constexpr double kSplitSpreadRadius = 15.0;

// The number of split groups the children of a point form.
int CountSplitGroups(const GObj* point);

// Splits the most recently selected point apart. kResultOk when split; the alert's code (shown) when its
// children form a single group or none; kResultOutOfMemory (nothing changed, nothing recorded) when memory
// is short.
ResultCode SplitPointApart();

// Frees the most recently selected point from its parents or its definition: it becomes a free point 10 units
// right of and below its place, in one undo entry ("Split From"). kResultOutOfMemory (nothing changed,
// nothing recorded) when memory is short; kResultOk otherwise.
ResultCode SplitFromParents();

// The Split command: operation 0 splits a point apart, 1 frees it from its parents or definition.
ResultCode SplitCommand(int operation);

// The apply and discard operations of "Split Point" and "Split From" records, for the undo log.
UndoRecordOps SplitPointRecordOps();
UndoRecordOps SplitFromRecordOps();
