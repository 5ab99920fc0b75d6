#pragma once
// Typed characters that stand for Greek letters while a value is typed: the pairs of string group 3 item
// 55, read as (typed character, replacement). The in-place editor, the keyboard input of the sketch and the
// expression fields of dialogs use it.

// Replaces *c by its pair's second character when it is the first character of a pair; true when it did.
bool SubstituteGreekLetter(char16_t* c);
