#pragma once
// The program as a user meets it: the tests start it as its entry point does (the start chain, the engine,
// the main window with its first document) and drive it with real pointer and key events on the sketch view,
// the tool palette, the menus (opened by a click on their titles) and the dialogs.
#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/methods.h"
#include "shell/app/app_shell.h"
#include "tests/shell/shell_fixture.h"

class CChildFrame;
class CPropDlg;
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

// Answers a message box or the program's message dialog with the button that changes nothing (a box's Escape
// button; the dialog's Cancel, else its first button); what it said (the box's text, the dialog's title), or a
// null string when the window is neither.
QString AnswerMessage(QWidget* window);

class ProgramTest : public ShellTest {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Runs the event loop, sleeping between its turns as the program's own loop does (the program runs its
  // idle passes then), until done holds or ms have passed; the last answer.
  static bool WaitUntil(const std::function<bool()>& done, int ms = 5000);
  static void Pause(int ms);

  // Runs the program's own event loop until done holds or ms have passed. That loop sleeps between events
  // and runs the idle passes before it sleeps, as the running program does: what only the idle passes move
  // (the sketch ticks of a running animation) goes on by itself there.
  static bool RunLoopUntil(const std::function<bool()>& done, int ms = 5000);

  CMainFrame* frame() const { return shell_->mainWindow(); }
  // The program itself (its idle passes and pump).
  AppShell* shell() const { return shell_.get(); }
  // The active document window, its view and the view's page.
  CChildFrame* window() const;
  CVMRView* view() const;
  QWidget* viewport() const;
  Sketch* page() const;

