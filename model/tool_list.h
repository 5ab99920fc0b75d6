#pragma once
// Tool lists: every document owns one list of its custom tools, and every document of the tool folder gives
// one more. An entry holds a tool sketch (a Sketch whose objects are the recorded construction, givens
// first), a use count and change flags. At most one entry of all lists is the selected custom tool; the
// selection holds one use of its entry.
#include <cstdint>

#include "platform/result_codes.h"

struct Sketch;
struct SketchDocument;

// "That tool is not available (its document is missing)."
constexpr ResultCode kResultToolUnavailable = 204;

// Entry flags.
constexpr uint8_t kToolEntryNew = 0x01;      // created or copied in since the document was last saved
constexpr uint8_t kToolEntryChanged = 0x04;  // changed since the document was last saved

struct ToolListEntry {
  Sketch* tool;       // none: the tool is unavailable (its document is missing)
  uint32_t reserved;  // always 0
  uint32_t useCount;  // users holding the entry: the selection, a running apply, a copy, the writer
  uint8_t flags;
};

// The header of a list; capacity entries follow it in the same block.
struct ToolList {
  uint32_t count;
  uint32_t capacity;
  SketchDocument* owner;  // the document of a document's list; none for a tool-folder list
};

constexpr uint32_t kToolListGrowth = 5;

inline ToolListEntry* ToolListItems(ToolList* list) { return reinterpret_cast<ToolListEntry*>(list + 1); }
inline const ToolListEntry* ToolListItems(const ToolList* list) {
  return reinterpret_cast<const ToolListEntry*>(list + 1);
}

// A new empty list (capacity 0 means 5); null when memory is short.
ToolList* NewToolList(uint32_t capacity, SketchDocument* owner);
// Appends an entry (use count 0), growing a full list by 5 entries, so the list may move (*list follows).
// 1, or 0 when memory is short (the list is unchanged).
int AppendToolListEntry(ToolList** list, Sketch* tool, uint8_t flags);
// Appends through AppendToolListEntry; when the selected custom tool belongs to the list and it moved, the
// selection follows it. 1, or 0 when memory is short.
int AddDocumentTool(Sketch* tool, uint8_t flags, ToolList** list);
// Destroys every entry's tool (the script view forgets it first) and frees the list. Null does nothing.
void FreeToolList(ToolList* list);
// The list's header, or none.
inline ToolList* ToolListEntries(ToolList* list) { return list; }
// When the selected custom tool belongs to the list: drops its use, clears the selection and sets *released.
void ReleaseSelectedToolList(int* released, const ToolList* list);

// Destroys entry i's tool (the script view forgets it first) and moves the later entries down by one.
void RemoveToolListEntry(ToolList* list, int32_t i);
// RemoveToolListEntry that keeps the selection on the same tool: a selection of a later entry of the list
// follows it down; a selection of entry i is released (its use dropped) and *released set.
void RemoveToolKeepingSelection(ToolList* list, int32_t i, int* released);
// Copies entry i's name (cut to size - 1 characters, terminated): an unnamed tool reads "Construction", an
// entry without a tool "(Unavailable)". Whether the entry has a tool.
int GetToolListEntryName(char16_t* buffer, int size, const ToolList* list, int32_t i);
// The last entry whose tool has exactly this name (names taken to 254 characters; an unnamed tool is
// "Construction"), or -1.
int32_t FindToolByName(const ToolList* list, const char16_t* name);
// Entry i's tool with one more use and result 0; none and 204 when the entry has no tool.
ResultCode AcquireToolListEntry(ToolList* list, int32_t i, Sketch** tool);

// The selected custom tool: its list and entry index, or a null list.
struct SelectedToolRef {
  ToolList* list;
  int32_t index;
};
SelectedToolRef SelectedCustomTool();
// Sets the selection as it stands (the caller manages the entry's use count).
void SetSelectedCustomTool(ToolList* list, int32_t index);
