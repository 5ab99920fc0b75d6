/*
 * Draws action buttons, tables, pictures and text-box highlights into a draw port, each in plain,
 * hot and selected looks. Frames, faces and handles are drawn here, while labels, table contents
 * and images go through the BoxContent functions. Some drawing needs the port in graphics mode and
 * some in device-context mode, so functions switch the mode first. Looks are often chosen by
 * changing an object's flags or colour, or the global fade amount, for the length of a call and
 * then putting the old value back.
 */
#include "render/box_renderers.h"

#include <QBrush>
#include <QPen>
#include <QPointF>
#include <algorithm>
#include <cmath>

#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "platform/device_context.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/object_opacity.h"
#include "render/primitives.h"

namespace {

constexpr Colorref kButtonFace = 0xC0C0C0;
constexpr Colorref kPressedButtonFace = 0x808080;
constexpr Colorref kBlack = 0x000000;
constexpr Colorref kWhite = 0xFFFFFF;
// Red sits in the low byte of these colour values and blue in the high one.
constexpr Colorref kPlaceholderRed = 0x0000FF;
constexpr uint8_t kLiveReferenceTint = 0x4C;
constexpr double kLiveReferenceCorner = 2.5;

bool IsHot(const GObj* object) { return (object->hotFlags & kHotFlagHot) != 0; }

float Opacity(const GObj* object) { return ObjectOpacity(object->genus, object->hotFlags); }

// A drawing metric by its number (1-based).
double Metric(int number) { return DrawingMetricValue(number - 1); }
// Rounds to the nearest pixel with halves going up: 2.5 gives 3.
int32_t MetricPixels(int number) { return static_cast<int32_t>(std::floor(Metric(number) + 0.5)); }

QPen Pen(Argb argb, double width) {
  QPen pen;
  MakeDashedPen(argb, &pen, 2, static_cast<float>(width));
  return pen;
}

// Without the clamp a coordinate of 40000 would wrap to -25536 in 16 bits; here it becomes 32767.
int16_t ClampToSketch(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -0x8000, 0x7FFF)); }

// The fade amount a dimmed object is drawn with, for the scope's lifetime.
class DimmedFade {
 public:
  // The fade amount is global, so the destructor puts it back on every way out of the scope.
  // Copying is disabled because a copy would restore it a second time.
  explicit DimmedFade(const GObj* object) : saved_(GetFadeAmount()) {
    if (object->hotFlags & kHotFlagDimmed) SetFadeAmount(kDimmedFadeAmount);
  }
  ~DimmedFade() { SetFadeAmount(saved_); }
  DimmedFade(const DimmedFade&) = delete;
  DimmedFade& operator=(const DimmedFade&) = delete;

 private:
  int32_t saved_;
};

// The label's colour: the stored text colour, faded toward the background while the button is dimmed or
// fading.
Colorref ButtonTextColour(const GObj* object, const DrawPort* port) {
  uint32_t colour = kNoPackedColour;
  PackStoredColour(reinterpret_cast<const int16_t*>(object->textStyle + 7), &colour);
  if (object->hotFlags & (kHotFlagDimmed | kHotFlagFading)) FadeColour(port, &colour);
  return colour;
}

// The two bevel polylines: the upper-left one catches the light in the raised look, the lower-right one in
// the pressed look. Edges of 2 pixels and more move the lit polyline outwards by a pixel.
void DrawBevel(DrawPort* port, double left, double top, double right, double bottom, double e, bool pressed,
               const QPen& light, const QPen& dark) {
  // With e = 1 and a box from (10, 5) to (50, 25), the upper-left line runs (11, 24), (11, 7),
  // (49, 7) and the lower-right one (10, 24), (49, 24), (49, 6).
  QPointF upperLeft[3] = {{left + e, bottom - e}, {left + e, top + 2 * e}, {right - e, top + 2 * e}};
  QPointF lowerRight[3] = {{left, bottom - e}, {right - e, bottom - e}, {right - e, top + e}};
  if (e >= 2) {
    if (pressed) {
      // Horizontal leg down, vertical leg right.
      lowerRight[0].ry() += 1;
      lowerRight[1] += QPointF(1, 1);
      lowerRight[2].rx() += 1;
    } else {
      // Vertical leg left, horizontal leg up.
      upperLeft[0].rx() -= 1;
      // The corner belongs to both legs, so it moves on both axes. With e = 2 in a box starting at
      // (10, 5), it goes from (12, 9) to (11, 8).
      upperLeft[1] -= QPointF(1, 1);
      upperLeft[2].ry() -= 1;
    }
  }
  DrawPolylinePoints(port, upperLeft, 3, pressed ? dark : light);
  DrawPolylinePoints(port, lowerRight, 3, pressed ? light : dark);
}

