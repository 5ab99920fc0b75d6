#include "tests/shell/program_fixture.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QWindow>

#include "model/gobj.h"
#include "model/sketch.h"
#include "shell/child_frame.h"
#include "shell/main_frame.h"
#include "shell/sketch_view.h"
#include "shell/tool_palette.h"

namespace vmrtest {
namespace {

// A menu item's text as a user reads it: without & marks and the shortcut after the tab.
QString PlainText(QString text) {
  text = text.section(u'\t', 0, 0);
  text.remove(u'&');
  return text;
}

}  // namespace

ProgramTest::ProgramTest() : shell_(std::make_unique<AppShell>()) {
  if (!shell_->InitInstance({})) {
    ADD_FAILURE() << "the program did not start";
    return;
  }
  if (!WaitUntil([this] {
        return frame()->windowHandle() && frame()->windowHandle()->isExposed() && window() && view() &&
               view()->isVisible();
      }))
    ADD_FAILURE() << "the main window with its first document did not show";
  frame()->activateWindow();
  WaitUntil([this] { return QApplication::activeWindow() == frame(); });
}

ProgramTest::~ProgramTest() {
  CloseMenus();
  if (shell_->mainWindow()) shell_->ExitInstance();
  shell_.reset();
  QApplication::processEvents();
}

bool ProgramTest::WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QTest::qWait(10);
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
  QTest::qWait(20);
}

void ProgramTest::ClickSketch(QPoint at, Qt::KeyboardModifiers modifiers) {
  // The view takes the pointer's position from each event: a move first, as a real pointer gives.
  QTest::mouseMove(viewport(), at);
  QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, at);
  QTest::qWait(20);
}

void ProgramTest::PressSketchKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view();
  QTest::keyClick(target, key, modifiers);
  QTest::qWait(20);
}

QMenu* ProgramTest::OpenMenu(const QString& title) {
  QMenuBar* bar = frame()->menuBar();
  for (QAction* top : bar->actions()) {
    if (PlainText(top->text()) != title || !top->menu()) continue;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!WaitUntil([menu] { return menu->isVisible(); })) return nullptr;
    QTest::qWait(20);
    return menu;
  }
  return nullptr;
}

QAction* ProgramTest::ItemOf(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  for (QAction* action : menu->actions())
    if (!action->isSeparator() && PlainText(action->text()).startsWith(text)) return action;
  return nullptr;
}

bool ProgramTest::ChooseMenuItem(const QString& menuTitle, const QString& itemText) {
  QMenu* menu = OpenMenu(menuTitle);
  QAction* item = ItemOf(menu, itemText);
  if (!item || !item->isEnabled()) {
    CloseMenus();
    return false;
  }
  QTest::mouseMove(menu, menu->actionGeometry(item).center());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  WaitUntil([menu] { return !menu->isVisible(); });
  QTest::qWait(20);
  return true;
}

bool ProgramTest::MenuItemEnabled(const QString& menuTitle, const QString& itemText) {
  QMenu* menu = OpenMenu(menuTitle);
  QAction* item = ItemOf(menu, itemText);
  const bool enabled = item && item->isEnabled();
  CloseMenus();
  return enabled;
}

void ProgramTest::CloseMenus() {
  for (int i = 0; i < 4; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::qWait(10);
  }
  // The menu bar keeps the keyboard after its menu closed by Escape; one more gives it back.
  QTest::qWait(10);
}

std::vector<GObj*> ProgramTest::Objects() const {
  std::vector<GObj*> objects;
  Sketch* sketch = page();
  if (!sketch) return objects;
  for (GObj* o = sketch->firstObject; o; o = o->next)
    if (!o->provisional) objects.push_back(o);
  return objects;
}

}  // namespace vmrtest
