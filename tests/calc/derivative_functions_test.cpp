/*
 * Runs the command that defines derivatives on functions built in a test sketch and checks what it
 * leaves there: the stored tokens, the values, the parents, whether each derivative is exact or
 * approximate, and how Undo treats them. Derive selects the functions, runs the command and
 * collects the new objects from the selection, which Text and ReadBack then examine. A recording
 * host answers the questions and keeps the dialogs. The declined answer about radians outlives a
 * sketch, so the fixture puts it back after each test.
 */
#include "calc/derivatives/derivative_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/data_defined_function.h"
#include "calc/expression_eval.h"
#include "calc/expression_text.h"
#include "calc/expression_tokens.h"
#include "foundation/alerts.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "platform/time_stamp.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"

namespace vmrtest {
namespace derivative_functions_test {

// A clock that moves on 600 ms at every reading, so that a delayed progress opens its window at its second
// question and passes on the user's Cancel at the third.
class HurryingClock final : public TimeStampClock {
 public:
  // Installs itself and remembers the clock it replaces, which the destructor puts back; nested
  // clocks must therefore go in reverse order.
  HurryingClock() : previous_(SetTimeStampClock(this)) {}
  ~HurryingClock() override { SetTimeStampClock(previous_); }
  // A copy would put the previous clock back in its own destructor while this one is still in use.
  HurryingClock(const HurryingClock&) = delete;
  HurryingClock& operator=(const HurryingClock&) = delete;
  // The counter stands still at 0, so TickCount is the one reading that moves on.
  int64_t CounterFrequency() override { return 0; }
  int64_t ReadCounter() override { return 0; }
  // Adds before returning: the first reading is 1600, the next 2200.
  uint32_t TickCount() override { return tick_ += 600; }

 private:
  uint32_t tick_ = 1000;
  TimeStampClock* previous_;
};

// A host whose progress window is cancelled as soon as it shows.
class CancellingHost : public RecordingHost {
 public:
  // The handle must not be null, so the address of a member stands in for a window.
  void* OpenProgressDialog(const std::u16string&, int32_t, bool canCancel) override {
    cancellable = canCancel;
    return &window_;
  }
  // Returning false reports the cancel at the first step.
  bool StepProgressDialog(void*, int32_t) override { return false; }
  void CloseProgressDialog(void*) override {}
  // Starts false, so finding it true also proves that the progress window was opened.
  bool cancellable = false;

 private:
  // Its value is not used; it only lends its address as the window handle.
  int window_ = 0;
};

class DerivativeFunctions : public CalculationTest {
 protected:
  // Radians from the start, so that trigonometric functions are differentiated without a question
  // unless a test switches to degrees.
  DerivativeFunctions() { SetUnits(0, 0); }
  // A test that declines radians would otherwise silence the question in the tests that run after
  // it.
  ~DerivativeFunctions() override { SetRadiansDeclinedForDerivatives(declined_); }

