// The command layer's construction actions: constructions by recipe and arc interiors, intersections, points
// on paths, coordinates and values of points, intersections of two paths, a picture cropped to a polygon, a
// function defined by a picture and the derivatives of functions. Each makes its objects in one creation step.
#include <memory>
#include <utility>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/measurement_display.h"
#include "calc/measurement_kinds.h"
#include "foundation/alerts.h"
#include "foundation/list_heap.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_layer_internal.h"
#include "interact/commands/command_slots.h"
#include "interact/commands/construction_recipes.h"
#include "interact/menus/selection_census.h"
#include "kinds/geometry/arcs.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/path_intersections.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"
#include "text/labels/labels.h"

namespace {

// One object to make: its method, parents and data words, the creation context its class takes over (or
// null) and whether it gets the next automatic label of its class.
struct Making {
  ConstraintIndex method;
  std::vector<GObj*> parents;
  std::vector<uint32_t> data;
  void* context = nullptr;
  bool freshLabel = false;
};

struct MakePlan {
  std::vector<Making> items;
  std::vector<GObj*> made;
  int contextsHandedOver = 0;  // creation contexts the factory took (it releases them itself on failure)
  std::unique_ptr<LabelChangeRecorder> labels;  // the labels as they were before the objects were made
};

GObj* MakeOne(int index, void* context, uint16_t* status) {
  auto* plan = static_cast<MakePlan*>(context);
  const Making& item = plan->items[static_cast<size_t>(index)];
  ListOffset parents = 0, data = 0;
  bool listed = true;
  for (GObj* parent : item.parents) listed = listed && ListHeapAppend(&parents, parent->handle);
  for (uint32_t word : item.data) listed = listed && ListHeapAppend(&data, word);
  if (!listed) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  if (item.context) ++plan->contextsHandedOver;
  GObj* object = NewGObj(kShown, item.method, parents, item.context, data, 1, 0, status);
  if (!object) return nullptr;
  plan->made.push_back(object);
  // Labelled before the batch computes it, so that its text shows the label from the start.
  if (item.freshLabel && *status == kCreatedNew) BuildObjectLabel(object, kLabelAutomatic, nullptr, 0, 0);
  return object;
}

void RollbackOne(int index, void* context, GObj* object, uint16_t status) {
  auto* plan = static_cast<MakePlan*>(context);
  std::erase(plan->made, object);
  RollbackCreatedObject(index, context, object, status);
}

// Makes the plan's objects in one creation step, selecting them (and hiding the first parent of each when
// asked, in the same step); false when nothing could be made.
bool MakeAll(MakePlan* plan, int hideFirstParents = 0, int32_t undoGenus = kUndoGenusFromSelection) {
  if (plan->items.empty()) return false;
  plan->labels = std::make_unique<LabelChangeRecorder>();
  return CreateGObjBatch(1, hideFirstParents, static_cast<uint16_t>(plan->items.size()), MakeOne, RollbackOne, plan,
                         undoGenus) != nullptr;
}

// The labels the action handed out after its objects were made join the action's undo step.
void RecordHandedOutLabels(MakePlan* plan) {
  if (plan->labels) plan->labels->AddToLastUndoEntry();
}

bool IsStraightLike(const GObj* object) {
  LineRecord line;
  int kind = 0;
  return object->classIndex != ObjClass::kCircle && GetStraightLine(object, &line, &kind, nullptr) != 0;
}

// --- 2: the intersections of a straight object with a circle or arc, or of two circles or arcs ---
ResultCode Intersections(uint32_t) {
  std::vector<GObj*> objects = SelectionInOrderMade();
  if (objects.size() != 2) return kResultFailed;
  if (!IsStraightLike(objects[0]) && IsStraightLike(objects[1])) std::swap(objects[0], objects[1]);
  GObj* first = objects[0];
  GObj* second = objects[1];
  const bool straight = IsStraightLike(first);
  CircleShape a{}, b{};
  if (!CircleShapeOf(second, &b) || (!straight && !CircleShapeOf(first, &a))) return kResultFailed;
  bool exists[2] = {false, false};  // side +1, side -1
  for (int i = 0; i < 2; ++i) {
    const int sign = i == 0 ? 1 : -1;
    PointD point{};
    if (straight) {
      LineRecord line;
      int kind = 0;
      double params[2];
      exists[i] =
          GetStraightLine(first, &line, &kind, nullptr) && IntersectLineCircle(line, b, kind, sign, &point, params);
    } else {
      exists[i] = IntersectCircles(a, b, sign, &point);
    }
  }
  // An arc running the other way exchanges the sides; two such arcs cancel.
  const bool reversed = (!straight && a.objectClass == static_cast<int>(ObjClass::kArc) && a.orientation < 0) !=
                        (b.objectClass == static_cast<int>(ObjClass::kArc) && b.orientation < 0);
  if (reversed) std::swap(exists[0], exists[1]);
  const ConstraintIndex code = straight ? Method::kFirstStraightCurveIntersection : Method::kFirstCurveIntersection;
  const ConstraintIndex other{ToU32(code) + 1};
  MakePlan plan;
  if (exists[0] == exists[1]) {
    plan.items.push_back({code, {first, second}, {}});
    plan.items.push_back({other, {first, second}, {}});
  } else {
    plan.items.push_back({exists[0] ? code : other, {first, second}, {}});
  }
  if (!MakeAll(&plan)) return kResultOutOfMemory;
  for (GObj* point : plan.made) RelabelShownPoint(point);
  RecordHandedOutLabels(&plan);
  return kResultOk;
}

// --- 3: a point at a random place on each selected path ---
ResultCode PointsOnPaths(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  MakePlan plan;
  for (GObj* path : SelectionInOrderMade()) {
    const PathInterfaceRecord* r = PathInterfaceOfObject(path);
    if (!r || !r->RandomPoint || r->ParamWords == 0 || r->ParamWords > kMaxParamWords) continue;
    uint32_t stored[kMaxParamWords] = {};
    double parameter = 0;
    PointD point{};
    const int view = sketch->hostView != nullptr ? 1 : 0;
    r->RandomPoint(path, view, view ? &sketch->windowRect : nullptr, stored, &parameter, &point);
    plan.items.push_back({Method::kPointOnPath, {path}, std::vector<uint32_t>(stored, stored + r->ParamWords)});
  }
  if (plan.items.empty()) return kResultFailed;
  if (!MakeAll(&plan)) return kResultOutOfMemory;
  for (GObj* point : plan.made) RelabelShownPoint(point);
  RecordHandedOutLabels(&plan);
  return kResultOk;
}

// Shows the labels of the new measurements' parents when the sketch labels measured objects.
void ShowMeasuredLabels(const std::vector<GObj*>& made) {
  const DocumentPreferences* preferences = ActivePreferences();
  if (!preferences || !preferences->autoLabelMeasured) return;
  for (GObj* measurement : made) ShowParentLabels(measurement);
}

bool IsPoint(const GObj* object) { return GenusIsA(EffectiveGenus(object), Genus::kPoint) != 0; }

// --- 66: the coordinates of each selected point as two measurements (0x4000 | 0 rectangular, | 1 polar) ---
ResultCode Coordinates(uint32_t parameter) {
  const bool polar = (parameter & 1) != 0;
  std::vector<GObj*> points;
  for (GObj* o : SelectionInOrderMade())
    if (IsPoint(o)) points.push_back(o);
  if (points.empty()) return kResultFailed;
  int made = 0;
  GObj* system = FindMarkedObject(polar ? 0 : 1, 0, 0, 1, &made, 0, 0, 0);
  if (!system) return kResultOutOfMemory;
  const ConstraintIndex x = polar ? Method::kMeasurePolarDistance : Method::kMeasureAbscissa;
  const ConstraintIndex y = polar ? Method::kMeasurePolarDirection : Method::kMeasureOrdinate;
  MakePlan plan;
  for (GObj* point : points) {
    plan.items.push_back({x, {point, system}, {}});
    plan.items.push_back({y, {point, system}, {}});
  }
  if (!MakeAll(&plan)) return kResultOutOfMemory;
  ShowMeasuredLabels(plan.made);
  RecordHandedOutLabels(&plan);
  return kResultOk;
}

// --- 67: the value of each selected point on a path ---
ResultCode ValueOfPoint(uint32_t) {
  MakePlan plan;
  for (GObj* o : SelectionInOrderMade()) {
    if (o->constraintIndex != Method::kPointOnPath) continue;
    GObj* path = ParentObjectAt(o, 0);
    if (path) plan.items.push_back({Method::kMeasurePositionOnPath, {o, path}, {}});
  }
  if (plan.items.empty()) return kResultFailed;
  if (!MakeAll(&plan)) return kResultOutOfMemory;
  for (GObj* measurement : plan.made) RecomputeGObj(measurement, nullptr, 0);
  ShowMeasuredLabels(plan.made);
  RecordHandedOutLabels(&plan);
  return kResultOk;
}

// --- 68: the intersections of two paths, as many as the census counted ---
ResultCode PathIntersections(uint32_t) {
  std::vector<GObj*> objects = SelectionInOrderMade();
  if (objects.size() != 2) return kResultFailed;
  const int count = FirstTwoIntersectionCount();
  GObj* const pair[2] = {objects[0], objects[1]};
  GObj* ordered[2] = {};
  if (count <= 0 || !OrderPathPairForIntersection(pair, ordered)) return kResultFailed;
  MakePlan plan;
  for (int i = 0; i < count; ++i)
    plan.items.push_back({Method::kPathIntersection, {ordered[0], ordered[1]}, {static_cast<uint32_t>(i)}});
  return MakeAll(&plan) ? kResultOk : kResultOutOfMemory;
}

bool IsPicture(const GObj* object) { return GenusIsA(EffectiveGenus(object), Genus::kPicture) != 0; }

// "Your selected picture does not currently intersect the selected polygon ..." (Yes/No).
constexpr ResultCode kAlertCropOutsidePicture = 440;
// "This picture's border is a solid rectangle ..." (Yes/No).
constexpr ResultCode kAlertSolidPictureBorder = 428;

// --- 75: the selected picture cropped to the selected polygon (parameter 1, or Shift held: no check) ---
ResultCode CropPictureToPolygon(uint32_t parameter) {
  std::vector<GObj*> objects = SelectionInOrderMade();
  if (objects.size() != 2) return kResultFailed;
  if (!IsPicture(objects[0])) std::swap(objects[0], objects[1]);
  GObj* picture = objects[0];
  GObj* polygon = objects[1];
  if (!IsPicture(picture) || !GenusIsA(EffectiveGenus(polygon), Genus::kPolygon)) return kResultFailed;
  // The crop exists only where both are defined and their bounds meet.
  const bool overlapping = picture->defined && polygon->defined && RectsOverlap(picture->bounds, polygon->bounds);
  const bool unchecked = (parameter & 1) != 0 || ShiftCommandState() != 0;
  if (!overlapping && !unchecked && !AskAlert(kAlertCropOutsidePicture, 0, 0)) return kResultCancelled;
  // The picture is the first parent: a crop that shows hides its source in the same step, so that only the
  // cropped part stays in view; a crop that does not show yet leaves the source as it is.
  MakePlan plan;
  plan.items.push_back({Method::kCroppedPicture, {picture, polygon}, {}});
  if (!MakeAll(&plan, overlapping ? 1 : 0,
               overlapping ? UndoGenusCode(Genus::kPicture, false) : kUndoGenusFromSelection))
    return kResultOutOfMemory;
  return kResultOk;
}

// --- 77: a function whose values are the heights of the selected picture in the marked coordinate system ---
ResultCode FunctionFromDrawing(uint32_t) {
  GObj* picture = nullptr;
  for (GObj* o : SelectionInOrderMade()) {
    if (IsPicture(o)) {
      picture = o;
      break;
    }
  }
  if (!picture) return kResultFailed;
  if (PictureServices().BorderIsSolidRectangle(picture) && !AskAlert(kAlertSolidPictureBorder, 0, 0))
    return kResultCancelled;
  int madeSystem = 0;
  GObj* system = FindMarkedObject(1, 0, 0, 1, &madeSystem, 0, 0, 0);
  if (!system) return kResultOutOfMemory;
  // A function of x defined by data: no typed definition, and the value format of a plain number (that of a
  // ratio).
  CalculationSpec spec{};
  if (!InitValueFormat(ValueKind::kRatio, &spec.format)) return kResultOutOfMemory;
  spec.kind = ExpressionKind::kYOfX;
  spec.format.expressionKind = spec.kind;
  MakePlan plan;
  plan.items.push_back({Method::kDataDefinedFunction, {picture, system}, {}, &spec, true});
  const bool made = MakeAll(&plan);
  if (plan.contextsHandedOver == 0) InitMeasurementDisplay(nullptr, &spec.format);
  return made ? kResultOk : kResultOutOfMemory;
}

// --- 51: the derivative of each selected function ---
ResultCode DefineDerivative(uint32_t) { return DefineDerivativeCommand(); }

}  // namespace

void RegisterConstructionActions(ActionRegistrations* out) {
  const std::pair<int, CommandAction> actions[] = {
      {CommandActionIndex::kRecipe, ConstructFromRecipe},
      {CommandActionIndex::kArcInterior, ArcInteriorCommand},
      {CommandActionIndex::kIntersections, Intersections},
      {CommandActionIndex::kPointOnPath, PointsOnPaths},
      {CommandActionIndex::kCoordinates, Coordinates},
      {CommandActionIndex::kValueOfPoint, ValueOfPoint},
      {CommandActionIndex::kPathIntersections, PathIntersections},
      {CommandActionIndex::kCropPicture, CropPictureToPolygon},
      {CommandActionIndex::kFunctionFromDrawing, FunctionFromDrawing},
      {CommandActionIndex::kDefineDerivative, DefineDerivative},
  };
  for (const auto& [index, action] : actions) out->push_back(std::make_unique<CommandActionRegistrar>(index, action));
}
