#pragma once
// The program as a user meets it: the tests start it as its entry point does (the start chain, the engine,
// the main window with its first document) and drive it with real pointer and key events on the sketch view,
// the tool palette and the menus.
#include <QApplication>
#include <QPoint>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "shell/app_shell.h"
#include "tests/shell/shell_fixture.h"

class CChildFrame;
class CVMRView;
class QAction;
class QMenu;
class QWidget;
struct GObj;
struct Sketch;

namespace vmrtest {

class ProgramTest : public ShellTest {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Runs the event loop (and with it the program's idle passes) until done holds or ms have passed.
  static bool WaitUntil(const std::function<bool()>& done, int ms = 5000);

  CMainFrame* frame() const { return shell_->mainWindow(); }
  CChildFrame* window() const;
  CVMRView* view() const;
  QWidget* viewport() const;
  Sketch* page() const;

  // Clicks palette button index (0 arrows, 1 point, 2 compass, 3 straight objects, ...).
  void ClickPaletteButton(int index);
  // A click of the primary button at a point of the view's client area.
  void ClickSketch(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // A key pressed and released while the sketch view has the focus.
  void PressSketchKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Opens the menu bar's menu whose title reads title (without its & marks) with a click on its title;
  // null when there is none or it did not open.
  QMenu* OpenMenu(const QString& title);
  // The item of an open menu whose text starts with text (without & marks and shortcut); null without one.
  static QAction* ItemOf(QMenu* menu, const QString& text);
  // Opens the menu, and clicks the item when it is enabled; the item's enabled state (false when missing).
  bool ChooseMenuItem(const QString& menuTitle, const QString& itemText);
  // Opens the menu and reads whether the item is enabled, then closes the menu with Escape.
  bool MenuItemEnabled(const QString& menuTitle, const QString& itemText);
  // Closes whatever popup menu is open with Escape.
  static void CloseMenus();

  // The page's objects (not provisional) in creation order.
  std::vector<GObj*> Objects() const;

 private:
  std::unique_ptr<AppShell> shell_;
};

}  // namespace vmrtest
