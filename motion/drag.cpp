/*
 * Runs one pointer drag, whose whole state is gDrag. BeginDrag takes over the traversal results,
 * saves the geometry of the moving entries and records the undo entry. SetDragPosition just stores
 * the pointer, and RunDragStep puts back the saved geometry and maps it by the full transformation
 * since the start, so steps do not add up. EndDrag carries out a position still pending and frees
 * everything. The snapshot holds no object names, so its writer and reader must walk the entries
 * in the same order with the same Moves test.
 */
#include "motion/drag.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/sketch_tick.h"
#include "model/traversal.h"
#include "model/undo_log.h"
#include "motion/motion_engine.h"

namespace {

// The drag of the program.
DragRecord gDrag{};
// The pointer has moved since the last drag step.
bool gPositionPending = false;

// A rotation or dilation whose vectors are this close to zero maps by the identity.
constexpr double kDegenerate = 0.0004;
// Placement kind of objects placed by their construction (never aligned).
constexpr uint32_t kPlacedByConstruction = 3;
// Alignment snaps within this many pixels.
constexpr int kAlignReach = 4;

// The transformation block: dx, dy, sin, cos, scale, centre x, centre y, four more.
enum BlockField { kDx = 0, kDy, kSin, kCos, kScale, kCentreX, kCentreY };
// Blocks are copied whole into the transform of a traversal entry, which therefore needs room for
// 11 doubles (88 bytes).
constexpr int kBlockDoubles = 11;

// Under these defaults a plain drag translates, while a drag along an axis is refused because
// AxisPointAtScreen answers 0.
constexpr DragServiceOps kNeutralDrag = {
    .ArrowToolMode = [] { return kDragTranslate; },
    .TransformCentre = [](int, PointD*) { return 0; },
    .AxisPointAtScreen = [](GObj*, double*, double*, int16_t, int16_t) { return 0; },
    .AxisFrame = [](GObj*, PointD*, double*, int*) { return 0; },
    .GridSnapActive = [] { return 0; },
    .SnapDraggedPointToGrid = [](GObj*) {},
    .ApplyTransformToPoint = [](GObj*, double*, int) {},
    .TextObjectOrigin = [](const GObj*, const GObj*, double*, double*) { return 0; },
};
// constinit has the record ready before dynamic initialisers run, including the listing below that
// refers to it.
constinit OperationRecord<DragServiceOps> gDragServices{kNeutralDrag};
const OperationRecordListing kDragServicesListed{gDragServices};

// --- the point maps of the three drag modes (context: a transformation block) ---

void TranslateMap(const void* context, double* values, int count) {
  const auto* block = static_cast<const double*>(context);
  // The maps share a convention: a positive count means points, 0 a length and -1 an angle. A
  // translation changes neither length nor angle, so for those the loop simply does not run.
  for (int i = 0; i < count; ++i) {
    values[2 * i] += block[kDx];
    values[2 * i + 1] += block[kDy];
  }
}

void RotateMap(const void* context, double* values, int count) {
  const auto* block = static_cast<const double*>(context);
  const double s = block[kSin], c = block[kCos], cx = block[kCentreX], cy = block[kCentreY];
  // An angle turns by the angle of the rotation itself. A length (count 0) falls through to the
  // loop and stays as it is.
  if (count == -1) {
    values[0] += std::atan2(s, c);
    return;
  }
  for (int i = 0; i < count; ++i) {
    // Both offsets are taken before either value is overwritten, since each result needs both.
    // With sine 1 and cosine 0 about the origin, (1, 0) becomes (0, 1).
    const double x = values[2 * i] - cx, y = values[2 * i + 1] - cy;
    values[2 * i] = cx + x * c - y * s;
    values[2 * i + 1] = cy + x * s + y * c;
  }
}

void DilateMap(const void* context, double* values, int count) {
  const auto* block = static_cast<const double*>(context);
  const double k = block[kScale], cx = block[kCentreX], cy = block[kCentreY];
  // A length takes the absolute scale and so never changes sign: radius 3 under scale -2 becomes
  // 6.
  if (count == 0) {
    values[0] *= std::fabs(k);
    return;
  }
  if (count == -1) {
    // A negative scale throws points to the far side of the centre, which is a half turn for a
    // direction.
    if (k < 0) values[0] += kPi;
    return;
  }
  for (int i = 0; i < count; ++i) {
    values[2 * i] = cx + (values[2 * i] - cx) * k;
    values[2 * i + 1] = cy + (values[2 * i + 1] - cy) * k;
  }
}

// Indexed by the drag mode, so the order must stay translate, rotate, dilate.
constexpr PointMapOp kPointMaps[3] = {TranslateMap, RotateMap, DilateMap};

bool Moves(const TraversalEntry& entry) { return (entry.flags & kTraversalOwnData) != 0; }

// The snapshot: for every moving entry in order, a size word and the object's geometry block.
bool TakeSnapshot() {
  // Measured first so that a single allocation holds everything. The sum is 64 bits wide, because
  // snapshotSize has 32 and an overflow must be noticed.
  uint64_t total = 0;
  std::vector<uint32_t> sizes;
  for (TraversalEntry* e = gDrag.entries; e && e->object; ++e) {
    if (!Moves(*e)) continue;
    uint32_t size = 0;
    if (!MeasureGeometry(e->object, &size)) return false;
    sizes.push_back(size);
    total += 4 + uint64_t{size};
  }
  if (total > UINT32_MAX) return false;
  // At least one byte is requested, so a null result means failure even when nothing moves.
  gDrag.snapshot = static_cast<uint8_t*>(EngineAlloc(total ? total : 1, 0));
  if (!gDrag.snapshot) return false;
  gDrag.snapshotSize = static_cast<uint32_t>(total);
  uint8_t* at = gDrag.snapshot;
  size_t k = 0;
  // Must skip the same entries as the measuring loop, or sizes[k++] would go with the wrong
  // object.
  for (TraversalEntry* e = gDrag.entries; e && e->object; ++e) {
    if (!Moves(*e)) continue;
    const uint32_t size = sizes[k++];
    std::memcpy(at, &size, 4);
    // True saves into the buffer; RunDragStep passes false to restore. On failure the buffer stays
    // in gDrag, and BeginDrag frees it through EndDrag.
    if (!TransferGeometry(e->object, at + 4, size, true)) return false;
    at += 4 + size;
  }
  return true;
}

// The casts keep the sign: a half of 0xFFFF is coordinate -1, not 65535.
int16_t LowHalf(uint32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }
int16_t HighHalf(uint32_t packed) { return static_cast<int16_t>(packed >> 16); }

// The drag's own transformation block from the pointer.
void BuildDragBlock(double* block) {
  // Starts from the identity, which the degenerate cases below leave in place.
  std::memset(block, 0, kBlockDoubles * sizeof(double));
  block[kCos] = 1;
  block[kScale] = 1;
  const PointD a = {gDrag.start.x - gDrag.centre.x, gDrag.start.y - gDrag.centre.y};
  const PointD b = {gDrag.current.x - gDrag.centre.x, gDrag.current.y - gDrag.centre.y};
  switch (gDrag.mode) {
    case kDragTranslate:
      block[kDx] = gDrag.current.x - gDrag.start.x;
      block[kDy] = gDrag.current.y - gDrag.start.y;
      return;
    case kDragRotate: {
      // Dot and cross are the cosine and sine times both lengths, and pair is that product of
      // lengths. For a = (1, 0) and b = (0, 2) they are 0, 2 and 2, giving cosine 0 and sine 1.
      const double dot = b.x * a.x + b.y * a.y;
      const double cross = a.x * b.y - a.y * b.x;
      const double pair = std::sqrt(dot * dot + cross * cross);
      if (a.x * a.x + a.y * a.y > kDegenerate && pair > kDegenerate) {
        block[kCos] = dot / pair;
        block[kSin] = cross / pair;
      }
      break;
    }
    case kDragDilate: {
      const double aa = a.x * a.x + a.y * a.y;
      // Projects the pointer onto the starting direction: a = (2, 0) and b = (3, 5) give 6 / 4 =
      // 1.5. Sideways movement has no effect, and crossing the centre makes the scale negative.
      if (aa > kDegenerate) block[kScale] = (a.x * b.x + a.y * b.y) / aa;
      break;
    }
    default:
      return;
  }
  block[kCentreX] = gDrag.centre.x;
  block[kCentreY] = gDrag.centre.y;
}

// With Shift, a free point with one neighbour joined by a straight object turns about it in 15-degree steps.
void ConstrainToNeighbour(GObj* point) {
  if (point->constraintIndex != Method::kFree || point->classIndex != ObjClass::kPoint) return;
  const GObj* neighbour = FindSoleNeighbourPoint(point);
  // The neighbour serves as the fixed end, so one that has a motion state of its own is not used.
  if (!neighbour || neighbour->motionState != 0 || !point->defined || !neighbour->defined) return;
  PointD p = PointGeometryOf(point).position;
  SnapDirection15(&p, PointGeometryOf(neighbour).position);
  SetPointPosition(point, p.x, p.y, 1, nullptr, 0);
}

// Growing a rectangle by its margin: half the column gap of the object's placement kind.
Rect16 GrownByMargin(const GObj* object, int extra) {
  const uint32_t kind = GObjClassOf(object->classIndex).PlacementKind;
  // Integer division: kind 1 gives a margin of 1 and the other kinds 0. With kAlignReach added
  // these become 5 and 4.
  const int margin = (kind == 1 ? 3 : 1) / 2 + extra;
  const Rect16& b = object->bounds;
  return {static_cast<int16_t>(b.left - margin), static_cast<int16_t>(b.top - margin),
          static_cast<int16_t>(b.right + margin), static_cast<int16_t>(b.bottom + margin)};
}

bool PlacedInColumn(const GObj* object) {
  return GObjClassOf(object->classIndex).PlacementKind != kPlacedByConstruction;
}

int Magnitude(int v) { return v < 0 ? -v : v; }
// On a tie the first argument wins, so -2 and 2 give -2.
int SmallerInMagnitude(int a, int b) { return Magnitude(b) < Magnitude(a) ? b : a; }

void CollectAlignmentCandidates() {
  GObj* single = gDrag.single;
  Sketch* sketch = CurrentSketch();
  if (!sketch || gDrag.mode != kDragTranslate || !single || !PlacedInColumn(single) || !IsShownObject(single)) {
    return;
  }
  // SnapshotMotionUndo leaves the motion states reset, so they are worked out again before the
  // filter below uses them to leave out objects that move.
  RefreshMotionStates();
  std::vector<GObj*> candidates;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    if (o != single && IsShownObject(o) && PlacedInColumn(o) && o->motionState == 0) candidates.push_back(o);
  }
  if (candidates.empty()) return;
  // One extra slot holds the null that ends the list. If memory is short the drag goes on without
  // alignment.
  auto* list = static_cast<GObj**>(EngineAlloc((candidates.size() + 1) * sizeof(GObj*), 0));
  if (!list) return;
  std::memcpy(list, candidates.data(), candidates.size() * sizeof(GObj*));
  list[candidates.size()] = nullptr;
  gDrag.alignmentCandidates = list;
}

