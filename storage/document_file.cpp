/*
 * Writes and reads a sketch document as a stream of tagged records: four tag bytes, a header
 * record, then sections that each open with a version notice and close with an end record. Saving
 * goes from SaveDocumentFile through WriteSketchDocument to one writer per section kind. Reading
 * goes from ReadDocumentFile through OpenDocumentFromStream to ReadSketchDocument, which sniffs
 * the header, settles the text encoding and sends each section to its reader by the notice. A
 * failure ends either path, while lesser results accumulate and are returned with the finished
 * work. Picture work runs through installable operations, between a begin and an end call.
 */
#include "storage/document_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/delayed_progress.h"
#include "foundation/engine_memory.h"
#include "foundation/file_paths.h"
#include "foundation/host_services.h"
#include "foundation/record_format.h"
#include "foundation/safe_save.h"
#include "foundation/string_groups.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "model/tool_list.h"
#include "storage/older_format.h"
#include "storage/record_bytes.h"

using record_bytes::LE16;
using record_bytes::PutLE16;

namespace {

// With these operations a save writes no picture records and still succeeds, while reading a
// picture record answers kResultRecordLong, which the document reader treats as a warning and not
// as a failure.
constexpr DocumentFileLinkOps kNeutralLinks = {
    .BeginPictureSaveList = [] {},
    .WritePictureOnce = [](GObj*, StreamHandle) { return kResultOk; },
    .ReadPictureRecordIntoTable = [](StreamHandle, uint32_t) { return kResultRecordLong; },
    .EndPictureSaveList = [] {},
    .RemapLinkButtonPages = [](Sketch*, int) {},
};
constinit OperationRecord<DocumentFileLinkOps> gLinks{kNeutralLinks};
const OperationRecordListing kLinksListed{gLinks};

constexpr char kDocumentTag[4] = {'V', 'M', 'R', '4'};
constexpr char kOlderDocumentTag[4] = {'V', 'M', 'R', 'k'};
constexpr char kOlderScriptTag[4] = {'V', 'M', 'R', 'c'};

// This program's version of each section kind (0 the document itself).
constexpr uint32_t kSectionVersions[6] = {5, 4, 4, 1, 0, 5};
constexpr uint32_t kLastSectionKind = 5;

constexpr int kAlertGroup = 9;
constexpr int kSaveCommandCategory = 4;

constexpr uint32_t kNoticeFixedSize = 16;
constexpr int kNoticeTextLimit = 256;
// The smallest section a file can hold: a notice with three empty texts and an end record. Header counts
// never make room for more sections than the rest of the file could hold.
constexpr uint32_t kSmallestSection = kRecordHeaderSize + kNoticeFixedSize + 3 * 4 + kRecordHeaderSize;

// Untagged documents of the oldest editions: the first bytes read as a little-endian u32 have none of
// these bits set, and the next two bytes are a big-endian version.
constexpr uint32_t kUntaggedMask = 0x00C0FFFF;
constexpr uint32_t kFirstOlderVersion = 10;
constexpr uint32_t kLastOlderVersion = 12;

// Words of the header record.
enum HeaderWord : uint32_t {
  kWordFormatVersion = 0,
  kWordPageCount = 1,
  kWordToolCount = 2,
  kWordMenuCount = 3,
  kWordReservedCount = 4,
  // Word 5 has no name: the writer leaves it 0 and the reader does not look at it.
  kWordPageTabs = 6,
  kWordMinimumReader = 7,
  kWordFrontPage = 8,
  kWordWindowWidth = 9,
  kWordWindowHeight = 10,
  kWordEncoding = 11,
  kWordSectionCount = 12,
};

// Notice texts of string group 9.
constexpr int kPageTooOldText = 31;
constexpr int kPagePartlyText = 32;
constexpr int kToolTooOldText = 33;
constexpr int kToolPartlyText = 34;
constexpr int kMenuUnknownText = 78;
constexpr int kMenuTooOldText = 79;
constexpr int kMenuPartlyText = 80;
constexpr int kPictureUnknownText = 81;
constexpr int kPictureTooOldText = 82;
constexpr int kPicturePartlyText = 83;

// Inside a document the data may not run out, so an end of data means a file cut short and is
// reported as damage. Other codes pass unchanged.
ResultCode AsDamage(ResultCode code) { return code == kResultEndOfData ? kResultDocumentDamaged : code; }

uint16_t VersionByte(int32_t format) { return static_cast<uint16_t>(InitSaveFormatSettings(format).formatVersion); }

EncodingIndex SaveEncoding(int32_t format) {
  return static_cast<EncodingIndex>(InitSaveFormatSettings(format).encodingIndex);
}

// The menu blocks a save writes: the slots that still hold one.
uint32_t MenuBlockCount(const SketchDocument* document) {
  const auto* menus = static_cast<const DocumentMenu*>(document->items[kDocumentMenus].elements);
  uint32_t count = 0;
  for (int32_t i = 0; menus && i < document->items[kDocumentMenus].count; ++i) count += menus[i].bytes ? 1 : 0;
  return count;
}

uint32_t ToolCount(const SketchDocument* document) {
  const ToolList* list = DocumentToolList(document);
  return list ? list->count : 0;
}

// A notice whose texts come from string group 9 (index -1 for none).
struct NoticeTexts {
  std::u16string texts[3];
  // The notice points into the strings of this same object. It must be used while the object
  // lives, and a copy of the object would still point at the strings of the first one. An index of
  // -1 gives an empty text, not a null pointer.
  VersionNotice notice{};
  NoticeTexts(uint16_t kind, uint16_t full, uint16_t atAll, uint16_t unknown, uint16_t tooOld, uint16_t partly,
              int text0, int text1, int text2) {
    notice = VersionNotice{kind, full, atAll, {unknown, tooOld, partly}, {nullptr, nullptr, nullptr}};
    const int indexes[3] = {text0, text1, text2};
    for (int i = 0; i < 3; ++i) {
      if (indexes[i] >= 0) texts[i] = GroupString(kAlertGroup, indexes[i]);
      notice.texts[i] = texts[i].c_str();
    }
  }
};

ResultCode WriteSectionEnd(StreamHandle stream) { return WriteRecord(stream, 0, DocumentTag::kSectionEnd, nullptr); }

// Reads one record's header and steps over its padded payload without reading it; the payload must lie
// within the stream.
ResultCode SkipRecord(StreamHandle stream, uint32_t* tag) {
  uint32_t padded = 0;
  if (ResultCode code = ReadRecordHeader(stream, tag, nullptr, &padded)) return code;
  if (padded == 0) return kResultOk;
  uint32_t position = 0, size = 0;
  TellStream(stream, &position);
  // The sum is made in 64 bits so that a huge payload size cannot wrap around and pass the test. A
  // size of 0 is taken as unknown and not tested.
  if (GetStreamSize(stream, &size) == kResultOk && size != 0 && uint64_t{position} + padded > size) {
    // Moving to the end makes AtEndOfData true afterwards, so the section loop stops instead of
    // reading on from the middle of a broken record.
    SeekStream(stream, 0, kSeekFromEnd);
    return kResultEndOfData;
  }
  return SeekStream(stream, padded, kSeekRelative);
}

// One text of a notice at *offset: its byte count, bytes and zero padding. False when it runs past the
// payload.
bool NoticeText(const uint8_t* payload, uint32_t length, uint32_t* offset, const uint8_t** bytes, uint32_t* count) {
  if (*offset + 2 > length) return false;
  *count = LE16(payload + *offset);
  // A text takes (count + 4) rounded down to even: 3 bytes of text take 6 (count 2, text 3, one
  // zero), 4 bytes take 8. Padding is not part of this test, so the new offset can lie past the
  // payload; callers compare it with the length before the next text.
  if (*offset + 2 + *count > length) return false;
  *bytes = payload + *offset + 2;
  *offset += (*count + 4) & ~1u;
  return true;
}

// A wide copy of 8-bit notice text (std::free); null when memory is short. *inexact is raised when some byte
// had no exact equivalent.
char16_t* WideNoticeText(EncodingIndex encoding, const uint8_t* bytes, uint32_t count, int32_t* inexact) {
  int32_t thisInexact = 0;
  // The first call, without a buffer, only measures the text; the second one below fills the
  // buffer made to that measure.
  const int wide = count ? EncodingToWide(encoding, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(count),
                                          nullptr, &thisInexact)
                         : 0;
  // Bytes that convert to nothing give an empty text and count as inexact, so the loss is reported
  // and the notice can still be used.
  if (count && wide <= 0) thisInexact = 1;
  // The extra zeroed unit ends the string, also when nothing was converted.
  auto* text = static_cast<char16_t*>(std::calloc(size_t(std::max(wide, 0)) + 1, sizeof(char16_t)));
  if (!text) return nullptr;
  if (wide > 0) {
    char16_t* into = text;
    EncodingToWide(encoding, wide, reinterpret_cast<const char*>(bytes), static_cast<int>(count), &into, nullptr);
  }
  // The flag is raised but not lowered here, so a caller can gather it over several texts.
  if (thisInexact) *inexact = 1;
  return text;
}

// Allocates an item array of the capacity (none for 0).
bool MakeItemArray(SketchDocument* document, int32_t kind, uint32_t capacity, size_t elementSize) {
  DocumentItems& items = document->items[kind];
  // The old array is overwritten without being freed, so it must be gone already;
  // SniffDocumentHeader clears the arrays before it makes new ones. The count stays 0: the
  // capacity is only room for items added later.
  items = DocumentItems{nullptr, 0, 0};
  if (capacity == 0) return true;
  items.elements = EngineAlloc(capacity * elementSize, AllocZeroFill);
  if (!items.elements) return false;
  items.capacity = static_cast<int32_t>(capacity);
  return true;
}

void ClearDocumentArrays(SketchDocument* document) {
  for (int32_t kind = kDocumentPages; kind < kDocumentItemKindCount; ++kind) FreeDocumentItems(document, kind);
}

// Reads record 903 closing a section. The end of the data counts as 903 after a section that was read with
// objects left out or skipped (12 or 14).
ResultCode ReadSectionEnd(StreamHandle stream, ResultCode result) {
  uint32_t tag = 0;
  ResultCode code = SkipRecord(stream, &tag);
  if (code == kResultEndOfData && (result == kResultSectionsSkipped || result == kResultUnrecognisedObject))
    return kResultOk;
  if (code != kResultOk) return AsDamage(code);
  return tag == DocumentTag::kSectionEnd ? kResultOk : kResultDocumentDamaged;
}

// True when the stream has met the end of its data or stands at it.
bool AtEndOfData(StreamHandle stream) {
  // Two tests are needed: a read may already have failed at the end, or the last record may have
  // ended exactly there with no read tried since. A size of 0 counts as unknown.
  if (PeekStreamError(stream) == kResultEndOfData) return true;
  uint32_t position = 0, size = 0;
  TellStream(stream, &position);
  return GetStreamSize(stream, &size) == kResultOk && size != 0 && position >= size;
}

}  // namespace

