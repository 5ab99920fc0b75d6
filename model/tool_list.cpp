/*
 * Keeps growable lists of tool sketches, each list a header and its entries in one block, and the
 * selected custom tool as a list pointer with an index. Because growing can move the block and
 * removal shifts entries, AddDocumentTool and RemoveToolKeepingSelection correct the selection
 * around the plain append and remove. FreeToolList leaves the selection as it is, so
 * ReleaseSelectedToolList has to run before it when the list may be the selected one.
 */
#include "model/tool_list.h"

#include <cstdlib>
#include <string_view>

#include "foundation/engine_memory.h"
#include "foundation/string_groups.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

// The selected custom tool; owned by the tool lists.
SelectedToolRef gSelectedTool{nullptr, -1};

size_t ToolListBytes(uint32_t capacity) { return sizeof(ToolList) + size_t{capacity} * sizeof(ToolListEntry); }

}  // namespace

ToolList* NewToolList(uint32_t capacity, SketchDocument* owner) {
  if (capacity == 0) capacity = kToolListGrowth;
  auto* list = static_cast<ToolList*>(EngineAlloc(ToolListBytes(capacity), AllocZeroFill));
  if (!list) return nullptr;
  list->capacity = capacity;
  list->owner = owner;
  return list;
}

int AppendToolListEntry(ToolList** list, Sketch* tool, uint8_t flags) {
  if (!list || !*list) return 0;
  if ((*list)->count >= (*list)->capacity) {
    // Grows through a local pointer, so a failed reallocation leaves *list and its capacity
    // unchanged. A full list of 5 becomes one of 10, and entry pointers taken earlier may then be
    // stale.
    void* block = *list;
    uint32_t capacity = (*list)->capacity + kToolListGrowth;
    if (!EngineRealloc(1, &block, ToolListBytes(capacity))) return 0;
    *list = static_cast<ToolList*>(block);
    (*list)->capacity = capacity;
  }
  ToolListItems(*list)[(*list)->count++] = ToolListEntry{tool, 0, 0, flags};
  return 1;
}

int AddDocumentTool(Sketch* tool, uint8_t flags, ToolList** list) {
  // Notes the address before the append, since a move changes *list. The index needs no change
  // because the new entry goes to the end.
  ToolList* before = list ? *list : nullptr;
  if (!AppendToolListEntry(list, tool, flags)) return 0;
  if (gSelectedTool.list && gSelectedTool.list == before) gSelectedTool.list = *list;
  return 1;
}

void FreeToolList(ToolList* list) {
  if (!list) return;
  ToolListEntry* entries = ToolListItems(list);
  for (uint32_t i = 0; i < list->count; ++i) {
    Sketch* tool = entries[i].tool;
    if (!tool) continue;
    InteractionServices().ForgetScriptViewTool(tool);
    // Cleared before the sketch is destroyed, so the entry does not point to a tool that is being
    // torn down.
    entries[i].tool = nullptr;
    DestroySketch(tool);
  }
  std::free(list);
}

void ReleaseSelectedToolList(int* released, const ToolList* list) {
  if (!list || gSelectedTool.list != list) return;
  if (gSelectedTool.index >= 0 && static_cast<uint32_t>(gSelectedTool.index) < list->count) {
    ToolListEntry& entry = ToolListItems(gSelectedTool.list)[gSelectedTool.index];
    if (entry.useCount > 0) --entry.useCount;
  }
  gSelectedTool = {nullptr, -1};
  if (released) *released = 1;
}

SelectedToolRef SelectedCustomTool() { return gSelectedTool; }

void SetSelectedCustomTool(ToolList* list, int32_t index) { gSelectedTool = {list, list ? index : -1}; }

namespace {

constexpr int kUnnamedToolString = 1;      // "Construction"
constexpr int kUnavailableToolString = 2;  // "(Unavailable)"
constexpr int kToolNameLimit = 254;
constexpr int kInterfaceTextGroup = 3;

bool ValidEntry(const ToolList* list, int32_t i) { return list && i >= 0 && static_cast<uint32_t>(i) < list->count; }

}  // namespace

void RemoveToolListEntry(ToolList* list, int32_t i) {
  if (!ValidEntry(list, i)) return;
  ToolListEntry* entries = ToolListItems(list);
  if (Sketch* tool = entries[i].tool) {
    InteractionServices().ForgetScriptViewTool(tool);
    entries[i].tool = nullptr;
    DestroySketch(tool);
  }
  // Removing entry 1 of 4 moves 2 to 1 and 3 to 2, and the count becomes 3.
  for (uint32_t k = static_cast<uint32_t>(i) + 1; k < list->count; ++k) entries[k - 1] = entries[k];
  --list->count;
}

void RemoveToolKeepingSelection(ToolList* list, int32_t i, int* released) {
  if (!ValidEntry(list, i)) return;
  // The selection is settled before the entries shift, because the use must be dropped on entry i
  // while it is still there. With 3 selected, removing 1 makes the index 2.
  if (gSelectedTool.list == list) {
    if (gSelectedTool.index == i) {
      ToolListEntry& entry = ToolListItems(list)[i];
      if (entry.useCount > 0) --entry.useCount;
      gSelectedTool = {nullptr, -1};
      if (released) *released = 1;
    } else if (gSelectedTool.index > i) {
      --gSelectedTool.index;
    }
  }
  RemoveToolListEntry(list, i);
}

int GetToolListEntryName(char16_t* buffer, int size, const ToolList* list, int32_t i) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  const Sketch* tool = ValidEntry(list, i) ? ToolListItems(list)[i].tool : nullptr;
  if (!tool) {
    LoadGroupString(kInterfaceTextGroup, kUnavailableToolString, buffer, size);
    return 0;
  }
  if (!tool->pageName) {
    LoadGroupString(kInterfaceTextGroup, kUnnamedToolString, buffer, size);
    return 1;
  }
  int n = 0;
  // Leaves room for the terminator: size 4 takes three characters of a longer name.
  while (n < size - 1 && tool->pageName[n]) {
    buffer[n] = tool->pageName[n];
    ++n;
  }
  buffer[n] = 0;
  return 1;
}

int32_t FindToolByName(const ToolList* list, const char16_t* name) {
  if (!list || !name) return -1;
  char16_t unnamed[kToolNameLimit + 1];
  LoadGroupString(kInterfaceTextGroup, kUnnamedToolString, unnamed, kToolNameLimit + 1);
  const std::u16string_view wanted(name);
  // Runs from the end so that the last of several equal names wins; an empty list starts at -1 and
  // finds nothing.
  for (int32_t i = static_cast<int32_t>(list->count) - 1; i >= 0; --i) {
    const Sketch* tool = ToolListItems(list)[i].tool;
    if (!tool) continue;
    std::u16string_view own = tool->pageName ? std::u16string_view(tool->pageName) : std::u16string_view(unnamed);
    // The stored name alone is cut, so a caller looking for a longer one passes its first 254
    // characters.
    if (own.size() > kToolNameLimit) own = own.substr(0, kToolNameLimit);
    if (own == wanted) return i;
  }
  return -1;
}

ResultCode AcquireToolListEntry(ToolList* list, int32_t i, Sketch** tool) {
  *tool = ValidEntry(list, i) ? ToolListItems(list)[i].tool : nullptr;
  if (!*tool) return kResultToolUnavailable;
  ++ToolListItems(list)[i].useCount;
  return kResultOk;
}
