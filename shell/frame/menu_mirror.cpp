/*
 * Shows PopupMenu trees as QMenus and keeps them in step. MenuOf makes a menu on first request,
 * and Fill and MakeAction build its actions, going down into submenus through MenuOf again. Change
 * notices come in through hooks that find the mirror by the static active_ and then refill a menu,
 * update one action or drop an entry. A choice passes through Choose, which gives it to a waiting
 * ExecPopup or else to chooser_.
 */
#include "shell/frame/menu_mirror.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QWidgetAction>

#include "shell/frame/popup_items.h"

MenuMirror* MenuMirror::active_ = nullptr;

namespace {

QString TextOf(const MenuItem& item) { return QString::fromStdU16String(item.text); }

}  // namespace

MenuMirror::MenuMirror(QWidget* parent, Chooser chooser) : parent_(parent), chooser_(std::move(chooser)) {
  active_ = this;
  MenuViewOps ops = {};
  ops.MenuChanged = [](PopupMenu* popup) {
    if (!active_) return;
    if (popup == MenuBar() && active_->barChanged_) active_->barChanged_();
    auto it = active_->menus_.find(popup);
    // A popup without an entry needs no work here: MenuOf fills its menu from the current items
    // when it is first asked for.
    if (it != active_->menus_.end() && it->menu) active_->Fill(popup, &*it);
  };
  ops.MenuItemChanged = [](PopupMenu* popup, int position) {
    if (!active_) return;
    const MenuItem* item = MenuItemAt(popup, position);
    QAction* action = active_->ActionAt(popup, position);
    if (item && action) active_->UpdateAction(action, *item);
  };
  ops.MenuDestroyed = [](PopupMenu* popup) {
    if (active_) active_->Forget(popup);
  };
  previous_ = InstallMenuViewOps(ops);
}

MenuMirror::~MenuMirror() {
  InstallMenuViewOps(previous_);
  if (active_ == this) active_ = nullptr;
  // The QPointer reads null for a menu Qt has already destroyed along with parent_, so no menu is
  // deleted twice.
  for (Mirrored& mirrored : menus_)
    if (mirrored.menu) delete mirrored.menu;
}

QMenu* MenuMirror::MenuOf(PopupMenu* popup) {
  if (!popup) return nullptr;
  auto it = menus_.find(popup);
  if (it != menus_.end() && it->menu) return it->menu;
  Mirrored mirrored;
  QMenu* menu = new QMenu(parent_);
  mirrored.menu = menu;
  // The entry must exist before Fill runs, because Fill looks the popup up again to store its
  // actions. Inserting also replaces an entry whose QMenu is gone.
  it = menus_.insert(popup, mirrored);
  Fill(popup, &*it);
  return menu;
}

QAction* MenuMirror::ActionAt(PopupMenu* popup, int position) {
  auto it = menus_.find(popup);
  // Positions count separators too: in item, separator, item, the second item is at position 2.
  if (it == menus_.end() || position < 0 || position >= it->actions.size()) return nullptr;
  return it->actions[position];
}

uint32_t MenuMirror::ExecPopup(PopupMenu* popup, const QPoint& at) {
  QMenu* menu = MenuOf(popup);
  if (!menu) return 0;
  uint32_t chosen = 0;
  // Keeping the earlier pointer lets ExecPopup calls nest: the inner call takes its own choice,
  // then the outer one gets its capture back.
  uint32_t* previous = capture_;
  capture_ = &chosen;
  QPointer<QMenu> guard(menu);
  menu->exec(at, ActionAt(popup, popup->restPosition));
  capture_ = previous;
  return chosen;
}

void MenuMirror::Choose(uint32_t id) {
  if (capture_) {
    *capture_ = id;
  } else if (chooser_) {
    chooser_(id);
  }
}

