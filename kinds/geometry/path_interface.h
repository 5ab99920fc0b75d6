#pragma once
// The path interface: every object a point can lie on answers fifteen path operations through the record of
// its genus's path kind (GenusRecord::PathKind), so that placing, dragging, sampling, measuring and
// intersecting points on paths never look at the path's class. Each kind installs its record
// (RegisterPathInterface); the operations several kinds share are here, for their records to use. A kind
// whose record is empty carries no points.
#include <cstdint>

#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/rect16.h"
#include "platform/result_codes.h"

struct GObj;
struct FlattenContext;

// The path kinds: rows of the path interface, read from the genus.
namespace PathKind {
enum : uint32_t {
  kSegment = 0,
  kRay = 1,
  kLine = 2,
  kAxis = 3,
  kPolygon = 4,
  kCircle = 5,
  kPlot = 6,  // loci and plots
  kArc = 7,   // arcs, and the outlines of sectors and arc segments
  kNone = 9,  // genera that are not paths
};
}  // namespace PathKind
constexpr uint32_t kPathKindCount = 8;

// The answers of PathEnds.
namespace PathEndCount {
enum : int { kClosed = 0, kTwoEnds = 1, kOneEnd = 2, kNoEnd = 3 };
}  // namespace PathEndCount

// The most 32-bit words a stored parameter takes.
constexpr uint32_t kMaxParamWords = 4;

// The point-on-path extra flatten: the record names a genus that has no path or that the document format
// cannot name.
constexpr ResultCode kFlattenPathGenusUnknown = 13;

// Statuses of PointAtNormalisedParameter.
constexpr int kNormalisedPlaced = 0;
constexpr int kNormalisedUndefined = 1;
constexpr int kNormalisedOutOfRange = 2;

// --- the path descriptor that path-path intersections walk ---
// A crossing of a path with a straight object: the path's parameter, the straight object's, and the point.
struct PathCrossing {
  double pathParameter;
  double lineParameter;
  PointD point;
};
using AppendCrossingOp = void (*)(void* list, const PathCrossing& crossing, int pieceIndex);
using PiecePerStepOp = void (*)(void* list, PointD from, double fromParameter, PointD to, double toParameter,
                                int pieceIndex);
struct PathDescriptor {
  void (*Begin)(const GObj* path);
  void (*End)(const GObj* path);
  // The point and tangent at a parameter; 0 when the parameter is not on the path.
  int (*PointAndTangent)(const GObj* path, double parameter, PointD* point, PointD* tangent);
  // Appends every crossing of the path with the line record, taken as a segment.
  void (*IntersectStraight)(const GObj* path, const LineRecord& line, AppendCrossingOp append, void* list,
                            int pieceIndex);
  void (*PieceWalk)(void* list, PiecePerStepOp perPiece, const GObj* path);
  double (*PieceToPathParameter)(const GObj* path, int pieceIndex, double localParameter);
};

// --- the record ---
// Called once per sample: (data, parameter, point, 1).
using PathSampleOp = void (*)(void* data, double parameter, PointD point, int defined);

using PointAtParameterOp = void (*)(const GObj* path, double parameter, PointD* point, int* defined);
using PlaceFromStoredParameterOp = void (*)(const GObj* path, GObj* point);
// view: the view flag; rect: the view rectangle or null; stored and parameter may be null.
using RandomPointOp = void (*)(const GObj* path, int view, const Rect16* rect, uint32_t* stored, double* parameter,
                               PointD* point);
// foot, parameter and stored may be null.
using NearestParameterOp = void (*)(const GObj* path, PointD point, PointD* foot, double* parameter, uint32_t* stored);
using ParameterDomainOp = void (*)(const GObj* path, const Rect16* rect, double domain[2]);
// parameter and domain may be null.
using ClampParameterToDomainOp = void (*)(const GObj* path, double* parameter, double* domain);
// range: the parameter range or null (the domain).
using SampleAlongPathOp = void (*)(const GObj* path, int count, const double* range, PathSampleOp sample, void* data);
using FlattenParameterOp = ResultCode (*)(FlattenContext* context);
using PathEndsOp = int (*)(const GObj* path);
using ArcLengthBetweenOp = void (*)(const GObj* path, const double range[2], double* length);
using StoredFormOfParameterOp = void (*)(const GObj* path, double parameter, uint32_t* stored);
using ParameterDistanceOp = void (*)(const GObj* path, double first, double second, double range[2], double* length,
                                     int* direction);
using NormalisedNearestParameterOp = void (*)(const GObj* path, PointD point, PointD* foot, double* parameter);
// parameter null: the normalised domain goes to the point (x lowest, y highest).
using PointAtNormalisedParameterOp = void (*)(const GObj* path, const double* parameter, int* status, PointD* point);
using GetPathDescriptorOp = const PathDescriptor* (*)(const GObj* path);

struct PathInterfaceRecord {
  uint16_t ParamWords;  // the words of a point's stored parameter; 0: the record is empty
  PointAtParameterOp PointAtParameter;
  PlaceFromStoredParameterOp PlaceFromStoredParameter;
  RandomPointOp RandomPoint;
  NearestParameterOp NearestParameter;
  ParameterDomainOp ParameterDomain;
  ClampParameterToDomainOp ClampParameterToDomain;
  SampleAlongPathOp SampleAlongPath;
  FlattenParameterOp FlattenParameter;
  PathEndsOp PathEnds;
  ArcLengthBetweenOp ArcLengthBetween;
  StoredFormOfParameterOp StoredFormOfParameter;
  ParameterDistanceOp ParameterDistance;
  NormalisedNearestParameterOp NormalisedNearestParameter;
  PointAtNormalisedParameterOp PointAtNormalisedParameter;
  GetPathDescriptorOp GetPathDescriptor;
};

