#include "kinds/geometry/point_merge.h"

#include <cstring>

#include "foundation/list_heap.h"
#include "kinds/geometry/merge_plan.h"
#include "kinds/geometry/merge_selection.h"
#include "kinds/geometry/move_animation.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/pictures/pictures.h"
#include "kinds/undo_payload.h"
#include "model/class_part_heads.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/rect16.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "model/undo_records.h"

namespace {

// Payload: {object, target, the object's former x and y}.
constexpr uint32_t kMergeToBytes = 24;

using undo_payload::Load32;
using undo_payload::LoadDouble;
using undo_payload::Store32;
using undo_payload::StoreDouble;

void Replace(GObj* object) {
  RemoveFromLayerRing(object);
  AddToLayerRing(object);
}

// Gives the free object the parent list {parent} and a new data list of the words (copied from words when
// given); false, the object left as it was, when memory is short.
bool AttachToParent(GObj* object, GObj* parent, uint32_t dataWords, const uint32_t* words) {
  ListOffset data = 0;
  ListOffset parents = 0;
  if (!ListHeapAllocList(dataWords, &data, dataWords)) return false;
  if (!ListHeapAllocList(1, &parents, 1)) {
    ListHeapFree(&data);
    return false;
  }
  uint32_t count = 0;
  ListElements(parents, &count)[0] = parent->handle;
  if (!SetGObjParents(object, parents)) {  // frees the parents list
    ListHeapFree(&data);
    return false;
  }
  if (words) std::memcpy(ListElements(data, &count), words, 4 * dataWords);
  object->data = data;
  return true;
}

// Puts the object, now built on its parent, after it in the object list and recomputes it and what follows.
void SettleOnParent(GObj* object) {
  RecomputeGObj(object, nullptr, 0);
  NumberObjectsInOrder();
  ReorderAfterLatestParent(object);
  ReorderDescendants(object);
  RecomputeDependents(object);
}

// Makes the free point a point on the path at the parameter of its place; 0, the point left free, when
// memory is short.
int MakePointOnPath(GObj* point, GObj* path) {
  const PathInterfaceRecord* ops = PathInterfaceOfObject(path);
  if (!ops || !ops->NearestParameter || ops->ParamWords == 0) return 0;
  uint32_t stored[kMaxParamWords] = {};
  PointD foot{};
  double parameter = 0;
  ops->NearestParameter(path, PointGeometryOf(point).position, &foot, &parameter, stored);
  if (!AttachToParent(point, path, ops->ParamWords, stored)) return 0;
  point->constraintIndex = Method::kPointOnPath;
  point->genus = Genus::kPointOnPath;
  SettleOnParent(point);
  return 1;
}

// The words of a centred picture's data: its scale across, its scale down and its turn, two words each.
constexpr uint32_t kCentredPictureWords = 6;

// Makes the free picture a picture centred on the point, keeping its scale and turn; 0, the picture left
// free, when memory is short.
int MakePictureOnPoint(GObj* picture, GObj* point) {
  if (!AttachToParent(picture, point, kCentredPictureWords, nullptr)) return 0;
  picture->constraintIndex = Method::kPictureCentred;
  UpdatePictureSourceFlag(picture, 1);
  UpdatePictureFrame(picture);
  SettleOnParent(picture);
  return 1;
}

void MakeFree(GObj* point, double x, double y) {
  InvalidateObject(point);
  UnlinkFromParents(point);
  ListHeapFree(&point->parents);
  ListHeapFree(&point->data);
  point->constraintIndex = Method::kFree;
  if (point->classIndex == ObjClass::kPicture) {
    MovePictureTo(ToSketchCoord(x), ToSketchCoord(y), point);
    UpdatePictureSourceFlag(point, 1);
  } else {
    point->genus = Genus::kPoint;
    SetPointPosition(point, x, y, 1, nullptr, 0);
  }
  RecomputeDependents(point);
}

ResultCode ApplyMergeToRecord(int undo, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kMergeToBytes) return kResultOk;
  GObj* point = GObjOfHandle(Load32(payload));
  GObj* path = GObjOfHandle(Load32(payload + 4));
  if (!point || !path) return kResultOk;
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  if (undo) {
    MakeFree(point, LoadDouble(payload + 8), LoadDouble(payload + 16));
  } else if (point->classIndex == ObjClass::kPicture ? !MakePictureOnPoint(point, path)
                                                     : !MakePointOnPath(point, path)) {
    return kResultOutOfMemory;
  }
  Replace(point);
  DeselectAll();
  SelectGObj(point);
  if (undo) SelectGObj(path);
  return kResultOk;
}

