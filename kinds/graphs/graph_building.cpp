/*
 * Builds coordinate systems and plotted points, shows or hides a system with its axes and points,
 * and checks values against a path's domain. CreateCoordinateSystem fills a CoordinateSystemPlan
 * from the selection and the default unit, then the batch calls CreateCoordinateSystemStep once
 * per missing object; the plan carries the progress from step to step, parents before children.
 * CreatePlottedPoint gets its system through FindMarkedObject and passes the extents the point
 * needs. Editing a plotted point goes through an undo record that SwapConstraintAndDataUndo
 * exchanges with the point's stored state.
 */
#include "kinds/graphs/graph_building.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/grid_forms.h"
#include "kinds/kind_support.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_records.h"

namespace {

constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kRadiansPerDegree = 0.017453292519943334;
constexpr double kFitMargin = 1.1;
constexpr double kMaxUnitRatio = 10.0;

bool IsPoint(const GObj* object) { return object->classIndex == ObjClass::kPoint; }

// An empty list and a failed one both come back as 0, so Make looks at the number of parents to
// tell them apart. A partly built list is freed before returning.
ListOffset HandleList(std::initializer_list<const GObj*> objects) {
  ListOffset list = 0;
  for (const GObj* o : objects) {
    if (!ListHeapAppend(&list, o->handle)) {
      ListHeapFree(&list);
      return 0;
    }
  }
  return list;
}

// Each double takes two consecutive list words, the layout that CreatePlottedPoint also writes.
ListOffset DoubleData(std::initializer_list<double> values) {
  ListOffset list = 0;
  for (double v : values) {
    uint32_t words[2];
    DoubleToWords(v, words);
    if (!ListHeapAppend(&list, words[0]) || !ListHeapAppend(&list, words[1])) {
      ListHeapFree(&list);
      return 0;
    }
  }
  return list;
}

// Takes over the data list: it is freed here when the parent list cannot be built, and otherwise
// handed to NewGObj together with the parents.
GObj* Make(int32_t hidden, ConstraintIndex method, std::initializer_list<const GObj*> parents, void* context,
           ListOffset data, uint16_t* status) {
  ListOffset list = parents.size() ? HandleList(parents) : 0;
  if (parents.size() && !list) {
    ListHeapFree(&data);
    return nullptr;
  }
  return NewGObj(hidden, method, list, context, data, 1, 0, status);
}

GObj* MakeAxis(CoordinateSystemPlan& plan, ConstraintIndex method, std::initializer_list<const GObj*> parents,
               uint32_t horizontal, int trigonometric, uint16_t* status) {
  AxisInitPair pair{horizontal, 0};
  GObj* axis = Make(kShown, method, parents, &pair, 0, status);
  if (axis) StoreAxisTrigonometric(axis, trigonometric != 0);
  (void)plan;
  return axis;
}

// The sketch's default unit: the distance unit in pixels, raised by tens to at least 10 pixels.
double DefaultUnit() {
  const DocumentPreferences* preferences = ActivePreferences();
  double unit = DistanceUnitPixelLength(preferences ? preferences->distanceUnit : 0);
  // A zero, negative or NaN unit would keep the loop below from ending, so it becomes 1 and then
  // 10. A unit of 2.5 pixels becomes 25.
  if (!(unit > 0) || !std::isfinite(unit)) unit = 1;
  while (unit < 10) unit *= 10;
  return unit;
}

// Fits the units so that the needed extents show in the window.
void FitUnits(CoordinateSystemPlan* plan, double neededX, double neededY) {
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  const Rect16& window = sketch->windowRect;
  if (window.right <= window.left || window.bottom <= window.top) return;
  // Half the window counts, because a new origin is placed at its centre. rx and ry are the units
  // visible on each side of it; one unit serves both directions, as the plan starts with equal
  // ones.
  const double w = (window.right - window.left) / 2.0, h = (window.bottom - window.top) / 2.0;
  const double u = plan->unitX;
  double rx = w / u, ry = h / u;
  // For a polar system neededX is a radius and is held against the half width alone; neededY plays
  // no part.
  if (plan->form == kGridPolar) {
    if (rx < neededX && neededX > 0) plan->unitX = plan->unitY = w / (neededX * kFitMargin);
    return;
  }
  if (rx >= neededX && ry >= neededY) return;
  // In an 800 by 600 window with unit 40, rx is 10 and ry 7.5. Needing 20 by 5 raises rx to 22,
  // the ratio stays below 10 and both units become 18.2. Needing 200 by 5 raises rx to 220, a
  // ratio of about 29, so the form turns rectangular with units of about 1.8 and 40.
  rx = std::max(rx, neededX * kFitMargin);
  ry = std::max(ry, neededY * kFitMargin);
  plan->unitX = w / rx;
  plan->unitY = h / ry;
  if (rx / ry > kMaxUnitRatio || ry / rx > kMaxUnitRatio) {
    plan->form = kGridRectangular;
  } else {
    plan->unitX = plan->unitY = std::min(plan->unitX, plan->unitY);
  }
}

// Must equal the number of objects CreateCoordinateSystemStep will make for this plan: two axes
// and the system, plus the origin and unit objects the selection did not supply. With nothing
// selected that is 6.
int CountSteps(const CoordinateSystemPlan& plan) {
  if (!plan.fromPoints) return 3;
  return 3 + (plan.origin ? 0 : 1) + (plan.firstUnit ? 0 : 1) + (plan.secondUnit ? 0 : 1);
}

// Makes a chain of the objects whose hidden state is not what the request asks.
struct HiddenChain {
  GObj* head = nullptr;
  GObj* tail = nullptr;
  int show;
  void Add(GObj* object) {
    if (!object) return;
    // Passes a hidden object when showing and a shown one when hiding; an object already in the
    // wanted state is left out.
    if ((object->hiddenState != kShown) != (show != 0)) return;
    // Linking an object a second time would cut or loop the chain, since it has a single
    // chainLink.
    for (GObj* o = head; o; o = o->chainLink)
      if (o == object) return;
    object->chainLink = nullptr;
    if (tail) {
      tail->chainLink = object;
    } else {
      head = object;
    }
    tail = object;
  }
};

bool IsUnitPointMethod(ConstraintIndex m) {
  return m == Method::kUnitPointHorizontal || m == Method::kUnitPointVertical || m == Method::kUnitPointSquare ||
         m == Method::kUnitPointRectangular || m == Method::kUnitPointSquareOnAxes ||
         m == Method::kUnitPointRectangularOnAxes;
}

// Answers the magnitude the window must cover, or -1 when the measurement has no finite value.
// CreateCoordinateSystem skips the fitting for a negative extent. The parent flag is set even
// then, because the measurement still becomes a parent of the point.
double PlotExtent(const PlotCoordinateSlot& slot, bool* parent) {
  *parent = slot.measurement != nullptr;
  if (!slot.measurement) return std::fabs(slot.number);
  double value = 0;
  ObjectValueOp op = GObjClassOf(slot.measurement->classIndex).ObjectValue;
  if (slot.measurement->defined && op && op(slot.measurement, &value) && std::isfinite(value)) return std::fabs(value);
  return -1;
}

}  // namespace

