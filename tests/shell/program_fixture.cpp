#include "tests/shell/program_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/controls/dialog_controls.h"
#include "dialogs/sheets/prop_dlg.h"
#include "dialogs/windows/error_dialog.h"
#include "dialogs/windows/semi_modal.h"
#include "dialogs/windows/splash_window.h"
#include "foundation/list_heap.h"
#include "foundation/stream_handles.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/tool_dispatch.h"
#include "model/class_part_heads.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "storage/sketch_body.h"
#include "tests/shell/splash_start.h"

namespace vmrtest {
namespace {

// A menu item's text as a user reads it: without & marks and the shortcut after the tab.
QString PlainText(QString text) {
  text = text.section(u'\t', 0, 0);
  text.remove(u'&');
  return text;
}

// A click delivered where the window system would: to the child widget under the point.
void ClickWidgetAt(QWidget* top, QPoint at) {
  QWidget* target = top->childAt(at);
  if (!target) target = top;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(top, at));
}

// Polls every 10 ms, also from within the loops that menus and dialogs run, for the widget find gives, and
// hands it to act once it shows; act answers whether it is done with it (false: the poll goes on). The poll
// ends when act is done or, given giveUpMs, after that long; its timer then deletes itself. The caller may end
// the poll sooner by deleting the timer.
QPointer<QTimer> WhenShown(QObject* context, std::function<QWidget*()> find, std::function<bool(QWidget*)> act,
                           int giveUpMs = 0) {
  auto* timer = new QTimer(context);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(timer, &QTimer::timeout, timer,
                   [timer, clock, giveUpMs, find = std::move(find), act = std::move(act)] {
                     QWidget* widget = find();
                     const bool done = widget && widget->isVisible() && act(widget);
                     if (!done && (giveUpMs <= 0 || clock.elapsed() < giveUpMs)) return;
                     timer->stop();
                     timer->deleteLater();
                   });
  timer->start(10);
  return timer;
}

// The modal helpers wait this long for their window.
constexpr int kModalWaitMs = 10000;

// Hands the widget to answer once, as soon as it shows.
std::function<bool(QWidget*)> Once(std::function<void(QWidget*)> answer) {
  return [answer = std::move(answer)](QWidget* widget) {
    answer(widget);
    return true;
  };
}

bool gSplashStartRequested = false;
QStringList gStartArguments;

}  // namespace

void StartNextProgramWithSplash() { gSplashStartRequested = true; }

bool TakeSplashStartRequest() {
  const bool requested = gSplashStartRequested;
  gSplashStartRequested = false;
  return requested;
}

void StartNextProgramWith(const QStringList& arguments) { gStartArguments = arguments; }

QStringList TakeStartArguments() {
  QStringList arguments;
  arguments.swap(gStartArguments);
  return arguments;
}

ProgramTest::ProgramTest() : shell_(std::make_unique<AppShell>()) {
  if (TakeSplashStartRequest()) EnableSplashWindow(true);
  if (!shell_->InitInstance(TakeStartArguments())) {
    ADD_FAILURE() << "the program did not start";
    return;
  }
  frame()->resize(1000, 760);
  if (!WaitUntil([this] {
        return frame()->windowHandle() && frame()->windowHandle()->isExposed() && window() && view() &&
               view()->isVisible();
      }))
    ADD_FAILURE() << "the main window with its first document did not show";
  frame()->activateWindow();
  WaitUntil([this] { return QApplication::activeWindow() == frame(); });
  view()->setFocus();
}

