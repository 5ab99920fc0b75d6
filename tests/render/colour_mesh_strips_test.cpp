// The strips of colour meshes, and the back buffer the mesh drawing chooses.
#include <gtest/gtest.h>

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "platform/back_buffers.h"
#include "render/colour_mesh.h"
#include "tests/support/recording_port.h"

namespace colour_mesh_strips_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// A cell of width 10 at column c of row r; corners 0 and 1 on the even node row of the two.
MeshCell Cell(int c, int r, uint32_t colour, uint32_t valid = 1) {
  // Row 0 gets even = 0 and odd = 10. Row 1 covers y = 10 to 20 with even = 20 and odd = 10, so
  // its corners 0 and 1 lie at the bottom. Both rows therefore have their corners 2 and 3 on the
  // shared line y = 10.
  const int16_t left = int16_t(10 * c), right = int16_t(left + 10);
  const int16_t top = int16_t(10 * r), bottom = int16_t(top + 10);
  const int16_t even = r % 2 == 0 ? top : bottom, odd = r % 2 == 0 ? bottom : top;
  return {valid, {{left, even}, {right, even}, {right, odd}, {left, odd}}, colour};
}

// Whole vertices compare in one step through the defaulted equality, so a test can match a full
// list or a single entry.
struct Vertex {
  int x, y;
  uint32_t colour;
  bool operator==(const Vertex&) const = default;
};

std::vector<Vertex> Vertices(const MeshStrips& strips) {
  std::vector<Vertex> out;
  // The casts drop any fraction, which loses nothing here because Cell puts its corners on whole
  // coordinates.
  for (const MeshVertex& v : strips.vertices) out.push_back({int(v.x), int(v.y), v.colour});
  return out;
}

TEST(ColourMeshStrips, ARowOfValidCellsIsOneStripOfLeadingEdgesThenTheLastTrailingEdge) {
  const MeshCell cells[3] = {Cell(0, 0, 1), Cell(1, 0, 2), Cell(2, 0, 3)};
  MeshStrips strips;
  ColourMeshStrips({cells, 3, nullptr, 3}, &strips);
  // A run of n cells takes 2n + 2 vertices: two for each leading edge and two for the closing
  // edge. Three cells give 8.
  ASSERT_EQ(strips.counts, std::vector<uint32_t>{8});
  const std::vector<Vertex> expected = {{0, 0, 1},  {0, 10, 1},  {10, 0, 2}, {10, 10, 2},
                                        {20, 0, 3}, {20, 10, 3}, {30, 0, 3}, {30, 10, 3}};
  EXPECT_EQ(Vertices(strips), expected);
}

// A strip ends at an invalid cell and at the end of a row. A run of one cell gives 4 vertices and
// a run of two gives 6. An invalid cell at the end leaves no empty strip behind, and a mesh
// without a valid cell leaves no counts. A column count of 0 takes the cells as a single row.
TEST(ColourMeshStrips, AnInvalidCellSplitsTheRowAndNewRowsStartNewStrips) {
  struct Case {
    const char* name;
    std::vector<MeshCell> cells;
    int32_t columns;
    std::vector<uint32_t> counts;
  } cases[] = {
      {"middle invalid", {Cell(0, 0, 1), Cell(1, 0, 2, 0), Cell(2, 0, 3)}, 3, {4, 4}},
      {"two rows", {Cell(0, 0, 1), Cell(1, 0, 2), Cell(0, 1, 3), Cell(1, 1, 4)}, 2, {6, 6}},
      {"last invalid", {Cell(0, 0, 1), Cell(1, 0, 2), Cell(2, 0, 3, 0)}, 3, {6}},
      {"nothing valid", {Cell(0, 0, 1, 0), Cell(1, 0, 2, 0)}, 2, {}},
      {"no columns: one row", {Cell(0, 0, 1), Cell(1, 0, 2), Cell(2, 0, 3)}, 0, {8}},
  };
  for (const Case& c : cases) {
    MeshStrips strips;
    ColourMeshStrips({c.cells.data(), uint32_t(c.cells.size()), nullptr, c.columns}, &strips);
    EXPECT_EQ(strips.counts, c.counts) << c.name;
    // The strips lie one after another in a single vertex list, so a reader finds the start of a
    // strip by adding up the counts before it. A sum that differs from the list's size would shift
    // the strips that follow.
    uint32_t total = 0;
    for (uint32_t n : strips.counts) total += n;
    EXPECT_EQ(strips.vertices.size(), total) << c.name;
  }
}

