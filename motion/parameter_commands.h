#pragma once
// What a user does to parameters directly: the Parameter dialog over a new or an existing parameter, New
// Parameter, the + and - keys (Increase and Decrease Value) that step the selected parameters, and a new
// parameter of a given value.
#include <cstdint>

#include "model/genus_table.h"
#include "model/rect16.h"
#include "platform/result_codes.h"

struct GObj;
struct Sketch;

// Runs the Parameter dialog. Over an existing parameter the dialog shows its label, value and precision, and
// OK applies them: a changed name becomes its user label, the precision is stored (at most 5) and a changed
// value is set in one undo step. Without a parameter it asks for a new one: the value 1, the unit kind (which
// *genus takes, a parameter genus, on OK), the name (name, room for capacity characters, copied back) and
// the sketch's precision; on OK *value and *precision hold what the user chose. 1 on OK, 0 on Cancel
// (nothing changed).
int RunParameterDialog(int32_t* precision, GObj* parameter, GenusIndex* genus, char16_t* name, int32_t capacity,
                       double* value);

// A plain parameter (genus Parameter) of the value, shown, with a default value format and its animation
// settings reset, in the current sketch but in no undo step; null when memory is short or the value cannot
// be written.
GObj* NewParameterWithValue(double value);

// The calculator's road to a new parameter: the Parameter dialog runs over a parameter made at once (its
// automatic label offered as its name unless label holds one); OK gives it the value, kind, name and
// precision chosen, selects it and hands it back (made but in no undo step: the caller's step takes it
// over); Cancel destroys it. 1 on OK.
int RunNewParameterDialog(uint16_t flags, char16_t* label, GObj** parameter);

// Steps every selected parameter by its step (its + and - key step, in the sketch's units), up or down. A
// press within 750 ms of the previous one, in the same sketch unchanged since and in the same direction,
// adds to the previous undo step; any other press records one (named Change) that holds the parameters'
// values and stops their animations. 1 when a parameter changed.
int NudgeSelectedParameters(int up);
// Forgets the previous press: the next one records its own undo step.
void ForgetParameterNudge();

// The value text a parameter shows, with its precision, as a text node for editing in place; null when
// memory is short or the object is no parameter. The caller frees it.
struct MfsNode;
MfsNode* ParameterValueText(GObj* parameter);
// Reads an edited value text back: a number (a typed calculation of numbers too) different from the value
// is set in one undo step. 0 when the text is no number.
int SetParameterFromText(GObj* parameter, const MfsNode* edited);

// The order Tab walks through parameters edited in place. A parameter qualifies when it exists, is shown,
// shows an edit box for its value and its value rectangle overlaps the window.
int IsTabbableParameter(const GObj* parameter, const Rect16& valueRect, const Rect16& window);
// How far a candidate's value rectangle lies from the current one's (null: none current, the distance is then
// measured from the window's top left): the larger of the horizontal and vertical offsets, each from the
// current rectangle's far edge when the candidate lies wholly beyond it, else from its near edge.
int32_t ParameterTabDistance(const Rect16* current, const Rect16& candidate, const Rect16& window);
// 1 when rectangle a comes before b: its left edge lies further left, or with equal left edges its top is
// not lower.
int ParameterTabBefore(const Rect16& a, const Rect16& b);

// Action 60, Number > New Parameter: the calculator's new-parameter form.
ResultCode NewParameterCommand(uint32_t parameter);
// Action 70: Increase Value (parameter 0) or Decrease Value (1) of the selected parameters.
ResultCode NudgeParametersCommand(uint32_t parameter);
