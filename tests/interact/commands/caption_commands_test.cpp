// Captions and labels from the commands: several objects labelled from one first label, a caption merged to
// a point, a caption's width handle, and the texts the transformation dialogs show for marked objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calc/measurement_display.h"
#include "foundation/field_descriptor.h"
#include "foundation/idle_tasks.h"
#include "foundation/list_heap.h"
#include "interact/commands/caption_commands.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/edit_commands.h"
#include "interact/commands/label_multiple.h"
#include "interact/tools/caption_tracking.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "render/object_opacity.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "text/labels/label_sequences.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace caption_commands_test {

// A tree's text as plain UTF-8; the tree is freed.
std::string PlainText(MfsNode* tree) {
  // A null tree gets its own text, so a missing text can't pass for an empty one in a comparison.
  if (!tree) return "(null)";
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  // The text is written in two passes: with no buffer WriteMfs just returns the length, and the
  // second call fills a string of that size. The tree is freed afterwards, so a caller must hand
  // over a tree nobody else owns.
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  WriteMfs(tree, text.data(), &options);
  FreeMfsNode(tree);
  return text;
}

// Answers the Label Multiple Objects dialog from a script: the typed first label, then OK or Cancel.
class ScriptedLabelHost : public vmrtest::RecordingHost {
 public:
  // Plays the user's part in the order the dialog would: the offered text is read before the typed
  // one replaces it, and the callback runs after the typing so that it judges the new text. The OK
  // flags are read after that, since the callback is what may change them.
  bool RunDialogByKind(void*, void* callback, int kind, void* data, uint32_t value) override {
    kinds.push_back(kind);
    helpTopics.push_back(value);
    auto* record = static_cast<FieldDescriptor*>(data);
    shownText = record[kLabelDialogText].value.text;
    // copy writes no terminator, so the next line adds it. The typed text must be shorter than
    // kLabelPatternRoom, because the terminator goes at its full length.
    std::u16string(typed).copy(record[kLabelDialogText].value.text, kLabelPatternRoom - 1);
    record[kLabelDialogText].value.text[typed.size()] = 0;
    if (callback) reinterpret_cast<int (*)(FieldDescriptor*)>(callback)(record);
    okFlags = record[kLabelDialogOk].flags;
    // The checkbox is set whatever the outcome; the returned confirm is what tells the command
    // whether the dialog ended with OK or Cancel.
    record[kLabelDialogShowLabels].value.integer = showLabels;
    return confirm;
  }

  std::u16string typed;
  int showLabels = 1;
  bool confirm = true;
  std::vector<int> kinds;
  std::vector<uint32_t> helpTopics;
  std::u16string shownText;
  uint32_t okFlags = 0;
};

class CaptionCommands : public ::testing::Test {
 protected:
  // The label pattern is a buffer outside the sketch that outlives each test, so its text is kept
  // here and written back in TearDown. The alphabets must be loaded before a point is labelled, as
  // automatic labels are drawn from them.
  void SetUp() override {
    LoadLabelAlphabets(sketch_.sketch());
    saved_ = CurrentLabelPattern();
  }
  void TearDown() override {
    saved_.copy(CurrentLabelPattern(), kLabelPatternRoom - 1);
    CurrentLabelPattern()[saved_.size()] = 0;
  }

