// Every rule-program result that builds objects makes what its menu text names: the action and parameter a
// Construct, Measure or Graph item carries are run (or their recipe read) and the method and genus of what they
// make are compared with the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "calc/measurement_display.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/construction_recipes.h"
#include "interact/menus/rule_programs.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "text/text_services.h"

namespace vmrtest {
namespace menu_constructions_test {

// An enabled result of a rule program.
struct BuildingResult {
  int kind;
  int text;
  int action;
  uint32_t parameter;
};

// The results of every rule kind's program whose action builds objects from the selection.
std::vector<BuildingResult> BuildingResults() {
  std::vector<BuildingResult> out;
  const uint8_t* area = RuleProgramArea();
  const uint32_t size = RuleProgramAreaSize();
  for (int kind = 0; kind < kCommandKindCount; ++kind) {
    if (CommandKindUpdateHandler(kind) != UpdateHandler::kSelectionRules) continue;
    uint32_t at = CommandKindWord(kind);
    while (at < size && area[at] >= 2 && at + area[at] <= size) {
      const uint32_t length = area[at];
      const uint8_t* result = area + at + length - 7;
      const bool last = area[at + 1] == RuleOp::kResult || area[at + 1] == RuleOp::kStyleItem;
      if (length >= 8 && result[0] == RuleOp::kResult && result[3] != 0 &&
          (result[4] == CommandActionIndex::kStraightObjects || result[4] == CommandActionIndex::kRecipe)) {
        const int text = result[1] | ((result[2] & 0x80) << 1);
        uint32_t parameter = (uint32_t{result[5]} << 8) | result[6];
        // Bits 14 and 15 of these kinds' parameters say which context menus offer the item.
        if (CommandKindFlags(kind) & kKindMenuFromParameter) parameter &= 0x3fff;
        out.push_back({kind, text, result[4], parameter});
      }
      if (last) break;
      at += length;
    }
  }
  return out;
}

// The method a recipe makes its objects with, following an arrangement to the recipe it goes on at.
ConstraintIndex RecipeMethod(uint32_t offset) {
  const uint8_t* recipes = RecipeArea();
  for (int hops = 0; hops < 4; ++hops) {
    const uint32_t length = RecipeLength(offset);
    if (length < 2) return kUnknownConstraint;
    const uint8_t* end = recipes + offset + length;
    if (end[-2] == RecipeOp::kArrangeAngle) {
      offset = end[-1];
      continue;
    }
    return ConstraintIndex{end[-1]};
  }
  return kUnknownConstraint;
}

struct Named {
  std::vector<ConstraintIndex> methods;  // any of them
  GenusIndex genus;                      // what the object made is
};

// Menu text index -> what the item makes.
const std::map<int, Named>& MenuTexts() {
  using namespace Method;
  static const std::map<int, Named> texts = {
      {0, {{kPerpendicularLine}, Genus::kPerpendicularLine}},  // "Perpendicular Line"
      {1, {{kPerpendicularLine}, Genus::kPerpendicularLine}},
      {2, {{kParallelLine}, Genus::kParallelLine}},  // "Parallel Line"
      {3, {{kParallelLine}, Genus::kParallelLine}},
      {4, {{kMidpoint}, Genus::kMidpoint}},  // "Midpoint"
      {5, {{kMidpoint}, Genus::kMidpoint}},
      {6, {{kCircleByCentreAndPoint}, Genus::kCircle}},   // "Circle by Center+Point"
      {7, {{kCircleByCentreAndRadius}, Genus::kCircle}},  // "Circle by Center+Radius"
      {8, {{kCircleByCentreAndRadius}, Genus::kCircle}},
      {9, {{kCircleByCentreAndRadius}, Genus::kCircle}},
      {10, {{kAngleBisector}, Genus::kBisector}},  // "Angle Bisector"
      {11, {{kSegment}, Genus::kSegment}},         // "Segment"
      {12, {{kSegment}, Genus::kSegment}},
      {14, {{kPolygon}, Genus::kPolygon}},                // "Polygon Interior"
      {160, {{kPolygon}, Genus::kPolygon}},               // "^A Interior"
      {15, {{kCircleInterior}, Genus::kCircleInterior}},  // "Circle Interior"
      {16, {{kCircleInterior}, Genus::kCircleInterior}},
      {19, {{kStraightIntersection}, Genus::kIntersection}},   // "Intersection"
      {21, {{kPerimeterIntersection}, Genus::kIntersection}},  // "First Intersection"
      {87, {{kMeasureLength}, Genus::kDistanceMeasurement}},   // "Length"
      {88, {{kMeasureLength}, Genus::kDistanceMeasurement}},
      {89, {{kMeasureDistance, kMeasureDistanceToLine}, Genus::kDistanceMeasurement}},  // "Distance"
      {90, {{kMeasureDistance, kMeasureDistanceToLine}, Genus::kDistanceMeasurement}},
      {91, {{kMeasurePerimeter}, Genus::kDistanceMeasurement}},  // "Perimeter"
      {92, {{kMeasurePerimeter}, Genus::kDistanceMeasurement}},
      {93, {{kMeasureCircumference}, Genus::kDistanceMeasurement}},  // "Circumference"
      {94, {{kMeasureCircumference}, Genus::kDistanceMeasurement}},
      {95, {{kMeasureAngle, kMeasureMarkedAngle}, Genus::kAngleMeasurement}},  // "Angle"
      {96, {{kMeasureMarkedAngle}, Genus::kAngleMeasurement}},
      {97, {{kMeasureArea}, Genus::kAreaMeasurement}},  // "Area"
      {98, {{kMeasureArea}, Genus::kAreaMeasurement}},
      {99, {{kMeasureArcAngle}, Genus::kAngleMeasurement}},  // "Arc Angle"
      {100, {{kMeasureArcAngle}, Genus::kAngleMeasurement}},
      {101, {{kMeasureArcLength}, Genus::kDistanceMeasurement}},  // "Arc Length"
      {102, {{kMeasureArcLength}, Genus::kDistanceMeasurement}},
      {103, {{kMeasureSlope}, Genus::kMeasurement}},           // "Geometric Slope"
      {104, {{kMeasureRadius}, Genus::kDistanceMeasurement}},  // "Radius"
      {105, {{kMeasureRadius}, Genus::kDistanceMeasurement}},
      {106, {{kMeasureRatio}, Genus::kMeasurement}},                    // "Ratio"
      {108, {{kCoordinates, kPolarCoordinates}, Genus::kCoordinates}},  // "Coordinates"
      {140, {{kPlottedPointValues}, Genus::kPlottedPoint}},             // "Plot as (x, y)"
      {141, {{kPlottedPolarPointValues}, Genus::kPlottedPoint}},        // "Plot as (r, theta)"
      {152, {{kLine}, Genus::kLine}},                                   // "Line"
      {153, {{kLine}, Genus::kLine}},
      {154, {{kRay}, Genus::kRay}},  // "Ray"
      {155, {{kRay}, Genus::kRay}},
      {167, {{kMeasureAbscissa}, Genus::kMeasurement}},  // "Abscissa (x)"
      {168, {{kMeasureAbscissa}, Genus::kMeasurement}},
      {169, {{kMeasureOrdinate}, Genus::kMeasurement}},  // "Ordinate (y)"
      {170, {{kMeasureOrdinate}, Genus::kMeasurement}},
      {171, {{kMeasurePolarDistance}, Genus::kMeasurement}},  // "Polar Distance (r)"
      {172, {{kMeasurePolarDistance}, Genus::kMeasurement}},
      {173, {{kMeasurePolarDirection}, Genus::kMeasurement}},  // "Polar Direction (theta)"
      {174, {{kMeasurePolarDirection}, Genus::kMeasurement}},
      {219, {{kArcOnCircle, kArcByCentre}, Genus::kArc}},  // "Arc on Circle"
      {220, {{kArcThroughPoints}, Genus::kArc}},           // "Arc through 3 Points"
      {225, {{kTerminalPoint}, Genus::kPointLike}},        // "Terminal Point"
      {226, {{kTerminalPoint}, Genus::kPointLike}},
      {246, {{kMeasureCoordinateDistance}, Genus::kMeasurement}},  // "Coordinate Distance"
      {247, {{kMeasureCoordinateSlope}, Genus::kMeasurement}},     // "Slope"
      {248, {{kMeasureCoordinateSlope}, Genus::kMeasurement}},
      {250, {{kTable}, Genus::kTable}},                        // "Tabulate"
      {257, {{kMeasurePositionOnPath}, Genus::kMeasurement}},  // "Value of Point"
      {258, {{kMeasurePositionOnPath}, Genus::kMeasurement}},
      {259, {{kPlottedValue}, Genus::kPointLike}},  // "Plot Value on ^A"
      {261, {{kPlottedValue}, Genus::kPointLike}},
  };
  return texts;
}

class MenuConstructionsTest : public InteractTest {
 protected:
  void SetUp() override { ActivateCurrentSketch(); }
  void TearDown() override {
    DeselectAll();
    DiscardUndoLog();
  }
  MemoryReserveHeld reserve_;
  CommandLayerScope layer_;
};

TEST_F(MenuConstructionsTest, EveryItemThatBuildsMakesTheMethodAndGenusItsTextNames) {
  const std::vector<BuildingResult> results = BuildingResults();
  ASSERT_GT(results.size(), 60u);
  int straightResults = 0;
  for (const BuildingResult& r : results) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << ", text " << r.text << ", parameter " << r.parameter);
    const auto named = MenuTexts().find(r.text);
    // The custom-transform list item of kind 137 carries no recipe of its own.
    if (r.kind == 137) continue;
    ASSERT_NE(named, MenuTexts().end()) << "a building item whose text the table does not know";
    const Named& expected = named->second;
    if (r.action == CommandActionIndex::kRecipe) {
      const ConstraintIndex method = RecipeMethod(r.parameter & kRecipeOffsetMask);
      EXPECT_NE(std::find(expected.methods.begin(), expected.methods.end(), method), expected.methods.end())
          << "recipe makes method " << ToU32(method);
      const GenusIndex genus = ConstraintAt(method).ResultGenus;
      if (ToU32(genus) < ToU32(Genus::kGivenByCreator)) {
        EXPECT_TRUE(GenusIsA(genus, expected.genus)) << "method " << ToU32(method) << " makes genus " << ToU32(genus);
      }
      continue;
    }
    // Segments, lines and rays: run the action on two points and look at what it made.
    ++straightResults;
    GObj* a = Point(10, 20);
    GObj* b = Point(90, 40);
    Select({a, b});
    const size_t before = sketch_.ListOrder().size();
    ASSERT_EQ(CommandActionAt(r.action)(r.parameter), kResultOk);
    const std::vector<GObj*> objects = sketch_.ListOrder();
    ASSERT_EQ(objects.size(), before + 1);
    GObj* made = objects.back();
    EXPECT_EQ(made->constraintIndex, expected.methods.front());
    EXPECT_EQ(EffectiveGenus(made), expected.genus);
    EXPECT_TRUE(made->defined);
    ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
    DiscardUndoLog();
  }
  EXPECT_EQ(straightResults, 6) << "Segment(s), Line(s) and Ray(s)";
}

