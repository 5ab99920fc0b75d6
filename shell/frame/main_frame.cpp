#include "shell/frame/main_frame.h"
#include "shell/frame/motion_controller_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

#include <algorithm>

#include "dialogs/commands/text_style_dialog.h"
#include "dialogs/documents/script_view.h"
#include "dialogs/windows/dialog_holds.h"
#include "dialogs/windows/splash_window.h"
#include "foundation/file_paths.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_links.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/construction_recipes.h"
#include "interact/custom_tools/tool_define.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/menu_item_services.h"
#include "interact/menus/menu_support.h"
#include "interact/tools/toolbox.h"
#include "model/engine_defaults.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/next_random.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/tool_list.h"
#include "motion/motion_engine.h"
#include "platform/back_buffers.h"
#include "platform/time_stamp.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "resources/string_table.h"
#include "shell/app/app_document.h"
#include "shell/app/document_template.h"
#include "shell/app/quit_on_expose.h"
#include "shell/app/shell_host.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/dock_context.h"
#include "shell/frame/font_menu.h"
#include "shell/frame/format_bar.h"
#include "shell/frame/frame_command_entries.h"
#include "shell/frame/mfs_edit_bar.h"
#include "shell/frame/popup_items.h"
#include "shell/frame/tool_palette.h"
#include "shell/view/sketch_view.h"
#include "storage/clipboard_formats.h"
#include "storage/links.h"
#include "storage/preferences_dialog.h"
#include "text/editor/editor_key_codes.h"
#include "text/styles/current_text_format.h"

namespace {

constexpr int kMenuCommandFirst = 0x9000;
constexpr int kMenuCommandLast = 0xAFFF;
constexpr int kCustomTransformFirst = 3201;
constexpr int kCustomTransformLast = 3456;
constexpr int kMenuTickMs = 20;
constexpr int kRedoKind = 25;
constexpr int kQuitKind = 15;
constexpr int kFrameTimerMs = 1000;
// The floating script view's place inside the window's top right corner.
constexpr int kScriptViewRightInset = 27;
constexpr int kScriptViewTopInset = 47;
constexpr int kScreenSaverReplyMs = 100;
constexpr int kCustomToolFirst = 3000;
constexpr int kCustomToolLast = 3199;
constexpr uint32_t kStringNewCustomTool = 1379;
constexpr uint32_t kStringChooseTool = 1382;
constexpr uint32_t kStringDocumentFilter = 1439;
// The texts of New Sketch, Open, Quit and About (string group 1).
constexpr int kQuitText = 46;
constexpr int kOpenText = 47;
constexpr int kNewSketchText = 66;
constexpr int kAboutText = 86;
// The command kind of About, whose status prompt the About item shows in every Help menu.
constexpr int kAboutKind = 32;
constexpr char kWindowItemProperty[] = "vmrWindowItem";
constexpr char kRecentItemProperty[] = "vmrRecentFile";

// The Arc Sector and Arc Segment items follow the state of the slot whose item carries them, for one arc or
// several alike.
void UpdateArcInteriorItems(QMenu* menu, int depth = 0) {
  if (!menu || depth > 4) return;
  const int slot = ArcInteriorSlot();
  const bool enabled = slot != kNoSlot && CommandEntries().IsSlotEnabled(slot);
  for (QAction* action : menu->actions()) {
    const uint32_t id = action->data().toUInt();
    if (id == kArcSectorItemId || id == kArcSegmentItemId) action->setEnabled(enabled);
    if (action->menu()) UpdateArcInteriorItems(action->menu(), depth + 1);
  }
}

QColor ColourOf(uint32_t rgb) { return QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF)); }
uint32_t RgbOf(const QColor& colour) {
  return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

// Asks the desktop's screen saver service; false when there is none.
bool DesktopScreenSaverActive() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
      QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, kScreenSaverReplyMs);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().toBool();
}

// The program's colour chooser.
bool RunColorDialog(QColor* colour, QWidget* owner) {
  QColorDialog dialog(*colour, owner);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  *colour = dialog.selectedColor();
  return true;
}

bool ShiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

QString Group(int group, int index) { return QString::fromStdU16String(GroupString(group, index)); }

// The help links: the Help menu's label/link pairs, and the help topic of the menus.
constexpr int kHelpLinkGroup = 22;
constexpr int kMenuHelpLink = 51;

constexpr int kToolPaletteFirstCommand = kToolPaletteCommandBase + 1;
constexpr int kToolPaletteLastCommand = kToolPaletteCommandBase + 17;

// The commands see the palette through the program's host.
// The text style a command toggles: a word of the text format and its value.
struct TextStyleCommand {
  int id;
  int word;
  int value;
};
constexpr TextStyleCommand kTextStyleCommands[] = {
    {kCommandSegmentOverbar, kStyleOvermark, 2},
    {kCommandSegmentOverbar + 1, kStyleOvermark, 3},
    {kCommandSegmentOverbar + 2, kStyleOvermark, 4},
    {kCommandArcOverbar, kStyleOvermark, 5},
    {kCommandBold, kStyleWeight, 2},
    {kCommandItalic, kStyleSlant, 2},
    {kCommandUnderline, kStyleUnderline, 2},
};

const TextStyleCommand* TextStyleCommandOf(int id) {
  for (const TextStyleCommand& command : kTextStyleCommands)
    if (command.id == id) return &command;
  return nullptr;
}

CMainFrame* FrameOfHost() {
  auto* host = dynamic_cast<ShellHost*>(&Host());
  return host ? dynamic_cast<CMainFrame*>(host->mainWindow()) : nullptr;
}

