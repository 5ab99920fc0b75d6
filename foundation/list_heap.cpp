#include "foundation/list_heap.h"

#include <algorithm>
#include <cstring>

#include "foundation/engine_memory.h"

ListHeap* list_heap_detail::gCurrentHeap = nullptr;

namespace {

constexpr uint32_t kFirstBlock = 8;

using list_heap_detail::gCurrentHeap;

// The records of the current heap that may have spare slots to trim: those allocated, or whose count fell,
// since the last trim. Every other record kept fewer than 7 spare slots when the last trim walked past it, so
// a trim visits only these. When they do not fit, or the current heap changes, the next trim walks the whole
// heap. A freed record leaves the set, so each offset in it starts a live record.
struct TrimCandidates {
  static constexpr uint32_t kMax = 64;
  uint32_t offsets[kMax];
  uint32_t count;
  bool all;  // every record is a candidate
};
constinit TrimCandidates gTrimCandidates{{}, 0, true};

void AddTrimCandidate(uint32_t record) {
  TrimCandidates& c = gTrimCandidates;
  if (c.all) return;
  if (c.count == TrimCandidates::kMax) {
    c.all = true;
    return;
  }
  c.offsets[c.count++] = record;
}

void DropTrimCandidate(uint32_t record) {
  TrimCandidates& c = gTrimCandidates;
  for (uint32_t i = c.count; i-- > 0;) {
    if (c.offsets[i] == record) c.offsets[i] = c.offsets[--c.count];
  }
}

uint32_t* Words() { return reinterpret_cast<uint32_t*>(gCurrentHeap); }
uint32_t& Word(uint32_t offset) { return Words()[offset / 4]; }

// Free block fields.
uint32_t& NextFree(uint32_t block) { return Word(block); }
uint32_t& FreeWords(uint32_t block) { return Word(block + 4); }
uint32_t BlockEnd(uint32_t block, uint32_t words) { return block + (1 + words) * 4; }

// A list record's first word holds the capacity in its low half and the count in its high half.
uint32_t Capacity(uint32_t record) { return Word(record) & 0xFFFF; }
uint32_t Count(uint32_t record) { return Word(record) >> 16; }
void SetHead(uint32_t record, uint32_t capacity, uint32_t count) { Word(record) = capacity | (count << 16); }
void SetCount(uint32_t record, uint32_t count) { SetHead(record, Capacity(record), count); }
uint32_t* Elements(uint32_t record) { return &Word(record + 4); }

// Whether an offset can name a record of the current heap; anything else reads as no list.
bool IsRecord(ListOffset list) {
  if (!gCurrentHeap || list < kFirstBlock || list % 4 != 0 || list >= gCurrentHeap->totalBytes) return false;
  return BlockEnd(list, Capacity(list)) <= gCurrentHeap->totalBytes && Count(list) <= Capacity(list);
}

// Links a block of the given word count into the sorted free list after prev (0: at the head), merging it
// with the free blocks it touches. prev must be the last free block before the block.
void LinkFreeBlock(uint32_t prev, uint32_t block, uint32_t words) {
  uint32_t next = prev ? NextFree(prev) : gCurrentHeap->freeHead;
  NextFree(block) = next;
  FreeWords(block) = words;
  if (next && BlockEnd(block, words) == next) {
    FreeWords(block) += 1 + FreeWords(next);
    NextFree(block) = NextFree(next);
  }
  if (!prev) {
    gCurrentHeap->freeHead = block;
  } else if (BlockEnd(prev, FreeWords(prev)) == block) {
    FreeWords(prev) += 1 + FreeWords(block);
    NextFree(prev) = NextFree(block);
  } else {
    NextFree(prev) = block;
  }
}

void InsertFreeBlock(uint32_t block, uint32_t words) {
  uint32_t prev = 0;
  uint32_t next = gCurrentHeap->freeHead;
  while (next && next < block) {
    prev = next;
    next = NextFree(next);
  }
  if (next == block) return;  // already free
  LinkFreeBlock(prev, block, words);
}

// Gives the unused tail of a list record with at least 7 spare slots back, keeping 4 spare slots; lastFree
// is the last free block before it. False when the record has fewer spare slots.
bool TrimRecord(uint32_t block, uint32_t lastFree) {
  uint32_t capacity = Capacity(block);
  uint32_t count = Count(block);
  if (capacity < count + 7) return false;
  uint32_t kept = count + 4;
  SetHead(block, kept, count);
  // The tail follows a record, so it never merges backwards; it may take in the free block after it.
  LinkFreeBlock(lastFree, BlockEnd(block, kept), capacity - kept - 1);
  return true;
}

// Gives the unused tail of every list record with at least 7 spare slots back, keeping 4 spare slots.
void TrimAll() {
  uint32_t lastFree = 0;  // the last free block before the walk's position
  uint32_t nextFree = gCurrentHeap->freeHead;
  uint32_t block = kFirstBlock;
  while (block < gCurrentHeap->totalBytes) {
    if (block == nextFree) {
      lastFree = block;
      nextFree = NextFree(block);
      block = BlockEnd(block, FreeWords(block));
      continue;
    }
    if (TrimRecord(block, lastFree)) {
      uint32_t tail = BlockEnd(block, Capacity(block));
      nextFree = tail;
      block = tail;
      continue;
    }
    block = BlockEnd(block, Capacity(block));
  }
}

// The same trim, visiting only the candidates (in offset order, as the whole walk would) when they are known.
void Trim() {
  TrimCandidates& c = gTrimCandidates;
  if (c.all) {
    TrimAll();
  } else {
    std::sort(c.offsets, c.offsets + c.count);
    uint32_t lastFree = 0;
    uint32_t nextFree = gCurrentHeap->freeHead;
    for (uint32_t i = 0; i < c.count; ++i) {
      uint32_t block = c.offsets[i];
      while (nextFree && nextFree < block) {
        lastFree = nextFree;
        nextFree = NextFree(nextFree);
      }
      if (TrimRecord(block, lastFree)) nextFree = BlockEnd(block, Capacity(block));
    }
  }
  c.count = 0;
  c.all = false;
}

// Adds 8,192 bytes at the end of the heap as free space. False when memory is short.
bool Grow() {
  uint32_t oldTotal = gCurrentHeap->totalBytes;
  if (oldTotal > UINT32_MAX - kListHeapGrowthBytes) return false;
  void* block = gCurrentHeap;
  if (!EngineRealloc(1, &block, oldTotal + kListHeapGrowthBytes)) return false;
  gCurrentHeap = static_cast<ListHeap*>(block);
  gCurrentHeap->totalBytes = oldTotal + kListHeapGrowthBytes;
  InsertFreeBlock(oldTotal, kListHeapGrowthBytes / 4 - 1);
  return true;
}

// Copies a record's count and elements into a new record of the given capacity (trim allowed).
bool CopyInto(ListOffset source, uint32_t capacity, ListOffset* out) {
  if (!ListHeapAlloc(capacity, out, 1)) return false;
  uint32_t count = Count(source);
  SetCount(*out, count);
  std::memcpy(Elements(*out), Elements(source), count * sizeof(uint32_t));
  return true;
}

}  // namespace

