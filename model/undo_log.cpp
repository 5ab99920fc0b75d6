/*
 * Keeps the undo log of the current sketch as a doubly linked list of entries, each one memory
 * block of tagged records. The sketch's undoPosition is the newest done entry and its redoPosition
 * the oldest undone one. A caller gets an entry from NewUndoEntry, writes the announced records
 * through the cursor and passes it to CommitUndoEntry, which drops the undone entries, links the
 * new one and, if asked, carries it out as a redo. ApplyUndoEntry runs an entry's records in
 * either direction and moves both positions by one. Dropped entries pass through DisposeEntry,
 * where records release what they own on their side.
 */
#include "model/undo_log.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "foundation/string_groups.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/undo_groups.h"
#include "model/undo_services.h"
#include "platform/time_stamp.h"

namespace {

// Entry block: the entry's own handle (a word in front of the entry), then the label record.
constexpr uint32_t kOwnHandleBytes = 4;
// The label record is 16 bytes: its header at 0, the next and previous handles at 4 and 8, then
// the 16-bit action index and genus code at 12 and 14. The following record therefore starts at
// 16, which is the 4 header bytes plus these 12.
constexpr uint32_t kLabelPayloadBytes = 12;
constexpr uint32_t kNextOffset = 4;
constexpr uint32_t kPreviousOffset = 8;
constexpr uint32_t kActionOffset = 12;
constexpr uint32_t kGenusOffset = 14;
constexpr uint32_t kFirstRecordOffset = 16;
// Label and end records of every entry.
constexpr uint32_t kEntryFrameBytes = 20;
// A record header keeps the payload size in its low 24 bits, so this is both the mask and the
// largest payload one record can describe.
constexpr uint32_t kMaxRecordSize = 0xFFFFFF;
constexpr uint32_t kRecordTypeCount = 33;
// One entry of a parameter record: the parameter's handle in the first word and its value as a
// double at byte 8.
constexpr uint32_t kParameterEntryBytes = 16;

constexpr uint32_t kKeepActivitiesMask = 14;
constexpr int32_t kStepMilliseconds = 50;
constexpr uint32_t kEscapeKey = 4;
constexpr int kModifiedCategory = 4;
constexpr int kUndoCategory = 6;
constexpr int kMenuTextLength = 255;

// On which side of the log a record's discard action runs.
enum DiscardSide : uint8_t { kNever, kWhileDone, kWhileUndone, kAlways };
// DiscardRecord consults this table before anything else, so a Discard operation registered for a
// type runs only on the side given here, and not at all under kNever.
constexpr DiscardSide kDiscardSides[kRecordTypeCount] = {
    kNever,                                                                           // 0
    kWhileUndone, kWhileDone, kWhileDone, kNever, kWhileUndone, kWhileDone,           // 1..6
    kNever,       kNever,     kNever,     kNever, kNever,       kNever,     kNever,   // 7..13
    kAlways,      kAlways,    kNever,     kNever, kNever,       kAlways,    kNever,   // 14..20
    kNever,       kNever,     kNever,     kNever, kAlways,      kNever,     kAlways,  // 21..27
    kNever,       kNever,     kNever,     kNever, kNever,                             // 28..32
};

UndoRecordOps gRecordOps[kRecordTypeCount] = {};
// Every service is tested where it is called: a missing one does nothing.
constinit OperationRecord<UndoServices> gServices{UndoServices{}};
const OperationRecordListing kServicesListed{gServices};

const UndoServices& Services() { return gServices.Active(); }

// Where a disposed saved position points: no entry ever has this address, so the page stays modified.
char gDiscardedSavedEntry;

// Payloads are packed without padding. A text label of four characters takes 10 bytes with its
// terminator, which leaves the next record off a 4-byte boundary, so fields are copied with memcpy
// and not read through typed pointers.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
double LoadDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void StoreDouble(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

// The type goes into the top byte and the payload size into the rest: type 2 with 12 bytes gives
// 0x0200000C. The size doesn't count the header's own 4 bytes.
uint32_t Header(uint32_t type, uint32_t size) { return type << 24 | (size & kMaxRecordSize); }
uint32_t TypeOf(uint32_t header) { return header >> 24; }
uint32_t SizeOf(uint32_t header) { return header & kMaxRecordSize; }
// Steps over the header and the payload. Callers test for kUndoEnd before stepping, because
// nothing in the entry lies behind the end record.
uint8_t* NextRecord(uint8_t* record) { return record + 4 + SizeOf(Load32(record)); }

uint8_t* Bytes(UndoEntry* entry) { return reinterpret_cast<uint8_t*>(entry); }
uint32_t OwnHandle(UndoEntry* entry) { return Load32(Bytes(entry) - kOwnHandleBytes); }
UndoEntry* EntryOf(uint32_t handle) { return static_cast<UndoEntry*>(HandleTarget(handle)); }
UndoEntry* NextEntry(UndoEntry* entry) { return EntryOf(Load32(Bytes(entry) + kNextOffset)); }
UndoEntry* PreviousEntry(UndoEntry* entry) { return EntryOf(Load32(Bytes(entry) + kPreviousOffset)); }
// Sets one direction only and stores the neighbour's handle, 0 for none. Whoever links or unlinks
// an entry must update the neighbour's opposite link as well.
void SetNext(UndoEntry* entry, UndoEntry* next) { Store32(Bytes(entry) + kNextOffset, next ? OwnHandle(next) : 0); }
void SetPrevious(UndoEntry* entry, UndoEntry* previous) {
  Store32(Bytes(entry) + kPreviousOffset, previous ? OwnHandle(previous) : 0);
}
uint8_t* FirstRecord(UndoEntry* entry) { return Bytes(entry) + kFirstRecordOffset; }

// A null next still counts as being in the page; only the kGObjUnlinked marker means the object is
// outside it and is held by undo records alone.
bool InPage(const GObj* object) { return object->next != kGObjUnlinked; }
bool ShownAndExisting(const GObj* object) { return object->hiddenState == kShown && object->defined; }
GObj* ListedObject(const uint8_t* payload, uint32_t i) { return GObjOfHandle(Load32(payload + 4 * i)); }

// Objects going back into the page are reached through their handles one after another, far apart in a large
// page: the one kObjectsAhead further on starts loading while one is put back, and the parents of the one
// half as far, whose record has had time to load, with their children lists, which it joins.
constexpr uint32_t kObjectsAhead = 12;
void PrefetchObject(const GObj* object) {
  if (!object) return;
  const auto* bytes = reinterpret_cast<const char*>(object);
  for (size_t at = 0; at < sizeof(GObj); at += 64) __builtin_prefetch(bytes + at, 1);
}
void PrefetchParents(const GObj* object) {
  if (!object) return;
  uint32_t count = 0;
  const uint32_t* parents = ListElements(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const GObj* parent = GObjOfHandle(parents[i]);
    if (!parent) continue;
    __builtin_prefetch(&parent->children, 1);
    uint32_t children = 0;
    if (const uint32_t* elements = ListElements(parent->children, &children))
      __builtin_prefetch(elements + children, 1);
  }
}

// The genus code of a group of objects: their common genus, plural for more than one; Object, singular, for
// none or a common genus of 0.
template <typename Next>
uint16_t GenusCodeOf(GObj* first, Next next, uint16_t whenEmpty) {
  if (!first) return whenEmpty;
  GenusIndex common = EffectiveGenus(first);
  uint32_t count = 0;
  for (GObj* o = first; o; o = next(o)) {
    // The first object seeds the common genus and is merely counted; each later one is merged in.
    // Two objects thus take one CommonGenus call and leave count at 2, which asks for the plural.
    if (count++) common = CommonGenus(common, EffectiveGenus(o));
  }
  return UndoGenusCode(common, count > 1);
}

uint32_t ChainLength(const GObj* chain) {
  uint32_t n = 0;
  for (const GObj* o = chain; o; o = o->chainLink) ++n;
  return n;
}

// --- object records ---

void SelectParentsOf(const GObj* object) {
  // Parents outside the page, hidden, undefined or being coordinate systems are passed over, so
  // undoing a construction leaves selected just the parents that can be seen.
  uint32_t count = 0;
  ListCount(object->parents, &count);
  for (uint32_t i = 0; i < count; ++i) {
    GObj* parent = GObjOfHandle(ListElementAt(object->parents, i));
    if (parent && InPage(parent) && ShownAndExisting(parent) && parent->classIndex != ObjClass::kCoordinateSystem) {
      SelectGObj(parent);
    }
  }
}

// All objects are removed before any parent is selected. A parent listed in the same record has
// then left the page and fails the InPage test; selecting within the first loop could pick an
// object about to go.
void RemoveListed(const uint8_t* payload, uint32_t n, int mode, bool selectParents) {
  for (uint32_t i = 0; i < n; ++i) {
    GObj* object = ListedObject(payload, i);
    if (object && InPage(object)) RemoveCreatedGObj(object, mode);
  }
  if (!selectParents) return;
  for (uint32_t i = 0; i < n; ++i) {
    if (GObj* object = ListedObject(payload, i)) SelectParentsOf(object);
  }
}

// Last to first, so that parents come back before their children. When one object cannot come back, those
// reinserted by this call leave again (with the removal mode of the opposite direction).
ResultCode ReinsertListed(const uint8_t* payload, uint32_t n, int removalMode) {
  for (uint32_t i = n; i-- > 0;) {
    // The loop runs downwards, so lower indices come later. At i = 20 the whole record of object 8
    // starts loading, and the parents of object 14, whose own record was requested six rounds
    // earlier.
    if (i >= kObjectsAhead) PrefetchObject(ListedObject(payload, i - kObjectsAhead));
    if (i >= kObjectsAhead / 2) PrefetchParents(ListedObject(payload, i - kObjectsAhead / 2));
    GObj* object = ListedObject(payload, i);
    // An object already in the page is passed over, so a record can be applied when part of its
    // list is present. The insertion point below is read from the sketch anew for each object,
    // because the end of the object list moves as objects come back.
    if (!object || InPage(object)) continue;
    SetInsertionPoint(object, CurrentSketch()->lastObject);
    if (ReinsertGObj(object) != kResultOk) {
      for (uint32_t j = i + 1; j < n; ++j) {
        GObj* back = ListedObject(payload, j);
        if (back && InPage(back)) RemoveCreatedGObj(back, removalMode);
      }
      return kResultOutOfMemory;
    }
    if (ShownAndExisting(object) && object->classIndex != ObjClass::kCoordinateSystem) SelectGObj(object);
  }
  return kResultOk;
}

// The selection is left before the object is hidden, so no hidden object stays in the selection
// chain. Objects the user has hidden already are not hidden a second time.
void HideListed(const uint8_t* payload, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    GObj* object = ListedObject(payload, i);
    if (!object) continue;
    if (object->nextSelected != kGObjUnlinked) DeselectGObj(object);
    if (object->hiddenState != kHiddenByUser) HideShowGObj(object, kHiddenByUser, 0);
  }
}

void ShowListed(const uint8_t* payload, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    GObj* object = ListedObject(payload, i);
    if (!object) continue;
    if (object->hiddenState != kShown) HideShowGObj(object, kShown, 0);
    if (object->defined && InPage(object)) SelectGObj(object);
  }
}

