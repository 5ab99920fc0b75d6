#include "shell/start_chain.h"

#include "foundation/os_layer.h"
#include "storage/engine_start.h"

namespace {

// The threads come with the C++ library, and the fonts of the user interface and the font table with Qt:
// their stages have nothing to fail.
bool StartThreadLibrary() { return true; }
bool StartInterfaceFonts() { return true; }
bool StartFontTable() { return true; }

}  // namespace

bool StartChain::StartSubsystems() {
  if (!StartThreadLibrary()) return false;
  ++count_;
  if (!StartInterfaceFonts()) return false;
  ++count_;
  if (!StartEngine()) return false;
  ++count_;
  if (!InitFoundation()) return false;
  ++count_;
  return StartFontTable();
}

void StartChain::StopSubsystems() {
  if (count_ >= 4) ShutdownFoundation();
  if (count_ >= 3) ShutDownEngine();
  count_ = 0;
}
