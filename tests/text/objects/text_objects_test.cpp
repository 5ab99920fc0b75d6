/*
 * Checks how whole text objects behave in a sketch: where new ones are placed, how values are
 * boxed, which label changes reach them, and how they are restyled, stored and hit. The tests put
 * captions or markers into the fixture's sketch, lay trees out against the fake port where sizes
 * matter, and call the engine directly or through the class table. Order counts: a tree is laid
 * out before its sizes are read or hits are tested, and a block's size is asked for before it is
 * written. Window, view and selection belong to the shared sketch and its objects, so the tests
 * that set a view or a selection link put it back.
 */
#include "text/objects/text_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_sketch.h"
#include "tests/text/caption_fixture.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"
#include "text/objects/text_placement.h"
#include "text/text_services.h"

namespace text_objects_test {

using mfstest::PlainText;

class TextObjects : public texttest::CaptionTest {
 protected:
  // A caption with a tree (taken over) at (x, y).
  GObj* Caption(MfsNode* tree, int16_t x, int16_t y, ConstraintIndex method = Method::kFree,
                GenusIndex genus = Genus::kCaption) {
    // The bounds are not fitted and no parents are given; a test that needs a laid-out tree calls
    // LayoutMfsTree or FitTextObjectBounds itself.
    return AddCaption(tree, x, y, method, genus);
  }
  // The bounds are written after the caption is added and never fitted, so the placement test sees
  // exactly the rectangle it asked for, whatever the placeholder would measure.
  GObj* Boxed(int16_t left, int16_t top, int16_t right, int16_t bottom, int32_t hidden = kShown) {
    GObj* caption = Caption(NewMfsNode(kMfsPlaceholder, nullptr, 0), left, top);
    caption->bounds = {left, top, right, bottom};
    caption->hiddenState = hidden;
    return caption;
  }
};

TEST_F(TextObjects, NewTextsGoDownAColumnThenAFifthOfTheWindowToTheRight) {
  // Without a view the column's start.
  Point16 place = PlaceNewTextObject(ObjClass::kMeasurement);
  EXPECT_EQ(place.x, 10);
  EXPECT_EQ(place.y, 5);
  // Any address that is not null counts as a view here. It points at a local, which is why the
  // test sets hostView back to null at its end.
  int view = 0;
  sketch_.sketch()->hostView = &view;
  sketch_.sketch()->windowRect = {0, 0, 300, 60};
  struct Step {
    Rect16 existing;  // added before the place is asked for
    int32_t hidden;
    int16_t x, y;
  } steps[] = {
      {{0, 0, 0, 0}, 4, 10, 5},           // nothing shown: the window's corner + (10, 5)
      {{10, 5, 70, 20}, kShown, 10, 21},  // below the first text, 1 pixel apart
      {{10, 21, 70, 36}, kShown, 10, 37},
      {{10, 37, 70, 52}, kShown, 70, 5},  // the column is full: a fifth of 300 to the right
      {{70, 5, 130, 20}, 4, 70, 5},       // hidden texts take no room
      {{70, 5, 130, 20}, kShown, 70, 21},
  };
  // The texts stay in the sketch, so each expected place depends on all the earlier rows. A text
  // ending at 20 puts the next at 21. After one ending at 52, another would not fit above the
  // window's bottom of 60, so the place moves to 10 + 300 / 5 = 70 and back up to 5.
  for (const Step& step : steps) {
    Boxed(step.existing.left, step.existing.top, step.existing.right, step.existing.bottom, step.hidden);
    place = PlaceNewTextObject(ObjClass::kMeasurement);
    EXPECT_EQ(place.x, step.x) << step.existing.top;
    EXPECT_EQ(place.y, step.y) << step.existing.top;
  }
  // A window too small for the box, even one whose fifth is no pixel at all: its corner anyway.
  for (Rect16 window : {Rect16{100, 200, 140, 260}, Rect16{100, 200, 104, 210}}) {
    // The second window is 104 - 100 = 4 wide, and 4 / 5 is 0 in whole pixels: the step to the
    // next column would not move at all, so the search has to end by itself. The places expected
    // are (110, 205) in both windows.
    sketch_.sketch()->windowRect = window;
    place = PlaceNewTextObject(ObjClass::kMeasurement);
    EXPECT_EQ(place.x, window.left + 10);
    EXPECT_EQ(place.y, window.top + 5);
  }
  sketch_.sketch()->hostView = nullptr;
}

TEST_F(TextObjects, ABoxedValueFramesItsValueWithMargins) {
  MfsNode* box = NewLiveValueNode(nullptr);
  ASSERT_NE(box, nullptr);
  MfsNode* value = NewTextNode(box, u"ab", 2);
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 0, 0);
  LayoutMfsTree(box, &context);
  // The fake port makes each character 10 wide, so two give 20. The box adds 5 on the left and on
  // the right, making 30, and 3 above and below.
  EXPECT_EQ(value->width, 20);
  EXPECT_EQ(box->width, 30);
  EXPECT_EQ(box->ascent, value->ascent + 3);
  EXPECT_EQ(box->descent, value->descent + 3);
  EXPECT_EQ(value->x, 5);
  // Written as its value.
  EXPECT_EQ(PlainText(box), "ab");
  // Hidden, the box keeps the size it had.
  BoxedValueOf(box)->flags |= kBoxedValueHidden;
  // Six characters would be 60 wide and need a box of 70, so a width still at 30 can only be the
  // old one.
  SetTextNodeText(value, u"abcdef", 6);
  // Makes the layout look at the box again; the unchanged width then comes from the hidden flag
  // and not from a layout that was skipped.
  MarkMfsDirty(box);
  LayoutMfsTree(box, &context);
  EXPECT_EQ(box->width, 30);
  // A copy keeps the operations and the stored box.
  MfsNode* copy = CopyMfsTree(box);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(LivePayload(copy)->measure, LivePayload(box)->measure);
  // This is the stored width of the value, 20, and not the node's own width of 30. It also
  // predates the longer text, as the box was hidden when that was laid out.
  EXPECT_EQ(BoxedValueOf(copy)->width, 20);
  EXPECT_EQ(PlainText(copy), "abcdef");
  // The copy is a tree of its own, so both have to be freed.
  FreeMfsNode(copy);
  FreeMfsNode(box);
}

