#pragma once
// The semi-modal mode of dialogs and sheets. A semi-modal window runs its own loop without blocking the
// program's other windows, and while it is the active window it watches every pointer event of the program:
// those for the window, its controls, or an open combo list pass; those over the front sketch's view let the
// user point at sketch objects for the window (a drop-target session that the engine's command began);
// everything else is swallowed, and a button press there beeps.
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

// The engine's live-apply routine: called with the engine data after each save of the controls; non-zero
// when it changed the data, so that the controls are loaded again. A sketch click's value has the same form.
using DialogApplyCallback = int (*)(void* engineData);

// The program's numbered cursors the dialogs show. Pointing at sketch objects: over an object that takes the
// click, and over anything else; over a cell of a dialog's table that takes a click (the cross the sketch
// view shows for picking a place).
constexpr int kSketchClickTargetCursor = 161;
constexpr int kSketchClickNoTargetCursor = 162;
constexpr int kTableCellCursor = 149;
// The cursor shape of such a cursor id (the arrow for any other id).
Qt::CursorShape ProgramCursorShape(int id);

// A pointer event aimed at the front sketch while a semi-modal window holds the program, at a point of the
// screen. Over the front sketch's view: a move tracks the session (the cursor shows whether a target is
// highlighted), and a left press drops on it; true when something took the press, with its value in
// *value. Anywhere else the session ends and a button press beeps. The front sketch is current meanwhile.
bool SketchPointerAt(QEvent::Type type, Qt::MouseButton button, QPoint global, DialogApplyCallback* value);
// Ends the session's highlighting and shows the front sketch as it is.
void EndSketchPointing();

// True while a combo box of a program dialog, sheet or page shows its list.
bool ComboListDropped();
// Notes a combo box's list being shown or hidden (an event an application filter sees).
void NoteComboList(QObject* watched, QEvent* event);

// The mode of one dialog or sheet. The window's own handler decides what a pointer event aimed outside it
// does (its click handler); the mode passes or swallows the rest.
class SemiModalMode : public QObject {
 public:
  using ClickHandler = std::function<void(QEvent::Type type, Qt::MouseButton button, QPoint global)>;

  SemiModalMode(QDialog* window, ClickHandler handler);
  // Hands the main window's open dialog back to the next dialog when this one is it.
  ~SemiModalMode() override;
  SemiModalMode(const SemiModalMode&) = delete;
  SemiModalMode& operator=(const SemiModalMode&) = delete;

  // At opening: the window becomes the main window's open dialog, the one before it its next dialog, and
  // it runs modally.
  void Opened();
  // The window became the active one: the main window takes input again and, when it is the window in
  // front (not one that shares the activation of a dialog it opened), the pointer watch starts.
  void Activated();
  // The window is no longer the active one (nowActive: the one that is, or null): the watch ends. When the
  // window system gave the activation to the main window for a click that the watch took for this window
  // (with the button still down or just up again), the window takes it back: the keyboard stays with it.
  void Deactivated(QWidget* nowActive);
  // Shows the window without blocking the others and runs its loop until it ends; the result it ended with.
  int Run();

  QWidget* nextDialog() const { return next_; }
  bool watching() const { return watching_; }
  // The window whose watch runs now, or null.
  static QWidget* WatchingWindow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Inside(QObject* target) const;
  // Whether this window is the one in front of the program: the main window's open dialog, or without one
  // the active window.
  bool InFront() const;
  void StopWatching();
  // The main window's open dialog becomes the next dialog again, when it is this one.
  void HandBack();

  QDialog* window_;
  ClickHandler handler_;
  QPointer<QWidget> next_;
  bool watching_ = false;
  // The last pointer event the watch took belongs to a left click (its press, or the release after it).
  bool clickTaken_ = false;
};
