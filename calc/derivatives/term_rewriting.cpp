/*
 * Rewrites a postfix expression by rule programs, simplifying it and taking its derivatives, until
 * a whole pass finds no rule that applies. Arrays are moved into a Rewriter, whose Run walks the
 * tree from the root; at a node the first applicable rule is matched backwards over the tokens,
 * its replacement is built in a scratch array and spliced over the matched range. Every splice
 * shifts the tokens behind it and makes the table of operand starts stale, so the table must be
 * refreshed before operands are looked up again. Failures travel through one status that stops the
 * walk, and the arrays go back to the caller after a successful run alone.
 */
#include "calc/derivatives/term_rewriting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "calc/derivatives/postfix_tree.h"
#include "calc/derivatives/work_array.h"
#include "calc/expression_eval.h"
#include "foundation/delayed_progress.h"
#include "foundation/engine_memory.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

using namespace RewriteWord;

// Status of the working state; it only rises within a pass.
constexpr int kStatusUnchanged = 0;
constexpr int kStatusChanged = 1;
// This value and those below it are failures: the walk tests for status_ > kStatusChanged and then
// unwinds without touching the tokens further.
constexpr int kStatusTooComplex = 2;
constexpr int kStatusTooManyConstants = 5;
constexpr int kStatusInterrupted = 6;
constexpr int kStatusOutOfMemory = 7;

// The largest magnitude an integral constant may have for the integer rules.
constexpr double kIntegralLimit = 9999999;
// Operand stack of the evaluation of constant exponents.
constexpr int kConstantStackLimit = 32;

// Held as uint16_t so that they compare directly with token words and can serve as case labels in
// ProgramOf.
constexpr uint16_t kAddToken = PostfixToken::kAdd;
constexpr uint16_t kSubtractToken = PostfixToken::kSubtract;
constexpr uint16_t kMultiplyToken = PostfixToken::kMultiply;
constexpr uint16_t kDivideToken = PostfixToken::kDivide;
constexpr uint16_t kPowerToken = PostfixToken::kPower;
constexpr uint16_t kNegateToken = PostfixToken::kNegate;
constexpr uint16_t kParenthesesToken = PostfixToken::kParentheses;
constexpr uint16_t kDerivativeToken = PostfixToken::kDerivative;
constexpr uint16_t kVariableToken = PostfixToken::kVariable;

uint16_t ClassOf(uint16_t token) { return token & kTokenClassMask; }
// What the operand bits mean depends on the class: a slot of the constants, an index into the
// parents list, or the number of an operator or built-in function.
uint16_t OperandOf(uint16_t token) { return token & kTokenOperandMask; }

// True for the variable as well, because it is operand 0 of the constant class. Code that must
// tell them apart tests for kVariableToken, as IsConstantLeaf does.
bool IsConstantClass(uint16_t tokenClass) {
  return tokenClass == kConstantToken || tokenClass == kAngleConstantToken || tokenClass == kLengthConstantToken;
}

// Infinity fails the magnitude test and NaN fails the comparison with its floor, so neither counts
// as integral.
bool IsIntegral(double value) { return value == std::floor(value) && std::fabs(value) <= kIntegralLimit; }

// Whether a power with this exponent has a value for a negative base (an integer, or a fraction with an odd
// denominator the evaluator recognises).
bool ReadsForNegativeBase(double exponent) {
  if (!std::isfinite(exponent)) return false;
  if (exponent == std::floor(exponent)) return true;
  double ignored = 0;
  // A trial power of -1 tells whether the evaluator accepts the exponent; the computed value is of
  // no interest.
  return PowerOfNegativeBase(&ignored, exponent, -1) != 0;
}

// Whether b ^ p x b ^ q may become b ^ (p + q) (sum set) or b ^ p / b ^ q become b ^ (p - q): the combined
// power must have a value for a negative base wherever both parts had one.
bool ExponentsJoin(double p, double q, bool sum) {
  // If one of the parts has no value for a negative base, joining loses nothing there: x ^ 0.5
  // times x ^ 0.5 may become x ^ 1. Otherwise the joined exponent must be readable too.
  if (!ReadsForNegativeBase(p) || !ReadsForNegativeBase(q)) return true;
  return ReadsForNegativeBase(sum ? p + q : p - q);
}

// An operand: the tokens start..end, end its root.
struct Span {
  // A negative start marks a span that was not captured, or in SplitPower a factor without an
  // exponent.
  int32_t start = -1;
  int32_t end = -1;
  int32_t length() const { return end - start + 1; }
  bool valid() const { return start >= 0; }
};

// What kCommonFactor found: the factor p of the denominator, the term q of the numerator and its factor r.
struct FactorTriple {
  Span p, q, r;
};

// What one attempt at one rule has read. FindRule starts each attempt with a fresh one, so
// captures of a rule that failed halfway do not reach the next.
struct Match {
  Span captured[3];
  double c[3] = {0, 0, 0};
  uint16_t optionalOperator = 0;  // 0: none was met
  uint16_t call = 0;
  uint16_t root = 0;  // the token the rule's program serves
  FactorTriple triple;
  // The replacement covers the tokens from here to the root, both included.
  int32_t first = 0;  // the first consumed token
};

// The parts of a rule in a program.
struct Rule {
  uint16_t mask;
  const uint16_t* pattern;
  int32_t patternLength;
  const uint16_t* replacement;
  int32_t replacementLength;
  const uint16_t* next;  // the rule after it; null at the end of the program
};

// Splits the rule at a given position. For the words mask, kCaptureA, kThen, kCopyA, kEnd both
// lengths are 1 and next is at + 5. The last real rule still has a next, pointing at the closing
// entry, which therefore needs a mask word before its kEnd. The scans have no bound and rely on
// kThen and kEnd being present.
Rule ReadRule(const uint16_t* at) {
  Rule rule{at[0], at + 1, 0, nullptr, 0, nullptr};
  if (rule.pattern[0] == kEnd) return rule;
  const uint16_t* w = rule.pattern;
  while (*w != kThen) ++w;
  rule.patternLength = static_cast<int32_t>(w - rule.pattern);
  rule.replacement = w + 1;
  w = rule.replacement;
  while (*w != kEnd) ++w;
  rule.replacementLength = static_cast<int32_t>(w - rule.replacement);
  rule.next = w + 1;
  return rule;
}

// The result indexes RewriteRules::programs. FindRule also takes kDefault as the sign that the
// patterns name the root themselves.
int ProgramOf(uint16_t token) {
  switch (token) {
    case kNegateToken:
      return RewriteProgram::kNegate;
    case kAddToken:
      return RewriteProgram::kAdd;
    case kMultiplyToken:
      return RewriteProgram::kMultiply;
    case kPowerToken:
      return RewriteProgram::kPower;
    case kDerivativeToken:
      return RewriteProgram::kDerivative;
    case kDivideToken:
      return RewriteProgram::kDivide;
    case kSubtractToken:
      return RewriteProgram::kSubtract;
    case kParenthesesToken:
      return RewriteProgram::kParentheses;
    default:
      return RewriteProgram::kDefault;
  }
}

class Rewriter {
 public:
  // Keeps pointers and a reference, so the list, the progress and the rules must outlive the
  // rewriter. A null progress means that no interruption is polled.
  Rewriter(ListOffset* parents, DelayedProgress* progress, const RewriteRules& rules)
      : parents_(parents), progress_(progress), rules_(rules) {}

