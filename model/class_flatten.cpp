/*
 * Moves an object's bounds, fields and data list between the object and a record, in a file or in
 * memory. One pass is described by a FlattenContext: its mode asks for the size, a transfer from
 * source to target or an exchange of both, and its two sides are each an object or a record with a
 * base, a size and a cursor. A size pass comes first where the caller has to provide the block, as
 * MeasureGeometry does for TransferGeometry. The cursor then carries the position from one field
 * to the next, and result codes tell damaged records from ones that are merely longer than
 * expected.
 */
#include "model/class_flatten.h"

#include <algorithm>
#include <cstring>

#include <bit>

#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"

namespace {

constexpr uint32_t kBoundsRecordSize = sizeof(Rect16);

bool IsRecordSide(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

uint8_t* FieldOf(GObj* object, uint32_t offset) { return reinterpret_cast<uint8_t*>(object) + offset; }

// Where a side keeps the bounds: the object's field, or the record's cursor; null when a record side has no
// room for them or an object side no object.
uint8_t* BoundsPlace(const FlattenSide& side) {
  if (!IsRecordSide(side)) return side.object ? reinterpret_cast<uint8_t*>(&side.object->bounds) : nullptr;
  return FlattenBytesLeft(side) >= kBoundsRecordSize ? side.cursor : nullptr;
}

// Moves the record cursors past a field when the pass asks for it.
void AdvanceRecordCursors(FlattenContext* context, uint32_t bytes) {
  // Without advance the cursors stay put, so the next field moved in the same context starts at
  // the same bytes. Object sides are skipped because their fields are found by offset.
  if (!context->advance) return;
  for (FlattenSide* side : {&context->source, &context->target}) {
    if (IsRecordSide(*side) && side->cursor) side->cursor += bytes;
  }
}

// The bounds as one field: the size pass adds its size, the transfer pass copies it, the exchange pass swaps
// the two copies. Records may place it at any byte, so it goes through aligned copies.
ResultCode FlattenBoundsField(FlattenContext* context) {
  // The size is added to what the target has counted so far, so a class can call this among its
  // other fields; FlattenDataField and FlattenObjectData set the size instead.
  if (context->mode == kFlattenSize) {
    context->target.size += kBoundsRecordSize;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer && context->mode != kFlattenExchange) return kFlattenMessageRefused;
  uint8_t* from = BoundsPlace(context->source);
  uint8_t* to = BoundsPlace(context->target);
  // Both places are known before anything is written, so a side without room leaves the other one
  // as it was.
  if (!from || !to) return kFlattenRecordDamaged;
  Rect16 source, target;
  std::memcpy(&source, from, sizeof source);
  // The target's old bounds are read before they are overwritten, since an exchange still has to
  // put them into the source.
  std::memcpy(&target, to, sizeof target);
  Rect16 moved;
  ResultCode result = CopyRect16(&moved, &source);
  std::memcpy(to, &moved, sizeof moved);
  if (context->mode == kFlattenExchange) {
    AccumulateResult(result, CopyRect16(&moved, &target));
    std::memcpy(from, &moved, sizeof moved);
  }
  AdvanceRecordCursors(context, kBoundsRecordSize);
  return result;
}

}  // namespace

// The room from the cursor to the end of the record: a size of 20 with the cursor 8 past the base
// leaves 12. An object side, a missing base or cursor, and a cursor before the base or past the
// end all give 0, so callers need just one comparison to refuse them.
uint32_t FlattenBytesLeft(const FlattenSide& side) {
  if (!IsRecordSide(side) || !side.cursor || !side.base || side.cursor < side.base) return 0;
  // The distance is compared at full pointer width and narrowed only once it is known to be below
  // the 32-bit size.
  auto used = static_cast<uintptr_t>(side.cursor - side.base);
  return used < side.size ? side.size - static_cast<uint32_t>(used) : 0;
}

// Moves one side by its own count, for a field that takes different numbers of bytes in source and
// target; AdvanceRecordCursors moves both by the same count.
void AdvanceRecordSide(const FlattenContext* context, FlattenSide* side, uint32_t bytes) {
  if (context->advance && IsRecordSide(*side) && side->cursor) side->cursor += bytes;
}

// Treats the bounds as the whole body of the record. A file body must hold at least their 8 bytes;
// with 12 the bounds are still moved and the answer reports a long record, unless the move itself
// gives a greater code.
ResultCode FlattenClassDataDefault(FlattenContext* context) {
  ResultCode code = kResultOk;
  if (context->source.kind == kFlattenSideFileRecord) {
    uint32_t body = FlattenBytesLeft(context->source);
    if (body < kBoundsRecordSize) return kFlattenRecordDamaged;
    if (body > kBoundsRecordSize) code = kResultRecordLong;
  }
  return std::max(code, FlattenBoundsField(context));
}

// Moves one field whose stored form may differ in size from its form in memory, leaving the
// conversion to the field operation. An exchange is refused, because the operation converts in one
// direction per call.
ResultCode FlattenDataField(FlattenContext* context, uint32_t fieldOffset, uint32_t storedSize, uint32_t memorySize,
                            FlattenFieldOp field) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  if (context->mode == kFlattenSize) {
    target.size = IsRecordSide(target) ? storedSize : memorySize;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer || !field) return kFlattenMessageRefused;
  // One side at least is a record, and an object side has its object.
  if (!IsRecordSide(source) && (!source.object || !IsRecordSide(target))) return kFlattenMessageRefused;
  if (!IsRecordSide(target) && !target.object) return kFlattenMessageRefused;
  if (IsRecordSide(source) && !source.cursor) return kFlattenMessageRefused;
  if (IsRecordSide(target) && FlattenBytesLeft(target) < storedSize) return kFlattenRecordDamaged;

