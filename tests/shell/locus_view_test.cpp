// A locus in the running program: a circle, a point A on it, a free point B, the segment AB and a point M put
// on it half way along, all made with the tools; A and M selected, Construct > Locus draws the circle that M
// runs around (about half the radius, near the middle of the circle's centre and B); one Edit > Undo takes it
// away; made again, it stays as it is while A is dragged around its circle, follows B when B is dragged, and
// a copy of the saved document opens with it drawn where it was. After a drag of B its samples and pixels
// are those the program has always drawn there.
#include <gtest/gtest.h>

#include <QCursor>
#include <QFile>
#include <QImage>
#include <QMenu>

#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/geometry/circles.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/view/sketch_view.h"
#include "tests/shell/program_fixture.h"

namespace vmrtest {
namespace locus_view_test {

// Where the tools are clicked (window pixels): the circle's centre and a point of its rim, A at the top of
// the circle, B to the right.
constexpr QPoint kCentre{200, 250}, kRim{260, 250}, kA{200, 190}, kB{500, 190};
constexpr QPoint kEmpty{40, 40};

class LocusViewTest : public ProgramTest {
 protected:
  GObj* Find(ConstraintIndex method) const {
    GObj* found = nullptr;
    for (GObj* o : Objects())
      if (o->constraintIndex == method) found = o;
    return found;
  }
  GObj* Parent(const GObj* object, int slot) const {
    CurrentSketchScope current(page());
    return ParentObjectAt(object, slot);
  }
  GObj* Locus() const { return Find(Method::kLocusAlongPath); }

  void SelectAAndM() {
    ClickSketch(kEmpty);
    ClickSketch(kA);
    ClickSketch(MPixel(), Qt::ShiftModifier);
  }
  QPoint MPixel() const { return Pixel(PointGeometryOf(m_).position); }
  // The window pixel of a point at an angle (counter-clockwise on the screen) on a circle.
  QPoint OnCircle(PointD centre, double radius, double angle) const {
    return view()->SketchPointToClient(
        {ToSketchCoord(centre.x + radius * std::cos(angle)), ToSketchCoord(centre.y - radius * std::sin(angle))});
  }
  bool ShowsColourNear(QPoint at, uint32_t colour) const {
    return vmrtest::ShowsColourNear(viewport()->grab().toImage(), at, colour);
  }
  bool ConstructLocus() {
    if (!WaitUntil([this] { return MenuItemEnabled("Construct", "Locus"); })) return false;
    return ChooseMenuItem("Construct", "Locus");
  }

  QPoint Pixel(PointD at) const { return view()->SketchPointToClient({ToSketchCoord(at.x), ToSketchCoord(at.y)}); }
  void MovePointer(QPoint at) const {
    QCursor::setPos(viewport()->mapToGlobal(at));
    QTest::mouseMove(viewport(), at);
  }
  // A drag with the primary button through the points.
  void Drag(const std::vector<QPoint>& through) const {
    MovePointer(through.front());
    QTest::mousePress(viewport(), Qt::LeftButton, {}, through.front());
    for (size_t i = 1; i < through.size(); ++i) MovePointer(through[i]);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, through.back());
  }

  GObj* m_ = nullptr;  // the traced point
};

TEST_F(LocusViewTest, ConstructLocusDrawsTheCircleUndoesInOneStepFollowsDragsAndReopens) {
  // The construction, made with the tools.
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kA);
  ClickSketch(kB);
  // M: a point put on the segment half way along it.
  ClickPaletteButton(kPointButton);
  ClickSketch((kA + kB) / 2);
  ClickPaletteButton(kArrowButton);
  GObj* circle = Find(Method::kCircleByCentreAndPoint);
  GObj* segment = Find(Method::kSegment);
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(segment, nullptr);
  GObj* a = nullptr;
  GObj* m = nullptr;
  for (GObj* o : Objects()) {
    if (o->constraintIndex != Method::kPointOnPath) continue;
    (Parent(o, 0) == circle ? a : m) = o;
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Parent(m, 0), segment);
  m_ = m;
  const CircleGeometry& c = CircleGeometryOf(circle);
  GObj* b = Parent(segment, 1);
  ASSERT_EQ(Parent(segment, 0), a);
  // M keeps its share t of the way from A to B, so it runs around the circle about (1 - t) centre + t B with
  // (1 - t) times the radius: for M near the middle, about half the radius.
  const PointD aAt = PointGeometryOf(a).position, bAt = PointGeometryOf(b).position;
  const PointD mAt = PointGeometryOf(m).position;
  const double t = std::hypot(mAt.x - aAt.x, mAt.y - aAt.y) / std::hypot(bAt.x - aAt.x, bAt.y - aAt.y);
  ASSERT_NEAR(t, 0.5, 0.05);
  const PointD centre{(1 - t) * c.centre.x + t * bAt.x, (1 - t) * c.centre.y + t * bAt.y};
  const double radius = (1 - t) * c.radius;

