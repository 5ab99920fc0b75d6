// The Graph menu's actions: Define Coordinate System with and without a system already there, Show Grid,
// Snap Points, the grid forms and trigonometric axes (with the switch to radians), Dotted Grid and its undo,
// and the plotting commands with their dialogs scripted.
#include "interact/commands/graph_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/commands/construction_recipes.h"
#include "interact/commands/command_layer.h"
#include "interact/tools/drop_targets.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "kinds/graphs/plots.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"
#include "tests/support/scoped_tables.h"
#include "tests/support/support.h"
#include "text/labels/labels.h"
#include "text/sentences/description_sentences.h"
#include "text/text_services.h"

namespace graph_commands_test {

// The recipe of Plot as (x, y).
constexpr uint32_t kPlotAsXYRecipe = 108;

// A host whose dialogs are scripted: the maker of a dialog kind fills the request and answers OK or Cancel.
class ScriptedHost : public vmrtest::RecordingHost {
 public:
  std::function<bool(int kind, void* data)> dialog;
  bool RunDialogByKind(void*, void*, int kind, void* data, uint32_t) override {
    ++dialogsRun;
    return dialog ? dialog(kind, data) : false;
  }
  int AskMessageWithAlertCaption(int captionIndex, const std::u16string& text, uint32_t buttonFlags) override {
    questions.push_back({buttonFlags, 0, std::u16string(1, char16_t(captionIndex)), text});
    return answer ? 1 : 0;
  }
  int dialogsRun = 0;
};

class GraphCommandsTest : public vmrtest::InteractTest {
 protected:
  GraphCommandsTest() {
    sketch_.sketch()->windowRect = {0, 0, 400, 300};
    sketch_.sketch()->preferences.distanceUnit = 0;
    sketch_.sketch()->preferences.angleUnit = 0;
  }
  // The objects go while the text services that free their labels are still installed.
  ~GraphCommandsTest() override { sketch_.End(); }
  static ResultCode Do(int action, uint32_t parameter) { return CommandActionAt(action)(parameter); }
  GObj* System() const { return CurrentCoordinateSystem(); }
  int ObjectCount() const { return static_cast<int>(sketch_.ListOrder().size()); }
  static int Trig(const GObj* system, int which) {
    int first = 0, second = 0;
    GetTrigonometricAxes(system, &first, &second);
    return which == 0 ? first : second;
  }

  // Plot Parametric Curve remembers its range in the engine defaults: each test starts from the same record.
  EngineDefaultsInstaller defaults_{EngineDefaultsRecord()};
  ScriptedHost host_;
  TextServicesScope text_;
  GraphCommandsScope commands_;
};

TEST_F(GraphCommandsTest, DefineAsksBeforeASecondSystemAndNoShowsTheHiddenOne) {
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  GObj* first = System();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ObjectCount(), 6);
  EXPECT_EQ(sketch_.sketch()->selectionHead, nullptr);  // nothing stays selected
  for (int i = 0; i < 2; ++i) EXPECT_GE(LabelOf(&ParentObjectAt(first, i)->label)->level, kLabelRequest) << i;
  EXPECT_TRUE(host_.questions.empty() && host_.dialogs.empty());

  // Hidden, the question offers to show it; No shows it and builds nothing.
  ASSERT_EQ(SetCoordinateSystemHidden(first, 0), kResultOk);
  host_.answer = false;
  const size_t asked = host_.questions.size() + host_.dialogs.size();
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  EXPECT_GT(host_.questions.size() + host_.dialogs.size(), asked);
  EXPECT_EQ(ObjectCount(), 6);
  EXPECT_EQ(CoordinateSystemAxesShown(first), 1);
  // Yes builds a second one, which becomes current.
  host_.answer = true;
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  EXPECT_EQ(ObjectCount(), 12);
  EXPECT_NE(System(), first);
}

