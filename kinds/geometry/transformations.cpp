/*
 * Computes objects that are images of a pre-image under a translation, rotation, dilation or
 * reflection, and images that take their colour from measured values. A method's row in
 * TransformDescriptorTable names its inputs; ComputeTransformParams turns parents and stored words
 * into one TransformParams, and the point map for the row's type applies it through the image
 * class's MapGeometry. FlattenTransformData moves the stored words to and from records, and
 * CompareConstraintData compares them for equality. ApplyTransformToPoint runs the maps backwards
 * for motion, and MarkCommand turns the selection into marks. The table, the reading order of
 * parents and the layout of stored words must change together.
 */
#include "kinds/geometry/transformations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/list_heap.h"
#include "kinds/geometry/angle_markers.h"
#include "kinds/graphs/axes.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/object_geometry.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "render/mark_feedback.h"

// clang-format off
const TransformDescriptor TransformDescriptorTable[kTransformRowCount] = {
    {kTransformTranslate, kInputVector, 3, 0, 0, 0},                                             // 0
    {kTransformTranslate, kInputStoredX | kInputStoredY, 1, 12, 4, 0},                           // 1
    {kTransformTranslate, kInputStoredX | kInputDistanceY, 2, 6, 2, 0},                          // 2
    {kTransformTranslate, kInputDistanceX | kInputStoredY, 2, 6, 2, 0},                          // 3
    {kTransformTranslate, kInputDistanceX | kInputDistanceY, 3, 0, 0, 0},                        // 4
    {kTransformTranslate, kInputPolar | kInputStoredAngle | kInputStoredX, 1, 14, 6, 0},         // 5
    {kTransformTranslate, kInputPolar | kInputPointAngle | kInputStoredX, 4, 6, 2, 0},           // 6
    {kTransformTranslate, kInputPolar | kInputStoredX, 3, 6, 2, 0},                              // 7
    {kTransformTranslate, kInputPolar | kInputMeasuredAngle | kInputStoredX, 2, 6, 2, 0},        // 8
    {kTransformTranslate, kInputPolar | kInputMarkerAngle | kInputStoredX, 2, 6, 2, 0},          // 9
    {kTransformTranslate, kInputPolar | kInputDistanceX | kInputStoredAngle, 2, 8, 4, 0},        // 10
    {kTransformTranslate, kInputPolar | kInputPointAngle | kInputDistanceX, 5, 0, 0, 0},         // 11
    {kTransformTranslate, kInputPolar | kInputDistanceX, 4, 0, 0, 0},                            // 12
    {kTransformTranslate, kInputPolar | kInputMeasuredAngle | kInputDistanceX, 3, 0, 0, 0},      // 13
    {kTransformTranslate, kInputPolar | kInputMarkerAngle | kInputDistanceX, 3, 0, 0, 0},        // 14
    {kTransformRotate, kInputCentre | kInputStoredAngle, 2, 8, 4, 0},                            // 15
    {kTransformRotate, kInputCentre | kInputPointAngle, 5, 0, 0, 0},                             // 16
    {kTransformRotate, kInputCentre, 4, 0, 0, 0},                                                // 17
    {kTransformRotate, kInputCentre | kInputMeasuredAngle, 3, 0, 0, 0},                          // 18
    {kTransformRotate, kInputCentre | kInputMarkerAngle, 3, 0, 0, 0},                            // 19
    {kTransformDilate, kInputCentre | kInputStoredRatio, 2, 2, 2, 0},                            // 20
    {kTransformDilate, kInputCentre | kInputStraightRatio, 4, 0, 0, 0},                          // 21
    {kTransformDilate, kInputCentre | kInputPointRatio, 5, 0, 0, 0},                             // 22
    {kTransformDilate, kInputCentre | kInputMeasuredRatio, 3, 0, 0, 0},                          // 23
    {kTransformReflect, kInputMirror, 2, 0, 0, 0},                                               // 24
    {kTransformRotate, kInputQuarterTurnAboutOrigin, 0, 2, 2, 0},                                // 25
    {kTransformCopy, 0, 0, 0, 0, 0},                                                             // 26
};
// clang-format on