  // The position is written straight into the geometry, so the recomputation has to follow before
  // anything reads the point's derived state.
  GObj* Point(double x, double y) {
    GObj* p = sketch_.AddFreePoint();
    PointGeometryOf(p).position = {x, y};
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  // Each call uses up the next automatic label, so the order of the calls decides the names: the
  // first point is A, the second B.
  GObj* LabelledPoint(double x, double y) {
    GObj* p = Point(x, y);
    BuildObjectLabel(p, kLabelAutomatic, nullptr, 0, 0);
    return p;
  }
  // A free caption with its top-left corner at (x, y).
  static GObj* Caption(int16_t x, int16_t y, const char16_t* markup) {
    // The checks here are EXPECT_ ones because a Google Test ASSERT_ returns without a value and
    // can't stand in a function that returns one. The bounds are fitted to the measured text
    // before the recomputation.
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    EXPECT_EQ(ParseMfs(&options, &tree, markup, int32_t(std::char_traits<char16_t>::length(markup))), kMfsParseOk);
    TextContent content{tree, {}, x, y};
    GObj* caption = NewFreeCaption(&content);
    EXPECT_NE(caption, nullptr);
    FitTextObjectBounds(caption);
    RecomputeGObj(caption, nullptr, 0);
    return caption;
  }
  // The order of the list is the order of selection, which some commands depend on. Whatever was
  // selected before is dropped first.
  static void Select(std::initializer_list<GObj*> objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
  }
  // An object without a label text gives an empty string, so tests can compare unlabelled objects
  // too.
  static std::u16string Label(GObj* object) {
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    return std::u16string(text ? text : u"", size_t(length));
  }
  // The label the next point would get automatically.
  static std::u16string NextAutomatic() {
    // Asking for the next label advances the sketch's counters, so they are copied aside and put
    // back; the call can be repeated without using up a label. CopyLabelAlphabetTable takes the
    // destination first.
    LabelCounterTable saved;
    CopyLabelAlphabetTable(saved, CurrentSketch()->labels.counters);
    char16_t label[kAutoLabelRoom] = {};
    NextAutoLabel(label, static_cast<int>(ObjClass::kPoint));
    CopyLabelAlphabetTable(CurrentSketch()->labels.counters, saved);
    return label;
  }
  // A tree without a paragraph node reads as width 0, so a test that expects a positive width also
  // proves that the paragraph exists.
  static int WrapOf(GObj* caption) {
    const MfsNode* paragraph = FindParagraphNode(TextObjectPartOf(caption)->tree);
    return paragraph ? ParagraphWrapWidth(paragraph) : 0;
  }

  // Members are built from top to bottom and destroyed from bottom to top. The sketch therefore
  // goes while the text port, the host and the installed kinds are still there; a new scope its
  // objects rely on belongs above it.
  vmrtest::QueuedRefreshesCleared refreshes_;
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CaptionClassScope captions_;  // before the sketch: its objects are freed by their own class
  CommandLayerScope commands_;
  CaptionTrackingScope tracking_;
  vmrtest::FixtureBoxes boxes_;
  vmrtest::FakeTextPort port_;
  ScriptedLabelHost host_;
  vmrtest::FixtureSketch sketch_;
  std::u16string saved_;
};

// One run of the dialog: the label typed, the labels the three points should then have in
// selection order, and the automatic label a fourth point would get.
struct LabelRun {
  const char16_t* typed;
  std::vector<std::u16string> labels;
  const char16_t* nextAutomatic;
};

// Typing D continues the alphabet through E and F and moves the automatic sequence on to G. Typing
// P1 counts up its number instead and leaves the automatic sequence at D, the letter after the A,
// B and C given at the start.
TEST_F(CaptionCommands, SeveralObjectsTakeTheSequenceOfTheFirstLabel) {
  const LabelRun runs[] = {
      {u"D", {u"D", u"E", u"F"}, u"G"},
      {u"P1", {u"P1", u"P2", u"P3"}, u"D"},
  };
  for (const LabelRun& run : runs) {
    // Alphabets loaded anew for each run start the automatic labels at A again. Without that the
    // second run's points would carry on from the first run's letters and the offered label would
    // not be A.
    vmrtest::FixtureSketch sketch;
    LoadLabelAlphabets(sketch.sketch());
    GObj* a = LabelledPoint(10, 10);
    GObj* b = LabelledPoint(20, 10);
    GObj* c = LabelledPoint(30, 10);
    ASSERT_EQ(Label(c), u"C");
    Select({a, b, c});
    host_.typed = run.typed;
    EXPECT_EQ(CommandActionAt(CommandActionIndex::kLabel)(0), kResultOk);
    EXPECT_EQ(host_.shownText, u"A");  // the first selected object's own label is offered
    EXPECT_EQ((std::vector<std::u16string>{Label(a), Label(b), Label(c)}), run.labels);
    // Only the first label was typed, yet the ones derived from it count as given labels too, not
    // as automatic ones.
    EXPECT_EQ(LabelOf(b)->level, kLabelGiven);
    EXPECT_TRUE(IsLabelShown(a));
    EXPECT_EQ(NextAutomatic(), run.nextAutomatic);
  }
  // Two runs give two entries: the dialog appears once for the whole selection, not once for each
  // object.
  EXPECT_EQ(host_.kinds, (std::vector<int>{kLabelMultipleDialogKind, kLabelMultipleDialogKind}));
  EXPECT_EQ(host_.helpTopics.front(), uint32_t(kLabelMultipleHelpTopic));
}

// The points are made without labels, so the offered A has to be worked out rather than read from
// the first object. Two spaces count as blank, and confirm is false to play Cancel.
TEST_F(CaptionCommands, ABlankFirstLabelDisablesOkAndCancelChangesNothing) {
  GObj* a = Point(10, 10);
  GObj* b = Point(20, 10);
  Select({a, b});
  host_.typed = u"  ";
  host_.confirm = false;
  EXPECT_EQ(LabelMultipleObjectsCommand(), kResultCancelled);
  EXPECT_EQ(host_.shownText, u"A");  // the label a would get automatically, counters untouched
  EXPECT_EQ(host_.okFlags & 3u, 2u);
  EXPECT_EQ(NextAutomatic(), u"A");
  EXPECT_EQ(Label(a), u"");
  // PlainText would answer "(null)" for a missing tree, so the empty string shows that a blank
  // pattern still yields a tree, one without text.
  EXPECT_EQ(PlainText(LabelExampleText(CurrentLabelPattern())), "");
}

// The merged text is a third object with the point and the caption as parents, in that order even
// though the caption was selected first. The caption itself stays shown and in place while the
// merged text follows the point.
TEST_F(CaptionCommands, AMergedTextFollowsItsPointAndUndoRemovesIt) {
  GObj* caption = Caption(300, 300, u"<T'Hello'>");
  GObj* p = Point(100, 80);
  const Rect16 captionBounds = caption->bounds;
  Select({caption, p});
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kMergeTextToPoint)(0), kResultOk);
  GObj* merged = CurrentSketch()->selectionHead;
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->constraintIndex, Method::kTextOnPoint);
  EXPECT_EQ(merged->genus, Genus::kLinkedText);
  EXPECT_EQ(vmrtest::FixtureSketch::ChildrenOf(p).back(), merged);
  uint32_t count = 0;
  const uint32_t* parents = ListElements(merged->parents, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(parents[0], p->handle);
  EXPECT_EQ(parents[1], caption->handle);
  const Rect16 b = merged->bounds;
  // The centre is taken from whole-pixel bounds, where halving can lose a half, hence the
  // tolerance of one pixel.
  EXPECT_LE(std::abs((b.left + b.right) / 2 - 100), 1);
  EXPECT_LE(std::abs((b.top + b.bottom) / 2 - 80), 1);
  // The point moves from (100, 80) to (200, 130), so the merged bounds must shift by exactly 100
  // and 50 with their width unchanged. The point is recomputed first and its dependents after it,
  // so that they read the new position.
  PointGeometryOf(p).position = {200, 130};
  RecomputeGObj(p, nullptr, 0);
  RecomputeDependents(p);
  EXPECT_EQ(merged->bounds.left, b.left + 100);
  EXPECT_EQ(merged->bounds.top, b.top + 50);
  EXPECT_EQ(merged->bounds.right, b.right + 100);
  EXPECT_EQ(caption->bounds.left, captionBounds.left);
  EXPECT_EQ(caption->bounds.top, captionBounds.top);
  EXPECT_EQ(caption->hiddenState, kShown);
  // One undo step removes the merged text and leaves both of its sources in the list.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(sketch_.ListOrder() == (std::vector<GObj*>{caption, p}));
}

