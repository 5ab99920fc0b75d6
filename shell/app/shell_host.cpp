/*
 * Gives the engine its windowing services: a ShellHost installs itself as the host services and as
 * the application's event filter, and its destructor undoes both. The engine hands over sketches
 * and host documents, which are checked against documents_ before the cast to CVMRAppDoc; a miss
 * does nothing or gives an empty answer. CurrentSketchScope makes a sketch current for the length
 * of a call. Message boxes share modalMessage_, which pauses the idle tasks, and the event filter
 * keeps the held-key, interrupt and progress-window state that the polling methods work with.
 */
#include "shell/app/shell_host.h"
#include "shell/frame/motion_controller_bar.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <langinfo.h>

#include "dialogs/commands/calc_dialog.h"
#include "dialogs/controls/mfs_menu.h"
#include "dialogs/documents/custom_tool_dialogs.h"
#include "dialogs/windows/delay_dialog.h"
#include "dialogs/windows/error_dialog.h"
#include "dialogs/windows/folder_dialog.h"
#include "dialogs/windows/library_dialog.h"
#include "foundation/file_paths.h"
#include "foundation/string_groups.h"
#include "foundation/text_encodings.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/tool_dispatch.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/sketch_tick.h"
#include "render/paint_pass.h"
#include "render/picture_image.h"
#include "resources/string_table.h"
#include "shell/app/app_document.h"
#include "shell/app/document_template.h"
#include "shell/app/vmr_app.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/frame_clipboard.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "shell/view/view_drop.h"
#include "storage/engine_start.h"
#include "storage/links.h"
#include "storage/support_file_codes.h"
#include "text/objects/live_references.h"

namespace {

// Names the events that eventFilter withholds from other windows while a progress window is
// stepped. ShortcutOverride is among them because Qt sends it ahead of a key press, to ask whether
// a widget wants the key for itself.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// Whether the object is a widget of the window (the window's own pointer is only compared). The desktop's
// windows pass: their events reach the widgets next, which are asked then.
bool WithinWindow(QObject* watched, const QWidget* window) {
  if (!watched->isWidgetType()) return true;
  return static_cast<QWidget*>(watched)->window() == window;
}

// In milliseconds: at most about 50 idle steps a second under a modal box or an open reference
// menu.
constexpr int kModalTickMs = 20;

// Engine key codes: plain, with Ctrl, with Alt (0: the combination is not taken).
struct SketchKey {
  int key;
  int plain, ctrl, alt;
};
// Left, for example, gives 2 alone, 18 with Ctrl and 13 with Alt, while Ctrl+Home gives 0 and is
// not taken. A key may have one row at most, since SketchKeyCode stops at the first match.
constexpr SketchKey kSketchKeys[] = {
    {Qt::Key_Backspace, 6, 0, 0}, {Qt::Key_Tab, 9, 0, 0},     {Qt::Key_Return, 8, 0, 0},    {Qt::Key_Enter, 8, 0, 0},
    {Qt::Key_Escape, 1, 0, 0},    {Qt::Key_PageUp, 19, 0, 0}, {Qt::Key_PageDown, 20, 0, 0}, {Qt::Key_End, 12, 0, 0},
    {Qt::Key_Home, 11, 0, 0},     {Qt::Key_Left, 2, 18, 13},  {Qt::Key_Up, 4, 0, 15},       {Qt::Key_Right, 3, 17, 14},
    {Qt::Key_Down, 5, 0, 16},     {Qt::Key_Delete, 7, 0, 0},
};

bool IsArrowKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }

// The help topic of the Help command: the index of the reference pages.
constexpr int kHelpIndexTopic = 1;
constexpr int kHelpTextGroup = 24;
constexpr int kAlertTitleGroup = 9;
constexpr int kHelpFolderText = 2;  // "Velmorand Help/"
constexpr uint32_t kStringSupportFolder = 1704;
constexpr uint32_t kStringHelpUrlPrefix = 1383;
constexpr ResultCode kResultNoProgramFile = 24;

// Windows code pages by the names of the code sets a locale may use.
struct CodeSetPage {
  const char* name;
  uint32_t codePage;
};
// The names are in capitals because GetLanguageIndex compares them with the locale's name in upper
// case. GB2312 and GBK share page 936.
constexpr CodeSetPage kCodeSetPages[] = {
    {"ISO-8859-1", 28591},  {"ISO-8859-2", 28592}, {"ISO-8859-5", 28595}, {"ISO-8859-7", 28597}, {"ISO-8859-9", 28599},
    {"ISO-8859-15", 28605}, {"CP1250", 1250},      {"CP1251", 1251},      {"CP1252", 1252},      {"KOI8-R", 20866},
    {"KOI8-U", 21866},      {"EUC-JP", 20932},     {"SHIFT_JIS", 932},    {"GB2312", 936},       {"GBK", 936},
    {"EUC-KR", 949},        {"BIG5", 950},         {"TIS-620", 874},
};

}  // namespace

// Starts from the installed operations and replaces those that need the shell. The callbacks
// capture nothing and look up Host() when they run, so they follow whichever host is installed at
// that time.
CommandLinkOps ShellHost::ShellLinks() {
  CommandLinkOps ops = InstalledCommandLinkOps();
  ops.Beep = [] { Host().Beep(); };
  ops.DocumentHasFile = [](SketchDocument* document) {
    auto* host = dynamic_cast<ShellHost*>(&Host());
    // A document that is not held, or a host of another type, counts as having a file; 0 is given
    // just for a held document without one.
    if (!host || !document || !host->documents_ || !host->documents_->Holds(document->hostDocument)) return 1;
    return static_cast<CVMRAppDoc*>(document->hostDocument)->hasFile() ? 1 : 0;
  };
  ops.OpenLink = [](const std::u16string& link, int origin) { return Host().OpenLink(nullptr, link, origin); };
  ops.OpenHelp = [] { OpenWebLinkById(kHelpIndexTopic); };
  ops.RefreshPointerHover = [] {
    // The tracked position is forgotten; a move where the pointer is now works the hover out anew, as the
    // pointer set again where it is would.
    ForgetPointerPosition();
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // Climbs from the widget under the pointer to the view around it; over something other than a
    // view no event is posted.
    for (QWidget* w = under; w; w = w->parentWidget()) {
      auto* view = dynamic_cast<CVMRView*>(w);
      if (!view) continue;
      QWidget* viewport = view->viewport();
      const QPoint at = viewport->mapFromGlobal(QCursor::pos());
      // Posted rather than sent, so the hover is worked out from the event loop after the running
      // command has returned. Qt takes ownership of the event and deletes it.
      QCoreApplication::postEvent(
          viewport, new QMouseEvent(QEvent::MouseMove, at, QCursor::pos(), Qt::NoButton,
                                    QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()));
      break;
    }
  };
  return ops;
}

