/*
 * Runs the iterate command from a selection of points and values to the finished iteration. The
 * command turns the selection into an IterationMapping of pre-images and maps, marks the objects
 * that depend on the pre-images as possible images, then runs the dialog beside a drop-target
 * session. Dialog callbacks and dropped objects change that one mapping, and a change that affects
 * the result discards the preview and builds it again in the sketch. The mapping keeps handles
 * instead of pointers, so an object that disappears while the dialog is open is found as null. The
 * iteration marks must stay set until the session has ended, because accepting an image tests
 * them. OK discards the preview and builds the lasting rule from the same mapping and seed; any
 * other ending restores the earlier selection.
 */
#include "interact/commands/iterate_command.h"

#include <algorithm>
#include <span>

#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/tools/drop_targets.h"
#include "kinds/loci/iterations.h"
#include "model/constraint_table.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/traversal_flags.h"

namespace {

constexpr int kIterationTextGroup = 17;
constexpr ResultCode kAlertPointImagesMissing = 145;
constexpr ResultCode kAlertValueImagesMissing = 146;
constexpr ResultCode kAlertImagesMissing = 147;
constexpr ResultCode kAlertConflictingPreImages = 148;
// The bit of the iteration mark within an object's markBits, counted from the first flag mark, so
// that HasIterationMark can test it without a lookup.
constexpr uint32_t kIterationMarkBit = 1u << (MarkSlotIndex::kFlagMarkIteration - kFirstFlagMark);
// Besides being the starting depth, this caps the depth when a second map is added
// (IterationDialogChanged).
constexpr uint32_t kDefaultDepth = 3;

// The tabulate choice, remembered between uses of the command while the program runs.
bool gTabulateChosen = false;

bool IsPointObject(const GObj* o) { return GenusIsA(EffectiveGenus(o), Genus::kPoint) != 0; }
bool IsValueObject(const GObj* o) { return GenusIsA(EffectiveGenus(o), Genus::kMeasurement) != 0; }
bool IsParameterObject(const GObj* o) { return GenusIsA(EffectiveGenus(o), Genus::kParameter) != 0; }
bool HasIterationMark(const GObj* o) { return (o->markBits & kIterationMarkBit) != 0; }

// Selects the objects in the order given; callers pass a list taken with SelectionInOrderMade, so
// the order of selection comes back too.
void RestoreSelection(const std::vector<GObj*>& objects) {
  DeselectAll();
  for (GObj* o : objects) SelectGObj(o);
}

// Any kind other than points only or both, including none, gets the alert for values.
ResultCode MissingImagesAlert(int kind) {
  if (kind == IterationSelectionKind::kPointsOnly) return kAlertPointImagesMissing;
  if (kind == IterationSelectionKind::kBoth) return kAlertImagesMissing;
  return kAlertValueImagesMissing;
}

// The depth the status line names: the depth value's when a value gives it.
uint32_t ShownDepth(const IterationMapping& m) {
  GObj* depthValue = GObjOfHandle(m.depthValue);
  return depthValue ? IterationDepthFromValue(depthValue, m.mapCount) : m.depth;
}

// With one map only the image limit applies; from two maps on the branching limit applies as well,
// so adding or removing a map can move the ceiling.
uint32_t DepthMaximum(const IterationMapping& m) {
  return m.mapCount >= 2 ? std::min(kMaxBranchingDepth, MaxIterationImages()) : MaxIterationImages();
}

// Removes the preview's objects from the sketch and forgets them. Clearing previewRule makes
// PreviewRuleOf return null until the next successful preview.
void DiscardPreview(IterationMapping* m) {
  // Objects of the preview already gone are not discarded again.
  std::vector<GObj*> live;
  for (GObjHandle handle : m->previewObjects)
    if (GObj* object = GObjOfHandle(handle)) live.push_back(object);
  DiscardCreatedObjects(live);
  m->previewObjects.clear();
  m->previewRule = 0;
  m->previewOutputs = 0;
}

// Moves the cursor to the next cell: the next pre-image, and the next map after the last row (back: the
// reverse).
void StepCursor(IterationMapping* m, int forward) {
  // Without this return an empty mapping would divide by zero below.
  if (m->preimageCount == 0 || m->mapCount == 0) return;
  if (forward) {
    if (++m->currentPreimage >= m->preimageCount) {
      m->currentPreimage = 0;
      m->currentMap = static_cast<uint16_t>((m->currentMap + 1) % m->mapCount);
    }
  } else if (m->currentPreimage == 0) {
    m->currentPreimage = static_cast<uint16_t>(m->preimageCount - 1);
    // Adding mapCount before subtracting keeps the value from going below zero: with 3 maps,
    // stepping back from map 0 gives (0 + 3 - 1) % 3 = 2.
    m->currentMap = static_cast<uint16_t>((m->currentMap + m->mapCount - 1) % m->mapCount);
  } else {
    --m->currentPreimage;
  }
}

// Puts the object in the cell under the cursor, rebuilds the preview and moves on to the next
// cell. Returns 1 when the image was placed and 0 when it was refused, in which case
// AcceptIterationImage may have put the reason in the status line.
int DropImage(IterationMapping* m, GObj* object) {
  if (!object || m->maps.empty() || !AcceptIterationImage(object, 0, m)) return 0;
  std::vector<GObjHandle>& images = m->maps[m->currentMap];
  // An object is the image of at most one pre-image within a map, so its earlier cell in this map
  // is emptied first. Other maps may still use it.
  std::replace(images.begin(), images.end(), object->handle, GObjHandle{0});
  images[m->currentPreimage] = object->handle;
  BuildIterationPreview(m, 0);
  StepCursor(m, 1);
  SelectGObj(object);
  RefreshIterationOptions(m);
  return 1;
}

constexpr IterateDialogOps kIterateDialogOps = {ApplyIterationMenuChoice, IterationDialogChanged, DropImage,
                                                LayoutIterationMapRows,   DrawIterationMapRow,    HitIterationMapRow};

}  // namespace

