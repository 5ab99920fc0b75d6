// The paint pass: layer order, highlight modes, hot objects and export mode, each with the layers walked and
// with the objects found through the sketch's bounds index; and the index kept up to date as objects change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/bounds_index.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "render/paint_pass.h"
#include "render/render_services.h"
#include "render/stroke_tables.h"
#include "render/view_paint.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_port.h"

namespace paint_pass_test {

using vmrtest::FixtureSketch;
using vmrtest::RecordedCall;
using vmrtest::RecordingPort;

constexpr Colorref kHighlightColour = 0x0000FF;  // red
constexpr Rect16 kEverything = {-1000, -1000, 1000, 1000};

// Sets the least number of objects for which a sketch keeps a bounds index, and puts it back.
class IndexMinimumScope {
 public:
  explicit IndexMinimumScope(uint32_t count) : previous_(SetBoundsIndexMinimumObjects(count)) {}
  ~IndexMinimumScope() { SetBoundsIndexMinimumObjects(previous_); }
  IndexMinimumScope(const IndexMinimumScope&) = delete;
  IndexMinimumScope& operator=(const IndexMinimumScope&) = delete;

 private:
  uint32_t previous_;
};

// The parameter: whether the sketch keeps a bounds index however few objects it has.
class PaintPassTest : public ::testing::TestWithParam<bool> {
 protected:
  PaintPassTest() : minimum_(GetParam() ? 0 : 0xFFFFFFFF) { recorder_.port()->SelectionColour = kHighlightColour; }

  // Each object sits in a 3-pixel box of its own at x = 10 × (index + 1).
  GObj* Place(GObj* object, const char* name) {
    int16_t x = int16_t(10 * (names_.size() + 1));
    object->bounds = {x, 0, int16_t(x + 2), 2};
    names_.push_back(name);
    return object;
  }
  GObj* Point(const char* name) { return Place(fx_.AddFreePoint(), name); }
  GObj* Interior(const char* name) { return Place(fx_.AddInterior(kLayerOrderUnassigned, {}), name); }
  GObj* CoordinateSystem(const char* name) {
    return Place(fx_.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kObject), name);
  }

  // The drawing as "name" for a normal drawing and "name*" for a highlight, in order.
  std::vector<std::string> Paint(int mode) {
    recorder_.clear();
    PaintDirtyRegion(recorder_.port(), kEverything, mode, nullptr);
    std::vector<std::string> drawn;
    for (const RecordedCall& call : recorder_.calls()) {
      if (call.kind != RecordedCall::kRects && call.kind != RecordedCall::kPath) continue;
      // Objects placed by hand left of the origin (negative edges) name no index.
      const long index = std::lround(call.bounds.left()) / 10 - 1;
      std::string name = index >= 0 && size_t(index) < names_.size() ? names_[size_t(index)] : "?";
      bool highlight = call.brushColour == ColorrefToQColor(kHighlightColour);
      drawn.push_back(highlight ? name + "*" : name);
    }
    return drawn;
  }

  IndexMinimumScope minimum_;
  vmrtest::FixtureDrawing drawing_;
  RenderServicesScope render_;
  FixtureSketch fx_;
  RecordingPort recorder_;
  std::vector<std::string> names_;
};

using Drawn = std::vector<std::string>;

TEST_P(PaintPassTest, LayersPaintInOrderWithTheirHighlightModes) {
  // Interiors (layer 1): highlights over the layer. Coordinate systems (layer 3): the highlight alone.
  // Points (layer 11): highlights under the layer's objects.
  GObj* p = Point("p");
  Point("q");
  GObj* axes = CoordinateSystem("axes");
  GObj* i1 = Interior("i1");
  Interior("i2");
  for (GObj* o : {p, axes, i1}) SelectGObj(o);
  EXPECT_EQ(Paint(kPaintView), (Drawn{"i1", "i2", "i1*", "axes*", "p*", "p", "q"}));
}

TEST_P(PaintPassTest, HiddenAndUndefinedObjectsAreNotPainted) {
  GObj* hidden = Point("hidden");
  GObj* undefined = Point("undefined");
  Point("shown");
  hidden->hiddenState = kHiddenByUser;
  undefined->defined = 0;
  SelectGObj(undefined);
  EXPECT_EQ(Paint(kPaintView), (Drawn{"shown"}));
}

