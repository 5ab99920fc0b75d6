// Construction steps in words: the step template of an object's method, numbered, with the object's name
// bold (or quoted and highlighted when custom tools take its label along) and the hidden mark.
#include "text/sentences/step_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/text/description_fixture.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace step_texts_test {

using StepTexts = vmrtest::DescriptionFixture;

// Both readings of one tree, taken before it is freed: the text a reader sees, and the markup that
// shows bold and highlight.
struct Written {
  std::string plain;
  std::string markup;
};
// Takes over the tree and frees it, so a caller must not use it afterwards. A null tree is
// accepted and reads as "(null)" with empty markup, which makes a failed build show in the
// comparison.
Written Write(MfsNode* tree) {
  Written written{tree ? mfstest::PlainText(tree) : "(null)", tree ? mfstest::Write8(tree, kEncodingUtf8, 0) : ""};
  FreeMfsNode(tree);
  return written;
}

TEST_F(StepTexts, AMidpointIsLetAtItsStep) {
  GObj* segment = Labelled(f_.AddSegment(Point(u"A"), Point(u"B")), u"AB");
  GObj* midpoint = Labelled(f_.AddMidpoint(segment), u"M");
  // Quotes need both useLabel and a label of its own: kLabelRequest with useLabel 1 is quoted,
  // kLabelFromParents with useLabel 1 is not. Step 0 drops the number and its dot.
  const struct {
    int32_t level;
    int32_t useLabel;
    int32_t hidden;
    int32_t step;
    const char* plain;
    bool quoted;
  } kCases[] = {
      {kLabelGiven, 0, kShown, 3, "3. Let M = midpoint of Segment AB.", false},
      {kLabelRequest, 1, kShown, 3, "3. Let \"M\" = midpoint of Segment AB.", true},
      {kLabelFromParents, 1, kShown, 1, "1. Let M = midpoint of Segment AB.",
       false},  // a derived label is not taken along
      {kLabelGiven, 0, kHiddenByUser, 2, "2. Let M = midpoint of Segment AB (hidden).", false},
      {kLabelGiven, 0, kShown, 0, "Let M = midpoint of Segment AB.", false},  // no step number
  };
  for (const auto& c : kCases) {
    // One midpoint serves all rows, so each row sets all three fields; a value left over from the
    // row before would change the result.
    LabelOf(midpoint)->level = c.level;
    LabelOf(midpoint)->useLabel = c.useLabel;
    midpoint->hiddenState = c.hidden;
    const Written step = Write(BuildStepDescription(midpoint, c.step));
    EXPECT_EQ(step.plain, c.plain) << c.level << " " << c.useLabel;
    // The name is bold; a label taken along is highlighted too.
    EXPECT_NE(step.markup.find("W2"), std::string::npos) << step.markup;
    // The highlight must appear exactly when the name is quoted, so its absence is checked too.
    EXPECT_EQ(step.markup.find("R80G1L1") != std::string::npos, c.quoted) << step.markup;
  }
  LabelOf(midpoint)->level = kLabelGiven;
  LabelOf(midpoint)->useLabel = 0;
  midpoint->hiddenState = kShown;
  // The depth counts names being expanded, and must be back at 0 when a build returns.
  EXPECT_EQ(InlineNameDepth(), 0);
}

TEST_F(StepTexts, EveryStepTemplateNamesItsObject) {
  DefinitionTextOpsInstaller definitions{WithExpressionText()};
  std::set<int> covered;
  for (const vmrtest::SentenceRow& row : EverySentenceRows()) {
    GObj* object = RowObject(row);
    const std::u16string markup = GroupString(kStepTemplateGroup, row.index);
    ASSERT_FALSE(markup.empty()) << row.index;
    ResultCode result = kMfsParseSyntaxError;
    // The template is parsed directly by its index, so templates that no row's method chooses are
    // covered as well.
    const Written step = Write(
        ParseDescriptionTemplate(object, 4, markup.data(), static_cast<int32_t>(markup.size()), nullptr, &result));
    // Codes below kMfsParseNoMemory are accepted, not kMfsParseOk alone.
    EXPECT_LT(result, kMfsParseNoMemory) << row.index;
    // Searching backwards from position 0 can match just at the start, so this tests that the text
    // begins with the step number.
    EXPECT_EQ(step.plain.rfind("4. ", 0), 0u) << row.index << ": " << step.plain;
    EXPECT_NE(step.plain.find('K'), std::string::npos) << row.index << ": " << step.plain;
    EXPECT_EQ(step.plain.find('^'), std::string::npos) << row.index << ": " << step.plain;
    EXPECT_EQ(InlineNameDepth(), 0) << row.index;
    // The second argument 1 asks for the step's index, which need not equal the sentence's index
    // for 0. Where it is this row's, the full path through BuildStepDescription has to give the
    // same text.
    if (row.chosenByMethod && DescriptionStringIndex(object, 1) == row.index) {
      EXPECT_EQ(Write(BuildStepDescription(object, 4)).plain, step.plain) << row.index;
    }
    covered.insert(row.index);
  }
  for (int index = 0; index <= 150; ++index) EXPECT_TRUE(covered.count(index)) << "no step describes " << index;
}

TEST_F(StepTexts, ATemplateThatDoesNotParseGivesNothing) {
  GObj* point = Point(u"P");
  // In the third row the outer <H is never closed, while the directives inside it are well formed.
  const struct {
    const char16_t* markup;
    ResultCode result;
  } kCases[] = {
      {u"<H<%#><%Q0>>", kMfsParseSyntaxError},   // a code no template knows
      {u"<H<%=><%1x^>>", kMfsParseSyntaxError},  // a directive without its letter
      {u"<H<%=><T'midpoint of '>", kMfsParseSyntaxError},
  };
  for (const auto& c : kCases) {
    // Starts as success, so the error seen below must have been written by the call.
    ResultCode result = kMfsParseOk;
    // The pending node is handed over with the call and is not freed here, although the parse
    // fails.
    MfsNode* pending = NewTextNode(nullptr, u"x", 1);
    EXPECT_EQ(ParseDescriptionTemplate(point, 1, c.markup, -1, pending, &result), nullptr);
    EXPECT_EQ(result, c.result);
    // A failed parse must unwind the depth as a good one does, or later names would be built as if
    // nested.
    EXPECT_EQ(InlineNameDepth(), 0);
  }
}

}  // namespace step_texts_test
