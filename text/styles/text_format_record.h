#pragma once
// The stored form of a text format in document preference records: the first ten words of the text style
// (font, size, weight, slant, underline, overmark, width, red, green, blue) as little-endian 16-bit words. The
// script level is not stored.
#include <cstdint>

#include "foundation/text_style.h"

constexpr int kStoredTextFormatWords = 10;
constexpr uint32_t kStoredTextFormatSize = 2 * kStoredTextFormatWords;

// Copies the stored words of a text format into a record (kStoredTextFormatSize bytes).
void StoreTextFormatRecord(const TextStyle& src, uint8_t* dst);
// Copies the stored words of a record into a text format; its level word stays as it was.
void LoadTextFormatRecord(const uint8_t* src, TextStyle* dst);
