/*
 * Keeps one record of operations per path kind and builds the operations shared between kinds on
 * top of it. An object finds its record through its genus, whose table entry names the path kind,
 * and callers must be ready for a missing record or operation. Rows are filled by merging
 * registrations, or replaced for a while by an installer object. The rules answer with a domain or
 * a placed point, depending on whether they get a parameter, and the flattening at the end passes
 * a point's parameter on to its path's kind.
 */
#include "kinds/geometry/path_interface.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/genus_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace {

struct PathTable {
  PathInterfaceRecord rows[kPathKindCount] = {};
};

// The local static is built on first use, so a registration made during static initialisation
// finds the table ready whatever the order of the source files.
PathTable& Table() {
  static PathTable table;
  return table;
}

// A null operation leaves the slot alone, so a partial registration adds to a row and cannot clear
// anything from it.
template <typename T>
void Take(T& slot, T op) {
  if (op) slot = op;
}

// The current sketch's window, or null without a current sketch.
const Rect16* CurrentWindow() {
  const Sketch* sketch = CurrentSketch();
  return sketch ? &sketch->windowRect : nullptr;
}

// All four edges count as inside.
bool Inside(const Rect16& r, Point16 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

Point16 Rounded(PointD p) { return {ToSketchCoord(p.x), ToSketchCoord(p.y)}; }

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Places the point at the parameter; the status of the rules that report undefined points.
int PlaceForRule(const GObj* path, double t, PointD* point) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->PointAtParameter) return kNormalisedUndefined;
  int defined = 0;
  r->PointAtParameter(path, t, point, &defined);
  return defined ? kNormalisedPlaced : kNormalisedUndefined;
}

// A null parameter asks for the domain, which travels back in the point: the low bound in x, the
// high bound in y. True tells the rule that its answer is complete.
bool AnswerDomain(const double* parameter, int* status, PointD* point, double low, double high) {
  if (parameter) return false;
  *point = {low, high};
  *status = kNormalisedPlaced;
  return true;
}

ResultCode FlattenDoubles(FlattenContext* context, uint32_t words) { return FlattenDataDoubles(context, words); }

// --- the genus field of the point-on-path record ---

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The low byte goes first, as LoadU16 expects, whatever the machine's byte order: 0x0102 is stored
// as 02 01.
void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

// The genus a record side names; kNoGenus when it names none this program knows.
GenusIndex RecordGenus(const FlattenSide& side) {
  if (side.kind == kFlattenSideMemoryRecord) return GenusIndex{LoadU16(side.cursor)};
  // Outside memory records the field's first byte is a stable id, which has to be turned into a
  // table index; ids above 99 are refused before the lookup.
  uint32_t id = side.cursor[0];
  return id > 99 ? kNoGenus : GenusIdToIndex(GenusId{id});
}

// Mirrors RecordGenus: a memory record takes the table index, another record the stable id with a
// zero second byte. The genus must already be known to lie in the table, because it is used as an
// index here.
void WriteRecordGenus(const FlattenSide& side, GenusIndex genus) {
  if (side.kind == kFlattenSideMemoryRecord) {
    StoreU16(side.cursor, static_cast<uint16_t>(ToU32(genus)));
  } else {
    side.cursor[0] = static_cast<uint8_t>(ToU32(GenusTable[ToU32(genus)].StableGenusId));
    side.cursor[1] = 0;
  }
}

// The path is the point's first parent. Without one the result is kNoGenus, which callers must
// test before using it.
GenusIndex PathGenusOfPoint(const GObj* point) {
  const GObj* path = point ? ParentObjectAt(point, 0) : nullptr;
  return path ? path->genus : kNoGenus;
}

}  // namespace

// A kind out of range yields a shared empty record, so the caller always gets a valid reference.
const PathInterfaceRecord& PathInterfaceOf(uint32_t pathKind) {
  static const PathInterfaceRecord kEmpty{};
  return pathKind < kPathKindCount ? Table().rows[pathKind] : kEmpty;
}

