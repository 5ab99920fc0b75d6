/*
 * Turns the definition held by a calculation object into flat text or formatted trees. The flat
 * form walks the typed edit tokens in order and feeds each piece to a bounded sink, while the
 * formatted body hands the separate postfix expression to ExpressionTreeOf. Words, variable names
 * and templates come from numbered string groups, so the item constants below must agree with
 * those tables. For the displayed text, a template is chosen by the state of the object and parsed
 * with a callback that resolves its codes, and RefreshFunctionDisplay stores the result in both
 * the text part and the display list.
 */
#include "calc/expression_text.h"

#include <cstring>

#include "calc/calculation_records.h"
#include "calc/expression.h"
#include "calc/expression_mfs.h"
#include "calc/units.h"
#include "foundation/os_layer.h"
#include "foundation/string_groups.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "text/labels/labels.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"
#include "text/objects/text_objects.h"
#include "text/sentences/description_tree.h"
#include "text/sentences/text_templates.h"
#include "text/styles/styled_text.h"

namespace {

constexpr int kTemplateGroup = 3;
constexpr int kTypedTemplate = 58;
constexpr int kApproximateTemplate = 59;
constexpr int kDataTemplate = 60;
constexpr int kDataDefinition = 61;
constexpr int kTypedDefinition = 62;
constexpr int kCalculatorCharacters = 26;  // "0123456789.()πe"
constexpr int kOperatorCharacters = 27;    // "+-*/^-"
// The kind is added to the base, so kinds 0 to 3 use items 32 to 35 here and 36 to 39 for the
// dependent names. A fifth kind would run into the next range in both cases.
constexpr int kIndependentNames = 32;      // + kind
constexpr int kDependentNames = 36;        // + kind
constexpr int kDerivativeText = 40;        // "= d/dx "
constexpr int kUnitWordGroup = 7;
// Three unit words follow each base: distance takes items 10 to 12 and angle 13 to 15. This is why
// DescribeToken accepts only units 0 to 2.
constexpr int kAngleUnitWords = 13;     // + unit
constexpr int kDistanceUnitWords = 10;  // + unit
// A function token's operand is used directly as an item of the calculator's group, so items 0 to
// 12 are the built-in names. The bound keeps a larger operand from picking up one of the other
// texts in that group.
constexpr int kBuiltinFunctionCount = 13;
// Derivatives of derivatives counted at most (a chain never loops; the bound only keeps the walk finite).
constexpr int32_t kDerivativeChainLimit = 1 << 16;
// The characters that make a label parenthesised inside a definition.
constexpr char16_t kOperatorLikeCharacters[] = u"+-^*/ ";

// A length of zero or less gives an empty string, so callers can index or append the result
// without a separate failure path.
std::u16string GroupText(int group, int index) {
  char16_t buffer[512] = {};
  const int length = LoadGroupString(group, index, buffer, 512);
  return std::u16string(buffer, static_cast<size_t>(length > 0 ? length : 0));
}

// A bounded writer: without a buffer it only counts.
struct TextSink {
  char16_t* buffer;
  int32_t limit;
  int32_t count = 0;

