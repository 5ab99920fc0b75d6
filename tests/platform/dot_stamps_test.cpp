#include "platform/dot_stamps.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <functional>

namespace dot_stamps_test {

// An image whose pixels differ from their neighbours, so that a blend over them that rounds otherwise than
// the painter's shows.
QImage Background(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int a = 150 + (x * 7 + y * 13) % 106;
      image.setPixel(x, y,
                     qRgba((x * 37 + y * 11) % 256 * a / 255, (x * 5 + y * 71) % 256 * a / 255,
                           (x * 19 + y * 3) % 256 * a / 255, a));
    }
  }
  return image;
}

// What a caller sets up on the painter before filling: the state the dot is drawn in.
using PainterState = std::function<void(QPainter&)>;

// The same dots drawn on two copies of one image, by the painter's own fill and through the kept
// pictures; how many of them the pictures drew.
struct Drawn {
  QImage byPainter, byStamps;
  int stamped = 0;
};

// deviceClip, when given, is handed to the pictures as the painter's clip in device pixels.
Drawn DrawBoth(const QImage& background, const std::vector<QRectF>& boxes, const QColor& colour,
               const PainterState& state, const QRegion* deviceClip = nullptr) {
  Drawn drawn{background.copy(), background.copy(), 0};
  {
    QPainter painter(&drawn.byPainter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    state(painter);
    for (const QRectF& box : boxes) painter.drawEllipse(box);
  }
  {
    QPainter painter(&drawn.byStamps);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    state(painter);
    for (const QRectF& box : boxes) {
      if (FillSmallEllipseFromStamp(&painter, box, deviceClip)) {
        ++drawn.stamped;
      } else {
        painter.drawEllipse(box);
      }
    }
  }
  return drawn;
}

class DotStamps : public testing::Test {
 protected:
  void SetUp() override { ClearDotStamps(); }
  void TearDown() override { ClearDotStamps(); }
};

// Dots of the sizes points and ink take at each scale of the strokes, in opaque and translucent colours,
// at whole and fractional positions, overlapping one another, on a painter moved by whole pixels, with and
// without a clip rectangle cutting through them: the
// pixels are those of the painter's own fill. The pictures draw every dot of the sizes points take; the
// sizes whose fill rounds with nothing to spare (a piece of the outline exactly one pixel across) are left
// to the painter (a translucent colour may hide the difference, and then the picture draws them).
TEST_F(DotStamps, DrawThePixelsOfThePaintersOwnFill) {
  struct Size {
    double width, height;
    bool kept;
  };
  const Size sizes[] = {{3, 3, true},       {4, 4, true},  {8, 8, true},     {12, 12, true},
                        {3.75, 3.75, true}, {5, 5, true},  {2.5, 2.5, true}, {3.3, 2.7, true},
                        {24, 24, true},     {1, 1, false}, {2, 2, false},    {0.25, 0.25, false}};
  const QColor colours[] = {QColor(0, 0, 0), QColor(200, 40, 40), QColor(30, 140, 200, 180), QColor(255, 255, 0, 10),
                            QColor(0, 0, 255, 255)};
  const double phases[] = {0, 0.25, 0.5, 0.75, 0.1, 0.9999};
  const QPoint moves[] = {{0, 0}, {-7, 3}, {120, -45}, {1000, 300}};
  // No clip, and a clip rectangle that cuts through dots on all four sides.
  const QRect clips[] = {QRect(), QRect(37, 23, 61, 50)};
  const QImage background = Background(160, 120);
  for (const Size& size : sizes) {
    for (const QColor& colour : colours) {
      for (const QRect& clip : clips) {
        for (const QPoint& move : moves) {
          std::vector<QRectF> boxes;
          for (int i = 0; i < 60; ++i) {
            const double x = 2 + (i * 23) % 125 + phases[i % 6] - move.x();
            const double y = 2 + (i * 17) % 85 + phases[(i / 6) % 6] - move.y();
            boxes.push_back(QRectF(x, y, size.width, size.height));
          }
          SCOPED_TRACE(testing::Message()
                       << size.width << " x " << size.height << " colour " << qPrintable(colour.name(QColor::HexArgb))
                       << " moved " << move.x() << ", " << move.y() << (clip.isNull() ? "" : " clipped"));
          const Drawn drawn = DrawBoth(background, boxes, colour, [move, clip](QPainter& p) {
            if (!clip.isNull()) p.setClipRect(clip);
            p.translate(move);
          });
          if (size.kept) {
            EXPECT_EQ(drawn.stamped, int(boxes.size()));
          } else if (colour.alpha() == 255) {
            EXPECT_LT(drawn.stamped, int(boxes.size()));
          }
          EXPECT_EQ(drawn.byStamps, drawn.byPainter);
        }
      }
    }
  }
}

// A dot of one size and phase kept from one place draws at every whole-pixel place of a large image as the
// painter's fill does there: the fill's rounding does not depend on where the dot falls.
TEST_F(DotStamps, APictureKeptAtOnePlaceDrawsAsTheFillAtAnyOther) {
  const QImage background = Background(1300, 200);
  for (const double size : {3.0, 4.0, 3.75}) {
    for (const double phase : {0.0, 0.5, 0.3}) {
      std::vector<QRectF> boxes;
      for (int y = 2; y < 190; y += 9)
        for (int x = 5; x < 1290; x += 7) boxes.push_back(QRectF(x + phase, y + phase, size, size));
      SCOPED_TRACE(testing::Message() << "size " << size << " phase " << phase);
      const Drawn drawn = DrawBoth(background, boxes, QColor(0, 0, 0), [](QPainter& p) { p.translate(-3, 1); });
      EXPECT_EQ(drawn.stamped, int(boxes.size()));
      EXPECT_EQ(drawn.byStamps, drawn.byPainter);
    }
  }
}

// Dots across each edge and corner of the image, at whole and fractional positions: the pixels within the
// image are those of the painter's own fill, which fills the whole dot before it keeps to the image.
TEST_F(DotStamps, DotsAcrossTheImagesEdgesDrawAsThePaintersOwn) {
  const QImage background = Background(90, 70);
  for (const double size : {3.0, 4.0, 8.0, 3.75}) {
    for (const QColor& colour : {QColor(0, 0, 0), QColor(30, 140, 200, 180)}) {
      std::vector<QRectF> boxes;
      for (const double phase : {0.0, 0.5, 0.3}) {
        for (int step = -int(size) - 2; step <= 2; ++step) {
          const double near = step + phase;
          boxes.push_back(QRectF(near, 20 + phase, size, size));                    // left
          boxes.push_back(QRectF(30 + phase, near, size, size));                    // top
          boxes.push_back(QRectF(90 - size - near, 40, size, size));                // right
          boxes.push_back(QRectF(50, 70 - size - near, size, size));                // bottom
          boxes.push_back(QRectF(near, near, size, size));                          // top-left corner
          boxes.push_back(QRectF(90 - size - near, 70 - size - near, size, size));  // bottom-right corner
        }
      }
      SCOPED_TRACE(testing::Message() << "size " << size << " colour " << qPrintable(colour.name(QColor::HexArgb)));
      const Drawn drawn = DrawBoth(background, boxes, colour, [](QPainter&) {});
      EXPECT_EQ(drawn.stamped, int(boxes.size()));
      EXPECT_EQ(drawn.byStamps, drawn.byPainter);
    }
  }
}

// The clip a painter's owner set it up with, handed over in device pixels instead of asked of the painter
// moved by whole pixels: each dot is drawn or left to the painter as with the clip asked, and the pixels are
// the painter's own fill, wherever the clip cuts the dots.
TEST_F(DotStamps, AClipHandedOverInDevicePixelsDrawsAsTheClipAskedOfThePainter) {
  const QRegion clips[] = {QRegion(30, 20, 60, 50),
                           QRegion(41, 0, 160, 120),
                           QRegion(0, 31, 43, 120),
                           QRegion(90, 90, 10, 10),
                           QRegion(),
                           QRegion(0, 0, 160, 40) + QRegion(0, 70, 160, 50)};
  const QPoint moves[] = {{0, 0}, {-7, 3}, {25, -12}};
  const QImage background = Background(160, 120);
  for (const QRegion& clip : clips) {
    for (const QPoint& move : moves) {
      std::vector<QRectF> boxes;
      for (int i = 0; i < 40; ++i)
        boxes.push_back(QRectF(20 + (i * 23) % 90 + 0.25 * (i % 4) - move.x(),
                               15 + (i * 17) % 70 + 0.5 * (i % 3) - move.y(), 4, 4));
      SCOPED_TRACE(testing::Message() << "clip " << clip.boundingRect().x() << ", " << clip.boundingRect().y() << " ("
                                      << clip.rectCount() << " rectangles) moved " << move.x() << ", " << move.y());
      const PainterState state = [&](QPainter& p) {
        p.setClipRegion(clip);
        p.translate(move);
      };
      const Drawn asked = DrawBoth(background, boxes, QColor(30, 140, 200, 180), state);
      ClearDotStamps();
      const Drawn handed = DrawBoth(background, boxes, QColor(30, 140, 200, 180), state, &clip);
      EXPECT_EQ(handed.stamped, asked.stamped);
      EXPECT_EQ(handed.byStamps, handed.byPainter);
    }
  }
}

// A picture costs several fills of its dot: it is made only for a dot asked for again, so that dots lying at
// fractions of a pixel all their own are filled by the painter alone, and a page of dots that share their
// fraction draws the rest from one picture.
TEST_F(DotStamps, APictureIsMadeForADotAskedForAgain) {
  const QImage background = Background(160, 120);
  std::vector<QRectF> ownPlaces;
  for (int i = 0; i < 40; ++i) ownPlaces.push_back(QRectF(5 + 3 * i + i / 41.0, 20 + i / 43.0, 4, 4));
  const Drawn once = DrawBoth(background, ownPlaces, QColor(0, 0, 0), [](QPainter&) {});
  EXPECT_EQ(once.stamped, 40);
  EXPECT_EQ(once.byStamps, once.byPainter);
  EXPECT_EQ(KeptDotStampCount(), 0u);

  std::vector<QRectF> shared;
  for (int i = 0; i < 40; ++i) shared.push_back(QRectF(5 + 3 * i + 0.25, 60.5, 4, 4));
  const Drawn again = DrawBoth(background, shared, QColor(0, 0, 0), [](QPainter&) {});
  EXPECT_EQ(again.stamped, 40);
  EXPECT_EQ(again.byStamps, again.byPainter);
  EXPECT_EQ(KeptDotStampCount(), 1u);
}

// States the pictures do not stand for are left to the painter: the call draws nothing and says so, and
// the dots the painter then fills come out as its own; a clip of one rectangle is kept, wherever it cuts.
TEST_F(DotStamps, LeaveToThePainterWhatThePicturesDoNotStandFor) {
  const QRectF inside(40.5, 30.25, 4, 4);
  struct Case {
    const char* name;
    PainterState state;
    QRectF box;
    bool stamped;
  };
  const QRegion twoRects = QRegion(0, 0, 160, 60) + QRegion(0, 70, 160, 50);
  const Case cases[] = {
      {"plain", [](QPainter&) {}, inside, true},
      {"clip of one rectangle around the dot", [](QPainter& p) { p.setClipRect(30, 20, 40, 40); }, inside, true},
      {"clip cutting the dot", [](QPainter& p) { p.setClipRect(42, 20, 40, 40); }, inside, true},
      {"clip beside the dot", [](QPainter& p) { p.setClipRect(60, 20, 40, 40); }, inside, true},
      {"empty clip", [](QPainter& p) { p.setClipRect(QRect()); }, inside, false},
      {"clip rectangle between pixels", [](QPainter& p) { p.setClipRect(QRectF(41.5, 20, 40, 40)); }, inside, false},
      {"clip rectangle of whole pixels", [](QPainter& p) { p.setClipRect(QRectF(42, 20, 40, 40)); }, inside, true},
      {"clip path",
       [](QPainter& p) {
         QPainterPath path;
         path.addEllipse(QRectF(38.3, 28.6, 9, 9));
         p.setClipPath(path);
       },
       inside, false},
      {"clip of two rectangles", [twoRects](QPainter& p) { p.setClipRegion(twoRects); }, inside, false},
      {"scaled", [](QPainter& p) { p.scale(1.5, 1.5); }, inside, false},
      {"moved by a fraction of a pixel", [](QPainter& p) { p.translate(0.5, 0); }, inside, false},
      {"aliased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }, inside, false},
      {"with a pen", [](QPainter& p) { p.setPen(QPen(Qt::red, 1)); }, inside, false},
      {"patterned brush", [](QPainter& p) { p.setBrush(QBrush(Qt::blue, Qt::Dense4Pattern)); }, inside, false},
      {"half opacity", [](QPainter& p) { p.setOpacity(0.5); }, inside, false},
      {"inverting", [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_NotDestination); }, inside, false},
      {"copying", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Source); }, inside, false},
      {"across the image's edge", [](QPainter&) {}, QRectF(-1.5, 30, 4, 4), true},
      {"across the far corner", [](QPainter&) {}, QRectF(157.5, 117.5, 3, 3), true},
      {"beyond the image", [](QPainter&) {}, QRectF(-10, 30, 4, 4), true},
      {"too large", [](QPainter&) {}, QRectF(10, 10, 30, 30), false},
  };
  const QImage background = Background(160, 120);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn drawn = DrawBoth(background, {c.box}, QColor(20, 90, 30), c.state);
    EXPECT_EQ(drawn.stamped, c.stamped ? 1 : 0);
    EXPECT_EQ(drawn.byStamps, drawn.byPainter);
  }
  // A surface of another pixel format.
  QImage plain(50, 50, QImage::Format_RGB32);
  plain.fill(Qt::white);
  QPainter painter(&plain);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  EXPECT_FALSE(FillSmallEllipseFromStamp(&painter, QRectF(10, 10, 4, 4)));
}

}  // namespace dot_stamps_test
