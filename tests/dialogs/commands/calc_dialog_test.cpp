// The Calculator over the expression editor: what its keypad keys put in, which keys a plain calculation
// hides, the keys that flash, the message in place of the preview, Enter while OK may not be pressed, the
// function forms changing the variable key and the two panes keeping their least height.
#include "dialogs/commands/calc_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression.h"
#include "dialogs/controls/mfs_button.h"
#include "foundation/list_heap.h"
#include "foundation/os_layer.h"
#include "resources/string_table.h"

namespace calc_dialog_test {

namespace C = CalcControl;

// Opens the dialog over the one global editor and takes both down again. Since that editor is
// shared by all tests, each edit begun must be ended before the next begins; Close does this, and
// the destructor calls it for tests that stop early.
class CalcDialogTest : public ::testing::Test {
 protected:
  ~CalcDialogTest() override { Close(); }

  // The calculator over an expression of the kind (its caret at the end).
  CCalcDialog* Open(std::vector<uint16_t> tokens, int32_t kind = ExpressionKind::kCalculation) {
    // The list only points into the tokens, which this function holds by value until it returns.
    EditTokenList list{kind, int32_t(tokens.size()), tokens.data()};
    if (BeginCalcEditing(&list, &parents_, nullptr, 0) != 1) return nullptr;
    // Set only once the edit has begun, so Close does not end one that was refused. If the window
    // fails to appear below, the flag and the dialog are both set and Close still clears them.
    editing_ = true;
    // Start and end of the selection are the same, which makes it a caret behind the last token.
    SetCalcSelection(int32_t(tokens.size()), int32_t(tokens.size()), nullptr);
    dialog_ = std::make_unique<CCalcDialog>(&TheCalcEditor(), 40, nullptr);
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_.get())) return nullptr;
    return dialog_.get();
  }
  // The dialog goes first because it works on the editor, whose edit ends next; the list of
  // parents given to that edit is freed last. It may be called again with nothing open.
  void Close() {
    if (dialog_) dialog_->hide();
    dialog_.reset();
    if (editing_) EndCalcEditing(nullptr, nullptr);
    editing_ = false;
    ListHeapFree(&parents_);
  }

  QAbstractButton* Key(int id) const { return qobject_cast<QAbstractButton*>(FindControl(dialog_.get(), id)); }
  QWidget* Area() const { return FindControl(dialog_.get(), C::kExpression); }
  // Copies the tokens out of the editor, so the result can still be compared after the editor has
  // changed or closed.
  static std::vector<uint16_t> Tokens() {
    std::vector<uint16_t> tokens;
    for (int32_t i = 0; i < TheCalcEditor().count; ++i) tokens.push_back(TheCalcEditor().items[i].token);
    return tokens;
  }
  // Answers the next popup: the item of the editor's popup whose token is given is chosen.
  static void ChooseInNextPopup(uint16_t token, bool* chosen) {
    // Must be called before the click that opens the popup: the timer fires from the popup's own
    // event loop, while the click has not yet returned. The flag must therefore live until then.
    QTimer::singleShot(0, [token, chosen] {
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      uint32_t command = 0;
      // A menu action carries a command number and not a token, so the token is first looked up
      // among the editor's popup items. A command of 0 means that it is not there.
      for (int32_t i = 0; i < TheCalcEditor().popupCount; ++i)
        if (TheCalcEditor().popup[i].token == token) command = TheCalcEditor().popup[i].command;
      for (QAction* action : menu->actions()) {
        if (command && action->data().toUInt() == command) {
          action->trigger();
          *chosen = true;
        }
      }
      // Closing the menu lets the waiting click return even when no item matched; the flag then
      // stays false and the test reports it.
      menu->close();
    });
  }

  ListOffset parents_ = 0;
  bool editing_ = false;
  std::unique_ptr<CCalcDialog> dialog_;
};

