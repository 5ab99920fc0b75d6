// Picking on real kinds: the topmost object and the selected one under it, the walk that starts below the
// last-selected object of a layer, the objects a pick passes over, filters, labels found only where no body
// is, and the intersection a click near two crossing paths would make.
#include "interact/tools/picking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_text_port.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace picking_test {

class PickingTest : public vmrtest::InteractTest {
 protected:
  PickingTest() { sketch_.sketch()->windowRect = {0, 0, 399, 299}; }

  GObj* Line(double x0, double y0, double x1, double y1) {
    return Construct(Method::kLine, {Point(x0, y0), Point(x1, y1)});
  }
  static GObj* Pick(int x, int y, GObj** selected = nullptr, uint8_t* flags = nullptr,
                    const PickFilter* filter = nullptr, int ignoreSelectability = 0) {
    return PickObjectAt(PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)), selected, ignoreSelectability,
                        flags, filter);
  }

  EngineDefaultsInstaller defaults_{vmrtest::PickDefaults()};
};

TEST_F(PickingTest, APointOverASelectedSegmentIsPickedWithTheSegmentAsSelected) {
  GObj* segment = Construct(Method::kSegment, {Point(100, 100), Point(200, 100)});
  GObj* point = Point(150, 101);
  Select({segment});
  GObj* selected = nullptr;
  uint8_t flags = 0xFF;
  EXPECT_EQ(Pick(150, 100, &selected, &flags), point);
  EXPECT_EQ(selected, segment);
  EXPECT_EQ(flags, 0);
  // Without the selected output the walk stops at the point; on the segment alone it is on a path.
  EXPECT_EQ(Pick(150, 100), point);
  EXPECT_EQ(Pick(120, 100, &selected, &flags), segment);
  EXPECT_EQ(selected, segment);
  EXPECT_EQ(flags, kPickOnPath);
  EXPECT_EQ(Pick(150, 140, &selected, &flags), nullptr);
  EXPECT_EQ(selected, nullptr);
  EXPECT_EQ(flags, 0);
}

TEST_F(PickingTest, ThePickStartsBelowTheLastSelectedObjectOfItsLayer) {
  GObj* lower = Point(50, 50);
  GObj* upper = Point(50, 50);
  // Free points draw oldest first: the newer one is on top and picked first.
  GObj* first = Pick(50, 50);
  ASSERT_EQ(first, upper);
  SelectGObj(first);
  GObj* second = Pick(50, 50);
  EXPECT_EQ(second, lower);
  SelectGObj(second);
  EXPECT_EQ(Pick(50, 50), first);
}

TEST_F(PickingTest, ObjectsThePickPassesOver) {
  struct Case {
    const char* what;
    std::function<void(GObj*)> change;
    int ignoreSelectability;
    bool picked;
  };
  const uint32_t toolStepBit = 1u << (MarkSlotIndex::kFlagMarkToolStep - kFirstFlagMark);
  const Case cases[] = {
      {"hidden", [](GObj* o) { o->hiddenState = kHiddenByUser; }, 0, false},
      {"undefined", [](GObj* o) { o->defined = 0; }, 0, false},
      {"provisional", [](GObj* o) { o->provisional = 1; }, 0, false},
      {"unselectable", [](GObj* o) { o->selectable = 0; }, 0, false},
      {"unselectable, selectability ignored", [](GObj* o) { o->selectable = 0; }, 1, true},
      {"pick only when marked", [](GObj* o) { o->hotFlags |= kHotFlagPickOnlyWhenMarked; }, 0, false},
      {"pick only when marked, marked",
       [&](GObj* o) {
         o->hotFlags |= kHotFlagPickOnlyWhenMarked;
         o->markBits |= toolStepBit;
       },
       0, true},
  };
  for (const Case& c : cases) {
    GObj* p = Point(200, 200);
    c.change(p);
    uint8_t flags = 0;
    EXPECT_EQ(Pick(200, 200, nullptr, &flags, nullptr, c.ignoreSelectability) == p, c.picked) << c.what;
    p->hiddenState = kHiddenByConstruction;  // out of the way of the next case
  }
}

TEST_F(PickingTest, FiltersRestrictTheCandidates) {
  GObj* segment = Construct(Method::kSegment, {Point(100, 100), Point(200, 100)});
  GObj* point = Point(150, 100);
  PickFilter points = {nullptr, nullptr, 0, Genus::kPoint};
  PickFilter straights = {nullptr, nullptr, 0, Genus::kStraight};
  EXPECT_EQ(Pick(150, 100, nullptr, nullptr, &points), point);
  EXPECT_EQ(Pick(150, 100, nullptr, nullptr, &straights), segment);
  EXPECT_EQ(Pick(120, 100, nullptr, nullptr, &points), nullptr);
  // A post-filter that refuses points lets the segment below through; it sees the pick's point.
  PickFilter noPoints = {nullptr,
                         [](GObj* o, const PickArguments* a, uint32_t data) {
                           return o->classIndex != ObjClass::kPoint && a->point == data ? 1 : 0;
                         },
                         PackPoint(150, 100), Genus::kNone};
  EXPECT_EQ(Pick(150, 100, nullptr, nullptr, &noPoints), segment);
}

