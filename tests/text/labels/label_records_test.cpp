/*
 * Sends labels and label counters through their byte records and back, and damages single bytes to
 * see which records are refused. The fixture's Store and Load wrap one TranscodeLabelRecord
 * request each way, with the object form on one side and the stored form on the other; the second
 * test fills its requests by hand to reach the text record form. Each damaged record starts as a
 * copy of a good one, so a refusal can be laid to the bytes changed. The counter test works on the
 * fixture's sketch, and its steps build on counters set earlier.
 */
#include "text/labels/label_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace label_records_test {

class LabelRecordsTest : public ::testing::Test {
 protected:
  vmrtest::FixtureKinds kinds_;
  TextServiceOpsInstaller text_{TextServicesRecord()};
  vmrtest::FixtureSketch f_;

  // Two passes over one request: mode 1 with no target only fills in neededSize, then mode 0
  // writes into a buffer of exactly that size. The result of the sizing pass is overwritten, so
  // callers see only that of the writing pass.
  std::vector<uint8_t> Store(GObj* object, int* result) {
    LabelTranscodeRequest r{kLabelFormObject, kLabelFormStored, 1, object, 0, nullptr, 0, kEncodingWindowsLatin, 0, 0};
    *result = TranscodeLabelRecord(&r);
    std::vector<uint8_t> bytes(r.neededSize);
    r.mode = 0;
    r.target = bytes.data();
    r.targetSize = static_cast<uint32_t>(bytes.size());
    *result = TranscodeLabelRecord(&r);
    return bytes;
  }
  int Load(const std::vector<uint8_t>& bytes, GObj* object) {
    LabelTranscodeRequest r{kLabelFormStored,
                            kLabelFormObject,
                            0,
                            bytes.data(),
                            static_cast<uint32_t>(bytes.size()),
                            object,
                            0,
                            kEncodingWindowsLatin,
                            0,
                            0};
    return TranscodeLabelRecord(&r);
  }
};

TEST_F(LabelRecordsTest, StoredLabelRoundTripsAndChecksItsLengths) {
  GObj* a = f_.AddFreePoint();
  SetGivenLabel(a, u"AB", 0);
  LabelOf(a)->shown = 1;
  a->labelOffsetX = -3;
  int result = -1;
  std::vector<uint8_t> bytes = Store(a, &result);
  EXPECT_EQ(result, kLabelRecordOk);
  ASSERT_EQ(bytes.size(), 28u);

  GObj* b = f_.AddFreePoint();
  ASSERT_EQ(Load(bytes, b), kLabelRecordOk);
  int length = 0;
  EXPECT_EQ(std::u16string(LabelText(LabelOf(b), &length), 2), u"AB");
  EXPECT_EQ(LabelOf(b)->level, kLabelGiven);
  EXPECT_EQ(LabelOf(b)->shown, 1);
  EXPECT_EQ(b->labelOffsetX, -3);

  std::vector<uint8_t> badLevel = bytes;
  // Byte 0 holds the level, and 9 is none that a stored label may have.
  badLevel[0] = 9;
  EXPECT_EQ(Load(badLevel, b), kLabelRecordBadLevel);
  std::vector<uint8_t> pastTheEnd = bytes;
  pastTheEnd[22] = 200;  // a text length beyond the record
  EXPECT_EQ(Load(pastTheEnd, b), kLabelRecordDamaged);
  // Ten bytes end before the text length at offset 22, so the size has to be checked before the
  // fields are read.
  EXPECT_EQ(Load(std::vector<uint8_t>(10), b), kLabelRecordDamaged);
  // An anchor no path can take (infinite or not a number) leaves the label to be placed afresh.
  for (double anchor : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::vector<uint8_t> odd = bytes;
    // The anchor is a double in bytes 14 to 21, just before the text length at 22. The offset is
    // no multiple of 8, hence the byte copy.
    std::memcpy(odd.data() + 14, &anchor, sizeof anchor);
    ASSERT_EQ(Load(odd, b), kLabelRecordOk);
    EXPECT_EQ(LabelOf(b)->anchor, kLabelAnchorUnset);
  }
}

