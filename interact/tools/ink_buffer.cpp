#include "interact/tools/ink_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/host_services.h"
#include "model/engine_defaults.h"
#include "model/selection.h"

namespace {

// The marker-ink preference's value that asks for brush strokes.
constexpr int32_t kBrushInk = 1;
constexpr double kCoordinateLimit = 30000;

InkBuffer gInk = {{}, 0, kEmptyRect16, kEmptyRect16, 0, 0, 0, kEmptyRect16, 0, 0};

int16_t Pixel(float v) {
  return static_cast<int16_t>(std::clamp(std::floor(double(v) + 0.5), -kCoordinateLimit, kCoordinateLimit));
}

void TakeIn(Rect16* bounds, const float p[2]) {
  const int16_t x = Pixel(p[0]), y = Pixel(p[1]);
  RectUnion(*bounds, Rect16{x, y, x, y});
}

// The tangent at point k: a quarter of the chord through its neighbours inside, the end chord at the ends.
void Tangent(const InkBuffer& b, int32_t k, float out[2]) {
  const InkPoint* p = b.points;
  const int32_t last = b.count - 1;
  if (k == 0) {
    out[0] = p[1].x - p[0].x;
    out[1] = p[1].y - p[0].y;
  } else if (k == last) {
    out[0] = p[last].x - p[last - 1].x;
    out[1] = p[last].y - p[last - 1].y;
  } else {
    out[0] = (p[k + 1].x - p[k - 1].x) * 0.25f;
    out[1] = (p[k + 1].y - p[k - 1].y) * 0.25f;
  }
}

// The curve of segment i (from point i to point i + 1) into the iterator's end and control points and width.
void MakeSegment(const InkBuffer& b, int32_t i, InkSegmentIterator* it) {
  const InkPoint& p = b.points[i];
  const InkPoint& q = b.points[i + 1];
  float tp[2], tq[2];
  Tangent(b, i, tp);
  Tangent(b, i + 1, tq);
  it->start[0] = p.x;
  it->start[1] = p.y;
  it->first[0] = p.x + tp[0] / 3;
  it->first[1] = p.y + tp[1] / 3;
  it->second[0] = q.x - tq[0] / 3;
  it->second[1] = q.y - tq[1] / 3;
  it->end[0] = q.x;
  it->end[1] = q.y;
  it->width = (p.pressure + q.pressure) / 2;
}

void TakeInSegments(const InkBuffer& b, int32_t from, int32_t to, Rect16* bounds) {
  InkSegmentIterator it{};
  for (int32_t i = from; i < to; ++i) {
    MakeSegment(b, i, &it);
    for (const float* corner : {it.start, it.first, it.second, it.end}) TakeIn(bounds, corner);
  }
}

// A segment is settled once the point after its end exists: the tangents at its two ends no longer change.
// With count points, segments 0 .. count - 3 are settled.
void SettleSegments(InkBuffer& b) {
  const int32_t settled = std::max(0, b.count - 2);
  TakeInSegments(b, b.settledSegments, settled, &b.settledBounds);
  b.settledSegments = std::max(b.settledSegments, settled);
  b.keptPoints = b.count;
}

void ForgetKeptBounds(InkBuffer& b) {
  b.settledBounds = kEmptyRect16;
  b.settledSegments = 0;
  b.keptPoints = 0;
}

void GrowByMargin(Rect16* bounds) {
  if (RectIsEmpty(*bounds)) return;
  bounds->left = static_cast<int16_t>(bounds->left - kInkBoundsMargin);
  bounds->top = static_cast<int16_t>(bounds->top - kInkBoundsMargin);
  bounds->right = static_cast<int16_t>(bounds->right + kInkBoundsMargin);
  bounds->bottom = static_cast<int16_t>(bounds->bottom + kInkBoundsMargin);
}

// One point alone gives its own pixel.
bool OnePointBounds(const InkBuffer& buffer, Rect16* bounds) {
  if (buffer.count != 1) return false;
  const float p[2] = {buffer.points[0].x, buffer.points[0].y};
  TakeIn(bounds, p);
  return true;
}

}  // namespace

InkBuffer& CurrentInkBuffer() { return gInk; }

void AddInkPoint(InkPoint point) {
  InkBuffer& b = gInk;
  // The kept bounds stand for the points before this one unless the oldest point went or the buffer was
  // changed another way; then they are made afresh.
  const bool kept = b.keptPoints == b.count && b.count < kInkBufferCapacity;
  if (b.count >= kInkBufferCapacity) {
    std::memmove(b.points, b.points + 1, sizeof(InkPoint) * (kInkBufferCapacity - 1));
    b.count = kInkBufferCapacity - 1;
  }
  b.points[b.count++] = point;
  if (!kept) ForgetKeptBounds(b);
  SettleSegments(b);
  ++b.strokePoints;
  if (!RectIsEmpty(b.strokeBounds)) InvalidateRectArea(&b.strokeBounds);
  Rect16 bounds{};
  GetInkBounds(b, &bounds);
  RectUnion(b.strokeBounds, bounds);
  if (!RectIsEmpty(b.strokeBounds)) InvalidateRectArea(&b.strokeBounds);
}

void StartInkStroke() {
  gInk.count = 0;
  ForgetKeptBounds(gInk);
  gInk.strokePoints = 0;
  gInk.strokeBounds = kEmptyRect16;
}

InkSegmentIterator BeginInkSegments(const InkBuffer& buffer) {
  InkSegmentIterator it{};
  it.buffer = &buffer;
  it.index = -1;
  it.bounds = kEmptyRect16;
  return it;
}

bool NextInkSegment(InkSegmentIterator* it) {
  const InkBuffer& b = *it->buffer;
  const int32_t i = ++it->index;
  if (i >= b.count - 1) return false;
  MakeSegment(b, i, it);
  for (const float* corner : {it->start, it->first, it->second, it->end}) TakeIn(&it->bounds, corner);
  return true;
}

void GetInkBounds(const InkBuffer& buffer, Rect16* out) {
  if (buffer.keptPoints != buffer.count) {
    WalkInkBounds(buffer, out);
    return;
  }
  Rect16 bounds = kEmptyRect16;
  if (!OnePointBounds(buffer, &bounds)) {
    bounds = buffer.settledBounds;
    TakeInSegments(buffer, buffer.settledSegments, buffer.count - 1, &bounds);
  }
  GrowByMargin(&bounds);
  *out = bounds;
}

void WalkInkBounds(const InkBuffer& buffer, Rect16* out) {
  Rect16 bounds = kEmptyRect16;
  if (!OnePointBounds(buffer, &bounds)) {
    InkSegmentIterator it = BeginInkSegments(buffer);
    while (NextInkSegment(&it)) {
    }
    bounds = it.bounds;
  }
  GrowByMargin(&bounds);
  *out = bounds;
}

void SetInkPhase(int phase) {
  switch (phase) {
    case InkPhase::kBegin:
      gInk.strokeBounds = gInk.drawnBounds = kEmptyRect16;
      gInk.inkMode = LivePreferences().markerInk == kBrushInk ? 1 : 0;
      break;
    case InkPhase::kCollectOn:
      gInk.collecting = 1;
      break;
    case InkPhase::kCollectOff:
      gInk.collecting = 0;
      break;
    default:
      break;
  }
  Host().HandleInkStroke(phase);
}
