// The calculator's expression area on screen: "2++3" drawn in DejaVu Sans, red only from the item where the
// check failed, the selection filled behind its items and the caret line blinking on the test clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>
#include <vector>

#include "calc/calc_editor.h"
#include "dialogs/commands/calc_dialog.h"
#include "foundation/list_heap.h"
#include "tests/support/fake_clock.h"

namespace calculator_expression_test {

// Drives a real CCalcDialog over the one shared calculator editor and judges it by the pixels of
// its expression area. The constructor starts an editing session on a faulty four-token expression
// and shows the dialog, so each test begins with the same items. The tests change the selection or
// the clock, wait for the editor's state or the picture to follow, then compare columns of pixels
// with the item and caret positions the editor itself reports. Because the editor is shared, the
// session must be ended after the dialog is gone.
class CalculatorExpressionTest : public ::testing::Test {
 protected:
  CalculatorExpressionTest() {
    // "2++3": the second + is where the check fails.
    const uint16_t tokens[] = {2, EditToken::kAdd, EditToken::kAdd, 3};
    // The list points at the local array, which lives only until the constructor returns. The 4
    // must match the number of tokens above.
    EditTokenList list{ExpressionKind::kCalculation, 4, const_cast<uint16_t*>(tokens)};
    began_ = BeginCalcEditing(&list, &parents_, nullptr, 0) == 1;
    owned_ = std::make_unique<CCalcDialog>(&TheCalcEditor(), 0, nullptr);
    dialog().setFont(QFont("DejaVu Sans", 14));
    dialog().show();
  }
  ~CalculatorExpressionTest() override {
    dialog().hide();
    // The dialog was built on a pointer to the shared editor, so it goes before the session ends,
    // and the parent list is freed last.
    owned_.reset();
    EndCalcEditing(nullptr, nullptr);
    ListHeapFree(&parents_);
  }

  QWidget* area() const { return dialog().findChild<QWidget*>("calculatorExpression"); }
  QImage Shot() const { return area()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The columns [from, to) of the area that hold a pixel matching the test.
  template <typename Test>
  static std::vector<int> Columns(const QImage& image, int from, int to, Test test) {
    // Columns are found from left to right, each at most once, so front() and back() are the
    // outermost matches. The top and bottom rows are left out of the search.
    std::vector<int> found;
    for (int x = from; x < to; ++x) {
      for (int y = 1; y < image.height() - 1; ++y) {
        if (test(image.pixelColor(x, y))) {
          found.push_back(x);
          break;
        }
      }
    }
    return found;
  }
  static bool Red(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

  // Declared first, so the test clock is in place before the constructor body opens the session
  // and the dialog.
  vmrtest::FakeClock clock_;
  ListOffset parents_ = 0;
  bool began_ = false;
  std::unique_ptr<CCalcDialog> owned_;
  CCalcDialog& dialog() const { return *owned_; }
};

TEST_F(CalculatorExpressionTest, RedOnlyFromTheErrorItem) {
  ASSERT_TRUE(began_);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  // Item positions can be used only once the items are laid out; text on the last of the four
  // items shows that they are.
  ASSERT_TRUE(QTest::qWaitFor([&] { return TheCalcEditor().items[3].text != nullptr; }));
  const CalcEditItem* items = TheCalcEditor().items;
  ASSERT_EQ(TheCalcEditor().errorPosition, 2);
  const QImage image = Shot();
  // Tokens count from 0, so error position 2 is the second plus, and its x splits the picture into
  // a part without red and a part with some.
  const int operatorStart = items[2].x;
  EXPECT_TRUE(Columns(image, 0, operatorStart, Red).empty());
  EXPECT_FALSE(Columns(image, operatorStart, image.width(), Red).empty());
}

TEST_F(CalculatorExpressionTest, SelectionIsFilledBehindItsItems) {
  ASSERT_TRUE(began_);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  SetCalcSelection(0, 1, nullptr);
  dialog().Refresh();
  const QColor fill = area()->palette().color(QPalette::Highlight);
  // Comparing rgb() values ignores how each QColor is stored inside, which QColor's own comparison
  // would not.
  auto selected = [fill](const QColor& c) { return c.rgb() == fill.rgb(); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Columns(Shot(), 0, area()->width(), selected).empty(); }));
  const CalcEditItem* items = TheCalcEditor().items;
  const std::vector<int> columns = Columns(Shot(), 0, area()->width(), selected);
  EXPECT_EQ(columns.front(), items[0].x);
  // The selection 0 to 1 holds only the first item, so its fill ends one column before the second
  // item starts.
  EXPECT_EQ(columns.back(), items[1].x - 1);
}

TEST_F(CalculatorExpressionTest, CaretBlinksEveryHalfSecond) {
  ASSERT_TRUE(began_);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog()));
  SetCalcSelection(1, 1, nullptr);
  dialog().Refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return TheCalcEditor().caretVisible == 1; }));
  const int x = TheCalcEditor().caretTop[0];
  auto black = [](const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
  std::vector<bool> shown;
  for (int i = 0; i < 3; ++i) {
    // The picture must agree with the editor before the state is noted: black in the caret's
    // single column exactly when caretVisible is not 0.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (Columns(Shot(), x, x + 1, black).empty()) == (TheCalcEditor().caretVisible == 0); }));
    shown.push_back(TheCalcEditor().caretVisible == 1);
    // Time moves only here, by one half-period. The next wait is for the opposite state, so three
    // turns note shown, hidden, shown.
    clock_.Advance(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (TheCalcEditor().caretVisible == 1) == (!shown.back()); }));
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
}

}  // namespace calculator_expression_test
