/*
 * Builds and splits record bytes for the preference tests and sets up the state they share. The
 * byte helpers nest: Record puts a length and a tag before a payload, and SplitRecords undoes a
 * run of such records. The fixture swaps in a scratch path and default preferences before a test
 * body runs and puts the former state back afterwards.
 */
#include "tests/storage/preferences_fixture.h"

#include <cstring>

#include "storage/preference_records.h"
#include "storage/preferences_file.h"
#include "tests/support/memory_streams.h"

namespace vmrtest {

Bytes U16(uint32_t value) { return {uint8_t(value), uint8_t(value >> 8)}; }
Bytes U32(uint32_t value) { return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}; }
Bytes F64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return Cat({U32(uint32_t(bits)), U32(uint32_t(bits >> 32))});
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The stored length leaves out the header and the pad byte: a 13-byte payload gives length 13 but
// a record of 8 + 13 + 1 = 22 bytes.
Bytes Record(uint32_t tag, const Bytes& payload) {
  Bytes record = Cat({U32(uint32_t(payload.size())), U32(tag), payload});
  if (payload.size() & 1) record.push_back(0);
  return record;
}

std::vector<StoredRecord> SplitRecords(const Bytes& bytes) {
  std::vector<StoredRecord> records;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    uint32_t length = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
    uint32_t tag = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
    size_t padded = length + (length & 1);
    // A length that runs past the end stops the loop with the position short of the size, and the
    // check after the loop then reports it.
    if (at + 8 + padded > bytes.size()) break;
    records.push_back({tag, Bytes(bytes.begin() + long(at) + 8, bytes.begin() + long(at) + 8 + length)});
    if (padded > length) {
      EXPECT_EQ(bytes[at + 8 + length], 0) << "pad byte of record " << tag;
    }
    at += 8 + padded;
  }
  EXPECT_EQ(at, bytes.size()) << "bytes left after the records";
  return records;
}

// The initialisers rely on the declaration order: scratch_ comes first because the new path is
// made from it, and keepPath_ receives the path that the setter replaced.
PreferencesTest::PreferencesTest()
    : keepDefaults_(EngineDefaultsRecord()),
      keepCustomColours_(CustomColours()),
      keepPath_(SetPreferencesFilePath(scratch_.WidePathOf("prefs/Velmorand 5 Preferences.dat"))) {
  EXPECT_EQ(CreateStreamTable(), kResultOk);
  InstallLivePreferences(Defaults());
}

PreferencesTest::~PreferencesTest() {
  FreeStreamTable();
  SetPreferencesFilePath(keepPath_);
  SetCustomColours(nullptr);
  for (int i = 0; i < 16; ++i) SetCustomColour(i, keepCustomColours_[size_t(i)]);
}

// Returns a fresh record and installs nothing; the live preferences change only when the caller
// passes it to InstallLivePreferences.
PreferencesRecord PreferencesTest::Defaults() {
  PreferencesRecord record;
  InitPreferenceDefaults(&record);
  return record;
}

int32_t PreferencesTest::LoadBytes(const Bytes& bytes) {
  StreamHandle stream = StreamOverBytes(bytes);
  EXPECT_NE(stream, kNoStream);
  int32_t result = LoadAppPreferences(stream);
  FreeStream(stream);
  return result;
}

std::u16string PreferencesTest::FilePath() const { return PreferencesFilePath(); }

// Reads the fixture's own file name, so it does not follow a test that sets another path.
Bytes PreferencesTest::FileBytes() const {
  std::string content = scratch_.ReadFile("prefs/Velmorand 5 Preferences.dat");
  return Bytes(content.begin(), content.end());
}

}  // namespace vmrtest
