/*
 * Moves an object's numbers between its memory and records, and answers small questions about hit
 * tolerances, print positions, units and parent lengths. Both flatten operations first let
 * SizedOrRefused answer a size pass or refuse an unknown message, then transfer or exchange
 * doubles through LoadRecordDouble and StoreRecordDouble, which settle the byte order of each
 * side. Cursors advance only after the values have moved, so a failed pass leaves them where they
 * were. The data word functions sit on the list heap, where an allocation can move every list, so
 * element pointers must be fetched again after one.
 */
#include "kinds/kind_support.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/list_heap.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/engine_defaults.h"
#include "model/gobj.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

// Byte i of v ends up as byte 7 - i: the lowest byte enters first and is shifted up seven times.
uint64_t Swapped(uint64_t v) {
  uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
  return r;
}

bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

// Where a side keeps bytes of the field: the object's class part at the offset, or the record's cursor
// when bytes are left; null otherwise.
uint8_t* FieldPlace(const FlattenSide& side, uint32_t offset, uint32_t bytes) {
  // The offset counts only for an object; a record holds the field at its cursor. The object side
  // gets no bounds check, so offset plus bytes must lie within the class part.
  if (!IsRecord(side)) return side.object ? static_cast<uint8_t*>(ClassPartOf(side.object)) + offset : nullptr;
  return FlattenBytesLeft(side) >= bytes ? side.cursor : nullptr;
}

// The size pass adds the field's bytes to the target; messages other than transfer and exchange are refused.
// True when the message is answered so, with its result in *code.
bool SizedOrRefused(FlattenContext* context, uint32_t bytes, ResultCode* code) {
  // A size pass is answered before either side is looked at, so it needs no object and no room in
  // a record.
  if (context->mode == kFlattenSize) {
    context->target.size += bytes;
    *code = kResultOk;
    return true;
  }
  if (context->mode == kFlattenTransfer || context->mode == kFlattenExchange) return false;
  *code = kFlattenMessageRefused;
  return true;
}

}  // namespace

bool NearScreenSegment(Point16 p, Point16 a, Point16 b, int tolerance) {
  // The box keeps hits off the line's extension beyond a and b, which the distance test below
  // would accept.
  if (p.x < std::min(a.x, b.x) - tolerance || p.x > std::max(a.x, b.x) + tolerance ||
      p.y < std::min(a.y, b.y) - tolerance || p.y > std::max(a.y, b.y) + tolerance)
    return false;
  double dx = b.x - a.x, dy = b.y - a.y;
  double cross = dx * (p.y - a.y) - dy * (p.x - a.x);
  double lengthSquared = dx * dx + dy * dy;
  // Comparing squares avoids a root and a division. For a (0,0), b (10,0) and tolerance 3, p (5,2)
  // gives cross 20 and 400 < 900, a hit; p (5,3) gives 900 < 900, a miss. When a equals b there is
  // no line, and the box alone decides.
  return lengthSquared == 0 || cross * cross < lengthSquared * double(tolerance) * tolerance;
}

bool ReadDataWords(const GObj* object, uint32_t count, uint32_t* words) {
  uint32_t have = 0;
  const uint32_t* elements = ListElements(object->data, &have);
  // An object without a list fails here even for a count of 0.
  if (!elements || have < count) return false;
  std::copy_n(elements, count, words);
  return true;
}

int StoreDataWords(GObj* object, const uint32_t* words, uint32_t count) {
  uint32_t have = 0;
  ListCount(object->data, &have);
  // A list that is long enough is reused, and its words beyond count stay. Otherwise a new list is
  // filled before the old one is let go, so a failed allocation changes nothing. The words passed
  // in must not point into the list heap, because the allocation can move it.
  if (!object->data || have < count) {
    ListOffset grown = 0;
    if (!ListHeapAllocList(count, &grown, count)) return 0;
    // The allocation may have moved the heap: the old elements are read after it.
    uint32_t old = 0;
    const uint32_t* previous = ListElements(object->data, &old);
    uint32_t room = 0;
    uint32_t* fresh = ListElements(grown, &room);
    if (previous) std::copy_n(previous, std::min(old, count), fresh);
    ListOffset released = object->data;
    // A twin's list belongs to the object it was made from.
    if (!object->sharesData) ListHeapFree(&released);
    object->data = grown;
    // The object now has a list of its own, so the next growth may free it.
    object->sharesData = 0;
  }
  uint32_t room = 0;
  std::copy_n(words, count, ListElements(object->data, &room));
  return 1;
}

void DoubleToWords(double value, uint32_t words[2]) { std::memcpy(words, &value, sizeof value); }

