/*
 * Maps an element index to a page and an offset by shift and mask, growing the page table and
 * making the page on first use. Pages come from two sources: single allocations, and runs laid out
 * in one block by PagedArrayExpect and linked on the array's runs list. Both kinds sit in the same
 * table, so freeing a page first asks whether it lies in a run, whose block is released only with
 * the whole array.
 */
#include "foundation/paged_array.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory_ahead.h"

namespace {

constexpr uint32_t kMinElementsPerPage = 8;
constexpr uint64_t kMaxElementsPerPage = uint64_t{1} << 31;  // an index is a signed 32-bit number
// The least run of pages whose block is faulted in ahead.
constexpr size_t kFaultAheadFrom = size_t{256} << 10;

// A block of a run of pages: this header, then the pages.
struct RunBlock {
  RunBlock* next;
  size_t bytes;  // of the pages
};
static_assert(sizeof(RunBlock) == 16, "the pages of a run start as aligned as an allocation's");

unsigned char* PagesOf(RunBlock* run) { return reinterpret_cast<unsigned char*>(run + 1); }

bool InRun(const PagedArray* array, const void* page) {
  const auto* at = static_cast<const unsigned char*>(page);
  for (auto* run = static_cast<RunBlock*>(array->runs); run; run = run->next)
    if (at >= PagesOf(run) && at < PagesOf(run) + run->bytes) return true;
  return false;
}

// Frees the page unless it lies in a run.
void FreePage(const PagedArray* array, void* page) {
  if (page && !(array->runs && InRun(array, page))) std::free(page);
}

}  // namespace

PagedArray* PagedArrayCreate(uint32_t elementsPerPage, uint32_t elementSize, uint32_t initialCount,
                             EngineAllocFlags flags) {
  if (elementsPerPage > kMaxElementsPerPage) return nullptr;
  auto* array = static_cast<PagedArray*>(EngineAlloc(sizeof(PagedArray), flags));
  if (!array) return nullptr;
  array->elementSize = elementSize + (elementSize & 1);
  uint64_t perPage = kMinElementsPerPage;
  uint32_t shift = 3;
  // Rounds up to a power of two while perPage stays equal to 1 << shift: 100 elements asked for
  // give 128, shift 7 and mask 127.
  while (perPage < elementsPerPage) {
    perPage <<= 1;
    ++shift;
  }
  array->pageShift = shift;
  array->pageMask = static_cast<uint32_t>(perPage - 1);
  uint64_t count = initialCount ? initialCount : 100;
  uint64_t slots = 2 * count / perPage;
  array->tableSlots = slots ? static_cast<uint32_t>(slots) : 1;
  array->allocFlags = static_cast<uint16_t>(flags);
  array->highestIndex = -1;
  array->runs = nullptr;
  // Zero-filled because a null entry is how the other functions know that a page is missing.
  array->pageTable = static_cast<void**>(EngineAlloc(array->tableSlots * sizeof(void*), flags | AllocZeroFill));
  if (!array->pageTable) {
    std::free(array);
    return nullptr;
  }
  return array;
}

void PagedArrayFree(PagedArray* array) {
  if (!array) return;
  // Pages go first: FreePage reads the run headers, so the blocks have to stay until the last
  // table entry is dealt with.
  for (uint32_t i = 0; i < array->tableSlots; ++i) FreePage(array, array->pageTable[i]);
  for (auto* run = static_cast<RunBlock*>(array->runs); run;) {
    RunBlock* next = run->next;
    std::free(run);
    run = next;
  }
  std::free(array->pageTable);
  std::free(array);
}

