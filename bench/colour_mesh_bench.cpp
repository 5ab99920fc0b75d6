// A 5,000-cell colour mesh (100 × 50 cells, slightly sheared) over an 800 × 600 image, drawn three ways in
// the same iteration: shaded by the software back buffer and drawn into the image, shaded by the OpenGL back
// buffer likewise when OpenGL is available, and as flat QPainter polygons, one per cell. Counters: the
// milliseconds of each and the ratios of the shaded ones to the flat polygons.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <chrono>
#include <vector>

#include "bench/gui_benchmarks.h"
#include "platform/back_buffers.h"
#include "render/colour_mesh.h"

namespace {

constexpr int kWidth = 800, kHeight = 600, kColumns = 100, kRows = 50;

std::vector<MeshCell> Mesh() {
  std::vector<MeshCell> cells;
  const auto node = [](int c, int r) {
    return Point16{int16_t(c * kWidth / kColumns + r / 5), int16_t(r * kHeight / kRows)};
  };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int even = r % 2 == 0 ? r : r + 1, odd = r % 2 == 0 ? r + 1 : r;
      const uint32_t colour = 0xFF000000u | uint32_t(c * 255 / kColumns) << 16 | uint32_t(r * 255 / kRows);
      cells.push_back({1, {node(c, even), node(c + 1, even), node(c + 1, odd), node(c, odd)}, colour});
    }
  }
  return cells;
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void DrawSoftware(const ColourMeshView& mesh, QPainter& painter, MeshStrips& strips) {
  ColourMeshStrips(mesh, &strips);
  if (!PrepareD3DBuffer({0, 0, kWidth, kHeight}, uint32_t(strips.vertices.size()), kWidth, kHeight)) return;
  ClearD3DTarget();
  DrawColourMeshD3D(strips);
  const uint8_t* bits = nullptr;
  int32_t w = 0, h = 0, pitch = 0;
  if (!ReadD3DBuffer(&bits, &w, &h, &pitch)) return;
  painter.drawImage(QRect(0, 0, kWidth, kHeight), QImage(bits, w, h, pitch, QImage::Format_ARGB32),
                    QRect(0, 0, kWidth, kHeight));
}

bool DrawGL(const ColourMeshView& mesh, QPainter& painter, std::vector<uint8_t>& pixels, MeshStrips& strips) {
  ColourMeshStrips(mesh, &strips);
  const bool ready = PrepareGLBackBuffer({0, 0, kWidth, kHeight});
  if (ready) {
    DrawColourMeshGL(strips);
    ReadGLBackBuffer(kWidth, kHeight, pixels.data());
    painter.drawImage(0, 0, QImage(pixels.data(), kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32));
  }
  ReleaseGLContext();
  return ready;
}

void DrawFlat(const std::vector<MeshCell>& cells, QPainter& painter) {
  painter.setPen(Qt::NoPen);
  QPolygon quad(4);
  for (const MeshCell& cell : cells) {
    for (int i = 0; i < 4; ++i) quad.setPoint(i, cell.corners[i].x, cell.corners[i].y);
    painter.setBrush(QColor::fromRgba(cell.colour));
    painter.drawPolygon(quad);
  }
}

void BM_ColourMeshShadedAgainstFlatPolygons(benchmark::State& state) {
  const std::vector<MeshCell> cells = Mesh();
  const ColourMeshView mesh{cells.data(), uint32_t(cells.size()), nullptr, kColumns};
  QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
  MeshStrips strips;  // kept between drawings, as the mesh drawing keeps its own
  CreateD3DBufferWindow();
  const bool gl = CreateGLBackBufferWindow() == 1;
  // One untimed drawing each first, as a view's first frame: the devices are made and their memory touched
  // then, so that every timed drawing, like the flat polygons', runs warm.
  {
    QPainter painter(&target);
    DrawSoftware(mesh, painter, strips);
    if (gl) DrawGL(mesh, painter, pixels, strips);
    DrawFlat(cells, painter);
  }
  double software = 0, opengl = 0, flat = 0;
  for (auto _ : state) {
    target.fill(Qt::white);
    {
      QPainter painter(&target);
      const Clock::time_point start = Clock::now();
      DrawSoftware(mesh, painter, strips);
      software += Since(start);
    }
    target.fill(Qt::white);
    if (gl) {
      QPainter painter(&target);
      const Clock::time_point start = Clock::now();
      DrawGL(mesh, painter, pixels, strips);
      opengl += Since(start);
    }
    target.fill(Qt::white);
    {
      QPainter painter(&target);
      const Clock::time_point start = Clock::now();
      DrawFlat(cells, painter);
      flat += Since(start);
    }
    benchmark::DoNotOptimize(target.constBits());
  }
  const double n = double(state.iterations());
  state.counters["ms_software"] = software / n;
  state.counters["ms_flat_polygons"] = flat / n;
  state.counters["software_over_flat"] = software / flat;
  if (gl) {
    state.counters["ms_opengl"] = opengl / n;
    state.counters["opengl_over_flat"] = opengl / flat;
  }
  DestroyGLBackBuffer();
  ReleaseD3DResources();
}
BENCHMARK(BM_ColourMeshShadedAgainstFlatPolygons)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