  // Takes over the expression's arrays.
  void Load(Expression* expression) {
    // The expression is emptied once both arrays are adopted, so that they have one owner. After a
    // failed run it stays empty, since Store is not called.
    tokens_.Adopt(expression->tokens, expression->tokenCount);
    constants_.Adopt(expression->constants, expression->constantCount);
    *expression = {};
  }
  // Hands the arrays back into the expression.
  void Store(Expression* expression) {
    // The counts are read before Release gives the arrays up.
    expression->tokenCount = tokens_.count();
    expression->constantCount = constants_.count();
    expression->tokens = tokens_.Release();
    expression->constants = constants_.Release();
    expression->units = {0, 0, 0};
  }

  int Run();
  // Removes constants no token uses (the variable's slot stays); false when memory is short.
  bool CompactConstants(WorkArray<uint16_t>* pending);

 private:
  // Keeps the highest status, so a later kStatusChanged cannot hide a failure.
  void Raise(int status) {
    if (status > status_) status_ = status;
  }
  bool RefreshStarts();
  // Valid only while startsValid_ holds; after a splice RefreshStarts must come first.
  int32_t StartOf(int32_t end) const { return starts_[end]; }
  Span OperandAt(int32_t end) const { return {StartOf(end), end}; }
  // The operands of a binary node.
  Span RightOf(Span node) const { return OperandAt(node.end - 1); }
  // The left operand ends just before the right one starts, so the right one has to be located
  // first. For x 2 ^ 3 * at positions 0 to 4 the right operand is 3..3 and the left 0..2.
  Span LeftOf(Span node) const { return OperandAt(RightOf(node).start - 1); }
  uint16_t RootOf(Span s) const { return tokens_[s.end]; }

  int32_t SimplifyTree(int32_t node);
  int32_t RewriteAt(int32_t node, uint16_t mode);
  // The first rule of the root's program that applies in the mode, with its replacement built in scratch.
  bool FindRule(int32_t root, uint16_t mode, Match* match, WorkArray<uint16_t>* scratch);
  bool AnyRuleApplies(int32_t root, uint16_t mode);
  // Whether no rule applies at any node of the operand.
  bool Settled(Span operand);
  bool SettledNow(Span operand);
  bool MatchPattern(const Rule& rule, int32_t root, bool rootMatched, uint16_t mode, Match* m);
  bool BuildReplacement(const Rule& rule, const Match& m, WorkArray<uint16_t>* out);
  int32_t Splice(int32_t first, int32_t root, const WorkArray<uint16_t>& replacement);

  // --- reading ---
  bool ConstantAt(int32_t p, double* value, bool plain) const;
  bool ConstantEquals(int32_t p, double value) const {
    double v = 0;
    return ConstantAt(p, &v, false) && v == value;
  }
  bool IntegralAt(int32_t p, double* value) const { return ConstantAt(p, value, false) && IsIntegral(*value); }
  // Compares token words, not values: equal constants match when they share a slot, which
  // AddConstant arranges for the constants that rules write.
  bool Identical(Span a, Span b) const {
    return a.length() == b.length() &&
           std::memcmp(&tokens_[a.start], &tokens_[b.start], sizeof(uint16_t) * static_cast<size_t>(a.length())) == 0;
  }
  int Structural(Span p, Span q) const;
  // The value of an operand made of constants and arithmetic only.
  bool ConstantValue(Span s, double* value) const;
  GObj* CalledFunction(uint16_t call) const;
  bool HasTypedDefinition(GObj* function) const;

  // --- ordering and factors ---
  double Degree(Span term) const;
  // The largest degree of a sum's terms, at least 1.
  double SumDegree(Span sum) const;
  bool TermsOutOfOrder(Span a, Span b) const;
  bool FactorsOutOfOrder(Span a, Span b) const;
  void SplitPower(Span factor, Span* base, Span* exponent) const;
  // The numeric exponent of a factor's power: none is 1, a constant its value.
  bool NumericExponent(Span exponent, double* value) const;
  int BaseKind(Span base) const;
  template <typename Visit>
  void ForEachInChain(Span s, uint16_t op, Visit visit) const;
  bool IsConstantLeaf(Span s) const {
    // The variable has to be excluded by hand, as its class is that of a constant.
    return s.length() == 1 && IsConstantClass(ClassOf(RootOf(s))) && tokens_[s.end] != kVariableToken;
  }
  bool FindCommonFactor(Span denominator, Span numerator, FactorTriple* triple) const;

  // --- writing ---
  bool WriteConstant(double value, uint16_t tokenClass, WorkArray<uint16_t>* out);
  bool WriteSpan(Span s, WorkArray<uint16_t>* out);
  bool WriteChainWithout(Span chain, uint16_t op, Span skipped, WorkArray<uint16_t>* out);
  bool WriteInlinedCall(const Match& m, WorkArray<uint16_t>* out);
  bool WriteBinomial(const Match& m, WorkArray<uint16_t>* out);
  bool WriteCancelledFactor(const Match& m, WorkArray<uint16_t>* out);
  int32_t AddConstant(double value, WorkArray<uint16_t>* pending);
  // Raises the status on failure, so callers can return a bare false and FindRule still tells a
  // lack of memory from a rule that does not apply.
  bool Push(WorkArray<uint16_t>* out, uint16_t token) {
    if (out->Push(token)) return true;
    Raise(kStatusOutOfMemory);
    return false;
  }

  ListOffset* parents_;
  DelayedProgress* progress_;
  const RewriteRules& rules_;
  WorkArray<uint16_t> tokens_;
  WorkArray<double> constants_;
  WorkArray<int32_t> starts_;  // the first token of the operand each token ends
  WorkArray<int32_t> stack_;
  bool startsValid_ = false;
  uint32_t edits_ = 0;  // rewrites so far
  // The last answer of Settled and what it was asked about. The edit count starts at ~0u, which
  // differs from the initial edits_ of 0, so the first question is really worked out.
  struct {
    uint32_t edits;
    Span operand;
    bool value;
  } settled_{~0u, {}, false};
  int status_ = kStatusUnchanged;
};

// Rebuilds the whole table after an edit and costs nothing while it is valid. False comes with a
// raised status: memory was short, or the tokens do not form proper postfix, which is reported as
// too complex.
bool Rewriter::RefreshStarts() {
  if (startsValid_) return true;
  const int32_t count = tokens_.count();
  if (!starts_.Reserve(count) || !stack_.Reserve(count)) {
    Raise(kStatusOutOfMemory);
    return false;
  }
  if (!ComputeOperandStarts(tokens_.data(), count, starts_.data(), stack_.data())) {
    Raise(kStatusTooComplex);
    return false;
  }
  startsValid_ = true;
  return true;
}

