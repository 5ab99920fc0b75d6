/*
 * Keeps a document's pages, tools and menu blocks in one array of item slots indexed by kind, and
 * moves between its pages. Adding goes through EnsureItemRoom first, then writes the new element
 * and raises the count, so a failed allocation leaves the counted items as they were. Removing a
 * page also repairs the front page, the active sketch and the modified flag. Teardown runs through
 * the same removal path, so the record has to outlive its items. Page switching builds on the
 * front page pointer, which may be null.
 */
#include "model/sketch_document.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "model/gobj.h"
#include "model/next_random.h"
#include "model/obj_class.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/tool_list.h"

namespace {

// Per item kind: element size (0 selects the tool list), growth step and first capacity.
struct ItemKindRow {
  size_t elementSize;
  int32_t growth;
  int32_t firstCapacity;
};
// Indexed by item kind. With growth 3 and first capacity 1, the page array holds 1, then 4, then 7
// pages; menus grow one slot at a time.
constexpr ItemKindRow kItemKinds[kDocumentItemKindCount] = {
    {0, 0, 0}, {sizeof(Sketch*), 3, 1}, {0, 0, 0}, {sizeof(DocumentMenu), 1, 1}, {sizeof(uint32_t), 1, 1},
};

// The categories of command states the document's state feeds.
constexpr int kSaveCommandCategory = 4;

// Drawn ids carry this bit, so the remaining 15 bits, 0 to 0x7FFF, serve as the index into the set
// of used ids.
constexpr uint32_t kPageIdBit = 0x8000;
constexpr uint32_t kPageIdCount = 0x8000;

// Kind 0 must be refused here: its table row has element size 0, which EnsureItemRoom would take
// for the tool list.
bool ValidKind(int32_t kind) { return kind >= kDocumentPages && kind < kDocumentItemKindCount; }

Sketch** Pages(const SketchDocument* document) {
  return static_cast<Sketch**>(document->items[kDocumentPages].elements);
}

DocumentMenu* Menus(const SketchDocument* document) {
  return static_cast<DocumentMenu*>(document->items[kDocumentMenus].elements);
}

// Returns a reference to the elements pointer itself, so assigning through it stores or clears the
// list in the document. The slot's count and capacity play no part for tools.
ToolList*& ToolListSlot(SketchDocument* document) {
  return reinterpret_cast<ToolList*&>(document->items[kDocumentTools].elements);
}

// Appends a page and makes it the front page when it is the document's first.
void AppendPage(SketchDocument* document, Sketch* page) {
  // Does no bounds check: the caller must have had EnsureItemRoom succeed for pages just before.
  DocumentItems& pages = document->items[kDocumentPages];
  Pages(document)[pages.count++] = page;
  if (pages.count == 1) document->frontPage = page;
}

}  // namespace

ResultCode NewSketchDocument(void* host, SketchDocument** document) {
  *document = static_cast<SketchDocument*>(EngineAlloc(sizeof(SketchDocument), AllocZeroFill));
  // The zero fill matters beyond this test: null arrays with count 0 are what EnsureItemRoom
  // expects for a first allocation.
  if (!*document) return kResultOutOfMemory;
  (*document)->showPageTabs = 1;
  (*document)->hostDocument = host;
  return kResultOk;
}

void DestroySketchDocument(SketchDocument* document) {
  if (!document) return;
  // Decided before anything is freed: afterwards the record and its pages are gone.
  const bool wasActive = document == ActiveDocument();
  const bool wasCurrent = document == CurrentDocument();
  Sketch* previous = CurrentSketch();
  const bool previousSurvives = previous && previous->document != document;
  // The record is freed only after this loop, because removing a page still writes the document's
  // modified flag and front page.
  for (int32_t kind = kDocumentPages; kind < kDocumentItemKindCount; ++kind) FreeDocumentItems(document, kind);
  std::free(document);
  if (wasActive) {
    // Clearing the current sketch and then activating it leaves nothing active. Only after that
    // may the surviving sketch become current again, or it would be activated too.
    SetCurrentSketch(nullptr, nullptr);
    ActivateCurrentSketch();
    if (previousSurvives) SetCurrentSketch(previous, nullptr);
  } else if (wasCurrent) {
    SetCurrentSketch(nullptr, nullptr);
  }
}

