#include "kinds/pictures/transformed_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/worker_pool.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/transformations.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/colour_mesh.h"
#include "render/pens.h"
#include "render/picture_sampler.h"
#include "render/print_layout.h"

namespace {

// b, c and d in the parent list; the chain after d is refreshed from the next index.
constexpr int kImageIndex = 0;
constexpr int kPictureIndex = 1;
constexpr int kDriverIndex = 2;
constexpr uint32_t kChainStart = 3;
// Nodes further out than this are not drawn.
constexpr double kMeshCoordinateLimit = 30000;
constexpr double kQualityTolerances[kMeshQualityLevels] = {0.001, 0.25, 0.6, 0};
// Cells are hit-tested in blocks of this many.
constexpr uint32_t kHitBlock = 64;
// The kind context's first word: the kind's own mark.
constexpr uint16_t kMeshContextMark = 4;

// A grid point carried through the construction.
struct MeshNode {
  double x, y;  // sketch pixels
  Point16 point;
  uint32_t colour;  // b's colour (bytes blue, green, red, alpha) when b carries colours
  int32_t valid;
};

// Where b lies for the centre of a cell (the bending test).
struct CellCentre {
  double x, y;
  int32_t defined;
};

// Everything a mesh job reads; nothing in it changes while the jobs run.
struct MeshBuild {
  const MeshNode* nodes;
  const CellCentre* centres;  // null without a bending test
  int32_t columns, rows;
  double width, height;           // the picture's pixels
  const PictureSampler* sampler;  // null when the colours stay as they are
  bool colourFromImage;           // b carries colours
  double tolerance;
  MeshCell* cells;
};

// One job: the cell rows [firstRow, endRow).
struct MeshJobSlot {
  const MeshBuild* build;
  int32_t firstRow, endRow;
  int32_t finished;
};

bool IsPoint(const GObj* object) { return object && object->classIndex == ObjClass::kPoint; }

double NodeX(const MeshBuild& m, int32_t k) { return k == m.columns ? m.width : k * (m.width / m.columns); }
double NodeY(const MeshBuild& m, int32_t r) { return r == m.rows ? m.height : r * (m.height / m.rows); }

uint32_t AverageColour(const uint32_t c[4]) {
  uint32_t answer = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += (c[i] >> shift) & 0xFF;
    answer |= (sum >> 2) << shift;
  }
  return answer;
}

// q = (v − low)/(high − low) − 0.5 within ±tolerance; for a flat extent v must equal low.
bool WithinBend(double v, double low, double high, double tolerance) {
  if (high == low) return v == low;
  const double q = (v - low) / (high - low) - 0.5;
  return q >= -tolerance && q <= tolerance;
}

// The colours of one node row: sampled from the picture, or b's.
void RowColours(const MeshBuild& m, PictureSampler* sampler, int32_t r, uint32_t* colours) {
  const MeshNode* row = m.nodes + size_t(r) * size_t(m.columns + 1);
  if (sampler) BilinearSampleSetup(NodeY(m, r), sampler);
  for (int32_t k = 0; k <= m.columns; ++k) {
    if (m.colourFromImage) {
      colours[k] = row[k].colour;
    } else if (sampler) {
      SamplePictureBilinear(sampler, &colours[k], NodeX(m, k));
    }
  }
}

