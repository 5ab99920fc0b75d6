/*
 * Turns one sketch into a stream of tagged records and builds a new sketch from such a stream.
 * Writing goes from WriteSketchBody to WriteSketchRecords, which numbers the objects as it saves
 * them, so the lists that name objects by number have to follow the objects. Reading goes from
 * ReadSketchBody to ReadSketchRecords, which fills a table of objects by number and hands the
 * records around them to ReadSketchTrailer. Both directions share a FlattenBodyTables and gather
 * result codes, carrying on after a warning and stopping at a failure. The sketch being handled is
 * the current one throughout.
 */
#include "storage/sketch_body.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "foundation/delayed_progress.h"
#include "foundation/list_heap.h"
#include "foundation/object_blocks.h"
#include "foundation/object_handles.h"
#include "foundation/record_format.h"
#include "foundation/text_encodings.h"
#include "interact/commands/custom_transforms.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_build.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "platform/memory_ahead.h"
#include "storage/object_records.h"
#include "storage/preference_records.h"
#include "storage/record_bytes.h"
#include "storage/text_style_records.h"
#include "text/labels/label_records.h"
#include "text/labels/labels.h"

using record_bytes::LE16;
using record_bytes::LE32;
using record_bytes::PutLE16;
using record_bytes::PutLE32;

