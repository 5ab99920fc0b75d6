/*
 * Works out which sketch objects a change touches and how each is to follow, moved as a whole or
 * recomputed from its parents. A Traversal gives each reached object a record and drains a
 * worklist of demands: a visit classifies the object by its parents' records, may demand movement
 * of parents, then tells the children that a parent moved. The result is a parent-first list of
 * pairs and a tree of moved objects, each after its driver. MarkDescendants and
 * CollectDescendantsInOrder are plain downward searches without demands. Both ways use the
 * objects' traversalScratch word, which must be zero when they start.
 */
#include "model/traversal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/paged_array.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

// Demand states: what a visit asks of an object.
constexpr int kDemandMove = 1;
// The numbers serve as ranks as well: SetDemand lets a queued demand be replaced by a higher one
// but not by a lower one.
constexpr int kDemandGroupMove = 2;
constexpr int kDemandParentMoved = 3;
constexpr int kDemandRecompute = 4;
// Although it is the highest number, SetDemand tests for it before comparing ranks, so a later
// demand of another kind replaces it.
constexpr int kDemandHandedIn = 5;

// Walk flags of a record.
constexpr uint32_t kChildrenDemanded = 0x1;
// Set by EmitResults when the pair is written; a child waits until its reached parents carry it.
constexpr uint32_t kEmitted = 0x2;
constexpr uint32_t kChildrenDemandedAgain = 0x4;  // the children are demanded again after this visit

// The lists and local variables keep raw pointers to records while new ones are appended, so the
// array must grow by blocks that leave existing elements in place.
constexpr uint32_t kRecordsPerBlock = 64;

// Links one object into two independent lists: the worklist, which it may enter again after a
// visit, and the result list, which it joins once, at its first visit. New elements come
// zero-filled, so a fresh record has no pending state, slot 0 and no flags.
struct TraversalRecord {
  GObj* object;
  TraversalRecord* resultNext;  // kNotJoined until the object joins the result list
  TraversalRecord* resultPrevious;
  TraversalRecord* worklistNext;
  TraversalRecord* worklistPrevious;
  GObj* source;   // the child that last demanded this object as a member of a group
  int16_t slot;   // 0, a group number, or -1 for none
  int32_t state;  // pending demand state while queued
  uint16_t flags;
  uint32_t walkFlags;
};

// Null cannot mean "not joined", because the tail of the result list has a null resultNext; an
// all-ones address keeps the two cases apart.
TraversalRecord* const kNotJoined = reinterpret_cast<TraversalRecord*>(~uintptr_t{0});

// Combination weights of the demand states.
uint32_t Weight(int state) {
  switch (state) {
    case kDemandMove:
      return 8;
    case kDemandGroupMove:
      return 2;
    case kDemandParentMoved:
      return 1;
    case kDemandRecompute:
      return 16;
    default:
      return 0;
  }
}

uint32_t ParentCount(const GObj* object) {
  uint32_t count = 0;
  ListCount(object->parents, &count);
  return count;
}

GObj* ParentAt(const GObj* object, uint32_t slot) { return GObjOfHandle(ListElementAt(object->parents, slot)); }

// Visit does not pass movement on to the children of such an object, and DemandParents does not
// demand one as a text parent.
bool IsFreeCalculation(const GObj* object) {
  return object->constraintIndex == Method::kFree && object->classIndex == ObjClass::kCalculation;
}

// An object counts as reached when it has a record that is not just a handed-in text.
bool IsReached(const TraversalRecord* record) { return record && record->flags != kTraversalTextLike; }

// How the parents of each code 0..4 stand: 0 none, 1 all unreached, 2 some of each, 3 all reached; mixed
// when a reached parent belongs elsewhere.
struct ParentSummary {
  // Indexed by rule code; a value of 2 or more means that at least one parent with that code is
  // reached, and 1 or 3 that they all stand alike.
  int s[5];
  bool mixed;
};

uint32_t SummarizedParentCount(const GObj* object) {
  uint32_t count = ParentCount(object);
  // The driver a locus or transformed path is sampled over takes no part.
  if (count > 0 && MethodHasTrait(object->constraintIndex, kMethodSampledPath)) --count;
  return count;
}

// kRecompute is a request: the state handlers return it when the object cannot follow rigidly, and
// Visit then runs VisitRecompute with the same parent summary.
enum class VisitStep { kDone, kRecompute, kFail };

bool HasParent(const GObj* object, const GObj* parent) { return ListIndexOf(object->parents, parent->handle) >= 0; }

// One dependency traversal: the records, worklist, result list and groups of one call of
// TraverseDependencies. The objects' traversal scratch words index the records while it lives; the
// destructor clears them and frees the arrays.
class Traversal {
 public:
  explicit Traversal(int mode) : mode_(mode) {}
  // Clearing the scratch words is what lets the next traversal start, since a leftover index would
  // be taken for a record there. It runs on the failure paths of Run too.
  ~Traversal() {
    for (int32_t i = 0; i < recordCount_; ++i) {
      auto* record = static_cast<TraversalRecord*>(PagedArrayElement(records_, i));
      if (record && record->object) record->object->traversalScratch = 0;
    }
    PagedArrayFree(records_);
    PagedArrayFree(groups_);
  }
  Traversal(const Traversal&) = delete;
  Traversal& operator=(const Traversal&) = delete;