void MakeCell(const MeshBuild& m, int32_t r, int32_t k, const uint32_t* upper, const uint32_t* lower) {
  const size_t stride = size_t(m.columns + 1);
  const MeshNode* top = m.nodes + size_t(r) * stride;
  const MeshNode* bottom = top + stride;
  MeshCell& cell = m.cells[size_t(r) * size_t(m.columns) + size_t(k)];
  bool valid = top[k].valid && top[k + 1].valid && bottom[k].valid && bottom[k + 1].valid;
  if (valid && m.centres) {
    const CellCentre& centre = m.centres[size_t(r) * size_t(m.columns) + size_t(k)];
    const double xs[4] = {top[k].x, top[k + 1].x, bottom[k + 1].x, bottom[k].x};
    const double ys[4] = {top[k].y, top[k + 1].y, bottom[k + 1].y, bottom[k].y};
    valid = centre.defined &&
            WithinBend(centre.x, *std::min_element(xs, xs + 4), *std::max_element(xs, xs + 4), m.tolerance) &&
            WithinBend(centre.y, *std::min_element(ys, ys + 4), *std::max_element(ys, ys + 4), m.tolerance);
  }
  // Corners 0 and 1 lie on the even node row of the two, whichever of them is on top.
  const MeshNode* even = r % 2 == 0 ? top : bottom;
  const MeshNode* odd = r % 2 == 0 ? bottom : top;
  cell.corners[0] = even[k].point;
  cell.corners[1] = even[k + 1].point;
  cell.corners[2] = odd[k + 1].point;
  cell.corners[3] = odd[k].point;
  if (valid) {
    const Point16& p = cell.corners[0];
    bool same = true;
    for (int i = 1; i < 4; ++i) same = same && cell.corners[i].x == p.x && cell.corners[i].y == p.y;
    valid = !same;
  }
  cell.valid = valid ? 1 : 0;
  if (m.sampler || m.colourFromImage) {
    const uint32_t c[4] = {upper[k], upper[k + 1], lower[k], lower[k + 1]};
    cell.colour = AverageColour(c);
  }
}

// The worker function: samples the colours of the band's node rows and makes its cells. It reads the
// nodes, the centres and the locked pixels and writes only its own cells.
void MeshJob(void* data) {
  auto* slot = static_cast<MeshJobSlot*>(data);
  const MeshBuild& m = *slot->build;
  PictureSampler local{};
  PictureSampler* sampler = nullptr;
  if (m.sampler) {
    local = *m.sampler;
    sampler = &local;
  }
  std::vector<uint32_t> rowA(size_t(m.columns + 1)), rowB(size_t(m.columns + 1));
  uint32_t* upper = rowA.data();
  uint32_t* lower = rowB.data();
  RowColours(m, sampler, slot->firstRow, upper);
  for (int32_t r = slot->firstRow; r < slot->endRow; ++r) {
    RowColours(m, sampler, r + 1, lower);
    for (int32_t k = 0; k < m.columns; ++k) MakeCell(m, r, k, upper, lower);
    std::swap(upper, lower);
  }
  slot->finished = 1;
}

// How many jobs a mesh of n cells is split into: one per 1024 cells, at most 128; one (on the calling thread)
// below the size that pays for the pool.
int MeshJobCount(int32_t cells) {
  if (cells < kPooledMeshCells) return 1;
  if (cells < 0x20400) return cells >> 10;
  return 128;
}

PointD FrameApply(const AffineMap& f, double x, double y) {
  return {f.a * x + f.b * y + f.tx, f.c * x + f.d * y + f.ty};
}

// Places d at the sketch point of the picture's (x, y) and recomputes the chain to b; 1 with b's position
// when b exists there.
int ImageOf(const LocusRefreshPlan& chain, GObj* b, GObj* d, const AffineMap& frame, double x, double y, PointD* at) {
  PointGeometryOf(d).position = FrameApply(frame, x, y);
  d->defined = 1;
  RunLocusRefresh(chain);
  if (!b->defined) return 0;
  *at = PointGeometryOf(b).position;
  return 1;
}

