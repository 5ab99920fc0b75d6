#pragma once
// The list heap: one growable block per sketch that holds the variable-length lists of its objects. A list
// is named by the byte offset of its record inside the block (0: no list), so the block can grow and move
// without invalidating stored lists. Every operation works on the current heap, which SetCurrentSketch swaps.
//
// Layout (u32 words): free head, total bytes, then blocks tiling the rest. A block of W words occupies
// (1 + W) * 4 bytes:
//   free block:  next free offset (0 ends the list), W, W - 1 unused words
//   list record: u16 capacity (= W), u16 count, capacity u32 elements
// The free list is sorted by offset and no two free blocks touch. Allocation takes the first free block
// that fits, found through an index kept beside the current heap (outside its bytes). A full list grows in
// place when the block after it is free (or it ends the heap), otherwise it moves to a new record.
//
// Operations that allocate (alloc, append, copy) may move the block: element pointers taken before them are
// stale afterwards; offsets stay valid. Removing, reading and freeing never move it.
// Elements that name engine records hold their 32-bit handles (foundation/object_handles.h).
#include <cstddef>
#include <cstdint>

using ListOffset = uint32_t;

struct ListHeap {
  uint32_t freeHead;
  uint32_t totalBytes;
  // blocks follow
};

constexpr uint32_t kNewListHeapBytes = 4104;
constexpr uint32_t kListHeapGrowthBytes = 8192;
// The largest capacity a list may be asked for: a record's capacity and count are 16-bit, and a free block
// taken whole can give two more than asked.
constexpr uint32_t kListMaxRequest = 65533;

// A new heap of 4,104 bytes holding one free block; null when memory is short. Released with std::free.
ListHeap* NewListHeap();
// The heap every list operation works on (null: none).
ListHeap* CurrentListHeap();
void SetCurrentListHeap(ListHeap* heap);
// Makes a heap (or none) current for the scope's lifetime, then the heap that was current before. The sketch
// code swaps heaps with SetCurrentSketch; this is for code that works on a heap of its own.
class CurrentListHeapScope {
 public:
  explicit CurrentListHeapScope(ListHeap* heap) : previous_(CurrentListHeap()) { SetCurrentListHeap(heap); }
  ~CurrentListHeapScope() { SetCurrentListHeap(previous_); }
  CurrentListHeapScope(const CurrentListHeapScope&) = delete;
  CurrentListHeapScope& operator=(const CurrentListHeapScope&) = delete;

 private:
  ListHeap* previous_;
};

// About `bytes` more of lists are to be made in the current heap soon (a document's objects are read): when
// that is much, the heap's memory is made that much larger at once and its fresh room faulted in ahead by
// other threads, so that the lists fill it without the heap growing its memory step by step. The heap's
// bytes stay as they are (the room is past its end); nothing happens when memory is short.
void ExpectListHeapRoom(size_t bytes);
// 1 with a new empty record of at least the capacity (at least 2) in *out; 0 with *out 0 when memory is
// short or the capacity is above kListMaxRequest.
int ListHeapAlloc(uint32_t capacity, ListOffset* out, int trimAllowed);
// Allocates (trim allowed) and sets the count; the counted elements read as zero until the caller fills them.
int ListHeapAllocList(uint32_t capacity, ListOffset* out, uint32_t count);
// Returns the record to the free list and sets *list to 0; 0 does nothing.
void ListHeapFree(ListOffset* list);
// Appends an element, creating the list when *list is 0; 0 when memory is short (the list is unchanged). A
// full list of capacity k grows to k + (k > 30 ? 32 : k), keeping its offset when the room after it is free.
inline int ListHeapAppend(ListOffset* list, uint32_t element);
// Removes the first occurrence: keepOrder moves the following elements down, otherwise the last element
// takes its place. The capacity stays.
void ListRemove(ListOffset list, uint32_t element, int keepOrder);
// Keeps the first count elements (a list already that short is left alone). The capacity stays.
void ListHeapTruncate(ListOffset list, uint32_t count);
// 1 when the lists hold the same elements in order, or (allowReversed) in reverse order, then *reversed = 1.
int ListsEqual(ListOffset a, ListOffset b, int allowReversed, int* reversed);
// The capacity; *count gets the count (both 0 for no list).
uint32_t ListCount(ListOffset list, uint32_t* count);
// The first element (null and count 0 for no list).
inline uint32_t* ListElements(ListOffset list, uint32_t* count);
// The same for an offset known to be 0 or a record of the current heap (read without checks).
inline uint32_t* ListRecordElements(ListOffset list, uint32_t* count);
// Element i, or 0 when there is no list or i is not below the count.
uint32_t ListElementAt(ListOffset list, uint32_t i);
// Index of the first occurrence, -1 when absent.
int32_t ListIndexOf(ListOffset list, uint32_t element);
// The count minus the elements equal to their predecessor (the first compared with the last); at least 1
// for a non-empty list.
uint32_t CountDistinctNeighbours(ListOffset list);
// A new list without repeats (0 when the list is absent or empty, or memory is short). Without cyclic the
// first occurrence of each value is kept; with it a value equal to the one kept before it is dropped, and the
// last kept is dropped when it equals the first.
ListOffset ListCopyDistinct(ListOffset list, int cyclic);
// 1 with a copy in *out (0 for an absent or empty list); 0 with *out 0 when memory is short.
int ListHeapCopyList(ListOffset list, ListOffset* out);

