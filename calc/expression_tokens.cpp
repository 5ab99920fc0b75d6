/*
 * Turns a typed infix token list into postfix tokens and a constant table by an
 * operator-precedence parse. A Converter alternates between a step that wants an operand and one
 * that wants an operator: operands go straight to the output, while operators and openings wait on
 * a stack until the operator table says to pop them. Prepare sizes the buffers, Convert parses and
 * Finish hands the results over, in that order. When no output is asked for, the same parse runs
 * as a syntax check and stores nothing. The number reader serves both the parse and the pass that
 * writes implied products into an edit list.
 */
#include "calc/expression_tokens.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "calc/expression_units.h"
#include "calc/units.h"
#include "foundation/engine_memory.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

using namespace ExpressionOperator;

// clang-format off
constexpr OperatorTableRecord kOperatorTable = {
    {
        // stack top: add sub mul div pow neg marker end open
        {0, 0, -1, -1, -1, -1, 1, 1, 1},         // add
        {0, 0, -1, -1, -1, -1, 1, 1, 1},         // subtract
        {1, 1, 0, 0, -1, -1, 1, 1, 1},           // multiply
        {1, 1, 0, 0, -1, -1, 1, 1, 1},           // divide
        {1, 1, 1, 1, 1, 1, 1, 1, 1},             // power
        {1, 1, 1, 1, -1, 0, 1, 1, 1},            // negate
        {-1, -1, -1, -1, -1, -1, 0, -1, -1},     // parentheses marker
        {-1, -1, -1, -1, -1, -1, 1, 0, -1},      // end
        {-1, -1, -1, -1, -1, -1, 1, 1, 0},       // opening
        {-1, -1, -1, -1, -1, -1, 0, 1, 0},       // closing
    },
    {
        kOperatorBinary | kOperatorLeftAssociative, kOperatorBinary | kOperatorLeftAssociative,
        kOperatorBinary | kOperatorLeftAssociative, kOperatorBinary | kOperatorLeftAssociative,
        kOperatorBinary | kOperatorRightAssociative, kOperatorUnary | kOperatorRightAssociative,
        kOperatorUnary | kOperatorLeftAssociative, kOperatorNone, kOperatorNone, kOperatorNone,
    },
};
// clang-format on

constexpr uint16_t kParenthesesMarker = kOperatorToken | kParentheses;
constexpr int32_t kFractionDigitsUsed = 38;

bool IsDigit(uint16_t token) { return token <= 9; }
bool IsNumberRunToken(uint16_t token) { return token <= EditToken::kDecimalPoint; }
uint16_t TokenClass(uint16_t token) { return token & kTokenClassMask; }
uint16_t TokenOperand(uint16_t token) { return token & kTokenOperandMask; }

// The edit tokens that consume an operand and stand for an opening: a built-in function the user can type,
// and a function call.
bool IsTypedFunction(uint16_t token) {
  // Operands from kDerivative up fail this test, so in operand position they end as kUnexpected.
  return TokenClass(token) == EditToken::kFunction && TokenOperand(token) < BuiltinFunction::kDerivative;
}

// Where a number ends and, when it is not pi or e alone and a product is implied after it, whether one is.
bool ImpliesProductAfter(const uint16_t* tokens, int32_t count, int32_t at, const NumberRead& number) {
  const int32_t next = at + number.consumed;
  // After 2 the token x implies a product, while pi followed by x implies none and the parse then
  // stops at x with kUnexpected.
  return !number.named && next < count && StartsImpliedProduct(tokens[next]);
}

// The objects an expression refers to, numbered in order of first appearance. An object's visit mark holds
// base + its index while it is numbered (the mark also serves as the object's list number elsewhere, so the
// marks are put back at the end); the table checks each mark, so a stale mark never counts as a number.
class ReferenceNumbering {
 public:
  ~ReferenceNumbering() {
    // Each object was saved once, when it was first numbered, so the order of restoring does not
    // matter. After a failed Init count_ is 0 and neither array is read.
    for (uint32_t i = 0; i < count_; ++i) objects_[i]->visitMark = savedMarks_[i];
    std::free(objects_);
    std::free(savedMarks_);
  }

