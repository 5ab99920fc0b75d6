#pragma once
// Menu item services: what a command slot's cached state looks like in its menu item (the text with its
// ^-escapes filled from the selection census or the undo log, the check mark), the key states and the beep
// the commands use, the default name of a new custom tool, the value-text template, and the window
// commands New, Open, Save and Erase Traces.
#include <cstdint>
#include <string>

#include "model/undo_log.h"
#include "platform/result_codes.h"

// How an update handler asks its item's text to be filled (the slot's style word).
namespace MenuTextStyle {
enum : int {
  kPlain = 0,
  kSelectionGenus = 1,         // ^A the selection's lowest common genus
  kAnimatableGenus = 2,        // ^A the animatable objects' lowest common genus
  kSelectionGenusChecked = 3,  // as 1, and checked
  kSelectionGenusOther = 4,    // as 1
  kUndoLabel = 5,              // ^A^B ^C the undo or redo entry's label
  kWithParentGenus = 6,        // as 1, ^B the first selected object's geometric parents
  kBesidePoint = 7,            // ^B the selected point, ^A the others
  kBesidePolygon = 8,          // ^B the selected polygon, ^A the others
  kPolygonByCount = 9,         // ^A Triangle, Quadrilateral, ... by the selection count
  kChecked = 10,               // checked, no filling
  kUnfilled = 11,
  kTextFormat = 12,       // no filling; the enabled state also goes to the text format bar
  kArcInterior = 13,      // the item carries the Arc Sector / Arc Segment popup
  kNonMeasurements = 14,  // ^A the selected objects that are not measurements
  kNumberedList = 15,     // the custom-transform list
  kAxis = 16,             // ^A "Axis"
};
}  // namespace MenuTextStyle

// A menu item's text holds at most this many characters.
constexpr int kMenuItemTextLength = 255;

// Expands the ^-template in text (kMenuItemTextLength + 1 characters of room) with the parameters, in place.
void FormatMenuText(char16_t* text, const UndoTemplateArgument* parameters, int count);
// The command text of the index (string group 1) filled as the style asks, from the current sketch's
// selection (its census taken) and undo log. parameter is the slot's cached parameter.
std::u16string FillMenuItemText(int textIndex, int style, uint32_t parameter);
// 1 when an item of the style shows a check mark.
int MenuStyleChecks(int style);

// The keys' state now: 1 while held. 0 without a running application.
int IsShiftDown();
// The default warning beep.
void Beep();

// The name for a new custom tool of the active document: "Tool #i" with the smallest i from 1 on that no
// custom tool of the document uses, then the user's answer to the name prompt; a name in use is kept only
// when the user agrees to replace that tool. kResultOk and the name, or kResultCancelled.
ResultCode DefaultToolName(std::u16string* name);

// Erase Traces: clears the traces of the current sketch's views (marking the trace commands dirty when it
// is the front sketch).
void EraseTracesCommand(int ignored);

// Framework commands the window commands send to the main window.
namespace MainWindowCommand {
enum : uint32_t {
  kNew = 57600,
  kOpen = 57601,
  kSave = 57603,
  kSaveAs = 57604,
  kSaveAsWebPage = 33902,
};
}  // namespace MainWindowCommand
