/*
 * Converts between nodes of laid-out text and places in the sketch. FindNodeOffset adds up child
 * offsets to place a node relative to its tree, GetLiveReferenceRect moves that box into sketch
 * coordinates, and HitCalculationReference tests a point against it. The answers depend on a clean
 * layout, so text that has not been laid out gives no result.
 */
#include "text/objects/text_object_hits.h"

#include <vector>

#include "model/class_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_references.h"

namespace {

// All four edges belong to the rectangle: one from 10 to 20 contains both 10 and 20.
bool Contains(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// A text-like object's laid-out text, or null.
MfsNode* LaidOutText(const GObj* object) {
  if (!object || !HasTextObjectPart(object)) return nullptr;
  MfsNode* tree = TextObjectPartOf(object)->tree;
  // A tree that is not clean may hold outdated sizes, so it is treated as if there were no text.
  return tree && tree->layoutState == kMfsClean ? tree : nullptr;
}

}  // namespace

bool FindNodeOffset(const MfsNode* tree, const MfsNode* node, Rect16* rect) {
  if (!tree || !node) return false;
  struct Step {
    const MfsNode* node;
    int64_t x, y;  // of the node's origin relative to the tree's
    int depth;
  };
  // An explicit stack replaces recursion, and offsets are summed in 64 bits and brought into 16
  // bits only for the result.
  std::vector<Step> stack{{tree, 0, 0, 0}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.node == node) {
      if (rect) {
        rect->left = SaturateMfsPosition(step.x);
        // A node's y is its baseline, so the ascent is subtracted to get the top and the descent
        // added to get the bottom.
        rect->top = SaturateMfsPosition(step.y - node->ascent);
        rect->right = SaturateMfsPosition(step.x + node->width);
        rect->bottom = SaturateMfsPosition(step.y + node->descent);
      }
      return true;
    }
    // Children beyond the depth limit are not visited, so a node lying deeper is reported as not
    // found.
    if (step.depth >= kMfsWalkDepthLimit) continue;
    if (step.node->type == kMfsChoice) {
      // The chosen alternative stands at the choice's origin.
      if (const MfsNode* chosen = GetChosenAlternative(step.node))
        stack.push_back({chosen, step.x, step.y, step.depth + 1});
      // The other alternatives are skipped: a node inside one that is not chosen has no place in
      // the text.
      continue;
    }
    for (const MfsNode* child = step.node->firstChild; child; child = child->nextSibling)
      stack.push_back({child, step.x + child->x, step.y + child->y, step.depth + 1});
  }
  return false;
}

bool GetLiveReferenceRect(uint32_t i, const GObj* object, Rect16* rect) {
  if (!object || !object->defined || !HasTextObjectPart(object)) return false;
  const MfsNode* node = DisplayListNode(object, i);
  const MfsNode* tree = TextObjectPartOf(object)->tree;
  if (!node || node->layoutState != kMfsClean || !tree) return false;
  Rect16 box{};
  if (!FindNodeOffset(tree, node, &box)) return false;
  const Point16 margin = ReferenceTextMargin(object);
  // The tree's origin is its left end on the baseline. With bounds top 50, margin 3 and ascent 12
  // it lies at 65, and a box top of -12 becomes 53.
  const int64_t dx = int64_t{object->bounds.left} + margin.x;
  const int64_t dy = int64_t{object->bounds.top} + margin.y + tree->ascent;
  if (rect) {
    *rect = {SaturateMfsPosition(box.left + dx), SaturateMfsPosition(box.top + dy), SaturateMfsPosition(box.right + dx),
             SaturateMfsPosition(box.bottom + dy)};
  }
  return true;
}

int HitCalculationReference(const GObj* object, Point16 point, uint32_t* index) {
  if (!object || object->classIndex != ObjClass::kCalculation || !GenusIsA(object->genus, Genus::kParameter)) return 0;
  // A parameter offers its value for editing through the box its display-tree list names.
  const MfsNode* box = DisplayListNode(object, kEditableValueWord);
  Rect16 rect{};
  // The entry may name a node of another type or one not laid out; either counts as a miss and
  // leaves *index as it was.
  if (!box || box->type != kMfsLiveValue || !GetLiveReferenceRect(kEditableValueWord, object, &rect) ||
      !Contains(rect, point))
    return 0;
  if (index) *index = kEditableValueWord;
  return 1;
}

int GetTextObjectOrigin(const GObj* a, const GObj* b, double* ya, double* yb) {
  MfsNode* textA = LaidOutText(a);
  MfsNode* textB = LaidOutText(b);
  if (!textA || !textB) return 0;
  double baseA = double(a->bounds.top) + textA->ascent + ReferenceTextMargin(a).y;
  double baseB = double(b->bounds.top) + textB->ascent + ReferenceTextMargin(b).y;
  // Edge kind 0 is the fraction-like one. A text with top 100, margin 3 and ascent 12 has its
  // baseline at 115; beside a fraction it is raised by 6 to 109. When both kinds agree, neither
  // moves.
  const int edgeA = MfsEdgeKind(textA, 1, nullptr, nullptr);
  const int edgeB = MfsEdgeKind(textB, 1, nullptr, nullptr);
  if (edgeA && !edgeB) baseA -= textA->ascent / 2;
  if (edgeB && !edgeA) baseB -= textB->ascent / 2;
  if (ya) *ya = baseA;
  if (yb) *yb = baseB;
  return 1;
}
