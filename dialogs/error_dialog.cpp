/*
 * Builds a message box from a mask of button flags. A click ends the dialog with that button's own
 * flag as the result, so the caller can compare the result with the flags it passed in.
 */
#include "dialogs/error_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_frame.h"

ErrorDialog::ErrorDialog(const QString& caption, QWidget* parent, const QString& text, uint32_t buttons,
                         uint32_t helpTopic)
    : CVMRDialog(kErrorDialogLayout, parent), buttons_(new QDialogButtonBox(this)) {
  SetHelpTopicIndex(helpTopic);
  SetCaption(caption);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* message = new QLabel(text, this);
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetControlId(message, kErrorDialogMessage);
  layout->addWidget(message, 1);
  layout->addWidget(buttons_);
  // In the order of the layout: OK, Cancel, Yes, No; the box places them as the desktop does.
  const struct {
    uint32_t flag;
    int id;
  } kinds[] = {{kOk, kIdOk}, {kCancel, kIdCancel}, {kYes, kIdYes}, {kNo, kIdNo}};
  QPushButton* first = nullptr;
  for (const auto& kind : kinds) {
    if (!(buttons & kind.flag)) continue;
    QPushButton* button = AddStandardButton(buttons_, kind.id);
    const int result = int(kind.flag);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    // Cancel is passed over as the default: for kOk and kCancel together Enter presses OK, for
    // kYes and kNo it presses Yes.
    if (!first && kind.flag != kCancel) first = button;
  }
  // With Cancel as the only answer the loop leaves first null, so Cancel itself is looked up and
  // takes the default and the focus.
  if (!first) first = qobject_cast<QPushButton*>(FindControl(this, kIdCancel));
  if (first) {
    first->setDefault(true);
    first->setFocus();
  }
  if (helpTopic) {
    QPushButton* help = AddStandardButton(buttons_, kIdHelp);
    help->setEnabled(HelpTopicsAvailable());
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  }
}