namespace {

// Below this squared length three points give no ratio.
constexpr double kDegenerateRatioBase = 0.0004;
// The older record format keeps distances in pixels at this resolution.
constexpr double kOlderPixelsPerInch = 96.0;
// Header bytes the extra flatten writes after the construction id.
constexpr uint32_t kHeaderTailBytes = 2;
// The reference point of an angle's reflection lies this far from the mirror start.
constexpr double kAngleReferenceDistance = 100.0;
// The parametric colour's data: a mode word and the domain as two doubles.
constexpr uint32_t kColourDataWords = 5;
// Colour models (bits 4 to 7 of the mode word): 1 spectrum, 2 grey; 3 red-green-blue, 4 hue-saturation-brightness.
constexpr uint32_t kSpectrumMode = 1;
constexpr uint32_t kHsbMode = 4;

const TransformParams& ParamsOf(const void* context) { return *static_cast<const TransformParams*>(context); }

bool PositionOfParent(const GObj* parent, PointD* out) {
  if (!parent || !parent->defined) return false;
  PositionOp position = GObjClassOf(parent->classIndex).Position;
  return position && position(parent, out);
}

// The finite test keeps an infinite or NaN value out of the parameters, where it would spread into
// every mapped coordinate. The output may already have been written when this returns false, so
// callers use it only on success.
bool ValueOfParent(const GObj* parent, double* out) {
  if (!parent) return false;
  ObjectValueOp value = GObjClassOf(parent->classIndex).ObjectValue;
  return value && value(parent, out) && std::isfinite(*out);
}

// A distance parent's value in pixels by the sketch's distance unit (the raw value for unit 0).
bool DistanceOfParent(const GObj* parent, double* pixels) {
  double v = 0;
  if (!ValueOfParent(parent, &v)) return false;
  const int unit = DistanceUnitInForce();
  *pixels = unit == 0 ? v : v * DistanceUnitPixelLength(unit);
  return true;
}

double WordDouble(const uint32_t* words) { return WordsToDouble(words); }

// Wraps an angle into (-pi, pi].
double WrapAngle(double a) {
  // fmod keeps the sign and leaves less than one full turn, so a single correction either way is
  // enough: 4 becomes 4 - 6.2832 = -2.2832. Exactly -pi becomes pi, which gives each direction one
  // representation.
  if (!std::isfinite(a)) return a;
  a = std::fmod(a, kTwoPi);
  if (a > kPi) a -= kTwoPi;
  if (a <= -kPi) a += kTwoPi;
  return a;
}

// --- the point maps ---

void TranslateMap(const void* context, double* values, int count) {
  // The maps share a convention for count: a positive count means that many x, y pairs, 0 means a
  // single length in values[0], and -1 a single angle in values[0]. A translation changes neither
  // lengths nor angles, so for 0 and -1 the loop simply does not run.
  const TransformParams& p = ParamsOf(context);
  for (int i = 0; i < count; ++i) {
    values[2 * i] += p.dx;
    values[2 * i + 1] += p.dy;
  }
}

// Quarter and half turns are done by swapping and negating coordinates. The sine is tested for 1
// and -1 before the general formula because the cosine of a computed quarter turn is a tiny
// residue such as 6e-17, not 0, and would leak into the result. With sine 1 about the origin, (3,
// 0) goes to exactly (0, 3).
void RotatePoint(const TransformParams& p, double* v) {
  const double x = v[0], y = v[1], cx = p.centre.x, cy = p.centre.y;
  if (p.cosine == 1) return;
  if (p.sine == 1) {
    v[0] = cx - (y - cy);
    v[1] = cy + (x - cx);
  } else if (p.sine == -1) {
    v[0] = cx + (y - cy);
    v[1] = cy - (x - cx);
  } else if (p.cosine == -1) {
    v[0] = 2 * cx - x;
    v[1] = 2 * cy - y;
  } else {
    const double dx = x - cx, dy = y - cy;
    v[0] = cx + dx * p.cosine - dy * p.sine;
    v[1] = cy + dy * p.cosine + dx * p.sine;
  }
}

double RotateAngle(const TransformParams& p, double a) {
  if (p.cosine == 1) return a;
  if (p.sine == 1) {
    a += kHalfPi;
  } else if (p.sine == -1) {
    a -= kHalfPi;
  } else if (p.cosine == -1) {
    a += kPi;
  } else {
    // atan only yields angles between -pi/2 and pi/2, so a negative cosine needs another half
    // turn. For sine 0.6 and cosine -0.8, atan(-0.75) = -0.6435, and adding pi gives 2.4981.
    a += std::atan(p.sine / p.cosine);
    if (p.cosine < 0) a += kPi;
  }
  // One correction suffices as long as the incoming angle lies in (-pi, pi], because the turn
  // added above is greater than -pi/2 and less than 3 pi/2.
  if (a > kPi) {
    a -= kTwoPi;
  } else if (a <= -kPi) {
    a += kTwoPi;
  }
  return a;
}

void RotateMap(const void* context, double* values, int count) {
  const TransformParams& p = ParamsOf(context);
  if (count == -1) {
    values[0] = RotateAngle(p, values[0]);
    return;
  }
  for (int i = 0; i < count; ++i) RotatePoint(p, values + 2 * i);
}

void DilateMap(const void* context, double* values, int count) {
  const TransformParams& p = ParamsOf(context);
  // A length scales with the ratio including its sign, so a negative ratio yields a negative value
  // here. Neither 0 nor -1 enters the point loop below.
  if (count == 0) {
    values[0] *= p.ratio;
  } else if (count == -1) {
    // A negative ratio turns everything half a turn about the centre.
    if (p.ratio < 0) values[0] = WrapAngle(values[0] + kPi);
  }
  for (int i = 0; i < count; ++i) {
    values[2 * i] = p.centre.x + p.ratio * (values[2 * i] - p.centre.x);
    values[2 * i + 1] = p.centre.y + p.ratio * (values[2 * i + 1] - p.centre.y);
  }
}

// The foot of the perpendicular on the mirror is the midpoint between a point and its image, hence
// twice the foot minus the point. With the x axis as mirror, (3, 4) has its foot at (3, 0) and
// lands on (3, -4).
void ReflectPoint(const TransformParams& p, double* v) {
  const PointD d = {p.mirrorEnd.x - p.mirrorStart.x, p.mirrorEnd.y - p.mirrorStart.y};
  PointD foot;
  ProjectPointOnDirection({v[0], v[1]}, &foot, p.mirrorStart, false, false, d);
  v[0] = 2 * foot.x - v[0];
  v[1] = 2 * foot.y - v[1];
}

// Finds the turn from the angle's direction to the mirror and applies it twice, which amounts to
// twice the mirror's angle minus a. For a mirror at pi/2 and a = 0.5 the turn is 1.0708 and the
// result 2.6416. The direction is represented by a reference point on a ray from the mirror start;
// if the projection fails, the turn comes from the mirror's own atan2.
double ReflectAngle(const TransformParams& p, double a) {
  const PointD reference = {p.mirrorStart.x + kAngleReferenceDistance * std::cos(a),
                            p.mirrorStart.y + kAngleReferenceDistance * std::sin(a)};
  double turn = 0;
  if (!ProjectPointOnLine(p.mirrorEnd, nullptr, nullptr, nullptr, reference, p.mirrorStart, &turn, nullptr)) {
    turn = std::atan2(p.mirrorEnd.y - p.mirrorStart.y, p.mirrorEnd.x - p.mirrorStart.x) - a;
  }
  return WrapAngle(a + 2 * turn);
}

void ReflectMap(const void* context, double* values, int count) {
  const TransformParams& p = ParamsOf(context);
  if (count == -1) {
    values[0] = ReflectAngle(p, values[0]);
    return;
  }
  for (int i = 0; i < count; ++i) ReflectPoint(p, values + 2 * i);
}

void CopyMap(const void*, double*, int) {}

// --- parameters ---

// The stored values of a row in data-list order, with their sizes in memory.
enum StoredValue { kValueAngle, kValueRatio, kValueX, kValueY };
// The order of these tests is the layout of the data list, and ComputeTransformParams, both record
// functions and CompareConstraintData step through the words by it. A new stored value needs a
// place here and the same place in each of them. The output array must have room for four entries.
int StoredValuesOf(uint32_t inputs, StoredValue* out) {
  int n = 0;
  if (inputs & kInputStoredAngle) out[n++] = kValueAngle;
  if (inputs & kInputStoredRatio) out[n++] = kValueRatio;
  if (inputs & kInputStoredX) out[n++] = kValueX;
  if (inputs & kInputStoredY) out[n++] = kValueY;
  return n;
}
uint32_t MemoryWordsOf(StoredValue v) {
  return v == kValueAngle ? kStoredAngleWords : v == kValueRatio ? kStoredRatioWords : kStoredDistanceWords;
}
// Sizes are in 32-bit words and must agree with what WriteStoredRecord puts out. An older angle is
// two doubles, 4 words, and an older distance one double, 2 words; the newer forms add the value
// in its unit and the unit number. A ratio is the same in both.
uint32_t RecordWordsOf(StoredValue v, bool older) {
  if (v == kValueRatio) return kStoredRatioWords;
  if (older) return 2 * (v == kValueAngle ? 2 : 1);
  return v == kValueAngle ? kStoredAngleRecordWords : kStoredDistanceRecordWords;
}

}  // namespace

