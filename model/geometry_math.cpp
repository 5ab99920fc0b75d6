/*
 * Computes projections, crossings and angle conversions for lines, polygons and circles. Lines are
 * worked in parameter form, 0 at the start and 1 at the end, and the kind passed beside a line
 * decides whether that parameter is limited as on a ray or a segment. The crossing functions
 * return false when they find none and then leave their outputs unwritten. Arc sweeps are tested
 * with PseudoAngle, so an arc's start and end codes must be on its scale.
 */
#include "model/geometry_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "model/math_error.h"

namespace {

constexpr double kNearZero = 0.0004;                // lengths, products and angles of ProjectPointOnLine
constexpr double kParallelDeterminant = 1e-8;       // IntersectLines
constexpr double kRayStartSlack = -5e-16;           // a parameter this far below 0 still lies on a ray
constexpr double kSegmentEndSlack = 1.0 + 0x1p-51;  // and this far above 1 still on a segment
constexpr double kRadiusTolerance = 0.0002;         // tangent tolerance of IntersectLineCircle
constexpr double kEndTolerance = 0.00005;           // along-line tolerance at ray and segment ends, in pixels
constexpr double kPolygonStartSlack = 1e-14;        // crossings at the ray's start do not count
constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kRadiansPerDegree = 0.017453292519943334;
constexpr double kFifteenDegrees = 0.26179938779915;

bool IsWithin(double x, double tolerance) { return x > -tolerance && x < tolerance; }

bool IsRay(int kind) { return kind == kRayKind; }
bool IsSegment(int kind) { return kind == kSegmentKind; }

// Applies the end rules of a kind to a parameter; false when it lies off the object.
bool FitParameterToKind(int kind, double& t) {
  if (!IsRay(kind) && !IsSegment(kind)) return true;
  if (t < 0) {
    // Rounding can put a crossing at an end just outside it. Such a parameter is accepted and
    // snapped to exactly 0 or 1.
    if (t < kRayStartSlack) return false;
    t = 0;
  }
  if (IsSegment(kind) && t > 1) {
    if (t > kSegmentEndSlack) return false;
    t = 1;
  }
  return true;
}

bool IsSweptClass(int objectClass) { return objectClass == ObjClass::kArc || objectClass == ObjClass::kArcInterior; }

// Whether a point on an arc's circle lies within its sweep.
bool WithinSweep(const CircleShape& arc, PointD point) {
  const double p = PseudoAngle(point, arc.centre);
  // The end code is read on a scale that runs past 8 when the arc crosses the zero direction. With
  // start 7 and end 9, a point at 0.5 becomes 8.5 and is inside; one at 2 becomes 10 and is
  // outside.
  return arc.endCode >= (p < arc.startCode ? p + 8 : p);
}

}  // namespace

bool PointsEqual(PointD p, PointD q) { return p.x == q.x && p.y == q.y; }

bool IsPointNearLine(int lineWidth, const LineRecord& line, Point16 point, int pickRadius) {
  const double h = pickRadius + (lineWidth + 1) / 2;
  const double cross = line.dx * (point.y - line.start.y) - line.dy * (point.x - line.start.x);
  // cross divided by the line's length is the distance to the endless line; comparing squares
  // avoids the root and the division. The ends are not considered, and a line of zero length is
  // never near.
  return cross * cross < (line.dx * line.dx + line.dy * line.dy) * h * h;
}

bool RayExitPointOnRect(double slope, const Rect16& rect, const LineRecord& line, PointD through, Point16* out) {
  const PointD s = line.start;
  PointD e;
  if (through.x == s.x) {
    if (through.y == s.y) return false;
    e = {s.x, double(through.y > s.y ? rect.bottom : rect.top)};
  } else if (through.y == s.y) {
    e = {double(through.x > s.x ? rect.right : rect.left), s.y};
  } else {
    e.x = through.x > s.x ? rect.right : rect.left;
    // Tries the left or right side first; if y then leaves the rectangle, the top or bottom
    // decides instead. From (10, 10) with slope 1 in a 100 by 50 rectangle at the origin, x = 100
    // gives y = 100, so y becomes 50 and x 50.
    e.y = s.y + slope * (e.x - s.x);
    if (e.y < rect.top || e.y > rect.bottom) {
      e.y = e.y < rect.top ? rect.top : rect.bottom;
      e.x = s.x + (e.y - s.y) / slope;
    }
  }
  *out = {ToSketchCoord(e.x), ToSketchCoord(e.y)};
  return e.x >= rect.left && e.x <= rect.right && e.y >= rect.top && e.y <= rect.bottom;
}

