#pragma once
// Calculations and functions typed as text over the fixture sketch's objects, made by the object factory.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "model/methods.h"
#include "tests/calc/measurement_fixture.h"

namespace vmrtest {

class CalculationTest : public MeasurementTest {
 protected:
  // A calculation (or function) typed as text over the parents (no text: defined by data), made by the
  // object factory and computed.
  GObj* Make(const std::string& text, std::initializer_list<GObj*> parents, int32_t kind = ExpressionKind::kCalculation,
             int32_t hidden = kShown, uint16_t* status = nullptr, ConstraintIndex method = Method::kCalculation,
             uint16_t flags = 0);

  static std::vector<uint16_t> EditTokensOf(GObj* object) {
    const EditTokenList& edit = CalculationPartOf(object)->edit;
    return {edit.tokens, edit.tokens + edit.count};
  }
};

}  // namespace vmrtest
