#pragma once
// The tool folder: a folder on disk whose documents lend their custom tools to every document. The folder
// the preferences name (toolFolder) is scanned at idle time, a folder level at a time down to five levels;
// every readable document file (".vmr" in any case) with tools gives its tool list to the folder's table, named
// after the file. The table lives until the next scan or the end of the program; its tools have no owner
// document. Copying a tool to another document goes through a memory stream, as saving and reading would.
#include <cstdint>
#include <string>

#include "platform/result_codes.h"

struct Sketch;
struct ToolList;

// The deepest folder level a scan enters below the tool folder.
constexpr int kToolFolderScanDepth = 5;
// A folder document's name keeps at most this many characters.
constexpr int kToolFolderNameLength = 35;
// The scan's idle priority.
constexpr int32_t kToolFolderScanPriority = 2;
// "Example Tools cannot be created in that location, ...".
constexpr ResultCode kResultExampleToolsNotCreated = 207;

// A copy of a tool sketch made by writing its body to a memory stream and reading it back: 0 and *copy, or
// the error (nothing made); 100 when memory runs out.
ResultCode CopyToolThroughStream(Sketch* tool, Sketch** copy);

// The folder's documents with tools, and document i's tool list and name.
int32_t ToolFolderDocumentCount();
ToolList* ToolFolderDocument(int32_t i, std::u16string* name);
// Frees the folder's tool lists and table; a selected folder tool is released first, and the toolbox leaves
// the custom-tools button for its default button when that was pressed.
void FreeToolFolderTools();
// Queues the scan of the chosen tool folder as an idle task (a scan still running is first run to its end);
// with report the user hears what the folder holds when the scan ends.
void ScheduleToolFolderScan(int report);
// Ends a tool action in progress, drops the folder's tools and schedules a scan.
void RescanToolFolder(int report);
// Tells the user, by a deferred message, how many documents and tools the folder gave.
void ReportToolFolderContents();
// Asks for a folder; on OK it becomes the tool folder (the example tools are copied into it when the check
// box is set) and is scanned with a report.
void ChooseToolFolder();
// Whether the scan task is queued.
int ToolFolderScanPending();

// Installs the tool folder into the menus and the engine start for the scope's lifetime; at its end the
// scan stops and the folder's tools are freed.
class ToolFolderScope {
 public:
  ToolFolderScope();
  ~ToolFolderScope();
  ToolFolderScope(const ToolFolderScope&) = delete;
  ToolFolderScope& operator=(const ToolFolderScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
