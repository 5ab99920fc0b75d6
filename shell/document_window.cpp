/*
 * Ties one document to one top-level window: the factories load or create the document first and
 * build a window only when that worked, and the window then owns the document and a view that
 * points into it. Menu actions go to the document, the view or the program's callbacks.
 * Activation, clipboard changes and resizing are passed on to the document or the engine as they
 * happen, and closing waits for the document's consent.
 */
#include "shell/document_window.h"

#include <QAction>
#include <QApplication>

#include <algorithm>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>

#include "foundation/host_services.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app_document.h"
#include "shell/document_template.h"
#include "shell/sketch_view.h"

// Needs a document that is not null, since it is used unchecked here. The view is made before the
// stored size is applied, because its scroll bars and frame enter into that size.
DocumentWindow::DocumentWindow(std::unique_ptr<CVMRAppDoc> document, FrameCommands commands)
    : appDocument_(std::move(document)), commands_(std::move(commands)) {
  resize(1024, 768);
  view_ = new CVMRView(appDocument_.get(), this);
  setCentralWidget(view_);
  view_->setFocus();
  BuildMenu();
  // The window takes the size stored with the document.
  if (const SketchDocument* engine = appDocument_->engineDocument(); engine && engine->windowWidth > 0 && engine->windowHeight > 0) {
    // The style is applied first so that the size hints below are the final ones. The stored size
    // is that of the view's client area, so the parts around it are added: with a stored width of
    // 800, a scroll bar of 16 and a frame of 1, the window becomes 800 + 16 + 2 = 818 wide.
    ensurePolished();
    const QSize chrome(view_->verticalScrollBar()->sizeHint().width() + 2 * view_->frameWidth(),
                       menuBar()->sizeHint().height() + view_->horizontalScrollBar()->sizeHint().height() +
                           2 * view_->frameWidth());
    resize(QSize(engine->windowWidth, engine->windowHeight) + chrome);
  }
  RefreshTitle();
  QClipboard* clipboard = QGuiApplication::clipboard();
  // With this window as the context object, Qt drops the connection when the window is destroyed.
  // The call after it reports what the clipboard holds already, for which no signal will come.
  connect(clipboard, &QClipboard::dataChanged, this, [this] { ReportClipboard(); });
  ReportClipboard();
  if (Sketch* page = appDocument_->frontPage()) {
    // ActivateCurrentSketch takes no page, so the front page is made the current one for the
    // length of this block.
    CurrentSketchScope scope(page);
    ActivateCurrentSketch();
  }
  appDocument_->Activate(false);
}

// Left to the base class, the view would be deleted as a child widget after the members, and so
// after the document it points to.
DocumentWindow::~DocumentWindow() {
  // The view goes before its document.
  delete view_;
  view_ = nullptr;
  appDocument_.reset();
}

// On failure the unique_ptr frees the document before any window exists. The window returned has
// no parent, so its lifetime is up to the caller.
DocumentWindow* DocumentWindow::NewDocument(DocumentTemplate* owner, FrameCommands commands) {
  auto document = std::make_unique<CVMRAppDoc>(owner);
  if (!document->OnNewDocument()) return nullptr;
  return new DocumentWindow(std::move(document), std::move(commands));
}

DocumentWindow* DocumentWindow::OpenDocument(DocumentTemplate* owner, const QString& path, FrameCommands commands) {
  auto document = std::make_unique<CVMRAppDoc>(owner);
  if (!document->OnOpenDocument(path)) return nullptr;
  // A copy gets a title but an empty path, so it is not tied to the file it was read from. Only
  // the last extension goes: /docs/a.b.vmr gives the stem /docs/a.b, which is the title itself
  // when there is no owner to make a copy name.
  if (document->openedAsCopy()) {
    const QFileInfo file(path);
    const QString stem = file.dir().filePath(file.completeBaseName());
    document->SetTitle(owner ? owner->MakeCopyName(stem) : stem);
    document->SetPathName(QString());
  } else {
    document->SetTitle(QFileInfo(path).fileName());
    document->SetPathName(path);
  }
  return new DocumentWindow(std::move(document), std::move(commands));
}

