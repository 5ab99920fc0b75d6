// Operation records: whole-record install, the neutral operations behind null fields, the RAII installer.
#include "platform/operation_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Field order counts: the listing tests below expect Count at index 0 and Twice at index 1, so a
// field added or moved here changes their expected strings.
struct CounterOps {
  int (*Count)();
  int (*Twice)(int value);
};

// With Twice null here, the tests cover both kinds of null field: Count has a neutral operation to
// fall back on, Twice has none.
constexpr CounterOps kNeutral = {.Count = [] { return 0; }, .Twice = nullptr};
// constinit makes the compiler refuse run-time initialisation, so the record already holds its
// neutral operations when kCounterListed is constructed from it.
constinit OperationRecord<CounterOps> gCounter{kNeutral};
const OperationRecordListing kCounterListed{gCounter};

// OperationInstaller takes its install function as a template argument, so the member call needs
// this free function around it.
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
  CounterOpsInstaller outer({.Count = Seven, .Twice = Double});
  {
    CounterOpsInstaller inner({.Count = Eight, .Twice = nullptr});
    EXPECT_EQ(gCounter.Active().Count(), 8);
    EXPECT_EQ(gCounter.Active().Twice, nullptr) << "the whole record is replaced: Double is gone";
  }
  // The inner installer's destructor has put the outer record back whole, Double included.
  EXPECT_EQ(gCounter.Active().Count(), 7);
  EXPECT_EQ(gCounter.Active().Twice(5), 10);
}

}  // namespace

namespace {

// The listing may hold fields of other records too, so they are filtered by the ending of the
// record name. Each entry reads field@index, such as Twice@1.
std::vector<std::string> NeutralCounterFields() {
  std::vector<std::string> names;
  for (const NeutralOperationField& field : NeutralOperationFields())
    if (field.record.ends_with("CounterOps")) names.push_back(field.field + "@" + std::to_string(field.index));
  return names;
}

TEST(OperationRecord, ARecordIsListedFromTheStartWithItsTypeAndFieldNames) {
  const std::vector<OperationRecordState> records = ListedOperationRecords();
  // Found by address, since another file could declare a type of the same name.
  auto counter = std::find_if(records.begin(), records.end(), [](const auto& r) { return r.record == &gCounter; });
  ASSERT_NE(counter, records.end()) << "listed before anything installed it";
  EXPECT_TRUE(counter->listedAtStart);
  EXPECT_EQ(OperationRecordTypeName(counter->typeName), "(anonymous namespace)::CounterOps");
  ASSERT_EQ(counter->given.size(), 2u);
  EXPECT_EQ(counter->fieldNames[0], "Count");
  EXPECT_EQ(counter->fieldNames[1], "Twice");
}

// Twice is listed at first although kNeutral has nothing for it: what counts is that the given
// record leaves it null. Once Double is installed, only Count remains.
TEST(OperationRecord, TheNeutralFieldsAreThoseItsOwnerLeftNull) {
  EXPECT_EQ(NeutralCounterFields(), (std::vector<std::string>{"Count@0", "Twice@1"}));
  {
    CounterOpsInstaller installed({.Count = nullptr, .Twice = Double});
    EXPECT_EQ(NeutralCounterFields(), (std::vector<std::string>{"Count@0"}));
  }
  const NeutralOperationField field{"TextServiceOps", "BlinkCaret", 10};
  EXPECT_EQ(NeutralOperationFieldName(field), "TextServiceOps.BlinkCaret");
}

// The names come from the compiler's text of a function signature, which differs between compilers.
TEST(OperationRecord, FieldNamesAreReadFromEitherCompilersSignatureText) {
  using operation_fields_detail::FieldNameInSignature;
  // The expected text is the last part of the qualified name, without namespaces and struct but
  // with its digits and underscore.
  EXPECT_EQ(FieldNameInSignature("std::string_view FieldName() [with auto FieldAddress = Address<int (* const*)()>"
                                 "{(& kProbe<{anonymous}::Ops>.{anonymous}::Ops::Count_2)}; std::string_view = ...]"),
            "Count_2");
  EXPECT_EQ(FieldNameInSignature("std::string_view FieldName() [FieldAddress = {&kProbe.Twice}]"), "Twice");
  EXPECT_EQ(FieldNameInSignature("no braces"), "");
}

}  // namespace
