/*
 * Tests pictures from the stored image to the page: how points set the frame that maps image
 * pixels to sketch pixels, which places take a click, and how pasting, recolouring, cropping and
 * copying treat images and frames. A typical test registers an image, builds a picture on points
 * and reads its PictureHead. Registering an image gives the test one reference and each picture
 * showing it holds another, so tests that count references or wait for an image to go must first
 * release their own.
 */
#include "kinds/pictures/pictures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/image_alpha.h"
#include "render/picture_image.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/recording_port.h"

namespace vmrtest {
namespace {

class PicturesTest : public KindsTest {
 protected:
  PicturesTest() { previous_ = SetSharedResourceRegistry(NewResourceRegistry()); }
  ~PicturesTest() override {
    // Frees the test's resources while its own registry is still in place, then gives the previous
    // registry back.
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }

  // A registered image of the size whose left half is transparent and right half opaque red.
  static uint32_t HalfTransparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(0xFFFF0000);
    // The left half keeps its red and loses only its alpha, so code that looked at the colour
    // alone would not see a difference between the halves.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, 0x00FF0000);
    // The returned id comes with a reference that belongs to the caller.
    return RegisterPictureImage(PictureImageFromImage(1, image), 0);
  }

  // A picture of the method on the points showing the image.
  GObj* PictureOn(ConstraintIndex method, std::initializer_list<GObj*> points, uint32_t image, int16_t width,
                  int16_t height) {
    // ConstructAs runs before the picture has a size or an image, so both are set afterwards and
    // the picture is recomputed at the end.
    GObj* picture = ConstructAs(method, Genus::kPicture, points);
    PictureHead* head = PictureHeadOf(picture);
    head->pixelWidth = head->displayWidth = width;
    head->pixelHeight = head->displayHeight = height;
    ShowPictureImage(picture, image);
    RecomputeGObj(picture, nullptr, 0);
    return picture;
  }

  // Takes a position in image pixels and gives it in sketch pixels: a, b and tx make x, while c, d
  // and ty make y.
  static PointD Mapped(const GObj* picture, double x, double y) {
    const AffineMap& f = PictureHeadOf(picture)->frame;
    return {f.a * x + f.b * y + f.tx, f.c * x + f.d * y + f.ty};
  }

