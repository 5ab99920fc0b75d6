/*
 * Draws a mesh of coloured quadrilaterals into a port, smoothly shaded where a back buffer can do
 * it and as flat polygons otherwise. The cells become triangle strips, which are rendered off
 * screen, read back as an image and drawn into the port at the wanted opacity. When that path
 * reports failure nothing has reached the port, so the flat fill can take over without doubling
 * the picture. Strips and read-back pixels live in static buffers reused by the next call, so one
 * mesh must be finished before another starts.
 */
#include "render/colour_mesh.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstring>
#include <vector>

#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "platform/back_buffers.h"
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
    // The product is truncated: alpha 128 at opacity 0.5 gives 64, and 255 gives 127.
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

// Where a strip walk stands: the strips so far and whether one is open.
struct StripWalk {
  const ColourMeshView& mesh;
  uint32_t width;
  MeshStrips* out;
  uint32_t open = 0;  // vertices of the open strip

  void Emit(const MeshCell& cell, int corner) {
    const Point16 p = cell.corners[corner];
    out->vertices.push_back({float(p.x), float(p.y), 0.0f, cell.colour});
    ++open;
  }
  // The corner of the cell's edge pair (upperEven on even rows, upperOdd on odd ones), then the matching
  // corner of the valid cell below in its colour, or the cell's own.
  void EmitPair(uint32_t index, int upperEven, int upperOdd) {
    // Upper then lower at each edge gives the zigzag order a triangle strip needs. Rows are
    // mirrored: for the leading pair 0, 3 an even row emits corner 0 then 3, an odd row 3 then 0.
    const bool even = (index / width) % 2 == 0;
    const MeshCell& cell = mesh.cells[index];
    Emit(cell, even ? upperEven : upperOdd);
    const int lower = even ? upperOdd : upperEven;
    // Added in 64 bits so that an index near the top of the 32-bit range cannot wrap round to a
    // cell in an earlier row.
    const uint64_t below = uint64_t(index) + width;
    if (below < mesh.count && mesh.cells[below].valid) {
      Emit(mesh.cells[below], lower);
    } else {
      Emit(cell, lower);
    }
  }
  void Close(uint32_t last) {
    EmitPair(last, 1, 2);
    out->counts.push_back(open);
    open = 0;
  }
};

// The pixel buffer the OpenGL path reads back into, kept for the run.
std::vector<uint8_t>& ReadBackPixels() {
  static std::vector<uint8_t> pixels;
  return pixels;
}

// The strips of the mesh being drawn, kept for the run so that their memory is reused.
MeshStrips& KeptStrips() {
  static MeshStrips strips;
  return strips;
}

// Renders the mesh through the back buffer the preference chooses and draws the result into the
// rectangle; false when the preference chooses none or the back buffer fails.
bool DrawMeshOffscreen(DrawPort* port, const ColourMeshView& mesh, const Rect16& rect, float opacity) {
  const int32_t backEnd = LivePreferences().meshBackEnd;
  if (backEnd != 1 && backEnd != 2) return false;
  const BackBufferRect target{rect.left, rect.top, rect.right, rect.bottom};
  const int32_t width = target.right - target.left, height = target.bottom - target.top;
  if (width <= 0 || height <= 0) return false;
  MeshStrips& strips = KeptStrips();
  // Built before a back buffer is prepared, because the software one must be told the number of
  // vertices.
  ColourMeshStrips(mesh, &strips);
  const QRect source(0, 0, width, height), into(target.left, target.top, width, height);
  if (backEnd == 2) {
    bool drawn = false;
    if (PrepareGLBackBuffer(target)) {
      std::vector<uint8_t>& pixels = ReadBackPixels();
      const size_t bytes = size_t(width) * size_t(height) * 4;
      if (pixels.size() < bytes) pixels.resize(bytes);
      // Cleared each time because the buffer only grows and still holds the last image, which
      // would show wherever the read-back left a pixel untouched.
      std::memset(pixels.data(), 0, bytes);
      DrawColourMeshGL(strips);
      ReadGLBackBuffer(width, height, pixels.data());
      // QImage wraps these pixels without copying them, so it must be drawn before the buffer is
      // resized or written again.
      const QImage image(pixels.data(), width, height, width * 4, QImage::Format_ARGB32);
      DrawReadBackImage(source, into, port, image, opacity);
      drawn = true;
    }
    ReleaseGLContext();
    return drawn;
  }
  if (!PrepareD3DBuffer(target, uint32_t(strips.vertices.size()), width, height)) return false;
  ClearD3DTarget();
  if (!DrawColourMeshD3D(strips)) return false;
  const uint8_t* bits = nullptr;
  int32_t deviceWidth = 0, deviceHeight = 0, pitch = 0;
  if (!ReadD3DBuffer(&bits, &deviceWidth, &deviceHeight, &pitch)) return false;
  const QImage image(bits, deviceWidth, deviceHeight, pitch, QImage::Format_ARGB32);
  DrawReadBackImage(source, into, port, image, opacity);
  return true;
}

}  // namespace

