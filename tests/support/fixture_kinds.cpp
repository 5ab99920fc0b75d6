/*
 * Supplies small stand-alone compute, path and drawing operations for points and straight objects,
 * and an undo recorder for the factory. Registered rows and methods lead the model to these
 * functions, which keep their coordinates in the FixtureGeometry behind each object and derive the
 * bounds from it. Compute operations append to one log shared by the whole process. The undo
 * operations reach the living recorder through a global pointer.
 */
#include "tests/support/fixture_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/rect16.h"
#include "model/undo_log.h"
#include "render/draw_port.h"
#include "render/primitives.h"
#include "tests/support/fixture_sketch.h"

namespace vmrtest {

namespace {

// The undo operations are static functions without an object argument, so they find their recorder
// here.
RecordingUndoLog* gRecorder = nullptr;
bool gLogging = true;

GObj* Parent(const GObjHandle* parents, int slot) { return parents ? GObjOfHandle(parents[slot]) : nullptr; }

// The ends may come in any order: (30, 5) and (10, 20) give left 10, top 5, right 30, bottom 20.
void BoundsOfSpan(GObj* object, double xa, double ya, double xb, double yb) {
  object->bounds = {ToSketchCoord(std::min(xa, xb)), ToSketchCoord(std::min(ya, yb)), ToSketchCoord(std::max(xa, xb)),
                    ToSketchCoord(std::max(ya, yb))};
}

int FixturePosition(const GObj* object, PointD* out) {
  if (object->classIndex != ObjClass::kPoint) return 0;
  const auto& g = *static_cast<const FixtureGeometry*>(ClassPartOf(object));
  *out = {g.x1, g.y1};
  return 1;
}

int FixturePathDomain(const GObj* path, double* from, double* to) {
  if (path->classIndex != ObjClass::kStraight) return 0;
  *from = 0;
  *to = 1;
  return 1;
}

// Interpolates linearly: on a segment from (0, 0) to (8, 4), t = 0.25 gives (2, 1). The parameter
// is not clamped, so values outside 0 to 1 lie on the extended line.
int FixturePathPoint(const GObj* path, double t, PointD* out) {
  if (path->classIndex != ObjClass::kStraight) return 0;
  const auto& g = *static_cast<const FixtureGeometry*>(ClassPartOf(path));
  *out = {g.x1 + t * (g.x2 - g.x1), g.y1 + t * (g.y2 - g.y1)};
  return 1;
}

// A free point at a NaN position has no value.
void ComputeFreePoint(GObj* object, const GObjHandle*) {
  // Logged before the NaN test, so a point that turns out undefined is in the log too.
  if (gLogging) FixtureComputeLog().push_back(object);
  const FixtureGeometry& g = GeometryOf(object);
  if (std::isnan(g.x1)) {
    object->defined = 0;
    return;
  }
  BoundsOfSpan(object, g.x1, g.y1, g.x1, g.y1);
}

// Copies the parents' positions into the segment's own part, so moving a point shows in the
// segment after a recompute. Both parents must exist.
void ComputeSegment(GObj* object, const GObjHandle* parents) {
  if (gLogging) FixtureComputeLog().push_back(object);
  GObj* a = Parent(parents, 0);
  GObj* b = Parent(parents, 1);
  FixtureGeometry& g = GeometryOf(object);
  g = {GeometryOf(a).x1, GeometryOf(a).y1, GeometryOf(b).x1, GeometryOf(b).y1};
  BoundsOfSpan(object, g.x1, g.y1, g.x2, g.y2);
}

// Reads the ends cached in the segment, not the points, so the segment has to be computed first.
// The second pair of coordinates is left as it was.
void ComputeMidpoint(GObj* object, const GObjHandle* parents) {
  if (gLogging) FixtureComputeLog().push_back(object);
  const FixtureGeometry& s = GeometryOf(Parent(parents, 0));
  FixtureGeometry& g = GeometryOf(object);
  g.x1 = (s.x1 + s.x2) / 2;
  g.y1 = (s.y1 + s.y2) / 2;
  BoundsOfSpan(object, g.x1, g.y1, g.x1, g.y1);
}

void FillBounds(DrawPort* port, const GObj* object, Colorref colour) {
  DrawPortMode previous = SetPortMode(kPortModeGraphics, port);
  const Rect16& b = object->bounds;
  // Bounds include their right and bottom edges, hence the + 1; a point, whose left equals its
  // right, still covers a pixel.
  FillRectInBox(port, b.left, b.top, b.right + 1, b.bottom + 1, QBrush(ColorrefToQColor(colour)));
  SetPortMode(previous, port);
}
void DrawFixture(DrawPort* port, GObj* object) { FillBounds(port, object, 0); }
void DrawFixtureSelected(DrawPort* port, GObj* object) { FillBounds(port, object, port->SelectionColour); }
void DrawFixtureScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) { FillBounds(port, object, 0); }

// The rows start from the fixture kinds' own (their object size above all).
GObjClass PointsWithPosition() {
  // Copies the row registered at this moment, so the fixture kinds must already be installed when
  // this runs.
  GObjClass row = GObjClassOf(ObjClass::kPoint);
  row.Position = FixturePosition;
  return row;
}

GObjClass StraightsAsPaths() {
  GObjClass row = GObjClassOf(ObjClass::kStraight);
  row.PathDomain = FixturePathDomain;
  row.PathPoint = FixturePathPoint;
  return row;
}

uint32_t PointSlot(const GObj*) { return 0; }
uint32_t LineSlot(const GObj*) { return 1; }
void DrawNothingSelected(DrawPort*, GObj*) {}

}  // namespace

