// The text style dialogs over a style: the size box's digits, standard sizes and range, the three-state
// boxes, a font word past the font table, the recent faces on top, and the "Text Styles" dialog's text
// types and apply-to boxes.
#include "dialogs/commands/text_style_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <string>
#include <vector>

#include "dialogs/dialog_frame.h"
#include "tests/support/recording_host.h"
#include "text/styles/current_text_format.h"

namespace vmrtest {
namespace text_style_dialog_test {

namespace C = TextStyleControl;
QWidget* gMain = nullptr;
std::vector<int>* gRecent = nullptr;

// A font table of three faces after the default one.
class FontHost : public RecordingHost {
 public:
  std::u16string FontTableFace(int position) override {
    static const char16_t* const kFaces[] = {u"", u"Arial", u"Times", u"Courier"};
    return position >= 0 && position < 4 ? kFaces[position] : std::u16string();
  }
  int FindFontIndexByFace(const std::u16string& face) override {
    for (int position = 1; position < 4; ++position)
      if (FontTableFace(position) == face) return position;
    return 0;
  }
};

CurrentTextFormatOps RecentFonts() {
  CurrentTextFormatOps ops = InstalledCurrentTextFormatOps();
  ops.GetRecentFont = [](int index) { return index < int(gRecent->size()) ? (*gRecent)[size_t(index)] : -1; };
  ops.AddRecentFont = [](int position) {
    std::erase(*gRecent, position);
    gRecent->insert(gRecent->begin(), position);
  };
  return ops;
}

class TextStyleDialogTest : public ::testing::Test {
 protected:
  TextStyleDialogTest() {
    gMain = &main_;
    gRecent = &recent_;
    main_.setGeometry(100, 100, 600, 400);
  }
  ~TextStyleDialogTest() override {
    gRecent = nullptr;
    gMain = nullptr;
  }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  static TextStyle Style(int font, int size, int weight) {
    TextStyle style{};
    style.word[kStyleFont] = int16_t(font);
    style.word[kStyleSize] = int16_t(size);
    style.word[kStyleWeight] = int16_t(weight);
    return style;
  }
  static QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  // A click on a box's mark, as the user gives it.
  static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

