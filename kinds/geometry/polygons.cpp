/*
 * Holds closed polygons as objects: their vertices, their use as paths, their records and the
 * snapshots of their copies. The vertices are kept as doubles; UpdatePolygonScreen derives the
 * rounded screen vertices, the bounds and the defined flag from them and must follow a change to
 * them. It also marks the edge table as out of date, and path operations that need lengths refill
 * that table on demand. A path parameter is a share of the perimeter from 0 to 1, starting at
 * vertex 0, while points on the path store an edge index and a fraction along that edge.
 */
#include "kinds/geometry/polygons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/engine_defaults.h"
#include "model/next_random.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "render/geometric_renderers.h"
#include "render/print_layout.h"

namespace {

// Divisor that turns a NextRandom() result into a parameter: 16384 gives about 0.50002.
constexpr double kRandomScale = 32767.0;
// The count is held in 16 bits, in the object as well as in memory records; 65536 would be cut to
// 0.
constexpr uint32_t kMostVertices = 65535;
// The stored form of a parameter on an undefined polygon.
constexpr double kUndefinedLocal = 0.79;
// The local parameter of the foot on a polygon whose edges all have length 0.
constexpr double kDegenerateLocal = 0.333;
// Record bytes ahead of the vertices: a 32-bit count in documents, a 16-bit count and six bytes in memory.
constexpr uint32_t kFileCountBytes = 4;
// Eight bytes keep the doubles behind the count at offsets divisible by 8 from the start of the
// record.
constexpr uint32_t kMemoryCountBytes = 8;

// Drops const so that the cached edge table can be refilled while a caller only holds a const
// path.
PolygonGeometry& GeometryOf(const GObj* object) { return const_cast<PolygonGeometry&>(PolygonGeometryOf(object)); }

// All four borders belong to the rectangle.
bool Inside(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

uint32_t ParentCount(const GObj* object) {
  uint32_t count = 0;
  ListCount(object->parents, &count);
  return count;
}

// The vertex after vertex i: the closing edge ends at vertex 0.
uint32_t Next(const PolygonGeometry& g, uint32_t i) { return i + 1 < g.count ? i + 1 : 0; }

// f is not limited: a value below 0 or above 1 gives a point on the edge's line beyond its ends.
PointD Lerp(PointD a, PointD b, double f) { return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)}; }

// Only end shares are stored, since each edge starts where the one before it ends.
double StartShare(const PolygonGeometry& g, uint32_t edge) { return edge == 0 ? 0 : g.edges[edge - 1].endShare; }

// The local parameter of s on an edge from share a to share b; an edge of length 0 gives 0.
double Local(double s, double a, double b) { return b != a ? (s - a) / (b - a) : 0; }

// The edge of the parameter: the first whose end share reaches it (the last for anything beyond).
uint32_t EdgeOf(const PolygonGeometry& g, double s) {
  // On a unit square the end shares are 0.25, 0.5, 0.75 and 1: s = 0.25 is still edge 0, at its
  // far end, and s = 0.3 is edge 1.
  for (uint32_t i = 0; i < g.count; ++i)
    if (s <= g.edges[i].endShare) return i;
  // Needs at least one vertex, as a count of 0 would wrap to a huge index; PolygonPointAt tests
  // for that first.
  return g.count - 1u;
}

// Readers of end shares or the perimeter get the geometry through this function, so the table
// matches the vertices before they look at it.
const PolygonGeometry& Edges(const GObj* path) {
  UpdatePolygonEdgeLengths(path);
  return PolygonGeometryOf(path);
}

// The point and tangent at s in [0, 1].
void PolygonPointAt(const GObj* path, double s, PointD* point, PointD* tangent) {
  // With no vertices neither output is written.
  const PolygonGeometry& g = Edges(path);
  if (g.count == 0) return;
  const uint32_t i = EdgeOf(g, s);
  // On a unit square s = 0.375 falls on edge 1 with a = 0.25 and b = 0.5, so the local parameter
  // is 0.5 and the point is the middle of that edge.
  const double a = StartShare(g, i), b = g.edges[i].endShare;
  const PointD from = g.vertices[i], to = g.vertices[Next(g, i)];
  *point = Lerp(from, to, Local(s, a, b));
  if (tangent) {
    // The tangent is the change of position per unit of s, so its length is the perimeter: an edge
    // (1, 0) of the unit square gives (4, 0). An edge with no share gives a zero tangent.
    const double k = b != a ? 1 / (b - a) : 0;
    *tangent = {k * (to.x - from.x), k * (to.y - from.y)};
  }
}

// --- initialisation ---

