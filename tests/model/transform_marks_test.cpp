/*
 * Checks how objects are marked as input for transformations. Slot marks live in the sketch's
 * markSlots, where several neighbouring slots can form one group; flag marks are a bit on each
 * object plus a count in the sketch. Tests set marks with MarkForTransform and compare the slots,
 * printed as text by Slots, with strings built by In and Empty. A complete mark reads as state 3,
 * and one whose object was deleted but may return as state 1. Recording services catch feedback
 * and dialog reports in the log of the running test. The deletion tests then step through the undo
 * log, where ApplyUndoEntry(1) undoes and ApplyUndoEntry(0) redoes.
 */
#include "model/transform_marks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"

namespace transform_marks_test {

using namespace MarkSlotIndex;
using vmrtest::FixtureSketch;

// What the marks told the kinds, the drawing code and the dialogs.
struct MarkLog {
  // Being in the set is the flag itself: SetWasMarked inserts or erases, and WasMarked looks the
  // system up.
  std::set<const GObj*> wasMarked;
  std::vector<std::pair<int32_t, std::vector<GObj*>>> feedback;
  std::vector<std::pair<int, int>> dialogReports;
};
// The service lambdas capture nothing, so they reach the log through this pointer. It is set only
// while a TransformMarksTest exists; calling them at another time would dereference null.
MarkLog* gLog = nullptr;

MarkServiceOps RecordingMarkServices() {
  MarkServiceOps ops{};
  ops.WasMarked = [](const GObj* system) { return gLog->wasMarked.count(system) ? 1 : 0; };
  ops.SetWasMarked = [](GObj* system, int marked) {
    if (marked) {
      gLog->wasMarked.insert(system);
    } else {
      gLog->wasMarked.erase(system);
    }
  };
  ops.MakeMarkRecord = [](GObj* const* objects, int32_t kind) {
    // Reads three entries whatever the kind, so the caller's array must hold at least three;
    // unused ones are logged as they come.
    gLog->feedback.push_back({kind, {objects[0], objects[1], objects[2]}});
  };
  return ops;
}

InteractionServiceOps RecordingDialogs() {
  InteractionServiceOps ops{};
  ops.SetObjectMarkFlag = [](int index, int marked) { gLog->dialogReports.push_back({index, marked}); };
  return ops;
}

class TransformMarksTest : public ::testing::Test {
 protected:
  TransformMarksTest() { gLog = &log_; }
  ~TransformMarksTest() override { gLog = nullptr; }

  GObj* Point() { return f_.AddFreePoint(); }
  GObj* Measurement(GenusIndex genus) { return f_.Add(ObjClass::kMeasurement, Method::kMeasureAngle, genus); }
  // Builds a coordinate system on two axes, each with a point of its own. The first axis's point
  // serves as the origin, which TheMarkedSystemGivesItsOriginPoint relies on.
  GObj* System() {
    GObj* x = f_.Add(ObjClass::kAxis, Method::kAxisByUnitPoint, Genus::kAxis, {Point()});
    GObj* y = f_.Add(ObjClass::kAxis, Method::kAxisByUnitPoint, Genus::kAxis, {Point()});
    return f_.Add(ObjClass::kCoordinateSystem, Method::kCoordinateSystem, Genus::kCoordinateSystem, {x, y});
  }
  const MarkSlot& Slot(int i) const { return f_.sketch()->markSlots[i]; }
  // "object@state" per slot, "-" for an empty one.
  std::string Slots(int from, int to) const {
    std::string out;
    for (int i = from; i <= to; ++i) {
      const MarkSlot& s = Slot(i);
      // The state is printed for an empty slot too, so that "-1", a group start waiting for a
      // deleted member, differs from the "-0" of a slot that was never filled or has been cleared.
      out +=
          s.object ? std::to_string(s.object->handle) + "@" + std::to_string(s.state) : "-" + std::to_string(s.state);
      out += " ";
    }
    return out;
  }
  // The trailing space matches what Slots puts after each slot, so expected strings can simply be
  // joined with +.
  static std::string In(GObj* o, int state) { return std::to_string(o->handle) + "@" + std::to_string(state) + " "; }
  static std::string Empty(int count = 1) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "-0 ";
    return out;
  }

