#include "foundation/list_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "foundation/engine_memory.h"

namespace list_heap_test {

using Elements = std::vector<uint32_t>;
using FreeBlocks = std::vector<std::pair<uint32_t, uint32_t>>;  // offset, word count

const uint32_t* HeapWords() { return reinterpret_cast<const uint32_t*>(CurrentListHeap()); }

FreeBlocks FreeList() {
  FreeBlocks blocks;
  for (uint32_t b = CurrentListHeap()->freeHead; b && blocks.size() < 100000; b = HeapWords()[b / 4])
    blocks.emplace_back(b, HeapWords()[b / 4 + 1]);
  return blocks;
}

Elements Read(ListOffset list) {
  uint32_t count;
  const uint32_t* elements = ListElements(list, &count);
  return elements ? Elements(elements, elements + count) : Elements();
}

uint32_t Capacity(ListOffset list) {
  uint32_t count;
  return ListCount(list, &count);
}

class ListHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineHeapFailures(0, 0);
    SetCurrentListHeap(NewListHeap());
    ASSERT_NE(CurrentListHeap(), nullptr);
  }
  void TearDown() override {
    SetEngineHeapFailures(0, 0);
    AllocateMemoryReserve();
    std::free(CurrentListHeap());
    SetCurrentListHeap(nullptr);
  }
  static ListOffset Make(const Elements& elements) {
    ListOffset list = 0;
    for (uint32_t e : elements) EXPECT_EQ(ListHeapAppend(&list, e), 1);
    return list;
  }
};

TEST_F(ListHeapTest, NewHeapIsOneFreeBlock) {
  EXPECT_EQ(CurrentListHeap()->totalBytes, 4104u);
  EXPECT_EQ(FreeList(), (FreeBlocks{{8, 1023}}));
}

struct AllocCase {
  uint32_t request;
  uint32_t capacity;
  FreeBlocks freeAfter;
};

TEST_F(ListHeapTest, AllocationInAFreshHeapSplitsTheFreeBlock) {
  const AllocCase cases[] = {
      {0, 2, {{20, 1020}}},      {1, 2, {{20, 1020}}}, {2, 2, {{20, 1020}}},
      {1020, 1020, {{4092, 2}}}, {1021, 1023, {}},  // a block of W = n + 2 is taken whole
      {1023, 1023, {}},
  };
  for (const AllocCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request);
    TearDown();
    SetUp();
    ListOffset list = 99;
    ASSERT_EQ(ListHeapAlloc(c.request, &list, 1), 1);
    EXPECT_EQ(list, 8u);
    EXPECT_EQ(Capacity(list), c.capacity);
    EXPECT_EQ(Read(list), Elements());
    EXPECT_EQ(FreeList(), c.freeAfter);
    EXPECT_EQ(CurrentListHeap()->totalBytes, 4104u);
    EXPECT_EQ(ListHeapCheck(), 1);
  }
}

TEST_F(ListHeapTest, FirstFitTakesAFreedHoleWholeOrSplitsIt) {
  struct Case {
    uint32_t request, capacity;
    FreeBlocks freeAfter;
  };
  const Case cases[] = {
      {10, 12, {{256, 961}}},           // W = n + 2: whole
      {9, 9, {{48, 2}, {256, 961}}},    // W = n + 3: split
      {13, 13, {{8, 12}, {312, 947}}},  // too small: the next block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.request);
    TearDown();
    SetUp();
    ListOffset hole, keep;
    ASSERT_EQ(ListHeapAlloc(12, &hole, 0), 1);
    ASSERT_EQ(ListHeapAlloc(48, &keep, 0), 1);
    ListHeapFree(&hole);
    EXPECT_EQ(hole, 0u);
    ListOffset list;
    ASSERT_EQ(ListHeapAlloc(c.request, &list, 0), 1);
    EXPECT_EQ(Capacity(list), c.capacity);
    EXPECT_EQ(FreeList(), c.freeAfter);
    EXPECT_EQ(ListHeapCheck(), 1);
  }
}

