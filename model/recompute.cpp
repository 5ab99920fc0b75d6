#include "model/recompute.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "model/bounds_index.h"
#include "model/bounds_join.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/recompute_pass.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace recompute_pass_detail {
bool gDisplayDataDeferred = false;
}

namespace {

// Finds the objects handles name, one live object known without a look-up of its handle in the table: its own
// handle names it (unless it has none, 0, which names nothing).
class HandleFinder {
 public:
  [[gnu::always_inline]] explicit HandleFinder(GObj& known)
      : known_(known.handle ? &known : nullptr), knownHandle_(known.handle) {}
  // The object GObjOfHandle(handle) answers.
  [[gnu::always_inline]] GObj* operator()(GObjHandle handle) const {
    return handle == knownHandle_ ? known_ : GObjOfHandle(handle);
  }

 private:
  GObj* known_;
  GObjHandle knownHandle_;
};

// How a recompute reads an object's parents list and finds the parents. Any object: through the checked list
// accessor and the handle table.
struct ParentsOfAnyObject {
  [[gnu::always_inline]] const uint32_t* Elements(const GObj* object, uint32_t* count) const {
    return ListElements(object->parents, count);
  }
  [[gnu::always_inline]] const GObj* Find(GObjHandle handle) const { return GObjOfHandle(handle); }
};

// An object a dependents walk reaches in the current sketch's list: its parents list is a record of the current
// heap, and a parent that is the object the walk recomputed just before it (the usual case of a chain; the object
// itself for the first) is known without a look-up.
class ParentsInWalk {
 public:
  [[gnu::always_inline]] explicit ParentsInWalk(GObj& previous) : find_(previous) {}
  [[gnu::always_inline]] const uint32_t* Elements(const GObj* object, uint32_t* count) const {
    return ListRecordElements(object->parents, count);
  }
  [[gnu::always_inline]] const GObj* Find(GObjHandle handle) const { return find_(handle); }

 private:
  HandleFinder find_;
};

template <class Parents>
[[gnu::always_inline]] inline bool ParentsAllDefined(const uint32_t* parents, uint32_t count, const Parents& lists) {
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = lists.Find(parents[i]);
    if (!parent || !parent->defined) return false;
  }
  return true;
}

using PassServices = RecomputePass;

[[gnu::always_inline]] inline void UnionBounds(const GObj* object, BoundsJoin* join, const PassServices& pass) {
  if (!object->defined || object->hiddenState != kShown) return;
  join->Add(object->bounds);
  Rect16 label;
  if (pass.getLabelRect && pass.getLabelRect(object, &label) && !RectIsEmpty(label)) join->Add(label);
}

template <class Parents = ParentsOfAnyObject>
[[gnu::always_inline]] inline void Recompute(GObj* object, BoundsJoin* rect, int relayout, const PassServices& pass,
                                             const Parents& lists = Parents()) {
  if (object->pendingGroup != -1 || object->toolIndex != -1) return;
  ++object->changeStamp;
  pass.boundsNotices.Note(object);
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  const ConstraintComputeOp compute = record ? record->Compute : nullptr;
  uint32_t count = 0;
  const uint32_t* parents = lists.Elements(object, &count);
  int defined = 1;
  if (record && (record->Flags & kConstraintNeedsDefinedParents)) {
    if (!ParentsAllDefined(parents, count, lists)) defined = 0;
  }
  object->defined = defined;
  if (defined && compute) compute(object, parents);
  if (relayout && pass.isLabelShown && pass.isLabelShown(object)) {
    ObjectPredicateOp follows = GObjClassOf(object->classIndex).LabelFollowsObject;
    if (follows && follows(object)) pass.updateLabelPlacement(object);
  }
  if (rect) UnionBounds(object, rect, pass);
}

// Invalidates (into the dirty rectangle), recomputes and invalidates again.
template <class Parents = ParentsOfAnyObject>
[[gnu::always_inline]] inline void InvalidateRecomputeInvalidate(GObj* object, BoundsJoin* dirty,
                                                                 const PassServices& pass,
                                                                 const Parents& lists = Parents()) {
  UnionBounds(object, dirty, pass);
  Recompute(object, nullptr, 1, pass, lists);
  UnionBounds(object, dirty, pass);
}

// The same into the sketch's dirty rectangle, when there is a sketch.
void InvalidateRecomputeInvalidate(GObj* object, Sketch* sketch, const PassServices& pass) {
  if (!sketch) {
    Recompute(object, nullptr, 1, pass);
    return;
  }
  BoundsJoin dirty;
  InvalidateRecomputeInvalidate(object, &dirty, pass);
  dirty.WidenRect(&sketch->dirtyRect);
}

