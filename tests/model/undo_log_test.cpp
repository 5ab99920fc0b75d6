/*
 * Drives the undo log through recording, undoing, redoing and discarding steps, and compares the
 * page with the state each step should leave. Steps enter through the record functions, as
 * callbacks, or by hand: NewUndoEntry, one write per record through a moving cursor, then
 * CommitUndoEntry. ApplyUndoEntry(1) takes the newest step back and ApplyUndoEntry(0) repeats it;
 * 0 means done, 101 nothing left on that side, 100 a failure. An undone creation's object leaves
 * the page but lives on while its entry can return it, so leaving the page and being destroyed are
 * checked separately. Heap failures, callback logs and the clock outlive a test, so tests reset
 * those they use.
 */
#include "model/undo_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "platform/time_stamp.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"

namespace undo_log_test {

using vmrtest::FixtureSketch;
using vmrtest::GeometryOf;

// Tests against the unlinked marker, not null. The object must still exist, so a destroyed one has
// to be looked up by its handle instead.
bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

// The assertion sits in a void helper, so a failure returns from here only and the calling test
// runs on.
void RecordCreation(GObj* object) {
  ASSERT_EQ(RecordSingleObjectUndo({kUndoConstruct, kUndoGenusFromSelection}, object, 0), 0);
}

// Everything of the page an undo step may change, objects named by handle.
std::string DumpPage(const FixtureSketch& f) {
  Sketch* s = f.sketch();
  std::string out = "list:";
  auto handles = [](const std::vector<GObj*>& objects) {
    std::vector<uint32_t> h;
    for (GObj* o : objects) h.push_back(o ? o->handle : 0);
    return h;
  };
  for (GObj* o : f.ListOrder()) {
    // Children are sorted because their order is not part of the state compared; parents below
    // keep their stored order, so two swapped parents would show as a difference.
    std::vector<uint32_t> children = handles(FixtureSketch::ChildrenOf(o));
    std::sort(children.begin(), children.end());
    out += " " + std::to_string(o->handle) + "/h" + std::to_string(o->hiddenState) + "/c";
    for (uint32_t c : children) out += std::to_string(c) + ",";
    uint32_t count = 0;
    const uint32_t* parents = ListElements(o->parents, &count);
    out += "/p";
    for (uint32_t i = 0; i < count; ++i) out += std::to_string(parents[i]) + ",";
  }
  for (uint32_t layer = 0; layer < kDrawLayerCount; ++layer) {
    out += " ring" + std::to_string(layer) + ":";
    for (uint32_t h : handles(f.RingOrder(layer))) out += std::to_string(h) + ",";
  }
  out += " sel:";
  for (GObj* o = s->selectionHead; o; o = o->nextSelected) out += std::to_string(o->handle) + ",";
  out += " hidden:" + std::to_string(s->hiddenCount);
  // The log positions go in as addresses, so two dumps agree only if the log stands at the very
  // same entries, not merely at similar ones.
  out += " undo:" + std::to_string(reinterpret_cast<uintptr_t>(s->undoPosition));
  out += " redo:" + std::to_string(reinterpret_cast<uintptr_t>(s->redoPosition));
  return out;
}

// Members are built in declaration order and destroyed in reverse, so the kinds are in place
// before the sketch exists and until it is gone.
class UndoLogTest : public ::testing::Test {
 protected:
  vmrtest::FixtureKinds kinds_;
  FixtureSketch f_;
};

// The log goes from a, b to a with b undone, then to a, c. Recording c has to destroy b, since no
// redo can reach it any more.
TEST_F(UndoLogTest, CommitAfterAnUndoDropsTheUndoneCreation) {
  GObj* a = f_.AddFreePoint();
  RecordCreation(a);
  GObj* b = f_.AddFreePoint();
  RecordCreation(b);
  // The handle is copied while b exists; after the drop the pointer may no longer be read.
  uint32_t bHandle = b->handle;

  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_FALSE(InPage(b));
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{a}));

  GObj* c = f_.AddFreePoint();
  RecordCreation(c);
  EXPECT_EQ(HandleTarget(bHandle), nullptr);  // the undone creation's object is destroyed
  // Nothing is left to redo by either route: the single step and the command both answer 101.
  EXPECT_EQ(ApplyUndoEntry(0), 101);
  EXPECT_EQ(UndoRedoCommand(kUndoRedoForward), 101);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_TRUE(f_.ListOrder().empty());
  // Both entries, c and a, are undone by now, so a third undo finds the start of the log and
  // changes nothing.
  EXPECT_EQ(ApplyUndoEntry(1), 101);
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{a}));
}

