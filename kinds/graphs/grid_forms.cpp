/*
 * Switches a coordinate system between polar, square and rectangular grids, sets the trigonometric
 * flag of its axes, reports the state of the grid menu commands and snaps a dragged point to the
 * grid. A change is first checked against the constructions of the axes, then written as the
 * wanted state into an undo record; the system itself changes when that record is exchanged with
 * it, so doing, undoing and redoing share one path. The menu state uses the same check in test
 * mode, and an axis that belongs to a system goes through the same record.
 */
#include "kinds/graphs/grid_forms.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/alerts.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"

namespace {

// The command categories a form or axis change refreshes: the graph commands and the edit commands.
constexpr int kGraphCommandCategory = 11;
constexpr int kEditCommandCategory = 1;
// The fade that flashes a hidden grid once: from the faintest level upwards.
constexpr int kFlashFadeMode = 0;
// The grid command texts: items of string group 1.
constexpr int kGridFormTextBase = 79;  // + parameter: "&Polar Grid", "&Square Grid", "&Rectangular Grid"
constexpr int kTrigonometricAxisText = 146;
constexpr int kTrigonometricAxesText = 147;
constexpr int kDottedGridText = 277;
// A dragged point snaps only to a grid point nearer than this, in pixels along each coordinate.
constexpr double kSnapReach = 100;

// Filled with two axes or with two nulls, so callers need to test only the first member.
struct Axes {
  GObj* first;
  GObj* second;
};

bool IsClass(const GObj* object, uint32_t classIndex) { return object && object->classIndex == classIndex; }

Axes AxesOf(const GObj* system) {
  GObj* first = ParentObjectAt(system, 0);
  GObj* second = ParentObjectAt(system, 1);
  if (!IsClass(first, ObjClass::kAxis) || !IsClass(second, ObjClass::kAxis)) return {nullptr, nullptr};
  return {first, second};
}

bool Is(const GObj* object, ConstraintIndex method) { return object && object->constraintIndex == method; }

// The unit point of an axis by origin and unit point, whatever its construction.
GObj* UnitPointOf(const GObj* axis) {
  // An axis by unit distance gives null here, which callers read as having no unit point to
  // rebind.
  if (!Is(axis, Method::kAxisByUnitPoint)) return nullptr;
  GObj* point = ParentObjectAt(axis, 1);
  return IsClass(point, ObjClass::kPoint) ? point : nullptr;
}

// Whether the unit point's first parent suits the construction: the square and rectangular unit points
// beside another unit point stand on a unit point at a distance from the origin, those across an axis on
// the axis.
bool FitsConstruction(const GObj* point, ConstraintIndex method) {
  // A rebind replaces the construction but keeps the parents, so the present first parent must
  // already be of the kind the new construction works from.
  const GObj* parent = ParentObjectAt(point, 0);
  if (method == Method::kUnitPointSquare || method == Method::kUnitPointRectangular)
    return IsClass(parent, ObjClass::kPoint) &&
           (Is(parent, Method::kUnitPointHorizontal) || Is(parent, Method::kUnitPointVertical));
  return IsClass(parent, ObjClass::kAxis);
}

// What a form change does to the vertical unit point.
struct PointChange {
  // Null means that the form changes without touching a point; the other members then have no
  // effect.
  GObj* point = nullptr;
  ConstraintIndex method{};
  int32_t hidden = kShown;
  uint32_t select = 0;
};

// Sets the change when the point exists and does not have the construction yet; false when it exists but
// cannot take the construction.
bool Rebind(GObj* point, ConstraintIndex method, int32_t hidden, uint32_t select, PointChange* change) {
  // A missing point counts as success with the change left empty, so a caller that cannot do
  // without the point has to test for it first.
  if (!point || point->constraintIndex == method) return true;
  if (!FitsConstruction(point, method)) return false;
  *change = {point, method, hidden, select};
  return true;
}

// Step 3 of a form change: whether the form is possible from the axes' constructions, and the unit point
// that changes with it.
bool FormPossible(const Axes& axes, uint32_t current, uint32_t form, PointChange* change) {
  // Keeping the form or going polar needs no particular construction, so a change of the
  // trigonometric flags alone passes here too.
  if (form == current || form == kGridPolar) return true;
  const GObj* first = axes.first;
  const GObj* second = axes.second;
  GObj* point = UnitPointOf(second);
  if (form == kGridSquare) {
    // With a unit circle the square form needs no change of any point, while the rectangular form
    // is refused below.
    if (Is(first, Method::kAxisOfUnitCircle)) return true;
    // Two unit distances keep their units: the form alone changes.
    if (Is(first, Method::kAxisByUnitDistance))
      return Rebind(point, Method::kUnitPointSquareOnAxes, kHiddenByConstruction, 0, change);
    // Here the square form needs a unit point on the second axis; the rectangular form below
    // accepts its absence and then changes the form alone.
    if (Is(first, Method::kAxisByUnitPoint))
      return point && Rebind(point, Method::kUnitPointSquare, kHiddenByConstruction, 0, change);
    return false;
  }
  if (form == kGridRectangular) {
    if (Is(first, Method::kAxisByUnitPoint)) return Rebind(point, Method::kUnitPointRectangular, kShown, 1, change);
    if (Is(first, Method::kAxisByUnitDistance))
      return Rebind(point, Method::kUnitPointRectangularOnAxes, kShown, 1, change);
    return false;
  }
  return false;
}

// The record keeps each double in two 32-bit words, copied bytewise so that neither alignment nor
// aliasing matters: x takes words 0 and 1 of the position, y words 2 and 3.
uint32_t StoreRecordDouble(uint32_t* words, double v) {
  std::memcpy(words, &v, sizeof v);
  return 0;
}
double LoadRecordDouble(const uint32_t* words) {
  double v = 0;
  std::memcpy(&v, words, sizeof v);
  return v;
}

void MarkGraphCommandsDirty() {
  InteractionServices().MarkCommandsDirty(kGraphCommandCategory);
  InteractionServices().MarkCommandsDirty(kEditCommandCategory);
}

bool IsPolar(uint32_t form) { return form == kGridPolar; }

// Shows a hidden system for one fade and hides it again, so that its new grid flashes once.
void FlashHiddenSystem(GObj* system) {
  // Ends in the hidden-by-user state whatever the state was before, so it suits only a system that
  // the user has hidden.
  HideShowGObj(system, kShown, 0);
  system->chainLink = nullptr;
  InteractionServices().AnimateObjectFade(system, kFlashFadeMode, 0);
  HideShowGObj(system, kHiddenByUser, 0);
}

// Exchanges the unit point's position, hidden state and construction with the record's, then places the
// point again and recomputes what depends on it.
void ExchangeUnitPoint(GObj* point, GridFormRecord* record) {
  PointGeometry& g = PointGeometryOf(point);
  // The stored position must be read before the next two lines overwrite it with the point's
  // current one.
  const PointD restored{LoadRecordDouble(record->position), LoadRecordDouble(record->position + 2)};
  StoreRecordDouble(record->position, g.position.x);
  StoreRecordDouble(record->position + 2, g.position.y);
  const int32_t hidden = static_cast<int32_t>(record->pointHidden);
  record->pointHidden = static_cast<uint32_t>(point->hiddenState);
  if (hidden != point->hiddenState) HideShowGObj(point, hidden, 0);
  const ConstraintIndex method{static_cast<ConstraintIndex>(record->pointMethod)};
  record->pointMethod = ToU32(point->constraintIndex);
  // The new construction has to be in place before the point is placed, since the recompute works
  // from it.
  point->constraintIndex = method;
  // A square unit point gets its place from its construction, so the stored position is used only
  // for the other constructions.
  if (method == Method::kUnitPointSquare || method == Method::kUnitPointSquareOnAxes) {
    RecomputeGObj(point, nullptr, 1);
  } else {
    SetPointPosition(point, restored.x, restored.y, 1, nullptr, 1);
    if (record->selectPoint == 1) {
      DeselectAll();
      SelectGObj(point);
      // Cleared after the first use, so that later undo and redo leave the user's selection alone.
      record->selectPoint = 0;
    }
  }
  RecomputeDependents(point);
}

bool ExchangeTrigonometric(GObj* axis, uint32_t* flag) {
  const uint32_t wanted = *flag;
  *flag = AxisGeometryOf(axis).trigonometric;
  if (!StoreAxisTrigonometric(axis, wanted != 0)) return false;
  // Invalidated on both sides of the relayout, so that the old and the new extent are both
  // redrawn.
  InvalidateObject(axis);
  RelayoutAxis(axis);
  InvalidateObject(axis);
  return true;
}

}  // namespace

