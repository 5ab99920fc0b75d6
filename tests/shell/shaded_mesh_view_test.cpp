// Transformed pictures as a user sees them with each mesh drawing preference: a document holding a
// red-to-blue picture and its image under a quarter turn, opened with File > Open, shows the image's cells
// blending into their neighbours when meshes are shaded, and as flat cells of one colour each when not.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QString>
#include <cmath>
#include <string>

#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "kinds/pictures/transformed_pictures.h"
#include "model/class_part_heads.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/colour_mesh.h"
#include "render/picture_image.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/turned_picture.h"

namespace vmrtest {
namespace shaded_mesh_view_test {

constexpr int kWidth = 240, kHeight = 120;
constexpr int32_t kCells = 60;  // 10 × 6 cells of 24 × 20 pixels

// The picture, red at its left edge to blue at its right, and its image under a quarter turn about a centre.
void BuildTurnedGradient() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int blue = x * 255 / (kWidth - 1);
      image.setPixel(x, y, qRgb(255 - blue, 0, blue));
    }
  GObj* picture = PlacePicture(image, {60, 300});
  ASSERT_NE(picture, nullptr);
  GObj* mesh = TurnPictureAQuarter(picture, {420, 200}, {60, 460});
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(SetPlotSampleCount(mesh, kCells), 1);
  RecomputeGObj(mesh, nullptr, 0);
  ASSERT_TRUE(mesh->defined);
}

EngineDefaults WithBackEnd(int32_t backEnd) {
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.meshBackEnd = backEnd;
  return d;
}

bool StrictlyBetween(int v, int a, int b) { return v > std::min(a, b) && v < std::max(a, b); }

class ShadedMeshViewTest : public ProgramTest {
 protected:
  // Two neighbouring cells of a middle row of the opened mesh, their colours and the first one's centre.
  struct Neighbours {
    QRgb first = 0, second = 0;
    QPoint centre;
  };
  bool FindNeighbours(const GObj* mesh, Neighbours* out) const {
    CurrentSketchScope scope(page());
    int32_t columns = 0, rows = 0;
    const PlotGeometry& g = PlotGeometryOf(mesh);
    if (!GetPictureMeshSize(mesh, &columns, &rows) || columns < 4 || rows < 2) {
      ADD_FAILURE() << "mesh of " << columns << " x " << rows << " cells, " << g.sampleCount << " samples";
      return false;
    }
    const auto* cells = reinterpret_cast<const MeshCell*>(g.samples);
    const int32_t index = rows / 2 * columns + columns / 2 - 1;
    const MeshCell& a = cells[index];
    const MeshCell& b = cells[index + 1];
    if (!a.valid || !b.valid) {
      ADD_FAILURE() << "cells " << index << " and " << index + 1 << " of " << columns << " x " << rows << ": valid "
                    << a.valid << ", " << b.valid;
      return false;
    }
    double x = 0, y = 0;
    for (const Point16& p : a.corners) {
      x += p.x / 4.0;
      y += p.y / 4.0;
    }
    out->first = a.colour;
    out->second = b.colour;
    out->centre = view()->SketchPointToClient({ToSketchCoord(x), ToSketchCoord(y)});
    return true;
  }
};

TEST_F(ShadedMeshViewTest, ShadedMeshesBlendNeighbouringCellsAndFlatOnesDoNot) {
  for (int32_t backEnd : {1, 0}) {
    SCOPED_TRACE(backEnd);
    EngineDefaultsInstaller preference(WithBackEnd(backEnd));
    const std::string path = home_.PathOf("gradient " + std::to_string(backEnd) + ".vmr");
    WriteOnePageDocument(path, BuildTurnedGradient);
    ASSERT_FALSE(HasFailure());
    CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(opened, nullptr);
    opened->showMaximized();
    ASSERT_TRUE(WaitUntil([&] {
      return window() == opened && view() && view()->ready() && Made(Method::kTransformedPicture).size() == 1;
    }));
    GObj* mesh = Made(Method::kTransformedPicture)[0];
    ASSERT_TRUE(WaitUntil([&] { return mesh->defined; }));
    Neighbours cells;
    ASSERT_TRUE(FindNeighbours(mesh, &cells));
    ASSERT_GT(std::abs(qRed(cells.first) - qRed(cells.second)), 4);
    ASSERT_GT(std::abs(qBlue(cells.first) - qBlue(cells.second)), 4);
    const auto shows = [&](QRgb* at) {
      *at = Shown().pixel(cells.centre);
      if (backEnd == 0) return *at == (cells.first | 0xFF000000u);
      return StrictlyBetween(qRed(*at), qRed(cells.first), qRed(cells.second)) &&
             StrictlyBetween(qBlue(*at), qBlue(cells.first), qBlue(cells.second));
    };
    QRgb seen = 0;
    EXPECT_TRUE(WaitUntil([&] { return shows(&seen); }))
        << std::hex << "cells " << cells.first << " and " << cells.second << ", shown " << seen;
  }
}

}  // namespace shaded_mesh_view_test
}  // namespace vmrtest