// The context handed to the returned map must be a TransformParams, since the maps cast it without
// a check. An unknown type falls back to the map that leaves values as they are, so the result is
// never null.
PointMapOp PointMapOfType(uint32_t type) {
  switch (type) {
    case kTransformTranslate:
      return TranslateMap;
    case kTransformRotate:
      return RotateMap;
    case kTransformDilate:
      return DilateMap;
    case kTransformReflect:
      return ReflectMap;
    default:
      return CopyMap;
  }
}

// Works on a local copy and writes the caller's parameters only at the end, so a failure leaves
// them untouched. Parent 0 is the pre-image; the other parents are consumed in the order of the
// blocks below, not in an order given by the table. Row 11, for instance, takes three points for
// the angle and then the distance, which with the pre-image makes its five parents.
bool ComputeTransformParams(const GObj* image, const GObjHandle* parents, uint32_t parentCount, uint32_t row,
                            TransformParams* params) {
  if (row >= static_cast<uint32_t>(kTransformRowCount)) return false;
  const TransformDescriptor& d = TransformDescriptorTable[row];
  if (parentCount < d.parentCount) return false;
  // Room for the largest combination, one angle and two distances. The test against this size
  // comes before the read, so a row with more words fails instead of overrunning the array.
  uint32_t words[kStoredAngleWords + kStoredDistanceWords * 2] = {};
  if (d.wordsInMemory > std::size(words) || (d.wordsInMemory && !ReadDataWords(image, d.wordsInMemory, words)))
    return false;
  TransformParams p{};
  p.cosine = 1;
  p.ratio = 1;
  const uint32_t in = d.inputs;
  const bool polar = in & kInputPolar;
  const bool pointImage = image->classIndex == ObjClass::kPoint;
  double directionSine = 0, directionCosine = 1;
  // For polar translations the angle is a direction for the distance, for rotations it is the turn
  // itself. Keeping the two apart leaves sine 0 and cosine 1 in the parameters of a translation.
  auto setAngle = [&](double sine, double cosine) {
    if (polar) {
      directionSine = sine;
      directionCosine = cosine;
    } else {
      p.sine = sine;
      p.cosine = cosine;
    }
  };
  // A ratio of 0 collapses everything onto the centre, which is still a valid place for a point
  // but not for other kinds of object.
  auto ratioUsable = [&](double r) { return std::isfinite(r) && (r != 0 || pointImage); };
  int next = 1;
  auto nextParent = [&]() { return ParentOf(parents, next++); };

  if (in & kInputQuarterTurnAboutOrigin) {
    // The centre here is not a parent of the image: it is the position of the pre-image's own
    // first parent. The row's parent count is 0, so the count test above does not guarantee a
    // pre-image, and the null test is needed.
    const GObj* first = ParentOf(parents, 0);
    if (!first || !PositionOfParent(ParentObjectAt(first, 0), &p.centre)) return false;
    p.cosine = 0;
    p.sine = first->constraintIndex == Method::kUnitPointHorizontal ? -1 : 1;
  }
  if ((in & kInputCentre) && !PositionOfParent(nextParent(), &p.centre)) return false;
  if (in & kInputMirror) {
    LineRecord line;
    const GObj* mirror = nextParent();
    if (!mirror || !GetStraightLine(mirror, &line, nullptr, nullptr)) return false;
    p.mirrorStart = line.start;
    p.mirrorEnd = line.end;
  }
  if (in & kInputMeasuredAngle) {
    double v = 0;
    if (!ValueOfParent(nextParent(), &v)) return false;
    const double a = AngleToRadians(AngleUnitInForce(), v);
    if (!std::isfinite(a)) return false;
    // The sine is negated so that positive angles turn towards negative y, matching the negation
    // of vertical distances below. An angle of 90 degrees gives sine -1, and a polar distance of
    // 100 then moves the image by -100 in y.
    setAngle(-std::sin(a), std::cos(a));
  }
  if (in & kInputMarkerAngle) {
    double u = 0;
    if (!MarkerAngle(nextParent(), &u)) return false;
    double sine = std::sin(u), cosine = std::cos(u);
    // Quarter and half turns stay exact.
    if (std::fabs(sine) == 1) cosine = 0;
    // At a half turn the computed sine is about 1.2e-16 rather than 0; clearing it lets a polar
    // translation stay exactly horizontal.
    if (std::fabs(cosine) == 1) sine = 0;
    setAngle(sine, cosine);
  }
  if (in & kInputPointAngle) {
    PointD a, b, c;
    if (!PositionOfParent(nextParent(), &a) || !PositionOfParent(nextParent(), &b) ||
        !PositionOfParent(nextParent(), &c))
      return false;
    double cosine = 0, sine = 0;
    if (!ProjectPointOnLine(c, &cosine, nullptr, nullptr, a, b, nullptr, &sine)) return false;
    setAngle(sine, cosine);
  }
  if (in & kInputMeasuredRatio) {
    if (!ValueOfParent(nextParent(), &p.ratio) || !ratioUsable(p.ratio)) return false;
  }
  if (in & kInputPointRatio) {
    PointD a, b, c;
    if (!PositionOfParent(nextParent(), &a) || !PositionOfParent(nextParent(), &b) ||
        !PositionOfParent(nextParent(), &c))
      return false;
    // The ratio is the signed position of the third point's projection along the line from the
    // first point to the second. With a = (0, 0), b = (10, 0) and c = (5, 3) it is 50 / 100 = 0.5;
    // with c = (-5, 3) it is -0.5. The base is a squared length, so the limit corresponds to
    // points 0.02 apart.
    const double base = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (std::fabs(base) <= kDegenerateRatioBase) return false;
    p.ratio = ((b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y)) / base;
    if (!ratioUsable(p.ratio)) return false;
  }
  if (in & kInputStraightRatio) {
    LineRecord s, t;
    const GObj* first = nextParent();
    const GObj* second = nextParent();
    if (!first || !second || !GetStraightLine(first, &s, nullptr, nullptr) ||
        !GetStraightLine(second, &t, nullptr, nullptr))
      return false;
    // The ratio is the first straight object's length over the second's, and so never negative.
    // Vectors (3, 4) and (0, 10) give sqrt(25 / 100) = 0.5. The zero test prevents a division by a
    // straight object without length.
    const double denominator = t.dx * t.dx + t.dy * t.dy;
    if (denominator == 0) return false;
    p.ratio = std::sqrt((s.dx * s.dx + s.dy * s.dy) / denominator);
    if (!ratioUsable(p.ratio)) return false;
  }
  if ((in & kInputDistanceX) && !DistanceOfParent(nextParent(), &p.dx)) return false;
  if (in & kInputDistanceY) {
    if (!DistanceOfParent(nextParent(), &p.dy)) return false;
    if (!polar) p.dy = -p.dy;
  }
  if (in & kInputVector) {
    PointD a, b;
    if (!PositionOfParent(nextParent(), &a) || !PositionOfParent(nextParent(), &b)) return false;
    p.dx = b.x - a.x;
    p.dy = b.y - a.y;
  }
  // From here on the inputs come from the image's own data list. The offset must advance by the
  // full size in memory of each value, not by the words used: the angle also carries its value and
  // unit behind sine and cosine.
  uint32_t w = 0;
  if (in & kInputStoredAngle) {
    setAngle(WordDouble(words + w), WordDouble(words + w + 2));
    w += kStoredAngleWords;
  }
  if (in & kInputStoredRatio) {
    p.ratio = WordDouble(words + w);
    w += kStoredRatioWords;
  }
  if (in & kInputStoredX) {
    p.dx = WordDouble(words + w);
    w += kStoredDistanceWords;
  }
  if (in & kInputStoredY) {
    p.dy = WordDouble(words + w);
    if (!polar) p.dy = -p.dy;
  }
  if (polar) {
    // The vertical part must be computed first because the next line overwrites the distance. For
    // a distance of 100 with sine -0.5 and cosine 0.866 the offsets are -50 and 86.6; in the
    // opposite order the vertical one would come out as -43.3.
    p.dy = p.dx * directionSine;
    p.dx = p.dx * directionCosine;
  }
  *params = p;
  return true;
}

