/*
 * Moves label data between memory and record bytes, with 16-bit words stored low byte first. The
 * counter functions copy straight between a record and sketch->labels.counters, for one class or
 * through the class table of record 1200. An object's label goes through an intermediate value
 * instead: ReadSource fills a LabelValue from the source form, then TranscodeLabelRecord works out
 * the target's size and writes the target. neededSize is set before the target is looked at, so a
 * caller can measure with mode 1, allocate, and convert with mode 0.
 */
#include "text/labels/label_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/gobj.h"
#include "model/sketch.h"
#include "text/labels/labels.h"

namespace {

// Thirteen entries of 6 bytes make the 78 bytes of kCombinedLabelRecordSize, so the count, the
// class table and that size must change together. Entry 11 belongs to class 20; classes 11 and 13
// to 19 have no entry and are not carried by this record.
constexpr int kCombinedEntries = 13;
// The label class of each entry of record 1200.
constexpr int kCombinedEntryClass[kCombinedEntries] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 12};
constexpr uint32_t kMaxCombinedLetterIndex = 512;
constexpr uint32_t kMaxCombinedNumber = 0x8000;
// Header layout in bytes: level at 0, shown at 2, useLabel at 4, offsets at 6 and 8, anchor at 14,
// text length at 22. Bytes 10 to 13 are written as zero and not read.
constexpr uint32_t kStoredHeaderSize = 24;
constexpr uint32_t kMaxStoredLevel = kLabelBusy;

uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// numberedCounter has no place in the entry; both readers set it to 1 instead.
void WriteEntry(const LabelCounter& counter, uint8_t* out) {
  Store16(out, static_cast<uint32_t>(counter.letterIndex));
  Store16(out + 2, static_cast<uint32_t>(counter.number));
  Store16(out + 4, 0);
}

// The label's text, level and placement words as one value, whichever form holds them.
struct LabelValue {
  std::u16string text;
  uint32_t level = 0, shown = 0, useLabel = 0;
  int16_t offsetX = 0, offsetY = 0;
  double anchor = 0;
};

// Leaves the offsets alone: for an object they are taken from the GObj, not from its block, so
// ReadSource adds them.
void FromBlock(const LabelBlock* block, LabelValue* value) {
  int length = 0;
  const char16_t* text = LabelText(block, &length);
  value->text.assign(text, length);
  value->level = static_cast<uint32_t>(block->level);
  value->shown = static_cast<uint32_t>(block->shown);
  value->useLabel = static_cast<uint32_t>(block->useLabel);
  value->anchor = block->anchor;
}

int ReadSource(const LabelTranscodeRequest& r, LabelValue* value) {
  if (r.sourceForm == kLabelFormObject) {
    const auto* object = static_cast<const GObj*>(r.source);
    if (!object) return kLabelRecordDamaged;
    FromBlock(LabelOf(object), value);
    value->offsetX = object->labelOffsetX;
    value->offsetY = object->labelOffsetY;
    return kLabelRecordOk;
  }
  const auto* bytes = static_cast<const uint8_t*>(r.source);
  if (r.sourceForm == kLabelFormRecord) {
    if (!bytes || r.sourceSize < sizeof(LabelBlock)) return kLabelRecordDamaged;
    // Copied to a local because the bytes need not be aligned for a LabelBlock; the pointers
    // inside the copy are not followed.
    LabelBlock block;
    std::memcpy(&block, bytes, sizeof block);
    // A negative length counts as empty. Five units need 48 + 10 = 58 bytes; the closing zero is
    // not required here.
    uint32_t n = block.length > 0 ? static_cast<uint32_t>(block.length) : 0;
    if (sizeof(LabelBlock) + 2 * uint64_t{n} > r.sourceSize) return kLabelRecordDamaged;
    value->text.resize(n);
    std::memcpy(value->text.data(), bytes + sizeof(LabelBlock), 2 * size_t{n});
    value->level = static_cast<uint32_t>(block.level);
    value->shown = static_cast<uint32_t>(block.shown);
    value->useLabel = static_cast<uint32_t>(block.useLabel);
    value->offsetX = block.offsetX;
    value->offsetY = block.offsetY;
    value->anchor = block.anchor;
    return kLabelRecordOk;
  }
  if (!bytes || r.sourceSize < kStoredHeaderSize) return kLabelRecordDamaged;
  value->level = Load16(bytes);
  if (value->level > kMaxStoredLevel) return kLabelRecordBadLevel;
  value->shown = Load16(bytes + 2);
  value->useLabel = Load16(bytes + 4);
  value->offsetX = static_cast<int16_t>(Load16(bytes + 6));
  value->offsetY = static_cast<int16_t>(Load16(bytes + 8));
  std::memcpy(&value->anchor, bytes + 14, sizeof(double));
  // An anchor no path can take leaves the label to be placed afresh.
  if (!std::isfinite(value->anchor)) value->anchor = kLabelAnchorUnset;
  uint32_t n = Load16(bytes + 22);
  // The text must lie inside the record.
  if (kStoredHeaderSize + n > r.sourceSize) return kLabelRecordDamaged;
  // A zero byte ends the text early.
  const char* text = reinterpret_cast<const char*>(bytes + kStoredHeaderSize);
  n = static_cast<uint32_t>(std::find(text, text + n, '\0') - text);
  if (n == 0) return kLabelRecordOk;
  char16_t* wide = nullptr;
  int32_t inexact = 0;
  int count = EncodingToWide(r.encoding, 0, text, static_cast<int>(n), &wide, &inexact);
  if (count > 0 && wide) value->text.assign(wide, count);
  std::free(wide);
  return kLabelRecordOk;
}