  // The move tree and the result pairs of the objects chained from chain; 0 (both null) on failure.
  int Run(GObj* chain, TraversalEntry** moveTree, TraversalPair** pairs) {
    // Zero fill matters: MakeRecord sets just the object, the not-joined mark and the index, and
    // relies on zeros for the rest.
    records_ = PagedArrayCreate(kRecordsPerBlock, sizeof(TraversalRecord), 0, AllocZeroFill);
    groups_ = PagedArrayCreate(kRecordsPerBlock, sizeof(GObj*), 0, AllocZeroFill);
    if (!records_ || !groups_) return 0;
    // A chain that loops back ends where it meets an object already handed in.
    for (GObj* object = chain; object && !RecordOf(object); object = object->chainLink)
      if (!SetDemand(object, kDemandHandedIn, nullptr, 0)) return 0;
    // Visits queue further demands, so the loop ends when no object has one pending. The results
    // are built after that, when flags and slots no longer change.
    while (TraversalRecord* record = TakeWorklistHead())
      if (!Visit(record)) return 0;

    // One element more than the objects reached, for the null pair that ends the list. On success
    // both arrays pass to the caller.
    auto* result = static_cast<TraversalPair*>(EngineAlloc((resultCount_ + 1) * sizeof(TraversalPair), 0));
    if (!result) return 0;
    int32_t pairCount = resultCount_;
    EmitResults(result);
    TraversalEntry* tree = BuildMoveTree(result, pairCount);
    if (!tree) {
      std::free(result);
      return 0;
    }
    *moveTree = tree;
    *pairs = result;
    return 1;
  }

 private:
  // The code of a parent slot in the traversal's mode; an unknown construction counts its parents as ordinary
  // defining parents.
  uint32_t SlotCode(const GObj* object, uint32_t slot) {
    // Parent slots from 4 on share the rule of slot 4, so the seventh parent is read with the code
    // of the fifth.
    const ConstraintRecord* record = FindConstraint(object->constraintIndex);
    if (!record) return kRuleDefining;
    return TraversalRule(*record, mode_, slot > 4 ? 4 : static_cast<int>(slot));
  }

  // The rule of slot 0 also classifies the object itself: kRuleTextParent there makes it
  // text-like, whether or not it has parents.
  uint32_t OwnCode(const GObj* object) { return SlotCode(object, 0); }

  TraversalRecord* RecordOf(const GObj* object) {
    if (!object || object->traversalScratch == 0 || !records_) return nullptr;
    return static_cast<TraversalRecord*>(
        PagedArrayElement(records_, static_cast<int32_t>(object->traversalScratch - 1)));
  }

  TraversalRecord* MakeRecord(GObj* object) {
    auto* record = static_cast<TraversalRecord*>(PagedArrayElement(records_, recordCount_));
    if (!record) return nullptr;
    record->object = object;
    record->resultNext = kNotJoined;
    // The scratch word holds the index plus one, so that 0 can mean no record: the first record,
    // element 0, is stored as 1.
    object->traversalScratch = static_cast<uint32_t>(++recordCount_);
    return record;
  }

  TraversalRecord* RecordOrNew(GObj* object) {
    TraversalRecord* record = RecordOf(object);
    return record ? record : MakeRecord(object);
  }

  void AppendToWorklist(TraversalRecord* record) {
    record->worklistNext = nullptr;
    record->worklistPrevious = worklistTail_;
    if (worklistTail_) {
      worklistTail_->worklistNext = record;
    } else {
      worklistHead_ = record;
    }
    worklistTail_ = record;
  }

  TraversalRecord* TakeWorklistHead() {
    TraversalRecord* record = worklistHead_;
    if (!record) return nullptr;
    worklistHead_ = record->worklistNext;
    if (worklistHead_) {
      worklistHead_->worklistPrevious = nullptr;
    } else {
      worklistTail_ = nullptr;
    }
    // A record taken off must carry no stale links, because its own visit may queue it again.
    record->worklistNext = record->worklistPrevious = nullptr;
    return record;
  }

  void JoinResultList(TraversalRecord* record) {
    record->resultNext = nullptr;
    record->resultPrevious = resultTail_;
    if (resultTail_) {
      resultTail_->resultNext = record;
    } else {
      resultHead_ = record;
    }
    resultTail_ = record;
    ++resultCount_;
  }

