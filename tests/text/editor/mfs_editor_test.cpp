// The formatted-text editor on the fake text port (advance 10, ascent 12, descent 3): editor keys, typing,
// templates, formats and pasting as a table of cases, the undo history, the clipboard texts, pointer gestures
// on a fake clock, and the caret and selection drawn into a back buffer.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "model/service_ops.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/heap_failures.h"
#include "tests/support/recording_host.h"
#include "tests/support/support.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/editor/editor_commands.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/styles/text_style_ops.h"

using namespace mfstest;

namespace mfs_editor_test {

int gFormatAnnouncements = 0;
int gRedraws = 0;
int gRefusingCopies = 0;

class EditorTest : public ::testing::Test {
 protected:
  ~EditorTest() override { Close(); }

  // Opens an editor over the markup with its box at (left, top) and the selection given.
  MfsEditor* Open(std::u16string_view markup, int32_t from, int32_t to, int16_t left = 0, int16_t top = 0) {
    TryOpen(markup, from, to, left, top);
    EXPECT_TRUE(editor_) << vmrtest::Utf8(markup);
    return editor_;
  }
  // The same, null when memory is short.
  MfsEditor* TryOpen(std::u16string_view markup, int32_t from, int32_t to, int16_t left = 0, int16_t top = 0) {
    Close();
    Tree tree = Parse(markup);
    if (!tree) return nullptr;
    MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 0, 0);
    LayoutMfsTree(tree.get(), &context);
    const Rect16 box = {left, top, int16_t(left + tree->width), int16_t(top + tree->ascent + tree->descent)};
    MfsEditorCallbacks callbacks{};
    callbacks.formatChanged = [](MfsEditor*, const TextStyle*) { ++gFormatAnnouncements; };
    callbacks.redraw = [](MfsEditor*) { ++gRedraws; };
    callbacks.copyFilter = [](MfsEditor*, MfsNode**) { return gRefusingCopies ? 0 : 1; };
    editor_ = OpenMfsEditor(tree.get(), &context, box, &callbacks);
    if (!editor_) return nullptr;
    tree.release();
    SetEditorSelection(from, editor_, to);
    return editor_;
  }
  void Close() {
    if (editor_) FreeMfsNode(CloseMfsEditor(editor_, 1));
    editor_ = nullptr;
  }
  std::u16string Text() const { return Write(editor_->tree); }
  void Type(std::u16string_view text) {
    for (char16_t c : text) InsertPlainText(1, &c, editor_);
  }

  vmrtest::FakeTextPort port_;
  vmrtest::RecordingHost host_;
  MfsEditor* editor_ = nullptr;
};

