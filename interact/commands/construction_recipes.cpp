/*
 * Builds objects and measurements from the current selection by interpreting short byte recipes.
 * RunRecipe copies the selection into a list, lets the steps reorder, filter or extend it, and
 * hands one or more parent lists to MakeBatch, which makes the objects in one batch through
 * MakeRecipeObject. RecipeLength measures a recipe before it runs, so its switch and the one in
 * RunRecipe must agree on how many bytes a step takes. Arrangement steps change the selection
 * itself, and ConstructFromRecipeIn then groups the undo entries they leave. The Equations command
 * fills a RecipeBatch directly, while Arc Interior chooses between two recipe offsets.
 */
#include "interact/commands/construction_recipes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/list_heap.h"
#include "interact/menus/census_services.h"
#include "interact/tools/marker_points.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_groups.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/labels/label_undo.h"

namespace {

using namespace RecipeOp;

// G, M and C squeeze an index into one recipe byte; a value above 255 would silently lose its high
// bits, so what goes into the area has to fit in 0..255.
constexpr uint8_t G(GenusIndex genus) { return static_cast<uint8_t>(ToU32(genus)); }
constexpr uint8_t M(ConstraintIndex method) { return static_cast<uint8_t>(ToU32(method)); }
constexpr uint8_t C(uint32_t objectClass) { return static_cast<uint8_t>(objectClass); }

constexpr uint8_t kPointClass = C(ObjClass::kPoint);

// clang-format off
constexpr uint8_t kRecipes[kRecipeAreaSize] = {
    /*   0 */ kClassToFront, kPointClass, kEachGenus, G(Genus::kStraight), M(Method::kPerpendicularLine),
    /*   5 */ kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kPerpendicularLine),
    /*  10 */ kEachClass, C(ObjClass::kStraight), M(Method::kMidpoint),
    /*  13 */ kMake, M(Method::kCircleByCentreAndPoint),
    /*  15 */ kClassToFront, kPointClass, kEachGenus, G(Genus::kDistance), M(Method::kCircleByCentreAndRadius),
    /*  20 */ kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kCircleByCentreAndRadius),
    /*  25 */ kClassToFront, kPointClass, kEachGenus, G(Genus::kStraight), M(Method::kParallelLine),
    /*  30 */ kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kParallelLine),
    /*  35 */ kMake, M(Method::kAngleBisector),
    /*  37 */ kMake, M(Method::kPolygon),
    /*  39 */ kMake, M(Method::kStraightIntersection),
    /*  41 */ kEachClass, C(ObjClass::kCircle), M(Method::kCircleInterior),
    /*  44 */ kEachClass, C(ObjClass::kStraight), M(Method::kMeasureLength),
    /*  47 */ kClassToFront, kPointClass, kEachClass, C(ObjClass::kStraight), M(Method::kMeasureDistanceToLine),
    /*  52 */ kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kMeasureDistanceToLine),
    /*  57 */ kEachGenus, G(Genus::kPerimeteredInterior), M(Method::kMeasurePerimeter),
    /*  60 */ kEachGenus, G(Genus::kObject), M(Method::kMeasureCircumference),
    /*  63 */ kMake, M(Method::kMeasureAngle),
    /*  65 */ kEachGenus, G(Genus::kObject), M(Method::kMeasureArea),
    /*  68 */ kEachGenus, G(Genus::kObject), M(Method::kMeasureArcAngle),
    /*  71 */ kClassToFront, C(ObjClass::kCircle), kMake, M(Method::kMeasureArcAngle),
    /*  75 */ kEachGenus, G(Genus::kObject), M(Method::kMeasureArcLength),
    /*  78 */ kClassToFront, C(ObjClass::kCircle), kMake, M(Method::kMeasureArcLength),
    /*  82 */ kEachGenus, G(Genus::kObject), M(Method::kMeasureSlope),
    /*  85 */ kEachGenus, G(Genus::kObject), M(Method::kMeasureRadius),
    /*  88 */ kMake, M(Method::kMeasureRatio),
    /*  90 */ kAddSystem, kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kMeasureAbscissa),
    /*  96 */ kAddSystem, kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kMeasureOrdinate),
    /* 102 */ kMake, M(Method::kMeasureDistance),
    /* 104 */ kAddSystem, kEachClass, kPointClass, M(Method::kCoordinates),
    /* 108 */ kAddSystemWithUnits, kMake, M(Method::kPlottedPointValues),
    /* 111 */ kAddSystemWithUnits, kMake, M(Method::kPlottedPolarPointValues),
    /* 114 */ kAddSystem, kEachClass, kPointClass, M(Method::kPolarCoordinates),
    /* 118 */ kAddSystem, kEachGenus, G(Genus::kFunction), M(Method::kFunctionPlot),
    /* 122 */ kClassToFront, C(ObjClass::kCircle), kMake, M(Method::kArcOnCircle),
    /* 126 */ kMake, M(Method::kArcByCentre),
    /* 128 */ kMake, M(Method::kArcThroughPoints),
    /* 130 */ kEachGenus, G(Genus::kArc), M(Method::kArcSector),
    /* 133 */ kEachGenus, G(Genus::kArc), M(Method::kArcSegment),
    /* 136 */ kAddSystem, kMake, M(Method::kMeasureCoordinateDistance),
    /* 139 */ kAddSystem, kEachGenus, G(Genus::kStraight), M(Method::kMeasureCoordinateSlope),
    /* 143 */ kEachClass, C(ObjClass::kIteratedImage), M(Method::kTerminalPoint),
    /* 146 */ kMake, M(Method::kTable),
    /* 148 */ kClassToFront, C(ObjClass::kStraight), kMake, M(Method::kPerimeterIntersection),
    /* 152 */ kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kMeasurePositionOnPath),
    /* 157 */ kGenusToFront, G(Genus::kMeasurement), kEachGenusInDomain, G(Genus::kMeasurement),
              M(Method::kPlottedValue),
    /* 162 */ kGenusToFront, G(Genus::kMeasurement), kEachGenusInDomain, G(Genus::kPath), M(Method::kPlottedValue),
    /* 167 */ kDrop, G(Genus::kPoint), kArrangeAngle, 63,
    /* 171 */ kDrop, G(Genus::kPoint), kArrangeAngle, 35,
    /* 175 */ kEachClass, C(ObjClass::kAngleMarker), M(Method::kMeasureMarkedAngle),
    /* 178 */ kAddSystem, kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kMeasurePolarDistance),
    /* 184 */ kAddSystem, kClassToFront, kPointClass, kEachClass, kPointClass, M(Method::kMeasurePolarDirection),
    /* 190 */ 0, 0,
};
// clang-format on
static_assert(kRecipes[RecipeOffset::kArcSectors + 2] == M(Method::kArcSector));
// The named offsets are plain numbers in the header, so inserting or resizing a recipe ahead of
// them would shift what they point at; the check finds the method two bytes after the offset, past
// the step and its genus.
static_assert(kRecipes[RecipeOffset::kArcSegments + 2] == M(Method::kArcSegment));

