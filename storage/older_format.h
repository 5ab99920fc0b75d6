#pragma once
// The reader of the two oldest document formats: files tagged "VMRk" (little-endian) and untagged files
// (big-endian) of versions 10 to 12. One such file holds one page: a header with the window, the units and
// the precisions, then the objects, each a fixed record, its class body and its parent numbers, and in a
// tagged file a tail of extension records. Nothing writes these formats.
//
// Every count and length comes from outside: a count or version out of range gives 38, a body or parent
// list that runs past the data or contradicts itself gives 39, and an object this reader cannot convert is
// dropped with 12 (objects that name it are dropped too); the document then opens as a copy.
#include <cstdint>
#include <vector>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

struct DelayedProgress;
struct Sketch;
struct SketchDocument;

// The fixed parts of the two layouts.
constexpr uint32_t kOlderHeaderSize = 322;        // after the four tag bytes of a tagged file
constexpr uint32_t kOlderHeaderStoredSize = 326;  // the header size a tagged file names: tag and header
constexpr uint32_t kUntaggedHeaderSize = 356;     // after the four count bytes of an untagged file
constexpr uint32_t kOlderObjectRecordSize = 116;
constexpr uint32_t kUntaggedObjectRecordSize = 136;
// Object counts are below this.
constexpr uint32_t kOlderObjectLimit = 0x4000;

// Reads an older-format file from its start into the sketch, which is current; the document (may be null)
// takes the window size. progress (may be null) is updated with the stream position / 16 before each object.
// Objects made before a failure stay in the sketch.
ResultCode OpenOlderFormatDocument(StreamHandle stream, Sketch* sketch, SketchDocument* document,
                                   DelayedProgress* progress);

// The units a calculation's inline numbers are read in: the file's layout (untagged files count 72 pixels
// to the inch, tagged files 96) and the sketch's angle and distance units.
struct OlderTokenUnits {
  bool bigEndian;
  int32_t angleUnit;
  int32_t distanceUnit;
};
// Converts a calculation's stored 16-bit token codes into the calculator's edit tokens: whole numbers as
// digits, references to stored parent k as references to parent index[k] (12 when it is negative or k lies
// past it), inline numbers printed with seven significant digits and a point (an exponent as a product with
// a power of ten in parentheses) followed by their unit, units, operators, functions and constants. 39 when
// an operand lies past the tokens; 12 for a code it cannot convert, a number that is none or no tokens.
ResultCode ConvertOlderCalculationTokens(const std::vector<uint16_t>& stored, const OlderTokenUnits& units,
                                         const std::vector<int32_t>& index, std::vector<uint16_t>* out);
