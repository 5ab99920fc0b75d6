// Operation records: whole-record install, the neutral operations behind null fields, the RAII installer.
#include "foundation/operation_record.h"

#include <gtest/gtest.h>

namespace {

// Two fields are enough for both outcomes of a null field: kNeutral has an operation behind Count
// but none behind Twice, so a caller of Twice must be ready for null.
struct CounterOps {
  int (*Count)();
  int (*Twice)(int value);
};

constexpr CounterOps kNeutral = {.Count = [] { return 0; }, .Twice = nullptr};
constinit OperationRecord<CounterOps> gCounter{kNeutral};

// The installer takes its install function as a template argument, so the member call on gCounter
// is wrapped in a plain function.
CounterOps InstallCounterOps(const CounterOps& ops) { return gCounter.Install(ops); }
using CounterOpsInstaller = OperationInstaller<CounterOps, InstallCounterOps>;

int Seven() { return 7; }
int Eight() { return 8; }
int Double(int value) { return 2 * value; }

TEST(OperationRecord, NullFieldsTakeTheNeutralOperation) {
  EXPECT_EQ(gCounter.Active().Count(), 0);
  {
    CounterOpsInstaller installed({.Count = nullptr, .Twice = Double});
    EXPECT_EQ(gCounter.Active().Count(), 0) << "not given: the neutral operation";
    EXPECT_EQ(gCounter.Active().Twice(4), 8);
    EXPECT_EQ(gCounter.Given().Count, nullptr) << "the record as given keeps its null";
  }
  EXPECT_EQ(gCounter.Active().Twice, nullptr) << "a null neutral field stays null";
}

TEST(OperationRecord, InstallReplacesTheWholeRecordAndInstallersRestoreInOrder) {
  // The installers must end in reverse order. Count goes from 7 to 8 and back to 7 once inner is
  // destroyed, and Double returns with it, so Twice(5) gives 10.
  CounterOpsInstaller outer({.Count = Seven, .Twice = Double});
  {
    CounterOpsInstaller inner({.Count = Eight, .Twice = nullptr});
    EXPECT_EQ(gCounter.Active().Count(), 8);
    EXPECT_EQ(gCounter.Active().Twice, nullptr) << "the whole record is replaced: Double is gone";
  }
  EXPECT_EQ(gCounter.Active().Count(), 7);
  EXPECT_EQ(gCounter.Active().Twice(5), 10);
}

}  // namespace