// Starts loading the two lines that hold the fields a recompute reads of the object and the start of its
// class part (objects start on a line: model/gobj.h).
[[gnu::always_inline]] inline void PrefetchRecord(const GObj* object) {
  const auto* bytes = reinterpret_cast<const char*>(object);
  __builtin_prefetch(bytes + offsetof(GObj, chainLink), 1);
  __builtin_prefetch(bytes + offsetof(GObj, chainLink) + 64, 1);
}

// The order a dependents recompute of the sketch goes through, kept for the next one from the same object
// (a drag recomputes the dependents of one point again and again), with the sketch's change counter as it
// stood when that pass began. While the counter still reads the same, nothing that decides the dependents or
// their order has changed since (no object joined, left or moved in the list, no parent link changed, not
// even during the last pass), and the next pass goes through the kept objects as they are. Otherwise the
// order is a hint: the pass walks the children lists and prefetches the objects the last took kAhead objects
// before it reaches them; a change of the objects since costs only useless prefetches, never a wrong
// recompute.
class PassOrder {
 public:
  static constexpr uint32_t kAhead = 16;
  PassOrder(Sketch* sketch, const GObj* from) : sketch_(sketch), stamp_(sketch->changeCounter) {
    known_ = sketch->recomputeOrderFrom == from->handle ? sketch->recomputeOrderCount : 0;
    kept_ = known_ > 0 && sketch->recomputeOrderStamp == stamp_ && sketch->recomputeOrder[0] == from;
    sketch->recomputeOrderFrom = from->handle;
    room_ = sketch->recomputeOrderCapacity;
    steady_ = std::min(known_ > kAhead ? known_ - kAhead : 0, room_);
    // The last pass's first objects, before the one the pass loads kAhead objects ahead of its first, start
    // loading at once: a pass after other work finds them out of the caches, one after the other.
    for (uint32_t i = 1; i < std::min(known_, kAhead); ++i) PrefetchRecord(sketch->recomputeOrder[i]);
  }
  ~PassOrder() {
    sketch_->recomputeOrderCount = recording_ ? count_ : 0;
    sketch_->recomputeOrderStamp = stamp_;
  }
  PassOrder(const PassOrder&) = delete;
  PassOrder& operator=(const PassOrder&) = delete;

  // Whether the last pass's objects are still the dependents, in their order: Kept(i) for i below
  // KeptCount(), the first being the object the pass starts from.
  bool Kept() const { return kept_; }
  uint32_t KeptCount() const { return known_; }
  [[gnu::always_inline]] GObj* Kept(uint32_t i) const { return sketch_->recomputeOrder[i]; }
  // The pass went through the first count kept objects; a walk of the children lists goes on from there.
  void Followed(uint32_t count) { count_ = count; }
  // Whether the sketch changed since the pass began.
  [[gnu::always_inline]] bool Changed() const { return sketch_->changeCounter != stamp_; }

  // The pass reaches the object: the one kAhead further in the last pass's order starts loading. Answers
  // whether the pass follows that order so far (and so its next objects are loading).
  [[gnu::always_inline]] bool Reach(GObj* object) {
    if (count_ < steady_) {
      PrefetchRecord(sketch_->recomputeOrder[count_ + kAhead]);
      sketch_->recomputeOrder[count_++] = object;
      return true;
    }
    const bool loading = count_ + kAhead < known_;
    if (loading) PrefetchRecord(sketch_->recomputeOrder[count_ + kAhead]);
    if (count_ < room_) {
      sketch_->recomputeOrder[count_++] = object;
    } else {
      RecordGrowing(object);
    }
    return loading;
  }

 private:
  // Records the object where the order is full: it grows first (recording stops when memory is short).
  [[gnu::noinline]] void RecordGrowing(GObj* object) {
    if (!recording_) return;
    const uint32_t capacity = std::max<uint32_t>(64, sketch_->recomputeOrderCapacity * 2);
    auto* grown = static_cast<GObj**>(std::realloc(sketch_->recomputeOrder, capacity * sizeof(GObj*)));
    if (!grown) {
      recording_ = false;
      known_ = 0;
      room_ = 0;
      steady_ = 0;
      return;
    }
    sketch_->recomputeOrder = grown;
    sketch_->recomputeOrderCapacity = capacity;
    room_ = capacity;
    sketch_->recomputeOrder[count_++] = object;
  }

  Sketch* sketch_;
  uint32_t stamp_;
  uint32_t known_;
  uint32_t count_ = 0;
  uint32_t room_;  // the objects the order holds room for; 0 once recording stopped
  // While the count is below it, the last pass's order holds the object kAhead further and there is room to
  // record the one reached.
  uint32_t steady_;
  bool kept_;
  bool recording_ = true;
};

