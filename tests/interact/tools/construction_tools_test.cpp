// The construction tools driven through the pointer entries with packed sketch points, on real kinds with
// the motion engine: segments by drags and by clicks, the 7-pixel rule, refused givens, direction and grid
// snapping, polygons closed by a click or a double click, the undo entry of each construction, labels and
// hidden givens of cancelled constructions, and the restart after a construction.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "interact/custom_tools/tool_type.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/picking.h"
#include "interact/tools/tool_dispatch.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "motion/motion_engine.h"
#include "motion/motion_services.h"
#include "tests/interact/interact_fixture.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace construction_tools_test {

// Copies the record already installed and swaps one entry, so the other operations keep whatever
// was installed before. With StopToolAction in place, AbortInteraction can end a construction in
// progress.
MotionOwnerOps ToolActionOwner() {
  MotionOwnerOps ops = InstalledMotionOwnerOps();
  ops.EndToolTracking = StopToolAction;
  return ops;
}

class ConstructionToolTest : public vmrtest::InteractTest {
 protected:
  // The interaction record and tool type are process-wide, so they are captured before a tool runs
  // and the destructor puts them back. The window rectangle spans the pixel coordinates the tests
  // point at.
  ConstructionToolTest() : saved_(CurrentInteraction()), savedTool_(CurrentToolType()) {
    sketch_.sketch()->windowRect = {0, 0, 399, 299};
    ActivateCurrentSketch();
    AllocateMemoryReserve();
  }
  // This body runs before the members and the base class are torn down, so the order matters:
  // tracking ends first, because it may still hold preview objects and givens, and the objects
  // follow while sketch and services exist.
  ~ConstructionToolTest() override {
    EndToolTracking(1, 1, 0);
    ResetConstructionPointerState();
    FreeStatusPrompt();
    // The objects go while the text services that cache their labels are still installed.
    const std::vector<GObj*> objects = sketch_.ListOrder();
    // Works on a copy of the list, since destroying changes the list itself. Going from the end
    // takes later objects, such as a segment, before the points they were built on.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) DestroyGObj(*it, 1, 1);
    MutableInteraction() = saved_;
    SetHoverKind(0);
    StoreInteractionState(InteractionState::kIdle);
    StoreToolType(savedTool_);
    FreeMemoryReserve();
    // Activating with no current sketch leaves nothing pointing at the fixture's own sketch, which
    // goes with the base class after this body.
    CurrentSketchScope none(nullptr);
    ActivateCurrentSketch();
  }