TEST_F(GraphCommandsTest, DefineFromASelectedPointUsesItAsOrigin) {
  GObj* origin = Point(50, 60);
  Select({origin});
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, kCoordinateFromOrigin), kResultOk);
  ASSERT_NE(System(), nullptr);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(System()).originX, 50);
  EXPECT_DOUBLE_EQ(CoordinateSystemOf(System()).originY, 60);
  EXPECT_EQ(ObjectCount(), 6);  // the point, a unit point, a hidden unit point, two axes, the system
}

TEST_F(GraphCommandsTest, ShowGridMakesASystemWhenThereIsNoneAndHidesTheGridAlone) {
  ASSERT_EQ(Do(CommandActionIndex::kGrid, 0), kResultOk);
  GObj* system = System();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->hiddenState, kShown);
  ASSERT_EQ(Do(CommandActionIndex::kGrid, 1), kResultOk);  // hide the grid only
  EXPECT_NE(system->hiddenState, kShown);
  EXPECT_EQ(ParentObjectAt(system, 0)->hiddenState, kShown);
  ASSERT_EQ(Do(CommandActionIndex::kGrid, 3), kResultOk);  // hide the whole coordinate system
  EXPECT_NE(ParentObjectAt(system, 0)->hiddenState, kShown);
  ASSERT_EQ(Do(CommandActionIndex::kGrid, 2), kResultOk);  // show it again
  EXPECT_EQ(system->hiddenState, kShown);
  EXPECT_EQ(ParentObjectAt(system, 1)->hiddenState, kShown);
}

TEST_F(GraphCommandsTest, SnapPointsTogglesTheSketchFlagAndShowsItChecked) {
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  // Kind 59 "&Snap Points" (update handler 11): enabled with a defined system, checked while on.
  auto refresh = [] {
    CommandUpdateState state{};
    const int kind = 59;
    const int enabled = UpdateHandlerAt(CommandKindUpdateHandler(kind))(0, CommandKindWord(kind), &state);
    return std::pair{enabled, state.style};
  };
  EXPECT_EQ(refresh(), std::pair(1, 0));
  ASSERT_EQ(Do(CommandActionIndex::kSnap, 0), kResultOk);
  EXPECT_EQ(sketch_.sketch()->snapPoints, 1);
  const auto [enabled, style] = refresh();
  EXPECT_EQ(enabled, 1);
  EXPECT_NE(style, 0);
  ASSERT_EQ(Do(CommandActionIndex::kSnap, 0), kResultOk);
  EXPECT_EQ(sketch_.sketch()->snapPoints, 0);
}

TEST_F(GraphCommandsTest, GridFormsFollowTheAxisFlagTables) {
  // A polar system with both axes trigonometric becomes square with only x trigonometric.
  ASSERT_EQ(Do(CommandActionIndex::kGridForm, 0), kResultOk);
  ASSERT_NE(System(), nullptr);
  ASSERT_EQ(ChangeCoordinateSystemForm(System(), 0, kGridPolar, 1, 1), 1);
  ASSERT_EQ(Do(CommandActionIndex::kGridForm, 1), kResultOk);
  EXPECT_EQ(CoordinateSystemOf(System()).gridForm, kGridSquare);
  EXPECT_EQ(Trig(System(), 0), 1);
  EXPECT_EQ(Trig(System(), 1), 0);
  // The toggle on a square system with plain x and trigonometric y: both trigonometric.
  ASSERT_EQ(ChangeCoordinateSystemForm(System(), 0, kGridSquare, 0, 1), 1);
  ASSERT_EQ(Do(CommandActionIndex::kGridForm, 3), kResultOk);
  EXPECT_EQ(Trig(System(), 0), 1);
  EXPECT_EQ(Trig(System(), 1), 1);
}

TEST_F(GraphCommandsTest, BecomingTrigonometricInADegreeSketchOffersRadians) {
  sketch_.sketch()->preferences.angleUnit = 1;
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  host_.answer = false;
  const size_t before = host_.questions.size() + host_.dialogs.size();
  ASSERT_EQ(Do(CommandActionIndex::kGridForm, 3), kResultOk);
  EXPECT_EQ(host_.questions.size() + host_.dialogs.size(), before + 1);
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 1);
  // Back to plain, then again with Yes.
  ASSERT_EQ(Do(CommandActionIndex::kGridForm, 3), kResultOk);
  host_.answer = true;
  ASSERT_EQ(Do(CommandActionIndex::kGridForm, 3), kResultOk);
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 0);
}

