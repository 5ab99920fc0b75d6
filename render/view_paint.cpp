/*
 * Runs one paint pass of a view on its port and keeps the trace layers between passes.
 * BeginViewPaint saves the back buffer's state and opens a graphics holder per layer image, and
 * EndViewPaint releases them, so DrawObjectIntoLayer has a target only between the two. During the
 * pass NextLayer moves forward through the slots, so a slot is composited at most once however the
 * drawing calls are mixed. Traces stay in their images until FadeViewLayers or ClearViewLayers
 * removes them, and ScrollViewBuffers moves them along with the view.
 */
#include "render/view_paint.h"

#include <QPainter>
#include <QPen>
#include <cmath>

#include "foundation/host_services.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/layer_image.h"
#include "render/object_opacity.h"
#include "render/primitives.h"
#include "render/print_layout.h"

namespace {

constexpr int kLayerSlotCount = 3;
// Also the bound of the fading loop, so ink is never faded with the traces.
constexpr int kInkSlot = 2;

// PortRect's right and bottom are exclusive, so no 1 is added here.
RectXYWH XYWHOf(const PortRect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Rect16 edges are inclusive.
RectXYWH XYWHOf(const Rect16& r) {
  // Edges 0 and 9 give a width of 10; the sum is done in 32 bits, beyond the range of the 16-bit
  // edges.
  return {r.left, r.top, int32_t(r.right) - r.left + 1, int32_t(r.bottom) - r.top + 1};
}

Rect16 Rect16Of(const RectXYWH& r) {
  // The sums are made in 64 bits and clamped, so a far-off rectangle sticks to the 16-bit limits
  // and does not wrap. The - 1 returns to inclusive edges: x 10 with width 5 ends at 14.
  auto clamp = [](int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  return {clamp(r.x), clamp(r.y), clamp(int64_t(r.x) + r.width - 1), clamp(int64_t(r.y) + r.height - 1)};
}

LayerImage* ImageOf(DrawPort* port, int slot) {
  LayerImage* image = port->Layers[slot].Image;
  return image && image->Pixels ? image : nullptr;
}

void FillDc(DeviceContext* dc, int left, int top, int right, int bottom, Colorref colour) {
  GdiHandle brush = CreateSolidBrush(colour);
  FillRect(dc, left, top, right, bottom, brush);
  DeleteObject(brush);
}

// Asks for the current sketch's colour with the port's as the starting value, so the caller must
// make the right sketch current first.
Colorref SketchBackground(const DrawPort* port) {
  Colorref colour = port->BackgroundColour;
  CurrentSketchBackgroundColour(&colour);
  return colour;
}

}  // namespace

void BeginViewPaint(const Rect16* area, const PortRect* updateRect, DrawPort* port) {
  if (!port) return;
  PortRect r = port->BufferRect;
  if (area && !RectIsEmpty(*area)) r = {area->left, area->top, area->right, area->bottom};
  port->PaintRect = r;
  if (DeviceContext* dc = port->BufferDc) {
    // The clip lives until EndViewPaint goes back to this save.
    SaveDC(dc);
    // Clipping comes before the fill, so pixels outside the update rectangle keep their contents.
    if (updateRect) IntersectClipRect(dc, updateRect->left, updateRect->top, updateRect->right, updateRect->bottom);
    FillDc(dc, r.left, r.top, r.right, r.bottom, port->BackgroundColour);
  }
  port->ViewGraphics = MakeDcGraphicsHolder(port->BufferDc);
  port->NextLayer = 0;
  for (LayerSlot& slot : port->Layers) {
    // Cleared first, so a slot whose image cannot be opened stays null and is skipped by the rest
    // of the pass.
    slot.Graphics = nullptr;
    if (!slot.Image) continue;
    DeviceContext* layerDc = nullptr;
    GdiplusGraphics* graphics = OpenLayerGraphics(slot.Image, &layerDc);
    if (!graphics) continue;
    slot.Graphics = MakeGraphicsHolder(graphics);
    if (slot.Graphics) {
      // Kept in the holder so that EndViewPaint can delete it.
      slot.Graphics->TargetDc = layerDc;
    } else {
      CloseLayerGraphics(graphics, layerDc);
    }
  }
  port->Graphics = port->ViewGraphics;
  port->Hdc = nullptr;
  port->Mode = port->ViewGraphics ? kPortModeGraphics : kPortModeNone;
}

void EndViewPaint(DrawPort* port) {
  if (!port) return;
  DestroyGraphicsHolder(port->ViewGraphics);
  port->ViewGraphics = nullptr;
  for (LayerSlot& slot : port->Layers) {
    if (!slot.Graphics) continue;
    // Read before the holder that stores it is destroyed; the device context itself is deleted
    // last, after the graphics drawing on it.
    DeviceContext* layerDc = slot.Graphics->TargetDc;
    DestroyGraphicsHolder(slot.Graphics);
    DeleteDeviceContext(layerDc);
    slot.Graphics = nullptr;
  }
  // -1 means the most recent save, so any save made on this device context during the paint must
  // already be restored.
  if (port->BufferDc) RestoreDC(port->BufferDc, -1);
  port->Graphics = nullptr;
  port->Hdc = nullptr;
  port->Mode = kPortModeNone;
}

void DrawViewLayers(DrawPort* port, int last) {
  if (!port) return;
  RectXYWH r = XYWHOf(port->PaintRect);
  // The loop counter is the port's own field. After a call with last 0, a call with last 1 draws
  // slot 1 alone, and another with last 0 draws nothing. Slots without pixels are passed over for
  // good too.
  for (; port->NextLayer <= last && port->NextLayer < kLayerSlotCount; ++port->NextLayer) {
    LayerImage* image = ImageOf(port, port->NextLayer);
    if (!image) continue;
    DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
    GdiplusGraphics* graphics = port->Graphics ? port->Graphics->GraphicsObject : nullptr;
    if (graphics && PrintLayoutActive()) {
      // The print scale and origin are set inside a save and restore, so they do not leak into
      // later drawing. If the save fails the image is skipped.
      uint32_t token = 0;
      if (GraphicsSave(graphics->Handle, &token) == kGraphicsOk) {
        GraphicsScaleWorld(graphics->Handle, PrintScale(), PrintScale());
        GraphicsTranslateWorld(graphics->Handle, PrintOrigin().x, PrintOrigin().y);
        DrawLayerImage(image, graphics, image->Rect);
        GraphicsRestore(graphics->Handle, token);
      }
    } else if (graphics) {
      DrawLayerImage(image, graphics, r);
    }
    SetPortMode(previous, port);
  }
}

void DrawAllViewLayers(DrawPort* port) { DrawViewLayers(port, kInkSlot); }

int HasLayersLeft(const DrawPort* port) {
  if (!port) return 0;
  for (int slot = port->NextLayer; slot >= 0 && slot < kLayerSlotCount; ++slot) {
    if (port->Layers[slot].Image && port->Layers[slot].Image->Pixels) return 1;
  }
  return 0;
}

void RedrawViewLayers(DrawPort* port, int drawingLayer) {
  Sketch* sketch = CurrentSketch();
  if (!port || port->NextLayer > kInkSlot || !sketch || RectIsEmpty(sketch->traceRect)) return;
  // The limit is slot 0 or 1, so ink is left for DrawAllViewLayers, as are the traces when the
  // sketch has no trace rectangle.
  DrawViewLayers(port, drawingLayer <= static_cast<int>(DrawLayer::kOrdered) ? 0 : 1);
}

void DrawObjectIntoLayer(GObj* object, DrawPort* port, int drawingLayer, Rect16* rect) {
  if (!object || !port) return;
  int slot = drawingLayer == static_cast<int>(DrawLayer::kOrdered) ? 0 : 1;
  while (slot >= 0 && !port->Layers[slot].Graphics) --slot;
  if (slot < 0) return;
  LayerSlot& target = port->Layers[slot];
  // The port is pointed at the layer for the length of one draw call; these three fields put it
  // back on the view afterwards.
  GraphicsHolder* viewGraphics = port->Graphics;
  DeviceContext* viewHdc = port->Hdc;
  DrawPortMode viewMode = port->Mode;
  port->Graphics = target.Graphics;
  port->Hdc = target.Graphics->LentDc;
  // The mode must agree with the holder: a lent device context means the layer was left in device
  // context mode.
  port->Mode = port->Hdc ? kPortModeDc : kPortModeGraphics;

  // The draw operation sees the object with the tracing flag alone, and may change its colour;
  // both fields are put back so that tracing leaves the object as it was.
  uint8_t hotFlags = object->hotFlags;
  uint32_t colour = object->colour;
  object->hotFlags = kHotFlagTracing;
  if (DrawOp draw = GObjClassOf(object->classIndex).Draw) draw(port, object);
  object->hotFlags = hotFlags;
  object->colour = colour;
  // Any new trace restarts the countdown for both trace slots.
  port->TraceFadeCount = kTraceFadeTicks;

  if (rect && !RectIsEmpty(*rect) && target.Image) {
    // The layer takes the rectangle untrimmed, since FadeViewLayers clips it to the image later;
    // the caller's copy is trimmed below.
    UnionLayerDirtyRect(XYWHOf(*rect), target.Image);
    RectXYWH trimmed = XYWHOf(*rect);
    *rect = IntersectRectInPlace(target.Image->Rect, &trimmed) ? Rect16Of(trimmed) : kEmptyRect16;
  }
  // Whatever the draw operation did to the layer's mode, the layer's holder gets its device context back.
  if (target.Graphics->LentDc) {
    // This has to run while the port still points at the layer's holder, before the view's fields
    // return.
    port->Mode = kPortModeDc;
    SetPortMode(kPortModeGraphics, port);
  }
  port->Graphics = viewGraphics;
  port->Hdc = viewHdc;
  port->Mode = viewMode;
}

void ClearViewLayers(DrawPort* port) {
  if (!port) return;
  for (LayerSlot& slot : port->Layers) ClearLayerImage(slot.Image);
  port->TraceFadeCount = 0;
}

int FadeViewLayers(DrawPort* port, PortRect* changed) {
  RectXYWH area = {0, 0, 0, 0};
  if (port) {
    for (int slot = 0; slot < kInkSlot; ++slot) {
      LayerImage* image = ImageOf(port, slot);
      if (!image) continue;
      RectXYWH part;
      if (IntersectRects(image->Dirty, image->Rect, &part)) {
        RectXYWH grown = area;
        // The first part is taken as it is, so the initial zero rectangle never enters the union.
        if (RectXYWHIsEmpty(area)) {
          area = part;
        } else {
          UnionRects(grown, part, &area);
        }
      }
      if (port->TraceFadeCount > 0) {
        FadeLayerImage(image, kTraceFadeFactor);
      } else {
        ClearLayerImage(image);
      }
    }
    // Counted down once per step, after both slots. A count of 1 still fades and becomes 0; the
    // next step finds 0 and clears.
    if (port->TraceFadeCount > 0) --port->TraceFadeCount;
  }
  // The result holds edges: an area at 10, 20 sized 30 by 40 comes out as 10, 20, 40, 60.
  if (changed) *changed = {area.x, area.y, area.x + area.width, area.y + area.height};
  return port && port->TraceFadeCount > 0 ? 1 : 0;
}

void FlushSketchViews(int paintNow) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || PrintLayoutActive() || RectIsEmpty(sketch->dirtyRect)) return;
  Host().RedrawDocumentViews(sketch, paintNow);
}

