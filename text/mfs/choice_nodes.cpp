/*
 * Keeps the alternatives of a choice node in a growing array in its payload and tracks which one
 * is chosen. Indexes given to these functions are 1-based, with 0 for no choice, while the array
 * is 0-based, hence the many "- 1". The node owns the trees, so they are freed on removal or
 * destruction unless TakeChoiceAlternatives hands them out first. Changing the selection marks the
 * node dirty.
 */
#include "text/mfs/choice_nodes.h"

#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "text/mfs/mfs_element_ops.h"

namespace {

constexpr int32_t kChoiceStep = 5;

MfsChoicePayload* Choice(MfsNode* node) { return MfsPayload<MfsChoicePayload>(node); }
const MfsChoicePayload* Choice(const MfsNode* node) { return MfsPayload<MfsChoicePayload>(node); }

// Room for at least `needed` alternatives; false (unchanged) when memory is short.
bool ReserveAlternatives(MfsChoicePayload* choice, int32_t needed) {
  if (needed <= choice->capacity) return true;
  // Counted in 64 bits so that the steps cannot overflow before the limit is tested. Needing 6
  // with room for 5 gives 10.
  int64_t capacity = choice->capacity;
  while (capacity < needed) capacity += kChoiceStep;
  if (capacity > (1 << 28)) return false;
  size_t bytes = static_cast<size_t>(capacity) * sizeof(MfsChoiceAlternative);
  void* block = choice->alternatives;
  // The payload is updated only after the memory was obtained, so a failure leaves the old array
  // and capacity in use.
  if (block ? !EngineRealloc(1, &block, bytes) : !(block = EngineAlloc(bytes, 0))) return false;
  choice->alternatives = static_cast<MfsChoiceAlternative*>(block);
  choice->capacity = static_cast<int32_t>(capacity);
  return true;
}

}  // namespace

int ChoiceInit(MfsNode* node) { return ReserveAlternatives(Choice(node), kChoiceStep) ? 1 : 0; }

void ChoiceDestroy(MfsNode* node) {
  MfsChoicePayload* choice = Choice(node);
  for (int32_t i = choice->count; i > 0; --i) FreeMfsNode(choice->alternatives[i - 1].tree);
  std::free(choice->alternatives);
  choice->alternatives = nullptr;
  choice->count = choice->capacity = choice->chosen = 0;
}

// Makes empty slots, flagged for re-layout, for SetCopiedAlternative to fill. The count is set
// only once those slots hold null trees, so it does not cover unset entries.
int CopyChoiceShell(MfsNode* copy, const MfsNode* original) {
  const MfsChoicePayload* source = Choice(original);
  MfsChoicePayload* target = Choice(copy);
  if (!ReserveAlternatives(target, source->count)) return 0;
  for (int32_t i = 0; i < source->count; ++i) target->alternatives[i] = {nullptr, 1};
  target->count = source->count;
  target->chosen = source->chosen;
  return 1;
}

void SetCopiedAlternative(MfsNode* choice, int32_t index, MfsNode* tree) {
  Choice(choice)->alternatives[index - 1].tree = tree;
}

int ChoiceCopyPayload(MfsNode* copy, const MfsNode* original) {
  if (!CopyChoiceShell(copy, original)) return 0;
  const MfsChoicePayload* source = Choice(original);
  for (int32_t i = 0; i < source->count; ++i) {
    if (!source->alternatives[i].tree) continue;
    MfsNode* tree = CopyMfsTree(source->alternatives[i].tree);
    // The trees copied so far stay in the copy's slots, where ChoiceDestroy can free them.
    if (!tree) return 0;
    SetCopiedAlternative(copy, i + 1, tree);
  }
  return 1;
}

// Walks backwards so that the chain keeps the order: alternatives a and b put before chain c give
// a, b, c. The count becomes 0 so that ChoiceDestroy does not free trees that now belong to the
// caller; the array itself is kept.
MfsNode* TakeChoiceAlternatives(MfsNode* node, MfsNode* chain) {
  MfsChoicePayload* choice = Choice(node);
  for (int32_t i = choice->count; i > 0; --i) {
    if (MfsNode* tree = choice->alternatives[i - 1].tree) {
      tree->nextSibling = chain;
      chain = tree;
    }
  }
  choice->count = 0;
  choice->chosen = 0;
  return chain;
}

int ChoiceContainsOperator(const MfsNode* node, int depth) {
  return MfsContainsOperator(GetChosenAlternative(node), depth + 1);
}

MfsNode* NewChoiceNode(MfsNode* parent, int32_t value) { return NewMfsNode(kMfsChoice, parent, value); }

int32_t AddChoiceAlternative(MfsNode* node, MfsNode* tree) {
  MfsChoicePayload* choice = Choice(node);
  if (!tree || !ReserveAlternatives(choice, choice->count + 1)) return 0;
  choice->alternatives[choice->count++] = {tree, 1};
  return choice->count;
}

void RemoveChoiceAlternative(int32_t i, MfsNode* node) {
  MfsChoicePayload* choice = Choice(node);
  if (i < 1 || i > choice->count) return;
  // Saved first, because the move overwrites this slot. Removing alternative 2 of 4 moves two
  // entries down.
  MfsNode* tree = choice->alternatives[i - 1].tree;
  std::memmove(&choice->alternatives[i - 1], &choice->alternatives[i],
               static_cast<size_t>(choice->count - i) * sizeof(MfsChoiceAlternative));
  --choice->count;
  FreeMfsNode(tree);
  if (choice->chosen) {
    choice->chosen = 0;
    MarkMfsDirty(node);
  }
}

MfsNode* ChoiceAlternativeAt(const MfsNode* node, int32_t i) {
  const MfsChoicePayload* choice = Choice(node);
  return i >= 1 && i <= choice->count ? choice->alternatives[i - 1].tree : nullptr;
}

MfsNode* GetChosenAlternative(const MfsNode* node) { return ChoiceAlternativeAt(node, Choice(node)->chosen); }

int32_t ChoiceSelection(const MfsNode* node) { return Choice(node)->chosen; }

void SetChoiceSelection(MfsNode* node, int32_t i) {
  MfsChoicePayload* choice = Choice(node);
  if (i < 0 || i > choice->count || choice->chosen == i) return;
  choice->chosen = i;
  MarkMfsDirty(node);
}

int32_t CountChoiceAlternatives(const MfsNode* node) { return Choice(node)->count; }

// Alternatives are not children of the node, so a change inside the chosen tree has to be carried
// up to the node here. Dirty trees that are not chosen are left alone, since they do not show.
void RefreshChoiceDirty(MfsNode* node) {
  MfsNode* chosen = GetChosenAlternative(node);
  if (chosen && chosen->layoutState != kMfsClean) MarkMfsDirty(node);
}
