/*
 * Lets the calc tests write expressions as short texts and compare results as strings. Tokens
 * reads a text into edit tokens, Conversion passes them to EditTokensToExpression and keeps the
 * results, and DefineFromText, EvaluateText and AddFunction build on that. EditText, PostfixText
 * and CodeText go the other way for edit tokens, postfix and compiled programs. Unknown words in a
 * text throw, because the test itself is wrong then, while the writers put out a placeholder or
 * raw hex, so that a strange result shows up in the comparison.
 */
#include "tests/calc/calc_test_support.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "calc/expression_eval.h"
#include "foundation/engine_memory.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_values.h"

namespace vmrtest {

namespace {

// The position is the operand of the function token, so the order must follow the token numbers.
// The limits of 14 in this file are the length of this table.
const char* const kFunctionNames[] = {"sin",  "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                      "sqrt", "ln",  "log", "sgn",    "round",  "trunc",  "d/dx"};
// Indexed by operator operand, for postfix and compiled code alike; the limits of 7 below are its
// length.
const char* const kOperatorNames[] = {"add", "sub", "mul", "div", "pow", "neg", "()"};

struct Word {
  const char* text;
  uint16_t token;
};
// Words are compared whole, so the order of the entries does not matter, but letters written
// together count as one word.
const Word kWords[] = {
    {"pi", EditToken::kPi},
    {"e", EditToken::kE},
    {"x", EditToken::kVariable},
    {"rad", EditToken::kAngleUnit + 0},
    {"deg", EditToken::kAngleUnit + 1},
    {"ddeg", EditToken::kAngleUnit + 2},
    {"px", EditToken::kDistanceUnit + 0},
    {"cm", EditToken::kDistanceUnit + 1},
    {"in", EditToken::kDistanceUnit + 2},
};

// The shortest text that reads back as the value.
std::string Number(double value) {
  // The shortest form of a double needs at most 24 characters. to_chars writes no terminating
  // zero, so the string is built up to the returned end.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::vector<uint16_t> Tokens(const std::string& text) {
  std::vector<uint16_t> tokens;
  size_t i = 0;
  // Reads the digits at i and moves i past them. It serves the index after v or f only; digits of
  // a number become one token each, so "12" gives 1 and 2.
  auto number = [&text, &i]() {
    size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return static_cast<uint16_t>(std::stoi(text.substr(start, i - start)));
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ') {
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      tokens.push_back(static_cast<uint16_t>(c - '0'));
      ++i;
    } else if (c == '#') {
      // Takes as many hex digits as follow, so a letter from a to f right behind the number
      // belongs to it: "#10e" is one token. Without a digit stoul throws.
      size_t end = i + 1;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      tokens.push_back(static_cast<uint16_t>(std::stoul(text.substr(i + 1, end - i - 1), nullptr, 16)));
      i = end;
    } else if (std::strchr(".()+-*/^~", c)) {
      // The two tables run in parallel and must keep the same order: "*" is at index 5 in both.
      static const std::string kSymbols = ".()+-*/^~";
      static const uint16_t kSymbolTokens[] = {EditToken::kDecimalPoint, EditToken::kOpen,  EditToken::kClose,
                                               EditToken::kAdd,          EditToken::kMinus, EditToken::kMultiply,
                                               EditToken::kDivide,       EditToken::kPower, EditToken::kNegate};
      tokens.push_back(kSymbolTokens[kSymbols.find(c)]);
      ++i;
    } else if ((c == 'v' || c == 'f') && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      // Gets here only when a digit follows the letter, so words that merely start with v or f are
      // left to the word branch.
      const uint16_t index = number();
      if (c == 'f') {
        if (i >= text.size() || text[i] != '(') throw std::invalid_argument("a call needs its '(': " + text);
        // The call token includes its parenthesis, so "(" is skipped here and gives no token:
        // "f0(2)" becomes a call, a digit and a closing parenthesis.
        ++i;
      }
      tokens.push_back(static_cast<uint16_t>((c == 'v' ? EditToken::kValue : EditToken::kCall) + index));
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      // The slash counts as part of a word so that "d/dx" is read in one piece.
      size_t end = i;
      while (end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) || text[end] == '/')) ++end;
      const std::string word = text.substr(i, end - i);
      bool found = false;
      // A function name is recognised only with "(" right behind it, and that "(" is part of the
      // token. Without it, "sin" is looked up among the words, is not found and throws.
      if (end < text.size() && text[end] == '(') {
        for (uint16_t n = 0; n < 14 && !found; ++n) {
          if (word == kFunctionNames[n]) {
            tokens.push_back(static_cast<uint16_t>(EditToken::kFunction + n));
            end += 1;
            found = true;
          }
        }
      }
      for (const Word& w : kWords) {
        if (!found && word == w.text) {
          tokens.push_back(w.token);
          found = true;
        }
      }
      if (!found) throw std::invalid_argument("unknown word '" + word + "' in " + text);
      i = end;
    } else {
      throw std::invalid_argument(std::string("unknown character in ") + text);
    }
  }
  return tokens;
}

