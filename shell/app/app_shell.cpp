#include "shell/app/app_shell.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QToolBar>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs/dialog_makers.h"
#include "dialogs/windows/splash_window.h"
#include "foundation/deferred_tasks.h"
#include "interact/commands/command_census.h"
#include "interact/commands/command_slots.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/interaction_state.h"
#include "interact/tools/keyboard_input.h"
#include "model/engine_defaults.h"
#include "model/engine_state.h"
#include "model/sketch.h"
#include "platform/large_image.h"
#include "platform/time_stamp.h"
#include "render/print_layout.h"
#include "render/view_paint.h"
#include "shell/app/app_document.h"
#include "shell/app/quit_on_expose.h"
#include "shell/app/single_instance.h"
#include "shell/app/thread_refusal.h"
#include "shell/app/vmr_app.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "storage/preferences_dialog.h"
#include "storage/preferences_file.h"

namespace {

const QEvent::Type kIdlePassEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr uint32_t kBoundsCheckIntervalMs = 16;

// The undo log's repaint of a sketch's views.
void RedrawSketchViews(Sketch* sketch) {
  if (!sketch || !sketch->hostDocument || PrintLayoutActive()) return;
  CurrentSketchScope scope(sketch);
  Host().RedrawDocumentViews(sketch, 1);
}

// While a construction tracks, the pointer outside the front document's sketch views brings its preview back
// to the last press, and the primary button pressed over another window that is no tool bar cancels it.
// Platforms that do not tell where the pointer is are left alone.
void WatchConstructionPointer() {
  if (CurrentInteractionState() != InteractionState::kConstructionTracking || QWidget::mouseGrabber()) return;
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
      platform.startsWith(QLatin1String("wayland")))
    return;
  Sketch* front = ActiveSketch();
  QWidget* under = QApplication::widgetAt(QCursor::pos());
  bool onControlBar = false;
  for (QWidget* w = under; w; w = w->parentWidget()) {
    if (auto* view = dynamic_cast<CVMRView*>(w); view && view->sketch() == front) return;
    if (qobject_cast<QToolBar*>(w)) onControlBar = true;
  }
  const bool pressedElsewhere = under && !onControlBar && (QGuiApplication::mouseButtons() & Qt::LeftButton);
  CurrentSketchScope scope(front);
  WatchPointerOutsideViews(pressedElsewhere);
}

// The splash and about box close at the first key press or click anywhere; a click on them goes no further.
class SplashInputFilter : public QObject {
 public:
  explicit SplashInputFilter(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }
  ~SplashInputFilter() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return CloseSplashOnInput(watched, event); }
};

}  // namespace

AppShell::AppShell() : previousFrameControls_(SetFrameControlPainter(&frameControls_)) {
  host_.SetDocumentTemplate(&documents_);
  host_.SetCommandSlotRunner(RunMenuItemSlot);
  // The dialogs the engine asks for by kind.
  for (const DialogMakerEntry& entry : DialogMakers()) host_.SetDialogMaker(entry.kind, entry.maker);
  host_.SetKeyCommandHandler([](int code, int shift) { return HandleKeyCommand(shift ? kKeyShift : 0, code); });
  documents_.SetMenusReadyHook([](void* host) { static_cast<ShellHost*>(host)->SetMenusReady(); }, &host_);
  qApp->installEventFilter(this);
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &AppShell::OnAboutToBlock);
  // The pump's timer only wakes the loop: its tick is an event, after which the loop runs idle passes.
  connect(pump_.timer(), &QTimer::timeout, this, [] {});
}

AppShell::~AppShell() {
  host_.SetDocumentTemplate(nullptr);
  qApp->removeEventFilter(this);
  SetFrameControlPainter(previousFrameControls_);
}

bool AppShell::Place(CChildFrame* child) {
  if (!child) return false;
  if (!mainWindow_) {
    delete child;
    return false;
  }
  mainWindow_->AddDocumentWindow(child);
  return true;
}

void AppShell::NewDocumentWindow() { Place(CChildFrame::NewDocument(&documents_)); }