TEST_P(PaintPassTest, TwoHotObjectsOfALayerAreDrawnLastTheLaterFirst) {
  GObj* a = Point("a");
  Point("b");
  GObj* c = Point("c");
  GObj* d = Point("d");
  for (GObj* o : {a, c, d}) o->hotFlags = kHotFlagHot;
  EXPECT_EQ(Paint(kPaintView), (Drawn{"b", "d", "c", "a"}));
}

TEST_P(PaintPassTest, OnlyObjectsMeetingTheRectangleArePainted) {
  Point("near");
  GObj* far = Point("far");
  far->bounds = {500, 500, 502, 502};
  recorder_.clear();
  PaintDirtyRegion(recorder_.port(), Rect16{0, 0, 100, 100}, kPaintView, nullptr);
  ASSERT_EQ(recorder_.calls().size(), 1u);
  EXPECT_NEAR(recorder_.calls()[0].bounds.left(), 10, 0.5);
}

TEST_P(PaintPassTest, ExportDrawsOnlyTheSelectionWithoutHighlights) {
  GObj* a = Point("a");
  Point("b");
  GObj* i = Interior("i");
  SelectGObj(a);
  SelectGObj(i);
  EXPECT_EQ(Paint(kPaintExport), (Drawn{"i", "a"}));
  EXPECT_EQ(Paint(kPaintPrint), (Drawn{"i", "a", "b"}));
}

TEST_P(PaintPassTest, ViewPaintKeepsTheContentBounds) {
  Point("a")->bounds = {-50, 4, -48, 6};
  GObj* b = Point("b");
  b->bounds = {300, 10, 302, 90};
  Point("hidden")->hiddenState = kHiddenByUser;
  Paint(kPaintView);
  const Rect16& bounds = fx_.sketch()->contentBounds;
  EXPECT_EQ((std::vector<int>{bounds.left, bounds.top, bounds.right, bounds.bottom}),
            (std::vector<int>{-50, 4, 302, 90}));
}

INSTANTIATE_TEST_SUITE_P(WalkedAndIndexed, PaintPassTest, ::testing::Bool());

// Sketches that keep an index: points on a grid 100 units apart, each in a 3-unit box.
class BoundsIndexPaintTest : public ::testing::Test {
 protected:
  GObj* PointAt(int16_t x, int16_t y) {
    GObj* point = fx_.AddFreePoint();
    point->bounds = {x, y, int16_t(x + 2), int16_t(y + 2)};
    return point;
  }
  void Move(GObj* point, int16_t x, int16_t y) {
    point->bounds = {x, y, int16_t(x + 2), int16_t(y + 2)};
    InvalidateObject(point);
  }
  // The left edges of what a view paint of r draws, in drawing order.
  std::vector<int> PaintedLefts(const Rect16& r) {
    recorder_.clear();
    PaintDirtyRegion(recorder_.port(), r, kPaintView, nullptr);
    std::vector<int> lefts;
    for (const RecordedCall& call : recorder_.calls())
      if (call.kind == RecordedCall::kRects || call.kind == RecordedCall::kPath)
        lefts.push_back(int(std::lround(call.bounds.left())));
    return lefts;
  }
  std::vector<int> Content() const {
    const Rect16& b = fx_.sketch()->contentBounds;
    return {b.left, b.top, b.right, b.bottom};
  }

  IndexMinimumScope minimum_{0};
  vmrtest::FixtureDrawing drawing_;
  RenderServicesScope render_;
  FixtureSketch fx_;
  RecordingPort recorder_;
};

TEST_F(BoundsIndexPaintTest, APaintOfASmallRectangleLooksOnlyAtTheObjectsNearIt) {
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) PointAt(int16_t(100 * i), int16_t(100 * j));
  EXPECT_EQ(PaintedLefts({495, 695, 510, 710}), (std::vector<int>{500}));
  EXPECT_EQ(BoundsIndexEntriesLookedAt(PreparedBoundsIndex(fx_.sketch())), 1u);
  // A rectangle between the points finds none and looks at none.
  EXPECT_TRUE(PaintedLefts({1040, 1040, 1060, 1060}).empty());
  EXPECT_EQ(BoundsIndexEntriesLookedAt(PreparedBoundsIndex(fx_.sketch())), 0u);
  // A large one looks at what it meets and at little else.
  EXPECT_EQ(PaintedLefts({0, 0, 250, 250}).size(), 9u);
  EXPECT_LE(BoundsIndexEntriesLookedAt(PreparedBoundsIndex(fx_.sketch())), 16u);
}

