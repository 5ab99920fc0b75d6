#pragma once
// The program's message box: a caption, a word-wrapped message, any of OK, Cancel, Yes and No, and a Help
// button that opens a help topic.
#include "dialogs/vmr_dialog.h"

class QDialogButtonBox;

// The layout of the message dialog, its message, and its Help button.
constexpr int kErrorDialogLayout = 171;
constexpr int kErrorDialogMessage = 1077;

class ErrorDialog : public CVMRDialog {
 public:
  // Button flags, which are also the results of the buttons.
  static constexpr uint32_t kOk = 1;
  static constexpr uint32_t kCancel = 2;
  static constexpr uint32_t kYes = 4;
  static constexpr uint32_t kNo = 8;

  // Buttons for the flags set; Help only with a help topic (an index of the help links, 0: none).
  ErrorDialog(const QString& caption, QWidget* parent, const QString& text, uint32_t buttons, uint32_t helpTopic);

  QDialogButtonBox* buttonBox() const { return buttons_; }

 private:
  QDialogButtonBox* buttons_;
};