namespace {

uint32_t ParentCountOf(const GObj* object) {
  uint32_t count = 0;
  ListElements(object->parents, &count);
  return count;
}

// An image whose method, pre-image, class operation or parameters are missing becomes undefined
// and keeps its old geometry. Otherwise the class decides which of its points, lengths and angles
// go through the map; the parameters live on this stack frame, so the map may use them only during
// the call.
void ComputeTransformation(GObj* image, const GObjHandle* parents) {
  const ConstraintRecord* method = FindConstraint(image->constraintIndex);
  const GObj* preImage = ParentOf(parents, 0);
  MapGeometryOp map = GObjClassOf(image->classIndex).MapGeometry;
  TransformParams p;
  if (!method || !preImage || !map ||
      !ComputeTransformParams(image, parents, ParentCountOf(image), method->TransformKind, &p)) {
    image->defined = 0;
    return;
  }
  map(preImage, image, &p, PointMapOfType(TransformDescriptorTable[method->TransformKind].type));
}

}  // namespace

// Gives the caller the map and its parameters, so that points can be transformed without going
// through the object's Compute. Transformation methods are recognised by their Compute function
// being ComputeTransformation. The parents after the pre-image must be defined; the pre-image is
// not tested, since the parameters normally do not depend on it. On failure the output is left
// unwritten.
bool PreparePointTransform(const GObj* image, PointTransform* out) {
  if (!image || image->classIndex != ObjClass::kPoint || image->pendingGroup != -1 || image->toolIndex != -1)
    return false;
  const ConstraintRecord* method = FindConstraint(image->constraintIndex);
  if (!method || method->Compute != ComputeTransformation || (method->Flags & kConstraintPointKeepsPosition))
    return false;
  uint32_t count = 0;
  const GObjHandle* parents = ListElements(image->parents, &count);
  for (uint32_t i = 1; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (!parent || !parent->defined) return false;
  }
  if (count < 1 || !ComputeTransformParams(image, parents, count, method->TransformKind, &out->params)) return false;
  out->map = PointMapOfType(TransformDescriptorTable[method->TransformKind].type);
  return true;
}

