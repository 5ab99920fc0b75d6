/*
 * Runs construction commands that are driven by byte recipes packed into one shared area, and
 * checks both the packing and the objects that come out. The usual path is to build objects,
 * select them, and ask Run what the command would do with that selection. The command is then
 * executed by its kind, and the new objects, their parents, the selection and the undo log are
 * compared with what the recipe should give. The kinds have to be bound to menu slots first, which
 * the fixture does before each test body.
 */
#include "interact/commands/construction_recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "calc/measurement_display.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace vmrtest {
namespace construction_recipes_test {

constexpr int kIntersectionKind = 2;
constexpr int kPerpendicularKind = 5;
constexpr int kBisectorKind = 6;
constexpr int kCircleByRadiusKind = 8;
constexpr int kInteriorKind = 9;
constexpr int kMarkKind = 14;
constexpr int kLengthKind = 33;
constexpr int kPlotValueKind = 62;

// Every recipe's offset, in order.
constexpr uint32_t kRecipeOffsets[] = {0,   5,   10,  13,  15,  20,  25,  30,  35,  37,  39,  41,  44,
                                       47,  52,  57,  60,  63,  65,  68,  71,  75,  78,  82,  85,  88,
                                       90,  96,  102, 104, 108, 111, 114, 118, 122, 126, 128, 130, 133,
                                       136, 139, 143, 146, 148, 152, 157, 162, 167, 171, 175, 178, 184};

// The recipes must tile the area without gap or overlap: the one at 0 has length 5, so it ends at
// 5, where the next one starts. A recipe that grows or shrinks therefore moves the later offsets,
// and the table above has to follow.
TEST(RecipeAreaTest, EveryRecipeEndsInsideTheAreaWhereTheNextBegins) {
  const uint8_t* area = RecipeArea();
  for (size_t i = 0; i < std::size(kRecipeOffsets); ++i) {
    const uint32_t offset = kRecipeOffsets[i];
    const uint32_t length = RecipeLength(offset);
    // The test stops on a zero length, because at offset 0 the index end - 2 below would wrap
    // around and read far outside the area.
    ASSERT_GT(length, 0u) << "recipe " << offset;
    const uint32_t end = offset + length;
    EXPECT_LE(end, kRecipeAreaSize) << "recipe " << offset;
    // The recipe at 184 has no successor to meet, so it has to end two bytes before the end of the
    // area.
    const uint32_t next = i + 1 < std::size(kRecipeOffsets) ? kRecipeOffsets[i + 1] : kRecipeAreaSize - 2;
    EXPECT_EQ(end, next) << "recipe " << offset;
    // An arrangement goes on at another recipe.
    if (area[end - 2] == RecipeOp::kArrangeAngle) {
      // The operand byte is itself an offset and must hit the start of a recipe: 171 would pass,
      // while 172 lies inside the recipe that begins at 171 and would fail.
      EXPECT_NE(std::find(std::begin(kRecipeOffsets), std::end(kRecipeOffsets), area[end - 1]),
                std::end(kRecipeOffsets))
          << "recipe " << offset;
    }
  }
  // A step whose operand lies past the area ends nothing.
  EXPECT_EQ(RecipeLength(kRecipeAreaSize - 1), 0u);
  // An offset equal to the size is already one past the last byte, so there is no step to read at
  // all.
  EXPECT_EQ(RecipeLength(kRecipeAreaSize), 0u);
}

// The members are destroyed after TearDown, so the selection and the undo log are emptied while
// the command layer and the mark services are still installed.
class ConstructionRecipesTest : public InteractTest {
 protected:
  void SetUp() override {
    ActivateCurrentSketch();
    // The eight bindings differ in their kind alone, and the tests look commands up by that kind.
    for (int kind : {kIntersectionKind, kPerpendicularKind, kBisectorKind, kCircleByRadiusKind, kInteriorKind,
                     kMarkKind, kLengthKind, kPlotValueKind})
      BindCommandSlot(0, 0, kFirstMenuItemId, kind);
  }
  void TearDown() override {
    DeselectAll();
    DiscardUndoLog();
  }

