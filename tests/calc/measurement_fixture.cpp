/*
 * Builds points, constructions, coordinate systems, measurements and calculations on a fixture
 * sketch, and turns a text tree into a plain string. Point and Construct add objects to the sketch
 * directly, while Measure and Calculation go through NewGObj. Objects are recomputed before they
 * are returned, so a test can read them at once. SetUnits only stores the units, so a measurement
 * made earlier has to be recomputed before it shows the new ones.
 */
#include "tests/calc/measurement_fixture.h"

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_table.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "text/mfs/mfs_markup.h"

namespace vmrtest {

namespace {

// A resolution of 40 pixels to the inch, so that distance unit 2 is 40 pixels long; distance precision 2.
EngineDefaults MeasurementDefaults() {
  EngineDefaults d = EngineDefaultsRecord();
  d.preferences.screenResolution = 40;
  d.preferences.documentPreferences.precisions[0] = 2;
  return d;
}

}  // namespace

MeasurementTest::MeasurementTest() : defaults_(MeasurementDefaults()) { SetUnits(0, 1); }

void MeasurementTest::SetUnits(int distance, int angle) {
  sketch_.sketch()->preferences.distanceUnit = distance;
  sketch_.sketch()->preferences.angleUnit = angle;
}

GObj* MeasurementTest::Point(double x, double y) {
  GObj* p = sketch_.AddFreePoint();
  PointGeometryOf(p).position = {x, y};
  RecomputeGObj(p, nullptr, 0);
  return p;
}

GObj* MeasurementTest::Construct(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  const ConstraintRecord& record = ConstraintAt(method);
  GObj* object = sketch_.Add(record.ResultClass, method, record.ResultGenus, parents);
  // A class may have no InitData; where there is one, it runs before the recompute.
  if (InitDataOp init = GObjClassOf(object->classIndex).InitData) {
    EXPECT_EQ(init(object, nullptr), 1);
  }
  RecomputeGObj(object, nullptr, 0);
  return object;
}

GObj* MeasurementTest::CoordinateSystem(double ox, double oy, double unitX, double unitY) {
  GObj* origin = Point(ox, oy);
  GObj* horizontal = Construct(Method::kAxisByUnitPoint, {origin, Point(ox + unitX, oy)});
  // Screen y grows downwards, so the vertical unit point lies at oy - unitY: origin (100, 200)
  // with unitY 40 puts it at (100, 160).
  GObj* vertical = Construct(Method::kAxisByUnitPoint, {origin, Point(ox, oy - unitY)});
  AxisInitPair up{0, 0};
  // Construct may already have given the axis its data, so the old templates are freed before
  // InitAxisData fills it again.
  FreeTickLabelTemplates(vertical);
  InitAxisData(vertical, &up);
  RecomputeGObj(vertical, nullptr, 0);
  GObj* system = Construct(Method::kCoordinateSystem, {horizontal, vertical});
  CoordinateSystemInitPair pair{kGridRectangular, 0};
  InitCoordinateSystemData(system, &pair);
  RecomputeGObj(system, nullptr, 0);
  return system;
}

GObj* MeasurementTest::Measure(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  uint16_t status = 0;
  GObj* m = NewGObj(kShown, method, list, nullptr, 0, 1, 0, &status);
  EXPECT_NE(m, nullptr);
  if (m) RecomputeGObj(m, nullptr, 0);
  return m;
}

GObj* MeasurementTest::Calculation(uint16_t flags) {
  CalculationSpec spec{};
  EXPECT_EQ(InitExpressionRecord(ExpressionKind::kCalculation, &spec), 1);
  // The flags are set after InitExpressionRecord so that it cannot overwrite them.
  spec.flags = flags;
  uint16_t status = 0;
  GObj* object = NewGObj(kShown, Method::kCalculation, 0, &spec, 0, 1, 0, &status);
  if (object) RecomputeGObj(object, nullptr, 0);
  return object;
}

void MeasurementTest::Move(GObj* point, double x, double y) {
  PointGeometryOf(point).position = {x, y};
  RecomputeGObj(point, nullptr, 0);
}

std::string PlainTextOf(const MfsNode* tree) {
  if (!tree) return {};
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  // The first call has no buffer and only returns the length; the second writes into a string of
  // that size, with the same options so that the two agree.
  const int32_t count = WriteMfs(tree, nullptr, &options);
  std::string text(static_cast<size_t>(count), '\0');
  WriteMfs(tree, text.data(), &options);
  return text;
}

std::string MeasurementTest::Shown(const GObj* m) { return PlainTextOf(TextObjectPartOf(m)->tree); }

}  // namespace vmrtest
