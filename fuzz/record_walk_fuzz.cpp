// Feeds arbitrary bytes to a reader that walks records the way document readers do: peek at the tag,
// then read the record whole, into a fixed buffer, or skip it; text lines are read at the end. The bytes
// go through a memory stream, a fixed buffer, a growing memory stream and a file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/engine_memory.h"
#include "foundation/record_format.h"

namespace {

void WalkRecords(StreamHandle handle, uint8_t style) {
  for (int step = 0; step < 4096; ++step) {
    uint32_t tag = PeekRecordTag(handle);
    uint32_t length = 0;
    ResultCode code;
    switch ((style + tag) % 3) {
      case 0: {
        uint8_t* payload = nullptr;
        code = ReadRecord(handle, &tag, &length, &payload);
        if (code == kResultOk && payload) {
          volatile uint8_t last = payload[length - 1];
          (void)last;
        }
        break;
      }
      case 1: {
        uint8_t buffer[24];
        code = ReadRecordInto(handle, &tag, &length, buffer, style % 25);
        if (code == kResultRecordShort || code == kResultRecordLong) code = kResultOk;
        break;
      }
      default: {
        uint32_t padded = 0;
        uint8_t* payload = nullptr;
        code = ReadRecordHeader(handle, &tag, &length, &padded);
        if (code == kResultOk) code = ReadRecordPayload(padded, handle, &payload);
        break;
      }
    }
    if (code != kResultOk) break;
  }
}

void ReadTextLines(StreamHandle handle) {
  SeekStream(0, kSeekAbsolute, handle);
  std::u16string line;
  for (int i = 0; i < 64 && ReadTextLine(handle, &line) == kResultOk; ++i) {
  }
}

// The bytes as a file of their own, read through a file stream, records first, then text lines.
void WalkFile(const uint8_t* data, size_t size, uint8_t style) {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp");
  }();
  std::string path = folder + "/vmr_record_walk_XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) return;
  bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  StreamHandle handle = kNoStream;
  if (written && OpenFileStreamForRead(&handle, path.c_str()) == kResultOk) {
    uint32_t measured = 0;
    if (GetStreamSize(handle, &measured) != kResultOk || measured != size) std::abort();
    WalkRecords(handle, static_cast<uint8_t>(style + 3));
    ReadTextLines(handle);
    CloseStream(handle);
  }
  unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  uint8_t style = size ? data[0] : 0;

  void* block = EngineAlloc(size, 0);
  if (size) std::memcpy(block, data, size);
  StreamHandle handle = kNoStream;
  if (OpenMemoryReadStream(block, &handle, static_cast<uint32_t>(size)) != kResultOk) return 0;
  WalkRecords(handle, style);
  ReadTextLines(handle);
  uint32_t taken = 0;
  CloseStream(handle);
  void* contents = TakeStreamContents(handle, &taken);
  if (contents && taken != size) std::abort();
  std::free(contents);
  FreeStream(handle);

  // The same bytes through a fixed buffer, and a copy written back through a growing memory stream.
  if (OpenFixedBufferStream(const_cast<uint8_t*>(data), &handle, static_cast<uint32_t>(size),
                            static_cast<uint32_t>(size)) == kResultOk) {
    WalkRecords(handle, static_cast<uint8_t>(style + 1));
    FreeStream(handle);
  }
  if (OpenMemoryWriteStream(16, &handle, 1) == kResultOk) {
    WriteRecord(static_cast<uint32_t>(size), handle, style, data);
    SeekStream(0, kSeekAbsolute, handle);
    WalkRecords(handle, static_cast<uint8_t>(style + 2));
    FreeStream(handle);
  }
  WalkFile(data, size, style);
  return 0;
}
