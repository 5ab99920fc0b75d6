// The end handles of point curves: finding the handle under the pointer, dragging an end to change the
// curve's range, and the undo record of the range.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/engine_memory.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/graphs/plot_continuity.h"
#include "kinds/graphs/plots.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/undo_log.h"

namespace {

// Reach in pixels along each axis, both edges included: a handle at (100, 50) answers for x from
// 96 to 104 and y from 46 to 54.
constexpr int kHandleReach = 4;

// The end sample of an end (1 the first, 2 the last) of a point curve; false without one.
bool EndSample(const GObj* plot, int end, PointSample* out) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  // Coloured samples carry 4 bytes ahead of the point data, so the PointSample starts at offset 4
  // of each record; the stride test below makes sure that a record is long enough for both.
  const uint32_t offset = g.colouredSamples ? 4 : 0;
  if (!g.samples || g.sampleCount <= 0 || g.sampleClass != ObjClass::kPoint || g.sampleStride < offset + sizeof *out)
    return false;
  const int32_t index = end == 1 ? 0 : g.sampleCount - 1;
  // Copied bytewise because a record with the 4-byte prefix need not be aligned for the doubles in
  // it.
  std::memcpy(out, g.samples + size_t(index) * g.sampleStride + offset, sizeof *out);
  return true;
}

Point16 Rounded(const PointSample& s) { return {ToSketchCoord(s.x), ToSketchCoord(s.y)}; }

// The drag of one end: where it started, the pixel direction along which the parameter grows and the
// parameter change per pixel, the range at the start, and the plot with its dependents.
struct PlotEndDrag {
  EndHandleDrag operations;  // first: the arrow tool holds the drag by it
  // A handle, not a pointer: MoveEnd looks the plot up on every move and does nothing when the
  // handle no longer leads to an object.
  GObjHandle plot;
  int end;
  Point16 start;
  PointD along;
  double perPixel;
  double range[2];
  GObj** dependents;
};

// Each move starts again from the range saved at the beginning, so rounding does not add up over a
// long drag. The whole pointer distance counts, and the direction only gives the sign: with
// perPixel 0.01, a move of (3, 4) is 5 pixels and shifts the end by +0.05 or −0.05.
void MoveEnd(EndHandleDrag* base, int16_t x, int16_t y) {
  auto* drag = reinterpret_cast<PlotEndDrag*>(base);
  GObj* plot = GObjOfHandle(drag->plot);
  if (!plot) return;
  const double mx = x - drag->start.x, my = y - drag->start.y;
  const double d = std::hypot(mx, my);
  if (d == 0) return;
  PlotGeometry& g = PlotGeometryOf(plot);
  g.rangeStart = drag->range[0];
  g.rangeEnd = drag->range[1];
  double delta = d * drag->perPixel;
  if (mx * drag->along.x + my * drag->along.y < 0) delta = -delta;
  (drag->end == 1 ? g.rangeStart : g.rangeEnd) += delta;
  // The dragged end has passed the other one. A one-ended plot collapses to an empty range at its
  // start; otherwise the ends trade places, so that dragging the start of 0..10 by 12 gives
  // 10..12. The saved range is untouched, so dragging back undoes the exchange.
  if (g.rangeEnd < g.rangeStart) {
    if (g.plotEnds == PathEndCount::kOneEnd)
      g.rangeEnd = g.rangeStart;
    else
      std::swap(g.rangeStart, g.rangeEnd);
  }
  RecomputeChain(nullptr, 0, drag->dependents);
}

// Releases everything the drag owns; the pointer is dead afterwards. The range stays as the last
// move left it.
void EndDrag(EndHandleDrag* base) {
  auto* drag = reinterpret_cast<PlotEndDrag*>(base);
  std::free(drag->dependents);
  std::free(drag);
}

}  // namespace

int HitLocusEndpoint(const GObj* plot, int16_t x, int16_t y) {
  const PlotGeometry& g = PlotGeometryOf(plot);
  if (!g.endsDraggable || !plot->defined) return 0;
  // The first end is tried first and wins where both handles lie within reach.
  for (int end = 1; end <= 2; ++end) {
    PointSample sample;
    if (g.endStates[end - 1] != 2 || !EndSample(plot, end, &sample)) continue;
    const Point16 at = Rounded(sample);
    if (std::abs(at.x - x) <= kHandleReach && std::abs(at.y - y) <= kHandleReach) return end;
  }
  return 0;
}