// Finds the objects an object's children list names. A child is most often the object right after its parent in
// the list (made from it next), known without a look-up (the parent itself where none follows it).
[[gnu::always_inline]] inline HandleFinder ChildFinder(GObj* parent) {
  GObj* next = parent->next;
  return HandleFinder(next && next != kGObjUnlinked ? *next : *parent);
}

// The dependents a walk of the children lists has reached and not yet recomputed, handed out in list order:
// a child is added only when it stands after the parent it is reached from, so the walk hands out ever later
// objects, and when it takes a dependent its parents before it are final.
class PendingDependents {
 public:
  explicit PendingDependents(uint32_t mark) : mark_(mark) {}

  // Marks and adds each child of the object that is in the list after it and not yet marked.
  [[gnu::always_inline]] void AddLaterChildren(GObj* object) { AddChildren(object, true); }

  // Marks and adds each child of the object that is in the list and not yet marked, wherever it stands: the
  // start of a walk from several objects, each of which is final before the walk begins.
  void AddEveryChild(GObj* object) { AddChildren(object, false); }

  // Adds an object of the list without looking at its mark (it is marked already).
  void AddMarked(GObj* object) {
    if (only_) {
      heap_.push_back(only_);
      only_ = nullptr;
    }
    if (heap_.empty()) {
      only_ = object;
      return;
    }
    heap_.push_back(object);
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }

  // AddLaterChildren, then Take, for an object in the current sketch's list (its children list is a record of
  // the current heap). While nothing waits, an object with one child (the usual case of a chain) hands that
  // child on at once when it is added.
  [[gnu::always_inline]] GObj* AddLaterChildrenAndTake(GObj* object) {
    uint32_t count = 0;
    const uint32_t* children = ListRecordElements(object->children, &count);
    if (only_ || !heap_.empty()) {
      AddListed(object, children, count, true);
      return Take();
    }
    if (count != 1) {
      AddListed(object, children, count, true);
      return Take();
    }
    GObj* child = ChildFinder(object)(children[0]);
    if (!Adds(child, object, true)) return nullptr;
    child->visitMark = mark_;
    return child;
  }

  // Whether no dependent waits.
  [[gnu::always_inline]] bool Empty() const { return !only_ && heap_.empty(); }

  // AddLaterChildrenAndTake while nothing waits, for an object of the current sketch's list whose one child is
  // the object right after it in the list (the usual case of a chain: that child is in the list and later, so
  // only its mark decides) and not yet marked: that child, marked. Null for any other object, which the caller
  // hands to AddLaterChildrenAndTake.
  [[gnu::always_inline]] GObj* ChainChild(const GObj* object) {
    uint32_t count = 0;
    const uint32_t* children = ListRecordElements(object->children, &count);
    GObj* next = object->next;
    if (count != 1 || !next || next == kGObjUnlinked || children[0] != next->handle || !children[0] ||
        next->visitMark == mark_) {
      return nullptr;
    }
    next->visitMark = mark_;
    return next;
  }

  // The earliest in the list, null when none is left.
  [[gnu::always_inline]] GObj* Take() {
    if (GObj* object = only_) {
      only_ = nullptr;
      return object;
    }
    if (heap_.empty()) return nullptr;
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    GObj* object = heap_.back();
    heap_.pop_back();
    return object;
  }

 private:
  [[gnu::always_inline]] void AddChildren(GObj* object, bool laterOnly) {
    uint32_t count = 0;
    const uint32_t* children = ListElements(object->children, &count);
    AddListed(object, children, count, laterOnly);
  }
  // Whether a child of the object is to be added: one in the list (after the object, with laterOnly) not yet
  // marked.
  [[gnu::always_inline]] bool Adds(const GObj* child, const GObj* object, bool laterOnly) const {
    return child && child->visitMark != mark_ && child->next != kGObjUnlinked &&
           !(laterOnly && child->listOrder <= object->listOrder);
  }
  [[gnu::always_inline]] void AddListed(GObj* object, const uint32_t* children, uint32_t count, bool laterOnly) {
    if (!count) return;
    const HandleFinder find = ChildFinder(object);
    for (uint32_t i = 0; i < count; ++i) {
      GObj* child = find(children[i]);
      if (!Adds(child, object, laterOnly)) continue;
      child->visitMark = mark_;
      if (!only_ && heap_.empty()) {
        only_ = child;
        continue;
      }
      if (only_) {
        heap_.push_back(only_);
        only_ = nullptr;
      }
      heap_.push_back(child);
      std::push_heap(heap_.begin(), heap_.end(), Later);
    }
  }
  static bool Later(const GObj* a, const GObj* b) { return a->listOrder > b->listOrder; }
  uint32_t mark_;
  std::vector<GObj*> heap_;
  GObj* only_ = nullptr;  // the one dependent waiting while the heap is empty (the usual case of a chain)
};