// Null for an index out of range and for a pre-image that no longer exists.
GObj* PreimageOf(const IterationMapping& m, size_t index) {
  return index < m.preimages.size() ? GObjOfHandle(m.preimages[index]) : nullptr;
}

// Null for a cell out of range, an empty cell (handle 0) and an image that no longer exists, so
// callers need no separate tests.
GObj* ImageOf(const IterationMapping& m, size_t map, size_t index) {
  return map < m.maps.size() && index < m.maps[map].size() ? GObjOfHandle(m.maps[map][index]) : nullptr;
}

GObj* PreviewRuleOf(const IterationMapping& m) { return GObjOfHandle(m.previewRule); }

// Parameters count as values here, and objects that are neither points nor values are ignored; a
// selection made up only of those gives none.
int SelectionKind() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return IterationSelectionKind::kNone;
  bool points = false, values = false;
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    if (IsValueObject(o) || IsParameterObject(o))
      values = true;
    else if (IsPointObject(o))
      points = true;
  }
  if (points && values) return IterationSelectionKind::kBoth;
  if (points) return IterationSelectionKind::kPointsOnly;
  return values ? IterationSelectionKind::kValuesOnly : IterationSelectionKind::kNone;
}

// Reduces the selection to objects that can serve as pre-images, in two passes of different
// strictness.
void FilterIterationSelection() {
  bool removed = false;
  for (GObj* o : SelectionInOrderMade()) {
    const bool keep =
        o->constraintIndex == Method::kFree || o->constraintIndex == Method::kPointOnPath || IsParameterObject(o);
    if (keep) continue;
    DeselectGObj(o);
    removed = true;
  }
  // Once something had to be removed, only objects of the free method stay. A free point, a point
  // on a path and an object of some other method end as the free point alone, while the first two
  // selected by themselves are both kept.
  if (!removed) return;
  for (GObj* o : SelectionInOrderMade())
    if (o->constraintIndex != Method::kFree) DeselectGObj(o);
}

