/*
 * Carries out presses of sound, animate, move and presentation buttons and tracks how long they
 * run. A button's running count holds one unit per activity; when it falls to zero the button
 * tells its presenter, which counts down in turn, so the end of a target drives a presentation on.
 * Playing sounds and waiting presentations hang on a linked list of handles in the sketch, which
 * the timer service walks to pump players and take due steps. The targetPage word is shared: a
 * player number for a sound, the next target's index for a sequential presentation.
 */
#include "motion/running_buttons.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "motion/button_targets.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/parameter_animation.h"
#include "motion/sound_player.h"

namespace {

// The "Motion" message of a move whose points are defined in terms of each other (string group 9).
constexpr int kAlertGroup = 9;
constexpr int kMotionTitle = 8;
constexpr int kMovesReplacedText = 60;
// Alerts of a move.
constexpr AlertCode kAlertNotAParameter = 104;
constexpr AlertCode kAlertPointGone = 108;
constexpr AlertCode kAlertParameterGone = 109;
constexpr AlertCode kAlertPointsArrived = 110;
constexpr AlertCode kAlertValuesArrived = 111;
// A destination that does not exist counts as this far away (squared for points).
constexpr double kUndefinedDistance = 100;
// Ticks a move runs for every tick of base speed when no point moves.
constexpr double kValueTravelTicks = 400;
// Ticks a simultaneous presentation runs at most to land an instant move before its next target: such a move
// lands on its second tick, and one whose destination has gone never lands.
constexpr int kInstantMoveTicks = 3;
// Restarts of one service of the timer list at most (every restart presents a step or finishes one).
constexpr int kServiceRestarts = 1000;

// Links the objects through their chain links; the head.
GObj* Chain(const std::vector<GObj*>& objects) {
  GObj* head = nullptr;
  GObj** tail = &head;
  for (GObj* o : objects) {
    if (!o) continue;
    // An object listed twice would cut the chain: for A, B, A the second A would have its link
    // cleared again, and a walk from the head would miss B.
    bool listed = false;
    for (GObj* c = head; c && !listed; c = c->chainLink) listed = c == o;
    if (listed) continue;
    *tail = o;
    o->chainLink = nullptr;
    tail = &o->chainLink;
  }
  return head;
}

ButtonData& DataOf(GObj* button) { return *ButtonDataOf(button); }
int32_t KindOf(const GObj* button) { return ButtonHeadOf(button)->kind; }
bool IsSequential(const GObj* presentation) { return ButtonHeadOf(presentation)->flags & kPresentationSequential; }
bool IsPresentation(const GObj* o) { return IsActionButton(o) && KindOf(o) == ButtonKind::kPresentation; }
bool IsSound(const GObj* o) {
  return IsActionButton(o) && (KindOf(o) == ButtonKind::kSound || KindOf(o) == ButtonKind::kSoundOfTwo);
}

// --- the players of sound buttons ---
// A sound button keeps its player in a 32-bit word: a number that the table below turns into the player.
std::vector<SoundPlayer*>& PlayerTable() {
  static std::vector<SoundPlayer*> table;
  return table;
}
// Numbers are positions plus one, so 0 can mean no player. A freed place is used again before the
// table grows: with the second of three free, the next player gets 2; with none free, 4.
int32_t KeepPlayer(SoundPlayer* player) {
  std::vector<SoundPlayer*>& table = PlayerTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = player;
      return static_cast<int32_t>(i + 1);
    }
  }
  table.push_back(player);
  return static_cast<int32_t>(table.size());
}
SoundPlayer* PlayerOf(const GObj* button) {
  const int32_t number = ButtonDataOf(button)->targetPage;
  std::vector<SoundPlayer*>& table = PlayerTable();
  return number > 0 && static_cast<std::size_t>(number) <= table.size() ? table[number - 1] : nullptr;
}
SoundPlayer* TakePlayer(GObj* button) {
  SoundPlayer* player = PlayerOf(button);
  // The place is emptied and not erased, since erasing would shift the numbers other buttons hold.
  if (player) PlayerTable()[ButtonDataOf(button)->targetPage - 1] = nullptr;
  ButtonDataOf(button)->targetPage = 0;
  return player;
}

