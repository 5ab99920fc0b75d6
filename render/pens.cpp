/*
 * Builds pens from an object's look and draws with a shared current pen. SetCurrentPenAndPort has
 * to come first: until then there is no port and no colour, and the current-pen drawing functions
 * do nothing. Each of those functions opens a scope that puts the port in graphics mode, draws
 * through its painter and gives the old mode back. Polylines work apart from this state, gathering
 * points in a record that carries its own pen and port.
 */
#include "render/pens.h"

#include <QPainter>
#include <cmath>

#include "model/gobj.h"
#include "render/draw_port.h"
#include "render/object_opacity.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

DrawPort* gCurrentRenderPort = nullptr;
CurrentPenState gCurrentPen = {kNoPackedColour, 1.0f, 1.0f, 0};
CurrentPenState gBasePen = {kNoPackedColour, 1.0f, 1.0f, 2};

// The current pen's painter on the current render port in mode 2, with the port's mode given back when
// the scope ends.
class CurrentPenScope {
 public:
  CurrentPenScope() : port_(gCurrentRenderPort) {
    // Leaves the painter null, which every drawing function tests before it draws.
    if (!port_ || gCurrentPen.Colour == kNoPackedColour) return;
    previous_ = SetPortMode(kPortModeGraphics, port_);
    active_ = true;
    // Fetched after the mode switch, because the painter belongs to the port's graphics mode.
    painter_ = PortGraphicsPainter(port_);
  }
  ~CurrentPenScope() {
    // Only a scope that switched the mode puts it back, as otherwise previous_ holds no real mode.
    if (active_) SetPortMode(previous_, port_);
  }
  // A copy would restore the port's mode a second time.
  CurrentPenScope(const CurrentPenScope&) = delete;
  CurrentPenScope& operator=(const CurrentPenScope&) = delete;

  DrawPort* port() const { return port_; }
  QPainter* painter() const { return painter_; }
  uint32_t argb() const { return ColourWithAlpha(gCurrentPen.Colour, gCurrentPen.Opacity); }
  QPen pen() const {
    QPen pen;
    MakeDashedPen(argb(), &pen, gCurrentPen.Style, gCurrentPen.Width);
    return pen;
  }
  // Ready to outline with the current pen.
  QPainter* outliner() const {
    if (painter_) {
      painter_->setPen(pen());
      // The painter keeps its brush between uses, so one left by a fill would otherwise fill the
      // outlined shape.
      painter_->setBrush(Qt::NoBrush);
    }
    return painter_;
  }
  // Ready to fill in the current colour.
  QPainter* filler() const {
    if (painter_) {
      // Without a pen the fill covers exactly its box; an outline would widen it.
      painter_->setPen(Qt::NoPen);
      painter_->setBrush(QBrush(ArgbToQColor(argb())));
    }
    return painter_;
  }

 private:
  DrawPort* port_;
  DrawPortMode previous_ = kPortModeNone;
  bool active_ = false;
  QPainter* painter_ = nullptr;
};