  // Queues a demand on an object or merges it with the one pending. A nonzero pending state means
  // the record is already in the worklist, so it is appended just when that state is 0. A slot of
  // -1 keeps the slot the record has. Returns 0 when no record can be made.
  int SetDemand(GObj* object, int state, GObj* from, int slot) {
    TraversalRecord* record = RecordOf(object);
    if (!record) {
      record = MakeRecord(object);
      if (!record) return 0;
      // A handed-in object that is not text-like is one the change acts on directly, so it starts
      // with a move demand; a text-like one keeps the handed-in state and the bare text flag.
      if (state == kDemandHandedIn) {
        if (OwnCode(object) == kRuleTextParent) {
          record->flags = kTraversalTextLike;
        } else {
          state = kDemandMove;
        }
      }
    }
    int pending = record->state;
    if (pending == kDemandHandedIn) {
      record->state = state;
      record->slot = static_cast<int16_t>(slot);
      return 1;
    }
    if (pending == state && slot == record->slot) return 1;
    // A root ignores further move demands.
    if (state == kDemandMove && (record->flags & kTraversalRoot)) return 1;
    if (pending != 0) {
      // The news comes from a parent in the same group. If that parent moves rigidly too, the
      // object already follows and nothing is left to do; otherwise the object is asked to move
      // with the group, unless it is a root.
      if (state == kDemandParentMoved && (record->flags & kTraversalRigid)) {
        const TraversalRecord* fromRecord = RecordOf(from);
        if (fromRecord && fromRecord->slot == record->slot) {
          if (fromRecord->flags & kTraversalRigid) return 1;
          if (!(record->flags & kTraversalRoot)) state = kDemandGroupMove;
        }
      }
      // The weights are bits, so the pair can be tested whatever its order. Group move with parent
      // moved gives 2|1 = 3 and stays a group move if the slots agree. Parent moved with a plain
      // move gives 1|8 = 9, and 9&10 is nonzero, so it becomes a recompute in slot 0, as does a 3
      // with differing slots. Move with group move gives 10, has no bit 1, and the higher rank
      // wins.
      uint32_t w = Weight(pending) | Weight(state);
      if (w == 3 && (slot == -1 || slot == record->slot)) {
        state = kDemandGroupMove;
      } else if ((w & 1) && (w & 10)) {
        state = kDemandRecompute;
        slot = 0;
      }
      // States never fall.
      if (state < pending) return 1;
    }
    if (pending == 0) AppendToWorklist(record);
    record->state = state;
    if (slot >= 0) record->slot = static_cast<int16_t>(slot);
    return 1;
  }

  // Puts the demand on the parents whose rule code is in codeMask. With late set, value parents
  // and the text parents of a non-calculation are brought in even when unreached; without it those
  // two kinds are demanded just when they already have a record.
  int DemandParents(GObj* object, uint32_t codeMask, int state, int slot, bool late) {
    uint32_t count = ParentCount(object);
    for (uint32_t i = count; i-- > 0;) {
      GObj* parent = ParentAt(object, i);
      if (!parent) continue;
      uint32_t code = SlotCode(object, i);
      // The bound on the code comes first because shifting a 32-bit value by 32 or more is
      // undefined.
      if (code > 31 || !(codeMask & (1u << code))) continue;
      TraversalRecord* parentRecord = RecordOf(parent);
      if (code == kRuleTextParent) {
        bool freeOrUnreached = !parentRecord || parent->constraintIndex == Method::kFree;
        if (freeOrUnreached && parent->classIndex == ObjClass::kCalculation) continue;
        if (!parentRecord && !(late && object->classIndex != ObjClass::kCalculation)) continue;
      } else if (code == kRuleValue) {
        if (!late && !parentRecord) continue;
      }
      // The source tells the parent which child drives it, so that VisitMove and VisitRecompute
      // can send that child to recompute if the parent leaves the group.
      if (state == kDemandGroupMove) {
        if (!parentRecord) parentRecord = MakeRecord(parent);
        if (!parentRecord) return 0;
        parentRecord->source = object;
      }
      if (!SetDemand(parent, state, nullptr, slot)) return 0;
    }
    return 1;
  }

  int DemandChildren(GObj* object, TraversalRecord* record) {
    uint32_t count = 0;
    ListCount(object->children, &count);
    for (uint32_t i = count; i-- > 0;) {
      GObj* child = GObjOfHandle(ListElementAt(object->children, i));
      if (!child) continue;
      uint32_t code = RuleCodeFromParent(object, child, mode_);
      if (code == kRuleUnrelated) continue;
      // A child that is defined by this object inherits its group slot; with other rules -1 leaves
      // the child's slot alone, as sharing the group is not implied.
      if (!SetDemand(child, kDemandParentMoved, object, code == kRuleDefining ? record->slot : -1)) return 0;
    }
    record->walkFlags |= kChildrenDemanded;
    return 1;
  }

