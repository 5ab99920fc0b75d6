/*
 * Exercises a sketch from creation to destruction, along with two program-wide selections: the
 * current sketch, which brings its list heap with it, and the active sketch, which brings its
 * document. The fixture remembers the sketches made through Make and destroys them after the test.
 * Some tests switch the current sketch and compare CurrentListHeap with savedListHeap to see the
 * heap change hands. Others make engine allocations fail, or build objects in a FixtureSketch,
 * which has its own current sketch. Selections and heap failures outlive a single call, so a test
 * has to undo what it sets.
 */
#include "model/sketch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "tests/support/fixture_sketch.h"

namespace sketch_test {

// Leaves no sketch current or active, whatever a test did.
class SketchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (Sketch* sketch : sketches_) DestroySketch(sketch);
    SetCurrentSketch(nullptr, nullptr);
    // TearDown never deactivates a sketch itself, so this holds only because DestroySketch clears
    // the active selection along with the sketch.
    EXPECT_EQ(ActiveSketch(), nullptr);
  }
  Sketch* Make(SketchDocument* document = nullptr) {
    Sketch* sketch = NewSketch(document);
    EXPECT_NE(sketch, nullptr);
    sketches_.push_back(sketch);
    return sketch;
  }
  // Forgets the sketch before destroying it; otherwise TearDown would destroy it a second time.
  void Destroy(Sketch* sketch) {
    std::erase(sketches_, sketch);
    DestroySketch(sketch);
  }
  std::vector<Sketch*> sketches_;
};

// Gives a distinct non-null pointer for each small positive n, for example 0x3000 for 3. There is
// no document behind it, so it may be compared but never dereferenced.
SketchDocument* FakeDocument(int n) { return reinterpret_cast<SketchDocument*>(static_cast<uintptr_t>(0x1000 * n)); }

TEST_F(SketchTest, HeapBaseFollowsTheSketchThroughNoneAndAMove) {
  Sketch* a = Make();
  Sketch* b = Make();
  SetCurrentSketch(a, nullptr);
  ListHeap* firstBlock = CurrentListHeap();
  ASSERT_EQ(firstBlock, a->savedListHeap);

  // A list larger than the first block makes the heap grow, which may move it.
  ListOffset big = 0;
  ASSERT_EQ(ListHeapAllocList(3000, &big, 3000), 1);
  ListOffset small = 0;
  ASSERT_EQ(ListHeapAppend(&small, 0xABCD), 1);
  // Read again after the allocations, because firstBlock may point to a block that growth has
  // replaced.
  ListHeap* grown = CurrentListHeap();
  ASSERT_GT(grown->totalBytes, kNewListHeapBytes);

  // Starts as the wrong sketch, so that finding a in it proves the call wrote the previous
  // selection.
  Sketch* previous = b;
  SetCurrentSketch(nullptr, &previous);
  EXPECT_EQ(previous, a);
  EXPECT_EQ(CurrentListHeap(), nullptr);
  // Deselecting a stores the grown heap's address back in it. Without that, selecting a again
  // would bring back the address from before the growth.
  EXPECT_EQ(a->savedListHeap, grown);

  SetCurrentSketch(b, nullptr);
  EXPECT_EQ(CurrentListHeap(), b->savedListHeap);
  SetCurrentSketch(a, &previous);
  EXPECT_EQ(previous, b);
  EXPECT_EQ(CurrentListHeap(), grown);
  // The offset was handed out before the switches and still finds its element, since it is
  // resolved against whichever heap is current.
  EXPECT_EQ(ListElementAt(small, 0), 0xABCDu);
}

TEST_F(SketchTest, CurrentIsActiveFollowsBothSelections) {
  Sketch* a = Make(FakeDocument(1));
  Sketch* b = Make(FakeDocument(2));
  SetCurrentSketch(a, nullptr);
  ActivateCurrentSketch();
  EXPECT_EQ(ActiveSketch(), a);
  EXPECT_EQ(ActiveDocument(), FakeDocument(1));
  EXPECT_EQ(CurrentIsActive(), 1);

  // Selecting b changes only the current sketch; a stays active, so the two now differ.
  SetCurrentSketch(b, nullptr);
  EXPECT_EQ(CurrentDocument(), FakeDocument(2));
  EXPECT_EQ(CurrentIsActive(), 0);
  SetCurrentSketch(a, nullptr);
  EXPECT_EQ(CurrentIsActive(), 1);
  SetCurrentSketch(nullptr, nullptr);
  EXPECT_EQ(CurrentDocument(), nullptr);
  EXPECT_EQ(CurrentIsActive(), 0);

  Destroy(a);
}

