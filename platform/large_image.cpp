#include "platform/large_image.h"

#include <sys/mman.h>

#include <cstdint>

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

}  // namespace

QImage NewLargeImage(int width, int height, QImage::Format format) {
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  if (width <= 0 || height <= 0 || depth <= 0) return QImage(width, height, format);
  // Rows are whole 32-bit words, as an image's own rows are.
  const qsizetype bytesPerLine = ((qsizetype(width) * depth + 31) / 32) * 4;
  const size_t length = size_t(bytesPerLine) * size_t(height);
  if (length < kLargePage) return QImage(width, height, format);
  // A large page covers only a whole aligned 2 MiB of the mapping: the mapping starts on such a boundary.
  const size_t reserved = length + kLargePage;
  void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return QImage(width, height, format);
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  const size_t head = aligned - start;
  if (head) munmap(raw, head);
  const size_t kept = (length + 4095) & ~size_t(4095);
  if (reserved - head > kept) munmap(reinterpret_cast<void*>(aligned + kept), reserved - head - kept);
  auto* pixels = reinterpret_cast<uchar*>(aligned);
  madvise(pixels, kept, MADV_HUGEPAGE);
  // The image is drawn whole as soon as it is made: its memory is had in one request rather than through a
  // fault per page at that first drawing, each of which costs far more on a virtual machine.
  FaultInNow(pixels, kept);
  auto* mapping = new Mapping{pixels, kept};
  QImage image(pixels, width, height, bytesPerLine, format, Unmap, mapping);
  if (image.isNull()) {
    Unmap(mapping);
    return QImage(width, height, format);
  }
  return image;
}