struct Selection {
  int32_t from, to;
  bool operator==(const Selection&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Selection& s) { return out << "[" << s.from << "," << s.to << ")"; }
Selection SelectionOf(const MfsEditor* editor) { return {editor->from, editor->to}; }

// One input of a case: an editor key (with Shift), typed text, a format, or pasted plain text.
struct Input {
  enum Kind { kKey, kShiftKey, kType, kBold, kPasteText } kind;
  int32_t code = 0;
  std::u16string text = {};
};
Input Key(int32_t code) { return {Input::kKey, code}; }
Input ShiftKey(int32_t code) { return {Input::kShiftKey, code}; }
Input Typed(std::u16string text) { return {Input::kType, 0, std::move(text)}; }
Input Pasted(std::u16string text) { return {Input::kPasteText, 0, std::move(text)}; }

TEST_F(EditorTest, KeysTypingTemplatesAndPastes) {
  struct Case {
    std::u16string markup;
    Selection before;
    std::vector<Input> inputs;
    std::u16string after;
    Selection selection;
    int beeps = 0;
  } cases[] = {
      // Structures around a selection: the fraction takes it as numerator and selects the denominator.
      {u"<T'x+1'>", {0, 3}, {Key(kEditorKeyFraction)}, u"</<T'x+1'><T'?'>>", {5, 6}},
      // At a caret the numerator is selected; parentheses and roots keep the selection inside.
      {u"<T'ab'>", {2, 2}, {Key(kEditorKeyFraction)}, u"<H<T'ab'></<T'?'><T'?'>>>", {3, 4}},
      {u"<T'ab'>", {0, 2}, {Key(kEditorKeyParentheses)}, u"<(<T'ab'>>", {1, 3}},
      {u"<T'ab'>", {1, 2}, {Key(kEditorKeyExponent)}, u"<H<T'a'><+<T'b'><T'?'>>>", {3, 4}},
      // Lines brought inside a fraction become one row.
      {u"<VL<T'ab'><T'cd'>>", {0, 5}, {Key(kEditorKeyFraction)}, u"</<T'abcd'><T'?'>>", {6, 7}},
      // Symbols go in at the caret; the command map sends the angle as a symbol key.
      {u"<T'ab'>", {1, 1}, {Key(EditorKeyOfMenuCommand(32812))}, u"<H<T'a'><!D0><T'b'>>", {2, 2}},
      // Typing, a line break and more typing make a left-aligned paragraph.
      {u"<0>", {0, 0}, {Typed(u"a"), Key(kEditorKeyEnter), Typed(u"b")}, u"<VL<T'a'><T'b'>>", {3, 3}},
      // A format chosen at a caret goes to the next typed text only, until the caret moves.
      {u"<T'ab'>",
       {2, 2},
       {{Input::kBold}, Typed(u"x"), Key(kEditorKeyHome), Typed(u"y")},
       u"<H<T'yab'><SW2<T'x'>>>",
       {1, 1}},
      // A format over a range applies at once; typing over the range keeps it.
      {u"<T'abc'>", {1, 2}, {{Input::kBold}}, u"<H<T'a'><SW2<T'b'>><T'c'>>", {1, 2}},
      {u"<H<T'a'><SW2<T'b'>><T'c'>>", {1, 2}, {Typed(u"x")}, u"<H<T'a'><SW2<T'x'>><T'c'>>", {2, 2}},
      // A new line continues in the format of the line before.
      {u"<SW2<T'a'>>", {1, 1}, {Key(kEditorKeyEnter), Typed(u"b")}, u"<SW2<VL<T'a'><T'b'>>>", {3, 3}},
      // Pasted text breaks into lines and ends at its first NUL.
      {u"<T'abc'>", {3, 3}, {Pasted(std::u16string(u"x\r\ny\0z", 6))}, u"<VL<T'abcx'><T'y'>>", {6, 6}},
      // Up and Down keep to the column; at the first or last line they go to the start or the end.
      {u"<VL<T'ab'><T'cd'>>", {1, 1}, {Key(kEditorKeyDown)}, u"<VL<T'ab'><T'cd'>>", {4, 4}},
      {u"<VL<T'ab'><T'cd'>>", {1, 1}, {Key(kEditorKeyUp)}, u"<VL<T'ab'><T'cd'>>", {0, 0}},
      {u"<VL<T'ab'><T'cd'>>", {4, 4}, {Key(kEditorKeyDown)}, u"<VL<T'ab'><T'cd'>>", {5, 5}},
      {u"<VL<T'ab'><T'cd'>>", {1, 1}, {ShiftKey(kEditorKeyDown)}, u"<VL<T'ab'><T'cd'>>", {1, 4}},
      // Tab steps through the "?" placeholders and comes round; Shift+Tab goes back.
      {u"<H<T'a'></<T'?'><T'?'>>>", {0, 0}, {Key(kEditorKeyTab)}, u"<H<T'a'></<T'?'><T'?'>>>", {2, 3}},
      {u"<H<T'a'></<T'?'><T'?'>>>", {2, 3}, {Key(kEditorKeyTab)}, u"<H<T'a'></<T'?'><T'?'>>>", {4, 5}},
      {u"<H<T'a'></<T'?'><T'?'>>>", {4, 5}, {Key(kEditorKeyTab)}, u"<H<T'a'></<T'?'><T'?'>>>", {2, 3}},
      {u"<H<T'a'></<T'?'><T'?'>>>", {2, 3}, {ShiftKey(kEditorKeyTab)}, u"<H<T'a'></<T'?'><T'?'>>>", {4, 5}},
      {u"<T'ab'>", {1, 1}, {Key(kEditorKeyTab)}, u"<T'ab'>", {1, 1}},
      // Caret arithmetic: a selection collapses to its side; Shift moves the active end across the anchor.
      {u"<T'abcd'>", {1, 3}, {Key(kEditorKeyLeft)}, u"<T'abcd'>", {1, 1}},
      {u"<T'abcd'>", {1, 3}, {Key(kEditorKeyRight)}, u"<T'abcd'>", {3, 3}},
      {u"<T'abcd'>",
       {2, 2},
       {ShiftKey(kEditorKeyRight), ShiftKey(kEditorKeyLeft), ShiftKey(kEditorKeyLeft)},
       u"<T'abcd'>",
       {1, 2}},
      {u"<T'abcd'>", {0, 0}, {Key(kEditorKeyLeft), ShiftKey(kEditorKeyEnd)}, u"<T'abcd'>", {0, 4}},
      // Word moves: at a word's end Ctrl+Right goes to the next word's end.
      {u"<T'ab cd'>", {2, 2}, {Key(kEditorKeyWordEnd)}, u"<T'ab cd'>", {5, 5}},
      {u"<T'ab cd'>", {4, 4}, {Key(kEditorKeyWordStart), Key(kEditorKeyWordStart)}, u"<T'ab cd'>", {0, 0}},
      // Deleting: nothing (and no beep) at the ends; a selection goes whole.
      {u"<T'ab'>", {0, 0}, {Key(kEditorKeyBackspace)}, u"<T'ab'>", {0, 0}},
      {u"<T'ab'>", {2, 2}, {Key(kEditorKeyDelete), Key(kEditorKeyBackspace)}, u"<T'a'>", {1, 1}},
      {u"<T'abcd'>", {1, 3}, {Key(kEditorKeyDelete)}, u"<T'ad'>", {1, 1}},
      // Alignment needs a paragraph: without one the editor beeps.
      {u"<VL<T'ab'><T'cd'>>", {1, 1}, {Key(kEditorKeyAlignRight)}, u"<VR<T'ab'><T'cd'>>", {1, 1}},
      {u"<T'ab'>", {1, 1}, {Key(kEditorKeyAlignCentreUp)}, u"<T'ab'>", {1, 1}, 1},
  };
  TextStyle bold{};
  bold.word[kStyleWeight] = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(vmrtest::Utf8(c.markup) + " " + vmrtest::Utf8(c.after));
    ASSERT_TRUE(Open(c.markup, c.before.from, c.before.to));
    host_.beeps = 0;
    for (const Input& input : c.inputs) {
      switch (input.kind) {
        case Input::kKey:
        case Input::kShiftKey:
          EXPECT_EQ(HandleEditorKey(editor_, input.code, input.kind == Input::kShiftKey), 1);
          break;
        case Input::kType:
          Type(input.text);
          break;
        case Input::kBold:
          ApplyFormatToEditor(&bold, editor_);
          break;
        case Input::kPasteText:
          EXPECT_TRUE(PasteIntoEditor(input.text.data(), editor_, int32_t(input.text.size()), false));
          break;
      }
    }
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(SelectionOf(editor_), c.selection);
    EXPECT_EQ(host_.beeps, c.beeps);
  }
}