int InitPolygon(GObj* object, void*) {
  // Without an object the creator only hands back its context: there is none.
  if (!object) return 1;
  // Cleared without freeing, so this must run on an object that owns no blocks yet. The null
  // pointers also make a later FreePolygon harmless if the method fails.
  PolygonGeometry& g = PolygonGeometryOf(object);
  g = {};
  uint32_t n = 0;
  // A constructed polygon has one vertex per parent; one made by another method takes the count of
  // its first parent, which must be a polygon. Otherwise n stays 0 and the method fails.
  if (object->constraintIndex == Method::kPolygon) {
    n = ParentCount(object);
  } else if (const GObj* first = ParentObjectAt(object, 0); first && first->classIndex == ObjClass::kPolygon) {
    n = PolygonGeometryOf(first).count;
  }
  if (n == 0 || n > kMostVertices) return 0;
  // The blocks are sized once here and not resized elsewhere, so the methods that fill them check
  // or limit their counts against g.count.
  g.vertices = static_cast<PointD*>(EngineAlloc(sizeof(PointD) * n, AllocZeroFill));
  g.screenVertices = static_cast<Point16*>(EngineAlloc(sizeof(Point16) * n, AllocZeroFill));
  g.edges = static_cast<PolygonEdge*>(EngineAlloc(sizeof(PolygonEdge) * n, AllocZeroFill));
  // All three blocks or none: free accepts null, so the ones that were allocated are released
  // whichever failed.
  if (!g.vertices || !g.screenVertices || !g.edges) {
    std::free(g.vertices);
    std::free(g.screenVertices);
    std::free(g.edges);
    g = {};
    return 0;
  }
  g.count = static_cast<uint16_t>(n);
  // One behind the change stamp, so the first path operation finds the edge table stale and fills
  // it.
  g.lengthsStamp = static_cast<int32_t>(object->changeStamp) - 1;
  // Runs after the count is set, because the genus may fall back on it.
  UpdatePolygonGenus(object);
  const Sketch* sketch = CurrentSketch();
  if (sketch && sketch->operationCode == 0 && LivePreferences().frameNewInteriors)
    object->styleFlags |= kStyleFlagZeroOpacityFloor;
  return 1;
}

// The reset leaves null pointers and a count of 0, so a second call frees nothing and loops over
// the vertices do not run.
void FreePolygon(GObj* object) {
  PolygonGeometry& g = PolygonGeometryOf(object);
  std::free(g.vertices);
  std::free(g.screenVertices);
  std::free(g.edges);
  g = {};
}

// --- construction ---

void ComputePolygon(GObj* object, const GObjHandle* parents) {
  PolygonGeometry& g = PolygonGeometryOf(object);
  // A polygon whose parents no longer match its blocks has no vertices to take.
  if (!g.vertices || ParentCount(object) != g.count) {
    object->defined = 0;
    return;
  }
  // Parent order is vertex order. If a parent is missing halfway, the earlier vertices have
  // already been replaced, but the polygon is undefined.
  for (uint32_t i = 0; i < g.count; ++i) {
    const GObj* vertex = ParentOf(parents, static_cast<int>(i));
    if (!vertex) {
      object->defined = 0;
      return;
    }
    g.vertices[i] = PointGeometryOf(vertex).position;
  }
  // This also sets the defined flag again, so a polygon that was undefined comes back once its
  // parents give usable vertices.
  UpdatePolygonScreen(object);
}

constexpr MethodOps kPolygonMethods[] = {{Method::kPolygon, ComputePolygon, nullptr}};

// --- class operations ---

int HitPolygon(int16_t x, int16_t y, const GObj* object) {
  // Tests against the rounded vertices, so the answer is as of the last UpdatePolygonScreen.
  const PolygonGeometry& g = PolygonGeometryOf(object);
  return g.screenVertices && PointInPolygon({x, y}, g.screenVertices, g.count) ? 1 : 0;
}

// Only edges are tested, including the closing one: a rectangle lying wholly inside the polygon
// meets none and gives 0. The blocks need no null test, since a count above 0 goes with allocated
// blocks.
int PolygonMeetsRect(const Rect16* rect, const GObj* object) {
  const PolygonGeometry& g = PolygonGeometryOf(object);
  for (uint32_t i = 0; i < g.count; ++i)
    if (SegmentMeetsRect(*rect, g.screenVertices[i], g.screenVertices[Next(g, i)])) return 1;
  return 0;
}