  bool Init(uint32_t base, uint32_t capacity) {
    base_ = base;
    capacity_ = capacity;
    objects_ = static_cast<GObj**>(EngineAlloc(sizeof(GObj*) * capacity, 0));
    savedMarks_ = static_cast<uint32_t*>(EngineAlloc(sizeof(uint32_t) * capacity, 0));
    return objects_ && savedMarks_;
  }

  // The object's index, numbering it when it has none; -1 when the index would not fit a token's operand.
  int32_t IndexOf(GObj* object) {
    // The unsigned subtraction sends a mark below base to a huge value, so one comparison covers
    // both ends. With base 100 and three objects, mark 101 gives index 1 and mark 7 wraps far past
    // count_. The pointer test then turns away a mark that falls into the range by chance.
    const uint32_t index = object->visitMark - base_;
    if (index < count_ && objects_[index] == object) return static_cast<int32_t>(index);
    // The largest index given out equals kTokenOperandMask, because the index shares a token with
    // the class bits.
    if (count_ >= capacity_ || count_ > kTokenOperandMask) return -1;
    objects_[count_] = object;
    savedMarks_[count_] = object->visitMark;
    object->visitMark = base_ + count_;
    return static_cast<int32_t>(count_++);
  }

  uint32_t count() const { return count_; }
  GObj* at(uint32_t index) const { return objects_[index]; }

 private:
  uint32_t base_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  GObj** objects_ = nullptr;
  uint32_t* savedMarks_ = nullptr;
};

// Token 0 on a kOpening row stands for a plain parenthesis; a function or call puts its own output
// token there.
struct StackEntry {
  uint16_t token;  // what the entry writes to the output when it is popped
  uint16_t row;    // its operator-table row
};

// Serves a single conversion. It owns both buffers until Finish passes them on, and the objects'
// visit marks stay changed until it is destroyed, so nothing else may use those marks in the
// meantime.
class Converter {
 public:
  Converter(EditTokenList* list, ListOffset parents, Expression* out, GObj* first)
      : list_(list), tokens_(list->tokens), count_(list->count), parents_(parents), out_(out), first_(first) {}
  ~Converter() {
    std::free(output_);
    std::free(constants_);
  }

  int32_t Run(ListOffset* newParents, int32_t* errorPosition);

 private:
  int32_t Prepare();
  int32_t Convert();
  int32_t Finish(ListOffset* newParents);
  int32_t OperandStep();
  int32_t OperatorStep();
  // The output token of a reference token (its object numbered when output is made); false when the
  // reference is not acceptable.
  bool ResolveReference(uint16_t token, uint16_t* outputToken);
  bool Emit(uint16_t token);
  bool AddConstant(const NumberRead& number, uint16_t* outputToken);
  bool Push(uint16_t token, uint16_t row) {
    stack_[depth_++] = {token, row};
    return true;
  }
  // Needs a non-empty stack, which the kEnd entry at the bottom provides until done_ is set.
  const StackEntry& Top() const { return stack_[depth_ - 1]; }
  bool AtEnd() const { return position_ >= count_; }

  EditTokenList* list_;
  const uint16_t* tokens_;
  int32_t count_;
  ListOffset parents_;
  uint32_t parentCount_ = 0;
  bool checkReferences_ = false;
  Expression* out_;
  GObj* first_;

  ReferenceNumbering numbering_;
  uint16_t* output_ = nullptr;
  int32_t outputCapacity_ = 0;
  int32_t outputCount_ = 0;
  double* constants_ = nullptr;
  int32_t constantCapacity_ = 0;
  int32_t constantCount_ = 0;
  // The first slot AddConstant may share: 1 for a function, whose slot 0 belongs to the variable,
  // otherwise 0.
  int32_t firstConstant_ = 0;

