// Recomputing objects and their dependents, and the pair recompute of dragging.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/object_blocks.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/traversal.h"
#include "model/traversal_flags.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"

namespace recompute_test {

using vmrtest::FixtureComputeLog;
using vmrtest::FixtureSketch;

bool SameRect(const Rect16& a, const Rect16& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A, B free; S = segment AB; M = midpoint of S; C free, unrelated; T = segment MC.
class RecomputeTest : public ::testing::Test {
 protected:
  vmrtest::FixtureKinds kinds_;
  FixtureSketch fx_;
  GObj *a_, *b_, *s_, *m_, *c_, *t_;

  void SetUp() override {
    a_ = Point(0, 0);
    b_ = Point(10, 20);
    s_ = fx_.AddSegment(a_, b_);
    m_ = fx_.AddMidpoint(s_);
    c_ = Point(100, 100);
    t_ = fx_.AddSegment(m_, c_);
    RecomputeAllObjects(0);
    FixtureComputeLog().clear();
    fx_.sketch()->dirtyRect = kEmptyRect16;
  }
  GObj* Point(double x, double y) {
    GObj* p = fx_.AddFreePoint();
    vmrtest::SetPointPosition(p, x, y);
    return p;
  }
};

TEST_F(RecomputeTest, DependentsAreRecomputedParentsFirstWithNewStamps) {
  vmrtest::SetPointPosition(b_, 30, 40);
  std::vector<uint32_t> before;
  for (GObj* o : fx_.ListOrder()) before.push_back(o->changeStamp);
  RecomputeDependents(b_);
  EXPECT_EQ(FixtureComputeLog(), (std::vector<const GObj*>{b_, s_, m_, t_}));
  std::vector<GObj*> order = fx_.ListOrder();
  for (size_t i = 0; i < order.size(); ++i) {
    bool recomputed = order[i] != a_ && order[i] != c_;
    EXPECT_EQ(order[i]->changeStamp, before[i] + (recomputed ? 1 : 0)) << i;
  }
  EXPECT_EQ(vmrtest::GeometryOf(m_).x1, 15.0);
  // Old and new extents are both dirty.
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {0, 0, 100, 100}));
}

TEST_F(RecomputeTest, UndefinedParentMakesTheChildUndefinedWithoutItsCompute) {
  vmrtest::SetPointPosition(a_, NAN, 0);
  RecomputeDependents(a_);
  EXPECT_EQ(a_->defined, 0);
  EXPECT_EQ(s_->defined, 0);
  EXPECT_EQ(m_->defined, 0);
  EXPECT_EQ(FixtureComputeLog(), std::vector<const GObj*>{a_});
  vmrtest::SetPointPosition(a_, 2, 2);
  RecomputeDependents(a_);
  EXPECT_EQ(m_->defined, 1);
  EXPECT_EQ(t_->defined, 1);
}

// Out of the list an object has no dependents a recompute reaches, pass after pass; back in the list, they
// follow it again.
TEST_F(RecomputeTest, AnObjectOutOfTheListIsRecomputedAloneUntilItIsBack) {
  RemoveFromObjectList(b_);
  vmrtest::SetPointPosition(b_, 30, 40);
  for (int pass = 0; pass < 2; ++pass) {
    FixtureComputeLog().clear();
    b_->chainLink = s_;
    RecomputeDependents(b_);
    EXPECT_EQ(FixtureComputeLog(), std::vector<const GObj*>{b_}) << pass;
    EXPECT_EQ(b_->chainLink, nullptr) << pass;
  }
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {10, 20, 30, 40}));
  InsertIntoObjectList(b_, a_);
  FixtureComputeLog().clear();
  RecomputeDependents(b_);
  EXPECT_EQ(FixtureComputeLog(), (std::vector<const GObj*>{b_, s_, m_, t_}));
}

TEST_F(RecomputeTest, PendingGroupSuspendsRecompute) {
  m_->pendingGroup = 0;
  uint32_t stamp = m_->changeStamp;
  RecomputeGObj(m_, nullptr, 1);
  EXPECT_EQ(m_->changeStamp, stamp);
  EXPECT_TRUE(FixtureComputeLog().empty());
  m_->pendingGroup = -1;
}

