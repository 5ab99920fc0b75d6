#pragma once
// The main window's look at input before it reaches its widgets: Ctrl + letter and Alt + key run the
// run-time menu items that have them as shortcuts (before any accelerator or menu mnemonic), the middle
// button steps the toolbox, Backspace and Delete stay with an edit control that has the focus, and other
// keys go to the engine's sketch keys first.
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

  CMainFrame* frame_;
};