TEST_F(MenuConstructionsTest, TheStraightActionRefusesAMethodThatMakesNoStraightObject) {
  Select({Point(0, 0), Point(50, 0)});
  const size_t before = sketch_.ListOrder().size();
  for (ConstraintIndex method : {Method::kCircleByCentreAndPoint, Method::kMeasureDistance, kUnknownConstraint}) {
    EXPECT_NE(CommandActionAt(CommandActionIndex::kStraightObjects)(StraightObjectsParameter(method)), kResultOk);
  }
  EXPECT_EQ(sketch_.ListOrder().size(), before);
}

// Construct and Measure items over two or three objects selected in order: the object made takes them as its
// parents in the order they were selected, whichever order that is.
class SelectionOrderTest : public MenuConstructionsTest {
 protected:
  void TearDown() override {
    MenuConstructionsTest::TearDown();
    // The objects go while the text services and measurement kinds that free their texts are still installed.
    const std::vector<GObj*> objects = sketch_.ListOrder();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) DestroyGObj(*it, 1, 1);
  }
  TextServicesScope text_;
  MeasurementKindsScope measurements_;
};

TEST_F(SelectionOrderTest, ConstructAndMeasureItemsTakeTheSelectionInTheOrderItWasMade) {
  enum Shape { kPoints, kSegments };
  struct Case {
    const char* item;
    int kind;
    Shape shape;
    int count;
    ConstraintIndex method;
  };
  const Case cases[] = {
      {"Construct > Segment", 3, kPoints, 2, Method::kSegment},
      {"Construct > Line", 68, kPoints, 2, Method::kLine},
      {"Construct > Ray", 69, kPoints, 2, Method::kRay},
      {"Construct > Circle by Center+Point", 7, kPoints, 2, Method::kCircleByCentreAndPoint},
      {"Construct > Angle Bisector", 6, kPoints, 3, Method::kAngleBisector},
      {"Construct > Arc Through 3 Points", 115, kPoints, 3, Method::kArcThroughPoints},
      {"Measure > Distance", 34, kPoints, 2, Method::kMeasureDistance},
      {"Measure > Angle", 37, kPoints, 3, Method::kMeasureAngle},
      {"Measure > Ratio", 43, kSegments, 2, Method::kMeasureRatio},
  };
  for (const Case& c : cases) BindCommandSlot(0, 0, kFirstMenuItemId, c.kind);
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.item << (reversed ? ", reversed" : ""));
      GObj* points[] = {Point(0, 0), Point(100, 0), Point(60, 80)};
      std::vector<GObj*> given;
      if (c.shape == kPoints) {
        given.assign(points, points + c.count);
      } else {
        given = {Construct(Method::kSegment, {points[0], points[1]}),
                 Construct(Method::kSegment, {points[1], points[2]})};
      }
      if (reversed) std::reverse(given.begin(), given.end());
      DeselectAll();
      for (GObj* o : given) SelectGObj(o);
      ASSERT_EQ(ExecuteCommandKind(c.kind), 1);
      const std::vector<GObj*> made = Made(c.method);
      ASSERT_FALSE(made.empty());
      EXPECT_EQ(Parents(made.back()), given);
      ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
      DiscardUndoLog();
    }
  }
}

TEST_F(MenuConstructionsTest, ThreeOrMorePointsAreJoinedInTheOrderTheyWereSelected) {
  GObj* a = Point(0, 0);
  GObj* b = Point(30, 0);
  GObj* c = Point(0, 40);
  Select({b, c, a});
  ASSERT_EQ(CommandActionAt(CommandActionIndex::kStraightObjects)(StraightObjectsParameter(Method::kRay)), kResultOk);
  std::vector<std::vector<GObj*>> made;
  for (GObj* o : Made(Method::kRay)) made.push_back(Parents(o));
  EXPECT_EQ(made, (std::vector<std::vector<GObj*>>{{b, c}, {c, a}, {a, b}}));
}

}  // namespace menu_constructions_test
}  // namespace vmrtest
