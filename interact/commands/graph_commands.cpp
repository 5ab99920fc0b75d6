/*
 * Carries out the Graph commands: defining a coordinate system, showing its grid or axes,
 * snapping, grid form and dot style, and plotting points, values on paths and parametric curves.
 * The commands work on the current sketch, and several create a coordinate system when the sketch
 * has no usable one. A plotting command fills a request record, opens a drop-target session on it,
 * runs its dialog, closes the session and builds the object from what the record then holds. The
 * request is a local variable of the command, so the session has to end before the command
 * returns. GraphCommandsScope puts the handlers into the action table and adds the
 * coordinate-system operations to the census and mark service records.
 */
#include "interact/commands/graph_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calc/expression_mfs.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_kinds.h"
#include "interact/menus/census_services.h"
#include "interact/tools/drop_targets.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "kinds/graphs/plots.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/engine_state.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/transform_marks.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/mfs_normalize.h"

namespace {

// Command categories the Graph commands mark dirty.
constexpr uint32_t kDocumentCategoryMask = 0x10;
constexpr uint32_t kGridCategoryMask = 0x800;
// The context-menu bits of an action parameter.
constexpr uint32_t kParameterMask = 0x3FFFFFFF;
// The undo label of a plotted value.
constexpr int32_t kPlottedValueUndoLabel = 104;
// The Missing Axis question: its caption and text in the alert texts.
constexpr int kAlertTextGroup = 9;
constexpr int kMissingAxisTitle = 223;
constexpr int kMissingAxisQuestion = 224;
// The argument of a parametric curve's functions.
constexpr int kPropertyTextGroup = 17;
constexpr int kParametricArgumentText = 51;
// The Plot Value preview texts.
constexpr int kDomainText = 124;
constexpr int kOutsideDomainText = 125;
constexpr int kUndefinedValueText = 126;
constexpr int kMinusInfinityText = 127;
constexpr int kInfinityText = 128;

// A system that is marked but undefined counts as none here, so callers fall back to their
// defaults or to FindOrCreateSystem.
GObj* DefinedSystem() {
  GObj* system = CurrentCoordinateSystem();
  return system && system->defined ? system : nullptr;
}

// The fourth argument, 1, lets the lookup create a system when none is marked;
// DefineCoordinateSystemCommand passes 0 there to look without creating.
GObj* FindOrCreateSystem(uint32_t form, int first, int second, double neededX = -1, double neededY = -1) {
  int made = 0;
  return FindMarkedObject(static_cast<int>(form), first, second, 1, &made, 0, neededX, neededY);
}

// Without preferences the answer is radians, which also keeps OfferRadians silent.
int AngleUnit() {
  const DocumentPreferences* preferences = ActivePreferences();
  return preferences ? preferences->angleUnit : kAngleUnitRadians;
}

void MarkDirty(uint32_t mask) { InteractionServices().MarkCommandMaskDirty(mask); }

// A new coordinate system's axes carry their names ("x", "y") from the start.
GObj* CreateLabelledCoordinateSystem(int firstTrigonometric, uint32_t form, int secondTrigonometric, uint32_t flags,
                                     int selectNew, int recordUndo, double neededX, double neededY) {
  GObj* system = CreateCoordinateSystem(firstTrigonometric, form, secondTrigonometric, flags, selectNew, recordUndo,
                                        neededX, neededY);
  // The loop condition tests the system, so a failed creation skips the labels and null is
  // returned to the caller.
  for (int i = 0; system && i < 2; ++i)
    if (GObj* axis = ParentObjectAt(system, i)) EnsureLabelLevel(kLabelRequest, axis);
  return system;
}

// Starts from the installed record and replaces one operation, so the others keep working as
// installed. The operation takes both trigonometric flags before the grid form, while the creating
// function takes the form between them. Systems made this way are not selected but do record an
// undo step.
MarkServiceOps WithLabelledCoordinateSystems() {
  MarkServiceOps ops = InstalledMarkServiceOps();
  ops.CreateCoordinateSystem = [](int firstTrigonometric, int secondTrigonometric, int gridForm, double neededX,
                                  double neededY) {
    return CreateLabelledCoordinateSystem(firstTrigonometric, static_cast<uint32_t>(gridForm), secondTrigonometric, 0,
                                          0, 1, neededX, neededY);
  };
  return ops;
}

// A value object: a measurement or calculation that is not a compound genus.
bool IsValueObject(const GObj* object) {
  // The table check comes first because the genus is then used for lookups; an object whose genus
  // is outside the table is simply no value.
  return object && IsGenusInTable(object->genus) && ToU32(object->genus) < ToU32(Genus::kDistance) &&
         GenusIsA(object->genus, Genus::kMeasurement);
}
bool IsPathObject(const GObj* object) {
  return object && IsGenusInTable(object->genus) && GenusIsA(object->genus, Genus::kPath);
}
bool IsFunction(const GObj* object) {
  return object && IsGenusInTable(object->genus) && GenusIsA(object->genus, Genus::kFunction);
}

bool ObjectValue(const GObj* object, double* value) {
  // Succeeds only for a defined object whose class has the operation and whose value is finite.
  // *value may already have been written when the result is false, so a caller must set its own
  // fallback, as UpdatePlotValuePreview does.
  ObjectValueOp op = object ? GObjClassOf(object->classIndex).ObjectValue : nullptr;
  return object && object->defined && op && op(object, value) && std::isfinite(*value);
}

// Asks, when the axes became trigonometric in a sketch that measures angles in degrees, whether to switch
// to radians; Yes switches and recomputes every object.
void OfferRadians() {
  Sketch* sketch = CurrentSketch();
  if (!sketch || AngleUnit() == kAngleUnitRadians) return;
  if (!AskAlert(kAlertSwitchToRadians, 0, 0)) return;
  // The unit is switched before the recomputation, so that the objects are computed with radians.
  sketch->preferences.angleUnit = kAngleUnitRadians;
  RecomputeAllObjects(1);
}

void AxisPageTemplate(FieldDescriptor* fields) {
  fields[AxisPageField::kTrigonometric] = {kFieldRadioGroup, kFieldVisible | kFieldEnabled, {}, 1, 0};
}

// Load copies the axis state into the radio group and store applies it back; another direction
// leaves both untouched.
void AxisPageExchange(PropertyPageRecords* records, GObj* axis, int32_t direction) {
  FieldDescriptor& form = records->pages[PropertyPage::kAxis][AxisPageField::kTrigonometric];
  if (direction == PageExchange::kLoad) {
    form.value.integer = AxisGeometryOf(axis).trigonometric ? 1 : 0;
  } else if (direction == PageExchange::kStore) {
    const int trigonometric = form.value.integer ? 1 : 0;
    // The question follows only when SetAxisTrigonometric reports success and the new state is
    // trigonometric; switching back to plain numbers never asks.
    if (SetAxisTrigonometric(axis, trigonometric) && trigonometric) OfferRadians();
  }
}

// The grid-form tables by the current flags i = second + 2 x first: (first, second) after the change.
struct AxisFlags {
  int first, second;
};
// Index 0 is (0,0), 1 is (0,1), 2 is (1,0) and 3 is (1,1). Going to polar, the second flag takes
// the value of the first: (1,0), index 2, becomes (1,1).
constexpr AxisFlags kToPolar[4] = {{0, 0}, {0, 0}, {1, 1}, {1, 1}};
// Leaving polar keeps the first flag and clears the second: (1,1), index 3, becomes (1,0).
constexpr AxisFlags kFromPolar[4] = {{0, 0}, {0, 0}, {1, 0}, {1, 0}};
// On a polar grid the two flags move together: both set goes to none, and every other state goes
// to both.
constexpr AxisFlags kTogglePolar[4] = {{1, 1}, {1, 1}, {1, 1}, {0, 0}};
// On the other grids the first flag is toggled. The second is kept while the first turns on, (0,1)
// to (1,1), and cleared when it turns off, (1,1) to (0,0).
constexpr AxisFlags kToggleOther[4] = {{1, 0}, {1, 1}, {0, 0}, {0, 0}};

// --- Plot Points ---
int AcceptPlotPointsValue(GObj* object, int32_t, void* context) {
  auto* request = static_cast<PlotPointsRequest*>(context);
  // One measurement cannot fill both coordinates, and dropping it again on its own slot is refused
  // as well.
  return IsValueObject(object) && request->coordinates[0].measurement != object &&
                 request->coordinates[1].measurement != object
             ? 1
             : 0;
}
// The session's mode names the coordinate whose field has the focus; without one the drop fills the first
// slot without a measurement.
int DropPlotPointsValue(GObj* target, GObj*, int32_t mode, void* context, void*) {
  auto* request = static_cast<PlotPointsRequest*>(context);
  // With no focused field and both slots filled, the drop replaces the second coordinate.
  const int slot = mode == PlotDropMode::kFirstValue    ? 0
                   : mode == PlotDropMode::kSecondValue ? 1
                                                        : (request->coordinates[0].measurement ? 1 : 0);
  request->coordinates[slot].measurement = target;
  return 1;
}
int LeavePlotPointsTarget(GObj*, GObj*, int32_t, void*) {
  // Restores the status prompt when the pointer leaves a target.
  CommandHostServices().QueueStatusPrompt();
  return 0;
}
// A new plotted point shows its label when the sketch labels new points; an edited one keeps its label.
GObj* CreateLabelledPlottedPoint(const PlotPointsRequest& request, int angleUnit) {
  GObj* point = CreatePlottedPoint(request, angleUnit);
  if (point && !request.editing) RelabelShownPoint(point);
  return point;
}

// --- Plot Value ---
int AcceptPlotValueTarget(GObj* object, int32_t, void* context) {
  auto* request = static_cast<PlotValueRequest*>(context);
  // The path test comes first, so an object that is a path is never offered as the value. The path
  // or value already in the request is refused, as dropping it would change nothing.
  if (IsPathObject(object)) return object != request->path ? 1 : 0;
  return IsValueObject(object) && object != request->valueObject ? 1 : 0;
}
int DropPlotValueTarget(GObj* target, GObj*, int32_t, void* context, void*) {
  auto* request = static_cast<PlotValueRequest*>(context);
  if (IsPathObject(target)) {
    request->path = target;
  } else {
    request->valueObject = target;
  }
  // Both the domain text and the state of the OK button depend on the value and the path, so they
  // are worked out again after either one is replaced.
  UpdatePlotValuePreview(request);
  return 1;
}

// Builds the point in one of two forms. With a value object the parents are the value and then the
// path, and the point follows that value; with a typed number the path is the only parent and the
// number is stored in the object's data list.
GObj* CreatePlottedValueWithStatus(const PlotValueRequest& request, uint16_t* status) {
  if (!request.path) return nullptr;
  ListOffset parents = 0;
  ListOffset data = 0;
  ConstraintIndex method = Method::kPlottedValue;
  bool ok = true;
  if (request.valueObject) {
    ok = ListHeapAppend(&parents, request.valueObject->handle) && ListHeapAppend(&parents, request.path->handle);
  } else {
    method = Method::kPlottedStoredValue;
    uint32_t words[2];
    // The list holds 32-bit entries, so the 8-byte double is split into two words, copied bit for
    // bit; whatever reads them must join them in the same order.
    std::memcpy(words, &request.number, sizeof words);
    ok = ListHeapAppend(&data, words[0]) && ListHeapAppend(&data, words[1]) &&
         ListHeapAppend(&parents, request.path->handle);
  }
  // A failed append may leave either list partly built, so both are freed here; after this point
  // they are handed to NewGObj.
  if (!ok) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  return NewGObj(kShown, method, parents, nullptr, data, 1, 0, status);
}

// Fits the creation to the callback form that CreateGObjBatch calls; the index is ignored because
// CreatePlottedValue asks for a single object.
GObj* MakePlottedValue(int, void* context, uint16_t* status) {
  return CreatePlottedValueWithStatus(*static_cast<const PlotValueRequest*>(context), status);
}

// --- Plot Parametric Curve ---
int AcceptCurveFunction(GObj* object, int32_t, void* context) {
  auto* request = static_cast<PlotCurveRequest*>(context);
  // A function already in either slot is refused, so a drop cannot give both coordinates the same
  // function.
  return IsFunction(object) && object != request->first && object != request->second ? 1 : 0;
}
// The session's mode names the function whose window has the focus; without one the first empty one.
int DropCurveFunction(GObj* target, GObj*, int32_t mode, void* context, void*) {
  auto* request = static_cast<PlotCurveRequest*>(context);
  // Without a focused window, the drop goes to the second function as soon as the first is set,
  // replacing one already there.
  const int slot = mode == PlotDropMode::kCurveFirst    ? 0
                   : mode == PlotDropMode::kCurveSecond ? 1
                                                        : (request->first ? 1 : 0);
  (slot == 0 ? request->first : request->second) = target;
  return 1;
}

}  // namespace

