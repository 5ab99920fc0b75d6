// The software back buffer: triangle strips rasterised into an image, Gouraud-shaded, no antialiasing,
// blended with factors one and one minus source alpha.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/back_buffers.h"

namespace {

constexpr int32_t kDeviceMargin = 32;
// Vertices are snapped to a sixteenth of a pixel; pixel centres are sampled.
constexpr int kSubPixelBits = 4;
constexpr int64_t kSubPixel = int64_t(1) << kSubPixelBits;

struct SoftwareDevice {
  int made = 0;
  int32_t width = 0, height = 0;  // 0 when there is no device
  QImage surface;
  std::vector<MeshVertex> vertices;
  uint32_t vertexBytes = 0;
  BackBufferRect target{};
  int32_t viewportWidth = 0, viewportHeight = 0;
  // The projection: x' = m11 x + m41, y' = m22 y + m42 (clip space, y up).
  double m11 = 0, m22 = 0, m41 = 0, m42 = 0;
};

SoftwareDevice& Device() {
  static SoftwareDevice device;
  return device;
}

struct ScreenVertex {
  int64_t x, y;  // sub-pixel units
  float c[4];    // blue, green, red, alpha
};

ScreenVertex ToScreen(const SoftwareDevice& d, const MeshVertex& v) {
  const double cx = d.m11 * v.x + d.m41;
  const double cy = d.m22 * v.y + d.m42;
  const double sx = (cx + 1) * 0.5 * d.viewportWidth;
  const double sy = (1 - cy) * 0.5 * d.viewportHeight;
  ScreenVertex s;
  s.x = std::llround(std::clamp(sx, -1e7, 1e7) * double(kSubPixel));
  s.y = std::llround(std::clamp(sy, -1e7, 1e7) * double(kSubPixel));
  for (int i = 0; i < 4; ++i) s.c[i] = float((v.colour >> (8 * i)) & 0xFF);
  return s;
}

// An edge from a to b of a triangle whose inside has positive edge values; pixels exactly on the edge are
// drawn only for top and left edges, so that neighbouring triangles never blend a pixel twice.
struct Edge {
  int64_t dx, dy, bias;
};

Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b) {
  Edge e{b.x - a.x, b.y - a.y, 0};
  const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
  e.bias = topLeft ? 0 : 1;
  return e;
}

// Floor of n / m for m > 0.
int64_t FloorDiv(int64_t n, int64_t m) { return n >= 0 ? n / m : -((m - 1 - n) / m); }

// Where one edge bounds a row of pixel centres. The edge value at pixel x of the row is a - b x, with a
// moving by a fixed amount from row to row; the pixels inside are x <= floor(a / b) when b > 0 and
// x >= -floor(a / -b) when b < 0, and that quotient is carried from row to row with its remainder, so
// that walking the rows needs no division.
struct EdgeWalk {
  int kind = 0;                  // 1: bounds x from above, -1: from below, 0: the same for the whole row
  int64_t a = 0, aStep = 0;      // kind 0: the edge value and its step per row
  int64_t q = 0, r = 0, m = 1;   // a = q m + r, 0 <= r < m
  int64_t qStep = 0, rStep = 0;  // aStep = qStep m + rStep, 0 <= rStep < m

  EdgeWalk(const Edge& e, const ScreenVertex& from, int64_t sy) {
    // Edge value at the sample (sx, sy): dx (sy - from.y) - dy (sx - from.x) - bias, sx = 16 x + 8.
    a = e.dx * (sy - from.y) + e.dy * (from.x - kSubPixel / 2) - e.bias;
    aStep = e.dx * kSubPixel;
    const int64_t b = e.dy * kSubPixel;
    if (b == 0) return;
    kind = b > 0 ? 1 : -1;
    m = b > 0 ? b : -b;
    q = FloorDiv(a, m);
    r = a - q * m;
    qStep = FloorDiv(aStep, m);
    rStep = aStep - qStep * m;
  }
  // Narrows [lo, hi] to the pixels inside this edge on the current row.
  void Clip(int64_t& lo, int64_t& hi) const {
    if (kind > 0) {
      hi = std::min(hi, q);
    } else if (kind < 0) {
      lo = std::max(lo, -q);
    } else if (a < 0) {
      hi = lo - 1;
    }
  }
  void NextRow() {
    if (kind == 0) {
      a += aStep;
      return;
    }
    q += qStep;
    r += rStep;
    if (r >= m) {
      r -= m;
      ++q;
    }
  }
};

