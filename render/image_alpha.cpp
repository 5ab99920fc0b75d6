/*
 * Scans a picture's alpha bytes for opaque and transparent pixels. AnalyseImageAlpha locks the
 * bits, gives each worker slot a band of rows, and ORs the bands' flags together after the run;
 * the bits stay locked until the scan is over.
 */
#include "render/image_alpha.h"

#include <algorithm>
#include <cstddef>

#include "foundation/worker_pool.h"
#include "render/picture_image.h"

namespace {

struct AlphaBand {
  const uint8_t* firstRow;
  int32_t stride, width, first, end;
  bool opaque, transparent;
};

void ScanAlphaBand(void* slot) {
  auto* band = static_cast<AlphaBand*>(slot);
  for (int32_t y = band->first; y < band->end; ++y) {
    const uint8_t* row = band->firstRow + std::ptrdiff_t(y) * band->stride;
    for (int32_t x = 0; x < band->width; ++x) {
      if (row[4 * x + 3] < kOpaqueAlpha) {
        band->transparent = true;
      } else {
        band->opaque = true;
      }
    }
    // Once both flags are set, further rows cannot change the answer.
    if (band->opaque && band->transparent) return;
  }
}

}  // namespace

ImageAlpha AnalyseImageAlpha(const PictureHolder* holder) {
  ImageAlpha answer{false, false};
  LockedPicture locked{};
  if (!LockPictureBits(&locked, const_cast<PictureHolder*>(holder))) return answer;
  // One job per 64 rows, doubled for wide pictures: 300 by 200 pixels asks for 200 / 64 = 3, then
  // 6.
  int wanted = locked.height / 64;
  if (locked.width > 256) wanted *= 2;
  wanted = std::max(wanted, 1);
  WorkerSet set;
  const int jobs = AcquireWorkers(wanted, sizeof(AlphaBand), &set);
  if (jobs > 0) {
    // The last band takes the remainder: 200 rows in 6 jobs give five bands of 33 and one of 35.
    const int32_t rows = locked.height / jobs;
    for (int i = 0; i < jobs; ++i) {
      auto* band = static_cast<AlphaBand*>(WorkerSlotAt(set, i));
      *band = {locked.firstRow, locked.stride, locked.width, i * rows, i + 1 == jobs ? locked.height : (i + 1) * rows,
               false,           false};
    }
    RunOnWorkers(ScanAlphaBand, &set);
    for (int i = 0; i < jobs; ++i) {
      const auto* band = static_cast<const AlphaBand*>(WorkerSlotAt(set, i));
      answer.opaque = answer.opaque || band->opaque;
      answer.transparent = answer.transparent || band->transparent;
    }
  } else {
    // Without workers the calling thread scans the whole picture as one band.
    AlphaBand band{locked.firstRow, locked.stride, locked.width, 0, locked.height, false, false};
    ScanAlphaBand(&band);
    answer = {band.opaque, band.transparent};
  }
  ReleaseWorkers(&set);
  UnlockPictureBits(&locked);
  return answer;
}
