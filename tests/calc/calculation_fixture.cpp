/*
 * Turns text into a computed object: the text becomes edit tokens in an expression record, the
 * parents become a list of handles, and the object factory makes the object from both.
 */
#include "tests/calc/calculation_fixture.h"

#include <cstdlib>
#include <cstring>

#include "foundation/list_heap.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "tests/calc/calc_test_support.h"

namespace vmrtest {

GObj* CalculationTest::Make(const std::string& text, std::initializer_list<GObj*> parents, int32_t kind, int32_t hidden,
                            uint16_t* status, ConstraintIndex method, uint16_t flags) {
  CalculationSpec spec{};
  EXPECT_EQ(InitExpressionRecord(kind, &spec), 1);
  const std::vector<uint16_t> tokens = Tokens(text);
  // Tokens that the initialised record may already hold are released before the typed ones take
  // their place.
  std::free(spec.tokens);
  spec.tokens = nullptr;
  if (!tokens.empty()) {
    spec.tokens = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * tokens.size()));
    std::memcpy(spec.tokens, tokens.data(), sizeof(uint16_t) * tokens.size());
  }
  spec.count = static_cast<int32_t>(tokens.size());
  spec.flags = flags;
  ListOffset list = 0;
  for (GObj* p : parents) ListHeapAppend(&list, p->handle);
  // A caller that gives just a function kind gets the function method, while an explicit one such
  // as kDerivative is kept.
  if (kind != ExpressionKind::kCalculation && method == Method::kCalculation) method = Method::kFunction;
  uint16_t ignored = 0;
  GObj* object = NewGObj(hidden, method, list, &spec, 0, 1, 0, status ? status : &ignored);
  if (object) RecomputeGObj(object, nullptr, 0);
  return object;
}

}  // namespace vmrtest
