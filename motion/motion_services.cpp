#include "motion/motion_services.h"

#include <cmath>

#include "calc/calc_editor.h"
#include "calc/measurement_object.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "interact/commands/command_actions.h"
#include "interact/tools/keyboard_input.h"
#include "interact/tools/tool_handlers.h"
#include "kinds/geometry/points.h"
#include "kinds/geometry/transformations.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/axis_ticks.h"
#include "kinds/graphs/grid_forms.h"
#include "model/constraint_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "motion/action_buttons.h"
#include "motion/drag.h"
#include "motion/motion_bar.h"
#include "motion/motion_commands.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/parameter_animation.h"
#include "motion/parameter_commands.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/text_object_hits.h"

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

// An axis drag stretches the unit so that the tick whose label was pressed follows the pointer along the
// axis: with v the tick's value (in units), the unit point moves by the pointer's travel / v. The drag turns
// the pointer into that move as (pointer - (origin + offset)) / scale / unit, so offset is where the tick
// lies along the axis from the origin and scale is v / unit (negated for a vertical axis, whose values grow
// upward). The drag reads origin and unit once, as the axis has them when it begins.
int AxisPointAtScreen(GObj* axis, double* scale, double* offset, int16_t x, int16_t y) {
  if (!axis || axis->classIndex != ObjClass::kAxis) return 0;
  double value = 0;
  if (!axis->defined || !HitAxisTickLabel(axis, Point16{x, y}, &value)) return 0;
  const AxisGeometry& g = AxisGeometryOf(axis);
  const double spacing = g.minorPerLabel * g.minorStep;
  if (!(g.unitLength > 0) || !(spacing > 0)) return 0;
  const double along = g.horizontal ? x - g.originX : g.originY - y;
  const double tick = std::floor(along / spacing + 0.5) * spacing;
  if (tick == 0) return 0;
  const double v = tick / g.unitLength;
  *scale = (g.horizontal ? v : -v) / g.unitLength;
  *offset = g.horizontal ? tick : -tick;
  return 1;
}

int AxisFrame(GObj* axis, PointD* origin, double* unitLength, int* horizontal) {
  if (!axis || axis->classIndex != ObjClass::kAxis) return 0;
  RefreshAxisTicks(axis);
  if (!axis->defined) return 0;
  const AxisGeometry& g = AxisGeometryOf(axis);
  *origin = {g.originX, g.originY};
  *unitLength = g.unitLength;
  *horizontal = g.horizontal ? 1 : 0;
  return 1;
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
  ops.AxisPointAtScreen = AxisPointAtScreen;
  ops.AxisFrame = AxisFrame;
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
  services.ExchangeParameterValue = [](GObj* parameter, double value) {
    const double old = MeasurementPartOf(parameter)->value;
    SetParameterValue(parameter, value);
    return old;
  };
  return services;
}

// The visible rectangle a motion step runs in comes from the sketch's view.
MotionOwnerOps ViewMotionOwners() {
  MotionOwnerOps ops = InstalledMotionOwnerOps();
  ops.RefreshVisibleRect = [] {
    if (Sketch* sketch = CurrentSketch()) Host().UpdateSketchVisibleRect(sketch);
  };
  return ops;
}

}  // namespace

// The calculator's New Parameter… writes the new parameter's value as a parameter writes it, runs the
// Parameter dialog over it, and makes a new function that is a plain number a parameter; the Value page
// of the Properties sheet sets a parameter's value.
CalcParameterOps CalculatorParameterOps() {
  CalcParameterOps ops = CalcParameterServicesGiven();
  ops.NumberToEditTokens = [](int32_t capacity, int32_t genus, double value, uint16_t* tokens, int32_t* count) {
    return NumberToEditTokens(capacity, GenusIndex{static_cast<uint32_t>(genus)}, value, tokens, count);
  };
  ops.RunParameterDialog = [](CalculationSpec* spec, char16_t* label, GObj** parameter) {
    return RunNewParameterDialog(spec ? spec->flags : 0, label, parameter);
  };
  // The genus follows the expression's first token, which already says the unit kind.
  ops.SetParameterKind = [](GObj* object, int32_t) { SetParameterKind(-1, object, 1); };
  ops.SetParameterValue = [](GObj* parameter, int undoable, double value) {
    return SetParameterValue(parameter, undoable, value);
  };
  return ops;
}