  static uint32_t P(int x, int y) { return PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
  static void MoveTo(int x, int y, uint8_t flags = 0) { ToolMouseMove(flags, P(x, y)); }
  // Moves there in steps of at most 5 pixels from (x0, y0).
  static void Glide(int x0, int y0, int x1, int y1, uint8_t flags = 0) {
    // At least one step is taken, so a glide of no distance still sends a move and never divides
    // by zero. From (100, 100) to (120, 100) there are 4 steps, at x = 105, 110, 115 and 120; the
    // last one lands exactly on the end.
    const int steps = std::max({1, std::abs(x1 - x0) / 5, std::abs(y1 - y0) / 5});
    for (int i = 1; i <= steps; ++i) MoveTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, flags);
  }
  static void Click(int x, int y, uint8_t flags = 0) {
    // The move comes first so that the hover target under the pointer is worked out before the
    // press uses it.
    MoveTo(x, y, flags);
    ToolMouseDown(flags, P(x, y));
    ToolMouseUp(flags, P(x, y));
  }
  // Clicks at A (100, 100), B (200, 100) and C (150, 200), gliding between them.
  static void ClickTriangle() {
    // Starts well away from A. A preceding case may have ended on A itself, and a move repeated at
    // the same position is not tracked anew.
    MoveTo(10, 10);
    Click(100, 100);
    Glide(100, 100, 200, 100);
    Click(200, 100);
    Glide(200, 100, 150, 200);
    Click(150, 200);
  }
  // Objects of the sketch that are not part of a preview.
  std::vector<GObj*> Real() const {
    // Hidden objects are counted too; the filter drops previews alone. Tests that need to see a
    // preview gone as well look at ListOrder directly.
    std::vector<GObj*> out;
    for (GObj* o : sketch_.ListOrder())
      if (!o->provisional) out.push_back(o);
    return out;
  }
  // Matches the genus and those derived from it, so asking for kPolygon also finds an object whose
  // effective genus is kTriangle.
  std::vector<GObj*> OfGenus(GenusIndex g) const {
    std::vector<GObj*> out;
    for (GObj* o : Real())
      if (GenusIsA(EffectiveGenus(o), g)) out.push_back(o);
    return out;
  }
  // Reads parents by index until the first null, so the result keeps the order in which the givens
  // were taken.
  static std::vector<GObj*> Parents(const GObj* o) {
    std::vector<GObj*> out;
    for (int i = 0; GObj* p = ParentObjectAt(o, i); ++i) out.push_back(p);
    return out;
  }
  static bool Selected(const GObj* o) { return o->nextSelected != kGObjUnlinked; }
  static PointD At(const GObj* p) { return PointGeometryOf(p).position; }
  static std::u16string UndoText() {
    // The buffer starts as the menu template whose ^ marks UndoMenuText fills in. A mark replaced
    // by nothing leaves its separating space behind, so trailing spaces are cut before comparing.
    char16_t buffer[256] = u"&Undo ^A^B ^C";
    UndoMenuText(buffer, kUndoCommand);
    std::u16string text(buffer);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
  }
  static bool HasUndo() {
    ResultCode result = 0;
    return GetUndoEntry(1, &result) != nullptr;
  }
  static std::u16string LabelOfPoint(GObj* p) {
    // The length comes back separately and is used in place of a terminator. A point without label
    // text gives an empty string.
    int length = 0;
    const char16_t* text = GetLabelText(p, 1, &length);
    return text ? std::u16string(text, static_cast<size_t>(length)) : std::u16string();
  }

  // Declaration order counts: owners_ is initialised after motion_, so ToolActionOwner copies the
  // record as it stands with the motion engine in place. Destruction runs the other way round.
  MotionEngineScope motion_;
  MotionOwnerOpsInstaller owners_{ToolActionOwner()};
  TextServiceOpsInstaller text_{TextServicesRecord()};
  EngineDefaultsInstaller defaults_{vmrtest::PickDefaults()};
  InteractionRecord saved_;
  int32_t savedTool_;
};

// --- segments ---