// Applies the "Merge To" record of the source, moved to its place from `from`, and the target, plans
// away the loci that now depend on their driver, and records it all as one undo entry. On a shortage the
// page is put back as it was, the source at its former place, and the pair selected.
ResultCode FinishMergeTo(GObj* source, GObj* target, PointD from, GObj* first, GObj* second) {
  uint8_t payload[kMergeToBytes];
  Store32(payload, source->handle);
  Store32(payload + 4, target->handle);
  StoreDouble(payload + 8, from.x);
  StoreDouble(payload + 16, from.y);
  MergePlan plan;
  KeepObjectOrder(plan);
  // Applied first and recorded after: a shortage on either side leaves the page as it was.
  bool ok = ApplyMergeToRecord(0, kUndoMergeTo, kMergeToBytes, payload) == kResultOk;
  const bool applied = ok;
  // Loci whose path now depends on their driver go, with their descendants.
  if (ok) PlanLociDependingOnDriver(plan, source);
  for (size_t i = 0; ok && i < plan.entries.size(); ++i) ok = MergePlanStep(plan, i);
  ClearMark(MarkSlotIndex::kFlagMarkSplitMerge);
  const uint16_t genusCode = UndoGenusCode(target->genus, false);
  if (ok && RecordMergeUndo(payload, kMergeToBytes, genusCode, plan)) return kResultOk;
  if (applied) {
    UndoMergePlan(plan);
    ApplyMergeToRecord(1, kUndoMergeTo, kMergeToBytes, payload);
    UndoMergePlan(plan);  // the object list in its former order
  } else {
    MakeFree(source, LoadDouble(payload + 8), LoadDouble(payload + 16));
  }
  DeselectAll();
  SelectGObj(second);
  SelectGObj(first);
  return kResultOutOfMemory;
}

}  // namespace

UndoRecordOps MergeToRecordOps() { return {ApplyMergeToRecord, nullptr}; }

ResultCode MergePointOntoPath() {
  Sketch* sketch = CurrentSketch();
  GObj* first = sketch ? sketch->selectionHead : nullptr;
  GObj* second = first && first->nextSelected != kGObjUnlinked ? first->nextSelected : nullptr;
  if (!second || second->nextSelected) return kResultOk;
  GObj* point = first->constraintIndex == Method::kFree && first->classIndex == ObjClass::kPoint ? first : second;
  GObj* path = point == first ? second : first;
  if (point->classIndex != ObjClass::kPoint || point->constraintIndex != Method::kFree) return kResultOk;
  if (!PathInterfaceOfObject(path)) return kResultOk;
  const PathInterfaceRecord* ops = PathInterfaceOfObject(path);
  if (!ops || !ops->NearestParameter) return kResultOk;
  if (auto stop = InstalledUndoServices().StopObjectMotions) stop(point);
  const PointD from = PointGeometryOf(point).position;
  PointD foot = from;
  double parameter = 0;
  ops->NearestParameter(path, from, &foot, &parameter, nullptr);
  AnimateMoveToPoint(point, foot.x, foot.y);
  return FinishMergeTo(point, path, from, first, second);
}

ResultCode MergePictureOntoPoint() {
  Sketch* sketch = CurrentSketch();
  GObj* first = sketch ? sketch->selectionHead : nullptr;
  GObj* second = first && first->nextSelected != kGObjUnlinked ? first->nextSelected : nullptr;
  if (!second || second->nextSelected) return kResultOk;
  GObj* picture = first->classIndex == ObjClass::kPicture ? first : second;
  GObj* point = picture == first ? second : first;
  if (picture->classIndex != ObjClass::kPicture || picture->constraintIndex != Method::kFree ||
      point->classIndex != ObjClass::kPoint)
    return kResultOk;
  const PictureHead* head = PictureHeadOf(picture);
  if (auto stop = InstalledUndoServices().StopObjectMotions) stop(picture);
  // The corner goes where it puts the picture's centre on the point.
  const PointD from{double(picture->bounds.left), double(picture->bounds.top)};
  PointD centre{};
  for (const PointD& corner : head->corners) centre = {centre.x + corner.x / 4, centre.y + corner.y / 4};
  const PointD at = PointGeometryOf(point).position;
  AnimateMoveToPoint(picture, from.x + at.x - centre.x, from.y + at.y - centre.y);
  return FinishMergeTo(picture, point, from, first, second);
}

ResultCode MergeCommand(int operation) {
  const MergeSelectionClass selection = ClassifyMergeSelection(0);
  if (!selection.applies || selection.command != kMergeAction || selection.operation != operation) return kResultFailed;
  switch (operation) {
    case 0:
      return MergePointOntoPoint();
    case 1:
      return MergePointOntoPath();
    case 2:
      return MergePictureOntoPoint();
    default:
      return kResultFailed;
  }
}
