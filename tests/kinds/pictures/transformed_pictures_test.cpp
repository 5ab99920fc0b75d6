// Transformed pictures: the mesh size, nodes carried through the construction, cells dropped where the
// transformation fails or bends, colours sampled once per picture and count, the same cells for any number
// of workers, the outline lines and the mesh's hit tests.
#include "kinds/pictures/transformed_pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/worker_pool.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "render/picture_image.h"
#include "tests/kinds/kinds_fixture.h"

namespace vmrtest {
namespace transformed_pictures_test {

TEST(PictureMesh, SizeFollowsTheCellBudgetAndThePicturesShape) {
  struct Case {
    int32_t w, h, n, columns, rows;
  } cases[] = {
      {200, 100, 5000, 100, 50},
      {100, 100, 50, 7, 7},
      {10000, 1, 5, 5, 1},  // never more columns than cells
      {1, 1000, 20, 1, 20},
  };
  for (const Case& c : cases) {
    int32_t columns = 0, rows = 0;
    PictureMeshSize(c.w, c.h, c.n, &columns, &rows);
    EXPECT_EQ(columns, c.columns) << c.w << "x" << c.h << " " << c.n;
    EXPECT_EQ(rows, c.rows) << c.w << "x" << c.h << " " << c.n;
  }
}

// A full grid of columns × rows unit-size cells at (10·k, 10·r), all valid.
std::vector<MeshCell> Grid(int32_t columns, int32_t rows) {
  std::vector<MeshCell> cells;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t k = 0; k < columns; ++k) {
      const int16_t x = int16_t(10 * k), y = int16_t(10 * r), x2 = int16_t(x + 10), y2 = int16_t(y + 10);
      // Corners 0 and 1 on the even node row.
      const int16_t even = r % 2 == 0 ? y : y2, odd = r % 2 == 0 ? y2 : y;
      cells.push_back({1, {{x, even}, {x2, even}, {x2, odd}, {x, odd}}, 0});
    }
  }
  return cells;
}

TEST(PictureMesh, TheDetailedOutlineAddsLinesAtTheQuartersAndBreaksAtInvalidCells) {
  std::vector<MeshCell> cells = Grid(8, 8);
  auto runs = MeshOutlineRuns(cells.data(), uint32_t(cells.size()), 8, 8, 0);
  ASSERT_EQ(runs.size(), 4u);  // first and last row, first and last column
  runs = MeshOutlineRuns(cells.data(), uint32_t(cells.size()), 8, 8, 1);
  ASSERT_EQ(runs.size(), 10u);
  std::vector<double> across;  // the y of each horizontal line
  for (const auto& run : runs) {
    ASSERT_EQ(run.size(), 9u);
    if (run.front().y == run.back().y) across.push_back(run.front().y);
  }
  std::sort(across.begin(), across.end());
  EXPECT_EQ(across, (std::vector<double>{0, 20, 40, 60, 80}));

  // A hole in cell row 2 splits the quarter line (it runs along that row's top) in two.
  cells[2 * 8 + 3].valid = 0;
  runs = MeshOutlineRuns(cells.data(), uint32_t(cells.size()), 8, 8, 1);
  EXPECT_EQ(runs.size(), 11u);
  // The lines down the mesh run through cell columns 0, 2, 4, 6 and 7: none crosses the hole.
  // Fewer than 3 cell rows or columns: only the outline even when detailed.
  std::vector<MeshCell> small = Grid(2, 2);
  EXPECT_EQ(MeshOutlineRuns(small.data(), 4, 2, 2, 1).size(), 4u);
}

class TransformedPictureTest : public KindsTest {
 protected:
  TransformedPictureTest() { previous_ = SetSharedResourceRegistry(NewResourceRegistry()); }
  ~TransformedPictureTest() override {
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }

  // A 200 × 100 picture shown with its top-left at the origin, pixel for pixel: its left half red, its right
  // half blue.
  GObj* Picture() {
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(0xFFFF0000);
    for (int y = 0; y < 100; ++y)
      for (int x = 100; x < 200; ++x) image.setPixel(x, y, 0xFF0000FF);
    const uint32_t id = RegisterPictureImage(PictureImageFromImage(1, image), 0);
    GObj* picture = ConstructAs(Method::kPictureInRectangle, Genus::kPicture, {Point(0, 0), Point(200, 100)});
    PictureHead* head = PictureHeadOf(picture);
    head->pixelWidth = head->displayWidth = 200;
    head->pixelHeight = head->displayHeight = 100;
    ShowPictureImage(picture, id);
    ReleaseSharedResource(id);
    RecomputeGObj(picture, nullptr, 0);
    return picture;
  }
  // The picture through d ↦ b with n cells at the quality level.
  GObj* Mesh(GObj* picture, GObj* b, GObj* d, int32_t n, int32_t level = 2) {
    GObj* mesh = CreateLocus(picture, 1, b, d, nullptr);
    EXPECT_NE(mesh, nullptr);
    if (!mesh) return nullptr;
    EXPECT_EQ(SetPictureMeshQuality(mesh, level), 1);
    EXPECT_EQ(SetPlotSampleCount(mesh, n), 1);
    return mesh;
  }
  static const MeshCell* Cells(const GObj* mesh) {
    return reinterpret_cast<const MeshCell*>(PlotGeometryOf(mesh).samples);
  }
  static int32_t ValidCells(const GObj* mesh) {
    int32_t valid = 0;
    for (int32_t i = 0; i < PlotGeometryOf(mesh).sampleCount; ++i) valid += Cells(mesh)[i].valid ? 1 : 0;
    return valid;
  }
  // The point image of d by the method: a point, as the factory makes images of points.
  GObj* ImageOfPoint(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    GObj* image = sketch_.Add(ObjClass::kPoint, method, Genus::kPoint, parents);
    RecomputeGObj(image, nullptr, 0);
    return image;
  }
  // b = d moved by the vector from (0, 0) to v.
  GObj* Translated(GObj* d, GObj** v, double vx, double vy) {
    *v = Point(vx, vy);
    return ImageOfPoint(Method::kTranslateByVector, {d, Point(0, 0), *v});
  }
  // b = d dilated about o = (−100, 0) by (x + 100) / 100: the distance from o grows with x, which bends
  // every row of the picture.
  GObj* Squared(GObj* d) {
    GObj* o = Point(-100, 0);
    return ImageOfPoint(Method::kDilateByPointRatio, {d, o, o, Point(0, 0), d});
  }

  ResourceRegistry* previous_ = nullptr;
  PicturesScope pictures_;
};

TEST_F(TransformedPictureTest, UnderATranslationEveryNodeIsTheFramedPointMovedByTheVector) {
  GObj* picture = Picture();
  GObj* d = Point(-50, -50);
  GObj* v = nullptr;
  GObj* b = Translated(d, &v, 40, 25);
  GObj* mesh = Mesh(picture, b, d, 5000);
  ASSERT_TRUE(mesh->defined);
  EXPECT_EQ(mesh->genus, Genus::kTransformedPicture);
  int32_t columns = 0, rows = 0;
  ASSERT_EQ(GetPictureMeshSize(mesh, &columns, &rows), 1);
  EXPECT_EQ(columns, 100);
  EXPECT_EQ(rows, 50);
  const MeshCell* cells = Cells(mesh);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t k = 0; k < columns; ++k) {
      const MeshCell& cell = cells[r * columns + k];
      ASSERT_EQ(cell.valid, 1u) << r << "," << k;
      const int16_t even = int16_t(2 * (r % 2 == 0 ? r : r + 1) + 25), odd = int16_t(2 * (r % 2 == 0 ? r + 1 : r) + 25);
      const int16_t left = int16_t(2 * k + 40), right = int16_t(left + 2);
      const Point16 expected[4] = {{left, even}, {right, even}, {right, odd}, {left, odd}};
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(cell.corners[i].x, expected[i].x) << r << "," << k << " corner " << i;
        ASSERT_EQ(cell.corners[i].y, expected[i].y) << r << "," << k << " corner " << i;
      }
    }
  }
  EXPECT_EQ(cells[0].colour, 0xFFFF0000u);
  EXPECT_EQ(cells[columns - 1].colour, 0xFF0000FFu);
  EXPECT_EQ(mesh->bounds.left, 40);
  EXPECT_EQ(mesh->bounds.right, 240);
  EXPECT_EQ(mesh->bounds.bottom, 125);
  // The driver is back where it was.
  EXPECT_EQ(At(d).x, -50);
  EXPECT_EQ(At(b).x, -10);
}

TEST_F(TransformedPictureTest, ANewMeshHasACellForEachPixelUpToTheCapAndTheMiddleQuality) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* v = nullptr;
  GObj* mesh = CreateLocus(picture, 1, Translated(d, &v, 5, 5), d, nullptr);
  ASSERT_NE(mesh, nullptr);
  const int32_t cap = TransformedPictureSampleCount(kMaxPictureSamples, 1);
  EXPECT_EQ(PlotGeometryOf(mesh).sampleCount, std::min(200 * 100, cap));
  EXPECT_EQ(GetPictureMeshQuality(mesh), 2);
  EXPECT_TRUE(mesh->defined);
}