TEST_F(EditorTest, TheCurrentFormatFollowsTheCaretAndTheTypingFormat) {
  Open(u"<H<T'a'><SW2<T'b'>>>", 2, 2);
  EXPECT_EQ(editor_->currentFormat.word[kStyleWeight], 2);
  SetEditorSelection(0, editor_, 0);
  EXPECT_EQ(editor_->currentFormat.word[kStyleWeight], 0) << "at the start, the character after the caret";
  TextStyle italic{};
  italic.word[kStyleSlant] = 2;
  gFormatAnnouncements = 0;
  ApplyFormatToEditor(&italic, editor_);
  EXPECT_EQ(editor_->currentFormat.word[kStyleSlant], 2);
  EXPECT_EQ(gFormatAnnouncements, 1);
  SetEditorSelection(1, editor_, 1);
  EXPECT_EQ(editor_->currentFormat.word[kStyleSlant], 0) << "the typing format went with the caret move";

  Open(u"<0>", 0, 0);
  TextStyle format{};
  ComputeEditorFormat(&format, editor_);
  EXPECT_TRUE(TextStyleIsEmpty(&format));
}

TEST_F(EditorTest, SettingTheSameSelectionAgainChangesNothing) {
  Open(u"<T'abcd'>", 1, 3);
  gRedraws = 0;
  gFormatAnnouncements = 0;
  SetEditorSelection(3, editor_, 1);
  EXPECT_EQ(gRedraws, 0);
  EXPECT_EQ(gFormatAnnouncements, 0);
  SetEditorSelection(2, editor_, 2);
  EXPECT_EQ(gRedraws, 1) << "leaving a range redraws it";
  EXPECT_EQ(editor_->caretShown, 1);
}

