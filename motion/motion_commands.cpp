/*
 * Menu-facing entry points that turn a command's flag word into calls on the motion engine for the
 * current sketch.
 */
#include "motion/motion_commands.h"

#include <cmath>

#include "foundation/host_services.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/drag.h"
#include "motion/motion_bar.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"

ResultCode AnimateCommand(uint32_t) {
  if (!CurrentSketch()) return kResultOk;
  MotionRecord* built = BuildTargetMotions(SelectionToChain());
  int started = 0;
  while (built && built != kMotionUnlinked) {
    MotionRecord* next = built->temporaryLink;
    // StartMotion takes the record over and may free it, so the next link is read and cut
    // beforehand.
    built->temporaryLink = kMotionUnlinked;
    if (StartMotion(nullptr, built, nullptr) == kResultOk) ++started;
    built = next;
  }
  if (started) {
    const UndoLabel label = {kAnimateUndoAction, kUndoNoGenus, 0, nullptr};
    return SnapshotMotionUndo(&label, SelectionToChain());
  }
  if (!CommandHostServices().MotionBarVisible() && FindSlotOfKind(kShowMotionControllerKind) != kNoSlot) {
    ShowMotionControllerCommand(1);
  }
  return kResultOk;
}

ResultCode ChangeSpeedCommand(uint32_t flags) {
  // Three presses in one direction double or halve the speed, as 2^(1/3) is about 1.26; flags 3
  // speed up just the selection's motions by that factor.
  const double factor = std::exp2((flags & 2) ? 1.0 / 3 : -1.0 / 3);
  SetMotionSpeed(flags & 1, factor, 1);
  MarkCommandsDirty(kMotionStateCommandCategory);
  return kResultOk;
}

ResultCode StopMotionsCommand(uint32_t flags) {
  StopMotions(static_cast<int>(flags));
  return kResultOk;
}

ResultCode PauseMotionsCommand(uint32_t) {
  TogglePause();
  return kResultOk;
}
