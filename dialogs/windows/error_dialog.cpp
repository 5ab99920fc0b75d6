/*
 * Builds a message box whose result is the flag of the button pressed. The constructor sizes the
 * message, adds a button for each flag set in the mask, picks the default one and, given a help
 * topic, adds a Help button that does not end the box.
 */
#include "dialogs/windows/error_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/dialog_frame.h"

namespace {

constexpr int kWrapCharacters = 50;

}  // namespace

ErrorDialog::ErrorDialog(const QString& caption, QWidget* parent, const QString& text, uint32_t buttons,
                         uint32_t helpTopic)
    : CVMRDialog(kErrorDialogLayout, parent), buttons_(new QDialogButtonBox(this)) {
  SetHelpTopicIndex(helpTopic);
  SetCaption(caption);
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  auto* message = new QLabel(text, this);
  message->setWordWrap(true);
  // As wide as the longest line, up to about fifty characters; longer lines wrap.
  const QFontMetrics metrics(message->font());
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  // With an average character of 7 pixels the limit is 350: a widest line of 200 gives a minimum
  // of 200, one of 900 gives 350 and wraps.
  message->setMinimumWidth(std::min(widest, metrics.averageCharWidth() * kWrapCharacters));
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
    // Cancel therefore ends with 2, not with QDialog::Rejected, which is 0.
    const int result = int(kind.flag);
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    // Yes with No makes Yes the default. Cancel is passed over here and becomes the default only
    // when no OK, Yes or No stands beside it.
    if (!first && kind.flag != kCancel) first = button;
  }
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
