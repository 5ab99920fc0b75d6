#pragma once
// Merging a free point onto another point. The merge is worked out as a plan of {source, target} entries:
// the point itself onto its target, then every child that the merge makes equal to an existing object onto
// that object, and every child that can no longer exist (a segment joining the target to itself, a locus
// whose path now depends on its driver) without a target, which takes it and its descendants off the page.
// Each entry is applied as soon as it is worked out, so the page is already merged while the plan grows; a
// shortage at any step turns every applied entry back. One undo entry ("Merge Points") holds the plan
// (record type 3), the parent lists the merge changed as they were before (type 25) and the objects whose
// orientation it flipped (type 29).
#include <cstdint>
#include <vector>

#include "foundation/list_heap.h"
#include "model/undo_log.h"
#include "platform/result_codes.h"

struct GObj;

struct MergePlanEntry {
  GObj* source;
  GObj* target;          // null: the source leaves the page with its descendants
  int32_t targetHidden;  // the target's hidden state before the entry was applied
};

struct SavedParentList {
  GObj* object;
  ListOffset parents;  // a copy of the object's parent list before the merge
};

struct MergePlan {
  std::vector<MergePlanEntry> entries;
  std::vector<SavedParentList> saved;
  std::vector<GObj*> flipped;                      // intersections switched and points on paths turned round, in order
  std::vector<std::vector<uint32_t>> flippedData;  // each flipped object's data list as it was
  size_t applied = 0;                              // the entries applied to the page so far
  std::vector<GObj*> order;                        // the page's object list before the merge
};

// Plans {object, target}: nothing when object is already a source of an entry after current; a target that
// is a source there gives way to that entry's target. False when memory is short.
bool AddMergePair(MergePlan& plan, size_t current, GObj* object, GObj* target);
// Works out the entry's children (planning them, saving their parent lists, flipping what turns round) and
// applies the entry. False, with the entry not applied, when memory is short.
bool MergePlanStep(MergePlan& plan, size_t index);
// Keeps the page's object list, to be put back when the merge fails.
void KeepObjectOrder(MergePlan& plan);
// Plans every locus or transformed path below the object whose path now depends on its driver, without a
// target; the number of entries added.
size_t PlanLociDependingOnDriver(MergePlan& plan, GObj* object);
// Writes the plan's records (types 3, 25 and 29; the type 4 record first when given) as one undo entry,
// committed without being applied. False, with nothing recorded, when memory is short.
bool RecordMergeUndo(const uint8_t* mergeToRecord, uint32_t mergeToBytes, uint16_t genusCode, MergePlan& plan);
// Turns back every applied entry in reverse order, gives the saved parent lists back, turns the flipped
// objects round again, frees the plan's lists and puts the object list back in its former order.
void UndoMergePlan(MergePlan& plan);

// Merges the free point of a two-point selection onto the other point (the one selected more recently when
// both are free), after moving it there in an animation. kResultOk when merged; kResultFailed when the
// selection holds no such pair; kResultOutOfMemory, with the page as it was and nothing recorded, when memory
// is short.
ResultCode MergePointOntoPoint();

// The apply and discard operations of the plan's records, for the undo log.
UndoRecordOps MergePointsRecordOps();
UndoRecordOps SavedParentListsRecordOps();
UndoRecordOps MergeFlipsRecordOps();
