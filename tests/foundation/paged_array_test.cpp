#include "foundation/paged_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int AllocatedPages(const PagedArray* array) {
  int pages = 0;
  for (uint32_t i = 0; i < array->tableSlots; ++i) pages += array->pageTable[i] != nullptr;
  return pages;
}

struct CreateCase {
  uint32_t perPageWanted, elementSize, initialCount;
  uint32_t perPage, storedSize, tableSlots;
};

TEST(PagedArrayTest, CreateRoundsThePageAndElementSizesAndSizesTheTable) {
  const CreateCase cases[] = {
      {1, 4, 0, 8, 4, 25},    // initial count 0 means 100
      {8, 4, 3, 8, 4, 1},     // at least one slot
      {9, 4, 0, 16, 4, 12},   // next power of two
      {16, 5, 0, 16, 6, 12},  // odd sizes get one byte more
      {0, 7, 1000, 8, 8, 250},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.perPageWanted << " per page, size " << c.elementSize);
    PagedArray* array = PagedArrayCreate(c.perPageWanted, c.elementSize, c.initialCount, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->pageMask + 1, c.perPage);
    EXPECT_EQ(1u << array->pageShift, c.perPage);
    EXPECT_EQ(array->elementSize, c.storedSize);
    EXPECT_EQ(array->tableSlots, c.tableSlots);
    EXPECT_EQ(array->highestIndex, -1);
    EXPECT_EQ(AllocatedPages(array), 0);
    PagedArrayFree(array);
  }
}

TEST(PagedArrayTest, TouchingAFarIndexGrowsTheTableAndAllocatesOneZeroedPage) {
  PagedArray* array = PagedArrayCreate(8, 6, 3, 0);
  auto* element = static_cast<unsigned char*>(PagedArrayElement(array, 1000));
  ASSERT_NE(element, nullptr);
  EXPECT_GE(array->tableSlots, 1000u / 8 + 1);
  EXPECT_EQ(AllocatedPages(array), 1);
  EXPECT_EQ(array->highestIndex, 1000);
  // The whole page (elements 1000 - 1000 % 8 onwards) reads as zero.
  auto* pageStart = static_cast<unsigned char*>(PagedArrayElement(array, 1000 - 1000 % 8));
  for (int i = 0; i < 8 * 6; ++i) ASSERT_EQ(pageStart[i], 0) << "byte " << i;
  EXPECT_EQ(AllocatedPages(array), 1);
  EXPECT_EQ(array->highestIndex, 1000);  // touching a lower index does not lower it

  // Elements never move when the array grows further.
  std::memcpy(element, "abcde", 6);
  ASSERT_NE(PagedArrayElement(array, 100000), nullptr);
  EXPECT_EQ(PagedArrayElement(array, 1000), element);
  EXPECT_STREQ(reinterpret_cast<char*>(element), "abcde");
  PagedArrayFree(array);
}

struct GrowCase {
  uint32_t page;
  uint32_t slotsAfter;
};

TEST(PagedArrayTest, TableGrowsByAQuarterOrToTheNeededPage) {
  const GrowCase cases[] = {{8, 10}, {9, 10}, {10, 11}, {40, 41}};
  for (const GrowCase& c : cases) {
    PagedArray* array = PagedArrayCreate(8, 4, 32, 0);  // 8 slots
    ASSERT_EQ(array->tableSlots, 8u);
    ASSERT_NE(PagedArrayElement(array, static_cast<int32_t>(c.page * 8)), nullptr);
    EXPECT_EQ(array->tableSlots, c.slotsAfter) << "page " << c.page;
    PagedArrayFree(array);
  }
}

TEST(PagedArrayTest, NegativeIndexYieldsNothingAndLeavesTheArrayAlone) {
  PagedArray* array = PagedArrayCreate(8, 4, 0, 0);
  void* page = reinterpret_cast<void*>(1);
  uint32_t offset = 0;
  EXPECT_EQ(PagedArrayAt(array, -1, &page, &offset), 0);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(PagedArrayElement(array, INT32_MIN), nullptr);
  EXPECT_EQ(array->highestIndex, -1);
  EXPECT_EQ(AllocatedPages(array), 0);
  PagedArrayFree(array);
}

TEST(PagedArrayTest, AtGivesThePageAndByteOffset) {
  PagedArray* array = PagedArrayCreate(8, 5, 0, 0);
  void* page = nullptr;
  uint32_t offset = 0;
  ASSERT_EQ(PagedArrayAt(array, 13, &page, &offset), 1);
  EXPECT_EQ(page, array->pageTable[1]);
  EXPECT_EQ(offset, 5u * 6);
  EXPECT_EQ(PagedArrayElement(array, 13), static_cast<char*>(page) + offset);
  PagedArrayFree(array);
}