namespace {

// Tells a progress record where the stream is, on a scale of 16 bytes; the answer is not consulted.
void ReportStreamProgress(DelayedProgress* progress, StreamHandle stream) {
  if (!progress) return;
  uint32_t position = 0;
  TellStream(stream, &position);
  // Dividing by 16 keeps a 32-bit unsigned position inside int32_t: the largest, 4294967295,
  // becomes 268435455.
  UpdateDelayedProgress(progress, static_cast<int32_t>(position / 16));
}

constexpr uint32_t kLabelStateSlots = 21;  // the 20 classes and slot 20
// The room an object's lists take in the sketch's list heap, about: a list of two handles is a record of
// three words, and an object has a parents list, a children list or both.
constexpr size_t kListBytesPerObject = 16;
// The reader clamps the stored value to -16 ... 16, so a damaged word cannot bring in a larger
// one.
constexpr int32_t kTraceFadingLimit = 16;
constexpr int32_t kReadingOperation = 1;

// Serves both the first write of the start record and its rewrite, so the two differ in nothing
// but the count. The result is raised through max, which keeps a worse code that is already there.
void BuildStartRecord(const Sketch* sketch, const FormatSettings& settings, uint32_t count, uint8_t* record,
                      ResultCode* result) {
  // Bytes 0 to 3, 12 to 15, 22 to 23 and 28 to 35 are not set below and go out as zero.
  std::memset(record, 0, kSketchStartRecordSize);
  PutLE16(record + 4, static_cast<uint16_t>(sketch->windowRect.left));
  PutLE16(record + 6, static_cast<uint16_t>(sketch->windowRect.top));
  // Bytes 8 to 11 have two meanings. Section version 1 keeps the right and bottom edges there,
  // other versions the page id and the snap flag. ReadSketchRecords branches on the same test, so
  // both must change together.
  if (settings.sectionVersion == 1) {
    PutLE16(record + 8, static_cast<uint16_t>(sketch->windowRect.right));
    PutLE16(record + 10, static_cast<uint16_t>(sketch->windowRect.bottom));
  } else {
    PutLE16(record + 8, sketch->pageId);
    PutLE16(record + 10, sketch->snapPoints ? 1 : 0);
  }
  int32_t angle = sketch->preferences.angleUnit, distance = sketch->preferences.distanceUnit;
  // A unit outside 0 ... 2 is replaced by 0 for angles and 1 for distances, the same fallbacks the
  // reader uses, and the save is reported as lossy.
  if (angle < 0 || angle > 2) angle = 0, *result = std::max(*result, kResultSavedWithLoss);
  if (distance < 0 || distance > 2) distance = 1, *result = std::max(*result, kResultSavedWithLoss);
  PutLE16(record + 16, static_cast<uint32_t>(angle));
  PutLE16(record + 18, static_cast<uint32_t>(distance));
  const int32_t fading = sketch->preferences.traceFading;
  // A negative value is stored as its 16-bit two's complement: -5 goes out as 0xFFFB and the
  // reader's int16_t cast makes it -5 again.
  PutLE16(record + 20, static_cast<uint16_t>(fading <= 0 ? fading : 0));
  PutLE32(record + 24, count);
}

// The text must be non-null and zero-terminated. Characters the encoding cannot hold exactly do
// not stop the write; they give the warning 9 unless the write itself returns a higher code.
ResultCode WriteTextRecord(const FormatSettings& settings, const char16_t* text, StreamHandle stream, uint32_t tag) {
  int length = 0;
  while (text[length]) ++length;
  int32_t inexact = 0;
  char* bytes = nullptr;
  int count = length ? WideToEncoding(settings.encodingIndex, 0, text, length, &bytes, &inexact) : 0;
  // An empty text skips the conversion, so a count of 0 is an error only when there was something
  // to convert.
  if (length && count <= 0) return kResultOutOfMemory;
  // The size is rounded up to an even number with at least one zero byte after the text: 4 bytes
  // of text take 6, 5 also take 6, and an empty text takes 2.
  std::vector<uint8_t> body(static_cast<size_t>(count) + 1 + ((count + 1) % 2), 0);
  if (count) std::memcpy(body.data(), bytes, static_cast<size_t>(count));
  std::free(bytes);
  ResultCode result = WriteRecord(stream, static_cast<uint32_t>(body.size()), tag, body.data());
  return std::max(result, inexact ? ResultCode{9} : kResultOk);
}

ResultCode WriteLabelSequences(const Sketch* sketch, const FormatSettings& settings, StreamHandle stream) {
  // The automatic label counters of the sketch, one record a label class (one combined record in the oldest
  // section version).
  if (settings.sectionVersion == 1) {
    uint8_t combined[kOlderLabelStateRecordSize] = {};
    WriteCombinedLabelRecord(sketch, combined);
    return WriteRecord(stream, sizeof combined, BodyTag::kOlderLabelState, combined);
  }
  ResultCode result = kResultOk;
  uint8_t entry[kLabelStateRecordSize] = {};
  // Slots 0 to 19 go out under tags 2400 to 2419.
  for (uint32_t k = 0; k < kLabelStateSlots - 1; ++k) {
    WriteLabelSequenceRecord(sketch, static_cast<int>(k), entry);
    if (!AccumulateResult(result, WriteRecord(stream, sizeof entry, BodyTag::kLabelStateBase + k, entry)))
      return result;
  }
  // Slot 20 does not continue the run as 2420: it has the tag just below the base, 2399, which is
  // why the reader's range of label tags starts there.
  WriteLabelSequenceRecord(sketch, static_cast<int>(kLabelStateSlots - 1), entry);
  AccumulateResult(result, WriteRecord(stream, sizeof entry, BodyTag::kExtraLabelState, entry));
  return result;
}

// The result of a label-counter record read as a body result: longer records warn, shorter ones are damaged.
ResultCode LabelRecordResult(int code) {
  if (code == kLabelRecordOk) return kResultOk;
  if (code == kLabelRecordLonger) return kResultRecordLong;
  return kFlattenRecordDamaged;
}

// Must run after the last object has been written, because it looks up final object numbers. An
// object without a number is left out of the selection and the mark instead of failing the save.
ResultCode WriteSketchLists(const Sketch* sketch, const FormatSettings& settings, StreamHandle stream,
                            const FlattenBodyTables& tables) {
  ResultCode result = kResultOk;
  // Returns 0 for an object that is not in the table as well as for one entered as not saveable.
  // Real numbers start at 1, so 0 can stand for none.
  auto numberOf = [&](const GObj* object) -> uint32_t {
    auto found = tables.numbers.find(object);
    return found == tables.numbers.end() ? 0 : found->second;
  };
  std::vector<uint32_t> selected;
  // The list of selected objects ends either at null or at the kGObjUnlinked marker, which must
  // not be followed as a pointer.
  for (GObj* object = sketch->selectionHead; object && object != kGObjUnlinked; object = object->nextSelected)
    if (uint32_t number = numberOf(object)) selected.push_back(number);
  // The numbers are stored from the tail of the list to its head, and ReadSketchTrailer selects
  // the objects in stored order.
  std::reverse(selected.begin(), selected.end());
  if (!selected.empty()) {
    std::vector<uint8_t> body(selected.size() * 4);
    for (size_t i = 0; i < selected.size(); ++i) PutLE32(body.data() + 4 * i, selected[i]);
    if (!AccumulateResult(result,
                          WriteRecord(stream, static_cast<uint32_t>(body.size()), BodyTag::kSelection, body.data())))
      return result;
  }
  // In this version the start record uses the page id's place for the window's right edge, so a
  // nonzero id needs a record of its own.
  if (settings.formatVersion == 1 && sketch->pageId != 0) {
    uint8_t id[2];
    PutLE16(id, sketch->pageId);
    if (!AccumulateResult(result, WriteRecord(stream, sizeof id, BodyTag::kPageId, id))) return result;
  }
  const MarkSlot& mark = sketch->markSlots[kBodyMarkSlot];
  if (mark.state && mark.object) {
    if (uint32_t number = numberOf(mark.object)) {
      uint8_t body[4];
      PutLE32(body, number);
      AccumulateResult(result, WriteRecord(stream, sizeof body, BodyTag::kMark, body));
    }
  }
  // Captures nothing and reaches the number table through the context pointer, so it can be passed
  // as a plain callback. It answers 0 for no number, like numberOf.
  const auto numberOfEntry = [](const GObj* object, const void* context) -> uint32_t {
    const auto& numbers = static_cast<const FlattenBodyTables*>(context)->numbers;
    auto found = numbers.find(object);
    return found == numbers.end() ? 0 : found->second;
  };
  // Here the context is the address of the local stream handle, valid for the length of the
  // WriteCustomTransforms call.
  const auto writeEntry = [](const uint8_t* payload, uint32_t length, void* context) {
    return WriteRecord(*static_cast<StreamHandle*>(context), length, BodyTag::kCustomTransformation, payload);
  };
  AccumulateResult(result, WriteCustomTransforms(sketch, numberOfEntry, &tables, writeEntry, &stream));
  return result;
}

// The payload is a count followed by that many object numbers. A given missing from the table is
// left out, while one dropped as not saveable is in the table with 0 and is counted and written as
// 0. Givens numbered 1, 0 and 2 make 16 bytes: 3, 1, 0, 2. ReadToolGivens passes over the zeros.
ResultCode WriteToolGivens(const Sketch* sketch, StreamHandle stream, const FlattenBodyTables& tables) {
  // The first four bytes are held for the count, which is known only after the loop.
  std::vector<uint8_t> body(4);
  uint32_t count = 0;
  for (int32_t i = 0; i < sketch->givenCount; ++i) {
    auto found = tables.numbers.find(sketch->toolGivens[i].object);
    if (found == tables.numbers.end()) continue;
    body.resize(body.size() + 4);
    PutLE32(body.data() + body.size() - 4, found->second);
    ++count;
  }
  PutLE32(body.data(), count);
  return WriteRecord(stream, static_cast<uint32_t>(body.size()), BodyTag::kGivens, body.data());
}

ResultCode WriteSketchRecords(int32_t format, Sketch* sketch, StreamHandle stream, int full, FlattenBodyTables* tables,
                              DelayedProgress* progress) {
  FormatSettings settings = InitSaveFormatSettings(format);
  settings.sectionKind = full ? kSectionPage : kSectionTool;
  // Replaces the section version from InitSaveFormatSettings with the one for this kind: a page in
  // the current format goes from 5 to 4, while the format version stays 5.
  settings.sectionVersion = SectionFormatVersion(format, settings.sectionKind, 1);
  ResultCode result = kResultOk;
  // Remembered so that the start record can be written again if objects are dropped.
  uint32_t start = 0;
  if (!AccumulateResult(result, TellStream(stream, &start))) return result;

  // This is the number of objects in the sketch, not yet the number saved. The start record takes
  // it provisionally, and the end of this method corrects it when the two differ.
  uint32_t count = 0;
  for (GObj* object = sketch->firstObject; object; object = object->next) ++count;
  tables->numbers.reserve(tables->numbers.size() + count);
  uint8_t record[kSketchStartRecordSize];
  BuildStartRecord(sketch, settings, count, record, &result);
  const uint32_t startTag = full ? BodyTag::kFullStart : BodyTag::kPartialStart;
  if (!AccumulateResult(result, WriteRecord(stream, sizeof record, startTag, record))) return result;
  if (sketch->pageName && sketch->pageName[0] &&
      !AccumulateResult(result, WriteTextRecord(settings, sketch->pageName, stream, BodyTag::kPageName)))
    return result;
  if (full) {
    if (!AccumulateResult(result, WriteLabelSequences(sketch, settings, stream))) return result;
    // One zero byte more than the text and its terminator makes the payload 26 bytes, an even size
    // as in WriteTextRecord.
    uint8_t creator[sizeof kCreatorText + 1] = {};
    std::memcpy(creator, kCreatorText, sizeof kCreatorText);
    if (!AccumulateResult(result, WriteRecord(stream, sizeof creator, BodyTag::kCreator, creator))) return result;
    uint8_t resolution[4];
    PutLE32(resolution, static_cast<uint32_t>(LivePreferences().resolutionBase));
    if (!AccumulateResult(result, WriteRecord(stream, sizeof resolution, BodyTag::kResolutionBase, resolution)))
      return result;
  }
  // The styles are collected and written ahead of the objects because the reader accepts face and
  // style records only before the first object.
  CollectTextStyles(sketch, tables);
  if (!AccumulateResult(result, WriteTextStyleTables(settings, stream, *tables))) return result;
  if (full && settings.sectionVersion >= 2 &&
      !AccumulateResult(result, WriteDocumentPreferences(sketch->preferences, stream)))
    return result;

  // Numbers follow the objects actually saved, not their place in the sketch. If the second of
  // three objects cannot be saved, the three get 1, 0 and 2, which matches the reader, as it
  // counts the object groups it meets from 1.
  uint32_t written = 0;
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    ReportStreamProgress(progress, stream);
    ResultCode code = WriteObjectRecords(object, stream, settings, tables);
    if (code == kResultNotSaveable) {
      tables->numbers[object] = 0;
    } else {
      tables->numbers[object] = ++written;
    }
    if (!AccumulateResult(result, code)) return result;
  }
  if (full) {
    if (!AccumulateResult(result, WriteSketchLists(sketch, settings, stream, *tables))) return result;
  } else {
    if (!AccumulateResult(result, WriteToolGivens(sketch, stream, *tables))) return result;
    // The script view may hold an edit of the shown tool's comment.
    if (sketch == ScriptViewTool()) StoreScriptComment();
    // Read only after the script view has stored its edit, so the record holds the text as the
    // user last typed it.
    if (sketch->toolComment &&
        !AccumulateResult(result, WriteTextRecord(settings, sketch->toolComment, stream, BodyTag::kToolText)))
      return result;
  }
  if (!AccumulateResult(result, WriteRecord(stream, 0, full ? BodyTag::kFullEnd : BodyTag::kPartialEnd, nullptr)))
    return result;
  // Some objects were dropped, so the start record is overwritten in place with the real count: 5
  // objects with 2 dropped change it from 5 to 3. The record has the same size both times, so what
  // follows it is untouched. The stream is then put back at the end; otherwise the next write
  // would land on the first records of this body.
  if (written != count) {
    uint32_t end = 0;
    if (!AccumulateResult(result, TellStream(stream, &end))) return result;
    if (!AccumulateResult(result, RewriteSketchStartRecord(stream, start, sketch, settings, full, written)))
      return result;
    AccumulateResult(result, SeekStream(stream, end, SEEK_SET));
  }
  return result;
}

}  // namespace

