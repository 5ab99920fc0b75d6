/*
 * Opens, saves and names one engine document and passes its changes on to the views that show it.
 * An open or a new document first destroys the engine document held before, and reads end in
 * FinishOpen, which reports the result and links the pages to a view. A save runs the other way:
 * DoSave settles the path and format, and OnSaveDocument hands a job to SaveFileSafely, which
 * calls back to write a temporary file. Results are ordered numbers, so warnings and failures are
 * told apart by comparing with kResultFirstFailure. Much drawing and saving code works on the
 * current sketch, so the page is made current in a scope around such calls.
 */
#include "shell/app/app_document.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrinter>
#include <QRegularExpression>

#include <cstdlib>

#include "foundation/alerts.h"
#include "foundation/delayed_progress.h"
#include "foundation/file_paths.h"
#include "foundation/host_services.h"
#include "foundation/safe_save.h"
#include "foundation/stream_handles.h"
#include "interact/commands/edit_commands.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "render/paint_pass.h"
#include "render/view_paint.h"
#include "resources/string_table.h"
#include "shell/app/document_template.h"
#include "shell/app/vmr_app.h"
#include "shell/frame/child_frame.h"
#include "shell/view/page_tabs.h"
#include "shell/view/sketch_view.h"
#include "storage/clipboard_formats.h"
#include "storage/document_file.h"
#include "storage/links.h"
#include "storage/sketch_body.h"
#include "storage/support_file_codes.h"
#include "storage/web_page_export.h"

namespace {

// A warning, below the first failure: the document still opens, but as a copy.
constexpr ResultCode kResultAlreadyOpen = 6;
constexpr int kExtentTaskMs = 500;
constexpr int kExtentMargin = 5;
// The longest document title that menus show.
constexpr int kDocumentTitleMenuLength = 39;

constexpr uint32_t kStringSaveAs = 61441;
constexpr uint32_t kStringUntitled = 61443;
constexpr uint32_t kStringSaveCopyAs = 61444;
constexpr uint32_t kStringSaveChanges = 61699;
constexpr uint32_t kStringNotFound = 61858;
constexpr uint32_t kStringNoFolder = 61859;

QString ResourceText(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

// constinit has the record built before any code runs, so static objects in other source files can
// install or read operations during start-up, whatever their order.
constinit OperationRecord<DocumentFileOps> gFiles{DocumentFileOps{ReadDocumentFile, WriteSketchDocument}};
const OperationRecordListing kFilesListed{gFiles};

// Travels through SaveFileSafely as an untyped pointer and lives on the stack of OnSaveDocument.
// It borrows the document, so nothing may keep the job after the save returns.
struct SaveJob {
  SketchDocument* document;
  int format;
  std::u16string fileName;  // the target's file name without its folder
};

// No picture of the page could be made (nothing shows on it): the save fails without a particular reason.
constexpr ResultCode kResultNoPicture = kResultFailed;

// The current page as a picture in the file: every shown object selected, the bounds of the selection with
// labels grown by 10 and cut to the window drawn as SVG; the selection is then as it was. The file is written
// through a file stream, so that a full disk is told as such.
ResultCode WritePagePicture(const std::u16string& path) {
  // The page to draw is whichever sketch is current; OnSaveDocument makes the front page current
  // around the save.
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultNoPicture;
  // The selection is a list threaded through the objects themselves, so it must be copied before
  // SelectGObj changes those links.
  std::vector<GObj*> before;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) before.push_back(o);
  int32_t shown = 0;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (!IsShownObject(o)) continue;
    SelectGObj(o);
    ++shown;
  }
  // Stays empty when there is nothing to enclose; the empty rectangle then skips the drawing and
  // the save ends with kResultNoPicture.
  Rect16 bounds = kEmptyRect16;
  PasteTargetRect(&bounds);
  QByteArray svg;
  bool made = false;
  bool cancelled = false;
  {
    // A large page takes a while to draw: as a long read does, the picture shows its progress in the
    // progress window, whose Cancel stops it.
    DelayedProgressScope progress(kProgressSaving, shown, 1);
    PaintProgressScope counted(progress.record());
    made = !RectIsEmpty(bounds) && RenderClipboardMetafile(bounds, &svg);
    // Read before the block ends, because the scope that knows of the cancellation is gone after
    // it.
    cancelled = counted.cancelled();
  }
  // The old selection is put back before any of the returns below, so a cancelled or failed
  // picture leaves it restored too.
  DeselectAll();
  // The selection's head is its newest object: selecting from the oldest on gives the same order.
  for (auto o = before.rbegin(); o != before.rend(); ++o) SelectGObj(*o);
  // Tested before made, so that a drawing the user stopped is reported as cancelled and not as a
  // page without a picture.
  if (cancelled) return kResultCancelled;
  if (!made) return kResultNoPicture;
  StreamHandle stream = kNoStream;
  ResultCode result = OpenFileStreamForWrite(&stream, ToLocalPath(path).c_str());
  if (result != kResultOk) return result;
  result = StreamWrite(static_cast<uint32_t>(svg.size()), svg.constData(), stream);
  // The stream is closed even after a failed write, and the result of closing is taken into
  // account as well.
  AccumulateResult(result, CloseStream(stream));
  return result;
}

