// Stroking a 1,600-point curve across a 1600x1000 back buffer, antialiased: at the medium plot width
// (line weight 2, 3 pixels, clipped miters) as one polyline and through the 400-point run stroker, against
// a width-1 cosmetic pen in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/stroke_tables.h"
#include "render/stroking.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1000, kPoints = 1600;
constexpr int32_t kPlotWeight = 2;

// x advances one pixel per point, from 0 to 1599, and the sine-cosine product stays within ±1, so
// y stays between 100 and 900 and the centre line never leaves the 1600x1000 image.
std::vector<QPointF> Curve() {
  std::vector<QPointF> points;
  for (int i = 0; i < kPoints; ++i) points.emplace_back(i, 500 + 400 * std::sin(i / 60.0) * std::cos(i / 370.0));
  return points;
}

// The image is a member, so it outlives the destructor's body, where the context made over it is
// deleted.
struct BackBuffer {
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = nullptr;
  DrawPort port{};
  BackBuffer() {
    image.fill(Qt::white);
    dc = CreateDeviceContext(&image);
    InitDrawPort(&port, dc);
    port.PaintRect = port.LineClipRect = PortRect{0, 0, kWidth, kHeight};
    SetPortMode(kPortModeGraphics, &port);
  }
  ~BackBuffer() {
    // Teardown reverses the setup: the port was initialised with the context, so its graphics
    // holder goes first.
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
  }
};

void BM_StrokePolylinePlotWidth(benchmark::State& state) {
  BackBuffer buffer;
  std::vector<QPointF> points = Curve();
  float width = LineWeightTable[kPlotWeight].PenWidth;
  // Buffer and points are made before the loop and stay untimed. The white fill happens only once,
  // so later passes stroke over the earlier result.
  for (auto _ : state) StrokePolyline(&buffer.port, points.data(), kPoints, width, 1.0f, 2, 0x0000FF);
}
BENCHMARK(BM_StrokePolylinePlotWidth)->Unit(benchmark::kMillisecond);

void BM_CurveRunPlotWidth(benchmark::State& state) {
  BackBuffer buffer;
  std::vector<QPointF> points = Curve();
  for (auto _ : state) {
    // A new zeroed builder for each pass keeps run state from carrying over from the pass before.
    CurveRunBuilder builder{};
    builder.Port = &buffer.port;
    builder.Colour = 0x0000FF;
    builder.Opacity = 1.0f;
    builder.LineWeight = kPlotWeight;
    builder.Style = 2;
    for (int i = 0; i < kPoints; ++i)
      CurveRunPoint(&builder, CurveSample{points[i].x(), points[i].y(), i == 0 ? 1u : 2u, 0});
    // Flushing inside the loop counts the points still held in the builder towards the pass.
    FlushCurveRun(&builder);
  }
}
BENCHMARK(BM_CurveRunPlotWidth)->Unit(benchmark::kMillisecond);

void BM_CosmeticPenWidth1(benchmark::State& state) {
  BackBuffer buffer;
  std::vector<QPointF> points = Curve();
  QPainter* painter = DeviceContextPainter(buffer.dc);
  painter->setRenderHint(QPainter::Antialiasing, true);
  QPen pen(QColor(255, 0, 0), 1);
  // A cosmetic pen keeps its width in device pixels whatever the painter's transform.
  pen.setCosmetic(true);
  for (auto _ : state) {
    painter->setPen(pen);
    painter->drawPolyline(points.data(), kPoints);
  }
}
BENCHMARK(BM_CosmeticPenWidth1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
