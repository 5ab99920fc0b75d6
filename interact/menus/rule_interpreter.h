#pragma once
// The selection-rule interpreter: the update handler of the command kinds whose state a rule program
// decides (interact/menus/rule_programs.h). It runs the kind's program against the selection census.
#include <cstdint>

#include "interact/menus/selection_census.h"

// What a program yields for a command.
struct RuleResult {
  int text;   // text index of the command texts
  int style;  // how the menu item shows (0 plain, 10 checked, ...)
  int action;
  // 32 bits: for kinds with kKindMenuFromParameter, bit 31 offers the command in the empty-space context
  // menu and bit 30 in the object context menu.
  uint32_t parameter;
  int enabled;
};

// Runs the program at the offset for the asking command and returns whether the command is enabled. With
// no current sketch (census flag 30) every kind but the motion controller's reads its unconditional clause,
// disabled.
int SelectionRuleInterpreter(RuleQuery query, uint32_t programOffset, RuleResult* out);
// The same for a program in another byte area (size bytes): clauses are read only inside the area, and
// operands only inside their clause.
int InterpretRuleProgram(RuleQuery query, const uint8_t* area, uint32_t size, uint32_t programOffset, RuleResult* out);
// The same for a rule kind's own program.
int RunRuleProgram(RuleQuery query, RuleResult* out);