// A colour given to a caption (here the colour its word holds already, beside a point whose colour changes)
// restyles its text; Undo gives the text back as it was, its paragraph element included, and Redo gives the
// coloured text again.
TEST_F(CaptionCommands, UndoOfAColourGivesACaptionItsTextBackWhole) {
  // Writes the markup, with its element tags, where PlainText gives just the words. The tree still
  // belongs to the caption, so it isn't freed; a negative count from WriteMfs becomes an empty
  // string.
  auto markup = [](const GObj* caption) {
    const MfsNode* tree = TextObjectPartOf(caption)->tree;
    MfsWriteOptions options{nullptr, nullptr, 0, kEncodingWindowsLatin};
    std::string text(static_cast<size_t>(std::max(WriteMfs(tree, nullptr, &options), 0)), '\0');
    WriteMfs(tree, text.data(), &options);
    return text;
  };
  GObj* caption = Caption(300, 300, u"<VL<T'ab'>>");
  GObj* p = Point(100, 80);
  const uint32_t rgb = caption->colour & 0xFFFFFF;
  // Flipping the middle byte makes the point's colour differ from the caption's whatever that is:
  // 0x000000 becomes 0x00FF00. The top byte of the colour field is kept. The command then has a
  // real change to make on the point and none on the caption's word.
  p->colour = (p->colour & 0xFF000000u) | (rgb ^ 0x00FF00u);
  const std::string before = markup(caption);
  ASSERT_NE(before.find("<VL"), std::string::npos) << before;
  Select({caption, p});
  // The record takes the lowest byte first: an rgb of 0x123456 gives 0x56, 0x34, 0x12.
  const ColourRecord same = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16),
                             0};
  SetSelectionColor(&same, 0);
  const std::string coloured = markup(caption);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(markup(caption), before);
  EXPECT_EQ(p->colour & 0xFFFFFF, rgb ^ 0x00FF00u);
  // ApplyUndoEntry goes back with 1 and forward with 0, so this redoes the colouring; both objects
  // must follow together.
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(markup(caption), coloured);
  EXPECT_EQ(p->colour & 0xFFFFFF, rgb);
}