  ParentSummary SummarizeParents(GObj* object, const TraversalRecord* record) {
    // Example: one reached and one unreached parent of a code give bits 1|2 = 3, which maps to 2,
    // some of each; reached ones alone give 2, which maps to 3.
    static constexpr int kFromSeen[4] = {0, 1, 3, 2};  // bit 0 an unreached parent, bit 1 a reached one
    int seen[5] = {};
    ParentSummary summary{};
    for (uint32_t i = SummarizedParentCount(object); i-- > 0;) {
      GObj* parent = ParentAt(object, i);
      if (!parent) continue;
      uint32_t code = SlotCode(object, i);
      if (code > 4) continue;
      const TraversalRecord* parentRecord = RecordOf(parent);
      if (!IsReached(parentRecord)) {
        seen[code] |= 1;
        continue;
      }
      seen[code] |= 2;
      // A pre-image belongs to the object when this object drives it, so its source is compared;
      // it moves in a group of its own and its slot would normally differ. Value parents are left
      // out of the test.
      if (code == kRulePreImage) {
        if (parentRecord->source != object) summary.mixed = true;
      } else if (code != kRuleValue) {
        if (parentRecord->slot != record->slot) summary.mixed = true;
      }
    }
    for (int k = 0; k < 5; ++k) summary.s[k] = kFromSeen[seen[k]];
    return summary;
  }

  // The group of equal transformations the object belongs to, made when none matches; 0 when the table
  // cannot grow.
  int GroupOf(GObj* object) {
    // Two objects share a group when both stand in the same slot, have the same construction and
    // data, and agree in their parents except the first, the pre-image, which may differ. Moving
    // pre-images of such objects then need the same transformed motion. The representative must
    // still be rigid, so a group whose representative fell back to recompute is not matched.
    const TraversalRecord* record = RecordOf(object);
    uint32_t count = ParentCount(object);
    for (int32_t n = 1; n <= groupCount_; ++n) {
      GObj* representative = *static_cast<GObj**>(PagedArrayElement(groups_, n - 1));
      const TraversalRecord* rr = RecordOf(representative);
      if (!rr || !(rr->flags & kTraversalRigid) || rr->slot != record->slot) continue;
      if (representative->constraintIndex != object->constraintIndex) continue;
      if (ParentCount(representative) != count) continue;
      bool sameParents = true;
      for (uint32_t i = 1; i < count && sameParents; ++i)
        sameParents = ListElementAt(representative->parents, i) == ListElementAt(object->parents, i);
      if (!sameParents || !ListsEqual(representative->data, object->data, 0, nullptr)) continue;
      return n;
    }
    // Group numbers are kept in the 16-bit slot of a record, and 0 is reserved for no group, so
    // numbering runs from 1 to 32767.
    if (groupCount_ >= INT16_MAX) return 0;
    auto* slot = static_cast<GObj**>(PagedArrayElement(groups_, groupCount_));
    if (!slot) return 0;
    *slot = object;
    return ++groupCount_;
  }

  const TraversalRecord* FirstParentRecord(const GObj* object) { return RecordOf(ParentAt(object, 0)); }

  // A defining parent that does not move rigidly in the object's group.
  bool HasDefiningParentOutsideGroup(const GObj* object, const TraversalRecord* record) {
    // A missing record counts as outside, since an unreached parent stays where it is.
    for (uint32_t i = SummarizedParentCount(object); i-- > 0;) {
      GObj* parent = ParentAt(object, i);
      if (!parent || SlotCode(object, i) != kRuleDefining) continue;
      const TraversalRecord* parentRecord = RecordOf(parent);
      if (!parentRecord || parentRecord->slot != record->slot || !(parentRecord->flags & kTraversalRigid)) return true;
    }
    return false;
  }

  // The parent demand of a recompute that widens to the parents whose movement the object cannot follow;
  // *late tells whether the object can still be translated as a whole.
  int ExtendedParentDemand(GObj* object, const ParentSummary& p, bool* late) {
    // Reached parents widen the demand. For example, if all centres are reached and there are no
    // carriers or values, the pre-images and centres are asked to move and lateFlag stays true. An
    // unreached centre with no reached one, carriers that are all unreached, or a value parent
    // still unreached clears it.
    const int* s = p.s;
    uint32_t mask = (1u << kRuleDefining) | (1u << kRuleTextParent);
    bool lateFlag = true;
    if (s[2] >= 2) mask |= (1u << kRulePreImage) | (1u << kRuleCarrier) | (1u << kRuleCentre);
    if (s[2] == 1 || s[4] == 1 || s[4] == 2) lateFlag = false;
    if ((s[1] >= 2 && p.mixed) || s[3] >= 2) mask |= (1u << kRulePreImage) | (1u << kRuleCentre);
    if (s[3] == 1) lateFlag = false;
    if (s[4] >= 2) mask |= (1u << kRulePreImage) | (1u << kRuleCentre) | (1u << kRuleValue);
    if (late) *late = lateFlag;
    // Slot -1 leaves the groups of the parents as they are; new records begin in slot 0.
    return DemandParents(object, mask, kDemandMove, -1, lateFlag);
  }

