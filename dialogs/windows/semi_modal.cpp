#include "dialogs/windows/semi_modal.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <vector>

#include "dialogs/dialog_frame.h"
#include "foundation/host_services.h"
#include "interact/tools/drop_targets.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

struct ProgramCursor {
  int id;
  Qt::CursorShape shape;
};
constexpr ProgramCursor kProgramCursors[] = {
    {kSketchClickTargetCursor, Qt::PointingHandCursor},
    {kSketchClickNoTargetCursor, Qt::ArrowCursor},
    {kTableCellCursor, Qt::CrossCursor},
};

bool gComboDropped = false;
// The one mode whose pointer watch runs, and every mode of a window that lives.
SemiModalMode* gWatching = nullptr;
std::vector<SemiModalMode*>& LiveModes() {
  static std::vector<SemiModalMode*> modes;
  return modes;
}

bool IsPress(QEvent::Type type) { return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick; }

// The middle area of the main window, its background, or a document window's frame and title.
bool OnWindowFrames(QWidget* target) {
  return qobject_cast<QMdiArea*>(target) || qobject_cast<QMdiSubWindow*>(target) ||
         (target->parentWidget() && qobject_cast<QMdiArea*>(target->parentWidget()) &&
          target == static_cast<QMdiArea*>(target->parentWidget())->viewport());
}

bool IsMdiBackground(QWidget* target) { return !qobject_cast<QMdiSubWindow*>(target); }

}  // namespace

Qt::CursorShape ProgramCursorShape(int id) {
  for (const ProgramCursor& cursor : kProgramCursors)
    if (cursor.id == id) return cursor.shape;
  return Qt::ArrowCursor;
}

void EndSketchPointing() {
  Sketch* front = ActiveSketch();
  if (!front) return;
  CurrentSketchScope scope(front);
  EndDropTargetSession();
  RenderServices().FlushSketchViews(0);
}

bool SketchPointerAt(QEvent::Type type, Qt::MouseButton button, QPoint global, DialogApplyCallback* value) {
  Sketch* front = ActiveSketch();
  CurrentSketchScope scope(front);
  uint32_t point = 0;
  if (!front || !Host().SketchPointAtScreen(global.x(), global.y(), &point)) {
    if (front) {
      EndDropTargetSession();
      RenderServices().FlushSketchViews(0);
    }
    if (IsPress(type)) Host().Beep();
    return false;
  }
  if (type == QEvent::MouseMove) {
    const int tracked = TrackDropTargetAt(point);
    RenderServices().FlushSketchViews(0);
    if (QWidget* under = QApplication::widgetAt(global))
      under->setCursor(ProgramCursorShape(tracked ? kSketchClickTargetCursor : kSketchClickNoTargetCursor));
    return false;
  }
  if (type != QEvent::MouseButtonPress || button != Qt::LeftButton) return false;
  if (DropOnTargetAt(value, point)) return true;
  Host().Beep();
  return false;
}

bool ComboListDropped() { return gComboDropped; }

void NoteComboList(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return;
  // A combo box's list is a window of its own whose parent is the combo box.
  if (auto* list = qobject_cast<QWidget*>(watched);
      list && list->isWindow() && list->parentWidget() && qobject_cast<QComboBox*>(list->parentWidget()))
    gComboDropped = event->type() == QEvent::Show;
}

SemiModalMode::SemiModalMode(QDialog* window, ClickHandler handler) : window_(window), handler_(std::move(handler)) {
  LiveModes().push_back(this);
}

SemiModalMode::~SemiModalMode() {
  StopWatching();
  HandBack();
  std::erase(LiveModes(), this);
}

QWidget* SemiModalMode::WatchingWindow() { return gWatching ? gWatching->window_ : nullptr; }

bool SemiModalMode::InFront() const {
  // A dialog opened from this one shares its activation: the open dialog is the one in front.
  QWidget* open = DialogFrame().OpenDialog();
  return open ? open == window_ : QApplication::activeWindow() == window_;
}

void SemiModalMode::Opened() {
  DialogFrame().SetOpenDialogRunsModally(0);
  if (DialogFrame().OpenDialog() != window_) next_ = DialogFrame().OpenDialog();
  DialogFrame().SetOpenDialog(window_);
  DialogFrame().SetOpenDialogRunsModally(1);
}