TEST_F(ConstructionToolTest, ASegmentByDragOrByTwoClicksIsOneUndoableStep) {
  struct Case {
    const char* name;
    bool drag;
  };
  for (const Case& c : {Case{"drag", true}, Case{"clicks", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SelectTool(ToolType::kSegment), 1);
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
    // One press with a release 20 pixels away and two separate clicks must lead to the same
    // result, so every check below is shared by both cases.
    if (c.drag) {
      MoveTo(100, 100);
      ToolMouseDown(0, P(100, 100));
      Glide(100, 100, 120, 100);
      ToolMouseUp(0, P(120, 100));
    } else {
      Click(100, 100);
      Glide(100, 100, 120, 100);
      ToolMouseDown(0, P(120, 100));
      ToolMouseUp(0, P(120, 100));
    }
    const std::vector<GObj*> segments = OfGenus(Genus::kSegment);
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(OfGenus(Genus::kPoint).size(), 2u);
    ASSERT_EQ(Real().size(), 3u);
    const std::vector<GObj*> ends = Parents(segments[0]);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(At(ends[0]).x, 100);
    EXPECT_EQ(At(ends[0]).y, 100);
    EXPECT_EQ(At(ends[1]).x, 120);
    EXPECT_EQ(At(ends[1]).y, 100);
    EXPECT_TRUE(Selected(segments[0]));
    EXPECT_TRUE(segments[0]->defined);
    EXPECT_EQ(UndoText(), u"&Undo Construct Segment");
    // One undo takes the whole construction away.
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_TRUE(Real().empty());
    EXPECT_FALSE(HasUndo());
    // Leaving the tool ends any tracking it still has, and clearing the log lets the next case
    // judge its own entry alone.
    SelectTool(ToolType::kArrowTranslate);
    DiscardUndoLog();
  }
}

TEST_F(ConstructionToolTest, ADragShorterThanSevenPixelsGivesOnlyTheFirstPoint) {
  SelectTool(ToolType::kSegment);
  MoveTo(100, 100);
  ToolMouseDown(0, P(100, 100));
  MoveTo(103, 102);
  // The release is 6 pixels off on each axis, about 8.5 in a straight line, and still counts as a
  // short drag. The rule therefore compares the axes separately, not the distance.
  MoveTo(106, 94);
  ToolMouseUp(0, P(106, 94));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
  const std::vector<GObj*> real = Real();
  ASSERT_EQ(real.size(), 1u);
  EXPECT_EQ(At(real[0]).x, 100);
  EXPECT_EQ(At(real[0]).y, 100);
  // The first point is already a real object, but no undo entry exists until the construction is
  // complete.
  EXPECT_FALSE(HasUndo());
}

TEST_F(ConstructionToolTest, ASecondPointOnTheFirstIsRefusedAndLeavesNothing) {
  SelectTool(ToolType::kSegment);
  Click(100, 100);
  // Goes 50 pixels out on each axis and comes back, so the return to the first point is a genuine
  // second choice and not a drag too short to count.
  Glide(100, 100, 150, 150);
  Glide(150, 150, 100, 100);
  EXPECT_EQ(CurrentToolTracking().hoverKind, HoverTarget::kExistingPoint);
  // Called directly because the result code is what matters here; the mouse entries used elsewhere
  // do not show it. The refusal also removes the first point, which this construction had made.
  EXPECT_EQ(ConstructionClick(P(100, 100), 0, 0), TrackingResult::kRefused);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  EXPECT_TRUE(sketch_.ListOrder().empty());
  EXPECT_FALSE(HasUndo());
}

TEST_F(ConstructionToolTest, ShiftPutsTheSecondPointOnAFifteenDegreeDirection) {
  SelectTool(ToolType::kSegment);
  Click(100, 100, kEventShift);
  // The offset (50, 21) points at 22.8 degrees, 7.8 from 15 and 7.2 from 30, so no multiple of 15
  // is close by chance.
  Glide(100, 100, 150, 121, kEventShift);
  ToolMouseDown(kEventShift, P(150, 121));
  ToolMouseUp(kEventShift, P(150, 121));
  const std::vector<GObj*> segments = OfGenus(Genus::kSegment);
  ASSERT_EQ(segments.size(), 1u);
  const std::vector<GObj*> ends = Parents(segments[0]);
  const PointD a = At(ends[0]), b = At(ends[1]);
  const double degrees = std::atan2(b.y - a.y, b.x - a.x) * 180 / M_PI;
  // std::remainder gives the signed distance to the nearest multiple of 15. The unsnapped
  // direction would give about -7.2 and fail; the tolerance leaves room for an end point rounded
  // to whole pixels. The next check asks that snapping turns the segment without changing its
  // length.
  EXPECT_NEAR(std::remainder(degrees, 15.0), 0, 1.0) << degrees;
  EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), std::hypot(50, 21), 1.0);
  EXPECT_NE(b.y, 121);  // the pointer's own direction (22.8 degrees) was not kept
}

// --- grid snapping ---

class GridSnapConstructionTest : public ConstructionToolTest {
 protected:
  // A square grid of 40 pixels about (100, 100), marked as the current coordinate system.
  GridSnapConstructionTest() {
    GObj* origin = Point(100, 100);
    // The unit of each axis comes from a 40-pixel segment placed far from the spots clicked below,
    // so its end points cannot be picked in place of a grid point.
    GObj* horizontal = Construct(Method::kAxisByUnitDistance,
                                 {origin, Construct(Method::kSegment, {Point(300, 280), Point(340, 280)})});
    GObj* vertical = Construct(Method::kAxisByUnitDistance,
                               {origin, Construct(Method::kSegment, {Point(380, 200), Point(380, 240)})});
    AxisInitPair up{0, 0};
    InitAxisData(vertical, &up);
    // The axis data was set after construction, so the axis is worked out again before the
    // coordinate system is built on it. The system gets the same treatment below.
    RecomputeGObj(vertical, nullptr, 0);
    system_ = Construct(Method::kCoordinateSystem, {horizontal, vertical});
    CoordinateSystemInitPair pair{kGridSquare, 0};
    InitCoordinateSystemData(system_, &pair);
    RecomputeGObj(system_, nullptr, 0);
    sketch_.sketch()->markSlots[MarkSlotIndex::kCoordinateSystem] = {system_, kMarkSlotMarked};
  }
  GObj* system_ = nullptr;
};