void PagedArrayExpect(PagedArray* array, int32_t first, int32_t last) {
  if (!array || first < 0 || last < first) return;
  const uint32_t lastPage = static_cast<uint32_t>(last) >> array->pageShift;
  if (lastPage >= array->tableSlots) {
    PagedArrayGrowTable(array, lastPage);
    if (lastPage >= array->tableSlots) return;
  }
  // The run goes from the first missing page to the last page; pages already there within it stay.
  uint32_t firstPage = static_cast<uint32_t>(first) >> array->pageShift;
  while (firstPage <= lastPage && array->pageTable[firstPage]) ++firstPage;
  if (firstPage > lastPage) return;
  const size_t pageBytes = size_t{array->elementSize} << array->pageShift;
  const size_t bytes = pageBytes * (lastPage - firstPage + 1);
  auto* run =
      static_cast<RunBlock*>(EngineAlloc(sizeof(RunBlock) + bytes, array->allocFlags | AllocZeroFill | AllocNoReserve));
  if (!run) return;
  run->next = static_cast<RunBlock*>(array->runs);
  run->bytes = bytes;
  array->runs = run;
  if (bytes >= kFaultAheadFrom) FaultInAhead(PagesOf(run), bytes, kFaultAheadFrom / 4);
  // Each page's place in the block follows from its number, even where a page already exists: with
  // pages 3 to 6 wanted and 5 present, page 6 lands at 3 * pageBytes and the room for 5 stays
  // unused.
  for (uint32_t page = firstPage; page <= lastPage; ++page)
    if (!array->pageTable[page]) array->pageTable[page] = PagesOf(run) + pageBytes * (page - firstPage);
}

void PagedArrayAllocPage(PagedArray* array, uint32_t pageNumber) {
  if (pageNumber >= array->tableSlots) return;
  size_t bytes = size_t{array->elementSize} << array->pageShift;
  array->pageTable[pageNumber] = EngineAlloc(bytes, array->allocFlags | AllocZeroFill);
}

void PagedArrayGrowTable(PagedArray* array, uint32_t pageNumber) {
  // Grows by a quarter, or straight to the wanted page if that is further: 100 entries become 125
  // for page 110 and 201 for page 200.
  uint64_t slots = uint64_t{array->tableSlots} + array->tableSlots / 4;
  if (slots <= pageNumber) slots = uint64_t{pageNumber} + 1;
  void* table = array->pageTable;
  if (!EngineRealloc(1, &table, slots * sizeof(void*))) return;
  auto* pages = static_cast<void**>(table);
  std::memset(pages + array->tableSlots, 0, (slots - array->tableSlots) * sizeof(void*));
  array->pageTable = pages;
  array->tableSlots = static_cast<uint32_t>(slots);
}

// With 8-byte elements and 128 to a page, index 300 lies in page 300 >> 7 = 2 at offset (300 &
// 127) * 8 = 352. A null array or a negative index leaves offset unset.
int PagedArrayAt(PagedArray* array, int32_t index, void** page, uint32_t* offset) {
  *page = nullptr;
  if (!array || index < 0) return 0;
  uint32_t pageNumber = static_cast<uint32_t>(index) >> array->pageShift;
  *offset = (static_cast<uint32_t>(index) & array->pageMask) * array->elementSize;
  if (pageNumber >= array->tableSlots) {
    PagedArrayGrowTable(array, pageNumber);
    if (pageNumber >= array->tableSlots) return 0;
  }
  if (!array->pageTable[pageNumber]) PagedArrayAllocPage(array, pageNumber);
  *page = array->pageTable[pageNumber];
  if (!*page) return 0;
  // Reaching an element is enough to raise this, even when the caller only reads it.
  if (index > array->highestIndex) array->highestIndex = index;
  return 1;
}

void* PagedArrayElement(PagedArray* array, int32_t index) {
  void* page;
  uint32_t offset;
  if (!PagedArrayAt(array, index, &page, &offset)) return nullptr;
  return static_cast<char*>(page) + offset;
}

void PagedArrayTruncate(PagedArray* array, int32_t index) {
  if (!array) return;
  // The page that holds the index stays whole, so elements after the index in it keep their
  // contents: index 300 with shift 7 keeps pages 0 to 2 and frees from 3 on.
  uint32_t firstFreed = index < 0 ? 0 : (static_cast<uint32_t>(index) >> array->pageShift) + 1;
  for (uint32_t i = firstFreed; i < array->tableSlots; ++i) {
    FreePage(array, array->pageTable[i]);
    // With the entry cleared, a later access allocates a new zero-filled page, also where the old
    // one lay in a run.
    array->pageTable[i] = nullptr;
  }
  array->highestIndex = index < 0 ? -1 : index;
}
