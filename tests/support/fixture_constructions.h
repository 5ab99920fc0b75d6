#pragma once
// Objects built by the real construction methods, for tests that only need the methods' table rows (their
// parent links and traversal rules), not their geometry: transformations, measurements, buttons, plotted
// points, loci. The class and genus come from the method's record; an image takes its pre-image's.
#include <initializer_list>

#include "model/constraint_table.h"
#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

// Construction methods by record index.
constexpr ConstraintIndex kCircleByCentreAndRadius{4};
constexpr ConstraintIndex kTranslateByVector{20};
constexpr ConstraintIndex kTranslateByDistance{22};
constexpr ConstraintIndex kRotateAboutCentre{33};
constexpr ConstraintIndex kLocusOfPoint{42};
constexpr ConstraintIndex kMeasureDistance{44};
constexpr ConstraintIndex kCalculation{56};
constexpr ConstraintIndex kUnitPointOnAxes{64};
constexpr ConstraintIndex kAxisWithUnit{67};
constexpr ConstraintIndex kActionButton{70};
constexpr ConstraintIndex kPlottedFromValue{78};
constexpr ConstraintIndex kParametricColour{89};

constexpr uint32_t kFixtureCalculationClass = 11;
constexpr uint32_t kFixtureCoordinateSystemClass = 8;

// An object of the method on the parents, appended to the sketch's object list.
GObj* AddConstruction(FixtureSketch& sketch, ConstraintIndex method, std::initializer_list<GObj*> parents);
// A parameter: a free calculation.
GObj* AddParameter(FixtureSketch& sketch);

}  // namespace vmrtest
