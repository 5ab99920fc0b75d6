/*
 * Keeps the settings of animated targets as packed records, in a word list that runs parallel to a
 * list of target handles, so record i belongs to handle i. Records are read off freshly built
 * motions or unpacked from an older one-word form. They are then applied to motions, packed back
 * into the old form, or turned into a sentence through a caret template with one callback per
 * escape letter. Limits stay in raw units in a record (radians, pixels) and are converted only
 * when shown or handed to a parameter motion.
 */
#include "motion/animate_targets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calc/units.h"
#include "calc/value_text.h"
#include "foundation/string_groups.h"
#include "kinds/geometry/path_interface.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "motion/motion_engine.h"
#include "motion/motion_kinds.h"
#include "motion/parameter_animation.h"
#include "text/labels/labels.h"
#include "text/sentences/text_templates.h"

namespace {

using namespace AnimateTargetFlag;

// Ascending and matched by index: entry i is worded by sentence kSlowSpeed + i, so the order here
// and in the sentence group must agree.
constexpr double kSpeedPresets[] = {1.0, 3.0, 5.0};
constexpr double kOldSpeedPresets[] = {1.0, 3.0, 5.0, 400.0};
// An old word holds its flags in the top four bits and an index into kOldSpeedPresets in the
// remaining 28.
constexpr uint32_t kOldFlagBits = 0xF0000000;
constexpr double kOldDuration = 0.01;
constexpr double kDegreesPerRadian = 57.295779513082195;

// The sentences of string group 17.
constexpr int kSentenceGroup = 17;
namespace Sentence {
// The three preset speeds take 83 to 85, so that kSlowSpeed plus a preset index of 0 to 2 lands on
// the right text.
enum : int {
  kFreePoint = 71,
  kPointOnPath = 72,
  kUnitPoint = 73,
  kOtherPoint = 74,
  kParameterRandom = 75,
  kParameterBidirectional = 76,
  kParameterIncreasing = 77,
  kParameterDecreasing = 78,
  kContinuously = 79,
  kDiscretely = 80,
  kAround = 81,
  kAlong = 82,
  kSlowSpeed = 83,  // then medium and fast
  kAtSpeed = 86,
  kOnceOnly = 87,
  kNothing = 88,
  kForward = 89,
  kBackward = 90,
  kCounterClockwise = 91,
  kClockwise = 92,
  kBidirectionally = 93,
  kRandomly = 94,
};
}  // namespace Sentence

// Returns null when the list does not hold the whole of record i, so callers can probe an index
// that may lie past the end. The result points into the list's own words: writing through it
// changes the stored record.
AnimateTargetRecord* RecordAt(ListOffset records, uint32_t i) {
  uint32_t count = 0;
  uint32_t* words = ListElements(records, &count);
  if (!words || (i + 1) * kAnimateTargetWords > count) return nullptr;
  static_assert(alignof(AnimateTargetRecord) <= alignof(uint32_t));
  return reinterpret_cast<AnimateTargetRecord*>(words + i * kAnimateTargetWords);
}

uint32_t RecordCount(ListOffset records) {
  uint32_t count = 0;
  ListCount(records, &count);
  return count / kAnimateTargetWords;
}

// A failure part way leaves some words of the record in the list, which breaks the record grid.
// The callers therefore free the whole list when this returns false.
bool AppendRecord(ListOffset* records, const AnimateTargetRecord& record) {
  uint32_t words[kAnimateTargetWords];
  std::memcpy(words, &record, sizeof record);
  for (uint32_t w : words)
    if (!ListHeapAppend(records, w)) return false;
  return true;
}

// The result is a value within the record flags' kUnitKindMask: it is or'ed into the flags as it
// is and compared with the masked flags. Zero means a parameter without unit.
uint32_t UnitKindOfParameter(const GObj* parameter) {
  if (GenusIsA(parameter->genus, Genus::kAngleParameter)) return kUnitAngle;
  if (GenusIsA(parameter->genus, Genus::kDistanceParameter)) return kUnitDistance;
  return 0;
}

bool IsPoint(const GObj* o) { return o && o->classIndex == ObjClass::kPoint; }

// A raw value of the unit kind in the sketch's units.
double InSketchUnits(uint32_t unitKind, double raw) {
  if (unitKind == kUnitAngle) return RadiansToCurrentAngleUnit(raw);
  if (unitKind == kUnitDistance) return PixelsToCurrentDistanceUnit(raw);
  return raw;
}

// The flag is tested first so that a custom speed that happens to equal a preset, such as 3.0,
// still reads as a number and not as the preset's word.
bool IsCustomSpeed(const AnimateTargetRecord& r) { return (r.flags & kCustomSpeed) || SpeedPresetIndex(r.speed) == 3; }

// For wording, a record marked kKeepAsBuilt counts as random whatever its direction bits say.
bool IsRandom(uint32_t flags) {
  return (flags & kKeepAsBuilt) || AnimateDirectionOf(flags) == AnimateDirection::kRandom;
}

struct DescribeContext {
  GObj* target;
  const AnimateTargetRecord* record;
};

// A negative length from the loader is taken as zero, giving an empty string instead of a huge
// size.
std::u16string GroupText(int index) {
  char16_t text[128] = {};
  const int n = LoadGroupString(kSentenceGroup, index, text, 128);
  return std::u16string(text, static_cast<size_t>(std::max(n, 0)));
}

std::u16string NumberText(double value) {
  char16_t text[64] = {};
  FormatNumber(text, value, 64, 0);
  return text;
}

// Yields the text for one escape letter of the sentence. Letters are case-sensitive, and an
// unknown letter or a path letter without a path expands to nothing. The path exists only for a
// point built on one, as its first parent.
std::u16string EscapeText(char16_t letter, const DescribeContext& c) {
  const AnimateTargetRecord& r = *c.record;
  const uint32_t direction = AnimateDirectionOf(r.flags);
  const bool random = IsRandom(r.flags);
  const bool once = r.flags & kOnceOnly;
  GObj* path =
      IsPoint(c.target) && c.target->constraintIndex == Method::kPointOnPath ? ParentObjectAt(c.target, 0) : nullptr;
  switch (letter) {
    case u'A':
      return PlainNameAndLabel(c.target, 0, kLabelAutomatic);
    case u'a':
      return PlainLabelOf(c.target, kLabelAutomatic);
    case u'P':
      return path ? PlainNameAndLabel(path, 2, kLabelAutomatic) : std::u16string();
    case u'H':
    case u'L': {
      const double raw = DecodePackedReal(letter == u'H' ? r.maximum : r.minimum);
      return NumberText(InSketchUnits(UnitKindOfParameter(c.target), raw));
    }
    case u'S':
      // Uses the same random-and-once test as the 's' case, so the number never appears without
      // its introducing words.
      if (!IsCustomSpeed(r) || (random && once)) return {};
      // Speeds are shown relative to the medium preset: a stored 3.0 reads as 1, a stored 6.0 as
      // 2.
      return NumberText(DecodePackedReal(r.speed) / 3);
    case u'd':
      if (random) return GroupText(Sentence::kRandomly);
      if (direction == AnimateDirection::kForward) {
        // On circles and arcs the direction is worded as a turn, forward being counterclockwise;
        // other paths get the plain forward and backward.
        const bool round = path && (GenusIsA(path->genus, Genus::kCircle) || GenusIsA(path->genus, Genus::kArc));
        return GroupText(round ? Sentence::kCounterClockwise : Sentence::kForward);
      }
      if (direction == AnimateDirection::kBackward) {
        const bool round = path && (GenusIsA(path->genus, Genus::kCircle) || GenusIsA(path->genus, Genus::kArc));
        return GroupText(round ? Sentence::kClockwise : Sentence::kBackward);
      }
      return GroupText(Sentence::kBidirectionally);
    case u'o':
      // Once-only is not mentioned for a bidirectional target, matching the way a path motion
      // drops it in favour of bouncing.
      return once && direction != AnimateDirection::kBidirectional ? GroupText(Sentence::kOnceOnly)
                                                                   : GroupText(Sentence::kNothing);
    case u'p': {
      const PathInterfaceRecord* iface = path ? PathInterfaceOfObject(path) : nullptr;
      const bool closed = iface && iface->PathEnds && iface->PathEnds(path) == PathEndCount::kClosed;
      return GroupText(closed ? Sentence::kAround : Sentence::kAlong);
    }
    case u's':
      if (random && once) return {};
      if (IsCustomSpeed(r)) return GroupText(Sentence::kAtSpeed);
      return GroupText(Sentence::kSlowSpeed + SpeedPresetIndex(r.speed));
    case u'x':
      return GroupText(r.flags & kDiscrete ? Sentence::kDiscretely : Sentence::kContinuously);
    default:
      return {};
  }
}

// Returns the full length even when the text was cut to the room or out is null, so the length can
// be asked for without copying. No terminator is written here.
int DescribeEscape(char16_t letter, int, void* context, int room, char16_t* out) {
  const std::u16string text = EscapeText(letter, *static_cast<const DescribeContext*>(context));
  if (out) std::copy_n(text.data(), std::min<size_t>(text.size(), static_cast<size_t>(std::max(room, 0))), out);
  return static_cast<int>(text.size());
}

int SentenceOf(GObj* target, const AnimateTargetRecord& r) {
  if (IsParameter(target)) {
    if (IsRandom(r.flags)) return Sentence::kParameterRandom;
    switch (AnimateDirectionOf(r.flags)) {
      case AnimateDirection::kBidirectional:
        return Sentence::kParameterBidirectional;
      case AnimateDirection::kBackward:
        return Sentence::kParameterDecreasing;
      default:
        return Sentence::kParameterIncreasing;
    }
  }
  // Objects that are neither parameters nor points share the sentence of points without a special
  // construction.
  if (!IsPoint(target)) return Sentence::kOtherPoint;
  const ConstraintIndex method = target->constraintIndex;
  if (method == Method::kFree) return Sentence::kFreePoint;
  if (method == Method::kPointOnPath) return Sentence::kPointOnPath;
  if (method == Method::kUnitPointHorizontal || method == Method::kUnitPointVertical ||
      method == Method::kUnitPointRectangular)
    return Sentence::kUnitPoint;
  return Sentence::kOtherPoint;
}

}  // namespace

