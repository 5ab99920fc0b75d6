/*
 * Writes and reads records: a length and a tag as little-endian 32-bit numbers, then the payload,
 * then a zero byte where the stream pads odd lengths. The stored length leaves out that byte.
 * WriteRecord and the readers that use FindRecordInOneBlock first try for bytes lying in one block
 * and otherwise fall back to separate stream calls. The quick attempt therefore leaves the
 * position alone until it is sure to succeed.
 */
#include "foundation/record_format.h"

#include <bit>
#include <cstring>

#include "foundation/stream_record.h"

namespace {

void PutU32(uint8_t* to, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, &value, sizeof(value));
  } else {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t GetU32(const uint8_t* from) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value;
    std::memcpy(&value, from, sizeof(value));
    return value;
  } else {
    return uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16 | uint32_t{from[3]} << 24;
  }
}

// Copies a payload; the short ones of most records without a call.
[[gnu::always_inline]] inline void CopyPayload(uint8_t* to, const uint8_t* from, uint32_t count) {
  if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count >= 8) {
    // Two 8-byte pieces that may overlap cover 8 to 16 bytes: for a count of 11 they are bytes 0
    // to 7 and 3 to 10.
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else {
    for (uint32_t i = 0; i < count; ++i) to[i] = from[i];
  }
}

// The length plus the pad byte; false when that does not fit 32 bits.
bool PaddedLength(uint32_t padFlag, uint32_t length, uint32_t* padded) {
  // An odd length gains one byte when the stream pads, 5 becoming 6. UINT32_MAX is odd, so it is
  // the one length that fails, and only with padding on.
  uint32_t pad = (padFlag && (length & 1)) ? 1 : 0;
  if (length > UINT32_MAX - pad) return false;
  *padded = length + pad;
  return true;
}

// Returns the failure it was given, whatever the seek does, so the caller reports the first cause.
ResultCode SeekBack(StreamHandle handle, uint32_t position, ResultCode failure) {
  SeekStream(position, kSeekAbsolute, handle);
  return failure;
}

// Records whose bytes lie in one block of a memory stream are written and read with one copy and one
// look-up of the stream; the others take the stream operations one piece at a time. Both ways give the same
// bytes, positions and results.

// The whole record written in one copy; false when it must go piece by piece.
[[gnu::always_inline]] inline bool WriteRecordInOneBlock(StreamRecord* record, uint32_t length, uint32_t padded,
                                                         uint32_t tag, const void* payload) {
  StreamBlockSpan span = StreamBlockAt(record, false);
  // The header size is taken off before comparing; adding it to padded could wrap past 32 bits.
  if (span.available < kRecordHeaderSize || span.available - kRecordHeaderSize < padded) return false;
  uint8_t* to = span.at;
  PutU32(to, length);
  PutU32(to + 4, tag);
  // Copies length bytes, not padded: the caller's payload need not hold a pad byte, so that one is
  // stored separately.
  CopyPayload(to + kRecordHeaderSize, static_cast<const uint8_t*>(payload), length);
  if (padded != length) to[kRecordHeaderSize + length] = 0;
  AdvanceAfterWrite(record, kRecordHeaderSize + padded);
  return true;
}

[[gnu::noinline]] ResultCode WriteRecordPieces(uint32_t length, StreamHandle handle, uint32_t tag, const void* payload,
                                               uint32_t padded) {
  uint32_t start = 0;
  TellStream(handle, &start);
  ResultCode code = WriteRecordHeader(nullptr, handle, length, tag);
  if (code == kResultOk && length != 0) code = StreamWrite(length, payload, handle);
  static const uint8_t kZero = 0;
  if (code == kResultOk && padded != length) code = StreamWrite(1, &kZero, handle);
  return code == kResultOk ? code : SeekBack(handle, start, code);
}

// A record at the position whose header lies in one block of the data; with its payload when that
// follows in the same block.
struct RecordInBlock {
  const uint8_t* header;
  const uint8_t* payload;  // null when the payload does not follow in the same block
  uint32_t length;
  uint32_t tag;
  uint32_t padded;
};

