// The Properties pages of action buttons and parameters, engine side: what each page loads from its object
// and stores back, and which controls of the Animate page show for a target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "model/engine_defaults.h"
#include "model/object_list.h"
#include "model/property_page_table.h"
#include "model/sketch.h"
#include "model/undo_groups.h"
#include "model/undo_log.h"
#include "motion/action_button_pages.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "motion/parameter_animation.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/fixture_constructions.h"
#include "tests/support/recording_host.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace action_button_pages_test {

// Plays the part of the properties dialog: a page is loaded from an object, its fields are edited
// in memory, and an exchange then stores or releases them. Afterwards the tests look at the
// object, its caption, the undo log or the live preferences. Load has to come before Exchange,
// because the exchange reaches the page through the shared page records and not through an
// argument. A page pointer is good until the next Load of the same kind, which frees the old
// array. The live preferences are shared by the whole process, so the fixture takes a copy at the
// start and puts it back at the end.
class ActionButtonPages : public MotionTest {
 protected:
  // Zeroed records mean null page pointers, which the first Load of a kind and the destructor can
  // both hand to free without harm.
  ActionButtonPages() : preferences_(LivePreferences()) { std::memset(&records_, 0, sizeof records_); }
  ~ActionButtonPages() override {
    // The loop variable is a reference to the pointer, so the reset to null reaches the records
    // themselves. Kinds that were not loaded are null, and free ignores those.
    for (FieldDescriptor*& page : records_.pages) {
      std::free(page);
      page = nullptr;
    }
    // Undoes what a test installed, so later tests in the same process start from the preferences
    // this one found.
    InstallLivePreferences(preferences_);
    // Runs in the destructor's body, before the members are destroyed, so the text services and
    // the host still exist while the sketch ends.
    sketch_.End();
  }

  // Targets are passed as handles in the order given. An empty list stays at offset 0, which is
  // how the link tests make a button without targets.
  GObj* Button(int32_t kind, std::initializer_list<GObj*> targets) {
    ListOffset list = 0;
    for (GObj* t : targets) ListHeapAppend(&list, t->handle);
    return CreateActionButton(kind, list, 0, 0, 0);
  }
  // The page of the kind laid out and loaded from the object.
  FieldDescriptor* Load(int32_t kind, GObj* object) {
    const PropertyPageRow& row = PropertyPageRowOf(kind);
    EXPECT_GT(row.fieldCount, 0);
    // A reference into the records, so the new array is what the row's exchange finds there.
    FieldDescriptor*& page = records_.pages[kind];
    // Ends the life of the array an earlier Load of this kind returned. Tests that load twice must
    // take the new pointer, as they do by assigning page again.
    std::free(page);
    // Zeroed, so what the template leaves unset starts as 0 or null and not as leftover heap
    // contents.
    page = static_cast<FieldDescriptor*>(std::calloc(size_t(row.fieldCount), sizeof(FieldDescriptor)));
    // The layout has to precede the exchange, which fills in values of fields that must already be
    // described.
    row.Template(page);
    row.Exchange(&records_, object, PageExchange::kLoad);
    return page;
  }
  // Expects the page of this kind to be loaded. The tests call it with kStore to accept the edits
  // and with kRelease to cancel them.
  void Exchange(int32_t kind, GObj* object, int32_t direction) {
    PropertyPageRowOf(kind).Exchange(&records_, object, direction);
  }
  // Returns a copy, so a caption can be kept for comparison across a store or an undo. The length
  // comes from the label, not from a terminator.
  static std::u16string Caption(GObj* button) {
    int length = 0;
    const char16_t* text = GetLabelText(button, 0, &length);
    return std::u16string(text, size_t(length));
  }

  TextServicesScope text_;
  RecordingHost host_;
  // Holds one array per page kind, owned by the fixture and freed in its destructor.
  PropertyPageRecords records_;
  PreferencesRecord preferences_;
};

