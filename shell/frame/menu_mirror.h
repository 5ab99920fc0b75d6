#pragma once
// The engine's menus shown as Qt menus: every engine popup (interact/menus/menu_tree.h) gets a QMenu holding one
// QAction per item (the item's identifier as the action's data, its text with the shortcut label after the
// tab, its enabled and checked states), the colour swatches as painted QWidgetActions. The mirror follows
// the engine's change notices for its lifetime: a popup whose items changed is filled anew, an item whose
// state changed has its action updated. Choosing an item hands its identifier to the chooser.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

#include "interact/menus/menu_tree.h"

class QAction;
class QMenu;
class QPoint;
class QWidget;

class MenuMirror : public QObject {
 public:
  using Chooser = std::function<void(uint32_t id)>;
  // The menus are children of parent (which outlives the mirror's menus).
  MenuMirror(QWidget* parent, Chooser chooser);
  ~MenuMirror() override;
  MenuMirror(const MenuMirror&) = delete;
  MenuMirror& operator=(const MenuMirror&) = delete;

  // The QMenu of an engine popup, made on first use; null for null.
  QMenu* MenuOf(PopupMenu* popup);
  // The action of the item at a position of a popup, or null.
  QAction* ActionAt(PopupMenu* popup, int position);
  // Opens a popup's menu at a screen point with the pointer resting on the popup's rest item, and waits
  // for the choice: the chosen item's identifier, or 0. The choice is handed back, not to the chooser.
  uint32_t ExecPopup(PopupMenu* popup, const QPoint& at);
  // Called after the engine's menu bar changed its popups (a new build).
  void SetBarChanged(std::function<void()> changed) { barChanged_ = std::move(changed); }
  // Forgets a popup's QMenu (deleting it).
  void Forget(PopupMenu* popup);

 private:
  struct Mirrored {
    QPointer<QMenu> menu;
    QList<QAction*> actions;  // one per engine item
  };
  void Fill(PopupMenu* popup, Mirrored* mirrored);
  void Choose(uint32_t id);
  void UpdateAction(QAction* action, const MenuItem& item);
  QAction* MakeAction(QMenu* menu, PopupMenu* popup, const MenuItem& item);

  static MenuMirror* active_;
  QWidget* parent_;
  Chooser chooser_;
  QHash<PopupMenu*, Mirrored> menus_;
  MenuViewOps previous_;
  uint32_t* capture_ = nullptr;  // set while ExecPopup waits
  std::function<void()> barChanged_;
};
