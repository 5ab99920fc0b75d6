/*
 * Stroke sizes are looked up by index in two mutable tables that are copies of constant screen
 * records. ScaleStrokeWidths rebuilds both from those constants, so repeated scaling does not
 * accumulate. Lookups return references into the tables, so a reference held across a rescale
 * shows the new values.
 */
#include "render/stroke_tables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr LineWeightRecord kScreenLineWeights[kStrokeTableSize] = {
    {0.5f, 2.0f, 6.0f, 2, 0, 2.0f, 2, 0.5f},
    {1.0f, 2.0f, 6.5f, 2, 0, 2.0f, 2, 1.0f},
    {3.0f, 2.5f, 8.0f, 3, 0, 3.0f, 3, 3.0f},
    {5.0f, 3.5f, 12.0f, 4, 0, 4.0f, 2, 5.0f},
};

constexpr PointStyleRecord kScreenPointStyles[kStrokeTableSize] = {
    {1.5f, 0.0f, 1.0f, 1.0f, 1, 16.0f, 2.0f},
    {2.0f, 1.0f, 1.5f, 1.5f, 2, 20.0f, 2.5f},
    {4.0f, 1.25f, 2.0f, 2.25f, 3, 24.0f, 3.0f},
    {6.0f, 1.5f, 3.0f, 3.0f, 2, 30.0f, 4.0f},
};

// Half extent of a point style: its radius and half its outline; of a line weight: the larger of its end dot
// and arrow, or half the pen when the pen is wider than both.
double HalfExtent(const PointStyleRecord& p) { return p.Radius + p.OutlineWidth / 2; }
// The last screen record gives max(3.5, 12) = 12; its pen width of 5 is less than twice that, so
// 12 stands.
double HalfExtent(const LineWeightRecord& w) {
  double e = std::max(w.EndDotHalfSize, w.ArrowSize);
  return 2 * e < w.PenWidth ? w.PenWidth / 2 : e;
}

int TableIndex(int32_t word) { return word < 0 ? 0 : word >= kStrokeTableSize ? kStrokeTableSize - 1 : word; }

}  // namespace

// Both tables start with the screen values, so lookups work before any scaling.
LineWeightRecord LineWeightTable[kStrokeTableSize] = {kScreenLineWeights[0], kScreenLineWeights[1],
                                                      kScreenLineWeights[2], kScreenLineWeights[3]};
PointStyleRecord PointStyleTable[kStrokeTableSize] = {kScreenPointStyles[0], kScreenPointStyles[1],
                                                      kScreenPointStyles[2], kScreenPointStyles[3]};

const LineWeightRecord& LineWeightOf(int32_t weight) { return LineWeightTable[TableIndex(weight)]; }
const PointStyleRecord& PointStyleOf(int32_t style) { return PointStyleTable[TableIndex(style)]; }

void ScaleStrokeWidths(double factor) {
  // A zero, negative or non-finite factor would collapse or spoil the sizes, so it counts as 1.
  if (!std::isfinite(factor) || factor <= 0) factor = 1.0;
  for (int i = 0; i < kStrokeTableSize; ++i) {
    PointStyleRecord p = kScreenPointStyles[i];
    p.Radius = float(p.Radius * factor);
    p.OutlineWidth = float(p.OutlineWidth * factor);
    p.RingWidth = float(p.RingWidth * factor);
    p.DotRadius = float(p.DotRadius * factor);
    p.Value5 = float(p.Value5 * factor);
    p.Value6 = float(p.Value6 * factor);
    PointStyleTable[i] = p;

    LineWeightRecord w = kScreenLineWeights[i];
    w.PenWidth = float(w.PenWidth * factor);
    w.EndDotHalfSize = float(w.EndDotHalfSize * factor);
    w.ArrowSize = float(w.ArrowSize * factor);
    w.Value4 = float(w.Value4 * factor);
    // An offset of 3 at factor 4.2 is 12.6 and becomes 13. The cap keeps the value within 16 bits.
    double offset = std::round(w.SelectionOffset * factor);
    w.SelectionOffset = int16_t(offset > 30000 ? 30000 : offset);
    LineWeightTable[i] = w;
  }
}

// With the screen values the largest point style reaches 6 + 0.75 = 6.75 and the largest line
// weight 12, so the result is 12. Rounding up keeps the margin from falling short of a fractional
// extent.
int32_t LargestStrokeExtent() {
  double largest = 0;
  for (int i = 0; i < kStrokeTableSize; ++i)
    largest = std::max({largest, HalfExtent(PointStyleTable[i]), HalfExtent(LineWeightTable[i])});
  return int32_t(std::min(std::ceil(largest), 30000.0));
}
