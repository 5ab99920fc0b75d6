#pragma once
// Construction methods: one record per way of building an object from its parents. An object holds the
// record index; documents store the stable ConstraintId, mapped back through ConstraintIdToIndex.
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/genus_table.h"
#include "model/gobj_handle.h"
#include "model/methods.h"
#include "model/obj_class.h"

struct GObj;
struct FlattenContext;

constexpr int kConstraintCount = 123;
constexpr int kConstraintIdCount = 128;

// Computes an object from its parents (the first element of its parents list).
using ConstraintComputeOp = void (*)(GObj* object, const GObjHandle* parents);
// The same compute with the parents as objects, resolved from the list by the caller (null where a handle names
// no object): a chain refreshed again and again, as a locus refreshes its chain at every sample, resolves them
// once. It gives the very results of the method's Compute.
using ConstraintResolvedComputeOp = void (*)(GObj* object, const GObj* const* parents);
// Flattens the construction's data list in documents.
using ConstraintFlattenOp = int32_t (*)(FlattenContext* context);

struct ConstraintRecord {
  ConstraintId StableId;
  uint32_t ResultClass;    // an ObjClass, or kResultClassOfImage
  GenusIndex ResultGenus;  // a genus, or one of the placeholders Genus::kGivenByCreator .. Genus::kOfLocus
  uint32_t DuplicateRule;  // a DuplicateRule: the rule of the equal-construction search
  uint16_t ParentOrderRule;
  uint16_t TemplateIndex;  // parent template 0..61; 62 = no check
  uint16_t TransformKind;  // 0..26, or kNotATransform
  uint16_t ValueKind;      // 22 none, 23 the free construction
  uint16_t SentenceIndex;  // description sentence (string group 11)
  uint16_t GivenRole;      // role when a custom tool matches its givens
  ConstraintComputeOp Compute;
  ConstraintFlattenOp FlattenExtra;
  uint32_t Flags;  // ConstraintFlag bits
  uint16_t ToolGivenCode;
  uint16_t ValueTextCode;
  uint16_t UndefinedTextIndex;  // string group 12
  uint16_t ParentSlotMask;      // bits 0..3: slot j is an object the result lies on; 4..7: a point on the result
  uint32_t RelatedRule;         // row of the after-construction rule table; 4 = none
  uint32_t TraversalRules[15];  // mode m, slot s at 5m + s (slots beyond 4 use slot 4); low 5 bits the code
  uint32_t Traits;              // MethodTrait bits
  // Compute in the resolved form; null for a method without one. It is installed and replaced with Compute.
  ConstraintResolvedComputeOp ResolvedCompute = nullptr;
};

// The records. Compute and extra-flatten operations are installed by the kinds that own them.
const ConstraintRecord& ConstraintAt(ConstraintIndex index);
constexpr bool IsConstraintInTable(ConstraintIndex c) { return ToU32(c) < static_cast<uint32_t>(kConstraintCount); }
// The table, read inline by FindConstraint (a recompute looks up every object's record). Only
// constraint_table.cpp writes it.
namespace constraint_table_detail {
extern ConstraintRecord gConstraintTable[kConstraintCount];
}
// Null for an index outside the table (the placeholder method included).
inline const ConstraintRecord* FindConstraint(ConstraintIndex index) {
  return IsConstraintInTable(index) ? &constraint_table_detail::gConstraintTable[ToU32(index)] : nullptr;
}

// True when the method's record has the traits (MethodTrait bits); false for an index outside the table.
bool MethodHasTrait(ConstraintIndex index, uint32_t traits);

// Installs a method's compute and extra-flatten operations; a null operation leaves its slot as it is. A compute
// comes with its resolved form (null: it has none), which replaces the one the record held.
void RegisterConstraintOperations(ConstraintIndex index, ConstraintComputeOp compute, ConstraintFlattenOp flattenExtra,
                                  ConstraintResolvedComputeOp resolvedCompute = nullptr);
// Sets the operation slots as given, null included: puts back the operations read earlier from the record.
void RestoreConstraintOperations(ConstraintIndex index, ConstraintComputeOp compute, ConstraintFlattenOp flattenExtra,
                                 ConstraintResolvedComputeOp resolvedCompute = nullptr);

ConstraintIndex ConstraintIdToIndex(ConstraintId id);
// The traversal code of a mode (0..2) and parent slot.
uint32_t TraversalRule(const ConstraintRecord& record, int mode, int slot);

// 1 when parents of the given genera match the method's parent template (a mismatch prints a diagnostic).
int CheckParentGenera(std::span<const GenusIndex> parentGenera, ConstraintIndex constraint);
// The parents a construction reads where its parent template takes any number of points (a straight object
// or circle through two points, an angle bisector, an arc, a unit point, a picture placed on points); 0 for
// any other method.
size_t LeastParents(ConstraintIndex method);
// 1 when parents of the given genera suit a construction method read from a file: the template matches and
// there are as many parents as the construction reads.
int CheckReadParents(std::span<const GenusIndex> parentGenera, ConstraintIndex method);
// 1 when the parents satisfy the method's parent-order rule.
int CheckParentCombination(ConstraintIndex constraint, const GObjHandle* parents, int count);
