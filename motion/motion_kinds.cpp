/*
 * Implements the six motion kinds as rows of operations that the motion engine calls. Each kind
 * keeps its fields in the record's fixed data block and follows one course: Init stores objects
 * and settings, Begin checks them and prepares the start, Step moves the target by one tick. The
 * stored speed is turned into a parameter step, a wait, an offset or an increment, depending on
 * the kind. Path and destination travel measure again after a drag or a change of the path instead
 * of continuing from old values. BuildTargetMotions picks the kinds for a chain of objects.
 */
#include "motion/motion_kinds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "calc/measurement_object.h"
#include "calc/units.h"
#include "kinds/geometry/path_interface.h"
#include "kinds/geometry/points.h"
#include "kinds/kind_support.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/next_random.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/traversal.h"
#include "motion/drag.h"
#include "motion/parameter_animation.h"
#include "platform/time_stamp.h"

namespace {

constexpr double kArrivalReach = 0.05;
constexpr double kTickSeconds = 0.033;
constexpr double kRadiansPerDegree = 0.017453292519943334;
constexpr double kDegreesPerRadian = 57.295779513082195;
// In multiples of UserSpeedUnit; at 200 the wait would be 1000 / 200 = 5 ms, and from there on no
// timer is set.
constexpr double kJumpEveryTick = 200;

template <typename T>
T& DataOf(MotionRecord* record) {
  static_assert(sizeof(T) <= kMotionKindDataBytes, "the kind's fields fit the record");
  return *reinterpret_cast<T*>(record->kindData);
}

double UserSpeedUnit() { return 3.0 * BaseMotionSpeed(); }

bool Exists(const GObj* object) { return object && object->defined; }

// The visible rectangle of the current sketch, or null when it has none.
const Rect16* VisibleRect() {
  const Sketch* sketch = CurrentSketch();
  return sketch && !RectIsEmpty(sketch->windowRect) ? &sketch->windowRect : nullptr;
}

// A measurement or calculation gives its value as x and 0 as y, which lets the travel to a
// destination treat a value as a place on a line.
PointD PositionOf(const GObj* object) {
  if (!object) return {};
  if (object->classIndex == ObjClass::kPoint) return PointGeometryOf(object).position;
  if (object->classIndex == ObjClass::kMeasurement || object->classIndex == ObjClass::kCalculation) {
    return {MeasurementPartOf(object)->value, 0};
  }
  return {};
}

bool IsValueObject(const GObj* object) {
  return object->classIndex == ObjClass::kMeasurement || object->classIndex == ObjClass::kCalculation;
}

bool IsPointOnPath(const GObj* object) {
  return object->classIndex == ObjClass::kPoint && object->constraintIndex == Method::kPointOnPath;
}

bool RebindsAfterMapping(const GObj* object) {
  const ConstraintRecord* method = FindConstraint(object->constraintIndex);
  return method && (method->Flags & kConstraintPointKeepsPosition);
}

// Places the point at the path's point for the parameter; without the path the point becomes undefined.
void PlaceOnPath(GObj* point, const GObj* path, const PathInterfaceRecord* iface, double parameter, int onPath) {
  if (!Exists(path) || !iface || !iface->PointAtParameter) {
    const PointD at = PointGeometryOf(point).position;
    SetPointPosition(point, at.x, at.y, 0, nullptr, 0);
    return;
  }
  PointD at{};
  int defined = 0;
  iface->PointAtParameter(path, parameter, &at, &defined);
  // The parameter is handed on just for a point constrained to this path; another target takes the
  // coordinates alone.
  SetPointPosition(point, at.x, at.y, defined, onPath ? &parameter : nullptr, 0);
}

double NearestParameterOf(const GObj* path, const PathInterfaceRecord* iface, PointD at) {
  double parameter = 0;
  if (iface && iface->NearestParameter) iface->NearestParameter(path, at, nullptr, &parameter, nullptr);
  return parameter;
}

void DomainOf(const GObj* path, const PathInterfaceRecord* iface, double* min, double* max) {
  double domain[2] = {0, 0};
  if (Exists(path) && iface && iface->ParameterDomain) iface->ParameterDomain(path, VisibleRect(), domain);
  *min = domain[0];
  *max = domain[1];
}

// Moves a time stamp a number of milliseconds ahead of now (at once for 0).
void ArmTimer(TimeStamp* next, double milliseconds) {
  if (!(milliseconds > 0)) {
    *next = 0;
    return;
  }
  GetTimeStamp(next);
  // Longer waits are cut to 2147483647 ms, about 24.8 days, since the cast could not hold them.
  AddMilliseconds(next, static_cast<int32_t>(std::min(milliseconds, double(INT32_MAX))));
}

// --- travel along a domain, shared by the path and parameter kinds ---

struct Travel {
  double min, max;
  int32_t mode;
  // Where a kMotionOnce travel ends: the value it started from.
  double stopValue;
};

// Bounces g at the domain's ends; each reflection negates *step (and calls flipped). At most four
// reflections; before the third the excess is reduced modulo twice the domain's length.
template <typename Flipped>
double Bounce(const Travel& t, double g, double* step, Flipped flipped) {
  // In a domain of 0 to 10 with step 3, g = 12 comes back as 8 and the step becomes -3. A far
  // overshoot, g = 87 with step 80, goes to -67 and then 67; there the excess 57 is cut to 17,
  // which gives -7 and at last 7.
  const double length = t.max - t.min;
  for (int i = 0; i < 4; ++i) {
    const bool forward = *step > 0;
    double end;
    // A value above the maximum that already moves backward is left alone, since it comes back by
    // itself.
    if (forward && g > t.max) {
      end = t.max;
    } else if (g < t.min) {
      end = t.min;
    } else {
      break;
    }
    if (i == 2 && length > 0) g = end + std::fmod(g - end, 2 * length);
    g = 2 * end - g;
    *step = -*step;
    flipped();
  }
  return g;
}

// Wraps g into the domain (modes 0 and 2); *ended when a motion of mode 2 reached its stop value.
double Wrap(const Travel& t, double old, double g, double step, bool* ended) {
  const double length = t.max - t.min;
  if (t.mode == kMotionOnce) {
    // The stop value must lie after the old value and up to the new one. At the start the old
    // value equals it, so the first step does not end the motion and it goes round once: in 0 to
    // 10 with stop 3 and step 4 it visits 7, 1 and then 3.
    const bool between = step > 0 ? (old < t.stopValue && t.stopValue <= g) : (g <= t.stopValue && t.stopValue < old);
    if (between) {
      *ended = true;
      return t.stopValue;
    }
    if (g > t.max) {
      g -= length;
      // After the wrap the stop value may already be behind: in 0 to 10, from 9 with step 4 and
      // stop 1, g becomes 3, past 1, so the motion ends at 1.
      if (!(t.stopValue > g)) {
        *ended = true;
        return t.stopValue;
      }
    } else if (g < t.min) {
      g += length;
      if (!(t.stopValue < g)) {
        *ended = true;
        return t.stopValue;
      }
    }
    return g;
  }
  if (!(length > 0)) return g;
  // Up to five plain subtractions, then fmod for the rest: in 0 to 10, 73 drops to 23, and 13
  // modulo 10 gives 3.
  for (int i = 0; i < 5 && g > t.max; ++i) g -= length;
  if (g > t.max) g = t.min + std::fmod(g - t.max, length);
  for (int i = 0; i < 5 && g < t.min; ++i) g += length;
  if (g < t.min) g = t.max - std::fmod(t.min - g, length);
  return g;
}

int SingleTarget(MotionRecord* record, int, GObj** object, int* isValue) {
  *object = record->target;
  *isValue = record->target && IsValueObject(record->target) ? 1 : 0;
  return 0;
}

// Reports a position, so that a drag of the target holds the motion; HoldMotionsOfObject passes
// over objects reported as values.
int SinglePositionTarget(MotionRecord* record, int, GObj** object, int* isValue) {
  *object = record->target;
  *isValue = 0;
  return 0;
}

int InvolvesTarget(MotionRecord* record, const GObj* object) { return record->target == object ? 1 : 0; }

// ==================== kind 0: a point along its path ====================

struct PathMotionData {
  // Must stay the first field: InvolvesTargetOrPath reads it through this struct for kind 2 as
  // well.
  GObj* path;
  const PathInterfaceRecord* iface;
  int32_t onPath;
  uint32_t pathStamp;
  double speed;
  double parameter;
  // Signed parameter change per tick; its sign must agree with reversed, from which
  // ComputePathStep rebuilds it.
  double step;
  double stopValue;
  double min, max;
  int32_t mode;
  int32_t reversed;
};

// Turns a speed in length per tick into a parameter step by way of the arc length: domain 0 to 1,
// length 200 and speed 5 give 1 * 5 / 200 = 0.025 per tick. A path of zero or non-finite length
// keeps the previous step.
void ComputePathStep(PathMotionData& d) {
  if (!d.path) return;
  d.pathStamp = d.path->changeStamp;
  if (!Exists(d.path) || !d.iface || !d.iface->ArcLengthBetween) return;
  const double range[2] = {d.min, d.max};
  double length = 0;
  d.iface->ArcLengthBetween(d.path, range, &length);
  if (length == 0 || !std::isfinite(length)) return;
  d.step = (d.max - d.min) * d.speed / length;
  if (d.reversed) d.step = -d.step;
}

void InitPathMotion(MotionRecord* record, GObj* path, uint32_t, int32_t mode, int32_t forward, double speed) {
  auto& d = DataOf<PathMotionData>(record);
  d = {};
  d.speed = speed;
  d.mode = mode;
  d.path = path;
  d.iface = PathInterfaceOfObject(path);
  d.onPath = record->target && IsPointOnPath(record->target) && ParentObjectAt(record->target, 0) == path;
  DomainOf(path, d.iface, &d.min, &d.max);
  d.reversed = forward ? 0 : 1;
}

AlertCode BeginPathMotion(MotionRecord* record) {
  auto& d = DataOf<PathMotionData>(record);
  if (!Exists(d.path)) return kMotionPathGone;
  d.parameter =
      Exists(record->target) ? NearestParameterOf(d.path, d.iface, PositionOf(record->target)) : (d.min + d.max) / 2;
  // A travel of this mode stops where it started, so it goes round the whole domain.
  if (d.mode == kMotionOnce) d.stopValue = d.parameter;
  ComputePathStep(d);
  return kResultOk;
}

int StepPathMotion(MotionRecord* record) {
  auto& d = DataOf<PathMotionData>(record);
  GObj* point = record->target;
  if (!point) return 0;
  // The path's shape may have changed since the step was computed, and with it the arc length
  // behind the step.
  if (d.path && d.path->changeStamp != d.pathStamp) ComputePathStep(d);
  const Travel travel{d.min, d.max, d.mode, d.stopValue};
  double g = d.parameter + d.step;
  bool ended = false;
  if (d.mode == kMotionBounce) {
    // Bounce negates the step and the callback flips reversed with it, since a later
    // ComputePathStep takes the sign from reversed.
    g = Bounce(travel, g, &d.step, [&d] { d.reversed = !d.reversed; });
  } else {
    g = Wrap(travel, d.parameter, g, d.step, &ended);
  }
  d.parameter = g;
  PlaceOnPath(point, d.path, d.iface, g, d.onPath);
  return ended ? 0 : 1;
}

void SetPathMotionSpeed(MotionRecord* record, double speed, int relative) {
  auto& d = DataOf<PathMotionData>(record);
  d.speed = ClampMotionSpeed(relative ? speed * d.speed : speed);
  ComputePathStep(d);
}

void ReversePathMotion(MotionRecord* record) {
  auto& d = DataOf<PathMotionData>(record);
  d.reversed = !d.reversed;
  ComputePathStep(d);
}

void HoldPathMotion(MotionRecord* record, int hold) {
  // The end of a hold is what matters: the drag has moved the point, so the travel goes on from
  // the parameter nearest to where it was left.
  if (hold) return;
  auto& d = DataOf<PathMotionData>(record);
  d.parameter = Exists(d.path) && Exists(record->target)
                    ? NearestParameterOf(d.path, d.iface, PositionOf(record->target))
                    : (d.min + d.max) / 2;
}

int InvolvesTargetOrPath(MotionRecord* record, const GObj* object) {
  // Kinds 0 and 2 keep the path first.
  return record->target == object || DataOf<PathMotionData>(record).path == object ? 1 : 0;
}

// ==================== kind 1: a free point ====================

struct FreeMotionData {
  double speed;
  double heading;
  // Returned by each step; 0 for kMotionOnce, which therefore ends after one step.
  int32_t continues;
};

void InitFreeMotion(MotionRecord* record, GObj*, uint32_t, int32_t mode, int32_t, double speed) {
  auto& d = DataOf<FreeMotionData>(record);
  d = {speed, 0, mode != kMotionOnce};
}

AlertCode BeginFreeMotion(MotionRecord* record) {
  DataOf<FreeMotionData>(record).heading = RandomFraction() * 2 * kPi;
  return kResultOk;
}

// The push away from the low and high edges of a coordinate, at most the speed.
double EdgePush(double coordinate, double low, double high, double speed) {
  // The push starts in the outer fifth of the range and reaches full speed a tenth of the range
  // beyond the edge. With edges 0 and 100 and speed 6, a coordinate of 5 gives 6 * 0.15 / 0.3 = 3,
  // one of 95 gives -3 and one of -20 gives the full 6.
  if (high == low) return 0;
  const double f = (coordinate - low) / (high - low);
  if (f < 0.2) return 0.2 - f >= 0.3 ? speed : speed * (0.2 - f) / 0.3;
  if (f > 0.8) return f - 0.8 >= 0.3 ? -speed : -speed * (f - 0.8) / 0.3;
  return 0;
}

int StepFreeMotion(MotionRecord* record) {
  auto& d = DataOf<FreeMotionData>(record);
  // For a fraction from 0 to 1 the heading turns by at most a quarter of pi either way, so the
  // point wanders in bends instead of jumping about.
  d.heading += RandomFraction() * kPi / 2 - kPi / 4;
  double dx = std::cos(d.heading) * d.speed, dy = std::sin(d.heading) * d.speed;
  GObj* point = record->target;
  // While the point is undefined the heading goes on changing but nothing is moved.
  if (Exists(point)) {
    if (const Rect16* rect = VisibleRect()) {
      const PointD at = PositionOf(point);
      dx += EdgePush(at.x, rect->left, rect->right, d.speed);
      dy += EdgePush(at.y, rect->top, rect->bottom, d.speed);
    }
    TranslateObject(point, dx, dy);
  }
  return d.continues;
}

void SetFreeMotionSpeed(MotionRecord* record, double speed, int relative) {
  auto& d = DataOf<FreeMotionData>(record);
  d.speed = ClampMotionSpeed(relative ? speed * d.speed : speed);
}

// ==================== kind 2: random places on a path ====================

struct RandomPathData {
  GObj* path;  // first, as in kind 0
  const PathInterfaceRecord* iface;
  int32_t onPath;
  double speed;
  double width;
  double min;
  TimeStamp nextJump;
  int32_t continues;
};
static_assert(offsetof(RandomPathData, path) == offsetof(PathMotionData, path));

void ArmRandomJump(RandomPathData& d) {
  // The wait is a second divided by the speed in user units: 1 gives 1000 ms, 4 gives 250 ms.
  const double u = d.speed / UserSpeedUnit();
  ArmTimer(&d.nextJump, u < kJumpEveryTick ? std::trunc(1000 / u) : 0);
}

void InitRandomPathMotion(MotionRecord* record, GObj* path, uint32_t, int32_t mode, int32_t, double speed) {
  auto& d = DataOf<RandomPathData>(record);
  d = {};
  d.path = path;
  d.iface = PathInterfaceOfObject(path);
  d.onPath = record->target && IsPointOnPath(record->target) && ParentObjectAt(record->target, 0) == path;
  double max = 0;
  DomainOf(path, d.iface, &d.min, &max);
  d.width = max - d.min;
  d.continues = mode != kMotionOnce;
  d.speed = speed;
}

AlertCode BeginRandomPathMotion(MotionRecord* record) {
  auto& d = DataOf<RandomPathData>(record);
  // A cleared stamp makes the first step jump at once, which is also the one jump of a kMotionOnce
  // motion.
  d.nextJump = 0;
  return Exists(d.path) ? kResultOk : kMotionPathGone;
}

int StepRandomPathMotion(MotionRecord* record) {
  auto& d = DataOf<RandomPathData>(record);
  const double g = d.min + RandomFraction() * d.width;
  if (TimeStampReached(d.nextJump)) {
    ArmRandomJump(d);
    if (record->target) PlaceOnPath(record->target, d.path, d.iface, g, d.onPath);
  }
  return d.continues;
}

void SetRandomPathSpeed(MotionRecord* record, double speed, int relative) {
  auto& d = DataOf<RandomPathData>(record);
  d.speed = ClampMotionSpeed(relative ? speed * d.speed : speed);
  // Starts the wait anew; otherwise a long one set at the old speed would have to run out first.
  ArmRandomJump(d);
}

// ==================== kind 3: the unit length ====================

struct UnitLengthData {
  double speed;  // signed
  double lower, upper;
};

void InitUnitLengthMotion(MotionRecord* record, GObj*, uint32_t, int32_t, int32_t, double speed) {
  auto& d = DataOf<UnitLengthData>(record);
  double unit = 0;
  if (record->target) ReadDataDouble(record->target, &unit);
  d.speed = speed;
  // A unit of 100 gives the range 25 to 175. For 40 the lower end would be -35, so the range
  // becomes 1 to 151, which keeps the width of 150 and stays above zero.
  d.lower = unit - 75;
  d.upper = d.lower + 150;
  if (d.lower < 1) {
    d.lower = 1;
    d.upper = 151;
  }
}

int StepUnitLengthMotion(MotionRecord* record) {
  auto& d = DataOf<UnitLengthData>(record);
  double unit = 0;
  // A target that cannot be read keeps the motion waiting; this kind has no end of its own.
  if (!record->target || !ReadDataDouble(record->target, &unit)) return 1;
  unit += d.speed;
  // The end ahead is the one tested: with lower 25, a unit of 27 and speed -5, 22 is mirrored to
  // 28 and the speed becomes 5. A value outside the range but moving inward is left to come back.
  if (d.speed < 0 && unit < d.lower) {
    unit = 2 * d.lower - unit;
    d.speed = -d.speed;
  } else if (d.speed > 0 && unit > d.upper) {
    unit = 2 * d.upper - unit;
    d.speed = -d.speed;
  }
  StoreDataDouble(record->target, std::max(unit, 1.0));
  return 1;
}

void SetUnitLengthSpeed(MotionRecord* record, double speed, int relative) {
  auto& d = DataOf<UnitLengthData>(record);
  // Clamping works on positive speeds, so the direction is set aside and put back afterwards.
  const double magnitude = ClampMotionSpeed(relative ? speed * std::fabs(d.speed) : speed);
  d.speed = d.speed < 0 ? -magnitude : magnitude;
}

void HoldUnitLengthMotion(MotionRecord* record, int hold) {
  if (hold || !record->target) return;
  auto& d = DataOf<UnitLengthData>(record);
  double unit = 0;
  if (!ReadDataDouble(record->target, &unit)) return;
  // A drag can leave the length outside the range. Turned inward it walks back: with lower 25, a
  // length of 10 and speed -5 goes to 15 next, where the unturned step would mirror 5 to 45.
  if ((d.speed < 0 && unit < d.lower) || (d.speed > 0 && unit > d.upper)) d.speed = -d.speed;
}

// ==================== kind 4: travel to a destination ====================

struct MoveToData {
  int32_t byValue;
  GObj* destination;
  PointD destinationAt;
  int32_t mode;  // 0 capture at the start, 1 fixed, 2 follow
  double speed;
  // Fraction of the way covered; once it reaches 1 the step aims at the destination itself.
  double progress;
  double progressPerTick;
  double dx, dy;
  uint32_t destinationStamp;
  // The target's place or the speed may have changed: SetUpMoveStep must measure again before the
  // next step.
  int32_t resync;
  int32_t destinationMoved;
  TraversalEntry* entries;
  TraversalPair* pairs;
  int32_t skipFirstStep;
  // Keeps a motion along a path alive for one tick after arrival.
  int32_t oneMoreStep;
  GObj* path;
  const PathInterfaceRecord* iface;
  uint32_t pathStamp;
  double parameter;
  double destinationParameter;
  double min, max;
  double parameterStep;
  // The destination was applied by the last step, so the next one ends the motion.
  int32_t arrived;
};

bool DestinationExists(const GObj* destination) {
  if (!destination || !destination->defined) return false;
  return destination->classIndex == ObjClass::kPoint || !IsValueObject(destination) ||
         (MeasurementPartOf(destination)->defined && std::isfinite(MeasurementPartOf(destination)->value));
}

void InitMoveToMotion(MotionRecord* record, GObj* destination, uint32_t, int32_t mode, int32_t, double speed) {
  auto& d = DataOf<MoveToData>(record);
  d = {};
  d.byValue = destination && GenusIsA(destination->genus, Genus::kMeasurement) ? 1 : 0;
  d.destination = destination;
  d.speed = speed;
  d.mode = mode;
}

AlertCode SetUpPathStep(MotionRecord* record, MoveToData& d) {
  if (!Exists(d.path) || !Exists(record->target)) return kMotionUndefined;
  if (d.resync) d.parameter = NearestParameterOf(d.path, d.iface, PositionOf(record->target));
  if (d.destinationMoved) {
    d.destinationParameter = NearestParameterOf(d.path, d.iface, d.destinationAt);
    if (d.destination) d.destinationStamp = d.destination->changeStamp;
  }
  d.resync = d.destinationMoved = 0;
  d.pathStamp = d.path->changeStamp;
  // Speed 0 means a jump: a full progress makes the step take the destination's parameter
  // directly.
  if (d.speed == 0) {
    d.progress = 1;
    return kResultOk;
  }
  double range[2] = {0, 0}, distance = 0;
  int direction = 1;
  if (d.iface && d.iface->ParameterDistance) {
    d.iface->ParameterDistance(d.path, d.parameter, d.destinationParameter, range, &distance, &direction);
  }
  d.min = range[0];
  d.max = range[1];
  if (d.parameter == d.destinationParameter || distance == 0 || !std::isfinite(distance)) {
    d.progress = 1;
    return kMotionNothingToTravel;
  }
  // At least one tick: a distance of 100 at speed 6 takes 16 ticks, each 1/16 of the parameter
  // difference, so the actual speed is 6.25.
  const double ticks = std::max(1.0, std::trunc(distance / d.speed));
  double difference = d.destinationParameter - d.parameter;
  const double length = d.max - d.min;
  // The way chosen runs across the domain's wrap when it goes against the plain difference.
  if (direction > 0 && difference < 0) difference += length;
  if (direction <= 0 && difference > 0) difference -= length;
  d.progressPerTick = 1 / ticks;
  d.parameterStep = difference / ticks;
  d.progress = 0;
  return kResultOk;
}

AlertCode SetUpMoveStep(MotionRecord* record) {
  auto& d = DataOf<MoveToData>(record);
  if (d.mode != 1 && !DestinationExists(d.destination)) return kMotionUndefined;
  if (d.mode == 0 || d.mode == 2) d.destinationAt = PositionOf(d.destination);
  // Mode 0 takes the place once and drops the object, so from here on it behaves as mode 1 and
  // ignores later changes of the destination.
  if (d.mode == 0) {
    d.mode = 1;
    d.destination = nullptr;
  }
  if (d.path) return SetUpPathStep(record, d);
  if (!Exists(record->target)) return kMotionUndefined;
  const PointD at = PositionOf(record->target);
  const double distance = std::hypot(d.destinationAt.x - at.x, d.destinationAt.y - at.y);
  AlertCode code = kResultOk;
  if (distance == 0) {
    d.progress = 1;
    code = kMotionNothingToTravel;
  } else if (d.speed > 0) {
    // From (0, 0) to (30, 40) at speed 5 the distance is 50, so a tick covers 0.1 of the way and
    // moves the target by (3, 4).
    d.progressPerTick = d.speed / distance;
    d.dx = d.progressPerTick * (d.destinationAt.x - at.x);
    d.dy = d.progressPerTick * (d.destinationAt.y - at.y);
    d.oneMoreStep = 1;
    d.progress = 0;
  } else {
    d.progressPerTick = 0;
    d.progress = 1;
  }
  if (d.destination) d.destinationStamp = d.destination->changeStamp;
  d.destinationMoved = 0;
  // A rebinding target is measured again on each step; progress then restarts at 0 and reaches 1
  // when the rest of the way is within one tick's travel.
  d.resync = RebindsAfterMapping(record->target) ? 1 : 0;
  return code;
}

void FreeMoveTraversal(MoveToData& d) {
  std::free(d.entries);
  std::free(d.pairs);
  d.entries = nullptr;
  d.pairs = nullptr;
}

// Prepares one of three ways to move: a point on a path travels by the path's parameter, a
// constrained target that does not rebind moves by its drag traversal, and the others, values
// included, are set directly. A motion that follows its destination is also accepted while the
// destination is undefined, and waits for it.
AlertCode BeginMoveToMotion(MotionRecord* record) {
  auto& d = DataOf<MoveToData>(record);
  GObj* target = record->target;
  if (d.mode != 2 && !DestinationExists(d.destination)) return kMotionUndefined;
  if (!target) return kMotionUndefined;
  d.skipFirstStep = d.speed == 0;
  d.oneMoreStep = d.speed != 0;
  if (target->constraintIndex != Method::kFree && !d.byValue) {
    if (!RebindsAfterMapping(target)) {
      target->chainLink = nullptr;
      if (!TraverseDependencies(kTraversalDragMode, target, &d.entries, &d.pairs)) return kResultOutOfMemory;
    } else if (IsPointOnPath(target)) {
      d.resync = d.destinationMoved = 1;
      d.path = ParentObjectAt(target, 0);
      d.iface = PathInterfaceOfObject(d.path);
    }
  }
  const AlertCode code = SetUpMoveStep(record);
  bool accepted = code == kResultOk || (code == kMotionUndefined && d.mode == 2);
  if (code == kMotionNothingToTravel && d.path) {
    const PointD at = PositionOf(target);
    // The same path parameter does not mean the same place, so the motion is refused just when the
    // target is already within reach.
    accepted =
        !(std::fabs(at.x - d.destinationAt.x) < kArrivalReach && std::fabs(at.y - d.destinationAt.y) < kArrivalReach);
  }
  // StartMotion frees a refused record without OnStop, so the traversal has to be released here.
  if (!accepted) FreeMoveTraversal(d);
  return accepted ? kResultOk : code;
}

bool Within(PointD a, PointD b) {
  return std::fabs(a.x - b.x) <= kArrivalReach && std::fabs(a.y - b.y) <= kArrivalReach;
}

// Applies the new position of the target; false when the motion must end.
bool ApplyMovePosition(MotionRecord* record, MoveToData& d, PointD next) {
  GObj* target = record->target;
  const PointD at = PositionOf(target);
  if (d.entries) {
    if (TranslateMovingEntries(d.entries, next.x - at.x, next.y - at.y)) d.resync = 1;
    return true;
  }
  // The value travels in x; a target that is not a parameter, or a value that is not finite, ends
  // the motion.
  if (d.byValue) return IsParameter(target) && std::isfinite(next.x) && SetParameterValue(target, next.x);
  if (d.path) {
    double parameter = d.parameter;
    SetPointPosition(target, next.x, next.y, 1, &parameter, 0);
  } else {
    SetPointPosition(target, next.x, next.y, 1, nullptr, 0);
  }
  return true;
}

int StepMoveToMotion(MotionRecord* record) {
  auto& d = DataOf<MoveToData>(record);
  GObj* target = record->target;
  if (!target) return 0;
  if (d.mode != 1 && d.destination && d.destination->changeStamp != d.destinationStamp) d.destinationMoved = 1;
  // A changed path shifts both parameters, so both ends of the travel are found again.
  if (d.path && d.path->changeStamp != d.pathStamp) d.resync = d.destinationMoved = 1;
  if (d.resync || d.destinationMoved) {
    const AlertCode code = SetUpMoveStep(record);
    // Nothing left to travel ends a straight motion, while along a path a later step still
    // compares the position. An undefined target or destination makes the motion wait.
    if (code == kMotionNothingToTravel && !d.path) return 0;
    if (code != kResultOk) return 1;
  } else if (d.mode != 1 && !DestinationExists(d.destination)) {
    return 1;
  }
  d.progress += d.progressPerTick;
  const bool skip = d.skipFirstStep != 0;
  d.skipFirstStep = 0;
  if (d.path) {
    if (d.progress >= 1) {
      d.parameter = d.destinationParameter;
    } else {
      d.parameter += d.parameterStep;
      const bool open = d.iface && d.iface->PathEnds && d.iface->PathEnds(d.path) != PathEndCount::kClosed;
      const double length = d.max - d.min;
      if (d.parameter > d.max || d.parameter < d.min) {
        // On a closed path the parameter goes on at the other end: in 0 to 1, 1.05 becomes 0.05.
        // On an open one it is held at the end and the progress is set to full.
        if (open || !(length > 0)) {
          d.parameter = std::clamp(d.parameter, d.min, d.max);
          d.progress = 1;
        } else {
          d.parameter = d.parameter > d.max ? d.parameter - length : d.parameter + length;
        }
      }
    }
    if (!skip) {
      PointD next = PositionOf(target);
      int defined = 0;
      if (d.iface && d.iface->PointAtParameter) {
        PointD at{};
        d.iface->PointAtParameter(d.path, d.parameter, &at, &defined);
        if (defined) next = at;
      }
      if (!ApplyMovePosition(record, d, next)) return 0;
    }
    if (d.progress < 1) return 1;
    if (d.speed == 0) return 0;
    if (!Within(PositionOf(target), d.destinationAt)) return 1;
    if (d.oneMoreStep) {
      d.oneMoreStep = 0;
      return 1;
    }
    return 0;
  }
  if (skip) return 1;
  if (d.arrived) return 0;
  PointD next = PositionOf(target);
  if (d.progress >= 1) {
    // Takes the destination itself rather than one more addition, so rounding in dx and dy does
    // not remain.
    next = d.destinationAt;
    d.arrived = 1;
    if (d.speed == 0) {
      ApplyMovePosition(record, d, next);
      return 0;
    }
  } else {
    next = {next.x + d.dx, next.y + d.dy};
  }
  return ApplyMovePosition(record, d, next) ? 1 : 0;
}

void SetMoveToSpeed(MotionRecord* record, double speed, int relative) {
  auto& d = DataOf<MoveToData>(record);
  d.speed = ClampMotionSpeed(relative ? speed * d.speed : speed);
  d.resync = 1;
}

void StopMoveToMotion(MotionRecord* record) { FreeMoveTraversal(DataOf<MoveToData>(record)); }

// Set at both ends of a hold; held motions are not stepped, so it takes effect after the release.
void HoldMoveToMotion(MotionRecord* record, int) { DataOf<MoveToData>(record).resync = 1; }

int EnumerateMoveToObjects(MotionRecord* record, int index, GObj** object, int* isValue) {
  auto& d = DataOf<MoveToData>(record);
  *isValue = 0;
  *object = nullptr;
  if (!d.entries) {
    if (index == 0 && record->target && !IsValueObject(record->target)) *object = record->target;
    return 0;
  }
  // Just the entries that own data are counted: for own, other, own, index 0 gives the first and
  // returns 1, index 1 gives the third and returns 0.
  int seen = 0;
  for (const TraversalEntry* e = d.entries; e->object; ++e) {
    if (!(e->flags & kTraversalOwnData)) continue;
    if (seen++ == index) {
      *object = e->object;
      for (const TraversalEntry* f = e + 1; f->object; ++f) {
        if (f->flags & kTraversalOwnData) return 1;
      }
      return 0;
    }
  }
  return 0;
}

// Includes the paths that moved points lie on, so DetachMotionsFromObject can stop the motion when
// such a path goes.
int InvolvesMoveTo(MotionRecord* record, const GObj* object) {
  auto& d = DataOf<MoveToData>(record);
  if (record->target == object || d.destination == object || d.path == object) return 1;
  for (const TraversalEntry* e = d.entries; e && e->object; ++e) {
    if (!(e->flags & kTraversalOwnData)) continue;
    if (e->object == object) return 1;
    if (IsPointOnPath(e->object) && ParentObjectAt(e->object, 0) == object) return 1;
  }
  return 0;
}

// ==================== kind 5: a parameter's value ====================

struct ParameterAnimationData {
  double speedFactor;
  int32_t continuous;
  double increment;
  int32_t interval;  // milliseconds between jumps
  TimeStamp nextJump;
  // The increment at normal speed, with the same sign as increment; speed changes are computed
  // from it.
  double baseIncrement;
  double duration;
  double stopValue;
  double min, max;
  int32_t reversed;
  int32_t mode;
  int32_t random;
  int32_t firstStep;
  GenusIndex genus;
  int32_t unitIndex;
};

int32_t UnitIndexOf(GenusIndex genus) {
  if (GenusIsA(genus, Genus::kAngleParameter)) return CurrentAngleUnit();
  if (GenusIsA(genus, Genus::kDistanceParameter)) return CurrentDistanceUnit();
  return 0;
}

void SetUpParameterAnimation(MotionRecord* record, int continuous, double duration, GenusIndex genus, int direction,
                             double min, double max, double speed, int once) {
  auto& d = DataOf<ParameterAnimationData>(record);
  d.random = direction == kParameterRandom;
  if (d.random) continuous = 0;
  d.min = min;
  d.max = max;
  d.continuous = continuous ? 1 : 0;
  if (continuous) {
    // speed is the change per duration in seconds, spread over ticks of 0.033 s: 2 in 1 s gives
    // 0.066 per tick. The other branch adds speed whole and waits between jumps, a duration of 0.5
    // s giving 500 ms.
    d.increment = duration != 0 ? speed / duration * kTickSeconds : 0;
    d.interval = 0;
    d.duration = 0;
  } else {
    d.increment = speed;
    d.interval = static_cast<int32_t>(std::min(std::trunc(duration * 1000), double(INT32_MAX)));
    d.duration = duration;
  }
  d.baseIncrement = d.increment;
  d.speedFactor = UserSpeedUnit();
  d.reversed = direction == kParameterDecreasing;
  // Back-and-forth wins over once, so such an animation has no stop value and does not end on
  // reaching one.
  d.mode = direction == kParameterBidirectional ? kMotionBounce : once ? kMotionOnce : kMotionWrap;
  d.genus = genus;
  d.unitIndex = UnitIndexOf(genus);
}

void InitParameterAnimation(MotionRecord* record, GObj*, uint32_t, int32_t, int32_t, double) {
  auto& d = DataOf<ParameterAnimationData>(record);
  d = {};
  // kNone marks a record whose target has no usable animation; BeginParameterAnimation then
  // refuses it.
  d.genus = Genus::kNone;
  ParameterAnimationSettings s{};
  GObj* target = record->target;
  if (!target || !IsParameter(target) || !GetParameterAnimation(target, ParameterUnits::kSketch, &s)) return;
  SetUpParameterAnimation(record, !(s.flags & kParameterDiscrete), s.duration, target->genus,
                          s.flags & kParameterDirectionMask, s.minimum, s.maximum, s.speed, 0);
}

// Asked at the start and on every step, so a target that becomes undefined or changes its genus
// ends the motion.
bool Animatable(const MotionRecord* record, const ParameterAnimationData& d) {
  const GObj* target = record->target;
  ParameterAnimationSettings s{};
  return target && d.genus != Genus::kNone && target->genus == d.genus && target->defined &&
         GetParameterAnimation(target, ParameterUnits::kRaw, &s) && MeasurementPartOf(target)->defined &&
         std::isfinite(MeasurementPartOf(target)->value);
}

AlertCode BeginParameterAnimation(MotionRecord* record) {
  auto& d = DataOf<ParameterAnimationData>(record);
  if (!Animatable(record, d)) return kMotionNotAnimatable;
  if (d.mode == kMotionOnce) d.stopValue = MeasurementPartOf(record->target)->value;
  d.nextJump = 0;
  d.firstStep = 1;
  // SetUpParameterAnimation stores the increments without regard to direction; the sign of a
  // decreasing animation goes in here, once per start.
  if (d.reversed) {
    d.increment = -d.increment;
    d.baseIncrement = -d.baseIncrement;
  }
  return kResultOk;
}

// The factor from one unit of the parameter's kind to another.
double UnitChangeFactor(GenusIndex genus, int32_t from, int32_t to) {
  if (GenusIsA(genus, Genus::kAngleParameter)) {
    const bool fromRadians = from == 0, toRadians = to == 0;
    if (fromRadians == toRadians) return 1;
    return toRadians ? kRadiansPerDegree : kDegreesPerRadian;
  }
  const double toLength = DistanceUnitPixelLength(to);
  return toLength != 0 ? DistanceUnitPixelLength(from) / toLength : 1;
}

int StepParameterAnimation(MotionRecord* record) {
  auto& d = DataOf<ParameterAnimationData>(record);
  if (!Animatable(record, d)) return 0;
  GObj* target = record->target;
  if (const int32_t unit = UnitIndexOf(d.genus); unit != d.unitIndex) {
    const double k = UnitChangeFactor(d.genus, d.unitIndex, unit);
    // The bounds must be in the new unit before the value is compared with them.
    for (double* v : {&d.increment, &d.stopValue, &d.min, &d.max, &d.baseIncrement}) *v *= k;
    d.unitIndex = unit;
  }
  double value = MeasurementPartOf(target)->value;
  double f = value + d.increment;
  bool ended = false;
  if (!d.continuous) {
    if (!TimeStampReached(d.nextJump)) return 1;
    ArmTimer(&d.nextJump, d.interval);
  }
  const Travel travel{d.min, d.max, d.mode, d.stopValue};
  if (d.random) {
    f = d.min + RandomFraction() * (d.max - d.min);
    ended = d.mode == kMotionOnce;
  } else if (d.mode == kMotionBounce) {
    // A value outside the range enters again at the end it moves away from: in 0 to 10, 15 with
    // increment 2 restarts at 0 and gives 2.
    if (value < d.min || value > d.max) {
      value = d.increment > 0 ? d.min : d.max;
      f = value + d.increment;
    }
    f = Bounce(travel, f, &d.increment, [&d] {
      // baseIncrement turns too, or the next speed change would bring back the old direction.
      d.baseIncrement = -d.baseIncrement;
      d.reversed = !d.reversed;
    });
  } else {
    f = Wrap(travel, value, f, d.increment, &ended);
  }
  d.firstStep = 0;
  return SetParameterValue(target, f) && !ended ? 1 : 0;
}

void SetParameterAnimationSpeed(MotionRecord* record, double speed, int relative) {
  auto& d = DataOf<ParameterAnimationData>(record);
  d.speedFactor = ClampMotionSpeed(relative ? speed * d.speedFactor : speed);
  // Twice the normal speed doubles the increment or halves the interval, 1 s becoming 500 ms. A
  // wait already running is not shortened, as nextJump stays.
  const double u = d.speedFactor / UserSpeedUnit();
  if (d.continuous) {
    d.increment = u * d.baseIncrement;
  } else {
    // The slowest speed makes intervals longer than 32-bit milliseconds hold.
    d.interval = static_cast<int32_t>(std::min(std::trunc(d.duration / u * 1000), double(INT32_MAX)));
  }
}

void ReverseParameterAnimation(MotionRecord* record) {
  auto& d = DataOf<ParameterAnimationData>(record);
  d.increment = -d.increment;
  d.baseIncrement = -d.baseIncrement;
  d.reversed = !d.reversed;
}

// Rows must follow the order of the kind numbers, since MotionKindRow uses the number as index.
// Kind 4 alone has an OnStop, because its traversal is memory outside the record.
const MotionKind kRows[kMotionKindCount] = {
    {InitPathMotion, BeginPathMotion, SetPathMotionSpeed, ReversePathMotion, nullptr, HoldPathMotion, StepPathMotion,
     SinglePositionTarget, InvolvesTargetOrPath},
    {InitFreeMotion, BeginFreeMotion, SetFreeMotionSpeed, nullptr, nullptr, nullptr, StepFreeMotion, SingleTarget,
     InvolvesTarget},
    {InitRandomPathMotion, BeginRandomPathMotion, SetRandomPathSpeed, nullptr, nullptr, nullptr, StepRandomPathMotion,
     SingleTarget, InvolvesTargetOrPath},
    {InitUnitLengthMotion, [](MotionRecord*) { return kResultOk; }, SetUnitLengthSpeed, nullptr, nullptr,
     HoldUnitLengthMotion, StepUnitLengthMotion, SingleTarget, InvolvesTarget},
    {InitMoveToMotion, BeginMoveToMotion, SetMoveToSpeed, nullptr, StopMoveToMotion, HoldMoveToMotion, StepMoveToMotion,
     EnumerateMoveToObjects, InvolvesMoveTo},
    {InitParameterAnimation, BeginParameterAnimation, SetParameterAnimationSpeed, ReverseParameterAnimation, nullptr,
     nullptr, StepParameterAnimation,
     [](MotionRecord* record, int, GObj** object, int* isValue) {
       *object = record->target;
       *isValue = 1;
       return 0;
     },
     InvolvesTarget},
};

// A path without an interface or a PathEnds operation counts as having two ends, so the point
// turns back there instead of wrapping.
int32_t PathModeOf(const GObj* path) {
  const PathInterfaceRecord* iface = PathInterfaceOfObject(path);
  const int ends = iface && iface->PathEnds ? iface->PathEnds(path) : PathEndCount::kTwoEnds;
  return ends == PathEndCount::kClosed ? kMotionWrap : kMotionBounce;
}

}  // namespace

