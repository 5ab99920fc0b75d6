// The list heap's first-fit search against a plain reference: a heap of the same layout whose every
// allocation walks the free list from its head, and whose full lists grow in place where the room after them
// is free. A seeded mix of operations must hand out the same offsets
// and leave the same heap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "foundation/list_heap.h"

namespace list_heap_first_fit_test {

// The reference heap: the layout of foundation/list_heap.h in a vector of words. Every allocation walks
// the whole free list, and every trim walks the whole heap.
class PlainFirstFitHeap {
 public:
  PlainFirstFitHeap() : words_(kNewListHeapBytes / 4) {
    words_[0] = 8;
    words_[1] = kNewListHeapBytes;
    words_[2] = 0;
    words_[3] = kNewListHeapBytes / 4 - 3;
  }

  uint32_t Alloc(uint32_t capacity, bool trimAllowed) {
    uint32_t wanted = capacity < 2 ? 2 : capacity;
    bool trimmed = !trimAllowed;
    for (;;) {
      uint32_t prev = 0;
      for (uint32_t block = Head(); block; prev = block, block = Next(block)) {
        uint32_t size = Size(block);
        if (size < wanted) continue;
        uint32_t next = Next(block);
        if (size >= wanted + 3) {
          uint32_t rest = End(block, wanted);
          W(rest) = next;
          W(rest + 4) = size - wanted - 1;
          next = rest;
          size = wanted;
        }
        (prev ? W(prev) : W(0)) = next;
        W(block) = size;  // capacity, count 0
        return block;
      }
      if (!trimmed) {
        Trim();
        trimmed = true;
      } else {
        Grow();
      }
    }
  }

  void Free(uint32_t* list) {
    if (*list) Insert(*list, W(*list) & 0xFFFF);
    *list = 0;
  }

  void Append(uint32_t* list, uint32_t element) {
    if (!*list) *list = Alloc(2, true);
    uint32_t capacity = W(*list) & 0xFFFF;
    uint32_t count = W(*list) >> 16;
    if (count == capacity && !GrowInPlace(*list, capacity + (capacity > 30 ? 32 : capacity))) {
      uint32_t moved = Alloc(capacity + (capacity > 30 ? 32 : capacity), true);
      W(moved) = (W(moved) & 0xFFFF) | (count << 16);
      for (uint32_t i = 0; i < count; ++i) W(moved + 4 + 4 * i) = W(*list + 4 + 4 * i);
      Free(list);
      *list = moved;
    }
    W(*list + 4 + 4 * count) = element;
    W(*list) += 1u << 16;
  }

  // Drops the last element (the heap's own removal of the last element does the same).
  void DropLast(uint32_t list) { W(list) -= 1u << 16; }

  const std::vector<uint32_t>& Words() const { return words_; }

 private:
  uint32_t& W(uint32_t offset) { return words_[offset / 4]; }
  uint32_t Head() { return words_[0]; }
  uint32_t Next(uint32_t block) { return W(block); }
  uint32_t Size(uint32_t block) { return W(block + 4); }
  static uint32_t End(uint32_t block, uint32_t size) { return block + (1 + size) * 4; }

  // Takes the free block right after a list for its growth, first growing the heap when the list or that
  // block ends it. False when a record follows the list.
  bool GrowInPlace(uint32_t list, uint32_t grown) {
    const uint32_t capacity = W(list) & 0xFFFF;
    const uint32_t end = End(list, capacity);
    for (;;) {
      uint32_t prev = 0;
      uint32_t block = Head();
      while (block && block < end) prev = block, block = Next(block);
      const bool freeAfter = block == end;
      const uint32_t room = freeAfter ? 1 + Size(block) : 0;
      if (room >= grown - capacity) {
        uint32_t next = Next(block);
        uint32_t taken = room;
        if (room - (grown - capacity) >= 3) {
          const uint32_t rest = End(list, grown);
          const uint32_t restSize = Size(block) - (grown - capacity);
          W(rest) = next;
          W(rest + 4) = restSize;
          next = rest;
          taken = grown - capacity;
        }
        (prev ? W(prev) : W(0)) = next;
        W(list) += taken;
        return true;
      }
      if ((freeAfter ? End(block, Size(block)) : end) != words_[1]) return false;
      Grow();
    }
  }

  void Insert(uint32_t block, uint32_t size) {
    uint32_t prev = 0;
    uint32_t next = Head();
    while (next && next < block) prev = next, next = Next(next);
    W(block) = next;
    W(block + 4) = size;
    if (next && End(block, size) == next) {
      W(block + 4) += 1 + Size(next);
      W(block) = Next(next);
    }
    if (prev && End(prev, Size(prev)) == block) {
      W(prev + 4) += 1 + Size(block);
      W(prev) = Next(block);
    } else {
      (prev ? W(prev) : W(0)) = block;
    }
  }

  void Trim() {
    uint32_t nextFree = Head();
    for (uint32_t block = 8; block < words_[1];) {
      if (block == nextFree) {
        nextFree = Next(block);
        block = End(block, Size(block));
        continue;
      }
      uint32_t capacity = W(block) & 0xFFFF;
      uint32_t count = W(block) >> 16;
      if (capacity >= count + 7) {
        W(block) = (count + 4) | (count << 16);
        uint32_t tail = End(block, count + 4);
        Insert(tail, capacity - count - 5);
        nextFree = tail;
        block = tail;
        continue;
      }
      block = End(block, capacity);
    }
  }

