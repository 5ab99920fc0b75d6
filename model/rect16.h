#pragma once
// A rectangle of sketch coordinates, edges inclusive.
#include <cstdint>

struct Rect16 {
  int16_t left, top, right, bottom;
};
