// A transformed picture as a user meets it: a document holding a picture and its image under a quarter turn
// about a centre, opened with File > Open, shows the turned picture's colours where the turn takes them;
// dragging the centre with the arrow tool turns the picture about the new centre.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTest>
#include <cmath>
#include <vector>

#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/turned_picture.h"

namespace vmrtest {
namespace {

constexpr PointD kCentre{420, 160};
constexpr PointD kDriver{60, 420};
constexpr PointD kCorner{100, 100};  // the picture's top-left
constexpr int kWidth = 80, kHeight = 60;
// The picture's quarters (0x00BBGGRR): red, green over blue, magenta.
constexpr uint32_t kQuarterColours[4] = {0x0000FF, 0x00C000, 0xFF0000, 0xFF00FF};
constexpr PointD kQuarterCentres[4] = {{20, 15}, {60, 15}, {20, 45}, {60, 45}};

QRgb ArgbOf(uint32_t colour) { return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF); }

// The picture, the centre C, the driver d, b = d turned a quarter about C and the picture's image under d ↦ b.
void BuildTurnedPicture() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.setPixel(x, y, ArgbOf(kQuarterColours[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)]));
  GObj* picture = PlacePicture(image, kCorner);
  ASSERT_NE(picture, nullptr);
  GObj* mesh = TurnPictureAQuarter(picture, kCentre, kDriver);
  ASSERT_NE(mesh, nullptr);
  ASSERT_TRUE(mesh->defined);
}

class TransformedPictureViewTest : public ProgramTest {
 protected:
  // Where the turn about the centre takes the picture's pixel (x, y).
  QPoint Turned(const GObj* picture, PointD centre, PointD pixel) const {
    const AffineMap& f = PictureHeadOf(picture)->frame;
    const PointD p{f.a * pixel.x + f.b * pixel.y + f.tx, f.c * pixel.x + f.d * pixel.y + f.ty};
    const PointD q{centre.x + (p.y - centre.y), centre.y - (p.x - centre.x)};
    return view()->SketchPointToClient({ToSketchCoord(q.x), ToSketchCoord(q.y)});
  }
  bool ShowsQuarters(const GObj* picture, PointD centre) const {
    const QImage shown = viewport()->grab().toImage();
    for (int i = 0; i < 4; ++i)
      if (!ShowsColourNear(shown, Turned(picture, centre, kQuarterCentres[i]), kQuarterColours[i])) return false;
    return true;
  }
  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
};

TEST_F(TransformedPictureViewTest, ATurnedPictureShowsTurnedAndFollowsItsCentre) {
  const std::string path = home_.PathOf("turned picture.vmr");
  WriteOnePageDocument(path, BuildTurnedPicture);
  ASSERT_FALSE(HasFailure());
  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  opened->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && Made(Method::kTransformedPicture).size() == 1; }));
  GObj* mesh = Made(Method::kTransformedPicture)[0];
  ASSERT_TRUE(mesh->defined);
  GObj* picture = nullptr;
  GObj* centre = nullptr;
  for (GObj* o : Objects()) {
    if (o->classIndex == ObjClass::kPicture) picture = o;
    if (o->classIndex == ObjClass::kPoint && PointGeometryOf(o).position.x == kCentre.x) centre = o;
  }
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(centre, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return ShowsQuarters(picture, kCentre); }))
      << "the four quarters show turned a quarter about the centre";

  // The arrow tool drags the centre 40 pixels right and 30 down.
  ClickPaletteButton(kArrowButton);
  const QPoint from = view()->SketchPointToClient({ToSketchCoord(kCentre.x), ToSketchCoord(kCentre.y)});
  const QPoint to = from + QPoint(40, 30);
  MovePointer(from);
  QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
  for (int step = 1; step <= 4; ++step) MovePointer(from + QPoint(10 * step, 30 * step / 4));
  QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  const PointD moved{kCentre.x + 40, kCentre.y + 30};
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(centre).position.x == moved.x; }));
  EXPECT_TRUE(WaitUntil([&] { return ShowsQuarters(picture, moved); }))
      << "the picture turns about the centre where it was dropped";
  EXPECT_FALSE(ShowsQuarters(picture, kCentre));
}

}  // namespace
}  // namespace vmrtest