  MarkLog log_;
  // Declared before f_ so that the kinds outlive the sketch whose objects use them.
  vmrtest::FixtureKinds kinds_;
  FixtureSketch f_;
  // Declared after f_, so both installers are destroyed before the sketch is. By then the
  // destructor body has already set gLog to null.
  MarkServiceOpsInstaller marks_{RecordingMarkServices()};
  InteractionServiceOpsInstaller dialogs_{RecordingDialogs()};
};

TEST_F(TransformMarksTest, ThreePointsMarkAnAngleThatAMeasurementReplaces) {
  GObj* a = Point();
  GObj* b = Point();
  GObj* c = Point();
  // The last argument asks for feedback. Only the third of these marks passes 1, which is why the
  // log holds a single record afterwards.
  ASSERT_EQ(MarkForTransform(kAngleFirstPoint, a, nullptr, 0), 1);
  ASSERT_EQ(MarkForTransform(kAngleVertex, b, nullptr, 0), 1);
  EXPECT_FALSE(IsMarkSet(kAngleVertex)) << "the group is not complete yet";
  ASSERT_EQ(MarkForTransform(kAngleLastPoint, c, nullptr, 1), 1);
  // Slot 5 is the start of the group and repeats its first member, a; slots 6 to 8 hold the three
  // points themselves.
  EXPECT_EQ(Slots(5, 8), In(a, 3) + In(a, 3) + In(b, 3) + In(c, 3));
  EXPECT_TRUE(IsMarkSet(kAngleVertex));
  EXPECT_EQ(GetMarkedObject(kAngleByPoints, 0), b) << "an angle of three points gives its vertex";
  ASSERT_EQ(log_.feedback.size(), 1u);
  // The kind is the number of the slot just marked, 8 for the last point, and the objects are the
  // whole group in slot order.
  EXPECT_EQ(log_.feedback[0], (std::pair<int32_t, std::vector<GObj*>>{8, {a, b, c}}));
  ASSERT_FALSE(log_.dialogReports.empty());
  // Dialog indexes are slot numbers less 2.
  EXPECT_EQ(log_.dialogReports.back(), (std::pair<int, int>{kAngleByPoints - 2, 1}));

  GObj* angle = Measurement(Genus::kAngleMeasurement);
  GObj* other = Point();
  ASSERT_EQ(MarkForTransform(kAngleMeasurement, angle, other, 1), 1);
  // The angle measurement belongs to the same family as the three points, so marking it empties
  // their whole group, and the points lose their in-slot bit.
  EXPECT_EQ(Slots(5, 8), Empty(4));
  EXPECT_EQ(Slots(12, 12), In(angle, 3));
  for (GObj* p : {a, b, c}) EXPECT_EQ(p->markBits & kMarkBitInSlot, 0u);
  EXPECT_NE(angle->markBits & kMarkBitInSlot, 0u);
  EXPECT_EQ(log_.feedback.back().second[0], other) << "the other object is shown first";
}

TEST_F(TransformMarksTest, ARatioMeasurementClearsTheOtherRatiosButKeepsAnAngle) {
  GObj* angle = Measurement(Genus::kAngleMeasurement);
  ASSERT_EQ(MarkForTransform(kAngleMeasurement, angle, nullptr, 0), 1);
  GObj* p = Point();
  GObj* q = Point();
  GObj* s1 = f_.AddSegment(p, q);
  GObj* s2 = f_.AddSegment(q, p);
  ASSERT_EQ(MarkForTransform(kRatioFirstStraight, s1, nullptr, 0), 1);
  ASSERT_EQ(MarkForTransform(kRatioSecondStraight, s2, nullptr, 0), 1);
  EXPECT_EQ(Slots(15, 17), In(s1, 3) + In(s1, 3) + In(s2, 3));
  // A three-point ratio replaces the segment ratio in its family.
  GObj* r[3] = {Point(), Point(), Point()};
  // Relies on the three ratio point slots being numbered in a row.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(MarkForTransform(kRatioFirstPoint + i, r[i], nullptr, 0), 1);
  EXPECT_EQ(Slots(15, 17), Empty(3));
  // A ratio of three points gives its third point, where an angle of three points gives its
  // second.
  EXPECT_EQ(GetMarkedObject(kRatioByPoints, 0), r[2]);

  GObj* ratio = Measurement(Genus::kValueMeasurement);
  ASSERT_EQ(MarkForTransform(kRatioMeasurement, ratio, nullptr, 0), 1);
  // Slots 14 to 21 are the ratio family: the measurement, then the segment group, then the point
  // group. Only slot 14 stays filled.
  EXPECT_EQ(Slots(14, 21), In(ratio, 3) + Empty(7));
  EXPECT_TRUE(IsMarkSet(kAngleMeasurement)) << "another family keeps its mark";
}

