// A transformed picture as a user meets it: a document holding a picture and its image under a quarter turn
// about a centre, opened with File > Open, shows the turned picture's colours where the turn takes them;
// dragging the centre with the arrow tool turns the picture about the new centre. A large mesh, made on the
// worker pool, shows the same pixels as when it is made on one processor.
#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTest>
#include <chrono>
#include <cmath>
#include <vector>

#include "foundation/worker_pool.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "kinds/pictures/transformed_pictures.h"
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
namespace transformed_picture_view_test {

constexpr PointD kCentre{420, 160};
constexpr PointD kDriver{60, 420};
constexpr PointD kCorner{100, 100};  // the picture's top-left
constexpr int kWidth = 80, kHeight = 60;
// The picture's quarters (0x00BBGGRR): red, green over blue, magenta.
constexpr uint32_t kQuarterColours[4] = {0x0000FF, 0x00C000, 0xFF0000, 0xFF00FF};
constexpr PointD kQuarterCentres[4] = {{20, 15}, {60, 15}, {20, 45}, {60, 45}};

QRgb ArgbOf(uint32_t colour) { return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF); }

// The picture, the centre C, the driver d, b = d turned a quarter about C and the picture's image under d ↦ b
// (with its mesh of the given number of cells, when one is given).
void BuildTurnedPicture(int32_t cells = 0) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.setPixel(x, y, ArgbOf(kQuarterColours[(y >= kHeight / 2) * 2 + (x >= kWidth / 2)]));
  GObj* picture = PlacePicture(image, kCorner);
  ASSERT_NE(picture, nullptr);
  GObj* mesh = TurnPictureAQuarter(picture, kCentre, kDriver);
  ASSERT_NE(mesh, nullptr);
  if (cells > 0) {
    ASSERT_EQ(SetPlotSampleCount(mesh, cells), 1);
    RecomputeGObj(mesh, nullptr, 0);
  }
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
  // Drags with the arrow tool (already chosen) from one place to the other in four steps.
  void Drag(QPoint from, QPoint to) const {
    MovePointer(from);
    QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) MovePointer(from + (to - from) * step / 4);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
  }
  // The shown pixels of the rectangle the turn about the centre takes the picture to.
  QImage TurnedPictureShown(const GObj* picture, PointD centre) const {
    QRect area;
    for (PointD corner : {PointD{0, 0}, PointD{kWidth, 0}, PointD{0, kHeight}, PointD{kWidth, kHeight}})
      area |= QRect(Turned(picture, centre, corner), QSize(1, 1));
    return viewport()->grab().toImage().copy(area.adjusted(-2, -2, 2, 2));
  }
};

// The pool as the test found it, with idle workers kept until shut-down so that whether a compute woke them
// does not depend on the machine's speed.
class PoolScope {
 public:
  explicit PoolScope(int processors) {
    SetWorkerIdleTimeout(std::chrono::hours(1));
    Use(processors);
  }
  ~PoolScope() {
    Use(0);
    SetWorkerIdleTimeout(std::chrono::milliseconds(2000));
  }
  static void Use(int processors) {
    SetWorkerPoolProcessorCount(processors);
    ShutdownWorkerPool();
  }
};

TEST_F(TransformedPictureViewTest, ATurnedPictureShowsTurnedAndFollowsItsCentre) {
  const std::string path = home_.PathOf("turned picture.vmr");
  WriteOnePageDocument(path, [] { BuildTurnedPicture(); });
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

TEST_F(TransformedPictureViewTest, ALargeMeshMadeOnTheWorkersShowsAsMadeOnOneProcessor) {
  PoolScope pool(4);
  const std::string path = home_.PathOf("large turned picture.vmr");
  WriteOnePageDocument(path, [] { BuildTurnedPicture(kPooledMeshCells + 1000); });
  ASSERT_FALSE(HasFailure());
  PoolScope::Use(4);  // the document's own compute woke the workers: the opened one must wake them again
  CChildFrame* opened = OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  opened->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return view() && view()->ready() && Made(Method::kTransformedPicture).size() == 1; }));
  GObj* mesh = Made(Method::kTransformedPicture)[0];
  ASSERT_EQ(PlotGeometryOf(mesh).sampleCount, kPooledMeshCells + 1000);
  GObj* picture = nullptr;
  GObj* centre = nullptr;
  for (GObj* o : Objects()) {
    if (o->classIndex == ObjClass::kPicture) picture = o;
    if (o->classIndex == ObjClass::kPoint && PointGeometryOf(o).position.x == kCentre.x) centre = o;
  }
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ShowsQuarters(picture, kCentre); }));
  EXPECT_GT(CountWorkerThreads(), 0) << "the large mesh is made on the workers";
  const QImage pooled = TurnedPictureShown(picture, kCentre);

  // On one processor: the arrow tool drags the centre away and back, and the mesh is made on this thread.
  PoolScope::Use(1);
  ClickPaletteButton(kArrowButton);
  const QPoint from = view()->SketchPointToClient({ToSketchCoord(kCentre.x), ToSketchCoord(kCentre.y)});
  Drag(from, from + QPoint(40, 30));
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(centre).position.x == kCentre.x + 40; }));
  ASSERT_TRUE(WaitUntil([&] { return ShowsQuarters(picture, {kCentre.x + 40, kCentre.y + 30}); }));
  Drag(from + QPoint(40, 30), from);
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(centre).position.x == kCentre.x; }));
  EXPECT_TRUE(WaitUntil([&] { return TurnedPictureShown(picture, kCentre) == pooled; }))
      << "the mesh made on one processor shows the same pixels as the one made on the workers";
  EXPECT_EQ(CountWorkerThreads(), 0);
}

}  // namespace transformed_picture_view_test
}  // namespace vmrtest