  // Handles an object asked to move by itself. It becomes a rigid root when no reached parent
  // constrains it and it has no defining parents; otherwise its defining parents are asked to move
  // and it is recomputed from them.
  VisitStep VisitMove(GObj* object, TraversalRecord* record, const ParentSummary& p) {
    const int* s = p.s;
    if (OwnCode(object) == kRuleTextParent) {
      if (!DemandParents(object, 1u << kRuleTextParent, kDemandMove, 0, false)) return VisitStep::kFail;
      return VisitStep::kRecompute;
    }
    // A carrier, centre or value already reached may change the object's place, so a rigid shift
    // could not be relied on.
    if (s[2] >= 2 || s[3] >= 2 || s[4] >= 2) return VisitStep::kRecompute;
    if (s[0] != 0) {
      if (!DemandParents(object, 1u << kRuleDefining, kDemandMove, 0, false)) return VisitStep::kFail;
      return VisitStep::kRecompute;
    }
    // A reached pre-image is acceptable if all pre-images are reached and the first was set moving
    // by this very object; then the object is still the driver.
    if (s[1] >= 2) {
      const TraversalRecord* first = FirstParentRecord(object);
      if (!(s[1] == 3 && first && first->source == object)) return VisitStep::kRecompute;
    }
    // The object moves itself.
    if (record->source) {
      // The child that drove this object as a group member can no longer count on it, since it now
      // moves on its own, and must be recomputed.
      if (!SetDemand(record->source, kDemandRecompute, object, 0)) return VisitStep::kFail;
      record->source = nullptr;
    }
    record->flags = kTraversalRigid | kTraversalRoot | kTraversalRecompute;
    if (s[2] == 0 && s[3] == 0 && s[4] == 0) record->flags |= kTraversalWhole;
    record->slot = 0;
    if (s[1] == 0) {
      if (s[0] == 0) record->flags |= kTraversalOwnData;
      return VisitStep::kDone;
    }
    // The object is the image of a transformation: moving it means moving its pre-image by the
    // corresponding amount, which is what the new group number stands for.
    int group = GroupOf(object);
    if (!group) return VisitStep::kFail;
    GObj* firstParent = ParentAt(object, 0);
    TraversalRecord* first = firstParent ? RecordOrNew(firstParent) : nullptr;
    if (firstParent && !first) return VisitStep::kFail;
    if (s[1] != 1 && first && first->slot == group) return VisitStep::kDone;
    if (first) {
      // The slot is set before the demand so that a parent-moved demand pending on the pre-image
      // merges into a group move; with differing slots SetDemand would turn it into a recompute.
      first->slot = static_cast<int16_t>(group);
      first->source = object;
    }
    if (!DemandParents(object, 1u << kRulePreImage, kDemandGroupMove, group, false)) return VisitStep::kFail;
    return VisitStep::kDone;
  }

  VisitStep VisitGroupMove(GObj* object, TraversalRecord* record, const ParentSummary& p) {
    const int* s = p.s;
    const int slot = record->slot;
    // With no defining parents, no pre-image and nothing else reached, the object carries its
    // position in its own data and ends the chain of demands, apart from text parents.
    if (!p.mixed && s[0] == 0 && s[1] == 0 && s[2] <= 1 && s[3] <= 1 && s[4] <= 1) {
      record->flags |= kTraversalRigid;
      if (OwnCode(object) != kRuleTextParent) {
        record->flags |= kTraversalOwnData;
        return VisitStep::kDone;
      }
      return DemandParents(object, 1u << kRuleTextParent, kDemandGroupMove, slot, false) ? VisitStep::kDone
                                                                                         : VisitStep::kFail;
    }
    if (s[3] >= 2 || (s[2] >= 2 && s[1] != 0) || p.mixed) return VisitStep::kRecompute;
    // Assigned, not added, so flags of an earlier visit such as the root flag are dropped. Slot 0
    // is movement outside the transformation groups.
    record->flags = slot == 0 ? kTraversalRigid | kTraversalRecompute : kTraversalRigid;
    if (!DemandParents(object, 1u << kRuleDefining, kDemandGroupMove, slot, false)) return VisitStep::kFail;
    if (s[1] == 1) {
      int group = GroupOf(object);
      if (!group) return VisitStep::kFail;
      if (!DemandParents(object, 1u << kRulePreImage, kDemandGroupMove, group, false)) return VisitStep::kFail;
      // Overwriting the walk flags also clears kChildrenDemanded, so Visit tells the children once
      // more, now that the object is rigid.
      record->walkFlags = kChildrenDemandedAgain;
    }
    // Settled means that there are no value parents or that all are reached; an unreached one
    // keeps the object from being flagged whole.
    bool valuesSettled = s[4] == 0 || s[4] == 3;
    if (s[2] >= 2) {
      if (!DemandParents(object, (1u << kRuleCarrier) | (1u << kRuleCentre), kDemandGroupMove, slot, false))
        return VisitStep::kFail;
      if (slot == 0 && valuesSettled) record->flags |= kTraversalWhole;
    } else if (s[3] >= 2) {
      if (!DemandParents(object, 1u << kRuleCentre, kDemandGroupMove, slot, false)) return VisitStep::kFail;
      if (slot == 0 && valuesSettled && s[2] == 0) record->flags |= kTraversalWhole;
    } else if (s[2] == 0 && s[3] == 0 && valuesSettled && slot == 0) {
      record->flags |= kTraversalWhole;
    }
    if (s[4] >= 2 && !DemandParents(object, 1u << kRuleValue, kDemandGroupMove, slot, false)) return VisitStep::kFail;
    return VisitStep::kDone;
  }

