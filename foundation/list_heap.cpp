#include "foundation/list_heap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <malloc.h>

#include "foundation/engine_memory.h"
#include "platform/memory_ahead.h"

ListHeap* list_heap_detail::gCurrentHeap = nullptr;

namespace {

constexpr uint32_t kFirstBlock = 8;

using list_heap_detail::gCurrentHeap;

// The records of the current heap that may have spare slots to trim: those allocated, or whose count fell,
// since the last trim. Every other record kept fewer than 7 spare slots when the last trim walked past it, so
// a trim visits only these. The first of them are kept in a small array, the rest beyond it (so that a heap
// filled by many lists between two trims is not walked whole at each); when the current heap changes, the
// next trim walks the whole heap. A freed record leaves them, so each offset a trim visits starts a live
// record.
struct TrimCandidates {
  static constexpr uint32_t kMax = 64;
  uint32_t offsets[kMax];
  uint32_t count;
  bool all;  // every record is a candidate
};
constinit TrimCandidates gTrimCandidates{{}, 0, true};

// The candidates beyond the array: their offsets in the order they came, and one bit per word of the heap,
// set while the record starting there is one of them. A freed record only has its bit cleared and keeps its
// place in the list, so that freeing costs no search; a record that comes again while its bit is clear is
// listed again. Every set bit is listed. The room of both is kept from one trim to the next.
struct CandidatesBeyondArray {
  std::vector<uint32_t> listed;
  std::vector<uint64_t> bits;
  std::vector<uint32_t> trimmed;  // the offsets a trim visits, in ascending order
};
CandidatesBeyondArray& Beyond() {
  static CandidatesBeyondArray beyond;
  return beyond;
}

bool BeyondHolds(const CandidatesBeyondArray& beyond, uint32_t record) {
  const uint32_t word = record / 4;
  return word / 64 < beyond.bits.size() && (beyond.bits[word / 64] >> (word % 64) & 1);
}

void AddTrimCandidate(uint32_t record) {
  TrimCandidates& c = gTrimCandidates;
  if (c.all) return;
  if (c.count == TrimCandidates::kMax) {
    CandidatesBeyondArray& beyond = Beyond();
    const uint32_t word = record / 4;
    if (word / 64 >= beyond.bits.size())
      beyond.bits.resize(std::max<size_t>(word / 64, gCurrentHeap->totalBytes / 4 / 64) + 1, 0);
    uint64_t& bits = beyond.bits[word / 64];
    const uint64_t bit = uint64_t{1} << (word % 64);
    if (bits & bit) return;
    bits |= bit;
    beyond.listed.push_back(record);
    return;
  }
  c.offsets[c.count++] = record;
}

void DropTrimCandidate(uint32_t record) {
  TrimCandidates& c = gTrimCandidates;
  for (uint32_t i = c.count; i-- > 0;) {
    if (c.offsets[i] == record) c.offsets[i] = c.offsets[--c.count];
  }
  if (CandidatesBeyondArray& beyond = Beyond(); !beyond.listed.empty() && BeyondHolds(beyond, record)) {
    const uint32_t word = record / 4;
    beyond.bits[word / 64] &= ~(uint64_t{1} << (word % 64));
  }
}

// The first-fit index, kept beside the current heap (never in its bytes, which are the same with or without
// it). Class k holds the requests of 2^(k+1) .. 2^(k+2) - 1 words; its floor is the smallest of them. For each
// class it keeps two places in the free list (a place: a free block, 0 past the last one, and the free block
// before it, 0 at the head):
//   start:  no free block before it reaches the class's floor;
//   resume: at or after start, and no free block strictly between the two reaches the floor.
// A search starts at its class's start, goes on at resume when the start's block is below the floor, and
// still finds the first block that fits. Only the classes searched since the current heap became current
// hold places (a class starts at the head when first searched); every change of the free list keeps their
// places true.
struct FreePlace {
  uint32_t prev;
  uint32_t block;
};
struct FitIndex {
  static constexpr uint32_t kClasses = 15;  // requests of 2 .. 65,535 words
  FreePlace start[kClasses];
  FreePlace resume[kClasses];
  uint32_t active;  // bit k: class k holds places
};
constinit FitIndex gFit{{}, {}, 0};

constexpr uint32_t ClassFloor(uint32_t k) { return 2u << k; }
uint32_t FitClass(uint32_t wanted) { return static_cast<uint32_t>(std::bit_width(wanted)) - 2; }
// Whether a place's block lies after an offset (a place past the last block lies after every offset).
bool PlaceAfter(const FreePlace& place, uint32_t offset) { return place.block == 0 || place.block > offset; }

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

// Starts a class's places at the head unless it holds places already.
void ActivateFitClass(uint32_t k) {
  if (gFit.active & (1u << k)) return;
  gFit.start[k] = gFit.resume[k] = {0, gCurrentHeap->freeHead};
  gFit.active |= 1u << k;
}

// Follows a free block, `merged` (free predecessor mergedPrev, successor next), that came into being by
// freeing space and took in the free block `absorbed` (0: none): a place on the absorbed block moves past the
// merged one, a place on its successor gets it as predecessor.
void FollowFreed(FreePlace& place, uint32_t merged, uint32_t next, uint32_t absorbed) {
  if (absorbed && place.block == absorbed)
    place = {merged, next};
  else if (place.block == next)
    place.prev = merged;
}

// Keeps the places true after freeing space made the free block `merged`. A start past it moves back to it
// when it reaches the class's floor, and the old start becomes the resume place; a resume place past it
// moves back to it likewise.
void NoteFreed(uint32_t mergedPrev, uint32_t merged, uint32_t absorbed) {
  const uint32_t words = FreeWords(merged);
  const uint32_t next = NextFree(merged);
  for (uint32_t active = gFit.active; active; active &= active - 1) {
    const uint32_t k = static_cast<uint32_t>(std::countr_zero(active));
    FreePlace& start = gFit.start[k];
    FreePlace& resume = gFit.resume[k];
    if (!PlaceAfter(resume, merged)) continue;  // both places lie before it
    const bool large = words >= ClassFloor(k);
    if (PlaceAfter(start, merged)) {
      if (large) {
        // Between the merged block and the old start every block is below the floor.
        resume = start.block == absorbed && absorbed ? resume : start;
        FollowFreed(resume, merged, next, absorbed);
        start = {mergedPrev, merged};
      } else {
        FollowFreed(start, merged, next, absorbed);
        FollowFreed(resume, merged, next, absorbed);
      }
    } else if (PlaceAfter(resume, merged)) {
      if (large && start.block != merged)
        resume = {mergedPrev, merged};
      else
        FollowFreed(resume, merged, next, absorbed);
    }
  }
}

// Keeps the places true after the free block `gone` (free predecessor prev, successor next) left the free
// list, `rest` (0: none) taking its place.
void NoteReplaced(uint32_t prev, uint32_t gone, uint32_t rest, uint32_t next) {
  const uint32_t after = rest ? rest : next;
  for (uint32_t active = gFit.active; active; active &= active - 1) {
    const uint32_t k = static_cast<uint32_t>(std::countr_zero(active));
    for (FreePlace* place : {&gFit.start[k], &gFit.resume[k]}) {
      if (place->block == gone)
        *place = {prev, after};
      else if (place->prev == gone)
        place->prev = rest ? rest : prev;
    }
  }
}

// Keeps the places true after a search for `wanted` words took the free block `taken` (free predecessor
// prev), leaving `rest` (0: none) in its place and `next` after it. No free block before it had the words
// wanted, so the classes whose floor is as large can start after it.
void NoteTaken(uint32_t prev, uint32_t taken, uint32_t rest, uint32_t next, uint32_t wanted) {
  NoteReplaced(prev, taken, rest, next);
  const uint32_t after = rest ? rest : next;
  for (uint32_t active = gFit.active; active; active &= active - 1) {
    const uint32_t k = static_cast<uint32_t>(std::countr_zero(active));
    FreePlace& start = gFit.start[k];
    FreePlace& resume = gFit.resume[k];
    if (ClassFloor(k) >= wanted && !PlaceAfter(start, taken)) {
      start = {prev, after};
      if (!PlaceAfter(resume, taken)) resume = start;
    }
  }
}

// The starts of the current heap's free blocks, one bit per word, kept beside it (outside its bytes) once a
// look-up needed them since it became current: they tell whether a block is free and which free block comes
// before an offset without walking the free list.
struct FreeStarts {
  std::vector<uint64_t> bits;
  bool kept = false;
};
FreeStarts& Starts() {
  static FreeStarts starts;
  return starts;
}

void MarkFree(uint32_t block) {
  FreeStarts& f = Starts();
  if (!f.kept) return;
  const uint32_t word = block / 4;
  if (word / 64 >= f.bits.size()) f.bits.resize(word / 64 + 1, 0);
  f.bits[word / 64] |= uint64_t{1} << (word % 64);
}

void ClearFree(uint32_t block) {
  FreeStarts& f = Starts();
  const uint32_t word = block / 4;
  if (f.kept && word / 64 < f.bits.size()) f.bits[word / 64] &= ~(uint64_t{1} << (word % 64));
}

void KeepFreeStarts() {
  FreeStarts& f = Starts();
  if (f.kept) return;
  f.bits.assign(gCurrentHeap->totalBytes / 4 / 64 + 1, 0);
  f.kept = true;
  for (uint32_t block = gCurrentHeap->freeHead; block; block = NextFree(block)) MarkFree(block);
}

bool IsFreeStart(uint32_t block) {
  const FreeStarts& f = Starts();
  const uint32_t word = block / 4;
  return word / 64 < f.bits.size() && (f.bits[word / 64] >> (word % 64) & 1);
}

// The last free block before an offset, 0 when there is none.
uint32_t FreeBefore(uint32_t offset) {
  const FreeStarts& f = Starts();
  if (!gCurrentHeap->freeHead || gCurrentHeap->freeHead >= offset || offset < 8) return 0;
  const uint32_t last = offset / 4 - 1;  // the last word before the offset
  size_t i = last / 64;
  uint64_t m;
  if (i >= f.bits.size()) {
    i = f.bits.size() - 1;
    m = f.bits[i];
  } else {
    const uint32_t bit = last % 64;
    m = f.bits[i] & (bit == 63 ? ~uint64_t{0} : (uint64_t{2} << bit) - 1);
  }
  for (;;) {
    if (m) return static_cast<uint32_t>((i * 64 + 63 - static_cast<size_t>(std::countl_zero(m))) * 4);
    if (i == 0) return 0;
    m = f.bits[--i];
  }
}

// Puts rest (0: none) in the free list where the free block `gone` stood, after prev (0: at the head) and
// before next.
void ReplaceFreeBlock(uint32_t prev, uint32_t gone, uint32_t rest, uint32_t next) {
  if (prev)
    NextFree(prev) = rest ? rest : next;
  else
    gCurrentHeap->freeHead = rest ? rest : next;
  ClearFree(gone);
  if (rest) MarkFree(rest);
}

// Links a block of the given word count into the sorted free list after prev (0: at the head), merging it
// with the free blocks it touches. prev must be the last free block before the block and prevPrev the free
// block before prev.
void LinkFreeBlock(uint32_t prevPrev, uint32_t prev, uint32_t block, uint32_t words) {
  uint32_t next = prev ? NextFree(prev) : gCurrentHeap->freeHead;
  uint32_t absorbed = 0;
  NextFree(block) = next;
  FreeWords(block) = words;
  MarkFree(block);
  if (next && BlockEnd(block, words) == next) {
    FreeWords(block) += 1 + FreeWords(next);
    NextFree(block) = NextFree(next);
    absorbed = next;
    ClearFree(next);
  }
  if (!prev) {
    gCurrentHeap->freeHead = block;
    NoteFreed(0, block, absorbed);
  } else if (BlockEnd(prev, FreeWords(prev)) == block) {
    FreeWords(prev) += 1 + FreeWords(block);
    NextFree(prev) = NextFree(block);
    ClearFree(block);
    NoteFreed(prevPrev, prev, absorbed);
  } else {
    NextFree(prev) = block;
    NoteFreed(prev, block, absorbed);
  }
}

// The free blocks around an offset: prev the last one before it (0: none), prevPrev the one before prev,
// next the first at or after it (0: none).
struct FreeNeighbours {
  uint32_t prevPrev;
  uint32_t prev;
  uint32_t next;
};
FreeNeighbours FindFreeAround(uint32_t offset) {
  // The walk starts at the furthest place of the index that lies before the offset.
  FreeNeighbours around{0, 0, 0};
  for (uint32_t active = gFit.active; active; active &= active - 1) {
    const uint32_t k = static_cast<uint32_t>(std::countr_zero(active));
    for (const FreePlace& place : {gFit.start[k], gFit.resume[k]}) {
      if (place.block > around.prev && place.block < offset) {
        around.prev = place.block;
        around.prevPrev = place.prev;
      }
    }
  }
  around.next = around.prev ? NextFree(around.prev) : gCurrentHeap->freeHead;
  while (around.next && around.next < offset) {
    around.prevPrev = around.prev;
    around.prev = around.next;
    around.next = NextFree(around.next);
  }
  return around;
}

void InsertFreeBlock(uint32_t block, uint32_t words) {
  if (Starts().kept) {
    if (IsFreeStart(block)) return;  // already free
    const uint32_t prev = FreeBefore(block);
    LinkFreeBlock(prev ? FreeBefore(prev) : 0, prev, block, words);
    return;
  }
  const FreeNeighbours around = FindFreeAround(block);
  if (around.next == block) return;  // already free
  LinkFreeBlock(around.prevPrev, around.prev, block, words);
}

// Gives the unused tail of a list record with at least 7 spare slots back, keeping 4 spare slots; lastFree
// is the last free block before it and beforeLast the free block before that. False when the record has
// fewer spare slots.
bool TrimRecord(uint32_t block, uint32_t beforeLast, uint32_t lastFree) {
  uint32_t capacity = Capacity(block);
  uint32_t count = Count(block);
  if (capacity < count + 7) return false;
  uint32_t kept = count + 4;
  SetHead(block, kept, count);
  // The tail follows a record, so it never merges backwards; it may take in the free block after it.
  LinkFreeBlock(beforeLast, lastFree, BlockEnd(block, kept), capacity - kept - 1);
  return true;
}

// Gives the unused tail of every list record with at least 7 spare slots back, keeping 4 spare slots.
void TrimAll() {
  const uint32_t total = gCurrentHeap->totalBytes;  // a trim never grows the heap
  uint32_t beforeLast = 0;
  uint32_t lastFree = 0;  // the last free block before the walk's position
  uint32_t nextFree = gCurrentHeap->freeHead;
  uint32_t block = kFirstBlock;
  while (block < total) {
    if (block == nextFree) {
      beforeLast = lastFree;
      lastFree = block;
      nextFree = NextFree(block);
      block = BlockEnd(block, FreeWords(block));
      continue;
    }
    // Most records have no spare slots to give back: they are passed over without a call.
    const uint32_t capacity = Capacity(block);
    if (capacity >= Count(block) + 7 && TrimRecord(block, beforeLast, lastFree)) {
      uint32_t tail = BlockEnd(block, Capacity(block));
      nextFree = tail;
      block = tail;
      continue;
    }
    block = BlockEnd(block, capacity);
  }
}

// The same trim, visiting only the candidates (in offset order, as the whole walk would) when they are known.
// Trims the records at the offsets, in ascending order.
void TrimRecords(const uint32_t* offsets, size_t count) {
  if (Starts().kept) {
    for (size_t i = 0; i < count; ++i) {
      const uint32_t lastFree = FreeBefore(offsets[i]);
      TrimRecord(offsets[i], lastFree ? FreeBefore(lastFree) : 0, lastFree);
    }
    return;
  }
  uint32_t beforeLast = 0;
  uint32_t lastFree = 0;
  uint32_t nextFree = gCurrentHeap->freeHead;
  for (size_t i = 0; i < count; ++i) {
    uint32_t block = offsets[i];
    while (nextFree && nextFree < block) {
      beforeLast = lastFree;
      lastFree = nextFree;
      nextFree = NextFree(nextFree);
    }
    if (TrimRecord(block, beforeLast, lastFree)) nextFree = BlockEnd(block, Capacity(block));
  }
}

// Forgets the candidates kept beyond the array, keeping the room they took.
void ForgetCandidatesBeyondArray() {
  CandidatesBeyondArray& beyond = Beyond();
  for (const uint32_t record : beyond.listed) {
    const uint32_t word = record / 4;
    beyond.bits[word / 64] &= ~(uint64_t{1} << (word % 64));
  }
  beyond.listed.clear();
}

void Trim() {
  TrimCandidates& c = gTrimCandidates;
  CandidatesBeyondArray& beyond = Beyond();
  if (c.all) {
    TrimAll();
  } else if (beyond.listed.empty()) {
    std::sort(c.offsets, c.offsets + c.count);
    TrimRecords(c.offsets, c.count);
  } else {
    // The array's candidates came first and the lists filled mostly upwards since: in that order the offsets
    // are often in order already.
    std::vector<uint32_t>& offsets = beyond.trimmed;
    offsets.assign(c.offsets, c.offsets + c.count);
    for (const uint32_t record : beyond.listed)
      if (BeyondHolds(beyond, record)) offsets.push_back(record);
    if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    TrimRecords(offsets.data(), offsets.size());
  }
  ForgetCandidatesBeyondArray();
  c.count = 0;
  c.all = false;
}

// Adds 8,192 bytes at the end of the heap as free space. False when memory is short.
// The heap grows by kListHeapGrowthBytes at a time; its memory grows by half of itself at a time, so that a
// heap filled by many lists is not copied once per step. The room beyond totalBytes is the block's own.
bool Grow() {
  uint32_t oldTotal = gCurrentHeap->totalBytes;
  if (oldTotal > UINT32_MAX - kListHeapGrowthBytes) return false;
  const uint32_t newTotal = oldTotal + kListHeapGrowthBytes;
  if (malloc_usable_size(gCurrentHeap) < newTotal) {
    void* block = gCurrentHeap;
    const uint32_t roomy =
        oldTotal / 2 > UINT32_MAX - oldTotal ? newTotal : std::max(newTotal, oldTotal + oldTotal / 2);
    if (!EngineRealloc(0, &block, roomy) && !EngineRealloc(1, &block, newTotal)) return false;
    gCurrentHeap = static_cast<ListHeap*>(block);
    // A large heap's fresh room past the new end is faulted in while the lists fill up to it.
    if (const size_t room = malloc_usable_size(block); room >= newTotal + kFaultAheadFrom)
      FaultInAhead(static_cast<char*>(block) + newTotal, room - newTotal, kFaultAheadFrom / 4);
  }
  gCurrentHeap->totalBytes = oldTotal + kListHeapGrowthBytes;
  InsertFreeBlock(oldTotal, kListHeapGrowthBytes / 4 - 1);
  return true;
}

// Grows a record to at least `grown` words without moving it, taking the room from the free block right
// after it (whole when less than three words would be left of it). A record that ends the heap, or whose
// free neighbour does, grows the heap for it first. False, with nothing changed but perhaps the heap's
// growth, when a record follows it or memory is short.
bool GrowInPlace(uint32_t record, uint32_t grown) {
  const uint32_t capacity = Capacity(record);
  const uint32_t end = BlockEnd(record, capacity);
  const uint32_t extra = grown - capacity;
  KeepFreeStarts();
  for (;;) {
    const bool freeAfter = end < gCurrentHeap->totalBytes && IsFreeStart(end);
    const uint32_t room = freeAfter ? 1 + FreeWords(end) : 0;
    if (room >= extra) {
      const uint32_t next = NextFree(end);
      const uint32_t words = FreeWords(end);
      uint32_t rest = 0;
      uint32_t taken = room;
      if (room - extra >= 3) {
        rest = BlockEnd(record, grown);
        NextFree(rest) = next;
        FreeWords(rest) = words - extra;
        taken = extra;
      }
      const uint32_t prev = FreeBefore(end);
      ReplaceFreeBlock(prev, end, rest, next);
      NoteReplaced(prev, end, rest, next);
      SetHead(record, capacity + taken, Count(record));
      TrimCandidates& c = gTrimCandidates;
      if (c.count == 0 || c.offsets[c.count - 1] != record) AddTrimCandidate(record);
      return true;
    }
    const uint32_t last = freeAfter ? BlockEnd(end, FreeWords(end)) : end;
    if (last != gCurrentHeap->totalBytes || !Grow()) return false;
  }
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
  ForgetCandidatesBeyondArray();
  gFit.active = 0;
  Starts().kept = false;
}

void ExpectListHeapRoom(size_t bytes) {
  if (!gCurrentHeap || bytes < kFaultAheadFrom) return;
  const uint32_t total = gCurrentHeap->totalBytes;
  const size_t wanted = total + std::min<size_t>(bytes, UINT32_MAX - total);
  if (malloc_usable_size(gCurrentHeap) >= wanted) return;
  void* block = gCurrentHeap;
  if (!EngineRealloc(0, &block, wanted)) return;
  gCurrentHeap = static_cast<ListHeap*>(block);
  FaultInAhead(static_cast<char*>(block) + total, malloc_usable_size(block) - total, kFaultAheadFrom / 4);
}

int ListHeapAlloc(uint32_t capacity, ListOffset* out, int trimAllowed) {
  *out = 0;
  if (!gCurrentHeap || capacity > kListMaxRequest) return 0;
  uint32_t wanted = capacity < 2 ? 2 : capacity;
  bool trimmed = !trimAllowed;
  const uint32_t k = FitClass(wanted);
  ActivateFitClass(k);
  const uint32_t floor = ClassFloor(k);
  for (;;) {
    // First fit from the class's start (or its resume place when the start's block is below the floor).
    // The start then moves to the first block that reaches the floor.
    FreePlace from = gFit.start[k];
    if (from.block && FreeWords(from.block) < floor) from = gFit.resume[k];
    uint32_t prev = from.prev;
    uint32_t block = from.block;
    FreePlace place{0, 0};
    while (block && FreeWords(block) < wanted) {
      if (!place.block && FreeWords(block) >= floor) place = {prev, block};
      prev = block;
      block = NextFree(block);
    }
    if (!place.block) place = {prev, block};
    // A walk from the start stops at the start itself, which reaches the floor; its resume place holds.
    if (place.block != gFit.start[k].block) gFit.start[k] = gFit.resume[k] = place;
    if (block) {
      uint32_t words = FreeWords(block);
      uint32_t next = NextFree(block);
      uint32_t rest = 0;
      if (words >= wanted + 3) {
        rest = BlockEnd(block, wanted);
        NextFree(rest) = next;
        FreeWords(rest) = words - wanted - 1;
        words = wanted;
      }
      ReplaceFreeBlock(prev, block, rest, next);
      NoteTaken(prev, block, rest, next, wanted);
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

int list_heap_detail::AppendCreatingOrGrowing(ListOffset* list, uint32_t element) {
  if (!IsRecord(*list)) {
    *list = 0;
    if (!ListHeapAlloc(2, list, 1)) return 0;
  }
  uint32_t capacity = Capacity(*list);
  if (Count(*list) >= capacity) {
    // Doubling up to 30 elements, then 32 more each time: in place when the room after the record is free,
    // otherwise in a new record.
    if (capacity >= kListMaxRequest) return 0;
    uint32_t grown = capacity + (capacity > 30 ? 32 : capacity);
    if (grown > kListMaxRequest) grown = kListMaxRequest;
    if (!GrowInPlace(*list, grown)) {
      ListOffset moved;
      if (!CopyInto(*list, grown, &moved)) return 0;
      ListHeapFree(list);
      *list = moved;
    }
  }
  uint32_t count = Count(*list);
  Elements(*list)[count] = element;
  SetCount(*list, count + 1);
  return 1;
}

void ListRemove(ListOffset list, uint32_t element, int keepOrder) {
  // Without keeping the order, removing the first occurrence when the last element is the same one leaves
  // what dropping the last element leaves: a list emptied from its end (children unlinked last to first)
  // costs no search.
  if (uint32_t count;
      !keepOrder && IsRecord(list) && (count = Count(list)) > 0 && Elements(list)[count - 1] == element) {
    SetCount(list, count - 1);
    AddTrimCandidate(list);
    return;
  }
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

void ListHeapTruncate(ListOffset list, uint32_t count) {
  if (!IsRecord(list) || Count(list) <= count) return;
  SetCount(list, count);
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
