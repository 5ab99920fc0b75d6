/*
 * Each constructor copies the present rows or operations into saved_, and the destructor writes
 * those copies back through the table's own replace or restore call, so a scope has to be opened
 * before the test installs anything.
 */
#include "tests/support/scoped_tables.h"

namespace vmrtest {

ScopedClassRows::ScopedClassRows() {
  for (uint32_t c = 0; c < static_cast<uint32_t>(kGObjClassCount); ++c) saved_.push_back({c, GObjClassOf(c)});
}

ScopedClassRows::ScopedClassRows(std::initializer_list<uint32_t> classes) {
  for (uint32_t c : classes) saved_.push_back({c, GObjClassOf(c)});
}

ScopedClassRows::~ScopedClassRows() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) ReplaceGObjClassRow(it->classIndex, it->row);
}

ScopedMethodOps::ScopedMethodOps() {
  for (int m = 0; m < kConstraintCount; ++m) {
    const ConstraintRecord& r = ConstraintAt(ConstraintIndex{static_cast<uint32_t>(m)});
    saved_.push_back({ConstraintIndex{static_cast<uint32_t>(m)}, r.Compute, r.FlattenExtra, r.ResolvedCompute});
  }
}

ScopedMethodOps::ScopedMethodOps(std::initializer_list<ConstraintIndex> methods) {
  for (ConstraintIndex m : methods) {
    // A method that FindConstraint does not find is skipped, so nothing is saved or put back for
    // it.
    const ConstraintRecord* r = FindConstraint(m);
    if (r) saved_.push_back({m, r->Compute, r->FlattenExtra, r->ResolvedCompute});
  }
}

ScopedMethodOps::~ScopedMethodOps() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    RestoreConstraintOperations(it->method, it->compute, it->flattenExtra, it->resolvedCompute);
}

}  // namespace vmrtest
