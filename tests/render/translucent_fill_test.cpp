#include "render/translucent_fill.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <string>
#include <vector>

#include "platform/device_context.h"
#include "platform/graphics_context.h"
#include "render/draw_port.h"
#include "render/primitives.h"

namespace translucent_fill_test {

// A background of every shade, so that the blending of each channel shows.
QImage Background(QImage::Format format) {
  QImage image(160, 120, format);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgba((x * 7) & 0xFF, (y * 5) & 0xFF, (x * y) & 0xFF, 255));
  return image;
}

struct Fill {
  QPolygonF polygon;
  QColor colour;
};

// The fills drawn by the port, and by a painter of Qt's alone on a copy of the same background.
void ExpectSamePixels(QImage::Format format, bool smooth, const QRect* clip, const std::vector<Fill>& fills) {
  QImage byQt = Background(format);
  {
    QPainter painter(&byQt);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(Qt::NoPen);
    if (clip) painter.setClipRect(*clip);
    for (const Fill& f : fills) {
      painter.setBrush(f.colour);
      painter.drawPolygon(f.polygon, Qt::OddEvenFill);
    }
  }
  QImage byPort = Background(format);
  DeviceContext* dc = CreateDeviceContext(&byPort);
  if (clip) IntersectClipRect(dc, clip->left(), clip->top(), clip->right() + 1, clip->bottom() + 1);
  DrawPort port{};
  InitDrawPort(&port, dc);
  SetPortMode(kPortModeGraphics, &port);
  if (!smooth) GraphicsSetSmoothingMode(port.Graphics->GraphicsObject->Handle, kSmoothingNone);
  for (const Fill& f : fills) FillPolygonPoints(&port, f.polygon.constData(), int(f.polygon.size()), QBrush(f.colour));
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  ASSERT_EQ(byPort.format(), byQt.format());
  int differing = 0;
  for (int y = 0; y < byQt.height(); ++y)
    for (int x = 0; x < byQt.width(); ++x) differing += byPort.pixel(x, y) != byQt.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

const QPolygonF kSmallTriangle({{10.3, 12.7}, {41.9, 20.2}, {18.5, 50.6}});
// A star of crossing edges: its centre is outside under the odd-even rule.
const QPolygonF kStar({{80, 5}, {100, 110}, {30, 40}, {140, 40}, {60, 110}});
// Reaching past the image on three sides.
const QPolygonF kOverTheEdges({{-30.5, -20.25}, {200.75, 60.5}, {20, 160}});
// Whole coordinates: edges along pixel boundaries and through pixel centres.
const QPolygonF kWholeSquare({{100, 10}, {150, 10}, {150, 60}, {100, 60}});

TEST(TranslucentFills, LayTheSamePixelsAsQtsOwnFill) {
  struct Case {
    const char* name;
    QImage::Format format;
    bool smooth;
    bool clipped;
  };
  const Case cases[] = {
      {"smooth, premultiplied", QImage::Format_ARGB32_Premultiplied, true, false},
      {"smooth, opaque target", QImage::Format_RGB32, true, false},
      {"smooth, clipped", QImage::Format_ARGB32_Premultiplied, true, true},
      {"aliased", QImage::Format_ARGB32_Premultiplied, false, false},
      {"aliased, clipped", QImage::Format_RGB32, false, true},
  };
  // Overlapping fills of different colours and opacities, each laid over the ones before; one opaque.
  const std::vector<Fill> fills = {{kSmallTriangle, QColor(200, 30, 60, 100)},
                                   {kStar, QColor(20, 120, 220, 77)},
                                   {kOverTheEdges, QColor(128, 128, 128, 64)},
                                   {kWholeSquare, QColor(255, 255, 0, 254)},
                                   {kStar, QColor(0, 0, 0, 1)},
                                   {kSmallTriangle, QColor(10, 200, 10, 255)}};
  const QRect clip(25, 15, 90, 70);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSamePixels(c.format, c.smooth, c.clipped ? &clip : nullptr, fills);
  }
}

// The switches of the calling thread that it asked for (waiting for another thread), as the system counts them.
long VoluntarySwitches() {
  QFile status(QStringLiteral("/proc/thread-self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
  return -1;
}

// Qt hands a large translucent fill to its worker threads and waits for them; the port fills on its own.
TEST(TranslucentFills, LargeFillsRunOnTheCallingThreadWithoutWaiting) {
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  DeviceContext* dc = CreateDeviceContext(&image);
  DrawPort port{};
  InitDrawPort(&port, dc);
  SetPortMode(kPortModeGraphics, &port);
  const QPolygonF large({{5.5, 3.25}, {390.5, 20.75}, {200.25, 295.5}});
  const QBrush brush(QColor(90, 90, 90, 120));
  // The first fill sets up what the later ones reuse.
  FillPolygonPoints(&port, large.constData(), int(large.size()), brush);
  const long before = VoluntarySwitches();
  ASSERT_GE(before, 0);
  constexpr int kFills = 50;
  for (int i = 0; i < kFills; ++i) FillPolygonPoints(&port, large.constData(), int(large.size()), brush);
  const long waits = VoluntarySwitches() - before;
  FreeGraphicsHolder(&port);
  DeleteDeviceContext(dc);
  EXPECT_LT(waits, kFills / 5);
}

}  // namespace translucent_fill_test
