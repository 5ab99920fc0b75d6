#pragma once
// The Calculate command: the calculator over a new calculation, whose confirmed expression becomes a new
// calculation in the sketch in one undo step.
#include <cstdint>

#include "platform/result_codes.h"

// Parameter bits of the command.
constexpr uint32_t kCalculateModeMask = 0xb;
constexpr uint32_t kCalculateNewCalculation = 0;
constexpr uint32_t kCalculateNewFunction = 1;

// Runs the calculator (HostServices::RunCalculatorDialog) for a new calculation or a new function y = f(x)
// that refers to the selected measurements, calculations and functions; on OK makes it and selects it. The
// other modes beep and are refused (kResultFailed).
ResultCode CalculateCommand(uint32_t parameter);
