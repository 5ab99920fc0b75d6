#pragma once
// Operation records: the one way code of a lower folder calls code of a higher one.
//
// The lower folder declares a record (a struct whose fields are all function pointers) and keeps the
// record in force in an OperationRecord together with its neutral record: what each operation does while
// its owner provides nothing. The owning folder installs its operations as one whole record
// (InstallXxxOps); every field it leaves null takes the neutral operation, so callers call through the
// record without testing (a neutral field may itself be null where the caller has a fallback of its own
// and tests for it). Tests install a record of their own for a while with the RAII installer, which puts
// the previous record back.
//
// Per-kind behaviour does not go here: it belongs in the class or construction-method rows.
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/operation_fields.h"

// A record as it is installed now, with the means to put it back: the test programs check after each test
// that every record is as it was before the test.
struct OperationRecordState {
  using Slot = void (*)();
  const void* record = nullptr;                  // the OperationRecord
  const char* typeName = nullptr;                // the record type's (mangled) name
  const std::string_view* fieldNames = nullptr;  // one per slot
  std::vector<Slot> given;                       // the record as installed, null where its owner gave nothing
  void (*reinstall)(const void* record, const Slot* given) = nullptr;
  bool listedAtStart = false;  // entered by an OperationRecordListing rather than by its first install
};
// Every record of the program: those listed at start (OperationRecordListing) and any other installed at
// least once, each with the record installed now (all null for a record never installed, which holds its
// neutral operations only).
std::vector<OperationRecordState> ListedOperationRecords();
// Installs the record a state holds (all null for a record not installed at the time of the state).
void ReinstallOperationRecord(const OperationRecordState& state);
// The readable name of a record type from its typeid name ("TextServiceOps").
std::string OperationRecordTypeName(const char* typeName);

// A field still on its neutral operation: its owner installed nothing there.
struct NeutralOperationField {
  std::string record;  // the record type's readable name
  std::string field;   // the field's name
  size_t index;        // the field's place in the record
};
// Every field of every listed record that is neutral now, record by record in the order they were listed,
// fields in their order.
std::vector<NeutralOperationField> NeutralOperationFields();
// "Record.Field", the form in which the neutral fields are printed and held in lists.
std::string NeutralOperationFieldName(const NeutralOperationField& field);

// Enters a record in the list above; called by OperationRecord::Install (listedAtStart false) and by
// OperationRecordListing (true).
void NoteOperationRecord(const void* record, const char* typeName, size_t slots, const std::string_view* fieldNames,
                         void (*readGiven)(const void* record, OperationRecordState::Slot* out),
                         void (*reinstall)(const void* record, const OperationRecordState::Slot* given),
                         bool listedAtStart);

template <typename Ops>
class OperationRecord {
  using Slot = void (*)();
  static_assert(std::is_trivially_copyable_v<Ops> && std::is_standard_layout_v<Ops>);
  static_assert(sizeof(Ops) % sizeof(Slot) == 0 && alignof(Ops) == alignof(Slot),
                "an operation record holds function pointers only");
  static constexpr size_t kSlots = sizeof(Ops) / sizeof(Slot);

 public:
  // constexpr, so that a record defined at namespace scope (constinit) is in force before any code runs.
  explicit constexpr OperationRecord(const Ops& neutral) : neutral_(neutral), given_{}, active_(neutral) {}
  OperationRecord(const OperationRecord&) = delete;
  OperationRecord& operator=(const OperationRecord&) = delete;

  // The record in force: the installed operations, the neutral one wherever none was installed.
  const Ops& Active() const { return active_; }
  // The record as it was installed, with null where its owner gave nothing.
  const Ops& Given() const { return given_; }

  // Replaces the whole record; returns the record installed before (as it was given).
  Ops Install(const Ops& ops) {
    Ops previous = given_;
    given_ = ops;
    // Field by field without naming the fields, so that a field added to a record can never be dropped.
    Slot merged[kSlots];
    Slot fallback[kSlots];
    std::memcpy(merged, &ops, sizeof(Ops));
    std::memcpy(fallback, &neutral_, sizeof(Ops));
    for (size_t i = 0; i < kSlots; ++i) {
      if (!merged[i]) merged[i] = fallback[i];
    }
    std::memcpy(&active_, merged, sizeof(Ops));
    Note(false);
    return previous;
  }

  // Enters the record in the program's list of records (see OperationRecordListing).
  void Note(bool listedAtStart) const {
    NoteOperationRecord(
        this, typeid(Ops).name(), kSlots, OperationFieldNames<Ops, kSlots>().data(),
        [](const void* record, Slot* out) {
          std::memcpy(out, &static_cast<const OperationRecord*>(record)->given_, sizeof(Ops));
        },
        [](const void* record, const Slot* given) {
          Ops ops;
          std::memcpy(&ops, given, sizeof(Ops));
          const_cast<OperationRecord*>(static_cast<const OperationRecord*>(record))->Install(ops);
        },
        listedAtStart);
  }

 private:
  Ops neutral_;
  Ops given_;
  Ops active_;
};

// Lists a record from the program's start, so that it is known (and its neutral fields listed) before its
// owner installs anything. Defined beside the record:
//   constinit OperationRecord<XxxOps> gXxx{kNeutralXxx};
//   const OperationRecordListing kXxxListed{gXxx};
class OperationRecordListing {
 public:
  template <typename Ops>
  explicit OperationRecordListing(const OperationRecord<Ops>& record) {
    record.Note(true);
  }
};

// Installs a record with Install for the lifetime of the installer and then puts the previous one back.
template <typename Ops, Ops (*Install)(const Ops&)>
class OperationInstaller {
 public:
  explicit OperationInstaller(const Ops& ops) : previous_(Install(ops)) {}
  ~OperationInstaller() { Install(previous_); }
  OperationInstaller(const OperationInstaller&) = delete;
  OperationInstaller& operator=(const OperationInstaller&) = delete;

 private:
  Ops previous_;
};