namespace {

// The image takes the colour of one value's place in the domain or of three values, and the pre-image's
// geometry.
void ComputeParametricColour(GObj* image, const GObjHandle* parents) {
  const uint32_t count = ParentCountOf(image);
  const GObj* preImage = ParentOf(parents, 0);
  MapGeometryOp map = GObjClassOf(image->classIndex).MapGeometry;
  uint32_t words[kColourDataWords];
  double values[3] = {0, 0, 0};
  // The first parent is the pre-image and the rest are values: one picks a place in the domain,
  // three act as colour components. Any other number makes the image undefined. The subtraction is
  // guarded because the count is unsigned and would wrap for an object without parents.
  const uint32_t valueCount = count > 0 ? count - 1 : 0;
  bool defined =
      preImage && map && (valueCount == 1 || valueCount == 3) && ReadDataWords(image, kColourDataWords, words);
  for (uint32_t i = 0; defined && i < valueCount; ++i) defined = ValueOfParent(ParentOf(parents, 1 + i), &values[i]);
  if (!defined) {
    image->defined = 0;
    return;
  }
  const uint32_t mode = words[0];
  // The low four bits go to the colour services as the ramp and the next four choose the colour
  // model: a mode of 0x21 means ramp 1 and model 2, grey.
  const uint32_t ramp = mode & 0xF, form = (mode >> 4) & 0xF;
  const double low = WordDouble(words + 1), high = WordDouble(words + 3);
  uint32_t rgb = 0;
  const int coloured = valueCount == 1 ? InteractionServices().SpectrumColorForValue(low, high, values[0], ramp,
                                                                                     form == kSpectrumMode, &rgb)
                                       : InteractionServices().ColorFromThreeValues(
                                             ramp, values[2], values[1], values[0], low, high, form == kHsbMode, &rgb);
  // The top byte belongs to the image and is kept: colour 0x12345678 with rgb 0xAABBCC becomes
  // 0x12AABBCC. When the service gives no colour, the image keeps its previous one and still
  // receives the pre-image's geometry below.
  if (coloured) image->colour = (image->colour & 0xFF000000u) | (rgb & 0x00FFFFFFu);
  TransformParams p{};
  map(preImage, image, &p, CopyMap);
}

// --- the record of stored values ---

// Pixels per inch, and per unit of the sketch's distance unit (1 for pixels).
double PixelsPerInch() { return DistanceUnitPixelLength(2); }
double PixelsPerUnit(int unit) { return unit == 0 ? 1.0 : DistanceUnitPixelLength(unit); }
constexpr uint32_t kLastUnitIndex = 2;
// Older records keep the vertical stored distance of rows 1 and 3 the other way up.
bool OlderVerticalNegated(uint32_t row, StoredValue v) { return v == kValueY && (row == 1 || row == 3); }

// The two leading bytes are written without a bounds test, so the caller must have checked the
// room for the whole record, as FlattenTransformData does. The values after them stop at the first
// one that does not fit.
ResultCode WriteStoredRecord(const uint32_t* words, uint32_t row, bool older, uint8_t* at, const uint8_t* end) {
  StoredValue values[4];
  const int n = StoredValuesOf(TransformDescriptorTable[row].inputs, values);
  *at++ = 0;
  *at++ = 0;
  uint32_t w = 0;
  bool ok = true;
  for (int i = 0; i < n; ++i) {
    const uint32_t* v = words + w;
    switch (values[i]) {
      case kValueAngle:
        ok = ok && PutDouble(&at, end, WordDouble(v)) && PutDouble(&at, end, WordDouble(v + 2));
        if (!older) ok = ok && PutDouble(&at, end, WordDouble(v + 4)) && PutU32(&at, end, v[6]);
        break;
      case kValueRatio:
        ok = ok && PutDouble(&at, end, WordDouble(v));
        break;
      case kValueX:
      case kValueY:
        if (older) {
          // Older records are independent of the current resolution. At 120 pixels per inch a
          // stored 240 is written as 192; read back at 144 pixels per inch it becomes 288, two
          // inches in each case.
          double pixels = WordDouble(v) * kOlderPixelsPerInch / PixelsPerInch();
          if (OlderVerticalNegated(row, values[i])) pixels = -pixels;
          ok = ok && PutDouble(&at, end, pixels);
        } else {
          ok = ok && PutDouble(&at, end, WordDouble(v)) && PutDouble(&at, end, WordDouble(v + 2)) &&
               PutU32(&at, end, v[4]);
        }
        break;
    }
    w += MemoryWordsOf(values[i]);
  }
  return ok ? kResultOk : kFlattenRecordDamaged;
}

// Fills the words in the memory layout: sine, cosine, angle and unit for an angle; pixels, value
// in its unit and unit for a distance. The words may be partly filled when a damaged record is
// reported, so the caller must not store them then.
ResultCode ReadStoredRecord(const uint8_t* at, const uint8_t* end, uint32_t row, bool older, uint32_t* words) {
  StoredValue values[4];
  const int n = StoredValuesOf(TransformDescriptorTable[row].inputs, values);
  at += kHeaderTailBytes;
  uint32_t w = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t* v = words + w;
    switch (values[i]) {
      case kValueAngle: {
        double sine = 0, cosine = 0, angle = 0;
        uint32_t unit = 0;
        if (!TakeDouble(&at, end, &sine) || !TakeDouble(&at, end, &cosine)) return kFlattenRecordDamaged;
        if (older) {
          unit = static_cast<uint32_t>(AngleUnitInForce());
          // Older records hold only sine and cosine, so the displayed angle is rebuilt in the unit
          // now in force. The minus undoes the negated sine of stored angles: sine -1 with cosine
          // 0 gives pi/2, or 90 when the unit is not 0.
          angle = -std::atan2(sine, cosine);
          if (unit != 0) angle = angle * 180.0 / kPi;
        } else if (!TakeDouble(&at, end, &angle) || !TakeU32(&at, end, &unit) || unit > kLastUnitIndex) {
          return kFlattenRecordDamaged;
        }
        DoubleToWords(sine, v);
        DoubleToWords(cosine, v + 2);
        DoubleToWords(angle, v + 4);
        v[6] = unit;
        break;
      }
      case kValueRatio: {
        double ratio = 0;
        if (!TakeDouble(&at, end, &ratio)) return kFlattenRecordDamaged;
        DoubleToWords(ratio, v);
        break;
      }
      case kValueX:
      case kValueY: {
        double pixels = 0, unitValue = 0;
        uint32_t unit = 0;
        if (older) {
          if (!TakeDouble(&at, end, &pixels)) return kFlattenRecordDamaged;
          if (OlderVerticalNegated(row, values[i])) pixels = -pixels;
          pixels = pixels * PixelsPerInch() / kOlderPixelsPerInch;
          unit = static_cast<uint32_t>(DistanceUnitInForce());
          unitValue = pixels / PixelsPerUnit(static_cast<int>(unit));
        } else {
          double ignored = 0;
          if (!TakeDouble(&at, end, &ignored) || !TakeDouble(&at, end, &unitValue) || !TakeU32(&at, end, &unit) ||
              unit > kLastUnitIndex)
            return kFlattenRecordDamaged;
          // The pixel value in the record is read past and recomputed from the value and its unit,
          // so that a distance of 2 inches stays 2 inches at a different resolution. The unit was
          // limited above because it selects the pixel length.
          pixels = unitValue * PixelsPerUnit(static_cast<int>(unit));
        }
        DoubleToWords(pixels, v);
        DoubleToWords(unitValue, v + 2);
        v[4] = unit;
        break;
      }
    }
    w += MemoryWordsOf(values[i]);
  }
  return kResultOk;
}

