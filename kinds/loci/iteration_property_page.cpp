/*
 * Edits an iteration rule through the fields of one property page. Each entry point first resolves
 * the object to its rule with IterationRuleOfPage and does nothing without one. Loading copies the
 * rule into the fields and into records->loadedIteration; the live apply writes the fields back to
 * the rule, and release writes loadedIteration back, so a load must come before either. Both
 * writers put their changes between kBeginDeferral and kEndDeferral, so several options do not
 * each regenerate the images.
 */
#include "kinds/loci/iteration_property_page.h"

#include <algorithm>

#include "kinds/loci/iterations.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/obj_class.h"
#include "model/object_list.h"

namespace {

constexpr uint32_t kShownEnabled = kFieldVisible | kFieldEnabled;

// The buffer holds the saved parameters of relocated points, so null means there is nothing to
// move and the random fields stay hidden.
bool MovesPointsOnObjects(const GObj* rule) { return IterationRuleOf(rule).relocationBuffer != nullptr; }

void IterationTemplate(FieldDescriptor* fields) {
  using namespace IterationPageField;
  fields[kDepth] = {kFieldInteger, kShownEnabled, {}, 1, 1};
  fields[kFinalOnly] = {kFieldRadioGroup, kShownEnabled, {}, 1, 0};
  fields[kRandom] = {kFieldRadioGroup, 0, {}, 1, 0};
  fields[kRandomize] = {kFieldData, 0, {}, 1, 0};
}

void LoadIteration(PropertyPageRecords* records, GObj* rule) {
  using namespace IterationPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kIteration];
  const IterationRule& r = IterationRuleOf(rule);
  records->loadedIteration = {r.depth, r.finalIterationOnly, r.randomRelocation, r.randomSeed};
  fields[kDepth].value.integer = int32_t(std::min<uint32_t>(r.depth, INT32_MAX));
  fields[kDepth].minimum = 1;
  fields[kDepth].maximum = int32_t(std::min<uint32_t>(IterationDepthLimit(r.mapCount), INT32_MAX));
  // Keeps the current depth in range: a rule at depth 8 whose limit has since fallen to 6 still
  // gets a maximum of 8.
  fields[kDepth].maximum = std::max(fields[kDepth].maximum, fields[kDepth].value.integer);
  // Only a stored depth can be edited; with kIterationRuleByValue a value object gives it, so the
  // field is shown but disabled.
  fields[kDepth].flags = rule->constraintIndex == Method::kIterationRule ? kShownEnabled : kFieldVisible;
  fields[kFinalOnly].value.integer = r.finalIterationOnly ? 1 : 0;
  const uint32_t random = MovesPointsOnObjects(rule) ? kShownEnabled : 0;
  fields[kRandom].value.integer = r.randomRelocation ? 1 : 0;
  fields[kRandom].flags = random;
  fields[kRandomize].value.integer = 0;
  fields[kRandomize].flags = random;
}

// Cancel: the rule as the page loaded it.
void ReleaseIteration(const PropertyPageRecords* records, GObj* rule) {
  const LoadedIteration& loaded = records->loadedIteration;
  IterationRule& r = IterationRuleOf(rule);
  SetIterationOption(rule, 1, IterationOptionKind::kBeginDeferral);
  SetIterationOption(rule, loaded.finalOnly, IterationOptionKind::kFinalOnly);
  if (rule->constraintIndex == Method::kIterationRule)
    SetIterationOption(rule, loaded.depth, IterationOptionKind::kDepth);
  SetIterationOption(rule, loaded.random, IterationOptionKind::kRandomRelocation);
  // A loaded seed of 0 is written straight to the rule, so the recompute has to be requested here;
  // inside the deferral it is only noted.
  if (loaded.seed != 0) {
    SetIterationOption(rule, loaded.seed, IterationOptionKind::kSeed);
  } else if (r.randomSeed != 0) {
    r.randomSeed = 0;
    RegenerateIteratedImages(rule, 1);
  }
  SetIterationOption(rule, 0, IterationOptionKind::kEndDeferral);
}

void IterationExchange(PropertyPageRecords* records, GObj* object, int32_t direction) {
  GObj* rule = IterationRuleOfPage(object);
  if (!rule) return;
  if (direction == PageExchange::kLoad) {
    LoadIteration(records, rule);
  } else if (direction == PageExchange::kRelease) {
    ReleaseIteration(records, rule);
  }
  // Store keeps what the live apply set.
}

}  // namespace

// With d = 3 and a limit of 100, depth 4 needs 3 + 9 + 27 + 81 = 120 images and fails, while depth
// 3 needs 39, so the answer is 3.
uint32_t IterationDepthLimit(uint32_t d) {
  const uint32_t most = MaxIterationImages();
  if (d <= 1) return most;
  for (uint32_t n = kMaxBranchingDepth; n > 1; --n)
    if (SumOfPowers(d, n) <= most) return n;
  return 1;
}

GObj* IterationRuleOfPage(GObj* object) {
  if (!object) return nullptr;
  GObj* rule = object;
  if (object->classIndex == ObjClass::kIteratedImage) {
    rule = ParentObjectAt(object, 1);
  } else if (object->constraintIndex == Method::kIterationTable) {
    rule = ParentObjectAt(object, 0);
  }
  // The class check also catches a table or image whose parent in that slot is something else.
  return rule && rule->classIndex == ObjClass::kIterationRule ? rule : nullptr;
}

int ApplyIterationPageLive(PropertyPageRecords* records, GObj* object) {
  using namespace IterationPageField;
  FieldDescriptor* fields = records->pages[PropertyPage::kIteration];
  GObj* rule = IterationRuleOfPage(object);
  if (!fields || !rule) return 0;
  SetIterationOption(rule, 1, IterationOptionKind::kBeginDeferral);
  SetIterationOption(rule, fields[kFinalOnly].value.integer ? 1 : 0, IterationOptionKind::kFinalOnly);
  if ((fields[kDepth].flags & kFieldEnabled) && fields[kDepth].value.integer > 0)
    SetIterationOption(rule, uint32_t(fields[kDepth].value.integer), IterationOptionKind::kDepth);
  int reload = 0;
  if (fields[kRandom].flags & kFieldVisible) {
    SetIterationOption(rule, fields[kRandom].value.integer ? 1 : 0, IterationOptionKind::kRandomRelocation);
    if (fields[kRandomize].value.integer) {
      // The first draw gets its own statement because the operands of | have no fixed order of
      // evaluation. Draws of 3 and 5 give 3 << 16 | 5 = 196613.
      const uint32_t high = uint32_t(NextRandom());
      const uint32_t seed = high << 16 | uint32_t(NextRandom());
      if (seed != IterationRuleOf(rule).randomSeed) SetIterationOption(rule, seed, IterationOptionKind::kSeed);
      // The request is used up here; left set, the next apply would draw another seed.
      fields[kRandomize].value.integer = 0;
    }
  }
  SetIterationOption(rule, 0, IterationOptionKind::kEndDeferral);
  // A depth the rule could not take shows as it settled.
  if (uint32_t(fields[kDepth].value.integer) != IterationRuleOf(rule).depth && (fields[kDepth].flags & kFieldEnabled)) {
    fields[kDepth].value.integer = int32_t(std::min<uint32_t>(IterationRuleOf(rule).depth, INT32_MAX));
    reload = 1;
  }
  return reload;
}

PropertyPageRow IterationPageRow() { return {IterationPageField::kCount, IterationExchange, IterationTemplate, 2}; }