// Counts n from 0 among the points alone, or among the other objects alone, in selection order.
// The list may end in null or in the kGObjUnlinked marker, so both are tested.
GObj* NthSelectedOfKind(int n, int points) {
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) {
    if (IsPoint(o) != (points != 0)) continue;
    if (n-- == 0) return o;
  }
  return nullptr;
}

// Ignores the step number and makes the first object the plan still lacks. Objects taken from the
// selection fill their slots beforehand and are passed over. The order matters, since each object
// names earlier ones as parents; when one cannot be made its slot stays null and null is returned.
GObj* CreateCoordinateSystemStep(int, void* context, uint16_t* status) {
  auto& plan = *static_cast<CoordinateSystemPlan*>(context);
  *status = kCreatedNew;
  if (!plan.fromPoints) {
    if (!plan.firstAxis) {
      return plan.firstAxis =
                 MakeAxis(plan, Method::kAxisOfUnitCircle, {plan.circle}, 1, plan.firstTrigonometric, status);
    }
    if (!plan.secondAxis) {
      return plan.secondAxis =
                 MakeAxis(plan, Method::kAxisOfUnitCircle, {plan.circle}, 0, plan.secondTrigonometric, status);
    }
  } else {
    if (!plan.origin) {
      const Rect16& window = CurrentSketch()->windowRect;
      GObj* origin = Make(kShown, Method::kFree, {}, nullptr, 0, status);
      if (origin) {
        origin->genus = Genus::kOriginPoint;
        SetPointPosition(origin, (window.left + window.right) / 2.0, (window.top + window.bottom) / 2.0, 1, nullptr, 0);
      }
      return plan.origin = origin;
    }
    if (!plan.firstUnit) {
      return plan.firstUnit =
                 Make(kShown, Method::kUnitPointHorizontal, {plan.origin}, nullptr, DoubleData({plan.unitX}), status);
    }
    if (!plan.firstAxis) {
      return plan.firstAxis =
                 MakeAxis(plan, plan.firstUnitIsDistance ? Method::kAxisByUnitDistance : Method::kAxisByUnitPoint,
                          {plan.origin, plan.firstUnit}, 1, plan.firstTrigonometric, status);
    }
    // In a square system the second unit follows the first and is made hidden; in a rectangular
    // one it is shown. It hangs on the first axis when the first unit is a distance, as there is
    // no unit point to build it from.
    if (!plan.secondUnit) {
      const bool rectangular = plan.form == kGridRectangular;
      const int32_t hidden = rectangular ? kShown : kHiddenByConstruction;
      if (plan.firstUnitIsDistance) {
        return plan.secondUnit =
                   Make(hidden, rectangular ? Method::kUnitPointRectangularOnAxes : Method::kUnitPointSquareOnAxes,
                        {plan.firstAxis}, nullptr, DoubleData({plan.unitY}), status);
      }
      return plan.secondUnit = Make(hidden, rectangular ? Method::kUnitPointRectangular : Method::kUnitPointSquare,
                                    {plan.firstUnit}, nullptr, DoubleData({plan.unitY}), status);
    }
    if (!plan.secondAxis) {
      // The second unit may be a selected distance or a point made by the step above, so its class
      // chooses the method, not the plan's flags.
      return plan.secondAxis =
                 MakeAxis(plan, IsPoint(plan.secondUnit) ? Method::kAxisByUnitPoint : Method::kAxisByUnitDistance,
                          {plan.origin, plan.secondUnit}, 0, plan.secondTrigonometric, status);
    }
  }
  // The grid form is read this late from the plan, after FitUnits or a second distance may have
  // changed it to rectangular.
  if (!plan.system) {
    CoordinateSystemInitPair pair{plan.form, 0};
    plan.system = Make(kShown, Method::kCoordinateSystem, {plan.firstAxis, plan.secondAxis}, &pair, 0, status);
    if (plan.system) MarkForTransform(MarkSlotIndex::kCoordinateSystem, plan.system, nullptr, 0);
    return plan.system;
  }
  return nullptr;
}

