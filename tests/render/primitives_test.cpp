#include "render/primitives.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/text_style.h"
#include "model/gobj.h"
#include "platform/device_context.h"
#include "platform/graphics_context.h"
#include "render/print_layout.h"
#include "tests/support/recording_port.h"

namespace primitives_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// A recording port switched to anti-aliased drawing, lines clipped to the whole surface.
struct GraphicsPort {
  RecordingPort recording;
  DrawPort* port;
  GraphicsPort() : port(recording.port()) {
    SetPortMode(kPortModeGraphics, port);
    port->LineClipRect = {0, 0, 639, 479};
  }
  const std::vector<RecordedCall>& calls() const { return recording.calls(); }
};

// An image with a device context and a port over it in anti-aliased mode.
struct ImagePort {
  QImage image;
  DeviceContext* dc;
  DrawPort port{};
  explicit ImagePort(int width = 120, int height = 80) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
    image.fill(0xFFFFFFFF);
    dc = CreateDeviceContext(&image);
    InitDrawPort(&port, dc);
    SetPortMode(kPortModeGraphics, &port);
  }
  ~ImagePort() {
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
  }
  // Ends painting so the image can be read.
  const QImage& Finished() {
    FreeGraphicsHolder(&port);
    DeleteDeviceContext(dc);
    dc = nullptr;
    return image;
  }
};