void SelectListed(const uint8_t* payload, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    GObj* object = ListedObject(payload, i);
    if (object && InPage(object) && ShownAndExisting(object)) SelectGObj(object);
  }
}

// Runs when the record is dropped for good. Objects still in the page belong to the page and are
// kept; for the others this record is what held them, and their parents list is freed before the
// object itself.
void DestroyListed(const uint8_t* payload, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    GObj* object = ListedObject(payload, i);
    if (!object || InPage(object)) continue;
    ListHeapFree(&object->parents);
    DestroyGObj(object, 0, 1);
  }
}

// --- callbacks ---

void CallCallback(const uint8_t* payload, int operation, UndoTemplateArgument* out) {
  // A callback record is two words: the handle of the user data, then the handle of the function.
  // A function handle that no longer resolves makes the call do nothing.
  void* userData = HandleTarget(Load32(payload));
  auto function = reinterpret_cast<UndoCallbackFunction>(HandleTarget(Load32(payload + 4)));
  if (function) function(userData, operation, out);
}

// --- geometry snapshots ---

void StopMotionsOf(GObj* object) {
  if (Services().StopObjectMotions) Services().StopObjectMotions(object);
}

// Without the class's geometry flatten the class part is exchanged byte for byte.
int ExchangeGeometry(GObj* object, uint8_t* block, uint32_t available, uint32_t* used) {
  // The stored bytes and the live ones change places, so the same block serves undo and the redo
  // after it. The number of bytes consumed is returned in used, because the caller finds the next
  // object's part by adding it up.
  if (Services().ExchangeGeometry) return Services().ExchangeGeometry(object, block, available, used);
  uint32_t objectSize = GObjClassOf(object->classIndex).ObjectSize;
  uint32_t size = objectSize > sizeof(GObj) ? objectSize - static_cast<uint32_t>(sizeof(GObj)) : 0;
  *used = 0;
  // When the class part doesn't fit in what is left of the block, nothing is exchanged and used
  // stays 0.
  if (size > available) return 0;
  auto* part = static_cast<uint8_t*>(ClassPartOf(object));
  for (uint32_t i = 0; i < size; ++i) std::swap(part[i], block[i]);
  *used = size;
  return 1;
}

// Swaps at most k words and never more than the object's data list holds now, so a list that has
// become shorter isn't overrun; surplus stored words stay as they are.
void ExchangeDataWords(GObj* object, uint8_t* words, uint32_t k) {
  uint32_t count = 0;
  uint32_t* elements = ListElements(object->data, &count);
  for (uint32_t i = 0; i < k && i < count; ++i) {
    uint32_t stored = Load32(words + 4 * i);
    Store32(words + 4 * i, elements[i]);
    elements[i] = stored;
  }
}

