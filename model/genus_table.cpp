/*
 * Answers is-a questions about genera from one constant table in which the genus index is the row
 * number. In an ordinary row Parent is a tree link; in a compound row Parent and Alternative are
 * the two members of a union, so the ancestry functions sort out compound genera before they
 * climb. The climbs depend on a parent's index being smaller than its child's, which has to hold
 * for new rows too. Stable ids from documents go through a reverse map that is filled from the
 * same table on first use and only read afterwards.
 */
#include "model/genus_table.h"

#include <iterator>

// clang-format off
const GenusRecord GenusTable[kGenusCount] = {
    // stable id, parent, alternative, path kind, tool code, image raises genus
    {GenusId{0}, Genus::kNone, Genus::kNone, 9, 6, 0},  // 0 kNone
    {GenusId{1}, Genus::kNone, Genus::kObject, 9, 6, 0},  // 1 kObject
    {GenusId{2}, Genus::kObject, Genus::kGeometric, 9, 6, 0},  // 2 kGeometric
    {GenusId{3}, Genus::kGeometric, Genus::kPointLike, 9, 6, 0},  // 3 kPointLike
    {GenusId{4}, Genus::kPointLike, Genus::kPoint, 9, 6, 0},  // 4 kPoint
    {GenusId{5}, Genus::kGeometric, Genus::kPath, 9, 0, 0},  // 5 kPath
    {GenusId{6}, Genus::kPath, Genus::kGeometricPath, 9, 0, 0},  // 6 kGeometricPath
    {GenusId{7}, Genus::kGeometricPath, Genus::kStraight, 9, 0, 0},  // 7 kStraight
    {GenusId{8}, Genus::kGeometricPath, Genus::kCurve, 9, 3, 0},  // 8 kCurve
    {GenusId{9}, Genus::kGeometricPath, Genus::kInterior, 9, 6, 0},  // 9 kInterior
    {GenusId{10}, Genus::kPoint, Genus::kPointOnPath, 9, 6, 1},  // 10 kPointOnPath
    {GenusId{11}, Genus::kPoint, Genus::kPoint, 9, 6, 1},  // 11 kMidpoint
    {GenusId{12}, Genus::kStraight, Genus::kLine, 2, 2, 0},  // 12 kLine
    {GenusId{13}, Genus::kStraight, Genus::kRay, 1, 1, 0},  // 13 kRay
    {GenusId{14}, Genus::kStraight, Genus::kSegment, 0, 0, 0},  // 14 kSegment
    {GenusId{15}, Genus::kInterior, Genus::kPolygon, 4, 4, 0},  // 15 kPolygon
    {GenusId{16}, Genus::kInterior, Genus::kCircleInterior, 5, 6, 0},  // 16 kCircleInterior
    {GenusId{17}, Genus::kObject, Genus::kText, 9, 6, 0},  // 17 kText
    {GenusId{18}, Genus::kText, Genus::kMeasurementText, 9, 6, 0},  // 18 kMeasurementText
    {GenusId{19}, Genus::kText, Genus::kCaption, 9, 6, 0},  // 19 kCaption
    {GenusId{23}, Genus::kObject, Genus::kActionButton, 9, 6, 0},  // 20 kActionButton
    {GenusId{27}, Genus::kText, Genus::kAnalyticMeasure, 9, 6, 0},  // 21 kAnalyticMeasure
    {GenusId{28}, Genus::kCurve, Genus::kCircle, 5, 3, 0},  // 22 kCircle
    {GenusId{66}, Genus::kCurve, Genus::kArcObject, 9, 6, 0},  // 23 kArcObject
    {GenusId{67}, Genus::kArcObject, Genus::kArc, 7, 6, 0},  // 24 kArc
    {GenusId{71}, Genus::kArcObject, Genus::kArcInterior, 7, 6, 0},  // 25 kArcInterior
    {GenusId{68}, Genus::kArcInterior, Genus::kArcSector, 7, 6, 0},  // 26 kArcSector
    {GenusId{69}, Genus::kArcInterior, Genus::kArcSegment, 7, 6, 0},  // 27 kArcSegment
    {GenusId{33}, Genus::kMeasurementText, Genus::kMeasurement, 9, 6, 0},  // 28 kMeasurement
    {GenusId{34}, Genus::kAnalyticMeasure, Genus::kCoordinates, 9, 6, 0},  // 29 kCoordinates
    {GenusId{35}, Genus::kAnalyticMeasure, Genus::kEquation, 9, 6, 0},  // 30 kEquation
    {GenusId{36}, Genus::kEquation, Genus::kLinearEquation, 9, 6, 0},  // 31 kLinearEquation
    {GenusId{37}, Genus::kEquation, Genus::kQuadraticEquation, 9, 6, 0},  // 32 kQuadraticEquation
    {GenusId{38}, Genus::kLine, Genus::kAxis, 3, 6, 1},  // 33 kAxis
    {GenusId{39}, Genus::kGeometric, Genus::kCoordinateSystem, 9, 6, 0},  // 34 kCoordinateSystem
    {GenusId{40}, Genus::kPoint, Genus::kUnitPoint, 9, 6, 1},  // 35 kUnitPoint
    {GenusId{41}, Genus::kPoint, Genus::kPoint, 9, 6, 1},  // 36 kOriginPoint
    {GenusId{42}, Genus::kPath, Genus::kLocus, 6, 6, 0},  // 37 kLocus
    {GenusId{43}, Genus::kGeometric, Genus::kObjectLocus, 9, 6, 0},  // 38 kObjectLocus
    {GenusId{44}, Genus::kRay, Genus::kRay, 1, 6, 1},  // 39 kBisector
    {GenusId{45}, Genus::kPoint, Genus::kPoint, 9, 6, 1},  // 40 kIntersection
    {GenusId{46}, Genus::kLine, Genus::kLine, 2, 6, 1},  // 41 kParallelLine
    {GenusId{47}, Genus::kLine, Genus::kLine, 2, 6, 1},  // 42 kPerpendicularLine
    {GenusId{48}, Genus::kMeasurement, Genus::kDistanceMeasurement, 9, 6, 0},  // 43 kDistanceMeasurement
    {GenusId{49}, Genus::kMeasurement, Genus::kAngleMeasurement, 9, 6, 0},  // 44 kAngleMeasurement
    {GenusId{50}, Genus::kMeasurement, Genus::kAreaMeasurement, 9, 6, 0},  // 45 kAreaMeasurement
    {GenusId{51}, Genus::kMeasurement, Genus::kValueMeasurement, 9, 6, 0},  // 46 kValueMeasurement
    {GenusId{52}, Genus::kPolygon, Genus::kPolygon, 4, 6, 0},  // 47 kTriangle
    {GenusId{53}, Genus::kPolygon, Genus::kPolygon, 4, 6, 0},  // 48 kQuadrilateral
    {GenusId{54}, Genus::kPolygon, Genus::kPolygon, 4, 6, 0},  // 49 kPentagon
    {GenusId{55}, Genus::kPolygon, Genus::kPolygon, 4, 6, 0},  // 50 kHexagon
    {GenusId{64}, Genus::kObject, Genus::kIterationRule, 9, 6, 0},  // 51 kIterationRule
    {GenusId{65}, Genus::kGeometric, Genus::kIteratedImage, 9, 6, 0},  // 52 kIteratedImage
    {GenusId{56}, Genus::kPoint, Genus::kPoint, 9, 6, 1},  // 53 kPlottedPoint
    {GenusId{57}, Genus::kEquation, Genus::kFunction, 9, 6, 0},  // 54 kFunction
    {GenusId{58}, Genus::kPath, Genus::kFunctionPlot, 6, 6, 0},  // 55 kFunctionPlot
    {GenusId{59}, Genus::kCaption, Genus::kLinkedText, 9, 6, 0},  // 56 kLinkedText
    {GenusId{70}, Genus::kFunction, Genus::kFunction, 9, 6, 0},  // 57 kDerivative
    {GenusId{75}, Genus::kDerivative, Genus::kFunction, 9, 6, 0},  // 58 kExactDerivative
    {GenusId{76}, Genus::kDerivative, Genus::kFunction, 9, 6, 0},  // 59 kApproximateDerivative
    {GenusId{97}, Genus::kFunction, Genus::kFunction, 9, 6, 0},  // 60 kDataDefinedFunction
    {GenusId{77}, Genus::kObject, Genus::kImportedObject, 9, 6, 0},  // 61 kImportedObject
    {GenusId{78}, Genus::kImportedObject, Genus::kPicture, 9, 6, 0},  // 62 kPicture
    {GenusId{98}, Genus::kPicture, Genus::kDrawing, 9, 6, 0},  // 63 kDrawing
    {GenusId{79}, Genus::kValueMeasurement, Genus::kParameter, 9, 6, 0},  // 64 kParameter
    {GenusId{80}, Genus::kDistanceMeasurement, Genus::kDistanceParameter, 9, 6, 0},  // 65 kDistanceParameter
    {GenusId{81}, Genus::kAngleMeasurement, Genus::kAngleParameter, 9, 6, 0},  // 66 kAngleParameter
    {GenusId{82}, Genus::kObject, Genus::kTable, 9, 6, 1},  // 67 kTable
    {GenusId{83}, Genus::kTable, Genus::kValueTable, 9, 6, 1},  // 68 kValueTable
    {GenusId{84}, Genus::kTable, Genus::kIterationTable, 9, 6, 1},  // 69 kIterationTable
    {GenusId{89}, Genus::kPoint, Genus::kPoint, 9, 6, 0},  // 70 kTransformedPoint
    {GenusId{90}, Genus::kLocus, Genus::kLocus, 6, 6, 0},  // 71 kTransformedPath
    {GenusId{91}, Genus::kGeometric, Genus::kTransformedPicture, 9, 6, 0},  // 72 kTransformedPicture
    {GenusId{94}, Genus::kObject, Genus::kMarker, 9, 6, 0},  // 73 kMarker
    {GenusId{95}, Genus::kMarker, Genus::kAngleMarker, 9, 6, 0},  // 74 kAngleMarker
    {GenusId{96}, Genus::kMarker, Genus::kTickMark, 9, 6, 0},  // 75 kTickMark
    {GenusId{99}, Genus::kLocus, Genus::kLocus, 6, 6, 0},  // 76 kParametricPlot
    {GenusId{60}, Genus::kSegment, Genus::kDistanceMeasurement, 9, 0, 0},  // 77 kDistance
    {GenusId{61}, Genus::kCircle, Genus::kCircleInterior, 9, 3, 0},  // 78 kCircleOrInterior
    {GenusId{62}, Genus::kCircle, Genus::kInterior, 9, 3, 0},  // 79 kArea
    {GenusId{63}, Genus::kGeometricPath, Genus::kPointLike, 9, 6, 0},  // 80 kGeometricPreImage
    {GenusId{72}, Genus::kCircleOrInterior, Genus::kArcObject, 9, 3, 0},  // 81 kCircularCurve
    {GenusId{73}, Genus::kArea, Genus::kArcInterior, 9, 3, 0},  // 82 kAnyArea
    {GenusId{74}, Genus::kPolygon, Genus::kArcInterior, 9, 6, 0},  // 83 kPerimeteredInterior
    {GenusId{85}, Genus::kFunctionPlot, Genus::kLocus, 9, 6, 0},  // 84 kPlottedPath
    {GenusId{86}, Genus::kCircle, Genus::kArc, 9, 6, 0},  // 85 kCircleOrArc
    {GenusId{87}, Genus::kCircleOrArc, Genus::kStraight, 9, 6, 0},  // 86 kSimplePath
    {GenusId{88}, Genus::kPlottedPath, Genus::kSimplePath, 9, 6, 0},  // 87 kSimpleOrPlottedPath
    {GenusId{92}, Genus::kGeometricPreImage, Genus::kPicture, 9, 6, 0},  // 88 kPreImage
    {GenusId{93}, Genus::kRay, Genus::kSegment, 9, 1, 0},  // 89 kRayOrSegment
};
// clang-format on
static_assert(ToU32(Genus::kRayOrSegment) + 1 == kGenusCount, "every genus has a name");