void FadeSketchTraces(Sketch* sketch) {
  if (sketch && sketch->hostView) Host().FadeDocumentTraces(sketch);
}

int SyncSketchWindowRect(Sketch* sketch) {
  if (!sketch || !sketch->hostView) return 0;
  return Host().UpdateSketchVisibleRect(sketch);
}

void ScrollViewBuffers(DrawPort* port, Sketch* sketch, int32_t dx, int32_t dy) {
  if (!port || !port->BufferDc || (dx == 0 && dy == 0)) return;
  // FlushSketchViews works on the current sketch, so the scrolled one is made current until this
  // method returns.
  CurrentSketchScope current(sketch);
  const PortRect client = port->BufferRect;
  int32_t width = client.right - client.left, height = client.bottom - client.top;
  // One rectangle around a vertical and a horizontal strip would span the whole view. For small
  // diagonal shifts the strips are therefore flushed one by one; otherwise a single flush at the
  // end does.
  bool smallDiagonal = dx != 0 && dy != 0 && std::abs(dx) < width / 2 && std::abs(dy) < height / 2;
  for (LayerSlot& slot : port->Layers) {
    if (slot.Image) ShiftLayerImage(slot.Image, -dx, -dy);
  }
  Colorref background = SketchBackground(port);
  auto refill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    FillDc(port->BufferDc, left, top, right, bottom, background);
    Rect16 strip = Rect16Of({left, top, right - left, bottom - top});
    InvalidateRectArea(&strip);
    if (smallDiagonal) FlushSketchViews(1);
  };
  int32_t stripLeft = client.left, stripRight = client.right;
  if (dx != 0) {
    // In a view from 0 to 800, dx -30 uncovers 770 to 800 and dx 30 uncovers 0 to 30.
    int32_t left = dx < 0 ? client.right + dx : client.left;
    int32_t right = dx < 0 ? client.right : client.left + dx;
    refill(left, client.top, right, client.bottom);
    // The corner shared by both strips was painted with the first, so the second is shortened:
    // with dx -30 it ends at 770.
    if (smallDiagonal) {
      if (dx < 0)
        stripRight = left;
      else
        stripLeft = right;
    }
  }
  if (dy != 0) {
    int32_t top = dy < 0 ? client.bottom + dy : client.top;
    int32_t bottom = dy < 0 ? client.bottom : client.top + dy;
    refill(stripLeft, top, stripRight, bottom);
  }
  if (!smallDiagonal) FlushSketchViews(1);
}