FormatSettings InitSaveFormatSettings(int32_t format) {
  switch (format) {
    case kSaveOlderEdition:
      return {0, kEncodingWindowsLatin, 1, 1};
    case kSavePreviousVersion: {
      // Of the save formats, this one alone lets a preference choose the text encoding.
      const PreferencesRecord& p = LivePreferences();
      EncodingIndex encoding =
          p.useOlderDocumentEncoding ? static_cast<EncodingIndex>(p.olderDocumentEncoding) : kEncodingWindowsLatin;
      return {0, static_cast<uint32_t>(encoding), 4, 4};
    }
    case kSaveCurrent:
      return {0, kEncodingUtf8, 5, 5};
    default:
      return {0, kEncodingUtf8, 0, 0};
  }
}

uint32_t SectionFormatVersion(int32_t format, uint32_t kind, int /*full*/) {
  // Indexed by section kind; pages (1) and tools (2) both have version 4. The bound check below
  // keeps a kind of 6 or more from reading past the table.
  static constexpr uint32_t kCurrentVersions[6] = {4, 4, 4, 1, 0, 5};
  switch (format) {
    case kSaveOlderEdition:
      return kind <= 1 ? 1 : 0;
    case kSavePreviousVersion:
      return kind <= 2 ? 4 : 0;
    case kSaveCurrent:
      return kind < 6 ? kCurrentVersions[kind] : 0;
    default:
      return 0;
  }
}

