#pragma once
// The document manager: the open and save dialogs with the program's file types, the two folders they
// remember (documents, and web pages), and the save format a chosen file and file type decide. The file
// dialog keeps the engine's idle work running while it is shown, completes a typed name without extension
// from the file type's extensions, and gives the typed name the extension of a newly chosen file type.
#include <QFileDialog>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

class CVMRAppDoc;
class DocumentTemplate;

// The save dialog's file types, counted from 1 in the dialog's order.
constexpr int kSaveFilterDocument = 1;
constexpr int kSaveFilterPrevious = 2;
constexpr int kSaveFilterOlder = 3;
constexpr int kSaveFilterWebPage = 4;
constexpr int kSaveFilterPicture = 5;
constexpr int kSaveFilterCount = 5;

// The save format a file type writes (0 the older edition ... 4 a picture); the document format for an
// index out of range.
int SaveFormatOfFilter(int filterIndex);
// The save format of a save under path with the file type filterIndex chosen: the file type whose
// extension is the file name's own, the chosen one first; the chosen one when none is.
int SaveFormatFromPath(const QString& path, int filterIndex);
// The dialogs' file types as the dialog lists them ("text (*.a *.b)").
QStringList OpenFileFilters();
QStringList SaveFileFilters();
// The extensions of a file type (the patterns "*.x" of its text, without "*."; patterns with other
// wildcards left out).
QStringList FilterExtensions(const QString& filter);

class CVmrFileDialog : public QFileDialog {
 public:
  // tick runs every 20 ms while the dialog is shown (may be empty).
  CVmrFileDialog(QWidget* parent, const QString& title, std::function<void()> tick);

  int exec() override;
  void accept() override;

 private:
  // A typed name without extension that names no file: the first extension of the current file type that
  // names an existing file completes it. True when the name was completed.
  bool CompleteTypedName();
  // The name box gets the new file type's extension.
  void OnTypeChange(const QString& filter);

  QTimer tick_;
  std::function<void()> tickAction_;
};

class CVmrDocManager {
 public:
  explicit CVmrDocManager(DocumentTemplate* documents) : documents_(documents) {}
  CVmrDocManager(const CVmrDocManager&) = delete;
  CVmrDocManager& operator=(const CVmrDocManager&) = delete;

  // The modal tick of the main frame, run while a file dialog is shown; empty for none.
  void SetModalTick(std::function<void()> tick) { tick_ = std::move(tick); }
  const std::function<void()>& modalTick() const { return tick_; }

  // The open dialog (open) or the save dialog with the title of titleId. Save: *name holds the proposed
  // name in and the chosen path out; front is the document being saved, whose save format the chosen file
  // type sets and whose loaded format picks the starting file type. Open: *chosen receives every file
  // chosen. False when cancelled.
  bool DoPromptFileName(QWidget* parent, QString* name, uint32_t titleId, bool open, CVMRAppDoc* front,
                        QStringList* chosen = nullptr);
  // File > Open: every file chosen is handed to open in turn.
  void OnFileOpen(QWidget* parent, const std::function<bool(const QString&)>& open);

  // The folder of the last open or document save, ending in "/" (empty until known).
  QString lastDocumentFolder() const;
  // The folder of the last web-page save, ending in "/" (at first the program's folder).
  QString lastWebFolder() const;

 private:
  DocumentTemplate* documents_;
  QString webFolder_;
  std::function<void()> tick_;
};