  ResultCode result;
  // The two numbers passed to the operation say whether the target and then the source is the
  // field in the object: 0, 1 writes a record, 1, 0 fills the object, and 0, 0 goes from record to
  // record.
  if (!IsRecordSide(source)) {
    result = field(target.cursor, FieldOf(source.object, fieldOffset), 0, 1, context);
  } else if (!IsRecordSide(target)) {
    result = field(FieldOf(target.object, fieldOffset), source.cursor, 1, 0, context);
  } else {
    result = field(target.cursor, source.cursor, 0, 0, context);
  }
  // The cursors pass the stored size whatever the operation answered, so the position does not
  // depend on its result.
  AdvanceRecordCursors(context, storedSize);
  return result;
}

// With 8 bytes expected, 6 available are damage and 10 are a long record, which the caller may
// still read.
ResultCode CheckFileValueSize(uint32_t available, uint32_t expectedSize) {
  if (available < expectedSize) return kFlattenRecordDamaged;
  return available > expectedSize ? kResultRecordLong : kResultOk;
}

namespace {

// Moves size bytes between two places; file sides hold little-endian values.
void MoveValue(uint8_t* to, int toKind, const uint8_t* from, int fromKind, uint32_t size) {
  uint8_t value[8];
  std::memcpy(value, from, size);
  // Bytes are reversed when exactly one side is a file record and the machine is big-endian: the
  // file bytes 34 12 then become 12 34 in memory, the value 0x1234. Memory records keep the
  // machine's own order, and sizes other than 2, 4 and 8 are copied as they stand.
  const bool swap = std::endian::native == std::endian::big && (size == 2 || size == 4 || size == 8) &&
                    ((toKind == kFlattenSideFileRecord) != (fromKind == kFlattenSideFileRecord));
  if (swap) std::reverse(value, value + size);
  std::memcpy(to, value, size);
}

uint8_t* ValuePlace(const FlattenSide& side, uint32_t objectOffset, uint32_t size) {
  if (!IsRecordSide(side)) return side.object ? FieldOf(side.object, objectOffset) : nullptr;
  return FlattenBytesLeft(side) >= size ? side.cursor : nullptr;
}

// Reads a little-endian value at any alignment. The cursor moves only on success, so after a
// refusal the caller still stands at the value that did not fit.
template <typename T>
bool TakeValue(const uint8_t** cursor, const uint8_t* end, T* value) {
  if (!cursor || !*cursor || end < *cursor || static_cast<size_t>(end - *cursor) < sizeof(T)) return false;
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, *cursor, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof bytes);
  std::memcpy(value, bytes, sizeof bytes);
  *cursor += sizeof(T);
  return true;
}

