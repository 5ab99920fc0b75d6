#pragma once
// The main window of a document: it holds the engine's document, whose first page it makes when it opens,
// and reports what the clipboard offers to the engine.
#include <QMainWindow>

struct SketchDocument;

class DocumentWindow : public QMainWindow {
 public:
  DocumentWindow();
  ~DocumentWindow() override;
  DocumentWindow(const DocumentWindow&) = delete;
  DocumentWindow& operator=(const DocumentWindow&) = delete;

  // Null when the document could not be made (memory short).
  SketchDocument* document() const { return document_; }

 private:
  void ReportClipboard();

  SketchDocument* document_ = nullptr;
};
