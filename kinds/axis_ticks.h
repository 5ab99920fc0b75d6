#pragma once
// The tick walk of an axis over a visible range, the window of label extents, and the numbers of tick
// labels: decimal mantissa and exponent, and reduced fractions of pi.
#include <cstdint>
#include <string>

#include "kinds/axes.h"
#include "model/gobj.h"

// One drawing pass along an axis.
struct TickWalk {
  double cross;  // the axis line's coordinate across the axis
  int16_t low, high;  // the visible range along the axis, widened by half the label extent along it
  double tickFrom, tickTo;
  int32_t firstIndex;  // whole minor steps from low to the origin
  int32_t stepCount;   // minor positions to walk
  int32_t majorPhase;
  int32_t labelPhase;
  uint32_t polarGrid;
};

// Fills the walk over [low, high] along the axis; the label index of the first position, or 0 (with both
// indices 0) when an index does not fit 32 bits.
int32_t BeginAxisTickWalk(GObj* axis, int16_t low, int16_t high, TickWalk* walk);

// The window entry of label index j, moving the window to centre j when it lies outside; entries still
// inside the moved window keep their contents.
LabelExtent& TickLabelCacheEntry(GObj* axis, int32_t j);

// 1 when the axis has a coordinate-system child and every such child has a polar grid.
int AxisHasPolarGrid(const GObj* axis);

// The number printed with digits after the decimal separator, plain or scientific, trailing zeros and a
// trailing separator removed; the exponent without its plus sign and leading zeros (empty when plain).
void PrintTickNumber(double value, int digits, bool scientific, std::string* mantissa, std::string* exponent);

// Reduces the fraction by the greatest common divisor of its terms (both positive).
void ReduceFraction(int64_t* numerator, int64_t* denominator);
// The label at minor index k as a reduced fraction of pi, for pixels per pi unit f and minor step; 1 when
// the denominator is below 73.
int PiFraction(double f, double step, int32_t k, int64_t* numerator, int64_t* denominator);