// The counterpart of TakeValue: when the value does not fit, neither the bytes nor the cursor
// change.
template <typename T>
bool PutValue(uint8_t** cursor, const uint8_t* end, T value) {
  if (!cursor || !*cursor || end < *cursor || static_cast<size_t>(end - *cursor) < sizeof(T)) return false;
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof bytes);
  std::memcpy(*cursor, bytes, sizeof bytes);
  *cursor += sizeof(T);
  return true;
}

}  // namespace

// Moves one value of up to 8 bytes that has the same size in the object and in the record. A file
// source that is too small answers kResultRecordShort, while lack of room in another record
// answers kFlattenRecordDamaged.
ResultCode FlattenValue(FlattenContext* context, uint32_t objectOffset, uint32_t size) {
  if (size > 8) return kFlattenMessageRefused;
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  if (context->mode == kFlattenSize) {
    target.size += size;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer && context->mode != kFlattenExchange) return kFlattenMessageRefused;
  ResultCode code = kResultOk;
  if (source.kind == kFlattenSideFileRecord) {
    uint32_t left = FlattenBytesLeft(source);
    if (left < size) return kResultRecordShort;
    // Anything after this value counts as too long, even when it is the next field of a list;
    // FlattenFieldList therefore drops this code for its single fields.
    if (left > size) code = kResultRecordLong;
  }
  uint8_t* from = ValuePlace(source, objectOffset, size);
  uint8_t* to = ValuePlace(target, objectOffset, size);
  if (!from || !to) return kFlattenRecordDamaged;
  uint8_t kept[8];
  // Keeps the target's old value for the second half of an exchange, which moves it back with the
  // two kinds swapped so that the byte order is still right.
  std::memcpy(kept, to, size);
  MoveValue(to, target.kind, from, source.kind, size);
  if (context->mode == kFlattenExchange) MoveValue(from, source.kind, kept, target.kind, size);
  AdvanceRecordCursors(context, size);
  return code;
}

// Moves the fields in the order listed, which is their order in the record. A transfer needs
// advance set in the context, or every field would use the same record bytes.
ResultCode FlattenFieldList(FlattenContext* context, const FlattenField* fields, uint32_t count) {
  ResultCode result = kResultOk;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) total += fields[i].size;
  // The whole length is checked before the first field moves, so a short file record leaves the
  // object untouched. For fields of 2 and 4 bytes, 6 bytes left are exact, although the first
  // field alone would see 6 as too long for its 2.
  if (context->mode != kFlattenSize && context->source.kind == kFlattenSideFileRecord) {
    result = CheckFileValueSize(FlattenBytesLeft(context->source), total);
    if (IsFailure(result)) return result;
  }
  for (uint32_t i = 0; i < count; ++i) {
    ResultCode code = FlattenValue(context, fields[i].objectOffset, fields[i].size);
    // The list's own length was checked above; the fields inside it are neither short nor long.
    if (code == kResultRecordLong || code == kResultRecordShort) code = kResultOk;
    if (!AccumulateResult(result, code)) break;
  }
  return result;
}

bool TakeU16(const uint8_t** cursor, const uint8_t* end, uint16_t* value) { return TakeValue(cursor, end, value); }
bool TakeU32(const uint8_t** cursor, const uint8_t* end, uint32_t* value) { return TakeValue(cursor, end, value); }
bool TakeDouble(const uint8_t** cursor, const uint8_t* end, double* value) { return TakeValue(cursor, end, value); }