void MakeLine(PointD start, PointD end, LineRecord* out) {
  out->start = start;
  out->end = end;
  out->dx = end.x - start.x;
  out->dy = end.y - start.y;
  // A vertical line keeps whatever slope the record held, so code that reads slope must test dx
  // first or start from a cleared record.
  if (out->dx != 0) out->slope = out->dy / out->dx;
}

double ProjectPointOnDirection(PointD p, PointD* foot, PointD origin, bool clampLow, bool clampHigh, PointD d) {
  const double dd = d.x * d.x + d.y * d.y;
  double t = dd == 0 ? 0 : ((p.x - origin.x) * d.x + (p.y - origin.y) * d.y) / dd;
  if (clampLow && t < 0) t = 0;
  if (clampHigh && t > 1) t = 1;
  *foot = {origin.x + t * d.x, origin.y + t * d.y};
  return t;
}

bool ProjectPointOnLine(PointD p, double* cosOut, int* side, double* t, PointD b, PointD a, double* angle,
                        double* sinOut) {
  const double ux = b.x - a.x, uy = b.y - a.y;
  const double vx = p.x - a.x, vy = p.y - a.y;
  const double dot = ux * vx + uy * vy;
  const double cross = ux * vy - uy * vx;
  if (side != nullptr) {
    *side = IsWithin(cross, kNearZero) ? 0 : (cross > 0 ? 1 : -1);
    if (*side == 0) {
      const double wx = p.x - b.x, wy = p.y - b.y;
      if (IsWithin(vx * vx + vy * vy, kNearZero) || IsWithin(wx * wx + wy * wy, kNearZero)) return false;
    }
  }
  const double uu = ux * ux + uy * uy;
  if (IsWithin(uu, kNearZero)) return false;
  if (t != nullptr) *t = dot / uu;
  // dot and cross are the cosine and sine times both lengths, so the root of this sum is the
  // product of the lengths. It vanishes when p is at a, and by then t may already be written.
  const double sum = dot * dot + cross * cross;
  if (IsWithin(sum, kNearZero)) return false;
  const double len = std::sqrt(sum);
  if (cosOut != nullptr) *cosOut = dot / len;
  if (sinOut != nullptr) *sinOut = cross / len;
  if (angle != nullptr) {
    if (IsWithin(dot, kNearZero)) {
      if (IsWithin(cross, kNearZero)) return false;
      *angle = cross > 0 ? kHalfPi : -kHalfPi;
    } else {
      *angle = std::atan(cross / dot);
      // atan covers only a half turn; with dot = -1 and cross = 1 it gives -pi/4, and adding pi
      // yields the true 3pi/4.
      if (dot < 0) *angle += cross >= 0 ? kPi : -kPi;
    }
  }
  return true;
}

bool IntersectLines(const LineRecord& a, const LineRecord& b, int kindB, int kindA, PointD* point, double* params) {
  const double det = a.dx * b.dy - a.dy * b.dx;
  if (IsWithin(det, kParallelDeterminant)) return false;
  const double wx = b.start.x - a.start.x, wy = b.start.y - a.start.y;
  // For a from (0, 0) to (10, 0) and b from (4, -2) to (4, 2), det is 40, tA 0.4 and tB 0.5, so
  // they meet at (4, 0).
  double tA = (wx * b.dy - wy * b.dx) / det;
  double tB = (wx * a.dy - wy * a.dx) / det;
  if (!FitParameterToKind(kindA, tA) || !FitParameterToKind(kindB, tB)) return false;
  if (point != nullptr) *point = {a.start.x + tA * a.dx, a.start.y + tA * a.dy};
  if (params != nullptr) {
    params[0] = tA;
    params[1] = tB;
  }
  return true;
}

bool MatchSharedEndpoint(const LineRecord& a, int kindA, const LineRecord& b, int kindB, PointD* farB, PointD* shared,
                         PointD* farA) {
  // Only a segment stops at its end point, so ends take part only for segments, while starts are
  // compared for every kind and are tried first.
  const bool segA = IsSegment(kindA), segB = IsSegment(kindB);
  PointD s, fa, fb;
  if (PointsEqual(a.start, b.start)) {
    s = a.start, fa = a.end, fb = b.end;
  } else if (segA && PointsEqual(b.start, a.end)) {
    s = a.end, fa = a.start, fb = b.end;
  } else if (segB && PointsEqual(a.start, b.end)) {
    s = a.start, fa = a.end, fb = b.start;
  } else if (segA && segB && PointsEqual(a.end, b.end)) {
    s = a.end, fa = a.start, fb = b.start;
  } else {
    return false;
  }
  if (farB != nullptr) *farB = fb;
  if (shared != nullptr) *shared = s;
  if (farA != nullptr) *farA = fa;
  return true;
}