// The chain from d to b as point transformations in order, each the image of the one before (the first of
// d) with its other parents outside the chain: their parameters stay the same wherever d lies, so the nodes
// can be carried through them all at once. False for any other chain.
bool TransformChainOf(const GObj* object, const GObj* b, const GObj* d, std::vector<PointTransform>* out) {
  out->clear();
  uint32_t count = 0;
  const GObjHandle* chain = ListElements(object->parents, &count);
  auto inChain = [&](const GObj* o) {
    if (o == d) return true;
    for (uint32_t i = kChainStart; i < count; ++i)
      if (GObjOfHandle(chain[i]) == o) return true;
    return false;
  };
  const GObj* previous = d;
  for (uint32_t i = kChainStart; i < count && previous != b; ++i) {
    const GObj* o = GObjOfHandle(chain[i]);
    PointTransform t{};
    if (!o || ParentObjectAt(o, 0) != previous || !PreparePointTransform(o, &t)) return false;
    uint32_t parentCount = 0;
    const GObjHandle* parents = ListElements(o->parents, &parentCount);
    for (uint32_t j = 1; j < parentCount; ++j)
      if (inChain(GObjOfHandle(parents[j]))) return false;
    out->push_back(t);
    previous = o;
  }
  return previous == b && b != d;
}

// Carries n sketch positions (x, y pairs) through the transformations in order.
void CarryThrough(std::vector<PointTransform>& transforms, double* xy, size_t n) {
  for (PointTransform& t : transforms) t.map(&t.params, xy, static_cast<int>(n));
}

uint32_t ColourWordOf(const GObj* b) {
  const uint32_t c = b->colour;  // 0x00BBGGRR
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Sets a node from where b lies for it; valid within the coordinate limit.
void SetNode(MeshNode& node, int defined, PointD at) {
  node.valid = defined && std::fabs(at.x) <= kMeshCoordinateLimit && std::fabs(at.y) <= kMeshCoordinateLimit;
  if (!node.valid) return;
  node.x = at.x;
  node.y = at.y;
  node.point = {ToSketchCoord(at.x), ToSketchCoord(at.y)};
}

bool NodesValid(const MeshNode* top, const MeshNode* bottom, int32_t k) {
  return top[k].valid && top[k + 1].valid && bottom[k].valid && bottom[k + 1].valid;
}

PointD CentreOf(const MeshBuild& m, int32_t r, int32_t k) {
  return {(NodeX(m, k) + NodeX(m, k + 1)) / 2, (NodeY(m, r) + NodeY(m, r + 1)) / 2};
}

// Each node, and each centre (when asked for) of a cell whose nodes are all valid, with d placed there and
// the chain recomputed to b.
void CarryNodesOneByOne(GObj* object, GObj* b, GObj* d, const MeshBuild& m, const AffineMap& frame, MeshNode* nodes,
                        CellCentre* centres) {
  const size_t stride = size_t(m.columns) + 1;
  const LocusRefreshPlan chain = PlanLocusRefresh(object->parents, b, kChainStart);
  for (int32_t r = 0; r <= m.rows; ++r) {
    for (int32_t k = 0; k <= m.columns; ++k) {
      MeshNode& node = nodes[size_t(r) * stride + size_t(k)];
      PointD at{};
      SetNode(node, ImageOf(chain, b, d, frame, NodeX(m, k), NodeY(m, r), &at), at);
      if (node.valid && m.colourFromImage) node.colour = ColourWordOf(b);
    }
  }
  if (!centres) return;
  for (int32_t r = 0; r < m.rows; ++r) {
    const MeshNode* top = nodes + size_t(r) * stride;
    for (int32_t k = 0; k < m.columns; ++k) {
      if (!NodesValid(top, top + stride, k)) continue;
      CellCentre& centre = centres[size_t(r) * size_t(m.columns) + size_t(k)];
      const PointD c = CentreOf(m, r, k);
      PointD at{};
      centre.defined = ImageOf(chain, b, d, frame, c.x, c.y, &at);
      centre.x = at.x;
      centre.y = at.y;
    }
  }
}

// The same through a chain of transformations read once: every node, then the centres, in one pass each.
void CarryNodesThrough(const MeshBuild& m, const AffineMap& frame, std::vector<PointTransform>& transforms,
                       MeshNode* nodes, CellCentre* centres) {
  const size_t stride = size_t(m.columns) + 1;
  const size_t nodeCount = stride * size_t(m.rows + 1);
  // The picture's coordinates of the node columns and rows, and of the cells' centres.
  std::vector<double> xs(stride), ys(size_t(m.rows) + 1), centreXs(size_t(m.columns)), centreYs(size_t(m.rows));
  for (int32_t k = 0; k <= m.columns; ++k) xs[size_t(k)] = NodeX(m, k);
  for (int32_t r = 0; r <= m.rows; ++r) ys[size_t(r)] = NodeY(m, r);
  for (int32_t k = 0; k < m.columns; ++k) centreXs[size_t(k)] = CentreOf(m, 0, k).x;
  for (int32_t r = 0; r < m.rows; ++r) centreYs[size_t(r)] = CentreOf(m, r, 0).y;

  std::vector<double> xy(2 * std::max(nodeCount, centres ? size_t(m.columns) * size_t(m.rows) : 0));
  double* out = xy.data();
  for (int32_t r = 0; r <= m.rows; ++r) {
    for (int32_t k = 0; k <= m.columns; ++k, out += 2) {
      const PointD p = FrameApply(frame, xs[size_t(k)], ys[size_t(r)]);
      out[0] = p.x;
      out[1] = p.y;
    }
  }
  CarryThrough(transforms, xy.data(), nodeCount);
  for (size_t i = 0; i < nodeCount; ++i) SetNode(nodes[i], 1, {xy[2 * i], xy[2 * i + 1]});
  if (!centres) return;
  size_t n = 0;
  for (int32_t r = 0; r < m.rows; ++r) {
    const MeshNode* top = nodes + size_t(r) * stride;
    for (int32_t k = 0; k < m.columns; ++k) {
      if (!NodesValid(top, top + stride, k)) continue;
      const PointD p = FrameApply(frame, centreXs[size_t(k)], centreYs[size_t(r)]);
      xy[2 * n] = p.x;
      xy[2 * n + 1] = p.y;
      ++n;
    }
  }
  CarryThrough(transforms, xy.data(), n);
  n = 0;
  for (int32_t r = 0; r < m.rows; ++r) {
    const MeshNode* top = nodes + size_t(r) * stride;
    for (int32_t k = 0; k < m.columns; ++k) {
      if (!NodesValid(top, top + stride, k)) continue;
      centres[size_t(r) * size_t(m.columns) + size_t(k)] = {xy[2 * n], xy[2 * n + 1], 1};
      ++n;
    }
  }
}

double MeshToleranceOf(const GObj* object) {
  double tolerance = kPictureMeshTolerance;
  ReadDataDouble(object, &tolerance);
  return tolerance;
}

}  // namespace

