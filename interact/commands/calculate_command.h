#pragma once
// The calculation commands: Calculate…, New Function…, Plot New Function…, New Parameter… and Edit
// Calculation, Function or Parameter… (action 40) run the calculator over a new or edited expression; Plot
// Function (action 50) plots the selected functions. While the calculator is open the user clicks values and
// functions in the sketch to put them into the expression.
#include <cstdint>

#include "platform/result_codes.h"

// Parameter bits of action 40 (the menu rules add 0x4000 or 0x8000 above them).
namespace CalculateBit {
inline constexpr uint32_t kFunction = 0x1;   // a function, else a calculation
inline constexpr uint32_t kEdit = 0x2;       // edit the selected object, else make a new one
inline constexpr uint32_t kPlot = 0x4;       // plot the new function
inline constexpr uint32_t kParameter = 0x8;  // a new parameter (edit: a parameter's definition)
inline constexpr uint32_t kModeMask = 0xb;   // what names the calculator window
}  // namespace CalculateBit

// The calculator window's value (HostServices::RunCalculatorDialog) for a command parameter: its title (an
// item of string group 17) in the low 16 bits, its help topic index in the high 16 bits.
uint32_t CalculatorWindowValue(uint32_t parameter);

// Action 40. New: the calculator over an empty expression that may refer to the selected values and
// functions; OK makes the calculation or function (with its plot) in one undo step and selects it. Edit:
// the newest selected calculation or function in the calculator; OK redefines it in one undo step. Parameters
// made inside the calculator come with the step, or go when it is cancelled. kResultCancelled when the user
// cancelled or the object cannot be edited (derivatives, functions defined by data).
ResultCode CalculateCommand(uint32_t parameter);

// Action 50: a plot of each selected function in the marked coordinate system, of the kind the functions
// need (made when there is none).
ResultCode PlotFunctionCommand(uint32_t parameter);

// The calculator window's timer step: the idle tasks that are due (under the sketch tick's delay rule), then
// the sketch views brought up to date.
void CalcTimerStep();
