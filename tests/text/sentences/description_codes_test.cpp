// Object codes of name and description templates, lists by count words, plot names, the styles names are
// wrapped in, resolved copies of trees and the default text-reference operations.
#include <gtest/gtest.h>

#include <string>

#include "model/class_table.h"
#include "model/sketch.h"
#include "render/drawing_metrics.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/scoped_tables.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/genus_names.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/text_references.h"
#include "text/sentences/description_tree.h"
#include "text/styles/styled_text.h"
#include "text/text_services.h"

namespace description_codes_test {

// The tests share one pattern: objects are labelled in a small sketch, a template code or name is
// resolved for them, and the resulting tree is compared as written markup or as plain text.
class DescriptionCodesTest : public ::testing::Test {
 protected:
  // Italic labels are switched off so that names come out without a style node around them; tests
  // of the italic wrapping switch them on themselves.
  void SetUp() override {
    LoadGenusNameForms();
    f_.sketch()->preferences.italicLabels = 0;
  }
  // Returns the object so that a labelled one can be passed straight on as a parent.
  GObj* Labelled(GObj* object, const char16_t* label) {
    SetGivenLabel(object, label, 0);
    return object;
  }
  GObj* Point(const char16_t* label) { return Labelled(f_.AddFreePoint(), label); }
  // A code resolved for the object as a template's parameter: the written tree and the result.
  std::u16string Code(GObj* object, const char* code, ResultCode* result = nullptr) {
    DescriptionParse parse{kMfsParse8Bit, object};
    MfsNode* made = nullptr;
    // The codes are plain 8-bit strings and the length is given without the terminator. The tree
    // pointer starts null, so a call that makes nothing shows as (null) in a failed check.
    ResultCode r = BuildDescriptionTree(&made, code, static_cast<int32_t>(std::strlen(code)), nullptr, &parse);
    if (result) *result = r;
    // Takes the made tree over, which frees it on each way out of the function.
    mfstest::Tree tree(made);
    return tree ? mfstest::Write(tree.get()) : u"(null)";
  }
  // Frees the tree it is given, so it suits freshly built trees only; the pointer must not be used
  // after the call.
  static std::string Plain(MfsNode* made) {
    mfstest::Tree tree(made);
    return tree ? mfstest::PlainText(tree.get()) : "(null)";
  }