void InitAnimateTargetRecord(AnimateTargetRecord* record) {
  *record = {};
  // 3.0 is preset 1, so a new record is described with the medium speed's word.
  record->speed = EncodePackedReal(3.0);
  record->duration = EncodePackedReal(0);
  record->minimum = EncodePackedReal(0);
  record->maximum = EncodePackedReal(100);
}

// Compares encoded values, so both sides have gone through the same packing and an exact match is
// meaningful. The result 3 means no preset fits.
int SpeedPresetIndex(PackedReal speed) {
  for (int i = 0; i < 3; ++i)
    if (speed == EncodePackedReal(kSpeedPresets[i])) return i;
  return 3;
}

// Unpacks one old word into one record; limits and duration, which the old form lacks, get fixed
// values. An empty list succeeds with no records. On failure the partial list is freed.
int ConvertOldTargetRecords(ListOffset old, ListOffset* records) {
  *records = 0;
  uint32_t count = 0;
  const uint32_t* words = ListElements(old, &count);
  for (uint32_t i = 0; words && i < count; ++i) {
    AnimateTargetRecord r{};
    r.flags = words[i] & kOldFlagBits;
    // Indices beyond the table are clamped to its last entry: 0x10000002 gives the flag 0x10000000
    // and speed 5.0, while 0x00000007 gives 400.0.
    r.speed = EncodePackedReal(kOldSpeedPresets[std::min<uint32_t>(words[i] & ~kOldFlagBits, 3)]);
    r.duration = EncodePackedReal(kOldDuration);
    r.minimum = EncodePackedReal(0);
    r.maximum = EncodePackedReal(100);
    if (!AppendRecord(records, r)) {
      ListHeapFree(records);
      return 0;
    }
  }
  return 1;
}