// The display form matters for a plain measurement only: in form 1 the distance measurement
// answers to kind 0 alone, while the compound genus in the same form still answers to all three.
TEST_F(TextObjects, ALabelChangeReachesTextsByGenusKindAndDisplayForm) {
  struct Case {
    const char* what;
    ConstraintIndex method;
    GenusIndex genus;
    int32_t form;
    int expected[3];  // kinds 0, 1, 2
  } cases[] = {
      {"free caption", Method::kFree, Genus::kCaption, 0, {0, 0, 0}},
      {"caption with references", Method::kTextWithReferences, Genus::kLinkedText, 0, {0, 1, 1}},
      {"coordinates", Method::kFree, Genus::kCoordinates, 0, {0, 1, 0}},
      {"function", Method::kFree, Genus::kFunction, 0, {1, 1, 1}},
      {"described measurement", Method::kFree, Genus::kDistanceMeasurement, 0, {1, 1, 1}},
      {"measurement by value", Method::kFree, Genus::kDistanceMeasurement, 1, {1, 0, 0}},
      {"compound genus", Method::kFree, Genus::kDistance, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    // A bare placeholder is enough as the tree, because the answers expected differ by method,
    // genus and form, not by the text.
    GObj* object = Caption(NewMfsNode(kMfsPlaceholder, nullptr, 0), 0, 0, c.method, c.genus);
    for (int kind = 0; kind < 3; ++kind)
      EXPECT_EQ(TextObjectChangeApplies(object, kind, c.form), c.expected[kind]) << c.what << " kind " << kind;
    // Never while its references refresh.
    TextObjectPartOf(object)->refreshRunning = 1;
    // The running refresh outweighs the table above: even a function, which answers 1 to all three
    // kinds, gives 0 here.
    EXPECT_EQ(TextObjectChangeApplies(object, kRefreshParentLabel, c.form), 0) << c.what;
    TextObjectPartOf(object)->refreshRunning = 0;
  }
  // The loop calls TextObjectChangeApplies directly; this checks that the caption's class row
  // offers TextChangeApplies to callers that go through the interface.
  const TextFormatOps* ops = GObjClassOf(ObjClass::kCaption).TextFormatInterface;
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops->TextChangeApplies, TextChangeApplies);
}