TEST(ColourMeshStrips, LowerCornersTakeTheColourOfTheValidCellBelow) {
  // Two rows of two; the cell below column 1 is invalid.
  const MeshCell cells[4] = {Cell(0, 0, 1), Cell(1, 0, 2), Cell(0, 1, 3), Cell(1, 1, 4, 0)};
  MeshStrips strips;
  ColourMeshStrips({cells, 4, nullptr, 2}, &strips);
  // Row 0 has two valid cells and fills entries 0 to 5; row 1 stops after its first cell and fills
  // entries 6 to 9.
  ASSERT_EQ(strips.counts, (std::vector<uint32_t>{6, 4}));
  const std::vector<Vertex> v = Vertices(strips);
  EXPECT_EQ(v[1], (Vertex{0, 10, 3})) << "corner 3 of the cell below, in its colour";
  EXPECT_EQ(v[3], (Vertex{10, 10, 2})) << "no valid cell below: the cell's own corner and colour";
  // The closing edge of row 0 belongs to column 1 as well, so it also keeps colour 2 instead of
  // taking that of the invalid cell 4.
  EXPECT_EQ(v[5], (Vertex{20, 10, 2}));
  // The odd row starts with its upper corner 3 and ends with its corners 2 and 1.
  EXPECT_EQ(v[6], (Vertex{0, 10, 3}));
  EXPECT_EQ(v[7], (Vertex{0, 20, 3}));
  EXPECT_EQ(v[8], (Vertex{10, 10, 3}));
  EXPECT_EQ(v[9], (Vertex{10, 20, 3}));
}

// Draws the mesh of the fixture through DrawColourMesh with a back-end preference.
struct BackEndTest : ::testing::Test {
  // Declared before port, whose initialiser calls it; members are initialised in the order of
  // their declaration.
  RecordingPort recording{200, 200};
  DrawPort* port = recording.port();
  GObj object{};
  MeshCell cells[2] = {Cell(0, 0, 0xFFFF0000), Cell(1, 0, 0xFF0000FF)};

  void SetUp() override {
    object.genus = Genus::kTransformedPicture;
    object.fillOpacity = 1.0f;
    object.bounds = {0, 0, 20, 10};
    port->PaintRect = {0, 0, 200, 200};
    // Dropping the resources first means that a test starts with a newly made buffer window,
    // whatever ran before it.
    ReleaseD3DResources();
    CreateD3DBufferWindow();
  }
  void TearDown() override {
    // The OpenGL buffer is made in the test bodies, not in SetUp, but it is dropped here so that a
    // skipped or failed test releases it too.
    DestroyGLBackBuffer();
    ReleaseD3DResources();
  }
  size_t Count(RecordedCall::Kind kind) {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const RecordedCall& call : recording.calls()) n += call.kind == kind;
    return n;
  }
};

EngineDefaults WithBackEnd(int32_t backEnd) {
  // The change goes into a copy, so the other preferences keep their present values.
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.meshBackEnd = backEnd;
  return d;
}

TEST_F(BackEndTest, ThePreferenceChoosesShadedImagesOrFlatCells) {
  // Preference 2 can give an image only where an OpenGL window could be made, so the expectation
  // for it is found out at run time.
  const bool gl = CreateGLBackBufferWindow() == 1;
  struct Case {
    int32_t backEnd;
    bool image;
  } cases[] = {{0, false}, {1, true}, {2, gl}, {7, false}};
  // A shaded mesh arrives as one image, a flat one as one polygon for each of the two cells. The
  // unknown value 7 is drawn like 0.
  for (const Case& c : cases) {
    EngineDefaultsInstaller preference(WithBackEnd(c.backEnd));
    // Without this the counts would include the calls of the cases before.
    recording.clear();
    DrawColourMesh(port, &object, {cells, 2, nullptr, 2});
    EXPECT_EQ(Count(RecordedCall::kImage), c.image ? 1u : 0u) << c.backEnd;
    EXPECT_EQ(Count(RecordedCall::kPolygon), c.image ? 0u : 2u) << c.backEnd;
  }
}