EditCommandLinks ShellHost::ShellEditLinks() {
  EditCommandLinks links = InstalledEditCommandLinks();
  links.PickColor = [](uint32_t initial, int hasInitial, uint32_t* chosen) {
    return Host().PickColor(initial, hasInitial, chosen);
  };
  // The fade's steps wait on the program's clock; the views were painted before each wait.
  links.WaitUntil = [](TimeStamp deadline) {
    while (!TimeStampReached(deadline)) QThread::msleep(1);
  };
  return links;
}

// The callbacks that need the shell find the host and its frame anew at each call. When the host
// is not a ShellHost, or its main window is not the CMainFrame they need, they answer null, 0 or
// an empty text, or do nothing.
DialogFrameOps ShellHost::ShellDialogFrame() {
  DialogFrameOps ops{};
  ops.MainWindow = [] {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    return host ? static_cast<QWidget*>(host->mainWindow_) : nullptr;
  };
  ops.RunColourPopup = [](int x, int y, int checkMode, uint32_t current, uint32_t* chosen) {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    auto* frame = host ? dynamic_cast<CMainFrame*>(host->mainWindow_) : nullptr;
    return frame && frame->RunColourPopup(QPoint(x, y), checkMode != 0, current, chosen) ? 1 : 0;
  };
  ops.DialogFontFace = [] {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    return host ? host->fonts_.DialogFontFace() : std::u16string();
  };
  ops.StatusFontFace = [] {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    return host ? host->fonts_.StatusFontFace() : std::u16string();
  };
  // The result code's 0 for success is turned into the 1 this callback answers with.
  ops.OpenHelpTopic = [](uint32_t index) { return OpenWebLinkById(int(index)) == 0 ? 1 : 0; };
  ops.OpenDialog = []() -> QWidget* {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    auto* frame = host ? dynamic_cast<CMainFrame*>(host->mainWindow_) : nullptr;
    return frame ? frame->openDialog() : nullptr;
  };
  ops.SetOpenDialog = [](QWidget* dialog) {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    if (auto* frame = host ? dynamic_cast<CMainFrame*>(host->mainWindow_) : nullptr) frame->SetOpenDialog(dialog);
  };
  ops.SetOpenDialogRunsModally = [](int runs) {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    if (auto* frame = host ? dynamic_cast<CMainFrame*>(host->mainWindow_) : nullptr)
      frame->SetOpenDialogRunsModally(runs != 0);
  };
  ops.GetFontMapText = [](char16_t character, int position) -> const std::u16string* {
    ShellHost* host = dynamic_cast<ShellHost*>(&Host());
    return host ? host->fonts_.GetFontMapText(character, position) : nullptr;
  };
  return ops;
}

ShellHost::ShellHost() {
  // The host in force before is kept, so that the destructor can put it back.
  previous_ = SetHostServices(this);
  qApp->installEventFilter(this);
}

// Each CloseProgressDialog call erases its own entry, which lets the loop end, and the last one
// enables the main window again. The wait cursor is dropped while this object still knows whether
// it is on, and the earlier host services return last.
ShellHost::~ShellHost() {
  while (!progressDialogs_.empty()) CloseProgressDialog(progressDialogs_.back());
  ShowWaitCursor(false);
  qApp->removeEventFilter(this);
  SetHostServices(previous_);
}

// Registers the maker that RunDialogByKind calls for a kind, replacing an earlier one. A kind
// outside 0 to kDialogKindCount - 1 is ignored; a null maker makes the kind unavailable.
void ShellHost::SetDialogMaker(int kind, DialogMaker maker) {
  if (kind >= 0 && kind < kDialogKindCount) dialogMakers_[size_t(kind)] = maker;
}

// Gives the engine's code for a Qt key, or 0 when the combination is not taken; Ctrl and Alt
// together are refused outright. Shift has no part in the code: Shift+Left gives 2 like Left, and
// TranslateSketchKey passes the shift state on separately.
int ShellHost::SketchKeyCode(int key, uint32_t modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool alt = modifiers & Qt::AltModifier;
  if (ctrl && alt) return 0;
  for (const SketchKey& row : kSketchKeys) {
    if (row.key != key) continue;
    if (ctrl) return row.ctrl;
    if (alt) return row.alt;
    return row.plain;
  }
  return 0;
}

// False can mean that no maker is registered for the kind as well as that the maker itself
// answered false.
bool ShellHost::RunDialogByKind(void* owner, void* callback, int kind, void* data, uint32_t value) {
  if (kind < 0 || kind >= kDialogKindCount || !dialogMakers_[size_t(kind)]) return false;
  return dialogMakers_[size_t(kind)](owner, callback, data, value);
}

bool ShellHost::AskCustomTransformName(std::u16string* name) {
  return AskCustomTransformNameInDialog(name, mainWindow_);
}

bool ShellHost::AskNewToolName(std::u16string* name) { return AskNewToolNameInDialog(name, mainWindow_); }

bool ShellHost::AskCollectionCode(std::u16string* code) { return AskCollectionCodeInDialog(code); }

bool ShellHost::RunFolderDialog(FolderRequest* request) {
  std::function<void()> tick;
  // Without a document manager the tick stays an empty function, and the dialog gets no work to do
  // between events.
  if (documents_) tick = documents_->docManager().modalTick();
  return ::RunFolderDialog(mainWindow_, request, std::move(tick));
}

bool ShellHost::RunCalculatorDialog(void* editorData, uint32_t value) {
  if (!editorData) return false;
  CCalcDialog dialog(editorData, value, mainWindow_);
  return dialog.DoModal() == kIdOk;
}

