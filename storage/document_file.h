#pragma once
// The document file: the raw tag "VMR4", the header record 900, one section per picture table, page,
// document tool and menu set (each a version notice 902, its records and an end record 903), and the end
// record 901. The writer walks a SketchDocument and hands each page and tool to the sketch-body writer;
// the reader rebuilds a SketchDocument, decides from the version notices which sections it can read and
// returns the worst result met. Every count and length read from a file is checked before use: a damaged
// file opens as far as it can or gives 39, never more than the file's size is allocated.
#include <cstdint>
#include <string_view>

#include "foundation/stream_handles.h"
#include "foundation/text_encodings.h"
#include "model/class_flatten.h"
#include "model/tool_list.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "storage/object_records.h"
#include "storage/sketch_body.h"

struct DelayedProgress;
struct GObj;
struct Sketch;
struct SketchDocument;

namespace DocumentTag {
constexpr uint32_t kHeader = 900;
constexpr uint32_t kDocumentEnd = 901;
constexpr uint32_t kVersionNotice = 902;
constexpr uint32_t kSectionEnd = 903;
constexpr uint32_t kMenuBytes = 1004;
constexpr uint32_t kMenuEnd = 1005;
constexpr uint32_t kPictureTableStart = 1006;
constexpr uint32_t kPictureTableEnd = 1007;
constexpr uint32_t kPicture = 1300;
}  // namespace DocumentTag

// Section kinds beside kSectionPage and kSectionTool.
constexpr uint32_t kSectionMenu = 3;
constexpr uint32_t kSectionReserved = 4;
constexpr uint32_t kSectionPictures = 5;

// The header record: fourteen u16 words.
constexpr uint32_t kDocumentHeaderWords = 14;
constexpr uint32_t kDocumentHeaderSize = 2 * kDocumentHeaderWords;
// The version of the document format this program reads and writes (the highest minimum reader version it
// accepts).
constexpr uint32_t kDocumentFormatVersion = 5;
// Window sizes stored in a file are at least this.
constexpr int16_t kSmallestDocumentWindow = 50;

// Document results (alert codes) beside those of the record and body layers.
constexpr ResultCode kResultOlderFormat = 1;         // "This document was created by a previous version ..."
constexpr ResultCode kResultOlderScript = 2;         // a script of an older edition (tools-only reads)
constexpr ResultCode kResultOlderWriter = 7;         // "... an older version ... that cannot read documents ..."
constexpr ResultCode kResultConversionLoss = 8;      // "... lost on conversion to Lorvessa format ..."
constexpr ResultCode kResultInexactText = 9;         // internal: a read reports it as 10, a save as 11
constexpr ResultCode kResultUnrecognisedText = 10;   // "Some of the text in this document was not in a ..."
constexpr ResultCode kResultTextNotSaveable = 11;    // "Some of the text in this document cannot be saved ..."
constexpr ResultCode kResultNotDocument = 37;        // "That document is not a Velmorand document."
constexpr ResultCode kResultOtherVersion = 38;       // "... comes from a different version ... cannot be read."
constexpr ResultCode kResultDocumentDamaged = 39;    // "That document appears to be damaged, ..."
constexpr ResultCode kResultVeryOldVersion = 41;     // "... created by Version 1 or Version 2 ..."
constexpr ResultCode kResultScriptNotReadable = 42;  // "Scripts from earlier versions ... cannot be opened ..."
constexpr ResultCode kResultNoSketches = 44;         // "That document contains no sketches."

// Reader actions of a version notice.
enum NoticeAction : uint16_t {
  kNoticeRead = 0,
  kNoticeRefuse = 1,
  kNoticePartlyAsCopy = 2,  // read partly, open as a copy; a page loses its name
  kNoticeAsCopy = 3,
  kNoticeNothingFurther = 4,
};

// A version notice in memory: the section kind, the versions a reader needs to read the section fully and
// at all, the actions for an unrecognised kind, a reader too old and a partial read, and the text of each
// case (null or empty for none; at most 256 characters are written).
struct VersionNotice {
  uint16_t kind;
  uint16_t fullVersion;
  uint16_t atAllVersion;
  uint16_t actions[3];
  const char16_t* texts[3];
};

// What ReadVersionNotice decided about a section.
struct NoticeVerdict {
  uint32_t kind;         // the notice's section kind
  uint32_t fullVersion;  // the version needed to read the section fully
  uint16_t action;       // the action chosen (0 to read)
  char16_t* text;        // the text of the chosen action, newly allocated (std::free), or null
};