// Fills the mapping from the current selection, with one empty map and the cursor on its first
// cell. Returns 0 after an alert when no usable pre-image is left, or silently without a sketch.
// It changes the selection on either result, so the caller must have saved it.
int PrepareIteration(IterationMapping* mapping, int toDepth) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  mapping->depthValue = 0;
  // The depth value has to leave the selection before the filter and the kind are worked out, or
  // it would be treated as a pre-image.
  if (toDepth && sketch->selectionHead) {
    GObj* depthValue = sketch->selectionHead;
    mapping->depthValue = depthValue->handle;
    DeselectGObj(depthValue);
  }
  // Taken before filtering, since the filter can empty the selection. An empty selection has no
  // kind, and the alert would then speak of values even if points had been chosen.
  const int kind = SelectionKind();
  FilterIterationSelection();
  bool conflicts = false;
  std::vector<GObj*> chosen = SelectionInOrderMade();
  std::vector<GObj*> collected;
  GObj* offending = nullptr;
  // Each round drops the one object reported as offending and tries the remaining ones again, so a
  // conflict costs only the objects involved. The alert about it waits until the mapping is known
  // to be usable.
  while (!chosen.empty() && !DependentsOfChain(chosen, chosen.size(), &collected, &offending) && offending) {
    DeselectGObj(offending);
    chosen.erase(std::remove(chosen.begin(), chosen.end(), offending), chosen.end());
    conflicts = true;
  }
  // The upper limit keeps the count within the 16 bits of preimageCount.
  if (chosen.empty() || chosen.size() > 0xFFFF) {
    ShowAlert(MissingImagesAlert(kind), 0);
    return 0;
  }
  mapping->preimages.clear();
  for (GObj* o : chosen) mapping->preimages.push_back(o->handle);
  mapping->preimageCount = static_cast<uint16_t>(chosen.size());
  mapping->mapCount = 1;
  mapping->maps.assign(1, std::vector<GObjHandle>(chosen.size(), 0));
  // Worked out again, because the filter and the conflicts may have removed all the points or all
  // the values.
  mapping->selectionKind = SelectionKind();
  mapping->currentPreimage = 0;
  mapping->currentMap = 0;
  mapping->firstVisibleMap = 0;
  mapping->options = 0;
  mapping->depth = kDefaultDepth;
  // Kept in the mapping so that each rebuild, the final one included, starts from the same random
  // state and repeats the same random choices.
  mapping->seed = RandomSeed();
  if (conflicts) ShowAlert(kAlertConflictingPreImages, 0);
  return 1;
}

// Marks the pre-images and everything that follows from them, and counts the possible images. Only
// shown points are counted, while values count even when hidden. Either count pointer may be null.
// The marks are left set for the caller to clear.
void MarkIterationCandidates(IterationMapping* mapping, uint32_t* points, uint32_t* values) {
  uint32_t pointCount = 0, valueCount = 0;
  ClearMark(MarkSlotIndex::kFlagMarkIteration);
  for (GObjHandle handle : mapping->preimages)
    if (GObj* o = GObjOfHandle(handle)) MarkForTransform(MarkSlotIndex::kFlagMarkIteration, o, nullptr, 0);
  Sketch* sketch = CurrentSketch();
  // A single pass is enough only because a parent comes before its children in the sketch's list:
  // a child sees the mark its parent received earlier in this same loop.
  for (GObj* o = sketch ? sketch->firstObject : nullptr; o; o = o->next) {
    if (HasIterationMark(o)) continue;
    uint32_t count = 0;
    ListCount(o->parents, &count);
    const ConstraintRecord& record = ConstraintAt(o->constraintIndex);
    bool follows = false;
    // One marked parent is enough, provided the object's method does not call that parent slot
    // unrelated.
    for (uint32_t slot = 0; slot < count && !follows; ++slot) {
      const GObj* parent = ParentObjectAt(o, static_cast<int>(slot));
      follows =
          parent && HasIterationMark(parent) && TraversalRule(record, 0, static_cast<int>(slot)) != kRuleUnrelated;
    }
    if (!follows) continue;
    MarkForTransform(MarkSlotIndex::kFlagMarkIteration, o, nullptr, 0);
    if (IsValueObject(o))
      ++valueCount;
    else if (IsPointObject(o) && IsShownObject(o))
      ++pointCount;
  }
  if (points) *points = pointCount;
  if (values) *values = valueCount;
}

