#include "render/translucent_fill.h"

#include <QImage>
#include <QPaintEngine>
#include <QRegion>
#include <memory>

namespace {

// Larger targets (posters, large exports) are left to Qt: the scratch image would double their memory.
constexpr qint64 kMaxScratchPixels = qint64(4096) * 4096;

// Qt's multiplication of the four 8-bit channels of a pixel by a / 255, rounded as its raster engine rounds.
inline uint ByteMul(uint x, uint a) {
  uint t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

// The scratch image, all zero outside a fill in progress, with a painter kept on it that fills opaque white
// by replacing (so that a pixel's value is its coverage), and the pixels of the fill in progress.
struct Scratch {
  QImage image;
  std::unique_ptr<QPainter> painter;
  QRect area;
  QImage* target = nullptr;
  // The brush colour last laid and its premultiplied pixel.
  QRgba64 colour = QRgba64::fromRgba64(0);
  uint pixel = 0;
  bool knownColour = false;

  QPainter* Ready(QSize size) {
    if (image.size() != size) {
      painter.reset();
      image = QImage(size, QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return nullptr;
      image.fill(0);
      painter = std::make_unique<QPainter>(&image);
      painter->setCompositionMode(QPainter::CompositionMode_Source);
      painter->setPen(Qt::NoPen);
      painter->setBrush(Qt::white);
    }
    return painter.get();
  }

  // The premultiplied pixel Qt fills with for the colour: one fully covered pixel filled by Qt itself.
  uint PixelOf(const QColor& c) {
    if (knownColour && c.rgba64() == colour) return pixel;
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.fill(0);
    {
      QPainter p(&probe);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      const QPointF square[4] = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
      p.drawPolygon(square, 4);
    }
    colour = c.rgba64();
    pixel = reinterpret_cast<const uint*>(probe.constScanLine(0))[0];
    knownColour = true;
    return pixel;
  }
};

Scratch& TheScratch() {
  thread_local Scratch scratch;
  return scratch;
}

}  // namespace

namespace translucent_fill {

QPainter* BeginCoverage(QPainter* painter, const QBrush& brush, const QRectF& bounds) {
  if (!painter || brush.style() != Qt::SolidPattern) return nullptr;
  const int alpha = brush.color().alpha();
  if (alpha <= 0 || alpha >= 255) return nullptr;
  const QPaintEngine* engine = painter->paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster || painter->device()->devType() != QInternal::Image)
    return nullptr;
  if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0 ||
      !painter->deviceTransform().isIdentity())
    return nullptr;
  auto* target = static_cast<QImage*>(painter->device());
  if (engine->paintDevice() != target) return nullptr;
  if (target->format() != QImage::Format_ARGB32_Premultiplied && target->format() != QImage::Format_RGB32)
    return nullptr;
  if (qint64(target->width()) * target->height() > kMaxScratchPixels) return nullptr;
  QRect area = bounds.toAlignedRect().adjusted(-1, -1, 1, 1) & target->rect();
  const bool clipped = painter->hasClipping();
  QRegion clip;
  if (clipped) {
    clip = painter->clipRegion();
    area &= clip.boundingRect();
  }
  if (area.isEmpty()) return nullptr;
  Scratch& scratch = TheScratch();
  QPainter* coverage = scratch.Ready(target->size());
  if (!coverage) return nullptr;
  const bool smooth = painter->testRenderHint(QPainter::Antialiasing);
  if (coverage->testRenderHint(QPainter::Antialiasing) != smooth)
    coverage->setRenderHint(QPainter::Antialiasing, smooth);
  if (clipped) {
    if (!coverage->hasClipping() || coverage->clipRegion() != clip) coverage->setClipRegion(clip);
  } else if (coverage->hasClipping()) {
    coverage->setClipping(false);
  }
  scratch.area = area;
  scratch.target = target;
  return coverage;
}

void BlendCoverage(QPainter* painter, const QBrush& brush) {
  (void)painter;
  Scratch& scratch = TheScratch();
  QImage* target = scratch.target;
  if (!target) return;
  scratch.target = nullptr;
  const uint colour = scratch.PixelOf(brush.color());
  const QRect& a = scratch.area;
  // The pixels are written where the painter writes them, without a detach of the target.
  for (int y = a.top(); y <= a.bottom(); ++y) {
    uint* cover = reinterpret_cast<uint*>(const_cast<uchar*>(scratch.image.constScanLine(y)));
    uint* dst = reinterpret_cast<uint*>(const_cast<uchar*>(target->constScanLine(y)));
    for (int x = a.left(); x <= a.right(); ++x) {
      const uint c = cover[x] & 0xff;
      if (!c) continue;
      cover[x] = 0;
      const uint src = c == 255 ? colour : ByteMul(colour, c);
      dst[x] = src + ByteMul(dst[x], qAlpha(~src));
    }
  }
}

}  // namespace translucent_fill