  // A function of x typed as text (no text: defined by data) with a label.
  GObj* Function(const std::string& text, const char16_t* label = u"f", std::initializer_list<GObj*> parents = {}) {
    // A gtest ASSERT cannot be used in a function that returns a value, so a failed Make is
    // reported here and the null is passed on. The label matters to tests that read the text, such
    // as "f'(x)".
    GObj* f = Make(text, parents, ExpressionKind::kYOfX);
    EXPECT_NE(f, nullptr) << text;
    if (f) SetLabelText(f, label, 0);
    return f;
  }
  // Runs the command on the functions; the derivatives it left selected, the earliest made first.
  static std::vector<GObj*> Derive(std::initializer_list<GObj*> functions) {
    // Clears the selection first, so that the command sees just the functions given.
    DeselectAll();
    for (GObj* f : functions) SelectGObj(f);
    EXPECT_EQ(DefineDerivativeCommand(), kResultOk);
    std::vector<GObj*> made;
    // The selection starts with the object made last, so inserting at the front reverses it:
    // made[0] belongs to the first function given.
    for (GObj* o = CurrentSketch()->selectionHead; o; o = o->nextSelected) made.insert(made.begin(), o);
    return made;
  }
  // Works on the stored tokens, where parents appear by number: f0 is a function and v0 a value,
  // without their labels.
  static std::string Text(GObj* derivative) {
    const EditTokenList& edit = CalculationPartOf(derivative)->edit;
    return EditText(edit.tokens, edit.count);
  }
  // The derivative's value read back from its stored edit tokens.
  static std::pair<int, double> ReadBack(GObj* derivative, double x) {
    // Returns whether the value is defined and the value itself. The conversion gets a copy of the
    // tokens, so the derivative's own list is left as it was; each token takes two bytes.
    const EditTokenList& stored = CalculationPartOf(derivative)->edit;
    EditTokenList copy{stored.kind, stored.count, static_cast<uint16_t*>(std::malloc(2u * stored.count))};
    std::memcpy(copy.tokens, stored.tokens, 2u * stored.count);
    Expression expression{};
    ListOffset parents = 0;
    std::pair<int, double> result{0, 0};
    // 0 is success. On failure the result stays {0, 0}, which a test sees as undefined.
    if (EditTokensToExpression(&copy, derivative->parents, &expression, &parents, nullptr, nullptr) == 0) {
      // The expression refers to the parent list the conversion produced, so its handles are the
      // ones to evaluate with, not those of the derivative.
      uint32_t count = 0;
      const uint32_t* handles = ListElements(parents, &count);
      result.first = EvaluateTokenStream(&expression, handles, count, &x, &result.second);
    }
    // Reached on both paths; the expression and the list start out empty so that they can be freed
    // even after a failed conversion.
    FreeExpression(&expression);
    ListHeapFree(&parents);
    std::free(copy.tokens);
    return result;
  }
  // Looks the wording up by the alert's number, so the tests need no copy of the text.
  static std::u16string AlertText(int code) { return GroupString(9, FindAlert(code).textIndex); }

