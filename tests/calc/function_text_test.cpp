/*
 * Checks how expressions and function definitions become formatted text, how codes pick single
 * parts out of a definition, and how functions given by samples are read, smoothed and evaluated.
 * Most tests make labelled objects with Named, let a builder produce an MfsNode tree, and compare
 * it as markup where structure matters or as plain text where wording does. The test then frees
 * the tree, unless it still belongs to an object or to a parent row. Labels arrive after creation,
 * so tests of a stored display rebuild it first. InlineNameScope nesting is shared state that
 * decides between stacked and one-line layout, so it has to be back at 0 after a build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calc/expression_eval.h"
#include "calc/expression_mfs.h"
#include "calc/expression_text.h"
#include "calc/function_references.h"
#include "calc/sampled_values.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "foundation/text_encodings.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/heap_failures.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_normalize.h"
#include "text/sentences/description_sentences.h"
#include "text/sentences/description_tree.h"
#include "text/sentences/step_texts.h"

namespace vmrtest {
namespace function_text_test {

// Serialises in two passes: the call with a null buffer yields the count, and the second call
// fills a string of exactly that size. Tree and options must be the same in both calls, or the
// count would not fit. A null tree gives "(null)", so a failed build shows up as a readable
// mismatch.
std::string Markup(const MfsNode* tree) {
  if (!tree) return "(null)";
  MfsWriteOptions options{nullptr, nullptr, kMfsWriteQuoteTexts, kEncodingUtf8};
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  WriteMfs(tree, text.data(), &options);
  return text;
}

// Lossy on purpose: each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair gives two.
// Good for ASCII titles and failure messages, not for comparing symbols.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class FunctionTexts : public CalculationTest {
 protected:
  // The label is set after Make returns, so a display text made during creation does not contain
  // it yet. A failed Make is reported here but still returns null, because an ASSERT cannot be
  // used in a function that returns a value.
  GObj* Named(const std::string& text, std::initializer_list<GObj*> parents, const char16_t* label,
              int32_t kind = ExpressionKind::kCalculation, ConstraintIndex method = Method::kCalculation,
              uint16_t flags = 0) {
    GObj* object = Make(text, parents, kind, kShown, nullptr, method, flags);
    EXPECT_NE(object, nullptr) << text;
    if (object) SetGivenLabel(object, label, 0);
    return object;
  }

  // A template about the object parsed as the function display parses it: {plain text, result}.
  static std::pair<std::string, ResultCode> Resolve(GObj* object, const std::u16string& markup) {
    // The object travels in the same record as the options whose address goes to the parser, so
    // the record has to outlive the ParseMfs call.
    DescriptionParse record{{DescriptionParameter, nullptr, kEncodingUtf16, 0, 0}, object};
    MfsNode* tree = nullptr;
    const ResultCode result = ParseMfs(&record.options, &tree, markup.data(), static_cast<int32_t>(markup.size()));
    // The text is copied out before the tree is freed; the returned pair holds no pointer into the
    // tree.
    const std::string text = PlainTextOf(tree);
    FreeMfsNode(tree);
    return {text, result};
  }
};

TEST(ExpressionParentheses, AnOperandIsParenthesisedOnlyWherePrecedenceNeedsIt) {
  using namespace ExpressionOperator;
  // The tables need the token form, operator code plus the kOperatorToken bit. The cast is there
  // because | on two uint16_t values gives an int, which would narrow in the braces below.
  constexpr auto Op = [](uint16_t op) { return static_cast<uint16_t>(kOperatorToken | op); };
  const struct {
    uint16_t parent;
    // 0 when the operand stands to the left of the parent operator, 1 when it stands to the right.
    // That is what separates (a - b) - c, which needs no parentheses, from a - (b - c), which
    // does.
    int side;
    uint16_t op;
    int expected;
  } kCases[] = {
      {Op(kSubtract), 1, Op(kSubtract), 1},  // a - (b - c)
      {Op(kSubtract), 0, Op(kSubtract), 0},  // (a - b) - c
      {Op(kPower), 1, Op(kPower), 0},        // a^(b^c)
      {Op(kPower), 0, Op(kPower), 1},        // (a^b)^c
      {Op(kMultiply), 0, Op(kAdd), 1},       // (a + b)c
      {Op(kAdd), 1, Op(kMultiply), 0},       // a + bc
      {Op(kDivide), 1, Op(kMultiply), 1},    // a / (bc)
      {Op(kSubtract), 1, Op(kAdd), 1},       // a - (b + c)
      {Op(kAdd), 0, Op(kSubtract), 0},       // a - b + c
      {Op(kMultiply), 1, Op(kNegate), 0},    // a(-b): the sign is the row's concern
      {0, 0, Op(kAdd), 0},                   // no parent operator
  };
  for (const auto& c : kCases)
    EXPECT_EQ(NeedsParentheses(c.parent, c.side, c.op), c.expected) << c.parent << " " << c.side << " " << c.op;
}

TEST_F(FunctionTexts, ExpressionsBecomeStackedOrLinearFormattedText) {
  GObj* a = Named("1", {}, u"a");
  GObj* b = Named("2", {}, u"b");
  GObj* c = Named("3", {}, u"c");
  // In the typed text v0, v1 and v2 are positions in the parent list given to Make, here a, b and
  // c. The markup therefore shows labels where the expression has indices.
  const struct {
    const char* text;
    int depth;  // single-line depth while it is built
    const char* markup;
  } kCases[] = {
      // The typed parentheses of a numerator go with the fraction bar; on one line they stay.
      {"(v0+v1)/v2", 0, "</<H<SS2<T'a'>><T' + '><SS2<T'b'>>><SS2<T'c'>>>"},
      {"(v0+v1)/v2", 1, "<H<T'('><SS2<T'a'>><T' + '><SS2<T'b'>><T') / '><SS2<T'c'>>>"},
      {"v0/v1/v2", 0, "<SS2</</<T'a'><T'b'>><T'c'>>>"},
      {"v0/v1/v2", 1, "<H<SS2<T'a'>><T' / '><SS2<T'b'>><T' / '><SS2<T'c'>>>"},
      // Subtraction with the minus symbol; typed parentheses always show.
      {"v0-(v1-v2)", 0, "<H<SS2<T'a'>><T' '><!103><T' '><(<H<SS2<T'b'>><T' '><!103><T' '><SS2<T'c'>>>>>"},
      // A right operand beginning with a minus is parenthesised.
      {"2*-3", 0, "<H<T'2'><!D7><(<H<!103><T'3'>>>>"},
      {"2*-3", 1, "<H<T'2'><!D7><T'('><!103><T'3)'>>"},
      {"v0^v1^v2", 0, "<SS2<+<T'a'><+<T'b'><T'c'>>>>"},
      {"v0^v1^v2", 3, "<H<SS2<T'a'>><T' ^ '><SS2<T'b'>><T' ^ '><SS2<T'c'>>>"},
      {"sqrt(v0)", 0, "<R<SS2<T'a'>>>"},
      {"sqrt(v0)", 3, "<H<T'sqrt'><(<SS2<T'a'>>>>"},
      {"abs(v0)", 0, "<|<SS2<T'a'>>>"},
      {"Arcsin(v0)", 0, "<H<+<T'sin'><T'-1'>><(<SS2<T'a'>>>>"},
      {"pi*e", 0, "<H<SS2<!70>><!D7><SS2<T'e'>>>"},
      {"30deg", 0, "<H<T'30'><!B0>>"},  // stored in radians, shown in the sketch's degrees
  };
  // A depth other than 0 or 1 falls into the last branch and is built under three scopes, so a new
  // row with depth 2 would be tested at 3.
  for (const auto& k : kCases) {
    GObj* object = Make(k.text, {a, b, c});
    ASSERT_NE(object, nullptr) << k.text;
    MfsNode* tree = nullptr;
    if (k.depth == 0) {
      tree = DefinitionBodyMfs(object);
    } else if (k.depth == 1) {
      // The scope has to be alive while the tree is built. It ends with the branch, before the
      // markup is written, since the layout is already fixed in the tree by then.
      InlineNameScope one;
      tree = DefinitionBodyMfs(object);
    } else {
      InlineNameScope one, two, three;
      tree = DefinitionBodyMfs(object);
    }
    EXPECT_EQ(Markup(tree), k.markup) << k.text << " at depth " << k.depth;
    FreeMfsNode(tree);
  }
  // Scopes nest through a shared depth; one left open would turn later fractions into one-line
  // text.
  EXPECT_EQ(InlineNameDepth(), 0);
}

// Styling and normalising give way to a shortage (the text stays plainer); the content is whole or absent.
TEST_F(FunctionTexts, AnExpressionMadeWhileMemoryIsShortIsWholeOrNothing) {
  GObj* a = Named("1", {}, u"a");
  GObj* b = Named("2", {}, u"b");
  GObj* g = Named("x*x", {}, u"g", ExpressionKind::kYOfX);
  // fN indexes the same parent list as vN, so f2(x) calls g, the third parent. The expression
  // mixes a fraction, root, power, absolute value and calls, so that the build passes through many
  // kinds of node.
  GObj* f = Named("(v0+v1)/2-sqrt(abs(v0))^2*sin(x)+f2(x)", {a, b, g}, u"f", ExpressionKind::kYOfX);
  ASSERT_NE(f, nullptr);
  const ExpressionTextContext context{
      f, &CalculationPartOf(f)->expression,
      [](GObj* object, void*) { return BuildObjectNameMfs(object, nullptr, -1, false); }, nullptr, u"x"};
  // The reference text is taken while memory is plentiful. Plain text is compared instead of
  // markup, because a shortage may cost styling but not content.
  MfsNode* whole = ExpressionTreeOf(&context);
  const std::string expected = PlainTextOf(whole);
  FreeMfsNode(whole);
  ASSERT_FALSE(expected.empty());
  // Each run reports whether a tree was made. A null tree is an accepted outcome; a tree that
  // exists must carry the full text, so a half-built expression fails here.
  const HeapFailureSweep sweep = SweepHeapFailures(400, [&](int) {
    MfsNode* tree = ExpressionTreeOf(&context);
    const bool made = tree != nullptr;
    if (made) {
      EXPECT_EQ(PlainTextOf(tree), expected);
    }
    FreeMfsNode(tree);
    return made;
  });
  EXPECT_TRUE(sweep.succeeded);
  // Guards the test itself: if hardly any run had failed, the sweep would have passed without
  // exercising the shortage paths.
  EXPECT_GT(sweep.failedRuns, 10);
}

TEST_F(FunctionTexts, AFunctionsDisplayedTextShowsItsDefinition) {
  GObj* a = Named("5", {}, u"a");
  GObj* f = Named("sin(x)+v0", {a}, u"f", ExpressionKind::kYOfX);
  // With the equation form flag the left side is the dependent variable and the label g is not
  // shown. Without it, as for f and df, the label and its argument are shown.
  GObj* y = Named("x+1", {}, u"g", ExpressionKind::kYOfX, Method::kFunction, kCalculationEquationForm);
  GObj* r = Named("2*x", {}, u"h", ExpressionKind::kROfTheta, Method::kFunction, kCalculationEquationForm);
  // The right side is the expression handed to Make, not something worked out from the parent: x +
  // 1 has the derivative 1, yet the line reads x. The parent chain supplies the primes, one for dy
  // and two for ddy.
  GObj* dy = Named("x", {y}, u"g'", ExpressionKind::kYOfX, Method::kDerivative, kCalculationEquationForm);
  GObj* ddy = Named("x", {dy}, u"g''", ExpressionKind::kYOfX, Method::kDerivative, kCalculationEquationForm);
  GObj* df = Named("x", {f}, u"k", ExpressionKind::kYOfX, Method::kDerivative);
  const struct {
    GObj* object;
    const char* shown;
  } kCases[] = {
      {f, "f(x) = sin(x) + a"}, {y, "y = x + 1"}, {r, "r = 2*θ"}, {dy, "y' ≈ x"}, {ddy, "y'' ≈ x"}, {df, "k(x) ≈ x"},
  };
  for (const auto& c : kCases) {
    // Labels given after creation: the text is built again.
    SetDisplayListNode(c.object, 0, nullptr);
    RefreshFunctionDisplay(c.object, nullptr);
    EXPECT_EQ(Shown(c.object), c.shown);
  }
}

TEST_F(FunctionTexts, DefinitionCodesResolveThePartsOfADefinition) {
  GObj* a = Named("1.5", {}, u"a");
  GObj* f = Named("x*v0", {a}, u"f", ExpressionKind::kYOfX);
  // Typed with x like the others, but the kind swaps the roles: its independent variable is shown
  // as y and its dependent one as x.
  GObj* h = Named("x", {}, u"h", ExpressionKind::kXOfY);
  GObj* data = Named("", {}, u"d", ExpressionKind::kYOfX);
  GObj* p = Point(10, 20);
  // The digit that ends a code selects whose part is meant: 0 is the object itself and n is its
  // parent n - 1. For f, +1 gives the definition of a, 1.5, while +5 asks for a fifth parent where
  // there is one.
  const struct {
    GObj* object;
    const char16_t* markup;
    const char* text;
    ResultCode result;
  } kCases[] = {
      {f, u"<%2xd0>", "x", kMfsParseOk},
      {f, u"<%2xr0>", "y", kMfsParseOk},
      {h, u"<%2xd0>", "y", kMfsParseOk},
      {h, u"<%2xr0>", "x", kMfsParseOk},
      {f, u"<%2xN0>", "f(x)", kMfsParseOk},
      {f, u"<%2x+0>", "x*a", kMfsParseOk},
      {f, u"<%2x+1>", "1.5", kMfsParseOk},  // parent 0's definition
      {f, u"<%2xN1>", "a", kMfsParseOk},    // a calculation's left side is its label
      {data, u"<%2x+0>", "...", kMfsParseOk},
      {p, u"<%2xN0>", "", kMfsParseWarning},  // no definition: an empty placeholder
      {p, u"<%2xd0>", "", kMfsParseWarning},
      {a, u"<%2xr0>", "", kMfsParseWarning},  // a calculation has no variables
      {f, u"<%2x+5>", "", kMfsParseWarning},  // beyond the parents
  };
  for (const auto& c : kCases) {
    const auto [text, result] = Resolve(c.object, c.markup);
    EXPECT_EQ(text, c.text) << Narrow(c.markup);
    EXPECT_EQ(result, c.result) << Narrow(c.markup);
  }
}

TEST_F(FunctionTexts, AnAngleStoredWithAConstructionIsShownInItsUnit) {
  // Data words: four words before the angle, the angle (a real), the unit word, one word more.
  auto WithAngle = [this](double angle, uint32_t unit, int words) {
    GObj* object = Point(0, 0);
    // The list holds 32-bit words, so the double is split by memcpy into two of them in the
    // machine's own byte order and lands in words 4 and 5, with the unit in word 6.
    uint32_t halves[2];
    std::memcpy(halves, &angle, sizeof angle);
    const uint32_t data[] = {0, 0, 0, 0, halves[0], halves[1], unit, 0};
    // The count cuts the list short. Seven words still include the angle and its unit, yet that
    // case is expected to be refused, so the length is checked as well as the words that are read.
    for (int i = 0; i < words; ++i) ListHeapAppend(&object->data, data[i]);
    return object;
  };
  const struct {
    GObj* object;
    const char* text;
    ResultCode result;
  } kCases[] = {
      // With the sketch's angle precision, 1.
      {WithAngle(30, 1, 8), "30.0\u00b0", kMfsParseOk},
      {WithAngle(1.5, 0, 8), "1.5 radians", kMfsParseOk},
      {WithAngle(-45.25, 2, 8), "-45.25\u00b0", kMfsParseOk},
      {WithAngle(30, 1, 7), "", kMfsParseWarning},  // too few data words
      {WithAngle(30, 3, 8), "", kMfsParseWarning},  // no such unit
  };
  // Has to be set before Resolve, which builds the text. One decimal turns 30 into 30.0, while the
  // angle with unit 2 keeps both decimals of -45.25.
  sketch_.sketch()->preferences.precisions[1] = 1;
  for (const auto& c : kCases) {
    const auto [text, result] = Resolve(c.object, u"<%2xTA>");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(FunctionTexts, AFunctionOffersItsPartsToCaptions) {
  GObj* a = Named("5", {}, u"a");
  GObj* f = Named("sin(x)+v0", {a}, u"f", ExpressionKind::kYOfX);
  // Empties display entry 0 and builds it again, so that the labels given by Named appear in the
  // equation compared below.
  SetDisplayListNode(f, 0, nullptr);
  RefreshFunctionDisplay(f, nullptr);
  // The interface is chosen per object, not per class: f and a are both calculations, but a plain
  // calculation gets the one that measurements use.
  const TextRefInterface* functions = GObjClassOf(ObjClass::kCalculation).GetTextRefInterface(f);
  ASSERT_EQ(functions, FunctionTextRefInterface(f));
  EXPECT_EQ(GObjClassOf(ObjClass::kCalculation).GetTextRefInterface(a), MeasurementTextRefInterface(a));

  // Eight places for five expected options, which leaves room for an extra one to show in the
  // count.
  TextRefOption options[8] = {};
  ASSERT_EQ(functions->ListDisplayOptions(f, options, 8), 5);
  const char* kTitles[] = {
      "Full Equation: ", "Label: ", "Definition: ", "Independent Variable: ", "Dependent Variable: "};
  const uint32_t kCodes[] = {0, 10, 14, 15, 16};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(options[i].code, kCodes[i]);
    EXPECT_EQ(Narrow(GroupString(static_cast<int>(options[i].titleGroup), static_cast<int>(options[i].titleItem))),
              kTitles[i]);
    // Starting at -1 makes an output that was never written fail, since the expected values are 0
    // and 1.
    int follows = -1, isVolatile = -1, stop = -1;
    functions->ReferenceStatus(f, options[i].code, &follows, &isVolatile, &stop);
    EXPECT_EQ(follows, 0);
    EXPECT_EQ(isVolatile, 1);
    EXPECT_EQ(stop, 0);
  }

  // Codes 0, 1 and the unknown 99 give the whole equation; 99 behaves exactly like 0, while 1
  // flattens the text instead of dropping font and size. The remaining codes give a single part,
  // in a tree made for the caller.
  const struct {
    int32_t code;
    const char* text;
    int32_t owned, dropFontAndSize, flatten, wrap;
  } kParts[] = {
      {0, "f(x) = sin(x) + a", 0, 1, 0, 0},
      {1, "f(x) = sin(x) + a", 0, 0, 1, 0},
      {99, "f(x) = sin(x) + a", 0, 1, 0, 0},
      {2, "f", 1, 1, 0, 1},
      {10, "f", 1, 1, 0, 1},
      {12, "sin(x) + a", 1, 1, 0, 1},
      {14, "sin(x) + a", 1, 1, 0, 1},
      {15, "x", 1, 1, 0, 1},
      {16, "y", 1, 1, 0, 1},
  };
  for (const auto& p : kParts) {
    TextRefDisplay display{};
    MfsNode* tree = functions->BuildDisplay(f, p.code, &display, 0);
    ASSERT_NE(tree, nullptr) << p.code;
    EXPECT_EQ(PlainTextOf(tree), p.text) << p.code;
    EXPECT_EQ(display.owned, p.owned) << p.code;
    EXPECT_EQ(display.dropFontAndSize, p.dropFontAndSize) << p.code;
    EXPECT_EQ(display.flatten, p.flatten) << p.code;
    EXPECT_EQ(display.wrap, p.wrap) << p.code;
    // Ownership depends on the code. A part is the caller's to free; the whole equation is the
    // very tree the function displays, and freeing it would leave f with a dangling pointer.
    if (display.owned) {
      FreeMfsNode(tree);
    } else {
      EXPECT_EQ(tree, TextObjectPartOf(f)->tree);
    }
  }
}

// --- functions defined by data ---

// Four samples, each standing for the middle of its step: sample i for x from i to i + 1; the third missing.
struct FourSamples {
  // The arrays come from malloc because they are given away: one test releases them with
  // FreeSampledValueTable, another hands them to a function. The struct has no destructor, so each
  // user has to settle who frees them.
  FourSamples() {
    table.start = 0;
    table.step = 1;
    table.capacity = 4;
    table.count = 4;
    table.values = static_cast<double*>(std::malloc(4 * sizeof(double)));
    table.valid = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
    const double values[] = {0, 10, 20, 30};
    const int32_t valid[] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) table.values[i] = values[i], table.valid[i] = valid[i];
  }
  // Zeroed before the constructor body runs, so fields not set there, such as end, stay 0.
  SampledValueTable table{};
};

TEST(SampledValues, ReadingBetweenSamplesInterpolatesTowardValidNeighbours) {
  FourSamples samples;
  // The middle of sample i lies at start + (i + 0.5) * step. For x = 1.25 the nearest is sample 1
  // at 1.5, a quarter step away, so the value is 0.75 * 10 + 0.25 * 0 = 7.5.
  const struct {
    double x;
    int defined;
    double value;
  } kCases[] = {
      {1.5, 1, 10},    // the middle of sample 1
      {1.25, 1, 7.5},  // a quarter step before it: toward sample 0
      {1.75, 1, 10},   // toward sample 2, which is missing
      {2.5, 0, 0},     // sample 2 itself
      {0.25, 1, 0},    // sample 0 has no neighbour before it
      {4.0, 1, 30},    // the end of the last cell belongs to the last sample
      {4.7, 0, 0},     // past the last cell
      {5.6, 0, 0},     // past the samples
      {-0.5, 0, 0},    // before the first cell
      {-1.5, 0, 0},    // before the samples
      {std::nan(""), 0, 0},
  };
  for (const auto& c : kCases) {
    double value = -1;
    EXPECT_EQ(InterpolateSampledValue(&samples.table, &value, c.x), c.defined) << c.x;
    if (c.defined) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.x;
    }
  }
  samples.table.step = 0;  // no position can be found
  double none = -1;
  // The same x read 10 while the step was 1, so the refusal comes from the step alone.
  EXPECT_EQ(InterpolateSampledValue(&samples.table, &none, 1.5), 0);
  FreeSampledValueTable(&samples.table);
  EXPECT_EQ(samples.table.values, nullptr);
  EXPECT_EQ(samples.table.count, 0);
  double value = 0;
  EXPECT_EQ(InterpolateSampledValue(&samples.table, &value, 1.5), 0);  // freed: no value anywhere
}

TEST(SampledValues, EachSampleStandsForTheMiddleOfItsCellAndNothingLiesBeyondTheCells) {
  SampledValueTable table{};
  // These arrays are locals, so this table must not go to FreeSampledValueTable.
  double values[] = {0, 10, 20};
  int32_t valid[] = {1, 1, 1};
  table.start = 0;
  table.step = 1;
  table.capacity = table.count = 3;
  table.end = 2;
  table.values = values;
  table.valid = valid;
  // 2.0 lies halfway between the middles 1.5 and 2.5 and gives 15. 2.9 is past the last middle
  // with no neighbour to move toward, so it stays at 20 up to the cell's end at 3.0, although end
  // is 2.
  const struct {
    double x;
    int defined;
    double value;
  } kCases[] = {
      {1.5, 1, 10}, {1.25, 1, 7.5}, {2.0, 1, 15},  {2.9, 1, 20}, {3.0, 1, 20},
      {3.5, 0, 0},  {-0.5, 0, 0},   {-0.01, 0, 0}, {0.0, 1, 0},  {std::nan(""), 0, 0},
  };
  for (const auto& c : kCases) {
    double value = -1;
    EXPECT_EQ(InterpolateSampledValue(&table, &value, c.x), c.defined) << c.x;
    if (c.defined) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.x;
    }
  }
}

TEST(SampledValues, SmoothingEvensOutRunsOfValidSamplesAndKeepsTheirEnds) {
  SampledValueTable table{};
  double values[] = {0, 3, 0, 3, 0, 9, 6, 9};
  int32_t valid[] = {1, 1, 1, 1, 0, 1, 1, 1};
  table.capacity = table.count = 8;
  table.step = 1;
  table.values = values;
  table.valid = valid;
  // One pass weighs a sample and its two neighbours 4:1:1. Sample 1 becomes (0 + 4*3 + 0)/6 = 2
  // and sample 6 becomes (9 + 4*6 + 9)/6 = 7. Sample 2 shows why old values must be used: (3 + 0 +
  // 3)/6 = 1, whereas the new sample 1 would give 5/6.
  SmoothSampledValues(&table, 1);
  // Each from the values before the pass; samples 0, 3 and 5, 7 end runs, sample 4 has no value.
  const double once[] = {0, 2, 1, 3, 0, 9, 7, 9};
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(values[i], once[i]) << i;
  // Zero passes must leave the values as they are.
  SmoothSampledValues(&table, 0);
  for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(values[i], once[i]) << i;
}

TEST_F(FunctionTexts, AFunctionDefinedByDataIsEvaluatedThroughItsSamples) {
  GObj* data = Named("", {}, u"d", ExpressionKind::kYOfX);
  FourSamples samples;
  // Copies the pointers, not the arrays. Releasing the local table as well would free them twice.
  CalculationPartOf(data)->samples = samples.table;  // the function owns them from here on
  double value = 0;
  ASSERT_EQ(EvaluateFunctionAt(data, &value, 1.25), 1);
  EXPECT_DOUBLE_EQ(value, 7.5);
  EXPECT_EQ(EvaluateFunctionAt(data, &value, 2.5), 0);
  // A calculation calling it.
  GObj* call = Make("f0(1.5)*2", {data});
  ASSERT_NE(call, nullptr);
  ASSERT_EQ(ObjectValueOf(call, &value), 1);
  EXPECT_DOUBLE_EQ(value, 20);
}

// The calculator shows a function as its heading and its expression in one tree.
TEST_F(FunctionTexts, AFunctionDisplayIsItsHeadingFollowedByItsExpression) {
  GObj* a = Named("1", {}, u"a");
  GObj* b = Named("2", {}, u"b");
  GObj* c = Named("3", {}, u"c");
  GObj* object = Make("(v0+v1)/v2", {a, b, c});
  ASSERT_NE(object, nullptr);
  const ExpressionTextContext context{object, &CalculationPartOf(object)->expression,
                                      [](GObj* named, void*) { return LabelTreeAtLevel2(named); }, nullptr, nullptr};
  for (int italic : {0, 1}) {
    // BuildFunctionDisplay takes no italic argument, so the preference has to be set before it
    // runs; the expected heading is told the same choice explicitly.
    sketch_.sketch()->preferences.italicLabels = italic;
    MfsNode* expected = NewMfsNode(kMfsRow, nullptr, 0);
    ASSERT_EQ(BuildFunctionHeading(u"f", u"x", italic != 0, true, expected), 1);
    AppendMfsChild(expected, ExpressionTreeOf(&context));
    // Normalising may return a different root, so the result replaces the old pointer, and that is
    // the one freed.
    expected = NormalizeMfsTree(expected, nullptr);
    MfsNode* parent = NewMfsNode(kMfsRow, nullptr, 0);
    MfsNode* shown = BuildFunctionDisplay(&context, u"f", u"x", parent);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Markup(shown), Markup(expected)) << italic;
    EXPECT_NE(Markup(shown).find("</"), std::string::npos) << "a stacked fraction";
    // The shown tree hangs under the parent row and goes with it; freeing it separately would free
    // it twice.
    FreeMfsNode(parent);
    FreeMfsNode(expected);
  }
  // With no name, variable or parent there is no heading, and the result is a free-standing tree
  // that the test must release.
  MfsNode* bare = BuildFunctionDisplay(&context, nullptr, nullptr, nullptr);
  MfsNode* expression = ExpressionTreeOf(&context);
  EXPECT_EQ(Markup(bare), Markup(expression));
  FreeMfsNode(bare);
  FreeMfsNode(expression);
}

TEST_F(FunctionTexts, TheDefinitionLineFollowsTheKindOfDefinition) {
  GObj* a = Named("1.5", {}, u"a");
  GObj* f = Named("x*v0", {a}, u"f", ExpressionKind::kYOfX);
  GObj* g = Named("x+1", {}, u"g", ExpressionKind::kYOfX, Method::kFunction, kCalculationEquationForm);
  GObj* data = Named("", {}, u"d", ExpressionKind::kYOfX);
  // Written directly into the object after creation, and before the line is built, since the
  // definition line depends on it.
  data->genus = Genus::kDataDefinedFunction;
  const struct {
    GObj* object;
    const char* line;
  } kCases[] = {
      {a, "a"},             // a calculation: its name
      {f, "f(x) = x*a"},    // function notation
      {g, "g: y = x + 1"},  // equation notation
      {data, "d(x)"},       // defined by data
  };
  for (const auto& c : kCases) {
    MfsNode* line = BuildDefinitionText(c.object);
    EXPECT_EQ(PlainTextOf(line), c.line);
    FreeMfsNode(line);
  }
  EXPECT_EQ(InlineNameDepth(), 0);
}

// A calculation shown with its description is a step that restates its definition; shown otherwise it
// is described like a measurement.
TEST_F(FunctionTexts, ACalculationsStepFollowsHowItShows) {
  GObj* a = Named("1.5", {}, u"a");
  GObj* b = Named("v0*2", {a}, u"b");
  const struct {
    int32_t form;
    int index;
    const char* step;
  } kCases[] = {
      {kDisplayDescription, 158, "2. Let b = a*2."},
      {kDisplayValueOnly, 58, "2. Let b calculate a*2."},
  };
  for (const auto& c : kCases) {
    // Set on the finished object, so both cases describe the same b and differ in nothing but how
    // it shows.
    MeasurementPartOf(b)->displayForm = c.form;
    // With 1 as the second argument the display form decides, 158 for the description form and 58
    // otherwise. With 0 the form makes no difference and the index stays 58.
    EXPECT_EQ(DescriptionStringIndex(b, 1), c.index);
    EXPECT_EQ(DescriptionStringIndex(b, 0), 58);
    // The 2 becomes the step's number in front of the sentence. The definition v0*2 is restated
    // with the parent's label, as a*2.
    MfsNode* step = BuildStepDescription(b, 2);
    EXPECT_EQ(PlainTextOf(step), c.step) << c.form;
    FreeMfsNode(step);
  }
}

}  // namespace function_text_test
}  // namespace vmrtest