uint32_t PathKindOfGenus(GenusIndex genus) {
  return IsGenusInTable(genus) ? GenusTable[ToU32(genus)].PathKind : PathKind::kNone;
}

const PathInterfaceRecord* PathInterfaceOfGenus(GenusIndex genus) {
  const PathInterfaceRecord& record = PathInterfaceOf(PathKindOfGenus(genus));
  // ParamWords is what marks a row as filled: with zero there, the row counts as absent even if it
  // holds operations.
  return record.ParamWords ? &record : nullptr;
}

const PathInterfaceRecord* PathInterfaceOfObject(const GObj* path) {
  return path ? PathInterfaceOfGenus(path->genus) : nullptr;
}

PathInterfaceRecord MergePathInterfaceOps(const PathInterfaceRecord& record, const PathInterfaceRecord& ops) {
  PathInterfaceRecord row = record;
  if (ops.ParamWords) row.ParamWords = ops.ParamWords;
  Take(row.PointAtParameter, ops.PointAtParameter);
  Take(row.PlaceFromStoredParameter, ops.PlaceFromStoredParameter);
  Take(row.RandomPoint, ops.RandomPoint);
  Take(row.NearestParameter, ops.NearestParameter);
  Take(row.ParameterDomain, ops.ParameterDomain);
  Take(row.ClampParameterToDomain, ops.ClampParameterToDomain);
  Take(row.SampleAlongPath, ops.SampleAlongPath);
  Take(row.FlattenParameter, ops.FlattenParameter);
  Take(row.PathEnds, ops.PathEnds);
  Take(row.ArcLengthBetween, ops.ArcLengthBetween);
  Take(row.StoredFormOfParameter, ops.StoredFormOfParameter);
  Take(row.ParameterDistance, ops.ParameterDistance);
  Take(row.NormalisedNearestParameter, ops.NormalisedNearestParameter);
  Take(row.PointAtNormalisedParameter, ops.PointAtNormalisedParameter);
  Take(row.GetPathDescriptor, ops.GetPathDescriptor);
  return row;
}

void RegisterPathInterface(uint32_t pathKind, const PathInterfaceRecord& ops) {
  if (pathKind >= kPathKindCount) return;
  Table().rows[pathKind] = MergePathInterfaceOps(Table().rows[pathKind], ops);
}

// The member initialisers run before the body, so previous_ is set from the old row before that
// row is replaced. The new record replaces the whole row and is not merged into it.
PathInterfaceRowInstaller::PathInterfaceRowInstaller(uint32_t pathKind, const PathInterfaceRecord& record)
    : pathKind_(pathKind), previous_(PathInterfaceOf(pathKind)) {
  if (pathKind < kPathKindCount) Table().rows[pathKind] = record;
}

// Installers for the same kind must end in reverse order of creation; otherwise the last one to
// end puts back a row that another had installed.
PathInterfaceRowInstaller::~PathInterfaceRowInstaller() {
  if (pathKind_ < kPathKindCount) Table().rows[pathKind_] = previous_;
}

// --- shared operations ---

void PlaceFromStoredDouble(const GObj* path, GObj* point) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  double t = 0;
  // A stored double fills two words, so a kind with a shorter parameter cannot be placed this way.
  // On failure the point only becomes undefined and its position stays.
  if (!r || !r->PointAtParameter || r->ParamWords < 2 || !ReadDataDouble(point, &t)) {
    point->defined = 0;
    return;
  }
  // Starting from the present position keeps it in place if the operation reports an undefined
  // point without writing one.
  PointD p = PointGeometryOf(point).position;
  int defined = 0;
  r->PointAtParameter(path, t, &p, &defined);
  PointGeometryOf(point).position = p;
  point->defined = defined;
}

