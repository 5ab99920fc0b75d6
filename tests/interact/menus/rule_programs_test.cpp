/*
 * Checks the rule programs that decide how a command kind appears for the current selection: its
 * text, style, enabled state, action and parameter. Many tests build objects in a sketch, select
 * them and compare Run(kind) with an expected Command; those that ask a predicate or flag directly
 * take the census first, since the answer is read from it. CircleProgramTest supplies circle
 * shapes through a service hook. The last tests pass hand-written bytes to InterpretRuleProgram to
 * pin down the clause format and its handling of malformed lengths.
 */
#include <gtest/gtest.h>

#include <vector>

#include "interact/commands/command_kinds.h"
#include "interact/menus/census_services.h"
#include "interact/menus/rule_interpreter.h"
#include "interact/menus/rule_programs.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/interact/interact_fixture.h"

namespace vmrtest {
namespace rule_programs_test {

using RuleProgramTest = InteractTest;

// The text depends on what is selected: one point and a segment give text 0 and parameter 0, three
// points and a line give text 1 and parameter 5. Without a point the command is disabled.
TEST_F(RuleProgramTest, PerpendicularLineReadsTheSelection) {
  GObj* a = Point(0, 0);
  GObj* b = Point(40, 0);
  GObj* segment = Construct(Method::kSegment, {a, b});
  Select({Point(10, 10), segment});
  EXPECT_EQ(Run(5), (Command{0, 0, 1, 0, 0}));
  GObj* line = Construct(Method::kLine, {a, b});
  Select({Point(1, 9), Point(2, 9), Point(3, 9), line});
  EXPECT_EQ(Run(5), (Command{1, 0, 1, 0, 5}));
  Select({line});
  EXPECT_EQ(Run(5), (Command{0, 0, 0, 0, 0}));
}

// Both points start at (5,5), so the flag is clear and both commands keep their texts, 11 and 6,
// with everything else zero. Moving one point a single unit, to (6,5), is enough to enable them.
TEST_F(RuleProgramTest, SegmentAndCircleNeedTwoPointsApart) {
  GObj* a = Point(5, 5);
  GObj* b = Point(5, 5);
  Select({a, b});
  TakeSelectionCensus();
  EXPECT_EQ(Flag(CensusFlag::kTwoPointsApart), 0u);
  EXPECT_EQ(Run(3), (Command{11, 0, 0, 0, 0}));
  EXPECT_EQ(Run(7), (Command{6, 0, 0, 0, 0}));
  GObj* c = Point(6, 5);
  Select({a, c});
  EXPECT_EQ(Run(3), (Command{11, 0, 1, 1, 2}));
  EXPECT_EQ(Run(7), (Command{6, 0, 1, 0, 13}));
}

TEST_F(RuleProgramTest, PlotValueOffersTheEmptySpaceMenu) {
  Select({Point(0, 0), Point(1, 1)});
  const Command c = Run(62);
  // 260 does not fit in one byte, so this also covers the ninth text bit, which a clause keeps in
  // its style byte.
  EXPECT_EQ(c.text, 260);
  EXPECT_EQ(c.style, 16);
  EXPECT_EQ(c.enabled, 1);
  EXPECT_EQ(c.action, 30);
  // Bit 31 lies beyond the two parameter bytes of a result clause, so the value must arrive
  // widened.
  EXPECT_EQ(c.parameter, 0x80000000u);
}

TEST_F(RuleProgramTest, NoCurrentSketchDisablesEveryRuleKindButTheMotionController) {
  CurrentSketchScope none(nullptr);
  TakeSelectionCensus();
  const uint8_t* area = RuleProgramArea();
  for (int kind = 0; kind < kCommandKindCount; ++kind) {
    // Kinds updated by another handler have no rule program to run.
    if (CommandKindUpdateHandler(kind) != UpdateHandler::kSelectionRules) continue;
    RuleResult r{};
    const int enabled = RunRuleProgram({kind, kind}, &r);
    // The exception is enabled even with no sketch, so its full result is compared and the program
    // walk below is skipped.
    if (kind == 104) {
      EXPECT_EQ(enabled, 1);
      EXPECT_EQ((Command{r.text, r.style, r.enabled, r.action, r.parameter}), (Command{202, 0, 1, 49, 1}));
      continue;
    }
    EXPECT_EQ(enabled, 0) << kind;
    // The unconditional clause is the program's last; its text is the one shown.
    uint32_t at = CommandKindWord(kind);
    while (area[at + 1] != RuleOp::kResult && area[at + 1] != RuleOp::kStyleItem) at += area[at];
    // The walk above steps from clause to clause by the length byte and stops where a result
    // opcode directly follows it, which is a clause without tests. Programs ending in kStyleItem
    // are checked for being disabled, not for their text.
    if (area[at + 1] == RuleOp::kResult) {
      // Bit 7 of the style byte adds 256 to the text number.
      EXPECT_EQ(r.text, area[at + 2] + ((area[at + 3] & 0x80) ? 256 : 0)) << kind;
    }
  }
}

// The style field tells how far the selection uses an item's style: 0 for no object, 11 for some,
// 10 for all. With line styles 0 and 2 selected, kinds 86 and 88 give 11 and kind 87 gives 0.
TEST_F(RuleProgramTest, LineStyleItemsCheckWhatTheSelectionUses) {
  ShiftHeld shift;
  GObj* a = Point(0, 0);
  GObj* dotted = Construct(Method::kSegment, {a, Point(10, 0)});
  GObj* solid = Construct(Method::kSegment, {a, Point(0, 10)});
  dotted->lineStyle = 0;
  solid->lineStyle = 2;
  Select({dotted, solid});
  EXPECT_EQ(Run(86), (Command{179, 11, 1, 39, 0x180}));
  EXPECT_EQ(Run(87), (Command{180, 0, 1, 39, 0x181}));
  EXPECT_EQ(Run(88), (Command{181, 11, 1, 39, 0x182}));
  // Changed without selecting again; the next Run must still see the new values. Both segments now
  // share style 0 and weight 3, so kinds 86 and 92 turn from mixed to 10.
  solid->lineStyle = 0;
  solid->lineWeight = 3;
  dotted->lineWeight = 3;
  EXPECT_EQ(Run(86), (Command{179, 10, 1, 39, 0x180}));
  EXPECT_EQ(Run(92), (Command{185, 10, 1, 39, 0x1c3}));
  // Segments have no point style: the point-style items are disabled.
  EXPECT_EQ(Run(94), (Command{187, 0, 0, 39, 0x101}));
}

// The same kind of item with Shift up: point style 2 yields parameter 2, with no 0x100 added as in
// the test above.
TEST_F(RuleProgramTest, WithoutShiftTheStyleParameterLacksTheShiftBit) {
  GObj* a = Point(0, 0);
  Select({a});
  a->pointStyle = 2;
  EXPECT_EQ(Run(95), (Command{188, 10, 1, 39, 2}));
  EXPECT_EQ(Run(93), (Command{186, 0, 1, 39, 0}));
}

// The three points lie on one diagonal, which gives kind 14 text 36 and parameter 19; points off a
// line give text 38 and parameter 6.
TEST_F(RuleProgramTest, CollinearPointsMarkARatio) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 10);
  GObj* c = Point(30, 30);
  Select({a, b, c});
  EXPECT_EQ(Run(14), (Command{36, 0, 1, 5, 19}));
  EXPECT_EQ(Run(43), (Command{106, 0, 1, 0, 88}));
  // The vertex b lies between a and c: a straight angle, which has no bisector.
  EXPECT_EQ(CensusPredicate(3, {6, 6}), 1);
  EXPECT_EQ(Run(6), (Command{10, 0, 0, 0, 0}));
  // The second point selected is the vertex. With c in the middle, a and b lie on the same side of
  // it, so the angle is zero rather than straight and the command stays enabled.
  Select({a, c, b});
  EXPECT_EQ(Run(6), (Command{10, 0, 1, 0, 35}));
  Select({a, Point(10, 0), c});
  EXPECT_EQ(Run(14), (Command{38, 0, 1, 5, 6}));
  EXPECT_EQ(Run(6), (Command{10, 0, 1, 0, 35}));
}