TEST_F(EditorTest, UndoAndRedoWalkTheHistory) {
  Open(u"<T'xy'>", 2, 2);
  Type(u"ab");
  EXPECT_EQ(Text(), u"<T'xyab'>");
  EXPECT_TRUE(SwapEditorUndoState(editor_, 0));
  EXPECT_EQ(Text(), u"<T'xy'>");
  EXPECT_EQ(SelectionOf(editor_), (Selection{2, 2}));
  EXPECT_FALSE(SwapEditorUndoState(editor_, 0)) << "a second Undo has nothing left to undo";
  EXPECT_TRUE(SwapEditorUndoState(editor_, 1));
  EXPECT_EQ(Text(), u"<T'xyab'>");
  EXPECT_EQ(SelectionOf(editor_), (Selection{4, 4}));

  // Typing after an Undo begins a step of its own and drops what could be redone.
  EXPECT_TRUE(SwapEditorUndoState(editor_, 0));
  Type(u"q");
  EXPECT_EQ(Text(), u"<T'xyq'>");
  EXPECT_FALSE(CanSwapEditorUndo(editor_, 1));
  EXPECT_TRUE(SwapEditorUndoState(editor_, 0));
  EXPECT_EQ(Text(), u"<T'xy'>");
  EXPECT_EQ(CanSwapEditorUndo(editor_, 0), 0);
  EXPECT_EQ(CanSwapEditorUndo(editor_, 1), 1);
}

TEST_F(EditorTest, ACaretMoveBeginsANewStep) {
  Open(u"<T'xy'>", 2, 2);
  Type(u"ab");
  HandleEditorKey(editor_, kEditorKeyHome, 0);
  Type(u"c");
  EXPECT_EQ(Text(), u"<T'cxyab'>");
  SwapEditorUndoState(editor_, 0);
  EXPECT_EQ(Text(), u"<T'xyab'>");
  SwapEditorUndoState(editor_, 0);
  EXPECT_EQ(Text(), u"<T'xy'>");
}

TEST_F(EditorTest, TheHistoryKeepsTheLastHundredSteps) {
  Open(u"<T'x'>", 1, 1);
  for (int i = 0; i < kEditorUndoLimit + 1; ++i) {
    Type(u"a");
    HandleEditorKey(editor_, kEditorKeyLeft, 0);
    HandleEditorKey(editor_, kEditorKeyRight, 0);
  }
  int undos = 0;
  while (SwapEditorUndoState(editor_, 0)) ++undos;
  EXPECT_EQ(undos, kEditorUndoLimit);
  EXPECT_EQ(Text(), u"<T'xa'>") << "the oldest step fell off";
  int redos = 0;
  while (SwapEditorUndoState(editor_, 1)) ++redos;
  EXPECT_EQ(redos, kEditorUndoLimit);
  EXPECT_EQ(Text(), u"<T'x" + std::u16string(kEditorUndoLimit + 1, u'a') + u"'>");
}

TEST_F(EditorTest, UndoQueuesTheCommandRefresh) {
  static uint32_t masks = 0;
  InteractionServiceOps ops{};
  ops.MarkCommandMaskDirty = [](uint32_t mask) { masks |= mask; };
  InteractionServiceOpsInstaller installed(ops);
  Open(u"<T'ab'>", 2, 2);
  masks = 0;
  Type(u"c");
  EXPECT_EQ(masks, 0x40u);
  masks = 0;
  SwapEditorUndoState(editor_, 0);
  EXPECT_EQ(masks, 0x40u);
}

struct ClipboardTexts {
  char* markup = nullptr;
  uint32_t markupLength = 0;
  ClipboardTextRecord texts{};
  ~ClipboardTexts() {
    std::free(markup);
    std::free(texts.utf8);
    std::free(texts.alternative);
  }
};

