/*
 * Copies, appends, searches and compares zero-terminated text, widening 8-bit sources on the way.
 * The copying and appending functions turn a null source into an empty one and end in CopyLimited,
 * which checks no size itself, so each caller first rejects a null destination or a size below 1
 * and keeps one place for the terminator. The comparisons go by the numeric value of UTF-16 code
 * units, not by language order.
 */
#include "foundation/string_utils.h"

#include <cstring>

#include "foundation/engine_memory.h"

namespace {

const char16_t* OrEmpty(const char16_t* text) { return text ? text : u""; }
const char* OrEmpty(const char* text) { return text ? text : ""; }

char16_t Widen(char16_t c) { return c; }
// Going through unsigned char keeps byte 0xE9 at U+00E9; a signed char would extend its sign to
// 0xFFE9.
char16_t Widen(char c) { return static_cast<unsigned char>(c); }

// Copies at most limit characters of source and a terminator into destination (which has room for them);
// returns the terminator's place.
template <typename SourceChar>
char16_t* CopyLimited(char16_t* destination, const SourceChar* source, int limit) {
  int i = 0;
  // The limit is tested before source is read, so a source without a terminator is safe to pass if
  // it holds limit characters.
  for (; i < limit && source[i]; ++i) destination[i] = Widen(source[i]);
  destination[i] = 0;
  return destination + i;
}

// Length of a text that may lack a terminator within size; size when it does.
int BoundedLength(const char16_t* text, int size) {
  int n = 0;
  while (n < size && text[n]) ++n;
  return n;
}

template <typename SourceChar>
char16_t* AppendBounded(int size, char16_t* destination, const SourceChar* source) {
  if (!destination || size <= 0) return destination;
  int length = BoundedLength(destination, size);
  // With no terminator inside size there is no end to append at: the last character gives way to a
  // terminator and source is ignored.
  if (length >= size) {
    destination[size - 1] = 0;
    return destination;
  }
  // With size 8 and 5 characters present, at most 2 are added, and the terminator takes the eighth
  // place.
  CopyLimited(destination + length, OrEmpty(source), size - 1 - length);
  return destination;
}

}  // namespace

int WideLength(const char16_t* text) {
  int n = 0;
  if (text) {
    while (text[n]) ++n;
  }
  return n;
}

const char16_t* FindWideSubstring(const char16_t* text, const char16_t* pattern) {
  if (!text) return nullptr;
  pattern = OrEmpty(pattern);
  for (const char16_t* start = text;; ++start) {
    int i = 0;
    while (pattern[i] && start[i] == pattern[i]) ++i;
    // Tested before the end of text, so an empty pattern is found even in an empty text.
    if (!pattern[i]) return start;
    if (!*start) return nullptr;
  }
}

const char16_t* FindWideChar(const char16_t* text, char16_t character) {
  if (!text) return nullptr;
  for (;; ++text) {
    if (*text == character) return text;
    if (!*text) return nullptr;
  }
}

char16_t* CopyWide(const char16_t* source, char16_t* destination, int size) {
  if (!destination || size <= 0) return destination;
  return CopyLimited(destination, OrEmpty(source), size - 1);
}

char16_t* CopyWideN(int n, char16_t* destination, int size, const char16_t* source) {
  if (!destination || size <= 0) return destination;
  // A negative n copies nothing; n = 10 with size 4 copies 3.
  CopyLimited(destination, OrEmpty(source), n < size - 1 ? (n > 0 ? n : 0) : size - 1);
  return destination;
}

char16_t* CopyWideTruncated(char16_t* destination, const char16_t* source, int size) {
  CopyWide(source, destination, size);
  return destination;
}

char16_t* AppendWide(char16_t* destination, int size, const char16_t* source) {
  return AppendBounded(size, destination, source);
}

char16_t* AppendWideTruncated(int size, char16_t* destination, const char16_t* source) {
  return AppendBounded(size, destination, source);
}

char16_t* AppendNarrowTruncated(int size, char16_t* destination, const char* source) {
  return AppendBounded(size, destination, source);
}

void WidenTruncated(const char* source, char16_t* destination, int size) {
  if (!destination || size <= 0) return;
  CopyLimited(destination, OrEmpty(source), size - 1);
}

char16_t* DuplicateWide(const char16_t* text) {
  if (!text) return nullptr;
  size_t bytes = (static_cast<size_t>(WideLength(text)) + 1) * sizeof(char16_t);
  auto* copy = static_cast<char16_t*>(EngineAlloc(bytes, 0));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

int CompareWide(const char16_t* a, const char16_t* b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  while (*a && *a == *b) ++a, ++b;
  if (*a == *b) return 0;
  // The sign is the reverse of strcmp and of CompareWideN: "a" against "b" gives 1.
  return *b > *a ? 1 : -1;
}

int CompareWideN(int n, const char16_t* a, const char16_t* b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    // Both texts end here, so reading on would pass their terminators.
    if (!a[i]) break;
  }
  return 0;
}

int CompareNarrowWideNoCase(const char* a, const char16_t* b) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (;; ++a, ++b) {
    char16_t ca = ToLowerAscii(Widen(*a));
    char16_t cb = ToLowerAscii(*b);
    if (ca != cb) return cb < ca ? -1 : 1;
    if (!ca) return 0;
  }
}

char16_t ToLowerAscii(char16_t character) {
  return character >= u'A' && character <= u'Z' ? static_cast<char16_t>(character + 32) : character;
}
