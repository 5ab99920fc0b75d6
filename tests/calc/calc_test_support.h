#pragma once
// Typed expressions for the calc tests: edit tokens written as text, postfix written back as text, and
// conversions that free what they made.
//
// Edit-token text: digits, '.', '(', ')', '+', '-' (the calculator's minus), '*', '/', '^', '~' (the negate
// token of older records), "pi", "e", "x" (the variable), a function name with its '(' ("sin(" ... "trunc("),
// "v<i>" (value of parent i), "f<i>(" (call of parent i), unit suffixes "rad", "deg", "ddeg", "px", "cm",
// "in", and "#<hex>" for any raw token. Spaces separate nothing and are ignored.
// Postfix text: constants by value (a function's variable as x), angle constants with "rad", length constants
// with "px", v<i> and f<i> for references and calls, "add sub mul div pow neg ()" and the function names.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "calc/expression_tokens.h"
#include "foundation/list_heap.h"

struct GObj;

namespace vmrtest {

class ValueSketch;

std::vector<uint16_t> Tokens(const std::string& text);
std::string EditText(const uint16_t* tokens, int32_t count);
std::string PostfixText(const Expression& expression, bool function);

// One conversion with output over a parents list (not freed here); the expression and the new parents list
// are freed with it unless taken.
struct Conversion {
  Conversion(const std::string& text, int32_t kind = ExpressionKind::kCalculation, ListOffset parents = 0,
             GObj* first = nullptr);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  std::string postfix() const { return PostfixText(expression, IsFunctionKind(kind)); }
  std::string edit() const { return EditText(tokens.data(), static_cast<int32_t>(tokens.size())); }

  int32_t kind;
  std::vector<uint16_t> tokens;  // the edit list, as the conversion left it
  int32_t code = -1;
  int32_t position = -1;
  Expression expression{};
  ListOffset newParents = 0;
};

// The syntax check of a text without output: {code, error position}.
std::pair<int32_t, int32_t> CheckSyntax(const std::string& text, int32_t kind = ExpressionKind::kCalculation,
                                        ListOffset parents = 0);

// Converts the text over the candidates (v<i> and f<i> index them) and defines the calculation with the
// result; the conversion's code.
int32_t DefineFromText(GObj* calculation, const std::string& text, std::initializer_list<GObj*> candidates = {});

// Evaluates a calculation typed as text over the candidates: {defined, value}.
std::pair<int, double> EvaluateText(const std::string& text, std::initializer_list<GObj*> candidates = {});

// A compiled program as text: the variable as x, constants by value, "add sub mul div pow neg", the function
// names with "floor" for opcode 11, f<k> for a call of nested program k, s<k> for shared subexpression k.
std::string CodeText(const CompiledExpression& program);

// A counted reference to an object's program (GetCompiledExpression), released with the holder.
struct HeldProgram {
  explicit HeldProgram(const GObj* object) : program(GetCompiledExpression(object, &invalid)) {}
  ~HeldProgram() { ReleaseCompiledExpression(program); }
  HeldProgram(const HeldProgram&) = delete;
  HeldProgram& operator=(const HeldProgram&) = delete;
  CompiledExpression* operator->() const { return program; }
  int invalid = -1;
  CompiledExpression* program;
};

// A function of x (kind y = f(x)) typed as text over the candidates; its conversion must succeed.
GObj* AddFunction(ValueSketch& fx, const std::string& text, std::initializer_list<GObj*> candidates = {});

}  // namespace vmrtest
