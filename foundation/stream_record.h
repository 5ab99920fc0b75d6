#pragma once
// The record behind a stream handle, shared by the stream layer and the record format: the record format
// looks its stream up once per record and, when the record's bytes lie in one block of a memory stream,
// writes or reads header and payload with one copy. Nothing else includes this file.
#include <cstdint>
#include <cstdio>

#include "foundation/stream_handles.h"

// A further block of a memory stream; its capacity bytes of data follow the record.
struct StreamChunk {
  uint32_t capacity;
  StreamChunk* next;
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
};

// The record of an open stream; null for a handle that names none.
StreamRecord* FindStreamRecord(StreamHandle handle);

// The stream's scratch buffer made at least count bytes long (as ReadIntoStreamBuffer makes it); null when
// memory is short, the buffer then unchanged.
uint8_t* GrowStreamScratch(StreamRecord* record, uint32_t count);
inline uint8_t* StreamScratch(StreamRecord* record, uint32_t count) {
  return record->scratch && record->scratchCapacity >= count ? record->scratch : GrowStreamScratch(record, count);
}

// Where the count bytes at the position lie when they lie in one block of a memory or fixed-buffer stream
// (and, for reading, inside the data); null otherwise, when the transfer must take the general way.
inline uint8_t* ContiguousStreamBytes(StreamRecord* record, uint32_t count, bool reading) {
  if (record->kind != kStreamMemory && record->kind != kStreamFixedBuffer) return nullptr;
  uint64_t end = uint64_t{record->position} + count;
  if (reading && end > record->size) return nullptr;
  if (end <= record->firstBlockCapacity) return record->firstBlock + record->position;
  StreamChunk* chunk = record->cursorChunk;
  if (chunk && record->position >= record->cursorStart && end <= uint64_t{record->cursorStart} + chunk->capacity)
    return reinterpret_cast<uint8_t*>(chunk + 1) + (record->position - record->cursorStart);
  return nullptr;
}

// Moves the position past count bytes copied through ContiguousStreamBytes.
inline void AdvanceAfterRead(StreamRecord* record, uint32_t count) { record->position += count; }
inline void AdvanceAfterWrite(StreamRecord* record, uint32_t count) {
  record->position += count;
  if (record->position > record->size) record->size = record->position;
}
