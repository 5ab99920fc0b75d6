/*
 * Links a point and a caption through a new text object, and leads back from that object to its
 * caption. The merge takes both from the sketch's selection list, makes the new object with the
 * two as parents, then records it for undo and selects it. The way back depends on the parent
 * order the merge sets up, so the two functions must change together.
 */
#include "interact/commands/caption_commands.h"

#include "foundation/alerts.h"
#include "foundation/list_heap.h"
#include "interact/menus/census_services.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "model/undo_records.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/live_references.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_placement.h"

namespace {

constexpr ResultCode kMergedTextAlert = 126;
constexpr int kSelectionCategory = 1;
// The caption's whole text, as its text-reference interface shows it.
constexpr uint32_t kWholeTextOption = 0;

// A null link can't serve as the test, because the last object in the selection list also has one;
// unselected objects hold the sentinel instead.
bool IsSelected(const GObj* object) { return object->nextSelected != kGObjUnlinked; }

}  // namespace

ResultCode MergeTextToPointCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->selectionHead) return kResultFailed;
  GObj* first = sketch->selectionHead;
  GObj* second = first->nextSelected;
  // Exactly two objects must be selected: one leaves second null, and three give second a
  // successor.
  if (!second || second->nextSelected) return kResultFailed;
  // When first is no point, second is only presumed to be one; the genus check below rejects a
  // pair without a point.
  GObj* point = GenusIsA(first->genus, Genus::kPoint) ? first : second;
  GObj* caption = point == first ? second : first;
  if (!GenusIsA(point->genus, Genus::kPoint) || caption->classIndex != ObjClass::kCaption ||
      !HasTextObjectPart(caption))
    return kResultFailed;

  ListOffset parents = 0;
  // The order matters: the point is parent 0 and the caption parent 1, where
  // OfferUnmergeTextFromPoint looks for it.
  if (!ListHeapAppend(&parents, point->handle) || !ListHeapAppend(&parents, caption->handle)) {
    ListHeapFree(&parents);
    return kResultOutOfMemory;
  }
  TextContent content{};
  content.tree = NewReferenceNode(&parents, caption, kWholeTextOption);
  if (!content.tree) {
    ListHeapFree(&parents);
    return kResultOutOfMemory;
  }
  content.format = TextObjectPartOf(caption)->format;
  const Point16 at = PlaceNewTextObject(ObjClass::kCaption);
  content.x = at.x;
  content.y = at.y;
  uint16_t status = kCreatedNew;
  GObj* merged = CreateGObjFromSpec(CaptionBlueprint(Method::kTextOnPoint, Genus::kLinkedText), &content, parents, 0,
                                    nullptr, 1, 0, &status, 0);
  if (!merged) return kResultOutOfMemory;
  DeselectAll();
  RecomputeAndInvalidate(merged);
  if (!CommitCreationUndo(status, merged, 1)) return kResultOutOfMemory;
  SelectGObj(merged);
  InteractionServices().MarkCommandsDirty(kSelectionCategory);
  return kResultOk;
}

void OfferUnmergeTextFromPoint(GObj* object) {
  if (!object || object->constraintIndex != Method::kTextOnPoint) return;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  GObj* caption = parents && count > 1 ? GObjOfHandle(parents[1]) : nullptr;
  if (!caption || !AskAlert(kMergedTextAlert, 0, 0)) return;
  DeselectAll();
  if (caption->hiddenState != kShown) {
    HideShowGObj(caption, kShown, 0);
    // Clears any link left from earlier use, so the caption goes to the undo record with nothing
    // chained behind it.
    caption->chainLink = nullptr;
    RecordObjectsUndo(UndoLabel{kUndoShow, kUndoGenusFromSelection}, caption, 0);
  }
  if (!IsSelected(caption)) SelectGObj(caption);
  InvalidateObject(caption);
  InteractionServices().MarkCommandsDirty(kSelectionCategory);
}