double RandomFraction() { return NextRandom() / double(0x7fff); }

GObj* MotionPathOf(MotionRecord* record) {
  if (!record) return nullptr;
  if (record->kind == MotionKindIndex::kPathMotion) return DataOf<PathMotionData>(record).path;
  if (record->kind == MotionKindIndex::kRandomPathMotion) return DataOf<RandomPathData>(record).path;
  return nullptr;
}

int32_t PathMotionMode(MotionRecord* record) {
  return record && record->kind == MotionKindIndex::kPathMotion ? DataOf<PathMotionData>(record).mode : -1;
}

// Belongs between MakeMotion and StartMotion: it sets the increments without the sign that
// BeginParameterAnimation adds for a decreasing animation.
void SetUpParameterMotion(MotionRecord* record, int continuous, double duration, int direction, double minimum,
                          double maximum, double speed, int once) {
  if (!record || record->kind != MotionKindIndex::kParameterAnimation || !record->target) return;
  SetUpParameterAnimation(record, continuous, duration, record->target->genus, direction, minimum, maximum, speed,
                          once);
}

const MotionKind& MotionKindRow(uint32_t kind) {
  static const MotionKind kNone{};
  return kind < kMotionKindCount ? kRows[kind] : kNone;
}

// Points on paths and calculations are set aside; the rest goes through one drag traversal, and
// points that own data in it get a motion by their constraint. So a derived object is animated
// through the points a drag of it would move. The chain links are rewired for the traversal and
// put back before returning. The caller has to start the records or free them.
MotionRecord* BuildTargetMotions(GObj* chain) {
  std::vector<GObj*> pointsOn, calculations, others, links;
  for (GObj* o = chain; o; o = o->chainLink) {
    links.push_back(o);
    if (IsPointOnPath(o)) {
      pointsOn.push_back(o);
    } else if (o->classIndex == ObjClass::kCalculation) {
      calculations.push_back(o);
    } else {
      others.push_back(o);
    }
  }
  const double speed = UserSpeedUnit();
  MotionRecord* built = nullptr;
  auto add = [&built](MotionRecord* record) {
    if (!record) return;
    record->temporaryLink = built;
    built = record;
  };
  if (!others.empty()) {
    for (size_t i = 0; i < others.size(); ++i) others[i]->chainLink = i + 1 < others.size() ? others[i + 1] : nullptr;
    TraversalEntry* entries = nullptr;
    TraversalPair* pairs = nullptr;
    const int traversed = TraverseDependencies(kTraversalDragMode, others.front(), &entries, &pairs);
    if (!traversed) {
      for (size_t i = 0; i < links.size(); ++i) links[i]->chainLink = i + 1 < links.size() ? links[i + 1] : nullptr;
      return nullptr;
    }
    for (const TraversalEntry* e = entries; e && e->object; ++e) {
      GObj* point = e->object;
      if (!(e->flags & kTraversalOwnData) || point->classIndex != ObjClass::kPoint) continue;
      const ConstraintIndex method = point->constraintIndex;
      if (method == Method::kFree) {
        add(MakeMotion(point, nullptr, kMotionBounce, speed, MotionKindIndex::kFreeMotion));
      } else if (method == Method::kPointOnPath) {
        GObj* path = ParentObjectAt(point, 0);
        add(MakeMotion(point, path, PathModeOf(path), speed, MotionKindIndex::kPathMotion));
        // A path point that is both in the chain and reached by the traversal gets one motion.
        std::erase(pointsOn, point);
      } else if (method == Method::kUnitPointHorizontal || method == Method::kUnitPointVertical ||
                 method == Method::kUnitPointRectangular) {
        add(MakeMotion(point, nullptr, 0, speed, MotionKindIndex::kUnitLengthMotion));
      }
    }
    std::free(entries);
    std::free(pairs);
    // The caller's chain as it was.
    for (size_t i = 0; i < links.size(); ++i) links[i]->chainLink = i + 1 < links.size() ? links[i + 1] : nullptr;
  }
  for (GObj* point : pointsOn) {
    GObj* path = ParentObjectAt(point, 0);
    add(MakeMotion(point, path, PathModeOf(path), speed, MotionKindIndex::kPathMotion));
  }
  for (GObj* calculation : calculations) {
    // This kind's Init ignores the speed and takes it from the parameter's own settings; a
    // calculation without such settings is refused when started.
    add(MakeMotion(calculation, nullptr, 0, speed, MotionKindIndex::kParameterAnimation));
  }
  return built;
}