QStringList AppShell::UnhandledCommands() const {
  QStringList lines;
  for (int action : CommandActionsWithoutHandler()) lines << QStringLiteral("action %1").arg(action);
  std::vector<int> kinds(DialogKindsAsked().begin(), DialogKindsAsked().end());
  // The preferences commands of storage/ ask for their sheets too; the census of interact/ cannot name them.
  kinds.insert(kinds.end(), {kPreferencesDialogKind, kAdvancedPreferencesDialogKind});
  std::sort(kinds.begin(), kinds.end());
  for (int kind : kinds)
    if (!host_.dialogMaker(kind)) lines << QStringLiteral("dialog %1").arg(kind);
  return lines;
}

bool AppShell::InitInstance(const QStringList& arguments) {
  CommandLineInfoEx line;
  line.Parse(arguments);
  if (line.embedding()) {
    // No object embedding on this system.
    exitCode_ = 1;
    return false;
  }
  options_.maximizeDocuments = ReadSettingsFlag(QStringLiteral("MaximizeDocuments"), 1);
  options_.maximizeApplication = ReadSettingsFlag(QStringLiteral("MaximizeApplication"), 0);
  ApplyCommandLine(line, false, &options_);
  if (!options_.lastDocumentFolder.isEmpty()) documents_.SetLastDocumentFolder(options_.lastDocumentFolder);
  if (!options_.preferencesPath.isEmpty()) SetPreferencesFilePath(options_.preferencesPath.toStdU16String());

  const auto askForSecondCopy = [](const QString& question) {
    return CVMRApp::DoMessageBox(question, kMbYesNo | kMbIconQuestion) == kIdYes;
  };
  if (!options_.ListsOnly() && !FindOtherInstance(options_.files, askForSecondCopy)) {
    exitCode_ = 0;
    return false;
  }

  KeepPoolToOneThread();
  // The splash's picture is read while the fonts and the engine start.
  if (!options_.ListsOnly()) PrepareSplashPicture();
  // The engine reaches the user interface and the printers through these from its start on.
  previousPrinters_ = SetPrinterListSource(&printers_);
  if (!chain_.StartSubsystems(&host_.fontTable())) {
    chain_.StopSubsystems();
    SetPrinterListSource(previousPrinters_);
    GivePoolThreadsBack();
    exitCode_ = 1;
    return false;
  }
  if (!options_.toolFolder.isEmpty()) {
    PreferencesRecord preferences = LivePreferences();
    const QByteArray folder = options_.toolFolder.toUtf8().left(sizeof preferences.toolFolder - 1);
    std::memset(preferences.toolFolder, 0, sizeof preferences.toolFolder);
    std::memcpy(preferences.toolFolder, folder.constData(), size_t(folder.size()));
    InstallLivePreferences(preferences);
  }

  previousUndo_ = InstalledUndoServices();
  UndoServices undo = previousUndo_;
  undo.RedrawSketchViews = RedrawSketchViews;
  InstallUndoServices(undo);

  // A start that only prints its listings shows no splash.
  if (options_.ListsOnly()) EnableSplashWindow(false);
  MainFrameCommands commands;
  commands.newDocument = [this] { NewDocumentWindow(); };
  commands.openDocument = [this](const QString& path) { return PlaceOpened(path); };
  mainWindow_ = std::make_unique<CMainFrame>(&documents_, std::move(commands));
  mainWindow_->SetMaximizeDocuments(options_.maximizeDocuments);
  mainWindow_->SetMaximizeApplication(options_.maximizeApplication);
  // The start-up document's view makes its back buffer, no larger than the main window, at its first paint:
  // the memory is faulted in on other threads meanwhile.
  QSize frame = mainWindow_->size();
  if (options_.maximizeApplication && mainWindow_->screen()) frame = mainWindow_->screen()->availableSize();
  PrepareLargeImage(frame.width(), frame.height(), CVMRView::kBackBufferFormat);
  // The start-up document; its menu on the frame's menu bar lets the engine's idle work run.
  if (!Place(CChildFrame::NewDocument(&documents_))) {
    ReleasePreparedLargeImage();
    mainWindow_.reset();
    InstallUndoServices(previousUndo_);
    chain_.StopSubsystems();
    SetPrinterListSource(previousPrinters_);
    GivePoolThreadsBack();
    exitCode_ = 1;
    return false;
  }
  host_.SetMainWindow(mainWindow_.get());
  host_.SetLinkSinks(LinkSinks());
  // Installed last, so that it sees every event first; it goes with the main window.
  new SplashInputFilter(mainWindow_.get());
  server_ = std::make_unique<InstanceServer>([this](const QString& path) { OpenDocumentFile(path); });
  server_->SetWindow(mainWindow_.get());
  if (!options_.ListsOnly()) server_->Listen();
  if (options_.maximizeApplication) {
    mainWindow_->showMaximized();
  } else {
    mainWindow_->show();
  }
  AfterFirstExpose(mainWindow_.get(), [this] {
    // Up: a thread refused from now on no longer ends the program (see shell/app/thread_refusal.h).
    EndThreadRefusalWatch();
    GivePoolThreadsBack();
    ReleasePreparedLargeImage();
  });
  // From here on messages show in the program's message dialog over the main window.
  host_.SetStarted(true);
  // The documents named come in front of the main window.
  for (const QString& path : options_.files) OpenDocumentFile(path);
  // A start with documents is measured to the first drawing of the front one, the others to the first sight.
  const QList<CChildFrame*> windows = mainWindow_->children();
  if (!options_.files.isEmpty() && !windows.isEmpty() && windows.last()->view())
    QuitOnFirstPaintWhenAsked(windows.last()->view()->viewport());
  else
    QuitOnFirstExposeWhenAsked(mainWindow_.get());
  started_ = true;
  return true;
}

