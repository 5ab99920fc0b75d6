// The smaller parts of text objects: fills in a colour, live values with fixed boxes, check boxes inside
// text, the recent fonts, text styles of older documents, the baselines two texts line up by, captions with
// references written for older formats and stored captions whose references name no parent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "platform/frame_control.h"
#include "render/text_draw.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_sketch.h"
#include "tests/text/caption_fixture.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/text_runs.h"
#include "text/objects/caption_methods.h"
#include "text/objects/check_boxes.h"
#include "text/objects/live_references.h"
#include "text/objects/live_values.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/styles/recent_fonts.h"
#include "text/styles/text_style_ops.h"
#include "text/text_services.h"

namespace text_object_parts_test {

using mfstest::Parse;
using mfstest::PlainText;
using vmrtest::RecordedCall;

// CaptionTest brings the sketch and the fake port; this adds captions that are ready to be
// measured and a view of the recorded fills. The fake font's ascent of 12 is behind the heights
// expected in the tests below.
class TextObjectParts : public texttest::CaptionTest {
 protected:
  // The parsed tree is released into AddCaption, so the caption takes it over and nothing here
  // frees it. Fitting the bounds also lays the tree out, which the baseline test needs: it reads a
  // fraction's ascent straight after this call.
  GObj* Caption(std::u16string_view markup, int16_t x, int16_t y, ConstraintIndex method = Method::kFree,
                GenusIndex genus = Genus::kCaption, std::initializer_list<GObj*> parents = {}) {
    GObj* caption = AddCaption(Parse(markup).release(), x, y, method, genus, parents);
    FitTextObjectBounds(caption);
    return caption;
  }
  // Rectangles recorded without a brush are skipped, since they fill nothing. The result holds
  // copies in drawing order, covering all that was drawn since the recording was last cleared.
  std::vector<RecordedCall> Fills() {
    std::vector<RecordedCall> fills;
    for (const RecordedCall& call : port_.recording().calls())
      if (call.kind == RecordedCall::kRects && call.brush) fills.push_back(call);
    return fills;
  }
};

TEST_F(TextObjectParts, AFillInAColourLeavesTheContextsStyleAsItWas) {
  TextStyle style{};
  style.word[kStyleSize] = 14;
  style.word[kStyleRed] = 1;  // black
  style.word[kStyleGreen] = 1;
  style.word[kStyleBlue] = 1;
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), &style, 0, 0);
  // Copied by value, because the fill receives the context's own text part by pointer and could
  // change its style in place.
  const TextStyle before = context.text.Style;
  FillRectInColour({10, 20, 30, 25}, &context.text, 0x3366CC);
  EXPECT_EQ(std::memcmp(&context.text.Style, &before, sizeof before), 0);
  const std::vector<RecordedCall> fills = Fills();
  ASSERT_EQ(fills.size(), 1u);
  // Colours are packed with red in the lowest byte: 0x3366CC gives red 0xCC, green 0x66 and blue
  // 0x33. The rectangle is left, top, right, bottom, so 10 to 30 and 20 to 25 become a size of 20
  // by 5.
  EXPECT_EQ(fills[0].brushColour, QColor(0xCC, 0x66, 0x33));
  EXPECT_EQ(fills[0].bounds, QRectF(10, 20, 20, 5));
}

TEST_F(TextObjectParts, ABoxedValueIsFilledInTheBackgroundColourOnlyWithASketchCurrent) {
  port_.port()->BackgroundColour = 0x102030;
  MfsNode* box = NewLiveValueNode(nullptr);
  ASSERT_NE(box, nullptr);
  NewTextNode(box, u"7", 1);
  // The 40 is the baseline, not the top: the fill has to start edgeAscent above it and reach
  // descent below it. The layout must come before the drawing, as it gives the box the sizes that
  // are used here.
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 0, 40);
  LayoutMfsTree(box, &context);
  DrawMfsNode(box, &context);
  std::vector<RecordedCall> fills = Fills();
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].brushColour, QColor(0x30, 0x20, 0x10));
  EXPECT_EQ(fills[0].bounds, QRectF(0, 40 - box->edgeAscent, box->width, box->edgeAscent + box->descent));
  // Without clearing, the fill of the first drawing would still be in the list and the check for
  // no fills would fail.
  port_.recording().clear();
  {
    // The tree, the port and its background colour stay the same; only the current sketch is null,
    // so a missing fill can have no other cause.
    CurrentSketchScope none(nullptr);
    DrawMfsNode(box, &context);
  }
  EXPECT_TRUE(Fills().empty());
  FreeMfsNode(box);
}

