#include "foundation/record_format.h"

namespace {

void PutU32(uint8_t* to, uint32_t value) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* from) {
  return uint32_t{from[0]} | uint32_t{from[1]} << 8 | uint32_t{from[2]} << 16 | uint32_t{from[3]} << 24;
}

// The length plus the pad byte; false when that does not fit 32 bits.
bool PaddedLength(StreamHandle handle, uint32_t length, uint32_t* padded) {
  uint32_t pad = (StreamPadFlag(handle) && (length & 1)) ? 1 : 0;
  if (length > UINT32_MAX - pad) return false;
  *padded = length + pad;
  return true;
}

ResultCode SeekBack(StreamHandle handle, uint32_t position, ResultCode failure) {
  SeekStream(position, kSeekAbsolute, handle);
  return failure;
}

}  // namespace

ResultCode WriteRecordHeader(uint32_t* paddedLength, StreamHandle handle, uint32_t length, uint32_t tag) {
  if (ResultCode error = PeekStreamError(handle)) return error;
  uint32_t start = 0;
  TellStream(handle, &start);
  uint32_t padded = 0;
  if (!PaddedLength(handle, length, &padded)) return kResultInvalidArgument;
  uint8_t header[kRecordHeaderSize];
  PutU32(header, length);
  PutU32(header + 4, tag);
  if (ResultCode code = StreamWrite(kRecordHeaderSize, header, handle)) return SeekBack(handle, start, code);
  if (paddedLength) *paddedLength = padded;
  return kResultOk;
}

ResultCode WriteRecord(uint32_t length, StreamHandle handle, uint32_t tag, const void* payload) {
  uint32_t start = 0;
  TellStream(handle, &start);
  uint32_t padded = 0;
  ResultCode code = WriteRecordHeader(&padded, handle, length, tag);
  if (code == kResultOk && length != 0) code = StreamWrite(length, payload, handle);
  static const uint8_t kZero = 0;
  for (uint32_t i = length; code == kResultOk && i < padded; ++i) code = StreamWrite(1, &kZero, handle);
  return code == kResultOk ? code : SeekBack(handle, start, code);
}

ResultCode ReadRecordHeader(StreamHandle handle, uint32_t* tag, uint32_t* length, uint32_t* paddedLength) {
  uint8_t header[kRecordHeaderSize];
  if (ResultCode code = StreamRead(kRecordHeaderSize, handle, header)) return code;
  uint32_t recordLength = GetU32(header);
  uint32_t padded = 0;
  // A length whose padding passes 32 bits cannot belong to any stream's data.
  if (!PaddedLength(handle, recordLength, &padded)) return kResultEndOfData;
  if (tag) *tag = GetU32(header + 4);
  if (length) *length = recordLength;
  if (paddedLength) *paddedLength = padded;
  return kResultOk;
}

ResultCode ReadRecordPayload(uint32_t paddedLength, StreamHandle handle, uint8_t** payload) {
  if (ResultCode error = PeekStreamError(handle)) return error;
  if (paddedLength == 0) return kResultOk;
  if (paddedLength >= kLargePayloadLength) {
    // A damaged length must not make the reader allocate: refuse what the stream cannot hold.
    uint32_t size = 0;
    uint32_t position = 0;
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
  uint32_t padded = 0;
  if (ResultCode code = ReadRecordHeader(handle, tag, length, &padded)) return code;
  return ReadRecordPayload(padded, handle, payload);
}

uint32_t PeekRecordTag(StreamHandle handle) {
  if (PeekStreamError(handle)) return 0;
  uint32_t start = 0;
  TellStream(handle, &start);
  uint8_t header[kRecordHeaderSize];
  uint32_t tag = StreamRead(kRecordHeaderSize, handle, header) == kResultOk ? GetU32(header + 4) : 0;
  SeekStream(start, kSeekAbsolute, handle);
  return tag;
}

ResultCode ReadRecordInto(StreamHandle handle, uint32_t* tag, uint32_t* length, void* buffer, uint32_t bufferSize) {
  if (ResultCode error = PeekStreamError(handle)) return error;
  uint32_t start = 0;
  TellStream(handle, &start);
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
