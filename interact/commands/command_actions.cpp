#include "interact/commands/command_actions.h"

namespace {

// The action table: filled by index as the folders that do the work register their actions.
CommandAction gActions[kCommandActionCount] = {};

}  // namespace

CommandAction CommandActionAt(int index) {
  return index >= 0 && index < kCommandActionCount ? gActions[index] : nullptr;
}

CommandAction RegisterCommandAction(int index, CommandAction action) {
  if (index < 0 || index >= kCommandActionCount) return nullptr;
  const CommandAction previous = gActions[index];
  gActions[index] = action;
  return previous;
}
