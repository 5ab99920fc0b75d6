/*
 * Carries marker ink from the stylus ring to the screen and finally into a picture object.
 * DrainInkPoints moves queued packets into the shared current InkBuffer, DrawInkStroke draws that
 * buffer, and DrawWetInkStroke commits it to the view's ink layer. In the buffer, strokeBounds
 * covers ink not yet in the layer and drawnBounds the ink already there. HandleInkStroke drives it
 * all by phase: begin links the overlay, collect on and off enclose a stroke, and finish makes the
 * drawing, so several strokes can end up in one picture.
 */
#include "shell/view/view_ink.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "foundation/host_services.h"
#include "interact/tools/ink_buffer.h"
#include "kinds/pictures/pictures.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/obj_class.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "platform/device_context.h"
#include "render/layer_image.h"
#include "render/object_opacity.h"
#include "render/picture_image.h"
#include "render/primitives.h"
#include "render/stroke_tables.h"
#include "render/view_paint.h"
#include "shell/view/sketch_view.h"

namespace {

// The marker-ink preference's automatic value: pressure drawing follows whether the pen reports pressure.
constexpr int32_t kAutomaticInk = 2;
constexpr float kDotPressureFactor = 0.9f;
// The view's layer slot that holds ink.
constexpr int kInkLayerSlot = 2;

// The caller must hold the events' lock. A full ring loses its oldest entry to make room.
void AppendEntry(CVMRInkEvents* events, const InkRingEntry& entry) {
  std::vector<InkRingEntry>& ring = events->ring;
  if (ring.size() >= size_t(kInkRingCapacity)) ring.erase(ring.begin());
  ring.push_back(entry);
}

// Rect16 edges are inclusive, hence the added 1: left 10 and right 19 give a width of 10.
RectXYWH XYWHOf(const Rect16& r) {
  return {r.left, r.top, int32_t(r.right) - r.left + 1, int32_t(r.bottom) - r.top + 1};
}

// The width and colour new ink takes: the default line weight's pen and the line colour of the sketch.
double InkWidth() { return LineWeightOf(EngineDefaultsRecord().style.lineWeight).PenWidth; }
// The colour slot is the one the straight-object class uses by default, or slot 0 if the class
// names none. Without a sketch, or with a slot out of range, the colour is 0.
Colorref InkColour() {
  const Sketch* sketch = CurrentSketch();
  const auto slotOf = GObjClassOf(ObjClass::kStraight).DefaultStyleSlot;
  const uint32_t slot = slotOf ? slotOf(nullptr) : 0;
  return sketch && slot < uint32_t(kColourSlotCount) ? sketch->preferences.colourSlots[slot] : 0;
}

void AddPointerPoint() {
  float x = 0, y = 0, pressure = 0;
  if (Host().GetLastPointerInSketch(&x, &y, &pressure)) AddInkPoint({x, y, pressure});
}

int DrawInkOverlay(OverlayHandler* handler, const Rect16*, DrawPort* port) {
  // The cast relies on the handler lying at the very start of ViewInkOverlay; it must stay the
  // first member.
  auto* overlay = reinterpret_cast<ViewInkOverlay*>(handler);
  // With pressure ink this moves the waiting dots into the layer before the layer is shown.
  // Otherwise it returns at once, and the curve still in the buffer is drawn over the layer by the
  // last call.
  DrawWetInkStroke(overlay->view, 0);
  DrawViewLayers(port, kInkLayerSlot);
  DrawInkStroke(port, InkWidth(), InkColour(), 1.0f);
  return 0;
}

void RemoveInkOverlay(ViewInkOverlay* overlay) {
  if (!overlay->linked) return;
  RemoveOverlayHandler(&overlay->handler);
  overlay->linked = false;
}

// The finished strokes: the ink layer's pixels under the drawn rectangle become a drawing there.
void MakeInkDrawing(CVMRView* view) {
  InkBuffer& b = CurrentInkBuffer();
  // Taken before the reset below, which leaves the buffer empty for the next ink on every path
  // out.
  const Rect16 drawn = b.drawnBounds;
  b.drawnBounds = kEmptyRect16;
  b.count = 0;
  b.strokePoints = 0;
  if (RectIsEmpty(drawn)) return;
  LayerImage* layer = view->inkLayer();
  if (!layer || !layer->Pixels || !layer->Pixels->Image) return;
  // Moves the sketch rectangle into layer pixels and clips it: with the layer at x 100, ink from
  // 120 starts at column 20, and ink from 90 is cut to column 0.
  const QRect area = QRect(drawn.left - layer->Rect.x, drawn.top - layer->Rect.y, drawn.right - drawn.left + 1,
                           drawn.bottom - drawn.top + 1)
                         .intersected(layer->Pixels->Image->rect());
  // The copy must come before the layer is cleared.
  QImage pixels = layer->Pixels->Image->copy(area).convertToFormat(QImage::Format_ARGB32);
  ClearLayerImage(layer);
  InvalidateRectArea(&drawn);
  if (area.isEmpty()) return;
  PictureHolder* picture = PictureImageFromImage(1, pixels);
  // The layer's origin is added back to the clipped corner, so the picture lies exactly where the
  // ink was.
  CreatePictureObject(picture, kDrawingCornerAtAnchor,
                      {double(area.left() + layer->Rect.x), double(area.top() + layer->Rect.y)});
}

}  // namespace

