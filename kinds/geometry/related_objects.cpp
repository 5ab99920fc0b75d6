#include "kinds/geometry/related_objects.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/list_heap.h"
#include "kinds/graphs/axes.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"

namespace {

// Line styles and the heaviest weight the pass gives a ray on an axis.
constexpr int32_t kLineStyleDashed = 1;
constexpr int32_t kLineStyleSolid = 2;
constexpr int32_t kAxisRayWeightLimit = 3;
constexpr uint32_t kNotAPath = 9;

// A line style and weight the pass changes: before, then after.
struct StyleChange {
  uint32_t object;
  int32_t lineStyle;
  int32_t lineWeight;
  int32_t newLineStyle;
  int32_t newLineWeight;
};

// Gives each listed object that still exists its style and weight from before (undo) or after the pass.
void ApplyStyleChanges(const StyleChange* changes, uint32_t count, int undo) {
  for (uint32_t i = 0; i < count; ++i) {
    GObj* object = GObjOfHandle(changes[i].object);
    if (!object) continue;
    InvalidateObject(object);
    object->lineStyle = undo ? changes[i].lineStyle : changes[i].newLineStyle;
    object->lineWeight = undo ? changes[i].lineWeight : changes[i].newLineWeight;
    InvalidateObject(object);
  }
}

// The undo block of the pass: a count, then that many style changes.
void StyleChangesUndo(void* data, int undo) {
  uint32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  std::vector<StyleChange> changes(count);
  std::memcpy(changes.data(), static_cast<const uint8_t*>(data) + sizeof count, count * sizeof(StyleChange));
  ApplyStyleChanges(changes.data(), count, undo);
}

using RelatedFilterOp = int (*)(const GObj* fresh, const GObj* candidate);

struct RelatedRule {
  GenusIndex genera[4];  // candidate genera; Genus::kNone ends the list early
  uint8_t slotMask;      // parent slots of the new object the candidate must be linked through
  RelatedFilterOp filter;
};

// Rows: segments; rays; arcs through three points; arcs on a circle or about a centre.
const RelatedRule kRelatedRules[kRelatedRuleCount] = {
    {{Genus::kStraight}, 0x3, nullptr},
    {{Genus::kLine, Genus::kAxis}, 0x3, nullptr},
    {{Genus::kCircle, Genus::kArc}, 0x7, nullptr},
    {{Genus::kCircle, Genus::kArc}, 0x2, SameCircleCentre},
};

const RelatedRule* RuleOf(const GObj* object) {
  const ConstraintRecord* record = FindConstraint(object->constraintIndex);
  if (!record || record->RelatedRule >= kRelatedRuleCount) return nullptr;
  return &kRelatedRules[record->RelatedRule];
}

bool IsOfRuleGenus(const RelatedRule& rule, GenusIndex genus) {
  for (GenusIndex g : rule.genera) {
    if (g == Genus::kNone) break;
    if (GenusIsA(genus, g)) return true;
  }
  return false;
}

bool IsCandidate(const RelatedRule& rule, const GObj* fresh, const GObj* object, uint32_t generation) {
  if (!IsShownObject(object) || object->visitMark == generation) return false;
  if (!IsGenusInTable(object->genus) || GenusTable[ToU32(object->genus)].PathKind == kNotAPath) return false;
  if (!IsOfRuleGenus(rule, object->genus)) return false;
  return !rule.filter || rule.filter(fresh, object);
}

// Chains the candidates a list names in front of *chain, marking each.
void CollectCandidates(const RelatedRule& rule, const GObj* fresh, ListOffset list, uint32_t generation, GObj** chain) {
  uint32_t count = 0;
  ListCount(list, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* object = GObjOfHandle(ListElementAt(list, i));
    if (!object || !IsCandidate(rule, fresh, object, generation)) continue;
    object->visitMark = generation;
    object->chainLink = *chain;
    *chain = object;
  }
}

}  // namespace

GObj* FindRelatedObjects(GObj* object, uint32_t generation) {
  const RelatedRule* rule = RuleOf(object);
  if (!rule || !IsShownObject(object)) return nullptr;
  GObj* pivot = ParentObjectAt(object, (rule->slotMask & 0x1) ? 0 : 1);
  if (!pivot) return nullptr;
  // The new object is never related to itself.
  object->visitMark = generation;
  pivot->visitMark = generation;
  GObj* chain = nullptr;
  CollectCandidates(*rule, object, pivot->parents, generation, &chain);
  CollectCandidates(*rule, object, pivot->children, generation, &chain);
  ReverseChain(&chain);  // parents first, in list order
  for (int slot = 0; slot < 4 && chain; ++slot) {
    if (!(rule->slotMask & (1u << slot))) continue;
    GObj* parent = ParentObjectAt(object, slot);
    GObj** link = &chain;
    while (*link) {
      GObj* candidate = *link;
      if (parent && IsLinkedThroughParentSlots(candidate, parent)) {
        link = &candidate->chainLink;
      } else {
        candidate->visitMark = 0;
        *link = candidate->chainLink;
      }
    }
  }
  return chain;
}

void UpdateRelatedAfterConstruction(GObj* chain) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !chain) return;
  const uint32_t generation = ++sketch->generationCounter;
  for (GObj* object = chain; object; object = object->chainLink) object->visitMark = generation;
  // The objects found are dealt with at once: neither a line style nor a weight takes part in the search.
  std::vector<StyleChange> changes;
  for (GObj* object = chain; object; object = object->chainLink) {
    if (!RuleOf(object)) continue;
    bool onAxis = false;
    for (GObj* related = FindRelatedObjects(object, generation); related; related = related->chainLink) {
      if (related->classIndex == ObjClass::kAxis) {
        onAxis = true;
      } else if (related->lineStyle == kLineStyleSolid) {
        changes.push_back(
            {related->handle, related->lineStyle, related->lineWeight, kLineStyleDashed, related->lineWeight});
      }
    }
    if (onAxis && object->lineWeight < kAxisRayWeightLimit)
      changes.push_back(
          {object->handle, object->lineStyle, object->lineWeight, object->lineStyle, object->lineWeight + 1});
  }
  if (changes.empty()) return;
  ApplyStyleChanges(changes.data(), static_cast<uint32_t>(changes.size()), 0);
  // Part of the construction's step: its Undo takes the dashes and weights back with the new objects.
  const auto count = static_cast<uint32_t>(changes.size());
  std::vector<uint8_t> block(sizeof count + count * sizeof(StyleChange));
  std::memcpy(block.data(), &count, sizeof count);
  std::memcpy(block.data() + sizeof count, changes.data(), count * sizeof(StyleChange));
  AppendUndoBlockToLastEntry(static_cast<uint32_t>(block.size()), block.data(), StyleChangesUndo);
}