  StackEntry stack_[kExpressionStackLimit];
  int32_t depth_ = 0;
  // True where a value, a sign or an opening must come next, false where an operator, a closing
  // parenthesis or the end must.
  bool expectOperand_ = true;
  // Set after a number such as the 2 in 2x. It stands in for a typed multiply until that operator
  // is pushed, and uses up no edit token.
  bool pendingProduct_ = false;
  bool done_ = false;
  int32_t position_ = 0;
};

int32_t Converter::Run(ListOffset* newParents, int32_t* errorPosition) {
  int32_t result = Prepare();
  if (result == ConversionResult::kConverted) {
    result = Convert();
    // Running out of memory in Prepare or Finish has no token to blame and leaves the position as
    // the caller set it.
    if (result != ConversionResult::kConverted) *errorPosition = position_;
  }
  if (result == ConversionResult::kConverted && out_) result = Finish(newParents);
  // The marks given out run from base to base + count - 1, so the counter moves past them and the
  // next numbering starts above. This happens after a failed conversion too.
  if (Sketch* sketch = out_ ? CurrentSketch() : nullptr) sketch->generationCounter += numbering_.count();
  return result;
}

int32_t Converter::Prepare() {
  ListCount(parents_, &parentCount_);
  // With neither an output nor a parents list there is nothing to look references up in, so
  // ResolveReference then accepts them all.
  checkReferences_ = out_ || parents_;
  if (!out_) return ConversionResult::kConverted;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return ConversionResult::kNoMemory;
  const uint32_t base = ++sketch->generationCounter;
  // One entry more than the list holds, because first_ need not be among the parents.
  if (!numbering_.Init(base, parentCount_ + 1)) return ConversionResult::kNoMemory;
  // Numbering it before any token is read is what gives it index 0.
  if (first_) numbering_.IndexOf(first_);

  int32_t runs = 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (IsNumberRunToken(tokens_[i]) && (i == 0 || !IsNumberRunToken(tokens_[i - 1]))) ++runs;
  }
  // An edit token writes at most one output token, and a run of digits can add one implied
  // multiplication. For 2x that is 2 tokens plus 1 run, and the output 2, x, multiply fills all 3
  // entries.
  outputCapacity_ = count_ + runs;
  // Between n operands stand at least n - 1 binary operators, typed or implied, so half the tokens
  // plus the runs bounds the constants. The last 2 cover rounding and the variable's slot.
  constantCapacity_ = count_ / 2 + runs + 2;
  output_ = static_cast<uint16_t*>(EngineAlloc(sizeof(uint16_t) * outputCapacity_, 0));
  constants_ = static_cast<double*>(EngineAlloc(sizeof(double) * constantCapacity_, 0));
  if (!output_ || !constants_) return ConversionResult::kNoMemory;
  if (IsFunctionKind(list_->kind)) constants_[constantCount_++] = 0;  // the variable's slot
  firstConstant_ = constantCount_;
  return ConversionResult::kConverted;
}

bool Converter::Emit(uint16_t token) {
  if (!out_) return true;
  // Nested plain parentheses close one after another, so ((x)) leaves one marker instead of two.
  if (token == kParenthesesMarker && outputCount_ > 0 && output_[outputCount_ - 1] == kParenthesesMarker) return true;
  if (outputCount_ >= outputCapacity_) return false;
  output_[outputCount_++] = token;
  return true;
}

bool Converter::AddConstant(const NumberRead& number, uint16_t* outputToken) {
  if (!out_) return true;
  // Equal values share a slot even when their classes differ, because the class goes into the
  // token and not into the table; 2+2 stores a single 2. Starting past the variable's slot gives a
  // typed 0 in a function a slot of its own.
  int32_t index = firstConstant_;
  while (index < constantCount_ && constants_[index] != number.value) ++index;
  if (index == constantCount_) {
    if (constantCount_ >= constantCapacity_ || constantCount_ > kTokenOperandMask) return false;
    constants_[constantCount_++] = number.value;
  }
  *outputToken = static_cast<uint16_t>(number.tokenClass | index);
  return true;
}