// The way back loses detail: only the top four flag bits and the nearest old speed survive, so
// limits, duration and a custom speed do not come through a round trip.
int ToOldTargetRecords(ListOffset records, ListOffset* old) {
  *old = 0;
  const uint32_t n = RecordCount(records);
  for (uint32_t i = 0; i < n; ++i) {
    const AnimateTargetRecord& r = *RecordAt(records, i);
    const double speed = DecodePackedReal(r.speed);
    uint32_t nearest = 0;
    // The strict comparison lets a tie keep the lower index: 4.0 is 1 away from both 3.0 and 5.0
    // and becomes index 1. A speed of 250.0 is 245 from 5.0 but 150 from 400.0 and becomes index
    // 3.
    for (uint32_t k = 1; k < 4; ++k)
      if (std::fabs(speed - kOldSpeedPresets[k]) < std::fabs(speed - kOldSpeedPresets[nearest])) nearest = k;
    if (!ListHeapAppend(old, (r.flags & kOldFlagBits) | nearest)) {
      ListHeapFree(old);
      return 0;
    }
  }
  return 1;
}

// Leaves the record untouched when the parameter has no animation settings to give. Otherwise
// direction, discreteness and unit kind are replaced, and flag bits outside those masks keep their
// values.
void FillTargetRecordFromParameter(const GObj* parameter, AnimateTargetRecord* record) {
  ParameterAnimationSettings s{};
  if (!GetParameterAnimation(parameter, ParameterUnits::kRaw, &s)) return;
  record->minimum = EncodePackedReal(s.minimum);
  record->maximum = EncodePackedReal(s.maximum);
  record->speed = EncodePackedReal(s.speed);
  record->duration = EncodePackedReal(s.duration);
  uint32_t flags = record->flags & ~(kDirectionMask | kDiscrete | kUnitKindMask);
  flags |= static_cast<uint32_t>(s.flags & kParameterDirectionMask) << kDirectionShift;
  if (s.flags & kParameterDiscrete) flags |= kDiscrete;
  flags |= UnitKindOfParameter(parameter);
  record->flags = flags;
}