TEST_F(TransformMarksTest, DistancesFillBothSlotsFirstThenShiftAlong) {
  GObj* d1 = Measurement(Genus::kDistanceMeasurement);
  GObj* d2 = Measurement(Genus::kDistanceMeasurement);
  // The first slot is still empty, so one distance fills both slots even though only the second
  // was asked for.
  ASSERT_EQ(MarkForTransform(kSecondDistance, d1, nullptr, 0), 1);
  EXPECT_EQ(Slots(22, 23), In(d1, 3) + In(d1, 3));
  ASSERT_EQ(MarkForTransform(kSecondDistance, d2, nullptr, 0), 1);
  EXPECT_EQ(Slots(22, 23), In(d1, 3) + In(d2, 3));
  // Empties slot 22 alone. The in-slot bit belongs to the object and not to a slot, so d1 loses it
  // only because slot 23 has held d2 since the last mark.
  ClearMark(kFirstDistance);
  EXPECT_EQ(d1->markBits & kMarkBitInSlot, 0u) << "no slot holds it any more";
  EXPECT_NE(d2->markBits & kMarkBitInSlot, 0u);
}

TEST_F(TransformMarksTest, AGenusMismatchChangesNothing) {
  GObj* p = Point();
  GObj* q = Point();
  GObj* segment = f_.AddSegment(p, q);
  struct Case {
    int slot;
    GObj* object;
  };
  // Each pair offers an object of the wrong genus, such as a segment for the centre or a point for
  // the mirror. Feedback is requested, so an empty log shows that the refusal comes before any
  // drawing.
  for (Case c : {Case{kCentre, segment}, Case{kMirror, p}, Case{kAngleFirstStraight, p},
                 Case{kCoordinateSystem, segment}, Case{kFirstDistance, p}}) {
    EXPECT_EQ(MarkForTransform(c.slot, c.object, nullptr, 1), 0) << c.slot;
  }
  EXPECT_EQ(Slots(0, 24), Empty(kMarkSlotCount));
  EXPECT_TRUE(log_.feedback.empty());
}

TEST_F(TransformMarksTest, AFlagMarkCountsEachObjectOnce) {
  GObj* p = Point();
  GObj* q = Point();
  Sketch* s = f_.sketch();
  // The same offset serves as position in flagMarkCounts and as bit number in markBits.
  const int index = kFlagMarkCalculation - kFirstFlagMark;
  EXPECT_EQ(MarkForTransform(kFlagMarkCalculation, p, nullptr, 0), 1);
  EXPECT_EQ(MarkForTransform(kFlagMarkCalculation, p, nullptr, 0), 1);
  EXPECT_EQ(MarkForTransform(kFlagMarkCalculation, q, nullptr, 0), 1);
  // Three calls but two objects: marking p again finds its bit already set and must not raise the
  // count.
  EXPECT_EQ(s->flagMarkCounts[index], 2u);
  // An exact comparison, so it also shows that a flag mark does not set the in-slot bit.
  EXPECT_EQ(p->markBits, 1u << index);
  ClearMark(kFlagMarkCalculation);
  EXPECT_EQ(s->flagMarkCounts[index], 0u);
  EXPECT_EQ(p->markBits | q->markBits, 0u);
}