  VisitStep VisitParentMoved(GObj* object, TraversalRecord* record, const ParentSummary& p) {
    const int* s = p.s;
    // A rigid object stays rigid just while its parents agree with it: no carrier, centre or value
    // reached, defining parents rigid in its own slot, and the pre-image in its group. Otherwise
    // it is recomputed.
    if (record->flags & kTraversalRigid) {
      if (s[2] >= 2 || s[3] >= 2 || s[4] >= 2) return VisitStep::kRecompute;
      if (s[0] != 0 && HasDefiningParentOutsideGroup(object, record)) return VisitStep::kRecompute;
      if (s[1] != 0) {
        int group = GroupOf(object);
        if (!group) return VisitStep::kFail;
        const TraversalRecord* first = FirstParentRecord(object);
        if (!first || first->slot != group) return VisitStep::kRecompute;
      }
    } else if ((record->flags & kTraversalRecompute) && !(record->flags & kTraversalWhole)) {
      if (!ExtendedParentDemand(object, p, nullptr)) return VisitStep::kFail;
    }
    if ((record->flags & kTraversalTextLike) && !(record->flags & kTraversalReached))
      record->walkFlags &= ~kChildrenDemanded;
    // For a handed-in text this bit also makes the flags differ from the bare text flag, so Visit
    // passes on to its children and IsReached counts it from now on.
    record->flags |= kTraversalReached;
    return VisitStep::kDone;
  }

  VisitStep VisitRecompute(GObj* object, TraversalRecord* record, const ParentSummary& p) {
    if ((record->flags & kTraversalRigid) && record->source) {
      // A group member that is to be recomputed cannot carry its driving child along, so the child
      // is recomputed as well; this must come before source is cleared below.
      if (!SetDemand(record->source, kDemandRecompute, object, 0)) return VisitStep::kFail;
    }
    // Only the text flag survives; rigid, root and whole no longer hold, and whole is decided
    // again at the end.
    record->flags = static_cast<uint16_t>((record->flags & kTraversalTextLike) | kTraversalRecompute);
    record->slot = 0;
    record->source = nullptr;
    uint32_t definingOrText = (1u << kRuleDefining) | (1u << kRuleTextParent);
    if (!DemandParents(object, definingOrText, kDemandMove, 0, false)) return VisitStep::kFail;
    bool late = false;
    if (!ExtendedParentDemand(object, p, &late)) return VisitStep::kFail;
    if (late && (p.s[4] == 0 || p.s[4] == 3)) record->flags |= kTraversalWhole;
    return VisitStep::kDone;
  }

  int Visit(TraversalRecord* record) {
    GObj* object = record->object;
    int state = record->state;
    // Cleared before the handler runs, so that a demand the visit raises on this same object
    // queues it again and is not merged into the one being served.
    record->state = 0;
    if (record->resultNext == kNotJoined) {
      JoinResultList(record);
      if (state != kDemandHandedIn) record->flags |= kTraversalReached;
    }
    // Taken before the handler demands parents, so a recompute that follows judges the parents as
    // they stood on arrival.
    ParentSummary summary = SummarizeParents(object, record);
    VisitStep step = VisitStep::kDone;
    switch (state) {
      case kDemandMove:
        step = VisitMove(object, record, summary);
        break;
      case kDemandGroupMove:
        step = VisitGroupMove(object, record, summary);
        break;
      case kDemandParentMoved:
        step = VisitParentMoved(object, record, summary);
        break;
      case kDemandRecompute:
        step = VisitStep::kRecompute;
        break;
      default:
        break;
    }
    if (step == VisitStep::kRecompute) step = VisitRecompute(object, record, summary);
    if (step == VisitStep::kFail) return 0;
    // A text that was just handed in does not pass the change on, and children already told are
    // not told twice, which keeps dependency loops from circling.
    if (record->flags == kTraversalTextLike || (record->walkFlags & kChildrenDemanded) || IsFreeCalculation(object))
      return 1;
    return DemandChildren(object, record);
  }

