/*
 * Draws, edits, stores and undoes tick marks, small marks that sit on a path at a parameter
 * position. A compute asks the parent path for the point and tangent at that position, and Place
 * turns them into the step along the path, the four corners and the bounds that hit testing and
 * drawing use. Edits change only the position, count, style or direction, then recompute. Each
 * edit can leave an undo record holding the other version of the data, which is swapped with the
 * object's. New tick marks start from a shared set of defaults, which the count and style commands
 * can also update.
 */
#include "kinds/geometry/tick_marks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/geometric_renderers.h"
#include "render/print_layout.h"
#include "render/stroke_tables.h"

namespace {

// The size of the strokes: the pen width of the line weight x 1.5 + 6.
constexpr double kSizePerPenWidth = 1.5;
constexpr double kSizeBase = 6;
// The half width of the quadrilateral across the path, in sizes.
constexpr double kAcrossExtent = 1.4;
// Half the length along the path, in sizes, for a count of 1; Place adds to it for each further
// tick.
constexpr double kBaseExtent = 1.2;
constexpr uint32_t kTickMarkStyleCaps = kStyleColour | kStyleLineWeight;
constexpr uint32_t kNoStyleSlot = 15;
// The custom-tool replay: positions keep within the path's domain.
constexpr int32_t kToolReplayOperation = 5;
// CycleTickCount flags that leave the default count alone.
constexpr uint32_t kKeepCountDefault = 0x23;
// The undo values: a created tick mark, and bit 1 for one that was hidden and shown.
constexpr uint16_t kCreatedValue = 0;
constexpr uint16_t kChangedValue = 1;
// Tested as a bit, while kCreatedValue is compared as a whole value, so a record with this bit set
// is not treated as a creation.
constexpr uint16_t kShownBit = 2;
// The action names of the undo menu (string group 8).
constexpr uint16_t kCreateMarkerText = 30;
constexpr uint16_t kChangeMarkerText = 31;
constexpr int kRemovalMode = 2;
// The command category of the commands that follow the selection, which the marker ends belong to.
constexpr int kSelectionCommandCategory = 1;
constexpr uint32_t kLastStyleParameter = 5;
// Style command values above kMaxTickStyle choose the direction: this one sets reversed to 1, any
// other sets it to 0.
constexpr uint32_t kSetReversed = 4;

// Shared by all sketches. InitTickMark copies it when no data is passed, and CreateTickMark copies
// it and replaces the position.
TickMarkData gDefaults = {0, 1, 0, 0, 0};

// The undo record of a tick mark: the object and a copy of its data, exchanged with the object's on undo and
// redo, and the value that tells what the entry did.
struct TickMarkUndoRecord {
  // Looked up again on each callback, which handles the case where the handle no longer gives an
  // object.
  uint32_t tickMark;  // handle
  uint32_t unused;
  TickMarkData data;
  uint16_t value;
  uint8_t pad[6];
};
// The handle and the unused word take 8 bytes, the data 24, and the value with its padding 8.
static_assert(sizeof(TickMarkUndoRecord) == 40);

// The data opens the class part, so what is written here is what TickMarkOf shows as position,
// count, style and direction. The placement is not part of it and must be recomputed after a
// change.
TickMarkData& DataOf(GObj* tickMark) { return *reinterpret_cast<TickMarkData*>(ClassPartOf(tickMark)); }

// Unlinked is a marker of its own: an object whose next is null still counts as in the page.
bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }

bool IsTickMark(const GObj* object) { return object && object->classIndex == ObjClass::kTickMark; }

// The corner of the quadrilateral at the offset along the path and across it, in sizes.
Point16 Corner(const TickMarkHead& t, double along, double across) {
  // The across direction is the along vector turned a quarter turn, (-y, x), so both offsets scale
  // with the size. With an along vector of (7.5, 0), the offsets -1.2 and 1.4 give the point plus
  // (-9, 10.5).
  const PointD a = t.along;
  return RoundedPoint({t.point.x + along * a.x - across * a.y, t.point.y + along * a.y + across * a.x});
}

