#pragma once
// Small helpers on zero-terminated UTF-16 text. A "size" counts characters including the terminator; every
// helper that writes into a caller's buffer is given its size and never writes past it. A null text reads
// as empty.
#include <cstdint>

// Characters before the terminator.
int WideLength(const char16_t* text);
// First occurrence of pattern in text, null when absent; an empty pattern matches at the start.
const char16_t* FindWideSubstring(const char16_t* text, const char16_t* pattern);
// First occurrence of a character (the terminator included), null when absent.
const char16_t* FindWideChar(const char16_t* text, char16_t character);

// Copies source with its terminator, at most size - 1 characters; returns the end of the copy (its
// terminator). Size 0 writes nothing and returns destination.
char16_t* CopyWide(const char16_t* source, char16_t* destination, int size);
// Copies at most n characters of source, within the destination's size, always terminated.
char16_t* CopyWideN(int n, char16_t* destination, int size, const char16_t* source);
// At most size - 1 characters, always terminated (size 0 writes nothing).
char16_t* CopyWideTruncated(char16_t* destination, const char16_t* source, int size);
// Appends source while the whole stays within the destination's size, always terminated.
char16_t* AppendWide(char16_t* destination, int size, const char16_t* source);
char16_t* AppendWideTruncated(int size, char16_t* destination, const char16_t* source);
// The same with an 8-bit source, each byte widened.
char16_t* AppendNarrowTruncated(int size, char16_t* destination, const char* source);
// Copies an 8-bit source widened, with its terminator when it fits, else size - 1 characters and a
// terminator; size 0 writes nothing.
void WidenTruncated(const char* source, char16_t* destination, int size);
// A new copy (EngineAlloc, released with std::free); null when memory is short.
char16_t* DuplicateWide(const char16_t* text);

// 0 when equal; at the first difference 1 when b's character is larger, -1 when it is smaller.
int CompareWide(const char16_t* a, const char16_t* b);
// Compares at most n characters: 0 when equal, -1 when a's character is smaller, else 1.
int CompareWideN(int n, const char16_t* a, const char16_t* b);
// ASCII letters compared without case: 0 when equal, -1 when b's character is smaller, else 1.
int CompareNarrowWideNoCase(const char* a, const char16_t* b);
// Lower case below 128, other characters unchanged.
char16_t ToLowerAscii(char16_t character);
