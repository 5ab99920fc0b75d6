#pragma once
// The clipboard's text forms as the main window reads and writes them: Unicode text, 8-bit text and the
// program's formatted text ("VMR400MfsFormat").
#include <cstdint>

#include "foundation/host_services.h"

// The MIME type of the program's formatted text.
extern const char kMfsTextMimeType[];

// Kinds of clipboard text.
constexpr int kClipboardUnicodeText = 1;
constexpr int kClipboardEightBitText = 2;
constexpr int kClipboardMfsText = 3;

// Reads the clipboard's text of a kind into a new engine block (std::free) followed by a zero character
// (two bytes for the UTF-16 kinds, one for 8-bit text); *size counts the block with its zero, an odd count
// of UTF-16 bytes loses its last byte. Kind 2 gives languageIndex in *language. 0 done, 100 no memory, 101
// no clipboard, no such data, an empty block or another kind.
int32_t ReadClipboardText(int kind, void** data, uint32_t* size, int* language, int languageIndex);
// Empties the clipboard and puts the formatted text (size bytes) and the record's text (Unicode, from its
// UTF-8; the 8-bit alternative has no form of its own here) on it. The block and the record's texts are
// freed in every case. Nothing is put without a clipboard.
void PutTextDataOnClipboard(ClipboardTextRecord* text, uint32_t size, void* data);
