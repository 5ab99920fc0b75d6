#pragma once
// Plain-text names of symbol codes, for the plain text of formatted text.
#include <cstdint>

// Writes the name of a symbol code as UTF-8 to out (or only counts when out is null) and returns the
// bytes: the text paired with the code in the symbol-name list (the ASCII-only list when asciiOnly is
// set), else the code's character, else the list's default text.
int32_t SymbolPlainText(int32_t code, char* out, bool asciiOnly);

// UTF-16 text as UTF-8 to out (or only counted when out is null); a unit of a broken surrogate pair gives
// U+FFFD. Returns the bytes.
int32_t WideToUtf8(const char16_t* text, int32_t length, char* out);
