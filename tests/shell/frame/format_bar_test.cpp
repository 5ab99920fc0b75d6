/*
 * Checks the bar that shows and changes the font, size and colour of the selected text, first by
 * itself and then inside the main window. The bar reads the format from a fake text subsystem when
 * Sync is called, and each choice goes back as a change that the fake only records, so its own
 * format stays as the test set it. The fake's operations reach their state through gText, which
 * must be set for as long as a bar lives. Colour dialogs are replaced by callbacks with fixed
 * answers. Sizes are points in a text format but twips, twenty to the point, in the bar.
 */
#include "shell/frame/format_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "shell/frame/main_frame.h"
#include "tests/shell/document_fixture.h"
#include "text/styles/current_text_format.h"

namespace vmrtest {
namespace format_bar_test {

// The text format of the selection as the fake text subsystem keeps it.
struct FakeText {
  bool hasFormat = true;
  TextStyle format{};
  std::vector<TextStyle> changes;
  std::vector<int> recentAdded;
  std::vector<int> recent;
  void (*listener)(void*) = nullptr;
  void* listenerUser = nullptr;
  int removed = 0;
};
// Set by the fixture's constructor and cleared by its destructor; the fake operations dereference
// it without a check.
FakeText* gText = nullptr;

CurrentTextFormatOps FakeTextOps() {
  CurrentTextFormatOps ops{};
  ops.GetCurrentTextFormat = [](TextStyle* format) {
    if (!gText->hasFormat) return 0;
    *format = gText->format;
    return 1;
  };
  ops.SetCurrentTextFormat = [](const TextStyle* change, int, int) { gText->changes.push_back(*change); };
  ops.AddRecentFont = [](int position) { gText->recentAdded.push_back(position); };
  ops.GetRecentFont = [](int index) { return index < int(gText->recent.size()) ? gText->recent[size_t(index)] : -1; };
  ops.AddListener = [](void (*callback)(void*), void* user) -> void* {
    gText->listener = callback;
    gText->listenerUser = user;
    // The fake's own address serves as the listener's handle, so RemoveListener can tell that it
    // was given back the same one.
    return gText;
  };
  ops.RemoveListener = [](void* listener) {
    if (listener == gText) ++gText->removed;
  };
  return ops;
}

class FormatBarTest : public DocumentTest {
 protected:
  // The bar is made last, in the body, because it needs the filled font table and the fake behind
  // gText. The table then holds Zeta, Arial, Symbol, Zeta and alpha at positions 0 to 4, so face 2
  // in the format is Arial.
  FormatBarTest() {
    gText = &text_;
    text_.format.word[kStyleFont] = 2;  // Arial
    text_.format.word[kStyleSize] = 10;
    std::vector<FontFamilyInfo> families = {
        {"Zeta", 0, true}, {"Arial", 0, true}, {"alpha", 0, false}, {"Symbol", 8, true}};
    host_.fontTable().Build(families, QStringLiteral("Zeta"));
    host_.fontTable().Finish();
    CFormatBar::Frame frame;
    frame.colourPopup = [this](const QPoint&, bool checkMode, uint32_t current, uint32_t* chosen) {
      popups_.push_back({checkMode, current});
      *chosen = 0x0000FF;
      return true;
    };
    // The colour passed in is the one the dialog starts from, and the same variable carries the
    // answer back.
    frame.pickColour = [this](uint32_t* colour) {
      picked_.push_back(*colour);
      *colour = 0x102030;
      return true;
    };
    frame.portTextColour = [] { return 0x445566u; };
    bar_ = std::make_unique<CFormatBar>(&host_.fontTable(), std::move(frame), nullptr);
  }
  ~FormatBarTest() override {
    // The bar gives back its listener when it is destroyed, so it has to go while gText still
    // points to the fake.
    bar_.reset();
    gText = nullptr;
  }

  // Setting the text alone applies nothing; ChooseSize is the step that reads it and acts on it.
  void TypeSize(const QString& text) {
    bar_->sizeBox()->setEditText(text);
    bar_->ChooseSize();
  }
  QStringList FontItems() const {
    QStringList items;
    for (int i = 0; i < bar_->fontBox()->count(); ++i) items.append(bar_->fontBox()->itemText(i));
    return items;
  }