uint32_t RecordWordsOfRow(uint32_t row, bool older) {
  StoredValue values[4];
  const int n = StoredValuesOf(TransformDescriptorTable[row].inputs, values);
  uint32_t words = 0;
  for (int i = 0; i < n; ++i) words += RecordWordsOf(values[i], older);
  return words;
}

}  // namespace

// Handles exactly one object side and one record side; other pairings are refused. File records
// are converted value by value behind two header bytes, while other records are a plain copy of
// the words in memory. A size request returns before any data is touched. When reading, everything
// is decoded and allocated before the object changes, so a failure leaves its old data in place.
ResultCode FlattenTransformData(FlattenContext* context) {
  GObj* object = FlattenObjectOf(context);
  const ConstraintRecord* method = object ? FindConstraint(object->constraintIndex) : nullptr;
  if (!method || method->TransformKind >= kTransformRowCount) return kFlattenMessageRefused;
  const uint32_t row = method->TransformKind;
  const uint32_t memoryWords = TransformDescriptorTable[row].wordsInMemory;
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool toRecord = source.kind == kFlattenSideObject && target.kind != kFlattenSideObject;
  const bool fromRecord = source.kind != kFlattenSideObject && target.kind == kFlattenSideObject;
  if (!toRecord && !fromRecord) return kFlattenMessageRefused;
  const bool file = (toRecord ? target.kind : source.kind) == kFlattenSideFileRecord;
  const bool older = context->settings.sectionVersion == 1;
  // For row 5 in the older form this is 2 + 4 * (4 + 2) = 26 bytes: the header, two doubles for
  // the angle and one for the distance.
  const uint32_t recordBytes = file ? kHeaderTailBytes + 4 * RecordWordsOfRow(row, older) : 4 * memoryWords;
  if (context->mode == kFlattenSize) {
    target.size = toRecord ? recordBytes : 4 * memoryWords;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  uint32_t words[kStoredAngleWords + 2 * kStoredDistanceWords] = {};
  if (toRecord) {
    if (!target.cursor || FlattenBytesLeft(target) < recordBytes || !ReadDataWords(object, memoryWords, words))
      return kFlattenRecordDamaged;
    ResultCode code = kResultOk;
    if (file) {
      code = WriteStoredRecord(words, row, older, target.cursor, target.cursor + recordBytes);
    } else {
      std::memcpy(target.cursor, words, recordBytes);
    }
    if (context->advance) target.cursor += recordBytes;
    return code;
  }
  if (!source.cursor) return kFlattenMessageRefused;
  const uint32_t left = FlattenBytesLeft(source);
  if (left < recordBytes) return kFlattenRecordDamaged;
  // A record with extra bytes is still taken, and the result code reports the surplus. The cursor
  // later moves by everything left, not just by the bytes used, so the next reader does not start
  // in the remainder.
  ResultCode code = left > recordBytes ? kResultRecordLong : kResultOk;
  if (file) {
    ResultCode read = ReadStoredRecord(source.cursor, source.cursor + recordBytes, row, older, words);
    if (read != kResultOk) return read;
  } else {
    std::memcpy(words, source.cursor, recordBytes);
  }
  ListOffset list = 0;
  if (memoryWords) {
    if (!ListHeapAllocList(memoryWords, &list, memoryWords)) return kResultOutOfMemory;
    uint32_t room = 0;
    std::memcpy(ListElements(list, &room), words, 4 * memoryWords);
  }
  ListOffset previous = object->data;
  // A list shared with another object must not be freed here, as the other object still refers to
  // it. The new list belongs to this object alone, hence the flag is cleared.
  if (!object->sharesData) ListHeapFree(&previous);
  object->data = list;
  object->sharesData = 0;
  if (context->advance) source.cursor += left;
  return code;
}

// Returns 1 when two data lists give the same transformation. Rows without stored words match even
// with empty lists, because their inputs are all parents, which are not compared here.
int CompareConstraintData(uint16_t row, ListOffset existing, ListOffset fresh) {
  if (row >= kTransformRowCount) return 0;
  const TransformDescriptor& d = TransformDescriptorTable[row];
  uint32_t countA = 0, countB = 0;
  const uint32_t* a = ListElements(existing, &countA);
  const uint32_t* b = ListElements(fresh, &countB);
  if (d.wordsInMemory && (!a || !b || countA < d.wordsInMemory || countB < d.wordsInMemory)) return 0;
  StoredValue values[4];
  const int n = StoredValuesOf(d.inputs, values);
  uint32_t w = 0;
  for (int i = 0; i < n; ++i) {
    const int doubles = values[i] == kValueAngle ? 2 : 1;
    // Only the numbers that determine the geometry count: sine and cosine of an angle, the ratio,
    // or the pixels of a distance. Displayed values and units are skipped, so equal pixels entered
    // in different units match. The comparison is exact, without tolerance.
    for (int k = 0; k < doubles; ++k) {
      if (WordDouble(a + w + 2 * k) != WordDouble(b + w + 2 * k)) return 0;
    }
    w += MemoryWordsOf(values[i]);
  }
  return 1;
}

// Carries a motion of the image back to its pre-image by applying the inverse transformation to
// the block in place. The target is mapped back as a position in modes 0 to 2, the displacement
// only in mode 0. If the parameters cannot be computed, the image becomes undefined and the block
// stays unchanged, whatever the mode.
void ApplyTransformToPoint(const GObjHandle* parents, GObj* image, double* block, int mode) {
  const ConstraintRecord* method = image ? FindConstraint(image->constraintIndex) : nullptr;
  if (!method || !block) return;
  TransformParams p;
  if (!ComputeTransformParams(image, parents, ParentCountOf(image), method->TransformKind, &p)) {
    image->defined = 0;
    return;
  }
  if (mode < 0 || mode > 2) return;
  const uint32_t type = TransformDescriptorTable[method->TransformKind].type;
  // A point image may have ratio 0, which has no inverse; using 1 avoids the division by zero.
  // With ratio 2 and centre (10, 0), a target of (30, 0) goes back to (20, 0).
  const double ratio = p.ratio == 0 ? 1 : p.ratio;
  double* displacement = block + kMotionDisplacement;
  double* target = block + kMotionTarget;
  // The displacement is a vector: it goes through the inverse about the origin, on a copy of the parameters.
  if (mode == 0) {
    TransformParams q = p;
    switch (type) {
      case kTransformRotate:
        // Negating the sine reverses the turn. The centre moves to the origin because a
        // displacement has no position and must only change direction. A translation needs no case
        // here, since it leaves displacements as they are.
        q.sine = -q.sine;
        q.centre = {0, 0};
        RotatePoint(q, displacement);
        break;
      case kTransformDilate:
        displacement[0] *= 1 / ratio;
        displacement[1] *= 1 / ratio;
        break;
      case kTransformReflect:
        q.mirrorEnd = {p.mirrorEnd.x - p.mirrorStart.x, p.mirrorEnd.y - p.mirrorStart.y};
        q.mirrorStart = {0, 0};
        ReflectPoint(q, displacement);
        break;
      default:
        break;
    }
  }
  switch (type) {
    case kTransformTranslate:
      target[0] -= p.dx;
      target[1] -= p.dy;
      break;
    case kTransformRotate: {
      TransformParams q = p;
      q.sine = -q.sine;
      RotatePoint(q, target);
      break;
    }
    case kTransformDilate:
      target[0] = p.centre.x + (target[0] - p.centre.x) / ratio;
      target[1] = p.centre.y + (target[1] - p.centre.y) / ratio;
      break;
    case kTransformReflect:
      // A reflection is its own inverse, so the target goes through the same map as in the forward
      // direction, but the sense of turning flips.
      block[kMotionAngle] = -block[kMotionAngle];
      ReflectPoint(p, target);
      break;
    default:
      break;
  }
}

// Assigns the selected objects to mark slots, starting at the given one. An object that the slot
// does not accept stays selected and the next object is tried for the same slot; an accepted one
// is deselected and the walk moves on until the group's last slot is filled. Marking stops early,
// with the slots so far filled, when the selection runs out.
void MarkCommand(int slot) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  // Straight objects are first rearranged by the interaction service into a selection suited to
  // the point slots, so the walk below needs no case for them. This must precede the reading of
  // the selection into the chain.
  if (slot == MarkSlotIndex::kAngleFirstStraight) {
    if (!InteractionServices().ArrangeSelectionForMarking()) return;
    slot = MarkSlotIndex::kAngleFirstPoint;
  }
  // The selection is kept newest first; the walk takes the objects in the order they were selected.
  GObj* chain = SelectionToChain();
  ReverseChain(&chain);
  if (slot == MarkSlotIndex::kCoordinateSystem) {
    // The system is looked up before the selection is emptied, because the search runs over the
    // chain built from it. The selection is cleared even when no system is found.
    GObj* system = chain ? FindCoordinateSystem(chain) : nullptr;
    DeselectAll();
    if (system) MarkForTransform(MarkSlotIndex::kCoordinateSystem, system, nullptr, 1);
    if (CurrentIsActive()) {
      for (int category : {11, 1, 12}) InteractionServices().MarkCommandsDirty(category);
    }
    return;
  }
  if (slot < 0 || slot >= kMarkSlotCount) return;
  for (GObj* object = chain; object; object = object->chainLink) {
    if (!MarkForTransform(slot, object, nullptr, 1)) continue;
    const uint32_t flags = MarkSlotTable[slot].flags;
    if (!(flags & kMarkGroupLast)) {
      DeselectGObj(object);
      ++slot;
      continue;
    }
    if (slot == MarkSlotIndex::kSecondDistance) {
      // The second distance is filled first. In mode 0, which mode 2 falls back to, the same
      // object also becomes the first distance, so one selected distance serves for both. The walk
      // then goes on at the first slot, where another object replaces it and sets mode 1, in which
      // a later single choice changes only the second distance.
      if (sketch->distanceMarkMode == 2) sketch->distanceMarkMode = 0;
      if (sketch->distanceMarkMode == 0) MarkForTransform(MarkSlotIndex::kFirstDistance, object, nullptr, 0);
      DeselectGObj(object);
      slot = MarkSlotIndex::kFirstDistance;
      continue;
    }
    if (slot == MarkSlotIndex::kFirstDistance) sketch->distanceMarkMode = 1;
    DeselectGObj(object);
    return;
  }
}