// A single dragged text-like object snaps into line with the neighbour it overlaps most.
void AlignmentStep() {
  GObj* single = gDrag.single;
  if (!single || !gDrag.alignmentCandidates || gDrag.mode != kDragTranslate) return;
  const Rect16 reach = GrownByMargin(single, kAlignReach);
  GObj* neighbour = nullptr;
  int best = -1;
  for (GObj** c = gDrag.alignmentCandidates; *c; ++c) {
    // Tested again at each step, since an object may have been hidden after the list was made.
    if (!IsShownObject(*c)) continue;
    Rect16 overlap = GrownByMargin(*c, 0);
    if (!RectIntersect(reach, overlap)) continue;
    const int larger = std::max(overlap.right - overlap.left, overlap.bottom - overlap.top);
    // Ranked by the longer side of the overlap, not by its area. The strict comparison keeps the
    // earlier candidate on a tie.
    if (larger > best) {
      best = larger;
      neighbour = *c;
    }
  }
  if (!neighbour) return;
  const Rect16 n = GrownByMargin(neighbour, 0);
  const Rect16 d = GrownByMargin(single, 0);
  // The tolerance shrinks for small neighbours: a height of 6 gives 3, a height of 20 gives 4.
  const int h = std::min((n.bottom - n.top) / 2, kAlignReach);
  const int w = std::min((n.right - n.left) / 2, kAlignReach);
  int dx = 0, dy = 0;
  // The dragged object may reach slightly into the neighbour and still count as below. With
  // n.bottom 100 and h 4, a top of 97 qualifies, and dy = 4 moves it to 101.
  const bool below = d.top + h >= n.bottom + 1;
  const bool above = !below && d.bottom <= n.top + h;
  if (below) dy = n.bottom - d.top + 1;
  if (above) dy = n.top - d.bottom - 1;
  const bool left = d.right + 1 <= n.left + w;
  const bool right = !left && d.left + w >= n.right + 1;
  // Side-by-side placement takes precedence and replaces the dy set above: the objects then touch
  // horizontally and line up by tops or bottoms, whichever is nearer.
  if (left || right) {
    dx = left ? n.left - d.right - 1 : n.right - d.left + 1;
    dy = SmallerInMagnitude(n.top - d.top, n.bottom - d.bottom);
    double baseN = 0, baseD = 0;
    // Two texts can also line up by the origins the service reports, if that shift is smaller than
    // the one for the edges.
    if (GenusIsA(neighbour->genus, Genus::kText) && GenusIsA(single->genus, Genus::kText) &&
        DragServices().TextObjectOrigin(neighbour, single, &baseN, &baseD)) {
      dy = SmallerInMagnitude(dy, static_cast<int>(std::lround(baseN - baseD)));
    }
  } else if (below || above) {
    // Stacked objects line up by their left edges if those are close enough, otherwise by their
    // right edges.
    if (Magnitude(n.left - d.left) <= w) {
      dx = n.left - d.left;
    } else if (Magnitude(n.right - d.right) <= w) {
      dx = n.right - d.right;
    }
  }
  // Each axis is dropped on its own, so a shift too large in one direction does not cancel the
  // other.
  if (Magnitude(dx) > kAlignReach) dx = 0;
  if (Magnitude(dy) > kAlignReach) dy = 0;
  if (dx == 0 && dy == 0) return;
  double block[kBlockDoubles] = {double(dx), double(dy), 0, 1, 1};
  // The shift goes to the other moving column-placed objects too, so the group stays together. The
  // snapshot is untouched, so the next step starts without this shift.
  for (TraversalEntry* e = gDrag.entries; e && e->object; ++e) {
    GObj* o = e->object;
    MapGeometryOp map = GObjClassOf(o->classIndex).MapGeometry;
    if (!Moves(*e) || !PlacedInColumn(o) || !IsShownObject(o) || !map) continue;
    InvalidateObject(o);
    map(o, o, block, TranslateMap);
  }
}

