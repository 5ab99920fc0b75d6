// A 200 × 100 picture turned 30 degrees about a centre as a transformed picture of 5,000 cells, its colours
// sampled again on every pass: the compute carries every node and every cell centre through the rotation's
// construction and then samples and builds the cells on the workers. Against it, in the same run, a
// hand-written loop over the same grid: each node and cell centre mapped by the same rotation, the colours
// sampled with the same sampler, the same bending test and the same cells (checked before it is timed).
// Cells per second of wall time, the workers' share included; the transformed picture runs with the pool
// the system gives (processors:0) and with one processor (processors:1: the whole mesh on the calling
// thread, the hand loop's footing). Goal: the transformed picture within three times the hand loop, and with
// the pool no slower than on one processor, on an idle machine and on one kept busy (loaded:1).
//
// The hand-off bench times the mesh's pooled half alone (the colours sampled row by row and the cells made)
// for grids of n cells, on the calling thread and split over the pool, idle and loaded: where the two cross
// is the least mesh worth handing to the pool.
#include <benchmark/benchmark.h>

// Before any Qt header: Qt's keywords would rename the worker pool's fields.
#include "foundation/worker_pool.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_objects.h"
#include "bench/busy_machine.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "kinds/pictures/transformed_pictures.h"
#include "model/class_part_heads.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "render/picture_sampler.h"

// After the engine headers: Qt's keywords would rename the worker pool's fields.
#include "bench/gui_benchmarks.h"

namespace {

constexpr int32_t kWidth = 200, kHeight = 100, kCells = 5000;
constexpr double kCentreX = 400, kCentreY = 300;
constexpr double kTolerance = 0.6;
const double kSine = -std::sin(M_PI / 6), kCosine = std::cos(M_PI / 6);

QImage Gradient() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, qRgba(x, y * 2, (x + y) & 0xFF, 255));
  return image;
}

// The page with the picture, the rotation and the transformed picture, current while the scene lives.
class MeshScene {
 public:
  explicit MeshScene(int32_t cells = kCells)
      : previous_(SetSharedResourceRegistry(NewResourceRegistry())), sketch_(NewSketch(nullptr)), current_(sketch_) {
    picture_ = CreateBenchObject(Method::kPictureInRectangle,
                                 {CreateBenchPoint(100, 100), CreateBenchPoint(100 + kWidth, 100 + kHeight)});
    if (!picture_) return;
    picture_->genus = Genus::kPicture;
    PictureHead* head = PictureHeadOf(picture_);
    head->pixelWidth = head->displayWidth = kWidth;
    head->pixelHeight = head->displayHeight = kHeight;
    const uint32_t id = RegisterPictureImage(PictureImageFromImage(1, Gradient()), 0);
    ShowPictureImage(picture_, id);
    ReleaseSharedResource(id);
    RecomputeGObj(picture_, nullptr, 0);
    GObj* d = CreateBenchPoint(0, 0);
    GObj* b = Rotation(d, CreateBenchPoint(kCentreX, kCentreY));
    mesh_ = b ? CreateLocus(picture_, 1, b, d, nullptr) : nullptr;
    if (mesh_ && (!SetPictureMeshQuality(mesh_, 2) || !SetPlotSampleCount(mesh_, cells))) mesh_ = nullptr;
  }
  ~MeshScene() {
    SetCurrentSketch(nullptr, nullptr);
    DestroySketch(sketch_);
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }
  GObj* mesh() const { return mesh_; }
  GObj* picture() const { return picture_; }

 private:
  // b: d turned about the centre by the stored angle.
  static GObj* Rotation(GObj* d, GObj* centre) {
    ListOffset parents = 0, words = 0;
    if (!d || !centre || !ListHeapAppend(&parents, d->handle) || !ListHeapAppend(&parents, centre->handle))
      return nullptr;
    for (double value : {kSine, kCosine, 30.0, 0.0}) {
      uint32_t w[2];
      DoubleToWords(value, w);
      if (!ListHeapAppend(&words, w[0]) || !ListHeapAppend(&words, w[1])) return nullptr;
    }
    GObj* object = NewGObj(kShown, Method::kRotateByStoredAngle, parents, nullptr, words, 1, 0, nullptr);
    if (object) RecomputeGObj(object, nullptr, 0);
    return object;
  }

