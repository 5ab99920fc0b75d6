#pragma once
// The parent templates: lists of parent genera a construction method accepts, checked when a document is
// read. An element is a genus index or one of the control codes below; 0 ends a list.
#include <cstdint>
#include <span>

#include "model/genus_table.h"

enum ParentTemplateCode : uint32_t {
  kTemplateRepeat = 95,    // the next element applies to this and every further parent
  kTemplateAny = 96,       // any object
  kTemplateCounted = 97,   // 97, n, k: with exactly n parents go on after k, else k elements further on
  kTemplateEitherOf = 99,  // the next two elements are alternatives
  kTemplateEnd = 100,      // further parents are not examined
  kTemplateListEnd = 0,
};

constexpr int kParentTemplateCount = 62;
// Template index of construction methods whose parents are not checked.
constexpr uint16_t kNoParentTemplate = 62;

// The elements of a template, up to and including its terminating 0; empty for an index outside 0..61.
std::span<const uint32_t> ParentTemplate(uint32_t templateIndex);

// Walks a template parent by parent: Next answers the element that applies to the next parent of a genus (a
// genus index, kTemplateAny, kTemplateEnd: this and further parents are not examined, or kTemplateListEnd:
// the list names no more parents); Complete whether the list asks for no further parent.
class ParentTemplateWalk {
 public:
  ParentTemplateWalk(uint32_t templateIndex, size_t parentCount);
  uint32_t Next(GenusIndex genus);
  bool Complete() const { return repeat_ || At(i_) == kTemplateListEnd || At(i_) == kTemplateEnd; }

 private:
  // Reads past the list's end give 0, which ends any list.
  uint32_t At(size_t k) const { return k < list_.size() ? list_[k] : 0; }
  std::span<const uint32_t> list_;
  size_t i_ = 0;
  bool repeat_ = false;
  bool either_ = false;
  uint32_t element_ = 0, first_ = 0, second_ = 0;
};

// 1 when parents of the given genera, in order, match the template. A mismatch prints the diagnostic line
// naming constraintIndex (the construction method being checked) to the standard output.
int MatchParentTemplate(uint32_t templateIndex, std::span<const GenusIndex> parentGenera, uint32_t constraintIndex);