// A dialog's preview records steps of its own: the steps Undo took back wait aside meanwhile and come back
// when the log stands as it stood, and are dropped, as a new step drops them, when it moved on.
TEST_F(UndoLogTest, UndoneEntriesSetAsideComeBackOnlyToTheLogAsItStood) {
  GObj* a = f_.AddFreePoint();
  RecordCreation(a);
  GObj* b = f_.AddFreePoint();
  RecordCreation(b);
  const uint32_t bHandle = b->handle;
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  UndoEntry* const undone = f_.sketch()->redoPosition;
  ASSERT_NE(undone, nullptr);

  // Only the redo position is cleared here; the undone entries and b's object stay alive in the
  // returned value until RestoreRedoSide decides about them.
  RedoSideAside aside = SetRedoSideAside();
  EXPECT_EQ(f_.sketch()->redoPosition, nullptr);
  GObj* preview = f_.AddFreePoint();
  RecordCreation(preview);
  // Undoing the preview brings the undo position back to where it stood when the entries were set
  // aside, and DiscardRedoSide then removes the preview's own undone entry. Both steps come before
  // the restore.
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  DiscardRedoSide(f_.sketch());
  RestoreRedoSide(aside);
  EXPECT_EQ(f_.sketch()->redoPosition, undone);
  EXPECT_NE(HandleTarget(bHandle), nullptr);
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{a, b}));

  // Second round: b is undone and set aside again, but c's entry stays on the undo side, so the
  // restore must drop b rather than offer a redo that no longer fits.
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  aside = SetRedoSideAside();
  GObj* c = f_.AddFreePoint();
  RecordCreation(c);
  RestoreRedoSide(aside);
  EXPECT_EQ(HandleTarget(bHandle), nullptr) << "the undone creation's object is destroyed";
  EXPECT_EQ(ApplyUndoEntry(0), 101);
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{a, c}));
}

// Removing s would leave m without its parent, and no entry could bring m back, so m is destroyed
// with the undo. The redo then returns s alone.
TEST_F(UndoLogTest, UndoingACreationDestroysAChildGainedSince) {
  GObj* p = f_.AddFreePoint();
  GObj* q = f_.AddFreePoint();
  GObj* s = f_.AddSegment(p, q);
  RecordCreation(s);
  GObj* m = f_.AddMidpoint(s);  // not in the log
  uint32_t mHandle = m->handle;

  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(HandleTarget(mHandle), nullptr);
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{p, q}));
  EXPECT_TRUE(FixtureSketch::ChildrenOf(p).empty());
  EXPECT_TRUE(FixtureSketch::ChildrenOf(q).empty());
  // The parents of the removed segment are selected.
  EXPECT_NE(p->nextSelected, kGObjUnlinked);
  // Differing from the marker is what shows membership: the last selected object has a null link,
  // so a test for null would miss it.
  EXPECT_NE(q->nextSelected, kGObjUnlinked);

  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{p, q, s}));
  EXPECT_EQ(FixtureSketch::ChildrenOf(p), (std::vector<GObj*>{s}));
}

// The detached chain runs descendants first with p at its end, while the page needs parents first,
// so the undo cannot simply append the chain as it stands. Expected: a, b, other, p, then the two
// segments in either order.
TEST_F(UndoLogTest, UndoingADeletionReinsertsThePointBeforeItsSegments) {
  GObj* p = f_.AddFreePoint();
  GObj* a = f_.AddFreePoint();
  GObj* b = f_.AddFreePoint();
  GObj* s1 = f_.AddSegment(p, a);
  GObj* s2 = f_.AddSegment(p, b);
  GObj* other = f_.AddFreePoint();

  GObj* first = nullptr;
  GObj* last = nullptr;
  DetachGObjTree(p, &first, &last);
  std::vector<GObj*> chain;
  for (GObj* o = first; o; o = o->chainLink) chain.push_back(o);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain.back(), p);  // after its descendants
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{a, b, other}));
  ASSERT_EQ(RecordObjectsUndo({kUndoDelete, kUndoGenusFromSelection}, first, 0), 0);

  ASSERT_EQ(ApplyUndoEntry(1), 0);
  std::vector<GObj*> order = f_.ListOrder();
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order[3], p);
  EXPECT_TRUE((order[4] == s1 && order[5] == s2) || (order[4] == s2 && order[5] == s1));
  std::vector<GObj*> children = FixtureSketch::ChildrenOf(p);
  std::sort(children.begin(), children.end());
  std::vector<GObj*> expected{s1, s2};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(children, expected);

  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(f_.ListOrder(), (std::vector<GObj*>{a, b, other}));
}

