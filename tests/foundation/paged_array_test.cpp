/*
 * Exercises an array that stores its elements in separately allocated pages reached through a
 * table of page pointers. Touching an element grows the table if needed, allocates its zeroed page
 * and raises highestIndex, while truncating frees whole pages. The tests look at the table and
 * counters directly as well as through the calls, and they also cover negative indexes and memory
 * shortage.
 */
#include "foundation/paged_array.h"

#include <gtest/gtest.h>

#include <cstring>

namespace paged_array_test {

// Reads the table itself, because asking for an element would allocate the page being counted.
int AllocatedPages(const PagedArray* array) {
  int pages = 0;
  for (uint32_t i = 0; i < array->tableSlots; ++i) pages += array->pageTable[i] != nullptr;
  return pages;
}

// The first three fields are passed to PagedArrayCreate, the last three are what the array must
// then hold.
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
  // The expected table has twice the initial count divided by the page size, rounded down. The
  // default 100 gives 200 / 8 = 25 slots or 200 / 16 = 12, and a count of 3 gives 6 / 8 = 0, which
  // is raised to 1.
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.perPageWanted << " per page, size " << c.elementSize);
    PagedArray* array = PagedArrayCreate(c.perPageWanted, c.elementSize, c.initialCount, 0);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->pageMask + 1, c.perPage);
    // Mask and shift must describe the same power of two, since one picks the element within a
    // page and the other the page.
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
  // Index 1000 lies in page 125, so the table needs at least 126 slots.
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
  // Index 100000 needs page 12500, which forces the table to grow again. Only the table may be
  // replaced then, because callers hold pointers into the pages.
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
  // From 8 slots, a quarter more is 10, which is enough for pages 8 and 9. Page 10 needs 11 slots
  // and page 40 needs 41, so there the needed page decides.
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
  // Starts as a non-null value so that the check below proves the failed call cleared it.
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
  // Index 13 is element 5 of page 1, and the size 5 is stored as 6, so the offset is 30 bytes.
  ASSERT_EQ(PagedArrayAt(array, 13, &page, &offset), 1);
  EXPECT_EQ(page, array->pageTable[1]);
  EXPECT_EQ(offset, 5u * 6);
  EXPECT_EQ(PagedArrayElement(array, 13), static_cast<char*>(page) + offset);
  PagedArrayFree(array);
}

TEST(PagedArrayTest, TruncateFreesOnlyThePagesAfterTheOneHoldingTheIndex) {
  PagedArray* array = PagedArrayCreate(8, 4, 0, 0);
  // Stores i + 1 so that no written element is zero and a fresh page can be told from an old one.
  for (int32_t i = 0; i < 48; ++i) *static_cast<int32_t*>(PagedArrayElement(array, i)) = i + 1;
  ASSERT_EQ(AllocatedPages(array), 6);
  // Index 9 lies in page 1, which holds elements 8 to 15, so pages 2 to 5 are freed.
  PagedArrayTruncate(array, 9);
  EXPECT_EQ(AllocatedPages(array), 2);
  EXPECT_NE(array->pageTable[0], nullptr);
  EXPECT_NE(array->pageTable[1], nullptr);
  EXPECT_EQ(array->highestIndex, 9);
  // Elements of the kept page stay, also those after the index; a freed page comes back zeroed.
  EXPECT_EQ(*static_cast<int32_t*>(PagedArrayElement(array, 15)), 16);
  EXPECT_EQ(*static_cast<int32_t*>(PagedArrayElement(array, 16)), 0);

  // An index of -1 keeps no page and returns the counters to those of a new array.
  PagedArrayTruncate(array, -1);
  EXPECT_EQ(AllocatedPages(array), 0);
  EXPECT_EQ(array->highestIndex, -1);
  PagedArrayFree(array);
}

TEST(PagedArrayTest, MemoryShortageFailsCleanlyAndALaterCallSucceeds) {
  PagedArray* array = PagedArrayCreate(8, 4, 3, AllocNoReserve);
  ASSERT_NE(PagedArrayElement(array, 3), nullptr);
  // The first argument is how many allocations still succeed: with 0 the table cannot grow, with 1
  // it grows and the page fails. The call with 0, 0 ends the shortage.
  SetEngineHeapFailures(0, -1);
  EXPECT_EQ(PagedArrayElement(array, 4000), nullptr);  // the table cannot grow
  EXPECT_EQ(PagedArrayCreate(8, 4, 0, AllocNoReserve), nullptr);
  SetEngineHeapFailures(1, -1);
  EXPECT_EQ(PagedArrayElement(array, 4000), nullptr);  // the table grew, the page could not be had
  SetEngineHeapFailures(0, 0);
  // A failed touch must not raise highestIndex, or it would name an element that has no page.
  EXPECT_EQ(array->highestIndex, 3);
  EXPECT_EQ(AllocatedPages(array), 1);
  EXPECT_NE(PagedArrayElement(array, 4000), nullptr);
  EXPECT_EQ(array->highestIndex, 4000);
  PagedArrayFree(array);
}

}  // namespace paged_array_test
