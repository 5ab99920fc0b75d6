#pragma once
// What the harnesses share: a memory read stream over fuzz bytes, the bytes a memory write stream holds,
// and objects made as the object factory makes them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/stream_handles.h"
#include "model/gobj.h"
#include "model/object_factory.h"

namespace fuzz {

// A memory read stream over a copy of the bytes; kNoStream when it cannot be opened.
inline StreamHandle StreamOver(const std::vector<uint8_t>& bytes) {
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

// The bytes a harness reads: with bit 7 of the first byte a splice, the first bytes of a real block (as many
// as the next two bytes say, modulo its size plus one) followed by the rest of the input; otherwise the input
// after its first byte. False when the input is too short to say.
inline bool SpliceInput(const uint8_t* data, size_t size, const std::vector<uint8_t>& seed, std::vector<uint8_t>* out) {
  if (size < 1) return false;
  out->clear();
  if (data[0] & 0x80) {
    if (size < 3) return false;
    const size_t keep = (size_t{data[1]} | size_t{data[2]} << 8) % (seed.size() + 1);
    out->assign(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(keep));
    out->insert(out->end(), data + 3, data + size);
  } else {
    out->assign(data + 1, data + size);
  }
  return true;
}

// A new memory write stream with padding; the harness stops when none can be made.
inline StreamHandle NewWriteStream() {
  StreamHandle stream = kNoStream;
  if (OpenMemoryWriteStream(4096, &stream, 1) != kResultOk) std::abort();
  return stream;
}

// Everything written to a memory stream (the stream is freed with its handle).
inline std::vector<uint8_t> TakeBytes(StreamHandle stream) {
  uint32_t size = 0;
  auto* block = static_cast<uint8_t*>(TakeStreamContents(stream, &size));
  std::vector<uint8_t> bytes(block, block + size);
  std::free(block);
  return bytes;
}

// A shown object of the method with the parents, in the current sketch.
inline GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  GObj* object = NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
  if (!object) std::abort();
  return object;
}

}  // namespace fuzz
