#pragma once
// The Text Style command: the text style dialog over the format of the selected text (or the text being
// edited in place); OK applies the words the user changed as one style change.
#include <cstdint>

#include "platform/result_codes.h"

// The dialog kind of the text style dialog; its data is the TextStyle being edited.
constexpr int kTextStyleDialogKind = 6;

// Command action kTextStyle: without a current text format nothing happens; a cancelled dialog changes
// nothing. Shift held keeps the document's default caption style.
ResultCode TextStyleCommand(uint32_t parameter);
