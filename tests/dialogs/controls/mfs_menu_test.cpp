// The formatted-text menu: item size and look.
#include "dialogs/controls/mfs_menu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWidgetAction>

#include "dialogs/controls/popup_items.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace mfs_menu_test {

const QColor kMenu(0xF0, 0xF0, 0xF0);
const QColor kHighlight(0, 0, 0x80);

// Each state gets a text colour of its own (black, white or grey), so a test can tell from the ink
// which state was drawn.
QPalette MenuPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kMenu);
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Highlight, kHighlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  return palette;
}

// The caller owns the tree: it goes either into a TreeHolder or to a menu, which frees it. A
// failed parse is reported here without ending the test.
MfsNode* ParseTree(std::u16string_view markup) {
  MfsParseOptions options = kMfsParseWide;
  MfsNode* tree = nullptr;
  EXPECT_EQ(ParseMfs(&options, &tree, markup.data(), int32_t(markup.size())), kResultOk);
  return tree;
}

// Frees the tree at the end of the scope, also when an ASSERT leaves the test early. Holders are
// built in place, since a copy would free the same tree twice.
struct TreeHolder {
  explicit TreeHolder(MfsNode* node) : tree(node) {}
  ~TreeHolder() { FreeMfsNode(tree); }
  MfsNode* tree;
};

// The colours found in an area of the image.
bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
  // QRect's bottom() and right() are the last row and column inside the area, hence the <=. The
  // match is exact, so blended edge pixels do not count and one pixel of pure ink is enough.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

TEST(MfsMenu, AnItemIsAsWideAsItsCheckMarkAndTreeAndAsHighAsItsLines) {
  QFont font;
  font.setPixelSize(14);
  TreeHolder narrow(ParseTree(u"<T'x'>"));
  TreeHolder wide(ParseTree(u"<H<T'Reflect'><T'ion'>>"));
  TreeHolder fraction(ParseTree(u"<H<T'a'></<T'1'><T'2'>>>"));
  // Measuring lays the tree out in this font, so the widths, ascents and descents used below are
  // read only after these calls.
  const QSize n = CMfsMenu::MeasureItem(narrow.tree, font, kMenuCheckMarkWidth);
  const QSize w = CMfsMenu::MeasureItem(wide.tree, font, kMenuCheckMarkWidth);
  const QSize f = CMfsMenu::MeasureItem(fraction.tree, font, kMenuCheckMarkWidth);
  ASSERT_GT(narrow.tree->width, 0);
  EXPECT_EQ(n, QSize(kMenuCheckMarkWidth + narrow.tree->width + 4, narrow.tree->ascent + narrow.tree->descent + 6));
  // The check mark column and the margin are the same in both items and cancel out, leaving the
  // difference between the trees.
  EXPECT_EQ(w.width() - n.width(), wide.tree->width - narrow.tree->width);
  EXPECT_GT(w.width(), n.width());
  EXPECT_EQ(w.height(), n.height());
  // A fraction stands taller than one line.
  EXPECT_GT(f.height(), n.height());
  // A default QSize is -1 by -1, so a missing tree gives an invalid size and not an empty one of 0
  // by 0.
  EXPECT_EQ(CMfsMenu::MeasureItem(nullptr, font, kMenuCheckMarkWidth), QSize());
}

TEST(MfsMenu, AnItemIsDrawnInTheColoursOfItsState) {
  QFont font;
  font.setPixelSize(14);
  TreeHolder item(ParseTree(u"<T'MMM'>"));
  const QSize size = CMfsMenu::MeasureItem(item.tree, font, kMenuCheckMarkWidth);
  // The text and the check mark are searched in separate areas, so ink from one cannot pass for
  // the other.
  const QRect text(kMenuCheckMarkWidth + 3, 0, item.tree->width, size.height());
  const QRect mark(2, 4, kMenuCheckMarkWidth - 2, 10);
  struct Case {
    CMfsMenu::ItemLook look;
    QColor background, ink;
    bool markDrawn;
  };
  // The looks are given as selected, enabled, checked. A selected item takes the highlight pair of
  // colours, a disabled one grey ink on the normal ground, and the check mark has the same ink as
  // the text.
  const Case cases[] = {
      {{false, true, false}, kMenu, Qt::black, false},
      {{true, true, false}, kHighlight, Qt::white, false},
      {{false, false, true}, kMenu, QColor(0x80, 0x80, 0x80), true},
      {{true, true, true}, kHighlight, Qt::white, true},
  };
  for (const Case& c : cases) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
      // The inner block ends the painter before the image is read.
      QPainter painter(&image);
      CMfsMenu::DrawItem(&painter, image.rect(), item.tree, font, kMenuCheckMarkWidth, MenuPalette(), c.look);
    }
    // The bottom right corner lies clear of text and check mark, so it shows the bare background.
    EXPECT_EQ(image.pixelColor(size.width() - 1, size.height() - 1), c.background);
    EXPECT_FALSE(HasColour(image, image.rect(), Qt::magenta));
    EXPECT_TRUE(HasColour(image, text, c.ink)) << "selected " << c.look.selected << " enabled " << c.look.enabled;
    // Comparing with the flag tests both ways: the mark must be there when checked and absent when
    // not.
    EXPECT_EQ(HasColour(image, mark, c.ink), c.markDrawn) << "checked " << c.look.checked;
  }
}

TEST(MfsMenu, ChoosingAnItemTriggersItsActionAndTheMenuFreesItsTrees) {
  auto* menu = new CMfsMenu;
  QAction* first = menu->AppendMfsItem(3201, ParseTree(u"<T'one'>"));
  QAction* second = menu->AppendMfsItem(3202, ParseTree(u"<H<T'a'></<T'1'><T'2'>>>"));
  // A null tree adds nothing and gives back null, which is why the menu still has two actions
  // below.
  EXPECT_EQ(menu->AppendMfsItem(3203, nullptr), nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(second->data().toInt(), 3202);
  QSignalSpy triggered(second, &QAction::triggered);
  auto* widget = static_cast<QWidgetAction*>(second)->defaultWidget();
  ASSERT_NE(widget, nullptr);
  EXPECT_GT(widget->sizeHint().height(), static_cast<QWidgetAction*>(first)->defaultWidget()->sizeHint().height());
  // A release sent straight to the item's widget is enough to choose it; neither a press nor an
  // open menu is needed.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
  EXPECT_EQ(triggered.count(), 1);
  // The trees go with the menu (the sanitizer run would report a leak otherwise).
  delete menu;
}

}  // namespace mfs_menu_test
