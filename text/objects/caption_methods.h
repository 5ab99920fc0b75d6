#pragma once
// The construction method of captions whose text refers to objects: its compute, which brings the displays
// of the live references up to date, and how such a caption is stored in a format that cannot hold all of
// its references.
#include <cstdint>

#include "model/constraint_table.h"
#include "model/gobj_handle.h"
#include "platform/result_codes.h"

struct FlattenContext;
struct GObj;

// The compute of a caption with references. While the caption is hidden or its sketch recomputes a chain
// for a moment, the refresh waits: nothing happens in a nested moment, and a caption whose text nobody
// shown needs (one sharing its data, or without shown children) is only marked as waiting.
void ComputeCaptionWithReferences(GObj* object, const GObjHandle* parents);

// The compute of a text merged to a point (parent 0 the point, parent 1 the caption it shows): its references
// refreshed as above, and its box centred on the point, its size kept.
void ComputeMergedText(GObj* object, const GObjHandle* parents);

// Format versions up to this one write a caption that refers to objects of a class that older formats
// cannot refer to as a plain caption.
constexpr uint32_t kPlainCaptionFormatVersion = 4;
// The hook around a text object's records (after 0 before, 1 after, 2 after a failed write): before, a
// caption with references that an older format cannot hold is written as a plain caption (its parents set
// aside in the context's list) with the warning 5; after, it gets its references back.
ResultCode TransferTextObjectRefs(FlattenContext* context, GObj* object, int after);

// Installs the computes of captions with references and of merged texts for the scope's lifetime, then the previous
// one.
class CaptionMethodsScope {
 public:
  CaptionMethodsScope();
  ~CaptionMethodsScope();
  CaptionMethodsScope(const CaptionMethodsScope&) = delete;
  CaptionMethodsScope& operator=(const CaptionMethodsScope&) = delete;

 private:
  ConstraintComputeOp compute_;
  ConstraintFlattenOp flatten_;
  ConstraintComputeOp mergedCompute_;
  ConstraintFlattenOp mergedFlatten_;
};
