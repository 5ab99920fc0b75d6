/*
 * Sends synthetic mouse and key events to a menu button and checks the command ids that come out,
 * then draws buttons off screen and checks pixels and size hints. The fixture's command sink
 * stores each id together with the button's state at that moment, so a test can tell what held
 * during the command and not only after it. The helpers use QApplication::sendEvent, which
 * delivers before it returns, so the records can be read right after a helper call. The drawing
 * and size tests build their own images and buttons and do not use the fixture.
 */
#include "dialogs/controls/menu_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <vector>

namespace vmrtest {
namespace menu_button_test {

// One command as the sink saw it. The state is copied inside the sink because the timer and the
// active flag are off again once the button has been released.
struct Sent {
  int id;
  bool idleTimerRunning;
  bool active;
  bool buttonHeld;  // the press had not been released yet
};

class MenuButtonTest : public ::testing::Test {
 protected:
  MenuButtonTest() {
    // The constructor body runs after all members are built, so the sink may use sent_ and
    // released_ although they are declared after button_.
    button_.SetCommandSink([this](int id, CMenuButton* from) {
      sent_.push_back({id, from->idleTimerRunning(), CMenuButton::AnyActive(), !released_});
    });
  }

  // Does not reset released_, so buttonHeld tells something only about commands sent before a
  // test's first Release.
  void Press(Qt::MouseButton which = Qt::LeftButton) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), which, which, Qt::NoModifier);
    QApplication::sendEvent(&button_, &press);
  }
  void Release() {
    // Set before the event goes out, so that a command sent while the release is being handled
    // would be recorded with buttonHeld false.
    released_ = true;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&button_, &release);
  }
  // The letter key codes equal the upper-case character codes, so Key_V also gives the event the
  // text "V".
  void Key(QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(QChar(key)));
    QApplication::sendEvent(&button_, &event);
  }

  CMenuButton button_{1248, QStringLiteral("&Values")};
  std::vector<Sent> sent_;
  bool released_ = false;
};

TEST(MenuButtonMnemonic, IsTheUpperCaseLetterAfterTheFirstAmpersand) {
  struct Case {
    const char* caption;
    // Zero stands for no mnemonic, both without an ampersand and when nothing follows it, as in
    // "End&". In "a&b&c" the second ampersand is ignored and 'B' results.
    int mnemonic;
  } cases[] = {{"&Values", 'V'}, {"Re&set", 'S'}, {"a&b&c", 'B'}, {"None", 0}, {"End&", 0}};
  for (const Case& c : cases) EXPECT_EQ(MenuButtonMnemonic(QString::fromLatin1(c.caption)), c.mnemonic) << c.caption;
}

TEST_F(MenuButtonTest, WithoutItemsThePressSendsTheIdPlus2000WhileTheIdleStepRuns) {
  Press();
  ASSERT_EQ(sent_.size(), 1u);
  // The fixture's id 1248 plus 2000. The command belongs to the press, and the release further
  // down must not add a second one.
  EXPECT_EQ(sent_[0].id, 3248);
  EXPECT_TRUE(sent_[0].buttonHeld);
  EXPECT_TRUE(sent_[0].idleTimerRunning);
  EXPECT_TRUE(sent_[0].active);
  Release();
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_FALSE(button_.idleTimerRunning());
  EXPECT_FALSE(CMenuButton::AnyActive());
  // Only the count is checked: the right button leaves it at the one command sent earlier.
  Press(Qt::RightButton);
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(MenuButtonTest, TheMnemonicActsOnItsRelease) {
  Key(QEvent::KeyPress, Qt::Key_V);
  EXPECT_TRUE(sent_.empty());
  // The release of a key other than the mnemonic must not send the command, even while V is still
  // down.
  Key(QEvent::KeyRelease, Qt::Key_X);
  EXPECT_TRUE(sent_.empty());
  Key(QEvent::KeyRelease, Qt::Key_V);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].id, 3248);
}

TEST_F(MenuButtonTest, WithItemsAMenuDropsDownAndTheChosenItemsIdGoesOut) {
  // Ids count up from 500 by position in this list, and the separator uses one up: "One" is 500,
  // "-" is 501 and "Three" is 502.
  button_.SetItems({QStringLiteral("One"), QStringLiteral("-"), QStringLiteral("Three")}, 500);
  QStringList shown;
  bool tickingWhileOpen = false;
  // Has to be armed before Press, which does not return until the menu has closed. The menu's own
  // event loop fires the timer, and the locals captured by reference are still alive then.
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without an open menu, shown stays empty and the comparison after Press fails.
    if (!menu) return;
    tickingWhileOpen = button_.idleTimerRunning();
    for (QAction* action : menu->actions()) {
      // Writes the menu down as plain strings, with "*" after the text of a disabled action.
      shown << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : "*"));
    }
    for (QAction* action : menu->actions()) {
      if (action->text() == QLatin1String("Three")) menu->setActiveAction(action);
    }
    // Return triggers the active action and closes the menu, which lets the waiting Press go on.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
  });
  Press();
  // The caption comes first as a disabled heading with a separator of its own, ahead of the three
  // items given.
  EXPECT_EQ(shown, (QStringList{"&Values*", "-", "One", "-", "Three"}));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].id, 502);
  EXPECT_TRUE(tickingWhileOpen);
}