bool TakeBool16(const uint8_t** cursor, const uint8_t* end, int32_t* value) {
  // Reads through a copy of the cursor, so that a word other than 0 or 1 is refused without being
  // passed over.
  const uint8_t* at = cursor ? *cursor : nullptr;
  uint16_t word = 0;
  if (!TakeValue(&at, end, &word) || word > 1) return false;
  *value = word;
  *cursor = at;
  return true;
}

// The first byte becomes the lowest: 10 20 30 00 in hex gives 0x302010. The fourth byte is passed
// over without being looked at.
bool TakeColour24(const uint8_t** cursor, const uint8_t* end, uint32_t* rgb) {
  if (!cursor || !*cursor || end < *cursor || end - *cursor < 4) return false;
  const uint8_t* at = *cursor;
  *rgb = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
  *cursor += 4;
  return true;
}

// Takes three characters from a four-byte place and ends them with a zero of its own, whatever the
// fourth byte holds.
bool TakeCode3(const uint8_t** cursor, const uint8_t* end, char code[4]) {
  if (!cursor || !*cursor || end < *cursor || end - *cursor < 4) return false;
  std::memcpy(code, *cursor, 3);
  code[3] = 0;
  *cursor += 4;
  return true;
}

bool PutU16(uint8_t** cursor, const uint8_t* end, uint16_t value) { return PutValue(cursor, end, value); }
bool PutU32(uint8_t** cursor, const uint8_t* end, uint32_t value) { return PutValue(cursor, end, value); }
bool PutDouble(uint8_t** cursor, const uint8_t* end, double value) { return PutValue(cursor, end, value); }
// Any nonzero value is written as 1, since TakeBool16 refuses other words.
bool PutBool16(uint8_t** cursor, const uint8_t* end, int32_t value) {
  return PutValue(cursor, end, static_cast<uint16_t>(value ? 1 : 0));
}

// The top byte of rgb is dropped and a zero stored in its place, so 0x302010 is written as 10 20
// 30 00.
bool PutColour24(uint8_t** cursor, const uint8_t* end, uint32_t rgb) {
  if (!cursor || !*cursor || end < *cursor || end - *cursor < 4) return false;
  uint8_t* at = *cursor;
  at[0] = rgb & 0xFF;
  at[1] = (rgb >> 8) & 0xFF;
  at[2] = (rgb >> 16) & 0xFF;
  at[3] = 0;
  *cursor += 4;
  return true;
}

bool PutCode3(uint8_t** cursor, const uint8_t* end, const char code[4]) {
  if (!cursor || !*cursor || end < *cursor || end - *cursor < 4) return false;
  std::memcpy(*cursor, code, 3);
  (*cursor)[3] = 0;
  *cursor += 4;
  return true;
}

// The caller's cursor moves only when all three values fit. With room for just two, those two are
// written but the cursor stays at the start.
bool PutSubHeader(uint8_t** cursor, const uint8_t* end, const SubHeader& header) {
  uint8_t* at = cursor ? *cursor : nullptr;
  if (!PutU32(&at, end, header.value) || !PutU32(&at, end, header.endOffset) || !PutU32(&at, end, header.size))
    return false;
  *cursor = at;
  return true;
}

// A null block is refused by the first read. On failure the header may already be partly filled,
// so it is to be used only after kResultOk.
ResultCode ParseSubHeader(const uint8_t* block, uint32_t blockSize, SubHeader* header) {
  const uint8_t* at = block;
  const uint8_t* end = block ? block + blockSize : nullptr;
  if (!TakeU32(&at, end, &header->value) || !TakeU32(&at, end, &header->endOffset) || !TakeU32(&at, end, &header->size))
    return kFlattenRecordDamaged;
  // The sum is made in 64 bits: a stored size near 0xFFFFFFFF would wrap to a small number in 32
  // bits and pass.
  if (uint64_t{header->size} + kSubHeaderSize > blockSize) return kFlattenRecordDamaged;
  return kResultOk;
}

