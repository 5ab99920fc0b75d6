#pragma once
// The engine side of the motion controller: the bar's command types and what they do to the front sketch's
// motions (those that drive the selection when something is selected, else all), the motions' targets for
// the target menu, the speed read-out, the state of each bar control, and the commands that show the bar and
// stop the motions of every open document.
#include <cstdint>
#include <string>

#include "foundation/list_heap.h"
#include "platform/result_codes.h"

// The bar's command ids (1193 and 1194 have texts but no control).
constexpr int kMotionBarAnimateId = 1189;
constexpr int kMotionBarStopId = 1190;
constexpr int kMotionBarPauseId = 1191;
constexpr int kMotionBarReverseId = 1192;
constexpr int kMotionBarSpeedId = 1195;
constexpr int kMotionBarTargetId = 1196;
constexpr int kMotionBarSpinId = 1197;
constexpr int kMotionBarTitleString = 1199;
constexpr int kMotionBarFirstId = 1189;
constexpr int kMotionBarLastId = 1197;
// The target menu's first item id (item i is this + i).
constexpr int kMotionTargetItemFirst = 4096;

// Command types, which are also the indexes of the controls' state table.
namespace MotionBarCommand {
enum : int {
  kAnimate = 0,
  kStop = 1,
  kPause = 2,
  kFaster = 3,  // the spin; its state entry is the speed label's
  kSlower = 4,
  kSpeed = 5,   // the speed edit
  kTarget = 6,  // the target menu button
  kReverse = 7,
};
}
constexpr int kMotionBarStateCount = 8;

// States of a control.
constexpr int32_t kMotionControlEnabled = 0;
constexpr int32_t kMotionControlPressed = 1;
constexpr int32_t kMotionControlDisabled = 2;
// What the commands act on (the target entry of the state table).
constexpr int32_t kMotionTargetSelection = 0;
constexpr int32_t kMotionTargetAll = 1;
constexpr int32_t kMotionTargetNone = 2;

// The state of each control and the speed text, as the last refresh left them.
struct MotionBarState {
  int32_t states[kMotionBarStateCount];
  std::u16string speedText;
};

int MotionBarCommandType(int id);
// Runs a command type on the front sketch (nothing without one).
void RunMotionBarCommand(int type);
// The shown, existing targets of the current sketch's running motions, as a list of object handles (0 when
// there are none or memory runs out); the caller frees it.
ListOffset CollectMotionTargets();
// The smallest and largest speed (in user speeds) of the motions (of the selection's, with selectedOnly),
// zero speeds ignored, and whether one of them can be reversed. Whether there was any.
int GetMotionsSpeed(int selectedOnly, int* reversible, double* minimum, double* maximum);
// The speed box's text: one number, or the smallest, "…" and the largest; empty for 0.
std::u16string FormatMotionSpeedText(double smallest, double largest);
// Works the state table and the speed text out for the current sketch.
const MotionBarState& UpdateMotionBarState();
const MotionBarState& CurrentMotionBarState();
// Applies a speed typed in the bar: false (nothing changed) unless the text is a number above 0.
bool ApplyMotionBarSpeed(double speed);

// Show Motion Controller (action 49): shows the bar (show 1) or hides it.
ResultCode ShowMotionControllerCommand(uint32_t show);
// Stops the motions of every open document (action 45).
ResultCode StopAllSketchesCommand(uint32_t parameter);