// Assembled byte by byte, lowest first, so neither the alignment of p nor the machine's byte order
// matters.
uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The counterpart of LoadU32: 300 is written as the bytes 44, 1, 0, 0.
void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The record: the vertex count, then the vertices as doubles. A record whose count is not the polygon's
// is damaged: its vertices would not fit the blocks.
ResultCode FlattenPolygon(FlattenContext* context) {
  // Either side may be the object or a record. All checks come first, then all reading, then all
  // writing, so a damaged record leaves the polygon as it was.
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  GObj* object = FlattenObjectOf(context);
  if (!object) return kFlattenMessageRefused;
  const PolygonGeometry& own = PolygonGeometryOf(object);
  auto headerBytes = [](const FlattenSide& side) {
    return side.kind == kFlattenSideMemoryRecord ? kMemoryCountBytes : kFileCountBytes;
  };
  // Two doubles per vertex: a triangle takes 48 bytes, which makes 52 in a document record and 56
  // in a memory record.
  const uint32_t vertexBytes = 16u * own.count;
  if (context->mode == kFlattenSize) {
    target.size += headerBytes(target) + vertexBytes;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer && context->mode != kFlattenExchange) return kFlattenMessageRefused;
  if (!own.vertices) return kFlattenMessageRefused;
  ResultCode code = kResultOk;
  // Both sides are checked before a byte is moved; the object itself needs no check, as its blocks
  // hold own.count vertices.
  for (FlattenSide* side : {&source, &target}) {
    if (side->kind == kFlattenSideObject) continue;
    const uint32_t need = headerBytes(*side) + vertexBytes;
    // A side without a cursor counts as having no bytes left and is refused by the next test.
    const uint32_t have = side->cursor ? FlattenBytesLeft(*side) : 0;
    // The header must be present before the count is read from it.
    if (have < headerBytes(*side)) return kFlattenRecordDamaged;
    // Only a record read into the object has its count checked: one written gets the polygon's.
    if (side == &source || context->mode == kFlattenExchange) {
      // Only the low 16 bits of a document's 32-bit count are compared.
      const uint32_t count = side->kind == kFlattenSideMemoryRecord ? (side->cursor[0] | side->cursor[1] << 8)
                                                                    : (LoadU32(side->cursor) & 0xFFFF);
      if (count != own.count) return kFlattenRecordDamaged;
    }
    if (have < need) return kFlattenRecordDamaged;
    // A document record with bytes to spare is still read; the caller learns of it from the result
    // code once the transfer is done.
    if (side == &source && side->kind == kFlattenSideFileRecord && have > need) code = kResultRecordLong;
  }
  // Both sides are read into buffers before either is written, because in an exchange the first
  // write would destroy the values meant for the other side.
  std::vector<PointD> moved(own.count), kept(own.count);
  auto read = [&](const FlattenSide& side, std::vector<PointD>& to) {
    if (side.kind == kFlattenSideObject) {
      std::copy_n(own.vertices, own.count, to.begin());
      return;
    }
    const uint8_t* at = side.cursor + headerBytes(side);
    for (uint32_t i = 0; i < own.count; ++i)
      to[i] = {LoadRecordDouble(at + 16 * i, side.kind), LoadRecordDouble(at + 16 * i + 8, side.kind)};
  };
  auto write = [&](FlattenSide& side, const std::vector<PointD>& from) {
    if (side.kind == kFlattenSideObject) {
      std::copy(from.begin(), from.end(), own.vertices);
      return;
    }
    if (side.kind == kFlattenSideMemoryRecord) {
      // Clears the six bytes behind the count too, so equal polygons give equal headers.
      std::memset(side.cursor, 0, kMemoryCountBytes);
      side.cursor[0] = static_cast<uint8_t>(own.count & 0xFF);
      side.cursor[1] = static_cast<uint8_t>(own.count >> 8);
    } else {
      StoreU32(side.cursor, own.count);
    }
    uint8_t* at = side.cursor + headerBytes(side);
    for (uint32_t i = 0; i < own.count; ++i) {
      StoreRecordDouble(at + 16 * i, side.kind, from[i].x);
      StoreRecordDouble(at + 16 * i + 8, side.kind, from[i].y);
    }
  };
  read(source, moved);
  read(target, kept);
  write(target, moved);
  if (context->mode == kFlattenExchange) write(source, kept);
  // The cursors move only now, since reading and writing both address the record from its start.
  AdvanceRecordSide(context, &source, headerBytes(source) + vertexBytes);
  AdvanceRecordSide(context, &target, headerBytes(target) + vertexBytes);
  // The object may have been the side written to, so everything derived from the vertices is
  // renewed.
  UpdatePolygonScreen(object);
  return code;
}

