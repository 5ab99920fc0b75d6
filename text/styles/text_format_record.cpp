/*
 * Converts text styles to and from stored records byte by byte, so the layout does not depend on
 * the machine's byte order.
 */
#include "text/styles/text_format_record.h"

void StoreTextFormatRecord(const TextStyle& src, uint8_t* dst) {
  for (int i = 0; i < kStoredTextFormatWords; ++i) {
    // For example, -2 is stored as FE FF.
    auto word = static_cast<uint16_t>(src.word[i]);
    dst[2 * i] = static_cast<uint8_t>(word);
    dst[2 * i + 1] = static_cast<uint8_t>(word >> 8);
  }
}

void LoadTextFormatRecord(const uint8_t* src, TextStyle* dst) {
  for (int i = 0; i < kStoredTextFormatWords; ++i) {
    dst->word[i] = static_cast<int16_t>(uint16_t(src[2 * i] | src[2 * i + 1] << 8));
  }
}