  GeometricKindsScope kinds_;
  PicturesScope pictures_;
  ResourceRegistry* previous_;
  Sketch* sketch_;
  CurrentSketchScope current_;
  GObj* picture_ = nullptr;
  GObj* mesh_ = nullptr;
};

struct HandNode {
  double x, y;
  Point16 point;
  uint32_t colour;
};

PointD Rotated(double x, double y) {
  // The picture's pixel (x, y) lies at (100 + x, 100 + y); turned about the centre the way the rotation
  // turns it (a positive sine turns clockwise on the screen).
  const double dx = 100 + x - kCentreX, dy = 100 + y - kCentreY;
  return {kCentreX + dx * kCosine - dy * kSine, kCentreY + dy * kCosine + dx * kSine};
}

bool Within(double v, double low, double high) {
  if (high == low) return v == low;
  const double q = (v - low) / (high - low) - 0.5;
  return q >= -kTolerance && q <= kTolerance;
}

// The cell (r, k) from its nodes and the colours of its four corners.
inline void HandCell(const HandNode* top, const HandNode* bottom, int32_t r, int32_t k, double stepX, double stepY,
                     const uint32_t colours[4], MeshCell& cell) {
  const HandNode* c[4] = {&top[k], &top[k + 1], &bottom[k + 1], &bottom[k]};
  const PointD centre = Rotated((k + 0.5) * stepX, (r + 0.5) * stepY);
  double lx = c[0]->x, hx = lx, ly = c[0]->y, hy = ly;
  for (const HandNode* n : c) {
    lx = std::min(lx, n->x);
    hx = std::max(hx, n->x);
    ly = std::min(ly, n->y);
    hy = std::max(hy, n->y);
  }
  cell.valid = Within(centre.x, lx, hx) && Within(centre.y, ly, hy) ? 1 : 0;
  const HandNode* even = r % 2 == 0 ? top : bottom;
  const HandNode* odd = r % 2 == 0 ? bottom : top;
  cell.corners[0] = even[k].point;
  cell.corners[1] = even[k + 1].point;
  cell.corners[2] = odd[k + 1].point;
  cell.corners[3] = odd[k].point;
  uint32_t colour = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += (colours[i] >> shift) & 0xFF;
    colour |= (sum >> 2) << shift;
  }
  cell.colour = colour;
}

// The same mesh as a C++ programmer would write it for a rotation.
void HandMesh(PictureSampler* sampler, std::vector<HandNode>& nodes, std::vector<MeshCell>& cells,
              int32_t count = kCells) {
  int32_t columns = 0, rows = 0;
  PictureMeshSize(kWidth, kHeight, count, &columns, &rows);
  const double stepX = double(kWidth) / columns, stepY = double(kHeight) / rows;
  const size_t stride = size_t(columns) + 1;
  for (int32_t r = 0; r <= rows; ++r) {
    const double y = r == rows ? kHeight : r * stepY;
    BilinearSampleSetup(y, sampler);
    for (int32_t k = 0; k <= columns; ++k) {
      const double x = k == columns ? kWidth : k * stepX;
      HandNode& n = nodes[size_t(r) * stride + size_t(k)];
      const PointD p = Rotated(x, y);
      n.x = p.x;
      n.y = p.y;
      n.point = {ToSketchCoord(p.x), ToSketchCoord(p.y)};
      SamplePictureBilinear(sampler, &n.colour, x);
    }
  }
  for (int32_t r = 0; r < rows; ++r) {
    const HandNode* top = &nodes[size_t(r) * stride];
    const HandNode* bottom = top + stride;
    for (int32_t k = 0; k < columns; ++k) {
      const uint32_t colours[4] = {top[k].colour, top[k + 1].colour, bottom[k + 1].colour, bottom[k].colour};
      HandCell(top, bottom, r, k, stepX, stepY, colours, cells[size_t(r) * size_t(columns) + size_t(k)]);
    }
  }
}