// Repeats full passes, because a rewrite high in the tree can open a rule lower down that was
// already visited. The result is kStatusUnchanged for a finished expression or one of the
// failures; kStatusChanged does not leave the loop.
int Rewriter::Run() {
  // Without a slot 0 the first constant written would get index 0, and its token would read as the
  // variable.
  if (constants_.count() == 0 && !constants_.Push(0)) return kStatusOutOfMemory;  // the variable's slot
  int passes = 0;
  for (;;) {
    // Tested before a pass, so an expression that the last permitted pass still changed counts as
    // too complex, even if nothing would be left to do.
    if (passes == kRewritePassLimit) {
      status_ = kStatusTooComplex;
      break;
    }
    // The status is reset for each pass: it has to tell whether this pass changed anything.
    status_ = kStatusUnchanged;
    startsValid_ = false;
    if (tokens_.count() == 0) status_ = kStatusTooComplex;
    if (status_ != kStatusUnchanged || !RefreshStarts()) break;
    SimplifyTree(tokens_.count() - 1);
    ++passes;
    if (status_ != kStatusChanged) break;
  }
  // No replacement is being built here, so the tokens alone decide which constants are still used.
  if (status_ == kStatusUnchanged && !CompactConstants(nullptr)) status_ = kStatusOutOfMemory;
  return status_;
}

// Visits the node before its operands, then the right operand, the left one, and the node again.
// Returns the position of the root afterwards, which moves whenever the subtree changes its
// length.
int32_t Rewriter::SimplifyTree(int32_t node) {
  node = RewriteAt(node, RewriteMode::kExact | RewriteMode::kPreVisit);
  // The first visit may have replaced the node by something with another root, so the starts are
  // refreshed and the arity is read only now.
  if (status_ > kStatusChanged || !RefreshStarts()) return node;
  const int arity = PostfixArity(tokens_[node]);
  // In place of the visit after the operands a leaf gets one with kExact alone. This is the mode
  // in which rules with the mask kLeaf apply.
  if (arity == 0) return RewriteAt(node, RewriteMode::kExact);
  if (arity == 1) {
    const int32_t operand = node - 1;
    // The operand's shift is the node's shift: if the operand's root moves from 4 to 6, the node
    // moves from 5 to 7.
    node += SimplifyTree(operand) - operand;
  } else {
    // The left operand is located before the right one is rewritten, while the starts still
    // describe these tokens.
    const int32_t right = node - 1;
    // Rewriting inside an operand never moves the tokens in front of it.
    const int32_t left = StartOf(right) - 1;
    node += SimplifyTree(right) - right;
    if (status_ > kStatusChanged) return node;
    // Changes in the left operand move the right operand and the node alike, so the node follows
    // by the same difference.
    node += SimplifyTree(left) - left;
  }
  if (status_ > kStatusChanged) return node;
  return RewriteAt(node, RewriteMode::kExact | RewriteMode::kPostVisit);
}

// Applies rules at one node until none fits, since a replacement may itself match the next rule.
// Returns where the node's root ended up.
int32_t Rewriter::RewriteAt(int32_t node, uint16_t mode) {
  // Polled once for a visit, not for every rewrite in it.
  if (progress_ && !UpdateDelayedProgress(progress_, 0)) {
    Raise(kStatusInterrupted);
    return node;
  }
  WorkArray<uint16_t> scratch;
  for (int rewrites = 0; status_ <= kStatusChanged;) {
    if (!RefreshStarts()) break;
    Match match;
    if (!FindRule(node, mode, &match, &scratch)) break;
    // Checked after a rule was found, so exactly kRewritesPerVisit rewrites are allowed and only a
    // further one fails. This ends the loop when rules keep feeding each other.
    if (rewrites == kRewritesPerVisit) {
      Raise(kStatusTooComplex);
      break;
    }
    const int32_t moved = Splice(match.first, node, scratch);
    // A failed splice returns the old root and leaves the tokens alone; the status is what reports
    // it.
    if (status_ > kStatusChanged) break;
    node = moved;
    ++rewrites;
    Raise(kStatusChanged);
  }
  return node;
}

// The order of the rules in a program matters: the first that matches and whose replacement can be
// built wins. Matching alone is not enough, because a fold such as a division by zero is refused
// while building, and the search then goes on.
bool Rewriter::FindRule(int32_t root, uint16_t mode, Match* match, WorkArray<uint16_t>* scratch) {
  const int program = ProgramOf(tokens_[root]);
  const bool rootMatched = program != RewriteProgram::kDefault;
  for (Rule rule = ReadRule(rules_.programs[program]); rule.next; rule = ReadRule(rule.next)) {
    // A visit before the operands has mode 0x5, one after them 0x9. kPre (0x07) covers the first
    // only, kPost (0x0b) the second only, kBoth (0x0f) both, and kLeaf (0x01) neither.
    if ((rule.mask & mode) != mode) continue;
    *match = Match{};
    if (!MatchPattern(rule, root, rootMatched, mode, match)) continue;
    // A replacement that failed halfway may have left words behind.
    scratch->Clear();
    if (BuildReplacement(rule, *match, scratch)) return true;
    // Here the building failed for good, not because the rule does not fit, so trying further
    // rules would be pointless.
    if (status_ > kStatusChanged) return false;
  }
  return false;
}

// Builds the replacement and drops it, so that a rule counts on the same terms as in RewriteAt.
// Constants added on the way stay in the table until the next compaction.
bool Rewriter::AnyRuleApplies(int32_t root, uint16_t mode) {
  WorkArray<uint16_t> scratch;
  Match match;
  return FindRule(root, mode, &match, &scratch);
}

bool Rewriter::Settled(Span operand) {
  // Every rule of a derivative's program asks about the same operand: the answer holds until the tokens
  // change.
  if (settled_.edits == edits_ && settled_.operand.start == operand.start && settled_.operand.end == operand.end)
    return settled_.value;
  const bool value = SettledNow(operand);
  // Stored last, because SettledNow can come back to Settled for a derivative inside the operand
  // and overwrite the entry.
  settled_ = {edits_, operand, value};
  return value;
}

// Tries at every node the two modes SimplifyTree would use there, without changing tokens. A
// failure on the way also answers false, so the asking rule does not fire.
bool Rewriter::SettledNow(Span operand) {
  for (int32_t node = operand.start; node <= operand.end && status_ <= kStatusChanged; ++node) {
    const bool leaf = PostfixArity(tokens_[node]) == 0;
    if (AnyRuleApplies(node, RewriteMode::kExact | RewriteMode::kPreVisit) ||
        AnyRuleApplies(node, leaf ? RewriteMode::kExact : RewriteMode::kExact | RewriteMode::kPostVisit))
      return false;
  }
  return status_ <= kStatusChanged;
}

// A position below 0 is allowed, so a pattern may run off the front of the tokens. The variable
// and the angle and length constants are refused. With plain set, pi and e are refused by their
// value, though the value has been stored by then.
bool Rewriter::ConstantAt(int32_t p, double* value, bool plain) const {
  if (p < 0) return false;
  const uint16_t token = tokens_[p];
  // Constant 0 is the variable.
  if (ClassOf(token) != kConstantToken || OperandOf(token) == 0 || OperandOf(token) >= constants_.count()) return false;
  *value = constants_[OperandOf(token)];
  return !plain || (*value != kExpressionPi && *value != kExpressionE);
}