// The callback of SaveFileSafely: it sees the temporary path only, and takes the format, document
// and final name from the job. A picture opens its own stream; the other formats share the one
// opened here.
ResultCode WriteIntoTemporaryFile(const std::u16string& tempPath, void* userData) {
  const auto* job = static_cast<const SaveJob*>(userData);
  if (job->format == kSaveMetafile) return WritePagePicture(tempPath);
  StreamHandle stream = kNoStream;
  ResultCode result = OpenFileStreamForWrite(&stream, QString::fromStdU16String(tempPath).toUtf8().constData());
  if (result != 0) return result;
  if (job->format == kSaveWebPage) {
    // The exporter is given the target's file name, since the stream belongs to a temporary file
    // with another name.
    result = ExportWebPage(stream, job->fileName);
  } else {
    result = DocumentFiles().WriteSketchDocument(stream, job->document, job->format);
  }
  const ResultCode closed = CloseStream(stream);
  // The larger number is the graver result: a page written with warning 16 whose close fails with
  // 20 gives 20, while a write that failed with 20 and closed with 0 still gives 20.
  return closed > result ? closed : result;
}

// The extension of a path: after its last ".", empty when the file name has none.
QString ExtensionOf(const QString& path) {
  // The folder is cut off first, so a dot in it does not count: "/a.b/plan" has no extension,
  // while "/a.b/plan.old.vm4" gives "vm4".
  const QString name = QFileInfo(path).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

// After a web page was written to path with result 16 or 17: the applet archive is copied beside it; without
// the archive there the user is told where the page must go, and that objects were left out when some were;
// with it the page may be previewed. The result.
ResultCode FinishWebPage(const QString& path, ResultCode result) {
  const QFileInfo page(path);
  CopySupportFileByKind(kWebAppletSupportKind, page.absolutePath().toStdU16String());
  // The presence of the archive decides, not the outcome of the copy, so one that already lay
  // beside the page serves as well.
  if (!QFileInfo(page.dir().filePath(QString::fromStdU16String(kWebAppletArchive))).isFile()) {
    result = result == kResultWebPageIncomplete ? kResultWebPageIncompleteAppletMissing : kResultWebPageAppletMissing;
    ShowAlert(result, 0);
    return result;
  }
  if (AskAlert(result, 0, 0)) {
    const std::u16string address = u"file://" + page.absoluteFilePath().toStdU16String();
    // A page that cannot be shown gets an alert of its own, but the result returned still
    // describes the save, which is done by now.
    if (const ResultCode opened = Host().OpenLink(nullptr, address, HostServices::kLinkFromProgram)) {
      ShowAlert(opened, 0);
    }
  }
  return result;
}

}  // namespace