const PointD* CornersOf(const GObj* picture) { return PictureHeadOf(picture)->corners; }

}  // namespace

// Which corners of a selected picture carry handles: all four of a free or centred picture, the
// bottom-right one of a picture at a point's corner, none of the others; an unselected picture has none.
int PictureHandleRange(const GObj* picture, int* first) {
  // An object outside the selection list has the unlinked marker here. The start index is written
  // only when the count is above 0, so callers give it a value of their own first.
  if (picture->nextSelected == kGObjUnlinked) return 0;
  const ConstraintIndex method = picture->constraintIndex;
  if (method == Method::kFree || method == Method::kPictureCentred) {
    *first = 0;
    return 4;
  }
  if (method == Method::kPictureAtCorner) {
    *first = 2;
    return 1;
  }
  return 0;
}

// --- action buttons ---

void DrawActionButtonObject(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  DimmedFade fade(object);
  DrawActionButton(object, port);
}

void DrawActionButtonObjectSelected(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  const uint8_t saved = object->hotFlags & kHotFlagFramed;
  // The framed flag makes DrawActionButton add the selection frame around the whole button.
  object->hotFlags |= kHotFlagFramed;
  DrawActionButton(object, port);
  // Only the framed bit goes back to its earlier value; the other flags stay as they are after
  // drawing.
  object->hotFlags = static_cast<uint8_t>((object->hotFlags & ~kHotFlagFramed) | saved);
}

void DrawActionButton(GObj* object, DrawPort* port) {
  if (!port || !object) return;
  PortModeSwitch graphics(port, kPortModeGraphics);
  // Face, strip and bevel use the fill opacity as well, while the label further down uses the
  // object's opacity alone.
  const float a = Opacity(object) * object->fillOpacity;
  const Rect16& b = object->bounds;
  const double left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  const double e = Metric(1);
  bool pressed = ButtonHeadOf(object)->runningCount > 0;
  // Inversion flips the look: a running button that is inverted is drawn raised, an idle one
  // pressed.
  if (object->hotFlags & kHotFlagInverted) pressed = !pressed;

  const QPen light = Pen(ColourWithAlpha(kWhite, a), e);
  const QPen frame = Pen(ColourWithAlpha(port->ContrastTextColour, a), e);
  // The divider separates the colour strip on the left from the face. If metric 14 were 10 and e
  // were 1, a button at 100 would have its divider at 111 and its face from 112.
  const double divider = left + Metric(14) + e;
  FillRectInBox(port, divider + e, top + e, right, bottom,
                QBrush(ArgbToQColor(ColourWithAlpha(pressed ? kPressedButtonFace : kButtonFace, a))));
  // The mask keeps the 24 colour bits and drops whatever the stored value holds above them.
  const Colorref strip = IsHot(object) ? port->ContrastHighlightColour : object->colour & 0xFFFFFF;
  FillRectInBox(port, left, top + e, divider, bottom, QBrush(ArgbToQColor(ColourWithAlpha(strip, a))));
  DrawBevel(port, divider, top, right, bottom, e, pressed, light, Pen(ColourWithAlpha(kBlack, a), Metric(2)));
  DrawRectInBox(port, left, top + e, right, bottom, frame);
  const QPointF dividerLine[2] = {{divider, top + e}, {divider, bottom}};
  DrawPolylinePoints(port, dividerLine, 2, frame);

  // A pressed button moves its label right and down by metric 1 in whole pixels, so the text sinks
  // with the face.
  const int32_t shift = pressed ? MetricPixels(1) : 0;
  const int32_t textX = b.left + MetricPixels(2) + MetricPixels(18) + MetricPixels(14) + shift;
  const int32_t textY = b.top + MetricPixels(19) + MetricPixels(15) + shift;
  const Colorref textColour = ButtonTextColour(object, port);
  // The label is drawn in the device context, so the mode changes before the text colour is set,
  // and changes back for the frame below.
  SetPortMode(kPortModeDc, port);
  if (port->Hdc) SetTextColor(port->Hdc, textColour);
  BoxContent().DrawObjectLabel(object, port, textX, textY, Opacity(object));
  SetPortMode(kPortModeGraphics, port);

  // The hot look wins when the button is both hot and framed: 2 units out and 3 wide, against 3
  // out and 2 wide for selection. Both are opaque even on a faded button.
  if (IsHot(object) || (object->hotFlags & kHotFlagFramed)) {
    const bool hot = IsHot(object);
    const double p = hot ? 2 : 3;
    const Colorref colour = hot ? port->ContrastHighlightColour : port->SelectionColour;
    DrawRectInBox(port, left - p, top + e - p, right + p, bottom + p, Pen(ColourWithAlpha(colour, 1.0f), hot ? 3 : 2));
  }
}

