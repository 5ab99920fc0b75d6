#pragma once
// The plain-text forms of typed definitions: the display text of one edit token, the names of a function's
// variables, a function's head "f(x)" and the whole definition "f(x)=sin(x)+a", and the displayed text of a
// function object built from its template.
#include <cstdint>
#include <string>

#include "platform/result_codes.h"
#include "text/mfs/mfs_markup.h"

struct GObj;

// String group 14: the calculator's texts.
constexpr int kCalculatorStringGroup = 14;

// The plain text of an edit token into *text: digits, parentheses, pi and e from the calculator's characters
// (pi and e italic), the decimal point as the separator in force, unit suffixes, operator characters and
// built-in function names (with "(" when asked). Other tokens have no text. The token's class: 0 for the
// tokens of class 0 and the units, else the class bits.
uint16_t DescribeToken(uint16_t token, int* italic, std::u16string* text, int withParenthesis);

// The names of a function's independent and dependent variables for an expression kind 0..3.
void GetFunctionVariableNames(std::u16string* independent, int32_t kind, std::u16string* dependent);

// Modes of FunctionHeadText.
constexpr int kHeadNameOnly = 1;      // "f("
constexpr int kHeadWithVariable = 2;  // "f(x)"
// Writes the function's label and "(", and in mode 2 its variable and ")", into buffer (room for limit
// characters with the terminator; what does not fit is cut). The characters written, or needed without a
// buffer.
int32_t FunctionHeadText(GObj* object, char16_t* buffer, int mode, int32_t limit);

// The definition of a calculation or function as plain text: the head and "=" of a function (an approximate
// derivative: its head, " = d/dx " and the head of the function it derives, and nothing more), then each
// edit token: a call as the called function's head, a value as the referenced object's label (in
// parentheses when it holds any of "+-^*/ "), the variable as its name, any other token as DescribeToken
// writes it. The characters written; without a buffer the characters needed with the terminator.
int32_t ExpressionToText(GObj* object, char16_t* buffer, int32_t limit);

// The parts of a calculation's or function's definition as formatted text, which the object codes N, + and
// d, r of templates show (null for an object that is no calculation or function).
// The left side: a calculation's label; a function's label and its variable in parentheses, or in equation
// form its dependent variable with a prime for every derivative step down to the function it derives from.
MfsNode* DefinitionHeadingMfs(GObj* object);
// The right side: the expression with stacked fractions, scripts and radicals (on one line while names are
// built on one line); "..." without an expression.
MfsNode* DefinitionBodyMfs(GObj* object);
// The name of a function's independent (dependent 0) or dependent (1) variable, italic as labels are.
MfsNode* FunctionVariableMfs(GObj* object, int dependent);

// Builds the displayed text of a function from its template (typed definition, approximate derivative, or
// defined by data), resolving object codes through the callback over a description record of the object.
// The parse result; the tree in *tree on 0 and 1.
ResultCode BuildFunctionDisplayTree(GObj* object, MfsParameterCallback callback, MfsNode** tree);
// The definition of a function as a caption shows it: its expression (with a typed definition) or its
// label and genus (defined by data). Null when it cannot be made.
MfsNode* BuildFunctionDefinitionTree(GObj* object);
// The compute operation of functions: builds the displayed text once (nothing while the first display entry
// is built; guarded against re-entry) and re-measures it unless the object is pending.
void RefreshFunctionDisplay(GObj* object, const uint32_t* parents);