TEST_F(GraphCommandsTest, TheAxisPageTurnsToPiAndOffersRadiansEveryTime) {
  sketch_.sketch()->preferences.angleUnit = 1;
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  GObj* axis = ParentObjectAt(System(), 0);
  ASSERT_NE(axis, nullptr);
  ASSERT_EQ(axis->classIndex, ObjClass::kAxis);
  PropertyPageRecords records{};
  FieldDescriptor fields[AxisPageField::kCount]{};
  records.pages[PropertyPage::kAxis] = fields;
  const PropertyPageRow row = AxisPageRow();
  int32_t& form = fields[AxisPageField::kTrigonometric].value.integer;
  const auto exchange = [&](int32_t direction) { row.Exchange(&records, axis, direction); };
  row.Template(fields);
  exchange(PageExchange::kLoad);
  EXPECT_EQ(form, 0);
  // Pi and No: the axis counts in pi, the sketch still in degrees.
  host_.answer = false;
  size_t asked = host_.questions.size() + host_.dialogs.size();
  form = 1;
  exchange(PageExchange::kStore);
  EXPECT_EQ(Trig(System(), 0), 1);
  EXPECT_EQ(host_.questions.size() + host_.dialogs.size(), ++asked);
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 1);
  // Pi again without a change asks nothing; decimals, then pi with Yes: radians.
  exchange(PageExchange::kStore);
  EXPECT_EQ(host_.questions.size() + host_.dialogs.size(), asked);
  form = 0;
  exchange(PageExchange::kStore);
  EXPECT_EQ(Trig(System(), 0), 0);
  host_.answer = true;
  form = 1;
  exchange(PageExchange::kStore);
  EXPECT_EQ(host_.questions.size() + host_.dialogs.size(), ++asked) << "asked every time";
  EXPECT_EQ(sketch_.sketch()->preferences.angleUnit, 0);
}

TEST_F(GraphCommandsTest, DottedGridShowsAHiddenSystemAndUndoRestoresBoth) {
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, 0), kResultOk);
  GObj* system = System();
  HideShowGObj(system, kHiddenByUser, 0);
  ASSERT_EQ(Do(CommandActionIndex::kDottedGrid, 1), kResultOk);
  EXPECT_EQ(CoordinateSystemOf(system).dottedGrid, 1u);
  EXPECT_EQ(system->hiddenState, kShown);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(CoordinateSystemOf(system).dottedGrid, 0u);
  EXPECT_EQ(system->hiddenState, kHiddenByUser);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(CoordinateSystemOf(system).dottedGrid, 1u);
}

TEST_F(GraphCommandsTest, PlotPointsCreatesThePointTheDialogAsksFor) {
  host_.dialog = [](int kind, void* data) {
    if (kind != kPlotPointsDialog) return false;
    auto* request = static_cast<PlotPointsRequest*>(data);
    request->coordinates[0].number = 3;
    request->coordinates[1].number = 2;
    return true;
  };
  ASSERT_EQ(Do(CommandActionIndex::kPlotPoints, 0), kResultOk);
  ASSERT_NE(System(), nullptr);
  const std::vector<GObj*> plotted = Made(Method::kPlottedPoint);
  ASSERT_EQ(plotted.size(), 1u);
  EXPECT_EQ(sketch_.sketch()->selectionHead, plotted[0]);
  // Cancel makes nothing; a parameter other than 0 runs no dialog.
  host_.dialog = [](int, void*) { return false; };
  EXPECT_NE(Do(CommandActionIndex::kPlotPoints, 0), kResultOk);
  const int runs = host_.dialogsRun;
  EXPECT_NE(Do(CommandActionIndex::kPlotPoints, 1), kResultOk);
  EXPECT_EQ(host_.dialogsRun, runs);
  EXPECT_EQ(Made(Method::kPlottedPoint).size(), 1u);
}