const DocumentFileLinkOps& DocumentFileLinks() { return gLinks.Active(); }
DocumentFileLinkOps InstallDocumentFileLinkOps(const DocumentFileLinkOps& ops) { return gLinks.Install(ops); }
const DocumentFileLinkOps& InstalledDocumentFileLinkOps() { return gLinks.Given(); }

// --- writing ---

ResultCode WriteVersionNotice(const VersionNotice& notice, StreamHandle stream, EncodingIndex encoding) {
  // The fixed part holds the kind at 0, the two versions at 2 and 4 and the three actions at 6, 8
  // and 10. Bytes 12 to 15 stay zero.
  std::vector<uint8_t> payload(kNoticeFixedSize, 0);
  PutLE16(payload.data(), notice.kind);
  PutLE16(payload.data() + 2, notice.fullVersion);
  PutLE16(payload.data() + 4, notice.atAllVersion);
  for (int i = 0; i < 3; ++i) PutLE16(payload.data() + 6 + 2 * i, notice.actions[i]);
  int32_t inexact = 0;
  for (const char16_t* text : notice.texts) {
    // At most 256 units of a text are taken, counted before encoding; a null pointer is written as
    // an empty text.
    int length = 0;
    while (text && text[length] && length < kNoticeTextLimit) ++length;
    char* bytes = nullptr;
    const int count = length ? WideToEncoding(encoding, 0, text, length, &bytes, &inexact) : 0;
    if (length && count <= 0) {
      std::free(bytes);
      return kResultOutOfMemory;
    }
    const size_t at = payload.size();
    // Five encoded bytes take (5 + 4) & ~1 = 8: the count in 2, the text in 5 and one zero. An
    // empty text takes 4, the size kSmallestSection reckons with. NoticeText steps by the same
    // formula, so the two must change together.
    payload.resize(at + ((static_cast<size_t>(count) + 4) & ~size_t{1}), 0);
    // The place is kept as an offset and data() is asked again, because the resize may have moved
    // the buffer.
    PutLE16(payload.data() + at, static_cast<uint32_t>(count));
    if (count) std::memcpy(payload.data() + at + 2, bytes, static_cast<size_t>(count));
    std::free(bytes);
  }
  ResultCode result =
      WriteRecord(stream, static_cast<uint32_t>(payload.size()), DocumentTag::kVersionNotice, payload.data());
  // Characters the encoding cannot hold do not stop the notice: it is written first and the loss
  // is then added to the result.
  AccumulateResult(result, inexact ? kResultInexactText : kResultOk);
  return result;
}