// Writes neither text, length nor offsets: for an object these go through SetLabelText and the
// GObj, for a record the caller fills them in.
void ToBlock(const LabelValue& value, LabelBlock* block) {
  block->level = static_cast<int32_t>(value.level);
  block->shown = static_cast<int32_t>(value.shown);
  block->useLabel = static_cast<int32_t>(value.useLabel);
  block->anchor = value.anchor;
}

}  // namespace

int LabelClassOfSequenceRecord(uint32_t recordType) {
  if (recordType == kPlaceholderSequenceRecord) return kPlaceholderLabelClass;
  if (recordType >= kLabelSequenceRecordBase && recordType < kLabelSequenceRecordBase + kPlaceholderLabelClass)
    return static_cast<int>(recordType - kLabelSequenceRecordBase);
  // Plain subtraction would turn 2420 into 20, the placeholder's class, so this range is kept
  // apart.
  if (recordType >= kLabelSequenceRecordBase + kPlaceholderLabelClass && recordType <= kLastSkippedSequenceRecord)
    return -1;
  return -2;
}

uint32_t SequenceRecordOfLabelClass(int labelClass) {
  return labelClass == kPlaceholderLabelClass ? kPlaceholderSequenceRecord
                                              : kLabelSequenceRecordBase + static_cast<uint32_t>(labelClass);
}

int ReadLabelSequenceRecord(Sketch* sketch, int labelClass, const uint8_t* bytes, uint32_t size) {
  if (!sketch || labelClass < 0 || labelClass >= kLabelClassCount) return kLabelRecordDamaged;
  if (!bytes || size < kLabelSequenceRecordSize) return kLabelRecordDamaged;
  LabelCounter& counter = sketch->labels.counters[labelClass];
  counter.letterIndex = Load16(bytes);
  counter.number = Load16(bytes + 2);
  counter.numberedCounter = 1;
  return size > kLabelSequenceRecordSize ? kLabelRecordLonger : kLabelRecordOk;
}

void WriteLabelSequenceRecord(const Sketch* sketch, int labelClass, uint8_t* out) {
  if (!sketch || !out || labelClass < 0 || labelClass >= kLabelClassCount) return;
  WriteEntry(sketch->labels.counters[labelClass], out);
}

int ReadCombinedLabelRecord(Sketch* sketch, const uint8_t* bytes, uint32_t size) {
  if (!sketch || !bytes || size < kCombinedLabelRecordSize) return kLabelRecordDamaged;
  // All entries are checked before the first counter changes, so one bad entry cannot leave a mix
  // of old and new counters. The result is 0 in that case too.
  for (int i = 0; i < kCombinedEntries; ++i) {
    const uint8_t* entry = bytes + 6 * i;
    if (Load16(entry) > kMaxCombinedLetterIndex || Load16(entry + 2) > kMaxCombinedNumber) return kLabelRecordOk;
  }
  for (int i = 0; i < kCombinedEntries; ++i) {
    LabelCounter& counter = sketch->labels.counters[kCombinedEntryClass[i]];
    counter.letterIndex = Load16(bytes + 6 * i);
    counter.number = Load16(bytes + 6 * i + 2);
    counter.numberedCounter = 1;
  }
  return size > kCombinedLabelRecordSize ? kLabelRecordLonger : kLabelRecordOk;
}