// Arrangements a run may chain before its recipe makes something.
constexpr int kArrangementLimit = 4;

// "That value is currently outside the plottable domain of that object." and its two plural forms.
constexpr ResultCode kAlertValueOutsideDomain = 152;
constexpr ResultCode kAlertValueOutsideEveryPath = 153;
constexpr ResultCode kAlertValuesOutsidePath = 154;

int gArcInteriorSectors = 1;

bool IsOfGenus(const GObj* object, uint8_t genus) { return GenusIsA(EffectiveGenus(object), GenusIndex{genus}) != 0; }

// Moves the first element that matches to the front, the elements before it shifting back by one.
template <typename Match>
void MoveFirstToFront(std::vector<GObj*>* list, Match match) {
  // With points as the match, [s, P, Q] becomes [P, s, Q]; a list without a match is left as it
  // is.
  for (size_t i = 0; i < list->size(); ++i) {
    if (!match((*list)[i])) continue;
    GObj* found = (*list)[i];
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
    list->insert(list->begin(), found);
    return;
  }
}

// One object to make per entry: its parents; the method of each entry when the entries differ in it.
struct RecipeBatch {
  ConstraintIndex method;
  std::vector<std::vector<GObj*>> parents;
  // Either empty or as long as parents, since both are read with the same index.
  std::vector<ConstraintIndex> methods;
};

