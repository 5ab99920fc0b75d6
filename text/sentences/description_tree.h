#pragma once
// The object codes of description and name templates: a parameter code names the described object (0) or
// one of its parents (1..9) and says what of it to show: its name (label only, or with its genus name), a
// list of names, the names of a plot's axes, the parts of a calculation's or function's definition, an
// angle stored with the object's construction, or embedded formatted text (in italics where labels are).
#include <cstdint>

#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

struct GObj;

// The parse record of templates about an object: the parse options first (the parser hands the parameter
// callback these options), then the described object; a construction step's number (0: none) and the tree
// a name code builds for the template of the name's look to take over.
struct DescriptionParse {
  MfsParseOptions options;
  GObj* object;
  int32_t stepNumber = 0;
  MfsNode* pendingTree = nullptr;
};

// What the object codes of definitions ask of the code that keeps calculations and functions. Each
// operation answers null for an object that is no calculation or function (the code then shows nothing).
struct DefinitionTextOps {
  // The left side of the object's definition: a calculation's label, a function's label and variable
  // ("f(x)"), or in equation form its dependent variable with a prime per derivative step ("y'"). Neutral:
  // null.
  MfsNode* (*DefinitionHeading)(GObj* object);
  // The right side: the object's expression ("..." for a function defined by data). Neutral: null.
  MfsNode* (*DefinitionBody)(GObj* object);
  // The name of a function's independent (dependent 0) or dependent (1) variable. Neutral: null.
  MfsNode* (*VariableName)(GObj* object, int dependent);
  // The definition as plain text (a function's head, " = " and its expression) into buffer (at most limit
  // characters with the terminator); the characters written, or without a buffer the characters needed
  // with the terminator. Neutral: 0, nothing written.
  int32_t (*ExpressionText)(GObj* object, char16_t* buffer, int32_t limit);
  // 1 when a calculation shows its description (its steps then restate its definition), 0 when it shows its
  // value, a custom name or its label. Neutral: 1.
  int32_t (*ShowsDescription)(GObj* object);
};
const DefinitionTextOps& DefinitionTexts();
DefinitionTextOps InstallDefinitionTextOps(const DefinitionTextOps& ops);
const DefinitionTextOps& InstalledDefinitionTextOps();
using DefinitionTextOpsInstaller = OperationInstaller<DefinitionTextOps, InstallDefinitionTextOps>;

// How the object codes of stored numbers write a number: the code that shows values installs it.
struct NumberTextOps {
  // Writes the value into out (room for size characters with the terminator) with at least the decimals
  // given; the characters written. Neutral: the shortest form of the value.
  int32_t (*FormatNumber)(char16_t* out, double value, int32_t size, int32_t decimals);
};
const NumberTextOps& NumberTexts();
NumberTextOps InstallNumberTextOps(const NumberTextOps& ops);
const NumberTextOps& InstalledNumberTextOps();
using NumberTextOpsInstaller = OperationInstaller<NumberTextOps, InstallNumberTextOps>;

// Resolves one object code (length characters of the options' width) into *out, appended to parent when
// given: 0 on success, 1 for a code it does not know or an object it cannot name (a placeholder is made),
// 2 or more to abort (memory, a code whose embedded text does not parse).
ResultCode BuildDescriptionTree(MfsNode** out, const void* code, int32_t length, MfsNode* parent,
                                DescriptionParse* parse);
// The parameter callback of templates about an object; options must be the options of a DescriptionParse.
// Besides the object codes it resolves the codes of construction steps: # the step number, $ the pending
// tree, & the object's name (quoted and highlighted when a custom tool takes the label along), * the hidden
// mark, = "Let" and the name, ^ and a letter a sentence directive (a variant after "|"). 3 for a code that
// is none of these.
ResultCode DescriptionParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options);
// The code's characters widened to UTF-16 (8-bit codes are taken byte for byte), at most room - 1 of them,
// terminated; the count.
int32_t WidenParameterCode(const void* code, int32_t length, const MfsParseOptions* options, char16_t* out,
                           int32_t room);