namespace {

// The + and - keys step the selected parameters.
KeyboardLinkOps ParameterKeys() {
  KeyboardLinkOps ops = InstalledKeyboardLinkOps();
  ops.NudgeSelectedParameters = [](int direction) { return NudgeSelectedParameters(direction > 0 ? 1 : 0); };
  return ops;
}

// A double click on a parameter opens the Parameter dialog over it.
ToolHandlerOps ParameterHandlers() {
  ToolHandlerOps ops = InstalledToolHandlerOps();
  ops.OpenParameterDialog = [](GObj* parameter) {
    RunParameterDialog(nullptr, parameter, nullptr, nullptr, 0, nullptr);
  };
  return ops;
}

// A parameter's value typed over in the sketch is read and written here, and Tab walks the parameters in
// the order of their value boxes.
InPlaceEditLinkOps ParameterTyping() {
  InPlaceEditLinkOps ops = InstalledInPlaceEditLinkOps();
  ops.ParameterValueText = ParameterValueText;
  ops.SetParameterFromText = SetParameterFromText;
  ops.IsTabbableParameter = IsTabbableParameter;
  ops.ParameterTabDistance = ParameterTabDistance;
  ops.ParameterTabBefore = ParameterTabBefore;
  return ops;
}

// The previous press of + or - is forgotten when the engine starts and when it ends.
struct NudgeMemoryReset {
  NudgeMemoryReset() { ForgetParameterNudge(); }
  ~NudgeMemoryReset() { ForgetParameterNudge(); }
};

}  // namespace

struct MotionEngineScope::Saved {
  NudgeMemoryReset nudgeMemory;
  KeyboardLinkOpsInstaller keys{ParameterKeys()};
  ToolHandlerOpsInstaller handlers{ParameterHandlers()};
  InPlaceEditLinkOpsInstaller typing{ParameterTyping()};
  MotionServiceOpsInstaller motion{MotionEngineOps()};
  // After the motion record, whose button fields it completes.
  ActionButtonsScope buttons;
  UndoServicesInstaller undo{UndoServicesWithMotions()};
  DragServiceOpsInstaller drag{KindDragOps()};
  MotionOwnerOpsInstaller owners{ViewMotionOwners()};
  CalcParameterOpsInstaller calcParameters{CalculatorParameterOps()};
  MotionKindRowInstaller kinds[kMotionKindCount] = {
      {0, MotionKindRow(0)}, {1, MotionKindRow(1)}, {2, MotionKindRow(2)},
      {3, MotionKindRow(3)}, {4, MotionKindRow(4)}, {5, MotionKindRow(5)},
  };
  CommandActionRegistrar animate{CommandActionIndex::kAnimate, AnimateCommand};
  CommandActionRegistrar changeSpeed{CommandActionIndex::kChangeSpeed, ChangeSpeedCommand};
  CommandActionRegistrar stop{CommandActionIndex::kStopMotions, StopMotionsCommand};
  CommandActionRegistrar pause{CommandActionIndex::kPauseMotions, PauseMotionsCommand};
  CommandActionRegistrar stopAll{CommandActionIndex::kStopAllSketches, StopAllSketchesCommand};
  CommandActionRegistrar controller{CommandActionIndex::kMotionController, ShowMotionControllerCommand};
  CommandActionRegistrar newParameter{CommandActionIndex::kNewParameter, NewParameterCommand};
  CommandActionRegistrar nudge{CommandActionIndex::kNudgeParameters, NudgeParametersCommand};
};

MotionEngineScope::MotionEngineScope() : saved_(std::make_unique<Saved>()) {}

// Members go in reverse order: the drag record first, as it was installed last.
MotionEngineScope::~MotionEngineScope() = default;