void FlattenCopyBytes(uint8_t* target, const uint8_t* source, uint32_t bytes) {
  // The places may overlap, and with no bytes to move the pointers are not used at all.
  if (bytes) std::memmove(target, source, bytes);
}

// Moves whole doubles only: of 20 bytes, 16 are moved and the last 4 of the target are left alone.
// The kinds name the reading direction, but reversing bytes is its own inverse, so the same call
// serves for writing.
void FlattenCopyDoubles(uint8_t* target, const uint8_t* source, uint32_t bytes) {
  for (uint32_t i = 0; i + 8 <= bytes; i += 8)
    MoveValue(target + i, kFlattenSideObject, source + i, kFlattenSideFileRecord, 8);
}

namespace {

// The part of the identifier word after the ConstraintId that FlattenConstraintData puts first.
constexpr uint32_t kIdentifierWordSize = 2;

// The stable genus id of an object's first parent, 0 when it has none.
uint8_t FirstParentGenusId(const GObj* object) {
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  if (!parents || count == 0) return 0;
  const GObj* parent = GObjOfHandle(parents[0]);
  // A parent that is not found, or whose genus is outside the table, gives the same 0 as no
  // parent.
  if (!parent || !IsGenusInTable(parent->genus)) return 0;
  return static_cast<uint8_t>(ToU32(GenusTable[ToU32(parent->genus)].StableGenusId));
}

}  // namespace

// Moves an object's data list to or from a record that holds a two-byte word followed by fileSize
// bytes. One side must be the object and the other a record, and the copier converts the data
// between its two forms. Reading replaces the object's list with a new one rather than writing
// into the old, which other objects may share.
ResultCode FlattenObjectData(FlattenContext* context, uint32_t fileSize, uint32_t memorySize, int withGenus,
                             FlattenCopier copier) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool toFile = !IsRecordSide(source) && IsRecordSide(target);
  const bool fromFile = IsRecordSide(source) && !IsRecordSide(target);
  if (!copier || (!toFile && !fromFile)) return kFlattenMessageRefused;
  if (context->mode == kFlattenSize) {
    target.size = toFile ? kIdentifierWordSize + fileSize : memorySize;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (toFile) {
    GObj* object = source.object;
    if (!object || FlattenBytesLeft(target) < kIdentifierWordSize + fileSize) return kFlattenRecordDamaged;
    if (context->settings.sectionVersion == 1 && fileSize > 255) return 13;
    uint32_t count = 0;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(ListElements(object->data, &count));
    // The list counts words of 4 bytes: a memorySize of 10 needs 3 of them, as 2 hold just 8.
    if (uint64_t{count} * 4 < memorySize) return kFlattenRecordDamaged;
    uint8_t* at = target.cursor;
    at[0] = withGenus ? FirstParentGenusId(object) : 0;
    at[1] = 0;
    uint8_t* out = at + kIdentifierWordSize;
    // Clears the stored part first, because the copier may fill less of it: memorySize can be the
    // smaller, and FlattenCopyDoubles leaves an incomplete last double.
    std::memset(out, 0, fileSize);
    copier(out, data, std::min(fileSize, memorySize));
    if (context->advance) target.cursor += kIdentifierWordSize + fileSize;
    return kResultOk;
  }
  GObj* object = target.object;
  if (!object || !source.cursor) return kFlattenMessageRefused;
  uint32_t left = FlattenBytesLeft(source);
  if (left < kIdentifierWordSize) return kFlattenRecordDamaged;
  uint32_t stored = left - kIdentifierWordSize;
  ResultCode code = kResultOk;
  if (stored < fileSize) return kFlattenRecordDamaged;
  if (stored > fileSize) code = kResultRecordLong;
  // Never copies more than the block in memory holds; a stored form larger than that is cut and
  // reported as long.
  uint32_t copied = fileSize;
  if (copied > memorySize) {
    copied = memorySize;
    code = kResultRecordLong;
  }
  // Rounds up to whole words, so 10 bytes take 3 words.
  const uint32_t words = (memorySize + 3) / 4;
  ListOffset list = 0;
  // The new list is made while the object still has its old one, so running out of memory leaves
  // the object unchanged.
  if (!ListHeapAllocList(words, &list, words)) return kResultOutOfMemory;
  uint32_t room = 0;
  auto* block = reinterpret_cast<uint8_t*>(ListElements(list, &room));
  // Zeroes what the copier will not reach: the bytes added by rounding and any memory beyond the
  // stored data.
  std::memset(block, 0, size_t{words} * 4);
  copier(block, source.cursor + kIdentifierWordSize, copied);
  ListOffset previous = object->data;
  // A shared list is left for its other users. The new one belongs to this object alone, so the
  // mark is cleared with the change.
  if (!object->sharesData) ListHeapFree(&previous);
  object->data = list;
  object->sharesData = 0;
  // Passes everything left in the record, including bytes beyond fileSize that were not read.
  if (context->advance) source.cursor += left;
  return code;
}