TEST_F(EditorTest, CopyingGivesMarkupAndTwoPlainTexts) {
  Open(u"<H<T'a b'><!70><T'c'>>", 1, 5);
  ClipboardTexts out;
  ASSERT_TRUE(CopySelectionAsMfs(editor_, &out.markup, &out.markupLength, &out.texts));
  EXPECT_EQ(std::string(out.markup), "<H<T' b'><!70><T'c'>>");
  EXPECT_EQ(out.markupLength, std::strlen(out.markup) + 1);
  EXPECT_EQ(std::string(out.texts.utf8),
            " b\xCF\x80"
            "c");
  EXPECT_EQ(out.texts.utf8Length, std::strlen(out.texts.utf8) + 1);
  EXPECT_EQ(std::string(out.texts.alternative), " bpic");
  EXPECT_EQ(Text(), u"<H<T'a b'><!70><T'c'>>") << "a copy leaves the text";

  // The markup pastes back as it was.
  SetEditorSelection(0, editor_, 0);
  EXPECT_TRUE(PasteIntoEditor(out.markup, editor_, int32_t(out.markupLength), true));
  EXPECT_EQ(Text(), u"<H<T' b'><!70><T'ca b'><!70><T'c'>>");
  EXPECT_EQ(SelectionOf(editor_), (Selection{4, 4}));

  // Nothing is produced for a caret.
  ClipboardTexts none;
  EXPECT_FALSE(CopySelectionAsMfs(editor_, &none.markup, &none.markupLength, &none.texts));
  EXPECT_EQ(none.markup, nullptr);
  EXPECT_EQ(host_.beeps, 0);
}

TEST_F(EditorTest, ACutWhoseCopyIsRefusedKeepsTheText) {
  Open(u"<T'abcd'>", 1, 3);
  gRefusingCopies = 1;
  ClipboardTexts out;
  EXPECT_FALSE(CutSelectionAsMfs(editor_, &out.markup, &out.markupLength, &out.texts));
  gRefusingCopies = 0;
  EXPECT_EQ(Text(), u"<T'abcd'>");
  EXPECT_EQ(SelectionOf(editor_), (Selection{1, 3}));
  EXPECT_EQ(out.markup, nullptr);
  EXPECT_EQ(host_.beeps, 1);
  EXPECT_FALSE(CanSwapEditorUndo(editor_, 0)) << "no undo step for a change that did not happen";

  ASSERT_TRUE(CutSelectionAsMfs(editor_, &out.markup, &out.markupLength, &out.texts));
  EXPECT_EQ(std::string(out.markup), "<T'bc'>");
  EXPECT_EQ(Text(), u"<T'ad'>");
  EXPECT_EQ(SelectionOf(editor_), (Selection{1, 1}));
  SwapEditorUndoState(editor_, 0);
  EXPECT_EQ(Text(), u"<T'abcd'>");
}

TEST_F(EditorTest, PastingRefusesWhatIsNoText) {
  Open(u"<T'ab'>", 1, 1);
  const char broken[] = "<T'x";
  EXPECT_FALSE(PasteIntoEditor(broken, editor_, int32_t(sizeof broken), true));
  EXPECT_EQ(host_.beeps, 1);
  EXPECT_FALSE(PasteIntoEditor(u"", editor_, 0, false));
  EXPECT_EQ(host_.beeps, 2);
  EXPECT_EQ(Text(), u"<T'ab'>");
  EXPECT_FALSE(CanSwapEditorUndo(editor_, 0));
}

// Every child names its parent and the root's caret count agrees with a recount.
bool SoundTree(MfsNode* tree) {
  if (!tree || tree->parent) return false;
  std::vector<MfsNode*> pending{tree};
  while (!pending.empty()) {
    MfsNode* node = pending.back();
    pending.pop_back();
    for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
      if (child->parent != node) return false;
      pending.push_back(child);
    }
  }
  const int32_t carets = tree->caretCount;
  MarkMfsSubtreeDirty(tree);
  RecountMfsCarets(tree);
  return tree->caretCount == carets;
}