void FreeDrag() {
  // Works for a half-built drag as well, because free ignores null. Clearing the record afterwards
  // leaves no pointer to the freed blocks.
  std::free(gDrag.snapshot);
  std::free(gDrag.alignmentCandidates);
  std::free(gDrag.entries);
  std::free(gDrag.pairs);
  gDrag = DragRecord{};
  gPositionPending = false;
}

}  // namespace

const DragServiceOps& DragServices() { return gDragServices.Active(); }
DragServiceOps InstallDragServiceOps(const DragServiceOps& ops) { return gDragServices.Install(ops); }
const DragServiceOps& InstalledDragServiceOps() { return gDragServices.Given(); }

const DragRecord& CurrentDrag() { return gDrag; }

int DragRunsInCurrentSketch() { return gDrag.dragging && CurrentIsActive() ? 1 : 0; }

// Owns entries and pairs from the call on, whether it returns 1 or 0, so the caller must not free
// them. An earlier drag is ended first, and the new one is built in a local record so that a
// refusal leaves gDrag empty.
int BeginDrag(GObj* single, GObj* axis, uint32_t packedPoint, TraversalEntry* entries, TraversalPair* pairs,
              const UndoLabel* label) {
  if (gDrag.dragging) EndDrag();
  Sketch* sketch = CurrentSketch();
  const int16_t x = LowHalf(packedPoint), y = HighHalf(packedPoint);
  DragRecord drag{};
  drag.single = single;
  drag.axis = axis;
  drag.mode = kDragTranslate;
  bool mayStart = sketch != nullptr;
  if (mayStart && axis) {
    int horizontal = 0;
    // SetDragPosition divides by both the scale and the unit, so a zero in either refuses the
    // drag.
    mayStart = DragServices().AxisPointAtScreen(axis, &drag.axisScale, &drag.axisOffset, x, y) != 0 &&
               DragServices().AxisFrame(axis, &drag.axisOrigin, &drag.axisUnit, &horizontal) != 0 &&
               drag.axisScale != 0 && drag.axisUnit != 0;
    drag.axisHorizontal = horizontal;
  } else if (mayStart) {
    drag.mode = DragServices().ArrowToolMode();
    if (drag.mode == kDragRotate || drag.mode == kDragDilate) {
      mayStart = DragServices().TransformCentre(drag.mode, &drag.centre) != 0;
    } else {
      drag.mode = kDragTranslate;
    }
  }
  if (!mayStart) {
    // A refused drag still owns the traversal results it was handed.
    std::free(entries);
    std::free(pairs);
    return 0;
  }
  drag.entries = entries;
  drag.pairs = pairs;
  drag.dragging = 1;
  drag.fullPassPending = 1;
  drag.start = drag.current = {double(x), double(y)};
  // From here on gDrag owns the lists, so a later failure must go through EndDrag.
  gDrag = drag;
  gPositionPending = false;
  sketch->motion.snapToGrid = !axis && DragServices().GridSnapActive() ? 1 : 0;

  ResetMotionStates();
  HoldDraggedMotions(gDrag.entries);
  // Both snapshots must be taken before the first step changes any geometry. The undo entry is not
  // attempted if the drag's own snapshot fails.
  if (!TakeSnapshot() || SnapshotMotionUndo(label, SelectionToChain()) != kResultOk) {
    EndDrag();
    return 0;
  }
  CollectAlignmentCandidates();
  InstallSketchTick(sketch);
  return 1;
}