TEST_F(TextObjectParts, AFixedBoxOutlivesLayoutUntilAMeasureIsGivenAgain) {
  MfsNode* live = NewMfsNode(kMfsLiveValue, nullptr, 0);
  ASSERT_NE(live, nullptr);
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 0, 0);
  // The arguments are width, ascent and descent. The ascent also becomes the edge ascent, so 20 is
  // expected in both fields after the layout. The node is only marked dirty here; the sizes are
  // checked once the layout has run.
  SetLiveNodeFixedBox(live, 33, 20, 4);
  EXPECT_EQ(live->layoutState, kMfsDirty);
  LayoutMfsTree(live, &context);
  EXPECT_EQ(live->width, 33);
  EXPECT_EQ(live->ascent, 20);
  EXPECT_EQ(live->edgeAscent, 20);
  EXPECT_EQ(live->descent, 4);
  // Giving a measure replaces the fixed box and marks the node dirty again, otherwise the next
  // layout could keep the 33. The function sets nothing but the width, so the width alone is
  // checked afterwards.
  SetLiveNodeMeasure(live, [](MfsNode* node, MfsDrawContext*) {
    node->width = 7;
    return 1;
  });
  EXPECT_EQ(live->layoutState, kMfsDirty);
  LayoutMfsTree(live, &context);
  EXPECT_EQ(live->width, 7);
  FreeMfsNode(live);
}

// Records the check boxes drawn.
class RecordingFrameControls : public FrameControlPainter {
 public:
  // Registering happens while previous_ is initialised. Members are built in the order they are
  // declared, so boxes, declared above previous_, already exists when the painter becomes
  // reachable. Keep that order.
  RecordingFrameControls() : previous_(SetFrameControlPainter(this)) {}
  // Puts the earlier painter back before the members go, so no later drawing can reach a destroyed
  // recorder. Recorders must therefore end in the reverse order of their creation.
  ~RecordingFrameControls() override { SetFrameControlPainter(previous_); }
  void PaintCheckBox(QPainter*, const QRect& rect, uint32_t state) override { boxes.push_back({rect, state}); }
  struct Box {
    QRect rect;
    uint32_t state;
  };
  std::vector<Box> boxes;

 private:
  // Held only to be put back; it is neither called nor deleted here.
  FrameControlPainter* previous_;
};

TEST_F(TextObjectParts, ACheckBoxIsSizedFromTheFontAndDrawnInItsStateAndPressLook) {
  RecordingFrameControls controls;
  MfsNode* box = NewCheckBoxNode();
  ASSERT_NE(box, nullptr);
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 100, 50);
  LayoutMfsTree(box, &context);
  // The fake font's ascent 12: 12 + 1 wide, 9 above the baseline, 3 below.
  EXPECT_EQ(box->width, 13);
  EXPECT_EQ(box->ascent, 9);
  EXPECT_EQ(box->descent, 3);
  // State and press look are separate inputs that end up in one set of flags: ticked and hot gives
  // transparent, checked and hot together. The transparent flag is expected in each row, even for
  // an empty box at rest.
  struct Case {
    uint16_t state, press;
    uint32_t flags;
  } cases[] = {
      {kCheckBoxEmpty, 0, kFrameTransparent},
      {kCheckBoxTicked, kCheckBoxHot, kFrameTransparent | kFrameChecked | kFrameHot},
      {kCheckBoxThirdState, kCheckBoxPushed, kFrameTransparent | kFrameThreeState | kFramePushed},
  };
  // The box is laid out once, before the loop, since its state and press look do not enter its
  // size. QRect's corners are inclusive, so a rectangle that ends before (112, 53) is expected
  // with the corner (111, 52).
  for (const Case& c : cases) {
    *CheckBoxOf(box) = {c.state, c.press};
    controls.boxes.clear();
    DrawMfsNode(box, &context);
    ASSERT_EQ(controls.boxes.size(), 1u);
    EXPECT_EQ(controls.boxes[0].state, c.flags);
    // Inset by the minimum line thickness: (101, 42) to (112, 53).
    EXPECT_EQ(controls.boxes[0].rect, QRect(QPoint(101, 42), QPoint(111, 52)));
  }
  FreeMfsNode(box);
}