ListHeap* NewListHeap() {
  auto* heap = static_cast<ListHeap*>(EngineAlloc(kNewListHeapBytes, 0));
  if (!heap) return nullptr;
  heap->freeHead = kFirstBlock;
  heap->totalBytes = kNewListHeapBytes;
  uint32_t* words = reinterpret_cast<uint32_t*>(heap);
  words[kFirstBlock / 4] = 0;
  words[kFirstBlock / 4 + 1] = (kNewListHeapBytes - kFirstBlock) / 4 - 1;
  return heap;
}

ListHeap* CurrentListHeap() { return gCurrentHeap; }
void SetCurrentListHeap(ListHeap* heap) {
  gCurrentHeap = heap;
  gTrimCandidates.count = 0;
  gTrimCandidates.all = true;
}

int ListHeapAlloc(uint32_t capacity, ListOffset* out, int trimAllowed) {
  *out = 0;
  if (!gCurrentHeap || capacity > kListMaxRequest) return 0;
  uint32_t wanted = capacity < 2 ? 2 : capacity;
  bool trimmed = !trimAllowed;
  for (;;) {
    uint32_t prev = 0;
    uint32_t block = gCurrentHeap->freeHead;
    while (block && FreeWords(block) < wanted && NextFree(block)) {
      prev = block;
      block = NextFree(block);
    }
    if (block && FreeWords(block) >= wanted) {
      uint32_t words = FreeWords(block);
      uint32_t next = NextFree(block);
      if (words >= wanted + 3) {
        uint32_t rest = BlockEnd(block, wanted);
        NextFree(rest) = next;
        FreeWords(rest) = words - wanted - 1;
        next = rest;
        words = wanted;
      }
      if (prev)
        NextFree(prev) = next;
      else
        gCurrentHeap->freeHead = next;
      SetHead(block, words, 0);
      AddTrimCandidate(block);
      *out = block;
      return 1;
    }
    if (!trimmed) {
      Trim();
      trimmed = true;
    } else if (!Grow()) {
      return 0;
    }
  }
}

int ListHeapAllocList(uint32_t capacity, ListOffset* out, uint32_t count) {
  if (!ListHeapAlloc(capacity, out, 1)) return 0;
  if (count > Capacity(*out)) count = Capacity(*out);
  SetCount(*out, count);
  std::memset(Elements(*out), 0, count * sizeof(uint32_t));
  return 1;
}

void ListHeapFree(ListOffset* list) {
  if (!*list) return;
  if (IsRecord(*list)) {
    DropTrimCandidate(*list);
    InsertFreeBlock(*list, Capacity(*list));
  }
  *list = 0;
}

