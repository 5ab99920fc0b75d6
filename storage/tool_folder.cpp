/*
 * Keeps a table of the tool lists found in the documents of one chosen folder. A scan runs as an
 * idle task: each file visited is opened as a document, its tool list is detached and moved into
 * the table, and the rest of the document is destroyed. The state behind gFolder belongs to a
 * ToolFolderScope, and without one the table functions do nothing or answer zero. Choosing a
 * folder stores it in the preferences and starts a new scan with a report. Copying a tool is
 * separate and uses just a memory stream.
 */
#include "storage/tool_folder.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "calc/value_text.h"
#include "foundation/alerts.h"
#include "foundation/delayed_progress.h"
#include "foundation/directory_walk.h"
#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "foundation/paged_array.h"
#include "foundation/stream_handles.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/toolbox.h"
#include "model/engine_defaults.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "motion/motion_engine.h"
#include "storage/clipboard_formats.h"
#include "storage/document_file.h"
#include "storage/links.h"
#include "storage/sketch_body.h"
#include "storage/support_file_codes.h"

namespace {

constexpr int kPropertyTextGroup = 17;
namespace FolderText {
enum : int {
  kChooseTitle = 129,
  kChoosePrompt = 130,
  kExampleToolsCheckBox = 131,
  kChooseButton = 132,
  kReportTitle = 133,
  kReportNoTools = 134,
  kReportOneDocument = 135,
  kReportDocuments = 136,
};
}  // namespace FolderText
// The support file kind of the example tools.
constexpr int kExampleToolsSupportFile = 1;
// The support file could not be written into the folder.
// Results of reading a document at or above this are failures.
constexpr ResultCode kResultReadFailed = 20;
constexpr uint32_t kCopyBlockSize = 2048;
constexpr uint32_t kDocumentsPerPage = 8;

// One document of the folder.
struct FolderDocument {
  // Owned by the table from the moment it is added until FreeToolFolderTools frees it.
  ToolList* list;
  char16_t name[kToolFolderNameLength + 1];
};

// The folder's table and its scan, held by the ToolFolderScope.
struct ToolFolderState {
  // Created when the first document is added, so it stays null for a folder without tools.
  PagedArray* documents = nullptr;
  int32_t count = 0;
  IdleTask task{};
  // Set while a walk is under way. The step that ends a walk also frees it, so this pointer must
  // be cleared then and not used again.
  DirectoryWalk* walk = nullptr;
  int report = 0;
  int walkStarted = 0;
  // The check box of the folder dialog keeps its state while the program runs.
  int32_t copyExampleTools = 1;
};
// Null outside a scope; a nested scope puts the previous pointer back when it ends.
ToolFolderState* gFolder = nullptr;

std::u16string FolderString(int index) {
  char16_t buffer[1100] = {};
  LoadGroupString(kPropertyTextGroup, index, buffer, int(std::size(buffer)));
  return buffer;
}

// The search goes on behind the inserted value, so a value that contains the key is not replaced
// again and the loop ends.
void Replace(std::u16string* text, const std::u16string& key, const std::u16string& value) {
  for (size_t at = text->find(key); at != std::u16string::npos; at = text->find(key, at + value.size()))
    text->replace(at, key.size(), value);
}

std::u16string Number(int32_t n) { return QString::number(n).toStdU16String(); }

// Adds a read document's tool list to the table; false when memory is short (the list stays the caller's).
bool AddFolderDocument(ToolList* list, const std::u16string& name) {
  if (!gFolder->documents) {
    gFolder->documents = PagedArrayCreate(kDocumentsPerPage, sizeof(FolderDocument), 0, AllocZeroFill);
    if (!gFolder->documents) return false;
  }
  // Asks for the element just past the last one. The count grows at the very end, so a failure on
  // the way leaves the table as it was.
  auto* document = static_cast<FolderDocument*>(PagedArrayElement(gFolder->documents, gFolder->count));
  if (!document) return false;
  document->list = list;
  // Names are cut at 35 UTF-16 units, which leaves room for the terminator.
  const size_t length = std::min<size_t>(name.size(), kToolFolderNameLength);
  std::memcpy(document->name, name.data(), length * sizeof(char16_t));
  document->name[length] = 0;
  ++gFolder->count;
  return true;
}

// A file of the folder: a document with tools lends them to the table. Files that do not read add nothing.
int VisitFolderFile(const std::u16string& fullPath, const std::u16string& fileName, uint32_t, void*) {
  // Four characters or fewer leave no room for a name in front of the extension. Each outcome of
  // this function returns 1, whether or not the file gave any tools.
  if (!gFolder || fullPath.size() <= 4) return 1;
  const QString path = QString::fromStdU16String(fullPath);
  if (!path.right(4).toLower().endsWith(QStringLiteral(".vmr"))) return 1;
  std::u16string name = fileName;
  // Only the last extension goes: "Circles.v2.vmr" is listed as "Circles.v2".
  if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos) name.resize(dot);
  StreamHandle stream = kNoStream;
  const QByteArray bytes = path.toUtf8();
  if (OpenFileStreamForRead(&stream, bytes.constData()) != kResultOk) {
    // A failed open can still have made a stream, which would otherwise leak.
    if (stream != kNoStream) FreeStream(stream);
    return 1;
  }
  SketchDocument* document = nullptr;
  int copy = 0;
  char16_t* notice = nullptr;
  const ResultCode result = OpenDocumentFromStream(stream, &document, &copy, nullptr, 1, &notice);
  FreeStream(stream);
  // The notice is dropped without being shown, since the scan runs in the background.
  std::free(notice);
  if (!document) return 1;
  ToolList* list = DocumentToolList(document);
  // Codes below 20 are not failures, so a document read with a mere warning still lends its tools.
  if (result < kResultReadFailed && list && list->count > 0) {
    // The list is unhooked from both sides before the document is destroyed: the document no
    // longer points to it and it no longer names an owner. Without this the table would keep a
    // freed list.
    document->items[kDocumentTools].elements = nullptr;
    list->owner = nullptr;
    // After the unhooking nobody else holds the list, so it is freed here when the table cannot
    // take it.
    if (!AddFolderDocument(list, name)) FreeToolList(list);
  }
  DestroySketchDocument(document);
  return 1;
}

