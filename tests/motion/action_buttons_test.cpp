// Action buttons: the stored record (damage, unknown kinds, a longer fixed part, every kind round-tripped),
// the target records of an animate button read from a document, hide/show buttons that trade their verb when
// their targets are hidden by other means, shortcut keys, and presses that fail with their alert.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/text_encodings.h"
#include "interact/commands/properties_command.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/object_list.h"
#include "model/property_page_table.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/print_layout.h"
#include "tests/motion/motion_fixture.h"
#include "tests/support/recording_host.h"
#include "text/labels/label_text.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace action_buttons_test {

// Records the links the buttons open and the scrolls they ask for.
class ButtonHost : public RecordingHost {
 public:
  // The call is recorded before the answer goes back, so a link that the host refuses still shows
  // up in links. A test picks the answer through linkResult.
  ResultCode OpenLink(const std::u16string*, const std::u16string& link, int origin) override {
    links.push_back(link);
    origins.push_back(origin);
    return linkResult;
  }
  // The origin is kept packed as it comes, x in the low sixteen bits and y in the high sixteen.
  void ScrollSketchTo(uint32_t origin) override { scrolls.push_back(origin); }
  std::vector<std::u16string> links;
  std::vector<int> origins;
  std::vector<uint32_t> scrolls;
  ResultCode linkResult = 0;
};

// The text services are a member here while sketch_ is inherited, so by the usual order of
// destruction text_ would go first and the sketch after it. Ending the sketch in the destructor's
// body turns that order round. A member added here that objects of the sketch depend on needs the
// same care.
class ActionButtonTest : public MotionTest {
 protected:
  // The sketch goes while the text services still free the labels of its objects.
  ~ActionButtonTest() override { sketch_.End(); }

  // Collects the handles of the targets in a new list, in the order given, and makes the button
  // over it. The kind asked for is not always the kind that results: in a sketch of one page a
  // kLinkToPage button comes out as kLinkToUrl. Tests that need a page link set the kind by hand
  // afterwards.
  GObj* Button(int32_t kind, std::initializer_list<GObj*> targets) {
    ListOffset list = 0;
    for (GObj* t : targets) ListHeapAppend(&list, t->handle);
    return CreateActionButton(kind, list, 0, 0, 0);
  }