void MapPolygon(const GObj* source, GObj* target, const void* context, PointMapOp pointMap) {
  const PolygonGeometry& from = PolygonGeometryOf(source);
  PolygonGeometry& to = PolygonGeometryOf(target);
  // If the counts differ, only the vertices both have are mapped and the target's others keep
  // their values.
  const uint32_t n = std::min(from.count, to.count);
  if (!from.vertices || !to.vertices || n == 0) return;
  // The coordinates are packed as x0, y0, x1, y1 and mapped in place by one call for all n points.
  std::vector<double> values(2 * n);
  for (uint32_t i = 0; i < n; ++i) {
    values[2 * i] = from.vertices[i].x;
    values[2 * i + 1] = from.vertices[i].y;
  }
  pointMap(context, values.data(), static_cast<int>(n));
  for (uint32_t i = 0; i < n; ++i) to.vertices[i] = {values[2 * i], values[2 * i + 1]};
  // A map that brings all target vertices to one point leaves the target undefined.
  UpdatePolygonScreen(target);
}

// Draws with the ordinary Draw operation by putting scaled vertices into the object for the time
// of the call, then restoring it. The object must not be read by others in between.
void DrawPolygonScaled(DrawPort* port, GObj* object, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(object->classIndex).Draw;
  PolygonGeometry& g = PolygonGeometryOf(object);
  if (!draw || !g.vertices) return;
  std::vector<PointD> saved(g.vertices, g.vertices + g.count);
  const Rect16 bounds = object->bounds;
  const int32_t defined = object->defined;
  // Scales from the saved doubles, not from the rounded screen vertices, so no rounding error is
  // enlarged.
  for (uint32_t i = 0; i < g.count; ++i) g.vertices[i] = PrintScaledPoint(saved[i]);
  UpdatePolygonScreen(object);
  draw(port, object);
  std::copy(saved.begin(), saved.end(), g.vertices);
  object->defined = defined;
  UpdatePolygonScreen(object);
  // UpdatePolygonScreen has just set bounds and the defined flag from the vertices alone. Both are
  // put back, or a polygon that was undefined for another reason would come out defined.
  object->bounds = bounds;
  object->defined = defined;
}

// --- path operations (kind polygon) ---

void PointOnPolygon(const GObj* path, double s, PointD* point, int* defined) {
  PolygonPointAt(path, s, point, nullptr);
  *defined = 1;
}

// Words 0 and 1 hold the local parameter as a double, word 2 the edge in its low 16 bits, word 3
// is zero. Because the edge is stored, local 0.5 on edge 2 stays the middle of that edge when
// other edges change length. A null pointer means the form is not wanted.
void StoreForm(double u, uint32_t edge, uint32_t* stored) {
  if (!stored) return;
  DoubleToWords(u, stored);
  stored[2] = edge & 0xFFFF;
  stored[3] = 0;
}

// The stored form is read from documents: an edge index past the last counts as the last.
void PlaceOnPolygon(const GObj* path, GObj* point) {
  const PolygonGeometry& g = PolygonGeometryOf(path);
  uint32_t words[4];
  // Only failure touches the defined flag; on success it stays as it was.
  if (!ReadDataWords(point, 4, words) || g.count == 0 || !g.vertices) {
    point->defined = 0;
    return;
  }
  // On a triangle a stored edge of 7 is taken as edge 2.
  const uint32_t edge = std::min<uint32_t>(words[2] & 0xFFFF, g.count - 1u);
  const double u = WordsToDouble(words);
  PointGeometryOf(point).position = Lerp(g.vertices[edge], g.vertices[Next(g, edge)], u);
}

void PolygonStoredForm(const GObj* path, double s, uint32_t* stored) {
  // An undefined polygon has no usable shares, so a fixed place on edge 1 is stored. Should that
  // edge not exist later, PlaceOnPolygon falls back to the last one.
  if (!path->defined || PolygonGeometryOf(path).count == 0) {
    StoreForm(kUndefinedLocal, 1, stored);
    return;
  }
  const PolygonGeometry& g = Edges(path);
  // The last edge stands for any s beyond the final end share.
  uint32_t edge = g.count - 1u;
  for (uint32_t i = 0; i < g.count; ++i) {
    if (g.edges[i].endShare >= s) {
      edge = i;
      break;
    }
  }
  // With a = 0.25, b = 0.5 and s = 0.375 the local parameter is 1 - 0.125 / 0.25 = 0.5. Written
  // this way, s = b gives exactly 1, the end vertex.
  const double a = StartShare(g, edge), b = g.edges[edge].endShare;
  StoreForm(b != a ? 1 - (b - s) / (b - a) : 0, edge, stored);
}

