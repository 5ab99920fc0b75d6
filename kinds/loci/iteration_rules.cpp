// The classes of iterations: the rule's class part with its stored record and checks, the iterated image's
// class part with its storage and its drawing through the source's snapshot kind, the record of tables that
// follow a rule, and what InstallGeometricKinds installs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/list_heap.h"
#include "kinds/loci/iterations.h"
#include "model/class_flatten.h"
#include "model/genera.h"
#include "model/methods.h"
#include "model/object_list.h"

namespace {

constexpr IterationTableOps kNeutralIterationTables = {
    .SetIteratedTableRowCount = [](GObj*, int32_t) { return 1; },
    .FillIteratedTableRow = [](GObj*, int32_t, int32_t) {},
    .IsMeasuredValueObject = [](const GObj*) { return 0; },
};
// Constant initialisation makes the record ready before any dynamic initialiser runs, including
// the listing below and installers in other files.
constinit OperationRecord<IterationTableOps> gIterationTables{kNeutralIterationTables};
const OperationRecordListing kIterationTablesListed{gIterationTables};

// A document format that cannot hold copies of the source's kind cannot hold its iterated image.
constexpr ResultCode kImageNotSaveable = 13;
// The default style slot of iterated images.
constexpr uint32_t kImageStyleSlot = 9;

bool IsValueClass(uint32_t c) { return c == ObjClass::kMeasurement || c == ObjClass::kCalculation; }

// --- the rule ---

void SettleDepth(IterationRule& r) {
  // Expects mapCount and depth to be set already. With one map each level adds one image, so the
  // depth itself is held to the limit.
  const uint32_t limit = MaxIterationImages();
  if (r.mapCount <= 1) {
    r.depth = std::min(r.depth, limit);
  } else {
    // The cap comes first and also bounds the loop. With 3 maps, depth 6 and a limit of 100, the
    // sums 1092, 363 and 120 are too large and 39 fits, so the depth becomes 3. The loop stops at
    // depth 1 even if the maps alone exceed the limit.
    r.depth = std::min(r.depth, kMaxBranchingDepth);
    while (r.depth > 1 && SumOfPowers(r.mapCount, r.depth) > limit) --r.depth;
  }
  // Must follow the final depth: InitIteratedImageData sizes the snapshot store of a new image by
  // this total.
  r.imageTotal = SumOfPowers(r.mapCount, r.depth);
}

// Copies only the stored settings; the relocation buffer and the deferral state stay as they are.
// SettleDepth comes last because it reads the new mapCount and depth, so the rule may end up
// shallower than s.depth.
void ApplySettings(IterationRule& r, const IterationRuleSettings& s) {
  r.preimageCount = s.preimageCount;
  r.mapCount = s.mapCount;
  r.depth = s.depth;
  r.finalIterationOnly = s.finalIterationOnly ? 1 : 0;
  r.randomRelocation = s.randomRelocation ? 1 : 0;
  r.randomSeed = s.randomSeed;
  SettleDepth(r);
}

// The values are listed in the declaration order of IterationRuleSettings, which must stay in
// step. The depth is the settled one, not the one first asked for.
IterationRuleSettings SettingsOf(const IterationRule& r) {
  return {r.preimageCount, r.mapCount, r.depth, r.finalIterationOnly, r.randomRelocation, r.randomSeed};
}

// The class part is cleared without freeing anything, so this is for a fresh object only. Without
// a context both counts stay 0 and IterationLayoutOf reports the rule as not valid until a record
// or other settings fill it in.
int InitIterationRuleData(GObj* rule, void* context) {
  if (!rule) return 1;
  IterationRule& r = IterationRuleOf(rule);
  std::memset(&r, 0, sizeof r);
  if (context) ApplySettings(r, *static_cast<const IterationRuleSettings*>(context));
  return 1;
}

// Clearing the pointer lets a second call free null, which does nothing, and tells the property
// page that no points are relocated.
void FreeIterationRuleData(GObj* rule) {
  IterationRule& r = IterationRuleOf(rule);
  std::free(r.relocationBuffer);
  r.relocationBuffer = nullptr;
  r.relocationBytes = 0;
}

// The pairs are d and the rows are b. The class is not checked, so the caller must pass an
// iteration rule.
int IterationCountWords(const GObj* rule, int32_t* pairCount, int32_t* rowCount) {
  const IterationRule& r = IterationRuleOf(rule);
  *pairCount = r.preimageCount;
  *rowCount = r.mapCount;
  return 1;
}

// The genus a parent in a slot must descend from, for a rule whose mapping of d pre-images and b maps starts at
// slot first: a value in the depth slot, a point or a value in the mapping slots (as the object there is a
// point or not), any object in the chain.
GenusIndex ExpectedGenusInLayout(const GObj* rule, uint32_t first, uint64_t d, uint64_t b, uint32_t slot) {
  // first serves as a flag as well as an offset: it is 1 only when slot 0 holds the depth value.
  if (first && slot == 0) return Genus::kMeasurement;
  // The mapping takes (b + 1) * d slots, the pre-images and then b sets of images. With first 1, d
  // 2 and b 3 it fills slots 1 to 8, and the chain starts at slot 9.
  if (slot >= first + (b + 1) * d) return Genus::kObject;
  // Any parent that is not a point, a null one included, is expected to be a measurement, so an
  // object of another genus fails the caller's check.
  const GObj* there = ParentObjectAt(rule, static_cast<int>(slot));
  return there && there->classIndex == ObjClass::kPoint ? Genus::kPoint : Genus::kMeasurement;
}

// Whether the counts of a stored record fit the rule's parents: d and b at least 1, the mapping within the
// parents, every parent of the genus its slot expects, and pre-images that are points or values, each with
// images of its own kind.
bool MappingFitsParents(const GObj* rule, const IterationRuleSettings& s) {
  uint32_t count = 0;
  ListCount(rule->parents, &count);
  const uint32_t first = rule->constraintIndex == Method::kIterationRuleByValue ? 1 : 0;
  // The widening matters: with both counts at 65535 the product is 4294901760, more than an int
  // can hold.
  const uint64_t end = first + (uint64_t{s.mapCount} + 1) * s.preimageCount;
  // This test precedes the loops so that every mapping slot they compute lies within the parent
  // list.
  if (s.preimageCount < 1 || s.mapCount < 1 || end > count) return false;
  for (uint32_t slot = 0; slot < count; ++slot) {
    const GObj* parent = ParentObjectAt(rule, static_cast<int>(slot));
    // Refusing null parents here is what lets the loop below use preimage and image without
    // testing them.
    if (!parent || !GenusIsA(parent->genus, ExpectedGenusInLayout(rule, first, s.preimageCount, s.mapCount, slot)))
      return false;
  }
  for (uint32_t i = 0; i < s.preimageCount; ++i) {
    const GObj* preimage = ParentObjectAt(rule, static_cast<int>(first + i));
    const bool point = preimage->classIndex == ObjClass::kPoint;
    if (!point && !IsValueClass(preimage->classIndex)) return false;
    for (uint32_t m = 1; m <= s.mapCount; ++m) {
      // Images lie map by map in pre-image order. With first 0 and d 2, the image of pre-image 1
      // in map 2 is at slot 0 + 2 * 2 + 1 = 5.
      const GObj* image = ParentObjectAt(rule, static_cast<int>(first + m * s.preimageCount + i));
      // A point must map to a point and a value to a value, because the iteration rewrites each
      // pre-image from its image.
      if ((image->classIndex == ObjClass::kPoint) != point) return false;
      if (!point && !IsValueClass(image->classIndex)) return false;
    }
  }
  return true;
}

// Every side that is not an object counts as a record, so callers still have to test its cursor.
bool IsRecord(const FlattenSide& side) { return side.kind != kFlattenSideObject; }

// The rule's parents must be in place before this runs, since the counts are checked against them.
// Nothing is written to the rule until both the parse and that check have passed, so a damaged
// record leaves it unchanged.
ResultCode ReadRuleRecord(FlattenContext* context) {
  FlattenSide& source = context->source;
  GObj* rule = context->target.object;
  const uint32_t left = FlattenBytesLeft(source);
  IterationRuleSettings s{};
  const ResultCode result = ParseIterationRuleRecord(source.cursor, left, &s);
  if (IsFailure(result)) return result;
  if (!MappingFitsParents(rule, s)) return kFlattenRecordDamaged;
  ApplySettings(IterationRuleOf(rule), s);
  // Steps over everything left on the side, not just 24 bytes, so the tail of a longer record is
  // consumed too. The parse result is returned as it is, to keep its warning.
  AdvanceRecordSide(context, &source, left);
  return result;
}

ResultCode WriteRuleRecord(FlattenContext* context, const IterationRuleSettings& s) {
  FlattenSide& target = context->target;
  // PutIterationRuleRecord does not check its space, so the room for all 24 bytes is tested here
  // first.
  if (FlattenBytesLeft(target) < kIterationRuleRecordSize) return kFlattenRecordDamaged;
  PutIterationRuleRecord(target.cursor, s);
  AdvanceRecordSide(context, &target, kIterationRuleRecordSize);
  return kResultOk;
}

// --- the iterated image ---

const SnapshotKind* KindOfImage(const GObj* image) {
  // A row number outside the table gives null. Callers test the kind, and then the operation they
  // need, before calling it.
  const uint32_t kind = IteratedImageOf(image).snapshotKind;
  return kind < kSnapshotKindCount ? &SnapshotKindOf(kind) : nullptr;
}

const GObj* SourceOf(const GObj* image) { return ParentObjectAt(image, 0); }

// Needs the parents attached, and the rule's imageTotal already settled, because both the kind and
// the size of the store come from them.
int InitIteratedImageData(GObj* image, void*) {
  if (!image) return 1;
  IteratedImageData& im = IteratedImageOf(image);
  std::memset(&im, 0, sizeof im);
  im.imageBounds = kEmptyRect16;
  im.snapshotKind = kNoSnapshotKind;
  const GObj* source = SourceOf(image);
  const GObj* rule = ParentObjectAt(image, 1);
  im.keepsColour = source && source->constraintIndex == Method::kParametricColour ? 1 : 0;
  if (source) im.snapshotKind = GObjClassOf(source->classIndex).SnapshotKind;
  // Without a rule in slot 1 the count is 0, and the image gets no snapshot storage.
  const uint32_t count = rule && rule->classIndex == ObjClass::kIterationRule ? IterationRuleOf(rule).imageTotal : 0;
  // Comes last: the store is made through snapshotKind, and keepsColour adds 4 bytes to each
  // snapshot.
  PrepareSnapshotStore(image, count);
  return 1;
}

void FreeIteratedImageData(GObj* image) { FreeSnapshotStore(image); }

// The source's kind does the drawing. It gets the stored header and fetches the snapshots by
// calling EnumerateIteratedSnapshots with the image as data; a kind without the operation draws
// nothing.
void DrawImage(DrawPort* port, GObj* image) {
  const SnapshotKind* kind = KindOfImage(image);
  if (kind && kind->DrawSnapshot)
    kind->DrawSnapshot(port, image, IteratedImageOf(image).snapshotHeader, EnumerateIteratedSnapshots, image);
}

void DrawImageSelected(DrawPort* port, GObj* image) {
  const SnapshotKind* kind = KindOfImage(image);
  if (kind && kind->DrawSnapshotSelected)
    kind->DrawSnapshotSelected(port, image, IteratedImageOf(image).snapshotHeader, EnumerateIteratedSnapshots, image);
}

void DrawImageScaled(DrawPort* port, GObj* image, const PrintScaleRecord*) {
  const SnapshotKind* kind = KindOfImage(image);
  if (kind && kind->DrawSnapshotScaled)
    kind->DrawSnapshotScaled(port, image, IteratedImageOf(image).snapshotHeader, EnumerateIteratedSnapshots, image);
}

int HitImage(int16_t x, int16_t y, const GObj* image) {
  const SnapshotKind* kind = KindOfImage(image);
  // While a result is pending the image cannot be hit, because its compute has not yet published
  // the new iteration.
  if (!kind || !kind->HitSnapshot || IteratedImageOf(image).pendingResult) return 0;
  return kind->HitSnapshot({x, y}, image, IteratedImageOf(image).snapshotHeader, EnumerateIteratedSnapshots, image);
}

int ImageMeetsRect(const Rect16* rect, const GObj* image) {
  const SnapshotKind* kind = KindOfImage(image);
  if (kind && kind->SnapshotMeetsRect)
    return kind->SnapshotMeetsRect(rect, image, IteratedImageOf(image).snapshotHeader, EnumerateIteratedSnapshots,
                                   image);
  // Without a finer test from the kind, overlapping bounds count as meeting the rectangle.
  return BoundsOverlapHitTest(rect, image);
}

// The opacity is asked of the source on each call, not stored in the image; a missing source or
// operation means fully opaque.
float ImageOpacity(const GObj* image) {
  const GObj* source = SourceOf(image);
  OpacityOp opacity = source ? GObjClassOf(source->classIndex).Opacity : nullptr;
  return opacity ? opacity(source) : 1.0f;
}

uint32_t ImageStyleCaps(const GObj* image) {
  const GObj* source = SourceOf(image);
  StyleCapsOp caps = source ? GObjClassOf(source->classIndex).StyleCaps : nullptr;
  uint32_t c = caps ? caps(source) : 0;
  // Images of polygons lose these two capabilities even when the source itself reports them.
  if (source && GenusIsA(source->genus, Genus::kPolygon)) c &= ~(kStyleFillOpacityRule | kStyleLineWeight);
  return c;
}

uint32_t ImageStyleSlot(const GObj*) { return kImageStyleSlot; }

ResultCode ImageWriteExtraRecords(FlattenContext* context, GObj* image, int phase) {
  // Writes no records of its own: phase 0 only tests whether the settings allow the source's kind,
  // and other phases succeed at once.
  if (phase != 0) return kResultOk;
  const GObj* source = SourceOf(image);
  if (!source) return kResultOk;
  const SnapshotKind& kind = SnapshotKindOf(GObjClassOf(source->classIndex).SnapshotKind);
  return kind.Applies && !kind.Applies(&context->settings) ? kImageNotSaveable : kResultOk;
}

// Answers from the flag taken at creation, which also decided the snapshot size, and not from the
// source's present method.
int ImageCopiesCarryColours(const GObj* image) { return IteratedImageOf(image).keepsColour ? 1 : 0; }

// Both rule methods share one class; constraintIndex tells them apart and decides whether parent
// slot 0 is a depth value or the first pre-image.
constexpr MethodOps kIterationMethods[] = {
    {Method::kIterationRule, ComputeIterationRule, nullptr},
    {Method::kIterationRuleByValue, ComputeIterationRuleByValue, nullptr},
    {Method::kIteratedImage, ComputeIteratedImage, nullptr},
    {Method::kTerminalPoint, ComputeTerminalPoint, nullptr},
};

}  // namespace