  // The selection, the earliest selected first.
  std::vector<GObj*> Selection() const {
    std::vector<GObj*> selected;
    // The sketch links its selection from the latest object to the earliest, so putting each one
    // at the front turns the order round.
    for (GObj* o = sketch_.sketch()->selectionHead; o; o = o->nextSelected) selected.insert(selected.begin(), o);
    return selected;
  }
  GObj* Line(double x0, double y0, double x1, double y1) {
    return Construct(Method::kLine, {Point(x0, y0), Point(x1, y1)});
  }

  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
  // Marking shows no feedback.
  MarkServiceOpsInstaller marks_{[] {
    // This runs while the fixture is being constructed, after layer_, so it copies the table in
    // force at that moment. Starting from a copy keeps the other mark services working and
    // replaces one entry.
    MarkServiceOps ops = InstalledMarkServiceOps();
    ops.MakeMarkRecord = [](GObj* const*, int32_t) {};
    return ops;
  }()};
};

TEST_F(ConstructionRecipesTest, APointAndThreeLinesGiveThreePerpendicularsInOneStep) {
  GObj* point = Point(5, 5);
  GObj* lines[] = {Line(0, 0, 100, 0), Line(0, 0, 0, 100), Line(0, 0, 100, 100)};
  // The point is selected second, between the lines, yet it has to come out as the first parent of
  // each perpendicular.
  Select({lines[0], point, lines[1], lines[2]});
  // The parameter can carry other bits above the offset, so it is masked before the comparison.
  ASSERT_EQ(Run(kPerpendicularKind).parameter & kRecipeOffsetMask, 0u);
  ASSERT_EQ(ExecuteCommandKind(kPerpendicularKind), 1);
  const std::vector<GObj*> made = Made(Method::kPerpendicularLine);
  ASSERT_EQ(made.size(), 3u);
  std::vector<GObj*> across;
  for (GObj* perpendicular : made) {
    const std::vector<GObj*> parents = Parents(perpendicular);
    ASSERT_EQ(parents.size(), 2u);
    EXPECT_EQ(parents[0], point);
    across.push_back(parents[1]);
  }
  // The order in which the perpendiculars are made is left open. Both sides are sorted by address,
  // so that only the set of lines counts.
  std::sort(across.begin(), across.end());
  std::vector<GObj*> expected(std::begin(lines), std::end(lines));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(across, expected);
  std::vector<GObj*> selected = Selection();
  std::sort(selected.begin(), selected.end());
  std::vector<GObj*> sortedMade = made;
  std::sort(sortedMade.begin(), sortedMade.end());
  EXPECT_EQ(selected, sortedMade);
  // Three objects share one undo step, so the single undo below has to remove all of them.
  EXPECT_EQ(UndoDepth(), 1);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_TRUE(Made(Method::kPerpendicularLine).empty());
}

// Each segment serves as a radius, 30 long for the first and 40 for the second. The point becomes
// the centre of both circles although it was selected between them.
TEST_F(ConstructionRecipesTest, APointAndTwoSegmentsGiveTwoCirclesAboutThePoint) {
  GObj* centre = Point(50, 50);
  GObj* a = Construct(Method::kSegment, {Point(0, 0), Point(30, 0)});
  GObj* b = Construct(Method::kSegment, {Point(0, 10), Point(0, 50)});
  Select({a, centre, b});
  ASSERT_EQ(Run(kCircleByRadiusKind).parameter & kRecipeOffsetMask, 15u);
  ASSERT_EQ(ExecuteCommandKind(kCircleByRadiusKind), 1);
  const std::vector<GObj*> circles = Made(Method::kCircleByCentreAndRadius);
  ASSERT_EQ(circles.size(), 2u);
  std::vector<std::vector<GObj*>> parents = {Parents(circles[0]), Parents(circles[1])};
  std::sort(parents.begin(), parents.end());
  std::vector<std::vector<GObj*>> expected = {{centre, a}, {centre, b}};
  // Only the outer lists are sorted: either circle may come first, but within a circle the centre
  // must stand before the segment.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(parents, expected);
  EXPECT_EQ(UndoDepth(), 1);
}

// The segments are reduced to the points they are built on. Their common end a becomes the vertex,
// and b and c become the far points.
TEST_F(ConstructionRecipesTest, TwoSegmentsSharingAnEndBecomeThreePointsAndTheirBisector) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* c = Point(100, 0);
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* ac = Construct(Method::kSegment, {a, c});
  Select({ab, ac});
  ASSERT_EQ(Run(kBisectorKind).parameter & kRecipeOffsetMask, 171u);
  // Counted once the segments exist, so that the rise by one below can come from the command
  // alone.
  const size_t before = sketch_.ListOrder().size();
  ASSERT_EQ(ExecuteCommandKind(kBisectorKind), 1);
  const std::vector<GObj*> bisectors = Made(Method::kAngleBisector);
  ASSERT_EQ(bisectors.size(), 1u);
  // The segment selected first gives the first far point; the vertex is the shared end.
  EXPECT_EQ(Parents(bisectors[0]), (std::vector<GObj*>{b, a, c}));
  EXPECT_EQ(sketch_.ListOrder().size(), before + 1) << "the points existed: only the bisector is new";
  EXPECT_EQ(Selection(), std::vector<GObj*>{bisectors[0]});
  EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(ConstructionRecipesTest, MarkingTwoRaysMarksTheAngleOfTheirPoints) {
  GObj* a = Point(100, 100);
  GObj* b = Point(200, 100);
  GObj* c = Point(100, 0);
  Select({Construct(Method::kRay, {a, b}), Construct(Method::kRay, {a, c})});
  // Compared whole and without the offset mask, because for this command the parameter is a mark
  // slot index and not a recipe offset.
  ASSERT_EQ(Run(kMarkKind).parameter, uint32_t(MarkSlotIndex::kAngleFirstStraight));
  ASSERT_EQ(ExecuteCommandKind(kMarkKind), 1);
  // The ray selected first gives the first point.
  EXPECT_EQ(GetMarkedObject(MarkSlotIndex::kAngleFirstPoint, 1), b);
  EXPECT_EQ(GetMarkedObject(MarkSlotIndex::kAngleVertex, 1), a);
  EXPECT_EQ(GetMarkedObject(MarkSlotIndex::kAngleLastPoint, 1), c);
}

// The text scopes are local and end before TearDown runs, which is why this test destroys its
// objects itself.
TEST_F(ConstructionRecipesTest, NewMeasurementsAndPointsShowTheLabelsThePreferencesAsk) {
  TextServicesScope text;
  MeasurementKindsScope measurements;
  for (int automatic : {0, 1}) {
    SCOPED_TRACE(automatic);
    DocumentPreferences& preferences = sketch_.sketch()->preferences;
    preferences.autoLabelMeasured = automatic;
    preferences.autoLabelPoints = automatic;
    GObj* a = Point(0, 0);
    GObj* b = Point(80, 0);
    Select({Construct(Method::kSegment, {a, b})});
    ASSERT_EQ(ExecuteCommandKind(kLengthKind), 1);
    // Objects of the first pass stay in the sketch, so the count is 1 when automatic is 0 and 2
    // when it is 1.
    ASSERT_EQ(Made(Method::kMeasureLength).size(), static_cast<size_t>(automatic + 1));
    EXPECT_EQ(IsLabelShown(a), automatic);
    EXPECT_EQ(IsLabelShown(b), automatic);
    // These lines cross at (250, 50), so there is an intersection to make.
    Select({Line(200, 0, 300, 100), Line(200, 100, 300, 0)});
    ASSERT_EQ(ExecuteCommandKind(kIntersectionKind), 1);
    const std::vector<GObj*> crossings = Made(Method::kStraightIntersection);
    ASSERT_EQ(crossings.size(), static_cast<size_t>(automatic + 1));
    EXPECT_EQ(IsLabelShown(crossings.back()), automatic);
  }
  // The objects go while the text services and measurement kinds that free their texts are still installed.
  DeselectAll();
  DiscardUndoLog();
  // The loop walks a copy, since destroying changes the sketch's own list. It goes backwards so
  // that dependents are destroyed before the points they stand on.
  const std::vector<GObj*> objects = sketch_.ListOrder();
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) DestroyGObj(*it, 1, 1);
}

