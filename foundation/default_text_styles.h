#pragma once
// The six default text styles, built once from the string table and the font table.
#include <cstdint>

#include "foundation/text_style.h"

constexpr int kDefaultTextStyleCount = 6;

// Default style n for n = 0..5; any other n gives the plain style (font 1, size 9, every other word 1,
// level 0).
void GetDefaultTextStyle(int n, TextStyle* style);

// The default face ("Arial") as a style font word and its size.
void GetDefaultFace(int16_t* fontWord, int16_t* size);

// One default style from its attribute text ("B" bold, "I" italic, then a size above 6, e.g. "B24") and its
// face list (faces separated by "|"; the first installed one is taken).
TextStyle BuildDefaultTextStyle(const char16_t* attributes, const char16_t* faces);

// Forgets the styles and the face built so far (the font table changed); the next use builds them again.
void ForgetDefaultTextStyles();