// The coordinates Plot Points stores read back in the point's sentence: x and y as typed, a polar angle typed
// in degrees as the radians it is stored in.
TEST_F(GraphCommandsTest, APlottedPointsSentenceReadsTheCoordinatesItStored) {
  sketch_.sketch()->preferences.angleUnit = 1;
  struct Case {
    int32_t mode;  // 1 rectangular, 0 polar
    double first, second;
    ConstraintIndex method;
    char16_t secondLetter;
    const char* secondText;
  } cases[] = {{1, 3, 2, Method::kPlottedPoint, u'7', "2"},
               {0, 2, 180, Method::kPlottedPolarPoint, u'5', "3.14159 radians"}};
  for (const Case& c : cases) {
    host_.dialog = [&c](int kind, void* data) {
      if (kind != kPlotPointsDialog) return false;
      auto* request = static_cast<PlotPointsRequest*>(data);
      request->mode = c.mode;
      request->coordinates[0] = {c.first, nullptr};
      request->coordinates[1] = {c.second, nullptr};
      return true;
    };
    ASSERT_EQ(Do(CommandActionIndex::kPlotPoints, 0), kResultOk);
    const std::vector<GObj*> made = Made(c.method);
    ASSERT_EQ(made.size(), 1u) << c.mode;
    EXPECT_EQ(vmrtest::Utf8(DescriptionDirectiveText(u'6', 0, made[0], kDirectiveTextLimit)),
              std::to_string(static_cast<int>(c.first)));
    EXPECT_EQ(vmrtest::Utf8(DescriptionDirectiveText(c.secondLetter, 0, made[0], kDirectiveTextLimit)), c.secondText);
  }
}

// A measurement's value: the distance of its second parent right of its first.
int DistanceRightOf(const GObj* measurement, double* value) {
  const GObj* from = ParentObjectAt(measurement, 0);
  const GObj* to = ParentObjectAt(measurement, 1);
  if (!from || !to) return 0;
  *value = PointGeometryOf(to).position.x - PointGeometryOf(from).position.x;
  return 1;
}

// Coordinates given by measurements: Plot Points and Plot as (x, y) make the point on the measurements, in
// the order of the coordinates, and the coordinate system after them; it stands where their values put it.
TEST_F(GraphCommandsTest, PointsPlottedAtMeasuredValuesStandWhereTheValuesPutThem) {
  vmrtest::ScopedClassRows rows{ObjClass::kMeasurement};
  GObjClass measurementRow = GObjClassOf(ObjClass::kMeasurement);
  measurementRow.ObjectValue = DistanceRightOf;
  RegisterGObjClass(ObjClass::kMeasurement, measurementRow);
  GObj* two = Construct(Method::kMeasureDistance, {Point(0, 0), Point(2, 0)});
  GObj* three = Construct(Method::kMeasureDistance, {Point(0, 0), Point(3, 0)});
  struct Case {
    const char* what;
    GObj* x;  // the measurement of x, or null for the number 2
    GObj* y;  // the same for y and 3
    ConstraintIndex method;
  } cases[] = {{"x measured", two, nullptr, Method::kPlottedPointValueXStoredY},
               {"y measured", nullptr, three, Method::kPlottedPointStoredXValueY},
               {"both measured", two, three, Method::kPlottedPointValues}};
  const auto expectAt = [this](GObj* point, const std::vector<GObj*>& values) {
    ASSERT_NE(point, nullptr);
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(ParentObjectAt(point, static_cast<int>(i)), values[i]);
    ASSERT_EQ(ParentObjectAt(point, static_cast<int>(values.size())), System());
    ASSERT_EQ(point->defined, 1);
    const CoordinateSystemGeometry& c = CoordinateSystemOf(System());
    EXPECT_NEAR(PointGeometryOf(point).position.x, c.originX + 2 * c.unitX, 1e-9);
    EXPECT_NEAR(PointGeometryOf(point).position.y, c.originY - 3 * c.unitY, 1e-9);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.dialog = [&c](int kind, void* data) {
      if (kind != kPlotPointsDialog) return false;
      auto* request = static_cast<PlotPointsRequest*>(data);
      request->coordinates[0] = {2, c.x};
      request->coordinates[1] = {3, c.y};
      return true;
    };
    ASSERT_EQ(Do(CommandActionIndex::kPlotPoints, 0), kResultOk);
    const std::vector<GObj*> made = Made(c.method);
    ASSERT_EQ(made.size(), 1u);
    std::vector<GObj*> values;
    for (GObj* value : {c.x, c.y})
      if (value) values.push_back(value);
    expectAt(made[0], values);
  }
  // Plot as (x, y) on two measurements selected in that order.
  GObj* x = Construct(Method::kMeasureDistance, {Point(10, 0), Point(12, 0)});
  GObj* y = Construct(Method::kMeasureDistance, {Point(10, 0), Point(13, 0)});
  Select({x, y});
  ASSERT_EQ(ConstructFromRecipe(kPlotAsXYRecipe), kResultOk);
  ASSERT_EQ(Made(Method::kPlottedPointValues).size(), 2u);
  expectAt(Made(Method::kPlottedPointValues)[1], {x, y});
}

