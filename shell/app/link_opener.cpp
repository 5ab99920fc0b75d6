/*
 * Resolves a link to a URL and a kind, then picks a route by both. File URLs of documents or of no
 * special kind pass OpenLocal's checks, remote documents are fetched and handed to a sink,
 * collections go to their owner, and web or mail addresses to the desktop. Results are codes with
 * 0 for success. A missing sink for opening or asking ends its route with a failure code instead
 * of a call.
 */
#include "shell/app/link_opener.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include "foundation/host_services.h"
#include "resources/string_table.h"
#include "storage/downloads.h"
#include "storage/links.h"

namespace {

constexpr uint32_t kStringOpenLinkedFile = 61901;  // "… Open it?"
constexpr int kTitleLimit = 126;

bool IsProgramFile(const QString& path) {
  // The suffix is what follows the last dot, so "plan.VMR" counts and "plan.vmr.txt" does not.
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QStringLiteral("vmr") || suffix == QStringLiteral("vm4");
}

bool StartsWithFileScheme(const QString& url) { return url.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive); }

// Opens a URL with the desktop's handler for its scheme; the active window takes no input meanwhile.
ResultCode OpenInDesktop(const QString& url) {
  QWidget* window = QApplication::activeWindow();
  // The earlier state is put back afterwards, so a window that was already disabled stays
  // disabled.
  const bool enabled = window && window->isEnabled();
  if (window) window->setEnabled(false);
  const bool opened = QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
  if (window) window->setEnabled(enabled);
  return opened ? 0 : kResultLinkNotOpened;
}

ResultCode OpenDownloaded(const LinkOpenerSinks& sinks, const std::u16string* name, const QString& url) {
  StreamHandle stream = kNoStream;
  const ResultCode fetched = FetchUrl(url.toStdU16String(), &stream);
  if (fetched) return fetched;
  QString given;
  if (name) given = DownloadedDocumentTitle(QString::fromStdU16String(*name));
  const QString title = sinks.downloadedTitle ? sinks.downloadedTitle(given.isEmpty() ? nullptr : &given, url)
                                              : DownloadedDocumentTitle(url.section(u'/', -1));
  const bool opened = sinks.openDownloadedDocument && sinks.openDownloadedDocument(stream, title);
  // Freed whether or not the document opened, so the sink has the stream just for the length of
  // its call.
  FreeStream(stream);
  // A document that did not open has shown its alert.
  return opened ? 0 : kResultCancelled;
}

ResultCode OpenCollection(QString url) {
  StreamHandle stream = kNoStream;
  ResultCode result = 0;
  if (StartsWithFileScheme(url)) {
    if (!CleanFileUrl(&url)) return kResultLinkNotOpened;
    const QString path = QUrl(url, QUrl::TolerantMode).toLocalFile();
    result = OpenFileStreamForRead(&stream, path.toUtf8().constData());
  } else {
    result = FetchUrl(url.toStdU16String(), &stream);
  }
  if (!result) result = CollectionLinks().ShowCollection(stream, url.toStdU16String());
  if (stream != kNoStream) FreeStream(stream);
  return result;
}

// A local file or folder named by a file URL.
ResultCode OpenLocal(const LinkOpenerSinks& sinks, QString url, int origin) {
  if (!CleanFileUrl(&url)) return kResultLinkNotOpened;
  const QString path = QUrl(url, QUrl::TolerantMode).toLocalFile();
  if (path.isEmpty()) return kResultLinkNotOpened;
  const QFileInfo file(path);
  // A folder named like a document, such as "old.vmr", goes on to the desktop route.
  if (!file.isDir() && IsProgramFile(path)) {
    if (!sinks.openDocumentFile) return kResultLinkNotOpened;
    return sinks.openDocumentFile(path) ? 0 : kResultCancelled;
  }
  // Tested before the question, so the user is not asked about a file that will be refused.
  if (!file.isDir() && IsRunnableFile(path)) return kResultLinkNotOpened;
  if (origin != HostServices::kLinkFromProgram) {
    const QString question = QString::fromStdU16String(std::u16string(FindResourceString(kStringOpenLinkedFile)))
                                 .arg(QDir::toNativeSeparators(path));
    if (!sinks.ask || !sinks.ask(question)) return kResultCancelled;
  }
  // The URL is built anew from the checked path, so a query or fragment in the link is not passed
  // on.
  return OpenInDesktop(QUrl::fromLocalFile(path).toString());
}

}  // namespace

QString ProgramFolder() {
  QString folder = QCoreApplication::applicationDirPath();
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

bool CleanFileUrl(QString* url) {
  // The scheme and the slashes after it stay; the rest is taken segment by segment.
  int start = url->indexOf(u':') + 1;
  while (start < url->size() && url->at(start) == u'/') ++start;
  const QString head = url->left(start);
  const QStringList segments = url->mid(start).split(u'/');
  QStringList kept;
  for (int i = 0; i < segments.size(); ++i) {
    const QString& segment = segments[i];
    const bool last = i + 1 == segments.size();
    if (segment == QStringLiteral(".")) {
      if (last) kept.append(QString());
      continue;
    }
    if (segment == QStringLiteral("..")) {
      // An empty segment, as in "a//..", is refused too: there is no named folder to take back.
      if (kept.isEmpty() || kept.last().isEmpty()) return false;
      kept.removeLast();
      if (last) kept.append(QString());
      continue;
    }
    kept.append(segment);
  }
  *url = head + kept.join(u'/');
  return true;
}

bool IsRunnableFile(const QString& path) {
  const QFileInfo file(path);
  if (file.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0) return true;
  // The canonical path follows symbolic links, so "notes.txt" pointing to "run.desktop" is
  // recognised by its target.
  const QFileInfo target(file.canonicalFilePath());
  if (target.suffix().compare(QStringLiteral("desktop"), Qt::CaseInsensitive) == 0) return true;
  // Folders often carry the execute permission as well, hence the isFile test.
  return file.isFile() && file.isExecutable();
}

QString DownloadedDocumentTitle(const QString& name) {
  QString title = name;
  // The separators go first: "./." turns into ".." only then, and the last removal takes it out.
  title.remove(u'/');
  title.remove(u'\\');
  title.remove(QStringLiteral(".."));
  return title.trimmed().left(kTitleLimit);
}

ResultCode OpenLinkWith(const LinkOpenerSinks& sinks, const std::u16string* name, const std::u16string& link,
                        int origin) {
  int kind = kLinkOther;
  LinkBases bases;
  if (sinks.documentFolder) bases.documentFolder = sinks.documentFolder().toStdU16String();
  bases.programFolder = ProgramFolder().toStdU16String();
  // LinkToUrl reports the kind through this pointer; kLinkOther stands unless it writes another.
  bases.linkKind = &kind;
  ResultCode result = 0;
  const QString url = QString::fromStdU16String(LinkToUrl(bases, link, &result));
  if (result) return result;
  const bool local = StartsWithFileScheme(url);
  if (kind == kLinkDocument) return local ? OpenLocal(sinks, url, origin) : OpenDownloaded(sinks, name, url);
  if (kind == kLinkCollection) return OpenCollection(url);
  if (local) return OpenLocal(sinks, url, origin);
  const QString scheme = QUrl(url, QUrl::TolerantMode).scheme().toLower();
  // Web pages and mail go to the desktop; no other scheme is handed on.
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https") || scheme == QStringLiteral("mailto")) {
    return OpenInDesktop(url);
  }
  return kResultLinkNotOpened;
}