  // Without a buffer the full size is counted; with one, the count grows by what AppendText
  // reports. AppendText gets no write position, so the buffer must already hold a terminated
  // string, which is why the callers put a zero in its first place before the first Add.
  void Add(const std::u16string& text) {
    if (!buffer) {
      count += static_cast<int32_t>(text.size());
      return;
    }
    if (limit <= 0) return;
    count += AppendText(static_cast<int>(text.size()), buffer, limit, text.c_str());
  }
};

const CalculationPart* CalcOf(const GObj* object) {
  return object && object->classIndex == ObjClass::kCalculation ? CalculationPartOf(object) : nullptr;
}

bool IsApproximateDerivative(const GObj* object) {
  return object->genus <= Genus::kApproximateDerivative && GenusIsA(object->genus, Genus::kApproximateDerivative);
}

// The label as a definition names its object: derived where the kind derives it (a derivative is f'), else
// a letter.
std::u16string LabelTextOf(GObj* object) {
  int length = 0;
  const char16_t* label = GetLabelText(object, kLabelDerived, &length);
  return label && length > 0 ? std::u16string(label, static_cast<size_t>(length)) : std::u16string();
}

// In any mode but kHeadWithVariable the parenthesis stays open, as a call needs: its argument and
// the closing parenthesis come from the tokens that follow.
std::u16string HeadOf(GObj* object, int mode) {
  std::u16string head = LabelTextOf(object) + u"(";
  if (mode == kHeadWithVariable) {
    std::u16string independent, dependent;
    const CalculationPart* calc = CalcOf(object);
    GetFunctionVariableNames(&independent, calc ? calc->edit.kind : 0, &dependent);
    head += independent + u")";
  }
  return head;
}

// Parses a template of string group 3 about the object, resolving its codes through the callback.
ResultCode ParseObjectTemplate(GObj* object, int item, MfsParameterCallback callback, MfsNode** tree) {
  const std::u16string text = GroupText(kTemplateGroup, item);
  // Only the address of the options inside the record goes to the parser. The record ties them to
  // the object being described and must stay alive until ParseMfs returns.
  DescriptionParse record{{callback, nullptr, kEncodingUtf16, 0, 0}, object};
  return ParseMfs(&record.options, tree, text.data(), static_cast<int32_t>(text.size()));
}

bool ItalicLabels() { return PreferencesInForce().italicLabels != 0; }

// A referenced object's name inside a definition: label only, on one line while names are.
MfsNode* ReferenceName(GObj* object, void*) { return BuildObjectNameMfs(object, nullptr, -1, InlineNameDepth() > 0); }

}  // namespace

uint16_t DescribeToken(uint16_t token, int* italic, std::u16string* text, int withParenthesis) {
  *italic = 0;
  text->clear();
  const uint16_t tokenClass = token & kTokenClassMask;
  const uint16_t operand = token & kTokenOperandMask;
  // Tokens up to kE are themselves positions in the character string, so token 7 gives "7". The
  // decimal point is taken out first because its character depends on the separator in force.
  if (token <= EditToken::kE) {
    if (token == EditToken::kDecimalPoint) {
      *text = std::u16string(1, DecimalSeparator());
    } else {
      const std::u16string characters = GroupText(kCalculatorStringGroup, kCalculatorCharacters);
      if (token < characters.size()) *text = characters.substr(token, 1);
      *italic = token == EditToken::kPi || token == EditToken::kE;
    }
    return 0;
  }
  const int unit = token & 0xFF;
  if ((token & 0xFF00) == EditToken::kAngleUnit && unit <= 2) {
    *text = GroupText(kUnitWordGroup, kAngleUnitWords + unit);
    return 0;
  }
  if ((token & 0xFF00) == EditToken::kDistanceUnit && unit <= 2) {
    *text = GroupText(kUnitWordGroup, kDistanceUnitWords + unit);
    return 0;
  }
  if (tokenClass == kOperatorToken) {
    const std::u16string characters = GroupText(kCalculatorStringGroup, kOperatorCharacters);
    if (operand < characters.size()) *text = characters.substr(operand, 1);
    return kOperatorToken;
  }
  if (tokenClass == kFunctionToken) {
    if (operand < kBuiltinFunctionCount) {
      *text = GroupText(kCalculatorStringGroup, operand);
      if (withParenthesis) *text += u"(";
    }
    return kFunctionToken;
  }
  // The text is still empty here. Calls, values and the variable need the object's parents or
  // kind, which a bare token does not carry, so ExpressionToText handles them before it comes to
  // this function.
  return tokenClass;
}

void GetFunctionVariableNames(std::u16string* independent, int32_t kind, std::u16string* dependent) {
  // A kind that is not a function kind falls back to the names of kind 0, so the item number stays
  // within the table. Either output may be null when the caller needs just one name.
  const int k = IsFunctionKind(kind) ? kind : 0;
  if (independent) *independent = GroupText(kCalculatorStringGroup, kIndependentNames + k);
  if (dependent) *dependent = GroupText(kCalculatorStringGroup, kDependentNames + k);
}

