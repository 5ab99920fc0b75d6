#pragma once
// A document window inside the main frame: the document's sketch view, the document's menu (shown on the
// main frame's menu bar while the window is active), its title and its close box.
#include <QMdiSubWindow>

#include <memory>

#include "foundation/stream_handles.h"

class CMainFrame;
class CVMRAppDoc;
class CVMRView;
class CVmrSplitter;
class DocumentTemplate;
class QCloseEvent;
class QMenu;
struct SketchDocument;

// The command ids of the framework's File, Edit and Window items.
constexpr int kCommandNew = 57600;
constexpr int kCommandOpen = 57601;
constexpr int kCommandClose = 57602;
constexpr int kCommandSave = 57603;
constexpr int kCommandSaveAs = 57604;
constexpr int kCommandPageSetup = 57606;
constexpr int kCommandPrint = 57607;
constexpr int kCommandPrintPreview = 57609;
constexpr int kCommandExit = 57665;
constexpr int kCommandRedo = 57644;
constexpr int kCommandPreferences = 32858;
// The engine's command kinds of the main window's and a document window's close boxes.
constexpr int kCloseProgramKind = 15;
constexpr int kCloseDocumentKind = 100;

class CChildFrame : public QMdiSubWindow {
 public:
  // Takes over the document (new or opened) and shows its front page.
  explicit CChildFrame(std::unique_ptr<CVMRAppDoc> document);
  ~CChildFrame() override;
  CChildFrame(const CChildFrame&) = delete;
  CChildFrame& operator=(const CChildFrame&) = delete;

  // A window over a new document; null when the document cannot be made (memory short).
  static CChildFrame* NewDocument(DocumentTemplate* owner);
  // A window over a document read from a file; null when it cannot be opened (its alert was shown). A
  // document opened as a copy is named its path without extension + " copy".
  static CChildFrame* OpenDocument(DocumentTemplate* owner, const QString& path);
  // A window over a document read from a stream (a download), titled and without a file; null when it cannot
  // be opened (its alert was shown).
  static CChildFrame* OpenDownloaded(DocumentTemplate* owner, StreamHandle stream, const QString& title);

  CVMRAppDoc* appDocument() const { return appDocument_.get(); }
  CVMRView* view() const { return view_; }
  CVmrSplitter* splitter() const { return splitter_; }
  // The engine's document, or null.
  SketchDocument* document() const;
  // The main frame holding this window, or null.
  CMainFrame* mainFrame() const;

  // The window's own commands (Close, Save, Save As, Print); false for any other id.
  bool OnCommand(int id);
  // Closes as the engine's Close command does: a modified document is asked about, the close box's
  // command is not run again. While dialogs work on the document they end as Cancel first and the window
  // closes (asking then) once they have returned: the answer is false meanwhile.
  bool CloseFromCommand();
  // The title: the document title, ":n" for a window number n above 0, and the page suffix.
  QString GetFrameTitle() const;
  // The window shows that title, marked while the document has changes.
  void UpdateFrameTitle();
  void SetWindowNumber(int number) { windowNumber_ = number; }
  // The document remembers the size of the view's client area.
  void StoreSketchWindowSize();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildShortcuts();
  void Command(int id);
  // Closes from the command once no dialog holds the document any more.
  void CloseOnceReleased();

  std::unique_ptr<CVMRAppDoc> appDocument_;
  CVMRView* view_ = nullptr;
  CVmrSplitter* splitter_ = nullptr;
  int windowNumber_ = 0;
  bool closingFromCommand_ = false;
  bool closeWaiting_ = false;
  QCloseEvent* closeBoxEvent_ = nullptr;  // the close of the close box while its Close command runs
};
