#include "model/tool_list.h"

#include <cstdlib>

#include "foundation/engine_memory.h"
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
