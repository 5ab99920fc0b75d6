/*
 * A GoogleTest listener takes a snapshot of the registration tables when a test starts, holds it
 * in before_, and compares it with a second one when the test ends. Each difference found is put
 * back at once and named in a single failure.
 */
#include "tests/support/table_leak_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/class_table.h"
#include "model/constraint_table.h"
#include "platform/operation_record.h"

namespace vmrtest {
namespace {

struct MethodOps {
  ConstraintComputeOp compute;
  ConstraintFlattenOp flattenExtra;
  ConstraintResolvedComputeOp resolvedCompute;
  bool operator==(const MethodOps&) const = default;
};

struct TableState {
  std::vector<GObjClass> classRows;
  std::vector<MethodOps> methodOps;
  std::vector<OperationRecordState> records;

  static TableState Now() {
    TableState state;
    for (uint32_t c = 0; c < static_cast<uint32_t>(kGObjClassCount); ++c) state.classRows.push_back(GObjClassOf(c));
    for (int m = 0; m < kConstraintCount; ++m) {
      const ConstraintRecord& r = ConstraintAt(ConstraintIndex{static_cast<uint32_t>(m)});
      state.methodOps.push_back({r.Compute, r.FlattenExtra, r.ResolvedCompute});
    }
    state.records = ListedOperationRecords();
    return state;
  }
};

class TableLeakCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { before_ = TableState::Now(); }

  // Runs after the fixture object is destroyed, so scopes held as its members have already put
  // their tables back.
  void OnTestEnd(const ::testing::TestInfo&) override {
    TableState after = TableState::Now();
    std::string leaks;
    for (uint32_t c = 0; c < before_.classRows.size(); ++c) {
      if (after.classRows[c] == before_.classRows[c]) continue;
      leaks += " class row " + std::to_string(c) + ";";
      ReplaceGObjClassRow(c, before_.classRows[c]);
    }
    for (uint32_t m = 0; m < before_.methodOps.size(); ++m) {
      if (after.methodOps[m] == before_.methodOps[m]) continue;
      leaks += " method " + std::to_string(m) + " operations;";
      RestoreConstraintOperations(ConstraintIndex{m}, before_.methodOps[m].compute, before_.methodOps[m].flattenExtra,
                                  before_.methodOps[m].resolvedCompute);
    }
    // Records are matched by their record member, not by position, because one may be listed for
    // the first time during the test. Such a record is expected to hold only nulls: if it holds an
    // operation it is reported and emptied, and if it is all null it passes.
    for (const OperationRecordState& now : after.records) {
      auto was = std::find_if(before_.records.begin(), before_.records.end(),
                              [&now](const OperationRecordState& s) { return s.record == now.record; });
      OperationRecordState expected = now;
      if (was != before_.records.end())
        expected.given = was->given;
      else
        std::fill(expected.given.begin(), expected.given.end(), nullptr);  // never installed before the test
      if (expected.given == now.given) continue;
      leaks += " operation record " + OperationRecordTypeName(now.typeName) + ";";
      ReinstallOperationRecord(expected);
    }
    before_ = {};
    if (!leaks.empty())
      ADD_FAILURE() << "The test left registrations changed (a fixture must put back what it installs):" << leaks;
  }

  TableState before_;
};

}  // namespace

// The listener list takes ownership of the object. End events go through the list in reverse, so a
// listener appended after the default printer adds its failure before the printer reports the
// test's result.
void AddTableLeakCheck() { ::testing::UnitTest::GetInstance()->listeners().Append(new TableLeakCheck); }

}  // namespace vmrtest
