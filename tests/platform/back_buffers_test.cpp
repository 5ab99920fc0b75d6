#include "platform/back_buffers.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstring>
#include <vector>

namespace back_buffers_test {

// The software device made fresh for each test and released after it.
struct SoftwareBufferTest : ::testing::Test {
  void SetUp() override {
    ReleaseD3DResources();
    ASSERT_EQ(CreateD3DBufferWindow(), 1);
  }
  void TearDown() override { ReleaseD3DResources(); }
};

TEST_F(SoftwareBufferTest, TheDeviceGrowsWithAMarginAndNeverShrinks) {
  struct Case {
    int32_t width, height, deviceWidth, deviceHeight;
  } cases[] = {{100, 50, 132, 82}, {60, 40, 132, 82}, {200, 50, 232, 82}, {10, 90, 232, 122}};
  for (const Case& c : cases) {
    ASSERT_EQ(EnsureD3DDevice(c.width, c.height), 1);
    EXPECT_EQ(D3DDeviceWidth(), c.deviceWidth) << c.width << " x " << c.height;
    EXPECT_EQ(D3DDeviceHeight(), c.deviceHeight) << c.width << " x " << c.height;
  }
  ReleaseD3DResources();
  EXPECT_EQ(D3DDeviceWidth(), 0);
  EXPECT_EQ(D3DVertexBufferBytes(), 0u);
}

TEST_F(SoftwareBufferTest, TheVertexBufferGrowsToTheLargestRequest) {
  const BackBufferRect rect{0, 0, 20, 10};
  struct Case {
    uint32_t vertices, bytes;
  } cases[] = {{4, 64}, {10, 160}, {4, 160}};
  for (const Case& c : cases) {
    ASSERT_EQ(PrepareD3DBuffer(rect, c.vertices, 20, 10), 1);
    EXPECT_EQ(D3DVertexBufferBytes(), c.bytes) << c.vertices;
  }
}

TEST_F(SoftwareBufferTest, NothingIsPreparedForAnEmptyRectangle) {
  EXPECT_EQ(PrepareD3DBuffer({5, 5, 5, 20}, 4, 0, 15), 0);
  EXPECT_EQ(PrepareD3DBuffer({5, 5, 20, 5}, 4, 15, 0), 0);
}

// A quadrilateral strip over x in [left, right), y in [top, bottom) of one colour.
MeshStrips Band(float left, float top, float right, float bottom, uint32_t colour) {
  MeshStrips strips;
  strips.vertices = {
      {left, top, 0, colour}, {left, bottom, 0, colour}, {right, top, 0, colour}, {right, bottom, 0, colour}};
  strips.counts = {4};
  return strips;
}

// Renders the strips into width × height pixels of the rectangle at (left, top) through the software path.
std::vector<uint8_t> RenderSoftware(const MeshStrips& strips, int32_t left, int32_t top, int32_t width,
                                    int32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  if (!PrepareD3DBuffer({left, top, left + width, top + height}, uint32_t(strips.vertices.size()), width, height))
    return {};
  ClearD3DTarget();
  std::memcpy(D3DVertexBuffer(), strips.vertices.data(), strips.vertices.size() * sizeof(MeshVertex));
  uint32_t first = 0;
  for (uint32_t count : strips.counts) {
    DrawD3DTriangleStrip(first, count);
    first += count;
  }
  const uint8_t* bits = nullptr;
  int32_t w = 0, h = 0, pitch = 0;
  if (!ReadD3DBuffer(&bits, &w, &h, &pitch)) return {};
  for (int32_t y = 0; y < height; ++y) std::memcpy(&pixels[size_t(y) * width * 4], bits + size_t(y) * pitch, width * 4);
  return pixels;
}

// The same through the OpenGL path; empty when the framebuffer is not ready.
std::vector<uint8_t> RenderGL(const MeshStrips& strips, int32_t left, int32_t top, int32_t width, int32_t height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  if (PrepareGLBackBuffer({left, top, left + width, top + height})) {
    DrawColourMeshGL(strips);
    ReadGLBackBuffer(width, height, pixels.data());
  } else {
    pixels.clear();
  }
  ReleaseGLContext();
  return pixels;
}

// The OpenGL buffer made for a test and destroyed after it; the test is skipped without OpenGL.
struct GLBufferTest : SoftwareBufferTest {
  void SetUp() override {
    SoftwareBufferTest::SetUp();
    if (!CreateGLBackBufferWindow()) GTEST_SKIP() << "no OpenGL context here";
  }
  void TearDown() override {
    DestroyGLBackBuffer();
    SoftwareBufferTest::TearDown();
  }
};

using Renderer = std::vector<uint8_t> (*)(const MeshStrips&, int32_t, int32_t, int32_t, int32_t);

void ExpectReadBackOrder(Renderer render) {
  // RGBA (10, 20, 30, 40) over the top half of an 8 × 4 target placed at (100, 200).
  const std::vector<uint8_t> pixels = render(Band(100, 200, 108, 202, 0x280A141E), 100, 200, 8, 4);
  ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
  const uint8_t expected[4] = {30, 20, 10, 40};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pixels[i], expected[i]) << "top-left byte " << i;
    EXPECT_EQ(pixels[7 * 4 + i], expected[i]) << "top-right byte " << i;
    EXPECT_EQ(pixels[3 * 8 * 4 + i], 0) << "the bottom row stays clear";
  }
}