double WordsToDouble(const uint32_t words[2]) {
  double value;
  std::memcpy(&value, words, sizeof value);
  return value;
}

bool ReadDataDouble(const GObj* object, double* value) {
  uint32_t words[2];
  if (!ReadDataWords(object, 2, words)) return false;
  *value = WordsToDouble(words);
  return true;
}

int StoreDataDouble(GObj* object, double value) {
  uint32_t words[2];
  DoubleToWords(value, words);
  return StoreDataWords(object, words, 2);
}

double LoadRecordDouble(const uint8_t* place, int sideKind) {
  uint64_t bits;
  std::memcpy(&bits, place, sizeof bits);
  // The swap works on the integer bits, so a byte-reversed pattern is never handled as a double.
  // The memcpy calls also let place be unaligned.
  if (sideKind == kFlattenSideFileRecord && std::endian::native == std::endian::big) bits = Swapped(bits);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void StoreRecordDouble(uint8_t* place, int sideKind, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (sideKind == kFlattenSideFileRecord && std::endian::native == std::endian::big) bits = Swapped(bits);
  std::memcpy(place, &bits, sizeof bits);
}

GObj* FlattenObjectOf(const FlattenContext* context) {
  if (!IsRecord(context->source)) return context->source.object;
  if (!IsRecord(context->target)) return context->target.object;
  return nullptr;
}

ResultCode FlattenClassDoubles(FlattenContext* context, uint32_t byteOffset, uint32_t count, void (*refresh)(GObj*)) {
  const uint32_t bytes = 8 * count;
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  ResultCode code = kResultOk;
  if (SizedOrRefused(context, bytes, &code)) return code;
  if (source.kind == kFlattenSideFileRecord) {
    uint32_t body = FlattenBytesLeft(source);
    if (body < bytes) return kFlattenRecordDamaged;
    // A long record is still read: with count 3, a body of 30 bytes gives its first 24 and the
    // warning stays in code until the end. A short memory record is caught by FieldPlace below
    // instead.
    if (body > bytes) code = kResultRecordLong;
  }
  uint8_t* from = FieldPlace(source, byteOffset, bytes);
  uint8_t* to = FieldPlace(target, byteOffset, bytes);
  if (!from || !to) return kFlattenRecordDamaged;
  for (uint32_t i = 0; i < count; ++i) {
    double moved = LoadRecordDouble(from + 8 * i, source.kind);
    // Both values are loaded before either is stored, otherwise an exchange would lose the
    // target's. In a transfer this one is read and dropped.
    double kept = LoadRecordDouble(to + 8 * i, target.kind);
    StoreRecordDouble(to + 8 * i, target.kind, moved);
    if (context->mode == kFlattenExchange) StoreRecordDouble(from + 8 * i, source.kind, kept);
  }
  AdvanceRecordSide(context, &source, bytes);
  AdvanceRecordSide(context, &target, bytes);
  // Refreshing waits until every double is in place, so derived data is not built from half-moved
  // geometry. A transfer leaves its source unchanged, so only an exchange refreshes that side.
  if (refresh) {
    if (!IsRecord(target)) refresh(target.object);
    if (context->mode == kFlattenExchange && !IsRecord(source)) refresh(source.object);
  }
  return code;
}

ResultCode FlattenDataDoubles(FlattenContext* context, uint32_t count) {
  const uint32_t bytes = 4 * count;
  const uint32_t doubles = count / 2;
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  ResultCode answer = kResultOk;
  // Count is in 32-bit words, so 2 means one double of 8 bytes. The limit of 8 is the size of the
  // local arrays below, and an odd count would leave half a double.
  if (count > 8 || count % 2) return kFlattenMessageRefused;
  if (SizedOrRefused(context, bytes, &answer)) return answer;
  if (IsRecord(source) && FlattenBytesLeft(source) < bytes) return kFlattenRecordDamaged;
  if (IsRecord(target) && FlattenBytesLeft(target) < bytes) return kFlattenRecordDamaged;
  if ((!IsRecord(source) && !source.object) || (!IsRecord(target) && !target.object)) return kFlattenMessageRefused;

  // Both sides as doubles, then each side gets the other's.
  uint32_t sourceWords[8] = {}, targetWords[8] = {};
  // Values are held in local copies because storing into one object can move the list heap under
  // the other's words.
  double sourceValues[4] = {}, targetValues[4] = {};
  auto read = [&](const FlattenSide& side, uint32_t* words, double* values) {
    if (IsRecord(side)) {
      for (uint32_t i = 0; i < doubles; ++i) values[i] = LoadRecordDouble(side.cursor + 8 * i, side.kind);
      return true;
    }
    if (!ReadDataWords(side.object, count, words)) return false;
    for (uint32_t i = 0; i < doubles; ++i) values[i] = WordsToDouble(words + 2 * i);
    return true;
  };
  auto write = [&](FlattenSide& side, const double* values) {
    if (IsRecord(side)) {
      for (uint32_t i = 0; i < doubles; ++i) StoreRecordDouble(side.cursor + 8 * i, side.kind, values[i]);
      return 1;
    }
    // Storing into an object may have to allocate, so this branch can return 0; the record branch
    // cannot fail, its room having been checked above.
    uint32_t words[8];
    for (uint32_t i = 0; i < doubles; ++i) DoubleToWords(values[i], words + 2 * i);
    return StoreDataWords(side.object, words, count);
  };
  // An object without its stored words has nothing to give: the record is damaged for it.
  if (!read(source, sourceWords, sourceValues)) return kFlattenRecordDamaged;
  bool exchange = context->mode == kFlattenExchange;
  // Only an exchange needs the target's old words. A transfer may therefore fill an object that
  // has no data list yet, while an exchange with such an object fails before anything is written.
  if (exchange && !read(target, targetWords, targetValues)) return kFlattenRecordDamaged;
  if (!write(target, sourceValues)) return kResultOutOfMemory;
  // If this second store fails, the target already holds the new values and neither cursor has
  // moved.
  if (exchange && !write(source, targetValues)) return kResultOutOfMemory;
  AdvanceRecordSide(context, &source, bytes);
  AdvanceRecordSide(context, &target, bytes);
  return kResultOk;
}

Point16 RoundedPoint(PointD p) { return {ToSketchCoord(p.x), ToSketchCoord(p.y)}; }

// Rounding up keeps thin strokes at one pixel or more: a pen of 0.5 counts as 1 and one of 1.2 as
// 2.
int RoundedStrokeWidth(int32_t lineWeight) { return static_cast<int>(std::ceil(LineWeightOf(lineWeight).PenWidth)); }

PointD PrintScaledPoint(PointD p) {
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  // The origin is added before scaling, so it is in unscaled units: origin 10, coordinate 5 and
  // scale 2 give 30.
  return {(origin.x + p.x) * scale, (origin.y + p.y) * scale};
}

// The division drops the half, so widths 1 and 2 both add 1 and width 3 adds 2.
int CurveHitTolerance(int width) { return LivePreferences().selectionMagnetism + (width + 1) / 2; }

int DistanceUnitInForce() {
  const DocumentPreferences* preferences = ActivePreferences();
  // Without active preferences the unit comes from the document defaults inside the live
  // preferences.
  return preferences ? preferences->distanceUnit : LivePreferences().documentPreferences.distanceUnit;
}

int AngleUnitInForce() {
  const DocumentPreferences* preferences = ActivePreferences();
  return preferences ? preferences->angleUnit : LivePreferences().documentPreferences.angleUnit;
}

bool LengthOfParent(const GObj* parent, double* length, bool* measured) {
  LineRecord line;
  *measured = false;
  // A straight parent is tried first, and its length is taken as it is, with no unit conversion.
  if (parent && GetStraightLine(parent, &line, nullptr, nullptr)) {
    *length = std::hypot(line.dx, line.dy);
    return true;
  }
  *measured = true;
  ObjectValueOp value = parent ? GObjClassOf(parent->classIndex).ObjectValue : nullptr;
  double v = 0;
  // On failure *length is left unset while *measured is already true, so callers must test the
  // result first. Only finiteness is checked, so a negative value gives a negative length.
  if (!value || !value(parent, &v) || !std::isfinite(v)) return false;
  // Unit 0 means the value already counts pixels. For any other unit, a value of 3 with 50 pixels
  // to the unit gives 150.
  const int unit = DistanceUnitInForce();
  *length = unit == 0 ? v : v * DistanceUnitPixelLength(unit);
  return true;
}

ResultCode BeginStoredFieldRead(void* target, const void* source, int toMemory, const FlattenContext* context,
                                uint32_t bytes, bool* copied) {
  *copied = false;
  ResultCode code = kResultOk;
  // Without a context no size is checked, and the caller must make sure that source holds the
  // bytes.
  if (context && context->source.kind != kFlattenSideObject) {
    code = CheckFileValueSize(FlattenBytesLeft(context->source), bytes);
    if (IsFailure(code)) return code;
  }
  // The size check comes first, so a short record is never copied. A long one is copied up to
  // bytes, and its warning is still returned.
  if (!toMemory) {
    std::memcpy(target, source, bytes);
    *copied = true;
  }
  return code;
}