TEST_F(LabelRecordsTest, LabelTextRecordsCreateObjectLabels) {
  GObj* a = f_.AddFreePoint();
  SetGivenLabel(a, u"radius", 0);
  LabelTranscodeRequest r{kLabelFormObject, kLabelFormRecord, 1, a, 0, nullptr, 0, kEncodingUtf16, 0, 0};
  ASSERT_EQ(TranscodeLabelRecord(&r), kLabelRecordOk);
  // Two bytes for each of the six UTF-16 units of "radius" and 50 bytes besides, 62 in all.
  EXPECT_EQ(r.neededSize, 2u * 6 + 50);
  std::vector<uint8_t> bytes(r.neededSize);
  r = {kLabelFormObject,
       kLabelFormRecord,
       0,
       a,
       0,
       bytes.data(),
       static_cast<uint32_t>(bytes.size()),
       kEncodingUtf16,
       0,
       0};
  ASSERT_EQ(TranscodeLabelRecord(&r), kLabelRecordOk);
  GObj* b = f_.AddFreePoint();
  r = {kLabelFormRecord,
       kLabelFormObject,
       0,
       bytes.data(),
       static_cast<uint32_t>(bytes.size()),
       b,
       0,
       kEncodingUtf16,
       0,
       0};
  ASSERT_EQ(TranscodeLabelRecord(&r), kLabelRecordOk);
  int length = 0;
  const char16_t* text = LabelText(LabelOf(b), &length);
  EXPECT_EQ(std::u16string(text, length), u"radius");
  // The same request has just succeeded, so the mode alone can cause this refusal.
  r.mode = 5;
  EXPECT_EQ(TranscodeLabelRecord(&r), kLabelRecordBadMode);
}

TEST_F(LabelRecordsTest, CounterRecordsAreCheckedBeforeUse) {
  Sketch* s = f_.sketch();
  uint8_t entry[8] = {3, 0, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadLabelSequenceRecord(s, 1, entry, 5), kLabelRecordDamaged);
  // Five bytes are too few and eight are more than needed, but the longer record is still read:
  // the counters below hold its values, low byte first.
  EXPECT_EQ(ReadLabelSequenceRecord(s, 1, entry, 8), kLabelRecordLonger);
  EXPECT_EQ(s->labels.counters[1].letterIndex, 3);
  EXPECT_EQ(s->labels.counters[1].number, 2);
  EXPECT_EQ(LabelClassOfSequenceRecord(2399), kPlaceholderLabelClass);
  // The class is the record number less 2400, so 2419 gives 19; the placeholder class sits just
  // below that range at 2399, and 2450 names no class.
  EXPECT_EQ(LabelClassOfSequenceRecord(2419), 19);
  EXPECT_EQ(LabelClassOfSequenceRecord(2450), -1);
  EXPECT_EQ(SequenceRecordOfLabelClass(kPlaceholderLabelClass), 2399u);

  uint8_t combined[kCombinedLabelRecordSize];
  WriteCombinedLabelRecord(s, combined);
  EXPECT_EQ(ReadCombinedLabelRecord(s, combined, 77), kLabelRecordDamaged);
  combined[6 * 11] = 7;  // the placeholder class's letter index
  ASSERT_EQ(ReadCombinedLabelRecord(s, combined, kCombinedLabelRecordSize), kLabelRecordOk);
  EXPECT_EQ(s->labels.counters[kPlaceholderLabelClass].letterIndex, 7);
  combined[6 * 2] = 0x01;
  combined[6 * 2 + 1] = 0x02;  // letter index 513
  // A valid change beside the bad one. A reader that skipped only entry 2 would store this 9; the
  // counter staying at 7 shows that one letter index out of range discards the whole record,
  // though the result is still kLabelRecordOk.
  combined[6 * 11] = 9;
  EXPECT_EQ(ReadCombinedLabelRecord(s, combined, kCombinedLabelRecordSize), kLabelRecordOk);
  EXPECT_EQ(s->labels.counters[kPlaceholderLabelClass].letterIndex, 7);  // ignored as a whole
}

}  // namespace label_records_test
