/*
 * Copies test bytes into and out of engine memory streams, so vectors and stream blocks never
 * share storage.
 */
#include "tests/support/memory_streams.h"

#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"

namespace vmrtest {

StreamHandle StreamOverBytes(const std::vector<uint8_t>& bytes) {
  // Empty input still asks for 1 byte, so null can only mean a refused allocation; the stream is
  // opened with size 0.
  void* block = EngineAlloc(bytes.empty() ? 1 : bytes.size(), 0);
  if (!block) return kNoStream;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  StreamHandle handle = kNoStream;
  if (OpenMemoryReadStream(block, &handle, static_cast<uint32_t>(bytes.size())) != kResultOk) {
    std::free(block);
    return kNoStream;
  }
  return handle;
}

std::vector<uint8_t> TakeStreamBytes(StreamHandle handle) {
  uint32_t size = 0;
  auto* block = static_cast<uint8_t*>(TakeStreamContents(handle, &size));
  std::vector<uint8_t> bytes(block, block + size);
  std::free(block);
  return bytes;
}

}  // namespace vmrtest
