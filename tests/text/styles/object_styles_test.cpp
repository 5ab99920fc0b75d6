/*
 * Changes the style of captions and labels and checks every place where that style is kept: the
 * object's own style words, the format of its text, the text tree and the defaults for new
 * objects. A style is a row of words in which 0 means "leave as it is", so a change can carry one
 * property alone. Defaults go to the current sketch, or to the program's live preferences when
 * there is no sketch or the sketch follows them. The last test takes each way of formatting a
 * selection through undo and redo.
 */
#include "text/styles/object_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/text/caption_fixture.h"
#include "tests/text/mfs_test_helpers.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_objects.h"

namespace object_styles_test {

// Gives the program's live preferences and the sketch the same text styles: font 3, size 12,
// weight 1 and every other word 0. A later difference between the two then comes from the call
// being tested.
class ObjectStyles : public texttest::CaptionTest {
 protected:
  ObjectStyles() {
    PreferencesRecord live = LivePreferences();
    for (auto& slot : live.documentPreferences.textStyles) {
      std::memset(slot, 0, sizeof slot);
      slot[kStyleFont] = 3;
      slot[kStyleSize] = 12;
      slot[kStyleWeight] = 1;
    }
    InstallLivePreferences(live);
    std::memcpy(sketch_.sketch()->preferences.textStyles, live.documentPreferences.textStyles,
                sizeof live.documentPreferences.textStyles);
  }

  // The caption keeps its style twice, in textStyle and in the text's format, and both are filled
  // with the same words. If they started out different, a check that a change reached both would
  // prove little.
  GObj* Caption() {
    GObj* caption = AddCaption(NewTextNode(nullptr, u"Hello", 5), 10, 10);
    const uint16_t words[kTextStyleWordCount] = {3, 12, 1, 1, 1, 0, 0, 1, 1, 1, 0};
    std::memcpy(caption->textStyle, words, sizeof words);
    std::memcpy(TextObjectPartOf(caption)->format.word, words, sizeof words);
    return caption;
  }

  // A style that sets one word. The rest stay 0 and so leave the object's values untouched.
  static TextStyle Only(int word, int16_t value) {
    TextStyle style{};
    style.word[word] = value;
    return style;
  }
};

TEST_F(ObjectStyles, ABoldOnlyStyleKeepsFontAndSizeAndReachesTheText) {
  GObj* caption = Caption();
  const TextStyle bold = Only(kStyleWeight, 2);
  SetObjectStyle(0, caption, &bold);
  EXPECT_EQ(caption->textStyle[kStyleWeight], 2);
  EXPECT_EQ(caption->textStyle[kStyleFont], 3);
  EXPECT_EQ(caption->textStyle[kStyleSize], 12);
  EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleWeight], 2);
  EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleSize], 12);
}

TEST_F(ObjectStyles, SizeStepsFollowTheSizeListAndReachTheTextFormat) {
  struct Case {
    int16_t from;
    int step;
    int16_t want;
  };
  // Steps go along a list of sizes and are not added to the number: from 12, one step gives 14 and
  // two give 16, while 72 goes straight to 128. At 128, the end of the list, another step changes
  // nothing.
  const Case cases[] = {{12, 1, 14}, {72, 1, 128}, {128, 1, 128}, {14, -1, 12}, {12, 2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " step " << c.step);
    GObj* caption = Caption();
    const TextStyle size = Only(kStyleSize, c.from);
    // The first call sets the starting size without a step, the second steps with an empty style,
    // so the result comes from the step alone.
    SetObjectStyle(0, caption, &size);
    const TextStyle none{};
    SetObjectStyle(c.step, caption, &none);
    EXPECT_EQ(caption->textStyle[kStyleSize], c.want);
    EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleSize], c.want);
  }
}

