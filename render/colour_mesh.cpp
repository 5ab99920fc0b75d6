#include "render/colour_mesh.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>

#include "model/gobj.h"
#include "render/draw_port.h"
#include "render/object_opacity.h"
#include "render/pens.h"
#include "render/primitives.h"

namespace {

bool OnlyHot(const GObj* object) { return object->hotFlags == kHotFlagHot; }

// The cells as flat quadrilaterals, each cell's alpha scaled by the opacity.
void FillMeshCells(DrawPort* port, const ColourMeshView& mesh, float opacity) {
  QBrush brush(Qt::SolidPattern);
  for (uint32_t i = 0; i < mesh.count; ++i) {
    const MeshCell& cell = mesh.cells[i];
    if (!cell.valid) continue;
    const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(cell.colour >> 24) * opacity);
    brush.setColor(QColor::fromRgba((alpha << 24) | (cell.colour & 0xFFFFFF)));
    FillPolygonPoints(port, cell.corners, 4, brush);
  }
}

void OutlineMesh(DrawPort* port, const GObj* object, const ColourMeshView& mesh, int selectedLook, int detailed) {
  if (!mesh.outline) return;
  PolylineRecord record{};
  MakePolylinePen(port, &record, port, selectedLook);
  mesh.outline(object, mesh.cells, mesh.count, &record, detailed);
  FreePolylineRecord(&record);
}

}  // namespace

void DrawColourMesh(DrawPort* port, const GObj* object, const ColourMeshView& mesh) {
  if (!port || !object) return;
  const PortRect& paint = port->PaintRect;
  const auto clampCoord = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  Rect16 rect{clampCoord(paint.left), clampCoord(paint.top), clampCoord(paint.right), clampCoord(paint.bottom)};
  if (!RectIntersect(object->bounds, rect)) return;
  const float opacity = ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity;
  ObjectDrawState state{};
  BeginObjectDrawState(port, &state, object);
  FillMeshCells(port, mesh, opacity);
  if (OnlyHot(object)) OutlineMesh(port, object, mesh, 0, 0);
  EndObjectDrawState(&state);
}

void DrawColourMeshSelected(DrawPort* port, const GObj* object, const ColourMeshView& mesh) {
  if (!port || !object) return;
  const DrawPortMode previous = SetPortMode(port, kPortModeGraphics);
  OutlineMesh(port, object, mesh, OnlyHot(object) ? 0 : 1, 1);
  SetPortMode(port, previous);
}

void DrawReadBackImage(const QRect& source, const QRect& target, DrawPort* port, const QImage& image, float opacity) {
  const DrawPortMode previous = SetPortMode(port, kPortModeGraphics);
  if (QPainter* painter = PortGraphicsPainter(port)) {
    const qreal before = painter->opacity();
    painter->setOpacity(before * std::clamp(opacity, 0.0f, 1.0f));
    painter->drawImage(target, image, source);
    painter->setOpacity(before);
  }
  SetPortMode(port, previous);
}