Rect16 Grown(const Rect16& r) {
  return {ToSketchCoord(r.left - 1.0), ToSketchCoord(r.top - 1.0), ToSketchCoord(r.right + 1.0),
          ToSketchCoord(r.bottom + 1.0)};
}

void TakeIn(Rect16& r, Point16 p) { RectUnion(r, {p.x, p.y, p.x, p.y}); }

// The placement from the path's point and tangent: the step along the path, the corners and the bounds.
void Place(GObj* object, PointD point, PointD tangent) {
  TickMarkHead& t = TickMarkOf(object);
  // A pen width of 1 gives 1 x 1.5 + 6 = 7.5.
  double s = LineWeightOf(object->lineWeight).PenWidth * kSizePerPenWidth + kSizeBase;
  t.point = point;
  t.screenPoint = RoundedPoint(point);
  // Only the direction of the tangent counts, not its length. A zero tangent gives angle 0, so the
  // mark still has a valid step.
  const double d = std::atan2(tangent.y, tangent.x);
  // A negative size turns the whole mark half a turn, which also moves the off-centre extent of
  // the styles other than 0 to the other side of the point. Style 0 ignores the direction.
  if (t.style != 0 && t.reversed == 0) s = -s;
  t.along = {std::cos(d) * s, std::sin(d) * s};
  // Keeps the extent sensible for a count out of range; the stored count is left as it is.
  const int32_t count = std::clamp(t.tickCount, 1, kMaxTickCount);
  double extent = 0, centre = 0;
  switch (t.style) {
    case 0:
      extent = (count - 1) * 0.25 + kBaseExtent;
      break;
    case 1:
      // With a count of 3 the half length is 2 x 0.375 + 1.2 = 1.95, and the centre at -0.25 makes
      // the mark run from -2.2 to 1.7 sizes along the step.
      extent = (count - 1) * 0.375 + kBaseExtent;
      centre = -0.25;
      break;
    default:
      extent = (count - 1) * 0.5 + kBaseExtent;
      centre = -0.25;
      break;
  }
  // The corners go round the outline in order, which the polygon test and the edge loop in
  // TickMarkMeetsRect rely on.
  t.corners[0] = Corner(t, centre - extent, kAcrossExtent);
  t.corners[1] = Corner(t, centre + extent, kAcrossExtent);
  t.corners[2] = Corner(t, centre + extent, -kAcrossExtent);
  t.corners[3] = Corner(t, centre - extent, -kAcrossExtent);
  Rect16 bounds{t.corners[0].x, t.corners[0].y, t.corners[0].x, t.corners[0].y};
  for (int i = 1; i < 4; ++i) {
    TakeIn(bounds, t.corners[i]);
    // Growing on every pass leaves a margin of one unit round the last corner and more round the
    // earlier ones.
    bounds = Grown(bounds);
  }
  object->bounds = bounds;
}

// Without a path, a descriptor or a point and tangent function the tick mark becomes undefined,
// and its old placement is left untouched.
void ComputeTickMark(GObj* object, const GObjHandle* parents) {
  const GObj* path = ParentOf(parents, 0);
  const PathInterfaceRecord* record = path ? PathInterfaceOfObject(path) : nullptr;
  const PathDescriptor* descriptor = record && record->GetPathDescriptor ? record->GetPathDescriptor(path) : nullptr;
  if (!descriptor || !descriptor->PointAndTangent) {
    object->defined = 0;
    return;
  }
  PointD point{}, tangent{};
  // Begin and End are optional and bracket the evaluation. End runs before the result is checked,
  // so a failed evaluation is closed too.
  if (descriptor->Begin) descriptor->Begin(path);
  const int found = descriptor->PointAndTangent(path, TickMarkOf(object).position, &point, &tangent);
  if (descriptor->End) descriptor->End(path);
  // A non-finite value would spread into the corners and the rounding to sketch coordinates, so it
  // counts as not found.
  if (!found || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(tangent.x) ||
      !std::isfinite(tangent.y)) {
    object->defined = 0;
    return;
  }
  Place(object, point, tangent);
}