  // Construct > Locus with A and M selected.
  SelectAAndM();
  ASSERT_TRUE(ConstructLocus());
  GObj* locus = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (locus = Locus()) != nullptr; }));
  ASSERT_TRUE(locus->defined);
  EXPECT_EQ(page()->selectionHead, locus);
  const uint32_t colour = locus->colour;
  // Four points of the half-radius circle away from the segment and the midpoint show the locus's colour.
  const double angles[] = {0, -kPi / 2, kPi, -3 * kPi / 4};
  for (double angle : angles)
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourNear(OnCircle(centre, radius, angle), colour); })) << angle;
  // Well inside the locus there is nothing.
  EXPECT_FALSE(ShowsColourNear(OnCircle(centre, radius / 2, -kPi / 2), colour));

  // One Edit > Undo takes it away.
  ASSERT_TRUE(ChooseMenuItem("Edit", "Undo"));
  EXPECT_TRUE(WaitUntil([&] { return Locus() == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return !ShowsColourNear(OnCircle(centre, radius, -kPi / 2), colour); }));

  // Made again, the locus stays as it is while A is dragged around its circle.
  SelectAAndM();
  ASSERT_TRUE(ConstructLocus());
  ASSERT_TRUE(WaitUntil([&] { return (locus = Locus()) != nullptr; }));
  const PlotGeometry& g = PlotGeometryOf(locus);
  const std::vector<uint8_t> samples(g.samples, g.samples + size_t(g.sampleCount) * g.sampleStride);
  const uint32_t stamp = locus->changeStamp;
  const PointD aBefore = PointGeometryOf(a).position;
  ClickSketch(kEmpty);
  std::vector<QPoint> around;
  for (int step = 0; step <= 8; ++step) around.push_back(OnCircle(c.centre, c.radius, kPi / 2 + step * kPi / 16));
  Drag(around);
  EXPECT_TRUE(WaitUntil([&] { return PointGeometryOf(a).position.x < aBefore.x - 30; }));
  ASSERT_EQ(Locus(), locus);
  EXPECT_EQ(std::memcmp(samples.data(), g.samples, samples.size()), 0) << "the samples are as they were";
  EXPECT_EQ(locus->changeStamp, stamp) << "moving the driver along its path leaves the locus alone";
  EXPECT_TRUE(ShowsColourNear(OnCircle(centre, radius, 0), locus->colour));

  // Dragging B down 60 pixels carries the locus t of the way with it.
  ClickSketch(kEmpty);
  const QPoint bPixel = Pixel(PointGeometryOf(b).position);
  Drag({bPixel, bPixel + QPoint(0, 20), bPixel + QPoint(0, 40), bPixel + QPoint(0, 60)});
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(b).position.y > bAt.y + 50; }));
  const PointD bMoved = PointGeometryOf(b).position;
  const PointD moved{(1 - t) * c.centre.x + t * bMoved.x, (1 - t) * c.centre.y + t * bMoved.y};
  EXPECT_NE(std::memcmp(samples.data(), g.samples, samples.size()), 0) << "the locus is sampled again";
  for (double angle : {-kPi / 2, 0.0})
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourNear(OnCircle(moved, radius, angle), colour); })) << angle;
  EXPECT_TRUE(WaitUntil([&] { return !ShowsColourNear(OnCircle(centre, radius, kPi / 2 + 0.3), colour); }));

  // Saved and opened again, the page holds the locus with the same samples, drawn where it was.
  const QString path = QString::fromStdString(home_.PathOf("locus.vmr"));
  CChildFrame* saved = window();
  ASSERT_TRUE(saved->appDocument()->DoSave(path, true));
  const std::vector<uint8_t> savedSamples(g.samples, g.samples + size_t(g.sampleCount) * g.sampleStride);
  // A copy of the file, as the saved one stays open.
  const QString again = QString::fromStdString(home_.PathOf("locus again.vmr"));
  ASSERT_TRUE(QFile::copy(path, again));
  ASSERT_TRUE(OpenDocumentFile(again));
  ASSERT_TRUE(WaitUntil([&] { return window() && window() != saved && view() && Locus(); }));
  GObj* opened = Locus();
  ASSERT_TRUE(opened->defined);
  const PlotGeometry& h = PlotGeometryOf(opened);
  ASSERT_EQ(size_t(h.sampleCount) * h.sampleStride, savedSamples.size());
  EXPECT_EQ(std::memcmp(savedSamples.data(), h.samples, savedSamples.size()), 0);
  for (double angle : {-kPi / 2, 0.0})
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourNear(OnCircle(moved, radius, angle), opened->colour); })) << angle;
}

