// Tick marks: placement and corners along a segment, hit and rectangle tests, the 16-byte record, creation
// with undo and reuse of an equal tick mark, dragging along the path, cycling the count and the style command
// with its single undo entry.
#include "kinds/geometry/tick_marks.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/class_flatten.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/kinds/kinds_fixture.h"

namespace vmrtest {
namespace tick_marks_test {

// Flattens the corners to x, y, x, y in their stored order, so that one list comparison also
// checks the order.
std::vector<int> Corners(const GObj* tickMark) {
  std::vector<int> out;
  for (const Point16& c : TickMarkOf(tickMark).corners) {
    out.push_back(c.x);
    out.push_back(c.y);
  }
  return out;
}

class TickMarksTest : public KindsTest {
 protected:
  // The segment runs along the x axis from 0 to 100, so a position p on it sits at x = 100 p in
  // the tests below.
  TickMarksTest() {
    a_ = Point(0, 0);
    b_ = Point(100, 0);
    segment_ = sketch_.AddSegment(a_, b_);
    // A tick mark is placed from the segment's computed geometry, so that has to exist first.
    RecomputeGObj(segment_, nullptr, 0);
  }
  // Creating, cycling and styling tick marks can change defaults that outlive a test, so the saved
  // ones are put back.
  ~TickMarksTest() override { SetTickMarkDefaults(saved_); }

  // A tick mark on the segment with the data, computed.
  GObj* Tick(double position, int32_t count = 1, int32_t style = 0, int32_t reversed = 0) {
    // Adding the object directly, instead of calling CreateTickMark, writes no undo entry. Tests
    // that count undo steps rely on that.
    GObj* tick = sketch_.Add(ObjClass::kTickMark, Method::kTickMark, Genus::kTickMark, {segment_});
    tick->lineWeight = 1;
    TickMarkData data = {position, count, style, reversed, 0};
    // The data has to be in place before the recompute, which works out the corners from position,
    // count and style.
    EXPECT_EQ(GObjClassOf(ObjClass::kTickMark).InitData(tick, &data), 1);
    RecomputeGObj(tick, nullptr, 0);
    return tick;
  }