TEST_F(RecomputeTest, CollectingDependents) {
  GObj* head = c_;
  EXPECT_EQ(CollectDependents(&head, 1), 2u);
  EXPECT_EQ(head, c_);
  EXPECT_EQ(c_->chainLink, t_);
  EXPECT_EQ(t_->chainLink, nullptr);

  head = t_;
  EXPECT_EQ(CollectDependents(&head, 1), 1u) << "an object without children";
  EXPECT_EQ(t_->chainLink, nullptr);

  // Several objects: chained from c_ to a_, they come back in list order with their dependents.
  c_->chainLink = a_;
  a_->chainLink = nullptr;
  head = c_;
  CollectDependents(&head, 0);
  std::vector<GObj*> chain;
  for (GObj* o = head; o; o = o->chainLink) chain.push_back(o);
  EXPECT_EQ(chain, (std::vector<GObj*>{a_, s_, m_, c_, t_}));

  GObj** array = DependentsArray(s_);
  ASSERT_NE(array, nullptr);
  std::vector<GObj*> listed;
  for (GObj** o = array; *o; ++o) listed.push_back(*o);
  std::free(array);
  EXPECT_EQ(listed, (std::vector<GObj*>{s_, m_, t_}));
}

// RecomputeDependents walks the list once; collecting the dependents first and recomputing the chain must
// come to the same: computes in the same order, the same defined states, chain and dirty rectangle.
TEST_F(RecomputeTest, OneWalkMatchesCollectingThenRecomputing) {
  struct Outcome {
    std::vector<const GObj*> computed;
    std::vector<GObj*> chain;
    std::vector<int32_t> defined;
    Rect16 dirty;
  };
  auto outcome = [this](GObj* start) {
    Outcome o{FixtureComputeLog(), {}, {}, fx_.sketch()->dirtyRect};
    for (GObj* c = start; c; c = c->chainLink) o.chain.push_back(c);
    for (GObj* object : fx_.ListOrder()) o.defined.push_back(object->defined);
    FixtureComputeLog().clear();
    fx_.sketch()->dirtyRect = kEmptyRect16;
    return o;
  };
  for (double ax : {5.0, static_cast<double>(NAN)}) {
    for (GObj* start : {a_, b_, s_, m_, c_, t_}) {
      SCOPED_TRACE(testing::Message() << "a at x " << ax << ", start " << start->handle);
      vmrtest::SetPointPosition(a_, ax, 0);
      RecomputeAllObjects(0);
      outcome(start);
      GObj* head = start;
      CollectDependents(&head, 1);
      RecomputeChain(head, 1, nullptr);
      Outcome collected = outcome(start);
      RecomputeDependents(start);
      Outcome walked = outcome(start);
      EXPECT_EQ(walked.computed, collected.computed);
      EXPECT_EQ(walked.chain, collected.chain);
      EXPECT_EQ(walked.defined, collected.defined);
      EXPECT_TRUE(SameRect(walked.dirty, collected.dirty));
    }
  }
}

TEST_F(RecomputeTest, PairFlagsDecideWhatIsRecomputed) {
  struct Case {
    uint32_t flags;
    bool recomputed;
  };
  for (Case c : {Case{kTraversalOwnData, false}, Case{kTraversalOwnData | kTraversalReached, true},
                 Case{kTraversalReached, true}, Case{0, true}}) {
    vmrtest::SetPointPosition(c_, 100, 100);
    RecomputeGObj(c_, nullptr, 0);
    fx_.sketch()->dirtyRect = kEmptyRect16;
    uint32_t stamp = c_->changeStamp;
    vmrtest::SetPointPosition(c_, 200, 300);
    const TraversalPair pairs[] = {{c_, c.flags}, {nullptr, 0}};
    RecomputeObjectPairs(pairs);
    EXPECT_EQ(c_->changeStamp, stamp + (c.recomputed ? 1 : 0)) << c.flags;
    Rect16 expected = c.recomputed ? Rect16{100, 100, 200, 300} : Rect16{100, 100, 100, 100};
    EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, expected)) << c.flags;
  }
}

