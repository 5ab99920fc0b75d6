#pragma once
// Derivative functions: Define Derivative Function makes, for each selected function, a function whose
// definition is its derivative. Every derivative is first made at once as an approximate derivative (a
// central difference, so that the command is immediate and one undo step); then each is differentiated
// exactly under a delayed progress and, on success, redefined in place. A derivative is an ordinary typed
// function afterwards: its definition is edit tokens written from the differentiator's result.
#include <cstdint>

#include "calc/expression.h"
#include "foundation/list_heap.h"
#include "platform/result_codes.h"

struct DelayedProgress;
struct GObj;

// The command (action 51): one derivative per selected function in one creation step, made exact
// afterwards. 0; 101 without a selected function; 100 when the derivatives could not be made.
ResultCode DefineDerivativeCommand();

// Makes the listed derivatives (a list of object handles) exact where they can be, one after another under
// a delayed progress; each success leaves the list and the first failure ends the work. 0, or the code of
// the alert shown: 134 (too complex, also for a shortage of memory) or 136 (cancelled).
ResultCode CreateDerivatives(ListOffset* list);
// Differentiates a derivative's function (its parent 0) exactly and redefines the derivative with the
// result. A function without a typed definition, or one using trigonometric functions while angles are not
// measured in radians, keeps its approximate derivative. 0 (also when the result cannot be converted), 100,
// 134 or 136.
ResultCode CreateDerivativeOf(GObj* derivative, DelayedProgress* progress);
// The edit tokens of a function's derivative, exact (by the differentiator) or approximate (the central
// difference (f(x + 0.005) - f(x - 0.005)) / 0.01), with the parents list they index (f first). 0 with
// both made; otherwise 100, 134 or 136 and nothing made.
ResultCode DifferentiateFunctionToEditTokens(GObj* function, int exact, EditTokenList* out, ListOffset* parents,
                                             DelayedProgress* progress);

// Whether the function's definition, or one of the functions it calls, uses a trigonometric or inverse
// trigonometric function.
bool UsesTrigonometricFunctions(GObj* function);
// Asks once per run, while angles are not in radians, whether to switch to radians for a function that
// uses trigonometry (the question of the alert: 144 for derivatives); yes switches the sketch and recomputes
// everything in it. True when it switched.
bool AskForRadians(GObj* function, ResultCode alert);
// The same question over an edit list that uses trigonometric or inverse trigonometric functions, then
// whether the function's horizontal and vertical values are angles: from its use of sin, cos, tan (T) and of
// arcsin, arccos, arctan (I), y = f(x) gives (T, I), x = f(y) (I, T), r = f(θ) (I, I), θ = f(r) (T, T). Both
// are 0 while angles are not in radians (the user declined).
void AngleUseOfFunction(const EditTokenList* edit, int* horizontal, int* vertical, ResultCode alert);
// Whether the user has declined to switch to radians during this run of the program.
bool RadiansDeclinedForDerivatives();
void SetRadiansDeclinedForDerivatives(bool declined);
