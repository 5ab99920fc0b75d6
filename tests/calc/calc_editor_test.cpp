/*
 * Drives the calculator editor as a user would, with keys, typed characters, mouse presses and
 * popup choices, and checks the one shared state that TheCalcEditor() returns. A session starts
 * with Begin, which turns a text into tokens, and lasts until EndCalcEditing; tests that go
 * through a table of texts open and close one per row. Tests that use pixel positions draw first,
 * since their checks rely on the layout of that drawing. Time comes from a fake clock and beeps
 * from a recording host, so timing and refused characters can be checked exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression_eval.h"
#include "calc/expression_text.h"
#include "foundation/list_heap.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/selection.h"
#include "tests/calc/calc_test_support.h"
#include "tests/calc/calculation_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/mfs/style_runs.h"

namespace vmrtest {
namespace calc_editor_test {

class CalcEditorTest : public CalculationTest {
 protected:
  // Closes a session the test left open, also after a failed ASSERT, so that no editor state
  // carries over to the next test. This comes before parents_ is freed because Begin gave the
  // editor the address of that list. Tests that end their own session arrive here with none open,
  // so EndCalcEditing has to accept that.
  ~CalcEditorTest() override {
    EndCalcEditing(nullptr, nullptr);
    ListHeapFree(&parents_);
  }

  // The token array is local and gone when Begin returns, so tests read the editor's items
  // afterwards. A failed ASSERT in here leaves only Begin, not the calling test. The caret starts
  // after the last item.
  void Begin(const std::string& text, int32_t kind = ExpressionKind::kCalculation, int32_t notation = 0) {
    std::vector<uint16_t> tokens = Tokens(text);
    EditTokenList list{kind, static_cast<int32_t>(tokens.size()), tokens.data()};
    ASSERT_EQ(BeginCalcEditing(&list, &parents_, u"f", notation), 1);
  }

  // Copies the tokens out of the items and spells them with EditText. A function token carries its
  // opening parenthesis, so "sin()" is two items and the place between them is position 1.
  static std::string Edited() {
    const CalcEditor& e = TheCalcEditor();
    std::vector<uint16_t> tokens;
    for (int32_t i = 0; i < e.count; ++i) tokens.push_back(e.items[i].token);
    return EditText(tokens.data(), e.count);
  }

  static std::vector<int32_t> Keys() {
    // The call below gets a bare pointer without a length, so the vector must have its kCount
    // entries beforehand.
    std::vector<int32_t> keys(CalcKey::kCount);
    int32_t values = 0;
    TakeCalcKeyAvailability(keys.data(), &values);
    return keys;
  }

  // Types the characters; the tokens inserted.
  static std::vector<uint16_t> Type(const std::u16string& characters) {
    std::vector<uint16_t> inserted;
    for (char16_t c : characters) {
      int handled = 0;
      int done = 0;
      uint16_t token = 0;
      CalcEditorTypeChar(c, nullptr, 1, &handled, &done, &token);
      // A character that inserts nothing adds nothing here: "2cm" returns two tokens for three
      // characters.
      if (done) inserted.push_back(token);
    }
    return inserted;
  }

  static std::vector<std::u16string> Candidates() {
    const CalcEditor& e = TheCalcEditor();
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < e.candidateCount; ++i) names.emplace_back(e.candidates[i]);
    return names;
  }

  // The order of these calls sets the index: the first object added reads back as v0.
  void AddParent(GObj* object) { ASSERT_TRUE(ListHeapAppend(&parents_, object->handle)); }

  ListOffset parents_ = 0;
  RecordingHost host_;
  FakeClock clock_;
};

TEST_F(CalcEditorTest, KeyAvailabilityFollowsTheCaret) {
  struct Case {
    const char* text;
    std::vector<int32_t> keys;
  };
  // Each row holds the flags in key order for the caret at the end of the text. Adding "+" to "2"
  // clears entries 2, 6 and 8, counted from 0, and leaves the others as they were.
  const Case cases[] = {
      {"", {1, 1, 0, 1, 0, 1, 0, 0, 0}},
      {"2", {1, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"2+", {1, 1, 0, 1, 0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Begin(c.text);
    EXPECT_EQ(Keys(), c.keys) << c.text;
    EndCalcEditing(nullptr, nullptr);
  }
}

TEST_F(CalcEditorTest, ErrorBeforeTheCaretOffersEveryKey) {
  Begin("2++3");
  const std::vector<int32_t> keys = Keys();
  // The second "+" is the error, and the caret stands behind it. kAfterFirst is both the end of
  // the range compared and the number of ones expected; kComplete lies outside that range and must
  // stay 0.
  EXPECT_EQ(std::vector<int32_t>(keys.begin(), keys.begin() + CalcKey::kAfterFirst),
            std::vector<int32_t>(CalcKey::kAfterFirst, 1));
  EXPECT_EQ(keys[CalcKey::kComplete], 0);
}

TEST_F(CalcEditorTest, FunctionsCloseThemselvesAndClosingStepsOver) {
  Begin("");
  // One call inserts both the function and its closing parenthesis and leaves the caret between
  // them, ready for the argument.
  ReplaceCalcSelection(EditToken::kFunction + BuiltinFunction::kSin);
  EXPECT_EQ(Edited(), "sin()");
  EXPECT_EQ(TheCalcEditor().selStart, 1);
  ReplaceCalcSelection(EditToken::kDigit0 + 2);
  // The caret is at 2, just before the existing parenthesis, so this moves it to 3 instead of
  // making "sin(2))".
  ReplaceCalcSelection(EditToken::kClose);
  EXPECT_EQ(Edited(), "sin(2)");
  EXPECT_EQ(TheCalcEditor().selStart, 3);
  EXPECT_EQ(Keys()[CalcKey::kComplete], 1);
}

TEST_F(CalcEditorTest, DeletingAnOpenerOfAnEmptyPairRemovesBoth) {
  Begin("2*");
  ReplaceCalcSelection(EditToken::kOpen);
  EXPECT_EQ(Edited(), "2*()");
  // The caret is inside the new pair, so the key deletes the opener at index 2, and the closing
  // one behind it has to go too.
  CalcEditorKey(CalcEditKey::kBackspace, 0, nullptr);
  EXPECT_EQ(Edited(), "2*");
}

TEST_F(CalcEditorTest, AnOpenerWithoutAClosingThatCannotCloseIsNotComplete) {
  Begin("sin()");
  // Here the caret is behind the closing parenthesis, so only that item goes. What is left lacks
  // an argument as well, and adding a parenthesis would not complete it.
  CalcEditorKey(CalcEditKey::kBackspace, 0, nullptr);
  EXPECT_EQ(Edited(), "sin(");
  EXPECT_EQ(Keys()[CalcKey::kComplete], 0);
  EXPECT_EQ(CalcExpressionComplete(), 0);
}

TEST_F(CalcEditorTest, AnUnclosedListIsCompleteAndEndingClosesIt) {
  Begin("sin(2");
  EXPECT_EQ(Keys()[CalcKey::kComplete], 1);
  // The position is one past the last item (0 is "sin(", 1 is "2"), where the closing parenthesis
  // is missing. The key for completing is still available, because that is all that is missing.
  EXPECT_EQ(TheCalcEditor().errorPosition, 2);
  EditTokenList list{ExpressionKind::kCalculation, 0, nullptr};
  EndCalcEditing(&list, nullptr);
  EXPECT_EQ(EditText(list.tokens, list.count), "sin(2)");
  // EndCalcEditing fills the list that started with null tokens, and the caller has to release the
  // array with free.
  std::free(list.tokens);
}

TEST_F(CalcEditorTest, ShiftLeftThenShiftRightComesBackToTheCaret) {
  Begin("1+2");
  // The caret starts at 3. Shift and left keep 3 as the fixed end and move the other to 2; shift
  // and right bring it back, which leaves an empty selection.
  CalcEditorKey(CalcEditKey::kLeft, 1, nullptr);
  EXPECT_EQ(TheCalcEditor().selStart, 2);
  EXPECT_EQ(TheCalcEditor().selEnd, 3);
  CalcEditorKey(CalcEditKey::kRight, 1, nullptr);
  EXPECT_EQ(TheCalcEditor().selStart, 3);
  EXPECT_EQ(TheCalcEditor().selEnd, 3);
  CalcEditorKey(CalcEditKey::kSelectAll, 0, nullptr);
  ReplaceCalcSelection(EditToken::kDigit0 + 7);
  EXPECT_EQ(Edited(), "7");
}

TEST_F(CalcEditorTest, TypedNamesAreMatchedAsTheyAreTyped) {
  struct Case {
    int32_t kind;
    const char* before;
    std::u16string typed;
    std::string edited;
    std::vector<std::u16string> pending;
    int beeps;
  };
  // A word is inserted once a single name fits: "s" still fits three, "sq" only sqrt. Case counts
  // for "a" and "A", which lead to abs and to the Arc names, yet "Pi" is accepted as pi. The
  // variable is spelled x in the expected text, also where it was typed as θ.
  const Case cases[] = {
      {ExpressionKind::kCalculation, "", u"s", "", {u"sin", u"sqrt", u"sgn"}, 0},
      {ExpressionKind::kCalculation, "", u"sq", "sqrt()", {}, 0},
      {ExpressionKind::kCalculation, "", u"si", "sin()", {}, 0},
      {ExpressionKind::kCalculation, "", u"A", "", {u"Arcsin", u"Arccos", u"Arctan"}, 0},
      {ExpressionKind::kCalculation, "", u"a", "abs()", {}, 0},
      {ExpressionKind::kCalculation, "", u"p", "pi", {}, 0},
      // A name typed whole is one token: the rest of a name already inserted completes it.
      {ExpressionKind::kCalculation, "", u"pi", "pi", {}, 0},
      {ExpressionKind::kCalculation, "", u"2pi", "2pi", {}, 0},
      {ExpressionKind::kCalculation, "", u"Pi", "pi", {}, 0},
      {ExpressionKind::kCalculation, "", u"sqrt", "sqrt()", {}, 0},
      {ExpressionKind::kCalculation, "", u"abs", "abs()", {}, 0},
      {ExpressionKind::kCalculation, "", u"pi+2", "pi+2", {}, 0},
      {ExpressionKind::kCalculation, "", u"2inches", "2in", {}, 0},
      // e is the constant: a digit cannot follow it, and is refused with a beep.
      {ExpressionKind::kCalculation, "", u"1e400", "1e", {}, 3},
      {ExpressionKind::kROfTheta, "", u"θ", "x", {}, 0},
      {ExpressionKind::kROfTheta, "", u"th", "x", {}, 0},
      {ExpressionKind::kCalculation, "", u"x", "", {}, 1},
      {ExpressionKind::kCalculation, "", u"2cm", "2cm", {}, 0},
      {ExpressionKind::kCalculation, "", u"2+3", "2+3", {}, 0},
      {ExpressionKind::kCalculation, "2", u"-", "2-", {}, 0},
  };
  for (const Case& c : cases) {
    Begin(c.before, c.kind);
    // The count runs on from row to row, so it is cleared to leave only the beeps of this row's
    // typing.
    host_.beeps = 0;
    Type(c.typed);
    // EditText has no spelling for pi, e or the units and writes them as raw hex, so the expected
    // text takes the same route before the two are compared.
    const std::vector<uint16_t> expected = Tokens(c.edited);
    EXPECT_EQ(Edited(), EditText(expected.data(), static_cast<int32_t>(expected.size()))) << c.edited;
    EXPECT_EQ(Candidates(), c.pending) << c.edited;
    // In the rows that expect candidates, everything typed belongs to the pending word, so its
    // length is the count.
    EXPECT_EQ(TheCalcEditor().pendingCount, c.pending.empty() ? 0 : static_cast<int32_t>(c.typed.size()));
    EXPECT_EQ(host_.beeps, c.beeps) << c.edited;
    EndCalcEditing(nullptr, nullptr);
  }
}

TEST_F(CalcEditorTest, TheCentimetreSuffixComesAfterTheNumberItFollows) {
  Begin("");
  EXPECT_EQ(Type(u"2cm"), (std::vector<uint16_t>{EditToken::kDigit0 + 2, EditToken::kDistanceUnit + 1}));
}

TEST_F(CalcEditorTest, APendingWordThatStopsMatchingIsTakenWhenItNamesOneThing) {
  // "t" leaves tan, trunc and theta pending; a character that matches nothing after "tan" takes tan.
  Begin("", ExpressionKind::kROfTheta);
  Type(u"t");
  EXPECT_EQ(Candidates(), (std::vector<std::u16string>{u"tan", u"trunc", u"theta"}));
  // Of the three candidates only tan goes on with "a". The "n" is part of the same name and must
  // not leave a token of its own.
  Type(u"a");
  Type(u"n");
  EXPECT_EQ(Edited(), "tan()");
}

TEST_F(CalcEditorTest, LabelsOfValuesAreTypedNames) {
  GObj* a = Make("5", {});
  SetGivenLabel(a, u"apple", 0);
  MeasurementPartOf(a)->displayForm = kDisplayLabel;  // only values shown by their label are typed by it
  AddParent(a);
  Begin("");
  Type(u"a");
  // Built-in names come before labels. After "ap" only the label fits, and what goes in is a
  // reference to parent 0, not the letters of the label.
  EXPECT_EQ(Candidates(), (std::vector<std::u16string>{u"abs", u"apple"}));
  Type(u"p");
  EXPECT_EQ(Edited(), "v0");
}

std::string PreviewText() {
  MfsNode* preview = BuildCalcPreview();
  std::string text = PlainTextOf(preview);
  FreeMfsNode(preview);
  return text;
}

// The style node that holds the preview's mark, if any.
const MfsNode* FindMark(const MfsNode* node) {
  for (; node; node = node->nextSibling) {
    // A weight of 2 is what tells the mark from other style nodes.
    if (node->type == kMfsStyle && MfsPayload<MfsStylePayload>(node)->words.word[kStyleWeight] == 2) return node;
    // Children are searched before the next sibling, so the first mark in document order is
    // returned. The loop handles siblings, so the recursion is only as deep as the nesting, and a
    // null node returns null.
    if (const MfsNode* found = FindMark(node->firstChild)) return found;
  }
  return nullptr;
}

TEST_F(CalcEditorTest, PreviewShowsTheValueOrTheMark) {
  struct Case {
    const char* text;
    std::string preview;
    bool marked;
  };
  // A missing closing parenthesis is supplied in the preview of "(3", but no value is shown until
  // it has really been entered. A missing operand gives the mark instead.
  const Case cases[] = {
      {"2+", "2 ...?", true},
      {"(3", "(3)", false},
      {"(3)", "(3) = 3", false},
      {"2*3", "2*3 = 6", false},
  };
  for (const Case& c : cases) {
    Begin(c.text);
    MfsNode* preview = BuildCalcPreview();
    EXPECT_EQ(PlainTextOf(preview), c.preview) << c.text;
    const MfsNode* mark = FindMark(preview);
    EXPECT_EQ(mark != nullptr, c.marked) << c.text;
    if (mark) {
      const TextStyle& words = MfsPayload<MfsStylePayload>(mark)->words;
      EXPECT_EQ(words.word[kStyleRed], 200);
      EXPECT_EQ(words.word[kStyleGreen], 1);
      EXPECT_EQ(words.word[kStyleBlue], 1);
    }
    // The mark found above is a node of this tree, so it must not be used after this call.
    FreeMfsNode(preview);
    EndCalcEditing(nullptr, nullptr);
  }
}

TEST_F(CalcEditorTest, PendingWordPreviewIsAHint) {
  Begin("");
  Type(u"s");
  const std::string hint = PreviewText();
  // Only pieces of the sentence are looked for. With "s" typed, "in" is what remains to be typed
  // for sin.
  EXPECT_NE(hint.find("Type "), std::string::npos) << hint;
  EXPECT_NE(hint.find("in"), std::string::npos) << hint;
  EXPECT_NE(hint.find("to choose."), std::string::npos) << hint;
}

// --- display ---

constexpr Rect16 kControl{0, 0, 200, 80};

TEST_F(CalcEditorTest, LongExpressionsWrapBeforeTheRightMargin) {
  // Every character is 10 pixels wide: "1" items fit 19 to a line of 196 pixels.
  Begin("1111111111111111111111111");
  DrawCalcExpression(&kControl, port_.port());
  const CalcEditor& e = TheCalcEditor();
  for (int32_t i = 0; i < e.count; ++i) {
    // Items start at x 2 and must end by 200 - 2 = 198. The nineteenth ends at 2 + 190 = 192; a
    // twentieth would reach 202 and so starts the next line.
    EXPECT_LE(e.items[i].x + e.items[i].text->width, kControl.right - 2) << i;
  }
  EXPECT_EQ(e.items[18].line, 0);
  EXPECT_EQ(e.items[19].line, 1);
  EXPECT_EQ(e.items[19].x, 2);
}

TEST_F(CalcEditorTest, AnItemWiderThanTheControlIsAloneOnItsLine) {
  Begin("1+Arctan(2)");
  // There are 56 pixels between the margins, and the six letters of Arctan alone take 60. Such an
  // item still has to be placed, at the left margin, with its neighbours on other lines.
  const Rect16 narrow{0, 0, 60, 80};
  DrawCalcExpression(&narrow, port_.port());
  const CalcEditor& e = TheCalcEditor();
  EXPECT_EQ(e.items[2].x, 2);
  EXPECT_NE(e.items[2].line, e.items[1].line);
  EXPECT_NE(e.items[3].line, e.items[2].line);
}

TEST_F(CalcEditorTest, ItemsFromTheErrorOnAreRed) {
  Begin("2++3");
  // Clears texts recorded earlier, so that the colours below come from this one drawing.
  port_.drawn.clear();
  DrawCalcExpression(&kControl, port_.port());
  ASSERT_EQ(TheCalcEditor().errorPosition, 2);
  std::vector<Colorref> colours;
  for (const FakeTextPort::DrawnText& text : port_.drawn) colours.push_back(text.Colour);
  // "2", " + ", " + ", "3"
  ASSERT_EQ(colours.size(), 4u);
  EXPECT_EQ(colours[0], 0u);
  EXPECT_EQ(colours[1], 0u);
  // A Colorref keeps red in its lowest byte. The colour starts at the second "+", item 2, and also
  // covers the "3" behind it.
  EXPECT_EQ(colours[2], 0x0000FFu);
  EXPECT_EQ(colours[3], 0x0000FFu);
}

TEST_F(CalcEditorTest, HitTestingFindsTheNearerSideOfAnItem) {
  Begin("12+3");
  DrawCalcExpression(&kControl, port_.port());
  struct Case {
    int x;
    int32_t index;
  };
  // "1" at 2..12, "2" at 12..22, " + " at 22..52, "3" at 52..62.
  const Case cases[] = {{0, 0}, {7, 0}, {8, 1}, {30, 2}, {40, 3}, {61, 4}, {150, 4}};
  // The middle of an item decides: "1" is centred on 7, so 7 gives 0 and 8 gives 1; " + " is
  // centred on 37, so 30 gives 2 and 40 gives 3. Points beyond either end give the first or last
  // position.
  for (const Case& c : cases) {
    int before = 0;
    EXPECT_EQ(HitTestCalcItems(c.x, 6, &before), c.index) << c.x;
  }
}

// Both texts hold the same minus token. After "*" it negates the number and is selected with it,
// from 2 to 7; after "3" it subtracts, so the selection starts behind it.
TEST_F(CalcEditorTest, DoubleClickSelectsTheNumberWithItsNegationOnly) {
  struct Case {
    const char* text;
    int x;  // inside the 5
    int32_t from, to;
  };
  // "3", " · " (30 px), "-", "1", "2", ".", "5": the 5 is at 72..82 after the product, at 72.. after " - ".
  const Case cases[] = {
      {"3*-12.5", 86, 2, 7},
      {"3-12.5", 66, 2, 6},
  };
  for (const Case& c : cases) {
    Begin(c.text);
    DrawCalcExpression(&kControl, port_.port());
    CalcEditorMouseDown(c.x, 6, 0, port_.port());
    CalcEditorMouseUp(c.x, 6, port_.port());
    // The clock has not moved since the first press, so this one makes a double click.
    CalcEditorMouseDown(c.x, 6, 0, port_.port());
    EXPECT_EQ(TheCalcEditor().selStart, c.from) << c.text;
    EXPECT_EQ(TheCalcEditor().selEnd, c.to) << c.text;
    EndCalcEditing(nullptr, nullptr);
    // Moves far enough ahead that the first press of the next row does not pair up with the last
    // one here.
    clock_.Advance(1000);
  }
}

TEST_F(CalcEditorTest, APressHeldPastTheDragTimeExtendsTheSelection) {
  Begin("12+3");
  DrawCalcExpression(&kControl, port_.port());
  CalcEditorMouseDown(3, 6, 0, port_.port());
  CalcEditorMouseMove(40, 6, port_.port());
  // No time has passed since the press, so the move to 40 is ignored.
  EXPECT_EQ(TheCalcEditor().selEnd, 0);
  clock_.Advance(300);
  CalcEditorMouseMove(40, 6, port_.port());
  // The release extends the selection too: 40 is nearest to position 3, and only 61 gives the 4
  // expected below.
  CalcEditorMouseUp(61, 6, port_.port());
  EXPECT_EQ(TheCalcEditor().selStart, 0);
  EXPECT_EQ(TheCalcEditor().selEnd, 4);
}

TEST_F(CalcEditorTest, TheCaretBlinksEveryHalfSecond) {
  Begin("2");
  DrawCalcExpression(&kControl, port_.port());
  // Setting the selection shows the caret, which gives the sequence below a known start.
  SetCalcSelection(0, 0, port_.port());
  ASSERT_EQ(TheCalcEditor().caretVisible, 1);
  std::vector<int32_t> shown;
  for (int i = 0; i < 4; ++i) {
    clock_.Advance(250);
    CalcEditorTimerTick(port_.port());
    shown.push_back(TheCalcEditor().caretVisible);
  }
  // Ticks come at 250, 500, 750 and 1000 ms, and the caret changes only at 500 and 1000: a tick
  // alone does not toggle it.
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 0, 0, 1}));
}

TEST_F(CalcEditorTest, NotationPopupSwitchesTheVariable) {
  Begin("2x", ExpressionKind::kYOfX);
  DrawCalcExpression(&kControl, port_.port());
  const CalcPopupItem* items = nullptr;
  const int count = ShowCalcPopupMenu(CalcPopup::kNotation, &items);
  ASSERT_EQ(count, 6);
  EXPECT_EQ(items[0].checked, 1);
  EXPECT_EQ(items[2].separatorBefore, 1);
  EXPECT_EQ(PlainTextOf(items[0].text), "y= notation");
  EXPECT_EQ(PlainTextOf(items[1].text), "f(x) notation");
  EXPECT_EQ(PlainTextOf(items[3].text), "x = y");
  EXPECT_EQ(PlainTextOf(items[4].text), "r = θ");
  ASSERT_EQ(InsertPopupMenuChoice(items[4].command), 1);
  EXPECT_EQ(TheCalcEditor().kind, ExpressionKind::kROfTheta);
  // Draws again before the item's text is read, as the new notation shows the variable as a styled
  // θ.
  DrawCalcExpression(&kControl, port_.port());
  EXPECT_EQ(TheCalcEditor().items[1].text->type, kMfsStyle);
  EXPECT_EQ(PlainTextOf(TheCalcEditor().items[1].text), "θ");
}

TEST_F(CalcEditorTest, PopupsListTheirTokensInOrder) {
  Begin("");
  const CalcPopupItem* items = nullptr;
  ASSERT_EQ(ShowCalcPopupMenu(CalcPopup::kUnits, &items), 5);
  EXPECT_EQ(PlainTextOf(items[1].text), "cm");
  EXPECT_EQ(items[3].separatorBefore, 1);
  EXPECT_EQ(items[4].token, EditToken::kAngleUnit + 1);
  ASSERT_EQ(ShowCalcPopupMenu(CalcPopup::kFunctions, &items), 13);
  EXPECT_EQ(items[6].separatorBefore, 1);
  ASSERT_EQ(InsertPopupMenuChoice(items[7].command), 1);
  EXPECT_EQ(Edited(), "sqrt()");
  // Each popup call sets items anew, so from here on the indices refer to the values popup.
  ASSERT_EQ(ShowCalcPopupMenu(CalcPopup::kValues, &items), 3);
  EXPECT_EQ(PlainTextOf(items[0].text), "New Parameter…");
  EXPECT_EQ(items[1].token, EditToken::kPi);
  // Without the Parameter dialog New Parameter… inserts nothing.
  EXPECT_EQ(InsertPopupMenuChoice(items[0].command), 0);
  EXPECT_EQ(Edited(), "sqrt()");
}

}  // namespace calc_editor_test
}  // namespace vmrtest