const IterationTableOps& IterationTables() { return gIterationTables.Active(); }
IterationTableOps InstallIterationTableOps(const IterationTableOps& ops) { return gIterationTables.Install(ops); }
const IterationTableOps& InstalledIterationTableOps() { return gIterationTables.Given(); }

// With a depth value, d 2, b 3 and 12 parents, the mapping ends at 1 + 4 * 2 = 9, so the chain is
// slots 9 to 11. Only the counts are checked here, not what kind of object each parent is.
IterationLayout IterationLayoutOf(const GObj* rule) {
  IterationLayout l{};
  if (!rule || rule->classIndex != ObjClass::kIterationRule) return l;
  const IterationRule& r = IterationRuleOf(rule);
  ListCount(rule->parents, &l.count);
  l.first = rule->constraintIndex == Method::kIterationRuleByValue ? 1 : 0;
  l.d = r.preimageCount;
  l.b = r.mapCount;
  const uint64_t end = l.first + (uint64_t{l.b} + 1) * l.d;
  l.valid = l.d >= 1 && l.b >= 1 && end <= l.count;
  // When valid, end is at most count and so fits 32 bits. An invalid layout gets an empty chain,
  // so a loop from chainStart to count does nothing.
  l.chainStart = l.valid ? static_cast<uint32_t>(end) : l.count;
  return l;
}