// --- the timer list ---

bool InTimerList(const GObj* button) { return ButtonDataOf(button)->timerLink != kButtonNotInTimerList; }

void LeaveTimerList(GObj* button) {
  Sketch* sketch = CurrentSketch();
  ButtonData& data = DataOf(button);
  if (!sketch || data.timerLink == kButtonNotInTimerList) return;
  // Following the link itself and not the button lets the head and a middle entry be unhooked the
  // same way. A link of 0 ends the list, while the separate not-in-list mark tells the last button
  // from one that is off it.
  auto* link = reinterpret_cast<GObjHandle*>(&sketch->buttonsRunning);
  while (*link && *link != button->handle) {
    GObj* o = GObjOfHandle(*link);
    if (!o) break;
    link = &DataOf(o).timerLink;
  }
  // A button of another sketch's list stays there: that sketch's walk drops it once it is gone.
  if (*link != button->handle) return;
  *link = data.timerLink;
  data.timerLink = kButtonNotInTimerList;
}

// The player stops, the button's unit ends and it leaves the list.
void StopSound(GObj* button) {
  // The player number is cleared and the list left before the unit ends, because ending it can
  // carry on into the presenter and stop other buttons; by then this one must no longer look as if
  // it were playing.
  FreeSoundPlayer(TakePlayer(button));
  LeaveTimerList(button);
  ButtonActivityEnded(button);
}

}  // namespace

// The rule sits in bits 4 and 5, the 0x30 that FinishPresentation masks out: flags of 0x21 give
// rule 2.
int PresentationStopRule(const GObj* presentation) { return (ButtonHeadOf(presentation)->flags >> 4) & 3; }

bool ButtonIsRunning(const GObj* button) { return IsActionButton(button) && ButtonHeadOf(button)->runningCount > 0; }

void ScheduleButtonTimer(GObj* button, int32_t tenths) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !IsActionButton(button)) return;
  ButtonData& data = DataOf(button);
  // The delay is in tenths of a second, so 15 sets a stamp 1500 ms ahead; zero leaves the stamp
  // cleared. A button already on the list gets the new time and keeps its place.
  data.timer = TimeStamp{};
  if (tenths > 0) {
    GetTimeStamp(&data.timer);
    AddMilliseconds(&data.timer, tenths * 100);
  }
  if (!InTimerList(button)) {
    auto* link = reinterpret_cast<GObjHandle*>(&sketch->buttonsRunning);
    while (*link) {
      GObj* o = GObjOfHandle(*link);
      if (!o) {
        *link = 0;
        break;
      }
      link = &DataOf(o).timerLink;
    }
    *link = button->handle;
    data.timerLink = 0;
  }
  InstallSketchTick(sketch);
}

void ServiceButtonTimers() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  // A step can add, remove or stop buttons, which may make the handle saved for the walk stale, so
  // the walk starts over from the head after one.
  for (int restarts = 0; restarts < kServiceRestarts; ++restarts) {
    bool restart = false;
    auto handle = static_cast<GObjHandle>(sketch->buttonsRunning);
    while (handle && !restart) {
      GObj* button = GObjOfHandle(handle);
      if (!button) {
        sketch->buttonsRunning = 0;  // a list that names a freed button is not walked further
        return;
      }
      handle = DataOf(button).timerLink;
      if (IsPresentation(button)) {
        if (!TimeStampReached(DataOf(button).timer)) continue;
        // Off the list first: the step may schedule the same presentation again, and leaving
        // afterwards would throw that new time away.
        LeaveTimerList(button);
        if (IsSequential(button)) {
          PresentNextStep(button);
        } else {
          FinishPresentation(button);
        }
        restart = true;
      } else if (SoundPlayer* player = PlayerOf(button)) {
        PumpSoundPlayer(player);
      }
    }
    if (!restart) return;
  }
}

void ButtonActivityStarted(GObj* button) {
  if (!IsActionButton(button)) return;
  if (ButtonHeadOf(button)->runningCount++ == 0) InvalidateObject(button);
}

