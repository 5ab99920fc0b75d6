/*
 * Builds solid and hatched brushes from object and selection colours. The hatch ignores the
 * background argument, since a Qt pattern brush paints only its lines.
 */
#include "render/area_brushes.h"

#include "render/colour_utils.h"
#include "render/object_opacity.h"
#include "render/primitives.h"

void MakeAreaBrush(AreaGObjBrush* brush, const GObj* object) {
  *brush = AreaGObjBrush(ArgbToQColor(AreaColour(object)));
}

void MakeHatchBrush(QBrush* brush, uint32_t foreground, uint32_t /*background*/) {
  *brush = QBrush(ArgbToQColor(foreground), Qt::DiagCrossPattern);
}

void MakeAreaSelectionBrush(const DrawPort* port, AreaGObjSelectionBrush* brush) {
  MakeHatchBrush(brush, OpaqueSelection(port), TransparentWhite);
}
