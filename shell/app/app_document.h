#pragma once
// The application's document: it owns one engine document, whose pages link back to it, and alone opens
// and saves files (through a temporary file beside the target), reports their results through the alert
// table and names new and copied documents. The engine reaches the views of a document through it.
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream_handles.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "storage/sketch_body.h"

class CVMRView;
class DocumentTemplate;
class QPrinter;
struct DrawPort;
struct Sketch;
struct SketchDocument;

// The document file's reader and writer as the document uses them.
// Neutral: the document file's reader and writer.
struct DocumentFileOps {
  // Reads the file into a new engine document linked to host; copy is set when it must open as a copy,
  // noticeText may receive a text explaining the result (std::free). The reader's result (0, a warning
  // below 20, or a failure, in which case no document is made).
  ResultCode (*ReadDocumentFile)(std::u16string_view path, SketchDocument** document, int* copy, void* host,
                                 int toolsOnly, char16_t** noticeText);
  // Writes the engine document in a save format into a stream.
  ResultCode (*WriteSketchDocument)(StreamHandle stream, SketchDocument* document, int32_t format);
};
DocumentFileOps InstallDocumentFileOps(const DocumentFileOps& ops);
const DocumentFileOps& DocumentFiles();
using DocumentFileOpsInstaller = OperationInstaller<DocumentFileOps, InstallDocumentFileOps>;

class CVMRAppDoc {
 public:
  explicit CVMRAppDoc(DocumentTemplate* owner);
  ~CVMRAppDoc();
  CVMRAppDoc(const CVMRAppDoc&) = delete;
  CVMRAppDoc& operator=(const CVMRAppDoc&) = delete;

  // A new engine document with one page, under the next "Untitled n". False when memory is short.
  bool OnNewDocument();
  // Reads a file; warnings open the document (a copy for 1..19), failures (20 and above) open nothing.
  // Every result is shown through its alert.
  bool OnOpenDocument(const QString& path);
  // Reads a document from an open stream (a download): it opens without a file, as a new document would.
  // Every result is shown through its alert.
  bool OnOpenStream(StreamHandle stream);
  // Writes the document to path in the save format through a temporary file. True below 20. A folder that
  // does not exist is reported as such.
  bool OnSaveDocument(const QString& path);
  // Saves under path; without one the save dialog asks, proposing the document's own name (Save As).
  // replace: the document takes the new name.
  bool DoSave(const QString& path, bool replace);
  // Asks whether to save a modified document; false when the user cancels (or the save fails).
  bool SaveModified();
  bool IsModified() const;
  // A new document nobody has changed: no file, one page without objects and nothing to undo or redo.
  bool IsUntouched() const;
  // The last result a save or an open met.
  ResultCode lastResult() const { return lastResult_; }

  SketchDocument* engineDocument() const { return engine_; }
  Sketch* frontPage() const;
  DocumentTemplate* owner() const { return owner_; }
  const QString& title() const { return title_; }
  // The title as menus show it: its first 39 characters, the first in upper case.
  QString GetDocumentTitle() const;
  void SetTitle(const QString& title) { title_ = title; }
  const QString& pathName() const { return pathName_; }
  void SetPathName(const QString& path) { pathName_ = path; }
  bool hasFile() const { return hasFile_; }
  bool openedAsCopy() const { return openedAsCopy_; }
  int loadedFormat() const { return loadedFormat_; }
  void SetLoadedFormat(int format) { loadedFormat_ = format; }
  int saveFormat() const { return saveFormat_; }
  void SetSaveFormat(int format) { saveFormat_ = format; }

  // --- views ---
  void AddView(CVMRView* view);
  void RemoveView(CVMRView* view);
  const std::vector<CVMRView*>& views() const { return views_; }
  // The active view when it is one of the document's, else the first; null without views.
  CVMRView* GetDocumentView() const;
  void SetDocumentActiveView(CVMRView* view) { activeView_ = view; }
  // The drawing port of GetDocumentView's view, readied on first use; false without one.
  bool GetDocumentViewPort(DrawPort** port);
  void InvalidateDocumentViews(bool whole, bool immediate);
  // Every view takes the current sketch's dirty rectangle; with paintNow at once, and the rectangle is then
  // emptied.
  void RedrawDocumentViews(bool paintNow);
  void FadeDocumentTraces();
  void ClearDocumentTraceLayers();
  // The view extent: the front page's content bounds with 5 pixels around; the views lay out their bars.
  void UpdateViewExtent();
  // The 500 ms deferred extent update (queued once).
  void ScheduleScrollRangeUpdate();
  bool scrollRangeUpdatePending() const { return extentTask_.isActive(); }
  // Scrolls the document's view to the front page's stored origin.
  void RepositionDocumentView();
  // Sizes the windows of the views so that their client areas are width by height pixels.
  void ApplyDocumentWindowSize(int width, int height);
  // Every page-tab row of the document's windows: one tab per page (its name, or its number counting from
  // 1), the front page's tab selected, the tabs shown only for more than one page when the document shows
  // tabs.
  void RebuildPageTabs();
  // Shows page n in every view (background and contrast colours, scroll position, extent, titles, back
  // buffer) and selects its tab.
  void ShowPage(int n);
  // Refreshes the title of every window showing the document.
  void UpdateDocumentFrameTitles();
  void NoteViewPainted(uint32_t changeCounter);
  bool repaintPending() const { return repaintPending_; }
  uint32_t boundsStamp() const { return boundsStamp_; }

  // --- activation ---
  bool isActive() const;
  // Makes this the active document; click: it was activated by a press into one of its views.
  void Activate(bool click);
  void Deactivate();
  bool clickActivation() const { return clickActivation_; }
  void ClearClickActivation() { clickActivation_ = false; }
  // Set when a menu closes over the active document: the click that closed it does not act in the sketch.
  bool activationInProgress() const { return activationInProgress_; }
  void SetActivationInProgress(bool on) { activationInProgress_ = on; }
  bool menusReady() const;

  // The document's printer settings: what Page Setup and the print dialog chose stays for the next Print
  // and Print Preview.
  QPrinter* printer();

  // Called by a frame once it has built the document's menu: the first one tells the program that its
  // menus are ready.
  void GetDefaultMenu();

 private:
  void AttachEngineDocument();
  void DestroyEngineDocument();
  // After a read: records and shows the result (path names a file not found) and readies the views of a
  // document that opened. False when nothing opened.
  bool FinishOpen(ResultCode result, char16_t* noticeText, const QString& path);
  // The name the save dialog proposes: the document's file name, else its title with the extension.
  QString ProposedFileName() const;
  // The save dialog; sets the save format from the chosen file type. Empty when cancelled.
  QString DoPromptFileName(bool replace);

  DocumentTemplate* owner_;
  std::unique_ptr<QPrinter> printer_;
  SketchDocument* engine_ = nullptr;
  QString title_, pathName_;
  QTimer extentTask_;
  int loadedFormat_ = kSaveCurrent;
  int saveFormat_ = kSaveCurrent;
  bool repaintPending_ = false;
  uint32_t boundsStamp_ = 0;
  bool clickActivation_ = false;
  bool activationInProgress_ = false;
  QRect extent_;
  CVMRView* activeView_ = nullptr;
  bool hasFile_ = false;
  bool openedAsCopy_ = false;
  ResultCode lastResult_ = 0;
  std::vector<CVMRView*> views_;
};