void ExchangeParameterValues(uint8_t* payload, uint32_t size) {
  for (uint32_t at = 0; at + kParameterEntryBytes <= size; at += kParameterEntryBytes) {
    uint32_t handle = Load32(payload + at);
    // A zero handle ends the list before the payload does. An entry whose object is gone or is no
    // parameter is skipped, and the following ones are still exchanged.
    if (!handle) break;
    GObj* parameter = GObjOfHandle(handle);
    if (!parameter || !GenusIsA(parameter->genus, Genus::kParameter)) continue;
    StopMotionsOf(parameter);
    double value = LoadDouble(payload + at + 8);
    // Without the exchange service the old value is taken to be the stored one, so the record is
    // written back unchanged.
    double old = Services().ExchangeParameterValue ? Services().ExchangeParameterValue(parameter, value) : value;
    StoreDouble(payload + at + 8, old);
    RecomputeAndInvalidate(parameter);
  }
}

// Recomputes the descendants of the snapshot's objects, in list order; the objects themselves keep the
// geometry they were given.
void RecomputeSnapshotDescendants(GObj* chain, const uint8_t* payload, uint32_t n) {
  Sketch* sketch = CurrentSketch();
  if (!chain || !sketch) return;
  GObj* head = chain;
  // The chain grows from the snapshot's objects to include their dependents, and head may change,
  // so the walks below start from head. The generation counter is read after this call because it
  // has to match the mark left on the collected objects.
  uint32_t count = CollectDependents(&head, 0);
  uint32_t mark = sketch->generationCounter;
  // Clearing the marks of the snapshot's own objects is what tells them from their dependents:
  // below, an object still carrying the mark is recomputed, while the others are passed as moved
  // by their own data and keep the geometry just restored.
  for (uint32_t i = 0; i < n; ++i) {
    if (GObj* object = ListedObject(payload, i)) object->visitMark = 0;
  }
  auto* pairs = static_cast<TraversalPair*>(EngineAlloc((count + 1) * sizeof(TraversalPair), 0));
  // Short of memory for the pair array, the marked objects are recomputed one by one in chain
  // order, so the snapshot still takes effect on its dependents.
  if (!pairs) {
    for (GObj* o = head; o; o = o->chainLink) {
      if (o->visitMark == mark) RecomputeAndInvalidate(o);
    }
    return;
  }
  uint32_t filled = 0;
  for (GObj* o = head; o && filled < count; o = o->chainLink) {
    pairs[filled++] = {o, o->visitMark == mark ? kTraversalReached : kTraversalOwnData};
  }
  // The null object ends the array for RecomputeObjectPairs; the allocation of count + 1 pairs
  // leaves room for it.
  pairs[filled] = {nullptr, 0};
  RecomputeObjectPairs(pairs);
  std::free(pairs);
}

// Types 17 and 21 and their companions: the geometry block, the data words and the parameter values.
void ExchangeSnapshot(uint8_t* payload, uint32_t size) {
  // Reads beyond its own payload on purpose. The object list must be followed by the geometry
  // block record, then any data word records, then at most one parameter record. ApplyUndoRecord
  // does nothing for those three types, because they have been handled here by the time the walk
  // reaches them.
  uint32_t n = size / 4;
  uint8_t* blockRecord = payload + size;
  uint32_t blockSize = SizeOf(Load32(blockRecord));
  uint8_t* block = blockRecord + 4;
  uint8_t* record = block + blockSize;
  for (; TypeOf(Load32(record)) == kUndoDataWords; record = NextRecord(record)) {
    uint32_t recordSize = SizeOf(Load32(record));
    if (recordSize < 4) continue;
    GObj* object = GObjOfHandle(Load32(record + 4));
    if (!object) continue;
    StopMotionsOf(object);
    // The record's first word is the object's handle and the rest are its data words: a size of 16
    // gives 16 / 4 - 1 = 3 words to exchange.
    ExchangeDataWords(object, record + 8, recordSize / 4 - 1);
  }
  if (TypeOf(Load32(record)) == kUndoParameterValues) ExchangeParameterValues(record + 4, SizeOf(Load32(record)));

  GObj* chainFirst = nullptr;
  GObj* chainLast = nullptr;
  uint32_t offset = 0;
  for (uint32_t i = 0; i < n; ++i) {
    GObj* object = ListedObject(payload, i);
    // A missing object leaves the rest of the block without a known place.
    if (!object) break;
    StopMotionsOf(object);
    // Invalidated while the object still has its old geometry, before the exchange below replaces
    // it.
    InvalidateObject(object);
    uint32_t used = 0;
    // The geometry parts lie one after another in list order without any index, so offset is right
    // only if each earlier object consumed exactly what it had stored. A part that cannot be
    // exchanged ends the loop for the same reason.
    if (!ExchangeGeometry(object, block + offset, blockSize - offset, &used)) break;
    offset += used;
    const ConstraintRecord* method = FindConstraint(object->constraintIndex);
    if (method && (method->Flags & kConstraintPointKeepsPosition) && Services().RebindPoint) {
      Services().RebindPoint(object);
    }
    ++object->changeStamp;
    uint32_t textKind = GObjClassOf(object->classIndex).TextKind;
    if (textKind >= TextKind::kCaption && textKind <= TextKind::kAxis && object->pendingGroup == -1 &&
        Services().RemeasureText) {
      Services().RemeasureText(object);
    }
    // The objects exchanged so far are chained in list order, each link cleared first so that no
    // older chain hangs on at the end. An early break therefore still recomputes what depends on
    // the objects already changed.
    object->chainLink = nullptr;
    if (chainLast) {
      chainLast->chainLink = object;
    } else {
      chainFirst = object;
    }
    chainLast = object;
  }
  RecomputeSnapshotDescendants(chainFirst, payload, n);
}

// --- discarding ---

void FreeSavedLists(uint8_t* payload, uint32_t size) {
  // Each 8-byte entry holds a list offset in its second word. The offset is copied to a local
  // because ListHeapFree needs its address; the payload itself is freed with the entry soon after.
  for (uint32_t at = 0; at + 8 <= size; at += 8) {
    ListOffset list = Load32(payload + at + 4);
    ListHeapFree(&list);
  }
}

// done tells whether the entry stands on the undo side, its action in effect. The side decides
// ownership: objects of a construction belong to the record once it is undone, objects of a
// deletion while it is done.
void DiscardRecord(bool done, uint32_t type, uint32_t size, uint8_t* payload) {
  if (type >= kRecordTypeCount) return;
  DiscardSide side = kDiscardSides[type];
  if (side == kNever || (side == kWhileDone && !done) || (side == kWhileUndone && done)) return;
  switch (type) {
    case kUndoConstruct:
    case kUndoDelete:
      DestroyListed(payload, size / 4);
      return;
    case kUndoSavedParentLists:
      FreeSavedLists(payload, size);
      return;
    case kUndoCallback:
      // The function is told first, so that it can release its user data, and the two handles go
      // afterwards, since the call still resolves both of them.
      CallCallback(payload, done ? kUndoCallbackDiscardDone : kUndoCallbackDiscardUndone, nullptr);
      ReleaseObjectHandle(Load32(payload));
      ReleaseObjectHandle(Load32(payload + 4));
      return;
    default:
      if (gRecordOps[type].Discard) gRecordOps[type].Discard(done ? 1 : 0, type, size, payload);
      return;
  }
}

