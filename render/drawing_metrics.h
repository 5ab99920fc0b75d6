#pragma once
// The pixel-sized measures that drawing code reads (rule widths, tick lengths, grid spacing, margins),
// reset to their screen values and rescaled while printing.
#include <cstdint>

struct DrawingMetricsRecord {
  int32_t TextRuleWidths[4];  // minimum line thickness, fraction margin, fraction gap, and a fourth width
  int32_t TickHalfLength;
  int32_t SpareLength;  // kept with the others, read nowhere
  double TickStepMin;
  double GridStepMin;
  double PolarCellArea;
  double PolarStepMin;
  int32_t LabelGap;
  int32_t ButtonMetrics[9];                    // action-button margins and bevel
  int32_t TextMarginX, TextMarginY;            // text objects
  int32_t OtherTextMarginX, OtherTextMarginY;  // the other text-like classes
  int32_t TableLineWidth;
  int32_t TableCellMarginX, TableCellMarginY;
};

extern DrawingMetricsRecord DrawingMetrics;

constexpr int kDrawingMetricCount = 27;
// Metric 0..26 in table order, as a double (integers converted); 0 outside the table.
double DrawingMetricValue(int index);

void ResetDrawingMetrics();
// Rebuilds the stroke widths for PrintScale and sets each metric to its default rescaled by PrintScale
// (or its square, or the ratio of resolution to the screen resolution).
void RescaleDrawingMetrics(int32_t resolution);
