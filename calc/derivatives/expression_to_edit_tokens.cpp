/*
 * Turns a postfix expression into infix edit tokens by walking its tree from the last token, the
 * root, down to the leaves. Run first maps where each operand starts, which WriteOperator needs to
 * find a left operand; then WriteNode and WriteOperator call each other down the tree. Tokens
 * collect in the writer's own array and reach the caller's list only after the whole walk has
 * succeeded. Constants pass through WriteConstant, which settles unit and suffix, and
 * WriteNumberTokens, which settles digits and form.
 */
#include "calc/derivatives/expression_to_edit_tokens.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/derivatives/postfix_tree.h"
#include "calc/derivatives/work_array.h"
#include "calc/expression_tokens.h"
#include "calc/units.h"

namespace {

// Significant digits a number keeps, and the digits whose rendering decides between the plain and the
// exponent form.
constexpr int kKeptDigits = 15;
constexpr int kFormDigits = 7;
// Degrees for radians in the angle units of degrees.
constexpr double kDegreesPerRadian = 57.295779513082195;

using namespace ExpressionOperator;

// One instance serves one Run, since out_ is not cleared; the expression is held by reference and
// must outlive the writer.
class EditTokenWriter {
 public:
  EditTokenWriter(const Expression& expression, bool function) : e_(expression), function_(function) {}