// --- 26 ---
ResultCode DefineCoordinateSystemCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // Drops the two top bits, so that only the command's own value is compared and passed on.
  const uint32_t flags = parameter & kParameterMask;
  int made = 0;
  // Looks for an existing system without creating one, then asks whether a new one is wanted. On
  // No the existing system is shown if needed and marked again; on Yes, or when none was found, a
  // new one is made.
  if (GObj* current = FindMarkedObject(kGridSquare, 0, 0, 0, &made, 0, -1, -1)) {
    const int visible = CoordinateSystemAxesShown(current);
    if (!AskAlert(visible ? kAlertCoordinateSystemShown : kAlertCoordinateSystemHidden, 0, 0)) {
      // Despite the function's name, 1 as the second argument shows the system: ShowGridCommand
      // passes its show flag in the same place.
      if (!visible) SetCoordinateSystemHidden(current, 1);
      RenderServices().FlushSketchViews(0);
      if (CurrentCoordinateSystem() != current) MarkForTransform(MarkSlotIndex::kCoordinateSystem, current, nullptr, 0);
      return kResultOk;
    }
  }
  GObj* system = CreateLabelledCoordinateSystem(0, kGridSquare, 0, flags, 1, 1, -1, -1);
  if (!system) return kResultFailed;
  // The system itself leaves the selection whatever the flags are; with flags 0 everything else is
  // deselected too.
  if (system->nextSelected != kGObjUnlinked) DeselectGObj(system);
  if (flags == 0) DeselectAll();
  MarkDirty(kRefreshObjectList | kGridCategoryMask);
  return kResultOk;
}

