#pragma once
// The brushes that fill an object's area: a solid brush of its area colour, and the diagonal-cross hatch
// of its selection look.
#include <cstdint>

#include "render/stroke_primitives.h"

struct DrawPort;
struct GObj;

struct AreaGObjBrush : GdiplusBrush {};
struct AreaGObjSelectionBrush : GdiplusBrush {};

void MakeAreaBrush(AreaGObjBrush* brush, const GObj* object);
// Hatched in the opaque selection colour over transparent white.
void MakeAreaSelectionBrush(const DrawPort* port, AreaGObjSelectionBrush* brush);
void MakeHatchBrush(GdiplusBrush* brush, uint32_t foreground, uint32_t background);