CommandLinkOps ToolPaletteLinks() {
  CommandLinkOps ops = InstalledCommandLinkOps();
  ops.ToolboxVisible = [] {
    auto* host = dynamic_cast<ShellHost*>(&Host());
    return host ? host->ToolPaletteVisible() : 0;
  };
  ops.ShowToolbox = [](int show) { Host().SetToolPaletteHidden(show ? 0 : 1); };
  // The text palette is the format bar.
  ops.TextPaletteVisible = [] {
    CMainFrame* frame = FrameOfHost();
    return frame && frame->formatBarVisible() ? 1 : 0;
  };
  ops.ShowTextPalette = [](int show) {
    if (CMainFrame* frame = FrameOfHost()) frame->ShowFormatBar(show != 0);
  };
  return ops;
}

}  // namespace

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
  setAcceptDrops(true);
  // The off-screen back buffers that shade colour meshes: OpenGL only where it works, the software one always.
  if (LivePreferences().meshBackEnd == 2 && !CreateGLBackBufferWindow()) {
    PreferencesRecord preferences = LivePreferences();
    preferences.meshBackEnd = 1;
    InstallLivePreferences(preferences);
  }
  CreateD3DBufferWindow();
  statusBar()->showMessage(QString());
  BuildNoDocumentMenus();
  // The text style commands' keys: Ctrl+B, Ctrl+I and Ctrl+U; Alt+> or Alt+. one size up, Alt+< or Alt+, one
  // size down.
  const auto alt = uint32_t(Qt::AltModifier), altShift = uint32_t(Qt::AltModifier | Qt::ShiftModifier);
  SetFrameAccelerators({{Qt::Key_B, uint32_t(Qt::ControlModifier), uint32_t(kCommandBold)},
                        {Qt::Key_I, uint32_t(Qt::ControlModifier), uint32_t(kCommandItalic)},
                        {Qt::Key_U, uint32_t(Qt::ControlModifier), uint32_t(kCommandUnderline)},
                        {Qt::Key_Greater, altShift, uint32_t(kCommandIncreaseSize)},
                        {Qt::Key_Greater, alt, uint32_t(kCommandIncreaseSize)},
                        {Qt::Key_Period, alt, uint32_t(kCommandIncreaseSize)},
                        {Qt::Key_Less, altShift, uint32_t(kCommandDecreaseSize)},
                        {Qt::Key_Less, alt, uint32_t(kCommandDecreaseSize)},
                        {Qt::Key_Comma, alt, uint32_t(kCommandDecreaseSize)}});
  // The format bar follows the Text Style command's tool-bar slot.
  MenuItemServiceOps menuItems = InstalledMenuItemServiceOps();
  menuItems.EnableToolBarButton = [](int, int enabled) {
    if (CMainFrame* frame = FrameOfHost()) frame->SetTextStyleSlotEnabled(enabled != 0);
  };
  menuItemServices_ = std::make_unique<MenuItemServiceOpsInstaller>(menuItems);
  mirror_ = std::make_unique<MenuMirror>(this, [this](uint32_t id) { OnCommand(int(id), 0); });
  // A new build of the engine's menus shows at once while a document is active.
  mirror_->SetBarChanged([this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (activeChild()) ShowMenus(DocumentMenus());
        },
        Qt::QueuedConnection);
  });
  ShowMenus(noDocumentMenus_);
  connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) { OnSubWindowActivated(window); });
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [] { UpdateClipboardState(); });
  menuTimer_.setInterval(kMenuTickMs);
  connect(&menuTimer_, &QTimer::timeout, this, [this] { MenuTimerProc(GetTickCount()); });
  // The file dialogs keep the engine's idle work going with the menus' tick.
  if (documents_) documents_->docManager().SetModalTick([this] { MenuTimerProc(GetTickCount()); });
  frameTimer_.setInterval(kFrameTimerMs);
  connect(&frameTimer_, &QTimer::timeout, this, &CMainFrame::OnFrameTimer);
  frameTimer_.start();
  // The tool palette over the built-in toolbox; a toolbox that shows nothing ends the program.
  palette_ = new VMRToolBar(this);
  palette_->SetCommandSink([this](int id) { OnCommand(id, 0); });
  addToolBar(Qt::LeftToolBarArea, palette_);
  toolboxResult_ = InstallToolboxLayout(NewDefaultToolboxLayout(), &previousToolbox_);
  if (toolboxResult_ == kResultBadToolboxLayout || toolboxResult_ == kResultEmptyToolboxLayout)
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  LayoutToolPalette(palette_);
  previousLinks_ = std::make_unique<CommandLinkOps>(InstallCommandLinkOps(ToolPaletteLinks()));
  if (documents_) {
    documents_->SetRecentFileHook(
        [](void* frame, const QString& path) {
          auto* self = static_cast<CMainFrame*>(frame);
          self->recentFiles_.Add(path);
          self->RebuildRecentFileItems();
        },
        this);
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    QWidget* dialog = openDialog_ && openDialog_->isVisible() && openDialogRunsModally_ ? openDialog_.data() : nullptr;
    if (state != Qt::ApplicationActive) {
      // Leaving the program while a semi-modal dialog runs: only the dialog takes input when it comes back.
      if (state == Qt::ApplicationInactive && dialog) {
        setEnabled(false);
        dialog->setEnabled(true);
      }
      return;
    }
    // Coming back to the program makes the active document's page the front sketch again, and an open
    // semi-modal dialog the active window.
    if (CChildFrame* child = activeChild()) child->appDocument()->Activate(false);
    if (dialog) dialog->activateWindow();
  });
  // The start-up splash greets the user while the program starts.
  ShowSplashWindow(this, kSplashStartMode);
  CreateTextStyleActions();
  motionBarServices_ = std::make_unique<MotionBarServicesScope>();
  resize(1024, 768);
  FitToScreen();
  CreateScriptView();
  created_ = true;
}

namespace {

// The frame whose script view the installed operations drive, made on the first operation that needs it.
CMainFrame* gScriptViewMaker = nullptr;

const ScriptViewOps& ScriptViewBarOps() {
  static const ScriptViewOps ops = ScriptViewWindowOps();
  return ops;
}

void MakeScriptView() {
  if (gScriptViewMaker) gScriptViewMaker->scriptView();
}

// The window's menu of its bars and docked windows names the script view too: it is made before that menu.
class CScriptViewBeforeBarMenu : public QObject {
 public:
  explicit CScriptViewBeforeBarMenu(CMainFrame* frame) : QObject(frame), frame_(frame) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == frame_ && event->type() == QEvent::ContextMenu) frame_->scriptView();
    return false;
  }

 private:
  CMainFrame* frame_;
};

ScriptViewOps DeferredScriptViewOps() {
  ScriptViewOps ops = ScriptViewBarOps();
  // A view not made yet is hidden.
  ops.ShowScriptView = [](int show) {
    MakeScriptView();
    ScriptViewBarOps().ShowScriptView(show);
  };
  ops.SetScriptViewTitle = [](const char16_t* title) {
    MakeScriptView();
    ScriptViewBarOps().SetScriptViewTitle(title);
  };
  ops.SetScriptViewMode = [](int script, int32_t rows, const char16_t* comment) {
    MakeScriptView();
    ScriptViewBarOps().SetScriptViewMode(script, rows, comment);
  };
  ops.ResetScriptStepList = [](int32_t rows) {
    MakeScriptView();
    ScriptViewBarOps().ResetScriptStepList(rows);
  };
  ops.ScrollScriptStepIntoView = [](int32_t row) {
    MakeScriptView();
    ScriptViewBarOps().ScrollScriptStepIntoView(row);
  };
  ops.UpdateScriptApplyControls = [] {
    MakeScriptView();
    ScriptViewBarOps().UpdateScriptApplyControls();
  };
  ops.GetScriptComment = [](std::u16string* comment) {
    MakeScriptView();
    return ScriptViewBarOps().GetScriptComment(comment);
  };
  return ops;
}

}  // namespace

