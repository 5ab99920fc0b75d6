/*
 * Checks two queries on a geometry object: whether a pick point hits it, and whether it can be
 * read as a straight line. Test objects are built by hand as a common header followed by a class
 * part, and the queries get only a pointer to the header. For hit tests a fixture registers an
 * accepting class test that counts its calls, so result and counter together tell whether an
 * earlier check or the class decided. The line tests preset their outputs to see what a call
 * writes.
 */
#include "model/object_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/service_ops.h"
#include "tests/support/scoped_tables.h"

namespace object_geometry_test {

// An object with a class part, laid out as the engine lays it out.
template <typename Part>
struct ObjectWith {
  // The header must come first with the part right behind it and no padding, because callees
  // receive only &common. The assertions below hold this for the two part types of the line tests.
  GObj common{};
  Part part{};
};
static_assert(offsetof(ObjectWith<LineRecord>, part) == sizeof(GObj));
static_assert(offsetof(ObjectWith<ArcHead>, part) == sizeof(GObj));

int gHitCalls = 0;

// Ignores its arguments and accepts, so a 0 for a kPicture object can only come from a check made
// before the class is asked.
int AcceptingHitTest(int16_t, int16_t, const GObj*) {
  ++gHitCalls;
  return 1;
}

class HitTestGObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GObjClass ops{};
    ops.HitTest = AcceptingHitTest;
    RegisterGObjClass(ObjClass::kPicture, ops);  // its hit test is the kinds' own: an accepting one here
    gHitCalls = 0;
  }

  vmrtest::ScopedClassRows rows_{ObjClass::kPicture};

  // An object with defined at 0 is never hit, so it is set here; hiddenState keeps its zero value,
  // which counts as shown. The int part is filler for the accepting hit test, which reads no
  // object.
  static ObjectWith<int> Object(uint32_t classIndex, Rect16 bounds) {
    ObjectWith<int> o;
    o.common.classIndex = classIndex;
    o.common.bounds = bounds;
    o.common.defined = 1;
    return o;
  }

  static constexpr int32_t kStrokeExtent = 3;
  RenderServiceOpsInstaller extent_{{.LargestStrokeExtent = [] { return kStrokeExtent; },
                                     .SnapshotBudgetRowOf = nullptr,
                                     .FlushSketchViews = nullptr,
                                     .FadeSketchTraces = nullptr}};
};

TEST_F(HitTestGObjTest, BoundsMustMeetThePickSquare) {
  // The pick square reaches m to either side of the point, and touching edges count. With a right
  // edge of 120, x = 120 + m puts the square's left side at 120 and hits, while 121 + m leaves it
  // at 121 and misses.
  const int m = LivePreferences().selectionMagnetism + kStrokeExtent;
  ObjectWith<int> o = Object(ObjClass::kPicture, {100, 100, 120, 110});
  struct Case {
    int x, y, expected;
  } cases[] = {
      {110, 105, 1},    {120 + m, 105, 1}, {121 + m, 105, 0}, {100 - m, 100 - m, 1},
      {99 - m, 105, 0}, {110, 110 + m, 1}, {110, 111 + m, 0}, {110, 99 - m, 0},
  };
  for (const Case& c : cases) {
    gHitCalls = 0;
    Point16 p{static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)};
    EXPECT_EQ(HitTestGObj(p, &o.common), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(gHitCalls, c.expected) << "the class is asked only after the square test";
  }
}

TEST_F(HitTestGObjTest, SquareAtTheCoordinateLimitsDoesNotWrap) {
  // Adding even the stroke extent of 3 to 32767 leaves the 16-bit range, so the square's sides
  // need wider arithmetic; a wrapped side would land at the opposite end of the plane.
  ObjectWith<int> high = Object(ObjClass::kPicture, {32760, 32760, 32767, 32767});
  EXPECT_EQ(HitTestGObj({32767, 32767}, &high.common), 1);
  EXPECT_EQ(HitTestGObj({-32768, -32768}, &high.common), 0);
  ObjectWith<int> low = Object(ObjClass::kPicture, {-32768, -32768, -32760, -32760});
  EXPECT_EQ(HitTestGObj({-32768, -32768}, &low.common), 1);
  EXPECT_EQ(HitTestGObj({32767, 32767}, &low.common), 0);
}

TEST_F(HitTestGObjTest, UndefinedHiddenAndNonHittingClassesMiss) {
  ObjectWith<int> undefined = Object(ObjClass::kPicture, {0, 0, 10, 10});
  undefined.common.defined = 0;
  ObjectWith<int> hidden = Object(ObjClass::kPicture, {0, 0, 10, 10});
  hidden.common.hiddenState = kHiddenByUser;
  ObjectWith<int> consumed = Object(ObjClass::kPicture, {0, 0, 10, 10});
  consumed.common.hiddenState = kHiddenByConstruction;
  for (const GObj* o : {&undefined.common, &hidden.common, &consumed.common}) {
    EXPECT_EQ(HitTestGObj({5, 5}, o), 0);
  }
  // The three objects lie under the point, so a count of 0 shows they were turned down before
  // their class was asked.
  EXPECT_EQ(gHitCalls, 0);

  ObjectWith<int> rule = Object(ObjClass::kIterationRule, {0, 0, 10, 10});  // iteration rules are never hit
  EXPECT_EQ(HitTestGObj({5, 5}, &rule.common), 0);
  ObjectWith<int> caption = Object(ObjClass::kMeasurement, {0, 0, 10, 10});  // hit inside its bounds only
  EXPECT_EQ(HitTestGObj({5, 5}, &caption.common), 1);
  // One unit past the right edge of 10 is within the stroke extent of 3, yet it misses: the pick
  // reach does not widen this class's bounds.
  EXPECT_EQ(HitTestGObj({11, 5}, &caption.common), 0);
  ObjectWith<int> outOfTable = Object(25, {0, 0, 10, 10});
  EXPECT_EQ(HitTestGObj({5, 5}, &outOfTable.common), 0);
}