// Blends the source pixel (0xAARRGGBB) over the one there with factors one and one minus source alpha.
void Blend(uint32_t* pixel, uint32_t src) {
  const uint32_t dst = *pixel;
  if (dst == 0) {
    *pixel = src;
    return;
  }
  const uint32_t keep = 255 - (src >> 24);
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t d = (dst >> (8 * i)) & 0xFF;
    out |= std::min<uint32_t>(255, ((src >> (8 * i)) & 0xFF) + (d * keep + 127) / 255) << (8 * i);
  }
  *pixel = out;
}

#ifndef __SSE2__
// Packs colours in 16.16 fixed point (blue, green, red, alpha) into 0xAARRGGBB, each clamped to 0-255.
uint32_t Pack(const uint32_t c[4]) {
  uint32_t src = 0;
  for (int i = 0; i < 4; ++i) src |= uint32_t(std::clamp(int32_t(c[i]) >> 16, 0, 255)) << (8 * i);
  return src;
}
#endif

// Shades pixels [0, n) of a row from colours c stepping by cStep, storing them when opaque or blending them.
void ShadeRun(uint32_t* pixel, int64_t n, uint32_t c[4], const uint32_t cStep[4], bool opaque) {
#ifdef __SSE2__
  __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cStep));
  // Shifting keeps each channel within 16 bits, so the two saturating packs clamp it to 0-255 as Pack does.
  const auto pack = [](__m128i v) {
    const __m128i w = _mm_packs_epi32(_mm_srai_epi32(v, 16), _mm_setzero_si128());
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
  };
  if (opaque) {
    for (int64_t i = 0; i < n; ++i, cv = _mm_add_epi32(cv, sv)) pixel[i] = pack(cv);
  } else {
    for (int64_t i = 0; i < n; ++i, cv = _mm_add_epi32(cv, sv)) Blend(pixel + i, pack(cv));
  }
#else
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t src = Pack(c);
    if (opaque) {
      pixel[i] = src;
    } else {
      Blend(pixel + i, src);
    }
    for (int k = 0; k < 4; ++k) c[k] += cStep[k];
  }
#endif
}

void FillTriangle(SoftwareDevice& d, ScreenVertex v0, ScreenVertex v1, ScreenVertex v2) {
  int64_t area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  // Edge e_k is opposite vertex k; its value over the area is vertex k's weight.
  const Edge e0 = MakeEdge(v1, v2), e1 = MakeEdge(v2, v0), e2 = MakeEdge(v0, v1);
  const auto pixelOf = [](int64_t s) { return s >> kSubPixelBits; };
  const int64_t minX = std::max<int64_t>(0, pixelOf(std::min({v0.x, v1.x, v2.x})));
  const int64_t maxX = std::min<int64_t>(d.viewportWidth - 1, pixelOf(std::max({v0.x, v1.x, v2.x})));
  const int64_t minY = std::max<int64_t>(0, pixelOf(std::min({v0.y, v1.y, v2.y})));
  const int64_t maxY = std::min<int64_t>(d.viewportHeight - 1, pixelOf(std::max({v0.y, v1.y, v2.y})));
  if (minX > maxX || minY > maxY) return;
  // Colours vary linearly: c = c0 + gx (x - x0) + gy (y - y0), in sub-pixel units.
  const double inv = 1.0 / double(area);
  float gx[4], gy[4];
  for (int i = 0; i < 4; ++i) {
    const double c01 = v1.c[i] - v0.c[i], c02 = v2.c[i] - v0.c[i];
    gx[i] = float((c01 * double(v2.y - v0.y) - c02 * double(v1.y - v0.y)) * inv);
    gy[i] = float((c02 * double(v1.x - v0.x) - c01 * double(v2.x - v0.x)) * inv);
  }
  // With all three alphas full the alpha gradient is zero and every pixel is opaque: it replaces what is there.
  const bool opaque = v0.c[3] == 255 && v1.c[3] == 255 && v2.c[3] == 255;
  const int64_t step = kSubPixel;
  // Colours in 16.16 fixed point, stepping a pixel at a time from the left of the bounding box; the sums wrap
  // as two's complement.
  const int64_t sx = minX * kSubPixel + kSubPixel / 2;
  uint32_t cStep[4];
  for (int i = 0; i < 4; ++i) cStep[i] = uint32_t(int32_t(gx[i] * float(step) * 65536.0f));
  uchar* const bits = d.surface.bits();
  const qsizetype pitch = d.surface.bytesPerLine();
  const int64_t sy0 = minY * kSubPixel + kSubPixel / 2;
  EdgeWalk w0(e0, v1, sy0), w1(e1, v2, sy0), w2(e2, v0, sy0);
  for (int64_t py = minY; py <= maxY; ++py, w0.NextRow(), w1.NextRow(), w2.NextRow()) {
    int64_t lo = minX, hi = maxX;
    w0.Clip(lo, hi);
    w1.Clip(lo, hi);
    w2.Clip(lo, hi);
    if (lo > hi) continue;
    const int64_t sy = py * kSubPixel + kSubPixel / 2;
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) {
      c[i] = uint32_t(int32_t((v0.c[i] + gx[i] * float(sx - v0.x) + gy[i] * float(sy - v0.y)) * 65536.0f) + 0x8000);
      c[i] += cStep[i] * uint32_t(lo - minX);
    }
    uint32_t* pixel = reinterpret_cast<uint32_t*>(bits + py * pitch) + lo;
    ShadeRun(pixel, hi - lo + 1, c, cStep, opaque);
  }
}

}  // namespace