// Reads the pattern while p walks backwards over the tokens. For x 2 * and the pattern kConstant0,
// kCaptureA the root is at 2: the 2 goes to c0, x is captured as A, p ends at -1 and first is 0.
// Tests that consume nothing leave p where it is.
bool Rewriter::MatchPattern(const Rule& rule, int32_t root, bool rootMatched, uint16_t mode, Match* m) {
  int32_t p = rootMatched ? root - 1 : root;
  m->root = tokens_[root];
  // Takes the whole operand that ends at p and moves p to the token in front of it.
  auto take = [this, &p](Span* into) {
    if (p < 0) return false;
    *into = OperandAt(p);
    p = into->start - 1;
    return true;
  };
  double value = 0;
  for (int32_t i = 0; i < rule.patternLength; ++i) {
    const uint16_t w = rule.pattern[i];
    if (w < 0x8000) {
      if (p < 0 || tokens_[p] != w) return false;
      --p;
      continue;
    }
    switch (w) {
      case kCaptureA:
      case kCaptureB:
      case kCaptureC:
        if (!take(&m->captured[w - kCaptureA])) return false;
        break;
      case kFactorA:
      case kTermA:
        if (!take(&m->captured[0])) return false;
        break;
      case kFactorB:
      case kTermB:
        if (!take(&m->captured[1])) return false;
        break;
      case kSameA:
      case kSameB:
      case kSameC: {
        Span s;
        const Span& captured = m->captured[w - kSameA];
        // The capture must come earlier in the same pattern; a missing one makes the rule fail.
        if (!captured.valid() || !take(&s) || !Identical(s, captured)) return false;
        break;
      }
      case kConstant0:
      case kConstant1:
      case kConstant2:
        if (!ConstantAt(p, &m->c[w - kConstant0], false)) return false;
        --p;
        break;
      case kPlainConstant0:
      case kPlainConstant1:
      case kPlainConstant2:
        if (!ConstantAt(p, &m->c[w - kPlainConstant0], true)) return false;
        --p;
        break;
      case kAnyOperand: {
        Span ignored;
        if (!take(&ignored)) return false;
        break;
      }
      case kOne:
      case kMinusOne:  // reads as the constant 1 in a pattern
        if (!ConstantEquals(p--, 1)) return false;
        break;
      case kZero:
        if (!ConstantEquals(p--, 0)) return false;
        break;
      case kTwo:
        if (!ConstantEquals(p--, 2)) return false;
        break;
      case kTen:
        if (!ConstantEquals(p--, 10)) return false;
        break;
      case kE:
        if (!ConstantEquals(p--, kExpressionE)) return false;
        break;
      case kNegativeConstant:
        if (!ConstantAt(p--, &m->c[0], true) || !(m->c[0] < 0)) return false;
        break;
      case kBinomialExponent:
        // Needs c0 captured before it. With the degree test below, (x ^ 2 + 1) ^ 7 reaches degree
        // 14 and passes, while the power 8 would reach 16 and is refused.
        if (!IsIntegral(m->c[0]) || m->c[0] <= 1 || m->c[0] >= 15) return false;
        // Nor may the polynomial written out reach degree 15: a power of a power of a sum expanded twice
        // gives long sums whose terms cancel each other near its roots.
        if (p >= 0 && tokens_[p] == kAddToken && m->c[0] * SumDegree(OperandAt(p)) >= 15) return false;
        break;
      case kIntegralNext:
        if (!IntegralAt(p, &value)) return false;
        break;
      case kOddIntegerNext:
        // fmod keeps the sign, giving -1 for -3, so the remainder is compared with 0 and not with
        // 1.
        if (!IntegralAt(p, &value) || std::fmod(value, 2) == 0) return false;
        break;
      case kEvenIntegerNext:
        if (!IntegralAt(p, &value) || std::fmod(value, 2) != 0) return false;
        break;
      case kNotPowerNext:
      case kNotAddNext:
      case kNotMultiplyNext: {
        const uint16_t op = w == kNotPowerNext ? kPowerToken : w == kNotAddNext ? kAddToken : kMultiplyToken;
        if (p < 0 || tokens_[p] == op) return false;
        break;
      }
      case kSettledNonZeroNext:
        // Asks about the root of the next operand only, in the mode of the current visit;
        // kSettledOperandNext goes through all of its nodes.
        if (p < 0 || ConstantEquals(p, 0) || AnyRuleApplies(p, mode)) return false;
        break;
      case kReferenceNext:
        if (p < 0 || ClassOf(tokens_[p]) != kValueReferenceToken) return false;
        break;
      case kOptionalAdd:
      case kOptionalMultiply: {
        const uint16_t op = w == kOptionalAdd ? kAddToken : kMultiplyToken;
        // Lets one rule serve a pair alone and a pair at the end of a chain. In c a + b + the root
        // is matched and b captured, then the inner + is consumed and a captured; c stays in front
        // and needs that + again, which kOptionalOperator writes. Without the operator the test
        // still succeeds.
        if (p >= 0 && tokens_[p] == op) {
          m->optionalOperator = op;
          --p;
        }
        break;
      }
      case kTypedCall:
      case kUntypedCall: {
        // A call needs at least one token of argument in front of it, hence p < 1.
        if (p < 1 || ClassOf(tokens_[p]) != kFunctionCallToken) return false;
        GObj* function = CalledFunction(tokens_[p]);
        if (!function || HasTypedDefinition(function) != (w == kTypedCall)) return false;
        m->call = tokens_[p--];
        if (!take(&m->captured[0])) return false;
        break;
      }
      case kTermsOutOfOrder:
        if (!m->captured[0].valid() || !m->captured[1].valid() || !TermsOutOfOrder(m->captured[0], m->captured[1]))
          return false;
        break;
      case kFactorsOutOfOrder:
        if (!m->captured[0].valid() || !m->captured[1].valid() || !FactorsOutOfOrder(m->captured[0], m->captured[1]))
          return false;
        break;
      case kCommonFactor:
        // A is the denominator and B the numerator. The triple found is kept in the match for
        // kCancelCommonFactor.
        if (!m->captured[0].valid() || !m->captured[1].valid() ||
            !FindCommonFactor(m->captured[0], m->captured[1], &m->triple))
          return false;
        break;
      case kReduceByGcd: {
        const double a = m->c[0], b = m->c[1];
        if (!IsIntegral(a) || !IsIntegral(b)) return false;
        double x = std::fabs(a), y = std::fabs(b);
        // Euclid's algorithm on the magnitudes: 6 and 4 give 4 and 2, then 2 and 0, so c0 = 6 and
        // c1 = -4 become 3 and -2.
        while (y != 0) {
          const double r = std::fmod(x, y);
          x = y;
          y = r;
        }
        // Two zeros have no divisor to use, and with a divisor of 1 nothing would change, so the
        // rule could apply again without end.
        if (x == 0 || x == 1) return false;
        m->c[0] = a / x;
        m->c[1] = b / x;
        break;
      }
      case kReciprocal: {
        // Turns 0.25 into 4. The opposite direction fails, as 1 / 4 is not integral, so the rule
        // cannot undo itself.
        const double c = m->c[0];
        if (c == 0 || c == 1 || c == -1) return false;
        const double reciprocal = 1 / c;
        if (!IsIntegral(reciprocal)) return false;
        m->c[0] = reciprocal;
        break;
      }
      case kLengthConstant:
      case kAngleConstant: {
        const uint16_t tokenClass = w == kLengthConstant ? kLengthConstantToken : kAngleConstantToken;
        if (p < 0 || ClassOf(tokens_[p]) != tokenClass) return false;
        --p;
        break;
      }
      case kExponentsCombine: {
        double b = 0, c = 0;
        // Refuses only if both exponents have a value and the joined one would lose negative
        // bases. Exponents without a value, such as those holding the variable, are let through.
        if (m->captured[1].valid() && m->captured[2].valid() && ConstantValue(m->captured[1], &b) &&
            ConstantValue(m->captured[2], &c) && !ExponentsJoin(b, c, true))
          return false;
        break;
      }
      case kFreeOfVariableNext: {
        if (p < 0) return false;
        // The whole operand is scanned, so the variable inside a function's argument counts too.
        const int32_t start = StartOf(p);
        for (int32_t k = start; k <= p; ++k) {
          if (tokens_[k] == kVariableToken) return false;
        }
        break;
      }
      case kSettledOperandNext:
        if (p < 0 || !Settled(OperandAt(p))) return false;
        break;
      case kConstantValueNext:
        if (p < 0 || !ConstantValue(OperandAt(p), &m->c[0])) return false;
        break;
      case kExponentC0PlusOneCombines:
        if (!ExponentsJoin(m->c[0], 1, true)) return false;
        break;
      // Words that have a meaning in replacements only make the rule fail here.
      default:
        return false;
    }
  }
  // In postfix the tokens in front of the root's own operands belong to a neighbour, which a
  // pattern must not consume. The upper bound fails a default rule that consumed nothing, not even
  // the root.
  m->first = p + 1;
  // A pattern reads no further than the root's own operand.
  return m->first >= StartOf(root) && m->first <= root;
}

