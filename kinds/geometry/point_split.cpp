#include "kinds/geometry/point_split.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/pictures/pictures.h"
#include "kinds/undo_payload.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_records.h"

namespace {

// Payload of a "Split Point" record: the point and its other position, then {child, new point} pairs. A
// pair's new point takes the last place among the child's parents that still holds the point.
constexpr uint32_t kSplitHeadBytes = 4 + 16;
constexpr uint32_t kSplitPairBytes = 8;

using undo_payload::Load32;
using undo_payload::LoadDouble;
using undo_payload::Store32;
using undo_payload::StoreDouble;

uint32_t CountOf(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}

bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

struct SplitPair {
  GObj* child;
  GObj* point;
};

// The distinct children of a point in children-list order, with the split group of each.
struct SplitGroups {
  std::vector<GObj*> children;
  std::vector<int> group;
  int count = 0;
};

bool SharesAnotherParent(const GObj* a, const GObj* b, const GObj* point) {
  uint32_t na = CountOf(a->parents);
  for (uint32_t i = 0; i < na; ++i) {
    uint32_t handle = ListElementAt(a->parents, i);
    if (handle != point->handle && ListIndexOf(b->parents, handle) >= 0) return true;
  }
  return false;
}

SplitGroups FindSplitGroups(const GObj* point) {
  SplitGroups g;
  const uint32_t n = CountOf(point->children);
  for (uint32_t i = 0; i < n; ++i) {
    GObj* child = GObjOfHandle(ListElementAt(point->children, i));
    if (!child || std::find(g.children.begin(), g.children.end(), child) != g.children.end()) continue;
    int group = g.count;
    if (ConstraintAt(child->constraintIndex).Flags & kConstraintSplitGroup) {
      // Joins the first earlier grouping child it shares a parent with; groups it links are merged.
      for (size_t j = 0; j < g.children.size(); ++j) {
        if (!(ConstraintAt(g.children[j]->constraintIndex).Flags & kConstraintSplitGroup)) continue;
        if (!SharesAnotherParent(child, g.children[j], point)) continue;
        if (group == g.count) {
          group = g.group[j];
        } else if (g.group[j] != group) {
          const int merged = g.group[j];
          for (int& k : g.group) k = k == merged ? group : k;
        }
      }
    }
    if (group == g.count) ++g.count;
    g.children.push_back(child);
    g.group.push_back(group);
  }
  // Groups renumbered densely in order of first appearance.
  std::vector<int> renumber(static_cast<size_t>(g.count), -1);
  int next = 0;
  for (int& k : g.group) {
    if (renumber[static_cast<size_t>(k)] < 0) renumber[static_cast<size_t>(k)] = next++;
    k = renumber[static_cast<size_t>(k)];
  }
  g.count = next;
  return g;
}

// A new free point like the split one, outside the page, ready to be reinserted right after it.
GObj* NewSplitPoint(GObj* point) {
  GObjBlueprint b{};
  b.constraintIndex = point->constraintIndex;
  b.traced = point->traced;
  b.hiddenState = point->hiddenState;
  b.genus = point->genus;
  b.layerOrderKey = point->layerOrderKey;
  b.fillOpacity = point->fillOpacity;
  b.lineWeight = point->lineWeight;
  b.lineStyle = point->lineStyle;
  b.pointStyle = point->pointStyle;
  b.styleFlags = point->styleFlags;
  b.colour = point->colour;
  GObj* made = AllocGObj(point->classIndex, b);
  if (!made) return nullptr;
  made->genus = point->genus;
  made->defined = point->defined;
  std::memcpy(made->textStyle, point->textStyle, sizeof(made->textStyle));
  PointGeometryOf(made) = PointGeometryOf(point);
  made->traversalScratch = point->handle;  // the insertion point
  return made;
}

void DestroyOutside(GObj* made) { DestroyGObj(made, 0, 1); }

// Replaces the last occurrence of from among the object's parents with to; false when there is none.
bool SwitchLastParent(GObj* object, GObjHandle from, GObjHandle to) {
  uint32_t count = 0;
  uint32_t* parentSlots = ListElements(object->parents, &count);
  for (uint32_t i = count; i > 0; --i) {
    if (parentSlots[i - 1] == from) {
      parentSlots[i - 1] = to;
      return true;
    }
  }
  return false;
}

void SwapPosition(GObj* point, uint8_t* stored) {
  const PointD now = PointGeometryOf(point).position;
  SetPointPosition(point, LoadDouble(stored), LoadDouble(stored + 8), 1, nullptr, 0);
  StoreDouble(stored, now.x);
  StoreDouble(stored + 8, now.y);
}

std::vector<SplitPair> PairsOf(uint32_t size, const uint8_t* payload) {
  std::vector<SplitPair> pairs;
  for (uint32_t at = kSplitHeadBytes; at + kSplitPairBytes <= size; at += kSplitPairBytes)
    pairs.push_back({GObjOfHandle(Load32(payload + at)), GObjOfHandle(Load32(payload + at + 4))});
  return pairs;
}

void RecomputeAll(GObj* point, const std::vector<SplitPair>& pairs) {
  RecomputeDependents(point);
  for (const SplitPair& p : pairs)
    if (p.point && InPage(p.point)) RecomputeDependents(p.point);
}

ResultCode RedoSplit(GObj* point, uint8_t* stored, const std::vector<SplitPair>& pairs) {
  std::vector<GObj*> reinserted;
  size_t appended = 0;
  bool failed = false;
  for (const SplitPair& p : pairs) {
    if (!p.child || !p.point) continue;
    if (!InPage(p.point)) {
      if (ReinsertGObj(p.point) != kResultOk) {
        failed = true;
        break;
      }
      reinserted.push_back(p.point);
    }
  }
  // Every children list is grown before anything is switched, so that a shortage changes nothing.
  for (; !failed && appended < pairs.size(); ++appended) {
    const SplitPair& p = pairs[appended];
    if (p.child && p.point && !ListHeapAppend(&p.point->children, p.child->handle)) failed = true;
  }
  if (failed) {
    for (size_t i = 0; i < appended; ++i)
      if (pairs[i].child && pairs[i].point) ListRemove(pairs[i].point->children, pairs[i].child->handle, 1);
    for (GObj* made : reinserted) RemoveCreatedGObj(made, 1);
    return kResultOutOfMemory;
  }
  SwapPosition(point, stored);
  for (const SplitPair& p : pairs) {
    if (!p.child || !p.point) continue;
    SwitchLastParent(p.child, point->handle, p.point->handle);
    ListRemove(point->children, p.child->handle, 1);
  }
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  DeselectAll();
  for (const SplitPair& p : pairs)
    if (p.point && p.point->nextSelected == kGObjUnlinked) SelectGObj(p.point);
  RecomputeAll(point, pairs);
  return kResultOk;
}

ResultCode UndoSplit(GObj* point, uint8_t* stored, const std::vector<SplitPair>& pairs) {
  SwapPosition(point, stored);
  ResultCode result = kResultOk;
  // In the pairs' order, which is the order of the point's children before the split: they come back in it.
  for (const SplitPair& p : pairs) {
    if (!p.child || !p.point) continue;
    const int32_t at = ListIndexOf(p.child->parents, p.point->handle);
    if (at < 0) continue;
    // The point's children list kept its room when the child left it.
    if (!ListHeapAppend(&point->children, p.child->handle)) result = kResultOutOfMemory;
    uint32_t count = 0;
    ListElements(p.child->parents, &count)[at] = point->handle;
    ListRemove(p.point->children, p.child->handle, 1);
  }
  // The newest first: each remembers the object before it as it stood when the split made it, so that Redo
  // puts them back in the order they were made in.
  std::vector<GObj*> made;
  for (const SplitPair& p : pairs)
    if (p.point && std::find(made.begin(), made.end(), p.point) == made.end()) made.push_back(p.point);
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (InPage(*it) && CountOf((*it)->children) == 0) RemoveCreatedGObj(*it, 1);
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  NumberObjectsInOrder();
  ReorderDescendants(point);
  RecomputeDependents(point);
  DeselectAll();
  SelectGObj(point);
  return result;
}

ResultCode ApplySplitRecord(int undo, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kSplitHeadBytes) return kResultOk;
  GObj* point = GObjOfHandle(Load32(payload));
  if (!point) return kResultOk;
  const std::vector<SplitPair> pairs = PairsOf(size, payload);
  return undo ? UndoSplit(point, payload + 4, pairs) : RedoSplit(point, payload + 4, pairs);
}