// The list for the i-th of several matches: the first match's place holds match i, the other matches go.
std::vector<GObj*> Substituted(const std::vector<GObj*>& list, const std::vector<size_t>& matches, size_t i) {
  std::vector<GObj*> out;
  for (size_t j = 0; j < list.size(); ++j) {
    // For list [P, s, Q] with matches {0, 2} and i = 1, place 0 takes Q, s is copied and place 2
    // is dropped, which gives [Q, s].
    if (j == matches.front()) {
      out.push_back(list[matches[i]]);
    } else if (std::find(matches.begin(), matches.end(), j) == matches.end()) {
      out.push_back(list[j]);
    }
  }
  return out;
}

// Creation callback for CreateGObjBatch: the index picks the entry of the RecipeBatch passed as
// context. The parents go into a list-heap list as handles, in the order the recipe left them. A
// failed append frees the partly built list and returns null.
GObj* MakeRecipeObject(int index, void* context, uint16_t* status) {
  const auto* batch = static_cast<const RecipeBatch*>(context);
  ListOffset parents = 0;
  for (GObj* parent : batch->parents[static_cast<size_t>(index)]) {
    if (!ListHeapAppend(&parents, parent->handle)) {
      ListHeapFree(&parents);
      return nullptr;
    }
  }
  const ConstraintIndex method = batch->methods.empty() ? batch->method : batch->methods[static_cast<size_t>(index)];
  GObj* object = NewGObj(kShown, method, parents, nullptr, 0, 1, 0, status);
  if (!object || *status != kCreatedNew) return object;
  const DocumentPreferences* preferences = ActivePreferences();
  const GenusIndex genus = EffectiveGenus(object);
  if (preferences && preferences->autoLabelMeasured &&
      (GenusIsA(genus, Genus::kAnalyticMeasure) || GenusIsA(genus, Genus::kMeasurement)))
    ShowParentLabels(object);
  RelabelShownPoint(object);
  return object;
}

// Whether the value (the list's first element) lies in the domain of the path (its second).
bool InDomain(const std::vector<GObj*>& list) {
  // The value has to stand first and the path second, which the kGenusToFront step of the plotting
  // recipes prepares. With fewer than two elements there is no pair to test and the list passes.
  return list.size() < 2 || CensusKindServices().ValueInPathDomain(list[0], list[1], 0.0) != 0;
}

// The plot-value check: asks before values that lie outside their paths are plotted; false when the user
// answers No.
bool PlotAnyway(const std::vector<GObj*>& list, const std::vector<size_t>& matches) {
  if (matches.size() <= 1) return InDomain(list) || AskAlert(kAlertValueOutsideDomain, 0, 0);
  // One pair inside its domain is enough to go on without asking, and the objects for the other
  // pairs are then made as well. matches starts at 1 for [v, p1, p2] and at 0 for [v1, v2, p],
  // which selects the wording of the question.
  for (size_t i = 0; i < matches.size(); ++i)
    if (InDomain(Substituted(list, matches, i))) return true;
  // One value and several paths, or several values and one path.
  return AskAlert(matches.front() == 1 ? kAlertValueOutsideEveryPath : kAlertValuesOutsidePath, 0, 0) != 0;
}

ResultCode MakeBatch(RecipeBatch batch) {
  // The batch count is passed on as a 16-bit number, so 65,535 entries are the limit; 65,536 would
  // be cut to 0.
  if (batch.parents.empty() || batch.parents.size() > 0xFFFF) return kResultFailed;
  // The labels the new objects hand out to their parents belong to the same undo step.
  LabelChangeRecorder labels;
  if (!CreateGObjBatch(1, 0, static_cast<uint16_t>(batch.parents.size()), MakeRecipeObject, RollbackCreatedObject,
                       &batch, kUndoGenusFromSelection))
    return kResultOutOfMemory;
  // The recorder has to exist before the batch runs in order to see its label changes, and they
  // are added afterwards because the entry they join is the one the batch leaves.
  labels.AddToLastUndoEntry();
  return kResultOk;
}

ResultCode MakeFromList(ConstraintIndex method, std::vector<std::vector<GObj*>> parents) {
  return MakeBatch(RecipeBatch{method, std::move(parents), {}});
}

