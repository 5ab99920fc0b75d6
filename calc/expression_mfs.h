#pragma once
// Typed expressions as formatted text: the postfix tokens become a tree in which divisions are stacked
// fractions, powers superscripts, square roots radicals, absolute values bars and referenced objects their
// names, with parentheses only where precedence needs them or where the user typed them. While names are
// built on one line (InlineNameDepth 1 or more) divisions are written with a slash, and from depth 3 powers
// and square roots are written on the line too.
#include <cstdint>

#include "calc/expression.h"
#include "text/mfs/mfs_node.h"

struct GObj;

// Makes the name of an object an expression refers to; null when it cannot.
using ExpressionNameFunction = MfsNode* (*)(GObj* object, void* user);

struct ExpressionTextContext {
  GObj* owner;                   // its parents are what value references and calls index
  const Expression* expression;  // the tokens and the constant array
  ExpressionNameFunction name;   // names referenced objects
  void* user;                    // handed to name
  const char16_t* variableName;  // the independent variable (constant 0); null for a calculation
};

// The tree of the sub-expression ending at token lastToken, appended to parent when given. parentOperator
// is the operator token that takes it as an operand (0 for none), side 0 for a left and 1 for a right
// operand; *outNegative is set when the sub-expression begins with a minus sign. Null when a node cannot be
// made, a name is missing or the tokens do not make an expression (nothing is then left under parent).
MfsNode* ExpressionToMfs(int32_t lastToken, MfsNode* parent, uint16_t parentOperator, int side, int* outNegative,
                         const ExpressionTextContext* context);
// The whole expression, normalised; null as above.
MfsNode* ExpressionTreeOf(const ExpressionTextContext* context);

// 1 when an operand built with operator op must be put in parentheses below parentOperator on side.
int NeedsParentheses(uint16_t parentOperator, int side, uint16_t op);
// Puts node in parentheses: a '(' element at depth 0, a row of the texts "(", the node and ")" on one line;
// the new node standing where node stood (node itself when memory is short).
MfsNode* WrapInParentheses(MfsNode* node);
// A text node of a blank, the operator's text and a blank, appended to parent when given.
MfsNode* OperatorText(uint16_t token, MfsNode* parent);

// A function's heading appended to parent: its label (nameText) followed by the argument's label inside a
// '(' element, then " = " when asked; without a name only the argument, without parentheses. 1 on success.
int BuildFunctionHeading(const char16_t* nameText, const char16_t* argumentText, bool italic, bool appendEquals,
                         MfsNode* parent);

// How a function or calculation shows typographically: the expression's tree; when a name or an argument
// text is given, a row of the heading (italic by the preference in force, with " = ") before it. Normalised
// and appended to parent when given; null when a part cannot be made.
MfsNode* BuildFunctionDisplay(const ExpressionTextContext* context, const char16_t* nameText,
                              const char16_t* argumentText, MfsNode* parent);

// The calculator's definition line of a calculation or function: a measurement's name; a function defined
// by data its heading ("f(x)"); a function in function notation "f(x) = " and its expression; others the
// name, ": ", the dependent variable, " = " and the expression. Null when it cannot be made.
MfsNode* BuildDefinitionText(GObj* object);