void CMainFrame::CreateScriptView() {
  // The view itself is made when first needed; until then its operations find none and make it.
  scriptViewPlace_ = geometry();
  previousScriptViewMaker_ = gScriptViewMaker;
  gScriptViewMaker = this;
  installEventFilter(new CScriptViewBeforeBarMenu(this));
  previousScriptView_ = std::make_unique<ScriptViewOps>(InstallScriptViewOps(DeferredScriptViewOps()));
}

CScriptView* CMainFrame::scriptView() {
  if (scriptView_) return scriptView_;
  scriptView_ = new CScriptView(this);
  scriptView_->setAllowedAreas(Qt::NoDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, scriptView_);
  scriptView_->setFloating(true);
  scriptViewDocking_ = new CVmrDockContext(scriptView_);
  // The floating bar stands inside the window's top right corner as the window first stood.
  const QRect frame = scriptViewPlace_;
  scriptView_->move(frame.right() - kScriptViewRightInset - scriptView_->width(), frame.top() + kScriptViewTopInset);
  scriptView_->hide();
  return scriptView_;
}

QRect CMainFrame::FittedToArea(const QRect& wanted, const QRect& available) {
  if (available.isEmpty()) return wanted;
  QRect fitted(wanted.topLeft(), wanted.size().boundedTo(available.size()));
  if (fitted.right() > available.right()) fitted.moveRight(available.right());
  if (fitted.bottom() > available.bottom()) fitted.moveBottom(available.bottom());
  if (fitted.left() < available.left()) fitted.moveLeft(available.left());
  if (fitted.top() < available.top()) fitted.moveTop(available.top());
  return fitted;
}

void CMainFrame::FitToScreen() {
  const QScreen* display = screen();
  if (!display) return;
  // The frame's border and title bar are known once shown; before that the window's own rectangle stands
  // for them.
  const QRect frame = frameGeometry();
  const QRect inner = geometry();
  const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
  const QRect fitted = FittedToArea(frame, display->availableGeometry());
  if (fitted == frame) return;
  setGeometry(fitted.marginsRemoved(border));
}

void CMainFrame::CreateTextStyleActions() {
  // The overbar commands: actions of the window, run by the bar of text commands and shortcuts.
  for (int id = kCommandSegmentOverbar; id <= kCommandArcOverbar; ++id) {
    auto* action = new QAction(this);
    action->setData(id);
    action->setCheckable(true);
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] {
      RunTextStyleCommand(id);
      // The check mark follows the text, not the click.
      SyncFormatBarNow();
    });
    addAction(action);
    textStyleActions_.append(action);
  }
}

CFormatBar* CMainFrame::formatBar() {
  if (formatBar_) return formatBar_;
  auto* host = dynamic_cast<ShellHost*>(&Host());
  CFormatBar::Frame frame;
  frame.colourPopup = [this](const QPoint& at, bool checkMode, uint32_t current, uint32_t* chosen) {
    CurrentSketchScope scope(ActiveSketch());
    return RunColourPopup(at, checkMode, current, chosen);
  };
  frame.pickColour = [this](uint32_t* colour) { return PickColor(colour, this); };
  frame.portTextColour = [] {
    CurrentSketchScope scope(ActiveSketch());
    uint32_t colour = 0;
    StyleColourOrDefault(nullptr, &colour);
    return colour;
  };
  frame.command = [this](int id) { OnCommand(id, 0); };
  frame.returnFocus = [this] {
    if (CChildFrame* child = activeChild()) {
      child->setFocus();
    } else {
      setFocus();
    }
  };
  frame.inFrontSketch = [this](const std::function<void()>& step) {
    CurrentSketchScope scope(ActiveSketch());
    step();
  };
  formatBar_ = new CFormatBar(host ? &host->fontTable() : nullptr, std::move(frame), this);
  formatBar_->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
  addToolBar(Qt::BottomToolBarArea, formatBar_);
  formatBar_->hide();
  // Among the window's bars in the place it takes when made with the window: before the motion bar.
  if (motionBar_) formatBar_->stackUnder(motionBar_);
  connect(formatBar_->toggleViewAction(), &QAction::triggered, this, [this](bool shown) {
    if (shown) formatBarWanted_ = true;
  });
  connect(formatBar_, &QToolBar::visibilityChanged, this, [this](bool visible) {
    // The user closed the bar (its floating frame, say): it stays hidden until asked for again.
    if (visible || !created_ || formatBarSuppress_) return;
    formatBarSuppress_ = true;
    formatBarWanted_ = false;
    formatBarSuppress_ = false;
  });
  return formatBar_;
}

bool CMainFrame::formatBarVisible() const { return formatBar_ && formatBar_->isVisible(); }

CMotionBar* CMainFrame::motionBar() {
  if (motionBar_) return motionBar_;
  motionBar_ = new CMotionBar(this);
  motionBar_->hide();
  // First in the top bars, and among the window's bars after the format bar and before the notation bar, as
  // when made with the window.
  QToolBar* firstOnTop = nullptr;
  for (QToolBar* bar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
    if (bar != motionBar_ && toolBarArea(bar) == Qt::TopToolBarArea) {
      firstOnTop = bar;
      break;
    }
  }
  if (firstOnTop) {
    insertToolBar(firstOnTop, motionBar_);
  } else {
    addToolBar(Qt::TopToolBarArea, motionBar_);
  }
  if (notationBar_) motionBar_->stackUnder(notationBar_);
  return motionBar_;
}

QMenu* CMainFrame::createPopupMenu() {
  formatBar();
  motionBar();
  return QMainWindow::createPopupMenu();
}

bool CMainFrame::ShowFormatBar(bool show) {
  if (!show) formatBarWanted_ = false;
  if (formatBarSuppress_) return true;
  if (!formatBar_ && !show) return false;
  const bool was = formatBar()->isVisible();
  if (was == show) return was;
  formatBarSuppress_ = true;
  if (show) {
    formatBar_->setAttribute(Qt::WA_ShowWithoutActivating);
    formatBar_->show();
  } else {
    formatBar_->hide();
  }
  formatBarSuppress_ = false;
  if (show) SyncFormatBarNow();
  return was;
}