TEST_F(EditorTest, EditsUnderEveryMemoryShortageLeaveASoundText) {
  const char pasted[] = "<H<T'p'><!70>>";
  int unsound = 0;
  vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(2000, [&](int) {
    if (!TryOpen(u"<VL<T'ab'><T'cd'>>", 1, 4)) return false;
    HandleEditorKey(editor_, kEditorKeyFraction, 0);
    Type(u"xy");
    PasteIntoEditor(pasted, editor_, int32_t(sizeof pasted), true);
    HandleEditorKey(editor_, kEditorKeyEnter, 0);
    SwapEditorUndoState(editor_, 0);
    SwapEditorUndoState(editor_, 1);
    if (!SoundTree(editor_->tree) || editor_->to > editor_->tree->caretCount) ++unsound;
    const std::u16string text = Text();
    Close();
    // The lines went into the numerator as one row; the line break at the denominator's end made it two lines.
    return text == u"<H<T'a'></<T'bc'><VC<H<T'xyp'><!70>><0>>><T'd'>>";
  });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_GT(sweep.failedRuns, 20);
  EXPECT_EQ(unsound, 0);
}

// --- pointer gestures ---

class EditorPointerTest : public EditorTest {
 protected:
  vmrtest::FakeClock clock_;
};

TEST_F(EditorPointerTest, ADoubleClickSelectsTheWord) {
  Open(u"<T'ab cd'>", 0, 0);
  TrackEditorMouse(editor_, PackEditorPoint(44, 5), 0);
  clock_.Advance(50);
  ReleaseEditorPointer(editor_, PackEditorPoint(44, 5));
  EXPECT_EQ(SelectionOf(editor_), (Selection{4, 4}));
  clock_.Advance(150);
  TrackEditorMouse(editor_, PackEditorPoint(44, 5), 0);
  EXPECT_EQ(SelectionOf(editor_), (Selection{3, 5}));
  // Dragging on extends by whole words.
  clock_.Advance(300);
  MoveEditorPointer(editor_, PackEditorPoint(5, 5));
  EXPECT_EQ(SelectionOf(editor_), (Selection{0, 5}));
  ReleaseEditorPointer(editor_, PackEditorPoint(5, 5));
}

TEST_F(EditorPointerTest, PressesTooFarApartOrTooLateAreTwoClicks) {
  Open(u"<T'ab cd'>", 0, 0);
  TrackEditorMouse(editor_, PackEditorPoint(44, 5), 0);
  ReleaseEditorPointer(editor_, PackEditorPoint(44, 5));
  clock_.Advance(100);
  TrackEditorMouse(editor_, PackEditorPoint(49, 5), 0);
  ReleaseEditorPointer(editor_, PackEditorPoint(49, 5));
  EXPECT_EQ(SelectionOf(editor_), (Selection{5, 5}));
  clock_.Advance(600);
  TrackEditorMouse(editor_, PackEditorPoint(49, 5), 0);
  EXPECT_EQ(SelectionOf(editor_), (Selection{5, 5}));
  ReleaseEditorPointer(editor_, PackEditorPoint(49, 5));
}

TEST_F(EditorPointerTest, AHeldPressExtendsFromItsCaret) {
  Open(u"<T'ab cd'>", 0, 0);
  TrackEditorMouse(editor_, PackEditorPoint(4, 5), 0);
  clock_.Advance(100);
  MoveEditorPointer(editor_, PackEditorPoint(24, 5));
  EXPECT_EQ(SelectionOf(editor_), (Selection{0, 0})) << "before the hold time the press only placed the caret";
  clock_.Advance(200);
  MoveEditorPointer(editor_, PackEditorPoint(44, 5));
  EXPECT_EQ(SelectionOf(editor_), (Selection{0, 4}));
  ReleaseEditorPointer(editor_, PackEditorPoint(44, 5));
  EXPECT_EQ(editor_->doubleClickDeadline, 0) << "a held press begins no double click";

  // Shift extends from the end that stays.
  TrackEditorMouse(editor_, PackEditorPoint(14, 5), 1);
  EXPECT_EQ(SelectionOf(editor_), (Selection{0, 1}));
  CancelEditorPointer(editor_);
}