// s1 and s2 meet at their shared endpoint o, which counts as one intersection. The segment far is
// parallel to s1 and 50 units above it, so the same predicates and the intersection count give 0.
TEST_F(RuleProgramTest, PredicatesOnStraightObjects) {
  GObj* o = Point(0, 0);
  GObj* s1 = Construct(Method::kSegment, {o, Point(10, 0)});
  GObj* s2 = Construct(Method::kSegment, {o, Point(0, 10)});
  GObj* far = Construct(Method::kSegment, {Point(50, 50), Point(60, 50)});
  Select({s1, s2});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(4, {2, 2}), 1);
  EXPECT_EQ(CensusPredicate(22, {6, 6}), 1);
  EXPECT_EQ(FirstTwoIntersectionCount(), 1);
  EXPECT_EQ(Run(2), (Command{19, 0, 1, 0, 39}));
  // Kind 6 also accepts two segments with a common endpoint, with parameter 171 instead of the 35
  // that three points give.
  EXPECT_EQ(Run(6), (Command{10, 0, 1, 0, 171}));
  Select({s1, s2, o});
  EXPECT_EQ(Run(37), (Command{95, 0, 1, 0, 167}));
  Select({s1, far});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(4, {2, 2}), 0);
  EXPECT_EQ(CensusPredicate(22, {6, 6}), 0);
  EXPECT_EQ(FirstTwoIntersectionCount(), 0);
  EXPECT_EQ(Run(2), (Command{19, 0, 0, 0, 0}));
}

