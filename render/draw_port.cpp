/*
 * Moves drawing ports between two ways of drawing, a GDI device context and the GDI+ graphics
 * object that lends it, and manages what is borrowed on the way. A graphics object cannot draw
 * while its device context is lent out, so SetPortMode takes and returns the context as the mode
 * changes. Pushed modes, drawing sections and acquired ports are kept on module-wide stacks, so
 * each opening call needs its closing call in reverse order. Sections also own the GDI objects
 * cached during them and delete these when they end.
 */
#include "render/draw_port.h"

#include <cstring>
#include <deque>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/paged_array.h"
#include "model/rect16.h"
#include "render/print_layout.h"
#include "render/text_pens.h"

// Both may hold a handle that a section owns, so EndPortDrawing clears them before it deletes that
// handle.
SelectedFontMemory LastSelectedFont = {};
SelectedPenMemory LastStylePen = {};

namespace {

// An entry of the drawing-object cache: an object and the section level that made it.
struct CacheEntry {
  GdiHandle Object;
  int32_t Level;
};
static_assert(sizeof(CacheEntry) == 8);

// One open drawing section: the device context it saved and the graphics object it had to make.
struct SectionFrame {
  DrawPort* Port;
  // Kept apart from the port's Hdc, which changes with the mode; the restore must reach the
  // context that was saved.
  DeviceContext* SavedDc;
  int SaveDepth;  // 0 when nothing was saved
  GraphicsHolder* Created;
};

// One AcquireSketchPort call not yet released.
struct Acquisition {
  DrawPort* Port;
  GraphicsHolder* Holder;  // attached by the call; null when the port was taken as it was
  DeviceContext* DesktopDc;
};

// One stack serves all ports, so pushes and pops on different ports must nest too.
std::deque<DrawPortMode> gModeStack;
PagedArray* gCache = nullptr;
// Also the index at which the next cached object is stored.
int32_t gCacheCount = 0;
DeviceContext* gCacheDc = nullptr;
std::vector<SectionFrame> gSections;
std::vector<Acquisition> gAcquired;
DrawPort gDesktopPort = {};
DeviceContext* gXorDc = nullptr;

void KeepStatus(GdiplusGraphics* graphics, GraphicsStatus status) {
  // Only failures are recorded, so a later success does not hide an earlier error.
  if (graphics && status != kGraphicsOk) graphics->LastStatus = status;
}

// A graphics object over a device context with pixel units and high-quality smoothing; null when it
// cannot be made.
GdiplusGraphics* NewGraphics(DeviceContext* dc) {
  if (!dc) return nullptr;
  auto* graphics = static_cast<GdiplusGraphics*>(EngineAlloc(sizeof(GdiplusGraphics), AllocZeroFill));
  if (!graphics) return nullptr;
  // Without a graphics handle the wrapper is useless and is freed. The unit and smoothing calls
  // below may fail without that; their status is only kept.
  if (GraphicsFromDc(dc, &graphics->Handle) != kGraphicsOk) {
    std::free(graphics);
    return nullptr;
  }
  KeepStatus(graphics, GraphicsSetPageUnit(graphics->Handle, kUnitPixel));
  KeepStatus(graphics, GraphicsSetSmoothingMode(graphics->Handle, kSmoothingHighQuality));
  return graphics;
}

void DeleteGdiplusGraphics(GdiplusGraphics* graphics) {
  if (!graphics) return;
  DeleteGraphics(graphics->Handle);
  std::free(graphics);
}

CacheEntry* CacheAt(int32_t index) { return static_cast<CacheEntry*>(PagedArrayElement(gCache, index)); }

int16_t PackedX(uint32_t point) { return int16_t(point & 0xFFFF); }
// The upper half is read as signed: 0xFFF6000A is x 10, y -10.
int16_t PackedY(uint32_t point) { return int16_t(point >> 16); }

void InvertLine(DeviceContext* dc, uint32_t from, uint32_t to) {
  // This mode inverts the pixels already there and ignores the pen's colour, so drawing the same
  // line a second time removes it.
  int previousRop = SetROP2(dc, kR2Not);
  GdiHandle previousPen = SelectObject(dc, GetStockObject(kBlackPen));
  MoveToEx(dc, PackedX(from), PackedY(from));
  LineTo(dc, PackedX(to), PackedY(to));
  SelectObject(dc, previousPen);
  SetROP2(dc, previousRop);
}

void FillWithColour(DrawPort* port, int left, int top, int right, int bottom, Colorref colour) {
  if (!port) return;
  PortDcModeScope dcMode(port);
  if (port->Hdc) {
    GdiHandle brush = CreateSolidBrush(colour);
    FillRect(port->Hdc, left, top, right, bottom, brush);
    DeleteObject(brush);
  }
}

// Draws a rectangle with one pen and one brush selected for the call only.
void RectangleWith(DrawPort* port, const Rect16& rect, GdiHandle pen, GdiHandle brush) {
  if (!port) return;
  PortDcModeScope dcMode(port);
  if (DeviceContext* dc = port->Hdc) {
    // Restoring the saved state deselects the pen and brush, which lets the callers delete them
    // straight afterwards. A handle of 0 leaves the context's current pen or brush in use.
    SaveDC(dc);
    if (pen) SelectObject(dc, pen);
    if (brush) SelectObject(dc, brush);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    RestoreDC(dc, -1);
  }
}

}  // namespace

