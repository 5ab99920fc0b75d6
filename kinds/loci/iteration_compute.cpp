// The computing side of iterations: the image count and the snapshot storage it needs, the rule's compute
// with its depth-first iteration over the levels and maps, the saving and restoring of object states around
// it, random relocation of points on objects, the iterated images' compute and the walk over their snapshots.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/plots.h"
#include "kinds/kind_support.h"
#include "kinds/loci/iterations.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"

namespace {

// What the iteration keeps across the nested computes of one recompute: how many rule computes are running
// (a rule's chain may hold another rule), the retries of CountIterationImages after failed allocations, and
// the storage budget in force.
struct IterationRun {
  int32_t nesting = 0;
  int32_t retries = 0;
  uint64_t budget = kIterationStorageBudget;
};
IterationRun gRun;

// Rules nested deeper than this leave their images empty: every level adds its frames to the stack.
constexpr int32_t kMaxRuleNesting = 16;
// Tables follow the rules computed at nesting levels below this.
constexpr int32_t kTableNestingLimit = 2;

class NestingScope {
 public:
  NestingScope() { ++gRun.nesting; }
  ~NestingScope() { --gRun.nesting; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
};

bool IsValueClass(uint32_t c) { return c == ObjClass::kMeasurement || c == ObjClass::kCalculation; }
bool IsPoint(const GObj* o) { return o->classIndex == ObjClass::kPoint; }

// Whether one object can take the state of another: two points, or two values.
bool SameStateKind(const GObj* a, const GObj* b) {
  return (IsPoint(a) && IsPoint(b)) || (IsValueClass(a->classIndex) && IsValueClass(b->classIndex));
}

// The children of a rule it writes to: its iterated images and the tables that follow it.
struct RuleChildren {
  std::vector<GObj*> images;
  std::vector<GObj*> tables;
};

RuleChildren ChildrenOf(const GObj* rule) {
  RuleChildren children;
  uint32_t count = 0;
  const uint32_t* list = ListElements(rule->children, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* child = GObjOfHandle(list[i]);
    if (!child) continue;
    if (child->classIndex == ObjClass::kIteratedImage && ParentObjectAt(child, 1) == rule) {
      if (std::find(children.images.begin(), children.images.end(), child) == children.images.end())
        children.images.push_back(child);
    } else if (child->constraintIndex == Method::kIterationTable && ParentObjectAt(child, 0) == rule) {
      if (std::find(children.tables.begin(), children.tables.end(), child) == children.tables.end())
        children.tables.push_back(child);
    }
  }
  return children;
}

// --- snapshot storage ---

const SnapshotKind* KindOfClass(uint32_t classIndex) {
  const uint32_t kind = GObjClassOf(classIndex).SnapshotKind;
  return kind < kSnapshotKindCount ? &SnapshotKindOf(kind) : nullptr;
}

// Sketch activities of applying custom tools, during which images keep no snapshots.
bool KeepsNoSnapshots() {
  const Sketch* sketch = CurrentSketch();
  return sketch && sketch->operationCode >= 2 && sketch->operationCode <= 4;
}

// The bytes of one snapshot of the image's source (with its colour word), and what each copy holds beside it:
// a copy of a plot keeps a block of the plot's samples.
struct SnapshotBytes {
  uint32_t stride;
  uint64_t perCopy;
};

bool SnapshotBytesOf(const GObj* image, SnapshotBytes* out) {
  const GObj* source = ParentObjectAt(image, 0);
  const SnapshotKind* kind = source ? KindOfClass(source->classIndex) : nullptr;
  if (!kind || !kind->SnapshotSize || !kind->AllocateSnapshot || !kind->GetSnapshotMaker) return false;
  uint32_t contextSize = 0, recordSize = 0;
  kind->SnapshotSize(source, kSnapshotImageForm, &contextSize, &recordSize);
  if (recordSize == 0 || contextSize > kSnapshotContextBytes) return false;
  const uint32_t stride = recordSize + (IteratedImageOf(image).keepsColour ? 4u : 0u);
  if (stride > UINT16_MAX) return false;
  out->stride = stride;
  out->perCopy = stride;
  if (source->classIndex == ObjClass::kPlot) {
    const PlotGeometry& g = PlotGeometryOf(source);
    out->perCopy += uint64_t{g.sampleStride} * static_cast<uint64_t>(std::max(g.sampleCount, 0));
  }
  return true;
}

// Every image of the rule gets storage for total snapshots and every table a row per step, all within the
// storage budget; 0 when something cannot be had.
int PrepareRuleStorage(GObj* rule, uint32_t total) {
  const RuleChildren children = ChildrenOf(rule);
  uint64_t needed = 0;
  for (GObj* image : children.images) {
    SnapshotBytes bytes{};
    if (SnapshotBytesOf(image, &bytes)) needed += bytes.perCopy * total;
  }
  if (needed > gRun.budget) return 0;
  for (GObj* image : children.images)
    if (!PrepareSnapshotStore(image, total)) return 0;
  if (gRun.nesting < kTableNestingLimit) {
    const int32_t rows = static_cast<int32_t>(std::min<uint64_t>(uint64_t{total} + 1, INT32_MAX));
    for (GObj* table : children.tables)
      if (!IterationTables().SetIteratedTableRowCount(table, rows)) return 0;
  }
  return 1;
}

// --- saved states ---

// The state of one object kept aside: a point keeps its position, a value its value (in a twin object of
// its class), anything else only its defined flag.
enum class SlotKind : uint8_t { kDefinedOnly, kPoint, kValue };
struct StateSlot {
  int32_t defined;
  SlotKind kind;
  PointD position;
  GObj* twin;  // a zeroed object of a value class's size, when the mapping holds values
};

void SaveState(StateSlot& slot, const GObj* object) {
  slot.defined = object->defined;
  slot.kind = SlotKind::kDefinedOnly;
  if (IsPoint(object)) {
    slot.kind = SlotKind::kPoint;
    slot.position = PointGeometryOf(object).position;
    return;
  }
  CopyStateOp copy = GObjClassOf(object->classIndex).CopyState;
  if (slot.twin && copy && IsValueClass(object->classIndex)) {
    slot.twin->classIndex = object->classIndex;
    copy(object, slot.twin);
    slot.kind = SlotKind::kValue;
  }
}

void RestoreState(const StateSlot& slot, GObj* object) {
  if (slot.kind == SlotKind::kPoint && IsPoint(object)) {
    object->defined = slot.defined;
    PointGeometryOf(object).position = slot.position;
    return;
  }
  CopyStateOp copy = slot.twin ? GObjClassOf(slot.twin->classIndex).CopyState : nullptr;
  if (slot.kind == SlotKind::kValue && copy && IsValueClass(object->classIndex)) {
    copy(slot.twin, object);
    return;
  }
  object->defined = slot.defined;
}

// One object of the rule's chain, recomputed at every step: its compute and, when it needs defined parents,
// its parents (a run of IterationPass::parents; they stay the same while the rule computes).
struct ChainStep {
  GObj* object;
  ConstraintComputeOp compute;
  uint32_t firstParent;
  uint32_t parentCount;  // 0 when the object does not need its parents defined
};

// An iterated image as the steps write it.
struct ImageStep {
  GObj* image;
  GObj* source;
  IteratedImageData* data;
  bool unboundedSource;
};

// One run of a rule's iteration.
struct IterationPass {
  GObj* rule;
  IterationLayout layout;
  uint32_t depth;
  int32_t level;               // rule computes running around this one
  std::vector<GObj*> mapping;  // the (b + 1) x d mapping objects
  std::vector<ChainStep> chain;
  std::vector<const GObj*> parents;  // the parents that chain objects need defined
  std::vector<CopyStateOp> copies;   // per image slot of the mapping: its class's state copy, null when none
  std::vector<ImageStep> images;
  std::vector<GObj*> tables;
  StateSlot* slots;  // d originals, d for two-phase assignments, then (b - 1) x d per level
  uint32_t slotCount;
  uint32_t steps;
  bool relocate;
  // A single map whose pre-images are points, copied into plain snapshots, with no table and no rule in the
  // chain: once a step leaves the pre-images as its images find them (the orbit has reached a fixed point),
  // the chain would compute what it holds already, and the step repeats the snapshots before it.
  bool repeatsFixedPoints;

