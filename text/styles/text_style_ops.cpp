/*
 * Combines, compares and converts text styles word by word, with 0 meaning that a word is unset.
 * Reducing and intersecting treat the three colour words as one value, while merging takes each
 * set word by itself. The level word is relative: MergeTextStyle adds it, and MergeStyleInto,
 * ReduceTextStyle and IntersectTextStyle leave it as it is.
 */
#include "text/styles/text_style_ops.h"

namespace {

// A letter's position is its style word's index, so the order must match the word constants.
constexpr char16_t kStyleLetters[] = u"P#WSUOTRGL+";

bool SameColour(const TextStyle* a, const TextStyle* b) {
  return a->word[kStyleRed] == b->word[kStyleRed] && a->word[kStyleGreen] == b->word[kStyleGreen] &&
         a->word[kStyleBlue] == b->word[kStyleBlue];
}

void ClearColour(TextStyle* style) { style->word[kStyleRed] = style->word[kStyleGreen] = style->word[kStyleBlue] = 0; }

}  // namespace

void MergeTextStyle(TextStyle* result, const TextStyle* outer, const TextStyle* inner) {
  // Building the result in a local lets result be the same object as outer or inner.
  TextStyle merged = *outer;
  for (int i = 0; i < kStyleLevel; ++i) {
    if (inner->word[i]) merged.word[i] = inner->word[i];
  }
  // Levels add up: outer 1 and inner -2 give -1.
  merged.word[kStyleLevel] = static_cast<int16_t>(outer->word[kStyleLevel] + inner->word[kStyleLevel]);
  *result = merged;
}

void MergeStyleInto(const TextStyle* source, TextStyle* target) {
  for (int i = 0; i < kStyleLevel; ++i) {
    if (source->word[i]) target->word[i] = source->word[i];
  }
}

bool ReduceTextStyle(TextStyle* style, const TextStyle* inherited) {
  for (int i = kStyleFont; i <= kStyleWidth; ++i) {
    if (style->word[i] == inherited->word[i]) style->word[i] = 0;
  }
  // Colour is dropped only when all three channels match; clearing a single equal channel would
  // leave part of a colour.
  if (SameColour(style, inherited)) ClearColour(style);
  // A level other than 0 keeps the style from counting as empty, even when everything else was
  // inherited.
  return TextStyleIsEmpty(style);
}

void IntersectTextStyle(TextStyle* a, const TextStyle* b) {
  bool colourDiffers = !SameColour(a, b);
  for (int i = kStyleFont; i <= kStyleWidth; ++i) {
    if (a->word[i] != b->word[i]) a->word[i] = 0;
  }
  if (colourDiffers) ClearColour(a);
}

bool TextStylesEqual(const TextStyle* a, const TextStyle* b) {
  for (int i = 0; i < kTextStyleWordCount; ++i) {
    if (a->word[i] != b->word[i]) return false;
  }
  return true;
}

bool TextStyleIsEmpty(const TextStyle* style) {
  for (int16_t word : style->word) {
    if (word) return false;
  }
  return true;
}

void FillTextStyle(TextStyle* style, int16_t value) {
  for (int16_t& word : style->word) word = value;
}

void ToggleStyleWordValue(TextStyle* style, int i, int16_t value) {
  if (i < 0 || i >= kTextStyleWordCount) return;
  // With value 2, a word of 2 becomes 1 (off), while 0 or 1 becomes 2.
  style->word[i] = style->word[i] == value ? int16_t{1} : value;
}

int StyleLetterIndex(char16_t letter) {
  for (int i = 0; i < kTextStyleWordCount; ++i) {
    if (kStyleLetters[i] == letter) return i;
  }
  return -1;
}

char16_t StyleLetterAt(int i) { return i >= 0 && i < kTextStyleWordCount ? kStyleLetters[i] : char16_t{0}; }

void TextStyleFromStyleBits(TextStyle* style, const StyleBitsRecord& record) {
  if (!style) return;
  // The record carries no font, so the style's own is kept across the fill.
  const int16_t font = style->word[kStyleFont];
  // 1 means explicitly off, not unset; in the colour words, which hold the channel plus 1, it
  // means black.
  FillTextStyle(style, 1);
  style->word[kStyleFont] = font;
  style->word[kStyleLevel] = 0;
  style->word[kStyleSize] = record.size;
  if (record.bits & kStyleBitBold) style->word[kStyleWeight] = 2;
  if (record.bits & kStyleBitItalic) style->word[kStyleSlant] = 2;
  if (record.bits & kStyleBitUnderline) style->word[kStyleUnderline] = 2;
}

StyleBitsRecord TextStyleBitsFromStyle(const TextStyle& style) {
  StyleBitsRecord record{style.word[kStyleSize], 0};
  // Both off (1) and unset (0) leave the bit clear, so converting back turns an unset word into 1.
  if (style.word[kStyleWeight] == 2) record.bits |= kStyleBitBold;
  if (style.word[kStyleSlant] == 2) record.bits |= kStyleBitItalic;
  if (style.word[kStyleUnderline] == 2) record.bits |= kStyleBitUnderline;
  return record;
}