  // The button's class data written as a document holds it.
  static std::vector<uint8_t> Write(GObj* button) {
    // Writing takes two passes over the same context. The first, in kFlattenSize mode, has no
    // buffer and only leaves the needed length in target.size; the second, in kFlattenTransfer
    // mode, fills a block of that length.
    FlattenContext sized{};
    sized.mode = kFlattenSize;
    sized.settings.encodingIndex = kEncodingWindowsLatin;
    sized.settings.formatVersion = 5;
    sized.source = {kFlattenSideObject, 0, nullptr, nullptr, button};
    sized.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    EXPECT_EQ(FlattenButtonData(&sized), kResultOk);
    std::vector<uint8_t> block(sized.target.size);
    // The copy keeps the settings and the source of the sizing pass, so both passes see the same
    // button under the same format. If they differed, the length might not fit what is written.
    FlattenContext c = sized;
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.target = {kFlattenSideFileRecord, static_cast<uint32_t>(block.size()), block.data(), block.data(), nullptr};
    EXPECT_EQ(FlattenButtonData(&c), kResultOk);
    return block;
  }
  // Reads a block into the button; the reader's result.
  static ResultCode Read(std::vector<uint8_t> block, GObj* button, uint32_t formatVersion = 5) {
    // The mirror of Write: the block is the source and the button the target. The block comes in
    // by value, so the pointers into it hold for the whole call and the caller's bytes stay as
    // they were.
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.encodingIndex = kEncodingWindowsLatin;
    c.settings.formatVersion = formatVersion;
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(block.size()), block.data(), block.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, button};
    return FlattenButtonData(&c);
  }
  // Stores the value lowest byte first whatever the machine's own order, so 0x905 becomes 05 09 00
  // 00. The four bytes from the offset must lie inside the block, as nothing checks it.
  static void PutWord(std::vector<uint8_t>* block, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*block)[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  // The two-byte form of PutWord, also lowest byte first: 10 becomes 0A 00.
  static void PutHalf(std::vector<uint8_t>* block, size_t at, uint16_t value) {
    (*block)[at] = static_cast<uint8_t>(value);
    (*block)[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  // Builds the string from the length that GetLabelText reports, so it does not rely on a
  // terminator in the label's text.
  static std::u16string Caption(GObj* button) {
    int length = 0;
    const char16_t* text = GetLabelText(button, 0, &length);
    return std::u16string(text, static_cast<size_t>(length));
  }

  TextServicesScope text_;
  ButtonHost host_;
};

TEST_F(ActionButtonTest, EveryKindRoundTripsThroughItsRecord) {
  GObj* a = Point(10, 10);
  for (int32_t kind = 0; kind < ButtonKind::kCount; ++kind) {
    SCOPED_TRACE(kind);
    // Each button is made as a scroll button and its kind is overwritten below, so that no kind
    // needs its own targets or gets changed at creation.
    GObj* written = Button(ButtonKind::kScroll, {a});
    ButtonHead& head = *ButtonHeadOf(written);
    head.kind = kind;
    // Each field gets its own value that also moves with the kind. For kind 2 the flags are 0x13,
    // the option 602 and the spare 9, so a field that is dropped or read from another's place
    // shows up.
    head.flags = static_cast<uint16_t>(0x11 + kind);
    head.option = static_cast<uint16_t>(600 + kind);
    head.spare = 7 + kind;
    // The head owns its link text as a malloc block, so the old one is freed before it is
    // replaced. The size of the literal is in bytes and takes in the terminator: ten characters
    // and the zero make 22 bytes. The accented letter makes the text go through the encoding set
    // in Write and Read.
    std::free(head.linkText);
    head.linkText = static_cast<char16_t*>(std::malloc(sizeof(u"http://a/\u00e9")));
    std::memcpy(head.linkText, u"http://a/\u00e9", sizeof(u"http://a/\u00e9"));
    // The head's x and y are not set here. The 40 and 50 expected in them after reading are the
    // left and top of these bounds.
    written->bounds = {40, 50, 120, 70};
    // The reading button starts as a scroll button with bounds of its own, so the values checked
    // below have to come from the record.
    GObj* read = Button(ButtonKind::kScroll, {a});
    ASSERT_EQ(Read(Write(written), read), kResultOk);
    const ButtonHead& back = *ButtonHeadOf(read);
    EXPECT_EQ(back.kind, kind);
    EXPECT_EQ(back.flags, head.flags);
    EXPECT_EQ(back.option, head.option);
    EXPECT_EQ(back.spare, head.spare);
    EXPECT_EQ(back.x, 40);
    EXPECT_EQ(back.y, 50);
    ASSERT_NE(back.linkText, nullptr);
    EXPECT_EQ(std::u16string(back.linkText), u"http://a/\u00e9");
    EXPECT_EQ(read->bounds.left, 40);
    EXPECT_EQ(read->bounds.top, 50);
  }
}

TEST_F(ActionButtonTest, DamagedUnknownAndLongerRecordsReadAsTheyShould) {
  GObj* a = Point(10, 10);
  // A link made in a document of one page goes to the web, starting from our address.
  GObj* source = Button(ButtonKind::kLinkToPage, {});
  ASSERT_EQ(ButtonHeadOf(source)->kind, ButtonKind::kLinkToUrl);
  ASSERT_NE(ButtonHeadOf(source)->linkText, nullptr);
  const std::vector<uint8_t> good = Write(source);
  // The offsets used below rest on this layout: the tag at 0, the total length at 4, the length of
  // the fixed part at 8, then the fixed part itself from 12 with the kind first. A fixed part of
  // 12 bytes ends at 24, where the text begins.
  ASSERT_GE(good.size(), 24u);
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>* block);
    ResultCode expected;
  } cases[] = {
      {"kind 10", [](std::vector<uint8_t>* b) { PutHalf(b, 12, 10); }, kResultUnrecognisedObject},
      {"another tag", [](std::vector<uint8_t>* b) { PutWord(b, 0, 0x905); }, kFlattenRecordDamaged},
      {"fixed part of 10", [](std::vector<uint8_t>* b) { PutWord(b, 8, 10); }, kFlattenRecordDamaged},
      {"a total past the record", [](std::vector<uint8_t>* b) { PutWord(b, 4, static_cast<uint32_t>(b->size() + 4)); },
       kFlattenRecordDamaged},
      {"a fixed part past the total", [](std::vector<uint8_t>* b) { PutWord(b, 8, 0xFFFFFFF0u); },
       kFlattenRecordDamaged},
      {"fixed part of 14",
       [](std::vector<uint8_t>* b) {
         // Two more bytes in the fixed part, ahead of the text: the text still reads from behind them.
         b->insert(b->begin() + 24, {0xEE, 0xEE});
         // Two bytes before the text and two at the end add four in all, so the block's length
         // keeps its remainder by four.
         b->insert(b->end(), {0, 0});
         // Both lengths have to follow the inserted bytes: the fixed part grows from 12 to 14, and
         // the total is the size of the whole block. With the total left alone the case would test
         // a wrong total instead.
         PutWord(b, 8, 14);
         PutWord(b, 4, static_cast<uint32_t>(b->size()));
       },
       kResultRecordLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the changes do not add up from one case to the next.
    std::vector<uint8_t> block = good;
    c.change(&block);
    GObj* read = Button(ButtonKind::kScroll, {a});
    EXPECT_EQ(Read(block, read), c.expected);
    // A longer fixed part has its own result code, but the record is still read: the kind and the
    // link text must have arrived. For the other cases only the code is checked.
    if (c.expected == kResultRecordLong) {
      EXPECT_EQ(ButtonHeadOf(read)->kind, ButtonKind::kLinkToUrl);
      ASSERT_NE(ButtonHeadOf(read)->linkText, nullptr);
      EXPECT_EQ(std::u16string(ButtonHeadOf(read)->linkText), std::u16string(ButtonHeadOf(source)->linkText));
    }
  }
}

TEST_F(ActionButtonTest, AnAnimateButtonReadGetsOneTargetRecordPerTarget) {
  GObj* a = Point(10, 10);
  GObj* b = Point(20, 10);
  GObj* c = Point(30, 10);
  // Three targets meet fewer records and more records than they need. With 1 stored, the first is
  // kept and two fresh ones are added; with 5, the first three are kept and the last two dropped.
  for (uint32_t stored : {1u, 5u}) {
    SCOPED_TRACE(stored);
    GObj* button = Button(ButtonKind::kAnimate, {a, b, c});
    ASSERT_NE(button, nullptr);
    // The block is written before the data list is replaced, so the marked flags looked for after
    // reading can only come from the list on the button.
    const std::vector<uint8_t> block = Write(button);
    // The data list as a document might hold it: `stored` records, each with its own flags.
    ListHeapFree(&button->data);
    for (uint32_t i = 0; i < stored; ++i) {
      AnimateTargetRecord record{};
      InitAnimateTargetRecord(&record);
      // The flags number the records, 0x100 for the first and 0x101 for the next, so the check
      // below sees whether each stayed with its own target.
      record.flags = 0x100 + i;
      for (uint32_t w = 0; w < kAnimateTargetWords; ++w)
        ListHeapAppend(&button->data, reinterpret_cast<const uint32_t*>(&record)[w]);
    }
    ASSERT_EQ(Read(block, button), kResultOk);
    uint32_t words = 0;
    const uint32_t* list = ListElements(button->data, &words);
    ASSERT_EQ(words, 3 * kAnimateTargetWords);
    AnimateTargetRecord fresh{};
    InitAnimateTargetRecord(&fresh);
    for (uint32_t i = 0; i < 3; ++i) {
      AnimateTargetRecord record{};
      // The list is an array of plain words, so the record is copied out of it before its fields
      // are used.
      std::memcpy(&record, list + i * kAnimateTargetWords, sizeof record);
      EXPECT_EQ(record.flags, i < stored ? 0x100 + i : fresh.flags) << i;
      if (i >= stored) {
        EXPECT_EQ(std::memcmp(&record, &fresh, sizeof record), 0) << i;
      }
    }
  }
}

TEST_F(ActionButtonTest, AToggleTradesItsVerbWhenItsTargetsAreHiddenByOtherMeans) {
  GObj* a = Point(10, 10);
  GObj* b = Point(20, 10);
  struct Case {
    const char16_t* given;  // null: the default caption
    const char16_t* after;
  } cases[] = {{nullptr, u"Show Points"}, {u"&Hide more", u"&Show more"}, {u"Conceal", u"Conceal"}};
  for (const Case& c : cases) {
    // A round ends with the first target hidden and the second shown, so both are shown again
    // before the next button is made.
    HideShowGObj(a, kShown, 0);
    HideShowGObj(b, kShown, 0);
    GObj* button = Button(ButtonKind::kHide, {a, b});
    ASSERT_NE(button, nullptr);
    if (c.given) SetGivenLabel(button, c.given, 0);
    HideShowGObj(a, kHiddenByUser, 0);
    // The verb follows the targets together: the button goes on hiding while one of them is shown,
    // and turns to showing once none is.
    EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kHide) << "one target is still shown";
    HideShowGObj(b, kHiddenByUser, 0);
    EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kShow);
    // In a given caption only the verb is traded, behind its accelerator mark: "&Hide more"
    // becomes "&Show more". "Conceal" holds no such verb and stays, though the button's kind
    // changes all the same.
    EXPECT_EQ(Caption(button), c.after);
    // One shown target of two is enough to turn the button back to hiding.
    HideShowGObj(b, kShown, 0);
    EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kHide);
  }
}