// Runs the discard actions of the entry's records for its side, frees it and returns the bytes freed. The
// caller mends the links around it.
uint32_t DisposeEntry(Sketch* sketch, UndoEntry* entry, bool done) {
  // Must run while the sketch is current if any record can be a grouped entry, because
  // GroupedEntriesCallback disposes of its inner entries against the current sketch.
  uint8_t* record = FirstRecord(entry);
  for (; TypeOf(Load32(record)) != kUndoEnd; record = NextRecord(record)) {
    uint32_t header = Load32(record);
    DiscardRecord(done, TypeOf(header), SizeOf(header), record + 4);
  }
  // The walk stopped at the end record, so adding its 4 bytes and the handle word in front gives
  // the whole allocation. An entry with one list of three objects counts 16 + 16 + 4 + 4 = 40.
  uint32_t bytes = static_cast<uint32_t>(record + 4 - Bytes(entry)) + kOwnHandleBytes;
  if (sketch && sketch->savedPosition == entry)
    sketch->savedPosition = reinterpret_cast<UndoEntry*>(&gDiscardedSavedEntry);
  // Positions pointing at this entry are cleared here. A caller looping over the log must
  // therefore read the neighbour's link before the call and keep its own loop variables.
  if (sketch && sketch->undoPosition == entry) sketch->undoPosition = nullptr;
  if (sketch && sketch->redoPosition == entry) sketch->redoPosition = nullptr;
  ReleaseObjectHandle(OwnHandle(entry));
  std::free(Bytes(entry) - kOwnHandleBytes);
  return bytes;
}

// Frees an entry that was never committed: nothing of it has happened, so its records are not discarded.
void FreeUncommittedEntry(UndoEntry* entry) {
  // Also used for an entry whose records have been copied into a replacement: the handles inside
  // now belong to the copy, and discarding the records would release them under it.
  ReleaseObjectHandle(OwnHandle(entry));
  std::free(Bytes(entry) - kOwnHandleBytes);
}

// --- applying ---

// The records of an entry in entry order. On a failure the records applied before it are turned back, last
// first, so that the page is as it was.
ResultCode ApplyRecords(UndoEntry* entry, int undo) {
  // Records run in entry order for undo as well as redo; the order is reversed only between
  // entries and in the rollback below.
  uint32_t applied = 0;
  ResultCode result = kResultOk;
  for (uint8_t* record = FirstRecord(entry); TypeOf(Load32(record)) != kUndoEnd; record = NextRecord(record)) {
    uint32_t header = Load32(record);
    result = ApplyUndoRecord(undo, TypeOf(header), SizeOf(header), record + 4);
    if (result != kResultOk) break;
    ++applied;
  }
  if (result == kResultOk) return result;
  // If the third record fails, applied is 2: the first pass walks one step to record 1, the second
  // pass takes record 0, each in the opposite direction. Records can be followed only forwards, so
  // each pass starts again from the first.
  while (applied-- > 0) {
    uint8_t* record = FirstRecord(entry);
    for (uint32_t i = 0; i < applied; ++i) record = NextRecord(record);
    uint32_t header = Load32(record);
    ApplyUndoRecord(!undo, TypeOf(header), SizeOf(header), record + 4);
  }
  DeselectAll();
  return result;
}

}  // namespace

// --- entries ---

UndoEntry* NewUndoEntry(UndoLabel label, int recordCount, uint32_t payloadBytes, uint8_t** cursor) {
  // The cursor is null after every failure, so a caller that gave one can test either result. A
  // missing cursor fails too, since the records could not be written.
  if (cursor) *cursor = nullptr;
  if (recordCount < 0 || !cursor) return nullptr;
  uint64_t textBytes = 0;
  if (label.text) textBytes = (std::char_traits<char16_t>::length(label.text) + 1) * sizeof(char16_t);
  if (textBytes > kMaxRecordSize) return nullptr;
  // Computed in 64 bits so that large counts cannot wrap before the limit is tested. One list of
  // three objects needs 12 + 4 + 20 = 36 bytes: label record 16, list record 16, end record 4. The
  // caller must fill exactly the gap between cursor and end record.
  uint64_t size =
      uint64_t{payloadBytes} + 4 * uint64_t(recordCount) + kEntryFrameBytes + (label.text ? textBytes + 4 : 0);
  if (size > UINT32_MAX - kOwnHandleBytes) return nullptr;

  uint16_t genusCode = label.genusCode;
  if (genusCode == kUndoGenusFromSelection) {
    Sketch* sketch = CurrentSketch();
    genusCode = GenusCodeOf(
        sketch ? sketch->selectionHead : nullptr, [](GObj* o) { return o->nextSelected; }, 0);
  }
  // A label with its own text gets action index 0, which makes UndoMenuText look at the first
  // record for the text. The hidden bit is kept beside either kind of index.
  uint16_t index = label.text ? 0 : label.actionIndex;
  if (label.hidden) index |= kUndoHiddenBit;

  auto* raw = static_cast<uint8_t*>(EngineAlloc(kOwnHandleBytes + size, 0));
  if (!raw) return nullptr;
  uint8_t* block = raw + kOwnHandleBytes;
  ObjectHandle handle = NewObjectHandle(block);
  if (!handle) {
    std::free(raw);
    return nullptr;
  }
  Store32(raw, handle);
  Store32(block, Header(kUndoLabelRecord, kLabelPayloadBytes));
  Store32(block + kNextOffset, 0);
  Store32(block + kPreviousOffset, 0);
  Store16(block + kActionOffset, index);
  Store16(block + kGenusOffset, genusCode);
  uint8_t* at = block + kFirstRecordOffset;
  if (label.text) {
    // The text is copied in as the first record, terminator included, so the caller's string need
    // not outlive this call.
    Store32(at, Header(kUndoTextLabel, static_cast<uint32_t>(textBytes)));
    std::memcpy(at + 4, label.text, textBytes);
    at += 4 + textBytes;
  }
  Store32(block + size - 4, Header(kUndoEnd, 0));
  *cursor = at;
  return reinterpret_cast<UndoEntry*>(block);
}