TEST_F(TextObjects, SettingTheFormatRestylesTheTextAndItsObject) {
  GObj* caption = Caption(NewTextNode(nullptr, u"Hello", 5), 0, 0);
  const TextFormatOps* ops = GObjClassOf(ObjClass::kCaption).TextFormatInterface;
  TextStyle style{};
  style.word[kStyleSize] = 24;
  style.word[kStyleRed] = 256;
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 0, 0);
  // Laid out first so that the tree does not start dirty. Otherwise the later check that it is no
  // longer clean would pass even if the new format had not marked it.
  LayoutMfsTree(TextObjectPartOf(caption)->tree, &context);
  ops->SetObjectTextFormat(caption, &style);
  EXPECT_EQ(std::memcmp(ops->TextFormatOf(caption), &style, sizeof style), 0);
  EXPECT_EQ(caption->textStyle[kStyleSize], 24);
  EXPECT_NE(TextObjectPartOf(caption)->tree->layoutState, kMfsClean);
  MfsWriteOptions options{nullptr, nullptr, kMfsWriteQuoteTexts, kEncodingUtf16};
  // A null buffer only asks for the count of UTF-16 units. The second call uses the same options,
  // so it fills a string of exactly that length, with no room set aside for a terminator.
  const int32_t count = ops->WriteObjectText(caption, nullptr, &options);
  std::u16string written(static_cast<size_t>(count), u'\0');
  ops->WriteObjectText(caption, written.data(), &options);
  EXPECT_EQ(written, mfstest::Write(TextObjectPartOf(caption)->tree));
}

TEST_F(TextObjects, ACaptionsTextBlockReadsBackInEveryFormatVersion) {
  GObj* caption = Caption(ReadOldFormatText("first line\nsecond", 17, kEncodingWindowsLatin), 7, 9);
  struct Case {
    uint32_t version;
    const char* shown;
  } cases[] = {{1, "first line\r\nsecond"}, {2, "first line\r\nsecond"}, {4, "first line\r\nsecond"}};
  for (const Case& c : cases) {
    // Three passes for each version: ask for the size, write the caption into a buffer of that
    // size, then read the buffer into another caption.
    FlattenContext size{};
    size.mode = kFlattenSize;
    size.settings.sectionVersion = c.version;
    size.settings.encodingIndex = kEncodingWindowsLatin;
    size.source = {kFlattenSideObject, 0, nullptr, nullptr, caption};
    size.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    ASSERT_EQ(FlattenTextContent(&size), kResultOk);
    // Filled with 0xEE rather than zeros, so a byte the writer leaves out does not pass for a
    // written zero.
    std::vector<uint8_t> body(size.target.size, 0xEE);
    FlattenContext write = size;
    write.mode = kFlattenTransfer;
    write.advance = 1;
    write.target = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    EXPECT_EQ(FlattenTextContent(&write), kResultOk) << c.version;
    // The cursor has to stop exactly at the end: a shorter or longer block would mean that the
    // size pass and the writing pass disagree.
    EXPECT_EQ(write.target.cursor, body.data() + body.size()) << c.version;

    // Starts at (0, 0) with a placeholder, so the text and the corner (7, 9) found afterwards must
    // have come from the block.
    GObj* read = Caption(NewMfsNode(kMfsPlaceholder, nullptr, 0), 0, 0);
    FlattenContext back{};
    back.mode = kFlattenTransfer;
    back.advance = 1;
    back.settings = size.settings;
    back.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    back.target = {kFlattenSideObject, 0, nullptr, nullptr, read};
    EXPECT_EQ(FlattenTextContent(&back), kResultOk) << c.version;
    EXPECT_EQ(PlainText(TextObjectPartOf(read)->tree), c.shown) << c.version;
    EXPECT_EQ(GetParagraphInfo(TextObjectPartOf(read)->tree).lineCount, 2) << c.version;
    EXPECT_EQ(read->bounds.left, 7);
    EXPECT_EQ(read->bounds.top, 9);
  }
  // A block with a wrong tag is refused when its size is asked for.
  std::vector<uint8_t> damaged(32, 0);
  FlattenContext size{};
  // A size pass moves no content, so the refusal comes before the caption could be changed.
  size.mode = kFlattenSize;
  size.settings.sectionVersion = 4;
  size.source = {kFlattenSideFileRecord, 32, damaged.data(), damaged.data(), nullptr};
  size.target = {kFlattenSideObject, 0, nullptr, nullptr, caption};
  EXPECT_EQ(FlattenTextContent(&size), 39);
}

