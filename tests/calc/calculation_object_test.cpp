/*
 * Checks calculation and function objects from typed text to stored bytes. The first tests build
 * objects through the fixture's Make and look at what the factory left behind: genus, parent and
 * child links, value, display nodes and cached program. Later ones read definitions back as plain
 * text or as template codes. The record tests write an object with a size pass and a transfer
 * pass, read the bytes into an object, and feed hand-built or damaged sub-records to the parser.
 * The globals gCodes and gResets collect what callbacks saw, so the tests using them clear them
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "calc/calculation_object.h"
#include "calc/expression_eval.h"
#include "calc/expression_text.h"
#include "calc/measurement_object.h"
#include "foundation/list_heap.h"
#include "foundation/text_encodings.h"
#include "kinds/geometry/points.h"
#include "model/class_flatten.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/calc/measurement_fixture.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"
#include "text/sentences/description_tree.h"

namespace vmrtest {
namespace calculation_object_test {

class CalculationObjects : public CalculationTest {};

// A single number with or without a unit, or a plain fraction such as 3/4, gives a parameter
// genus, while 2+3 already counts as a measurement. With parents the units decide: a doubled
// distance stays a distance, a squared one becomes an area, and a distance added to an angle is
// just a value.
TEST_F(CalculationObjects, GenusComesFromThePlainNumberTestAndTheUnits) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(30, 40);
  GObj* ab = Measure(Method::kMeasureDistance, {a, b});
  GObj* angle = Measure(Method::kMeasureAngle, {a, b, c});
  const struct {
    const char* text;
    std::initializer_list<GObj*> parents;
    GenusIndex genus;
  } kCases[] = {
      {"5", {}, Genus::kParameter},
      {"2cm", {}, Genus::kDistanceParameter},
      {"30deg", {}, Genus::kAngleParameter},
      {"3/4", {}, Genus::kParameter},
      {"2+3", {}, Genus::kValueMeasurement},
      {"v0*2", {angle}, Genus::kAngleMeasurement},
      {"v0*2", {ab}, Genus::kDistanceMeasurement},
      {"(v0)^2", {ab}, Genus::kAreaMeasurement},
      {"v0+v1", {ab, angle}, Genus::kValueMeasurement},
  };
  for (const auto& c : kCases) {
    GObj* calculation = Make(c.text, c.parents);
    ASSERT_NE(calculation, nullptr) << c.text;
    EXPECT_EQ(calculation->genus, c.genus) << c.text;
  }
}

// New calculations carry the edit-box word of the sketch's preference; only those that are parameters (a plain
// number, with or without its unit) show their value in the box that is typed over, and the text reads the same.
TEST_F(CalculationObjects, OnlyAParameterMadeWithTheEditBoxWordShowsItsValueInABox) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(30, 40);
  GObj* angle = Measure(Method::kMeasureAngle, {a, b, c});
  const struct {
    const char* text;
    std::initializer_list<GObj*> parents;
    bool boxed;
  } kCases[] = {
      {"5", {}, true},
      {"30deg", {}, true},
      {"2+3", {}, false},
      {"v0+v0", {angle}, false},
  };
  for (const auto& k : kCases) {
    // The edit-box flag goes to all four cases, so whether a box appears depends on the definition
    // alone.
    GObj* calculation = Make(k.text, k.parents, ExpressionKind::kCalculation, kShown, nullptr, Method::kCalculation,
                             kCalculationParameter);
    ASSERT_NE(calculation, nullptr) << k.text;
    MfsNode* box = DisplayListNode(calculation, kSlotLiveValue);
    EXPECT_EQ(box != nullptr, k.boxed) << k.text;
    EXPECT_NE(DisplayListNode(calculation, kSlotValueText), nullptr) << k.text;
    if (box) {
      // The box wraps the value text instead of replacing it: the node in the value slot is the
      // box's first child, so both slots lead into one tree.
      EXPECT_EQ(box->firstChild, DisplayListNode(calculation, kSlotValueText)) << k.text;
    }
  }
}

TEST_F(CalculationObjects, RepeatedParentsCollapseIntoOneAndTheTokensFollow) {
  GObj* parameter = Make("5", {});
  ASSERT_NE(parameter, nullptr);
  // Make asked for kCalculation, but an object without parents ends up free.
  EXPECT_EQ(parameter->constraintIndex, Method::kFree);
  // Both references name the same object. When the second parent is dropped, v1 has to be
  // renumbered to v0, or it would point past the end of a one-entry parent list.
  GObj* f = Make("x+v0*v1", {parameter, parameter}, ExpressionKind::kYOfX);
  ASSERT_NE(f, nullptr);
  uint32_t count = 0;
  const uint32_t* parents = ListElements(f->parents, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(parents[0], parameter->handle);
  EXPECT_EQ(EditText(CalculationPartOf(f)->edit.tokens, CalculationPartOf(f)->edit.count), "x+v0*v0");
  uint32_t children = 0;
  ListCount(parameter->children, &children);
  EXPECT_EQ(children, 1u);  // joined once
  double value = 0;
  EXPECT_EQ(EvaluateFunctionAt(f, &value, 1), 1);
  // At x = 1 with the parameter at 5 this is 1 + 5 * 5 = 26.
  EXPECT_EQ(value, 26);
}

// A calculation typed over selected values that reads none of them keeps none: it is free, as one typed with
// nothing selected.
TEST_F(CalculationObjects, ACalculationThatReadsNoneOfItsGivenValuesIsFree) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  GObj* ab = Measure(Method::kMeasureDistance, {a, b});
  for (int32_t kind : {int32_t{ExpressionKind::kCalculation}, int32_t{ExpressionKind::kYOfX}}) {
    GObj* made = Make(kind == ExpressionKind::kCalculation ? "2+3" : "x+2", {ab}, kind);
    ASSERT_NE(made, nullptr) << kind;
    EXPECT_EQ(made->constraintIndex, Method::kFree) << kind;
    EXPECT_EQ(made->parents, 0u) << kind;
  }
  // The link has to be absent on the parent's side too, or ab would list a child that does not
  // depend on it.
  uint32_t children = 0;
  ListCount(ab->children, &children);
  EXPECT_EQ(children, 0u);
}

TEST_F(CalculationObjects, AnEqualHiddenCalculationOfTheSameParentsIsReused) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  GObj* ab = Measure(Method::kMeasureDistance, {a, b});
  // Starts at 99 so that a status the factory did not write would show.
  uint16_t status = 99;
  GObj* first = Make("v0*2", {ab}, ExpressionKind::kCalculation, kHiddenByConstruction, &status);
  EXPECT_EQ(status, kCreatedNew);
  GObj* second = Make("v0*2", {ab}, ExpressionKind::kCalculation, kHiddenByConstruction, &status);
  EXPECT_EQ(status, kReusedEqual);
  EXPECT_EQ(second, first);
  // One different constant, 3 in place of 2, is enough to make a separate object.
  GObj* other = Make("v0*3", {ab}, ExpressionKind::kCalculation, kHiddenByConstruction, &status);
  EXPECT_EQ(status, kCreatedNew);
  EXPECT_NE(other, first);
}

TEST_F(CalculationObjects, ACalculationFollowsItsParentAndRecompilesOnlyAfterAChange) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  GObj* ab = Measure(Method::kMeasureDistance, {a, b});
  GObj* twice = Make("v0*2", {ab});
  ASSERT_NE(twice, nullptr);
  // The points (0, 0) and (30, 40) are 50 apart, and twice that is 100.
  EXPECT_EQ(MeasurementPartOf(twice)->value, 100);
  EXPECT_EQ(MeasurementPartOf(twice)->defined, 1);
  {
    HeldProgram one(twice);
    HeldProgram two(twice);
    ASSERT_NE(one.program, nullptr);
    EXPECT_EQ(one.program, two.program);  // the cached program while nothing changed
    // A calculation has no variable, so its parent's value is folded in and the program is one
    // constant. A changed parent therefore calls for a new program, not just another run of the
    // old one.
    EXPECT_EQ(CodeText(*one.program), "100");
  }
  Move(b, 60, 80);
  // The parent is recomputed first because twice reads the value stored in ab, which becomes 100
  // once b is at (60, 80).
  RecomputeGObj(ab, nullptr, 0);
  RecomputeGObj(twice, nullptr, 0);
  EXPECT_EQ(MeasurementPartOf(twice)->value, 200);
  HeldProgram after(twice);
  ASSERT_NE(after.program, nullptr);
  EXPECT_EQ(CodeText(*after.program), "200");
}

TEST_F(CalculationObjects, AParameterComputesAsAFreeObjectAndAFreePointStillDoes) {
  GObj* parameter = Make("3/4", {});
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(MeasurementPartOf(parameter)->value, 0.75);
  GObj* p = Point(10, 10);
  const Rect16 before = p->bounds;
  Move(p, 50, 60);
  // Comparing differences keeps the drawn size of the point out of the test: 50 - 10 = 40 across
  // and 60 - 10 = 50 down.
  EXPECT_EQ(p->bounds.left - before.left, 40);
  EXPECT_EQ(p->bounds.bottom - before.bottom, 50);
}

TEST_F(CalculationObjects, ATwinSharesTheExpressionButNotTheCompiledProgram) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 40);
  GObj* ab = Measure(Method::kMeasureDistance, {a, b});
  GObj* twice = Make("v0*2", {ab});
  {
    // Without a program cached in the original, the null check on the twin's cache further down
    // would prove nothing.
    HeldProgram held(twice);  // the original keeps a program
  }
  GObj* twin = MakeCalculationTwin(nullptr, twice);
  ASSERT_NE(twin, nullptr);
  // This compares pointers, not contents: the twin uses the very token array of the original, so
  // destroying the twin must leave that array alone.
  EXPECT_EQ(CalculationPartOf(twin)->expression.tokens, CalculationPartOf(twice)->expression.tokens);
  EXPECT_EQ(CalculationPartOf(twin)->compiled.program, nullptr);
  EXPECT_EQ(CalculationPartOf(twin)->edit.tokens, nullptr);
  {
    HeldProgram held(twin);
    ASSERT_NE(held.program, nullptr);
    EXPECT_NE(held.program, CalculationPartOf(twice)->compiled.program);
  }
  CopyMeasurementState(twice, twin);
  // The test does not recompute the twin, so its 100 is a copied value.
  EXPECT_EQ(MeasurementPartOf(twin)->value, 100);
  ListHeapFree(&twin->parents);
  DestroyGObj(twin, 0, 0);
  EXPECT_NE(CalculationPartOf(twice)->expression.tokens, nullptr);
  // Recomputing reads the shared tokens again after the twin is gone, which would go wrong had the
  // twin released them.
  RecomputeGObj(twice, nullptr, 0);
  EXPECT_EQ(MeasurementPartOf(twice)->value, 100);
}

TEST_F(CalculationObjects, ATypedDefinitionThatDoesNotConvertMakesNoObject) {
  GObj* parameter = Make("5", {});
  // Each text breaks off early: "2+" and "v0+" lack a right operand, and "(3" lacks its closing
  // parenthesis.
  for (const char* text : {"2+", "(3", "v0+"}) {
    EXPECT_EQ(Make(text, {parameter}), nullptr) << text;
  }
  uint32_t children = 0;
  ListCount(parameter->children, &children);
  // A refused definition must not leave a child link on the parent it was given.
  EXPECT_EQ(children, 0u);
}

// --- plain text and the displayed text ---

std::string Narrow(const std::u16string& text) {
  std::string out;
  // Every UTF-16 unit from 0x80 up becomes one '?', so the length is kept and the expected strings
  // can stay plain ASCII.
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Calls ExpressionToText twice: with a null buffer it returns the size including the terminator,
// and with a buffer of that size it returns the length without it. The resize then cuts the
// terminator off.
std::string PlainDefinition(GObj* object) {
  const int32_t needed = ExpressionToText(object, nullptr, 0);
  std::u16string text(static_cast<size_t>(needed), u'\0');
  const int32_t written = ExpressionToText(object, text.data(), needed);
  EXPECT_EQ(written + 1, needed);  // without a buffer: the length and the terminator
  text.resize(static_cast<size_t>(written));
  return Narrow(text);
}

TEST_F(CalculationObjects, DefinitionsAreWrittenAsPlainText) {
  GObj* a = Make("5", {});
  // The blanks and the plus sign in this label are why f's definition shows it in parentheses; the
  // one-letter label "c" goes in bare.
  SetGivenLabel(a, u"a + b", 0);
  GObj* c = Make("2", {});
  SetGivenLabel(c, u"c", 0);
  GObj* f = Make("sin(x)+v0", {a}, ExpressionKind::kYOfX);
  SetGivenLabel(f, u"f", 0);
  // The typed "x" does not appear in the derivative's definition, which is written from the
  // parent's name as d/dx f(x).
  GObj* g = Make("x", {f}, ExpressionKind::kYOfX, kShown, nullptr, Method::kDerivative);
  ASSERT_NE(g, nullptr);
  SetGivenLabel(g, u"g", 0);
  // The variable is typed as x but written as y, because the kind is kXOfY. The value v1 is the
  // second parent, so it shows as c.
  GObj* h = Make("f0(x)*v1-2.5", {f, c}, ExpressionKind::kXOfY);
  SetGivenLabel(h, u"h", 0);
  GObj* sum = Make("v0+pi", {c});
  EXPECT_EQ(PlainDefinition(f), "f(x)=sin(x)+(a + b)");
  EXPECT_EQ(PlainDefinition(g), "g(x)= d/dx f(x)");
  EXPECT_EQ(PlainDefinition(h), "h(y)=f(y)*c-2.5");
  // No head or equals sign here: unlike the three functions above, sum is a calculation and has no
  // variable to name.
  EXPECT_EQ(PlainDefinition(sum), "c+?");  // pi is the calculator's own character

  // A small buffer is cut and terminated.
  char16_t small[5] = {u'#', u'#', u'#', u'#', u'#'};
  // Five units hold four characters and the terminator, and the result counts the characters
  // written, not the full length needed.
  EXPECT_EQ(ExpressionToText(f, small, 5), 4);
  EXPECT_EQ(Narrow(std::u16string(small, 4)), "f(x)");
  EXPECT_EQ(small[4], 0);
  char16_t head[8] = {};
  // The name-only head stops after the opening parenthesis, so it has two characters and no
  // variable.
  EXPECT_EQ(FunctionHeadText(f, head, kHeadNameOnly, 8), 2);
  EXPECT_EQ(Narrow(head), "f(");
}

TEST_F(CalculationObjects, TokensAndVariablesHaveTheCalculatorsTexts) {
  const struct {
    uint16_t token;
    const char* text;
    int italic;
    uint16_t tokenClass;
  } kCases[] = {
      {7, "7", 0, 0},
      {EditToken::kOpen, "(", 0, 0},
      {EditToken::kE, "e", 1, 0},
      {EditToken::kDistanceUnit + 1, " cm", 0, 0},
      {EditToken::kPower, "^", 0, kOperatorToken},
      {EditToken::kFunction + BuiltinFunction::kSqrt, "sqrt(", 0, kFunctionToken},
      {EditToken::kValue + 2, "", 0, kValueReferenceToken},
  };
  for (const auto& c : kCases) {
    // Starts at -1, which no case expects, so an italic flag left unset would fail the comparison.
    int italic = -1;
    std::u16string text;
    EXPECT_EQ(DescribeToken(c.token, &italic, &text, 1), c.tokenClass) << c.text;
    EXPECT_EQ(Narrow(text), c.text);
    EXPECT_EQ(italic, c.italic) << c.text;
  }
  std::u16string independent, dependent;
  // The kind sets the roles: for kXOfY the variable is y and the result x, the reverse of kYOfX.
  GetFunctionVariableNames(&independent, ExpressionKind::kXOfY, &dependent);
  EXPECT_EQ(Narrow(independent), "y");
  EXPECT_EQ(Narrow(dependent), "x");
  GetFunctionVariableNames(&independent, ExpressionKind::kThetaOfR, &dependent);
  EXPECT_EQ(Narrow(independent), "r");
  EXPECT_EQ(dependent, u"\u03B8");
}

// The object codes a template asks for.
std::vector<std::string> gCodes;
// Callback for the template parser. It records the object code as text and hands back a bare
// placeholder under the given parent, so parsing can go on without building the name or formula
// the code stands for.
ResultCode RecordCode(MfsNode** node, const void* code, int32_t length, MfsNode* parent, MfsParseOptions* options) {
  char16_t text[64];
  const int32_t count = WidenParameterCode(code, length, options, text, 64);
  gCodes.push_back(Narrow(std::u16string(text, static_cast<size_t>(count))));
  *node = NewMfsNode(kMfsPlaceholder, parent, 0);
  return kMfsParseOk;
}

TEST_F(CalculationObjects, AFunctionsDisplayComesFromItsTemplate) {
  GObj* f = Make("sin(x)", {}, ExpressionKind::kYOfX);
  GObj* g = Make("x", {f}, ExpressionKind::kYOfX, kShown, nullptr, Method::kDerivative);
  const struct {
    GObj* object;
    const char* code;
  } kCases[] = {
      {f, "R<H<%2xN0><T' = '><%2x+0>>"}, {g, "R<H<%2xN0><T' ? '><%2x+0>>"},  // the approximate sign
  };
  for (const auto& c : kCases) {
    // The list is global and RecordCode only appends, so codes from the previous case would spoil
    // the count of one.
    gCodes.clear();
    MfsNode* tree = nullptr;
    EXPECT_LE(BuildFunctionDisplayTree(c.object, RecordCode, &tree), kMfsParseWarning);
    EXPECT_NE(tree, nullptr);
    ASSERT_EQ(gCodes.size(), 1u);
    EXPECT_EQ(gCodes.front(), c.code);
    // The built tree is handed to the caller, which has to free it.
    FreeMfsNode(tree);
  }
  // The compute operation builds the text once.
  ASSERT_NE(DisplayListNode(f, 0), nullptr);
  MfsNode* built = TextObjectPartOf(f)->tree;
  RecomputeGObj(f, nullptr, 0);
  EXPECT_EQ(TextObjectPartOf(f)->tree, built);
}

// --- the stored record ---

class CalculationRecords : public CalculationObjects {
 protected:
  // The two section versions select the two stored layouts: 3 the tagged record with a sized
  // header, 1 the short form of kind, count and tokens.
  static constexpr uint32_t kCurrentVersion = 3;
  static constexpr uint32_t kOlderVersion = 1;

  // Gives the size, write and read calls the same encoding settings; the caller still has to set
  // source and target.
  static FlattenContext Context(int32_t mode, uint32_t version) {
    FlattenContext c{};
    c.mode = mode;
    c.advance = 1;
    c.settings.sectionVersion = version;
    c.settings.encodingIndex = kEncodingWindowsLatin;
    return c;
  }
  // Writes in two passes, as the flattener expects: the size pass has no buffer and leaves the
  // byte count in target.size, and the transfer pass fills a buffer of exactly that size.
  static std::vector<uint8_t> Write(GObj* object, uint32_t version) {
    FlattenContext size = Context(kFlattenSize, version);
    size.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
    size.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    EXPECT_EQ(FlattenCalculationData(&size), kResultOk);
    // Filled with 0xEE and not with zeros, so that a byte the transfer skips does not pass for a
    // written zero.
    std::vector<uint8_t> body(size.target.size, 0xEE);
    FlattenContext c = Context(kFlattenTransfer, version);
    c.source = size.source;
    c.target = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    EXPECT_EQ(FlattenCalculationData(&c), kResultOk);
    // The cursor must stop exactly at the end; anything else means the two passes disagree about
    // the size.
    EXPECT_EQ(c.target.cursor, body.data() + body.size());
    return body;
  }
  // Takes the body by value, so the flattener works on a private, writable copy and the caller's
  // bytes can be compared or read again. The result is returned for the test to judge.
  static ResultCode Read(GObj* object, std::vector<uint8_t> body, uint32_t version) {
    FlattenContext c = Context(kFlattenTransfer, version);
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, object};
    return FlattenCalculationData(&c);
  }
  // Values are stored low byte first: the bytes 0x05, 0x10 read as 0x1005. The caller must keep at
  // + 1 inside the vector.
  static uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
  }
  static uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | uint32_t{U16(b, at + 2)} << 16; }
  static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
  }
  // A current-layout sub-record with a header of headerSize bytes holding the count and kind.
  static std::vector<uint8_t> SubRecord(uint32_t headerSize, uint16_t kind, std::vector<uint16_t> tokens) {
    // Twelve bytes for tag, total size and header size come first, then the header, then two bytes
    // per token. A 48-byte header with one token makes 12 + 48 + 2 = 62 bytes.
    std::vector<uint8_t> b(12 + headerSize + 2 * tokens.size(), 0);
    Put32(b, 0, kCalculationRecordTag);
    Put32(b, 4, static_cast<uint32_t>(b.size()));
    Put32(b, 8, headerSize);
    // Count and kind are the first two header words and are written only if the header has room,
    // so that a header too short for them can be built without touching the bytes behind it.
    if (headerSize >= 2) Put16(b, 12, static_cast<uint16_t>(tokens.size()));
    if (headerSize >= 4) Put16(b, 14, kind);
    for (size_t i = 0; i < tokens.size(); ++i) Put16(b, 12 + headerSize + 2 * i, tokens[i]);
    return b;
  }
};

TEST_F(CalculationRecords, AFunctionWritesTheCurrentLayoutAndReadsBackEqual) {
  GObj* f = Make("sin(x)", {}, ExpressionKind::kYOfX);
  ASSERT_NE(f, nullptr);
  const std::vector<uint8_t> body = Write(f, kCurrentVersion);
  ASSERT_GE(body.size(), 66u);
  // The record's last 66 bytes are 12 for the prefix, 48 for the header and 2 for each of three
  // tokens: "sin(", "x" and ")".
  const size_t at = body.size() - 66;  // after the measurement part
  EXPECT_EQ(U32(body, at), kCalculationRecordTag);
  EXPECT_EQ(U32(body, at + 4), 66u);
  EXPECT_EQ(U32(body, at + 8), 48u);
  EXPECT_EQ(U16(body, at + 12), 3);
  EXPECT_EQ(U16(body, at + 14), ExpressionKind::kYOfX);
  const std::vector<uint16_t> tokens = EditTokensOf(f);
  // Tokens start at 12 + 48 = 60, right behind the header.
  for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(U16(body, at + 60 + 2 * i), tokens[i]);

  GObj* g = Make("1", {}, ExpressionKind::kYOfX);
  EXPECT_EQ(Read(g, body, kCurrentVersion), kResultOk);
  EXPECT_EQ(EditTokensOf(g), tokens);
  EXPECT_EQ(CalculationPartOf(g)->notation, 1);
  double value = 0;
  // At x = 0 the definition read in gives sin(0) = 0, whereas the "1" that g was made with would
  // give 1.
  EXPECT_EQ(EvaluateFunctionAt(g, &value, 0), 1);
  EXPECT_EQ(value, 0);

  // The older edition holds {kind, count} and the tokens.
  const std::vector<uint8_t> older = Write(f, kOlderVersion);
  // The older form takes 2 bytes for the kind, 2 for the count and 3 * 2 for the tokens, 10 in
  // all.
  const size_t olderAt = older.size() - 10;
  EXPECT_EQ(U16(older, olderAt), ExpressionKind::kYOfX);
  EXPECT_EQ(U16(older, olderAt + 2), 3);
  GObj* h = Make("1", {}, ExpressionKind::kYOfX);
  EXPECT_EQ(Read(h, older, kOlderVersion), kResultOk);
  EXPECT_EQ(EditTokensOf(h), tokens);
}

// A document's parentless object is made before its definition is read, as a function would be: a parameter
// read into it is named as a calculation again, and its text reads as the parameter's did.
TEST_F(CalculationRecords, AParameterReadFromADocumentShowsItsTextAgain) {
  GObj* parameter = Make("5", {});
  ASSERT_NE(parameter, nullptr);
  const std::vector<uint8_t> body = Write(parameter, kCurrentVersion);
  GObj* read = Make("1", {}, ExpressionKind::kYOfX);
  ASSERT_NE(read, nullptr);
  // The name codes have to differ beforehand, or their being equal after the read would show
  // nothing.
  ASSERT_NE(MeasurementPartOf(read)->nameCode, MeasurementPartOf(parameter)->nameCode);
  ASSERT_EQ(Read(read, body, kCurrentVersion), kResultOk);
  EXPECT_EQ(MeasurementPartOf(read)->nameCode, MeasurementPartOf(parameter)->nameCode);
  RecomputeGObj(read, nullptr, 0);
  auto plain = [](GObj* object) {
    MfsWriteOptions options{};
    options.flags = kMfsWritePlainText;
    const MfsNode* tree = TextObjectPartOf(object)->tree;
    // The first call has no buffer and just measures. A missing tree counts as length 0, and a
    // negative result is clamped to 0 below, so both give an empty string.
    const int32_t length = tree ? WriteMfs(tree, nullptr, &options) : 0;
    std::string text(static_cast<size_t>(std::max(length, 0)), ' ');
    if (length > 0) WriteMfs(tree, text.data(), &options);
    return text;
  };
  // Rules out that the comparison below passes merely because both texts are empty.
  EXPECT_FALSE(plain(parameter).empty());
  EXPECT_EQ(plain(read), plain(parameter));
}

TEST_F(CalculationRecords, StoredDefinitionsAreCheckedBeforeUse) {
  std::vector<uint8_t> wrongTag = SubRecord(48, 4, {2});
  Put32(wrongTag, 0, 2312);
  std::vector<uint8_t> countPastTotal = SubRecord(48, 4, {2});
  // Forty tokens would need 60 + 80 = 140 bytes, but the record states a total of 62.
  Put16(countPastTotal, 12, 40);
  std::vector<uint8_t> totalPastBlock = SubRecord(48, 4, {2});
  // The stated total of 200 is larger than the 62 bytes the block really has.
  Put32(totalPastBlock, 4, 200);
  const struct {
    const char* name;
    std::vector<uint8_t> block;
    int older;
    ResultCode result;
  } kCases[] = {
      {"current", SubRecord(48, 4, {2}), 0, kResultOk},
      {"wrong tag", wrongTag, 0, kFlattenRecordDamaged},
      {"count past the total", countPastTotal, 0, kFlattenRecordDamaged},
      {"total past the block", totalPastBlock, 0, kFlattenRecordDamaged},
      {"header below 4", SubRecord(2, 4, {}), 0, kFlattenRecordDamaged},
      {"kind 5", SubRecord(48, 5, {2}), 0, kResultUnrecognisedObject},
      {"longer header", SubRecord(52, 4, {2}), 0, kResultRecordLong},
      {"shorter header", SubRecord(40, 4, {2}), 0, kResultOk},
      {"older", {4, 0, 1, 0, 2, 0}, 1, kResultOk},
      {"older count past the block", {4, 0, 9, 0, 2, 0}, 1, kFlattenRecordDamaged},
      {"older kind 5", {5, 0, 1, 0, 2, 0}, 1, kResultUnrecognisedObject},
  };
  for (const auto& c : kCases) {
    StoredCalculation stored{};
    uint32_t used = 0;
    EXPECT_EQ(ParseStoredCalculation(c.block.data(), static_cast<uint32_t>(c.block.size()), c.older, &stored, &used),
              c.result)
        << c.name;
    // The stored fields are checked only where parsing succeeded with a known kind. An accepted
    // record must also report every byte of its block as used, in the longer-header case too.
    if (!IsFailure(c.result) && c.result != kResultUnrecognisedObject) {
      EXPECT_EQ(stored.count, 1) << c.name;
      EXPECT_EQ(stored.kind, 4) << c.name;
      EXPECT_EQ(used, c.block.size()) << c.name;
    }
  }
}

TEST_F(CalculationRecords, ReencodingMakesTheCurrentLayoutWithMinusSigns) {
  const std::vector<uint8_t> older = {4, 0, 2, 0, 0x05, 0x10, 3, 0};  // negate, 3
  std::vector<uint8_t> out(80, 0xEE);
  uint32_t written = 0;
  EXPECT_EQ(ReencodeStoredCalculation(older.data(), static_cast<uint32_t>(older.size()), 1, out.data(),
                                      static_cast<uint32_t>(out.size()), 0, &written),
            kResultOk);
  // The new size is 12 + 48 + 2 * 2 = 64 bytes, whatever room the 80-byte output has left.
  ASSERT_EQ(written, 64u);
  out.resize(written);
  EXPECT_EQ(U32(out, 4), 64u);
  EXPECT_EQ(U16(out, 12), 2);
  EXPECT_EQ(U16(out, 14), 4);
  EXPECT_EQ(U16(out, 60), EditToken::kMinus);
  EXPECT_EQ(U16(out, 62), 3);
  // A longer header is cut with a warning; a shorter one is completed with zeros.
  std::vector<uint8_t> longer = SubRecord(52, 4, {7});
  Put16(longer, 16, 9);  // the parameter word
  std::vector<uint8_t> back(80, 0xEE);
  EXPECT_EQ(ReencodeStoredCalculation(longer.data(), static_cast<uint32_t>(longer.size()), 0, back.data(),
                                      static_cast<uint32_t>(back.size()), 0, &written),
            kResultRecordLong);
  // The 52-byte header shrinks to 48, so the record takes 12 + 48 + 2 = 62 bytes and the token
  // moves from offset 64 to 60.
  EXPECT_EQ(written, 62u);
  EXPECT_EQ(U16(back, 16), 9);
  EXPECT_EQ(U16(back, 60), 7);
  std::vector<uint8_t> shorter = SubRecord(40, 4, {7});
  // Refilled so that the zeros checked below must come from this call and not from the previous
  // one.
  std::fill(back.begin(), back.end(), 0xEE);
  EXPECT_EQ(ReencodeStoredCalculation(shorter.data(), static_cast<uint32_t>(shorter.size()), 0, back.data(),
                                      static_cast<uint32_t>(back.size()), 0, &written),
            kResultOk);
  EXPECT_EQ(written, 62u);
  // The 40-byte header ends at offset 52, so the eight bytes up to 60 are the ones the stored
  // record did not have.
  for (size_t i = 12 + 40; i < 60; ++i) EXPECT_EQ(back[i], 0) << i;
  EXPECT_EQ(U16(back, 60), 7);
}

// The parameters given default animation settings, with the precision asked for.
std::vector<std::pair<GObj*, int32_t>> gResets;

TEST_F(CalculationRecords, ANewParameterGetsDefaultAnimationSettingsUnlessItHasSome) {
  gResets.clear();
  // Starts from the installed operations and replaces one, so the others keep working during the
  // test.
  MotionServiceOps motion = InstalledMotionServiceOps();
  motion.ResetParameterAnimation = [](GObj* parameter, int32_t precision) {
    gResets.emplace_back(parameter, precision);
    // A value other than zero here is what later lets the stored parameter keep its settings when
    // it is read back.
    CalculationPartOf(parameter)->parameterReals[4] = 0.25;
  };
  MotionServiceOpsInstaller recording(motion);
  GObj* plain = Make("5", {});
  GObj* distance = Make("2cm", {});
  ASSERT_EQ(gResets.size(), 2u);
  EXPECT_EQ(gResets[0], std::make_pair(plain, -1));
  EXPECT_EQ(gResets[1].first, distance);
  // Neither a measurement nor a function is a parameter.
  Make("v0*2", {plain});
  Make("x+1", {}, ExpressionKind::kYOfX);
  EXPECT_EQ(gResets.size(), 2u);

  // A stored parameter keeps its settings; one stored without a step gets the defaults.
  const std::vector<uint8_t> kept = Write(plain, kCurrentVersion);
  // The bytes carry the 0.25 set by the recording operation, so reading them asks for no reset and
  // the count stays at two.
  EXPECT_EQ(Read(plain, kept, kCurrentVersion), kResultOk);
  EXPECT_EQ(gResets.size(), 2u);
  CalculationPartOf(plain)->parameterReals[4] = 0;
  const std::vector<uint8_t> without = Write(plain, kCurrentVersion);
  EXPECT_EQ(Read(plain, without, kCurrentVersion), kResultOk);
  ASSERT_EQ(gResets.size(), 3u);
  EXPECT_EQ(gResets[2].first, plain);
}

TEST_F(CalculationRecords, AFunctionDefinedByDataFreesItsSamplesWithANewDefinition) {
  GObj* data = Make("", {}, ExpressionKind::kYOfX);
  ASSERT_NE(data, nullptr);
  // A reference into the object's own table, so the checks after the read see what the read did to
  // it.
  SampledValueTable& samples = CalculationPartOf(data)->samples;
  samples.capacity = samples.count = 2;
  samples.step = 1;
  // Both arrays come from the C allocator because the object releases them itself; the test frees
  // neither.
  samples.values = static_cast<double*>(std::calloc(2, sizeof(double)));
  samples.valid = static_cast<int32_t*>(std::calloc(2, sizeof(int32_t)));
  ExpressionDefinition definition{};
  ASSERT_EQ(CalculationDefinition(data, &definition), 1);
  // A function defined by data hands out no expression, just a pointer to its own sample table.
  EXPECT_EQ(definition.expression, nullptr);
  EXPECT_EQ(definition.sampledValues, &samples);
  // Read back, its definition is replaced: the samples are freed (the sanitizer run sees any leak).
  const std::vector<uint8_t> body = Write(data, kCurrentVersion);
  // Even its own record counts as a new definition, and the samples do not come back with it.
  EXPECT_EQ(Read(data, body, kCurrentVersion), kResultOk);
  EXPECT_EQ(samples.values, nullptr);
  EXPECT_EQ(samples.valid, nullptr);
  EXPECT_EQ(samples.capacity, 0);
  // A typed definition hands out no samples.
  GObj* typed = Make("x", {}, ExpressionKind::kYOfX);
  // The same variable is used again while it still points at the samples, so the null below shows
  // that the call overwrites the old answer.
  ASSERT_EQ(CalculationDefinition(typed, &definition), 1);
  EXPECT_EQ(definition.sampledValues, nullptr);
  // Samples given again are freed with the object itself.
  samples.values = static_cast<double*>(std::calloc(2, sizeof(double)));
}

}  // namespace calculation_object_test
}  // namespace vmrtest