// Predicates 6 and 23 hold for kind 52 with two points and fail once a third is selected, so they
// depend on the exact number and not on a minimum.
TEST_F(RuleProgramTest, CountAndPairPredicates) {
  GObj* a = Point(0, 0);
  GObj* b = Point(1, 0);
  GObj* c = Point(2, 5);
  Select({a, b});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(6, {52, 52}), 1);
  EXPECT_EQ(CensusPredicate(23, {52, 52}), 1);
  EXPECT_EQ(CensusPredicate(17, {20, 20}), 0);  // a free point, asked by Locus
  EXPECT_EQ(CensusPredicate(18, {135, 135}), 1);
  EXPECT_EQ(CensusPredicate(24, {0, 0}), 0);
  EXPECT_EQ(Run(52), (Command{129, 0, 1, 25, 3}));
  Select({a, b, c});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(6, {52, 52}), 0);
  EXPECT_EQ(CensusPredicate(23, {52, 52}), 0);
}

// Define Custom Transform with one point selected: offered, as the colour transform, only for a parametric
// colour of a free point, the one point the command defines a transformation from.
TEST_F(RuleProgramTest, ALonePointDefinesAColourTransformOnlyWhenItIsAParametricColour) {
  constexpr int kDefineCustomTransform = 135;
  GObj* free = Point(0, 0);
  Select({free});
  EXPECT_EQ(Run(kDefineCustomTransform), (Command{278, 0, 0, 0, 0}));
  GObj* value = sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kDistanceMeasurement, {});
  GObj* coloured = sketch_.Add(ObjClass::kPoint, Method::kParametricColour, Genus::kPoint, {free, value});
  ASSERT_NE(coloured, nullptr);
  // The bare point gave a disabled command with text 278. This one, built from that point and one
  // measurement, switches to text 279 and enables it.
  Select({coloured});
  EXPECT_EQ(Run(kDefineCustomTransform), (Command{279, 0, 1, 73, 1}));
}

// The first point is the centre, and the other two must be equally far from it: (10,0) and (0,10)
// are both at distance 10, while (0,11) is at 11 and fails.
TEST_F(RuleProgramTest, ArcPlacementWithoutACircle) {
  GObj* centre = Point(0, 0);
  GObj* radius = Point(10, 0);
  Select({centre, radius, Point(0, 10)});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(2, {114, 114}), 1);
  EXPECT_EQ(Run(114), (Command{219, 0, 1, 0, 126}));
  Select({centre, radius, Point(0, 11)});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(2, {114, 114}), 0);
  // With the centre alone there are no distances to compare and the predicate holds, so it says
  // nothing about how many points are selected.
  Select({centre});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(2, {114, 114}), 1);
}

// Circles through the census's kind record: the test's circles are fixture objects of class 3 whose centre
// and radius the record gives.
struct TestCircle {
  const GObj* object;
  CircleShape shape;
};
std::vector<TestCircle> gCircles;

// Serves circle shapes from gCircles, which is a global because the hook is a lambda without
// captures. It is cleared at both ends of a test, so no entry outlives the sketch object it points
// to.
class CircleProgramTest : public InteractTest {
 protected:
  CircleProgramTest() : install_(Ops()) { gCircles.clear(); }
  ~CircleProgramTest() override { gCircles.clear(); }
  static CensusKindServiceOps Ops() {
    CensusKindServiceOps ops{};
    ops.CircleShapeOf = [](const GObj* object, CircleShape* shape) {
      for (const TestCircle& c : gCircles)
        if (c.object == object) {
          *shape = c.shape;
          return 1;
        }
      // An object without an entry has no shape, and *shape is left as it was.
      return 0;
    };
    return ops;
  }
  // Adds the object and its shape together; a circle made any other way would be unknown to the
  // hook.
  GObj* Circle(double x, double y, double r) {
    GObj* c = sketch_.Add(ObjClass::kCircle, Method::kFree, Genus::kCircle, {});
    gCircles.push_back({c, CircleShape{{x, y}, r, ObjClass::kCircle, 0, 0, 0}});
    return c;
  }
  CensusKindServiceOpsInstaller install_;
};