// The saved position is a's entry. Undoing b returns to it; undoing a as well and recording c
// drops that entry, and from then on no position may match.
TEST_F(UndoLogTest, ReachingTheSavedPositionClearsModifiedUntilTheSavedEntryIsDropped) {
  GObj* a = f_.AddFreePoint();
  RecordCreation(a);
  Sketch* s = f_.sketch();
  s->savedPosition = s->undoPosition;  // as the writer does after a save
  GObj* b = f_.AddFreePoint();
  RecordCreation(b);
  EXPECT_NE(s->undoPosition, s->savedPosition);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(s->undoPosition, s->savedPosition);

  // Undo past the save, then record something else: the saved state can no longer be reached.
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  GObj* c = f_.AddFreePoint();
  RecordCreation(c);
  // Looks at c's entry, then at the start of the log, where the second undo has nothing to do. The
  // outdated saved position must match neither of them.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(s->undoPosition, s->savedPosition);
    ApplyUndoEntry(1);
  }
  EXPECT_NE(s->undoPosition, s->savedPosition);
}

// A clock whose counter (in milliseconds) moves on by one at every reading.
class SteppingClock final : public TimeStampClock {
 public:
  int64_t CounterFrequency() override { return 1000; }
  int64_t ReadCounter() override { return ++counter; }
  // Reads the time without moving it on; only ReadCounter makes time pass.
  uint32_t TickCount() override { return static_cast<uint32_t>(counter); }
  int64_t counter = 1000;
};

// Reports an interrupt at the check numbered escapeAt, counting from 1. Calls with other flags are
// not counted, because the comparison stops before the increment; the default of -1 is never
// reached.
class EscapeHost final : public vmrtest::RecordingHost {
 public:
  bool CheckUserInterrupt(uint32_t flags) override { return flags == 4 && ++checks == escapeAt; }
  int checks = 0;
  int escapeAt = -1;
};

TEST_F(UndoLogTest, RedoAllWaitsBetweenEntriesAndStopsOnEscape) {
  SteppingClock clock;
  TimeStampClock* previous = SetTimeStampClock(&clock);
  EscapeHost host;
  for (int i = 0; i < 5; ++i) RecordCreation(f_.AddFreePoint());
  ASSERT_EQ(UndoRedoCommand(kUndoRedoAll), 0);
  EXPECT_TRUE(f_.ListOrder().empty());

  int64_t start = clock.counter;
  ASSERT_EQ(UndoRedoCommand(kUndoRedoAll | kUndoRedoForward), 0);
  int64_t elapsed = clock.counter - start;
  EXPECT_EQ(f_.ListOrder().size(), 5u);
  // Four waits of at least 50 ms give 4 x 50 = 200; a fifth would reach 250. Each reading of the
  // clock adds 1 ms, so the overhead has to stay below 50 readings.
  EXPECT_GE(elapsed, 200);  // a wait after each of the first four entries
  EXPECT_LT(elapsed, 250);  // and none after the last

  ASSERT_EQ(UndoRedoCommand(kUndoRedoAll), 0);
  // The full redo above has counted checks too, so the count starts again. The second check comes
  // after the second entry, which leaves two objects; stopping early still returns 0.
  host.checks = 0;
  host.escapeAt = 2;
  ASSERT_EQ(UndoRedoCommand(kUndoRedoAll | kUndoRedoForward), 0);
  EXPECT_EQ(f_.ListOrder().size(), 2u);
  // The stepping clock is a local object and must not stay installed once the test returns.
  SetTimeStampClock(previous);
}

// The static vector keeps one address for the whole run, so that address can also serve as the
// callback's data and be compared in LogOperation.
std::vector<int>& CallbackLog() {
  static std::vector<int> log;
  return log;
}
void LogOperation(void* data, int operation, UndoTemplateArgument*) {
  CallbackLog().push_back(operation);
  EXPECT_EQ(data, &CallbackLog());
}