// Starts loading the fields a recompute reads of the object's first children, so that the loads overlap
// the object's own recompute.
// The object is in the current sketch's list.
constexpr uint32_t kChildrenPrefetched = 8;
[[gnu::always_inline]] inline void PrefetchChildren(GObj* object) {
  uint32_t count = 0;
  const uint32_t* children = ListRecordElements(object->children, &count);
  if (!count) return;
  const HandleFinder find = ChildFinder(object);
  for (uint32_t i = 0; i < std::min(count, kChildrenPrefetched); ++i) {
    if (const GObj* child = find(children[i])) PrefetchRecord(child);
  }
}

// A dependents walk reaches an object of the current sketch's list after *tail: chains it, starts loading what
// comes next, and invalidates, recomputes and invalidates it again.
[[gnu::always_inline]] inline void StepOfWalk(GObj* reached, GObj** tail, PassOrder* order, BoundsJoin* dirty,
                                              const PassServices& pass) {
  GObj* const previous = *tail;
  previous->chainLink = reached;
  *tail = reached;
  // Without the last pass's order to load from, the children start loading now.
  if (!order->Reach(reached)) PrefetchChildren(reached);
  InvalidateRecomputeInvalidate(reached, dirty, pass, ParentsInWalk(*previous));
}

}  // namespace

RecomputePass::RecomputePass(const Sketch* sketch)
    : isLabelShown(InstalledTextServiceOps().IsLabelShown ? TextServices().IsLabelShown : nullptr),
      updateLabelPlacement(TextServices().UpdateLabelPlacement),
      getLabelRect(InstalledTextServiceOps().GetLabelRect ? TextServices().GetLabelRect : nullptr),
      boundsNotices(sketch) {}
RecomputePass::RecomputePass() : RecomputePass(CurrentSketch()) {}

void RecomputeGObj(GObj* object, Rect16* rect, int relayout) {
  if (!rect) {
    Recompute(object, nullptr, relayout, PassServices());
    return;
  }
  BoundsJoin join;
  Recompute(object, &join, relayout, PassServices());
  join.WidenRect(rect);
}

void RecomputeAndInvalidate(GObj* object) {
  Sketch* sketch = CurrentSketch();
  InvalidateRecomputeInvalidate(object, sketch, PassServices(sketch));
}

void UnionObjectBounds(const GObj* object, Rect16* rect) {
  BoundsJoin join;
  UnionBounds(object, &join, PassServices(nullptr));
  join.WidenRect(rect);
}

bool HasParentMarked(const GObj* object, uint32_t mark) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (parent && parent->visitMark == mark) return true;
  }
  return false;
}

// The dependents are found through the children lists in list order (PendingDependents), so that the objects
// no change reaches are never visited. A dependent is an object with a parent chained before it in the list,
// or with a parent among the objects handed in.
uint32_t CollectDependents(GObj** head, int single) {
  Sketch* sketch = CurrentSketch();
  GObj* first = *head;
  if (!sketch || !first) return 0;
  uint32_t mark = ++sketch->generationCounter;
  EnsureListOrder(sketch);
  PendingDependents pending(mark);
  GObj* tail;
  uint32_t count = 1;
  if (single || !first->chainLink) {
    first->visitMark = mark;
    first->chainLink = nullptr;
    tail = first;
    if (first->next != kGObjUnlinked) pending.AddLaterChildren(first);
  } else {
    // The handed-in objects are chained again in list order among their dependents; those out of the list drop
    // out of the chain.
    for (GObj* o = first; o; o = o->chainLink) o->visitMark = mark;
    for (GObj* o = first; o; o = o->chainLink) {
      if (o->next != kGObjUnlinked) pending.AddMarked(o);
    }
    for (GObj* o = first; o; o = o->chainLink) pending.AddEveryChild(o);
    *head = nullptr;
    tail = nullptr;
  }
  while (GObj* o = pending.Take()) {
    if (tail) {
      tail->chainLink = o;
    } else {
      *head = o;
    }
    tail = o;
    ++count;
    pending.AddLaterChildren(o);
  }
  if (tail) tail->chainLink = nullptr;
  return count;
}

