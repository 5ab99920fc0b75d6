#pragma once
// What the animation page of an Animate button works with: the page shows one target at a time and keeps
// its own copies of that target's settings; these functions load them from the target's record, say which
// of them apply to the target, write them back, and convert a parameter's numbers between the record's
// units and the sketch's.
#include <cstdint>

#include "foundation/list_heap.h"

// Bits of the page's field states: the fields that apply to the current target.
namespace AnimationPageField {
inline constexpr uint32_t kDirectionList = 0x1;        // a direction list
inline constexpr uint32_t kClockwiseList = 0x2;        // the list reads counter-clockwise / clockwise
inline constexpr uint32_t kSpeedPresets = 0x4;         // the speed presets
inline constexpr uint32_t kCustomSpeedBox = 0x8;       // the custom speed box
inline constexpr uint32_t kUnitExplanation = 0x10;     // a unit point: how it moves along its axis
inline constexpr uint32_t kParentsExplanation = 0x20;  // a point that moves by animating its parents
inline constexpr uint32_t kOnceOnlyBox = 0x40;
inline constexpr uint32_t kContinuity = 0x80;   // continuous or discrete, with amount and duration
inline constexpr uint32_t kDomainEnds = 0x100;  // the domain's ends
}  // namespace AnimationPageField

struct AnimationPage {
  ListOffset targets;  // the button's targets (object handles)
  ListOffset records;  // and their AnimateTargetRecords
  int32_t target;      // the target the page shows, from 1
  int32_t loaded;      // the target whose settings the fields hold (0: none yet)
  uint32_t fieldStates;
  // The page's copies of the target's settings; numbers in the sketch's units.
  int32_t direction;
  int32_t speedPreset;  // 0..2, 3 for a custom speed
  double customSpeed;
  int32_t onceOnly;
  int32_t discrete;
  double amount;
  double duration;
  double minimum;
  double maximum;
};

// The fields that apply to the page's current target, as loaded.
uint32_t TargetFieldStates(const AnimationPage* page);
// A parameter's number from the current record's unit kind into the sketch's units, and back.
double ToPageUnits(const AnimationPage* page, double value);
double FromPageUnits(const AnimationPage* page, double value);
// A new target: loads the fields from its record. Otherwise writes every applicable field back into the
// record. The field states are worked out again; 1 when the page's controls must be refreshed (a target was
// loaded or the states changed), else 0.
int ApplyAnimationPageChanges(AnimationPage* page);