  void Grow() {
    uint32_t oldTotal = words_[1];
    words_.resize((oldTotal + kListHeapGrowthBytes) / 4);
    words_[1] = oldTotal + kListHeapGrowthBytes;
    Insert(oldTotal, kListHeapGrowthBytes / 4 - 1);
  }

  std::vector<uint32_t> words_;
};

// The words of the current heap that its layout gives a meaning: the two header words, every block's first
// word, a free block's size and a record's counted elements. The rest is left over from earlier use.
std::vector<uint32_t> MeaningfulWords(const uint32_t* words) {
  std::vector<uint32_t> kept = {words[0], words[1]};
  uint32_t nextFree = words[0];
  for (uint32_t block = 8; block < words[1];) {
    const uint32_t* b = words + block / 4;
    kept.push_back(b[0]);
    uint32_t size;
    if (block == nextFree) {
      nextFree = b[0];
      size = b[1];
      kept.push_back(size);
    } else {
      size = b[0] & 0xFFFF;
      kept.insert(kept.end(), b + 1, b + 1 + (b[0] >> 16));
    }
    block += (1 + size) * 4;
  }
  return kept;
}

// Frees the current heap and makes none current, on every way out of the test.
struct OwnHeapScope {
  OwnHeapScope() : current(NewListHeap()) {}
  ~OwnHeapScope() {
    std::free(CurrentListHeap());
    std::free(other);
  }
  CurrentListHeapScope current;
  ListHeap* other = NewListHeap();
};

// A seeded mix of operations on listCount lists, the heap and the reference side by side; now and then
// another heap is current for a while when switchHeaps is set.
void RunSeededOperations(uint32_t seed, int listCount, bool switchHeaps) {
  SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << listCount << " lists");
  OwnHeapScope scope;
  ASSERT_NE(CurrentListHeap(), nullptr);
  ASSERT_NE(scope.other, nullptr);
  PlainFirstFitHeap plain;
  std::mt19937 random(seed);
  std::vector<ListOffset> lists(size_t(listCount), 0);
  std::vector<uint32_t> plainLists(size_t(listCount), 0);
  uint32_t nextValue = 1;  // every element differs, so a removal finds the one meant
  for (int step = 0; step < 6000; ++step) {
    const auto key = size_t(random() % uint32_t(listCount));
    ListOffset& list = lists[key];
    uint32_t& plainList = plainLists[key];
    const uint32_t op = random() % 16;
    if (op < 8) {
      // A run of appends, mostly short, now and then long enough to take a big block.
      uint32_t n = op == 0 ? 50 + random() % 400 : 1 + random() % 24;
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t value = nextValue++;
        ASSERT_EQ(ListHeapAppend(&list, value), 1);
        plain.Append(&plainList, value);
        ASSERT_EQ(list, plainList) << "step " << step;
      }
    } else if (op < 11) {
      ListHeapFree(&list);
      plain.Free(&plainList);
    } else if (op < 13) {
      // A record of its own size, with or without trimming first.
      uint32_t capacity = random() % 8 == 0 ? random() % 3000 : random() % 70;
      bool trim = random() % 2;
      ListHeapFree(&list);
      plain.Free(&plainList);
      ASSERT_EQ(ListHeapAlloc(capacity, &list, trim), 1);
      plainList = plain.Alloc(capacity, trim);
      ASSERT_EQ(list, plainList) << "step " << step;
    } else if (op < 15 || !switchHeaps) {
      // Shrinking a list leaves spare slots for a later trim.
      uint32_t count;
      uint32_t* elements = ListElements(list, &count);
      for (uint32_t drop = random() % 12; drop > 0 && count > 0; --drop, --count) {
        ListRemove(list, elements[count - 1], 0);
        plain.DropLast(plainList);
      }
    } else {
      // Another heap is current for a while: the search starts afresh afterwards.
      CurrentListHeapScope away(scope.other);
      ListOffset scratch = 0;
      ASSERT_EQ(ListHeapAppend(&scratch, 1), 1);
      ListHeapFree(&scratch);
    }
  }
  const uint32_t* words = reinterpret_cast<const uint32_t*>(CurrentListHeap());
  ASSERT_EQ(CurrentListHeap()->totalBytes, plain.Words()[1]);
  EXPECT_EQ(MeaningfulWords(words), MeaningfulWords(plain.Words().data()));
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST(ListHeapFirstFit, SeededOperationsMatchAPlainFirstFitWalk) {
  for (uint32_t seed : {1u, 22u, 4099u}) RunSeededOperations(seed, 48, true);
}

// Many lists in one heap that stays current: hundreds of records wait for a trim, many of them freed (and
// their room taken again) before it comes.
TEST(ListHeapFirstFit, ManyListsBetweenTrimsMatchAPlainFirstFitWalk) {
  for (uint32_t seed : {7u, 313u}) RunSeededOperations(seed, 1500, false);
}

}  // namespace list_heap_first_fit_test
