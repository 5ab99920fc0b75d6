#pragma once
// The Calculate command: the calculator over a new calculation, whose confirmed expression becomes a new
// calculation in the sketch in one undo step.
#include <cstdint>

#include "foundation/result_codes.h"

// Parameter bits of the command.
constexpr uint32_t kCalculateModeMask = 0xb;
constexpr uint32_t kCalculateNewCalculation = 0;

// Runs the calculator (HostServices::RunCalculatorDialog) for a new calculation that refers to the selected
// measurements and calculations; on OK makes the calculation and selects it. Other modes are refused
// (kResultFailed).
ResultCode CalculateCommand(uint32_t parameter);