// Counted in a global because the replaced service is a lambda without captures.
int gDomainTests = 0;

TEST_F(ConstructionRecipesTest, ValuesOutsideThePathAskOnceAndNoMakesNothing) {
  CensusKindServiceOps census = InstalledCensusKindServiceOps();
  // Answering 0 puts every value outside the path, whatever the measurements hold.
  census.ValueInPathDomain = [](const GObj*, const GObj*, double) {
    ++gDomainTests;
    return 0;
  };
  CensusKindServiceOpsInstaller outside(census);
  gDomainTests = 0;
  GObj* first = sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kDistanceMeasurement, {});
  GObj* second = sketch_.Add(ObjClass::kMeasurement, Method::kFree, Genus::kDistanceMeasurement, {});
  GObj* path = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  Select({first, path, second});
  ASSERT_EQ(Run(kPlotValueKind).parameter & kRecipeOffsetMask, 157u);
  RecordingHost host;
  host.answer = false;
  const size_t before = sketch_.ListOrder().size();
  // The 1 says that the command was run, not that it made something: the answer No leaves the
  // sketch and the undo log as they were.
  ASSERT_EQ(ExecuteCommandKind(kPlotValueKind), 1);
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].title, u"Plot Value");
  // A result of 0 from rfind with start 0 means that the text begins with this sentence; what
  // follows it is left open.
  EXPECT_EQ(host.questions[0].text.rfind(u"Those values are not within the plottable range of that object.", 0), 0u);
  EXPECT_EQ(gDomainTests, 2) << "each value is tried";
  EXPECT_EQ(sketch_.ListOrder().size(), before);
  EXPECT_EQ(UndoDepth(), 0);
}