GObj* CreateCoordinateSystem(int firstTrigonometric, uint32_t form, int secondTrigonometric, uint32_t flags,
                             int selectNew, int recordUndo, double neededX, double neededY) {
  if (!CurrentSketch()) return nullptr;
  CoordinateSystemPlan plan{};
  plan.form = form;
  plan.firstTrigonometric = firstTrigonometric;
  plan.secondTrigonometric = secondTrigonometric;
  plan.unitX = plan.unitY = DefaultUnit();
  // The units are fitted just for a system built from nothing. With any selected parent, or a
  // negative extent, the default unit stands.
  if (flags == 0 && neededX >= 0 && neededY >= 0) FitUnits(&plan, neededX, neededY);

  if (flags & kCoordinateFromCircle) {
    plan.circle = CurrentSketch()->selectionHead;
    if (!plan.circle || plan.circle == kGObjUnlinked) return nullptr;
  } else {
    plan.fromPoints = 1;
    if (flags & kCoordinateFromOrigin) plan.origin = NthSelectedOfKind(0, 1);
    // The origin is the selected point at position 0, so the unit point is the one at position 1.
    if (flags & kCoordinateFromUnitPoint) {
      plan.firstUnit = NthSelectedOfKind(1, 1);
    } else if (flags & kCoordinateFromDistance) {
      // With two distances selected, the one at position 0 is the second unit and the one at
      // position 1 the first.
      plan.firstUnit = NthSelectedOfKind((flags & kCoordinateFromSecondUnit) ? 1 : 0, 0);
      plan.firstUnitIsDistance = 1;
    }
    if (flags & kCoordinateFromSecondUnit) {
      plan.secondUnit = NthSelectedOfKind(0, 0);
      // Two separate distances give independent units, which a square grid cannot represent.
      if (flags & kCoordinateFromDistance) plan.form = kGridRectangular;
    }
    // A flag whose object the selection lacks builds nothing.
    if (((flags & kCoordinateFromOrigin) && !plan.origin) ||
        ((flags & (kCoordinateFromUnitPoint | kCoordinateFromDistance)) && !plan.firstUnit) ||
        ((flags & kCoordinateFromSecondUnit) && !plan.secondUnit))
      return nullptr;
  }
  GObj* made = CreateGObjBatch(selectNew, 0, static_cast<uint16_t>(CountSteps(plan)), CreateCoordinateSystemStep,
                               RollbackCreatedObject, &plan, recordUndo ? kCoordinateSystemUndoLabel : kNoUndoCommand);
  // The system is the last object of the plan, so any other class here means the batch did not
  // reach its end.
  if (!made || made->classIndex != ObjClass::kCoordinateSystem) return nullptr;
  made->lineStyle = 2;
  made->lineWeight = 0;
  MarkForTransform(MarkSlotIndex::kCoordinateSystem, made, nullptr, 0);
  return made;
}

