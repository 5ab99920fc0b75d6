/*
 * Turns a button's parent handles into object pointers and answers simple questions about them,
 * skipping null entries when it folds genera together.
 */
#include "motion/button_targets.h"

#include "foundation/list_heap.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"

std::vector<GObj*> ButtonTargets(const GObj* button) {
  std::vector<GObj*> targets;
  uint32_t count = 0;
  const uint32_t* handles = ListElements(button->parents, &count);
  for (uint32_t i = 0; handles && i < count; ++i) targets.push_back(GObjOfHandle(handles[i]));
  return targets;
}

bool ButtonTargetExists(const GObj* object) {
  return object && object->defined && object->hiddenState != kHiddenByConstruction;
}

GenusIndex CommonGenusOf(const std::vector<GObj*>& objects) {
  GenusIndex genus = Genus::kNone;
  for (const GObj* o : objects) {
    if (!o) continue;
    // Genus::kNone means no object has counted yet, so the first one supplies its own genus.
    genus = genus == Genus::kNone ? o->genus : CommonGenus(genus, o->genus);
  }
  return genus;
}