// Goes through two corner points because QRectF's four-number constructor takes a width and
// height, not a right and bottom edge.
QRectF BoxOf(double left, double top, double right, double bottom) {
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

uint32_t ObjectPenColour(const GObj* object, const DrawPort* port) {
  // A hot object is drawn opaque in the highlight colour, whatever its own colour, fading or fill
  // opacity.
  if (object->hotFlags & kHotFlagHot) return ColourWithAlpha(port->ContrastHighlightColour, 1.0f);
  float opacity = ObjectOpacity(object->genus, object->hotFlags) * object->fillOpacity;
  float width = HotPenWidth(object);
  if (width < 1.0f) opacity *= 1.0f - width;
  return ColourWithAlpha(object->colour, opacity);
}

// Copies the kept pen, so the caller may alter its own without touching the shared one.
void ObjectPen(const DrawPort* port, QPen* pen, const GObj* object) { *pen = KeptObjectPen(port, object); }

const QPen& KeptObjectPen(const DrawPort* port, const GObj* object) {
  return KeptDashedPen(ObjectPenColour(object, port), HotLineStyle(object), HotPenWidth(object));
}

void SelectionPen(const DrawPort* port, QPen* pen) {
  MakeDashedPen(OpaqueHighlight(port), pen, 2, 3.0f);
  pen->setJoinStyle(Qt::BevelJoin);
}

void InteriorOutlinePen(QPen* pen, const GObj* object) {
  MakeDashedPen(OutlineColour(object), pen, 2, LineWeightOf(object->lineWeight).PenWidth);
  pen->setJoinStyle(Qt::BevelJoin);
}

// Colours come from port, while the drawing later goes to owner. Call this before PolylineBuffer,
// whose drawing step uses both the owner and the pen set here.
void MakePolylinePen(const DrawPort* port, PolylineRecord* record, DrawPort* owner, int selectedLook) {
  record->Owner = owner;
  Colorref colour = selectedLook ? port->SelectionColour : port->ContrastHighlightColour;
  MakeDashedPen(ColourWithAlpha(colour, 1.0f), &record->Pen, 2, 2.0f);
  record->Points.clear();
}

void FreePolylineRecord(PolylineRecord* record) {
  record->Points.clear();
  // clear alone keeps the vector's memory, so this asks for it to be given back.
  record->Points.shrink_to_fit();
  record->Pen = QPen();
}

uint32_t PolylineBuffer(int op, PolylineRecord* record, double x, double y, int n) {
  switch (op) {
    case 0:
      record->Points.clear();
      // n is only a hint: outside 1 to 1048576 nothing is reserved, and the points are still added
      // as they come.
      if (n > 0 && n <= (1 << 20)) record->Points.reserve(size_t(n));
      [[fallthrough]];
    case 1:
      // Also reached from op 0, so starting a polyline stores its first point too.
      record->Points.emplace_back(float(x), float(y));
      return 0;
    case 2: {
      // The polyline was started with op 0, so it has a point; one point alone is no line.
      int count = int(record->Points.size());
      uint32_t status = count < 2                            ? kGraphicsInvalidParameter
                        : PortGraphicsPainter(record->Owner) ? kGraphicsOk
                                                             : kGraphicsObjectBusy;
      // The points stay in the record after drawing, until op 0 or one of the clearing functions
      // removes them.
      DrawPolylinePoints(record->Owner, record->Points.data(), count, record->Pen);
      return status;
    }
    default:
      return uint32_t(op - 2);
  }
}

void SetCurrentPenAndPort(const CurrentPenRecord& record) {
  gCurrentRenderPort = record.Port;
  gCurrentPen = CurrentPenState{record.Colour, record.Opacity, record.Width, record.Style};
  // The base pen keeps the settings as given here, since SetThinPen and SetCurrentPen change only
  // the current pen.
  gBasePen = gCurrentPen;
}

DrawPort* CurrentRenderPort() { return gCurrentRenderPort; }

const CurrentPenState& CurrentPen() { return gCurrentPen; }
void SetCurrentPen(const CurrentPenState& pen) { gCurrentPen = pen; }
const CurrentPenState& BasePen() { return gBasePen; }

void SetThinPen() {
  gCurrentPen.Style = 2;
  gCurrentPen.Width = 1.0f;
  // In this print layout the width grows with the scale: a scale of 6 gives floor(6 / 3 + 1) = 3.
  // Colour and opacity are left alone.
  if (PrintLayoutActive() && PrintLayoutOption() == 0) gCurrentPen.Width = float(std::floor(PrintScale() / 3 + 1));
}

void DrawLineCurrentPen(double x1, double y1, double x2, double y2) {
  CurrentPenScope scope;
  // The painter serves only as a test here; the clipped line is drawn through the port.
  if (scope.painter()) DrawClippedLine(scope.port(), PointD{x1, y1}, PointD{x2, y2}, scope.pen());
}

void DrawEllipseCurrentPen(double left, double top, double right, double bottom) {
  CurrentPenScope scope;
  if (QPainter* p = scope.outliner()) p->drawEllipse(BoxOf(left, top, right, bottom));
}

void FillEllipseCurrentPen(double left, double top, double right, double bottom) {
  CurrentPenScope scope;
  // All four sides move by half a pixel, so the size is unchanged: 10 to 20 becomes 9.5 to 19.5.
  // The outlined ellipse is not shifted.
  if (QPainter* p = scope.filler()) p->drawEllipse(BoxOf(left - 0.5, top - 0.5, right - 0.5, bottom - 0.5));
}

void FillRectangleCurrentPen(double left, double top, double right, double bottom) {
  CurrentPenScope scope;
  if (QPainter* p = scope.filler()) p->drawRect(BoxOf(left - 0.5, top - 0.5, right - 0.5, bottom - 0.5));
}