TEST_F(SketchTest, DestroyingTheActiveSketchLeavesNoneActive) {
  Sketch* a = Make(FakeDocument(1));
  Sketch* b = Make(FakeDocument(2));
  SetCurrentSketch(a, nullptr);
  ActivateCurrentSketch();

  // Not current while destroyed: the sketch that was current comes back.
  SetCurrentSketch(b, nullptr);
  Destroy(a);
  EXPECT_EQ(ActiveSketch(), nullptr);
  EXPECT_EQ(ActiveDocument(), nullptr);
  EXPECT_EQ(CurrentSketch(), b);
  EXPECT_EQ(CurrentListHeap(), b->savedListHeap);
  EXPECT_EQ(CurrentIsActive(), 0);

  // Current while destroyed: none is current afterwards.
  ActivateCurrentSketch();
  Destroy(b);
  EXPECT_EQ(ActiveSketch(), nullptr);
  EXPECT_EQ(CurrentSketch(), nullptr);
  EXPECT_EQ(CurrentListHeap(), nullptr);
  // Both selections are null and therefore equal, yet the answer is 0: having no sketch does not
  // count as being active.
  EXPECT_EQ(CurrentIsActive(), 0);
}

TEST_F(SketchTest, NewSketchStartsDirtyEverywhereAndIdle) {
  Sketch* current = Make();
  SetCurrentSketch(current, nullptr);
  Sketch* s = Make(FakeDocument(3));
  // Making a sketch must hand the selection back to the sketch that was current before.
  EXPECT_EQ(CurrentSketch(), current);
  EXPECT_EQ(s->document, FakeDocument(3));

  EXPECT_EQ(std::memcmp(&s->dirtyRect, &kWholeSketchRect16, sizeof(Rect16)), 0);
  EXPECT_TRUE(RectIsEmpty(s->traceRect));
  EXPECT_TRUE(RectIsEmpty(s->paintRect));
  EXPECT_EQ(s->firstObject, nullptr);
  EXPECT_EQ(s->hiddenCount, 0);
  EXPECT_EQ(s->tick.task.active, 0);
  // The tick record points back to its own sketch, so code that is given only the record can reach
  // the sketch.
  EXPECT_EQ(s->tick.sketch, s);
  // One centimetre, the built-in distance unit, at 96 pixels per inch.
  EXPECT_DOUBLE_EQ(s->transformParams.distance[0], 96 / 2.54);
  EXPECT_DOUBLE_EQ(s->transformParams.distance[1], 96 / 2.54);
  EXPECT_EQ(s->transformParams.angle[0], 1.5707963267948966);
  EXPECT_EQ(s->transformParams.ratio[0], 1.0);
  EXPECT_EQ(s->transformParams.ratio[1], 2.0);
}