ProgramTest::~ProgramTest() {
  CloseMenus();
  if (shell_->mainWindow()) {
    // A construction still tracking ends as the program's end would end it, and the windows close without
    // asking about their changes.
    {
      CurrentSketchScope scope(page());
      EndToolTracking(1, 1, 0);
      ResetConstructionPointerState();
    }
    StoreToolType(ToolType::kArrowTranslate);
    for (CChildFrame* child : frame()->children()) {
      if (SketchDocument* document = child->document()) {
        for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
          if (Sketch* sheet = DocumentPage(document, i)) sheet->savedPosition = sheet->undoPosition;
        }
        SetDocumentModified(document, 0);
      }
    }
    shell_->ExitInstance();
  }
  shell_.reset();
  QApplication::processEvents();
  // The next program in this process handles its first move even where this one's last move was, as a
  // program started afresh does.
  MutableInteraction().moveMemo.valid = false;
}

bool ProgramTest::WaitUntil(const std::function<bool()>& done, int ms) {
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
  WaitUntil([] { return false; }, ms);
}

bool ProgramTest::RunLoopUntil(const std::function<bool()>& done, int ms) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

CChildFrame* ProgramTest::window() const { return frame() ? frame()->activeChild() : nullptr; }
CVMRView* ProgramTest::view() const { return window() ? window()->view() : nullptr; }
QWidget* ProgramTest::viewport() const { return view() ? view()->viewport() : nullptr; }
Sketch* ProgramTest::page() const { return view() ? view()->sketch() : nullptr; }

void ProgramTest::ClickPaletteButton(int index) {
  QToolButton* button = frame()->toolPalette()->buttonWidget(index);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  Pause(20);
}

bool ProgramTest::ChooseTool(int toolType) {
  int group = 0;
  const int index = FindPaletteButtonOfTool(toolType, &group);
  if (index < 0 || frame()->toolPalette()->button(index).id != kToolPaletteCommandBase + toolType) return false;
  ClickPaletteButton(index);
  return true;
}

void ProgramTest::MoveTo(QPoint at) {
  const QPoint global = viewport()->mapToGlobal(at);
  // Qt passes on no move to the point where it last saw the pointer, and that point can lag behind the
  // pointer: a warp onto a menu that a click then closed at once, before Qt read the move, leaves the old
  // point behind, which the pointer of the next program in this process may be sent to. A pointer already
  // resting on the target sends no move at all. So the pointer always steps to a neighbour first (one where it
  // is not, so that the step is a move): Qt sees the pointer there, and the move to the target is a change.
  QPoint step = at + QPoint(1, 1);
  if (QCursor::pos() == viewport()->mapToGlobal(step)) step = at - QPoint(1, 1);
  const QPoint stepGlobal = viewport()->mapToGlobal(step);
  QCursor::setPos(stepGlobal);
  WaitUntil([&] { return QCursor::pos() == stepGlobal; }, 1000);
  QTest::mouseMove(viewport(), step);
  QCursor::setPos(global);
  WaitUntil([&] { return QCursor::pos() == global; }, 1000);
  QTest::mouseMove(viewport(), at);
}

void ProgramTest::MovePointer(QPoint at) const {
  QCursor::setPos(viewport()->mapToGlobal(at));
  QTest::mouseMove(viewport(), at);
}

void ProgramTest::Drag(QPoint from, QPoint to) {
  MoveTo(from);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
  const QPoint d = to - from;
  const int steps = std::max(1, int(std::hypot(d.x(), d.y()) / 10));
  for (int i = 1; i <= steps; ++i) MovePointer(from + d * i / steps);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  Pause(20);
}

void ProgramTest::DragThrough(const std::vector<QPoint>& through) {
  if (through.empty()) return;
  MoveTo(through.front());
  QTest::mousePress(viewport(), Qt::LeftButton, {}, through.front());
  for (size_t i = 1; i < through.size(); ++i) MoveTo(through[i]);
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, through.back());
}

void ProgramTest::SelectNothing(QPoint emptyPaper) {
  ClickPaletteButton(kArrowButton);
  ClickSketch(emptyPaper);
  WaitUntil([&] { return page()->selectionHead == nullptr; });
}