void PictureMeshSize(int32_t width, int32_t height, int32_t cells, int32_t* columns, int32_t* rows) {
  *columns = *rows = 1;
  if (width <= 0 || height <= 0 || cells <= 0) return;
  const double side = std::sqrt(double(width) * double(height) / double(cells));
  const double across = std::floor(double(width) / side);
  *columns = static_cast<int32_t>(std::clamp(across, 1.0, double(cells)));
  *rows = std::max(cells / *columns, 1);
}

int GetPictureMeshSize(const GObj* object, int32_t* columns, int32_t* rows) {
  *columns = *rows = 0;
  if (!object || object->constraintIndex != Method::kTransformedPicture) return 0;
  const GObj* picture = ParentObjectAt(object, kPictureIndex);
  if (!picture || picture->classIndex != ObjClass::kPicture) return 0;
  const PictureRecord* record = PictureRecordOfId(static_cast<uint32_t>(PictureHeadOf(picture)->imageId));
  if (!record || !record->holder) return 0;
  PictureMeshSize(record->width, record->height, PlotGeometryOf(object).sampleCount, columns, rows);
  return 1;
}

int32_t GetPictureMeshQuality(const GObj* object) {
  const double tolerance = MeshToleranceOf(object);
  if (tolerance == 0) return 3;
  if (tolerance <= kQualityTolerances[0]) return 0;
  if (tolerance <= kQualityTolerances[1]) return 1;
  return 2;
}

