/*
 * Holds the one record of functions through which a sketch view reaches the tool and motion
 * layers. Until something is installed, ToolEntries answers with functions that do nothing.
 * PointerToolEntries only builds a filled record; it takes effect once a caller passes it to
 * InstallViewToolEntries.
 */
#include "shell/view/view_tool_entries.h"

#include "interact/commands/command_links.h"
#include "interact/tools/drag_over.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/toolbox.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"

namespace {

void NoPointer(uint8_t, uint32_t) {}
void NoCharacter(uint16_t) {}
int ArrowCursor() { return 0; }
void NoAction() {}
int NoStep() { return 0; }
int NoDragOver(Sketch*) { return 0; }
int NotOver(uint32_t, int, GObj** target) {
  if (target) *target = nullptr;
  return 0;
}

// The middle button while the tool palette shows: a caption being edited extends its selection one position
// right, otherwise the toolbox steps to its next tool once the pointer is idle.
int StepWithMiddleButton() {
  if (!CommandLinks().ToolboxVisible()) return 0;
  Sketch* sketch = CurrentSketch();
  if (sketch && sketch->textEditor) {
    KeyboardLinks().RouteEditorKey(sketch, KeyCode::kRight, 1);
  } else if (EndInteractionForKey()) {
    CycleToolboxButton(1, 1);
  }
  // Reached even when EndInteractionForKey refused and the toolbox stayed where it was: the press
  // still counts as taken.
  ForgetPointerPosition();
  return 1;
}

// The initialisers are positional and must follow the field order of ViewToolEntries; several
// fields share the type void (*)(), so the compiler would accept them swapped.
constexpr ViewToolEntries kNeutral = {NoPointer, NoPointer, NoPointer,  NoPointer, NoCharacter, ArrowCursor,
                                      NoAction,  NoStep,    NoDragOver, NotOver,   NoAction,    NoAction};
constinit OperationRecord<ViewToolEntries> gEntries{kNeutral};
const OperationRecordListing kEntriesListed{gEntries};

}  // namespace

ViewToolEntries InstallViewToolEntries(const ViewToolEntries& entries) { return gEntries.Install(entries); }

const ViewToolEntries& ToolEntries() { return gEntries.Active(); }

ViewToolEntries PointerToolEntries() {
  // Each present field is overwritten below, so the given record shows through only for a field
  // added later and not set here.
  ViewToolEntries entries = gEntries.Given();
  entries.ToolMouseMove = ToolMouseMove;
  entries.ToolMouseDown = ToolMouseDown;
  entries.ToolMouseUp = ToolMouseUp;
  entries.ToolDoubleClick = ToolDoubleClick;
  entries.ToolPointerLeft = ToolPointerLeft;
  entries.TypeCharacter = [](uint16_t unit) { TypeCharacter(static_cast<char16_t>(unit)); };
  entries.CurrentCursorKind = [] { return static_cast<int>(CurrentHoverKind()); };
  entries.BeginDragOver = BeginOleDragOver;
  entries.DragOver = HitTestOleDragOver;
  entries.EndDragOver = EndOleDragOver;
  entries.MiddleButtonStep = StepWithMiddleButton;
  entries.PressSelectedButtons = [] { PressSelectedButtons(); };
  return entries;
}