// Works from the layout's counts without requiring it to be valid: while d is still 0, every slot
// after a depth slot is treated as chain and accepts any object.
GenusIndex ExpectedIterationParentGenus(const GObj* rule, int slot) {
  if (!rule || rule->classIndex != ObjClass::kIterationRule || slot < 0) return Genus::kObject;
  const IterationLayout l = IterationLayoutOf(rule);
  return ExpectedGenusInLayout(rule, l.first, l.d, l.b, static_cast<uint32_t>(slot));
}

ResultCode ParseIterationRuleRecord(const uint8_t* body, uint32_t size, IterationRuleSettings* out) {
  *out = IterationRuleSettings{};
  // This size test covers all the reads below, which take 20 bytes, so their results need no
  // checks. On failure the caller has zeroed settings.
  if (!body || size < kIterationRuleRecordSize) return kFlattenRecordDamaged;
  const uint8_t* cursor = body;
  const uint8_t* end = body + size;
  uint16_t olderDepth = 0, random = 0, finalOnly = 0, spare = 0;
  uint32_t depth = 0;
  TakeU16(&cursor, end, &olderDepth);
  TakeU16(&cursor, end, &random);
  TakeU16(&cursor, end, &finalOnly);
  TakeU16(&cursor, end, &out->preimageCount);
  TakeU16(&cursor, end, &out->mapCount);
  TakeU16(&cursor, end, &spare);
  TakeU32(&cursor, end, &out->randomSeed);
  TakeU32(&cursor, end, &depth);
  // The 32-bit depth wins unless it is 0. A 16-bit depth of 7 with a 32-bit 0 gives 7; with a
  // 32-bit 12 it gives 12.
  out->depth = depth ? depth : olderDepth;
  out->randomRelocation = random ? 1 : 0;
  out->finalIterationOnly = finalOnly ? 1 : 0;
  // Extra bytes are a warning, not a failure: the settings read from the start of the body are
  // still good to use.
  return size > kIterationRuleRecordSize ? kResultRecordLong : kResultOk;
}

