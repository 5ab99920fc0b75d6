/*
 * Runs the main window: it places document windows in an MDI area, swaps the menu bar to suit the
 * active one and routes command ids. An id goes to the engine's menu commands, the custom
 * transforms, the frame's own commands or, failing those, the active child window. While a menu is
 * open, a timer keeps idle work going, started and stopped by the menus' show and hide signals.
 * Closing passes through closeEvent, which either hands over to an engine command or asks about
 * modified documents first. Work that depends on a window or menu being gone is queued to the
 * event loop.
 */
#include "shell/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>

#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "foundation/time_stamp.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/next_random.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "shell/app_document.h"
#include "shell/child_frame.h"
#include "shell/document_template.h"
#include "shell/frame_command_entries.h"
#include "shell/shell_host.h"
#include "shell/sketch_view.h"
#include "storage/clipboard_formats.h"

namespace {

constexpr int kMenuCommandFirst = 0x9000;
constexpr int kMenuCommandLast = 0xAFFF;
constexpr int kCustomTransformFirst = 3201;
constexpr int kCustomTransformLast = 3456;
constexpr int kMenuTickMs = 20;
constexpr int kRedoKind = 25;

bool ShiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

QString Group(int group, int index) { return QString::fromStdU16String(GroupString(group, index)); }

}  // namespace

// Reads the label at every second index and stops at an empty text or a single space. A lone "-"
// becomes a separator with id 0, a leading "0" is dropped, and a leading "1" is replaced by an
// indent of five spaces. Ids follow the position, separators included: with a separator at
// position 2, the next link still gets kHelpLinkCommand + 3.
std::vector<HelpLinkItem> HelpLinkItems(const std::function<std::u16string(int)>& label) {
  std::vector<HelpLinkItem> items;
  for (int i = 0; i < kHelpLinkLimit; ++i) {
    const std::u16string text = label(2 * i);
    if (text.empty() || text == u" ") break;
    HelpLinkItem item;
    item.id = kHelpLinkCommand + i;
    if (text == u"-") {
      item.id = 0;
    } else if (text[0] == u'0') {
      item.text = QString::fromStdU16String(text.substr(1));
    } else if (text[0] == u'1') {
      item.text = QStringLiteral("     ") + QString::fromStdU16String(text.substr(1));
    } else {
      item.text = QString::fromStdU16String(text);
    }
    items.push_back(item);
  }
  return items;
}

CMainFrame::CMainFrame(DocumentTemplate* documents, MainFrameCommands commands)
    : documents_(documents), commands_(std::move(commands)) {
  // The random state starts from the tick count when the main window is made.
  SetRandomSeed(GetTickCount());
  setWindowTitle(QApplication::applicationName());
  menuBar()->setNativeMenuBar(false);
  area_ = new QMdiArea(this);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(area_);
  statusBar()->showMessage(QString());
  // The MDI area has to exist by now, because the Cascade and Tile items connect to it.
  BuildNoDocumentMenus();
  ShowMenus(noDocumentMenus_);
  connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) { OnSubWindowActivated(window); });
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [] { UpdateClipboardState(); });
  UpdateClipboardState();
  menuTimer_.setInterval(kMenuTickMs);
  connect(&menuTimer_, &QTimer::timeout, this, [this] { MenuTimerProc(GetTickCount()); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Coming back to the program makes the active document's page the front sketch again.
    if (state != Qt::ApplicationActive) return;
    if (CChildFrame* child = activeChild()) child->appDocument()->Activate(false);
  });
  resize(1024, 768);
}

CMainFrame::~CMainFrame() {
  // The document windows go before the frame's menus and timers, and tell the frame nothing on the way.
  area_->disconnect(this);
  // Cuts each window's destroyed signal, which would otherwise ask a frame under destruction to
  // refresh its menus. Windows closed earlier have left null pointers in the list.
  for (const QPointer<CChildFrame>& child : placed_) {
    if (child) child->disconnect(this);
  }
  // The loop runs over a list built beforehand, so deleting windows doesn't disturb it.
  for (CChildFrame* child : children()) delete child;
}