ResultCode WriteDocumentHeader(const SketchDocument* document, int32_t format, StreamHandle stream,
                               uint32_t toolCount) {
  if (format < kSaveOlderEdition || format > kSaveCurrent) return kResultFailed;
  uint16_t words[kDocumentHeaderWords] = {};
  words[kWordFormatVersion] = VersionByte(format);
  // Without a document the header describes a file of one page, with no menus and a zero window
  // size.
  const int32_t pages = document ? DocumentPageCount(document) : 1;
  words[kWordPageCount] = static_cast<uint16_t>(pages);
  words[kWordToolCount] = static_cast<uint16_t>(format == kSaveOlderEdition ? 0 : toolCount);
  words[kWordMenuCount] = static_cast<uint16_t>(format == kSaveCurrent && document ? MenuBlockCount(document) : 0);
  words[kWordReservedCount] = 0;
  // SniffDocumentHeader refuses a file whose minimum reader is above its own format version, so
  // this word decides which programs may open the file at all.
  words[kWordMinimumReader] = format == kSaveOlderEdition ? 1 : 4;
  if (document) {
    words[kWordPageTabs] = static_cast<uint16_t>(document->showPageTabs);
    const int32_t front = FrontPageIndex(document);
    // A missing front page is stored as 0, the first page, because the word has no value for
    // "none".
    words[kWordFrontPage] = static_cast<uint16_t>(pages > 0 && front != -1 ? front : 0);
    words[kWordWindowWidth] = static_cast<uint16_t>(document->windowWidth);
    words[kWordWindowHeight] = static_cast<uint16_t>(document->windowHeight);
  }
  words[kWordEncoding] = static_cast<uint16_t>(SaveEncoding(format));
  // The last term counts the picture section: 3 pages, 2 tools and 1 menu in a format above
  // version 4 give 3 + 2 + 1 + 0 + 1 = 7. WriteSketchDocument writes that section for
  // kSaveCurrent, so its test and this one must agree, or the reader would expect a wrong number
  // of sections.
  words[kWordSectionCount] =
      static_cast<uint16_t>(words[kWordPageCount] + words[kWordToolCount] + words[kWordMenuCount] +
                            words[kWordReservedCount] + (words[kWordFormatVersion] > 4 ? 1 : 0));
  uint8_t payload[kDocumentHeaderSize];
  for (uint32_t i = 0; i < kDocumentHeaderWords; ++i) PutLE16(payload + 2 * i, words[i]);
  // The four tag bytes stand before the first record and have no record header, so a reader can
  // tell the file kind before it parses records.
  ResultCode result = StreamWrite(stream, sizeof kDocumentTag, kDocumentTag);
  if (!AccumulateResult(result, WriteRecord(stream, sizeof payload, DocumentTag::kHeader, payload))) return result;
  return result;
}

ResultCode ApplyToSketchPictures(Sketch* sketch, StreamHandle stream) {
  ResultCode result = kResultOk;
  // A null sketch counts as one without pictures.
  if (!sketch) return result;
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    if (object->classIndex != ObjClass::kPicture) continue;
    if (!AccumulateResult(result, DocumentFileLinks().WritePictureOnce(object, stream))) return result;
  }
  return result;
}

ResultCode WritePictureSection(StreamHandle stream, SketchDocument* document) {
  const uint16_t version = static_cast<uint16_t>(SectionFormatVersion(kSaveCurrent, kSectionPictures, 1));
  NoticeTexts notice(kSectionPictures, version, version, kNoticeAsCopy, kNoticeAsCopy, kNoticeNothingFurther,
                     kPictureUnknownText, kPictureTooOldText, kPicturePartlyText);
  ResultCode result = WriteVersionNotice(notice.notice, stream, SaveEncoding(kSaveCurrent));
  // Two empty records bracket the pictures. ReadPictureSection demands the first one and reads
  // until it meets the second.
  if (!AccumulateResult(result, WriteRecord(stream, 0, DocumentTag::kPictureTableStart, nullptr))) return result;
  for (int32_t i = 0; i < DocumentPageCount(document); ++i) {
    if (!AccumulateResult(result, ApplyToSketchPictures(DocumentPage(document, i), stream))) return result;
  }
  if (ToolList* list = DocumentToolList(document)) {
    for (uint32_t i = 0; i < list->count; ++i) {
      ToolListEntry& entry = ToolListItems(list)[i];
      // WriteSketchDocument has already refused documents with such a tool; the test here covers a
      // direct call.
      if (!entry.tool) return kResultToolUnavailable;
      // The count is raised while the tool's sketch is in use and lowered before the result is
      // looked at, so the early return cannot leave it raised.
      ++entry.useCount;
      const ResultCode code = ApplyToSketchPictures(entry.tool, stream);
      --entry.useCount;
      if (!AccumulateResult(result, code)) return result;
    }
  }
  if (!AccumulateResult(result, WriteRecord(stream, 0, DocumentTag::kPictureTableEnd, nullptr))) return result;
  AccumulateResult(result, WriteSectionEnd(stream));
  return result;
}

ResultCode WritePageSection(StreamHandle stream, Sketch* page, int singlePage, int32_t format,
                            DelayedProgress* progress) {
  const uint16_t version = static_cast<uint16_t>(SectionFormatVersion(format, kSectionPage, 1));
  // A reader that cannot read a lone page refuses the file, because skipping the page would leave
  // nothing to open. In a larger document it skips the page and opens the rest as a copy.
  const uint16_t action = singlePage ? kNoticeRefuse : kNoticeAsCopy;
  NoticeTexts notice(kSectionPage, version, version, action, action, kNoticePartlyAsCopy, -1, kPageTooOldText,
                     kPagePartlyText);
  ResultCode result = WriteVersionNotice(notice.notice, stream, SaveEncoding(format));
  if (!AccumulateResult(result, WriteSketchBody(stream, page, 1, format == kSaveCurrent, format, progress)))
    return result;
  AccumulateResult(result, WriteSectionEnd(stream));
  return result;
}

ResultCode WriteToolSection(StreamHandle stream, Sketch* tool, int32_t format, DelayedProgress* progress) {
  // Refused before the notice is written, so the stream holds no half section.
  if (!tool) return kResultToolUnavailable;
  // The full and the at-all version are asked for separately. A reader whose version lies between
  // them still reads the tool, and the third action and text then apply.
  NoticeTexts notice(kSectionTool, static_cast<uint16_t>(SectionFormatVersion(format, kSectionTool, 1)),
                     static_cast<uint16_t>(SectionFormatVersion(format, kSectionTool, 0)), kNoticeAsCopy, kNoticeAsCopy,
                     kNoticeNothingFurther, -1, kToolTooOldText, kToolPartlyText);
  ResultCode result = WriteVersionNotice(notice.notice, stream, SaveEncoding(format));
  if (!AccumulateResult(result, WriteSketchBody(stream, tool, 0, 0, format, progress))) return result;
  AccumulateResult(result, WriteSectionEnd(stream));
  return result;
}

