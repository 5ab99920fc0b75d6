/*
 * Checks how a picture is sampled and how a colour mesh reaches its port. The sampling tests wrap
 * small images in a picture holder, make a sampler from it and compare single colours with weights
 * worked out by hand. The mesh tests draw three cells as flat polygons into a recording port, then
 * read the recorded calls and the counters kept by the outline callback. Small owner types free
 * the holders and samplers; a sampler is declared after its picture so that it is freed first.
 */
#include "render/colour_mesh.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstring>
#include <memory>

#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "render/picture_image.h"
#include "render/picture_sampler.h"
#include "render/print_layout.h"
#include "tests/support/recording_port.h"

namespace colour_mesh_test {

using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

// A holder of the image, freed when the test ends.
struct HeldPicture {
  // Owned by this object, which must not be copied: a copy would free the same holder a second
  // time.
  PictureHolder* holder;
  explicit HeldPicture(const QImage& image) : holder(PictureImageFromImage(1, image)) {}
  ~HeldPicture() { FreePictureHolder(holder); }
};

struct HeldSampler {
  // Null when no sampler could be made, so the tests check it before sampling.
  PictureSampler* sampler;
  explicit HeldSampler(PictureHolder* holder) : sampler(NewPictureSampler(holder)) {}
  ~HeldSampler() { FreePictureSampler(sampler); }
};

uint32_t SampleAt(PictureSampler* sampler, double x, double y) {
  // The setup fixes y in the sampler and the sample call gets only x, so the setup has to come
  // first.
  BilinearSampleSetup(y, sampler);
  uint32_t argb = 0;
  EXPECT_EQ(SamplePictureBilinear(sampler, &argb, x), 1);
  return argb;
}

TEST(PictureSampling, TwoTapsAlongTheDiagonalWeightedOutOf512) {
  // Columns 0, 1, 2 of a 3 × 2 picture in opaque colours; row 1 differs from row 0.
  QImage image(3, 2, QImage::Format_ARGB32);
  // The rows differ in every column, so a result tells which pixels were read. At (0.5, 0) a blend
  // with the right-hand neighbour would add blue 0x20; the expected red 0x20 comes from the pixel
  // diagonally below.
  const QRgb top[3] = {0xFF000000, 0xFF000080, 0xFF0000FF}, bottom[3] = {0xFF008000, 0xFF800000, 0xFFFF0000};
  for (int x = 0; x < 3; ++x) {
    image.setPixel(x, 0, top[x]);
    image.setPixel(x, 1, bottom[x]);
  }
  HeldPicture picture(image);
  HeldSampler held(picture.holder);
  ASSERT_NE(held.sampler, nullptr);
  // Channels are weighted sums over 512, truncated. At (2.5, 0) blue is 255 × 384 / 512 = 191.25,
  // so 0xBF, and red is 255 × 128 / 512 = 63.75, so 0x3F. In these cases the second weight is 256
  // times the sum of both fractions: 0.5 and 0 give 128, 0.5 and 0.5 give 256.
  struct Case {
    double x, y;
    uint32_t argb;
  } cases[] = {
      {0, 0, 0xFF000000},      // on a pixel: that pixel alone
      {2.5, 1.5, 0xFFFF0000},  // x = w − 0.5 reads the last column twice (and the last row twice)
      {2.5, 0, 0xFF3F00BF},    // the last column of row 0 at 384, of row 1 at 128
      {0.5, 0, 0xFF200000},    // (0, 0) at 384, (1, 1) at 128
      {0.5, 0.5, 0xFF400000},  // (0, 0) and (1, 1) at 256 each
      {1, 2, 0xFF800000},      // the bottom edge reads the last row
  };
  for (const Case& c : cases) EXPECT_EQ(SampleAt(held.sampler, c.x, c.y), c.argb) << c.x << "," << c.y;
}

TEST(PictureSampling, ColoursAreWeightedByAlphaAndATransparentPairTakesTheCapturedBackground) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, 0x80FF0000);  // half-transparent red
  image.setPixel(1, 0, 0x000000FF);  // transparent blue
  QImage clear(1, 1, QImage::Format_ARGB32);
  clear.fill(0x00000000);
  HeldPicture mixed(image), transparent(clear);

  // Starting from the installed links changes the background callback alone.
  SketchRenderLinks links = InstalledSketchRenderLinks();
  links.BackgroundColour = [](Colorref* colour) {
    *colour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    return 1;
  };
  // Declared outside the block so that the sampler outlives the installer, which ends with the
  // block.
  std::unique_ptr<HeldSampler> fromBackground;
  {
    SketchRenderLinksInstaller installed(links);
    fromBackground = std::make_unique<HeldSampler>(transparent.holder);
  }
  // The callback's 0x00336699 has red in its low byte. In ARGB order that becomes 0x00996633, with
  // alpha still 0.
  ASSERT_NE(fromBackground->sampler, nullptr);
  // The sketch's background is gone meanwhile: the sampler keeps the colour it captured.
  EXPECT_EQ(SampleAt(fromBackground->sampler, 0.25, 0), 0x00996633u);

  // Alpha becomes 0x80 × 384 / 512 = 0x60. Red stays at 0xFF because the colour is divided by the
  // weighted alpha, to which the transparent pixel gives nothing.
  HeldSampler held(mixed.holder);
  // Red at 384 of 512, the transparent blue at 128: the blue adds nothing to the colour.
  EXPECT_EQ(SampleAt(held.sampler, 0.5, 0), 0x60FF0000u);
}

