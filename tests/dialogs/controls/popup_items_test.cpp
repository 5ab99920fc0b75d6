// The painted items of popups: colour swatches and the check mark.
#include "dialogs/controls/popup_items.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>

#include "tests/support/widgets/widget_helpers.h"

namespace popup_items_test {

const QColor kMenu = vmrtest::kMenuColour;
using vmrtest::AnyPixelOtherThan;
using vmrtest::MenuPalette;

// The magenta ground makes any spot the item leaves unpainted stand out in the checks.
QImage PaintPalette(uint32_t colour, const PaletteItemLook& look) {
  QImage image(kPaletteItemWidth, kPaletteItemHeight, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  PaintPaletteItem(&painter, image.rect(), colour, look, MenuPalette());
  return image;
}

TEST(PopupItems, AGrayedSwatchIsBlendedTwoThirdsTowardsSilver) {
  const struct {
    uint32_t colour;
    bool grayed;
    // Each channel becomes (channel + 2 * 0xC0) / 3: 0 gives 384 / 3 = 0x80, and 255 gives 639 / 3
    // = 0xD5. Without graying the colour passes through, except that the top byte is dropped, as
    // 0xFF123456 shows.
    uint32_t fill;
  } cases[] = {
      {0x000000, true, 0x808080},  {0xFFFFFF, true, 0xD5D5D5},    {0x0000FF, true, 0x8080D5},
      {0x0000FF, false, 0x0000FF}, {0xFF123456, false, 0x123456},
  };
  for (const auto& c : cases) EXPECT_EQ(PaletteItemFill(c.colour, c.grayed), c.fill) << std::hex << c.colour;
}

TEST(PopupItems, APaletteItemShowsItsSwatchOutlineAndCheckMark) {
  // Red sits in the lowest byte of these values, the reverse of QRgb. That is why the grayed case
  // expects QColor(0xD5, 0x80, 0x80).
  const uint32_t red = 0x0000FF;
  const struct {
    PaletteItemLook look;
    // The second ring tells a doubled outline from a single one: it is black only in the second
    // case and otherwise has the colour of the swatch.
    QColor inside, outline, secondRing;
    bool checkMark;
  } cases[] = {
      {{false, false, false}, Qt::red, Qt::black, Qt::red, false},
      {{false, true, false}, Qt::red, Qt::black, Qt::black, false},
      {{false, false, true}, Qt::red, Qt::black, Qt::red, true},
      {{true, false, false}, QColor(0xD5, 0x80, 0x80), QColor(0xC0, 0xC0, 0xC0), QColor(0xD5, 0x80, 0x80), false},
  };
  for (const auto& c : cases) {
    const QImage image = PaintPalette(red, c.look);
    // The swatch spans x 12..35 and y 1..14 of the 40 by 16 item.
    EXPECT_EQ(image.pixelColor(24, 8), c.inside);
    EXPECT_EQ(image.pixelColor(12, 1), c.outline);
    EXPECT_EQ(image.pixelColor(35, 14), c.outline);
    // Two pixels inside the left outline, where the second ring runs if there is one.
    EXPECT_EQ(image.pixelColor(14, 8), c.secondRing);
    EXPECT_EQ(image.pixelColor(37, 8), kMenu);
    EXPECT_EQ(image.pixelColor(24, 15), kMenu);
    // This strip ends at x 11, just short of the swatch, so anything found in it belongs to the
    // check mark.
    EXPECT_EQ(AnyPixelOtherThan(image, QRect(0, 3, 12, 10), kMenu), c.checkMark);
  }
}

TEST(PopupItems, ASwatchActionFollowsItsActionsStatesAndTriggersWhenChosen) {
  QMenu menu;
  menu.setPalette(MenuPalette());
  QWidgetAction* action = MakeSwatchAction(&menu, 42, 0x0000FF, false);
  menu.addAction(action);
  auto* swatch = static_cast<PopupItemWidget*>(action->defaultWidget());
  ASSERT_NE(swatch, nullptr);
  // Renders afresh on each call, so every check sees the action's state at that moment. The menu
  // need not be open.
  const auto paint = [swatch] {
    QImage image(swatch->size(), QImage::Format_RGB32);
    swatch->render(&image);
    return image;
  };
  // Inside the swatch: red while enabled, blended towards silver while disabled; the check mark follows.
  const QPoint inside(20, 8);
  EXPECT_EQ(paint().pixelColor(inside), QColor(Qt::red));
  action->setEnabled(false);
  EXPECT_EQ(paint().pixelColor(inside).rgb() & 0xFFFFFF, QColor(0xD5, 0x80, 0x80).rgb() & 0xFFFFFF);
  action->setEnabled(true);
  // Checked before and after setChecked on the same area, which lies left of the swatch, so the
  // difference can only come from the check mark.
  EXPECT_FALSE(AnyPixelOtherThan(paint(), QRect(2, 5, 8, 6), kMenu));
  action->setChecked(true);
  EXPECT_TRUE(AnyPixelOtherThan(paint(), QRect(2, 5, 8, 6), kMenu));

  int triggered = 0;
  QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
  // Sends only the release, which is what chooses the item.
  const auto click = [swatch] {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(swatch, &release);
  };
  // A disabled item must ignore the click. Enabling it again and repeating the same click shows
  // that the event itself works.
  action->setEnabled(false);
  click();
  EXPECT_EQ(triggered, 0);
  action->setEnabled(true);
  click();
  EXPECT_EQ(triggered, 1);
  // The second argument is null, so the id 42 given to MakeSwatchAction is found through the menu
  // after the click.
  EXPECT_EQ(PopupChosenId(&menu, nullptr), 42);
}

}  // namespace popup_items_test
