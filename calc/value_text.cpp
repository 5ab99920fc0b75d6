/*
 * Turns numbers into text and typed text back into numbers. In a text tree a number takes up to
 * three neighbouring slots of a handle list: its text, a choice between ways of completing it, and
 * an exponent. The last two are built from a template on first need, and later formatting selects
 * and refills the same nodes. One routine recognises multiples of a twelfth of π for both the tree
 * and the flat buffer. Parsing maps characters to editor tokens and evaluates them as a
 * calculation. Messages are copied and shown later from a deferred task.
 */
#include "calc/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <string>
#include <utility>

#include "calc/expression.h"
#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "foundation/deferred_tasks.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "foundation/string_utils.h"
#include "model/sketch.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace {

// Radians times this count twelfths of π: π/6, about 0.5236, gives 2.
constexpr double kTwelveOverPi = 3.819718634205488;
constexpr double kPiMultipleLimit = 2147483648.0;  // 2^31: larger multiples overflow the fraction
constexpr int kCalculatorGroup = 14;
constexpr int kNumberCharactersItem = 26;
constexpr int kOperatorCharactersItem = 27;
constexpr int kPromptGroup = 16;
constexpr int kMaxPrompt = 255;
constexpr int kMaxMessageTitle = 256;
constexpr int kMaxMessageText = 1024;
constexpr int kMessageHelpLink = 54;
constexpr int kMessageKeepIdle = 1;
constexpr char16_t kPiSign = u'\u03C0';

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Cuts the text to leave room for its terminator. The size must be at least 1, because clamp needs
// an upper bound that is not below 0.
int WriteOut(char16_t* out, int size, const std::u16string& text) {
  int length = std::clamp(static_cast<int>(text.size()), 0, size - 1);
  std::copy_n(text.data(), length, out);
  out[length] = 0;
  return length;
}

// Holds its own copies, because the caller's strings may be gone when the dialog appears; the
// extra element of each array is for the terminator.
struct DeferredMessage {
  char16_t title[kMaxMessageTitle + 1];
  char16_t text[kMaxMessageText + 1];
};

// Deletes the message whether or not it was shown; a nonzero flag drops it without a dialog.
int ShowDeferredMessage(void* userData, int flag) {
  auto* message = static_cast<DeferredMessage*>(userData);
  if (flag == 0) Host().ShowMessageDialog(1, message->text, message->title, kMessageHelpLink, kMessageKeepIdle);
  delete message;
  return 1;
}

// The display's choice and exponent: parameter P is the choice, E the exponent node, p the π symbol.
constexpr char16_t kValueDisplayTemplate[] =
    u"<%'P<?4<+<H<!d7><T2x10>><%6xE<T0x>>><!A5><H<T0x><%p>><S+1</<H<T0x><%p>><T0x>>>>'>";
constexpr int32_t kPiSymbolCode = 0x70;
constexpr int kChoiceTimesTen = 1;
constexpr int kChoiceInfinity = 2;
constexpr int kChoicePiCoefficient = 3;
constexpr int kChoicePiFraction = 4;
constexpr char16_t kEnDash = u'\u2013';
// Only texts shorter than this have their minus sign shown as an en dash.
constexpr size_t kEnDashLimit = 82;

struct ValueDisplayParse {
  MfsParseOptions options;  // first: the parser hands the callback these options
  ListOffset* list;
  int slot;
};

// Pads the list with zero handles until the slot exists, then overwrites it: slot 2 of an empty
// list takes three appends. Slots can therefore be filled out of order, as happens when the
// template's exponent, nested in the choice, is stored first. A null node clears the slot. On
// failure the caller still owns the node.
bool StoreSlot(ListOffset* list, int slot, MfsNode* node) {
  ObjectHandle handle = node ? MfsNodeHandle(node) : 0;
  if (node && !handle) return false;
  uint32_t count = 0;
  ListCount(*list, &count);
  while (count <= static_cast<uint32_t>(slot)) {
    if (!ListHeapAppend(list, 0)) return false;
    ++count;
  }
  ListElements(*list, &count)[slot] = handle;
  return true;
}

