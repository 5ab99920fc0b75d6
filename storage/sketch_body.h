#pragma once
// Sketch bodies: the record stream of one sketch, a page (full body, 1000 ... 1001) or a tool or the clipboard
// (partial body, 1002 ... 1003, with its givens). The writer numbers the objects 1 to n in object order and
// drops those the format cannot hold (their children too), rewriting the start record's count; the reader
// is tolerant by code (shorter 39, longer 4, unknown tags skipped) and sizes nothing beyond its input.
#include <cstdint>

#include "foundation/stream_handles.h"
#include "model/class_flatten.h"
#include "platform/result_codes.h"

struct DelayedProgress;
struct Sketch;
struct SketchDocument;

// The save formats: 0 the older edition (version byte 1), 1 the previous version (4), 2 the current (5),
// 3 a web page, 4 an enhanced metafile.
enum SaveFormat : int32_t {
  kSaveOlderEdition = 0,
  kSavePreviousVersion = 1,
  kSaveCurrent = 2,
  kSaveWebPage = 3,
  kSaveMetafile = 4,
};

// Section kinds of a document.
constexpr uint32_t kSectionPage = 1;
constexpr uint32_t kSectionTool = 2;

namespace BodyTag {
constexpr uint32_t kFullStart = 1000;
constexpr uint32_t kFullEnd = 1001;
constexpr uint32_t kPartialStart = 1002;
constexpr uint32_t kPartialEnd = 1003;
constexpr uint32_t kPageName = 1100;
constexpr uint32_t kOlderPageInfo = 1101;
constexpr uint32_t kOlderLabelState = 1200;
constexpr uint32_t kFontFace = 1201;
constexpr uint32_t kTextStyle = 1203;
constexpr uint32_t kGivens = 1204;
constexpr uint32_t kExtraLabelState = 2399;
constexpr uint32_t kLabelStateBase = 2400;
constexpr uint32_t kLastLabelState = 2419;
constexpr uint32_t kLastReservedLabelState = 2490;
constexpr uint32_t kSelection = 9000;
constexpr uint32_t kPageId = 9001;
constexpr uint32_t kColourSlot = 9003;
constexpr uint32_t kCreator = 9004;
constexpr uint32_t kMark = 9005;
constexpr uint32_t kToolText = 9007;
constexpr uint32_t kResolutionBase = 9008;
constexpr uint32_t kCustomTransformation = 9009;
}  // namespace BodyTag

constexpr uint32_t kSketchStartRecordSize = 36;
constexpr uint32_t kLabelStateRecordSize = 6;
constexpr uint32_t kOlderLabelStateRecordSize = 78;
// The creator text of every body.
inline constexpr char kCreatorText[] = "VMR5_w_0984K/Apr 28 2010";
// The mark slot whose object a body records.
constexpr int kBodyMarkSlot = 24;
// The smallest object group a body can hold (an empty header record), which bounds the object table a start
// record's count may ask for.
constexpr uint32_t kSmallestObjectGroup = 20;

// The settings a save format writes with: section kind 0, the format's text encoding, and section version
// and version byte both the format's version byte (1, 4 or 5; 0 for formats without a body).
FormatSettings InitSaveFormatSettings(int32_t format);
// The version written for a section kind: format 0 gives 1 for kinds 0 and 1, format 1 gives 4 for kinds 0
// to 2, format 2 gives {4, 4, 4, 1, 0, 5} by kind (the full version and the at-all version are the same);
// anything else 0.
uint32_t SectionFormatVersion(int32_t format, uint32_t kind, int full);

// Writes the body of a sketch: makes it current, numbers its objects, writes the records and restores the
// previous current sketch; with markSaved and success the sketch's saved undo position becomes its current one.
// A progress record, when given, is told the stream position (on a scale of 16 bytes) before each object.
ResultCode WriteSketchBody(StreamHandle stream, Sketch* sketch, int full, int markSaved, int32_t format,
                           DelayedProgress* progress = nullptr);
// Writes the start record again at the position with the count.
ResultCode RewriteSketchStartRecord(StreamHandle stream, uint32_t position, const Sketch* sketch,
                                    const FormatSettings& settings, int full, uint32_t count);

// Reads one body into a new sketch of the document (which may be null): start record, records, objects,
// givens (partial), end record. A result of 20 or more destroys the half-read sketch and returns none. A
// progress record, when given, is told the stream position (on a scale of 16 bytes) before each object.
ResultCode ReadSketchBody(const FormatSettings& settings, StreamHandle stream, SketchDocument* document,
                          void* hostDocument, Sketch** sketch, int paste, DelayedProgress* progress = nullptr);