// The selection order is the reverse of the earlier merge test, and the merge accepts it. The
// caption is hidden by hand before the offer, so that a Yes has to show it again as well as select
// it; a No leaves the merged text selected.
TEST_F(CaptionCommands, ReturningFromAMergedTextSelectsItsCaption) {
  GObj* caption = Caption(300, 300, u"<T'Hello'>");
  GObj* p = Point(100, 80);
  Select({p, caption});
  ASSERT_EQ(MergeTextToPointCommand(0), kResultOk);
  GObj* merged = CurrentSketch()->selectionHead;
  HideShowGObj(caption, kHiddenByUser, 0);
  host_.answer = false;
  OfferUnmergeTextFromPoint(merged);
  ASSERT_EQ(host_.questions.size(), 1u);
  EXPECT_EQ(host_.questions[0].title, u"Merged Text");
  EXPECT_EQ(CurrentSketch()->selectionHead, merged);
  host_.answer = true;
  OfferUnmergeTextFromPoint(merged);
  EXPECT_EQ(CurrentSketch()->selectionHead, caption);
  EXPECT_EQ(caption->nextSelected, nullptr);
  EXPECT_EQ(caption->hiddenState, kShown);
  OfferUnmergeTextFromPoint(caption);  // not merged: nothing asked
  EXPECT_EQ(host_.questions.size(), 2u);
}

// With the right edge at 200 and the bottom at 140, the handle covers 195 to 200 across and 135 to
// 140 down, edges included. One pixel outside on the left, top or right misses. The bounds are set
// by hand so that font measurement has no say.
TEST_F(CaptionCommands, TheWidthHandleIsTheCaptionsBottomRightSquare) {
  GObj* caption = Caption(100, 100, u"<T'Hello'>");
  caption->bounds = {100, 100, 200, 140};
  EXPECT_EQ(HitCaptionResizeHandle(caption, {195, 135}), 0);  // not selected
  Select({caption});
  const struct {
    Point16 at;
    int hit;
  } cases[] = {{{195, 135}, 1}, {{200, 140}, 1}, {{194, 135}, 0}, {{195, 134}, 0}, {{201, 140}, 0}};
  for (const auto& c : cases) EXPECT_EQ(HitCaptionResizeHandle(caption, c.at), c.hit) << c.at.x << "," << c.at.y;
}