// Runs the dialog's own event loop; the timer is local, so the ticks end when the dialog closes.
// Each tick reads modalMessage_ afresh, so a nested box that sets it pauses the idle steps of the
// outer one too.
int ShellHost::RunModal(QDialog* dialog) {
  // The modal tick: idle steps go on under the box unless the box holds the modal-message state.
  QTimer tick;
  tick.setInterval(kModalTickMs);
  QObject::connect(&tick, &QTimer::timeout, [this] {
    if (!modalMessage_ && ActiveSketch()) RunIdleStep(0);
  });
  tick.start();
  return dialog->exec();
}

int ShellHost::RunMessageBox(QDialog* box, int keepIdle) {
  // The earlier value is restored rather than false, so that a box opened from within another does
  // not end the outer box's modal state when it closes.
  const bool wasModal = modalMessage_;
  if (!keepIdle) modalMessage_ = true;
  const int result = RunModal(box);
  if (!keepIdle) modalMessage_ = wasModal;
  return result;
}

int ShellHost::ShowProgramMessageBox(const QString& text, uint32_t type, uint32_t) {
  // The box is owned by the modal widget on top, if there is one, so that it comes up over that
  // dialog and not behind it. The active window and then the main window stand in.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = QApplication::activeWindow();
  if (!owner) owner = mainWindow_;
  return CVMRApp::RunMessageBox(text, type, owner, this);
}

int ShellHost::ShowMessageDialog(int notice, const std::u16string& text, const std::u16string& title, uint32_t helpLink,
                                 int keepIdle) {
  const bool wasModal = modalMessage_;
  if (!keepIdle) modalMessage_ = true;
  int result = 0;
  // Before started_ is set a plain Qt box is used. Its answer is turned into 1 for OK and 2 for
  // another way of closing, while the program's own dialog returns its result as it is.
  if (started_) {
    // The program's message dialog. A message only informs: notices and failures alike close with OK; the
    // help link is its topic.
    ErrorDialog dialog(Text(title), mainWindow_, Text(text), ErrorDialog::kOk, helpLink);
    result = dialog.DoModal();
  } else {
    // Messages of the start-up, before the main window is up; a failure shows its warning sign.
    QMessageBox box(notice ? QMessageBox::Information : QMessageBox::Warning, Text(title), Text(text), QMessageBox::Ok,
                    mainWindow_);
    result = RunModal(&box) == QMessageBox::Ok ? 1 : 2;
  }
  if (!keepIdle) modalMessage_ = wasModal;
  return result;
}

bool ShellHost::AskMessageBox(uint32_t buttonFlags, int keepIdle, const std::u16string& title,
                              const std::u16string& text) {
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  // Bit 1 asks for OK, bit 2 adds Cancel, and bits 4 and 8 together ask for Yes and No. So 3 gives
  // OK and Cancel, 12 Yes and No, 14 Yes, No and Cancel. Bit 1 wins over the Yes-No pair, and 4 or
  // 8 alone leaves a single OK.
  if (buttonFlags & 1) {
    if (buttonFlags & 2) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  } else if ((buttonFlags & 12) == 12) {
    buttons = QMessageBox::Yes | QMessageBox::No;
    if (buttonFlags & 2) buttons |= QMessageBox::Cancel;
  }
  const bool wasModal = modalMessage_;
  if (!keepIdle) modalMessage_ = true;
  // A box that asks shows the question icon; one that only tells, the warning.
  const QMessageBox::Icon icon = buttons == QMessageBox::Ok ? QMessageBox::Warning : QMessageBox::Question;
  QMessageBox box(icon, Text(title), Text(text), buttons, mainWindow_);
  const int result = RunModal(&box);
  if (!keepIdle) modalMessage_ = wasModal;
  return result == QMessageBox::Ok || result == QMessageBox::Yes;
}

// Tells whether the user has asked to stop a long operation. The flags choose what counts: 1 a key
// press, 2 a left click, 4 the Escape key; 6 therefore means Escape or a click. The matching
// itself is done in eventFilter, which sets interrupted_ while the events are delivered.
bool ShellHost::CheckUserInterrupt(uint32_t flags) {
  // The pending input is delivered now; the event filter takes a matching press and swallows its release
  // whenever it comes, so that nothing here waits for it.
  interruptFlags_ = flags;
  interrupted_ = false;
  // Pending events that do not match are handled as usual, so other handlers can run inside this
  // call.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Cleared at once, so that key presses and clicks arriving later reach their widgets again.
  interruptFlags_ = 0;
  return interrupted_;
}

void ShellHost::SetStatusText(const std::u16string& text) {
  if (!mainWindow_) return;
  // While a menu item is highlighted its prompt holds the line; the engine's text shows once the menu closes.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu && menu->activeAction()) {
    QPointer<QMainWindow> window = mainWindow_;
    const QString held = Text(text);
    // Single-shot, so the held text belongs to this closing of the menu. When several texts arrive
    // during one opening, their connections run in order and the latest stays on the line.
    QObject::connect(
        menu, &QMenu::aboutToHide, mainWindow_,
        [window, held] {
          if (window && !qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            window->statusBar()->showMessage(held);
        },
        Qt::SingleShotConnection);
    return;
  }
  mainWindow_->statusBar()->showMessage(Text(text));
}

// Does one round of background work for the front sketch. While modalMessage_ is set the tasks
// rest but the views are still flushed, so changes already made get drawn. A nonzero run adds the
// check of the content's bounds; the modal ticks pass 0 and leave it out.
int ShellHost::RunIdleStep(int run) {
  // An idle task can start an event loop whose timer calls this method again; the nested call
  // returns 1 without doing work.
  if (inIdleStep_) return 1;
  inIdleStep_ = true;
  Sketch* front = ActiveSketch();
  int result = 0;
  {
    CurrentSketchScope scope(front);
    if (menusReady_) {
      if (!modalMessage_) result = RunIdleTasksAdaptive();
      if (front) RenderServices().FlushSketchViews(0);
      if (run && front) CheckContentBoundsChanged();
    }
  }
  inIdleStep_ = false;
  return result;
}

bool ShellHost::IsIdleSuspended() { return modalMessage_; }

void ShellHost::ExecuteMenuCommand(uint16_t slot) {
  if (!slotRunner_) return;
  Sketch* front = ActiveSketch();
  {
    CurrentSketchScope scope(front);
    slotRunner_(slot);
  }
  if (front) {
    CurrentSketchScope scope(front);
    RenderServices().FlushSketchViews(0);
  }
}