// Moves nothing itself, so several pointer events can be answered by one step that uses the latest
// position.
void SetDragPosition(uint32_t packedPoint, int constrain) {
  if (!gDrag.dragging) return;
  const double x = LowHalf(packedPoint), y = HighHalf(packedPoint);
  PointD next = gDrag.current;
  if (!gDrag.axis) {
    next = {x, y};
  } else {
    const PointD& origin = gDrag.axisOrigin;
    const double unit = gDrag.axisUnit;
    if (gDrag.axisHorizontal) {
      // Turns the pointer into a value along the axis, measured from the start. With origin.x 100,
      // offset 20, scale 2, unit 10 and start.x 50, x = 160 gives 40 / 2 / 10 + 50 = 52, from
      // which BuildDragBlock takes dx = 2.
      next = {(x - (origin.x + gDrag.axisOffset)) / gDrag.axisScale / unit + gDrag.start.x, y};
    } else {
      // Subtracted the other way round, so a smaller screen y gives a larger value.
      next = {x, ((origin.y + gDrag.axisOffset) - y) / gDrag.axisScale / unit + gDrag.start.y};
    }
  }
  // A change of constrain alone also asks for a step. The flag is set here but not cleared, so an
  // earlier move that is still waiting is not lost.
  if (next.x != gDrag.current.x || next.y != gDrag.current.y || constrain != gDrag.constrain) {
    gPositionPending = true;
  }
  gDrag.current = next;
  gDrag.constrain = constrain ? 1 : 0;
}