void NearestOnPolygon(const GObj* path, PointD p, PointD* foot, double* parameter, uint32_t* stored) {
  const PolygonGeometry& g = Edges(path);
  if (g.count == 0) return;
  bool found = false;
  double best = 0, bestLocal = 0;
  uint32_t bestEdge = 0;
  PointD bestFoot = g.vertices[0];
  // The closing edge last.
  for (uint32_t i = 0; i < g.count; ++i) {
    // An edge of length 0 has no direction to project on.
    if (g.edges[i].length == 0) continue;
    const PointD a = g.vertices[i], b = g.vertices[Next(g, i)];
    PointD f;
    const double l = ProjectPointOnDirection(p, &f, a, true, true, {b.x - a.x, b.y - a.y});
    const double d2 = (p.x - f.x) * (p.x - f.x) + (p.y - f.y) * (p.y - f.y);
    // The strict comparison lets the earlier edge win a tie, so a foot exactly on vertex 0 is put
    // at the start of edge 0 and not at the end of the closing edge.
    if (!found || d2 < best) {
      found = true;
      best = d2;
      bestLocal = l;
      bestEdge = i;
      bestFoot = f;
    }
  }
  // All vertices coincide here, so the foot is vertex 0 on edge 0. That edge has the end share 1,
  // which makes the parameter 0.333 as well.
  if (!found) bestLocal = kDegenerateLocal;
  if (foot) *foot = bestFoot;
  StoreForm(bestLocal, bestEdge, stored);
  if (parameter) {
    // Turns the fraction along the edge back into a share of the perimeter, the reverse of Local.
    const double a = StartShare(g, bestEdge), b = g.edges[bestEdge].endShare;
    *parameter = a + bestLocal * (b - a);
  }
}

// The parameter is a share of the perimeter, so the domain does not depend on the polygon or the
// rectangle.
void UnitDomain(const GObj*, const Rect16*, double d[2]) {
  d[0] = 0;
  d[1] = 1;
}

void PolygonRandomPoint(const GObj* path, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                        PointD* point) {
  const PolygonGeometry& g = PolygonGeometryOf(path);
  double s = NextRandom() / kRandomScale;
  // An undefined polygon still gets a random stored form, so the point has a place once the
  // polygon is defined. On a triangle v = 0.5 picks edge 1; v = 1 would give 3 and is held at edge
  // 2.
  if (!path->defined || g.count == 0) {
    if (stored) {
      const double v = NextRandom() / kRandomScale;
      StoreForm(s, std::min<uint32_t>(static_cast<uint32_t>(v * g.count), g.count ? g.count - 1u : 0), stored);
    }
    if (parameter) *parameter = s;
    if (g.count) PolygonPointAt(path, s, point, nullptr);
    return;
  }
  // Repeated draws only make sense when the rectangle overlaps the bounds; otherwise one draw is
  // enough.
  int tries = view && rect && RectsOverlap(*rect, path->bounds) ? 10 : 1;
  PointD p{};
  for (;;) {
    PolygonPointAt(path, s, &p, nullptr);
    // The first point inside the rectangle is taken, and the tenth wherever it lies, so the loop
    // ends even if no part of the boundary is in the rectangle.
    if (--tries == 0 || (rect && Inside(*rect, RoundedPoint(p)))) break;
    s = NextRandom() / kRandomScale;
  }
  // The drawn point is rounded to whole coordinates and brought back to the nearest place on the
  // boundary. Point and stored form describe that place, while the parameter handed back is the s
  // that was drawn.
  const Point16 rounded = RoundedPoint(p);
  NearestOnPolygon(path, {double(rounded.x), double(rounded.y)}, point, nullptr, stored);
  if (parameter) *parameter = s;
}

void PolygonSamples(const GObj* path, int count, const double*, PathSampleOp sample, void* data) {
  const PolygonGeometry& g = Edges(path);
  if (count <= 0 || g.count == 0) return;
  // The vertices after vertex 0, which the first sample covers already.
  const int corners = g.count - 1;
  // Samples are set aside for the corners and the rest set the step. An equilateral triangle with
  // count 6 has step 1 / 4 and is sampled at 0, 0.25, 0.333, 0.583, 0.667 and 0.917.
  const double step = corners < count ? 1.0 / (count - corners) : 1.0 / count;
  double s = 0;
  int cornersLeft = corners;
  uint32_t nextCorner = 0;  // the corner after vertex 0 is the end of edge 0
  for (int k = 0; k < count; ++k) {
    PointD p{};
    PolygonPointAt(path, s, &p, nullptr);
    sample(data, s, p, 1);
    s = std::min(1.0, s + step);
    const int samplesLeft = count - k - 1;
    // A step that would reach or pass a corner is pulled back to it, so lines drawn through the
    // samples do not cut it off. When only as many samples are left as corners, the walk goes from
    // corner to corner.
    if (cornersLeft > 0) {
      const double corner = g.edges[nextCorner].endShare;
      if (s >= corner || samplesLeft <= cornersLeft) {
        s = corner;
        ++nextCorner;
        --cornersLeft;
      }
    }
  }
}

