// Grid forms: the undo-recorded form change with its unit point, the trigonometric switch, the grid command
// handler, the current system's defined-state refresh, and snapping a dragged point to the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "foundation/engine_memory.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/recording_host.h"

namespace grid_forms_test {

using vmrtest::KindsTest;

// What the fade animation and the command refresh were asked.
struct Seen {
  std::vector<int> fadedHiddenStates;
  std::vector<int> categories;
};
Seen* gSeen = nullptr;

class GridFormsTest : public KindsTest {
 protected:
  GridFormsTest() {
    gSeen = &seen_;
    InteractionServiceOps ops = InstalledInteractionServiceOps();
    ops.AnimateObjectFade = [](GObj* chain, int, int) { gSeen->fadedHiddenStates.push_back(chain->hiddenState); };
    ops.MarkCommandsDirty = [](int category) { gSeen->categories.push_back(category); };
    interaction_.emplace(ops);
  }
  ~GridFormsTest() override {
    interaction_.reset();
    gSeen = nullptr;
  }

  // The system the graph commands build: origin (100, 200), a horizontal unit point 40 pixels right, a
  // vertical unit point at the same distance (square) above the origin.
  void BuildByUnitPoints(uint32_t form) {
    origin_ = Point(100, 200);
    unitX_ = Construct(Method::kUnitPointHorizontal, {origin_}, {40});
    horizontal_ = Construct(Method::kAxisByUnitPoint, {origin_, unitX_});
    unitY_ = Construct(Method::kUnitPointSquare, {unitX_});
    HideShowGObj(unitY_, kHiddenByConstruction, 0);
    vertical_ = Vertical(Method::kAxisByUnitPoint, {origin_, unitY_});
    System(form);
  }
  // Axes by a unit distance: the horizontal one by a segment, the vertical one by the vertical unit point
  // across the horizontal axis (square) or by a second segment.
  void BuildByUnitDistances(bool verticalByDistance) {
    origin_ = Point(100, 200);
    end_ = Point(30, 0);
    GObj* segment = Construct(Method::kSegment, {Point(0, 0), end_});
    horizontal_ = Construct(Method::kAxisByUnitDistance, {origin_, segment});
    if (verticalByDistance) {
      vertical_ =
          Vertical(Method::kAxisByUnitDistance, {origin_, Construct(Method::kSegment, {Point(0, 9), Point(0, 59)})});
    } else {
      unitY_ = Construct(Method::kUnitPointSquareOnAxes, {horizontal_});
      vertical_ = Vertical(Method::kAxisByUnitPoint, {origin_, unitY_});
    }
    System(kGridSquare);
  }
  GObj* Vertical(ConstraintIndex method, std::initializer_list<GObj*> parents) {
    GObj* axis = Construct(method, parents);
    AxisInitPair up{0, 0};
    InitAxisData(axis, &up);
    RecomputeGObj(axis, nullptr, 0);
    return axis;
  }
  void System(uint32_t form) {
    system_ = Construct(Method::kCoordinateSystem, {horizontal_, vertical_});
    CoordinateSystemInitPair pair{form, 0};
    InitCoordinateSystemData(system_, &pair);
    RecomputeGObj(system_, nullptr, 0);
  }
  void MakeCurrent() { sketch_.sketch()->markSlots[MarkSlotIndex::kCoordinateSystem] = {system_, kMarkSlotMarked}; }
  uint32_t Form() const { return CoordinateSystemOf(system_).gridForm; }
  static int Trig(const GObj* axis) { return static_cast<int>(AxisGeometryOf(axis).trigonometric); }

  Seen seen_;
  std::optional<InteractionServiceOpsInstaller> interaction_;
  GObj *origin_ = nullptr, *unitX_ = nullptr, *horizontal_ = nullptr, *unitY_ = nullptr, *vertical_ = nullptr,
       *system_ = nullptr, *end_ = nullptr;
};

TEST_F(GridFormsTest, SquareToRectangularFreesTheUnitPointAndUndoRedoExchangeIt) {
  BuildByUnitPoints(kGridSquare);
  ASSERT_EQ(system_->defined, 1);
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridRectangular, 0, 0), 1);
  EXPECT_EQ(Form(), kGridRectangular);
  EXPECT_EQ(unitY_->constraintIndex, Method::kUnitPointRectangular);
  EXPECT_EQ(unitY_->hiddenState, kShown);
  EXPECT_EQ(sketch_.sketch()->selectionHead, unitY_);
  EXPECT_DOUBLE_EQ(At(unitY_).y, 160);

  // The free unit point moves the vertical unit on its own.
  Drag(unitY_, 100, 150);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitY, 50);

  ASSERT_EQ(ApplyUndoEntry(1), 0);  // the drag was not recorded: this undoes the form change
  EXPECT_EQ(Form(), kGridSquare);
  EXPECT_EQ(unitY_->constraintIndex, Method::kUnitPointSquare);
  EXPECT_EQ(unitY_->hiddenState, kHiddenByConstruction);
  EXPECT_DOUBLE_EQ(At(unitY_).y, 160);  // recomputed at the horizontal unit distance
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitY, 40);

  DeselectAll();
  ASSERT_EQ(ApplyUndoEntry(0), 0);
  EXPECT_EQ(Form(), kGridRectangular);
  EXPECT_EQ(unitY_->constraintIndex, Method::kUnitPointRectangular);
  EXPECT_EQ(unitY_->hiddenState, kShown);
  EXPECT_DOUBLE_EQ(At(unitY_).y, 150);  // back where it was freed to
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitY, 50);
  EXPECT_EQ(sketch_.sketch()->selectionHead, nullptr);  // selected only the first time
}

