// Mark feedback: the frames a mark animates, painted through the paint pass with inverting lines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/idle_tasks.h"
#include "model/class_table.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "render/mark_feedback.h"
#include "render/paint_pass.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/recording_host.h"
#include "tests/support/recording_port.h"

namespace mark_feedback_test {

using vmrtest::RecordedCall;
using Frame = std::vector<RecordedCall>;

// Paints every flush into a recording port and keeps what the overlay drew (the inverting calls) per paint.
class PaintingHost final : public vmrtest::RecordingHost {
 public:
  void RedrawDocumentViews(Sketch* sketch, int paintNow) override {
    if (!paintNow) return;
    Rect16 dirty = sketch->dirtyRect;
    sketch->dirtyRect = kEmptyRect16;
    port.clear();
    PaintDirtyRegion(port.port(), dirty, kPaintView, nullptr);
    Frame frame;
    for (const RecordedCall& call : port.calls()) {
      if (call.composition == QPainter::RasterOp_NotDestination) frame.push_back(call);
    }
    frames.push_back(frame);
  }

  vmrtest::RecordingPort port;
  std::vector<Frame> frames;
};

// An idle task that lets 50 ms pass on the fake clock at every idle turn, so that each frame's wait ends.
struct PassingTime {
  IdleTask task{};
  vmrtest::FakeClock* clock;
  int turns = 0;
};

int PassTime(IdleTask* task, int) {
  auto* passing = reinterpret_cast<PassingTime*>(task);
  passing->clock->Advance(kMarkFrameMs);
  ++passing->turns;
  return 1;
}

class MarkFeedbackTest : public ::testing::Test {
 protected:
  MarkFeedbackTest() {
    passing_.clock = &clock_;
    AddIdleTask(&passing_.task, PassTime, 1);
    fx_.sketch()->dirtyRect = kEmptyRect16;
    fx_.sketch()->windowRect = {0, 0, 400, 300};
  }
  ~MarkFeedbackTest() override {
    RemoveIdleTask(&passing_.task);
    SetBackgroundTickDelay(0);
  }

  GObj* Point(double x, double y) {
    GObj* point = fx_.AddFreePoint();
    vmrtest::SetPointPosition(point, x, y);
    point->bounds = {int16_t(x - 3), int16_t(y - 3), int16_t(x + 3), int16_t(y + 3)};
    return point;
  }
  GObj* Segment(double x1, double y1, double x2, double y2) {
    GObj* segment = fx_.Add(ObjClass::kStraight, Method::kSegment, Genus::kSegment);
    vmrtest::GeometryOf(segment) = {x1, y1, x2, y2};
    segment->bounds = {int16_t(std::min(x1, x2)), int16_t(std::min(y1, y2)), int16_t(std::max(x1, x2)),
                       int16_t(std::max(y1, y2))};
    return segment;
  }
  MarkFeedback Record(int32_t kind, std::initializer_list<GObj*> objects) {
    MarkFeedback record{};
    record.Sketch = fx_.sketch();
    record.Kind = kind;
    bool isShort = kind == 12 || kind == 14 || kind == 22 || kind == 23;
    record.Steps = isShort ? 6 : 10;
    record.HalfSteps = isShort ? 3 : 5;
    int i = 0;
    for (GObj* object : objects) {
      record.ObjectHandles[i] = object ? object->handle : 0;
      record.Objects[i++] = object;
    }
    return record;
  }