// A parameter outside the domain is not moved to the nearer bound but replaced by that of a random
// point on the path. With a domain of 0 to 1, 1.2 is drawn anew while 1 stays. Either output may
// be null.
void ClampToDomainByRandomPoint(const GObj* path, double* parameter, double* domain) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  double d[2] = {0, 0};
  if (r && r->ParameterDomain) r->ParameterDomain(path, nullptr, d);
  if (parameter && r && r->RandomPoint && (*parameter < d[0] || *parameter > d[1])) {
    PointD scratch{};
    r->RandomPoint(path, 1, CurrentWindow(), nullptr, parameter, &scratch);
  }
  if (domain) {
    domain[0] = d[0];
    domain[1] = d[1];
  }
}

// Sizes are counted in 32-bit words, two for each double.
ResultCode FlattenParameterOneDouble(FlattenContext* context) { return FlattenDoubles(context, 2); }
ResultCode FlattenParameterTwoDoubles(FlattenContext* context) { return FlattenDoubles(context, 4); }

int PathEndsTwo(const GObj*) { return PathEndCount::kTwoEnds; }
int PathEndsOne(const GObj*) { return PathEndCount::kOneEnd; }
int PathEndsNone(const GObj*) { return PathEndCount::kNoEnd; }
int PathEndsClosed(const GObj*) { return PathEndCount::kClosed; }

void StoredFormIsParameter(const GObj*, double parameter, uint32_t* stored) { DoubleToWords(parameter, stored); }

// Gives the arc length between two parameters and a direction that is 1 when first is the smaller.
// The range starts as the sorted pair, and its bounds are then widened to the path's ends where it
// has them: both for closed and two-ended paths, only the lower one for a path with one end.
// Without the needed operations the length stays 0 and the range stays the pair.
void SharedParameterDistance(const GObj* path, double first, double second, double range[2], double* length,
                             int* direction) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  *direction = first < second ? 1 : 0;
  range[0] = std::min(first, second);
  range[1] = std::max(first, second);
  *length = 0;
  if (!r || !r->ArcLengthBetween || !r->PathEnds) return;
  // The length has to be measured now, while range still holds the two parameters; the lines below
  // overwrite it.
  r->ArcLengthBetween(path, range, length);
  int ends = r->PathEnds(path);
  if (ends == PathEndCount::kClosed || ends == PathEndCount::kTwoEnds) {
    range[0] = 0;
    range[1] = 1;
  } else if (ends == PathEndCount::kOneEnd) {
    range[0] = 0;
  }
  if (ends != PathEndCount::kClosed) return;
  // The shorter way round wins; an exact half keeps the direct way.
  const double whole[2] = {0, 1};
  double perimeter = 0;
  r->ArcLengthBetween(path, whole, &perimeter);
  // On an evenly parametrised closed path of length 10, 0.1 and 0.9 lie 8 apart directly. As 8
  // exceeds the remaining 2, the length becomes 2 and the direction flips from 1 to 0.
  if (*length > perimeter - *length) {
    *length = perimeter - *length;
    *direction = !*direction;
  }
}

// Fits kinds whose own parameter already is the normalised one. Without a nearest operation, foot
// and parameter are left unwritten.
void NearestAsNormalised(const GObj* path, PointD point, PointD* foot, double* parameter) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (r && r->NearestParameter) r->NearestParameter(path, point, foot, parameter, nullptr);
}

// Both ends, 0 and 1, are accepted. Beyond them the point is not written, and within them the
// status tells whether the path could place it.
void SegmentRule(const GObj* path, const double* parameter, int* status, PointD* point) {
  if (AnswerDomain(parameter, status, point, 0, 1)) return;
  if (*parameter < 0 || *parameter > 1) {
    *status = kNormalisedOutOfRange;
    return;
  }
  *status = PlaceForRule(path, *parameter, point);
}