// The second argument tells whether the action is still to be carried out: with 1 a successful
// push calls the callback at once with 3, with 0 it does not. Steps heard are 3 for doing or
// redoing, 2 for undoing, 0 for being dropped while undone and 1 for being dropped while done.
TEST_F(UndoLogTest, CallbacksHearEveryStepOfTheirEntry) {
  CallbackLog().clear();
  SetEngineHeapFailures(0, -1);
  EXPECT_EQ(PushUndoCallback(LogOperation, 0, &CallbackLog()), 0);
  EXPECT_EQ(PushUndoCallback(LogOperation, 1, &CallbackLog()), 0);
  SetEngineHeapFailures(0, 0);
  // A push that fails returns 0 but still tells the callback that its data is finished with: 1 for
  // the action already done, 0 for the one never carried out.
  EXPECT_EQ(CallbackLog(), (std::vector<int>{1, 0}));

  CallbackLog().clear();
  ASSERT_EQ(PushUndoCallback(LogOperation, 1, &CallbackLog()), 1);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  RecordCreation(f_.AddFreePoint());  // drops the undone callback entry
  ASSERT_EQ(PushUndoCallback(LogOperation, 0, &CallbackLog()), 1);
  DiscardUndoLog();
  // Traced: the first push does the action (3), the undo takes it back (2), the new record drops
  // it undone (0), and discarding the log drops the second callback in its done state (1).
  EXPECT_EQ(CallbackLog(), (std::vector<int>{3, 2, 0, 1}));
}

std::vector<std::pair<int, int>>& RecordLog() {
  static std::vector<std::pair<int, int>> log;
  return log;
}
void LogRecord(void* data, int operation, UndoTemplateArgument*) {
  RecordLog().push_back({*static_cast<int*>(data), operation});
}

TEST_F(UndoLogTest, SeveralCallbacksMakeOneEntryAndEachHearsItsSteps) {
  // The log holds pointers into this local array, so DiscardUndoLog has to run before the test
  // returns.
  int records[3] = {1, 2, 3};
  void* data[3] = {&records[0], &records[1], &records[2]};
  RecordLog().clear();
  SetEngineHeapFailures(0, -1);
  EXPECT_EQ(PushUndoCallbacks(LogRecord, 0, data, 3), 0);
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(RecordLog(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));

  RecordLog().clear();
  ASSERT_EQ(PushUndoCallbacks(LogRecord, 0, data, 3), 1);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(ApplyUndoEntry(1), 101) << "one entry";
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  DiscardUndoLog();
  // Three rounds: undo (2), redo (3), discard (1). The records are called in the same order each
  // time; the undo does not reverse them.
  EXPECT_EQ(RecordLog(),
            (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {1, 1}, {2, 1}, {3, 1}}));
}

// Without the text code's expander the menu text keeps the template's own words only.
TEST_F(UndoLogTest, MenuTextWithoutTheTextCodeLeavesTheEscapesOut) {
  GObj* p = f_.AddFreePoint();
  ASSERT_EQ(RecordSingleObjectUndo({kUndoConstruct, kUndoGenusFromSelection, 1}, p, 0), 0);
  // The text is rewritten in place. The three escapes yield nothing, the spaces before and between
  // them remain, hence two at the end, and the bar with what follows it is cut.
  char16_t buffer[256] = u"&Undo ^A^B ^C|b";
  UndoMenuText(buffer, kUndoCommand);
  EXPECT_EQ(std::u16string(buffer), u"&Undo  ");
}

TEST_F(UndoLogTest, AGeometrySnapshotSwapsBackAndRecomputesTheDescendants) {
  GObj* p = f_.AddFreePoint();
  GObj* q = f_.AddFreePoint();
  vmrtest::SetPointPosition(q, 20, 0);
  GObj* s = f_.AddSegment(p, q);
  GObj* m = f_.AddMidpoint(s);
  RecomputeAllObjects(0);
  ASSERT_EQ(GeometryOf(m).x1, 10);

  // The action moved p from (0, 0) to (10, 0); the snapshot keeps the old geometry.
  vmrtest::FixtureGeometry old = GeometryOf(p);
  uint8_t* cursor = nullptr;
  // Two records: a list of one object, 4 bytes, and the geometry block. The size covers contents
  // only; the record headers come with the record count.
  UndoEntry* entry = NewUndoEntry({kUndoAnimate, kUndoNoGenus}, 2, 4 + sizeof old, &cursor);
  ASSERT_NE(entry, nullptr);
  p->chainLink = nullptr;
  WriteUndoObjectList(p, kUndoAnimate, &cursor, 1);
  // A record header holds the kind in its top 8 bits and the content size in the low 24. The list
  // writer has moved the cursor past its own record, so this block follows directly.
  uint32_t header = (uint32_t{kUndoGeometryBlock} << 24) | sizeof old;
  std::memcpy(cursor, &header, 4);
  std::memcpy(cursor + 4, &old, sizeof old);
  vmrtest::SetPointPosition(p, 10, 0);
  RecomputeDependents(p);
  CommitUndoEntry(entry, 0);
  ASSERT_EQ(GeometryOf(m).x1, 15);

  vmrtest::FixtureComputeLog().clear();
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(GeometryOf(p).x1, 0);
  // The midpoint lies at (0 + 20) / 2 = 10 with the old p and at (10 + 20) / 2 = 15 with the moved
  // one.
  EXPECT_EQ(GeometryOf(m).x1, 10);
  // p gets its geometry from the snapshot and is not computed; only its descendants are, the
  // segment before the midpoint that reads it.
  EXPECT_EQ(vmrtest::FixtureComputeLog(), (std::vector<const GObj*>{s, m}));
  // The undo has exchanged the two geometries, so the same entry now holds the moved one for the
  // redo.
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(GeometryOf(p).x1, 10);
  EXPECT_EQ(GeometryOf(m).x1, 15);
}