// The mesh's pooled half by hand for the cell rows [firstRow, endRow) of a grid whose nodes are placed: the
// colours of each node row sampled again, then the cells made.
struct HandBand {
  const HandNode* nodes;
  MeshCell* cells;
  const PictureSampler* sampler;
  int32_t columns, rows, firstRow, endRow;
};

void HandBandJob(void* data) {
  const HandBand& band = *static_cast<const HandBand*>(data);
  PictureSampler sampler = *band.sampler;
  const double stepX = double(kWidth) / band.columns, stepY = double(kHeight) / band.rows;
  const size_t stride = size_t(band.columns) + 1;
  std::vector<uint32_t> upper(stride), lower(stride);
  auto sampleRow = [&](int32_t r, std::vector<uint32_t>& colours) {
    BilinearSampleSetup(r == band.rows ? kHeight : r * stepY, &sampler);
    for (int32_t k = 0; k <= band.columns; ++k)
      SamplePictureBilinear(&sampler, &colours[size_t(k)], k == band.columns ? kWidth : k * stepX);
  };
  sampleRow(band.firstRow, upper);
  for (int32_t r = band.firstRow; r < band.endRow; ++r) {
    sampleRow(r + 1, lower);
    const HandNode* top = band.nodes + size_t(r) * stride;
    const HandNode* bottom = top + stride;
    for (int32_t k = 0; k < band.columns; ++k) {
      const uint32_t colours[4] = {upper[size_t(k)], upper[size_t(k) + 1], lower[size_t(k) + 1], lower[size_t(k)]};
      HandCell(top, bottom, r, k, stepX, stepY, colours, band.cells[size_t(r) * size_t(band.columns) + size_t(k)]);
    }
    std::swap(upper, lower);
  }
}

// Whether the hand loop's cells are the transformed picture's: the two do the same work.
bool SameCells(const GObj* mesh, const std::vector<MeshCell>& cells) {
  const PlotGeometry& g = PlotGeometryOf(mesh);
  if (g.sampleCount != static_cast<int32_t>(cells.size())) return false;
  const auto* made = reinterpret_cast<const MeshCell*>(g.samples);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (made[i].valid != cells[i].valid || made[i].colour != cells[i].colour) return false;
    for (int c = 0; c < 4; ++c)
      if (made[i].corners[c].x != cells[i].corners[c].x || made[i].corners[c].y != cells[i].corners[c].y) return false;
  }
  return true;
}

