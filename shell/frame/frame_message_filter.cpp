#include "shell/frame/frame_message_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "foundation/host_services.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/menu_support.h"
#include "model/engine_state.h"
#include "model/sketch.h"
#include "shell/frame/frame_command_entries.h"
#include "shell/frame/main_frame.h"
#include "shell/view/view_tool_entries.h"

namespace {

constexpr int kMenuCommandFirst = 0x9000;
constexpr int kAcceleratorCode = 1;

}  // namespace

FrameMessageFilter::FrameMessageFilter(CMainFrame* frame) : frame_(frame) { qApp->installEventFilter(this); }

FrameMessageFilter::~FrameMessageFilter() { qApp->removeEventFilter(this); }

bool FrameMessageFilter::eventFilter(QObject* watched, QEvent* event) { return PreTranslateMessage(watched, event); }

bool FrameMessageFilter::InFrame(QObject* watched) const {
  const auto* widget = qobject_cast<const QWidget*>(watched);
  return frame_ && widget && widget->window() == frame_;
}

bool FrameMessageFilter::IsEditControl(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return true;
  // The text widgets take the focus on their viewport.
  const QWidget* parent = widget->parentWidget();
  return parent && (qobject_cast<const QTextEdit*>(parent) || qobject_cast<const QPlainTextEdit*>(parent));
}

int FrameMessageFilter::KeyCharacter(const QKeyEvent* key) {
  const QString text = key->text();
  if (!text.isEmpty() && text.at(0).unicode() >= 32) return text.at(0).unicode();
  const int code = key->key();
  if (code >= Qt::Key_A && code <= Qt::Key_Z)
    return (key->modifiers() & Qt::ShiftModifier) ? code : code - Qt::Key_A + 'a';
  if (code >= 32 && code < 127) return code;
  return 0;
}

uint32_t FrameMessageFilter::AcceleratorCommand(const QKeyEvent* key) {
  const uint32_t modifiers = uint32_t(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
  for (const MenuAccelerator& accelerator : MenuAccelerators())
    if (accelerator.key == key->key() && accelerator.modifiers == modifiers) return accelerator.id;
  return 0;
}

bool FrameMessageFilter::KeptFromKeyboard(int id) const {
  // While a semi-modal dialog runs, its document changes only through the dialog, or through the menus
  // chosen with the pointer: the keyboard belongs to the dialog.
  const QWidget* dialog = frame_->openDialog();
  if (!dialog || !dialog->isVisible()) return false;
  const int slot = id - int(kFirstMenuItemId);
  const int kind = slot >= 0 && slot <= kLastSlotIndex ? CommandEntries().CommandKindOfSlot(slot) : -1;
  return !CommandKindKeepsDocument(kind);
}

bool FrameMessageFilter::PreTranslateMessage(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
      if (static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton || !InFrame(watched)) return false;
      CurrentSketchScope scope(ActiveSketch());
      return ToolEntries().MiddleButtonStep() != 0;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      return HandleKey(watched, static_cast<QKeyEvent*>(event));
    default:
      return false;
  }
}

bool FrameMessageFilter::HandleKey(QObject* watched, QKeyEvent* key) {
  // A key event travels up from the focus widget to its parents: it is looked at once, at the focus.
  QWidget* focus = QApplication::focusWidget();
  if (!InFrame(watched) || (focus ? watched != focus : watched != frame_)) return false;
  const bool shortcutOverride = key->type() == QEvent::ShortcutOverride;
  const Qt::KeyboardModifiers modifiers = key->modifiers();
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool alt = modifiers & Qt::AltModifier;
  const FrameCommandEntries& entries = CommandEntries();
  int slot = -1;
  if (ctrl && !alt && key->key() != Qt::Key_Control) {
    slot = entries.FindMenuShortcutByLetter(key->key());
  } else if (alt && !ctrl) {
    if (const int character = KeyCharacter(key)) slot = entries.FindMenuShortcutByKey(character);
  }
  if (slot >= 0) {
    // Ahead of the accelerators and menu mnemonics: the override keeps them from taking the key, and the
    // press that follows runs the item.
    key->accept();
    if (!shortcutOverride) RunShortcut(kMenuCommandFirst + slot);
    return true;
  }
  if (IsEditControl(qobject_cast<QWidget*>(watched))) {
    // Backspace and Delete belong to the edit control, whatever accelerator holds them.
    if (shortcutOverride && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)) {
      key->accept();
      return true;
    }
    return false;
  }
  // The run-time menus' accelerators, outside the edit controls.
  if (const uint32_t id = AcceleratorCommand(key)) {
    key->accept();
    if (!shortcutOverride) RunShortcut(int(id));
    return true;
  }
  if (shortcutOverride) return false;
  if (KeptFromKeyboard(-1) && ChangesSketch(key->key())) {
    Host().Beep();
    return true;
  }
  return Host().TranslateSketchKey(key->key(), uint32_t(modifiers));
}

void FrameMessageFilter::RunShortcut(int id) {
  if (KeptFromKeyboard(id)) {
    Host().Beep();
    return;
  }
  frame_->OnCommand(id, kAcceleratorCode);
}

bool FrameMessageFilter::ChangesSketch(int key) {
  // Delete and Backspace remove the selection; the arrow keys move it.
  return key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Left || key == Qt::Key_Right ||
         key == Qt::Key_Up || key == Qt::Key_Down;
}
