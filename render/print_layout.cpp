/*
 * Turns a device's page size and resolution into a print scale, splits a sketch's printable bounds
 * into a grid of pages and draws one page per call. Results live in two places: the caller's
 * PrintScaleRecord and the shared gPrint, whose scale and origin the mapping functions apply. A
 * print run fills the record from the device, calls SetPrintScale, then PrintSketchPage with each
 * page number, and finishes with EndPrintLayout; the page step relies on the sizes and offsets
 * stored by the scale step. BeginBoundsLayout is the other way in, one page laid over a given
 * rectangle. Bounds, painting and recomputing are reached through the installed links.
 */
#include "render/print_layout.h"

#include <algorithm>
#include <cmath>

#include "foundation/host_services.h"
#include "model/engine_defaults.h"
#include "model/sketch.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/stroke_tables.h"

namespace {

PrintState gPrint = {0, 0, {0, 0}, 1.0};

// With these defaults the bounds are empty, so the page count is 0 and PrintSketchPage returns
// before it paints.
constexpr SketchRenderLinks kNoLinks = {
    .ComputeContentBounds = [](int) { return kEmptyRect16; },
    .PrintableBounds = [](const Sketch*) { return kEmptyRect16; },
    .BackgroundColour = [](Colorref*) { return 0; },
    .StopActivities = [] {},
    .PaintPass = [](DrawPort*, const Rect16&, const PrintScaleRecord*) {},
    .RemeasureObjects = [] {},
    .RecomputeObjects = [] {},
};
constinit OperationRecord<SketchRenderLinks> gLinks{kNoLinks};
const OperationRecordListing kLinksListed{gLinks};

const SketchRenderLinks& Links() { return gLinks.Active(); }

constexpr int16_t kPrintLimit = 30000;

// A computed size or position as a 16-bit value: clamped to ±30000 (NaN gives 0).
int16_t Clamp16(double v) {
  // NaN is the one value unequal to itself. It has to leave here: both range tests are false for
  // it, and converting it to an integer is undefined.
  if (!(v == v)) return 0;
  if (v >= kPrintLimit) return kPrintLimit;
  if (v <= -kPrintLimit) return -kPrintLimit;
  // The cast drops the fraction, so callers round up or down first where the direction matters.
  return int16_t(v);
}

// Keeps the full 16-bit range, unlike Clamp16, for integer results that must not wrap to the other
// sign.
int16_t Saturate16(int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

Rect16 PrintableBoundsOf(const Sketch* sketch) { return sketch ? Links().PrintableBounds(sketch) : kEmptyRect16; }

// The page grid over grown bounds: pages across and down and the centring offsets.
struct PageGrid {
  int32_t across = 0, down = 0;
  int32_t offsetX = 0, offsetY = 0;
};

// Callers pass the printable bounds without the margin, because the record's page size already
// excludes it. The count rounds up and half the unused space becomes the offset: bounds 1000 wide
// on pages of 400 give 999 / 400 + 1 = 3 pages and (1200 − 1000) / 2 = 100.
PageGrid PageGridOf(const Rect16& grown, const PrintScaleRecord& record) {
  PageGrid grid;
  int32_t pageWidth = record.PageWidthSketch, pageHeight = record.PageHeightSketch;
  // A grid of 0 by 0 is how callers learn that there is nothing to print; the test also keeps the
  // divisions below from dividing by zero.
  if (RectIsEmpty(grown) || pageWidth <= 0 || pageHeight <= 0) return grid;
  grid.across = (grown.right - grown.left - 1) / pageWidth + 1;
  grid.down = (grown.bottom - grown.top - 1) / pageHeight + 1;
  grid.offsetX = (grid.across * pageWidth + grown.left - grown.right) / 2;
  grid.offsetY = (grid.down * pageHeight + grown.top - grown.bottom) / 2;
  return grid;
}

// The part of a page side inside the margins, in device units; never below one unit.
double InnerPageSize(int32_t side, int32_t margin) { return std::max(1.0, double(side) - 2.0 * margin); }

// Leaves the origin and the layout flag alone; callers clear those themselves.
void BackToScreenScale() {
  gPrint.scale = 1.0;
  ResetDrawingMetrics();
  RebuildStrokeWidths(1.0);
}

}  // namespace

int32_t PrintLayoutActive() { return gPrint.layoutActive; }
int32_t PrintLayoutOption() { return gPrint.layoutOption; }
Point16 PrintOrigin() { return gPrint.origin; }
double PrintScale() { return gPrint.scale; }
const PrintState& CurrentPrintState() { return gPrint; }

// Swaps the state alone: the drawing metrics and stroke tables keep the scale they were last built
// for.
PrintState InstallPrintState(const PrintState& state) {
  PrintState previous = gPrint;
  gPrint = state;
  return previous;
}

int32_t PrintScreenResolution() { return LivePreferences().screenResolution; }

SketchRenderLinks InstallSketchRenderLinks(const SketchRenderLinks& links) { return gLinks.Install(links); }
const SketchRenderLinks& InstalledSketchRenderLinks() { return gLinks.Given(); }

int CurrentSketchBackgroundColour(Colorref* colour) { return colour ? Links().BackgroundColour(colour) : 0; }

void RebuildStrokeWidths(double factor) { ScaleStrokeWidths(factor); }

// The origin is added before scaling, so it is in sketch units: v 100 with origin −50 and scale 2
// maps to 100.
double PrintMapX(double v) { return (v + gPrint.origin.x) * gPrint.scale; }
double PrintMapY(double v) { return (v + gPrint.origin.y) * gPrint.scale; }
int16_t PrintMapX16(double v) { return ToSketchCoord(PrintMapX(v)); }
int16_t PrintMapY16(double v) { return ToSketchCoord(PrintMapY(v)); }

void SetPrintRecordFromDevice(PrintScaleRecord* record, const DeviceContext* dc) {
  if (!record) return;
  record->PageWidth = Saturate16(GetDeviceCaps(dc, kHorzRes));
  record->PageHeight = Saturate16(GetDeviceCaps(dc, kVertRes));
  record->Resolution = GetDeviceCaps(dc, kLogPixelsX);
}

int32_t PrintDeviceMargin(const PrintScaleRecord* record) {
  if (!record || record->NoMargin || record->Resolution <= 0) return 0;
  // A page too small for two margins prints without them.
  const int32_t margin = record->Resolution / 4;
  // At 600 units per inch the margin is 150; a page 300 wide fails the strict comparison, as
  // nothing would be left between the margins.
  return 2 * margin < record->PageWidth && 2 * margin < record->PageHeight ? margin : 0;
}

// Page size, resolution and page number are not touched, so they may be filled in before or after.
void InitPrintScaleRecord(PrintScaleRecord* record) {
  if (!record) return;
  record->Percent = 100.0;
  record->FitToPage = 0;
  record->NoMargin = 0;
  record->Reserved = 1;
}

// The record needs its page size, resolution and percentage beforehand. The steps build on each
// other: percentage, scale, page in sketch units, then grid offsets. For example 600 units per
// inch over a screen of 96 is a ratio of 6.25; at 100 percent a page 5000 wide with margins of 150
// holds 4700 / 6.25 = 752 sketch units.
void SetPrintScale(PrintScaleRecord* record, Sketch* sketch) {
  if (!record || !sketch) {
    gPrint.scale = 1.0;
    return;
  }
  int32_t screen = PrintScreenResolution();
  // Dividing as doubles lets a screen resolution of 0 give a non-finite ratio, which the check on
  // the scale below turns into 1.
  double ratio = double(record->Resolution) / screen;
  const int32_t margin = PrintDeviceMargin(record);
  Rect16 bounds = PrintableBoundsOf(sketch);
  if (record->FitToPage && !RectIsEmpty(bounds)) {
    // An axis without extent cannot be fitted; the percentage is kept when neither can.
    double width = double(bounds.right) - bounds.left, height = double(bounds.bottom) - bounds.top;
    // Starts at infinity so that the smaller percentage of the two axes wins and the content fits
    // both ways. With 4700 units inside the margins, a ratio of 6.25 and content 800 wide, the
    // width allows 470000 / 5000 = 94 percent. The result overwrites the caller's Percent.
    double fitted = HUGE_VAL;
    if (width > 0 && ratio > 0) fitted = std::fmin(fitted, (record->PageWidth - 2.0 * margin) * 100 / (ratio * width));
    if (height > 0 && ratio > 0)
      fitted = std::fmin(fitted, (record->PageHeight - 2.0 * margin) * 100 / (ratio * height));
    if (std::isfinite(fitted) && fitted > 0) record->Percent = fitted;
  }
  gPrint.scale = ratio * record->Percent / 100;
  // A device without resolution or a percentage of zero would make every page infinitely large.
  if (!std::isfinite(gPrint.scale) || gPrint.scale <= 0) gPrint.scale = 1.0;
  RescaleDrawingMetrics(record->Resolution);
  record->Margin = Clamp16(std::floor(margin / gPrint.scale));
  // Each page prints inside its margin; the pages tile the printable bounds.
  record->PageWidthSketch = Clamp16(std::ceil(InnerPageSize(record->PageWidth, margin) / gPrint.scale));
  // Rounding up matters for fitted content: a quotient of 799.99 for content 800 high would
  // otherwise give a page of 799 and spill onto a second one.
  record->PageHeightSketch = Clamp16(std::ceil(InnerPageSize(record->PageHeight, margin) / gPrint.scale));
  // Must follow the two page sizes above, which the grid divides by.
  PageGrid grid = PageGridOf(PrintableBoundsOf(sketch), *record);
  record->OffsetX = Saturate16(grid.offsetX);
  record->OffsetY = Saturate16(grid.offsetY);
}

// Takes the page whole: no margin is subtracted, FitToPage is not consulted and the centring
// offsets stay as they were. The origin is left to the caller in both branches.
void SetPrintScaleFromSketch(PrintScaleRecord* record) {
  if (!record) {
    gPrint.layoutActive = 0;
    BackToScreenScale();
    return;
  }
  gPrint.scale = double(record->Resolution) / PrintScreenResolution() * record->Percent / 100;
  if (!std::isfinite(gPrint.scale) || gPrint.scale <= 0) gPrint.scale = 1.0;
  RescaleDrawingMetrics(record->Resolution);
  record->PageWidthSketch = Clamp16(std::ceil(record->PageWidth / gPrint.scale));
  record->PageHeightSketch = Clamp16(std::ceil(record->PageHeight / gPrint.scale));
  gPrint.layoutActive = 1;
}

// The record must not be null. Resolution, percentage and page size have to be set before
// SetPrintScaleFromSketch reads them. Bounds from 10 to 210 at 192 over a screen of 96 give a page
// 400 wide, 200 in sketch units, and an origin of −10.
void BeginBoundsLayout(PrintScaleRecord* record, const Rect16& bounds, int32_t resolution) {
  InitPrintScaleRecord(record);
  record->Resolution = resolution;
  record->NoMargin = 1;
  const double scale = double(resolution) / PrintScreenResolution();
  record->PageWidth = Clamp16(std::ceil((int32_t(bounds.right) - bounds.left) * scale));
  record->PageHeight = Clamp16(std::ceil((int32_t(bounds.bottom) - bounds.top) * scale));
  SetPrintScaleFromSketch(record);
  // Saturating matters for a left or top of −32768, whose negation does not fit 16 bits and
  // becomes 32767.
  gPrint.origin = {Saturate16(-int32_t(bounds.left)), Saturate16(-int32_t(bounds.top))};
}

// The layout flag is raised just while the bounds are computed, then put back, so the layout is
// not left active on return. The option is passed on but not stored in gPrint.
int BeginPrintLayout(int option) {
  int32_t wasActive = gPrint.layoutActive;
  gPrint.layoutActive = 1;
  Rect16 bounds = Links().ComputeContentBounds(option);
  gPrint.layoutActive = wasActive;
  return RectIsEmpty(bounds) ? 0 : 1;
}

// The links act on the current sketch, so the given one is made current first. Scale, origin and
// flags are reset before the links run; otherwise text would be measured again under the print
// state.
void EndPrintLayout(Sketch* sketch) {
  CurrentSketchScope current(sketch ? sketch : CurrentSketch());
  gPrint.layoutActive = 0;
  gPrint.layoutOption = 0;
  BackToScreenScale();
  gPrint.origin = {0, 0};
  Links().RemeasureObjects();
  Links().RecomputeObjects();
}

// Margin is the value SetPrintScale computed. Without a record the bounds come back ungrown.
void GrowPrintBounds(const PrintScaleRecord* record, const Sketch* sketch, Rect16* bounds) {
  if (!bounds) return;
  Rect16 printable = PrintableBoundsOf(sketch);
  if (!record || RectIsEmpty(printable)) {
    *bounds = RectIsEmpty(printable) ? kEmptyRect16 : printable;
    return;
  }
  int32_t margin = record->Margin;
  *bounds = {Saturate16(printable.left - margin), Saturate16(printable.top - margin),
             Saturate16(printable.right + margin), Saturate16(printable.bottom + margin)};
}

void CountPrintPages(const Sketch* sketch, const PrintScaleRecord* record, int16_t* across, int16_t* down) {
  PageGrid grid;
  if (record) grid = PageGridOf(PrintableBoundsOf(sketch), *record);
  if (across) *across = Saturate16(grid.across);
  if (down) *down = Saturate16(grid.down);
}

int32_t CountPrintPagesTotal(const Sketch* sketch, const PrintScaleRecord* record) {
  int16_t across = 0, down = 0;
  CountPrintPages(sketch, record, &across, &down);
  // Both factors are at most 32767, so the product fits 32 bits.
  return across < 1 || down < 1 ? 0 : int32_t(across) * down;
}

int PrepareViewPrintPages(Rect16* without, Rect16* with) {
  int32_t wasActive = gPrint.layoutActive;
  gPrint.layoutActive = 1;
  Rect16 bounds0 = Links().ComputeContentBounds(0);
  Rect16 bounds1 = Links().ComputeContentBounds(1);
  gPrint.layoutActive = wasActive;
  if (without) *without = bounds0;
  if (with) *with = bounds1;
  return bounds0.left == bounds1.left && bounds0.top == bounds1.top && bounds0.right == bounds1.right &&
         bounds0.bottom == bounds1.bottom;
}

// SetPrintScale must have run on this record, since its page sizes and offsets and the shared
// scale are used as they stand. Activities are stopped even when the page number turns out to be
// outside the grid. The origin set here remains after the return, until the next page or
// EndPrintLayout.
void PrintSketchPage(Sketch* sketch, DrawPort* port, const PrintScaleRecord* record) {
  if (!record) return;
  Links().StopActivities();
  const Rect16 grown = PrintableBoundsOf(sketch);
  PageGrid grid = PageGridOf(grown, *record);
  // Each count can reach 65535 when a page is one unit wide or high, so the product needs 64 bits.
  int64_t total = int64_t(grid.across) * grid.down;
  if (total < 1 || record->PageNumber < 1 || record->PageNumber > total) return;
  // Pages run row by row from the top-left one; a row holds `across` pages, since the page after the last
  // of a row is the first whose left edge reaches the right bound.
  int32_t pageWidth = record->PageWidthSketch, pageHeight = record->PageHeightSketch;
  int32_t index = record->PageNumber - 1;
  // With 3 pages across, page 5 has index 4: column 1, row 1. For a left bound of 0, an offset of
  // 100 and pages 400 wide, x is −100 + 400 = 300, and the origin of −300 brings that edge to
  // device position 0.
  int32_t x = grown.left - record->OffsetX + (index % grid.across) * pageWidth;
  int32_t y = grown.top - record->OffsetY + (index / grid.across) * pageHeight;
  gPrint.origin = {Saturate16(-x), Saturate16(-y)};
  Rect16 pageRect = {Saturate16(x), Saturate16(y), Saturate16(x + pageWidth), Saturate16(y + pageHeight)};
  SetPrintClip(port, record);
  CurrentSketchScope current(sketch ? sketch : CurrentSketch());
  gPrint.layoutActive = 1;
  Links().PaintPass(port, pageRect, record);
  gPrint.layoutActive = 0;
}

void SetPrintClip(DrawPort* port, const PrintScaleRecord* record) {
  if (!port || !record) return;
  PortDcModeScope dcMode(port);
  // The page inside its margins: the device's drawing starts at the margin's corner (the caller moves the
  // device's origin there), and nothing is drawn beyond the margin on the far sides either.
  const int32_t margin = PrintDeviceMargin(record);
  // The sketch page size was rounded up, so mapping it back can overshoot: 4700 / 6 becomes 784,
  // which maps to 4704 and is cut to 4700. A record without a device page size uses the mapped
  // size alone.
  const auto inner = [margin](int16_t pageSketch, int16_t pageDevice) {
    const int32_t mapped = int32_t(std::lround(pageSketch * gPrint.scale));
    return pageDevice > 0 ? std::min<int32_t>(mapped, int32_t(InnerPageSize(pageDevice, margin))) : mapped;
  };
  PortRect clip = {0, 0, inner(record->PageWidthSketch, record->PageWidth),
                   inner(record->PageHeightSketch, record->PageHeight)};
  // DrawClippedLine cuts lines against this rectangle itself, so it has to agree with the device's
  // clip set below.
  port->LineClipRect = clip;
  port->PaintRect = clip;
  IntersectClipRect(port->Hdc, clip.left, clip.top, clip.right, clip.bottom);
  FillPortBackground(port);
}

void PrintCommandAction() { Host().SendMainWindowCommand(57607); }
void PrintPreviewCommandAction() { Host().SendMainWindowCommand(57609); }
void PrintSetupCommandAction() { Host().SendMainWindowCommand(57606); }
