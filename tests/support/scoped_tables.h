#pragma once
// Scopes that put the engine's registration tables back as they were: a fixture that installs class
// operations or construction-method operations holds one of these (or an installer of its own), so that no
// test leaves its registrations to the tests after it. Every test program checks this after each test
// (table_leak_check.h).
#include <array>
#include <initializer_list>
#include <vector>

#include "model/class_table.h"
#include "model/constraint_table.h"

namespace vmrtest {

// Keeps class rows (all of them, or the ones named) and puts them back when the scope ends.
class ScopedClassRows {
 public:
  ScopedClassRows();
  explicit ScopedClassRows(std::initializer_list<uint32_t> classes);
  ~ScopedClassRows();
  ScopedClassRows(const ScopedClassRows&) = delete;
  ScopedClassRows& operator=(const ScopedClassRows&) = delete;

 private:
  struct Saved {
    uint32_t classIndex;
    GObjClass row;
  };
  std::vector<Saved> saved_;
};

// Keeps the compute operations (both forms) and extra-flatten operations of construction methods (all of them,
// or the ones named) and puts them back when the scope ends.
class ScopedMethodOps {
 public:
  ScopedMethodOps();
  explicit ScopedMethodOps(std::initializer_list<ConstraintIndex> methods);
  ~ScopedMethodOps();
  ScopedMethodOps(const ScopedMethodOps&) = delete;
  ScopedMethodOps& operator=(const ScopedMethodOps&) = delete;

 private:
  struct Saved {
    ConstraintIndex method;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
    ConstraintResolvedComputeOp resolvedCompute;
  };
  std::vector<Saved> saved_;
};

}  // namespace vmrtest
