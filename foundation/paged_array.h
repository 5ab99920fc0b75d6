#pragma once
// Growable array of fixed-size elements kept in pages of a power-of-two number of elements. A page is
// allocated zero-filled the first time one of its elements is touched (or before, in a run of pages asked
// for ahead) and never moves afterwards, so an element's address stays valid for the life of the array;
// only the table of page pointers grows.
// There is no per-element release: users mark free slots inside their elements.
#include <cstdint>

#include "foundation/engine_memory.h"

struct PagedArray {
  uint32_t elementSize;  // always even
  uint32_t pageMask;     // elements per page minus 1
  uint32_t pageShift;    // log2 of the elements per page
  uint32_t tableSlots;   // entries of the page table
  void** pageTable;      // null for a page not yet allocated
  uint16_t allocFlags;   // used for the header, the table and every page
  int32_t highestIndex;  // largest element index touched so far; -1 when none
  void* runs;            // the blocks made by PagedArrayExpect, each holding a run of pages; null when none
};

// Initial count 0 means 100. Null when memory is short.
PagedArray* PagedArrayCreate(uint32_t elementsPerPage, uint32_t elementSize, uint32_t initialCount,
                             EngineAllocFlags flags);
// Frees every page, the table and the header; null is ignored.
void PagedArrayFree(PagedArray* array);
// 1 with the element's page and byte offset in it, allocating what is missing; 0 with a null page when the
// index is negative or memory is short.
int PagedArrayAt(PagedArray* array, int32_t index, void** page, uint32_t* offset);
// The element's address, or null.
void* PagedArrayElement(PagedArray* array, int32_t index);
// Makes the missing pages that hold the elements first..last at once, in one zero-filled block whose fresh
// memory other threads fault in ahead while the caller goes on (a large document's objects about to be read);
// the elements read and behave as pages made one by one. The block goes with the array. Nothing is made when
// memory is short (the reserve is left alone) or the indexes are out of order.
void PagedArrayExpect(PagedArray* array, int32_t first, int32_t last);
// Allocates one zero-filled page into the table (null stored on failure).
void PagedArrayAllocPage(PagedArray* array, uint32_t pageNumber);
// Grows the page table so that it holds the page number; the array is unchanged on failure.
void PagedArrayGrowTable(PagedArray* array, uint32_t pageNumber);
// Frees the pages wholly after the page that holds the index and makes the index the highest one.
// A negative index frees every page. A page of a run made by PagedArrayExpect leaves the table; its room
// stays the array's until the array is freed.
void PagedArrayTruncate(PagedArray* array, int32_t index);
