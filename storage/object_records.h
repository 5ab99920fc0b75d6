#pragma once
// Object record groups of a sketch body: header 2000, parents 2002, construction data 2003, class data
// 2300 + class, label 2005, free geometry 2200 + class, selectability 9006 and the end marker 2007, with the
// class hooks before and after. Files carry stable identifiers (ConstraintId, stable genus id, class number)
// and object numbers, never table indexes or pointers.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/stream_handles.h"
#include "foundation/text_style.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "platform/result_codes.h"

struct GObj;

// Result codes of object records.
constexpr ResultCode kResultSectionsSkipped = 14;

// Record tags of a group.
namespace ObjectTag {
constexpr uint32_t kHeader = 2000;
constexpr uint32_t kParents = 2002;
constexpr uint32_t kConstructionData = 2003;
constexpr uint32_t kLabel = 2005;
constexpr uint32_t kOldStyle = 2006;
constexpr uint32_t kEnd = 2007;
constexpr uint32_t kStyleIndex = 2008;
constexpr uint32_t kOlderGeometry = 2199;
constexpr uint32_t kGeometryBase = 2200;
constexpr uint32_t kClassDataBase = 2300;
constexpr uint32_t kNotArrowSelectable = 9006;
}  // namespace ObjectTag

// Sizes of the object header by version byte, and the limit of reference records.
constexpr uint32_t kObjectHeaderSizeV1 = 12;
constexpr uint32_t kObjectHeaderSizeV4 = 16;
constexpr uint32_t kObjectHeaderSizeV5 = 28;
constexpr uint32_t kReferenceRecordLimit = 256 * 1024;
// The record bodies built without a heap buffer.
constexpr uint32_t kBodyScratchSize = 1024;

// What one body keeps while it is written or read: the object numbers (writing), the object table (reading:
// entry i the object numbered i, null when it was not made; entry 0 unused), the face and style tables and
// the scratch buffer.
struct FlattenBodyTables {
  std::unordered_map<const GObj*, uint32_t> numbers;
  std::vector<GObj*> objects;
  uint32_t made = 0;  // objects read into the table
  // A tool's body (reading): its givens are free point objects that stand for a given of any genus.
  bool toolBody = false;
  // The body's text styles: the faces (font words) and the distinct styles the objects use, and each written
  // object's entry in the style table.
  std::vector<int16_t> faces;
  std::vector<TextStyle> styles;
  std::unordered_map<const GObj*, uint16_t> styleIndex;
  uint8_t scratch[kBodyScratchSize];
};

// The two-pass record writer: a size pass of the body operation (its target size is the payload length),
// then a transfer pass into the body's scratch buffer (a heap buffer above 1024 bytes), then the record. The
// context's source side is set up by the caller; the largest result of the passes and the write.
ResultCode WriteSizedRecord(const FormatSettings& settings, FlattenOp operation, FlattenContext* context,
                            StreamHandle stream, uint32_t tag, FlattenBodyTables* tables);

// Writes the group of one object. On result 13 the stream is set back to where the group began, so that
// nothing of the object remains; a reference to an object without a number (a dropped one) gives 13.
ResultCode WriteObjectRecords(GObj* object, StreamHandle stream, const FormatSettings& settings,
                              FlattenBodyTables* tables);
// Reads one group into the body's object table at its number (1..size - 1), the object made in the current
// sketch; an unrecognised object (12) is skipped up to its end and not made.
ResultCode ReadObjectRecords(const FormatSettings& settings, StreamHandle stream, uint32_t number,
                             FlattenBodyTables* tables);

// The construction data of an object, record 2003, through the flatten-extra operation of the ConstraintId
// in the record's first word (reading) or of the object's construction (writing); 12 when the identifier is
// unknown or its construction has no operation.
ResultCode FlattenConstraintData(FlattenContext* context);

// Skips records up to and including the end of an object (2007); in a partial body of section version 1
// the skip also stops before a tag of 8000 or more, 1001, 1003 or 2000.
ResultCode SkipObjectRecords(const FormatSettings& settings, StreamHandle stream);
