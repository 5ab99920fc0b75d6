#include "platform/large_image.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/memory_ahead.h"

namespace {

constexpr size_t kLargePage = size_t(2) << 20;

struct Mapping {
  void* address;
  size_t length;
};

void Unmap(void* info) {
  const auto* mapping = static_cast<Mapping*>(info);
  munmap(mapping->address, mapping->length);
  delete mapping;
}

// The rows of an image of the size and format, whole 32-bit words as an image's own rows are, and its
// pixels' bytes; 0 bytes when the size or format gives no image.
struct Layout {
  qsizetype bytesPerLine = 0;
  size_t length = 0;
};
Layout LayoutOf(int width, int height, QImage::Format format) {
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  if (width <= 0 || height <= 0 || depth <= 0) return {};
  const qsizetype bytesPerLine = ((qsizetype(width) * depth + 31) / 32) * 4;
  return {bytesPerLine, size_t(bytesPerLine) * size_t(height)};
}

// Memory for pixels of that many bytes, in whole pages, starting on a large page's boundary (a large page
// covers only a whole aligned 2 MiB of a mapping) and, when asked, open to large pages; nothing when it cannot
// be had.
Mapping MapLarge(size_t length, bool largePages) {
  const size_t reserved = length + kLargePage;
  void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {nullptr, 0};
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  const size_t head = aligned - start;
  if (head) munmap(raw, head);
  const size_t kept = (length + 4095) & ~size_t(4095);
  if (reserved - head > kept) munmap(reinterpret_cast<void*>(aligned + kept), reserved - head - kept);
  if (largePages) madvise(reinterpret_cast<void*>(aligned), kept, MADV_HUGEPAGE);
  return {reinterpret_cast<void*>(aligned), kept};
}

// The prepared memory, if any.
std::mutex preparedLock;
Mapping prepared{nullptr, 0};

Mapping TakePrepared(size_t length) {
  std::lock_guard<std::mutex> lock(preparedLock);
  if (!prepared.address || prepared.length < length) return {nullptr, 0};
  const Mapping taken = prepared;
  prepared = {nullptr, 0};
  return taken;
}

}  // namespace

QImage NewLargeImage(int width, int height, QImage::Format format) {
  const auto [bytesPerLine, length] = LayoutOf(width, height, format);
  if (length < kLargePage) return QImage(width, height, format);
  Mapping memory = TakePrepared(length);
  if (!memory.address) {
    memory = MapLarge(length, true);
    if (!memory.address) return QImage(width, height, format);
    // The image is drawn whole as soon as it is made: its memory is had in one request rather than through
    // a fault per page at that first drawing, each of which costs far more on a virtual machine.
    FaultInNow(memory.address, memory.length);
  }
  auto* mapping = new Mapping(memory);
  QImage image(static_cast<uchar*>(memory.address), width, height, bytesPerLine, format, Unmap, mapping);
  if (image.isNull()) {
    Unmap(mapping);
    return QImage(width, height, format);
  }
  return image;
}

void PrepareLargeImage(int width, int height, QImage::Format format) {
  ReleasePreparedLargeImage();
  const size_t length = LayoutOf(width, height, format).length;
  if (length < kLargePage) return;
  // In ordinary pages: this memory is faulted in on other threads while the caller goes on making windows,
  // and a large page's fault (2 MiB cleared at once, after compacting memory when the system has no large
  // page free) kept the caller's own requests for memory waiting longer, and the program's first window later.
  const Mapping memory = MapLarge(length, false);
  if (!memory.address) return;
  // In pieces of a large page's size, each thread's request.
  FaultInAhead(memory.address, memory.length, kLargePage);
  std::lock_guard<std::mutex> lock(preparedLock);
  prepared = memory;
}

void ReleasePreparedLargeImage() {
  Mapping memory{nullptr, 0};
  {
    std::lock_guard<std::mutex> lock(preparedLock);
    std::swap(memory, prepared);
  }
  if (memory.address) munmap(memory.address, memory.length);
}

const void* PreparedLargeImageMemory() {
  std::lock_guard<std::mutex> lock(preparedLock);
  return prepared.address;
}
