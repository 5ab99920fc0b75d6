#pragma once
// The custom-tool menus: popups built on demand that list the active document's tools, the tools of the other
// open documents and those of the tool folder. The palette's drop-down uses them to choose a tool (or, with
// Alt held, to apply one to the selection); the document options use them to copy a tool into the active
// document. Each built menu keeps a table of its items, naming the tool list and entry (or the command) each
// item stands for, until its tracking ends.
//
// The tool folder itself (its scan, its documents' tool lists, copying a tool through a stream) reads and
// writes sketch bodies and is reached through ToolFolderOps.
#include <cstdint>
#include <string>

#include "foundation/paged_array.h"
#include "model/tool_list.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"

struct PopupMenu;
struct Sketch;

// What choosing an item does.
namespace ToolMenuMode {
enum : int32_t {
  kUse = 0,    // the tool becomes the custom-tool tool
  kCopy = 1,   // the tool is copied into the active document
  kApply = 2,  // the tool is applied to the selection
};
}  // namespace ToolMenuMode

// The commands of the use and apply menus (the entry field of a command item).
namespace ToolMenuCommand {
enum : uint32_t {
  kChooseToolFolder = 0,
  kForgetToolFolder = 1,
  kCreateNewTool = 2,
  kToolOptions = 3,
  kScriptView = 4,
};
}  // namespace ToolMenuCommand

// Kinds of AppendToolMenuItem.
namespace ToolMenuItemKind {
enum : int {
  kSeparator = 0,
  kDisabled = 1,
  kDisabledToo = 2,
  kEnabled = 3,
};
}  // namespace ToolMenuItemKind

// The drop-down's first item id.
constexpr uint32_t kToolDropDownFirstId = 3000;
// Texts of string group 3.
constexpr int kToolMenuStringGroup = 3;
namespace ToolMenuText {
enum : int {
  kCreateNewTool = 3,
  kToolOptions = 4,
  kChooseToolFolder = 5,
  kForgetToolFolder = 6,
  kShowScriptView = 7,
  kHideScriptView = 8,
  kThisDocument = 13,
  kOtherDocuments = 14,
  kToolFolder = 15,
  kFromOtherDocument = 16,
  kFromToolFolder = 17,
  kNoToolsAvailable = 18,
};
}  // namespace ToolMenuText

// One item of a built menu: a tool item names its list and entry; a command item has no list and its code.
struct ToolMenuItemRecord {
  uint32_t id;
  ToolList* list;
  uint32_t entry;
};

// A menu being built and then chosen from.
struct ToolMenuState {
  int32_t mode = ToolMenuMode::kUse;
  PopupMenu* popup = nullptr;
  uint32_t* idCounter = nullptr;  // ids are consecutive numbers from it; none: an item's id is its position
  PagedArray* items = nullptr;    // ToolMenuItemRecord elements
  int32_t itemCount = 0;
  int32_t pendingHeading = 0;  // a string group 3 index shown before the next tool item, or 0
  SelectedToolRef selected{};  // the selected custom tool (use mode), whose item is checked
  int shiftHeld = 0;           // read when the menu is built: Forget Tool Folder instead of Choose
  int success = 1;
};

// Builds the menu into popup: 1, or 0 when a menu call or the item table failed (the table is freed).
int BuildCustomToolMenu(ToolMenuState* state, PopupMenu* popup, uint32_t* idCounter);
// Frees the item table of a built menu.
void FreeToolMenuItems(ToolMenuState* state);
// Carries out the item with the id: 1 when a tool was chosen or copied, else 0.
int RunCustomToolMenuItem(uint32_t id, ToolMenuState* state, int showScriptView);

// Bits of the keys argument of ShowCustomToolDropDown.
constexpr uint32_t kDropDownShift = 0x01;  // a chosen tool also shows the script view; Forget Tool Folder
constexpr uint32_t kDropDownAlt = 0x02;    // apply a tool to the selection
// The palette's drop-down at a screen point (flags: the host's alignment flags), with the keys held when it
// opens: the result of the chosen item, 0 when nothing was chosen.
int ShowCustomToolDropDown(int32_t x, int32_t y, uint32_t flags, uint32_t keys);

// Appends an item: kind 0 a separator, 1 and 2 a disabled item, 3 an enabled one, other kinds an enabled
// item whose id is its position. The id is the counter's next number when one is given (it then counts on),
// else the item's 1-based position; *id receives it (0 for a separator). With check the item is checked;
// with ownerDraw it is owner-drawn, otherwise its "&" marks are doubled. 1, or 0 when the menu call failed.
int AppendToolMenuItem(uint32_t* id, uint32_t* idCounter, PopupMenu* popup, int kind, const std::u16string& text,
                       int check, int ownerDraw);

// The active document has tools (unless excluded), or another open document has, or the tool folder has one.
int AnyToolsAvailable(int excludeCurrentDocument);
// The menu title of an open document: at most 39 characters, the first letter upper-case.
std::u16string GetDocumentTitle(void* document);

// What the menus need of the tool folder and of copying tools (storage/). Neutral: no folder, copying
// fails with 24.
struct ToolFolderOps {
  // The number of documents of the tool folder that gave tools, and document i's list and name.
  int32_t (*ToolFolderDocumentCount)();
  ToolList* (*ToolFolderDocument)(int32_t i, std::u16string* name);
  // A copy of a tool sketch, made through a memory stream: 0 and *copy, or the error.
  ResultCode (*CopyToolThroughStream)(Sketch* tool, Sketch** copy);
  // Asks for a tool folder and scans it.
  void (*ChooseToolFolder)();
  // Drops the folder's tools and scans the chosen folder again, reporting what it holds when report is set.
  void (*RescanToolFolder)(int report);
};
const ToolFolderOps& ToolFolder();
ToolFolderOps InstallToolFolderOps(const ToolFolderOps& ops);
const ToolFolderOps& InstalledToolFolderOps();
using ToolFolderOpsInstaller = OperationInstaller<ToolFolderOps, InstallToolFolderOps>;

// Registers the menus' commands (the document options among them) for the scope's lifetime.
class ToolMenusScope {
 public:
  ToolMenusScope();
  ~ToolMenusScope();
  ToolMenusScope(const ToolMenusScope&) = delete;
  ToolMenusScope& operator=(const ToolMenusScope&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
