/*
 * Checks that a sketch keeps several linked structures in step as objects come, move and go: the
 * object list, a circular ring per drawing layer, the links between parents and children, and the
 * counters and marks that go with them. Objects are either added through the fixture or made
 * unlinked and inserted by the test itself. Expected orders are mostly written as indices into
 * creation order and turned into pointers for the comparison. An object that has been taken out of
 * the list, or was never put in, is destroyed by the test that holds it.
 */
#include "model/object_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"

namespace {

using vmrtest::FixtureSketch;

// Turns indices into creation order into the objects themselves, so that an expected order reads
// as a row of small numbers. Indices are not checked and must lie within objects.
std::vector<GObj*> Pick(const std::vector<GObj*>& objects, const std::vector<int>& indices) {
  std::vector<GObj*> picked;
  for (int i : indices) picked.push_back(objects[i]);
  return picked;
}

// The second argument picks the place: kGObjUnlinked appends, nullptr puts the object first, and
// an object puts it right behind that one. The order grows from a, to front a, to front a end, to
// front a middle end, and last goes behind end, which must also move the sketch's lastObject.
TEST(ObjectListTest, InsertLinksAtTheFrontAfterAnObjectOrAtTheEnd) {
  FixtureSketch f;
  auto circle = [] { return FixtureSketch::Make(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle); };
  GObj* a = circle();
  GObj* front = circle();
  GObj* end = circle();
  GObj* middle = circle();
  GObj* last = circle();
  // Read after the five objects are made, so that the difference at the end counts insertions
  // only, one for each.
  const uint32_t changesBefore = f.sketch()->changeCounter;
  InsertIntoObjectList(a, kGObjUnlinked);
  EXPECT_EQ(f.sketch()->firstObject, a);
  EXPECT_EQ(f.sketch()->lastObject, a);
  EXPECT_EQ(a->previous, nullptr);
  EXPECT_EQ(a->next, nullptr);
  // A lone object is its own neighbour in the ring, while in the object list both its links are
  // null.
  EXPECT_EQ(f.sketch()->ringHeads[DrawLayer::kPaths], a);
  EXPECT_EQ(a->ringNext, a);
  EXPECT_EQ(a->ringPrevious, a);

  InsertIntoObjectList(front, nullptr);
  InsertIntoObjectList(end, kGObjUnlinked);
  InsertIntoObjectList(middle, a);
  InsertIntoObjectList(last, end);

  EXPECT_EQ(f.ListOrder(), (std::vector<GObj*>{front, a, middle, end, last}));
  EXPECT_EQ(f.sketch()->lastObject, last);
  EXPECT_EQ(front->previous, nullptr);
  EXPECT_EQ(end->previous, middle);
  EXPECT_EQ(f.sketch()->changeCounter - changesBefore, 5u);
}

// Objects of the points and straight layers, added in order; the expected ring from its head.
struct RingCase {
  const char* name;
  const char* kinds;  // F free point, M midpoint, O point on a path; S segment, R ray, L line, C circle
  uint32_t layer;
  // Indices into kinds, so {1, 0} for "OF" means that the free point, added second, is the head.
  std::vector<int> ring;
};

// Segments, rays and lines share one method and differ only in genus, so a different place in the
// ring cannot come from the method. A letter not listed gives a circle.
GObj* AddKind(FixtureSketch& f, char kind) {
  switch (kind) {
    case 'F':
      return f.AddFreePoint();
    case 'M':
      return f.Add(ObjClass::kPoint, Method::kMidpoint, Genus::kMidpoint);
    case 'O':
      return f.Add(ObjClass::kPoint, Method::kPointOnPath, Genus::kPointOnPath);
    case 'S':
      return f.Add(ObjClass::kStraight, Method::kSegment, Genus::kSegment);
    case 'R':
      return f.Add(ObjClass::kStraight, Method::kSegment, Genus::kRay);
    case 'L':
      return f.Add(ObjClass::kStraight, Method::kSegment, Genus::kLine);
    default:
      return f.Add(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle);
  }
}

// Midpoints, lines and circles are plain and take over the head, the newest first. Free points and
// rays are early and go just before the first late object; points on paths and segments are late
// and are appended. For "FMOFMO" the ring grows 0, then 1 0, then 1 0 2, then 1 0 3 2, then 4 1 0
// 3 2, and ends as 4 1 0 3 2 5.
TEST(ObjectListTest, RingPlacesPlainThenEarlyThenLateObjects) {
  const RingCase cases[] = {
      {"free point before a point on a path becomes the head", "OF", DrawLayer::kPoints, {1, 0}},
      {"free points after the head stay oldest first", "FF", DrawLayer::kPoints, {0, 1}},
      {"point on a path is appended", "MFO", DrawLayer::kPoints, {0, 1, 2}},
      {"midpoint becomes the head", "FOM", DrawLayer::kPoints, {2, 0, 1}},
      {"free point lands before the run of points on paths", "FOOF", DrawLayer::kPoints, {0, 3, 1, 2}},
      {"free point right after a plain head", "MOF", DrawLayer::kPoints, {0, 2, 1}},
      {"mixed points", "FMOFMO", DrawLayer::kPoints, {4, 1, 0, 3, 2, 5}},
      {"free points keep landing before the points on paths", "FOOFOFF", DrawLayer::kPoints, {0, 3, 5, 6, 1, 2, 4}},
      {"a midpoint between free points", "FOFMOF", DrawLayer::kPoints, {3, 0, 2, 5, 1, 4}},
      {"ray before a segment head becomes the head", "SR", DrawLayer::kPaths, {1, 0}},
      {"lines first, rays oldest first, segments last", "SRLRS", DrawLayer::kPaths, {2, 1, 3, 0, 4}},
      {"rays keep landing before the segments", "RSSRSR", DrawLayer::kPaths, {0, 3, 5, 1, 2, 4}},
      {"a circle becomes the head", "SC", DrawLayer::kPaths, {1, 0}},
      {"a ray after a circle head", "CSR", DrawLayer::kPaths, {0, 2, 1}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureSketch f;
    std::vector<GObj*> objects;
    for (const char* k = c.kinds; *k; ++k) objects.push_back(AddKind(f, *k));
    std::vector<GObj*> ring = f.RingOrder(c.layer);
    EXPECT_EQ(ring, Pick(objects, c.ring));
    // The ring is closed both ways.
    for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(ring[(i + 1) % ring.size()]->ringPrevious, ring[i]);
  }
}

// The place for a free point is the start of the run of points on paths, so it has to stay right
// when that start is removed, when the run becomes empty, and when a new run begins.
TEST(ObjectListTest, FreePointLandsBeforeThePointsOnPathsLeftAfterARemoval) {
  FixtureSketch f;
  std::vector<GObj*> o;
  for (char kind : std::string("FOOF")) o.push_back(AddKind(f, kind));
  // Removed objects keep their slot in o, so the indices below still count in creation order: the
  // ring 0 3 1 2 becomes 0 3 2, and the next free point, index 4, goes before 2.
  RemoveFromObjectList(o[1]);  // the first point on a path
  o.push_back(AddKind(f, 'F'));
  EXPECT_EQ(f.RingOrder(DrawLayer::kPoints), Pick(o, {0, 3, 4, 2}));
  RemoveFromObjectList(o[2]);  // the last one
  o.push_back(AddKind(f, 'F'));
  EXPECT_EQ(f.RingOrder(DrawLayer::kPoints), Pick(o, {0, 3, 4, 5}));
  o.push_back(AddKind(f, 'O'));
  o.push_back(AddKind(f, 'F'));
  EXPECT_EQ(f.RingOrder(DrawLayer::kPoints), Pick(o, {0, 3, 4, 5, 7, 6}));
}

TEST(ObjectListTest, OrderedLayerFollowsTheKeys) {
  {
    FixtureSketch f;
    GObj* first = f.AddInterior(kLayerOrderUnassigned, {});
    EXPECT_EQ(first->layerOrderKey, 0);
    f.AddInterior(7, {});
    GObj* unassigned = f.AddInterior(kLayerOrderUnassigned, {});
    // An unassigned key becomes one more than the last key in the ring, here 7 + 1 = 8, which puts
    // the object at the back; in an empty ring it becomes 0.
    EXPECT_EQ(unassigned->layerOrderKey, 8);
    EXPECT_EQ(f.RingOrder(DrawLayer::kOrdered).back(), unassigned);
  }
  // A ring keyed 0 (head), 5, 10 gets a new object with a key.
  struct Case {
    int32_t key;
    size_t position;
  };
  // A key at or below the head's makes the new object the head, so 0 lands at position 0. Further
  // on, an equal key goes behind the one already there: 5 lands at position 2, after the old 5 at
  // position 1.
  const Case cases[] = {{0, 0}, {-3, 0}, {1, 1}, {5, 2}, {7, 2}, {10, 3}, {12, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    FixtureSketch f;
    for (int32_t key : {0, 5, 10}) f.AddInterior(key, {});
    GObj* added = f.AddInterior(c.key, {});
    std::vector<GObj*> ring = f.RingOrder(DrawLayer::kOrdered);
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring[c.position], added);
    EXPECT_EQ(f.sketch()->ringHeads[DrawLayer::kOrdered], ring[0]);
  }
}

// Takes out the head, then the tail, then the only object left, so that each end pointer has to
// move on and finally become null.
TEST(ObjectListTest, RemovingFromTheRing) {
  FixtureSketch f;
  GObj* a = f.AddFreePoint();
  GObj* b = f.AddFreePoint();
  GObj* c = f.AddFreePoint();
  Sketch* s = f.sketch();
  s->lastSelected[DrawLayer::kPoints] = b;

  RemoveFromObjectList(a);  // the head
  EXPECT_EQ(s->ringHeads[DrawLayer::kPoints], b);
  EXPECT_EQ(f.RingOrder(DrawLayer::kPoints), (std::vector<GObj*>{b, c}));
  // The links of a removed object are set to kGObjUnlinked and not to null, because null is what
  // the first and last objects of a list carry.
  EXPECT_EQ(a->ringNext, kGObjUnlinked);
  EXPECT_EQ(a->ringPrevious, kGObjUnlinked);
  EXPECT_EQ(a->next, kGObjUnlinked);
  EXPECT_EQ(a->previous, kGObjUnlinked);
  EXPECT_EQ(s->firstObject, b);
  EXPECT_EQ(b->previous, nullptr);
  EXPECT_EQ(s->lastSelected[DrawLayer::kPoints], b);  // it names another object

  RemoveFromObjectList(c);
  EXPECT_EQ(s->lastObject, b);
  RemoveFromObjectList(b);  // the only one
  EXPECT_EQ(s->ringHeads[DrawLayer::kPoints], nullptr);
  // The layer's last selected object is forgotten only when that very object goes; a pointer left
  // behind would outlive b, which is destroyed below.
  EXPECT_EQ(s->lastSelected[DrawLayer::kPoints], nullptr);
  EXPECT_EQ(s->firstObject, nullptr);
  EXPECT_EQ(s->lastObject, nullptr);
  // These objects are already out of the list, so the second argument is 0; calls on objects still
  // linked pass 1.
  for (GObj* object : {a, b, c}) DestroyGObj(object, 0, 1);
}

TEST(ObjectListTest, HiddenCountFollowsInsertionAndRemoval) {
  FixtureSketch f;
  GObj* hidden = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  HideShowGObj(hidden, kHiddenByUser, 0);
  GObj* constructionHidden = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  HideShowGObj(constructionHidden, kHiddenByConstruction, 0);
  EXPECT_EQ(f.sketch()->hiddenCount, 0);  // outside the sketch the state is only stored
  InsertIntoObjectList(hidden, kGObjUnlinked);
  InsertIntoObjectList(constructionHidden, kGObjUnlinked);
  // Two hidden objects went in but the count is 1: only kHiddenByUser is counted, not
  // kHiddenByConstruction.
  EXPECT_EQ(f.sketch()->hiddenCount, 1);
  DestroyGObj(hidden, 1, 1);
  EXPECT_EQ(f.sketch()->hiddenCount, 0);
}

// The count changes by one when a step enters or leaves kHiddenByUser, so going from there to
// kHiddenByConstruction gives -1 though the object stays hidden. A recomputation shows as a new
// changeStamp and happens only when a hidden object becomes shown.
TEST(ObjectListTest, HideAndShowKeepTheHiddenCountAndRecomputeWhenShown) {
  struct Case {
    int32_t from, to;
    int countChange;
    bool recomputed;
  };
  const Case cases[] = {
      {kShown, kHiddenByUser, 1, false},
      {kHiddenByUser, kShown, -1, true},
      {kHiddenByConstruction, kShown, 0, true},
      {kHiddenByUser, kHiddenByConstruction, -1, false},
      {kHiddenByConstruction, kHiddenByUser, 1, false},
      {kHiddenByUser, kHiddenByUser, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    FixtureSketch f;
    f.AddFreePoint();
    GObj* object = f.AddFreePoint();
    HideShowGObj(object, c.from, 0);
    int32_t count = f.sketch()->hiddenCount;
    // Count and stamp are read after the object has been put in its starting state, so that only
    // the second call is measured.
    uint32_t stamp = object->changeStamp;
    HideShowGObj(object, c.to, 0);
    EXPECT_EQ(object->hiddenState, c.to);
    EXPECT_EQ(f.sketch()->hiddenCount - count, c.countChange);
    EXPECT_EQ(object->changeStamp != stamp, c.recomputed);
  }
}

TEST(ObjectListTest, ShowingLeavesPendingAndOutsideObjectsUncomputed) {
  FixtureSketch f;
  GObj* pending = f.AddFreePoint();
  HideShowGObj(pending, kHiddenByUser, 0);
  // Group 0 already counts as pending and -1 as not pending, so a test for a nonzero group would
  // not do here.
  pending->pendingGroup = 0;
  HideShowGObj(pending, kShown, 0);
  EXPECT_EQ(pending->changeStamp, 0u);
  pending->pendingGroup = -1;

  GObj* outside = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  // Set directly, as the object is in no sketch and there is no count to keep.
  outside->hiddenState = kHiddenByUser;
  HideShowGObj(outside, kShown, 1);
  EXPECT_EQ(outside->hiddenState, kShown);
  EXPECT_EQ(outside->changeStamp, 0u);
  DestroyGObj(outside, 0, 1);

  // Setting the state an object already has does nothing (a show would recompute).
  GObj* shown = f.AddFreePoint();
  SetGObjHidden(shown, kShown, 1);
  EXPECT_EQ(shown->changeStamp, 0u);
  SetGObjHidden(shown, kHiddenByUser, 1);
  EXPECT_EQ(f.sketch()->hiddenCount, 1);
}

TEST(ObjectListTest, MoveAfterParentsLeavesAnOrderedObjectAlone) {
  FixtureSketch f;
  GObj* p = f.AddFreePoint();
  GObj* q = f.AddFreePoint();
  GObj* other = f.AddFreePoint();
  GObj* s = f.AddSegment(p, q);
  // Distinct marks from 100 up make any renumbering visible. The parents were added before s, so
  // the call has nothing to move: it clears the marks of p and q to 0 and leaves the other marks,
  // the order and the generation counter as they were.
  uint32_t mark = 100;
  for (GObj* object : f.ListOrder()) object->visitMark = mark++;
  f.sketch()->generationCounter = 7;

  MoveAfterParents(s);
  EXPECT_EQ(f.ListOrder(), (std::vector<GObj*>{p, q, other, s}));
  EXPECT_EQ(p->visitMark, 0u);
  EXPECT_EQ(q->visitMark, 0u);
  EXPECT_EQ(other->visitMark, 102u);
  EXPECT_EQ(s->visitMark, 103u);
  EXPECT_EQ(f.sketch()->generationCounter, 7u);
}

TEST(ObjectListTest, MoveAfterParentsTakesTheDescendantsAlong) {
  FixtureSketch f;
  GObj* p = f.AddFreePoint();
  // q becomes a parent of s before it is in the list and is inserted only after s, m and g, which
  // gives the wrong order that the move has to mend.
  GObj* q = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
  GObj* s = f.AddSegment(p, q);
  GObj* m = f.AddMidpoint(s);
  GObj* g = f.AddPointOn(m);
  InsertIntoObjectList(q, kGObjUnlinked);
  GObj* unrelated = f.AddFreePoint();
  ASSERT_EQ(f.ListOrder(), (std::vector<GObj*>{p, s, m, g, q, unrelated}));
  const uint32_t changes = f.sketch()->changeCounter;

  MoveAfterParents(s);
  std::vector<GObj*> order = f.ListOrder();
  // s goes right behind q, its last parent in the list. m and g depend on s and must follow it in
  // their old order, or they would stand before the object they are built on.
  EXPECT_EQ(order, (std::vector<GObj*>{p, q, s, m, g, unrelated}));
  EXPECT_NE(f.sketch()->changeCounter, changes);
  // A move leaves the marks equal to the list positions, 0 to 5, and the generation counter at 6,
  // the first number not in use.
  for (uint32_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->visitMark, i);
  EXPECT_EQ(f.sketch()->generationCounter, 6u);
  EXPECT_EQ(f.sketch()->lastObject, unrelated);
}

TEST(ObjectListTest, MoveObjectAfterRenumbersBothWays) {
  FixtureSketch f;
  std::vector<GObj*> objects;
  for (int i = 0; i < 5; ++i) objects.push_back(f.AddFreePoint());
  // Both moves start from marks that match the list positions. The order goes 0 1 2 3 4, then 0 2
  // 3 1 4, then 0 4 2 3 1, one move towards the end and one towards the front, and the marks must
  // match the positions again.
  NumberObjectsInOrder();
  const uint32_t changes = f.sketch()->changeCounter;
  MoveObjectAfter(objects[1], objects[3]);
  MoveObjectAfter(objects[4], objects[0]);
  std::vector<GObj*> order = f.ListOrder();
  EXPECT_EQ(order, Pick(objects, {0, 4, 2, 3, 1}));
  EXPECT_EQ(f.sketch()->changeCounter, changes + 2);
  for (uint32_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->visitMark, i);
}

TEST(ObjectListTest, UnlinkFromParentsRemovesEachOccurrence) {
  FixtureSketch f;
  GObj* p = f.AddFreePoint();
  GObj* first = f.AddMidpoint(p);
  // With p as both its parents, this segment stands twice in p's list of children, and a removal
  // that stopped at the first match would leave one entry behind.
  GObj* twice = f.Add(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {p, p});
  GObj* last = f.AddMidpoint(p);
  ASSERT_EQ(FixtureSketch::ChildrenOf(p), (std::vector<GObj*>{first, twice, twice, last}));
  uint32_t changes = f.sketch()->changeCounter;

  UnlinkFromParents(twice);
  EXPECT_EQ(FixtureSketch::ChildrenOf(p), (std::vector<GObj*>{first, last}));
  uint32_t count = 0;
  ListCount(twice->parents, &count);
  // Only the parents' side is cut: the segment still lists p twice. Dropping both entries counts
  // as a single change.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(f.sketch()->changeCounter, changes + 1);
}

TEST(ObjectListTest, DestroyingAnObjectLeavesNoReferenceToIt) {
  FixtureSketch f;
  GObj* p = f.AddFreePoint();
  GObj* q = f.AddFreePoint();
  GObj* s = f.AddSegment(p, q);
  GObj* m = f.AddMidpoint(s);
  // Copied first, because m can no longer be read once it is destroyed; the handle must then lead
  // to null.
  ObjectHandle handle = m->handle;

  DestroyGObj(m, 1, 1);
  EXPECT_EQ(HandleTarget(handle), nullptr);
  EXPECT_TRUE(FixtureSketch::ChildrenOf(s).empty());
  EXPECT_EQ(f.ListOrder(), (std::vector<GObj*>{p, q, s}));
  EXPECT_EQ(f.RingOrder(DrawLayer::kPoints), (std::vector<GObj*>{p, q}));
  EXPECT_EQ(FixtureSketch::ChildrenOf(p), (std::vector<GObj*>{s}));
}

// Wherever objects are linked, the list-order keys sort them into list order once made good; appending
// alone never leaves them to be dealt again.
TEST(ObjectListTest, ListOrderKeysSortObjectsIntoListOrder) {
  struct Case {
    const char* name;
    int where;  // 0 appended, 1 at the front, 2 right behind the first object, 3 behind a random one, 4 moved
    bool staysInOrder;
  };
  for (const Case& c : {Case{"appended", 0, true}, Case{"front", 1, false}, Case{"behind the first", 2, false},
                        Case{"behind random objects", 3, false}, Case{"moved", 4, false}}) {
    SCOPED_TRACE(c.name);
    FixtureSketch f;
    std::vector<GObj*> made;
    uint32_t seed = 7;
    // A fixed seed makes the sequence the same in every run, so a failure can be repeated. The low
    // 8 bits are dropped because the low bits of such a generator repeat after short periods.
    auto next = [&seed](size_t n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<size_t>((seed >> 8) % n);
    };
    for (int i = 0; i < 400; ++i) {
      GObj* object = FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      GObj* after = kGObjUnlinked;
      if (!made.empty() && c.where == 1) after = nullptr;
      if (!made.empty() && c.where == 2) after = f.sketch()->firstObject;
      if (!made.empty() && c.where == 3) after = made[next(made.size())];
      InsertIntoObjectList(object, after);
      made.push_back(object);
    }
    if (c.where == 4) {
      for (int i = 0; i < 400; ++i) {
        NumberObjectsInOrder();
        GObj* object = made[next(made.size())];
        // Every odd round aims at the same object, so that many objects are pushed into one spot,
        // while the even rounds spread over the list. An object cannot be put behind itself, so
        // equal picks are skipped.
        GObj* other = i % 2 ? made[0] : made[next(made.size())];
        if (object != other) MoveObjectAfter(object, other);
      }
    }
    // Checked before EnsureListOrder, which would hide a stale order. The other cases may be stale
    // at this point, so nothing is claimed for them.
    if (c.staysInOrder) {
      EXPECT_EQ(f.sketch()->listOrderStale, 0);
    }
    EnsureListOrder(f.sketch());
    EXPECT_EQ(f.sketch()->listOrderStale, 0);
    std::vector<GObj*> sorted = made;
    // The input is in creation order, which for insertion at the front is nearly the reverse of
    // the list, so the sort has real work to do.
    SortInListOrder(sorted.data(), sorted.size());
    EXPECT_EQ(sorted, f.ListOrder());
    // Removing objects keeps the rest in order.
    for (size_t i = 0; i < made.size(); i += 3) RemoveFromObjectList(made[i]);
    std::vector<GObj*> kept;
    for (size_t i = 0; i < made.size(); ++i) {
      if (i % 3) kept.push_back(made[i]);
    }
    // The keys are not made good again after the removals: taking out every third object must
    // leave the remaining keys in order by themselves.
    SortInListOrder(kept.data(), kept.size());
    EXPECT_EQ(kept, f.ListOrder());
    for (size_t i = 0; i < made.size(); i += 3) DestroyGObj(made[i], 0, 1);
  }
}

}  // namespace

// An iterated image draws in its first parent's layer, except that images of points go one layer below
// the points so the points stay on top.
TEST(ParentObjectAt, IteratedImagesTakeTheirLayerFromTheirFirstParent) {
  vmrtest::FixtureSketch fixture;
  GObj* a = fixture.AddFreePoint();
  GObj* b = fixture.AddFreePoint();
  GObj* segment = fixture.AddSegment(a, b);
  GObj* pointImage = fixture.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {a, b});
  // The second parent is a point, so a layer taken from any parent but the first would show up
  // below.
  GObj* segmentImage =
      fixture.Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {segment, a});

  EXPECT_EQ(ParentObjectAt(pointImage, 0), a);
  EXPECT_EQ(ParentObjectAt(pointImage, 1), b);
  // An index past the last parent, or a negative one, gives null, so callers can walk the parents
  // until null.
  EXPECT_EQ(ParentObjectAt(pointImage, 2), nullptr);
  EXPECT_EQ(ParentObjectAt(pointImage, -1), nullptr);
  EXPECT_EQ(DrawLayerOf(pointImage), DrawLayerOf(a) - 1);
  EXPECT_EQ(DrawLayerOf(segmentImage), DrawLayerOf(segment));
}