bool Near(QPointF a, QPointF b, double tolerance = 0.01) {
  return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool Contains(const std::vector<QPointF>& points, QPointF p, double tolerance = 0.01) {
  for (const QPointF& q : points) {
    if (Near(p, q, tolerance)) return true;
  }
  return false;
}

QPen Pen(double width = 1) { return QPen(Qt::black, width); }

// The last point of an open path as recorded (the recording closes every figure back to its start).
QPointF OpenPathEnd(const std::vector<QPointF>& points) { return points[points.size() - 2]; }

// --- lines ---

TEST(SegmentClipping, CutsAtTheEdgesItCrossesAndRejectsWhatIsOutside) {
  const PortRect clip = {10, 20, 110, 80};
  struct Case {
    const char* what;
    PointD p0, p1;
    bool visible;
    QPointF q0, q1;
  };
  const Case cases[] = {
      {"crossing left to right", {0, 50}, {200, 50}, true, {10, 50}, {110, 50}},
      {"crossing right to left", {200, 50}, {0, 50}, true, {110, 50}, {10, 50}},
      {"crossing top to bottom on a slant", {40, 0}, {80, 100}, true, {48, 20}, {72, 80}},
      {"entering only", {60, 50}, {60, 500}, true, {60, 50}, {60, 80}},
      {"inside", {20, 30}, {100, 70}, true, {20, 30}, {100, 70}},
      {"along an edge (inclusive)", {0, 20}, {50, 20}, true, {10, 20}, {50, 20}},
      {"entirely left", {0, 30}, {9, 70}, false, {}, {}},
      {"parallel above", {0, 19}, {200, 19}, false, {}, {}},
      {"passing a corner", {0, 30}, {20, 0}, false, {}, {}},
      {"a point inside", {50, 50}, {50, 50}, true, {50, 50}, {50, 50}},
      {"a point on the far corner", {110, 80}, {110, 80}, true, {110, 80}, {110, 80}},
      {"a point outside", {5, 50}, {5, 50}, false, {}, {}},
  };
  for (const Case& c : cases) {
    QPointF q0(-1, -1), q1(-1, -1);
    EXPECT_EQ(ClipSegmentToPort(c.p0, c.p1, clip, &q0, &q1), c.visible) << c.what;
    if (!c.visible) continue;
    EXPECT_TRUE(Near(q0, c.q0)) << c.what << ": " << q0.x() << "," << q0.y();
    EXPECT_TRUE(Near(q1, c.q1)) << c.what << ": " << q1.x() << "," << q1.y();
  }
}

TEST(ClippedLines, AFarReachingLineIsDrawnOnlyInsideTheClipRectangle) {
  GraphicsPort g;
  g.port->LineClipRect = {10, 10, 100, 100};
  DrawClippedLine(g.port, {-30000, 50}, {30000, 50}, Pen());
  DrawClippedLine(g.port, {-30000, 5}, {30000, 5}, Pen());  // above the rectangle: nothing
  ASSERT_EQ(g.calls().size(), 1u);
  ASSERT_EQ(g.calls()[0].points.size(), 2u);
  EXPECT_TRUE(Near(g.calls()[0].points[0], {10, 50}));
  EXPECT_TRUE(Near(g.calls()[0].points[1], {100, 50}));
  EXPECT_TRUE(g.calls()[0].antialiased);
}

TEST(ClippedLines, APortThatLentItsDeviceContextOutDrawsNothingAndKeepsTheRefusal) {
  GraphicsPort g;
  SetPortMode(kPortModeDc, g.port);
  DrawClippedLine(g.port, {0, 0}, {50, 50}, Pen());
  EXPECT_TRUE(g.calls().empty());
  EXPECT_EQ(g.port->Graphics->GraphicsObject->LastStatus, uint32_t(kGraphicsObjectBusy));
  DrawClippedLine(nullptr, {0, 0}, {50, 50}, Pen());  // no port: nothing, no crash
}

TEST(DoubleLines, TwoParallelLinesAtTheOffsetOnEitherSideOfTheClippedSegment) {
  GraphicsPort g;
  g.port->LineClipRect = {0, 0, 100, 100};
  DrawDoubleLine(g.port, {-50, 50}, {50, 50}, 3, Pen());
  ASSERT_EQ(g.calls().size(), 1u);
  const std::vector<QPointF>& p = g.calls()[0].points;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(Near(p[0], {0, 53}));
  EXPECT_TRUE(Near(p[1], {50, 53}));
  EXPECT_TRUE(Near(p[2], {0, 47}));
  EXPECT_TRUE(Near(p[3], {50, 47}));

  DrawDoubleLine(g.port, {20, 20}, {20, 20}, 3, Pen());  // no direction: nothing to be parallel to
  EXPECT_EQ(g.calls().size(), 1u);
}

TEST(ArrowedLines, ArmsAreSizeLongAndMeetTheLineAtThirtyDegrees) {
  struct Case {
    int atStart, atEnd;
    std::vector<QPointF> arms;
  };
  const double c = 10 * std::cos(kPi / 6), s = 10 * std::sin(kPi / 6);
  const Case cases[] = {
      {0, 0, {}},
      {1, 0, {{20 + c, 50 + s}, {20 + c, 50 - s}}},
      {0, 1, {{120 - c, 50 + s}, {120 - c, 50 - s}}},
      {1, 1, {{20 + c, 50 + s}, {20 + c, 50 - s}, {120 - c, 50 + s}, {120 - c, 50 - s}}},
  };
  for (const Case& k : cases) {
    GraphicsPort g;
    DrawArrowedLine({120, 50}, {20, 50}, g.port, k.atStart, k.atEnd, 10, Pen());
    ASSERT_EQ(g.calls().size(), 1u);
    const std::vector<QPointF>& points = g.calls()[0].points;
    EXPECT_TRUE(Contains(points, {20, 50}));
    EXPECT_TRUE(Contains(points, {120, 50}));
    for (const QPointF& arm : k.arms) EXPECT_TRUE(Contains(points, arm)) << k.atStart << k.atEnd << " " << arm.x();
    for (const QPointF& p : points) {
      bool known = Near(p, {20, 50}) || Near(p, {120, 50}) || Contains(k.arms, p);
      EXPECT_TRUE(known) << "stray point " << p.x() << "," << p.y();
    }
  }
}

// --- arcs ---

TEST(Sweeps, EverySweepLiesInZeroTo360) {
  struct Case {
    double a, b, degrees;
  };
  const Case cases[] = {
      {3 * kPi / 2, kPi / 2, 180}, {0, kPi / 2, 90}, {kPi / 2, 0, 270}, {1, 1, 0}, {-kPi / 2, kPi / 2, 180},
  };
  for (const Case& c : cases) EXPECT_NEAR(SweepDegrees(c.a, c.b), c.degrees, 1e-4) << c.a << " -> " << c.b;
}

TEST(Arcs, TurnClockwiseOnTheScreenFromTheStartAngle) {
  GraphicsPort g;
  // From 0 (+x) a quarter turn clockwise on the screen ends straight below the centre.
  DrawArcAround(g.port, {100, 100}, 40, 0, kPi / 2, Pen());
  FillPieAround(g.port, {100, 100}, 40, 3 * kPi / 2, kPi / 2, QBrush(Qt::red));
  ASSERT_EQ(g.calls().size(), 2u);
  const std::vector<QPointF>& arc = g.calls()[0].points;
  EXPECT_TRUE(Near(arc.front(), {140, 100}, 0.05));
  EXPECT_TRUE(Near(OpenPathEnd(arc), {100, 140}, 0.05));
  for (const QPointF& p : arc) EXPECT_GE(p.y(), 99.99);  // never above the centre

  // From straight up, half a turn clockwise: the right half of the disc, with the centre on its edge.
  const RecordedCall& pie = g.calls()[1];
  EXPECT_TRUE(pie.brush);
  EXPECT_FALSE(pie.pen);
  EXPECT_TRUE(Contains(pie.points, {100, 100}));
  EXPECT_NEAR(pie.bounds.left(), 100, 0.05);
  EXPECT_NEAR(pie.bounds.right(), 140, 0.05);
  EXPECT_NEAR(pie.bounds.top(), 60, 0.05);
  EXPECT_NEAR(pie.bounds.bottom(), 140, 0.05);
}

TEST(Arcs, AChordClosesTheArcWithoutTheCentre) {
  GraphicsPort g;
  FillChordInBox(g.port, 60, 60, 140, 140, 0, kPi, QBrush(Qt::red));
  ASSERT_EQ(g.calls().size(), 1u);
  EXPECT_NEAR(g.calls()[0].bounds.top(), 100, 0.05);  // the lower half only
  EXPECT_NEAR(g.calls()[0].bounds.bottom(), 140, 0.05);
}

// --- shapes ---

TEST(RoundRects, CornersTooBigForTheBoxGiveAPlainRectangle) {
  struct Case {
    double d;
    bool plain;
  };
  // The box is 40 wide and 30 high.
  for (const Case& c : {Case{0, true}, Case{14, false}, Case{15, true}, Case{21, true}}) {
    GraphicsPort g;
    const QBrush brush(Qt::blue);
    const QPen pen = Pen();
    DrawRoundRect(g.port, 10, 10, 50, 40, c.d, &pen, &brush);
    ASSERT_EQ(g.calls().size(), 2u) << c.d;  // fill, then outline
    EXPECT_TRUE(g.calls()[0].brush);
    EXPECT_TRUE(g.calls()[1].pen);
    const std::vector<QPointF>& points = g.calls()[1].points;
    EXPECT_EQ(Contains(points, {10, 10}) && Contains(points, {50, 40}), c.plain) << c.d;
    EXPECT_EQ(points.size() <= 5, c.plain) << c.d;
  }
}

TEST(RoundRects, FillingOutlinesOnlyWithAPen) {
  GraphicsPort g;
  const QBrush brush(Qt::blue);
  FillRoundRect(g.port, 10, 10, 90, 60, 8, &brush, nullptr);
  ASSERT_EQ(g.calls().size(), 1u);
  EXPECT_TRUE(g.calls()[0].brush);
  EXPECT_NEAR(g.calls()[0].bounds.left(), 10, 0.05);
  EXPECT_NEAR(g.calls()[0].bounds.bottom(), 60, 0.05);
}

// A filled ellipse on a smoothed raster port colours the pixels its path would, wherever it falls between
// pixels, however small or large, and under a scaling world transform or a clip.
TEST(Ellipses, AFilledEllipseColoursThePixelsOfItsPath) {
  struct Box {
    double left, top, right, bottom;
  };
  const Box boxes[] = {{10, 10, 14, 14},          {10.25, 9.75, 13.5, 13.25}, {3.1, 4.7, 3.9, 5.2},
                       {20.5, 30.5, 23.5, 33.5},  {-5.3, -2.2, 40.8, 31.9},   {60.37, 20.11, 118.9, 79.6},
                       {33.3, 44.4, 33.3001, 50}, {70, 10, 71.5, 90}};
  const QBrush brush(QColor(30, 140, 200, 180));
  for (const bool scaled : {false, true}) {
    for (const Box& b : boxes) {
      SCOPED_TRACE(testing::Message() << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom
                                      << (scaled ? " scaled" : ""));
      ImagePort filled;
      if (scaled) GraphicsScaleWorld(filled.port.Graphics->GraphicsObject->Handle, 1.3, 0.7);
      IntersectClipRect(filled.dc, 2, 3, 110, 75);
      FillEllipseInBox(&filled.port, b.left, b.top, b.right, b.bottom, brush);
      // The path, filled by a painter of the same settings.
      QImage expected(filled.image.size(), QImage::Format_ARGB32_Premultiplied);
      expected.fill(0xFFFFFFFF);
      {
        QPainter painter(&expected);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setClipRect(2, 3, 108, 72);
        if (scaled) painter.setWorldTransform(QTransform::fromScale(1.3, 0.7));
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        QPainterPath path;
        // Unscaled, whole coordinates name pixel centres: the ellipse sits half a pixel right and down.
        const double onPixels = scaled ? 0.0 : 0.5;
        path.addEllipse(RectFromCorners(b.left, b.top, b.right, b.bottom).translated(onPixels, onPixels));
        painter.drawPath(path);
      }
      EXPECT_EQ(filled.Finished(), expected);
    }
  }
}

// An outlined ellipse on a smoothed raster port colours the pixels its path's stroke would, for thin and
// wide, solid and dashed pens, wherever it falls between pixels, under a scaling world transform or a clip.
TEST(Ellipses, AnOutlinedEllipseColoursThePixelsOfItsPathsStroke) {
  struct Box {
    double left, top, right, bottom;
  };
  const Box boxes[] = {{10, 10, 14, 14},          {10.25, 9.75, 13.5, 13.25}, {3.1, 4.7, 3.9, 5.2},
                       {20.5, 30.5, 23.5, 33.5},  {-5.3, -2.2, 40.8, 31.9},   {60.37, 20.11, 118.9, 79.6},
                       {33.3, 44.4, 33.3001, 50}, {70, 10, 71.5, 90},         {40, 40, 40, 40}};
  QPen dashed(QColor(200, 30, 30), 1.5);
  dashed.setDashPattern({6, 4});
  const QPen pens[] = {QPen(QColor(0, 0, 0), 1), QPen(QColor(30, 140, 200, 180), 3.25), QPen(QColor(0, 90, 0), 0.5),
                       dashed};
  for (const bool scaled : {false, true}) {
    for (const QPen& pen : pens) {
      for (const Box& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << " pen "
                                        << pen.widthF() << (scaled ? " scaled" : ""));
        ImagePort drawn;
        if (scaled) GraphicsScaleWorld(drawn.port.Graphics->GraphicsObject->Handle, 1.3, 0.7);
        IntersectClipRect(drawn.dc, 2, 3, 110, 75);
        DrawEllipseInBox(&drawn.port, b.left, b.top, b.right, b.bottom, pen);
        QImage expected(drawn.image.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(0xFFFFFFFF);
        {
          QPainter painter(&expected);
          painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
          painter.setClipRect(2, 3, 108, 72);
          if (scaled) painter.setWorldTransform(QTransform::fromScale(1.3, 0.7));
          painter.setPen(pen);
          painter.setBrush(Qt::NoBrush);
          QPainterPath path;
          // Unscaled, whole coordinates name pixel centres: the ellipse sits half a pixel right and down.
          const double onPixels = scaled ? 0.0 : 0.5;
          path.addEllipse(RectFromCorners(b.left, b.top, b.right, b.bottom).translated(onPixels, onPixels));
          painter.drawPath(path);
        }
        EXPECT_EQ(drawn.Finished(), expected);
      }
    }
  }
}

TEST(Polygons, EachCallDrawsOnlyItsOwnPointsThroughTheSharedBuffer) {
  GraphicsPort g;
  std::vector<PointD> many;
  for (int i = 0; i < 100; ++i) many.push_back({double(i), double(i % 7)});
  FillPolygonPoints(g.port, many.data(), int(many.size()), QBrush(Qt::red));
  const Point16 triangle[3] = {{0, 0}, {30, 0}, {0, 20}};
  DrawPolygonPoints(g.port, triangle, 3, Pen());
  const PointD line[2] = {{1.5, 2.5}, {8.25, 9}};
  DrawPolylinePoints(g.port, line, 2, Pen());
  DrawPolygonPoints(g.port, triangle, 0, Pen());  // nothing to draw

  ASSERT_EQ(g.calls().size(), 3u);
  EXPECT_EQ(g.calls()[0].points.size(), 100u);
  EXPECT_TRUE(g.calls()[0].brush);
  EXPECT_EQ(g.calls()[1].points.size(), 3u);
  EXPECT_TRUE(Near(g.calls()[1].points[2], {0, 20}));
  EXPECT_FALSE(g.calls()[1].brush);
  ASSERT_EQ(g.calls()[2].points.size(), 2u);
  EXPECT_TRUE(Near(g.calls()[2].points[1], {8.25, 9}));
}

TEST(Polygons, PointInRectCountsAllFourEdges) {
  const QRectF rect = RectFromCorners(10, 20, 30, 40);
  EXPECT_TRUE(PointInRect(rect, {10, 20}));
  EXPECT_TRUE(PointInRect(rect, {30, 40}));
  EXPECT_FALSE(PointInRect(rect, {30.01, 30}));
  EXPECT_FALSE(PointInRect(rect, {20, 19.99}));
}

// --- dashed pens ---

// The separate runs of dark pixels along a row.
int DarkRuns(const QImage& image, int y, int from, int to) {
  int runs = 0;
  bool inRun = false;
  for (int x = from; x < to; ++x) {
    bool dark = qGray(image.pixel(x, y)) < 160;
    if (dark && !inRun) ++runs;
    inRun = dark;
  }
  return runs;
}

TEST(DashedPens, DotsDashesAndSolidLinesDrawTheirPatterns) {
  struct Case {
    int kind;
    float width;
    int runs;
  };
  // Along 76 pixels. Dots: one width across, a period of two widths; dashes: 6 on, 4 off, in widths.
  for (const Case& c : {Case{0, 4, 10}, Case{1, 2, 4}, Case{7, 2, 1}}) {
    ImagePort surface;
    QPen pen;
    MakeDashedPen(0xFF000000, &pen, c.kind, c.width);
    EXPECT_EQ(pen.widthF(), c.width);
    QPointF from(10, 40), to(86, 40);
    DrawPolylinePoints(&surface.port, std::vector<QPointF>{from, to}.data(), 2, pen);
    EXPECT_EQ(DarkRuns(surface.Finished(), 40, 0, 120), c.runs) << "kind " << c.kind;
  }
}

// --- angle-marker strokes ---

struct MarkCase {
  const char* what;
  bool coloured;
  uint32_t hot;
  int fade;
  float width;
  QColor line;
  double lineWidth;
};

TEST(MarkStrokes, ColoursComeFromTheMarkerOrTheSelectionLookAndHotMarksAreWider) {
  const Colorref blue = 0xFF0000;
  const MarkCase cases[] = {
      {"marker colour", true, 0, 0, 2, QColor(0, 0, 255, 255), 2},
      {"faded half-way", true, 0, 10, 2, QColor(0, 0, 255, 127), 2},
      {"thin lines fade with their width", true, 0, 0, 0.5f, QColor(0, 0, 255, 127), 0.5},
      {"hot", true, kHotFlagHot, 0, 2, QColor(0xFA, 0x05, 0x05, 255), 3},
      {"selection look", false, 0, 0, 1, QColor(0x10, 0x20, 0x30, 255), 1},
  };
  for (const MarkCase& c : cases) {
    GraphicsPort g;
    g.port->SelectionColour = 0x302010;
    g.port->ContrastHighlightColour = 0x0505FA;
    MarkStrokeStyle stroke = {0, c.width, 0, c.coloured ? &blue : nullptr, c.hot, c.fade};
    DrawMarkStrokes(g.port, {100, 100}, 30, 0, kPi / 2, stroke);
    ASSERT_EQ(g.calls().size(), 1u) << c.what;  // no fill at fill opacity 0, no arrowhead
    EXPECT_EQ(g.calls()[0].penColour, c.line) << c.what;
    EXPECT_EQ(g.calls()[0].penWidth, c.lineWidth) << c.what;
    // The selection look outlines the pie, so its path goes through the centre.
    EXPECT_EQ(Contains(g.calls()[0].points, {100, 100}), !c.coloured) << c.what;
  }
}

TEST(MarkStrokes, AnArrowheadShortensTheArcUnlessTheSweepIsTooSmallForIt) {
  const Colorref red = 0x0000FF;
  struct Case {
    double sweep;
    int direction;
    bool arrow;
  };
  // Radius 20: the arrowhead spans 10 / 20 = 0.5 radians.
  for (const Case& c : {Case{1.0, 1, true}, Case{1.0, -1, true}, Case{0.4, 1, false}, Case{1.0, 0, false}}) {
    GraphicsPort g;
    MarkStrokeStyle stroke = {c.direction, 1, 0.5f, &red, 0, 0};
    DrawMarkStrokes(g.port, {100, 100}, 20, 0, c.sweep, stroke);
    ASSERT_EQ(g.calls().size(), c.arrow ? 3u : 2u) << c.sweep << " " << c.direction;
    EXPECT_TRUE(g.calls()[0].brush);  // the fill, under the whole sweep, at half opacity
    EXPECT_EQ(g.calls()[0].brushColour, QColor(255, 0, 0, 127));
    const std::vector<QPointF>& arc = g.calls()[1].points;
    double from = c.arrow && c.direction < 0 ? 0.25 : 0;
    double to = c.arrow && c.direction > 0 ? c.sweep - 0.25 : c.sweep;
    EXPECT_TRUE(Near(arc.front(), {100 + 20 * std::cos(from), 100 + 20 * std::sin(from)}, 0.05));
    EXPECT_TRUE(Near(OpenPathEnd(arc), {100 + 20 * std::cos(to), 100 + 20 * std::sin(to)}, 0.05));
    if (!c.arrow) continue;
    // The wedge is opaque, centred on the tip at the arrow's end of the arc, and 10 pixels long.
    const RecordedCall& wedge = g.calls()[2];
    double e = c.direction > 0 ? c.sweep : 0;
    QPointF tip(100 + 20 * std::cos(e), 100 + 20 * std::sin(e));
    EXPECT_EQ(wedge.brushColour, QColor(255, 0, 0, 255));
    EXPECT_TRUE(Contains(wedge.points, tip, 0.05));
    for (const QPointF& p : wedge.points) EXPECT_LE(std::hypot(p.x() - tip.x(), p.y() - tip.y()), 10.05);
  }
}

TEST(MarkStrokes, ARightAngleMarkShortensTheArrowedLegToThreeQuarters) {
  const Colorref black = 0;
  const PointD points[4] = {{110, 90}, {110, 100}, {100, 100}, {100, 90}};  // P2 the corner
  GraphicsPort g;
  MarkStrokeStyle stroke = {1, 1, 0.5f, &black, 0, 0};
  DrawMarkerStrokeGdiplus(stroke, points, g.port);
  ASSERT_EQ(g.calls().size(), 3u);  // the filled square, the legs, the arrowhead
  EXPECT_EQ(g.calls()[0].points.size(), 4u);
  const std::vector<QPointF>& legs = g.calls()[1].points;
  ASSERT_EQ(legs.size(), 3u);
  EXPECT_TRUE(Near(legs[0], {110, 100}));
  EXPECT_TRUE(Near(legs[1], {100, 100}));
  EXPECT_TRUE(Near(legs[2], {100, 92.5}));
  EXPECT_TRUE(Contains(g.calls()[2].points, {100, 90}));  // the wedge sits on the unmoved leg end
  EXPECT_GE(g.calls()[2].bounds.bottom(), 99);            // and opens toward the corner
}

// --- the Information balloon ---

TEST(BalloonLayout, PlacementsPutTheBodyAroundTheAnchor) {
  struct Case {
    int placement, pointer;
    PortRect body;
    QPoint origin;
  };
  // Text 40 wide and 12 high.
  const Case cases[] = {
      {0, 0, {5, -25, 58, -2}, {8, -22}}, {1, 0, {-57, -25, -4, -2}, {-54, -22}},
      {2, 0, {5, 3, 58, 26}, {8, 6}},     {3, 0, {-57, 3, -4, 26}, {-54, 6}},
      {2, 1, {5, 3, 58, 36}, {8, 16}},    {1, 1, {-57, -35, -4, -2}, {-54, -32}},
  };
  for (const Case& c : cases) {
    PortRect body{}, text{};
    QPoint origin;
    ASSERT_EQ(LayoutInfoBalloon(&body, &origin, c.placement, 40, 12, c.pointer, &text), 1);
    EXPECT_EQ(body.left, c.body.left) << c.placement << c.pointer;
    EXPECT_EQ(body.top, c.body.top) << c.placement << c.pointer;
    EXPECT_EQ(body.right, c.body.right) << c.placement << c.pointer;
    EXPECT_EQ(body.bottom, c.body.bottom) << c.placement << c.pointer;
    EXPECT_EQ(origin, c.origin) << c.placement << c.pointer;
    EXPECT_EQ(text.left, body.left);
    EXPECT_EQ(text.right, body.left + 46);
    EXPECT_EQ(text.top, origin.y() - 3);
    EXPECT_EQ(text.bottom, origin.y() + 15);
  }
}

TEST(BalloonLayout, ANarrowTextStillLeavesRoomForThePointerAndBadPlacementsAreRefused) {
  PortRect body{};
  QPoint origin;
  PortRect text{};
  ASSERT_EQ(LayoutInfoBalloon(&body, &origin, 0, 10, 12, 1, &text), 1);
  EXPECT_EQ(body.right - body.left, 38);
  ASSERT_EQ(LayoutInfoBalloon(&body, &origin, 0, 10, 12, 0, &text), 1);
  EXPECT_EQ(body.right - body.left, 23);
  const PortRect untouched = {1, 2, 3, 4};
  for (int placement : {4, -1}) {
    body = untouched;
    EXPECT_EQ(LayoutInfoBalloon(&body, &origin, placement, 10, 12, 1, &text), 0);
    EXPECT_EQ(body.right, 3);
  }
}

TEST(Balloons, FillOutlineSoftShadowThenTextAtTheTextOpacity) {
  ImagePort surface(120, 90);
  SetPortMode(kPortModeDc, &surface.port);
  PortRect body{};
  QPoint origin;
  ASSERT_EQ(LayoutInfoBalloon(&body, &origin, 2, 60, 20, 1, nullptr), 1);
  PortRect rect = {body.left + 20, body.top + 20, body.right + 20, body.bottom + 20};  // anchor at (20, 20)
  struct TextSeen {
    DrawPortMode mode = -1;
  } seen;
  auto drawText = [](DrawPort* port, void* context) { static_cast<TextSeen*>(context)->mode = port->Mode; };
  FillBalloonPath(rect, 2, &surface.port, 1.0f, 1, 1, drawText, &seen);
  EXPECT_EQ(seen.mode, kPortModeDc);  // the mode it was found in, restored before the text
  EXPECT_EQ(surface.port.Mode, kPortModeDc);
  const QImage& image = surface.Finished();

  // Drawn area: l = 25, t = 23 + 10 (room for the pointer), r = 98 - 6, b = 64 - 4.
  EXPECT_EQ(image.pixel(50, 40), 0xFFF9EDEDu);                                       // fill 0xEDEDF9 as a COLORREF
  EXPECT_LT(std::min(qGray(image.pixel(50, 32)), qGray(image.pixel(50, 33))), 160);  // the outline
  EXPECT_EQ(image.pixel(38, 31), 0xFFF9EDEDu);  // the pointer, above the body near its left end
  // The shadow, moved 6 right and 4 down, shows only outside the balloon and fades toward its edge.
  int deep = qGray(image.pixel(94, 46));
  int edge = qGray(image.pixel(97, 46));
  EXPECT_LT(deep, 200);
  EXPECT_LT(deep, edge);
  EXPECT_LT(edge, 255);
  EXPECT_EQ(image.pixel(99, 46), 0xFFFFFFFFu);
  EXPECT_EQ(image.pixel(80, 45), 0xFFF9EDEDu);  // no shadow inside the balloon
}

TEST(Balloons, TextStyleIsSizeTwelveAtLevelZero) {
  TextStyle style;
  InitBalloonTextStyle(&style);
  for (int i = 0; i < kTextStyleWordCount; ++i) {
    int expected = i == kStyleSize ? 12 : i == kStyleLevel ? 0 : 1;
    EXPECT_EQ(style.word[i], expected) << "word " << i;
  }
}

// --- pixel rules ---

// Whole coordinates name pixel centres on a raster surface: a thin horizontal or vertical stroke covers whole
// rows or columns of its colour, and round shapes centre on the pixel their centre names.
constexpr QRgb kInk = 0xFF2040C0;
constexpr QRgb kPaper = 0xFFFFFFFF;

// The rows (or columns) of the image between from and to, across a band around a line along x (or y).
std::vector<int> InkedRows(const QImage& image, bool vertical, int along, int from, int to) {
  std::vector<int> rows;
  for (int across = from; across <= to; ++across) {
    const QRgb pixel = vertical ? image.pixel(across, along) : image.pixel(along, across);
    if (pixel != kPaper) rows.push_back(across);
  }
  return rows;
}

TEST(PixelRules, AThinAxisParallelStrokeCoversWholePixelsOfItsColour) {
  struct Case {
    const char* name;
    double width;
    double at;  // the cross coordinate of the line
    std::vector<int> rows;
  };
  const Case cases[] = {{"width 1 at a whole coordinate", 1, 20, {20}},
                        {"a cosmetic pen", 0, 20, {20}},
                        {"width 3", 3, 20, {19, 20, 21}},
                        {"width 1 between pixels rounds to the nearer row", 1, 20.3, {20}},
                        {"width 1 past the half rounds up", 1, 20.5, {21}},
                        {"width 2 covers the two rows about the coordinate", 2, 20, {19, 20}}};
  for (const Case& c : cases) {
    for (const bool vertical : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (vertical ? " vertical" : " horizontal"));
      ImagePort surface;
      surface.port.LineClipRect = {0, 0, 119, 79};
      const PointD from = vertical ? PointD{c.at, 10} : PointD{10, c.at};
      const PointD to = vertical ? PointD{c.at, 60} : PointD{60, c.at};
      DrawClippedLine(&surface.port, from, to, QPen(QColor::fromRgba(kInk), c.width));
      const QImage& image = surface.Finished();
      for (const int along : {12, 35, 58}) {
        EXPECT_EQ(InkedRows(image, vertical, along, 10, 30), c.rows) << "at " << along;
        for (const int row : c.rows)
          EXPECT_EQ(vertical ? image.pixel(row, along) : image.pixel(along, row), kInk) << "at " << along;
      }
    }
  }
}