// Needs the same settings and full flag as the first write, or the tag and the layout would
// change. It leaves the stream just after the start record, so the caller has to seek back to
// where it was.
ResultCode RewriteSketchStartRecord(StreamHandle stream, uint32_t position, const Sketch* sketch,
                                    const FormatSettings& settings, int full, uint32_t count) {
  ResultCode result = SeekStream(stream, position, SEEK_SET);
  // Without a successful seek the record would overwrite whatever is at the present position.
  if (IsFailure(result)) return result;
  uint8_t record[kSketchStartRecordSize];
  BuildStartRecord(sketch, settings, count, record, &result);
  AccumulateResult(result,
                   WriteRecord(stream, sizeof record, full ? BodyTag::kFullStart : BodyTag::kPartialStart, record));
  return result;
}

ResultCode WriteSketchBody(StreamHandle stream, Sketch* sketch, int full, int markSaved, int32_t format,
                           DelayedProgress* progress) {
  if (!sketch) return kResultFailed;
  CurrentSketchScope current(sketch);
  auto tables = std::make_unique<FlattenBodyTables>();
  ResultCode result = WriteSketchRecords(format, sketch, stream, full, tables.get(), progress);
  // Only a result of exactly kResultOk counts as saved. A save that succeeds with a warning, such
  // as 9 for inexact text, leaves the saved position alone, so the sketch does not pass for fully
  // saved.
  if (markSaved && result == kResultOk) sketch->savedPosition = sketch->undoPosition;
  return result;
}

