/*
 * Keeps the installed record of view-to-tool functions, neutral until InstallViewToolEntries
 * replaces it, and builds in PointerToolEntries a record that a caller can install to connect the
 * pointer, typing and drag functions.
 */
#include "shell/view_tool_entries.h"

#include "interact/drag_over.h"
#include "interact/keyboard_input.h"
#include "interact/tool_dispatch.h"

namespace {

void NoPointer(uint8_t, uint32_t) {}
void NoCharacter(uint16_t) {}
int ArrowCursor() { return 0; }
void NoAction() {}
int NoStep() { return 0; }
int NoDragOver(Sketch*) { return 0; }
int NotOver(uint32_t) { return 0; }

constexpr ViewToolEntries kNeutral = {NoPointer, NoPointer,   NoPointer, NoPointer, NoCharacter, ArrowCursor,
                                      NoAction,  NoStep,      NoDragOver, NotOver,  NoAction};
constinit OperationRecord<ViewToolEntries> gEntries{kNeutral};

}  // namespace

ViewToolEntries InstallViewToolEntries(const ViewToolEntries& entries) { return gEntries.Install(entries); }

const ViewToolEntries& ToolEntries() { return gEntries.Active(); }

ViewToolEntries PointerToolEntries() {
  // Starting from the given record matters: the two entries not set below, one action and one
  // step, keep what was installed.
  ViewToolEntries entries = gEntries.Given();
  entries.ToolMouseMove = ToolMouseMove;
  entries.ToolMouseDown = ToolMouseDown;
  entries.ToolMouseUp = ToolMouseUp;
  entries.ToolDoubleClick = ToolDoubleClick;
  entries.TypeCharacter = [](uint16_t unit) { TypeCharacter(static_cast<char16_t>(unit)); };
  entries.CurrentCursorKind = [] { return static_cast<int>(CurrentHoverKind()); };
  entries.BeginDragOver = BeginOleDragOver;
  // This entry takes only a point, so the hit test is told that no target object is wanted.
  entries.DragOver = [](uint32_t point) { return HitTestOleDragOver(point, 0, nullptr); };
  entries.EndDragOver = EndOleDragOver;
  return entries;
}