// After B is dragged with the arrow tool, every sample of the locus of M is where M stands when A is put at
// the sample's place on the circle (M keeps its share of the way from A to B), and the view draws the locus
// through the samples' pixels.
TEST_F(LocusViewTest, ADraggedLocusSamplesWhereTheTracedPointGoesAndIsDrawnThroughThem) {
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kPointButton);
  ClickSketch((kA + kB) / 2);
  ClickPaletteButton(kArrowButton);
  GObj* circle = Find(Method::kCircleByCentreAndPoint);
  GObj* segment = Find(Method::kSegment);
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(segment, nullptr);
  GObj* a = nullptr;
  for (GObj* o : Objects()) {
    if (o->constraintIndex != Method::kPointOnPath) continue;
    (Parent(o, 0) == circle ? a : m_) = o;
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(m_, nullptr);
  GObj* b = Parent(segment, 1);
  SelectAAndM();
  ASSERT_TRUE(ConstructLocus());
  GObj* locus = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (locus = Locus()) != nullptr; }));

  ClickSketch(kEmpty);
  const QPoint bPixel = Pixel(PointGeometryOf(b).position);
  const PointD bBefore = PointGeometryOf(b).position;
  Drag({bPixel, bPixel + QPoint(-10, 15), bPixel + QPoint(-20, 30), bPixel + QPoint(-30, 45)});
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(b).position.y > bBefore.y + 40; }));
  ASSERT_TRUE(locus->defined);

  const CircleGeometry& c = CircleGeometryOf(circle);
  const PointD aAt = PointGeometryOf(a).position, bAt = PointGeometryOf(b).position;
  const PointD mAt = PointGeometryOf(m_).position;
  const double share = std::hypot(mAt.x - aAt.x, mAt.y - aAt.y) / std::hypot(bAt.x - aAt.x, bAt.y - aAt.y);
  const PlotGeometry& g = PlotGeometryOf(locus);
  const PointSample* samples = PointSamplesOf(locus);
  ASSERT_NE(samples, nullptr);
  ASSERT_GT(g.sampleCount, 100);
  std::vector<QPoint> drawnAt;
  for (int32_t i = 0; i < g.sampleCount; ++i) {
    const PointSample& s = samples[i];
    ASSERT_NE(s.state, SampleState::kUndefined) << i;
    // A at the sample's parameter on the circle (counter-clockwise on the screen from the right).
    const PointD onCircle{c.centre.x + c.radius * std::cos(s.t), c.centre.y - c.radius * std::sin(s.t)};
    const PointD expected{(1 - share) * onCircle.x + share * bAt.x, (1 - share) * onCircle.y + share * bAt.y};
    ASSERT_NEAR(s.x, expected.x, 1e-6) << i << " at " << s.t;
    ASSERT_NEAR(s.y, expected.y, 1e-6) << i << " at " << s.t;
    if (i % (g.sampleCount / 16) != 0) continue;
    // Away from the segment and M, the view shows the locus at the sample's pixel.
    const QPoint at = Pixel({s.x, s.y});
    if (std::abs(at.y() - Pixel(mAt).y()) < 12) continue;
    drawnAt.push_back(at);
  }
  ASSERT_GE(drawnAt.size(), 8u);
  EXPECT_TRUE(WaitUntil([&] {
    const QImage shown = viewport()->grab().toImage();
    for (QPoint at : drawnAt)
      if (!vmrtest::ShowsColourNear(shown, at, locus->colour)) return false;
    return true;
  }));
  // Half way between the locus's centre and its rim there is nothing of it.
  const PointD middle{(1 - share) * c.centre.x + share * bAt.x, (1 - share) * c.centre.y + share * bAt.y};
  EXPECT_FALSE(ShowsColourNear(OnCircle(middle, (1 - share) * c.radius / 2, -kPi / 2), locus->colour));
}