namespace {

// What the reading functions share for one body. The pointers are borrowed: ReadSketchBody owns
// the tables and the sketch until the read has succeeded.
struct BodyReader {
  FormatSettings settings;
  StreamHandle stream;
  Sketch* sketch;
  int full;
  FlattenBodyTables* tables;
  DelayedProgress* progress;
};

// Replaces *text with the decoded payload. The old text is released with free, so it must be null
// or come from the C heap, and it stays in place if the new one cannot be allocated.
ResultCode ReadTextRecord(const BodyReader& r, const uint8_t* payload, uint32_t length, char16_t** text) {
  // The text ends at the first zero byte or at the end of the payload, so a record without a
  // terminator is not read beyond its length.
  uint32_t bytes = 0;
  while (bytes < length && payload[bytes]) ++bytes;
  int32_t inexact = 0;
  char16_t* wide = nullptr;
  // The first call has no output buffer and only measures; the second one converts into a buffer
  // of that size. The extra element from calloc is the terminator.
  int count = bytes ? EncodingToWide(r.settings.encodingIndex, 0, reinterpret_cast<const char*>(payload),
                                     static_cast<int>(bytes), nullptr, &inexact)
                    : 0;
  auto* copy = static_cast<char16_t*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char16_t)));
  if (!copy) return kResultOutOfMemory;
  if (count) {
    wide = copy;
    EncodingToWide(r.settings.encodingIndex, count, reinterpret_cast<const char*>(payload), static_cast<int>(bytes),
                   &wide, &inexact);
  }
  std::free(*text);
  *text = copy;
  return inexact ? 9 : kResultOk;
}

// The records between and around the objects; phase 0 before the first object, 1 between objects, 2 after
// the last. Ends before the first record it does not take.
ResultCode ReadSketchTrailer(const BodyReader& r, int phase) {
  ResultCode result = kResultOk;
  Sketch* sketch = r.sketch;
  for (;;) {
    // The tag is only peeked at, so a record that is not taken here stays in the stream for the
    // caller: an object, the givens or the end record.
    const uint32_t tag = PeekRecordTag(r.stream);
    if (tag == 0) return result;
    const bool preference = tag >= PreferenceTag::kFirstDocument && tag <= PreferenceTag::kLastDocument;
    // Taking a tag does not mean using it. The older page info and the reserved label tags 2420 to
    // 2490 reach the default case, where they are read and dropped without a warning.
    const bool taken = tag == BodyTag::kPageName || tag == BodyTag::kOlderPageInfo ||
                       tag == BodyTag::kOlderLabelState || tag == BodyTag::kFontFace || tag == BodyTag::kTextStyle ||
                       (tag >= BodyTag::kExtraLabelState && tag <= BodyTag::kLastReservedLabelState) || tag >= 8000 ||
                       preference;
    if (!taken) return result;
    // ReadDocumentPreference is given the stream and reads the record itself, so this branch must
    // come before the ReadRecord below.
    if (preference) {
      if (!AccumulateResult(result, ReadDocumentPreference(r.stream, &sketch->preferences))) return result;
      continue;
    }
    uint32_t read = 0, length = 0;
    uint8_t* payload = nullptr;
    if (IsFailure(ReadRecord(r.stream, &read, &length, &payload))) return kFlattenRecordDamaged;
    ResultCode code = kResultOk;
    switch (tag) {
      case BodyTag::kPageName:
        code = ReadTextRecord(r, payload, length, &sketch->pageName);
        break;
      case BodyTag::kOlderLabelState:
        // WriteLabelSequences writes the combined record for section version 1 alone, so in
        // another version it marks a damaged body.
        if (r.settings.sectionVersion != 1) return kFlattenRecordDamaged;
        code = LabelRecordResult(ReadCombinedLabelRecord(sketch, payload, length));
        break;
      case BodyTag::kFontFace:
      case BodyTag::kTextStyle:
        // The face and style tables come before the first object only.
        code = phase == 0 ? ReadTextStyleTableRecord(tag, payload, length, r.tables) : kResultRecordLong;
        break;
      case BodyTag::kSelection:
        if (!r.full) break;
        // Object numbers can be resolved only when the whole table is filled, so a selection met
        // earlier is passed over with a warning.
        if (phase != 2) {
          code = kResultRecordLong;
          break;
        }
        // Trailing bytes that do not make a whole number are ignored: a length of 10 gives two
        // numbers. A number that is zero, beyond the table or without an object is skipped.
        for (uint32_t i = 0; i + 4 <= length; i += 4) {
          uint32_t number = LE32(payload + i);
          if (number && number < r.tables->objects.size() && r.tables->objects[number])
            SelectGObj(r.tables->objects[number]);
        }
        break;
      case BodyTag::kPageId:
        // The top bit is set on an id that comes from this record: a stored 3 becomes 0x8003.
        if (r.full && length >= 2) sketch->pageId = static_cast<uint16_t>(LE16(payload) | 0x8000);
        break;
      case BodyTag::kColourSlot:
        // The index must be below 9, as it selects the array element. The colour is three bytes,
        // lowest first: 0x10, 0x20, 0x30 give 0x302010.
        if (length >= 6 && LE16(payload) < 9)
          sketch->preferences.colourSlots[LE16(payload)] =
              uint32_t{payload[2]} | uint32_t{payload[3]} << 8 | uint32_t{payload[4]} << 16;
        break;
      case BodyTag::kMark:
        if (!r.full) break;
        // A wrong length is damage, but a number that names no object is just ignored. Before the
        // first object the table is still empty, so an early mark is ignored too.
        if (length != 4) return kFlattenRecordDamaged;
        if (uint32_t number = LE32(payload); number && number < r.tables->objects.size() && r.tables->objects[number]) {
          // The object comes back as the page's current coordinate system.
          GObj* marked = r.tables->objects[number];
          // The slot's object, its state and the object's own bit describe one mark and are set
          // together.
          sketch->markSlots[kBodyMarkSlot].object = marked;
          sketch->markSlots[kBodyMarkSlot].state = kMarkSlotMarked;
          marked->markBits |= kMarkBitInSlot;
        }
        break;
      case BodyTag::kToolText:
        // Tool text belongs to partial bodies. In a full body it is damage from section version 2
        // on and is skipped in older ones.
        if (!r.full) {
          code = ReadTextRecord(r, payload, length, &sketch->toolComment);
        } else if (r.settings.sectionVersion >= 2) {
          return kFlattenRecordDamaged;
        }
        break;
      case BodyTag::kCustomTransformation:
        if (r.full) code = ReadCustomTransformRecord(length, payload, r.tables->objects);
        break;
      default:
        // A tag in this range that has no label class still has its size checked, so a record of
        // the wrong length is reported either way.
        if (tag >= BodyTag::kExtraLabelState && tag <= BodyTag::kLastLabelState) {
          const int labelClass = LabelClassOfSequenceRecord(tag);
          code = labelClass >= 0 ? LabelRecordResult(ReadLabelSequenceRecord(sketch, labelClass, payload, length))
                                 : CheckFileValueSize(length, kLabelStateRecordSize);
        } else if (tag >= 8000 && tag < 9000) {
          // An unknown tag from 8000 to 8999 is skipped with a warning, while one from 9000 up is
          // skipped silently. The creator and resolution records take the silent way.
          code = kResultRecordLong;
        }
        break;
    }
    if (!AccumulateResult(result, code)) return result;
  }
}