void ColourMeshStrips(const ColourMeshView& mesh, MeshStrips* strips) {
  strips->vertices.clear();
  strips->counts.clear();
  if (!mesh.cells || mesh.count == 0) return;
  // Exact for one strip: n cells take 2n + 2 vertices. Each further strip adds two more, for which
  // the vector grows by itself.
  strips->vertices.reserve(size_t(mesh.count) * 2 + 2);
  const uint32_t width = mesh.columns > 0 ? uint32_t(mesh.columns) : mesh.count;
  StripWalk walk{mesh, width, strips};
  for (uint32_t i = 0; i < mesh.count; ++i) {
    const bool valid = mesh.cells[i].valid != 0;
    // An open strip means cell i - 1 was valid, so the subtraction cannot go below 0. Closing
    // comes before the new cell is added, which keeps a strip from running on into the next row:
    // six valid cells in rows of three give counts 8 and 8, the first closed at i = 3, the second
    // after the loop.
    if (walk.open && (i % width == 0 || !valid)) walk.Close(i - 1);
    if (valid) walk.EmitPair(i, 0, 3);
  }
  if (walk.open) walk.Close(mesh.count - 1);
}

int DrawColourMeshD3D(const MeshStrips& strips) {
  MeshVertex* buffer = D3DVertexBuffer();
  if (strips.vertices.empty()) return 1;
  if (!buffer || D3DVertexBufferBytes() < strips.vertices.size() * sizeof(MeshVertex)) return 0;
  // The strips share one copy of the vertices and are told apart by offset: counts 8 and 6 draw
  // from vertex 0 and vertex 8.
  std::memcpy(buffer, strips.vertices.data(), strips.vertices.size() * sizeof(MeshVertex));
  uint32_t first = 0;
  for (uint32_t count : strips.counts) {
    DrawD3DTriangleStrip(first, count);
    first += count;
  }
  return 1;
}

void DrawColourMesh(DrawPort* port, const GObj* object, const ColourMeshView& mesh) {
  if (!port || !object) return;
  const PortRect& paint = port->PaintRect;
  // Without the clamp a coordinate of 40000 would wrap to -25536 in 16 bits and turn the paint
  // rectangle inside out.
  const auto clampCoord = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
  Rect16 rect{clampCoord(paint.left), clampCoord(paint.top), clampCoord(paint.right), clampCoord(paint.bottom)};
  if (!RectIntersect(object->bounds, rect)) return;
  const float opacity = ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity;
  const bool shaded = DrawMeshOffscreen(port, mesh, rect, opacity);
  ObjectDrawState state{};
  BeginObjectDrawState(port, &state, object);
  if (!shaded) FillMeshCells(port, mesh, opacity);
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
    // Multiplied into the painter's own opacity, so 0.5 on a painter already at 0.5 draws at 0.25;
    // the old value is put back for whatever the painter draws next.
    painter->setOpacity(before * std::clamp(opacity, 0.0f, 1.0f));
    painter->drawImage(target, image, source);
    painter->setOpacity(before);
  }
  SetPortMode(port, previous);
}
