#pragma once
// What a sketch view hands to the tool layer and the motion layer: the pointer, typed characters, the
// cursor kind to show and the action buttons pressed when a view first shows its page. The program installs the
// whole record; a field left null does nothing (the cursor kind is then the arrow, kind 0; the middle
// button is not taken). Tests replace
// the record with a recorder.
#include <cstdint>

#include "platform/operation_record.h"

struct GObj;
struct Sketch;

// Modifier bits handed with every pointer entry.
constexpr uint8_t kToolShift = 0x23;
constexpr uint8_t kToolAlt = 0x10;
constexpr uint8_t kToolRightButton = 0x04;

struct ViewToolEntries {
  // The point is packed: sketch x in the low 16 bits, sketch y in the high 16 bits (both signed).
  void (*ToolMouseMove)(uint8_t modifiers, uint32_t point);
  void (*ToolMouseDown)(uint8_t modifiers, uint32_t point);
  void (*ToolMouseUp)(uint8_t modifiers, uint32_t point);
  void (*ToolDoubleClick)(uint8_t modifiers, uint32_t point);
  // One UTF-16 unit typed into the current sketch.
  void (*TypeCharacter)(uint16_t unit);
  // The engine's current cursor kind.
  int (*CurrentCursorKind)();
  // Performs the action buttons of the current sketch that are selected.
  void (*PressSelectedButtons)();
  // The middle button pressed over the main window, with the front sketch current: a caption being edited
  // moves its caret one position right extending the selection, otherwise the toolbox steps to its next
  // tool when no interaction runs; the last pointer point is forgotten. 0 when the tool palette is not
  // shown (the press then goes on as usual), else 1.
  int (*MiddleButtonStep)();
  // A drag from another program over the view of the sketch: it enters (1 when the tool layer took it), it
  // is at a packed sketch point (1 while inside the sketch's window; with wantTarget the object under it that
  // can take a picture comes back in *target, which may be null), it leaves or drops.
  int (*BeginDragOver)(Sketch* sketch);
  int (*DragOver)(uint32_t point, int wantTarget, GObj** target);
  void (*EndDragOver)();
  // The pointer left the view.
  void (*ToolPointerLeft)();
};

ViewToolEntries InstallViewToolEntries(const ViewToolEntries& entries);
const ViewToolEntries& ToolEntries();
using ViewToolEntriesInstaller = OperationInstaller<ViewToolEntries, InstallViewToolEntries>;
// The entries as installed, with the tool layer's pointer entries, its typed characters and its hover kind as
// the cursor kind.
ViewToolEntries PointerToolEntries();

// A sketch point packed for the tool entries.
inline uint32_t PackSketchPoint(int16_t x, int16_t y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }
