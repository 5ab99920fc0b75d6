// A caption edited in place and the values around it: a reference inserted with the point it was clicked at
// flies in over 2 to 10 frames, references copied from one caption keep their objects when pasted into
// another caption of the same sketch, and a parameter's value typed over in its box (the box follows the
// typed text; Escape drops it, Enter hands it on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "foundation/idle_tasks.h"
#include "foundation/list_heap.h"
#include "foundation/text_style.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/calc/measurement_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "text/editor/editor_commands.h"
#include "text/editor/editor_key_codes.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/live_references.h"
#include "text/objects/live_values.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"

namespace in_place_references_test {

using vmrtest::PlainTextOf;

class InPlaceReferences : public vmrtest::MeasurementTest {
 protected:
  InPlaceReferences() {
    host_.sketchPort = port_.port();
    a_ = Point(100, 100);
    b_ = Point(200, 100);
    SetGivenLabel(a_, u"A", 0);
    SetGivenLabel(b_, u"B", 0);
    distance_ = Measure(Method::kMeasureDistance, {a_, b_});
  }
  ~InPlaceReferences() override {
    if (MfsEditor* editor = CurrentTextEditor()) FreeMfsNode(CloseMfsEditor(editor, 0));
    while (RunIdleTasks()) clock_.Advance(1000);
  }

  // A new caption at the point, edited.
  static MfsEditor* NewCaptionEditor(int16_t x, int16_t y) {
    EXPECT_EQ(CreateCaptionAt({x, y}, 0, 0), kResultOk);
    return CurrentTextEditor();
  }
  static Point16 CaretCentre() {
    Rect16 line{};
    EXPECT_TRUE(EditorCaretLine(&line));
    EXPECT_EQ(line.left, line.right) << "an upright caret";
    return {int16_t((line.left + line.right) / 2), int16_t((line.top + line.bottom) / 2)};
  }
  // Idle turns 50 ms apart until no reference flies; the turns taken.
  int TurnsUntilLanded() {
    int turns = 0;
    while (ReferenceFlyInCount() > 0 && turns < 100) {
      clock_.Advance(50);
      RunIdleTasks();
      ++turns;
    }
    return turns;
  }
  static std::vector<uint32_t> ReferenceValues(MfsNode* tree) {
    std::vector<uint32_t> values;
    WalkChoiceNodes(
        tree, [](MfsNode* choice, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(choice->value); },
        &values);
    return values;
  }

  vmrtest::FakeClock clock_;
  vmrtest::RecordingHost host_;
  InPlaceEditScope editing_;
  GObj* a_;
  GObj* b_;
  GObj* distance_;
};

TEST_F(InPlaceReferences, AClickedReferenceFliesInOverFramesSetByItsDistance) {
  // The distance from the click to the caret line's centre, and the frames drawn (the highlight shows while
  // 0 < fraction <= 1, from -step in steps of 1 / (20 * distance / 1000), the distance held to 100..500).
  struct Case {
    int distance;
    int frames;
  };
  for (const Case c : {Case{200, 4}, Case{40, 2}, Case{100, 2}, Case{400, 8}, Case{900, 10}}) {
    SCOPED_TRACE(c.distance);
    MfsEditor* editor = NewCaptionEditor(300, 300);
    ASSERT_NE(editor, nullptr);
    // A reference to A, clicked at a point (a text's own bounds would be where it flies from). Where the caret
    // ends up after the insertion: found by inserting once and taking it back.
    ASSERT_EQ(InsertReferenceAtCaret(0, a_), 1);
    // The click lies the distance to the right of the caret line's centre (its height may be odd: the click's
    // half pixel below it adds less than a thousandth of a pixel).
    const Point16 landing = CaretCentre();
    ASSERT_TRUE(SwapEditorUndoState(editor, 0));
    ASSERT_EQ(ReferenceFlyInCount(), 0);
    const Point16 click{int16_t(landing.x + c.distance), int16_t(landing.y)};
    ASSERT_EQ(InsertReferenceAtCaret(0, a_, &click), 1);
    EXPECT_EQ(PlainTextOf(editor->tree), "A");
    EXPECT_EQ(ReferenceFlyInCount(), 1);
    // One turn brings the fraction to 0, one more past 1 takes the record away.
    EXPECT_EQ(TurnsUntilLanded(), c.frames + 2);
    EXPECT_EQ(ReferenceFlyInCount(), 0);
    EXPECT_TRUE(editor->caretShown) << "the caret shows once the reference has landed";
    FreeMfsNode(CloseMfsEditor(editor, 1));
  }
  // A text flies from its own bounds, wherever it was clicked.
  int turns[2] = {};
  for (int i = 0; i < 2; ++i) {
    MfsEditor* editor = NewCaptionEditor(300, 600);
    ASSERT_NE(editor, nullptr);
    const Point16 click{int16_t(distance_->bounds.left + 300 * i), distance_->bounds.top};
    ASSERT_EQ(InsertReferenceAtCaret(0, distance_, &click), 1);
    turns[i] = TurnsUntilLanded();
    FreeMfsNode(CloseMfsEditor(editor, 1));
  }
  EXPECT_EQ(turns[0], turns[1]);
}

// A reference that replaces a selected range flies to the editor's box, one put in at the caret to the caret:
// clicked at the middle of the box the first lands in the fewest frames, and so does the second clicked at
// the caret.
TEST_F(InPlaceReferences, AReferenceReplacingASelectedRangeFliesToTheEditorsBox) {
  for (bool range : {true, false}) {
    SCOPED_TRACE(range ? "over a range" : "at the caret");
    MfsEditor* editor = NewCaptionEditor(100, 300);
    ASSERT_NE(editor, nullptr);
    const std::u16string text(60, u'm');
    InsertTypedText(text.c_str(), static_cast<int32_t>(text.size()));
    // The last letter selected, or the caret before it.
    RouteEditorKey(kEditorKeyLeft, range ? 1 : 0);
    ASSERT_EQ(editor->from != editor->to, range);
    // Where the box and the caret stand after the insertion: found by inserting once and taking it back.
    ASSERT_EQ(InsertReferenceAtCaret(0, a_), 1);
    const Rect16 box = editor->box;
    const Point16 caret = CaretCentre();
    ASSERT_TRUE(SwapEditorUndoState(editor, 0));
    ASSERT_EQ(editor->from != editor->to, range);
    const Point16 middle{int16_t((box.left + box.right) / 2), int16_t((box.top + box.bottom) / 2)};
    ASSERT_GT(std::abs(middle.x - caret.x), 200) << "the box's middle lies far from the caret";
    const Point16 click = range ? middle : caret;
    ASSERT_EQ(InsertReferenceAtCaret(0, a_, &click), 1);
    EXPECT_EQ(ReferenceFlyInCount(), 1);
    // The nearest flight: two frames, a turn to start and one to take the record away.
    EXPECT_EQ(TurnsUntilLanded(), 2 + 2);
    FreeMfsNode(CloseMfsEditor(editor, 1));
  }
}

TEST_F(InPlaceReferences, AStyleGivenToAllOfANewCaptionsTextBecomesTheStyleItKeeps) {
  MfsEditor* editor = NewCaptionEditor(100, 300);
  ASSERT_NE(editor, nullptr);
  GObj* caption = EditedTextObject();
  InsertTypedText(u"ab", 2);
  SelectAllInEditor(editor);
  TextStyle change{};
  change.word[kStyleSize] = 24;
  change.word[kStyleWeight] = 2;
  SetCurrentTextFormat(&change, 1, 0);
  FreeMfsNode(CloseMfsEditor(editor, 1));
  EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleSize], 24);
  // The style words are what a saved document keeps and what the style commands read.
  EXPECT_EQ(caption->textStyle[kStyleSize], 24);
  EXPECT_EQ(caption->textStyle[kStyleWeight], 2);
  EXPECT_EQ(caption->textStyle[kStyleFont], static_cast<uint16_t>(TextObjectPartOf(caption)->format.word[kStyleFont]));
}