GObj* CurrentCoordinateSystem() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return nullptr;
  const MarkSlot& slot = sketch->markSlots[MarkSlotIndex::kCoordinateSystem];
  if (slot.state != kMarkSlotMarked || !IsClass(slot.object, ObjClass::kCoordinateSystem)) return nullptr;
  return slot.object;
}

// The outputs, either of which may be null, get each axis's own flag, while the result depends on
// the form: polar needs both, the others look at the first only. With flags 1 and 0 the result is
// 0 for polar and 1 for square.
int GetTrigonometricAxes(const GObj* system, int* first, int* second) {
  const Axes axes = AxesOf(system);
  const int a = axes.first && AxisGeometryOf(axes.first).trigonometric ? 1 : 0;
  const int b = axes.second && AxisGeometryOf(axes.second).trigonometric ? 1 : 0;
  if (first) *first = a;
  if (second) *second = b;
  switch (CoordinateSystemOf(system).gridForm) {
    case kGridPolar:
      return a && b ? 1 : 0;
    case kGridSquare:
    case kGridRectangular:
      return a;
    default:
      return 0;
  }
}

// With test set, only tells whether the form is possible and changes nothing. Otherwise 1 also
// covers a request that matches the present state, for which no undo entry is made.
int ChangeCoordinateSystemForm(GObj* system, int test, uint32_t form, int firstTrig, int secondTrig) {
  if (!IsClass(system, ObjClass::kCoordinateSystem) || form > kGridRectangular) return 0;
  const CoordinateSystemGeometry& c = CoordinateSystemOf(system);
  if (test && form == c.gridForm) return 1;
  const Axes axes = AxesOf(system);
  if (!axes.first) return 0;
  int first = 0, second = 0;
  GetTrigonometricAxes(system, &first, &second);
  // Flags are compared as truth values, so a request of 5 against a stored 1 is no change.
  const bool changed = form != c.gridForm || (firstTrig != 0) != (first != 0) || (secondTrig != 0) != (second != 0);
  PointChange change;
  const bool possible = FormPossible(axes, c.gridForm, form, &change);
  if (test || !possible || !changed) return possible ? 1 : 0;

  // The record describes the state to reach, not the present one; the exchange puts the old state
  // in its place.
  GridFormRecord record{};
  record.system = system->handle;
  record.form = form;
  record.hiddenState = static_cast<uint32_t>(system->hiddenState);
  if (change.point) {
    // The present position goes in, so a point that turns from square to rectangular stays where
    // it was, but becomes shown and selected.
    const PointD at = PointGeometryOf(change.point).position;
    record.point = change.point->handle;
    StoreRecordDouble(record.position, at.x);
    StoreRecordDouble(record.position + 2, at.y);
    record.pointHidden = static_cast<uint32_t>(change.hidden);
    record.pointMethod = ToU32(change.method);
    record.selectPoint = change.select;
  }
  record.firstTrig = firstTrig ? 1 : 0;
  record.secondTrig = secondTrig ? 1 : 0;
  // Adding the form requires the undo types of the three grids to follow one another in the order
  // of the form values. A change of flags alone gets the axis type.
  const uint32_t type = form != c.gridForm ? kUndoPolarGrid + form : kUndoChangeAxis;
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({static_cast<uint16_t>(type), kUndoNoGenus, 0, nullptr}, 1, sizeof record, &cursor);
  if (!entry) {
    ShowAlert(kResultOutOfMemory, 0);
    return 0;
  }
  // The type takes the top byte and the size the lower 24 bits, so a type must stay below 256.
  const uint32_t header = type << 24 | static_cast<uint32_t>(sizeof record);
  std::memcpy(cursor, &header, sizeof header);
  std::memcpy(cursor + sizeof header, &record, sizeof record);
  CommitUndoEntry(entry, 1);
  return 1;
}

