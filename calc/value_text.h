#pragma once
// Numbers as the user reads and types them: plain number texts (fractions of pi with denominators dividing
// 12 shown as such), numbers typed as text, the status-line prompts and deferred messages.
#include <cstdint>

#include "foundation/os_layer.h"

// Writes the value into out (size characters, terminator included) with at least the given decimals
// (trailing zeros beyond them removed); a multiple of pi as "3π/4". Returns out.
char16_t* FormatNumber(char16_t* out, double value, int size, int decimals);
// 1 when the value is k·π/12 (k ≠ 0, |k| < 2^31) to within a thousandth of a step, with the fraction |k|/12
// in lowest terms and the sign; else 0.
int FormatPiMultiple(double value, int32_t* numerator, int32_t* denominator, int* negative);
// Reads a typed number (digits, the decimal separator, + - * / ^, parentheses, π or "pi", e) as a
// calculation: 1 with the value, 0 when the text is no number or has no finite value. *decimals (when given)
// is the most digits after a decimal point for a plain number, else -1.
int ParseNumericText(const char16_t* text, double* value, int* decimals,
                     char16_t decimalSeparator = DecimalSeparator());

// The status-line prompt of a prompt number (string group 16), at most 255 characters, into out (room for
// 256); returns out.
char16_t* LoadPromptText(char16_t* out, uint16_t promptNumber);
// Shows a message (title up to 256 characters, text up to 1024) once the current work is done; 0 when it
// cannot be queued, else 1. A message still queued when the program ends is not shown.
int QueueDeferredMessage(const char16_t* title, const char16_t* text);