// --- 27 ---
ResultCode ShowGridCommand(uint32_t parameter) {
  if (!CurrentSketch()) return kResultFailed;
  const uint32_t flags = parameter & kParameterMask;
  // Bit 0 asks for hiding and bit 1 chooses the axes rather than the grid: 0 shows the grid, 1
  // hides it, 2 shows the axes and 3 hides them.
  const int show = (flags & 1) ? 0 : 1;
  GObj* system = DefinedSystem();
  if (!system) system = FindOrCreateSystem(kGridSquare, 0, 0);
  if (!system) return kResultFailed;
  // Only what differs from the request changes: a system found with its axes shown still has its grid shown
  // when Show Grid asks for it.
  if (flags & 2) {
    SetCoordinateSystemHidden(system, show);
  } else {
    // Taken out of the selection before it is hidden, so that no hidden grid stays selected.
    if (!show) DeselectGObj(system);
    // Both sides are reduced to shown or not shown, so a repeated Show Grid or Hide Grid changes
    // nothing and records no undo step.
    if ((system->hiddenState == kShown) != (show != 0)) {
      HideShowGObj(system, show ? kShown : kHiddenByUser, 0);
      // The step is named as the menu named it, "Show Grid" or "Hide Grid": the axes stay as they were.
      std::u16string name = GroupString(kCommandTextGroup, kShowGridText + (show ? 0 : 1));
      // The menu text marks its keyboard letter with an ampersand, which must not appear in the
      // undo name.
      std::erase(name, u'&');
      // The undo record is given a chain of objects; clearing the link keeps leftovers of an
      // earlier chain out, so that the step covers this system alone.
      system->chainLink = nullptr;
      RecordObjectsUndoOfType({0, kUndoNoGenus, 0, name.c_str()}, show ? kUndoShow : kUndoHide, system, 0);
    }
  }
  MarkDirty(kRefreshObjectList);
  return kResultOk;
}

