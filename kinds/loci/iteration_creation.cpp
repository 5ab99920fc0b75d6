// Making iterations and changing them: the dependent chain of a mapping, a new rule with its iterated images,
// the options and the depth of existing rules, and what the commands and keys do with the selected ones.
#include <algorithm>
#include <cstdlib>

#include "foundation/list_heap.h"
#include "kinds/loci/iterations.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/object_visitors.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "model/undo_records.h"

namespace {

bool IsRule(const GObj* o) { return o && o->classIndex == ObjClass::kIterationRule; }

// An object without a constraint record counts as iterable. The pointer is read unchecked, so
// callers must not pass null.
bool IsNotIterated(const GObj* o) {
  const ConstraintRecord* record = FindConstraint(o->constraintIndex);
  return record && (record->Flags & kConstraintIteration);
}

// The handles keep the order of the span, which fixes the parent slots of the object built from
// the list. A result of 0 means failure, and an empty span gives 0 as well. A half-built list is
// freed here.
ListOffset HandleList(std::span<GObj* const> objects) {
  ListOffset list = 0;
  for (GObj* o : objects) {
    if (!ListHeapAppend(&list, o->handle)) {
      ListHeapFree(&list);
      return 0;
    }
  }
  return list;
}

uint32_t DrawSeed() {
  // Two separate statements fix the order of the draws, so the same generator state gives the same
  // seed. Draws of 1 and then 2 give 1 << 16 | 2 = 65538.
  const auto high = static_cast<uint32_t>(NextRandom());
  const auto low = static_cast<uint32_t>(NextRandom());
  return high << 16 | low;
}

// The objects a rule's chain needs: the ancestors of its first images, of its images' sources and of the
// values its tables show.
int StampAncestor(GObj* object, void* context) {
  // The result is 1 only at the first meeting under this mark, so an ancestor shared by several
  // images is stamped once.
  const uint32_t mark = *static_cast<uint32_t*>(context);
  if (object->visitMark == mark) return 0;
  object->visitMark = mark;
  return 1;
}

// Keeps in the rule's chain only what leads to an image: the others no longer have the rule as a child.
void ReduceChain(GObj* rule, std::span<GObj* const> made) {
  Sketch* sketch = CurrentSketch();
  const IterationLayout l = IterationLayoutOf(rule);
  if (!sketch || !l.valid) return;
  // A new mark makes the stamps of earlier walks stale without clearing them.
  uint32_t mark = ++sketch->generationCounter;
  // The slots from first + d up to chainStart hold the first images; the d preimages before them
  // need no walk, as their slots are kept anyway.
  for (uint32_t slot = l.first + l.d; slot < l.chainStart; ++slot)
    if (GObj* image = ParentObjectAt(rule, static_cast<int>(slot))) BeginVisitAncestors(StampAncestor, &mark, 1, image);
  for (GObj* o : made) {
    if (o->classIndex == ObjClass::kIteratedImage) {
      // Slot 0 of an iterated image is its source and slot 1 the rule. Only the source is walked.
      if (GObj* source = ParentObjectAt(o, 0)) BeginVisitAncestors(StampAncestor, &mark, 1, source);
    } else if (o->constraintIndex == Method::kIterationTable) {
      uint32_t count = 0;
      ListCount(o->parents, &count);
      // Slot 0 of a table is the rule itself, so the values start at 1.
      for (uint32_t i = 1; i < count; ++i)
        if (GObj* value = ParentObjectAt(o, static_cast<int>(i))) BeginVisitAncestors(StampAncestor, &mark, 1, value);
    }
  }
  ListOffset kept = 0;
  std::vector<GObj*> dropped;
  for (uint32_t slot = 0; slot < l.count; ++slot) {
    GObj* o = ParentObjectAt(rule, static_cast<int>(slot));
    // The depth value and the mapping stand before chainStart and stay whatever their marks. Only
    // chain slots can be dropped, and empty ones go too.
    if (slot >= l.chainStart && (!o || o->visitMark != mark)) {
      if (o) dropped.push_back(o);
      continue;
    }
    // The new list is built beside the old one. If an append fails, the rule and its parents are
    // still as they were, because no link is cut before the loop ends.
    if (!ListHeapAppend(&kept, ListElementAt(rule->parents, slot))) {
      ListHeapFree(&kept);
      return;
    }
  }
  // Parent and child lists must agree, so a dropped object loses the rule as a child before the
  // rule's shortened parent list takes effect.
  for (GObj* o : dropped) ListRemove(o->children, rule->handle, 0);
  ListHeapFree(&rule->parents);
  rule->parents = kept;
  ++sketch->changeCounter;
}

// What the selected objects iterate: an iterated image's rule, a table's, or a rule itself.
GObj* RuleOf(const GObj* object) {
  if (!object) return nullptr;
  if (IsRule(object)) return const_cast<GObj*>(object);
  GObj* rule = nullptr;
  // These slots mirror the parent lists made in CreateIteratedImages: source then rule for an
  // image, rule then values for a table.
  if (object->classIndex == ObjClass::kIteratedImage) rule = ParentObjectAt(object, 1);
  if (object->constraintIndex == Method::kIterationTable) rule = ParentObjectAt(object, 0);
  return IsRule(rule) ? rule : nullptr;
}

// Regenerates the rule's images now, or notes it while regenerations are deferred; a pending rule waits.
void Regenerate(GObj* rule, int32_t kind) {
  IterationRule& r = IterationRuleOf(rule);
  if (r.deferral > 0) {
    // Several changes during one deferral shrink to a single regeneration of the highest kind
    // noted.
    r.notedRegeneration = std::max(r.notedRegeneration, kind);
    return;
  }
  if (rule->pendingGroup != -1 || kind == RegenerationKind::kNone) return;
  RegenerateIteratedImages(rule, kind == RegenerationKind::kRecompute);
}

// The branching limit applies only with two or more maps; a single map is held by the image count
// alone. Testing against UINT32_MAX first keeps depth + 1 from wrapping to 0.
bool CanDeepen(const IterationRule& r) {
  if (r.mapCount > 1 && r.depth >= kMaxBranchingDepth) return false;
  return r.depth < UINT32_MAX && SumOfPowers(r.mapCount, r.depth + 1) <= MaxIterationImages();
}

}  // namespace