// Replaces the preview with a rule built from the present mapping and returns it, or null when
// there is nothing new to iterate or the rule cannot be made. With final set the new objects are
// not recorded in the mapping, so a later DiscardPreview cannot remove them.
GObj* BuildIterationPreview(IterationMapping* m, int final) {
  DiscardPreview(m);
  m->depthLowered = false;
  std::vector<GObj*> list;
  for (size_t i = 0; i < m->preimages.size(); ++i) list.push_back(PreimageOf(*m, i));
  GObj* depthValue = GObjOfHandle(m->depthValue);
  // A pre-image or the depth value gone while the dialog was open leaves nothing to iterate.
  if (std::count(list.begin(), list.end(), nullptr) > 0 || (m->depthValue && !depthValue)) {
    SetIterationStatus(m, IterationText::kNoNewImages);
    return nullptr;
  }
  // The list passed on holds the pre-images first and then one block of equal length for each map.
  // A cell without an image stands for its own pre-image: with pre-images A, B and a map of C and
  // an empty cell, the list becomes A, B, C, B.
  uint16_t maps = 0;
  for (size_t map = 0; map < m->maps.size(); ++map) {
    std::vector<GObj*> filled(m->preimageCount);
    for (size_t i = 0; i < filled.size(); ++i) {
      GObj* image = ImageOf(*m, map, i);
      filled[i] = image ? image : list[i];
    }
    // A map equal to the pre-images (block 0) or to a map already taken is left out. A newly added
    // empty map therefore changes nothing: its cells fill up as A, B, which matches block 0.
    bool repeated = false;
    for (uint16_t k = 0; k <= maps && !repeated; ++k)
      repeated = std::equal(filled.begin(), filled.end(), list.begin() + ptrdiff_t{k} * m->preimageCount);
    if (repeated) continue;
    list.insert(list.end(), filled.begin(), filled.end());
    ++maps;
  }
  if (maps == 0) {
    SetIterationStatus(m, IterationText::kNoNewImages);
    return nullptr;
  }
  Sketch* sketch = CurrentSketch();
  // New objects are appended to the sketch's list, so everything after this one belongs to the
  // preview. A null here means the sketch was empty.
  GObj* lastBefore = sketch ? sketch->lastObject : nullptr;
  SetRandomSeed(m->seed);
  uint32_t outcome = 0;
  GObj* rule =
      CreateIterationRule(m->preimageCount, maps, list, depthValue, m->depth, m->options, final ? 0 : 1, &outcome);
  if (!rule) return nullptr;
  if (!final) {
    m->previewRule = rule->handle;
    m->previewOutputs = outcome;
    for (GObj* o = lastBefore ? lastBefore->next : sketch->firstObject; o; o = o->next)
      m->previewObjects.push_back(o->handle);
  }
  // The rule may come out shallower than asked. The mapping then takes over the depth reached, and
  // depthLowered keeps RefreshIterationOptions from covering the memory message. A depth given by
  // a value is not compared, since m->depth does not decide it.
  if (!depthValue && IterationRuleOf(rule).depth < m->depth) {
    m->depth = IterationRuleOf(rule).depth;
    m->depthLowered = true;
    SetIterationStatus(m, IterationText::kNotEnoughMemory);
  }
  return rule;
}

// Fills the depth into the text where it has a "^A" mark, so a depth of 3 puts "3" there.
// statusChanged is raised only when the text really differs.
void SetIterationStatus(IterationMapping* m, int item) {
  std::u16string text = GroupString(kIterationTextGroup, item);
  if (item == IterationText::kNumberOfIterations) {
    const size_t at = text.find(u"^A");
    if (at != std::u16string::npos) {
      const std::string depth = std::to_string(ShownDepth(*m));
      text.replace(at, 2, std::u16string(depth.begin(), depth.end()));
    }
  }
  if (text != m->status) {
    m->status = std::move(text);
    m->statusChanged = true;
  }
}

