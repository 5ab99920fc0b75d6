#pragma once
// State the engine shares between its parts and the user interface: the pending-quit request, what the
// clipboard offers (the user interface reports it, the Paste command reads it) and the head of the global
// listener list.
#include <cstdint>

#include "model/genera.h"

// The Quit command asks for the program to end; the application's idle handler acts on it. A non-zero
// save value makes the shut-down write the preferences file.
void SetPendingQuit(int32_t saveValue, int32_t closeValue);
// True when a quit is requested; then the two values (when given).
bool GetPendingQuit(int32_t* saveValue, int32_t* closeValue);
// Clears the request; the values stay.
void ClearPendingQuit();
// The save value of the last request, whether or not it is still requested.
int32_t PendingQuitSaveValue();

struct ClipboardAvailability {
  int32_t hasObjects;
  int32_t hasText;
  int32_t hasUnicodeText;
  int32_t hasMfsText;
  int32_t hasPicture;
  GenusIndex pictureGenus;  // Picture or a genus below it
};
// Stores what the clipboard offers; the picture's stable genus id is mapped to its genus (Picture unless
// that is Picture or below it). A change refreshes the command states of the clipboard category.
void SetClipboardAvailability(int32_t hasObjects, int32_t hasText, int32_t hasUnicodeText, int32_t hasMfsText,
                              int32_t hasPicture, GenusId pictureGenusId);
const ClipboardAvailability& CurrentClipboardAvailability();

// Clears the request to quit and what the clipboard was said to offer (engine start).
void ClearEngineInteractionFlags();

// The global listener list (told of engine-wide events; emptied at shut-down).
void** GlobalListenerList();

// The state a command-update handler gives its menu item.
struct CommandUpdateState {
  int32_t enabled;
  int32_t textIndex;  // the item's text
  int32_t style;
  int32_t action;  // the command action the item runs
  uint32_t parameter;
};
constexpr int32_t kPasteAction = 55;
constexpr uint32_t kPasteReplacePicture = 1;
constexpr uint32_t kPasteWithoutShift = 1u << 28;
// The Paste item: its text by what the clipboard offers and the active sketch (an open text editor, one
// selected replaceable picture); disabled without an active sketch or anything to paste.
void PasteUpdateHandler(int32_t slot, int32_t kind, CommandUpdateState* state);