DocumentFileOps InstallDocumentFileOps(const DocumentFileOps& ops) { return gFiles.Install(ops); }

// Looked up again for each file open and save, so a newly installed table takes effect from the
// next one.
const DocumentFileOps& DocumentFiles() { return gFiles.Active(); }

// The timer is a member, so its callback cannot outlive the document it captures. The owner may be
// null; the document then has no list to join and can never be active.
CVMRAppDoc::CVMRAppDoc(DocumentTemplate* owner) : owner_(owner) {
  extentTask_.setSingleShot(true);
  extentTask_.setInterval(kExtentTaskMs);
  QObject::connect(&extentTask_, &QTimer::timeout, [this] { UpdateViewExtent(); });
  if (owner_) owner_->Add(this);
}

// The order matters: Deactivate still needs the engine document and the views, the views must let
// go before the engine document is destroyed, and the owner forgets the document last.
CVMRAppDoc::~CVMRAppDoc() {
  Deactivate();
  // A deferred extent update still waiting runs now.
  if (extentTask_.isActive()) {
    extentTask_.stop();
    UpdateViewExtent();
  }
  // The views are not owned here, so they are told that the document is gone and are not deleted.
  for (CVMRView* view : views_) view->SetDocumentGone();
  views_.clear();
  DestroyEngineDocument();
  if (owner_) owner_->Remove(this);
}

QPrinter* CVMRAppDoc::printer() {
  // Made on first request and kept by the document; callers only borrow the pointer.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return printer_.get();
}

Sketch* CVMRAppDoc::frontPage() const { return engine_ ? engine_->frontPage : nullptr; }

QString CVMRAppDoc::GetDocumentTitle() const {
  QString title = title_.left(kDocumentTitleMenuLength);
  if (!title.isEmpty()) title[0] = title[0].toUpper();
  return title;
}

bool CVMRAppDoc::IsModified() const { return engine_ && IsDocumentModified(engine_, nullptr); }

// AppShell closes the window of a document for which this is true, so a missing engine document or
// front page answers false. The file flag and the path are tested separately because opening sets
// only the flag, while SetPathName sets only the path.
bool CVMRAppDoc::IsUntouched() const {
  if (!engine_ || hasFile_ || !pathName_.isEmpty() || IsModified() || DocumentPageCount(engine_) != 1) return false;
  const Sketch* page = frontPage();
  return page && !page->firstObject && !page->undoPosition && !page->redoPosition;
}

void CVMRAppDoc::DestroyEngineDocument() {
  if (!engine_) return;
  for (int32_t i = 0; i < DocumentPageCount(engine_); ++i) {
    // The pages lose their link to the view first, so that nothing done during the destruction can
    // reach a view through them.
    if (Sketch* page = DocumentPage(engine_, i)) page->hostView = nullptr;
  }
  DestroySketchDocument(engine_);
  engine_ = nullptr;
}

// Links all pages to the one view GetDocumentView picks, or to none when there are no views. It
// must run again whenever the set of views or the engine document changes, or pages keep an
// outdated pointer.
void CVMRAppDoc::AttachEngineDocument() {
  if (!engine_) return;
  CVMRView* view = GetDocumentView();
  for (int32_t i = 0; i < DocumentPageCount(engine_); ++i) {
    if (Sketch* page = DocumentPage(engine_, i)) page->hostView = view;
  }
}

bool CVMRAppDoc::OnNewDocument() {
  DestroyEngineDocument();
  if (NewSketchDocument(this, &engine_) != 0) return false;
  Sketch* page = nullptr;
  if (AddDocumentPage(kDocumentPages, engine_, this, 0, &page) != 0 || !page) {
    // A document without a page is not kept: after a failure engine_ is null again.
    DestroyEngineDocument();
    return false;
  }
  AttachEngineDocument();
  if (owner_) title_ = owner_->MakeUntitledDocumentName();
  pathName_.clear();
  return true;
}

