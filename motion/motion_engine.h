#pragma once
// The motion engine: every sketch keeps a list of running motions, each a MotionRecord that moves objects of
// its sketch a little on every sketch tick. The kinds of motion differ only through the nine operations of
// their row in the MotionKindTable; starting (and replacing older motions of the same objects), stopping,
// pausing, holding motions while their objects are dragged, stopping motions whose objects go, and stepping
// all of them on the tick are common and live here, with the global activity word and running-motion count
// that the command layer reads.
//
// Every operation works on the current sketch. Walks of the motion list raise the sketch's stop nesting: a
// stop meanwhile only marks its record, which is freed (reaped) when the nesting comes back to zero.
#include <cstdint>

#include "model/service_ops.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "platform/time_stamp.h"

struct GObj;
struct Sketch;
struct TraversalEntry;

// Bytes of a record's kind data: one fixed size holds the fields of every kind.
constexpr uint32_t kMotionKindDataBytes = 256;

struct MotionRecord {
  MotionRecord* temporaryLink;  // chain of a list CollectMotions hands out; kMotionUnlinked when in none
  GObj* owner;                  // the action button that started the motion, or null
  int32_t pressMark;            // 1 for the motions of a Move button's current press
  MotionRecord* next;           // next record of the sketch's list; kMotionUnlinked once out of it
  int32_t stopped;              // stopped while stops were nested: waits in the list to be reaped
  uint32_t kind;                // row of the MotionKindTable, 0..5
  int32_t held;                 // an object the motion moves is being dragged: not stepped
  int32_t needsSnapshot;        // no undo snapshot has recorded the objects the motion moves yet
  int32_t hasDeadline;          // the motion stops at the first step after its deadline
  TimeStamp deadline;
  GObj* target;  // the object the motion was built for
  alignas(8) uint8_t kindData[kMotionKindDataBytes];
};

// The value of the link fields of a record in no list.
inline MotionRecord* const kMotionUnlinked = reinterpret_cast<MotionRecord*>(~uintptr_t{0});

// The nine operations of a motion kind; a null slot means the kind has no such operation.
struct MotionKind {
  // Binds the record to its objects and stores mode and speed (speed in the stored unit).
  void (*InitMotion)(MotionRecord* record, GObj* other, uint32_t kind, int32_t mode, int32_t forward, double speed);
  // 0 accepts the motion; any other code makes StartMotion discard it.
  AlertCode (*BeginMotion)(MotionRecord* record);
  // relative: multiplies the current speed by the value; else the value replaces it.
  void (*SetSpeed)(MotionRecord* record, double speed, int relative);
  void (*Reverse)(MotionRecord* record);
  // Releases what the kind owns; called once, when the record is really removed.
  void (*OnStop)(MotionRecord* record);
  // hold 1 when a drag of one of its objects begins, 0 when it ends (the kind re-reads the object then).
  void (*HoldMotion)(MotionRecord* record, int hold);
  // Non-zero keeps the motion, 0 ends it.
  int (*Step)(MotionRecord* record);
  // The index-th moved object and whether the motion changes its value rather than its position; non-zero
  // while objects with higher indices follow.
  int (*EnumerateMovedObjects)(MotionRecord* record, int index, GObj** object, int* isValue);
  // Whether the motion depends on the object (moves it or runs along it).
  int (*InvolvesObject)(MotionRecord* record, const GObj* object);

  bool operator==(const MotionKind&) const = default;
};
constexpr uint32_t kMotionKindCount = 6;

// The row of a kind; a kind outside the table gives a row without operations.
const MotionKind& MotionKindOf(uint32_t kind);
// Puts a whole row in place (outside the table: nothing) and returns the row it replaced.
MotionKind ReplaceMotionKindRow(uint32_t kind, const MotionKind& row);
// Puts a row in place for the installer's lifetime, then the previous row back.
class MotionKindRowInstaller {
 public:
  MotionKindRowInstaller(uint32_t kind, const MotionKind& row)
      : kind_(kind), previous_(ReplaceMotionKindRow(kind, row)) {}
  ~MotionKindRowInstaller() { ReplaceMotionKindRow(kind_, previous_); }
  MotionKindRowInstaller(const MotionKindRowInstaller&) = delete;
  MotionKindRowInstaller& operator=(const MotionKindRowInstaller&) = delete;