// The first two values as the extents a new coordinate system should show (both 0 unless they are defined
// measurements with finite values).
void ValueExtents(const std::vector<GObj*>& list, double* x, double* y) {
  *x = *y = 0;
  // The results are zeroed first, so the early returns below leave 0, 0. One unusable value drops
  // both, and signs are ignored: values -3 and 5 give the extents 3 and 5.
  double values[2] = {};
  if (list.size() < 2) return;
  for (int i = 0; i < 2; ++i) {
    const GObj* o = list[static_cast<size_t>(i)];
    const GObjClass& row = GObjClassOf(o->classIndex);
    if (!o->defined || !IsOfGenus(o, G(Genus::kMeasurement)) || !row.ObjectValue || !row.ObjectValue(o, &values[i]) ||
        !std::isfinite(values[i]))
      return;
  }
  *x = std::fabs(values[0]);
  *y = std::fabs(values[1]);
}

}  // namespace

const uint8_t* RecipeArea() { return kRecipes; }

// Walks the steps as RunRecipe does, but without running them. At offset 90 the system step takes
// 1 byte, the class step 2 and the ending step 3, so the length is 6.
uint32_t RecipeLength(uint32_t offset) {
  uint32_t at = offset;
  while (at < kRecipeAreaSize) {
    uint32_t operands = 0;
    bool ends = false;
    switch (kRecipes[at]) {
      case kMake:
      case kArrangeAngle:
        operands = 1;
        ends = true;
        break;
      case kClassToFront:
      case kGenusToFront:
      case kDrop:
        operands = 1;
        break;
      case kEachClass:
      case kEachGenus:
      case kEachGenusInDomain:
        operands = 2;
        ends = true;
        break;
      default:
        break;
    }
    at += 1 + operands;
    // A step whose operands cross the end makes the recipe unusable: at offset 191 a kMake would
    // need byte 192, so at becomes 193 and the length is 0.
    if (at > kRecipeAreaSize) return 0;
    if (ends) return at - offset;
  }
  return 0;
}

ResultCode ConstructFromRecipe(uint32_t parameter) { return ConstructFromRecipeIn(parameter, RecipeSystem{1, 0, 0}); }

