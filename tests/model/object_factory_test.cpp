// Creating objects: reuse of equal constructions, styles, undo entries, batches and their roll-back.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/next_random.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"

namespace object_factory_test {

using vmrtest::DoubleList;
using vmrtest::FixtureSketch;
using vmrtest::HandleList;
using vmrtest::RecordingUndoLog;

// The members are built in the order written and destroyed in reverse, so kinds_ is ready before
// the sketch and outlives it. undo_ records the entries that the factory makes, and it can be told
// to refuse them, which drives the roll-back tests.
class ObjectFactoryTest : public ::testing::Test {
 protected:
  vmrtest::FixtureKinds kinds_;
  FixtureSketch fx_;
  RecordingUndoLog undo_;

  // The point comes from the fixture and not from the factory, so it adds no undo entry and the
  // counts in the tests cover just what Make does. It is recomputed at once, so that its children
  // find a valid position.
  GObj* Point(double x, double y) {
    GObj* p = fx_.AddFreePoint();
    vmrtest::SetPointPosition(p, x, y);
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  // Goes through NewGObj with undo recording on, so a creation leaves an entry of its own. The
  // status tells a new object from a reused one, which the returned pointer alone does not show.
  GObj* Make(ConstraintIndex method, std::initializer_list<GObj*> parents, uint16_t* status, ListOffset data = 0,
             int32_t hidden = kShown) {
    return NewGObj(hidden, method, HandleList(parents), nullptr, data, 1, 1, status);
  }
};

// A midpoint is fully determined by its segment, so asking again returns the existing object. The
// request must leave no trace: no undo entry, no further object in the list and no second child of
// the segment.
TEST_F(ObjectFactoryTest, SecondMidpointOfASegmentIsTheFirstAndRecordsNothing) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  // A value that is not expected as a result, so a status that was not written is noticed.
  uint16_t status = 99;
  GObj* segment = Make(Method::kSegment, {a, b}, &status);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(status, kCreatedNew);
  GObj* midpoint = Make(Method::kMidpoint, {segment}, &status);
  ASSERT_NE(midpoint, nullptr);
  EXPECT_EQ(status, kCreatedNew);
  ASSERT_EQ(undo_.entries().size(), 2u);
  EXPECT_EQ(undo_.entries()[1].label.actionIndex, kUndoConstruct);
  EXPECT_EQ(undo_.entries()[1].label.genusCode, 2 * 11 - 2);

  size_t objects = fx_.ListOrder().size();
  EXPECT_EQ(Make(Method::kMidpoint, {segment}, &status), midpoint);
  EXPECT_EQ(status, kReusedEqual);
  EXPECT_EQ(undo_.entries().size(), 2u);
  EXPECT_EQ(fx_.ListOrder().size(), objects);
  EXPECT_EQ(FixtureSketch::ChildrenOf(segment), std::vector<GObj*>{midpoint});
}

// For segments the order of the parents does not matter when looking for an equal one. The status
// still reports the reversal, because the returned object runs from a to b while the caller asked
// for b to a.
TEST_F(ObjectFactoryTest, SegmentBackwardsIsTheExistingSegmentReversed) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  uint16_t status = 99;
  GObj* ab = Make(Method::kSegment, {a, b}, &status);
  EXPECT_EQ(Make(Method::kSegment, {b, a}, &status), ab);
  EXPECT_EQ(status, kReusedReversed);
  EXPECT_EQ(undo_.entries().size(), 1u);
}