TEST_F(TransformedPictureTest, ACornerBeyondTheCoordinateLimitDropsExactlyItsCells) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* v = nullptr;
  GObj* b = Translated(d, &v, 29900, 0);
  GObj* mesh = Mesh(picture, b, d, 5000, 3);
  ASSERT_TRUE(mesh->defined);
  const MeshCell* cells = Cells(mesh);
  // Nodes lie every 2 pixels: those at x ≤ 100 stay within 30000.
  for (int32_t r = 0; r < 50; ++r)
    for (int32_t k = 0; k < 100; ++k)
      EXPECT_EQ(cells[r * 100 + k].valid, 2 * (k + 1) <= 100 ? 1u : 0u) << r << "," << k;
}

TEST_F(TransformedPictureTest, QualityLevelsMapToTolerancesAndDecideHowBentACellMayBe) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* mesh = Mesh(picture, Squared(d), d, 50, 3);
  ASSERT_TRUE(mesh->defined);
  struct Case {
    int32_t level;
    int32_t atLeast, atMost;
  } cases[] = {{3, 50, 50}, {2, 50, 50}, {0, 0, 5}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetPictureMeshQuality(mesh, c.level), 1);
    EXPECT_EQ(GetPictureMeshQuality(mesh), c.level);
    RecomputeGObj(mesh, nullptr, 0);
    EXPECT_GE(ValidCells(mesh), c.atLeast) << c.level;
    EXPECT_LE(ValidCells(mesh), c.atMost) << c.level;
  }
  EXPECT_EQ(SetPictureMeshQuality(mesh, 4), 0);
  EXPECT_EQ(SetPictureMeshQuality(mesh, 1), 1);
  EXPECT_EQ(GetPictureMeshQuality(mesh), 1);
}

TEST_F(TransformedPictureTest, ChangingOnlyTheTransformationReusesTheSampledColours) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* v = nullptr;
  GObj* b = Translated(d, &v, 10, 10);
  GObj* mesh = Mesh(picture, b, d, 200);
  ASSERT_TRUE(mesh->defined);
  ASSERT_EQ(Cells(mesh)[0].colour, 0xFFFF0000u);
  // The pixels change behind the picture's back: its change count stays.
  PictureImage* image = *LookUpPicture(PictureHeadOf(picture)->imageId);
  image->bitmap.fill(0xFF00FF00);
  Drag(v, 30, 10);
  EXPECT_EQ(Cells(mesh)[0].corners[0].x, 30);
  EXPECT_EQ(Cells(mesh)[0].colour, 0xFFFF0000u) << "sampled again without a change of the picture";
  ++PictureHeadOf(picture)->imageChangeCount;
  RecomputeGObj(mesh, nullptr, 0);
  EXPECT_EQ(Cells(mesh)[0].colour, 0xFF00FF00u);
}

TEST_F(TransformedPictureTest, AnyNumberOfWorkersMakesTheSameCellsAndOnlyALargeMeshWakesThem) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* b = Squared(d);
  // Idle workers stay until shut-down, so that whether a run woke them does not depend on speed; the pool
  // is left as the test found it.
  struct PoolRestore {
    PoolRestore() { SetWorkerIdleTimeout(std::chrono::hours(1)); }
    ~PoolRestore() {
      SetWorkerPoolProcessorCount(0);
      ShutdownWorkerPool();
      SetWorkerIdleTimeout(std::chrono::milliseconds(2000));
    }
  } restore;
  struct Case {
    int32_t cells;
    bool pooled;  // made on the workers when there are several processors
  } cases[] = {{5000, false}, {kPooledMeshCells - 1, false}, {kPooledMeshCells + 1000, true}};
  for (const Case& c : cases) {
    GObj* mesh = Mesh(picture, b, d, c.cells);
    ASSERT_NE(mesh, nullptr);
    auto cellsWith = [&](int processors) {
      SetWorkerPoolProcessorCount(processors);
      ShutdownWorkerPool();
      ++PictureHeadOf(picture)->imageChangeCount;
      // Cells left from the run before must not stand in for cells a run failed to make.
      std::memset(PlotGeometryOf(mesh).samples, 0xA5, size_t(c.cells) * sizeof(MeshCell));
      RecomputeGObj(mesh, nullptr, 0);
      EXPECT_EQ(CountWorkerThreads() > 0, c.pooled && processors > 1) << c.cells << " cells, " << processors;
      const uint8_t* samples = PlotGeometryOf(mesh).samples;
      return std::vector<uint8_t>(samples, samples + size_t(PlotGeometryOf(mesh).sampleCount) * sizeof(MeshCell));
    };
    // One processor makes every cell on the calling thread; three and four split the rows differently.
    const std::vector<uint8_t> one = cellsWith(1);
    EXPECT_TRUE(one == cellsWith(3)) << c.cells << " cells";
    EXPECT_TRUE(one == cellsWith(4)) << c.cells << " cells";
    EXPECT_GT(ValidCells(mesh), c.cells / 2) << c.cells << " cells";
    if (c.cells == 5000) {
      EXPECT_EQ(ValidCells(mesh), 5000);
    }
  }
}

