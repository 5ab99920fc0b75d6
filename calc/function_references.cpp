/*
 * Gives captions the parts of a function as text trees, through the three functions in
 * kFunctionTextRef. An option code is first reduced by PartOf to one part, and BuildFunctionPart
 * then builds a new tree for it or lends the tree the object already displays. The owned flag
 * tells the caller which of the two it got. GetCalculationTextRefInterface sends plain
 * calculations to the measurement version instead.
 */
#include "calc/function_references.h"

#include <string>

#include "calc/calculation_object.h"
#include "calc/expression_text.h"
#include "calc/measurement_display.h"
#include "text/labels/object_names.h"
#include "text/mfs/text_runs.h"
#include "text/objects/text_objects.h"
#include "text/styles/styled_text.h"

namespace {

constexpr uint32_t kTitleGroup = 27;
// Titles of the parts (string group 27).
constexpr uint32_t kLabelTitle = 0;
constexpr uint32_t kFullEquationTitle = 1;
constexpr uint32_t kDefinitionTitle = 5;
constexpr uint32_t kIndependentTitle = 6;
constexpr uint32_t kDependentTitle = 7;

// The part an option code stands for.
int32_t PartOf(int32_t option) {
  // Several codes lead to one part: 2 and 10 give the label, 12, 13 and 14 the definition. A code
  // not listed, such as 5, falls back to the full equation instead of failing.
  switch (option) {
    case 2:
    case FunctionPart::kLabel:
      return FunctionPart::kLabel;
    case 12:
    case 13:
    case FunctionPart::kDefinition:
      return FunctionPart::kDefinition;
    case FunctionPart::kDisplayTree:
    case FunctionPart::kIndependentVariable:
    case FunctionPart::kDependentVariable:
      return option;
    default:
      return FunctionPart::kFullEquation;
  }
}

int ListFunctionParts(const GObj*, TextRefOption* out, int capacity) {
  constexpr TextRefOption kParts[] = {
      {FunctionPart::kFullEquation, kTitleGroup, kFullEquationTitle},
      {FunctionPart::kLabel, kTitleGroup, kLabelTitle},
      {FunctionPart::kDefinition, kTitleGroup, kDefinitionTitle},
      {FunctionPart::kIndependentVariable, kTitleGroup, kIndependentTitle},
      {FunctionPart::kDependentVariable, kTitleGroup, kDependentTitle},
  };
  // The result counts the whole list whatever the capacity, so a null array can be used to ask for
  // the size. With capacity 2, two entries are written and 5 is returned.
  int count = 0;
  for (const TextRefOption& part : kParts) {
    if (count < capacity && out) out[count] = part;
    ++count;
  }
  return count;
}

// Every part is rebuilt when a caption is set up and does not follow the object's change stamp.
void FunctionPartStatus(const GObj*, uint32_t, int* followsStamp, int* isVolatile, int* stop) {
  *followsStamp = 0;
  *isVolatile = 1;
  *stop = 0;
}

MfsNode* VariableText(GObj* object, int dependent) {
  std::u16string independentName, dependentName;
  // Both names come from one call that depends on the expression kind; the one not asked for is
  // dropped.
  GetFunctionVariableNames(&independentName, CalculationPartOf(object)->edit.kind, &dependentName);
  const std::u16string& name = dependent ? dependentName : independentName;
  return WrapInGlobalTextStyle(NewTextNode(nullptr, name.data(), static_cast<int32_t>(name.size())));
}

MfsNode* BuildFunctionPart(GObj* object, uint32_t option, TextRefDisplay* out, int) {
  const int32_t part = PartOf(static_cast<int32_t>(option));
  *out = {};
  out->style = TextObjectPartOf(object)->format;
  out->dropFontAndSize = part != FunctionPart::kDisplayTree;
  out->flatten = part == FunctionPart::kDisplayTree;
  out->wrap = part != FunctionPart::kFullEquation && part != FunctionPart::kDisplayTree;
  // Holds for the trees built new below; the default branch takes it back.
  out->owned = 1;
  switch (part) {
    case FunctionPart::kLabel:
      return BuildObjectNameMfs(object, nullptr, -1, false);
    case FunctionPart::kDefinition:
      return BuildFunctionDefinitionTree(object);
    case FunctionPart::kIndependentVariable:
      return VariableText(object, 0);
    case FunctionPart::kDependentVariable:
      return VariableText(object, 1);
    default:
      // The object's own displayed text: a copy of it is shown.
      RefreshFunctionDisplay(object, nullptr);
      // The tree stays with the object, so the caller must not free it. The refresh comes first
      // because the tree pointer is read after it.
      out->owned = 0;
      return TextObjectPartOf(object)->tree;
  }
}

constexpr TextRefInterface kFunctionTextRef = {ListFunctionParts, FunctionPartStatus, BuildFunctionPart};

}  // namespace

const TextRefInterface* FunctionTextRefInterface(const GObj*) { return &kFunctionTextRef; }

const TextRefInterface* GetCalculationTextRefInterface(const GObj* object) {
  // A null object skips this test and gets the function interface, which does not look at its
  // argument.
  if (object && object->classIndex == ObjClass::kCalculation &&
      CalculationPartOf(object)->edit.kind == ExpressionKind::kCalculation)
    return MeasurementTextRefInterface(object);
  return FunctionTextRefInterface(object);
}
