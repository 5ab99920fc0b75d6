#pragma once
// Value objects for tests of expressions: measurements (class 7) and calculations, parameters and functions
// (class 11) whose class rows answer ObjectValue and Definition from a small class part. A ValueSketch
// installs those rows and a current sketch for its lifetime and puts the previous rows back afterwards.
#include <cstdint>

#include "calc/compiled_expression.h"
#include "calc/expression.h"
#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

// The class part of a fixture value object.
struct FixtureValueData {
  double value;
  int32_t valid;
  int32_t hasDefinition;  // 0: the object answers no definition
  int32_t kind;           // ExpressionKind
  Expression expression;  // owned; no tokens for a function defined by data
  UnitDimensions units;
  int32_t valueReads;                      // how often ObjectValue was asked
  CompiledExpressionCache compiled;        // released with the object
  const SampledValueTable* sampledValues;  // a function defined by data: what its definition hands out
};

FixtureValueData& ValueDataOf(GObj* object);

class ValueSketch {
 public:
  ValueSketch();
  ~ValueSketch();
  ValueSketch(const ValueSketch&) = delete;
  ValueSketch& operator=(const ValueSketch&) = delete;

  Sketch* sketch() const { return sketch_.sketch(); }

  // A measurement by a measurement method (its value kind gives the units), valid with the value unless NaN.
  GObj* AddMeasurement(ConstraintIndex method, double value);
  // A calculation (kind 4) or function (kinds 0..3) by the method, without parents; its expression is set
  // later with Define (or never, for a function defined by data).
  GObj* AddCalculation(ConstraintIndex method, int32_t kind);
  // Gives a calculation its expression (taken over), the expression's units and the parents list its
  // references index (taken over; the parents' children lists are left alone).
  static void Define(GObj* calculation, const Expression& expression, ListOffset parents);

 private:
  GObjClassRowInstaller measurements_;
  GObjClassRowInstaller calculations_;
  FixtureSketch sketch_;  // destroyed before the rows go back
};

}  // namespace vmrtest
