/*
 * Holds the pixel-sized measures in one global record and rewrites them from a table of defaults.
 * Each table row points at one field of the record, integer or real, and carries its screen value
 * and the rule by which it is rescaled. Resetting applies factor 1 to the rows, and rescaling
 * picks the factor by rule. Both start from the default and not from the present value, so
 * repeated rescaling does not compound.
 */
#include "render/drawing_metrics.h"

#include <cmath>

#include "render/print_layout.h"

// Repeats the defaults of the table below so that the record is usable before a reset; a changed
// default belongs in both places.
DrawingMetricsRecord DrawingMetrics = {
    {1, 2, 3, 5}, 5, 2, 3.5, 35, 500, 15, 2, {5, 5, 5, 1, 1, 1, 3, 0, 1}, 4, 2, 4, 2, 1, 6, 2};

namespace {

enum class Rescale { ByScale, ByScaleSquared, ByResolution };

struct MetricRow {
  int32_t* integer;  // one of the two is set
  double* real;
  double defaultValue;
  Rescale rescale;
};

DrawingMetricsRecord& M = DrawingMetrics;

// Row order is the index order of DrawingMetricValue. With fewer rows than the count, the rest
// would be zero-filled and SetMetric would write through a null pointer.
const MetricRow kMetricRows[kDrawingMetricCount] = {
    {&M.TextRuleWidths[0], nullptr, 1, Rescale::ByScale},
    {&M.TextRuleWidths[1], nullptr, 2, Rescale::ByScale},
    {&M.TextRuleWidths[2], nullptr, 3, Rescale::ByScale},
    {&M.TextRuleWidths[3], nullptr, 5, Rescale::ByScale},
    {&M.TickHalfLength, nullptr, 5, Rescale::ByResolution},
    {&M.SpareLength, nullptr, 2, Rescale::ByResolution},
    {nullptr, &M.TickStepMin, 3.5, Rescale::ByScale},
    {nullptr, &M.GridStepMin, 35, Rescale::ByScale},
    {nullptr, &M.PolarCellArea, 500, Rescale::ByScaleSquared},
    {nullptr, &M.PolarStepMin, 15, Rescale::ByScale},
    {&M.LabelGap, nullptr, 2, Rescale::ByScale},
    {&M.ButtonMetrics[0], nullptr, 5, Rescale::ByScale},
    {&M.ButtonMetrics[1], nullptr, 5, Rescale::ByScale},
    {&M.ButtonMetrics[2], nullptr, 5, Rescale::ByScale},
    {&M.ButtonMetrics[3], nullptr, 1, Rescale::ByScale},
    {&M.ButtonMetrics[4], nullptr, 1, Rescale::ByScale},
    {&M.ButtonMetrics[5], nullptr, 1, Rescale::ByScale},
    {&M.ButtonMetrics[6], nullptr, 3, Rescale::ByScale},
    {&M.ButtonMetrics[7], nullptr, 0, Rescale::ByScale},
    {&M.ButtonMetrics[8], nullptr, 1, Rescale::ByScale},
    {&M.TextMarginX, nullptr, 4, Rescale::ByScale},
    {&M.TextMarginY, nullptr, 2, Rescale::ByScale},
    {&M.OtherTextMarginX, nullptr, 4, Rescale::ByScale},
    {&M.OtherTextMarginY, nullptr, 2, Rescale::ByScale},
    {&M.TableLineWidth, nullptr, 1, Rescale::ByScale},
    {&M.TableCellMarginX, nullptr, 6, Rescale::ByScale},
    {&M.TableCellMarginY, nullptr, 2, Rescale::ByScale},
};

// floor(v + 0.5) kept inside the 32-bit range (NaN gives 0).
int32_t RoundMetric(double v) {
  // Only NaN differs from itself. It and out-of-range values are handled before the cast, which is
  // undefined for them.
  if (!(v == v)) return 0;
  double rounded = std::floor(v + 0.5);
  if (rounded >= 2147483647.0) return 2147483647;
  if (rounded <= -2147483648.0) return -2147483647 - 1;
  return int32_t(rounded);
}

void SetMetric(const MetricRow& row, double factor) {
  double value = row.defaultValue * factor;
  if (row.integer) {
    *row.integer = RoundMetric(value);
  } else {
    *row.real = value;
  }
}

}  // namespace

double DrawingMetricValue(int index) {
  if (index < 0 || index >= kDrawingMetricCount) return 0;
  const MetricRow& row = kMetricRows[index];
  return row.integer ? double(*row.integer) : *row.real;
}

void ResetDrawingMetrics() {
  for (const MetricRow& row : kMetricRows) SetMetric(row, 1.0);
}

// At scale 2 the polar cell area goes from 500 to 2000; at resolution 600 over a screen of 96 the
// tick half-length 5 becomes 31.25, stored as 31.
void RescaleDrawingMetrics(int32_t resolution) {
  double scale = PrintScale();
  RebuildStrokeWidths(scale);
  int32_t screen = PrintScreenResolution();
  double resolutionRatio = screen > 0 ? double(resolution) / screen : 1.0;
  for (const MetricRow& row : kMetricRows) {
    switch (row.rescale) {
      case Rescale::ByScale:
        SetMetric(row, scale);
        break;
      case Rescale::ByScaleSquared:
        SetMetric(row, scale * scale);
        break;
      case Rescale::ByResolution:
        SetMetric(row, resolutionRatio);
        break;
    }
  }
}