ResultCode FlattenObjectBytes(FlattenContext* context, uint32_t size) {
  return FlattenObjectData(context, size, size, 0, FlattenCopyBytes);
}

// Unlike FlattenObjectBytes, this also writes the first parent's genus id into the byte before the
// data; reading ignores it.
ResultCode FlattenObjectDoubles(FlattenContext* context, uint32_t size) {
  return FlattenObjectData(context, size, size, 1, FlattenCopyDoubles);
}

namespace {

// ObjectSize includes the GObj at the front, so the class's own part is what exceeds it; a class
// that adds nothing gives 0.
uint32_t ClassPartSize(const GObj* object) {
  const uint32_t size = GObjClassOf(object->classIndex).ObjectSize;
  return size > sizeof(GObj) ? size - static_cast<uint32_t>(sizeof(GObj)) : 0;
}

}  // namespace

// The size of the object's geometry block; false when the class cannot measure it.
bool MeasureGeometry(GObj* object, uint32_t* size) {
  FlattenOp flatten = GObjClassOf(object->classIndex).FlattenGeometry;
  if (!flatten) {
    *size = ClassPartSize(object);
    return true;
  }
  FlattenContext c{};
  c.mode = kFlattenSize;
  c.source = {kFlattenSideObject, 0, nullptr, nullptr, object};
  // The record side has no block, as a size pass just adds to its size, starting from 0.
  c.target = {kFlattenSideMemoryRecord, 0, nullptr, nullptr, nullptr};
  if (IsFailure(flatten(&c))) return false;
  *size = c.target.size;
  return true;
}

// Moves the geometry between the object and a block of size bytes (toBlock: object to block).
bool TransferGeometry(GObj* object, uint8_t* block, uint32_t size, bool toBlock) {
  FlattenOp flatten = GObjClassOf(object->classIndex).FlattenGeometry;
  if (!flatten) {
    // Raw bytes are copied here, so the block must have exactly the size MeasureGeometry gives for
    // this class.
    if (size != ClassPartSize(object)) return false;
    auto* part = static_cast<uint8_t*>(ClassPartOf(object));
    if (toBlock) {
      std::memcpy(block, part, size);
    } else {
      std::memcpy(part, block, size);
    }
    return true;
  }
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  // The class may move several fields in one call, so the cursor has to advance past each of them.
  c.advance = 1;
  const FlattenSide objectSide = {kFlattenSideObject, 0, nullptr, nullptr, object};
  // Being a memory record, the block keeps values in the machine's byte order and is meant for use
  // within the running program, not for a file.
  const FlattenSide recordSide = {kFlattenSideMemoryRecord, size, block, block, nullptr};
  c.source = toBlock ? objectSide : recordSide;
  c.target = toBlock ? recordSide : objectSide;
  return !IsFailure(flatten(&c));
}