TEST_F(ListHeapTest, FreeingMergesWithTouchingFreeBlocks) {
  ListOffset a, b, c, d;
  ASSERT_TRUE(ListHeapAlloc(4, &a, 0) && ListHeapAlloc(6, &b, 0) && ListHeapAlloc(8, &c, 0) &&
              ListHeapAlloc(10, &d, 0));
  ASSERT_EQ((std::vector<ListOffset>{a, b, c, d}), (std::vector<ListOffset>{8, 28, 56, 92}));
  ListHeapFree(&a);
  ListHeapFree(&c);
  EXPECT_EQ(FreeList(), (FreeBlocks{{8, 4}, {56, 8}, {136, 991}}));
  ListHeapFree(&b);  // between two free blocks: one block remains
  EXPECT_EQ(FreeList(), (FreeBlocks{{8, 4 + 6 + 8 + 2}, {136, 991}}));
  ListHeapFree(&d);  // the last record: everything is one block again
  EXPECT_EQ(FreeList(), (FreeBlocks{{8, 1023}}));
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, AppendGrowsByDoublingThenBy32) {
  const uint32_t expected[] = {2, 4, 8, 16, 32, 64, 96, 128, 160};
  ListOffset list = 0;
  std::vector<uint32_t> seen;
  for (uint32_t i = 0; i < 150; ++i) {
    ASSERT_EQ(ListHeapAppend(&list, i * 7), 1);
    if (seen.empty() || Capacity(list) != seen.back()) seen.push_back(Capacity(list));
  }
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_GE(seen[i], expected[i]);
    EXPECT_LE(seen[i], expected[i] + 2);
  }
  Elements values = Read(list);
  ASSERT_EQ(values.size(), 150u);
  for (uint32_t i = 0; i < 150; ++i) EXPECT_EQ(values[i], i * 7);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, AFullListGrowsInPlaceWhenTheRoomAfterItIsFree) {
  // A full list of capacity 2 at offset 8, then a block of `after` words (freed unless a record stays there),
  // then a record of 5 words; the free tail follows from `tail` on.
  struct Case {
    uint32_t after;
    bool freed;
    ListOffset offsetAfter;
    uint32_t capacityAfter;
    FreeBlocks freeBefore;  // besides the tail
  };
  const Case cases[] = {
      {2, true, 8, 5, {}},          // three words after it: taken whole
      {3, true, 8, 6, {}},          // four: taken whole
      {4, true, 8, 4, {{28, 2}}},   // five: split, a free block of W = 2 left
      {10, true, 8, 4, {{28, 8}}},  //
      {4, false, 0, 4, {{8, 2}}},   // a record follows: it moves to the first fit (the tail, 0 here)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "after " << c.after << (c.freed ? " free" : " record"));
    TearDown();
    SetUp();
    ListOffset list, next, wall;
    ASSERT_EQ(ListHeapAllocList(2, &list, 2), 1);
    ASSERT_EQ(ListHeapAlloc(c.after, &next, 0), 1);
    ASSERT_EQ(ListHeapAlloc(5, &wall, 0), 1);
    const uint32_t tail = wall + 24;
    uint32_t count;
    uint32_t* elements = ListElements(list, &count);
    elements[0] = 11;
    elements[1] = 12;
    if (c.freed) ListHeapFree(&next);
    ASSERT_EQ(ListHeapAppend(&list, 13), 1);
    EXPECT_EQ(list, c.offsetAfter ? c.offsetAfter : tail);
    EXPECT_EQ(Capacity(list), c.capacityAfter);
    EXPECT_EQ(Read(list), (Elements{11, 12, 13}));
    FreeBlocks expected = c.freeBefore;
    const uint32_t tailStart = c.offsetAfter ? tail : tail + 20;
    expected.emplace_back(tailStart, (4104 - tailStart) / 4 - 1);
    EXPECT_EQ(FreeList(), expected);
    EXPECT_EQ(ListHeapCheck(), 1);
  }
}

