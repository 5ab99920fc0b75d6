#pragma once
// Portable sinks and typed streams: bytes in and out independently of the platform's byte order.
//
// A sink hides where bytes come from or go to; a typed stream puts numbers on a sink, byte-reversed when its
// swap flag is set (the default), which makes the data big-endian on the little-endian platforms the
// program runs on. Unlike the engine's result codes, this layer reports failures by exceptions: a sink
// throws a failing stream result as a VmrErrTag, and platform failures are tnx_XPlatformError.
#include <cstdint>
#include <stdexcept>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

// A failing stream result code, thrown by sinks.
enum VmrErrTag : int32_t {};

// A platform failure with its operating-system error code; the message is empty.
class tnx_XPlatformError : public std::runtime_error {
 public:
  explicit tnx_XPlatformError(uint32_t code) : std::runtime_error(""), code_(code) {}
  uint32_t Code() const { return code_; }
  // Makes the error with code and throws it.
  [[noreturn]] static void Raise(uint32_t code);

 private:
  uint32_t code_;
};

// Platform error codes this program raises.
constexpr uint32_t kPlatformErrorInvalidHandle = 6;
constexpr uint32_t kPlatformErrorNotEnoughMemory = 8;
constexpr uint32_t kPlatformErrorInvalidData = 13;

// A byte sink. The base operations describe a sink that holds nothing.
class tnx_CSink {
 public:
  virtual ~tnx_CSink() = default;
  virtual bool CanRead() { return BytesReadable() > 0; }
  virtual bool CanWrite() { return BytesWritable() > 0; }
  virtual int32_t BytesReadable() { return 0; }
  virtual int32_t BytesWritable() { return 0; }
  virtual uint32_t EndOffset() { return 0; }
  virtual void SetLength(uint32_t) {}
  virtual uint32_t Offset() { return 0; }
  virtual void Seek(uint32_t) {}
  virtual int32_t Rewind() {
    Flush();
    return 0;
  }
  virtual void Flush() {}
  virtual int32_t Read(void* buffer, uint32_t count) = 0;
  virtual int32_t Write(const void* buffer, uint32_t count) = 0;
};

// A sink over an open stream, from the stream's position on. A failed stream operation throws the
// stream's result code as a VmrErrTag and drops the budget of its direction to 0.
class tnx_charade_CSink : public tnx_CSink {
 public:
  // The writable budget that means no limit.
  static constexpr int32_t kUnlimited = 2147483647;

  explicit tnx_charade_CSink(StreamHandle handle);

  int32_t BytesReadable() override { return readable_; }
  int32_t BytesWritable() override { return writable_; }
  // The stream's size.
  uint32_t EndOffset() override;
  // The stream's position.
  uint32_t Offset() override;
  // Moves to an absolute offset and measures both budgets again.
  void Seek(uint32_t offset) override;
  // Seeks to 0 and returns the readable bytes.
  int32_t Rewind() override;
  // Returns 0.
  int32_t Read(void* buffer, uint32_t count) override;
  // Returns the writable budget left.
  int32_t Write(const void* buffer, uint32_t count) override;

 private:
  void Measure();

  uint32_t handle_;  // the StreamHandle
  int32_t readable_ = 0;
  int32_t writable_ = kUnlimited;
};

// Base of the typed streams: a sink it does not own and the swap flag.
class tnx_CStream {
 public:
  explicit tnx_CStream(tnx_CSink* sink, bool swapsBytes = true) : sink_(sink), swapsBytes_(swapsBytes ? 1 : 0) {}
  virtual ~tnx_CStream() = default;
  virtual bool SwapsBytes() const { return swapsBytes_ != 0; }
  tnx_CSink* Sink() const { return sink_; }

 private:
  tnx_CSink* sink_;
  uint8_t swapsBytes_;
};

class tnx_CReadStream : public tnx_CStream {
 public:
  using tnx_CStream::tnx_CStream;
  ~tnx_CReadStream() override = default;

  uint16_t ReadU16();
  uint32_t ReadU32();
  // Raw bytes, unchanged.
  void ReadBytes(void* buffer, uint32_t count);
};

class tnx_CWriteStream : public tnx_CStream {
 public:
  using tnx_CStream::tnx_CStream;
  ~tnx_CWriteStream() override = default;

  void WriteU16(uint16_t value);
  void WriteU32(uint32_t value);
  // Raw bytes, unchanged.
  void WriteBytes(const void* buffer, uint32_t count);
};