void ProgramTest::SelectInOrder(QPoint emptyPaper, const std::vector<QPoint>& points) {
  SelectNothing(emptyPaper);
  for (QPoint at : points) ClickSketch(at, Qt::ShiftModifier);
}

void ProgramTest::ClickSketch(QPoint at, Qt::KeyboardModifiers modifiers) {
  MoveTo(at);
  QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, at);
  Pause(20);
}

void ProgramTest::DoubleClickSketch(QPoint at, Qt::KeyboardModifiers modifiers) {
  ClickSketch(at, modifiers);
  QTest::mouseDClick(viewport(), Qt::LeftButton, modifiers, at);
  QTest::mouseRelease(viewport(), Qt::LeftButton, modifiers, at);
  Pause(20);
}

void ProgramTest::RightClickSketch(QPoint at) {
  MoveTo(at);
  QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, at);
  Pause(20);
}

void ProgramTest::PressSketchKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view();
  QTest::keyClick(target, key, modifiers);
  Pause(20);
}

QMenu* ProgramTest::OpenMenu(const QString& title) {
  QMenuBar* bar = frame()->menuBar();
  for (QAction* top : bar->actions()) {
    if (PlainText(top->text()) != title || !top->menu()) continue;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!WaitUntil([menu] { return menu->isVisible(); })) return nullptr;
    Pause(20);
    return menu;
  }
  return nullptr;
}

QMenu* ProgramTest::OpenSubmenu(QMenu* menu, const QString& text) {
  QAction* item = ItemOf(menu, text);
  if (!item || !item->menu()) return nullptr;
  QMenu* sub = item->menu();
  ClickItem(menu, item);
  return WaitUntil([sub] { return sub->isVisible(); }) ? sub : nullptr;
}

QAction* ProgramTest::ItemOf(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && PlainText(action->text()).startsWith(text)) return action;
  return nullptr;
}

QAction* ProgramTest::ItemWithId(QMenu* menu, int id) {
  if (!menu) return nullptr;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && action->data().toInt() == id) return action;
  return nullptr;
}

void ProgramTest::ClickItem(QMenu* menu, QAction* item) {
  const QRect row = menu->actionGeometry(item);
  QPoint at = row.center();
  // A painted item is its widget, which may be narrower than the row.
  if (qobject_cast<QWidgetAction*>(item)) {
    for (QWidget* widget : menu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (widget->isVisible() && widget->geometry().intersects(row)) at = widget->geometry().center();
  }
  QTest::mouseMove(menu, at);
  ClickWidgetAt(menu, at);
  Pause(20);
}

bool ProgramTest::ChooseMenuItem(const QString& menuTitle, const QString& itemText) {
  return ChooseMenuItem(QStringList{menuTitle, itemText});
}

bool ProgramTest::ChooseMenuItem(const QStringList& path) {
  if (path.size() < 2) return false;
  QMenu* menu = OpenMenu(path.first());
  for (qsizetype i = 1; menu && i + 1 < path.size(); ++i) menu = OpenSubmenu(menu, path[i]);
  QAction* item = ItemOf(menu, path.last());
  if (!item || !item->isEnabled()) {
    CloseMenus();
    return false;
  }
  ClickItem(menu, item);
  WaitUntil([menu] { return !menu->isVisible(); });
  return true;
}

bool ProgramTest::ChooseOnceEnabled(const QString& menuTitle, const QString& itemText) {
  QMenu* menu = OpenMenu(menuTitle);
  QAction* item = menu ? ItemOf(menu, itemText) : nullptr;
  if (!item || !WaitUntil([item] { return item->isEnabled(); })) {
    CloseMenus();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  return WaitUntil([menu] { return !menu->isVisible(); });
}

bool ProgramTest::ChooseButtonItem(const QString& text) {
  QMenu* edit = OpenMenu(QStringLiteral("Edit"));
  QMenu* buttons = edit ? OpenSubmenu(edit, QStringLiteral("Action Buttons")) : nullptr;
  QAction* wanted = nullptr;
  if (!buttons || !WaitUntil([&] { return (wanted = ItemOf(buttons, text)) && wanted->isEnabled(); })) {
    CloseMenus();
    return false;
  }
  ClickItem(buttons, wanted);
  return WaitUntil([buttons] { return !buttons->isVisible(); });
}

bool ProgramTest::MenuItemEnabled(const QString& menuTitle, const QString& itemText) {
  QMenu* menu = OpenMenu(menuTitle);
  QAction* item = ItemOf(menu, itemText);
  const bool enabled = item && item->isEnabled();
  CloseMenus();
  return enabled;
}

// Types the path into the next file dialog and presses Return; the poll ends when it has answered.
QPointer<QTimer> ProgramTest::AnswerFileDialog(const QString& path) {
  return WhenShown(
      frame(), [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); },
      [path](QWidget* dialog) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) return false;
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        return true;
      });
}

