/*
 * Turns a postfix expression into a tree of display nodes: rows, fractions, superscripts, radicals
 * and parentheses. Converter starts at the last token and works backwards, since an operator's
 * right operand ends just before it and FindOperandStart tells where the left one ends. Subtrees
 * are built free and then attached, so whoever holds the root owns the tree; a failure frees what
 * was built and comes back as null. InlineNameDepth, state kept outside this code, chooses between
 * stacked and one-line forms. ExpressionTreeOf checks and normalizes a whole expression, and
 * BuildFunctionDisplay puts a heading before it.
 */
#include "calc/expression_mfs.h"

#include <cstdio>
#include <string>

#include "calc/calculation_records.h"
#include "calc/expression_text.h"
#include "calc/expression_tokens.h"
#include "calc/measurement_object.h"
#include "calc/units.h"
#include "foundation/string_groups.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "text/labels/label_text.h"
#include "text/labels/object_names.h"
#include "text/labels/unit_text.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/text_runs.h"
#include "text/sentences/step_texts.h"
#include "text/styles/styled_text.h"

namespace {

// The calculator's definition lines (string group 14).
constexpr int kDefinitionLineGroup = 14;
constexpr int kCalculationDefinitionItem = 41;
constexpr int kFunctionNotationItem = 42;
constexpr int kDataDefinitionItem = 43;

constexpr int kFunctionNameElements = 13;  // group 14 item 13 + n: the name element of built-in function n
constexpr int kBuiltinNames = 13;          // built-in functions 0..12 have names
constexpr int32_t kMultiplicationDot = 215;
constexpr int32_t kMinusSign = 259;
constexpr int32_t kPiSymbol = 112;
// From this single-line depth on, powers and square roots are written on the line.
constexpr int kLinearScriptDepth = 3;

// The measurements whose names never take parentheses as operands.
constexpr ConstraintIndex kPlainNamedMeasurements[] = {Method::kMeasureLength, Method::kMeasureDistance,
                                                       Method::kMeasureAngle, Method::kMeasureArcAngle,
                                                       Method::kMeasureRatio};

bool IsOperator(uint16_t token) { return (token & kTokenClassMask) == kOperatorToken; }

// How many operands a token takes.
int OperandsOf(uint16_t token) {
  const uint16_t tokenClass = token & kTokenClassMask;
  if (tokenClass == kOperatorToken) return (token & kTokenOperandMask) <= ExpressionOperator::kPower ? 2 : 1;
  if (tokenClass == kFunctionToken || tokenClass == kFunctionCallToken) return 1;
  return 0;
}

// The first token of the operand that ends at last; -1 when the tokens before it do not make one.
int32_t FindOperandStart(const uint16_t* tokens, int32_t last) {
  // needed counts the values still missing. For 2 3 4 * + with last at the *, it goes 2, 1, 0 and
  // stops at the 3, index 1; so the left operand of the + ends at index 0.
  int32_t needed = 1;
  for (int32_t i = last; i >= 0; --i) {
    needed += OperandsOf(tokens[i]) - 1;
    if (needed == 0) return i;
  }
  return -1;
}

MfsNode* Text(MfsNode* parent, const std::u16string& text) {
  return NewTextNode(parent, text.data(), static_cast<int32_t>(text.size()));
}

// %g keeps six significant digits, so 3.14159265 shows as 3.14159 and 1234567 as 1.23457e+06.
MfsNode* Printed(double value) {
  char buffer[40];
  const int length = std::snprintf(buffer, sizeof buffer, "%g", value);
  return NewTextNodeA(nullptr, buffer, length);
}

// Links a free node under parent (when given) and hands it back.
MfsNode* Place(MfsNode* node, MfsNode* parent) {
  if (node && parent) AppendMfsChild(parent, node);
  return node;
}

// A '(' element directly round the whole of node loses it: its children take its place under node's parent.
MfsNode* DropOuterParentheses(MfsNode* node) {
  if (!node || node->type != kMfsParentheses) return node;
  MfsNode* inner = node->firstChild;
  if (!inner || inner->nextSibling) return node;
  // Detached first, so that freeing node leaves the child that is returned.
  DetachMfsNode(inner);
  FreeMfsNode(node);
  return inner;
}

bool NamedPlainly(const GObj* referenced) {
  if (!referenced || referenced->classIndex != ObjClass::kMeasurement) return false;
  if (MeasurementPartOf(referenced)->displayForm != 0) return false;
  for (ConstraintIndex method : kPlainNamedMeasurements)
    if (referenced->constraintIndex == method) return true;
  return false;
}

// Builds the tree by recursion through Convert, whose parentOperator (0 for none) and side (0
// left, 1 right) let an operand decide on its own parentheses. The negative flag reports a leading
// minus sign to the caller; an operand that comes back already wrapped leaves it 0. The context is
// held by reference and must outlive the converter.
class Converter {
 public:
  explicit Converter(const ExpressionTextContext* context) : c_(*context) {}