GObj** DependentsArray(GObj* object) {
  GObj* head = object;
  uint32_t count = CollectDependents(&head, 1);
  auto* array = static_cast<GObj**>(EngineAlloc((count + 1) * sizeof(GObj*), 0));
  if (!array) return nullptr;
  uint32_t i = 0;
  for (GObj* o = head; o && i < count; o = o->chainLink) array[i++] = o;
  array[i] = nullptr;
  return array;
}

// Recomputes the object, then, in list order, each later object with a parent recomputed before it. The
// dependents are found through the children lists (PendingDependents), so that the objects in between are
// never visited, or taken as the last pass from the object found them while nothing has changed since
// (PassOrder). The chain and the visit marks are left as collecting the dependents would leave them. The
// bounds gather in a rectangle of the pass, joined to the sketch's dirty rectangle at the end.
void RecomputeDependents(GObj* object) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !object) {
    GObj* head = object;
    CollectDependents(&head, 1);
    RecomputeChain(head, 1, nullptr);
    return;
  }
  const uint32_t mark = ++sketch->generationCounter;
  const PassServices pass(sketch);
  object->visitMark = mark;
  object->chainLink = nullptr;
  const bool inList = object->next != kGObjUnlinked;
  if (inList) EnsureListOrder(sketch);
  PendingDependents pending(mark);
  BoundsJoin dirty;
  PassOrder order(sketch, object);
  GObj* tail = object;
  GObj* o = object;
  if (inList && order.Kept()) {
    const uint32_t count = order.KeptCount();
    uint32_t i = 0;
    for (; i < count; ++i) {
      if (i + PassOrder::kAhead < count) PrefetchRecord(order.Kept(i + PassOrder::kAhead));
      o = order.Kept(i);
      o->visitMark = mark;
      GObj* const previous = i ? tail : o;
      if (i) {
        tail->chainLink = o;
        tail = o;
      }
      InvalidateRecomputeInvalidate(o, &dirty, pass, ParentsInWalk(*previous));
      if (order.Changed()) break;
    }
    if (i == count) {
      order.Followed(count);
      o = nullptr;
    } else {
      // A recompute changed the sketch: the walk goes on from what the pass has done so far.
      order.Followed(i + 1);
      for (uint32_t j = 0; j <= i; ++j) pending.AddLaterChildren(order.Kept(j));
      o = pending.Take();
    }
  }
  if (o == object) {
    // An object out of the list has no dependents the walk could reach.
    if (!order.Reach(o) && inList) PrefetchChildren(o);
    if (inList) {
      InvalidateRecomputeInvalidate(o, &dirty, pass, ParentsInWalk(*o));
    } else {
      InvalidateRecomputeInvalidate(o, &dirty, pass);
    }
    o = inList ? pending.AddLaterChildrenAndTake(o) : nullptr;
  }
  while (o) {
    StepOfWalk(o, &tail, &order, &dirty, pass);
    if (pending.Empty()) {
      // Down a chain nothing else waits beside.
      while (GObj* child = pending.ChainChild(o)) {
        StepOfWalk(child, &tail, &order, &dirty, pass);
        o = child;
      }
    }
    o = pending.AddLaterChildrenAndTake(o);
  }
  tail->chainLink = nullptr;
  dirty.WidenRect(&sketch->dirtyRect);
}

void RecomputeChain(GObj* first, int useChain, GObj* const* array) {
  Sketch* sketch = CurrentSketch();
  PassServices pass(sketch);
  if (useChain) {
    for (GObj* o = first; o; o = o->chainLink) InvalidateRecomputeInvalidate(o, sketch, pass);
  } else if (array) {
    for (GObj* const* o = array; *o; ++o) InvalidateRecomputeInvalidate(*o, sketch, pass);
  }
}

void RecomputeAllObjects(int includeOldBounds) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  BoundsJoin join;
  PassServices pass(sketch);
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (includeOldBounds) UnionBounds(o, &join, pass);
    Recompute(o, &join, 1, pass);
  }
  Rect16 rect = kEmptyRect16;
  join.WidenRect(&rect);
  InvalidateRectArea(&rect);
}

void RecomputeObjectPairs(const TraversalPair* pairs) {
  BoundsJoin join;
  PassServices pass;
  for (const TraversalPair* pair = pairs; pair && pair->object; ++pair) {
    UnionBounds(pair->object, &join, pass);
    bool onlyMoved = (pair->flags & kTraversalOwnData) && !(pair->flags & kTraversalReached);
    if (!onlyMoved) Recompute(pair->object, &join, 1, pass);
  }
  Rect16 rect = kEmptyRect16;
  join.WidenRect(&rect);
  InvalidateRectArea(&rect);
}
