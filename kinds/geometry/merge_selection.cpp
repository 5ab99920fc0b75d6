/*
 * Sorts the current selection into one split or merge offer by testing cases in a fixed order and
 * returning the first that fits; a zeroed result means that nothing applies. The number of
 * selected objects decides which cases are tried, and a merge is offered only after an ancestor
 * search has shown that the target does not depend on the object to be merged. The ancestor search
 * and the list-order test both use the objects' visitMark, so the marks of one mean nothing to the
 * other.
 */
#include "kinds/geometry/merge_selection.h"

#include <vector>

#include "foundation/list_heap.h"
#include "kinds/geometry/point_split.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

bool IsTextLike(const GObj* object) {
  return object->classIndex == ObjClass::kCaption || object->classIndex == ObjClass::kMeasurement ||
         object->classIndex == ObjClass::kCalculation;
}

bool IsFreePoint(const GObj* object) {
  return object->classIndex == ObjClass::kPoint && object->constraintIndex == Method::kFree;
}

bool IsFreePicture(const GObj* object) {
  return object->classIndex == ObjClass::kPicture && object->constraintIndex == Method::kFree;
}

// Points and pictures are what can be split from what they stand on.
bool IsPointOrPicture(const GObj* object) {
  return object->classIndex == ObjClass::kPoint || object->classIndex == ObjClass::kPicture;
}

// The flag belongs to the constraint's table record, so an object whose constraint has no record
// counts as not merged.
bool IsMergedOntoObject(const GObj* object) {
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  return record && (record->Flags & kConstraintMergedOntoObject);
}

// Genus::kPath itself and compound genera are turned down; only a genus derived from it passes.
bool IsPath(const GObj* object) {
  return !IsCompoundGenus(object->genus) && object->genus != Genus::kPath && GenusIsA(object->genus, Genus::kPath);
}

uint32_t CountOf(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}

// Searches upwards, depth first. A parent already carrying the stamp was reached by another route
// and is skipped, so shared ancestors are searched once; this needs a fresh stamp for each search.
// The starting object itself is not compared.
bool FindAncestor(GObj* object, const GObj* other, uint32_t stamp) {
  for (uint32_t i = 0; i < CountOf(object->parents); ++i) {
    GObj* parent = ParentObjectAt(object, static_cast<int>(i));
    if (!parent || parent->visitMark == stamp) continue;
    if (parent == other) return true;
    parent->visitMark = stamp;
    if (FindAncestor(parent, other, stamp)) return true;
  }
  return false;
}

// Whether the selection other than the point is exactly the point's parents.
bool RestAreItsParents(const std::vector<GObj*>& selection, const GObj* point) {
  // Equal counts, with each other selected object found among the parents, make the two sets the
  // same: a point with two parents needs exactly three selected objects. The selection must not be
  // empty, or the subtraction would wrap.
  if (CountOf(point->parents) != selection.size() - 1) return false;
  for (const GObj* object : selection)
    if (object != point && ListIndexOf(point->parents, object->handle) < 0) return false;
  return true;
}

// Whether every parent of the point comes before each of its children in the object list.
bool ParentsPrecedeChildren(GObj* point) {
  // From here visitMark holds places in the object list, so a smaller mark means an earlier
  // object.
  NumberObjectsInOrder();
  for (uint32_t i = 0; i < CountOf(point->parents); ++i) {
    GObj* parent = ParentObjectAt(point, static_cast<int>(i));
    if (!parent) continue;
    for (uint32_t j = 0; j < CountOf(point->children); ++j) {
      GObj* child = GObjOfHandle(ListElementAt(point->children, j));
      if (child && child->visitMark < parent->visitMark) return false;
    }
  }
  return true;
}

}  // namespace

int IsAncestor(GObj* object, const GObj* other) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object || !other) return 0;
  // Raising the counter gives a new stamp, which saves clearing the marks of earlier searches.
  return FindAncestor(object, other, ++sketch->generationCounter) ? 1 : 0;
}

MergeSelectionClass ClassifyMergeSelection(int shiftVariant) {
  Sketch* sketch = CurrentSketch();
  std::vector<GObj*> selection;
  if (sketch)
    for (GObj* s = sketch->selectionHead; s; s = s->nextSelected) selection.push_back(s);
  if (selection.empty()) return {};
  GObj* first = selection.front();
  // A text object at the front rules out the one- and two-object cases, but the loop at the end
  // still looks at the selection.
  if (!IsTextLike(first)) {
    if (selection.size() == 1) {
      if (IsFreePoint(first) && CountOf(first->children) > 1 && CountSplitGroups(first) >= 2)
        return {1, kSplitPointTextItem, 0, kSplitAction, 0};
      const bool merged = IsPointOrPicture(first) && IsMergedOntoObject(first);
      const bool defined = IsPointOrPicture(first) && shiftVariant && first->constraintIndex != Method::kFree;
      // A merged point keeps its own offer even with Shift held, because merged is tested before
      // defined.
      if ((merged || defined) && ParentsPrecedeChildren(first)) {
        if (merged) return {1, kSplitFromTextItem, 6, kSplitAction, 1};
        return {1, kSplitFromDefinitionTextItem, 1, kSplitAction, 1};
      }
    } else if (selection.size() == 2) {
      for (int k = 0; k < 2; ++k) {
        GObj* picture = selection[static_cast<size_t>(k)];
        GObj* point = selection[static_cast<size_t>(1 - k)];
        // Named as "Merge Picture to Point": the point is the object its menu text names last.
        if (IsFreePicture(picture) && point->classIndex == ObjClass::kPoint && !IsAncestor(point, picture))
          return {1, kMergeToTextItem, 7, kMergeAction, 2};
      }
      for (int k = 0; k < 2; ++k) {
        GObj* free = selection[static_cast<size_t>(k)];
        GObj* other = selection[static_cast<size_t>(1 - k)];
        // Merging onto its own descendant would make the point depend on itself. This pairing is
        // passed over, and the swapped one still gets its turn.
        if (!IsFreePoint(free) || IsAncestor(other, free)) continue;
        if (other->classIndex == ObjClass::kPoint) return {1, kMergePointsTextItem, 0, kMergeAction, 0};
        if (IsPath(other)) return {1, kMergeToTextItem, 7, kMergeAction, 1};
      }
    }
  }
  for (GObj* object : selection) {
    if (object->classIndex != ObjClass::kPoint) continue;
    if (IsMergedOntoObject(object) && RestAreItsParents(selection, object))
      return {1, kSplitFromTextItem, 7, kSplitAction, 1};
    // Only the first point met is judged; when it does not qualify, later points in the selection
    // are not tried.
    break;
  }
  return {};
}