bool DependentsOfChain(std::span<GObj* const> objects, size_t preimages, std::vector<GObj*>* collected,
                       GObj** offending) {
  collected->clear();
  if (offending) *offending = nullptr;
  Sketch* sketch = CurrentSketch();
  if (!sketch) return true;
  const uint32_t mark = ++sketch->generationCounter;
  for (GObj* o : objects)
    if (o) o->visitMark = mark;
  // One pass is enough only because the sketch lists parents before their children: each object
  // found is marked at once, so its own dependents are caught later in the same pass. With B built
  // on A and C on B, marking A collects B and then C.
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (!HasParentMarked(o, mark)) continue;
    o->visitMark = mark;
    collected->push_back(o);
  }
  // A preimage that depends on another object of the mapping makes the mapping unusable. If A and
  // B are both preimages and B is built on A, the result is false with B as the offender. The
  // collected list stays filled in that case.
  for (size_t i = 0; i < std::min(preimages, objects.size()); ++i) {
    if (std::find(collected->begin(), collected->end(), objects[i]) != collected->end()) {
      if (offending) *offending = objects[i];
      return false;
    }
  }
  return true;
}

// The parents are the depth value if there is one, then the preimages, the first images map by
// map, and the chain. With a depth value, two preimages and one map, slot 0 is the value, 1 and 2
// the preimages, 3 and 4 the images, and the chain starts at 5. A first image that depends on a
// preimage appears again in the chain, which is how it gets an iterated image of its own. On
// failure the caller's list is untouched.
bool BuildIterationParents(std::span<GObj* const> mapping, size_t preimages, GObj* depthValue,
                           std::vector<GObj*>* parents) {
  std::vector<GObj*> collected;
  if (!DependentsOfChain(mapping, preimages, &collected, nullptr)) return false;
  parents->clear();
  if (depthValue) parents->push_back(depthValue);
  parents->insert(parents->end(), mapping.begin(), mapping.end());
  // The filter runs after the collecting, so dependents of an excluded object can still enter the
  // chain.
  for (GObj* o : collected)
    if (!IsNotIterated(o)) parents->push_back(o);
  return true;
}