void AppendInkPacket(CVMRInkEvents* events, float x, float y, bool hasPressure, float pressure) {
  std::lock_guard<std::mutex> hold(events->lock);
  if (hasPressure) events->pressureSeen = true;
  // Pen pressure is stored at half its value, so a full 1.0 becomes 0.5; packets without pressure
  // take the mouse's constant.
  AppendEntry(events, {x, y, hasPressure ? pressure * 0.5f : kMousePressure, 0});
}

void AppendInkStrokeEnd(CVMRInkEvents* events) {
  std::lock_guard<std::mutex> hold(events->lock);
  // Only the separator field matters here; readers stop at this entry and never use its position.
  AppendEntry(events, {0, 0, 0, 1});
}

// Empties the ring into *copy and sets *usable to the number of entries before the first
// separator. Mode -1 first discards finished strokes, and mode 1 takes the end of a stroke without
// leaving a mark. Returns whether a separator was found.
bool TakeInkPoints(CVMRInkEvents* events, std::vector<InkRingEntry>* copy, int32_t* usable, bool* pressureSeen,
                   int mode) {
  std::lock_guard<std::mutex> hold(events->lock);
  std::vector<InkRingEntry>& ring = events->ring;
  *pressureSeen = events->pressureSeen;
  if (mode == -1) {
    auto last = std::find_if(ring.rbegin(), ring.rend(), [](const InkRingEntry& e) { return e.separator != 0; });
    // base() points just past the last separator, so that goes too: from a, end, b, end, c only c
    // remains.
    if (last != ring.rend()) ring.erase(ring.begin(), last.base());
  }
  auto first = std::find_if(ring.begin(), ring.end(), [](const InkRingEntry& e) { return e.separator != 0; });
  const bool found = first != ring.end();
  *usable = int32_t(first - ring.begin());
  *copy = ring;
  ring.clear();
  events->pressureSeen = false;
  // The separator is put back at the front, so further ordinary drains yield no points until a
  // drain in mode -1 or 1 removes it.
  if (found && mode != 1) ring.push_back({0, 0, 0, 1});
  return found;
}