constexpr MethodOps kTickMarkMethods[] = {{Method::kTickMark, ComputeTickMark, nullptr}};

// --- class operations ---

int HitTickMark(int16_t x, int16_t y, const GObj* object) {
  return PointInPolygon({x, y}, TickMarkOf(object).corners, 4) ? 1 : 0;
}

int TickMarkMeetsRect(const Rect16* rect, const GObj* object) {
  const Point16* c = TickMarkOf(object).corners;
  // The modulo closes the outline with the edge from corner 3 back to corner 0.
  for (int i = 0; i < 4; ++i)
    if (SegmentMeetsRect(*rect, c[i], c[(i + 1) % 4])) return 1;
  return 0;
}

// Draws through the ordinary Draw operation by putting scaled values into the object for the
// length of the call. The saved head must go back afterwards, or the screen placement would keep
// print coordinates.
void DrawTickMarkScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  if (!draw) return;
  TickMarkHead& t = TickMarkOf(object);
  const TickMarkHead saved = t;
  const double scale = PrintScale();
  t.point = PrintScaledPoint(saved.point);
  t.screenPoint = RoundedPoint(t.point);
  t.along = {saved.along.x * scale, saved.along.y * scale};
  draw(port, object);
  t = saved;
}

// The context, when given, must point to a full TickMarkData; it replaces the defaults entirely.
int InitTickMark(GObj* object, void* context) {
  if (!object) return 1;
  TickMarkData data = gDefaults;
  if (context) std::memcpy(&data, context, sizeof data);
  DataOf(object) = data;
  const Sketch* sketch = CurrentSketch();
  GObj* path = ParentObjectAt(object, 0);
  // During the replay the position may lie outside the domain of the path it is applied to, so it
  // is brought inside before the first compute. Paths without a clamp operation keep the position
  // as given.
  if (sketch && sketch->operationCode == kToolReplayOperation && object->constraintIndex == Method::kTickMark && path) {
    const PathInterfaceRecord* record = PathInterfaceOfObject(path);
    if (record && record->ClampParameterToDomain)
      record->ClampParameterToDomain(path, &DataOf(object).position, nullptr);
  }
  return 1;
}

// Converts between the data in memory and the stored record: the position as a double, then count,
// style, direction and a zero as 16-bit words. The placement is not stored, since a compute
// rebuilds it.
ResultCode TickMarkField(void* target, const void* source, int toMemory, int toStored, FlattenContext* context) {
  if (toStored) {
    TickMarkData data;
    std::memcpy(&data, source, sizeof data);
    auto* out = static_cast<uint8_t*>(target);
    const uint8_t* end = out + kTickMarkRecordBytes;
    PutDouble(&out, end, data.position);
    for (int32_t word : {data.tickCount, data.style, data.reversed ? 1 : 0, 0})
      PutU16(&out, end, static_cast<uint16_t>(word));
    return kResultOk;
  }
  bool copied = false;
  ResultCode code = BeginStoredFieldRead(target, source, toMemory, context, kTickMarkRecordBytes, &copied);
  if (IsFailure(code) || copied) return code;
  const auto* in = static_cast<const uint8_t*>(source);
  const uint8_t* end = in + kTickMarkRecordBytes;
  TickMarkData data;
  // Starting from the target's present data keeps whatever the record does not carry.
  std::memcpy(&data, target, sizeof data);
  uint16_t count = 0, style = 0, reversed = 0;
  TakeDouble(&in, end, &data.position);
  TakeU16(&in, end, &count);
  TakeU16(&in, end, &style);
  TakeU16(&in, end, &reversed);
  data.tickCount = count;
  data.style = style;
  data.reversed = reversed ? 1 : 0;
  // A count or style no tick mark has: the nearest one a tick mark can draw.
  if (data.tickCount < 1 || data.tickCount > kMaxTickCount || data.style > kMaxTickStyle) {
    // A stored count of 0 becomes 1, for example. The data is still accepted, but the result code
    // reports the change.
    data.tickCount = std::clamp(data.tickCount, 1, kMaxTickCount);
    data.style = std::min(data.style, kMaxTickStyle);
    AccumulateResult(code, kResultUnrecognisedObject);
  }
  // A position cannot be repaired like a count, so the read fails before the target is written.
  if (!std::isfinite(data.position)) return kFlattenRecordDamaged;
  std::memcpy(target, &data, sizeof data);
  return code;
}