 private:
  uint32_t kind_;
  MotionKind previous_;
};

// Command categories the motion engine marks dirty.
constexpr int kMotionCommandCategory = 7;
constexpr int kMotionStateCommandCategory = 8;

// Bits of StopMotions' flags.
constexpr int kStopReselectTargets = 0x1;
constexpr int kStopSelectionMotions = 0x2;

// What the owners of other activities and of motions provide: the stops of activity bits 1, 8, 16 and 32,
// the action buttons' count of running motions, the refresh of the visible rectangle before a step and the
// mode of a locus.
struct MotionOwnerOps {
  // Finishes or cancels the pending construction of the tool in progress. Neutral: nothing.
  void (*EndToolTracking)();
  // Ends the in-place editing of the current sketch's caption. Neutral: nothing.
  void (*EndCaptionEditing)();
  // Closes every information balloon at once. Neutral: nothing.
  void (*CloseInfoBalloons)();
  // Ends the ink stroke of the current sketch's view. Neutral: nothing.
  void (*EndInkStroke)();
  // A button starts running one more motion (the first one redraws it). Neutral: nothing.
  void (*ButtonMotionStarted)(GObj* button);
  // One running unit of a button ended. Neutral: nothing.
  void (*ButtonActivityEnded)(GObj* button);
  // Refreshes the current sketch's visible rectangle from the active view of its document. Neutral: nothing.
  void (*RefreshVisibleRect)();
  // The mode field of a locus (0 or 1: moving its driver along its path does not change it). Neutral: -1.
  int (*LocusMode)(const GObj* locus);
};
const MotionOwnerOps& MotionOwners();
MotionOwnerOps InstallMotionOwnerOps(const MotionOwnerOps& ops);
const MotionOwnerOps& InstalledMotionOwnerOps();
using MotionOwnerOpsInstaller = OperationInstaller<MotionOwnerOps, InstallMotionOwnerOps>;

// --- global state ---
uint32_t ActivityWord();
void SetActivityBits(uint32_t bits);
void ClearActivityBits(uint32_t bits);
// Running motions over all sketches.
int32_t RunningMotionCount();
// The stored unit of motion speeds: the motion-speed preference (already the user setting × 1.98).
double BaseMotionSpeed();
// Limits a stored speed to [0.00003, 30000] × BaseMotionSpeed.
double ClampMotionSpeed(double speed);

// --- motions ---
// Allocates a record, fills its common part and calls the kind's InitMotion (forward 1); null without memory.
MotionRecord* MakeMotion(GObj* target, GObj* other, int32_t mode, double speed, uint32_t kind);
// Takes ownership of the record in all cases. 0 when it runs; the kind's refusal otherwise (the record is
// freed). *replaced is 1 when it moves an object no motion moved before.
AlertCode StartMotion(GObj* owner, MotionRecord* record, int* replaced);
void StopMotion(MotionRecord* record);
void StopMotions(int flags);
// The records (all, or those that drive the selection), chained oldest first through temporaryLink.
MotionRecord* CollectMotions(int selectedOnly);
// One tick of the current sketch: non-zero while the tick should go on.
int StepMotions();
void SetMotionSpeed(int selectedOnly, double speed, int relative);
void ReverseMotions(int selectedOnly);
void TogglePause();
void HoldMotionsOfObject(GObj* object);
void HoldDraggedMotions(const TraversalEntry* entries);
void ReleaseHeldMotions();
MotionRecord* FindMotionOfObject(const GObj* object);
void DetachMotionsFromObject(GObj* object, int stopPositionMotions, int stopParameterMotions);
void StopMotionsOwnedBy(GObj* button);
void UpdateMotionActivityBits();
void StopActivity(uint32_t bit);
void StopOtherActivities(uint32_t keepMask);

// --- the motion-state pass ---
enum class MotionStateScope { kWholeSketch, kNewMotionsOnly };
void UpdateMotionStates(MotionStateScope scope);
// Clears the states of the recompute chain, empties it and marks the states invalid.
void ResetMotionStates();
// Runs the pass when the states are invalid or the sketch's structure changed since.
void RefreshMotionStates();
// Recomputes the objects of the recompute chain by their states and invalidates what changed.
void RecomputeMovedObjects();
