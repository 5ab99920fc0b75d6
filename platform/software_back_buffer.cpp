// The software back buffer: triangle strips rasterised into an image, Gouraud-shaded, no antialiasing,
// blended with factors one and one minus source alpha.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
  int64_t At(const ScreenVertex& a, int64_t px, int64_t py) const { return dx * (py - a.y) - dy * (px - a.x) - bias; }
};

Edge MakeEdge(const ScreenVertex& a, const ScreenVertex& b) {
  Edge e{b.x - a.x, b.y - a.y, 0};
  const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
  e.bias = topLeft ? 0 : 1;
  return e;
}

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
  const int64_t step = kSubPixel;
  for (int64_t py = minY; py <= maxY; ++py) {
    const int64_t sy = py * kSubPixel + kSubPixel / 2;
    const int64_t sx = minX * kSubPixel + kSubPixel / 2;
    int64_t w0 = e0.At(v1, sx, sy), w1 = e1.At(v2, sx, sy), w2 = e2.At(v0, sx, sy);
    // Colours in 16.16 fixed point along the row.
    int32_t c[4], cStep[4];
    for (int i = 0; i < 4; ++i) {
      c[i] = int32_t((v0.c[i] + gx[i] * float(sx - v0.x) + gy[i] * float(sy - v0.y)) * 65536.0f) + 0x8000;
      cStep[i] = int32_t(gx[i] * float(step) * 65536.0f);
    }
    uint32_t* pixel = reinterpret_cast<uint32_t*>(d.surface.scanLine(int(py))) + minX;
    bool entered = false;
    for (int64_t px = minX; px <= maxX; ++px, ++pixel) {
      if ((w0 | w1 | w2) >= 0) {
        entered = true;
        uint32_t src = 0;
        for (int i = 0; i < 4; ++i) src |= uint32_t(std::clamp(c[i] >> 16, 0, 255)) << (8 * i);
        Blend(pixel, src);
      } else if (entered) {
        break;  // a triangle's row is one run of pixels
      }
      w0 -= e0.dy * step;
      w1 -= e1.dy * step;
      w2 -= e2.dy * step;
      for (int i = 0; i < 4; ++i) c[i] += cStep[i];
    }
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
