/*
 * Pins down the byte layout of the preferences file and checks that values survive a round trip.
 * The first test saves known values, splits the file into records, and compares their order and
 * payloads. The other two read stored values back and write them again, expecting identical bytes.
 * Colours travel separately from the preferences record, in the engine defaults, so a test that
 * needs both installs both before saving.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/text_style.h"
#include "storage/preference_records.h"
#include "storage/preferences_file.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/memory_streams.h"

namespace preferences_layout_test {

using vmrtest::Bytes;
using vmrtest::Cat;
using vmrtest::F64;
using vmrtest::U16;
using vmrtest::U32;

class PreferencesLayoutTest : public vmrtest::PreferencesTest {};

// The tags of a file written from a record whose six text styles all fit.
std::vector<uint32_t> ExpectedTags() {
  // The order is part of the format and is not numeric: 20018 stands before 20012. The repeated
  // tags are 15 colour slots, three precisions and six text styles.
  std::vector<uint32_t> tags = {20001, 10002, 10003, 10004, 10005, 10006, 10007};
  tags.insert(tags.end(), 15, 10020);
  tags.insert(tags.end(), {10021, 10022, 10023, 10008, 10040, 10040, 10040, 10041, 10042});
  tags.insert(tags.end(), 6, 10044);
  tags.insert(tags.end(), {20002, 20003, 20004, 20006, 20007, 20008, 20018, 20012, 20014, 20016, 20021, 20022, 20023,
                           20024, 20025, 20026, 20027, 20028, 20029, 20030, 20032, 20033, 20034, 20035, 20036});
  return tags;
}

TEST_F(PreferencesLayoutTest, FileHoldsTheRecordsInTheirOrder) {
  PreferencesRecord r = LivePreferences();
  r.documentPreferences.traceFading = -7;
  r.documentPreferences.colourSlots[4] = 0x00332211;
  r.documentPreferences.precisions[1] = 4;
  std::strcpy(r.toolFolder, "/home/u/Tools");  // odd length: padded
  InstallLivePreferences(r);
  // Copied after the live preferences are installed, because the engine defaults carry preferences
  // too; an earlier copy would put the old ones back when it is installed.
  EngineDefaults withColours = EngineDefaultsRecord();
  withColours.colours = {2, {0x030201, 0x060504}};
  InstallEngineDefaults(withColours);
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);

  Bytes bytes = FileBytes();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0, 0, 0, 0, 0x21, 0x4E, 0, 0}));
  std::vector<vmrtest::StoredRecord> records = vmrtest::SplitRecords(bytes);
  std::vector<uint32_t> tags;
  for (const auto& record : records) tags.push_back(record.tag);
  // Stops the test on a mismatch, since the lookups below index into the found payloads without
  // checking that they exist.
  ASSERT_EQ(tags, ExpectedTags());

  auto payloadsOf = [&](uint32_t tag) {
    std::vector<Bytes> found;
    for (const auto& record : records) {
      if (record.tag == tag) found.push_back(record.payload);
    }
    return found;
  };
  std::vector<Bytes> colourRecords = payloadsOf(10020);
  for (uint32_t entry = 0; entry < 15; ++entry) {
    ASSERT_EQ(colourRecords[entry].size(), 6u);
    EXPECT_EQ(colourRecords[entry][0] | colourRecords[entry][1] << 8, int(entry));
  }
  EXPECT_EQ(colourRecords[4], (Bytes{4, 0, 0x11, 0x22, 0x33, 0}));
  EXPECT_EQ(payloadsOf(10021)[0], U16(0)) << "a switched-off fading is written as 0";
  // The high byte is the precision's index and the low byte its value: precisions[1] = 4 gives
  // 0x0104, while entries 0 and 2 hold 2.
  EXPECT_EQ(payloadsOf(10040), (std::vector<Bytes>{U16(0x0002), U16(0x0104), U16(0x0202)}));
  EXPECT_EQ(payloadsOf(20003)[0], F64(0.6)) << "speed 1.188 is stored divided by 1.98";
  EXPECT_EQ(payloadsOf(20004)[0], U16(96));
  EXPECT_EQ(payloadsOf(20008)[0], U32(250000));
  // A four-byte count, then four bytes for each colour, low byte first: 0x030201 becomes 1, 2, 3,
  // 0.
  EXPECT_EQ(payloadsOf(20012)[0], (Bytes{2, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(payloadsOf(20024)[0], U16(49151));
  EXPECT_EQ(payloadsOf(20033)[0], U16(32767));
  // The 13 characters are stored without a terminating zero. SplitRecords has already checked the
  // pad byte and left it out.
  EXPECT_EQ(payloadsOf(20036)[0], Bytes(r.toolFolder, r.toolFolder + 13));

  std::vector<Bytes> styles = payloadsOf(10044);
  for (uint32_t n = 0; n < 6; ++n) {
    const Bytes& p = styles[n];
    SCOPED_TRACE(n);
    // Style number, a zero word, ten style words, the headless default face (flags, an empty name and its
    // zero, three zero bytes), then four zero bytes: 28 + 6.
    ASSERT_EQ(p.size(), 34u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), Cat({U16(n), U16(0)}));
    for (int w = 0; w < 10; ++w) {
      // Word w starts at byte 4 + 2w, so the last one, w = 9, fills bytes 22 and 23 and the zero
      // tail starts at 24. The casts let negative words compare equal.
      EXPECT_EQ(int16_t(p[4 + 2 * w] | p[5 + 2 * w] << 8), int16_t(r.documentPreferences.textStyles[n][w]));
    }
    EXPECT_EQ(Bytes(p.begin() + 24, p.end()), Bytes(10, 0));
  }
}

TEST_F(PreferencesLayoutTest, SaveLoadSaveGivesTheSameBytes) {
  PreferencesRecord r = LivePreferences();
  r.documentPreferences.colourSlots[0] = 0x00123456;
  r.documentPreferences.traceFading = 9;
  r.documentPreferences.textStyles[2][kStyleSize] = 31;
  r.motionSpeed = 2.5;
  r.resolutionBase = 110;
  r.selectionMagnetism = 9;
  r.newInteriorOpacity = 0.3f;
  r.olderInteriorOpacity = 0.123f;
  r.clipboardBitmapScale = 4;
  std::strcpy(r.toolFolder, "/srv/tools");
  InstallLivePreferences(r);
  ApplicationColourList colours{3, {0x0000FF, 0x00FF00, 0xFF0000}};
  EngineDefaults withColours = EngineDefaultsRecord();
  withColours.colours = colours;
  InstallEngineDefaults(withColours);
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  Bytes first = FileBytes();

  InstallLivePreferences(Defaults());
  withColours.colours = {};
  // The copy still holds the preferences that were saved. Without this line, installing it would
  // bring back values such as 110 and 9, and the checks after the load would pass without the file
  // being read.
  withColours.preferences = LivePreferences();
  InstallEngineDefaults(withColours);
  ASSERT_EQ(LoadAppPreferencesFile(), kResultOk);
  EXPECT_EQ(LivePreferences().resolutionBase, 110);
  EXPECT_EQ(LivePreferences().documentPreferences.traceFading, 9);
  EXPECT_EQ(EngineDefaultsRecord().colours.count, 3u);
  // A save leaves a file alone when it already holds the same bytes, but it would replace one that
  // differed, so the comparison still shows any value that changed on the way through.
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  EXPECT_EQ(FileBytes(), first);

  // Once more from what was read back.
  ASSERT_EQ(LoadAppPreferencesFile(), kResultOk);
  ASSERT_EQ(SaveAppPreferencesFile(), kResultOk);
  EXPECT_EQ(FileBytes(), first);
}

// Runs through all 65536 words because a stored word becomes an opacity and then a word again; a
// conversion that rounds badly may come back one off for a few words only, which a handful of
// samples could miss.
TEST_F(PreferencesLayoutTest, EveryStoredOpacityWordIsWrittenBackUnchanged) {
  for (uint32_t word = 0; word <= 0xFFFF; ++word) {
    Bytes payload = U16(word);
    // Starts from the built-in values on each pass, so a word left by the previous pass cannot
    // stand in for one that was not read.
    PreferencesRecord r = kBuiltInPreferences;
    ApplicationColourList colours{};
    StreamHandle in = vmrtest::StreamOverBytes(Cat({vmrtest::Record(20033, payload), vmrtest::Record(20024, payload)}));
    ASSERT_EQ(ReadAppPreferences(in, &r, &colours, nullptr), kResultOk);
    ASSERT_EQ(ReadAppPreferences(in, &r, &colours, nullptr), kResultOk);
    FreeStream(in);
    StreamHandle out = kNoStream;
    ASSERT_EQ(OpenMemoryWriteStream(0, &out, 1), kResultOk);
    ASSERT_EQ(WriteAppPreferences(out, r, colours), kResultOk);
    std::vector<vmrtest::StoredRecord> records = vmrtest::SplitRecords(vmrtest::TakeStreamBytes(out));
    for (const auto& record : records) {
      // Word 0 is compared for tag 20033 only; for tag 20024 the comparison starts at word 1.
      if (record.tag == 20033) {
        ASSERT_EQ(record.payload, payload) << "new interiors, word " << word;
      } else if (record.tag == 20024 && word > 0) {
        ASSERT_EQ(record.payload, payload) << "older interiors, word " << word;
      }
    }
  }
}

}  // namespace preferences_layout_test