uint32_t CreateIteratedImages(GObj* rule, uint32_t options, int preview, std::vector<GObj*>* made) {
  const IterationLayout l = IterationLayoutOf(rule);
  if (!l.valid) return 0;
  uint32_t outcome = 0;
  std::vector<GObj*> values;
  std::vector<GObj*> chain;
  for (uint32_t slot = l.chainStart; slot < l.count; ++slot)
    if (GObj* o = ParentObjectAt(rule, static_cast<int>(slot))) chain.push_back(o);
  for (GObj* o : chain) {
    if (o->hiddenState != kShown) continue;
    const uint32_t kind = GObjClassOf(o->classIndex).SnapshotKind;
    // Objects that cannot be drawn as snapshots, and texts other than those on a point, get no
    // image. Measured values among them become table columns, each once.
    if (kind >= kSnapshotKindCount || (kind == kTextSnapshotKind && o->constraintIndex != Method::kTextOnPoint)) {
      if (IterationTables().IsMeasuredValueObject(o) && o->constraintIndex != Method::kTextWithReferences &&
          std::find(values.begin(), values.end(), o) == values.end())
        values.push_back(o);
      continue;
    }
    bool preimage = false;
    for (uint32_t i = 0; i < l.d; ++i) preimage |= ParentObjectAt(rule, static_cast<int>(l.first + i)) == o;
    if (preimage) continue;
    const bool point = o->classIndex == ObjClass::kPoint;
    // The outcome is noted before the options are applied, so it tells what the chain offers and
    // not what was made. Points left out by the next line are still reported.
    outcome |= point ? kIteratedPoints : kIteratedNonPoints;
    if (point && (options & kIterateNonPointImagesOnly)) continue;
    GObj* pair[] = {o, rule};
    const ListOffset parents = HandleList(pair);
    GObj* image =
        parents ? NewGObj(o->hiddenState, Method::kIteratedImage, parents, nullptr, 0, 1, 0, nullptr) : nullptr;
    if (image) made->push_back(image);
  }
  if (!values.empty()) {
    outcome |= kIteratedValues;
    if (options & kIterateTabulate) {
      // The rule must be the first column, since RuleOf and ReduceChain rely on it being the
      // table's slot 0.
      std::vector<GObj*> columns{rule};
      columns.insert(columns.end(), values.begin(), values.end());
      const ListOffset parents = HandleList(columns);
      if (GObj* table =
              parents ? NewGObj(kShown, Method::kIterationTable, parents, nullptr, 0, 1, 0, nullptr) : nullptr)
        made->push_back(table);
    }
  }
  if (preview)
    for (GObj* o : *made) o->hotFlags |= kHotFlagDimmed;
  return outcome;
}

