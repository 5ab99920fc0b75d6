#pragma once
// Whether a picture has opaque pixels, transparent ones or both, scanned in bands of rows on the workers.
#include "render/box_content_ops.h"

// Pixels of alpha 0x7F or more count as opaque, the others as transparent.
constexpr uint8_t kOpaqueAlpha = 0x7F;

struct ImageAlpha {
  bool opaque, transparent;
};
ImageAlpha AnalyseImageAlpha(const PictureHolder* holder);