void ShellHost::Beep() {
  ++beeps_;
  QApplication::beep();
}

void ShellHost::CloseActiveWindow() {
  // The engine's Close command closes the active document window, asking about a modified document.
  if (auto* frame = dynamic_cast<CMainFrame*>(mainWindow_)) {
    if (CChildFrame* child = frame->activeChild()) child->CloseFromCommand();
    // With no document window active nothing closes: the command must not fall through to closing
    // the frame itself.
    return;
  }
  if (QWidget* window = QApplication::activeWindow()) window->close();
}

int ShellHost::TrackPopupMenuAtSketchPoint(PopupMenu* menu, uint32_t sketchPoint, uint32_t* command) {
  if (command) *command = 0;
  auto* frame = dynamic_cast<CMainFrame*>(mainWindow_);
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  CVMRView* view = document ? document->GetDocumentView() : nullptr;
  if (!menu || !frame || !view || !frame->menuMirror()) return 0;
  // The point is packed with x in the low half and y in the high half, both signed: 0xFFFB000A is
  // x 10, y -5.
  const Point16 point = {int16_t(sketchPoint & 0xFFFF), int16_t(sketchPoint >> 16)};
  const QPoint at = view->viewport()->mapToGlobal(view->SketchPointToClient(point));
  const uint32_t chosen = frame->menuMirror()->ExecPopup(menu, at);
  // The command was set to 0 on entry, so it is defined on the early returns too. A return of 1
  // means that an item was chosen.
  if (command) *command = chosen;
  return chosen != 0 ? 1 : 0;
}

int ShellHost::TrackPopupMenuAtScreen(PopupMenu* menu, int32_t x, int32_t y, uint32_t flags, uint32_t* command) {
  // The alignment flags: centred on x, ending at x, centred on y, ending at y.
  constexpr uint32_t kCentreX = 0x04, kEndX = 0x08, kCentreY = 0x10, kEndY = 0x20;
  if (command) *command = 0;
  auto* frame = dynamic_cast<CMainFrame*>(mainWindow_);
  if (!menu || !frame || !frame->menuMirror()) return 0;
  QPoint at(x, y);
  if (QMenu* shown = frame->menuMirror()->MenuOf(menu)) {
    // The menu is not on screen yet, so its size hint stands for its size. With a width of 200 and
    // x 500, centring starts the menu at 400 and the end flag at 300. Centring wins when both
    // flags of an axis are set.
    const QSize size = shown->sizeHint();
    if (flags & kCentreX)
      at.rx() -= size.width() / 2;
    else if (flags & kEndX)
      at.rx() -= size.width();
    if (flags & kCentreY)
      at.ry() -= size.height() / 2;
    else if (flags & kEndY)
      at.ry() -= size.height();
  }
  const uint32_t chosen = frame->menuMirror()->ExecPopup(menu, at);
  if (command) *command = chosen;
  return chosen != 0 ? 1 : 0;
}

uint32_t ShellHost::GetCursorInSketch() {
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  CVMRView* view = document ? document->GetDocumentView() : nullptr;
  if (!view) return 0;
  const Point16 point = view->ClientToSketchPoint(view->viewport()->mapFromGlobal(QCursor::pos()));
  // The casts through uint16_t keep a negative x from spreading its sign bits into y's half: x -1,
  // y 2 gives 0x0002FFFF. The 0 returned without a view reads the same as the point 0, 0.
  return uint32_t(uint16_t(point.x)) | (uint32_t(uint16_t(point.y)) << 16);
}

namespace {

// What a walk over the covered parts of a view hands out, one rectangle a call.
struct CoveredViewWalk {
  std::vector<Rect16> rects;
  size_t next = 0;
};

}  // namespace

// Walks the parts of the current view that lie under other windows. The caller starts with *walk
// null; that first call collects the rectangles, and each call hands out one. The call that
// returns false deletes the state and sets *walk to null again, so a caller has to go on until
// then, or the state stays allocated.
bool ShellHost::NextCoveredViewRect(void** walk, Rect16* rect) {
  auto* state = static_cast<CoveredViewWalk*>(*walk);
  if (!state) {
    state = new CoveredViewWalk;
    *walk = state;
    CVMRAppDoc* document = DocumentOf(CurrentSketch());
    CVMRView* view = document ? document->GetDocumentView() : nullptr;
    QWidget* viewport = view && view->isVisible() ? view->viewport() : nullptr;
    const QRect client = viewport ? viewport->rect() : QRect();
    for (QWidget* window : viewport ? QApplication::topLevelWidgets() : QWidgetList()) {
      if (int(state->rects.size()) >= kMaxCoveringWindows) break;
      // The main window and the view's own window hold the view rather than cover it. Popups and
      // tooltips are passed over below.
      if (window == mainWindow_ || window == viewport->window() || !window->isVisible() || window->isMinimized())
        continue;
      const Qt::WindowType type = window->windowType();
      if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
      const QRect frame = window->frameGeometry();
      // The other window's frame is moved into viewport coordinates and cut to the viewport. In a
      // viewport 800 wide, a window 300 wide at x 700 covers the columns 700 to 799.
      const QRect over(viewport->mapFromGlobal(frame.topLeft()), frame.size());
      const QRect covered = over.intersected(client);
      if (covered.isEmpty()) continue;
      const Point16 from = view->ClientToSketchPoint(QPointF(covered.topLeft()));
      // QRect::bottomRight is the last pixel inside, so one is added to each coordinate: columns
      // 700 to 799 give the right edge 800 before the change to sketch coordinates.
      const Point16 to = view->ClientToSketchPoint(QPointF(covered.bottomRight() + QPoint(1, 1)));
      state->rects.push_back({from.x, from.y, to.x, to.y});
    }
  }
  if (state->next < state->rects.size()) {
    if (rect) *rect = state->rects[state->next];
    ++state->next;
    return true;
  }
  delete state;
  *walk = nullptr;
  return false;
}

