#pragma once
// What a style command also makes the default of new objects (the text styles and colours of the page and of
// the application, and the line and point style words) goes back with the command's undo step: the command
// notes the defaults before it runs and, once its step is recorded, adds what changed to that step.
#include <cstdint>

#include "model/engine_defaults.h"
#include "model/undo_log.h"

struct StyleDefaults {
  uint16_t pageTextStyles[kTextKindStyleCount][11];
  uint32_t pageColours[kColourSlotCount];
  uint16_t liveTextStyles[kTextKindStyleCount][11];
  uint32_t liveColours[kColourSlotCount];
  DefaultStyleWords style;
};

// The defaults in force now: the current sketch's (none without one) and the application's.
StyleDefaults StyleDefaultsNow();
// Adds the change of the defaults since before to the entry at the undo position, the command's step, so that
// undoing it gives the defaults back and redoing it sets them again. 1 when recorded or nothing changed; 0
// when there is no step to add it to or memory is short.
int AddStyleDefaultsToLastUndoEntry(const StyleDefaults& before);
// Records the change of the defaults since before as a step of its own under the label, counted as done: what a
// style command changed when the objects it was chosen for had the style already. 1 when recorded, 0 when
// nothing changed (or memory is short).
int RecordStyleDefaultsAsStep(const StyleDefaults& before, UndoLabel label);