// Checks the givens against the objects already read, then builds the sketch's step and given
// arrays. Nothing in the sketch changes until the checks and both allocations have succeeded.
ResultCode ReadToolGivens(const BodyReader& r) {
  uint32_t tag = 0, length = 0;
  uint8_t* payload = nullptr;
  if (IsFailure(ReadRecord(r.stream, &tag, &length, &payload)) || tag != BodyTag::kGivens || length < 4)
    return kFlattenRecordDamaged;
  const uint32_t count = LE32(payload);
  const std::vector<GObj*>& objects = r.tables->objects;
  // Slot 0 of the table belongs to no object, so the scan starts at 1.
  uint32_t freeCount = 0;
  for (size_t i = 1; i < objects.size(); ++i)
    if (objects[i] && objects[i]->constraintIndex == Method::kFree) ++freeCount;
  // The count may exceed the number of free objects, since entries of 0 are passed over below, but
  // it must fit the record: 16 bytes hold at most 3 numbers. Dividing the length, rather than
  // multiplying the count, keeps a huge count from overflowing.
  if (freeCount == 0 || count < freeCount || count > (length - 4) / 4) return kFlattenRecordDamaged;
  Sketch* sketch = r.sketch;
  std::vector<GObj*> steps;
  for (GObj* object = sketch->firstObject; object; object = object->next) steps.push_back(object);
  if (steps.size() < freeCount) return kFlattenRecordDamaged;
  // The givens are distinct free objects and they are the body's first objects: every step comes after the
  // givens it may use.
  const std::unordered_set<GObj*> leading(steps.begin(), steps.begin() + freeCount);
  std::unordered_set<GObj*> seen;
  std::vector<GObj*> givens;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t number = LE32(payload + 4 + 4 * i);
    if (!number || number >= objects.size() || !objects[number]) continue;
    GObj* given = objects[number];
    // Each given must be free, stand among the first freeCount steps and appear once. Together
    // with the size check after the loop this proves that the leading steps are exactly the
    // givens.
    if (given->constraintIndex != Method::kFree || !leading.count(given) || !seen.insert(given).second)
      return kFlattenRecordDamaged;
    givens.push_back(given);
  }
  if (givens.size() != freeCount) return kFlattenRecordDamaged;
  auto* toolObjects = static_cast<GObj**>(std::calloc(std::max<size_t>(steps.size(), 1), sizeof(GObj*)));
  auto* toolGivens = static_cast<ToolGiven*>(std::calloc(givens.size(), sizeof(ToolGiven)));
  if (!toolObjects || !toolGivens) {
    std::free(toolObjects);
    std::free(toolGivens);
    return kResultOutOfMemory;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    toolObjects[i] = steps[i];
    // Each object keeps its own place in the step array, so the index and the array must stay in
    // step.
    steps[i]->toolIndex = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < givens.size(); ++i) toolGivens[i] = {givens[i], givens[i]->genus};
  // The old arrays are let go only now that their replacements are complete; both are C heap
  // blocks.
  std::free(sketch->toolObjects);
  std::free(sketch->toolGivens);
  sketch->toolObjects = toolObjects;
  sketch->toolObjectCount = static_cast<int32_t>(steps.size());
  sketch->toolGivens = toolGivens;
  sketch->givenCount = static_cast<int32_t>(givens.size());
  // Calculations standing for givens of older documents show their values only.
  if (r.settings.formatVersion <= 4) {
    // The leading steps were shown above to be the givens, so walking steps instead of givens
    // reaches the same objects in another order.
    for (size_t i = 0; i < givens.size(); ++i)
      if (steps[i]->classIndex == ObjClass::kCalculation) SetValueDisplayForm(steps[i], kDisplayLabel);
  }
  SortGivensMatchedFirst(sketch);
  return kResultOk;
}