int32_t FunctionHeadText(GObj* object, char16_t* buffer, int mode, int32_t limit) {
  TextSink sink{buffer, limit};
  if (buffer && limit > 0) buffer[0] = 0;
  sink.Add(HeadOf(object, mode));
  return sink.count;
}

int32_t ExpressionToText(GObj* object, char16_t* buffer, int32_t limit) {
  TextSink sink{buffer, limit};
  if (buffer && limit > 0) buffer[0] = 0;
  const CalculationPart* calc = CalcOf(object);
  // An object that is no calculation has an empty text: 0 characters written, or 1 needed for the
  // terminator alone.
  if (!calc) return buffer ? 0 : 1;
  if (IsFunctionKind(calc->edit.kind)) {
    sink.Add(HeadOf(object, kHeadWithVariable));
    if (IsApproximateDerivative(object)) {
      sink.Add(GroupText(kCalculatorStringGroup, kDerivativeText));
      if (GObj* derived = ParentObjectAt(object, 0)) sink.Add(HeadOf(derived, kHeadWithVariable));
      return buffer ? sink.count : sink.count + 1;
    }
    sink.Add(u"=");
  }
  // The edit tokens are in typed order, so one pass from left to right is enough and no precedence
  // has to be worked out. A missing token array is treated like an empty one.
  for (int32_t i = 0; i < calc->edit.count && calc->edit.tokens; ++i) {
    const uint16_t token = calc->edit.tokens[i];
    const uint16_t tokenClass = token & kTokenClassMask;
    const int slot = token & kTokenOperandMask;
    if (tokenClass == EditToken::kCall) {
      // A parent that is missing adds nothing, and the walk goes on with the next token.
      if (GObj* called = ParentObjectAt(object, slot)) sink.Add(HeadOf(called, kHeadNameOnly));
    } else if (tokenClass == EditToken::kValue) {
      GObj* referenced = ParentObjectAt(object, slot);
      const std::u16string label = referenced ? LabelTextOf(referenced) : std::u16string();
      // The parentheses keep a label from being read as part of the surrounding expression: a
      // value labelled "a+b" before "*2" gives "(a+b)*2", while "m1" is written bare.
      const bool wrap = label.find_first_of(kOperatorLikeCharacters) != std::u16string::npos;
      sink.Add(wrap ? u"(" + label + u")" : label);
    } else if (token == EditToken::kVariable) {
      std::u16string independent;
      GetFunctionVariableNames(&independent, calc->edit.kind, nullptr);
      sink.Add(independent);
    } else {
      int italic = 0;
      std::u16string text;
      // Asks for the parenthesis because a built-in function opens its argument just as a call
      // does, giving "sin(" with the closing one left to a later token.
      DescribeToken(token, &italic, &text, 1);
      sink.Add(text);
    }
  }
  return buffer ? sink.count : sink.count + 1;
}

MfsNode* DefinitionHeadingMfs(GObj* object) {
  const CalculationPart* calc = CalcOf(object);
  if (!calc) return nullptr;
  if (!IsFunctionKind(calc->edit.kind)) return LabelTreeAtLevel2(object);
  std::u16string independent, dependent;
  GetFunctionVariableNames(&independent, calc->edit.kind, &dependent);
  // In equation form the heading is the dependent variable alone, with one prime for each derivative step
  // down to the function the chain starts from.
  std::u16string label, argument = independent;
  if (calc->notation) {
    label = LabelTextOf(object);
  } else {
    // Counts the object itself and then each first parent that is also a derivative. For a
    // derivative of a derivative of f the count is 2, so a dependent variable y becomes y''. The
    // label stays empty in this form, which makes BuildFunctionHeading write the argument without
    // parentheses.
    int32_t steps = 0;
    for (GObj* step = object; step && step->constraintIndex == Method::kDerivative && steps < kDerivativeChainLimit;
         step = ParentObjectAt(step, 0))
      ++steps;
    argument = dependent + std::u16string(static_cast<size_t>(steps), u'\'');
  }
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  // The row belongs to this function until it is returned, so a failed heading must free it here.
  if (!BuildFunctionHeading(label.c_str(), argument.c_str(), ItalicLabels(), false, row)) {
    FreeMfsNode(row);
    return nullptr;
  }
  return NormalizeMfsTree(row, nullptr);
}

