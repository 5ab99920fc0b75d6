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

// The tool palette's buttons, by index.
constexpr int kArrowButton = 0;
constexpr int kPointButton = 1;
constexpr int kCompassButton = 2;
constexpr int kStraightObjectsButton = 3;

class ProgramTest : public ShellTest {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Runs the event loop (and with it the program's idle passes) until done holds or ms have passed.
  static bool WaitUntil(const std::function<bool()>& done, int ms = 5000);

  // Runs the program's own event loop until done holds or ms have passed. That loop sleeps between events
  // and runs the idle passes before it sleeps, as the running program does: what only the idle passes move
  // (the sketch ticks of a running animation) goes on by itself there.
  static bool RunLoopUntil(const std::function<bool()>& done, int ms = 5000);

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
  // Opens the menu and clicks the item as soon as the open menu shows it enabled: a menu follows the
  // selection and the undo log at the idle steps it runs while it is open. False when it never does.
  bool ChooseOnceEnabled(const QString& menuTitle, const QString& itemText);
  // Opens the menu and reads whether the item is enabled, then closes the menu with Escape.
  bool MenuItemEnabled(const QString& menuTitle, const QString& itemText);
  // Chooses File > Open and answers the file dialog with the path; the window of the opened document, made
  // the active one, or null when none showed.
  CChildFrame* OpenDocumentFile(const QString& path);
  // Opens the view's context menu with a click of the secondary button at a point of the client area and
  // clicks the item whose text starts with itemText once the menu shows it enabled; whether it did.
  bool ChooseContextMenuItem(QPoint at, const QString& itemText);
  // Closes whatever popup menu is open with Escape.
  static void CloseMenus();

  // The page's objects (not provisional) in creation order.
  std::vector<GObj*> Objects() const;

 private:
  std::unique_ptr<AppShell> shell_;
};

}  // namespace vmrtest
