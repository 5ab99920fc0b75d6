// What points give the factory and the tools: the duplicate test of intersections and the sole neighbour of
// a free point.
#include <gtest/gtest.h>

#include "model/obj_class.h"
#include "model/object_factory.h"
#include "tests/kinds/kinds_fixture.h"

namespace point_services_test {

using vmrtest::KindsTest;

class PointServicesTest : public KindsTest {
 protected:
  GObj* a_ = Point(0, 0);
  GObj* b_ = Point(10, 10);
  GObj* c_ = Point(0, 10);
  GObj* d_ = Point(10, 0);
  GObj* ab_ = Construct(Method::kSegment, {a_, b_});
  GObj* cd_ = Construct(Method::kSegment, {c_, d_});
  GObj* circle_ = sketch_.Add(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle, {a_, b_});
};

TEST_F(PointServicesTest, IntersectionsOfStraightObjectsAlwaysMatchADefinedSharedPoint) {
  GObj* x = Construct(Method::kStraightIntersection, {ab_, cd_});
  const auto matches = InstalledFactoryServices().MatchesIntersection;
  ASSERT_NE(matches, nullptr);
  struct Case {
    ConstraintIndex method;
    GObj *first, *second;
    int match;
  };
  for (Case c :
       {Case{Method::kStraightIntersection, ab_, cd_, 1}, Case{Method::kFirstStraightCurveIntersection, ab_, cd_, 1},
        Case{Method::kSecondCurveIntersection, ab_, cd_, 1},
        // With a circle the crossing has to be worked out; circles are not computed here.
        Case{Method::kFirstStraightCurveIntersection, ab_, circle_, 0},
        Case{Method::kFirstCurveIntersection, circle_, ab_, 0}, Case{Method::kMidpoint, ab_, cd_, 0}}) {
    EXPECT_EQ(matches(c.method, c.second, x, c.first), c.match) << ToU32(c.method);
  }
  cd_->defined = 0;
  EXPECT_EQ(matches(Method::kStraightIntersection, cd_, x, ab_), 0);
}

TEST_F(PointServicesTest, AFreePointLeadsToItsSoleShownNeighbour) {
  EXPECT_EQ(FindSoleNeighbourPoint(a_), b_);
  GObj* ray = Construct(Method::kRay, {b_, a_});
  EXPECT_EQ(FindSoleNeighbourPoint(a_), b_);
  GObj* other = Construct(Method::kLine, {c_, a_});
  EXPECT_EQ(FindSoleNeighbourPoint(a_), nullptr);
  other->hiddenState = kHiddenByUser;
  EXPECT_EQ(FindSoleNeighbourPoint(a_), b_);
  ray->defined = 0;
  ab_->defined = 0;
  EXPECT_EQ(FindSoleNeighbourPoint(a_), nullptr);
  // Other straight constructions on the point do not count.
  Construct(Method::kPerpendicularLine, {d_, ab_});
  EXPECT_EQ(FindSoleNeighbourPoint(d_), c_);
}

}  // namespace point_services_test
