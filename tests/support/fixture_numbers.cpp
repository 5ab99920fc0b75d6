/*
 * Replaces the calculation row and the plotted-value method so that a plain stored number can
 * place a point. A locus can swap a trial value into the number and recompute the point, which
 * notes the value it read. The notes go to the living FixtureNumbers through a global pointer, so
 * one should live at a time.
 */
#include "tests/support/fixture_numbers.h"

#include <utility>

#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"

namespace vmrtest {
namespace {

std::vector<double>* gSeen = nullptr;

// Swaps instead of assigning, so the caller holds the old value and a second call with the same
// words restores it.
int ExchangeNumber(GObj* object, ValueWords* words) {
  FixtureNumber& n = FixtureNumbers::NumberOf(object);
  std::swap(n.value, words->value);
  std::swap(n.defined, words->defined);
  return 1;
}

void ComputePointOfNumber(GObj* object, const GObjHandle* parents) {
  const FixtureNumber& n = FixtureNumbers::NumberOf(GObjOfHandle(parents[0]));
  // Noted before the defined word is looked at, so undefined values are listed too.
  if (gSeen) gSeen->push_back(n.value);
  object->defined = n.defined;
  // A value of 25 puts the point at (125, 100).
  PointGeometryOf(object).position = {100 + n.value, 100};
  RefreshPointBounds(object);
}

}  // namespace

FixtureNumbers::FixtureNumbers() : rows_{ObjClass::kCalculation}, methods_{Method::kPlottedValue} {
  GObjClass ops{};
  ops.ObjectSize = sizeof(GObj) + sizeof(FixtureNumber);
  ops.ExchangeValue = ExchangeNumber;
  RegisterGObjClass(ObjClass::kCalculation, ops);
  RegisterConstraintOperations(Method::kPlottedValue, ComputePointOfNumber, nullptr);
  gSeen = &seen_;
}

FixtureNumbers::~FixtureNumbers() { gSeen = nullptr; }

GObj* FixtureNumbers::AddNumber(FixtureSketch& sketch, GenusIndex genus, double value) {
  GObj* number = sketch.Add(ObjClass::kCalculation, Method::kFree, genus);
  NumberOf(number) = {value, 1};
  return number;
}

GObj* FixtureNumbers::AddPointOf(FixtureSketch& sketch, GObj* number) {
  GObj* point = sketch.Add(ObjClass::kPoint, Method::kPlottedValue, Genus::kPoint, {number});
  // This first computation already adds an entry to the living fixture's seen().
  RecomputeGObj(point, nullptr, 0);
  return point;
}

FixtureNumber& FixtureNumbers::NumberOf(GObj* number) { return *static_cast<FixtureNumber*>(ClassPartOf(number)); }

}  // namespace vmrtest