TEST_F(BoundsIndexPaintTest, AMovedObjectIsFoundWhereItNowStands) {
  GObj* moving = PointAt(100, 100);
  GObj* edge = PointAt(900, 500);
  PaintedLefts({0, 0, 1000, 1000});
  EXPECT_EQ(Content(), (std::vector<int>{100, 100, 902, 502}));
  Move(moving, 400, 300);
  EXPECT_TRUE(PaintedLefts({90, 90, 110, 110}).empty());
  EXPECT_EQ(PaintedLefts({390, 290, 410, 310}), (std::vector<int>{400}));
  EXPECT_EQ(Content(), (std::vector<int>{400, 300, 902, 502}));
  // The content bounds shrink when the object at their edge moves inwards, and grow with a move outwards.
  Move(edge, 500, 400);
  PaintedLefts({490, 390, 510, 410});
  EXPECT_EQ(Content(), (std::vector<int>{400, 300, 502, 402}));
  Move(edge, -300, 2000);
  EXPECT_EQ(PaintedLefts({-310, 1990, -290, 2010}), (std::vector<int>{-300}));
  EXPECT_EQ(Content(), (std::vector<int>{-300, 300, 402, 2002}));
  // A recompute tells the index as well: the bounds its construction gives are read at the next paint.
  vmrtest::SetPointPosition(moving, 700, 700);
  RecomputeDependents(moving);
  EXPECT_EQ(PaintedLefts({690, 690, 710, 710}).size(), 1u);
  EXPECT_TRUE(PaintedLefts({390, 290, 410, 310}).empty());
}

TEST_F(BoundsIndexPaintTest, HiddenRemovedAndNewObjectsLeaveAndJoinTheIndex) {
  GObj* hidden = PointAt(100, 100);
  GObj* removed = PointAt(200, 100);
  PointAt(300, 100);
  const Rect16 row = {0, 90, 1000, 110};
  EXPECT_EQ(PaintedLefts(row), (std::vector<int>{100, 200, 300}));
  hidden->hiddenState = kHiddenByUser;
  InvalidateObject(hidden);
  DestroyGObj(removed, 1, 1);
  PointAt(400, 100);
  std::vector<int> drawn = PaintedLefts(row);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<int>{300, 400}));
  EXPECT_EQ(Content(), (std::vector<int>{300, 100, 402, 102}));
  hidden->hiddenState = kShown;
  InvalidateObject(hidden);
  drawn = PaintedLefts(row);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<int>{100, 300, 400}));
}

// A page recomputed while another page is in front: its own index hears of the change, the other's does not.
TEST_F(BoundsIndexPaintTest, ARecomputeWhileAnotherPageIsInFrontReachesThePageOfTheObject) {
  GObj* moved = PointAt(100, 100);
  GObj* still = PointAt(500, 500);
  PaintedLefts({0, 0, 1000, 1000});
  {
    FixtureSketch other;
    GObj* stranger = other.AddFreePoint();
    stranger->bounds = {100, 100, 102, 102};
    PaintedLefts({0, 0, 1000, 1000});  // the front page keeps an index of its own
    vmrtest::SetPointPosition(moved, 700, 300);
    RecomputeDependents(moved);
    EXPECT_EQ(PaintedLefts({90, 90, 110, 110}), (std::vector<int>{100}));
    EXPECT_TRUE(BoundsIndexAgreesWithWalk(other.sketch()));
  }
  EXPECT_TRUE(PaintedLefts({90, 90, 110, 110}).empty());
  EXPECT_EQ(PaintedLefts({690, 290, 710, 310}), (std::vector<int>{700}));
  Rect16 content = still->bounds;
  RectUnion(content, moved->bounds);
  EXPECT_EQ(Content(), (std::vector<int>{content.left, content.top, content.right, content.bottom}));
  EXPECT_TRUE(BoundsIndexAgreesWithWalk(fx_.sketch()));
}

// The content bounds of a page no paint has drawn yet come from a walk of its objects, and building the
// index is left to the first paint; from then on the index keeps them as the objects change.
TEST_F(BoundsIndexPaintTest, ContentBoundsBeforeTheFirstPaintWalkThePageAndTheIndexKeepsThemAfter) {
  GObj* moved = PointAt(100, 200);
  PointAt(-50, 40);
  GObj* hidden = PointAt(700, 900);
  hidden->hiddenState = kHiddenByUser;
  UpdateContentBounds(0);
  EXPECT_EQ(Content(), (std::vector<int>{-50, 40, 102, 202}));
  EXPECT_EQ(BoundsIndexOf(fx_.sketch()), nullptr);
  EXPECT_EQ(PaintedLefts({-100, 0, 1000, 1000}), (std::vector<int>{100, -50}));
  ASSERT_NE(BoundsIndexOf(fx_.sketch()), nullptr);
  Move(moved, 1200, 1300);
  UpdateContentBounds(0);
  EXPECT_EQ(Content(), (std::vector<int>{-50, 40, 1202, 1302}));
  EXPECT_TRUE(BoundsIndexAgreesWithWalk(fx_.sketch()));
}