uint32_t TickMarkStyleCaps(const GObj*) { return kTickMarkStyleCaps; }
uint32_t TickMarkStyleSlot(const GObj*) { return kNoStyleSlot; }

// --- undo ---

// Exchanges the record's data with the object's.
void ExchangeData(TickMarkUndoRecord* record, GObj* tickMark) {
  TickMarkData& data = DataOf(tickMark);
  // The swap lets one record serve both ways: after an undo it holds the newer data, ready for the
  // redo.
  std::swap(record->data, data);
}

// Redo first brings the object back or shows it, then shares the exchange with undo. Undo
// exchanges first and then removes or hides the object. The discard operations free the record, so
// it must not be used after them.
void TickMarkUndo(void* userData, int operation, UndoTemplateArgument* out) {
  auto* record = static_cast<TickMarkUndoRecord*>(userData);
  if (!record) return;
  GObj* tickMark = GObjOfHandle(record->tickMark);
  switch (operation) {
    case kUndoCallbackRedo:
      if (tickMark && record->value == kCreatedValue && !InPage(tickMark)) {
        // If the object cannot go back into the page, the data is not exchanged either, so the
        // record keeps its contents.
        if (ReinsertGObj(tickMark) != kResultOk) return;
      } else if (tickMark && (record->value & kShownBit) && tickMark->hiddenState != kShown) {
        HideShowGObj(tickMark, kShown, 0);
      }
      [[fallthrough]];
    case kUndoCallbackUndo: {
      if (!tickMark) return;
      ExchangeData(record, tickMark);
      if (operation == kUndoCallbackUndo) {
        if (record->value == kCreatedValue) {
          RecomputeGObj(tickMark, nullptr, 0);
          if (InPage(tickMark)) RemoveCreatedGObj(tickMark, kRemovalMode);
          return;
        }
        if ((record->value & kShownBit) && tickMark->hiddenState == kShown) HideShowGObj(tickMark, kHiddenByUser, 0);
      }
      // A tick mark outside the page has its data exchanged but is neither recomputed nor
      // selected.
      if (!InPage(tickMark)) return;
      RecomputeDependents(tickMark);
      if (tickMark->hiddenState == kShown && tickMark->nextSelected == kGObjUnlinked) SelectGObj(tickMark);
      return;
    }
    case kUndoCallbackDescribe:
      if (out)
        *out = {1, static_cast<uintptr_t>(kUndoNameGroup),
                record->value != kCreatedValue ? kChangeMarkerText : kCreateMarkerText};
      return;
    case kUndoCallbackDiscardDone:
      std::free(record);
      return;
    case kUndoCallbackDiscardUndone:
      // The creation was undone and can no longer be redone, so the object outside the page is
      // destroyed here, its parent list first. An object still in the page is left alone.
      if (tickMark && record->value == kCreatedValue && !InPage(tickMark)) {
        ListHeapFree(&tickMark->parents);
        DestroyGObj(tickMark, 0, 1);
      }
      std::free(record);
      return;
    default:
      return;
  }
}

// Null data means the tick mark's current data, for callers that change the object afterwards.
// Returns null when memory runs out; otherwise the record belongs to the undo callback, which
// frees it.
TickMarkUndoRecord* NewUndoRecord(GObj* tickMark, const TickMarkData* data, uint16_t value) {
  auto* record = static_cast<TickMarkUndoRecord*>(EngineAlloc(sizeof(TickMarkUndoRecord), AllocZeroFill));
  if (!record) return nullptr;
  record->tickMark = tickMark->handle;
  record->data = data ? *data : DataOf(tickMark);
  record->value = value;
  return record;
}