int ListHeapAppend(ListOffset* list, uint32_t element) {
  if (!IsRecord(*list)) {
    *list = 0;
    if (!ListHeapAlloc(2, list, 1)) return 0;
  }
  uint32_t capacity = Capacity(*list);
  if (Count(*list) >= capacity) {
    // Doubling up to 30 elements, then 32 more each time.
    if (capacity >= kListMaxRequest) return 0;
    uint32_t grown = capacity + (capacity > 30 ? 32 : capacity);
    ListOffset moved;
    if (!CopyInto(*list, grown < kListMaxRequest ? grown : kListMaxRequest, &moved)) return 0;
    ListHeapFree(list);
    *list = moved;
  }
  uint32_t count = Count(*list);
  Elements(*list)[count] = element;
  SetCount(*list, count + 1);
  return 1;
}

void ListRemove(ListOffset list, uint32_t element, int keepOrder) {
  int32_t index = ListIndexOf(list, element);
  if (index < 0) return;
  uint32_t count = Count(list);
  uint32_t* elements = Elements(list);
  if (keepOrder)
    std::memmove(elements + index, elements + index + 1, (count - index - 1) * sizeof(uint32_t));
  else
    elements[index] = elements[count - 1];
  SetCount(list, count - 1);
  AddTrimCandidate(list);
}

int ListsEqual(ListOffset a, ListOffset b, int allowReversed, int* reversed) {
  if (reversed) *reversed = 0;
  uint32_t countA, countB;
  const uint32_t* ea = ListElements(a, &countA);
  const uint32_t* eb = ListElements(b, &countB);
  if (countA != countB) return 0;
  uint32_t i = 0;
  while (i < countA && ea[i] == eb[i]) ++i;
  if (i == countA) return 1;
  if (!allowReversed) return 0;
  for (i = 0; i < countA; ++i)
    if (ea[i] != eb[countA - 1 - i]) return 0;
  if (reversed) *reversed = 1;
  return 1;
}

uint32_t ListCount(ListOffset list, uint32_t* count) {
  if (!IsRecord(list)) {
    *count = 0;
    return 0;
  }
  *count = Count(list);
  return Capacity(list);
}

uint32_t ListElementAt(ListOffset list, uint32_t i) {
  uint32_t count;
  const uint32_t* elements = ListElements(list, &count);
  return i < count ? elements[i] : 0;
}

int32_t ListIndexOf(ListOffset list, uint32_t element) {
  uint32_t count;
  const uint32_t* elements = ListElements(list, &count);
  for (uint32_t i = 0; i < count; ++i)
    if (elements[i] == element) return static_cast<int32_t>(i);
  return -1;
}

uint32_t CountDistinctNeighbours(ListOffset list) {
  uint32_t count;
  const uint32_t* elements = ListElements(list, &count);
  if (count == 0) return 0;
  uint32_t distinct = count;
  for (uint32_t i = 0; i < count; ++i)
    if (elements[i] == elements[i == 0 ? count - 1 : i - 1]) --distinct;
  return distinct ? distinct : 1;
}

ListOffset ListCopyDistinct(ListOffset list, int cyclic) {
  uint32_t count;
  ListElements(list, &count);
  ListOffset copy;
  if (count == 0 || !ListHeapAlloc(count, &copy, 1)) return 0;
  const uint32_t* source = Elements(list);  // read again: the allocation may have moved the block
  uint32_t* kept = Elements(copy);
  uint32_t keptCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t value = source[i];
    bool drop;
    if (cyclic) {
      drop = keptCount > 0 && kept[keptCount - 1] == value;
    } else {
      drop = false;
      for (uint32_t j = 0; j < keptCount && !drop; ++j) drop = kept[j] == value;
    }
    if (!drop) kept[keptCount++] = value;
  }
  if (cyclic && keptCount > 1 && kept[keptCount - 1] == kept[0]) --keptCount;
  SetCount(copy, keptCount);
  return copy;
}

int ListHeapCopyList(ListOffset list, ListOffset* out) {
  *out = 0;
  uint32_t count;
  ListElements(list, &count);
  if (count == 0) return 1;
  return CopyInto(list, count, out) ? 1 : 0;
}

int ListHeapCheck() {
  if (!gCurrentHeap) return 0;
  const uint32_t total = gCurrentHeap->totalBytes;
  if (total < kFirstBlock + 8 || total % 4 != 0) return 0;
  uint32_t nextFree = gCurrentHeap->freeHead;
  if (nextFree && (nextFree < kFirstBlock || nextFree % 4 != 0)) return 0;
  bool previousFree = false;
  uint32_t block = kFirstBlock;
  while (block < total) {
    uint32_t words;
    if (block == nextFree) {
      if (previousFree) return 0;  // touching free blocks are merged
      words = FreeWords(block);
      uint32_t next = NextFree(block);
      if (words == 0 || (next && next <= block)) return 0;
      nextFree = next;
      previousFree = true;
    } else {
      words = Capacity(block);
      if (words < 2 || Count(block) > words) return 0;
      previousFree = false;
    }
    if (words > (total - block) / 4 - 1) return 0;  // the block runs past the end
    block = BlockEnd(block, words);
  }
  // Every free block was met in the walk, and the list ended there.
  return block == total && nextFree == 0 ? 1 : 0;
}