// Chooses File > Open with the file dialog answered with the path, then waits until a document window
// passes wanted (the last of them is kept) and ready holds; that window, or null when none did.
CChildFrame* ProgramTest::OpenThroughFileDialog(const QString& path, const std::function<bool(CChildFrame*)>& wanted,
                                                const std::function<bool()>& ready) {
  QPointer<QTimer> answer = AnswerFileDialog(path);
  CChildFrame* opened = nullptr;
  if (ChooseMenuItem("File", "Open")) {
    WaitUntil([&] {
      for (CChildFrame* child : frame()->children())
        if (child->appDocument() && wanted(child)) opened = child;
      return opened && ready();
    });
  }
  delete answer;
  return opened && ready() ? opened : nullptr;
}

CChildFrame* ProgramTest::OpenDocumentFile(const QString& path) {
  CChildFrame* opened = OpenThroughFileDialog(
      path, [&path](CChildFrame* child) { return child->appDocument()->pathName() == path; }, [] { return true; });
  if (opened) WaitUntil([&] { return frame()->activeChild() == opened; });
  return opened;
}

CChildFrame* ProgramTest::OpenDocumentAsCopy(const QString& path) {
  bool told = false;
  WhenMessageDialogShows([&told](QWidget* widget) {
    told = true;
    const QList<QAbstractButton*> buttons = static_cast<ErrorDialog*>(widget)->buttonBox()->buttons();
    QTest::mouseClick(buttons.isEmpty() ? widget : buttons.front(), Qt::LeftButton);
  });
  CChildFrame* copy = OpenThroughFileDialog(
      path, [](CChildFrame* child) { return child->appDocument()->openedAsCopy(); }, [&told] { return told; });
  if (!copy) return nullptr;
  return WaitUntil([&] { return frame()->activeChild() == copy; }) ? copy : nullptr;
}

bool ProgramTest::ChooseContextMenuItem(QPoint at, const QString& itemText) {
  bool chosen = false;
  QElapsedTimer shown, clicked;
  QPointer<QTimer> choose = WhenShown(
      frame(), [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
      [&chosen, &shown, &clicked, itemText](QWidget* widget) {
        auto* menu = static_cast<QMenu*>(widget);
        if (chosen) {
          // A click that did not close the menu (it missed its item) would leave the click that opened the
          // menu waiting: the menu is closed.
          if (clicked.elapsed() > 2000) menu->close();
          return false;
        }
        if (!shown.isValid()) shown.start();
        QAction* item = ItemOf(menu, itemText);
        if (!item || !item->isEnabled()) {
          // A menu whose item never comes up enabled is closed, so that the click that opened it returns.
          if (shown.elapsed() < 5000) return false;
          menu->close();
          return true;
        }
        QTest::mouseMove(menu, menu->actionGeometry(item).center());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
        chosen = true;
        clicked.start();
        return false;
      });
  QTest::mouseMove(viewport(), at);
  QTest::mouseClick(viewport(), Qt::RightButton, Qt::NoModifier, at);
  WaitUntil([&] { return chosen; });
  delete choose;
  if (!chosen) CloseMenus();
  return chosen;
}

QString AnswerMessage(QWidget* window) {
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    const QString said = box->text();
    if (QAbstractButton* escape = box->escapeButton())
      escape->click();
    else
      box->reject();
    return said;
  }
  if (auto* message = dynamic_cast<ErrorDialog*>(window)) {
    const QString said = message->windowTitle();
    QAbstractButton* answer = nullptr;
    for (QAbstractButton* button : message->buttonBox()->buttons()) {
      if (!answer) answer = button;
      if (message->buttonBox()->buttonRole(button) == QDialogButtonBox::RejectRole) answer = button;
    }
    if (answer)
      answer->click();
    else
      message->reject();
    return said;
  }
  return {};
}

