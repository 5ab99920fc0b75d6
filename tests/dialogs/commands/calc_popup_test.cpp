// The Calculator's popups drawn as menus of formatted items: each item lies inside the menu's outline and
// spans its width, so no bare panel shows beside a short item such as π or e.
#include "dialogs/commands/calc_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include <memory>
#include <vector>

#include "calc/calc_editor.h"
#include "calc/expression.h"
#include "foundation/list_heap.h"

namespace calc_popup_test {

namespace C = CalcControl;

class CalcPopupTest : public ::testing::Test {
 protected:
  ~CalcPopupTest() override {
    if (dialog_) dialog_->hide();
    dialog_.reset();
    if (editing_) EndCalcEditing(nullptr, nullptr);
    ListHeapFree(&parents_);
  }
  bool Open(std::vector<uint16_t> tokens) {
    EditTokenList list{ExpressionKind::kYOfX, int32_t(tokens.size()), tokens.data()};
    if (BeginCalcEditing(&list, &parents_, nullptr, 0) != 1) return false;
    editing_ = true;
    SetCalcSelection(int32_t(tokens.size()), int32_t(tokens.size()), nullptr);
    dialog_ = std::make_unique<CCalcDialog>(&TheCalcEditor(), 40, nullptr);
    dialog_->show();
    return QTest::qWaitForWindowExposed(dialog_.get());
  }

  ListOffset parents_ = 0;
  bool editing_ = false;
  std::unique_ptr<CCalcDialog> dialog_;
};

TEST_F(CalcPopupTest, TheValuesPopupDrawsItsItemsInsideItsOutline) {
  ASSERT_TRUE(Open({1, EditToken::kAdd}));
  QImage picture;
  std::vector<QRect> items;
  std::vector<uint16_t> tokens;
  QTimer::singleShot(0, [&] {
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    QTRY_VERIFY(menu->isVisible());
    for (QAction* action : menu->actions()) {
      auto* painted = qobject_cast<QWidgetAction*>(action);
      if (!painted || !painted->defaultWidget()) continue;
      items.push_back(painted->defaultWidget()->geometry());
      uint16_t token = 0;
      for (int32_t i = 0; i < TheCalcEditor().popupCount; ++i)
        if (TheCalcEditor().popup[i].command == action->data().toUInt()) token = TheCalcEditor().popup[i].token;
      tokens.push_back(token);
    }
    picture = menu->grab().toImage();
    menu->close();
  });
  dialog_->ShowPopup(C::kValues);
  ASSERT_FALSE(picture.isNull());
  ASSERT_GE(items.size(), 3u);
  const int w = picture.width(), h = picture.height();

  // The outline runs unbroken round the menu: no item is drawn over it.
  const QRgb outline = picture.pixel(w - 1, h - 1);
  for (int x = 0; x < w; ++x) {
    ASSERT_EQ(picture.pixel(x, 0), outline) << "top, x " << x;
    ASSERT_EQ(picture.pixel(x, h - 1), outline) << "bottom, x " << x;
  }
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(picture.pixel(0, y), outline) << "left, y " << y;
    ASSERT_EQ(picture.pixel(w - 1, y), outline) << "right, y " << y;
  }
  // Each item spans the menu inside the outline; π and e show their item's own background up to the outline.
  bool sawPi = false, sawE = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect& item = items[i];
    EXPECT_EQ(item.left(), 1) << i;
    EXPECT_EQ(item.right(), w - 2) << i;
    if (tokens[i] != EditToken::kPi && tokens[i] != EditToken::kE) continue;
    (tokens[i] == EditToken::kPi ? sawPi : sawE) = true;
    const QRgb background = picture.pixel(item.left() + 1, item.top() + 1);
    for (int y = item.top(); y <= item.bottom(); ++y)
      for (int x = item.center().x(); x <= item.right(); ++x)
        ASSERT_EQ(picture.pixel(x, y), background) << "token " << tokens[i] << " at " << x << "," << y;
  }
  EXPECT_TRUE(sawPi);
  EXPECT_TRUE(sawE);
}

}  // namespace calc_popup_test