TEST_F(ObjectFactoryTest, ReusingAHiddenObjectShowsItAndRecordsTheShowing) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  uint16_t status = 0;
  GObj* segment = Make(Method::kSegment, {a, b}, &status);
  // Hiding directly adds no undo entry: of the two entries expected at the end, the first is the
  // creation and the second the showing.
  HideShowGObj(segment, kHiddenByUser, 0);
  SelectGObj(a);
  SelectGObj(b);

  EXPECT_EQ(Make(Method::kSegment, {a, b}, &status), segment);
  // The status combines two facts: an equal object was found, and it had to be shown. Showing it
  // must also lower the sketch's count of hidden objects, or that count would drift from the
  // objects' states.
  EXPECT_EQ(status, kReusedEqual | kReusedShownFlag);
  EXPECT_EQ(segment->hiddenState, kShown);
  EXPECT_EQ(fx_.sketch()->hiddenCount, 0);
  // Reuse of a visible object records nothing, but showing a hidden one changes the sketch and so
  // must be undoable. The entry keeps the previous selection as well.
  ASSERT_EQ(undo_.entries().size(), 2u);
  const RecordingUndoLog::Entry& entry = undo_.entries()[1];
  EXPECT_EQ(entry.label.actionIndex, kUndoShow);
  ASSERT_EQ(entry.records.size(), 2u);
  EXPECT_EQ(entry.records[0].type, kUndoShow);
  EXPECT_EQ(entry.records[0].objects, std::vector<GObj*>{segment});
  // The selection from its end (selected first) to its head.
  EXPECT_EQ(entry.records[1].type, kUndoPreviousSelection);
  EXPECT_EQ(entry.records[1].objects, (std::vector<GObj*>{a, b}));
}

// A change that cannot be undone must not stay. The new segment disappears from the sketch's list
// and from its parents' children, and the caller gets null.
TEST_F(ObjectFactoryTest, RefusedUndoEntryUndoesTheCreation) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  undo_.set_refuse(true);
  uint16_t status = 0;
  EXPECT_EQ(Make(Method::kSegment, {a, b}, &status), nullptr);
  EXPECT_EQ(fx_.ListOrder(), (std::vector<GObj*>{a, b}));
  EXPECT_TRUE(FixtureSketch::ChildrenOf(a).empty());

  undo_.set_refuse(false);
  GObj* segment = Make(Method::kSegment, {a, b}, &status);
  // The same rule for reuse: showing the hidden segment is taken back when its entry is refused,
  // both in the object's state and in the hidden count.
  HideShowGObj(segment, kHiddenByUser, 0);
  undo_.set_refuse(true);
  EXPECT_EQ(Make(Method::kSegment, {a, b}, &status), nullptr);
  EXPECT_EQ(segment->hiddenState, kHiddenByUser);
  EXPECT_EQ(fx_.sketch()->hiddenCount, 1);
}

// The colour depends on the kind of object: the segment takes slot 1 and the midpoint slot 0 of
// the sketch's preferences.
TEST_F(ObjectFactoryTest, NewObjectTakesItsColourSlotAndStyleWords) {
  fx_.sketch()->preferences.colourSlots[0] = 0x0000FF;
  fx_.sketch()->preferences.colourSlots[1] = 0x00FF00;
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  uint16_t status = 0;
  GObj* segment = Make(Method::kSegment, {a, b}, &status);
  GObj* midpoint = Make(Method::kMidpoint, {segment}, &status);
  EXPECT_EQ(segment->colour, 0x00FF00u);
  EXPECT_EQ(midpoint->colour, 0x0000FFu);
  // A point has no line style or weight of its own.
  EXPECT_EQ(midpoint->lineStyle, 2);
  EXPECT_EQ(midpoint->lineWeight, 1);
  EXPECT_EQ(midpoint->pendingGroup, -1);
  // kGObjUnlinked marks a link that is in no list. The new object is not selected, so its
  // selection link has that value; it is part of the sketch, so its list link must not.
  EXPECT_EQ(midpoint->nextSelected, kGObjUnlinked);
  EXPECT_NE(midpoint->next, kGObjUnlinked);
}

// This method takes its style from its parent instead of the preferences. The values set on p are
// copied at creation.
TEST_F(ObjectFactoryTest, StyleParentGivesItsColourAndPointStyle) {
  GObj* p = Point(0, 0);
  p->colour = 0x123456;
  p->pointStyle = 3;
  uint16_t status = 0;
  GObj* q = Make(Method::kTerminalPoint, {p}, &status);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->colour, 0x123456u);
  EXPECT_EQ(q->pointStyle, 3);
}