TEST_F(TransformMarksTest, DeletingAMarkedPointParksItsSlotUntilUndo) {
  GObj* a = Point();
  GObj* b = Point();
  GObj* c = Point();
  MarkForTransform(kAngleFirstPoint, a, nullptr, 0);
  MarkForTransform(kAngleVertex, b, nullptr, 0);
  MarkForTransform(kAngleLastPoint, c, nullptr, 0);
  GObj* first = nullptr;
  GObj* last = nullptr;
  // Takes b out of the sketch together with whatever depends on it, as a chain from first to last,
  // which is the form RecordObjectsUndo takes.
  DetachGObjTree(b, &first, &last);
  ASSERT_EQ(RecordObjectsUndo({kUndoDelete, kUndoGenusFromSelection}, first, 0), 0);
  // The states of the members are 3, 1 and 3, so the start drops to 1 and holds no object, while a
  // and c keep their slots for the undo.
  EXPECT_EQ(Slots(5, 8), "-1 " + In(a, 3) + In(b, 1) + In(c, 3)) << "the group start takes the smallest state";
  // The last point's own slot still has state 3; the answer comes from the group, which is
  // incomplete without its vertex.
  EXPECT_FALSE(IsMarkSet(kAngleLastPoint));

  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(Slots(5, 8), In(a, 3) + In(a, 3) + In(b, 3) + In(c, 3));
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(Slots(7, 7), In(b, 1)) << "redoing the deletion parks it again";
}

TEST_F(TransformMarksTest, DestroyingAMarkedObjectEmptiesItsGroup) {
  GObj* a = Point();
  GObj* b = Point();
  MarkForTransform(kVectorStart, a, nullptr, 0);
  MarkForTransform(kVectorEnd, b, nullptr, 0);
  ASSERT_TRUE(IsMarkSet(kVector));
  MarkForTransform(kFlagMarkSplitMerge, a, nullptr, 0);
  // Destroying is final, unlike a deletion recorded for undo: the slots go to state 0 instead of
  // being parked at 1, and b is released although it still exists.
  DestroyGObj(a, 1, 1);
  EXPECT_EQ(Slots(2, 4), Empty(3));
  EXPECT_EQ(b->markBits & kMarkBitInSlot, 0u);
  EXPECT_EQ(f_.sketch()->flagMarkCounts[0], 0u) << "its flag mark goes with it";
}

TEST_F(TransformMarksTest, DeletingTheMarkedCoordinateSystemMarksAnotherUntilUndo) {
  GObj* first = System();
  GObj* second = System();
  ASSERT_EQ(MarkForTransform(kCoordinateSystem, first, nullptr, 0), 1);
  GObj* chainFirst = nullptr;
  GObj* chainLast = nullptr;
  DetachGObjTree(first, &chainFirst, &chainLast);
  ASSERT_EQ(RecordObjectsUndo({kUndoDelete, kUndoGenusFromSelection}, chainFirst, 0), 0);
  // The other system takes over at once, so the slot is not parked as it would be if the deleted
  // system were the only one.
  EXPECT_EQ(Slots(24, 24), In(second, 3));
  EXPECT_EQ(first->markBits & kMarkBitInSlot, 0u);

  ASSERT_EQ(ApplyUndoEntry(1), 0);
  // Undoing must also push second out of the slot it took over, or two systems would carry the
  // in-slot bit.
  EXPECT_EQ(Slots(24, 24), In(first, 3));
  EXPECT_EQ(second->markBits & kMarkBitInSlot, 0u);
}

