/*
 * Works out where an axis has ticks and labels, writes the label texts, and measures, draws and
 * hit-tests them. BeginAxisTickWalk gives the drawing loop its start and phases. Label texts are
 * poured into ten parsed templates that each axis owns and reuses, so a returned tree holds its
 * text only until the same template is filled again. Label sizes are kept in a sliding cache
 * indexed by label number, which drawing and hit-testing share. Functions that use tick geometry
 * directly refresh it first, and the templates must exist before a label can be filled.
 */
#include "kinds/graphs/axis_ticks.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/list_heap.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/object_list.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"

namespace {

constexpr int64_t kLargestDenominator = 72;

// Guards casts to int32_t, which are undefined for NaN, infinities and values out of range.
bool FitsInt32(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

double RoundHalfUp(double v) { return std::floor(v + 0.5); }

int32_t NonNegativeRemainder(int32_t a, int32_t m) {
  if (m <= 0) return 0;
  // The C++ remainder takes the sign of the dividend: -7 % 5 is -2, which becomes 3 here.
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
  // The range grows by half a label at each end, so a label still appears when its tick is just
  // outside the visible part.
  const int half = (a.horizontal ? a.labelWidth : a.labelHeight) / 2;
  walk->low = static_cast<int16_t>(std::max(-32768, low - half));
  walk->high = static_cast<int16_t>(std::min(32767, high + half));
  walk->tickFrom = walk->cross - DrawingMetrics.TickHalfLength;
  walk->tickTo = walk->cross + DrawingMetrics.TickHalfLength;
  // Indices count steps from the origin towards smaller coordinates, so the low edge has the
  // larger one. With the origin at 200, a step of 10 and a widened range from -20 to 620, first is
  // 22, last is -42 and stepCount is 64.
  const double first = std::floor((along - walk->low) / a.minorStep);
  const double last = std::floor((along - walk->high) / a.minorStep);
  // A step of zero gives infinity or NaN and is caught here. The difference is tested too, because
  // two valid indices can lie more than 32 bits apart.
  if (!FitsInt32(first) || !FitsInt32(last) || !FitsInt32(first - last)) {
    walk->stepCount = -1;  // no position to walk
    return 0;
  }
  walk->firstIndex = static_cast<int32_t>(first);
  walk->stepCount = static_cast<int32_t>(first - last);
  // Index 22 with five minor steps per major leaves 2, the number of steps to walk before the
  // first major tick.
  walk->majorPhase = NonNegativeRemainder(walk->firstIndex, a.minorPerMajor);
  walk->labelPhase = NonNegativeRemainder(walk->firstIndex, a.minorPerLabel);
  return a.minorPerLabel > 0 ? walk->firstIndex / a.minorPerLabel : 0;
}

// Returns the cached size of label j, moving the window when j is outside it. The new window has j
// in the middle and keeps the entries that both windows cover, while the others are zeroed and so
// invalid. A window of 8 starting at -4, asked for label 6, would restart at 2 and keep labels 2
// and 3. References obtained before such a move then stand for other labels.
LabelExtent& TickLabelCacheEntry(GObj* axis, int32_t j) {
  AxisGeometry& a = AxisGeometryOf(axis);
  const int64_t i = int64_t(j) - a.labelCacheBase;
  if (i >= 0 && i < kLabelExtentWindow) return a.labelExtentCache[i];
  const int64_t base = int64_t(j) - kLabelExtentWindow / 2;
  // A separate buffer is needed because the old and new windows may overlap.
  LabelExtent moved[kLabelExtentWindow] = {};
  for (int n = 0; n < kLabelExtentWindow; ++n) {
    const int64_t old = base + n - a.labelCacheBase;
    if (old >= 0 && old < kLabelExtentWindow) moved[n] = a.labelExtentCache[old];
  }
  std::copy(std::begin(moved), std::end(moved), a.labelExtentCache);
  a.labelCacheBase = static_cast<int32_t>(base);
  return a.labelExtentCache[kLabelExtentWindow / 2];
}

// Answers 1 only if the axis has at least one coordinate system among its children and all of them
// are polar. A single one of another form decides for 0.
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
  // Large enough for the biggest double in fixed notation, which has 309 digits before the
  // separator. Longer output is cut off by snprintf.
  char text[400];
  std::snprintf(text, sizeof text, scientific ? "%.*e" : "%.*f", digits, value);
  std::string m = text, e;
  if (scientific) {
    const size_t at = m.find_last_of("eE");
    if (at != std::string::npos) {
      std::string raw = m.substr(at + 1);
      m.erase(at);
      bool negative = !raw.empty() && raw[0] == '-';
      // Drops the plus sign and leading zeros and puts a minus back: 0.00125 with three digits
      // prints as 1.250e-03 and ends as mantissa 1.25 and exponent -3. An exponent of only zeros
      // becomes 0.
      size_t start = raw.find_first_not_of("+-0");
      e = start == std::string::npos ? "0" : raw.substr(start);
      if (negative && e != "0") e.insert(e.begin(), '-');
    }
  }
  // The C library prints with the locale's separator, so the same one must be looked for here.
  const std::string separator = std::localeconv()->decimal_point ? std::localeconv()->decimal_point : ".";
  // Zeros are stripped only after a separator. Without this test 100 would shrink to 1.
  if (m.find(separator) != std::string::npos) {
    while (!m.empty() && m.back() == '0') m.pop_back();
    if (EndsWith(m, separator)) m.erase(m.size() - separator.size());
  }
  *mantissa = m;
  *exponent = e;
}

void ReduceFraction(int64_t* numerator, int64_t* denominator) {
  int64_t a = *numerator, b = *denominator;
  // Euclid's algorithm: for 12 and 8 the pair becomes (8, 4), then (4, 0), so both are divided by
  // 4.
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

// Expresses k minor steps as a fraction of the length f that stands for one pi. Fails for the
// origin, for steps longer than f and for reduced denominators above the limit. The outputs may
// already be written in that last case, so callers must go by the result.
int PiFraction(double f, double step, int32_t k, int64_t* numerator, int64_t* denominator) {
  if (!(step <= f) || k == 0) return 0;
  // Adding 0.25 absorbs small errors in the step without rounding freely. With f = 157 and a step
  // of 26.17 the ratio 5.999 becomes 6, so k = 4 gives 4/6, reduced to 2/3. A ratio of 5.5 would
  // become 5.
  const double d = std::floor(f / step + 0.25);
  if (!(d >= 1 && d <= std::numeric_limits<int32_t>::max())) return 0;
  int64_t n = std::llabs(int64_t(k)), den = static_cast<int64_t>(d);
  ReduceFraction(&n, &den);
  *numerator = k < 0 ? -n : n;
  *denominator = den;
  return den <= kLargestDenominator ? 1 : 0;
}

// --- label templates and texts ---

namespace {

// The ten templates: n, -n, m x 10^e and its negative, the same three times pi, and n pi / d with its negative.
constexpr const char* kTickLabelMarkup[kTickLabelTemplateCount] = {
    "<%[0<T''>]>",
    "<H<!103><%[0<T''>]>>",
    "<H<%[0<T''>]><!B7><+<T'10'><%[1<T''>]>>>",
    "<H<!103><%[0<T''>]><!B7><+<T'10'><%[1<T''>]>>>",
    "<H<%[0<T''>]><!70>>",
    "<H<!103><%[0<T''>]><!70>>",
    "<H<%[0<T''>]><!B7><+<T'10'><%[1<T''>]>><!70>>",
    "<H<!103><%[0<T''>]><!B7><+<T'10'><%[1<T''>]>><!70>>",
    "</<H<%[0<T''>]><!70>><%[1<T''>]>>",
    "<H<!103></<H<%[0<T''>]><!70>><%[1<T''>]>>>",
};
// Each index names the positive form, and its negative must follow directly, because the fill
// functions add one for the minus sign.
constexpr int kPlainTemplate = 0, kScientificTemplate = 2, kPiTemplate = 4, kPiScientificTemplate = 6,
              kFractionTemplate = 8;
// Equal to the largest denominator PiFraction accepts, so the fraction sample is measured with the
// longest denominator a label can have.
constexpr int32_t kLargestSampleDenominator = 72;

bool SetSlot(MfsNode* slot, const std::string& text) {
  return slot && FormattedText().SetSlotText(slot, text.data(), static_cast<int32_t>(text.size())) != 0;
}

int16_t ClampedCoordinate(double v) { return static_cast<int16_t>(std::clamp(RoundHalfUp(v), -30000.0, 30000.0)); }

}  // namespace

int BuildTickLabelTemplates(GObj* axis) {
  AxisGeometry& a = AxisGeometryOf(axis);
  // The first tree stands for the whole set. This holds because a failure below frees every
  // template, leaving either all ten or none.
  if (a.templates[0].tree) return 1;
  for (int i = 0; i < kTickLabelTemplateCount; ++i) {
    TickLabelTemplate& t = a.templates[i];
    t.tree = FormattedText().ParseWithSlots(kTickLabelMarkup[i], static_cast<int32_t>(std::strlen(kTickLabelMarkup[i])),
                                            t.slot);
    if (!t.tree || !t.slot[0]) {
      FreeTickLabelTemplates(axis);
      return 0;
    }
  }
  return 1;
}

void FreeTickLabelTemplates(GObj* axis) {
  for (TickLabelTemplate& t : AxisGeometryOf(axis).templates) {
    if (t.tree) FormattedText().FreeTree(t.tree);
    // Clearing the entry drops the freed tree and its slots, and lets BuildTickLabelTemplates
    // parse again later.
    t = {};
  }
}

void MarkTickLabelTemplatesDirty(GObj* axis) {
  for (TickLabelTemplate& t : AxisGeometryOf(axis).templates)
    if (t.tree) FormattedText().MarkTreeDirty(t.tree);
}

MfsNode* FillDecimalTickLabel(GObj* axis, int digits, bool scientific, bool piForm, double value) {
  if (!BuildTickLabelTemplates(axis)) return nullptr;
  const bool negative = value < 0;
  // Only the magnitude is printed, as the negative templates bring their own minus sign.
  value = std::fabs(value);
  std::string mantissa, exponent;
  PrintTickNumber(value, digits, scientific, &mantissa, &exponent);
  int index =
      scientific ? (piForm ? kPiScientificTemplate : kScientificTemplate) : (piForm ? kPiTemplate : kPlainTemplate);
  if (negative) ++index;
  TickLabelTemplate& t = AxisGeometryOf(axis).templates[index];
  // One times pi is shown as the pi sign alone, so the number slot stays empty.
  if (piForm && !scientific && value == 1.0) mantissa.clear();
  if (!SetSlot(t.slot[0], mantissa)) return nullptr;
  if (scientific && !SetSlot(t.slot[1], exponent)) return nullptr;
  return t.tree;
}

MfsNode* FillFractionTickLabel(GObj* axis, int64_t numerator, int64_t denominator) {
  if (!BuildTickLabelTemplates(axis)) return nullptr;
  int index = kFractionTemplate;
  if (numerator < 0) {
    ++index;
    numerator = -numerator;
  }
  TickLabelTemplate& t = AxisGeometryOf(axis).templates[index];
  // A numerator of 1 is left out as well: 1/3 shows pi over 3, while -2/3 uses the negative
  // template with 2 and 3.
  if (!SetSlot(t.slot[0], numerator == 1 ? std::string() : std::to_string(numerator))) return nullptr;
  if (!SetSlot(t.slot[1], std::to_string(denominator))) return nullptr;
  return t.tree;
}

MfsNode* BuildTickLabelText(GObj* axis, int32_t k, bool polar) {
  RefreshAxisTicks(axis);
  const AxisGeometry& a = AxisGeometryOf(axis);
  const double f = a.unitFactor * a.unitLength;
  // The position of k in label units. For f = 150 and a step of 25, k = 4 gives two thirds.
  double v = k * a.minorStep / f;
  if (polar) v = std::fabs(v);
  bool scientific = std::fabs(v) < a.plainMin || std::fabs(v) > a.plainMax;
  bool piForm = false;
  if (a.trigonometric) {
    int64_t n = 0, d = 0;
    // When a step is longer than f, fractions make no sense and the label is a decimal multiple of
    // pi: f = 10 with a step of 20 and k = 3 gives 6 pi.
    if (f < a.minorStep && !scientific) {
      piForm = true;
    } else if (PiFraction(f, a.minorStep, k, &n, &d)) {
      if (polar) n = std::llabs(n);
      // A whole multiple, such as k = 6 at six steps to f, goes through the decimal template as n
      // times pi.
      if (d == 1) {
        v = static_cast<double>(n);
        piForm = true;
      } else if (MfsNode* fraction = FillFractionTickLabel(axis, n, d)) {
        return fraction;
      }
    }
    // With no pi form found, or a fraction that could not be filled, the label falls back to a
    // plain number. That number leaves out unitFactor, so the choice of notation has to be made
    // again.
    if (!piForm) {
      v = a.minorStep * k / a.unitLength;
      if (polar) v = std::fabs(v);
      scientific = std::fabs(v) < a.plainMin || std::fabs(v) > a.plainMax;
    }
  }
  return FillDecimalTickLabel(axis, a.labelDigits, scientific, piForm, v);
}

void MeasureTickLabel(GObj* axis, DrawPort* port, MfsNode* tree, LabelExtent* entry) {
  AxisGeometry& a = AxisGeometryOf(axis);
  TextTreeBox box{};
  FormattedText().LayoutTree(tree, port, &a.tickLabelStyle, &box);
  entry->width = box.width;
  entry->ascent = box.ascent;
  entry->descent = box.descent;
  // The offsets lead from the anchor to the left end of the baseline. Horizontal axes centre the
  // text and put its top at the anchor. Vertical ones right-align it and centre its height: ascent
  // 10 and descent 4 give a yOffset of 3, so the text spans 7 above to 7 below.
  if (a.horizontal) {
    entry->xOffset = static_cast<int16_t>(std::clamp(-box.width / 2, -30000, 30000));
    entry->yOffset = static_cast<int16_t>(std::clamp(box.ascent, -30000, 30000));
  } else {
    entry->xOffset = static_cast<int16_t>(std::clamp(-box.width, -30000, 30000));
    entry->yOffset = static_cast<int16_t>(std::clamp((box.ascent - box.descent) / 2, -30000, 30000));
  }
  entry->valid = 1;
}

// Measures label j unless its size is already cached. The tree is passed back only when this call
// filled it; on a cache hit it stays null and the caller must fill the text itself. If the index
// overflows or the text cannot be built, the entry comes back invalid.
LabelExtent& EnsureTickLabelEntry(GObj* axis, DrawPort* port, int32_t j, MfsNode** tree) {
  LabelExtent& entry = TickLabelCacheEntry(axis, j);
  if (tree) *tree = nullptr;
  if (entry.valid) return entry;
  const int64_t k = int64_t(j) * AxisGeometryOf(axis).minorPerLabel;
  if (k < std::numeric_limits<int32_t>::min() || k > std::numeric_limits<int32_t>::max()) return entry;
  MfsNode* label = BuildTickLabelText(axis, static_cast<int32_t>(k), AxisHasPolarGrid(axis) != 0);
  if (!label) return entry;
  MeasureTickLabel(axis, port, label, &entry);
  if (tree) *tree = label;
  return entry;
}

int MeasureAxisLabelExtent(GObj* axis, int32_t* width, int32_t* height) {
  if (!BuildTickLabelTemplates(axis)) return 0;
  AxisGeometry& a = AxisGeometryOf(axis);
  const bool trig = a.trigonometric != 0;
  // The samples are negative so that the minus sign is counted, and the added third makes the
  // decimals run to full length: a plainMax of 1000 with two digits is measured as -1000.33.
  const double small = -a.plainMin, large = -(a.plainMax + 1.0 / 3.0);
  struct Sample {
    bool scientific, piForm;
    double value;
  };
  const Sample samples[] = {
      {false, trig, small}, {true, false, small}, {false, trig, large}, {true, false, large}, {true, true, large}};
  int32_t w = 0, h = 0;
  auto measure = [&](MfsNode* tree) {
    if (!tree) return;
    TextTreeBox box{};
    FormattedText().LayoutTree(tree, nullptr, &a.tickLabelStyle, &box);
    w = std::max(w, box.width);
    h = std::max(h, box.ascent + box.descent);
  };
  // The templates are shared, so each sample is laid out right after it is filled.
  for (const Sample& sample : samples)
    measure(FillDecimalTickLabel(axis, a.labelDigits, sample.scientific, sample.piForm, sample.value));
  if (trig) measure(FillFractionTickLabel(axis, static_cast<int64_t>(large), kLargestSampleDenominator));
  *width = w;
  *height = h;
  return 1;
}

void DrawTickLabel(GObj* axis, DrawPort* port, int32_t k, bool polar, double x, double y, float opacity) {
  const AxisGeometry& a = AxisGeometryOf(axis);
  if (a.minorPerLabel <= 0) return;
  const int32_t j = k / a.minorPerLabel;
  if (j == 0) return;
  // Must be read before the next call, which makes the entry valid and would hide whether the text
  // was just filled.
  const bool wasValid = TickLabelCacheEntry(axis, j).valid != 0;
  MfsNode* tree = nullptr;
  const LabelExtent& entry = EnsureTickLabelEntry(axis, port, j, &tree);
  if (!entry.valid) return;
  // The templates are shared by all labels: a label measured earlier is filled again.
  if (wasValid) tree = BuildTickLabelText(axis, k, polar);
  if (!tree) return;
  if (a.horizontal)
    y += DrawingMetrics.LabelGap;
  else
    x -= DrawingMetrics.LabelGap;
  // On paper a number the page's edge would cut is left out: the page cannot be scrolled to show the rest.
  if (PrintLayoutActive() && port) {
    // The baseline is at y plus yOffset, so the top lies one ascent higher.
    const double left = x + entry.xOffset, top = y + entry.yOffset - entry.ascent;
    const PortRect& page = port->LineClipRect;
    if (left < page.left || top < page.top || left + entry.width > page.right ||
        top + entry.ascent + entry.descent > page.bottom)
      return;
  }
  FormattedText().DrawTree(tree, port, &a.tickLabelStyle, ClampedCoordinate(x + entry.xOffset),
                           ClampedCoordinate(y + entry.yOffset), opacity);
}

int TickLabelRect(GObj* axis, int32_t j, Rect16* rect) {
  if (j == 0) return 0;
  RefreshAxisTicks(axis);
  const AxisGeometry& a = AxisGeometryOf(axis);
  const int ox = ClampedCoordinate(a.originX), oy = ClampedCoordinate(a.originY);
  const LabelExtent& e = EnsureTickLabelEntry(axis, nullptr, j, nullptr);
  // Computed in double and clamped, so a far-off label number cannot overflow.
  const int p = ClampedCoordinate(double(j) * a.minorPerLabel * a.minorStep);
  const int d = DrawingMetrics.TickHalfLength + DrawingMetrics.LabelGap;
  auto c = [](int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); };
  const int64_t height = int64_t(e.ascent) + e.descent;
  if (a.horizontal) {
    // The label starts below the tick and its gap. yOffset is not needed, since for horizontal
    // axes it equals the ascent and only leads from this top to the baseline.
    const int64_t left = int64_t(ox) + p + e.xOffset, top = int64_t(oy) + d;
    *rect = {c(left), c(top), c(left + e.width), c(top + height)};
  } else {
    // Label numbers grow upwards, so p is subtracted, and the right edge stays clear of the tick
    // and its gap.
    const int64_t right = int64_t(ox) - d, top = int64_t(oy) - p + e.yOffset - e.ascent;
    *rect = {c(right - e.width), c(top), c(right), c(top + height)};
  }
  return 1;
}

int NearestAxisTickLabel(GObj* axis, Point16 p, double* offset, double* value, Rect16* box) {
  RefreshAxisTicks(axis);
  const AxisGeometry& a = AxisGeometryOf(axis);
  const double along = a.horizontal ? p.x - a.originX : p.y - a.originY;
  const double spacing = a.minorPerLabel * a.minorStep;
  // Rounds to the nearest label: 140 along with a spacing of 50 gives 2.8 and so label 3.
  const double k = std::floor(along / spacing + 0.5);
  if (offset) *offset = along;
  // The negated index is tested too, because vertical axes use it: -2^31 fits in 32 bits but its
  // opposite does not. By now offset has been written, while value and box are still untouched.
  if (!FitsInt32(k) || !FitsInt32(-k)) return 0;
  if (value) *value = k * spacing / (a.unitFactor * a.unitLength);
  Rect16 r{};
  const int found = TickLabelRect(axis, static_cast<int32_t>(a.horizontal ? k : -k), &r);
  if (box) *box = r;
  return found;
}

int HitAxisTickLabel(GObj* axis, Point16 p, double* value) {
  Rect16 box{};
  // Near the origin the nearest label is number 0, which has no rectangle, so there is no hit. The
  // value may be set even when the result is 0.
  if (!NearestAxisTickLabel(axis, p, nullptr, value, &box)) return 0;
  const AxisGeometry& a = AxisGeometryOf(axis);
  if (a.horizontal) {
    const int line = ClampedCoordinate(a.originY);
    // The hit area reaches from the axis line to the far edge of the label, so the tick and the
    // gap between them also count.
    return p.x >= box.left && p.x <= box.right && p.y >= line && p.y <= box.bottom ? 1 : 0;
  }
  const int line = ClampedCoordinate(a.originX);
  return p.x >= box.left && p.x <= line && p.y >= box.top && p.y <= box.bottom ? 1 : 0;
}