bool IntersectLineWithPolygon(const LineRecord& line, const PointD* vertices, int count, const Rect16& bounds,
                              PointD* point) {
  if (vertices == nullptr || count <= 0) return false;
  Point16 exit;
  // A cheap rejection; the exit point itself is not used. It also returns false when start and end
  // coincide, so the division by the larger component below has a divisor.
  if (!RayExitPointOnRect(line.slope, bounds, line, line.end, &exit)) return false;
  const bool alongX = std::fabs(line.dx) > std::fabs(line.dy);
  double bestT = std::numeric_limits<double>::infinity();
  PointD best{};
  PointD prev = vertices[count - 1];
  for (int i = 0; i < count; ++i) {
    LineRecord edge{};
    MakeLine(prev, vertices[i], &edge);
    prev = vertices[i];
    PointD hit;
    if (!IntersectLines(line, edge, kSegmentKind, kRayKind, &hit, nullptr)) continue;
    const double t = alongX ? (hit.x - line.start.x) / line.dx : (hit.y - line.start.y) / line.dy;
    if (t > kPolygonStartSlack && t < bestT) {
      bestT = t;
      best = hit;
    }
  }
  if (bestT == std::numeric_limits<double>::infinity()) return false;
  *point = best;
  return true;
}

bool IntersectLineCircle(const LineRecord& line, const CircleShape& circle, int kind, int sign, PointD* point,
                         double* params) {
  const double cx = circle.centre.x, cy = circle.centre.y, r = circle.radius;
  const double rLow = std::max(0.0, r - kRadiusTolerance), rHigh = r + kRadiusTolerance;
  const double x0 = line.start.x, y0 = line.start.y;
  PointD p1, p2;  // the crossings, in the order of their roots
  double t1, t2, d;
  if (line.dx == 0) {
    const double v = (cx - x0) * (cx - x0);
    if (rHigh * rHigh < v) return false;
    double half = 0;
    if (!(rLow * rLow < v)) half = std::sqrt(std::max(0.0, r * r - v));
    p1 = {x0, cy - half};
    p2 = {x0, cy + half};
    d = line.dy == 0 ? 1 : line.dy;
    t1 = (p1.y - y0) / d;
    t2 = (p2.y - y0) / d;
  } else {
    // Write the line as w = k u + b over its free coordinate u: u = x when it is at most 45 degrees steep,
    // u = y otherwise, and solve (u - cu)^2 + (k u + b - cw)^2 = R^2.
    const bool shallow = std::fabs(line.slope) <= 1;
    const double k = shallow ? line.slope : line.dx / line.dy;
    const double u0 = shallow ? x0 : y0, w0 = shallow ? y0 : x0;
    const double cu = shallow ? cx : cy, cw = shallow ? cy : cx;
    const double b = w0 - k * u0, e = b - cw;
    const double qa = 1 + k * k, qb = 2 * (k * e - cu), qc = cu * cu + e * e;
    auto discriminant = [&](double radius) { return qb * qb - 4 * qa * (qc - radius * radius); };
    if (discriminant(rHigh) < 0) return false;
    double u1, u2;
    if (discriminant(rLow) <= 0) {
      u1 = u2 = -qb / (2 * qa);
    } else {
      const double root = std::sqrt(discriminant(r));
      u1 = (-qb - root) / (2 * qa);
      u2 = (-qb + root) / (2 * qa);
    }
    auto at = [&](double u) { return shallow ? PointD{u, k * u + b} : PointD{k * u + b, u}; };
    p1 = at(u1);
    p2 = at(u2);
    d = shallow ? line.dx : line.dy;
    if (d == 0) d = 1;
    t1 = (u1 - u0) / d;
    t2 = (u2 - u0) / d;
  }
  // The roots are in coordinate order, which is reversed for a line running towards smaller
  // coordinates. After the swap, first means first met from start to end, which the choice by sign
  // relies on.
  if (t1 > t2) {
    std::swap(t1, t2);
    std::swap(p1, p2);
  }
  const int orientation = circle.objectClass == ObjClass::kArc ? circle.orientation : 1;
  const bool first = sign * orientation == 1;
  const double t = first ? t1 : t2;
  const PointD p = first ? p1 : p2;

  const double slack = kEndTolerance / std::fabs(d);
  if ((IsRay(kind) || IsSegment(kind)) && t < -slack) return false;
  if (IsSegment(kind) && t > 1 + slack) return false;
  if (IsSweptClass(circle.objectClass) && !WithinSweep(circle, p)) return false;

  if (point != nullptr) *point = p;
  if (params != nullptr) {
    // y grows downward in the sketch, so it is negated to make angles run counter-clockwise; a
    // point straight above the centre gives a quarter turn.
    double angle = std::atan2(-(p.y - cy), p.x - cx);
    if (angle < 0) angle += kTwoPi;
    params[0] = t;
    params[1] = angle;
  }
  return true;
}

