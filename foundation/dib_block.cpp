/*
 * Measures packed DIBs and moves them between global blocks and typed streams. Measure is the
 * common core: it reads the header, derives the row stride and the start of the rows, and sorts
 * the DIB into fits, too short or refused. MeasurePackedDib reduces that verdict to true or false,
 * while DibByteCount turns it into platform errors. Writing measures the DIB first; reading checks
 * the counts, then the bytes it has read.
 */
#include "foundation/dib_block.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kInfoHeaderSize = sizeof(BitmapInfoHeader);
constexpr uint32_t kCoreHeaderSize = sizeof(BitmapCoreHeader);
// Leaves room for the 12-byte block header, so that adding it to a byte count in PackedDibSize
// cannot wrap 32 bits.
constexpr uint64_t kLargestByteCount = UINT32_MAX - kDibBlockHeaderSize;

enum class DibMeasure { kFits, kTooShort, kRefused };

uint32_t HeaderSize(const void* dib) {
  uint32_t size = 0;
  std::memcpy(&size, dib, sizeof(size));
  return size;
}

// Where the rows begin, from the header alone (the header's size field has been read already).
uint64_t BitsOffset(const void* dib, uint32_t headerSize) {
  if (headerSize == kCoreHeaderSize) {
    BitmapCoreHeader core;
    std::memcpy(&core, dib, sizeof(core));
    // Up to 8 bits a colour table of 3-byte entries follows: 8 bits give 256 entries, so the rows
    // start at 12 + 768 = 780.
    uint64_t colors = core.bitCount <= 8 ? uint64_t{1} << core.bitCount : 0;
    return kCoreHeaderSize + 3 * colors;
  }
  BitmapInfoHeader info;
  std::memcpy(&info, dib, sizeof(info));
  uint64_t bits = uint64_t{info.planes} * info.bitCount;
  // A zero colorsUsed means a full table up to 8 bits: 8 bits give 256 entries of 4 bytes, so the
  // rows start at 40 + 1024 = 1064.
  uint64_t colors = info.colorsUsed != 0 ? info.colorsUsed : bits <= 8 ? uint64_t{1} << bits : 0;
  // The later header versions hold their masks inside the header.
  uint64_t masks = info.compression == kCompressionBitfields && headerSize == kInfoHeaderSize ? 12 : 0;
  return uint64_t{headerSize} + 4 * colors + masks;
}

// Bytes per row, or 0 with false when a row could not be addressed in 32 bits.
bool RowStride(uint64_t bitsPerPixel, uint64_t width, uint64_t* stride) {
  *stride = (bitsPerPixel * width + 31) / 32 * 4;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
  // bytes. The stride is stored even when it is too large, so the result must be tested first.
  return *stride <= UINT32_MAX;
}

// Outside input is held to a colour table that the pixel bits can address.
DibMeasure Measure(const void* dib, size_t available, bool outsideInput, PackedDibLayout* layout) {
  if (available < sizeof(uint32_t)) return DibMeasure::kTooShort;
  uint32_t headerSize = HeaderSize(dib);
  uint64_t bitsPerPixel = 0;
  uint64_t width = 0;
  uint64_t rows = 0;
  if (headerSize == kCoreHeaderSize) {
    if (available < kCoreHeaderSize) return DibMeasure::kTooShort;
    BitmapCoreHeader core;
    std::memcpy(&core, dib, sizeof(core));
    bitsPerPixel = uint64_t{core.planes} * core.bitCount;
    width = core.width;
    rows = core.height;
  } else if (headerSize >= kInfoHeaderSize) {
    if (available < kInfoHeaderSize) return DibMeasure::kTooShort;
    BitmapInfoHeader info;
    std::memcpy(&info, dib, sizeof(info));
    if (info.width < 0 || info.height == INT_MIN) return DibMeasure::kRefused;
    bitsPerPixel = uint64_t{info.planes} * info.bitCount;
    // With 8 bits 256 colours pass and 257 are refused. From 32 bits on, no 32-bit count can
    // exceed the limit, and the bound also keeps the shift in range.
    if (outsideInput && bitsPerPixel < 32 && info.colorsUsed > (uint64_t{1} << bitsPerPixel)) {
      return DibMeasure::kRefused;
    }
    width = static_cast<uint64_t>(info.width);
    rows = static_cast<uint64_t>(info.height < 0 ? -int64_t{info.height} : int64_t{info.height});
  } else {
    return DibMeasure::kRefused;
  }
  uint64_t stride = 0;
  if (!RowStride(bitsPerPixel, width, &stride)) return DibMeasure::kRefused;
  uint64_t bitsOffset = BitsOffset(dib, headerSize);
  uint64_t byteCount = bitsOffset + stride * rows;  // at most about 2^63: no overflow
  if (byteCount > kLargestByteCount) return DibMeasure::kRefused;
  layout->bitsOffset = static_cast<uint32_t>(bitsOffset);
  layout->byteCount = static_cast<uint32_t>(byteCount);
  return byteCount <= available ? DibMeasure::kFits : DibMeasure::kTooShort;
}

