#pragma once
// The window of a document: the document's sketch view in its middle, the document's menu on its menu
// bar, and what the clipboard offers reported to the engine. Closing it asks to save a modified document.
#include <QMainWindow>

#include <functional>
#include <memory>

class CVMRAppDoc;
class CVMRView;
class DocumentTemplate;
struct SketchDocument;

// What the File menu asks of the program.
struct FrameCommands {
  std::function<void()> newDocument;
  std::function<void(const QString& path)> openDocument;
  std::function<void()> quit;
};

class DocumentWindow : public QMainWindow {
 public:
  // Takes over the document (new or opened) and shows its front page.
  DocumentWindow(std::unique_ptr<CVMRAppDoc> document, FrameCommands commands = {});
  ~DocumentWindow() override;
  DocumentWindow(const DocumentWindow&) = delete;
  DocumentWindow& operator=(const DocumentWindow&) = delete;

  // A window over a new document; null when the document cannot be made (memory short).
  static DocumentWindow* NewDocument(DocumentTemplate* owner, FrameCommands commands = {});
  // A window over a document read from a file; null when it cannot be opened (its alert was shown). A
  // document opened as a copy is named its path without extension + " copy".
  static DocumentWindow* OpenDocument(DocumentTemplate* owner, const QString& path, FrameCommands commands = {});

  CVMRAppDoc* appDocument() const { return appDocument_.get(); }
  CVMRView* view() const { return view_; }
  // The engine's document, or null.
  SketchDocument* document() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildMenu();
  void ReportClipboard();
  void RefreshTitle();

  std::unique_ptr<CVMRAppDoc> appDocument_;
  CVMRView* view_ = nullptr;
  FrameCommands commands_;
};