TEST_F(GraphCommandsTest, PlotValueOnASegmentIsOfferedOnlyInsideItsDomain) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(100, 0)});
  PlotValueRequest request{};
  request.lastValue = -1;
  request.number = 2.5;
  request.path = segment;
  UpdatePlotValuePreview(&request);
  EXPECT_EQ(request.okState, kPlotValueOkDisabled);
  ASSERT_NE(request.previewText, nullptr);
  std::u16string text(request.previewText);
  EXPECT_EQ(text.rfind(u"<H<T'That value is outside the domain of '>", 0), 0u);
  EXPECT_NE(text.find(u"<T' ['><T'0.0'><T' .. '><T'1.0'><T'].'>>"), std::u16string::npos);
  request.number = 0.25;
  UpdatePlotValuePreview(&request);
  EXPECT_EQ(request.okState, kPlotValueOkEnabled);
  ASSERT_NE(request.previewText, nullptr);
  EXPECT_EQ(std::u16string(request.previewText), u"<H<T'Domain: ['><T'0.0'><T' .. '><T'1.0'><T']'>>");

  // A value taken from a measurement may change later: OK stays enabled outside the domain.
  vmrtest::ScopedClassRows rows{ObjClass::kMeasurement};
  GObjClass measurementRow = GObjClassOf(ObjClass::kMeasurement);
  measurementRow.ObjectValue = [](const GObj*, double* value) {
    *value = 2.5;
    return 1;
  };
  RegisterGObjClass(ObjClass::kMeasurement, measurementRow);
  GObj* measurement = Construct(Method::kMeasureDistance, {Point(0, 0), Point(250, 0)});
  request.valueObject = measurement;
  UpdatePlotValuePreview(&request);
  EXPECT_EQ(request.okState, kPlotValueOkEnabled);
  EXPECT_EQ(ValueInPathDomain(0, segment, measurement), 0);
  std::free(request.previewText);

  Select({segment});
  host_.dialog = [](int kind, void* data) {
    if (kind != kPlotValueDialog) return false;
    static_cast<PlotValueRequest*>(data)->number = 0.5;
    return true;
  };
  ASSERT_EQ(Do(CommandActionIndex::kPlotValue, 0), kResultOk);
  const std::vector<GObj*> made = Made(Method::kPlottedStoredValue);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(ParentObjectAt(made[0], 0), segment);
  EXPECT_EQ(UndoDepth(), 1);
}