void FreeDocumentItems(SketchDocument* document, int32_t kind) {
  if (!document || !ValidKind(kind)) return;
  DocumentItems& items = document->items[kind];
  if (kind == kDocumentTools) {
    ToolList*& list = ToolListSlot(document);
    int released = 0;
    // The selected tool has to be let go while its list still exists; the toolbox button is
    // resynced once the slot is null.
    ReleaseSelectedToolList(&released, list);
    FreeToolList(list);
    list = nullptr;
    if (released) InteractionServices().ResyncCustomToolButton();
    return;
  }
  if (kind == kDocumentPages) {
    // Pages go from the last to the first, so no removal has to shift the pages behind it.
    document->frontPage = nullptr;
    while (items.count > 0) RemoveDocumentItem(kDocumentPages, document, items.count - 1, 1);
  } else if (kind == kDocumentMenus) {
    for (int32_t i = items.count - 1; i >= 0; --i) std::free(Menus(document)[i].bytes);
  }
  std::free(items.elements);
  // Back to the state of a new document: freeing the kind again does nothing harmful, and adding
  // to it starts with a fresh array.
  items = DocumentItems{nullptr, 0, 0};
}

// Only reserves space and never changes the count; the caller raises it once the element is
// written.
ResultCode EnsureItemRoom(int32_t kind, SketchDocument* document) {
  if (!document || !ValidKind(kind)) return kResultFailed;
  const ItemKindRow& row = kItemKinds[kind];
  if (row.elementSize == 0) {
    ToolList*& list = ToolListSlot(document);
    if (!list) list = NewToolList(kToolListGrowth, document);
    return list ? kResultOk : kResultOutOfMemory;
  }
  DocumentItems& items = document->items[kind];
  const int32_t needed = items.count + 1;
  if (!items.elements) {
    const int32_t capacity = std::max(needed, row.firstCapacity);
    void* block = EngineAlloc(size_t(capacity) * row.elementSize, AllocZeroFill);
    if (!block) return kResultOutOfMemory;
    items.elements = block;
    items.capacity = capacity;
  } else if (needed - items.capacity >= 1) {
    // Grows by the table's step, or by the shortfall if that is larger: a page array with count 1
    // and capacity 1 needs 2 and gets 1 + 3 = 4.
    const int32_t capacity = items.capacity + std::max(needed - items.capacity, row.growth);
    // Reallocates through a local copy, so the document's pointer and capacity change only after
    // success.
    void* block = items.elements;
    if (!EngineRealloc(1, &block, size_t(capacity) * row.elementSize)) return kResultOutOfMemory;
    items.elements = block;
    items.capacity = capacity;
  }
  return kResultOk;
}

uint16_t NewPageId(const SketchDocument* document) {
  // Every id taken: drawing again would never end.
  std::bitset<kPageIdCount> used;
  for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
    uint16_t id = Pages(document)[i]->pageId;
    // Id 0x8005 sets bit 5. Ids below 0x8000 are left out because a drawn id can never equal one
    // of them.
    if (id & kPageIdBit) used.set(id & ~kPageIdBit);
  }
  if (used.all()) return 0;
  uint32_t seed = RandomSeed();
  for (;;) {
    // The multiplication wraps at 32 bits, and this step passes through every 32-bit value before
    // repeating, so a free id is sure to come up. From seed 1 it gives 0x41C67EA6, whose upper
    // half 0x41C6 becomes id 0xC1C6.
    seed = seed * 1103515245u + 12345u;
    const uint32_t id = (seed >> 16) | kPageIdBit;
    if (!used.test(id & ~kPageIdBit)) {
      // Stored only when an id is found, so the next draw carries on from here instead of
      // repeating the sequence.
      SetRandomSeed(seed);
      return static_cast<uint16_t>(id);
    }
  }
}

ResultCode AddDocumentPage(int32_t kind, SketchDocument* document, void* host, int markModified, Sketch** page) {
  // Cleared before any check, so the caller gets null on failure and also for a menu slot.
  if (page) *page = nullptr;
  if (kind != kDocumentPages && kind != kDocumentMenus) return kResultFailed;
  // Room comes before the sketch is made, so a finished page can always be appended and is never
  // left without an owner.
  ResultCode result = EnsureItemRoom(kind, document);
  if (result != kResultOk) return result;
  if (kind == kDocumentPages) {
    const uint16_t id = NewPageId(document);
    Sketch* sketch = id ? NewSketch(document) : nullptr;
    if (!sketch) return kResultOutOfMemory;
    sketch->hostDocument = host;
    sketch->pageId = id;
    AppendPage(document, sketch);
    if (page) *page = sketch;
  } else {
    Menus(document)[document->items[kDocumentMenus].count++] = DocumentMenu{nullptr, 0};
  }
  if (markModified) SetDocumentModified(document, 1);
  return kResultOk;
}