ResultCode ValueDisplayParamCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                     MfsParseOptions* options) {
  // The cast holds only while options is the first member. The nested ParseMfs passes the same
  // pointer on, so inner parameters reach the list and slot too.
  auto* parse = reinterpret_cast<ValueDisplayParse*>(options);
  const auto* text = static_cast<const char16_t*>(code);
  *node = nullptr;
  if (length == 1 && text[0] == u'p') {
    *node = NewSymbolNode(parent, kPiSymbolCode);
    return *node ? kMfsParseOk : kMfsParseNoMemory;
  }
  if (length < 2 || (text[0] != u'P' && text[0] != u'E')) return kMfsParseSyntaxError;
  MfsNode* tree = nullptr;
  ResultCode result = ParseMfs(options, &tree, text + 1, length - 1);
  // Results below kMfsParseNoMemory are not treated as failures: the tree is kept and the code is
  // passed on to the caller.
  if (result >= kMfsParseNoMemory) return result;
  if (!StoreSlot(parse->list, parse->slot + (text[0] == u'P' ? 1 : 2), tree)) {
    // The tree is not yet linked to the parent, so it has to be freed here.
    FreeMfsNode(tree);
    return kMfsParseNoMemory;
  }
  if (parent) AppendMfsChild(parent, tree);
  *node = tree;
  return result;
}

// Shows the first minus sign of a number text as an en dash.
std::u16string WithEnDash(std::u16string text) {
  if (text.size() < kEnDashLimit) {
    size_t minus = text.find(u'-');
    if (minus != std::u16string::npos) text[minus] = kEnDash;
  }
  return text;
}

void SetSlotText(ListOffset list, int slot, const std::u16string& text) {
  if (MfsNode* node = ValueSlotNode(list, slot)) SetTextNodeText(node, text.data(), static_cast<int32_t>(text.size()));
}

// Choice 0 builds nothing, so a number that has only been shown plainly keeps a single node; if
// the choice already exists, it is switched back to 0.
void Choose(ListOffset* list, int slot, int choice) {
  if (choice != 0) BuildValueDisplay(list, slot);
  if (MfsNode* node = ValueSlotNode(*list, slot + 1)) SetChoiceSelection(node, choice);
}

std::u16string Printed(const char* format, double value) {
  char text[400];
  std::snprintf(text, sizeof text, format, value);
  return Widen(text);
}

// The text a mode puts before a number (or, for ±1 in the coefficient modes, instead of it).
std::u16string SignText(int mode, bool negative) {
  if (mode == kSignTerm || mode == kSignTermCoefficient) return negative ? u" - " : u" + ";
  return negative ? u"-" : u"";
}

}  // namespace

// Null for a missing list or a slot out of range, which callers use as the test for a node not yet
// made.
MfsNode* ValueSlotNode(ListOffset list, int slot) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(list, &count);
  if (!handles || slot < 0 || static_cast<uint32_t>(slot) >= count) return nullptr;
  return MfsNodeOfHandle(handles[slot]);
}

// The node starts out empty and stays in the list only if its handle could be stored; otherwise it
// is freed and null returned.
MfsNode* NewValueTextSlot(MfsNode* parent, ListOffset* list, int slot) {
  if (!list || slot < 0) return nullptr;
  MfsNode* node = NewTextNode(parent, u"", 0);
  if (!node) return nullptr;
  if (!StoreSlot(list, slot, node)) {
    FreeMfsNode(node);
    return nullptr;
  }
  return node;
}