TEST_F(CalcDialogTest, KeypadKeysPutInTheirTokens) {
  struct Case {
    std::vector<uint16_t> before;
    int key;
    uint16_t inserted;
  };
  const Case cases[] = {
      {{2}, C::kFirstOperator, EditToken::kAdd},     // + -> 0x1000
      {{2}, C::kLastOperator, EditToken::kAdd + 4},  // ^ -> 0x1004
      {{}, C::kFirstDigit + 5, 5},                   // the digit 5
      {{2}, C::kPoint, 10},                          // the point
      {{}, C::kOpen, 11},                            // an opening parenthesis
  };
  // Each case opens a calculator of its own, so the tokens typed in one do not change which keys
  // the next finds enabled.
  for (const Case& c : cases) {
    ASSERT_NE(Open(c.before), nullptr);
    QAbstractButton* key = Key(c.key);
    ASSERT_NE(key, nullptr) << c.key;
    ASSERT_TRUE(key->isEnabled()) << c.key;
    QTest::mouseClick(key, Qt::LeftButton);
    const std::vector<uint16_t> tokens = Tokens();
    ASSERT_FALSE(tokens.empty()) << c.key;
    // The caret stood behind the given tokens, so the new one is at the index equal to their
    // number: after {2} it is index 1.
    EXPECT_EQ(tokens[c.before.size()], c.inserted) << c.key;
    Close();
  }
}

TEST_F(CalcDialogTest, APlainCalculationHasNoVariableNorEquation) {
  ASSERT_NE(Open({2, EditToken::kAdd}), nullptr);
  EXPECT_TRUE(Key(C::kVariable)->isHidden());
  EXPECT_TRUE(FindControl(dialog_.get(), C::kEquation)->isHidden());
  // The point key stands where the variable key was; zero widens up to it.
  auto* grid = dialog_->findChild<QGridLayout*>();
  ASSERT_NE(grid, nullptr);
  int row = 0, column = 0, rows = 0, columns = 0;
  // Positions count from 0, so column 2 is the third one. For the zero key below it is the span
  // that matters, not the column.
  grid->getItemPosition(grid->indexOf(Key(C::kPoint)), &row, &column, &rows, &columns);
  EXPECT_EQ(column, 2);
  grid->getItemPosition(grid->indexOf(Key(C::kFirstDigit)), &row, &column, &rows, &columns);
  EXPECT_EQ(columns, 2);
  // Hiding the key is not enough: pressing it through the dialog must leave the expression alone
  // as well.
  dialog_->PressKey(C::kVariable);
  EXPECT_EQ(Tokens(), (std::vector<uint16_t>{2, EditToken::kAdd}));
}

TEST_F(CalcDialogTest, BackspaceErasesAndFlashesTheArrowKey) {
  ASSERT_NE(Open({2, 3}), nullptr);
  QAbstractButton* arrow = Key(C::kBackspace);
  // The key goes to the expression area and not to the button, so the button can only be down
  // because the dialog flashes it.
  QTest::keyClick(Area(), Qt::Key_Backspace);
  EXPECT_EQ(Tokens(), (std::vector<uint16_t>{2}));
  EXPECT_TRUE(arrow->isDown()) << "the arrow key is pressed for a moment";
  // The release comes later from the event loop, so it is polled for up to two seconds.
  QTRY_VERIFY_WITH_TIMEOUT(!arrow->isDown(), 2000);
}