  PicturesScope pictures_;
  ResourceRegistry* previous_ = nullptr;
};

TEST_F(PicturesTest, AParallelogramOfThreePointsSpansTheImage) {
  const uint32_t image = HalfTransparentImage(200, 100);
  GObj* picture =
      PictureOn(Method::kPictureInParallelogram, {Point(0, 0), Point(100, 50), Point(0, 50)}, image, 200, 100);
  ASSERT_TRUE(picture->defined);
  struct Case {
    double x, y;
    PointD expected;
  };
  // The first point takes the image's top left corner, the second its bottom right and the third
  // its bottom left. The fourth corner follows as first + second - third = (0, 0) + (100, 50) -
  // (0, 50) = (100, 0).
  const Case cases[] = {{0, 0, {0, 0}}, {200, 100, {100, 50}}, {0, 100, {0, 50}}, {200, 0, {100, 0}}};
  for (const Case& c : cases) {
    const PointD p = Mapped(picture, c.x, c.y);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.x << "," << c.y;
    EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.x << "," << c.y;
  }
  // The corners span 0 to 50 in height and start at x = 0; the bounds reach 4 pixels further on
  // each of the two sides checked.
  EXPECT_EQ(picture->bounds.left, -4);
  EXPECT_EQ(picture->bounds.bottom, 54);

  // The corners may not collapse: P1 on P2 leaves no picture.
  GObj* flat = PictureOn(Method::kPictureInParallelogram, {Point(0, 0), Point(0, 50), Point(0, 50)}, image, 200, 100);
  EXPECT_FALSE(flat->defined);
}

TEST_F(PicturesTest, TwoPointsOnAHorizontalLineMakeNoPicture) {
  const uint32_t image = HalfTransparentImage(20, 10);
  GObj* a = Point(10, 10);
  GObj* b = Point(50, 10);
  GObj* picture = PictureOn(Method::kPictureInRectangle, {a, b}, image, 20, 10);
  // Both points have y = 10, so the rectangle between them has no height.
  EXPECT_FALSE(picture->defined);
  Drag(b, 50, 30);
  EXPECT_TRUE(picture->defined);
  // The display size comes from the points, 50 - 10 = 40 by 30 - 10 = 20, not from the 20 × 10
  // image. The image is therefore shown at twice its size, and its far corner (20, 10) lands on b.
  EXPECT_EQ(PictureHeadOf(picture)->displayWidth, 40);
  EXPECT_EQ(PictureHeadOf(picture)->displayHeight, 20);
  const PointD far = Mapped(picture, 20, 10);
  EXPECT_DOUBLE_EQ(far.x, 50);
  EXPECT_DOUBLE_EQ(far.y, 30);
}

TEST_F(PicturesTest, AClickHitsOnlyOpaquePixels) {
  const uint32_t image = HalfTransparentImage(40, 20);
  GObj* picture = PictureOn(Method::kPictureInRectangle, {Point(100, 100), Point(180, 140)}, image, 40, 20);
  ASSERT_TRUE(picture->defined);
  // The hit test is taken from the class table and called with the picture as its last argument.
  const HitTestOp hit = GObjClassOf(ObjClass::kPicture).HitTest;
  // The 40 × 20 image is shown at 80 × 40, so (120, 120) falls on image pixel (10, 10), left of
  // the middle at 20, and (160, 120) on pixel (30, 10), right of it.
  EXPECT_EQ(hit(120, 120, picture), 0) << "the transparent left half";
  EXPECT_EQ(hit(160, 120, picture), 1) << "the opaque right half";
  EXPECT_EQ(hit(300, 120, picture), 0) << "outside";
}

TEST_F(PicturesTest, ACentredPictureTurnsAndScalesAboutItsPoint) {
  const uint32_t image = HalfTransparentImage(20, 10);
  GObj* centre = Point(100, 100);
  // The first value doubles the image's width on the page and the last is a quarter turn.
  // PictureOn takes no such values, so the sizes and the image are set by hand here, followed by
  // the same recompute.
  GObj* picture = ConstructAs(Method::kPictureCentred, Genus::kPicture, {centre}, {2.0, 1.0, M_PI / 2});
  PictureHead* head = PictureHeadOf(picture);
  head->pixelWidth = head->displayWidth = 20;
  head->pixelHeight = head->displayHeight = 10;
  ShowPictureImage(picture, image);
  RecomputeGObj(picture, nullptr, 0);
  ASSERT_TRUE(picture->defined);
  // (10, 5) is the middle of the 20 × 10 image, and it must stay on the point at any scale or
  // turn.
  const PointD middle = Mapped(picture, 10, 5);
  EXPECT_NEAR(middle.x, 100, 1e-9);
  EXPECT_NEAR(middle.y, 100, 1e-9);
  // The top edge (20 pixels, scaled by 2) now runs down the screen.
  const PointD topRight = Mapped(picture, 20, 0);
  const PointD topLeft = Mapped(picture, 0, 0);
  // y grows down the screen, so after the quarter turn the top edge's length of 20 * 2 = 40 is
  // found in y and nothing is left in x.
  EXPECT_NEAR(topRight.y - topLeft.y, 40, 1e-9);
  EXPECT_NEAR(topRight.x - topLeft.x, 0, 1e-9);
}

TEST_F(PicturesTest, ScalingActsOnImagePixelsAndTurningOnSketchPixels) {
  // The values are given in the order a, b, tx, c, d, ty: a scale of 2 and a shift of (10, 20).
  AffineMap frame{2, 0, 10, 0, 2, 20};
  // The fixed point is given in image pixels. The scale becomes 2 * 3 = 6, so the shift must
  // change to 20 - 6 * 5 = -10 in x and 30 - 6 * 5 = 0 in y to keep image point (5, 5) in place.
  ScaleAboutPoint(3, 3, {5, 5}, &frame);
  // Image point (5, 5) stays at 2·5 + 10, 2·5 + 20.
  EXPECT_DOUBLE_EQ(frame.a * 5 + frame.tx, 20);
  EXPECT_DOUBLE_EQ(frame.d * 5 + frame.ty, 30);
  EXPECT_DOUBLE_EQ(frame.a, 6);
  AffineMap turned{1, 0, 0, 0, 1, 0};
  RotateAboutPoint(M_PI / 2, {10, 0}, &turned);
  // (20, 0) turns a quarter about (10, 0) to (10, 10).
  EXPECT_NEAR(turned.a * 20 + turned.tx, 10, 1e-9);
  EXPECT_NEAR(turned.c * 20 + turned.ty, 10, 1e-9);
}

TEST_F(PicturesTest, EqualImagesShareOneEntryUntilTheLastUserGoes) {
  const uint32_t first = HalfTransparentImage(8, 4);
  const uint32_t second = HalfTransparentImage(8, 4);
  // Equal pixels give the same id, but the second registration still adds a reference, which is
  // why two releases follow below.
  EXPECT_EQ(first, second);
  GObj* a = PictureOn(Method::kPictureInRectangle, {Point(0, 0), Point(8, 4)}, first, 8, 4);
  GObj* b = PictureOn(Method::kPictureInRectangle, {Point(20, 0), Point(28, 4)}, first, 8, 4);
  ReleaseSharedResource(first);
  ReleaseSharedResource(second);
  // Both references from registering are gone now, so only the two pictures keep the entry.
  EXPECT_NE(LookUpPicture(static_cast<int32_t>(first)), nullptr);
  GObjClassOf(ObjClass::kPicture).FreeData(a);
  EXPECT_NE(LookUpPicture(static_cast<int32_t>(first)), nullptr) << "the other picture keeps it";
  GObjClassOf(ObjClass::kPicture).FreeData(b);
  // The last picture has given up its reference, and the entry goes with it.
  EXPECT_EQ(LookUpPicture(static_cast<int32_t>(first)), nullptr);
}

TEST_F(PicturesTest, StoredSizesOutsideWhatAPictureKeepsReadAsZeroWithAWarning) {
  GObj* picture = ConstructAs(Method::kPictureInRectangle, Genus::kPicture, {Point(0, 0), Point(8, 4)});
  // The record is four 32-bit numbers with the low byte first: 8, 4, 8, 4. The first is the
  // display width and the third the pixel width.
  const std::vector<uint8_t> sane = {8, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(ReadClassDataRecord(picture, sane), kResultOk);
  EXPECT_EQ(PictureHeadOf(picture)->pixelWidth, 8);
  // The bytes 0, 0, 1, 0 make 65536 as the display width. That field alone reads as zero and the
  // pixel width is still taken over, while the result reports the trouble.
  const std::vector<uint8_t> huge = {0, 0, 1, 0, 4, 0, 0, 0, 8, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(ReadClassDataRecord(picture, huge), kResultUnrecognisedObject);
  EXPECT_EQ(PictureHeadOf(picture)->displayWidth, 0);
  EXPECT_EQ(PictureHeadOf(picture)->pixelWidth, 8);
  // Twelve bytes are too few for the four numbers, which need 16, and the result differs from the
  // one for a bad value.
  EXPECT_EQ(ReadClassDataRecord(picture, std::vector<uint8_t>(12, 1)), 39);
}

}  // namespace
}  // namespace vmrtest

namespace vmrtest {
namespace {

TEST_F(PicturesTest, PastingAnImageSwapsItInOneUndoStepAndAnEqualOneChangesNothing) {
  GObj* picture =
      PictureOn(Method::kPictureInRectangle, {Point(0, 0), Point(80, 40)}, HalfTransparentImage(8, 4), 8, 4);
  const int32_t before = PictureHeadOf(picture)->imageId;
  ReleaseSharedResource(static_cast<uint32_t>(before));  // the picture holds the only reference

  // Draws the pixels of HalfTransparentImage(8, 4) again in a separate image, so the two are equal
  // only by content.
  QImage same(8, 4, QImage::Format_ARGB32);
  same.fill(0xFFFF0000);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) same.setPixel(x, y, 0x00FF0000);
  EXPECT_EQ(PastePictureImage(PictureImageFromImage(1, same), picture), kResultCancelled);
  EXPECT_EQ(PictureHeadOf(picture)->imageId, before);
  // A cancelled paste must not leave a reference behind. Ids start at 1, so an entry's slot is its
  // id minus 1.
  EXPECT_EQ(SharedResourceRegistry()->slotArray[before - 1].references, 1u);

