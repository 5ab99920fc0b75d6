/*
 * Connects the iteration code to the iterate and iteration depth commands, the keyboard link and
 * the selection census for as long as an IterationCommandsScope lives.
 */
#include "interact/iteration_commands.h"

#include "interact/census_services.h"
#include "interact/command_actions.h"
#include "interact/iterate_command.h"
#include "interact/keyboard_input.h"
#include "kinds/iterations.h"

namespace {

KeyboardLinkOps WithIterationKeys() {
  // Starting from the installed record keeps the fields other owners filled; a fresh one would
  // clear them.
  KeyboardLinkOps ops = InstalledKeyboardLinkOps();
  ops.AdjustSelectedIterations = AdjustSelectedIterations;
  return ops;
}

CensusKindServiceOps WithIterationCounts() {
  CensusKindServiceOps ops = InstalledCensusKindServiceOps();
  ops.IterationMapCount = IterationMapCount;
  ops.CanChangeIterationDepth = CanChangeIterationDepth;
  return ops;
}

}  // namespace

struct IterationCommandsScope::Saved {
  CommandActionRegistrar depth{CommandActionIndex::kIterationDepth, IterationDepthCommand};
  CommandActionRegistrar iterate{CommandActionIndex::kIterate, IterateCommand};
  KeyboardLinkOpsInstaller keys{WithIterationKeys()};
  CensusKindServiceOpsInstaller census{WithIterationCounts()};
};

IterationCommandsScope::IterationCommandsScope() : saved_(std::make_unique<Saved>()) {}

// The body runs before saved_ is destroyed, so the choices are reset while the commands are still
// registered.
IterationCommandsScope::~IterationCommandsScope() { ResetIterateCommandChoices(); }