// A toggle button has no verb of its own: its kind and caption follow what the next press would
// do. With both targets shown that is to hide them, so a Show button becomes a Hide button on the
// switch.
TEST_F(ActionButtonPages, AShowButtonSwitchedToToggleTakesTheCaptionOfItsTargetsState) {
  GObj* a = Point(10, 10);
  GObj* b = Point(30, 10);
  GObj* button = Button(ButtonKind::kShow, {a, b});
  // Clears the toggle bit among others, so the page has to load the plain Show choice whatever
  // options the button was created with.
  ButtonHeadOf(button)->flags = 0;
  FieldDescriptor* page = Load(PropertyPage::kHideShow, button);
  EXPECT_EQ(page[HideShowPageField::kChoice].value.integer, HideShowChoice::kShow);
  page[HideShowPageField::kChoice].value.integer = HideShowChoice::kToggle;
  Exchange(PropertyPage::kHideShow, button, PageExchange::kStore);
  // The kind changes although the user picked a toggle and not Hide; the state of the targets
  // decides it.
  EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kHide) << "both targets are shown";
  EXPECT_TRUE(ButtonHeadOf(button)->flags & kButtonToggle);
  EXPECT_EQ(Caption(button), u"Hide Points");
  // Back to Always Show: the verb follows the kind.
  page = Load(PropertyPage::kHideShow, button);
  // The choice now comes from the toggle flag, as the kind by itself would read as Hide.
  EXPECT_EQ(page[HideShowPageField::kChoice].value.integer, HideShowChoice::kToggle);
  page[HideShowPageField::kChoice].value.integer = HideShowChoice::kShow;
  Exchange(PropertyPage::kHideShow, button, PageExchange::kStore);
  EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kShow);
  // The bit must go along with the kind, or the next load would show a toggle again.
  EXPECT_EQ(ButtonHeadOf(button)->flags & kButtonToggle, 0);
  EXPECT_EQ(Caption(button), u"Show Points");
}

// The page passes a button's options on to later buttons only when an option was changed in it. In
// the second row 0x43 becomes 0x40: the two low bits are replaced by the button's cleared ones,
// and bit 0x40 is left alone. The third row goes from 0x40 to 0x43, because the select option the
// button already had goes over with the new fade.
TEST_F(ActionButtonPages, OnlyAChangedOptionBecomesTheNewButtonsOption) {
  GObj* button = Button(ButtonKind::kHide, {Point(10, 10)});
  // flags is the button's state before loading and fade the value edited into the page. The two
  // preference values are the word before and after the store.
  struct Case {
    uint16_t flags;
    int32_t fade;
    int32_t preferenceBefore;
    int32_t preferenceAfter;
  } cases[] = {
      {kButtonFade, 1, 0x41, 0x41},                     // unchanged: the preference stays as it was
      {kButtonFade, 0, 0x43, 0x40},                     // fade cleared
      {kButtonSelectAfterShow, 1, 0x40, 0x43},          // fade set: both bits go over
      {kButtonSelectAfterShow | kButtonFade, 1, 0, 0},  // unchanged again
  };
  for (const Case& c : cases) {
    // The trace prints the number in decimal, so the row with 0x41 shows up as 65.
    SCOPED_TRACE(c.preferenceBefore);
    // Starts from a full copy and changes one member, so the other preferences keep their values.
    // Installing it anew for every row keeps the result of one row out of the next.
    PreferencesRecord preferences = LivePreferences();
    preferences.newButtonOptions = c.preferenceBefore;
    InstallLivePreferences(preferences);
    // Set before loading, because an option counts as changed in comparison with what the button
    // had.
    ButtonHeadOf(button)->flags = c.flags;
    FieldDescriptor* page = Load(PropertyPage::kHideShow, button);
    page[HideShowPageField::kFade].value.integer = c.fade;
    Exchange(PropertyPage::kHideShow, button, PageExchange::kStore);
    EXPECT_EQ(LivePreferences().newButtonOptions, c.preferenceAfter);
    // Both sides are turned into bool, since the masked flag need not equal 1.
    EXPECT_EQ(bool(ButtonHeadOf(button)->flags & kButtonFade), bool(c.fade));
  }
}