// The dependents recompute joins the old and new bounds to whatever the dirty rectangle already holds.
TEST_F(RecomputeTest, DependentsRecomputeWidensTheDirtyRectangle) {
  vmrtest::SetPointPosition(b_, 30, 40);
  RecomputeDependents(b_);
  const Rect16 alone = fx_.sketch()->dirtyRect;
  ASSERT_TRUE(SameRect(alone, {0, 0, 100, 100}));
  struct Case {
    Rect16 before, after;
  };
  for (const Case& c : {Case{kEmptyRect16, alone}, Case{{-50, 60, -40, 70}, {-50, 0, 100, 100}},
                        Case{{20, 20, 25, 25}, alone}, Case{{-300, -300, 300, 300}, {-300, -300, 300, 300}}}) {
    RecomputeAllObjects(0);
    fx_.sketch()->dirtyRect = c.before;
    RecomputeDependents(b_);
    const Rect16& got = fx_.sketch()->dirtyRect;
    EXPECT_TRUE(SameRect(got, c.after)) << c.before.left << " " << c.before.top << ": " << got.left << " " << got.top
                                        << " " << got.right << " " << got.bottom;
  }
}

TEST_F(RecomputeTest, HiddenObjectsAddNothingToTheDirtyRectangle) {
  HideShowGObj(c_, kHiddenByUser, 0);
  HideShowGObj(t_, kHiddenByUser, 0);
  fx_.sketch()->dirtyRect = kEmptyRect16;
  RecomputeAllObjects(1);
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {0, 0, 10, 20}));
}

// Labels: a recompute joins each shown object's label rectangle with its bounds, and an empty label
// rectangle (of any shape) adds nothing; edges at the far ends of the coordinate range join like any other.
const GObj* gLabelled = nullptr;
const GObj* gEmptyLabelled = nullptr;
int FakeLabelRect(const GObj* object, Rect16* rect) {
  if (object == gLabelled) {
    *rect = {-30000, 25, -29990, 30000};
    return 1;
  }
  if (object == gEmptyLabelled) {
    *rect = {500, 500, 400, 600};  // right before left: empty
    return 1;
  }
  return 0;
}

TEST_F(RecomputeTest, LabelRectanglesJoinTheDirtyRectangleAndEmptyOnesAddNothing) {
  TextServiceOps ops = InstalledTextServiceOps();
  ops.GetLabelRect = FakeLabelRect;
  TextServiceOpsInstaller labels{ops};
  gLabelled = m_;
  gEmptyLabelled = s_;
  fx_.sketch()->dirtyRect = kEmptyRect16;
  RecomputeDependents(b_);
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {-30000, 0, 100, 30000}));

  Rect16 joined = {0, 0, -1, -1};
  UnionObjectBounds(s_, &joined);
  EXPECT_TRUE(SameRect(joined, {0, 0, 10, 20})) << joined.left << " " << joined.top << " " << joined.right;
  joined = kEmptyRect16;
  UnionObjectBounds(m_, &joined);
  EXPECT_TRUE(SameRect(joined, {-30000, 10, 5, 30000}));
  gLabelled = gEmptyLabelled = nullptr;
}

// A random construction of 300 objects (free points, segments between earlier points, midpoints of earlier
// segments; some points undefined), with objects moved about the list, many right behind one object until
// the list-order keys run out of room, and some in front of their parents. From every object the dependents
// recompute must do what collecting by a walk of the whole list and recomputing the chain does: the same
// computes in the same order, the same chain, defined states and dirty rectangle.
// Objects start on a cache line, so that a pass reads each object's recompute fields and its 32-byte class
// part in two lines rather than in two or three by where the object happens to start.
TEST(RecomputeLayoutTest, EveryObjectHoldsTheFieldsARecomputeReadsInTwoCacheLines) {
  const ObjectBlocksPooledScope pooled(true);
  vmrtest::FixtureKinds kinds;
  FixtureSketch fx;
  GObj* a = fx.AddFreePoint();
  GObj* b = fx.AddFreePoint();
  std::vector<GObj*> objects{a, b};
  for (int i = 0; i < 8; ++i) {
    objects.push_back(fx.AddSegment(a, b));
    objects.push_back(fx.AddMidpoint(objects.back()));
  }
  for (const GObj* o : objects) {
    const auto start = reinterpret_cast<uintptr_t>(o);
    const size_t size = GObjClassOf(o->classIndex).ObjectSize;
    ASSERT_EQ(size, sizeof(GObj) + 32);
    EXPECT_EQ((start + size - 1) / 64 - (start + offsetof(GObj, chainLink)) / 64, 1u) << start % 64;
  }
}

