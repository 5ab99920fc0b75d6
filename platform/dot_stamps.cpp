#include "platform/dot_stamps.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The largest side of a dot kept as a picture, in pixels.
constexpr double kLargestSide = 24.0;
// Pictures kept at most; all are forgotten when one more is needed.
constexpr size_t kMostStamps = 64;
// Coordinates beyond this many pixels take the painter's own fill: their last bits stay far below kNudge.
constexpr double kFarthest = 1 << 16;
// How far a dot is nudged to learn whether its pixels depend on the last bits of its coordinates.
constexpr double kNudge = 1.0 / (1 << 26);

// One dot's coverage in its colour: for each pixel of its picture, the premultiplied colour the painter
// composes over the image there (0 where the dot does not reach).
struct Stamp {
  quint64 colour = 0;
  double width = 0, height = 0;
  double phaseX = 0, phaseY = 0;
  int columns = 0, rows = 0;
  bool steady = false;  // the pixels stand for the dot wherever it falls; otherwise the painter fills it
  std::vector<uint32_t> pixels;
  std::vector<std::pair<int, int>> spans;  // each row's columns from its first pixel the dot reaches to after its last
};

std::vector<Stamp>& Stamps() {
  static std::vector<Stamp> stamps;
  return stamps;
}
size_t gLastUsed = 0;

// The dots asked for lately that have no picture yet: a picture costs several fills of the dot, so that it
// is made only for a dot asked for a second time. Points that lie at fractions of a pixel all their own
// (computed points, points on paths) are filled by the painter as they come, at no cost beyond the fill.
struct Asked {
  quint64 colour = 0;
  double width = 0, height = 0;
  double phaseX = 0, phaseY = 0;
};
constexpr size_t kMostAsked = 64;
struct AskedRing {
  Asked entries[kMostAsked];
  size_t count = 0, next = 0;
};
AskedRing gAsked;

// Each 8-bit channel of x times a / 255, rounded as the painter's blends round.
uint32_t ByteMul(uint32_t x, uint32_t a) {
  uint64_t t = ((uint64_t(x) | (uint64_t(x) << 24)) & 0x00ff00ff00ff00ffull) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffull) + 0x0080008000800080ull) >> 8;
  t &= 0x00ff00ff00ff00ffull;
  return uint32_t(t) | uint32_t(t >> 24);
}

#ifdef __SSE2__
// Four pixels of a picture laid over four of the image as the loop below lays each: the picture's pixel plus
// the image's times 255 less its alpha, rounded as ByteMul rounds. A pixel the dot does not reach (0) leaves
// the image's as it is, and an opaque one replaces it, as the multiplications by 255 and by 0 come out.
void BlendFour(const uint32_t* source, uint32_t* target) {
  const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target));
  const __m128i inverse = _mm_sub_epi32(_mm_set1_epi32(255), _mm_srli_epi32(pixels, 24));
  const __m128i factors = _mm_or_si128(inverse, _mm_slli_epi32(inverse, 16));
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80);
  auto multiply = [&](__m128i channels, __m128i by) {
    const __m128i t = _mm_mullo_epi16(channels, by);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
  };
  const __m128i low = multiply(_mm_unpacklo_epi8(under, zero), _mm_unpacklo_epi32(factors, factors));
  const __m128i high = multiply(_mm_unpackhi_epi8(under, zero), _mm_unpackhi_epi32(factors, factors));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_add_epi32(pixels, _mm_packus_epi16(low, high)));
}
#endif

bool Matches(const Stamp& s, quint64 colour, double width, double height, double phaseX, double phaseY) {
  return s.colour == colour && s.width == width && s.height == height && s.phaseX == phaseX && s.phaseY == phaseY;
}

// The dot filled by a painter of its own on a cleared image: each pixel the fill reaches holds the colour
// times its coverage, as the fill composes it.
QImage FillAlone(const QBrush& brush, const QRectF& box, int columns, int rows) {
  QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawEllipse(box);
  return image;
}

// The dot's picture, one pixel of margin around the pixels it can reach. The fill rounds the dot's outline
// to fractions of a pixel and decides how finely to follow its curves by comparing measures of them; where
// it rounds or decides with nothing to spare, the outcome turns on the last bits of the coordinates, which
// differ from place to place. The picture stands for the dot at every place only if nudging the dot by far
// more than those bits, each way, leaves every pixel as it is.
Stamp MakeStamp(const QBrush& brush, double width, double height, double phaseX, double phaseY, int columns, int rows) {
  const QRectF box(1 + phaseX, 1 + phaseY, width, height);
  const QImage image = FillAlone(brush, box, columns, rows);
  Stamp stamp{brush.color().rgba64(), width, height, phaseX, phaseY, columns, rows, false, {}, {}};
  const QRectF nudged[] = {box.translated(kNudge, kNudge), box.translated(-kNudge, -kNudge),
                           box.adjusted(0, 0, kNudge, kNudge), box.adjusted(0, 0, -kNudge, -kNudge)};
  for (const QRectF& other : nudged) {
    if (FillAlone(brush, other, columns, rows) != image) return stamp;
  }
  stamp.steady = true;
  stamp.pixels.resize(size_t(columns) * size_t(rows));
  stamp.spans.assign(size_t(rows), {0, 0});
  for (int y = 0; y < rows; ++y) {
    const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(line, line + columns, stamp.pixels.begin() + std::ptrdiff_t(y) * columns);
    int first = 0, last = columns;
    while (first < last && line[first] == 0) ++first;
    while (last > first && line[last - 1] == 0) --last;
    stamp.spans[size_t(y)] = {first, last};
  }
  return stamp;
}

