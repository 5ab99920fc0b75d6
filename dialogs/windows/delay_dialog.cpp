/*
 * Shows the progress of a long operation and records whether the user wants it to stop. The
 * constructor builds the bar and the button only where asked for, so code that uses bar_ tests it
 * first. The button, Escape and the window's close button all arrive at Cancel(), which just
 * clears keepGoing_ for the owner to read.
 */
#include "dialogs/windows/delay_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/controls/dialog_controls.h"

namespace {

constexpr int kWindowWidth = 300;

}  // namespace

DelayDialog::DelayDialog(const QString& text, int32_t range, bool canCancel, QWidget* parent)
    : QDialog(parent), canCancel_(canCancel) {
  // A window that may not be cancelled offers no close button.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (canCancel) flags |= Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setModal(false);
  setWindowTitle(text);
  SetControlId(this, kDelayDialogLayout);
  auto* layout = new QVBoxLayout(this);
  if (range > 0) {
    bar_ = new QProgressBar(this);
    bar_->setRange(0, range);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    SetControlId(bar_, kDelayDialogBar);
    layout->addWidget(bar_);
  }
  if (canCancel) {
    cancel_ = new QPushButton(DialogText(kStandardButtonsLayout, kIdCancel), this);
    SetControlId(cancel_, kIdCancel);
    // A push button inside a QDialog is auto-default, so without this Enter could cancel the
    // operation.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
    auto* row = new QHBoxLayout;
    // Under the bar at the right; alone in the window, in its middle.
    if (bar_) row->addStretch(1);
    row->addWidget(cancel_, 0, bar_ ? Qt::AlignRight : Qt::AlignHCenter);
    layout->addLayout(row);
  }
  setFixedWidth(kWindowWidth);
  adjustSize();
}

void DelayDialog::SetPosition(int32_t position) {
  // QProgressBar ignores a value outside its range, so 120 on a bar of 0 to 100 is clamped to 100
  // instead of leaving the bar where it was.
  if (bar_) bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
}

void DelayDialog::reject() { Cancel(); }

void DelayDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  Cancel();
}

void DelayDialog::Cancel() {
  if (canCancel_) keepGoing_ = false;
}