// What recomputing a point's dependents by collecting them with a walk of the whole list and recomputing the
// chain does: the computes in order, the chain and the dirty rectangle.
struct CollectedPass {
  std::vector<const GObj*> computes;
  std::vector<GObj*> chain;
  Rect16 dirty;
};
CollectedPass RecomputeByCollecting(FixtureSketch& fx, GObj* start) {
  FixtureComputeLog().clear();
  fx.sketch()->dirtyRect = kEmptyRect16;
  GObj* head = start;
  CollectDependents(&head, 1);
  RecomputeChain(head, 1, nullptr);
  CollectedPass pass{FixtureComputeLog(), {}, fx.sketch()->dirtyRect};
  for (GObj* o = head; o; o = o->chainLink) pass.chain.push_back(o);
  return pass;
}

TEST(RecomputeRandomTest, DependentsRecomputeMatchesTheWalkOfTheWholeList) {
  vmrtest::FixtureKinds kinds;
  FixtureSketch fx;
  std::mt19937 random(61);
  auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<GObj*> points, segments, all;
  for (int i = 0; i < 300; ++i) {
    const size_t pick = below(5);
    GObj* made = nullptr;
    if (points.size() < 2 || pick == 0) {
      made = fx.AddFreePoint();
      vmrtest::SetPointPosition(made, below(8) == 0 ? NAN : double(below(200)), double(below(200)));
      points.push_back(made);
    } else if (pick == 1 && !segments.empty()) {
      made = fx.AddMidpoint(segments[below(segments.size())]);
      points.push_back(made);
    } else {
      GObj* a = points[below(points.size())];
      GObj* b = points[below(points.size())];
      if (a == b) b = points[(std::find(points.begin(), points.end(), a) - points.begin() + 1) % points.size()];
      made = fx.AddSegment(a, b);
      segments.push_back(made);
    }
    all.push_back(made);
  }
  for (int i = 0; i < 80; ++i) {
    NumberObjectsInOrder();
    GObj* object = all[below(all.size())];
    GObj* after = i % 2 ? all[7] : all[below(all.size())];
    if (object != after) MoveObjectAfter(object, after);
  }

  // Objects standing before a parent see its value of the pass before, so the sketch is recomputed until
  // nothing changes: from there on every recompute starts from the same values.
  auto values = [&fx] {
    std::vector<std::vector<int>> v;
    for (GObj* o : fx.ListOrder())
      v.push_back({o->bounds.left, o->bounds.top, o->bounds.right, o->bounds.bottom, o->defined});
    return v;
  };
  for (int pass = 0; pass < 400; ++pass) {
    const auto before = values();
    RecomputeAllObjects(0);
    if (values() == before) break;
  }
  for (GObj* start : all) {
    SCOPED_TRACE(testing::Message() << "start " << start->handle);
    const CollectedPass collected = RecomputeByCollecting(fx, start);
    std::vector<int32_t> collectedDefined;
    for (GObj* o : fx.ListOrder()) collectedDefined.push_back(o->defined);

    FixtureComputeLog().clear();
    fx.sketch()->dirtyRect = kEmptyRect16;
    RecomputeDependents(start);
    std::vector<GObj*> chain;
    for (GObj* o = start; o; o = o->chainLink) chain.push_back(o);
    std::vector<int32_t> defined;
    for (GObj* o : fx.ListOrder()) defined.push_back(o->defined);
    EXPECT_EQ(FixtureComputeLog(), collected.computes);
    EXPECT_EQ(chain, collected.chain);
    EXPECT_EQ(defined, collectedDefined);
    EXPECT_TRUE(SameRect(fx.sketch()->dirtyRect, collected.dirty));
  }
}

