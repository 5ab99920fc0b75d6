#pragma once
// Opening links for the program: documents in the program's windows (downloaded when remote), collection
// indexes through their owner, web pages and mail in the desktop's handlers, and local files only as far as
// the link's origin allows. No command line is ever built from a link.
#include <QString>

#include <functional>
#include <string>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

// What opening a link needs of the program's windows.
struct LinkOpenerSinks {
  // The folder of the active document's file, "/" at its end; empty when it has no file.
  std::function<QString()> documentFolder;
  // Opens a document file in a window; false when it did not open (its alert has been shown).
  std::function<bool(const QString& path)> openDocumentFile;
  // Opens a downloaded document under a title, without a file; false when it did not open.
  std::function<bool(StreamHandle stream, const QString& title)> openDownloadedDocument;
  // The title of a downloaded document: the given name (null: none) or one made from its address, free among
  // the open documents.
  std::function<QString(const QString* name, const QString& url)> downloadedTitle;
  // Asks the user a yes-or-no question; true for Yes.
  std::function<bool(const QString& question)> ask;
};

// The program's folder, "/" at its end.
QString ProgramFolder();
// Removes the "." segments, and each folder segment followed by "..", from a file URL; false (the URL
// unchanged) when a ".." would climb above its start.
bool CleanFileUrl(QString* url);
// True for a file a link may never open: an executable file or a desktop entry.
bool IsRunnableFile(const QString& path);
// A downloaded document's name as a title: separators and ".." taken out, at most 126 characters.
QString DownloadedDocumentTitle(const QString& name);

// Opens a link (HostServices::OpenLink): 0, 105 or the alert code of the failure.
ResultCode OpenLinkWith(const LinkOpenerSinks& sinks, const std::u16string* name, const std::u16string& link,
                        int origin);