bool ProgramTest::CloseDocumentWindow(QPointer<CChildFrame> child) {
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible() && box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
  });
  answer.start();
  if (child) frame()->mdiArea()->setActiveSubWindow(child);
  if (!WaitUntil([&] { return !child || window() == child; })) return false;
  if (child) ChooseOnceEnabled("File", "Close");
  return WaitUntil([&] { return !child; });
}

void ProgramTest::CloseMenus() {
  for (int i = 0; i < 4; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    QTest::keyClick(popup, Qt::Key_Escape);
    Pause(10);
  }
  // The menu bar keeps the keyboard after its menu closed by Escape; one more gives it back.
  Pause(10);
}

void ProgramTest::WhenModalShows(const char* className, std::function<void(QWidget*)> answer) {
  const QByteArray wanted(className);
  WhenShown(
      frame(),
      [wanted]() -> QWidget* {
        // A semi-modal dialog (one that takes clicks in the sketch) holds the program without being modal.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) modal = SemiModalMode::WatchingWindow();
        return modal && modal->inherits(wanted.constData()) ? modal : nullptr;
      },
      Once(std::move(answer)), kModalWaitMs);
}

void ProgramTest::WhenWindowHolds(QObject* scope, std::function<bool(QWidget*)> wanted,
                                  std::function<void(QWidget*)> answer) {
  WhenShown(
      scope,
      [wanted = std::move(wanted)]() -> QWidget* {
        QWidget* holding = QApplication::activeModalWidget();
        if (!holding) holding = SemiModalMode::WatchingWindow();
        if (holding && holding->isVisible() && wanted(holding)) return holding;
        if (QWidget* other = QApplication::activeModalWidget(); other && other->isVisible()) {
          ADD_FAILURE() << "another window held the program first: " << other->metaObject()->className() << " \""
                        << other->windowTitle().toStdString() << "\"";
          other->close();
        }
        return nullptr;
      },
      Once(std::move(answer)));
}

bool ProgramTest::PressOkIfStillShown(QObject* scope, QPointer<QWidget> dialog) {
  if (!dialog || !dialog->isVisible()) return false;
  auto* alerts = new QTimer(scope);
  QObject::connect(alerts, &QTimer::timeout, alerts, [dialog] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != dialog) modal->close();
  });
  alerts->start(20);
  if (auto* ok = qobject_cast<QAbstractButton*>(FindControl(dialog, kIdOk)); ok && ok->isEnabled()) {
    QTest::mouseClick(ok, Qt::LeftButton);
  } else if (auto* cancel = qobject_cast<QAbstractButton*>(FindControl(dialog, kIdCancel))) {
    QTest::mouseClick(cancel, Qt::LeftButton);
  }
  // A dialog its OK did not end is closed, so that the case ends rather than waits.
  if (auto* still = qobject_cast<QDialog*>(dialog.data()); still && still->isVisible()) still->reject();
  return true;
}

