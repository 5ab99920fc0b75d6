#pragma once
// Iterations. An iteration rule (class ObjClass::kIterationRule) maps d pre-images (points or values) to d first
// images in each of b maps and applies the same mapping again to the images, to their images and so on, to a
// depth: it rewrites the pre-images and recomputes the fixed chain of objects between them and the images at
// every step. Every shown object of that chain gets an iterated image (class ObjClass::kIteratedImage), which
// keeps one snapshot of it per step (render/snapshot_kinds.h) and draws them all, or only the last level.
// Here: both class parts with their rows, the stored record of a rule, the image count and its limits, the
// depth-first iteration, random relocation of points on objects, the walk over the snapshots, the creation
// of a rule with its images, the option and depth changes the commands use, and the record through which
// tables of values follow a rule.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kinds/geometric_kinds.h"
#include "model/class_table.h"
#include "model/geometry_math.h"
#include "model/gobj.h"
#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "render/snapshot_kinds.h"

struct FlattenContext;

// The class part of an iteration rule.
struct IterationRule {
  uint16_t preimageCount;       // d: pre-image and image pairs per map
  uint16_t mapCount;            // b: 1 = no branching
  uint32_t depth;               // n: iteration levels
  uint32_t finalIterationOnly;  // 1: the images show only the last level
  uint32_t randomRelocation;    // 1: points on objects among the images move to random places at every step
  uint32_t randomSeed;          // two 15-bit draws, the first in the high half
  uint32_t imageTotal;          // b + b^2 + ... + b^n (n when b is 1): steps, and snapshots per image
  uint8_t* relocationBuffer;    // the saved stored parameters of the relocated points, or null
  uint32_t relocationBytes;
  // While positive, regenerations are only noted (SetIterationOption kinds 4 and 5).
  int32_t deferral;
  int32_t notedRegeneration;  // RegenerationKind
};
constexpr uint32_t kIterationRuleObjectSize = sizeof(GObj) + sizeof(IterationRule);
inline IterationRule& IterationRuleOf(GObj* rule) { return *static_cast<IterationRule*>(ClassPartOf(rule)); }
inline const IterationRule& IterationRuleOf(const GObj* rule) {
  return *static_cast<const IterationRule*>(ClassPartOf(rule));
}

// The class part of an iterated image. Its first parent is the source, its second the rule.
struct IteratedImageData {
  uint32_t keepsColour;    // every snapshot also keeps the source's colour word (custom-coloured sources)
  uint32_t hasContent;     // the source existed at one step or more of the last iteration
  Rect16 imageBounds;      // the union of the source's bounds over all steps
  uint32_t pendingResult;  // 1 from the start of an iteration until the image's compute publishes it
  int32_t finalDefined;    // a point source after the last step (single-map rules)
  PointD finalPosition;
  uint32_t snapshotKind;                          // the row of the source's class; kNoSnapshotKind for none
  uint32_t snapshotCount;                         // the capacity of the store
  uint8_t* snapshotStore;                         // snapshotCount snapshots of snapshotSize bytes, or null
  uint16_t snapshotSize;                          // the kind's record, + 4 with keepsColour
  uint8_t snapshotHeader[kSnapshotContextBytes];  // the kind's context of the stored snapshots
  SnapshotFillerOp snapshotMaker;
  uint8_t* writeCursor;  // where the next snapshot goes; null: none are kept
  uint32_t written;      // snapshots the last iteration wrote
};
constexpr uint32_t kIteratedImageObjectSize = sizeof(GObj) + sizeof(IteratedImageData);
inline IteratedImageData& IteratedImageOf(GObj* image) { return *static_cast<IteratedImageData*>(ClassPartOf(image)); }
inline const IteratedImageData& IteratedImageOf(const GObj* image) {
  return *static_cast<const IteratedImageData*>(ClassPartOf(image));
}

// The fields of a rule that its stored record and its creation carry (the context of the rule's InitData).
struct IterationRuleSettings {
  uint16_t preimageCount;
  uint16_t mapCount;
  uint32_t depth;
  uint32_t finalIterationOnly;
  uint32_t randomRelocation;
  uint32_t randomSeed;
};
// The stored record of a rule: 24 bytes, little-endian.
constexpr uint32_t kIterationRuleRecordSize = 24;

// Where a rule's parents lie: the first pre-image's slot (1 when a value gives the depth), the counts d and b,
// the chain's first slot and the number of parents. Valid when d and b are 1 or more and the mapping fits in
// the parents; an invalid rule iterates nothing.
struct IterationLayout {
  uint32_t first;
  uint32_t d, b;
  uint32_t chainStart;
  uint32_t count;
  bool valid;
};
IterationLayout IterationLayoutOf(const GObj* rule);