ResultCode AttachDocumentItem(int32_t kind, void* item, SketchDocument* document, void* host) {
  if (kind != kDocumentPages && kind != kDocumentTools) return kResultFailed;
  ResultCode result = EnsureItemRoom(kind, document);
  if (result != kResultOk) return result;
  if (kind == kDocumentTools) {
    // The tool list gets the sketch through the slot's address; host is not used for tools.
    return AddDocumentTool(static_cast<Sketch*>(item), 0, &ToolListSlot(document)) ? kResultOk : kResultOutOfMemory;
  }
  auto* page = static_cast<Sketch*>(item);
  if (!page) return kResultOutOfMemory;
  // The page is not in the array yet, so a match means the id is already taken. Attaching 0x8002
  // to a document that holds 0x8002 draws a new id, while a free id is kept, even one below
  // 0x8000.
  if (page->pageId == 0 || FindPageById(document, page->pageId, nullptr)) {
    const uint16_t id = NewPageId(document);
    if (!id) return kResultOutOfMemory;
    page->pageId = id;
  }
  page->hostDocument = host;
  AppendPage(document, page);
  return kResultOk;
}

ResultCode AddDocumentMenu(SketchDocument* document, const uint8_t* bytes, uint32_t size) {
  ResultCode result = EnsureItemRoom(kDocumentMenus, document);
  if (result != kResultOk) return result;
  auto* copy = static_cast<uint8_t*>(EngineAlloc(size, 0));
  if (!copy) return kResultOutOfMemory;
  // The copy makes the block the document's own, to be released with std::free. The count rises
  // only after the copy succeeded.
  if (size) std::memcpy(copy, bytes, size);
  Menus(document)[document->items[kDocumentMenus].count++] = DocumentMenu{copy, size};
  return kResultOk;
}

int RemoveDocumentItem(int32_t kind, SketchDocument* document, int32_t index, int destroy) {
  if (!document || !ValidKind(kind)) return 0;
  DocumentItems& items = document->items[kind];
  if (!items.elements || index < 0 || index >= items.count) return 0;
  if (kind == kDocumentMenus) {
    // The slot stays counted; readers of menu slots skip empty ones.
    DocumentMenu& menu = Menus(document)[index];
    std::free(menu.bytes);
    menu = DocumentMenu{nullptr, 0};
    return 0;
  }
  if (kind != kDocumentPages) return 0;
  Sketch** pages = Pages(document);
  Sketch* page = pages[index];
  // The active page is deselected while it still exists, so neither selection is left pointing at
  // a destroyed sketch.
  if (page == ActiveSketch()) {
    SetCurrentSketch(nullptr, nullptr);
    ActivateCurrentSketch();
  }
  // IsDocumentModified looks only at pages still held, so a page with objects or an unsaved undo
  // position must leave its mark in the document's flag before it goes.
  if (page->firstObject || page->undoPosition != page->savedPosition) SetDocumentModified(document, 1);
  // The front page must not name a page the document no longer holds.
  if (document->frontPage == page) document->frontPage = nullptr;
  if (destroy) {
    page->document = nullptr;
    DestroySketch(page);
  }
  // Closes the gap and keeps the page order: removing index 1 of 5 moves three pointers down by
  // one place. The capacity stays as it is.
  std::memmove(pages + index, pages + index + 1, size_t(items.count - index - 1) * sizeof(Sketch*));
  --items.count;
  return 1;
}

Sketch* FindPageById(const SketchDocument* document, uint16_t id, int32_t* index) {
  if (index) *index = -1;
  if (!document) return nullptr;
  for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
    if (Pages(document)[i]->pageId == id) {
      if (index) *index = i;
      return Pages(document)[i];
    }
  }
  return nullptr;
}

int32_t FrontPageIndex(const SketchDocument* document) {
  if (!document || !document->frontPage) return -1;
  // Searches the document the front page itself links to, not the one passed in, so a front page
  // whose link is null answers -1.
  const SketchDocument* owner = document->frontPage->document;
  if (!owner) return -1;
  for (int32_t i = DocumentPageCount(owner) - 1; i >= 0; --i) {
    if (Pages(owner)[i] == document->frontPage) return i;
  }
  return -1;
}