TEST_F(ActionButtonTest, ShortcutsPressTheExactCharacterFirstThenTheOtherCase) {
  GObj* targets[3] = {Point(10, 10), Point(20, 10), Point(30, 10)};
  const char16_t* captions[3] = {u"&a first", u"&A second", u"&B third"};
  GObj* buttons[3] = {};
  for (int i = 0; i < 3; ++i) {
    buttons[i] = Button(ButtonKind::kHide, {targets[i]});
    ASSERT_NE(buttons[i], nullptr);
    SetGivenLabel(buttons[i], captions[i], 0);
    // The label tree is asked for before the shortcut is looked at, here and again after the
    // caption is changed below.
    ASSERT_NE(GetObjectLabelTree(buttons[i]), nullptr);
  }
  EXPECT_EQ(ButtonDataOf(buttons[0])->shortcut, u'a');
  EXPECT_EQ(ButtonDataOf(buttons[1])->shortcut, u'A');
  // Both "a" and "A" are taken by buttons, and the key reaches just the one with the same case.
  // The "b" pressed further down has no exact match, so it falls to the button marked "B".
  EXPECT_EQ(PressButtonByKey(u'a'), 1);
  EXPECT_EQ(targets[0]->hiddenState, kHiddenByUser);
  EXPECT_EQ(targets[1]->hiddenState, kShown) << "the other case waits while the exact one matches";
  EXPECT_EQ(PressButtonByKey(u'b'), 1);
  EXPECT_EQ(targets[2]->hiddenState, kHiddenByUser);
  EXPECT_EQ(PressButtonByKey(u'z'), 0);
  // A blank after the mark is no accelerator; a default caption never has one.
  SetGivenLabel(buttons[2], u"& c", 0);
  GetObjectLabelTree(buttons[2]);
  EXPECT_EQ(ButtonDataOf(buttons[2])->shortcut, 0);
  // A dash is refused as a shortcut, which the result 0 tells.
  EXPECT_EQ(SetButtonShortcutKey(u'-', buttons[1]), 0);
}