bool CVMRAppDoc::OnOpenDocument(const QString& path) {
  // The old contents go before the new file is even looked for, so a failed open leaves this
  // object without an engine document.
  DestroyEngineDocument();
  hasFile_ = false;
  openedAsCopy_ = false;
  char16_t* noticeText = nullptr;
  int copy = 0;
  ResultCode result = 0;
  const QFileInfo file(path);
  if (!file.exists()) {
    result = kResultFileNotFound;
  } else {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = DocumentFiles().ReadDocumentFile(path.toStdU16String(), &engine_, &copy, this, 0, &noticeText);
    QApplication::restoreOverrideCursor();
  }
  openedAsCopy_ = copy != 0;
  loadedFormat_ = path.contains(QStringLiteral(".vm4")) ? kSaveOlderEdition : kSaveCurrent;
  // The document itself is passed along with the path for the comparison with the other open ones.
  // A clean read with result 0 is raised to 6, while a graver result such as 12 is kept, so the
  // more important alert is the one shown.
  if (result != kResultFileNotFound && !openedAsCopy_ && owner_ && owner_->FindSameOpenFile(path, this)) {
    openedAsCopy_ = true;
    if (result < kResultAlreadyOpen) result = kResultAlreadyOpen;
  }
  // Only failures are reworded by extension: a file that reads well opens whatever it is called,
  // and one without an extension keeps the reader's own result.
  if (result >= kResultFirstFailure && result != kResultFileNotFound) {
    const QString extension = ExtensionOf(path);
    if (extension == QStringLiteral("vms")) {
      result = kResultScriptNotReadable;
    } else if (!extension.isEmpty() && extension != QStringLiteral("vm4") && extension != QStringLiteral("vmr") &&
               extension != QStringLiteral("vmx") && extension != QStringLiteral("vmt")) {
      result = kResultNotDocument;
    }
  }
  if (result < kResultFirstFailure) {
    if (!frontPage()) {
      result = kResultNoSketches;
      DestroyEngineDocument();
    } else if (!openedAsCopy_ && file.isWritable()) {
      hasFile_ = true;
    }
  } else {
    DestroyEngineDocument();
  }
  return FinishOpen(result, noticeText, path);
}

bool CVMRAppDoc::OnOpenStream(StreamHandle stream) {
  DestroyEngineDocument();
  hasFile_ = false;
  openedAsCopy_ = false;
  loadedFormat_ = kSaveCurrent;
  char16_t* noticeText = nullptr;
  int copy = 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Reads straight from the stream, not through the installable DocumentFiles table. hasFile_
  // stays false, so the first save prompt leads to the save dialog.
  ResultCode result = OpenDocumentFromStream(stream, &engine_, &copy, this, 0, &noticeText);
  QApplication::restoreOverrideCursor();
  if (result < kResultFirstFailure && !frontPage()) result = kResultNoSketches;
  if (result >= kResultFirstFailure) DestroyEngineDocument();
  return FinishOpen(result, noticeText, QString());
}

// Takes over noticeText and frees it. For results other than a missing file the notice replaces
// the standard alert, so the user sees one message and not two.
bool CVMRAppDoc::FinishOpen(ResultCode result, char16_t* noticeText, const QString& path) {
  lastResult_ = result;
  if (result == kResultFileNotFound) {
    CVMRApp::DoMessageBox(ResourceText(kStringNotFound).arg(path), kMbOk | kMbIconExclamation);
  } else if (result != 0 && !noticeText) {
    ShowAlert(result, 0);
  }
  if (noticeText) {
    CVMRApp::DoMessageBox(QString::fromStdU16String(std::u16string(noticeText)), kMbOk);
    std::free(noticeText);
  }
  // The callers have already destroyed the engine document for a failure, so nothing below may
  // run.
  if (result >= kResultFirstFailure) return false;
  AttachEngineDocument();
  if (Sketch* page = frontPage()) {
    // The page must be current while the views ready their ports and measure its contents.
    CurrentSketchScope scope(page);
    for (CVMRView* view : views_) view->ReadyViewPort();
    InvalidateDocumentViews(true, true);
    UpdateViewExtent();
  }
  return true;
}