void WriteCombinedLabelRecord(const Sketch* sketch, uint8_t* out) {
  if (!sketch || !out) return;
  for (int i = 0; i < kCombinedEntries; ++i) WriteEntry(sketch->labels.counters[kCombinedEntryClass[i]], out + 6 * i);
}

int TranscodeLabelRecord(LabelTranscodeRequest* r) {
  if (!r) return kLabelRecordBadMode;
  if (r->mode != 0 && r->mode != 1) return kLabelRecordBadMode;
  LabelValue value;
  // Everything is read into a local value first, so a damaged source leaves the target untouched.
  int read = ReadSource(*r, &value);
  if (read) return read;

  int result = kLabelRecordOk;
  std::string narrow;
  uint32_t n = static_cast<uint32_t>(value.text.size());
  if (r->targetForm == kLabelFormStored) {
    if (r->olderSection && value.level > kMaxStoredLevel) return kLabelRecordOldLevel;
    if (n > 0) {
      char* bytes = nullptr;
      int32_t inexact = 0;
      int count = WideToEncoding(r->encoding, 0, value.text.data(), static_cast<int>(n), &bytes, &inexact);
      if (count > 0 && bytes) narrow.assign(bytes, count);
      std::free(bytes);
      // This does not stop the conversion: the record is still written and 9 is returned with it.
      if (inexact) result = kLabelRecordInexact;
    }
    // The length word has 16 bits, so the encoded text is cut at 65535 bytes.
    n = static_cast<uint32_t>(std::min<size_t>(narrow.size(), 0xFFFF));
    // 24 header bytes, the text, and one or two zero bytes to reach an even size: 3 bytes of text
    // give 28, 4 give 30.
    r->neededSize = (n + 26) & ~1u;
  } else {
    // 48 bytes of block, two per unit and two for the closing zero: 3 units give 56.
    r->neededSize = 2 * n + 50;
  }
  if (r->mode == 1) return result;

  if (r->targetForm == kLabelFormObject) {
    auto* object = static_cast<GObj*>(r->target);
    if (!object) return kLabelRecordDamaged;
    value.text.push_back(0);
    LabelBlock* block = LabelOf(object);
    block->level = kLabelGiven;  // SetLabelText keeps whatever level is stored
    if (SetLabelText(object, value.text.c_str(), 0)) return kLabelRecordNoMemory;
    // Must follow SetLabelText, because it replaces the temporary level with the real one.
    ToBlock(value, block);
    object->labelOffsetX = value.offsetX;
    object->labelOffsetY = value.offsetY;
    return result;
  }
  auto* out = static_cast<uint8_t*>(r->target);
  if (!out || r->targetSize < r->neededSize) return kLabelRecordDamaged;
  if (r->targetForm == kLabelFormRecord) {
    LabelBlock block{};
    ToBlock(value, &block);
    block.tree = nullptr;
    block.heapText = nullptr;
    // Without the cap, 40000 units would become a negative length, which ReadSource takes as an
    // empty text.
    block.length = static_cast<int16_t>(std::min<uint32_t>(n, INT16_MAX));
    block.offsetX = value.offsetX;
    block.offsetY = value.offsetY;
    std::memcpy(out, &block, sizeof block);
    std::memcpy(out + sizeof block, value.text.data(), 2 * size_t{n});
    std::memset(out + sizeof block + 2 * size_t{n}, 0, 2);
    return result;
  }
  // Clearing first supplies the unused header bytes and the zero bytes after the text, which
  // nothing below writes.
  std::memset(out, 0, r->neededSize);
  Store16(out, value.level);
  Store16(out + 2, value.shown);
  Store16(out + 4, value.useLabel);
  // A negative offset keeps its bit pattern: -3 is stored as 0xFFFD and read back as -3.
  Store16(out + 6, static_cast<uint16_t>(value.offsetX));
  Store16(out + 8, static_cast<uint16_t>(value.offsetY));
  std::memcpy(out + 14, &value.anchor, sizeof(double));
  Store16(out + 22, n);
  std::memcpy(out + kStoredHeaderSize, narrow.data(), n);
  return result;
}