// Takes over the entry in every case. With apply set the action has yet to happen and is carried
// out here as a redo; without it the action has already been done and the entry is only filed.
void CommitUndoEntry(UndoEntry* entry, int apply) {
  if (!entry) return;
  Sketch* sketch = CurrentSketch();
  if (!sketch) {
    // No page to keep it: the action stands (or never happens) without an entry.
    uint8_t* record = FirstRecord(entry);
    for (; TypeOf(Load32(record)) != kUndoEnd; record = NextRecord(record)) {
      uint32_t header = Load32(record);
      // Without a page the entry is dropped at once, on the side matching what happened: undone
      // when apply was asked for but cannot run, done when the action had already taken place.
      DiscardRecord(!apply, TypeOf(header), SizeOf(header), record + 4);
    }
    FreeUncommittedEntry(entry);
    return;
  }
  // A new step makes the undone entries unreachable, so they go first; only then is undoPosition
  // the last entry of the list, ready to be linked to.
  DiscardRedoSide(sketch);
  SetNext(entry, nullptr);
  SetPrevious(entry, sketch->undoPosition);
  if (sketch->undoPosition) SetNext(sketch->undoPosition, entry);
  if (apply) {
    // The entry is placed as the next one to redo, and ApplyUndoEntry moves the positions past it.
    // If a record fails, the positions stay, and the entry remains on the redo side.
    sketch->redoPosition = entry;
    ApplyUndoEntry(0);
  } else {
    SetUndoPosition(entry);
  }
  if (CurrentIsActive()) InteractionServices().MarkCommandsDirty(kUndoCategory);
}

// Writes exactly count words whatever the chain's length, with 0 for places past its end, so the
// record matches the size its header announces. The cursor is left behind the list for the next
// record.
void WriteUndoObjectList(GObj* chain, uint16_t type, uint8_t** cursor, uint32_t count) {
  uint8_t* at = *cursor;
  Store32(at, Header(type, 4 * count));
  at += 4;
  GObj* object = chain;
  for (uint32_t i = 0; i < count; ++i) {
    Store32(at, object ? object->handle : 0);
    at += 4;
    if (object) object = object->chainLink;
  }
  *cursor = at;
}

// The label's action index doubles as the record type here, once the hidden bit is taken off.
int RecordObjectsUndo(UndoLabel label, GObj* chain, int apply) {
  return RecordObjectsUndoOfType(label, label.actionIndex & ~kUndoHiddenBit, chain, apply);
}

int RecordObjectsUndoOfType(UndoLabel label, uint16_t type, GObj* chain, int apply) {
  uint32_t count = ChainLength(chain);
  // Resolved from the chain before NewUndoEntry sees the label, because that function would
  // replace the same marker by the genus of the current selection. An empty chain gets
  // kUndoNoGenus.
  if (label.genusCode == kUndoGenusFromSelection) {
    label.genusCode = GenusCodeOf(
        chain, [](GObj* o) { return o->chainLink; }, kUndoNoGenus);
  }
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry(label, 1, 4 * count, &cursor);
  if (!entry) return kResultOutOfMemory;
  WriteUndoObjectList(chain, type, &cursor, count);
  CommitUndoEntry(entry, apply);
  return kResultOk;
}

int RecordSingleObjectUndo(UndoLabel label, GObj* object, int apply) {
  if (!object) return kResultFailed;
  // Cuts off a chain left from earlier use, so that the record lists this one object.
  object->chainLink = nullptr;
  if (label.genusCode == kUndoGenusFromSelection) {
    label.genusCode = UndoGenusCode(object->genus, false);
  }
  return RecordObjectsUndo(label, object, apply);
}

namespace {

// One entry of count callback records under label.
int PushCallbackEntry(UndoLabel label, UndoCallbackFunction function, int apply, void* const* userData, int count) {
  // Returning here leaves the user data with the caller. Past this point it is taken over even on
  // failure, when the function is asked to discard it.
  if (!function || count <= 0 || !userData) return 0;
  uint8_t* cursor = nullptr;
  UndoEntry* entry = NewUndoEntry(label, count, 8 * uint32_t(count), &cursor);
  // Two handles per record: its user data (none for null) and the function.
  std::vector<ObjectHandle> handles(entry ? 2 * size_t(count) : 0, kNoHandle);
  // All handles are made before any record is written, so a failure midway has only handles to
  // give back. Each record gets its own function handle, because DiscardRecord releases both
  // handles of every callback record.
  bool made = entry != nullptr;
  for (int i = 0; made && i < count; ++i) {
    if (userData[i]) made = (handles[2 * i] = NewObjectHandle(userData[i])) != kNoHandle;
    if (made) made = (handles[2 * i + 1] = NewObjectHandle(reinterpret_cast<void*>(function))) != kNoHandle;
  }
  if (!made) {
    for (ObjectHandle handle : handles) ReleaseObjectHandle(handle);
    if (entry) FreeUncommittedEntry(entry);
    // With apply set the action never ran, so the user data is discarded as undone; otherwise the
    // action stands and it is discarded as done.
    for (int i = 0; i < count; ++i)
      function(userData[i], apply ? kUndoCallbackDiscardUndone : kUndoCallbackDiscardDone, nullptr);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    Store32(cursor, Header(kUndoCallback, 8));
    Store32(cursor + 4, handles[2 * i]);
    Store32(cursor + 8, handles[2 * i + 1]);
    cursor += 12;
  }
  CommitUndoEntry(entry, apply);
  return 1;
}

// Copies the data behind the header in one allocation, so the caller's buffer may go away. Once it
// is user data of an entry, UndoBlockCallback frees it when that entry is discarded.
UndoBlockHeader* NewUndoBlock(uint32_t size, const void* data, UndoBlockFunction function, uint16_t labelIndex) {
  auto* block = static_cast<UndoBlockHeader*>(EngineAlloc(sizeof(UndoBlockHeader) + size, 0));
  if (!block) return nullptr;
  block->function = function;
  block->labelIndex = labelIndex;
  if (size) std::memcpy(UndoBlockData(block), data, size);
  return block;
}

}  // namespace

int PushUndoCallback(UndoCallbackFunction function, int apply, void* userData) {
  return PushUndoCallbacks(function, apply, &userData, 1);
}

int PushUndoCallbacks(UndoCallbackFunction function, int apply, void* const* userData, int count) {
  // Index 0 without a text makes the menu ask the first callback to describe itself.
  return PushCallbackEntry({0, kUndoNoGenus, 0, nullptr}, function, apply, userData, count);
}

int PushNamedUndoCallback(UndoLabel label, UndoCallbackFunction function, int apply, void* userData) {
  void* const data[] = {userData};
  return PushCallbackEntry(label, function, apply, data, 1);
}

int PushUndoBlockCallback(uint32_t size, const void* data, UndoBlockFunction function, uint16_t labelIndex) {
  UndoBlockHeader* block = NewUndoBlock(size, data, function, labelIndex);
  // Applied at once: the block's function is called with 0 during this call, as for a redo, so the
  // caller must not have performed the action already.
  return block ? PushUndoCallback(UndoBlockCallback, 1, block) : 0;
}

int PushNamedUndoBlock(UndoLabel label, uint32_t size, const void* data, UndoBlockFunction function, int apply) {
  UndoBlockHeader* block = NewUndoBlock(size, data, function, label.actionIndex);
  void* const blocks[] = {block};
  return block ? PushCallbackEntry(label, UndoBlockCallback, apply, blocks, 1) : 0;
}

