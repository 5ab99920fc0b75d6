#pragma once
// The construction methods, named by their record index in the construction-method table
// (model/constraint_table.cpp), and the codes of the table's columns: duplicate rules, flag bits and traits.
#include <cstdint>

// Record index of a construction method (0..122; 124 names the placeholder method of unknown ids). Objects
// hold it.
enum class ConstraintIndex : uint32_t {};
// The construction-method number written to documents (0..127).
enum class ConstraintId : uint32_t {};

constexpr uint32_t ToU32(ConstraintIndex c) { return static_cast<uint32_t>(c); }
constexpr uint32_t ToU32(ConstraintId id) { return static_cast<uint32_t>(id); }

namespace Method {
// clang-format off
inline constexpr ConstraintIndex kFree{0};  // the free construction: an object with no parents
inline constexpr ConstraintIndex kMidpoint{1};  // the midpoint of a segment
inline constexpr ConstraintIndex kSegment{2};  // a segment connecting two points
inline constexpr ConstraintIndex kCircleByCentreAndPoint{3};  // a circle about a centre through a point
inline constexpr ConstraintIndex kCircleByCentreAndRadius{4};  // a circle about a centre with a given radius
inline constexpr ConstraintIndex kPerpendicularLine{5};  // the perpendicular to a straight object through a point
inline constexpr ConstraintIndex kParallelLine{6};  // the parallel to a straight object through a point
inline constexpr ConstraintIndex kAngleBisector{7};  // the ray bisecting an angle of three points
inline constexpr ConstraintIndex kPolygon{8};  // a polygon through its vertices
inline constexpr ConstraintIndex kStraightIntersection{9};  // the intersection of two straight objects
inline constexpr ConstraintIndex kCircleInterior{10};  // the interior of a circle
// An intersection of a straight object with a circle or an arc
inline constexpr ConstraintIndex kFirstStraightCurveIntersection{11};
inline constexpr ConstraintIndex kSecondStraightCurveIntersection{12};  // the other one
inline constexpr ConstraintIndex kFirstCurveIntersection{13};  // an intersection of two circles or arcs
inline constexpr ConstraintIndex kSecondCurveIntersection{14};  // the other one
inline constexpr ConstraintIndex kPointOnPath{15};  // a point on a path at its stored parameter
inline constexpr ConstraintIndex kIterationRule{16};  // an iteration rule with a stored depth
inline constexpr ConstraintIndex kIterationRuleByValue{17};  // an iteration rule whose depth a value gives
inline constexpr ConstraintIndex kIteratedImage{18};  // the images an iteration rule makes of an object
inline constexpr ConstraintIndex kTerminalPoint{19};  // the terminal point of an iterated image
inline constexpr ConstraintIndex kTranslateByVector{20};  // translation by the vector between two points
// Translation by stored horizontal and vertical distances
inline constexpr ConstraintIndex kTranslateByStoredOffsets{21};
// Translation by a stored horizontal and a measured vertical distance
inline constexpr ConstraintIndex kTranslateByStoredXAndDistanceY{22};
// Translation by a measured horizontal and a stored vertical distance
inline constexpr ConstraintIndex kTranslateByDistanceXAndStoredY{23};
// Translation by measured horizontal and vertical distances
inline constexpr ConstraintIndex kTranslateByDistances{24};
inline constexpr ConstraintIndex kTranslateByStoredPolar{25};  // translation by a stored distance at a stored angle
// Translation by a stored distance at the angle of three points
inline constexpr ConstraintIndex kTranslateByStoredDistanceAtPointAngle{26};
// Translation by a stored distance at a measured angle
inline constexpr ConstraintIndex kTranslateByStoredDistanceAtAngle{27};
// Translation by a stored distance at a marked angle
inline constexpr ConstraintIndex kTranslateByStoredDistanceAtMarker{28};
// Translation by a measured distance at a stored angle
inline constexpr ConstraintIndex kTranslateByDistanceAtStoredAngle{29};
// Translation by a measured distance at the angle of three points
inline constexpr ConstraintIndex kTranslateByDistanceAtPointAngle{30};
// Translation by a measured distance at a measured angle
inline constexpr ConstraintIndex kTranslateByDistanceAtAngle{31};
// Translation by a measured distance at a marked angle
inline constexpr ConstraintIndex kTranslateByDistanceAtMarker{32};
inline constexpr ConstraintIndex kRotateByStoredAngle{33};  // rotation about a centre by a stored angle
inline constexpr ConstraintIndex kRotateByPointAngle{34};  // rotation about a centre by the angle of three points
inline constexpr ConstraintIndex kRotateByAngle{35};  // rotation about a centre by a measured angle
inline constexpr ConstraintIndex kRotateByMarker{36};  // rotation about a centre by a marked angle
inline constexpr ConstraintIndex kDilateByStoredRatio{37};  // dilation about a centre by a stored ratio
// Dilation about a centre by the ratio of two straight objects
inline constexpr ConstraintIndex kDilateBySegmentRatio{38};
inline constexpr ConstraintIndex kDilateByPointRatio{39};  // dilation about a centre by the ratio of three points
inline constexpr ConstraintIndex kDilateByValue{40};  // dilation about a centre by a measured value
inline constexpr ConstraintIndex kReflect{41};  // reflection across a mirror
inline constexpr ConstraintIndex kLocusAlongPath{42};  // the locus of an object as a point moves along a path
inline constexpr ConstraintIndex kMeasureLength{43};  // the length of a segment
inline constexpr ConstraintIndex kMeasureDistance{44};  // the distance between two objects
// The perpendicular distance from a point to a straight object
inline constexpr ConstraintIndex kMeasureDistanceToLine{45};
inline constexpr ConstraintIndex kMeasurePerimeter{46};  // the perimeter of an interior
inline constexpr ConstraintIndex kMeasureCircumference{47};  // the circumference of a circle
inline constexpr ConstraintIndex kMeasureAngle{48};  // the angle of three points
inline constexpr ConstraintIndex kMeasureMarkedAngle{49};  // the angle an angle marker marks
inline constexpr ConstraintIndex kMeasureArea{50};  // the area of an interior
inline constexpr ConstraintIndex kMeasureArcAngle{51};  // the angle of an arc
inline constexpr ConstraintIndex kMeasureArcLength{52};  // the length of an arc
inline constexpr ConstraintIndex kMeasureSlope{53};  // the slope of a straight object
inline constexpr ConstraintIndex kMeasureRadius{54};  // the radius of a circle or arc
inline constexpr ConstraintIndex kMeasureRatio{55};  // the ratio of two segments or of three points
inline constexpr ConstraintIndex kCalculation{56};  // a calculation
inline constexpr ConstraintIndex kCoordinates{57};  // the coordinates of a point in a coordinate system
inline constexpr ConstraintIndex kLinearEquation{58};  // the equation of a straight object in a coordinate system
inline constexpr ConstraintIndex kQuadraticEquation{59};  // the equation of a circle in a coordinate system
inline constexpr ConstraintIndex kUnitPointHorizontal{60};  // the unit point of a horizontal axis at a stored distance
inline constexpr ConstraintIndex kUnitPointVertical{61};  // the unit point of a vertical axis at a stored distance
inline constexpr ConstraintIndex kUnitPointSquare{62};  // the vertical unit point at the horizontal unit distance
inline constexpr ConstraintIndex kUnitPointRectangular{63};  // the other unit point at a stored distance
// The unit point of the other axis, at the unit distance of the first
inline constexpr ConstraintIndex kUnitPointSquareOnAxes{64};
// The unit point of the other axis, at a stored distance
inline constexpr ConstraintIndex kUnitPointRectangularOnAxes{65};
inline constexpr ConstraintIndex kAxisByUnitPoint{66};  // an axis through an origin and a unit point
inline constexpr ConstraintIndex kAxisByUnitDistance{67};  // an axis at an origin with a measured unit distance
inline constexpr ConstraintIndex kAxisOfUnitCircle{68};  // an axis of a unit circle
inline constexpr ConstraintIndex kCoordinateSystem{69};  // the coordinate system of two axes
inline constexpr ConstraintIndex kActionButton{70};  // an action button
inline constexpr ConstraintIndex kLine{71};  // a line through two points
inline constexpr ConstraintIndex kRay{72};  // a ray from a point through another
inline constexpr ConstraintIndex kMeasureAbscissa{73};  // the x coordinate of a point
inline constexpr ConstraintIndex kMeasureOrdinate{74};  // the y coordinate of a point
inline constexpr ConstraintIndex kMeasurePolarDistance{75};  // the polar distance of a point
inline constexpr ConstraintIndex kMeasurePolarDirection{76};  // the polar direction of a point
inline constexpr ConstraintIndex kPlottedPoint{77};  // a point plotted at stored coordinates
inline constexpr ConstraintIndex kPlottedPointStoredXValueY{78};  // a point plotted at a stored x and a measured y
inline constexpr ConstraintIndex kPlottedPointValueXStoredY{79};  // a point plotted at a measured x and a stored y
inline constexpr ConstraintIndex kPlottedPointValues{80};  // a point plotted at measured coordinates
inline constexpr ConstraintIndex kPlottedPolarPoint{81};  // a point plotted at stored polar coordinates
// A point plotted at a stored distance and a measured angle
inline constexpr ConstraintIndex kPlottedPolarPointStoredRValueAngle{82};
// A point plotted at a measured distance and a stored angle
inline constexpr ConstraintIndex kPlottedPolarPointValueRStoredAngle{83};
inline constexpr ConstraintIndex kPlottedPolarPointValues{84};  // a point plotted at measured polar coordinates
inline constexpr ConstraintIndex kFunction{85};  // a function
inline constexpr ConstraintIndex kFunctionPlot{86};  // the plot of a function in a coordinate system
inline constexpr ConstraintIndex kTextWithReferences{87};  // a caption whose text refers to objects
inline constexpr ConstraintIndex kPolarCoordinates{88};  // the polar coordinates of a point in a coordinate system
inline constexpr ConstraintIndex kParametricColour{89};  // an image coloured by one or three values
inline constexpr ConstraintIndex kDerivative{90};  // the derivative of a function
inline constexpr ConstraintIndex kArcOnCircle{91};  // an arc on a circle between two points
inline constexpr ConstraintIndex kArcByCentre{92};  // an arc about a centre between two points
inline constexpr ConstraintIndex kArcThroughPoints{93};  // an arc through three points
inline constexpr ConstraintIndex kArcSector{94};  // the sector of an arc
inline constexpr ConstraintIndex kArcSegment{95};  // the segment of an arc
inline constexpr ConstraintIndex kPictureAtCorner{96};  // a picture with its top-left corner at a point
// A picture centred on a point, scaled and turned by stored values
inline constexpr ConstraintIndex kPictureCentred{97};
inline constexpr ConstraintIndex kPictureInRectangle{98};  // a picture in the rectangle between two points
inline constexpr ConstraintIndex kPictureInParallelogram{99};  // a picture in the parallelogram of three points
inline constexpr ConstraintIndex kCroppedPicture{100};  // a picture cropped to a polygon
inline constexpr ConstraintIndex kDataDefinedFunction{101};  // a function defined by the heights of a picture
inline constexpr ConstraintIndex kMeasureCoordinateDistance{102};  // the distance of two points in a coordinate system
inline constexpr ConstraintIndex kMeasureCoordinateSlope{103};  // the slope of a straight object in a coordinate system
inline constexpr ConstraintIndex kTextOnPoint{104};  // a text attached to a point
inline constexpr ConstraintIndex kTable{105};  // a table of values
inline constexpr ConstraintIndex kIterationTable{106};  // a table of the values an iteration changes
// The first intersection of a straight object with a polygon's perimeter
inline constexpr ConstraintIndex kPerimeterIntersection{107};
inline constexpr ConstraintIndex kLocusOverRange{108};  // the locus of an object as a value varies over a range
inline constexpr ConstraintIndex kMeasurePositionOnPath{109};  // the value of a point along its path
inline constexpr ConstraintIndex kPlottedValue{110};  // a measured value plotted on an axis
inline constexpr ConstraintIndex kPlottedStoredValue{111};  // a stored value plotted on an axis
inline constexpr ConstraintIndex kPathIntersection{112};  // an intersection of two paths
// The image of a picture under the transformation of one point to another
inline constexpr ConstraintIndex kTransformedPicture{113};
inline constexpr ConstraintIndex kTransformedPoint{114};  // the image of a point under that transformation
inline constexpr ConstraintIndex kTransformedPath{115};  // the image of a path under that transformation
inline constexpr ConstraintIndex kSimpleAngleMarker{116};  // a marker of the simple angle
inline constexpr ConstraintIndex kReflexAngleMarker{117};  // a marker of the reflex angle
inline constexpr ConstraintIndex kCounterClockwiseAngleMarker{118};  // a marker of the angle turning counter-clockwise
inline constexpr ConstraintIndex kClockwiseAngleMarker{119};  // a marker of the angle turning clockwise
inline constexpr ConstraintIndex kTickMark{120};  // tick marks on objects
inline constexpr ConstraintIndex kParametricPlot{121};  // a parametric plot (x, y) = (f(t), g(t))
inline constexpr ConstraintIndex kPolarParametricPlot{122};  // a polar parametric plot (r, theta) = (f(t), g(t))
// clang-format on
}  // namespace Method

