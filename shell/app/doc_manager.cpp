/*
 * Shows the open and save dialogs and turns the chosen path and file type into a save format. A
 * file type is a text such as "Name (*.a *.b)", and its extensions are read back out of that text,
 * so the dialog's list, the completion of typed names and the choice of format follow one source.
 * DoPromptFileName sets up a CVmrFileDialog, runs it, notes the folder and then settles format and
 * extension. Web-page saves keep their folder here, while the document folder lives in the
 * DocumentTemplate.
 */
#include "shell/app/doc_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include <array>

#include "resources/string_table.h"
#include "shell/app/app_document.h"
#include "shell/app/document_template.h"
#include "shell/app/link_opener.h"
#include "storage/sketch_body.h"

namespace {

constexpr int kModalTickMs = 20;
constexpr uint32_t kStringOpen = 61440;
constexpr uint32_t kStringOpenFilter = 1361;
constexpr uint32_t kStringAllFilesFilter = 1362;
constexpr uint32_t kStringPreviousFilter = 1435;
constexpr uint32_t kStringOlderFilter = 1363;
constexpr uint32_t kStringWebPageFilter = 1364;
constexpr uint32_t kStringPictureFilter = 1388;

// Indexed by file type minus one, so the order must match the kSaveFilter constants and the list
// SaveFileFilters() returns; a change to one needs the same change in the others.
constexpr std::array<int, kSaveFilterCount> kFilterFormats = {kSaveCurrent, kSavePreviousVersion, kSaveOlderEdition,
                                                              kSaveWebPage, kSaveMetafile};

QString ResourceText(uint32_t id) { return QString::fromStdU16String(std::u16string(FindResourceString(id))); }

// A file type as the dialog takes it: the patterns in its parentheses separated by spaces, and "*.*" as "*"
// (a file without extension is a file too).
QString DialogFilter(const QString& text) {
  // Only the text from the last "(" is rewritten: "A; B (*.a;*.b)" becomes "A; B (*.a *.b)", and
  // the description keeps its semicolon.
  QString filter = text;
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  if (open < 0) return filter;
  QString patterns = filter.mid(open);
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
  return filter.left(open) + patterns;
}

// A folder as the manager keeps it: absolute, ending in "/".
QString FolderWithSlash(const QString& folder) {
  // Empty means "not known yet". QDir would resolve it to the current directory and make it look
  // like a real folder.
  if (folder.isEmpty()) return folder;
  QString absolute = QDir(folder).absolutePath();
  if (!absolute.endsWith(QLatin1Char('/'))) absolute += QLatin1Char('/');
  return absolute;
}

// The folder of a chosen path (a folder itself when it names one).
QString FolderOfPath(const QString& path) {
  const QFileInfo chosen(path);
  return FolderWithSlash(chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath());
}

// The name with its extension (after the last "." that is not the first character) replaced.
QString WithExtension(const QString& name, const QString& extension) {
  // The dot must lie past the first character of the last path part. "/a.b/notes" has its dot
  // before the slash and only gains an extension; ".notes" has dot 0 and slash -1, and 0 > 0
  // fails, so it too is kept whole.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
  const QString stem = dot > slash + 1 ? name.left(dot) : name;
  return stem + QLatin1Char('.') + extension;
}

}  // namespace

int SaveFormatOfFilter(int filterIndex) {
  // Index 0 arrives here when the dialog's selected type is not found in the list.
  if (filterIndex < 1 || filterIndex > kSaveFilterCount) return kSaveCurrent;
  return kFilterFormats[size_t(filterIndex - 1)];
}

int SaveFormatFromPath(const QString& path, int filterIndex) {
  // Only the file name's own extension counts: a folder named "a.htm files" says nothing of the file.
  const QString name = QFileInfo(path).fileName().toLower();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Covers a name without a dot (-1) and one that only starts with a dot (0), which counts as
  // having no extension.
  if (dot <= 0) return SaveFormatOfFilter(filterIndex);
  const QString extension = name.mid(dot + 1);
  const QStringList filters = SaveFileFilters();
  // The chosen type is asked first because types may share an extension; the loop below would pick
  // the lowest-numbered one whatever the user chose.
  if (filterIndex >= 1 && filterIndex <= filters.size() &&
      FilterExtensions(filters[filterIndex - 1]).contains(extension))
    return SaveFormatOfFilter(filterIndex);
  for (int i = 1; i <= filters.size(); ++i) {
    if (FilterExtensions(filters[i - 1]).contains(extension)) return SaveFormatOfFilter(i);
  }
  return SaveFormatOfFilter(filterIndex);
}

