#pragma once
// Merging a free point onto a path: the point becomes a point on the path at the place on it nearest to
// where it stood, in one undo entry ("Merge To") that gives it back its freedom and its place.
#include "foundation/result_codes.h"
#include "model/undo_log.h"

struct GObj;

// Merges the free point of a two-object selection onto the selected path. kResultOk when merged (or when the
// selection does not hold such a pair); kResultOutOfMemory, with nothing changed and nothing recorded, when
// memory is short.
ResultCode MergePointOntoPath();

// The Merge command: operation 0 merges a free point onto another point, 1 a free point onto a path, 2 a
// picture onto a point. kResultFailed, with nothing changed, when the selection does not offer that merge
// (pictures are never merged); otherwise the result of the merge.
ResultCode MergeCommand(int operation);

// The apply operations of "Merge To" records, for the undo log.
UndoRecordOps MergeToRecordOps();
