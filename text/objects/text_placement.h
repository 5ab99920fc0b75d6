#pragma once
// Where a new text-like object (caption, measurement, calculation, table, button, picture) goes: a column
// from the top-left corner of the window, below the texts already there, moving a fifth of the window to
// the right when the column is full.
#include <cstdint>

#include "model/rect16.h"

// The placement record of a placement kind: the column's start, the gap below an object and the box a new
// object is assumed to take.
struct TextPlacementRecord {
  int16_t x, y;
  int16_t gap;
  int16_t width, height;
};
// Kind 0 (texts, measurements, calculations, tables) and kind 1 (buttons, pictures); other kinds are
// placed by their construction and get kind 0's record.
TextPlacementRecord TextPlacementOf(uint32_t placementKind);

// The top-left corner for a new object of the class in the current sketch: the placement record's start
// without a document view; else below the first text of the kind seen in the window when that box is free,
// else the first free place of the column from the window's top-left corner (that corner when none is free).
Point16 PlaceNewTextObject(uint32_t classIndex);
