#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <string>

#include "platform/device_context.h"
#include "platform/graphics_context.h"

namespace graphics_painter_test {

// A white image with a device context and a graphics object over it.
struct Canvas {
  QImage image{40, 40, QImage::Format_ARGB32_Premultiplied};
  DeviceContext* dc = nullptr;
  GraphicsContext* graphics = nullptr;
  Canvas() {
    image.fill(0xFFFFFFFF);
    Open();
  }
  ~Canvas() { Close(); }
  void Open() {
    dc = CreateDeviceContext(&image);
    GraphicsFromDc(dc, &graphics);
    GraphicsSetSmoothingMode(graphics, kSmoothingAntiAlias);
  }
  void Close() {
    DeleteGraphics(graphics);
    DeleteDeviceContext(dc);
  }
  // An anti-aliased dot and a slanted line, drawn as the renderers draw a point and a segment.
  void DrawShapes(double dx) {
    QPainter* painter = GraphicsPainter(graphics, nullptr);
    ASSERT_NE(painter, nullptr);
    QPainterPath dot;
    dot.addEllipse(QRectF(6.3 + dx, 5.7, 5.5, 5.5));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(200, 40, 40));
    painter->drawPath(dot);
    painter = GraphicsPainter(graphics, nullptr);
    ASSERT_NE(painter, nullptr);
    painter->setPen(QPen(QColor(20, 20, 160), 0));
    painter->drawLine(QPointF(2.5 + dx, 30.25), QPointF(35.5, 12.75 + dx));
  }
};

// What comes between two passes of drawing: settings of the graphics object or the device context (and
// their drawing), then what a caller did to the painter a graphics object handed out and left so.
struct Step {
  const char* name;
  std::function<void(Canvas&)> settings;
  std::function<void(QPainter*)> leftOver;
};

// Shapes drawn on a surface whose painter earlier drawing left in any state come out as they do on a
// surface whose painter is new, given the same device context and graphics settings.
TEST(GraphicsPainter, DrawsAsOnANewPainterWhateverTheDrawingBeforeLeft) {
  const GdiHandle grey = CreateSolidBrush(0x808080);
  const auto none = [](Canvas&) {};
  const auto untouched = [](QPainter*) {};
  const Step steps[] = {
      {"nothing", none, untouched},
      {"aliased smoothing", [](Canvas& c) { GraphicsSetSmoothingMode(c.graphics, kSmoothingNone); }, untouched},
      {"copying composition", [](Canvas& c) { GraphicsSetCompositingMode(c.graphics, kCompositingSourceCopy); },
       untouched},
      {"world transform", [](Canvas& c) { GraphicsScaleWorld(c.graphics, 1.5, 0.75); }, untouched},
      {"clip of the device context", [](Canvas& c) { IntersectClipRect(c.dc, 4, 3, 30, 22); }, untouched},
      {"aliased fill through the device context",
       [grey](Canvas& c) {
         IntersectClipRect(c.dc, 0, 0, 33, 33);
         FillRect(c.dc, 30, 30, 36, 36, grey);
       },
       untouched},
      {"painter left half transparent", none, [](QPainter* p) { p->setOpacity(0.5); }},
      {"painter left moved", none, [](QPainter* p) { p->setWorldTransform(QTransform::fromTranslate(7, 1)); }},
      {"painter left aliased, inverting", none,
       [](QPainter* p) {
         p->setRenderHint(QPainter::Antialiasing, false);
         p->setCompositionMode(QPainter::RasterOp_NotDestination);
       }},
      {"painter left with a view transform", none, [](QPainter* p) { p->setWindow(0, 0, 20, 20); }},
      {"painter left clipped", none, [](QPainter* p) { p->setClipRect(0, 0, 9, 9); }},
      {"painter left clipped within the device context's clip",
       [](Canvas& c) { IntersectClipRect(c.dc, 1, 1, 30, 30); },
       [](QPainter* p) { p->setClipRect(5, 5, 20, 20, Qt::IntersectClip); }},
      {"painter left unclipped", [](Canvas& c) { IntersectClipRect(c.dc, 6, 2, 28, 26); },
       [](QPainter* p) { p->setClipping(false); }},
      {"painter left with its brush origin moved", none, [](QPainter* p) { p->setBrushOrigin(3, 5); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Canvas used;
    used.DrawShapes(0);
    step.settings(used);
    step.leftOver(GraphicsPainter(used.graphics, nullptr));
    used.DrawShapes(2.25);
    // The device's only device context closed and opened again: its painter begins anew.
    Canvas fresh;
    fresh.DrawShapes(0);
    fresh.Close();
    fresh.Open();
    step.settings(fresh);
    fresh.DrawShapes(2.25);
    EXPECT_EQ(used.image, fresh.image);
  }
  DeleteObject(grey);
}

}  // namespace graphics_painter_test