// These methods look at a parent to find out the class, genus or style of the result. With an
// empty parent list there is nothing to look at, so they must return null before an object or an
// undo entry exists.
TEST_F(ObjectFactoryTest, MethodsThatReadAMissingFirstParentAreRefused) {
  GObjBlueprint blueprint{};
  blueprint.classIndex = ObjClass::kPoint;
  struct Case {
    const char* what;
    ConstraintIndex method;
  };
  for (const Case& c : {Case{"image class", Method::kTranslateByVector}, Case{"locus genus", Method::kLocusAlongPath},
                        Case{"genus of the picture's object", Method::kCroppedPicture},
                        Case{"style from the first parent", Method::kIteratedImage},
                        Case{"style from the second parent", Method::kTransformedPoint}}) {
    uint16_t status = 0;
    EXPECT_EQ(NewGObj(kShown, c.method, 0, nullptr, 0, 1, 1, &status), nullptr) << c.what;
    blueprint.constraintIndex = c.method;
    // The two methods refused for their style parent are tried through NewGObj alone. The call
    // with a blueprint covers the three whose class or genus comes from a parent.
    if (c.method != Method::kIteratedImage && c.method != Method::kTransformedPoint) {
      EXPECT_EQ(CreateGObjFromSpec(blueprint, nullptr, 0, 0, nullptr, 1, 1, &status, 1), nullptr) << c.what;
    }
  }
  EXPECT_TRUE(fx_.ListOrder().empty());
  EXPECT_TRUE(undo_.entries().empty());
}

// The constraint asked for is replaced by kFree, as a midpoint without a segment has nothing to
// follow, but the genus is still the one the method produces.
TEST_F(ObjectFactoryTest, WithoutParentsAnObjectIsAFreeConstruction) {
  uint16_t status = 99;
  GObj* object = NewGObj(kShown, Method::kMidpoint, 0, nullptr, 0, 1, 0, &status);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(status, kCreatedNew);
  EXPECT_EQ(object->constraintIndex, Method::kFree);
  EXPECT_EQ(object->genus, Genus::kMidpoint);
  EXPECT_EQ(object->parents, 0u);
}

TEST_F(ObjectFactoryTest, ImageTakesTheClassAndRaisedGenusOfItsPreImage) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  uint16_t status = 0;
  GObj* segment = Make(Method::kSegment, {a, b}, &status);
  // The first parent is the object to be moved, and the other two give the vector from a to b.
  GObj* image = Make(Method::kTranslateByVector, {segment, a, b}, &status);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(status, kCreatedNew);
  EXPECT_EQ(image->classIndex, ObjClass::kStraight);
  // The expected genus is found by the same climb the image makes: as long as bit 0 says that an
  // image raises the genus, move to the parent genus. The loop relies on the chain reaching a
  // genus with the bit clear.
  GenusIndex expected = segment->genus;
  while (GenusTable[ToU32(expected)].ImageRaisesGenus & 1) expected = GenusTable[ToU32(expected)].Parent;
  EXPECT_EQ(image->genus, expected);
}

// Derivatives take the creator's genus (their own result genus when none is given); a cropped picture
// takes its picture's genus where other pictures take the creator's.
TEST_F(ObjectFactoryTest, GenusFromTheCreatorOrTheFirstParent) {
  GObj* function = fx_.Add(ObjClass::kCalculation, Method::kFree, Genus::kFunction);
  // The second derivative needs a function of its own. With the same parent it could be taken for
  // an equal construction and come back as the first one, with the other genus.
  GObj* otherFunction = fx_.Add(ObjClass::kCalculation, Method::kFree, Genus::kFunction);
  uint16_t status = 0;
  GObj* made = Make(Method::kDerivative, {function}, &status);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->genus, Genus::kApproximateDerivative);

  GObjBlueprint blueprint{};
  blueprint.constraintIndex = Method::kDerivative;
  // The creator's genus takes the place of the method's own result, which was the approximate
  // derivative above.
  blueprint.genus = Genus::kExactDerivative;
  GObj* exact = CreateGObjFromSpec(blueprint, nullptr, HandleList({otherFunction}), 0, nullptr, 1, 0, &status, 1);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->genus, Genus::kExactDerivative);

  GObj* picture = fx_.Add(ObjClass::kPicture, Method::kFree, Genus::kPicture);
  GObj* point = Point(0, 0);
  // The creator asks for a drawing in both calls. The cropped picture ignores that and follows its
  // first parent, a picture; the picture placed at a corner has no picture among its parents and
  // uses what the creator gave.
  blueprint.genus = Genus::kDrawing;
  blueprint.constraintIndex = Method::kCroppedPicture;
  GObj* cropped = CreateGObjFromSpec(blueprint, nullptr, HandleList({picture, point}), 0, nullptr, 1, 0, &status, 0);
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->genus, Genus::kPicture);
  blueprint.constraintIndex = Method::kPictureAtCorner;
  GObj* placed = CreateGObjFromSpec(blueprint, nullptr, HandleList({point}), 0, nullptr, 1, 0, &status, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->genus, Genus::kDrawing);
}