// The locus of M after B is dragged with the arrow tool: the bits of its samples, and the pixels of the view
// in the locus's colour around it, folded into numbers (FNV-1a) and compared with those the program drew
// before its locus compute was made faster: the curve must come out the same, sample for sample and pixel
// for pixel.
uint64_t Fold(uint64_t hash, const void* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 1099511628211ull;
  return hash;
}
constexpr uint64_t kFoldStart = 14695981039346656037ull;

TEST_F(LocusViewTest, ALocusDrawsTheSameSamplesAndPixelsAfterADrag) {
  ClickPaletteButton(kCompassButton);
  ClickSketch(kCentre);
  ClickSketch(kRim);
  ClickPaletteButton(kPointButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kStraightObjectsButton);
  ClickSketch(kA);
  ClickSketch(kB);
  ClickPaletteButton(kPointButton);
  ClickSketch((kA + kB) / 2);
  ClickPaletteButton(kArrowButton);
  GObj* circle = Find(Method::kCircleByCentreAndPoint);
  GObj* segment = Find(Method::kSegment);
  ASSERT_NE(circle, nullptr);
  ASSERT_NE(segment, nullptr);
  for (GObj* o : Objects())
    if (o->constraintIndex == Method::kPointOnPath && Parent(o, 0) == segment) m_ = o;
  ASSERT_NE(m_, nullptr);
  GObj* b = Parent(segment, 1);
  SelectAAndM();
  ASSERT_TRUE(ConstructLocus());
  GObj* locus = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (locus = Locus()) != nullptr; }));

  ClickSketch(kEmpty);
  const QPoint bPixel = Pixel(PointGeometryOf(b).position);
  const PointD bBefore = PointGeometryOf(b).position;
  Drag({bPixel, bPixel + QPoint(-15, 10), bPixel + QPoint(-30, 20), bPixel + QPoint(-45, 35)});
  ASSERT_TRUE(WaitUntil([&] { return PointGeometryOf(b).position.y > bBefore.y + 30; }));
  ASSERT_TRUE(locus->defined);
  const PlotGeometry& g = PlotGeometryOf(locus);
  ASSERT_GT(g.sampleCount, 100);
  const uint64_t samples = Fold(kFoldStart, g.samples, size_t(g.sampleCount) * g.sampleStride);

  // The pixels inked in the locus's hue (as ShowsColourNear takes it) in its rectangle and 4 pixels around: their
  // places in it and their colours.
  const QPoint topLeft = view()->SketchPointToClient({locus->bounds.left, locus->bounds.top}) - QPoint(4, 4);
  const QPoint bottomRight = view()->SketchPointToClient({locus->bounds.right, locus->bounds.bottom}) + QPoint(4, 4);
  auto inked = [&](uint32_t* count) {
    const QImage shown = viewport()->grab().toImage();
    uint64_t hash = kFoldStart;
    *count = 0;
    for (int y = topLeft.y(); y <= bottomRight.y(); ++y) {
      for (int x = topLeft.x(); x <= bottomRight.x(); ++x) {
        if (!vmrtest::ShowsColourNear(shown.copy(x, y, 1, 1), {0, 0}, locus->colour)) continue;
        const int32_t at[3] = {x - topLeft.x(), y - topLeft.y(), int32_t(shown.pixel(x, y) & 0xFFFFFF)};
        hash = Fold(hash, at, sizeof at);
        ++*count;
      }
    }
    return hash;
  };
  EXPECT_EQ(samples, 0x4b955e950adde2faull);
  uint32_t count = 0;
  uint64_t pixels = 0;
  EXPECT_TRUE(WaitUntil([&] { return (pixels = inked(&count)) == 0x1b3c80d99d97d454ull; }))
      << count << " pixels in the locus's hue (295 before), folded into " << std::hex << pixels;
}

}  // namespace locus_view_test
}  // namespace vmrtest