QStringList OpenFileFilters() {
  return {DialogFilter(ResourceText(kStringOpenFilter)), DialogFilter(ResourceText(kStringAllFilesFilter))};
}

QStringList SaveFileFilters() {
  // Entry i is file type i + 1. DoPromptFileName finds the index by comparing the whole text, so
  // the texts must differ from one another.
  return {QStringLiteral("Velmorand Document (*.vmr)"), DialogFilter(ResourceText(kStringPreviousFilter)),
          DialogFilter(ResourceText(kStringOlderFilter)), DialogFilter(ResourceText(kStringWebPageFilter)),
          DialogFilter(ResourceText(kStringPictureFilter))};
}

QStringList FilterExtensions(const QString& filter) {
  QStringList extensions;
  const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
  const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
  // Without a well-formed pair of parentheses the list is empty, which callers take as "no
  // extension to offer".
  if (open < 0 || close < open) return extensions;
  static const QRegularExpression separators(QStringLiteral("[ ;]"));
  for (const QString& pattern : filter.mid(open + 1, close - open - 1).split(separators, Qt::SkipEmptyParts)) {
    if (!pattern.startsWith(QStringLiteral("*."))) continue;
    // Lower case, because SaveFormatFromPath compares against a lowered file name.
    const QString extension = pattern.mid(2).toLower();
    if (!extension.isEmpty() && !extension.contains(QLatin1Char('*')) && !extension.contains(QLatin1Char('?')))
      extensions.append(extension);
  }
  return extensions;
}

// --- the file dialog ---

CVmrFileDialog::CVmrFileDialog(QWidget* parent, const QString& title, std::function<void()> tick)
    : QFileDialog(parent, title), tickAction_(std::move(tick)) {
  // The name box is found as the child widget "fileNameEdit", which exists only in Qt's own
  // dialog, not in a native one.
  setOption(QFileDialog::DontUseNativeDialog);
  tick_.setInterval(kModalTickMs);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] {
    if (tickAction_) tickAction_();
  });
  QObject::connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) { OnTypeChange(filter); });
}

int CVmrFileDialog::exec() {
  // The timer fires from the nested event loop that QFileDialog::exec() runs, so it is needed only
  // for the length of that call.
  if (tickAction_) tick_.start();
  const int result = QFileDialog::exec();
  tick_.stop();
  return result;
}

void CVmrFileDialog::accept() {
  // Must come before the base class reads the name box: an open dialog would refuse "plan" when
  // only "plan.vmr" exists, and a save dialog would not ask about overwriting it.
  CompleteTypedName();
  QFileDialog::accept();
}

bool CVmrFileDialog::CompleteTypedName() {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit || fileMode() == QFileDialog::Directory) return false;
  const QString typed = edit->text().trimmed();
  // A multiple selection ("a" "b") or a folder goes on as it is.
  if (typed.isEmpty() || typed.startsWith(QLatin1Char('"'))) return false;
  const QString path = QDir(directory()).absoluteFilePath(typed);
  const QFileInfo file(path);
  // A dot anywhere in the name counts as an extension, and an existing file or folder is taken as
  // typed.
  if (file.exists() || file.fileName().contains(QLatin1Char('.'))) return false;
  for (const QString& extension : FilterExtensions(selectedNameFilter())) {
    const QString candidate = path + QLatin1Char('.') + extension;
    if (QFileInfo(candidate).isFile()) {
      edit->setText(QFileInfo(candidate).fileName());
      return true;
    }
  }
  // A new name stays as typed; DoPromptFileName adds the extension once the format is known.
  return false;
}