// Works out which menu choices apply from the last map and from what the preview produced. Call it
// after the preview is rebuilt; without a preview only the map choices can be enabled, and the
// status keeps the reason the build gave.
void RefreshIterationOptions(IterationMapping* m) {
  using namespace IterationDialogOption;
  uint32_t enabled = 0;
  if (!m->maps.empty()) {
    const size_t last = m->maps.size() - 1;
    // Another map is offered only once the last one holds an image other than its own pre-image,
    // so empty maps do not pile up.
    for (size_t i = 0; i < m->maps[last].size(); ++i)
      if (ImageOf(*m, last, i) && m->maps[last][i] != m->preimages[i]) enabled |= kAddMap;
  }
  if (m->mapCount >= 2) enabled |= kRemoveMap;
  if (GObj* rule = PreviewRuleOf(*m)) {
    if (IterationRuleOf(rule).relocationBuffer) enabled |= kRandomRelocation;
    if ((m->previewOutputs & kIteratedPoints) && (m->previewOutputs & kIteratedNonPoints)) enabled |= kNonPointOnly;
    if (m->previewOutputs & kIteratedValues) enabled |= kTabulate;
    if (!m->depthLowered) SetIterationStatus(m, IterationText::kNumberOfIterations);
  }
  m->enabled = enabled;
  InvalidateIterationCells(m);
}

// Carries out a menu choice by number. Adding and removing a map are only requested here and done
// by IterationDialogChanged; the others act at once. An unknown number returns without a refresh.
void ApplyIterationMenuChoice(IterationMapping* m, int choice) {
  using namespace IterationDialogOption;
  // Sets or clears an option bit if its choice is enabled, and rebuilds the preview only when the
  // bit really changed.
  const auto optionChoice = [&](uint32_t need, uint32_t bit, bool on) {
    if (!(m->enabled & need)) return;
    const uint32_t before = m->options;
    m->options = on ? m->options | bit : m->options & ~bit;
    if (m->options != before) BuildIterationPreview(m, 0);
  };
  switch (choice) {
    case 0:
      if (m->enabled & kAddMap) m->addMapRequested = true;
      break;
    case 1:
      if (m->enabled & kRemoveMap) m->removeMapRequested = true;
      break;
    case 2:
    case 3:
      optionChoice(kNonPointOnly, kIterateNonPointImagesOnly, choice == 3);
      break;
    case 4:
      optionChoice(kTabulate, kIterateTabulate, !(m->options & kIterateTabulate));
      break;
    case 5:
    case 6:
      if (!(m->enabled & kRandomRelocation)) break;
      // Choosing random relocation while it is already on asks for a different outcome: the
      // generator is advanced and its new state becomes the seed. Without that step the rebuild
      // would repeat the same relocation.
      if (choice == 6 && (m->options & kIterateRandomRelocation)) {
        NextRandom();
        m->seed = RandomSeed();
        BuildIterationPreview(m, 0);
      } else {
        optionChoice(kRandomRelocation, kIterateRandomRelocation, choice == 6);
      }
      break;
    case 7:
    case 8: {
      if (m->depthValue) {
        SetIterationStatus(m, IterationText::kDepthFixed);
        break;
      }
      // The depth moves by one within its limits. The test for zero keeps the unsigned subtraction
      // from wrapping around to a huge depth. At a limit the result equals the old depth and
      // nothing is rebuilt.
      const uint32_t depth = choice == 7 ? std::min(m->depth + 1, m->maximumDepth)
                                         : std::max(m->depth > 0 ? m->depth - 1 : 0, m->minimumDepth);
      if (depth == m->depth) break;
      m->depth = depth;
      // Set before the rebuild, so that a message from the rebuild, such as too little memory,
      // replaces it and not the reverse.
      SetIterationStatus(m, IterationText::kNumberOfIterations);
      BuildIterationPreview(m, 0);
      break;
    }
    case 9:
    case 10: {
      const uint32_t before = m->options;
      m->options = choice == 10 ? m->options | kIterateFinalOnly : m->options & ~kIterateFinalOnly;
      if (m->options != before) BuildIterationPreview(m, 0);
      break;
    }
    case 11:
    case 12:
      if (m->preimageCount == 0) break;
      // Moves between pre-images within the same map, wrapping at both ends; StepCursor would go
      // on to the next map instead.
      m->currentPreimage =
          static_cast<uint16_t>((m->currentPreimage + (choice == 12 ? 1 : m->preimageCount - 1)) % m->preimageCount);
      break;
    case 13:
    case 14:
      // Four maps are visible at a time, so n maps have n - 3 scroll positions. With 6 maps the
      // first visible one runs from 0 to 2; going forward from 2 wraps to 0, and going back from 0
      // gives (0 + 2) % 3 = 2.
      if (m->mapCount > 4) {
        const uint16_t span = static_cast<uint16_t>(m->mapCount - 3);
        m->firstVisibleMap = static_cast<uint16_t>((m->firstVisibleMap + (choice == 14 ? 1 : span - 1)) % span);
      }
      break;
    case 15:
    case 16:
      StepCursor(m, choice == 15);
      break;
    case 17:
      if (ImageOf(*m, m->currentMap, m->currentPreimage)) {
        m->maps[m->currentMap][m->currentPreimage] = 0;
        BuildIterationPreview(m, 0);
      }
      break;
    default:
      return;
  }
  RefreshIterationOptions(m);
}

