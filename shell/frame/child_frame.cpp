#include "shell/frame/child_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "dialogs/windows/dialog_holds.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/menus/menu_items.h"
#include "model/engine_state.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/app/document_template.h"
#include "shell/frame/frame_command_entries.h"
#include "shell/frame/main_frame.h"
#include "shell/view/page_tabs.h"
#include "shell/view/sketch_view.h"
#include "storage/sketch_body.h"
#include "text/editor/mfs_editor.h"
#include "text/objects/in_place_edit.h"

CChildFrame::CChildFrame(std::unique_ptr<CVMRAppDoc> document) : appDocument_(std::move(document)) {
  view_ = new CVMRView(appDocument_.get());
  splitter_ = new CVmrSplitter(view_);
  setWidget(splitter_);
  view_->setFocus();
  BuildShortcuts();
  // The window takes the size stored with the document.
  resize(640, 480);
  if (const SketchDocument* engine = appDocument_->engineDocument();
      engine && engine->windowWidth > 0 && engine->windowHeight > 0) {
    ensurePolished();
    const QSize chrome(view_->verticalScrollBar()->sizeHint().width() + 2 * view_->frameWidth(),
                       view_->horizontalScrollBar()->sizeHint().height() + 2 * view_->frameWidth());
    resize(QSize(engine->windowWidth, engine->windowHeight) + chrome + (size() - contentsRect().size()));
  }
  UpdateFrameTitle();
  appDocument_->RebuildPageTabs();
  if (Sketch* page = appDocument_->frontPage()) {
    CurrentSketchScope scope(page);
    ActivateCurrentSketch();
  }
  appDocument_->Activate(false);
}

CChildFrame::~CChildFrame() {
  // The view (inside the splitter) goes before its document.
  delete splitter_;
  splitter_ = nullptr;
  view_ = nullptr;
  appDocument_.reset();
}

CChildFrame* CChildFrame::NewDocument(DocumentTemplate* owner) {
  auto document = std::make_unique<CVMRAppDoc>(owner);
  if (!document->OnNewDocument()) return nullptr;
  return new CChildFrame(std::move(document));
}

CChildFrame* CChildFrame::OpenDocument(DocumentTemplate* owner, const QString& path) {
  auto document = std::make_unique<CVMRAppDoc>(owner);
  if (!document->OnOpenDocument(path)) return nullptr;
  if (owner) owner->NoteRecentFile(path);
  if (document->openedAsCopy()) {
    // The copy is named after the file alone, as every other title is.
    const QString stem = QFileInfo(path).completeBaseName();
    document->SetTitle(owner ? owner->MakeCopyName(stem) : stem);
    document->SetPathName(QString());
  } else {
    document->SetTitle(QFileInfo(path).fileName());
    document->SetPathName(path);
  }
  return new CChildFrame(std::move(document));
}

CChildFrame* CChildFrame::OpenDownloaded(DocumentTemplate* owner, StreamHandle stream, const QString& title) {
  auto document = std::make_unique<CVMRAppDoc>(owner);
  if (!document->OnOpenStream(stream)) return nullptr;
  document->SetTitle(title);
  document->SetPathName(QString());
  return new CChildFrame(std::move(document));
}

SketchDocument* CChildFrame::document() const { return appDocument_ ? appDocument_->engineDocument() : nullptr; }

CMainFrame* CChildFrame::mainFrame() const {
  QMdiArea* area = mdiArea();
  return area ? dynamic_cast<CMainFrame*>(area->window()) : nullptr;
}

void CChildFrame::Command(int id) {
  if (CMainFrame* frame = mainFrame()) {
    frame->OnCommand(id, 0);
  } else {
    OnCommand(id);
  }
}

void CChildFrame::BuildShortcuts() {
  // Ctrl+\ stops the motions of every open document.
  auto* stop = new QAction(this);
  stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
  stop->setShortcutContext(Qt::WindowShortcut);
  connect(stop, &QAction::triggered, this, [] {
    Host().ForEachOpenDocument(
        [](void*, Sketch* front, void*) {
          if (!front) return;
          CurrentSketchScope scope(front);
          MotionServices().StopMotions(0);
        },
        nullptr);
  });
  addAction(stop);
}

namespace {

// Save as HTML: the front page as a web page under a name the save dialog asks for; the document keeps its
// name, its changes and the save format it had.
void SaveAsHtmlCommand(CVMRAppDoc* document) {
  const int previous = document->saveFormat();
  document->SetSaveFormat(kSaveWebPage);
  document->DoSave(QString(), true);
  document->SetSaveFormat(previous);
}

}  // namespace

bool CChildFrame::OnCommand(int id) {
  switch (id) {
    case kCommandClose:
      close();
      return true;
    case kCommandSave:
      appDocument_->DoSave(appDocument_->hasFile() ? appDocument_->pathName() : QString(), true);
      UpdateFrameTitle();
      return true;
    case kCommandSaveAs:
      appDocument_->DoSave(QString(), true);
      UpdateFrameTitle();
      return true;
    case int(MainWindowCommand::kSaveAsWebPage):
      SaveAsHtmlCommand(appDocument_.get());
      UpdateFrameTitle();
      return true;
    case kCommandPrint:
      view_->OnFilePrint();
      return true;
    case kCommandPageSetup:
      view_->OnFilePageSetup();
      return true;
    case kCommandPrintPreview:
      view_->OnFilePrintPreview();
      return true;
    default:
      return false;
  }
}

