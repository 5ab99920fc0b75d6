#pragma once
// Construction methods: one record per way of building an object from its parents. An object holds the
// record index; documents store the stable ConstraintId, mapped back through ConstraintIdToIndex.
#include <cstdint>
#include <span>

#include "model/genus_table.h"
#include "model/gobj_handle.h"

struct GObj;
struct FlattenContext;

// Row of the construction-method table (0..122; 124 names the placeholder method of unknown ids).
enum class ConstraintIndex : uint32_t {};
// The construction-method number written to documents (0..127).
enum class ConstraintId : uint32_t {};

constexpr uint32_t ToU32(ConstraintIndex c) { return static_cast<uint32_t>(c); }
constexpr uint32_t ToU32(ConstraintId id) { return static_cast<uint32_t>(id); }

constexpr int kConstraintCount = 123;
constexpr int kConstraintIdCount = 128;
// What an unknown stable id reads as: no record has this index.
constexpr ConstraintIndex kUnknownConstraint{124};
// The free construction: an object with no parents.
constexpr ConstraintIndex kFreeConstraint{0};

// Result class meaning "the image class of the first parent's class".
constexpr uint32_t kResultClassOfImage = 22;
// Transform kind of constructions that are not transformations.
constexpr uint16_t kNotATransform = 27;

// Flag bits of ConstraintRecord::Flags.
enum ConstraintFlag : uint32_t {
  kConstraintNeedsDefinedParents = 0x1,
  kConstraintIteration = 0x2,
  kConstraintPointKeepsPosition = 0x4,
  kConstraintTakesMeasuredValue = 0x40,
  kConstraintTextKeepsParentDrawn = 0x80,
  kConstraintStyleFromFirstParent = 0x100,
  kConstraintTableKeepsParentDrawn = 0x100000,
  kConstraintStyleFromSecondParent = 0x200000,
};

// Computes an object from its parents (the first element of its parents list).
using ConstraintComputeOp = void (*)(GObj* object, const GObjHandle* parents);
// Flattens the construction's data list in documents.
using ConstraintFlattenOp = int32_t (*)(FlattenContext* context);

struct ConstraintRecord {
  ConstraintId StableId;
  uint32_t ResultClass;    // 0..19, or kResultClassOfImage
  GenusIndex ResultGenus;  // a genus, or one of the placeholders 91..93
  uint32_t DuplicateRule;  // 0 never reuse; 1..15 the rule of the equal-construction search
  uint16_t ParentOrderRule;
  uint16_t TemplateIndex;  // parent template 0..61; 62 = no check
  uint16_t TransformKind;  // 0..26, or kNotATransform
  uint16_t ValueKind;      // 22 none, 23 the free construction
  uint16_t SentenceIndex;  // description sentence (string group 11)
  uint16_t GivenRole;      // role when a custom tool matches its givens
  ConstraintComputeOp Compute;
  ConstraintFlattenOp FlattenExtra;
  uint32_t Flags;
  uint16_t ToolGivenCode;
  uint16_t ValueTextCode;
  uint16_t UndefinedTextIndex;  // string group 12
  uint16_t ParentSlotMask;      // bits 0..3: slot j is an object the result lies on; 4..7: a point on the result
  uint32_t RelatedRule;         // row of the after-construction rule table; 4 = none
  uint32_t TraversalRules[15];  // mode m, slot s at 5m + s (slots beyond 4 use slot 4); low 5 bits the code
};

// The records. Compute and extra-flatten operations are installed by the kinds that own them.
const ConstraintRecord& ConstraintAt(ConstraintIndex index);
// Null for an index outside the table (the placeholder method included).
const ConstraintRecord* FindConstraint(ConstraintIndex index);
constexpr bool IsConstraintInTable(ConstraintIndex c) { return ToU32(c) < static_cast<uint32_t>(kConstraintCount); }

// Installs a method's compute and extra-flatten operations; a null operation leaves its slot as it is.
void RegisterConstraintOperations(ConstraintIndex index, ConstraintComputeOp compute, ConstraintFlattenOp flattenExtra);

ConstraintIndex ConstraintIdToIndex(ConstraintId id);
// The traversal code of a mode (0..2) and parent slot.
uint32_t TraversalRule(const ConstraintRecord& record, int mode, int slot);

// 1 when parents of the given genera match the method's parent template (a mismatch prints a diagnostic).
int CheckParentGenera(std::span<const GenusIndex> parentGenera, ConstraintIndex constraint);
// 1 when the parents satisfy the method's parent-order rule.
int CheckParentCombination(ConstraintIndex constraint, const GObjHandle* parents, int count);