TEST(PagedArrayTest, TruncateFreesOnlyThePagesAfterTheOneHoldingTheIndex) {
  PagedArray* array = PagedArrayCreate(8, 4, 0, 0);
  for (int32_t i = 0; i < 48; ++i) *static_cast<int32_t*>(PagedArrayElement(array, i)) = i + 1;
  ASSERT_EQ(AllocatedPages(array), 6);
  PagedArrayTruncate(array, 9);
  EXPECT_EQ(AllocatedPages(array), 2);
  EXPECT_NE(array->pageTable[0], nullptr);
  EXPECT_NE(array->pageTable[1], nullptr);
  EXPECT_EQ(array->highestIndex, 9);
  // Elements of the kept page stay, also those after the index; a freed page comes back zeroed.
  EXPECT_EQ(*static_cast<int32_t*>(PagedArrayElement(array, 15)), 16);
  EXPECT_EQ(*static_cast<int32_t*>(PagedArrayElement(array, 16)), 0);

  PagedArrayTruncate(array, -1);
  EXPECT_EQ(AllocatedPages(array), 0);
  EXPECT_EQ(array->highestIndex, -1);
  PagedArrayFree(array);
}

struct ExpectCase {
  uint32_t elementSize;
  int32_t touchedBefore;  // the elements 0..touchedBefore are written before the run is made; -1: none
  int32_t first, last;    // the run asked for
  int32_t alsoBefore;     // one more element written before, -1: none
};

// An array given a run of pages and one that makes its pages one by one, put through the same writes, a
// truncation into the run and touches after it: they read the same everywhere, and a page made before the
// run keeps its place.
TEST(PagedArrayTest, ExpectedPagesReadAndBehaveAsPagesMadeOneByOne) {
  const ExpectCase cases[] = {
      {4, -1, 0, 63, -1},      // a run from the first page
      {6, 20, 5, 100, -1},     // pages 0..2 are there already: the run starts at page 3
      {4, 10, 0, 200, 100},    // a page within the run is there already and stays
      {4, 40, 0, 30, -1},      // every page asked for is there: nothing is made
      {16, 3, 10, 70000, -1},  // a large run, faulted in ahead, past the table's first size
      {4, -1, 9, 9, -1},       // one page
      {4, -1, 30, 10, -1},     // out of order: nothing
  };
  for (const ExpectCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.elementSize << ", run " << c.first << ".." << c.last);
    PagedArray* run = PagedArrayCreate(8, c.elementSize, 0, 0);
    PagedArray* plain = PagedArrayCreate(8, c.elementSize, 0, 0);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(plain, nullptr);
    auto write = [&](int32_t i) {
      for (PagedArray* array : {run, plain}) {
        auto* element = static_cast<unsigned char*>(PagedArrayElement(array, i));
        ASSERT_NE(element, nullptr);
        element[0] = static_cast<unsigned char>(i % 251 + 1);
      }
    };
    for (int32_t i = 0; i <= c.touchedBefore; ++i) write(i);
    if (c.alsoBefore >= 0) write(c.alsoBefore);
    const std::vector<void*> before(run->pageTable, run->pageTable + run->tableSlots);
    PagedArrayExpect(run, c.first, c.last);
    EXPECT_EQ(run->highestIndex, plain->highestIndex);
    for (size_t page = 0; page < before.size(); ++page) {
      if (before[page]) {
        EXPECT_EQ(run->pageTable[page], before[page]) << "page " << page;
      }
    }
    for (int32_t page = c.first / 8; c.first <= c.last && page <= c.last / 8; ++page) {
      EXPECT_NE(run->pageTable[page], nullptr) << "page " << page;
    }
    const int32_t end = std::max(c.first, c.last) + 20;
    for (int32_t i = 0; i <= end; i += 3) write(i);
    auto same = [&](int32_t to) {
      for (int32_t i = 0; i <= to; ++i) {
        const auto* a = static_cast<const unsigned char*>(PagedArrayElement(run, i));
        const auto* b = static_cast<const unsigned char*>(PagedArrayElement(plain, i));
        ASSERT_EQ(std::memcmp(a, b, c.elementSize), 0) << "element " << i;
      }
    };
    same(end);
    // Truncating into the run: the pages after the index read as zero again when touched.
    const int32_t cut = (std::max(c.first, 0) + std::max(c.first, c.last)) / 2;
    PagedArrayTruncate(run, cut);
    PagedArrayTruncate(plain, cut);
    EXPECT_EQ(AllocatedPages(run), AllocatedPages(plain));
    same(end);
    for (int32_t i = cut; i <= end; i += 5) write(i);
    same(end);
    EXPECT_EQ(run->highestIndex, plain->highestIndex);
    PagedArrayFree(run);
    PagedArrayFree(plain);
  }
}

TEST(PagedArrayTest, MemoryShortageFailsCleanlyAndALaterCallSucceeds) {
  PagedArray* array = PagedArrayCreate(8, 4, 3, AllocNoReserve);
  ASSERT_NE(PagedArrayElement(array, 3), nullptr);
  SetEngineHeapFailures(0, -1);
  EXPECT_EQ(PagedArrayElement(array, 4000), nullptr);  // the table cannot grow
  EXPECT_EQ(PagedArrayCreate(8, 4, 0, AllocNoReserve), nullptr);
  SetEngineHeapFailures(1, -1);
  EXPECT_EQ(PagedArrayElement(array, 4000), nullptr);  // the table grew, the page could not be had
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(array->highestIndex, 3);
  EXPECT_EQ(AllocatedPages(array), 1);
  EXPECT_NE(PagedArrayElement(array, 4000), nullptr);
  EXPECT_EQ(array->highestIndex, 4000);
  PagedArrayFree(array);
}

}  // namespace
