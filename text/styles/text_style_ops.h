#pragma once
// Style arithmetic over the eleven words of a TextStyle: 0 in a word inherits, the colour words (red,
// green, blue) go together, and the script level adds up through nesting.
#include <cstdint>

#include "foundation/text_style.h"

// result = outer with every non-zero inner word 0..9 put over it; the level is the sum of both levels.
// result may be outer itself.
void MergeTextStyle(TextStyle* result, const TextStyle* outer, const TextStyle* inner);
// Copies each non-zero word 0..9 of source onto target; the level is not copied.
void MergeStyleInto(const TextStyle* source, TextStyle* target);
// Clears the words 0..6 that equal the inherited ones, and the colour words when all three equal the
// inherited colour. True when nothing is left (words 0..9 all 0 and level 0).
bool ReduceTextStyle(TextStyle* style, const TextStyle* inherited);
// Clears in a every word 0..9 that differs from b; the colour words are cleared together when any differs.
void IntersectTextStyle(TextStyle* a, const TextStyle* b);
bool TextStylesEqual(const TextStyle* a, const TextStyle* b);
// Every word 0.
bool TextStyleIsEmpty(const TextStyle* style);
// Every word set to value.
void FillTextStyle(TextStyle* style, int16_t value);
// Word i becomes 1 when it already holds value, else value (the bold, italic and underline toggles).
void ToggleStyleWordValue(TextStyle* style, int i, int16_t value);
// The word a markup letter of "P#WSUOTRGL+" names, -1 for any other character.
int StyleLetterIndex(char16_t letter);
// The markup letter of word i, 0 outside 0..10.
char16_t StyleLetterAt(int i);

// The text style of an older document: a size and a byte of style bits.
struct StyleBitsRecord {
  int16_t size;
  uint8_t bits;
};
constexpr uint8_t kStyleBitBold = 0x1;
constexpr uint8_t kStyleBitItalic = 0x2;
constexpr uint8_t kStyleBitUnderline = 0x4;
// The style an older document's record gives: every word 1 but the font (kept) and the level (0), the size
// from the record, and bold, italic and underline (2) from its bits.
void TextStyleFromStyleBits(TextStyle* style, const StyleBitsRecord& record);
// The record of a style: its size, and a bit for each of bold, italic and underline that is on (2).
StyleBitsRecord TextStyleBitsFromStyle(const TextStyle& style);
