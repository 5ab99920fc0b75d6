#include "model/sketch_tick.h"

#include "foundation/idle_tasks.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "platform/time_stamp.h"

namespace {

// The extra delay of background sketches, and whether a tick came late during the idle run in progress.
int32_t gBackgroundTickDelay = 0;
int32_t gTickRanLate = 0;

// The tick leaves the idle list after a turn in which nothing wanted more ticks: an idle sketch costs
// nothing. Whatever starts moving again installs it anew.
int TickTask(IdleTask* task, int) {
  return SketchTick(reinterpret_cast<SketchTickRecord*>(task));  // the task is the record's first member
}

}  // namespace

int32_t LayerFadeSteps() {
  const Sketch* sketch = CurrentSketch();
  int32_t steps = sketch ? (17 - sketch->preferences.traceFading) * 2 / 4 : 1;
  return steps < 1 ? 1 : steps;
}

void InstallSketchTick(Sketch* sketch) {
  if (!sketch || sketch->tick.task.active) return;
  sketch->tick.sketch = sketch;
  AddIdleTask(&sketch->tick.task, TickTask, 0);
  sketch->tick.task.interval = kSketchTickMs;
  sketch->tick.task.deadline = 0;
  GetTimeStamp(&sketch->tick.lateStamp);
  AddMilliseconds(&sketch->tick.lateStamp, kTickLateMs);
}

int SketchTick(SketchTickRecord* record) {
  if (!record && CurrentSketch()) record = &CurrentSketch()->tick;
  if (!record || !record->sketch) return 0;
  Sketch* sketch = record->sketch;
  CurrentSketchScope current(sketch);
  ++record->tickCounter;

  if (TimeStampReached(record->lateStamp)) gTickRanLate = 1;
  int32_t delay = kSketchTickMs;
  if (LivePreferences().slowBackgroundSketches && sketch != ActiveSketch()) delay += gBackgroundTickDelay;
  TimeStamp now;
  GetTimeStamp(&now);
  record->task.interval = kSketchTickMs;
  record->task.deadline = now;
  AddMilliseconds(&record->task.deadline, delay);
  record->lateStamp = now;
  AddMilliseconds(&record->lateStamp, kTickLateMs);

  int result = MotionServices().StepMotions();
  if (sketch->preferences.traceFading > 0 && !RectIsEmpty(sketch->traceRect)) {
    result = 1;
    if (record->fadeCounter-- <= 0) {
      RenderServices().FadeSketchTraces(sketch);
      record->fadeCounter = LayerFadeSteps();
    }
  }
  if (sketch->textEditor) {
    TextServices().BlinkCaret();
    result = 1;
  }
  if (sketch->buttonsRunning) {
    result = 1;
    MotionServices().ServiceButtonTimers();
  }
  if (sketch->balloons && InteractionServices().TickInfoBalloons()) result = 1;
  if (InteractionServices().HitTestOleDragOver()) result = 1;
  // The tick never paints itself: it hands the dirty rectangle to the views; background pages paint at once.
  if (IsFrontPage(sketch)) RenderServices().FlushSketchViews(sketch != ActiveSketch());
  return result;
}

void AdaptBackgroundTickDelay(int late) {
  if (late) {
    if (gBackgroundTickDelay < kBackgroundDelayCeiling) gBackgroundTickDelay += kBackgroundDelayStepUp;
  } else if (gBackgroundTickDelay != 0) {
    gBackgroundTickDelay -= kBackgroundDelayStepDown;
    if (gBackgroundTickDelay < 0) gBackgroundTickDelay = 0;
  }
}

int RunIdleTasksAdaptive() {
  gTickRanLate = 0;
  int result = RunIdleTasks();
  AdaptBackgroundTickDelay(gTickRanLate);
  return result;
}

int32_t BackgroundTickDelay() { return gBackgroundTickDelay; }

void SetBackgroundTickDelay(int32_t milliseconds) { gBackgroundTickDelay = milliseconds < 0 ? 0 : milliseconds; }