// Writes in saveFormat_ and never changes the document's path or title; DoSave does that. The
// result is kept in lastResult_ on all paths past the engine check.
bool CVMRAppDoc::OnSaveDocument(const QString& path) {
  if (!engine_) return false;
  // A folder that is not there is named as such: no file can be made in it.
  const QFileInfo target(path);
  if (!target.absoluteDir().exists()) {
    lastResult_ = kResultFileNotFound;
    Host().ShowMessageDialog(
        0, ResourceText(kStringNoFolder).arg(QDir::toNativeSeparators(target.absolutePath())).toStdU16String(),
        QApplication::applicationName().toStdU16String(), 0, 0);
    return false;
  }
  SaveJob job = {engine_, saveFormat_, target.fileName().toStdU16String()};
  ResultCode result = 0;
  {
    // WritePagePicture finds its page through the current sketch, so the scope has to enclose the
    // whole save.
    CurrentSketchScope scope(frontPage());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = SaveFileSafely(path.toStdU16String(), WriteIntoTemporaryFile, &job);
    QApplication::restoreOverrideCursor();
  }
  if (saveFormat_ == kSaveWebPage && (result == kResultWebPageMade || result == kResultWebPageIncomplete)) {
    result = FinishWebPage(target.absoluteFilePath(), result);
    lastResult_ = result;
    // The page itself has been written even when the applet archive is missing, so this counts as
    // a success. Returning here also avoids a second alert, as FinishWebPage has shown its own.
    return true;
  }
  lastResult_ = result;
  // The user pressed Cancel and needs no alert; false keeps DoSave from taking the new name.
  if (result == kResultCancelled) return false;
  if (result != 0) ShowAlert(result, 0);
  // A web page or a picture leaves the document as changed as it was.
  if (result == 0 && saveFormat_ != kSaveWebPage && saveFormat_ != kSaveMetafile) {
    for (int32_t i = 0; i < DocumentPageCount(engine_); ++i) {
      // Each page notes the undo position that the file now holds. Only result 0 gets here: a save
      // that ended in a warning returns true but leaves these marks alone.
      if (Sketch* page = DocumentPage(engine_, i)) page->savedPosition = page->undoPosition;
    }
    SetDocumentModified(engine_, 0);
  }
  // A failed save keeps the document as it was: closing then keeps it open.
  return result < kResultFirstFailure;
}

QString CVMRAppDoc::ProposedFileName() const {
  if (!pathName_.isEmpty()) return QFileInfo(pathName_).fileName();
  // The title up to the first colon or slash of either kind, with the document extension.
  QString name = title_;
  // These characters separate parts of a path: the title "Plan: a/b" is cut to "Plan" and then
  // proposed as "Plan.vmr".
  const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[:/\\\\]")));
  if (cut >= 0) name.truncate(cut);
  const QString extension = loadedFormat_ == kSaveOlderEdition ? QStringLiteral(".vm4") : QStringLiteral(".vmr");
  // The comparison ignores case, so "Plan.VMR" does not become "Plan.VMR.vmr".
  if (!name.endsWith(extension, Qt::CaseInsensitive)) name += extension;
  return name;
}