namespace {

// Runs the recipe; *arranged is set to the log's depth before the first arrangement of the selection, which
// may make points of its own.
ResultCode RunRecipe(uint32_t parameter, RecipeSystem recipeSystem, std::optional<uint32_t>* arranged) {
  uint32_t at = parameter & kRecipeOffsetMask;
  // The length test lets the loop below read operands without bounds checks. It covers the bytes
  // up to the ending step, so a recipe reached through kArrangeAngle is tested again at the jump.
  if (!CurrentSketch() || at >= kRecipeAreaSize || RecipeLength(at) == 0) return kResultFailed;
  std::vector<GObj*> list = SelectionInOrderMade();
  int arrangements = 0;
  for (;;) {
    const uint8_t op = kRecipes[at];
    switch (op) {
      case kMake:
        return MakeFromList(ConstraintIndex{kRecipes[at + 1]}, {list});
      case kClassToFront: {
        const uint32_t objectClass = kRecipes[at + 1];
        MoveFirstToFront(&list, [objectClass](const GObj* o) { return o->classIndex == objectClass; });
        at += 2;
        break;
      }
      case kGenusToFront: {
        const uint8_t genus = kRecipes[at + 1];
        MoveFirstToFront(&list, [genus](const GObj* o) { return IsOfGenus(o, genus); });
        at += 2;
        break;
      }
      case kDrop: {
        const uint8_t genus = kRecipes[at + 1];
        std::erase_if(list, [genus](GObj* o) {
          if (!IsOfGenus(o, genus)) return false;
          // The object leaves the selection too, because the arrangement step works on the
          // selection and then reads the list from it again.
          DeselectGObj(o);
          return true;
        });
        at += 2;
        break;
      }
      case kAddSystem:
      case kAddSystemWithUnits: {
        double x = 0, y = 0;
        if (op == kAddSystemWithUnits) ValueExtents(list, &x, &y);
        int made = 0;
        GObj* system = FindMarkedObject(recipeSystem.gridForm, recipeSystem.firstTrigonometric,
                                        recipeSystem.secondTrigonometric, 1, &made, 0, x, y);
        if (!system) return kResultFailed;
        // Appended last, so the system follows the selected objects in the parent list, as in [P,
        // system] for one point.
        list.push_back(system);
        at += 1;
        break;
      }
      case kArrangeAngle: {
        const uint32_t next = kRecipes[at + 1];
        // A recipe may jump to another that arranges again, even to itself; the counter ends such
        // a chain at the fifth arrangement.
        if (++arrangements > kArrangementLimit || next >= kRecipeAreaSize || RecipeLength(next) == 0)
          return kResultFailed;
        // Noted once, before the first arrangement changes anything, so the undo entries of later
        // arrangements fall into the same group.
        if (!*arranged) *arranged = UndoDepth();
        if (!ArrangeSelectionForMarking()) return kResultFailed;
        list = SelectionInOrderMade();
        at = next;
        break;
      }
      case kEachClass:
      case kEachGenus:
      case kEachGenusInDomain: {
        const uint8_t test = kRecipes[at + 1];
        const ConstraintIndex method{kRecipes[at + 2]};
        std::vector<size_t> matches;
        for (size_t i = 0; i < list.size(); ++i) {
          const bool match = op == kEachClass ? list[i]->classIndex == test : IsOfGenus(list[i], test);
          if (match) matches.push_back(i);
        }
        if (op == kEachGenusInDomain && !PlotAnyway(list, matches)) return kResultCancelled;
        // With one match there is nothing to vary, and with none the whole list still goes to the
        // method as a single entry.
        if (matches.size() <= 1) return MakeFromList(method, {list});
        std::vector<std::vector<GObj*>> parents;
        // Selecting s, P, Q for the recipe at 5 gives [P, s, Q] after the move and matches {0, 2};
        // the entries become [P, s] and [Q, s], one perpendicular for each point.
        for (size_t i = 0; i < matches.size(); ++i) parents.push_back(Substituted(list, matches, i));
        return MakeFromList(method, std::move(parents));
      }
      default:
        at += 1;
        break;
    }
  }
}

}  // namespace

ResultCode ConstructFromRecipeIn(uint32_t parameter, RecipeSystem recipeSystem) {
  // Stays empty unless an arrangement step is reached, so other recipes leave the undo entries
  // ungrouped.
  std::optional<uint32_t> arranged;
  const ResultCode result = RunRecipe(parameter, recipeSystem, &arranged);
  // The points the arrangement made for the angle and what the recipe made of them are one step.
  if (arranged) GroupUndoEntriesUnderNewest(*arranged);
  return result;
}

// The variant is kept between runs; until this is called, Arc Interior makes sectors.
void SetArcInteriorVariant(int sectors) { gArcInteriorSectors = sectors ? 1 : 0; }

ResultCode ArcInteriorCommand(uint32_t) {
  return ConstructFromRecipe(gArcInteriorSectors ? RecipeOffset::kArcSectors : RecipeOffset::kArcSegments);
}

ResultCode EquationsCommand(uint32_t) {
  if (!CurrentSketch()) return kResultFailed;
  RecipeBatch batch{Method::kLinearEquation, {}, {}};
  const std::vector<GObj*> list = SelectionInOrderMade();
  // Looked up at the first line or circle, so a selection with neither does not bring a coordinate
  // system into the sketch; later objects share the one found.
  GObj* system = nullptr;
  for (GObj* object : list) {
    const bool straight = IsOfGenus(object, G(Genus::kLine));
    if (!straight && !IsOfGenus(object, G(Genus::kCircle))) continue;
    if (!system) {
      int made = 0;
      system = FindMarkedObject(1, 0, 0, 1, &made, 0, 0, 0);
      if (!system) return kResultFailed;
    }
    batch.parents.push_back({object, system});
    // Pushed in step with parents, so a line and a circle in one run keep their own methods.
    batch.methods.push_back(straight ? Method::kLinearEquation : Method::kQuadraticEquation);
  }
  if (batch.parents.empty()) return kResultFailed;
  return MakeBatch(std::move(batch));
}