  RecordingHost host_;
  // Read while the fixture is constructed, before a test can change the setting.
  bool declined_ = RadiansDeclinedForDerivatives();
};

TEST_F(DerivativeFunctions, ExactDerivativesAreWrittenInDescendingDegreeWithCoefficientsFirst) {
  GObj* square = Function("x^2");
  const std::vector<GObj*> made = Derive({square});
  ASSERT_EQ(made.size(), 1u);
  GObj* d = made[0];
  EXPECT_EQ(d->constraintIndex, Method::kDerivative);
  EXPECT_EQ(d->genus, Genus::kExactDerivative);
  const EditTokenList& edit = CalculationPartOf(d)->edit;
  // A digit is stored as its own value, so 2*x takes three tokens.
  EXPECT_EQ(std::vector<uint16_t>(edit.tokens, edit.tokens + edit.count),
            (std::vector<uint16_t>{2, EditToken::kMultiply, EditToken::kVariable}));
  EXPECT_EQ(ParentObjectAt(d, 0), square);

  // The results are simplified as well: 3(x+1)^2 is multiplied out to 3*x^2+6*x+3, and the
  // coefficient 0.5 is written as a division, x/2.
  const struct {
    const char* typed;
    const char* derivative;
  } kCases[] = {
      {"x^3+x", "3*x^2+1"},
      {"sin(x)", "cos(x)"},
      {"(x+1)^3", "3*x^2+6*x+3"},
      {"0.25*x^2", "x/2"},
  };
  for (const auto& c : kCases) {
    GObj* f = Function(c.typed);
    const std::vector<GObj*> derivatives = Derive({f});
    ASSERT_EQ(derivatives.size(), 1u) << c.typed;
    EXPECT_EQ(derivatives[0]->genus, Genus::kExactDerivative) << c.typed;
    EXPECT_EQ(Text(derivatives[0]), c.derivative) << c.typed;
  }
}

TEST_F(DerivativeFunctions, TheDerivativeReadsAsItsFunctionsPrimedHeadAndItsDefinition) {
  GObj* f = Function("x^3+x");
  const std::vector<GObj*> made = Derive({f});
  ASSERT_EQ(made.size(), 1u);
  char16_t text[128];
  ExpressionToText(made[0], text, 128);
  EXPECT_EQ(std::u16string(text), u"f'(x)=3*x^2+1");
  // Its displayed text is that of a typed definition now, no longer that of an approximation.
  const std::string shown = Shown(made[0]);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(shown.rfind("f'(x) = ", 0), 0u) << shown;
}

// Values the exact derivatives take where the rules must keep the sign of a negative base.
TEST_F(DerivativeFunctions, ExactDerivativesKeepTheirValuesForNegativeArguments) {
  // Worked by hand: sqrt(x^2) is |x|, with slope -1 at -3; sqrt(-x) has -1/(2*sqrt(4)) = -0.25 at
  // -4; x*ln(x^2) has ln(4) + 2 at -2. The odd roots must stay real for a negative base:
  // (x-5)^(1/3) at 4 gives 1/3.
  const struct {
    const char* typed;
    double x;
    double value;
  } kCases[] = {
      {"sqrt(x^2)", -3, -1},
      {"sqrt(x^2)", 2, 1},
      {"sqrt(-x)", -4, -0.25},
      {"x*ln(x^2)", -2, 3.386294361119891},
      {"(-8)^(2/3)*x", 5, 3.9999999999999996},
      {"(x-5)^(1/3)", 4, 1.0 / 3},
      {"(x^3)^(1/3)", -2, 1},
  };
  for (const auto& c : kCases) {
    GObj* f = Function(c.typed);
    const std::vector<GObj*> made = Derive({f});
    ASSERT_EQ(made.size(), 1u) << c.typed;
    EXPECT_EQ(made[0]->genus, Genus::kExactDerivative) << c.typed << " -> " << Text(made[0]);
    const auto [defined, value] = ReadBack(made[0], c.x);
    EXPECT_EQ(defined, 1) << c.typed << " -> " << Text(made[0]);
    // The tolerance is a few units of rounding: absolute up to a value of 1 and relative above it.
    EXPECT_NEAR(value, c.value, 1e-15 * std::max(1.0, std::fabs(c.value))) << c.typed << " -> " << Text(made[0]);
  }
}

TEST_F(DerivativeFunctions, AFunctionDefinedByDataKeepsItsCentralDifference) {
  GObj* data = Function("", u"f");
  // No edit tokens means there is no formula to differentiate, which is what leads to the central
  // difference.
  ASSERT_EQ(CalculationPartOf(data)->edit.count, 0);
  const std::vector<GObj*> made = Derive({data});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->genus, Genus::kApproximateDerivative);
  // f0 is the function itself as parent 0, read 0.005 to either side, so the divisor is the whole
  // distance of 0.01.
  EXPECT_EQ(Text(made[0]), "(f0(x+0.005)-f0(x-0.005))/0.01");
  EXPECT_EQ(ParentObjectAt(made[0], 0), data);
  EXPECT_TRUE(host_.dialogs.empty());
}

// From x^4 comes 4*x^3 and from that 12*x^2. The parent is the first derivative and not f, so the
// chain of objects is kept although the formula is inlined.
TEST_F(DerivativeFunctions, ADerivativeOfADerivativeDifferentiatesTheInlinedDefinition) {
  GObj* f = Function("x^4");
  const std::vector<GObj*> first = Derive({f});
  ASSERT_EQ(first.size(), 1u);
  const std::vector<GObj*> second = Derive({first[0]});
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(Text(second[0]), "12*x^2");
  EXPECT_EQ(ParentObjectAt(second[0], 0), first[0]);
}

TEST_F(DerivativeFunctions, FunctionsCalledAreInlinedAndTheirReferencesBecomeTheDerivativesParents) {
  GObj* a = Make("3", {});
  // v0 and f0 count within each function's own parents: here v0 is a, and in the next line f0 is
  // g.
  GObj* g = Function("v0*x^2", u"g", {a});
  GObj* h = Function("f0(x)+x", u"h", {g});
  const std::vector<GObj*> made = Derive({h});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->genus, Genus::kExactDerivative);
  EXPECT_EQ(ParentObjectAt(made[0], 0), h);
  // With g inlined, the value a that it used takes the place after h, and the derivative depends
  // on it directly.
  EXPECT_EQ(ParentObjectAt(made[0], 1), a);
  const auto [defined, value] = ReadBack(made[0], 2);
  EXPECT_EQ(defined, 1);
  // h is 3*x^2 + x, so its derivative 6*x + 1 is 13 at 2.
  EXPECT_DOUBLE_EQ(value, 13);
}