// Needs the number node in the slot already, and claims the two slots after it, so numbers sharing
// a list must stand three slots apart. Calling it again once both nodes exist does nothing and
// returns 1.
int BuildValueDisplay(ListOffset* list, int slot) {
  if (!list) return 0;
  if (ValueSlotNode(*list, slot + 1) && ValueSlotNode(*list, slot + 2)) return 1;
  MfsNode* number = ValueSlotNode(*list, slot);
  if (!number) return 0;
  ValueDisplayParse parse{{ValueDisplayParamCallback, nullptr, kEncodingUtf16, 0, 0}, list, slot};
  MfsNode* choice = nullptr;
  ResultCode result = ParseMfs(&parse.options, &choice, kValueDisplayTemplate,
                               static_cast<int32_t>(std::char_traits<char16_t>::length(kValueDisplayTemplate)));
  if (result >= kMfsParseNoMemory || !choice) {
    // The callback may have stored handles before the parse failed. Clearing both slots keeps the
    // next call from taking the display as already built.
    StoreSlot(list, slot + 1, nullptr);
    StoreSlot(list, slot + 2, nullptr);
    return 0;
  }
  // In a parameter's value box the number and the choice are one value tree: the box is sized to it all.
  if (number->parent && number->parent->type == kMfsLiveValue) {
    // Must come before the link below, which reads number->parent again and so puts the choice
    // into the new row.
    if (MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0)) WrapMfsNode(number, row);
  }
  // The choice stands right after the number, before whatever follows it (a unit, a closing parenthesis).
  if (number->parent) LinkMfsChildAfter(number->parent, number, choice);
  // Building alone changes nothing on show; the caller picks an alternative once its texts are
  // ready.
  SetChoiceSelection(choice, 0);
  return 1;
}

void SetValueText(ListOffset* list, int slot, const char16_t* text) {
  if (!list) return;
  Choose(list, slot, 0);
  SetSlotText(*list, slot, text ? std::u16string(text) : std::u16string());
}

// Expects a positive fraction in lowest terms, as FormatPiMultiple gives. The number's own node
// keeps just the sign, and the rest goes into the chosen alternative: 3, 4 and negative put an en
// dash in the slot, 3 in the first text run and 4 in the last. A numerator of 1 leaves the
// coefficient empty, so π is not shown as 1π.
void FormatIntegerText(ListOffset* list, int slot, int32_t numerator, int32_t denominator, int negative) {
  if (!list || !BuildValueDisplay(list, slot)) return;
  SetSlotText(*list, slot, negative ? std::u16string(1, kEnDash) : std::u16string());
  std::u16string coefficient = numerator == 1 ? u"" : Widen(std::to_string(numerator));
  MfsNode* choice = ValueSlotNode(*list, slot + 1);
  int alternative = denominator == 1 ? kChoicePiCoefficient : kChoicePiFraction;
  // The coefficient is the first text run of the alternative, the denominator its last.
  if (MfsNode* tree = ChoiceAlternativeAt(choice, alternative)) {
    MfsNode* first = tree;
    while (first && first->type != kMfsTextRun) first = first->firstChild;
    // Written even when empty, since the nodes are reused: going from 2π to π has to wipe the 2.
    if (first) SetTextNodeText(first, coefficient.data(), static_cast<int32_t>(coefficient.size()));
    if (alternative == kChoicePiFraction) {
      MfsNode* last = LastMfsLeaf(tree);
      std::u16string below = Widen(std::to_string(denominator));
      if (last && last->type == kMfsTextRun) SetTextNodeText(last, below.data(), static_cast<int32_t>(below.size()));
    }
  }
  SetChoiceSelection(choice, alternative);
}

