#pragma once
// The motion commands of the menus: Animate, Increase and Decrease Speed, Stop Animation, and Pause and
// Resume Animation, as command actions the motion engine registers.
#include <cstdint>

#include "platform/result_codes.h"

// The command kind of "Show Motion Controller".
constexpr int kShowMotionControllerKind = 104;
// The undo label of Animate (string group 8).
constexpr uint16_t kAnimateUndoAction = 21;

// Animates the selection: builds the motions of the selected objects, starts them and records one undo entry
// that puts their objects back; when none starts and the motion controller is hidden (and has a command),
// shows it.
ResultCode AnimateCommand(uint32_t parameter);
// Bit 0: the selection's motions only; bit 1: faster. Multiplies the speeds by 2^(1/3) or 2^(-1/3).
ResultCode ChangeSpeedCommand(uint32_t flags);
// Stops motions with StopMotions' flags.
ResultCode StopMotionsCommand(uint32_t flags);
// Pauses the front sketch's motions or resumes them.
ResultCode PauseMotionsCommand(uint32_t parameter);
