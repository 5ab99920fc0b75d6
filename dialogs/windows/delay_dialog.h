#pragma once
// The small window of a long operation: its text as the caption, a bar of the operation's position and, when
// the operation may be cancelled, a Cancel button. Cancel only clears the window's continue answer; the window
// never closes itself (its owner destroys it when the operation ends).
#include <QDialog>

#include <cstdint>

class QProgressBar;
class QPushButton;

// The layout of the window and its bar.
constexpr int kDelayDialogLayout = 210;
constexpr int kDelayDialogBar = 1205;

class DelayDialog : public QDialog {
 public:
  // A bar from 0 to range only when range is above 0.
  DelayDialog(const QString& text, int32_t range, bool canCancel, QWidget* parent);

  // Moves the bar to the position (nothing without a bar).
  void SetPosition(int32_t position);
  // False once the user cancelled a window that may be cancelled.
  bool keepGoing() const { return keepGoing_; }
  bool canCancel() const { return canCancel_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

  // Escape: as Cancel.
  void reject() override;

 protected:
  // The window manager's close button: as Cancel; the window stays.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Cancel();

  bool canCancel_;
  bool keepGoing_ = true;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