  FontHost host_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
  std::vector<int> recent_;
  CurrentTextFormatOpsInstaller fonts_{RecentFonts()};
};

TEST_F(TextStyleDialogTest, TheSizeBoxTakesDigitsListsTheStylesSizeAndRefusesSizesOutOfRange) {
  TextStyle style = Style(2, 11, 1);
  CVmrFontDialog dialog(kFontDialogLayout, &style);
  EXPECT_EQ(Items(dialog.sizes()),
            QStringList({"9", "10", "11", "12", "14", "16", "18", "24", "36", "48", "64", "72"}));
  EXPECT_EQ(dialog.sizes()->currentText(), "11");

  // Text typed or pasted into the box is cut at its first character that is not a digit.
  dialog.sizes()->lineEdit()->clear();
  dialog.sizes()->lineEdit()->insert("12a4");
  EXPECT_EQ(dialog.sizes()->currentText(), "12");

  const struct {
    const char* typed;
    bool saved;
    int size;
  } cases[] = {{"70000", false, 11}, {"0", false, 11}, {"1639", false, 11},
               {"1638", true, 1638}, {"", true, 11},   {"1", true, 1}};
  for (const auto& c : cases) {
    style = Style(2, 11, 1);
    host_.dialogs.clear();
    dialog.sizes()->setEditText(c.typed);
    EXPECT_EQ(dialog.SaveAndApply(true), c.saved) << c.typed;
    EXPECT_EQ(style.word[kStyleSize], c.size) << c.typed;
    ASSERT_EQ(host_.dialogs.size(), c.saved ? 0u : 1u) << c.typed;
    if (!c.saved) {
      EXPECT_EQ(host_.dialogs[0].text, u"The number must be between 1 and 1638.");
    }
  }

  // Letters typed into the box are no size: OK refuses them with the same message, and the size stays.
  style = Style(2, 11, 1);
  host_.dialogs.clear();
  dialog.sizes()->lineEdit()->clear();
  QTest::keyClicks(dialog.sizes()->lineEdit(), "abc");
  EXPECT_EQ(dialog.sizes()->currentText(), "abc");
  EXPECT_FALSE(dialog.SaveAndApply(true));
  EXPECT_EQ(style.word[kStyleSize], 11);
  ASSERT_EQ(host_.dialogs.size(), 1u);
  EXPECT_EQ(host_.dialogs[0].text, u"The number must be between 1 and 1638.");

  // A style without a size leaves the box empty, and saving keeps the word unset.
  style = Style(2, 0, 1);
  dialog.SaveAndApply(false);
  EXPECT_EQ(dialog.sizes()->currentText(), "");
  EXPECT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(style.word[kStyleSize], 0);
}

TEST_F(TextStyleDialogTest, TheStyleBoxesToggleASetWordAndCycleThroughNotSetForAnUnsetOne) {
  main_.show();
  TextStyle style = Style(2, 12, 0);
  style.word[kStyleSlant] = 1;
  style.word[kStyleUnderline] = 2;
  CVmrFontDialog dialog(kFontDialogLayout, &style);
  dialog.show();
  StyleWordBox* bold = dialog.box(C::kBold);
  StyleWordBox* italic = dialog.box(C::kItalic);
  EXPECT_EQ(bold->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(italic->checkState(), Qt::Unchecked);
  EXPECT_EQ(dialog.box(C::kUnderline)->checkState(), Qt::Checked);
  ASSERT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(style.word[kStyleWeight], 0) << "an untouched box keeps the word unset";
  EXPECT_EQ(style.word[kStyleSlant], 1);
  EXPECT_EQ(style.word[kStyleUnderline], 2);

  std::vector<Qt::CheckState> seen;
  for (int click = 0; click < 4; ++click) {
    Click(bold);
    seen.push_back(bold->checkState());
  }
  EXPECT_EQ(seen, (std::vector<Qt::CheckState>{Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked}));
  seen.clear();
  for (int click = 0; click < 3; ++click) {
    Click(italic);
    seen.push_back(italic->checkState());
  }
  EXPECT_EQ(seen, (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
  ASSERT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(style.word[kStyleWeight], 1);
  EXPECT_EQ(style.word[kStyleSlant], 2);
  dialog.reject();
}

TEST_F(TextStyleDialogTest, AFontWordPastTheTableShowsNoFaceAndIsKeptUntilAFaceIsChosen) {
  recent_ = {3};
  TextStyle style = Style(40, 12, 1);
  CVmrFontDialog dialog(kFontDialogLayout, &style);
  // The recent face on top, the separator, then the table's faces after the default one.
  EXPECT_EQ(Items(dialog.faces()), QStringList({"Courier", "", "Arial", "Times", "Courier"}));
  EXPECT_EQ(dialog.faces()->currentIndex(), -1);
  ASSERT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(style.word[kStyleFont], 40);

  // Choosing Times stores its word and puts it first among the recent faces.
  dialog.faces()->setCurrentIndex(3);
  Q_EMIT dialog.faces()->activated(3);
  EXPECT_EQ(recent_, (std::vector<int>{2, 3}));
  EXPECT_EQ(Items(dialog.faces()), QStringList({"Times", "Courier", "", "Arial", "Times", "Courier"}));
  EXPECT_EQ(dialog.faces()->currentText(), "Times");
  ASSERT_TRUE(dialog.SaveAndApply(true));
  EXPECT_EQ(style.word[kStyleFont], 3);

  // The separator puts the face shown back.
  dialog.faces()->setCurrentIndex(2);
  Q_EMIT dialog.faces()->activated(2);
  EXPECT_EQ(dialog.faces()->currentText(), "Times");

  // A style of a face in the table shows it.
  style = Style(2, 12, 1);
  dialog.SaveAndApply(false);
  EXPECT_EQ(dialog.faces()->currentText(), "Arial");
}

TEST_F(TextStyleDialogTest, TextStylesEditsEachTypesStyleAndKeepsOneApplyToBoxChecked) {
  main_.show();
  TextStyle styles[6] = {};
  for (int i = 0; i < 6; ++i) styles[i] = Style(2, 10 + i, 1);
  int32_t scope = 0;
  CVmrTextStyleDialog dialog(nullptr, styles, &scope);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Text Styles");
  ASSERT_EQ(dialog.types()->count(), 6);
  EXPECT_EQ(dialog.types()->item(0)->text(), "Labels");
  EXPECT_EQ(dialog.types()->item(5)->text(), "Axis Tick Numbers");
  EXPECT_EQ(dialog.sizes()->currentText(), "10");

  dialog.sizes()->setEditText("14");
  dialog.types()->setCurrentRow(1);
  EXPECT_EQ(styles[0].word[kStyleSize], 14) << "the type left is saved";
  EXPECT_EQ(dialog.sizes()->currentText(), "11");
  EXPECT_EQ(dialog.selectedType(), 1);

  auto* thisSketch = qobject_cast<QCheckBox*>(FindControl(&dialog, C::kThisSketch));
  auto* newSketches = qobject_cast<QCheckBox*>(FindControl(&dialog, C::kNewSketches));
  ASSERT_TRUE(thisSketch && newSketches);
  EXPECT_TRUE(thisSketch->isChecked());
  EXPECT_FALSE(newSketches->isChecked());
  Click(thisSketch);
  EXPECT_TRUE(newSketches->isChecked()) << "the other box is checked again";
  EXPECT_FALSE(thisSketch->isChecked());
  EXPECT_EQ(scope, 1);
  Click(thisSketch);
  EXPECT_EQ(scope, 2);
  Click(newSketches);
  EXPECT_EQ(scope, 0);
  Click(thisSketch);
  EXPECT_TRUE(thisSketch->isChecked() || newSketches->isChecked());
  dialog.reject();
}

}  // namespace text_style_dialog_test
}  // namespace vmrtest
