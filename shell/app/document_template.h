#pragma once
// The open documents of the program: their list, the active one, and the names of new and copied
// documents (a name is free when no open document has it as its title).
#include <QString>

#include <vector>

#include "shell/app/doc_manager.h"

class CVMRAppDoc;

class DocumentTemplate {
 public:
  DocumentTemplate() = default;
  DocumentTemplate(const DocumentTemplate&) = delete;
  DocumentTemplate& operator=(const DocumentTemplate&) = delete;

  const std::vector<CVMRAppDoc*>& documents() const { return documents_; }
  bool Holds(const void* document) const;
  void Add(CVMRAppDoc* document);
  // Forgets the document (and that it was the active one).
  void Remove(CVMRAppDoc* document);

  CVMRAppDoc* activeDocument() const { return active_; }
  void SetActiveDocument(CVMRAppDoc* document) { active_ = document; }

  // "Untitled n", n counting from 1 over the program's life, skipping names that are taken.
  QString MakeUntitledDocumentName();
  // "name copy", then "name copy 2", "name copy 3" ... until free; a three-letter extension stays last.
  QString MakeCopyName(const QString& name) const;
  bool IsDocumentNameFree(const QString& name) const;
  // The name of a document downloaded from a link: the file name ending in ".vmr" (any case) after the
  // link's last "/", from the identifier characters before it (letters, digits, "%", "'", "_") to the end of
  // the link, at most 126 characters, made a copy name when taken. A link without "/", without such a
  // name or with a one-character stem gives an untitled name.
  QString NameFromLink(const QString& link);
  // The open document (other than except) that shows the file: the same device and inode, or the same
  // path. Null when none.
  CVMRAppDoc* FindSameOpenFile(const QString& path, const CVMRAppDoc* except) const;

  // The folder the file dialogs start in: the last folder a document was opened from or saved to (at start
  // the one the command line names) while it exists, else the user's documents folder, else the home
  // folder.
  QString DialogFolder() const;
  // Remembers the folder of a path a file dialog chose (a folder itself when it names one), ending in "/".
  void NoteDialogPath(const QString& path);
  void SetLastDocumentFolder(const QString& folder) { lastFolder_ = folder; }
  const QString& lastDocumentFolder() const { return lastFolder_; }

  // The open and save dialogs of the documents.
  CVmrDocManager& docManager() { return docManager_; }

  // Told when a document first builds its menu (the engine's idle work may then run).
  using MenusReadyHook = void (*)(void* owner);
  void SetMenusReadyHook(MenusReadyHook hook, void* owner) {
    menusReady_ = hook;
    menusReadyOwner_ = owner;
  }
  void NoteMenusReady();
  bool menusReady() const { return menusAreReady_; }

  // Told of every file a document was opened from or saved under a new name (the recent-file list).
  using RecentFileHook = void (*)(void* owner, const QString& path);
  void SetRecentFileHook(RecentFileHook hook, void* owner) {
    recentFile_ = hook;
    recentFileOwner_ = owner;
  }
  void NoteRecentFile(const QString& path) const {
    if (recentFile_) recentFile_(recentFileOwner_, path);
  }

 private:
  std::vector<CVMRAppDoc*> documents_;
  CVMRAppDoc* active_ = nullptr;
  int untitledCounter_ = 0;
  MenusReadyHook menusReady_ = nullptr;
  void* menusReadyOwner_ = nullptr;
  bool menusAreReady_ = false;
  QString lastFolder_;
  CVmrDocManager docManager_{this};
  RecentFileHook recentFile_ = nullptr;
  void* recentFileOwner_ = nullptr;
};
