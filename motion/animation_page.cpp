/*
 * Keeps the page's plain numbers and one packed AnimateTargetRecord in step.
 * ApplyAnimationPageChanges is the entry point: its first call for a target loads the fields, and
 * later calls write them back, but just those whose bits are set in fieldStates. Those bits come
 * from TargetFieldStates at the end of the previous call, so a changed direction is stored under
 * the old set of fields before the new set is worked out. The two unit converters read the unit
 * kind from the current record, so both directions depend on the same target being selected.
 */
#include "motion/animation_page.h"

#include <cmath>
#include <utility>

#include "calc/units.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "motion/animate_targets.h"
#include "motion/parameter_animation.h"

namespace {

constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kPresets[] = {1.0, 3.0, 5.0};
constexpr int32_t kCustomPreset = 3;

// Finds the record by word offset, since the list counts words: target 2 starts at word 8 and
// needs a count of at least 16. The pointer leads into the list itself, so writes through it
// change the button's stored settings. Null when target is below 1 or past the end.
AnimateTargetRecord* CurrentRecord(const AnimationPage* page) {
  uint32_t count = 0;
  uint32_t* words = ListElements(page->records, &count);
  if (!words || page->target < 1 || static_cast<uint32_t>(page->target) * kAnimateTargetWords > count) return nullptr;
  return reinterpret_cast<AnimateTargetRecord*>(words + (page->target - 1) * kAnimateTargetWords);
}

// Null both for a target number outside the list and for whatever GObjOfHandle does not resolve,
// which makes TargetFieldStates answer 0.
GObj* CurrentTarget(const AnimationPage* page) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(page->targets, &count);
  if (!handles || page->target < 1 || static_cast<uint32_t>(page->target) > count) return nullptr;
  return GObjOfHandle(handles[page->target - 1]);
}

bool IsUnitPoint(ConstraintIndex method) {
  return method == Method::kUnitPointHorizontal || method == Method::kUnitPointVertical ||
         method == Method::kUnitPointRectangular;
}

}  // namespace

uint32_t TargetFieldStates(const AnimationPage* page) {
  using namespace AnimationPageField;
  const GObj* target = CurrentTarget(page);
  if (!target) return 0;
  uint32_t states = 0;
  // Values from 4 up have the kKeepAsBuilt bit, which is the top bit of the three-bit direction
  // field, and are treated like a random direction here.
  const bool random = page->direction == static_cast<int32_t>(AnimateDirection::kRandom) || page->direction >= 4;
  if (IsParameter(target)) {
    // A random parameter loses kContinuity, so its discrete flag, amount and duration stay
    // untouched in the record.
    states = kDirectionList | (random ? kDomainEnds : kContinuity | kDomainEnds);
  } else if (target->classIndex == ObjClass::kPoint && target->constraintIndex == Method::kFree) {
    states = kSpeedPresets;
  } else if (target->classIndex == ObjClass::kPoint && target->constraintIndex == Method::kPointOnPath) {
    const GObj* path = ParentObjectAt(target, 0);
    bool round = path && (GenusIsA(path->genus, Genus::kCircle) || GenusIsA(path->genus, Genus::kArc));
    // While a custom tool's givens stand for objects of a wider genus (one that may be a circle or not), the
    // path reads forward and backward.
    const Sketch* sketch = CurrentSketch();
    if (round && sketch && sketch->pendingCount > 0 && ToU32(EffectiveGenus(path)) > ToU32(Genus::kParametricPlot))
      round = false;
    states = kDirectionList | kSpeedPresets | (round ? kClockwiseList : 0);
    if (page->speedPreset == kCustomPreset) states |= kCustomSpeedBox;
  } else if (target->classIndex == ObjClass::kPoint && IsUnitPoint(target->constraintIndex)) {
    states = kSpeedPresets | kUnitExplanation;
  } else {
    // Returning here keeps the once-only box away from targets that have no motion settings of
    // their own.
    return kParentsExplanation;
  }
  // A bidirectional motion offers no once-only choice. A free or unit point has no direction list,
  // so it gets no box either.
  if ((states & kDirectionList) && page->direction != static_cast<int32_t>(AnimateDirection::kBidirectional))
    states |= kOnceOnlyBox;
  // Dropping the speed bits also stops the next write-back from touching the stored speed.
  if (random && page->onceOnly && (states & kOnceOnlyBox)) states &= ~(kSpeedPresets | kCustomSpeedBox);
  return states;
}

double ToPageUnits(const AnimationPage* page, double value) {
  const AnimateTargetRecord* r = CurrentRecord(page);
  const uint32_t kind = r ? r->flags & AnimateTargetFlag::kUnitKindMask : 0;
  if (kind == AnimateTargetFlag::kUnitDistance) return PixelsToCurrentDistanceUnit(value);
  if (kind == AnimateTargetFlag::kUnitAngle) {
    const int unit = CurrentAngleUnit();
    if (unit == 0) return value;
    return unit == 1 || unit == 2 ? value * kDegreesPerRadian : 0;
  }
  return value;
}

