#pragma once
// The roads a command can take that lead nowhere in this build: the command actions a menu item or a rule
// program names that no folder registered, and the dialog kinds the engine's commands ask the host for. The
// program lists them (velmorand --list-unhandled-commands) so that a command that does nothing and says
// nothing is known.
#include <span>
#include <vector>

// Every action index a command kind can run (the packed words, the enabled results of the rule programs and
// the actions of the other update handlers), ascending, each once.
std::vector<int> CommandActionsNamed();
// Those of them with no registered action.
std::vector<int> CommandActionsWithoutHandler();
// The dialog kinds the commands ask the host to run (RunDialogByKind), ascending.
std::span<const int> DialogKindsAsked();