  TickMarkData saved_ = TickMarkDefaults();
  GObj* a_;
  GObj* b_;
  GObj* segment_;
};

TEST_F(TickMarksTest, APlainTickSitsAcrossTheSegment) {
  // Halves round upwards: 1.4 x 7.5 = 10.5 becomes 11, while -10.5 becomes -10. The corners are
  // therefore not quite symmetric about the segment.
  GObj* tick = Tick(0.5);
  ASSERT_TRUE(tick->defined);
  // s = 1 x 1.5 + 6 = 7.5: corners at x = 50 -+ 1.2 s, y = +-1.4 s, rounded.
  EXPECT_EQ(Corners(tick), (std::vector<int>{41, 11, 59, 11, 59, -10, 41, -10}));
  EXPECT_DOUBLE_EQ(TickMarkOf(tick).along.x, 7.5);
  const GObjClass& row = GObjClassOf(ObjClass::kTickMark);
  EXPECT_EQ(row.HitTest(50, 5, tick), 1);
  EXPECT_EQ(row.HitTest(50, 20, tick), 0);
  // The first rectangle is one unit wide and reaches from y = -30 to 30, so none of its corners is
  // inside the tick mark; the test has to notice the crossing. The second starts at x = 70, beyond
  // the right edge at 59.
  const Rect16 across = {45, -30, 46, 30}, beside = {70, -5, 80, 5};
  EXPECT_EQ(row.IntersectsRect(&across, tick), 1);
  EXPECT_EQ(row.IntersectsRect(&beside, tick), 0);
  // Arrows point back along the path unless reversed.
  EXPECT_DOUBLE_EQ(TickMarkOf(Tick(0.5, 1, 2)).along.x, -7.5);
  EXPECT_DOUBLE_EQ(TickMarkOf(Tick(0.5, 1, 2, 1)).along.x, 7.5);
  // Off the segment there is no tick mark.
  EXPECT_FALSE(Tick(1.5)->defined);
}

TEST_F(TickMarksTest, TheRecordHoldsPositionCountStyleAndDirection) {
  GObj* tick = Tick(0.25, 3, 2, 1);
  uint8_t out[16] = {};
  FlattenContext w{};
  w.mode = kFlattenTransfer;
  w.source = {kFlattenSideObject, 0, nullptr, nullptr, tick};
  w.target = {kFlattenSideFileRecord, sizeof out, out, out, nullptr};
  ASSERT_EQ(FlattenTickMarkData(&w), kResultOk);
  // After the eight bytes of the position come 16-bit values, low byte first: count 3, style 2,
  // reversed 1 and a zero.
  EXPECT_EQ(std::vector<uint8_t>(out + 8, out + 16), (std::vector<uint8_t>{3, 0, 2, 0, 1, 0, 0, 0}));

  // Starts with different values, so what is checked next must have come from the record.
  GObj* read = Tick(0.5);
  ASSERT_EQ(ReadClassDataRecord(read, std::vector<uint8_t>(out, out + 16)), kResultOk);
  const TickMarkData data = TickMarkDataOf(read);
  EXPECT_EQ(data.position, 0.25);
  EXPECT_EQ(data.tickCount, 3);
  EXPECT_EQ(data.style, 2);
  EXPECT_EQ(data.reversed, 1);
  // One byte short of the full record is refused.
  EXPECT_EQ(ReadClassDataRecord(read, std::vector<uint8_t>(out, out + 15)), kFlattenRecordDamaged);
  // A count beyond four reads as four.
  std::vector<uint8_t> many(out, out + 16);
  // Byte 8 is the low byte of the count. The read reports an unrecognised object but still stores
  // the limited count, so the result code alone does not say that nothing was read.
  many[8] = 200;
  EXPECT_EQ(ReadClassDataRecord(read, many), kResultUnrecognisedObject);
  EXPECT_EQ(TickMarkDataOf(read).tickCount, 4);
}

TEST_F(TickMarksTest, ACreatedTickMarkIsSelectedUndoneAndRedoneAndAnEqualOneIsReused) {
  DeselectAll();
  SelectGObj(a_);
  // The click at (25, 3) is projected onto the segment, giving position 0.25. Without
  // kKeepSelection the new tick mark replaces the selected point.
  GObj* tick = CreateTickMark(segment_, {25, 3}, 0);
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(TickMarkDataOf(tick).position, 0.25);
  EXPECT_EQ(sketch_.sketch()->selectionHead, tick);
  EXPECT_EQ(a_->nextSelected, kGObjUnlinked);
  // (25, -3) projects to the same position, so the existing tick mark is returned instead of a
  // second one.
  EXPECT_EQ(CreateTickMark(segment_, {25, -3}, kKeepSelection), tick);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);  // the reuse changed nothing
  // The reuse had left an undo step of its own, so it takes a second undo to remove the tick mark.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(tick->next, kGObjUnlinked);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_NE(tick->next, kGObjUnlinked);
  EXPECT_TRUE(tick->defined);
  EXPECT_EQ(sketch_.sketch()->selectionHead, tick);
}

TEST_F(TickMarksTest, ADraggedTickMarkStaysOnItsPathAndUndoesInOneStep) {
  GObj* tick = Tick(0.5);
  HandleTickMarkDrag(kTickDragBegins, tick, {50, 0});
  HandleTickMarkDrag(kTickDragMoves, tick, {80, 10});
  EXPECT_DOUBLE_EQ(TickMarkDataOf(tick).position, 0.8);
  HandleTickMarkDrag(kTickDragMoves, tick, {150, 0});
  // The pointer at x = 150 would give 1.5, but a drag stops at the end of the path.
  EXPECT_EQ(TickMarkDataOf(tick).position, 1);
  EXPECT_EQ(TickMarkOf(tick).screenPoint.x, 100);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // One undo goes back to 0.5 and not to 0.8: the two moves share the step that the start of the
  // drag opened.
  EXPECT_EQ(TickMarkDataOf(tick).position, 0.5);
  EXPECT_EQ(TickMarkOf(tick).screenPoint.x, 50);
}

TEST_F(TickMarksTest, CyclingTheCountWrapsFromFourToOne) {
  GObj* tick = Tick(0.5, 4);
  CycleTickCount(tick, 0);
  EXPECT_EQ(TickMarkDataOf(tick).tickCount, 1);
  EXPECT_EQ(TickMarkDefaults().tickCount, 1);
  // With this flag the tick mark itself goes on to 2 while the default stays at 1.
  CycleTickCount(tick, 0x20);
  EXPECT_EQ(TickMarkDataOf(tick).tickCount, 2);
  EXPECT_EQ(TickMarkDefaults().tickCount, 1);
  // Each cycle is a step of its own, so the count goes back from 2 to 1 and then to 4.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(TickMarkDataOf(tick).tickCount, 1);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(TickMarkDataOf(tick).tickCount, 4);
  ResetTickCountDefault();
  EXPECT_EQ(TickMarkDefaults().tickCount, 1);
}

TEST_F(TickMarksTest, TheStyleCommandChangesTheSelectedTickMarksAsOneUndoEntry) {
  GObj* plain = Tick(0.2);
  // Already has the style that the command will set, so the undo must leave it at 2 while the
  // other two go back to 0 and 1.
  GObj* solid = Tick(0.4, 1, 2);
  GObj* open = Tick(0.6, 1, 1);
  for (GObj* t : {plain, solid, open}) SelectGObj(t);
  ASSERT_EQ(SetTickMarkStyle(2), kResultOk);
  for (GObj* t : {plain, solid, open}) EXPECT_EQ(TickMarkDataOf(t).style, 2);
  EXPECT_EQ(TickMarkDefaults().style, 2);
  // The changed tick marks are placed as arrows.
  EXPECT_DOUBLE_EQ(TickMarkOf(plain).along.x, -7.5);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(TickMarkDataOf(plain).style, 0);
  EXPECT_EQ(TickMarkDataOf(solid).style, 2);
  EXPECT_EQ(TickMarkDataOf(open).style, 1);
  EXPECT_DOUBLE_EQ(TickMarkOf(plain).along.x, 7.5);
  // Both changed tick marks are selected again; the entry was the only one.
  EXPECT_NE(plain->nextSelected, kGObjUnlinked);
  EXPECT_NE(open->nextSelected, kGObjUnlinked);
  EXPECT_EQ(ApplyUndoEntry(1), kResultFailed);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  for (GObj* t : {plain, solid, open}) EXPECT_EQ(TickMarkDataOf(t).style, 2);
}

TEST_F(TickMarksTest, ReversingAPlainTickMarkChangesNothing) {
  GObj* plain = Tick(0.2);
  SelectGObj(plain);
  // A plain tick mark has no direction to reverse. The command succeeds, but the data stays as it
  // was and no undo entry is written.
  ASSERT_EQ(SetTickMarkStyle(4 | kKeepTickDefaults), kResultOk);
  EXPECT_EQ(TickMarkDataOf(plain).reversed, 0);
  EXPECT_EQ(ApplyUndoEntry(1), kResultFailed);
  EXPECT_EQ(TickMarkDefaults().reversed, 0);
  EXPECT_EQ(SetTickMarkStyle(6), kResultFailed);
}

}  // namespace tick_marks_test
}  // namespace vmrtest