// --- ports and graphics holders ---

void InitDrawPort(DrawPort* port, DeviceContext* hdc) {
  if (!port) return;
  std::memset(static_cast<void*>(port), 0, sizeof(DrawPort));
  port->BackgroundColour = SystemWindowColour();
  Colorref highlight = SystemHighlightColour();
  Colorref tint = 0;
  // Averages each highlight channel with white: 0 becomes 127 and 128 becomes 191.
  for (int shift = 0; shift < 24; shift += 8) tint |= ((((highlight >> shift) & 0xFF) + 255) / 2) << shift;
  port->SelectionTintColour = tint;
  GraphicsHolder* holder = MakeDcGraphicsHolder(hdc);
  if (!holder) return;
  holder->TargetDc = nullptr;
  AttachGraphicsToPort(port, holder);
  // A fresh holder has lent no device context, so attaching it leaves the port in graphics mode;
  // this call borrows the context and fills in Hdc.
  SetPortMode(kPortModeDc, port);
}

void DestroyGraphicsHolder(GraphicsHolder* holder) {
  if (!holder) return;
  GdiplusGraphics* graphics = holder->GraphicsObject;
  // The lent device context goes back before the graphics object that lent it is deleted.
  if (graphics && holder->LentDc) KeepStatus(graphics, GraphicsReleaseDc(graphics->Handle, holder->LentDc));
  DeleteGdiplusGraphics(graphics);
  std::free(holder);
}

void FreeGraphicsHolder(DrawPort* port) {
  if (!port) return;
  GraphicsHolder* holder = port->Graphics;
  // The port is emptied first so that it does not point at the freed holder or at a context the
  // holder had lent.
  port->Graphics = nullptr;
  port->Hdc = nullptr;
  port->Mode = kPortModeNone;
  DestroyGraphicsHolder(holder);
}

GraphicsHolder* MakeDcGraphicsHolder(DeviceContext* hdc) {
  GdiplusGraphics* graphics = NewGraphics(hdc);
  if (!graphics) return nullptr;
  GraphicsHolder* holder = MakeGraphicsHolder(graphics);
  if (!holder) {
    // MakeGraphicsHolder takes the graphics object over only when it succeeds, so on failure it is
    // still ours to delete.
    DeleteGdiplusGraphics(graphics);
    return nullptr;
  }
  holder->TargetDc = hdc;
  return holder;
}

GraphicsHolder* MakeGraphicsHolder(GdiplusGraphics* graphics) {
  if (!graphics) return nullptr;
  auto* holder = static_cast<GraphicsHolder*>(EngineAlloc(sizeof(GraphicsHolder), AllocZeroFill));
  if (!holder) return nullptr;
  holder->GraphicsObject = graphics;
  KeepStatus(graphics, GraphicsSetPageUnit(graphics->Handle, kUnitPixel));
  KeepStatus(graphics, GraphicsSetSmoothingMode(graphics->Handle, kSmoothingHighQuality));
  return holder;
}

void AttachGraphicsToPort(DrawPort* port, GraphicsHolder* holder) {
  if (!port) return;
  // A holder attached before is overwritten, not freed; whoever attached it must still hold it or
  // have freed it.
  port->Graphics = holder;
  port->Hdc = holder ? holder->LentDc : nullptr;
  port->Mode = !holder ? kPortModeNone : port->Hdc ? kPortModeDc : kPortModeGraphics;
  port->NextLayer = 0;
}