  ResultCode Run(EditTokenList* out) {
    const int32_t count = e_.tokenCount;
    if (count <= 0 || !e_.tokens) return 134;
    if (!starts_.Reserve(count) || !stack_.Reserve(count)) return kResultOutOfMemory;
    // Once this succeeds the tokens form exactly one tree, so the operand indices computed during
    // the walk are valid; the recursion has no bounds checks of its own.
    if (!ComputeOperandStarts(e_.tokens, count, starts_.data(), stack_.data())) return 134;
    if (!WriteNode(count - 1, -1, false)) return failure_;
    // Nothing in out changes before this allocation succeeds, so a failed run leaves the caller's
    // list as it was.
    auto* tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(out_.count())));
    if (!tokens) return kResultOutOfMemory;
    std::memcpy(tokens, out_.data(), sizeof(uint16_t) * static_cast<size_t>(out_.count()));
    out->tokens = tokens;
    out->count = out_.count();
    return kResultOk;
  }

 private:
  // Returns false so that it can end an && chain; the code waits in failure_ for Run to return.
  bool Fail(ResultCode code) {
    failure_ = code;
    return false;
  }
  bool Push(uint16_t token) { return out_.Push(token) || Fail(kResultOutOfMemory); }

  // Whether a child node with the operator row needs parentheses under its parent's operator.
  static bool NeedsParentheses(uint16_t row, int parentRow, bool leftOperand) {
    if (parentRow < 0) return false;
    // Between different operators the table decides, by the child's row and the parent's column;
    // the side the child stands on plays no part.
    if (row != parentRow) return OperatorTable().actions[row][parentRow] != kPushIncoming;
    // a ^ b ^ c reads a ^ (b ^ c); a - b - c and a / b / c read from the left.
    if (row == kPower) return leftOperand;
    // Without parentheses on the right, a - (b - c) would be read back as (a - b) - c.
    return (row == kSubtract || row == kDivide) && !leftOperand;
  }

  bool WriteNode(int32_t node, int parentRow, bool leftOperand) {
    const uint16_t token = e_.tokens[node];
    const uint16_t operand = token & kTokenOperandMask;
    switch (token & kTokenClassMask) {
      case kOperatorToken:
        return WriteOperator(node, operand, parentRow, leftOperand);
      case kFunctionToken:
        if (operand >= BuiltinFunction::kDerivative) return Fail(134);
        // The function token is matched by kClose with no kOpen of its own. Its argument is
        // thereby enclosed, so it starts again with parent row -1 and gets no extra parentheses.
        return Push(static_cast<uint16_t>(EditToken::kFunction | operand)) && WriteNode(node - 1, -1, false) &&
               Push(EditToken::kClose);
      case kFunctionCallToken:
        return Push(token) && WriteNode(node - 1, -1, false) && Push(EditToken::kClose);
      case kValueReferenceToken:
        return Push(token);
      case kConstantToken:
        // In a function, constant 0 stands for the variable, so its stored value is not read;
        // elsewhere it is an ordinary number.
        if (operand == 0 && function_) return Push(EditToken::kVariable);
        return WriteConstant(operand, 0, parentRow == kPower && leftOperand);
      case kAngleConstantToken:
        return WriteConstant(operand, kAngleConstantToken, parentRow == kPower && leftOperand);
      case kLengthConstantToken:
        return WriteConstant(operand, kLengthConstantToken, parentRow == kPower && leftOperand);
      default:
        return Fail(134);
    }
  }

  bool WriteOperator(int32_t node, uint16_t op, int parentRow, bool leftOperand) {
    if (op == kParentheses) return Push(EditToken::kOpen) && WriteNode(node - 1, -1, false) && Push(EditToken::kClose);
    if (op == kNegate) {
      const bool parentheses = NeedsParentheses(op, parentRow, leftOperand);
      return (!parentheses || Push(EditToken::kOpen)) && Push(EditToken::kMinus) && WriteNode(node - 1, op, false) &&
             (!parentheses || Push(EditToken::kClose));
    }
    if (op > kPower) return Fail(134);
    const int32_t right = node - 1;
    // The right operand ends just before the operator and the left one just before the right
    // begins. For x 2 + with the operator at 2, right is 1, starts_[1] is 1 and left is 0.
    const int32_t left = starts_[right] - 1;
    const bool parentheses = NeedsParentheses(op, parentRow, leftOperand);
    if (parentheses && !Push(EditToken::kOpen)) return false;
    // The operator number serves as an offset, so the edit tokens of the binary operators must
    // keep the order of ExpressionOperator.
    const uint16_t written = static_cast<uint16_t>(EditToken::kAdd + op);
    if (op == kAdd || op == kMultiply) {
      // The flag tells the written side, not the postfix side: the right operand comes first and
      // so counts as left. Thus x 2 ^ 3 x is written 3 x x ^ 2.
      if (!WriteNode(right, op, true) || !Push(written) || !WriteNode(left, op, false)) return false;
    } else if (!WriteNode(left, op, true) || !Push(written) || !WriteNode(right, op, false)) {
      return false;
    }
    return !parentheses || Push(EditToken::kClose);
  }

  // A constant's number, in the current unit with its suffix for angles and lengths; in parentheses when it
  // is negative and the base of a power (-8 ^ 2 reads -(8 ^ 2)).
  bool WriteConstant(uint16_t index, uint16_t tokenClass, bool powerBase) {
    if (index >= e_.constantCount) return Fail(134);
    double value = e_.constants[index];
    if (!std::isfinite(value)) return Fail(134);
    uint16_t suffix = 0;
    if (tokenClass == 0) {
      // Only the exact stored value becomes the symbol; a number merely close to it is written in
      // digits.
      if (value == kExpressionPi) return Push(EditToken::kPi);
      if (value == kExpressionE) return Push(EditToken::kE);
    } else if (tokenClass == kAngleConstantToken) {
      const int unit = CurrentAngleUnit();
      if (unit != 0) value *= kDegreesPerRadian;
      suffix = static_cast<uint16_t>(EditToken::kAngleUnit + (unit != 0 ? 2 : 0));
    } else {
      const int unit = CurrentDistanceUnit();
      if (unit != 0) value = PixelsToCurrentDistanceUnit(value);
      suffix = static_cast<uint16_t>(EditToken::kDistanceUnit + unit);
    }
    const bool parentheses = powerBase && value < 0;
    uint16_t number[kMaxNumberTokens];
    const int32_t length = WriteNumberTokens(value, number);
    // Room for the number, two parentheses and a suffix is reserved at once, so the pushes below
    // need no check.
    if (!out_.Reserve(out_.count() + length + 3)) return Fail(kResultOutOfMemory);
    if (parentheses) Push(EditToken::kOpen);
    for (int32_t i = 0; i < length; ++i) Push(number[i]);
    if (suffix) Push(suffix);
    if (parentheses) Push(EditToken::kClose);
    return true;
  }

  const Expression& e_;
  bool function_;
  WorkArray<int32_t> starts_;
  WorkArray<int32_t> stack_;
  WorkArray<uint16_t> out_;
  ResultCode failure_ = kResultOutOfMemory;
};

