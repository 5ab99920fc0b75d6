#pragma once
// Normalisation of formatted-text trees, run after parsing, editing and reference updates: bottom-up,
// every node marked for it has its marked children normalised first and is then simplified by its kind.
// Rows merge neighbouring runs, drop empty leaves, dissolve nested rows, join equal style runs and give way
// to a paragraph inside them; a style common to all parts of a row, fraction or script moves outside it;
// a script whose script part is a placeholder gives way to its base. Normalisation never fails: a rule
// that cannot get memory is skipped.
#include "foundation/text_style.h"
#include "text/mfs/mfs_node.h"

// Normalises the tree under the inherited style (all 0 when null) and returns the node that now stands in
// its place (linked where the tree was, when it had a parent).
MfsNode* NormalizeMfsTree(MfsNode* tree, const TextStyle* style);

// When every child is a style run or a placeholder, at least one is a style run and all style runs carry
// the same words, wraps the node in a new style run with those words, unwraps the child style runs and
// returns the new style run (marked for normalisation); otherwise returns the node.
MfsNode* HoistCommonStyle(MfsNode* node);