void RunDragStep() {
  if (!gDrag.dragging) return;
  gPositionPending = false;
  Sketch* sketch = CurrentSketch();
  double dragBlock[kBlockDoubles];
  BuildDragBlock(dragBlock);
  // A mode outside the table falls back to translation.
  const PointMapOp pointMap = kPointMaps[gDrag.mode >= 0 && gDrag.mode <= 2 ? gDrag.mode : 0];
  uint8_t* at = gDrag.snapshot;
  uint8_t* end = gDrag.snapshot + gDrag.snapshotSize;
  for (TraversalEntry* e = gDrag.entries; e && e->object; ++e) {
    // Roots take the drag's block and other entries copy their driver's. A driver must therefore
    // come before its dependants in the list, or they would copy a transform from the previous
    // step.
    if ((e->flags & kTraversalRoot) || e->driver < 0) {
      std::memcpy(e->transform, dragBlock, sizeof dragBlock);
    } else {
      const TraversalEntry& source = gDrag.entries[e->driver];
      std::memcpy(e->transform, source.transform, sizeof dragBlock);
      if (e->slotDiffers) DragServices().ApplyTransformToPoint(source.object, e->transform, gDrag.mode);
    }
    // Tested after the transform is set, because an entry that does not move may still drive later
    // ones.
    if (!Moves(*e)) continue;
    GObj* object = e->object;
    uint32_t size = 0;
    // Stops at the end of the snapshot instead of reading a size or a block beyond it.
    if (at + 4 > end) break;
    std::memcpy(&size, at, 4);
    if (size > static_cast<uint32_t>(end - at - 4)) break;
    InvalidateObject(object);
    // Back to the geometry at the start before mapping: an object at 10 dragged by 5 and then by 7
    // stands at 15, then at 17, not at 22.
    TransferGeometry(object, at + 4, size, false);
    at += 4 + size;
    if (MapGeometryOp map = GObjClassOf(object->classIndex).MapGeometry) map(object, object, e->transform, pointMap);
    if (sketch && sketch->motion.snapToGrid && object->classIndex == ObjClass::kPoint) {
      DragServices().SnapDraggedPointToGrid(object);
    }
    // Comes after the grid snap, so with both active the 15-degree direction has the last word.
    if (gDrag.constrain) ConstrainToNeighbour(object);
    ++object->changeStamp;
  }
  // Needs the final rectangles of this step, so it runs once the whole list has been placed.
  AlignmentStep();
}