TEST_F(GridSnapConstructionTest, ANewPointSnapsToAGridPointCloserThanFifteenPixels) {
  ASSERT_TRUE(system_->defined);
  struct Case {
    int snap;
    int x, y;
    double expectedX, expectedY;
  };
  // Grid points lie at 100 + 40k on both axes.
  for (const Case& c : {Case{1, 154, 148, 140, 140}, Case{1, 155, 188, 155, 188}, Case{0, 154, 228, 154, 228}}) {
    // Case 1 is 14 and 8 pixels from (140, 140) and snaps although the straight distance is about
    // 16, so each axis is measured by itself. Case 2 is 15 and 8 from (140, 180), and 15 is no
    // longer closer than 15. Case 3 is 14 and 8 from (140, 220) and stays put because snapping is
    // off.
    SCOPED_TRACE(testing::Message() << "snap " << c.snap << " at " << c.x << ", " << c.y);
    sketch_.sketch()->snapPoints = c.snap;
    // Points of earlier cases stay in the sketch, so the count is relative, and the new point is
    // found at the end of the list.
    const size_t before = Real().size();
    SelectTool(ToolType::kPoint);
    Click(c.x, c.y);
    SelectTool(ToolType::kArrowTranslate);
    const std::vector<GObj*> real = Real();
    ASSERT_EQ(real.size(), before + 1);
    GObj* made = real.back();
    EXPECT_EQ(At(made).x, c.expectedX);
    EXPECT_EQ(At(made).y, c.expectedY);
  }
}

// --- polygons ---

TEST_F(ConstructionToolTest, APolygonClosesOnItsFirstVertexOrByADoubleClick) {
  struct Case {
    const char* name;
    bool doubleClick;
  };
  for (const Case& c : {Case{"click on A", false}, Case{"double click", true}}) {
    SCOPED_TRACE(c.name);
    SelectTool(ToolType::kPolygonInterior);
    ClickTriangle();
    if (c.doubleClick) {
      // C has already been clicked by ClickTriangle, so the double click closes the polygon at C
      // and must not add a fourth vertex.
      ToolDoubleClick(0, P(150, 200));
      ToolMouseUp(0, P(150, 200));
    } else {
      Glide(150, 200, 100, 100);
      Click(100, 100);
    }
    const std::vector<GObj*> polygons = OfGenus(Genus::kPolygon);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(EffectiveGenus(polygons[0]), Genus::kTriangle);
    const std::vector<GObj*> vertices = Parents(polygons[0]);
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(At(vertices[0]).x, 100);
    EXPECT_EQ(At(vertices[1]).x, 200);
    EXPECT_EQ(At(vertices[2]).y, 200);
    // Three vertices and the interior; this tool leaves no edge segments behind.
    EXPECT_EQ(Real().size(), 4u);
    EXPECT_TRUE(OfGenus(Genus::kSegment).empty());
    EXPECT_TRUE(Selected(polygons[0]));
    EXPECT_EQ(UndoText(), u"&Undo Construct Triangle");
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_TRUE(Real().empty());
    SelectTool(ToolType::kArrowTranslate);
    DiscardUndoLog();
  }
}

TEST_F(ConstructionToolTest, ADoubleClickAfterTheFirstVertexCancelsThePolygon) {
  SelectTool(ToolType::kPolygonInterior);
  Click(100, 100);
  // One vertex is too few for a polygon, so the same gesture that closes a triangle here cancels,
  // and takes the vertex with it.
  ToolDoubleClick(0, P(100, 100));
  ToolMouseUp(0, P(100, 100));
  EXPECT_TRUE(sketch_.ListOrder().empty());
  EXPECT_FALSE(HasUndo());
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
}