// --- 28 ---
ResultCode SnapPointsCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // A setting of the sketch rather than of an object: no undo step is recorded here, and the
  // document is marked as modified instead.
  sketch->snapPoints = sketch->snapPoints ? 0 : 1;
  if (SketchDocument* document = ActiveDocument()) SetDocumentModified(document, 1);
  MarkDirty(kDocumentCategoryMask | kGridCategoryMask);
  return kResultOk;
}

// --- 31 ---
ResultCode GridFormCommand(uint32_t parameter) {
  if (!CurrentSketch()) return kResultFailed;
  const uint32_t p = parameter & kParameterMask;
  // Values 0 to 2 name a grid form directly, 3 toggles the trigonometric axes, and anything above
  // is rejected.
  if (p > 3) return kResultFailed;
  const bool toggle = p == 3;
  // These are the values for a sketch without a defined system: a toggle then gives a rectangular
  // grid with the first axis trigonometric, and a plain form gives no trigonometric axes.
  uint32_t form = toggle ? kGridRectangular : p;
  AxisFlags flags{toggle ? 1 : 0, 0};
  bool becameTrigonometric = toggle;
  if (GObj* current = DefinedSystem()) {
    int first = 0, second = 0;
    const int wasTrigonometric = GetTrigonometricAxes(current, &first, &second);
    // Packs the flags into the index of the four tables: first 1 and second 0 give 2.
    const int i = second + 2 * first;
    const uint32_t currentForm = CoordinateSystemOf(current).gridForm;
    if (toggle) {
      form = currentForm;
      // The form stays and only the flags change. For example, a polar system with both axes
      // trigonometric has index 3 and goes to (0,0).
      flags = currentForm == kGridPolar ? kTogglePolar[i] : kToggleOther[i];
      becameTrigonometric = !wasTrigonometric;
    } else {
      // The flags are carried over unless the change enters or leaves the polar form; choosing the
      // form already in use keeps them as they are.
      flags = {first, second};
      if (form != currentForm) {
        if (form == kGridPolar) {
          flags = kToPolar[i];
        } else if (currentForm == kGridPolar) {
          flags = kFromPolar[i];
        }
      }
    }
  }
  // The lookup may return an existing system that still has its old form, so the form and flags
  // are applied to it explicitly.
  GObj* system = FindOrCreateSystem(form, flags.first, flags.second);
  if (system) ChangeCoordinateSystemForm(system, 0, form, flags.first, flags.second);
  // Set only by the toggle, so choosing a grid form never raises the question about radians.
  if (becameTrigonometric) OfferRadians();
  MarkDirty(kGridCategoryMask);
  return kResultOk;
}

// --- 78 ---
void ToggleDottedGridUndo(void* userData, int operation, UndoTemplateArgument* out) {
  // Undo and redo share one branch because the record holds the state to switch to and, after each
  // run, the state just left. If a hidden, undotted grid is to become dotted, the first run leaves
  // it dotted and shown with undotted and hidden in the record, and the next run swaps them back.
  auto* change = static_cast<DottedGridChange*>(userData);
  switch (operation) {
    case kUndoCallbackUndo:
    case kUndoCallbackRedo: {
      // The record keeps a handle rather than a pointer, so a system that is gone, or a handle
      // that now names another class, ends the step without touching memory.
      GObj* system = GObjOfHandle(change->system);
      if (!system || system->classIndex != ObjClass::kCoordinateSystem) return;
      CoordinateSystemGeometry& geometry = CoordinateSystemOf(system);
      const uint32_t dotted = geometry.dottedGrid;
      const int32_t hidden = system->hiddenState;
      geometry.dottedGrid = change->dotted;
      // The visibility travels with the style: the command asks for a shown grid, and undoing
      // hides it again if it was hidden before.
      if (hidden != change->hidden) HideShowGObj(system, change->hidden, 0);
      change->dotted = dotted;
      change->hidden = hidden;
      InvalidateObject(system);
      MarkDirty(kGridCategoryMask);
      return;
    }
    case kUndoCallbackDescribe:
      // "Change Grid Style".
      if (out) *out = {1, static_cast<uintptr_t>(kUndoNameGroup), kUndoChangeGridStyle};
      return;
    default:
      // Any other operation ends the life of the record, which belongs to the undo entry until
      // then.
      std::free(change);
      return;
  }
}