// A dependents recompute from the same object again and again (as a drag does) while the construction
// changes between the passes: objects destroyed, taken out of the list, added, moved before the dragged
// point, or all made anew. Every pass must do what collecting by a walk of the whole list and recomputing
// the chain does, whatever the passes before it went through.
// The dependents as a scan of the whole list finds them: the handed-in objects, then every object of the list
// (after the one object, or anywhere with several) with a parent found before it.
std::vector<GObj*> DependentsByListScan(FixtureSketch& fx, const std::vector<GObj*>& handedIn) {
  std::unordered_set<const GObj*> found(handedIn.begin(), handedIn.end());
  std::vector<GObj*> chained;
  auto isFound = [&found](const GObj* o) { return found.count(o) != 0; };
  const std::vector<GObj*> list = fx.ListOrder();
  auto from = list.begin();
  if (handedIn.size() == 1) {
    chained.push_back(handedIn[0]);
    from = std::find(list.begin(), list.end(), handedIn[0]);
    if (from != list.end()) ++from;
  }
  for (auto it = from; it != list.end(); ++it) {
    GObj* o = *it;
    bool take = isFound(o);
    uint32_t count = 0;
    const uint32_t* parents = ListElements(o->parents, &count);
    for (uint32_t i = 0; !take && i < count; ++i) take = isFound(GObjOfHandle(parents[i]));
    if (!take) continue;
    found.insert(o);
    chained.push_back(o);
  }
  return chained;
}

