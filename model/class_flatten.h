#pragma once
// The flatten context that drives one pass of an object record body (size, transfer or exchange) between an
// object and a record, and the class flatten operations several classes share. Document storage fills the
// context and calls the classes' FlattenGeometry and FlattenData operations through it; only the fields
// those operations read are here.
#include <cstdint>

#include "foundation/result_codes.h"

struct GObj;

// A record body shorter than its reader needs: the document is damaged.
constexpr ResultCode kFlattenRecordDamaged = 39;
// A flatten message an operation does not handle; nothing was moved.
constexpr ResultCode kFlattenMessageRefused = 31;

enum FlattenMode : int32_t {
  kFlattenTransfer = 0,  // move the fields from the source to the target
  kFlattenSize = 1,      // answer the target's size
  kFlattenExchange = 2,  // swap the two copies
};

enum FlattenSideKind : int32_t {
  kFlattenSideObject = 0,        // an object in memory
  kFlattenSideMemoryRecord = 1,  // a record buffer in memory layout
  kFlattenSideFileRecord = 2,    // a record body as documents hold it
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

// What a pass knows of the document format.
struct FormatSettings {
  uint32_t sectionKind;
  uint32_t encodingIndex;
  uint32_t sectionVersion;
  uint32_t formatVersion;  // the format version of the document read or written
};

struct FlattenContext {
  int32_t mode;     // FlattenMode
  int32_t advance;  // non-zero: record cursors move past each field moved
  FlattenSide source;
  FlattenSide target;
  FormatSettings settings;
};

// Bytes of a record side from its cursor to the end of its body.
uint32_t FlattenBytesLeft(const FlattenSide& side);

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
