#pragma once
// Typed expressions in their two forms: the infix edit tokens the calculator edits (EditTokenList, what a
// document stores) and the postfix Expression made from them (what is evaluated), with the unit dimensions
// of its value. Token and constant arrays come from engine memory and are released with std::free.
#include <cstdint>

// --- postfix expression tokens: the class in the top 4 bits, the operand in the low 12 ---
constexpr uint16_t kTokenClassMask = 0xF000;
constexpr uint16_t kTokenOperandMask = 0x0FFF;
constexpr uint16_t kOperatorToken = 0x1000;        // operand: an ExpressionOperator
constexpr uint16_t kFunctionToken = 0x2000;        // operand: a BuiltinFunction
constexpr uint16_t kConstantToken = 0x3000;        // operand: constant index (index 0 of a function: its variable)
constexpr uint16_t kAngleConstantToken = 0x4000;   // operand: constant index; the value is in radians
constexpr uint16_t kLengthConstantToken = 0x5000;  // operand: constant index; the value is in pixels
constexpr uint16_t kValueReferenceToken = 0x6000;  // operand: parent index; the parent's value
constexpr uint16_t kFunctionCallToken = 0x7000;    // operand: parent index; that function applied to the operand

// Operators of kOperatorToken, which are also the rows of the operator table. The end marker, the opening
// and the closing parenthesis exist only while converting.
namespace ExpressionOperator {
inline constexpr uint16_t kAdd = 0;
inline constexpr uint16_t kSubtract = 1;
inline constexpr uint16_t kMultiply = 2;
inline constexpr uint16_t kDivide = 3;
inline constexpr uint16_t kPower = 4;
inline constexpr uint16_t kNegate = 5;
inline constexpr uint16_t kParentheses = 6;  // no effect on the value: the user wrote parentheses round it
inline constexpr uint16_t kEnd = 7;
inline constexpr uint16_t kOpening = 8;  // '(', a built-in function or a call waiting for its argument
inline constexpr uint16_t kClosing = 9;
}  // namespace ExpressionOperator

// Built-in functions of kFunctionToken (and of edit tokens kEditFunction + n).
namespace BuiltinFunction {
inline constexpr uint16_t kSin = 0;
inline constexpr uint16_t kCos = 1;
inline constexpr uint16_t kTan = 2;
inline constexpr uint16_t kArcsin = 3;
inline constexpr uint16_t kArccos = 4;
inline constexpr uint16_t kArctan = 5;
inline constexpr uint16_t kAbs = 6;
inline constexpr uint16_t kSqrt = 7;
inline constexpr uint16_t kLn = 8;
inline constexpr uint16_t kLog = 9;  // base 10
inline constexpr uint16_t kSgn = 10;
inline constexpr uint16_t kRound = 11;
inline constexpr uint16_t kTrunc = 12;
inline constexpr uint16_t kDerivative = 13;  // only inside the differentiator; never typed or evaluated
}  // namespace BuiltinFunction

// --- infix edit tokens ---
namespace EditToken {
inline constexpr uint16_t kDigit0 = 0;  // digits 0..9
inline constexpr uint16_t kDecimalPoint = 10;
inline constexpr uint16_t kOpen = 11;
inline constexpr uint16_t kClose = 12;
inline constexpr uint16_t kPi = 13;
inline constexpr uint16_t kE = 14;
inline constexpr uint16_t kVariable = 15;         // the independent variable of a function
inline constexpr uint16_t kAngleUnit = 0x100;     // + angle unit, after a number: 0 radians, 1 and 2 degrees
inline constexpr uint16_t kDistanceUnit = 0x200;  // + distance unit, after a number: 0 pixels, 1 cm, 2 inches
inline constexpr uint16_t kAdd = 0x1000;
inline constexpr uint16_t kMinus = 0x1001;  // a negation where an operand is expected
inline constexpr uint16_t kMultiply = 0x1002;
inline constexpr uint16_t kDivide = 0x1003;
inline constexpr uint16_t kPower = 0x1004;
inline constexpr uint16_t kNegate = 0x1005;    // the negation of older records, read as a sign before a number
inline constexpr uint16_t kFunction = 0x2000;  // + BuiltinFunction, with its opening parenthesis
inline constexpr uint16_t kValue = 0x6000;     // + parent index
inline constexpr uint16_t kCall = 0x7000;      // + parent index, with its opening parenthesis
}  // namespace EditToken

// What an expression defines: functions of kinds 0..3 have an independent variable, a calculation none.
namespace ExpressionKind {
inline constexpr int32_t kYOfX = 0;
inline constexpr int32_t kXOfY = 1;
inline constexpr int32_t kROfTheta = 2;
inline constexpr int32_t kThetaOfR = 3;
inline constexpr int32_t kCalculation = 4;
}  // namespace ExpressionKind
constexpr bool IsFunctionKind(int32_t kind) {
  return kind >= ExpressionKind::kYOfX && kind <= ExpressionKind::kThetaOfR;
}

// The program's pi and e: what the calculator enters for their tokens.
inline constexpr double kExpressionPi = 3.1415926535898;
inline constexpr double kExpressionE = 2.7182818284591;

// The most levels of expressions one evaluation or unit analysis nests through function calls; a deeper
// nesting (or a cycle of calls) leaves the result undefined.
constexpr int kExpressionNestingLimit = 256;
// Entries of the conversion's operator stack and reals of the evaluation stack.
constexpr int kExpressionStackLimit = 25;
// Edit tokens one expression may have (the 16-bit count of the stored record).
constexpr int32_t kMaxEditTokens = 65535;

// Powers of angle and length of a value, and whether its units fail to combine.
struct UnitDimensions {
  int32_t angle;
  int32_t length;
  int32_t mismatch;
};

struct Expression {
  uint16_t* tokens;
  double* constants;
  int32_t tokenCount;
  int32_t constantCount;
  UnitDimensions units;
};

struct EditTokenList {
  int32_t kind;  // ExpressionKind
  int32_t count;
  uint16_t* tokens;
};

struct CompiledExpressionCache;  // calc/compiled_expression.h
struct SampledValueTable;        // the samples of a function defined by data, kept by its owner

// The typed definition of a calculation, parameter or function as its class hands it out (class slot
// Definition). The expression indexes the object's own parents.
struct ExpressionDefinition {
  int32_t kind;                            // ExpressionKind
  const Expression* expression;            // null for a function defined by data instead of an expression
  UnitDimensions* units;                   // the object's own units; unit analysis rewrites those of a called function
  CompiledExpressionCache* compiledCache;  // the object's compiled program; null: it keeps none
  const SampledValueTable* sampledValues;  // a function defined by data: its samples (null without)
};

// Frees the token and constant arrays and clears the expression.
void FreeExpression(Expression* expression);

struct GObj;
// What an object's class answers: its value (1 when valid) and its typed definition (1 when it has one).
int ObjectValueOf(const GObj* object, double* out);
int DefinitionOf(const GObj* object, ExpressionDefinition* out);
// The definition of a function object (a calculation-class object whose definition is of kind 0..3); 0 for
// any other object.
int FunctionDefinitionOf(const GObj* object, ExpressionDefinition* out);
int IsFunctionObject(const GObj* object);