// The content bounds of a page a view shows, before its first paint, come from the index they build, and
// they are those a walk of the page finds: of shown objects only, an unbounded one by its visible part.
TEST_F(BoundsIndexPaintTest, ContentBoundsOfAPageAViewShowsBuildItsIndexAndAreThoseOfTheWalk) {
  GObj* from = PointAt(100, 200);
  GObj* to = PointAt(-50, 40);
  PointAt(700, 900)->hiddenState = kHiddenByUser;
  GObj* line = fx_.Add(ObjClass::kStraight, Method::kLine, Genus::kLine, {from, to});
  line->bounds = {-30000, 40, 30000, 260};
  line->visibleBounds = {-80, 60, 900, 220};
  UpdateContentBounds(0);
  const std::vector<int> walked = Content();
  EXPECT_EQ(walked, (std::vector<int>{-80, 40, 900, 220}));
  ASSERT_EQ(BoundsIndexOf(fx_.sketch()), nullptr);
  int view = 0;
  fx_.sketch()->hostView = &view;
  fx_.sketch()->contentBounds = kEmptyRect16;
  UpdateContentBounds(0);
  EXPECT_EQ(Content(), walked);
  EXPECT_NE(BoundsIndexOf(fx_.sketch()), nullptr);
  EXPECT_TRUE(BoundsIndexAgreesWithWalk(fx_.sketch()));
  fx_.sketch()->hostView = nullptr;
}

// An unbounded object adds only its visible part to the content bounds, as the index keeps it apart from the
// rectangle it is found by, and follows that part as it changes.
TEST_F(BoundsIndexPaintTest, AnUnboundedObjectAddsItsVisiblePartToTheContentBounds) {
  GObj* from = PointAt(100, 100);
  GObj* to = PointAt(300, 200);
  GObj* line = fx_.Add(ObjClass::kStraight, Method::kLine, Genus::kLine, {from, to});
  line->bounds = {-30000, 40, 30000, 260};
  line->visibleBounds = {-50, 40, 900, 260};
  PaintedLefts({-100, 0, 1000, 1000});
  EXPECT_EQ(Content(), (std::vector<int>{-50, 40, 900, 260}));
  line->visibleBounds = {20, 90, 250, 150};
  InvalidateObject(line);
  PaintedLefts({-100, 0, 1000, 1000});
  EXPECT_EQ(Content(), (std::vector<int>{20, 90, 302, 202}));
  EXPECT_TRUE(BoundsIndexAgreesWithWalk(fx_.sketch()));
  // Its visible part grown to the whole of it.
  line->bounds = line->visibleBounds = {-10, 0, 700, 500};
  InvalidateObject(line);
  PaintedLefts({-100, 0, 1000, 1000});
  EXPECT_EQ(Content(), (std::vector<int>{-10, 0, 700, 500}));
  EXPECT_TRUE(BoundsIndexAgreesWithWalk(fx_.sketch()));
}

// A paint meeting many objects scattered over the page draws them in the order of their layer's ring, not
// in the order they stand on the page, also after objects have moved.
TEST_F(BoundsIndexPaintTest, APaintOfManyScatteredObjectsDrawsThemInRingOrder) {
  std::vector<GObj*> points;
  for (int i = 0; i < 1500; ++i) points.push_back(PointAt(int16_t((i * 7919) % 3000), int16_t((i * 104729) % 2000)));
  for (int i = 0; i < 1500; i += 7) Move(points[size_t(i)], int16_t((i * 31) % 2900), int16_t(2100 - i % 97));
  const Rect16 page = {-10, -10, 3100, 2300};
  GObj* const head = fx_.sketch()->ringHeads[DrawLayerOf(points.front())];
  std::vector<int> ring;
  for (GObj* o = head;;) {
    ring.push_back(o->bounds.left);
    o = o->ringNext;
    if (!o || o == kGObjUnlinked || o == head) break;
  }
  ASSERT_EQ(ring.size(), points.size());
  EXPECT_EQ(PaintedLefts(page), ring);
  // A part of the page: those of the ring's objects that meet it, still in ring order.
  const Rect16 part = {500, 300, 1700, 1500};
  std::vector<int> meeting;
  for (GObj* o = head;;) {
    const int e = LargestStrokeExtent();
    if (RectsOverlap(o->bounds, {int16_t(part.left - e), int16_t(part.top - e), int16_t(part.right + e),
                                 int16_t(part.bottom + e)}))
      meeting.push_back(o->bounds.left);
    o = o->ringNext;
    if (!o || o == kGObjUnlinked || o == head) break;
  }
  ASSERT_GT(meeting.size(), 256u);
  EXPECT_EQ(PaintedLefts(part), meeting);
}

