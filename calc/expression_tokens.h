#pragma once
// From typed infix edit tokens to the postfix Expression: the operator table that drives the conversion, the
// reading of numbers, implied multiplication, and EditTokensToExpression with the renumbering of the objects
// an expression refers to.
#include <cstdint>

#include "calc/expression.h"
#include "foundation/list_heap.h"

struct GObj;

// --- the operator table ---
constexpr int kOperatorRowCount = 10;  // ExpressionOperator kAdd .. kClosing
constexpr int kOperatorStackRows = 9;  // the rows an operator on the stack can have: kAdd .. kOpening
// Actions of the table.
constexpr int32_t kPopToOutput = -1;
constexpr int32_t kEqualRank = 0;
constexpr int32_t kPushIncoming = 1;
// Row flags.
constexpr uint32_t kOperatorUnary = 0x1;
constexpr uint32_t kOperatorBinary = 0x2;
constexpr uint32_t kOperatorLeftAssociative = 0x4;
constexpr uint32_t kOperatorRightAssociative = 0x8;
constexpr uint32_t kOperatorNone = 0x10;

struct OperatorTableRecord {
  int32_t actions[kOperatorRowCount][kOperatorStackRows];  // [incoming row][stack-top row]
  uint32_t rowFlags[kOperatorRowCount];
};
const OperatorTableRecord& OperatorTable();

// The operator-table row of an edit or expression token: an operator its own number, '(' (edit token 11),
// a built-in function and a function call kOpening, ')' (edit token 12) kClosing; -1 for any other token.
int32_t TokenPrecedenceClass(uint16_t token);
// 0 for a unary or left-associative binary operator, 1 for a right-associative one, -1 otherwise.
int32_t TokenOperandSide(uint16_t token);

// --- numbers ---
struct NumberRead {
  int32_t consumed;     // edit tokens read
  uint16_t tokenClass;  // kConstantToken, kAngleConstantToken (radians) or kLengthConstantToken (pixels)
  double value;
  int32_t named;  // 1 when the number was pi or e alone
};
// Reads a number at the first of count tokens: an optional sign, digits with at most one decimal point (38
// fraction digits used), or pi or e alone, then an optional unit suffix. 0 when no number starts there.
int ReadNumberTokens(const uint16_t* tokens, int32_t count, NumberRead* out);

// 1 for the edit tokens that start a product after a number: '(', pi, e, the variable, a built-in function,
// a value reference and a function call.
int StartsImpliedProduct(uint16_t token);
// Writes the multiplications implied after numbers (2x, 3(x+1), 2sin(x), 2pi) into the list itself; 0 (the
// list unchanged) when its token array cannot grow.
int InsertImplicitMultiplication(EditTokenList* list);

// --- conversion ---
namespace ConversionResult {
inline constexpr int32_t kConverted = 0;
inline constexpr int32_t kUnclosed = 1;        // an opening parenthesis or function is not closed
inline constexpr int32_t kUnopened = 2;        // a closing parenthesis has no opening one
inline constexpr int32_t kMissingOperand = 3;  // the expression ends where an operand is needed
inline constexpr int32_t kUnexpected = 4;      // unexpected token
inline constexpr int32_t kNoMemory = 5;
inline constexpr int32_t kEmpty = 6;
inline constexpr int32_t kTooDeep = 7;  // the operator stack would pass kExpressionStackLimit entries
}  // namespace ConversionResult

// Converts the edit list to postfix on the current sketch. parents is the list (of object handles) that the
// list's references index. With out set: the expression is made (its units too, for a calculation), the
// referenced objects are numbered in order of first appearance (first, when given, taking index 0) into a
// new parents list in *newParents (0 when nothing is referenced), and the edit list's references are
// rewritten to the new numbering. Without out only the syntax is checked. *errorPosition is the index of the
// edit token being read when an error was found. On failure nothing is made and the given list, the edit
// list and the list heap are as they were; the sketch's generation counter advances in every case with out.
int32_t EditTokensToExpression(EditTokenList* list, ListOffset parents, Expression* out, ListOffset* newParents,
                               GObj* first, int32_t* errorPosition);
