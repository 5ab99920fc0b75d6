#pragma once
// How an object shows inside formatted text that refers to it (a live reference in a caption): the
// text-reference interface of a class (GObjClass::GetTextRefInterface) with the default operations most
// classes share, and the drawing of a text-like object's display text inside its bounds.
#include <cstdint>

#include "foundation/text_style.h"
#include "model/rect16.h"
#include "text/mfs/mfs_node.h"

struct DrawPort;
struct GObj;

// One display option an interface offers: its code and the string-group text that titles it.
struct TextRefOption {
  uint32_t code;
  uint32_t titleGroup;
  uint32_t titleItem;
};

// What BuildDisplay says of the tree it gives.
struct TextRefDisplay {
  int32_t dropFontAndSize;  // rewrite without font and size words
  int32_t flatten;          // rewrite with paragraphs as rows
  int32_t wrap;             // wrap in a style node of the style words
  TextStyle style;
  int32_t owned;  // the tree belongs to the caller; else to the object (a rewritten copy is used)
};

struct TextRefInterface {
  // Writes up to capacity options; the number the interface offers.
  int (*ListDisplayOptions)(const GObj* object, TextRefOption* out, int capacity);
  // followsStamp: rebuild whenever the object's change stamp moves; isVolatile: a stored display is
  // discarded when the caption is set up; stop: abandon the refresh.
  void (*ReferenceStatus)(const GObj* object, uint32_t option, int* followsStamp, int* isVolatile, int* stop);
  // The tree showing the object (null when it cannot be made).
  MfsNode* (*BuildDisplay)(GObj* object, uint32_t option, TextRefDisplay* display, int forInsertion);
};

// The operations most classes share: no display options; status 0, 1, 0; the object's name, label only, or
// with its genus title for coordinate systems, tables and tick marks. A reference made for insertion shows
// the labels the name is made of when the name had no label of its own before.
const TextRefInterface* DefaultTextRefInterface(const GObj* object);
// The interface of an object: its class's, or the default one when the class gives none.
const TextRefInterface* TextRefInterfaceOf(const GObj* object);

// The margin of a text-like object's display text inside its bounds: one pair for captions, another for the
// other classes.
Point16 ReferenceTextMargin(const GObj* object);
// Draws the display tree of a text-like object (option 0 of its interface) at its bounds' top-left corner
// plus the margin, in the object's text style and at the opacity, skipping what misses clip (null: none);
// the object's highlighted reference is framed first.
void DrawObjectReferenceText(GObj* object, DrawPort* port, float opacity, const Rect16* clip);
