#pragma once
// Device contexts and drawing objects: our own small raster layer over QPainter with the pixel rules the
// drawing code expects. Geometry is integer and aliased; a rectangle from (l, t) to (r, b) covers the columns
// l..r-1 and the rows t..b-1; a line leaves out its last pixel. Every device context keeps its own state
// (selected pen, brush and font, raster operation, clip, window origin, background mode, text colour) and
// applies it to the painter of its surface before each primitive, so several device contexts and a
// graphics object may share one surface. Drawing objects are named by 32-bit handles.
// User-interface thread only.
#include <QColor>
#include <QFont>
#include <QRect>
#include <cstdint>

class QPaintDevice;
class QPainter;

// 0x00BBGGRR.
using Colorref = uint32_t;
QColor ColorrefToQColor(Colorref colour);

// --- drawing objects ---
using GdiHandle = uint32_t;  // 0 names nothing

enum GdiObjectType : int { kObjPen = 1, kObjBrush = 2, kObjFont = 6 };
enum GdiPenStyle : int { kPenSolid = 0, kPenDash = 1, kPenDot = 2, kPenDashDot = 3, kPenDashDotDot = 4, kPenNull = 5 };
enum GdiStockObject : int {
  kWhiteBrush = 0,
  kBlackBrush = 4,
  kNullBrush = 5,
  kWhitePen = 6,
  kBlackPen = 7,
  kNullPen = 8,
  kSystemFont = 13
};

// 0 when memory is short.
GdiHandle CreatePen(int style, int width, Colorref colour);
GdiHandle CreateSolidBrush(Colorref colour);
GdiHandle CreateFontObject(const QFont& font);
// Stock objects live for the whole run; deleting one does nothing.
GdiHandle GetStockObject(int which);
// False for 0 and for handles that name nothing.
bool DeleteObject(GdiHandle object);
// kObjPen, kObjBrush, kObjFont, or 0 for a handle that names nothing.
int GetObjectType(GdiHandle object);
// The font of a font object, null for anything else.
const QFont* FontOfObject(GdiHandle object);

// --- device contexts ---
struct DeviceContext;

enum Rop2 : int { kR2Not = 6, kR2CopyPen = 13 };
enum BackgroundMode : int { kTransparent = 1, kOpaque = 2 };
enum DeviceCapsIndex : int { kHorzRes = 8, kVertRes = 10, kLogPixelsX = 88, kLogPixelsY = 90 };

// A device context over a paint device (a QImage back buffer, a PDF writer, a printer ...). Null when the
// device cannot be painted on (no size, or painted by a painter that is not ours).
DeviceContext* CreateDeviceContext(QPaintDevice* device);
// Null is ignored. The surface's painter ends with its last device context.
void DeleteDeviceContext(DeviceContext* dc);
QPaintDevice* DeviceOf(const DeviceContext* dc);
// The surface's painter with the device context's clip, in device pixels, aliased, source-over.
QPainter* DeviceContextPainter(DeviceContext* dc);

// A device context over a small surface of screen resolution, for measuring and for drawing that no
// window can show. Released with ReleaseDesktopDC.
DeviceContext* GetDesktopDC();
void ReleaseDesktopDC(DeviceContext* dc);

// Device size in pixels and resolution in pixels per inch; 0 for a null device context.
int GetDeviceCaps(const DeviceContext* dc, int index);

// The previously selected object of the same type; 0 when the handle names nothing (nothing changes).
GdiHandle SelectObject(DeviceContext* dc, GdiHandle object);
GdiHandle GetCurrentObject(const DeviceContext* dc, int type);
// Pushes the state; returns the new save depth (1 for the first save), 0 for a null device context.
int SaveDC(DeviceContext* dc);
// A negative level counts back from the newest save (-1: the newest); a positive one is a depth that
// SaveDC returned. False when there is no such save.
bool RestoreDC(DeviceContext* dc, int level);
// The previous raster operation.
int SetROP2(DeviceContext* dc, int rop);
int SetBkMode(DeviceContext* dc, int mode);
Colorref SetTextColor(DeviceContext* dc, Colorref colour);
// Logical coordinates of the device's top-left pixel.
void SetWindowOrg(DeviceContext* dc, int x, int y);
// The window origin as last set; (0, 0) for a null device context.
void GetWindowOrg(const DeviceContext* dc, int* x, int* y);
// Intersects the clip with a logical rectangle (right and bottom edges excluded).
void IntersectClipRect(DeviceContext* dc, int left, int top, int right, int bottom);

void MoveToEx(DeviceContext* dc, int x, int y);
// A line in the selected pen from the current position, leaving out the end point, which becomes the
// current position. On an image a one-pixel pen draws the start pixel and, for each further step along the
// major axis, the pixel nearest the true line, whatever the direction.
void LineTo(DeviceContext* dc, int x, int y);
// Outline in the selected pen, inside filled with the selected brush; with the null pen the filled area is
// one pixel smaller to the right and bottom.
void Rectangle(DeviceContext* dc, int left, int top, int right, int bottom);
// Fills left..right-1 by top..bottom-1 with a brush, whatever the raster operation.
void FillRect(DeviceContext* dc, int left, int top, int right, int bottom, GdiHandle brush);

// Called with the device rectangle of each primitive drawn on the device context, so that a window whose
// back buffer it draws on can repaint that part. Null removes the hook.
using DrawnHook = void (*)(void* owner, const QRect& deviceRect);
void SetDrawnHook(DeviceContext* dc, DrawnHook hook, void* owner);

// --- for drawing layers over device contexts (text, curves) ---
Colorref GetTextColor(const DeviceContext* dc);
// The surface's painter ready for one primitive of the device context: logical coordinates (window origin
// applied), its clip and raster operation, aliased, with the selected pen (withPen) and brush (withBrush)
// or none. Null for a null device context.
QPainter* PrepareDcPainter(DeviceContext* dc, bool withPen, bool withBrush);
// Tells the drawn hook about a primitive's logical bounds.
void ReportDcDrawn(DeviceContext* dc, const QRect& logical);

// --- system colours ---
Colorref SystemWindowColour();
Colorref SystemHighlightColour();