TEST_F(EditorPointerTest, TheWidthHandleSetsTheWrapWidth) {
  Open(u"<T'ab cd efg'>", 0, 0, 100, 50);
  ASSERT_EQ(editor_->box.right, 190);
  DragEditorWrapWidth(editor_, 190);
  EXPECT_EQ(editor_->caretShown, 0);
  gRedraws = 0;
  MoveEditorPointer(editor_, PackEditorPoint(160, 60));
  ParagraphInfo info = GetParagraphInfo(editor_->tree);
  ASSERT_TRUE(info.paragraph);
  EXPECT_EQ(info.wrapWidth, 60);
  EXPECT_EQ(info.lineCount, 2);
  EXPECT_EQ(MfsPayload<MfsParagraphPayload>(info.paragraph)->grow, 1);
  EXPECT_EQ(gRedraws, 1);
  MoveEditorPointer(editor_, PackEditorPoint(160, 70));
  EXPECT_EQ(gRedraws, 1) << "the same width is not set again";
  MoveEditorPointer(editor_, PackEditorPoint(100, 70));
  EXPECT_EQ(GetParagraphInfo(editor_->tree).wrapWidth, 60) << "no width of 0 or less";
  ReleaseEditorPointer(editor_, PackEditorPoint(100, 70));
  EXPECT_EQ(editor_->caretShown, 1);
}

// --- drawing into a back buffer ---

class EditorDrawingTest : public EditorTest {
 protected:
  EditorDrawingTest() {
    image_.fill(Qt::white);
    InitDrawPort(&port_, dc_);
    port_.WindowDc = dc_;
    host_.sketchPort = &port_;
    // The owner remembers the view for the caret when it opens the editor.
    DrawPort* view = nullptr;
    IsSketchViewVisible(&view, 0);
  }
  ~EditorDrawingTest() override {
    Close();
    ForgetXorDeviceContext();
    FreeGraphicsHolder(&port_);
    DeleteDeviceContext(dc_);
  }
  MfsEditor* OpenOnImage(std::u16string_view markup) {
    Close();
    Tree tree = Parse(markup);
    MfsDrawContext context = MakeMfsDrawContext(&port_, nullptr, 0, 0);
    LayoutMfsTree(tree.get(), &context);
    const Rect16 box = {100, 50, int16_t(100 + tree->width), int16_t(50 + tree->ascent + tree->descent)};
    editor_ = OpenMfsEditor(tree.release(), &context, box, nullptr);
    return editor_;
  }
  // The pixels that are not white, as column ranges per row.
  std::vector<QPoint> Changed() const {
    std::vector<QPoint> changed;
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x)
        if (image_.pixel(x, y) != 0xFFFFFFFFu) changed.emplace_back(x, y);
    return changed;
  }

  vmrtest::FakeClock clock_;
  QImage image_{200, 100, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc_ = CreateDeviceContext(&image_);
  DrawPort port_{};
};

TEST_F(EditorDrawingTest, TheCaretIsInvertedAndBlinks) {
  ASSERT_TRUE(OpenOnImage(u"<T'ab'>"));
  SetEditorSelection(1, editor_, 1);
  std::vector<QPoint> caret = Changed();
  ASSERT_EQ(caret.size(), 15u);
  for (size_t i = 0; i < caret.size(); ++i) {
    EXPECT_EQ(caret[i], QPoint(109, 50 + int(i)));
    EXPECT_EQ(image_.pixel(caret[i]), 0xFF000000u);
  }
  clock_.Advance(499);
  BlinkCaret(editor_);
  EXPECT_EQ(Changed().size(), 15u);
  clock_.Advance(1);
  BlinkCaret(editor_);
  EXPECT_TRUE(Changed().empty());
  clock_.Advance(500);
  BlinkCaret(editor_);
  EXPECT_EQ(Changed(), caret);
  HideEditorCaret(editor_);
  EXPECT_TRUE(Changed().empty());
}

TEST_F(EditorDrawingTest, ASelectionIsFilledWithoutACaret) {
  ASSERT_TRUE(OpenOnImage(u"<T'ab'>"));
  SetEditorSelection(0, editor_, 2);
  EXPECT_TRUE(Changed().empty()) << "the caret went with the caret position";
  DrawEditor(editor_);
  const QRgb tint = 0xFF000000u | ColorrefToQColor(port_.SelectionTintColour).rgb();
  int filled = 0;
  for (const QPoint& p : Changed()) {
    EXPECT_TRUE(QRect(100, 50, 20, 15).contains(p)) << p.x() << "," << p.y();
    EXPECT_EQ(image_.pixel(p), tint);
    ++filled;
  }
  EXPECT_EQ(filled, 20 * 15);
}

}  // namespace mfs_editor_test