ResultCode DottedGridCommand(uint32_t parameter) {
  if (!CurrentSketch()) return kResultFailed;
  // Nothing is written to the system in this function beyond creating one when needed. The wanted
  // style and visibility go into the record, and ToggleDottedGridUndo applies them.
  GObj* system = FindOrCreateSystem(kGridSquare, 0, 0);
  if (!system) return kResultFailed;
  auto* change = static_cast<DottedGridChange*>(EngineAlloc(sizeof(DottedGridChange), 0));
  if (!change) {
    ShowAlert(kResultOutOfMemory, 0);
    return kResultOutOfMemory;
  }
  *change = {system->handle, (parameter & kParameterMask) ? 1u : 0u, kShown};
  if (!PushUndoCallback(ToggleDottedGridUndo, 1, change)) return kResultOutOfMemory;
  return kResultOk;
}

// --- 29 ---
void PlotPointsChanged(PlotPointsRequest* request, int angleUnit) {
  // The flag is read and cleared before the update, so that one press of the apply button makes
  // one point however often the dialog reports changes.
  const int32_t applyNow = request->applyNow;
  request->applyNow = 0;
  PlotPointsDialogChanged(request, angleUnit);
  if (applyNow != 1) return;
  CreateLabelledPlottedPoint(*request, angleUnit);
  // The slots are emptied after the point is made, so the next drop without a focused field starts
  // again with the first coordinate.
  request->coordinates[0].measurement = request->coordinates[1].measurement = nullptr;
}

ResultCode PlotPointsCommand(uint32_t parameter) {
  if ((parameter & kParameterMask) != 0 || !CurrentSketch()) return kResultFailed;
  GObj* current = DefinedSystem();
  PlotPointsRequest request;
  // The request starts in polar form only when a defined system has a polar grid; without a system
  // it starts as not polar.
  InitPlotPointsRequest(&request, current && CoordinateSystemOf(current).gridForm == kGridPolar, AngleUnit());
  RenderServices().FlushSketchViews(0);
  BeginDropTargetSession(AcceptPlotPointsValue, DropPlotPointsValue, LeavePlotPointsTarget, nullptr, &request);
  // The callback passes through an untyped pointer, so the compiler will not notice if its
  // parameters stop matching what this dialog kind calls.
  const bool ok =
      Host().RunDialogByKind(nullptr, reinterpret_cast<void*>(&PlotPointsChanged), kPlotPointsDialog, &request, 0);
  // The session holds a pointer to the local request, so it is closed on OK and on Cancel alike,
  // before the result is examined.
  CancelDropTargetSession();
  if (!ok) return kResultCancelled;
  // OK makes one more point from the final request, besides those already made through applyNow.
  return CreateLabelledPlottedPoint(request, AngleUnit()) ? kResultOk : kResultFailed;
}