  // Members are built from top to bottom and destroyed from bottom to top: the kinds and the text
  // services are there before the sketch and outlast it.
  vmrtest::FixtureKinds kinds_;
  TextServicesScope text_;
  vmrtest::FixtureSketch f_;
};

TEST_F(DescriptionCodesTest, CodesNameTheObjectOrItsParents) {
  // The segment gets no label, so its name AB can only be made from its two parents.
  GObj* segment = f_.AddSegment(Point(u"A"), Point(u"B"));
  struct Case {
    const char* code;
    const char16_t* written;
    ResultCode result;
  };
  // Number 0 is the object itself and 1 and 2 are its parents. A leading L adds the kind's name,
  // which c turns to lower case. A segment has only two parents, so 3 gives an empty node and a
  // warning rather than a failure.
  const Case cases[] = {
      {"0", u"<SO2<T'AB'>>", kMfsParseOk},
      {"1", u"<T'A'>", kMfsParseOk},
      {"2", u"<T'B'>", kMfsParseOk},
      {"L1", u"<T'Point A'>", kMfsParseOk},
      {"L0|c", u"<H<T'segment '><SO2<T'AB'>>>", kMfsParseOk},
      {"R<T'k'>", u"<T'k'>", kMfsParseOk},
      {"I<T'x'>", u"<T'x'>", kMfsParseOk},
      {"3", u"<0>", kMfsParseWarning},  // beyond the parents
      {"Q", u"<0>", kMfsParseWarning},
  };
  for (const Case& c : cases) {
    ResultCode result = 0;
    EXPECT_EQ(Code(segment, c.code, &result), c.written) << c.code;
    EXPECT_EQ(result, c.result) << c.code;
  }
  f_.sketch()->preferences.italicLabels = 1;
  // The same code gave the bare text in the table above; only the preference has changed.
  EXPECT_EQ(Code(segment, "I<T'x'>"), u"<SS2<T'x'>>");
  ResultCode result = 0;
  Code(segment, "R<T'k'", &result);
  // Result codes rise with their gravity, so this accepts any failure beyond a warning without
  // naming one.
  EXPECT_GE(result, kMfsParseNoMemory);
}

TEST_F(DescriptionCodesTest, PlotsAreNamedByTheirAxesOrGenericVariables) {
  GObj* h = Labelled(f_.Add(ObjClass::kAxis, Method::kFree, Genus::kAxis), u"t");
  GObj* v = Labelled(f_.Add(ObjClass::kAxis, Method::kFree, Genus::kAxis), u"s");
  // The order of the parents matters: the first axis, t, is the one X2 finds through the plot's
  // second parent, and the second, s, is the one Y2 finds.
  GObj* system = f_.Add(ObjClass::kCoordinateSystem, Method::kCoordinateSystem, Genus::kCoordinateSystem, {h, v});
  GObj* f = Labelled(f_.Add(ObjClass::kCalculation, Method::kFunction, Genus::kFunction), u"f");
  GObj* plot = f_.Add(ObjClass::kPlot, Method::kFunctionPlot, Genus::kFunctionPlot, {f, system});
  EXPECT_EQ(Code(plot, "X2"), u"<T't'>");
  EXPECT_EQ(Code(plot, "Y2"), u"<T's'>");
  EnsureLabelLevel(kLabelDerived, plot);
  EXPECT_EQ(Plain(BuildObjectNameMfs(plot, nullptr, -1, false)), "s = f(t)");
  // The plot's variables by its form: the axes in forms 0 and 1, the polar names otherwise.
  {
    // Puts the plot's class row back at the end of the block, so the changed PlotForm does not
    // reach the checks after it.
    vmrtest::ScopedClassRows rows({ObjClass::kPlot});
    // Static, because a lambda without captures can still read it, and only such a lambda converts
    // to a plain function pointer.
    static int gForm = 0;
    // Starts from the present row so that all its other operations keep working; only PlotForm is
    // exchanged.
    GObjClass row = GObjClassOf(ObjClass::kPlot);
    row.PlotForm = [](const GObj*) -> int32_t { return gForm; };
    ReplaceGObjClassRow(ObjClass::kPlot, row);
    const struct {
      int form;
      const char16_t* independent;
      const char16_t* dependent;
    } kForms[] = {{0, u"<T't'>", u"<T's'>"}, {1, u"<T's'>", u"<T't'>"}, {2, u"<T'\u03b8'>", u"<T'r'>"}};
    // Form 1 swaps the axes of form 0: the independent variable goes from t to s. Form 2 ignores
    // both axis labels.
    for (const auto& c : kForms) {
      gForm = c.form;
      EXPECT_EQ(Code(plot, "d0"), c.independent) << c.form;
      EXPECT_EQ(Code(plot, "r0"), c.dependent) << c.form;
    }
  }

  // In a custom tool's construction the names are the generic ones.
  GObj* toolObjects[1] = {plot};
  f_.sketch()->toolObjects = toolObjects;
  f_.sketch()->toolObjectCount = 1;
  // The index and the array have to agree: entry 0 of toolObjects is this plot. With that the
  // labels t and s give way, and the name turns from s = f(t) into y = f(x).
  plot->toolIndex = 0;
  EXPECT_EQ(Code(plot, "X2"), u"<T'x'>");
  EXPECT_EQ(Plain(BuildObjectNameMfs(plot, nullptr, -1, false)), "y = f(x)");
  plot->toolIndex = -1;
  // The array is a local of this test while the sketch is a member of the fixture, so the pointer
  // must not stay behind.
  f_.sketch()->toolObjects = nullptr;
  f_.sketch()->toolObjectCount = 0;
}

// A table whose count words say 2 pairs and 2 rows; its first parent is not listed.
int TwoPairsTwoRows(const GObj*, int32_t* pairs, int32_t* rows) {
  *pairs = 2;
  *rows = 2;
  return 1;
}

TEST_F(DescriptionCodesTest, ListsFollowTheCountWords) {
  GObjClass row = GObjClassOf(ObjClass::kTable);
  row.CountWords = TwoPairsTwoRows;
  // Installed before the object is added and kept until the test ends, as each list below asks the
  // row for its counts.
  GObjClassRowInstaller table(ObjClass::kTable, row);
  GObj* object = f_.Add(ObjClass::kTable, Method::kFree, Genus::kTable,
                        {Point(u"T"), Point(u"A"), Point(u"B"), Point(u"C"), Point(u"D"), Point(u"E")});
  struct Case {
    int kind;
    const char* plain;
  };
  // Leaving out T, two pairs take A and B as pre-images and C and D as images. The rows join
  // parents three places apart instead: A with D and B with E.
  const Case cases[] = {
      {kListPreImages, "A and B"},
      {kListImages, "C and D"},
      {kListRows, "{A, D} and {B, E}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plain(BuildObjectList(object, c.kind)), c.plain) << c.kind;
  std::string mappings = Plain(BuildObjectList(object, kListMappings));
  // Only the ends and the joint are checked, so the sign between a point and its image stays open:
  // A goes with C, then B with D.
  EXPECT_EQ(mappings.substr(0, 1), "A");
  EXPECT_NE(mappings.find(" and B "), std::string::npos) << mappings;
  EXPECT_EQ(mappings.substr(mappings.size() - 1), "D") << mappings;

  GObj* a = Point(u"P");
  // Each step adds a segment from P and, on it, a midpoint. The midpoints carry labels too, but
  // hang on the segments and not on P, so the list names PQ, PR and PS alone.
  for (const char16_t* child : {u"Q", u"R", u"S"}) Labelled(f_.AddMidpoint(f_.AddSegment(a, Point(child))), child);
  EXPECT_EQ(Plain(BuildObjectList(a, kListChildren)), "PQ, PR and PS");
}

// Names a measurement "m" and notes the single-line depth it was asked at.
int gDepthAsked = -1;
MfsNode* MeasurementCalledM(GObj*) {
  gDepthAsked = InlineNameDepth();
  // A new node for each call, as the tests free the name they get.
  return NewTextNode(nullptr, u"m", 1);
}

TEST_F(DescriptionCodesTest, CompactNamesRaiseTheInlineDepthWhileTheyAreBuilt) {
  MeasurementNameOpsInstaller names{{MeasurementCalledM}};
  // Labelled d on purpose: a name of m then shows that the installed operation was asked and the
  // label was not used.
  GObj* length = Labelled(f_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kMeasurement), u"d");
  EXPECT_EQ(Plain(BuildObjectNameMfs(length, nullptr, -1, true)), "m");
  // The depth is up by one only while a compact name is being built; the ordinary name below is
  // asked for at depth 0.
  EXPECT_EQ(gDepthAsked, 1);
  EXPECT_EQ(Plain(BuildObjectNameMfs(length, nullptr, -1, false)), "m");
  EXPECT_EQ(gDepthAsked, 0);
  GObj* ratio = Labelled(f_.Add(ObjClass::kMeasurement, Method::kMeasureRatio, Genus::kMeasurement), u"r");
  // A ratio keeps its own label even as a compact name, so the installed operation does not stand
  // in for it.
  EXPECT_EQ(Plain(BuildObjectNameMfs(ratio, nullptr, -1, true)), "r");

  EXPECT_EQ(InlineNameDepth(), 0);
  {
    // Scopes add up instead of just switching on, so an inner one that ends leaves the outer one
    // in force.
    InlineNameScope outer;
    InlineNameScope inner;
    EXPECT_EQ(InlineNameDepth(), 2);
  }
  EXPECT_EQ(InlineNameDepth(), 0);
}

TEST_F(DescriptionCodesTest, TreesWrapInItalicAndInTheGlobalStyle) {
  f_.sketch()->preferences.textStyles[2][kStyleFont] = 7;
  // The Tree takes over the wrapped result, with the text node inside it, so neither is freed by
  // hand.
  mfstest::Tree styled(WrapInGlobalTextStyle(NewTextNode(nullptr, u"a", 1)));
  ASSERT_EQ(styled->type, kMfsStyle);
  EXPECT_EQ(StyleNodeWords(styled.get())->word[kStyleFont], 7);
  {
    // An empty global style leaves nothing to wrap with: the text run comes back as it is and no
    // style node is put around it.
    GlobalTextStyleScope none{TextStyle{}};
    mfstest::Tree plain(WrapInGlobalTextStyle(NewTextNode(nullptr, u"a", 1)));
    EXPECT_EQ(plain->type, kMfsTextRun);
  }
  // The global style itself still has font 1, so the 7 in the tree above came from the sketch's
  // preference and was not stored back.
  EXPECT_EQ(GlobalTextStyle().word[kStyleFont], 1);
  mfstest::Tree upright(WrapInItalic(NewTextNode(nullptr, u"a", 1)));
  EXPECT_EQ(upright->type, kMfsTextRun);
  f_.sketch()->preferences.italicLabels = 1;
  mfstest::Tree italic(WrapInItalic(NewTextNode(nullptr, u"a", 1)));
  EXPECT_EQ(mfstest::Write(italic.get()), u"<SS2<T'a'>>");

  EXPECT_EQ(Plain(NewTextFromGroup(29, 3)), " and ");
  MfsNode* parsed = nullptr;
  MfsParseOptions options = kMfsParseWide;
  // Keeps the empty style in force up to the end of the test, for both parses below.
  GlobalTextStyleScope none{TextStyle{}};
  const std::u16string markup = u"<T'q'>";
  EXPECT_EQ(ParseStyledMfs(&parsed, nullptr, &options, markup.data(), static_cast<int32_t>(markup.size())), 0);
  EXPECT_EQ(Plain(parsed), "q");
  const std::u16string broken = u"<T'q'";
  // The closing bracket is missing. At this point parsed still holds the address of the tree that
  // Plain has freed, so the failed parse has to set it to null itself.
  EXPECT_GE(ParseStyledMfs(&parsed, nullptr, &options, broken.data(), static_cast<int32_t>(broken.size())), 2);
  EXPECT_EQ(parsed, nullptr);
}

TEST_F(DescriptionCodesTest, ResolvedTreesShowTheChosenTextWithoutFontAndSize) {
  TextStyle words{};
  words.word[kStyleFont] = 3;
  words.word[kStyleSize] = 14;
  words.word[kStyleWeight] = 2;
  mfstest::Tree tree(NewStyleNode(nullptr, &words));
  NewTextNode(tree.get(), u"m", 1);
  // The two flags drop the font and the size. With both false the copy is written exactly like its
  // source; with both true these words become 0 and the weight of 2 stays.
  mfstest::Tree kept(ResolveMfsTree(tree.get(), false, false));
  ASSERT_TRUE(kept);
  EXPECT_EQ(mfstest::Write(kept.get()), mfstest::Write(tree.get()));
  mfstest::Tree stripped(ResolveMfsTree(tree.get(), true, true));
  ASSERT_TRUE(stripped);
  ASSERT_EQ(stripped->type, kMfsStyle);
  EXPECT_EQ(StyleNodeWords(stripped.get())->word[kStyleFont], 0);
  EXPECT_EQ(StyleNodeWords(stripped.get())->word[kStyleSize], 0);
  EXPECT_EQ(StyleNodeWords(stripped.get())->word[kStyleWeight], 2);
  // The source keeps its words.
  EXPECT_EQ(StyleNodeWords(tree.get())->word[kStyleSize], 14);
}

TEST_F(DescriptionCodesTest, DefaultReferencesShowTheNameAndTheLabelsItIsMadeOf) {
  // The points start without given labels, so the letters in the segment's name and the shown
  // labels checked below come from building the display.
  GObj* a = f_.AddFreePoint();
  GObj* b = f_.AddFreePoint();
  GObj* segment = f_.AddSegment(a, b);
  const TextRefInterface* references = TextRefInterfaceOf(segment);
  ASSERT_EQ(references, DefaultTextRefInterface(segment));
  EXPECT_EQ(references->ListDisplayOptions(segment, nullptr, 0), 0);
  // Started at -1 so that a value left unset is told apart from a real 0 or 1.
  int follows = -1, isVolatile = -1, stop = -1;
  references->ReferenceStatus(segment, 0, &follows, &isVolatile, &stop);
  EXPECT_EQ(follows, 0);
  EXPECT_EQ(isVolatile, 1);
  EXPECT_EQ(stop, 0);
  TextRefDisplay display{};
  mfstest::Tree name(references->BuildDisplay(segment, 0, &display, 1));
  ASSERT_TRUE(name);
  // Owned means that the tree belongs to the caller, which is why the Tree holder may free it.
  EXPECT_EQ(display.owned, 1);
  EXPECT_EQ(mfstest::Write(name.get()), u"<SO2<T'AB'>>");
  EXPECT_TRUE(IsLabelShown(a));
  EXPECT_TRUE(IsLabelShown(b));

  GObj* system = f_.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kCoordinateSystem);
  SetGivenLabel(system, u"S", 0);
  // The operations take the object as an argument and keep none of their own, so those fetched for
  // the segment also serve the coordinate system.
  mfstest::Tree titled(references->BuildDisplay(system, 0, &display, 0));
  EXPECT_EQ(mfstest::PlainText(titled.get()), "Coordinate System S");
}

TEST_F(DescriptionCodesTest, ReferenceTextsDrawInsideTheBoundsByTheClassMargin) {
  vmrtest::FakeTextPort port;
  GObj* a = f_.AddFreePoint();
  // Set by hand to give the left edge a known value: the text must start at 40 plus the class's
  // margin. The letter A is drawn although no label was given to the point.
  a->bounds = {40, 30, 80, 60};
  DrawObjectReferenceText(a, port.port(), 1.0f, nullptr);
  ASSERT_EQ(port.drawn.size(), 1u);
  EXPECT_EQ(port.drawn[0].Text, u"A");
  EXPECT_EQ(port.drawn[0].X, 40 + ReferenceTextMargin(a).x);
  EXPECT_EQ(ReferenceTextMargin(a).x, DrawingMetrics.OtherTextMarginX);
  GObj* caption = f_.Add(ObjClass::kCaption, Method::kFree, Genus::kText);
  // Captions take their margin from a different metric than the point above, so the class decides
  // which one applies.
  EXPECT_EQ(ReferenceTextMargin(caption).y, DrawingMetrics.TextMarginY);
}

}  // namespace description_codes_test
