// The Label Multiple Objects dialog over the command's record: the example follows the typing (in the
// command's sketch's style), OK follows the record's first flag, and the "Show labels" box follows the third
// field's flags.
#include "dialogs/commands/label_multiple_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include "dialogs/controls/mfs_button.h"
#include "dialogs/dialog_frame.h"
#include "foundation/field_descriptor.h"
#include "model/sketch.h"
#include "tests/dialogs/dialog_test_helpers.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "text/labels/label_sequences.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace label_multiple_dialog_test {

namespace L = LabelMultipleControl;
// Edits a three-field record (OK, first label, Show labels) through CLabelMultiple, with the
// command's LabelPatternChanged as its callback. Typing goes through the dialog into the record,
// the callback judges the label, and the example button and OK show the outcome. The tests read
// the example's text tree back either as plain text or as markup, the latter when its styles
// matter. The fixture keeps and restores the global label pattern and the remembered place, and
// this pointer gives the frame hook its main window.
QWidget* gMain = nullptr;

// The example's text as plain UTF-8.
std::string PlainText(const MfsNode* tree) {
  if (!tree) return "";
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  // The first call has no buffer and only returns the length; the second writes into a string of
  // that size. Both need the same options, or the length would not fit the text.
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  WriteMfs(tree, text.data(), &options);
  return text;
}

// The tree as markup, styles included.
std::u16string Markup(const MfsNode* tree) {
  if (!tree) return u"";
  // Zero flags in place of kMfsWritePlainText keep the styles in the output. The count is in
  // 16-bit units here, so it sizes the string directly.
  MfsWriteOptions options{nullptr, nullptr, 0, kEncodingUtf16};
  std::u16string text(static_cast<size_t>(WriteMfs(tree, nullptr, &options)), u'\0');
  WriteMfs(tree, text.data(), &options);
  return text;
}
// The example LabelExampleText gives now, as markup.
std::u16string ExampleMarkup(const char16_t* pattern) {
  // The caller owns the tree, so it is freed once its markup has been copied out.
  MfsNode* tree = LabelExampleText(pattern);
  const std::u16string text = Markup(tree);
  FreeMfsNode(tree);
  return text;
}