// One unit is taken from the button, and while counts reach zero the loop climbs from presenter to
// presenter. A sequential presentation has a unit of its own besides that of its running target:
// at 2, the target's end leaves 1 and starts the pause, or with no target to come drops that 1 as
// well and climbs on.
void ButtonActivityEnded(GObj* button) {
  for (GObj* b = button; IsActionButton(b);) {
    ButtonData& data = DataOf(b);
    // An extra end is ignored here and does not reach the presenter.
    if (data.head.runningCount <= 0) return;
    GObj* next = nullptr;
    if (--data.head.runningCount == 0) {
      InvalidateObject(b);
      next = GObjOfHandle(data.presenter);
      data.presenter = 0;
    }
    if (data.head.kind == ButtonKind::kPresentation) {
      if (IsSequential(b)) {
        uint32_t targets = 0;
        ListCount(b->parents, &targets);
        if (data.targetPage >= 0 && static_cast<uint32_t>(data.targetPage) < targets) {
          // The pause before the next target begins when the one presented stops.
          if (data.head.runningCount > 0) ScheduleButtonTimer(b, data.head.option);
          return;
        }
        LeaveTimerList(b);
        if (data.head.runningCount == 1) {
          data.head.runningCount = 0;
          InvalidateObject(b);
          next = GObjOfHandle(data.presenter);
          data.presenter = 0;
        }
      } else {
        if (PresentationStopRule(b) == kPresentationStopsAfterFirst) FinishPresentation(b);
        if (data.head.runningCount == 0) LeaveTimerList(b);
      }
    }
    b = next;
  }
}

void StopButton(GObj* button) {
  if (!IsActionButton(button)) return;
  StopMotionsOwnedBy(button);
  if (IsSound(button) && PlayerOf(button)) StopSound(button);
  LeaveTimerList(button);
  // Targets that go on running lose their tie to this button; otherwise their later end would take
  // units from a count that a new press may have started.
  for (GObj* target : ButtonTargets(button))
    if (IsActionButton(target) && DataOf(target).presenter == button->handle) DataOf(target).presenter = 0;
  ButtonData& data = DataOf(button);
  // When stopping the sound above brought the count to zero, the presenter has been told already
  // and this part is skipped.
  if (data.head.runningCount > 0) {
    data.head.runningCount = 0;
    InvalidateObject(button);
    // What presents the button goes on without it.
    GObj* presenter = GObjOfHandle(data.presenter);
    data.presenter = 0;
    if (presenter) ButtonActivityEnded(presenter);
  }
}

void ReleaseSoundButtons() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  // Collected before stopping, because stopping a sound unhooks it and changes the links being
  // followed.
  std::vector<GObj*> playing;
  for (auto handle = static_cast<GObjHandle>(sketch->buttonsRunning); handle;) {
    GObj* button = GObjOfHandle(handle);
    if (!button) break;
    if (IsSound(button)) playing.push_back(button);
    handle = DataOf(button).timerLink;
  }
  // Looked up again, since stopping one sound can end a presentation that stops the others.
  for (GObj* button : playing)
    if (PlayerOf(button)) StopSound(button);
}

AlertCode PerformSoundButton(GObj* button) {
  if (PlayerOf(button)) {
    StopSound(button);
    return kResultOk;
  }
  const std::vector<GObj*> targets = ButtonTargets(button);
  GObj* first = targets.empty() ? nullptr : targets[0];
  GObj* second = KindOf(button) == ButtonKind::kSoundOfTwo && targets.size() > 1 ? targets[1] : nullptr;
  if (!first) return kResultOk;
  SoundPlayer* player = nullptr;
  const ResultCode result = CreateSoundPlayer(second, first, &player);
  if (result != kResultOk || !player) return result;
  // The number is stored before the button goes on the list, where the timer service finds the
  // player through it. The delay of 0 below sets no time; a sound is on the list to be pumped.
  DataOf(button).targetPage = KeepPlayer(player);
  ButtonActivityStarted(button);
  ScheduleButtonTimer(button, 0);
  return kResultOk;
}

