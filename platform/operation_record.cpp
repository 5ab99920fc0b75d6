/*
 * Keeps one process-wide list of operation records, whose types differ, by holding for each a
 * pointer to the record and two callbacks that read it and put it back as plain slots. Installing
 * or listing a record enters it through NoteOperationRecord; ListedOperationRecords then takes a
 * snapshot of every entry, from which a record can be reinstalled or its null slots reported as
 * neutral fields. A mutex guards the list itself, not the contents of the records.
 */
#include "platform/operation_record.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Holds pointers only, and no entry is ever removed, so the record, its type name and its field
// names must outlive every later listing.
struct Entry {
  const void* record;
  const char* typeName;
  size_t slots;
  const std::string_view* fieldNames;
  void (*readGiven)(const void* record, OperationRecordState::Slot* out);
  void (*reinstall)(const void* record, const OperationRecordState::Slot* given);
  bool listedAtStart;
};

struct Registry {
  std::mutex lock;
  std::vector<Entry> entries;
};

// Built on first use, so listings constructed during static initialisation find it ready whatever
// order the source files are initialised in.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

namespace operation_fields_detail {

std::string_view FieldNameInSignature(std::string_view signature) {
  // The template argument is the braced address that ends the argument list (names of anonymous namespaces
  // are braced too, but go on with "::"); the field's name ends before its brace and any closing parentheses.
  size_t end = 0;
  for (;; ++end) {
    end = signature.find('}', end);
    if (end == std::string_view::npos) return {};
    if (end + 1 == signature.size() || signature[end + 1] == ';' || signature[end + 1] == ']') break;
  }
  while (end > 0 && signature[end - 1] == ')') --end;
  // Walks back over the identifier: from "value.Open)}]" the brace and parenthesis are already
  // cut, and the walk stops at the dot, giving "Open".
  size_t begin = end;
  while (begin > 0 && IsNameCharacter(signature[begin - 1])) --begin;
  return signature.substr(begin, end - begin);
}

}  // namespace operation_fields_detail

void NoteOperationRecord(const void* record, const char* typeName, size_t slots, const std::string_view* fieldNames,
                         void (*readGiven)(const void* record, OperationRecordState::Slot* out),
                         void (*reinstall)(const void* record, const OperationRecordState::Slot* given),
                         bool listedAtStart) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> hold(registry.lock);
  // The address identifies a record, so repeated installs add no second entry.
  auto known = std::find_if(registry.entries.begin(), registry.entries.end(),
                            [record](const Entry& e) { return e.record == record; });
  if (known == registry.entries.end()) {
    registry.entries.push_back({record, typeName, slots, fieldNames, readGiven, reinstall, listedAtStart});
  } else if (listedAtStart) {
    // The flag is only ever raised; a later install passing false leaves it set.
    known->listedAtStart = true;
  }
}

std::vector<OperationRecordState> ListedOperationRecords() {
  std::vector<Entry> entries;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    entries = registry.entries;
  }
  std::vector<OperationRecordState> states;
  states.reserve(entries.size());
  for (const Entry& e : entries) {
    OperationRecordState state;
    state.record = e.record;
    state.typeName = e.typeName;
    state.fieldNames = e.fieldNames;
    // readGiven copies the whole record into this buffer, so it must have all its slots first.
    state.given.resize(e.slots);
    e.readGiven(e.record, state.given.data());
    state.reinstall = e.reinstall;
    state.listedAtStart = e.listedAtStart;
    states.push_back(std::move(state));
  }
  return states;
}

void ReinstallOperationRecord(const OperationRecordState& state) {
  // This goes through Install, which fills null slots with neutral operations again and takes the
  // registry lock, so it must not be called with that lock held.
  if (state.reinstall) state.reinstall(state.record, state.given.data());
}

std::string OperationRecordTypeName(const char* typeName) {
  if (!typeName) return {};
  int status = 0;
  // Turns "14TextServiceOps" into "TextServiceOps"; the result is malloc'ed, hence the free, and
  // on failure the raw name is returned.
  char* plain = abi::__cxa_demangle(typeName, nullptr, nullptr, &status);
  std::string text = status == 0 && plain ? plain : typeName;
  std::free(plain);
  return text;
}

std::vector<NeutralOperationField> NeutralOperationFields() {
  std::vector<NeutralOperationField> fields;
  for (const OperationRecordState& state : ListedOperationRecords()) {
    const std::string record = OperationRecordTypeName(state.typeName);
    for (size_t i = 0; i < state.given.size(); ++i) {
      if (state.given[i]) continue;
      // A field whose name could not be read is given its index, such as "3".
      std::string field =
          state.fieldNames && !state.fieldNames[i].empty() ? std::string(state.fieldNames[i]) : std::to_string(i);
      fields.push_back({record, std::move(field), i});
    }
  }
  return fields;
}

std::string NeutralOperationFieldName(const NeutralOperationField& field) { return field.record + "." + field.field; }