int SetAxisTrigonometric(GObj* axis, int trigonometric) {
  if (!IsClass(axis, ObjClass::kAxis)) return 0;
  if ((AxisGeometryOf(axis).trigonometric != 0) == (trigonometric != 0)) return 0;
  if (GObj* system = FindCoordinateSystem(axis)) {
    int first = 0, second = 0;
    GetTrigonometricAxes(system, &first, &second);
    (AxisGeometryOf(axis).horizontal ? first : second) = trigonometric ? 1 : 0;
    return ChangeCoordinateSystemForm(system, 0, CoordinateSystemOf(system).gridForm, first, second);
  }
  // An axis without a coordinate system is changed directly, with no undo entry.
  InvalidateObject(axis);
  if (!StoreAxisTrigonometric(axis, trigonometric != 0)) return 0;
  RelayoutAxis(axis);
  InvalidateObject(axis);
  uint32_t count = 0;
  const uint32_t* children = ListElements(axis->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(children[i]);
    if (!Is(child, Method::kCoordinateSystem)) continue;
    UpdateGridSteps(child);
    InvalidateObject(child);
  }
  return 1;
}

// The direction is ignored, because each run swaps the record with the live state. Going from
// square to polar, the payload holds polar before the run and square after it, so the next run
// goes back. An unusable payload or system is skipped with an ok result.
ResultCode ToggleGridFormUndo(int, uint32_t, uint32_t size, uint8_t* payload) {
  GridFormRecord record;
  if (size < sizeof record || !payload) return kResultOk;
  std::memcpy(&record, payload, sizeof record);
  GObj* system = GObjOfHandle(record.system);
  if (!IsClass(system, ObjClass::kCoordinateSystem) || record.form > kGridRectangular) return kResultOk;
  CoordinateSystemGeometry& c = CoordinateSystemOf(system);

  const uint32_t oldForm = c.gridForm;
  std::swap(c.gridForm, record.form);
  InvalidateObject(system);
  const int32_t hidden = static_cast<int32_t>(record.hiddenState);
  record.hiddenState = static_cast<uint32_t>(system->hiddenState);
  const bool hiddenChanged = hidden != system->hiddenState;
  if (hiddenChanged) {
    HideShowGObj(system, hidden, 0);
    InvalidateObject(system);
  }
  // Handle 0 stands for no point, as the record is zeroed before it is filled.
  if (GObj* point = record.point ? GObjOfHandle(record.point) : nullptr; IsClass(point, ObjClass::kPoint))
    ExchangeUnitPoint(point, &record);

  bool flagsChanged = false;
  const Axes axes = AxesOf(system);
  if (axes.first) {
    flagsChanged = ExchangeTrigonometric(axes.first, &record.firstTrig);
    // The call stands left of the "or" so that the second axis is exchanged even when the first
    // has already changed.
    flagsChanged = ExchangeTrigonometric(axes.second, &record.secondTrig) || flagsChanged;
  }
  if (oldForm != c.gridForm || flagsChanged) {
    MarkGraphCommandsDirty();
    UpdateGridSteps(system);
    InvalidateObject(system);
  }
  // With the system hidden by the user the new grid would go unseen, so a change to or from polar
  // flashes it. Square to rectangular does not, nor does a run that changed the hidden state.
  if (!hiddenChanged && system->hiddenState == kHiddenByUser && IsPolar(oldForm) != IsPolar(c.gridForm))
    FlashHiddenSystem(system);
  // Writing the swapped record back is what lets the next run reverse this one.
  std::memcpy(payload, &record, sizeof record);
  return kResultOk;
}