// Carries out the requested adding or removing of a map, then brings depth, scrolling and preview
// into line with the new number of maps.
void IterationDialogChanged(IterationMapping* m) {
  if (m->addMapRequested) {
    m->addMapRequested = false;
    m->maps.emplace_back(m->preimageCount, GObjHandle{0});
    m->mapCount = static_cast<uint16_t>(m->maps.size());
    m->currentMap = static_cast<uint16_t>(m->mapCount - 1);
    m->currentPreimage = 0;
    // Going from one map to two limits the depth to the default and, where the choice was
    // available, turns to non-point images only. Going back to one map clears that option again.
    if (m->mapCount == 2) {
      m->depth = std::min(m->depth, kDefaultDepth);
      if (m->enabled & IterationDialogOption::kNonPointOnly) m->options |= kIterateNonPointImagesOnly;
    }
  }
  // One map must always remain, since the cursor and the cells refer to a current map.
  if (m->removeMapRequested && m->mapCount >= 2) {
    m->removeMapRequested = false;
    m->maps.erase(m->maps.begin() + m->currentMap);
    m->mapCount = static_cast<uint16_t>(m->maps.size());
    // Removing the last map moves the cursor to the new last one: with 3 maps and map 2 removed,
    // min(2, 1) gives 1.
    m->currentMap = std::min<uint16_t>(m->currentMap, static_cast<uint16_t>(m->mapCount - 1));
    if (m->mapCount == 1) m->options &= ~kIterateNonPointImagesOnly;
  }
  // Drops a request that could not be met with a single map, so that it does not take effect
  // later, once a second map exists.
  m->removeMapRequested = false;
  m->maximumDepth = DepthMaximum(*m);
  m->depth = std::min(m->depth, m->maximumDepth);
  if (m->mapCount <= 4) m->firstVisibleMap = 0;
  BuildIterationPreview(m, 0);
  RefreshIterationOptions(m);
}

// Decides whether the object can be the image of the pre-image under the cursor. It must be a
// point for a point and a value for anything else, carry the iteration mark, and not be a
// pre-image itself, as those are marked too. A refusal for one of these reasons also writes it to
// the status line.
int AcceptIterationImage(GObj* object, int32_t, void* context) {
  auto* m = static_cast<IterationMapping*>(context);
  if (!m || !object || m->preimages.empty()) return 0;
  const GObj* preimage = PreimageOf(*m, m->currentPreimage);
  if (!preimage) return 0;
  const bool pointWanted = IsPointObject(preimage);
  const bool fits = pointWanted ? IsPointObject(object) : IsValueObject(object);
  if (fits && HasIterationMark(object) &&
      std::find(m->preimages.begin(), m->preimages.end(), object->handle) == m->preimages.end())
    return 1;
  SetIterationStatus(m, pointWanted ? IterationText::kImagePointsDepend : IterationText::kImageValuesDepend);
  return 0;
}

int DropIterationImage(GObj* target, GObj*, int32_t, void* context, void*) {
  return DropImage(static_cast<IterationMapping*>(context), target);
}