TEST_F(GridFormsTest, FormsArePossibleByTheAxesConstructions) {
  struct Case {
    const char* name;
    int build;  // 0 unit points, 1 unit distance with a unit point across, 2 two unit distances
    uint32_t form;
    int possible;
  } cases[] = {{"unit points, rectangular", 0, kGridRectangular, 1},
               {"unit points, polar", 0, kGridPolar, 1},
               {"distance, rectangular", 1, kGridRectangular, 1},
               {"two distances, rectangular", 2, kGridRectangular, 1},
               {"two distances, polar", 2, kGridPolar, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.build == 0)
      BuildByUnitPoints(kGridSquare);
    else
      BuildByUnitDistances(c.build == 2);
    EXPECT_EQ(ChangeCoordinateSystemForm(system_, 1, c.form, 0, 0), c.possible);
    EXPECT_EQ(Form(), kGridSquare);  // testing changes nothing
  }
  // A unit circle allows square but not rectangular grids; a first axis of another construction neither.
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(300, 300), Point(340, 300)});
  horizontal_ = Construct(Method::kAxisOfUnitCircle, {circle});
  vertical_ = Vertical(Method::kAxisOfUnitCircle, {circle});
  System(kGridPolar);
  EXPECT_EQ(ChangeCoordinateSystemForm(system_, 1, kGridSquare, 0, 0), 1);
  EXPECT_EQ(ChangeCoordinateSystemForm(system_, 1, kGridRectangular, 0, 0), 0);
  EXPECT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridRectangular, 0, 0), 0);
  EXPECT_EQ(Form(), kGridPolar);
}

TEST_F(GridFormsTest, SquareFormOnTwoUnitDistancesChangesOnlyTheForm) {
  BuildByUnitDistances(true);
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridRectangular, 0, 0), 1);
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridSquare, 0, 0), 1);
  EXPECT_EQ(Form(), kGridSquare);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitX, 30);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).unitY, 50);
}

TEST_F(GridFormsTest, DistanceAxesFreeTheUnitPointAcrossTheAxis) {
  BuildByUnitDistances(false);
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridRectangular, 0, 0), 1);
  EXPECT_EQ(unitY_->constraintIndex, Method::kUnitPointRectangularOnAxes);
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(unitY_->constraintIndex, Method::kUnitPointSquareOnAxes);
  EXPECT_DOUBLE_EQ(At(unitY_).y, 170);
}

TEST_F(GridFormsTest, ARefusedUndoEntryChangesNothingAndShowsTheMemoryAlert) {
  BuildByUnitPoints(kGridSquare);
  vmrtest::RecordingHost host;
  SetEngineHeapFailures(0, -1);
  const int answer = ChangeCoordinateSystemForm(system_, 0, kGridRectangular, 0, 0);
  const int trig = SetAxisTrigonometric(horizontal_, 1);
  SetEngineHeapFailures(0, 0);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(trig, 0);
  EXPECT_EQ(Form(), kGridSquare);
  EXPECT_EQ(unitY_->constraintIndex, Method::kUnitPointSquare);
  EXPECT_EQ(Trig(horizontal_), 0);
  EXPECT_EQ(host.dialogs.size(), 2u);
  EXPECT_EQ(ApplyUndoEntry(1), 101);  // nothing was recorded
}