AlertCode PerformAnimateButton(GObj* button) {
  if (ButtonIsRunning(button)) {
    StopMotionsOwnedBy(button);
    return kResultOk;
  }
  SyncAnimateTargetUnits(button->parents, button->data);
  const std::vector<GObj*> targets = ButtonTargets(button);
  MotionRecord* motions = BuildTargetMotions(Chain(targets));
  if (!motions) return kResultOutOfMemory;
  ApplyTargetRecords(motions, button->parents, button->data);
  AlertCode result = kResultOk;
  int anyNew = 0;
  while (motions && motions != kMotionUnlinked) {
    MotionRecord* next = motions->temporaryLink;
    motions->temporaryLink = kMotionUnlinked;
    int replaced = 0;
    // A motion that fails does not hold back the rest; the last failure is the one kept.
    if (const AlertCode code = StartMotion(button, motions, &replaced); code != kResultOk) result = code;
    anyNew |= replaced;
    motions = next;
  }
  if (!anyNew) return result;
  const UndoLabel label{kUndoAnimate, UndoGenusCode(CommonGenusOf(targets), targets.size() > 1)};
  if (const AlertCode recorded = SnapshotMotionUndo(&label, Chain(targets)); recorded != kResultOk) return recorded;
  // A path that is gone is not reported once the press has recorded an undo step; with nothing to
  // record, the return above passes it on.
  return result == kMotionPathGone ? kResultOk : result;
}

