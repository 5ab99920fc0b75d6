/*
 * Blends each colour from two pixels, one on the sampled row and one on the row below.
 * NewPictureSampler takes the pixel lock and the sampler holds it until FreePictureSampler.
 * BilinearSampleSetup stores the row addresses and row weights in the sampler, and
 * SamplePictureBilinear reads them for each x, so a new y needs a new setup before sampling goes
 * on.
 */
#include "render/picture_sampler.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "render/print_layout.h"

int LockPictureForReading(PictureHolder* holder, LockedPicture* locked) {
  return holder && locked && LockPictureBits(locked, holder) ? 1 : 0;
}

const uint8_t* LockedPixelAddress(const LockedPicture* locked, int32_t x, int32_t y) {
  return LockedRowAddress(locked, y) + static_cast<ptrdiff_t>(x) * 4;
}

PictureSampler* NewPictureSampler(PictureHolder* holder) {
  LockedPicture locked{};
  if (!LockPictureForReading(holder, &locked) || locked.width <= 0 || locked.height <= 0) return nullptr;
  auto* sampler = new (std::nothrow) PictureSampler{};
  // The lock is already held here, so it must be given back before failing.
  if (!sampler) {
    UnlockPictureBits(&locked);
    return nullptr;
  }
  sampler->locked = locked;
  sampler->background = 0xFFFFFF;
  CurrentSketchBackgroundColour(&sampler->background);
  // Row 0 is chosen at once, so the row pointers are valid before the caller's first setup.
  BilinearSampleSetup(0, sampler);
  return sampler;
}

void FreePictureSampler(PictureSampler* sampler) {
  if (!sampler) return;
  UnlockPictureBits(&sampler->locked);
  delete sampler;
}

void BilinearSampleSetup(double y, PictureSampler* sampler) {
  const int32_t height = sampler->locked.height;
  int32_t r = static_cast<int32_t>(y);
  // At y = height the row clamps to the last one, and r2 repeats it instead of running past the
  // pixels.
  if (r >= height) r = height - 1;
  if (r < 0) r = 0;
  const int32_t r2 = r + 1 < height ? r + 1 : r;
  // LockedRowAddress counts rows from the top whatever the stride's sign.
  sampler->upperRow = LockedRowAddress(&sampler->locked, r);
  sampler->lowerRow = LockedRowAddress(&sampler->locked, r2);
  // For y = 2.25 the upper row weighs 192 and the lower 64; a whole y gives 256 and 0.
  const int32_t w = static_cast<int32_t>((1.0 - (y - std::floor(y))) * 256.0);
  sampler->upperWeight = w;
  sampler->lowerWeight = 256 - w;
}

int SamplePictureBilinear(const PictureSampler* sampler, uint32_t* argb, double x) {
  const int32_t last = sampler->locked.width - 1;
  int32_t c = static_cast<int32_t>(x);
  if (c > last) c = last;
  if (c < 0) c = 0;
  const int32_t c2 = c + 1 <= last ? c + 1 : last;
  const int32_t e = static_cast<int32_t>((1.0 - (x - std::floor(x))) * 256.0);
  const uint8_t* pa = sampler->upperRow + static_cast<ptrdiff_t>(c) * 4;  // B, G, R, A
  const uint8_t* pb = sampler->lowerRow + static_cast<ptrdiff_t>(c2) * 4;
  // The two weights add up to 512: x = 0.25 and y = 0.5 give e = 192, a = 320 and b = 192.
  const uint32_t a = static_cast<uint32_t>(e + sampler->upperWeight);
  const uint32_t b = static_cast<uint32_t>(sampler->lowerWeight - e + 256);
  const uint32_t weightA = pa[3] * a, weightB = pb[3] * b;
  const uint32_t total = weightA + weightB;
  const uint32_t alpha = total / 512;
  // Both pixels are fully transparent, so dividing by total is impossible; the background's red
  // and blue swap places to fit 0xAARRGGBB.
  if (total == 0) {
    const Colorref bg = sampler->background;  // 0x00BBGGRR
    *argb = (alpha << 24) | ((bg & 0xFF) << 16) | (bg & 0xFF00) | ((bg >> 16) & 0xFF);
    return 1;
  }
  // Dividing by the alpha-weighted total keeps a transparent pixel's colour out. The sums reach at
  // most 255 × 255 × 512, which fits 32 bits.
  const uint32_t blue = (pa[0] * weightA + pb[0] * weightB) / total;
  const uint32_t green = (pa[1] * weightA + pb[1] * weightB) / total;
  const uint32_t red = (pa[2] * weightA + pb[2] * weightB) / total;
  *argb = (alpha << 24) | (red << 16) | (green << 8) | blue;
  return 1;
}