// The record of a path kind; a kind outside the table gives the empty record.
const PathInterfaceRecord& PathInterfaceOf(uint32_t pathKind);
// The record of a genus's path kind; null when the genus is no path or its kind's record is empty.
const PathInterfaceRecord* PathInterfaceOfGenus(GenusIndex genus);
// The same for an object's genus.
const PathInterfaceRecord* PathInterfaceOfObject(const GObj* path);
uint32_t PathKindOfGenus(GenusIndex genus);
// Installs a kind's operations: every non-null operation and a non-zero ParamWords replace the record's.
void RegisterPathInterface(uint32_t pathKind, const PathInterfaceRecord& ops);
// The record RegisterPathInterface makes of a record and a kind's operations.
PathInterfaceRecord MergePathInterfaceOps(const PathInterfaceRecord& record, const PathInterfaceRecord& ops);
// Puts a whole record in place for the installer's lifetime, then the previous record back.
class PathInterfaceRowInstaller {
 public:
  PathInterfaceRowInstaller(uint32_t pathKind, const PathInterfaceRecord& record);
  ~PathInterfaceRowInstaller();
  PathInterfaceRowInstaller(const PathInterfaceRowInstaller&) = delete;
  PathInterfaceRowInstaller& operator=(const PathInterfaceRowInstaller&) = delete;

 private:
  uint32_t pathKind_;
  PathInterfaceRecord previous_;
};

// --- operations shared between kinds ---
// Slot 1 of straight kinds: the point's position and defined flag from the first stored double through
// PointAtParameter. A point whose data list is shorter than the path's parameter becomes undefined.
void PlaceFromStoredDouble(const GObj* path, GObj* point);
// Slot 5: the domain without a rectangle; a parameter outside it is replaced by a random one visible in
// the current sketch's window.
void ClampToDomainByRandomPoint(const GObj* path, double* parameter, double* domain);
// Slot 7: the stored parameter as one double (straight kinds, plots, arcs) or two (circles).
ResultCode FlattenParameterOneDouble(FlattenContext* context);
ResultCode FlattenParameterTwoDoubles(FlattenContext* context);
// Slot 8 constants.
int PathEndsTwo(const GObj* path);
int PathEndsOne(const GObj* path);
int PathEndsNone(const GObj* path);
int PathEndsClosed(const GObj* path);
// Slot 10: the stored form is the parameter itself.
void StoredFormIsParameter(const GObj* path, double parameter, uint32_t* stored);
// Slot 11 of straight kinds and polygons: the range, its length along the path and the direction; closed
// paths go the shorter way round.
void SharedParameterDistance(const GObj* path, double first, double second, double range[2], double* length,
                             int* direction);
// Slot 12 of paths whose parameters are already normalised: NearestParameter.
void NearestAsNormalised(const GObj* path, PointD point, PointD* foot, double* parameter);
// Slot 13 rules.
void SegmentRule(const GObj* path, const double* parameter, int* status, PointD* point);
void RayRule(const GObj* path, const double* parameter, int* status, PointD* point);
void LineRule(const GObj* path, const double* parameter, int* status, PointD* point);
void ClosedRule(const GObj* path, const double* parameter, int* status, PointD* point);
void CircleRule(const GObj* path, const double* parameter, int* status, PointD* point);
void ArcRule(const GObj* path, const double* parameter, int* status, PointD* point);

// The class slots PathDomain and PathPoint of path classes, through the object's path interface record: its
// domain without a rectangle, and its point at a parameter (0 when undefined or without a record).
int PathDomainOfObject(const GObj* path, double* from, double* to);
int PathPointOfObject(const GObj* path, double t, PointD* out);
// The class slots PathDomainInRect, PathNearest and PathRandomPoint of path classes, through the same record:
// the domain over the part seen in a rectangle, the nearest parameter and foot, and a random point seen in a
// rectangle (0 when the record has no such operation).
int PathDomainInRectOfObject(const GObj* path, const Rect16* rect, double* from, double* to);
int PathNearestOfObject(const GObj* path, PointD point, double* t, PointD* foot);
int PathRandomPointOfObject(const GObj* path, const Rect16* rect, double* t, PointD* point);

// The label anchor of path-like classes: a point of the visible part of the path at (position + 1) / 6 of its
// domain, else a random visible point, else the window's centre. Always 1.
int PathLabelAnchor(const GObj* object, int position, int16_t* outX, int16_t* outY);

// The extra flatten of a point on a path: the path's genus (a 16-bit index in memory records, an 8-bit
// stable id in file records, ahead of the parameter) selects the path kind whose FlattenParameter moves the
// parameter. Reading an unknown genus or one without a path gives 13; a path kind other than that of the
// point's path gives 39.
ResultCode FlattenPointOnPathParameter(FlattenContext* context);
// The bytes of the genus field ahead of the parameter.
constexpr uint32_t kPathGenusFieldBytes = 2;