// The picture pass and the page links of action buttons, which the owners of pictures and of buttons
// install whole; the neutral record writes no picture, skips every picture record (4) and leaves button
// links as they are.
struct DocumentFileLinkOps {
  // Starts the list of picture images already written (or read) in this pass. Neutral: nothing.
  void (*BeginPictureSaveList)();
  // Writes the image of a picture object once per pass. Neutral: 0, nothing written.
  ResultCode (*WritePictureOnce)(GObj* picture, StreamHandle stream);
  // Reads one picture record into the pass's picture table: its header is read, the stream stands at its
  // payload of length bytes; the caller goes on after the record whatever was read. Neutral: 4 (skipped).
  ResultCode (*ReadPictureRecordIntoTable)(StreamHandle stream, uint32_t length);
  // Ends the pass and releases its list. Neutral: nothing.
  void (*EndPictureSaveList)();
  // Converts the targets of the page's link buttons: toIndex 1 page ids to page indices (before a save),
  // 0 indices back to ids (after a read). Neutral: nothing.
  void (*RemapLinkButtonPages)(Sketch* page, int toIndex);
};
const DocumentFileLinkOps& DocumentFileLinks();
DocumentFileLinkOps InstallDocumentFileLinkOps(const DocumentFileLinkOps& ops);
const DocumentFileLinkOps& InstalledDocumentFileLinkOps();
using DocumentFileLinkOpsInstaller = OperationInstaller<DocumentFileLinkOps, InstallDocumentFileLinkOps>;

// --- writing ---

// Writes the whole document in a save format (0, 1 or 2): tag, header, sections, end record. The result is
// the largest code met (at least 8 for format 0; 9 is returned as 11); 20 or more stops the writing. The
// stream's own error is merged before the result is final; a result of 0 clears the modified flag.
ResultCode WriteSketchDocument(StreamHandle stream, SketchDocument* document, int32_t format);
// The raw tag and record 900 (tool count 0 for format 0; a null document writes one page).
ResultCode WriteDocumentHeader(const SketchDocument* document, int32_t format, StreamHandle stream, uint32_t toolCount);
// Record 902 from a notice in memory, its texts in the encoding; an inexact text gives at least 9.
ResultCode WriteVersionNotice(const VersionNotice& notice, StreamHandle stream, EncodingIndex encoding);
// The section steps of the writer.
ResultCode WritePictureSection(StreamHandle stream, SketchDocument* document);
ResultCode WritePageSection(StreamHandle stream, Sketch* page, int singlePage, int32_t format,
                            DelayedProgress* progress = nullptr);
ResultCode WriteToolSection(StreamHandle stream, Sketch* tool, int32_t format, DelayedProgress* progress = nullptr);
ResultCode WriteMenuSection(StreamHandle stream, const uint8_t* bytes, uint32_t size);
// Writes the image of every picture object of a sketch once; the worst result, stopping at 20 or more.
ResultCode ApplyToSketchPictures(Sketch* sketch, StreamHandle stream);

// --- reading ---

// Reads the raw tag and the header. With a document its arrays are cleared and prepared, and its page
// tabs flag and window size set. Outputs: the number of sections, the settings (format version, text
// encoding) and the front page index named by the header (-1 when none).
ResultCode SniffDocumentHeader(SketchDocument* document, StreamHandle stream, uint32_t* sectionCount,
                               FormatSettings* settings, int32_t* frontPage);
// Reads record 902 and compares it with this program's section versions. With a result other than 0, 7 or
// 9 the section has been skipped through its 903. With 0 the settings take the section's kind and version.
ResultCode ReadVersionNotice(StreamHandle stream, FormatSettings* settings, NoticeVerdict* verdict);
// Reads a whole document into an empty document. copy is set when the document must open as a copy;
// noticeText receives a newly allocated text explaining the result (std::free), or null. toolsOnly reads
// only the document tools.
ResultCode ReadSketchDocument(StreamHandle stream, SketchDocument* document, int* copy, void* hostDocument,
                              char16_t** noticeText, int toolsOnly);
// Makes a document linked to hostDocument and reads it. A result of 20 or more destroys the document and
// returns none; otherwise a document with a host has its windows sized (ApplyDocumentWindowSize). A result
// of 9 is returned as 10.
ResultCode OpenDocumentFromStream(StreamHandle stream, SketchDocument** document, int* copy, void* hostDocument,
                                  int toolsOnly, char16_t** noticeText);
// The section steps of the reader.
// A page section; olderFormat reads the whole file as one page of an older format (progress may be null).
ResultCode ReadPageSection(StreamHandle stream, SketchDocument* document, void* hostDocument, int olderFormat,
                           DelayedProgress* progress, const FormatSettings& settings, Sketch** page);
ResultCode ReadMenuSection(StreamHandle stream, SketchDocument* document);
ResultCode ReadPictureSection(StreamHandle stream);
// Reads records up to the next 903, which it leaves for the caller; the worst result, stopping at 20 or more.
ResultCode SkipToSectionEnd(StreamHandle stream);
// The encoding a body names in its first creator record: 2 for the Mac platform, 3 for Windows, 0 when
// none says; the stream returns to where it stood.
EncodingIndex ScanCreatorPlatform(StreamHandle stream);

// --- files ---

// Saves the document to a path in a save format through a temporary file beside it that replaces the old
// file only when the whole document was written and closed: a failing save leaves the old file as it was
// and the document modified. The result as WriteSketchDocument's.
ResultCode SaveDocumentFile(std::u16string_view path, SketchDocument* document, int32_t format);
// Opens a document file and reads it through OpenDocumentFromStream.
ResultCode ReadDocumentFile(std::u16string_view path, SketchDocument** document, int* copy, void* hostDocument,
                            int toolsOnly, char16_t** noticeText);