void DrawInkStroke(DrawPort* port, double width, Colorref colour, float opacity) {
  const InkBuffer& b = CurrentInkBuffer();
  if (!port || b.count < 1) return;
  PortModeSwitch graphicsMode(port, kPortModeGraphics);
  const QColor argb = ArgbToQColor(ColourWithAlpha(colour, opacity));
  const QBrush brush(argb);
  // One point makes no segment, so it is drawn as a dot: width 4 and pressure 0.5 pass 4 × 0.45 ×
  // 0.5 = 0.9.
  if (b.count == 1) {
    const InkPoint& p = b.points[0];
    FillInkDot(width * (p.pressure * kDotPressureFactor) * 0.5, brush, {p.x, p.y}, port);
    return;
  }
  if (b.inkMode) {
    for (int32_t k = 0; k + 1 < b.count; ++k) {
      const InkPoint& p = b.points[k];
      const InkPoint& q = b.points[k + 1];
      const double dx = q.x - p.x, dy = q.y - p.y;
      // Keeps the dots less than one unit apart: a step of 3 by 4 is 5 long and gets 6 dots. The
      // added 1 also avoids dividing by zero when two points coincide. The end point is left to
      // the next segment, which starts on it.
      const int n = int(std::floor(std::sqrt(dx * dx + dy * dy))) + 1;
      for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        const double pressure = p.pressure + (q.pressure - p.pressure) * t;
        FillInkDot(width * pressure * 0.5, brush, {p.x + dx * t, p.y + dy * t}, port);
      }
    }
    return;
  }
  QPainter* painter = PortGraphicsPainter(port);
  if (!painter) return;
  QPainterPath path;
  InkSegmentIterator it = BeginInkSegments(b);
  bool first = true;
  while (NextInkSegment(&it)) {
    // Only the first segment needs its start; each later curve continues from the path's current
    // point.
    if (first) path.moveTo(it.start[0], it.start[1]);
    first = false;
    path.cubicTo(it.first[0], it.first[1], it.second[0], it.second[1], it.end[0], it.end[1]);
  }
  QPen pen(argb, width * 0.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
  // Qt measures the limit in pen widths, and the pen is width / 2 wide, so a join reaches 3.5
  // units whatever the width.
  pen.setMiterLimit(7.0 / width);
  painter->save();
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(path);
  painter->restore();
}

int DrainInkPoints(CVMRView* view, int mode) {
  CVMRInkEvents* stylus = view ? view->stylus() : nullptr;
  // The 0 tells the caller that no stylus record exists and the pointer has to supply the points.
  if (!stylus) return 0;
  std::vector<InkRingEntry> copy;
  int32_t usable = 0;
  bool pressureSeen = false;
  TakeInkPoints(stylus, &copy, &usable, &pressureSeen, mode);
  InkBuffer& b = CurrentInkBuffer();
  // Any other preference value leaves the buffer's mode as it is.
  if (LivePreferences().markerInk == kAutomaticInk) b.inkMode = pressureSeen ? 1 : 0;
  for (int32_t i = 0; i < usable; ++i) {
    const InkRingEntry& e = copy[size_t(i)];
    // The last pointer is kept in window pixels, while the buffer takes sketch units.
    view->SetLastPointer({e.x, e.y}, e.pressure);
    const QPointF at = view->PixelToSketchF({e.x, e.y});
    AddInkPoint({float(at.x()), float(at.y()), e.pressure});
  }
  // The stroke not yet drawn into the layer is repainted with every drain, as far as the curve reaches: a
  // view uncovered in the middle of a stroke shows it, whether or not new points came.
  if (!RectIsEmpty(b.strokeBounds)) InvalidateRectArea(&b.strokeBounds);
  // The curve's reach is added to the old bounds, not put in their place, so parts it has since
  // left are repainted as well.
  Rect16 curve{};
  GetInkBounds(b, &curve);
  RectUnion(b.strokeBounds, curve);
  if (!RectIsEmpty(b.strokeBounds)) InvalidateRectArea(&b.strokeBounds);
  return 1;
}