// An undone record still owns the new points it made: each is destroyed once.
void DiscardSplitRecord(int done, uint32_t, uint32_t size, uint8_t* payload) {
  if (done) return;
  std::vector<GObj*> destroyed;
  for (const SplitPair& p : PairsOf(size, payload)) {
    if (!p.point || InPage(p.point)) continue;
    if (std::find(destroyed.begin(), destroyed.end(), p.point) != destroyed.end()) continue;
    destroyed.push_back(p.point);
    DestroyOutside(p.point);
  }
}

// Payload of a "Split From" record: the object, its construction index, genus, parents list and data list.
constexpr uint32_t kSplitFromBytes = 20;
// How far a freed point moves from its place, and the coordinate limit.
constexpr double kSplitFromOffset = 10.0;
constexpr double kCoordinateLimit = 30000.0;

ResultCode ApplySplitFromRecord(int undo, uint32_t, uint32_t size, uint8_t* payload) {
  if (size < kSplitFromBytes) return kResultOk;
  GObj* object = GObjOfHandle(Load32(payload));
  if (!object) return kResultOk;
  if (Sketch* sketch = CurrentSketch()) ++sketch->changeCounter;
  InvalidateObject(object);
  if (!undo) {
    const bool picture = object->classIndex == ObjClass::kPicture;
    const PointD at =
        picture ? PointD{double(object->bounds.left), double(object->bounds.top)} : PointGeometryOf(object).position;
    const double x = std::clamp(at.x + kSplitFromOffset, -kCoordinateLimit, kCoordinateLimit);
    const double y = std::clamp(at.y + kSplitFromOffset, -kCoordinateLimit, kCoordinateLimit);
    UnlinkFromParents(object);
    object->parents = 0;
    object->data = 0;
    object->constraintIndex = Method::kFree;
    TextServices().KeepDerivedLabel(object);
    if (picture) {
      // A freed picture keeps its frame and its genus, and moves by its corner.
      UpdatePictureSourceFlag(object, 1);
      MovePictureTo(static_cast<int16_t>(x), static_cast<int16_t>(y), object);
    } else {
      object->genus = Genus::kPoint;
      SetPointPosition(object, x, y, 1, nullptr, 0);
    }
    RecomputeDependents(object);
    DeselectAll();
    SelectGObj(object);
    return kResultOk;
  }
  object->parents = Load32(payload + 12);
  if (!JoinChildrenOfParents(object)) {
    object->parents = 0;
    return kResultOutOfMemory;
  }
  object->constraintIndex = ConstraintIndex{Load32(payload + 4)};
  object->genus = GenusIndex{Load32(payload + 8)};
  object->data = Load32(payload + 16);
  if (object->classIndex == ObjClass::kPicture) UpdatePictureSourceFlag(object, 1);
  RecomputeGObj(object, nullptr, 0);
  NumberObjectsInOrder();
  ReorderAfterLatestParent(object);
  ReorderDescendants(object);
  RecomputeDependents(object);
  DeselectAll();
  SelectGObj(object);
  return kResultOk;
}