void SemiModalMode::Activated() {
  if (QWidget* main = DialogFrame().MainWindow(); main && !main->isEnabled()) main->setEnabled(true);
  if (watching_ || !InFront()) return;
  if (gWatching) gWatching->StopWatching();
  qApp->installEventFilter(this);
  gWatching = this;
  watching_ = true;
  DialogFrame().SetOpenDialogRunsModally(1);
}

void SemiModalMode::Deactivated(QWidget* nowActive) {
  StopWatching();
  bool ours = false;
  for (QWidget* w = nowActive; w && !ours; w = w->parentWidget()) ours = w == window_;
  if (ours && DialogFrame().OpenDialog() == window_) DialogFrame().SetOpenDialogRunsModally(0);
  // A click the watch took is the last thing the pointer did: the window system's activation is for it,
  // whether it comes while the button is down or after it came up again (a tap gives both at once).
  const bool clicking = clickTaken_;
  clickTaken_ = false;
  if (clicking && nowActive && nowActive == DialogFrame().MainWindow()) {
    // The click was this window's: it takes the activation back once the window system's change is done.
    QTimer::singleShot(0, window_, [this] {
      if (window_->isVisible() && !window_->isActiveWindow()) window_->activateWindow();
    });
  }
}

void SemiModalMode::HandBack() {
  if (DialogFrame().OpenDialog() != window_) return;
  DialogFrame().SetOpenDialog(next_);
  if (!next_) DialogFrame().SetOpenDialogRunsModally(0);
}

void SemiModalMode::StopWatching() {
  if (!watching_) return;
  qApp->removeEventFilter(this);
  watching_ = false;
  if (gWatching == this) gWatching = nullptr;
}

int SemiModalMode::Run() {
  QPointer<QDialog> window = window_;
  window_->setWindowModality(Qt::NonModal);
  window_->show();
  window_->raise();
  window_->activateWindow();
  QEventLoop loop;
  connect(window_, &QDialog::finished, &loop, &QEventLoop::quit);
  if (window_->isVisible()) loop.exec(QEventLoop::DialogExec);
  if (!window) return 0;
  window_->hide();
  StopWatching();
  HandBack();
  if (QWidget* main = DialogFrame().MainWindow(); main && !main->isEnabled()) main->setEnabled(true);
  // The window that opened this one takes the activation back; when it shared the activation with this one
  // all along, it is told so here.
  QWidget* active = QApplication::activeWindow();
  if (QWidget* parent = window_->parentWidget() ? window_->parentWidget()->window() : nullptr) {
    if (!active || active == window_) parent->activateWindow();
    for (SemiModalMode* mode : LiveModes())
      if (mode->window_ == parent && parent->isActiveWindow()) mode->Activated();
  }
  return window_->result();
}

bool SemiModalMode::Inside(QObject* target) const {
  auto* widget = qobject_cast<QWidget*>(target);
  return widget && (widget == window_ || window_->isAncestorOf(widget));
}

bool SemiModalMode::eventFilter(QObject* watched, QEvent* event) {
  NoteComboList(watched, event);
  const QEvent::Type type = event->type();
  QPoint global;
  switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      break;
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      break;
    default:
      return false;
  }
  // The window system's event reaches the widget under the pointer next: that one decides.
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target) return false;
  // A click stays the last thing the pointer did until it moves on with the button up, wherever it goes.
  if (type == QEvent::MouseMove && !(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
    clickTaken_ = false;
  // The window, its controls and open lists (a combo box's, a menu of its own) take their input.
  if (Inside(target) || ComboListDropped() || QApplication::activePopupWidget()) {
    EndSketchPointing();
    return false;
  }
  if (type == QEvent::Wheel || type == QEvent::ContextMenu) return true;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (OnWindowFrames(target)) {
    EndSketchPointing();
    if (IsMdiBackground(target)) target->setCursor(Qt::ArrowCursor);
    if (IsPress(type)) Host().Beep();
    return true;
  }
  if (IsPress(type) && mouse->button() == Qt::LeftButton) clickTaken_ = true;
  if (handler_) handler_(type, mouse->button(), global);
  return true;
}