// A negative precision means %g, 0 whole numbers, and higher ones that many decimals, up to 9.
// Infinities and magnitudes above a million leave early, each with its own choice; the rest end as
// plain text with choice 0.
void FormatValueText(double value, ListOffset* list, int slot, int precision, int signMode) {
  if (!list) return;
  int mode = std::clamp(signMode, 0, 3);
  char format[16] = "%g";
  if (precision == 0) std::snprintf(format, sizeof format, "%%.0f");
  if (precision > 0) std::snprintf(format, sizeof format, "%%#.%df", std::min(precision, 9));
  if (std::isinf(value)) {
    Choose(list, slot, kChoiceInfinity);
    std::u16string sign =
        value > 0 ? (mode == kSignTerm || mode == kSignTermCoefficient ? u" + " : u"") : SignText(mode, true);
    // Only the sign is written as text; the chosen alternative supplies the symbol.
    SetSlotText(*list, slot, WithEnDash(sign));
    return;
  }
  double magnitude = std::fabs(value);
  if (magnitude > 1000000.0) {
    // One digit before the point plus the decimals gives the significant digits: at precision 2,
    // -1234567 prints its magnitude as 1.23e+06, which ends up as –1.23 in the number and 6 in the
    // exponent.
    char scientific[16] = "%g";
    if (precision >= 0)
      std::snprintf(scientific, sizeof scientific, "%%#.%dg", std::min(precision, 8) + (precision > 0 ? 1 : 0));
    std::u16string text = Printed(scientific, magnitude);
    std::u16string sign = SignText(mode, value < 0);
    size_t mark = text.find_first_of(u"eE");
    // With enough significant digits %g writes no exponent: at precision 7, 1234567 comes out as
    // 1234567.0 and is shown as a plain number.
    if (mark == std::u16string::npos) {
      Choose(list, slot, 0);
      SetSlotText(*list, slot, WithEnDash(sign + text));
      return;
    }
    std::u16string exponent = text.substr(mark + 1);
    bool minus = !exponent.empty() && exponent[0] == u'-';
    // Skips the sign and leading zeros only, so +06 becomes 6 and +10 stays 10.
    size_t digits = exponent.find_first_not_of(u"+-0");
    // Built by appending: GCC 12 at -O3 reports a false overlap (-Wrestrict) for a literal + string.
    std::u16string signedExponent = minus ? u"-" : u"";
    signedExponent += digits == std::u16string::npos ? u"0" : exponent.substr(digits);
    exponent = std::move(signedExponent);
    // Has to precede the texts, because it creates the exponent node on first use and SetSlotText
    // silently skips a slot without one.
    Choose(list, slot, kChoiceTimesTen);
    SetSlotText(*list, slot, WithEnDash(sign + text.substr(0, mark)));
    SetSlotText(*list, slot + 2, WithEnDash(exponent));
    return;
  }
  // Half a unit of the last decimal, indexed by precision 0 to 6. Values nearer zero would print
  // as a negative zero: at precision 2, -0.004 becomes 0 and shows 0.00 rather than -0.00.
  static constexpr double kNegativeZero[] = {-0.5, -0.05, -0.005, -0.0005, -0.00005, -0.000005, -0.0000005};
  if (mode == kSignPlain && value < 0 && precision >= 0 && precision <= 6 && value > kNegativeZero[precision])
    value = 0;
  std::u16string text;
  if (value == 0 && mode == kSignTerm) {
    // A zero term disappears altogether, its sign included.
    text.clear();
  } else if ((value == 1 || value == -1) && (mode == kSignCoefficient || mode == kSignTermCoefficient)) {
    // A coefficient of exactly 1 or -1 leaves only its sign. The test uses the unrounded value, so
    // 0.9999 at precision 2 still prints 1.00.
    text = mode == kSignCoefficient ? (value < 0 ? u"-" : u"") : SignText(mode, value < 0);
  } else {
    text = SignText(mode, value < 0) + Printed(format, std::fabs(value));
  }
  Choose(list, slot, 0);
  SetSlotText(*list, slot, WithEnDash(text));
}

// Returns a new row that the caller owns, or null when a node could not be made. A multiple of π
// is tried first if allowed; zero is not one, so it is formatted as a number.
MfsNode* BuildMeasurementText(double value, int precision, int allowPi) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  ListOffset list = 0;
  MfsNode* number = NewValueTextSlot(row, &list, 0);
  bool ok = number != nullptr;
  int32_t numerator = 0, denominator = 0;
  int negative = 0;
  if (ok && allowPi && FormatPiMultiple(value, &numerator, &denominator, &negative)) {
    ok = BuildValueDisplay(&list, 0) != 0;
    if (ok) FormatIntegerText(&list, 0, numerator, denominator, negative);
  } else if (ok) {
    FormatValueText(value, &list, 0, precision, kSignPlain);
  }
  // The list served only to find the nodes while filling them; they live on in the row.
  ListHeapFree(&list);
  if (!ok) {
    FreeMfsNode(row);
    return nullptr;
  }
  return row;
}