TEST_F(ObjectStyles, AColourBecomesTheCaptionsColour) {
  GObj* caption = Caption();
  TextStyle red{};
  // Colour words hold the component plus one, because 0 is taken for "not set": 256 is 255 and 1
  // is 0. The object's colour keeps red in its lowest byte, hence 0x0000FF below; the mask leaves
  // the top byte out of the comparison.
  red.word[kStyleRed] = 256;
  red.word[kStyleGreen] = 1;
  red.word[kStyleBlue] = 1;
  SetObjectStyle(0, caption, &red);
  EXPECT_EQ(caption->colour & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(TextObjectPartOf(caption)->format.word[kStyleRed], 256);
}

TEST_F(ObjectStyles, DefaultsComeFromTheSketchOrTheProgramWithoutOne) {
  sketch_.sketch()->preferences.textStyles[1][kStyleSize] = 30;
  TextStyle style{};
  GetDefaultStyle(1, &style);
  EXPECT_EQ(style.word[kStyleSize], 30);
  {
    // Inside this block there is no current sketch, so reading and storing both fall back to the
    // program's preferences. The 30 stored in the sketch is not seen.
    CurrentSketchScope none(nullptr);
    GetDefaultStyle(1, &style);
    EXPECT_EQ(style.word[kStyleSize], 12);
    const TextStyle big = Only(kStyleSize, 40);
    SetDefaultStyle(1, &big);
    EXPECT_EQ(LivePreferences().documentPreferences.textStyles[1][kStyleSize], 40);
    // Word 5 was 0 in the fixture and is not set by the new style, yet it reads 1 once the default
    // has been stored.
    EXPECT_EQ(LivePreferences().documentPreferences.textStyles[1][5], 1);
  }
  // A sketch that follows the program's defaults stores into them.
  sketch_.sketch()->pendingDefaults = 1;
  const TextStyle italic = Only(kStyleSlant, 2);
  SetDefaultStyle(2, &italic);
  // Cleared before the checks, so that the sketch no longer follows the program's defaults when
  // they are read.
  sketch_.sketch()->pendingDefaults = 0;
  EXPECT_EQ(LivePreferences().documentPreferences.textStyles[2][kStyleSlant], 2);
  EXPECT_EQ(sketch_.sketch()->preferences.textStyles[2][kStyleSlant], 0) << "the sketch keeps its own";
}

TEST_F(ObjectStyles, TheSelectionTakesTheFormatAndItsKindsDefaults) {
  GObj* caption = Caption();
  GObj* point = sketch_.AddFreePoint();
  LabelOf(point)->shown = 1;
  GObj* hidden = sketch_.AddFreePoint();  // its label is not shown: the format does not reach it
  SelectGObj(caption);
  SelectGObj(point);
  const TextStyle bold = Only(kStyleWeight, 2);
  ApplyTextFormatToSelection(&bold, 0, 0);
  EXPECT_EQ(caption->textStyle[kStyleWeight], 2);
  EXPECT_EQ(point->textStyle[kStyleWeight], 2);
  EXPECT_NE(hidden->textStyle[kStyleWeight], 2);
  const auto& defaults = sketch_.sketch()->preferences.textStyles;
  // The selection holds a caption and a point, so the defaults of those two kinds change. No value
  // is selected, and its default keeps weight 1.
  for (uint32_t kind : {TextKind::kCaption, TextKind::kGeometric}) {
    EXPECT_EQ(defaults[kind][kStyleWeight], 2) << kind;
    EXPECT_EQ(defaults[kind][5], 1) << kind;
  }
  EXPECT_EQ(defaults[TextKind::kValue][kStyleWeight], 1);
}

TEST_F(ObjectStyles, ACommonSteppedSizeBecomesTheDefaultSizeUnlessDefaultsAreKept) {
  GObj* first = Caption();
  GObj* second = Caption();
  SelectGObj(first);
  SelectGObj(second);
  const TextStyle none{};
  // The third argument 1 keeps the defaults: the captions step from 12 to 14 but the default stays
  // 12. The second call takes them on to 16 and, since both now share that size, makes it the
  // default.
  ApplyTextFormatToSelection(&none, 1, 1);
  EXPECT_EQ(sketch_.sketch()->preferences.textStyles[TextKind::kCaption][kStyleSize], 12);
  ApplyTextFormatToSelection(&none, 1, 0);
  EXPECT_EQ(first->textStyle[kStyleSize], 16);
  EXPECT_EQ(sketch_.sketch()->preferences.textStyles[TextKind::kCaption][kStyleSize], 16);
}

// Every way a text format reaches the selected objects is one undo step that gives a caption its words,
// format and formatted text back and a labelled point its label style, and redo that takes the change again.
TEST_F(ObjectStyles, ATextFormatChangeIsOneUndoStepOverEveryChangedObject) {
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas fit because they capture nothing; each builds
    // its style itself.
    void (*apply)();
    int word;
    uint16_t before, after;
  };
  const Case cases[] = {
      {"bold",
       [] {
         const TextStyle bold = Only(kStyleWeight, 2);
         ApplyTextFormatToSelection(&bold, 0, 0);
       },
       kStyleWeight, 1, 2},
      {"size step",
       [] {
         const TextStyle none{};
         ApplyTextFormatToSelection(&none, 1, 0);
       },
       kStyleSize, 12, 14},
      {"current format",
       [] {
         const TextStyle italic = Only(kStyleSlant, 2);
         SetCurrentTextFormat(&italic, 1, 0);
       },
       kStyleSlant, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The objects of the round before are still in the sketch, and left selected they would be
    // changed along with the new ones.
    DeselectAll();
    // Runs of their own that each change reaches.
    GObj* caption = AddCaption(mfstest::Parse(u"<H<SW1<T'a'>><SS1<T'b'>><SP12<T'c'>>>").release(), 10, 10);
    const uint16_t words[kTextStyleWordCount] = {3, 12, 1, 1, 1, 0, 0, 1, 1, 1, 0};
    std::memcpy(caption->textStyle, words, sizeof words);
    std::memcpy(TextObjectPartOf(caption)->format.word, words, sizeof words);
    RecountMfsCarets(TextObjectPartOf(caption)->tree);  // as after its first layout
    GObj* point = sketch_.AddFreePoint();
    LabelOf(point)->shown = 1;
    // The point starts from the row's "before" value, so undo has a known value to return to.
    point->textStyle[c.word] = c.before;
    SelectGObj(caption);
    SelectGObj(point);
    const std::u16string text = mfstest::Write(TextObjectPartOf(caption)->tree);
    const uint32_t colour = caption->colour;
    ResultCode found = kResultOk;
    // The newest undo entry before the change. A different one must be on top afterwards, and this
    // one again after a single undo; two entries for one change would leave the first on top.
    const UndoEntry* earlier = GetUndoEntry(1, &found);
    c.apply();
    ASSERT_NE(GetUndoEntry(1, &found), earlier);
    const std::u16string changed = mfstest::Write(TextObjectPartOf(caption)->tree);
    // If the text had not changed, the comparisons after undo and redo would pass without showing
    // anything.
    ASSERT_NE(changed, text);
    ASSERT_EQ(caption->textStyle[c.word], c.after);
    ASSERT_EQ(point->textStyle[c.word], c.after);

    // 1 takes the change back, and 0 further down applies it again.
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_EQ(GetUndoEntry(1, &found), earlier) << "one step takes all of it back";
    EXPECT_EQ(caption->textStyle[c.word], c.before);
    // The object's words are unsigned and the format's are signed, so the expected value is
    // converted before comparing.
    EXPECT_EQ(TextObjectPartOf(caption)->format.word[c.word], static_cast<int16_t>(c.before));
    EXPECT_EQ(mfstest::Write(TextObjectPartOf(caption)->tree), text);
    EXPECT_EQ(caption->colour, colour);
    EXPECT_EQ(point->textStyle[c.word], c.before);

    ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
    EXPECT_EQ(caption->textStyle[c.word], c.after);
    EXPECT_EQ(TextObjectPartOf(caption)->format.word[c.word], static_cast<int16_t>(c.after));
    EXPECT_EQ(mfstest::Write(TextObjectPartOf(caption)->tree), changed);
    EXPECT_EQ(point->textStyle[c.word], c.after);
  }
}

}  // namespace object_styles_test
