#pragma once
// Print layout: a sketch prints at a percentage of its screen size or fitted to the page, tiled over as
// many pages as its content needs and centred on that page grid. While printing, drawing happens in
// device units: a sketch coordinate v maps to (v + origin) × PrintScale, and the pixel-sized drawing
// metrics are rescaled with it.
// The layout works on any paint device with a resolution (a printer, a PDF writer, an image).
#include <cstdint>

#include "model/rect16.h"
#include "platform/device_context.h"
#include "platform/operation_record.h"

struct DrawPort;
struct Sketch;

struct PrintScaleRecord {
  int16_t PageWidth, PageHeight;  // printable page in device units
  int32_t Resolution;             // device units per inch
  int32_t Unused1, Unused2;
  double Percent;                             // of the screen size
  int32_t FitToPage;                          // compute Percent so that the content fits one page
  int32_t PageNumber;                         // 1-based page to print
  int16_t PageWidthSketch, PageHeightSketch;  // the page inside its margins (computed)
  int16_t Margin;                             // computed, sketch units
  int32_t NoMargin;
  int32_t Reserved;          // 1 by default
  int16_t OffsetX, OffsetY;  // centring of the content on the page grid (computed)
};

// The print state (user-interface thread): print layout sets it, every drawing routine reads it.
struct PrintState {
  int32_t layoutActive;
  int32_t layoutOption;
  Point16 origin;
  double scale;  // 1 when not printing
};
int32_t PrintLayoutActive();
int32_t PrintLayoutOption();
Point16 PrintOrigin();
double PrintScale();
const PrintState& CurrentPrintState();
// Replaces the whole print state; returns the previous one. Print layout's own operations are what set it:
// this is for tests that draw as if printing.
PrintState InstallPrintState(const PrintState& state);
using PrintStateInstaller = OperationInstaller<PrintState, InstallPrintState>;

// The screen resolution in pixels per inch that a printer's resolution is compared with: the resolution in
// use of the live preferences (model/engine_defaults.h).
int32_t PrintScreenResolution();

// What print layout needs of the paint pass and of the folders above. The owners install the whole record
// (render/render_services.h installs the paint pass's part); a missing operation does nothing and bounds
// come back empty.
struct SketchRenderLinks {
  // Recomputes the current sketch's content bounds for a layout option (when they come out empty, the
  // shown members of shown coordinate systems contribute) and answers them.
  Rect16 (*ComputeContentBounds)(int option);
  // The sketch's printable bounds as last computed.
  Rect16 (*PrintableBounds)(const Sketch* sketch);
  // 1 with the current sketch's background colour, 0 when there is none.
  int (*BackgroundColour)(Colorref* colour);
  // Stops running motions and other activities.
  void (*StopActivities)();
  // The paint pass of the current sketch over a page rectangle, for printing.
  void (*PaintPass)(DrawPort* port, const Rect16& pageRect, const PrintScaleRecord* record);
  // Calls every object's re-measure operation, then recomputes every object (current sketch).
  void (*RemeasureObjects)();
  void (*RecomputeObjects)();
};
// Replaces the whole record; returns the one installed before.
SketchRenderLinks InstallSketchRenderLinks(const SketchRenderLinks& links);
const SketchRenderLinks& InstalledSketchRenderLinks();
using SketchRenderLinksInstaller = OperationInstaller<SketchRenderLinks, InstallSketchRenderLinks>;
// 1 with the current sketch's background colour in colour; 0 (colour unchanged) when unknown.
int CurrentSketchBackgroundColour(Colorref* colour);

// Rebuilds the stroke tables for a scale factor. Everything that strokes, picks or grows a repaint by the
// stroke widths reads the tables as they stand, so nothing else needs to follow.
void RebuildStrokeWidths(double factor);

// Mapping to device units while printing.
double PrintMapX(double v);
double PrintMapY(double v);
// Mapped and taken to a 16-bit value (clamped to ±30000, then rounded).
int16_t PrintMapX16(double v);
int16_t PrintMapY16(double v);

// Fills the page size and resolution of a record from a device context.
void SetPrintRecordFromDevice(PrintScaleRecord* record, const DeviceContext* dc);

// The margin kept inside each side of the printable page, in device units: a quarter inch unless NoMargin is
// set (or the page is too small to keep it). A page's drawing starts this far from the page's corner.
int32_t PrintDeviceMargin(const PrintScaleRecord* record);
// Percent 100, FitToPage 0, NoMargin 0, Reserved 1.
void InitPrintScaleRecord(PrintScaleRecord* record);
// Scale, margin, the page inside its margins in sketch units and the centring of the sketch's printable
// bounds on the page grid; with no sketch only PrintScale becomes 1.
void SetPrintScale(PrintScaleRecord* record, Sketch* sketch);
// With a record: the scale from its resolution and percentage, the metrics rescaled, the page in sketch
// units, the layout active. Without: back to screen scale.
void SetPrintScaleFromSketch(PrintScaleRecord* record);
// Print layout over one rectangle of the sketch (exports): the record's page is the bounds at the
// resolution (over the screen resolution), without margin, and the bounds' top-left corner is the page's
// origin. EndPrintLayout ends it.
void BeginBoundsLayout(PrintScaleRecord* record, const Rect16& bounds, int32_t resolution);
// 1 when the current sketch has printable content for the layout option.
int BeginPrintLayout(int option);
// Back to screen scale; the sketch's text is measured again and its objects recomputed.
void EndPrintLayout(Sketch* sketch);
// The printable bounds grown by Margin on every side (saturating); empty bounds stay empty.
void GrowPrintBounds(const PrintScaleRecord* record, const Sketch* sketch, Rect16* bounds);
// Pages across and down; 0 and 0 for empty bounds.
void CountPrintPages(const Sketch* sketch, const PrintScaleRecord* record, int16_t* across, int16_t* down);
int32_t CountPrintPagesTotal(const Sketch* sketch, const PrintScaleRecord* record);
// Whether the printable bounds for option 0 and option 1 are the same; both are handed out.
int PrepareViewPrintPages(Rect16* without, Rect16* with);
// Renders page PageNumber of the sketch on the port.
void PrintSketchPage(Sketch* sketch, DrawPort* port, const PrintScaleRecord* record);
// Clips the port to one page inside its margins in device units (from the origin, which the caller puts at
// the margin's corner) and fills it with the background.
void SetPrintClip(DrawPort* port, const PrintScaleRecord* record);

// The print commands: sent to the main window.
void PrintCommandAction();
void PrintPreviewCommandAction();
void PrintSetupCommandAction();
