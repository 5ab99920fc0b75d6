#pragma once
// Measurements and calculations over the real geometric kinds on a fixture sketch, with the fake-metrics text
// port: points and constructions built as the factory leaves them, measurements made through the object
// factory, and the plain text of a measurement's displayed text.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "kinds/geometric_kinds.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_sketch.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace vmrtest {

class MeasurementTest : public ::testing::Test {
 protected:
  MeasurementTest();

  EngineDefaultsInstaller defaults_;
  TextServicesScope text_;  // labels are freed with their objects
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;  // before the sketch: its objects are freed by their own class
  CaptionClassScope captions_;
  FakeTextPort port_;
  FixtureSketch sketch_;

  // A free point at (x, y), computed.
  GObj* Point(double x, double y);
  // An object of the method on the parents, computed (the class makes what its objects own).
  GObj* Construct(ConstraintIndex method, std::initializer_list<GObj*> parents);
  // A calculation of the flags (a parameter with kCalculationParameter), computed.
  static GObj* Calculation(uint16_t flags);
  // A measurement made by the object factory and computed.
  GObj* Measure(ConstraintIndex method, std::initializer_list<GObj*> parents);
  // Moves a free point and recomputes the object.
  static void Move(GObj* point, double x, double y);
  // Axes through (ox, oy) with unitX and unitY pixels per unit, and their rectangular system, computed.
  GObj* CoordinateSystem(double ox, double oy, double unitX, double unitY);
  // The sketch's distance and angle units.
  void SetUnits(int distance, int angle);

  static const MeasurementPart& Value(const GObj* m) { return *MeasurementPartOf(m); }
  // The plain text of the displayed text.
  static std::string Shown(const GObj* m);
};

// The plain text of a tree.
std::string PlainTextOf(const MfsNode* tree);

}  // namespace vmrtest