// The id is kept twice: in the handler, which sends it to OnCommand with code 0, and as the
// action's data, by which SetPreferencesItemText finds its item again.
QAction* CMainFrame::AddItem(QMenu* menu, const QString& text, int id) {
  QAction* action = menu->addAction(text, this, [this, id] { OnCommand(id, 0); });
  action->setData(id);
  return action;
}

void CMainFrame::BuildNoDocumentMenus() {
  auto* file = new QMenu(tr("&File"), this);
  AddItem(file, tr("&New"), kCommandNew)->setShortcut(QKeySequence::New);
  AddItem(file, tr("&Open..."), kCommandOpen)->setShortcut(QKeySequence::Open);
  file->addSeparator();
  AddItem(file, tr("E&xit"), kCommandExit)->setShortcut(QKeySequence::Quit);
  auto* edit = new QMenu(tr("&Edit"), this);
  AddItem(edit, Group(1, 161), kCommandPreferences);
  windowMenu_ = new QMenu(tr("&Window"), this);
  windowMenu_->addAction(tr("&Cascade"), area_, &QMdiArea::cascadeSubWindows);
  windowMenu_->addAction(tr("&Tile"), area_, &QMdiArea::tileSubWindows);
  helpMenu_ = new QMenu(Group(24, 0), this);
  // The links open through the link opener, which this program does not have: they show, disabled.
  for (const HelpLinkItem& item : HelpLinkItems([](int index) { return GroupString(22, index); })) {
    if (!item.id) {
      helpMenu_->addSeparator();
      continue;
    }
    QAction* action = helpMenu_->addAction(item.text);
    action->setData(item.id);
    action->setStatusTip(GetMessageString(item.id));
    action->setEnabled(false);
  }
  // Keeps the bar shown when no document is open. The Window and Help menus are also appended to
  // each document's own menus, so both bars share the same two objects.
  noDocumentMenus_ = {file, edit, windowMenu_, helpMenu_};
  for (QMenu* menu : noDocumentMenus_) WatchMenu(menu);
}

void CMainFrame::WatchMenu(QMenu* menu) {
  // ShowMenus passes the same menus here on every switch of window. The property keeps the signals
  // from being connected again, which would run the handlers several times per opening.
  if (menu->property("vmrWatched").toBool()) return;
  menu->setProperty("vmrWatched", true);
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::OnMenuAboutToShow);
  connect(menu, &QMenu::aboutToHide, this, &CMainFrame::OnMenuAboutToHide);
}

void CMainFrame::ShowMenus(const QList<QMenu*>& menus) {
  QMenuBar* bar = menuBar();
  // Clearing takes the menus off the bar without deleting them, so they can be shown again later.
  bar->clear();
  for (QMenu* menu : menus) {
    WatchMenu(menu);
    bar->addMenu(menu);
  }
}

void CMainFrame::AddDocumentWindow(CChildFrame* child) {
  // Has to be read before the window is added and activated, since only a window opened with no
  // other one active starts maximized.
  const bool first = !area_->activeSubWindow();
  // Closing a document window deletes it. Its destroyed signal then brings back the menus for no
  // document if it was the last, and its entry in placed_ turns null.
  child->setAttribute(Qt::WA_DeleteOnClose);
  area_->addSubWindow(child);
  placed_.append(child);
  connect(child, &QObject::destroyed, this, [this] { RefreshMenusLater(); });
  if (first && maximizeDocuments_) {
    child->showMaximized();
  } else {
    child->show();
  }
  area_->setActiveSubWindow(child);
}

CChildFrame* CMainFrame::activeChild() const { return dynamic_cast<CChildFrame*>(area_->activeSubWindow()); }

QList<CChildFrame*> CMainFrame::children() const {
  QList<CChildFrame*> list;
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (auto* child = dynamic_cast<CChildFrame*>(window)) list.append(child);
  }
  return list;
}