// The deleted current system leaves with no other to take over; a system made afterwards (as a plot makes
// one) takes the slot. Undoing both gives the slot back to the first, redoing both to the second.
TEST_F(TransformMarksTest, ADeletedSystemTakesTheSlotBackFromASystemMadeAfterIt) {
  GObj* first = System();
  ASSERT_EQ(MarkForTransform(kCoordinateSystem, first, nullptr, 0), 1);
  GObj* chainFirst = nullptr;
  GObj* chainLast = nullptr;
  DetachGObjTree(first, &chainFirst, &chainLast);
  ASSERT_EQ(RecordObjectsUndo({kUndoDelete, kUndoGenusFromSelection}, chainFirst, 0), 0);
  EXPECT_EQ(Slots(24, 24), In(first, 1));

  GObj* second = System();
  // Ends the chain here, so that the undo entry covers this one object.
  second->chainLink = nullptr;
  ASSERT_EQ(RecordObjectsUndo({kUndoConstruct, kUndoGenusFromSelection}, second, 0), 0);
  ASSERT_EQ(MarkForTransform(kCoordinateSystem, second, nullptr, 0), 1);

  // Undo runs backwards: the first call takes back the making of second, the next one the deletion
  // of first.
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(Slots(24, 24), In(first, 3)) << "undoing the deletion marks the first system again";
  EXPECT_NE(first->markBits & kMarkBitInSlot, 0u);

  // Redo runs in the original order: first is deleted again, then second is made again and must
  // end up in the slot.
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(Slots(24, 24), In(second, 3)) << "redoing the making marks the second one again";
}

TEST_F(TransformMarksTest, TheMarkedSystemGivesItsOriginPoint) {
  GObj* system = System();
  // The parent of a system at index 0 is its first axis, and the parent of that axis at index 0 is
  // its point.
  GObj* origin = ParentObjectAt(ParentObjectAt(system, 0), 0);
  ASSERT_EQ(MarkForTransform(kCoordinateSystem, system, nullptr, 0), 1);
  EXPECT_EQ(GetMarkedObject(kCoordinateSystem, 0), origin);
  origin->hiddenState = kHiddenByUser;
  EXPECT_EQ(GetMarkedObject(kCoordinateSystem, 0), nullptr) << "hidden beyond the allowance";
  EXPECT_EQ(GetMarkedObject(kCoordinateSystem, 1), origin);
}

TEST_F(TransformMarksTest, TheSystemFinderPrefersShownSystemsWithMatchingAxes) {
  GObj* hidden = System();
  GObj* shown = System();
  hidden->hiddenState = kHiddenByUser;
  // Hiding the axes as well is what makes this system count as hidden; hiding the system alone is
  // not enough, as the next one shows.
  for (int i = 0; i < 2; ++i) ParentObjectAt(hidden, i)->hiddenState = kHiddenByUser;
  shown->hiddenState = kHiddenByUser;  // its axes are shown: it still counts as shown
  EXPECT_EQ(FindMarkedObject(1, 0, 0, 0, nullptr, 0, 0, 0), shown);
  int made = 0;
  // This call may create a system and would report so in made. An existing one is found, so made
  // stays 0, but the system found gets marked.
  EXPECT_EQ(FindMarkedObject(1, 0, 0, 1, &made, 0, 0, 0), shown);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(IsMarkSet(kCoordinateSystem));
  // The shown system holds the mark by now, so passing it over leaves only the hidden one.
  EXPECT_EQ(FindMarkedObject(1, 0, 0, 0, nullptr, 1, 0, 0), hidden) << "ignoring the mark finds another";
}

TEST_F(TransformMarksTest, TheDefaultCentreIsThePointNearestTheMiddleAndGetsMarked) {
  GObj* far = Point();
  GObj* near = Point();
  GObj* hiddenNearest = Point();
  vmrtest::GeometryOf(far) = {300, 300, 0, 0};
  vmrtest::GeometryOf(near) = {110, 90, 0, 0};
  // Measured from this position, near is about 14 away and far about 283. The hidden point would
  // win on distance alone.
  vmrtest::GeometryOf(hiddenNearest) = {100, 100, 0, 0};
  hiddenNearest->hiddenState = kHiddenByUser;
  EXPECT_EQ(FindTransformReference(0), near) << "shown points come first";
  EXPECT_EQ(Slots(0, 0), In(near, 3));
  // Finding a default marks it and shows feedback just as an explicit mark would.
  ASSERT_EQ(log_.feedback.size(), 1u);
  EXPECT_EQ(log_.feedback[0].first, kCentre);
  EXPECT_EQ(FindTransformReference(1), near) << "a marked centre wins";
}

}  // namespace transform_marks_test