// --- 30 ---
namespace {

std::u16string GroupText(int group, int index) {
  char16_t text[512] = {};
  LoadGroupString(group, index, text, 512);
  return text;
}

std::u16string PlotValueBoundText(double value, bool unbounded, int infinityText) {
  if (unbounded) return GroupText(kPropertyTextGroup, infinityText);
  // One decimal by default, none above 1000, and more for small values up to six. For 0.05 the
  // logarithm is about -1.3, so one digit is added and the text is 0.05; 12345 has no decimals and
  // 0 gives 0.0.
  int digits = 1;
  if (value != 0) {
    const double magnitude = std::log10(std::fabs(value));
    digits = magnitude > 3 ? 0 : std::min(6, 1 + (magnitude < 0 ? static_cast<int>(std::floor(-magnitude)) : 0));
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return std::u16string(text, text + std::strlen(text));
}

std::u16string FillPlotValueBounds(const std::u16string& pattern, const double domain[2], int ends, const GObj* path) {
  // A path without ends has no limit on either side, while a path with one end is open only at the
  // top.
  const bool noEnds = ends == PathEndCount::kClosed || ends == PathEndCount::kNoEnd;
  std::u16string fills[3] = {PlotValueBoundText(domain[0], noEnds, kMinusInfinityText),
                             PlotValueBoundText(domain[1], noEnds || ends == PathEndCount::kOneEnd, kInfinityText),
                             u""};
  int length = 0;
  // The cast is needed because asking for the text may give the path a label; PlotValueCommand
  // records such labels.
  const char16_t* name = path ? GetLabelText(const_cast<GObj*>(path), kLabelNumbered, &length) : nullptr;
  if (name && length > 0) fills[2].assign(name, static_cast<size_t>(length));
  std::u16string out = pattern;
  for (int i = 0; i < 3; ++i) {
    std::u16string text;
    // A text element: its quotes doubled inside.
    for (char16_t c : fills[i]) {
      text += c;
      if (c == u'\'') text += c;
    }
    // The pattern may use <%0> for the lower bound, <%1> for the upper and <%2> for the path's
    // name, in any order and repeatedly. A name such as A'B goes in as <T'A''B'>.
    const std::u16string placeholder = u"<%" + std::u16string(1, char16_t(u'0' + i)) + u">";
    for (size_t at = out.find(placeholder); at != std::u16string::npos; at = out.find(placeholder, at + 1))
      out.replace(at, placeholder.size(), u"<T'" + text + u"'>");
  }
  return out;
}

void SetPreviewText(PlotValueRequest* request, const std::u16string& text) {
  // The request owns its preview text. The old block is freed first, and an empty text or a failed
  // allocation leaves the pointer null.
  std::free(request->previewText);
  request->previewText = nullptr;
  if (text.empty()) return;
  auto* copy = static_cast<char16_t*>(EngineAlloc((text.size() + 1) * sizeof(char16_t), 0));
  if (!copy) return;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  request->previewText = copy;
}

}  // namespace

// Called once before the dialog opens, after drops and as the dialog's change callback, so it
// returns early when neither the value nor the path has changed.
void UpdatePlotValuePreview(PlotValueRequest* request) {
  double value = request->number;
  // A value object without a usable value is carried as infinity, which leads to the
  // undefined-value text below.
  if (request->valueObject && !ObjectValue(request->valueObject, &value))
    value = std::numeric_limits<double>::infinity();
  if (value == request->lastValue && request->path == request->lastPath) return;
  request->lastValue = value;
  request->lastPath = request->path;
  request->okState = kPlotValueOkEnabled;
  if (!request->path) {
    request->okState = kPlotValueOkDisabled;
    SetPreviewText(request, u"");
    return;
  }
  // Only a typed number outside the domain disables OK. A value object may change later, so it
  // stays allowed, and PlotValueOnPath asks before plotting it outside the domain.
  if (!request->valueObject && !ValueInPathDomain(value, request->path, nullptr))
    request->okState = kPlotValueOkDisabled;
  if (!std::isfinite(value)) {
    SetPreviewText(request, GroupText(kPropertyTextGroup, kUndefinedValueText));
    return;
  }
  const PathInterfaceRecord* ops = PathInterfaceOfObject(request->path);
  const int ends = ops && ops->PathEnds ? ops->PathEnds(request->path) : PathEndCount::kNoEnd;
  // A path without ends, or one that cannot report its domain, gets no text; OK keeps the state
  // set above.
  if (ends == PathEndCount::kClosed || ends == PathEndCount::kNoEnd || !ops->PointAtNormalisedParameter) {
    SetPreviewText(request, u"");
    return;
  }
  int status = 0;
  PointD pair{};
  // Called with a null second argument, the operation delivers the domain itself: x is the lower
  // bound and y the upper.
  ops->PointAtNormalisedParameter(request->path, nullptr, &status, &pair);
  const double domain[2] = {pair.x, pair.y};
  const bool inside = value >= domain[0] && value <= domain[1];
  SetPreviewText(request, FillPlotValueBounds(GroupText(kPropertyTextGroup, inside ? kDomainText : kOutsideDomainText),
                                              domain, ends, request->path));
}

GObj* CreatePlottedValue(const PlotValueRequest& request) {
  // The point is made as a batch of one, which gives it an undo step with its own label and a
  // rollback on failure. The cast only satisfies the untyped context, since MakePlottedValue reads
  // it as const.
  GObj* point = CreateGObjBatch(1, 0, 1, MakePlottedValue, RollbackCreatedObject,
                                const_cast<PlotValueRequest*>(&request), kPlottedValueUndoLabel);
  RelabelShownPoint(point);
  return point;
}

namespace {

ResultCode PlotValueOnPath(Sketch* sketch) {
  PlotValueRequest request{};
  request.number = 1.0;
  // NaN equals nothing, not even itself, so the first preview update is never skipped as
  // unchanged.
  request.lastValue = std::numeric_limits<double>::quiet_NaN();
  // The first value object and the first path in the selection win. The list can end with null or
  // with the unlinked marker, so both are tested.
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) {
    if (!request.valueObject && IsValueObject(o)) request.valueObject = o;
    if (!request.path && IsPathObject(o)) request.path = o;
  }
  if (!request.path) {
    // Finds a path when none is selected. The first pass takes the horizontal axis of an existing
    // system, else the first shown path of the sketch, else asks whether to create axes; the
    // second pass then creates the system and takes its axis.
    for (int pass = 0; pass < 2 && !request.path; ++pass) {
      int made = 0;
      // The pass number doubles as the create argument: 0 only looks and 1 may create.
      GObj* system = FindMarkedObject(kGridSquare, 0, 0, pass, &made, 0, -1, -1);
      if (system) {
        GObj* first = ParentObjectAt(system, 0);
        GObj* second = ParentObjectAt(system, 1);
        // The loop below accepts only a shown axis, so a system whose two axes are both hidden has
        // to be shown first.
        if (pass == 1 && first && second && first->hiddenState != kShown && second->hiddenState != kShown)
          SetCoordinateSystemHidden(system, 1);
        for (GObj* axis : {first, second}) {
          if (axis && !request.path && axis->classIndex == ObjClass::kAxis && AxisGeometryOf(axis).horizontal &&
              axis->defined && axis->hiddenState == kShown)
            request.path = axis;
        }
        // A system was found, so the search ends even if none of its axes qualified. The dialog
        // then opens without a path and with OK disabled until one is dropped.
        break;
      }
      if (pass == 0) {
        for (GObj* o = sketch->firstObject; o && !request.path; o = o->next)
          if (IsPathObject(o) && IsShownObject(o)) request.path = o;
        if (request.path) break;
        char16_t question[512] = {};
        LoadGroupString(kAlertTextGroup, kMissingAxisQuestion, question, 512);
        if (!Host().AskMessageWithAlertCaption(kMissingAxisTitle, question, HostServices::kButtonsYesNo))
          return kResultCancelled;
      }
    }
  }
  UpdatePlotValuePreview(&request);
  BeginDropTargetSession(AcceptPlotValueTarget, DropPlotValueTarget, nullptr, nullptr, &request);
  const bool ok =
      Host().RunDialogByKind(nullptr, reinterpret_cast<void*>(&UpdatePlotValuePreview), kPlotValueDialog, &request, 0);
  CancelDropTargetSession();
  // The preview text has served the dialog only and is freed on OK and on Cancel.
  std::free(request.previewText);
  request.previewText = nullptr;
  if (!ok || !request.path) return kResultCancelled;
  // A value outside the domain is still plotted when the user confirms it.
  if (!ValueInPathDomain(request.number, request.path, request.valueObject) &&
      !AskAlert(kAlertValueOutsideDomain, 0, 0))
    return kResultCancelled;
  return CreatePlottedValue(request) ? kResultOk : kResultFailed;
}

}  // namespace