uint16_t DigitToken(char c) { return static_cast<uint16_t>(EditToken::kDigit0 + (c - '0')); }

}  // namespace

int32_t WriteNumberTokens(double value, uint16_t* tokens) {
  char form[32];
  // Seven digits give an exponent below 0.0001 or from 10000000 on, judged after rounding: 1234567
  // stays plain, 12345678 does not.
  const auto formEnd = std::to_chars(form, form + sizeof form, value, std::chars_format::general, kFormDigits).ptr;
  const bool exponentForm = std::memchr(form, 'e', static_cast<size_t>(formEnd - form)) != nullptr;
  // d.dddddddddddddde+XX: the kept digits and the exponent.
  char scientific[40];
  // Rounding to 15 digits drops binary noise: 0.30000000000000004 gives 3.00000000000000e-01,
  // which is trimmed to the single digit 3.
  const auto end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                 std::chars_format::scientific, kKeptDigits - 1)
                       .ptr;
  std::string digits(1, scientific[0]);
  const char* at = scientific + 1;
  if (*at == '.') {
    for (++at; *at != 'e'; ++at) digits += *at;
  }
  // to_chars writes no terminating zero, so the exponent is copied into a string before atoi reads
  // it, sign included.
  int exponent = std::atoi(std::string(at + 1, static_cast<const char*>(end)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") exponent = 0;

  int32_t n = 0;
  if (exponentForm) tokens[n++] = EditToken::kOpen;
  if (value < 0) tokens[n++] = EditToken::kMinus;
  if (exponentForm) {
    tokens[n++] = DigitToken(digits[0]);
    if (digits.size() > 1) {
      tokens[n++] = EditToken::kDecimalPoint;
      for (size_t i = 1; i < digits.size(); ++i) tokens[n++] = DigitToken(digits[i]);
    }
    tokens[n++] = EditToken::kMultiply;
    tokens[n++] = DigitToken('1');
    tokens[n++] = DigitToken('0');
    tokens[n++] = EditToken::kPower;
    if (exponent < 0) tokens[n++] = EditToken::kMinus;
    for (char c : std::to_string(std::abs(exponent))) tokens[n++] = DigitToken(c);
    tokens[n++] = EditToken::kClose;
    return n;
  }
  if (exponent >= 0) {
    // Zeros fill places beyond the kept digits: 1200 has digits 12 and exponent 3, giving 1, 2, 0,
    // 0. With 1234.5, four digits precede the point and the 5 follows it.
    for (int i = 0; i <= exponent; ++i) tokens[n++] = DigitToken(i < static_cast<int>(digits.size()) ? digits[i] : '0');
    if (static_cast<int>(digits.size()) > exponent + 1) {
      tokens[n++] = EditToken::kDecimalPoint;
      for (size_t i = static_cast<size_t>(exponent) + 1; i < digits.size(); ++i) tokens[n++] = DigitToken(digits[i]);
    }
  } else {
    tokens[n++] = DigitToken('0');
    tokens[n++] = EditToken::kDecimalPoint;
    // For 0.0025 the digits are 25 and the exponent -3, so two zeros go between the point and the
    // digits.
    for (int i = 1; i < -exponent; ++i) tokens[n++] = DigitToken('0');
    for (char c : digits) tokens[n++] = DigitToken(c);
  }
  return n;
}

// The caller must set out->kind beforehand, as it decides how constant 0 is read.
ResultCode ExpressionToEditTokens(const Expression* expression, EditTokenList* out) {
  if (!expression || !out) return 134;
  EditTokenWriter writer(*expression, IsFunctionKind(out->kind));
  return writer.Run(out);
}
