/*
 * Feeds hand-built preference files to the loader and checks what reaches the live preferences,
 * the colour menu and the font words, then checks the style records that are written back out. A
 * file is a run of tagged records and has to begin with record 20001. Checks of a single field
 * share one table, whose rows are run one by one: install the defaults, load the row's bytes,
 * compare the field. The live preferences are shared state, so without that reinstall a value from
 * one row would show through in the next.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/host_services.h"
#include "render/colour_utils.h"
#include "storage/preference_records.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/memory_streams.h"

namespace preferences_reading_test {

using vmrtest::Bytes;
using vmrtest::Cat;
using vmrtest::F64;
using vmrtest::Record;
using vmrtest::U16;
using vmrtest::U32;

class PreferencesReadingTest : public vmrtest::PreferencesTest {
 protected:
  // Loads 20001 followed by the records.
  static int32_t LoadRecords(const Bytes& records) { return LoadBytes(Cat({Record(20001), records})); }
};

// A field's value is expected to stay as the defaults hold it.
constexpr double kKeeps = std::numeric_limits<double>::quiet_NaN();

// The accessor answers a double whatever the field's type, which holds 16-bit and 32-bit integers
// exactly, so one comparison serves them all. A want of NaN stands for the default, so a row
// cannot expect NaN as a result.
struct ReadCase {
  const char* what;
  Bytes records;
  double (*field)(const PreferencesRecord&);
  double want;
};

double Magnetism(const PreferencesRecord& r) { return r.selectionMagnetism; }
double OlderOpacity(const PreferencesRecord& r) { return r.olderInteriorOpacity; }
double NewOpacity(const PreferencesRecord& r) { return r.newInteriorOpacity; }
double MaxSamples(const PreferencesRecord& r) { return r.maxPlotSamples; }
double LocusSamples(const PreferencesRecord& r) { return r.pointLocusSamples; }
double PlotSamples(const PreferencesRecord& r) { return r.functionPlotSamples; }
double IterationSamples(const PreferencesRecord& r) { return r.maxIterationSamples; }
double Speed(const PreferencesRecord& r) { return r.motionSpeed; }
double Resolution(const PreferencesRecord& r) { return r.resolutionBase; }
double ResolutionInUse(const PreferencesRecord& r) { return r.screenResolution; }
double BitmapScale(const PreferencesRecord& r) { return r.clipboardBitmapScale; }
double FirstPrecision(const PreferencesRecord& r) { return r.documentPreferences.precisions[0]; }
// Goes with the 10040 rows: the record's high byte picks the entry and its low byte gives the
// precision, so 0x0203 sets entry 2 to 3, while the 6 in 0x0206 is refused.
double OtherPrecision(const PreferencesRecord& r) { return r.documentPreferences.precisions[2]; }
double AutoLabelMeasured(const PreferencesRecord& r) { return r.documentPreferences.autoLabelMeasured; }
double AutoLabelPoints(const PreferencesRecord& r) { return r.documentPreferences.autoLabelPoints; }
double LastColourSlot(const PreferencesRecord& r) { return r.documentPreferences.colourSlots[14]; }
double FirstColourSlot(const PreferencesRecord& r) { return r.documentPreferences.colourSlots[0]; }
double LastStyleSize(const PreferencesRecord& r) { return r.documentPreferences.textStyles[5][kStyleSize]; }
double Fading(const PreferencesRecord& r) { return r.documentPreferences.traceFading; }
double DistanceUnit(const PreferencesRecord& r) { return r.documentPreferences.distanceUnit; }
double AngleUnit(const PreferencesRecord& r) { return r.documentPreferences.angleUnit; }
double Balloons(const PreferencesRecord& r) { return r.balloonsDescribe; }
double MarkerInk(const PreferencesRecord& r) { return r.markerInk; }
double MarkerWidth(const PreferencesRecord& r) { return r.markerWidth; }
double BackEnd(const PreferencesRecord& r) { return r.meshBackEnd; }
double Encoding(const PreferencesRecord& r) { return r.olderDocumentEncoding; }
double Transparent(const PreferencesRecord& r) { return r.pictureTransparentColour; }
// Bounded by the array, so a folder that filled it without a terminator would count as the whole
// array instead of running on into the next field.
double ToolFolderLength(const PreferencesRecord& r) { return double(strnlen(r.toolFolder, sizeof r.toolFolder)); }

// Builds a 34-byte style record: four 16-bit words with the style number first and the size
// fourth, then zeros. Style 5 with size 77 starts 5, 0, 0, 0, 1, 0, 77, 0.
Bytes StyleRecordPayload(uint32_t n, int16_t size) {
  Bytes payload = Cat({U16(n), U16(0), U16(1), U16(uint16_t(size))});
  payload.resize(24, 0);
  payload.resize(34, 0);  // a face record with an empty name, then the tail
  return payload;
}

// Shortens a payload before Record sees it, so the header agrees with the cut and the style reader
// itself has to notice: 27 bytes leave 3 after the fixed 24.
Bytes Prefix(Bytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

const std::vector<ReadCase>& ReadCases() {
  // The closing rows put a good 20026 record last to see whether it is reached: after tags 20031
  // and 15000 it sets 9, after 21000 and 5 it does not, since those stop the reading.
  static const std::vector<ReadCase> cases = {
      {"20026 of 0 reads as 1", Record(20026, U16(0)), Magnetism, 1},
      {"20026 of 12 reads as 9", Record(20026, U16(12)), Magnetism, 9},
      {"20026 of 5", Record(20026, U16(5)), Magnetism, 5},
      {"20026 of four bytes", Record(20026, U32(5)), Magnetism, kKeeps},
      {"20024 of 0", Record(20024, U16(0)), OlderOpacity, kKeeps},
      {"20024 of 65535", Record(20024, U16(65535)), OlderOpacity, 1},
      {"20033 of 0", Record(20033, U16(0)), NewOpacity, 0},
      {"20008 of 10: maximum", Record(20008, U32(10)), MaxSamples, 22},
      {"20008 of 10: loci", Record(20008, U32(10)), LocusSamples, 22},
      {"20008 of 10: plots", Record(20008, U32(10)), PlotSamples, 22},
      {"20008 beyond the sheet's limit", Record(20008, U32(0xFFFFFFFF)), MaxSamples, 500000},
      {"20018 beyond the sheet's limit", Record(20018, U32(1000000000)), IterationSamples, 400000},
      {"20018 of 0", Record(20018, U32(0)), IterationSamples, 5},
      {"20006 beyond the maximum", Record(20006, U32(0xFFFFFFFF)), LocusSamples, 250000},
      {"20007 of 300", Record(20007, U32(300)), PlotSamples, 300},
      {"20003 of 0", Record(20003, F64(0)), Speed, kKeeps},
      {"20003 negative", Record(20003, F64(-1)), Speed, kKeeps},
      {"20003 NaN", Record(20003, F64(std::nan(""))), Speed, kKeeps},
      {"20003 infinite", Record(20003, F64(HUGE_VAL)), Speed, kKeeps},
      {"20003 infinite once scaled", Record(20003, F64(1e308)), Speed, kKeeps},
      {"20003 of 0.5", Record(20003, F64(0.5)), Speed, 0.99},
      {"20003 of four bytes", Record(20003, U32(1)), Speed, kKeeps},
      {"20004 of 0", Record(20004, U16(0)), Resolution, kKeeps},
      {"20004 of 0 in use", Record(20004, U16(0)), ResolutionInUse, kKeeps},
      {"20004 of 120", Record(20004, U16(120)), Resolution, 120},
      {"20004 of 120 in use", Record(20004, U16(120)), ResolutionInUse, 120},
      {"20016 of 3", Record(20016, U16(3)), BitmapScale, kKeeps},
      {"20016 of 65535", Record(20016, U16(65535)), BitmapScale, kKeeps},
      {"20016 of 8", Record(20016, U16(8)), BitmapScale, 8},
      {"10040 precision 6", Record(10040, U16(0x0206)), OtherPrecision, kKeeps},
      {"10040 precision 3", Record(10040, U16(0x0203)), OtherPrecision, 3},
      {"10040 of 768", Record(10040, U16(0x0300)), FirstPrecision, kKeeps},
      {"10002 of four bytes", Record(10002, U32(0)), AutoLabelMeasured, kKeeps},
      {"10003 of 7", Record(10003, U16(7)), AutoLabelPoints, 1},
      {"10020 entry 15", Record(10020, Cat({U16(15), U32(0x445566)})), LastColourSlot, kKeeps},
      {"10020 of five bytes", Record(10020, Bytes{14, 0, 1, 2, 3}), LastColourSlot, kKeeps},
      {"10020 entry 0", Record(10020, Cat({U16(0), U32(0x445566)})), FirstColourSlot, 0x445566},
      {"10021 of 40 reads as 16", Record(10021, U16(40)), Fading, 16},
      {"10041 of 3", Record(10041, U16(3)), DistanceUnit, kKeeps},
      {"10042 of 2", Record(10042, U16(2)), AngleUnit, 2},
      {"10044 style number 6", Record(10044, StyleRecordPayload(6, 77)), LastStyleSize, kKeeps},
      {"10044 style number 6, past the styles", Record(10044, StyleRecordPayload(6, 77)), FirstColourSlot, kKeeps},
      {"10044 of 27 bytes", Record(10044, Prefix(StyleRecordPayload(5, 77), 27)), LastStyleSize, kKeeps},
      {"10044 style number 5", Record(10044, StyleRecordPayload(5, 77)), LastStyleSize, 77},
      {"20030 of 7 reads as 2", Record(20030, U16(7)), Balloons, 2},
      {"20034 of 9 reads as 2", Record(20034, U16(9)), MarkerInk, 2},
      {"20035 of 4 reads as 1", Record(20035, U16(4)), MarkerWidth, 1},
      {"20027 of 3", Record(20027, U16(3)), BackEnd, kKeeps},
      {"20021 of a code page not installed", Record(20021, U32(500)), Encoding, kKeeps},
      {"20021 of 9", Record(20021, U32(9)), Encoding, 9},
      {"20023", Record(20023, Bytes{1, 2, 3, 9}), Transparent, 0x030201},
      {"20036 longer than 2047 bytes", Record(20036, Bytes(3000, 'a')), ToolFolderLength, 2047},
      {"20036 of 0 bytes", Cat({Record(20036, Bytes(5, 'a')), Record(20036)}), ToolFolderLength, 0},
      {"20031 is skipped", Cat({Record(20031, U16(5)), Record(20026, U16(9))}), Magnetism, 9},
      {"unknown document tag is skipped", Cat({Record(15000, U16(5)), Record(20026, U16(9))}), Magnetism, 9},
      {"21000 ends the reading", Cat({Record(21000, U16(5)), Record(20026, U16(9))}), Magnetism, kKeeps},
      {"tag 5 ends the reading", Cat({Record(5, U16(5)), Record(20026, U16(9))}), Magnetism, kKeeps},
  };
  return cases;
}

TEST_F(PreferencesReadingTest, EachRecordIsCheckedBeforeItIsTaken) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.what);
    PreferencesRecord before = Defaults();
    InstallLivePreferences(before);
    LoadRecords(c.records);
    // NaN equals nothing, itself included, so the marker is found with isnan and replaced by what
    // the field holds in the installed defaults.
    double want = std::isnan(c.want) ? c.field(before) : c.want;
    EXPECT_DOUBLE_EQ(c.field(LivePreferences()), want);
  }
}

// The second record would be valid by itself, so a magnetism of 9 would betray a loader that read
// on after the wrong first tag.
TEST_F(PreferencesReadingTest, AFileNotStartingWith20001IsIgnored) {
  PreferencesRecord before = LivePreferences();
  EXPECT_EQ(LoadBytes(Cat({Record(20002, U16(0)), Record(20026, U16(9))})), kResultFailed);
  EXPECT_EQ(std::memcmp(&LivePreferences(), &before, sizeof before), 0);
  EXPECT_EQ(LoadBytes({1, 2, 3}), kResultEndOfData);
  EXPECT_EQ(std::memcmp(&LivePreferences(), &before, sizeof before), 0);
}

TEST_F(PreferencesReadingTest, AGarbledFileKeepsWhatItDidNotValidlyHold) {
  PreferencesRecord before = LivePreferences();
  Bytes cut = Record(20008, U32(5000));
  // The header still promises 4 payload bytes while 2 are left.
  cut.resize(cut.size() - 2);
  const Bytes tails[] = {
      cut,                                               // payload past the end
      Cat({U32(0x7FFFFFF0), U32(20004), Bytes(40, 0)}),  // a length no file holds
      Bytes{7, 0, 0},                                    // not even a header
      Cat({Record(20012, Cat({U32(0xFFFFFFFF)}))}),      // a count past its entries: no colours
  };
  for (const Bytes& tail : tails) {
    InstallLivePreferences(before);
    // Two acceptable records, a resolution of 0 that is refused, then the damage. The tail comes
    // last so that the good records are read before the loader meets it.
    LoadRecords(Cat({Record(20026, U16(9)), Record(10041, U16(2)), Record(20004, U16(0)), tail}));
    PreferencesRecord want = before;
    want.selectionMagnetism = 9;
    want.documentPreferences.distanceUnit = 2;
    EXPECT_EQ(std::memcmp(&LivePreferences(), &want, sizeof want), 0);
  }
}

// The number of colours taken is the smallest of the stated count, the entries present and 16: 20
// with 20 gives 16, 20 with 3 gives 3, 2 with 5 gives 2.
TEST_F(PreferencesReadingTest, AColourListGoesToTheColourMenuAndTheChooser) {
  struct Case {
    uint32_t count;
    uint32_t entries;
    uint32_t want;
  };
  for (Case c : {Case{20, 20, 16}, Case{20, 3, 3}, Case{2, 5, 2}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.count);
    Bytes list = U32(c.count);
    // Read low byte first, entry 0 is 0x302001 and entry 1 is 0x302002; the differing low byte
    // shows a colour that landed in the wrong place.
    for (uint32_t i = 0; i < c.entries; ++i) list.insert(list.end(), {uint8_t(i + 1), 0x20, 0x30, 0});
    SetCustomColours(nullptr);
    // A marker colour in all 16 slots lets the check see that slots the list does not reach keep
    // what they held.
    for (int i = 0; i < 16; ++i) SetCustomColour(i, 0xABCDEF);
    EXPECT_EQ(LoadRecords(Record(20012, list)), kResultOk);
    const ApplicationColourList& menu = EngineDefaultsRecord().colours;
    ASSERT_EQ(menu.count, c.want);
    for (uint32_t i = 0; i < 16; ++i) {
      uint32_t want = i < c.want ? 0x302000u + i + 1 : 0xABCDEFu;
      if (i < c.want) {
        EXPECT_EQ(menu.colours[i], want) << i;
      }
      EXPECT_EQ(CustomColours()[i], want) << i;
    }
  }
}

using vmrtest::FontTableHost;

// Puts a named face where StyleRecordPayload has an empty one: 24 fixed bytes, a two-byte word,
// the name, then 6 zeros of which the first ends the name. Arial gives 24 + 2 + 5 + 6 = 37 bytes.
Bytes StyleRecordWithFace(uint32_t n, const std::string& face) {
  Bytes payload = StyleRecordPayload(n, 40);
  payload.resize(24);
  payload.insert(payload.end(), {0x21, 0});
  payload.insert(payload.end(), face.begin(), face.end());
  payload.resize(payload.size() + 6, 0);
  return payload;
}

// Names match without regard to case. Geneva gets word 3, the one Arial has, and times gets 4 like
// Times New Roman. An unknown name, an empty one and one of 40 letters all give 1.
TEST_F(PreferencesReadingTest, AStyleTakesTheFaceItsRecordNames) {
  FontTableHost host;
  struct Case {
    std::string face;
    int16_t word;
  };
  const Case cases[] = {
      {"dejavu SANS", 2},       {"Times New Roman", 4}, {"Geneva", 3}, {"times", 4}, {"Nowhere Sans", 1}, {"", 1},
      {std::string(40, 'x'), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    InstallLivePreferences(Defaults());
    LoadRecords(Record(10044, StyleRecordWithFace(3, c.face)));
    const uint16_t* style = LivePreferences().documentPreferences.textStyles[3];
    EXPECT_EQ(int16_t(style[kStyleFont]), c.word);
    EXPECT_EQ(style[kStyleSize], 40);
  }
  // The name runs to the record's end when no zero ends it.
  Bytes unterminated = StyleRecordWithFace(1, "Arial");
  unterminated.resize(unterminated.size() - 6);
  LoadRecords(Record(10044, unterminated));
  EXPECT_EQ(LivePreferences().documentPreferences.textStyles[1][kStyleFont], 3);
}

// Checks the writing side. A style payload is 24 fixed bytes, the face record and 4 more, which is
// where the 28 in the sizes below comes from.
TEST_F(PreferencesReadingTest, AStyleRecordCarriesItsFaceAndSkipsAFaceTooLongToStore) {
  FontTableHost host;
  host.faces.push_back(std::u16string(241, u'w'));  // a face record of 2 + 242 + 2 = 246 bytes: written
  host.faces.push_back(std::u16string(242, u'v'));  // 2 + 243 + 3 = 248 bytes: not written
  PreferencesRecord r = Defaults();
  uint16_t(&styles)[kTextKindStyleCount][kTextStyleWordCount] = r.documentPreferences.textStyles;
  styles[0][kStyleFont] = 3;
  styles[1][kStyleFont] = 5;
  styles[2][kStyleFont] = 6;
  StreamHandle out = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(0, &out, 1), kResultOk);
  ASSERT_EQ(WriteDocumentPreferences(r.documentPreferences, out), kResultOk);
  std::vector<Bytes> written;
  for (const auto& record : vmrtest::SplitRecords(vmrtest::TakeStreamBytes(out))) {
    if (record.tag == 10044) written.push_back(record.payload);
  }
  ASSERT_EQ(written.size(), 5u);
  // Arial takes 2 + 6 + 2 = 10 bytes in its face record, the name counted with its zero.
  EXPECT_EQ(written[0].size(), 28u + 10u);
  EXPECT_EQ(Bytes(written[0].begin() + 24, written[0].end()),
            (Bytes{0x22, 0, 'A', 'r', 'i', 'a', 'l', 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(written[1].size(), 28u + 246u);
  EXPECT_EQ(written[2][0], 3) << "style 2's face does not fit: the next record is style 3";
}

}  // namespace preferences_reading_test