int SetPictureMeshQuality(GObj* object, int32_t level) {
  if (!object || level < 0 || level >= kMeshQualityLevels) return 0;
  return StoreDataDouble(object, kQualityTolerances[level]);
}

void ComputeTransformedPicture(GObj* object, const GObjHandle*) {
  object->defined = 0;
  PlotGeometry& g = PlotGeometryOf(object);
  GObj* b = ParentObjectAt(object, kImageIndex);
  GObj* c = ParentObjectAt(object, kPictureIndex);
  GObj* d = ParentObjectAt(object, kDriverIndex);
  if (!IsPoint(b) || !IsPoint(d) || !c || !c->defined || c->classIndex != ObjClass::kPicture) return;
  if (!g.samples || g.sampleCount <= 0 || g.sampleStride != sizeof(MeshCell)) return;
  PictureHead* head = PictureHeadOf(c);
  const PictureRecord* record = PictureRecordOfId(static_cast<uint32_t>(head->imageId));
  if (!record || !record->holder || record->width <= 0 || record->height <= 0) return;

  // The remembered pair (sample count, image change count) of the last sampling.
  const bool resample = g.endDirections[0] != g.sampleCount || g.endDirections[1] != head->imageChangeCount;
  PictureSampler* sampler = nullptr;
  if (resample && !(sampler = NewPictureSampler(record->holder))) return;

  MeshBuild m{};
  PictureMeshSize(record->width, record->height, g.sampleCount, &m.columns, &m.rows);
  m.width = record->width;
  m.height = record->height;
  m.sampler = sampler;
  m.tolerance = MeshToleranceOf(object);
  m.cells = reinterpret_cast<MeshCell*>(g.samples);
  m.colourFromImage = b->constraintIndex == Method::kParametricColour;

  const PointD savedPosition = PointGeometryOf(d).position;
  const int32_t savedDefined = d->defined;
  Sketch* sketch = CurrentSketch();
  if (sketch) ++sketch->recomputeDepth;

  // Every node and every bending-test centre is carried through the chain here, on this thread: the chain's
  // computes reach page state that only this thread may touch. A chain of transformations whose parameters
  // do not depend on d carries them all at once; any other chain is recomputed for each of them.
  const AffineMap frame = head->frame;
  const size_t stride = size_t(m.columns) + 1;
  std::vector<MeshNode> nodes(stride * size_t(m.rows + 1));
  std::vector<CellCentre> centres;
  if (m.tolerance > 0) centres.resize(size_t(m.columns) * size_t(m.rows));
  std::vector<PointTransform> transforms;
  const bool batched = !m.colourFromImage && TransformChainOf(object, b, d, &transforms);
  if (batched) {
    CarryNodesThrough(m, frame, transforms, nodes.data(), centres.empty() ? nullptr : centres.data());
  } else {
    CarryNodesOneByOne(object, b, d, m, frame, nodes.data(), centres.empty() ? nullptr : centres.data());
  }
  Rect16 bounds = kEmptyRect16;
  for (const MeshNode& node : nodes) {
    if (!node.valid) continue;
    bounds.left = std::min(bounds.left, node.point.x);
    bounds.top = std::min(bounds.top, node.point.y);
    bounds.right = std::max(bounds.right, node.point.x);
    bounds.bottom = std::max(bounds.bottom, node.point.y);
  }
  if (!centres.empty()) m.centres = centres.data();
  m.nodes = nodes.data();

  // The pool samples colours and makes the cells, the rows split evenly among the jobs.
  WorkerSet set;
  bool finished = false;
  const int granted = AcquireWorkers(std::min(MeshJobCount(g.sampleCount), m.rows), sizeof(MeshJobSlot), &set);
  if (granted > 0) {
    const int32_t band = m.rows / granted;
    for (int i = 0; i < granted; ++i) {
      auto* slot = static_cast<MeshJobSlot*>(WorkerSlotAt(set, i));
      slot->build = &m;
      slot->firstRow = i * band;
      slot->endRow = i == granted - 1 ? m.rows : (i + 1) * band;
    }
    RunOnWorkers(MeshJob, &set);
    finished = true;
    for (int i = 0; i < granted; ++i) finished = finished && static_cast<MeshJobSlot*>(WorkerSlotAt(set, i))->finished;
    ReleaseWorkers(&set);
  }
  if (!finished) bounds = kEmptyRect16;
  if (finished && resample) {
    g.endDirections[0] = g.sampleCount;
    g.endDirections[1] = head->imageChangeCount;
  }
  if (!RectIsEmpty(bounds)) {
    object->bounds = bounds;
    object->visibleBounds = bounds;
    object->defined = 1;
    for (size_t i = size_t(m.columns) * size_t(m.rows); i < size_t(g.sampleCount); ++i) m.cells[i].valid = 0;
  }

  if (!batched) {
    PointGeometryOf(d).position = savedPosition;
    d->defined = savedDefined;
    LocusRefreshParents(object->parents, b, kChainStart);
  }
  if (sketch) --sketch->recomputeDepth;
  FreePictureSampler(sampler);
}