// --- translucent boxes ---

void FillRectTranslucent(Colorref penColour, const PortRect& rect, DrawPort* port, Colorref fillColour) {
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  if (QPainter* painter = PortGraphicsPainter(port)) {
    QRectF box = RectFromCorners(rect.left, rect.top, rect.right, rect.bottom);
    QPen pen(ColorrefToQColor(penColour), 1.5);
    pen.setStyle(Qt::DotLine);
    pen.setCapStyle(Qt::SquareCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
    // Filled after the outline, so the inner half of the dotted line shows through the fill (alpha
    // 216 of 255).
    painter->fillRect(box, ArgbToQColor(ColourToArgbAlpha(fillColour, 0xD8)));
  }
  SetPortMode(previous, port);
}

void DrawHandleBox(const PortRect& rect, DrawPort* port, int withHandle) {
  if (!port) return;
  FillRectTranslucent(port->ContrastTextColour, rect, port, port->BackgroundColour);
  if (!withHandle) return;
  // FillDc needs a device context, and the port has none while in graphics mode.
  PortDcModeScope dcMode(port);
  if (port->Hdc) {
    int previousRop = SetROP2(port->Hdc, kR2CopyPen);
    // A 5 by 5 square inside the corner: a box ending at 100, 60 gets 95 to 100 by 55 to 60.
    FillDc(port->Hdc, rect.right - 5, rect.bottom - 5, rect.right, rect.bottom, port->ContrastTextColour);
    SetROP2(port->Hdc, previousRop);
  }
}