// What an unknown stable id reads as: no record has this index.
constexpr ConstraintIndex kUnknownConstraint{124};

// Result class meaning "the image class of the first parent's class" (ConstraintRecord::ResultClass).
constexpr uint32_t kResultClassOfImage = 22;
// Transform kind of constructions that are not transformations (ConstraintRecord::TransformKind).
constexpr uint16_t kNotATransform = 27;

// Rules of the search for an equal existing construction (ConstraintRecord::DuplicateRule). Unless a rule
// says otherwise, candidates are the first parent's children of the same method with the same parents.
namespace DuplicateRule {
enum : uint32_t {
  kNever = 0,                      // a new object is always made
  kSameParents = 1,                // nothing more
  kSameTransform = 2,              // and equal transformation data
  kSameData = 3,                   // and equal data lists
  kSameOrReversedParents = 4,      // the parents in either order; the reversal is reported
  kSharedPoint = 5,                // either order; else a point that both parents share
  kStraightCurveIntersection = 6,  // else a shared point that is the intersection the method would make
  kCurveIntersection = 7,          // the same for two circles or arcs
  kRotationByStoredAngle = 8,      // and equal data; rotations about one centre add up to whole turns
  kReflection = 9,                 // the reflection of a reflection in the same mirror is its pre-image
  kTranslationByVector = 10,       // a translation by a vector from A to A, or to the object itself
  kTransformedDriver = 11,         // the driver's own image is the first parent
  kSameFirstParent = 12,           // any candidate with the same first parent
  kHiddenSameParents = 13,         // only among objects hidden by construction
  kHiddenSameExpression = 14,      // the same, computing the same expression
  kSameTickMarks = 15,             // and marking the same way
};
}  // namespace DuplicateRule