int IterationTargetChanged(GObj*, GObj* target, int32_t, void* context) {
  auto* m = static_cast<IterationMapping*>(context);
  // Leaving a target brings the depth back to the status line.
  if (m && !target && PreviewRuleOf(*m)) SetIterationStatus(m, IterationText::kNumberOfIterations);
  return 0;
}

// Calls the acceptance test only for the message it leaves in the status line.
int RefusedIterationImage(GObj* target, GObj*, int32_t mode, void* context, void*) {
  AcceptIterationImage(target, mode, context);
  return 0;
}

const IterateDialogOps& IterateDialogOperations() { return kIterateDialogOps; }

void ResetIterateCommandChoices() { gTabulateChosen = false; }

// Runs the command; a nonzero parameter takes the depth from a selected value. After the sketch
// check, each exit without a rule puts back the selection saved here, before PrepareIteration
// alters it.
ResultCode IterateCommand(uint32_t parameter) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  const std::vector<GObj*> before = SelectionInOrderMade();
  IterationMapping mapping;
  if (!PrepareIteration(&mapping, parameter != 0)) {
    RestoreSelection(before);
    return kResultCancelled;
  }
  mapping.options = gTabulateChosen ? uint32_t{kIterateTabulate} : 0u;
  mapping.depth = kDefaultDepth;
  mapping.minimumDepth = 1;
  mapping.maximumDepth = MaxIterationImages();
  SetIterationStatus(&mapping, IterationText::kNumberOfIterations);
  RefreshIterationOptions(&mapping);
  uint32_t points = 0, values = 0;
  MarkIterationCandidates(&mapping, &points, &values);
  ResultCode missing = kResultOk;
  const int kind = mapping.selectionKind;
  // The alert names just what is lacking. For points and values together, no values but some
  // points reports values, no points but some values reports points, and neither reports both.
  if (kind == IterationSelectionKind::kPointsOnly) {
    if (points == 0) missing = kAlertPointImagesMissing;
  } else if (values == 0) {
    missing =
        kind == IterationSelectionKind::kValuesOnly || points > 0 ? kAlertValueImagesMissing : kAlertImagesMissing;
  } else if (kind == IterationSelectionKind::kBoth && points == 0) {
    missing = kAlertPointImagesMissing;
  }
  if (missing != kResultOk) {
    ClearMark(MarkSlotIndex::kFlagMarkIteration);
    ShowAlert(missing, 0);
    RestoreSelection(before);
    return kResultCancelled;
  }
  // The session holds the address of this local mapping, so it must be cancelled before the
  // function returns, whichever way the dialog ends.
  BeginDropTargetSession(AcceptIterationImage, DropIterationImage, IterationTargetChanged, RefusedIterationImage,
                         &mapping);
  const bool confirmed = Host().RunDialogByKind(nullptr, const_cast<IterateDialogOps*>(&kIterateDialogOps),
                                                kIterateDialogKind, &mapping, parameter);
  CancelDropTargetSession();
  ClearMark(MarkSlotIndex::kFlagMarkIteration);
  GObj* rule = nullptr;
  if (confirmed) {
    // The preview was built as a preview rule, so it is not kept; the final rule is built anew
    // from the mapping.
    DiscardPreview(&mapping);
    rule = BuildIterationPreview(&mapping, 1);
    // Remembered on OK only; a cancelled dialog leaves the earlier choice in force.
    gTabulateChosen = (mapping.options & kIterateTabulate) != 0;
  } else {
    DiscardPreview(&mapping);
  }
  // Cancelled, or OK on a mapping without new images (the dialog's status said so): nothing changes.
  if (!rule) {
    RestoreSelection(before);
    return kResultCancelled;
  }
  DeselectAll();
  // Leaves the rule's shown children selected, apart from its table. The scan starts after the
  // rule, because its children follow it in the sketch's list.
  for (GObj* o = rule->next; o; o = o->next) {
    bool child = false;
    uint32_t count = 0;
    ListCount(o->parents, &count);
    for (uint32_t slot = 0; slot < count && !child; ++slot) child = ParentObjectAt(o, static_cast<int>(slot)) == rule;
    if (child && IsShownObject(o) && o->constraintIndex != Method::kIterationTable) SelectGObj(o);
  }
  return kResultOk;
}