bool ShellHost::SketchPointAtScreen(int32_t x, int32_t y, uint32_t* point) {
  auto* view = static_cast<CVMRView*>(GetCurrentViewWindow());
  const QPoint global(x, y);
  QWidget* under = QApplication::widgetAt(global);
  // The topmost widget at the point has to be the viewport or a child of it. A spot where another
  // window lies over the view therefore gives false, even though it is within the view's bounds.
  if (!view || !under || (under != view->viewport() && !view->viewport()->isAncestorOf(under))) return false;
  const Point16 at = view->ClientToSketchPoint(QPointF(view->viewport()->mapFromGlobal(global)));
  if (point) *point = uint32_t(uint16_t(at.x)) | (uint32_t(uint16_t(at.y)) << 16);
  return true;
}

bool ShellHost::GetLastPointerInSketch(float* x, float* y, float* pressure) {
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  CVMRView* view = document ? document->GetDocumentView() : nullptr;
  return view && view->GetLastPointerInSketch(x, y, pressure);
}

void ShellHost::HandleInkStroke(int phase) {
  // Ink may end from outside the view (another tool chosen): the front sketch is then the one inked.
  CurrentSketchScope scope(CurrentSketch() ? CurrentSketch() : ActiveSketch());
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  ::HandleInkStroke(document ? document->GetDocumentView() : nullptr, phase);
}

int ShellHost::DrainInkPoints(int mode) {
  // Ink may end from outside the view (another tool chosen): the front sketch is then the one inked.
  CurrentSketchScope scope(CurrentSketch() ? CurrentSketch() : ActiveSketch());
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  // The leading :: names the free function that takes a view; the plain name would find this
  // method instead.
  return ::DrainInkPoints(document ? document->GetDocumentView() : nullptr, mode);
}

void ShellHost::DrawWetInkStroke(int final) {
  // Ink may end from outside the view (another tool chosen): the front sketch is then the one inked.
  CurrentSketchScope scope(CurrentSketch() ? CurrentSketch() : ActiveSketch());
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  ::DrawWetInkStroke(document ? document->GetDocumentView() : nullptr, final);
}

void ShellHost::SendMainWindowCommand(uint32_t command) {
  if (auto* frame = dynamic_cast<CMainFrame*>(mainWindow_)) frame->OnCommand(int(command), 0);
}

// True means that the engine's handler took the key. False covers a combination without a code, no
// handler set, and a handler that declined.
bool ShellHost::TranslateSketchKey(int key, uint32_t modifiers) {
  const int code = SketchKeyCode(key, modifiers);
  if (!code || !keyHandler_) return false;
  CurrentSketchScope scope(ActiveSketch());
  return keyHandler_(code, (modifiers & Qt::ShiftModifier) ? 1 : 0);
}

bool ShellHost::IsLeftButtonStillDown() {
  // The button state as of the input delivered so far (Qt's left button is the primary one, swapped or not).
  return QGuiApplication::mouseButtons() & Qt::LeftButton;
}

// Reads the arrow keys that eventFilter has recorded, so it knows of presses delivered so far.
// Opposite keys cancel out: Left and Right together give horizontal 0. The return value is still
// true then, because it tells whether an arrow is held, not whether there is a direction.
bool ShellHost::PollArrowKeys(int* horizontal, int* vertical) {
  *horizontal = (heldKeys_.contains(Qt::Key_Right) ? 1 : 0) - (heldKeys_.contains(Qt::Key_Left) ? 1 : 0);
  *vertical = (heldKeys_.contains(Qt::Key_Down) ? 1 : 0) - (heldKeys_.contains(Qt::Key_Up) ? 1 : 0);
  return heldKeys_.contains(Qt::Key_Left) || heldKeys_.contains(Qt::Key_Right) || heldKeys_.contains(Qt::Key_Up) ||
         heldKeys_.contains(Qt::Key_Down);
}

// The way from a sketch to its document object. The cast is made only after documents_ confirms
// that the document is still held; a null sketch, no document list or a document no longer held
// gives null, which the callers test for.
CVMRAppDoc* ShellHost::DocumentOf(const Sketch* sketch) const {
  if (!sketch || !documents_ || !documents_->Holds(sketch->hostDocument)) return nullptr;
  return static_cast<CVMRAppDoc*>(sketch->hostDocument);
}

void ShellHost::ForEachOpenDocument(OpenDocumentCallback callback, void* context) {
  if (!documents_) return;
  // A copy: the callback may close documents.
  const std::vector<CVMRAppDoc*> open = documents_->documents();
  for (CVMRAppDoc* document : open) {
    // Asked again for each entry, since an earlier callback may have closed this document.
    // Documents without an engine document are passed over.
    if (!documents_->Holds(document) || !document->engineDocument()) continue;
    callback(document->engineDocument(), document->frontPage(), context);
  }
}

// Takes the engine's document, not the host document that the methods below take, and so finds its
// owner by comparing pointers. An unknown document gives an empty title.
std::u16string ShellHost::GetDocumentTitle(void* document) const {
  if (!documents_) return {};
  for (CVMRAppDoc* open : documents_->documents())
    if (open->engineDocument() == document) return open->GetDocumentTitle().toStdU16String();
  return {};
}

void ShellHost::RebuildPageTabs(void* hostDocument) {
  if (documents_ && documents_->Holds(hostDocument)) static_cast<CVMRAppDoc*>(hostDocument)->RebuildPageTabs();
}

void ShellHost::UpdateDocumentFrameTitles(void* hostDocument) {
  if (documents_ && documents_->Holds(hostDocument))
    static_cast<CVMRAppDoc*>(hostDocument)->UpdateDocumentFrameTitles();
}

void ShellHost::InvalidateWholeDocumentViews(void* hostDocument) {
  if (documents_ && documents_->Holds(hostDocument))
    static_cast<CVMRAppDoc*>(hostDocument)->InvalidateDocumentViews(true, false);
}

void ShellHost::ScrollSketchTo(uint32_t origin) {
  Sketch* sketch = CurrentSketch();
  CVMRAppDoc* document = DocumentOf(sketch);
  if (!document) return;
  const int16_t x = int16_t(origin & 0xFFFF), y = int16_t(origin >> 16);
  // The right and bottom edges come first because they are worked out from the old left and top.
  // With left 100, right 500 and a new x of 140, right becomes 540 and the width stays 400. The
  // sum is made in double, so it cannot overflow before ToSketchCoord turns it back into a
  // coordinate.
  sketch->windowRect.right = ToSketchCoord(double(sketch->windowRect.right) + x - sketch->windowRect.left);
  sketch->windowRect.bottom = ToSketchCoord(double(sketch->windowRect.bottom) + y - sketch->windowRect.top);
  sketch->windowRect.left = x;
  sketch->windowRect.top = y;
  document->RepositionDocumentView();
}