void MenuMirror::Forget(PopupMenu* popup) {
  auto it = menus_.find(popup);
  if (it == menus_.end()) return;
  // Copied out first, since erase destroys the entry that holds the pointer.
  QPointer<QMenu> menu = it->menu;
  menus_.erase(it);
  // A menu still on the screen goes when control is back in the event loop.
  if (menu) menu->deleteLater();
}

void MenuMirror::UpdateAction(QAction* action, const MenuItem& item) {
  if (item.kind == MenuItemKind::kSeparator) return;
  if (!qobject_cast<QWidgetAction*>(action)) action->setText(TextOf(item));
  action->setEnabled(item.enabled);
  // An action becomes checkable when its item is first checked and stays so, and a later uncheck
  // just clears the mark. This comes before setChecked because a mark shows only on a checkable
  // action.
  action->setCheckable(item.checked || action->isCheckable());
  action->setChecked(item.checked);
  if (item.submenu && action->menu()) action->menu()->setEnabled(item.enabled);
}

QAction* MenuMirror::MakeAction(QMenu* menu, PopupMenu* popup, const MenuItem& item) {
  const uint32_t id = item.id;
  if (item.kind == MenuItemKind::kSeparator) return menu->addSeparator();
  if (item.kind == MenuItemKind::kPopup) {
    // MenuOf reuses the submenu's menu or fills a new one, so filling one popup builds the whole
    // tree below it.
    QMenu* sub = MenuOf(item.submenu);
    sub->setTitle(TextOf(item));
    QAction* action = menu->addMenu(sub);
    action->setData(id);
    return action;
  }
  if (item.flags & kMenuItemOwnerDrawn) {
    auto* action = new QWidgetAction(menu);
    action->setData(id);
    auto* widget = new PopupItemWidget(
        QSize(kPaletteItemWidth, kPaletteItemHeight),
        [popup, id, menu](QPainter* painter, const QRect& rect, bool selected, bool enabled) {
          PopupMenu* owner = nullptr;
          int position = -1;
          // The item is looked up by id at each paint, so the swatch shows its present state and
          // does not depend on the item reference, which may be gone by then.
          const bool checked = FindMenuItemById(popup, id, &owner, &position) && MenuItemAt(owner, position)->checked;
          const MenuItem* now = owner ? MenuItemAt(owner, position) : nullptr;
          // Only the low 24 bits of data are passed on as the colour: 0x12345678 gives 0x345678.
          PaintPaletteItem(painter, rect, now ? now->data & 0xFFFFFF : 0, {!enabled, selected, checked},
                           menu->palette());
        },
        [this, id] {
          // Choosing ends the whole menu, as a plain item does: the submenu and the menus it opened from.
          while (QWidget* open = QApplication::activePopupWidget()) open->close();
          // The popups are closed by now, but an exec that is waiting cannot return until this
          // handler does, so capture_ is still set for the choice.
          Choose(id);
        },
        menu);
    action->setDefaultWidget(widget);
    menu->addAction(action);
    UpdateAction(action, item);
    return action;
  }
  QAction* action = menu->addAction(TextOf(item));
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { Choose(id); });
  UpdateAction(action, item);
  return action;
}

void MenuMirror::Fill(PopupMenu* popup, Mirrored* mirrored) {
  // Taken out before anything else, because mirrored may no longer be valid once MakeAction has
  // added submenus to menus_.
  QMenu* menu = mirrored->menu;
  // Submenus stay with their own popups' entries: only this menu's actions go.
  // An action may be the one whose choice is being handled: it goes when control is back in the loop.
  for (QAction* action : menu->actions()) {
    menu->removeAction(action);
    // A submenu's action has that submenu as its parent, so it is taken off this menu but not
    // deleted.
    if (action->parent() == menu) action->deleteLater();
  }
  QList<QAction*> actions;
  for (const MenuItem& item : popup->items) actions.append(MakeAction(menu, popup, item));
  // The pointer found on the menus_ entry may have moved while submenus were added.
  auto it = menus_.find(popup);
  if (it != menus_.end()) it->actions = actions;
}
