#pragma once
// One editable value that the engine hands to a dialog or a property page: the engine's panels describe
// their values as arrays of these records, and the dialogs move each value into its control and back
// (dialogs/controls/field_exchange.h). A template routine copies a static array; an exchange routine fills the
// values and, for the pointer types, owns what they point to.
#include <cstdint>

struct MfsNode;

// The kinds of value, and the control each is shown in.
enum FieldType : uint32_t {
  kFieldRadioGroup = 0,   // integer: the index of the checked button of maximum + 1 radio buttons
  kFieldCheckBox = 1,     // integer: 0, 1, or 2 for the indeterminate state
  kFieldListIndex = 2,    // integer: the selected index of a list box or combo box, -1 for none
  kFieldData = 3,         // integer or pointer: carried for the panel's own code, no control
  kFieldStaticText = 4,   // text: shown in a static text
  kFieldInteger = 5,      // integer: a slider, or an edit checked against minimum..maximum
  kFieldReal = 6,         // double: an edit holding a number
  kFieldMfsTree = 7,      // formatted-text tree: shown in a formatted-text window
  kFieldText = 8,         // text buffer of maximum characters: an edit
  kFieldColour = 9,       // colour (0x00BBGGRR): carried for the panel's own code, no control
  kFieldData10 = 10,      // carried, no control
  kFieldData11 = 11,      // carried, no control
  kFieldComboIndex = 12,  // integer: the selected index of a combo box or list box
  kFieldData13 = 13,      // carried, no control
  kFieldBlock = 14,       // pointer to a block the exchange routine owns: carried, no control
  kFieldOwnedText = 15,   // text owned by the record (an engine block, may be null): an edit
};

// Flag bits; only the low byte is read by the exchange.
constexpr uint32_t kFieldEnabled = 0x1;
constexpr uint32_t kFieldVisible = 0x2;

struct FieldDescriptor {
  uint32_t type;   // a FieldType
  uint32_t flags;  // kFieldEnabled, kFieldVisible
  union Value {
    int32_t integer;
    uint32_t colour;
    double real;
    char16_t* text;  // zero-terminated; for kFieldText a buffer of maximum characters
    MfsNode* tree;
    void* data;
  } value;
  // Integer fields: the largest value accepted; radio groups: the number of buttons minus one; text fields:
  // the buffer's capacity in characters (its terminator included).
  int32_t maximum;
  // Integer fields: the smallest value accepted.
  int32_t minimum;
};
static_assert(sizeof(FieldDescriptor) == 24, "the engine's panels lay their descriptor arrays out in 24-byte rows");
