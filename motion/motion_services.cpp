#include "motion/motion_services.h"

#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "motion/parameter_animation.h"

namespace {

MotionServiceOps MotionEngineOps() {
  MotionServiceOps ops = InstalledMotionServiceOps();
  ops.DetachMotionsFromObject = [](GObj* object, int stopPositions, int stopParameters) {
    DetachMotionsFromObject(object, stopPositions, stopParameters);
  };
  ops.StopMotions = StopMotions;
  ops.UpdateMotionActivityBits = UpdateMotionActivityBits;
  ops.StopOtherActivities = StopOtherActivities;
  ops.ClearActivityBits = ClearActivityBits;
  ops.SetActivityBits = SetActivityBits;
  ops.StopActivity = StopActivity;
  ops.StepMotions = StepMotions;
  ops.BeginDrag = BeginDrag;
  ops.SetDragPosition = SetDragPosition;
  ops.EndDrag = EndDrag;
  ops.ActivityWord = ActivityWord;
  ops.RunningMotionCount = RunningMotionCount;
  ops.ResetParameterAnimation = ResetParameterAnimation;
  ops.UpdateMotionStates = [](Sketch* sketch) {
    if (!sketch) return;
    CurrentSketchScope current(sketch);
    RefreshMotionStates();
  };
  return ops;
}

UndoServices UndoServicesWithMotions() {
  UndoServices services = InstalledUndoServices();
  services.StopObjectMotions = [](GObj* object) { DetachMotionsFromObject(object, 1, 1); };
  return services;
}

}  // namespace

struct MotionEngineScope::Saved {
  MotionServiceOpsInstaller motion{MotionEngineOps()};
  UndoServicesInstaller undo{UndoServicesWithMotions()};
};

MotionEngineScope::MotionEngineScope() : saved_(std::make_unique<Saved>()) {}

// Members go in reverse order: the undo record first, as it was installed last.
MotionEngineScope::~MotionEngineScope() = default;
