#include "interact/commands/locus_commands.h"

#include <algorithm>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/idle_tasks.h"
#include "interact/commands/command_actions.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/loci.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "text/labels/label_placement.h"

namespace {

// The command kind of Define Custom Transform, which asks for the search as the Locus item does.
constexpr int kDefineCustomTransformKind = 135;
// The search runs at this priority among the idle tasks, after the command refresh.
constexpr int32_t kLocusSearchPriority = 10;
// Texts of string group 1 the search gives the two items.
namespace LocusText {
enum : int {
  kLocus = 53,              // "Loc&us"
  kLocusDialog = 54,        // "Loc&us…"
  kFamilyOfFunctions = 55,  // "Family of F&unctions" (56 with the dialog)
  kFamilyOfPointLoci = 57,  // "Family of Loci" (58): loci drawn as dots
  kFamilyOfCurves = 59,     // "Family of C&urves" (60)
  kFamilyOfLoci = 61,       // "Family of Loci" (62): loci of other objects
  kDefineCustomTransform = 278,
};
}  // namespace LocusText
// The parameter of the Locus action when a number drives the locus.
constexpr uint32_t kNumberDriverMode = 2;
constexpr uint32_t kPointOnObjectMode = 1;

bool IsLocus(ConstraintIndex c) {
  return c == Method::kLocusAlongPath || c == Method::kLocusOverRange || c == Method::kTransformedPath;
}

// The search: its candidates, where it has got to and what it found, for the selection of one sketch as it
// stood when the search began.
struct LocusSearch {
  IdleTask task{};
  Sketch* sketch = nullptr;
  uint32_t stamp = 0;  // the sketch's change counter when the search began
  int locusSlot = kNoSlot;
  int transformSlot = kNoSlot;
  bool started = false;  // the candidates are collected
  bool settled = false;  // it ended with its answer for the sketch and stamp
  bool found = false;
  bool transformPossible = false;
  std::vector<GObjHandle> drivers, paths, traced;
  size_t nextDriver = 0;
  GObjHandle matchTraced = 0, matchPath = 0, matchDriver = 0;
};
LocusSearch gSearch;

void SetSlot(int slot, int kind, int text, int enabled, uint32_t parameter) {
  if (slot == kNoSlot || SlotKind(slot) != kind) return;
  SetSlotState(slot, text, enabled, enabled ? CommandActionIndex::kLocus : 0, parameter);
}
void SetLocusSlot(int text, int enabled, uint32_t parameter) {
  const int kind = SlotKind(gSearch.locusSlot);
  if (gSearch.locusSlot == kNoSlot || kind == kDefineCustomTransformKind) return;
  SetSlot(gSearch.locusSlot, kind, text, enabled, parameter);
}
void DisableTransformSlot() {
  const int slot = gSearch.transformSlot;
  if (slot == kNoSlot || SlotKind(slot) != kDefineCustomTransformKind) return;
  SetSlotState(slot, LocusText::kDefineCustomTransform, 0, 0, 0);
}

std::vector<GObj*> SelectedOldestFirst(const Sketch* sketch) {
  std::vector<GObj*> objects;
  for (GObj* o = sketch->selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) objects.push_back(o);
  std::reverse(objects.begin(), objects.end());
  return objects;
}

bool HasPathKind(const GObj* object) { return PathKindOfGenus(object->genus) != PathKind::kNone; }

// A locus whose samples are copies of a plot makes no family of its own.
bool TracesPlot(const GObj* object) {
  if (object->classIndex != ObjClass::kPlot || !IsLocus(object->constraintIndex)) return false;
  const GObj* traced = ParentObjectAt(object, 0);
  return traced && traced->classIndex == ObjClass::kPlot;
}

void CollectCandidates(const Sketch* sketch) {
  const std::vector<GObj*> selected = SelectedOldestFirst(sketch);
  const bool few = selected.size() <= 2;
  for (GObj* o : selected) {
    if (o->classIndex == ObjClass::kPoint) {
      gSearch.drivers.push_back(o->handle);
      if (few && o->constraintIndex == Method::kPointOnPath)
        if (GObj* path = ParentObjectAt(o, 0)) gSearch.paths.push_back(path->handle);
    } else if (o->classIndex == ObjClass::kCalculation) {
      if (few) {
        gSearch.drivers.push_back(o->handle);
      } else if (HasPathKind(o)) {
        gSearch.paths.push_back(o->handle);
      }
    } else if (!few && HasPathKind(o)) {
      gSearch.paths.push_back(o->handle);
    }
    const uint32_t kind = GObjClassOf(o->classIndex).SnapshotKind;
    if (kind != kNoSnapshotKind && kind != kTextSnapshotKind && !TracesPlot(o)) gSearch.traced.push_back(o->handle);
  }
}

// The Locus item for the match: the plain item, or the family the traced plot makes.
void ShowMatch(const GObj* traced, const GObj* path, const GObj* driver, bool number) {
  const uint32_t parameter = number ? kNumberDriverMode : 0;
  const int dialog = number ? 1 : 0;
  if (traced->classIndex != ObjClass::kPlot) {
    SetLocusSlot(number ? LocusText::kLocusDialog : LocusText::kLocus, 1, parameter);
    return;
  }
  const ConstraintIndex c = traced->constraintIndex;
  const PlotGeometry& g = PlotGeometryOf(traced);
  const bool sameLocus = ((c == Method::kLocusAlongPath || c == Method::kTransformedPath) &&
                          ParentObjectAt(traced, 1) == path && ParentObjectAt(traced, 2) == driver) ||
                         (c == Method::kLocusOverRange && ParentObjectAt(traced, 1) == driver);
  if (sameLocus) {
    SetLocusSlot(LocusText::kLocus, 0, parameter);
  } else if (IsLocus(c) && g.sampleClass != static_cast<int32_t>(ObjClass::kPoint)) {
    SetLocusSlot(LocusText::kFamilyOfLoci + dialog, 1, parameter);
  } else if (IsLocus(c) || c == Method::kParametricPlot || c == Method::kPolarParametricPlot) {
    SetLocusSlot((g.drawAsPoints ? LocusText::kFamilyOfPointLoci : LocusText::kFamilyOfCurves) + dialog, 1, parameter);
  } else if (c == Method::kFunctionPlot) {
    SetLocusSlot(LocusText::kFamilyOfFunctions + dialog, 1, parameter);
  } else {
    SetLocusSlot(number ? LocusText::kLocusDialog : LocusText::kLocus, 1, parameter);
  }
}

// Tries the next driver: 1 when a match ended the search.
bool TryNextDriver() {
  GObj* driver = GObjOfHandle(gSearch.drivers[gSearch.nextDriver++]);
  if (!driver) return false;
  const uint32_t stamp = MarkLocusDescendants(driver);
  const bool number = driver->classIndex != ObjClass::kPoint;
  for (GObjHandle t : gSearch.traced) {
    GObj* traced = GObjOfHandle(t);
    if (!traced || traced == driver || traced->visitMark != stamp) continue;
    GObj* path = nullptr;
    if (!number) {
      gSearch.transformPossible = true;
      for (GObjHandle p : gSearch.paths) {
        GObj* candidate = GObjOfHandle(p);
        if (candidate && candidate != driver && candidate->visitMark != stamp) {
          path = candidate;
          break;
        }
      }
      if (!path) return false;
    }
    gSearch.found = true;
    gSearch.matchTraced = traced->handle;
    gSearch.matchPath = path ? path->handle : 0;
    gSearch.matchDriver = driver->handle;
    ShowMatch(traced, path, driver, number);
    return true;
  }
  return false;
}

int LocusSearchStep(IdleTask*, int) {
  Sketch* active = ActiveSketch();
  if (!active) return 0;
  CurrentSketchScope scope(active);
  if (active != gSearch.sketch || active->changeCounter != gSearch.stamp) {
    gSearch.found = false;
    SetLocusSlot(LocusText::kLocus, 0, 0);
    DisableTransformSlot();
    return 0;
  }
  if (!gSearch.started) {
    gSearch.started = true;
    CollectCandidates(active);
    if (!gSearch.traced.empty()) return 1;
  } else if (gSearch.nextDriver < gSearch.drivers.size()) {
    if (TryNextDriver()) {
      gSearch.settled = true;
      return 0;
    }
    if (gSearch.nextDriver < gSearch.drivers.size()) return 1;
  }
  SetLocusSlot(LocusText::kLocus, 0, 0);
  if (!gSearch.transformPossible) DisableTransformSlot();
  gSearch.settled = true;
  return 0;
}

// The answer of a settled search of the sketch's selection as it stands, running a new one when there is none.
bool SearchAnswerFor(Sketch* sketch) {
  StartLocusSearch(0, kNoSlot);
  if (!gSearch.settled || gSearch.sketch != sketch || gSearch.stamp != sketch->changeCounter) {
    StartLocusSearch(1, kNoSlot);
    RunIdleTaskToCompletion(&gSearch.task);
  }
  return gSearch.settled && gSearch.found;
}

// Mode 1: the selected object that is not the point on an object (the first when both are), and that point.
bool PointOnObjectPair(Sketch* sketch, GObj** traced, GObj** driver) {
  const std::vector<GObj*> selected = SelectedOldestFirst(sketch);
  if (selected.size() != 2) return false;
  auto onObject = [](const GObj* o) { return o->constraintIndex == Method::kPointOnPath; };
  GObj* first = selected[1];  // the newest
  GObj* second = selected[0];
  if (!onObject(second)) std::swap(first, second);
  if (!onObject(second)) return false;
  *traced = first;
  *driver = second;
  return true;
}

struct SavedSelection {
  std::vector<GObjHandle> objects;  // the oldest first