TEST_F(CircleProgramTest, IntersectionsOfLinesAndCircles) {
  GObj* line = Construct(Method::kLine, {Point(-100, 0), Point(100, 0)});
  struct Case {
    double y;
    int count;
    Command command;
  };
  // The line is y = 0 and the radius 10. A centre at height 0 gives two crossings, height 10 makes
  // the line a tangent and still counts 2, and height 30 gives none. With no crossing the text
  // falls back from 20 to 19.
  for (Case c : {Case{0, 2, {20, 0, 1, 2, 0}}, Case{10, 2, {20, 0, 1, 2, 0}}, Case{30, 0, {19, 0, 0, 0, 0}}}) {
    // Removes the previous case's shape; its object stays in the sketch but is no longer selected.
    gCircles.clear();
    Select({Circle(0, c.y, 10), line});
    TakeSelectionCensus();
    EXPECT_EQ(FirstTwoIntersectionCount(), c.count) << c.y;
    EXPECT_EQ(Run(2), c.command) << c.y;
  }
  gCircles.clear();
  GObj* a = Circle(0, 0, 10);
  // The centres are 15 apart, less than the radii's sum of 20, so the circles cross twice.
  GObj* b = Circle(15, 0, 10);
  Select({a, b});
  TakeSelectionCensus();
  EXPECT_EQ(FirstTwoIntersectionCount(), 2);
}

TEST_F(CircleProgramTest, ArcMeasuresNeedPointsOnTheCircle) {
  GObj* circle = Circle(0, 0, 10);
  GObj* p = Point(10, 0);
  GObj* q = Point(0, -10);
  Select({circle, p, q});
  EXPECT_EQ(Run(39), (Command{99, 0, 1, 0, 71}));
  EXPECT_EQ(Run(40), (Command{101, 0, 1, 0, 78}));
  // (3,3) is about 4.2 from the centre, well inside radius 10, so one point off the circle is
  // enough to disable the command.
  Select({circle, p, Point(3, 3)});
  EXPECT_EQ(Run(39), (Command{99, 0, 0, 0, 0}));
  // With two circles the points must lie on the newest one.
  GObj* other = Circle(100, 0, 10);
  // Selection order decides which circle counts, not creation order: p lies on circle, which was
  // made first, and the predicate holds only when circle is selected after other.
  Select({other, circle, p});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(2, {39, 39}), 1);
  Select({circle, other, p});
  TakeSelectionCensus();
  EXPECT_EQ(CensusPredicate(2, {39, 39}), 0);
  Select({circle});
  EXPECT_EQ(Run(36), (Command{93, 0, 1, 0, 60}));
  EXPECT_EQ(Run(9), (Command{15, 0, 1, 0, 41}));
}

