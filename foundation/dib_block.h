#pragma once
// Packed device-independent bitmaps and the DIB block in which one travels inside a document record.
//
// A packed DIB is one contiguous block: a bitmap header (the 40-byte info header or a larger one, or the
// 12-byte core header of old files), its colour table and the pixel rows, little-endian. The DIB block
// written on a typed stream is three 32-bit numbers in the stream's byte order (the tag, the version 2 and
// the DIB's byte count N) followed by the N bytes of the DIB unchanged, so a record that carries one has the
// payload length N + 12. Failures are exceptions of the portable sink layer.
#include <cstddef>
#include <cstdint>

#include "foundation/global_memory.h"
#include "foundation/portable_sink.h"
#include "platform/result_codes.h"

struct BitmapInfoHeader {
  uint32_t size;  // 40, or more for the later header versions
  int32_t width;
  int32_t height;  // negative: rows stored top-down
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t imageSize;
  int32_t xPixelsPerMeter;
  int32_t yPixelsPerMeter;
  uint32_t colorsUsed;
  uint32_t colorsImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct BitmapCoreHeader {
  uint32_t size;  // 12
  uint16_t width;
  uint16_t height;
  uint16_t planes;
  uint16_t bitCount;
};
static_assert(sizeof(BitmapCoreHeader) == 12);

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionBitfields = 3;  // three colour masks follow a 40-byte header

constexpr uint32_t kDibBlockTag = 0x20444942;
constexpr uint32_t kDibBlockVersion = 2;
constexpr uint32_t kDibBlockHeaderSize = 12;

struct PackedDibLayout {
  uint32_t bitsOffset;  // where the pixel rows begin
  uint32_t byteCount;   // header, colour table and rows
};

// Checks a packed DIB from outside (a document or the clipboard) of which `available` bytes are at dib and
// measures it. False when the header is not one of the known sizes or cannot be read, describes an
// impossible bitmap (a negative width, a height of INT_MIN, a size that does not fit in 32 bits with the
// block header) or more colours than its bits can address, or when the DIB needs more than the available
// bytes.
bool MeasurePackedDib(const void* dib, size_t available, PackedDibLayout* layout);

// The byte count of the DIB in a global block; 0 for null. Raises tnx_XPlatformError with
// kPlatformErrorNotEnoughMemory when the block is smaller than that, kPlatformErrorInvalidData when the
// header is not a known size or describes an impossible bitmap.
uint32_t DibByteCount(GlobalBlock dib);
// The payload length of a record carrying the DIB as a DIB block (byte count + 12). Locking a null block
// raises tnx_XPlatformError.
uint32_t PackedDibSize(GlobalBlock dib);

// Tag, version, byte count, then (when the count is not 0) the DIB's bytes.
void WriteDibBlock(tnx_CWriteStream& stream, GlobalBlock dib);
// Reads a DIB block from a record of payloadLength bytes into a new global block. Null for a block of count
// 0, and for an unknown tag or a version above 2 (its bytes are skipped). A record too short for the block's
// 12-byte header, a count that runs past the record or the stream, or a DIB that does not measure, is
// skipped as far as the record and the stream hold and gives null with *result 4; otherwise *result is 0
// (result may be null). The record's pad byte is the caller's to skip. Stream failures throw VmrErrTag,
// a block that cannot be had std::bad_alloc.
GlobalBlock ReadDibBlock(tnx_CReadStream& stream, uint32_t payloadLength, ResultCode* result);

// The address of the pixel rows of a packed DIB.
uint8_t* GetDibBits(void* dib);
const uint8_t* GetDibBits(const void* dib);