TEST_F(CaptionCommands, DraggingTheWidthHandleWrapsAndUndoRestores) {
  GObj* caption = Caption(100, 100, u"<T'one two three four five six'>");
  // The wrap width changes the tree alone; the text must be measured again and the bounds fitted
  // to it before they are used as the starting size.
  ASSERT_TRUE(SetParagraphWrap(&TextObjectPartOf(caption)->tree, 0, 80));
  RemeasureTextObject(caption);
  FitTextObjectBounds(caption);
  Select({caption});
  const Rect16 before = caption->bounds;
  HoverEvent hover{PackPoint(before.right, before.bottom), 0, nullptr, 0, nullptr};
  ASSERT_EQ(CaptionHoverHandler(caption, &hover), 1);
  EXPECT_EQ(hover.hoverKind, 27);
  ASSERT_NE(hover.callback, nullptr);
  uint32_t point = PackPoint(before.right, before.bottom);
  int32_t kind = 0;
  ASSERT_EQ(hover.callback(caption, &point, 0, TrackingCode::kPress, nullptr, &kind), 1);
  EXPECT_EQ(kind, 28);
  // The pointer goes to x = 0, far left of the caption's left edge at 100, which would make the
  // width negative. The wrap width stops at 10 instead.
  point = PackPoint(0, before.bottom);
  hover.callback(caption, &point, 0, TrackingCode::kPressedMove, nullptr, &kind);
  EXPECT_EQ(WrapOf(caption), 10);
  // The release ends the drag. Narrower lines make the caption taller, and one undo step then
  // restores the wrap width and the bounds together.
  hover.callback(caption, &point, 0, TrackingCode::kRelease, nullptr, &kind);
  EXPECT_GT(caption->bounds.bottom - caption->bounds.top, before.bottom - before.top);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(caption->bounds.left, before.left);
  EXPECT_EQ(caption->bounds.top, before.top);
  EXPECT_EQ(caption->bounds.bottom, before.bottom);
  EXPECT_EQ(WrapOf(caption), 80);
}

TEST_F(CaptionCommands, PressingAReferenceFlashesAHiddenPointUntilTheRelease) {
  vmrtest::FakeClock clock;
  const int32_t fade = GetFadeAmount();
  GObj* p = LabelledPoint(40, 40);
  ListOffset parents = 0;
  ListHeapAppend(&parents, p->handle);
  MfsNode* tree = nullptr;
  MfsParseOptions options = kMfsParseWide;
  const char16_t markup[] = u"<H<T'see '><?0x1>>";
  // std::size counts the literal's terminating zero, which is not part of the markup, hence the
  // minus one.
  ASSERT_EQ(ParseMfs(&options, &tree, markup, int32_t(std::size(markup) - 1)), kMfsParseOk);
  TextContent content{tree, {}, 100, 50};
  uint16_t status = 0;
  GObj* caption = NewGObj(kShown, Method::kTextWithReferences, parents, &content, 0, 1, 0, &status);
  ASSERT_NE(caption, nullptr);
  RecomputeGObj(caption, nullptr, 0);
  // The point is hidden after the caption is built, so the press has to show it for the flash and
  // the release has to hide it again.
  p->hiddenState = kHiddenByUser;
  Rect16 rect{};
  const uint32_t word = kReferenceNodeWord;  // the first reference's node word
  ASSERT_TRUE(GetLiveReferenceRect(word, caption, &rect));
  uint32_t point = PackPoint(int16_t((rect.left + rect.right) / 2), int16_t((rect.top + rect.bottom) / 2));
  HoverEvent hover{point, 0, nullptr, 0, nullptr};
  ASSERT_EQ(CaptionHoverHandler(caption, &hover), 1);
  EXPECT_EQ(hover.hoverKind, 30);
  int32_t kind = 0;
  ASSERT_EQ(hover.callback(caption, &point, 0, TrackingCode::kPress, nullptr, &kind), 1);
  EXPECT_EQ(kind, 31);
  // The stored value is the node word plus one, which leaves 0 free to mean that no reference is
  // highlighted, as checked after the release.
  EXPECT_EQ(TextObjectPartOf(caption)->highlightedReference, int32_t(word + 1));
  std::vector<int32_t> fades{GetFadeAmount()};
  EXPECT_EQ(p->hiddenState, kShown);
  for (int i = 0; i < 2; ++i) {
    clock.Advance(50);
    RunIdleTasks();
    fades.push_back(GetFadeAmount());
  }
  // The hidden point comes up in quarter steps. Level 0.25 gives floor(0.25 x 22 + 0.5) = 6 and a
  // fade of 21 - 6 = 15; level 0.5 gives 11 and 10; level 0.75 gives 17 and 4.
  EXPECT_EQ(fades, (std::vector<int32_t>{15, 10, 4}));
  EXPECT_TRUE(p->hotFlags & kHotFlagFading);
  hover.callback(caption, &point, 0, TrackingCode::kRelease, nullptr, &kind);
  EXPECT_EQ(p->hiddenState, kHiddenByUser);
  EXPECT_FALSE(p->hotFlags & kHotFlagFading);
  EXPECT_EQ(TextObjectPartOf(caption)->highlightedReference, 0);
  SetFadeAmount(fade);
}