ResultCode PlotValueCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  // The dialog names the value and the path it plots on, which may hand out labels: they go with the plotted
  // value's step, and back when nothing is plotted.
  LabelChangeRecorder labels;
  const ResultCode result = PlotValueOnPath(sketch);
  // The dialog's loop may have left another sketch current.
  CurrentSketchScope current(sketch);
  if (result != kResultOk) {
    labels.GiveBack();
  } else if (labels.MadeStep()) {
    // The labels join the newest undo entry, which is the plotted value's, so no other step may be
    // recorded between the creation and this call.
    labels.AddToLastUndoEntry();
  }
  return result;
}

// --- 79 ---
MfsNode* BuildEquationCaption(GObj* function) {
  if (!function) return nullptr;
  char16_t argument[8] = {};
  LoadGroupString(kPropertyTextGroup, kParametricArgumentText, argument, 8);
  int length = 0;
  const char16_t* label = GetLabelText(function, kLabelDerived, &length);
  const std::u16string name = label && length > 0 ? std::u16string(label, static_cast<size_t>(length)) : u"";
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  // The row is freed here when the heading fails. Otherwise the normalised tree is returned, and
  // callers must use that result because normalising may replace the root.
  if (!BuildFunctionHeading(name.c_str(), argument, PreferencesInForce().italicLabels != 0, false, row)) {
    FreeMfsNode(row);
    return nullptr;
  }
  return NormalizeMfsTree(row, nullptr);
}

int RunPlotCurveDialog(PlotCurveRequest* request) {
  // The drop session spans exactly the run of the dialog, so functions clicked meanwhile land in
  // the request. This dialog gets no change callback.
  BeginDropTargetSession(AcceptCurveFunction, DropCurveFunction, nullptr, nullptr, request);
  const bool ok = Host().RunDialogByKind(nullptr, nullptr, kPlotCurveDialog, request, 0);
  CancelDropTargetSession();
  return ok ? 1 : 0;
}