// Shares 0.25 to 0.75 of a perimeter of 8 give 4; a range given backwards gives a negative length.
void PolygonLength(const GObj* path, const double range[2], double* length) {
  *length = (range[1] - range[0]) * Edges(path).perimeter;
}

int PolygonPointAndTangent(const GObj* path, double s, PointD* point, PointD* tangent) {
  // The path is closed, so 1.25 is the same place as 0.25.
  PolygonPointAt(path, FractionalPart(s), point, tangent);
  return 1;
}

// Edges are handed over in vertex order with their shares, the closing edge last; edges of length
// 0 are included.
void WalkPolygonEdges(void* list, PiecePerStepOp perPiece, const GObj* path) {
  const PolygonGeometry& g = Edges(path);
  for (uint32_t i = 0; i < g.count; ++i)
    perPiece(list, g.vertices[i], StartShare(g, i), g.vertices[Next(g, i)], g.edges[i].endShare, static_cast<int>(i));
}

// A parameter along edge i as a share of the perimeter.
double EdgeToPerimeterShare(const GObj* path, int edge, double fraction) {
  // Edge 1 of a unit square at fraction 0.5 gives 0.25 + 0.25 * 0.5 = 0.375. An edge index out of
  // range gives 0.
  const PolygonGeometry& g = Edges(path);
  if (edge < 0 || static_cast<uint32_t>(edge) >= g.count) return 0;
  const double start = StartShare(g, static_cast<uint32_t>(edge));
  return start + (g.edges[edge].endShare - start) * fraction;
}

constexpr PathDescriptor kPolygonDescriptor = {nullptr, nullptr,          PolygonPointAndTangent,
                                               nullptr, WalkPolygonEdges, EdgeToPerimeterShare};
// The descriptor holds only functions and no state of a polygon, so one constant serves them all.
const PathDescriptor* PolygonDescriptor(const GObj*) { return &kPolygonDescriptor; }

// --- snapshots (kind polygons) ---

uint32_t RecordBytes(uint32_t count) { return 4 + 4 * count; }

// The vertex count is the same for every copy and goes once into the two-byte context. A record is
// a defined word plus four bytes per screen vertex, 16 bytes for a triangle.
void PolygonSnapshotSize(const GObj* object, int, uint32_t* contextSize, uint32_t* recordSize) {
  *contextSize = 2;
  *recordSize = RecordBytes(PolygonGeometryOf(object).count);
}

// An undefined copy takes the same space with zeroed vertices, so the records keep a fixed stride.
// The return value is the place for whatever follows.
uint8_t* FillPolygonRecord(const GObj* object, uint8_t* cursor, double, const void*) {
  const PolygonGeometry& g = PolygonGeometryOf(object);
  const int32_t defined = object->defined && g.screenVertices ? 1 : 0;
  std::memcpy(cursor, &defined, 4);
  if (defined)
    std::memcpy(cursor + 4, g.screenVertices, 4u * g.count);
  else
    std::memset(cursor + 4, 0, 4u * g.count);
  return cursor + RecordBytes(g.count);
}

SnapshotFillerOp PolygonSnapshotMaker(const GObj* object, int, void* kindContext) {
  if (kindContext) std::memcpy(kindContext, &PolygonGeometryOf(object).count, 2);
  return FillPolygonRecord;
}

// A missing context reads as 0, which the hit test and the scaled drawing take as nothing to do.
uint16_t CountOf(const void* kindContext) {
  uint16_t n = 0;
  if (kindContext) std::memcpy(&n, kindContext, 2);
  return n;
}

// Carries the query and its result through the enumeration; the vertex buffer is allocated once
// and reused for each copy.
struct PolygonHitWalk {
  const GObj* container;
  uint32_t count;
  uint32_t recordOffset;
  Point16 point;
  std::vector<Point16> vertices;
  bool hit;
};

// Returns 1 to go on to the next copy and 0 to stop at the first hit.
int HitPolygonCopy(void* context, const uint8_t* record) {
  auto* walk = static_cast<PolygonHitWalk*>(context);
  const uint8_t* body = record + walk->recordOffset;
  int32_t defined = 0;
  std::memcpy(&defined, body, 4);
  if (defined != 1) return 1;
  // Copied out because the record may not be aligned for Point16; the buffer holds exactly count
  // vertices.
  std::memcpy(walk->vertices.data(), body + 4, 4u * walk->count);
  walk->hit = PointInPolygon(walk->point, walk->vertices.data(), static_cast<int>(walk->count));
  return walk->hit ? 0 : 1;
}