ResultCode WriteMenuSection(StreamHandle stream, const uint8_t* bytes, uint32_t size) {
  const uint16_t version = static_cast<uint16_t>(SectionFormatVersion(kSaveCurrent, kSectionMenu, 1));
  NoticeTexts notice(kSectionMenu, version, version, kNoticeNothingFurther, kNoticeAsCopy, kNoticeNothingFurther,
                     kMenuUnknownText, kMenuTooOldText, kMenuPartlyText);
  ResultCode result = WriteVersionNotice(notice.notice, stream, SaveEncoding(kSaveCurrent));
  // The menu block goes out byte for byte as the document holds it, followed by an empty end
  // record; ReadMenuSection accepts just this order.
  if (!AccumulateResult(result, WriteRecord(stream, size, DocumentTag::kMenuBytes, bytes))) return result;
  if (!AccumulateResult(result, WriteRecord(stream, 0, DocumentTag::kMenuEnd, nullptr))) return result;
  AccumulateResult(result, WriteSectionEnd(stream));
  return result;
}

ResultCode WriteSketchDocument(StreamHandle stream, SketchDocument* document, int32_t format) {
  if (!document || format < kSaveOlderEdition || format > kSaveCurrent) return kResultFailed;
  ToolList* list = DocumentToolList(document);
  // ToolCount looks at the same list, so a count above 0 also means that list is not null in the
  // loops below.
  const uint32_t toolCount = format != kSaveOlderEdition ? ToolCount(document) : 0;
  // Every tool written needs its sketch: an unavailable one stops the save before anything is written.
  for (uint32_t i = 0; i < toolCount; ++i)
    if (!ToolListItems(list)[i].tool) return kResultToolUnavailable;
  if (document == ActiveDocument()) InteractionServices().MarkCommandsDirty(kSaveCommandCategory);

  const int32_t pages = DocumentPageCount(document);
  const uint32_t menus = MenuBlockCount(document);
  // Judged by what the document holds, not by what the format writes: a page with tools beside it
  // is not single even when the older edition leaves those tools out.
  const int singlePage =
      pages == 1 && ToolCount(document) == 0 && menus == 0 && document->items[kDocumentReserved].count == 0;
  // The older edition begins with a conversion loss, so a save in that format does not end as
  // kResultOk and the document keeps its modified mark.
  ResultCode result = format == kSaveOlderEdition ? kResultConversionLoss : kResultOk;
  const DocumentFileLinkOps& links = DocumentFileLinks();
  links.BeginPictureSaveList();
  DelayedProgressScope progress(kProgressSaving, 0, 0);
  auto report = [&] {
    uint32_t position = 0;
    TellStream(stream, &position);
    progress.Update(static_cast<int32_t>(position / 16));
  };
  // The steps run in a lambda so that a return on failure leaves only the writing: the end record,
  // the stream check and EndPictureSaveList below are still reached.
  [&] {
    if (!AccumulateResult(result, WriteDocumentHeader(document, format, stream, toolCount))) return;
    if (format == kSaveCurrent && !AccumulateResult(result, WritePictureSection(stream, document))) return;
    for (int32_t i = 0; i < pages; ++i) {
      Sketch* page = DocumentPage(document, i);
      report();
      // Called with 1 before a page is written; ReadSketchDocument makes the matching call with 0
      // after all pages are in.
      links.RemapLinkButtonPages(page, 1);
      if (!AccumulateResult(result, WritePageSection(stream, page, singlePage, format, progress.record()))) return;
    }
    for (uint32_t i = 0; i < toolCount; ++i) {
      ToolListEntry& entry = ToolListItems(list)[i];
      report();
      ++entry.useCount;
      const ResultCode code = WriteToolSection(stream, entry.tool, format, progress.record());
      --entry.useCount;
      if (!AccumulateResult(result, code)) return;
      // The new and changed marks go only after the tool's section was written, so a tool whose
      // write failed keeps them.
      entry.flags &= static_cast<uint8_t>(~(kToolEntryNew | kToolEntryChanged));
    }
    if (format == kSaveCurrent) {
      const auto* blocks = static_cast<const DocumentMenu*>(document->items[kDocumentMenus].elements);
      for (int32_t i = 0; blocks && i < document->items[kDocumentMenus].count; ++i) {
        // Empty slots are passed over just as MenuBlockCount passes over them, which keeps the
        // header's menu count right.
        if (!blocks[i].bytes) continue;
        if (!AccumulateResult(result, WriteMenuSection(stream, blocks[i].bytes, blocks[i].size))) return;
      }
    }
  }();
  if (!IsFailure(result)) {
    WriteRecord(stream, 0, DocumentTag::kDocumentEnd, nullptr);
    // A write that failed anywhere sticks to the stream: the save is not clean while it is pending.
    const ResultCode pending = PeekStreamError(stream);
    // An end of data or a closed stream is no failed write, so neither of them spoils the result.
    if (pending != kResultEndOfData && pending != kResultStreamClosed) AccumulateResult(result, pending);
    // A save with any loss or warning keeps the modified mark, since the file then does not hold
    // all the document has.
    if (result == kResultOk) SetDocumentModified(document, 0);
  }
  links.EndPictureSaveList();
  // The reader uses the same inner code for inexact text, so each side gives its callers a code of
  // its own: here for saving, in OpenDocumentFromStream for opening.
  return result == kResultInexactText ? kResultTextNotSaveable : result;
}

// --- reading ---

EncodingIndex ScanCreatorPlatform(StreamHandle stream) {
  uint32_t start = 0;
  TellStream(stream, &start);
  // Stays 0 when there is no creator record, when its text names neither platform or when a record
  // cannot be read.
  EncodingIndex found = 0;
  for (;;) {
    uint32_t tag = 0, length = 0, padded = 0;
    if (ReadRecordHeader(stream, &tag, &length, &padded) != kResultOk) break;
    if (tag == BodyTag::kCreator) {
      uint8_t* payload = nullptr;
      if (ReadRecordPayload(stream, padded, &payload) != kResultOk || !payload) break;
      std::string text(reinterpret_cast<const char*>(payload), length);
      // Only ASCII letters are raised, so the marks are found in either case whatever encoding the
      // rest of the text has.
      for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      // The Macintosh mark is looked for first and wins when both are present.
      if (text.find("_M_") != std::string::npos) {
        found = kEncodingMacRoman;
      } else if (text.find("_W_") != std::string::npos) {
        found = kEncodingWindowsLatin;
      }
      // The first creator record settles it, even if it holds neither mark.
      break;
    }
    uint32_t position = 0, size = 0;
    TellStream(stream, &position);
    if (GetStreamSize(stream, &size) != kResultOk || uint64_t{position} + padded > size) break;
    if (SeekStream(stream, padded, kSeekRelative) != kResultOk) break;
  }
  // The scan is a look ahead: each way out of the loop comes here, so the sections are read from
  // where the header ended.
  SeekStream(stream, start, kSeekAbsolute);
  return found;
}