void* ShellHost::GetCurrentViewWindow() {
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  return document ? document->GetDocumentView() : nullptr;
}

int ShellHost::GetCurrentSketchPort(DrawPort** port) {
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  if (!document || !document->GetDocumentViewPort(port)) {
    // The port is set to null on failure, so the caller is not left with a pointer from an earlier
    // call.
    if (port) *port = nullptr;
    return 0;
  }
  return 1;
}

void ShellHost::RedrawDocumentViews(Sketch* sketch, int paintNow) {
  if (CVMRAppDoc* document = DocumentOf(sketch)) {
    CurrentSketchScope scope(sketch);
    document->RedrawDocumentViews(paintNow != 0);
  }
}

void ShellHost::FadeDocumentTraces(Sketch* sketch) {
  if (CVMRAppDoc* document = DocumentOf(sketch)) {
    CurrentSketchScope scope(sketch);
    document->FadeDocumentTraces();
  }
}

void ShellHost::ClearDocumentTraceLayers(Sketch* sketch) {
  if (CVMRAppDoc* document = DocumentOf(sketch)) document->ClearDocumentTraceLayers();
}

int ShellHost::UpdateSketchVisibleRect(Sketch* sketch) {
  CVMRAppDoc* document = DocumentOf(sketch);
  CVMRView* view = document ? document->GetDocumentView() : nullptr;
  return view && view->UpdateSketchVisibleRect() ? 1 : 0;
}

void ShellHost::ScheduleScrollRangeUpdate(Sketch* sketch) {
  if (CVMRAppDoc* document = DocumentOf(sketch)) document->ScheduleScrollRangeUpdate();
}

void* ShellHost::GetDocumentView(void* hostDocument) {
  if (!documents_ || !documents_->Holds(hostDocument)) return nullptr;
  return static_cast<CVMRAppDoc*>(hostDocument)->GetDocumentView();
}

void ShellHost::ShowDocumentPage(void* hostDocument, int page) {
  if (documents_ && documents_->Holds(hostDocument)) static_cast<CVMRAppDoc*>(hostDocument)->ShowPage(page);
}