  // A free tree of the operand ending at last; null on failure.
  MfsNode* Convert(int32_t last, uint16_t parentOperator, int side, int* negative) {
    *negative = 0;
    const Expression* e = c_.expression;
    if (last < 0 || last >= e->tokenCount) return nullptr;
    const uint16_t token = e->tokens[last];
    const uint16_t tokenClass = token & kTokenClassMask;
    const uint16_t operand = token & kTokenOperandMask;
    switch (tokenClass) {
      case kOperatorToken:
        if (operand <= ExpressionOperator::kPower) return Binary(last, parentOperator, side, negative);
        if (operand == ExpressionOperator::kNegate) return Negation(last, parentOperator, side, negative);
        if (operand == ExpressionOperator::kParentheses) {
          int ignored = 0;
          // The enclosing pair separates the operand from its surroundings, so it is converted as
          // if no operator stood round it, and its sign flag is dropped.
          MfsNode* inner = Convert(last - 1, 0, 0, &ignored);
          return inner ? WrapInParentheses(inner) : nullptr;
        }
        return nullptr;
      case kFunctionToken:
        return Builtin(operand, last);
      case kFunctionCallToken:
        return Call(operand, last);
      case kValueReferenceToken:
        return Value(operand);
      case kConstantToken:
      case kAngleConstantToken:
      case kLengthConstantToken:
        return Constant(tokenClass, operand, negative);
      default:
        return nullptr;
    }
  }

 private:
  const ExpressionTextContext& c_;

  MfsNode* Binary(int32_t last, uint16_t parentOperator, int side, int* negative) {
    const uint16_t token = c_.expression->tokens[last];
    const uint16_t op = token & kTokenOperandMask;
    const int depth = InlineNameDepth();
    // Division is stacked at depth 0 alone and a power is raised at depths 0 to 2; otherwise both
    // are written on the line with their operator, like a sum.
    const int32_t type = op == ExpressionOperator::kDivide && depth == 0                  ? kMfsFraction
                         : op == ExpressionOperator::kPower && depth < kLinearScriptDepth ? kMfsSuperscript
                                                                                          : kMfsRow;
    const bool row = type == kMfsRow;
    const int32_t rightStart = FindOperandStart(c_.expression->tokens, last - 1);
    if (rightStart <= 0) return nullptr;
    MfsNode* node = NewMfsNode(type, nullptr, 0);
    if (!node) return nullptr;
    int leftNegative = 0;
    // A fraction or superscript separates its operands by layout, so they get 0 as the enclosing
    // operator; in a row the precedence of this token decides.
    MfsNode* left = Convert(rightStart - 1, row ? token : 0, 0, &leftNegative);
    if (!left) return Fail(node);
    if (type == kMfsFraction) left = DropOuterParentheses(left);
    // The base was converted without an enclosing operator, so its parentheses must be added here:
    // a + b squared would otherwise read as a + b².
    if (op == ExpressionOperator::kPower && !row &&
        (MfsContainsOperator(left) || left->type == kMfsFraction || left->type == kMfsSuperscript))
      left = WrapInParentheses(left);
    AppendMfsChild(node, left);
    if (row && !Sign(op, token, node)) return Fail(node);
    int rightNegative = 0;
    MfsNode* right = nullptr;
    // From depth 1 on, an exponent is converted one level deeper, so nested powers reach
    // kLinearScriptDepth and go on the line. At depth 0 the depth stays 0, and a quotient in the
    // exponent still becomes a fraction.
    if (type == kMfsSuperscript && depth >= 1) {
      InlineNameScope raised;
      right = Convert(last - 1, 0, 1, &rightNegative);
    } else {
      right = Convert(last - 1, row ? token : 0, 1, &rightNegative);
    }
    if (!right) return Fail(node);
    if (!row) right = DropOuterParentheses(right);
    // Keeps two signs apart: a minus the constant -3 shows as a - (-3). A right operand that
    // wrapped itself reports no sign, so it gets no second pair.
    if (row && rightNegative) right = WrapInParentheses(right);
    AppendMfsChild(node, right);
    if (NeedsParentheses(parentOperator, side, token)) return WrapInParentheses(node);
    *negative = leftNegative;
    return node;
  }