// Whether the data ends here. A body that ends before its end record was cut short and is damaged: nothing
// in the file says it comes from another version.
bool AtEnd(StreamHandle stream) { return PeekRecordTag(stream) == 0; }

// Reads the start record, the records around the objects, the objects themselves, the givens of a
// partial body and the end record, in that order. The sketch may be left half filled on failure;
// ReadSketchBody destroys it.
ResultCode ReadSketchRecords(BodyReader& r) {
  ResultCode result = kResultOk;
  uint32_t tag = 0, length = 0;
  uint8_t* payload = nullptr;
  if (IsFailure(ReadRecord(r.stream, &tag, &length, &payload))) return kFlattenRecordDamaged;
  // Either start tag is accepted here. Whether the body is full comes from the section kind, and
  // the end tag is checked against that.
  if (tag != BodyTag::kFullStart && tag != BodyTag::kPartialStart) return kFlattenRecordDamaged;
  // A record that is too short stops here, so the fixed offsets below stay inside the payload; a
  // longer one only warns.
  if (!AccumulateResult(result, CheckFileValueSize(length, kSketchStartRecordSize))) return result;
  Sketch* sketch = r.sketch;
  // The cast to int16_t restores negative coordinates: 0xFFF6 is read as -10.
  sketch->windowRect.left = static_cast<int16_t>(LE16(payload + 4));
  sketch->windowRect.top = static_cast<int16_t>(LE16(payload + 6));
  if (r.settings.sectionVersion == 1) {
    sketch->windowRect.right = static_cast<int16_t>(LE16(payload + 8));
    sketch->windowRect.bottom = static_cast<int16_t>(LE16(payload + 10));
  } else {
    sketch->pageId = LE16(payload + 8);
    sketch->snapPoints = LE16(payload + 10) ? 1 : 0;
  }
  uint32_t angle = LE16(payload + 16), distance = LE16(payload + 18);
  sketch->preferences.angleUnit = angle > 2 ? 0 : static_cast<int32_t>(angle);
  sketch->preferences.distanceUnit = distance > 2 ? 1 : static_cast<int32_t>(distance);
  // The word is written from a signed preference: read it signed, within the preference's range.
  sketch->preferences.traceFading =
      std::clamp<int32_t>(static_cast<int16_t>(LE16(payload + 20)), -kTraceFadingLimit, kTraceFadingLimit);
  const uint32_t count = LE32(payload + 24);

  if (!AccumulateResult(result, ReadSketchTrailer(r, 0))) return result;

  // Each object takes at least a header record: a count beyond what the rest of the input could hold does
  // not size the table.
  uint32_t position = 0, size = 0;
  TellStream(r.stream, &position);
  GetStreamSize(r.stream, &size);
  // A size at or before the position gives 0 instead of wrapping around to a huge number.
  const uint32_t left = size > position ? size - position : 0;
  // With 200 bytes left there is room for 10 groups of 20, so a count of 1000 makes a table for 10
  // objects, and the loop reports damage at the eleventh at the latest.
  const uint32_t slots = std::min(count, left / kSmallestObjectGroup);
  std::vector<GObj*>& objects = r.tables->objects;
  // A large table's fresh pages are faulted in by other threads while it is cleared.
  ReserveFaultedInAhead(objects, size_t{slots} + 1);
  // One slot more than the objects, because numbers start at 1 and slot 0 stays null.
  objects.assign(size_t{slots} + 1, nullptr);
  // The room of the objects' label texts is made first: making room waits for the faults under way, and the
  // objects' memory is faulted in next. It is made ready while they are read (an object is its fields and a
  // class part), and so are the pages of the handles they take and the room of their lists.
  TextServices().ExpectObjectLabels(slots);
  ExpectObjectBlocks(slots, sizeof(GObj) + 32);
  ExpectObjectHandles(slots);
  ExpectListHeapRoom(size_t{slots} * kListBytesPerObject);
  r.tables->toolBody = !r.full;
  for (uint32_t i = 1; i <= count; ++i) {
    if (AtEnd(r.stream)) return kFlattenRecordDamaged;
    // The table has no slot for this number, so the check must come before the object is read.
    if (i > slots) return kFlattenRecordDamaged;
    ReportStreamProgress(r.progress, r.stream);
    // An object made from its records takes a placeholder label from the sketch's counters; the counters
    // stay as the document stored them.
    LabelCounterTable counters;
    CopyLabelAlphabetTable(counters, sketch->labels.counters);
    const ResultCode read = ReadObjectRecords(r.settings, r.stream, i, r.tables);
    // Put back before the result is looked at and before the next trailer, so label records
    // between the objects change the real counters and not the copy.
    CopyLabelAlphabetTable(sketch->labels.counters, counters);
    if (!AccumulateResult(result, read)) return result;
    // Not called after the last object. What follows that one must be read in phase 2, or its
    // selection record would be passed over as too early.
    if (i < count && !AccumulateResult(result, ReadSketchTrailer(r, 1))) return result;
  }
  if (!AccumulateResult(result, ReadSketchTrailer(r, 2))) return result;
  if (!r.full) {
    if (AtEnd(r.stream)) return kFlattenRecordDamaged;
    // The trailer before this stops at the givens, whose tag it does not take. The one after it
    // picks up the tool text, which the writer puts behind the givens.
    if (!AccumulateResult(result, ReadToolGivens(r))) return result;
    if (!AccumulateResult(result, ReadSketchTrailer(r, 2))) return result;
  }
  if (AtEnd(r.stream)) return kFlattenRecordDamaged;
  if (IsFailure(ReadRecord(r.stream, &tag, &length, &payload))) return kFlattenRecordDamaged;
  if (tag != (r.full ? BodyTag::kFullEnd : BodyTag::kPartialEnd)) return kFlattenRecordDamaged;
  return result;
}

}  // namespace

