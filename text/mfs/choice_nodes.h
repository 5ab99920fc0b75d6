#pragma once
// Choice nodes ('?'): several alternative trees, of which the chosen one is shown. The alternatives are
// trees owned by the node, not its children; the node's value word carries the number given after 'x'
// in markup.
#include <cstdint>

#include "text/mfs/mfs_node.h"

struct MfsChoiceAlternative {
  MfsNode* tree;
  int32_t relayout;  // the alternative must be laid out again
};

struct MfsChoicePayload {
  int32_t chosen;    // 1-based, 0 none
  int32_t capacity;  // starts at 5, grows by 5
  int32_t count;
  MfsChoiceAlternative* alternatives;
};

// A new choice under parent, with no alternatives; null when memory is short.
MfsNode* NewChoiceNode(MfsNode* parent, int32_t value);
// Appends a free tree as an alternative flagged for re-layout; the node owns it from then on. The new
// count, or 0 (node unchanged, tree still the caller's) when the array cannot grow.
int32_t AddChoiceAlternative(MfsNode* node, MfsNode* tree);
// Frees alternative i (1-based) and moves the later ones down; when an alternative was chosen the choice
// becomes none and the node is marked dirty.
void RemoveChoiceAlternative(int32_t i, MfsNode* node);
// The chosen alternative's tree, null when none is chosen.
MfsNode* GetChosenAlternative(const MfsNode* node);
// Alternative i (1-based), null outside 1..count.
MfsNode* ChoiceAlternativeAt(const MfsNode* node, int32_t i);
int32_t ChoiceSelection(const MfsNode* node);
// Chooses alternative i (0 none), marking the node dirty when the choice changes.
void SetChoiceSelection(MfsNode* node, int32_t i);
int32_t CountChoiceAlternatives(const MfsNode* node);
// Marks the node dirty when its chosen alternative's tree is dirty.
void RefreshChoiceDirty(MfsNode* node);