int CreateD3DBufferWindow() {
  Device().made = 1;
  return IsDirect3DAvailable();
}

int IsDirect3DAvailable() { return 1; }

int EnsureD3DDevice(int32_t width, int32_t height) {
  SoftwareDevice& d = Device();
  if (!d.made || width <= 0 || height <= 0) return 0;
  const int64_t wantWidth = std::max<int64_t>(int64_t(width) + kDeviceMargin, d.width);
  const int64_t wantHeight = std::max<int64_t>(int64_t(height) + kDeviceMargin, d.height);
  if (wantWidth > d.width || wantHeight > d.height || d.surface.isNull()) {
    if (wantWidth > 32767 || wantHeight > 32767) return 0;
    QImage surface(int(wantWidth), int(wantHeight), QImage::Format_ARGB32);
    if (surface.isNull()) {
      ReleaseD3DResources();
      return 0;
    }
    surface.fill(0);
    d.surface = std::move(surface);
  }
  d.width = int32_t(wantWidth);
  d.height = int32_t(wantHeight);
  return 1;
}

int PrepareD3DBuffer(const BackBufferRect& rect, uint32_t vertexCount, int32_t width, int32_t height) {
  SoftwareDevice& d = Device();
  if (!EnsureD3DDevice(width, height)) return 0;
  const uint64_t bytes = uint64_t(vertexCount) * sizeof(MeshVertex);
  if (bytes > d.vertexBytes) {
    if (bytes > 0x40000000u) return 0;
    d.vertices.assign(vertexCount, MeshVertex{});
    d.vertexBytes = uint32_t(bytes);
  }
  const double left = rect.left, right = rect.right, top = rect.top, bottom = rect.bottom;
  if (right == left || bottom == top) return 0;
  d.target = rect;
  d.viewportWidth = std::min<int32_t>(rect.right - rect.left, d.width);
  d.viewportHeight = std::min<int32_t>(rect.bottom - rect.top, d.height);
  if (d.viewportWidth <= 0 || d.viewportHeight <= 0) return 0;
  d.m11 = 2 / (right - left);
  d.m22 = -2 / (bottom - top);
  d.m41 = (right + left) / (left - right);
  d.m42 = (bottom + top) / (bottom - top);
  return 1;
}

void ClearD3DTarget() {
  SoftwareDevice& d = Device();
  if (d.surface.isNull()) return;
  for (int y = 0; y < d.viewportHeight; ++y) std::memset(d.surface.scanLine(y), 0, size_t(d.viewportWidth) * 4);
}

MeshVertex* D3DVertexBuffer() {
  SoftwareDevice& d = Device();
  return d.vertices.empty() ? nullptr : d.vertices.data();
}

uint32_t D3DVertexBufferBytes() { return Device().vertexBytes; }

void DrawD3DTriangleStrip(uint32_t first, uint32_t count) {
  SoftwareDevice& d = Device();
  if (d.surface.isNull() || count < 3 || first > d.vertices.size() || count > d.vertices.size() - first) return;
  const MeshVertex* v = d.vertices.data() + first;
  ScreenVertex a = ToScreen(d, v[0]), b = ToScreen(d, v[1]);
  for (uint32_t i = 2; i < count; ++i) {
    const ScreenVertex c = ToScreen(d, v[i]);
    FillTriangle(d, a, b, c);
    a = b;
    b = c;
  }
}

int ReadD3DBuffer(const uint8_t** bits, int32_t* width, int32_t* height, int32_t* pitch) {
  SoftwareDevice& d = Device();
  if (d.surface.isNull()) return 0;
  *bits = d.surface.constBits();
  *width = d.width;
  *height = d.height;
  *pitch = int32_t(d.surface.bytesPerLine());
  return 1;
}

void ReleaseD3DResources() {
  SoftwareDevice& d = Device();
  d.surface = QImage();
  d.width = d.height = 0;
  d.vertices = {};
  d.vertexBytes = 0;
  d.viewportWidth = d.viewportHeight = 0;
}

int32_t D3DDeviceWidth() { return Device().width; }
int32_t D3DDeviceHeight() { return Device().height; }