// Answers 0 as soon as a shown child is neither an axis nor a unit point.
// SetCoordinateSystemHidden then leaves the point visible, because something else on the sketch
// still uses it.
int CoordinateSystemPointIsExclusive(const GObj* point) {
  uint32_t count = 0;
  const uint32_t* children = ListElements(point->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* child = GObjOfHandle(children[i]);
    if (!child) continue;
    if (child->classIndex == ObjClass::kAxis || child->hiddenState != kShown ||
        IsUnitPointMethod(child->constraintIndex))
      continue;
    return 0;
  }
  return 1;
}

// A shown system is enough; the axes are looked at when the system itself is hidden.
int CoordinateSystemAxesShown(const GObj* system) {
  if (system->hiddenState == kShown) return 1;
  const GObj* first = ParentObjectAt(system, 0);
  const GObj* second = ParentObjectAt(system, 1);
  return first && second && first->hiddenState == kShown && second->hiddenState == kShown ? 1 : 0;
}

// Gathers the system, its axes and their points into one chain, so that a single undo entry covers
// them. Hiding leaves out points with other visible uses, while showing brings them all back.
// Measured unit distances are not touched, as they are not points of the system.
ResultCode SetCoordinateSystemHidden(GObj* system, int show) {
  if (!system) return kResultFailed;
  HiddenChain chain;
  chain.show = show;
  chain.Add(system);
  for (int i = 0; i < 2; ++i) {
    GObj* axis = ParentObjectAt(system, i);
    if (!axis) continue;
    const bool byUnit =
        axis->constraintIndex == Method::kAxisByUnitPoint || axis->constraintIndex == Method::kAxisByUnitDistance;
    // Both axes stand on the same origin, so it is looked up through the first one. An axis made
    // from a circle has no origin point as its parent.
    if (i == 0 && byUnit) {
      GObj* origin = ParentObjectAt(axis, 0);
      if (origin && (show || CoordinateSystemPointIsExclusive(origin))) chain.Add(origin);
    }
    chain.Add(axis);
    if (axis->constraintIndex == Method::kAxisByUnitPoint) {
      GObj* unit = ParentObjectAt(axis, 1);
      if (unit && (show || CoordinateSystemPointIsExclusive(unit))) chain.Add(unit);
    }
  }
  // Everything is already in the wanted state, so no undo entry is made.
  if (!chain.head) return kResultOk;
  // The selection outside the chain comes back afterwards.
  std::vector<GObj*> selected;
  // The selection is copied first because it is a linked list running through the objects, and the
  // deselecting below takes it apart.
  for (GObj* o = CurrentSketch()->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) selected.push_back(o);
  for (GObj* o = chain.head; o; o = o->chainLink) DeselectGObj(o);
  const ResultCode result = RecordObjectsUndo(
      UndoLabel{static_cast<uint16_t>(show ? kUndoShow : kUndoHide), kUndoGenusFromSelection}, chain.head, 1);
  DeselectAll();
  // Goes backwards, so the former head is selected last. Objects that are now hidden or undefined
  // stay out of the selection.
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    GObj* o = *it;
    if (o->hiddenState == kShown && o->defined) SelectGObj(o);
  }
  return result;
}

// Replaces two entries of the table it is given and returns the rest unchanged. Systems made this
// way take nothing from the selection (flags 0), are not selected and do record undo. The service
// speaks of hidden while SetCoordinateSystemHidden takes show, hence the inversion.
MarkServiceOps GraphMarkServices(MarkServiceOps ops) {
  ops.CreateCoordinateSystem = [](int firstTrigonometric, int secondTrigonometric, int gridForm, double neededX,
                                  double neededY) {
    return CreateCoordinateSystem(firstTrigonometric, static_cast<uint32_t>(gridForm), secondTrigonometric, 0, 0, 1,
                                  neededX, neededY);
  };
  ops.SetCoordinateSystemHidden = [](GObj* system, int hidden) { SetCoordinateSystemHidden(system, hidden ? 0 : 1); };
  return ops;
}