namespace {

VMRToolBar* ToolPaletteOf(QMainWindow* window) {
  // The empty name matches a child of whatever name, but just direct children are searched: a
  // palette placed under another parent would not be found.
  return window ? window->findChild<VMRToolBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

// The event is posted, so the palette refreshes from the event loop once the engine code that
// asked for it has returned.
void ShellHost::PostToolPaletteRefresh() {
  if (VMRToolBar* palette = ToolPaletteOf(mainWindow_))
    QCoreApplication::postEvent(palette, new QEvent(ToolPaletteRefreshEvent()));
}

void ShellHost::SetToolPaletteHidden(int hide) {
  VMRToolBar* palette = ToolPaletteOf(mainWindow_);
  // isHidden tells whether the palette itself was hidden. isVisible would also be false while the
  // main window is not shown, and the comparison would then go wrong.
  if (!palette || palette->isHidden() == (hide != 0)) return;
  // Showing the palette must not take the activation away from the document the user is working
  // in.
  palette->setAttribute(Qt::WA_ShowWithoutActivating);
  palette->setVisible(hide == 0);
}

void ShellHost::SetMotionBarHidden(int hide) {
  auto* frame = dynamic_cast<CMainFrame*>(mainWindow_);
  // A bar not made yet is hidden.
  if (!frame || (hide != 0 && !frame->motionBarIfMade())) return;
  // Asking for the bar makes it when there is none, which is why the test above looks at
  // motionBarIfMade before hiding.
  CMotionBar* bar = frame->motionBar();
  if (bar->isHidden() == (hide != 0)) return;
  bar->setAttribute(Qt::WA_ShowWithoutActivating);
  bar->setVisible(hide == 0);
}

void ShellHost::SetViewCursor(int kind) {
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  if (CVMRView* view = document ? document->GetDocumentView() : nullptr) view->SetViewCursor(kind);
}

void ShellHost::ShowStatusMessage(bool now) {
  RefreshStatusPrompt();
  if (now) FlushPendingStatusPrompt();
}

void ShellHost::ShowWaitCursor(bool on) {
  // Qt keeps override cursors on a stack. This test lets repeated calls with true push one cursor,
  // so a single call with false takes it off again; the calls are not counted.
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void* ShellHost::OpenProgressDialog(const std::u16string& text, int32_t range, bool canCancel) {
  // Without a QApplication there can be no window. The null returned is unknown to
  // StepProgressDialog, which then answers true, so the work goes on without a display.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  auto* dialog = new DelayDialog(Text(text), range, canCancel, mainWindow_);
  // CloseProgressDialog deletes the window, so Qt must not delete it when it is closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  if (mainWindow_) {
    dialog->move(mainWindow_->frameGeometry().center() - dialog->rect().center());
    // The main window keeps the wait cursor; the progress window has the normal one over its Cancel.
    mainWindow_->setCursor(Qt::WaitCursor);
    dialog->setCursor(Qt::ArrowCursor);
    // Disabling the main window disables the windows it owns as well: the progress window is enabled again.
    mainWindow_->setEnabled(false);
    dialog->setEnabled(true);
  }
  progressDialogs_.push_back(dialog);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  // Lets the new window paint before the long work starts; user input stays queued for the first
  // step.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return dialog;
}

bool ShellHost::StepProgressDialog(void* window, int32_t position) {
  const auto found = std::find(progressDialogs_.begin(), progressDialogs_.end(), static_cast<DelayDialog*>(window));
  // The pointer is compared with the list before it is used. A window that is null or already
  // closed answers true, which tells the caller to carry on.
  if (found == progressDialogs_.end()) return true;
  DelayDialog* dialog = *found;
  dialog->SetPosition(position);
  DelayDialog* outer = steppingDialog_;
  steppingDialog_ = dialog;
  // User input is delivered here as well, so that a click on Cancel gets through. While
  // steppingDialog_ is set, eventFilter drops the input meant for other windows.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  steppingDialog_ = outer;
  // The window may have gone while its input was handled.
  if (std::find(progressDialogs_.begin(), progressDialogs_.end(), dialog) == progressDialogs_.end()) return true;
  return dialog->keepGoing();
}

void ShellHost::CloseProgressDialog(void* window) {
  const auto found = std::find(progressDialogs_.begin(), progressDialogs_.end(), static_cast<DelayDialog*>(window));
  if (found == progressDialogs_.end()) return;
  DelayDialog* dialog = *found;
  // The entry and the stepping pointer go before the delete, so that events during the window's
  // destruction do not lead back to it.
  progressDialogs_.erase(found);
  if (steppingDialog_ == dialog) steppingDialog_ = nullptr;
  delete dialog;
  // Progress windows can be nested. The main window stays disabled until the last one has closed;
  // closing the inner of two changes nothing for it.
  if (progressDialogs_.empty() && mainWindow_) {
    mainWindow_->unsetCursor();
    mainWindow_->setEnabled(true);
    mainWindow_->activateWindow();
  }
}

int ShellHost::ToolPaletteVisible() const {
  VMRToolBar* palette = ToolPaletteOf(mainWindow_);
  return palette && !palette->isHidden() ? 1 : 0;
}

void ShellHost::ApplyDocumentWindowSize(void* hostDocument, int width, int height) {
  if (documents_ && documents_->Holds(hostDocument))
    static_cast<CVMRAppDoc*>(hostDocument)->ApplyDocumentWindowSize(width, height);
}

// Sees the application's events before their targets do; returning true keeps an event from its
// target. One key press can pass here several times, for the window and then for widgets, so what
// is recorded is a set and flags that bear repetition.
bool ShellHost::eventFilter(QObject* watched, QEvent* event) {
  // While a progress window handles its input, only it gets any.
  if (steppingDialog_ && IsUserInput(event->type()) && !WithinWindow(watched, steppingDialog_)) return true;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Kept for PollArrowKeys. Repeats are left out, as they say nothing new about which keys are
      // down.
      if (!key->isAutoRepeat() && IsArrowKey(key->key())) heldKeys_.insert(key->key());
      // A held arrow key moves the selection in the running nudge's own steps: its repeated presses would
      // count as taps.
      if (key->isAutoRepeat() && IsArrowKey(key->key()) && NudgeRunning()) return true;
      if (key->key() == Qt::Key_Shift && !key->isAutoRepeat() && EngineRunning()) SetShiftCommandState(1);
      if (interruptFlags_ & 1) {
        // A repeat comes from a key pressed earlier, perhaps the one that started the operation.
        // It is swallowed but does not count as an interrupt.
        if (key->isAutoRepeat()) return true;
        interrupted_ = true;
        // The widgets never saw this press, so its release is to be kept from them too, even when
        // it comes long after the check has ended.
        swallowKeyRelease_ = key->key();
        return true;
      }
      if ((interruptFlags_ & 4) && key->key() == Qt::Key_Escape) {
        interrupted_ = true;
        swallowKeyRelease_ = key->key();
        return true;
      }
      break;
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      // While a key is held, Qt can send releases marked as repeats; those leave the key recorded
      // as down.
      if (!key->isAutoRepeat()) heldKeys_.remove(key->key());
      if (key->key() == Qt::Key_Shift && !key->isAutoRepeat() && EngineRunning()) SetShiftCommandState(0);
      if (swallowKeyRelease_ && key->key() == swallowKeyRelease_ && !key->isAutoRepeat()) {
        swallowKeyRelease_ = 0;
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
      if ((interruptFlags_ & 2) && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        interrupted_ = true;
        swallowButtonRelease_ = true;
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (swallowButtonRelease_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        swallowButtonRelease_ = false;
        return true;
      }
      break;
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
    case QEvent::FocusOut:
      // Once the focus is elsewhere, the releases may never arrive here. Without this an arrow key
      // would count as held until it is pressed and released again.
      heldKeys_.clear();
      // The focus also moves between widgets of one window with Shift still down, so FocusOut
      // alone leaves the command state as it is.
      if (event->type() != QEvent::FocusOut && EngineRunning()) SetShiftCommandState(0);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// --- colours and the clipboard's text ---

int ShellHost::PickColor(uint32_t initial, int hasInitial, uint32_t* chosen) {
  auto* frame = dynamic_cast<CMainFrame*>(mainWindow_);
  if (!frame || !chosen) return 0;
  // Just the low 24 bits make up the colour; without an initial colour the picker starts at 0,
  // black.
  uint32_t colour = hasInitial ? initial & 0xFFFFFF : 0;
  // The caller's value is written only after a colour was picked; otherwise it stays as it was.
  if (!frame->PickColor(&colour, frame)) return 0;
  *chosen = colour;
  return 1;
}

int ShellHost::FindFontIndexByFace(const std::u16string& face) { return fonts_.FindFontIndexByFace(face); }
int ShellHost::FindFirstInstalledFace(const std::u16string& faces) { return fonts_.FindFirstInstalledFace(faces); }
std::u16string ShellHost::FontTableFace(int position) { return fonts_.Face(position); }
uint16_t ShellHost::FontTableFlags(int position) { return fonts_.Flags(position); }

bool ShellHost::ShowFormatBar(bool show) {
  auto* frame = dynamic_cast<CMainFrame*>(mainWindow_);
  return frame ? frame->ShowFormatBar(show) : false;
}

void ShellHost::RevealTextFormatBar() {
  if (auto* frame = dynamic_cast<CMainFrame*>(mainWindow_)) frame->RevealFormatBar();
}

int32_t ShellHost::GetClipboardText(int kind, void** data, uint32_t* size, int* language) {
  return ReadClipboardText(kind, data, size, language, GetLanguageIndex());
}

void ShellHost::PutDataOnClipboard(ClipboardTextRecord* text, uint32_t size, void* data) {
  PutTextDataOnClipboard(text, size, data);
  CMainFrame::UpdateClipboardState();
}

int ShellHost::TrackFormattedPopupMenu(uint32_t sketchPoint, int count, int checked, void* object) {
  CVMRAppDoc* document = DocumentOf(CurrentSketch());
  CVMRView* view = document ? document->GetDocumentView() : nullptr;
  if (!view || !object || count <= 0) return 0;
  CMfsMenu menu(view);
  QAction* checkedItem = nullptr;
  // Items are numbered from 1, which leaves 0 free to mean that nothing was chosen. An item that
  // cannot be made ends the list, and the menu opens with those before it.
  for (int item = 1; item <= count; ++item) {
    QAction* action = menu.AppendMfsItem(item, BuildReferenceDisplay(item, static_cast<GObj*>(object)));
    if (!action) break;
    if (item == checked) {
      action->setCheckable(true);
      action->setChecked(true);
      checkedItem = action;
    }
  }
  if (menu.actions().isEmpty()) return 0;
  const Point16 point = {int16_t(sketchPoint & 0xFFFF), int16_t(sketchPoint >> 16)};
  const QPoint at = view->viewport()->mapToGlobal(view->SketchPointToClient(point));
  // Idle steps go on while the menu is open; the checked item opens under the point.
  QTimer tick;
  tick.setInterval(kModalTickMs);
  QObject::connect(&tick, &QTimer::timeout, [this] {
    if (!modalMessage_ && ActiveSketch()) RunIdleStep(0);
  });
  tick.start();
  QAction* chosen = menu.ExecChoice(at, checkedItem);
  return chosen ? chosen->data().toInt() : 0;
}

// Maps the locale's code set to an index in kCodePageTable by way of its code page: "ISO-8859-2"
// leads to page 28592 and then to that page's position. A name not listed, such as "UTF-8", or a
// page the table lacks gives kEncodingWindowsLatin.
int ShellHost::GetLanguageIndex() {
  const QByteArray codeSet = QByteArray(nl_langinfo(CODESET)).toUpper();
  for (const CodeSetPage& entry : kCodeSetPages) {
    if (codeSet != entry.name) continue;
    for (int index = 0; index < kEncodingCount; ++index)
      if (kCodePageTable[size_t(index)].codePage == entry.codePage) return index;
  }
  return kEncodingWindowsLatin;
}

bool ShellHost::IsCodePageInstalled(int codePageIndex) {
  if (codePageIndex < 0 || codePageIndex >= kEncodingCount) return false;
  const uint32_t codePage = kCodePageTable[size_t(codePageIndex)].codePage;
  // A table entry with page 0 counts as not installed, without the system being asked.
  return codePage != 0 && IsCodePageAvailable(codePage);
}

ResultCode ShellHost::OpenLink(const std::u16string* name, const std::u16string& link, int origin) {
  return OpenLinkWith(linkSinks_, name, link, origin);
}

// Gives the address of the help folder with "/" at its end, so that a page's name can follow
// directly. When the folder does not exist the result is empty.
std::u16string ShellHost::HelpFolderUrl() {
  std::u16string folder;
  const std::u16string wanted = ProgramFolder().toStdU16String() + GroupString(kHelpTextGroup, kHelpFolderText);
  if (!NormalizePath(folder, wanted) || !QFileInfo(QString::fromStdU16String(folder)).isDir()) return {};
  std::u16string prefix(FindResourceString(kStringHelpUrlPrefix));
  // An empty or single-space prefix means a plain file URL, with special characters encoded.
  // Another prefix is put before the path as it stands.
  if (prefix.empty() || prefix == u" ") {
    QString url = QUrl::fromLocalFile(QString::fromStdU16String(folder)).toString(QUrl::FullyEncoded);
    if (!url.endsWith(u'/')) url += u'/';
    return url.toStdU16String();
  }
  if (folder.empty() || folder.back() != u'/') folder += u'/';
  return prefix + folder;
}

ResultCode ShellHost::CopySupportFile(const std::u16string& name, const std::u16string& folder,
                                      const std::u16string& target) {
  const QString programFolder = QCoreApplication::applicationDirPath();
  if (programFolder.isEmpty()) return kResultNoProgramFile;
  const QString supportFolder = QString::fromStdU16String(std::u16string(FindResourceString(kStringSupportFolder)));
  const QString source = QDir(QDir(programFolder).filePath(supportFolder)).filePath(QString::fromStdU16String(name));
  if (!QFileInfo(source).isFile()) return kResultSupportFileMissing;
  const QString destination = QDir(QString::fromStdU16String(folder)).filePath(QString::fromStdU16String(target));
  // The copy is made beside the target and then takes its place.
  const QString temporary = destination + QStringLiteral(".part");
  // QFile::copy does not overwrite, so a ".part" file left by an interrupted run would make the
  // copy fail.
  QFile::remove(temporary);
  if (!QFile::copy(source, temporary)) return kResultSupportFileNotWritten;
  // QFile::rename does not replace an existing file either. The old target is removed only now,
  // with the copy complete, so a copy that fails leaves it in place.
  QFile::remove(destination);
  if (!QFile::rename(temporary, destination)) {
    QFile::remove(temporary);
    return kResultSupportFileNotWritten;
  }
  return 0;
}

// Fills the record for a picture about to be dropped or pasted. A picture already in the record is
// used as it is; otherwise the clipboard is asked, which may also change the kind from the picture
// genus set at the start. The result is 1 with the picture and its size in the record, or 0 with a
// null picture.
int ShellHost::GetClipboardDropData(ClipboardDropData* record) {
  if (!record) return 0;
  record->kind = int32_t(ToU32(GenusTable[ToU32(Genus::kPicture)].StableGenusId));
  auto* picture = static_cast<PictureHolder*>(record->picture);
  if (!picture) {
    // Asks for the keys held at this moment, not those of the last event handled, which may be out
    // of date by now.
    const bool alt = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    picture = FirstClipboardPicture(alt ? 1 : 0, &record->kind, &record->error);
  }
  // The holder points to a pointer, and both have to be set. On failure the holder is freed and
  // the record cleared, so that the caller does not meet the freed one.
  if (!picture || !*picture) {
    FreePictureHolder(picture);
    record->picture = nullptr;
    return 0;
  }
  if (record->transparentColour) {
    const Colorref key = *record->transparentColour & 0xFFFFFF;
    MakeColourTransparent(&key, *picture);
  }
  record->picture = picture;
  record->width = (*picture)->width;
  record->height = (*picture)->height;
  return 1;
}