  QImage wider(16, 4, QImage::Format_ARGB32);
  wider.fill(0xFF0000FF);
  ASSERT_EQ(PastePictureImage(PictureImageFromImage(1, wider), picture), kResultOk);
  const int32_t after = PictureHeadOf(picture)->imageId;
  EXPECT_NE(after, before);
  EXPECT_EQ(PictureHeadOf(picture)->pixelWidth, 16);
  EXPECT_NE(LookUpPicture(before), nullptr) << "the undo record keeps the old image";

  ASSERT_EQ(UndoRedoCommand(0), kResultOk);
  EXPECT_EQ(PictureHeadOf(picture)->imageId, before);
  // The undo has to restore the pixel size along with the image id, because the two images differ
  // in width.
  EXPECT_EQ(PictureHeadOf(picture)->pixelWidth, 8);
  ASSERT_EQ(UndoRedoCommand(kUndoRedoForward), kResultOk);
  EXPECT_EQ(PictureHeadOf(picture)->imageId, after);
}

TEST_F(PicturesTest, ACropShowsOnlyThePixelsInsideThePolygonWhileTheyMeet) {
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(0xFF0000FF);
  const uint32_t id = RegisterPictureImage(PictureImageFromImage(1, image), 0);
  // A 100 × 100 picture with its top-left corner at (200, 100): sketch pixel = image pixel + (200, 100).
  GObj* picture = PictureOn(Method::kPictureAtCorner, {Point(200, 100)}, id, 100, 100);
  ReleaseSharedResource(id);
  GObj* vertices[3] = {Point(210, 110), Point(290, 110), Point(210, 190)};
  GObj* triangle = Construct(Method::kPolygon, {vertices[0], vertices[1], vertices[2]});
  GObj* crop = ConstructAs(Method::kCroppedPicture, Genus::kPicture, {picture, triangle});
  ASSERT_TRUE(crop->defined);
  const PictureHead& head = *PictureHeadOf(crop);
  // The triangle spans x 210 to 290 and y 110 to 190, so the crop gets an image of its own of 80 ×
  // 80 pixels whose first corner lies at (210, 110).
  EXPECT_EQ(head.pixelWidth, 80);
  EXPECT_EQ(head.pixelHeight, 80);
  EXPECT_NE(head.imageId, PictureHeadOf(picture)->imageId);
  EXPECT_NEAR(head.corners[0].x, 210, 1e-9);
  EXPECT_NEAR(head.corners[0].y, 110, 1e-9);

  LockedPicture locked{};
  ASSERT_TRUE(LockPictureBits(&locked, LookUpPicture(head.imageId)));
  struct Case {
    int x, y;
    bool inside;
  };
  // Crop pixel (x, y) lies at sketch pixel (210 + x, 110 + y), and the slanted side runs where x +
  // y = 80. So (60, 10) with a sum of 70 is inside, and (45, 45) with a sum of 90 is outside
  // although it is within the 80 × 80 box.
  const Case cases[] = {{5, 5, true},    {60, 10, true},  {10, 60, true},
                        {60, 60, false}, {75, 75, false}, {45, 45, false}};
  for (const Case& c : cases) {
    // A pixel takes four bytes, of which the last is alpha.
    const uint8_t alpha = LockedRowAddress(&locked, c.y)[4 * c.x + 3];
    if (c.inside) {
      EXPECT_EQ(alpha, 0xFF) << c.x << "," << c.y;
    } else {
      EXPECT_EQ(alpha, 0) << c.x << "," << c.y;
    }
  }
  UnlockPictureBits(&locked);

  // Dragged away from the picture the crop does not exist, and it comes back with the polygon.
  const PointD places[3] = {{210, 110}, {290, 110}, {210, 190}};
  // This moves the triangle to x -290 to -210, clear of the picture at 200 to 300. The vertices go
  // one at a time, so the crop is checked only after the last one has moved.
  for (int i = 0; i < 3; ++i) Drag(vertices[i], places[i].x - 500, places[i].y);
  EXPECT_FALSE(crop->defined);
  for (int i = 0; i < 3; ++i) Drag(vertices[i], places[i].x, places[i].y);
  EXPECT_TRUE(crop->defined);
  EXPECT_EQ(PictureHeadOf(crop)->pixelWidth, 80);
}

TEST_F(PicturesTest, ARecolouredLineDrawingSwitchesEveryPictureShowingItInOneUndoStep) {
  // A one-colour drawing: black strokes of full and half alpha on a transparent ground.
  QImage drawing(20, 10, QImage::Format_ARGB32);
  drawing.fill(0x00000000);
  for (int x = 0; x < 20; ++x) drawing.setPixel(x, 5, 0xFF000000);
  // The upright stroke is drawn last, so the crossing at (3, 5) has half alpha. The drawing thus
  // holds full, half and zero alpha, and recolouring must keep all three.
  for (int y = 0; y < 10; ++y) drawing.setPixel(3, y, 0x80000000);
  const uint32_t id = RegisterPictureImage(PictureImageFromImage(1, drawing), 0);
  GObj* first = PictureOn(Method::kPictureAtCorner, {Point(0, 0)}, id, 20, 10);
  GObj* second = PictureOn(Method::kPictureAtCorner, {Point(100, 0)}, id, 20, 10);
  ReleaseSharedResource(id);
  const auto references = [](int32_t entry) { return SharedResourceRegistry()->slotArray[entry - 1].references; };
  // The test's own reference is released, which leaves one for each of the two pictures.
  ASSERT_EQ(references(int32_t(id)), 2u);

  // The colour is red, green and blue without alpha; each pixel keeps the alpha it had.
  ASSERT_EQ(ReplacePictureImage(first, 0xFF0000), kResultOk);
  const int32_t red = PictureHeadOf(first)->imageId;
  ASSERT_NE(red, int32_t(id));
  EXPECT_EQ(PictureHeadOf(second)->imageId, red) << "the other picture of the old image switches too";
  LockedPicture locked{};
  ASSERT_TRUE(LockPictureBits(&locked, LookUpPicture(red)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The bytes of a pixel run blue, green, red, alpha, so the colour is put together from p[2]
      // down to p[0].
      const uint8_t* p = LockedRowAddress(&locked, y) + 4 * x;
      const uint8_t alpha = uint8_t(qAlpha(drawing.pixel(x, y)));
      EXPECT_EQ(p[3], alpha) << x << "," << y;
      // A fully transparent pixel shows no colour, so its colour bytes are left unchecked. At half
      // alpha the colour must still be the full 0xFF0000, not one scaled by the alpha.
      if (alpha) {
        EXPECT_EQ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0], 0xFF0000u) << x << "," << y;
      }
    }
  UnlockPictureBits(&locked);

