/*
 * Walks the parents or children lists recursively, asking a callback at each object and descending
 * only when it answers non-zero. The two entry points reject a null object or callback, pack
 * callback and context into one record and start either at the object or at its direct relatives.
 * List elements that resolve to no object are skipped.
 */
#include "model/object_visitors.h"

#include <cstdint>

#include "foundation/list_heap.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

// The object a list names at index i; read afresh each time, since a callback may change the list.
GObj* ListObjectAt(ListOffset list, uint32_t i) { return GObjOfHandle(ListElementAt(list, i)); }

uint32_t CountOf(ListOffset list) {
  uint32_t count = 0;
  ListCount(list, &count);
  return count;
}

}  // namespace

void VisitAncestors(const ObjectWalk& walk, GObj* object) {
  if (!object || !walk.visit(object, walk.context)) return;
  // The count is taken once and i stays one above the index, so three parents give 2, 1, 0 and an
  // empty list gives none.
  for (uint32_t i = CountOf(object->parents); i > 0; --i) {
    if (GObj* parent = ListObjectAt(object->parents, i - 1)) VisitAncestors(walk, parent);
  }
}

void BeginVisitAncestors(ObjectVisitOp visit, void* context, int includeSelf, GObj* object) {
  if (!object || !visit) return;
  const ObjectWalk walk{visit, context};
  if (includeSelf) {
    VisitAncestors(walk, object);
    return;
  }
  for (uint32_t i = 0; i < CountOf(object->parents); ++i) {
    if (GObj* parent = ListObjectAt(object->parents, i)) VisitAncestors(walk, parent);
  }
}

void VisitDescendantsStep(const ObjectWalk& walk, GObj* object) {
  if (!object || !walk.visit(object, walk.context)) return;
  // The count is read again each round, so a child appended by a callback is still reached.
  for (uint32_t i = 0; i < CountOf(object->children); ++i) {
    if (GObj* child = ListObjectAt(object->children, i)) VisitDescendantsStep(walk, child);
  }
}

void VisitDescendants(ObjectVisitOp visit, void* context, int includeSelf, GObj* object) {
  if (!object || !visit) return;
  const ObjectWalk walk{visit, context};
  if (includeSelf) {
    VisitDescendantsStep(walk, object);
    return;
  }
  for (uint32_t i = 0; i < CountOf(object->children); ++i) {
    if (GObj* child = ListObjectAt(object->children, i)) VisitDescendantsStep(walk, child);
  }
}