void PutIterationRuleRecord(uint8_t* body, const IterationRuleSettings& s) {
  // The fields below fill 20 of the 24 bytes; this clears the last four, which would otherwise
  // keep whatever the buffer held.
  std::memset(body, 0, kIterationRuleRecordSize);
  uint8_t* cursor = body;
  uint8_t* const end = body + kIterationRuleRecordSize;
  // The 16-bit depth slot is left at 0 because the full depth goes into the 32-bit field at the
  // end, which the parser prefers.
  PutU16(&cursor, end, 0);
  PutU16(&cursor, end, s.randomRelocation ? 1 : 0);
  PutU16(&cursor, end, s.finalIterationOnly ? 1 : 0);
  PutU16(&cursor, end, s.preimageCount);
  PutU16(&cursor, end, s.mapCount);
  PutU16(&cursor, end, 0);
  PutU32(&cursor, end, s.randomSeed);
  PutU32(&cursor, end, s.depth);
}

// The two sides choose the work: object to record saves, record to object loads, and record to
// record rewrites. Two objects, a missing cursor or object, or any other mode is refused.
ResultCode FlattenIterationRuleData(FlattenContext* context) {
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  if (context->mode == kFlattenSize) {
    target.size = kIterationRuleRecordSize;
    return kResultOk;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (!IsRecord(source) && IsRecord(target)) {
    if (!source.object || !target.cursor) return kFlattenMessageRefused;
    return WriteRuleRecord(context, SettingsOf(IterationRuleOf(source.object)));
  }
  if (IsRecord(source) && !IsRecord(target)) {
    if (!source.cursor || !target.object) return kFlattenMessageRefused;
    return ReadRuleRecord(context);
  }
  // Parsing and writing again brings the record to the current form: a depth held only in the
  // 16-bit slot moves to the 32-bit one, and a longer record shrinks to 24 bytes. There is no rule
  // here, so the counts are not checked against parents.
  if (IsRecord(source) && IsRecord(target) && source.cursor && target.cursor) {
    const uint32_t left = FlattenBytesLeft(source);
    IterationRuleSettings s{};
    ResultCode result = ParseIterationRuleRecord(source.cursor, left, &s);
    if (IsFailure(result)) return result;
    AccumulateResult(result, WriteRuleRecord(context, s));
    if (IsFailure(result)) return result;
    // The source moves only after the write has succeeded, and by all its remaining bytes, while
    // the target has moved by exactly 24.
    AdvanceRecordSide(context, &source, left);
    return result;
  }
  return kFlattenMessageRefused;
}

// Sets no drawing or hit operations, since a rule is seen only through its iterated images.
// ObjectSize must cover the class part that InitIterationRuleData clears.
GObjClass IterationRuleClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kIterationRuleObjectSize;
  ops.InitData = InitIterationRuleData;
  ops.FreeData = FreeIterationRuleData;
  ops.FlattenData = FlattenIterationRuleData;
  ops.CountWords = IterationCountWords;
  return ops;
}

// One class serves images of every kind of source, because these operations look up the source's
// snapshot kind or class when called. FreeData has to stay paired with InitData, which allocates
// the snapshot store.
GObjClass IteratedImageClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kIteratedImageObjectSize;
  ops.Draw = DrawImage;
  ops.DrawSelected = DrawImageSelected;
  ops.DrawScaled = DrawImageScaled;
  ops.HitTest = HitImage;
  ops.IntersectsRect = ImageMeetsRect;
  ops.InitData = InitIteratedImageData;
  ops.FreeData = FreeIteratedImageData;
  ops.WriteExtraRecords = ImageWriteExtraRecords;
  ops.Opacity = ImageOpacity;
  ops.StyleCaps = ImageStyleCaps;
  ops.DefaultStyleSlot = ImageStyleSlot;
  ops.CopiesCarryColours = ImageCopiesCarryColours;
  return ops;
}

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const MethodOps> IterationMethodOps() { return kIterationMethods; }