// Fills the list heap while the C heap refuses to grow it; the lists are returned.
std::vector<ListOffset> ExhaustListHeap() {
  std::vector<ListOffset> lists;
  // Failures are still switched on when this returns; the caller ends them and frees the lists.
  SetEngineHeapFailures(0, -1);
  for (ListOffset list = 0; ListHeapAlloc(2, &list, 0);) lists.push_back(list);
  return lists;
}

// The undo must put s back into q's children list, which has no room left and cannot grow. With k
// hide records beside the deletion, whatever was already applied has to be reversed.
TEST_F(UndoLogTest, AFailureAtAnyRecordLeavesThePageAsItWasAndARetryWorks) {
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    FixtureSketch f;
    vmrtest::RecordingHost host;
    // Objects the entry hid, one per record before the failing one.
    std::vector<GObj*> hidden;
    for (int i = 0; i < k; ++i) {
      hidden.push_back(f.AddFreePoint());
      HideShowGObj(hidden.back(), kHiddenByUser, 0);
    }
    GObj* p = f.AddFreePoint();
    GObj* q = f.AddFreePoint();
    GObj* s = f.AddSegment(p, q);
    GObj* first = nullptr;
    GObj* last = nullptr;
    DetachGObjTree(p, &first, &last);
    uint32_t deleted = 0;
    for (GObj* o = first; o; o = o->chainLink) ++deleted;
    ASSERT_EQ(deleted, 2u);

    uint8_t* cursor = nullptr;
    // Each object takes 4 bytes: for k = 2 that is three records with 4 * (2 + 2) = 16 bytes of
    // contents.
    UndoEntry* entry = NewUndoEntry({kUndoDelete, kUndoNoGenus}, k + 1, 4 * (k + deleted), &cursor);
    ASSERT_NE(entry, nullptr);
    for (GObj* o : hidden) {
      o->chainLink = nullptr;
      WriteUndoObjectList(o, kUndoHide, &cursor, 1);
    }
    WriteUndoObjectList(first, kUndoDelete, &cursor, deleted);
    CommitUndoEntry(entry, 0);
    // q has gained two children since, which fill its children list.
    f.AddSegment(q, f.AddFreePoint());
    f.AddSegment(q, f.AddFreePoint());

    std::string before = DumpPage(f);
    std::vector<ListOffset> filler = ExhaustListHeap();
    EXPECT_EQ(ApplyUndoEntry(1), 100);
    SetEngineHeapFailures(0, 0);
    // The dump includes the log positions, so the failed entry must also still be next to undo,
    // which the retry below relies on.
    EXPECT_EQ(DumpPage(f), before);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, u"Memory");

    for (ListOffset& list : filler) ListHeapFree(&list);
    ASSERT_EQ(ApplyUndoEntry(1), 0);
    EXPECT_TRUE(InPage(p) && InPage(s));
    for (GObj* o : hidden) EXPECT_EQ(o->hiddenState, kShown);
    EXPECT_EQ(f.sketch()->hiddenCount, 0);
  }
}