TEST_F(InPlaceReferences, CopiedReferencesKeepTheirObjectsInAnotherCaptionOfTheSketch) {
  // The first caption refers to the distance and to A.
  MfsEditor* first = NewCaptionEditor(100, 300);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(InsertReferenceAtCaret(0, distance_), 1);
  ASSERT_EQ(InsertReferenceAtCaret(0, a_), 1);
  SelectAllInEditor(first);
  char* markup = nullptr;
  uint32_t length = 0;
  ClipboardTextRecord texts{};
  ASSERT_TRUE(CopySelectionAsMfs(first, &markup, &length, &texts));
  std::free(texts.utf8);
  std::free(texts.alternative);
  FreeMfsNode(CloseMfsEditor(first, 1));

  // The second refers to B first; the pasted references come after it in its list.
  MfsEditor* second = NewCaptionEditor(100, 400);
  ASSERT_NE(second, nullptr);
  GObj* caption = EditedTextObject();
  ASSERT_EQ(InsertReferenceAtCaret(0, b_), 1);
  ASSERT_TRUE(PasteIntoEditor(markup, second, static_cast<int32_t>(length ? length - 1 : 0), true));
  std::free(markup);
  EXPECT_EQ(ReferenceValues(second->tree), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(PlainTextOf(second->tree), "B100.00 pixelsA");
  EXPECT_TRUE(host_.dialogs.empty());
  FreeMfsNode(CloseMfsEditor(second, 1));
  // Closed, the caption has the three objects as its parents, A among them.
  ASSERT_EQ(caption->constraintIndex, Method::kTextWithReferences);
  EXPECT_EQ(ParentObjectAt(caption, 0), b_);
  EXPECT_EQ(ParentObjectAt(caption, 1), distance_);
  EXPECT_EQ(ParentObjectAt(caption, 2), a_);
}

TEST_F(InPlaceReferences, ReferencesPastedIntoAnotherSketchAreBrokenWithOneAlertARun) {
  MfsEditor* first = NewCaptionEditor(100, 300);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(InsertReferenceAtCaret(0, distance_), 1);
  SelectAllInEditor(first);
  char* markup = nullptr;
  uint32_t length = 0;
  ClipboardTextRecord texts{};
  ASSERT_TRUE(CopySelectionAsMfs(first, &markup, &length, &texts));
  std::free(texts.utf8);
  std::free(texts.alternative);
  FreeMfsNode(CloseMfsEditor(first, 1));
  {
    // Another sketch (current while it lives): each paste keeps the text shown, its reference broken.
    vmrtest::FixtureSketch other;
    for (int paste = 0; paste < 2; ++paste) {
      MfsEditor* editor = NewCaptionEditor(100, 100);
      ASSERT_NE(editor, nullptr);
      ASSERT_TRUE(PasteIntoEditor(markup, editor, static_cast<int32_t>(length ? length - 1 : 0), true));
      EXPECT_EQ(ReferenceValues(editor->tree), (std::vector<uint32_t>{0}));
      EXPECT_EQ(PlainTextOf(editor->tree), "100.00 pixels");
      FreeMfsNode(CloseMfsEditor(editor, 0));
    }
    other.End();
  }
  std::free(markup);
  ASSERT_EQ(host_.dialogs.size(), 1u) << "alert 127 once a run";
}

// The parameter services as the parameters give them: the value with two decimals, and back.
struct TypedValues {
  static MfsNode* Text(GObj* parameter) {
    char16_t text[32] = {};
    const std::string value = std::to_string(MeasurementPartOf(parameter)->value).substr(0, 4);
    for (size_t i = 0; i < value.size(); ++i) text[i] = value[i];
    return NewTextNode(nullptr, text, static_cast<int32_t>(value.size()));
  }
  static int Set(GObj*, const MfsNode* edited) {
    typed.push_back(PlainTextOf(edited));
    return typed.back().find_first_not_of("0123456789.") == std::string::npos ? 1 : 0;
  }
  static inline std::vector<std::string> typed;
};

class ParameterTyping : public InPlaceReferences {
 protected:
  ParameterTyping() {
    TypedValues::typed.clear();
    parameter_ = Calculation(kCalculationParameter);
    RemeasureTextObject(parameter_);
  }
  static InPlaceEditLinkOps Links() {
    InPlaceEditLinkOps ops = InstalledInPlaceEditLinkOps();
    ops.ParameterValueText = TypedValues::Text;
    ops.SetParameterFromText = TypedValues::Set;
    return ops;
  }
  static const BoxedValueData& BoxOf(GObj* parameter) {
    return *BoxedValueOf(DisplayListNode(parameter, kValueDisplayBoxEntry));
  }

  InPlaceEditLinkOpsInstaller links_{Links()};
  GObj* parameter_ = nullptr;
};

TEST_F(ParameterTyping, TheValueBoxFollowsTheTypedTextEscapeDropsItAndEnterHandsItOn) {
  ASSERT_NE(parameter_, nullptr);
  Rect16 box{};
  ASSERT_TRUE(GetLiveReferenceRect(kValueDisplayBoxEntry, parameter_, &box));
  ASSERT_EQ(BeginTextEditing(parameter_, 0, 0, kEditParameterValue), kResultOk);
  MfsEditor* editor = CurrentTextEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(CurrentEditMode(), kEditParameterValue);
  EXPECT_EQ(PlainTextOf(editor->tree), "0.00");
  // The editor sits in the box less its margins; the box hides its value.
  EXPECT_EQ(editor->box.left, box.left + kBoxedValueMarginX);
  EXPECT_EQ(editor->box.top, box.top + kBoxedValueMarginY);
  EXPECT_TRUE(BoxOf(parameter_).flags & kBoxedValueHidden);
  const int16_t right = parameter_->bounds.right;
  RouteEditorKey(kEditorKeyEnd, 0);
  InsertTypedText(u"123456", 6);
  EXPECT_EQ(PlainTextOf(editor->tree), "0.00123456");
  EXPECT_EQ(BoxOf(parameter_).width, editor->tree->width + editor->tree->overhang);
  EXPECT_GT(parameter_->bounds.right, right) << "the text after the box moves right";
  // The text rebuilt while it is edited: the new box is kept in line.
  BuildMeasurementTextTree(parameter_);
  EXPECT_TRUE(BoxOf(parameter_).flags & kBoxedValueHidden);
  EXPECT_EQ(BoxOf(parameter_).width, editor->tree->width + editor->tree->overhang);
  // Escape: nothing handed on, the box shows its value again.
  RouteEditorKey(kEditorKeyEscape, 0);
  EXPECT_EQ(CurrentTextEditor(), nullptr);
  EXPECT_EQ(CurrentEditMode(), kEditNothing);
  EXPECT_TRUE(TypedValues::typed.empty());
  EXPECT_FALSE(BoxOf(parameter_).flags & kBoxedValueHidden);
  EXPECT_EQ(CurrentSketch()->selectionHead, parameter_);

  // Enter with the selection: all of it selected, "p" typed becomes pi and is handed on (no number: a beep).
  ASSERT_EQ(EditSelectedText(), 1);
  editor = CurrentTextEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->from, 0);
  EXPECT_EQ(editor->to, 4);
  InsertTypedText(u"p", 1);
  RouteEditorKey(kEditorKeyEnter, 0);
  EXPECT_EQ(CurrentTextEditor(), nullptr);
  ASSERT_EQ(TypedValues::typed.size(), 1u);
  EXPECT_FALSE(TypedValues::typed[0].empty());
  EXPECT_EQ(TypedValues::typed[0].find('p'), std::string::npos) << "p becomes pi";
  EXPECT_EQ(host_.beeps, 1);
  // A value box not laid out since it changed has no place to give the editor: refused until it is.
  MfsNode* valueBox = DisplayListNode(parameter_, kValueDisplayBoxEntry);
  ASSERT_NE(valueBox, nullptr);
  MarkMfsDirty(valueBox);
  EXPECT_EQ(BeginTextEditing(parameter_, 0, 0, kEditParameterValue), kEditCannotPrepare);
  EXPECT_EQ(CurrentTextEditor(), nullptr);
  SelectGObj(parameter_);
  EXPECT_EQ(EditSelectedText(), 0);
  EXPECT_EQ(CurrentTextEditor(), nullptr);
  RemeasureTextObject(parameter_);
  ASSERT_EQ(BeginTextEditing(parameter_, 0, 0, kEditParameterValue), kResultOk);
  RouteEditorKey(kEditorKeyEscape, 0);
  // Without the parameter services the value cannot be edited.
  InPlaceEditLinkOps without = InstalledInPlaceEditLinkOps();
  without.ParameterValueText = nullptr;
  InPlaceEditLinkOpsInstaller none{without};
  EXPECT_EQ(BeginTextEditing(parameter_, 0, 0, kEditParameterValue), kEditCannotPrepare);
}

}  // namespace in_place_references_test
