#pragma once
// Grouping the undo entries of one command: a command whose steps record entries of their own (a setter
// that keeps its own undo record) marks the log before it starts and gathers what was recorded since into
// one entry when it ends, so that one Undo takes the whole command back and the Edit menu names it once.
#include <cstdint>

#include "model/undo_log.h"

// How many entries the log holds up to the undo position: a mark to group what is recorded after it.
uint32_t UndoDepth();
// Makes the entries recorded after the mark (the undo position at the depth) one entry under the label:
// undoing it undoes them, the newest first, and redoing it redoes them in order. One entry only takes the
// label. 1 when there was something to group; 0 when there was nothing, the log has entries undone, or
// memory is short (the entries stay as they were).
int GroupUndoEntriesAfter(uint32_t depth, UndoLabel label);
// The same under the name of the newest of those entries (the step that completes the command), so that the
// Edit menu names the command as that step alone would have: 1 when two or more entries were grouped.
int GroupUndoEntriesUnderNewest(uint32_t depth);