// Only a negative parameter is refused. The placement's own status is not passed on, so an
// accepted parameter always reports placed, as in the line and circle rules.
void RayRule(const GObj* path, const double* parameter, int* status, PointD* point) {
  if (AnswerDomain(parameter, status, point, 0, kInfinity)) return;
  if (*parameter < 0) {
    *status = kNormalisedOutOfRange;
    return;
  }
  PlaceForRule(path, *parameter, point);
  *status = kNormalisedPlaced;
}

void LineRule(const GObj* path, const double* parameter, int* status, PointD* point) {
  if (AnswerDomain(parameter, status, point, -kInfinity, kInfinity)) return;
  PlaceForRule(path, *parameter, point);
  *status = kNormalisedPlaced;
}

// Parameters wrap round instead of being refused: 1.25 is placed at 0.25. An undefined point is
// still reported.
void ClosedRule(const GObj* path, const double* parameter, int* status, PointD* point) {
  if (AnswerDomain(parameter, status, point, 0, 1)) return;
  *status = PlaceForRule(path, FractionalPart(*parameter), point);
}

void CircleRule(const GObj* path, const double* parameter, int* status, PointD* point) {
  if (AnswerDomain(parameter, status, point, 0, 1)) return;
  PlaceForRule(path, FractionalPart(*parameter) * kTwoPi, point);
  *status = kNormalisedPlaced;
}

// Whether the path is closed is asked of the object on each call, so two objects of one kind may
// follow different rules: 1.25 wraps to 0.25 on a closed one and is out of range on another.
// Without a PathEnds operation the segment rule applies.
void ArcRule(const GObj* path, const double* parameter, int* status, PointD* point) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (r && r->PathEnds && r->PathEnds(path) == PathEndCount::kClosed)
    ClosedRule(path, parameter, status, point);
  else
    SegmentRule(path, parameter, status, point);
}

// When 0 is returned, from and to have not been written.
int PathDomainOfObject(const GObj* path, double* from, double* to) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->ParameterDomain) return 0;
  double d[2];
  r->ParameterDomain(path, nullptr, d);
  *from = d[0];
  *to = d[1];
  return 1;
}

// A result of 0 covers both a path without the operation and a parameter with no defined point;
// the caller cannot tell them apart.
int PathPointOfObject(const GObj* path, double t, PointD* out) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->PointAtParameter) return 0;
  int defined = 0;
  r->PointAtParameter(path, t, out, &defined);
  return defined;
}

int PathDomainInRectOfObject(const GObj* path, const Rect16* rect, double* from, double* to) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->ParameterDomain) return 0;
  double d[2] = {0, 0};
  r->ParameterDomain(path, rect, d);
  *from = d[0];
  *to = d[1];
  return 1;
}

int PathNearestOfObject(const GObj* path, PointD point, double* t, PointD* foot) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->NearestParameter) return 0;
  r->NearestParameter(path, point, foot, t, nullptr);
  return 1;
}

int PathRandomPointOfObject(const GObj* path, const Rect16* rect, double* t, PointD* point) {
  const PathInterfaceRecord* r = PathInterfaceOfObject(path);
  if (!r || !r->RandomPoint) return 0;
  r->RandomPoint(path, 1, rect, nullptr, t, point);
  return 1;
}

