#pragma once
// The record behind a stream handle, shared by the stream layer and the record format: the record format
// looks its stream up once per record and, when the record's bytes lie in one block of a memory stream,
// writes or reads header and payload with one copy. Nothing else includes this file.
#include <cstdint>
#include <cstdio>

#include "foundation/stream_handles.h"

// A further block of a memory stream; its capacity bytes of data follow the record. The memory behind it
// may be larger (allocated bytes of data) when it was kept from a stream freed before.
struct StreamChunk {
  uint32_t capacity;
  StreamChunk* next;
  uint32_t allocated;
};

struct StreamRecord {
  uint32_t kind;
  uint32_t padFlag;
  FILE* file;           // file streams
  uint8_t* firstBlock;  // memory and fixed-buffer streams
  uint8_t* scratch;
  uint32_t scratchCapacity;
  uint32_t position;
  uint32_t size;  // end of the data; 0 means no size yet
  ResultCode error;
  StreamChunk* chunks;
  uint32_t firstBlockCapacity;
  // The chunk the last transfer ended in and the stream position where it starts, so that sequential
  // transfers do not walk the chunk list from its head.
  StreamChunk* cursorChunk;
  uint32_t cursorStart;
  // File streams opened for reading read the file in large pieces into a window and serve reads, peeks and
  // seeks from it: window holds the file's bytes from windowStart on, windowLength of them. fileAt is where
  // the FILE stands (kFileAtUnknown when not known), so that a seek costs nothing until a read needs the
  // file. After a seek from the end the FILE stands elsewhere than the position (fileDetached): reads then
  // take the FILE where it stands, as a file stream without a window does, until the next seek.
  uint8_t* window;
  uint32_t windowCapacity;  // 0: the stream keeps no window
  uint32_t windowStart;
  uint32_t windowLength;
  uint32_t fileDetached;
  uint64_t fileAt;
};
constexpr uint64_t kFileAtUnknown = UINT64_MAX;

// The stream table: pages of 8 records, made on demand; handle n is record n % 8 of page n / 8.
constexpr uint32_t kStreamsPerPage = 8;
constexpr uint32_t kHighestStreamHandle = 32767;
constexpr uint32_t kStreamPageCount = kHighestStreamHandle / kStreamsPerPage + 1;
extern StreamRecord* gStreamPages[kStreamPageCount];

// The record of an open stream; null for a handle that names none.
inline StreamRecord* FindStreamRecord(StreamHandle handle) {
  uint32_t number = static_cast<uint32_t>(handle);
  if (number == 0 || number > kHighestStreamHandle) return nullptr;
  StreamRecord* page = gStreamPages[number / kStreamsPerPage];
  if (!page) return nullptr;
  StreamRecord* record = &page[number % kStreamsPerPage];
  return record->kind == kStreamFree ? nullptr : record;
}

// The stream's scratch buffer made at least count bytes long (as ReadIntoStreamBuffer makes it); null when
// memory is short, the buffer then unchanged.
uint8_t* GrowStreamScratch(StreamRecord* record, uint32_t count);
inline uint8_t* StreamScratch(StreamRecord* record, uint32_t count) {
  return record->scratch && record->scratchCapacity >= count ? record->scratch : GrowStreamScratch(record, count);
}

// The bytes from the position to the end of the block that holds it, in a memory or fixed-buffer stream, or
// of a file stream's read window (for reading no further than the data; for writing only when no gap lies between the
// data and the position). Empty when the position lies in no block at hand (a chunk other than the one the last
// transfer ended in) or the stream keeps no blocks: the transfer must then take the general way.
struct StreamBlockSpan {
  uint8_t* at;
  uint32_t available;
};

inline StreamBlockSpan StreamBlockAt(const StreamRecord* record, bool reading) {
  if (record->kind == kStreamFile) {
    const uint32_t position = record->position;
    if (!reading || record->fileDetached || position < record->windowStart ||
        position - record->windowStart >= record->windowLength)
      return {nullptr, 0};
    const uint32_t offset = position - record->windowStart;
    return {record->window + offset, record->windowLength - offset};
  }
  if (record->kind != kStreamMemory && record->kind != kStreamFixedBuffer) return {nullptr, 0};
  const uint32_t position = record->position;
  if (!reading && position > record->size) return {nullptr, 0};
  uint8_t* at = nullptr;
  uint64_t blockEnd = 0;
  if (position < record->firstBlockCapacity) {
    at = record->firstBlock + position;
    blockEnd = record->firstBlockCapacity;
  } else if (StreamChunk* chunk = record->cursorChunk;
             chunk && position >= record->cursorStart && position - record->cursorStart < chunk->capacity) {
    at = reinterpret_cast<uint8_t*>(chunk + 1) + (position - record->cursorStart);
    blockEnd = uint64_t{record->cursorStart} + chunk->capacity;
  } else {
    return {nullptr, 0};
  }
  uint64_t end = reading && record->size < blockEnd ? record->size : blockEnd;
  if (end > UINT32_MAX) end = UINT32_MAX;  // positions are 32-bit
  if (end <= position) return {nullptr, 0};
  return {at, static_cast<uint32_t>(end - position)};
}

// Where count bytes at the position lie when all of them lie in one block (see StreamBlockAt); null
// otherwise.
inline uint8_t* ContiguousStreamBytes(const StreamRecord* record, uint32_t count, bool reading) {
  StreamBlockSpan span = StreamBlockAt(record, reading);
  return span.available >= count ? span.at : nullptr;
}

// Moves the position past count bytes copied through ContiguousStreamBytes.
inline void AdvanceAfterRead(StreamRecord* record, uint32_t count) { record->position += count; }
inline void AdvanceAfterWrite(StreamRecord* record, uint32_t count) {
  record->position += count;
  if (record->position > record->size) record->size = record->position;
}