ResultCode SniffDocumentHeader(SketchDocument* document, StreamHandle stream, uint32_t* sectionCount,
                               FormatSettings* settings, int32_t* frontPage) {
  *sectionCount = 0;
  *settings = FormatSettings{};
  *frontPage = -1;
  // A null document is allowed and turns the call into a probe that only fills the three results.
  if (document) ClearDocumentArrays(document);
  char tag[4] = {};
  if (ResultCode code = StreamRead(stream, sizeof tag, tag)) return AsDamage(code);
  if (std::memcmp(tag, kOlderScriptTag, 4) == 0) {
    *sectionCount = 1;
    return kResultOlderScript;
  }
  // The older-format documents have no reader in this program.
  // The older formats hold one page, read by the older-format reader from the start of the file.
  auto older = [&](EncodingIndex encoding) {
    *sectionCount = 1;
    // The older layouts name no encoding of their own, so it follows from how the file was
    // recognised: Windows Latin for the tagged one, Macintosh Roman for the untagged one.
    settings->encodingIndex = static_cast<uint32_t>(encoding);
    if (document && !MakeItemArray(document, kDocumentPages, 1, sizeof(Sketch*))) return kResultOutOfMemory;
    return kResultOlderFormat;
  };
  if (std::memcmp(tag, kOlderDocumentTag, 4) == 0) return older(kEncodingWindowsLatin);
  if (std::memcmp(tag, kDocumentTag, 4) != 0) {
    const uint32_t word = uint32_t{uint8_t(tag[0])} | uint32_t{uint8_t(tag[1])} << 8 | uint32_t{uint8_t(tag[2])} << 16 |
                          uint32_t{uint8_t(tag[3])} << 24;
    // The mask demands that the first two bytes are zero and the top two bits of the third are
    // clear; the fourth is free. Bytes 00 00 05 00 give 0x00050000 and pass, while a file that
    // begins with text fails on its first letter.
    if (word & kUntaggedMask) return kResultNotDocument;
    uint8_t version[2] = {};
    if (ResultCode code = StreamRead(stream, sizeof version, version)) return AsDamage(code);
    // The version is big-endian, unlike the other numbers here: bytes 00 0B give 11, within the
    // accepted range of 10 to 12.
    const uint32_t number = uint32_t{version[0]} << 8 | version[1];
    if (number < kFirstOlderVersion) return kResultVeryOldVersion;
    if (number > kLastOlderVersion) return kResultOtherVersion;
    return older(kEncodingMacRoman);
  }

  uint8_t payload[kDocumentHeaderSize] = {};
  uint32_t recordTag = 0;
  ResultCode code = ReadRecordInto(stream, payload, sizeof payload, &recordTag);
  if (IsFailure(code)) return AsDamage(code);
  if (recordTag != DocumentTag::kHeader) return kResultOtherVersion;
  // A shorter header is accepted with its missing words 0; a longer one warns.
  ResultCode result = code == kResultRecordLong ? kResultRecordLong : kResultOk;
  uint16_t words[kDocumentHeaderWords];
  for (uint32_t i = 0; i < kDocumentHeaderWords; ++i) words[i] = LE16(payload + 2 * i);
  // The version also decides how sections are counted. From 5 on the header's own count is used
  // unless it is 0; otherwise the four item counts are added, so 3 pages, 2 tools and 1 menu give
  // 6.
  const uint32_t version = words[kWordFormatVersion];
  // What refuses a file is the reader it demands, not its version: a newer file that still admits
  // this reader is opened with a warning.
  if (words[kWordMinimumReader] > kDocumentFormatVersion) return kResultOtherVersion;
  if (version > kDocumentFormatVersion) AccumulateResult(result, kResultRecordLong);
  if (version < 4) AccumulateResult(result, kResultOlderWriter);
  *sectionCount =
      version >= 5 && words[kWordSectionCount] != 0
          ? words[kWordSectionCount]
          : uint32_t{words[kWordPageCount]} + words[kWordToolCount] + words[kWordMenuCount] + words[kWordReservedCount];
  settings->formatVersion = version;
  settings->sectionVersion = version;
  settings->encodingIndex = words[kWordEncoding];
  // A front page outside the page count leaves -1, which the caller takes as none given.
  if (words[kWordFrontPage] < words[kWordPageCount]) *frontPage = words[kWordFrontPage];
  if (!document) return result;

  // The counts only size the arrays: never beyond what the rest of the file could hold.
  uint32_t position = 0, size = 0;
  TellStream(stream, &position);
  GetStreamSize(stream, &size);
  // A header may claim up to 65535 items of a kind, but the arrays get no more room than the
  // remaining bytes could fill. When the size is unknown the room is 0 and no array is made in
  // advance.
  const uint32_t room = size > position ? (size - position) / kSmallestSection : 0;
  auto capacity = [&](HeaderWord word) { return std::min<uint32_t>(words[word], room); };
  if (!MakeItemArray(document, kDocumentPages, capacity(kWordPageCount), sizeof(Sketch*)) ||
      !MakeItemArray(document, kDocumentMenus, capacity(kWordMenuCount), sizeof(DocumentMenu)) ||
      !MakeItemArray(document, kDocumentReserved, capacity(kWordReservedCount), sizeof(uint32_t))) {
    // Arrays made before the one that failed are given back, so the document holds none of them on
    // this return.
    ClearDocumentArrays(document);
    return kResultOutOfMemory;
  }
  // Tools live in a list object of their own, stored directly as the elements of their slot.
  // Without tools in the header no list is made, and ToolCount then answers 0.
  if (const uint32_t tools = capacity(kWordToolCount)) {
    ToolList* list = NewToolList(tools, document);
    if (!list) {
      ClearDocumentArrays(document);
      return kResultOutOfMemory;
    }
    document->items[kDocumentTools].elements = list;
  }
  document->showPageTabs = words[kWordPageTabs];
  // Files below version 2 have no window size here; ReadSketchDocument takes it from the first
  // page instead.
  if (version >= 2) {
    // The word is read as signed, so 0xFFFF becomes -1 and is raised to the smallest window like
    // any other value that is too small.
    document->windowWidth = std::max(static_cast<int16_t>(words[kWordWindowWidth]), kSmallestDocumentWindow);
    document->windowHeight = std::max(static_cast<int16_t>(words[kWordWindowHeight]), kSmallestDocumentWindow);
  }
  return result;
}