  // Emits the reached objects so that each follows its reached parents, otherwise in order of first reach.
  void EmitResults(TraversalPair* pairs) {
    TraversalRecord* current = resultHead_;
    if (!current) {
      pairs[0] = {nullptr, 0};
      return;
    }
    // Joining the ends lets the walk come back to objects passed over, without starting again.
    // Example: if C joined before its parent P, C is passed over, P is emitted, and the walk
    // returns to C, giving P, C.
    resultTail_->resultNext = resultHead_;  // circular
    resultHead_->resultPrevious = resultTail_;
    int32_t remaining = resultCount_;
    int32_t emitted = 0;
    int32_t passedOver = 0;
    while (remaining > 0) {
      GObj* object = current->object;
      bool blocked = false;
      uint32_t count = ParentCount(object);
      for (uint32_t i = 0; i < count && !blocked; ++i) {
        const TraversalRecord* parentRecord = RecordOf(ParentAt(object, i));
        // Blocked by a parent that is in the results and not yet written. An object listed as its
        // own parent and a bare text parent do not block.
        blocked = parentRecord && parentRecord != current && parentRecord->flags != kTraversalTextLike &&
                  parentRecord->resultNext != kNotJoined && !(parentRecord->walkFlags & kEmitted);
      }
      TraversalRecord* next = current->resultNext;
      // A whole turn without progress can only come from parent links that loop: emit in order then.
      if (!blocked || passedOver >= remaining) {
        pairs[emitted++] = {object, current->flags};
        current->walkFlags |= kEmitted;
        // The emitted object leaves the ring, but next was read before and its own resultNext
        // stays set, so it still counts as joined for its children.
        current->resultPrevious->resultNext = next;
        next->resultPrevious = current->resultPrevious;
        --remaining;
        passedOver = 0;
      } else {
        ++passedOver;
      }
      current = next;
    }
    // Fits because Run allocated one pair more than resultCount_.
    pairs[emitted] = {nullptr, 0};
    resultHead_ = resultTail_ = nullptr;
  }

  int16_t SlotOf(const GObj* object) {
    const TraversalRecord* record = RecordOf(object);
    return record ? record->slot : 0;
  }

  // The moved objects, each after the entry that drives it, then pruned of entries that drive nothing and
  // do not move by their own data. Null when a moved object has no driver.
  TraversalEntry* BuildMoveTree(TraversalPair* pairs, int32_t pairCount) {
    int32_t moved = 0;
    for (int32_t i = 0; i < pairCount; ++i) {
      // Without the root flag a text would need a driver, and without own data the pruning could
      // drop it. The pair is changed as well, so the caller sees these bits.
      if (pairs[i].flags & kTraversalTextLike) pairs[i].flags |= kTraversalOwnData | kTraversalRoot;
      if (pairs[i].flags & kTraversalMoved) ++moved;
    }
    // Driver indexes are 16-bit, so a larger tree could not be addressed.
    if (moved > INT16_MAX) return nullptr;
    auto* tree = static_cast<TraversalEntry*>(EngineAlloc((moved + 1) * sizeof(TraversalEntry), AllocZeroFill));
    if (!tree) return nullptr;
    int32_t count = 0;
    // The pairs stand parents first, so going backwards puts children first. Demands run from a
    // child to its parents, so the driver of an entry, a moved child of it, is already in the
    // tree.
    for (int32_t i = pairCount; i-- > 0;) {
      if (!(pairs[i].flags & kTraversalMoved)) continue;
      TraversalEntry& entry = tree[count];
      entry.object = pairs[i].object;
      entry.flags = static_cast<uint16_t>(pairs[i].flags);
      entry.driver = -1;
      if (!(entry.flags & kTraversalRoot)) {
        // The search starts at the newest entry, so the nearest earlier child becomes the driver
        // when several qualify.
        int32_t driver = count;
        while (driver-- > 0 && !HasParent(tree[driver].object, entry.object)) {
        }
        if (driver < 0) {
          std::free(tree);
          return nullptr;
        }
        entry.driver = static_cast<int16_t>(driver);
        ++tree[driver].drivenCount;
        // Tells that the entry moves in another group than its driver, as a pre-image does when
        // its image drives it.
        entry.slotDiffers = SlotOf(entry.object) != SlotOf(tree[driver].object) ? 1 : 0;
      }
      ++count;
    }
    // Drivers stand before the entries they drive, so one backward pass settles every cascade.
    for (int32_t k = count; k-- > 0;) {
      // Example: entry 0 drives 1 and 1 drives 2, and neither 1 nor 2 has own data. Entry 2 goes,
      // the count of 1 falls to 0, and 1 goes in the next step.
      if (tree[k].drivenCount != 0 || (tree[k].flags & kTraversalOwnData)) continue;
      int16_t driver = tree[k].driver;
      std::memmove(&tree[k], &tree[k + 1], (count - k - 1) * sizeof(TraversalEntry));
      --count;
      // Indexes above the gap move down by one: after removing entry 2, driver 3 becomes 2 and
      // driver 1 stays. No entry can name k itself, as its drivenCount is 0.
      for (int32_t j = k; j < count; ++j)
        if (tree[j].driver > k) --tree[j].driver;
      if (driver >= 0) --tree[driver].drivenCount;
    }
    // Pruning shifts entries down and leaves an old one behind the last, so the zero entry that
    // ends the tree is written again.
    std::memset(&tree[count], 0, sizeof(TraversalEntry));
    return tree;
  }

  const int mode_;
  PagedArray* records_ = nullptr;
  int32_t recordCount_ = 0;
  PagedArray* groups_ = nullptr;  // representative objects; group n at element n - 1
  int32_t groupCount_ = 0;
  TraversalRecord* worklistHead_ = nullptr;
  TraversalRecord* worklistTail_ = nullptr;
  TraversalRecord* resultHead_ = nullptr;
  TraversalRecord* resultTail_ = nullptr;
  int32_t resultCount_ = 0;
};

}  // namespace