TEST_F(TextObjects, AManyLineCaptionIsHitOnItsLinesUnlessSelected) {
  GObj* caption = Caption(ReadOldFormatText("a long first line\nab", 20, kEncodingWindowsLatin), 0, 0);
  FitTextObjectBounds(caption);
  const MfsNode* tree = TextObjectPartOf(caption)->tree;
  ASSERT_EQ(tree->layoutState, kMfsClean);
  // Four pixels above the bottom edge, which falls on the last line whatever height the layout
  // gave the two lines.
  const int16_t secondLine = static_cast<int16_t>(caption->bounds.bottom - 4);
  struct Case {
    int16_t x, y;
    int hit;
  } cases[] = {
      {5, 6, 1},                                                         // on the first line
      {static_cast<int16_t>(caption->bounds.right - 8), secondLine, 0},  // right of the short second line
      {20, secondLine, 1},                                               // on the second line
      {static_cast<int16_t>(caption->bounds.right + 5), 6, 0},           // outside the bounds
  };
  for (const Case& c : cases) EXPECT_EQ(HitTextObject(c.x, c.y, caption), c.hit) << c.x << "," << c.y;
  // Selected, its whole box is hit.
  caption->nextSelected = nullptr;
  // The same point missed while the caption was unselected. A null nextSelected means selected
  // with nothing after it, unlike kGObjUnlinked, which means not in the selection at all.
  EXPECT_EQ(HitTextObject(cases[1].x, cases[1].y, caption), 1);
  // The link was set by hand without a real selection, so it is put back for whatever walks the
  // sketch later.
  caption->nextSelected = kGObjUnlinked;
}

TEST_F(TextObjects, AnAngleMarkersLabelNeedsTheAngleSignUnlessItNamesAnAngle) {
  struct Case {
    const char16_t* label;
    int level;
    bool needs;
    // The sign is 1 only if the label itself begins an angle's name. The first and last rows with
    // three letters show that the text alone does not decide: the same label counts when given,
    // but not when its level is numbered.
    int sign;
  } cases[] = {
      {u"1", kLabelDerived, true, 0},     {u"M", kLabelGiven, true, 0},  {u"\u2220ABC", kLabelGiven, false, 1},
      {u"\u03b1", kLabelGiven, false, 0}, {u"x", kLabelGiven, false, 0}, {u"\u2220ABC", kLabelNumbered, true, 0},
  };
  for (const Case& c : cases) {
    GObj* marker = sketch_.Add(ObjClass::kAngleMarker, Method::kSimpleAngleMarker, Genus::kAngleMarker);
    SetLabelText(marker, c.label, 0);
    LabelOf(marker)->level = c.level;
    // Starts at -1, a value that is never expected, so a call that leaves the sign unset fails in
    // either outcome.
    int sign = -1;
    EXPECT_EQ(MarkerLabelNeedsAngleSign(marker, &sign), c.needs) << c.level;
    EXPECT_EQ(sign, c.sign) << c.level;
  }
}

}  // namespace text_objects_test