// On a random construction of 300 objects shuffled in the list, the dependents of every object, of pairs and of
// a handful of objects at once (one of them out of the list) are those a scan of the whole list finds, in its
// order.
TEST(RecomputeRandomTest, DependentsAreThoseAScanOfTheWholeListFindsInItsOrder) {
  vmrtest::FixtureKinds kinds;
  FixtureSketch fx;
  std::mt19937 random(83);
  auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<GObj*> points, segments, all;
  for (int i = 0; i < 300; ++i) {
    GObj* made = nullptr;
    if (points.size() < 2 || below(5) == 0) {
      made = fx.AddFreePoint();
      points.push_back(made);
    } else if (below(3) == 0 && !segments.empty()) {
      made = fx.AddMidpoint(segments[below(segments.size())]);
      points.push_back(made);
    } else {
      GObj* a = points[below(points.size())];
      GObj* b = points[below(points.size())];
      if (a == b) b = points[(std::find(points.begin(), points.end(), a) - points.begin() + 1) % points.size()];
      made = fx.AddSegment(a, b);
      segments.push_back(made);
    }
    all.push_back(made);
  }
  for (int i = 0; i < 60; ++i) {
    NumberObjectsInOrder();
    GObj* object = all[below(all.size())];
    GObj* after = all[below(all.size())];
    if (object != after) MoveObjectAfter(object, after);
  }
  GObj* unlisted = all[below(all.size())];
  RemoveFromObjectList(unlisted);
  auto collect = [](const std::vector<GObj*>& handedIn) {
    for (size_t i = 0; i < handedIn.size(); ++i)
      handedIn[i]->chainLink = i + 1 < handedIn.size() ? handedIn[i + 1] : nullptr;
    GObj* head = handedIn[0];
    const uint32_t count = CollectDependents(&head, 0);
    std::vector<GObj*> chain;
    for (GObj* o = head; o; o = o->chainLink) chain.push_back(o);
    EXPECT_EQ(count, handedIn.size() == 1 ? chain.size() : chain.size() + 1);
    return chain;
  };
  const std::vector<GObj*> list = fx.ListOrder();
  for (GObj* start : all) {
    SCOPED_TRACE(testing::Message() << "start " << start->handle);
    std::vector<GObj*> expected = DependentsByListScan(fx, {start});
    ASSERT_EQ(collect({start}), expected);
    GObj** array = DependentsArray(start);
    ASSERT_NE(array, nullptr);
    std::vector<GObj*> listed;
    for (GObj** o = array; *o; ++o) listed.push_back(*o);
    std::free(array);
    EXPECT_EQ(listed, expected);

    // The descendants movement reaches, flagged, in list order.
    std::unordered_map<GObj*, uint32_t> flags{{start, kDescendantHandedIn}};
    std::vector<GObj*> reached{start};
    for (size_t k = 0; k < reached.size(); ++k) {
      for (GObj* child : FixtureSketch::ChildrenOf(reached[k])) {
        if (!flags.count(child) && RuleCodeFromParent(reached[k], child, kTraversalDragMode) != kRuleUnrelated) {
          flags[child] = kDescendantReached;
          reached.push_back(child);
        }
      }
    }
    std::vector<std::pair<GObj*, uint32_t>> inOrder;
    for (GObj* o : list) {
      if (flags.count(o)) inOrder.push_back({o, flags[o]});
    }
    start->chainLink = nullptr;
    TraversalPair* pairs = nullptr;
    CollectDescendantsInOrder(start, &pairs);
    ASSERT_NE(pairs, nullptr);
    std::vector<std::pair<GObj*, uint32_t>> collected;
    for (TraversalPair* p = pairs; p->object; ++p) collected.push_back({p->object, p->flags});
    std::free(pairs);
    EXPECT_EQ(collected, inOrder);
    for (GObj* o : all) ASSERT_EQ(o->traversalScratch, 0u);
  }
  for (int round = 0; round < 60; ++round) {
    std::vector<GObj*> handedIn;
    const size_t n = 2 + below(round % 2 ? 2 : 6);
    while (handedIn.size() < n) {
      GObj* o = round % 10 == 0 && handedIn.empty() ? unlisted : all[below(all.size())];
      if (std::find(handedIn.begin(), handedIn.end(), o) == handedIn.end()) handedIn.push_back(o);
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::vector<GObj*> expected = DependentsByListScan(fx, handedIn);
    expected.erase(std::remove(expected.begin(), expected.end(), unlisted), expected.end());
    EXPECT_EQ(collect(handedIn), expected);
  }
  InsertIntoObjectList(unlisted, kGObjUnlinked);
}

TEST(RecomputeRepeatedTest, RepeatedDependentsRecomputesFollowChangesOfTheConstruction) {
  struct Built {
    GObj *a, *b, *c;
    std::vector<GObj*> chain;  // segment and midpoint by turns, from b on, each segment ending at c
  };
  auto buildChain = [](FixtureSketch& fx, Built& built) {
    built.chain.clear();
    GObj* last = built.b;
    for (int i = 0; i < 8; ++i) {
      built.chain.push_back(fx.AddSegment(last, built.c));
      last = fx.AddMidpoint(built.chain.back());
      built.chain.push_back(last);
    }
  };
  struct Change {
    const char* name;
    void (*apply)(FixtureSketch& fx, Built& built, std::vector<GObj*>& unlisted);
  };
  const Change changes[] = {
      {"a dependent destroyed", [](FixtureSketch&, Built& b, std::vector<GObj*>&) { DestroyGObj(b.chain[5], 1, 1); }},
      {"a dependent taken out of the list",
       [](FixtureSketch&, Built& b, std::vector<GObj*>& unlisted) {
         RemoveFromObjectList(b.chain[3]);
         unlisted.push_back(b.chain[3]);
       }},
      {"a dependent added", [](FixtureSketch& fx, Built& b, std::vector<GObj*>&) { fx.AddSegment(b.chain[4], b.a); }},
      {"a dependent moved before the point",
       [](FixtureSketch&, Built& b, std::vector<GObj*>&) { MoveObjectAfter(b.chain[7], b.a); }},
      {"a dependent moved to the end of the list",
       [](FixtureSketch&, Built& b, std::vector<GObj*>&) {
         NumberObjectsInOrder();
         MoveObjectAfter(b.chain[2], b.chain.back());
       }},
      {"a dependent given other parents",
       [](FixtureSketch&, Built& b, std::vector<GObj*>&) {
         UnlinkFromParents(b.chain[6]);
         ListHeapFree(&b.chain[6]->parents);
         SetGObjParents(b.chain[6], vmrtest::HandleList({b.a, b.c}));
       }},
      {"the dependents made anew",
       [](FixtureSketch& fx, Built& b, std::vector<GObj*>&) {
         for (auto o = b.chain.rbegin(); o != b.chain.rend(); ++o) DestroyGObj(*o, 1, 1);
         GObj* last = b.b;
         for (int i = 0; i < 10; ++i) last = fx.AddMidpoint(fx.AddSegment(b.c, last));
       }},
  };
  struct Outcome {
    std::vector<const GObj*> computed;
    std::vector<GObj*> chain;
    std::vector<int32_t> defined;
    Rect16 dirty;
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    vmrtest::FixtureKinds kinds;
    FixtureSketch fx;
    Built built;
    built.a = fx.AddFreePoint();
    built.b = fx.AddFreePoint();
    built.c = fx.AddFreePoint();
    vmrtest::SetPointPosition(built.c, 400, 300);
    buildChain(fx, built);
    auto outcome = [&fx, &built](bool collectFirst) {
      FixtureComputeLog().clear();
      fx.sketch()->dirtyRect = kEmptyRect16;
      GObj* head = built.b;
      if (collectFirst) {
        CollectDependents(&head, 1);
        RecomputeChain(head, 1, nullptr);
      } else {
        RecomputeDependents(built.b);
      }
      Outcome o{FixtureComputeLog(), {}, {}, fx.sketch()->dirtyRect};
      for (GObj* c = head; c; c = c->chainLink) o.chain.push_back(c);
      for (GObj* object : fx.ListOrder()) o.defined.push_back(object->defined);
      return o;
    };
    double x = 0;
    for (int pass = 0; pass < 3; ++pass) {
      vmrtest::SetPointPosition(built.b, x += 7, 10);
      RecomputeDependents(built.b);
    }
    std::vector<GObj*> unlisted;
    change.apply(fx, built, unlisted);
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      vmrtest::SetPointPosition(built.b, x += 7, 10);
      RecomputeAllObjects(0);
      const Outcome collected = outcome(true);
      vmrtest::SetPointPosition(built.b, x, 10);
      RecomputeAllObjects(0);
      const Outcome walked = outcome(false);
      EXPECT_EQ(walked.computed, collected.computed);
      EXPECT_EQ(walked.chain, collected.chain);
      EXPECT_EQ(walked.defined, collected.defined);
      EXPECT_TRUE(SameRect(walked.dirty, collected.dirty));
      EXPECT_GT(walked.computed.size(), 1u);
    }
    for (GObj* o : unlisted) DestroyGObj(o, 0, 1);
  }
}