class LabelMultipleDialogTest : public ::testing::Test {
 protected:
  LabelMultipleDialogTest() {
    gMain = &main_;
    // Two units are copied: the letter and its terminating zero.
    std::copy_n(u"A", 2, text_);
    record_[kLabelDialogOk] = {kFieldData, kFieldVisible | kFieldEnabled, {}, 0, 0};
    record_[kLabelDialogText] = {kFieldText, kFieldVisible | kFieldEnabled, {}, kLabelPatternRoom, 0};
    // The record points at the fixture's buffer instead of holding the text, so what the dialog
    // saves can be read from text_. The room given in the field must not exceed that buffer.
    record_[kLabelDialogText].value.text = text_;
    record_[kLabelDialogShowLabels] = {kFieldCheckBox, kFieldVisible | kFieldEnabled, {}, 1, 0};
    record_[kLabelDialogShowLabels].value.integer = 1;
  }
  ~LabelMultipleDialogTest() override {
    // size() + 1 copies the terminating zero too, so a shorter saved pattern is not followed by
    // the rest of a longer one.
    std::copy_n(savedPattern_.c_str(), savedPattern_.size() + 1, CurrentLabelPattern());
    LabelMultiplePlace() = savedPlace_;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  template <typename T>
  static T* Control(const QWidget* dialog, int id) {
    return dynamic_cast<T*>(FindControl(dialog, id));
  }
  static std::string Example(const QWidget* dialog) {
    auto* example = Control<CMfsButton>(dialog, L::kExample);
    // A missing control gives a text of its own, distinct from the empty string of a blank
    // example.
    return example ? PlainText(example->mfsText()) : "(none)";
  }
  static bool OkEnabled(const QWidget* dialog) { return Control<QPushButton>(dialog, kIdOk)->isEnabled(); }

  RecordingHost host_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  RememberedPlace savedPlace_ = LabelMultiplePlace();
  // Copied while the fixture's members are built, before a dialog can change the global pattern.
  std::u16string savedPattern_{CurrentLabelPattern()};
  char16_t text_[kLabelPatternRoom] = {};
  FieldDescriptor record_[kLabelDialogFieldCount] = {};
};

TEST_F(LabelMultipleDialogTest, TheExampleFollowsTheTypingAndABlankLabelGivesNoneAndDisablesOk) {
  CLabelMultiple dialog(record_, LabelPatternChanged);
  EXPECT_EQ(Edit(&dialog, L::kFirstLabel)->text(), "A");
  EXPECT_EQ(Example(&dialog), "Example: A, B, C, D, E\u2026");
  Type(&dialog, L::kFirstLabel, "P1");
  EXPECT_EQ(std::u16string(text_), u"P1") << "every change is saved into the record";
  EXPECT_EQ(Example(&dialog), "Example: P1, P2, P3, P4, P5\u2026");
  EXPECT_TRUE(OkEnabled(&dialog));
  // A space is text but not a label, so this is the case of a blank entry, not an empty one.
  Type(&dialog, L::kFirstLabel, " ");
  EXPECT_EQ(Example(&dialog), "") << "a blank first label gives an empty example";
  EXPECT_FALSE(OkEnabled(&dialog)) << "OK follows the command's verdict on the label";
  // A usable label must bring OK back, so the disabled state is not final.
  Type(&dialog, L::kFirstLabel, "x");
  EXPECT_TRUE(OkEnabled(&dialog));
}

TEST_F(LabelMultipleDialogTest, OkIsDisabledWhileTheRecordSaysSo) {
  // Only the enabled flag is missing. The label A is still good, so the record alone keeps OK
  // grey.
  record_[kLabelDialogOk].flags = kFieldVisible;
  CLabelMultiple dialog(record_, LabelPatternChanged);
  EXPECT_FALSE(OkEnabled(&dialog));
}

TEST_F(LabelMultipleDialogTest, TheShowLabelsBoxFollowsTheFlagsAndIsSavedOnlyWhenShownAndEnabled) {
  struct Case {
    uint32_t flags;
    bool shown, enabled, saved;
  };
  // Only a field that is both visible and enabled is saved. A hidden box's enabled state is listed
  // but not checked.
  const Case cases[] = {
      {kFieldVisible | kFieldEnabled, true, true, true},
      {kFieldVisible, true, false, false},
      {kFieldEnabled, false, true, false},
      {0, false, true, false},
  };
  for (const Case& c : cases) {
    // The record is set afresh for each case, since the case before may have saved a 0 into it.
    record_[kLabelDialogShowLabels].flags = c.flags;
    record_[kLabelDialogShowLabels].value.integer = 1;
    CLabelMultiple dialog(record_, LabelPatternChanged);
    auto* box = Control<QCheckBox>(&dialog, L::kShowLabels);
    ASSERT_NE(box, nullptr);
    // The dialog is never shown, so isVisible() would be false for every control; isHidden() tells
    // whether the box itself was hidden.
    EXPECT_EQ(!box->isHidden(), c.shown) << c.flags;
    if (c.shown) {
      EXPECT_EQ(box->isEnabled(), c.enabled) << c.flags;
      EXPECT_TRUE(box->isChecked()) << c.flags;
    }
    // setChecked works even on a disabled or hidden box, so each case has a change that could be
    // saved. The record then turns to 0 if it was saved and stays 1 if not.
    box->setChecked(false);
    dialog.SaveAndApply(true);
    EXPECT_EQ(record_[kLabelDialogShowLabels].value.integer, c.saved ? 0 : 1) << c.flags;
  }
}

// The program's loop may leave no sketch current while the dialog is open: the example still shows the labels
// as the command's sketch draws them (here in italics).
TEST_F(LabelMultipleDialogTest, TheExampleFollowsTheCommandsSketchWhateverTheLoopLeftCurrent) {
  FixtureSketch command;
  command.sketch()->preferences.italicLabels = 1;
  // The reference is taken while the command's sketch is current, so it carries that sketch's
  // italics.
  const std::u16string italic = ExampleMarkup(u"P1");
  CLabelMultiple dialog(record_, LabelPatternChanged);
  // The dialog is built before the current sketch is taken away, so it has had the chance to note
  // which one it belongs to.
  CurrentSketchScope loop(nullptr);
  // If both examples were alike, the last comparison would prove nothing.
  ASSERT_NE(ExampleMarkup(u"P1"), italic) << "without the sketch the labels are upright";
  Type(&dialog, L::kFirstLabel, "P1");
  auto* example = Control<CMfsButton>(&dialog, L::kExample);
  ASSERT_NE(example, nullptr);
  // Markup is compared because plain text would be the same in italics and upright.
  EXPECT_EQ(Markup(example->mfsText()), italic);
}

}  // namespace label_multiple_dialog_test
}  // namespace vmrtest