// The scan's idle step: the first turn starts the walk at the chosen folder, each turn visits one entry (all
// of them when run to completion); the report comes when the walk has ended.
int ScanStep(IdleTask*, int toCompletion) {
  if (!gFolder) return 0;
  if (!gFolder->walkStarted) {
    gFolder->walkStarted = 1;
    if (!DirectoryWalker(kToolFolderScanDepth, nullptr, VisitFolderFile, &gFolder->walk)) return 0;
    const char* chosen = LivePreferences().toolFolder;
    // The length is bounded by the field's size, so a path that fills the field without a
    // terminator is not read past its end.
    const size_t length = strnlen(chosen, sizeof LivePreferences().toolFolder);
    if (length > 0) {
      const std::u16string folder = QString::fromUtf8(chosen, qsizetype(length)).toStdU16String();
      StartDirectoryWalk(gFolder->walk, folder);
    }
  }
  bool going = gFolder->walk != nullptr;
  while (going) {
    going = StepDirectoryWalk(gFolder->walk) != 0;
    // One step per idle turn keeps the program responsive; running to completion stays in the loop
    // until the walk ends.
    if (!toCompletion) break;
  }
  if (going) return 1;
  // The step that ended the walk has freed it, so the pointer is cleared before anything else can
  // use it.
  gFolder->walk = nullptr;
  if (gFolder->report) ReportToolFolderContents();
  return 0;
}

// Gives the engine start the function without arguments it calls for; this scan ends silently.
void QueueScanWithoutReport() { ScheduleToolFolderScan(0); }

void StopScan() {
  if (!gFolder) return;
  // The task goes first, so no idle turn can step the walk while it is being wound up.
  if (gFolder->task.active) RemoveIdleTask(&gFolder->task);
  if (gFolder->walk) {
    // Walking on to the end frees the walk's state; nothing is read any more.
    DirectoryWalk* walk = gFolder->walk;
    // With this visitor in place the remaining steps open no documents and add nothing to the
    // table.
    walk->visitFile = [](const std::u16string&, const std::u16string&, uint32_t, void*) { return 0; };
    while (StepDirectoryWalk(walk)) {
    }
    gFolder->walk = nullptr;
  }
}

}  // namespace