// Finds how a child depends on one given parent. A parent may fill several slots of the child; the
// first slot whose rule is not kRuleUnrelated decides, and kRuleUnrelated comes back when there is
// none. Without a constraint record the slot counts as defining, as in SlotCode.
uint32_t RuleCodeFromParent(const GObj* parent, const GObj* child, int mode) {
  const ConstraintRecord* record = FindConstraint(child->constraintIndex);
  uint32_t count = ParentCount(child);
  for (uint32_t i = 0; i < count; ++i) {
    if (ParentAt(child, i) != parent) continue;
    uint32_t code = record ? TraversalRule(*record, mode, static_cast<int>(i > 4 ? 4 : i)) : kRuleDefining;
    if (i == 1 && record && (record->Traits & kMethodPathSlotThroughDriver)) {
      // The path slot counts only when the point driven along it lies on an object or on this path.
      const GObj* third = ParentAt(child, 2);
      bool throughPath =
          third && (MethodHasTrait(third->constraintIndex, kMethodPointOnPath) || ParentAt(third, 0) == parent);
      if (!throughPath) code = kRuleDefining;
    }
    if (code != kRuleUnrelated) return code;
  }
  return kRuleUnrelated;
}

int TraverseDependencies(int mode, GObj* chain, TraversalEntry** moveTree, TraversalPair** pairs) {
  *moveTree = nullptr;
  *pairs = nullptr;
  // A mode outside 0 to 2 falls back to the drag mode. The traversal is local, so its scratch
  // words are cleared before the caller gets the results.
  Traversal traversal(mode >= 0 && mode <= 2 ? mode : kTraversalDragMode);
  return traversal.Run(chain, moveTree, pairs);
}

namespace {

// MarkDescendants, appending each object it marks first to reached when given.
uint32_t MarkDescendantsInto(GObj* object, int mode, std::vector<GObj*>* reached) {
  uint32_t marked = 0;
  std::vector<GObj*> pending{object};
  while (!pending.empty()) {
    GObj* parent = pending.back();
    pending.pop_back();
    uint32_t count = 0;
    ListCount(parent->children, &count);
    for (uint32_t i = 0; i < count; ++i) {
      GObj* child = GObjOfHandle(ListElementAt(parent->children, i));
      if (!child || (child->traversalScratch & kDescendantReached)) continue;
      if (RuleCodeFromParent(parent, child, mode) == kRuleUnrelated) continue;
      // A nonzero word without the reached bit belongs to an object already handed in, which is
      // listed, so it gets the bit but is not counted again.
      if (child->traversalScratch == 0) {
        ++marked;
        if (reached) reached->push_back(child);
      }
      child->traversalScratch |= kDescendantReached;
      pending.push_back(child);
    }
  }
  return marked;
}

}  // namespace

// The marks are left in the scratch words; they must be cleared before a traversal, which would
// read them as record indexes.
uint32_t MarkDescendants(GObj* object, int mode) { return MarkDescendantsInto(object, mode, nullptr); }

// The marked objects are gathered while they are marked and put in list order by their keys, so that the
// objects no change reaches are never visited.
void CollectDescendantsInOrder(GObj* chain, TraversalPair** pairs) {
  *pairs = nullptr;
  std::vector<GObj*> reached;
  for (GObj* object = chain; object; object = object->chainLink) {
    if (object->traversalScratch & kDescendantHandedIn) break;  // the chain loops back
    // An object handed in later may already be listed as a descendant of an earlier one. With A
    // and its child B both in the chain, B is listed while A is marked and then just gains the
    // handed-in bit.
    if (object->traversalScratch == 0) reached.push_back(object);
    object->traversalScratch |= kDescendantHandedIn;
    MarkDescendantsInto(object, kTraversalDragMode, &reached);
  }
  const auto marked = static_cast<uint32_t>(reached.size());
  auto* result = static_cast<TraversalPair*>(EngineAlloc((marked + 1) * sizeof(TraversalPair), 0));
  // Objects out of the list are not listed; their marks are cleared all the same.
  size_t listed = 0;
  // Compacts in place: listed never passes the read position, so writing forward does not lose an
  // unread entry.
  for (GObj* object : reached) {
    if (object->next != kGObjUnlinked) {
      reached[listed++] = object;
    } else {
      object->traversalScratch = 0;
    }
  }
  // Must precede the sort, which compares the keys of the list order.
  EnsureListOrder(CurrentSketch());
  SortInListOrder(reached.data(), listed);
  uint32_t n = 0;
  for (size_t i = 0; i < listed; ++i) {
    GObj* object = reached[i];
    // The flags are the mark bits, read before they are cleared. The loop runs even when the
    // allocation failed, because the marks must be cleared then too; the caller is left with a
    // null list.
    if (result) result[n++] = {object, object->traversalScratch};
    object->traversalScratch = 0;
  }
  if (!result) return;
  result[n] = {nullptr, 0};
  *pairs = result;
}
