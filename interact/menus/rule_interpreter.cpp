/*
 * Turns a command kind's rule program into the state of its menu item: text, style, action,
 * parameter and enabled. RunRuleProgram finds the program's offset, SelectionRuleInterpreter
 * supplies the built-in byte area, and InterpretRuleProgram walks the clauses until one has all
 * its tests met and yields a result. The tests read the shared selection census, which nothing
 * here refreshes, so it must be taken beforehand.
 */
#include "interact/menus/rule_interpreter.h"

#include "interact/commands/command_kinds.h"
#include "interact/menus/rule_programs.h"

namespace {

// The one kind whose tests run, and whose enabled byte counts, without a sketch.
constexpr int kMotionControllerKind = 104;
// The style-item kinds: line styles, line widths, point styles.
constexpr int kFirstLineStyleKind = 86;
// The ranges join without gaps: line styles 86..88, line widths 89..92, point styles 93..96.
constexpr int kFirstLineWidthKind = 89;
constexpr int kFirstPointStyleKind = 93;
constexpr int kLastPointStyleKind = 96;
// Texts follow the same order as the kinds: 179..181, 182..185 and 186..189.
constexpr int kFirstLineStyleText = 179;
constexpr int kFirstLineWidthText = 182;
constexpr int kFirstPointStyleText = 186;
constexpr int kStyleAction = 39;
constexpr int kStyleChecked = 10;
constexpr int kStyleMixed = 11;

// Reads the operands of one clause: never past the clause's end.
class ClauseReader {
 public:
  ClauseReader(const uint8_t* bytes, uint32_t at, uint32_t end) : bytes_(bytes), at_(at), end_(end) {}
  bool Read(uint8_t* out) {
    if (at_ >= end_) return false;
    *out = bytes_[at_++];
    return true;
  }
  bool AtEnd() const { return at_ >= end_; }

 private:
  const uint8_t* bytes_;
  uint32_t at_;
  uint32_t end_;
};

// A genus outside the table counts as 0, so a condition such as "equal to 0" holds for it.
uint32_t N(const SelectionCensus& census, uint8_t genus) {
  return genus < kCensusGenusCount ? census.counts[genus] : 0;
}

// For example 2 asks for exactly 2, 130 for at least 2 and 194 for at most 2; 128 holds for any
// count.
bool Meets(uint32_t n, uint8_t condition) {
  if (condition < 128) return n == condition;
  if (condition < 192) return n >= static_cast<uint32_t>(condition - 128);
  return n <= static_cast<uint32_t>(condition - 192);
}

bool Flag(const SelectionCensus& census, uint8_t flag) { return flag < kCensusFlagCount && census.flags[flag] != 0; }

// Sums the k genus counts that follow; false when the clause ends first.
bool ReadSum(ClauseReader& r, const SelectionCensus& census, uint64_t* sum) {
  uint8_t k = 0, g = 0;
  if (!r.Read(&k)) return false;
  *sum = 0;
  for (int i = 0; i < k; ++i) {
    if (!r.Read(&g)) return false;
    *sum += N(census, g);
  }
  return true;
}

// Runs one test; *holds tells whether it held. False when the clause is malformed.
bool RunTest(uint8_t op, ClauseReader& r, const SelectionCensus& census, RuleQuery query, bool* holds) {
  uint8_t a = 0, b = 0, k = 0;
  switch (op) {
    case RuleOp::kCounts: {
      if (!r.Read(&k)) return false;
      *holds = true;
      // A failed pair does not end the loop, so a truncated list is still found malformed; k = 0
      // holds.
      for (int i = 0; i < k; ++i) {
        if (!r.Read(&a) || !r.Read(&b)) return false;
        if (!Meets(N(census, a), b)) *holds = false;
      }
      return true;
    }
    case RuleOp::kCountDifference:
      if (!r.Read(&a) || !r.Read(&b) || !r.Read(&k)) return false;
      *holds = N(census, a) == static_cast<uint64_t>(N(census, b)) + k;
      return true;
    case RuleOp::kFlagSet:
    case RuleOp::kFlagClear:
      if (!r.Read(&a)) return false;
      *holds = Flag(census, a) == (op == RuleOp::kFlagSet);
      return true;
    case RuleOp::kIntersections:
      if (!r.Read(&k)) return false;
      *holds = FirstTwoIntersectionCount() == k;
      return true;
    // CensusPredicate must return exactly 0 or 1 for this comparison. Predicates 0 and 7 also act
    // on the host, so their place among the tests decides whether they run.
    case RuleOp::kPredicate:
    case RuleOp::kNotPredicate:
      if (!r.Read(&a)) return false;
      *holds = CensusPredicate(a, query) == (op == RuleOp::kPredicate ? 1 : 0);
      return true;
    case RuleOp::kCountSum: {
      uint64_t sum = 0;
      if (!r.Read(&a) || !ReadSum(r, census, &sum)) return false;
      *holds = N(census, a) == sum;
      return true;
    }
    // The sum is capped before Meets, since cutting it to 32 bits could turn a huge sum into a
    // small one that meets an "at most" condition.
    case RuleOp::kSumCondition: {
      uint64_t sum = 0;
      if (!r.Read(&b) || !ReadSum(r, census, &sum)) return false;
      *holds = Meets(sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum), b);
      return true;
    }
    default:
      *holds = true;  // opcodes 11 and above are one byte that holds
      return true;
  }
}

