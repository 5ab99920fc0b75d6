#pragma once
// The chunked record format of documents, clipboard data and the preferences file: a u32 payload length
// and a u32 tag, little-endian, then the payload, then one zero byte when the stream pads and the length
// is odd. Records follow each other with nothing in between; readers dispatch on the tag and skip what
// they do not know.
#include <cstdint>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

struct RecordHeader {
  uint32_t length;  // without the pad byte
  uint32_t tag;
};
constexpr uint32_t kRecordHeaderSize = 8;

// Payloads at least this long are checked against the stream's size before anything is allocated.
constexpr uint32_t kLargePayloadLength = 65536;

// Writes the header only; the caller writes the payload and the pad byte. paddedLength may be null.
ResultCode WriteRecordHeader(uint32_t* paddedLength, StreamHandle handle, uint32_t length, uint32_t tag);
// Header, payload and the zero bytes up to the padded length. On a failure the stream's error is set and
// nothing later is written.
ResultCode WriteRecord(uint32_t length, StreamHandle handle, uint32_t tag, const void* payload);
// Any output may be null.
ResultCode ReadRecordHeader(StreamHandle handle, uint32_t* tag, uint32_t* length, uint32_t* paddedLength);
// Reads the padded payload into the stream's scratch buffer; *payload is valid until the next such read
// or the close. Length 0 reads nothing and leaves *payload as it was. A length of 64 KiB or more that
// runs past the stream's size gives 25 without reading or allocating.
ResultCode ReadRecordPayload(uint32_t paddedLength, StreamHandle handle, uint8_t** payload);
// Header, then payload as above; *payload is null for an empty record.
ResultCode ReadRecord(StreamHandle handle, uint32_t* tag, uint32_t* length, uint8_t** payload);
// Header, then payload as ReadRecord gives them, without a copy when the payload lies in one block of the
// stream's bytes: *payload then points into them. Read only, and valid until the next operation on the stream.
ResultCode ReadRecordInPlace(StreamHandle handle, uint32_t* tag, uint32_t* length, const uint8_t** payload);
// The next record's tag, or 0 when it cannot be read or the stream's error is set; the position is
// unchanged afterwards and an end of data met while peeking is cleared.
uint32_t PeekRecordTag(StreamHandle handle);
// Reads one record into a buffer of bufferSize bytes: 3 when the record is shorter (the buffer's tail
// keeps what the caller put there), 4 when longer (the rest is skipped). With 0, 3 or 4 the stream stands
// after the whole record; on a failure it goes back to where the record began. tag and length may be null.
ResultCode ReadRecordInto(StreamHandle handle, uint32_t* tag, uint32_t* length, void* buffer, uint32_t bufferSize);

// Handle-first call forms.
inline ResultCode WriteRecord(StreamHandle handle, uint32_t length, uint32_t tag, const void* payload) {
  return WriteRecord(length, handle, tag, payload);
}
inline ResultCode WriteRecordHeader(StreamHandle handle, uint32_t length, uint32_t tag, uint32_t* paddedLength) {
  return WriteRecordHeader(paddedLength, handle, length, tag);
}
inline ResultCode ReadRecordPayload(StreamHandle handle, uint32_t paddedLength, uint8_t** payload) {
  return ReadRecordPayload(paddedLength, handle, payload);
}
inline ResultCode ReadRecordInto(StreamHandle handle, void* buffer, uint32_t bufferSize, uint32_t* tag = nullptr,
                                 uint32_t* length = nullptr) {
  return ReadRecordInto(handle, tag, length, buffer, bufferSize);
}