// Ownership moves along the way: the write stream holds the bytes, then this function does, then
// the read stream. Each failure path frees whichever holds them at that moment. The caller owns
// the finished copy.
ResultCode CopyToolThroughStream(Sketch* tool, Sketch** copy) {
  *copy = nullptr;
  if (!tool) return kResultFailed;
  // A large tool takes a while: after half a second the status line says so.
  DelayedProgressScope progress(kProgressCopying, 0, 0);
  StreamHandle stream = kNoStream;
  ResultCode result = OpenMemoryWriteStream(kCopyBlockSize, &stream, 1);
  if (result != kResultOk) {
    if (stream != kNoStream) FreeStream(stream);
    return kResultOutOfMemory;
  }
  result = WriteSketchBody(stream, tool, 0, 0, kSaveCurrent);
  if (IsFailure(result)) {
    FreeStream(stream);
    return result;
  }
  uint32_t size = 0;
  void* body = TakeStreamContents(stream, &size);
  if (!body) {
    FreeStream(stream);
    return kResultOutOfMemory;
  }
  // The write stream is gone once its contents are taken. Resetting the handle lets the next
  // failure check tell whether a read stream was made.
  stream = kNoStream;
  if (OpenMemoryReadStream(body, &stream, size) != kResultOk) {
    // A read stream that exists already owns the block and frees it; otherwise the block is freed
    // directly. Doing both would free it twice.
    if (stream != kNoStream) {
      FreeStream(stream);
    } else {
      std::free(body);
    }
    return kResultOutOfMemory;
  }
  // The bytes hold a bare body, so the section kind and version a document would supply are set by
  // hand to those of a tool.
  FormatSettings settings = InitSaveFormatSettings(kSaveCurrent);
  settings.sectionKind = kSectionTool;
  settings.sectionVersion = kScriptSectionVersion;
  Sketch* made = nullptr;
  result = ReadSketchBody(settings, stream, nullptr, nullptr, &made, 0);
  FreeStream(stream);
  if (IsFailure(result) || !made) {
    // A failed read may leave a partly built sketch, which must not reach the caller.
    if (made) DestroySketch(made);
    return IsFailure(result) ? result : kResultFailed;
  }
  *copy = made;
  return kResultOk;
}

int32_t ToolFolderDocumentCount() { return gFolder ? gFolder->count : 0; }

// The list stays the table's and is valid until the tools are next freed. name may be null when
// only the list is wanted.
ToolList* ToolFolderDocument(int32_t i, std::u16string* name) {
  if (!gFolder || i < 0 || i >= gFolder->count) return nullptr;
  auto* document = static_cast<FolderDocument*>(PagedArrayElement(gFolder->documents, i));
  if (name) *name = document->name;
  return document->list;
}

void FreeToolFolderTools() {
  if (!gFolder) return;
  for (int32_t i = 0; i < gFolder->count; ++i) {
    auto* document = static_cast<FolderDocument*>(PagedArrayElement(gFolder->documents, i));
    int released = 0;
    // The selection lets go of the list before it is freed, or the toolbox would keep pointing at
    // freed tools.
    ReleaseSelectedToolList(&released, document->list);
    FreeToolList(document->list);
    document->list = nullptr;
    if (released) {
      int g = 0;
      int b = 0;
      GetPressedToolboxButton(&g, &b);
      int customG = 0;
      int customB = 0;
      // Resynchronises when the pressed button is the custom tools button or a custom tool is in
      // use; another pressed tool is left alone.
      if (FindToolboxButton(ToolType::kCustomToolsButton, &customG, &customB) && g == customG && b == customB) {
        SyncToolboxWithTool();
      } else if (CurrentToolType() == ToolType::kCustomTool) {
        // The released tool was the one in use.
        SyncToolboxWithTool();
      }
    }
  }
  PagedArrayFree(gFolder->documents);
  gFolder->documents = nullptr;
  gFolder->count = 0;
}

void ScheduleToolFolderScan(int report) {
  if (!gFolder) return;
  // The same task record is used for each scan, so a queued one has to finish before it is added
  // again. It still runs with its own report setting.
  if (gFolder->task.active) RunIdleTaskToCompletion(&gFolder->task);
  // Makes the first step of the new scan create a fresh walk and read the folder preference again.
  gFolder->walkStarted = 0;
  gFolder->report = report;
  AddIdleTask(&gFolder->task, ScanStep, kToolFolderScanPriority);
}

int ToolFolderScanPending() { return gFolder && gFolder->task.active ? 1 : 0; }