// Attaches a further action to the newest done entry without running it, so it must already have
// been carried out. It refuses while there are undone entries, or when no entry or function is
// given.
int AppendUndoBlockToLastEntry(uint32_t size, const void* data, UndoBlockFunction function) {
  Sketch* sketch = CurrentSketch();
  UndoEntry* old = sketch ? sketch->undoPosition : nullptr;
  if (!old || sketch->redoPosition || !function) return 0;
  uint8_t* end = FirstRecord(old);
  while (TypeOf(Load32(end)) != kUndoEnd) end = NextRecord(end);
  const auto kept = static_cast<uint32_t>(end - Bytes(old));
  UndoBlockHeader* block = NewUndoBlock(size, data, function, 0);
  // The copy needs everything before the old end record plus 16 bytes: a callback header, two
  // handles and a new end record.
  auto* raw = static_cast<uint8_t*>(EngineAlloc(kOwnHandleBytes + kept + 16, 0));
  const ObjectHandle blockHandle = block ? NewObjectHandle(block) : kNoHandle;
  const ObjectHandle callbackHandle =
      blockHandle ? NewObjectHandle(reinterpret_cast<void*>(&UndoBlockCallback)) : kNoHandle;
  const ObjectHandle entryHandle = raw && callbackHandle ? NewObjectHandle(raw + kOwnHandleBytes) : kNoHandle;
  // Each handle is made only if the previous one succeeded, so this single test covers all the
  // allocations. On failure the old entry is untouched, and the block is freed without its
  // function being called.
  if (!entryHandle) {
    for (ObjectHandle handle : {blockHandle, callbackHandle}) ReleaseObjectHandle(handle);
    std::free(raw);
    std::free(block);
    return 0;
  }
  // The same entry with one more record, a callback of the block, in front of its end record.
  Store32(raw, entryHandle);
  uint8_t* bytes = raw + kOwnHandleBytes;
  std::memcpy(bytes, Bytes(old), kept);
  Store32(bytes + kept, Header(kUndoCallback, 8));
  Store32(bytes + kept + 4, blockHandle);
  Store32(bytes + kept + 8, callbackHandle);
  Store32(bytes + kept + 12, Header(kUndoEnd, 0));
  auto* entry = reinterpret_cast<UndoEntry*>(bytes);
  // The copied previous link is still right, but the older neighbour names the old entry's handle
  // and must be pointed at the new one. The saved position moves along too, so extending the entry
  // doesn't by itself make the page count as modified.
  if (UndoEntry* previous = PreviousEntry(old)) SetNext(previous, entry);
  if (sketch->savedPosition == old) sketch->savedPosition = entry;
  sketch->undoPosition = entry;
  FreeUncommittedEntry(old);
  return 1;
}

namespace {

// The callback of a grouped entry; its user data is the oldest of the entries it holds, linked as in the log.
// An entry whose record fails is turned back whole (ApplyRecords); the others stand.
void GroupedEntriesCallback(void* data, int operation, UndoTemplateArgument*) {
  // The inner chain ends in null on both sides, because grouping cut the oldest entry's previous
  // link and the newest had no successor. The walks below depend on that to stay within the group.
  auto* first = static_cast<UndoEntry*>(data);
  if (!first) return;
  UndoEntry* last = first;
  while (UndoEntry* next = NextEntry(last)) last = next;
  switch (operation) {
    case kUndoCallbackUndo:
      for (UndoEntry* entry = last; entry; entry = PreviousEntry(entry)) ApplyRecords(entry, 1);
      break;
    case kUndoCallbackRedo:
      for (UndoEntry* entry = first; entry; entry = NextEntry(entry)) ApplyRecords(entry, 0);
      break;
    case kUndoCallbackDiscardUndone:
      // As the log drops its undone entries: the newest first.
      for (UndoEntry* entry = last; entry;) {
        // The neighbour is read before the entry is freed; the same holds for the forward walk
        // below.
        UndoEntry* before = PreviousEntry(entry);
        DisposeEntry(CurrentSketch(), entry, false);
        entry = before;
      }
      break;
    case kUndoCallbackDiscardDone:
      for (UndoEntry* entry = first; entry;) {
        UndoEntry* after = NextEntry(entry);
        DisposeEntry(CurrentSketch(), entry, true);
        entry = after;
      }
      break;
    default:
      break;
  }
}

}  // namespace

// A mark is a plain count, so it stays valid only while the entries below it remain in number:
// grouping or dropping some of them shifts what it refers to.
uint32_t UndoDepth() {
  Sketch* sketch = CurrentSketch();
  uint32_t depth = 0;
  for (UndoEntry* entry = sketch ? sketch->undoPosition : nullptr; entry; entry = PreviousEntry(entry)) ++depth;
  return depth;
}

int GroupUndoEntriesAfter(uint32_t depth, UndoLabel label) {
  Sketch* sketch = CurrentSketch();
  const uint32_t now = UndoDepth();
  if (!sketch || sketch->redoPosition || now <= depth) return 0;
  UndoEntry* newest = sketch->undoPosition;
  UndoEntry* first = newest;
  // With a depth of 2 and 5 entries now, i takes 3 and 4, so two steps back from the fifth entry
  // reach the third, the oldest recorded after the mark.
  for (uint32_t i = depth + 1; i < now; ++i) first = PreviousEntry(first);
  // A single entry can be renamed in place, since index and genus have fixed places in it. A text
  // needs a record of its own, so that case goes on to build a group even for one entry.
  if (first == newest && !label.text) {
    uint16_t index = label.actionIndex;
    if (label.hidden) index |= kUndoHiddenBit;
    Store16(Bytes(newest) + kActionOffset, index);
    Store16(Bytes(newest) + kGenusOffset, label.genusCode);
    if (CurrentIsActive()) InteractionServices().MarkCommandsDirty(kUndoCategory);
    return 1;
  }
  // Read before the first entry's previous link is cut below, after which the way back to the
  // older part of the log would be lost.
  UndoEntry* mark = PreviousEntry(first);
  uint8_t* cursor = nullptr;
  UndoEntry* group = NewUndoEntry(label, 1, 8, &cursor);
  const ObjectHandle data = group ? NewObjectHandle(first) : kNoHandle;
  const ObjectHandle function = data ? NewObjectHandle(reinterpret_cast<void*>(&GroupedEntriesCallback)) : kNoHandle;
  if (!function) {
    ReleaseObjectHandle(data);
    if (group) FreeUncommittedEntry(group);
    return 0;
  }
  Store32(cursor, Header(kUndoCallback, 8));
  Store32(cursor + 4, data);
  Store32(cursor + 8, function);
  // The grouped entries leave the log: the group stands in their place.
  SetPrevious(first, nullptr);
  SetPrevious(group, mark);
  SetNext(group, nullptr);
  if (mark) SetNext(mark, group);
  for (UndoEntry* entry = first; entry; entry = NextEntry(entry)) {
    // Undo and redo now pass over the inner entries in one step, so a saved position among them
    // can no longer be arrived at.
    if (sketch->savedPosition == entry) sketch->savedPosition = reinterpret_cast<UndoEntry*>(&gDiscardedSavedEntry);
  }
  sketch->undoPosition = group;
  if (CurrentIsActive()) InteractionServices().MarkCommandsDirty(kUndoCategory);
  return 1;
}