SketchDocument* DocumentWindow::document() const {
  return appDocument_ ? appDocument_->engineDocument() : nullptr;
}

void DocumentWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("&New"), QKeySequence::New, this, [this] {
    // Each command may be left empty, as in the default FrameCommands; calling an empty
    // std::function would throw.
    if (commands_.newDocument) commands_.newDocument();
  });
  file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] {
    if (!commands_.openDocument) return;
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Velmorand Document (*.vmr *.vm4)"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      commands_.openDocument(dialog.selectedFiles().first());
  });
  file->addAction(tr("&Close"), QKeySequence::Close, this, [this] { close(); });
  file->addSeparator();
  file->addAction(tr("&Save"), QKeySequence::Save, this, [this] {
    // Save differs from Save As in the path alone: a document without a file passes the same empty
    // one. The title is read again afterwards, since a save may have given the document another
    // name.
    appDocument_->DoSave(appDocument_->hasFile() ? appDocument_->pathName() : QString(), true);
    RefreshTitle();
  });
  file->addAction(tr("Save &As..."), QKeySequence::SaveAs, this, [this] {
    appDocument_->DoSave(QString(), true);
    RefreshTitle();
  });
  file->addSeparator();
  file->addAction(tr("&Print..."), QKeySequence::Print, this, [this] { view_->OnFilePrint(); });
  file->addSeparator();
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, [this] {
    if (commands_.quit) {
      // The program decides how to quit; without its callback Quit closes just this window.
      commands_.quit();
    } else {
      close();
    }
  });
  // Ctrl+\ stops the motions of every open document.
  auto* stop = new QAction(this);
  stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
  stop->setShortcutContext(Qt::WindowShortcut);
  connect(stop, &QAction::triggered, this, [] {
    Host().ForEachOpenDocument(
        [](void*, Sketch* front, void*) {
          // StopMotions is told no sketch, so each document's front page is made current in turn;
          // a document without one is passed over.
          if (!front) return;
          CurrentSketchScope scope(front);
          MotionServices().StopMotions(0);
        },
        nullptr);
  });
  addAction(stop);
  appDocument_->GetDefaultMenu();
}

void DocumentWindow::RefreshTitle() { setWindowTitle(appDocument_->title()); }

void DocumentWindow::ReportClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // The clipboard may have no data object at all; both flags are then 0.
  const int hasText = data && data->hasText() ? 1 : 0;
  const int hasPicture = data && data->hasImage() ? 1 : 0;
  SetClipboardAvailability(0, hasText, hasText, 0, hasPicture, GenusTable[ToU32(Genus::kPicture)].StableGenusId);
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
  // Asked before anything is torn down: a refusal leaves the window open and the document still
  // active. Deactivate runs only once the close is certain to go ahead.
  if (!appDocument_->SaveModified()) {
    event->ignore();
    return;
  }
  appDocument_->Deactivate();
  QMainWindow::closeEvent(event);
}

void DocumentWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // This event comes on losing activation too, hence the second test.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // A press that brings the window to the front is not a click into the sketch.
    const bool click = QGuiApplication::mouseButtons() & Qt::LeftButton;
    appDocument_->Activate(click);
  }
}

void DocumentWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The document keeps the size of its view's client area; a save stores it.
  SketchDocument* engine = appDocument_ ? appDocument_->engineDocument() : nullptr;
  // A window not yet shown stores nothing, so the sizes it passes through while being built do not
  // overwrite the one read from the file.
  if (!engine || !view_ || !isVisible()) return;
  const QSize client = view_->viewport()->size();
  // The fields hold 16 bits: a width of 40000 is stored as 32767, where a bare cast would give
  // -25536, which the constructor would ignore as no size.
  engine->windowWidth = int16_t(std::clamp(client.width(), 0, 32767));
  engine->windowHeight = int16_t(std::clamp(client.height(), 0, 32767));
}