// Long chains (segment and midpoint by turns, each segment ending at a fixed point) recomputed from their
// start again and again after an edit, as a drag after a change does: each pass walks the children lists with
// the last pass's order as a hint, far beyond the order's first room, and must do what collecting the
// dependents and recomputing the chain does, where each object's one child stands right after it and where a
// change breaks that.
// Free points A, B and C (C at (400, 300)) and a chain of the given number of segments from B: a segment to
// C, then its midpoint, the next segment from that midpoint, and so on. Answers A, B and the chain.
struct ChainOfMidpoints {
  GObj* a;
  GObj* b;
  std::vector<GObj*> chain;
};
ChainOfMidpoints PointsAndChain(FixtureSketch& fx, int segments) {
  ChainOfMidpoints made{fx.AddFreePoint(), fx.AddFreePoint(), {}};
  GObj* c = fx.AddFreePoint();
  vmrtest::SetPointPosition(c, 400, 300);
  GObj* last = made.b;
  for (int i = 0; i < segments; ++i) {
    made.chain.push_back(fx.AddSegment(last, c));
    last = fx.AddMidpoint(made.chain.back());
    made.chain.push_back(last);
  }
  return made;
}

TEST(RecomputeRepeatedTest, LongChainsWalkedAfterAnEditMatchCollecting) {
  struct Shape {
    const char* name;
    void (*apply)(FixtureSketch& fx, GObj* a, const std::vector<GObj*>& chain);
  };
  const Shape shapes[] = {
      {"a plain chain", [](FixtureSketch&, GObj*, const std::vector<GObj*>&) {}},
      {"a midpoint moved to the end of the list",
       [](FixtureSketch&, GObj*, const std::vector<GObj*>& chain) { MoveObjectAfter(chain[101], chain.back()); }},
      {"a midpoint moved before its segment",
       [](FixtureSketch&, GObj*, const std::vector<GObj*>& chain) { MoveObjectAfter(chain[151], chain[149]); }},
      {"segments with a second child made last",
       [](FixtureSketch& fx, GObj* a, const std::vector<GObj*>& chain) {
         fx.AddSegment(chain[40], a);
         fx.AddMidpoint(chain[200]);
       }},
      {"a midpoint with a second child right after its own",
       [](FixtureSketch& fx, GObj* a, const std::vector<GObj*>& chain) {
         MoveObjectAfter(fx.AddSegment(chain[61], a), chain[62]);
       }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    vmrtest::FixtureKinds kinds;
    FixtureSketch fx;
    const auto [a, b, chain] = PointsAndChain(fx, 150);
    double x = 0;
    for (int pass = 0; pass < 2; ++pass) {
      vmrtest::SetPointPosition(b, x += 5, 10);
      ++fx.sketch()->changeCounter;
      RecomputeDependents(b);
    }
    shape.apply(fx, a, chain);
    for (int pass = 0; pass < 3; ++pass) {
      SCOPED_TRACE(pass);
      vmrtest::SetPointPosition(b, x += 5, 10);
      RecomputeAllObjects(0);
      const CollectedPass collected = RecomputeByCollecting(fx, b);

      vmrtest::SetPointPosition(b, x, 10);
      RecomputeAllObjects(0);
      FixtureComputeLog().clear();
      fx.sketch()->dirtyRect = kEmptyRect16;
      ++fx.sketch()->changeCounter;
      RecomputeDependents(b);
      std::vector<GObj*> walked;
      for (GObj* o = b; o; o = o->chainLink) walked.push_back(o);
      EXPECT_EQ(FixtureComputeLog(), collected.computes);
      EXPECT_EQ(walked, collected.chain);
      EXPECT_TRUE(SameRect(fx.sketch()->dirtyRect, collected.dirty));
      EXPECT_GT(walked.size(), 100u);
    }
  }
}

// A recompute that changes the construction while a pass goes through the objects the last pass from the
// same point took: the pass goes on by walking the children lists from what it has done, so that it still
// reaches each dependent once, in list order, one made meanwhile included, as collecting afterwards finds
// them.
struct MidPassChange {
  static inline ConstraintComputeOp midpoint = nullptr;
  static inline GObj* trigger = nullptr;
  static inline GObj* target = nullptr;  // gains a child when the trigger is recomputed, unless null
  static inline GObj* other = nullptr;
  static inline FixtureSketch* fx = nullptr;
  static inline GObj* added = nullptr;
  static void Compute(GObj* object, const GObjHandle* parents) {
    midpoint(object, parents);
    if (object != trigger) return;
    trigger = nullptr;
    ++CurrentSketch()->changeCounter;
    if (target) added = fx->AddSegment(target, other);
  }
};

TEST(RecomputeRepeatedTest, APassGoesOnByWalkingWhenARecomputeChangesTheConstruction) {
  for (bool addChild : {false, true}) {
    SCOPED_TRACE(addChild ? "a child added" : "the change counter raised");
    vmrtest::FixtureKinds kinds;
    FixtureSketch fx;
    const auto [a, b, chain] = PointsAndChain(fx, 8);
    RecomputeDependents(b);
    RecomputeDependents(b);

    const ConstraintRecord* record = FindConstraint(Method::kMidpoint);
    const ConstraintComputeOp compute = record->Compute;
    const ConstraintFlattenOp flatten = record->FlattenExtra;
    const ConstraintResolvedComputeOp resolved = record->ResolvedCompute;
    MidPassChange::midpoint = compute;
    MidPassChange::trigger = chain[3];
    MidPassChange::target = addChild ? chain[11] : nullptr;
    MidPassChange::other = a;
    MidPassChange::fx = &fx;
    MidPassChange::added = nullptr;
    RegisterConstraintOperations(Method::kMidpoint, MidPassChange::Compute, nullptr);
    FixtureComputeLog().clear();
    RecomputeDependents(b);
    RestoreConstraintOperations(Method::kMidpoint, compute, flatten, resolved);
    EXPECT_EQ(MidPassChange::trigger, nullptr);
    const std::vector<const GObj*> computed = FixtureComputeLog();
    std::vector<GObj*> walked;
    for (GObj* o = b; o; o = o->chainLink) walked.push_back(o);

    GObj* head = b;
    CollectDependents(&head, 1);
    std::vector<GObj*> collected;
    for (GObj* o = head; o; o = o->chainLink) collected.push_back(o);
    EXPECT_EQ(walked, collected);
    EXPECT_EQ(walked.size(), chain.size() + (addChild ? 2 : 1));
    if (addChild) {
      ASSERT_NE(MidPassChange::added, nullptr);
      EXPECT_NE(std::find(walked.begin(), walked.end(), MidPassChange::added), walked.end());
    }
    EXPECT_EQ(computed, std::vector<const GObj*>(walked.begin(), walked.end()));
  }
}

}  // namespace recompute_test