bool Converter::ResolveReference(uint16_t token, uint16_t* outputToken) {
  *outputToken = token;
  if (!checkReferences_) return true;
  const uint32_t slot = TokenOperand(token);
  // A slot past the end of the list becomes null just like a handle without an object, and either
  // one refuses the token.
  GObj* object = slot < parentCount_ ? GObjOfHandle(ListElementAt(parents_, slot)) : nullptr;
  if (!object) return false;
  if (TokenClass(token) == EditToken::kCall && !IsFunctionObject(object)) return false;
  if (!out_) return true;
  // An object that stands in two slots of the old list gets one index, so references through
  // either slot come out with the same operand.
  const int32_t index = numbering_.IndexOf(object);
  if (index < 0) return false;
  *outputToken = static_cast<uint16_t>(TokenClass(token) | index);
  return true;
}

// For 2+3*4 the 2 goes out, add is pushed, 3 goes out, multiply ranks higher and is pushed, and 4
// goes out. The end then pops multiply and add, which gives 2 3 4 multiply add.
int32_t Converter::Convert() {
  // This entry ranks below the typed operators, so popping stops at it. It leaves the stack only
  // when the end of the input meets it, which sets done_.
  Push(0, kEnd);
  while (!done_) {
    // Push tests no bound of its own. Testing here, before every step, is enough because a step
    // pushes at most one entry.
    if (depth_ >= kExpressionStackLimit) return ConversionResult::kTooDeep;
    const int32_t result = expectOperand_ ? OperandStep() : OperatorStep();
    if (result != ConversionResult::kConverted) return result;
  }
  return ConversionResult::kConverted;
}

int32_t Converter::OperandStep() {
  // An end right after an opening is an unclosed one, but after an operator it is a missing
  // operand even inside parentheses: (2+ gives kMissingOperand.
  if (AtEnd()) return Top().row == kOpening ? ConversionResult::kUnclosed : ConversionResult::kMissingOperand;
  const uint16_t token = tokens_[position_];
  const uint16_t tokenClass = TokenClass(token);
  uint16_t outputToken = 0;
  if (tokenClass == EditToken::kValue) {
    if (!ResolveReference(token, &outputToken) || !Emit(outputToken)) return ConversionResult::kUnexpected;
    ++position_;
    expectOperand_ = false;
    return ConversionResult::kConverted;
  }
  if (token == EditToken::kVariable) {
    // The variable is read from constant slot 0, which Prepare sets aside for function kinds only,
    // so in other kinds the token is refused.
    if (!IsFunctionKind(list_->kind) || !Emit(kConstantToken)) return ConversionResult::kUnexpected;
    ++position_;
    expectOperand_ = false;
    return ConversionResult::kConverted;
  }
  // This must come before the number reader, which would draw the sign into the constant. As an
  // operator, the minus in -2^2 gives 2 2 power negate, which is -4 and not 4.
  if (token == EditToken::kMinus) {
    // A sign has no left operand, so it is pushed without asking the table. expectOperand_ stays
    // true, which allows --2, and in 2^-3 the negate lies above the power and comes out first: 2 3
    // negate power.
    Push(kOperatorToken | kNegate, kNegate);
    ++position_;
    return ConversionResult::kConverted;
  }
  NumberRead number{};
  if (ReadNumberTokens(tokens_ + position_, count_ - position_, &number)) {
    if (!AddConstant(number, &outputToken) || !Emit(outputToken)) return ConversionResult::kUnexpected;
    pendingProduct_ = ImpliesProductAfter(tokens_, count_, position_, number);
    position_ += number.consumed;
    expectOperand_ = false;
    return ConversionResult::kConverted;
  }
  if (token == EditToken::kOpen) {
    Push(0, kOpening);
    ++position_;
    return ConversionResult::kConverted;
  }
  if (IsTypedFunction(token)) {
    // The typed token includes its opening parenthesis, so the function waits as an opening and is
    // written after its argument: sin(x) becomes x sin.
    Push(static_cast<uint16_t>(kFunctionToken | TokenOperand(token)), kOpening);
    ++position_;
    return ConversionResult::kConverted;
  }
  if (tokenClass == EditToken::kCall) {
    if (!ResolveReference(token, &outputToken)) return ConversionResult::kUnexpected;
    Push(outputToken, kOpening);
    ++position_;
    return ConversionResult::kConverted;
  }
  // The reader refuses a point without digits. Stepping over it puts the error position on
  // whatever follows the point.
  if (token == EditToken::kDecimalPoint) {
    ++position_;
    return AtEnd() ? ConversionResult::kMissingOperand : ConversionResult::kUnexpected;
  }
  return ConversionResult::kUnexpected;
}