TEST_F(DerivativeFunctions, UndoTakesAwayEveryDerivativeOfTheCommandInOneStep) {
  GObj* f = Function("x^2");
  GObj* g = Function("", u"g");
  // One function with a formula and one without, so the single step has to cover both kinds of
  // derivative.
  const std::vector<GObj*> made = Derive({f, g});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->genus, Genus::kExactDerivative);
  EXPECT_EQ(made[1]->genus, Genus::kApproximateDerivative);
  // Counts by walking the sketch's object list, which shows whether the derivatives are in the
  // sketch and not just whether the pointers still exist.
  const auto count = [this] {
    int n = 0;
    for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) n += o->constraintIndex == Method::kDerivative;
    return n;
  };
  EXPECT_EQ(count(), 2);
  // The argument 1 undoes and 0 redoes; the count goes from 2 to 0 and back to 2.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(count(), 0);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(made[0]->genus, Genus::kExactDerivative) << "redone as the command left it";
}

TEST_F(DerivativeFunctions, InDegreesDecliningRadiansKeepsTheCentralDifferenceAndAsksOnce) {
  SetUnits(0, 1);
  // The host will decline the switch to radians.
  host_.answer = false;
  GObj* f = Function("sin(x)");
  const std::vector<GObj*> made = Derive({f});
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].title, u"Trigonometric Functions");
  EXPECT_EQ(host_.questions[0].text, AlertText(144));
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 1);
  EXPECT_EQ(made[0]->genus, Genus::kApproximateDerivative);
  double value = 0;
  ASSERT_EQ(EvaluateFunctionAt(made[0], &value, 30), 1);
  // In degrees the slope of sin at 30 is cos(30°) * π/180, about 0.8660 * 0.017453 = 0.0151150.
  EXPECT_NEAR(value, 0.0151149947, 1e-9);

  GObj* g = Function("cos(x)+x", u"g");
  Derive({g});
  // The refusal is remembered, so a second trigonometric function adds no question to the one
  // recorded.
  EXPECT_EQ(host_.questions.size(), 1u) << "asked once in a run";
  GObj* p = Function("x^2", u"p");
  const std::vector<GObj*> plain = Derive({p});
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]->genus, Genus::kExactDerivative) << "no trigonometry: exact in any unit";
}

TEST_F(DerivativeFunctions, InDegreesAcceptingRadiansSwitchesTheSketchAndDifferentiatesExactly) {
  SetUnits(0, 1);
  host_.answer = true;
  // The trigonometry is in g alone, while f merely calls it, so a check of f's own tokens would
  // miss it.
  GObj* g = Function("Arctan(x)", u"g");
  GObj* f = Function("f0(x)*2", u"f", {g});  // the question looks into the functions called
  const std::vector<GObj*> made = Derive({f});
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 0);
  EXPECT_EQ(made[0]->genus, Genus::kExactDerivative);
  const auto [defined, value] = ReadBack(made[0], 1);
  EXPECT_EQ(defined, 1);
  // The derivative is 2/(1 + x^2), which is 1 at x = 1.
  EXPECT_DOUBLE_EQ(value, 1);
}

