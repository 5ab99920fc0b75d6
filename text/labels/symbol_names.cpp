/*
 * Turns symbol codes and UTF-16 text into UTF-8 bytes. SymbolPlainText looks the code up in a
 * string group of names, then asks for the symbol's character, and last falls back on the group's
 * default text. Each route ends in PutUtf8, directly or through WideToUtf8. A null output pointer
 * gives the same count without writing, so a caller can measure first and write in a second call.
 * No terminating zero is written, so the returned count is the only mark of the end.
 */
#include "text/labels/symbol_names.h"

#include <cstdio>

#include "foundation/string_groups.h"
#include "render/symbols.h"

namespace {

// String groups of symbol names: pairs of items (the code in decimal, its name) up to an empty item; the
// item after that is the default name.
constexpr int kAsciiSymbolNameGroup = 20;
constexpr int kSymbolNameGroup = 26;
// No list holds more pairs than this.
constexpr int kMaxSymbolNames = 64;
constexpr int kNameBufferSize = 64;

// Encodes one character in one to four bytes; U+00B0, for example, gives C2 B0.
int32_t PutUtf8(char32_t c, char* out) {
  char bytes[4];
  int32_t count;
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    count = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    count = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    count = 4;
  }
  if (out) {
    for (int32_t i = 0; i < count; ++i) out[i] = bytes[i];
  }
  return count;
}

// Both strings must end together, so "17" does not match "174".
bool SameAscii(const char16_t* wide, const char* ascii) {
  for (; *ascii; ++wide, ++ascii) {
    if (*wide != static_cast<unsigned char>(*ascii)) return false;
  }
  return *wide == 0;
}

}  // namespace

int32_t WideToUtf8(const char16_t* text, int32_t length, char* out) {
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit is then
      // skipped.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    count += PutUtf8(c, out ? out + count : nullptr);
  }
  return count;
}

int32_t SymbolPlainText(int32_t code, char* out, bool asciiOnly) {
  int group = asciiOnly ? kAsciiSymbolNameGroup : kSymbolNameGroup;
  char decimal[16];
  std::snprintf(decimal, sizeof decimal, "%d", static_cast<int>(code));
  char16_t item[kNameBufferSize];
  char16_t name[kNameBufferSize];
  name[0] = 0;
  for (int pair = 0; pair < kMaxSymbolNames; ++pair) {
    // An empty code item ends the pairs, and the item after it is loaded as the default, kept in
    // name for use below.
    if (!LoadGroupString(group, 2 * pair, item, kNameBufferSize)) {
      LoadGroupString(group, 2 * pair + 1, name, kNameBufferSize);
      break;
    }
    if (SameAscii(item, decimal)) {
      int length = LoadGroupString(group, 2 * pair + 1, name, kNameBufferSize);
      return WideToUtf8(name, length, out);
    }
  }
  char32_t c = GetSymbolCode(code);
  // 0xFFFF is taken to mean that the code has no character.
  if (c != 0xFFFF) return PutUtf8(c, out);
  int32_t length = 0;
  while (name[length]) ++length;
  return WideToUtf8(name, length, out);
}