QString CVMRAppDoc::DoPromptFileName(bool replace) {
  if (!owner_) return {};
  // A document with a file starts beside it.
  const bool besideFile = !pathName_.isEmpty() && QFileInfo(QFileInfo(pathName_).absolutePath()).isDir();
  // A full path makes the dialog start in the document's folder; when that folder no longer exists
  // only the file name is proposed.
  QString name = besideFile ? QFileInfo(pathName_).absoluteFilePath() : ProposedFileName();
  QWidget* parent = GetDocumentView() ? GetDocumentView()->window() : nullptr;
  // The dialog rewrites name in place, and receives the document because the chosen file type sets
  // its save format. OnSaveDocument therefore has to come after it.
  if (!owner_->docManager().DoPromptFileName(parent, &name, replace ? kStringSaveAs : kStringSaveCopyAs, false, this))
    return {};
  return name;
}

bool CVMRAppDoc::DoSave(const QString& path, bool replace) {
  // Without a path the user names the file, starting from the document's own name.
  const QString name = path.isEmpty() ? DoPromptFileName(replace) : path;
  bool ok = false;
  if (!name.isEmpty()) {
    ok = OnSaveDocument(name);
    // Only a save in the current format turns the target into the document's own file. Save Copy
    // As, a web page, a picture or the older format leave path, title and recent files alone.
    if (ok && replace && saveFormat_ == kSaveCurrent) {
      pathName_ = name;
      title_ = QFileInfo(name).fileName();
      hasFile_ = true;
      if (owner_) owner_->NoteRecentFile(name);
    }
  }
  // The format holds for one save. Resetting it after a failure or a cancelled dialog too keeps an
  // export choice from leaking into the next plain save.
  saveFormat_ = kSaveCurrent;
  return ok;
}

// True means that closing may go on: nothing was changed, the user declined to save, or the save
// succeeded.
bool CVMRAppDoc::SaveModified() {
  if (!IsModified()) return true;
  QString name = hasFile_ && !pathName_.isEmpty() ? pathName_ : title_;
  if (name.isEmpty()) name = ResourceText(kStringUntitled);
  QWidget* frame = GetDocumentView() ? GetDocumentView()->window() : nullptr;
  if (frame) frame->activateWindow();
  const int answer =
      CVMRApp::DoMessageBox(ResourceText(kStringSaveChanges).arg(name), kMbYesNoCancel | kMbIconQuestion);
  if (answer == kIdCancel) return false;
  // Without a file the empty path makes DoSave ask for a name; cancelling that dialog returns
  // false and so keeps the document open.
  if (answer == kIdYes) return DoSave(hasFile_ ? pathName_ : QString(), true);
  return true;
}

// --- views ---

void CVMRAppDoc::AddView(CVMRView* view) {
  views_.push_back(view);
  // The first view to arrive becomes the one the pages link to.
  if (engine_) AttachEngineDocument();
}

void CVMRAppDoc::RemoveView(CVMRView* view) {
  // The view leaves the list before the pages are linked again, otherwise they could be given the
  // view that is going away.
  std::erase(views_, view);
  if (activeView_ == view) activeView_ = nullptr;
  AttachEngineDocument();
}

CVMRView* CVMRAppDoc::GetDocumentView() const {
  for (CVMRView* view : views_) {
    // activeView_ is only compared, never followed: an active view that is not in the list is
    // ignored in favour of the first.
    if (view == activeView_) return view;
  }
  return views_.empty() ? nullptr : views_.front();
}

bool CVMRAppDoc::GetDocumentViewPort(DrawPort** port) {
  CVMRView* view = GetDocumentView();
  if (!view) {
    if (port) *port = nullptr;
    return false;
  }
  // A port without a window context has not been used yet, so it is readied and given its back
  // buffer here. The port stays the view's property.
  if (!view->port()->WindowDc) {
    view->ReadyViewPort();
    view->EnsureBackBuffer();
  }
  if (port) *port = view->port();
  return true;
}