// A trigonometric function makes its argument an angle and an inverse one makes its result an
// angle; the kind tells which axis that is. With y of x, sin marks the horizontal and Arctan the
// vertical, and x of y swaps them. An angular r counts for both axes, while an angle taken by cos
// from theta marks neither.
TEST_F(DerivativeFunctions, AnglesOfAPlottedFunctionFollowItsKindAndItsTrigonometry) {
  const struct {
    const char* text;
    int32_t kind;
    int horizontal, vertical;
  } kCases[] = {
      {"sin(x)", ExpressionKind::kYOfX, 1, 0},        {"Arctan(x)", ExpressionKind::kYOfX, 0, 1},
      {"sin(x)", ExpressionKind::kXOfY, 0, 1},        {"Arcsin(x)", ExpressionKind::kXOfY, 1, 0},
      {"Arccos(x)", ExpressionKind::kROfTheta, 1, 1}, {"cos(x)", ExpressionKind::kROfTheta, 0, 0},
      {"tan(x)", ExpressionKind::kThetaOfR, 1, 1},    {"x^2", ExpressionKind::kYOfX, 0, 0},
  };
  for (const auto& c : kCases) {
    std::vector<uint16_t> tokens = Tokens(c.text);
    // The list points into the vector's storage, so the vector has to outlive it.
    const EditTokenList edit{c.kind, static_cast<int32_t>(tokens.size()), tokens.data()};
    // Starting at -1 shows that both results are written even when the answer is 0.
    int horizontal = -1, vertical = -1;
    AngleUseOfFunction(&edit, &horizontal, &vertical, 142);
    EXPECT_EQ(horizontal, c.horizontal) << c.text << " kind " << c.kind;
    EXPECT_EQ(vertical, c.vertical) << c.text << " kind " << c.kind;
  }
  EXPECT_TRUE(host_.questions.empty()) << "in radians nothing is asked";

  // In degrees the question of the given alert is asked once; declined, no value is taken for an angle.
  SetUnits(0, 1);
  host_.answer = false;
  std::vector<uint16_t> tokens = Tokens("sin(x)");
  const EditTokenList edit{ExpressionKind::kYOfX, static_cast<int32_t>(tokens.size()), tokens.data()};
  int horizontal = -1, vertical = -1;
  AngleUseOfFunction(&edit, &horizontal, &vertical, 142);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].text, AlertText(142));
  EXPECT_EQ(horizontal + vertical, 0);
  // The same call again must not ask again, and declining has left the sketch in degrees.
  AngleUseOfFunction(&edit, &horizontal, &vertical, 142);
  EXPECT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 1);
}

TEST_F(DerivativeFunctions, CancellingTheProgressLeavesEveryDerivativeApproximate) {
  CancellingHost host;
  // Needed along with the host: the progress is delayed, so without time moving on its window
  // would not open and nothing could be cancelled.
  HurryingClock clock;
  GObj* f = Function("x^3+x");
  GObj* g = Function("x^2", u"g");
  const std::vector<GObj*> made = Derive({f, g});
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(host.cancellable);
  // Both functions have an exact derivative, so an approximate one here can come only from the
  // cancel; no mixture is left behind.
  for (GObj* d : made) EXPECT_EQ(d->genus, Genus::kApproximateDerivative);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].text, AlertText(136));
}

// Switching a function's notation switches its derivatives' and theirs, as one step that Undo takes back; a
// derivative of another function keeps its notation.
TEST_F(DerivativeFunctions, ANotationChangeReachesTheDerivativesAndIsUndoneInOneStep) {
  GObj* f = Function("x^3");
  const std::vector<GObj*> first = Derive({f});
  ASSERT_EQ(first.size(), 1u);
  const std::vector<GObj*> second = Derive({first[0]});
  ASSERT_EQ(second.size(), 1u);
  GObj* g = Function("x^2", u"g");
  const std::vector<GObj*> other = Derive({g});
  ASSERT_EQ(other.size(), 1u);
  // The chain from f to its second derivative. The derivative of g stays out, as the object that
  // must not change.
  const std::vector<GObj*> followers = {f, first[0], second[0]};
  std::vector<std::string> before;
  for (GObj* o : followers) {
    // Starting from 1 in each object makes the 0 after the toggle a real change.
    ASSERT_EQ(CalculationPartOf(o)->notation, 1);
    before.push_back(Shown(o));
  }
  const std::string untouched = Shown(other[0]);

  // Called on f alone; the two derivatives have to follow by way of their parents.
  ASSERT_EQ(PostNotationFlagToggle(f), 1);
  for (size_t i = 0; i < followers.size(); ++i) {
    EXPECT_EQ(CalculationPartOf(followers[i])->notation, 0) << i;
    EXPECT_NE(Shown(followers[i]), before[i]) << "its text is rebuilt: " << before[i];
  }
  EXPECT_EQ(CalculationPartOf(other[0])->notation, 1);
  EXPECT_EQ(Shown(other[0]), untouched);

  // A single undo must bring back the notation and the text of the whole chain.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  for (size_t i = 0; i < followers.size(); ++i) {
    EXPECT_EQ(CalculationPartOf(followers[i])->notation, 1) << i;
    EXPECT_EQ(Shown(followers[i]), before[i]);
  }
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  // Checks the far end of the chain, which the redo reaches only if it goes past the first
  // derivative.
  EXPECT_EQ(CalculationPartOf(second[0])->notation, 0);
}

}  // namespace derivative_functions_test
}  // namespace vmrtest