// Reads and drops count bytes.
void SkipBytes(tnx_CReadStream& stream, uint32_t count) {
  uint8_t scratch[256];
  while (count > 0) {
    uint32_t step = std::min<uint32_t>(count, sizeof(scratch));
    stream.ReadBytes(scratch, step);
    count -= step;
  }
}

uint32_t ReadableBytes(tnx_CReadStream& stream) {
  // A negative count would become a huge unsigned one, so it is raised to 0 first.
  return static_cast<uint32_t>(std::max(stream.Sink()->BytesReadable(), 0));
}

}  // namespace

bool MeasurePackedDib(const void* dib, size_t available, PackedDibLayout* layout) {
  return dib && Measure(dib, available, true, layout) == DibMeasure::kFits;
}

uint32_t DibByteCount(GlobalBlock dib) {
  if (!dib) return 0;
  GlobalBlockLock lock(dib);
  PackedDibLayout layout{};
  switch (Measure(lock.Address(), GlobalBlockSize(dib), false, &layout)) {
    case DibMeasure::kFits:
      return layout.byteCount;
    case DibMeasure::kTooShort:
      tnx_XPlatformError::Raise(kPlatformErrorNotEnoughMemory);
    case DibMeasure::kRefused:
      break;
  }
  tnx_XPlatformError::Raise(kPlatformErrorInvalidData);
}

uint32_t PackedDibSize(GlobalBlock dib) {
  // The lock comes first because DibByteCount would answer 0 for null instead of raising.
  GlobalBlockLock lock(dib);
  return DibByteCount(dib) + kDibBlockHeaderSize;
}

void WriteDibBlock(tnx_CWriteStream& stream, GlobalBlock dib) {
  // Measured before the first write, so a DIB that raises leaves nothing in the stream.
  uint32_t count = DibByteCount(dib);
  stream.WriteU32(kDibBlockTag);
  stream.WriteU32(kDibBlockVersion);
  stream.WriteU32(count);
  if (count == 0) return;
  GlobalBlockLock lock(dib);
  stream.WriteBytes(lock.Address(), count);
}

GlobalBlock ReadDibBlock(tnx_CReadStream& stream, uint32_t payloadLength, ResultCode* result) {
  if (result) *result = kResultOk;
  if (payloadLength < kDibBlockHeaderSize) {
    // Too short for the block's own header: the record is skipped, as far as the stream holds it.
    SkipBytes(stream, std::min<uint32_t>(payloadLength, ReadableBytes(stream)));
    if (result) *result = kResultRecordLong;
    return nullptr;
  }
  uint32_t tag = stream.ReadU32();
  uint32_t version = stream.ReadU32();
  uint32_t count = stream.ReadU32();
  // The DIB's bytes can be no more than what the record and the stream still hold.
  uint32_t held = std::min(payloadLength - kDibBlockHeaderSize, ReadableBytes(stream));
  // A payload of 100 leaves at most 88 bytes; a count of 90 is then refused and what is held is
  // skipped.
  if (count > held) {
    SkipBytes(stream, held);
    if (result) *result = kResultRecordLong;
    return nullptr;
  }
  if (tag != kDibBlockTag || version > kDibBlockVersion) {
    SkipBytes(stream, count);
    return nullptr;
  }
  if (count == 0) return nullptr;

  GlobalBlock block = GlobalAllocFixed(count);
  if (!block) throw std::bad_alloc();
  try {
    GlobalBlockLock lock(block);
    stream.ReadBytes(lock.Address(), count);
  } catch (...) {
    FreeGlobalBlock(&block);
    throw;
  }
  PackedDibLayout layout{};
  // The block may be longer than the DIB measures, but not shorter. Its bytes are already
  // consumed, so nothing is left to skip on failure.
  if (!MeasurePackedDib(block, count, &layout)) {
    FreeGlobalBlock(&block);
    if (result) *result = kResultRecordLong;
    return nullptr;
  }
  return block;
}

// The header is taken as it stands, without a length check, so the DIB must have been measured
// before.
uint8_t* GetDibBits(void* dib) { return static_cast<uint8_t*>(dib) + BitsOffset(dib, HeaderSize(dib)); }

const uint8_t* GetDibBits(const void* dib) {
  return static_cast<const uint8_t*>(dib) + BitsOffset(dib, HeaderSize(dib));
}