AlertCode PerformMoveButton(GObj* button) {
  if (ButtonIsRunning(button)) {
    StopMotionsOwnedBy(button);
    return kResultOk;
  }
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultOk;
  const ButtonHead& head = *ButtonHeadOf(button);
  const bool follow = !(head.option & kMoveToInitialDestination);
  // 1. The base speed of the preset; the instant preset jumps.
  const double presetSpeeds[] = {1, 3, 5, 0};
  const double base = presetSpeeds[head.flags & 3] * BaseMotionSpeed();

  // 2. The pairs that can move, and how far each has to go.
  struct Pair {
    GObj* moving;
    GObj* destination;
    bool point;
    double distance;  // squared for points
  };
  const std::vector<GObj*> targets = ButtonTargets(button);
  std::vector<Pair> pairs;
  AlertCode noted = kResultOk;
  double farthestPoint = 0, farthestValue = 0;
  // Targets come in pairs, the mover and then its destination; a last one without a partner is not
  // reached.
  for (std::size_t i = 0; i + 1 < targets.size(); i += 2) {
    GObj* moving = targets[i];
    GObj* destination = targets[i + 1];
    const bool point = moving && moving->classIndex == ObjClass::kPoint;
    double from = 0;
    PointD at{};
    const GObjClass* ops = moving ? &GObjClassOf(moving->classIndex) : nullptr;
    const bool exists = ButtonTargetExists(moving) &&
                        (point ? ops->Position && ops->Position(moving, &at)
                               : ops->ObjectValue && ops->ObjectValue(moving, &from) && std::isfinite(from));
    if (!exists) {
      noted = point ? kAlertPointGone : kAlertParameterGone;
      continue;
    }
    // Stands when the destination is gone or has no position or value to match the mover. For a
    // point it is a square, so it means 10 units.
    double distance = kUndefinedDistance;
    if (ButtonTargetExists(destination)) {
      const GObjClass& to = GObjClassOf(destination->classIndex);
      PointD there{};
      double value = 0;
      if (point && to.Position && to.Position(destination, &there)) {
        distance = (there.x - at.x) * (there.x - at.x) + (there.y - at.y) * (there.y - at.y);
      } else if (!point && to.ObjectValue && to.ObjectValue(destination, &value) && std::isfinite(value)) {
        distance = std::fabs(value - from);
      }
    }
    // A pair already there is noted but still kept, so it gets a move as long as another pair has
    // some way to go.
    if (distance == 0) noted = point ? kAlertPointsArrived : kAlertValuesArrived;
    (point ? farthestPoint : farthestValue) = std::max(point ? farthestPoint : farthestValue, distance);
    pairs.push_back({moving, destination, point, distance});
  }
  // 3. Every object arrives at the same tick.
  if (farthestPoint == 0 && farthestValue == 0) return noted;
  // The farthest point sets the time and the other pairs are fitted to it. With a base of 3,
  // points 300 and 100 away take 100 ticks at speeds 3 and 1. With values alone and a base of 2
  // the time is 200 ticks, so a value 50 away changes by 0.25 a tick. A base of 0 gives 0 ticks
  // and speed 0 below.
  double ticks = 0;
  if (base > 0) ticks = farthestPoint > 0 ? std::sqrt(farthestPoint) / base : kValueTravelTicks / base;

  // 4. One move each.
  int started = 0, anyNew = 0;
  for (const Pair& pair : pairs) {
    if (!pair.point && !IsParameter(pair.moving)) {
      noted = kAlertNotAParameter;
      continue;
    }
    const double distance = pair.point ? std::sqrt(pair.distance) : pair.distance;
    const double speed = ticks > 0 ? distance / ticks : 0;
    MotionRecord* record =
        MakeMotion(pair.moving, pair.destination, follow ? 2 : 0, speed, MotionKindIndex::kMoveToMotion);
    int replaced = 0;
    const AlertCode code = StartMotion(button, record, &replaced);
    if (code != kResultOk) {
      noted = code;
      continue;
    }
    record->pressMark = 1;
    ++started;
    anyNew |= replaced;
  }
  // 5. Moves of this press that no longer run were replaced by a later pair of it.
  for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
    // Marks still found running are taken off the count, so what remains is the number replaced.
    // Two pairs that move the same point start 2; if the second replaced the first, one mark is
    // found and 1 remains. Clearing the marks keeps them out of the next press's count.
    if (record->stopped || !record->pressMark) continue;
    record->pressMark = 0;
    --started;
  }
  // 6. One undo step for the objects that began to move.
  if (anyNew) {
    std::vector<GObj*> moved;
    for (MotionRecord* record = sketch->motion.head; record; record = record->next) {
      if (record->stopped || record->owner != button) continue;
      for (const Pair& pair : pairs)
        if (pair.moving == record->target) moved.push_back(record->target);
    }
    const UndoLabel label{kUndoAnimate, UndoGenusCode(CommonGenusOf(moved), moved.size() > 1)};
    // The result of recording takes the place of what was noted above, so a pair that had arrived
    // or was gone is not reported once a step is recorded.
    noted = SnapshotMotionUndo(&label, Chain(moved));
  }
  // 7. Say so when some points could not go their own ways.
  if (started > 0 && CurrentIsActive()) {
    // Motion stands still behind the message; if it was paused already, it stays paused
    // afterwards.
    const bool pause = !sketch->motion.paused;
    if (pause) TogglePause();
    Host().ShowMessageDialog(1, GroupString(kAlertGroup, kMovesReplacedText), GroupString(kAlertGroup, kMotionTitle), 0,
                             0);
    if (pause) TogglePause();
  }
  return noted;
}

namespace {

// What a presented member's result adds to its presentation's: a member with nothing to do (a move whose
// points or values are already at their destinations) is passed over silently; pressed alone it says so.
AlertCode PresentedResult(AlertCode code) {
  return code == kAlertPointsArrived || code == kAlertValuesArrived ? kResultOk : code;
}

}  // namespace

AlertCode PresentNextStep(GObj* presentation) {
  ButtonData& data = DataOf(presentation);
  // The presentation's own unit keeps it running through the pauses between targets.
  if (data.head.runningCount == 0) ButtonActivityStarted(presentation);
  AlertCode result = kResultOk;
  const std::vector<GObj*> targets = ButtonTargets(presentation);
  const auto remaining = [&] {
    return data.targetPage >= 0 && static_cast<std::size_t>(data.targetPage) < targets.size();
  };
  while (remaining()) {
    // The index moves on before the press because a target may end within it, and
    // ButtonActivityEnded then looks at the index to see whether more are to come.
    GObj* target = targets[static_cast<std::size_t>(data.targetPage++)];
    if (const AlertCode code = PresentedResult(PerformButton(target, presentation)); code != kResultOk) result = code;
    // A target that keeps running starts the pause when it stops.
    if (data.head.runningCount > 1) return result;
    // With three targets that end at once and a delay of 10, there is a wait of 1000 ms before the
    // second and the third but none after the third. A delay of 0 runs straight on in this loop.
    if (data.head.option > 0 && remaining()) {
      ScheduleButtonTimer(presentation, data.head.option);
      return result;
    }
  }
  if (data.head.runningCount == 1) FinishPresentation(presentation);
  return result;
}