int GroupUndoEntriesUnderNewest(uint32_t depth) {
  Sketch* sketch = CurrentSketch();
  UndoEntry* newest = sketch ? sketch->undoPosition : nullptr;
  // For a depth of 2 at least 4 entries are needed: a single new entry already bears its own name.
  if (!newest || UndoDepth() <= depth + 1) return 0;
  const uint16_t index = Load16(Bytes(newest) + kActionOffset);
  UndoLabel label{static_cast<uint16_t>(index & ~kUndoHiddenBit), Load16(Bytes(newest) + kGenusOffset),
                  (index & kUndoHiddenBit) ? 1 : 0, nullptr};
  // The text the newest entry is named by lives in that entry, which the group keeps.
  uint8_t* record = FirstRecord(newest);
  if ((index & ~kUndoHiddenBit) == 0 && TypeOf(Load32(record)) == kUndoTextLabel)
    label.text = reinterpret_cast<const char16_t*>(record + 4);
  // The label text points into the newest entry. That entry stays allocated inside the group, and
  // NewUndoEntry makes its own copy of the text.
  return GroupUndoEntriesAfter(depth, label);
}

// Adapts the callback operations to a block function, which sees only its data and a flag, 1 for
// undo and 0 for redo. Both discard operations free the block, so the block function never has to.
void UndoBlockCallback(void* block, int operation, UndoTemplateArgument* out) {
  auto* header = static_cast<UndoBlockHeader*>(block);
  switch (operation) {
    case kUndoCallbackDiscardUndone:
    case kUndoCallbackDiscardDone:
      std::free(block);
      break;
    case kUndoCallbackUndo:
    case kUndoCallbackRedo:
      if (header->function) header->function(UndoBlockData(header), operation == kUndoCallbackUndo ? 1 : 0);
      break;
    case kUndoCallbackDescribe:
      if (out) *out = {1, static_cast<uintptr_t>(kUndoNameGroup), header->labelIndex};
      break;
    default:
      break;
  }
}

// --- applying ---

ResultCode ApplyUndoEntry(int undo) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  UndoEntry* entry = undo ? sketch->undoPosition : sketch->redoPosition;
  // The old selection goes before the records run, because several record types select the objects
  // they bring back or show, and that becomes the new selection.
  DeselectAll();
  if (!entry) return kResultFailed;
  ResultCode result = ApplyRecords(entry, undo);
  if (CurrentIsActive()) InteractionServices().MarkCommandsDirty(kUndoCategory);
  // The positions move only after all records succeeded. After a failure ApplyRecords has turned
  // the page back, and the same entry is still next in line.
  if (result != kResultOk) {
    if (IsFailure(result)) ShowAlert(result, 0);
    return result;
  }
  if (undo) {
    // The undone entry becomes the oldest undone one, and its predecessor the newest done one, so
    // the two positions stay neighbours in the list.
    sketch->redoPosition = entry;
    SetUndoPosition(PreviousEntry(entry));
  } else {
    SetUndoPosition(entry);
    sketch->redoPosition = NextEntry(entry);
  }
  return kResultOk;
}

ResultCode ApplyUndoRecord(int undo, uint32_t type, uint32_t size, uint8_t* payload) {
  uint32_t n = size / 4;
  switch (type) {
    case kUndoConstruct:
      if (undo) {
        // The mode belongs to the record type, 2 for constructions and 1 for deletions.
        // ReinsertListed gets the same number, so that its rollback removes objects the way this
        // record's other direction would.
        RemoveListed(payload, n, 2, true);
        return kResultOk;
      }
      return ReinsertListed(payload, n, 2);
    case kUndoDelete:
      if (undo) return ReinsertListed(payload, n, 1);
      RemoveListed(payload, n, 1, false);
      return kResultOk;
    case kUndoHide:
    case kUndoShow:
      // Undoing a hide and redoing a show both make this true and show the objects; redoing a hide
      // and undoing a show make it false and hide them.
      if ((type == kUndoHide) == (undo != 0)) {
        ShowListed(payload, n);
      } else {
        HideListed(payload, n);
      }
      return kResultOk;
    case kUndoRescaleCoordinates:
    case kUndoAnimate:
      ExchangeSnapshot(payload, size);
      return kResultOk;
    case kUndoAddSelection:
      SelectListed(payload, n);
      return kResultOk;
    case kUndoCallback:
      CallCallback(payload, undo ? kUndoCallbackUndo : kUndoCallbackRedo, nullptr);
      return kResultOk;
    case kUndoPreviousSelection:
      if (undo) {
        DeselectAll();
        SelectListed(payload, n);
      }
      return kResultOk;
    // These either describe the entry or were consumed by ExchangeSnapshot from the list record in
    // front of them, so reaching them in the walk is a success with nothing to do.
    case kUndoGeometryBlock:
    case kUndoDataWords:
    case kUndoParameterValues:
    case kUndoEnd:
    case kUndoLabelRecord:
    case kUndoTextLabel:
      return kResultOk;
    default:
      // A type without a registered Apply counts as applied, so the rest of its entry still runs.
      if (type < kRecordTypeCount && gRecordOps[type].Apply) return gRecordOps[type].Apply(undo, type, size, payload);
      return kResultOk;
  }
}

UndoEntry* GetUndoEntry(int undo, ResultCode* result) {
  Sketch* sketch = CurrentSketch();
  UndoEntry* entry = sketch ? (undo ? sketch->undoPosition : sketch->redoPosition) : nullptr;
  if (result) *result = entry ? kResultOk : kResultFailed;
  return entry;
}

void SetUndoPosition(UndoEntry* entry) {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return;
  // The modified state changes only on leaving or reaching the saved position, so both the old and
  // the new position are compared before the assignment.
  if (sketch->undoPosition == sketch->savedPosition || entry == sketch->savedPosition) {
    InteractionServices().MarkCommandsDirty(kModifiedCategory);
  }
  sketch->undoPosition = entry;
}

ResultCode UndoRedoCommand(uint32_t parameter) {
  MotionServices().StopOtherActivities(kKeepActivitiesMask);
  Sketch* sketch = CurrentSketch();
  if (!sketch) return kResultFailed;
  int undo = (parameter & kUndoRedoForward) ? 0 : 1;
  // While a text editor is open the command goes to the editor's own undo state, and the sketch's
  // log isn't touched.
  if (sketch->textEditor && Services().SwapEditorUndoState) {
    Services().SwapEditorUndoState(sketch, undo);
    return kResultOk;
  }
  bool all = (parameter & kUndoRedoAll) != 0;
  for (;;) {
    TimeStamp due = 0;
    GetTimeStamp(&due);
    // The time is taken before the step, so its own work counts: a step of 30 milliseconds is
    // followed by about 20 of waiting, and one longer than 50 by none.
    AddMilliseconds(&due, kStepMilliseconds);
    ResultCode result = ApplyUndoEntry(undo);
    bool more = undo ? sketch->undoPosition != nullptr : sketch->redoPosition != nullptr;
    if (!all || result != kResultOk || !more) return result;
    // Between the steps of a run the selection left by the records is cleared before redrawing.
    // The last step returns above and keeps its selection.
    DeselectAll();
    if (!RectIsEmpty(sketch->dirtyRect) && Services().RedrawSketchViews) Services().RedrawSketchViews(sketch);
    while (!TimeStampReached(due)) {
    }
    if (Host().CheckUserInterrupt(kEscapeKey)) return result;
  }
}