// OK on the properties sheet names a link anew when it shows its default caption; a caption of the user's stays.
TEST_F(ActionButtonTest, OkOnTheSheetRenamesALinkThatShowsItsDefaultCaption) {
  GObj* link = Button(ButtonKind::kLinkToPage, {});
  ASSERT_NE(link, nullptr);
  auto caption = [link] {
    int length = 0;
    const char16_t* text = GetLabelText(link, 0, &length);
    return std::u16string(text, static_cast<size_t>(length));
  };
  // The sheet over the button with its Object page only (no page of this program edits the link here).
  auto okOnTheSheet = [link] {
    // The array reaches just as far as the kObject field and is zero but for that one. The records
    // point into this local array, so they have to be applied before the lambda returns.
    FieldDescriptor objectPage[ObjectPageField::kObject + 1] = {};
    objectPage[ObjectPageField::kObject].value.data = link;
    PropertyPageRecords records{};
    records.pages[PropertyPage::kObject] = objectPage;
    ApplyPropertyPages(&records, true);
  };
  ButtonHead& head = *ButtonHeadOf(link);
  // The link is changed behind the sheet's back, straight in the head, so the caption still names
  // the old address until the sheet is applied.
  std::free(head.linkText);
  head.linkText = static_cast<char16_t*>(std::malloc(sizeof(u"http://b/")));
  std::memcpy(head.linkText, u"http://b/", sizeof(u"http://b/"));
  EXPECT_EQ(caption().find(u"http://b/"), std::u16string::npos) << "the caption waits for the sheet";
  okOnTheSheet();
  EXPECT_NE(caption().find(u"http://b/"), std::u16string::npos) << caption().size();

  SetGivenLabel(link, u"Onward", 0);
  okOnTheSheet();
  EXPECT_EQ(caption(), u"Onward");
}

