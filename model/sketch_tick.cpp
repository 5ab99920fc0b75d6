#include "model/sketch_tick.h"

#include "foundation/host_services.h"
#include "foundation/idle_tasks.h"
#include "foundation/time_stamp.h"
#include "model/paint_pass.h"
#include "model/service_ops.h"
#include "model/sketch.h"

int32_t BackgroundTickDelay = 0;
int32_t TickRanLate = 0;

namespace {

// The tick stays in the idle list until the sketch's activity stops, whatever a turn did.
int TickTask(IdleTask* task, int) {
  SketchTick(reinterpret_cast<SketchTickRecord*>(task));  // the task is the record's first member
  return 1;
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
  Sketch* previous = nullptr;
  SetCurrentSketch(sketch, &previous);
  ++record->tickCounter;

  if (TimeStampReached(record->lateStamp)) TickRanLate = 1;
  int32_t delay = kSketchTickMs;
  if (EngineDefaultsRecord().slowBackgroundSketches && sketch != ActiveSketch()) delay += BackgroundTickDelay;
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
      if (sketch->hostView) Host().FadeDocumentTraces(sketch);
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
  if (DocumentServices().IsFrontPage(sketch)) FlushCurrentSketchViews(sketch != ActiveSketch());
  SetCurrentSketch(previous, nullptr);
  return result;
}

void AdaptBackgroundTickDelay(int late) {
  if (late) {
    if (BackgroundTickDelay < kBackgroundDelayCeiling) BackgroundTickDelay += kBackgroundDelayStepUp;
  } else if (BackgroundTickDelay != 0) {
    BackgroundTickDelay -= kBackgroundDelayStepDown;
    if (BackgroundTickDelay < 0) BackgroundTickDelay = 0;
  }
}

int RunIdleTasksAdaptive() {
  TickRanLate = 0;
  int result = RunIdleTasks();
  AdaptBackgroundTickDelay(TickRanLate);
  return result;
}