  // The sign between the operands of a row.
  static bool Sign(uint16_t op, uint16_t token, MfsNode* row) {
    if (op == ExpressionOperator::kMultiply) return NewSymbolNode(row, kMultiplicationDot) != nullptr;
    if (op == ExpressionOperator::kSubtract)
      return Text(row, u" ") && NewSymbolNode(row, kMinusSign) && Text(row, u" ");
    return OperatorText(token, row) != nullptr;
  }

  MfsNode* Negation(int32_t last, uint16_t parentOperator, int side, int* negative) {
    const uint16_t token = c_.expression->tokens[last];
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row || !NewSymbolNode(row, kMinusSign)) return Fail(row);
    int inner = 0;
    MfsNode* operand = Convert(last - 1, token, 0, &inner);
    if (!operand) return Fail(row);
    // Stops a double minus: the negation of the constant -3 becomes -(-3).
    if (inner) operand = WrapInParentheses(operand);
    AppendMfsChild(row, operand);
    if (NeedsParentheses(parentOperator, side, token)) return WrapInParentheses(row);
    *negative = 1;
    return row;
  }

  // The argument of a function, without a redundant '(' element of its own, inside element (or a '('
  // element appended to row when element is null).
  bool Argument(int32_t last, MfsNode* row, MfsNode* element) {
    if (!element) element = NewMfsNode(kMfsParentheses, row, 0);
    if (!element) return false;
    int ignored = 0;
    // A parentheses token round the argument would double the pair: sin((x)) becomes sin(x).
    MfsNode* operand = DropOuterParentheses(Convert(last - 1, 0, 0, &ignored));
    if (!operand) return false;
    AppendMfsChild(element, operand);
    return true;
  }