// A done record holds the lists the object had.
void DiscardSplitFromRecord(int done, uint32_t, uint32_t size, uint8_t* payload) {
  if (!done || size < kSplitFromBytes) return;
  for (uint32_t at : {12u, 16u}) {
    ListOffset list = Load32(payload + at);
    ListHeapFree(&list);
  }
}

// A locus or transformed path of the point whose driver is another object: freed, the point no longer
// moves with the driver, and the object goes.
bool LosesItsDriver(const GObj* child, const GObj* point) {
  if (child->constraintIndex == Method::kLocusAlongPath || child->constraintIndex == Method::kTransformedPath)
    return ParentObjectAt(child, 2) != point;
  if (child->constraintIndex == Method::kLocusOverRange) return ParentObjectAt(child, 1) != point;
  return false;
}

// The object and its descendants in the page, descendants first, each once.
void CollectForDeletion(GObj* object, std::vector<GObj*>& out) {
  if (std::find(out.begin(), out.end(), object) != out.end()) return;
  for (uint32_t i = CountOf(object->children); i > 0; --i) {
    GObj* child = GObjOfHandle(ListElementAt(object->children, i - 1));
    if (child && InPage(child)) CollectForDeletion(child, out);
  }
  if (std::find(out.begin(), out.end(), object) == out.end()) out.push_back(object);
}

}  // namespace