  // A second round shows that repeated undo and redo neither gain nor lose references: both images
  // stay at two, whichever of them is on the page.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(UndoRedoCommand(0), kResultOk);
    EXPECT_EQ(PictureHeadOf(first)->imageId, int32_t(id));
    EXPECT_EQ(PictureHeadOf(second)->imageId, int32_t(id));
    EXPECT_EQ(references(int32_t(id)), 2u);
    EXPECT_EQ(references(red), 2u) << "the undo records keep the new image";
    ASSERT_EQ(UndoRedoCommand(kUndoRedoForward), kResultOk);
    EXPECT_EQ(PictureHeadOf(first)->imageId, red);
    EXPECT_EQ(PictureHeadOf(second)->imageId, red);
    EXPECT_EQ(references(red), 2u);
    EXPECT_EQ(references(int32_t(id)), 2u);
  }
}

TEST_F(PicturesTest, AlphaAnalysisAndTheTopProfileSeeTheOpaquePixels) {
  QImage image(300, 200, QImage::Format_ARGB32);
  image.fill(0xFF102030);
  const ImageAlpha opaque =
      AnalyseImageAlpha(LookUpPicture(int32_t(RegisterPictureImage(PictureImageFromImage(1, image), 0))));
  EXPECT_TRUE(opaque.opaque);
  EXPECT_FALSE(opaque.transparent);
  // One clear pixel out of 60,000, in the very last position, must be enough to set the
  // transparent flag. The flags tell that such pixels occur, so both can be true at once.
  image.setPixel(299, 199, 0x00000000);
  const ImageAlpha both =
      AnalyseImageAlpha(LookUpPicture(int32_t(RegisterPictureImage(PictureImageFromImage(1, image), 0))));
  EXPECT_TRUE(both.opaque);
  EXPECT_TRUE(both.transparent);

  // Transparent above row 20, opaque below: every column's top lies at the same height.
  QImage graph(60, 40, QImage::Format_ARGB32);
  graph.fill(0xFF000000);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) graph.setPixel(x, y, 0x00000000);
  GObj* picture = PictureOn(Method::kPictureAtCorner, {Point(10, 10)},
                            RegisterPictureImage(PictureImageFromImage(1, graph), 0), 60, 40);
  PictureProfile profile;
  // Twelve samples over a width of 60 make a step of 5, starting at the picture's left edge, x =
  // 10.
  ASSERT_TRUE(PictureTopProfile(picture, 12, &profile));
  EXPECT_EQ(profile.count, 12);
  EXPECT_DOUBLE_EQ(profile.left, 10);
  EXPECT_DOUBLE_EQ(profile.step, 5);
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(profile.set[i]) << i;
    // The first opaque row is 20 and the picture starts at y = 10; the extra 0.5 is the middle of
    // the pixel, which gives 30.5.
    EXPECT_DOUBLE_EQ(profile.heights[i], 30.5) << i;
  }
  // A single sample is refused.
  EXPECT_FALSE(PictureTopProfile(picture, 1, &profile));
  // The clear rows above do not matter: the opaque part is itself a rectangle.
  EXPECT_EQ(PictureServices().BorderIsSolidRectangle(picture), 1);
  // A notch in the top edge makes a function worth drawing.
  QImage notched = graph;
  // One opaque pixel ten rows above the flat top is enough to change the answer.
  notched.setPixel(30, 10, 0xFF000000);
  GObj* hill = PictureOn(Method::kPictureAtCorner, {Point(10, 10)},
                         RegisterPictureImage(PictureImageFromImage(1, notched), 0), 60, 40);
  EXPECT_EQ(PictureServices().BorderIsSolidRectangle(hill), 0);
}

