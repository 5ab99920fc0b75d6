#pragma once
// Labels in documents: the automatic-label counters (record 2400 + k per label class, 2399 for the
// placeholder class, or the combined record 1200 of the oldest section version) and an object's label as
// record 2005, with the conversion between an object's label, a label text record and the stored record.
#include <cstdint>

#include "foundation/text_encodings.h"

struct GObj;
struct Sketch;

constexpr uint32_t kLabelSequenceRecordBase = 2400;    // + label class 0..19
constexpr uint32_t kPlaceholderSequenceRecord = 2399;  // label class 20
constexpr uint32_t kLastSkippedSequenceRecord = 2490;  // 2420..2490 are read over
constexpr uint32_t kCombinedLabelRecord = 1200;
constexpr uint32_t kStoredLabelRecord = 2005;
constexpr uint32_t kLabelSequenceRecordSize = 6;
constexpr uint32_t kCombinedLabelRecordSize = 78;

// Results of the converters.
constexpr int kLabelRecordOk = 0;
constexpr int kLabelRecordLonger = 4;     // a longer record than needed was accepted
constexpr int kLabelRecordInexact = 9;    // some character has no equivalent in the target encoding
constexpr int kLabelRecordBadLevel = 12;  // a stored level above 8
constexpr int kLabelRecordOldLevel = 13;  // a level above 8 for an older section version
constexpr int kLabelRecordBadMode = 31;
constexpr int kLabelRecordDamaged = 39;  // shorter than its fixed size or its own lengths
constexpr int kLabelRecordNoMemory = 100;

// The label class a counter record stands for: 0..20, -1 for a record to read over, -2 for another record.
int LabelClassOfSequenceRecord(uint32_t recordType);
// The record type of a label class's counter record.
uint32_t SequenceRecordOfLabelClass(int labelClass);
// Reads a counter record into the sketch's class; 0, 4 (longer) or 39 (shorter).
int ReadLabelSequenceRecord(Sketch* sketch, int labelClass, const uint8_t* bytes, uint32_t size);
// Writes a counter record (6 bytes).
void WriteLabelSequenceRecord(const Sketch* sketch, int labelClass, uint8_t* out);
// Reads record 1200: 0, 4 (longer) or 39 (shorter); an entry out of range leaves every counter as it was.
int ReadCombinedLabelRecord(Sketch* sketch, const uint8_t* bytes, uint32_t size);
// Writes record 1200 (78 bytes).
void WriteCombinedLabelRecord(const Sketch* sketch, uint8_t* out);

// Label forms.
constexpr int kLabelFormObject = 0;  // an object's label block
constexpr int kLabelFormRecord = 1;  // a label text record: the 48-byte block, then the text and a zero
constexpr int kLabelFormStored = 2;  // record 2005

struct LabelTranscodeRequest {
  int sourceForm;
  int targetForm;
  int mode;  // 0 convert, 1 only measure the target's size
  // Form 0: the GObj; forms 1 and 2: the bytes (sourceSize of them).
  const void* source;
  uint32_t sourceSize;
  // Form 0: the GObj; forms 1 and 2: a buffer of targetSize bytes.
  void* target;
  uint32_t targetSize;
  EncodingIndex encoding;  // the code page of form 2
  int olderSection;        // the stored record is written for an older section version
  uint32_t neededSize;     // out: the bytes the target form needs
};

// Converts a label between the forms: 0, 9, 12, 13, 31, 39 or 100.
int TranscodeLabelRecord(LabelTranscodeRequest* request);