// Makes the window's document active, then its front page, and only then shows the menus. A null
// window, which Qt sends when no subwindow is active, leads to a queued check instead, as other
// windows may still be open.
void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
  auto* child = dynamic_cast<CChildFrame*>(window);
  if (!child) {
    RefreshMenusLater();
    return;
  }
  CVMRAppDoc* document = child->appDocument();
  // Tells the document whether the left button is down, that is, whether a click brought the
  // window forward.
  document->Activate(QGuiApplication::mouseButtons() & Qt::LeftButton);
  if (Sketch* page = document->frontPage()) {
    // The scope has to be open before ActivateCurrentSketch, which takes no sketch and works on
    // the current one.
    CurrentSketchScope scope(page);
    if (ActiveSketch() != page) ActivateCurrentSketch();
  }
  // A document can have several windows, and the titles of all of them are brought up to date.
  for (CChildFrame* other : children()) {
    if (other->appDocument() == document) other->UpdateFrameTitle();
  }
  child->StoreSketchWindowSize();
  ShowMenus(child->menus() + QList<QMenu*>{windowMenu_, helpMenu_});
  document->GetDefaultMenu();
}

// Runs from the event loop, because a destroyed signal arrives while the window is still being
// taken down. By the time the check runs, the list of children shows what is really left, and the
// bar changes only if it is empty.
void CMainFrame::RefreshMenusLater() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (children().isEmpty()) ShowMenus(noDocumentMenus_);
      },
      Qt::QueuedConnection);
}

// Returns true when the id was dealt with, even if nothing ran: a custom transform beyond the
// present count is swallowed. Ids in the menu range become slots by subtracting the base, so
// 0x9005 runs slot 5, and codes other than 0 and 1 are turned down there.
bool CMainFrame::OnCommand(int id, int code) {
  const FrameCommandEntries& entries = CommandEntries();
  if (id >= kMenuCommandFirst && id <= kMenuCommandLast) {
    if (code != 0 && code != 1) return false;
    Host().ExecuteMenuCommand(uint16_t(id - kMenuCommandFirst));
    return true;
  }
  if (id >= kCustomTransformFirst && id <= kCustomTransformLast) {
    // Both the count and the transform need the active sketch to be current, so the scope covers
    // the two calls. Id 3203 is index 2 and runs only if there are at least three transforms.
    CurrentSketchScope scope(ActiveSketch());
    if (id - kCustomTransformFirst < entries.CustomTransformCount())
      entries.ApplyCustomTransformByIndex(id - kCustomTransformFirst);
    return true;
  }
  switch (id) {
    case kCommandNew:
      if (commands_.newDocument) commands_.newDocument();
      return true;
    case kCommandOpen:
      OpenWithPrompt();
      return true;
    case kCommandExit:
      close();
      return true;
    case kCommandRedo:
      if (!entries.ExecuteCommandKind(kRedoKind)) QApplication::beep();
      return true;
    default:
      break;
  }
  if (CChildFrame* child = activeChild()) return child->OnCommand(id);
  return false;
}

// Picks the status text by the same id ranges as OnCommand. All custom transforms share one text,
// as do all help links, while a menu command is described by the kind its slot runs; a slot
// without a kind gives an empty text.
QString CMainFrame::GetMessageString(int id) {
  if (id >= kCustomTransformFirst && id <= kCustomTransformLast) return Group(4, 137);
  if (id >= kMenuCommandFirst && id <= kMenuCommandLast) {
    const int kind = CommandEntries().CommandKindOfSlot(id - kMenuCommandFirst);
    return kind >= 0 ? Group(4, kind) : QString();
  }
  if (id >= kHelpLinkCommand && id < kHelpLinkCommand + kHelpLinkLimit) return Group(24, 1);
  return QString();
}

void CMainFrame::OpenWithPrompt() {
  // Without an opener the dialog isn't shown at all, as a chosen file would have nowhere to go.
  if (!commands_.openDocument) return;
  QFileDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Velmorand Document (*.vmr *.vm4)"));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    commands_.openDocument(dialog.selectedFiles().first());
}