// Rounds the value to whole twelfths of π and reduces the fraction: -3π/4 gives -9 twelfths, the
// common divisor is 3, and the result is 3, 4 and negative. The rounding may be off by less than
// 0.001 of a twelfth. Returns 0 for zero, and the outputs are then untouched.
int FormatPiMultiple(double value, int32_t* numerator, int32_t* denominator, int* negative) {
  double a = value * kTwelveOverPi;
  // Written as a negated less-than so that NaN is turned away too.
  if (!(std::fabs(a) < kPiMultipleLimit)) return 0;
  double k = std::floor(a + 0.5);
  if (k == 0 || !(std::fabs(a - k) < 0.001)) return 0;
  int64_t steps = static_cast<int64_t>(std::fabs(k));
  int64_t common = std::gcd(steps, int64_t{12});
  if (numerator) *numerator = static_cast<int32_t>(steps / common);
  if (denominator) *denominator = static_cast<int32_t>(12 / common);
  if (negative) *negative = k < 0 ? 1 : 0;
  return 1;
}

char16_t* FormatNumber(char16_t* out, double value, int size, int decimals) {
  if (!out || size <= 0) return out;
  int32_t numerator = 0, denominator = 0;
  int negative = 0;
  if (FormatPiMultiple(value, &numerator, &denominator, &negative)) {
    std::u16string text = negative ? u"-" : u"";
    if (numerator > 1) text += Widen(std::to_string(numerator));
    text.push_back(kPiSign);
    if (denominator >= 2) {
      std::u16string fraction = u"/";
      fraction += Widen(std::to_string(denominator));
      if (text.size() + fraction.size() < static_cast<size_t>(size)) text += fraction;
    }
    WriteOut(out, size, text);
    return out;
  }
  double magnitude = std::fabs(value);
  int digits = 3;
  if (magnitude < 0.01) digits = 4;
  if (magnitude < 0.001) digits = 5;
  // Small values get more digits, and a larger request below 10 raises the count further.
  if (decimals < 10 && decimals > digits) digits = decimals;
  char conversion = 'f';
  // Counts the digits before the point, the point and the decimals; reaching size would leave no
  // room for the terminator. With size 10 and 3 decimals, 12345.678 needs 9 and stays fixed, while
  // 123456.789 needs 10 and switches to g. The added 0.1 keeps the logarithm of zero finite.
  if (std::isfinite(magnitude) && std::floor(std::log10(magnitude + 0.1)) + 2 + digits >= size) conversion = 'g';
  char format[16];
  std::snprintf(format, sizeof format, "%%#.%d%c", digits, conversion);
  char printed[400];
  std::snprintf(printed, sizeof printed, format, value);
  std::u16string text = Widen(printed);
  size_t point = text.find(DecimalSeparator());
  if (point != std::u16string::npos) {
    size_t exponent = text.find_first_of(u"eE", point);
    std::u16string tail = exponent == std::u16string::npos ? u"" : text.substr(exponent);
    std::u16string body = text.substr(0, exponent == std::u16string::npos ? text.size() : exponent);
    // Only zeros beyond the requested decimals are dropped, with the exponent set aside meanwhile:
    // with decimals 0, 2.500 becomes 2.5, 2.000 becomes 2, and 1.20e+06 becomes 1.2e+06. Other
    // digits stay, so 2.125 keeps all three at decimals 2.
    size_t kept = static_cast<size_t>(std::max(decimals, 0));
    while (body.size() > point + 1 + kept && body.back() == u'0') body.pop_back();
    if (body.size() == point + 1) body.pop_back();
    text = body + tail;
  }
  WriteOut(out, size, text);
  return out;
}