// --- plotted points ---

void InitPlotPointsRequest(PlotPointsRequest* request, int polarSystem, int angleUnit) {
  *request = {};
  // Mode 0 is polar and 1 rectangular. The previous mode starts equal, so the first change notice
  // does not convert the starting numbers.
  request->mode = polarSystem ? 0 : 1;
  request->previousMode = request->mode;
  request->coordinates[0].number = 1.0;
  request->coordinates[1].number = 1.0;
  if (!request->mode) request->coordinates[1].number = angleUnit == 0 ? std::numbers::pi / 4 : 45.0;
}

void PlotPointsDialogChanged(PlotPointsRequest* request, int angleUnit) {
  PlotCoordinateSlot* s = request->coordinates;
  // Typed numbers are converted so that the point stays in place when the mode flips. With a
  // measurement in either slot nothing is converted, as its value cannot be rewritten.
  if (request->mode != request->previousMode && !s[0].measurement && !s[1].measurement) {
    if (request->mode == 1) {
      // Both inputs are read before the slots are overwritten; the cosine result replaces the
      // radius that the sine still needs.
      const double r = s[0].number;
      double theta = s[1].number;
      if (angleUnit != 0) theta *= kRadiansPerDegree;
      s[0].number = r * std::cos(theta);
      s[1].number = r * std::sin(theta);
    } else {
      const double x = s[0].number, y = s[1].number;
      double theta;
      if (x == 0) {
        theta = y < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
      } else {
        // The arctangent covers the right half plane alone, so the other quadrants are shifted:
        // (-1, 1) gives -45 + 180 = 135 degrees and (1, -1) gives -45 + 360 = 315. The case x = 0
        // is handled above to avoid the division.
        theta = std::atan(y / x);
        if (x < 0) {
          theta += std::numbers::pi;
        } else if (y < 0) {
          theta += 2 * std::numbers::pi;
        }
      }
      if (angleUnit != 0) theta *= kDegreesPerRadian;
      s[0].number = std::sqrt(x * x + y * y);
      s[1].number = theta;
    }
  }
  request->previousMode = request->mode;
  // The apply request works once: the flag is cleared and the measurements are dropped, so the
  // next point starts from typed numbers.
  if (request->applyNow == 1) {
    CreatePlottedPoint(*request, angleUnit);
    request->applyNow = 0;
    s[0].measurement = s[1].measurement = nullptr;
  }
}