TEST(PictureSampling, LockedPixelsAreAddressedFromTheTop) {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.fill(0xFF000000);
  // The marked pixel is in the bottom row, so rows counted from the bottom would give black
  // instead.
  image.setPixel(1, 1, 0xFF123456);
  HeldPicture picture(image);
  LockedPicture locked{};
  ASSERT_EQ(LockPictureForReading(picture.holder, &locked), 1);
  uint32_t pixel = 0;
  // The pixel is copied out before the unlock, since the address is good only while the bits are
  // locked.
  std::memcpy(&pixel, LockedPixelAddress(&locked, 1, 1), 4);
  EXPECT_EQ(pixel, 0xFF123456u);
  UnlockPictureBits(&locked);
  EXPECT_EQ(LockPictureForReading(nullptr, &locked), 0);
  EXPECT_EQ(NewPictureSampler(nullptr), nullptr);
}

// Two cells side by side and an invalid one over them, drawn as flat cells.
struct MeshFixture : ::testing::Test {
  // The first member, so the flat back end is in place before the others are made and stays until
  // they are gone.
  EngineDefaultsInstaller flat_{[] {
    EngineDefaults d = EngineDefaultsRecord();
    d.preferences.meshBackEnd = 0;
    return d;
  }()};
  RecordingPort recording{100, 100};
  DrawPort* port = recording.port();
  GObj object{};
  MeshCell cells[3] = {
      {1, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, 0xFF0000FF},
      {1, {{20, 10}, {30, 10}, {30, 20}, {20, 20}}, 0x80FF0000},
      {0, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, 0xFF00FF00},
  };
  // Static because the callback is a plain function that gets no fixture. They outlive a test, so
  // SetUp sets them to zero.
  static inline int outlines = 0;
  static inline int detailedOutlines = 0;
  static void Outline(const GObj*, const MeshCell*, uint32_t, PolylineRecord*, int detailed) {
    ++outlines;
    detailedOutlines += detailed;
  }
  // Holds a pointer to the fixture's own cells and is therefore declared after them.
  ColourMeshView mesh{cells, 3, Outline, 3};

  void SetUp() override {
    outlines = detailedOutlines = 0;
    object.genus = Genus::kTransformedPicture;
    object.fillOpacity = 0.5f;
    object.bounds = {10, 0, 30, 20};
    port->PaintRect = {0, 0, 100, 100};
  }
  std::vector<RecordedCall> Polygons() const {
    std::vector<RecordedCall> polygons;
    for (const RecordedCall& call : recording.calls())
      if (call.kind == RecordedCall::kPolygon) polygons.push_back(call);
    return polygons;
  }
};

TEST_F(MeshFixture, ValidCellsFillAtTheirAlphaTimesTheObjectsOpacity) {
  DrawColourMesh(port, &object, mesh);
  const std::vector<RecordedCall> polygons = Polygons();
  ASSERT_EQ(polygons.size(), 2u);
  // Opacity 0.5 gives 255 × 0.5 = 127.5, cut to 127; the second cell's alpha 0x80 gives 128 × 0.5
  // = 64.
  EXPECT_EQ(polygons[0].brushColour, QColor(0, 0, 255, 127));
  EXPECT_EQ(polygons[1].brushColour, QColor(255, 0, 0, 64));
  EXPECT_EQ(polygons[0].points.front(), QPointF(10, 10));
  EXPECT_EQ(outlines, 0);
}

TEST_F(MeshFixture, OnlyAnObjectThatIsHotAndNothingElseShowsItsOutline) {
  struct Case {
    uint8_t flags;
    int outlines;
  } cases[] = {{0, 0}, {kHotFlagHot, 1}, {kHotFlagHot | kHotFlagDimmed, 0}};
  for (const Case& c : cases) {
    outlines = 0;
    // The dimmed flag cancels the outline even though the hot flag is set with it.
    object.hotFlags = c.flags;
    DrawColourMesh(port, &object, mesh);
    EXPECT_EQ(outlines, c.outlines) << int(c.flags);
  }
  DrawColourMeshSelected(port, &object, mesh);
  // The object is still hot and dimmed from the last case, yet the selected drawing shows its
  // outline. The counter has run since SetUp, so 1 also proves that the plain drawing above asked
  // for no detailed outline.
  EXPECT_EQ(detailedOutlines, 1);
}

TEST_F(MeshFixture, AMeshOutsideThePaintRectangleDrawsNothing) {
  port->PaintRect = {50, 50, 100, 100};
  // A hot object would normally show its outline, so its absence is due to the paint rectangle.
  object.hotFlags = kHotFlagHot;
  DrawColourMesh(port, &object, mesh);
  EXPECT_TRUE(Polygons().empty());
  EXPECT_EQ(outlines, 0);
}

TEST_F(MeshFixture, AReadBackImageDrawsItsSourceRectangleIntoTheTargetAndLeavesThePortsMode) {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(0xFF00FF00);
  const DrawPortMode before = port->Mode;
  DrawReadBackImage(QRect(0, 0, 40, 30), QRect(15, 25, 40, 30), port, image, 0.5f);
  EXPECT_EQ(port->Mode, before);
  ASSERT_EQ(recording.calls().size(), 1u);
  const RecordedCall& call = recording.calls()[0];
  EXPECT_EQ(call.kind, RecordedCall::kImage);
  EXPECT_EQ(call.points.front(), QPointF(15, 25));
  // The far corner is position plus size, 15 + 40 and 25 + 30; QRect::right() would give 54.
  EXPECT_EQ(call.points.back(), QPointF(55, 55));
}

}  // namespace colour_mesh_test