namespace {

int SystemWasMarked(const GObj* system) { return CoordinateSystemOf(system).wasMarked ? 1 : 0; }
void SetSystemWasMarked(GObj* system, int marked) { CoordinateSystemOf(system).wasMarked = marked ? 1 : 0; }

// A missing parent, or one that is not an axis, counts as not trigonometric, so both outputs are
// always written.
void TrigonometricAxesOf(const GObj* system, int* first, int* second) {
  const GObj* axes[2] = {ParentObjectAt(system, 0), ParentObjectAt(system, 1)};
  int* out[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    *out[i] = axes[i] && axes[i]->classIndex == ObjClass::kAxis && AxisGeometryOf(axes[i]).trigonometric ? 1 : 0;
  }
}

// For an undefined system the outputs are left untouched and 0 is returned, so callers must test
// the result before using them.
int SystemOrigin(const GObj* system, double* x, double* y) {
  if (!system->defined) return 0;
  *x = CoordinateSystemOf(system).originX;
  *y = CoordinateSystemOf(system).originY;
  return 1;
}

}  // namespace

MarkServiceOps KindMarkServices() {
  MarkServiceOps ops{};
  ops.WasMarked = SystemWasMarked;
  ops.SetWasMarked = SetSystemWasMarked;
  ops.GetTrigonometricAxes = TrigonometricAxesOf;
  ops.CoordinateSystemOrigin = SystemOrigin;
  ops.MakeMarkRecord = MakeMarkRecord;
  ops.GetMarkerVertex = GetMarkerVertex;
  return ops;
}