void SyncAnimateTargetUnits(ListOffset targets, ListOffset records) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(targets, &count);
  for (uint32_t i = 0; handles && i < count; ++i) {
    GObj* target = GObjOfHandle(handles[i]);
    AnimateTargetRecord* r = RecordAt(records, i);
    if (!target || !r || !IsParameter(target)) continue;
    // A record whose unit kind still fits keeps its edited settings. After a change of unit its
    // limits would be numbers of the wrong quantity, so the parameter's own settings are loaded
    // again.
    if ((r->flags & kUnitKindMask) == UnitKindOfParameter(target)) continue;
    FillTargetRecordFromParameter(target, r);
    // The refill may have brought in the bidirectional direction while kOnceOnly was left over
    // from before; the two are not kept together.
    if (AnimateDirectionOf(r->flags) == AnimateDirection::kBidirectional) r->flags &= ~kOnceOnly;
  }
}

void ApplyTargetRecord(MotionRecord* motion, const AnimateTargetRecord& record) {
  if (!motion) return;
  const double s = DecodePackedReal(record.speed);
  // Path, free and unit-length motions take the speed scaled by the base motion speed; the
  // parameter motion below is given the unscaled s.
  const double stored = s * BaseMotionSpeed();
  const uint32_t direction = AnimateDirectionOf(record.flags);
  switch (motion->kind) {
    case MotionKindIndex::kPathMotion: {
      // The motion stays exactly as it was built, its speed included.
      if (record.flags & kKeepAsBuilt) return;
      // Fetched while the motion still has the kind it was built with, since the kind may change
      // to random below.
      GObj* path = MotionPathOf(motion);
      int32_t mode = record.flags & kOnceOnly ? kMotionOnce : kMotionWrap;
      int32_t forward = direction == AnimateDirection::kBackward ? 0 : 1;
      uint32_t kind = MotionKindIndex::kPathMotion;
      // Bouncing overrides once-only and starts forward. A random direction instead switches the
      // motion to another kind, whose own InitMotion then sets it up.
      if (direction == AnimateDirection::kBidirectional) {
        mode = kMotionBounce;
        forward = 1;
      } else if (direction == AnimateDirection::kRandom) {
        kind = MotionKindIndex::kRandomPathMotion;
      }
      motion->kind = kind;
      if (const auto init = MotionKindOf(kind).InitMotion) init(motion, path, kind, mode, forward, stored);
      return;
    }
    case MotionKindIndex::kFreeMotion:
    case MotionKindIndex::kUnitLengthMotion:
      if (const auto set = MotionKindOf(motion->kind).SetSpeed) set(motion, stored, 0);
      return;
    case MotionKindIndex::kParameterAnimation: {
      const uint32_t unitKind = motion->target ? UnitKindOfParameter(motion->target) : 0;
      double minimum = DecodePackedReal(record.minimum), maximum = DecodePackedReal(record.maximum);
      const double duration = DecodePackedReal(record.duration);
      if (unitKind == kUnitAngle) {
        // The record holds radians, so a limit of about 1.5708 becomes 90 when the sketch shows
        // degrees; with angle unit 0 it passes unchanged.
        const bool degrees = CurrentAngleUnit() != 0;
        minimum = degrees ? minimum * kDegreesPerRadian : minimum;
        maximum = degrees ? maximum * kDegreesPerRadian : maximum;
      } else if (unitKind == kUnitDistance) {
        minimum = PixelsToCurrentDistanceUnit(minimum);
        maximum = PixelsToCurrentDistanceUnit(maximum);
      }
      // Here kKeepAsBuilt means random, unlike for a path motion, where it skips the setup.
      const int parameterDirection = record.flags & kKeepAsBuilt ? kParameterRandom : static_cast<int>(direction & 3);
      SetUpParameterMotion(motion, !(record.flags & kDiscrete), duration, parameterDirection, minimum, maximum, s,
                           record.flags & kOnceOnly ? 1 : 0);
      return;
    }
    default:
      return;
  }
}

