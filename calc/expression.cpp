/*
 * Releases expressions and answers queries about an object through its class's function slots, a
 * null object or empty slot giving 0.
 */
#include "calc/expression.h"

#include <cstdlib>

#include "model/class_table.h"
#include "model/gobj.h"

void FreeExpression(Expression* expression) {
  if (!expression) return;
  // Null arrays are fine here, so an already cleared expression can be freed again.
  std::free(expression->tokens);
  std::free(expression->constants);
  *expression = {};
}

int ObjectValueOf(const GObj* object, double* out) {
  ObjectValueOp value = object ? GObjClassOf(object->classIndex).ObjectValue : nullptr;
  return value ? value(object, out) : 0;
}

int DefinitionOf(const GObj* object, ExpressionDefinition* out) {
  DefinitionOp definition = object ? GObjClassOf(object->classIndex).Definition : nullptr;
  return definition ? definition(object, out) : 0;
}

int FunctionDefinitionOf(const GObj* object, ExpressionDefinition* out) {
  // The class test comes first, so other classes' slots are not called; kind 4 gives 0 even though
  // *out may already be written.
  return object && object->classIndex == ObjClass::kCalculation && DefinitionOf(object, out) &&
                 IsFunctionKind(out->kind)
             ? 1
             : 0;
}

int IsFunctionObject(const GObj* object) {
  ExpressionDefinition definition{};
  return FunctionDefinitionOf(object, &definition);
}