// A random construction of 300 objects; a dozen points spread over it are deleted with everything that
// depends on them, as the Delete command does, and the deletion is undone. Every object comes back with its
// parents list and children as they were; the objects left keep their order, those put back follow them,
// each after its parents, and the dependents the children lists give are those a scan of the whole list
// finds. Redoing and undoing again leaves the page as the first undo did.
TEST_F(UndoLogTest, UndoingADeletionRestoresEveryRelationAndAParentFirstOrder) {
  // A fixed seed, and a plain remainder instead of a library distribution, give the same
  // construction with every standard library.
  std::mt19937 random(29);
  auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  std::vector<GObj*> points, segments, all;
  for (int i = 0; i < 300; ++i) {
    GObj* made = nullptr;
    if (points.size() < 2 || below(4) == 0) {
      made = f_.AddFreePoint();
      points.push_back(made);
    } else if (below(3) == 0 && !segments.empty()) {
      made = f_.AddMidpoint(segments[below(segments.size())]);
      points.push_back(made);
    } else {
      GObj* a = points[below(points.size())];
      GObj* b = points[below(points.size())];
      // A segment needs two different ends; such a round adds nothing, so the sketch may hold
      // fewer objects than there are rounds.
      if (a == b) continue;
      made = f_.AddSegment(a, b);
      segments.push_back(made);
    }
    all.push_back(made);
  }
  auto sortedChildren = [](GObj* o) {
    std::vector<GObj*> children = FixtureSketch::ChildrenOf(o);
    std::sort(children.begin(), children.end());
    return children;
  };
  auto parentsOf = [](const GObj* o) {
    uint32_t count = 0;
    const uint32_t* parents = ListElements(o->parents, &count);
    return std::vector<uint32_t>(parents, parents + count);
  };
  std::map<GObj*, std::pair<std::vector<uint32_t>, std::vector<GObj*>>> relations;
  for (GObj* o : all) relations[o] = {parentsOf(o), sortedChildren(o)};
  const std::vector<GObj*> before = f_.ListOrder();

  GObj* first = nullptr;
  GObj* last = nullptr;
  // Picks evenly spaced points: with 120 of them, indexes 0, 10, 20 up to 110. A point already
  // taken along as a descendant of an earlier one is skipped, and all calls extend the same chain,
  // which becomes one entry.
  for (size_t i = 0; i < 12; ++i) {
    GObj* point = points[i * points.size() / 12];
    if (InPage(point)) DetachGObjTree(point, &first, &last);
  }
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(RecordObjectsUndo({kUndoDelete, kUndoGenusFromSelection}, first, 0), 0);
  const std::vector<GObj*> left = f_.ListOrder();
  // More than 24 objects must be gone, so that the case covers dependents and not just the chosen
  // points.
  ASSERT_GT(before.size() - left.size(), 2 * 12u);
  std::vector<GObj*> kept;
  for (GObj* o : before) {
    if (InPage(o)) kept.push_back(o);
  }
  EXPECT_EQ(left, kept);

  ASSERT_EQ(ApplyUndoEntry(1), 0);
  const std::vector<GObj*> order = f_.ListOrder();
  ASSERT_EQ(order.size(), before.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), order.begin()));
  std::map<const GObj*, size_t> place;
  for (size_t i = 0; i < order.size(); ++i) place[order[i]] = i;
  for (GObj* o : all) {
    SCOPED_TRACE(testing::Message() << "object " << o->handle);
    EXPECT_EQ(parentsOf(o), relations[o].first);
    EXPECT_EQ(sortedChildren(o), relations[o].second);
    for (uint32_t parent : parentsOf(o)) EXPECT_LT(place[GObjOfHandle(parent)], place[o]);
  }
  for (GObj* start : all) {
    GObj* head = start;
    CollectDependents(&head, 1);
    std::vector<GObj*> collected;
    for (GObj* o = head; o; o = o->chainLink) collected.push_back(o);
    // One forward pass finds every dependent because parents come first, as checked above. The
    // break keeps an object with two collected parents from being added twice.
    std::vector<GObj*> scanned{start};
    for (size_t i = place[start] + 1; i < order.size(); ++i) {
      for (uint32_t parent : parentsOf(order[i])) {
        if (std::find(scanned.begin(), scanned.end(), GObjOfHandle(parent)) == scanned.end()) continue;
        scanned.push_back(order[i]);
        break;
      }
    }
    // Compares the order as well: the start object first, then its dependents in page order.
    EXPECT_EQ(collected, scanned) << "from " << start->handle;
  }

  const std::string undone = DumpPage(f_);
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(f_.ListOrder(), left);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(DumpPage(f_), undone);
}

}  // namespace undo_log_test