// Works on a copy of the slots, so turning degrees into radians does not alter the numbers the
// request shows.
GObj* CreatePlottedPoint(const PlotPointsRequest& request, int angleUnit) {
  if (!CurrentSketch()) return nullptr;
  const bool polar = request.mode == 0;
  PlotCoordinateSlot coordinates[2] = {request.coordinates[0], request.coordinates[1]};
  if (polar && angleUnit != 0) coordinates[1].number *= kRadiansPerDegree;

  // Editing writes the new method and coordinates into an undo record instead of storing them in
  // the point here. Only the two numbers are used; measurements in the slots are not read.
  if (request.editing) {
    PlottedPointRecord record{request.editing->handle,
                              ToU32(polar ? Method::kPlottedPolarPoint : Method::kPlottedPoint),
                              {coordinates[0].number, coordinates[1].number}};
    uint8_t* cursor = nullptr;
    UndoEntry* entry = NewUndoEntry(UndoLabel{kUndoEditCoordinates, kUndoNoGenus}, 1, sizeof record, &cursor);
    if (!entry) return nullptr;
    WriteUndoRecordHeader(kUndoEditCoordinates, sizeof record, &cursor);
    std::memcpy(cursor, &record, sizeof record);
    CommitUndoEntry(entry, 1);
    return request.editing;
  }

  // These flags also pick the construction: a measured second coordinate adds 1, a measured first
  // one 2 and polar 4. A measured radius with a typed angle is therefore the plain method plus 6.
  bool fromValue[2];
  const double neededX = PlotExtent(coordinates[0], &fromValue[0]);
  const double neededY = PlotExtent(coordinates[1], &fromValue[1]);
  // The plotted-point constructions run in this order: stored or measured y, then x, then polar.
  const ConstraintIndex method{ToU32(Method::kPlottedPoint) + (fromValue[1] ? 1u : 0u) + (fromValue[0] ? 2u : 0u) +
                               (polar ? 4u : 0u)};
  int made = 0;
  GObj* system = FindMarkedObject(polar ? kGridPolar : kGridSquare, 0, 0, 1, &made, 0, neededX, neededY);
  if (!system) return nullptr;
  // Measured coordinates become parents and typed ones become data, each in coordinate order, with
  // the system as the last parent. A measured x with a typed y gives the parents {x, system} and
  // the two words of y.
  ListOffset parents = 0;
  ListOffset data = 0;
  bool ok = true;
  for (int i = 0; i < 2 && ok; ++i) {
    if (fromValue[i]) {
      ok = ListHeapAppend(&parents, coordinates[i].measurement->handle) != 0;
    } else {
      uint32_t words[2];
      DoubleToWords(coordinates[i].number, words);
      ok = ListHeapAppend(&data, words[0]) && ListHeapAppend(&data, words[1]);
    }
  }
  if (ok) ok = ListHeapAppend(&parents, system->handle) != 0;
  // Until NewGObj receives them the lists belong to this function, so a failed append must free
  // both.
  if (!ok) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  uint16_t status = 0;
  GObj* point = NewGObj(kShown, method, parents, nullptr, data, 1, 1, &status);
  if (!point) return nullptr;
  // The old selection is given up only once the new point exists.
  DeselectAll();
  RecomputeAndInvalidate(point);
  if (point->defined && point->hiddenState == kShown) SelectGObj(point);
  return point;
}

// Exchanges the record with the point's method and coordinates. Afterwards the payload holds the
// former state, so running the same function again reverses the change. A payload that is too
// short or a point that no longer exists is passed over as success.
ResultCode SwapConstraintAndDataUndo(int, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < sizeof(PlottedPointRecord)) return kResultOk;
  PlottedPointRecord record;
  std::memcpy(&record, payload, sizeof record);
  GObj* point = GObjOfHandle(record.point);
  if (!point) return kResultOk;
  uint32_t words[4];
  std::memcpy(words, record.coordinates, sizeof words);
  // The old words are read before the new ones are stored, and the method changes after both have
  // worked, so a failed read leaves the point as it was.
  uint32_t old[4] = {};
  if (!ReadDataWords(point, 4, old)) return kResultOutOfMemory;
  if (!StoreDataWords(point, words, 4)) return kResultOutOfMemory;
  const uint32_t constraint = ToU32(point->constraintIndex);
  point->constraintIndex = ConstraintIndex{record.constraint};
  record.constraint = constraint;
  std::memcpy(record.coordinates, old, sizeof old);
  std::memcpy(payload, &record, sizeof record);
  // Invalidated once before the recompute for the old position and again with it for the new one;
  // the dependents follow when the point has its new place.
  InvalidateObject(point);
  RecomputeAndInvalidate(point);
  RecomputeDependents(point);
  if (point->hiddenState == kShown && point->defined) SelectGObj(point);
  return kResultOk;
}

UndoRecordOps PlottedPointUndoOps() { return {SwapConstraintAndDataUndo, nullptr}; }

// A value object, when given, replaces the number passed in, and one that is undefined or not
// finite answers 0. A path that is closed or has no ends accepts any value.
int ValueInPathDomain(double value, const GObj* path, const GObj* valueObject) {
  if (valueObject) {
    ObjectValueOp op = GObjClassOf(valueObject->classIndex).ObjectValue;
    if (!valueObject->defined || !op || !op(valueObject, &value) || !std::isfinite(value)) return 0;
  }
  const PathInterfaceRecord* ops = path ? PathInterfaceOfObject(path) : nullptr;
  if (!ops) return 0;
  const int ends = ops->PathEnds ? ops->PathEnds(path) : PathEndCount::kNoEnd;
  if (ends == PathEndCount::kClosed || ends == PathEndCount::kNoEnd) return 1;
  if (!ops->PointAtNormalisedParameter) return 1;
  int status = 0;
  // Here the PointD is not a position: x holds the low end of the domain and y the high end, and
  // both ends count as inside.
  PointD domain{};
  ops->PointAtNormalisedParameter(path, nullptr, &status, &domain);
  return value >= domain.x && value <= domain.y ? 1 : 0;
}