// Accepts arithmetic as well as single numbers and writes the outputs only on success. The
// decimals are the longest fraction typed, so 1.5+2.25 gives 2, or -1 when a division, π or e
// makes that count meaningless, as in 1/4.
int ParseNumericText(const char16_t* text, double* value, int* decimals, char16_t decimalSeparator) {
  if (!text || !value) return 0;
  std::u16string numberCharacters = GroupString(kCalculatorGroup, kNumberCharactersItem);
  std::u16string operatorCharacters = GroupString(kCalculatorGroup, kOperatorCharactersItem);
  size_t length = static_cast<size_t>(WideLength(text));
  if (length == 0 || length > static_cast<size_t>(kMaxEditTokens)) return 0;
  // One token per character is enough, since each step makes at most one and pi uses up two
  // characters.
  auto* tokens = static_cast<uint16_t*>(EngineAlloc(sizeof(uint16_t) * length, 0));
  if (!tokens) return 0;
  int32_t count = 0;
  bool plain = true;
  int fraction = -1;  // digits after the point of the number being read; -1 outside a fraction
  int most = 0;
  for (size_t i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c == u' ') continue;
    uint16_t token;
    size_t at;
    if (c == decimalSeparator) {
      token = EditToken::kDecimalPoint;
    } else if ((c == u'p' || c == u'P') && i + 1 < length && (text[i + 1] == u'i' || text[i + 1] == u'I')) {
      token = EditToken::kPi;
      ++i;
    } else if ((at = operatorCharacters.find(c)) != std::u16string::npos && at < 5) {
      // The position in the string picks the token, so the first five operator characters must be
      // in the order of the tokens from kAdd on.
      token = static_cast<uint16_t>(EditToken::kAdd + at);
      if (token == EditToken::kDivide) plain = false;
    } else if ((at = numberCharacters.find(c)) != std::u16string::npos && at <= EditToken::kE) {
      // Here the position is itself the token, which is why the digits must stand at 0 to 9.
      token = static_cast<uint16_t>(at);
    } else {
      std::free(tokens);
      return 0;
    }
    if (token == EditToken::kPi || token == EditToken::kE) plain = false;
    if (token == EditToken::kDecimalPoint) {
      fraction = 0;
    } else if (token <= 9 && fraction >= 0) {
      most = std::max(most, ++fraction);
    } else if (token > 9) {
      // An operator or constant ends the number, so digits after it do not count until the next
      // decimal point.
      fraction = -1;
    }
    tokens[count++] = token;
  }
  EditTokenList list{ExpressionKind::kCalculation, count, tokens};
  int ok = 0;
  double result = 0;
  // The conversion works on a sketch; with none current a scratch sketch stands in.
  Sketch* scratch = CurrentSketch() ? nullptr : NewSketch(nullptr);
  {
    CurrentSketchScope scope(scratch ? scratch : CurrentSketch());
    Expression expression{};
    ListOffset parents = 0;
    if (InsertImplicitMultiplication(&list) &&
        EditTokensToExpression(&list, 0, &expression, &parents, nullptr, nullptr) == ConversionResult::kConverted) {
      // An expression that evaluates to infinity or NaN counts as a failure.
      ok = EvaluateTokenStream(&expression, nullptr, 0, nullptr, &result) && std::isfinite(result);
    }
    FreeExpression(&expression);
  }
  // Destroyed only after the block above has freed the expression and ended the scope that made
  // this sketch current.
  if (scratch) DestroySketch(scratch);
  // Freed through the list, because the insertion was given the whole list and may have replaced
  // its array.
  std::free(list.tokens);
  if (!ok) return 0;
  *value = result;
  if (decimals) *decimals = plain ? most : -1;
  return 1;
}

// Longer strings are cut to the array limits, and the zeroed structure supplies the terminators.
// Once queued, the message belongs to the task; if queuing fails it is deleted here and 0
// returned.
int QueueDeferredMessage(const char16_t* title, const char16_t* text) {
  auto* message = new (std::nothrow) DeferredMessage{};
  if (!message) return 0;
  size_t titleLength = std::min<size_t>(static_cast<size_t>(WideLength(title)), kMaxMessageTitle);
  size_t textLength = std::min<size_t>(static_cast<size_t>(WideLength(text)), kMaxMessageText);
  std::copy_n(title ? title : u"", titleLength, message->title);
  std::copy_n(text ? text : u"", textLength, message->text);
  if (!QueueDeferredTask(message, ShowDeferredMessage)) {
    delete message;
    return 0;
  }
  return 1;
}
