#pragma once
// Memory about to be written for the first time (a large document's objects, the index of a large page),
// faulted in ahead by a few threads of their own while the caller goes on filling it: the system's work of
// providing fresh pages, which on some machines costs more than filling them, runs on other processors.
// Faulting in leaves the memory as it is, so the caller may write anywhere in it meanwhile; a page no thread
// reaches in time is faulted in by its first write, as without. Where the system cannot fault memory in
// ahead, nothing happens.
#include <cstddef>
#include <vector>

struct MemoryRange {
  void* begin;
  size_t bytes;
};

// The least fresh memory worth faulting in ahead: less is faulted in by its first writes about as soon.
constexpr size_t kFaultAheadFrom = size_t{256} << 10;

// The ranges, in the order the caller fills them; the threads take them in turn.
void FaultInAhead(std::vector<MemoryRange> ranges);
// The whole pages of [begin, begin + bytes), in pieces of about pieceBytes from the start.
void FaultInAhead(void* begin, size_t bytes, size_t pieceBytes);
// The whole pages of [begin, begin + bytes) faulted in now on the calling thread, in one request, leaving the
// memory as it is.
void FaultInNow(void* begin, size_t bytes);

// The least fresh memory worth faulting in at once before it is filled: less takes about as long by its
// first writes.
constexpr size_t kFaultInNowFrom = size_t{64} << 10;

// Reserves room for count elements in the vector; the bytes of the fresh storage that gives it, 0 when it
// keeps its storage.
template <class T>
size_t ReserveFresh(std::vector<T>& elements, size_t count) {
  const T* before = elements.data();
  elements.reserve(count);
  return elements.data() != before ? elements.capacity() * sizeof(T) : 0;
}

// Reserves room for count elements in the vector; when that gives it fresh storage of at least fromBytes, the
// storage is faulted in ahead in pieces of a quarter of that.
template <class T>
void ReserveFaultedInAhead(std::vector<T>& elements, size_t count, size_t fromBytes = kFaultAheadFrom) {
  if (const size_t bytes = ReserveFresh(elements, count); bytes && bytes >= fromBytes)
    FaultInAhead(elements.data(), bytes, fromBytes / 4);
}

// Reserves room for count elements in the vector; when that gives it fresh storage of at least fromBytes, the
// storage is faulted in now, in one request, rather than a page at a time as the caller fills it.
template <class T>
void ReserveFaultedInNow(std::vector<T>& elements, size_t count, size_t fromBytes = kFaultInNowFrom) {
  if (const size_t bytes = ReserveFresh(elements, count); bytes && bytes >= fromBytes)
    FaultInNow(elements.data(), bytes);
}
