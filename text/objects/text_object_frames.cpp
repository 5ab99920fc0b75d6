/*
 * Draws text-like objects through the port's device context, plain or selected. The selected look
 * paints its frames and tinted box first and then hands over to the plain drawing, which puts the
 * text and any highlight on top. Each function restores the port mode and device state it changed,
 * so the order of saving and restoring matters.
 */
#include "text/objects/text_object_frames.h"

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/object_opacity.h"
#include "text/mfs/mfs_layout.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_references.h"

namespace {

// Draws a rectangle with a pen and a brush selected for the call; both made objects are deleted after.
void FramedRectangle(DeviceContext* dc, int width, Colorref pen, GdiHandle brush, int left, int top, int right,
                     int bottom) {
  // Only the pen is made and deleted here; the brush stays the caller's. The old objects are
  // selected back first, because a GDI object must not be deleted while a device context holds it.
  // If no pen can be made, the current one draws.
  const GdiHandle madePen = CreatePen(kPenSolid, width, pen);
  const GdiHandle oldPen = madePen ? SelectObject(dc, madePen) : 0;
  const GdiHandle oldBrush = SelectObject(dc, brush);
  Rectangle(dc, left, top, right, bottom);
  if (oldBrush) SelectObject(dc, oldBrush);
  if (oldPen) SelectObject(dc, oldPen);
  if (madePen) DeleteObject(madePen);
}

bool IsHot(const GObj* object) { return (object->hotFlags & kHotFlagHot) != 0; }

// A free caption or a caption with references, selectable and in the selection, shows its width handle.
bool ShowsWidthHandle(const GObj* object) {
  // A nextSelected other than kGObjUnlinked means that the object is linked into the selection.
  return object->classIndex == ObjClass::kCaption &&
         (object->constraintIndex == Method::kFree || object->constraintIndex == Method::kTextWithReferences) &&
         object->selectable && object->nextSelected != kGObjUnlinked;
}

}  // namespace

void DrawTextObjectFrame(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  // The fade amount is shared state, so it is saved here and put back at the end for the objects
  // drawn next.
  const int32_t savedFade = GetFadeAmount();
  if (object->hotFlags & kHotFlagDimmed) SetFadeAmount(kDimmedFadeAmount);
  const DrawPortMode savedMode = SetPortMode(kPortModeDc, port);
  if (TextObjectPartOf(object)->tree) {
    // The paint rectangle is brought into the 16-bit range of Rect16 by saturation, so a far edge
    // stays far instead of wrapping round.
    const PortRect& paint = port->PaintRect;
    const Rect16 clip{SaturateMfsPosition(paint.left), SaturateMfsPosition(paint.top), SaturateMfsPosition(paint.right),
                      SaturateMfsPosition(paint.bottom)};
    DrawObjectReferenceText(object, port, ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity, &clip);
  }
  if (IsHot(object) && port->Hdc) {
    const int saved = SaveDC(port->Hdc);
    const Rect16& b = object->bounds;
    // The null brush leaves the text inside untouched. The frame stands 2 units outside the
    // bounds.
    FramedRectangle(port->Hdc, 3, port->ContrastHighlightColour, GetStockObject(kNullBrush), b.left - 2, b.top - 2,
                    b.right + 2, b.bottom + 2);
    RestoreDC(port->Hdc, saved);
  }
  SetFadeAmount(savedFade);
  SetPortMode(savedMode, port);
}

void DrawTextObjectFrameSelected(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  const DrawPortMode savedMode = SetPortMode(kPortModeDc, port);
  if (DeviceContext* dc = port->Hdc) {
    const int saved = SaveDC(dc);
    const Rect16& b = object->bounds;
    SetTextColor(dc, IsHot(object) ? port->ContrastHighlightColour : object->colour & 0xFFFFFF);
    // A first frame lies one unit outside the bounds, and the tinted box is then drawn within it.
    FramedRectangle(dc, 1, port->ContrastTextColour, GetStockObject(kNullBrush), b.left - 1, b.top - 1, b.right + 1,
                    b.bottom + 1);
    const GdiHandle tint = CreateSolidBrush(port->SelectionTintColour);
    FramedRectangle(dc, 1, port->BackgroundColour, tint, b.left, b.top, b.right, b.bottom);
    if (tint) DeleteObject(tint);
    if (ShowsWidthHandle(object)) {
      const GdiHandle handle = CreateSolidBrush(port->ContrastTextColour);
      // Rectangle leaves out its right and bottom edges, so with right at 100 the handle covers 96
      // to 100, five units across the corner.
      FramedRectangle(dc, 1, port->ContrastTextColour, handle, b.right - 4, b.bottom - 4, b.right + 1, b.bottom + 1);
      if (handle) DeleteObject(handle);
    }
    RestoreDC(dc, saved);
  }
  // The mode is restored before the plain drawing, which sets and restores its own. That call has
  // to come after the tint, which would otherwise cover the text.
  SetPortMode(savedMode, port);
  DrawTextObjectFrame(port, object);
}
