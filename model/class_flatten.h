#pragma once
// The flatten context that drives one pass of an object record body (size, transfer or exchange) between an
// object and a record, and the class flatten operations several classes share. Document storage fills the
// context and calls the classes' FlattenGeometry and FlattenData operations through it; only the fields
// those operations read are here.
#include <cstdint>

#include "foundation/list_heap.h"
#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

struct GObj;

// A record body shorter than its reader needs: the document is damaged.
constexpr ResultCode kFlattenRecordDamaged = 39;
// A flatten message an operation does not handle; nothing was moved. A code of its own, apart from the file
// error (31) of the stream layer.
constexpr ResultCode kFlattenMessageRefused = 102;

enum FlattenMode : int32_t {
  kFlattenTransfer = 0,  // move the fields from the source to the target
  kFlattenSize = 1,      // answer the target's size
  kFlattenExchange = 2,  // swap the two copies
};

enum FlattenSideKind : int32_t {
  kFlattenSideObject = 0,        // an object in memory
  kFlattenSideMemoryRecord = 1,  // a record buffer in memory layout
  kFlattenSideFileRecord = 2,    // a record body as documents hold it
  kFlattenSideListHeap = 3,      // a list of the current sketch's list heap (base and cursor point into it)
};

// One side of a pass. Record sides: the body from base, size bytes long, and the cursor inside it. Object
// sides: the object. In size mode the target's size is the size computed.
struct FlattenSide {
  int32_t kind;
  uint32_t size;
  uint8_t* cursor;
  uint8_t* base;
  GObj* object;
};

// What a pass knows of the document format: the record carried through every reader and writer of
// documents, clipboard data and preference records.
struct FormatSettings {
  uint32_t sectionKind;     // 0 none, 1 page (full body), 2 tool or clipboard (partial body), 3 menus, 5 pictures
  uint32_t encodingIndex;   // EncodingIndex of every 8-bit text of the body
  uint32_t sectionVersion;  // the version of the section read or written
  uint32_t formatVersion;   // the version byte of the document read or written (1, 4 or 5)
};

// The tables of the body a pass belongs to, for class hooks that write records of their own.
struct FlattenBodyTables;

struct FlattenContext {
  int32_t mode;     // FlattenMode
  int32_t advance;  // non-zero: record cursors move past each field moved
  FlattenSide source;
  FlattenSide target;
  FormatSettings settings;
  int32_t olderFormat;    // non-zero: the record is of an older format than the settings' version byte says
  uint32_t computedSize;  // the size a size pass answered, kept for the transfer pass that follows
  ListOffset list;        // the list of a list-heap side
  StreamHandle stream;    // the stream class hooks write their extra records to
  FlattenBodyTables* tables;
};

// Bytes of a record side from its cursor to the end of its body.
uint32_t FlattenBytesLeft(const FlattenSide& side);
// Moves a record side's cursor past bytes when the pass advances.
void AdvanceRecordSide(const FlattenContext* context, FlattenSide* side, uint32_t bytes);

// Converts one form of a class data block into the other: into memory form (toMemory), into the stored form
// (toStored), or between two stored forms (neither; the context then gives both format versions).
using FlattenFieldOp = ResultCode (*)(void* target, const void* source, int toMemory, int toStored,
                                      FlattenContext* context);

// The class-part record of text-like classes is the object's bounds (8 bytes). A file record body shorter
// than that gives 39 and nothing moves; a longer one the warning 4.
ResultCode FlattenClassDataDefault(FlattenContext* context);

// Flattens a class data block the object holds at fieldOffset from its start, stored in storedSize bytes and
// held in memorySize bytes, through the field callback. Size: the target's size becomes the memory size for
// an object target, else the stored size. Transfer: object to record makes the stored form, record to object
// the memory form, record to record converts between stored forms; the callback's result. A record target
// without room for the stored form gives 39; any other message or pairing gives 31 and moves nothing.
ResultCode FlattenDataField(FlattenContext* context, uint32_t fieldOffset, uint32_t storedSize, uint32_t memorySize,
                            FlattenFieldOp field);

// Records a field of expectedSize bytes against what a file side holds: shorter 39, longer 4, else 0.
ResultCode CheckFileValueSize(uint32_t available, uint32_t expectedSize);