// Copies spans out of tokens_, which stays unchanged until Splice, so the captures remain valid
// throughout. False means either that the rule does not fit or, with a raised status, that the run
// must end.
bool Rewriter::BuildReplacement(const Rule& rule, const Match& m, WorkArray<uint16_t>* out) {
  const double* c = m.c;
  for (int32_t i = 0; i < rule.replacementLength; ++i) {
    const uint16_t w = rule.replacement[i];
    if (w < 0x8000) {
      if (!Push(out, w)) return false;
      continue;
    }
    bool written = true;
    switch (w) {
      case kCopyA:
      case kCopyB:
      case kCopyC:
        written = m.captured[w - kCopyA].valid() && WriteSpan(m.captured[w - kCopyA], out);
        break;
      case kWriteC0:
      case kPlainConstant0:
        written = WriteConstant(c[0], kConstantToken, out);
        break;
      case kWriteC1:
        written = WriteConstant(c[1], kConstantToken, out);
        break;
      case kWriteC2:
        written = WriteConstant(c[2], kConstantToken, out);
        break;
      case kSum10:
        written = WriteConstant(AddValues(c[1], c[0]), kConstantToken, out);
        break;
      case kProduct10:
        written = WriteConstant(c[1] * c[0], kConstantToken, out);
        break;
      case kDifference10:
        written = WriteConstant(c[1] - c[0], kConstantToken, out);
        break;
      case kQuotient10:
        // With c0 = 0 the quotient is infinite or NaN, which WriteConstant refuses, so the
        // division stays as it was written.
        written = WriteConstant(c[1] / c[0], kConstantToken, out);
        break;
      case kPower10:
        written = WriteConstant(PowerValue(c[1], c[0]), kConstantToken, out);
        break;
      case kMinusOne:
        written = WriteConstant(-1, kConstantToken, out);
        break;
      case kZero:
        written = WriteConstant(0, kConstantToken, out);
        break;
      case kOne:
        written = WriteConstant(1, kConstantToken, out);
        break;
      case kTwo:
        written = WriteConstant(2, kConstantToken, out);
        break;
      case kTen:
        written = WriteConstant(10, kConstantToken, out);
        break;
      case kPointZeroFive:
        written = WriteConstant(0.05, kConstantToken, out);
        break;
      case kFunctionOfC0:
        // Only a root that is a built-in function has a number to apply; for another root the rule
        // is dropped.
        written = ClassOf(m.root) == kFunctionToken &&
                  WriteConstant(ApplyBuiltinFunction(OperandOf(m.root), c[0]), kConstantToken, out);
        break;
      case kE:
        written = WriteConstant(kExpressionE, kConstantToken, out);
        break;
      case kC0PlusOne:
        written = WriteConstant(c[0] + 1, kConstantToken, out);
        break;
      case kNegatedC0:
        written = WriteConstant(-c[0], kConstantToken, out);
        break;
      case kOptionalOperator:
        // With nothing remembered, writing nothing counts as success.
        written = !m.optionalOperator || Push(out, m.optionalOperator);
        break;
      case kRememberedCall:
        written = m.call && Push(out, m.call);
        break;
      case kInlineCall:
        written = WriteInlinedCall(m, out);
        break;
      case kExpandBinomial:
        written = WriteBinomial(m, out);
        break;
      case kCancelCommonFactor:
        written = WriteCancelledFactor(m, out);
        break;
      default:
        written = false;
        break;
    }
    if (!written) return false;
  }
  // An empty replacement would leave the parent without an operand and Splice without a root to
  // return.
  return out->count() > 0;
}

// Puts the replacement in place of first..root and returns its root. With 10 tokens, first 2, root
// 4 and 5 new words, the tail 5..9 moves to 7..11, the count becomes 12 and the new root is 6. The
// limits are checked before anything is changed.
int32_t Rewriter::Splice(int32_t first, int32_t root, const WorkArray<uint16_t>& replacement) {
  const int32_t oldLength = root - first + 1;
  const int32_t newLength = replacement.count();
  const int32_t count = tokens_.count() - oldLength + newLength;
  if (count > kWorkingTokenLimit) {
    Raise(kStatusTooComplex);
    return root;
  }
  if (!tokens_.Reserve(count)) {
    Raise(kStatusOutOfMemory);
    return root;
  }
  // The pointer is taken after Reserve, which may move the array.
  uint16_t* tokens = tokens_.data();
  // The tail moves first, sized by the old count; copying the replacement before that could
  // overwrite it.
  std::memmove(tokens + first + newLength, tokens + root + 1,
               sizeof(uint16_t) * static_cast<size_t>(tokens_.count() - root - 1));
  std::memcpy(tokens + first, replacement.data(), sizeof(uint16_t) * static_cast<size_t>(newLength));
  tokens_.SetCount(count);
  startsValid_ = false;
  // Also outdates the answer kept in settled_.
  ++edits_;
  return first + newLength - 1;
}

// --- reading ---

int Rewriter::Structural(Span p, Span q) const {
  // Positive if p is shorter or, at the first difference counted from the root, has the smaller
  // token; the ordering tests read that as out of order. Constants compare by slot, not by value.
  // CompactConstants keeps the slots in sequence, so it does not upset the order.
  if (p.length() != q.length()) return p.length() < q.length() ? 1 : -1;
  for (int32_t k = 0; k < p.length(); ++k) {
    const uint16_t a = tokens_[p.end - k], b = tokens_[q.end - k];
    if (a != b) return a < b ? 1 : -1;
  }
  return 0;
}