TEST_F(ConstructionRecipesTest, ArcInteriorsFollowTheVariant) {
  GObj* arcs[] = {Construct(Method::kArcByCentre, {Point(0, 0), Point(10, 0), Point(0, -20)}),
                  Construct(Method::kArcThroughPoints, {Point(50, -10), Point(60, 0), Point(50, 10)})};
  struct Case {
    int sectors;
    ConstraintIndex method;
  };
  for (const Case& c : {Case{1, Method::kArcSector}, Case{0, Method::kArcSegment}}) {
    // Read afresh in each pass, because the step of the first pass is still in the log during the
    // second.
    const int depth = UndoDepth();
    Select({arcs[0], arcs[1]});
    // The selection is the same in both passes, so the variant alone decides between sectors (1)
    // and segments (0). It has to be set before the command runs.
    SetArcInteriorVariant(c.sectors);
    ASSERT_EQ(ExecuteCommandKind(kInteriorKind), 1);
    const std::vector<GObj*> made = Made(c.method);
    ASSERT_EQ(made.size(), 2u) << c.sectors;
    // The interiors come in the order in which the arcs were selected.
    EXPECT_EQ(Parents(made[0]), std::vector<GObj*>{arcs[0]});
    EXPECT_EQ(Parents(made[1]), std::vector<GObj*>{arcs[1]});
    EXPECT_EQ(UndoDepth(), depth + 1);
  }
}

TEST_F(ConstructionRecipesTest, ARecipeReadingPastTheAreaMakesNothing) {
  GObj* point = Point(5, 5);
  // This selection fits the recipe at offset 0, so the refusals below are due to the offsets and
  // not to the objects.
  Select({point, Line(0, 0, 100, 0)});
  const size_t before = sketch_.ListOrder().size();
  // The first offset names the last byte, whose operand would lie outside; the second already
  // starts beyond the end. Both must fail before an object is made.
  EXPECT_NE(ConstructFromRecipe(kRecipeAreaSize - 1), kResultOk);
  EXPECT_NE(ConstructFromRecipe(kRecipeAreaSize + 4), kResultOk);
  EXPECT_EQ(sketch_.ListOrder().size(), before);
  // The context-menu bits above the offset are not part of it.
  EXPECT_EQ(ConstructFromRecipe(0x40000000u), kResultOk);
  // Masking 0x40000000 leaves offset 0, the recipe that gives one perpendicular for a point and
  // one line.
  EXPECT_EQ(Made(Method::kPerpendicularLine).size(), 1u);
}

}  // namespace construction_recipes_test
}  // namespace vmrtest
