#pragma once
// Colour meshes: the cells a transformed picture becomes, each a quadrilateral of sketch pixels with one
// colour. The preference meshBackEnd chooses how they are drawn: 2 smoothly shaded through the OpenGL back
// buffer, 1 through the software one (platform/back_buffers.h), anything else (or a back buffer that fails)
// as flat polygons in the object's draw state; the mesh's outline when the object is hot or selected. Also
// the drawing of a read-back image of an off-screen rendering into a port.
#include <cstdint>

#include "model/rect16.h"

struct DrawPort;
struct GObj;
struct MeshStrips;
struct PolylineRecord;
class QImage;
class QRect;

// One cell, 24 bytes: corners 0 and 3 on one node column, 1 and 2 on the other; the colour's bytes are blue,
// green, red, alpha (0xAARRGGBB as a word).
struct MeshCell {
  uint32_t valid;  // 1 when the cell is drawn
  Point16 corners[4];
  uint32_t colour;
};
static_assert(sizeof(MeshCell) == 24);

// Outlines the object's mesh of count cells through the polyline record (its pen already set); detailed adds
// the inner lines of the selected look.
using MeshOutlineOp = void (*)(const GObj* object, const MeshCell* cells, uint32_t count, PolylineRecord* path,
                               int detailed);

// A mesh as the drawing reads it.
struct ColourMeshView {
  const MeshCell* cells;
  uint32_t count;
  MeshOutlineOp outline;  // null: no outline
  int32_t columns;        // cells a row (row by row in cells); 0 or less: one row of all cells
};

// The strips of a mesh. Cells of a row are in columns; corners 0 and 3 of a cell are its leading edge and 1
// and 2 its trailing edge, and a cell of an even row shares its corners 3 and 2 with the cell below (an odd
// row its corners 0 and 1). Consecutive valid cells of a row make one strip: each adds its leading edge,
// the upper corner in its own colour and the lower one in the colour of the valid cell below (its own
// colour when there is none); the strip ends with the last cell's trailing edge coloured the same way.
void ColourMeshStrips(const ColourMeshView& mesh, MeshStrips* strips);
// Draws the strips with the software back buffer prepared for them; 0 when its vertex buffer is too small.
int DrawColourMeshD3D(const MeshStrips& strips);

// The cells inside the object's bounds met with the port's paint rectangle, at the object's opacity times its
// fill opacity; when the object's hot flags are exactly Hot, the outline in the contrast highlight colour.
void DrawColourMesh(DrawPort* port, const GObj* object, const ColourMeshView& mesh);
// The detailed outline in the selection colour (the contrast highlight colour when the hot flags are
// exactly Hot).
void DrawColourMeshSelected(DrawPort* port, const GObj* object, const ColourMeshView& mesh);
// Draws the source rectangle of the image into the target rectangle of the port at the opacity (0..1).
void DrawReadBackImage(const QRect& source, const QRect& target, DrawPort* port, const QImage& image, float opacity);