// Switches the Preferences item between two labels by the Shift key. With no active sketch it runs
// when a menu opens and again on timer ticks, so the label follows the key while the menu stays
// open. The text is set only when it differs, which spares the menu needless change signals.
void CMainFrame::SetPreferencesItemText() {
  const QString text = Group(1, ShiftHeld() ? 162 : 161);
  for (QAction* top : menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == kCommandPreferences && action->text() != text) action->setText(text);
    }
  }
}

void CMainFrame::UpdateClipboardState() { UpdateClipboardAvailability(); }

void CMainFrame::OnMenuAboutToShow() {
  MotionServices().StopOtherActivities(30);
  if (Sketch* front = ActiveSketch()) {
    CurrentSketchScope scope(front);
  } else {
    SetPreferencesItemText();
  }
  inMenuLoop_ = true;
  if (!menuTimer_.isActive()) menuTimer_.start();
}

// The check is queued because the signal comes before the menu is hidden. When the pointer moves
// from one menu to the next, the second is visible by then, so the early return leaves the timer
// running.
void CMainFrame::OnMenuAboutToHide() {
  // Another menu of the bar may be opening; the loop ends when none is shown.
  QMetaObject::invokeMethod(
      this,
      [this] {
        for (QAction* top : menuBar()->actions()) {
          if (top->menu() && top->menu()->isVisible()) return;
        }
        inMenuLoop_ = false;
        menuTimer_.stop();
        // The click that closed the menu does nothing in the sketch.
        if (CChildFrame* child = activeChild()) child->appDocument()->Activate(true);
      },
      Qt::QueuedConnection);
}

// Does one idle step per tick while a menu is open, or updates the Preferences label when no
// sketch is active. Both are left out while the shell host shows a modal message.
void CMainFrame::MenuTimerProc(uint32_t tickTime) {
  if (skipMenuTick_) {
    skipMenuTick_ = false;
    return;
  }
  auto* host = dynamic_cast<ShellHost*>(&Host());
  if (!host || !host->modalMessage()) {
    if (ActiveSketch()) {
      Host().RunIdleStep(0);
    } else {
      SetPreferencesItemText();
    }
  }
  // A tick that took longer than the interval drops the next one, so slow idle work leaves time
  // for the menu. Starting at 1000 and ending at 1035 gives 35, above 20, and sets the flag.
  if (GetTickCount() - tickTime > uint32_t(kMenuTickMs)) skipMenuTick_ = true;
}

// Stops at the first document that refuses. Those before it have already been through their own
// save question.
bool CMainFrame::SaveAllModified() {
  for (CChildFrame* child : children()) {
    if (!child->appDocument()->SaveModified()) return false;
  }
  return true;
}

// The flag makes closeEvent skip the engine's close command, which would ignore the event and
// leave the window open. It holds only during close(), which calls closeEvent before returning.
// The result is false when a document refused.
bool CMainFrame::CloseForQuit() {
  closingForQuit_ = true;
  const bool closed = close();
  closingForQuit_ = false;
  return closed;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (!closingForQuit_) {
    // The close box runs the engine's command of the kind when a menu item holds it; without one the
    // program closes plainly, still asking about modified documents.
    const FrameCommandEntries& entries = CommandEntries();
    if (const int slot = entries.FindSlotOfKind(kCloseProgramKind); slot >= 0) {
      // The event is ignored even when the slot is disabled, so a disabled close command also
      // blocks the close box.
      event->ignore();
      if (entries.IsSlotEnabled(slot)) entries.ExecuteCommandSlot(slot);
      return;
    }
  }
  // Every document is asked before the first is deactivated, so a refusal leaves them all as they
  // were.
  if (!SaveAllModified()) {
    event->ignore();
    return;
  }
  for (CChildFrame* child : children()) child->appDocument()->Deactivate();
  QMainWindow::closeEvent(event);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Records the maximized state only while a document window is active, and a minimized frame
  // keeps the value it had before.
  if (event->type() != QEvent::WindowStateChange || !area_->activeSubWindow() || isMinimized()) return;
  maximizeApplication_ = isMaximized() ? 1 : 0;
}
