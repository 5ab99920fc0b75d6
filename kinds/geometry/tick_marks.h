#pragma once
// Tick marks (class ObjClass::kTickMark): one to four short strokes, or arrow forms, across a path at a stored
// parameter. Their placement through the path's descriptor, screen quadrilateral, hit and rectangle tests,
// 16-byte record, creation on a path, dragging along it, the tick count and the style command with their undo
// records, and the duplicate test of the factory. The class part starts with TickMarkHead
// (model/class_part_heads.h), which the renderer reads.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kinds/geometric_kinds.h"
#include "model/class_part_heads.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/rect16.h"
#include "platform/result_codes.h"

struct FlattenContext;

// The 24 bytes of a tick mark's data: what creation copies, undo exchanges and the record stores.
struct TickMarkData {
  double position;
  int32_t tickCount;  // 1 to 4
  int32_t style;      // 0 plain strokes; 1 open, 2 hollow, 3 solid arrows
  int32_t reversed;   // arrows point the other way
  int32_t spare;      // carried along
};
static_assert(sizeof(TickMarkData) == 24 && offsetof(TickMarkHead, point) == sizeof(TickMarkData));
static_assert(offsetof(TickMarkData, style) == offsetof(TickMarkHead, style));
constexpr uint32_t kTickMarkObjectSize = sizeof(GObj) + sizeof(TickMarkHead);

inline TickMarkHead& TickMarkOf(GObj* object) { return *static_cast<TickMarkHead*>(ClassPartOf(object)); }
inline const TickMarkHead& TickMarkOf(const GObj* object) {
  return *static_cast<const TickMarkHead*>(ClassPartOf(object));
}
TickMarkData TickMarkDataOf(const GObj* tickMark);

constexpr int32_t kMaxTickCount = 4;
constexpr int32_t kMaxTickStyle = 3;
constexpr uint32_t kTickMarkRecordBytes = 16;

// The data of new tick marks (the position aside): initially one plain stroke.
TickMarkData TickMarkDefaults();
void SetTickMarkDefaults(const TickMarkData& defaults);
// New tick marks start again with one stroke.
void ResetTickCountDefault();

// A tick mark on the path at the parameter nearest to the point, made with the defaults and recorded for
// undo; the selection is emptied first unless flag bit 1 is set, then the tick mark is selected. An equal
// tick mark that exists is used instead. Null when it cannot be made.
constexpr uint32_t kKeepSelection = 0x2;
GObj* CreateTickMark(GObj* path, Point16 point, uint32_t flags);

// The drag of a tick mark along its path: event 2 begins (the data before the drag is recorded for undo),
// event 3 moves it to the parameter nearest to the point.
constexpr int kTickDragBegins = 2;
constexpr int kTickDragMoves = 3;
void HandleTickMarkDrag(int event, GObj* tickMark, Point16 point);

// Steps the tick count 1, 2, 3, 4, 1 as an undo entry; the new count becomes the default unless flags has
// any of the bits 0x23.
void CycleTickCount(GObj* tickMark, uint32_t flags);

// Records an undo entry of the tick mark's data (the given data, else the object's) with the value (0 a
// created tick mark, bit 1 a shown one, others data changes); with apply the entry exchanges the data into
// the object as it is committed. 0 when nothing was recorded.
int RecordTickMarkUndo(GObj* tickMark, const TickMarkData* data, uint16_t value, int apply);

// Whether a tick mark matches the data of a new one (context: a TickMarkData): equal position, count and
// style, and equal direction unless the style is plain.
int TickMarkMatchesRecord(void* context, GObj* candidate);

// The style command: the low byte 0..3 sets the style of the selected tick marks, 4 and 5 set or clear the
// reversed flag of those with arrows; unless bit 0x100 is set the value becomes the default. The changed tick
// marks make one undo entry. 0, or 101 when the parameter is unknown.
constexpr uint32_t kKeepTickDefaults = 0x100;
ResultCode SetTickMarkStyle(uint32_t parameter);

// The record of the data: position (double), count, style and reversed flag (u16 each) and a reserved u16.
ResultCode FlattenTickMarkData(FlattenContext* context);

// What InstallGeometricKinds installs for tick marks.
GObjClass TickMarkClassOps();
std::span<const MethodOps> TickMarkMethodOps();