// Pairs motions with records by target handle. A motion whose target is not in the list is left as
// it was built.
void ApplyTargetRecords(MotionRecord* motions, ListOffset targets, ListOffset records) {
  uint32_t count = 0;
  const uint32_t* handles = ListElements(targets, &count);
  uint32_t i = 0;
  for (MotionRecord* m = motions; m && m != kMotionUnlinked; m = m->temporaryLink, ++i) {
    const uint32_t own = m->target ? m->target->handle : 0;
    uint32_t which = i;
    // The same position is tried first, so a handle listed twice can still get its own record.
    // Otherwise the first equal handle wins: with targets A, B and motions B, A, the first motion
    // finds index 1 and the second index 0. A value of count means no match.
    if (!(i < count && handles[i] == own)) {
      which = count;
      for (uint32_t k = 0; k < count; ++k)
        if (handles[k] == own) {
          which = k;
          break;
        }
    }
    if (const AnimateTargetRecord* r = which < count ? RecordAt(records, which) : nullptr) ApplyTargetRecord(m, *r);
  }
}

// Builds the motions only to read targets and starting settings from them. On success the caller
// gets two lists of matching order; with no motions or on a failed append it returns 0 and frees
// both.
int MotionsToAnimateTargets(GObj* chain, ListOffset* targets, ListOffset* records) {
  *targets = 0;
  *records = 0;
  MotionRecord* built = BuildTargetMotions(chain);
  // The motions come last built first: the targets go in the order they were built.
  std::vector<MotionRecord*> motions;
  for (MotionRecord* m = built; m && m != kMotionUnlinked; m = m->temporaryLink) motions.insert(motions.begin(), m);
  bool ok = !motions.empty();
  for (MotionRecord* m : motions) {
    if (!ok) break;
    AnimateTargetRecord r{};
    InitAnimateTargetRecord(&r);
    if (m->kind == MotionKindIndex::kPathMotion) {
      // Only bouncing is recognised from the built motion; other path modes are recorded as
      // forward.
      const uint32_t direction =
          PathMotionMode(m) == kMotionBounce ? AnimateDirection::kBidirectional : AnimateDirection::kForward;
      r.flags |= direction << kDirectionShift;
    } else if (m->kind == MotionKindIndex::kParameterAnimation) {
      FillTargetRecordFromParameter(m->target, &r);
    }
    // The handle goes in before its record, so a failure between them leaves the lists out of
    // step; neither is then usable, and both are dropped below.
    ok = m->target && ListHeapAppend(targets, m->target->handle) && AppendRecord(records, r);
  }
  // Must follow the loop, which still reads the motions, and runs on failure too.
  FreeBuiltMotions(built);
  if (!ok) {
    ListHeapFree(targets);
    ListHeapFree(records);
    return 0;
  }
  return 1;
}

// The index counts from 1. The output must have kAnimateTargetTextRoom characters of room, and it
// is an empty string whenever the index, the target or its record is missing.
int DescribeAnimateTarget(int index, char16_t* out, ListOffset targets, ListOffset records) {
  if (!out) return 0;
  out[0] = u'\0';
  uint32_t count = 0;
  const uint32_t* handles = ListElements(targets, &count);
  if (index < 1 || !handles || static_cast<uint32_t>(index) > count) return 0;
  GObj* target = GObjOfHandle(handles[index - 1]);
  const AnimateTargetRecord* r = RecordAt(records, static_cast<uint32_t>(index - 1));
  if (!target || !r) return 0;
  const std::u16string sentence = GroupText(SentenceOf(target, *r));
  // Lives on the stack, which suffices because the callback reads it during the expansion.
  DescribeContext context{target, r};
  return ExpandCaretTemplate(DescribeEscape, &context, sentence.data(), static_cast<int>(sentence.size()), 1,
                             kAnimateTargetTextRoom, out);
}