// Covers the three sides of the undo record: kind, flags and caption of a hide or show button, the
// text of a link, and the absence of an entry when nothing was edited. ApplyUndoEntry takes 1 to
// undo and 0 to redo.
TEST_F(ActionButtonPages, UndoTakesBackWhatAPageStoredAndRedoPutsItAgain) {
  GObj* a = Point(10, 10);
  GObj* hide = Button(ButtonKind::kHide, {a});
  ButtonHeadOf(hide)->flags = kButtonToggle;
  // Copied before the store, since the label changes with the button's kind.
  const std::u16string caption = Caption(hide);
  FieldDescriptor* page = Load(PropertyPage::kHideShow, hide);
  page[HideShowPageField::kChoice].value.integer = HideShowChoice::kShow;
  page[HideShowPageField::kFade].value.integer = 1;
  Exchange(PropertyPage::kHideShow, hide, PageExchange::kStore);
  ASSERT_EQ(ButtonHeadOf(hide)->kind, ButtonKind::kShow);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(ButtonHeadOf(hide)->kind, ButtonKind::kHide);
  // Equality and not a bit test: the toggle must be back and the fade that the page added must be
  // gone.
  EXPECT_EQ(ButtonHeadOf(hide)->flags, kButtonToggle);
  EXPECT_EQ(Caption(hide), caption);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(ButtonHeadOf(hide)->kind, ButtonKind::kShow);
  // The redo restores the exact word as well: fade alone, because the Always Show choice had
  // dropped the toggle.
  EXPECT_EQ(ButtonHeadOf(hide)->flags, kButtonFade);

  // An address given and taken back.
  GObj* link = Button(ButtonKind::kLinkToPage, {});
  // A copy of the text, needed because the store replaces the string the button points to.
  const std::u16string address = ButtonHeadOf(link)->linkText;
  page = Load(PropertyPage::kLink, link);
  // The field owns its text, so the old string is freed before the pointer is overwritten. The
  // replacement comes from malloc to match the free that ends its life.
  std::free(page[LinkPageField::kAddress].value.text);
  // sizeof of the literal counts bytes and includes the terminator: 18 characters and a zero make
  // 19 units, or 38 bytes.
  page[LinkPageField::kAddress].value.text = static_cast<char16_t*>(std::malloc(sizeof(u"https://b.example/")));
  std::memcpy(page[LinkPageField::kAddress].value.text, u"https://b.example/", sizeof(u"https://b.example/"));
  Exchange(PropertyPage::kLink, link, PageExchange::kStore);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // Checked with ASSERT because the next line builds a string from the pointer, which must not be
  // null.
  ASSERT_NE(ButtonHeadOf(link)->linkText, nullptr);
  EXPECT_EQ(std::u16string(ButtonHeadOf(link)->linkText), address);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(std::u16string(ButtonHeadOf(link)->linkText), u"https://b.example/");

  // Nothing changed: no entry.
  GObj* move = Button(ButtonKind::kMove, {a, Point(40, 40)});
  // Read after the button is made, so nothing but the store of the unedited page can move the
  // depth.
  const uint32_t depth = UndoDepth();
  Load(PropertyPage::kMove, move);
  Exchange(PropertyPage::kMove, move, PageExchange::kStore);
  EXPECT_EQ(UndoDepth(), depth);
}

// Shows that the flags word of a button is read by its kind. A move button keeps its whole speed
// number there and a scroll button its position, whereas hide and show buttons keep single bits.
TEST_F(ActionButtonPages, MoveAndScrollStoreTheirChoices) {
  GObj* a = Point(10, 10);
  GObj* move = Button(ButtonKind::kMove, {a, Point(50, 50)});
  FieldDescriptor* page = Load(PropertyPage::kMove, move);
  EXPECT_EQ(page[MovePageField::kSpeed].value.integer, kMoveSpeedMedium);
  EXPECT_EQ(page[MovePageField::kTowardInitial].value.integer, 0);
  page[MovePageField::kSpeed].value.integer = 3;  // instant
  page[MovePageField::kTowardInitial].value.integer = 1;
  Exchange(PropertyPage::kMove, move, PageExchange::kStore);
  // The speed fills the word as a number, so it is compared whole. The choice of the initial
  // position goes into the option word instead.
  EXPECT_EQ(ButtonHeadOf(move)->flags, 3);
  EXPECT_EQ(ButtonHeadOf(move)->option, 1);

  GObj* scroll = Button(ButtonKind::kScroll, {a});
  page = Load(PropertyPage::kScroll, scroll);
  EXPECT_EQ(page[ScrollPageField::kPosition].value.integer, 0);
  page[ScrollPageField::kPosition].value.integer = 1;
  Exchange(PropertyPage::kScroll, scroll, PageExchange::kStore);
  EXPECT_EQ(ButtonHeadOf(scroll)->flags, 1);
}