  struct Popup {
    bool checkMode;
    uint32_t current;
  };
  FakeText text_;
  CurrentTextFormatOpsInstaller ops_{FakeTextOps()};
  std::vector<Popup> popups_;
  std::vector<uint32_t> picked_;
  std::unique_ptr<CFormatBar> bar_;
};

// "12.25" is 12.25 * 20 = 245 twips. An empty or blank text gives -1 and one that is no number
// gives -2, while a negative number becomes 0. Showing is coarser than reading: 245 twips appear
// as "12.5", the same as 250.
TEST_F(FormatBarTest, SizeTextsAreReadAsTwipsAndShownAsPoints) {
  const struct {
    const char* text;
    int twips;
  } kRead[] = {{"12", 240}, {" 9 ", 180}, {"", -1}, {"  ", -1}, {"1x", -2}, {"-3", 0}, {"12.25", 245}};
  for (const auto& c : kRead) EXPECT_EQ(CFormatBar::SizeTextToTwips(QString::fromUtf8(c.text)), c.twips) << c.text;
  const struct {
    int twips;
    const char* text;
  } kShown[] = {{240, "12"}, {250, "12.5"}, {245, "12.5"}, {20, "1"}};
  for (const auto& c : kShown) EXPECT_EQ(CFormatBar::SizeText(c.twips), QString::fromUtf8(c.text)) << c.twips;
}

// The format's 10 points are 200 twips. The limits 1 and 1638 are themselves accepted, and 1638
// points make 32760 twips. An empty text keeps the previous size silently, whereas 0 and 1639 also
// show the message and put "10" back in the box.
TEST_F(FormatBarTest, ASizeInRangeIsAppliedAndOtherSizesKeepThePreviousOne) {
  bar_->Sync(true);
  ASSERT_EQ(bar_->currentSize(), 200);
  const struct {
    const char* typed;
    int applied;  // points, 0 for none
    int message;  // string shown, 0 for none
    int size;     // the bar's size afterwards, in twips
  } kCases[] = {{"12", 12, 0, 240}, {"", 0, 0, 200},          {"1639", 0, 215, 200},
                {"0", 0, 215, 200}, {"1638", 1638, 0, 32760}, {"1", 1, 0, 20}};
  for (const auto& c : kCases) {
    // The fake's format still says 10 points after a size was applied, so this takes the bar back
    // to 200 twips before each case.
    bar_->Sync(true);
    text_.changes.clear();
    host_.messages.clear();
    TypeSize(QString::fromUtf8(c.typed));
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(text_.changes.size(), c.applied ? 1u : 0u);
    if (c.applied) {
      EXPECT_EQ(text_.changes[0].word[kStyleSize], c.applied);
      // A zero font word shows that the change carries the size and leaves the face alone.
      EXPECT_EQ(text_.changes[0].word[kStyleFont], 0);
    }
    ASSERT_EQ(host_.messages.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(host_.messages[0], u"The number must be between 1 and 1638.");
      EXPECT_EQ(bar_->sizeBox()->currentText(), QStringLiteral("10"));
    }
    EXPECT_EQ(bar_->currentSize(), c.size);
  }
}

// The handlers are called directly, past the disabled controls, so they have to refuse by
// themselves when there is no format. The bar is enabled only when a format exists and Sync is
// told that formatting is possible; either one missing disables it.
TEST_F(FormatBarTest, WithoutACurrentFormatTheBarIsDisabledAndChangesNothing) {
  text_.hasFormat = false;
  bar_->Sync(true);
  EXPECT_FALSE(bar_->formattingPossible());
  for (QWidget* control : std::initializer_list<QWidget*>{bar_->fontBox(), bar_->sizeBox(), bar_->colourButton(),
                                                          bar_->colourMenuButton()})
    EXPECT_FALSE(control->isEnabled());
  TypeSize(QStringLiteral("12"));
  bar_->OnColourButton();
  bar_->OnColourMenuButton();
  EXPECT_TRUE(text_.changes.empty());
  EXPECT_TRUE(picked_.empty() && popups_.empty());
  // A format that exists, but formatting not offered now, disables the bar as well.
  text_.hasFormat = true;
  bar_->Sync(false);
  EXPECT_FALSE(bar_->fontBox()->isEnabled());
  bar_->Sync(true);
  EXPECT_TRUE(bar_->fontBox()->isEnabled());
  EXPECT_EQ(bar_->fontBox()->currentText(), QStringLiteral("Arial"));
  EXPECT_EQ(bar_->sizeBox()->currentText(), QStringLiteral("10"));
}

// "Sym" is no full name but starts "Symbol", so it gives face 3 and records position 2. "Courier"
// matches nothing: the default face, 1, is applied but not recorded as recent.
TEST_F(FormatBarTest, AFaceTypedIsFoundExactlyOrByItsStartAndElseTheDefaultFaceApplies) {
  const struct {
    const char* typed;
    int face;
    int recent;  // position recorded, -1 none
  } kCases[] = {{"Symbol", 3, 2}, {"Sym", 3, 2}, {"alpha", 5, 4}, {"Courier", 1, -1}};
  for (const auto& c : kCases) {
    bar_->Sync(true);
    text_.changes.clear();
    text_.recentAdded.clear();
    bar_->fontBox()->setEditText(QString::fromUtf8(c.typed));
    EXPECT_TRUE(bar_->ChooseFace()) << c.typed;
    ASSERT_EQ(text_.changes.size(), 1u) << c.typed;
    EXPECT_EQ(text_.changes[0].word[kStyleFont], c.face) << c.typed;
    EXPECT_EQ(text_.recentAdded, c.recent < 0 ? std::vector<int>{} : std::vector<int>{c.recent}) << c.typed;
  }
}

// The box lists the sorted faces without position 0. Calling the listener stands for a change of
// the recent list: positions 4 and 2 put "alpha" and "Symbol" in front, then an empty separator
// item at index 2. That item is no face, so choosing it must not send a change.
TEST_F(FormatBarTest, RecentFontsLeadTheFontBoxWhenTheirListChangesAndTheShownTextStays) {
  EXPECT_EQ(FontItems(), (QStringList{"Arial", "Symbol", "Zeta", "alpha"}));
  bar_->Sync(true);
  ASSERT_NE(text_.listener, nullptr);
  text_.recent = {4, 2};
  text_.listener(text_.listenerUser);
  EXPECT_EQ(FontItems(), (QStringList{"alpha", "Symbol", "", "Arial", "Symbol", "Zeta", "alpha"}));
  EXPECT_EQ(bar_->fontBox()->currentText(), QStringLiteral("Arial"));
  // The separator puts the previous face back.
  bar_->fontBox()->setCurrentIndex(2);
  text_.changes.clear();
  bar_->ChooseFace();
  EXPECT_TRUE(text_.changes.empty());
  EXPECT_EQ(bar_->fontBox()->currentText(), QStringLiteral("Arial"));
  bar_.reset();
  EXPECT_EQ(text_.removed, 1);
}

// A colour keeps red in its lowest byte, and a format stores each part plus one, so that 0 can
// mean no colour. Words 0x12, 0x23 and 0x34 therefore read as 0x332211. The popup's 0x0000FF is
// red 255 with no green or blue and goes out as 256, 1, 1.
TEST_F(FormatBarTest, ColoursChosenEitherWayApplyAsAFormatOfOnlyTheColour) {
  text_.format.word[kStyleRed] = 1 + 0x11;
  text_.format.word[kStyleGreen] = 1 + 0x22;
  text_.format.word[kStyleBlue] = 1 + 0x33;
  bar_->Sync(true);
  bar_->OnColourMenuButton();
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_TRUE(popups_[0].checkMode);
  EXPECT_EQ(popups_[0].current, 0x332211u);
  ASSERT_EQ(text_.changes.size(), 1u);
  const TextStyle& red = text_.changes[0];
  EXPECT_EQ((std::vector<int>{red.word[kStyleFont], red.word[kStyleSize], red.word[kStyleRed], red.word[kStyleGreen],
                              red.word[kStyleBlue]}),
            (std::vector<int>{0, 0, 256, 1, 1}));
  // Without a colour of its own the selection starts from the view port's text colour.
  text_.format.word[kStyleRed] = 0;
  bar_->Sync(true);
  bar_->OnColourButton();
  ASSERT_EQ(picked_, std::vector<uint32_t>{0x445566u});
  ASSERT_EQ(text_.changes.size(), 2u);
  EXPECT_EQ(text_.changes[1].word[kStyleRed], 0x30 + 1);
  EXPECT_EQ(text_.changes[1].word[kStyleBlue], 0x10 + 1);
}

// The key goes to the line edit inside the box, since that is where the user types. The 33 was
// never applied, so the text returns to the format's 10 points.
TEST_F(FormatBarTest, EscapeInTheSizeBoxPutsThePreviousSizeBack) {
  bar_->Sync(true);
  bar_->sizeBox()->setEditText(QStringLiteral("33"));
  QTest::keyClick(bar_->sizeBox()->lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(bar_->sizeBox()->currentText(), QStringLiteral("10"));
  EXPECT_TRUE(text_.changes.empty());
}

// --- the bar in the main window ---

class MainFrameFormatBarTest : public FormatBarTest {
 protected:
  MainFrameFormatBarTest() : frame_(&documents_, MainFrameCommands{}) { host_.SetMainWindow(&frame_); }
  ~MainFrameFormatBarTest() override {
    // The window is hidden while the host still knows it, and the host lets go of it before the
    // member is destroyed. The base class clears gText only after that.
    frame_.hide();
    host_.SetMainWindow(nullptr);
  }
  CMainFrame frame_;
};

// ShowFormatBar answers whether the bar was visible before the call: false the first time, then
// true. Visibility and the user's wish to keep the bar are separate: RevealTextFormatBar shows a
// hidden bar only if it is wanted. Hiding the bar clears the wish, and the toggle action that
// shows it sets the wish again.
TEST_F(MainFrameFormatBarTest, TheFormatBarIsDockedAtTheBottomHiddenAndShownWhenAsked) {
  CFormatBar* bar = frame_.formatBar();
  ASSERT_NE(bar, nullptr);
  frame_.resize(900, 600);
  frame_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame_));
  EXPECT_EQ(frame_.toolBarArea(bar), Qt::BottomToolBarArea);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(Host().ShowFormatBar(true));
  EXPECT_TRUE(bar->isVisible());
  EXPECT_GT(bar->geometry().top(), frame_.height() / 2);
  // A picture of the window with its bar when one is asked for.
  if (qEnvironmentVariableIsSet("VMR_FORMAT_BAR_PICTURE"))
    frame_.grab().save(qEnvironmentVariable("VMR_FORMAT_BAR_PICTURE"));
  EXPECT_TRUE(Host().ShowFormatBar(true));
  frame_.SetFormatBarWanted(true);
  EXPECT_TRUE(Host().ShowFormatBar(false));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(frame_.formatBarWanted());
  // Text editing brings the bar back only while the user keeps it.
  Host().RevealTextFormatBar();
  EXPECT_FALSE(bar->isVisible());
  bar->toggleViewAction()->trigger();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(frame_.formatBarWanted());
  Host().ShowFormatBar(false);
  frame_.SetFormatBarWanted(true);
  Host().RevealTextFormatBar();
  EXPECT_TRUE(bar->isVisible());
  // The user closing the bar clears the wish to keep it.
  bar->hide();
  EXPECT_FALSE(frame_.formatBarWanted());
  Host().RevealTextFormatBar();
  EXPECT_FALSE(bar->isVisible());
}

// 32901 is 32899 + 2, so position 2 is recorded as recent and face 3, Symbol, is applied.
TEST_F(MainFrameFormatBarTest, FontCommandsOfTheMainWindowApplyTheirFace) {
  EXPECT_TRUE(frame_.OnCommand(32901, 0));
  ASSERT_EQ(text_.changes.size(), 1u);
  EXPECT_EQ(text_.changes[0].word[kStyleFont], 3);
  EXPECT_EQ(text_.recentAdded, std::vector<int>{2});
}

}  // namespace format_bar_test
}  // namespace vmrtest