// The old logging flag is saved before the body overwrites it, and the destructor restores it, so
// a fixture that keeps no log can be nested in one that does.
FixtureKinds::FixtureKinds(ComputeLog log) : previousLogging_(gLogging) {
  gLogging = log == ComputeLog::kKept;
  GObjClass ops{};
  ops.ObjectSize = sizeof(GObj) + sizeof(FixtureGeometry);
  ops.DrawSelected = DrawNothingSelected;
  ops.DefaultStyleSlot = PointSlot;
  RegisterGObjClass(ObjClass::kPoint, ops);
  ops.DefaultStyleSlot = LineSlot;
  RegisterGObjClass(ObjClass::kStraight, ops);
  RegisterConstraintOperations(Method::kFree, ComputeFreePoint, nullptr);
  RegisterConstraintOperations(Method::kMidpoint, ComputeMidpoint, nullptr);
  RegisterConstraintOperations(Method::kSegment, ComputeSegment, nullptr);
}

FixtureKinds::~FixtureKinds() { gLogging = previousLogging_; }

// Relies on the member order: kinds_ is built first, so the rows copied here already hold the
// fixture kinds' object sizes.
FixtureMarkGeometry::FixtureMarkGeometry()
    : points_(ObjClass::kPoint, PointsWithPosition()), straights_(ObjClass::kStraight, StraightsAsPaths()) {}

FixtureDrawing::FixtureDrawing() {
  GObjClass ops{};
  ops.Draw = DrawFixture;
  ops.DrawSelected = DrawFixtureSelected;
  ops.DrawScaled = DrawFixtureScaled;
  for (uint32_t c : {ObjClass::kPoint, ObjClass::kStraight, ObjClass::kPolygon, ObjClass::kCoordinateSystem})
    RegisterGObjClass(c, ops);
}

FixtureGeometry& GeometryOf(GObj* object) { return *static_cast<FixtureGeometry*>(ClassPartOf(object)); }

// Changes the stored position alone; bounds and dependent objects stay as they were until a
// recompute.
void SetPointPosition(GObj* point, double x, double y) {
  GeometryOf(point).x1 = x;
  GeometryOf(point).y1 = y;
}

// The log outlives the fixtures and is not cleared by them, so a test clears it before the steps
// it wants to observe.
std::vector<const GObj*>& FixtureComputeLog() {
  static std::vector<const GObj*> log;
  return log;
}

ListOffset HandleList(std::initializer_list<GObj*> objects) {
  ListOffset list = 0;
  for (GObj* object : objects) ListHeapAppend(&list, object->handle);
  return list;
}

ListOffset DoubleList(std::initializer_list<double> values) {
  ListOffset list = 0;
  for (double v : values) {
    // The list heap stores 32-bit words, so each double is split by copying its bytes; three
    // values make six elements.
    uint32_t words[2];
    std::memcpy(words, &v, sizeof v);
    ListHeapAppend(&list, words[0]);
    ListHeapAppend(&list, words[1]);
  }
  return list;
}

RecordingUndoLog::RecordingUndoLog() { gRecorder = this; }

// Sets the pointer to null instead of an earlier recorder, so one recorder should live at a time.
RecordingUndoLog::~RecordingUndoLog() { gRecorder = nullptr; }

UndoEntry* RecordingUndoLog::NewEntry(UndoLabel label, int, uint32_t, uint8_t**) {
  if (gRecorder->refuse_) return nullptr;
  gRecorder->pending_ = {label, {}};
  // The address serves as a non-null token for the caller. There is one pending entry, so a new
  // entry replaces one that was not committed.
  return reinterpret_cast<UndoEntry*>(&gRecorder->pending_);
}

void RecordingUndoLog::WriteObjects(GObj* chain, uint16_t type, uint8_t**, uint32_t count) {
  Record record{type, {}};
  // Stops at the count even if the chain goes on, and at the end of the chain if that comes
  // sooner.
  for (GObj* o = chain; o && record.objects.size() < count; o = o->chainLink) record.objects.push_back(o);
  gRecorder->pending_.records.push_back(record);
}

// Copies the pending entry, so entries() shows committed work and leaves out abandoned entries.
void RecordingUndoLog::Commit(UndoEntry*, int) { gRecorder->entries_.push_back(gRecorder->pending_); }

}  // namespace vmrtest