// Transformations that give back an object that already exists.
TEST_F(ObjectFactoryTest, TransformationsBackToAnExistingObject) {
  GObj* p = Point(0, 0);
  GObj* a = Point(5, 5);
  GObj* b = Point(9, 9);
  GObj* centre = Point(1, 1);
  uint16_t status = 0;

  // The vector starts at the very point being moved, so the image is its end point. Returning b
  // avoids a second point that would coincide with it wherever the two are dragged.
  EXPECT_EQ(Make(Method::kTranslateByVector, {a, a, b}, &status), b) << "translating A by the vector from A to B";
  EXPECT_EQ(Make(Method::kTranslateByVector, {p, a, a}, &status), p) << "translating by a zero vector";
  EXPECT_EQ(status, kReusedEqual);
  EXPECT_EQ(Make(Method::kTransformedPoint, {p, a, a}, &status), p);

  GObj* mirror = fx_.AddSegment(a, b);
  // The first reflection makes a new point. Reflecting that point in the same mirror undoes the
  // transformation, so the original comes back instead of a third point.
  GObj* reflected = Make(Method::kReflect, {p, mirror}, &status);
  ASSERT_NE(reflected, nullptr);
  EXPECT_EQ(status, kCreatedNew);
  EXPECT_EQ(Make(Method::kReflect, {reflected, mirror}, &status), p) << "reflecting again in the same mirror";

  // The stored pair is sine, then cosine. A whole turn computed in doubles leaves a sine of about
  // -2.4e-16 instead of 0, so recognising it takes a tolerance and not an exact comparison.
  EXPECT_EQ(Make(Method::kRotateByStoredAngle, {p, centre}, &status, DoubleList({-2.4492935982947064e-16, 1.0})), p)
      << "a whole turn";
  const double quarterSine = 1.0, quarterCosine = 6.123233995736766e-17;
  GObj* image = p;
  // Three quarter turns lead to three new points. The factory has to follow the chain of rotations
  // back to p to see that the fourth turn completes the circle.
  for (int turn = 0; turn < 3; ++turn) {
    image = Make(Method::kRotateByStoredAngle, {image, centre}, &status, DoubleList({quarterSine, quarterCosine}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(status, kCreatedNew);
  }
  EXPECT_EQ(Make(Method::kRotateByStoredAngle, {image, centre}, &status, DoubleList({quarterSine, quarterCosine})), p)
      << "four quarter turns";
  // One reflection and three quarter turns made something new; the requests that gave back an
  // existing point recorded nothing.
  EXPECT_EQ(undo_.entries().size(), 4u);
}

// The shared point is found whichever end of either segment it is: the end of ab and start of bc,
// or the end of ca and start of ab. The third argument names a point that must not count, so
// excluding b leaves ab and bc without one.
TEST_F(ObjectFactoryTest, SegmentsSharingAnEndShareThatPoint) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  GObj* c = Point(0, 10);
  GObj* ab = fx_.AddSegment(a, b);
  GObj* bc = fx_.AddSegment(b, c);
  GObj* ca = fx_.AddSegment(c, a);
  GObj* shared = nullptr;
  EXPECT_EQ(FindSharedPoint(ab, bc, nullptr, &shared), 1);
  EXPECT_EQ(shared, b);
  EXPECT_EQ(FindSharedPoint(ca, ab, nullptr, &shared), 1);
  EXPECT_EQ(shared, a);
  EXPECT_EQ(FindSharedPoint(ab, bc, b, &shared), 0);
}

// An equal construction is a child of each of its parents, so that the search may go through whichever has
// the fewest children; what it finds is still the first equal one in the first parent's children.
TEST_F(ObjectFactoryTest, EqualConstructionFoundThroughEitherParentAlike) {
  GObj* hub = Point(0, 0);
  std::vector<GObj*> ends, spokes;
  for (int i = 0; i < 6; ++i) {
    ends.push_back(Point(10 * i + 10, 0));
    spokes.push_back(fx_.AddSegment(hub, ends.back()));
  }
  // This end gets ten more segments and so has 11 children, against 7 for the hub once the twin is
  // added. The search then has reason to go through the hub although the end is the first parent.
  GObj* busy = ends[5];
  for (int i = 0; i < 10; ++i) fx_.AddSegment(busy, Point(0, 10 * i + 10));
  // A second segment equal to spokes[3], made after it: the hub lists it later, the end too.
  GObj* twin = fx_.AddSegment(hub, ends[3]);
  // It has no children, so the shorter list is empty and the search must end with nothing found.
  GObj* lone = Point(5, 5);
  struct Case {
    const char* what;
    GObj* first;
    GObj* second;
    GObj* found;
    int reversed;
  };
  const Case cases[] = {
      {"the other end has fewer children than the hub", hub, ends[1], spokes[1], 0},
      {"backwards from the end", ends[1], hub, spokes[1], 1},
      {"the hub has fewer children than the busy end", busy, hub, spokes[5], 1},
      {"two equal: the first in the hub's order", hub, ends[3], spokes[3], 0},
      {"two equal, backwards: the first in the end's order", ends[3], hub, spokes[3], 1},
      {"nothing equal", hub, lone, nullptr, 0},
  };
  for (const Case& c : cases) {
    // The function has to write this value in every case, including 0 when nothing is found; the
    // -1 would show an omission.
    int reversed = -1;
    EXPECT_EQ(FindEqualConstruction(DuplicateRule::kSameOrReversedParents, HandleList({c.first, c.second}), 0,
                                    Method::kSegment, nullptr, 0, &reversed),
              c.found)
        << c.what;
    EXPECT_EQ(reversed, c.reversed) << c.what;
  }
  // The fixture adds a segment without looking for an equal one. Were the twin the same object as
  // spokes[3], the cases with two equal segments would prove nothing about the order.
  EXPECT_NE(twin, spokes[3]);
}

// The context passed through the batch to its creating function. A creation returns null at the
// index failAt; -1 matches no index.
struct BatchPlan {
  FixtureSketch* fx;
  GObj* a;
  GObj* b;
  int failAt;  // -1 never
};

// Makes one object for each index, and index 1 builds on what index 0 made. Null tells the batch
// to give up. Undo recording is off in both calls, because the batch records a single entry for
// everything.
GObj* CreateSegmentThenMidpoint(int index, void* context, uint16_t* status) {
  auto* plan = static_cast<BatchPlan*>(context);
  if (index == plan->failAt) return nullptr;
  if (index == 0) {
    return NewGObj(kShown, Method::kSegment, HandleList({plan->a, plan->b}), nullptr, 0, 1, 0, status);
  }
  // A new child is added at the end, so the last child of a is the segment from index 0. This
  // relies on index 0 having run and on a having no later child.
  GObj* segment = FixtureSketch::ChildrenOf(plan->a).back();
  return NewGObj(kShown, Method::kMidpoint, HandleList({segment}), nullptr, 0, 1, 0, status);
}

// By the time index 1 fails, the segment exists and is linked to its parents. The batch must hand
// it to the roll-back function, so that the list and the children of a are as before and no undo
// entry appears.
TEST_F(ObjectFactoryTest, BatchWhoseSecondCreationFailsLeavesNothing) {
  BatchPlan plan{&fx_, Point(0, 0), Point(10, 0), 1};
  // The two flags ask for the new objects to be selected and for first parents to be hidden. Then
  // come the count, the creating and roll-back functions, the context and the genus code for the
  // undo label.
  EXPECT_EQ(CreateGObjBatch(1, 0, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, 5), nullptr);
  EXPECT_EQ(fx_.ListOrder(), (std::vector<GObj*>{plan.a, plan.b}));
  EXPECT_TRUE(FixtureSketch::ChildrenOf(plan.a).empty());
  EXPECT_TRUE(undo_.entries().empty());
}

TEST_F(ObjectFactoryTest, BatchRecomputesSelectsAndRecordsOneEntry) {
  BatchPlan plan{&fx_, Point(0, 0), Point(10, 4), -1};
  GObj* last = CreateGObjBatch(1, 0, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, 5);
  ASSERT_NE(last, nullptr);
  GObj* segment = FixtureSketch::ChildrenOf(plan.a).back();
  EXPECT_EQ(last->changeStamp, 1u);
  // The midpoint of x = 0 and x = 10. The value is there because the batch recomputes its objects,
  // so a caller need not do it.
  EXPECT_EQ(vmrtest::GeometryOf(last).x1, 5.0);
  EXPECT_EQ(fx_.sketch()->selectionHead, last);
  // Objects are selected in the order they were made, and a newly selected one goes to the head,
  // so the midpoint stands before its segment. The undo record lists them in the same order.
  EXPECT_EQ(last->nextSelected, segment);
  ASSERT_EQ(undo_.entries().size(), 1u);
  const RecordingUndoLog::Entry& entry = undo_.entries()[0];
  EXPECT_EQ(entry.label.actionIndex, kUndoConstruct);
  EXPECT_EQ(entry.label.genusCode, 5);
  ASSERT_EQ(entry.records.size(), 1u);
  EXPECT_EQ(entry.records[0].objects, (std::vector<GObj*>{last, segment}));

  // Everything already exists: nothing is recorded.
  EXPECT_EQ(CreateGObjBatch(0, 0, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, 5), last);
  EXPECT_EQ(undo_.entries().size(), 1u);
}

// A step left to name itself is named after what it made, also when that is not selected afterwards (a table
// cannot be): "Undo Construct Segment", never "Undo Construct Object".
TEST_F(ObjectFactoryTest, BatchNamedFromTheSelectionIsNamedAfterWhatItMade) {
  // Selecting is switched off in both batches, so a name taken from the selection would find it
  // empty. In the second batch the segment is reused, and the label must come from the one object
  // that is new.
  BatchPlan plan{&fx_, Point(0, 0), Point(10, 4), -1};
  ASSERT_NE(CreateGObjBatch(0, 0, 1, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, kUndoGenusFromSelection),
            nullptr);
  EXPECT_EQ(fx_.sketch()->selectionHead, nullptr);
  ASSERT_EQ(undo_.entries().size(), 1u);
  EXPECT_EQ(undo_.entries()[0].label.genusCode, UndoGenusCode(Genus::kSegment, false));
  ASSERT_NE(CreateGObjBatch(0, 0, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, kUndoGenusFromSelection),
            nullptr);
  ASSERT_EQ(undo_.entries().size(), 2u);
  EXPECT_EQ(undo_.entries()[1].label.genusCode, UndoGenusCode(Genus::kMidpoint, false)) << "only the new midpoint";
}

// Point a is the first parent of the segment and gets hidden. The segment is in turn the first
// parent of the midpoint, yet the hiding record names a alone. The hiding shares the entry of the
// creation, so one undo step reverses both.
TEST_F(ObjectFactoryTest, BatchHidingFirstParentsRecordsTheHiding) {
  BatchPlan plan{&fx_, Point(0, 0), Point(10, 4), -1};
  ASSERT_NE(CreateGObjBatch(0, 1, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, 5), nullptr);
  EXPECT_EQ(plan.a->hiddenState, kHiddenByConstruction);
  ASSERT_EQ(undo_.entries().size(), 1u);
  ASSERT_EQ(undo_.entries()[0].records.size(), 2u);
  EXPECT_EQ(undo_.entries()[0].records[1].type, kUndoHide);
  EXPECT_EQ(undo_.entries()[0].records[1].objects, std::vector<GObj*>{plan.a});
}

TEST_F(ObjectFactoryTest, BatchWithoutUndoOrWithARefusedEntry) {
  BatchPlan plan{&fx_, Point(0, 0), Point(10, 4), -1};
  // The refusal comes after the objects were made, so all effects have to be reversed: the
  // objects, the hiding of a and the selection.
  undo_.set_refuse(true);
  EXPECT_EQ(CreateGObjBatch(1, 1, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, 5), nullptr);
  EXPECT_EQ(fx_.ListOrder(), (std::vector<GObj*>{plan.a, plan.b}));
  EXPECT_EQ(plan.a->hiddenState, kShown);
  EXPECT_EQ(fx_.sketch()->selectionHead, nullptr);

  // The log still refuses entries, but kNoUndoCommand asks for none, so the batch succeeds and the
  // sketch holds the two points, the segment and the midpoint.
  GObj* last = CreateGObjBatch(0, 0, 2, CreateSegmentThenMidpoint, RollbackCreatedObject, &plan, kNoUndoCommand);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(fx_.ListOrder().size(), 4u);
  EXPECT_TRUE(undo_.entries().empty());
}

// With a single colour in the list there is nothing to choose, and the slot keeps its value. With
// more, one of them replaces it.
TEST_F(ObjectFactoryTest, RandomFillColourDrawsFromTheColourList) {
  EngineDefaults defaults = EngineDefaultsRecord();
  uint32_t& slot = fx_.sketch()->preferences.colourSlots[kFillColourSlot];
  slot = 0xABCDEF;
  defaults.colours = {1, {0x111111}};
  {
    // The inner block ends this installation before the list with three colours is installed.
    EngineDefaultsInstaller oneColour(defaults);
    PickRandomFillColour();
  }
  EXPECT_EQ(slot, 0xABCDEFu) << "one colour is no choice";
  defaults.colours = {3, {0x111111, 0x222222, 0x333333}};
  EngineDefaultsInstaller threeColours(defaults);
  // A fixed seed makes the draw repeatable. Scaling the draw to the list gives 16838 * 3 / 32768 =
  // 1.5, so index 1; a remainder would give 2 instead. The state checked below is 1 * 1103515245 +
  // 12345, which also shows that just one number was drawn.
  SetRandomSeed(1);
  PickRandomFillColour();
  // The first draw from state 1 is 16838, which picks index 1 of 3.
  EXPECT_EQ(slot, 0x222222u);
  EXPECT_EQ(RandomSeed(), 1103527590u);
}

// A twin is a second object with the same construction that the sketch does not know about. It has
// its own copy of the parent list but points to the original's data list, and it is neither in the
// sketch's list nor among the children of its parents.
TEST_F(ObjectFactoryTest, TwinSharesTheDataListAndStaysOutsideTheSketch) {
  GObj* a = Point(0, 0);
  GObj* b = Point(10, 0);
  GObj* segment = fx_.AddSegment(a, b);
  segment->data = DoubleList({2.5});
  MakeTwinOp makeTwin = GObjClassOf(segment->classIndex).MakeTwin;
  ASSERT_NE(makeTwin, nullptr);
  GObj* twin = makeTwin(nullptr, segment);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->data, segment->data);
  EXPECT_EQ(twin->sharesData, 1);
  EXPECT_NE(twin->parents, segment->parents);
  EXPECT_TRUE(ListsEqual(twin->parents, segment->parents, 0, nullptr));
  EXPECT_EQ(twin->next, kGObjUnlinked);
  EXPECT_EQ(FixtureSketch::ChildrenOf(a), std::vector<GObj*>{segment});
  // The sharesData mark is what keeps this from freeing the data list, which the segment still
  // uses. The count of 2 afterwards is the one double, which takes up two elements of the list.
  DestroyGObj(twin, 0, 1);
  uint32_t count = 0;
  ListCount(segment->data, &count);
  EXPECT_EQ(count, 2u) << "the data list belongs to the original";
}

}  // namespace object_factory_test