  explicit SavedSelection(Sketch* sketch) {
    for (GObj* o : SelectedOldestFirst(sketch)) objects.push_back(o->handle);
  }
  void Restore() const {
    DeselectAll();
    for (GObjHandle h : objects)
      if (GObj* o = GObjOfHandle(h)) SelectGObj(o);
  }
};

CommandHostServiceOps LocusCheckOps() {
  CommandHostServiceOps ops = InstalledCommandHostServiceOps();
  ops.CheckLocusRelation = [](int, int slot) { StartLocusSearch(1, slot); };
  return ops;
}

}  // namespace

void StartLocusSearch(int start, int slot) {
  const bool transform = slot != kNoSlot && SlotKind(slot) == kDefineCustomTransformKind;
  Sketch* active = ActiveSketch();
  if (gSearch.task.active && start && active && active == gSearch.sketch && active->changeCounter == gSearch.stamp) {
    (transform ? gSearch.transformSlot : gSearch.locusSlot) = slot;
    return;
  }
  if (gSearch.task.active) RunIdleTaskToCompletion(&gSearch.task);
  if (!start) return;
  gSearch.sketch = active;
  gSearch.stamp = active ? active->changeCounter : 0;
  gSearch.locusSlot = transform ? kNoSlot : slot;
  gSearch.transformSlot = transform ? slot : kNoSlot;
  gSearch.started = gSearch.settled = gSearch.found = gSearch.transformPossible = false;
  gSearch.drivers.clear();
  gSearch.paths.clear();
  gSearch.traced.clear();
  gSearch.nextDriver = 0;
  gSearch.matchTraced = gSearch.matchPath = gSearch.matchDriver = 0;
  AddIdleTask(&gSearch.task, LocusSearchStep, kLocusSearchPriority);
}

