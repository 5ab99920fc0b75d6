#pragma once
// A drawing port whose surface records what is drawn on it instead of making pixels: every primitive a
// drawing routine makes through the port (raster or anti-aliased) becomes one call with its geometry in
// device units, pen, brush, anti-aliasing and composition.
#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

#include "render/draw_port.h"

namespace vmrtest {

struct RecordedCall {
  enum Kind { kLines, kRects, kEllipse, kPath, kPolygon, kPoints, kText, kImage };
  Kind kind;
  std::vector<QPointF> points;  // lines: end points in pairs; rectangles: top-left and bottom-right pairs
  QRectF bounds;
  QString text;
  bool pen;
  QColor penColour;
  qreal penWidth;
  bool brush;
  QColor brushColour;
  bool antialiased;
  QPainter::CompositionMode composition;
};

class RecordingPort {
 public:
  explicit RecordingPort(int width = 640, int height = 480, int dotsPerInch = 96);
  ~RecordingPort();
  RecordingPort(const RecordingPort&) = delete;
  RecordingPort& operator=(const RecordingPort&) = delete;

  // Made with InitDrawPort over the recording device context (mode 1); its WindowDc is that context.
  DrawPort* port() { return &port_; }
  DeviceContext* dc() { return dc_; }
  const std::vector<RecordedCall>& calls() const;
  void clear();

 private:
  class Device;
  std::unique_ptr<Device> device_;
  DeviceContext* dc_ = nullptr;
  DrawPort port_{};
};

}  // namespace vmrtest
