/*
 * Keeps the list of open documents and answers from it which names and files are in use, what a
 * new, copied or downloaded document is called, and where the file dialogs start. The list holds
 * plain pointers and owns nothing: a document must be added before its title counts as taken and
 * removed before it is destroyed, because the name and file searches call into every entry. Names
 * are checked against open titles, not against files on disk.
 */
#include "shell/app/document_template.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <algorithm>

#include "foundation/string_groups.h"
#include "shell/app/app_document.h"

namespace {

constexpr int kInterfaceTextGroup = 3;
constexpr int kUntitledIndex = 9;
constexpr int kCopyIndex = 10;
constexpr int kNumberedCopyIndex = 11;
// These limits count UTF-16 units, as QString::left does.
constexpr int kUntitledMaxLength = 127;
constexpr int kCopyMaxLength = 256;
constexpr int kLinkNameMaxLength = 126;

QString GroupText(int index) { return QString::fromStdU16String(GroupString(kInterfaceTextGroup, index)); }

bool FileIdentity(const QString& path, dev_t* device, ino_t* inode) {
  struct stat status {};
  // stat follows symbolic links, so a link has the identity of its target. On failure the outputs
  // stay untouched.
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) return false;
  *device = status.st_dev;
  *inode = status.st_ino;
  return true;
}

}  // namespace

bool DocumentTemplate::Holds(const void* document) const {
  // Compares addresses only and never reads through the pointer, so it can be asked about a
  // document that may be gone.
  return document && std::find(documents_.begin(), documents_.end(), document) != documents_.end();
}

void DocumentTemplate::Add(CVMRAppDoc* document) {
  if (document && !Holds(document)) documents_.push_back(document);
}

void DocumentTemplate::Remove(CVMRAppDoc* document) {
  documents_.erase(std::remove(documents_.begin(), documents_.end(), document), documents_.end());
  // No other document becomes active in its place.
  if (active_ == document) active_ = nullptr;
}

QString DocumentTemplate::MakeUntitledDocumentName() {
  QString name;
  do {
    // The counter also moves past taken names and never goes back: from 0 with number 1 taken, the
    // result is number 2, and closing that document does not free its number for reuse.
    name = GroupText(kUntitledIndex).replace(QStringLiteral("^A"), QString::number(++untitledCounter_));
  } while (!IsDocumentNameFree(name));
  return name.left(kUntitledMaxLength);
}

QString DocumentTemplate::MakeCopyName(const QString& name) const {
  QString stem = name, extension;
  // Five characters are the shortest name with a stem: "a.vmr" splits into "a" and ".vmr". In
  // "page.html" the fourth character from the end is "h", so the whole name is the stem.
  if (name.size() >= 5 && name.at(name.size() - 4) == QLatin1Char('.')) {
    stem = name.left(name.size() - 4);
    extension = name.right(4);
  }
  QString copy = GroupText(kCopyIndex).replace(QStringLiteral("^A"), stem) + extension;
  // Numbering starts at 2 because the unnumbered copy counts as the first.
  for (int n = 2; !IsDocumentNameFree(copy); ++n) {
    copy = GroupText(kNumberedCopyIndex)
               .replace(QStringLiteral("^A"), stem)
               .replace(QStringLiteral("^B"), QString::number(n)) +
           extension;
  }
  return copy.left(kCopyMaxLength);
}

QString DocumentTemplate::NameFromLink(const QString& link) {
  const qsizetype slash = link.lastIndexOf(QLatin1Char('/'));
  const qsizetype match = slash < 0 ? -1 : link.indexOf(QStringLiteral(".vmr"), slash, Qt::CaseInsensitive);
  if (match <= 0) return MakeUntitledDocumentName();
  // The backward scan stops at the first other character: in "get/?f=plan.vmr" the match is at 11,
  // the start moves from 10 to 7 and stops at "=", giving "plan.vmr".
  const auto identifier = [](QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('%') || c == QLatin1Char('\'') || c == QLatin1Char('_');
  };
  // The character before ".vmr" is always taken.
  qsizetype start = match - 1;
  while (start > 0 && identifier(link.at(start - 1))) --start;
  if (match - start <= 1) return MakeUntitledDocumentName();
  const QString name = link.mid(start).left(kLinkNameMaxLength);
  return IsDocumentNameFree(name) ? name : MakeCopyName(name);
}

bool DocumentTemplate::IsDocumentNameFree(const QString& name) const {
  return std::none_of(documents_.begin(), documents_.end(),
                      [&](const CVMRAppDoc* document) { return document->title() == name; });
}

CVMRAppDoc* DocumentTemplate::FindSameOpenFile(const QString& path, const CVMRAppDoc* except) const {
  dev_t device = 0;
  ino_t inode = 0;
  // False for a file that does not exist yet, as in a save under a new name; then only the paths
  // are compared.
  const bool known = FileIdentity(path, &device, &inode);
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (CVMRAppDoc* document : documents_) {
    if (document == except || document->pathName().isEmpty()) continue;
    // Paths are compared exactly: file names are case-sensitive here.
    if (QFileInfo(document->pathName()).absoluteFilePath() == absolute) return document;
    // Finds the same file behind a hard or symbolic link. Both numbers must agree, since an inode
    // is unique only within its device.
    dev_t otherDevice = 0;
    ino_t otherInode = 0;
    if (known && FileIdentity(document->pathName(), &otherDevice, &otherInode) && otherDevice == device &&
        otherInode == inode)
      return document;
  }
  return nullptr;
}

void DocumentTemplate::NoteMenusReady() {
  // Set before the hook runs, so menusReady() already answers true inside it.
  menusAreReady_ = true;
  if (menusReady_) menusReady_(menusReadyOwner_);
}

QString DocumentTemplate::DialogFolder() const {
  // Checked at each call because the folder can vanish meanwhile; the remembered value is kept and
  // serves again if the folder returns.
  if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) return lastFolder_;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

void DocumentTemplate::NoteDialogPath(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo chosen(path);
  lastFolder_ = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
  if (!lastFolder_.endsWith(QLatin1Char('/'))) lastFolder_ += QLatin1Char('/');
}