  // Clicks palette button index (0 arrows, 1 point, 2 compass, 3 straight objects, ...).
  void ClickPaletteButton(int index);
  // Clicks the palette's button of a tool; false when no button shows the tool.
  bool ChooseTool(int toolType);
  // The pointer moves to a point of the view's client area (the view reads the pointer where it is), through
  // a neighbouring point, so that the view always sees a move there.
  void MoveTo(QPoint at);
  // A click of the primary button at a point of the view's client area, the pointer moved there first.
  void ClickSketch(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The pointer goes straight to a point of the view's client area (one step of a drag: no neighbour first).
  void MovePointer(QPoint at) const;
  // A drag with the primary button from one point of the client area to another, in steps of 10 pixels.
  void Drag(QPoint from, QPoint to);
  // A drag with the primary button through the points of the client area, each reached (as MoveTo does)
  // before the next.
  void DragThrough(const std::vector<QPoint>& through);
  // The arrow tool, and nothing selected: a click on a point of empty paper.
  void SelectNothing(QPoint emptyPaper);
  // Selects what lies under the points with the arrow tool, in that order (the first given is selected
  // first): a click on empty paper, then Shift-clicks.
  void SelectInOrder(QPoint emptyPaper, const std::vector<QPoint>& points);
  // A double click as the window system sends it: a click, then the second press as a double click and its
  // release.
  void DoubleClickSketch(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // A click of the secondary button there: the context menu opens and waits (see WhenPopupShows).
  void RightClickSketch(QPoint at);
  // A key pressed and released in the widget that has the focus (the sketch view when none has).
  void PressSketchKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // Opens the menu bar's menu whose title reads title (without its & marks) with a click on its title;
  // null when there is none or it did not open.
  QMenu* OpenMenu(const QString& title);
  // Opens the submenu of an item of an open menu with a click on the item; null when it did not open.
  QMenu* OpenSubmenu(QMenu* menu, const QString& text);
  // The item of a menu whose text starts with text (without & marks and shortcut); null without one.
  static QAction* ItemOf(QMenu* menu, const QString& text);
  // The item of a menu whose command id is id; null without one.
  static QAction* ItemWithId(QMenu* menu, int id);
  // Clicks an item of an open menu (a painted item on its widget).
  void ClickItem(QMenu* menu, QAction* item);
  // Opens the menu, and clicks the item when it is enabled; the item's enabled state (false when missing).
  bool ChooseMenuItem(const QString& menuTitle, const QString& itemText);
  // The same through submenus: path[0] from the menu bar, the items between open submenus, the last is
  // clicked.
  bool ChooseMenuItem(const QStringList& path);
  // Opens the menu and clicks the item as soon as the open menu shows it enabled: a menu follows the
  // selection and the undo log at the idle steps it runs while it is open. False when it never does.
  bool ChooseOnceEnabled(const QString& menuTitle, const QString& itemText);
  // Opens Edit › Action Buttons and clicks the item that starts with text once it is enabled; whether the
  // menu then closed.
  bool ChooseButtonItem(const QString& text);
  // Opens the menu and reads whether the item is enabled, then closes the menu with Escape.
  bool MenuItemEnabled(const QString& menuTitle, const QString& itemText);
  // Chooses File > Open and answers the file dialog with the path; the window of the opened document, made
  // the active one, or null when none showed.
  CChildFrame* OpenDocumentFile(const QString& path);
  // The same for a document the program opens as a copy (one from an earlier edition, or one open already):
  // the message that says so is answered with its first button. The copy's window, made the active one, or
  // null when no copy opened or no message said so.
  CChildFrame* OpenDocumentAsCopy(const QString& path);
  // Opens the view's context menu with a click of the secondary button at a point of the client area and
  // clicks the item whose text starts with itemText once the menu shows it enabled; whether it did.
  bool ChooseContextMenuItem(QPoint at, const QString& itemText);
  // Closes a document window as a user does, by File › Close with the window in front (the close box runs that
  // command on the front window once the command is enabled); a question whether to keep changes is answered
  // No. Whether the window went.
  bool CloseDocumentWindow(QPointer<CChildFrame> child);
  // Closes whatever popup menu is open with Escape.
  static void CloseMenus();

  // The next modal dialog of a class (by name), or semi-modal one once it watches the pointer, is handed to
  // answer once it shows; polled, given up after 10 s.
  void WhenModalShows(const char* className, std::function<void(QWidget*)> answer);
  // The next window that passes wanted, once it holds the program (modally, or watching the pointer in the
  // sketch), is handed to answer. Another modal window that holds the program first (an alert) is closed and
  // fails the test, so that the case ends rather than waits. The watch lasts until it answers or scope goes.
  void WhenWindowHolds(QObject* scope, std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> answer);
  // For a dialog that what was just done must have ended at once: whether it still shows. When it does, its
  // OK (else its Cancel) is pressed as a user would press it, every alert that raises is closed for as long
  // as scope lives, and a dialog still showing after that is closed.
  static bool PressOkIfStillShown(QObject* scope, QPointer<QWidget> dialog);
  // The next calculator (a function's or Number › Calculate…'s) takes the text typed into its expression and
  // OK once OK is enabled; answered, when given, is set then. A calculator whose OK stays disabled is closed.
  void WhenCalculatorShows(const QString& typed, bool* answered = nullptr);
  // The same for the program's message dialog, which shows every alert.
  void WhenMessageDialogShows(std::function<void(QWidget*)> answer);
  // Runs the step on the next Properties sheet once it shows and watches the sketch, where it opened; polled.
  void WhenSheetWatches(std::function<void(CPropDlg*)> step);
  // Once the Properties sheet shows and watches the sketch, it is moved to the main window's lower right
  // corner, clear of the objects, and the steps run in it; the steps close it.
  void WhenSheetShows(std::function<void(CPropDlg*)> steps);
  // The next Properties sheet, once it watches the sketch, is closed with OK; seen is set then.
  void WhenSheetShowsPressOk(bool* seen);
  // The same for the next popup menu (a context menu).
  void WhenPopupShows(std::function<void(QMenu*)> answer);
  // Types a name into a file dialog's name box as a user does (the box clicked, its text selected and typed
  // over) and presses Enter.
  static void TypeFileName(QWidget* dialog, QWidget* nameBox, const QString& name);

  // The status line's text.
  QString StatusText() const;
  // The page's objects (not provisional) in creation order.
  std::vector<GObj*> Objects() const;
  // Those of them made by the construction method.
  std::vector<GObj*> Made(ConstraintIndex method) const;
  // The page as a document stores it, with the objects selected in that order (the first selected first)
  // while it is written; the selection is put back as it was after. Empty when it cannot be written.
  QByteArray PageBytesSelecting(const std::vector<GObj*>& selection) const;
  // The objects of the page (numbered from 1 in creation order) whose parents the document reader's parent
  // templates would refuse, each after a blank; empty when a saved page reads back whole.
  std::string ObjectsTheReaderRefuses() const;
  // Where two pages as PageBytesSelecting gives them first differ, for a failure message.
  static std::string FirstDifference(const QByteArray& a, const QByteArray& b);
  // The action buttons among them.
  std::vector<GObj*> Buttons() const;
  // The middle of a button's face (a click there presses it), in the view.
  QPoint FaceOf(const GObj* button) const;
  // Two points made with the point tool at a and b, and the distance between them measured with
  // Measure › Distance (both selected with the arrow tool after a click on empty paper at empty); the
  // measurement once it shows, or null.
  GObj* MeasureDistanceOfNewPoints(QPoint a, QPoint b, QPoint empty);
  // The middle of what an object shows (its bounds), in the view's client area.
  QPoint MiddleOf(const GObj* object) const;
  // The view as it shows now.
  QImage Shown() const;
  // Whether anything other than the paper (the colour at (8, 8)) shows within a pixel of the point.
  static bool Inked(const QImage& image, QPoint at);
  // The Edit menu's Undo item as it reads (without & marks and shortcut), empty while it is disabled.
  QString UndoItemText();

 private:
  QPointer<QTimer> AnswerFileDialog(const QString& path);
  CChildFrame* OpenThroughFileDialog(const QString& path, const std::function<bool(CChildFrame*)>& wanted,
                                     const std::function<bool()>& ready);
  std::unique_ptr<AppShell> shell_;
};

}  // namespace vmrtest