// Returns a new sketch that the caller owns, also when the result is only a warning. On failure
// *out stays null.
ResultCode ReadSketchBody(const FormatSettings& settings, StreamHandle stream, SketchDocument* document,
                          void* hostDocument, Sketch** out, int paste, DelayedProgress* progress) {
  *out = nullptr;
  Sketch* sketch = NewSketch(document);
  if (!sketch) return kResultOutOfMemory;
  sketch->hostDocument = hostDocument;
  ResultCode result = kResultOk;
  {
    CurrentSketchScope current(sketch);
    if (settings.formatVersion < 5) sketch->preferences.italicLabels = 0;
    const int32_t operation = sketch->operationCode;
    // The operation code is set for the time of the read and put back below whether or not it
    // succeeds.
    sketch->operationCode = paste ? 6 : kReadingOperation;
    auto tables = std::make_unique<FlattenBodyTables>();
    // Older bodies count their faces from 1: slot 0 is the default face.
    if (settings.sectionVersion <= 2) tables->faces.push_back(kDefaultFaceWord);
    BodyReader reader{settings, stream, sketch, settings.sectionKind != kSectionTool, tables.get(), progress};
    result = ReadSketchRecords(reader);
    sketch->operationCode = operation;
    // Only full bodies are recomputed here; a partial one is returned as read. The saved position
    // is taken after recomputing, so a freshly opened page counts as unchanged.
    if (!IsFailure(result) && reader.full) {
      RecomputeAllObjects(0);
      sketch->savedPosition = sketch->undoPosition;
    }
  }
  // The scope above has closed, so the new sketch is no longer made current by it when it is
  // destroyed.
  if (IsFailure(result)) {
    DestroySketch(sketch);
    return result;
  }
  *out = sketch;
  return result;
}
