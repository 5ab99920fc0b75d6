#pragma once
// The program as a user meets it: the engine and the main window started as the program starts them, and
// helpers that act through pointer and key events on the real widgets and through the menus, opened by a
// click on their titles as a user opens them.
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "shell/app_shell.h"
#include "tests/shell/shell_fixture.h"

class CChildFrame;
class CMainFrame;
class CVMRView;
class QAction;
class QMenu;
class QWidget;
struct GObj;
struct Sketch;

namespace vmrtest {

class ProgramTest : public ShellTest {
 protected:
  // Starts the program with the arguments (none: its first document only) and waits until its main
  // window is on the screen with "Untitled 1" active.
  explicit ProgramTest(const QStringList& arguments = {});
  ~ProgramTest() override;

  // Runs the event loop, sleeping between turns as the program's loop does (the program's idle work runs
  // then), until done answers true or ms have passed; the last answer.
  static bool Until(const std::function<bool()>& done, int ms = 5000);
  static void Pause(int ms);

  CMainFrame* frame() const;
  // The active document window, its view and its front page.
  CChildFrame* child() const;
  CVMRView* view() const;
  Sketch* page() const;

  // The pointer moves to a point of the active view (the program reads the pointer where it is) and
  // presses and releases the left button there.
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = {});
  void MoveTo(QPoint at);
  // A key pressed and released in the widget that has the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
  // Clicks the tool palette's button of a tool; false when no button shows the tool.
  bool ChooseTool(int toolType);
  // The menu bar's menu of a title (compared without "&"), opened by a click on its title; null when the
  // bar has no such menu or it did not open.
  QMenu* OpenMenu(const QString& title);
  // The item of an open menu whose command id is the one given, or null.
  static QAction* FindActionById(const QMenu* menu, int id);
  // Opens the submenu of an item of an open menu by a click on the item; null when it did not open.
  QMenu* OpenSubmenu(QMenu* menu, const QString& text);
  // Clicks an item of an open menu (a painted item through its widget).
  void ClickItem(QMenu* menu, QAction* action);
  // Opens path[0] from the menu bar and the submenus of the items between, then clicks the last item; false
  // when a menu or item is missing or the item is disabled.
  bool ChooseMenuItem(const QStringList& path);
  // The action of an item of a menu, by its text without "&" and without the shortcut after the tab.
  static QAction* FindAction(const QMenu* menu, const QString& text);
  // Closes every open menu.
  static void CloseMenus();
  // The next modal dialog of the type is handed to answer as soon as it shows (polled; given up after 10 s).
  void WhenModalShows(const char* className, std::function<void(QWidget*)> answer);
  // The next popup menu (a context menu) is handed to answer as soon as it shows (polled; given up after
  // 10 s).
  void WhenPopupShows(std::function<void(QMenu*)> answer);
  // A right click at a point of the active view (the context menu opens in it and blocks until answered).
  void RightClick(QPoint at);
  // Types a name into a file dialog's name box as a user does (the box clicked, its text selected and
  // typed over) and presses Enter.
  static void TypeFileName(QWidget* dialog, QWidget* nameBox, const QString& name);
  // The status line's text.
  QString StatusText() const;
  // The objects of the active page that are not previews, in list order.
  std::vector<GObj*> Objects() const;

  std::unique_ptr<AppShell> shell_;
};

}  // namespace vmrtest