// Finds a place for a label inside the window. The window's centre is the fallback, set first and
// replaced by the point at the position's share of the domain or, when that lies outside, by one
// of up to ten random points.
int PathLabelAnchor(const GObj* object, int position, int16_t* outX, int16_t* outY) {
  const Rect16* window = CurrentWindow();
  const Rect16 w = window ? *window : kEmptyRect16;
  Point16 anchor = {static_cast<int16_t>((w.left + w.right) / 2), static_cast<int16_t>((w.top + w.bottom) / 2)};
  const PathInterfaceRecord* r = PathInterfaceOfObject(object);
  if (r && r->ParameterDomain && r->PointAtParameter) {
    double d[2] = {0, 0};
    r->ParameterDomain(object, window, d);
    PointD p{};
    int defined = 0;
    // Positions 0 to 4 fall at one sixth to five sixths of the domain, clear of both ends:
    // position 2 gives 3/6, the middle.
    r->PointAtParameter(object, d[0] + (position + 1) / 6.0 * (d[1] - d[0]), &p, &defined);
    Point16 q = Rounded(p);
    // The rounded point is tested because those are the coordinates handed back.
    if (defined && Inside(w, q)) {
      anchor = q;
    } else if (r->RandomPoint) {
      // Only a defined first point lets a random one stand; the draws are made either way.
      for (int i = 0; i < 10; ++i) {
        r->RandomPoint(object, 1, window, nullptr, nullptr, &p);
        q = Rounded(p);
        if (defined && Inside(w, q)) {
          anchor = q;
          break;
        }
      }
    }
  }
  *outX = anchor.x;
  *outY = anchor.y;
  return 1;
}

// Carries a point's path parameter between object and record, behind a field that names the path's
// genus. That genus picks the operation which handles the parameter itself; it comes from the
// record when the source is one, otherwise from the point's path.
ResultCode FlattenPointOnPathParameter(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool fromRecord = IsRecord(source);
  // The room left is checked before RecordGenus reads from the cursor.
  if (fromRecord && (!source.cursor || FlattenBytesLeft(source) < kPathGenusFieldBytes)) return kFlattenRecordDamaged;
  GObj* point = FlattenObjectOf(context);
  GenusIndex genus = fromRecord ? RecordGenus(source) : PathGenusOfPoint(point);
  // An unknown id in the record and a point without a path both end here, before the genus serves
  // as a table index.
  if (!IsGenusInTable(genus)) return kFlattenPathGenusUnknown;
  uint32_t kind = PathKindOfGenus(genus);
  const PathInterfaceRecord* r = PathInterfaceOfGenus(genus);
  if (kind == PathKind::kNone || !r || !r->FlattenParameter) return kFlattenPathGenusUnknown;
  // A record read into a point on a path of another kind would size its parameter wrongly.
  if (fromRecord && !IsRecord(target)) {
    GenusIndex own = PathGenusOfPoint(point);
    // Kinds are compared, not genera, because the kind decides the parameter's layout; a record
    // from another genus of the same kind is accepted.
    if (IsGenusInTable(own) && PathKindOfGenus(own) != kind) return kFlattenRecordDamaged;
  }
  // Sizing counts the genus field and lets the kind add its parameter; nothing is written and the
  // cursors are not touched here.
  if (context->mode == kFlattenSize) {
    target.size += kPathGenusFieldBytes;
    return r->FlattenParameter(context);
  }
  if (context->mode != kFlattenTransfer && context->mode != kFlattenExchange) return kFlattenMessageRefused;
  if (IsRecord(target)) {
    if (!target.cursor || FlattenBytesLeft(target) < kPathGenusFieldBytes) return kFlattenRecordDamaged;
    // An exchange keeps the record's genus: it was made from the same point.
    if (context->mode == kFlattenTransfer) WriteRecordGenus(target, genus);
  }
  // The parameter follows the genus field; without advancing, the cursors come back afterwards.
  uint8_t* sourceCursor = source.cursor;
  uint8_t* targetCursor = target.cursor;
  // Only a record has the field to step over; an object's cursor stays where it is.
  if (fromRecord) source.cursor += kPathGenusFieldBytes;
  if (IsRecord(target)) target.cursor += kPathGenusFieldBytes;
  ResultCode code = r->FlattenParameter(context);
  // The cursors are put back even when the kind's operation failed, since its code is returned
  // only afterwards. With advance set they stay where the operation left them.
  if (!context->advance) {
    source.cursor = sourceCursor;
    target.cursor = targetCursor;
  }
  return code;
}