TEST_F(GraphCommandsTest, AParametricCurveNeedsAVisibleFunctionAndARange) {
  const size_t before = host_.dialogs.size() + host_.questions.size();
  EXPECT_NE(Do(CommandActionIndex::kPlotParametricCurve, 0), kResultOk);
  EXPECT_EQ(host_.dialogs.size() + host_.questions.size(), before + 1);  // the Missing Function alert
  EXPECT_EQ(host_.dialogsRun, 0);

  // Two selected functions: the one selected first is the first function. An empty range makes nothing.
  GObj* f = Construct(Method::kFunction, {});
  GObj* g = Construct(Method::kFunction, {});
  Select({f, g});
  PlotCurveRequest seen{};
  host_.dialog = [&seen](int kind, void* data) {
    if (kind != kPlotCurveDialog) return false;
    auto* request = static_cast<PlotCurveRequest*>(data);
    seen = *request;
    request->range[0] = request->range[1] = 0.5;
    return true;
  };
  const int objects = ObjectCount();
  EXPECT_NE(Do(CommandActionIndex::kPlotParametricCurve, 0), kResultOk);
  EXPECT_EQ(host_.dialogsRun, 1);
  EXPECT_EQ(seen.first, f);
  EXPECT_EQ(seen.second, g);
  EXPECT_EQ(seen.polar, 0);
  EXPECT_EQ(ObjectCount(), objects);
  EXPECT_EQ(System(), nullptr);
}

// Plot Points, the point its dialog makes at once and Plot Value on the x axis all label the new point when the
// sketch labels new points, and only then.
TEST_F(GraphCommandsTest, NewPlottedPointsShowTheirLabelsWhenTheSketchLabelsNewPoints) {
  struct Case {
    int labelsNew;
    double x, y;   // of Plot Points; the point made at once lies one unit right of it
    double value;  // of Plot Value
  };
  // Each case plots points of its own: the same point plotted again would be the first one.
  const Case cases[] = {{1, 2, 3, 2}, {0, -2, 3, -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labelsNew);
    sketch_.sketch()->preferences.autoLabelPoints = c.labelsNew;
    host_.dialog = [&c](int kind, void* data) {
      if (kind == kPlotPointsDialog) {
        auto* request = static_cast<PlotPointsRequest*>(data);
        request->coordinates[0].number = c.x;
        request->coordinates[1].number = c.y;
        return true;
      }
      if (kind == kPlotValueDialog) {
        static_cast<PlotValueRequest*>(data)->number = c.value;
        return true;
      }
      return false;
    };
    const size_t points = Made(Method::kPlottedPoint).size();
    ASSERT_EQ(Do(CommandActionIndex::kPlotPoints, 0), kResultOk);
    ASSERT_EQ(Made(Method::kPlottedPoint).size(), points + 1);
    GObj* point = Made(Method::kPlottedPoint).back();
    ASSERT_TRUE(point->defined);
    EXPECT_EQ(LabelOf(point)->shown, c.labelsNew);

    PlotPointsRequest request;
    InitPlotPointsRequest(&request, 0, 0);
    request.coordinates[0].number = c.x + 1;
    request.coordinates[1].number = c.y;
    request.applyNow = 1;
    PlotPointsChanged(&request, 0);
    EXPECT_EQ(request.applyNow, 0);
    ASSERT_EQ(Made(Method::kPlottedPoint).size(), points + 2);
    EXPECT_EQ(LabelOf(Made(Method::kPlottedPoint).back())->shown, c.labelsNew);

    DeselectAll();
    const size_t values = Made(Method::kPlottedStoredValue).size();
    ASSERT_EQ(Do(CommandActionIndex::kPlotValue, 0), kResultOk);
    ASSERT_EQ(Made(Method::kPlottedStoredValue).size(), values + 1);
    GObj* value = Made(Method::kPlottedStoredValue).back();
    GObj* xAxis = ParentObjectAt(System(), 0);
    ASSERT_TRUE(AxisGeometryOf(xAxis).horizontal);
    EXPECT_EQ(ParentObjectAt(value, 0), xAxis);
    ASSERT_TRUE(value->defined);
    EXPECT_EQ(LabelOf(value)->shown, c.labelsNew);
  }
}

