#pragma once
// The pass over newly built objects: an existing path that runs through the same defining points as a new
// segment, ray or arc is told apart from it. A solid line under a new segment turns dashed, and a new ray
// lying along an axis draws a weight heavier. The factory runs it after every batch of new objects.
#include <cstdint>

struct GObj;

// Number of rows of the related-object rule table; a construction whose RelatedRule is this has no rule.
constexpr uint32_t kRelatedRuleCount = 4;

// Runs the pass over the new objects chained from chain through their chain links.
void UpdateRelatedAfterConstruction(GObj* chain);

// The existing objects related to a new object, chained through their chain links (null: none); each gets
// the visit mark generation. Nothing for an object without a rule, undefined or hidden.
GObj* FindRelatedObjects(GObj* object, uint32_t generation);