std::string EditText(const uint16_t* tokens, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t t = tokens[i];
    const uint16_t operand = t & kTokenOperandMask;
    static const std::string kSymbols = ".()";
    static const std::string kOperators = "+-*/^";
    if (t <= 9) {
      text += static_cast<char>('0' + t);
    } else if (t >= EditToken::kDecimalPoint && t <= EditToken::kClose) {
      // Relies on consecutive token numbers, in the order of the symbols in the string; the same
      // goes for the operators in the next branch.
      text += kSymbols[t - EditToken::kDecimalPoint];
    } else if (t >= EditToken::kAdd && t <= EditToken::kPower) {
      text += kOperators[t - EditToken::kAdd];
    } else if (t == EditToken::kVariable) {
      text += "x";
    } else if (t == EditToken::kFunction + operand && operand < 14) {
      // The comparison above holds when the bits outside the operand mask are those of kFunction.
      // The parenthesis is written here because no token of its own follows.
      text += std::string(kFunctionNames[operand]) + "(";
    } else if (t == EditToken::kValue + operand) {
      text += "v" + std::to_string(operand);
    } else if (t == EditToken::kCall + operand) {
      text += "f" + std::to_string(operand) + "(";
    } else {
      // Also used for pi, e and the units. The hex has no padding and no separator behind it, so
      // compare it with text that this function wrote too.
      std::ostringstream hex;
      hex << "#" << std::hex << t;
      text += hex.str();
    }
  }
  return text;
}

std::string PostfixText(const Expression& expression, bool function) {
  std::string text;
  for (int32_t i = 0; i < expression.tokenCount; ++i) {
    const uint16_t t = expression.tokens[i];
    const uint16_t operand = t & kTokenOperandMask;
    if (!text.empty()) text += ' ';
    auto constant = [&expression, operand]() {
      // An index past the constants gives "?" instead of reading beyond the array.
      return operand < expression.constantCount ? Number(expression.constants[operand]) : "?";
    };
    switch (t & kTokenClassMask) {
      case kOperatorToken:
        text += operand < 7 ? kOperatorNames[operand] : "op?";
        break;
      case kFunctionToken:
        text += operand < 14 ? kFunctionNames[operand] : "fn?";
        break;
      case kConstantToken:
        // In a function, constant slot 0 stands for the variable, so its stored value is not
        // printed; other slots print theirs.
        text += function && operand == 0 ? "x" : constant();
        break;
      case kAngleConstantToken:
        text += constant() + "rad";
        break;
      case kLengthConstantToken:
        text += constant() + "px";
        break;
      case kValueReferenceToken:
        text += "v" + std::to_string(operand);
        break;
      case kFunctionCallToken:
        text += "f" + std::to_string(operand);
        break;
      default:
        text += "?";
    }
  }
  return text;
}

Conversion::Conversion(const std::string& text, int32_t kind, ListOffset parents, GObj* first)
    : kind(kind), tokens(Tokens(text)) {
  // The list's own array, as a calculation keeps it.
  auto* array = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (tokens.size() + 1)));
  // The extra element allocated above keeps the size over zero for an empty text.
  std::memcpy(array, tokens.data(), sizeof(uint16_t) * tokens.size());
  EditTokenList list{kind, static_cast<int32_t>(tokens.size()), array};
  code = EditTokensToExpression(&list, parents, &expression, &newParents, first, &position);
  // Reads the result through the list, not through array, so that changes the conversion made to
  // its tokens, count or pointer are seen. The free below goes through the list for the same
  // reason.
  tokens.assign(list.tokens, list.tokens + list.count);
  std::free(list.tokens);
}

