#pragma once
// The program's string table, compiled from resources/strings/*.txt at build time.
#include <cstdint>
#include <string_view>

struct StringTableEntry {
  uint16_t id;
  uint16_t length;  // UTF-16 code units, without the terminating zero
  const char16_t* text;
};

// A text of a dialog layout's control: the layout's id and the control's id (a negative control id given in
// the string files is stored as 65536 plus it).
struct DialogTextEntry {
  uint16_t layoutId;
  uint16_t controlId;
  uint16_t length;  // UTF-16 code units, without the terminating zero
  const char16_t* text;
};

// A table of entries sorted by id (the generator guarantees it).
struct StringTableView {
  const StringTableEntry* entries;
  unsigned count;
};

// The program's own table.
StringTableView ProgramStringTable();

// Looks an id up in a table; an empty view with a null data pointer when there is no such string.
std::u16string_view FindStringIn(StringTableView table, uint32_t id);

// Looks an id up in the program's table.
std::u16string_view FindResourceString(uint32_t id);

// The dialog texts, sorted by layout and control.
struct DialogTextView {
  const DialogTextEntry* entries;
  unsigned count;
};
DialogTextView ProgramDialogTexts();
// The text of a control of a dialog layout (control ids are taken as 16-bit numbers, so -7866 and 57670 name
// one control); an empty view with a null data pointer when there is none.
std::u16string_view FindDialogTextIn(DialogTextView table, uint32_t layoutId, int32_t controlId);
std::u16string_view FindDialogText(uint32_t layoutId, int32_t controlId);