TEST_F(SoftwareBufferTest, ReadBackGivesBlueGreenRedAlphaTopRowFirst) { ExpectReadBackOrder(RenderSoftware); }

TEST_F(GLBufferTest, ReadBackGivesBlueGreenRedAlphaTopRowFirst) { ExpectReadBackOrder(RenderGL); }

TEST_F(SoftwareBufferTest, AStripBlendsOverWhatIsDrawnWithOneMinusSourceAlpha) {
  // Opaque blue, then half-transparent straight red (alpha 128, red 128) over the whole target.
  MeshStrips strips = Band(0, 0, 4, 4, 0xFF0000FF);
  const MeshStrips over = Band(0, 0, 4, 4, 0x80800000);
  strips.vertices.insert(strips.vertices.end(), over.vertices.begin(), over.vertices.end());
  strips.counts.push_back(4);
  const std::vector<uint8_t> pixels = RenderSoftware(strips, 0, 0, 4, 4);
  ASSERT_FALSE(pixels.empty());
  // blue 255 × 127/255, green 0, red 128, alpha 128 + 255 × 127/255.
  EXPECT_EQ(pixels[0], 127);
  EXPECT_EQ(pixels[1], 0);
  EXPECT_EQ(pixels[2], 128);
  EXPECT_EQ(pixels[3], 255);
}

TEST_F(SoftwareBufferTest, NeighbouringTrianglesCoverEachPixelOnce) {
  // A strip of four triangles over a 6 × 6 target at half alpha: a pixel drawn twice would be darker.
  MeshStrips strips;
  const uint32_t half = 0x80800000;
  strips.vertices = {{0, 0, 0, half}, {0, 6, 0, half}, {3, 0, 0, half},
                     {3, 6, 0, half}, {6, 0, 0, half}, {6, 6, 0, half}};
  strips.counts = {6};
  const std::vector<uint8_t> pixels = RenderSoftware(strips, 0, 0, 6, 6);
  ASSERT_FALSE(pixels.empty());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i + 3], 128) << "pixel " << i / 4;
    ASSERT_EQ(pixels[i + 2], 128) << "pixel " << i / 4;
  }
}

TEST_F(SoftwareBufferTest, AFanReachingPastTheTargetCoversEachPixelOnce) {
  // Four half-alpha triangles meeting at a pixel centre, their corners outside the 10 × 8 target on every side
  // (negative coordinates too); the slanted edges run through pixel centres, where the fill rule decides.
  const uint32_t half = 0x80800000;
  const MeshVertex centre{4.5f, 3.5f, 0, half};
  const MeshVertex corners[] = {
      {-3.5f, -4.5f, 0, half}, {14.5f, -2.5f, 0, half}, {12.5f, 11.5f, 0, half}, {-4.5f, 9.5f, 0, half}};
  MeshStrips strips;
  for (int i = 0; i < 4; ++i) {
    strips.vertices.insert(strips.vertices.end(), {centre, corners[i], corners[(i + 1) % 4]});
    strips.counts.push_back(3);
  }
  const std::vector<uint8_t> pixels = RenderSoftware(strips, 0, 0, 10, 8);
  ASSERT_FALSE(pixels.empty());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i + 3], 128) << "pixel " << (i / 4) % 10 << ", " << (i / 4) / 10;
    ASSERT_EQ(pixels[i + 2], 128) << "pixel " << (i / 4) % 10 << ", " << (i / 4) / 10;
  }
}

TEST_F(GLBufferTest, ARequestOfTheSameSizeKeepsTheFramebufferAndANewSizeReplacesIt) {
  const uint32_t before = GLRenderTargetsMade();
  ASSERT_EQ(PrepareGLBackBuffer({0, 0, 40, 30}), 1);
  EXPECT_EQ(GLRenderTargetsMade(), before + 1);
  ASSERT_EQ(PrepareGLBackBuffer({10, 20, 50, 50}), 1);
  EXPECT_EQ(GLRenderTargetsMade(), before + 1) << "same size elsewhere: the same framebuffer";
  EXPECT_EQ(GLTargetRect().left, 10);
  EXPECT_EQ(GLTargetRowBytes(), 160);
  EXPECT_EQ(GLTargetTotalBytes(), 40 * 30 * 4);
  ASSERT_EQ(PrepareGLBackBuffer({0, 0, 41, 30}), 1);
  EXPECT_EQ(GLRenderTargetsMade(), before + 2);
  ReleaseGLContext();
}

TEST_F(GLBufferTest, AFramebufferThatCannotBeCompletedAnswersZero) {
  ASSERT_EQ(PrepareGLBackBuffer({0, 0, 8, 8}), 1);
  GLint largest = 0;
  QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
  ReleaseGLContext();
  ASSERT_GT(largest, 0);
  EXPECT_EQ(PrepareGLBackBuffer({0, 0, largest + 1, 1}), 0);
  ReleaseGLContext();
  // The next request of a size it can make works again.
  EXPECT_EQ(PrepareGLBackBuffer({0, 0, 8, 8}), 1);
  ReleaseGLContext();
}

}  // namespace back_buffers_test