TEST_F(ConstructionToolTest, PolygonEdgesAreSegmentsMadeInTheSameStep) {
  struct Case {
    int32_t tool;
    size_t polygons;
    const char16_t* undo;
  };
  for (const Case& c : {Case{ToolType::kPolygon, 0, u"&Undo Construct Segments"},
                        Case{ToolType::kPolygonEdges, 1, u"&Undo Construct Triangle"}}) {
    SCOPED_TRACE(c.tool);
    SelectTool(c.tool);
    ClickTriangle();
    Glide(150, 200, 100, 100);
    Click(100, 100);
    const std::vector<GObj*> segments = OfGenus(Genus::kSegment);
    ASSERT_EQ(segments.size(), 3u);
    for (GObj* s : segments) {
      // The edges end up selected when they are the whole result. When an interior is made as
      // well, they are left unselected and the undo text names the triangle.
      EXPECT_EQ(Selected(s), c.polygons == 0);
      EXPECT_EQ(Parents(s).size(), 2u);
    }
    EXPECT_EQ(OfGenus(Genus::kPolygon).size(), c.polygons);
    // Three vertices and three edges, plus the interior where the tool makes one.
    EXPECT_EQ(Real().size(), 6u + c.polygons);
    EXPECT_EQ(UndoText(), c.undo);
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_TRUE(Real().empty());
    SelectTool(ToolType::kArrowTranslate);
    DiscardUndoLog();
  }
}

TEST_F(ConstructionToolTest, TheCompassRayAndLineToolsMakeTheirObjectOnTwoPoints) {
  struct Case {
    int32_t tool;
    GenusIndex genus;
    const char16_t* undo;
  };
  for (const Case& c : {Case{ToolType::kCompass, Genus::kCircle, u"&Undo Construct Circle"},
                        Case{ToolType::kRay, Genus::kRay, u"&Undo Construct Ray"},
                        Case{ToolType::kLine, Genus::kLine, u"&Undo Construct Line"}}) {
    SCOPED_TRACE(c.tool);
    SelectTool(c.tool);
    MoveTo(10, 10);
    Click(100, 100);
    Glide(100, 100, 140, 130);
    Click(140, 130);
    const std::vector<GObj*> made = OfGenus(c.genus);
    ASSERT_EQ(made.size(), 1u);
    const std::vector<GObj*> parents = Parents(made[0]);
    ASSERT_EQ(parents.size(), 2u);
    // The parents follow the order of the clicks: the first is the point at (100, 100), which for
    // the circle is its centre.
    EXPECT_EQ(At(parents[0]).x, 100);
    EXPECT_EQ(At(parents[1]).y, 130);
    EXPECT_TRUE(Selected(made[0]));
    EXPECT_EQ(UndoText(), c.undo);
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    EXPECT_TRUE(Real().empty());
    SelectTool(ToolType::kArrowTranslate);
    DiscardUndoLog();
  }
}

// --- existing, hidden and cancelled givens ---

TEST_F(ConstructionToolTest, APointToolClickOnAPointSelectsItAndMakesNothing) {
  GObj* p = Point(100, 100);
  SelectTool(ToolType::kPoint);
  Click(100, 100);
  EXPECT_EQ(Real(), std::vector<GObj*>{p});
  EXPECT_TRUE(Selected(p));
  // Selecting an existing point is not a construction, so it must leave no undo entry.
  EXPECT_FALSE(HasUndo());
}

TEST_F(ConstructionToolTest, AMoveRepeatedOnAnotherSketchOrAfterThePositionIsForgottenIsTrackedAnew) {
  // The point tool's tracking ends as a closed window ends it.
  const auto endTracking = [] {
    EndToolTracking(1, 1, 0);
    ResetConstructionPointerState();
  };
  SelectTool(ToolType::kPoint);
  MoveTo(100, 100);
  ASSERT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
  endTracking();
  {
    // The same move on another sketch (another document's window) is new there: the point tool tracks it.
    vmrtest::FixtureSketch other;
    // The same window rectangle and coordinates are used, so the sketch is the one thing that
    // differs from the earlier move.
    other.sketch()->windowRect = {0, 0, 399, 299};
    CurrentSketchScope scope(other.sketch());
    ActivateCurrentSketch();
    MoveTo(100, 100);
    EXPECT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
    // Tracking must end before the block does, because the other sketch is destroyed there.
    endTracking();
  }
  CurrentSketchScope scope(sketch_.sketch());
  ActivateCurrentSketch();
  // A forgotten position is worked out anew where the pointer rests.
  MoveTo(100, 100);
  ASSERT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
  endTracking();
  MoveTo(100, 100);
  // The control for the next step: with nothing forgotten, an identical move on the same sketch is
  // ignored.
  EXPECT_NE(CurrentInteractionState(), InteractionState::kConstructionTracking) << "the same move again";
  ForgetPointerPosition();
  MoveTo(100, 100);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
  Click(100, 100);
  EXPECT_EQ(OfGenus(Genus::kPoint).size(), 1u);
}