void FinishPresentation(GObj* presentation) {
  ButtonData& data = DataOf(presentation);
  // Saved because the stop rule is cleared while the targets are stopped; a target's end would
  // otherwise lead ButtonActivityEnded back here.
  const uint16_t flags = data.head.flags;
  const bool sequential = IsSequential(presentation);
  if (!sequential && PresentationStopRule(presentation) == kPresentationStopsAfterFirst)
    data.head.flags = static_cast<uint16_t>(flags & ~0x30);
  const std::vector<GObj*> targets = ButtonTargets(presentation);
  // Past the end, so that a target stopping below does not start a pause for the next one.
  if (sequential) data.targetPage = static_cast<int32_t>(targets.size());
  // Gathered before the presses, since they change the presenter links being tested. The second
  // test further down catches a target that stopped along with an earlier one.
  std::vector<GObj*> presented;
  for (GObj* target : targets) {
    if (!IsActionButton(target) || DataOf(target).presenter != presentation->handle) continue;
    if (std::find(presented.begin(), presented.end(), target) == presented.end()) presented.push_back(target);
  }
  for (GObj* target : presented)
    if (ButtonIsRunning(target) && DataOf(target).presenter == presentation->handle)
      PerformButton(target, presentation);
  data.head.flags = flags;
  if (sequential && data.head.runningCount == 1) {
    ButtonActivityEnded(presentation);
    data.targetPage = 0;
  }
  LeaveTimerList(presentation);
}

// A press while running ends the presentation. Otherwise deselecting, stopping motions and erasing
// traces come before the first target, so the motions this presentation starts are not stopped by
// it.
AlertCode PerformPresentation(GObj* button) {
  if (ButtonIsRunning(button)) {
    FinishPresentation(button);
    return kResultOk;
  }
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultOk;
  ButtonData& data = DataOf(button);
  if (data.head.flags & kPresentationDeselect) DeselectAll();
  if (data.head.flags & kPresentationStopMotions) StopMotions(0);
  if ((data.head.flags & kPresentationEraseTraces) && !RectIsEmpty(sketch->traceRect))
    InteractionServices().EraseTracesCommand(0);
  if (IsSequential(button)) {
    data.targetPage = 0;
    const AlertCode result = PresentNextStep(button);
    return ButtonIsRunning(button) ? kResultOk : result;
  }
  AlertCode result = kResultOk;
  for (GObj* target : ButtonTargets(button)) {
    if (!IsActionButton(target)) continue;
    // A target that is already running is pressed off and then on again, so that it runs for this
    // presentation.
    if (ButtonIsRunning(target)) PerformButton(target, nullptr);
    if (const AlertCode code = PresentedResult(PerformButton(target, button)); code != kResultOk) result = code;
    // An instant move lands before the next target starts; one still on its way goes on with the tick.
    if (KindOf(target) == ButtonKind::kMove && (ButtonHeadOf(target)->flags & 3) == kMoveSpeedInstant) {
      for (int tick = 0; tick < kInstantMoveTicks && sketch->tick.task.active && ButtonIsRunning(target); ++tick)
        SketchTick(&sketch->tick);
    }
  }
  // The time is set just while a target is still going; a delay of 50 lets the timer service
  // finish the presentation after 5 seconds.
  if (ButtonIsRunning(button) && PresentationStopRule(button) == kPresentationStopsAfterTime)
    ScheduleButtonTimer(button, data.head.option);
  return result;
}
