#pragma once
// The tick walk of an axis over a visible range, the window of label extents, the numbers of tick labels
// (decimal mantissa and exponent, reduced fractions of pi), the ten label templates filled with them, the
// measured label boxes and the pick of an axis by one of its labels.
#include <cstdint>
#include <string>

#include "kinds/graphs/axes.h"
#include "model/gobj.h"
#include "model/rect16.h"

struct DrawPort;

// One drawing pass along an axis.
struct TickWalk {
  double cross;       // the axis line's coordinate across the axis
  int16_t low, high;  // the visible range along the axis, widened by half the label extent along it
  double tickFrom, tickTo;
  int32_t firstIndex;  // whole minor steps from low to the origin
  int32_t stepCount;   // minor positions to walk
  int32_t majorPhase;
  int32_t labelPhase;
  uint32_t polarGrid;
};

// Fills the walk over [low, high] along the axis; the label index of the first position, or 0 (with the
// first index 0 and the step count -1: nothing to walk) when an index does not fit 32 bits.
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

// --- label templates and texts (through the formatted-text operations) ---
// Parses the ten templates when they are not parsed yet; 1 when they exist. When one cannot be parsed
// every one is freed and 0 answered.
int BuildTickLabelTemplates(GObj* axis);
// Frees the parsed templates.
void FreeTickLabelTemplates(GObj* axis);
// Marks the parsed templates for layout again (after a style change or for scaled drawing).
void MarkTickLabelTemplatesDirty(GObj* axis);
// The decimal label of the value (negative: the minus template), optionally times pi, with digits after the
// separator, plain or with a power of ten; in pi form the value 1 shows pi alone. The filled template tree,
// or null.
MfsNode* FillDecimalTickLabel(GObj* axis, int digits, bool scientific, bool piForm, double value);
// The label n pi / d (negative n: the minus template); n = 1 shows no number. The filled tree, or null.
MfsNode* FillFractionTickLabel(GObj* axis, int64_t numerator, int64_t denominator);
// The filled label of the tick at minor index k; polar drops the sign. Null without templates.
MfsNode* BuildTickLabelText(GObj* axis, int32_t k, bool polar);
// Lays the tree out (port null: on the desktop) in the tick-label style and stores its box and offsets in
// the entry: right-aligned and centred on a vertical axis's tick, centred below a horizontal one's.
void MeasureTickLabel(GObj* axis, DrawPort* port, MfsNode* tree, LabelExtent* entry);
// The window entry of label index j, made valid; *tree the filled label when it had to be built (else null).
LabelExtent& EnsureTickLabelEntry(GObj* axis, DrawPort* port, int32_t j, MfsNode** tree);
// The largest width and height of sample labels (the extremes of the plain range, plain, scientific and in
// pi form); 1 on success.
int MeasureAxisLabelExtent(GObj* axis, int32_t* width, int32_t* height);
// Draws the label of minor index k with the outer end of its tick at (x, y) at the text opacity; nothing at
// the origin.
void DrawTickLabel(GObj* axis, DrawPort* port, int32_t k, bool polar, double x, double y, float opacity = 1.0f);
// The box of label index j in sketch pixels; 0 for the label at the origin.
int TickLabelRect(GObj* axis, int32_t j, Rect16* rect);
// The label nearest the point along the axis: the offset from the origin, the label's value in axis units
// and its box; 0 at the origin or when the index does not fit 32 bits.
int NearestAxisTickLabel(GObj* axis, Point16 p, double* offset, double* value, Rect16* box);
// 1 when the point lies on the nearest label's box or between it and the axis line; its value.
int HitAxisTickLabel(GObj* axis, Point16 p, double* value);