int HitPolygonSnapshots(Point16 point, const GObj* container, const void* kindContext, SnapshotEnumerateOp enumerate,
                        const void* data) {
  const uint16_t n = CountOf(kindContext);
  if (!enumerate || n == 0) return 0;
  PolygonHitWalk walk{
      container, n, CopyLayoutOf(container, RecordBytes(n)).recordOffset, point, std::vector<Point16>(n), false};
  enumerate(data, HitPolygonCopy, &walk);
  return walk.hit ? 1 : 0;
}

void DrawPolygonSnapshotsScaled(DrawPort* port, const GObj* container, const void* kindContext,
                                SnapshotEnumerateOp enumerate, const void* data) {
  const uint16_t n = CountOf(kindContext);
  const CopyLayout layout = CopyLayoutOf(container, RecordBytes(n));
  uint8_t* block = nullptr;
  uint32_t count = 0;
  // The count is tested first, so no block is allocated when there is nothing to draw. A block
  // that is filled belongs to this function and is freed at the end.
  if (n == 0 || !CopySampleBuffer(container, enumerate, data, layout.stride, &block, &count)) return;
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  for (uint32_t i = 0; i < count; ++i) {
    // Skips the bytes ahead of this record in the copy, then its defined word, which stays
    // unchanged.
    uint8_t* vertices = block + size_t(i) * layout.stride + layout.recordOffset + 4;
    for (uint32_t v = 0; v < n; ++v) {
      Point16 p;
      std::memcpy(&p, vertices + 4 * v, 4);
      // With origin (10, 20) and scale 2 the point (5, 5) becomes (30, 50).
      p = RoundedPoint({(origin.x + p.x) * scale, (origin.y + p.y) * scale});
      std::memcpy(vertices + 4 * v, &p, 4);
    }
  }
  // The scaled copies go through the ordinary snapshot drawing, with an enumerator over the block
  // in place of the caller's. The block must live until that call returns.
  SnapshotBlockWalk walk{block, count, layout.stride};
  DrawPolygonSnapshots(port, container, kindContext, EnumerateSnapshotBlock, &walk);
  std::free(block);
}

}  // namespace

// Three to six vertices have genera of their own, 47 to 50 in that order; other counts share the
// general one.
GenusIndex PolygonGenusOfCount(uint32_t count) {
  return count >= 3 && count <= 6 ? GenusIndex{count + 44} : Genus::kPolygon;
}

void UpdatePolygonScreen(GObj* object) {
  PolygonGeometry& g = PolygonGeometryOf(object);
  if (!g.vertices || g.count == 0) {
    object->defined = 0;
    return;
  }
  bool differs = false;
  Rect16 box = kEmptyRect16;
  for (uint32_t i = 0; i < g.count; ++i) {
    g.screenVertices[i] = RoundedPoint(g.vertices[i]);
    // One vertex different from vertex 0 is enough: only a polygon whose vertices all coincide is
    // undefined.
    differs = differs || !PointsEqual(g.vertices[i], g.vertices[0]);
    const Point16 p = g.screenVertices[i];
    RectUnion(box, {p.x, p.y, p.x, p.y});
  }
  // The edge table follows the vertices at its next use.
  g.lengthsStamp = static_cast<int32_t>(object->changeStamp) - 1;
  object->defined = differs ? 1 : 0;
  // An undefined polygon keeps its previous bounds.
  if (differs) object->bounds = box;
}

void UpdatePolygonEdgeLengths(const GObj* object) {
  // The edge table is a cache of the vertices, kept in the object.
  PolygonGeometry& g = GeometryOf(object);
  // The stamp is compared for equality, so the table is filled at most once per change. A polygon
  // without vertices is left alone.
  if (g.lengthsStamp == static_cast<int32_t>(object->changeStamp) || !g.vertices) return;
  g.lengthsStamp = static_cast<int32_t>(object->changeStamp);
  // Two passes, because the shares need the whole perimeter.
  double sum = 0;
  for (uint32_t i = 0; i < g.count; ++i) {
    const PointD a = g.vertices[i], b = g.vertices[Next(g, i)];
    g.edges[i].length = std::hypot(b.x - a.x, b.y - a.y);
    sum += g.edges[i].length;
  }
  g.perimeter = sum;
  double running = 0;
  // Sides 3, 4 and 5 give end shares 0.25, 0.583 and 1. The shares never decrease, and the last is
  // 1 because both sums add the same lengths in the same order.
  for (uint32_t i = 0; i < g.count; ++i) {
    running += g.edges[i].length;
    // Without a perimeter every parameter lies at vertex 0.
    g.edges[i].endShare = sum > 0 ? running / sum : 1;
  }
}