// For records that were not started: plain freeing is enough, because memory outside the record is
// first allocated in BeginMoveToMotion.
void FreeBuiltMotions(MotionRecord* chain) {
  while (chain && chain != kMotionUnlinked) {
    MotionRecord* next = chain->temporaryLink;
    std::free(chain);
    chain = next;
  }
}

// The result is in the stored unit and without direction for the unit length; for a parameter it
// is the speed factor, which equals UserSpeedUnit at normal speed.
double MotionSpeedOf(MotionRecord* record) {
  switch (record->kind) {
    case MotionKindIndex::kPathMotion:
      return DataOf<PathMotionData>(record).speed;
    case MotionKindIndex::kFreeMotion:
      return DataOf<FreeMotionData>(record).speed;
    case MotionKindIndex::kRandomPathMotion:
      return DataOf<RandomPathData>(record).speed;
    case MotionKindIndex::kUnitLengthMotion:
      return std::fabs(DataOf<UnitLengthData>(record).speed);
    case MotionKindIndex::kMoveToMotion:
      return DataOf<MoveToData>(record).speed;
    case MotionKindIndex::kParameterAnimation:
      return DataOf<ParameterAnimationData>(record).speedFactor;
    default:
      return 0;
  }
}

// Agrees with the rows that have a Reverse operation, except that a random animation has no
// direction to turn.
int MotionIsReversible(MotionRecord* record) {
  if (record->kind == MotionKindIndex::kPathMotion) return 1;
  return record->kind == MotionKindIndex::kParameterAnimation && !DataOf<ParameterAnimationData>(record).random ? 1 : 0;
}
