/*
 * Puts numbers and raw bytes on an open stream and takes them off again. The typed streams reverse
 * numbers when their swap flag is set and hand the bytes to a sink; the stream sink passes them on
 * by handle and turns a failing result code into an exception, so the typed streams check no
 * results. It also tracks readable and writable budgets, which seeking measures anew.
 */
#include "foundation/portable_sink.h"

#include <algorithm>
#include <cstring>

namespace {

void ThrowOnFailure(ResultCode code) {
  if (code != kResultOk) throw static_cast<VmrErrTag>(code);
}

template <typename Number>
Number Reversed(Number value) {
  // Reversing twice gives the value again, so reading and writing share this: 0x1234 becomes
  // 0x3412 and back.
  uint8_t bytes[sizeof(Number)];
  std::memcpy(bytes, &value, sizeof(Number));
  std::reverse(bytes, bytes + sizeof(Number));
  std::memcpy(&value, bytes, sizeof(Number));
  return value;
}

template <typename Number>
Number ReadNumber(tnx_CReadStream& stream) {
  Number value{};
  stream.Sink()->Read(&value, sizeof(Number));
  return stream.SwapsBytes() ? Reversed(value) : value;
}

template <typename Number>
void WriteNumber(tnx_CWriteStream& stream, Number value) {
  if (stream.SwapsBytes()) value = Reversed(value);
  stream.Sink()->Write(&value, sizeof(Number));
}

}  // namespace

void tnx_XPlatformError::Raise(uint32_t code) { throw tnx_XPlatformError(code); }

// Measures at once, so the constructor itself throws when the stream's size or position cannot be
// had.
tnx_charade_CSink::tnx_charade_CSink(StreamHandle handle) : handle_(static_cast<uint16_t>(handle)) { Measure(); }

uint32_t tnx_charade_CSink::EndOffset() {
  uint32_t size = 0;
  ThrowOnFailure(GetStreamSize(static_cast<StreamHandle>(handle_), &size));
  return size;
}

uint32_t tnx_charade_CSink::Offset() {
  uint32_t position = 0;
  ThrowOnFailure(TellStream(static_cast<StreamHandle>(handle_), &position));
  return position;
}

void tnx_charade_CSink::Measure() {
  uint32_t end = EndOffset();
  uint32_t offset = Offset();
  // A position past the end counts as nothing left instead of wrapping: with a size of 100, offset
  // 40 leaves 60 and offset 120 leaves 0.
  uint32_t left = end > offset ? end - offset : 0;
  readable_ = static_cast<int32_t>(std::min<uint32_t>(left, kUnlimited));
  writable_ = kUnlimited;
}

void tnx_charade_CSink::Seek(uint32_t offset) {
  ThrowOnFailure(SeekStream(static_cast<StreamHandle>(handle_), offset, kSeekAbsolute));
  Measure();
}

int32_t tnx_charade_CSink::Rewind() {
  Seek(0);
  return readable_;
}

int32_t tnx_charade_CSink::Read(void* buffer, uint32_t count) {
  ResultCode code = StreamRead(static_cast<StreamHandle>(handle_), count, buffer);
  if (code != kResultOk) {
    readable_ = 0;
    ThrowOnFailure(code);
  }
  readable_ = static_cast<int32_t>(std::max<int64_t>(int64_t{readable_} - count, 0));
  return 0;
}

int32_t tnx_charade_CSink::Write(const void* buffer, uint32_t count) {
  ResultCode code = StreamWrite(static_cast<StreamHandle>(handle_), count, buffer);
  if (code != kResultOk) {
    writable_ = 0;
    ThrowOnFailure(code);
  }
  // The unlimited value is a mark, not a count, so writing does not use it up. After a failure the
  // budget is 0 and stays there until a seek measures again.
  if (writable_ != kUnlimited) writable_ = static_cast<int32_t>(std::max<int64_t>(int64_t{writable_} - count, 0));
  return writable_;
}

uint16_t tnx_CReadStream::ReadU16() { return ReadNumber<uint16_t>(*this); }
uint32_t tnx_CReadStream::ReadU32() { return ReadNumber<uint32_t>(*this); }
void tnx_CReadStream::ReadBytes(void* buffer, uint32_t count) { Sink()->Read(buffer, count); }

void tnx_CWriteStream::WriteU16(uint16_t value) { WriteNumber(*this, value); }
void tnx_CWriteStream::WriteU32(uint32_t value) { WriteNumber(*this, value); }
void tnx_CWriteStream::WriteBytes(const void* buffer, uint32_t count) { Sink()->Write(buffer, count); }
