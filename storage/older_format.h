#pragma once
// The reader of the two oldest document formats: files tagged "VMRk" (little-endian) and untagged files
// (big-endian) of versions 10 to 12. One such file holds one page: a header with the window, the units and
// the precisions, then the objects, each a fixed record, its class body and its parent numbers, and in a
// tagged file a tail of extension records. Nothing writes these formats.
//
// Every count and length comes from outside: a count or version out of range gives 38, a body or parent
// list that runs past the data or contradicts itself gives 39, and an object this reader cannot convert is
// dropped with 12 (objects that name it are dropped too); the document then opens as a copy.
#include <cstdint>

#include "foundation/result_codes.h"
#include "foundation/stream_handles.h"

struct DelayedProgress;
struct Sketch;
struct SketchDocument;

// The fixed parts of the two layouts.
constexpr uint32_t kOlderHeaderSize = 322;        // after the four tag bytes of a tagged file
constexpr uint32_t kOlderHeaderStoredSize = 326;  // the header size a tagged file names: tag and header
constexpr uint32_t kUntaggedHeaderSize = 356;     // after the four count bytes of an untagged file
constexpr uint32_t kOlderObjectRecordSize = 116;
constexpr uint32_t kUntaggedObjectRecordSize = 136;
// Object counts are below this.
constexpr uint32_t kOlderObjectLimit = 0x4000;

// Reads an older-format file from its start into the sketch, which is current; the document (may be null)
// takes the window size. progress (may be null) is updated with the stream position / 16 before each object.
// Objects made before a failure stay in the sketch.
ResultCode OpenOlderFormatDocument(StreamHandle stream, Sketch* sketch, SketchDocument* document,
                                   DelayedProgress* progress);
