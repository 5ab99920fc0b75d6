#pragma once
// The pixel size of a text style.
#include "foundation/text_style.h"

// The zoom applied to text sizes while one is active; 0 when none is.
float TextStyleZoom();
void SetTextStyleZoom(float zoom);

// Pixel sizes stop here, whatever the size word or zoom.
constexpr int kMaxTextPixelSize = 2048;

// The size word in pixels: a size of 0 counts as 12 when a level or a zoom applies (else the result is 0);
// from level 1 on a size above 17 first shrinks by 0.8; then the zoom; then 0.8 for each level; rounded
// to the nearest integer, at least 1 and at most kMaxTextPixelSize.
int TextStylePixelSize(const TextStyle& style);