// Performs one stack action per call. The incoming token is used up only when it is pushed or
// closes an opening; while it pops operators, the next call meets the same token again.
int32_t Converter::OperatorStep() {
  uint16_t token;
  if (pendingProduct_) {
    // An implied product ranks like a typed one, so 2^3x pops the power first and means (2^3)*x.
    token = EditToken::kMultiply;
  } else if (AtEnd()) {
    token = kOperatorToken | kEnd;
  } else {
    token = tokens_[position_];
    const bool typedOperator = token >= EditToken::kAdd && token <= EditToken::kPower;
    if (!typedOperator && token != EditToken::kClose) return ConversionResult::kUnexpected;
  }
  const uint16_t row = token == EditToken::kClose ? kClosing : TokenOperand(token);
  const StackEntry top = Top();
  switch (kOperatorTable.actions[row][top.row]) {
    case kPopToOutput:
      // In the table only the end of the input pops an opening, so reaching this means no closing
      // parenthesis came.
      if (top.row == kOpening) return ConversionResult::kUnclosed;
      --depth_;
      return Emit(top.token) ? ConversionResult::kConverted : ConversionResult::kUnexpected;
    // Popping at equal rank groups from the left: in 8-3-2 the second minus writes out the first
    // before it is pushed itself. Power against power is a push in the table, so powers group from
    // the right.
    case kEqualRank:
      --depth_;
      if (top.row == kEnd) {
        done_ = true;
        return ConversionResult::kConverted;
      }
      if (top.row != kOpening) return Emit(top.token) ? ConversionResult::kConverted : ConversionResult::kUnexpected;
      if (!Emit(top.token ? top.token : kParenthesesMarker)) return ConversionResult::kUnexpected;
      // expectOperand_ stays false, since a closed group is an operand and an operator must follow
      // it.
      ++position_;  // the closing parenthesis is consumed
      return ConversionResult::kConverted;
    default:
      // A closing parenthesis meets the push action only against the kEnd entry, when no opening
      // is left on the stack.
      if (token == EditToken::kClose) return ConversionResult::kUnopened;
      Push(kOperatorToken | row, row);
      if (pendingProduct_)
        pendingProduct_ = false;
      else
        ++position_;
      expectOperand_ = true;
      return ConversionResult::kConverted;
  }
}

