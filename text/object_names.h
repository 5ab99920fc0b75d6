#pragma once
// Object names as formatted text: a segment's label under a bar, a circle sign before a circle's label, the
// genus name before the label, and lists of names joined with commas and " and ".
#include <cstdint>

#include "text/mfs_node.h"

struct GObj;

// Form -1: the label only; 0..2: with the genus name in that form (form 0 only where no sign or mark
// shows the kind). Appended to parent when given; null when a node could not be made.
MfsNode* BuildObjectNameMfs(GObj* object, MfsNode* parent, int form, bool compact);
// A copy of the object's label tree once its label is at least derived from its parents.
MfsNode* LabelTreeAtLevel2(GObj* object);

// Makes item i of a list (null when it cannot).
using NameItemFunction = MfsNode* (*)(void* context, int32_t index);
// A row of count items; past maximum items ", …" ends it; with useAnd " and " comes before the last item.
// Null when an item is missing.
MfsNode* BuildNameList(NameItemFunction item, void* context, int32_t count, int32_t maximum, bool useAnd);
// A row: the first name, a blank, the right arrow, a blank, the second name. Takes both trees.
MfsNode* BuildArrowPair(MfsNode* first, MfsNode* second);

enum ObjectListKind : int {
  kListParents = 1,      // the parents, at most 6
  kListParentPairs = 2,  // parent 2i -> parent 2i+1, at most 6
};
// A list of names of the object's parents by kind; null for other kinds or when a name cannot be made.
MfsNode* BuildObjectList(GObj* object, int kind);
