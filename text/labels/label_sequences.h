#pragma once
// Label sequences: one first label typed by the user gives every selected object the next label of a
// sequence (A gives A, B, C; P1 gives P1, P2; x[1] gives x[1], x[2]). A pattern is kept in its working form
// "=" + counter part + sequence marker + tail; the counter part advances by its last letter or number.
#include <cstdint>

struct FieldDescriptor;
struct MfsNode;

// Room of a pattern and of a label made from it, terminator included.
constexpr int kLabelPatternRoom = 256;
// Characters of a typed first label that are kept.
constexpr int kLabelPatternMaxTyped = 75;

// Writes the next label of the pattern (zero-terminated, kLabelPatternRoom units) into out (as many) and
// advances the pattern in place, turning it into its working form on first use.
void NextLabelInSequence(char16_t* pattern, char16_t* out);

// The Label Multiple Objects dialog's record: OK's flags, the first-label text (a kLabelPatternRoom buffer)
// and the "Show labels" box (value 1 ticked; flags: bit 1 shown, bit 0 enabled).
enum LabelDialogField : int { kLabelDialogOk = 0, kLabelDialogText = 1, kLabelDialogShowLabels = 2 };
constexpr int kLabelDialogFieldCount = 3;

// 1 when the text (zero-terminated) has a character other than blanks and tabs: OK is enabled for it.
int HasLabelText(const char16_t* text);

// The program-wide pattern: the last text typed in the dialog (kLabelPatternRoom units, zero-terminated).
char16_t* CurrentLabelPattern();
// The dialog's edit callback: takes the typed text (escapes replaced, cut to 75 characters) as the current
// pattern and enables OK exactly when it has a non-blank character; 1 when the text changed (the dialog then
// shows a new example).
int LabelPatternChanged(FieldDescriptor* record);
// The dialog's example: "Example: " and the first five labels of a copy of the pattern, or an empty text for
// a blank pattern. Null when memory is short.
MfsNode* LabelExampleText(const char16_t* pattern);
