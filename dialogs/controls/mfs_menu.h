#pragma once
// A menu whose items show formatted text: each item holds a formatted-text tree, laid out in the menu's
// font (its size the font's character height less its internal leading) and drawn over the menu's colours,
// grey when disabled, with the check mark at the item's left when checked. The menu frees its trees.
#include <QMenu>

#include <vector>

#include "dialogs/controls/mfs_text_port.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_layout.h"

class QImage;
struct MfsNode;

// The drawing port over an image with the font selected, its text context taking the font's face and size
// (character height less internal leading).
class MfsItemPort : public MfsTextPort {
 public:
  using MfsTextPort::MfsTextPort;

  DrawPort* port() { return ready() ? MfsTextPort::port() : nullptr; }
  // A context with the pen at (x, y), drawing in colour when one is given.
  MfsDrawContext Context(int x, int y, const QColor* colour);
};

class CMfsMenu : public QMenu {
 public:
  explicit CMfsMenu(QWidget* parent = nullptr);
  explicit CMfsMenu(const QString& title, QWidget* parent = nullptr);
  ~CMfsMenu() override;
  CMfsMenu(const CMfsMenu&) = delete;
  CMfsMenu& operator=(const CMfsMenu&) = delete;

  // Appends an item showing the tree (the menu takes it over) that hands back id when chosen; the item's
  // action (its data holds id), or null for a null tree.
  QAction* AppendMfsItem(int id, MfsNode* tree);
  // Shows the menu at the global point (with the given item under it) and waits for a choice: the item
  // chosen, or null. A painted item triggers its action itself, which QMenu::exec does not hand back.
  QAction* ExecChoice(const QPoint& at, QAction* under = nullptr);

  // The size of an item showing the tree: width = check-mark width + tree width + 4, height = the tree's
  // ascent + descent + 6. The tree is laid out first when it needs it.
  static QSize MeasureItem(MfsNode* tree, const QFont& font, int checkMarkWidth);
  // Draws an item over rect: the highlight colour behind when selected (else the menu colour), the check
  // mark at (left + 2, top + 4) when checked, and the tree at x = left + check-mark width + 3 on the
  // baseline top + ascent + 1, in the highlighted, menu or grey text colour.
  struct ItemLook {
    bool selected = false;
    bool enabled = true;
    bool checked = false;
  };
  static void DrawItem(QPainter* painter, const QRect& rect, MfsNode* tree, const QFont& font, int checkMarkWidth,
                       const QPalette& palette, const ItemLook& look);
  // The width the style gives a check mark.
  int checkMarkWidth() const;

 private:
  std::vector<MfsNode*> trees_;
};
