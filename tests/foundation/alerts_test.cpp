/*
 * Checks how a result code becomes a message or a question for the user. A code is looked up in
 * the alert table, whose row holds the indexes of a title and a text in string group 9, a notice
 * flag and a help link; the result goes to the installed host. RecordingHost stands in for the
 * user interface: it notes each dialog and question and gives back an answer set beforehand. Other
 * tests read the table and the string group directly, and the last one runs with no recording host
 * at all.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/stream_handles.h"
#include "foundation/string_groups.h"
#include "tests/support/recording_host.h"
#include "tests/support/support.h"

namespace alerts_test {

using vmrtest::RecordingHost;
using vmrtest::Utf8;

// Shown for codes without a row of their own, such as 999 and -1. The title also serves rows that
// have just a text, as code 138 does.
const std::u16string kGenericTitle = u"Error";
const std::u16string kGenericText = u"That operation could not complete because an error occurred.";

TEST(Alerts, ShowAlertPassesRowToMessageDialog) {
  struct Case {
    ResultCode code;
    int keepIdle;
    std::u16string title;
    std::u16string text;
    int notice;
    uint32_t helpLink;
  } cases[] = {
      {999, 0, kGenericTitle, kGenericText, 0, 0},
      {-1, 1, kGenericTitle, kGenericText, 0, 0},
      {101, 0, kGenericTitle, kGenericText, 0, 0},
      {100, 0, u"Memory", u"There\u2019s not enough memory available to complete that operation.", 0, 0},
      {120, 1, u"Center Doesn\u2019t Exist",
       u"The marked center point does not currently exist. Do you want to construct the image anyway, in case it "
       u"exists in the future?",
       0, 3},
      {17, 0, u"Webmorand",
       u"Some objects in this sketch are not supported by this version of Webmorand, and will not appear in your "
       u"applet. (These objects have been selected.)\n\nDo you want to preview the result in your browser?",
       1, 56},
      {205, 0, u"Duplicate Name", u"A custom tool with that name already exists.\r\nDo you want to replace it?", 1, 0},
      {127, 0, u"Broken Link",
       u"The glintext on your clipboard describes objects in a different sketch. These links will no longer be "
       u"\u201Chot\u201D when pasted here in this sketch.",
       1, 0},
      {104, 0, u"Motion",
       u"One of this motions\u2019s parameters has changed to a calculation that cannot be moved. Restore it by "
       u"editing the calculation or undoing steps before moving.",
       0, 0},
      {138, 0, kGenericTitle, u"The selected objects cannot be dragged.", 0, 0},
      {458, 0, u"Document Access",
       u"The requested file could not be created, because it could not be written to its intended destination.", 1, 0},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    // An answer that none of the cases would lead to by themselves, so getting 7 back shows that
    // ShowAlert returns the host's result unchanged.
    host.dialogResult = 7;
    EXPECT_EQ(ShowAlert(c.code, c.keepIdle), 7) << c.code;
    // This has to be an ASSERT, since the lines below index the first dialog.
    ASSERT_EQ(host.dialogs.size(), 1u) << c.code;
    const auto& d = host.dialogs[0];
    EXPECT_EQ(d.title, c.title) << c.code << ": " << Utf8(d.title);
    EXPECT_EQ(d.text, c.text) << c.code << ": " << Utf8(d.text);
    EXPECT_EQ(d.notice, c.notice) << c.code;
    EXPECT_EQ(d.helpLink, c.helpLink) << c.code;
    EXPECT_EQ(d.keepIdle, c.keepIdle) << c.code;
    EXPECT_TRUE(host.questions.empty());
  }
}

TEST(Alerts, SuccessAndCancelShowNothing) {
  RecordingHost host;
  // With the host ready to say yes, the 0 for a cancelled result cannot have come from a question.
  // A successful result counts as a yes and gives 1, still without asking.
  host.answer = true;
  EXPECT_EQ(ShowAlert(kResultOk, 0), 0);
  EXPECT_EQ(ShowAlert(kResultCancelled, 0), 0);
  EXPECT_EQ(AskAlert(kResultOk, 0, 0), 1);
  EXPECT_EQ(AskAlert(kResultCancelled, 1, 0), 0);
  EXPECT_TRUE(host.dialogs.empty());
  EXPECT_TRUE(host.questions.empty());
}

TEST(Alerts, LongestTextIsShownWhole) {
  RecordingHost host;
  ShowAlert(155, 0);
  ASSERT_EQ(host.dialogs.size(), 1u);
  const std::u16string expected =
      u"This command plots a curve defined parametrically by a pair of given functions. But no functions are "
      u"visible in your sketch.\n\nChoose New Function (in the Number Menu) to define one or more functions before "
      u"plotting pairs of functions as parametric curves.";
  // Checks the expected text itself: it has to stay at exactly 255 characters, the limit for texts
  // of this group, or the test would no longer cover the longest case.
  ASSERT_EQ(expected.size(), 255u);
  EXPECT_EQ(host.dialogs[0].text, expected) << Utf8(host.dialogs[0].text);
  EXPECT_EQ(host.dialogs[0].title, u"Missing Function");
}

TEST(Alerts, AskAlertChoosesButtonsAndReturnsAnswer) {
  const std::u16string coordTitle = u"New Coordinate System";
  const std::u16string coordText = u"You already have a coordinate system. Do you really want to construct a new one?";
  struct Case {
    ResultCode code;
    // Chooses the button pair: 0 asks with Yes and No, 1 with OK and Cancel. The returned 1 or 0
    // depends on the host's answer and not on the pair, as the three cases for code 129 show.
    int okCancel;
    bool answer;
    uint32_t buttons;
    int result;
    std::u16string title;
    std::u16string text;
  } cases[] = {
      {129, 0, true, HostServices::kButtonsYesNo, 1, coordTitle, coordText},
      {129, 0, false, HostServices::kButtonsYesNo, 0, coordTitle, coordText},
      {129, 1, true, HostServices::kButtonsOkCancel, 1, coordTitle, coordText},
      {999, 1, false, HostServices::kButtonsOkCancel, 0, kGenericTitle, kGenericText},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.answer = c.answer;
    EXPECT_EQ(AskAlert(c.code, c.okCancel, 1), c.result) << c.code;
    ASSERT_EQ(host.questions.size(), 1u) << c.code;
    const auto& q = host.questions[0];
    EXPECT_EQ(q.buttonFlags, c.buttons) << c.code;
    EXPECT_EQ(q.keepIdle, 1);
    EXPECT_EQ(q.title, c.title) << Utf8(q.title);
    EXPECT_EQ(q.text, c.text) << Utf8(q.text);
    EXPECT_TRUE(host.dialogs.empty());
  }
}

// Every row names texts of the alert group that exist and fit the 255-character buffers, codes are unique, and
// the indexes other texts of the group are kept at are left to them.
TEST(Alerts, TableRowsNameTheirTexts) {
  // The group spans 4144 to 4373 with both ends included, which makes 230 texts with indexes 0 to
  // 229.
  const int groupSize = 4373 - 4144 + 1;
  const std::set<int> keptForOtherTexts = {31, 32, 33, 34, 60, 78, 79, 80, 81, 82, 83, 206};
  std::set<uint32_t> codes;
  // A row added to or taken from the table needs this count changed with it.
  EXPECT_EQ(AlertTable().size(), 124u);
  for (const AlertRecord& row : AlertTable()) {
    // insert() reports false in second when the code is already in the set, which is how a
    // duplicate is found.
    EXPECT_TRUE(codes.insert(row.code).second) << "code " << row.code << " twice";
    // Compares addresses, not contents: the lookup must return this very row of the table. A code
    // that fell back to the generic row, or was found at an earlier duplicate, would fail here.
    EXPECT_EQ(&FindAlert(static_cast<AlertCode>(row.code)), &row);
    EXPECT_LE(row.notice, 1u) << row.code;
    for (int index : {int{row.titleIndex}, int{row.textIndex}}) {
      EXPECT_LT(index, groupSize) << row.code;
      EXPECT_FALSE(keptForOtherTexts.count(index)) << row.code << " uses index " << index;
      std::u16string text = GroupString(9, index);
      EXPECT_FALSE(text.empty()) << row.code << " index " << index;
      EXPECT_LE(text.size(), 255u) << row.code << " index " << index;
    }
  }
}

// Other parts of the program address these texts of the alert group by index.
// The file results that stop a save or an open each name their own message rather than the generic error: a
// full disk says so (a save keeps the file that was there), and a folder, pipe or device under a document's
// name is no document.
TEST(Alerts, FileResultsNameTheirOwnMessages) {
  const struct {
    ResultCode code;
    std::u16string title, text;
  } cases[] = {
      {kResultDiskFull, u"Disk Full",
       u"The disk is full, so the file could not be written. A file that was there before is unchanged. Make room "
       u"on the disk, or save to another disk."},
      {kResultNotRegularFile, u"Document Problem", u"That document is not a Velmorand document."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const AlertRecord& row = FindAlert(c.code);
    // Since an unknown code falls back to the generic error, an equal code shows that the result
    // has a row of its own.
    EXPECT_EQ(row.code, uint32_t(c.code));
    EXPECT_EQ(row.notice, 0u);
    EXPECT_EQ(GroupString(9, row.titleIndex), c.title);
    EXPECT_EQ(GroupString(9, row.textIndex), c.text);
  }
}

TEST(Alerts, FixedIndexesOfTheAlertGroup) {
  // Positions in the group are fixed: a text inserted before one of these would shift it and fail
  // here. Indexes 6 and 7 are the generic title and text, and 178 is the caption used in the next
  // test.
  struct Case {
    int index;
    std::u16string text;
  } cases[] = {
      {0, u"Memory"},
      {6, kGenericTitle},
      {7, kGenericText},
      {8, u"Motion"},
      {178, u"Step-By-Step Warning"},
      {205, u"Custom Transform"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupString(9, c.index), c.text) << c.index;
}

TEST(Alerts, AskWithAlertCaptionUsesTheAlertGroup) {
  RecordingHost host;
  host.answer = true;
  // Here 178 is an index into the string group and not an alert code, so the table is not
  // consulted. The question text is the caller's own and passes through as it is.
  EXPECT_EQ(host.AskMessageWithAlertCaption(178, u"Go on?", HostServices::kButtonsYesNo), 1);
  host.answer = false;
  EXPECT_EQ(host.AskMessageWithAlertCaption(178, u"Go on?", HostServices::kButtonsOk), 0);
  ASSERT_EQ(host.questions.size(), 2u);
  EXPECT_EQ(host.questions[0].title, u"Step-By-Step Warning");
  EXPECT_EQ(host.questions[0].text, u"Go on?");
  EXPECT_EQ(host.questions[0].buttonFlags, HostServices::kButtonsYesNo);
  EXPECT_EQ(host.questions[1].buttonFlags, HostServices::kButtonsOk);
  for (const auto& q : host.questions) EXPECT_EQ(q.keepIdle, 1);  // idle tasks go on
}

// With no user interface installed, failures answer Cancel, questions No, and popups choose nothing.
TEST(Alerts, HeadlessHostAnswers) {
  // No RecordingHost is created in this test, so the default host answers. The answer depends on
  // the code: 39 gives 2 and 1 gives 1.
  EXPECT_EQ(ShowAlert(39, 0), 2);
  EXPECT_EQ(ShowAlert(1, 0), 1);
  EXPECT_EQ(AskAlert(129, 0, 0), 0);
  // Starts at a value other than zero, so the 0 found afterwards proves that the call writes the
  // command even when nothing is chosen.
  uint32_t command = 1234;
  EXPECT_EQ(Host().TrackPopupMenuAtSketchPoint(nullptr, 0x00050005, &command), 0);
  EXPECT_EQ(command, 0u);
}

}  // namespace alerts_test
