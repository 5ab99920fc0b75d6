/*
 * Sets up a tool bar whose buttons pass their command ids to the sink given at construction,
 * together with the button that sent them. Ordinary buttons send on the triggered signal, while
 * the Symbol button sends from the event filter on the mouse press. Each action's data holds its
 * id, which Button, ShowImages and the constructor use to tell buttons from separators.
 */
#include "shell/frame/mfs_edit_bar.h"

#include <QAction>
#include <QMouseEvent>
#include <QToolButton>

#include "resources/string_table.h"

namespace {

constexpr uint32_t kStringBarTitle = 1205;
constexpr QSize kImageSize(24, 24);
constexpr QSize kButtonSize(31, 30);

QString Resource(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

// A button's tip: the part of its command's text after the line break.
QString TipOf(int id) {
  const QString text = Resource(uint32_t(id));
  const qsizetype cut = text.indexOf(QLatin1Char('\n'));
  // For "Ab\nCd" the break is at 2, so the tip is "Cd"; a text without a break is used whole.
  return cut >= 0 ? text.mid(cut + 1) : text;
}

}  // namespace

CMfsEditBar::CMfsEditBar(CommandSink command, QWidget* parent)
    : CImageListToolBar(Resource(kStringBarTitle), parent), command_(std::move(command)) {
  setObjectName(QStringLiteral("NotationBar"));
  RefreshBarTheme(this);
  created_ = LoadToolBarImages(this, kImageSize, ToolBarIcons::kNotationBar, ToolBarIcons::kNotationBarHot, 0,
                               &kNotationBarButtons, int(kNotationBarButtons.size()), kButtonSize);
  for (QAction* action : actions()) {
    const int id = action->data().toInt();
    if (!id) continue;
    action->setToolTip(TipOf(id));
    action->setText(TipOf(id));
    connect(action, &QAction::triggered, this, [this, id] {
      // The Symbol button is left out because eventFilter has already sent its command.
      if (command_ && id != kNotationSymbolButton) command_(id, Button(id));
    });
    if (QWidget* button = widgetForAction(action)) {
      button->setFixedSize(kButtonSize);
      if (id == kNotationSymbolButton) button->installEventFilter(this);
    }
  }
}

QToolButton* CMfsEditBar::Button(int id) const {
  for (QAction* action : actions())
    if (action->data().toInt() == id) return qobject_cast<QToolButton*>(widgetForAction(action));
  return nullptr;
}

void CMfsEditBar::ShowImages() {
  int image = 0;
  for (QAction* action : actions()) {
    if (!action->data().toInt()) continue;
    // The image index advances on buttons only: command 32804 is the sixth action, after four
    // buttons and a separator, and takes image 4.
    action->setIcon(ShownImage(image++));
  }
}

bool CMfsEditBar::eventFilter(QObject* watched, QEvent* event) {
  // The Symbol button sends its command on the press: the popup opens under it at once.
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (button && button == Button(kNotationSymbolButton) && button->isEnabled()) {
      if (command_) command_(kNotationSymbolButton, button);
      // Taking the event keeps the press from the button's own handling. A press with no sink set
      // is taken as well.
      return true;
    }
  }
  return CImageListToolBar::eventFilter(watched, event);
}

void CMfsEditBar::moveEvent(QMoveEvent* event) {
  CImageListToolBar::moveEvent(event);
  // Placement before the bar is visible does not count as a move.
  if (isVisible()) moved_ = true;
}