void RescanToolFolder(int report) {
  // Tool tracking is ended before the tools are freed, so it cannot go on with a tool that no
  // longer exists.
  if (ActivityWord() & kActivityToolAction) {
    CurrentSketchScope front(ActiveSketch());
    if (CurrentSketch()) EndToolTracking(1, 1, 0);
  }
  FreeToolFolderTools();
  ScheduleToolFolderScan(report);
}

void ReportToolFolderContents() {
  int32_t tools = 0;
  for (int32_t i = 0; i < ToolFolderDocumentCount(); ++i) tools += int32_t(ToolFolderDocument(i, nullptr)->count);
  const int32_t documents = ToolFolderDocumentCount();
  std::u16string text;
  if (tools == 0) {
    text = FolderString(FolderText::kReportNoTools);
  } else {
    // The wording depends on the number of documents alone: three tools in one document use the
    // one-document text with ^A as 3 and ^B as 1.
    text = FolderString(documents == 1 ? FolderText::kReportOneDocument : FolderText::kReportDocuments);
    Replace(&text, u"^A", Number(tools));
    Replace(&text, u"^B", Number(documents));
  }
  const std::u16string title = FolderString(FolderText::kReportTitle);
  QueueDeferredMessage(title.c_str(), text.c_str());
}

void ChooseToolFolder() {
  FolderRequest request;
  request.title = FolderString(FolderText::kChooseTitle);
  request.checkBoxCaption = FolderString(FolderText::kExampleToolsCheckBox);
  request.okText = FolderString(FolderText::kChooseButton);
  request.checkBoxState = gFolder ? gFolder->copyExampleTools : 1;
  const char* chosen = LivePreferences().toolFolder;
  std::memcpy(request.folder, chosen, strnlen(chosen, FolderRequest::kFolderBytes - 1));
  // Cancelling leaves the preferences, the table and the check box state unchanged.
  if (!Host().RunFolderDialog(&request)) return;
  if (gFolder) gFolder->copyExampleTools = request.checkBoxState;
  request.folder[FolderRequest::kFolderBytes - 1] = 0;
  PreferencesRecord preferences = LivePreferences();
  // Clearing the whole field first removes the tail of a longer earlier path and keeps the last
  // byte zero as terminator.
  std::memset(preferences.toolFolder, 0, sizeof preferences.toolFolder);
  std::memcpy(preferences.toolFolder, request.folder,
              std::min(strlen(request.folder), sizeof preferences.toolFolder - 1));
  InstallLivePreferences(preferences);
  // The example tools are copied before the rescan, so the scan can find them. A failed copy is
  // reported, but the folder is still scanned.
  if (request.checkBoxState) {
    const std::u16string folder = QString::fromUtf8(request.folder).toStdU16String();
    const ResultCode copied = CopySupportFileByKind(kExampleToolsSupportFile, folder);
    if (copied == kResultSupportFileNotWritten) {
      ShowAlert(kResultExampleToolsNotCreated, 0);
    } else if (copied != kResultOk) {
      ShowAlert(copied, 0);
    }
  }
  RescanToolFolder(1);
}

// previous takes its value while the Saved is being built, which is before the constructor's body
// points gFolder at the new state. The installers undo themselves when this is deleted.
struct ToolFolderScope::Saved {
  ToolFolderState state;
  ToolFolderState* previous = gFolder;
  ToolFolderOpsInstaller menus{{
      .ToolFolderDocumentCount = ToolFolderDocumentCount,
      .ToolFolderDocument = ToolFolderDocument,
      .CopyToolThroughStream = CopyToolThroughStream,
      .ChooseToolFolder = ChooseToolFolder,
      .RescanToolFolder = RescanToolFolder,
  }};
  EngineStartOpsInstaller start{StartOps()};

  static EngineStartOps StartOps() {
    // A scan step installed before the engine starts (a test's) stays in force.
    EngineStartOps ops = InstalledEngineStartOps();
    if (!ops.QueueToolFolderScan) ops.QueueToolFolderScan = QueueScanWithoutReport;
    return ops;
  }
};

ToolFolderScope::ToolFolderScope() : saved_(new Saved) { gFolder = &saved_->state; }

// Stopping and freeing work through gFolder, so they must come before the previous pointer is
// restored, and the state is deleted last.
ToolFolderScope::~ToolFolderScope() {
  StopScan();
  FreeToolFolderTools();
  gFolder = saved_->previous;
  delete saved_;
}
