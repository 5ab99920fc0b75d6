#pragma once
// The application object: every event starts with the floating-point state the engine expects.
#include <QApplication>
#include <QString>

#include <cstdint>

#include "dialogs/controls/dialog_controls.h"

// Message-box types: one button set in the low four bits, at most one icon in the next four.
constexpr uint32_t kMbOk = 0;
constexpr uint32_t kMbOkCancel = 1;
constexpr uint32_t kMbAbortRetryIgnore = 2;
constexpr uint32_t kMbYesNoCancel = 3;
constexpr uint32_t kMbYesNo = 4;
constexpr uint32_t kMbRetryCancel = 5;
constexpr uint32_t kMbButtonsMask = 0x0F;
constexpr uint32_t kMbIconStop = 0x10;
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconExclamation = 0x30;
constexpr uint32_t kMbIconInformation = 0x40;
constexpr uint32_t kMbIconMask = 0xF0;
// The button a message box was closed with: kIdOk, kIdCancel, kIdYes and kIdNo of the dialogs, or one of these.
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;

class CVMRApp : public QApplication {
 public:
  CVMRApp(int& argc, char** argv);
  // The message filter: rounding to nearest, double precision and every floating-point exception masked
  // (control word 0x27F), whatever a driver or library left, then the usual delivery.
  bool notify(QObject* receiver, QEvent* event) override;

  // The program's message box, shown by the host's message path (ShellHost::ShowProgramMessageBox; a plain
  // box over the active window without the program's host): modal over the active top-level window (the main
  // window when none), captioned with the application's name (the program file's name when it has none). A
  // type without an icon gets the exclamation icon for OK, OK/Cancel, Yes/No/Cancel and Yes/No;
  // Abort/Retry/Ignore and Retry/Cancel stay without. Answers the kId value of the button chosen.
  static int DoMessageBox(const QString& text, uint32_t type, uint32_t helpId = 0);
  // The icon a box of that type shows (one of the kMbIcon values, 0 for none).
  static uint32_t MessageBoxIcon(uint32_t type);
  // Shows such a box over the owner, through the host's modal-message state when a host is given.
  static int RunMessageBox(const QString& text, uint32_t type, QWidget* owner, class ShellHost* host);
};

// Loads that floating-point state.
void ResetFloatingPointState();
