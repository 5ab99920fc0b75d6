/*
 * Drives whole drags through the motion engine and checks where points end up, what the undo log
 * holds and when a drag is refused. A typical test builds a small construction, begins a drag at a
 * press position, feeds pointer moves and then runs the sketch tick, which is where a move reaches
 * the geometry. Ending the drag carries out a move that no tick has handled yet. Some fixtures
 * swap entries of the drag service table to choose the arrow tool or the centre, while others
 * build axes and a grid from real constructions. Positions are compared exactly where the pointer
 * is copied and within a tolerance where trigonometry or projection is involved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/kind_support.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/transform_marks.h"
#include "model/traversal.h"
#include "model/undo_log.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "tests/motion/motion_fixture.h"

namespace vmrtest {
namespace {

// Runs one sketch tick by hand, so that a test decides exactly when queued pointer moves and
// motion steps are carried out.
void Tick() { SketchTick(nullptr); }

// A (100,100), B (300,100), segment AB and its midpoint M.
class SegmentDragTest : public MotionTest {
 protected:
  // Members are initialised in the order they are declared, so the points must stay above the
  // segment built on them, and the segment above its midpoint.
  GObj* a_ = Point(100, 100);
  GObj* b_ = Point(300, 100);
  GObj* ab_ = Construct(Method::kSegment, {a_, b_});
  GObj* m_ = Construct(Method::kMidpoint, {ab_});
};

// MoveTo alone leaves the geometry as it was: A is still at x 100 and M at x 200. After the tick A
// is at (160,180), and M is at ((160+300)/2, (180+100)/2) = (230,140).
TEST_F(SegmentDragTest, PointerMovesTakeEffectOnTheTick) {
  ASSERT_EQ(BeginDragOf(a_, 100, 100), 1);
  MoveTo(160, 180);
  EXPECT_EQ(At(a_).x, 100);
  EXPECT_EQ(At(m_).x, 200);

  // Read after the drag has begun, so the comparison covers the tick alone and not what beginning
  // a drag may count.
  const uint32_t structure = sketch_.sketch()->changeCounter;
  Tick();
  EXPECT_EQ(At(a_).x, 160);
  EXPECT_EQ(At(a_).y, 180);
  EXPECT_DOUBLE_EQ(At(m_).x, 230);
  EXPECT_DOUBLE_EQ(At(m_).y, 140);
  EXPECT_EQ(sketch_.sketch()->changeCounter, structure) << "a drag step changes no structure";
}

// Pointer moves overwrite one another until a tick takes the last one. The final pass has i = 99,
// so A lands on (199,298), and M's change stamp rises by one and not by a hundred.
TEST_F(SegmentDragTest, ManyPointerMovesCostOneRecompute) {
  ASSERT_EQ(BeginDragOf(a_, 100, 100), 1);
  // Runs a tick before the stamp is read, so any work left from the start of the drag is not
  // counted against the moves.
  Tick();
  const uint32_t before = m_->changeStamp;
  for (int i = 0; i < 100; ++i) MoveTo(100 + i, 100 + 2 * i);
  Tick();
  EXPECT_EQ(m_->changeStamp, before + 1);
  EXPECT_EQ(At(a_).x, 199);
  EXPECT_EQ(At(a_).y, 298);
}

// Drags A over a thousand scattered positions and then to a known one. The exact comparison with
// 160 and 180 would fail if each step added its difference to the result of the step before, since
// rounding would build up.
TEST_F(SegmentDragTest, EveryStepMapsFromTheStartSoNoErrorAccumulates) {
  ASSERT_EQ(BeginDragOf(a_, 100, 100), 1);
  for (int i = 0; i < 1000; ++i) {
    MoveTo(100 + (i * 37) % 301, 100 + (i * 91) % 257);
    Tick();
  }
  MoveTo(160, 180);
  Tick();
  EXPECT_EQ(At(a_).x, 160.0);
  EXPECT_EQ(At(a_).y, 180.0);
  EXPECT_DOUBLE_EQ(At(m_).x, 230);
}

// The move to (170,190) gets no tick of its own, so only EndDrag can carry it out. M follows in
// the same call, to ((170+300)/2, (190+100)/2) = (235,145).
TEST_F(SegmentDragTest, EndDragCarriesOutTheLastPointerPosition) {
  ASSERT_EQ(BeginDragOf(a_, 100, 100), 1);
  MoveTo(160, 180);
  Tick();
  MoveTo(170, 190);
  MotionServices().EndDrag();
  EXPECT_EQ(At(a_).x, 170);
  EXPECT_EQ(At(a_).y, 190);
  EXPECT_DOUBLE_EQ(At(m_).x, 235);
  EXPECT_DOUBLE_EQ(At(m_).y, 145);
  EXPECT_EQ(CurrentDrag().dragging, 0);
  EXPECT_EQ(StepMotions(), 0) << "nothing left to tick";
}

// The types of the records of an undo entry, in order, after its label records.
std::vector<uint32_t> RecordTypes(UndoEntry* entry) {
  std::vector<uint32_t> types;
  auto* at = reinterpret_cast<uint8_t*>(entry);
  // The bound keeps a damaged entry without an end record from sending the walk on without limit;
  // an entry with more than 64 records would be cut short here.
  for (int guard = 0; guard < 64; ++guard) {
    uint32_t header = 0;
    // Copied out bytewise because a record starts wherever the one before it ended, which need not
    // be an aligned address for a 32-bit read.
    std::memcpy(&header, at, 4);
    // The header packs the type in its top 8 bits and the payload length in the lower 24. A header
    // of 0x05000010, for example, means type 5 with 16 bytes of payload, so the next header is 20
    // bytes further on.
    const uint32_t type = header >> 24;
    if (type == kUndoEnd) break;
    if (type != kUndoLabelRecord && type != kUndoTextLabel) types.push_back(type);
    // The stored length leaves out the header itself, hence the extra 4.
    at += 4 + (header & 0xFFFFFF);
  }
  return types;
}

// The undo entry is written when the drag begins, before a move arrives, so it holds the starting
// geometry. Undoing brings A back to (100,100) and M to (200,100); redoing brings back the end of
// the drag, with M at y (180+100)/2 = 140.
TEST_F(SegmentDragTest, DragOfASelectedFreePointIsOneUndoableEntry) {
  SelectGObj(a_);
  ASSERT_EQ(BeginDragOf(a_, 100, 100), 1);
  // Fatal on failure, because RecordTypes reads through this pointer straight away.
  ASSERT_NE(sketch_.sketch()->undoPosition, nullptr);
  EXPECT_EQ(RecordTypes(sketch_.sketch()->undoPosition),
            (std::vector<uint32_t>{kUndoAnimate, kUndoGeometryBlock, kUndoAddSelection}));
  MoveTo(160, 180);
  Tick();
  MotionServices().EndDrag();
  ASSERT_EQ(At(a_).x, 160);

  // The argument gives the direction: 1 undoes the entry and 0 carries it out again.
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(At(a_).x, 100);
  EXPECT_EQ(At(a_).y, 100);
  EXPECT_DOUBLE_EQ(At(m_).x, 200);
  EXPECT_DOUBLE_EQ(At(m_).y, 100);
  EXPECT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(At(a_).x, 160);
  EXPECT_DOUBLE_EQ(At(m_).y, 140);
}

// A motion that moves its point 10 to the right per step.
constexpr MotionKind kShiftKind = {
    .InitMotion = nullptr,
    .BeginMotion = nullptr,
    .SetSpeed = nullptr,
    .Reverse = nullptr,
    .OnStop = nullptr,
    .HoldMotion = nullptr,
    .Step =
        [](MotionRecord* r) {
          // The position is read back from the point on each step, so the motion needs no data of
          // its own and goes on from wherever the point is now.
          const PointD at = PointGeometryOf(r->target).position;
          SetPointPosition(r->target, at.x + 10, at.y, 1, nullptr, 0);
          // A nonzero answer keeps the motion running; this kind never ends by itself and has to
          // be stopped.
          return 1;
        },
    .EnumerateMovedObjects =
        [](MotionRecord* r, int index, GObj** object, int* isValue) {
          *object = index == 0 ? r->target : nullptr;
          *isValue = 0;
          return 0;
        },
    .InvolvesObject = nullptr,
};

// The snapshot is taken after the motion starts but before its first step, so it holds A at x 100.
// Two ticks then take A to 120 and M to (120+300)/2 = 210, and undoing returns both to where they
// were at the snapshot, not to the position one step back.
TEST_F(SegmentDragTest, MotionsAreRecordedForUndoOnceFromWhereTheyStarted) {
  // The row number given here must match the last argument of MakeMotion, which picks the kind the
  // record runs with.
  MotionKindRowInstaller row(1, kShiftKind);
  MotionRecord* record = MakeMotion(a_, nullptr, 0, 1.0, 1);
  ASSERT_EQ(StartMotion(nullptr, record, nullptr), kResultOk);
  const UndoLabel label = {0, kUndoNoGenus, 0, nullptr};
  ASSERT_EQ(SnapshotMotionUndo(&label, nullptr), kResultOk);
  EXPECT_EQ(RecordTypes(sketch_.sketch()->undoPosition), (std::vector<uint32_t>{kUndoAnimate, kUndoGeometryBlock}));
  // The snapshot clears the flag, which marks this motion as already recorded.
  EXPECT_EQ(record->needsSnapshot, 0);
  Tick();
  Tick();
  EXPECT_EQ(At(a_).x, 120);
  EXPECT_DOUBLE_EQ(At(m_).x, 210);
  StopMotions(0);
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(At(a_).x, 100);
  EXPECT_DOUBLE_EQ(At(m_).x, 200);
}

// Rotate and dilate arrows about a marked centre at (200, 200).
struct ArrowCase {
  // The arrow tool's mode, the pointer's destination, and where the point dragged from (300,200)
  // should end up.
  int mode;
  int toX, toY;
  double expectX, expectY;
};

class ArrowDragTest : public MotionTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowDragTest, PointFollowsThePointerAboutTheCentre) {
  // The service entries are plain function pointers, so the lambda cannot capture; it reads a
  // static instead. The static outlives one case, so it is assigned anew for each parameter.
  static int mode;
  mode = GetParam().mode;
  // Starts from a copy of the installed table, so the entries not replaced below keep working as
  // before.
  DragServiceOps ops = InstalledDragServiceOps();
  ops.ArrowToolMode = [] { return mode; };
  ops.TransformCentre = [](int, PointD* centre) {
    *centre = {200, 200};
    return 1;
  };
  DragServiceOpsInstaller installed(ops);
  GObj* p = Point(300, 200);
  ASSERT_EQ(BeginDragOf(p, 300, 200), 1);
  MoveTo(GetParam().toX, GetParam().toY);
  Tick();
  EXPECT_NEAR(At(p).x, GetParam().expectX, 1e-9);
  EXPECT_NEAR(At(p).y, GetParam().expectY, 1e-9);
}

// The point starts 100 to the right of the centre. A rotation keeps that distance and takes only
// the pointer's direction, so a pointer on the centre, which has no direction, leaves the point at
// (300,200). A dilation keeps the direction and takes the distance along it: x 350 gives the ratio
// 150/100 = 1.5, and (250,260) loses its 60 off the ray and gives 50/100 = 0.5.
INSTANTIATE_TEST_SUITE_P(Arrows, ArrowDragTest,
                         ::testing::Values(ArrowCase{kDragRotate, 200, 300, 200, 300},
                                           ArrowCase{kDragRotate, 200, 200, 300, 200},  // pointer on the centre
                                           ArrowCase{kDragRotate, 100, 200, 100, 200},  // half a turn
                                           ArrowCase{kDragDilate, 350, 200, 350, 200},
                                           ArrowCase{kDragDilate, 250, 260, 250, 200},    // projected on the ray
                                           ArrowCase{kDragDilate, 200, 200, 200, 200}));  // onto the centre

// A centre service that answers 0 means no centre is available. The refusal has to come before the
// drag state or the undo log is touched, so both are checked to be empty afterwards.
TEST_F(MotionTest, RotateWithoutMarkedCentreRefusesAndRecordsNothing) {
  DragServiceOps ops = InstalledDragServiceOps();
  ops.ArrowToolMode = [] { return kDragRotate; };
  ops.TransformCentre = [](int, PointD*) { return 0; };
  DragServiceOpsInstaller installed(ops);
  GObj* p = Point(300, 200);
  EXPECT_EQ(BeginDragOf(p, 300, 200), 0);
  EXPECT_EQ(CurrentDrag().dragging, 0);
  EXPECT_EQ(sketch_.sketch()->undoPosition, nullptr);
}

TEST_F(MotionTest, PressOffTheAxisRefuses) {
  GObj* p = Point(300, 200);
  // Clears the link before p is handed to the traversal as its start, so no chain left from
  // earlier use is carried in.
  p->chainLink = nullptr;
  TraversalEntry* entries = nullptr;
  TraversalPair* pairs = nullptr;
  ASSERT_TRUE(TraverseDependencies(kTraversalDragMode, p, &entries, &pairs));
  // The neutral axis answer: the press is never on the axis.
  EXPECT_EQ(BeginDrag(nullptr, p, PackDragPoint(300, 200), entries, pairs, nullptr), 0);
  EXPECT_EQ(CurrentDrag().dragging, 0);
}

// Seen from the neighbour at (100,100), the pointer at (200,130) lies at about 16.7 degrees, and
// the nearest multiple of 15 is 15. The distance to the pointer, about 104.4, is kept, so the
// point lands near (200.84, 127.02).
TEST_F(MotionTest, ShiftTurnsAPointWithOneNeighbourIn15DegreeSteps) {
  GObj* n = Point(100, 100);
  GObj* p = Point(200, 100);
  Construct(Method::kSegment, {n, p});
  ASSERT_EQ(BeginDragOf(p, 200, 100), 1);
  MoveTo(200, 130, 1);
  Tick();
  const double r = std::hypot(100.0, 30.0);
  const double angle = 15.0 * 3.14159265358979 / 180.0;
  EXPECT_NEAR(At(p).x, 100 + r * std::cos(angle), 1e-6);
  EXPECT_NEAR(At(p).y, 100 + r * std::sin(angle), 1e-6);
  // The same pointer position without Shift gives the pointer's own coordinates, so Shift is read
  // with each move and not fixed when the drag begins.
  MoveTo(200, 130, 0);
  Tick();
  EXPECT_EQ(At(p).x, 200);
  EXPECT_EQ(At(p).y, 130);
}

// With segments to both N and Q there is no single neighbour to measure the angle from, so the
// point goes to the pointer even with Shift down.
TEST_F(MotionTest, ShiftLeavesAPointWithTwoNeighboursFree) {
  GObj* n = Point(100, 100);
  GObj* q = Point(300, 300);
  GObj* p = Point(200, 100);
  Construct(Method::kSegment, {n, p});
  Construct(Method::kSegment, {p, q});
  ASSERT_EQ(BeginDragOf(p, 200, 100), 1);
  MoveTo(200, 130, 1);
  Tick();
  EXPECT_EQ(At(p).x, 200);
  EXPECT_EQ(At(p).y, 130);
}

// The engine's drag services: an image dragged through its transformation, a rotation about the marked
// centre, and grid snapping under Snap Points.
TEST_F(MotionTest, DraggingAReflectedImageMovesItsPreImageAcrossTheMirror) {
  // The mirror is the line x = 200, which takes x to 400 - x: A at 100 has its image at 300.
  // Dragging the image to (320,130) must therefore put A at (80,130), from which the image is
  // worked out again.
  GObj* a = Point(100, 100);
  GObj* mirror = Construct(Method::kLine, {Point(200, 0), Point(200, 300)});
  // A transformation's image is of its pre-image's class.
  GObj* image = sketch_.Add(a->classIndex, Method::kReflect, a->genus, {a, mirror});
  // The image was added directly and not through Construct, so it is computed here before its
  // position is read.
  RecomputeGObj(image, nullptr, 0);
  ASSERT_DOUBLE_EQ(At(image).x, 300);
  ASSERT_EQ(BeginDragOf(image, 300, 100), 1);
  MoveTo(320, 130);
  Tick();
  EXPECT_NEAR(At(a).x, 80, 1e-9);
  EXPECT_NEAR(At(a).y, 130, 1e-9);
  EXPECT_NEAR(At(image).x, 320, 1e-9);
  EXPECT_NEAR(At(image).y, 130, 1e-9);
}

// Only the tool mode is replaced; the centre service stays as installed, so the centre has to come
// from the mark slot. The quarter turn from (300,200) about (200,200) ends at (200,300).
TEST_F(MotionTest, RotatingDragTurnsAboutTheMarkedCentre) {
  DragServiceOps ops = InstalledDragServiceOps();
  ops.ArrowToolMode = [] { return kDragRotate; };
  DragServiceOpsInstaller installed(ops);
  GObj* centre = Point(200, 200);
  ASSERT_EQ(MarkForTransform(MarkSlotIndex::kCentre, centre, nullptr, 0), 1);
  GObj* p = Point(300, 200);
  ASSERT_EQ(BeginDragOf(p, 300, 200), 1);
  MoveTo(200, 300);
  Tick();
  EXPECT_NEAR(At(p).x, 200, 1e-9);
  EXPECT_NEAR(At(p).y, 300, 1e-9);
}

class GridSnapDragTest : public MotionTest {
 protected:
  // A square grid of 30 pixels about (100, 200), marked as the current coordinate system.
  GridSnapDragTest() {
    GObj* origin = Point(100, 200);
    GObj* horizontal =
        Construct(Method::kAxisByUnitDistance, {origin, Construct(Method::kSegment, {Point(0, 0), Point(30, 0)})});
    // The segment from y 9 to y 39 serves only for its length of 30, which matches the horizontal
    // unit and makes the grid square.
    GObj* vertical =
        Construct(Method::kAxisByUnitDistance, {origin, Construct(Method::kSegment, {Point(0, 9), Point(0, 39)})});
    // The first field chooses the direction, 0 for vertical. The axis was already computed when it
    // was constructed, so it is recomputed once its data has changed.
    AxisInitPair up{0, 0};
    InitAxisData(vertical, &up);
    RecomputeGObj(vertical, nullptr, 0);
    system_ = Construct(Method::kCoordinateSystem, {horizontal, vertical});
    CoordinateSystemInitPair pair{kGridSquare, 0};
    InitCoordinateSystemData(system_, &pair);
    RecomputeGObj(system_, nullptr, 0);
    // Fills the mark slot directly, which makes this the system that snapping looks up.
    sketch_.sketch()->markSlots[MarkSlotIndex::kCoordinateSystem] = {system_, kMarkSlotMarked};
  }
  GObj* system_ = nullptr;
};

// The pointer ends 37 right of and 36 below the origin at (100,200). With a spacing of 30 both
// round to one grid step, giving (130,230); with snapping off the point stays at (137,236).
TEST_F(GridSnapDragTest, DraggedPointsSnapOnlyWithSnapPointsOn) {
  ASSERT_TRUE(system_->defined);
  for (int snap : {0, 1}) {
    sketch_.sketch()->snapPoints = snap;
    GObj* p = Point(400, 400);
    ASSERT_EQ(BeginDragOf(p, 400, 400), 1);
    MoveTo(137, 236);
    Tick();
    MotionServices().EndDrag();
    EXPECT_EQ(At(p).x, snap ? 130 : 137) << snap;
    EXPECT_EQ(At(p).y, snap ? 230 : 236) << snap;
  }
}

}  // namespace
}  // namespace vmrtest

namespace vmrtest {
namespace {

// An axis by origin and unit point, the unit point 50 pixels out; pressed on the label of its tick 2 (without
// text metrics a label's box is the point where its text starts) and dragged along.
class AxisDragTest : public MotionTest {
 protected:
  // Builds a fresh axis with its origin at (100,300) and leaves its unit point in unit_, replacing
  // the one from an earlier call. Callers that need unit_ must use it before they build another
  // axis.
  GObj* Axis(bool horizontal) {
    GObj* origin = Point(100, 300);
    unit_ = Construct(horizontal ? Method::kUnitPointHorizontal : Method::kUnitPointVertical, {origin});
    // The unit point's distance from the origin is stored data, so its position changes only with
    // the recompute that follows.
    StoreDataDouble(unit_, 50);
    RecomputeGObj(unit_, nullptr, 0);
    GObj* axis = Construct(Method::kAxisByUnitPoint, {origin, unit_});
    AxisInitPair pair{horizontal ? 1u : 0u, 0};
    InitAxisData(axis, &pair);
    RecomputeGObj(axis, nullptr, 0);
    return axis;
  }
  GObj* unit_ = nullptr;
};

// The new unit length is the pointer's distance from the origin along the axis divided by the tick
// number. Tick 2 sits at 100 + 2*50 = 200, and dragging it to 220 gives 120/2 = 60; tick -2 sits
// at 0, and dragging it to 20 gives -80/-2 = 40. On the vertical axis, tick 2 moves from y 200 to
// 180, which gives (300-180)/2 = 60.
TEST_F(AxisDragTest, TheTickPressedFollowsThePointer) {
  const struct {
    bool horizontal;
    int pressX, pressY, toX, toY;
    double unitAfter;
  } kCases[] = {
      {true, 200, 300, 220, 300, 60},  // tick 2 dragged 20 px outward
      {true, 200, 300, 180, 300, 40},  // and inward
      {true, 0, 302, 20, 302, 40},     // tick -2 dragged toward the origin
      {false, 93, 200, 93, 180, 60},   // tick 2 of a vertical axis dragged up
  };
  for (const auto& c : kCases) {
    GObj* axis = Axis(c.horizontal);
    ASSERT_TRUE(axis->defined);
    // Rescaling moves the unit point.
    unit_->chainLink = nullptr;
    TraversalEntry* entries = nullptr;
    TraversalPair* pairs = nullptr;
    ASSERT_TRUE(TraverseDependencies(kTraversalDragMode, unit_, &entries, &pairs));
    const UndoLabel label = {0, kUndoNoGenus, 0, nullptr};
    // The object pressed is the axis, but the traversal handed over was started from the unit
    // point, the object that really moves.
    ASSERT_EQ(BeginDrag(nullptr, axis, PackDragPoint(c.pressX, c.pressY), entries, pairs, &label), 1);
    // Halfway first: the stretch it makes on the tick does not change how the rest of the way is read.
    MoveTo((c.pressX + c.toX) / 2, (c.pressY + c.toY) / 2);
    Tick();
    MoveTo(c.toX, c.toY);
    Tick();
    MotionServices().EndDrag();
    EXPECT_NEAR(AxisGeometryOf(axis).unitLength, c.unitAfter, 1e-9) << c.pressX << "," << c.pressY;
  }
  // A press off the labels starts no drag.
  GObj* axis = Axis(true);
  unit_->chainLink = nullptr;
  TraversalEntry* entries = nullptr;
  TraversalPair* pairs = nullptr;
  ASSERT_TRUE(TraverseDependencies(kTraversalDragMode, unit_, &entries, &pairs));
  // The press at y 340 is 40 pixels below the axis, away from its labels, so BeginDrag answers 0.
  EXPECT_EQ(BeginDrag(nullptr, axis, PackDragPoint(200, 340), entries, pairs, nullptr), 0);
}

}  // namespace
}  // namespace vmrtest
