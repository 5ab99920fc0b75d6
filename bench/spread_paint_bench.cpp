// Painting a user's large page, the spread document of 100,000 objects (spread_document.h: figures of points,
// segments, circles and grey translucent interiors made by the object factory in the page's default styles,
// labels shown), whole into a back buffer as the view paints it; against a program that draws the same figures
// with QPainter alone, as a C++ programmer would write it: a walk of the page per layer (interiors, then lines
// and circles, then points, then labels), a pen or brush made when the colour changes, the label texts drawn
// with one font at the labels' places. The two alternate in one run, on the same engine state, each into its
// own buffer of the same size; the times are the process's processor time (Qt's own worker threads included)
// and the wall clock. Counters: the medians of each, the ratio of the medians, and the lowest and highest of the
// ratios of the iterations (each pair side by side). The goal: the program within 1.3x of Qt alone. Qt hands
// each translucent fill of many spans to its worker threads, which the program's fills avoid; Qt alone with
// the interiors filled opaque, which it does on its own thread, is timed beside them as the stricter
// yardstick. The share of pixels that differ between the program's picture and Qt's is counted as well (the
// label fonts differ), to show that both draw the same figures.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/back_buffer.h"
#include "bench/gui_benchmarks.h"
#include "bench/series_counters.h"
#include "bench/spread_document.h"
#include "model/class_part_heads.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "render/stroke_tables.h"
#include "storage/engine_start.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"

namespace {

constexpr int kWidth = 1024, kHeight = 700;
constexpr int kObjects = 100000;

double ProcessCpuMilliseconds() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

struct Times {
  double cpu = 0, wall = 0;
};

template <typename Work>
Times Timed(Work work) {
  const auto started = std::chrono::steady_clock::now();
  const double cpuFrom = ProcessCpuMilliseconds();
  work();
  return {ProcessCpuMilliseconds() - cpuFrom,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count()};
}

// The spread page with the engine started as the program starts it.
struct Page {
  QTemporaryDir home;
  SketchDocument* document = nullptr;
  Sketch* sketch = nullptr;

  Page() {
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    if (!StartEngine()) std::abort();
    document = BuildSpreadDocument(kObjects);
    sketch = DocumentPage(document, 0);
    if (!sketch) std::abort();
    sketch->windowRect = {0, 0, kWidth - 1, kHeight - 1};
  }
};

Page& ThePage() {
  static Page page;
  return page;
}

QColor ColourOf(uint32_t colorref, double opacity) {
  return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF), int(opacity * 255.0));
}