// Evaluates the operand on a small stack, as 1 3 / gives a third. The variable, references, calls
// and the angle and length constants have no value here, nor does an operand that needs more than
// kConstantStackLimit entries. The result is stored on success only.
bool Rewriter::ConstantValue(Span s, double* value) const {
  double stack[kConstantStackLimit];
  int depth = 0;
  for (int32_t i = s.start; i <= s.end; ++i) {
    const uint16_t token = tokens_[i];
    if (ClassOf(token) == kConstantToken) {
      double v = 0;
      if (!ConstantAt(i, &v, false) || depth == kConstantStackLimit) return false;
      stack[depth++] = v;
    } else if (ClassOf(token) == kOperatorToken) {
      const uint16_t op = OperandOf(token);
      // Parentheses change no value, so the stack is left alone.
      if (op == ExpressionOperator::kParentheses) continue;
      if (op == ExpressionOperator::kNegate) {
        if (depth < 1) return false;
        stack[depth - 1] = -stack[depth - 1];
        continue;
      }
      if (op > ExpressionOperator::kPower || depth < 2) return false;
      stack[depth - 2] = ApplyExpressionOperator(op, stack[depth - 2], stack[depth - 1]);
      --depth;
    } else if (ClassOf(token) == kFunctionToken && OperandOf(token) < BuiltinFunction::kDerivative && depth >= 1) {
      stack[depth - 1] = ApplyBuiltinFunction(OperandOf(token), stack[depth - 1]);
    } else {
      return false;
    }
  }
  // One value must remain, and it must be finite.
  if (depth != 1 || !std::isfinite(stack[0])) return false;
  *value = stack[0];
  return true;
}

// The list can grow while calls are inlined, so the count is read anew. An index outside the list
// gives null.
GObj* Rewriter::CalledFunction(uint16_t call) const {
  uint32_t count = 0;
  ListCount(*parents_, &count);
  const uint32_t index = OperandOf(call);
  return index < count ? GObjOfHandle(ListElementAt(*parents_, index)) : nullptr;
}

bool Rewriter::HasTypedDefinition(GObj* function) const {
  ExpressionDefinition definition{};
  return FunctionDefinitionOf(function, &definition) && definition.expression;
}

// --- ordering ---

double Rewriter::Degree(Span term) const {
  // A quotient has the degree of its numerator less that of its denominator, so 1 / x ^ 2 gives
  // -2.
  if (RootOf(term) == kDivideToken) {
    const Span denominator = RightOf(term);
    return Degree(OperandAt(denominator.start - 1)) - Degree(denominator);
  }
  double degree = 0;
  bool found = false;
  // The first factor from the right that is x or a power of x decides: 3 * x ^ 2 gives 2. A factor
  // such as (x + 1) is passed over, and without a match the degree is 0.
  ForEachInChain(term, kMultiplyToken, [&](Span factor) {
    if (found) return;
    if (factor.length() == 1 && tokens_[factor.end] == kVariableToken) {
      degree = 1;
      found = true;
    } else if (RootOf(factor) == kPowerToken) {
      const Span exponent = RightOf(factor);
      const Span base = OperandAt(exponent.start - 1);
      if (base.length() != 1 || tokens_[base.end] != kVariableToken) return;
      double value = 0;
      // A power of x whose exponent is not a single constant ranks just above the terms without x
      // and below x itself.
      degree = exponent.length() == 1 && ConstantAt(exponent.end, &value, false) ? value : 0.000001;
      found = true;
    }
  });
  return degree;
}

double Rewriter::SumDegree(Span sum) const {
  double degree = 1;
  ForEachInChain(sum, kAddToken, [&](Span term) { degree = std::max(degree, Degree(term)); });
  return degree;
}

// Compares degrees first, then quotients against other terms, then the tokens. With A = x ^ 2 and
// B = x the answer is true. Identical terms give false, so a rule that swaps on this test does not
// swap them back and forth.
bool Rewriter::TermsOutOfOrder(Span a, Span b) const {
  const double degreeA = Degree(a), degreeB = Degree(b);
  if (degreeB != degreeA) return degreeB < degreeA;
  const bool quotientA = RootOf(a) == kDivideToken, quotientB = RootOf(b) == kDivideToken;
  if (quotientA != quotientB) return quotientB;
  if (quotientA) {
    const Span denominatorA = RightOf(a), denominatorB = RightOf(b);
    double valueA = 0, valueB = 0;
    // Two constant denominators compare by value, since their slots say nothing about size: A over
    // 2 and B over 3 are out of order.
    if (denominatorA.length() == 1 && denominatorB.length() == 1 && ConstantAt(denominatorA.end, &valueA, false) &&
        ConstantAt(denominatorB.end, &valueB, false) && valueA != valueB)
      return valueB > valueA;
    const int order = Structural(denominatorA, denominatorB);
    if (order != 0) return order > 0;
    return Structural(OperandAt(denominatorA.start - 1), OperandAt(denominatorB.start - 1)) > 0;
  }
  return Structural(a, b) > 0;
}

// A factor that is not a power is its own base and gets an invalid exponent, which NumericExponent
// reads as 1.
void Rewriter::SplitPower(Span factor, Span* base, Span* exponent) const {
  if (RootOf(factor) == kPowerToken) {
    *exponent = RightOf(factor);
    *base = OperandAt(exponent->start - 1);
  } else {
    *base = factor;
    *exponent = Span{};
  }
}

bool Rewriter::NumericExponent(Span exponent, double* value) const {
  if (!exponent.valid()) {
    *value = 1;
    return true;
  }
  return exponent.length() == 1 && ConstantAt(exponent.end, value, false);
}

// The numbers are ranks: FactorsOutOfOrder puts different kinds in order by them and handles 0, 1
// and 3 specially, so renumbering changes the order of products.
int Rewriter::BaseKind(Span base) const {
  const uint16_t root = RootOf(base);
  const uint16_t tokenClass = ClassOf(root);
  if (tokenClass == kFunctionToken || tokenClass == kFunctionCallToken) return 1;
  // Comes after the function test, as a function with its argument is longer than one token.
  if (base.length() != 1) return 0;
  if (root == kVariableToken) return 2;
  if (tokenClass == kValueReferenceToken) return 3;
  if (tokenClass == kAngleConstantToken) return 4;
  if (tokenClass == kLengthConstantToken) return 5;
  double value = 0;
  if (!ConstantAt(base.end, &value, false)) return 0;
  return value == kExpressionE ? 6 : value == kExpressionPi ? 7 : 8;
}

// Ranks by kind of base, then by the base itself, then by exponent. With A = x ^ 3 and B = x the
// exponents 3 and 1 give true. Two plain numbers such as 2 and 3 share a kind and the exponent 1,
// so they are left as they stand.
bool Rewriter::FactorsOutOfOrder(Span a, Span b) const {
  Span baseA, exponentA, baseB, exponentB;
  SplitPower(a, &baseA, &exponentA);
  SplitPower(b, &baseB, &exponentB);
  const int kindA = BaseKind(baseA), kindB = BaseKind(baseB);
  if (kindA != kindB) return kindB < kindA;
  if (kindA == 1 || kindA == 3) {
    const uint16_t tokenA = RootOf(baseA), tokenB = RootOf(baseB);
    if (tokenA != tokenB) return tokenA < tokenB;
    if (kindA == 1) {
      // Two calls of the same function are told apart by their arguments.
      const int order = Structural(OperandAt(baseA.end - 1), OperandAt(baseB.end - 1));
      if (order != 0) return order > 0;
    }
  }
  if (kindA == 0 || kindA == 3) {
    const int order = Structural(baseA, baseB);
    if (order != 0) return order > 0;
  }
  double valueA = 0, valueB = 0;
  const bool numberA = NumericExponent(exponentA, &valueA), numberB = NumericExponent(exponentB, &valueB);
  // When one exponent is a number and the other is not, the pair is out of order if A has the
  // number.
  if (numberA != numberB) return numberA;
  if (numberA) return valueB < valueA;
  return Structural(exponentA, exponentB) > 0;
}