bool IntersectCircles(const CircleShape& a, const CircleShape& b, int sign, PointD* point) {
  // Clears an earlier error so that the test after the arithmetic reports only this call's.
  ClearMathError();
  const double dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y;
  const double d2 = dx * dx + dy * dy;
  if (2 * d2 == 0) return false;
  const double ra = a.radius, rb = b.radius;
  // Negative when the circles are apart or one lies inside the other, zero when they touch. For
  // radii 5 and centres 6 apart along x, e = 2304, h = 48 and sign 1 gives (3, -4) from the first
  // centre.
  const double e = -((ra + rb) * (ra + rb) - d2) * ((ra - rb) * (ra - rb) - d2);
  if (e < 0) return false;
  const double k = d2 + ra * ra - rb * rb, h = std::sqrt(e);
  const double mx = sign == 1 ? k * dx + h * dy : k * dx - h * dy;
  const double my = sign == 1 ? k * dy - h * dx : k * dy + h * dx;
  const PointD p = {a.centre.x + mx / (2 * d2), a.centre.y + my / (2 * d2)};
  if (MathErrorRaised() || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  if (a.objectClass == ObjClass::kArc && !WithinSweep(a, p)) return false;
  if (b.objectClass == ObjClass::kArc && !WithinSweep(b, p)) return false;
  *point = p;
  return true;
}

double PseudoAngle(PointD point, PointD centre) {
  const double dx = point.x - centre.x, dy = point.y - centre.y;
  const double a = std::fabs(dy), b = std::fabs(dx);
  if (a == 0 && b == 0) return 0;
  // Each octant maps to a span of 1 without trigonometry, so values order like angles over 0 to 8,
  // growing from +x towards +y: (1, 1) gives 1, (-1, 0) gives 4 and (0, -1) gives 6.
  const double r = a < b ? a / b : 2 - b / a;
  if (dx >= 0) return dy >= 0 ? r : 8 - r;
  return dy > 0 ? 4 - r : 4 + r;
}

double AngleToRadians(int unit, double value) {
  if (unit == 0) return value;
  if (unit == 1 || unit == 2) return value * kRadiansPerDegree;
  return 0;
}

double RadiansToAngleUnit(int unit, double value, bool directed) {
  // Unit 1 drops the sign and unit 2 keeps it, so a directed angle is moved to 2: minus a quarter
  // turn gives 90 or, directed, -90.
  if (directed && unit == 1) unit = 2;
  if (unit == 0) return value;
  if (unit == 1) return std::fabs(value * kDegreesPerRadian);
  if (unit == 2) return value * kDegreesPerRadian;
  return 0;
}

double ToDistanceUnit(int unit, double unitPixels, double value) { return unit == 0 ? value : value / unitPixels; }

void SnapDirection15(PointD* point, PointD centre) {
  const double dx = point->x - centre.x, dy = point->y - centre.y;
  if (dx == 0 && dy == 0) return;
  const double k = std::floor(std::atan2(dy, dx) / kFifteenDegrees + 0.5);
  // On the axes only one coordinate is set, which makes the alignment exact but shortens the
  // distance: (10, 1) around the origin becomes (10, 0). The other directions keep the distance.
  if (k == 6 || k == -6) {
    point->x = centre.x;
  } else if (k == 0 || k == 12 || k == -12) {
    point->y = centre.y;
  } else {
    const double distance = std::sqrt(dx * dx + dy * dy);
    *point = {centre.x + distance * std::cos(k * kFifteenDegrees), centre.y + distance * std::sin(k * kFifteenDegrees)};
  }
}

double FractionalPart(double x) {
  // Lifts a negative x to a value from 0 to 1 first, so the result counts up from the integer
  // below: -1.25 becomes 0.75.
  if (x < 0) x += 1 - std::ceil(x);
  return x - std::floor(x);
}

int GreatestCommonDivisor(int a, int b) {
  // Zero with any number gives 0, not the other number.
  if (a == 0 || b == 0) return 0;
  // 64-bit remainders: the smallest int divided by -1 would trap in 32 bits.
  int64_t x = a, y = b;
  while (y != 0) {
    const int64_t rest = x % y;
    x = y;
    y = rest;
  }
  return static_cast<int>(x);
}
