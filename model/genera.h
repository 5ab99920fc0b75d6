#pragma once
// The genera: the object types of the genus tree that tools, parent templates and names use, named by their
// row of the genus table (model/genus_table.cpp). The names follow the genus titles (the genus-name strings);
// where titles repeat, the name says which of them it is. Genera from kDistance on are compound: unions of
// two genera.
#include <cstdint>

// Row of the genus table. Values 91..93 are placeholders of construction methods, resolved at creation.
enum class GenusIndex : uint32_t {};
// The genus number written to documents.
enum class GenusId : uint32_t {};

constexpr uint32_t ToU32(GenusIndex g) { return static_cast<uint32_t>(g); }
constexpr uint32_t ToU32(GenusId id) { return static_cast<uint32_t>(id); }

namespace Genus {
inline constexpr GenusIndex kNone{0};  // "none": the root of the tree
inline constexpr GenusIndex kObject{1};
inline constexpr GenusIndex kGeometric{2};  // "Object": the geometric objects
inline constexpr GenusIndex kPointLike{3};  // "Object": points and what is built like them
inline constexpr GenusIndex kPoint{4};
inline constexpr GenusIndex kPath{5};  // "Path Object": any path: straight objects, curves, interiors, loci and plots
inline constexpr GenusIndex kGeometricPath{6};  // "Path Object": straight objects, curves and interiors
inline constexpr GenusIndex kStraight{7};       // "Straight Object"
inline constexpr GenusIndex kCurve{8};
inline constexpr GenusIndex kInterior{9};
inline constexpr GenusIndex kPointOnPath{10};  // "Point": a point on a path
inline constexpr GenusIndex kMidpoint{11};
inline constexpr GenusIndex kLine{12};
inline constexpr GenusIndex kRay{13};
inline constexpr GenusIndex kSegment{14};
inline constexpr GenusIndex kPolygon{15};
inline constexpr GenusIndex kCircleInterior{16};
inline constexpr GenusIndex kText{17};
inline constexpr GenusIndex kMeasurementText{18};  // "Measurement": measurements and calculations as texts
inline constexpr GenusIndex kCaption{19};
inline constexpr GenusIndex kActionButton{20};
inline constexpr GenusIndex kAnalyticMeasure{21};
inline constexpr GenusIndex kCircle{22};
inline constexpr GenusIndex kArcObject{23};  // "Arc": arcs and arc interiors
inline constexpr GenusIndex kArc{24};
inline constexpr GenusIndex kArcInterior{25};
inline constexpr GenusIndex kArcSector{26};
inline constexpr GenusIndex kArcSegment{27};
inline constexpr GenusIndex kMeasurement{28};
inline constexpr GenusIndex kCoordinates{29};
inline constexpr GenusIndex kEquation{30};
inline constexpr GenusIndex kLinearEquation{31};
inline constexpr GenusIndex kQuadraticEquation{32};
inline constexpr GenusIndex kAxis{33};
inline constexpr GenusIndex kCoordinateSystem{34};
inline constexpr GenusIndex kUnitPoint{35};
inline constexpr GenusIndex kOriginPoint{36};
inline constexpr GenusIndex kLocus{37};        // the locus of a point
inline constexpr GenusIndex kObjectLocus{38};  // "Locus": the locus of any other object
inline constexpr GenusIndex kBisector{39};
inline constexpr GenusIndex kIntersection{40};
inline constexpr GenusIndex kParallelLine{41};
inline constexpr GenusIndex kPerpendicularLine{42};
inline constexpr GenusIndex kDistanceMeasurement{43};
inline constexpr GenusIndex kAngleMeasurement{44};
inline constexpr GenusIndex kAreaMeasurement{45};
inline constexpr GenusIndex kValueMeasurement{46};  // "Measurement": any other measured value
inline constexpr GenusIndex kTriangle{47};
inline constexpr GenusIndex kQuadrilateral{48};
inline constexpr GenusIndex kPentagon{49};
inline constexpr GenusIndex kHexagon{50};
inline constexpr GenusIndex kIterationRule{51};
inline constexpr GenusIndex kIteratedImage{52};
inline constexpr GenusIndex kPlottedPoint{53};
inline constexpr GenusIndex kFunction{54};
inline constexpr GenusIndex kFunctionPlot{55};
inline constexpr GenusIndex kLinkedText{56};  // "Text": a caption that refers to objects, or a text attached to a point
inline constexpr GenusIndex kDerivative{57};
inline constexpr GenusIndex kExactDerivative{58};  // "Derivative": a derivative by symbolic rules
inline constexpr GenusIndex kApproximateDerivative{59};
inline constexpr GenusIndex kDataDefinedFunction{60};
inline constexpr GenusIndex kImportedObject{61};
inline constexpr GenusIndex kPicture{62};
inline constexpr GenusIndex kDrawing{63};
inline constexpr GenusIndex kParameter{64};
inline constexpr GenusIndex kDistanceParameter{65};
inline constexpr GenusIndex kAngleParameter{66};
inline constexpr GenusIndex kTable{67};
inline constexpr GenusIndex kValueTable{68};      // "Table": a table of values
inline constexpr GenusIndex kIterationTable{69};  // "Table": a table of an iteration
inline constexpr GenusIndex kTransformedPoint{70};
inline constexpr GenusIndex kTransformedPath{71};
inline constexpr GenusIndex kTransformedPicture{72};
inline constexpr GenusIndex kMarker{73};
inline constexpr GenusIndex kAngleMarker{74};
inline constexpr GenusIndex kTickMark{75};
inline constexpr GenusIndex kParametricPlot{76};
inline constexpr GenusIndex kDistance{77};             // "Distance": kSegment or kDistanceMeasurement
inline constexpr GenusIndex kCircleOrInterior{78};     // "Circle": kCircle or kCircleInterior
inline constexpr GenusIndex kArea{79};                 // "Area": kCircle or kInterior
inline constexpr GenusIndex kGeometricPreImage{80};    // "Pre-image": kGeometricPath or kPointLike
inline constexpr GenusIndex kCircularCurve{81};        // "Curve": kCircleOrInterior or kArcObject
inline constexpr GenusIndex kAnyArea{82};              // "Area": kArea or kArcInterior
inline constexpr GenusIndex kPerimeteredInterior{83};  // "Perimetered Interior": kPolygon or kArcInterior
inline constexpr GenusIndex kPlottedPath{84};          // "Plotted Path": kFunctionPlot or kLocus
inline constexpr GenusIndex kCircleOrArc{85};          // "Circle or Simple Path": kCircle or kArc
inline constexpr GenusIndex kSimplePath{86};           // "Simple Path": kCircleOrArc or kStraight
inline constexpr GenusIndex kSimpleOrPlottedPath{87};  // "Simple Path": kPlottedPath or kSimplePath
inline constexpr GenusIndex kPreImage{88};             // "Pre-image": kGeometricPreImage or kPicture
inline constexpr GenusIndex kRayOrSegment{89};         // "Ray or Segment": kRay or kSegment

// Result-genus placeholders of construction methods (ConstraintRecord::ResultGenus), resolved at creation.
inline constexpr GenusIndex kGivenByCreator{91};  // the creator's genus
inline constexpr GenusIndex kOfImage{92};         // the first parent's genus, raised for an image
inline constexpr GenusIndex kOfLocus{93};         // kLocus or kObjectLocus by the first parent's class
}  // namespace Genus

// What an unknown stable genus id reads as.
constexpr GenusIndex kNoGenus{91};