TEST_F(ActionButtonPages, TheParameterPageStoresTheSettingsWithTheParametersDirection) {
  GObj* parameter = AddParameter(sketch_);
  // The last five numbers are minimum, maximum, speed, duration and step, as the loaded fields
  // below show.
  SetParameterAnimation(kParameterDecreasing, parameter, 1, -3, 7, 4, 2, 0.5);
  FieldDescriptor* page = Load(PropertyPage::kParameter, parameter);
  EXPECT_DOUBLE_EQ(page[ParameterPageField::kFrom].value.real, -3);
  EXPECT_DOUBLE_EQ(page[ParameterPageField::kTo].value.real, 7);
  EXPECT_DOUBLE_EQ(page[ParameterPageField::kSpeed].value.real, 4);
  EXPECT_DOUBLE_EQ(page[ParameterPageField::kDuration].value.real, 2);
  EXPECT_DOUBLE_EQ(page[ParameterPageField::kStep].value.real, 0.5);
  EXPECT_EQ(page[ParameterPageField::kDiscrete].value.integer, 0);
  // Direction and step are left unedited on purpose: the store has to carry them over from the
  // parameter while the other settings change.
  page[ParameterPageField::kFrom].value.real = 1;
  page[ParameterPageField::kTo].value.real = 5;
  page[ParameterPageField::kSpeed].value.real = 2;
  page[ParameterPageField::kDuration].value.real = 1;
  page[ParameterPageField::kDiscrete].value.integer = 1;
  Exchange(PropertyPage::kParameter, parameter, PageExchange::kStore);
  ParameterAnimationSettings s{};
  ASSERT_EQ(GetParameterAnimation(parameter, ParameterUnits::kSketch, &s), 1);
  // The flags word mixes the direction with other bits, so it is masked before the comparison. The
  // discrete bit, set by the same store, must not disturb it.
  EXPECT_EQ(s.flags & kParameterDirectionMask, kParameterDecreasing);
  EXPECT_TRUE(s.flags & kParameterDiscrete);
  EXPECT_DOUBLE_EQ(s.minimum, 1);
  EXPECT_DOUBLE_EQ(s.maximum, 5);
  EXPECT_DOUBLE_EQ(s.speed, 2);
  EXPECT_DOUBLE_EQ(s.duration, 1);
  // The step was not edited and must come back as it was loaded.
  EXPECT_DOUBLE_EQ(s.step, 0.5);
}

TEST_F(ActionButtonPages, TheAnimatePageShowsTheControlsOfItsFlagWord) {
  using namespace AnimatePageBit;
  // The controls besides the target list.
  const int32_t optional[] = {1330, 1329, 1133, 1324, 1316, 1318, 1312, 1314, 1327,
                              1325, 1326, 1320, 1321, 1309, 1328, 1331, 1332};
  // word is the page's flag word, shown lists the controls it must bring up, and firstDirection is
  // the number of the first direction item. The rows can be read as sums: kSpeed brings 1320 and
  // 1321, and the list bits bring 1330 and 1329. The first item is 13 for the forward list, 17 for
  // the clockwise one and 21 in the remaining rows.
  struct Case {
    uint32_t word;
    std::vector<int32_t> shown;
    int32_t firstDirection;
  } cases[] = {
      {kSpeed | kForwardList, {1330, 1329, 1320, 1321}, 13},
      {kFreePoint, {1328}, 21},
      {kClockwiseList | kOnceOnly, {1330, 1329, 1133}, 17},
      {kValueList | kAmount | kDuration | kDomain, {1330, 1329, 1324, 1316, 1318, 1312, 1314, 1327, 1325}, 21},
      {kValueList | kDomain | kRandomDomain, {1330, 1329, 1324, 1316, 1318, 1309}, 21},
      {kUnitPoint | kSpeed, {1320, 1321, 1331}, 21},
      {kParents, {1332}, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Goes through all the optional controls and not just the expected ones, so a control shown by
    // mistake fails too. 1326 is in no row's list and has to stay hidden throughout.
    for (int32_t id : optional) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
      EXPECT_EQ(AnimatePageControlShown(id, c.word), expected) << id;
    }
    EXPECT_EQ(AnimateDirectionFirstItem(c.word), c.firstDirection);
  }
}