void CMainFrame::RevealFormatBar() {
  if (formatBarWanted_ && (!formatBar_ || formatBar_->isHidden())) ShowFormatBar(true);
}

QAction* CMainFrame::textStyleAction(int id) const {
  for (QAction* action : textStyleActions_)
    if (action->data().toInt() == id) return action;
  return nullptr;
}

bool CMainFrame::RunTextStyleCommand(int id) {
  if (id == kCommandIncreaseSize || id == kCommandDecreaseSize) {
    Sketch* front = ActiveSketch();
    if (!front) return true;
    CurrentSketchScope scope(front);
    FlushCommandRefresh();
    TextStyle format{};
    if (!CurrentTextFormat().GetCurrentTextFormat(&format)) return true;
    const TextStyle change{};
    CurrentTextFormat().SetCurrentTextFormat(&change, ShiftHeld() ? 1 : 0, id == kCommandIncreaseSize ? 1 : -1);
    SyncFormatBarNow();
    return true;
  }
  const TextStyleCommand* command = TextStyleCommandOf(id);
  if (!command) return false;
  CurrentSketchScope scope(ActiveSketch());
  const FrameCommandEntries& entries = CommandEntries();
  const bool overbar = id >= kCommandSegmentOverbar && id <= kCommandArcOverbar;
  if (overbar && !entries.CaptionBeingEdited()) return true;
  entries.ToggleTextStyleWord(command->value, command->word, ShiftHeld() ? 1 : 0);
  return true;
}

void CMainFrame::SetTextStyleSlotEnabled(bool enabled) {
  if (textStyleSlotEnabled_ == enabled) return;
  textStyleSlotEnabled_ = enabled;
  SyncFormatBarNow();
}

void CMainFrame::UpdateTextStyleItems() {
  TextStyle format{};
  const bool has = CurrentTextFormat().GetCurrentTextFormat(&format) != 0;
  for (int id : {kCommandBold, kCommandItalic, kCommandUnderline, kCommandIncreaseSize, kCommandDecreaseSize})
    SetMenuItemEnabledById(uint32_t(id), has);
  for (const TextStyleCommand& command : kTextStyleCommands) {
    if (command.id < kCommandBold) continue;
    SetMenuItemCheckedById(uint32_t(command.id), has && format.word[command.word] >= 2);
  }
}

void CMainFrame::SyncFormatBarNow() {
  Sketch* front = ActiveSketch();
  CurrentSketchScope scope(front);
  // The overbar commands follow the edited text.
  const bool editing = front && CommandEntries().CaptionBeingEdited();
  TextStyle format{};
  const bool hasFormat = editing && CurrentTextFormat().GetCurrentTextFormat(&format);
  for (QAction* action : textStyleActions_) {
    const TextStyleCommand* command = TextStyleCommandOf(action->data().toInt());
    if (action->isEnabled() != editing) action->setEnabled(editing);
    const bool checked = hasFormat && command && format.word[command->word] == command->value;
    if (action->isChecked() != checked) action->setChecked(checked);
  }
  // The notation bar serves the caption being edited: it goes when the editing ends.
  if (!editing && notationBar_ && notationBar_->isVisible()) notationBar_->hide();
  if (!formatBar_ || !formatBar_->isVisible()) return;
  SyncFormatBar(formatBar_, front != nullptr && textStyleSlotEnabled_);
  // The notation bar's button: for the caption being edited, checked while the bar shows.
  for (QAction* action : formatBar_->actions()) {
    if (action->data().toInt() != kCommandTextBar) continue;
    if (!action->isCheckable()) action->setCheckable(true);
    if (action->isEnabled() != editing) action->setEnabled(editing);
    const bool shown = notationBar_ && notationBar_->isVisible();
    if (action->isChecked() != shown) action->setChecked(shown);
  }
}

void CMainFrame::ToggleNotationBar() {
  {
    CurrentSketchScope scope(ActiveSketch());
    if (!CommandEntries().CaptionBeingEdited()) return;
  }
  if (!notationBar_) {
    notationBar_ = new CMfsEditBar([this](int id, QWidget* button) { OnNotationBarCommand(id, button); }, this);
    notationBar_->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // The first time beside the format bar; afterwards where the user put it.
    addToolBar(toolBarArea(formatBar()), notationBar_);
    notationBar_->setAttribute(Qt::WA_ShowWithoutActivating);
    notationBar_->show();
  } else {
    notationBar_->setVisible(!notationBar_->isVisible());
  }
  SyncFormatBarNow();
}

void CMainFrame::OnNotationBarCommand(int id, QWidget* button) {
  symbolAnchor_ = id == kCommandSymbolPopup ? button : nullptr;
  OnCommand(id, 0);
  symbolAnchor_ = nullptr;
}

CMainFrame::~CMainFrame() {
  if (previousScriptView_) InstallScriptViewOps(*previousScriptView_);
  if (gScriptViewMaker == this) gScriptViewMaker = previousScriptViewMaker_;
  SetFrameAccelerators({});
  menuItemServices_.reset();
  if (documents_) {
    documents_->SetRecentFileHook(nullptr, nullptr);
    documents_->docManager().SetModalTick(nullptr);
  }
  frameTimer_.stop();
  // The toolbox and the commands' view of the palette go back to what they were.
  InstallCommandLinkOps(*previousLinks_);
  std::unique_ptr<ToolboxLayout> ours;
  if (toolboxResult_ == kResultOk || toolboxResult_ == kResultToolboxEntriesDropped) {
    if (previousToolbox_) {
      InstallToolboxLayout(std::move(previousToolbox_), &ours);
    } else {
      InstallToolboxLayout(nullptr, &ours);
    }
  }
  // The document windows go before the frame's menus and timers, and tell the frame nothing on the way.
  area_->disconnect(this);
  for (const QPointer<CChildFrame>& child : placed_) {
    if (child) child->disconnect(this);
  }
  for (CChildFrame* child : children()) delete child;
  DestroyGLBackBuffer();
  ReleaseD3DResources();
}

QAction* CMainFrame::AddItem(QMenu* menu, const QString& text, int id) {
  QAction* action = menu->addAction(text, this, [this, id] { OnCommand(id, 0); });
  action->setData(id);
  return action;
}