TEST(DrawMenuButton, PaintsTheFaceAndEmbossesADisabledCaption) {
  QImage image(120, 30, QImage::Format_ARGB32);
  QPalette palette;
  palette.setColor(QPalette::Button, QColor(200, 200, 200));
  palette.setColor(QPalette::Light, Qt::white);
  palette.setColor(QPalette::Dark, QColor(128, 128, 128));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
  palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
  // The red ground is a colour the button does not use, so counting red pixels afterwards finds
  // spots left unpainted.
  auto paint = [&](bool enabled, bool focus) {
    image.fill(Qt::red);
    QPainter painter(&image);
    DrawMenuButton(&painter, image.rect(), enabled, focus, QStringLiteral("WWWW"), kMenuButtonArrowWidth, palette);
  };
  // Counts over the full height from fromX up to but not including toX. The masks drop the alpha
  // byte, so only red, green and blue are compared.
  auto count = [&](QRgb colour, int fromX, int toX) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = fromX; x < toX; ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
  };
  paint(true, false);
  EXPECT_EQ(count(qRgb(255, 0, 0), 0, 120), 0);
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);     // highlight edge
  EXPECT_EQ(image.pixel(119, 29) & 0xFFFFFF, 0x000000u);  // black edge
  // The caption starts 18 pixels in and stays clear of the arrow's place.
  EXPECT_EQ(count(palette.color(QPalette::ButtonText).rgb(), 2, 19), 0);
  EXPECT_GT(count(palette.color(QPalette::ButtonText).rgb(), 19, 98), 0);
  EXPECT_EQ(count(palette.color(QPalette::ButtonText).rgb(), 98, 118), 0);
  paint(false, false);
  EXPECT_GT(count(qRgb(255, 255, 255), 19, 98), 0);  // the embossed copy
  paint(true, true);
  // Without the focus this same corner was white, so the frame must be drawn over the highlight
  // edge.
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x000000u);  // the focus frame
}

TEST(MenuButtonSize, AButtonAtTheSizeItAsksForShowsItsWholeCaption) {
  for (const char* caption : {"&Values", "&Functions", "E&quation", "&Structure", "&Display", "&Parents"}) {
    CMenuButton button(1, QString::fromUtf8(caption));
    const QSize asked = button.sizeHint();
    // A layout may shrink a widget down to its minimum size, so a minimum below the hint could cut
    // the caption.
    EXPECT_GE(button.minimumSizeHint().width(), asked.width()) << caption;
    // Drawn at the size it asks for and far wider, the caption left of the arrow reads the same.
    const auto drawn = [&button](int width) {
      button.resize(width, button.sizeHint().height());
      QImage image(button.size(), QImage::Format_RGB32);
      button.render(&image);
      return image;
    };
    const QImage atHint = drawn(asked.width());
    const QImage wide = drawn(asked.width() + 200);
    // Leaves out the arrow and the right edge, which move with the width. What remains must match
    // pixel for pixel, so a caption cut short at the hint's width shows up as a difference.
    const QRect captionArea(0, 0, asked.width() - kMenuButtonArrowWidth - 2, asked.height() - 3);
    EXPECT_EQ(atHint.copy(captionArea), wide.copy(captionArea)) << button.text().toStdString();
  }
}

// A button that shows its chosen item ("forward" now, "counter-clockwise" once chosen) asks at once for the
// room of its widest item, so the page it stands on is laid out for any item it comes to show.
TEST(MenuButtonSize, AButtonShowingItsChosenItemAsksForTheRoomOfItsWidestItem) {
  const QStringList directions = {"forward", "backward", "counter-clockwise", "clockwise"};
  CMenuButton widest(1, QStringLiteral("counter-clockwise"));
  widest.SetItems(directions, 100);
  CMenuButton chooser(1, QString());
  chooser.SetItems(directions, 100);
  // The caption is now the short "forward", so a size taken from the caption alone would be
  // narrower than that of the button showing "counter-clockwise".
  chooser.setText(QStringLiteral("forward"));
  EXPECT_EQ(chooser.sizeHint().width(), widest.sizeHint().width());
  // A caption that is not one of the items (a menu of commands) asks for its own room only.
  CMenuButton commands(1, QStringLiteral("&Values"));
  CMenuButton plain(1, QStringLiteral("&Values"));
  commands.SetItems(directions, 100);
  EXPECT_EQ(commands.sizeHint().width(), plain.sizeHint().width());
}

}  // namespace menu_button_test
}  // namespace vmrtest