// The nearest parameter of the path to a screen point; false when the path has none.
bool NearestOnPath(const GObj* path, Point16 point, double* parameter) {
  const PathInterfaceRecord* record = path ? PathInterfaceOfObject(path) : nullptr;
  if (!record || !record->NearestParameter) return false;
  record->NearestParameter(path, {double(point.x), double(point.y)}, nullptr, parameter, nullptr);
  return std::isfinite(*parameter);
}

// Whether the style command's value differs from what the tick mark has.
bool StyleDiffers(const TickMarkData& data, uint32_t value) {
  if (value <= kMaxTickStyle) return data.style != static_cast<int32_t>(value);
  // Style 0 looks the same in both directions, so a direction command does not count as a change
  // for it.
  return data.style != 0 && data.reversed != (value == kSetReversed ? 1 : 0);
}

void ApplyStyle(TickMarkData* data, uint32_t value) {
  if (value <= kMaxTickStyle) {
    data->style = static_cast<int32_t>(value);
  } else {
    data->reversed = value == kSetReversed ? 1 : 0;
  }
}

}  // namespace

TickMarkData TickMarkDataOf(const GObj* tickMark) {
  TickMarkData data;
  std::memcpy(&data, ClassPartOf(tickMark), sizeof data);
  return data;
}

TickMarkData TickMarkDefaults() { return gDefaults; }

void SetTickMarkDefaults(const TickMarkData& defaults) { gDefaults = defaults; }

void ResetTickCountDefault() { gDefaults.tickCount = 1; }

// With apply 0 the caller makes the change itself and the record holds the old data. With apply 1
// the caller passes the new data and leaves the exchange to the callback.
int RecordTickMarkUndo(GObj* tickMark, const TickMarkData* data, uint16_t value, int apply) {
  if (!IsTickMark(tickMark)) return 0;
  TickMarkUndoRecord* record = NewUndoRecord(tickMark, data, value);
  return record ? PushUndoCallback(TickMarkUndo, apply, record) : 0;
}

GObj* CreateTickMark(GObj* path, Point16 point, uint32_t flags) {
  double position = 0;
  // The position is found before anything is allocated, so a path without a nearest point leaves
  // nothing behind.
  if (!NearestOnPath(path, point, &position)) return nullptr;
  ListOffset parents = 0;
  if (!ListHeapAppend(&parents, path->handle)) return nullptr;
  TickMarkData data = gDefaults;
  data.position = position;
  uint16_t status = kCreatedNew;
  GObj* tickMark = NewGObj(kShown, Method::kTickMark, parents, &data, 0, 1, 0, &status);
  if (!tickMark) return nullptr;
  // The status from NewGObj becomes the value of the undo record, which decides whether undo
  // removes the tick mark or hides it again.
  RecordTickMarkUndo(tickMark, nullptr, status, 0);
  if (!(flags & kKeepSelection)) DeselectAll();
  if (tickMark->nextSelected == kGObjUnlinked) SelectGObj(tickMark);
  InvalidateObject(tickMark);
  RecomputeAndInvalidate(tickMark);
  return tickMark;
}

// The undo record is made once, when the drag begins, with the data from before it. The moves then
// write the position directly, so a single undo takes back the whole drag.
void HandleTickMarkDrag(int event, GObj* tickMark, Point16 point) {
  if (!IsTickMark(tickMark)) return;
  if (event == kTickDragBegins) {
    RecordTickMarkUndo(tickMark, nullptr, kChangedValue, 0);
    return;
  }
  if (event != kTickDragMoves) return;
  double position = 0;
  if (!NearestOnPath(ParentObjectAt(tickMark, 0), point, &position)) return;
  // An unchanged position skips the recompute of everything that depends on the tick mark.
  if (position == DataOf(tickMark).position) return;
  DataOf(tickMark).position = position;
  RecomputeDependents(tickMark);
}