// The second Plot Parametric Curve offers the range the first one plotted (put in order).
TEST_F(GraphCommandsTest, AParametricCurveOffersTheLastRangePlotted) {
  GObj* f = Construct(Method::kFunction, {});
  GObj* g = Construct(Method::kFunction, {});
  std::vector<std::pair<double, double>> offered;
  host_.dialog = [&offered](int kind, void* data) {
    if (kind != kPlotCurveDialog) return false;
    auto* request = static_cast<PlotCurveRequest*>(data);
    offered.emplace_back(request->range[0], request->range[1]);
    request->range[0] = 3;
    request->range[1] = -2;
    return true;
  };
  // The second run plots the pair the other way round, a curve of its own.
  Select({f, g});
  ASSERT_EQ(Do(CommandActionIndex::kPlotParametricCurve, 0), kResultOk);
  Select({g, f});
  ASSERT_EQ(Do(CommandActionIndex::kPlotParametricCurve, 0), kResultOk);
  const std::vector<std::pair<double, double>> expected = {{0.0, 1.0}, {-2.0, 3.0}};
  EXPECT_EQ(offered, expected);
  const std::vector<GObj*> plots = Made(Method::kParametricPlot);
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(PlotGeometryOf(plots[1]).rangeStart, -2);
  EXPECT_EQ(PlotGeometryOf(plots[1]).rangeEnd, 3);
}

// A range set through the engine defaults' scope is the one offered, and is gone with the scope: the tests
// after this one start from [0, 1] in any order.
TEST_F(GraphCommandsTest, ARangeSetThroughItsScopeIsOfferedAndEndsWithIt) {
  Select({Construct(Method::kFunction, {})});
  PlotCurveRequest seen{};
  host_.dialog = [&seen](int kind, void* data) {
    if (kind != kPlotCurveDialog) return false;
    seen = *static_cast<PlotCurveRequest*>(data);
    return false;
  };
  {
    EngineDefaults defaults = EngineDefaultsRecord();
    defaults.parametricCurveRange[0] = 5;
    defaults.parametricCurveRange[1] = 7;
    EngineDefaultsInstaller range{defaults};
    EXPECT_EQ(Do(CommandActionIndex::kPlotParametricCurve, 0), kResultCancelled);
    EXPECT_EQ(seen.range[0], 5);
    EXPECT_EQ(seen.range[1], 7);
  }
  EXPECT_EQ(EngineDefaultsRecord().parametricCurveRange[0], 0);
  EXPECT_EQ(EngineDefaultsRecord().parametricCurveRange[1], 1);
}

// An axis is a line to Construct › Intersection: with a circle it offers the two crossings and makes them, and
// with a line their one crossing, which it makes too.
TEST_F(GraphCommandsTest, AnAxisIntersectsACircleAndALine) {
  CommandLayerScope layer;
  Select({Point(50, 60)});
  ASSERT_EQ(Do(CommandActionIndex::kDefineCoordinateSystem, kCoordinateFromOrigin), kResultOk);
  GObj* xAxis = ParentObjectAt(System(), 0);
  ASSERT_NE(xAxis, nullptr);
  ASSERT_EQ(xAxis->classIndex, ObjClass::kAxis);
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(100, 60), Point(100, 90)});
  Select({circle, xAxis});
  const vmrtest::Command offered = Run(2);
  EXPECT_TRUE(offered.enabled);
  EXPECT_EQ(offered.action, static_cast<int>(CommandActionIndex::kIntersections));
  ASSERT_EQ(Do(CommandActionIndex::kIntersections, 0), kResultOk);
  EXPECT_EQ(Made(Method::kFirstStraightCurveIntersection).size() +
                Made(ConstraintIndex{ToU32(Method::kFirstStraightCurveIntersection) + 1}).size(),
            2u);

  GObj* line = Construct(Method::kLine, {Point(200, 0), Point(200, 100)});
  Select({xAxis, line});
  const vmrtest::Command crossing = Run(2);
  ASSERT_TRUE(crossing.enabled);
  ASSERT_EQ(CommandActionAt(crossing.action)(crossing.parameter), kResultOk);
  ASSERT_EQ(Made(Method::kStraightIntersection).size(), 1u);
  EXPECT_DOUBLE_EQ(PointGeometryOf(Made(Method::kStraightIntersection).front()).position.x, 200);
  EXPECT_DOUBLE_EQ(PointGeometryOf(Made(Method::kStraightIntersection).front()).position.y, 60);
}

}  // namespace graph_commands_test
