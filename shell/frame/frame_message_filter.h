#pragma once
// The main window's look at input before it reaches its widgets: Ctrl + letter and Alt + key run the
// run-time menu items that have them as shortcuts (before any accelerator or menu mnemonic), the middle
// button steps the toolbox, Backspace and Delete stay with an edit control that has the focus, and other
// keys go to the engine's sketch keys first. While a semi-modal dialog runs, the shortcuts and sketch keys
// that would change the document do nothing.
#include <QObject>

#include <cstdint>

class CMainFrame;
class QKeyEvent;
class QWidget;

class FrameMessageFilter : public QObject {
 public:
  // Watches the input of the frame's widgets (installed on the application, removed at destruction).
  explicit FrameMessageFilter(CMainFrame* frame);
  ~FrameMessageFilter() override;
  FrameMessageFilter(const FrameMessageFilter&) = delete;
  FrameMessageFilter& operator=(const FrameMessageFilter&) = delete;

  // True when the event was taken.
  bool PreTranslateMessage(QObject* watched, QEvent* event);

  // True for the widgets that edit text (Backspace and Delete stay with them).
  static bool IsEditControl(const QWidget* widget);
  // The character of an Alt + key press: the text typed, or a letter key in the case Shift gives it.
  static int KeyCharacter(const QKeyEvent* key);
  // The command of the run-time menus' accelerator for the key with its Ctrl, Shift and Alt states, or 0.
  static uint32_t AcceleratorCommand(const QKeyEvent* key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InFrame(QObject* watched) const;
  bool HandleKey(QObject* watched, QKeyEvent* key);
  // Whether the command (a menu identifier or the frame's own; -1 for the sketch keys) must not run from the
  // keyboard now: a semi-modal dialog runs and the command would change the document.
  bool KeptFromKeyboard(int id) const;
  // Runs the command of a shortcut, or beeps when it is kept from the keyboard.
  void RunShortcut(int id);
  // The sketch keys that change the sketch.
  static bool ChangesSketch(int key);

  CMainFrame* frame_;
};