// The span refers to a static table and stays valid after the call. Every transformation shares
// ComputeTransformation and differs only by its descriptor row. PreparePointTransform compares
// against that very function, so a transformation given a Compute function of its own would be
// refused there.
std::span<const MethodOps> TransformationMethodOps() {
  static const MethodOps kOps[] = {
      {Method::kTranslateByVector, ComputeTransformation, nullptr},
      {Method::kTranslateByStoredOffsets, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByStoredXAndDistanceY, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByDistanceXAndStoredY, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByDistances, ComputeTransformation, nullptr},
      {Method::kTranslateByStoredPolar, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByStoredDistanceAtPointAngle, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByStoredDistanceAtAngle, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByStoredDistanceAtMarker, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByDistanceAtStoredAngle, ComputeTransformation, FlattenTransformData},
      {Method::kTranslateByDistanceAtPointAngle, ComputeTransformation, nullptr},
      {Method::kTranslateByDistanceAtAngle, ComputeTransformation, nullptr},
      {Method::kTranslateByDistanceAtMarker, ComputeTransformation, nullptr},
      {Method::kRotateByStoredAngle, ComputeTransformation, FlattenTransformData},
      {Method::kRotateByPointAngle, ComputeTransformation, nullptr},
      {Method::kRotateByAngle, ComputeTransformation, nullptr},
      {Method::kRotateByMarker, ComputeTransformation, nullptr},
      {Method::kDilateByStoredRatio, ComputeTransformation, FlattenTransformData},
      {Method::kDilateBySegmentRatio, ComputeTransformation, nullptr},
      {Method::kDilateByPointRatio, ComputeTransformation, nullptr},
      {Method::kDilateByValue, ComputeTransformation, nullptr},
      {Method::kReflect, ComputeTransformation, nullptr},
      {Method::kParametricColour, ComputeParametricColour, nullptr},
  };
  return kOps;
}