void ProgramTest::WhenCalculatorShows(const QString& typed, bool* answered) {
  WhenModalShows("QDialog", [typed, answered](QWidget* dialog) {
    QWidget* area = dialog->findChild<QWidget*>("calculatorExpression");
    auto* ok = qobject_cast<QPushButton*>(FindControl(dialog, kIdOk));
    if (!area || !ok) {
      dialog->close();
      return;
    }
    QTest::keyClicks(area, typed);
    if (!WaitUntil([ok] { return ok->isEnabled(); })) {
      dialog->close();
      return;
    }
    QTest::mouseClick(ok, Qt::LeftButton);
    if (answered) *answered = true;
  });
}

void ProgramTest::WhenMessageDialogShows(std::function<void(QWidget*)> answer) {
  WhenShown(
      frame(), []() -> QWidget* { return dynamic_cast<ErrorDialog*>(QApplication::activeModalWidget()); },
      Once(std::move(answer)), kModalWaitMs);
}

void ProgramTest::WhenSheetWatches(std::function<void(CPropDlg*)> step) {
  auto* timer = new QTimer(frame());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* sheet = dynamic_cast<CPropDlg*>(w);
      if (!sheet || !sheet->isVisible() || SemiModalMode::WatchingWindow() != sheet) continue;
      timer->stop();
      timer->deleteLater();
      step(sheet);
      return;
    }
  });
  timer->start(10);
}

void ProgramTest::WhenSheetShows(std::function<void(CPropDlg*)> steps) {
  WhenSheetWatches([steps](CPropDlg* sheet) {
    QWidget* main = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
    if (main) sheet->move(main->geometry().bottomRight() - QPoint(sheet->width() + 20, sheet->height() + 20));
    steps(sheet);
  });
}

void ProgramTest::WhenSheetShowsPressOk(bool* seen) {
  WhenSheetWatches([seen](CPropDlg* sheet) {
    *seen = true;
    auto* ok = qobject_cast<QAbstractButton*>(FindControl(sheet, kIdOk));
    if (ok) QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
  });
}

