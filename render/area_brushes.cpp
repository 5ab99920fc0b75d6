#include "render/area_brushes.h"

#include "render/object_opacity.h"

void MakeAreaBrush(AreaGObjBrush* brush, const GObj* object) {
  static_cast<GdiplusBrush&>(*brush) = MakeSolidBrush(AreaColour(object));
}

void MakeHatchBrush(GdiplusBrush* brush, uint32_t foreground, uint32_t background) {
  *brush = GdiplusBrush{kBrushHatch, foreground, background, kHatchDiagonalCross, 0};
}

void MakeAreaSelectionBrush(const DrawPort* port, AreaGObjSelectionBrush* brush) {
  MakeHatchBrush(brush, OpaqueSelection(port), TransparentWhite);
}
