#pragma once
// Face records: a face of the font table as stored files name it, so that a file opens with the same face on
// another desktop. A record is the face's classification flags (u16), its name in UTF-8 with a terminating
// zero, then zero bytes up to (L + 5) rounded down to even bytes, L being the name's length with its zero.
#include <cstdint>
#include <vector>

// The longest face name taken from a record, in characters.
constexpr int kFaceNameMaxLength = 32;

// Appends the record of the face of a style's font word (font-table position + 1; 0 or less is the default
// face) to out and answers L + 4; a face past the font table writes nothing and answers 0.
uint32_t WriteFontNameRecord(int16_t faceWord, std::vector<uint8_t>* out);

// The font word of the face a record of length bytes names: the name (up to its zero or the record's end,
// at most 32 characters) compared without case with the font table from position 0 on; an unknown "Geneva" takes Arial
// and an unknown "Times" Times New Roman; any other unknown name, and a record too short to hold a name, the default
// face (1).
int16_t ReadFontNameRecord(const uint8_t* record, uint32_t length);