TEST_F(CalcDialogTest, TheTypedCommaIsThePointUnderACommaLocale) {
  const char* was = std::getenv("LC_ALL");
  // Copied at once, because setting the variable below may overwrite the text that getenv
  // returned. The pointer itself is used later only to tell whether there was a value.
  const std::string before = was ? was : "";
  bool comma = false;
  // Either locale will do. The separator is read after each start of the foundation, since a name
  // that is not installed leaves it without a comma.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    setenv("LC_ALL", name, 1);
    InitFoundation();
    if (DecimalSeparator() == u',') {
      comma = true;
      break;
    }
  }
  // Undoes the change for the whole process and is called on both ways out, skipped or finished. A
  // variable that was not set before is removed and not left empty.
  const auto restore = [&] {
    if (was) {
      setenv("LC_ALL", before.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    std::setlocale(LC_ALL, "C");
    ShutdownFoundation();
  };
  if (!comma) {
    restore();
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  ASSERT_NE(Open({2}), nullptr);
  EXPECT_EQ(dialog_->KeyFace(C::kPoint), CalcKeyFace::kComma);
  QTest::keyClicks(Area(), ",");
  // The comma gives token 10, the same as the point key, so only the key's face depends on the
  // locale and not the stored expression.
  EXPECT_EQ(Tokens(), (std::vector<uint16_t>{2, 10}));
  EXPECT_TRUE(Key(C::kPoint)->isDown());
  // The dialog is closed before the foundation it runs on is shut down.
  Close();
  restore();
}

TEST_F(CalcDialogTest, AnEmptyExpressionShowsTheHintInPlaceOfThePreview) {
  ASSERT_NE(Open({}), nullptr);
  auto* message = qobject_cast<QLabel*>(FindControl(dialog_.get(), C::kMessage));
  QWidget* preview = FindControl(dialog_.get(), C::kPreview);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QString::fromStdU16String(std::u16string(FindResourceString(36904))));
  EXPECT_TRUE(message->isVisible());
  EXPECT_FALSE(preview->isVisible());
  // Every line of the hint shows: the pane opens tall enough for it.
  const QRect needed = message->fontMetrics().boundingRect(QRect(0, 0, message->width(), 4000),
                                                           int(message->alignment()), message->text());
  // The height needed is measured by wrapping the text at the label's present width, with 4000
  // pixels of height as ample room.
  EXPECT_GE(message->height(), needed.height()) << message->text().count('\n') + 1 << " lines";
  EXPECT_GE(message->width(), needed.width());
  // One digit already makes a complete expression, so message and preview change places.
  QTest::keyClicks(Area(), "7");
  EXPECT_FALSE(message->isVisible());
  EXPECT_TRUE(preview->isVisible());
  EXPECT_NE(static_cast<CMfsButton*>(preview)->mfsText(), nullptr);
}

TEST_F(CalcDialogTest, EnterPressesOkOnlyWhileOkMayBePressed) {
  ASSERT_NE(Open({2, EditToken::kAdd}), nullptr);
  QAbstractButton* ok = qobject_cast<QAbstractButton*>(FindControl(dialog_.get(), kIdOk));
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled());
  // "2 +" lacks its second operand, so Enter must neither close the dialog nor alter the tokens.
  QTest::keyClick(Area(), Qt::Key_Return);
  EXPECT_TRUE(dialog_->isVisible()) << "Enter with an incomplete expression does nothing";
  EXPECT_EQ(Tokens(), (std::vector<uint16_t>{2, EditToken::kAdd}));
  QTest::keyClicks(Area(), "3");
  ASSERT_TRUE(ok->isEnabled());
  // With the 3 added the expression is complete, and the same key now closes the dialog with the
  // result of OK.
  QTest::keyClick(Area(), Qt::Key_Return);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), kIdOk);
}

TEST_F(CalcDialogTest, AChosenFormChangesTheVariableKeyAtOnce) {
  ASSERT_NE(Open({}, ExpressionKind::kYOfX), nullptr);
  EXPECT_EQ(dialog_->KeyFace(C::kVariable), CalcKeyFace::kX);
  EXPECT_FALSE(Key(C::kVariable)->isHidden());
  bool chosen = false;
  // The popup marks a form by adding its kind to a base value, so this token asks for r as a
  // function of theta.
  ChooseInNextPopup(CalcPopupCommand::kKind + ExpressionKind::kROfTheta, &chosen);
  QTest::mouseClick(qobject_cast<QWidget*>(FindControl(dialog_.get(), C::kEquation)), Qt::LeftButton);
  // By now the popup has closed and the choice has been made, so the editor and the key can be
  // checked without waiting.
  ASSERT_TRUE(chosen);
  EXPECT_EQ(TheCalcEditor().kind, ExpressionKind::kROfTheta);
  EXPECT_EQ(dialog_->KeyFace(C::kVariable), CalcKeyFace::kTheta);
  EXPECT_EQ(TheCalcEditor().popupCount, 0) << "the popup's items are freed";
}

TEST_F(CalcDialogTest, BothPanesKeepTheirLeastHeight) {
  ASSERT_NE(Open({2}), nullptr);
  QSplitter* panes = dialog_->splitter();
  QWidget* previewPane = FindControl(dialog_.get(), C::kPreviewFrame);
  QWidget* expressionPane = FindControl(dialog_.get(), C::kExpressionFrame);
  // Each call asks for one pane to vanish. The splitter must stop at the minimum instead, first
  // for the lower pane and then for the upper.
  panes->setSizes({4000, 0});
  EXPECT_EQ(panes->sizes().at(1), kCalcPaneMinimum);
  panes->setSizes({0, 4000});
  EXPECT_EQ(panes->sizes().at(0), kCalcPaneMinimum);
  // The dialog shrunk as far as it goes.
  dialog_->setMinimumSize(1, 1);
  dialog_->resize(dialog_->width(), 1);
  // A height of 1 cannot be reached, so the test waits for the dialog to settle at its least
  // height and then expects both panes at their minimum together.
  QTRY_VERIFY(dialog_->height() < 300);
  QTRY_COMPARE(previewPane->height(), kCalcPaneMinimum);
  QTRY_COMPARE(expressionPane->height(), kCalcPaneMinimum);
}

}  // namespace calc_dialog_test