// The style-item rule: the check mark and enabled state of a line-style, line-width or point-style item.
void StyleItem(int kind, uint8_t shiftVariant, const SelectionCensus& census, RuleResult* out) {
  const uint32_t* present = nullptr;
  int values = 0, index = 0;
  if (kind >= kFirstLineWidthKind && kind < kFirstPointStyleKind) {
    // Kind 90 gives index 1, text 183 and parameter 0xc1, or 0x1c1 for the Shift variant.
    index = kind - kFirstLineWidthKind;
    out->text = kFirstLineWidthText + index;
    out->parameter = static_cast<uint32_t>(index) | 0xc0;
    present = census.lineWidthPresent;
    values = 4;
  } else if (kind >= kFirstLineStyleKind && kind < kFirstLineWidthKind) {
    index = kind - kFirstLineStyleKind;
    out->text = kFirstLineStyleText + index;
    out->parameter = static_cast<uint32_t>(index) | 0x80;
    present = census.lineStylePresent;
    values = 3;
  } else if (kind >= kFirstPointStyleKind && kind <= kLastPointStyleKind) {
    index = kind - kFirstPointStyleKind;
    out->text = kFirstPointStyleText + index;
    out->parameter = static_cast<uint32_t>(index);
    present = census.pointStylePresent;
    values = 4;
  } else {
    out->style = kStyleChecked;
    out->enabled = 0;
    return;
  }
  if (shiftVariant) out->parameter |= 0x100;
  out->action = kStyleAction;
  int presentCount = 0;
  for (int i = 0; i < values; ++i) presentCount += present[i] ? 1 : 0;
  // Without a sketch the census keeps the style tables of an earlier selection, so they must not
  // be believed then.
  const bool sketch = census.flags[CensusFlag::kNoSketch] == 0;
  // With line styles 0 and 2 selected, items 0 and 2 show 11 (mixed) and item 1 shows 0; with
  // style 2 alone, item 2 shows 10. All three items are enabled in both cases.
  out->style = sketch && present[index] ? kStyleChecked + (presentCount > 1 ? 1 : 0) : 0;
  out->enabled = sketch && presentCount >= 1 ? 1 : 0;
}

// The result opcode's six bytes.
bool Result(ClauseReader& r, int kind, const SelectionCensus& census, RuleResult* out) {
  uint8_t b[6];
  // All six bytes are read before anything is written, so a truncated result leaves *out
  // untouched.
  for (uint8_t& byte : b)
    if (!r.Read(&byte)) return false;
  // Bytes 44 and 0x8A give text 300 and style 10.
  out->text = b[0] + ((b[1] & 0x80) ? 256 : 0);
  out->style = b[1] & 0x7f;
  out->action = b[3];
  out->parameter = static_cast<uint32_t>(b[4]) << 8 | b[5];
  if (CommandKindFlags(kind) & kKindMenuFromParameter) {
    // The two top bits of the 16-bit parameter move to bits 31 and 30: 0xC005 becomes 0xC0000005.
    const uint32_t menus = out->parameter & 0xC000;
    out->parameter = (out->parameter & ~0xC000u) | (menus << 16);
  }
  const bool enabled = b[2] != 0;
  out->enabled = kind == kMotionControllerKind ? enabled : enabled && census.flags[CensusFlag::kNoSketch] == 0;
  return true;
}

}  // namespace

int InterpretRuleProgram(RuleQuery query, const uint8_t* area, uint32_t size, uint32_t programOffset, RuleResult* out) {
  RuleResult result = {};
  const SelectionCensus& census = CurrentSelectionCensus();
  if (!area) size = 0;
  // The counts may be out of date without a sketch, so clauses that begin with a test are passed
  // over.
  const bool unconditionalOnly = census.flags[CensusFlag::kNoSketch] != 0 && query.kind != kMotionControllerKind;
  for (uint32_t at = programOffset; at < size;) {
    const uint32_t length = area[at];
    // A length of 0 would never advance. Comparing with size - at, which cannot wrap because at <
    // size, keeps the clause inside the area.
    if (length < 2 || length > size - at) break;
    const uint32_t end = at + length;
    ClauseReader r(area, at + 1, end);
    // Moved on before the clause is read, so each continue below goes to the next clause.
    at = end;
    uint8_t op = 0;
    if (!r.Read(&op)) continue;
    if (unconditionalOnly && op != RuleOp::kResult && op != RuleOp::kStyleItem) continue;
    bool holds = true;
    while (holds && op != RuleOp::kResult && op != RuleOp::kStyleItem) {
      // The next opcode is read only after a test that held; a clause that ends without a result
      // counts as failed.
      if (!RunTest(op, r, census, query, &holds) || (holds && !r.Read(&op))) holds = false;
    }
    if (!holds) continue;
    if (op == RuleOp::kStyleItem) {
      uint8_t m = 0;
      if (!r.Read(&m)) continue;
      StyleItem(query.kind, m, census, &result);
    } else if (!Result(r, query.kind, census, &result)) {
      continue;
    }
    if (out) *out = result;
    return result.enabled;
  }
  if (out) *out = result;
  return 0;
}

int SelectionRuleInterpreter(RuleQuery query, uint32_t programOffset, RuleResult* out) {
  return InterpretRuleProgram(query, RuleProgramArea(), RuleProgramAreaSize(), programOffset, out);
}

int RunRuleProgram(RuleQuery query, RuleResult* out) {
  // Only for kinds with this handler is the word a program offset.
  if (CommandKindUpdateHandler(query.kind) != UpdateHandler::kSelectionRules) {
    if (out) *out = {};
    return 0;
  }
  return SelectionRuleInterpreter(query, CommandKindWord(query.kind), out);
}