int LocusSearchDone() {
  if (gSearch.task.active && !LocusSearchStep(&gSearch.task, 0)) RemoveIdleTask(&gSearch.task);
  return gSearch.found ? 1 : 0;
}

void DropLocusSearch() {
  if (gSearch.task.active) RemoveIdleTask(&gSearch.task);
  gSearch.sketch = nullptr;
  gSearch.stamp = 0;
}

int LocusSearchFoundTransform() { return gSearch.transformPossible ? 1 : 0; }

ResultCode ConstructLocusCommand(uint32_t mode) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  StartLocusSearch(0, kNoSlot);
  GObj *traced = nullptr, *path = nullptr, *driver = nullptr;
  if (mode == kPointOnObjectMode) {
    // The menu offers the mode for a point on an object alone too: without the object to trace, it says so.
    if (!PointOnObjectPair(sketch, &traced, &driver)) {
      ShowAlert(kAlertNoLocus, 0);
      return kResultOk;
    }
    path = ParentObjectAt(driver, 0);
  } else {
    if (!SearchAnswerFor(sketch)) {
      ShowAlert(kAlertNoLocus, 0);
      return kResultOk;
    }
    traced = GObjOfHandle(gSearch.matchTraced);
    path = GObjOfHandle(gSearch.matchPath);
    driver = GObjOfHandle(gSearch.matchDriver);
  }
  uint16_t status = kCreatedNew;
  GObj* locus = CreateLocus(path, 0, traced, driver, &status);
  if (!locus) return kResultOutOfMemory;
  RelabelShownPoint(locus);
  if (mode == kNumberDriverMode) {
    const SavedSelection saved(sketch);
    DeselectAll();
    SelectGObj(locus);
    const int ok = PropertiesSheetServices().RunPropertiesDialog(locus, kPlotPropertiesPage, 1, nullptr);
    saved.Restore();
    if (!ok) {
      if (status == kCreatedNew) {
        InvalidateObject(locus);
        DestroyGObj(locus, 1, 1);
      }
      return kResultOk;
    }
    RememberParameterRange(locus);
  }
  if (!CommitCreationUndo(status, locus, 1)) return kResultOutOfMemory;
  DeselectAll();
  SelectGObj(locus);
  InvalidateObject(locus);
  return kResultOk;
}

struct LocusCommandsScope::Saved {
  CommandActionRegistrar locus{CommandActionIndex::kLocus, ConstructLocusCommand};
  CommandHostServiceOpsInstaller check{LocusCheckOps()};
};

LocusCommandsScope::LocusCommandsScope() : saved_(std::make_unique<Saved>()) {}

LocusCommandsScope::~LocusCommandsScope() {
  if (gSearch.task.active) RemoveIdleTask(&gSearch.task);
  gSearch = {};
}