// --- modes ---

DrawPortMode SetPortMode(DrawPortMode mode, DrawPort* port) {
  if (!port) return kPortModeNone;
  DrawPortMode previous = port->Mode;
  // Without a graphics object the mode stays as it is and is returned, so a caller that later
  // restores the returned mode changes nothing.
  if (mode == previous || !port->Graphics || !port->Graphics->GraphicsObject) return previous;
  GraphicsHolder* holder = port->Graphics;
  GdiplusGraphics* graphics = holder->GraphicsObject;
  if (mode == kPortModeDc) {
    DeviceContext* dc = nullptr;
    // If this fails Hdc stays null although the mode becomes kPortModeDc, which is why the drawing
    // functions test Hdc and not the mode.
    KeepStatus(graphics, GraphicsGetDc(graphics->Handle, &dc));
    port->Hdc = dc;
    holder->LentDc = dc;
  } else {
    // The graphics object can draw again only after its device context is released.
    if (port->Hdc) KeepStatus(graphics, GraphicsReleaseDc(graphics->Handle, port->Hdc));
    port->Hdc = nullptr;
    holder->LentDc = nullptr;
  }
  port->Mode = mode;
  return previous;
}

PortModeScope BeginPortModeScope(DrawPort* port) { return {port, SetPortMode(kPortModeDc, port)}; }

void EndPortModeScope(PortModeScope scope) { SetPortMode(scope.Previous, scope.Port); }

void SaveRestorePortDC(DrawPort* port, int save) {
  PortModeSwitch dcMode(port, kPortModeDc);
  if (!port || !port->Hdc) return;
  if (save) {
    SaveDC(port->Hdc);
  } else {
    RestoreDC(port->Hdc, -1);
  }
}

void PushPortMode(DrawPort* port) {
  if (!port) return;
  if (port->Mode == kPortModeNone) {
    if (GraphicsHolder* holder = MakeDcGraphicsHolder(port->WindowDc)) AttachGraphicsToPort(port, holder);
    // Pushed even when no holder could be made, so that the matching pop stays in step.
    gModeStack.push_back(kPortModeNone);
  } else {
    gModeStack.push_back(port->Mode);
  }
  SetPortMode(kPortModeDc, port);
}

void PopPortMode(DrawPort* port) {
  if (!port || gModeStack.empty()) return;
  DrawPortMode mode = gModeStack.back();
  gModeStack.pop_back();
  if (mode != kPortModeNone) {
    SetPortMode(mode, port);
  } else {
    FreeGraphicsHolder(port);  // made by the matching push
  }
}

int PortModeDepth() { return int(gModeStack.size()); }

// --- drawing sections ---

void BeginPortDrawing(DrawPort* port) {
  if (!port) return;
  GraphicsHolder* created = nullptr;
  if (!port->Graphics) {
    // Only a port that is not yet drawing gets a holder here. The frame remembers it, so that the
    // end of this section frees it and leaves alone one that was there before.
    created = MakeDcGraphicsHolder(port->WindowDc);
    if (created) AttachGraphicsToPort(port, created);
  }
  if (!gCache) gCache = PagedArrayCreate(16, sizeof(CacheEntry), 15, 0);
  if (!gCache) {
    // Without a cache the section is not opened at all; its end then finds nothing to close.
    if (created) FreeGraphicsHolder(port);
    return;
  }
  DeviceContext* dc = port->Hdc;
  SectionFrame frame = {port, dc, SaveDC(dc), created};
  // The outermost section starts the cache afresh. Entry 0 records the font selected at that
  // moment with level 0; sections count from 1, so it is not deleted with them and serves as the
  // last font to fall back on.
  if (gSections.empty()) {
    gCacheCount = 0;
    PagedArrayTruncate(gCache, -1);
    if (CacheEntry* first = CacheAt(0)) {
      *first = {dc ? GetCurrentObject(dc, kObjFont) : 0, 0};
      gCacheCount = 1;
    }
    LastSelectedFont = {};
    gCacheDc = dc;
  }
  gSections.push_back(frame);
}