UndoRecordOps GridFormUndoOps() { return {ToggleGridFormUndo, nullptr}; }

// Returns whether the command is enabled and fills in its text, action, parameter and check mark.
int UpdateGridCommand(uint32_t p, GridCommandState* state) {
  *state = {};
  const bool sketch = CurrentSketch() != nullptr;
  GObj* system = CurrentCoordinateSystem();
  if (p >= kGridCommandDotted) {
    state->textIndex = kDottedGridText;
    state->action = kDottedGridAction;
    // The parameter is the value that running the command will set: 1 turns dots on, and 0
    // replaces it when they are already on.
    state->parameter = 1;
    if (system && CoordinateSystemOf(system).dottedGrid == 1) {
      state->checked = 1;
      state->parameter = 0;
    }
    return sketch ? 1 : 0;
  }
  if (p == kGridCommandTrigonometric) {
    state->textIndex =
        system && CoordinateSystemOf(system).gridForm == kGridPolar ? kTrigonometricAxesText : kTrigonometricAxisText;
    state->action = kGridFormAction;
    state->parameter = 3;
    state->checked = system && GetTrigonometricAxes(system, nullptr, nullptr) ? 1 : 0;
    return sketch ? 1 : 0;
  }
  // Guards the unsigned subtraction below, which would wrap for a smaller number.
  if (p < kGridCommandPolar) return 0;
  const uint32_t form = p - kGridCommandPolar;
  state->textIndex = static_cast<int>(p) + kGridFormTextBase;
  state->action = kGridFormAction;
  state->parameter = form;
  if (!system) return sketch ? 1 : 0;
  state->checked = CoordinateSystemOf(system).gridForm == form ? 1 : 0;
  int first = 0, second = 0;
  GetTrigonometricAxes(system, &first, &second);
  // The current form passes the test at once, so it shows both checked and enabled.
  return ChangeCoordinateSystemForm(system, 1, form, first, second);
}

int SnapDraggedPointToGrid(GObj* point) {
  GObj* system = CurrentCoordinateSystem();
  if (!system || !system->defined || !IsClass(point, ObjClass::kPoint) || point->constraintIndex != Method::kFree)
    return 0;
  // Unit points stay off the grid snap, even when free.
  if (IsGenusInTable(point->genus) && GenusIsA(point->genus, Genus::kUnitPoint)) return 0;
  PointD& at = PointGeometryOf(point).position;
  // Works on a copy, so a rejected snap leaves the point untouched.
  PointD snapped = at;
  SnapToGrid(system, &snapped);
  // Both offsets must be under the reach: 60 and 90 pixels snap, 60 and 120 do not. The negated
  // comparison also rejects a result that is not a number.
  if (!(std::fabs(snapped.x - at.x) < kSnapReach) || !(std::fabs(snapped.y - at.y) < kSnapReach)) return 0;
  at = snapped;
  RefreshPointBounds(point);
  return 1;
}
