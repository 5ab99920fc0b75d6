#pragma once
// A text style: eleven signed 16-bit words. 0 in a word means "inherit"; the colour words hold channel + 1.
#include <cstdint>

enum TextStyleWord : int {
  kStyleFont,  // font-table index + 1
  kStyleSize,
  kStyleWeight,  // 2 bold
  kStyleSlant,   // 2 italic
  kStyleUnderline,
  kStyleOvermark,
  kStyleWidth,
  kStyleRed,
  kStyleGreen,
  kStyleBlue,
  kStyleLevel,  // script level; adds up through nesting
  kTextStyleWordCount
};

struct TextStyle {
  int16_t word[kTextStyleWordCount];
};