TEST_F(BackEndTest, AFramebufferThatFailsFallsBackToFlatCells) {
  if (!CreateGLBackBufferWindow()) GTEST_SKIP() << "no OpenGL context here";
  // A small buffer is prepared first because glGetIntegerv needs a current context; the context is
  // released again before the drawing makes its own use of it.
  ASSERT_EQ(PrepareGLBackBuffer({0, 0, 4, 4}), 1);
  GLint largest = 0;
  QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  ReleaseGLContext();
  if (largest >= 32767) GTEST_SKIP() << "every mesh size fits a renderbuffer here";
  EngineDefaultsInstaller preference(WithBackEnd(2));
  // The bounds span the full 16-bit range, and the paint rectangle is widened with them so that
  // clipping cannot bring the width down to one that fits.
  object.bounds = {-32768, 0, 32767, 10};
  port->PaintRect = {-32768, 0, 32767, 200};
  DrawColourMesh(port, &object, {cells, 2, nullptr, 2});
  EXPECT_EQ(Count(RecordedCall::kImage), 0u);
  // Exactly two polygons and no image: the failed attempt leaves nothing behind, and the cells are
  // drawn once.
  EXPECT_EQ(Count(RecordedCall::kPolygon), 2u);
}

// The mesh through one path into a 64 × 32 target: the ARGB pixels, empty when the path is not ready.
QImage RenderPath(int path, const MeshStrips& strips) {
  const BackBufferRect rect{0, 0, 64, 32};
  QImage image(64, 32, QImage::Format_ARGB32);
  // The path numbers are those of the back-end preference: 2 for OpenGL, anything else here for
  // the software buffer.
  if (path == 2) {
    const bool ready = PrepareGLBackBuffer(rect);
    if (ready) {
      DrawColourMeshGL(strips);
      ReadGLBackBuffer(64, 32, image.bits());
    }
    // Released whether or not the buffer was ready, so both outcomes leave the context in the same
    // state.
    ReleaseGLContext();
    return ready ? image : QImage();
  }
  // The buffer is prepared for the number of vertices, so the strips must be filled before this
  // call.
  if (!PrepareD3DBuffer(rect, uint32_t(strips.vertices.size()), 64, 32)) return QImage();
  ClearD3DTarget();
  if (!DrawColourMeshD3D(strips)) return QImage();
  const uint8_t* bits = nullptr;
  int32_t w = 0, h = 0, pitch = 0;
  if (!ReadD3DBuffer(&bits, &w, &h, &pitch)) return QImage();
  // A QImage made over foreign bits does not own them. The copy gives the result its own pixels
  // and cuts the buffer, which may be larger, to the target's size.
  return QImage(bits, w, h, pitch, QImage::Format_ARGB32).copy(0, 0, 64, 32);
}

TEST_F(BackEndTest, BothPathsShadeARedAndBlueMeshAlike) {
  // Two cells of 32 × 32 over the target, one row: red, then blue.
  MeshCell wide[2] = {{1, {{0, 0}, {32, 0}, {32, 32}, {0, 32}}, 0xFFFF0000},
                      {1, {{32, 0}, {64, 0}, {64, 32}, {32, 32}}, 0xFF0000FF}};
  MeshStrips strips;
  ColourMeshStrips({wide, 2, nullptr, 2}, &strips);
  const QImage software = RenderPath(1, strips);
  ASSERT_FALSE(software.isNull());
  // Red at the leading edge, blending to blue at the shared edge; the last cell is blue throughout.
  const QRgb leading = software.pixel(0, 16);
  // Both ends of an edge have one colour, so the blend depends on x alone. At the pixel's centre,
  // x = 0.5 of 32, red is 255 × 31.5 / 32 = 251 and blue is 4, just inside these limits.
  EXPECT_GE(qRed(leading), 250);
  EXPECT_LE(qBlue(leading), 5);
  const QRgb middle = software.pixel(16, 16);
  EXPECT_GT(qRed(middle), 100);
  EXPECT_GT(qBlue(middle), 100);
  EXPECT_EQ(qAlpha(middle), 255);
  // The closing edge repeats the last cell's colour, so there is nothing to blend between x = 32
  // and 64.
  EXPECT_EQ(software.pixel(48, 16), 0xFF0000FFu);
  // The skip comes after the software checks, so these still count on a machine without OpenGL.
  if (!CreateGLBackBufferWindow()) GTEST_SKIP() << "no OpenGL context here";
  const QImage gl = RenderPath(2, strips);
  ASSERT_FALSE(gl.isNull());
  // The largest difference in any channel of any pixel; a single check at the end replaces 2048 of
  // them.
  int worst = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      const QRgb a = software.pixel(x, y), b = gl.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  }
  // Two steps of 255 leave room for the two paths to round differently.
  EXPECT_LE(worst, 2);
}

}  // namespace colour_mesh_strips_test