// Looks without moving the position, so a caller can still take the piecewise way from the same
// place. That way also deals with what gives false here: a pending stream error, a header split
// between blocks or cut short, and a length that overflows when padded.
[[gnu::always_inline]] inline bool FindRecordInOneBlock(const StreamRecord* record, RecordInBlock* found) {
  if (record->error) return false;
  StreamBlockSpan span = StreamBlockAt(record, true);
  if (span.available < kRecordHeaderSize) return false;
  const uint32_t available = span.available;
  found->header = span.at;
  found->length = GetU32(found->header);
  found->tag = GetU32(found->header + 4);
  if (!PaddedLength(record->padFlag, found->length, &found->padded)) return false;
  // An empty payload still gets a non-null pointer here, so null means only that the payload does
  // not fit in the rest of the block.
  found->payload = available - kRecordHeaderSize >= found->padded ? found->header + kRecordHeaderSize : nullptr;
  return true;
}

}  // namespace

// Writes the header alone; the payload and any pad byte are left to the caller, who learns from
// paddedLength how many bytes have to follow. That value is set only on success.
ResultCode WriteRecordHeader(uint32_t* paddedLength, StreamHandle handle, uint32_t length, uint32_t tag) {
  if (ResultCode error = PeekStreamError(handle)) return error;
  uint32_t start = 0;
  TellStream(handle, &start);
  uint32_t padded = 0;
  if (!PaddedLength(StreamPadFlag(handle), length, &padded)) return kResultInvalidArgument;
  uint8_t header[kRecordHeaderSize];
  PutU32(header, length);
  PutU32(header + 4, tag);
  if (ResultCode code = StreamWrite(kRecordHeaderSize, header, handle)) return SeekBack(handle, start, code);
  if (paddedLength) *paddedLength = padded;
  return kResultOk;
}

ResultCode WriteRecord(uint32_t length, StreamHandle handle, uint32_t tag, const void* payload) {
  StreamRecord* record = FindStreamRecord(handle);
  if (!record) return kResultBadFileHandle;
  if (record->error) return record->error;
  uint32_t padded = 0;
  if (!PaddedLength(record->padFlag, length, &padded)) return kResultInvalidArgument;
  if (WriteRecordInOneBlock(record, length, padded, tag, payload)) return kResultOk;
  return WriteRecordPieces(length, handle, tag, payload, padded);
}

ResultCode ReadRecordHeader(StreamHandle handle, uint32_t* tag, uint32_t* length, uint32_t* paddedLength) {
  uint32_t recordLength = 0;
  uint32_t recordTag = 0;
  uint32_t padded = 0;
  StreamRecord* record = FindStreamRecord(handle);
  RecordInBlock found;
  if (record && FindRecordInOneBlock(record, &found)) {
    AdvanceAfterRead(record, kRecordHeaderSize);
    recordLength = found.length;
    recordTag = found.tag;
    padded = found.padded;
  } else {
    uint8_t bytes[kRecordHeaderSize];
    if (ResultCode code = StreamRead(kRecordHeaderSize, handle, bytes)) return code;
    recordLength = GetU32(bytes);
    recordTag = GetU32(bytes + 4);
    // A length whose padding passes 32 bits cannot belong to any stream's data.
    if (!PaddedLength(StreamPadFlag(handle), recordLength, &padded)) return kResultEndOfData;
  }
  if (tag) *tag = recordTag;
  if (length) *length = recordLength;
  if (paddedLength) *paddedLength = padded;
  return kResultOk;
}

// Expects the position just after the header and the padded length taken from it. A length of 0
// succeeds without setting payload, which is why ReadRecord nulls it beforehand.
ResultCode ReadRecordPayload(uint32_t paddedLength, StreamHandle handle, uint8_t** payload) {
  if (ResultCode error = PeekStreamError(handle)) return error;
  if (paddedLength == 0) return kResultOk;
  if (paddedLength >= kLargePayloadLength) {
    // A damaged length must not make the reader allocate: refuse what the stream cannot hold.
    uint32_t size = 0;
    uint32_t position = 0;
    // Summed in 64 bits, since a position plus a damaged length could wrap and look small. If
    // either query fails, the check is skipped and the read itself decides.
    if (GetStreamSize(handle, &size) == kResultOk && TellStream(handle, &position) == kResultOk &&
        uint64_t{position} + paddedLength > size) {
      SeekStream(0, kSeekFromEnd, handle);
      return kResultEndOfData;
    }
  }
  return ReadIntoStreamBuffer(payload, handle, paddedLength);
}