TEST_F(ListHeapTest, AFullListThatEndsTheHeapGrowsTheHeapAndStays) {
  ListOffset list;
  ASSERT_EQ(ListHeapAllocList(1023, &list, 1023), 1);
  ASSERT_EQ(FreeList(), FreeBlocks{});
  ASSERT_EQ(ListHeapAppend(&list, 5), 1);
  EXPECT_EQ(list, 8u);
  EXPECT_EQ(Capacity(list), 1023u + 32);
  EXPECT_EQ(CurrentListHeap()->totalBytes, 4104u + 8192);
  EXPECT_EQ(FreeList(), (FreeBlocks{{4232, (4104 + 8192 - 4232) / 4 - 1}}));
  EXPECT_EQ(ListElementAt(list, 1023), 5u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, OffsetsStayValidWhenTheHeapGrowsAndMoves) {
  ListOffset first = Make({10, 20, 30});
  ListOffset big = 0;
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(ListHeapAppend(&big, i), 1);
  EXPECT_GT(CurrentListHeap()->totalBytes, 4104u);
  EXPECT_EQ((CurrentListHeap()->totalBytes - 4104) % 8192, 0u);
  EXPECT_EQ(Read(first), (Elements{10, 20, 30}));
  EXPECT_EQ(ListElementAt(big, 4999), 4999u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

// Room expected ahead of many lists changes nothing of the heap: the same lists at the same offsets with the
// same capacities and elements, the same free blocks, the same growth step by step; only the heap's memory is
// larger from the start.
TEST_F(ListHeapTest, ExpectedRoomLeavesTheHeapAsItWouldBe) {
  struct Layout {
    uint32_t totalBytes = 0;
    FreeBlocks free;
    std::vector<std::pair<uint32_t, Elements>> lists;  // capacity, elements
  };
  auto fill = [](std::vector<ListOffset>* lists, Layout* layout) {
    for (uint32_t i = 0; i < 60000; ++i) {
      ListOffset& list = (*lists)[i % lists->size()];
      ASSERT_EQ(ListHeapAppend(&list, i), 1);
      if (i % 7 == 0) ListHeapFree(&(*lists)[(i * 31) % lists->size()]);
    }
    layout->totalBytes = CurrentListHeap()->totalBytes;
    layout->free = FreeList();
    for (ListOffset list : *lists) layout->lists.emplace_back(Capacity(list), Read(list));
    EXPECT_EQ(ListHeapCheck(), 1);
  };
  std::vector<ListOffset> expected(5000, 0), made(5000, 0);
  Layout withRoom, without;
  ExpectListHeapRoom(size_t{1} << 20);
  fill(&expected, &withRoom);
  {
    CurrentListHeapScope other(NewListHeap());
    ASSERT_NE(CurrentListHeap(), nullptr);
    fill(&made, &without);
    std::free(CurrentListHeap());
  }
  EXPECT_EQ(expected, made);
  EXPECT_EQ(withRoom.totalBytes, without.totalBytes);
  EXPECT_EQ(withRoom.free, without.free);
  EXPECT_EQ(withRoom.lists, without.lists);
}

struct TrimCase {
  uint32_t capacity, count, capacityAfter;
};

TEST_F(ListHeapTest, AFailedFitTrimsListsWithSevenOrMoreSpareSlots) {
  const TrimCase cases[] = {{20, 3, 7}, {10, 3, 7}, {9, 3, 9}, {9, 2, 6}, {8, 2, 8}, {2, 0, 2}};
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", count " << c.count);
    TearDown();
    SetUp();
    ListOffset list;
    ASSERT_EQ(ListHeapAllocList(c.capacity, &list, c.count), 1);
    ASSERT_EQ(Capacity(list), c.capacity);
    uint32_t count;
    uint32_t* elements = ListElements(list, &count);
    for (uint32_t i = 0; i < count; ++i) elements[i] = 100 + i;
    ListOffset wall;
    ASSERT_EQ(ListHeapAlloc(1023 - c.capacity - 1, &wall, 0), 1);  // fills the heap

    ListOffset untrimmed;  // without trimming the heap simply grows
    ASSERT_EQ(ListHeapAlloc(4, &untrimmed, 0), 1);
    EXPECT_EQ(Capacity(list), c.capacity);
    ListHeapFree(&untrimmed);

    ListOffset other;
    ASSERT_EQ(ListHeapAlloc(3000, &other, 1), 1);
    EXPECT_EQ(Capacity(list), c.capacityAfter);
    Elements values = Read(list);
    ASSERT_EQ(values.size(), c.count);
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(values[i], 100 + i);
    EXPECT_EQ(ListHeapCheck(), 1);
  }
}

TEST_F(ListHeapTest, TrimmedTailIsReusedBeforeTheHeapGrows) {
  ListOffset list;
  ASSERT_EQ(ListHeapAllocList(40, &list, 3), 1);
  ListOffset wall;
  ASSERT_EQ(ListHeapAlloc(1023 - 41 - 1, &wall, 0), 1);
  ListOffset small;
  ASSERT_EQ(ListHeapAlloc(20, &small, 1), 1);
  EXPECT_EQ(Capacity(list), 7u);
  EXPECT_EQ(small, list + 8 * 4);
  EXPECT_EQ(CurrentListHeap()->totalBytes, 4104u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, RequestsBeyondSixteenBitCapacityFailCleanly) {
  ListOffset keep = Make({1, 2, 3});
  for (uint32_t request : {65534u, 65535u, 65536u, 1u << 20}) {
    ListOffset list = 77;
    EXPECT_EQ(ListHeapAlloc(request, &list, 1), 0) << request;
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(ListHeapAllocList(request, &list, 1), 0) << request;
  }
  ListOffset largest;
  ASSERT_EQ(ListHeapAlloc(kListMaxRequest, &largest, 1), 1);
  EXPECT_GE(Capacity(largest), kListMaxRequest);
  EXPECT_LE(Capacity(largest), 65535u);
  EXPECT_EQ(Read(keep), (Elements{1, 2, 3}));
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, AppendStopsCleanlyAtTheSixteenBitLimit) {
  ListOffset list = 0;
  uint32_t appended = 0;
  while (appended < 70000 && ListHeapAppend(&list, appended)) ++appended;
  EXPECT_GE(appended, kListMaxRequest);
  EXPECT_LE(appended, 65535u);
  uint32_t count;
  EXPECT_EQ(ListCount(list, &count), appended);
  EXPECT_EQ(count, appended);
  EXPECT_EQ(ListElementAt(list, appended - 1), appended - 1);
  EXPECT_EQ(ListHeapAppend(&list, 1), 0);
  EXPECT_EQ(ListCount(list, &count), appended);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, MemoryShortageLeavesListsIntact) {
  ListOffset full;
  ASSERT_EQ(ListHeapAllocList(1000, &full, 1000), 1);
  uint32_t filled;
  uint32_t* elements = ListElements(full, &filled);
  for (uint32_t i = 0; i < filled; ++i) elements[i] = i;
  FreeMemoryReserve();
  SetEngineHeapFailures(0, -1);
  const ListOffset before = full;
  EXPECT_EQ(ListHeapAppend(&full, 1000), 0);
  EXPECT_EQ(full, before);
  ListOffset copy = 5;
  EXPECT_EQ(ListHeapCopyList(full, &copy), 0);
  EXPECT_EQ(copy, 0u);
  EXPECT_EQ(ListCopyDistinct(full, 0), 0u);
  ListOffset fresh = 0;
  EXPECT_EQ(ListHeapAppend(&fresh, 1), 1);  // still room for a small list
  SetEngineHeapFailures(0, 0);
  uint32_t count;
  EXPECT_EQ(ListCount(full, &count), 1000u);
  EXPECT_EQ(count, 1000u);
  EXPECT_EQ(ListHeapAppend(&full, 1000), 1);
  EXPECT_EQ(ListElementAt(full, 999), 999u);
  EXPECT_EQ(ListElementAt(full, 1000), 1000u);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, AbsentListsReadAsEmpty) {
  uint32_t count = 9;
  EXPECT_EQ(ListCount(0, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(ListElements(0, &count), nullptr);
  EXPECT_EQ(ListElementAt(0, 0), 0u);
  EXPECT_EQ(ListIndexOf(0, 0), -1);
  EXPECT_EQ(CountDistinctNeighbours(0), 0u);
  ListOffset copy = 3;
  EXPECT_EQ(ListHeapCopyList(0, &copy), 1);
  EXPECT_EQ(copy, 0u);
  ListOffset none = 0;
  ListHeapFree(&none);
  ListOffset list = Make({4, 5});
  EXPECT_EQ(ListElementAt(list, 2), 0u);
  EXPECT_EQ(ListIndexOf(list, 5), 1);
  EXPECT_EQ(ListIndexOf(list, 6), -1);
}

TEST_F(ListHeapTest, RemoveTakesTheFirstOccurrence) {
  struct Case {
    Elements list;
    uint32_t element;
    int keepOrder;
    Elements after;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 2, 1, {1, 3, 4}}, {{1, 2, 3, 4}, 2, 0, {1, 4, 3}}, {{1, 2, 3, 4}, 4, 0, {1, 2, 3}},
      {{2, 1, 2}, 2, 1, {1, 2}},       {{1, 2, 3}, 9, 1, {1, 2, 3}},    {{5}, 5, 0, {}},
      {{2, 1, 3, 2}, 2, 0, {2, 1, 3}}, {{2, 1, 3, 2}, 2, 1, {1, 3, 2}},
  };
  for (const Case& c : cases) {
    ListOffset list = Make(c.list);
    uint32_t capacity = Capacity(list);
    ListRemove(list, c.element, c.keepOrder);
    EXPECT_EQ(Read(list), c.after);
    EXPECT_EQ(Capacity(list), capacity);
    ListHeapFree(&list);
  }
}

TEST_F(ListHeapTest, TruncateKeepsTheFirstElements) {
  struct Case {
    Elements list;
    uint32_t count;
    Elements after;
  };
  const Case cases[] = {{{1, 2, 3, 4}, 2, {1, 2}}, {{1, 2, 3}, 0, {}}, {{1, 2}, 2, {1, 2}}, {{1, 2}, 5, {1, 2}}};
  for (const Case& c : cases) {
    ListOffset list = Make(c.list);
    const uint32_t capacity = Capacity(list);
    ListHeapTruncate(list, c.count);
    EXPECT_EQ(Read(list), c.after);
    EXPECT_EQ(Capacity(list), capacity);
    ListHeapFree(&list);
  }
  ListHeapTruncate(0, 0);
  EXPECT_EQ(ListHeapCheck(), 1);
}

TEST_F(ListHeapTest, ListsEqualForwardOrReversed) {
  struct Case {
    Elements a, b;
    bool absentA, absentB;
    int allowReversed, equal, reversed;
  };
  const Case cases[] = {
      {{1, 2, 3}, {3, 2, 1}, false, false, 1, 1, 1},
      {{1, 2, 3}, {3, 2, 1}, false, false, 0, 0, 0},
      {{1, 2, 3}, {1, 2, 3}, false, false, 1, 1, 0},
      {{1, 2, 2}, {2, 1, 1}, false, false, 1, 0, 0},
      {{1, 2}, {1, 2, 3}, false, false, 1, 0, 0},
      {{}, {}, true, true, 1, 1, 0},
      {{}, {7}, true, false, 1, 0, 0},
      {{7}, {7}, false, false, 1, 1, 0},
  };
  for (const Case& c : cases) {
    ListOffset a = c.absentA ? 0 : Make(c.a);
    ListOffset b = c.absentB ? 0 : Make(c.b);
    int reversed = 5;
    EXPECT_EQ(ListsEqual(a, b, c.allowReversed, &reversed), c.equal);
    EXPECT_EQ(reversed, c.reversed);
    ListHeapFree(&a);
    ListHeapFree(&b);
  }
}

TEST_F(ListHeapTest, CopyDistinctAndDistinctNeighbours) {
  struct Case {
    Elements list;
    Elements cyclic, plain;
    uint32_t distinctNeighbours;
  };
  const Case cases[] = {
      {{4, 4, 7, 4}, {4, 7}, {4, 7}, 2},
      {{4, 7, 4, 7}, {4, 7, 4, 7}, {4, 7}, 4},
      {{5, 5, 5}, {5}, {5}, 1},
      {{1, 2, 1}, {1, 2}, {1, 2}, 2},
      {{9}, {9}, {9}, 1},
      {{3, 1, 2}, {3, 1, 2}, {3, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    ListOffset list = Make(c.list);
    ListOffset cyclic = ListCopyDistinct(list, 1);
    ListOffset plain = ListCopyDistinct(list, 0);
    EXPECT_EQ(Read(cyclic), c.cyclic);
    EXPECT_EQ(Read(plain), c.plain);
    EXPECT_EQ(CountDistinctNeighbours(list), c.distinctNeighbours);
    EXPECT_EQ(Read(list), c.list);
    ListHeapFree(&list);
    ListHeapFree(&cyclic);
    ListHeapFree(&plain);
  }
  ListOffset empty;
  ASSERT_EQ(ListHeapAlloc(3, &empty, 1), 1);
  EXPECT_EQ(ListCopyDistinct(empty, 1), 0u);
  EXPECT_EQ(CountDistinctNeighbours(empty), 0u);
}

// Random appends, removals, copies and frees against a model, with the heap checked after every step.
TEST_F(ListHeapTest, RandomOperationsKeepTheHeapConsistent) {
  std::mt19937 random(12345);
  std::map<int, std::pair<ListOffset, Elements>> lists;
  for (int step = 0; step < 4000; ++step) {
    int key = static_cast<int>(random() % 24);
    auto& [list, model] = lists[key];
    switch (random() % 6) {
      case 0:
      case 1:
      case 2: {
        int n = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
          uint32_t value = random() % 50;
          ASSERT_EQ(ListHeapAppend(&list, value), 1);
          model.push_back(value);
        }
        break;
      }
      case 3:
        if (list && !model.empty()) {
          uint32_t value = model[random() % model.size()];
          int keepOrder = static_cast<int>(random() % 2);
          ListRemove(list, value, keepOrder);
          auto it = std::find(model.begin(), model.end(), value);
          if (keepOrder) {
            model.erase(it);
          } else {
            *it = model.back();
            model.pop_back();
          }
        }
        break;
      case 4: {
        ListOffset copy;
        ASSERT_EQ(ListHeapCopyList(list, &copy), 1);
        ListHeapFree(&list);
        list = copy;
        break;
      }
      case 5:
        ListHeapFree(&list);
        model.clear();
        break;
    }
    ASSERT_EQ(Read(list), model) << "step " << step;
    ASSERT_EQ(ListHeapCheck(), 1) << "step " << step;
  }
  for (auto& [key, entry] : lists) ASSERT_EQ(Read(entry.first), entry.second);
}

TEST_F(ListHeapTest, TheCheckFindsABrokenLayout) {
  ListOffset a = Make({1, 2});
  ListOffset b = Make({3, 4});
  ListOffset c = Make({5, 6});
  ListHeapFree(&b);
  ASSERT_EQ(ListHeapCheck(), 1);
  uint32_t* words = reinterpret_cast<uint32_t*>(CurrentListHeap());
  const uint32_t bOffset = a + 12;  // a's record: head and two elements
  struct Case {
    const char* fault;
    uint32_t offset;  // the word changed, in bytes
    uint32_t value;
  } cases[] = {
      {"count above capacity", a, 2 | (3u << 16)},
      {"capacity running past the end", c, 0xFFFF},
      {"capacity breaking the tiling", a, 3},
      {"free list out of order", bOffset, 8},
      {"free list naming a record", 0, c},
      {"free block touching the next", bOffset + 4, 2 + 3},
      {"total not a whole number of words", 4, CurrentListHeap()->totalBytes - 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fault);
    uint32_t kept = words[k.offset / 4];
    words[k.offset / 4] = k.value;
    EXPECT_EQ(ListHeapCheck(), 0);
    words[k.offset / 4] = kept;
    EXPECT_EQ(ListHeapCheck(), 1);
  }
  SetCurrentListHeap(nullptr);
  EXPECT_EQ(ListHeapCheck(), 0);
  SetCurrentListHeap(reinterpret_cast<ListHeap*>(words));
}

}  // namespace list_heap_test