// The list holds six fonts, newest first. After fonts 1 to 6 it reads 6, 5, 4, 3, 2, 1; using 1
// again moves it to the front, giving 1, 6, 5, 4, 3, 2; font 7 then pushes out 2 and leaves 7, 1,
// 6, 5, 4, 3.
TEST_F(TextObjectParts, TheSeventhRecentFontTakesThePlaceOfTheLeastRecentlyUsed) {
  int told = 0;
  void* listener = AddRecentFontListener([](void* user) { ++*static_cast<int*>(user); }, &told);
  ASSERT_NE(listener, nullptr);
  for (int16_t font = 1; font <= 6; ++font) AddRecentFont(font, 100u + font, u"Face");
  AddRecentFont(1, 101, u"Face");  // font 2 is now the least recently used
  AddRecentFont(7, 107, u"Seventh");
  // Six first uses, one repeated use and one replacement make eight calls: moving a known font to
  // the front is reported like adding a new one.
  EXPECT_EQ(told, 8);
  std::vector<int> order;
  // A null entry marks the end of the list, so the loop needs no count.
  for (int i = 0; GetRecentFont(i); ++i) order.push_back(GetRecentFont(i)->font);
  EXPECT_EQ(order, (std::vector<int>{7, 1, 6, 5, 4, 3}));
  EXPECT_EQ(std::u16string(GetRecentFont(0)->face), u"Seventh");
  EXPECT_EQ(GetRecentFont(6), nullptr);
  // The listener holds the address of the local counter, so it has to go before the test returns.
  // The font added next shows that it is no longer called.
  RemoveRecentFontListener(listener);
  AddRecentFont(2, 102, u"Face");
  EXPECT_EQ(told, 8);
  // Through the current text format, by font-table positions.
  CurrentTextFormat().AddRecentFont(40);
  EXPECT_EQ(CurrentTextFormat().GetRecentFont(0), 40);
  EXPECT_EQ(CurrentTextFormat().GetRecentFont(6), -1);
}

TEST_F(TextObjectParts, OlderDocumentsStyleBitsBecomeWholeStylesAndBack) {
  TextStyle style{};
  style.word[kStyleFont] = 5;
  style.word[kStyleLevel] = 3;
  TextStyleFromStyleBits(&style, {18, kStyleBitBold | kStyleBitUnderline});
  // The font 5 is kept and the size 18 comes from the record, while the level of 3 put in
  // beforehand is overwritten. Bold and underline show as the two words of 2; a style that was
  // mostly zero comes out with its words filled in.
  const int16_t expected[kTextStyleWordCount] = {5, 18, 2, 1, 2, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i < kTextStyleWordCount; ++i) EXPECT_EQ(style.word[i], expected[i]) << i;
  const StyleBitsRecord back = TextStyleBitsFromStyle(style);
  EXPECT_EQ(back.size, 18);
  EXPECT_EQ(back.bits, kStyleBitBold | kStyleBitUnderline);
}

TEST_F(TextObjectParts, TwoTextsLineUpByTheirBaselinesAndAFractionStartMovesTheOther) {
  GObj* a = Caption(u"<T'ab'>", 0, 100);
  GObj* b = Caption(u"<T'cd'>", 50, 30);
  double ya = 0, yb = 0;
  ASSERT_EQ(GetTextObjectOrigin(a, b, &ya, &yb), 1);
  // A baseline is the caption's y plus the ascent of 12 plus 2: 100 gives 114 and 30 gives 44.
  EXPECT_EQ(ya, 100 + 12 + 2);
  EXPECT_EQ(yb, 30 + 12 + 2);
  GObj* fraction = Caption(u"</<T'1'><T'2'>>", 0, 0);
  const int ascent = TextObjectPartOf(fraction)->tree->ascent;
  // The second text decides the first one's line: before a fraction, a lines up at 114 - 6 = 108
  // instead of 114, although a itself has not changed.
  ASSERT_EQ(GetTextObjectOrigin(a, fraction, &ya, &yb), 1);
  EXPECT_EQ(ya, 100 + 12 + 2 - 6) << "the text raised by half its ascent";
  EXPECT_EQ(yb, ascent + 2);
  // Asking for the origin does not lay a tree out, so one dirty tree of the two is enough for a
  // result of 0.
  TextObjectPartOf(b)->tree->layoutState = kMfsDirty;
  EXPECT_EQ(GetTextObjectOrigin(a, b, &ya, &yb), 0);
}