void CVMRAppDoc::InvalidateDocumentViews(bool whole, bool immediate) {
  for (CVMRView* view : views_) {
    if (whole) {
      view->InvalidateViewRect(nullptr, immediate, true);
    } else {
      view->InvalidateSketchRect(immediate);
    }
  }
  // Stays set until a view reports its painting through NoteViewPainted.
  repaintPending_ = true;
}

void CVMRAppDoc::RedrawDocumentViews(bool paintNow) {
  for (CVMRView* view : views_) view->InvalidateSketchRect(paintNow);
  if (paintNow) {
    // Emptied only after all views have taken it; clearing it earlier would leave them nothing to
    // repaint. Without paintNow the rectangle is kept for the later painting.
    if (Sketch* sketch = CurrentSketch()) sketch->dirtyRect = kEmptyRect16;
  } else {
    repaintPending_ = true;
  }
}

void CVMRAppDoc::FadeDocumentTraces() {
  bool fading = false;
  // The call stands before the || on purpose: the other way round, the first view still fading
  // would stop the remaining views from fading at all.
  for (CVMRView* view : views_) fading = view->FadeViewTraces() || fading;
  // Once no view has traces left to fade, a whole repaint is requested without forcing it at once.
  if (!fading) InvalidateDocumentViews(true, false);
}

void CVMRAppDoc::ClearDocumentTraceLayers() {
  for (CVMRView* view : views_) ClearViewLayers(view->port());
}

void CVMRAppDoc::UpdateViewExtent() {
  Sketch* page = frontPage();
  if (!page) return;
  for (CVMRView* view : views_) {
    QRect extent;
    if (!RectIsEmpty(page->contentBounds)) {
      // Adding the scroll origin makes the extent independent of the scroll position: a left edge
      // at client 20 with the origin at 100 becomes 120, and 115 with the margin.
      extent = view->SketchRectToClient(page->contentBounds).translated(view->scrollOrigin());
      extent.adjust(-kExtentMargin, -kExtentMargin, kExtentMargin, kExtentMargin);
    } else {
      extent = view->viewport()->rect();
    }
    view->SetContentExtent(extent);
    CurrentSketchScope scope(page);
    view->UpdateScrollBars();
  }
}

void CVMRAppDoc::ScheduleScrollRangeUpdate() {
  // A running timer is not restarted, so steady requests cannot put the update off: those at 0,
  // 100 and 400 ms share one update at about 500 ms.
  if (!extentTask_.isActive()) extentTask_.start();
}

namespace {

// The document window holding a view: its child frame, or its top-level window outside the main frame.
QWidget* FrameOfView(QWidget* view) {
  for (QWidget* widget = view->parentWidget(); widget; widget = widget->parentWidget()) {
    if (qobject_cast<QMdiSubWindow*>(widget)) return widget;
  }
  return view->window();
}

}  // namespace

void CVMRAppDoc::RepositionDocumentView() {
  CVMRView* view = GetDocumentView();
  if (!view) return;
  view->ScrollViewTo(frontPage(), true);
  for (CVMRView* other : views_) {
    // Only the chosen view is scrolled; the other views in the same window are just repainted.
    if (other != view && FrameOfView(other) == FrameOfView(view)) other->InvalidateViewRect(nullptr, false, true);
  }
}

void CVMRAppDoc::ApplyDocumentWindowSize(int width, int height) {
  for (CVMRView* view : views_) {
    QWidget* frame = FrameOfView(view);
    const QSize client = view->viewport()->size();
    // A view that is its own window has no frame around it to resize, and an empty client area
    // gives no usable difference.
    if (frame == view || client.isEmpty()) continue;
    // The frame grows by what the client area lacks, which keeps borders and bars as they are: a
    // client of 400 by 300 in a frame of 420 by 350, asked for 500 by 400, makes the frame 520 by
    // 450.
    frame->resize(frame->size() + QSize(width - client.width(), height - client.height()));
  }
}