QString CChildFrame::GetFrameTitle() const {
  QString title = appDocument_ ? appDocument_->title() : windowTitle();
  if (windowNumber_ > 0) title += QStringLiteral(":%1").arg(windowNumber_);
  const SketchDocument* engine = document();
  const Sketch* front = engine ? engine->frontPage : nullptr;
  if (front && front->pageName && front->pageName[0]) {
    title += QStringLiteral(" - ") + QString::fromUtf16(front->pageName);
  } else if (front && DocumentPageCount(engine) > 1) {
    title += QStringLiteral(" - %1").arg(FrontPageIndex(engine) + 1);
  }
  return title;
}

void CChildFrame::UpdateFrameTitle() {
  // "[*]" shows the modified mark while the document has changes.
  QString title = GetFrameTitle();
  title.replace(QStringLiteral("[*]"), QStringLiteral("[[*]]"));
  setWindowTitle(title + QStringLiteral("[*]"));
  setWindowModified(appDocument_ && appDocument_->IsModified());
}

bool CChildFrame::CloseFromCommand() {
  if (QCloseEvent* event = closeBoxEvent_) {
    // The Close command of this window's own close box: it decides that close instead of starting a second
    // one, which the window, closing already, would refuse.
    closeBoxEvent_ = nullptr;
    closingFromCommand_ = true;
    closeEvent(event);
    closingFromCommand_ = false;
    return event->isAccepted();
  }
  closingFromCommand_ = true;
  const bool closed = close();
  closingFromCommand_ = false;
  return closed;
}

void CChildFrame::CloseOnceReleased() {
  if (closeWaiting_) return;
  closeWaiting_ = true;
  // The dialogs' loops return once the events being handled now have unwound to them.
  QTimer::singleShot(kDialogReleaseMs, this, [this] {
    closeWaiting_ = false;
    if (const SketchDocument* engine = document(); engine && DialogsHoldDocument(engine)) {
      EndDialogsHoldingDocument(engine);
      CloseOnceReleased();
      return;
    }
    CloseFromCommand();
  });
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // A dialog working on this document ends as Cancel before anything else: its command still uses the
  // document when its loop returns, and what it showed meanwhile is no part of what may be saved.
  if (const SketchDocument* engine = document(); engine && DialogsHoldDocument(engine)) {
    event->ignore();
    EndDialogsHoldingDocument(engine);
    CloseOnceReleased();
    return;
  }
  if (!closingFromCommand_) {
    // The close box runs the engine's Close command when a menu item holds it; the command closes the
    // window itself when it goes ahead. Without such an item the window closes plainly. The command closes
    // the active window: the close box of another one (windows side by side) makes that one active first,
    // so that the command closes it and asks, if at all, about its own document.
    QMdiArea* area = mdiArea();
    if (area && area->activeSubWindow() != this) area->setActiveSubWindow(this);
    const FrameCommandEntries& commands = CommandEntries();
    const int slot = commands.FindSlotOfKind(kCloseDocumentKind);
    if (slot >= 0 && (!area || area->activeSubWindow() == this)) {
      event->ignore();
      MotionServices().StopOtherActivities(kActivityMotionsRunning | kActivityPaused | kActivityCaptionEditing);
      closeBoxEvent_ = event;
      if (commands.IsSlotEnabled(slot)) commands.ExecuteCommandSlot(slot);
      closeBoxEvent_ = nullptr;
      return;
    }
  }
  // A caption being edited is closed with its text kept, so that the question and a save take in what was
  // typed; when the document stays open, its editing opens again with the caret where it was.
  Sketch* page = appDocument_->frontPage();
  GObj* edited = nullptr;
  int32_t from = 0, to = 0;
  if (page && page->textEditor) {
    CurrentSketchScope scope(page);
    MfsEditor* editor = CurrentTextEditor();
    if (editor && CurrentEditMode() == kEditCaptionText && editor->tree && editor->tree->caretCount > 0) {
      edited = EditedTextObject();
      from = editor->from;
      to = editor->to;
    }
    CloseSketchTextEditor(page, 1);
  }
  if (!appDocument_->SaveModified()) {
    event->ignore();
    if (edited && page == appDocument_->frontPage()) {
      CurrentSketchScope scope(page);
      if (BeginTextEditing(edited, 0, 0, kEditCaptionText) == kResultOk)
        if (MfsEditor* editor = CurrentTextEditor()) SetEditorSelection(from, editor, to);
    }
    return;
  }
  appDocument_->Deactivate();
  QMdiSubWindow::closeEvent(event);
}

void CChildFrame::changeEvent(QEvent* event) {
  QMdiSubWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  CMainFrame* frame = mainFrame();
  if (!frame || !mdiArea()->activeSubWindow() || isMinimized()) return;
  frame->SetMaximizeDocuments(isMaximized() ? 1 : 0);
}

void CChildFrame::StoreSketchWindowSize() {
  SketchDocument* engine = document();
  if (!engine || !view_ || !isVisible()) return;
  const QSize client = view_->viewport()->size();
  engine->windowWidth = int16_t(std::clamp(client.width(), 0, 32767));
  engine->windowHeight = int16_t(std::clamp(client.height(), 0, 32767));
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  StoreSketchWindowSize();
}