void DrawWetInkStroke(CVMRView* view, int final) {
  InkBuffer& b = CurrentInkBuffer();
  // Without pressure the stroke stays in the buffer until the final call, because its curve is
  // drawn as a whole.
  if (!view || (!final && !b.inkMode)) return;
  LayerImage* layer = view->inkLayer();
  if (!layer || !layer->Pixels) return;
  DrawPort* port = view->port();
  // During a paint the layer already has its graphics; otherwise it gets one for the drawing.
  GraphicsHolder* painting = port->Layers[kInkLayerSlot].Graphics;
  DeviceContext* dc = nullptr;
  GraphicsHolder* holder = painting;
  if (!holder) {
    GdiplusGraphics* graphics = OpenLayerGraphics(layer, &dc);
    if (!graphics) return;
    holder = MakeGraphicsHolder(graphics);
    if (!holder) {
      // No holder took the graphics over, so it is closed directly together with its device
      // context.
      CloseLayerGraphics(graphics, dc);
      return;
    }
  }
  // The port is pointed at the layer just for this drawing; all three fields must be restored,
  // since the view goes on using the same port.
  GraphicsHolder* savedGraphics = port->Graphics;
  DeviceContext* savedHdc = port->Hdc;
  const DrawPortMode savedMode = port->Mode;
  port->Graphics = holder;
  port->Hdc = nullptr;
  port->Mode = kPortModeGraphics;
  DrawInkStroke(port, InkWidth(), InkColour(), 1.0f);
  port->Graphics = savedGraphics;
  port->Hdc = savedHdc;
  port->Mode = savedMode;
  // Only graphics opened here are released; those of a running paint belong to that paint.
  if (holder != painting) {
    DestroyGraphicsHolder(holder);
    DeleteDeviceContext(dc);
  }

  const bool fed = b.count > 0;
  // Copied before the buffer is emptied, then fed back in at the end so the next piece joins this
  // one without a gap.
  const InkPoint last = fed ? b.points[b.count - 1] : InkPoint{};
  if (!RectIsEmpty(b.strokeBounds)) {
    UnionLayerDirtyRect(XYWHOf(b.strokeBounds), layer);
    // The ink is now in the layer, so its bounds pass from the waiting rectangle to the drawn one.
    RectUnion(b.drawnBounds, b.strokeBounds);
  }
  b.strokeBounds = kEmptyRect16;
  b.count = 0;
  b.strokePoints = 0;
  if (!RectIsEmpty(b.drawnBounds)) InvalidateRectArea(&b.drawnBounds);
  if (!final && fed) AddInkPoint(last);
}

void HandleInkStroke(CVMRView* view, int phase) {
  if (!view) return;
  ViewInkOverlay& overlay = view->inkOverlay();
  InkBuffer& b = CurrentInkBuffer();
  switch (phase) {
    case InkPhase::kBegin:
      // Keeps the same handler from being pushed twice when begin comes again before finish.
      if (!overlay.linked) {
        overlay.handler = {DrawInkOverlay, nullptr, view->sketch()};
        overlay.view = view;
        PushOverlayHandler(&overlay.handler);
        overlay.linked = true;
      }
      break;
    case InkPhase::kCollectOn:
      b.strokeBounds = kEmptyRect16;
      b.count = 0;
      b.strokePoints = 0;
      // Mode -1 drops strokes that ended earlier, so only packets of the stroke now starting are
      // taken.
      DrainInkPoints(view, -1);
      if (!view->stylus()) AddPointerPoint();
      break;
    case InkPhase::kCollectOff:
      // With a stylus whose stroke brought no points, as in a quick tap, the pointer position
      // gives one so that a dot appears.
      if (DrainInkPoints(view, 1) && b.strokePoints == 0) AddPointerPoint();
      DrawWetInkStroke(view, 1);
      break;
    case InkPhase::kFinish:
      // Ink still in the buffer must reach the layer first, because the drawing is cut from the
      // layer's pixels within drawnBounds.
      DrawWetInkStroke(view, 1);
      MakeInkDrawing(view);
      RemoveInkOverlay(&overlay);
      break;
    default:
      break;
  }
}