namespace {

// A cell's corners as top-left, top-right, bottom-right, bottom-left of its place in the grid: corners 0
// and 1 lie on the even node row, which is the top one in even cell rows.
void GridCorners(const MeshCell& cell, int32_t row, PointD out[4]) {
  static constexpr int kEvenRow[4] = {0, 1, 2, 3};
  static constexpr int kOddRow[4] = {3, 2, 1, 0};
  const int* order = row % 2 == 0 ? kEvenRow : kOddRow;
  for (int i = 0; i < 4; ++i) out[i] = {double(cell.corners[order[i]].x), double(cell.corners[order[i]].y)};
}

PointD Between(PointD a, PointD b, double f) { return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }

// The places of the lines across n cells: first and last always; with detailed, half (n > 2) and a quarter
// and three quarters (n > 5). Each as (cell index, fraction inside it).
std::vector<std::pair<int32_t, double>> LinePlaces(int32_t n, int detailed) {
  std::vector<double> at = {0, 1};
  if (detailed && n > 2) at.push_back(0.5);
  if (detailed && n > 5) {
    at.push_back(0.25);
    at.push_back(0.75);
  }
  std::vector<std::pair<int32_t, double>> places;
  for (double q : at) {
    const double p = q * n;
    const int32_t i = std::min(static_cast<int32_t>(std::floor(p)), n - 1);
    places.push_back({i, p - i});
  }
  return places;
}

void OutlineObjectMesh(const GObj* object, const MeshCell* cells, uint32_t count, PolylineRecord* path, int detailed) {
  int32_t columns = 0, rows = 0;
  if (!GetPictureMeshSize(object, &columns, &rows)) return;
  for (const std::vector<PointD>& run : MeshOutlineRuns(cells, count, columns, rows, detailed)) {
    PolylineBuffer(0, path, run[0].x, run[0].y, static_cast<int>(run.size()));
    for (size_t i = 1; i < run.size(); ++i) PolylineBuffer(1, path, run[i].x, run[i].y, 0);
    PolylineBuffer(2, path, 0, 0, 0);
  }
}

// The cells of a container: a plot's own samples, or a copy of what the walk gives (owned set).
struct ContainerCells {
  const MeshCell* cells = nullptr;
  uint32_t count = 0;
  uint8_t* owned = nullptr;
  ~ContainerCells() { std::free(owned); }
};
bool CellsOf(const GObj* container, SnapshotEnumerateOp enumerate, const void* data, ContainerCells* out) {
  if (container->classIndex == ObjClass::kPlot && enumerate == ForEachPlotSample && data == container) {
    const PlotGeometry& g = PlotGeometryOf(container);
    if (!g.samples || g.sampleStride != sizeof(MeshCell) || g.sampleCount <= 0) return false;
    out->cells = reinterpret_cast<const MeshCell*>(g.samples);
    out->count = static_cast<uint32_t>(g.sampleCount);
    return true;
  }
  if (!CopySampleBuffer(container, enumerate, data, sizeof(MeshCell), &out->owned, &out->count)) return false;
  out->cells = reinterpret_cast<const MeshCell*>(out->owned);
  return true;
}

// The cells as the mesh drawing reads them: outlined by the object's mesh and walked in its rows.
ColourMeshView ObjectMeshView(const GObj* object, const MeshCell* cells, uint32_t count) {
  int32_t columns = 0, rows = 0;
  GetPictureMeshSize(object, &columns, &rows);
  return {cells, count, OutlineObjectMesh, columns};
}

void MeshSnapshotSize(const GObj*, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = 2;
  *recordSize = sizeof(MeshCell);
}

SnapshotFillerOp MeshSnapshotMaker(const GObj*, int, void* kindContext) {
  if (kindContext) std::memcpy(kindContext, &kMeshContextMark, sizeof kMeshContextMark);
  return nullptr;
}

void DrawMeshSnapshots(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                       const void* data) {
  ContainerCells cells;
  if (CellsOf(container, enumerate, data, &cells))
    DrawColourMesh(port, container, ObjectMeshView(container, cells.cells, cells.count));
}

void DrawMeshSnapshotsSelected(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                               const void* data) {
  ContainerCells cells;
  if (CellsOf(container, enumerate, data, &cells))
    DrawColourMeshSelected(port, container, ObjectMeshView(container, cells.cells, cells.count));
}

Point16 PrintMapped(Point16 p) { return {PrintMapX16(p.x), PrintMapY16(p.y)}; }

// The mesh at the print scale: the bounds and the valid cells' corners scaled for the call.
void DrawMeshSnapshotsScaled(DrawPort* port, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                             const void* data) {
  uint8_t* block = nullptr;
  uint32_t count = 0;
  if (!CopySampleBuffer(container, enumerate, data, sizeof(MeshCell), &block, &count)) return;
  auto* cells = reinterpret_cast<MeshCell*>(block);
  for (uint32_t i = 0; i < count; ++i) {
    if (!cells[i].valid) continue;
    for (Point16& corner : cells[i].corners) corner = PrintMapped(corner);
  }
  GObj* object = const_cast<GObj*>(container);
  const Rect16 saved = object->bounds;
  const Point16 topLeft = PrintMapped({saved.left, saved.top});
  const Point16 bottomRight = PrintMapped({saved.right, saved.bottom});
  object->bounds = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  DrawColourMesh(port, object, ObjectMeshView(object, cells, count));
  object->bounds = saved;
  std::free(block);
}

// The box of a block's valid corners; false when the block has no valid cell.
bool BlockBox(const MeshCell* cells, uint32_t count, Rect16* box) {
  *box = kEmptyRect16;
  for (uint32_t i = 0; i < count; ++i) {
    if (!cells[i].valid) continue;
    for (const Point16& p : cells[i].corners) RectUnion(*box, Rect16{p.x, p.y, p.x, p.y});
  }
  return !RectIsEmpty(*box);
}

int HitMeshSnapshots(Point16 point, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                     const void* data) {
  ContainerCells cells;
  if (!CellsOf(container, enumerate, data, &cells)) return 0;
  const Rect16 at{point.x, point.y, point.x, point.y};
  for (uint32_t start = 0; start < cells.count; start += kHitBlock) {
    const uint32_t n = std::min(kHitBlock, cells.count - start);
    Rect16 box;
    if (!BlockBox(cells.cells + start, n, &box) || !RectsOverlap(box, at)) continue;
    for (uint32_t i = start; i < start + n; ++i)
      if (cells.cells[i].valid && PointInPolygon(point, cells.cells[i].corners, 4)) return 1;
  }
  return 0;
}

int MeshSnapshotsMeetRect(const Rect16* rect, const GObj* container, const void*, SnapshotEnumerateOp enumerate,
                          const void* data) {
  ContainerCells cells;
  if (!CellsOf(container, enumerate, data, &cells)) return 0;
  for (uint32_t start = 0; start < cells.count; start += kHitBlock) {
    const uint32_t n = std::min(kHitBlock, cells.count - start);
    Rect16 box;
    if (!BlockBox(cells.cells + start, n, &box) || !RectsOverlap(box, *rect)) continue;
    for (uint32_t i = start; i < start + n; ++i) {
      const MeshCell& cell = cells.cells[i];
      if (!cell.valid) continue;
      for (int side = 0; side < 4; ++side)
        if (SegmentMeetsRect(*rect, cell.corners[side], cell.corners[(side + 1) % 4])) return 1;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::vector<PointD>> MeshOutlineRuns(const MeshCell* cells, uint32_t count, int32_t columns, int32_t rows,
                                                 int detailed) {
  std::vector<std::vector<PointD>> runs;
  if (columns <= 0 || rows <= 0 || uint64_t(columns) * uint64_t(rows) > count) return runs;
  std::vector<PointD> run;
  const auto flush = [&] {
    if (run.size() >= 2) runs.push_back(run);
    run.clear();
  };
  PointD q[4];
  for (const auto& [i, f] : LinePlaces(rows, detailed)) {  // across the cell row i
    for (int32_t k = 0; k < columns; ++k) {
      const MeshCell& cell = cells[size_t(i) * size_t(columns) + size_t(k)];
      if (!cell.valid) {
        flush();
        continue;
      }
      GridCorners(cell, i, q);
      if (run.empty()) run.push_back(Between(q[0], q[3], f));
      run.push_back(Between(q[1], q[2], f));
    }
    flush();
  }
  for (const auto& [k, f] : LinePlaces(columns, detailed)) {  // down the cell column k
    for (int32_t i = 0; i < rows; ++i) {
      const MeshCell& cell = cells[size_t(i) * size_t(columns) + size_t(k)];
      if (!cell.valid) {
        flush();
        continue;
      }
      GridCorners(cell, i, q);
      if (run.empty()) run.push_back(Between(q[0], q[1], f));
      run.push_back(Between(q[3], q[2], f));
    }
    flush();
  }
  return runs;
}

void DrawTransformedPictureMesh(const GObj* object, PolylineRecord* path, int detailed) {
  if (!object || object->classIndex != ObjClass::kPlot) return;
  const PlotGeometry& g = PlotGeometryOf(object);
  if (!g.samples || g.sampleStride != sizeof(MeshCell) || g.sampleCount <= 0) return;
  OutlineObjectMesh(object, reinterpret_cast<const MeshCell*>(g.samples), static_cast<uint32_t>(g.sampleCount), path,
                    detailed);
}

std::vector<MethodOps> TransformedPictureMethodOps() {
  return {{Method::kTransformedPicture, ComputeTransformedPicture, FlattenParameterOneDouble}};
}

SnapshotKind ColourMeshSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = MeshSnapshotSize;
  ops.GetSnapshotMaker = MeshSnapshotMaker;
  ops.DrawSnapshot = DrawMeshSnapshots;
  ops.DrawSnapshotSelected = DrawMeshSnapshotsSelected;
  ops.DrawSnapshotScaled = DrawMeshSnapshotsScaled;
  ops.HitSnapshot = HitMeshSnapshots;
  ops.SnapshotMeetsRect = MeshSnapshotsMeetRect;
  return ops;
}
