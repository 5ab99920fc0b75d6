/*
 * Carries out the motion controller's commands on the front sketch and works out what its controls
 * show. A command makes the front sketch current, checks for a selection, and passes that scope to
 * the motion engine. In the other direction, UpdateMotionBarState combines the selection, its
 * census and the speed range of the collected motions into one state. That state stays in gState,
 * where CurrentMotionBarState reads it without recomputing, so it is only as fresh as the last
 * update.
 */
#include "motion/motion_bar.h"

#include <cmath>
#include <cstdio>

#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "interact/menus/selection_census.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "motion/motion_commands.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"

namespace {

// The range marker between two speeds (string group 3).
constexpr int kMiscTextGroup = 3;
constexpr int kRangeMarkerIndex = 30;

// Before the first update each control reads as disabled; the seventh entry is the target, which
// has its own value set.
MotionBarState gState = {
    {kMotionControlDisabled, kMotionControlDisabled, kMotionControlDisabled, kMotionControlDisabled,
     kMotionControlDisabled, kMotionControlDisabled, kMotionTargetNone, kMotionControlDisabled},
    {}};

// An empty selection chain can show as null or as the kGObjUnlinked marker, so both must be tested
// before the head counts as an object.
bool SomethingSelected() {
  const Sketch* sketch = CurrentSketch();
  return sketch && sketch->selectionHead && sketch->selectionHead != kGObjUnlinked;
}

// Decimals for a speed: 1 at 0 or from 1 up, one more for each tenfold step below 1, at most 4.
int SpeedDecimals(double v) {
  int decimals = 1;
  // For example, 0.05 becomes 0.5 and then 5, giving 3 decimals and the text "0.050"; 2 keeps 1
  // decimal and gives "2.0".
  while (v != 0 && v < 1 && decimals < 4) {
    v *= 10;
    ++decimals;
  }
  return decimals;
}

std::u16string Number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", SpeedDecimals(v), v);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// The spin maps to kFaster only; no id yields kSlower, so a caller must pass that type itself. Ids
// without a case become kAnimate.
int MotionBarCommandType(int id) {
  switch (id) {
    case kMotionBarStopId:
      return MotionBarCommand::kStop;
    case kMotionBarPauseId:
      return MotionBarCommand::kPause;
    case kMotionBarReverseId:
      return MotionBarCommand::kReverse;
    case kMotionBarSpeedId:
      return MotionBarCommand::kSpeed;
    case kMotionBarTargetId:
      return MotionBarCommand::kTarget;
    case kMotionBarSpinId:
      return MotionBarCommand::kFaster;
    default:
      return MotionBarCommand::kAnimate;
  }
}

void RunMotionBarCommand(int type) {
  Sketch* front = ActiveSketch();
  if (!front) return;
  // SomethingSelected reads the current sketch, so the front sketch must be made current before
  // the selection is tested.
  CurrentSketchScope current(front);
  const bool selected = SomethingSelected();
  switch (type) {
    case MotionBarCommand::kAnimate:
      // The toggle is called only when paused; otherwise it would pause the motions instead of
      // resuming them.
      if (front->motion.paused) TogglePause();
      AnimateCommand(0);
      break;
    case MotionBarCommand::kStop:
      StopMotions(selected ? kStopSelectionMotions : kStopReselectTargets);
      break;
    case MotionBarCommand::kPause:
      TogglePause();
      break;
    case MotionBarCommand::kFaster:
    case MotionBarCommand::kSlower:
      // Bit 0 limits the change to the selection and bit 1 means faster: faster with a selection
      // passes 3, slower without one passes 0.
      ChangeSpeedCommand((selected ? 1u : 0u) | (type == MotionBarCommand::kFaster ? 2u : 0u));
      break;
    case MotionBarCommand::kReverse:
      ReverseMotions(selected ? 1 : 0);
      break;
    default:
      break;
  }
}

ListOffset CollectMotionTargets() {
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  uint32_t count = 0;
  // Counts every record, including those the second pass skips, so the size asked for is an upper
  // bound on the handles appended.
  for (MotionRecord* r = sketch->motion.head; r; r = r->next) ++count;
  ListOffset list = 0;
  if (count == 0 || !ListHeapAlloc(count, &list, 0)) return 0;
  for (MotionRecord* r = sketch->motion.head; r; r = r->next) {
    if (r->stopped || !r->target || !IsShownObject(r->target)) continue;
    ListHeapAppend(&list, r->target->handle);
  }
  return list;
}

int GetMotionsSpeed(int selectedOnly, int* reversible, double* minimum, double* maximum) {
  *reversible = 0;
  *minimum = *maximum = 0;
  int any = 0;
  // The chain runs through temporaryLink and may end in null or in kMotionUnlinked, which must not
  // be dereferenced.
  for (MotionRecord* r = CollectMotions(selectedOnly); r && r != kMotionUnlinked; r = r->temporaryLink) {
    if (r->stopped) continue;
    // Tested before the zero-speed skip, so a motion at speed 0 can still enable Reverse while the
    // function returns 0.
    if (MotionIsReversible(r)) *reversible = 1;
    const double speed = MotionSpeedOf(r);
    if (speed == 0) continue;
    if (!any || speed < *minimum) *minimum = speed;
    if (!any || speed > *maximum) *maximum = speed;
    any = 1;
  }
  // Converts engine speeds to user speeds, where 1 is three times the base. With a base of 2 the
  // unit is 6, so 3 and 12 become 0.5 and 2.
  const double unit = 3 * BaseMotionSpeed();
  if (any && unit > 0) {
    *minimum /= unit;
    *maximum /= unit;
  }
  return any;
}

std::u16string FormatMotionSpeedText(double smallest, double largest) {
  if (smallest == 0) return {};
  // Nearly equal speeds show as one number: 1 and 1.00005 give "1.0", while 0.5 and 2 give "0.50",
  // the marker and "2.0".
  if (largest - smallest < 0.0001) return Number(smallest);
  return Number(smallest) + GroupString(kMiscTextGroup, kRangeMarkerIndex) + Number(largest);
}

const MotionBarState& UpdateMotionBarState() {
  Sketch* sketch = CurrentSketch();
  MotionBarState state{};
  const uint32_t activity = ActivityWord();
  const bool running = sketch && sketch->motion.head;
  const bool paused = sketch && sketch->motion.paused;
  const bool selected = SomethingSelected();
  int reversible = 0;
  double smallest = 0, largest = 0;
  int any = 0;
  if (sketch) any = GetMotionsSpeed(selected ? 1 : 0, &reversible, &smallest, &largest);
  const int32_t target = selected ? kMotionTargetSelection : running ? kMotionTargetAll : kMotionTargetNone;
  const SelectionCensus& census = CurrentSelectionCensus();
  // The census may describe another sketch; its flags count only when it was taken for this one.
  const bool censusHere = census.sketch == sketch;
  const bool animatable = selected && censusHere && census.flags[CensusFlag::kSomeAnimatable];
  const bool allMoving = selected && censusHere && census.flags[CensusFlag::kAllMoving];
  const auto enabledIf = [](bool on) { return on ? kMotionControlEnabled : kMotionControlDisabled; };
  // While paused, Animate stays enabled even with nothing selected, because the command then also
  // resumes the motions.
  state.states[MotionBarCommand::kAnimate] =
      allMoving && !paused ? kMotionControlPressed : enabledIf(animatable || paused);
  // With a selection, Stop needs a motion of nonzero speed among the selection's; without one, any
  // motion record in the sketch is enough.
  state.states[MotionBarCommand::kStop] = enabledIf(target != kMotionTargetNone && (any || (!selected && running)));
  state.states[MotionBarCommand::kPause] =
      paused ? kMotionControlPressed : enabledIf((activity & kActivityMotionsRunning) != 0 && running);
  state.states[MotionBarCommand::kFaster] = enabledIf(any != 0);
  state.states[MotionBarCommand::kSlower] = enabledIf(any != 0);
  state.states[MotionBarCommand::kSpeed] = enabledIf(any != 0);
  state.states[MotionBarCommand::kTarget] = target;
  state.states[MotionBarCommand::kReverse] = enabledIf(reversible != 0);
  state.speedText = any ? FormatMotionSpeedText(smallest, largest) : std::u16string();
  // The returned reference is to gState itself, so the next update changes what an earlier caller
  // holds.
  gState = std::move(state);
  return gState;
}

const MotionBarState& CurrentMotionBarState() { return gState; }

bool ApplyMotionBarSpeed(double speed) {
  // Written as a negated comparison so that NaN is rejected too; the second test rejects infinity.
  if (!(speed > 0) || !std::isfinite(speed)) return false;
  SetMotionSpeed(SomethingSelected() ? 1 : 0, speed, 0);
  return true;
}

ResultCode ShowMotionControllerCommand(uint32_t show) {
  Host().SetMotionBarHidden(show ? 0 : 1);
  MarkCommandsDirty(kMotionStateCommandCategory);
  // Flushes a pending refresh at once, so the dirty mark set above does not wait for a later one.
  if (CommandRefreshPending()) FlushCommandRefresh();
  return kResultOk;
}

namespace {

void StopSketchMotions(void*, Sketch* front, void*) {
  if (!front) return;
  // StopMotions takes no sketch, so each document's front sketch is made current for the length of
  // the call.
  CurrentSketchScope current(front);
  StopMotions(0);
}

}  // namespace

ResultCode StopAllSketchesCommand(uint32_t) {
  Host().ForEachOpenDocument(StopSketchMotions, nullptr);
  return kResultOk;
}