void ProgramTest::WhenPopupShows(std::function<void(QMenu*)> answer) {
  WhenShown(
      frame(), []() -> QWidget* { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
      [answer = std::move(answer)](QWidget* popup) {
        answer(static_cast<QMenu*>(popup));
        return true;
      },
      kModalWaitMs);
}

void ProgramTest::TypeFileName(QWidget* dialog, QWidget* nameBox, const QString& name) {
  dialog->activateWindow();
  EXPECT_TRUE(WaitUntil([&] { return dialog->isActiveWindow(); }, 2000)) << "the file dialog did not take the keys";
  QTest::mouseClick(nameBox, Qt::LeftButton, Qt::NoModifier, nameBox->rect().center());
  QTest::keyClick(nameBox, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(nameBox, name);
  QTest::keyClick(nameBox, Qt::Key_Return);
}

QString ProgramTest::StatusText() const { return frame()->statusBar()->currentMessage(); }

std::vector<GObj*> ProgramTest::Objects() const {
  std::vector<GObj*> objects;
  Sketch* sketch = page();
  if (!sketch) return objects;
  for (GObj* o = sketch->firstObject; o; o = o->next)
    if (!o->provisional) objects.push_back(o);
  return objects;
}

std::string ProgramTest::ObjectsTheReaderRefuses() const {
  CurrentSketchScope current(page());
  std::string refused;
  int number = 0;
  for (GObj* object : Objects()) {
    ++number;
    if (object->constraintIndex == Method::kFree) continue;
    uint32_t count = 0;
    const uint32_t* parents = ListElements(object->parents, &count);
    std::vector<GenusIndex> genera;
    for (uint32_t i = 0; i < count; ++i)
      if (GObj* parent = GObjOfHandle(parents[i])) genera.push_back(parent->genus);
    if (!CheckReadParents(genera, object->constraintIndex)) refused += " " + std::to_string(number);
  }
  return refused;
}

QByteArray ProgramTest::PageBytesSelecting(const std::vector<GObj*>& selection) const {
  Sketch* sketch = page();
  if (!sketch) return {};
  CurrentSketchScope current(sketch);
  // The selection list runs from the object selected last.
  std::vector<GObj*> selected;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
  const auto select = [](const std::vector<GObj*>& objects) {
    DeselectAll();
    for (GObj* o : objects) SelectGObj(o);
  };
  select(selection);
  QByteArray bytes;
  ResultCode opened = kResultOk;
  StreamHandle stream = OpenMemoryWriteStream(4096, 1, &opened);
  if (opened == kResultOk) {
    if (WriteSketchBody(stream, sketch, 1, 0, kSaveCurrent) == kResultOk) {
      uint32_t size = 0;
      void* data = TakeStreamContents(stream, &size);
      bytes = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
      std::free(data);
    } else {
      CloseStream(stream);
    }
  }
  select(std::vector<GObj*>(selected.rbegin(), selected.rend()));
  return bytes;
}

std::string ProgramTest::FirstDifference(const QByteArray& a, const QByteArray& b) {
  qsizetype at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(at);
}

std::vector<GObj*> ProgramTest::Made(ConstraintIndex method) const {
  std::vector<GObj*> made;
  for (GObj* o : Objects())
    if (o->constraintIndex == method) made.push_back(o);
  return made;
}

std::vector<GObj*> ProgramTest::Buttons() const {
  std::vector<GObj*> buttons;
  for (GObj* o : Objects())
    if (o->classIndex == ObjClass::kButton) buttons.push_back(o);
  return buttons;
}

QPoint ProgramTest::FaceOf(const GObj* button) const {
  const ButtonHead& head = *ButtonHeadOf(button);
  const int x = button->bounds.left + head.textLeft + head.innerWidth / 2;
  const int y = button->bounds.top + head.textTop + head.innerHeight / 2;
  return view()->SketchPointToClient({int16_t(x), int16_t(y)});
}

GObj* ProgramTest::MeasureDistanceOfNewPoints(QPoint a, QPoint b, QPoint empty) {
  ClickPaletteButton(kPointButton);
  ClickSketch(a);
  ClickSketch(b);
  if (!WaitUntil([&] { return Made(Method::kFree).size() >= 2; })) return nullptr;
  ClickPaletteButton(kArrowButton);
  ClickSketch(empty);
  ClickSketch(a);
  ClickSketch(b, Qt::ShiftModifier);
  if (!ChooseOnceEnabled("Measure", "Distance")) return nullptr;
  if (!WaitUntil([&] { return !Made(Method::kMeasureDistance).empty(); })) return nullptr;
  GObj* distance = Made(Method::kMeasureDistance).back();
  return WaitUntil([&] { return distance->bounds.right > distance->bounds.left; }) ? distance : nullptr;
}

QPoint ProgramTest::MiddleOf(const GObj* object) const {
  const int x = (object->bounds.left + object->bounds.right) / 2;
  const int y = (object->bounds.top + object->bounds.bottom) / 2;
  return view()->SketchPointToClient({int16_t(x), int16_t(y)});
}

QImage ProgramTest::Shown() const { return viewport()->grab().toImage(); }

bool ProgramTest::Inked(const QImage& image, QPoint at) {
  const QRgb paper = image.pixel(8, 8);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.pixel(at + QPoint(dx, dy)) != paper) return true;
  return false;
}

QString ProgramTest::UndoItemText() {
  QMenu* edit = OpenMenu("Edit");
  QAction* undo = edit ? edit->actions().value(0) : nullptr;
  const QString text = undo && undo->isEnabled() ? undo->text() : QString();
  CloseMenus();
  return text.section('\t', 0, 0).remove('&').trimmed();
}

}  // namespace vmrtest