// Every step that can fail comes before the first write to the edit list or to out_, so a failure
// leaves both untouched.
int32_t Converter::Finish(ListOffset* newParents) {
  ListOffset made = 0;
  const uint32_t numbered = numbering_.count();
  if (numbered > 0) {
    if (!ListHeapAllocList(numbered, &made, numbered)) return ConversionResult::kNoMemory;
    uint32_t count = 0;
    uint32_t* elements = ListElements(made, &count);
    for (uint32_t i = 0; i < numbered; ++i) elements[i] = numbering_.at(i)->handle;
  }
  // The arrays shrink to what they hold (a shrinking reallocation that fails leaves the array as it was).
  if (constantCount_ == 0) {
    std::free(constants_);
    constants_ = nullptr;
  } else if (!EngineRealloc(1, reinterpret_cast<void**>(&constants_), sizeof(double) * constantCount_)) {
    ListHeapFree(&made);
    return ConversionResult::kNoMemory;
  }
  if (!EngineRealloc(1, reinterpret_cast<void**>(&output_), sizeof(uint16_t) * outputCount_)) {
    ListHeapFree(&made);
    return ConversionResult::kNoMemory;
  }
  // The edit list's references follow the new numbering.
  for (int32_t i = 0; i < count_; ++i) {
    const uint16_t tokenClass = TokenClass(list_->tokens[i]);
    if (tokenClass != EditToken::kValue && tokenClass != EditToken::kCall) continue;
    // Convert has been through every token, so each object already has its number and IndexOf only
    // looks it up here. The old operand still indexes the old parents list and must be read before
    // it is overwritten.
    GObj* object = GObjOfHandle(ListElementAt(parents_, TokenOperand(list_->tokens[i])));
    list_->tokens[i] = static_cast<uint16_t>(tokenClass | numbering_.IndexOf(object));
  }
  *out_ = {output_, constants_, outputCount_, constantCount_, {0, 0, 0}};
  // The buffers now belong to out_; clearing the pointers keeps the destructor from freeing them.
  output_ = nullptr;
  constants_ = nullptr;
  *newParents = made;
  // A function's units depend on its argument, so they are left to the analysis of a call to it.
  if (!IsFunctionKind(list_->kind)) ComputeExpressionUnits(out_, made, nullptr);
  return ConversionResult::kConverted;
}

}  // namespace

const OperatorTableRecord& OperatorTable() { return kOperatorTable; }

int32_t TokenPrecedenceClass(uint16_t token) {
  if (token == EditToken::kOpen) return kOpening;
  if (token == EditToken::kClose) return kClosing;
  const uint16_t tokenClass = TokenClass(token);
  if (tokenClass == kFunctionToken || tokenClass == kFunctionCallToken) return kOpening;
  if (tokenClass == kOperatorToken && TokenOperand(token) < kOperatorRowCount) return TokenOperand(token);
  return -1;
}

int32_t TokenOperandSide(uint16_t token) {
  const int32_t row = TokenPrecedenceClass(token);
  if (row < 0) return -1;
  const uint32_t flags = kOperatorTable.rowFlags[row];
  // The unary test comes first, so negate gives 0 although its row is flagged right-associative.
  if (flags & kOperatorUnary) return 0;
  if (flags & kOperatorBinary) return flags & kOperatorRightAssociative ? 1 : 0;
  return -1;
}

int ReadNumberTokens(const uint16_t* tokens, int32_t count, NumberRead* out) {
  int32_t i = 0;
  bool negative = false;
  // Both the typed minus and the negate operator count as a sign. A sign with no number behind it
  // makes the whole read fail.
  if (count > 0 && (tokens[0] == EditToken::kMinus || tokens[0] == EditToken::kNegate)) {
    negative = true;
    i = 1;
  }
  long double integerPart = 0, fraction = 0;
  int32_t fractionDigits = 0;
  bool digit = false, point = false;
  for (; i < count; ++i) {
    const uint16_t token = tokens[i];
    if (IsDigit(token)) {
      digit = true;
      if (!point) {
        integerPart = integerPart * 10 + token;
      } else if (fractionDigits < kFractionDigitsUsed) {
        // Fraction digits are gathered as a whole number and divided once at the end: 3.25 gives 3
        // and 25 over 10^2. Digits past the limit are consumed but change nothing.
        fraction = fraction * 10 + token;
        ++fractionDigits;
      }
    } else if (token == EditToken::kDecimalPoint && !point) {
      point = true;
    } else {
      // A second point ends the number as well, so 1.2.3 reads as 1.2 and leaves .3 behind.
      break;
    }
  }
  double value;
  bool named = false;
  // A single digit on either side of the point is enough, so 5. and .5 are both numbers.
  if (digit) {
    const long double exact = integerPart + fraction / std::pow(10.0L, fractionDigits);
    // More digits than a double can hold give infinity instead of an out-of-range conversion.
    value = exact > DBL_MAX ? HUGE_VAL : static_cast<double>(exact);
  } else if (!point && i < count && (tokens[i] == EditToken::kPi || tokens[i] == EditToken::kE)) {
    value = tokens[i] == EditToken::kPi ? kExpressionPi : kExpressionE;
    named = true;
    ++i;
  } else {
    return 0;
  }
  uint16_t tokenClass = kConstantToken;
  if (i < count) {
    const uint16_t suffix = tokens[i];
    const uint16_t unit = suffix & 0xFF;
    // A unit number above 2 is not consumed, so the caller meets it as the next token.
    if ((suffix & ~0xFF) == EditToken::kDistanceUnit && unit <= 2) {
      value = DistanceUnitToPixels(unit, value);
      tokenClass = kLengthConstantToken;
      ++i;
    } else if ((suffix & ~0xFF) == EditToken::kAngleUnit && unit <= 2) {
      value = AngleToRadians(unit, value);
      tokenClass = kAngleConstantToken;
      ++i;
    }
  }
  // The test keeps a negative zero from arising: -0 reads as plain 0.
  if (negative && value != 0) value = -value;
  *out = {i, tokenClass, value, named ? 1 : 0};
  return 1;
}