namespace {

// One more than the largest stable id in the table, 99. A row with a larger id would be left out
// of the map and read back as no genus, so this has to grow with the ids.
constexpr uint32_t kGenusIdMapSize = 100;

// Stable genus id -> index, built from the table itself; ids no genus carries read as no genus.
struct GenusIdMap {
  GenusIndex byId[kGenusIdMapSize];
  constexpr GenusIdMap() : byId{} {
    // Index 0 is a real genus, the root, so entries left at zero would turn an unused id such as
    // 20 into kNone. kNoGenus lies outside the table and fails every ancestry test.
    for (auto& g : byId) g = kNoGenus;
  }
};

const GenusIdMap& IdMap() {
  static const GenusIdMap map = [] {
    GenusIdMap m;
    for (uint32_t g = 0; g < static_cast<uint32_t>(kGenusCount); ++g) {
      uint32_t id = ToU32(GenusTable[g].StableGenusId);
      // Keeps the write inside the array. If two rows had the same id the later one would win, so
      // ids must stay unique for a genus to survive being written and read.
      if (id < kGenusIdMapSize) m.byId[id] = GenusIndex{g};
    }
    return m;
  }();
  return map;
}

// An index outside the table climbs straight to the root instead of reading past the array. The
// root is its own parent, so callers have to stop by comparing indices.
GenusIndex ParentOf(GenusIndex g) { return IsGenusInTable(g) ? GenusTable[ToU32(g)].Parent : Genus::kNone; }

}  // namespace