void CycleTickCount(GObj* tickMark, uint32_t flags) {
  if (!IsTickMark(tickMark)) return;
  TickMarkData data = DataOf(tickMark);
  // Steps the count up by one and wraps round: kMaxTickCount leaves a remainder of 0 and so gives
  // 1. The clamp first brings a count out of range into the cycle.
  data.tickCount = std::clamp(data.tickCount, 1, kMaxTickCount) % kMaxTickCount + 1;
  // Any one of bits 0, 1 and 5 is enough to keep the default.
  if (!(flags & kKeepCountDefault)) gDefaults.tickCount = data.tickCount;
  RecordTickMarkUndo(tickMark, &data, kChangedValue, 1);
}

// The position must match exactly, without tolerance. The direction is compared only for styles
// that show it.
int TickMarkMatchesRecord(void* context, GObj* candidate) {
  if (!context || !IsTickMark(candidate)) return 0;
  TickMarkData wanted;
  std::memcpy(&wanted, context, sizeof wanted);
  const TickMarkData& own = DataOf(candidate);
  if (own.position != wanted.position || own.tickCount != wanted.tickCount || own.style != wanted.style) return 0;
  return own.style == 0 || own.reversed == wanted.reversed ? 1 : 0;
}

// The low byte is the style or direction, and a separate flag keeps the defaults as they are. A
// value above 5 fails before anything changes. Without a current sketch only the defaults can
// change.
ResultCode SetTickMarkStyle(uint32_t parameter) {
  const uint32_t value = parameter & 0xFF;
  if (value > kLastStyleParameter) return kResultFailed;
  if (!(parameter & kKeepTickDefaults)) ApplyStyle(&gDefaults, value);
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultOk;
  std::vector<GObj*> changed;
  std::vector<void*> records;
  // The first pass only collects and records, so each record holds the data from before the
  // command. Tick marks that already have the value get no record and no recompute.
  for (GObj* o = sketch->selectionHead; o; o = o->nextSelected) {
    if (!IsTickMark(o) || !StyleDiffers(DataOf(o), value)) continue;
    changed.push_back(o);
    // A record that cannot be made leaves its tick mark changed without undo.
    if (TickMarkUndoRecord* record = NewUndoRecord(o, nullptr, kChangedValue)) records.push_back(record);
  }
  if (changed.empty()) return kResultOk;
  // One entry for the whole command, a record per tick mark changed.
  if (!records.empty()) PushUndoCallbacks(TickMarkUndo, 0, records.data(), static_cast<int>(records.size()));
  // The changes come after the push with apply 0, so nothing is exchanged twice.
  for (GObj* tickMark : changed) {
    ApplyStyle(&DataOf(tickMark), value);
    RecomputeDependents(tickMark);
  }
  InteractionServices().MarkCommandsDirty(kSelectionCommandCategory);
  return kResultOk;
}

ResultCode FlattenTickMarkData(FlattenContext* context) {
  // The data starts right after the GObj header, which is why the header's size is the field's
  // offset.
  return FlattenDataField(context, static_cast<uint32_t>(sizeof(GObj)), kTickMarkRecordBytes, sizeof(TickMarkData),
                          TickMarkField);
}

GObjClass TickMarkClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kTickMarkObjectSize;
  // DrawTickMarkScaled fetches this operation from the class table and draws nothing without it.
  ops.Draw = DrawTickMarkObject;
  ops.DrawSelected = DrawTickMarkObjectSelected;
  ops.DrawScaled = DrawTickMarkScaled;
  ops.HitTest = HitTickMark;
  ops.IntersectsRect = TickMarkMeetsRect;
  ops.InitData = InitTickMark;
  ops.FlattenData = FlattenTickMarkData;
  ops.StyleCaps = TickMarkStyleCaps;
  ops.DefaultStyleSlot = TickMarkStyleSlot;
  return ops;
}

std::span<const MethodOps> TickMarkMethodOps() { return kTickMarkMethods; }