TEST_F(ConstructionToolTest, ACancelledSegmentHandsItsPointLabelsOutAgain) {
  sketch_.sketch()->preferences.autoLabelPoints = 1;
  SelectTool(ToolType::kSegment);
  Click(100, 100);
  ASSERT_EQ(Real().size(), 1u);
  EXPECT_EQ(LabelOfPoint(Real()[0]), u"A");
  SelectTool(ToolType::kPoint);  // cancels the segment
  EXPECT_TRUE(Real().empty());
  EXPECT_FALSE(HasUndo());
  Glide(100, 100, 200, 200);
  Click(200, 200);
  ASSERT_EQ(Real().size(), 1u);
  // Had the cancelled point kept its letter, this one would be labelled with the next.
  EXPECT_EQ(LabelOfPoint(Real()[0]), u"A");
}

TEST_F(ConstructionToolTest, AHiddenPointTakenAsAGivenIsShownAndHiddenAgainOnCancel) {
  // Two crossing segments with their hidden intersection point.
  GObj* s1 = Construct(Method::kSegment, {Point(100, 50), Point(100, 150)});
  GObj* s2 = Construct(Method::kSegment, {Point(50, 100), Point(150, 100)});
  GObj* hidden = Construct(Method::kStraightIntersection, {s1, s2});
  HideShowGObj(hidden, kHiddenByUser, 0);
  ASSERT_TRUE(hidden->defined);
  // Four end points, two segments and the hidden intersection. The click one pixel off must take
  // the intersection, so this count may not grow.
  const size_t before = Real().size();
  SelectTool(ToolType::kSegment);
  MoveTo(101, 99);
  Click(101, 99);
  EXPECT_EQ(hidden->hiddenState, kShown);
  EXPECT_EQ(Real().size(), before);
  // The second point on the first refuses the segment: the point goes back into hiding.
  Glide(101, 99, 60, 60);
  Glide(60, 60, 100, 100);
  ToolMouseDown(0, P(100, 100));
  ToolMouseUp(0, P(100, 100));
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  EXPECT_NE(hidden->hiddenState, kShown);
  EXPECT_EQ(Real().size(), before);
  EXPECT_FALSE(HasUndo());
}

TEST_F(ConstructionToolTest, AfterAConstructionAMoveUnderSevenPixelsStartsNothing) {
  SelectTool(ToolType::kPoint);
  Click(100, 100);
  ASSERT_EQ(Real().size(), 1u);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  MoveTo(104, 105);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  // Now 8 pixels from the click in x, though just 4 from the previous move. The distance is
  // measured from where the construction ended, so small moves add up.
  MoveTo(108, 105);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kConstructionTracking);
  EXPECT_EQ(Real().size(), 1u);
}

TEST_F(ConstructionToolTest, StoppingTheToolActionCancelsAndClearsTheActivityBit) {
  SelectTool(ToolType::kCompass);
  Click(100, 100);
  EXPECT_TRUE(ActivityWord() & kActivityToolAction);
  // Reaches StopToolAction through the owner record installed by the fixture. The full list is
  // checked afterwards, so the first point and any preview must both be gone.
  AbortInteraction();
  EXPECT_FALSE(ActivityWord() & kActivityToolAction);
  EXPECT_EQ(CurrentInteractionState(), InteractionState::kIdle);
  EXPECT_TRUE(sketch_.ListOrder().empty());
}

}  // namespace construction_tools_test