// The same figures drawn with QPainter alone; with opaqueInteriors, the interiors are filled opaque (Qt hands
// no opaque fill to its worker threads: the stricter yardstick, though the picture differs).
void PaintWithQtAlone(const Sketch* sketch, QImage* image, bool opaqueInteriors = false) {
  image->fill(Qt::white);
  QPainter painter(image);
  painter.setRenderHint(QPainter::Antialiasing);
  auto walk = [&](auto draw) {
    for (const GObj* o = sketch->firstObject; o; o = o->next)
      if (o->hiddenState == kShown) draw(o);
  };
  // Interiors.
  painter.setPen(Qt::NoPen);
  QColor fill;
  walk([&](const GObj* o) {
    if (o->classIndex != ObjClass::kPolygon) return;
    const PolygonHead& g = *PolygonHeadOf(o);
    const QColor colour = ColourOf(o->colour, opaqueInteriors ? 1.0 : o->fillOpacity);
    if (colour != fill) painter.setBrush(fill = colour);
    QPointF points[16];
    const int count = std::min<int>(g.count, 16);
    for (int i = 0; i < count; ++i) points[i] = QPointF(g.screenVertices[i].x, g.screenVertices[i].y);
    painter.drawPolygon(points, count, Qt::OddEvenFill);
  });
  // Lines and circles.
  painter.setBrush(Qt::NoBrush);
  QPen pen(Qt::black, 1.0);
  painter.setPen(pen);
  walk([&](const GObj* o) {
    if (o->classIndex != ObjClass::kStraight && o->classIndex != ObjClass::kCircle) return;
    const QColor colour = ColourOf(o->colour, 1.0);
    const double width = LineWeightOf(o->lineWeight).PenWidth;
    if (colour != pen.color() || width != pen.widthF()) {
      pen = QPen(colour, width);
      painter.setPen(pen);
    }
    if (o->classIndex == ObjClass::kStraight) {
      const LineRecord& l = *LineRecordOf(o);
      painter.drawLine(QPointF(l.start.x, l.start.y), QPointF(l.end.x, l.end.y));
    } else {
      const CircleHead& c = *CircleHeadOf(o);
      painter.drawEllipse(QPointF(c.centre.x, c.centre.y), c.radius, c.radius);
    }
  });
  // Points: a dot with its outline.
  QColor dot;
  walk([&](const GObj* o) {
    if (o->classIndex != ObjClass::kPoint) return;
    const PointStyleRecord& style = PointStyleOf(o->pointStyle);
    const QColor colour = ColourOf(o->colour, 1.0);
    if (colour != dot) painter.setBrush(dot = colour);
    if (style.OutlineWidth != pen.widthF() || pen.color() != Qt::black) {
      pen = QPen(Qt::black, style.OutlineWidth);
      painter.setPen(pen);
    }
    const PointD c = PointHeadOf(o)->position;
    painter.drawEllipse(QPointF(c.x, c.y), style.Radius, style.Radius);
  });
  // Labels at their places.
  QFont font;
  font.setPixelSize(16);
  font.setBold(true);
  font.setItalic(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  walk([&](const GObj* o) {
    if (!LabelOf(o)->shown) return;
    Rect16 r{};
    if (!GetLabelRect(const_cast<GObj*>(o), &r)) return;
    int length = 0;
    const char16_t* text = LabelText(LabelOf(o), &length);
    painter.drawText(QPointF(r.left, r.bottom), QString::fromUtf16(text, length));
  });
}

void BM_SpreadPageAgainstQtAlone(benchmark::State& state) {
  Page& page = ThePage();
  CurrentSketchScope current(page.sketch);
  BackBuffer program(kWidth, kHeight);
  QImage alone(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  // Once each before the clocks run: the labels measured, the glyphs cached.
  page.sketch->dirtyRect = {0, 0, kWidth - 1, kHeight - 1};
  program.Paint(page.sketch, nullptr);
  PaintWithQtAlone(page.sketch, &alone);
  QImage opaque(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  std::vector<double> programCpu, aloneCpu, programWall, aloneWall, ratioCpu, ratioWall, opaqueCpu, ratioOpaque;
  for (auto _ : state) {
    const Times p = Timed([&] { program.Paint(page.sketch, nullptr); });
    const Times q = Timed([&] { PaintWithQtAlone(page.sketch, &alone); });
    const Times o = Timed([&] { PaintWithQtAlone(page.sketch, &opaque, true); });
    opaqueCpu.push_back(o.cpu);
    ratioOpaque.push_back(p.cpu / o.cpu);
    programCpu.push_back(p.cpu);
    aloneCpu.push_back(q.cpu);
    programWall.push_back(p.wall);
    aloneWall.push_back(q.wall);
    ratioCpu.push_back(p.cpu / q.cpu);
    ratioWall.push_back(p.wall / q.wall);
  }
  SeriesCounters(state, "program_cpu_ms", programCpu);
  SeriesCounters(state, "qt_alone_cpu_ms", aloneCpu);
  SeriesCounters(state, "program_wall_ms", programWall);
  SeriesCounters(state, "qt_alone_wall_ms", aloneWall);
  state.counters["ratio_cpu"] = Median(programCpu) / Median(aloneCpu);
  SeriesCounters(state, "ratio_cpu_of_iteration", ratioCpu);
  state.counters["ratio_wall"] = Median(programWall) / Median(aloneWall);
  SeriesCounters(state, "ratio_wall_of_iteration", ratioWall);
  SeriesCounters(state, "qt_alone_opaque_interiors_cpu_ms", opaqueCpu);
  state.counters["ratio_cpu_to_opaque_interiors"] = Median(programCpu) / Median(opaqueCpu);
  SeriesCounters(state, "ratio_cpu_to_opaque_interiors_of_iteration", ratioOpaque);
  // Pixels whose colour differs by more than a little in a channel: the fonts and the labels' baselines differ.
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    const QRgb* a = reinterpret_cast<const QRgb*>(program.image.constScanLine(y));
    const QRgb* b = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                              std::abs(qBlue(a[x]) - qBlue(b[x]))});
      if (d > 24) ++differing;
    }
  }
  state.counters["differing_pixels_share"] = double(differing) / double(kWidth * kHeight);
}
BENCHMARK(BM_SpreadPageAgainstQtAlone)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
