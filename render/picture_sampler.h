#pragma once
// Reading a picture's pixels: a lock that keeps them for reading, and a two-tap bilinear sampler over the
// locked pixels. The transformed-picture computation samples colours on worker threads: a sampler reads only
// the locked pixels and the background colour it copied when it was made.
#include <cstdint>

#include "render/box_content_ops.h"
#include "render/colour_utils.h"
#include "render/picture_image.h"

struct PictureRecord;

// 1 with the picture's pixels locked for reading; 0 (locked untouched) when the record has no image.
int LockPictureForReading(PictureHolder* holder, LockedPicture* locked);
// The address of pixel (x, y), rows counted from the top.
const uint8_t* LockedPixelAddress(const LockedPicture* locked, int32_t x, int32_t y);

struct PictureSampler {
  LockedPicture locked;
  int32_t lowerWeight;  // 0..256, the weight of the row below the sample
  int32_t upperWeight;  // 0..256, the weight of the row the sample lies in
  const uint8_t* lowerRow;
  const uint8_t* upperRow;
  // The colour a fully transparent sample takes: the current sketch's background when the sampler was made
  // (white without a sketch).
  Colorref background;
};

// A sampler over the holder's pixels, locked until FreePictureSampler; null when the pixels cannot be locked
// or memory is short.
PictureSampler* NewPictureSampler(PictureHolder* holder);
void FreePictureSampler(PictureSampler* sampler);

// Chooses the two rows and their weights for samples at the image row coordinate y (0 <= y <= height).
void BilinearSampleSetup(double y, PictureSampler* sampler);
// The colour at the column coordinate x (0 <= x <= width) of the rows chosen last, 0xAARRGGBB: the upper
// row's pixel at column floor(x) and the lower row's at the next column, weighted out of 512, colours
// weighted by their alphas. 1.
int SamplePictureBilinear(const PictureSampler* sampler, uint32_t* argb, double x);