// Walks a left-leaning chain from its right end: a b + c + gives c, b, a. A right operand that is
// itself such a chain is handed over whole. An operand with another root is visited as the sole
// element. The walk cannot be cut short, so visitors that look for one element keep a flag.
template <typename Visit>
void Rewriter::ForEachInChain(Span s, uint16_t op, Visit visit) const {
  for (;;) {
    if (RootOf(s) != op) {
      visit(s);
      return;
    }
    const Span right = RightOf(s);
    visit(right);
    s = OperandAt(right.start - 1);
  }
}

// Looks for a factor p of the denominator and a factor r in some term q of the numerator with the
// same base, whatever their exponents. For (x ^ 2 + 1) / x it finds p = x and q = r = x ^ 2. Plain
// constants are skipped.
bool Rewriter::FindCommonFactor(Span denominator, Span numerator, FactorTriple* triple) const {
  bool found = false;
  ForEachInChain(denominator, kMultiplyToken, [&](Span p) {
    if (found || IsConstantLeaf(p)) return;
    Span baseP, exponentP;
    SplitPower(p, &baseP, &exponentP);
    ForEachInChain(numerator, kAddToken, [&](Span q) {
      if (found) return;
      ForEachInChain(q, kMultiplyToken, [&](Span r) {
        if (found || IsConstantLeaf(r)) return;
        Span baseR, exponentR;
        SplitPower(r, &baseR, &exponentR);
        if (!Identical(baseP, baseR)) return;
        // A cancelled power must read alike for a negative base.
        double valueR = 1, valueP = 1;
        if ((!exponentR.valid() || ConstantValue(exponentR, &valueR)) &&
            (!exponentP.valid() || ConstantValue(exponentP, &valueP)) && !ExponentsJoin(valueR, valueP, false))
          return;
        *triple = {p, q, r};
        found = true;
      });
    });
  });
  return found;
}

// --- writing ---

int32_t Rewriter::AddConstant(double value, WorkArray<uint16_t>* pending) {
  if (value == 0) value = 0;  // no negative zero
  // Slot 0 is the variable's and is not compared, even if its number happens to equal the value.
  // Reusing slots gives equal constants equal tokens.
  for (int32_t i = 1; i < constants_.count(); ++i) {
    if (constants_[i] == value) return i;
  }
  if (constants_.count() >= kWorkingConstantLimit) {
    // The words of the replacement under construction already refer to slots but are not in
    // tokens_ yet. They must be counted and renumbered too, or they would end up pointing at other
    // constants.
    if (!CompactConstants(pending)) {
      Raise(kStatusOutOfMemory);
      return -1;
    }
    if (constants_.count() >= kWorkingConstantLimit) {
      Raise(kStatusTooManyConstants);
      return -1;
    }
  }
  if (!constants_.Push(value)) {
    Raise(kStatusOutOfMemory);
    return -1;
  }
  return constants_.count() - 1;
}

// Marks the slots in use, closes the gaps and renumbers the tokens. With slots 0 to 3 of which 2
// and 3 are used, the map goes from 0, -1, 0, 0 to 0, -1, 1, 2. False leaves it to the caller to
// raise the status.
bool Rewriter::CompactConstants(WorkArray<uint16_t>* pending) {
  const int32_t count = constants_.count();
  if (count <= 1) return true;
  WorkArray<int32_t> map;
  if (!map.Reserve(count)) return false;
  map.SetCount(count);
  for (int32_t i = 0; i < count; ++i) map[i] = i == 0 ? 0 : -1;
  auto mark = [&map](const WorkArray<uint16_t>& tokens) {
    for (int32_t i = 0; i < tokens.count(); ++i) {
      if (IsConstantClass(ClassOf(tokens[i]))) map[OperandOf(tokens[i])] = 0;
    }
  };
  mark(tokens_);
  if (pending) mark(*pending);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (map[i] < 0) continue;
    // kept does not run ahead of i, so no value still to be read is overwritten.
    constants_[kept] = constants_[i];
    map[i] = kept++;
  }
  constants_.SetCount(kept);
  auto renumber = [&map](WorkArray<uint16_t>& tokens) {
    for (int32_t i = 0; i < tokens.count(); ++i) {
      const uint16_t token = tokens[i];
      if (IsConstantClass(ClassOf(token))) tokens[i] = static_cast<uint16_t>(ClassOf(token) | map[OperandOf(token)]);
    }
  };
  renumber(tokens_);
  if (pending) renumber(*pending);
  return true;
}

bool Rewriter::WriteConstant(double value, uint16_t tokenClass, WorkArray<uint16_t>* out) {
  // A fold that has no value, or an infinite one, cannot be written: the rule does not apply.
  if (!std::isfinite(value)) return false;
  // The index holds only until the next compaction, so it goes into the output at once, where a
  // compaction can renumber it.
  const int32_t index = AddConstant(value, out);
  return index >= 0 && Push(out, static_cast<uint16_t>(tokenClass | index));
}

bool Rewriter::WriteSpan(Span s, WorkArray<uint16_t>* out) {
  // The room is made before data() is read, since growing may move the array.
  if (!out->Reserve(out->count() + s.length())) {
    Raise(kStatusOutOfMemory);
    return false;
  }
  std::memcpy(out->data() + out->count(), &tokens_[s.start], sizeof(uint16_t) * static_cast<size_t>(s.length()));
  out->SetCount(out->count() + s.length());
  return true;
}

bool Rewriter::WriteChainWithout(Span chain, uint16_t op, Span skipped, WorkArray<uint16_t>* out) {
  // The chain's elements are met from the right; they are written from the leftmost on, as a left-leaning
  // chain again.
  WorkArray<Span> elements;
  bool listed = true;
  ForEachInChain(chain, op, [&](Span element) {
    // Compared by position and not by content, so of two equal elements just the chosen one is
    // left out.
    if (element.start == skipped.start && element.end == skipped.end) return;
    listed = listed && elements.Push(element);
  });
  if (!listed) {
    Raise(kStatusOutOfMemory);
    return false;
  }
  const int32_t count = elements.count();
  if (count == 0) return false;
  // a + b + c without b was listed as c, a and is written as a c +: each element but the first is
  // followed by the operator.
  for (int32_t i = count - 1; i >= 0; --i) {
    if (!WriteSpan(elements[i], out)) return false;
    if (i < count - 1 && !Push(out, op)) return false;
  }
  return true;
}

