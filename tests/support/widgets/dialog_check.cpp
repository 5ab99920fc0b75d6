#include "tests/support/widgets/dialog_check.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "dialogs/controls/dialog_controls.h"

namespace vmrtest {
namespace {

void Settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 50) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::string Describe(const QWidget* w) {
  QString text = w->objectName();
  if (auto* label = qobject_cast<const QLabel*>(w)) text += QLatin1Char(' ') + label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) text += QLatin1Char(' ') + button->text();
  return QStringLiteral("%1 (%2)").arg(text, QString::fromLatin1(w->metaObject()->className())).toStdString();
}

bool Shown(const QWidget* w, const QDialog* dialog) { return w->isVisibleTo(dialog) && w->isVisible(); }

}  // namespace

void ExpectSoundDialogLayout(QDialog* dialog) {
  ASSERT_NE(dialog, nullptr);
  const QFont original = dialog->font();
  QFont larger = original;
  larger.setPointSizeF(QApplication::font().pointSizeF() * 1.5);
  dialog->setFont(larger);
  dialog->show();
  Settle();
  const QSize opened = dialog->size();

  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (!Shown(w, dialog)) continue;
    auto* label = qobject_cast<QLabel*>(w);
    // A label's mnemonic works (its buddy takes the key) or is not shown: no "&" stands in its text.
    if (label && !label->wordWrap() && label->textFormat() != Qt::RichText) {
      EXPECT_TRUE(label->buddy() || LabelMnemonicAt(label->text()) < 0) << Describe(w);
    }
    if (label && label->wordWrap()) {
      // A wrapped text may take more lines in place of width.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << Describe(w);
    } else if (label || qobject_cast<QAbstractButton*>(w)) {
      EXPECT_GE(w->width(), w->sizeHint().width()) << Describe(w);
      EXPECT_GE(w->height(), w->sizeHint().height()) << Describe(w);
    }
  }

  // The standard buttons stand in a button box, in the desktop's order.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    const int id = uint16_t(ControlId(button));
    const bool standard =
        id == kIdOk || id == kIdCancel || id == kIdYes || id == kIdNo || id == kIdSheetHelp || id == uint16_t(kIdHelp);
    if (standard) {
      EXPECT_NE(qobject_cast<QDialogButtonBox*>(button->parentWidget()), nullptr) << Describe(button);
    }
  }

  // Tab goes through the controls in reading order: row by row, left to right.
  std::vector<QWidget*> focusable;
  for (QWidget* w : dialog->findChildren<QWidget*>())
    if (Shown(w, dialog) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
      focusable.push_back(w);
  if (focusable.size() > 1) {
    const auto at = [dialog](const QWidget* w) { return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()); };
    std::vector<QWidget*> chain;
    QWidget* first = focusable.front();
    QWidget* w = first;
    do {
      if (std::find(focusable.begin(), focusable.end(), w) != focusable.end()) chain.push_back(w);
      w = w->nextInFocusChain();
    } while (w && w != first && chain.size() <= focusable.size());
    // Start the walk at the control that reads first.
    const auto reads = [&at](const QWidget* a, const QWidget* b) {
      const QRect ra = at(a), rb = at(b);
      const bool sameRow = std::abs(ra.center().y() - rb.center().y()) * 2 < std::min(ra.height(), rb.height());
      return sameRow ? ra.left() < rb.left() : ra.center().y() < rb.center().y();
    };
    std::vector<QWidget*> reading = focusable;
    std::sort(reading.begin(), reading.end(), reads);
    const auto start = std::find(chain.begin(), chain.end(), reading.front());
    if (start != chain.end()) std::rotate(chain.begin(), start, chain.end());
    ASSERT_EQ(chain.size(), reading.size());
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(chain[i], reading[i]) << i << ": " << Describe(chain[i]);
  }

  // No smaller than at opening.
  dialog->resize(10, 10);
  Settle();
  EXPECT_GE(dialog->width(), opened.width());
  EXPECT_GE(dialog->height(), opened.height());

  dialog->hide();
  dialog->setFont(original);
}

}  // namespace vmrtest