void UpdatePolygonGenus(GObj* object) {
  const GObj* source = object;
  // Climbs from an image through first parents to the polygon it was made from, so images of
  // images get the genus of the original. The climb stops at a method that is not a transform or
  // at a missing parent.
  for (;;) {
    if (source->constraintIndex == Method::kPolygon) break;
    const ConstraintRecord* method = FindConstraint(source->constraintIndex);
    if (!method || method->TransformKind == kNotATransform) break;
    const GObj* first = ParentObjectAt(source, 0);
    if (!first) break;
    source = first;
  }
  // The stored vertex count is only the fallback; a constructed polygon is judged by
  // CountDistinctNeighbours over its parents.
  const uint32_t count = source->constraintIndex == Method::kPolygon ? CountDistinctNeighbours(source->parents)
                                                                     : PolygonGeometryOf(object).count;
  object->genus = PolygonGenusOfCount(count);
}

void UpdateChildPolygonGenera(GObj* object, uint32_t count) {
  uint32_t n = 0;
  const uint32_t* children = ListElements(object->children, &n);
  if (!children) return;
  // The children list may move while genera change: walk a copy.
  std::vector<uint32_t> copy(children, children + n);
  for (uint32_t handle : copy) {
    GObj* child = GObjOfHandle(handle);
    if (!child || child->classIndex != ObjClass::kPolygon) continue;
    // An image takes over the count passed down to it, while a constructed polygon counts its own
    // parents. The result is passed on to its children in turn.
    const uint32_t own = child->constraintIndex == Method::kPolygon ? CountDistinctNeighbours(child->parents) : count;
    child->genus = PolygonGenusOfCount(own);
    UpdateChildPolygonGenera(child, own);
  }
}

// The path entries are the shared functions for objects; what is particular to polygons is in
// PolygonPathInterface. Operations not set here stay null.
GObjClass PolygonClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kPolygonObjectSize;
  ops.Draw = DrawPolygonInterior;
  ops.DrawSelected = DrawPolygonInteriorSelected;
  ops.DrawScaled = DrawPolygonScaled;
  ops.HitTest = HitPolygon;
  ops.IntersectsRect = PolygonMeetsRect;
  ops.InitData = InitPolygon;
  ops.FreeData = FreePolygon;
  ops.FlattenGeometry = FlattenPolygon;
  ops.MapGeometry = MapPolygon;
  ops.LabelAnchor = PathLabelAnchor;
  ops.PathDomain = PathDomainOfObject;
  ops.PathPoint = PathPointOfObject;
  ops.PathDomainInRect = PathDomainInRectOfObject;
  ops.PathNearest = PathNearestOfObject;
  ops.PathRandomPoint = PathRandomPointOfObject;
  return ops;
}

// The span refers to a constant of static lifetime, so it stays valid after the call.
std::span<const MethodOps> PolygonMethodOps() { return kPolygonMethods; }

PathInterfaceRecord PolygonPathInterface() {
  PathInterfaceRecord r{};
  // Must match the four words that StoreForm writes and PlaceOnPolygon reads.
  r.ParamWords = 4;
  r.PointAtParameter = PointOnPolygon;
  r.PlaceFromStoredParameter = PlaceOnPolygon;
  r.RandomPoint = PolygonRandomPoint;
  r.NearestParameter = NearestOnPolygon;
  r.ParameterDomain = UnitDomain;
  r.ClampParameterToDomain = ClampToDomainByRandomPoint;
  r.SampleAlongPath = PolygonSamples;
  r.FlattenParameter = FlattenParameterTwoDoubles;
  r.PathEnds = PathEndsClosed;
  r.ArcLengthBetween = PolygonLength;
  r.StoredFormOfParameter = PolygonStoredForm;
  r.ParameterDistance = SharedParameterDistance;
  r.NormalisedNearestParameter = NearestAsNormalised;
  r.PointAtNormalisedParameter = ClosedRule;
  r.GetPathDescriptor = PolygonDescriptor;
  return r;
}

// These functions share one layout of context and record; a change to it has to be made in the
// size, filler, hit and drawing functions together.
SnapshotKind PolygonSnapshotOps() {
  SnapshotKind ops{};
  ops.SnapshotSize = PolygonSnapshotSize;
  ops.GetSnapshotMaker = PolygonSnapshotMaker;
  ops.DrawSnapshotScaled = DrawPolygonSnapshotsScaled;
  ops.HitSnapshot = HitPolygonSnapshots;
  return ops;
}