// Copies the called function's definition with the argument in place of its variable. Slots and
// list indices in the definition refer to the function's own tables, so each is translated to this
// expression's.
bool Rewriter::WriteInlinedCall(const Match& m, WorkArray<uint16_t>* out) {
  GObj* function = CalledFunction(m.call);
  ExpressionDefinition definition{};
  if (!function || !FunctionDefinitionOf(function, &definition) || !definition.expression) return false;
  const Expression& e = *definition.expression;
  uint32_t parentCount = 0;
  ListCount(function->parents, &parentCount);
  for (int32_t i = 0; i < e.tokenCount; ++i) {
    const uint16_t token = e.tokens[i];
    const uint16_t tokenClass = ClassOf(token);
    const uint16_t operand = OperandOf(token);
    // Must come before the test for constants, whose class the variable shares.
    if (token == kVariableToken) {
      if (!WriteSpan(m.captured[0], out)) return false;
    } else if (token == kParenthesesToken) {
      // The user's parentheses change no value; left in, they would keep the inlined definition from the
      // rules of its root until a later pass.
      continue;
    } else if (IsConstantClass(tokenClass)) {
      if (operand >= e.constantCount || !WriteConstant(e.constants[operand], tokenClass, out)) return false;
    } else if (tokenClass == kValueReferenceToken || tokenClass == kFunctionCallToken) {
      if (operand >= parentCount) return false;
      // Appending may move the list heap: elements are read by index.
      const uint32_t parent = ListElementAt(function->parents, operand);
      // A parent the expression already has keeps its index. A new one is appended to the caller's
      // list and stays there, even if the rewrite is then given up.
      int32_t index = ListIndexOf(*parents_, parent);
      if (index < 0) {
        if (!ListHeapAppend(parents_, parent)) {
          Raise(kStatusOutOfMemory);
          return false;
        }
        index = ListIndexOf(*parents_, parent);
      }
      // A larger index would spill from the operand bits into the class bits of the token.
      if (index < 0 || index > kTokenOperandMask) {
        Raise(kStatusTooComplex);
        return false;
      }
      if (!Push(out, static_cast<uint16_t>(tokenClass | index))) return false;
    } else if (!Push(out, token)) {
      return false;
    }
  }
  return true;
}

// Writes the terms from b ^ n down to a ^ n, each followed by a + that joins it to the sum so far.
// For n = 2 the output is b 2 ^ b a * 2 * + a 2 ^ +. It relies on kBinomialExponent having limited
// c0 to small whole numbers.
bool Rewriter::WriteBinomial(const Match& m, WorkArray<uint16_t>* out) {
  const int n = static_cast<int>(m.c[0]);
  const Span a = m.captured[0], b = m.captured[1];
  double coefficient = 1;
  for (int i = 0; i <= n; ++i) {
    // Each coefficient comes from the one before: 1, 4, 6, 4, 1 for n = 4. Multiplying before
    // dividing keeps every step a whole number.
    if (i > 0) coefficient = coefficient * (n - i + 1) / i;
    bool factor = false;
    if (n - i > 0) {
      if (!WriteSpan(b, out)) return false;
      if (n - i > 1 && (!WriteConstant(n - i, kConstantToken, out) || !Push(out, kPowerToken))) return false;
      factor = true;
    }
    if (i > 0) {
      if (!WriteSpan(a, out)) return false;
      if (i > 1 && (!WriteConstant(i, kConstantToken, out) || !Push(out, kPowerToken))) return false;
      if (factor && !Push(out, kMultiplyToken)) return false;
    }
    if (coefficient != 1 && (!WriteConstant(coefficient, kConstantToken, out) || !Push(out, kMultiplyToken)))
      return false;
    if (i > 0 && !Push(out, kAddToken)) return false;
  }
  return true;
}

// Rewrites B / A with the common base reduced to a single power. (x ^ 2 + 1) / x becomes 1 / x +
// x, and 3 * x ^ 3 / (2 * x) becomes 3 * x ^ 2 / 2. The remainders are tested first, since
// WriteChainWithout fails on an empty rest.
bool Rewriter::WriteCancelledFactor(const Match& m, WorkArray<uint16_t>* out) {
  const Span denominator = m.captured[0], numerator = m.captured[1];
  const FactorTriple& t = m.triple;
  Span baseP, exponentP, baseR, exponentR;
  SplitPower(t.p, &baseP, &exponentP);
  SplitPower(t.r, &baseR, &exponentR);
  const bool restOfQ = !(t.r.start == t.q.start && t.r.end == t.q.end);
  const bool restOfA = !(t.p.start == denominator.start && t.p.end == denominator.end);
  const bool restOfB = !(t.q.start == numerator.start && t.q.end == numerator.end);
  if (restOfB) {
    // (B without q) / A is added in front.
    if (!WriteChainWithout(numerator, kAddToken, t.q, out) || !WriteSpan(denominator, out) || !Push(out, kDivideToken))
      return false;
  }
  if (restOfQ && !WriteChainWithout(t.q, kMultiplyToken, t.r, out)) return false;
  double valueR = 0, valueP = 0;
  if (NumericExponent(exponentR, &valueR) && NumericExponent(exponentP, &valueP)) {
    // Equal exponents leave the constant 1 and a difference of 1 leaves the bare base, so no power
    // with exponent 0 or 1 is written.
    const double difference = valueR - valueP;
    if (difference == 0) {
      if (!WriteConstant(1, kConstantToken, out)) return false;
    } else if (!WriteSpan(baseR, out)) {
      return false;
    } else if (difference != 1 && (!WriteConstant(difference, kConstantToken, out) || !Push(out, kPowerToken))) {
      return false;
    }
  } else {
    if (!WriteSpan(baseR, out)) return false;
    // The exponent becomes a sum written out as tokens, r's exponent plus the negated one of p,
    // with 1 standing in for a missing exponent.
    if (exponentR.valid() ? !WriteSpan(exponentR, out) : !WriteConstant(1, kConstantToken, out)) return false;
    if (exponentP.valid() ? !WriteSpan(exponentP, out) : !WriteConstant(1, kConstantToken, out)) return false;
    if (!Push(out, kNegateToken) || !Push(out, kAddToken) || !Push(out, kPowerToken)) return false;
  }
  // The operators close the open parts from the inside out: the rest of q, then the rest of the
  // denominator, then the sum with the remaining terms.
  if (restOfQ && !Push(out, kMultiplyToken)) return false;
  if (restOfA && (!WriteChainWithout(denominator, kMultiplyToken, t.p, out) || !Push(out, kDivideToken))) return false;
  if (restOfB && !Push(out, kAddToken)) return false;
  return true;
}

}  // namespace

// Null rules select the built-in set. The expression receives the result only on success and is
// empty otherwise; the parents list may have grown in either case.
ResultCode DifferentiateExpression(Expression* expression, ListOffset* parents, DelayedProgress* progress,
                                   const RewriteRules* rules) {
  Rewriter rewriter(parents, progress, rules ? *rules : DifferentiationRules());
  rewriter.Load(expression);
  const int status = rewriter.Run();
  // Unchanged means that the last pass found nothing more to rewrite, which is how a finished
  // result looks.
  if (status == kStatusUnchanged) {
    rewriter.Store(expression);
    return kResultOk;
  }
  // The working arrays go with the rewriter.
  switch (status) {
    case kStatusInterrupted:
      return kDerivativeInterrupted;
    case kStatusOutOfMemory:
      return kResultOutOfMemory;
    // Running out of constant slots is reported in the same way as an expression that is too
    // complex.
    default:
      return kDerivativeTooComplex;
  }
}
