/*
 * Keeps a process-wide list of installed records, each with the functions that read and put back
 * its given slots. Noting a record adds an entry, a listing turns the entries into states whose
 * slots are read at that moment, and reinstalling passes such a state back to the record's own
 * function. One mutex guards the list.
 */
#include "foundation/operation_record.h"

#include <algorithm>
#include <mutex>

namespace {

struct Entry {
  const void* record;
  const char* typeName;
  size_t slots;
  void (*readGiven)(const void* record, OperationRecordState::Slot* out);
  void (*reinstall)(const void* record, const OperationRecordState::Slot* given);
};

struct Registry {
  std::mutex lock;
  std::vector<Entry> entries;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void NoteOperationRecordInstalled(const void* record, const char* typeName, size_t slots,
                                  void (*readGiven)(const void* record, OperationRecordState::Slot* out),
                                  void (*reinstall)(const void* record, const OperationRecordState::Slot* given)) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto known = std::find_if(registry.entries.begin(), registry.entries.end(),
                            [record](const Entry& e) { return e.record == record; });
  // The first entry for a record stands; noting the same record again changes nothing, even with
  // other functions.
  if (known == registry.entries.end()) registry.entries.push_back({record, typeName, slots, readGiven, reinstall});
}

std::vector<OperationRecordState> InstalledOperationRecords() {
  std::vector<Entry> entries;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    // The list is copied so that readGiven runs with the lock free; a callback that notes another
    // record would otherwise block on the mutex, which is not recursive.
    entries = registry.entries;
  }
  std::vector<OperationRecordState> states;
  states.reserve(entries.size());
  for (const Entry& e : entries) {
    OperationRecordState state;
    state.record = e.record;
    state.typeName = e.typeName;
    state.given.resize(e.slots);
    e.readGiven(e.record, state.given.data());
    state.reinstall = e.reinstall;
    states.push_back(std::move(state));
  }
  return states;
}

void ReinstallOperationRecord(const OperationRecordState& state) {
  if (state.reinstall) state.reinstall(state.record, state.given.data());
}
