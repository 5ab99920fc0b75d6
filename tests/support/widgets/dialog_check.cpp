#include "tests/support/widgets/dialog_check.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "dialogs/controls/dialog_controls.h"

namespace vmrtest {
namespace {

// The places of the window and of every widget in it.
std::vector<QRect> Places(const QWidget* window) {
  std::vector<QRect> places{window->geometry()};
  for (const QWidget* w : window->findChildren<QWidget*>()) places.push_back(w->isVisible() ? w->geometry() : QRect());
  return places;
}

// Lets the window's layouts settle: the events and layout requests waiting run, again until a pass moves
// nothing (given up after some seconds, as when a layout never settles).
void Settle(const QWidget* window) {
  QDeadlineTimer deadline(5000);
  std::vector<QRect> before;
  for (;;) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<QRect> now = Places(window);
    if (now == before || deadline.hasExpired()) return;
    before = std::move(now);
  }
}

// The text a label or button shows: its mnemonic marks taken out.
QString ShownText(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

QString SizeText(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

// A paint device that keeps the texts painted on it and draws nothing: a widget painted on it shows what its
// texts read as drawn, a text cut short with an ellipsis among them. It measures as the widget it stands for,
// so that the widget lays its texts out as on the screen.
class PaintedTexts : public QPaintDevice {
 public:
  explicit PaintedTexts(const QWidget* like) : like_(like) { engine_.texts = &texts; }
  QPaintEngine* paintEngine() const override { return &engine_; }
  QStringList texts;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return like_->width();
      case PdmHeight:
        return like_->height();
      case PdmWidthMM:
        return like_->widthMM();
      case PdmHeightMM:
        return like_->heightMM();
      case PdmNumColors:
        return like_->colorCount();
      case PdmDepth:
        return like_->depth();
      case PdmDpiX:
        return like_->logicalDpiX();
      case PdmDpiY:
        return like_->logicalDpiY();
      case PdmPhysicalDpiX:
        return like_->physicalDpiX();
      case PdmPhysicalDpiY:
        return like_->physicalDpiY();
      case PdmDevicePixelRatio:
        return int(like_->devicePixelRatio());
      case PdmDevicePixelRatioScaled:
        return int(like_->devicePixelRatio() * devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts->append(item.text()); }
    Type type() const override { return QPaintEngine::User; }
    QStringList* texts = nullptr;
  };
  const QWidget* like_;
  mutable Engine engine_;
};

// The texts the widget paints (its children left out) that its whole texts cut short with an ellipsis.
QStringList ElidedTexts(QWidget* w, const QStringList& whole) {
  PaintedTexts painted(w);
  w->render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
  QStringList elided;
  const QChar ellipsis(0x2026);
  for (const QString& text : painted.texts)
    if (text.contains(ellipsis) && !whole.contains(text)) elided << text;
  elided.removeDuplicates();
  return elided;
}

// The texts of the window's shown widgets that have less room than their widgets ask for, or that their
// widgets paint cut short, one line each; the widgets already seen are left out.
void NoteCutTexts(QWidget* window, const QString& name, QSet<const QWidget*>* seen, QStringList* cut) {
  // Each text has room as its widget asks for it, and shows whole as the widget paints it.
  const auto note = [&](QWidget* w, const QStringList& texts, QSize needed, QSize given) {
    seen->insert(w);
    const QString what =
        QStringLiteral("%1: %2 \"%3\"")
            .arg(name, QString::fromLatin1(w->metaObject()->className()), texts.join(QStringLiteral(" | ")));
    if (given.width() < needed.width() || given.height() < needed.height())
      *cut << QStringLiteral("%1 needs %2, has %3").arg(what, SizeText(needed), SizeText(given));
    for (const QString& shown : ElidedTexts(w, texts)) {
      int widest = 0;
      for (const QString& text : texts) widest = std::max(widest, w->fontMetrics().horizontalAdvance(text));
      *cut << QStringLiteral("%1 shows \"%2\": its text alone needs %3 wide, it has %4")
                  .arg(what, shown)
                  .arg(widest)
                  .arg(SizeText(given));
    }
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || seen->contains(w)) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty()) continue;
      // A caption's mnemonic moves to its control, or its "&" is not shown.
      if (!label->wordWrap() && label->textFormat() != Qt::RichText && !label->buddy() &&
          LabelMnemonicAt(label->text()) >= 0)
        *cut << QStringLiteral("%1: QLabel \"%2\" shows its mnemonic mark: it has no control to move to")
                    .arg(name, label->text());
      // A wrapped text may take more lines in place of width.
      if (label->wordWrap())
        note(w, {label->text()}, QSize(0, label->heightForWidth(label->width())), QSize(0, label->height()));
      else
        note(w, {label->text()}, label->sizeHint(), label->size());
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      auto* tool = qobject_cast<QToolButton*>(w);
      if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)) continue;
      note(w, {ShownText(button->text())}, button->sizeHint(), button->size());
    } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
      QStringList tabs;
      for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i)) tabs << ShownText(bar->tabText(i));
      note(w, tabs, bar->sizeHint(), bar->size());
    }
  }
}

std::string Describe(const QWidget* w) {
  QString text = w->objectName();
  if (auto* label = qobject_cast<const QLabel*>(w)) text += QLatin1Char(' ') + label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) text += QLatin1Char(' ') + button->text();
  return QStringLiteral("%1 (%2)").arg(text, QString::fromLatin1(w->metaObject()->className())).toStdString();
}

bool Shown(const QWidget* w, const QDialog* dialog) { return w->isVisibleTo(dialog) && w->isVisible(); }

}  // namespace

QStringList TextFaults(QWidget* window) {
  const QString name =
      QStringLiteral("\"%1\" (%2)").arg(window->windowTitle(), QString::fromLatin1(window->metaObject()->className()));
  Settle(window);
  QSet<const QWidget*> seen;
  QStringList cut;
  NoteCutTexts(window, name, &seen, &cut);
  // A page of a tab widget lays its widgets out only while it is in front: each is brought to the front in
  // turn, then the page that was in front again.
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    if (!tabs->isVisible()) continue;
    const int front = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
      if (i == front || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i)) continue;
      tabs->setCurrentIndex(i);
      Settle(window);
      NoteCutTexts(window, name + QStringLiteral(" › ") + ShownText(tabs->tabText(i)), &seen, &cut);
    }
    tabs->setCurrentIndex(front);
    Settle(window);
  }
  return cut;
}

void ExpectSoundDialogLayout(QDialog* dialog) {
  ASSERT_NE(dialog, nullptr);
  const QFont original = dialog->font();
  QFont larger = original;
  larger.setPointSizeF(QApplication::font().pointSizeF() * 1.5);
  dialog->setFont(larger);
  dialog->show();
  Settle(dialog);
  const QSize opened = dialog->size();

  const QStringList faults = TextFaults(dialog);
  EXPECT_TRUE(faults.isEmpty()) << "texts shown wrong:\n  " << faults.join(QStringLiteral("\n  ")).toStdString();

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
  Settle(dialog);
  EXPECT_GE(dialog->width(), opened.width());
  EXPECT_GE(dialog->height(), opened.height());

  dialog->hide();
  dialog->setFont(original);
}

}  // namespace vmrtest