TEST_F(TransformedPictureTest, AClickHitsInsideAValidCellAndARectangleMeetsItsSides) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* v = nullptr;
  GObj* mesh = Mesh(picture, Translated(d, &v, 300, 0), d, 5000);
  ASSERT_TRUE(mesh->defined);
  const GObjClass& row = GObjClassOf(ObjClass::kPlot);
  EXPECT_EQ(row.HitTest(350, 50, mesh), 1);
  EXPECT_EQ(row.HitTest(250, 50, mesh), 0);
  const Rect16 inside{310, 10, 320, 20}, away{0, 0, 100, 100}, across{290, 40, 310, 60};
  EXPECT_EQ(row.IntersectsRect(&inside, mesh), 1);
  EXPECT_EQ(row.IntersectsRect(&away, mesh), 0);
  EXPECT_EQ(row.IntersectsRect(&across, mesh), 1);
  // The kind makes no copies and marks its context.
  uint8_t context[kSnapshotContextBytes] = {};
  EXPECT_EQ(SnapshotKindOf(SnapshotKindIndex::kColourMeshes).GetSnapshotMaker(mesh, 0, context), nullptr);
  EXPECT_EQ(context[0], 4);
}

TEST_F(TransformedPictureTest, AChainOfFixedTransformationsMakesTheCellsOfTheChainRecomputedForEachNode) {
  GObj* picture = Picture();
  GObj* d = Point(0, 0);
  GObj* centre = Point(37.3, 12.9);
  GObj* arm = Point(100, 0);
  GObj* vertex = Point(0, 0);
  GObj* turn = Point(61.7, 80.3);
  GObj* v = Point(13.1, -7.7);
  GObj* origin = Point(0, 0);
  // b: d turned about the centre and then moved by v, its parameters the same wherever d lies.
  GObj* turned = ImageOfPoint(Method::kRotateByPointAngle, {d, centre, arm, vertex, turn});
  GObj* b = ImageOfPoint(Method::kTranslateByVector, {turned, origin, v});
  // c: the same after d dilated about the origin by the ratio of (far − d) to itself, exactly 1: a first
  // link whose parameters follow d.
  GObj* far = Point(-5000, -5000);
  GObj* same = ImageOfPoint(Method::kDilateByPointRatio, {d, origin, d, far, far});
  GObj* c = ImageOfPoint(Method::kTranslateByVector,
                         {ImageOfPoint(Method::kRotateByPointAngle, {same, centre, arm, vertex, turn}), origin, v});
  for (int32_t level : {2, 0, 3}) {
    GObj* fixed = Mesh(picture, b, d, 5000, level);
    GObj* following = Mesh(picture, c, d, 5000, level);
    ASSERT_TRUE(fixed->defined && following->defined);
    EXPECT_GT(ValidCells(fixed), 0) << level;
    const size_t bytes = size_t(PlotGeometryOf(fixed).sampleCount) * sizeof(MeshCell);
    ASSERT_EQ(PlotGeometryOf(following).sampleCount, PlotGeometryOf(fixed).sampleCount);
    EXPECT_EQ(std::memcmp(Cells(fixed), Cells(following), bytes), 0) << level;
    EXPECT_EQ(std::memcmp(&fixed->bounds, &following->bounds, sizeof(Rect16)), 0) << level;
  }
  EXPECT_EQ(At(d).x, 0);
  EXPECT_EQ(At(b).x, At(c).x);
  EXPECT_EQ(At(b).y, At(c).y);
}

}  // namespace transformed_pictures_test
}  // namespace vmrtest