TEST_F(PicturesTest, TheBuiltInIconPicturesLoadOnceAndStayInTheTable) {
  std::vector<uint32_t> ids;
  for (int32_t index : {kResourcePictureSketch, kResourcePictureDocument, kResourcePictureFolder}) {
    SCOPED_TRACE(index);
    PictureRecord record{};
    ASSERT_EQ(PictureFromResource(index, &record), 1);
    EXPECT_EQ(record.width, 32);
    EXPECT_EQ(record.height, 32);
    // PictureFromResource hands its holder to the caller, so the test frees it. GetResourcePicture
    // below returns an id instead, and the table keeps the picture.
    FreePictureHolder(record.holder);
    const uint32_t id = GetResourcePicture(index);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(GetResourcePicture(index), id) << "loaded on first use only";
    ids.push_back(id);
  }
  // Three pictures of their own, each kept by the table.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_NE(ids[0], ids[2]);
  for (uint32_t id : ids) EXPECT_NE(PictureRecordOfId(id), nullptr);
  // The -1 sizes are marks: if a refused index wrote to the record, the width check after the loop
  // would notice.
  PictureRecord untouched{nullptr, -1, -1};
  for (int32_t index : {-1, 3}) {
    EXPECT_EQ(PictureFromResource(index, &untouched), 0) << index;
    EXPECT_EQ(GetResourcePicture(index), 0u) << index;
  }
  EXPECT_EQ(untouched.width, -1);
  // Shut-down drops the table's references; the next use loads the picture again.
  PictureServices().ReleaseAllPictures();
  for (uint32_t id : ids) EXPECT_EQ(PictureRecordOfId(id), nullptr);
  // Only a non-zero id is asked for, so the reloaded picture may have any id.
  EXPECT_NE(GetResourcePicture(kResourcePictureFolder), 0u);
}