void AppShell::ExitInstance() {
  if (mainWindow_) {
    options_.maximizeDocuments = mainWindow_->maximizeDocuments();
    options_.maximizeApplication = mainWindow_->maximizeApplication();
  }
  WriteSettingsFlag(QStringLiteral("MaximizeDocuments"), options_.maximizeDocuments);
  WriteSettingsFlag(QStringLiteral("MaximizeApplication"), options_.maximizeApplication);
  server_.reset();
  host_.SetStarted(false);
  host_.SetMainWindow(nullptr);
  host_.SetLinkSinks({});
  mainWindow_.reset();
  ReleasePreparedLargeImage();
  pump_.timer()->stop();
  InstallUndoServices(previousUndo_);
  chain_.StopSubsystems();
  SetPrinterListSource(previousPrinters_);
  previousPrinters_ = nullptr;
  GivePoolThreadsBack();
  started_ = false;
}

void AppShell::KeepPoolToOneThread() {
  // The first paint of the window has a few fills tall enough to be split (the scroll bars' grooves, the tool
  // palette's shading), each far smaller than what starting and waking a thread per part costs; the pool
  // still runs one thread, so a fill's parts are drawn in turn. Pixels do not depend on the split.
  QThreadPool* pool = QThreadPool::globalInstance();
  if (poolThreads_ || pool->maxThreadCount() <= 1) return;
  poolThreads_ = pool->maxThreadCount();
  pool->setMaxThreadCount(1);
}

void AppShell::GivePoolThreadsBack() {
  if (!poolThreads_) return;
  QThreadPool::globalInstance()->setMaxThreadCount(poolThreads_);
  poolThreads_ = 0;
}

void AppShell::OpenDocumentFile(const QString& path) { PlaceOpened(path); }

bool AppShell::PlaceOpened(const QString& path) {
  return PlaceReplacing(
      [](AppShell* shell, const void* what) {
        return CChildFrame::OpenDocument(&shell->documents_, *static_cast<const QString*>(what));
      },
      &path);
}

bool AppShell::OpenDocumentByPath(StreamHandle stream, const QString& name) {
  struct Download {
    StreamHandle stream;
    const QString* name;
  } download{stream, &name};
  return PlaceReplacing(
      [](AppShell* shell, const void* what) {
        const auto* d = static_cast<const Download*>(what);
        return CChildFrame::OpenDownloaded(&shell->documents_, d->stream, *d->name);
      },
      &download);
}

LinkOpenerSinks AppShell::LinkSinks() {
  LinkOpenerSinks sinks;
  sinks.documentFolder = [this] {
    CVMRAppDoc* active = documents_.activeDocument();
    if (!active || !active->hasFile() || active->pathName().isEmpty()) return QString();
    return QFileInfo(active->pathName()).absolutePath() + u'/';
  };
  sinks.openDocumentFile = [this](const QString& path) { return PlaceOpened(path); };
  sinks.openDownloadedDocument = [this](StreamHandle stream, const QString& title) {
    return OpenDocumentByPath(stream, title);
  };
  sinks.downloadedTitle = [this](const QString* name, const QString& url) {
    if (!name) return documents_.NameFromLink(url);
    return documents_.IsDocumentNameFree(*name) ? *name : documents_.MakeCopyName(*name);
  };
  sinks.ask = [](const QString& question) {
    return Host().AskMessageBox(HostServices::kButtonsYesNo, 0, QApplication::applicationName().toStdU16String(),
                                question.toStdU16String());
  };
  return sinks;
}