GObj* CreateIterationRule(uint16_t preimageCount, uint16_t mapCount, std::span<GObj* const> mapping, GObj* depthValue,
                          uint32_t depth, uint32_t options, int preview, uint32_t* outcome) {
  if (outcome) *outcome = 0;
  // Each map needs one image per preimage, plus the preimages themselves: 2 preimages and 3 maps
  // take (3 + 1) * 2 = 8 objects. The size_t cast avoids int overflow with counts near 65535.
  if (preimageCount == 0 || mapCount == 0 || mapping.size() != (size_t{mapCount} + 1) * preimageCount) return nullptr;
  if (std::any_of(mapping.begin(), mapping.end(), [](const GObj* o) { return !o; })) return nullptr;
  std::vector<GObj*> parents;
  if (!BuildIterationParents(mapping, preimageCount, depthValue, &parents)) return nullptr;
  // A depth value overrides the depth argument.
  if (depthValue) depth = IterationDepthFromValue(depthValue, mapCount);
  // The seed is drawn even without random relocation, so the option can be turned on later with a
  // seed in place.
  IterationRuleSettings settings{preimageCount,
                                 mapCount,
                                 depth,
                                 options & kIterateFinalOnly ? 1u : 0u,
                                 options & kIterateRandomRelocation ? 1u : 0u,
                                 DrawSeed()};
  const ListOffset list = HandleList(parents);
  if (!list) return nullptr;
  const ConstraintIndex method = depthValue ? Method::kIterationRuleByValue : Method::kIterationRule;
  GObj* rule = NewGObj(kShown, method, list, &settings, 0, 1, 0, nullptr);
  if (!rule) return nullptr;
  std::vector<GObj*> made;
  const uint32_t outcomes = CreateIteratedImages(rule, options, preview, &made);
  if (outcome) *outcome = outcomes;
  // A rule without images or table is not kept, yet the outcome is already set. A chain of points
  // alone, with only non-point images wanted, returns null together with kIteratedPoints.
  if (made.empty()) {
    GObj* lone[] = {rule};
    DiscardCreatedObjects(lone);
    return nullptr;
  }
  // The count works through a local copy, so the rule's depth is not handed out as the argument to
  // be changed.
  uint32_t settled = IterationRuleOf(rule).depth;
  CountIterationImages(rule, &settled);
  // The rule goes first because it is a parent of everything else in the list;
  // DiscardCreatedObjects and the undo chain both depend on that order.
  made.insert(made.begin(), rule);
  if (preview) {
    rule->hotFlags |= kHotFlagDimmed;
  } else {
    // This must follow the making of the images, since they decide which chain objects are needed.
    // A preview keeps its full chain and gets no undo record.
    ReduceChain(rule, made);
    // The newest first: Redo brings the listed objects back from the last to the first, parents before
    // their children.
    GObj* chain = nullptr;
    // For the rule, image 1 and image 2, the finished chain runs image 2, image 1, rule.
    for (GObj* o : made) {
      o->chainLink = chain;
      chain = o;
    }
    const uint16_t types[] = {kUndoConstruct};
    GObj* const chains[] = {chain};
    const UndoLabel label{kUndoConstruct, UndoGenusCode(Genus::kIterationRule, false)};
    if (!CommitObjectRecords(label, types, chains, 1)) {
      DiscardCreatedObjects(made);
      return nullptr;
    }
  }
  RecomputeDependents(rule);
  return rule;
}

void DiscardCreatedObjects(std::span<GObj* const> objects) {
  // Children first, so that no object outlives the parents it names.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    GObj* o = *it;
    if (!o) continue;
    // Invalidating and deselecting both need the object intact, so they come before its
    // destruction.
    if (o->defined && o->hiddenState == kShown) InvalidateObject(o);
    if (o->nextSelected != kGObjUnlinked) DeselectGObj(o);
    DestroyGObj(o, 1, 1);
  }
}

// Returns 1 when a setting changed or a noted regeneration was released, otherwise 0. Settings are
// stored at once even during a deferral; only the images wait.
int SetIterationOption(GObj* rule, uint32_t value, int kind) {
  if (!IsRule(rule)) return 0;
  IterationRule& r = IterationRuleOf(rule);
  switch (kind) {
    case IterationOptionKind::kDepth: {
      if (value == r.depth) return 0;
      const uint32_t before = r.depth;
      uint32_t depth = value;
      CountIterationImages(rule, &depth);
      // The count settles the rule's own depth, which can differ from the request. If a request
      // for 6 ends at the present 5, nothing has changed and no images are regenerated.
      if (r.depth == before) return 0;
      Regenerate(rule, RegenerationKind::kRecompute);
      return 1;
    }
    case IterationOptionKind::kFinalOnly: {
      const uint32_t finalOnly = value ? 1 : 0;
      if (finalOnly == r.finalIterationOnly) return 0;
      r.finalIterationOnly = finalOnly;
      Regenerate(rule, RegenerationKind::kRedraw);
      return 1;
    }
    case IterationOptionKind::kSeed: {
      // A value of 0 asks for a newly drawn seed.
      const uint32_t seed = value ? value : DrawSeed();
      if (seed == r.randomSeed) return 0;
      r.randomSeed = seed;
      // The seed affects the images only while random relocation is on and the rule has a
      // relocation buffer; otherwise it is just stored.
      if (r.randomRelocation && r.relocationBuffer) Regenerate(rule, RegenerationKind::kRecompute);
      return 1;
    }
    case IterationOptionKind::kRandomRelocation: {
      const uint32_t random = value ? 1 : 0;
      if (random == r.randomRelocation) return 0;
      r.randomRelocation = random;
      if (r.relocationBuffer) Regenerate(rule, RegenerationKind::kRecompute);
      return 1;
    }
    case IterationOptionKind::kBeginDeferral:
      // Deferrals nest, and only the end of the outermost one releases the noted regeneration.
      ++r.deferral;
      return 0;
    case IterationOptionKind::kEndDeferral: {
      if (r.deferral > 0) --r.deferral;
      if (r.deferral > 0 || r.notedRegeneration == RegenerationKind::kNone) return 0;
      const int32_t noted = r.notedRegeneration;
      // The note is cleared first, so the next deferral starts empty. The deferral count is 0
      // here, so Regenerate does not note it again.
      r.notedRegeneration = RegenerationKind::kNone;
      Regenerate(rule, noted);
      return 1;
    }
    default:
      return 0;
  }
}