// Rules with two maps or more go at most this deep.
constexpr uint32_t kMaxBranchingDepth = 20;
// The storage of one rule's snapshots, with the sample blocks that copies of plots keep, may take this much.
constexpr uint64_t kIterationStorageBudget = uint64_t{256} << 20;
// Lowers the budget in force for a while (tests do).
class IterationStorageBudgetScope {
 public:
  explicit IterationStorageBudgetScope(uint64_t bytes);
  ~IterationStorageBudgetScope();
  IterationStorageBudgetScope(const IterationStorageBudgetScope&) = delete;
  IterationStorageBudgetScope& operator=(const IterationStorageBudgetScope&) = delete;

 private:
  uint64_t previous_;
};

// b + b^2 + ... + b^n (n for b = 1, 0 for b = 0 or n = 0), saturating at UINT32_MAX instead of wrapping.
uint32_t SumOfPowers(uint32_t b, uint32_t n);
// The largest image count of a rule: the preference of the most iteration samples.
uint32_t MaxIterationImages();
// Settles a rule's depth: lowered while its image count exceeds MaxIterationImages, and (unless the rule is
// pending) until every iterated image of the rule has storage for all its snapshots within the storage
// budget and every table that follows it accepts a row per step. Sets ImageTotal and Depth; 1 when the depth
// stood as given, 0 when it was lowered.
int CountIterationImages(GObj* rule, uint32_t* depth);
// Storage for count snapshots of an iterated image's source through the source's snapshot kind (none for a
// count of 0, a source without a kind, or while custom tools are applied), kept when the image has it already;
// 1, or 0 when it cannot be had within the storage budget (the image then keeps none). The free releases it.
int PrepareSnapshotStore(GObj* image, uint32_t count);
void FreeSnapshotStore(GObj* image);
// The depth a value object gives a rule of mapCount maps: 0 when it has no finite value or is negative; else
// the value truncated, at most MaxIterationImages, and at most 20 with two maps or more.
uint32_t IterationDepthFromValue(const GObj* value, uint32_t mapCount);

// What RelocatePointsOnObjects does with the points on objects among a rule's images.
namespace RelocationMode {
enum : int { kSize = 0, kSave = 1, kRelocate = 2, kRestore = 3 };
}  // namespace RelocationMode
// kSize answers the bytes of their stored parameters; the other modes answer 0.
uint32_t RelocatePointsOnObjects(GObj* rule, int mode);

// The compute operations of the rules (stored depth, depth from a value), of iterated images and of the
// terminal point of an iterated point.
void ComputeIterationRule(GObj* rule, const GObjHandle* parents);
void ComputeIterationRuleByValue(GObj* rule, const GObjHandle* parents);
void ComputeIteratedImage(GObj* image, const GObjHandle* parents);
void ComputeTerminalPoint(GObj* point, const GObjHandle* parents);

// The walk over an iterated image's snapshots handed to its kind's drawing (data: the image): every stored
// snapshot in order, or with "final iteration only" the last level's; 0 when perCopy stopped it.
int EnumerateIteratedSnapshots(const void* image, SnapshotPerCopyOp perCopy, void* context);

// The genus a rule's parent in a slot must descend from: a value for the depth slot of a rule whose depth a
// value gives, a point or a value for the mapping slots (as the object there is a point or not), any object
// for the chain.
GenusIndex ExpectedIterationParentGenus(const GObj* rule, int slot);

// The stored record: reading checks the counts against the rule's parents (39 when they do not fit) and a
// body shorter than 24 bytes (39); a longer one gives the warning 4.
ResultCode FlattenIterationRuleData(FlattenContext* context);
ResultCode ParseIterationRuleRecord(const uint8_t* body, uint32_t size, IterationRuleSettings* out);
void PutIterationRuleRecord(uint8_t* body, const IterationRuleSettings& settings);

// --- creation ---
// Options of CreateIterationRule.
enum IterationOption : uint32_t {
  kIterateFinalOnly = 0x1,
  kIterateNonPointImagesOnly = 0x2,
  kIterateTabulate = 0x4,
  kIterateRandomRelocation = 0x8,
};
// What CreateIterationRule made.
enum IterationOutcome : uint32_t {
  kIteratedNonPoints = 0x1,
  kIteratedPoints = 0x2,
  kIteratedValues = 0x4,  // values were collected for a table
};
// The objects of the sketch that depend on the given ones, in object-list order: every object with a parent
// among them or among the objects collected before. False when one of the first `preimages` objects is among
// them (a pre-image that depends on another); *offending then names it.
bool DependentsOfChain(std::span<GObj* const> objects, size_t preimages, std::vector<GObj*>* collected,
                       GObj** offending);