// The argument is not used: the section opened last is the one that closes, whichever port it
// belongs to.
void EndPortDrawing(DrawPort*) {
  if (gSections.empty()) return;
  SectionFrame frame = gSections.back();
  // Restoring comes before the deletions below because GDI does not delete an object that is still
  // selected. Going back to the saved depth also undoes saves made inside the section and left
  // open.
  if (frame.SaveDepth) RestoreDC(frame.SavedDc, frame.SaveDepth);
  int32_t level = int32_t(gSections.size());
  int32_t top = gCacheCount - 1;
  // Entries are stacked by level, so the section's own lie on top. With levels 0, 1, 2, 2 and two
  // sections open, closing the inner one deletes entries 3 and 2 and stops with top at 1.
  while (top >= 0 && CacheAt(top) && CacheAt(top)->Level >= level) {
    GdiHandle object = CacheAt(top)->Object;
    if (object && object == LastStylePen.Pen) LastStylePen = {};
    if (object && object == LastSelectedFont.Font) {
      LastSelectedFont = {};
      // The nearest font below becomes the remembered one, with its other details left cleared.
      for (int32_t below = top - 1; below >= 0; --below) {
        CacheEntry* entry = CacheAt(below);
        if (entry && GetObjectType(entry->Object) == kObjFont) {
          LastSelectedFont.Font = entry->Object;
          break;
        }
      }
    }
    DeleteObject(object);
    --top;
  }
  gSections.pop_back();
  if (!gSections.empty()) {
    gCacheCount = top + 1;
    // The truncation takes the last index to keep, not a count, so -1 empties the array.
    PagedArrayTruncate(gCache, top);
  } else {
    gCacheCount = 0;
    PagedArrayTruncate(gCache, -1);
    gCacheDc = nullptr;
    // Outside every section the remembered font may belong to a device context that goes away, and its
    // handle may come back for another font: forget it.
    LastSelectedFont = {};
  }
  // If another holder has been attached since, the port is left alone.
  if (frame.Created && frame.Port->Graphics == frame.Created) FreeGraphicsHolder(frame.Port);
}

int PortSectionLevel() { return int(gSections.size()); }

// On 1 the innermost section owns the object and deletes it at its end, so the caller must not. On
// 0 nothing was stored and the caller still owns it.
int CachePortObject(GdiHandle object) {
  if (gSections.empty() || !gCache || !object) return 0;
  CacheEntry* entry = CacheAt(gCacheCount);
  if (!entry) return 0;
  *entry = {object, int32_t(gSections.size())};
  ++gCacheCount;
  return 1;
}

// --- the current sketch's port ---

DrawPort* DesktopPort() { return &gDesktopPort; }

DrawPort* AcquireSketchPort(DrawPort* port) {
  Acquisition taken = {port, nullptr, nullptr};
  if (!port) {
    DrawPort* view = nullptr;
    // A view without a window device context counts as no view, since there is nothing to draw on.
    if (!Host().GetCurrentSketchPort(&view) || (view && !view->WindowDc)) view = nullptr;
    DeviceContext* dc = nullptr;
    // Only an idle view is taken. When there is none, or the view already has a graphics object,
    // the desktop port is used instead.
    if (view && !view->Graphics) {
      taken.Port = view;
      dc = view->WindowDc;
    } else {
      taken.Port = &gDesktopPort;
      // A nested acquisition finds the desktop port already drawing and takes it as it is.
      if (!gDesktopPort.Graphics) dc = taken.DesktopDc = GetDesktopDC();
    }
    if (dc) {
      taken.Holder = MakeDcGraphicsHolder(dc);
      if (taken.Holder) {
        AttachGraphicsToPort(taken.Port, taken.Holder);
      } else {
        // The port is still returned and recorded, with no context to draw on, so the caller
        // releases it as usual.
        taken.Port->Hdc = nullptr;
        taken.Port->Mode = kPortModeNone;
      }
    }
  }
  // A port passed in is recorded as well, with nothing to free, so that every acquisition pairs
  // with a release.
  gAcquired.push_back(taken);
  return taken.Port;
}