// A page of many objects in several layers, some moved since the index was built: a paint of the whole page
// and of a part of it draws what the walking paint draws, call for call and in the same order.
TEST_F(BoundsIndexPaintTest, PaintsOfManyObjectsInSeveralLayersDrawAsTheWalkDraws) {
  std::vector<GObj*> objects;
  GObj* previous = PointAt(0, 0);
  for (int i = 1; i < 700; ++i) {
    GObj* point = PointAt(int16_t((i * 7919) % 2500), int16_t((i * 104729) % 1800));
    GObj* made = i % 3 == 0 ? fx_.AddSegment(previous, point) : fx_.AddInterior(kLayerOrderUnassigned, {});
    const int16_t x = int16_t((i * 31) % 2400), y = int16_t((i * 17) % 1700);
    made->bounds = {x, y, int16_t(x + 3 + i % 40), int16_t(y + 3 + i % 25)};
    objects.push_back(made);
    previous = point;
  }
  auto calls = [&](const Rect16& r) {
    recorder_.clear();
    PaintDirtyRegion(recorder_.port(), r, kPaintView, nullptr);
    std::vector<std::pair<int, QRectF>> drawn;
    for (const RecordedCall& call : recorder_.calls()) drawn.emplace_back(int(call.kind), call.bounds);
    return drawn;
  };
  calls({-10, -10, 2600, 1900});
  for (size_t i = 0; i < objects.size(); i += 5) {
    objects[i]->bounds = {objects[i]->bounds.top, objects[i]->bounds.left, int16_t(objects[i]->bounds.top + 4),
                          int16_t(objects[i]->bounds.left + 6)};
    InvalidateObject(objects[i]);
  }
  for (const Rect16& r : {Rect16{-10, -10, 2600, 1900}, Rect16{300, 200, 1400, 900}, Rect16{2000, 5, 2040, 45}}) {
    SCOPED_TRACE(r.left);
    const auto indexed = calls(r);
    ASSERT_NE(BoundsIndexOf(fx_.sketch()), nullptr);
    IndexMinimumScope walk(UINT32_MAX);
    const auto walked = calls(r);
    EXPECT_GT(walked.size(), r.left < 0 ? 1000u : 0u);
    EXPECT_EQ(indexed, walked);
  }
}

// Many moves and paints: every paint draws what a look at all the objects finds meeting its rectangle.
TEST_F(BoundsIndexPaintTest, PaintsAfterManyMovesDrawWhatMeetsTheirRectangle) {
  uint32_t seed = 7;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(range));
  };
  std::vector<GObj*> points;
  for (int i = 0; i < 300; ++i) points.push_back(PointAt(int16_t(next(2000)), int16_t(next(2000))));
  for (int round = 0; round < 200; ++round) {
    for (int m = 0; m < 5; ++m) Move(points[size_t(next(300))], int16_t(next(2000) - 200), int16_t(next(2000)));
    int16_t x = int16_t(next(1800)), y = int16_t(next(1800));
    Rect16 r = {x, y, int16_t(x + next(400)), int16_t(y + next(400))};
    // The paint grows its rectangle by the widest stroke.
    const int e = LargestStrokeExtent();
    const Rect16 grown = {int16_t(r.left - e), int16_t(r.top - e), int16_t(r.right + e), int16_t(r.bottom + e)};
    std::vector<int> expected;
    Rect16 content = kEmptyRect16;
    for (GObj* p : points) {
      RectUnion(content, p->bounds);
      if (RectsOverlap(p->bounds, grown)) expected.push_back(p->bounds.left);
    }
    std::vector<int> drawn = PaintedLefts(r);
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(drawn, expected) << "round " << round;
    ASSERT_EQ(Content(), (std::vector<int>{content.left, content.top, content.right, content.bottom}));
  }
}

}  // namespace paint_pass_test