int GenusIsA(GenusIndex g, GenusIndex ancestor) {
  // A compound ancestor is resolved by asking about its two members, which may be compound again.
  // kTriangle against kAnyArea asks kArea first, which asks kCircle (no) and then kInterior: 47
  // climbs to 15 and 9, so the answer is 1. Members have smaller indices than their union, so the
  // recursion ends.
  if (IsCompoundGenus(ancestor)) {
    // kNoGenus and the construction placeholders count as compound by their size but have no row
    // to read, so nothing descends from them.
    if (!IsGenusInTable(ancestor)) return 0;
    const GenusRecord& record = GenusTable[ToU32(ancestor)];
    return GenusIsA(g, record.Parent) || GenusIsA(g, record.Alternative);
  }
  // By now the ancestor is an ordinary genus, and a union never lies below one. This also turns
  // away indices past the table, so the climb starts from a real row.
  if (IsCompoundGenus(g)) return 0;
  // Parents always have smaller indices, so the climb ends at the ancestor or below it.
  while (g > ancestor) g = ParentOf(g);
  // Stopping short of equality means the ancestor is on another branch: kMidpoint against kPath
  // goes from 11 to 4, below 5, and gives 0.
  return g == ancestor ? 1 : 0;
}

GenusIndex CommonGenus(GenusIndex a, GenusIndex b) {
  // Compound genera have no tree link to climb, so they match only themselves. This comes before
  // the kNone test, so kNone with a compound genus gives Object as well.
  if (IsCompoundGenus(a) || IsCompoundGenus(b)) return a == b ? a : Genus::kObject;
  // As the first argument kNone is neutral, so a running result can start with it. As the second
  // it is the root and pulls the answer down to kNone.
  if (a == Genus::kNone) return b;
  // The larger index cannot be an ancestor of the smaller, so moving only that one up never skips
  // the meeting point. For kSegment and kCircle, 22 goes to 8, 14 to 7, 8 to 6 and 7 to 6, which
  // is kGeometricPath.
  while (a != b) {
    if (a > b)
      a = ParentOf(a);
    else
      b = ParentOf(b);
  }
  return a;
}

GenusIndex GenusIdToIndex(GenusId id) {
  uint32_t n = ToU32(id);
  // The bound is checked before the map is read, so an id may have any value: 23 gives
  // kActionButton, 20 and 100 give kNoGenus.
  return n < kGenusIdMapSize ? IdMap().byId[n] : kNoGenus;
}
