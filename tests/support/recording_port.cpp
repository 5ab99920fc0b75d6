/*
 * Records what is painted through a DrawPort instead of producing pixels. The port's device
 * context is made over a Device, whose paint engine is a RecordingEngine; each drawing callback
 * there maps its geometry to device coordinates and passes it to Record, which adds the pen, brush
 * and modes in force. calls() and clear() work directly on the engine's list.
 */
#include "tests/support/recording_port.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextItem>

namespace vmrtest {

namespace {

class RecordingEngine : public QPaintEngine {
 public:
  // Claiming all features keeps QPainter from emulating any, so shapes arrive untransformed and
  // the callbacks apply the transform themselves.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  std::vector<RecordedCall> calls;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Nothing is cached here because Record reads the current state at each call.
  void updateState(const QPaintEngineState&) override {}
  Type type() const override { return QPaintEngine::User; }

  // A batch becomes one call, with the ends of line i at points 2i and 2i + 1.
  void drawLines(const QLineF* lines, int count) override {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
      points.push_back(Map(lines[i].p1()));
      points.push_back(Map(lines[i].p2()));
    }
    Record(RecordedCall::kLines, points);
  }
  void drawRects(const QRectF* rects, int count) override {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i) {
      // Under a rotation mapRect gives the bounding box of the turned rectangle, so the two
      // corners recorded are those of the box.
      QRectF r = state->transform().mapRect(rects[i]);
      points.push_back(r.topLeft());
      points.push_back(r.bottomRight());
    }
    Record(RecordedCall::kRects, points);
  }
  void drawEllipse(const QRectF& rect) override {
    QRectF r = state->transform().mapRect(rect);
    Record(RecordedCall::kEllipse, {r.topLeft(), r.bottomRight()});
  }
  void drawPath(const QPainterPath& path) override {
    // Curves are flattened and subpaths joined into one polygon, so the points recorded are not
    // the path's own elements.
    QPolygonF polygon = state->transform().map(path).toFillPolygon();
    Record(RecordedCall::kPath, std::vector<QPointF>(polygon.begin(), polygon.end()));
  }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
    std::vector<QPointF> mapped;
    for (int i = 0; i < count; ++i) mapped.push_back(Map(points[i]));
    Record(RecordedCall::kPolygon, mapped);
  }
  void drawPoints(const QPointF* points, int count) override {
    std::vector<QPointF> mapped;
    for (int i = 0; i < count; ++i) mapped.push_back(Map(points[i]));
    Record(RecordedCall::kPoints, mapped);
  }
  void drawTextItem(const QPointF& p, const QTextItem& textItem) override {
    Record(RecordedCall::kText, {Map(p)});
    // Record has just appended the call, so the text goes into the last one. With a single point
    // its bounds have no size.
    calls.back().text = textItem.text();
  }
  void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override {
    QRectF mapped = state->transform().mapRect(r);
    Record(RecordedCall::kImage, {mapped.topLeft(), mapped.bottomRight()});
  }
  void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    QRectF mapped = state->transform().mapRect(r);
    Record(RecordedCall::kImage, {mapped.topLeft(), mapped.bottomRight()});
  }

 private:
  QPointF Map(const QPointF& p) const { return state->transform().map(p); }

  void Record(RecordedCall::Kind kind, std::vector<QPointF> points) {
    RecordedCall call;
    call.kind = kind;
    QRectF bounds;
    // Starts at the first point, since an empty rectangle at 0, 0 would pull the origin into the
    // bounds. Points (10, 20) and (30, 5) give left 10, top 5, right 30, bottom 20.
    if (!points.empty()) bounds = QRectF(points.front(), QSizeF(0, 0));
    for (const QPointF& p : points) {
      bounds.setLeft(std::min(bounds.left(), p.x()));
      bounds.setTop(std::min(bounds.top(), p.y()));
      bounds.setRight(std::max(bounds.right(), p.x()));
      bounds.setBottom(std::max(bounds.bottom(), p.y()));
    }
    // Moved only after the loop above has read the points.
    call.points = std::move(points);
    call.bounds = bounds;
    QPen pen = state->pen();
    // Colour and width are stored even when there is no pen, so they mean something only if this
    // is true; the brush works the same way.
    call.pen = pen.style() != Qt::NoPen;
    call.penColour = pen.color();
    call.penWidth = pen.widthF();
    QBrush brush = state->brush();
    call.brush = brush.style() != Qt::NoBrush;
    call.brushColour = brush.color();
    call.antialiased = state->renderHints().testFlag(QPainter::Antialiasing);
    call.composition = state->compositionMode();
    calls.push_back(std::move(call));
  }
};

}  // namespace

class RecordingPort::Device : public QPaintDevice {
 public:
  Device(int width, int height, int dotsPerInch) : width_(width), height_(height), dpi_(dotsPerInch) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  RecordingEngine& engine() { return engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return width_;
      case PdmHeight:
        return height_;
      case PdmWidthMM:
        // 25.4 mm per inch in whole numbers, rounded down: 960 pixels at 96 dots per inch give 960
        // * 254 / 960 = 254 mm. The resolution must not be 0.
        return width_ * 254 / (10 * dpi_);
      case PdmHeightMM:
        return height_ * 254 / (10 * dpi_);
      case PdmNumColors:
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // Qt's fixed-point form of the same ratio of 1.
        return int(QPaintDevice::devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  int width_, height_, dpi_;
  // Mutable because paintEngine() is const yet must return a pointer that can be changed through.
  mutable RecordingEngine engine_;
};

RecordingPort::RecordingPort(int width, int height, int dotsPerInch)
    : device_(std::make_unique<Device>(width, height, dotsPerInch)) {
  dc_ = CreateDeviceContext(device_.get());
  InitDrawPort(&port_, dc_);
  port_.WindowDc = dc_;
}

RecordingPort::~RecordingPort() {
  // The port goes before the context it draws with; the device under both is a member and so goes
  // after this body.
  FreeGraphicsHolder(&port_);
  DeleteDeviceContext(dc_);
}

const std::vector<RecordedCall>& RecordingPort::calls() const { return device_->engine().calls; }
void RecordingPort::clear() { device_->engine().calls.clear(); }

}  // namespace vmrtest