bool AppShell::PlaceReplacing(CChildFrame* (*open)(AppShell* shell, const void* what), const void* what) {
  // A document opened while the only window holds a new document nobody has touched takes its place.
  CChildFrame* untouched = nullptr;
  if (mainWindow_) {
    const QList<CChildFrame*> windows = mainWindow_->children();
    if (windows.size() == 1 && windows.first()->appDocument()->IsUntouched()) untouched = windows.first();
  }
  const QPointer<CChildFrame> replaced = untouched;
  CChildFrame* opened = open(this, what);
  if (!Place(opened)) return false;
  if (replaced) {
    // The new window takes the place as the old one had it.
    const bool maximised = replaced->isMaximized();
    replaced->CloseFromCommand();
    if (maximised) opened->showMaximized();
  }
  return true;
}

bool AppShell::OnIdle(int) {
  ++idlePasses_;
  // A click on the splash's link opens the learning pages once the splash has gone.
  if (TakeSplashLinkRequest()) {
    OpenWebLinkById(kSplashHelpLink);
    return false;
  }
  {
    CurrentSketchScope scope(ActiveSketch());
    RunDeferredTask();
  }
  WatchConstructionPointer();
  SetCurrentSketch(nullptr, nullptr);
  if (GetPendingQuit(nullptr, nullptr)) {
    if (mainWindow_) mainWindow_->CloseForQuit();
    ClearPendingQuit();
    return false;
  }
  // The engine rests while the screen saver runs.
  if (mainWindow_ && mainWindow_->screenSaverRunning()) return false;
  const uint32_t now = GetTickCount();
  int more = 0;
  if (static_cast<int32_t>(now - nextBoundsCheck_) >= 0) {
    more = pump_.PumpIdle(1);
    nextBoundsCheck_ = now + kBoundsCheckIntervalMs;
  } else {
    more = pump_.PumpIdle(0);
  }
  if (!more) more = pump_.PumpIdle(1);
  if (mainWindow_) {
    mainWindow_->SyncFormatBarNow();
    mainWindow_->UpdateModifiedMarks();
  }
  return more != 0;
}

void AppShell::OnAboutToBlock() {
  // Idle passes belong to the outermost loop; modal loops keep their own tick.
  if (QThread::currentThread()->loopLevel() > 1 || passQueued_ || !sawEvent_) return;
  sawEvent_ = false;
  passQueued_ = true;
  passChained_ = false;
  QCoreApplication::postEvent(this, new QEvent(kIdlePassEvent));
}

IdlePassCause AppShell::PassCause() const {
  if (!passChained_) return IdlePassCause::kOutsideEvent;
  // The previous pass asked for more: work must still be due now, whatever that pass answered.
  return IdleWorkDueWithin(0) ? IdlePassCause::kWorkDue : IdlePassCause::kNone;
}

void AppShell::customEvent(QEvent* event) {
  if (event->type() != kIdlePassEvent) return;
  passQueued_ = false;
  // A pass that falls due while a message box holds idle work back waits for the box: the command that asked
  // goes on in its own sketch afterwards, which a pass would leave no longer current. The next pass is
  // posted once the loop blocks again.
  if (host_.IsIdleSuspended()) return;
  switch (PassCause()) {
    case IdlePassCause::kOutsideEvent:
      ++passCauses_.outsideEvent;
      break;
    case IdlePassCause::kWorkDue:
      ++passCauses_.workDue;
      break;
    case IdlePassCause::kNone:
      ++passCauses_.withoutCause;
      break;
  }
  if (OnIdle(idleCount_++)) {
    passQueued_ = true;
    passChained_ = true;
    QCoreApplication::postEvent(this, new QEvent(kIdlePassEvent), Qt::LowEventPriority);
  } else {
    idleCount_ = 0;
  }
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != kIdlePassEvent) sawEvent_ = true;
  return QObject::eventFilter(watched, event);
}