int CountSplitGroups(const GObj* point) { return FindSplitGroups(point).count; }

UndoRecordOps SplitPointRecordOps() { return {ApplySplitRecord, DiscardSplitRecord}; }
UndoRecordOps SplitFromRecordOps() { return {ApplySplitFromRecord, DiscardSplitFromRecord}; }

ResultCode SplitFromParents() {
  Sketch* sketch = CurrentSketch();
  GObj* point = sketch ? sketch->selectionHead : nullptr;
  if (!point || (point->classIndex != ObjClass::kPoint && point->classIndex != ObjClass::kPicture) ||
      point->constraintIndex == Method::kFree)
    return kResultOk;
  if (auto stop = InstalledUndoServices().StopObjectMotions) stop(point);
  // The label names the parents' common genus, plural for several parents.
  const uint32_t count = CountOf(point->parents);
  GenusIndex common = Genus::kNone;
  for (uint32_t i = 0; i < count; ++i) {
    if (GObj* parent = ParentObjectAt(point, static_cast<int>(i)))
      common = common == Genus::kNone ? parent->genus : CommonGenus(common, parent->genus);
  }
  const uint16_t genusCode =
      common == Genus::kNone ? kUndoNoGenus : static_cast<uint16_t>(2 * (ToU32(common) - 1) + (count > 1 ? 1 : 0));
  // Loci and transformed paths that the point shapes but does not drive go first, with their descendants.
  std::vector<GObj*> doomed;
  for (uint32_t i = 0; i < CountOf(point->children); ++i) {
    GObj* child = GObjOfHandle(ListElementAt(point->children, i));
    if (child && InPage(child) && LosesItsDriver(child, point)) CollectForDeletion(child, doomed);
  }
  const uint32_t deletionBytes = 4 * static_cast<uint32_t>(doomed.size());
  uint8_t* cursor = nullptr;
  UndoEntry* entry =
      NewUndoEntry({kUndoSplitFrom, genusCode}, doomed.empty() ? 1 : 2, kSplitFromBytes + deletionBytes, &cursor);
  if (!entry) return kResultOutOfMemory;
  if (!doomed.empty()) {
    WriteUndoRecordHeader(kUndoDelete, deletionBytes, &cursor);
    for (GObj* object : doomed) {
      Store32(cursor, object->handle);
      cursor += 4;
    }
  }
  WriteUndoRecordHeader(kUndoSplitFrom, kSplitFromBytes, &cursor);
  Store32(cursor, point->handle);
  Store32(cursor + 4, ToU32(point->constraintIndex));
  Store32(cursor + 8, ToU32(point->genus));
  Store32(cursor + 12, point->parents);
  Store32(cursor + 16, point->data);
  CommitUndoEntry(entry, 1);
  return kResultOk;
}