TEST_F(SketchTest, TransformationDistancesAreOneUnitOfTheApplicationsDistanceUnit) {
  struct Case {
    int32_t unit;
    int32_t resolution;
    double distance;
  };
  // One centimetre at 127 pixels per inch is 127 / 2.54 = 50 pixels, and one inch at 120 is 120.
  // Unit 0 is expected to give 100 at a resolution of 96.
  const Case cases[] = {{0, 96, 100.0}, {1, 127, 50.0}, {2, 120, 120.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    EngineDefaults defaults = EngineDefaultsRecord();
    defaults.preferences.documentPreferences.distanceUnit = c.unit;
    defaults.preferences.screenResolution = c.resolution;
    // Has to be in place before Make, because the distances are checked as NewSketch left them.
    EngineDefaultsInstaller unit(defaults);
    Sketch* s = Make();
    EXPECT_DOUBLE_EQ(s->transformParams.distance[0], c.distance);
    EXPECT_DOUBLE_EQ(s->transformParams.distance[1], c.distance);
    Destroy(s);
  }
}

TEST_F(SketchTest, NewSketchOutOfMemoryLeavesNothing) {
  // The record fails; then the list-heap block after it (the record is freed again: the leak check sees).
  for (int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    SetEngineHeapFailures(skip, -1);
    Sketch* sketch = NewSketch(nullptr);
    // Failures are switched off before anything is checked, so that they cannot reach later
    // allocations.
    SetEngineHeapFailures(0, 0);
    EXPECT_EQ(sketch, nullptr);
  }
}

TEST_F(SketchTest, DestroySketchDestroysEveryObject) {
  // Allocated by hand so that the sketch can be destroyed in the middle of the test.
  auto* fixture = new vmrtest::FixtureSketch;
  GObj* a = fixture->AddFreePoint();
  GObj* b = fixture->AddFreePoint();
  GObj* ab = fixture->AddSegment(a, b);
  GObj* m = fixture->AddMidpoint(ab);
  GObj* on = fixture->AddPointOn(ab);
  // The handles are copied out first, because the objects may not be read once the fixture is
  // gone. Looking up a handle stays valid and gives null for a destroyed object.
  std::vector<ObjectHandle> handles = {a->handle, b->handle, ab->handle, m->handle, on->handle};
  delete fixture;  // destroys its sketch; the sanitizer build catches any read of a freed object
  for (ObjectHandle handle : handles) EXPECT_EQ(HandleTarget(handle), nullptr);
  EXPECT_EQ(CurrentSketch(), nullptr);
}

TEST_F(SketchTest, StopSketchActivityRemovesTheTickAndKeepsTheCurrentSketch) {
  Sketch* current = Make();
  Sketch* s = Make();
  SetCurrentSketch(current, nullptr);
  AddIdleTask(
      &s->tick.task, [](IdleTask*, int) { return 1; }, 0);
  ASSERT_EQ(s->tick.task.active, 1);

  StopSketchActivity(s);
  EXPECT_EQ(s->tick.task.active, 0);
  EXPECT_EQ(RunIdleTasks(), 0);  // the idle list is empty again
  // The stopped sketch was not the current one, so stopping it must leave both the selection and
  // its list heap as they were.
  EXPECT_EQ(CurrentSketch(), current);
  EXPECT_EQ(CurrentListHeap(), current->savedListHeap);
}

TEST_F(SketchTest, SetSketchName) {
  Sketch* s = Make();
  EXPECT_EQ(SetSketchName(u"Page A", s), 0);
  EXPECT_EQ(std::u16string_view(s->pageName), u"Page A");
  EXPECT_EQ(SetSketchName(u"", s), 0);
  ASSERT_NE(s->pageName, nullptr);
  EXPECT_EQ(s->pageName[0], u'\0');

  SetEngineHeapFailures(0, -1);
  int result = SetSketchName(u"Page B", s);
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(result, 100);
  // A failed rename does not keep the old name: "Page A" was replaced earlier, and now the sketch
  // has no name at all.
  EXPECT_EQ(s->pageName, nullptr);

  EXPECT_EQ(SetSketchName(u"Page C", s), 0);
  // A null name removes the stored one and counts as success.
  EXPECT_EQ(SetSketchName(nullptr, s), 0);
  EXPECT_EQ(s->pageName, nullptr);
}

TEST_F(SketchTest, PendingTableOverridesTheGenusOfPendingObjects) {
  vmrtest::FixtureSketch fixture;
  GObj* pending = fixture.AddFreePoint();
  GObj* other = fixture.AddFreePoint();
  PendingPair pairs[] = {{pending, Genus::kRay}};
  fixture.sketch()->pendingPairs = pairs;
  // With a count of 1, group 0 is the only valid index into the table; group 1 is already past its
  // end.
  fixture.sketch()->pendingCount = 1;

  struct Case {
    GObj* object;
    int32_t group;
    GenusIndex expected;
  };
  const Case cases[] = {
      {pending, 0, Genus::kRay},     // pending and listed
      {pending, -1, Genus::kPoint},  // not in a pending group
      {pending, 1, Genus::kPoint},   // group beyond the pending count
      {other, 0, Genus::kPoint},     // pending but not listed
  };
  for (const Case& c : cases) {
    c.object->pendingGroup = c.group;
    EXPECT_EQ(EffectiveGenus(c.object), c.expected);
  }
  // The table lives on this stack frame and goes away before the fixture does, so the objects and
  // the sketch must let go of it first.
  pending->pendingGroup = other->pendingGroup = -1;
  fixture.sketch()->pendingPairs = nullptr;
}

TEST_F(SketchTest, ActivePreferencesAndVisibleObjects) {
  EXPECT_EQ(ActivePreferences(), nullptr);
  EXPECT_EQ(HasVisibleObjects(), 0);

  vmrtest::FixtureSketch fixture;
  EXPECT_EQ(ActivePreferences(), &fixture.sketch()->preferences);
  // While this flag is set, the preferences come from the live program-wide record instead of the
  // sketch.
  fixture.sketch()->pendingDefaults = 1;
  EXPECT_EQ(ActivePreferences(), &LivePreferences().documentPreferences);
  fixture.sketch()->pendingDefaults = 0;

  GObj* hidden = fixture.AddFreePoint();
  HideShowGObj(hidden, kHiddenByUser, 0);
  GObj* undefined = fixture.AddFreePoint();
  undefined->defined = 0;
  // Neither point counts: one is hidden, the other is shown but undefined. The plain point added
  // next is enough to turn the answer to 1.
  EXPECT_EQ(HasVisibleObjects(), 0);
  fixture.AddFreePoint();
  EXPECT_EQ(HasVisibleObjects(), 1);
}

}  // namespace sketch_test