// A shown object starts its flash dimming from full strength: its first step is three quarters strong.
TEST_F(CaptionCommands, PressingAReferenceToAShownPointStartsItsFlashDimming) {
  vmrtest::FakeClock clock;
  const int32_t fade = GetFadeAmount();
  GObj* p = LabelledPoint(40, 40);
  ListOffset parents = 0;
  ListHeapAppend(&parents, p->handle);
  MfsNode* tree = nullptr;
  MfsParseOptions options = kMfsParseWide;
  const char16_t markup[] = u"<H<T'see '><?0x1>>";
  ASSERT_EQ(ParseMfs(&options, &tree, markup, int32_t(std::size(markup) - 1)), kMfsParseOk);
  TextContent content{tree, {}, 100, 50};
  uint16_t status = 0;
  GObj* caption = NewGObj(kShown, Method::kTextWithReferences, parents, &content, 0, 1, 0, &status);
  ASSERT_NE(caption, nullptr);
  RecomputeGObj(caption, nullptr, 0);
  Rect16 rect{};
  ASSERT_TRUE(GetLiveReferenceRect(kReferenceNodeWord, caption, &rect));
  uint32_t point = PackPoint(int16_t((rect.left + rect.right) / 2), int16_t((rect.top + rect.bottom) / 2));
  HoverEvent hover{point, 0, nullptr, 0, nullptr};
  ASSERT_EQ(CaptionHoverHandler(caption, &hover), 1);
  int32_t kind = 0;
  ASSERT_EQ(hover.callback(caption, &point, 0, TrackingCode::kPress, nullptr, &kind), 1);
  // Level 0.75: c = floor(0.75 x 22 + 0.5) = 17, fade level 21 - 17.
  EXPECT_TRUE(p->hotFlags & kHotFlagFading);
  std::vector<int32_t> fades{GetFadeAmount()};
  clock.Advance(50);
  RunIdleTasks();
  fades.push_back(GetFadeAmount());
  // The second step goes down to level 0.5: floor(0.5 x 22 + 0.5) = 11, and 21 - 11 = 10. The
  // hidden point of the test above passes the same fades in the opposite direction.
  EXPECT_EQ(fades, (std::vector<int32_t>{4, 10}));
  hover.callback(caption, &point, 0, TrackingCode::kRelease, nullptr, &kind);
  EXPECT_EQ(p->hiddenState, kShown);
  SetFadeAmount(fade);
}

// With no mark the dialog text is null, so it is compared directly rather than through PlainText.
// Once the point is marked, the same object is named by its role in the dialog text and by its
// kind in the mark's own text.
TEST_F(CaptionCommands, TransformTextsNameTheMarkedObjects) {
  GObj* a = LabelledPoint(10, 10);
  EXPECT_EQ(TransformDialogItemText(0, 0, 30, 0), nullptr);  // nothing marked
  ASSERT_EQ(MarkForTransform(MarkSlotIndex::kCentre, a, nullptr, 0), 1);
  EXPECT_EQ(PlainText(TransformDialogItemText(0, 0, 30, 0)), "About Center A");
  EXPECT_EQ(PlainText(MarkedObjectText(MarkSlotIndex::kCentre)), "Point A");
  // The mark is cleared while its object still exists; the sketch frees the point after the test
  // body.
  ClearMark(MarkSlotIndex::kCentre);
}

}  // namespace caption_commands_test
