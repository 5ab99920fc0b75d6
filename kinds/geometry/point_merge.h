#pragma once
// Merging a free point onto a path: the point becomes a point on the path at the place on it nearest to
// where it stood; and a free picture onto a point: the picture glides until its centre is on the point and
// then stays centred on it, keeping its size and turn. Each is one undo entry ("Merge To") that gives the
// object back its freedom and its place.
#include "model/undo_log.h"
#include "platform/result_codes.h"

struct GObj;

// Merges the free point of a two-object selection onto the selected path. kResultOk when merged (or when the
// selection does not hold such a pair); kResultOutOfMemory, with nothing changed and nothing recorded, when
// memory is short.
ResultCode MergePointOntoPath();
// Merges the free picture of a two-object selection onto the selected point; results as above.
ResultCode MergePictureOntoPoint();

// The Merge command: operation 0 merges a free point onto another point, 1 a free point onto a path, 2 a
// picture onto a point. kResultFailed, with nothing changed, when the selection does not offer that merge;
// otherwise the result of the merge.
ResultCode MergeCommand(int operation);

// The apply operations of "Merge To" records, for the undo log.
UndoRecordOps MergeToRecordOps();