// Hand-written programs: the opcodes and the bounds of the interpreter.
TEST_F(RuleProgramTest, OpcodesTestTheCensus) {
  Select({Point(0, 0), Point(1, 1), Point(2, 3)});
  TakeSelectionCensus();
  // A second clause without tests, giving text 99. It is reached when the first clause fails, so
  // the text shows which of the two was taken.
  const uint8_t kFail[] = {8, 0, 99, 0, 0, 0, 0, 0};
  struct Case {
    std::vector<uint8_t> tests;
    bool holds;
  };
  // With three points selected, the counts at indexes 1 and 4 are 3 and the one at 14 is 0. A
  // plain number in a condition means equal, 128 + n at least n, and 192 + n at most n. A flag
  // number as high as 200 reads as not set, and the raw bytes 11 and 200 in the last two cases do
  // not make a clause fail.
  const std::vector<Case> cases = {
      {{RuleOp::kCounts, 1, 4, 3}, true},
      {{RuleOp::kCounts, 1, 4, 2}, false},
      {{RuleOp::kCounts, 2, 4, 128 + 3, 1, 192 + 3}, true},
      {{RuleOp::kCounts, 1, 4, 128 + 4}, false},
      {{RuleOp::kCounts, 1, 4, 192 + 2}, false},
      {{RuleOp::kCountDifference, 1, 4, 0}, true},
      {{RuleOp::kCountDifference, 1, 14, 3}, true},
      {{RuleOp::kCountDifference, 1, 4, 1}, false},
      {{RuleOp::kFlagSet, CensusFlag::kTwoPointsApart}, false},
      {{RuleOp::kFlagClear, CensusFlag::kTwoPointsApart}, true},
      {{RuleOp::kFlagSet, 200}, false},
      {{RuleOp::kPredicate, 6}, false},
      {{RuleOp::kNotPredicate, 6}, true},
      {{RuleOp::kCountSum, 1, 2, 4, 14}, true},
      {{RuleOp::kCountSum, 14, 1, 4}, false},
      {{RuleOp::kSumCondition, 128 + 3, 2, 4, 3}, true},
      {{RuleOp::kSumCondition, 5, 2, 4, 3}, false},
      {{11}, true},
      {{200, RuleOp::kFlagClear, 0}, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> program;
    // The length byte counts itself, the tests and the seven result bytes, so a four-byte test
    // gives 12. A wrong value would make the interpreter look for kFail in the wrong place.
    program.push_back(static_cast<uint8_t>(1 + c.tests.size() + 7));
    program.insert(program.end(), c.tests.begin(), c.tests.end());
    program.insert(program.end(), {RuleOp::kResult, 7, 0, 1, 9, 0x40, 0xa2});
    program.insert(program.end(), std::begin(kFail), std::end(kFail));
    RuleResult r{};
    InterpretRuleProgram({60, 3}, program.data(), static_cast<uint32_t>(program.size()), 0, &r);
    EXPECT_EQ(r.text, c.holds ? 7 : 99) << testing::PrintToString(c.tests);
    if (c.holds) {
      // Kind 60 decides its context menus by the parameter: bit 14 moves to bit 30.
      EXPECT_EQ(r.parameter, 0x400000a2u);
      EXPECT_EQ(r.action, 9);
      EXPECT_EQ(r.enabled, 1);
    }
  }
}

TEST_F(RuleProgramTest, TheParameterKeepsItsBitsForOtherKinds) {
  Select({});
  TakeSelectionCensus();
  // After the opcode come the low text byte, the style byte, enabled, action and the parameter,
  // high byte first. Here 0x81 splits into style 1 and the ninth text bit, giving 0x110, and 0xc0,
  // 0x01 form 0xc001.
  const uint8_t program[] = {8, RuleOp::kResult, 0x10, 0x81, 1, 3, 0xc0, 0x01};
  RuleResult r{};
  EXPECT_EQ(InterpretRuleProgram({5, 5}, program, sizeof program, 0, &r), 1);
  EXPECT_EQ(r.parameter, 0xc001u);
  EXPECT_EQ(r.text, 0x110);
  EXPECT_EQ(r.style, 1);
  // For kind 27 the top two bits of the word, 15 and 14, move to 31 and 30, so 0xc001 becomes
  // 0xc0000001.
  EXPECT_EQ(InterpretRuleProgram({27, 27}, program, sizeof program, 0, &r), 1);
  EXPECT_EQ(r.parameter, 0xc0000001u);
}

TEST_F(RuleProgramTest, MalformedClausesAreNeverReadPastTheirEnd) {
  Select({});
  TakeSelectionCensus();
  struct Case {
    std::vector<uint8_t> program;
    int text;  // -1: no result
  };
  // A clause whose contents overrun its own length counts as failed, and its length still leads to
  // the next clause. A length that is zero or reaches past the program ends the run without a
  // result: zero would never advance, and a longer one would leave the buffer.
  const std::vector<Case> cases = {
      // A count test whose pairs run past the clause, then a good clause.
      {{4, RuleOp::kCounts, 9, 1, 8, RuleOp::kResult, 5, 0, 1, 0, 0, 0}, 5},
      // A sum whose genera run past the clause.
      {{4, RuleOp::kCountSum, 1, 60, 8, RuleOp::kResult, 6, 0, 1, 0, 0, 0}, 6},
      // A clause longer than the area.
      {{40, RuleOp::kResult, 5, 0, 1, 0, 0, 0}, -1},
      // A zero length.
      {{0, RuleOp::kResult, 5, 0, 1, 0, 0, 0}, -1},
      // A result cut short by its clause's length.
      {{5, RuleOp::kResult, 5, 0, 1, 8, RuleOp::kResult, 7, 0, 1, 0, 0, 0}, 7},
  };
  for (const Case& c : cases) {
    RuleResult r{};
    // A value the interpreter would not produce here, so the 0 expected below proves that it
    // resets the result even when no clause applies.
    r.text = -2;
    const int enabled = InterpretRuleProgram({5, 5}, c.program.data(), static_cast<uint32_t>(c.program.size()), 0, &r);
    if (c.text < 0) {
      EXPECT_EQ(enabled, 0);
      EXPECT_EQ(r.text, 0);
    } else {
      EXPECT_EQ(r.text, c.text);
    }
  }
}

}  // namespace rule_programs_test
}  // namespace vmrtest