void CVMRAppDoc::RebuildPageTabs() {
  if (!engine_) return;
  const int count = DocumentPageCount(engine_);
  for (CVMRView* view : views_) {
    // Only views placed directly in a splitter have a tab row; the others are skipped.
    auto* splitter = dynamic_cast<CVmrSplitter*>(view->parentWidget());
    if (!splitter) continue;
    splitter->DeleteAllPageTabs();
    for (int i = 0; i < count; ++i) {
      const Sketch* page = DocumentPage(engine_, i);
      splitter->AddPageTab(page && page->pageName && page->pageName[0] ? QString::fromUtf16(page->pageName)
                                                                       : QString::number(i + 1));
    }
    splitter->SelectPageTab(FrontPageIndex(engine_));
    splitter->ShowPageTabs(count > 1 && engine_->showPageTabs);
  }
}

// n only selects the tab. What is shown is the front page, so the caller must have brought page n
// to the front already.
void CVMRAppDoc::ShowPage(int n) {
  Sketch* page = frontPage();
  if (!page) return;
  {
    CurrentSketchScope scope(page);
    for (CVMRView* view : views_) {
      // The page is linked to each view in turn while that view readies its port.
      page->hostView = view;
      view->ReadyViewPort();
    }
  }
  RepositionDocumentView();
  UpdateViewExtent();
  InvalidateDocumentViews(true, false);
  UpdateDocumentFrameTitles();
  // The back buffers are rebuilt last, when the scroll position and the extent already belong to
  // the new page.
  CurrentSketchScope scope(page);
  for (CVMRView* view : views_) {
    view->RebuildBackBuffer();
    if (auto* splitter = dynamic_cast<CVmrSplitter*>(view->parentWidget())) splitter->SelectPageTab(n);
  }
}

void CVMRAppDoc::UpdateDocumentFrameTitles() {
  for (CVMRView* view : views_) {
    if (auto* frame = dynamic_cast<CChildFrame*>(FrameOfView(view))) frame->UpdateFrameTitle();
  }
}

// Painting one view settles the pending repaint for the whole document, and the counter records
// which state of the changes was painted.
void CVMRAppDoc::NoteViewPainted(uint32_t changeCounter) {
  repaintPending_ = false;
  boundsStamp_ = changeCounter;
}

// --- activation ---

bool CVMRAppDoc::isActive() const { return owner_ && owner_->activeDocument() == this; }

void CVMRAppDoc::GetDefaultMenu() {
  if (owner_ && !owner_->menusReady()) owner_->NoteMenusReady();
}

bool CVMRAppDoc::menusReady() const { return owner_ && owner_->menusReady(); }

void CVMRAppDoc::Activate(bool click) {
  if (isActive() || !owner_) return;
  // The previous document must step down while the owner still names it as active, because
  // Deactivate does nothing for a document that is not.
  if (CVMRAppDoc* previous = owner_->activeDocument()) previous->Deactivate();
  owner_->SetActiveDocument(this);
  // Only ever set here: an activation without a click leaves an earlier mark standing until
  // ClearClickActivation or Deactivate removes it.
  if (click) clickActivation_ = true;
  Sketch* page = frontPage();
  CurrentSketchScope scope(page);
  for (CVMRView* view : views_) {
    if (!view->port()->WindowDc) {
      view->ReadyViewPort();
      view->RebuildBackBuffer();
    }
  }
  if (page) ActivateCurrentSketch();
}

void CVMRAppDoc::Deactivate() {
  if (!isActive()) return;
  owner_->SetActiveDocument(nullptr);
  clickActivation_ = false;
  // The engine may already be working with another document, whose activation must not be
  // disturbed.
  if (engine_ && ActiveDocument() == engine_) {
    // With no sketch current, the activation below leaves the engine without an active one; the
    // views are then repainted to match.
    CurrentSketchScope scope(nullptr);
    ActivateCurrentSketch();
    for (CVMRView* view : views_) view->viewport()->update();
  }
}
