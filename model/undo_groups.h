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

// Entries set aside: taken out of the log for a while and put back later as they were. A preview that is
// built for real but is no step of the user's keeps its entries so, and the user's own undone steps wait
// so while the preview is built or taken back.
struct UndoEntriesAside {
  UndoEntry* first = nullptr;     // the oldest entry set aside, the others linked after it
  UndoEntry* lastDone = nullptr;  // the newest done one among them, or null when all were undone
};
// Takes every entry after the undo position at the depth out of the log (the done ones above the depth and
// the whole redo side); the undo position is then the entry at the depth and nothing is left to redo.
UndoEntriesAside SetUndoEntriesAside(uint32_t depth);
// Links entries set aside after the undo position, replacing the redo side (which is discarded): the done
// ones among them count as done again, the others are the redo side.
void PutUndoEntriesBack(const UndoEntriesAside& entries);
