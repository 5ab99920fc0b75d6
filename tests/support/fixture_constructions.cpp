/*
 * Adds objects whose class and genus are looked up in the method's record, without giving them any
 * geometry.
 */
#include "tests/support/fixture_constructions.h"

namespace vmrtest {

GObj* AddConstruction(FixtureSketch& sketch, ConstraintIndex method, std::initializer_list<GObj*> parents) {
  const ConstraintRecord& record = ConstraintAt(method);
  const GObj* first = parents.size() ? *parents.begin() : nullptr;
  uint32_t classIndex = record.ResultClass;
  GenusIndex genus = record.ResultGenus;
  // An image has no fixed class in its record, so the first parent supplies it; without parents it
  // becomes a point.
  if (classIndex == kResultClassOfImage) classIndex = first ? first->classIndex : ObjClass::kPoint;
  if (!IsGenusInTable(genus)) genus = first ? first->genus : Genus::kObject;
  return sketch.Add(classIndex, method, genus, parents);
}

GObj* AddParameter(FixtureSketch& sketch) {
  return sketch.Add(ObjClass::kCalculation, Method::kFree, Genus::kParameter);
}

}  // namespace vmrtest
