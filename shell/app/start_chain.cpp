/*
 * Runs the start stages in a fixed order and raises count_ after each of the first four that
 * succeeds; a failure returns at once, and the count tells StopSubsystems how far to go back.
 */
#include "shell/app/start_chain.h"

#include "foundation/os_layer.h"
#include "shell/frame/font_table.h"
#include "storage/engine_start.h"

namespace {

// The threads come with the C++ library: their stage has nothing to fail.
bool StartThreadLibrary() { return true; }
bool StartInterfaceFonts(FontTable* fonts) { return !fonts || fonts->Build(); }
bool StartFontTable(FontTable* fonts) { return !fonts || fonts->Finish(); }

}  // namespace

bool StartChain::StartSubsystems(FontTable* fonts) {
  if (!StartThreadLibrary()) return false;
  ++count_;
  if (!StartInterfaceFonts(fonts)) return false;
  ++count_;
  if (!StartEngine()) return false;
  ++count_;
  if (!InitFoundation()) return false;
  ++count_;
  // The last stage is not counted: when Finish fails the count stays 4, and the stop still undoes
  // foundation and engine.
  return StartFontTable(fonts);
}

void StartChain::StopSubsystems() {
  if (count_ >= 4) ShutdownFoundation();
  if (count_ >= 3) ShutDownEngine();
  count_ = 0;
}