// 1 when the current heap keeps the layout above: its blocks tile it exactly, every list record's count is
// within its capacity, the free list runs in offset order through free blocks only, ends, and no two free
// blocks touch. 0 otherwise (and for no current heap).
int ListHeapCheck();

// The current heap, read inline by ListElements (the recompute and traversal read parents lists on every
// step). Only list_heap.cpp and SetCurrentListHeap write it.
namespace list_heap_detail {
extern ListHeap* gCurrentHeap;
// ListHeapAppend where the list is absent or full.
int AppendCreatingOrGrowing(ListOffset* list, uint32_t element);
}  // namespace list_heap_detail

inline uint32_t* ListElements(ListOffset list, uint32_t* count) {
  ListHeap* heap = list_heap_detail::gCurrentHeap;
  // A list is a record whose capacity and count fit the heap (anything else reads as no list).
  if (heap && list >= 8 && list % 4 == 0 && list < heap->totalBytes) {
    uint32_t* record = reinterpret_cast<uint32_t*>(heap) + list / 4;
    uint32_t capacity = *record & 0xFFFF;
    uint32_t n = *record >> 16;
    if (list + (1 + capacity) * 4 <= heap->totalBytes && n <= capacity) {
      *count = n;
      return record + 1;
    }
  }
  *count = 0;
  return nullptr;
}

// The elements of a list that is 0 or a record of the current heap, as a live object's own lists are: read
// straight from the record, without the checks by which ListElements reads any other offset as no list.
inline uint32_t* ListRecordElements(ListOffset list, uint32_t* count) {
  if (!list) {
    *count = 0;
    return nullptr;
  }
  auto* record = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(list_heap_detail::gCurrentHeap) + list);
  *count = *record >> 16;
  return record + 1;
}

inline int ListHeapAppend(ListOffset* list, uint32_t element) {
  ListHeap* heap = list_heap_detail::gCurrentHeap;
  const ListOffset offset = *list;
  // A record with a spare slot takes the element in place.
  if (heap && offset >= 8 && offset % 4 == 0 && offset < heap->totalBytes) {
    uint32_t* record = reinterpret_cast<uint32_t*>(heap) + offset / 4;
    const uint32_t head = *record;
    const uint32_t capacity = head & 0xFFFF;
    const uint32_t count = head >> 16;
    if (count < capacity && offset + (1 + capacity) * 4 <= heap->totalBytes) {
      record[1 + count] = element;
      *record = head + (1u << 16);
      return 1;
    }
  }
  return list_heap_detail::AppendCreatingOrGrowing(list, element);
}