void ReleaseSketchPort(DrawPort* port) {
  // A release out of order is ignored: only the latest acquisition can be released.
  if (gAcquired.empty() || gAcquired.back().Port != port) return;
  Acquisition taken = gAcquired.back();
  gAcquired.pop_back();
  if (taken.Holder) {
    if (taken.Port->Graphics == taken.Holder) {
      FreeGraphicsHolder(taken.Port);
    } else {
      // The port now carries a different holder, so only the one made by the acquisition is
      // destroyed.
      DestroyGraphicsHolder(taken.Holder);
    }
  }
  // Given back last, after the graphics object made over it is gone.
  if (taken.DesktopDc) ReleaseDesktopDC(taken.DesktopDc);
}

// --- the inverting caret line ---

void DrawXorLine(DrawPort* port, uint32_t from, uint32_t to, int onView) {
  // Off the view the line goes straight to the remembered device context, and the port is not
  // looked at.
  if (!onView) {
    if (gXorDc) InvertLine(gXorDc, from, to);
    return;
  }
  // Drawn only when the port's window is the one being tracked; on another context the inversion
  // would add a line instead of removing one.
  if (!port || !port->WindowDc || port->WindowDc != gXorDc) return;
  PortDcModeScope dcMode(port);
  if (port->Hdc) InvertLine(port->Hdc, from, to);
}

void EndXorTracking(XorLineTracker* tracker, DeviceContext* dc) {
  // A line still showing is removed by inverting it again. This must happen before gXorDc changes,
  // because the line was drawn on the old context.
  if (tracker && tracker->Current == tracker->Last && tracker->LineDrawn) {
    if (gXorDc) InvertLine(gXorDc, tracker->LineFrom, tracker->LineTo);
    tracker->LineDrawn = 0;
  }
  gXorDc = dc;
}

void ForgetXorDeviceContext() { gXorDc = nullptr; }
DeviceContext* XorDeviceContext() { return gXorDc; }

int IsSketchViewVisible(DrawPort** port, int show) {
  DrawPort* view = nullptr;
  int found = Host().GetCurrentSketchPort(&view) && view ? 1 : 0;
  if (port) *port = found ? view : nullptr;
  // Asking has a side effect: the view's window context becomes the target of later inverted
  // lines.
  if (found) gXorDc = view->WindowDc;
  if (show) Host().RevealTextFormatBar();
  return found;
}

// --- fills ---

void FillPortBackground(DrawPort* port) {
  if (!port) return;
  Colorref colour = port->BackgroundColour;
  CurrentSketchBackgroundColour(&colour);
  // White is not painted at all, so the surface keeps what it holds. FillRectBackground makes no
  // such exception.
  if ((colour & 0xFFFFFF) == 0xFFFFFF) return;
  const PortRect& r = port->PaintRect;
  FillWithColour(port, r.left, r.top, r.right, r.bottom, colour);
}

void FillRectBackground(const Rect16& rect, DrawPort* port) {
  if (port) FillWithColour(port, rect.left, rect.top, rect.right, rect.bottom, port->BackgroundColour);
}

void FillRectHighlight(DrawPort* port, const Rect16& rect) {
  if (port) FillWithColour(port, rect.left, rect.top, rect.right, rect.bottom, port->SelectionTintColour);
}

void FillRectColour(DrawPort* port, const Rect16& rect, Colorref colour) {
  if (port) FillWithColour(port, rect.left, rect.top, rect.right, rect.bottom, colour);
}

void FillRectPenColour(DrawPort* port, const Rect16& rect, Colorref penColour) {
  GdiHandle brush = CreateSolidBrush(penColour);
  // With no pen given, the border is drawn with the pen the context has selected.
  RectangleWith(port, rect, 0, brush);
  DeleteObject(brush);
}

void FrameRectPenColour(DrawPort* port, const Rect16& rect, Colorref penColour) {
  GdiHandle pen = CreatePen(kPenSolid, 1, penColour);
  // The null brush leaves the inside of the rectangle untouched.
  RectangleWith(port, rect, pen, GetStockObject(kNullBrush));
  DeleteObject(pen);
}

// --- start-up and shut-down ---

void FreePortCaches() {
  // Frees the cache's storage but not the objects named in it, which are deleted as their sections
  // end. The next BeginPortDrawing makes a new cache.
  PagedArrayFree(gCache);
  gCache = nullptr;
  gCacheCount = 0;
  if (LastStylePen.Pen) DeleteObject(LastStylePen.Pen);
  LastStylePen = {};
  FreeStylePenStack();
}