void CMainFrame::BuildNoDocumentMenus() {
  auto* file = new QMenu(tr("&File"), this);
  fileMenu_ = file;
  // The items a document's File menu has for the same commands, with their texts.
  AddItem(file, Group(1, kNewSketchText), kCommandNew)->setShortcut(QKeySequence::New);
  AddItem(file, Group(1, kOpenText), kCommandOpen)->setShortcut(QKeySequence::Open);
  file->addSeparator();
  AddItem(file, Group(1, kQuitText), kCommandExit)->setShortcut(QKeySequence::Quit);
  recentFiles_.ReadList();
  RebuildRecentFileItems();
  auto* edit = new QMenu(tr("&Edit"), this);
  AddItem(edit, Group(1, 161), kCommandPreferences);
  windowMenu_ = new QMenu(tr("&Window"), this);
  windowMenu_->addAction(tr("&Cascade"), this, &CMainFrame::CascadeWindows);
  windowMenu_->addAction(tr("&Tile"), area_, &QMdiArea::tileSubWindows);
  connect(windowMenu_, &QMenu::aboutToShow, this, &CMainFrame::RebuildWindowList);
  helpMenu_ = new QMenu(Group(24, 0), this);
  AddItem(helpMenu_, Group(1, kAboutText), int(kAppAboutId));
  helpMenu_->addSeparator();
  for (const HelpLinkItem& item : HelpLinkItems([](int index) { return GroupString(22, index); })) {
    if (!item.id) {
      helpMenu_->addSeparator();
      continue;
    }
    QAction* action = AddItem(helpMenu_, item.text, item.id);
    action->setStatusTip(GetMessageString(item.id));
  }
  noDocumentMenus_ = {file, edit, windowMenu_, helpMenu_};
  for (QMenu* menu : noDocumentMenus_) WatchMenu(menu);
}