  MfsNode* Builtin(uint16_t function, int32_t last) {
    const int depth = InlineNameDepth();
    if (function == BuiltinFunction::kSqrt && depth < kLinearScriptDepth) {
      MfsNode* radical = NewMfsNode(kMfsRadical, nullptr, 0);
      if (!radical) return nullptr;
      bool ok = false;
      if (depth >= 1) {
        InlineNameScope raised;
        ok = Argument(last, nullptr, radical);
      } else {
        ok = Argument(last, nullptr, radical);
      }
      return ok ? radical : Fail(radical);
    }
    if (function == BuiltinFunction::kAbs) {
      MfsNode* bars = NewMfsNode(kMfsBars, nullptr, 0);
      return bars && Argument(last, nullptr, bars) ? bars : Fail(bars);
    }
    // Guards the item number below: 13 + n names an element just for n from 0 to 12, so function 2
    // reads item 15.
    if (function >= kBuiltinNames) return nullptr;
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row) return nullptr;
    MfsNode* name = function == BuiltinFunction::kSqrt
                        ? NewTextFromGroup(BuiltinFunction::kSqrt, kCalculatorStringGroup)
                        : ParseGroupMfs(kFunctionNameElements + function, kCalculatorStringGroup);
    if (!name) return Fail(row);
    AppendMfsChild(row, name);
    return Argument(last, row, nullptr) ? row : Fail(row);
  }

  // The callback must return a free tree, as Call and Value attach it or return it as their own. A
  // slot without an object, or a context without the callback, fails the whole conversion.
  MfsNode* NameOf(uint16_t slot) {
    GObj* referenced = ParentObjectAt(c_.owner, slot);
    return referenced && c_.name ? c_.name(referenced, c_.user) : nullptr;
  }

  MfsNode* Call(uint16_t slot, int32_t last) {
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    MfsNode* name = row ? NameOf(slot) : nullptr;
    if (!name) return Fail(row);
    AppendMfsChild(row, name);
    return Argument(last, row, nullptr) ? row : Fail(row);
  }

  MfsNode* Value(uint16_t slot) {
    MfsNode* name = NameOf(slot);
    if (!name) return nullptr;
    if (!NamedPlainly(ParentObjectAt(c_.owner, slot)) && MfsContainsOperator(name)) return WrapInParentheses(name);
    return name;
  }

  MfsNode* Constant(uint16_t tokenClass, uint16_t index, int* negative) {
    const Expression* e = c_.expression;
    // Index 0 of a plain constant token is the independent variable, as in Evaluate; angle and
    // length constants with index 0 remain constants.
    if (tokenClass == kConstantToken && index == 0 && c_.variableName) {
      const std::u16string name(c_.variableName);
      return WrapInItalic(Text(nullptr, name));
    }
    if (index >= e->constantCount || !e->constants) return nullptr;
    const double value = e->constants[index];
    *negative = value < 0;
    if (tokenClass == kConstantToken) {
      // The comparison is exact: a stored 3.14159 prints as digits, kExpressionPi itself as the
      // symbol.
      if (value == kExpressionPi) return WrapInItalic(NewSymbolNode(nullptr, kPiSymbol));
      if (value == kExpressionE) return WrapInItalic(Text(nullptr, u"e"));
      return Printed(value);
    }
    const bool angle = tokenClass == kAngleConstantToken;
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row) return nullptr;
    MfsNode* number =
        Place(Printed(angle ? RadiansToCurrentAngleUnit(value) : PixelsToCurrentDistanceUnit(value)), row);
    if (!number || !UnitText(angle ? 1 : 0, angle ? 0 : 1, row)) return Fail(row);
    return row;
  }

  // Frees a partial tree and gives the null to return. Negation and Call may pass null, so
  // FreeMfsNode must accept it.
  static MfsNode* Fail(MfsNode* node) {
    FreeMfsNode(node);
    return nullptr;
  }
};

}  // namespace

MfsNode* ExpressionToMfs(int32_t lastToken, MfsNode* parent, uint16_t parentOperator, int side, int* outNegative,
                         const ExpressionTextContext* context) {
  int negative = 0;
  MfsNode* tree = nullptr;
  if (context && context->expression && context->expression->tokens)
    tree = Converter(context).Convert(lastToken, parentOperator, side, &negative);
  if (outNegative) *outNegative = tree ? negative : 0;
  return Place(tree, parent);
}

MfsNode* ExpressionTreeOf(const ExpressionTextContext* context) {
  const Expression* e = context ? context->expression : nullptr;
  if (!e || !e->tokens || e->tokenCount <= 0) return nullptr;
  // The tokens must make exactly one expression.
  if (FindOperandStart(e->tokens, e->tokenCount - 1) != 0) return nullptr;
  MfsNode* tree = ExpressionToMfs(e->tokenCount - 1, nullptr, 0, 0, nullptr, context);
  return tree ? NormalizeMfsTree(tree, nullptr) : nullptr;
}

int NeedsParentheses(uint16_t parentOperator, int side, uint16_t op) {
  // An operator inside itself needs parentheses on the side that TokenOperandSide does not name:
  // if that is 0, a - b - c stays bare and a - (b - c) keeps its pair.
  if (op == parentOperator) return side != TokenOperandSide(op);
  if (!IsOperator(parentOperator) || !IsOperator(op)) return 0;
  const int32_t opRow = TokenPrecedenceClass(op);
  const int32_t parentRow = TokenPrecedenceClass(parentOperator);
  if (opRow < 0 || parentRow < 0 || parentRow >= kOperatorStackRows) return 0;
  // op is looked up as the incoming token and the parent as the one on the stack. Pushing means
  // that op binds tighter, as a product within a sum, and needs no parentheses.
  switch (OperatorTable().actions[opRow][parentRow]) {
    case kPushIncoming:
      return 0;
    case kEqualRank:
      return side != TokenOperandSide(parentOperator);
    default:
      // A looser operator is wrapped, except a negation on the right: it comes back bare with its
      // negative flag set, and Binary adds the pair in a row.
      return !((op & kTokenOperandMask) == ExpressionOperator::kNegate && side == 1);
  }
}

