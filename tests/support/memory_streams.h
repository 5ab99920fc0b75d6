#pragma once
// Memory streams over test bytes.
#include <cstdint>
#include <vector>

#include "foundation/stream_handles.h"

namespace vmrtest {

// A memory read stream over a copy of bytes; kNoStream when it cannot be opened.
StreamHandle StreamOverBytes(const std::vector<uint8_t>& bytes);
// Everything written to a memory stream (the stream is freed with its handle).
std::vector<uint8_t> TakeStreamBytes(StreamHandle handle);

}  // namespace vmrtest
