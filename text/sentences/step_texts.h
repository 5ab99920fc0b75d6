#pragma once
// Construction steps in words: the template of an object's construction method restated as a step
// ("3. Let M = midpoint of AB."), as the script view and custom tools list them, and the parse of any
// template about an object with the step codes.
#include <cstdint>

#include "platform/result_codes.h"

struct GObj;
struct MfsNode;

// The shared pieces of construction steps (string group 13, after the step templates).
constexpr int kStepLetItem = 151;     // "Let " and the name, " = "
constexpr int kHiddenMarkItem = 157;  // " (hidden)"
constexpr int kPlainNameItem = 172;   // the name, bold
constexpr int kQuotedNameItem = 173;  // the name quoted and highlighted (a label custom tools take along)

// Parses a template (length characters, or up to its terminator when length is negative) about the
// object with DescriptionParameter, names written on one line while it parses. stepNumber 0 leaves the
// step-number code empty. pendingTree (taken over) is what the $ code shows until a name code replaces it.
// The normalised tree, or null with *outResult (when given) the parse result: 2 when memory is short, 3 for
// a code that is not known or a template that does not parse.
MfsNode* ParseDescriptionTemplate(GObj* object, int32_t stepNumber, const char16_t* templateText, int32_t length,
                                  MfsNode* pendingTree, ResultCode* outResult = nullptr);
// The step text of an object: the construction-step template of its method, numbered stepNumber.
MfsNode* BuildStepDescription(GObj* object, int32_t stepNumber);
