#include "tests/shell/program_fixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>

#include "interact/construction_tracking.h"
#include "interact/tool_type.h"
#include "model/gobj.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app_document.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/sketch_view.h"
#include "shell/tool_palette.h"

namespace vmrtest {
namespace {

QString Plain(QString text) {
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  if (tab >= 0) text.truncate(tab);
  text.remove(QLatin1Char('&'));
  return text;
}

// A press and release delivered where the window system would: to the child widget under the point.
void ClickWidgetAt(QWidget* top, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* target = top->childAt(at);
  if (!target) target = top;
  QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(top, at));
}

}  // namespace

bool ProgramTest::Until(const std::function<bool()>& done, int ms) {
  // A loop that sleeps between its turns, as the program's own does: the program runs its idle work when
  // its loop is about to sleep.
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() >= ms) loop.quit();
  });
  tick.start(10);
  if (!done()) loop.exec();
  return done();
}

void ProgramTest::Pause(int ms) {
  Until([] { return false; }, ms);
}

ProgramTest::ProgramTest(const QStringList& arguments) : shell_(std::make_unique<AppShell>()) {
  if (!shell_->InitInstance(arguments)) {
    ADD_FAILURE() << "the program did not start";
    return;
  }
  CMainFrame* main = shell_->mainWindow();
  main->resize(1000, 760);
  main->activateWindow();
  if (!QTest::qWaitForWindowExposed(main) || !Until([&] { return child() && page() && view()->isVisible(); }))
    ADD_FAILURE() << "the main window or its first document did not show";
  if (!QTest::qWaitForWindowActive(main)) ADD_FAILURE() << "the main window did not become active";
  view()->setFocus();
}

ProgramTest::~ProgramTest() {
  CloseMenus();
  if (!shell_->mainWindow()) return;
  // A construction still tracking ends here, as the program's last window closing would end it; the next
  // test's program starts with the arrow tool.
  {
    CurrentSketchScope scope(page());
    EndToolTracking(1, 1, 0);
    ResetConstructionPointerState();
  }
  StoreToolType(ToolType::kArrowTranslate);
  // The windows close without asking about their changes.
  for (CChildFrame* window : frame()->children()) {
    if (SketchDocument* document = window->document()) {
      for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
        if (Sketch* sheet = DocumentPage(document, i)) sheet->savedPosition = sheet->undoPosition;
      }
      SetDocumentModified(document, 0);
    }
  }
  shell_->ExitInstance();
  shell_.reset();
}

CMainFrame* ProgramTest::frame() const { return shell_->mainWindow(); }

CChildFrame* ProgramTest::child() const { return frame() ? frame()->activeChild() : nullptr; }

CVMRView* ProgramTest::view() const { return child() ? child()->view() : nullptr; }

Sketch* ProgramTest::page() const { return child() ? child()->appDocument()->frontPage() : nullptr; }

void ProgramTest::MoveTo(QPoint at) {
  QWidget* viewport = view()->viewport();
  const QPoint global = viewport->mapToGlobal(at);
  QCursor::setPos(global);
  Until([&] { return QCursor::pos() == global; }, 1000);
  QTest::mouseMove(viewport, at);
}

void ProgramTest::Click(QPoint at, Qt::KeyboardModifiers modifiers) {
  MoveTo(at);
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, modifiers, at);
  Pause(20);
}

void ProgramTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = view();
  QTest::keyClick(target, key, modifiers);
  Pause(20);
}

bool ProgramTest::ChooseTool(int toolType) {
  VMRToolBar* palette = frame()->toolPalette();
  int group = 0;
  const int index = FindPaletteButtonOfTool(toolType, &group);
  if (index < 0 || palette->button(index).id != kToolPaletteCommandBase + toolType) return false;
  QToolButton* button = palette->buttonWidget(index);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  Pause(20);
  return true;
}

QMenu* ProgramTest::OpenMenu(const QString& title) {
  CloseMenus();
  QMenuBar* bar = frame()->menuBar();
  for (QAction* action : bar->actions()) {
    if (!action->menu() || Plain(action->text()) != title) continue;
    QMenu* menu = action->menu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
    return Until([&] { return menu->isVisible(); }) ? menu : nullptr;
  }
  return nullptr;
}

QMenu* ProgramTest::OpenSubmenu(QMenu* menu, const QString& text) {
  QAction* action = menu ? FindAction(menu, text) : nullptr;
  if (!action || !action->menu()) return nullptr;
  QMenu* sub = action->menu();
  ClickItem(menu, action);
  return Until([&] { return sub->isVisible(); }) ? sub : nullptr;
}

void ProgramTest::ClickItem(QMenu* menu, QAction* action) {
  const QRect item = menu->actionGeometry(action);
  QPoint at = item.center();
  // A painted item is its widget, which may be narrower than the row.
  if (qobject_cast<QWidgetAction*>(action)) {
    for (QWidget* widget : menu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (widget->isVisible() && widget->geometry().intersects(item)) at = widget->geometry().center();
  }
  QTest::mouseMove(menu, at);
  ClickWidgetAt(menu, at);
  Pause(20);
}

bool ProgramTest::ChooseMenuItem(const QStringList& path) {
  if (path.size() < 2) return false;
  QMenu* menu = OpenMenu(path.first());
  for (qsizetype i = 1; menu && i + 1 < path.size(); ++i) menu = OpenSubmenu(menu, path[i]);
  QAction* action = menu ? FindAction(menu, path.last()) : nullptr;
  if (!action || !action->isEnabled()) {
    CloseMenus();
    return false;
  }
  ClickItem(menu, action);
  return true;
}

QAction* ProgramTest::FindAction(const QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && Plain(action->text()) == text) return action;
  }
  return nullptr;
}

void ProgramTest::CloseMenus() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

void ProgramTest::WhenModalShows(const char* className, std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer(frame());
  QElapsedTimer clock;
  clock.start();
  const QByteArray wanted(className);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, wanted, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool shown = modal && modal->inherits(wanted.constData()) && modal->isVisible();
    if (!shown && clock.elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    if (shown) answer(modal);
  });
  timer->start(10);
}

void ProgramTest::WhenPopupShows(std::function<void(QMenu*)> answer) {
  auto* timer = new QTimer(frame());
  QElapsedTimer clock;
  clock.start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answer] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const bool shown = popup && popup->isVisible();
    if (!shown && clock.elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    if (shown) answer(popup);
  });
  timer->start(10);
}

void ProgramTest::RightClick(QPoint at) {
  MoveTo(at);
  QTest::mouseClick(view()->viewport(), Qt::RightButton, {}, at);
  Pause(20);
}

QAction* ProgramTest::FindActionById(const QMenu* menu, int id) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->data().toInt() == id) return action;
  }
  return nullptr;
}

void ProgramTest::TypeFileName(QWidget* dialog, QWidget* nameBox, const QString& name) {
  dialog->activateWindow();
  Until([&] { return dialog->isActiveWindow(); }, 2000);
  QTest::mouseClick(nameBox, Qt::LeftButton, {}, nameBox->rect().center());
  QTest::keyClick(nameBox, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(nameBox, name);
  QTest::keyClick(nameBox, Qt::Key_Return);
}

QString ProgramTest::StatusText() const { return frame()->statusBar()->currentMessage(); }

std::vector<GObj*> ProgramTest::Objects() const {
  std::vector<GObj*> objects;
  for (GObj* o = page() ? page()->firstObject : nullptr; o; o = o->next)
    if (!o->provisional) objects.push_back(o);
  return objects;
}

}  // namespace vmrtest