// The page works on its own copy of the target records. Edits reach the copy when the fields are
// applied, the button when the page is stored, and nothing at all when it is released.
TEST_F(ActionButtonPages, TheAnimatePageEditsACopyOfTheRecordsUntilOk) {
  GObj* a = Point(10, 10);
  GObj* parameter = AddParameter(sketch_);
  SetParameterAnimation(kParameterIncreasing, parameter, 1, 0, 10, 1, 1, 1);
  ListOffset targets = 0;
  ListHeapAppend(&targets, a->handle);
  // Targets and records run side by side: the point comes first in both, the parameter second.
  ListHeapAppend(&targets, parameter->handle);
  AnimateTargetRecord made[2] = {};
  InitAnimateTargetRecord(&made[0]);
  FillTargetRecordFromParameter(parameter, &made[1]);
  ListOffset data = 0;
  // The list is counted in words, so two records need twice kAnimateTargetWords. The memcpy below
  // relies on that size agreeing with sizeof made.
  ASSERT_EQ(ListHeapAllocList(2 * kAnimateTargetWords, &data, 2 * kAnimateTargetWords), 1);
  uint32_t words = 0;
  std::memcpy(ListElements(data, &words), made, sizeof made);
  GObj* button = CreateActionButton(ButtonKind::kAnimate, targets, data, 0, 0);
  ASSERT_NE(button, nullptr);
  // Kept to show that loading gives the page a list of its own and does not hand out the button's.
  const ListOffset original = button->data;
  FieldDescriptor* page = Load(PropertyPage::kAnimate, button);
  // Targets are numbered from 1 on the page, with the number of targets as the maximum. Record 1
  // of the list is thus target 2 here.
  EXPECT_EQ(page[AnimatePageField::kTarget].value.integer, 1);
  EXPECT_EQ(page[AnimatePageField::kTarget].maximum, 2);
  EXPECT_NE(ListOffset(page[AnimatePageField::kRecords].value.integer), original);
  const uint32_t freePoint = uint32_t(page[AnimatePageField::kFlags].value.integer);
  EXPECT_EQ(freePoint, AnimatePageBit::kSpeed | AnimatePageBit::kFreePoint);
  // Visibility follows the flag word of the current target: a free point has a speed but no
  // domain, so the minimum is hidden.
  EXPECT_TRUE(page[AnimatePageField::kSpeed].flags & kFieldVisible);
  EXPECT_FALSE(page[AnimatePageField::kMinimum].flags & kFieldVisible);
  // The parameter: its domain shows, and an edit of it goes into the copy.
  page[AnimatePageField::kTarget].value.integer = 2;
  // Applying after a change of target brings the second record into the fields, so the maximum
  // read below is the parameter's 10.
  EXPECT_EQ(ApplyAnimatePageFields(page), 1);
  const uint32_t word = uint32_t(page[AnimatePageField::kFlags].value.integer);
  EXPECT_TRUE(word & AnimatePageBit::kValueList);
  EXPECT_TRUE(word & AnimatePageBit::kDomain);
  EXPECT_DOUBLE_EQ(page[AnimatePageField::kMaximum].value.real, 10);
  // The target stays the same this time, so applying writes the edited field into the copy of its
  // record.
  page[AnimatePageField::kMaximum].value.real = 20;
  ApplyAnimatePageFields(page);
  // Records lie one after another in the word list, so record i starts at i times
  // kAnimateTargetWords. The bytes are copied into a local record and not read in place.
  auto recordOf = [](ListOffset list, uint32_t i) {
    AnimateTargetRecord r{};
    uint32_t count = 0;
    std::memcpy(&r, ListElements(list, &count) + i * kAnimateTargetWords, sizeof r);
    return r;
  };
  EXPECT_DOUBLE_EQ(DecodePackedReal(recordOf(button->data, 1).maximum), 10) << "the button keeps its records";
  Exchange(PropertyPage::kAnimate, button, PageExchange::kStore);
  // Reads button->data again instead of using the offset saved earlier, as the store may give the
  // button another list.
  EXPECT_DOUBLE_EQ(DecodePackedReal(recordOf(button->data, 1).maximum), 20);
  EXPECT_EQ(page[AnimatePageField::kPage].value.data, nullptr);
  // Cancel frees the copy and leaves the button as it was.
  page = Load(PropertyPage::kAnimate, button);
  // Taken after the second load, so the comparison below is about the release alone.
  const ListOffset kept = button->data;
  Exchange(PropertyPage::kAnimate, button, PageExchange::kRelease);
  EXPECT_EQ(button->data, kept);
  // The offset is cleared along with the copy, which leaves no stale list for a later exchange to
  // find.
  EXPECT_EQ(page[AnimatePageField::kRecords].value.integer, 0);
}

