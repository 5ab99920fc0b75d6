#pragma once
// Where parts of a text object's text lie in the sketch: the rectangle of a node named by the display-tree
// list (a live reference, a parameter's value box), the hit on a parameter's value, and the baselines by
// which two texts line up.
#include <cstdint>

#include "model/rect16.h"
#include "text/mfs/mfs_node.h"

struct GObj;

// The box of a node of a laid-out tree relative to the tree's origin, found also inside the chosen
// alternatives of choice nodes; false when the node is not in the tree.
bool FindNodeOffset(const MfsNode* tree, const MfsNode* node, Rect16* rect);
// The sketch rectangle of the node that word i of the object's display-tree list names: only for a defined
// object whose list has more than i words and whose word i names a laid-out node of its text.
bool GetLiveReferenceRect(uint32_t i, const GObj* object, Rect16* rect);
// The display-tree word of a parameter's value box.
constexpr uint32_t kEditableValueWord = 7;
// A parameter that shows its value in a box for editing: 1 with *index 7 when the point lies on the box.
int HitCalculationReference(const GObj* object, Point16 point, uint32_t* index);
// The baselines of two text objects' texts (top + ascent + the vertical text margin); when one text starts
// with text and the other with a fraction-like element, the first one's is raised by half its ascent. 0
// when either has no laid-out text.
int GetTextObjectOrigin(const GObj* a, const GObj* b, double* ya, double* yb);