void RegenerateIteratedImages(GObj* rule, int recompute) {
  if (recompute) {
    RecomputeDependents(rule);
    return;
  }
  uint32_t count = 0;
  ListCount(rule->children, &count);
  for (uint32_t i = 0; i < count; ++i)
    if (GObj* child = GObjOfHandle(ListElementAt(rule->children, i))) InvalidateObject(child);
}

std::vector<GObj*> CollectSelectedIterations() {
  std::vector<GObj*> rules;
  const Sketch* sketch = CurrentSketch();
  if (!sketch) return rules;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    // A rule that is itself selected does not count here; it is reached through its images or
    // tables. Each rule is listed once, so two selected images of one rule do not step its depth
    // twice.
    if (o->classIndex != ObjClass::kIteratedImage && o->constraintIndex != Method::kIterationTable) continue;
    GObj* rule = RuleOf(o);
    if (rule && std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
  }
  return rules;
}

// With any set, one iteration of either method is enough. Without it, the question is whether some
// rule of fixed depth can still be made shallower.
int SelectionHasIterationRule(int any) {
  for (const GObj* rule : CollectSelectedIterations()) {
    if (any) return 1;
    if (rule->constraintIndex == Method::kIterationRule && IterationRuleOf(rule).depth > 1) return 1;
  }
  return 0;
}

int AdjustSelectedIterations(int mode, int step) {
  int changed = 0;
  for (GObj* rule : CollectSelectedIterations()) {
    IterationRule& r = IterationRuleOf(rule);
    if (mode == 0) {
      if (rule->constraintIndex != Method::kIterationRule) continue;
      // The 64-bit sum keeps both ends testable: depth 1 with step -1 gives 0 and is skipped, and
      // 4294967295 with step 1 exceeds the limit instead of wrapping.
      const int64_t wanted = int64_t{r.depth} + step;
      if (wanted <= 0 || wanted > UINT32_MAX) continue;
      changed |= SetIterationOption(rule, static_cast<uint32_t>(wanted), IterationOptionKind::kDepth);
    } else if (mode == 2) {
      if (!r.relocationBuffer) continue;
      // The first use turns random relocation on; later uses pass seed 0 and so draw a new
      // arrangement.
      changed |= r.randomRelocation ? SetIterationOption(rule, 0, IterationOptionKind::kSeed)
                                    : SetIterationOption(rule, 1, IterationOptionKind::kRandomRelocation);
    } else {
      // Other modes are passed on as the option kind, with step as the value.
      changed |= SetIterationOption(rule, static_cast<uint32_t>(step), mode);
    }
  }
  return changed ? 1 : 0;
}

// Parameter 0 deepens by one and every other value makes shallower by one. The result is the same
// even if no rule changed.
ResultCode IterationDepthCommand(uint32_t parameter) {
  AdjustSelectedIterations(0, parameter == 0 ? 1 : -1);
  return kResultOk;
}

int32_t IterationMapCount(const GObj* rule) { return IsRule(rule) ? IterationRuleOf(rule).mapCount : 0; }

// Accepts an iterated image, a table or the rule. A rule whose depth comes from a value gives 0 in
// both directions, and a direction of 0 is treated as downward.
int CanChangeIterationDepth(const GObj* object, int direction) {
  const GObj* rule = RuleOf(object);
  if (!rule || rule->constraintIndex != Method::kIterationRule) return 0;
  const IterationRule& r = IterationRuleOf(rule);
  return (direction > 0 ? CanDeepen(r) : r.depth > 1) ? 1 : 0;
}
