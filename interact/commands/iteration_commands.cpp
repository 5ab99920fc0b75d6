/*
 * Connects the iteration operations to the command actions, the keyboard and the selection census
 * for as long as an IterationCommandsScope lives. Each operations table starts as a copy of the
 * installed one and has just its iteration entries replaced, so the other entries keep working.
 */
#include "interact/commands/iteration_commands.h"

#include "interact/commands/command_actions.h"
#include "interact/commands/iterate_command.h"
#include "interact/menus/census_services.h"
#include "interact/tools/keyboard_input.h"
#include "kinds/loci/iterations.h"

namespace {

KeyboardLinkOps WithIterationKeys() {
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

// The body runs before saved_ is destroyed, so the tabulate choice is forgotten while the actions
// are still registered.
IterationCommandsScope::~IterationCommandsScope() { ResetIterateCommandChoices(); }