  GObj* Preimage(uint32_t i) const { return mapping[i]; }
  GObj* Image(uint32_t map, uint32_t i) const { return mapping[size_t(map) * layout.d + i]; }
  StateSlot& Original(uint32_t i) const { return slots[i]; }
  StateSlot& Exchange(uint32_t i) const { return slots[layout.d + i]; }
  StateSlot& Saved(uint32_t level, uint32_t map, uint32_t i) const {
    return slots[2 * layout.d + (size_t(level) * (layout.b - 1) + (map - 2)) * layout.d + i];
  }
};

uint32_t TwinSize() {
  return std::max(GObjClassOf(ObjClass::kMeasurement).ObjectSize, GObjClassOf(ObjClass::kCalculation).ObjectSize);
}

void FreeSlots(IterationPass& pass) {
  if (!pass.slots) return;
  for (uint32_t i = 0; i < pass.slotCount; ++i) std::free(pass.slots[i].twin);
  std::free(pass.slots);
  pass.slots = nullptr;
}

// The scratch of saved states, within the budget and without the memory reserve; false when it cannot be had.
bool AllocateSlots(IterationPass& pass) {
  const IterationLayout& l = pass.layout;
  const uint64_t levels = l.b > 1 ? std::min<uint64_t>(pass.depth, kMaxBranchingDepth) : 0;
  const uint64_t count = 2 * uint64_t{l.d} + levels * (l.b - 1) * l.d;
  const bool values =
      std::any_of(pass.mapping.begin(), pass.mapping.end(), [](const GObj* o) { return IsValueClass(o->classIndex); });
  const uint64_t twin = values ? TwinSize() : 0;
  if (count * (sizeof(StateSlot) + twin) > gRun.budget) return false;
  pass.slots = static_cast<StateSlot*>(EngineAlloc(count * sizeof(StateSlot), AllocNoReserve | AllocZeroFill));
  if (!pass.slots) return false;
  pass.slotCount = static_cast<uint32_t>(count);
  for (uint32_t i = 0; values && i < pass.slotCount; ++i) {
    pass.slots[i].twin = static_cast<GObj*>(EngineAlloc(twin, AllocNoReserve | AllocZeroFill));
    if (!pass.slots[i].twin) {
      FreeSlots(pass);
      return false;
    }
  }
  return true;
}

// --- relocation ---

bool IsPointOnObject(const GObj* o) { return o && o->constraintIndex == Method::kPointOnPath; }

uint32_t ParamWordsOf(const GObj* point) {
  const GObj* path = ParentObjectAt(point, 0);
  const PathInterfaceRecord* r = path ? PathInterfaceOfObject(path) : nullptr;
  return r ? std::min<uint32_t>(r->ParamWords, kMaxParamWords) : 0;
}

void RelocateRandomly(GObj* point) {
  const GObj* path = ParentObjectAt(point, 0);
  const PathInterfaceRecord* r = path ? PathInterfaceOfObject(path) : nullptr;
  if (!r || !r->RandomPoint || r->ParamWords == 0) return;
  uint32_t stored[kMaxParamWords] = {};
  PointD p{};
  r->RandomPoint(path, 0, nullptr, stored, nullptr, &p);
  StoreDataWords(point, stored, std::min<uint32_t>(r->ParamWords, kMaxParamWords));
  RecomputeGObj(point, nullptr, 0);
}

// --- the steps ---

// Whether an image of the map is one of the earlier pre-images: the assignment then goes through scratch.
bool AssignsThroughScratch(const IterationPass& pass, uint32_t map) {
  for (uint32_t i = 1; i < pass.layout.d; ++i)
    for (uint32_t j = 0; j < i; ++j)
      if (pass.Image(map, i) == pass.Preimage(j)) return true;
  return false;
}

void AssignPreimages(IterationPass& pass, uint32_t map, bool throughScratch) {
  const uint32_t d = pass.layout.d;
  if (throughScratch) {
    for (uint32_t i = 0; i < d; ++i) SaveState(pass.Exchange(i), pass.Image(map, i));
    for (uint32_t i = 0; i < d; ++i)
      if (SameStateKind(pass.Image(map, i), pass.Preimage(i))) RestoreState(pass.Exchange(i), pass.Preimage(i));
    return;
  }
  for (uint32_t i = 0; i < d; ++i)
    if (CopyStateOp copy = pass.copies[size_t(map) * d + i]) copy(pass.Image(map, i), pass.Preimage(i));
}

void RecomputeStep(const IterationPass& pass, const ChainStep& step) {
  GObj* o = step.object;
  if (o->pendingGroup != -1 || o->toolIndex != -1) return;
  ++o->changeStamp;
  int defined = 1;
  for (uint32_t i = 0; i < step.parentCount; ++i) {
    const GObj* parent = pass.parents[step.firstParent + i];
    if (!parent || !parent->defined) {
      defined = 0;
      break;
    }
  }
  o->defined = defined;
  if (!defined || !step.compute) return;
  uint32_t count = 0;
  step.compute(o, ListElements(o->parents, &count));
}

void RecomputeChain(const IterationPass& pass) {
  for (const ChainStep& step : pass.chain) RecomputeStep(pass, step);
}

void RecordStep(IterationPass& pass, uint32_t level) {
  for (ImageStep& s : pass.images) {
    IteratedImageData& im = *s.data;
    const GObj* source = s.source;
    if (source->defined) {
      im.hasContent = 1;
      RectUnion(im.imageBounds, source->bounds);
      if (s.unboundedSource) RectUnion(s.image->visibleBounds, source->visibleBounds);
    }
    if (!im.writeCursor || im.written >= im.snapshotCount) continue;
    uint8_t* cursor = im.writeCursor;
    if (!im.snapshotMaker(source, cursor, 0, im.snapshotHeader))
      std::memset(cursor, 0, im.snapshotSize - (im.keepsColour ? 4u : 0u));
    if (im.keepsColour) std::memcpy(cursor + im.snapshotSize - 4, &source->colour, 4);
    im.writeCursor = cursor + im.snapshotSize;
    ++im.written;
  }
  if (pass.level < kTableNestingLimit) {
    const auto row = static_cast<int32_t>(std::min<uint32_t>(pass.steps + 1, INT32_MAX));
    for (GObj* table : pass.tables) IterationTables().FillIteratedTableRow(table, row, static_cast<int32_t>(level + 1));
  }
}

// One level of the depth-first iteration: every map applied to the pre-images' state at this level, each
// step followed by the levels below it. With one map the levels follow each other in this loop.
// Whether assigning the images would leave every pre-image as it is (points only).
bool AtFixedPoint(const IterationPass& pass) {
  for (uint32_t i = 0; i < pass.layout.d; ++i) {
    const GObj* image = pass.Image(1, i);
    const GObj* preimage = pass.Preimage(i);
    if (image == preimage) continue;
    if (image->defined != preimage->defined) return false;
    if (image->defined &&
        std::memcmp(&PointGeometryOf(image).position, &PointGeometryOf(preimage).position, sizeof(PointD)) != 0)
      return false;
  }
  return true;
}

// The steps left once an orbit stands still: every image repeats its last snapshot that often.
void RepeatSteps(IterationPass& pass, uint32_t steps) {
  for (ImageStep& s : pass.images) {
    IteratedImageData& im = *s.data;
    if (!im.writeCursor || im.written == 0) continue;
    const uint32_t stride = im.snapshotSize;
    const uint32_t count = std::min(steps, im.snapshotCount - im.written);
    // Doubling runs of the repeated snapshot.
    const uint8_t* last = im.writeCursor - stride;
    uint32_t done = 0;
    if (count) {
      std::memcpy(im.writeCursor, last, stride);
      done = 1;
    }
    while (done < count) {
      const uint32_t run = std::min(done, count - done);
      std::memcpy(im.writeCursor + size_t(done) * stride, im.writeCursor, size_t(run) * stride);
      done += run;
    }
    im.writeCursor += size_t(count) * stride;
    im.written += count;
  }
  pass.steps += steps;
}

void IterateLevel(uint32_t level, IterationPass& pass) {
  const uint32_t b = pass.layout.b, d = pass.layout.d, n = pass.depth;
  for (;;) {
    if (pass.repeatsFixedPoints && !pass.relocate && pass.steps > 0 && AtFixedPoint(pass)) {
      RepeatSteps(pass, n - level);
      return;
    }
    bool throughScratch = AssignsThroughScratch(pass, 1);
    if (b > 1) {
      for (uint32_t m = 2; m <= b; ++m)
        for (uint32_t i = 0; i < d; ++i) SaveState(pass.Saved(level, m, i), pass.Image(m, i));
    }
    for (uint32_t m = 1; m <= b; ++m) {
      if (m >= 2) {
        for (uint32_t i = 0; i < d; ++i) RestoreState(pass.Saved(level, m, i), pass.Image(m, i));
        throughScratch = AssignsThroughScratch(pass, m);
      }
      AssignPreimages(pass, m, throughScratch);
      if (pass.relocate) RelocatePointsOnObjects(pass.rule, RelocationMode::kRelocate);
      RecomputeChain(pass);
      RecordStep(pass, level);
      ++pass.steps;
      if (b > 1 && level + 1 < n) IterateLevel(level + 1, pass);
    }
    if (b != 1 || level + 1 >= n) return;
    ++level;
  }
}

// Images start an iteration empty; with keep set they write snapshots through their kind's maker.
void BeginImages(IterationPass& pass, bool keep) {
  for (ImageStep& s : pass.images) {
    IteratedImageData& im = *s.data;
    im.writeCursor = nullptr;
    im.written = 0;
    if (keep && im.snapshotStore) {
      const SnapshotKind& kind = SnapshotKindOf(im.snapshotKind);
      std::memset(im.snapshotHeader, 0, sizeof im.snapshotHeader);
      im.snapshotMaker =
          kind.GetSnapshotMaker ? kind.GetSnapshotMaker(s.source, kSnapshotImageForm, im.snapshotHeader) : nullptr;
      if (im.snapshotMaker) im.writeCursor = im.snapshotStore;
    }
    im.pendingResult = 1;
    im.imageBounds = kEmptyRect16;
    s.image->visibleBounds = kEmptyRect16;
    im.hasContent = 0;
  }
}

void FinishImages(IterationPass& pass) {
  for (ImageStep& s : pass.images) {
    IteratedImageData& im = *s.data;
    if (im.snapshotStore && im.written) {
      const SnapshotKind& kind = SnapshotKindOf(im.snapshotKind);
      if (kind.FinishHook)
        kind.FinishHook(s.source, kSnapshotImageForm, im.snapshotHeader,
                        im.snapshotStore + size_t(im.written - 1) * im.snapshotSize, 1, 0);
    }
    if (!s.unboundedSource) s.image->visibleBounds = im.imageBounds;
    im.writeCursor = nullptr;
  }
}

bool PreparePass(GObj* rule, int32_t level, IterationPass* pass) {
  pass->rule = rule;
  pass->layout = IterationLayoutOf(rule);
  pass->level = level;
  const IterationRule& r = IterationRuleOf(rule);
  pass->depth = r.mapCount > 1 ? std::min(r.depth, kMaxBranchingDepth) : r.depth;
  RuleChildren children = ChildrenOf(rule);
  pass->tables = std::move(children.tables);
  for (GObj* image : children.images) {
    GObj* source = ParentObjectAt(image, 0);
    if (!source) continue;
    pass->images.push_back({image, source, &IteratedImageOf(image), GObjClassOf(source->classIndex).IsUnbounded != 0});
  }
  if (!pass->layout.valid) return false;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(rule->parents, &count);
  for (uint32_t i = pass->layout.first; i < pass->layout.chainStart; ++i) {
    GObj* o = GObjOfHandle(parents[i]);
    if (!o) return false;
    pass->mapping.push_back(o);
  }
  // The state copies of the image slots: between two points or two values, and not of a pre-image to itself.
  pass->copies.assign(pass->mapping.size(), nullptr);
  for (size_t slot = pass->layout.d; slot < pass->mapping.size(); ++slot) {
    GObj* image = pass->mapping[slot];
    GObj* preimage = pass->mapping[slot % pass->layout.d];
    if (image != preimage && SameStateKind(image, preimage))
      pass->copies[slot] = GObjClassOf(image->classIndex).CopyState;
  }
  for (uint32_t i = pass->layout.chainStart; i < count; ++i) {
    GObj* o = GObjOfHandle(ListElementAt(rule->parents, i));
    if (!o) continue;
    const ConstraintRecord* record = FindConstraint(o->constraintIndex);
    ChainStep step{o, record ? record->Compute : nullptr, static_cast<uint32_t>(pass->parents.size()), 0};
    if (record && (record->Flags & kConstraintNeedsDefinedParents)) {
      uint32_t n = 0;
      ListCount(o->parents, &n);
      for (uint32_t k = 0; k < n; ++k) pass->parents.push_back(GObjOfHandle(ListElementAt(o->parents, k)));
      step.parentCount = n;
    }
    pass->chain.push_back(step);
  }
  pass->repeatsFixedPoints =
      pass->layout.b == 1 && pass->tables.empty() &&
      std::all_of(pass->mapping.begin(), pass->mapping.end(), [](const GObj* o) { return IsPoint(o); }) &&
      std::none_of(pass->chain.begin(), pass->chain.end(),
                   [](const ChainStep& c) { return c.object->classIndex == ObjClass::kIterationRule; }) &&
      std::all_of(pass->images.begin(), pass->images.end(), [](const ImageStep& s) {
        return GObjClassOf(s.source->classIndex).SnapshotKind <= SnapshotKindIndex::kArcs;
      });
  return true;
}

void RunIteration(GObj* rule, int32_t level) {
  IterationRule& r = IterationRuleOf(rule);
  IterationPass pass{};
  const bool valid = PreparePass(rule, level, &pass);
  if (pass.images.empty() && pass.tables.empty()) return;
  if (!valid || level >= kMaxRuleNesting) {
    BeginImages(pass, false);
    return;
  }
  // The relocation buffer follows the points on objects among the images.
  const uint32_t relocationBytes = RelocatePointsOnObjects(rule, RelocationMode::kSize);
  if (relocationBytes != r.relocationBytes || (relocationBytes && !r.relocationBuffer)) {
    std::free(r.relocationBuffer);
    r.relocationBuffer =
        relocationBytes ? static_cast<uint8_t*>(EngineAlloc(relocationBytes, AllocNoReserve | AllocZeroFill)) : nullptr;
    r.relocationBytes = r.relocationBuffer ? relocationBytes : 0;
  }
  if (!AllocateSlots(pass)) {
    BeginImages(pass, false);
    return;
  }
  const bool relocating = r.relocationBuffer != nullptr;
  const uint32_t engineSeed = RandomSeed();
  if (relocating) {
    SetRandomSeed(r.randomSeed);
    RelocatePointsOnObjects(rule, RelocationMode::kSave);
  }
  pass.relocate = relocating && r.randomRelocation;

  BeginImages(pass, true);
  const uint32_t d = pass.layout.d;
  for (uint32_t i = 0; i < d; ++i) SaveState(pass.Original(i), pass.Preimage(i));
  if (level < kTableNestingLimit)
    for (GObj* table : pass.tables) IterationTables().FillIteratedTableRow(table, 0, 0);
  if (pass.depth) IterateLevel(0, pass);
  for (ImageStep& s : pass.images) {
    IteratedImageData& im = *s.data;
    if (pass.layout.b == 1 && IsPoint(s.source)) {
      im.finalDefined = s.source->defined;
      im.finalPosition = PointGeometryOf(s.source).position;
    } else {
      im.finalDefined = 0;
    }
  }
  for (uint32_t i = 0; i < d; ++i) RestoreState(pass.Original(i), pass.Preimage(i));
  FinishImages(pass);
  FreeSlots(pass);
  if (relocating) {
    RelocatePointsOnObjects(rule, RelocationMode::kRestore);
    SetRandomSeed(engineSeed);
  }
  // The sketch shows the construction as it is without the iteration.
  RecomputeChain(pass);
}

void ComputeRule(GObj* rule) {
  IterationRule& r = IterationRuleOf(rule);
  rule->bounds = kEmptyRect16;
  const int32_t level = gRun.nesting;
  if (level == 0 || rule->constraintIndex == Method::kIterationRuleByValue) {
    uint32_t depth = r.depth;
    CountIterationImages(rule, &depth);
  }
  {
    NestingScope nested;
    RunIteration(rule, level);
  }
  rule->defined = 0;
}

}  // namespace

void FreeSnapshotStore(GObj* image) {
  IteratedImageData& im = IteratedImageOf(image);
  if (im.snapshotStore) {
    const SnapshotKind& kind = SnapshotKindOf(im.snapshotKind);
    if (kind.FreeSnapshot)
      kind.FreeSnapshot(im.snapshotStore, im.snapshotSize, im.snapshotCount);
    else
      std::free(im.snapshotStore);
  }
  im.snapshotStore = nullptr;
  im.snapshotCount = 0;
  im.writeCursor = nullptr;
  im.written = 0;
}

// Storage for count snapshots of the image's source, kept when it already has it; 1, or 0 when it cannot be
// allocated (the image keeps none then).
int PrepareSnapshotStore(GObj* image, uint32_t count) {
  IteratedImageData& im = IteratedImageOf(image);
  const GObj* source = ParentObjectAt(image, 0);
  SnapshotBytes bytes{};
  if (!SnapshotBytesOf(image, &bytes) || count == 0 || KeepsNoSnapshots()) {
    FreeSnapshotStore(image);
    return 1;
  }
  const uint32_t kind = GObjClassOf(source->classIndex).SnapshotKind;
  if (im.snapshotStore && im.snapshotCount == count && im.snapshotSize == bytes.stride && im.snapshotKind == kind)
    return 1;
  FreeSnapshotStore(image);
  if (bytes.perCopy * count > gRun.budget) return 0;
  im.snapshotKind = kind;
  im.snapshotSize = static_cast<uint16_t>(bytes.stride);
  auto* store = static_cast<uint8_t*>(SnapshotKindOf(kind).AllocateSnapshot(source, bytes.stride, count));
  if (!store) return 0;
  im.snapshotStore = store;
  im.snapshotCount = count;
  return 1;
}

IterationStorageBudgetScope::IterationStorageBudgetScope(uint64_t bytes) : previous_(gRun.budget) {
  gRun.budget = bytes;
}
IterationStorageBudgetScope::~IterationStorageBudgetScope() { gRun.budget = previous_; }

uint32_t SumOfPowers(uint32_t b, uint32_t n) {
  if (b == 0 || n == 0) return 0;
  if (b == 1) return n;
  uint64_t sum = 0, power = 1;
  for (uint32_t k = 1; k <= n; ++k) {
    power *= b;
    sum += power;
    if (sum >= UINT32_MAX || power >= UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(sum);
}

uint32_t MaxIterationImages() { return static_cast<uint32_t>(std::max(LivePreferences().maxIterationSamples, 1)); }

int CountIterationImages(GObj* rule, uint32_t* depth) {
  IterationRule& r = IterationRuleOf(rule);
  const uint32_t b = r.mapCount;
  uint32_t n = b > 1 ? std::min(*depth, kMaxBranchingDepth) : *depth;
  int kept = n == *depth ? 1 : 0;
  const uint32_t limit = MaxIterationImages();
  for (;;) {
    const uint32_t total = SumOfPowers(b, n);
    if (total > limit && n > 1) {
      --n;
      kept = 0;
      continue;
    }
    if (rule->pendingGroup == -1 && !PrepareRuleStorage(rule, total) && n > 0) {
      ++gRun.retries;
      n = gRun.retries > 2 && n > 2 ? 2 : n - 1;
      kept = 0;
      continue;
    }
    r.imageTotal = total;
    r.depth = n;
    gRun.retries = 0;
    *depth = n;
    return kept;
  }
}

uint32_t IterationDepthFromValue(const GObj* value, uint32_t mapCount) {
  double v = 0;
  ObjectValueOp read = value ? GObjClassOf(value->classIndex).ObjectValue : nullptr;
  if (!value || !value->defined || !read || !read(value, &v) || !std::isfinite(v) || v < 0) return 0;
  const double limit = mapCount > 1 ? std::min<double>(MaxIterationImages(), kMaxBranchingDepth) : MaxIterationImages();
  return static_cast<uint32_t>(std::min(std::trunc(v), limit));
}

uint32_t RelocatePointsOnObjects(GObj* rule, int mode) {
  IterationRule& r = IterationRuleOf(rule);
  const IterationLayout l = IterationLayoutOf(rule);
  if (!l.valid) return 0;
  uint32_t offset = 0;
  for (uint32_t slot = l.first + l.d; slot < l.chainStart; ++slot) {
    GObj* point = ParentObjectAt(rule, static_cast<int>(slot));
    if (!IsPointOnObject(point)) continue;
    const uint32_t words = ParamWordsOf(point);
    const uint32_t bytes = 4 * words;
    if (mode == RelocationMode::kSize) {
      offset += bytes;
      continue;
    }
    if (mode == RelocationMode::kRelocate) {
      RelocateRandomly(point);
      continue;
    }
    if (!r.relocationBuffer || offset + bytes > r.relocationBytes) break;
    uint32_t stored[kMaxParamWords] = {};
    if (mode == RelocationMode::kSave) {
      if (ReadDataWords(point, words, stored)) std::memcpy(r.relocationBuffer + offset, stored, bytes);
    } else if (mode == RelocationMode::kRestore) {
      std::memcpy(stored, r.relocationBuffer + offset, bytes);
      StoreDataWords(point, stored, words);
      RecomputeGObj(point, nullptr, 0);
    }
    offset += bytes;
  }
  return mode == RelocationMode::kSize ? offset : 0;
}

void ComputeIterationRule(GObj* rule, const GObjHandle*) { ComputeRule(rule); }

void ComputeIterationRuleByValue(GObj* rule, const GObjHandle* parents) {
  IterationRule& r = IterationRuleOf(rule);
  r.depth = IterationDepthFromValue(ParentOf(parents, 0), r.mapCount);
  ComputeRule(rule);
}

void ComputeIteratedImage(GObj* image, const GObjHandle*) {
  IteratedImageData& im = IteratedImageOf(image);
  im.pendingResult = 0;
  image->defined = im.hasContent ? 1 : 0;
  image->bounds = im.hasContent ? im.imageBounds : kEmptyRect16;
}

void ComputeTerminalPoint(GObj* point, const GObjHandle* parents) {
  const GObj* image = ParentOf(parents, 0);
  if (!image || image->classIndex != ObjClass::kIteratedImage) {
    point->defined = 0;
    return;
  }
  const IteratedImageData& im = IteratedImageOf(image);
  point->defined = im.finalDefined ? 1 : 0;
  if (!point->defined) return;
  PointGeometryOf(point).position = im.finalPosition;
  RefreshPointBounds(point);
}

int EnumerateIteratedSnapshots(const void* data, SnapshotPerCopyOp perCopy, void* context) {
  const auto* image = static_cast<const GObj*>(data);
  if (!image || image->classIndex != ObjClass::kIteratedImage || !perCopy) return 1;
  const IteratedImageData& im = IteratedImageOf(image);
  if (!im.snapshotStore) return 1;
  const uint32_t count = std::min(im.written, im.snapshotCount);
  const uint32_t stride = im.snapshotSize;
  auto at = [&](uint32_t i) { return im.snapshotStore + size_t(i) * stride; };
  const GObj* rule = ParentObjectAt(image, 1);
  const bool finalOnly =
      rule && rule->classIndex == ObjClass::kIterationRule && IterationRuleOf(rule).finalIterationOnly;
  if (!finalOnly) {
    for (uint32_t i = 0; i < count; ++i)
      if (!perCopy(context, at(i))) return 0;
    return 1;
  }
  const uint32_t b = IterationRuleOf(rule).mapCount;
  if (b <= 1) return count ? perCopy(context, at(count - 1)) : 1;
  // The leaves of the tree stored in pre-order: groups of b siblings, each after its internal ancestors. An
  // n-digit counter in base b names the next group; when its carry stops at digit j, the n - j internal nodes
  // of the new branch come first.
  const uint32_t n = std::min(IterationRuleOf(rule).depth, kMaxBranchingDepth);
  if (n == 0) return 1;
  uint32_t digits[kMaxBranchingDepth + 1] = {};
  uint64_t position = n - 1;
  for (;;) {
    for (uint32_t k = 0; k < b; ++k) {
      if (position + k >= count) return 1;
      if (!perCopy(context, at(static_cast<uint32_t>(position + k)))) return 0;
    }
    position += b;
    uint32_t j = n - 1;
    while (j >= 1) {
      if (++digits[j] < b) break;
      digits[j] = 0;
      --j;
    }
    if (j < 1) return 1;
    position += n - j;
  }
}