int IsFrontPage(const Sketch* sketch) {
  if (!sketch) return 0;
  return !sketch->document || sketch->document->frontPage == sketch ? 1 : 0;
}

// Answers 0 for a null document or an array not yet allocated, which lets the page loops here run
// without checks of their own.
int32_t DocumentPageCount(const SketchDocument* document) {
  return document && document->items[kDocumentPages].elements ? document->items[kDocumentPages].count : 0;
}

Sketch* DocumentPage(const SketchDocument* document, int32_t index) {
  return index >= 0 && index < DocumentPageCount(document) ? Pages(document)[index] : nullptr;
}

ToolList* DocumentToolList(const SketchDocument* document) {
  return document ? static_cast<ToolList*>(document->items[kDocumentTools].elements) : nullptr;
}

// The returned block still belongs to the document; it is valid only until its slot is removed or
// the menus are freed.
const uint8_t* FirstDocumentMenu(const SketchDocument* document, uint32_t* size) {
  if (size) *size = 0;
  if (!document || !Menus(document)) return nullptr;
  for (int32_t i = 0; i < document->items[kDocumentMenus].count; ++i) {
    const DocumentMenu& menu = Menus(document)[i];
    if (!menu.bytes) continue;
    if (size) *size = menu.size;
    return menu.bytes;
  }
  return nullptr;
}

void SetDocumentModified(SketchDocument* document, int32_t flag) {
  if (!document) return;
  document->modified = flag;
  if (document == ActiveDocument()) InteractionServices().MarkCommandsDirty(kSaveCommandCategory);
}

bool IsDocumentModified(const SketchDocument* document, int32_t* toolCount) {
  if (toolCount) *toolCount = 0;
  if (!document) return false;
  // No early return once this is true, since the tool count must still be filled in. A page counts
  // by position: saved at 4 and undone to 3 it is modified, redone to 4 it no longer is.
  bool modified = document->modified != 0;
  for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
    const Sketch* page = Pages(document)[i];
    if (page->undoPosition != page->savedPosition) modified = true;
  }
  if (const ToolList* list = DocumentToolList(document)) {
    if (toolCount) *toolCount = static_cast<int32_t>(list->count);
    for (uint32_t i = 0; i < list->count; ++i) {
      if (ToolListItems(list)[i].flags & (kToolEntryNew | kToolEntryChanged)) modified = true;
    }
  }
  return modified;
}

ResultCode SwitchToPage(SketchDocument* document, int32_t n) {
  const int32_t old = FrontPageIndex(document);
  if (n == old) return kResultOk;
  Sketch* next = DocumentPage(document, n);
  // The leaving page is handled while it is still the front page, and the inner scope ends before
  // the front page changes.
  if (Sketch* leaving = DocumentPage(document, old)) {
    CurrentSketchScope scope(leaving);
    if (leaving->hostDocument && Host().GetDocumentView(leaving->hostDocument)) Host().UpdateSketchVisibleRect(leaving);
    StopSketchActivity(leaving);
  }
  document->frontPage = next;
  CurrentSketchScope scope(next);
  // A document in the background changes its front page without taking activity away from the
  // active document.
  if (ActiveDocument() == document || !ActiveDocument()) ActivateCurrentSketch();
  Host().ShowDocumentPage(document->hostDocument, n);
  return kResultOk;
}

ResultCode GoToPage(int32_t n, int32_t key) {
  SketchDocument* document = CurrentDocument();
  if (!document || n < 0 || n >= DocumentPageCount(document)) return kResultMissingPage;
  ResultCode result = SwitchToPage(document, n);
  if (result != kResultOk) return result;
  // The scope inside SwitchToPage ended when it returned, so the page needs a new one for the
  // button to run in.
  CurrentSketchScope scope(document->frontPage);
  if (key == 0) return kResultOk;
  // Follows the page's object list and presses only the first button whose key matches. This also
  // runs when page n was already in front.
  for (GObj* object = document->frontPage->firstObject; object; object = object->next) {
    if (object->classIndex == ObjClass::kButton && MotionServices().ButtonKey(object) == key) {
      MotionServices().PerformButton(object, 0);
      return kResultOk;
    }
  }
  return kResultMissingButton;
}