// Whoever takes the expression or the parents list must clear the field first, or it is freed here
// a second time.
Conversion::~Conversion() {
  FreeExpression(&expression);
  ListHeapFree(&newParents);
}

std::pair<int32_t, int32_t> CheckSyntax(const std::string& text, int32_t kind, ListOffset parents) {
  std::vector<uint16_t> tokens = Tokens(text);
  // The list borrows the vector's storage here, unlike the allocated copy in Conversion, as this
  // call asks for no output and the tokens are not read back.
  EditTokenList list{kind, static_cast<int32_t>(tokens.size()), tokens.data()};
  int32_t position = -1;
  const int32_t code = EditTokensToExpression(&list, parents, nullptr, nullptr, nullptr, &position);
  return {code, position};
}

int32_t DefineFromText(GObj* calculation, const std::string& text, std::initializer_list<GObj*> candidates) {
  ListOffset list = candidates.size() ? HandleList(candidates) : 0;
  // The kind comes from the calculation itself, so the text is converted under the rules of the
  // object it will define.
  Conversion conversion(text, ValueDataOf(calculation).kind, list);
  ListHeapFree(&list);
  if (conversion.code == ConversionResult::kConverted) {
    ValueSketch::Define(calculation, conversion.expression, conversion.newParents);
    // The calculation now has the expression and the parents, so both fields are emptied to keep
    // the destructor from freeing them. After a failed conversion nothing is defined and the
    // destructor cleans up.
    conversion.expression = {};
    conversion.newParents = 0;
  }
  return conversion.code;
}

std::pair<int, double> EvaluateText(const std::string& text, std::initializer_list<GObj*> candidates) {
  ListOffset list = candidates.size() ? HandleList(candidates) : 0;
  Conversion conversion(text, ExpressionKind::kCalculation, list);
  ListHeapFree(&list);
  // The candidates list is already freed at this point, so throwing leaks nothing.
  if (conversion.code != ConversionResult::kConverted) throw std::invalid_argument("does not convert: " + text);
  uint32_t count = 0;
  // Evaluates over the parents list the conversion produced, which goes with the converted
  // expression, and not over the candidates.
  const uint32_t* parents = ListElements(conversion.newParents, &count);
  // An unlikely start value, which shows in the result if the evaluation stores none.
  double value = -12345;
  const int defined = EvaluateTokenStream(&conversion.expression, parents, count, nullptr, &value);
  return {defined, value};
}

std::string CodeText(const CompiledExpression& program) {
  // Compiled code needs its own names: entry 11 is floor where the edit tokens have round, and
  // there is no entry for d/dx.
  static const char* const kOpcodeNames[] = {"sin",  "cos", "tan", "Arcsin", "Arccos", "Arctan", "abs",
                                             "sqrt", "ln",  "log", "sgn",    "floor",  "trunc"};
  std::string text;
  for (int32_t i = 0; i < program.codeLength; ++i) {
    const uint16_t op = program.code[i];
    const uint16_t operand = op & kTokenOperandMask;
    if (!text.empty()) text += ' ';
    switch (op & kTokenClassMask) {
      case kOperatorToken:
        text += operand < 7 ? kOperatorNames[operand] : "op?";
        break;
      case kFunctionToken:
        text += operand < 13 ? kOpcodeNames[operand] : "fn?";
        break;
      case kConstantToken:
        // Arguments and constants share one numbering, arguments first. With one argument, operand
        // 0 prints x and operand 1 prints constants[0].
        if (operand < program.argumentCount)
          text += "x";
        else if (operand - program.argumentCount < program.constantCount)
          text += Number(program.constants[operand - program.argumentCount]);
        else
          text += "?";
        break;
      case kFunctionCallToken:
        text += "f" + std::to_string(operand);
        break;
      case kSharedValueOpcode:
        text += "s" + std::to_string(operand);
        break;
      default:
        text += "?";
    }
  }
  return text;
}

GObj* AddFunction(ValueSketch& fx, const std::string& text, std::initializer_list<GObj*> candidates) {
  // The calculation has to exist before the text is converted, because DefineFromText takes the
  // kind from it.
  GObj* f = fx.AddCalculation(Method::kFunction, ExpressionKind::kYOfX);
  if (DefineFromText(f, text, candidates) != ConversionResult::kConverted)
    throw std::invalid_argument("does not convert: " + text);
  return f;
}

}  // namespace vmrtest