void CMainFrame::CascadeWindows() {
  // Each window keeps its own size; the next one sits a title bar's height lower and further right, starting
  // over at the corner when it would leave the area.
  const QList<QMdiSubWindow*> windows = area_->subWindowList(QMdiArea::CreationOrder);
  QMdiSubWindow* active = area_->activeSubWindow();
  const int step = std::max(8, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const QSize room = area_->viewport()->size();
  QPoint at(0, 0);
  for (QMdiSubWindow* window : windows) {
    if (window->isMinimized()) continue;
    if (window->isMaximized()) window->showNormal();
    const QSize size = window->size().boundedTo(room);
    if (at.x() + size.width() > room.width() || at.y() + size.height() > room.height()) at = QPoint(0, 0);
    window->setGeometry(QRect(at, size));
    window->raise();
    at += QPoint(step, step);
  }
  if (active) area_->setActiveSubWindow(active);
}

void CMainFrame::RebuildWindowList() {
  for (QAction* action : windowMenu_->actions()) {
    if (!action->property(kWindowItemProperty).toBool()) continue;
    windowMenu_->removeAction(action);
    action->deleteLater();
  }
  const QList<CChildFrame*> windows = children();
  if (windows.isEmpty()) return;
  QAction* separator = windowMenu_->addSeparator();
  separator->setProperty(kWindowItemProperty, true);
  // One item per document window, numbered, the active one checked; choosing one brings it to the front.
  CChildFrame* active = activeChild();
  for (qsizetype i = 0; i < windows.size(); ++i) {
    const QPointer<CChildFrame> window = windows[i];
    // The title as the window shows it, with its modified mark while the document has changes.
    const bool modified = window->appDocument() && window->appDocument()->IsModified();
    QString title = window->GetFrameTitle() + (modified ? QStringLiteral("*") : QString());
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString text =
        i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(title) : QStringLiteral("%1 %2").arg(i + 1).arg(title);
    QAction* item = windowMenu_->addAction(text);
    item->setProperty(kWindowItemProperty, true);
    item->setCheckable(true);
    item->setChecked(window == active);
    connect(item, &QAction::triggered, this, [this, window] {
      if (!window) return;
      if (window->isMinimized()) window->showNormal();
      area_->setActiveSubWindow(window);
      window->widget()->setFocus();
    });
  }
}

void CMainFrame::UpdateModifiedMarks() {
  // A mark is set only when it changes: each setting rewrites the window's title on the display.
  const auto mark = [](QWidget* window, bool modified) {
    if (window->isWindowModified() != modified) window->setWindowModified(modified);
  };
  for (CChildFrame* window : children()) mark(window, window->appDocument()->IsModified());
  // A maximised document window's title stands in the main window's, with its mark.
  CChildFrame* active = activeChild();
  mark(this, active && active->isWindowModified());
}

void CMainFrame::WatchMenu(QMenu* menu) {
  if (menu->property("vmrWatched").toBool()) return;
  menu->setProperty("vmrWatched", true);
  // F1 over the menu or any of its submenus opens the help on menus.
  menu->installEventFilter(this);
  connect(menu, &QMenu::aboutToShow, this, &CMainFrame::OnMenuAboutToShow);
  connect(menu, &QMenu::aboutToHide, this, &CMainFrame::OnMenuAboutToHide);
  connect(menu, &QMenu::hovered, this, &CMainFrame::ShowMenuPrompt);
}

void CMainFrame::ShowMenuPrompt(QAction* action) {
  if (!action || action->isSeparator()) return;
  QString prompt = GetMessageString(action->data().toInt());
  if (prompt.isEmpty()) prompt = action->statusTip();
  // The menu also shows the item's own status tip as it highlights it: the prompt is that tip, so that it does
  // not clear the line.
  if (action->statusTip() != prompt) action->setStatusTip(prompt);
  statusBar()->showMessage(prompt);
}

void CMainFrame::RebuildRecentFileItems() {
  RebuildRecentFileItems(fileMenu_);
  if (!children().isEmpty()) {
    const QList<QMenu*> menus = DocumentMenus();
    if (!menus.isEmpty()) RebuildRecentFileItems(menus.first());
  }
}

QList<QMenu*> CMainFrame::DocumentMenus() {
  QList<QMenu*> menus;
  PopupMenu* bar = MenuBar();
  for (int i = 0; i < MenuItemCount(bar); ++i) {
    PopupMenu* popup = MenuItemAt(bar, i)->submenu;
    if (!popup) continue;
    if (FindMenuItemById(popup, kWindowCascadeId, nullptr, nullptr)) {
      menus.append(windowMenu_);
    } else if (FindMenuItemById(popup, kAppAboutId, nullptr, nullptr)) {
      menus.append(helpMenu_);
    } else {
      QMenu* menu = mirror_->MenuOf(popup);
      menu->setTitle(QString::fromStdU16String(MenuItemAt(bar, i)->text));
      menus.append(menu);
    }
  }
  return menus;
}

void CMainFrame::RebuildRecentFileItems(QMenu* file) {
  if (!file) return;
  // The list's items stand right before Exit (after the separator in front of them), followed by a
  // separator of their own.
  for (QAction* action : file->actions()) {
    if (action->property(kRecentItemProperty).toBool()) {
      file->removeAction(action);
      delete action;
    }
  }
  // Exit is the frame's own item, or the engine's Quit command.
  QAction* exit = nullptr;
  for (QAction* action : file->actions()) {
    const uint32_t id = action->data().toUInt();
    if (id == uint32_t(kCommandExit) ||
        (id >= uint32_t(kMenuCommandFirst) && SlotKind(SlotOfMenuIdentifier(id)) == kQuitKind))
      exit = action;
  }
  if (!exit || recentFiles_.paths().isEmpty()) return;
  QAction* before = exit;
  for (int i = 0; i < recentFiles_.paths().size(); ++i) {
    auto* item = new QAction(recentFiles_.MenuText(i), file);
    item->setStatusTip(recentFiles_.MenuPrompt(i));
    const int id = kCommandRecentFileFirst + i;
    item->setData(id);
    item->setProperty(kRecentItemProperty, true);
    connect(item, &QAction::triggered, this, [this, id] { OnCommand(id, 0); });
    file->insertAction(before, item);
  }
  QAction* separator = new QAction(file);
  separator->setSeparator(true);
  separator->setProperty(kRecentItemProperty, true);
  file->insertAction(before, separator);
}

void CMainFrame::OpenRecentFile(int index) {
  if (index < 0 || index >= recentFiles_.paths().size()) return;
  const QString path = recentFiles_.paths()[index];
  const bool opened = commands_.openDocument && commands_.openDocument(path);
  // A file that can no longer be opened (its alert was shown) leaves the list.
  if (!opened) {
    const qsizetype now = recentFiles_.paths().indexOf(path);
    if (now >= 0) recentFiles_.Remove(int(now));
  }
  RebuildRecentFileItems();
}

void CMainFrame::OnFrameTimer() {
  screenSaverRunning_ = screenSaverQuery_ ? screenSaverQuery_() : DesktopScreenSaverActive();
}

bool CMainFrame::PickColor(uint32_t* colour, QWidget* owner) {
  if (!colour || picking_) return false;
  picking_ = true;
  const QPointer<QWidget> focus = QApplication::focusWidget();
  // The chooser's custom colours are the program's custom colour table, and come back into it.
  const std::array<Colorref, 16> custom = CustomColours();
  for (int i = 0; i < int(custom.size()); ++i) QColorDialog::setCustomColor(i, ColourOf(custom[size_t(i)]));
  // The engine's idle step goes on while the chooser is up.
  const bool tickWasRunning = menuTimer_.isActive();
  if (!tickWasRunning) menuTimer_.start();
  QColor chosen = ColourOf(*colour);
  const bool ok = chooser_ ? chooser_(&chosen, owner) : RunColorDialog(&chosen, owner ? owner : this);
  if (!tickWasRunning && !inMenuLoop_) menuTimer_.stop();
  for (int i = 0; i < int(custom.size()); ++i) {
    const uint32_t edited = RgbOf(QColorDialog::customColor(i));
    if (edited != (custom[size_t(i)] & 0xFFFFFF)) SetCustomColour(i, edited);
  }
  if (focus) focus->setFocus();
  picking_ = false;
  if (!ok || !chosen.isValid()) return false;
  *colour = RgbOf(chosen);
  return true;
}

bool CMainFrame::RunColourPopup(const QPoint& at, bool checkMode, uint32_t current, uint32_t* chosen) {
  std::unique_ptr<QMenu> menu(MakeColourPopup(this, checkMode, current));
  const int id = PopupChosenId(menu.get(), menu->exec(at));
  menu.reset();
  if (id >= kCommandPaletteFirst && id < kCommandPaletteFirst + kPaletteColourCount) {
    *chosen = CustomColours()[size_t(id - kCommandPaletteFirst)] & 0xFFFFFF;
    return true;
  }
  if (id != kCommandOtherColour) return false;
  uint32_t colour = current;
  if (!PickColor(&colour, this)) return false;
  *chosen = colour;
  return true;
}

int CMainFrame::RunSymbolPopup(const QPoint& at) {
  std::unique_ptr<QMenu> menu(MakeSymbolPopup(this));
  const int id = PopupChosenId(menu.get(), menu->exec(at));
  return id >= kCommandSymbolFirst ? id - kCommandSymbolFirst : -1;
}

void CMainFrame::OnColourPopupCommand() {
  const FrameCommandEntries& entries = CommandEntries();
  Sketch* front = ActiveSketch();
  CurrentSketchScope scope(front);
  uint32_t current = 0;
  const bool checkMode = entries.CurrentTextColour(&current) != 0;
  if (!checkMode) current = 0;
  uint32_t chosen = 0;
  if (!RunColourPopup(QCursor::pos(), checkMode, current, &chosen)) return;
  CurrentSketchScope again(ActiveSketch());
  entries.ApplyTextColour(chosen, ShiftHeld() ? 1 : 0);
}

void CMainFrame::OnSymbolPopupCommand() {
  const FrameCommandEntries& entries = CommandEntries();
  {
    CurrentSketchScope scope(ActiveSketch());
    if (!entries.CaptionBeingEdited()) return;
  }
  // Under the button that asked for it, else at the pointer.
  const QPoint at = symbolAnchor_ ? symbolAnchor_->mapToGlobal(QPoint(0, symbolAnchor_->height())) : QCursor::pos();
  const int code = RunSymbolPopup(at);
  if (code < 0) return;
  CurrentSketchScope scope(ActiveSketch());
  if (entries.CaptionBeingEdited()) entries.SendEditorKey(code | kEditorSymbolKey, ShiftHeld() ? 1 : 0);
}

void CMainFrame::ShowMenus(const QList<QMenu*>& menus) {
  // The menus the bar already shows in their places stay: each menu taken off or put on a shown bar lays all
  // its titles out again.
  QMenuBar* bar = menuBar();
  const QList<QAction*> shown = bar->actions();
  qsizetype kept = 0;
  while (kept < shown.size() && kept < menus.size() && shown[kept] == menus[kept]->menuAction()) ++kept;
  for (qsizetype i = shown.size(); i-- > kept;) {
    QAction* action = shown[i];
    bar->removeAction(action);
    if (action->parent() == bar && action->associatedObjects().isEmpty()) delete action;
  }
  for (qsizetype i = kept; i < menus.size(); ++i) {
    WatchMenu(menus[i]);
    bar->addMenu(menus[i]);
  }
}

void CMainFrame::AddDocumentWindow(CChildFrame* child) {
  const bool first = !area_->currentSubWindow();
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

// The document window commands act on: the area's current one, which stays current while another window of
// the program (a message, a dialog, a floating bar) or of another program is active.
CChildFrame* CMainFrame::activeChild() const { return dynamic_cast<CChildFrame*>(area_->currentSubWindow()); }

QList<CChildFrame*> CMainFrame::children() const {
  QList<CChildFrame*> list;
  for (QMdiSubWindow* window : area_->subWindowList()) {
    if (auto* child = dynamic_cast<CChildFrame*>(window)) list.append(child);
  }
  return list;
}

void CMainFrame::OnSubWindowActivated(QMdiSubWindow* window) {
  auto* child = dynamic_cast<CChildFrame*>(window);
  if (!child) {
    RefreshMenusLater();
    return;
  }
  CVMRAppDoc* document = child->appDocument();
  document->Activate(QGuiApplication::mouseButtons() & Qt::LeftButton);
  if (Sketch* page = document->frontPage()) {
    CurrentSketchScope scope(page);
    if (ActiveSketch() != page) ActivateCurrentSketch();
  }
  for (CChildFrame* other : children()) {
    if (other->appDocument() == document) other->UpdateFrameTitle();
  }
  child->StoreSketchWindowSize();
  // The document's own menu description, else the program's menus; the bar shows them as they are.
  ApplyMenuDescription(document->engineDocument());
  ShowMenus(DocumentMenus());
  document->GetDefaultMenu();
}

void CMainFrame::RefreshMenusLater() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (children().isEmpty()) ShowMenus(noDocumentMenus_);
      },
      Qt::QueuedConnection);
}