TEST_F(ActionButtonTest, PressesThatFailShowTheirAlert) {
  GObj* link = Button(ButtonKind::kLinkToPage, {});
  ASSERT_NE(link, nullptr);
  // Without a second page a new link goes to the web; made a link to a page that is gone, it says so.
  EXPECT_EQ(ButtonHeadOf(link)->kind, ButtonKind::kLinkToUrl);
  ButtonHeadOf(link)->kind = ButtonKind::kLinkToPage;
  // No page of the sketch has this id, so the press has to fail on the lookup.
  ButtonDataOf(link)->targetPage = 0x9999;
  // Pressed through the motion services, a failure ends in a dialog. The direct calls of
  // PressButton further down look at the returned code instead.
  MotionServices().PressButton(link);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].text, u"This button links to a page that is missing from this document.");
  EXPECT_EQ(link->hotFlags & kHotFlagInverted, 0) << "the pressed look is gone";

  GObj* url = Button(ButtonKind::kLinkToPage, {});
  ButtonHead& head = *ButtonHeadOf(url);
  std::free(head.linkText);
  head.linkText = nullptr;
  // Without a link text the press gives 403 by itself and never asks the host: after the next
  // press, which does ask, the host has recorded one link and not two.
  EXPECT_EQ(PressButton(url), 403);
  host_.linkResult = 403;
  head.linkText = static_cast<char16_t*>(std::malloc(sizeof(u"/usr/bin/env")));
  std::memcpy(head.linkText, u"/usr/bin/env", sizeof(u"/usr/bin/env"));
  EXPECT_EQ(PressButton(url), 403);
  ASSERT_EQ(host_.links.size(), 1u);
  EXPECT_EQ(host_.links[0], u"/usr/bin/env");
  EXPECT_EQ(host_.origins[0], HostServices::kLinkFromDocument) << "the host is told the link is a document's";
  // Presented by another button, a link to an address refuses.
  GObj* presenter = Button(ButtonKind::kPresentation, {url});
  // The second argument is the button on whose behalf this one is performed; elsewhere it is null.
  // The same link that is handed to the host when pressed alone gives 150 here.
  EXPECT_EQ(PerformButton(url, presenter), 150);
}