ResultCode SkipToSectionEnd(StreamHandle stream) {
  ResultCode result = kResultOk;
  for (;;) {
    uint32_t start = 0, tag = 0;
    TellStream(stream, &start);
    if (!AccumulateResult(result, SkipRecord(stream, &tag))) return result;
    if (tag == DocumentTag::kSectionEnd) {
      // Goes back to the start of the end record so that it is still unread: the caller steps over
      // it, by ReadSectionEnd or by a SkipRecord of its own.
      AccumulateResult(result, SeekStream(stream, start, kSeekAbsolute));
      return result;
    }
  }
}

ResultCode ReadVersionNotice(StreamHandle stream, FormatSettings* settings, NoticeVerdict* verdict) {
  *verdict = NoticeVerdict{};
  uint32_t tag = 0, length = 0;
  uint8_t* data = nullptr;
  // The data ends where a section the header counts should start: the file was cut short.
  if (AtEndOfData(stream)) return kResultDocumentDamaged;
  ResultCode code = ReadRecord(stream, &tag, &length, &data);
  if (code != kResultOk) return AsDamage(code);
  // The minimum length also keeps the fixed fields read below within the payload.
  if (tag != DocumentTag::kVersionNotice || length < kNoticeFixedSize) return kResultDocumentDamaged;
  const std::vector<uint8_t> payload(data, data + length);
  const uint32_t kind = LE16(payload.data());
  const uint32_t full = LE16(payload.data() + 2);
  const uint32_t atAll = LE16(payload.data() + 4);
  const uint16_t actions[3] = {LE16(payload.data() + 6), LE16(payload.data() + 8), LE16(payload.data() + 10)};
  const uint8_t* texts[3] = {};
  uint32_t counts[3] = {};
  uint32_t offset = kNoticeFixedSize;
  for (int i = 0; i < 3; ++i) {
    // A notice without texts has them empty; a text that runs past the record is damage.
    if (offset >= length) break;
    if (!NoticeText(payload.data(), length, &offset, &texts[i], &counts[i])) return kResultDocumentDamaged;
  }
  // Kind and version are handed out before the versions are judged, so the caller has them for a
  // skipped section as well.
  verdict->kind = kind;
  verdict->fullVersion = full;

  const uint32_t ours = kind <= kLastSectionKind ? kSectionVersions[kind] : 0;
  ResultCode result = kResultOk;
  // Picks which of the writer's three actions applies: 0 for an unknown kind, 1 when this reader
  // is too old, 2 when it can read only part, -1 when it reads all. For kind 1, read here at
  // version 4, an at-all version of 5 picks 1, at-all 4 with full 5 picks 2, and 4 with 4 picks
  // none.
  int chosen = -1;
  if (ours == 0) {
    chosen = 0;
    result = kResultSectionsSkipped;
  } else if (atAll > ours) {
    chosen = 1;
    // Kind 0 is the document itself, which cannot be skipped like a section, so being too old for
    // it refuses the file whatever the action says.
    result = actions[1] == kNoticeRefuse || kind == 0 ? kResultOtherVersion : kResultSectionsSkipped;
  } else if (full > ours) {
    chosen = 2;
  }
  uint16_t action = chosen >= 0 ? actions[chosen] : uint16_t{kNoticeRead};
  // An action number this reader does not know is taken as a refusal, even if the section could
  // have been read in part.
  if (action > 5) {
    action = kNoticeRefuse;
    result = kResultOtherVersion;
  }
  verdict->action = action;

  const EncodingIndex encoding = static_cast<EncodingIndex>(settings->encodingIndex);
  int32_t inexact = 0;
  // All three texts are converted although at most one is kept, so inexact characters in any of
  // them are noticed.
  for (int i = 0; i < 3; ++i) {
    char16_t* text = WideNoticeText(encoding, texts[i], counts[i], &inexact);
    if (!text) return kResultOutOfMemory;
    if (i == chosen && action >= kNoticeRefuse && action <= kNoticeNothingFurther && text[0]) {
      // The text now belongs to the verdict. The caller frees it with std::free, also when this
      // call goes on to fail on a later text.
      verdict->text = text;
    } else {
      std::free(text);
    }
  }
  if (result != kResultOk) {
    // Skipped through its end record; a file that ends inside it reads on as ended.
    if (SkipToSectionEnd(stream) == kResultOk) {
      uint32_t end = 0;
      // SkipToSectionEnd stops in front of the end record; this steps over it, so the stream
      // stands at the next section's notice.
      SkipRecord(stream, &end);
    }
  } else {
    // Set only for a section that will be read; its reader takes the layout version from here.
    settings->sectionKind = kind;
    settings->sectionVersion = full;
  }
  // Codes are compared as numbers: inexact text replaces a lower result, but does not hide a
  // skipped section or a refusal that ranks above it.
  if (inexact && result < kResultInexactText) result = kResultInexactText;
  return result;
}

ResultCode ReadPageSection(StreamHandle stream, SketchDocument* document, void* hostDocument, int olderFormat,
                           DelayedProgress* progress, const FormatSettings& settings, Sketch** page) {
  *page = nullptr;
  Sketch* sketch = nullptr;
  ResultCode result = kResultOk;
  if (olderFormat) {
    sketch = NewSketch(document);
    if (!sketch) return kResultOutOfMemory;
    sketch->hostDocument = hostDocument;
    result = OpenOlderFormatDocument(stream, sketch, document, progress);
    // What was read before a failure stays with the page; a file whose header is refused gives none.
    if (IsFailure(result) && !sketch->firstObject) {
      DestroySketch(sketch);
      return result;
    }
  } else {
    result = ReadSketchBody(settings, stream, document, hostDocument, &sketch, 0, progress);
  }
  // A result other than kResultOk can come together with a sketch. The part that was read is then
  // still attached and the result is returned beside it.
  if (!sketch) return result;
  if (ResultCode code = AttachDocumentItem(kDocumentPages, sketch, document, hostDocument)) {
    // The document did not take the sketch, so it still belongs to this call and is destroyed
    // here.
    DestroySketch(sketch);
    return code;
  }
  sketch->document = document;
  *page = sketch;
  return result;
}

ResultCode ReadMenuSection(StreamHandle stream, SketchDocument* document) {
  uint32_t tag = 0, length = 0;
  uint8_t* payload = nullptr;
  ResultCode code = ReadRecord(stream, &tag, &length, &payload);
  if (code != kResultOk) return AsDamage(code);
  if (tag != DocumentTag::kMenuBytes) return kResultDocumentDamaged;
  if (ResultCode added = AddDocumentMenu(document, payload, length)) return added;
  // The block is already with the document when its closing record is checked, so a failure here
  // does not take the menu out again.
  code = SkipRecord(stream, &tag);
  if (code != kResultOk) return AsDamage(code);
  return tag == DocumentTag::kMenuEnd ? kResultOk : kResultDocumentDamaged;
}

