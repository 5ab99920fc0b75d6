// The Calculator's preview and popups in the running program, from a fresh start: a fraction typed on the
// keys previews whole, at its own size when the dialog opens and smaller, never cut, as the splitter makes the
// preview low; the Values popup keeps its outline whole and spans π and e across its width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QWidgetAction>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression.h"
#include "dialogs/commands/calc_dialog.h"
#include "dialogs/controls/dialog_controls.h"
#include "dialogs/controls/mfs_button.h"
#include "tests/shell/program_fixture.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace calc_preview_view_test {

namespace C = CalcControl;

// The inset of the preview's text from its window's edges, where the text is cut.
constexpr int kTextInset = 4;

class CalcPreviewViewTest : public ProgramTest {
 protected:
  ~CalcPreviewViewTest() override { CalcDialogPlace() = place_; }

  // The rows of the preview that hold ink (pixels well off the background), first and last; none when blank.
  static std::optional<std::pair<int, int>> InkRows(const QImage& image) {
    const int background = qGray(image.pixel(1, 1));
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (std::abs(qGray(image.pixel(x, y)) - background) > 60) {
          if (first < 0) first = y;
          last = y;
          break;
        }
      }
    }
    if (first < 0) return std::nullopt;
    return std::make_pair(first, last);
  }
  // The preview's text lies whole inside it: its ink inside the rectangle where it is cut, and the text as
  // laid out at the size it was drawn no higher than that rectangle.
  static std::string WholeInPreview(CMfsButton* preview) {
    const QImage image = preview->grab().toImage();
    const auto rows = InkRows(image);
    const std::string where = " in a preview " + std::to_string(image.height()) + " high";
    if (!rows) return "no ink" + where;
    if (rows->first < kTextInset || rows->second > image.height() - 1 - kTextInset) return "ink outside" + where;
    const MfsNode* text = preview->mfsText();
    if (!text) return "no text" + where;
    if (text->ascent + text->descent > image.height() - 2 * kTextInset) {
      return "text " + std::to_string(text->ascent + text->descent) + " high cut" + where;
    }
    return {};
  }
  static void Click(QWidget* dialog, int id) {
    if (QWidget* control = FindControl(dialog, id))
      QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
  }
  // Drags the splitter between the panes by dy with the pointer.
  static void DragSplitter(QSplitter* splitter, int dy) {
    QWidget* handle = splitter->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(handle, from + QPoint(0, dy / 2));
    QTest::mouseMove(handle, from + QPoint(0, dy));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, dy));
  }

  RememberedPlace place_ = CalcDialogPlace();
};

TEST_F(CalcPreviewViewTest, AFractionPreviewsWholeAtEveryPaneHeight) {
  std::vector<std::string> faults;
  int levelAtOpening = -1;
  bool done = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    auto* calc = static_cast<CCalcDialog*>(dialog);
    auto* preview = static_cast<CMfsButton*>(FindControl(dialog, C::kPreview));
    QWidget* area = FindControl(dialog, C::kExpression);
    if (!preview || !area) return;
    // One over (two plus three): the keypad's keys, then the keyboard.
    for (int key : {C::kFirstDigit + 1, C::kFirstOperator + 3, C::kOpen}) {
      QWidget* button = FindControl(dialog, key);
      QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QTest::keyClicks(area, "2+3)");
    EXPECT_TRUE(WaitUntil([] { return TheCalcEditor().count == 7; })) << "the expression took its seven keys";
    EXPECT_TRUE(WaitUntil([&] { return !preview->grab().isNull() && InkRows(preview->grab().toImage()).has_value(); }))
        << "the preview shows the expression";
    levelAtOpening = preview->drawnLevel();
    if (std::string fault = WholeInPreview(preview); !fault.empty()) faults.push_back("at opening: " + fault);
    // The splitter down to the preview's least height, then up in steps.
    DragSplitter(calc->splitter(), -400);
    for (int step = 0; step < 6; ++step) {
      QApplication::processEvents();
      if (std::string fault = WholeInPreview(preview); !fault.empty()) faults.push_back(fault);
      DragSplitter(calc->splitter(), 9);
    }
    Click(dialog, kIdCancel);
    done = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return done && !TheCalcEditor().editing; }));
  EXPECT_EQ(levelAtOpening, 0) << "the calculator opens with room for the fraction at the preview's size";
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? std::string() : faults.front());
}

TEST_F(CalcPreviewViewTest, TheValuesPopupKeepsItsOutlineAndSpansPiAndE) {
  QImage picture;
  std::vector<QRect> items;
  bool done = false;
  WhenModalShows("QDialog", [&](QWidget* dialog) {
    QTest::keyClicks(FindControl(dialog, C::kExpression), "2*");
    WhenPopupShows([&](QMenu* menu) {
      WaitUntil([menu] { return menu->isVisible(); });
      for (QAction* action : menu->actions())
        if (auto* painted = qobject_cast<QWidgetAction*>(action); painted && painted->defaultWidget())
          items.push_back(painted->defaultWidget()->geometry());
      picture = menu->grab().toImage();
      QTest::keyClick(menu, Qt::Key_Escape);
    });
    Click(dialog, C::kValues);
    WaitUntil([] { return !QApplication::activePopupWidget(); });
    Click(dialog, kIdCancel);
    done = true;
  });
  ASSERT_TRUE(ChooseMenuItem("Number", "Calculate…"));
  ASSERT_TRUE(WaitUntil([&] { return done && !TheCalcEditor().editing; }));
  ASSERT_FALSE(picture.isNull());
  ASSERT_GE(items.size(), 3u) << "the title, New Parameter…, π and e";
  const int w = picture.width(), h = picture.height();
  const QRgb outline = picture.pixel(w - 1, h - 1);
  int broken = 0;
  for (int x = 0; x < w; ++x) broken += (picture.pixel(x, 0) != outline) + (picture.pixel(x, h - 1) != outline);
  for (int y = 0; y < h; ++y) broken += (picture.pixel(0, y) != outline) + (picture.pixel(w - 1, y) != outline);
  EXPECT_EQ(broken, 0) << "pixels of the outline drawn over";
  // The last two items are π and e: their background reaches the outline on the right.
  for (size_t i = items.size() - 2; i < items.size(); ++i) {
    const QRect& item = items[i];
    EXPECT_EQ(item.left(), 1);
    EXPECT_EQ(item.right(), w - 2);
    const QRgb background = picture.pixel(item.left() + 1, item.top() + 1);
    int off = 0;
    for (int y = item.top(); y <= item.bottom(); ++y)
      for (int x = item.center().x(); x < w - 1; ++x) off += picture.pixel(x, y) != background;
    EXPECT_EQ(off, 0) << "item " << i << " has a box of another colour beside its text";
  }
}

}  // namespace calc_preview_view_test
}  // namespace vmrtest