ResultCode PlotParametricCurveCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  bool anyFunction = false;
  // Only a shown function counts, since a hidden one could not be picked while the dialog is open.
  for (GObj* o = sketch->firstObject; o && !anyFunction; o = o->next) anyFunction = IsFunction(o) && IsShownObject(o);
  if (!anyFunction) {
    ShowAlert(kAlertMissingFunction, 0);
    return kResultFailed;
  }
  PlotCurveRequest request{};
  GObj* found[2] = {};
  int count = 0;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked && count < 2; o = o->nextSelected)
    if (IsFunction(o)) found[count++] = o;
  if (count == 2) {
    // With two functions selected, the one met later in the selection list becomes the first
    // coordinate. With one it fills the first slot, and with none both stay empty for the dialog.
    request.first = found[1];
    request.second = found[0];
  } else {
    request.first = found[0];
  }
  GObj* current = DefinedSystem();
  request.polar = current && CoordinateSystemOf(current).gridForm == kGridPolar ? 1 : 0;
  request.range[0] = EngineDefaultsRecord().parametricCurveRange[0];
  request.range[1] = EngineDefaultsRecord().parametricCurveRange[1];
  if (!RunPlotCurveDialog(&request)) return kResultCancelled;
  // A range entered backwards is turned round, so 5 to 2 becomes 2 to 5; an empty range or a
  // missing function ends the command without a plot.
  if (request.range[0] > request.range[1]) std::swap(request.range[0], request.range[1]);
  if (request.range[0] == request.range[1] || !request.first || !request.second) return kResultFailed;
  GObj* system = FindOrCreateSystem(request.polar ? kGridPolar : kGridSquare, 0, 0);
  if (!system) return kResultFailed;
  ListOffset parents = 0;
  // The order of the parents matters: first function, second function, then the system they are
  // plotted in.
  if (!ListHeapAppend(&parents, request.first->handle) || !ListHeapAppend(&parents, request.second->handle) ||
      !ListHeapAppend(&parents, system->handle)) {
    ListHeapFree(&parents);
    return kResultOutOfMemory;
  }
  uint16_t status = 0;
  GObj* plot = NewGObj(kShown, request.polar ? Method::kPolarParametricPlot : Method::kParametricPlot, parents, nullptr,
                       0, 1, 1, &status);
  if (!plot) return kResultFailed;
  // The range is written after the plot was created, so the plot has to be recomputed below before
  // it shows the chosen range.
  PlotGeometryOf(plot).rangeStart = request.range[0];
  PlotGeometryOf(plot).rangeEnd = request.range[1];
  DeselectAll();
  SelectGObj(plot);
  RecomputeAndInvalidate(plot);
  // The range becomes the starting range of the next curve, but only once a plot was made; the
  // record is copied first so that its other defaults survive.
  EngineDefaults defaults = EngineDefaultsRecord();
  defaults.parametricCurveRange[0] = request.range[0];
  defaults.parametricCurveRange[1] = request.range[1];
  InstallEngineDefaults(defaults);
  return kResultOk;
}

// --- registration ---
namespace {

CensusKindServiceOps WithCoordinateSystems() {
  CensusKindServiceOps ops = InstalledCensusKindServiceOps();
  // Reads the mark slot of the sketch passed in, not of the current one. Only a marked, defined
  // coordinate system counts, and the form is written only when the caller asks for it.
  ops.MarkedCoordinateSystem = [](const Sketch* sketch, int32_t* form) {
    if (!sketch) return 0;
    const MarkSlot& slot = sketch->markSlots[MarkSlotIndex::kCoordinateSystem];
    const GObj* system = slot.object;
    if (slot.state != kMarkSlotMarked || !system || system->classIndex != ObjClass::kCoordinateSystem ||
        !system->defined)
      return 0;
    if (form) *form = static_cast<int32_t>(CoordinateSystemOf(system).gridForm);
    return 1;
  };
  ops.BelongsToCoordinateSystem = [](const GObj* object) { return object && FindCoordinateSystem(object) ? 1 : 0; };
  // The service takes the value first and the parameter last, the reverse of the function it
  // calls.
  ops.ValueInPathDomain = [](const GObj* value, const GObj* path, double parameter) {
    return ValueInPathDomain(parameter, path, value);
  };
  return ops;
}

}  // namespace

// The members take effect as they are constructed and are released in reverse order, so the
// handlers are registered for as long as the scope lives. A new Graph command needs its registrar
// here.
struct GraphCommandsScope::Saved {
  CommandActionRegistrar define{CommandActionIndex::kDefineCoordinateSystem, DefineCoordinateSystemCommand};
  CommandActionRegistrar grid{CommandActionIndex::kGrid, ShowGridCommand};
  CommandActionRegistrar snap{CommandActionIndex::kSnap, SnapPointsCommand};
  CommandActionRegistrar plotPoints{CommandActionIndex::kPlotPoints, PlotPointsCommand};
  CommandActionRegistrar plotValue{CommandActionIndex::kPlotValue, PlotValueCommand};
  CommandActionRegistrar gridForm{CommandActionIndex::kGridForm, GridFormCommand};
  CommandActionRegistrar dotted{CommandActionIndex::kDottedGrid, DottedGridCommand};
  CommandActionRegistrar curve{CommandActionIndex::kPlotParametricCurve, PlotParametricCurveCommand};
  CensusKindServiceOpsInstaller census{WithCoordinateSystems()};
  MarkServiceOpsInstaller marks{WithLabelledCoordinateSystems()};
};

GraphCommandsScope::GraphCommandsScope() : saved_(std::make_unique<Saved>()) {}

// Defined here, where Saved is a complete type, because destroying the owned record requires it.
GraphCommandsScope::~GraphCommandsScope() = default;

PropertyPageRow AxisPageRow() { return {AxisPageField::kCount, AxisPageExchange, AxisPageTemplate, 0}; }