// A link among other objects is found and its page remapped both ways (without a document the id and the index
// are the same number); a page whose buttons are all gone is left as it is.
TEST_F(ActionButtonTest, LinksAmongOtherObjectsAreRemappedAndPagesWithoutButtonsAreLeft) {
  // Points stand before and after the link in the object list, so the remapping has to step over
  // objects that are not buttons.
  Point(10, 10);
  Point(20, 10);
  GObj* link = Button(ButtonKind::kLinkToPage, {});
  ASSERT_NE(link, nullptr);
  Point(30, 10);
  ButtonHeadOf(link)->kind = ButtonKind::kLinkToPage;
  ButtonDataOf(link)->targetPage = 7;
  ButtonHeadOf(link)->flags = 0;
  // With 1 the target page goes into the flags, with 0 the flags go back into the target page. The
  // receiving field is cleared before each call, so the 7 found there was put there by the call.
  RemapLinkButtonPages(sketch_.sketch(), 1);
  EXPECT_EQ(ButtonHeadOf(link)->flags, 7);
  ButtonDataOf(link)->targetPage = 0;
  RemapLinkButtonPages(sketch_.sketch(), 0);
  EXPECT_EQ(ButtonDataOf(link)->targetPage, 7);

  RemoveFromObjectList(link);
  ButtonHeadOf(link)->flags = 0;
  RemapLinkButtonPages(sketch_.sketch(), 1);
  EXPECT_EQ(ButtonHeadOf(link)->flags, 0) << "an object out of the list is not the page's";
  InsertIntoObjectList(link, kGObjUnlinked);
  RemapLinkButtonPages(sketch_.sketch(), 1);
  EXPECT_EQ(ButtonHeadOf(link)->flags, 7) << "back in the list, it is the page's again";
}

TEST_F(ActionButtonTest, AHideButtonHidesItsShownTargetsInOneUndoStep) {
  GObj* a = Point(10, 10);
  GObj* b = Point(20, 10);
  GObj* button = Button(ButtonKind::kHide, {a, b});
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Caption(button), u"Hide Points");
  EXPECT_EQ(PerformButton(button, nullptr), kResultOk);
  EXPECT_EQ(a->hiddenState, kHiddenByUser);
  EXPECT_EQ(b->hiddenState, kHiddenByUser);
  EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kShow);
  EXPECT_EQ(Caption(button), u"Show Points");
  // One entry undone brings back both targets and the button's verb, which shows that they were
  // recorded together. The argument 1 undoes and 0 redoes.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(a->hiddenState, kShown);
  EXPECT_EQ(b->hiddenState, kShown);
  EXPECT_EQ(ButtonHeadOf(button)->kind, ButtonKind::kHide);
}