TEST(GetStraightLineTest, StraightObjectsAndAxesGiveTheirRecordAndKind) {
  struct Case {
    uint32_t classIndex;
    GenusIndex genus;
    int kind;
  } cases[] = {
      {ObjClass::kStraight, Genus::kLine, kLineKind},
      {ObjClass::kStraight, Genus::kParallelLine, kLineKind},
      {ObjClass::kStraight, Genus::kPerpendicularLine, kLineKind},
      {ObjClass::kStraight, Genus::kRay, kRayKind},
      {ObjClass::kStraight, Genus::kBisector, kRayKind},
      {ObjClass::kStraight, Genus::kSegment, kSegmentKind},
      {ObjClass::kAxis, Genus::kAxis, kAxisKind},
  };
  for (const Case& c : cases) {
    ObjectWith<LineRecord> o;
    o.common.classIndex = c.classIndex;
    o.common.genus = c.genus;
    o.part = {{1, 2}, {4, 6}, 3, 4, 4.0 / 3};
    LineRecord line{};
    int kind = -1, chord = -1;
    ASSERT_EQ(GetStraightLine(&o.common, &line, &kind, &chord), 1) << ToU32(c.genus);
    EXPECT_EQ(kind, c.kind) << ToU32(c.genus);
    EXPECT_EQ(chord, 0);
    EXPECT_EQ(line.start.x, 1);
    EXPECT_EQ(line.end.y, 6);
    EXPECT_EQ(line.slope, 4.0 / 3);
  }
}

// A collapsed arc has no line record to copy, so the line is derived from its points: in the first
// case dx = 7 - 1 = 6, dy = 9 - 2 = 7 and the slope is 7 / 6. In the second dx is 0, and the slope
// must be HUGE_VAL. A chord of 1 tells such a segment from a real one, which gives 0.
TEST(GetStraightLineTest, DegenerateArcIsTheSegmentBetweenItsPoints) {
  struct Case {
    ArcHead arc;
    PointD start, end;
    double slope;
  } cases[] = {
      {{{1, 2}, 7, 9, 0.5, 0}, {1, 2}, {7, 9}, 7.0 / 6},
      {{{3, 1}, 3, 5, 0.5, 0}, {3, 1}, {3, 5}, HUGE_VAL},  // vertical: infinite like a vertical segment
  };
  for (const Case& c : cases) {
    ObjectWith<ArcHead> arc;
    arc.common.classIndex = ObjClass::kArc;
    arc.common.genus = Genus::kArc;
    arc.part = c.arc;
    LineRecord line{};
    int kind = -1, chord = -1;
    ASSERT_EQ(GetStraightLine(&arc.common, &line, &kind, &chord), 1);
    EXPECT_EQ(kind, kSegmentKind);
    EXPECT_EQ(chord, 1);
    EXPECT_TRUE(PointsEqual(line.start, c.start));
    EXPECT_TRUE(PointsEqual(line.end, c.end));
    EXPECT_EQ(line.dx, c.end.x - c.start.x);
    EXPECT_EQ(line.dy, c.end.y - c.start.y);
    EXPECT_EQ(line.slope, c.slope);
  }
}

TEST(GetStraightLineTest, OtherObjectsHaveNoLine) {
  ObjectWith<ArcHead> arc;  // a proper arc
  arc.common.classIndex = ObjClass::kArc;
  arc.part.orientation = -1;
  ObjectWith<ArcHead> sector;  // interiors are never straight, even when degenerate
  // The part stays zeroed, so its orientation is 0 where the proper arc has -1; the class index
  // alone has to rule it out.
  sector.common.classIndex = ObjClass::kArcInterior;
  ObjectWith<LineRecord> circle;
  circle.common.classIndex = ObjClass::kCircle;
  circle.common.genus = Genus::kCircle;
  ObjectWith<LineRecord> badGenus;  // a straight object whose genus names no straight kind
  badGenus.common.classIndex = ObjClass::kStraight;
  badGenus.common.genus = Genus::kPoint;
  ObjectWith<LineRecord> compound;
  compound.common.classIndex = ObjClass::kStraight;
  compound.common.genus = Genus::kRayOrSegment;
  ObjectWith<LineRecord> outside;
  outside.common.classIndex = ObjClass::kStraight;
  outside.common.genus = static_cast<GenusIndex>(200);  // beyond the genus table
  for (const GObj* o :
       {&arc.common, &sector.common, &circle.common, &badGenus.common, &compound.common, &outside.common}) {
    LineRecord line{};
    // A refused object must leave the outputs as the caller set them, so they start from values
    // that a stray write would change.
    line.slope = 5;
    int kind = -1, chord = -1;
    EXPECT_EQ(GetStraightLine(o, &line, &kind, &chord), 0) << o->classIndex << "/" << ToU32(o->genus);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(chord, -1);
    EXPECT_EQ(line.slope, 5);
  }
}

}  // namespace object_geometry_test
