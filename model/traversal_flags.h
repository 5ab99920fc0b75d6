#pragma once
// The codes and flags of the dependency traversal: the rule code of each parent slot of a construction
// (ConstraintRecord::TraversalRules) and the flags of the objects a traversal reaches, which the pair arrays
// of model/recompute.h carry.
#include <cstdint>

// Rule codes of a parent slot.
constexpr uint32_t kRuleDefining = 0;     // an ordinary defining parent
constexpr uint32_t kRulePreImage = 1;     // the pre-image of a transformation
constexpr uint32_t kRuleCarrier = 2;      // a path, a reference line, the points of a vector
constexpr uint32_t kRuleCentre = 3;       // a centre or mirror of a transformation
constexpr uint32_t kRuleValue = 4;        // a value that gives a transformation its number
constexpr uint32_t kRuleTextParent = 5;   // a parent of a text-like object that keeps its own position
constexpr uint32_t kRuleColourValue = 6;  // a value of a parametric colour
constexpr uint32_t kRuleUnrelated = 7;    // no movement passes between parent and child

// Result flags of a reached object.
constexpr uint16_t kTraversalReached = 0x1;     // reached by propagation, not only handed in
constexpr uint16_t kTraversalRigid = 0x2;       // moves rigidly: a group member or a root
constexpr uint16_t kTraversalOwnData = 0x4;     // moves by its own position data (a leaf of the move tree)
constexpr uint16_t kTraversalRoot = 0x8;        // moves by the drag offset itself
constexpr uint16_t kTraversalRecompute = 0x10;  // recomputed from its parents
constexpr uint16_t kTraversalWhole = 0x20;      // can be translated as a whole
constexpr uint16_t kTraversalTextLike = 0x40;   // handed in, and moves on its own like a text
// Any of these: the object moves.
constexpr uint16_t kTraversalMoved = kTraversalRigid | kTraversalOwnData | kTraversalRoot;

// Flags of CollectDescendantsInOrder.
constexpr uint32_t kDescendantHandedIn = kTraversalOwnData | kTraversalRoot;
constexpr uint32_t kDescendantReached = kTraversalReached;