// A hide/show button made from the menu leaves its targets selected; Redo of its creation gives that selection
// back rather than the button alone, which opening a saved document would press.
TEST_F(ActionButtonTest, RedoOfAHideShowButtonMadeFromTheMenuGivesBackItsSelection) {
  for (const int32_t kind : std::vector<int32_t>{ButtonKind::kHide, ButtonKind::kShow, ButtonKind::kHideAndShow}) {
    SCOPED_TRACE(kind);
    GObj* a = Point(10, 10);
    GObj* b = Point(20, 10);
    // The selection left from the round before would otherwise be among the new button's targets.
    DeselectAll();
    SelectGObj(a);
    SelectGObj(b);
    ASSERT_EQ(ActionButtonsCommand(static_cast<uint32_t>(kind)), kResultOk);
    const std::vector<GObj*> made = SelectionInOrderMade();
    EXPECT_EQ(made, (std::vector<GObj*>{a, b}));
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
    EXPECT_EQ(SelectionInOrderMade(), made);
    // No button is in the selection that came back, so nothing is pressed and both points stay
    // shown.
    EXPECT_EQ(PressSelectedButtons(), 0);
    EXPECT_EQ(a->hiddenState, kShown);
    EXPECT_EQ(b->hiddenState, kShown);
  }
}

TEST_F(ActionButtonTest, AScrollButtonMovesTheWindowToItsPointInEightSteps) {
  GObj* p = Point(30500, -80);
  GObj* button = Button(ButtonKind::kScroll, {p});
  sketch_.sketch()->windowRect = {0, 0, 400, 300};
  EXPECT_EQ(PerformButton(button, nullptr), kResultOk);
  ASSERT_EQ(host_.scrolls.size(), 8u);
  // Each step covers an eighth of the way from (0, 0) to (30000, -80), so the first is (3750,
  // -10). The cast to sixteen bits makes -10 into 0xFFF6, which keeps its sign bits out of x. The
  // last x is 30000 although the point lies at 30500.
  EXPECT_EQ(host_.scrolls[0], uint32_t(uint16_t(3750)) | uint32_t(uint16_t(-10)) << 16);
  EXPECT_EQ(host_.scrolls[7], uint32_t(uint16_t(30000)) | uint32_t(uint16_t(-80)) << 16);
}

TEST_F(ActionButtonTest, PrintedAButtonStandsWhereThePrintOriginAndScaleMapItsPlace) {
  GObj* p = Point(10, 10);
  GObj* button = Button(ButtonKind::kHide, {p});
  ASSERT_NE(button, nullptr);
  // The size the button got from its caption is kept and only its place moves, to (150, 60).
  const int16_t width = int16_t(button->bounds.right - button->bounds.left);
  const int16_t height = int16_t(button->bounds.bottom - button->bounds.top);
  button->bounds = {150, 60, int16_t(150 + width), int16_t(60 + height)};
  QImage page(1200, 900, QImage::Format_ARGB32_Premultiplied);
  page.fill(0xFFFFFFFF);
  DeviceContext* dc = CreateDeviceContext(&page);
  ASSERT_NE(dc, nullptr);
  DrawPort port;
  InitDrawPort(&port, dc);
  port.LineClipRect = port.PaintRect = {0, 0, page.width(), page.height()};
  {
    // A page whose top-left corner is the sketch's (100, 40), printed at twice the screen size.
    PrintStateInstaller printing(PrintState{1, 0, {-100, -40}, 2.0});
    const GObjClass& row = GObjClassOf(button->classIndex);
    ASSERT_NE(row.DrawScaled, nullptr);
    row.DrawScaled(&port, button, nullptr);
  }
  // The port was set up over the device context, so it is released first.
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  QRect inked;
  // The page began all white, so the rectangle grows to hold each pixel of another colour; the
  // mask leaves alpha out. Its corner should be near ((150 - 100) * 2, (60 - 40) * 2), which is
  // (100, 40), give or take 4 pixels for the border's drawing.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if ((page.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) inked |= QRect(x, y, 1, 1);
  ASSERT_FALSE(inked.isEmpty());
  EXPECT_NEAR(inked.left(), (150 - 100) * 2, 4);
  EXPECT_NEAR(inked.top(), (60 - 40) * 2, 4);
  EXPECT_EQ(button->bounds.left, 150) << "the button keeps its place in the sketch";
}

}  // namespace action_buttons_test
}  // namespace vmrtest