bool CMainFrame::OnCommand(int id, int code) {
  const FrameCommandEntries& entries = CommandEntries();
  if (id >= kMenuCommandFirst && id <= kMenuCommandLast) {
    if (code != 0 && code != 1) return false;
    Host().ExecuteMenuCommand(uint16_t(id - kMenuCommandFirst));
    return true;
  }
  if (uint32_t(id) == kArcSectorItemId || uint32_t(id) == kArcSegmentItemId) {
    // The Arc Interior command, making sectors or arc segments.
    SetArcInteriorVariant(uint32_t(id) == kArcSectorItemId ? 1 : 0);
    const int slot = ArcInteriorSlot();
    if (slot != kNoSlot) Host().ExecuteMenuCommand(uint16_t(slot));
    return true;
  }
  if (id >= kCustomTransformFirst && id <= kCustomTransformLast) {
    CurrentSketchScope scope(ActiveSketch());
    if (id - kCustomTransformFirst < entries.CustomTransformCount())
      entries.ApplyCustomTransformByIndex(id - kCustomTransformFirst);
    return true;
  }
  if (id >= kCommandRecentFileFirst && id < kCommandRecentFileFirst + kRecentFileCount) {
    OpenRecentFile(id - kCommandRecentFileFirst);
    return true;
  }
  if (id > kFontCommandBase && id <= kFontCommandRangeLast) {
    auto* host = dynamic_cast<ShellHost*>(&Host());
    CurrentSketchScope scope(ActiveSketch());
    if (host) ApplyFontCommand(id, ShiftHeld() ? 1 : 0, host->fontTable());
    return true;
  }
  if (id >= kCommandPaletteFirst && id < kCommandPaletteFirst + kPaletteColourCount) {
    CurrentSketchScope scope(ActiveSketch());
    entries.ApplyPaletteColour(id - kCommandPaletteFirst);
    return true;
  }
  if (id >= kToolPaletteFirstCommand && id <= kToolPaletteLastCommand) {
    OnToolPaletteCommand(id);
    return true;
  }
  if (RunTextStyleCommand(id)) return true;
  if (const int key = EditorKeyOfMenuCommand(id)) {
    // The text commands (structures and symbols) go to the caption being edited.
    CurrentSketchScope scope(ActiveSketch());
    if (entries.CaptionBeingEdited()) entries.SendEditorKey(key, ShiftHeld() ? 1 : 0);
    return true;
  }
  if (id >= kHelpLinkCommand && id < kHelpLinkCommand + kHelpLinkLimit) {
    // The link of the pair, opened as the program's own.
    OpenWebLink(GroupString(kHelpLinkGroup, 2 * (id - kHelpLinkCommand) + 1));
    return true;
  }
  switch (id) {
    case kCommandColourPopup:
      OnColourPopupCommand();
      return true;
    case kCommandSymbolPopup:
      OnSymbolPopupCommand();
      return true;
    case kCommandTextBar:
      ToggleNotationBar();
      return true;
    case kCommandNew:
      if (commands_.newDocument) commands_.newDocument();
      return true;
    case kCommandOpen:
      OpenWithPrompt();
      return true;
    case kCommandExit:
      close();
      return true;
    case int(kAppAboutId):
      ShowSplashWindow(this, kSplashAboutMode);
      return true;
    case kCommandPreferences: {
      // The menu without a document: the sheet edits the defaults of new sketches (Shift: the advanced one).
      CurrentSketchScope scope(ActiveSketch());
      RunPreferencesDialog(ShiftHeld() ? 1 : 0);
      return true;
    }
    case kCommandRedo:
      if (!entries.ExecuteCommandKind(kRedoKind)) Host().Beep();
      return true;
    default:
      break;
  }
  if (CChildFrame* child = activeChild()) return child->OnCommand(id);
  return false;
}

QString CMainFrame::GetMessageString(int id) {
  if (id >= kCustomTransformFirst && id <= kCustomTransformLast) return Group(4, 137);
  if (id >= kMenuCommandFirst && id <= kMenuCommandLast) {
    const int kind = CommandEntries().CommandKindOfSlot(id - kMenuCommandFirst);
    return kind >= 0 ? Group(4, kind) : QString();
  }
  if (id >= kHelpLinkCommand && id < kHelpLinkCommand + kHelpLinkLimit) return Group(24, 1);
  if (id == int(kAppAboutId)) return Group(4, kAboutKind);
  if (id >= kCustomToolFirst && id <= kCustomToolLast) {
    const uint32_t string = std::min(kStringNewCustomTool + uint32_t(id - kCustomToolFirst), kStringChooseTool);
    return QString::fromStdU16String(std::u16string(FindResourceString(string)));
  }
  return QString();
}