TEST_F(GridFormsTest, TrigonometricSwitchGoesThroughTheSystemAndIsUndone) {
  BuildByUnitPoints(kGridSquare);
  EXPECT_EQ(SetAxisTrigonometric(horizontal_, 0), 0);
  ASSERT_EQ(SetAxisTrigonometric(horizontal_, 1), 1);
  EXPECT_EQ(Trig(horizontal_), 1);
  EXPECT_EQ(Trig(vertical_), 0);
  EXPECT_EQ(GetTrigonometricAxes(system_, nullptr, nullptr), 1);
  EXPECT_NEAR(CoordinateSystemOf(system_).gridStepX, 40 * M_PI / 2, 1e-6);  // pi/2 steps of 20 pi pixels
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(Trig(horizontal_), 0);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(system_).gridStepX, 40);
  // Polar counts as trigonometric only with both axes so.
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridPolar, 1, 0), 1);
  int first = 0, second = 0;
  EXPECT_EQ(GetTrigonometricAxes(system_, &first, &second), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  // An axis in no system takes the flag directly.
  GObj* lone = Construct(Method::kAxisByUnitPoint, {Point(0, 0), Point(10, 0)});
  EXPECT_EQ(SetAxisTrigonometric(lone, 1), 1);
  EXPECT_EQ(Trig(lone), 1);
}

TEST_F(GridFormsTest, AHiddenSystemSwitchedToPolarFlashesOnceAndStaysHidden) {
  BuildByUnitPoints(kGridSquare);
  HideShowGObj(system_, kHiddenByUser, 0);
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridPolar, 0, 0), 1);
  EXPECT_EQ(seen_.fadedHiddenStates, std::vector<int>{kShown});
  EXPECT_EQ(system_->hiddenState, kHiddenByUser);
  // Square to rectangular is no switch between polar and another form: no flash.
  ASSERT_EQ(ApplyUndoEntry(1), 0);
  EXPECT_EQ(seen_.fadedHiddenStates.size(), 2u);
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridRectangular, 0, 0), 1);
  EXPECT_EQ(seen_.fadedHiddenStates.size(), 2u);
}

TEST_F(GridFormsTest, GridCommandsFollowTheCurrentSystem) {
  GridCommandState state;
  EXPECT_EQ(UpdateGridCommand(kGridCommandPolar + 2, &state), 1);  // no system: enabled with a sketch
  EXPECT_EQ(state.textIndex, 145);
  EXPECT_EQ(state.checked, 0);
  BuildByUnitPoints(kGridSquare);
  MakeCurrent();
  struct Case {
    uint32_t parameter;
    int enabled, text, checked, action;
    uint32_t actionParameter;
  } cases[] = {{64, 1, 143, 0, 31, 0},
               {65, 1, 144, 1, 31, 1},
               {66, 1, 145, 0, 31, 2},
               {67, 1, 146, 0, 31, 3},
               {68, 1, 277, 0, 78, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    EXPECT_EQ(UpdateGridCommand(c.parameter, &state), c.enabled);
    EXPECT_EQ(state.textIndex, c.text);
    EXPECT_EQ(state.checked, c.checked);
    EXPECT_EQ(state.action, c.action);
    EXPECT_EQ(state.parameter, c.actionParameter);
  }
  ASSERT_EQ(ChangeCoordinateSystemForm(system_, 0, kGridPolar, 1, 1), 1);
  CoordinateSystemOf(system_).dottedGrid = 1;
  EXPECT_EQ(UpdateGridCommand(67, &state), 1);
  EXPECT_EQ(state.textIndex, 147);
  EXPECT_EQ(state.checked, 1);
  EXPECT_EQ(UpdateGridCommand(68, &state), 1);
  EXPECT_EQ(state.checked, 1);
  EXPECT_EQ(state.parameter, 0u);
}

TEST_F(GridFormsTest, TheCurrentSystemRefreshesItsCommandsWhenItsDefinedStateFlips) {
  BuildByUnitDistances(true);
  MakeCurrent();
  ActivateCurrentSketch();
  seen_.categories.clear();
  Drag(end_, 0, 0);  // a unit distance of 0: undefined
  EXPECT_EQ(system_->defined, 0);
  EXPECT_EQ(seen_.categories, (std::vector<int>{11, 1, 12}));
  Drag(end_, 0, 0);
  EXPECT_EQ(seen_.categories.size(), 3u);  // still undefined: no refresh
  Drag(end_, 20, 0);
  EXPECT_EQ(seen_.categories.size(), 6u);
}

TEST_F(GridFormsTest, DraggedFreePointsSnapToTheCurrentGrid) {
  BuildByUnitPoints(kGridPolar);
  GObj* free = Point(100 + 0.4 * 40, 200 + 0.4 * 40);
  EXPECT_EQ(SnapDraggedPointToGrid(free), 0);  // no current system
  MakeCurrent();
  ASSERT_EQ(SnapDraggedPointToGrid(free), 1);
  EXPECT_NEAR(At(free).x, 100 + 0.7071067811865 * 40, 1e-9);  // radius 1 at -45 degrees
  EXPECT_NEAR(At(free).y, 200 + 0.7071067811865 * 40, 1e-9);
  EXPECT_EQ(free->bounds.left, 128);
  EXPECT_EQ(SnapDraggedPointToGrid(unitX_), 0);  // not a free point
}

}  // namespace grid_forms_test