ResultCode SplitCommand(int operation) { return operation == 0 ? SplitPointApart() : SplitFromParents(); }

ResultCode SplitPointApart() {
  Sketch* sketch = CurrentSketch();
  GObj* point = sketch ? sketch->selectionHead : nullptr;
  if (!point || point->classIndex != ObjClass::kPoint) return kResultOk;
  if (auto stop = InstalledUndoServices().StopObjectMotions) stop(point);
  const SplitGroups groups = FindSplitGroups(point);
  if (groups.count <= 1) {
    ShowAlert(kAlertCannotSplitPoint, 0);
    return kAlertCannotSplitPoint;
  }
  // New points: one per group after the first, one more for each further place a child holds the point in.
  std::vector<GObj*> made;
  std::vector<SplitPair> pairs;
  std::vector<GObj*> groupPoint(static_cast<size_t>(groups.count), nullptr);
  auto fail = [&made]() {
    for (GObj* m : made) DestroyOutside(m);
    return kResultOutOfMemory;
  };
  for (size_t i = 0; i < groups.children.size(); ++i) {
    GObj* child = groups.children[i];
    const size_t group = static_cast<size_t>(groups.group[i]);
    uint32_t places = 0;
    for (uint32_t k = 0; k < CountOf(child->parents); ++k) places += ListElementAt(child->parents, k) == point->handle;
    // The last places first: each pair takes the last place still holding the point.
    for (uint32_t place = places; place > 0; --place) {
      GObj* target = nullptr;
      if (place > 1 || group != 0) {
        if (place == 1 && groupPoint[group]) {
          target = groupPoint[group];
        } else {
          target = NewSplitPoint(point);
          if (!target) return fail();
          made.push_back(target);
          if (place == 1) groupPoint[group] = target;
        }
      }
      if (target) pairs.push_back({child, target});
    }
  }
  // Each new point's children list is made with room for its children now, so that applying the entry
  // needs no memory of the list heap.
  for (GObj* m : made) {
    uint32_t room = 0;
    for (const SplitPair& p : pairs) room += p.point == m;
    if (!ListHeapAlloc(room, &m->children, 1)) return fail();
  }
  const uint32_t size = kSplitHeadBytes + kSplitPairBytes * static_cast<uint32_t>(pairs.size());
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry({kUndoSplitPoint, kUndoNoGenus}, 1, size, &cursor);
  if (!entry) return fail();
  // Spread: the point and its new points on a circle around the former place.
  const PointD centre = PointGeometryOf(point).position;
  std::vector<GObj*> spread{point};
  spread.insert(spread.end(), made.begin(), made.end());
  const double n = static_cast<double>(spread.size());
  PointD pointPlace = centre;
  for (size_t k = 0; k < spread.size(); ++k) {
    const double a = std::numbers::pi / 12 + static_cast<double>(k) * 2 * std::numbers::pi / n;
    const PointD at{centre.x + kSplitSpreadRadius * std::cos(a), centre.y - kSplitSpreadRadius * std::sin(a)};
    if (k == 0) {
      pointPlace = at;
    } else {
      PointGeometryOf(spread[k]).position = at;
    }
  }
  WriteUndoRecordHeader(kUndoSplitPoint, size, &cursor);
  Store32(cursor, point->handle);
  StoreDouble(cursor + 4, pointPlace.x);
  StoreDouble(cursor + 12, pointPlace.y);
  cursor += kSplitHeadBytes;
  for (const SplitPair& p : pairs) {
    Store32(cursor, p.child->handle);
    Store32(cursor + 4, p.point->handle);
    cursor += kSplitPairBytes;
  }
  const UndoEntry* before = sketch->undoPosition;
  CommitUndoEntry(entry, 1);
  // A redo that could not be performed leaves the log and the page as they were.
  if (sketch->undoPosition == before) return kResultOutOfMemory;
  return kResultOk;
}
