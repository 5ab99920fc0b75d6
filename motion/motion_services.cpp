#include "motion/motion_services.h"

#include "kinds/grid_forms.h"
#include "kinds/points.h"
#include "kinds/transformations.h"
#include "foundation/list_heap.h"
#include "model/constraint_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/service_ops.h"
#include "model/transform_marks.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "motion/parameter_animation.h"
#include "text/text_object_hits.h"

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

// What a drag needs of the kinds: the centre of a rotating or dilating drag, grid snapping, and the
// transformation an image applies to the motion of its pre-image.
DragServiceOps KindDragOps() {
  DragServiceOps ops = InstalledDragServiceOps();
  ops.TransformCentre = [](int mode, PointD* centre) {
    GObj* reference = FindTransformReference(mode);
    if (!reference || reference->classIndex != ObjClass::kPoint || !reference->defined) return 0;
    if (centre) *centre = PointGeometryOf(reference).position;
    return 1;
  };
  ops.GridSnapActive = [] {
    const Sketch* sketch = CurrentSketch();
    const GObj* system = CurrentCoordinateSystem();
    return sketch && sketch->snapPoints && system && system->defined ? 1 : 0;
  };
  ops.SnapDraggedPointToGrid = [](GObj* point) { SnapDraggedPointToGrid(point); };
  ops.TextObjectOrigin = GetTextObjectOrigin;
  ops.ApplyTransformToPoint = [](GObj* image, double* block, int mode) {
    if (!image) return;
    const ConstraintRecord* method = FindConstraint(image->constraintIndex);
    if (!method || method->TransformKind == kNotATransform) return;
    uint32_t count = 0;
    ApplyTransformToPoint(ListElements(image->parents, &count), image, block, mode);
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
  DragServiceOpsInstaller drag{KindDragOps()};
};

MotionEngineScope::MotionEngineScope() : saved_(std::make_unique<Saved>()) {}

// Members go in reverse order: the drag record first, as it was installed last.
MotionEngineScope::~MotionEngineScope() = default;