// --- discarding ---

uint32_t DiscardRedoSide(Sketch* sketch) {
  if (!sketch || !sketch->redoPosition) return 0;
  // Discard callbacks may refer to the current sketch, so the sketch being emptied is made current
  // for the duration.
  CurrentSketchScope current(sketch);
  UndoEntry* newest = sketch->redoPosition;
  while (UndoEntry* next = NextEntry(newest)) newest = next;
  UndoEntry* stop = sketch->undoPosition;
  uint32_t bytes = 0;
  // Goes back from the newest undone entry and stops at the newest done one, which stays. Its next
  // link is cleared afterwards, as it would name a released handle.
  for (UndoEntry* entry = newest; entry && entry != stop;) {
    UndoEntry* before = PreviousEntry(entry);
    bytes += DisposeEntry(sketch, entry, false);
    entry = before;
  }
  if (stop) SetNext(stop, nullptr);
  sketch->redoPosition = nullptr;
  return bytes;
}

// Detaches the undone entries so that steps recorded meanwhile don't discard them. Until
// RestoreRedoSide is called with the result nothing in the sketch refers to them, so each result
// with entries must be handed back once.
RedoSideAside SetRedoSideAside() {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !sketch->redoPosition) return {};
  const RedoSideAside aside{sketch, sketch->undoPosition, sketch->redoPosition};
  if (sketch->undoPosition) SetNext(sketch->undoPosition, nullptr);
  SetPrevious(aside.first, nullptr);
  sketch->redoPosition = nullptr;
  return aside;
}

void RestoreRedoSide(const RedoSideAside& aside) {
  Sketch* sketch = aside.sketch;
  if (!sketch || !aside.first) return;
  // Relinking is possible only if the log stands where it stood: the undone entries start from the
  // state after that very undo position.
  if (sketch->undoPosition == aside.undoPosition && !sketch->redoPosition) {
    SetPrevious(aside.first, aside.undoPosition);
    if (aside.undoPosition) SetNext(aside.undoPosition, aside.first);
    sketch->redoPosition = aside.first;
  } else {
    // The log moved on meanwhile: the entries set aside are dropped as a new step drops the undone ones.
    CurrentSketchScope current(sketch);
    UndoEntry* newest = aside.first;
    while (UndoEntry* next = NextEntry(newest)) newest = next;
    for (UndoEntry* entry = newest; entry;) {
      UndoEntry* before = PreviousEntry(entry);
      DisposeEntry(sketch, entry, false);
      entry = before;
    }
  }
  // The sketch set aside need not be the current one, so it is compared with the active sketch
  // directly.
  if (sketch == ActiveSketch()) InteractionServices().MarkCommandsDirty(kUndoCategory);
}

uint32_t DiscardUndoLog() {
  Sketch* sketch = CurrentSketch();
  if (!sketch) return 0;
  // Undone entries are dropped first, newest first, and the done ones then from the oldest on, so
  // each record is discarded on the side it really stands on.
  uint32_t bytes = DiscardRedoSide(sketch);
  UndoEntry* oldest = sketch->undoPosition;
  while (oldest && PreviousEntry(oldest)) oldest = PreviousEntry(oldest);
  for (UndoEntry* entry = oldest; entry;) {
    UndoEntry* next = NextEntry(entry);
    bytes += DisposeEntry(sketch, entry, true);
    entry = next;
  }
  // DisposeEntry has already cleared the position if there were entries; this call still lets the
  // modified state be updated when the saved position is the empty log.
  SetUndoPosition(nullptr);
  return bytes;
}

// --- menu ---

void UndoMenuText(char16_t* buffer, int command) {
  if (!buffer) return;
  // The buffer is both template and result, so the template is copied before the expansion
  // overwrites it. The buffer must have room for 256 characters.
  std::u16string source(buffer, std::char_traits<char16_t>::length(buffer));
  // An argument left unset names nothing: an empty text.
  UndoTemplateArgument arguments[3] = {
      {kEmptyTextArgument, 0, 0}, {kEmptyTextArgument, 0, 0}, {kEmptyTextArgument, 0, 0}};
  Sketch* sketch = CurrentSketch();
  UndoEntry* entry = sketch ? (command == kUndoCommand ? sketch->undoPosition : sketch->redoPosition) : nullptr;
  if (entry) {
    uint16_t index = Load16(Bytes(entry) + kActionOffset);
    uint16_t genusCode = Load16(Bytes(entry) + kGenusOffset);
    uint16_t action = index & ~kUndoHiddenBit;
    if (action != 0) {
      arguments[0] = {1, static_cast<uintptr_t>(kUndoNameGroup), action};
      if (index & kUndoHiddenBit) arguments[1] = {1, static_cast<uintptr_t>(kUndoNameGroup), 0};
      // The genus code holds the plural in its lowest bit: code 7 selects string group 7 / 2 + 1 =
      // 4 and its entry 1.
      if (genusCode != kUndoNoGenus) arguments[2] = {2, static_cast<uintptr_t>(genusCode / 2 + 1), genusCode & 1u};
    } else {
      uint8_t* record = FirstRecord(entry);
      uint32_t type = TypeOf(Load32(record));
      if (type == kUndoTextLabel) {
        // The argument points straight into the entry, which is enough because the expansion below
        // finishes before the entry can change.
        arguments[0] = {6, reinterpret_cast<uintptr_t>(record + 4), 0};
      } else if (type == kUndoCallback) {
        CallCallback(record + 4, kUndoCallbackDescribe, &arguments[0]);
      }
    }
  }
  TextServices().ExpandTemplate(buffer, arguments, source.c_str(), 3, kMenuTextLength + 1);
}

// --- registration ---

void RegisterUndoRecordOps(uint32_t type, const UndoRecordOps& ops) {
  // Replaces the whole set of operations for the type. For types that ApplyUndoRecord or
  // DiscardRecord handles itself, the matching operation given here isn't consulted.
  if (type < kRecordTypeCount) gRecordOps[type] = ops;
}

UndoRecordOps UndoRecordOpsOf(uint32_t type) { return type < kRecordTypeCount ? gRecordOps[type] : UndoRecordOps{}; }

// For callers that fill payloads themselves: the size excludes the header and must fit in 24 bits,
// and the cursor ends up at the first payload byte. These headers are what the recordCount given
// to NewUndoEntry pays for.
void WriteUndoRecordHeader(uint32_t type, uint32_t size, uint8_t** cursor) {
  Store32(*cursor, Header(type, size));
  *cursor += 4;
}

UndoServices InstallUndoServices(const UndoServices& services) { return gServices.Install(services); }

const UndoServices& InstalledUndoServices() { return gServices.Given(); }
