#pragma once
// Resource texts with ^-escapes: "^A" stands for the first argument, "^B" the second, and so on; "^A|b"
// asks for variant b of the argument's text (the genus-name form, for names).
#include <cstdint>
#include <string>

#include "model/undo_log.h"

// A template argument: kind 0 the integer a; 1 string group a item b; 2 the name of genus a (plural when b)
// in the form the variant chooses; 3 the genus name and label of object a (GObj*), label level b; 4 the
// label text of object a at level b (at most 256 characters); 5 the 8-bit text at a (at most 255); 6 the
// UTF-16 text at a.
using TemplateArgument = UndoTemplateArgument;

// The genus name of the object in the form, a blank and its label at the level, as plain text (the label's
// markup read as the text it shows), at most 256 characters; empty for no object.
std::u16string PlainNameAndLabel(GObj* object, int form, int level);
// The object's label at the level as plain text, at most 256 characters; empty for no object.
std::u16string PlainLabelOf(GObj* object, int level);

// Expands the template into out (size characters, terminator included); an argument's text goes in only
// when it fits together with the rest of the template, an index outside the arguments gives "<?>".
// Returns out.
char16_t* ExpandTemplate(char16_t* out, const TemplateArgument* arguments, const char16_t* source, int count, int size);

// The text of one escape: writes it into out when out is given (at most room characters, no terminator) and
// returns its full length.
using CaretTemplateCallback = int (*)(char16_t letter, int variant, void* context, int room, char16_t* out);
// Expands the template (length characters) asking the callback for each escape. A text that does not fit
// is cut to the room (cutMode) or replaced by "…"; a cut output ends with "…". Returns the length written
// (terminator not counted), or without out the length needed.
int ExpandCaretTemplate(CaretTemplateCallback callback, void* context, const char16_t* source, int length, int cutMode,
                        int size, char16_t* out);

// Appends count characters of text (0: all) to the text in buffer, as many as fit before the last cell, and
// terminates; the characters appended.
int AppendText(int count, char16_t* buffer, int size, const char16_t* text);
