#pragma once
// The selection-rule programs of the command kinds, all in one byte area. A kind whose update handler is
// the rule interpreter keeps the offset of its program's first clause in its word.
//
// A clause is [length of the whole clause][tests ...][result]; a failing test moves on to the next clause
// and the last clause of every program has no tests. Tests (opcode, then operands; genus operands index the
// census counts n(g), g < 77):
//   1 [k] {genus, condition} x k   every n(genus) meets its condition
//   2 [a][b][k]                    n(a) = n(b) + k
//   3 [f] / 4 [f]                  census flag f is not 0 / is 0
//   5 [k]                          the first two selected objects have k intersections
//   6 [p] / 8 [p]                  predicate p holds / does not hold
//   7 [a][k][g1..gk]               n(a) = n(g1) + ... + n(gk)
//   10 [c][k][g1..gk]              n(g1) + ... + n(gk) meets condition c
//   11 and above                   one byte that holds
// A condition byte c < 128 means n = c, 128..191 n >= c - 128, 192 and above n <= c - 192. Results:
//   0 [text low byte][style, 0x80 = text bit 8][enabled][action][parameter high][parameter low]
//   9 [m]  the style-item rule of the line-style, line-width and point-style kinds (m: the Shift variant)
#include <cstdint>

namespace RuleOp {
enum : uint8_t {
  kResult = 0,
  kCounts = 1,
  kCountDifference = 2,
  kFlagSet = 3,
  kFlagClear = 4,
  kIntersections = 5,
  kPredicate = 6,
  kCountSum = 7,
  kNotPredicate = 8,
  kStyleItem = 9,
  kSumCondition = 10,
};
}  // namespace RuleOp

const uint8_t* RuleProgramArea();
uint32_t RuleProgramAreaSize();
