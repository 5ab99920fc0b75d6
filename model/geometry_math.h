#pragma once
// The engine's shared numeric routines: points and line records, projections, intersections of straight
// objects and circles, clipping to rectangles, direction codes, angle and distance units and snapping.
// Sketch geometry is in doubles with y growing downwards on the screen.
#include "model/genera.h"
#include "model/obj_class.h"
#include "model/rect16.h"

// Full and half turns as the geometry uses them (13 decimals, not the nearest doubles), and the nearest
// double to a quarter turn. Full-turn tests compare with these exactly.
inline constexpr double kPi = 3.1415926535898;
inline constexpr double kTwoPi = 6.2831853071796;
inline constexpr double kHalfPi = 1.5707963267948966;

struct PointD {
  double x, y;
};

// The straight geometry that straight objects and axes keep at the start of their class part.
struct LineRecord {
  PointD start;
  PointD end;
  double dx;     // end.x - start.x
  double dy;     // end.y - start.y
  double slope;  // dy / dx
};
static_assert(sizeof(LineRecord) == 7 * sizeof(double));

// Straight kinds, the genus numbers of the straight objects; an axis counts as a line in every kind test.
inline constexpr int kLineKind = static_cast<int>(ToU32(Genus::kLine));
inline constexpr int kRayKind = static_cast<int>(ToU32(Genus::kRay));
inline constexpr int kSegmentKind = static_cast<int>(ToU32(Genus::kSegment));
inline constexpr int kAxisKind = static_cast<int>(ToU32(Genus::kAxis));

// What the intersections need of a circle, an arc or an arc interior.
struct CircleShape {
  PointD centre;
  double radius;
  int objectClass;   // ObjClass::kArc, ObjClass::kArcInterior, or any other class for a whole circle
  int orientation;   // arcs: 1 or -1, the direction in which the arc's parameter runs
  double startCode;  // arcs: pseudo-angle of the start point about the centre
  double endCode;    // arcs: pseudo-angle of the end point, kept at or above startCode
};

bool PointsEqual(PointD p, PointD q);

// Whether a screen point lies within pickRadius + (lineWidth + 1) / 2 of the line through the record.
bool IsPointNearLine(int lineWidth, const LineRecord& line, Point16 point, int pickRadius);

// The point where the line from line.start towards `through` leaves rect, converted to 16 bits into *out.
// Returns whether the unrounded point lies on the rectangle, edges included; 0 (and *out untouched) when
// the two points are equal.
bool RayExitPointOnRect(double slope, const Rect16& rect, const LineRecord& line, PointD through, Point16* out);

// Fills *out from two points; start and end may be *out's own fields. The slope is left unchanged when the
// line is vertical.
void MakeLine(PointD start, PointD end, LineRecord* out);

// t = ((p - origin) . d) / (d . d) and its foot origin + t d; clampLow keeps t >= 0 and clampHigh t <= 1.
// A zero direction gives t = 0 at the origin.
double ProjectPointOnDirection(PointD p, PointD* foot, PointD origin, bool clampLow, bool clampHigh, PointD d);

// Relates p to the directed line from a towards b: side of p (sign of the cross product, 0 within 0.0004),
// parameter t of its projection, cosine and sine of the directed angle from ab to ap and that angle in
// (-kPi, kPi]. Returns false when ab is shorter than the tolerance, when the angle is undefined, or, with a
// side output, when p lies on the line at a or at b. Every output may be null.
bool ProjectPointOnLine(PointD p, double* cosOut, int* side, double* t, PointD b, PointD a, double* angle,
                        double* sinOut);

// Intersection of two straight objects bounded by their kinds. *point lies on a; params receives (tA, tB).
bool IntersectLines(const LineRecord& a, const LineRecord& b, int kindB, int kindA, PointD* point, double* params);

// Whether two straight objects share an end point; gives the shared point and the far ends of both.
bool MatchSharedEndpoint(const LineRecord& a, int kindA, const LineRecord& b, int kindB, PointD* farB, PointD* shared,
                         PointD* farA);

// The first crossing of the ray of `line` with the closed polygon of count vertices whose 16-bit bounds are
// `bounds`.
bool IntersectLineWithPolygon(const LineRecord& line, const PointD* vertices, int count, const Rect16& bounds,
                              PointD* point);

// One crossing of a straight object of the given kind with a circle, arc or arc interior: sign 1 takes the
// crossing met first going from the line's start towards its end (for an arc, in the arc's orientation),
// any other sign the other one. params receives (t on the line, angle about the centre in [0, kTwoPi)).
bool IntersectLineCircle(const LineRecord& line, const CircleShape& circle, int kind, int sign, PointD* point,
                         double* params);

// One crossing of two circles or arcs: sign 1 the one on the left of the direction from a's centre to b's
// centre as seen on the screen, any other sign the one on the right.
bool IntersectCircles(const CircleShape& a, const CircleShape& b, int sign, PointD* point);

// Direction code of point about centre in [0, 8): 0 right, 2 down, 4 left, 6 up, monotone in between.
// A point on the centre gives 0.
double PseudoAngle(PointD point, PointD centre);

// Angle units: 0 radians, 1 degrees, 2 directed degrees.
double AngleToRadians(int unit, double value);
double RadiansToAngleUnit(int unit, double value, bool directed);
// A length in pixels in a distance unit that is unitPixels long; unit 0 (pixels) leaves it unchanged.
double ToDistanceUnit(int unit, double unitPixels, double value);

// Turns *point about centre to the nearest multiple of 15 degrees.
void SnapDirection15(PointD* point, PointD centre);

double FractionalPart(double x);
// The last non-zero remainder of Euclid's algorithm (its sign may be negative); 0 when either is 0.
int GreatestCommonDivisor(int a, int b);