// Flag bits of ConstraintRecord::Flags.
enum ConstraintFlag : uint32_t {
  kConstraintNeedsDefinedParents = 0x1,  // defined only when all its parents are defined
  kConstraintIteration = 0x2,
  kConstraintPointKeepsPosition = 0x4,  // a point that keeps its position in its data and is re-bound to it
  kConstraintMergedOntoObject = 0x8,    // a point or picture merged onto objects, which can be split off
  kConstraintThroughTwoPoints = 0x10,   // lines and segments through two points
  kConstraintSplitGroup = 0x20,         // children of a split point group by it
  kConstraintTakesMeasuredValue = 0x40,
  kConstraintTextKeepsParentDrawn = 0x80,  // text objects
  kConstraintStyleFromFirstParent = 0x100,
  kConstraintMotionStateOne = 0x200,               // functions: motion state 1 while their parents move
  kConstraintLabelRangeFromSecondParent = 0x2000,  // the label's range of parents starts at parent 1
  kConstraintLabelFromParents = 0x4000,
  // The parent-release code (masked with kConstraintParentReleaseMask): which parents leave with the object
  // when its tree is detached.
  kConstraintReleaseAllParents = 0x8000,
  kConstraintReleaseFirstParent = 0x10000,
  kConstraintReleaseSecondParent = 0x18000,
  kConstraintReleaseFirstTwoParents = 0x20000,
  kConstraintParentReleaseMask = 0x38000,
  kConstraintOutsideToolCheck = 0x40000,  // left out of the custom tools' question about undefined objects
  kConstraintListensToLoci = 0x80000,     // reads the samples of a locus
  kConstraintTableKeepsParentDrawn = 0x100000,
  kConstraintStyleFromSecondParent = 0x200000,
  kConstraintLocusSampling = 0x400000,
  kConstraintOutsideTextColumn = 0x800000,
  kConstraintPrimedLabel = 0x1000000,  // labelled from its pre-image's label with a prime
};

// Bits of ConstraintRecord::Traits: behaviour of a method that other code asks for by the method's record.
enum MethodTrait : uint32_t {
  // Loci and transformed paths: the last parent is the driver the path is sampled over; it takes no part in
  // the drag's summary of the parents.
  kMethodSampledPath = 0x1,
  // The path in parent slot 1 passes a drag on only when the driver (slot 2) lies on an object or on it.
  kMethodPathSlotThroughDriver = 0x2,
  kMethodPointOnPath = 0x4,
  // The creator gives the genus; without one the method's result genus.
  kMethodGenusFromCreator = 0x8,
  // A result genus given by the creator is the first parent's genus instead.
  kMethodGenusOfFirstParent = 0x10,
  // The construction computes the object's colour, so the object offers no colour of its own.
  kMethodComputesColour = 0x20,
  kMethodTextOnPoint = 0x40,
  kMethodIteratedImage = 0x80,
  // The object's label is made of its vertices' labels while it has at most six vertices (polygons).
  kMethodVertexLabel = 0x100,
  // The compute reads of its parents only their exists flags and geometry (positions, line records, centres
  // and radii), never the display-only data their computes derive from it: pixel boxes and rounded screen
  // positions.
  kMethodReadsParentGeometry = 0x200,
};