void CMainFrame::OpenWithPrompt() {
  if (!commands_.openDocument || !documents_) return;
  documents_->docManager().OnFileOpen(this, commands_.openDocument);
}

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

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
      qobject_cast<QMenu*>(watched)) {
    // Help on a menu item: the menu closes and the help on menus opens.
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget())
      popup->close();
    QTimer::singleShot(0, this, [] { OpenWebLinkById(kMenuHelpLink); });
    return true;
  }
  if (event->type() == QEvent::Show) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
      for (QAction* action : menu->actions())
        if (action->menu()) action->menu()->installEventFilter(this);
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::OnMenuAboutToShow() {
  if (auto* menu = qobject_cast<QMenu*>(sender())) {
    RebuildRecentFileItems(menu);
    UpdateArcInteriorItems(menu);
  }
  MotionServices().StopOtherActivities(30);
  if (Sketch* front = ActiveSketch()) {
    // The items show the state of the selection as it is now.
    CurrentSketchScope scope(front);
    FlushCommandRefresh();
    UpdateTextStyleItems();
  } else {
    SetPreferencesItemText();
  }
  inMenuLoop_ = true;
  if (!menuTimer_.isActive()) menuTimer_.start();
}

void CMainFrame::OnMenuAboutToHide() {
  // Another menu of the bar may be opening; the loop ends when none is shown.
  QMetaObject::invokeMethod(
      this,
      [this] {
        for (QAction* top : menuBar()->actions()) {
          if (top->menu() && top->menu()->isVisible()) return;
        }
        inMenuLoop_ = false;
        if (!picking_) menuTimer_.stop();
        statusBar()->clearMessage();
        // The click that closed the menu does nothing in the sketch.
        if (CChildFrame* child = activeChild()) child->appDocument()->SetActivationInProgress(true);
      },
      Qt::QueuedConnection);
}

void CMainFrame::MenuTimerProc(uint32_t tickTime) {
  if (skipMenuTick_) {
    skipMenuTick_ = false;
    return;
  }
  ++menuTicksRun_;
  auto* host = dynamic_cast<ShellHost*>(&Host());
  if (!host || !host->modalMessage()) {
    if (ActiveSketch()) {
      Host().RunIdleStep(0);
    } else {
      SetPreferencesItemText();
    }
  }
  if (GetTickCount() - tickTime > uint32_t(kMenuTickMs)) skipMenuTick_ = true;
}

void CMainFrame::OnToolPaletteCommand(int id) {
  const int32_t tool = id - kToolPaletteCommandBase;
  if (tool == ToolType::kCustomTool) return;
  // The marker ends an ink stroke being drawn first.
  if (tool == ToolType::kMarker && (ActivityWord() & kActivityInkTracking)) StopActivity(kActivityInkTracking);
  UpdatePaletteButtonOfTool(tool, palette_);
  int g = 0;
  int i = 0;
  if (!FindToolboxButton(tool, &g, &i)) return;
  int pressedG = 0;
  int pressedI = 0;
  GetPressedToolboxButton(&pressedG, &pressedI);
  if (g == pressedG && i == pressedI) return;
  PressToolboxButtonInFront(g, i);
  // The custom-tools button takes up the last custom tool again.
  if (tool != ToolType::kCustomToolsButton) return;
  const SelectedToolRef last = SelectedCustomTool();
  CurrentSketchScope front(ActiveSketch());
  if (!last.list || !SelectCustomTool(last.list, last.index)) SyncToolboxWithTool();
}

bool CMainFrame::SaveAllModified() {
  for (CChildFrame* child : children()) {
    if (!child->appDocument()->SaveModified()) return false;
  }
  return true;
}

bool CMainFrame::CloseForQuit() {
  closingForQuit_ = true;
  const bool closed = close();
  closingForQuit_ = false;
  return closed;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The dialogs still running end as Cancel first, and the close comes again once their loops have returned
  // and their commands have finished with their documents.
  if (DialogsHoldDocument(nullptr)) {
    event->ignore();
    EndDialogsHoldingDocument(nullptr);
    const bool forQuit = closingForQuit_;
    QTimer::singleShot(kDialogReleaseMs, this, [this, forQuit] {
      if (forQuit) {
        CloseForQuit();
      } else {
        close();
      }
    });
    return;
  }
  if (!closingForQuit_) {
    // The close box runs the engine's command of the kind when a menu item holds it; without one the
    // program closes plainly, still asking about modified documents.
    const FrameCommandEntries& entries = CommandEntries();
    if (const int slot = entries.FindSlotOfKind(kCloseProgramKind); slot >= 0) {
      event->ignore();
      if (entries.IsSlotEnabled(slot)) entries.ExecuteCommandSlot(slot);
      return;
    }
  }
  if (!SaveAllModified()) {
    event->ignore();
    return;
  }
  for (CChildFrame* child : children()) child->appDocument()->Deactivate();
  QMainWindow::closeEvent(event);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (clipboardRead_) return;
  clipboardRead_ = true;
  // What the clipboard held before the program started is asked for once the window is up: the question
  // goes to the window system and reads in the image formats, and the first sight of the window need not
  // wait for either.
  AfterFirstExpose(this, [] { UpdateClipboardState(); });
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !area_->activeSubWindow() || isMinimized()) return;
  maximizeApplication_ = isMaximized() ? 1 : 0;
}

// --- documents dropped on the window ---

QStringList CMainFrame::DroppedDocuments(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls() || QApplication::activeModalWidget()) return paths;
  const std::u16string filter(FindResourceString(kStringDocumentFilter));
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (MatchesFileFilter(QFileInfo(path).fileName().toStdU16String(), filter)) paths.append(path);
  }
  return paths;
}

bool CMainFrame::OpenDroppedDocuments(const QMimeData* data) {
  const QStringList paths = DroppedDocuments(data);
  if (paths.isEmpty()) return false;
  activateWindow();
  raise();
  for (const QString& path : paths) {
    if (commands_.openDocument) commands_.openDocument(path);
  }
  return true;
}

bool CMainFrame::AcceptDocumentDrag(QDropEvent* event) {
  if (DroppedDocuments(event->mimeData()).isEmpty()) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) { AcceptDocumentDrag(event); }

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) { AcceptDocumentDrag(event); }

void CMainFrame::dropEvent(QDropEvent* event) {
  if (!OpenDroppedDocuments(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}