// Moves one value of size bytes between the two sides by the context's mode: the size pass adds size to the
// target, the transfer pass copies from the source place to the target place (a file side is little-endian:
// values of 2, 4 and 8 bytes are byte-swapped on big-endian hosts), the exchange pass swaps them. A record side
// supplies its cursor, an object side the field at objectOffset. A file-side source shorter than the value
// gives 3 and moves nothing, one with more bytes left than the value 4; record cursors advance when the
// context asks. Any other message gives the refusal.
ResultCode FlattenValue(FlattenContext* context, uint32_t objectOffset, uint32_t size);

// One field of a field list: its place in the object and its stored size.
struct FlattenField {
  uint32_t objectOffset;
  uint32_t size;
};
// FlattenValue over each field in order; the largest result, stopping at a failure. A file-side source must
// hold the whole list (shorter 39, longer 4).
ResultCode FlattenFieldList(FlattenContext* context, const FlattenField* fields, uint32_t count);

// Byte-cursor takers and putters over [*cursor, end): each moves one little-endian value and the cursor only
// when enough bytes remain, and answers whether it did.
bool TakeU16(const uint8_t** cursor, const uint8_t* end, uint16_t* value);
bool TakeU32(const uint8_t** cursor, const uint8_t* end, uint32_t* value);
bool TakeBool16(const uint8_t** cursor, const uint8_t* end, int32_t* value);   // 0 or 1; other values: false
bool TakeColour24(const uint8_t** cursor, const uint8_t* end, uint32_t* rgb);  // 3 bytes red first, one spare
bool TakeDouble(const uint8_t** cursor, const uint8_t* end, double* value);
bool TakeCode3(const uint8_t** cursor, const uint8_t* end, char code[4]);  // three characters and a zero byte
bool PutU16(uint8_t** cursor, const uint8_t* end, uint16_t value);
bool PutU32(uint8_t** cursor, const uint8_t* end, uint32_t value);
bool PutBool16(uint8_t** cursor, const uint8_t* end, int32_t value);
bool PutColour24(uint8_t** cursor, const uint8_t* end, uint32_t rgb);
bool PutDouble(uint8_t** cursor, const uint8_t* end, double value);
bool PutCode3(uint8_t** cursor, const uint8_t* end, const char code[4]);

// The 12-byte sub-record header: u32 value, u32 end offset, u32 payload size.
constexpr uint32_t kSubHeaderSize = 12;
struct SubHeader {
  uint32_t value;
  uint32_t endOffset;
  uint32_t size;
};
bool PutSubHeader(uint8_t** cursor, const uint8_t* end, const SubHeader& header);
// Reads a header from a block of blockSize bytes; 39 when the block is smaller than its payload plus 12.
ResultCode ParseSubHeader(const uint8_t* block, uint32_t blockSize, SubHeader* header);

// The generic data-block flattener of construction data. The record's first two bytes (the ConstraintId, or in
// section version 1 the ConstraintId byte and the data size) are the construction record's own and stand before
// the cursor; the file form here is the rest of the identifier word (u8 stable genus id of the first parent
// when withGenus is set, else 0; u8 0) and fileSize bytes of data (section version 1: at most 255, else 13).
// The memory form is the object's data list in the list heap, memorySize bytes.
// Reading allocates the list; file data beyond the memory form is cut with 4, a shorter one gives 39. The
// copier moves the data (FlattenCopyBytes, FlattenCopyDoubles or a class's own).
using FlattenCopier = void (*)(uint8_t* target, const uint8_t* source, uint32_t bytes);
void FlattenCopyBytes(uint8_t* target, const uint8_t* source, uint32_t bytes);
void FlattenCopyDoubles(uint8_t* target, const uint8_t* source, uint32_t bytes);  // whole 8-byte units
ResultCode FlattenObjectData(FlattenContext* context, uint32_t fileSize, uint32_t memorySize, int withGenus,
                             FlattenCopier copier);
ResultCode FlattenObjectBytes(FlattenContext* context, uint32_t size);
ResultCode FlattenObjectDoubles(FlattenContext* context, uint32_t size);

// Geometry blocks through the class's geometry flatten (the class part byte for byte without one): the size
// of the object's block, false when the class cannot measure it; and the move of the geometry between the
// object and a block of size bytes (toBlock: object to block), false when it fails.
bool MeasureGeometry(GObj* object, uint32_t* size);
bool TransferGeometry(GObj* object, uint8_t* block, uint32_t size, bool toBlock);