// The inverse of ToPageUnits, with the same cases: in units 1 and 2, 90 degrees goes back to about
// 1.5708 radians.
double FromPageUnits(const AnimationPage* page, double value) {
  const AnimateTargetRecord* r = CurrentRecord(page);
  const uint32_t kind = r ? r->flags & AnimateTargetFlag::kUnitKindMask : 0;
  if (kind == AnimateTargetFlag::kUnitDistance) return value * DistanceUnitPixelLength(CurrentDistanceUnit());
  if (kind == AnimateTargetFlag::kUnitAngle) {
    const int unit = CurrentAngleUnit();
    if (unit == 0) return value;
    return unit == 1 || unit == 2 ? value / kDegreesPerRadian : 0;
  }
  return value;
}

int ApplyAnimationPageChanges(AnimationPage* page) {
  AnimateTargetRecord* r = CurrentRecord(page);
  if (!r) return 0;
  namespace Flag = AnimateTargetFlag;
  namespace Field = AnimationPageField;
  const uint32_t before = page->fieldStates;
  // The first call after target changes must load, otherwise the fields of the previous target
  // would be written into this record.
  const bool load = page->loaded != page->target;
  if (load) {
    page->loaded = page->target;
    page->direction = static_cast<int32_t>(AnimateDirectionOf(r->flags));
    page->speedPreset = (r->flags & Flag::kCustomSpeed) ? kCustomPreset : SpeedPresetIndex(r->speed);
    // Undoes the factor of three in the record: a stored speed of 6 is shown as 2.
    page->customSpeed = DecodePackedReal(r->speed) / 3;
    page->onceOnly = (r->flags & Flag::kOnceOnly) ? 1 : 0;
    page->discrete = (r->flags & Flag::kDiscrete) ? 1 : 0;
    page->minimum = ToPageUnits(page, DecodePackedReal(r->minimum));
    page->maximum = ToPageUnits(page, DecodePackedReal(r->maximum));
    // A parameter keeps its amount in the same speed word, so that word is read both ways and
    // fieldStates decides which reading is written back.
    page->amount = ToPageUnits(page, DecodePackedReal(r->speed));
    page->duration = DecodePackedReal(r->duration);
  } else {
    const uint32_t states = page->fieldStates;
    // Masking with 7 keeps the shifted value inside bits 28 to 30, so the once-only flag in bit 31
    // survives. Direction 2 becomes 0x20000000.
    if (states & Field::kDirectionList)
      r->flags =
          (r->flags & ~Flag::kDirectionMask) | ((static_cast<uint32_t>(page->direction) & 7) << Flag::kDirectionShift);
    if (states & Field::kSpeedPresets) {
      if (page->speedPreset >= 0 && page->speedPreset < kCustomPreset) {
        r->speed = EncodePackedReal(kPresets[page->speedPreset]);
        r->flags &= ~Flag::kCustomSpeed;
      } else {
        r->speed = EncodePackedReal(3 * page->customSpeed);
        r->flags |= Flag::kCustomSpeed;
      }
    }
    if (states & Field::kOnceOnlyBox) {
      // Must be read before the next statement overwrites the flag.
      const bool wasOnce = r->flags & Flag::kOnceOnly;
      r->flags = page->onceOnly ? r->flags | Flag::kOnceOnly : r->flags & ~Flag::kOnceOnly;
      // Speed fields that did not apply come back from the record.
      if (wasOnce && !page->onceOnly && !(states & Field::kSpeedPresets))
        page->speedPreset = (r->flags & Flag::kCustomSpeed) ? kCustomPreset : SpeedPresetIndex(r->speed);
    }
    if (states & Field::kContinuity)
      r->flags = page->discrete ? r->flags | Flag::kDiscrete : r->flags & ~Flag::kDiscrete;
    if (states & Field::kDomainEnds) {
      // The ends are made distinct and ordered before conversion: 5 and 5 become 5 and 6, and 10
      // and 2 are swapped.
      if (page->minimum == page->maximum) page->maximum = page->minimum + 1;
      if (page->minimum > page->maximum) std::swap(page->minimum, page->maximum);
      r->minimum = EncodePackedReal(FromPageUnits(page, page->minimum));
      r->maximum = EncodePackedReal(FromPageUnits(page, page->maximum));
    }
    if (states & Field::kContinuity) {
      // The amount is stored as a positive number: 0 becomes 1, and -2 becomes 2. A zero duration
      // likewise becomes 1.
      if (page->amount == 0) page->amount = 1;
      page->amount = std::fabs(page->amount);
      r->speed = EncodePackedReal(FromPageUnits(page, page->amount));
      if (page->duration == 0) page->duration = 1;
      r->duration = EncodePackedReal(page->duration);
    }
  }
  // Worked out after both branches, because the fields just loaded or written can change which
  // ones apply.
  page->fieldStates = TargetFieldStates(page);
  return load || page->fieldStates != before ? 1 : 0;
}
