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

// Shows a message (title up to 256 characters, text up to 1024) once the current work is done; 0 when it
// cannot be queued, else 1. A message still queued when the program ends is not shown.
int QueueDeferredMessage(const char16_t* title, const char16_t* text);

// --- value displays ---
// A value display is three consecutive slots of a value-display list (a list-heap list of formatted-text
// node handles) from slot s: s the number text node, s + 1 the choice of its other forms (made on first
// need), s + 2 the exponent text node. Choice 0 shows the number alone; 1 "×10" with the exponent raised;
// 2 infinity; 3 a coefficient with π; 4 a fraction of a coefficient with π over a denominator.
#include "foundation/list_heap.h"

struct MfsNode;

// Sign modes of FormatValueText.
constexpr int kSignPlain = 0;            // "-" before negatives
constexpr int kSignTerm = 1;             // zero empty, " + " or " - " before the number
constexpr int kSignCoefficient = 2;      // 1 empty, -1 "-"
constexpr int kSignTermCoefficient = 3;  // 1 " + ", -1 " - ", " + " or " - " before other numbers

// A new text node under parent, stored in the slot (the list grows as needed); null when memory is short.
MfsNode* NewValueTextSlot(MfsNode* parent, ListOffset* list, int slot);
// The node in a slot, or null.
MfsNode* ValueSlotNode(ListOffset list, int slot);
// Makes the choice (placed after the number node) and the exponent node of a display; 1 when they exist.
int BuildValueDisplay(ListOffset* list, int slot);
// Writes the value into the display with the precision (-1 the shortest form, else the decimals) and sign
// mode.
void FormatValueText(double value, ListOffset* list, int slot, int precision, int signMode);
// Shows a multiple of π: numerator/denominator, with a sign.
void FormatIntegerText(ListOffset* list, int slot, int32_t numerator, int32_t denominator, int negative);
// Shows the text alone (choice 0).
void SetValueText(ListOffset* list, int slot, const char16_t* text);
// A new row holding the value's text (the π form when allowed and it applies); null when memory is short.
MfsNode* BuildMeasurementText(double value, int precision, int allowPi);
