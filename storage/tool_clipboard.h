#pragma once
// Copying and pasting constructions: a copy writes the selection as a tool sketch's partial body (its givens
// are free copies of what the copied objects depend on), and a paste rebuilds such a body's objects in the
// current sketch. Installed into the edit commands' links while the scope lives.
#include <cstdint>

#include "interact/commands/edit_commands.h"
#include "platform/result_codes.h"

// The selection of the current sketch as a partial sketch body (a new block the caller frees); cut extends
// the selection by every descendant. 0, or the error (no body).
ResultCode CopySelectionAsToolBody(int cut, void** body, uint32_t* length);

EditCommandLinks CustomToolEditLinks();
struct CustomToolClipboardScope {
  EditCommandLinksInstaller installer{CustomToolEditLinks()};
};
