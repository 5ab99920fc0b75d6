#include "model/class_flatten.h"

#include <algorithm>
#include <cstring>

#include "model/class_table.h"
#include "model/gobj.h"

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
  if (!context->advance) return;
  for (FlattenSide* side : {&context->source, &context->target}) {
    if (IsRecordSide(*side) && side->cursor) side->cursor += bytes;
  }
}

// The bounds as one field: the size pass adds its size, the transfer pass copies it, the exchange pass swaps
// the two copies. Records may place it at any byte, so it goes through aligned copies.
ResultCode FlattenBoundsField(FlattenContext* context) {
  if (context->mode == kFlattenSize) {
    context->target.size += kBoundsRecordSize;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer && context->mode != kFlattenExchange) return kFlattenMessageRefused;
  uint8_t* from = BoundsPlace(context->source);
  uint8_t* to = BoundsPlace(context->target);
  if (!from || !to) return kFlattenRecordDamaged;
  Rect16 source, target;
  std::memcpy(&source, from, sizeof source);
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

uint32_t FlattenBytesLeft(const FlattenSide& side) {
  if (!IsRecordSide(side) || !side.cursor || !side.base || side.cursor < side.base) return 0;
  auto used = static_cast<uintptr_t>(side.cursor - side.base);
  return used < side.size ? side.size - static_cast<uint32_t>(used) : 0;
}

ResultCode FlattenClassDataDefault(FlattenContext* context) {
  ResultCode code = kResultOk;
  if (context->source.kind == kFlattenSideFileRecord) {
    uint32_t body = FlattenBytesLeft(context->source);
    if (body < kBoundsRecordSize) return kFlattenRecordDamaged;
    if (body > kBoundsRecordSize) code = kResultRecordLong;
  }
  return std::max(code, FlattenBoundsField(context));
}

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
  if (!IsRecordSide(source)) {
    result = field(target.cursor, FieldOf(source.object, fieldOffset), 0, 1, nullptr);
  } else if (!IsRecordSide(target)) {
    result = field(FieldOf(target.object, fieldOffset), source.cursor, 1, 0, nullptr);
  } else {
    result = field(target.cursor, source.cursor, 0, 0, context);
  }
  AdvanceRecordCursors(context, storedSize);
  return result;
}