TEST_F(TextObjectParts, OlderFormatsGetAPlainCaptionWhenAReferredClassCannotBeReferredToThere) {
  GObj* point = sketch_.AddFreePoint();
  GObj* table = sketch_.Add(ObjClass::kTable, Method::kFree, Genus::kValueTable);
  GObj* toPoint = Caption(u"<H<?0x1>>", 0, 0, Method::kTextWithReferences, Genus::kLinkedText, {point});
  GObj* toTable = Caption(u"<H<?0x1>>", 0, 0, Method::kTextWithReferences, Genus::kLinkedText, {table});
  EXPECT_EQ(GObjClassOf(ObjClass::kCaption).WriteExtraRecords, TransferTextObjectRefs);
  for (uint32_t format : {4u, 5u}) {
    for (GObj* caption : {toPoint, toTable}) {
      FlattenContext context{};
      context.settings.formatVersion = format;
      // Taken before the first call, which may set the field to 0; the second call has to bring
      // back this same offset.
      const ListOffset parents = caption->parents;
      // Only format 4 together with a table as parent loses the references. A point can be
      // referred to there, and format 5 takes both.
      const bool plain = format == 4 && caption == toTable;
      EXPECT_EQ(TransferTextObjectRefs(&context, caption, 0), plain ? kResultSavedWithLoss : kResultOk);
      EXPECT_EQ(caption->constraintIndex, plain ? Method::kFree : Method::kTextWithReferences);
      EXPECT_EQ(caption->genus, plain ? Genus::kCaption : Genus::kLinkedText);
      EXPECT_EQ(caption->parents, plain ? 0u : parents);
      // The last argument 0 prepares the caption and 1 undoes that. Both captions are used again
      // for format 5, so an incomplete undo would also spoil the next pass.
      EXPECT_EQ(TransferTextObjectRefs(&context, caption, 1), kResultOk);
      EXPECT_EQ(caption->constraintIndex, Method::kTextWithReferences);
      EXPECT_EQ(caption->genus, Genus::kLinkedText);
      EXPECT_EQ(caption->parents, parents);
    }
  }
}

TEST_F(TextObjectParts, AStoredCaptionWhoseReferencesNameNoParentKeepsTheirText) {
  GObj* point = sketch_.AddFreePoint();
  GObj* caption = Caption(u"<T''>", 0, 0, Method::kTextWithReferences, Genus::kLinkedText, {point});
  const std::string markup = "<H<T'd = '><?1xFFFF<T'old'>><?1<T'zero'>>>";
  // The 32 spare bytes leave room for what the block holds besides the markup. The source below is
  // limited to the written count, so the unused zeros at the end are not offered as content.
  std::vector<uint8_t> block(markup.size() + 32, 0);
  const uint32_t written = WriteTextBlock(markup, 5, 6, 5, block.data(), static_cast<uint32_t>(block.size()));
  ASSERT_GT(written, 0u);
  FlattenContext context{};
  context.mode = kFlattenTransfer;
  context.advance = 1;
  context.settings = {1, kEncodingWindowsLatin, 5, 5};
  context.source = {kFlattenSideFileRecord, written, block.data(), block.data(), nullptr};
  context.target = {kFlattenSideObject, 0, nullptr, nullptr, caption};
  EXPECT_EQ(FlattenTextContent(&context), kResultOk);
  EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = oldzero");
  EXPECT_EQ(CountReferenceWords(caption), 0u);
  EXPECT_EQ(TextObjectPartOf(caption)->displayList, 0u) << "no reference list";
  // The caption still has the point as its parent, so a refresh could find something to show. With
  // no reference words left it must leave the stored text alone.
  RefreshLiveReferences(caption);
  EXPECT_EQ(PlainText(TextObjectPartOf(caption)->tree), "d = oldzero");
}

}  // namespace text_object_parts_test
