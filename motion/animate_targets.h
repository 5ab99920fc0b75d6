#pragma once
// The stored animation of an Animate button: one AnimateTargetRecord per target (a moving point or a
// parameter), in target order. The records convert to and from the one-word records of older documents,
// follow a parameter whose unit kind changed, shape the motions the button starts, and describe each target
// in a sentence.
#include <cstdint>

#include "foundation/list_heap.h"
#include "model/packed_real.h"

struct GObj;
struct MotionRecord;

struct AnimateTargetRecord {
  uint32_t flags;       // AnimateTargetFlag bits
  PackedReal speed;     // a preset (1, 3, 5), or three times a custom speed; a parameter's amount per duration
  PackedReal duration;  // seconds (parameters)
  PackedReal minimum;   // the domain (parameters), in radians or sketch units as the unit kind says
  PackedReal maximum;
  uint32_t reserved[3];  // zero
};
static_assert(sizeof(AnimateTargetRecord) == 32, "a button keeps its target records in 32-byte rows");
// Words of a record in a list.
constexpr uint32_t kAnimateTargetWords = sizeof(AnimateTargetRecord) / 4;

namespace AnimateTargetFlag {
inline constexpr uint32_t kDirectionShift = 28;
inline constexpr uint32_t kDirectionMask = 0x70000000;  // an AnimateDirection; bit 30 keeps a path motion as built
inline constexpr uint32_t kKeepAsBuilt = 0x40000000;
inline constexpr uint32_t kOnceOnly = 0x80000000;
inline constexpr uint32_t kDiscrete = 0x08000000;      // parameters
inline constexpr uint32_t kUnitKindMask = 0x06000000;  // the unit kind of a parameter's numbers
inline constexpr uint32_t kUnitDistance = 0x02000000;
inline constexpr uint32_t kUnitAngle = 0x04000000;
inline constexpr uint32_t kCustomSpeed = 0x01000000;
}  // namespace AnimateTargetFlag

namespace AnimateDirection {
inline constexpr uint32_t kForward = 0;   // increasing; counter-clockwise on circles and arcs
inline constexpr uint32_t kBackward = 1;  // decreasing; clockwise
inline constexpr uint32_t kBidirectional = 2;
inline constexpr uint32_t kRandom = 3;
}  // namespace AnimateDirection

inline uint32_t AnimateDirectionOf(uint32_t flags) {
  return (flags & AnimateTargetFlag::kDirectionMask) >> AnimateTargetFlag::kDirectionShift;
}

// The default record: flags 0, speed 3, duration 0, domain 0 to 100.
void InitAnimateTargetRecord(AnimateTargetRecord* record);
// 0, 1, 2 for a packed speed equal to the preset 1, 3 or 5; 3 for any other speed.
int SpeedPresetIndex(PackedReal speed);

// The records of an older document (one word per target: the flags' top four bits and the index of a speed
// preset among 1, 3, 5 and 400) as a new list of records (duration 0.01, domain 0 to 100). 0, nothing
// made, when memory is short.
int ConvertOldTargetRecords(ListOffset old, ListOffset* records);
// The other way: each record's top four flag bits and the preset nearest to its speed (ties to the lower).
int ToOldTargetRecords(ListOffset records, ListOffset* old);

// A record holding a parameter's animation settings: domain, amount and duration, its direction and
// whether it is discrete, and the unit kind of its numbers.
void FillTargetRecordFromParameter(const GObj* parameter, AnimateTargetRecord* record);
// Refills the record of every parameter target whose unit kind is no longer the record's; a bidirectional
// record loses once-only.
void SyncAnimateTargetUnits(ListOffset targets, ListOffset records);

// Shapes a built motion by its record: the direction, mode and speed of a path motion (a random direction
// turns it into a random-path motion on the same path; bit 30 leaves it as built), the speed of free and unit
// motions, the domain, amount, duration and direction of a parameter's animation.
void ApplyTargetRecord(MotionRecord* motion, const AnimateTargetRecord& record);
// Applies to each motion of the chain (through temporaryLink, in order) the record of its target: record i
// when target i is the motion's, else the record of the first target that is.
void ApplyTargetRecords(MotionRecord* motions, ListOffset targets, ListOffset records);

// The targets and records of a new Animate button for the chain of objects (through chainLink): the
// objects the motions of animating them would move, one record each (a bouncing path motion bidirectional,
// a parameter its settings). 0, with both lists none, when memory is short or nothing would move.
int MotionsToAnimateTargets(GObj* chain, ListOffset* targets, ListOffset* records);

// The sentence describing target index (from 1) and its record, at most 99 characters, into out (room for
// 100); its length, 0 for an index outside the lists.
int DescribeAnimateTarget(int index, char16_t* out, ListOffset targets, ListOffset records);
constexpr int kAnimateTargetTextRoom = 100;
