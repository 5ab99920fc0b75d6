#include "model/object_visitors.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"

namespace object_visitors_test {

using vmrtest::FixtureSketch;

// A diamond: top has the children left and right, which are both parents of bottom.
class ObjectVisitorsTest : public ::testing::Test {
 protected:
  FixtureSketch sketch_;
  GObj* top_ = sketch_.AddFreePoint();
  GObj* other_ = sketch_.AddFreePoint();
  GObj* left_ = sketch_.AddSegment(top_, other_);
  GObj* right_ = sketch_.AddRay(top_, other_);
  GObj* bottom_ = sketch_.Add(ObjClass::kPoint, Method::kStraightIntersection, Genus::kPoint, {left_, right_});

  struct Recorder {
    std::vector<GObj*> visited;
    std::set<GObj*> stopAt;
  };
  static int Record(GObj* object, void* context) {
    auto* r = static_cast<Recorder*>(context);
    r->visited.push_back(object);
    return r->stopAt.count(object) ? 0 : 1;
  }
};

TEST_F(ObjectVisitorsTest, DescendantWalksVisitAnObjectOncePerPath) {
  struct Case {
    int includeSelf;
    std::vector<GObj*> stopAt;
    std::vector<GObj*> expected;
  };
  const Case cases[] = {
      {1, {}, {top_, left_, bottom_, right_, bottom_}},
      {0, {}, {left_, bottom_, right_, bottom_}},
      // Answering 0 stops below that object only: its sibling's branch is still walked.
      {1, {left_}, {top_, left_, right_, bottom_}},
      {1, {top_}, {top_}},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.stopAt.insert(c.stopAt.begin(), c.stopAt.end());
    VisitDescendants(Record, &r, c.includeSelf, top_);
    EXPECT_EQ(r.visited, c.expected);
  }
}

TEST_F(ObjectVisitorsTest, AncestorWalksTakeParentsLastFirstBelowTheStart) {
  struct Case {
    int includeSelf;
    std::vector<GObj*> stopAt;
    std::vector<GObj*> expected;
  };
  const Case cases[] = {
      // From an object the parents go last to first; the start's own parents go first to last.
      {1, {}, {bottom_, right_, other_, top_, left_, other_, top_}},
      {0, {}, {left_, other_, top_, right_, other_, top_}},
      {0, {left_}, {left_, right_, other_, top_}},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.stopAt.insert(c.stopAt.begin(), c.stopAt.end());
    BeginVisitAncestors(Record, &r, c.includeSelf, bottom_);
    EXPECT_EQ(r.visited, c.expected);
  }
}

// A callback may start another walk of the same direction: each walk keeps its own callback and context.
TEST_F(ObjectVisitorsTest, ANestedWalkLeavesTheOuterWalkIntact) {
  struct Nested {
    std::vector<GObj*> outer;
    Recorder inner;
  } n;
  auto outer = [](GObj* object, void* context) -> int {
    auto* state = static_cast<Nested*>(context);
    state->outer.push_back(object);
    VisitDescendants(Record, &state->inner, 1, object);
    return 1;
  };
  VisitDescendants(outer, &n, 0, left_);
  EXPECT_EQ(n.outer, (std::vector<GObj*>{bottom_}));
  EXPECT_EQ(n.inner.visited, (std::vector<GObj*>{bottom_}));

  Nested m;
  VisitDescendants(outer, &m, 1, top_);
  EXPECT_EQ(m.outer, (std::vector<GObj*>{top_, left_, bottom_, right_, bottom_}));
  EXPECT_EQ(m.inner.visited.size(), 5u + 2u + 1u + 2u + 1u);
}

}  // namespace object_visitors_test