void BM_TransformedPicture(benchmark::State& state) {
  MeshScene scene;
  GObj* mesh = scene.mesh();
  if (!mesh || !mesh->defined) {
    state.SkipWithError("the transformed picture could not be made");
    return;
  }
  PictureHead* head = PictureHeadOf(scene.picture());
  SetWorkerPoolProcessorCount(static_cast<int>(state.range(0)));
  ShutdownWorkerPool();
  BusyMachine load(state.range(1) != 0);
  for (auto _ : state) {
    ++head->imageChangeCount;  // the colours are sampled on every pass, as the hand loop samples them
    RecomputeGObj(mesh, nullptr, 0);
    benchmark::DoNotOptimize(PlotGeometryOf(mesh).samples);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
  SetWorkerPoolProcessorCount(0);
  ShutdownWorkerPool();
}
BENCHMARK(BM_TransformedPicture)
    ->ArgNames({"processors", "loaded"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_HandWrittenMesh(benchmark::State& state) {
  QImage image = Gradient();
  PictureHolder* holder = PictureImageFromImage(1, image);
  PictureSampler* sampler = NewPictureSampler(holder);
  if (!sampler) {
    state.SkipWithError("no sampler");
    FreePictureHolder(holder);
    return;
  }
  int32_t columns = 0, rows = 0;
  PictureMeshSize(kWidth, kHeight, kCells, &columns, &rows);
  std::vector<HandNode> nodes(size_t(columns + 1) * size_t(rows + 1));
  std::vector<MeshCell> cells(size_t(columns) * size_t(rows));
  HandMesh(sampler, nodes, cells);
  bool same = false;
  {
    MeshScene scene;
    same = scene.mesh() && scene.mesh()->defined && SameCells(scene.mesh(), cells);
    ShutdownWorkerPool();
  }
  if (!same) {
    state.SkipWithError("the hand loop makes other cells than the transformed picture");
    FreePictureSampler(sampler);
    FreePictureHolder(holder);
    return;
  }
  for (auto _ : state) {
    HandMesh(sampler, nodes, cells);
    benchmark::DoNotOptimize(cells.data());
  }
  state.SetItemsProcessed(state.iterations() * kCells);
  FreePictureSampler(sampler);
  FreePictureHolder(holder);
}
BENCHMARK(BM_HandWrittenMesh)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mesh's pooled half for a grid of n cells by hand: on the calling thread (pooled:0), or its rows split
// evenly over the pool as the transformed picture splits them, into at least two jobs (pooled:1); on an idle
// or a busy machine (loaded). The cells are checked to be the same both ways before the timing.
void BM_PoolHandOff(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  const bool pooled = state.range(1) != 0;
  PictureHolder* holder = PictureImageFromImage(1, Gradient());
  PictureSampler* sampler = NewPictureSampler(holder);
  if (!sampler) {
    state.SkipWithError("no sampler");
    FreePictureHolder(holder);
    return;
  }
  int32_t columns = 0, rows = 0;
  PictureMeshSize(kWidth, kHeight, count, &columns, &rows);
  std::vector<HandNode> nodes(size_t(columns + 1) * size_t(rows + 1));
  std::vector<MeshCell> whole(size_t(columns) * size_t(rows)), cells(whole.size());
  HandMesh(sampler, nodes, whole, count);
  const HandBand all{nodes.data(), cells.data(), sampler, columns, rows, 0, rows};
  const int jobs = std::clamp(count >> 10, 2, std::min(128, rows));
  SetWorkerPoolProcessorCount(0);
  ShutdownWorkerPool();
  auto run = [&] {
    if (!pooled) {
      HandBand band = all;
      HandBandJob(&band);
      return;
    }
    WorkerSet set;
    const int granted = AcquireWorkers(jobs, sizeof(HandBand), &set);
    const int32_t rowsPerJob = rows / std::max(granted, 1);
    for (int i = 0; i < granted; ++i) {
      auto* band = static_cast<HandBand*>(WorkerSlotAt(set, i));
      *band = all;
      band->firstRow = i * rowsPerJob;
      band->endRow = i == granted - 1 ? rows : (i + 1) * rowsPerJob;
    }
    if (granted > 0) RunOnWorkers(HandBandJob, &set);
    ReleaseWorkers(&set);
  };
  run();
  for (size_t i = 0; i < whole.size(); ++i) {
    if (std::memcmp(&whole[i], &cells[i], sizeof(MeshCell)) != 0) {
      state.SkipWithError("the bands make other cells than the whole mesh");
      break;
    }
  }
  {
    BusyMachine load(state.range(2) != 0);
    for (auto _ : state) {
      run();
      benchmark::DoNotOptimize(cells.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  ShutdownWorkerPool();
  FreePictureSampler(sampler);
  FreePictureHolder(holder);
}
BENCHMARK(BM_PoolHandOff)
    ->ArgNames({"cells", "pooled", "loaded"})
    ->ArgsProduct({{1024, 4096, 8192, 16384, 24576, 32768, 65536}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