int StartsImpliedProduct(uint16_t token) {
  if (token == EditToken::kOpen || token == EditToken::kPi || token == EditToken::kE || token == EditToken::kVariable)
    return 1;
  const uint16_t tokenClass = TokenClass(token);
  return IsTypedFunction(token) || tokenClass == EditToken::kValue || tokenClass == EditToken::kCall ? 1 : 0;
}

int InsertImplicitMultiplication(EditTokenList* list) {
  // Calls visit(position) for every place a product is implied, in order.
  auto forEachPlace = [list](auto visit) {
    const int32_t count = list->count;
    for (int32_t i = 0; i < count;) {
      NumberRead number{};
      if (!ReadNumberTokens(list->tokens + i, count - i, &number)) {
        ++i;
        continue;
      }
      if (ImpliesProductAfter(list->tokens, count, i, number)) visit(i + number.consumed);
      // Skipping the whole number keeps its later digits from being read as numbers again.
      // consumed is at least 1, so the walk always advances.
      i += number.consumed;
    }
  };
  // The same walk runs twice, once to size the array and once to copy. 2x+3(x) has places at
  // tokens 1 and 4 and grows from 7 tokens to 9.
  int32_t places = 0;
  forEachPlace([&places](int32_t) { ++places; });
  if (places == 0) return 1;
  const size_t grown = static_cast<size_t>(list->count) + places;
  auto* tokens = static_cast<uint16_t*>(EngineAlloc(sizeof(uint16_t) * grown, 0));
  if (!tokens) return 0;
  int32_t copied = 0, written = 0;
  forEachPlace([&](int32_t at) {
    std::memcpy(tokens + written, list->tokens + copied, sizeof(uint16_t) * (at - copied));
    written += at - copied;
    copied = at;
    tokens[written++] = EditToken::kMultiply;
  });
  std::memcpy(tokens + written, list->tokens + copied, sizeof(uint16_t) * (list->count - copied));
  // The list must own an array that std::free accepts. It is released only after the last copy,
  // because both walks read from it.
  std::free(list->tokens);
  list->tokens = tokens;
  list->count = static_cast<int32_t>(grown);
  return 1;
}

int32_t EditTokensToExpression(EditTokenList* list, ListOffset parents, Expression* out, ListOffset* newParents,
                               GObj* first, int32_t* errorPosition) {
  int32_t ignoredPosition = 0;
  if (!errorPosition) errorPosition = &ignoredPosition;
  *errorPosition = 0;
  if (newParents) *newParents = 0;
  if (!list || list->count <= 0) return ConversionResult::kEmpty;
  if (list->count > kMaxEditTokens) {
    *errorPosition = kMaxEditTokens;
    return ConversionResult::kUnexpected;
  }
  ListOffset made = 0;
  Converter converter(list, parents, out, first);
  const int32_t result = converter.Run(&made, errorPosition);
  // A caller that passes no newParents cannot take over the new list, so it is freed here.
  if (newParents)
    *newParents = made;
  else
    ListHeapFree(&made);
  return result;
}