void CVmrFileDialog::OnTypeChange(const QString& filter) {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QStringList extensions = FilterExtensions(filter);
  // A type such as "(*)" lists no extension, so switching to it leaves the name alone.
  if (!edit || extensions.isEmpty()) return;
  const QString typed = edit->text();
  if (typed.isEmpty() || typed.startsWith(QLatin1Char('"'))) return;
  edit->setText(WithExtension(typed, extensions.first()));
}

// --- the manager ---

QString CVmrDocManager::lastDocumentFolder() const {
  // SetLastDocumentFolder stores its text unchanged, so the form is made uniform here.
  return documents_ ? FolderWithSlash(documents_->lastDocumentFolder()) : QString();
}

QString CVmrDocManager::lastWebFolder() const {
  return webFolder_.isEmpty() ? FolderWithSlash(ProgramFolder()) : webFolder_;
}

bool CVmrDocManager::DoPromptFileName(QWidget* parent, QString* name, uint32_t titleId, bool open, CVMRAppDoc* front,
                                      QStringList* chosen) {
  CVmrFileDialog dialog(parent, ResourceText(open ? kStringOpen : titleId), tick_);
  bool webFolder = false;
  QStringList filters;
  if (open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    filters = OpenFileFilters();
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    filters = SaveFileFilters();
    dialog.setNameFilters(filters);
    int start = kSaveFilterDocument;
    QString extension;
    // A web page is recognised by the format it will be saved in, the older edition by the format
    // it was loaded from; the web page wins when both hold.
    if (front && front->saveFormat() == kSaveWebPage) {
      start = kSaveFilterWebPage;
      extension = QStringLiteral("htm");
      webFolder = true;
    } else if (front && front->loadedFormat() == kSaveOlderEdition) {
      start = kSaveFilterOlder;
      extension = QStringLiteral("vm4");
    }
    dialog.selectNameFilter(filters[start - 1]);
    // Changes the caller's name before the dialog runs, so the new extension stays in it even
    // after a cancel.
    if (name && !extension.isEmpty() && !name->isEmpty()) *name = WithExtension(*name, extension);
  }
  // The dialog starts in the web-page folder for a web page, else where documents were last opened or saved.
  if (webFolder) {
    dialog.setDirectory(lastWebFolder());
  } else if (documents_) {
    dialog.setDirectory(documents_->DialogFolder());
  }
  // Comes after the folder is set, since a name with an absolute path moves the dialog to that
  // path's folder.
  if (name && !name->isEmpty()) dialog.selectFile(*name);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  // Counted from 1 to match the kSaveFilter constants; a text not found gives -1 + 1 = 0, which
  // SaveFormatOfFilter treats as the document format.
  const int filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
  // The file type decides which folder is remembered, not the final format: "a.htm" saved under
  // the document type updates the document folder.
  if (!open && filterIndex == kSaveFilterWebPage) {
    webFolder_ = FolderOfPath(files.first());
  } else if (documents_) {
    documents_->NoteDialogPath(files.first());
  }
  if (chosen) *chosen = files;
  if (open) return true;
  QString path = files.first();
  const int format = SaveFormatFromPath(path, filterIndex);
  if (front) {
    front->SetSaveFormat(format);
    // Other formats leave the loaded format as it was, and it picks the starting file type of the
    // next save dialog.
    if (format == kSaveCurrent) front->SetLoadedFormat(kSaveCurrent);
  }
  // A name without extension takes the extension of the format it is saved in.
  if (QFileInfo(path).suffix().isEmpty()) {
    // Goes back from format to file type. For "plan" with index 0 the format is kSaveCurrent, the
    // first type matches, and the path becomes "plan.vmr".
    for (int i = 1; i <= kSaveFilterCount; ++i) {
      if (SaveFormatOfFilter(i) != format) continue;
      const QStringList extensions = FilterExtensions(filters[i - 1]);
      if (!extensions.isEmpty()) path += QLatin1Char('.') + extensions.first();
      break;
    }
  }
  if (name) *name = path;
  return true;
}

void CVmrDocManager::OnFileOpen(QWidget* parent, const std::function<bool(const QString&)>& open) {
  QStringList chosen;
  if (!DoPromptFileName(parent, nullptr, kStringOpen, true, nullptr, &chosen)) return;
  // The result of open is not looked at, so a file that fails does not keep the rest from being
  // tried.
  for (const QString& path : chosen) open(path);
}