EndHandleDrag* BeginPlotEndpointDrag(GObj* plot, int end, int16_t x, int16_t y) {
  // A caller that already knows the end passes 1 or 2; with another value the pointer position
  // decides.
  if (end != 1 && end != 2) end = HitLocusEndpoint(plot, x, y);
  PointSample sample;
  if ((end != 1 && end != 2) || !EndSample(plot, end, &sample)) return nullptr;
  auto* drag = static_cast<PlotEndDrag*>(EngineAlloc(sizeof(PlotEndDrag), AllocZeroFill));
  if (!drag) return nullptr;
  const PlotGeometry& g = PlotGeometryOf(plot);
  drag->operations = {MoveEnd, EndDrag};
  drag->plot = plot->handle;
  drag->end = end;
  drag->start = Rounded(sample);
  drag->range[0] = g.rangeStart;
  drag->range[1] = g.rangeEnd;
  // Half the mean sample spacing: a range of 0..10 with 100 samples gives 0.05. The search takes
  // it by address, so the scale below uses whatever value it holds afterwards.
  double h = (g.rangeEnd - g.rangeStart) / (2.0 * g.sampleCount);
  PointD a{}, b{};
  if (!PlotEndSearch(plot, &h, sample.t, &a, &b)) {
    std::free(drag);
    return nullptr;
  }
  drag->along = {a.x - b.x, a.y - b.y};
  const double length = std::hypot(drag->along.x, drag->along.y);
  // The two points count as 2h apart in the parameter: h = 0.05 and 4 pixels between them give
  // 0.025 per pixel. Coinciding points give 0, which the next test refuses.
  drag->perPixel = length > 0 ? 2 * h / length : 0;
  // The undo record comes last in the condition, so an unusable scale leaves no entry in the log.
  if (drag->perPixel == 0 || !std::isfinite(drag->perPixel) || RecordPlotRangeUndo(plot) != kResultOk) {
    std::free(drag);
    return nullptr;
  }
  drag->dependents = DependentsArray(plot);
  if (!drag->dependents) {
    std::free(drag);
    return nullptr;
  }
  return &drag->operations;
}

void WritePlotRangeRecord(GObj* plot, const double range[2], uint8_t** cursor) {
  WriteUndoRecordHeader(kUndoResizePlot, kPlotRangeRecordSize, cursor);
  // The zero word fills the record up to byte 8, where SwapPlotRangeUndo expects the two doubles.
  const uint32_t words[2] = {plot->handle, 0};
  std::memcpy(*cursor, words, sizeof words);
  std::memcpy(*cursor + sizeof words, range, 2 * sizeof(double));
  *cursor += kPlotRangeRecordSize;
}

// Stores the range as it stands now, so it has to be called before the range is changed.
int RecordPlotRangeUndo(GObj* plot) {
  uint8_t* cursor = nullptr;
  UndoEntry* entry =
      NewUndoEntry({kUndoResizePlot, UndoGenusCode(plot->genus, false)}, 1, kPlotRangeRecordSize, &cursor);
  if (!entry) return kResultOutOfMemory;
  const PlotGeometry& g = PlotGeometryOf(plot);
  const double range[2] = {g.rangeStart, g.rangeEnd};
  WritePlotRangeRecord(plot, range, &cursor);
  CommitUndoEntry(entry, 0);
  return kResultOk;
}

// Exchanges the stored range with the plot's own, so the same record serves undo and then redo. A
// short record, a dead handle or an object that is no plot is passed over and still answers
// kResultOk.
ResultCode SwapPlotRangeUndo(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kPlotRangeRecordSize) return kResultOk;
  uint32_t handle;
  std::memcpy(&handle, payload, sizeof handle);
  GObj* plot = GObjOfHandle(handle);
  if (!plot || plot->classIndex != ObjClass::kPlot) return kResultOk;
  PlotGeometry& g = PlotGeometryOf(plot);
  double range[2];
  std::memcpy(range, payload + 8, sizeof range);
  const double mine[2] = {g.rangeStart, g.rangeEnd};
  std::memcpy(payload + 8, mine, sizeof mine);
  g.rangeStart = range[0];
  g.rangeEnd = range[1];
  RecomputeDependents(plot);
  return kResultOk;
}

UndoRecordOps PlotRangeUndoOps() { return {SwapPlotRangeUndo, nullptr}; }
