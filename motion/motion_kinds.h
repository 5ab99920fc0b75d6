#pragma once
// The six kinds of motion and the building of the motions that animating some objects starts. Every kind keeps
// its own fields in the record's kind data and answers the operations of its MotionKind row.
#include <cstdint>

#include "motion/motion_engine.h"

struct GObj;

// Rows of the MotionKindTable.
namespace MotionKindIndex {
enum : uint32_t {
  kPathMotion = 0,          // a point along its path
  kFreeMotion = 1,          // a free point wandering in the plane
  kRandomPathMotion = 2,    // a point jumping to random places of its path
  kUnitLengthMotion = 3,    // the unit length of a coordinate system breathing
  kMoveToMotion = 4,        // a point or parameter travelling to a destination
  kParameterAnimation = 5,  // the value of a parameter
};
}  // namespace MotionKindIndex

// Modes of travel along a domain.
constexpr int32_t kMotionWrap = 0;
constexpr int32_t kMotionBounce = 1;
constexpr int32_t kMotionOnce = 2;

// Refusals of BeginMotion.
constexpr AlertCode kMotionPathGone = 102;
constexpr AlertCode kMotionNotAnimatable = 103;
constexpr AlertCode kMotionUndefined = 107;
constexpr AlertCode kMotionNothingToTravel = 110;

// The row of a kind as the engine installs it.
const MotionKind& MotionKindRow(uint32_t kind);

// The motions animating the chain of objects (linked through chainLink) would start, built and not started,
// chained through temporaryLink, the last built first; null when none.
MotionRecord* BuildTargetMotions(GObj* chain);
// Frees a chain BuildTargetMotions made.
void FreeBuiltMotions(MotionRecord* chain);

// The path of a path or random-path motion; null for other kinds.
GObj* MotionPathOf(MotionRecord* record);
// The mode of a path motion (kMotionWrap, kMotionBounce, kMotionOnce); -1 for other kinds.
int32_t PathMotionMode(MotionRecord* record);
// Sets a parameter's animation up as its settings would (values in the sketch's units; direction a
// parameter direction); other kinds are left alone.
void SetUpParameterMotion(MotionRecord* record, int continuous, double duration, int direction, double minimum,
                          double maximum, double speed, int once);

// A random fraction in [0, 1] from the engine's generator.
double RandomFraction();

// The speed a motion shows on the motion controller: its speed (the magnitude of a unit length's signed
// speed, a parameter's speed factor), in the stored unit.
double MotionSpeedOf(MotionRecord* record);
// 1 for a motion that Reverse turns round (along a path, or a parameter's value that is not random).
int MotionIsReversible(MotionRecord* record);