// A presentation packs its choices into the flags word and one time into the option word, in
// tenths of a second. The sequential choice makes sense with several actions, so it is hidden when
// there is a single one.
TEST_F(ActionButtonPages, APresentationStoresItsOptionWordAndTenthsOfASecond) {
  GObj* a = Point(10, 10);
  GObj* hide = Button(ButtonKind::kHide, {a});
  GObj* show = Button(ButtonKind::kShow, {a});
  GObj* single = Button(ButtonKind::kPresentation, {hide});
  FieldDescriptor* page = Load(PropertyPage::kPresentation, single);
  EXPECT_EQ(page[PresentationPageField::kSequential].flags & kFieldVisible, 0u) << "one action: no choice";
  EXPECT_EQ(page[PresentationPageField::kStopRule].value.integer, PresentationStop::kFirstAction);

  GObj* both = Button(ButtonKind::kPresentation, {hide, show});
  // The first five columns and the two times are edited into the page; word and tenths are what
  // must be stored. In the first row 42 is 32 + 8 + 2, one bit each for deselecting, erasing and
  // the stop rule, and 12.34 seconds give 123 tenths. 500 is held to 3000 tenths, -4 becomes 0,
  // and a pause of 0.25 rounds up to 3. In the last row the pause is stored and the elapsed 10 is
  // not.
  struct Case {
    int32_t sequential, deselect, stopMotions, erase, stop;
    double elapsed, pause;
    uint16_t word, tenths;
  } cases[] = {
      {0, 1, 0, 1, PresentationStop::kElapsedTime, 12.34, 0, 42, 123},
      {0, 0, 0, 0, PresentationStop::kLastAction, 500, 0, 0, 3000},
      {0, 0, 1, 0, PresentationStop::kFirstAction, -4, 0, 0x14, 0},
      {1, 0, 0, 0, PresentationStop::kLastAction, 10, 0.25, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Loads what the previous row stored, but the edits below set every field the row depends on,
    // so the rows do not build on each other.
    page = Load(PropertyPage::kPresentation, both);
    EXPECT_NE(page[PresentationPageField::kSequential].flags & kFieldVisible, 0u);
    page[PresentationPageField::kSequential].value.integer = c.sequential;
    page[PresentationPageField::kDeselect].value.integer = c.deselect;
    page[PresentationPageField::kStopMotions].value.integer = c.stopMotions;
    page[PresentationPageField::kEraseTraces].value.integer = c.erase;
    page[PresentationPageField::kStopRule].value.integer = c.stop;
    page[PresentationPageField::kElapsed].value.real = c.elapsed;
    page[PresentationPageField::kPause].value.real = c.pause;
    Exchange(PropertyPage::kPresentation, both, PageExchange::kStore);
    EXPECT_EQ(ButtonHeadOf(both)->flags, c.word);
    // The time is stored whatever the stop rule: the second row stops at the last action and still
    // keeps its 3000.
    EXPECT_EQ(ButtonHeadOf(both)->option, c.tenths);
  }
  // Loaded back: a sequential presentation shows its pause, a simultaneous one its elapsed time.
  page = Load(PropertyPage::kPresentation, both);
  // The rounding shows on the way back: 3 tenths read as 0.3, not the 0.25 that was typed. With
  // one time word for both fields, the elapsed time cannot come from the button here and reads 10.
  EXPECT_DOUBLE_EQ(page[PresentationPageField::kPause].value.real, 0.3);
  EXPECT_DOUBLE_EQ(page[PresentationPageField::kElapsed].value.real, 10);
}

// Changing how a presentation runs while it is running would leave its actions under the wrong
// scheme, so such a store ends it and the animations it started. A store that keeps the way of
// presenting must not disturb it.
TEST_F(ActionButtonPages, SwitchingARunningPresentationToSequentialStopsIt) {
  GObj* first = Button(ButtonKind::kAnimate, {Point(10, 10)});
  GObj* second = Button(ButtonKind::kAnimate, {Point(60, 60)});
  GObj* both = Button(ButtonKind::kPresentation, {first, second});
  // The run has to start as a simultaneous one, or the switch below would change nothing.
  ASSERT_EQ(ButtonHeadOf(both)->flags & kPresentationSequential, 0);
  PerformButton(both, nullptr);
  // These counts must be above zero first; otherwise the zeros at the end would prove nothing.
  ASSERT_GT(ButtonHeadOf(both)->runningCount, 0) << "the presentation runs its two animations";
  ASSERT_GT(ButtonHeadOf(first)->runningCount, 0);

  // Stored with the same way of presenting, it keeps running; switched to the other way, it ends.
  Load(PropertyPage::kPresentation, both);
  Exchange(PropertyPage::kPresentation, both, PageExchange::kStore);
  EXPECT_GT(ButtonHeadOf(both)->runningCount, 0);
  FieldDescriptor* page = Load(PropertyPage::kPresentation, both);
  page[PresentationPageField::kSequential].value.integer = 1;
  Exchange(PropertyPage::kPresentation, both, PageExchange::kStore);
  EXPECT_EQ(ButtonHeadOf(both)->runningCount, 0);
  // Stopping has to reach the buttons that the presentation runs, not just its own count.
  EXPECT_EQ(ButtonHeadOf(first)->runningCount, 0);
  EXPECT_EQ(ButtonHeadOf(second)->runningCount, 0);
  EXPECT_NE(ButtonHeadOf(both)->flags & kPresentationSequential, 0);
}

// An untouched default address is not worth keeping with a page link, so the button ends up with
// no text at all. A different text is kept, and the choice on the page decides whether the button
// links to a page or to an address.
TEST_F(ActionButtonPages, ALinkLeftAtTheDefaultAddressStoresNone) {
  GObj* link = Button(ButtonKind::kLinkToPage, {});
  ASSERT_NE(link, nullptr);
  // A sketch of one page makes a link to an address, at the default address.
  FieldDescriptor* page = Load(PropertyPage::kLink, link);
  EXPECT_EQ(page[LinkPageField::kToAddress].value.integer, 1);
  ASSERT_NE(page[LinkPageField::kAddress].value.text, nullptr);
  // Copied now, because the store frees the field's text and sets it to null.
  const std::u16string address = page[LinkPageField::kAddress].value.text;
  EXPECT_FALSE(address.empty());
  page[LinkPageField::kToAddress].value.integer = 0;
  Exchange(PropertyPage::kLink, link, PageExchange::kStore);
  // The field still held the default text when it was stored; the button drops it and keeps the
  // page link kind.
  EXPECT_EQ(ButtonHeadOf(link)->linkText, nullptr);
  EXPECT_EQ(ButtonHeadOf(link)->kind, ButtonKind::kLinkToPage);
  EXPECT_EQ(page[LinkPageField::kAddress].value.text, nullptr);
  // Another text is kept, for a page link as for an address.
  page = Load(PropertyPage::kLink, link);
  EXPECT_EQ(page[LinkPageField::kToAddress].value.integer, 0);
  // The button stores no text at this point, so the page itself has to supply the default address
  // again.
  EXPECT_EQ(std::u16string(page[LinkPageField::kAddress].value.text), address);
  std::free(page[LinkPageField::kAddress].value.text);
  page[LinkPageField::kAddress].value.text = static_cast<char16_t*>(std::malloc(sizeof(u"https://a.example/")));
  std::memcpy(page[LinkPageField::kAddress].value.text, u"https://a.example/", sizeof(u"https://a.example/"));
  page[LinkPageField::kToAddress].value.integer = 1;
  Exchange(PropertyPage::kLink, link, PageExchange::kStore);
  ASSERT_NE(ButtonHeadOf(link)->linkText, nullptr);
  EXPECT_EQ(std::u16string(ButtonHeadOf(link)->linkText), u"https://a.example/");
  // The kind follows the choice on the page, so the same button has turned from a page link into
  // an address link.
  EXPECT_EQ(ButtonHeadOf(link)->kind, ButtonKind::kLinkToUrl);
  // Cancel frees the copy.
  page = Load(PropertyPage::kLink, link);
  Exchange(PropertyPage::kLink, link, PageExchange::kRelease);
  // The null matters as much as the free: it keeps a later exchange from freeing the same text
  // twice.
  EXPECT_EQ(page[LinkPageField::kAddress].value.text, nullptr);
}

}  // namespace action_button_pages_test
}  // namespace vmrtest