// Gives back node itself when the wrapper cannot be built, so a non-null node never turns to null
// and the callers need no check.
MfsNode* WrapInParentheses(MfsNode* node) {
  if (!node) return nullptr;
  const bool inline_ = InlineNameDepth() >= 1;
  MfsNode* wrapper = NewMfsNode(inline_ ? kMfsRow : kMfsParentheses, nullptr, 0);
  if (!wrapper) return node;
  if (inline_ && !Text(wrapper, u"(")) {
    FreeMfsNode(wrapper);
    return node;
  }
  if (node->parent) {
    WrapMfsNode(node, wrapper);
  } else {
    AppendMfsChild(wrapper, node);
  }
  if (inline_ && !Text(wrapper, u")")) {
    // The closing text is missing: give the node back as it was.
    DetachMfsNode(node);
    FreeMfsNode(wrapper);
    return node;
  }
  return wrapper;
}

MfsNode* OperatorText(uint16_t token, MfsNode* parent) {
  int italic = 0;
  std::u16string text;
  DescribeToken(token, &italic, &text, 0);
  MfsNode* node = Text(nullptr, u" " + text + u" ");
  if (node && italic) node = WrapInItalic(node);
  return Place(node, parent);
}

// Adds name(argument) and, if wanted, an equals sign under parent; without a name the argument
// stands alone, with no parentheses or equals sign. A failure can leave part of the heading under
// parent, which the caller then frees.
int BuildFunctionHeading(const char16_t* nameText, const char16_t* argumentText, bool italic, bool appendEquals,
                         MfsNode* parent) {
  const std::u16string argument(argumentText ? argumentText : u"");
  auto label = [italic](const std::u16string& text, MfsNode* under) {
    // The end passed below is the last character, not one past it, so an empty text would give an
    // end before its start.
    if (text.empty()) return Text(under, text);
    return BuildLabelMfs(text.data(), text.data() + text.size() - 1, under, nullptr, italic);
  };
  const std::u16string name(nameText ? nameText : u"");
  if (name.empty()) return label(argument, parent) ? 1 : 0;
  if (!label(name, parent)) return 0;
  MfsNode* group = NewMfsNode(kMfsParentheses, parent, 0);
  if (!group || !label(argument, group)) return 0;
  if (appendEquals && !Text(parent, u" = ")) return 0;
  return 1;
}

MfsNode* BuildFunctionDisplay(const ExpressionTextContext* context, const char16_t* nameText,
                              const char16_t* argumentText, MfsNode* parent) {
  MfsNode* expression = ExpressionTreeOf(context);
  if (!expression) return nullptr;
  const bool headed = (nameText && *nameText) || (argumentText && *argumentText);
  MfsNode* tree = expression;
  if (headed) {
    tree = NewMfsNode(kMfsRow, nullptr, 0);
    // The expression is still free while the heading is built, so a failure frees both trees;
    // after the append it belongs to the row.
    if (!tree || !BuildFunctionHeading(nameText, argumentText, PreferencesInForce().italicLabels != 0, true, tree)) {
      FreeMfsNode(tree);
      FreeMfsNode(expression);
      return nullptr;
    }
    AppendMfsChild(tree, expression);
    tree = NormalizeMfsTree(tree, nullptr);
  }
  return Place(tree, parent);
}

MfsNode* BuildDefinitionText(GObj* object) {
  if (!object) return nullptr;
  std::u16string markup = u"<%0>";
  if (!GenusIsA(object->genus, Genus::kMeasurement)) {
    const CalculationPart* calc = object->classIndex == ObjClass::kCalculation ? CalculationPartOf(object) : nullptr;
    // The data-defined genus is tested first and wins over the notation. Any other object without
    // a calculation part takes item 41.
    const int item = object->genus == Genus::kDataDefinedFunction                ? kDataDefinitionItem
                     : calc && IsFunctionKind(calc->edit.kind) && calc->notation ? kFunctionNotationItem
                                                                                 : kCalculationDefinitionItem;
    markup = GroupString(kDefinitionLineGroup, item);
  }
  return ParseDescriptionTemplate(object, 0, markup.data(), static_cast<int32_t>(markup.size()), nullptr);
}
