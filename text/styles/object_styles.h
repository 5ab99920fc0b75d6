#pragma once
// The text styles of objects and the default text styles by text kind: applying a style to one object,
// reading and storing the defaults of the current sketch (or of the program without one), and applying a
// text format to every selected object.
#include <cstdint>

#include "foundation/text_style.h"

struct GObj;

// Copies the default text style of slot n (a text kind, 0..5) of the current sketch's preferences in force,
// or of the program-wide defaults without a current sketch. A slot outside the table gives an empty style.
void GetDefaultStyle(int slot, TextStyle* style);
// Merges the set words of the style into slot n of the current sketch's defaults when the sketch keeps its
// own, and of the program-wide defaults when the sketch follows them (or without a current sketch); the
// slot's word 5 becomes 1.
void SetDefaultStyle(int slot, const TextStyle* style);
// Gives the object the set words of the style, then steps its size by step sizes (0 none); captions,
// measurements and calculations take the colour as the object's colour and the style into their text. The
// object is measured again, its label placed again and it is redrawn (a text on a point recomputes its
// dependents).
void SetObjectStyle(int step, GObj* object, const TextStyle* style);
// Applies a text format with a size step to every selected object that shows text or a label; unless
// keepDefaults is set, the format also becomes the default of each object's text kind, and one common size
// after a size step becomes the size of those defaults. The change to the objects is one undo step,
// "Change" and the genus of the selection, that gives each its text style (and a caption its text) back.
void ApplyTextFormatToSelection(const TextStyle* format, int step, int keepDefaults);
// Gives a read or pasted object its text style: text-like objects into their text, others into their style
// words.
void SetObjectTextStyle(GObj* object, const TextStyle* style);