ResultCode ReadPictureSection(StreamHandle stream) {
  uint32_t tag = 0;
  ResultCode code = SkipRecord(stream, &tag);
  if (code != kResultOk) return AsDamage(code);
  if (tag != DocumentTag::kPictureTableStart) return kResultDocumentDamaged;
  ResultCode result = kResultOk;
  uint32_t size = 0;
  GetStreamSize(stream, &size);
  for (;;) {
    uint32_t length = 0, padded = 0, position = 0;
    if (ReadRecordHeader(stream, &tag, &length, &padded) != kResultOk) return kResultDocumentDamaged;
    TellStream(stream, &position);
    // Where the record ends is known from its header; reading goes on there whatever its reader did.
    const uint64_t end = uint64_t{position} + padded;
    if (end > size) return kResultDocumentDamaged;
    // Records with another tag between the two marks are stepped over without complaint. For a
    // picture, a warning lets the loop go on and a failure ends it.
    if (tag == DocumentTag::kPicture &&
        !AccumulateResult(result, DocumentFileLinks().ReadPictureRecordIntoTable(stream, length)))
      return AsDamage(result);
    if (SeekStream(stream, static_cast<int64_t>(end), kSeekAbsolute) != kResultOk) return kResultDocumentDamaged;
    // Tested after the seek, so the stream has passed the closing mark and stands at the section's
    // end record, which ReadSectionEnd expects.
    if (tag == DocumentTag::kPictureTableEnd) return result;
  }
}

ResultCode ReadSketchDocument(StreamHandle stream, SketchDocument* document, int* copy, void* hostDocument,
                              char16_t** noticeText, int toolsOnly) {
  int localCopy = 0;
  // A caller that does not want the copy flag may pass null; the code below can then write through
  // the pointer without testing it.
  if (!copy) copy = &localCopy;
  *copy = 0;
  if (noticeText) *noticeText = nullptr;
  if (!document) return kResultFailed;
  const DocumentFileLinkOps& links = DocumentFileLinks();
  links.BeginPictureSaveList();

  uint32_t sections = 0;
  FormatSettings settings{};
  int32_t front = -1;
  ResultCode result = SniffDocumentHeader(document, stream, &sections, &settings, &front);
  if (result == kResultOlderScript && !toolsOnly) result = kResultScriptNotReadable;
  // An older-format document holds no tools: a tools-only read ends with the sniffer's result.
  const bool olderFormat = result == kResultOlderFormat && !toolsOnly;
  // These are the results a readable document can give at this point. All others end the call
  // here, with the picture list closed first.
  if (result != kResultOk && result != kResultRecordLong && result != kResultOlderWriter && !olderFormat) {
    links.EndPictureSaveList();
    return result;
  }

  EncodingIndex encoding = static_cast<EncodingIndex>(settings.encodingIndex);
  // The encoding is settled in steps: the header's word, then the creator record when that word is
  // 0, then the user's preference for formats below 5, which overrides both. One that is out of
  // range or not installed gives way to the default and counts as inexact text.
  if (encoding == 0 && !olderFormat) encoding = ScanCreatorPlatform(stream);
  const PreferencesRecord& preferences = LivePreferences();
  if (settings.formatVersion < 5 && preferences.useOlderDocumentEncoding) encoding = preferences.olderDocumentEncoding;
  if (encoding < 0 || encoding >= kEncodingCount || !Host().IsCodePageInstalled(encoding)) {
    AccumulateResult(result, kResultInexactText);
    encoding = DefaultEncodingIndex();
  }
  settings.encodingIndex = static_cast<uint32_t>(encoding);

  // The stream position on a scale of 16 bytes; the loop does not stop for the window's Cancel.
  std::optional<DelayedProgressScope> progress;
  uint32_t streamSize = 0;
  if (GetStreamSize(stream, &streamSize) == kResultOk && streamSize != 0)
    progress.emplace(toolsOnly ? kProgressPreparingTools : kProgressOpening, static_cast<int32_t>(streamSize / 16), 0);
  auto report = [&] {
    if (!progress) return;
    uint32_t position = 0;
    TellStream(stream, &position);
    progress->Update(static_cast<int32_t>(position / 16));
  };

  if (olderFormat) {
    // One page without notice or end records, always opened as a copy.
    *copy = 1;
    SetDocumentModified(document, 1);
    report();
    Sketch* page = nullptr;
    AccumulateResult(result, ReadPageSection(stream, document, hostDocument, 1, progress ? progress->record() : nullptr,
                                             settings, &page));
    // The page was read whole above, so the section loop has nothing left to do.
    sections = 0;
  }

  // One notice text at most reaches the caller. Of all sections, the one with the highest result
  // keeps its text, and on a tie the later section replaces the earlier.
  char16_t* held = nullptr;
  ResultCode heldVerdict = 0;
  for (uint32_t i = 0; i < sections && !IsFailure(result); ++i) {
    report();
    // Each section begins from a fresh copy of the document's settings, so the kind and version of
    // one section do not carry over to the next.
    FormatSettings section = settings;
    NoticeVerdict verdict{};
    const ResultCode noticeResult = ReadVersionNotice(stream, &section, &verdict);
    if (verdict.text) {
      if (!held || noticeResult >= heldVerdict) {
        std::free(held);
        held = verdict.text;
        heldVerdict = noticeResult;
      } else {
        std::free(verdict.text);
      }
    }
    AccumulateResult(result, noticeResult);
    if (verdict.action == kNoticeAsCopy) {
      *copy = 1;
      SetDocumentModified(document, 1);
    }
    // For such a result ReadVersionNotice has already tried to skip the section with its end
    // record, so the loop goes straight to the next notice without ReadSectionEnd.
    if (noticeResult != kResultOk && noticeResult != kResultOlderWriter && noticeResult != kResultInexactText) {
      // Nothing more can come from a file that has ended: the sections left would each say the same.
      if (AtEndOfData(stream)) break;
      continue;
    }
    ResultCode code = kResultOk;
    switch (verdict.kind) {
      case kSectionPage:
        if (toolsOnly) {
          // Stops in front of the end record, which the common ReadSectionEnd below then reads as
          // for a page that was loaded.
          code = SkipToSectionEnd(stream);
          break;
        }
        {
          Sketch* page = nullptr;
          code = ReadPageSection(stream, document, hostDocument, 0, progress ? progress->record() : nullptr, section,
                                 &page);
          if (page && (verdict.action == kNoticePartlyAsCopy || verdict.action == kNoticeAsCopy)) *copy = 1;
          if (page && verdict.action == kNoticePartlyAsCopy) SetSketchName(nullptr, page);
        }
        break;
      case kSectionTool:
        if (section.sectionVersion < kSectionVersions[kSectionTool]) {
          // Tools written in a section version below the current one are not read. The maximum
          // reports them as skipped at least, yet keeps a higher code from the skipping itself.
          code = std::max(SkipToSectionEnd(stream), kResultSectionsSkipped);
          break;
        }
        {
          Sketch* tool = nullptr;
          code = ReadSketchBody(section, stream, document, hostDocument, &tool, 0,
                                progress ? progress->record() : nullptr);
          if (tool) {
            if (ResultCode added = AttachDocumentItem(kDocumentTools, tool, document, hostDocument)) {
              // A tool the document did not take has no other owner, so it is destroyed here.
              DestroySketch(tool);
              code = added;
            }
          }
        }
        break;
      case kSectionMenu:
        code = ReadMenuSection(stream, document);
        break;
      case kSectionPictures:
        code = ReadPictureSection(stream);
        break;
      default:
        break;
    }
    if (!AccumulateResult(result, AsDamage(code))) break;
    // The result so far is passed along because a file that ends after left-out objects may lack
    // its last end record.
    AccumulateResult(result, ReadSectionEnd(stream, result));
  }
  result = AsDamage(result);

  const int32_t pages = DocumentPageCount(document);
  if (!IsFailure(result) && !toolsOnly) {
    // Done only after the loop, when each page that could be read is in the document; a page may
    // refer to one stored after it.
    for (int32_t i = 0; i < pages; ++i) links.RemapLinkButtonPages(DocumentPage(document, i), 0);
    // Tested again against the pages really read, since skipped sections can leave fewer than the
    // header announced.
    if (front > 0 && front < pages) document->frontPage = DocumentPage(document, front);
    if (settings.formatVersion < 2 && pages > 0) {
      // The oldest format keeps the window's size in the first page's start record.
      const Sketch* first = DocumentPage(document, 0);
      const int width = first->windowRect.right - first->windowRect.left;
      const int height = first->windowRect.bottom - first->windowRect.top;
      // The rectangle's size is an int here, so it is limited to the range of the 16-bit field
      // before the cast.
      document->windowWidth = static_cast<int16_t>(std::clamp<int>(width, kSmallestDocumentWindow, INT16_MAX));
      document->windowHeight = static_cast<int16_t>(std::clamp<int>(height, kSmallestDocumentWindow, INT16_MAX));
    }
  }
  links.EndPictureSaveList();
  // This count also takes part in the single-page test of WriteSketchDocument, so it is put back
  // to 0 before the document is handed on.
  document->items[kDocumentReserved].count = 0;

  const uint32_t tools = ToolCount(document);
  const uint32_t menus = static_cast<uint32_t>(document->items[kDocumentMenus].count);
  // Tools alone do not make a document to show; only a tools-only read accepts such a file.
  if (!toolsOnly && !IsFailure(result) && pages == 0 && tools > 0) {
    result = kResultNoSketches;
  } else if (result == kResultOk) {
    // Adding items may have marked the document as changed, so a clean read clears the mark, while
    // any warning below sets it and makes the document a copy.
    SetDocumentModified(document, 0);
  } else if (!IsFailure(result)) {
    *copy = 1;
    SetDocumentModified(document, 1);
    // With nothing read and no text to explain why, the warning would open an empty document, so
    // it becomes a refusal.
    if (!held && pages == 0 && tools == 0 && menus == 0) result = kResultOtherVersion;
  }
  // A text explains only its own section's result. When something else decided the outcome, the
  // text is dropped and the caller has only the code to go by.
  if (held && heldVerdict != result) {
    std::free(held);
    held = nullptr;
  }
  if (noticeText) {
    *noticeText = held;
  } else {
    std::free(held);
  }
  return result;
}

