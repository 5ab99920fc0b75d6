#pragma once
// Depth-first walks over an object's ancestors or descendants with a caller's callback. The walks keep no
// visited set: an object reachable along several paths is visited once per path, and a callback that must
// not repeat its work marks the objects itself (the visit mark and the generation counter serve for that).
// The callback and its context travel in a walk record handed down the recursion, so a callback may start
// another walk of either direction.
struct GObj;

// Called for each object reached; 0 stops the walk beyond that object (its parents or children are not
// visited), any other value goes on.
using ObjectVisitOp = int (*)(GObj* object, void* context);

struct ObjectWalk {
  ObjectVisitOp visit;
  void* context;
};

// Visits the object, then (unless the callback answered 0) the ancestors of each of its parents, from the
// last parent to the first.
void VisitAncestors(const ObjectWalk& walk, GObj* object);
// Visits the object itself (includeSelf) or the ancestors of each of its parents from the first to the last.
void BeginVisitAncestors(ObjectVisitOp visit, void* context, int includeSelf, GObj* object);

// Visits the object, then (unless the callback answered 0) the descendants of each of its children, from
// the first child to the last.
void VisitDescendantsStep(const ObjectWalk& walk, GObj* object);
// Visits the object itself (includeSelf) or the descendants of each of its children from the first to the
// last.
void VisitDescendants(ObjectVisitOp visit, void* context, int includeSelf, GObj* object);
