#pragma once
// Text encodings. Text inside the program is UTF-16; 8-bit text (documents, the preferences file, clipboard
// scripts, downloaded indexes) is tagged with an encoding index that the code-page table maps to a code page.
//
// The conversions are checked: they report through an inexact flag whether some character had no exact
// equivalent. Buffers they allocate come from EngineAlloc and are released with std::free.
#include <array>
#include <cstdint>

using EncodingIndex = int32_t;

constexpr EncodingIndex kEncodingMacRoman = 2;
constexpr EncodingIndex kEncodingWindowsLatin = 3;
constexpr EncodingIndex kEncodingUtf16 = 8;  // UTF-16 itself: no conversion
constexpr EncodingIndex kEncodingUtf8 = 9;
constexpr int kEncodingCount = 135;

struct CodePageEntry {
  uint32_t codePage;  // 0: no code page of its own (conversions use the default encoding's)
  uint32_t listed;    // offered to the user in lists of encodings
};

extern const std::array<CodePageEntry, kEncodingCount> kCodePageTable;

// The encoding index chosen for the user's system at engine start (3 until then).
EncodingIndex DefaultEncodingIndex();
void SetDefaultEncodingIndex(EncodingIndex index);

// The code page conversions of an index use: the index's own, or the default encoding's when the index is
// 0, out of range or has no code page.
uint32_t EncodingCodePage(EncodingIndex index);

// True when a converter for the code page is at hand (the less common code pages may be missing). The DOS
// code pages convert as the Windows code pages of the same numbers do.
bool IsCodePageAvailable(uint32_t codePage);
// True when the index is listed and its code page is installed: the encodings lists offer only these.
bool IsEncodingOffered(EncodingIndex index);

// The conversions below give 0 units for non-empty input only when they fail: no converter for the code
// page, output that does not fit, or bytes that hold no character at all. Callers report it as a failure.

// Converts byteCount bytes in a code page to UTF-16. With no buffer (or capacity 0) it only counts, with the
// same result and inexact report as converting. Output that does not fit the capacity fails. inexact (may be
// null) is set to 1 when some bytes had no exact equivalent; an inexact flag already at 1 skips the exactness
// check. Zero characters stand only where the source has zero bytes, and a source ending in a zero byte gives
// a text ending in a zero character. Returns the characters, 0 on failure.
int MultiByteToWideChecked(char16_t* wide, uint32_t codePage, const char* bytes, int byteCount, int wideCapacity,
                           int32_t* inexact);

// 8-bit text of an encoding to UTF-16. With wide null it only counts. With *wide null it allocates exactly the
// characters needed and stores the buffer in *wide when something was converted. With *wide given, capacity 0
// means the caller's buffer holds the whole result. inexact (may be null) receives 0 or 1.
int EncodingToWide(EncodingIndex index, int capacity, const char* bytes, int byteCount, char16_t** wide,
                   int32_t* inexact);

// UTF-16 to 8-bit text of an encoding; the same buffer rules, counted in bytes.
int WideToEncoding(EncodingIndex index, int capacity, const char16_t* wide, int charCount, char** bytes,
                   int32_t* inexact);

// Converts length units of source (UTF-16 characters when sourceIndex is 8, else bytes) to the target encoding
// (UTF-16 when targetIndex is 8). A null destination only counts; a given one must hold the whole result.
// Returns the units produced.
int ConvertTextEncoding(EncodingIndex targetIndex, EncodingIndex sourceIndex, const void* source, int length,
                        void* destination, int32_t* inexact);

// Replaces the owned 8-bit buffer *text (byteLength bytes) by a new UTF-16 buffer, freeing the old one; with
// terminate a terminator is added and counted in *charCount. UTF-16 input (index 8) is copied one character
// per code unit. Returns 1, or 0 when memory is short or the bytes do not convert (then *charCount is
// byteLength and *text is untouched).
int ConvertTextToWide(void** text, int terminate, int* charCount, EncodingIndex index, int32_t* inexact,
                      int byteLength);

// A new copy of a zero-terminated text with every CR, LF and CR LF written as CR LF; null when memory is short.
char16_t* CopyWithCrLf(const char16_t* text);