TEST(PixelRules, TheSelectionLookOfAHorizontalSegmentIsTwoWholeRows) {
  ImagePort surface;
  surface.port.LineClipRect = {0, 0, 119, 79};
  DrawDoubleLine(&surface.port, {10, 40}, {90, 40}, 3, QPen(QColor::fromRgba(kInk), 1));
  const QImage& image = surface.Finished();
  EXPECT_EQ(InkedRows(image, false, 50, 30, 50), (std::vector<int>{37, 43}));
  EXPECT_EQ(image.pixel(50, 37), kInk);
  EXPECT_EQ(image.pixel(50, 43), kInk);
}

TEST(PixelRules, APolygonsAxisParallelEdgesAreWholeRowsAndColumns) {
  ImagePort surface;
  const Point16 corners[4] = {{10, 15}, {50, 15}, {50, 45}, {10, 45}};
  DrawPolygonPoints(&surface.port, corners, 4, QPen(QColor::fromRgba(kInk), 1));
  const QImage& image = surface.Finished();
  EXPECT_EQ(InkedRows(image, false, 30, 5, 55), (std::vector<int>{15, 45}));
  EXPECT_EQ(InkedRows(image, true, 30, 5, 55), (std::vector<int>{10, 50}));
  for (const QPoint p : {QPoint(30, 15), QPoint(30, 45), QPoint(10, 30), QPoint(50, 30)})
    EXPECT_EQ(image.pixel(p), kInk) << p.x() << ", " << p.y();
}