// The parents of a rule: [depth value], the (b + 1) x d mapping objects, then the objects that depend on them
// except those whose construction is marked as not iterated. False when a pre-image depends on another.
bool BuildIterationParents(std::span<GObj* const> mapping, size_t preimages, GObj* depthValue,
                           std::vector<GObj*>* parents);
// Makes a rule of d pre-images and b maps from the mapping (pre-images, then each map's images; an image slot
// holding its pre-image is unassigned), with its depth from the depth value when one is given; the iterated
// images of its chain follow. A preview marks what it makes as a preview and records no undo; otherwise the
// rule's chain keeps only what leads to an image and one undo entry records the creation. The rule, or null
// when nothing could be iterated; *outcome gets IterationOutcome bits.
GObj* CreateIterationRule(uint16_t preimageCount, uint16_t mapCount, std::span<GObj* const> mapping, GObj* depthValue,
                          uint32_t depth, uint32_t options, int preview, uint32_t* outcome);
// The iterated images (and the table) of a new rule; the objects made are appended to made.
uint32_t CreateIteratedImages(GObj* rule, uint32_t options, int preview, std::vector<GObj*>* made);
// Destroys objects that a creation made (an undo entry never recorded them).
void DiscardCreatedObjects(std::span<GObj* const> objects);

// --- options, depth and the commands ---
namespace IterationOptionKind {
enum : int {
  kDepth = 0,
  kFinalOnly = 1,
  kSeed = 2,
  kRandomRelocation = 3,
  kBeginDeferral = 4,
  kEndDeferral = 5,
};
}  // namespace IterationOptionKind
namespace RegenerationKind {
enum : int32_t { kNone = 0, kRedraw = 1, kRecompute = 2 };
}  // namespace RegenerationKind
// Sets one option of a rule and regenerates its images as it needs; 1 when something changed.
int SetIterationOption(GObj* rule, uint32_t value, int kind);
// Recomputes the rule with what depends on it (recompute), or only invalidates its children.
void RegenerateIteratedImages(GObj* rule, int recompute);
// The rules of the selected iterated images and tables, each once, in selection order.
std::vector<GObj*> CollectSelectedIterations();
// Whether a selected iteration's rule has its depth stored and above 1 (any: any rule at all).
int SelectionHasIterationRule(int any);
// Mode 0 adds step to the depth of every selected iteration whose depth is stored, where it stays above 0;
// mode 2 turns random relocation on, or draws a new seed where it is on, for rules that relocate points;
// other modes set that option kind to step. 1 when something changed.
int AdjustSelectedIterations(int mode, int step);
// The command action of Increase Iterations (parameter 0) and Decrease Iterations.
ResultCode IterationDepthCommand(uint32_t parameter);
// The number of maps of a rule (0 for any other object).
int32_t IterationMapCount(const GObj* rule);
// Whether the iteration of an iterated image or table (or a rule itself) can go one level deeper (direction
// above 0) or one less.
int CanChangeIterationDepth(const GObj* object, int direction);

// --- tables that follow a rule ---
// Tables of values own these; a table child of a rule gets its rows through them. The neutral record keeps no
// rows: a table accepts any count without holding it, and no object is a measured value for a new table.
struct IterationTableOps {
  // Sets the number of value rows of a table that follows a rule; 0 when it cannot.
  int (*SetIteratedTableRowCount)(GObj* table, int32_t rows);
  // Fills a row of such a table: the step number in column 1, the current values in the others.
  void (*FillIteratedTableRow)(GObj* table, int32_t row, int32_t iteration);
  // Whether the object supplies a number a table can hold.
  int (*IsMeasuredValueObject)(const GObj* object);
};
const IterationTableOps& IterationTables();
IterationTableOps InstallIterationTableOps(const IterationTableOps& ops);
const IterationTableOps& InstalledIterationTableOps();
using IterationTableOpsInstaller = OperationInstaller<IterationTableOps, InstallIterationTableOps>;

// --- what InstallGeometricKinds installs for iterations ---
GObjClass IterationRuleClassOps();
GObjClass IteratedImageClassOps();
std::span<const MethodOps> IterationMethodOps();