ResultCode ReadRecord(StreamHandle handle, uint32_t* tag, uint32_t* length, uint8_t** payload) {
  *payload = nullptr;
  StreamRecord* record = FindStreamRecord(handle);
  RecordInBlock found;
  if (record && FindRecordInOneBlock(record, &found) && found.payload) {
    // An empty payload needs no scratch: with padded 0 the copy touches neither pointer and the
    // caller gets null. If StreamScratch gives null for a longer one, nothing has moved yet, so
    // the pieces below start again at the header.
    uint8_t* scratch = found.padded != 0 ? StreamScratch(record, found.padded) : nullptr;
    if (found.padded == 0 || scratch) {
      CopyPayload(scratch, found.payload, found.padded);
      AdvanceAfterRead(record, kRecordHeaderSize + found.padded);
      if (tag) *tag = found.tag;
      if (length) *length = found.length;
      *payload = scratch;
      return kResultOk;
    }
  }
  uint32_t padded = 0;
  // Tag and length are already filled in if the payload then fails, and this function does not
  // itself seek back to the header as ReadRecordInto does.
  if (ResultCode code = ReadRecordHeader(handle, tag, length, &padded)) return code;
  return ReadRecordPayload(padded, handle, payload);
}

// Gives the payload where it lies in the stream's block, so the pointer is good only as long as
// that block keeps its bytes. When header and payload do not share a block, the caller gets
// ReadRecord's copy instead.
ResultCode ReadRecordInPlace(StreamHandle handle, uint32_t* tag, uint32_t* length, const uint8_t** payload) {
  StreamRecord* record = FindStreamRecord(handle);
  RecordInBlock found;
  if (record && FindRecordInOneBlock(record, &found) && found.payload) {
    AdvanceAfterRead(record, kRecordHeaderSize + found.padded);
    if (tag) *tag = found.tag;
    if (length) *length = found.length;
    *payload = found.padded != 0 ? found.payload : nullptr;
    return kResultOk;
  }
  uint8_t* copied = nullptr;
  const ResultCode code = ReadRecord(handle, tag, length, &copied);
  *payload = copied;
  return code;
}

uint32_t PeekRecordTag(StreamHandle handle) {
  if (PeekStreamError(handle)) return 0;
  StreamRecord* record = FindStreamRecord(handle);
  RecordInBlock found;
  if (record && FindRecordInOneBlock(record, &found)) return found.tag;
  uint32_t start = 0;
  TellStream(handle, &start);
  uint8_t bytes[kRecordHeaderSize];
  uint32_t tag = StreamRead(kRecordHeaderSize, handle, bytes) == kResultOk ? GetU32(bytes + 4) : 0;
  SeekStream(start, kSeekAbsolute, handle);
  return tag;
}

// Fills the buffer as far as both sizes allow and, unless a step fails, ends after the whole
// record. With a 16-byte buffer, a padded length of 10 reads 10 and returns kResultRecordShort, 16
// returns kResultOk, and 20 reads 16, skips 4 and returns kResultRecordLong. A record without
// payload returns kResultOk and leaves the buffer alone.
ResultCode ReadRecordInto(StreamHandle handle, uint32_t* tag, uint32_t* length, void* buffer, uint32_t bufferSize) {
  if (ResultCode error = PeekStreamError(handle)) return error;
  uint32_t start = 0;
  TellStream(handle, &start);
  // Locals hold the header so that the caller's tag and length stay untouched when a later step
  // fails.
  uint32_t recordTag = 0;
  uint32_t recordLength = 0;
  uint32_t padded = 0;
  if (ResultCode code = ReadRecordHeader(handle, &recordTag, &recordLength, &padded))
    return SeekBack(handle, start, code);
  ResultCode result = kResultOk;
  if (padded != 0 && padded <= bufferSize) {
    if (ResultCode code = StreamRead(padded, handle, buffer)) return SeekBack(handle, start, code);
    if (padded < bufferSize) result = kResultRecordShort;
  } else if (padded > bufferSize) {
    if (ResultCode code = StreamRead(bufferSize, handle, buffer)) return SeekBack(handle, start, code);
    if (ResultCode code = SeekStream(int64_t{padded} - bufferSize, kSeekRelative, handle))
      return SeekBack(handle, start, code);
    result = kResultRecordLong;
  }
  if (tag) *tag = recordTag;
  if (length) *length = recordLength;
  return result;
}