// Within a few steps of every channel.
bool Close(QRgb a, QRgb b, int steps = 24) {
  return std::abs(qRed(a) - qRed(b)) <= steps && std::abs(qGreen(a) - qGreen(b)) <= steps &&
         std::abs(qBlue(a) - qBlue(b)) <= steps;
}

TEST(PixelRules, ACirclesOutlineMeetsItsFourExtremePixelsAndAPointsDotCentresOnItsPixel) {
  ImagePort surface;
  DrawEllipseInBox(&surface.port, 40 - 20, 40 - 20, 40 + 20, 40 + 20, QPen(QColor::fromRgba(kInk), 1));
  FillInkDot(3, QBrush(QColor::fromRgba(kInk)), {90, 40}, &surface.port);
  const QImage& image = surface.Finished();
  // Along each axis through the centre the outline inks one pixel, 20 away, nearer its colour than paper
  // (a curve's edge may leave a sliver of it uncovered); the pixels just inside and outside stay paper.
  for (const QPoint p : {QPoint(40, 20), QPoint(40, 60), QPoint(20, 40), QPoint(60, 40)}) {
    SCOPED_TRACE(testing::Message() << p.x() << ", " << p.y() << " " << std::hex << image.pixel(p));
    EXPECT_LT(qRed(image.pixel(p)), (qRed(kInk) + qRed(kPaper)) / 2);
    EXPECT_LT(qGreen(image.pixel(p)), (qGreen(kInk) + qGreen(kPaper)) / 2);
    const QPoint outward((p.x() > 40) - (p.x() < 40), (p.y() > 40) - (p.y() < 40));
    for (const QPoint n : {p + outward, p - outward}) EXPECT_EQ(image.pixel(n), kPaper) << n.x() << ", " << n.y();
  }
  // The dot is inked on its centre's pixel and alike on both sides of it.
  EXPECT_EQ(image.pixel(90, 40), kInk);
  for (int d = 1; d <= 4; ++d) {
    EXPECT_TRUE(Close(image.pixel(90 - d, 40), image.pixel(90 + d, 40), 4)) << d;
    EXPECT_TRUE(Close(image.pixel(90, 40 - d), image.pixel(90, 40 + d), 4)) << d;
  }
}

TEST(PixelRules, PrintersAndVectorFilesKeepTheExactGeometry) {
  GraphicsPort recording;
  DrawClippedLine(recording.port, {10, 20}, {60, 20}, Pen(1));
  DrawPolygonPoints(recording.port, std::vector<PointD>{{10, 15}, {50, 15}, {50, 45}}.data(), 3, Pen(1));
  ASSERT_EQ(recording.calls().size(), 2u);
  EXPECT_TRUE(Contains(recording.calls()[0].points, {10, 20}));
  EXPECT_TRUE(Contains(recording.calls()[0].points, {60, 20}));
  EXPECT_TRUE(Contains(recording.calls()[1].points, {10, 15}));
  EXPECT_TRUE(Contains(recording.calls()[1].points, {50, 45}));
}

}  // namespace primitives_test