TEST_F(PickingTest, CrossingLinesSnapWithinThreePixelsBeyondThePickTolerance) {
  // Two shallow lines crossing at (200, 150): both pass within a pixel of points 5 or 6 pixels to the left.
  GObj* a = Line(100, 140, 300, 160);
  GObj* b = Line(100, 160, 300, 140);
  struct Case {
    int dx;
    bool snaps;
  };
  for (Case c : {Case{0, true}, Case{5, true}, Case{6, false}}) {
    uint8_t flags = 0;
    GObj* hit = Pick(200 - c.dx, 150, nullptr, &flags);
    ASSERT_TRUE(hit == a || hit == b) << c.dx;
    EXPECT_EQ(flags, c.snaps ? kPickOnPath | kPickAtIntersection : kPickOnPath) << c.dx;
    if (!c.snaps) continue;
    GObj *first = nullptr, *second = nullptr;
    ConstraintIndex constraint{};
    PointD at = GetSnappedIntersection(&first, &second, &constraint);
    EXPECT_EQ(constraint, Method::kStraightIntersection);
    EXPECT_EQ(first, hit);
    EXPECT_EQ(second, hit == a ? b : a);
    EXPECT_NEAR(at.x, 200, 1e-9);
    EXPECT_NEAR(at.y, 150, 1e-9);
  }
}

TEST_F(PickingTest, TheSnapToleranceIsMeasuredOnEachAxisAfterRounding) {
  const uint32_t p = PackPoint(100, 100);
  struct Case {
    PointD at;
    bool within;
  };
  for (Case c : {Case{{105, 95}, true}, Case{{105.4, 100}, true}, Case{{105.5, 100}, false}, Case{{100, 94}, false},
                 Case{{NAN, 100}, false}})
    EXPECT_EQ(IsWithinSnapTolerance(c.at, p), c.within) << c.at.x << ", " << c.at.y;
}

TEST_F(PickingTest, ALineAcrossACircleSnapsToTheNearerCrossing) {
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(200, 150), Point(200, 100)});
  GObj* line = Line(100, 150, 300, 150);
  ConstraintIndex seen[2] = {};
  const int xs[2] = {152, 247};
  const double crossings[2] = {150, 250};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(SnapIntersection(circle, line, PackPoint(static_cast<int16_t>(xs[i]), 150))) << xs[i];
    GObj *first = nullptr, *second = nullptr;
    PointD at = GetSnappedIntersection(&first, &second, &seen[i]);
    EXPECT_EQ(first, line);  // the straight object comes first
    EXPECT_EQ(second, circle);
    EXPECT_NEAR(at.x, crossings[i], 1e-9);
    EXPECT_NEAR(at.y, 150, 1e-9);
    EXPECT_TRUE(seen[i] == Method::kFirstStraightCurveIntersection ||
                seen[i] == Method::kSecondStraightCurveIntersection);
    // The recorded construction makes the point that was snapped to.
    PointD made{};
    ASSERT_TRUE(IntersectionPointOf(seen[i], first, second, &made));
    EXPECT_NEAR(made.x, at.x, 1e-9);
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_FALSE(SnapIntersection(circle, line, PackPoint(200, 150)));
}

TEST_F(PickingTest, TwoCirclesSnapToTheCurveIntersections) {
  GObj* left = Construct(Method::kCircleByCentreAndPoint, {Point(150, 150), Point(150, 100)});
  GObj* right = Construct(Method::kCircleByCentreAndPoint, {Point(210, 150), Point(210, 100)});
  // The circles cross at (180, 110) and (180, 190).
  for (int y : {110, 190}) {
    ASSERT_TRUE(SnapIntersection(left, right, PackPoint(181, static_cast<int16_t>(y)))) << y;
    const SnappedIntersection& s = LastSnappedIntersection();
    EXPECT_TRUE(s.constraint == Method::kFirstCurveIntersection || s.constraint == Method::kSecondCurveIntersection);
    EXPECT_NEAR(s.point.y, y, 1e-9);
  }
}

// Labels: a shown label "A" of a point at (100, 100) covers (108, 105) to (118, 120) on the fake port.
class LabelPickingTest : public PickingTest {
 protected:
  LabelPickingTest() { sketch_.sketch()->preferences.italicLabels = 0; }
  ~LabelPickingTest() override {
    for (GObj* o = sketch_.sketch()->firstObject; o; o = o->next) FreeLabelTextRecord(&o->label);
  }
  GObj* LabelledPoint() {
    GObj* p = Point(100, 100);
    SetGivenLabel(p, u"A", 0);
    EXPECT_EQ(UpdateObjectLabel(p, 1, nullptr, 1), 0);
    return p;
  }

  TextServicesScope text_;
  vmrtest::FakeTextPort port_;
};

TEST_F(LabelPickingTest, ALabelOverEmptySpaceIsFoundOnlyWithHitFlags) {
  GObj* p = LabelledPoint();
  uint8_t flags = 0;
  EXPECT_EQ(Pick(113, 112), nullptr);
  EXPECT_EQ(Pick(113, 112, nullptr, &flags), p);
  EXPECT_EQ(flags, kPickOnLabel);
  EXPECT_EQ(PickLabelAt(PackPoint(113, 112)), p);
  // On the point's body the body wins and no label flag is given.
  EXPECT_EQ(Pick(100, 100, nullptr, &flags), p);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(Pick(130, 112, nullptr, &flags), nullptr);
  EXPECT_EQ(flags, 0);
}

TEST_F(LabelPickingTest, AHiddenObjectIsNotPickedEvenByItsLabel) {
  GObj* p = LabelledPoint();
  p->hiddenState = kHiddenByUser;
  uint8_t flags = 0xFF;
  EXPECT_EQ(Pick(100, 100, nullptr, &flags), nullptr);
  EXPECT_EQ(Pick(113, 112, nullptr, &flags), nullptr);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(PickLabelAt(PackPoint(113, 112)), nullptr);
  p->hiddenState = kShown;
}

}  // namespace picking_test