// Works on the object's present geometry with no snapshot, so repeated calls add up. Dependent
// objects are not touched.
void TranslateObject(GObj* object, double dx, double dy) {
  if (!object) return;
  const double block[kBlockDoubles] = {dx, dy, 0, 1, 1};
  InvalidateObject(object);
  if (MapGeometryOp map = GObjClassOf(object->classIndex).MapGeometry) map(object, object, block, TranslateMap);
  ++object->changeStamp;
}

// Hands transforms from driver to dependant as RunDragStep does, but maps the present geometry.
// Returns 1 when the constraint of a moved object has the kConstraintPointKeepsPosition flag.
int TranslateMovingEntries(TraversalEntry* entries, double dx, double dy) {
  const double block[kBlockDoubles] = {dx, dy, 0, 1, 1};
  int rebound = 0;
  for (TraversalEntry* e = entries; e && e->object; ++e) {
    if ((e->flags & kTraversalRoot) || e->driver < 0) {
      std::memcpy(e->transform, block, sizeof block);
    } else {
      const TraversalEntry& source = entries[e->driver];
      std::memcpy(e->transform, source.transform, sizeof block);
      if (e->slotDiffers) DragServices().ApplyTransformToPoint(source.object, e->transform, kDragTranslate);
    }
    if (!Moves(*e)) continue;
    GObj* object = e->object;
    InvalidateObject(object);
    if (MapGeometryOp map = GObjClassOf(object->classIndex).MapGeometry)
      map(object, object, e->transform, TranslateMap);
    ++object->changeStamp;
    const ConstraintRecord* method = FindConstraint(object->constraintIndex);
    if (method && (method->Flags & kConstraintPointKeepsPosition)) rebound = 1;
  }
  return rebound;
}

void EndDrag() {
  // Without a running drag there is no step to finish and no motion to release, just memory to
  // give back.
  if (!gDrag.dragging) {
    FreeDrag();
    return;
  }
  // The last pointer position the tool stored is carried out before the drag lets go.
  if (gPositionPending && DragRunsInCurrentSketch()) {
    RefreshMotionStates();
    RunDragStep();
    RecomputeMovedObjects();
  }
  // Undoes HoldDraggedMotions from BeginDrag while the drag record still exists.
  ReleaseHeldMotions();
  gDrag.dragging = 0;
  ResetMotionStates();
  if (CurrentIsActive()) {
    InteractionServices().MarkCommandsDirty(kMotionCommandCategory);
    InteractionServices().MarkCommandsDirty(kMotionStateCommandCategory);
  }
  FreeDrag();
}

