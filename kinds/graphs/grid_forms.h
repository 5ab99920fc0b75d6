#pragma once
// The grid form of a coordinate system and the trigonometric switch of its axes: the undo-recorded form
// change (which may re-bind the vertical unit point), its undo record, the sketch's current coordinate
// system, the update handler of the grid commands and snapping a dragged point to the current grid.
#include <cstdint>

#include "model/gobj.h"
#include "model/undo_log.h"
#include "platform/result_codes.h"

// The change record of a form or axis change (record types kUndoPolarGrid .. kUndoChangeAxis): 14 words.
struct GridFormRecord {
  uint32_t system;       // handle of the coordinate system
  uint32_t form;         // exchanged with the grid form
  uint32_t hiddenState;  // exchanged with the system's hidden state
  uint32_t point;        // handle of the unit point whose construction changes, or 0
  uint32_t position[4];  // that point's position, two doubles (exchanged)
  uint32_t pointHidden;  // that point's hidden state (exchanged)
  uint32_t pointMethod;  // that point's construction (exchanged)
  uint32_t selectPoint;  // 1: select the point once the change is applied (cleared when done)
  uint32_t firstTrig;    // trigonometric flag of the first axis (exchanged)
  uint32_t secondTrig;   // trigonometric flag of the second axis (exchanged)
  uint32_t reserved;     // 0
};
static_assert(sizeof(GridFormRecord) == 14 * 4);

// The current sketch's current coordinate system: the object of its mark slot while marked, or null.
GObj* CurrentCoordinateSystem();

// Both axes' trigonometric flags (either out argument may be null); 1 when the system counts as
// trigonometric for its form: polar when both flags are set, square and rectangular the first axis's flag.
int GetTrigonometricAxes(const GObj* system, int* first, int* second);

// Whether the system can take the form with the axis flags; unless testing, the change is made through an
// undo entry applied at once. 0 when the change is not possible, and 0 (alert 100, nothing changed) when
// the undo entry cannot be made.
int ChangeCoordinateSystemForm(GObj* system, int test, uint32_t form, int firstTrig, int secondTrig);

// The undo-recorded switch of one axis: through its coordinate system's form change when it has one (whose
// answer it returns), else stored on the axis directly. 0 when the flag is already so.
int SetAxisTrigonometric(GObj* axis, int trigonometric);

// Undo and redo of a change record: every field is exchanged, so both directions are the same.
ResultCode ToggleGridFormUndo(int undo, uint32_t type, uint32_t size, uint8_t* payload);
UndoRecordOps GridFormUndoOps();

// What a grid command shows: its text (an item of string group 1), check mark, action and parameter.
struct GridCommandState {
  int textIndex;
  int checked;
  int action;
  uint32_t parameter;
};
// Grid command parameters and their actions.
inline constexpr uint32_t kGridCommandPolar = 64;
inline constexpr uint32_t kGridCommandTrigonometric = 67;
inline constexpr uint32_t kGridCommandDotted = 68;
inline constexpr int kGridFormAction = 31;
inline constexpr int kDottedGridAction = 78;
// The update handler of the grid commands by the slot's parameter; whether the command is enabled.
int UpdateGridCommand(uint32_t slotParameter, GridCommandState* state);

// While dragging with Snap Points on: moves a free point (not a unit point) onto the nearest grid point of
// the current coordinate system when that lies less than 100 pixels away in both coordinates. 1 when moved.
int SnapDraggedPointToGrid(GObj* point);