ResultCode OpenDocumentFromStream(StreamHandle stream, SketchDocument** document, int* copy, void* hostDocument,
                                  int toolsOnly, char16_t** noticeText) {
  *document = nullptr;
  if (noticeText) *noticeText = nullptr;
  SketchDocument* made = nullptr;
  if (ResultCode code = NewSketchDocument(hostDocument, &made)) return code;
  ResultCode result = ReadSketchDocument(stream, made, copy, hostDocument, noticeText, toolsOnly);
  // A notice text can come with a failure too, for example when a section refuses the file, so the
  // caller must free it with std::free whatever the result.
  if (IsFailure(result)) {
    DestroySketchDocument(made);
    return result;
  }
  // The window follows the size in the document only when there is a host document to apply it to.
  if (hostDocument) Host().ApplyDocumentWindowSize(hostDocument, made->windowWidth, made->windowHeight);
  *document = made;
  return result == kResultInexactText ? kResultUnrecognisedText : result;
}

// --- files ---

namespace {

// Carries the document and the format through the untyped pointer of SaveFileSafely. It lives on
// the stack of SaveDocumentFile and is needed only during that call.
struct DocumentSave {
  SketchDocument* document;
  int32_t format;
};

ResultCode WriteDocumentToFile(const std::u16string& path, void* data) {
  const auto* save = static_cast<const DocumentSave*>(data);
  StreamHandle stream = kNoStream;
  if (ResultCode code = OpenFileStreamForWrite(&stream, ToLocalPath(path).c_str())) return code;
  ResultCode result = WriteSketchDocument(stream, save->document, save->format);
  // Closing can fail after every write seemed to succeed, so its result counts as part of the
  // save.
  AccumulateResult(result, CloseStream(stream));
  return result;
}

}  // namespace

ResultCode SaveDocumentFile(std::u16string_view path, SketchDocument* document, int32_t format) {
  if (!document) return kResultFailed;
  DocumentSave save{document, format};
  const ResultCode result = SaveFileSafely(path, WriteDocumentToFile, &save);
  // The old file stays when the new one could not be written, closed or put in its place: the document
  // still holds changes no file has.
  if (IsFailure(result)) SetDocumentModified(document, 1);
  return result;
}

ResultCode ReadDocumentFile(std::u16string_view path, SketchDocument** document, int* copy, void* hostDocument,
                            int toolsOnly, char16_t** noticeText) {
  *document = nullptr;
  if (noticeText) *noticeText = nullptr;
  StreamHandle stream = kNoStream;
  if (ResultCode code = OpenFileStreamForRead(&stream, ToLocalPath(path).c_str())) {
    // A failed open may still have given out a handle, which has to be released before leaving.
    if (stream != kNoStream) FreeStream(stream);
    return code;
  }
  const ResultCode result = OpenDocumentFromStream(stream, document, copy, hostDocument, toolsOnly, noticeText);
  // Released whether or not the document opened; the result was taken before, so it is not
  // affected.
  FreeStream(stream);
  return result;
}