  vmrtest::FixtureMarkGeometry geometry_;
  vmrtest::FixtureSketch fx_;
  vmrtest::FakeClock clock_;
  PassingTime passing_;
  PaintingHost host_;
};

std::vector<int> CallCounts(const std::vector<Frame>& frames) {
  std::vector<int> counts;
  for (const Frame& frame : frames) counts.push_back(int(frame.size()));
  return counts;
}

TEST_F(MarkFeedbackTest, RingsGrowThenShrinkAndTheLastPaintErases) {
  struct Case {
    int32_t kind;
    RecordedCall::Kind shape;
    std::vector<int> rings;  // per paint; the paint after the last frame draws nothing
  } cases[] = {
      {0, RecordedCall::kEllipse, {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0}},
      {22, RecordedCall::kRects, {1, 2, 3, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    host_.frames.clear();
    GObj* point = Point(100, 80);
    MakeMarkRecord(&point, c.kind);
    EXPECT_EQ(CallCounts(host_.frames), c.rings) << c.kind;
    const Frame& widest = host_.frames[c.rings.size() / 2 - 1];
    for (size_t k = 0; k < widest.size(); ++k) {
      EXPECT_EQ(widest[k].kind, c.shape);
      // Each ring is 4 pixels out from the one inside it, the first 4 pixels out from the point's bounds.
      int out = 4 * int(k + 1);
      EXPECT_EQ(widest[k].bounds.topLeft(), QPointF(97 - out, 77 - out)) << c.kind << " ring " << k;
    }
  }
}

TEST_F(MarkFeedbackTest, AHiddenOrUndefinedObjectTakesItsFramesButShowsNothing) {
  for (int undefined : {0, 1}) {
    host_.frames.clear();
    passing_.turns = 0;
    SetBackgroundTickDelay(165);
    GObj* point = Point(100, 80);
    if (undefined) {
      point->defined = 0;
    } else {
      point->hiddenState = kHiddenByUser;
    }
    int64_t start = clock_.Counter();
    MakeMarkRecord(&point, 0);
    EXPECT_EQ(passing_.turns, 10) << "one idle turn per frame";
    EXPECT_GE(clock_.Counter() - start, 500 * 10'000);
    EXPECT_EQ(BackgroundTickDelay(), 15) << "the background delay adapts once per frame";
    for (const Frame& frame : host_.frames) EXPECT_TRUE(frame.empty());
  }
}

// An idle task that destroys an object at its third turn, as a deleting action could while the feedback runs.
struct DestroyingTask {
  IdleTask task{};
  GObj* victim = nullptr;
  int turns = 0;
};

int DestroyAtThirdTurn(IdleTask* task, int) {
  auto* destroying = reinterpret_cast<DestroyingTask*>(task);
  if (++destroying->turns == 3 && destroying->victim) {
    DestroyGObj(destroying->victim, 1, 1);
    destroying->victim = nullptr;
  }
  return 1;
}

TEST_F(MarkFeedbackTest, AnObjectDestroyedDuringTheFeedbackStopsShowingInsteadOfBeingRead) {
  GObj* point = Point(100, 80);
  DestroyingTask destroying;
  destroying.victim = point;
  AddIdleTask(&destroying.task, DestroyAtThirdTurn, 1);
  MakeMarkRecord(&point, 0);
  RemoveIdleTask(&destroying.task);
  ASSERT_EQ(destroying.victim, nullptr);
  ASSERT_GE(host_.frames.size(), 4u);
  EXPECT_FALSE(host_.frames[1].empty()) << "drawn while the point exists";
  for (size_t i = 3; i < host_.frames.size(); ++i) EXPECT_TRUE(host_.frames[i].empty()) << "frame " << i;
}

int LineCount(const Frame& frame) {
  int count = 0;
  for (const RecordedCall& call : frame) count += int(call.points.size() / 2);
  return count;
}

bool SameRect(const Rect16& a, const Rect16& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(MarkFeedbackTest, BoundsAndGeometryPerKind) {
  GObj* p1 = Point(100, 80);  // bounds 97..103, 77..83
  GObj* p2 = Point(5, 4);     // bounds 2..8, 1..7
  GObj* p3 = Point(50, 120);  // bounds 47..53, 117..123
  GObj* mirror = Segment(0, 0, 90, 30);
  GObj* hidden = Point(10, 10);
  hidden->hiddenState = kHiddenByUser;
  GObj* box = Point(30, 40);
  box->bounds = {10, 20, 50, 60};
  constexpr Rect16 kNone = kEmptyRect16;
  struct Case {
    const char* name;
    int32_t kind;
    std::vector<GObj*> objects;
    bool withView, withOps;
    Rect16 bounds, pointA, pointB;  // pointA and pointB are checked when bounds is not empty
  } cases[] = {
      {"centre", 0, {p1}, true, true, {77, 57, 123, 103}, {97, 77, 103, 83}, {}},
      {"distance", 23, {p1}, true, true, {85, 65, 115, 95}, {97, 77, 103, 83}, {}},
      {"hidden centre", 0, {hidden}, true, true, kNone, {}, {}},
      {"mirror at its thirds", 1, {mirror}, true, true, {10, -10, 80, 40}, {30, 10, 30, 10}, {60, 20, 60, 20}},
      {"mirror without a view", 1, {mirror}, false, true, kNone, {}, {}},
      // s = (P1 - P2) / 19 = (5, 4): the trail starts just behind P2 and ends just beyond P1.
      {"vector", 4, {p1, p2}, true, true, {-2, -3, 107, 87}, {5, 4, 0, 0}, {105, 84, 100, 80}},
      {"vector without geometry", 4, {p1, p2}, true, false, kNone, {}, {}},
      {"vector with a hidden end", 4, {p1, hidden}, true, true, kNone, {}, {}},
      {"two points", 17, {p1, p2}, true, true, {-2, -3, 107, 87}, {100, 80, 100, 80}, {5, 4, 5, 4}},
      {"three points", 21, {p1, p2, p3}, true, true, {-2, -3, 107, 127}, {5, 4, 50, 120}, {100, 80, 50, 120}},
      {"ratio box", 24, {box}, true, true, {10, 20, 50, 60}, {10, 20, 50, 60}, {}},
  };
  for (const Case& c : cases) {
    fx_.sketch()->hostView = c.withView ? fx_.sketch() : nullptr;
    GObjClass withoutPosition = GObjClassOf(ObjClass::kPoint);
    if (!c.withOps) withoutPosition.Position = nullptr;
    GObjClassRowInstaller positions(ObjClass::kPoint, withoutPosition);
    MarkFeedback record = Record(c.kind, {});
    for (size_t i = 0; i < c.objects.size(); ++i) {
      record.Objects[i] = c.objects[i];
      record.ObjectHandles[i] = c.objects[i]->handle;
    }
    Rect16 bounds = MarkRecordBounds(&record);
    EXPECT_TRUE(SameRect(bounds, c.bounds))
        << c.name << ": " << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom;
    if (RectIsEmpty(c.bounds)) continue;
    EXPECT_TRUE(SameRect(record.PointA, c.pointA)) << c.name;
    if (c.kind == 1 || c.kind == 4 || c.kind == 17 || c.kind == 21) {
      EXPECT_TRUE(SameRect(record.PointB, c.pointB)) << c.name;
    }
  }
  fx_.sketch()->hostView = nullptr;
}

TEST_F(MarkFeedbackTest, AVectorTrailTravelsFromTheSecondPointToTheFirst) {
  GObj* points[] = {Point(100, 80), Point(5, 4)};
  MakeMarkRecord(points, 4);
  ASSERT_EQ(host_.frames.size(), 11u);
  std::vector<int> segments;
  for (const Frame& frame : host_.frames) segments.push_back(LineCount(frame));
  EXPECT_EQ(segments, (std::vector<int>{1, 3, 5, 7, 9, 10, 8, 6, 4, 2, 0}));
  const RecordedCall& first = host_.frames.front().front();
  EXPECT_EQ(first.penWidth, 4);
  EXPECT_EQ(first.points[0], QPointF(14, 11));  // 1/11 of the way from behind P2
  EXPECT_EQ(first.points[1], QPointF(9, 7));
  const RecordedCall& last = host_.frames[9].back();
  EXPECT_EQ(last.points[last.points.size() - 2], QPointF(96, 77));  // 10/11 of the way, next to P1
  EXPECT_EQ(last.points.back(), QPointF(91, 73));
}

// The first dash of the first frame: its outer end lies at the mark's radius from the centre, at 1/11 of the
// way from the start angle to the end angle.
void ExpectFirstDash(const std::vector<Frame>& frames, QPointF centre, double radius, double from, double to) {
  ASSERT_GE(frames.size(), 1u);
  ASSERT_FALSE(frames[0].empty());
  QPointF outer = frames[0][0].points[0] - centre;
  EXPECT_NEAR(std::hypot(outer.x(), outer.y()), radius, 0.75);
  EXPECT_NEAR(std::atan2(outer.y(), outer.x()), from + (to - from) / 11, 0.03);
  QPointF inner = frames[0][0].points[1] - centre;
  EXPECT_NEAR(std::hypot(inner.x(), inner.y()), radius - 8, 0.75);
  EXPECT_EQ(LineCount(frames[0]), 2) << "two dashes for one sweep position";
}

TEST_F(MarkFeedbackTest, AThreePointAngleSweepsAtAClampedRadius) {
  const double kUp = -M_PI / 2;
  struct Case {
    const char* name;
    QPointF first, last;
    double radius, from, to;  // radius 0: nothing drawn
  } cases[] = {
      {"radius from the first point", {140, 100}, {100, 60}, 40, 0, kUp},
      {"first too close, the last one clamped down", {108, 100}, {100, -200}, 225, 0, kUp},
      {"first too close, the last one clamped up", {108, 100}, {100, 85}, 25, 0, kUp},
      {"first too far, the last one used", {100, 400}, {70, 100}, 30, M_PI / 2, M_PI},
      {"first on the vertex", {100, 100}, {100, 60}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    host_.frames.clear();
    GObj* points[] = {Point(c.first.x(), c.first.y()), Point(100, 100), Point(c.last.x(), c.last.y())};
    MakeMarkRecord(points, 8);
    if (c.radius == 0) {
      for (const Frame& frame : host_.frames) EXPECT_TRUE(frame.empty()) << c.name;
      continue;
    }
    SCOPED_TRACE(c.name);
    ExpectFirstDash(host_.frames, {100, 100}, c.radius, c.from, c.to);
  }
}

MarkedAngleArcs gArcs;
int TestMarkedAngle(const GObj*, MarkedAngleArcs* out) {
  *out = gArcs;
  return 1;
}

TEST_F(MarkFeedbackTest, AMarkedAngleSweepsFromItsStartOverItsOuterArc) {
  GObjClass points = GObjClassOf(ObjClass::kPoint);
  points.Position = nullptr;
  points.MarkedAngle = TestMarkedAngle;
  GObjClassRowInstaller markedAngles(ObjClass::kPoint, points);
  struct Case {
    int32_t arcs;
    double sweep, radius, from;
  } cases[] = {
      {1, 0.5, 30, 1.0},   // one arc from the start angle
      {3, -0.5, 42, 2.0},  // the outer of three arcs; a negative sweep starts at the second start angle
  };
  GObj* marker = Point(0, 0);
  for (const Case& c : cases) {
    host_.frames.clear();
    gArcs = {{200, 150}, nullptr, 30, 6, c.arcs, 1.0, 2.0, c.sweep};
    MakeMarkRecord(&marker, 13);
    SCOPED_TRACE(c.arcs);
    ExpectFirstDash(host_.frames, {200, 150}, c.radius, c.from, c.from + c.sweep);
  }
}

TEST_F(MarkFeedbackTest, ARatioBoxShowsTwoNestedRectangles) {
  GObj* marked = Point(22, 22);
  marked->bounds = {0, 0, 44, 44};  // half size 22: steps of (22 - 2) / 5 = 4
  MakeMarkRecord(&marked, 24);
  EXPECT_EQ(CallCounts(host_.frames), (std::vector<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 1, 0}));
  const Frame& widest = host_.frames[4];
  EXPECT_EQ(widest[0].bounds.topLeft(), QPointF(6, 6));  // half size 16
  EXPECT_EQ(widest[1].bounds.topLeft(), QPointF(2, 2));  // half size 20
}

}  // namespace mark_feedback_test