AlertCode SnapshotMotionUndo(const UndoLabel* label, GObj* selection) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  const UndoLabel noLabel = {0, kUndoNoGenus, 0, nullptr};
  if (!label) label = &noLabel;
  // Run first, because the loop below relies on the recompute chain and the motion states.
  UpdateMotionStates(MotionStateScope::kNewMotionsOnly);

  struct Moved {
    GObj* object;
    uint32_t size;
  };
  std::vector<Moved> moved;
  std::vector<GObj*> rebound;
  std::vector<GObj*> valued;
  std::vector<GObj*> selected;
  uint64_t geometryBytes = 0, reboundBytes = 0;
  for (GObj* o = sketch->motion.recomputeChain; o; o = o->motionChainLink) {
    // States 4, 6, 7 and 8 save geometry, and 7 and 8 save a value as well. State 5 saves the
    // words of the object's data list instead.
    const int32_t state = o->motionState;
    if (state == 4 || state == 6 || state == 7 || state == 8) {
      uint32_t size = 0;
      // An object that cannot be measured stays in the list with no bytes, so its handle is still
      // recorded.
      if (!MeasureGeometry(o, &size)) size = 0;
      moved.push_back({o, size});
      geometryBytes += size;
      if (state == 7 || state == 8) valued.push_back(o);
    } else if (state == 5) {
      uint32_t words = 0;
      ListElements(o->data, &words);
      rebound.push_back(o);
      reboundBytes += 4 + 4 * uint64_t{words};
    }
  }
  for (GObj* o = selection; o; o = o->chainLink) {
    if (IsShownObject(o)) selected.push_back(o);
  }
  // The two fixed records are the handle list and the geometry block, which are written even when
  // empty.
  int records = 2 + static_cast<int>(rebound.size()) + (valued.empty() ? 0 : 1) + (selected.empty() ? 0 : 1);
  // Must equal what is written below, headers excepted. Two moved objects of 40 bytes each, one of
  // them with a value, take 8 + 80 + 20 = 108 bytes in 3 records.
  const uint64_t payload = 4 * uint64_t{moved.size()} + geometryBytes + reboundBytes +
                           (valued.empty() ? 0 : 16 * uint64_t{valued.size()} + 4) + 4 * uint64_t{selected.size()};
  uint8_t* cursor = nullptr;
  UndoEntry* entry =
      payload < 0xFFFFFF ? NewUndoEntry(*label, records, static_cast<uint32_t>(payload), &cursor) : nullptr;
  if (!entry) {
    ResetMotionStates();
    return kResultOutOfMemory;
  }
  auto put32 = [&cursor](uint32_t v) {
    std::memcpy(cursor, &v, 4);
    cursor += 4;
  };
  auto header = [&put32](uint32_t type, uint64_t size) { put32(type << 24 | static_cast<uint32_t>(size)); };

  header(kUndoAnimate, 4 * moved.size());
  for (const Moved& m : moved) put32(m.object->handle);
  header(kUndoGeometryBlock, geometryBytes);
  // The block carries no handles: its pieces follow the order of the handle list just written.
  for (const Moved& m : moved) {
    // A failed save is filled with zeros so that the cursor and the pieces after it keep their
    // places.
    if (m.size && !TransferGeometry(m.object, cursor, m.size, true)) std::memset(cursor, 0, m.size);
    cursor += m.size;
  }
  for (GObj* o : rebound) {
    uint32_t words = 0;
    const uint32_t* elements = ListElements(o->data, &words);
    header(kUndoDataWords, 4 + 4 * uint64_t{words});
    put32(o->handle);
    if (words) std::memcpy(cursor, elements, 4 * size_t{words});
    cursor += 4 * size_t{words};
  }
  if (!valued.empty()) {
    header(kUndoParameterValues, 16 * valued.size() + 4);
    // Each row takes 16 bytes: handle, a zero word and the value as a double, which stays 0 if the
    // class has no ObjectValue. The zero word after the loop is the extra 4 in the size.
    for (GObj* o : valued) {
      double value = 0;
      if (ObjectValueOp get = GObjClassOf(o->classIndex).ObjectValue) get(o, &value);
      put32(o->handle);
      put32(0);
      std::memcpy(cursor, &value, 8);
      cursor += 8;
    }
    put32(0);
  }
  if (!selected.empty()) {
    header(kUndoAddSelection, 4 * selected.size());
    for (GObj* o : selected) put32(o->handle);
  }
  // Committed once its records are filled in; the states set for the collection are then cleared
  // again.
  CommitUndoEntry(entry, 0);
  ResetMotionStates();
  return kResultOk;
}
