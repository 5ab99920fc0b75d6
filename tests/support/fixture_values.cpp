/*
 * Lets tests set the value and definition of measurement and calculation objects directly.
 * ValueRow copies a class's current row and replaces its size, free, value and definition entries,
 * so engine queries reach the FixtureValueData that ValueDataOf finds in the object.
 */
#include "tests/support/fixture_values.h"

#include <cmath>

namespace vmrtest {

namespace {

// An invalid value still counts as a read and leaves out untouched.
int FixtureObjectValue(const GObj* object, double* out) {
  auto& data = ValueDataOf(const_cast<GObj*>(object));
  ++data.valueReads;
  if (!data.valid) return 0;
  *out = data.value;
  return 1;
}

// Hands out pointers into the class part, good only while the object lives. A null expression
// pointer stands for a function without tokens.
int FixtureDefinition(const GObj* object, ExpressionDefinition* out) {
  auto& data = ValueDataOf(const_cast<GObj*>(object));
  if (!data.hasDefinition) return 0;
  *out = {data.kind, data.expression.tokens ? &data.expression : nullptr, &data.units, &data.compiled,
          data.sampledValues};
  return 1;
}

void FreeFixtureValue(GObj* object) {
  FreeExpression(&ValueDataOf(object).expression);
  ClearCompiledExpressionCache(&ValueDataOf(object).compiled);
}

GObjClass ValueRow(uint32_t classIndex) {
  GObjClass row = GObjClassOf(classIndex);
  row.ObjectSize = sizeof(GObj) + sizeof(FixtureValueData);
  row.FreeData = FreeFixtureValue;
  row.ObjectValue = FixtureObjectValue;
  row.Definition = FixtureDefinition;
  return row;
}

}  // namespace

FixtureValueData& ValueDataOf(GObj* object) { return *static_cast<FixtureValueData*>(ClassPartOf(object)); }

// Members are built in declaration order, so both rows are in place before the sketch exists and
// its objects are allocated with the larger size.
ValueSketch::ValueSketch()
    : measurements_(ObjClass::kMeasurement, ValueRow(ObjClass::kMeasurement)),
      calculations_(ObjClass::kCalculation, ValueRow(ObjClass::kCalculation)) {}

ValueSketch::~ValueSketch() = default;

GObj* ValueSketch::AddMeasurement(ConstraintIndex method, double value) {
  GObj* object = sketch_.Add(ObjClass::kMeasurement, method, Genus::kDistanceMeasurement);
  FixtureValueData& data = ValueDataOf(object);
  data.value = value;
  data.valid = std::isnan(value) ? 0 : 1;
  return object;
}

GObj* ValueSketch::AddCalculation(ConstraintIndex method, int32_t kind) {
  GObj* object =
      sketch_.Add(ObjClass::kCalculation, method, IsFunctionKind(kind) ? Genus::kFunction : Genus::kMeasurement);
  FixtureValueData& data = ValueDataOf(object);
  data.hasDefinition = 1;
  data.kind = kind;
  return object;
}

void ValueSketch::Define(GObj* calculation, const Expression& expression, ListOffset parents) {
  FixtureValueData& data = ValueDataOf(calculation);
  // The old expression goes before the struct copy overwrites it, so a calculation can be defined
  // again; the copy shares its tokens with the argument, which the caller must not free.
  FreeExpression(&data.expression);
  data.expression = expression;
  data.units = expression.units;
  ListHeapFree(&calculation->parents);
  calculation->parents = parents;
}

}  // namespace vmrtest