MfsNode* DefinitionBodyMfs(GObj* object) {
  CalculationPart* calc = object && object->classIndex == ObjClass::kCalculation ? CalculationPartOf(object) : nullptr;
  if (!calc) return nullptr;
  std::u16string independent;
  GetFunctionVariableNames(&independent, calc->edit.kind, nullptr);
  // The context keeps a bare pointer into the local string independent, which must therefore
  // outlive the ExpressionTreeOf call. A calculation passes null because it has no variable.
  const ExpressionTextContext context{object, &calc->expression, ReferenceName, nullptr,
                                      IsFunctionKind(calc->edit.kind) ? independent.c_str() : nullptr};
  if (MfsNode* tree = ExpressionTreeOf(&context)) return tree;
  return NewTextNode(nullptr, u"...", 3);
}

MfsNode* FunctionVariableMfs(GObj* object, int dependent) {
  const CalculationPart* calc = CalcOf(object);
  if (!calc || !IsFunctionKind(calc->edit.kind)) return nullptr;
  std::u16string independentName, dependentName;
  GetFunctionVariableNames(&independentName, calc->edit.kind, &dependentName);
  const std::u16string& name = dependent ? dependentName : independentName;
  return WrapInItalic(NewTextNode(nullptr, name.data(), static_cast<int32_t>(name.size())));
}

ResultCode BuildFunctionDisplayTree(GObj* object, MfsParameterCallback callback, MfsNode** tree) {
  *tree = nullptr;
  const CalculationPart* calc = CalcOf(object);
  if (!calc) return kMfsParseSyntaxError;
  // The empty token list is tested first, so an object without tokens takes the data template
  // whatever its genus.
  const int item = calc->edit.count == 0             ? kDataTemplate
                   : IsApproximateDerivative(object) ? kApproximateTemplate
                                                     : kTypedTemplate;
  return ParseObjectTemplate(object, item, callback, tree);
}

MfsNode* BuildFunctionDefinitionTree(GObj* object) {
  const CalculationPart* calc = CalcOf(object);
  if (!calc) return nullptr;
  MfsNode* tree = nullptr;
  const ResultCode result = ParseObjectTemplate(object, calc->edit.count == 0 ? kDataDefinition : kTypedDefinition,
                                                DescriptionParameter, &tree);
  // Results up to kMfsParseWarning count as usable and the caller then owns the tree. Anything
  // above discards whatever the parser had already built.
  if (result <= kMfsParseWarning) return tree;
  FreeMfsNode(tree);
  return nullptr;
}

void RefreshFunctionDisplay(GObj* object, const uint32_t*) {
  CalculationPart* calc = object && object->classIndex == ObjClass::kCalculation ? CalculationPartOf(object) : nullptr;
  // An existing first display entry ends the call, so a changed definition shows only after that
  // entry has been cleared elsewhere.
  if (!calc || calc->refreshRunning || DisplayListNode(object, 0)) return;
  calc->refreshRunning = 1;
  MfsNode* tree = nullptr;
  const ResultCode result = BuildFunctionDisplayTree(object, DescriptionParameter, &tree);
  if (result <= kMfsParseWarning && tree) {
    TextObjectPart* text = TextObjectPartOf(object);
    // The old tree is released before its pointer is overwritten. The text part and display entry
    // 0 then hold the same tree, so they have to be replaced together.
    FreeMfsNode(text->tree);
    text->tree = tree;
    SetDisplayListNode(object, 0, tree);
    if (!IsPendingGroupMember(object)) {
      // The new tree may differ in size from the old one, so the measuring handler for value texts
      // runs after both pointers are set.
      if (TextKindHandlerOp remeasure = TextKindHandlerOf(TextKind::kValue)) remeasure(object);
    }
  } else {
    FreeMfsNode(tree);
  }
  // Reached after success and failure alike. A return added between setting and clearing this flag
  // would block every later refresh of the object.
  calc->refreshRunning = 0;
}
