#pragma once
// Objects built by the real construction methods, for tests that only need the methods' table rows (their
// parent links and traversal rules), not their geometry: transformations, measurements, buttons, plotted
// points, loci. The class and genus come from the method's record; an image takes its pre-image's.
#include <initializer_list>

#include "model/constraint_table.h"
#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

// An object of the method on the parents, appended to the sketch's object list.
GObj* AddConstruction(FixtureSketch& sketch, ConstraintIndex method, std::initializer_list<GObj*> parents);
// A parameter: a free calculation.
GObj* AddParameter(FixtureSketch& sketch);

}  // namespace vmrtest