// --- tables ---

void DrawTableObject(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  DimmedFade fade(object);
  const uint32_t savedColour = object->colour;
  // The table is drawn in the object's own colour, so the highlight is lent to it for the call and
  // the saved colour is put back afterwards.
  if (IsHot(object)) object->colour = port->ContrastHighlightColour;
  const PortRect& paint = port->PaintRect;
  // The clip rectangle has 16-bit sides, so the port's paint area is clamped to that range first.
  const Rect16 clip{ClampToSketch(paint.left), ClampToSketch(paint.top), ClampToSketch(paint.right),
                    ClampToSketch(paint.bottom)};
  BoxContent().DrawTable(&clip, object, port, Opacity(object) * object->fillOpacity);
  object->colour = savedColour;
}

void DrawTableObjectSelected(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  PortModeSwitch dcMode(port, kPortModeDc);
  // The table itself is drawn first so that the selection frames lie on top of it.
  DrawTableObject(port, object);
  DeviceContext* dc = port->Hdc;
  if (!dc) return;
  const int saved = SaveDC(dc);
  const GdiHandle pen = CreatePen(kPenSolid, 1, port->SelectionColour);
  if (pen) SelectObject(dc, pen);
  // A null brush leaves the rectangles unfilled; otherwise they would cover the table just drawn.
  SelectObject(dc, GetStockObject(kNullBrush));
  const Rect16& b = object->bounds;
  // Bounds from 10 to 50 give an outer rectangle from 8 to 53 and an inner one from 12 to 48.
  Rectangle(dc, b.left - 2, b.top - 2, b.right + 3, b.bottom + 3);
  Rectangle(dc, b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
  // Restoring the context deselects the pen, which has to happen before the pen is deleted.
  RestoreDC(dc, saved);
  if (pen) DeleteObject(pen);
}

// --- pictures ---

void DrawPictureObject(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  DrawPictureOrPlaceholder(object, port, BoxContent().LookUpPicture(PictureHeadOf(object)->imageId));
  // With the selected look off, a frame appears only while the picture is hot.
  DrawPictureFrame(port, object, 0);
}

void DrawPictureObjectSelected(DrawPort* port, GObj* object) {
  if (!port || !object) return;
  // Unlike the selected button and table, this draws only the frame and handles, not the picture's
  // content.
  DrawPictureFrame(port, object, 1);
}

void DrawPictureOrPlaceholder(GObj* object, DrawPort* port, PictureHolder* image) {
  if (!port || !object) return;
  const float o = Opacity(object);
  // Both a missing holder and a holder that names no image lead to the placeholder.
  if (image && *image) {
    BoxContent().DrawImageTransformed(&PictureHeadOf(object)->frame, o * object->fillOpacity, image, port);
    return;
  }
  PortModeSwitch graphics(port, kPortModeGraphics);
  const PointD* c = CornersOf(object);
  FillQuadPoints(port, c, QBrush(ArgbToQColor(ColourWithAlpha(port->BackgroundColour, 0.5f * o))));
  const QPen red = Pen(ColourWithAlpha(kPlaceholderRed, o), 1);
  DrawPolygonPoints(port, c, 4, red);
  // Corners are stored in order around the outline, so 0 with 2 and 1 with 3 are opposite and form
  // the cross.
  const PointD diagonal0[2] = {c[0], c[2]};
  const PointD diagonal1[2] = {c[1], c[3]};
  DrawPolylinePoints(port, diagonal0, 2, red);
  DrawPolylinePoints(port, diagonal1, 2, red);
}

int PictureFrameColour(const GObj* object, const DrawPort* port, int selectedLook, Argb* argb) {
  if (!object || !port) return 0;
  Colorref colour;
  // Hot takes precedence over selected. A picture that is neither gives 0 and leaves the output
  // colour untouched; the output pointer may be null.
  if (IsHot(object)) {
    colour = port->ContrastHighlightColour;
  } else if (selectedLook) {
    colour = port->SelectionColour;
  } else {
    return 0;
  }
  if (argb) *argb = ColourWithAlpha(colour, Opacity(object));
  return 1;
}

// Returns 0 when no frame is due and 1 once the frame is drawn, whether or not handles follow.
int DrawPictureFrame(DrawPort* port, GObj* object, int selectedLook) {
  Argb colour = 0;
  if (!PictureFrameColour(object, port, selectedLook, &colour)) return 0;
  PortModeSwitch graphics(port, kPortModeGraphics);
  const double w = IsHot(object) ? 5.5 : 3.5;
  const QPen pen = Pen(colour, w);
  const PointD* c = CornersOf(object);
  DrawPolygonPoints(port, c, 4, pen);
  int first = 0;
  const int count = PictureHandleRange(object, &first);
  // Handles need the selected look, a place in the selection, a selectable object and a method
  // that allows them. A frame that is merely hot gets none.
  if (!selectedLook || count == 0 || object->nextSelected == kGObjUnlinked || !object->selectable) return 1;
  const QBrush background(ArgbToQColor(ColourWithAlpha(port->BackgroundColour, 1.0f)));
  const int32_t active = PictureHeadOf(object)->activeHandle;
  for (int corner = first; corner < first + count; ++corner) {
    // At a width of 3.5 the active handle has a radius of 5.375 and the others 3.5; at the hot
    // width of 5.5 they are 5.875 and 5.5.
    const double r = (corner == active ? w * 0.5 + 9 : w * 2) / 2;
    // The opaque disc hides the frame lines meeting at the corner before the ring is drawn over
    // it.
    FillEllipseInBox(port, c[corner].x - r, c[corner].y - r, c[corner].x + r, c[corner].y + r, background);
    DrawEllipseInBox(port, c[corner].x - r, c[corner].y - r, c[corner].x + r, c[corner].y + r, pen);
  }
  return 1;
}

// --- live references ---

void DrawTextBoxHighlight(const Rect16& rect, DrawPort* port, int mode) {
  // Modes other than 0 and 1 draw nothing.
  if (!port || (mode != 0 && mode != 1)) return;
  PortModeSwitch graphics(port, kPortModeGraphics);
  // The frame's 1-pixel line runs along whole coordinates, the pixels' middles: one opaque row and column
  // on each side, not two half-covered ones.
  const double left = rect.left - 1, top = rect.top - 1, right = rect.right + 1, bottom = rect.bottom;
  if (mode == 0) {
    const QPen outline = Pen(ColourWithAlpha(port->ContrastHighlightColour, 1.0f), 1);
    // The tint's alpha of 0x4C is 76 of 255, about 30 percent, so the text beneath stays readable.
    const QBrush tint(ArgbToQColor(ColourToArgbAlpha(port->ContrastHighlightColour, kLiveReferenceTint)));
    DrawRoundRect(port, left, top, right, bottom, kLiveReferenceCorner, &outline, &tint);
  } else {
    const QPen outline = Pen(ColourWithAlpha(port->SelectionColour, 1.0f), 1);
    // The null brush pointer leaves the inside unfilled, so selection shows as an outline alone.
    DrawRoundRect(port, left, top, right, bottom, kLiveReferenceCorner, &outline, nullptr);
  }
}
