#include "calc/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <string>

#include "calc/expression.h"
#include "calc/expression_eval.h"
#include "calc/expression_tokens.h"
#include "foundation/deferred_tasks.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "model/sketch.h"

namespace {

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

size_t Length16(const char16_t* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int WriteOut(char16_t* out, int size, const std::u16string& text) {
  int length = std::clamp(static_cast<int>(text.size()), 0, size - 1);
  std::copy_n(text.data(), length, out);
  out[length] = 0;
  return length;
}

struct DeferredMessage {
  char16_t title[kMaxMessageTitle + 1];
  char16_t text[kMaxMessageText + 1];
};

int ShowDeferredMessage(void* userData, int flag) {
  auto* message = static_cast<DeferredMessage*>(userData);
  if (flag == 0) Host().ShowMessageDialog(1, message->text, message->title, kMessageHelpLink, kMessageKeepIdle);
  delete message;
  return 1;
}

}  // namespace

int FormatPiMultiple(double value, int32_t* numerator, int32_t* denominator, int* negative) {
  double a = value * kTwelveOverPi;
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
      std::u16string fraction = u"/" + Widen(std::to_string(denominator));
      if (text.size() + fraction.size() < static_cast<size_t>(size)) text += fraction;
    }
    WriteOut(out, size, text);
    return out;
  }
  double magnitude = std::fabs(value);
  int digits = 3;
  if (magnitude < 0.01) digits = 4;
  if (magnitude < 0.001) digits = 5;
  if (decimals < 10 && decimals > digits) digits = decimals;
  char conversion = 'f';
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
    size_t kept = static_cast<size_t>(std::max(decimals, 0));
    while (body.size() > point + 1 + kept && body.back() == u'0') body.pop_back();
    if (body.size() == point + 1) body.pop_back();
    text = body + tail;
  }
  WriteOut(out, size, text);
  return out;
}

int ParseNumericText(const char16_t* text, double* value, int* decimals, char16_t decimalSeparator) {
  if (!text || !value) return 0;
  std::u16string numberCharacters = GroupString(kCalculatorGroup, kNumberCharactersItem);
  std::u16string operatorCharacters = GroupString(kCalculatorGroup, kOperatorCharactersItem);
  size_t length = Length16(text);
  if (length == 0 || length > static_cast<size_t>(kMaxEditTokens)) return 0;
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
      token = static_cast<uint16_t>(EditToken::kAdd + at);
      if (token == EditToken::kDivide) plain = false;
    } else if ((at = numberCharacters.find(c)) != std::u16string::npos && at <= EditToken::kE) {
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
      ok = EvaluateTokenStream(&expression, nullptr, 0, nullptr, &result) && std::isfinite(result);
    }
    FreeExpression(&expression);
  }
  if (scratch) DestroySketch(scratch);
  std::free(list.tokens);
  if (!ok) return 0;
  *value = result;
  if (decimals) *decimals = plain ? most : -1;
  return 1;
}

char16_t* LoadPromptText(char16_t* out, uint16_t promptNumber) {
  if (!out) return out;
  LoadGroupString(kPromptGroup, promptNumber, out, kMaxPrompt + 1);
  return out;
}

int QueueDeferredMessage(const char16_t* title, const char16_t* text) {
  auto* message = new (std::nothrow) DeferredMessage{};
  if (!message) return 0;
  size_t titleLength = std::min<size_t>(Length16(title), kMaxMessageTitle);
  size_t textLength = std::min<size_t>(Length16(text), kMaxMessageText);
  std::copy_n(title ? title : u"", titleLength, message->title);
  std::copy_n(text ? text : u"", textLength, message->text);
  if (!QueueDeferredTask(message, ShowDeferredMessage)) {
    delete message;
    return 0;
  }
  return 1;
}