// Copies of a picture kept by a container (here an iterated image of the picture): each holds the frame
// the picture had, is hit only inside its image's quadrilateral, and drawing them leaves the picture as it was.
TEST_F(PicturesTest, PictureCopiesAreHitInsideTheirFramesAndDrawnThroughThePicture) {
  const uint32_t image = HalfTransparentImage(100, 50);
  GObj* corner = Point(0, 0);
  GObj* picture = PictureOn(Method::kPictureAtCorner, {corner}, image, 100, 50);
  GObj* container = sketch_.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {picture});
  const SnapshotKind& row = SnapshotKindOf(SnapshotKindIndex::kPictures);
  uint32_t contextSize = 0, recordSize = 0;
  // The sizes depend on the picture and the form asked for. The caller provides the memory, so
  // they must be known before any record is filled.
  row.SnapshotSize(picture, kSnapshotImageForm, &contextSize, &recordSize);
  EXPECT_EQ(contextSize, 4u);
  ASSERT_EQ(recordSize, 64u);
  uint8_t context[kSnapshotContextBytes] = {};
  SnapshotFillerOp fill = row.GetSnapshotMaker(picture, kSnapshotImageForm, context);
  uint32_t handle = 0;
  // The context holds the picture's handle, not a pointer to it. It is copied out because a byte
  // array need not be aligned for a uint32_t.
  std::memcpy(&handle, context, sizeof handle);
  EXPECT_EQ(handle, picture->handle);
  // Copies at (0, 0) and (200, 100), and one turned a quarter about (300, 300); then the picture at (50, 50).
  std::vector<uint8_t> records(3 * recordSize);
  // Each call stores the frame the picture has at that moment, so the picture is moved between
  // calls and each record starts recordSize bytes after the one before.
  fill(picture, records.data(), 0, context);
  Drag(corner, 200, 100);
  fill(picture, records.data() + recordSize, 0, context);
  // acos(0) is a quarter turn. About (300, 300) it takes (x, y) to (600 - y, x), so the picture at
  // x 200 to 300, y 100 to 150 lands on x 450 to 500, y 200 to 300.
  RotateAboutPoint(std::acos(0.0), {300, 300}, &PictureHeadOf(picture)->frame);
  UpdatePictureGeometry(picture);
  fill(picture, records.data() + 2 * recordSize, 0, context);
  Drag(corner, 50, 50);
  // Kept for the end of the test. The picture now stands in a place that none of the copies has,
  // so a frame left over from drawing one of them would show.
  const AffineMap frame = PictureHeadOf(picture)->frame;
  const Rect16 bounds = picture->bounds;
  // The same walk over the three records serves all the hit tests and the drawing.
  SnapshotBlockWalk walk{records.data(), 3, recordSize};
  struct Case {
    int16_t x, y;
    int hit;
  };
  // The turned copy covers x 450..500, y 200..300 (the transparent half too: a copy is hit on its whole
  // quadrilateral).
  const Case cases[] = {{10, 10, 1},   {99, 49, 1},   {150, 75, 0}, {250, 140, 1},
                        {470, 250, 1}, {440, 250, 0}, {-5, 20, 0}};
  // (10, 10) lies in the transparent half of the first copy and still hits, while (440, 250) is 10
  // pixels left of the turned copy and misses.
  for (const Case& c : cases)
    EXPECT_EQ(row.HitSnapshot({c.x, c.y}, container, context, EnumerateSnapshotBlock, &walk), c.hit)
        << c.x << "," << c.y;

  RecordingPort recording;
  Sketch* sketch = sketch_.sketch();
  // The paint area is wide enough to contain all three copies, so none can be left out for lying
  // outside it.
  sketch->paintRect = {-1000, -1000, 1000, 1000};
  row.DrawSnapshot(recording.port(), container, context, EnumerateSnapshotBlock, &walk);
  int images = 0;
  for (const RecordedCall& call : recording.calls()) images += call.kind == RecordedCall::kImage ? 1 : 0;
  EXPECT_EQ(images, 3) << "one image for each copy";
  const AffineMap after = PictureHeadOf(picture)->frame;
  // The copies are drawn through the picture itself, so its frame and bounds must be back to the
  // last byte afterwards.
  EXPECT_EQ(std::memcmp(&after, &frame, sizeof frame), 0);
  EXPECT_EQ(std::memcmp(&picture->bounds, &bounds, sizeof bounds), 0);
}

}  // namespace
}  // namespace vmrtest
