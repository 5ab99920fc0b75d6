/*
 * Works out where tick marks and labels fall along an axis and how the label numbers read.
 * BeginAxisTickWalk turns a visible range into a first minor index, a step count and the phases
 * within the major and label cycles; indices count from the origin and fall as the coordinate
 * rises. TickLabelCacheEntry keeps label extents in a sliding window inside the axis's own
 * geometry, so they last between calls. PrintTickNumber and PiFraction need no axis and turn plain
 * values into text or a reduced fraction.
 */
#include "kinds/axis_ticks.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "foundation/list_heap.h"
#include "kinds/coordinate_systems.h"
#include "model/object_list.h"

namespace {

constexpr int64_t kLargestDenominator = 72;

bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

double RoundHalfUp(double v) { return std::floor(v + 0.5); }

// A C++ remainder takes the sign of a, so -3 in a cycle of 5 gives -3; adding the cycle makes it
// 2. A cycle of zero or less gives 0 instead of a division by zero.
int32_t NonNegativeRemainder(int32_t a, int32_t m) {
  if (m <= 0) return 0;
  int32_t r = a % m;
  return r < 0 ? r + m : r;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return !tail.empty() && s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int32_t BeginAxisTickWalk(GObj* axis, int16_t low, int16_t high, TickWalk* walk) {
  RefreshAxisTicks(axis);
  const AxisGeometry& a = AxisGeometryOf(axis);
  *walk = TickWalk{};
  walk->polarGrid = static_cast<uint32_t>(AxisHasPolarGrid(axis));
  walk->cross = RoundHalfUp(a.horizontal ? a.originY : a.originX);
  const double along = RoundHalfUp(a.horizontal ? a.originX : a.originY);
  const int half = (a.horizontal ? a.labelWidth : a.labelHeight) / 2;
  walk->low = static_cast<int16_t>(std::max(-32768, low - half));
  walk->high = static_cast<int16_t>(std::min(32767, high + half));
  walk->tickFrom = walk->cross - kTickHalfLength;
  walk->tickTo = walk->cross + kTickHalfLength;
  // With the origin at 100, a step of 10 and a widened range of 0 to 200, first is 10, last is -10
  // and the walk takes 20 steps.
  const double first = std::floor((along - walk->low) / a.minorStep);
  const double last = std::floor((along - walk->high) / a.minorStep);
  // A zero step makes these infinite or NaN, and the difference of two indices that fit can still
  // be too large; the indices then stay 0.
  if (!FitsInt32(first) || !FitsInt32(last) || !FitsInt32(first - last)) return 0;
  walk->firstIndex = static_cast<int32_t>(first);
  walk->stepCount = static_cast<int32_t>(first - last);
  walk->majorPhase = NonNegativeRemainder(walk->firstIndex, a.minorPerMajor);
  walk->labelPhase = NonNegativeRemainder(walk->firstIndex, a.minorPerLabel);
  return a.minorPerLabel > 0 ? walk->firstIndex / a.minorPerLabel : 0;
}

// The reference points into the axis, so a later call that moves the window changes what it refers
// to.
LabelExtent& TickLabelCacheEntry(GObj* axis, int32_t j) {
  AxisGeometry& a = AxisGeometryOf(axis);
  const int64_t i = int64_t(j) - a.labelCacheBase;
  if (i >= 0 && i < kLabelExtentWindow) return a.labelExtentCache[i];
  const int64_t base = int64_t(j) - kLabelExtentWindow / 2;
  LabelExtent moved[kLabelExtentWindow] = {};
  for (int n = 0; n < kLabelExtentWindow; ++n) {
    const int64_t old = base + n - a.labelCacheBase;
    if (old >= 0 && old < kLabelExtentWindow) moved[n] = a.labelExtentCache[old];
  }
  std::copy(std::begin(moved), std::end(moved), a.labelExtentCache);
  a.labelCacheBase = static_cast<int32_t>(base);
  return a.labelExtentCache[kLabelExtentWindow / 2];
}

int AxisHasPolarGrid(const GObj* axis) {
  uint32_t count = 0;
  const uint32_t* children = ListElements(axis->children, &count);
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* child = GObjOfHandle(children[i]);
    if (!child || child->classIndex != ObjClass::kCoordinateSystem) continue;
    if (CoordinateSystemOf(child).gridForm != kGridPolar) return 0;
    any = true;
  }
  return any ? 1 : 0;
}

void PrintTickNumber(double value, int digits, bool scientific, std::string* mantissa, std::string* exponent) {
  char text[400];
  std::snprintf(text, sizeof text, scientific ? "%.*e" : "%.*f", digits, value);
  std::string m = text, e;
  if (scientific) {
    const size_t at = m.find_last_of("eE");
    if (at != std::string::npos) {
      std::string raw = m.substr(at + 1);
      m.erase(at);
      bool negative = !raw.empty() && raw[0] == '-';
      size_t start = raw.find_first_not_of("+-0");
      e = start == std::string::npos ? "0" : raw.substr(start);
      if (negative && e != "0") e.insert(e.begin(), '-');
    }
  }
  // snprintf writes the locale's separator, so the same one is looked up here; a number printed
  // without one is not trimmed, and 100 keeps its zeros.
  const std::string separator = std::localeconv()->decimal_point ? std::localeconv()->decimal_point : ".";
  if (m.find(separator) != std::string::npos) {
    while (!m.empty() && m.back() == '0') m.pop_back();
    if (EndsWith(m, separator)) m.erase(m.size() - separator.size());
  }
  *mantissa = m;
  *exponent = e;
}

void ReduceFraction(int64_t* numerator, int64_t* denominator) {
  int64_t a = *numerator, b = *denominator;
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  if (a > 1) {
    *numerator /= a;
    *denominator /= a;
  }
}

int PiFraction(double f, double step, int32_t k, int64_t* numerator, int64_t* denominator) {
  if (!(step <= f) || k == 0) return 0;
  // The quarter lets a ratio a little short of a whole number count as whole: 11.8 steps per pi
  // give 12, and k = 8 then reduces from 8/12 to 2/3.
  const double d = std::floor(f / step + 0.25);
  if (!(d >= 1 && d <= std::numeric_limits<int32_t>::max())) return 0;
  int64_t n = std::llabs(int64_t(k)), den = static_cast<int64_t>(d);
  ReduceFraction(&n, &den);
  *numerator = k < 0 ? -n : n;
  *denominator = den;
  return den <= kLargestDenominator ? 1 : 0;
}