// The kept picture of the dot, made now when it was asked for lately; null when it is asked for the first
// time.
const Stamp* FindStamp(const QBrush& brush, double width, double height, double phaseX, double phaseY, int columns,
                       int rows) {
  std::vector<Stamp>& stamps = Stamps();
  const quint64 colour = brush.color().rgba64();
  if (gLastUsed < stamps.size() && Matches(stamps[gLastUsed], colour, width, height, phaseX, phaseY))
    return &stamps[gLastUsed];
  for (size_t i = 0; i < stamps.size(); ++i) {
    if (Matches(stamps[i], colour, width, height, phaseX, phaseY)) {
      gLastUsed = i;
      return &stamps[i];
    }
  }
  bool askedBefore = false;
  for (size_t i = 0; i < gAsked.count && !askedBefore; ++i) {
    const Asked& a = gAsked.entries[i];
    askedBefore =
        a.colour == colour && a.width == width && a.height == height && a.phaseX == phaseX && a.phaseY == phaseY;
  }
  if (!askedBefore) {
    gAsked.entries[gAsked.next] = {colour, width, height, phaseX, phaseY};
    gAsked.next = (gAsked.next + 1) % kMostAsked;
    gAsked.count = std::min(gAsked.count + 1, kMostAsked);
    return nullptr;
  }
  if (stamps.size() >= kMostStamps) stamps.clear();
  stamps.push_back(MakeStamp(brush, width, height, phaseX, phaseY, columns, rows));
  gLastUsed = stamps.size() - 1;
  return &stamps.back();
}

}  // namespace

bool FillSmallEllipseFromStamp(QPainter* painter, const QRectF& box, const QRegion* deviceClip) {
  if (!painter || !painter->isActive()) return false;
  const QPaintEngine* engine = painter->paintEngine();
  QPaintDevice* device = painter->device();
  if (!engine || engine->type() != QPaintEngine::Raster || !device || device->devType() != QInternal::Image)
    return false;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied || image->devicePixelRatio() != 1.0) return false;
  if (!painter->testRenderHint(QPainter::Antialiasing) || painter->pen().style() != Qt::NoPen ||
      painter->brush().style() != Qt::SolidPattern ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
    return false;
  const QTransform& transform = painter->deviceTransform();
  const double dx = transform.dx(), dy = transform.dy();
  if (transform.type() > QTransform::TxTranslate || dx != std::floor(dx) || dy != std::floor(dy)) return false;
  const double width = box.width(), height = box.height();
  if (!(width > 0 && width <= kLargestSide && height > 0 && height <= kLargestSide)) return false;
  // The box on the image; the pixels it can reach with a pixel of margin around them.
  const double left = box.left() + dx, top = box.top() + dy;
  if (!(std::abs(box.left()) < kFarthest && std::abs(box.top()) < kFarthest && std::abs(left) < kFarthest &&
        std::abs(top) < kFarthest))
    return false;
  const double leftPixel = std::floor(left), topPixel = std::floor(top);
  const QRect reach(int(leftPixel) - 1, int(topPixel) - 1, int(std::ceil(left + width) - leftPixel) + 2,
                    int(std::ceil(top + height) - topPixel) + 2);
  // The painter fills the whole dot and keeps to the image and a clip rectangle only as it lays the pixels
  // down.
  QRect area = reach & image->rect();
  if (area.isEmpty()) return true;
  if (painter->hasClipping()) {
    // A clip path between pixels softens the edges it cuts; its region, of whole pixels, does not say so.
    // The region the owner keeps is the painter's own moved by whole pixels to the device.
    QRegion asked;
    if (!deviceClip) asked = painter->clipRegion();
    const QRegion& clip = deviceClip ? *deviceClip : asked;
    const QRect bounds = deviceClip ? clip.boundingRect().translated(-int(dx), -int(dy)) : clip.boundingRect();
    if (clip.rectCount() != 1 || QRectF(bounds) != painter->clipBoundingRect()) return false;
    area &= bounds.translated(int(dx), int(dy));
    if (area.isEmpty()) return true;
  }
  const Stamp* stamp =
      FindStamp(painter->brush(), width, height, left - leftPixel, top - topPixel, reach.width(), reach.height());
  if (!stamp) {
    // Asked for the first time: the painter fills it, in the state it stands in.
    painter->drawEllipse(box);
    return true;
  }
  if (!stamp->steady) return false;
  // The painter draws straight into the image's pixels, which no other image shares while it paints.
  uchar* bits = const_cast<uchar*>(image->constBits());
  const qsizetype stride = image->bytesPerLine();
  const int fromColumn = area.left() - reach.left(), toColumn = area.right() + 1 - reach.left();
  for (int y = area.top() - reach.top(); y <= area.bottom() - reach.top(); ++y) {
    auto* target = reinterpret_cast<uint32_t*>(bits + (reach.top() + y) * stride) + reach.left();
    const uint32_t* source = stamp->pixels.data() + std::ptrdiff_t(y) * stamp->columns;
    const int from = std::max(fromColumn, stamp->spans[size_t(y)].first);
    const int to = std::min(toColumn, stamp->spans[size_t(y)].second);
    int x = from;
#ifdef __SSE2__
    for (; x + 4 <= to; x += 4) BlendFour(source + x, target + x);
#endif
    for (; x < to; ++x) {
      const uint32_t pixel = source[x];
      if (pixel == 0) continue;
      const uint32_t alpha = pixel >> 24;
      target[x] = alpha == 255 ? pixel : pixel + ByteMul(target[x], 255 - alpha);
    }
  }
  return true;
}

size_t KeptDotStampCount() { return Stamps().size(); }

void ClearDotStamps() {
  Stamps().clear();
  gLastUsed = 0;
  gAsked = AskedRing();
}
