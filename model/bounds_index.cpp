#include "model/bounds_index.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/class_table.h"
#include "model/gobj.h"
#include "model/object_list.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "platform/memory_ahead.h"

namespace {

// Cells of 64 by 64 sketch units; an object that would fill more cells than this is kept apart and looked
// at by every query.
constexpr int kCellShift = 6;
constexpr int kCellsPerSide = 65536 >> kCellShift;
constexpr uint32_t kMostCellsPerObject = 64;
// The least room for entries that is faulted in ahead when it is fresh.
constexpr size_t kEntriesFaultedInFrom = size_t{1} << 20;

// The build asks memory for the object this many steps further along a ring than the one it reads.
constexpr uintptr_t kGuessAhead = 8;

// Every sketch keeps an index unless a test or benchmark asks for the walking paint.
uint32_t gMinimumObjects = 0;

int CellOf(int16_t coordinate) { return (int32_t(coordinate) + 32768) >> kCellShift; }

struct CellSpan {
  int left, top, right, bottom;
  uint32_t Count() const { return uint32_t(right - left + 1) * uint32_t(bottom - top + 1); }
};

CellSpan SpanOf(const Rect16& r) { return {CellOf(r.left), CellOf(r.top), CellOf(r.right), CellOf(r.bottom)}; }

uint32_t CellKey(int x, int y) { return uint32_t(y) * kCellsPerSide + uint32_t(x); }

// Compared as one word: the four edges fill the rectangle's bytes.
bool SameRect(const Rect16& a, const Rect16& b) {
  static_assert(sizeof(Rect16) == sizeof(uint64_t), "a rectangle is four 16-bit edges");
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Whether the union stays right when the rectangle old joined into it gives way to fresh (null: none) without
// looking at the others: on each side of the union that old reaches, fresh reaches as far.
bool UnionHoldsAfter(const Rect16& old, const Rect16* fresh, const Rect16& u) {
  return (old.left > u.left || (fresh && fresh->left <= u.left)) &&
         (old.top > u.top || (fresh && fresh->top <= u.top)) &&
         (old.right < u.right || (fresh && fresh->right >= u.right)) &&
         (old.bottom < u.bottom || (fresh && fresh->bottom >= u.bottom));
}

// Entries are made layer by layer and in ring order within a layer, and are never reordered: the order of
// their slots is the order of their places.
struct Entry {
  GObj* object;
  Rect16 test;  // bounds and label
  uint8_t layer;
  bool drawable;
  bool wide;        // kept apart from the cells
  bool placed;      // in the cells or among the wide ones
  bool noted;       // among the pending entries
  bool ownContent;  // the content rectangle differs from the tested one and is kept apart
};
static_assert(sizeof(Entry) == 24, "an entry is three words");

// The slots of the indexed objects by address, in open addressing with linear probing. Objects are only
// ever added (building again starts afresh), so nothing is taken out; unlike a map of nodes it takes no
// allocation per object, which on a large page's first paint weighs most in building the index.
class SlotTable {
 public:
  void Clear() {
    std::fill(keys_.begin(), keys_.end(), nullptr);
    count_ = 0;
  }
  void Reserve(size_t count) {
    if (2 * count > keys_.size()) Rehash(count);
  }
  // Keeps the slot an object already has.
  void Insert(const GObj* object, uint32_t slot) {
    if (!object) return;
    if (2 * (count_ + 1) > keys_.size()) Rehash(count_ + 1);
    size_t i = Home(object);
    for (; keys_[i]; i = (i + 1) & (keys_.size() - 1))
      if (keys_[i] == object) return;
    keys_[i] = object;
    slots_[i] = slot;
    ++count_;
  }
  const uint32_t* Find(const GObj* object) const {
    if (!object || keys_.empty()) return nullptr;
    for (size_t i = Home(object); keys_[i]; i = (i + 1) & (keys_.size() - 1))
      if (keys_[i] == object) return &slots_[i];
    return nullptr;
  }

 private:
  size_t Home(const GObj* object) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // Room for at least twice count and twice what the table holds, in a power of two.
  void Rehash(size_t count) {
    count = std::max(count, count_);
    int bits = 4;
    while ((size_t{1} << bits) < 2 * count) ++bits;
    std::vector<const GObj*> keys(size_t{1} << bits, nullptr);
    std::vector<uint32_t> slots(keys.size(), 0);
    keys.swap(keys_);
    slots.swap(slots_);
    shift_ = 64 - bits;
    count_ = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i]) Insert(keys[i], slots[i]);
  }

  std::vector<const GObj*> keys_;
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
  int shift_ = 64;
};

}  // namespace

struct BoundsIndex {
  bool rebuild = true;
  bool kept = false;   // entries are kept (the sketch is large enough)
  bool built = false;  // entries have been kept once
  uint32_t minimumObjects = 0;
  GObj* heads[kDrawLayerCount] = {};
  std::vector<Entry> entries;
  // The content rectangles (the content and label) of the entries whose content differs from their tested
  // rectangle, which only an unbounded object's can, by slot.
  std::unordered_map<uint32_t, Rect16> contents;
  // The slots by address, filled from the entries on the first look-up after a build (a paint that only
  // draws never looks one up): slotsTabled entries are in it.
  SlotTable slotOf;
  size_t slotsTabled = 0;
  std::unordered_map<uint32_t, std::vector<uint32_t>> cells;
  std::vector<uint32_t> wide;
  std::vector<uint32_t> pending;  // entries to read again, each once
  Rect16 content = kEmptyRect16;
  bool contentStale = false;
  bool reading = false;  // reading the objects, which may measure their labels
  // One bit per entry: those a collection has looked at, clear between collections.
  std::vector<uint64_t> looked;
  uint32_t lookedAt = 0;
};

namespace {

// What reading objects' entries looks up once for a pass over them: the label operation (null when none is
// installed, and no object has a label rectangle) and the classes whose content is their visible part.
class ObjectReader {
 public:
  ObjectReader() : getLabelRect_(InstalledTextServiceOps().GetLabelRect ? TextServices().GetLabelRect : nullptr) {
    for (uint32_t c = 0; c < uint32_t(kGObjClassCount); ++c) unbounded_[c] = GObjClassOf(c).IsUnbounded != 0;
  }
  // Whether the object is drawable; its tested rectangle and content rectangle in *test and *content.
  bool Read(const GObj* object, Rect16* test, Rect16* content) const {
    const bool drawable = object->defined && object->hiddenState == kShown;
    Rect16 bounds = object->bounds;
    const uint32_t classIndex = object->classIndex;
    *content = classIndex < uint32_t(kGObjClassCount) && unbounded_[classIndex] ? object->visibleBounds : bounds;
    Rect16 label;
    if (getLabelRect_ && getLabelRect_(object, &label)) {
      RectUnion(bounds, label);
      RectUnion(*content, label);
    }
    *test = bounds;
    return drawable;
  }

 private:
  int (*getLabelRect_)(const GObj*, Rect16*);
  bool unbounded_[kGObjClassCount];
};

// Asks memory for the lines of an object's record that reading its entry and walking its ring read, from
// the line where its label record ends (the label's flags, then its size and place) to its definedness
// (objects start on a line: model/gobj.h). The address is a guess that may name no object, which only costs
// a useless fetch: a prefetch never faults.
void FetchGuessed(uintptr_t address) {
  constexpr size_t kFirst = (offsetof(GObj, label) + sizeof(LabelTextRecord) - 1) / 64 * 64;
  constexpr size_t kEnd = offsetof(GObj, defined) + sizeof(int32_t);
  for (size_t offset = kFirst; offset < kEnd; offset += 64)
    __builtin_prefetch(reinterpret_cast<const char*>(address + offset));
}

// Asks memory for the objects of a ring ahead of a walk along it. Each object's address comes from the one
// before it, so the walk alone asks for one object at a time; but objects made in turn lie in turn, and a
// ring mostly runs through them at one distance apart (a ring of objects made in turn runs from the last
// made, and the objects of other rings made between them lie between the same way). Along a run of steps of
// one distance the object kGuessAhead steps on is asked for at each step. Where a step breaks the run (the
// objects go on in another block of memory) and where a run starts, the objects up to kGuessAhead steps on
// are asked for at once, so that the walk does not wait for each of them in turn.
class RingFetcher {
 public:
  void Step(const GObj* object) {
    const auto at = reinterpret_cast<uintptr_t>(object);
    if (last_) {
      const uintptr_t step = at - last_;
      if (step == stride_) {
        FetchGuessed(at + kGuessAhead * stride_);
      } else if (stride_ && previous_ == stride_) {
        FetchRun(at, stride_);
      } else if (step == previous_) {
        stride_ = step;
        FetchRun(at, stride_);
      } else {
        FetchGuessed(at + kGuessAhead * step);
      }
      previous_ = step;
    }
    last_ = at;
  }

 private:
  static void FetchRun(uintptr_t at, uintptr_t stride) {
    for (uintptr_t steps = 1; steps <= kGuessAhead; ++steps) FetchGuessed(at + steps * stride);
  }

  uintptr_t last_ = 0;      // the object before, none at first
  uintptr_t previous_ = 0;  // the step to it
  uintptr_t stride_ = 0;    // the distance of the last run, none before one
};

Rect16 ContentOf(const BoundsIndex& index, uint32_t slot) {
  const Entry& entry = index.entries[slot];
  return entry.ownContent ? index.contents.at(slot) : entry.test;
}

void KeepContent(BoundsIndex* index, uint32_t slot, const Rect16& content) {
  Entry& entry = index->entries[slot];
  const bool own = !SameRect(content, entry.test);
  if (own)
    index->contents[slot] = content;
  else if (entry.ownContent)
    index->contents.erase(slot);
  entry.ownContent = own;
}

// The cell a run of placings last put a slot in: objects next to each other in a ring mostly lie in the same
// cells, which are then not looked up again. A cell's slots stay where they are while cells are added, so
// the cursor holds until one is taken out.
struct CellCursor {
  uint32_t key = UINT32_MAX;
  std::vector<uint32_t>* slots = nullptr;
};

// Puts the slot of an entry in more than one cell or in a cell other than the cursor's.
[[gnu::noinline]] void PlaceInCells(BoundsIndex* index, uint32_t slot, const CellSpan& span, CellCursor* cursor) {
  Entry& entry = index->entries[slot];
  entry.wide = span.Count() > kMostCellsPerObject;
  if (entry.wide) {
    index->wide.push_back(slot);
    return;
  }
  for (int y = span.top; y <= span.bottom; ++y) {
    for (int x = span.left; x <= span.right; ++x) {
      const uint32_t key = CellKey(x, y);
      if (key != cursor->key) *cursor = {key, &index->cells[key]};
      cursor->slots->push_back(slot);
    }
  }
}

inline void Place(BoundsIndex* index, uint32_t slot, CellCursor* cursor) {
  Entry& entry = index->entries[slot];
  entry.placed = entry.drawable && !RectIsEmpty(entry.test);
  if (!entry.placed) return;
  const CellSpan span = SpanOf(entry.test);
  // Most objects lie in one cell, and mostly in the one the object before was put in.
  if (span.left == span.right && span.top == span.bottom && CellKey(span.left, span.top) == cursor->key) {
    entry.wide = false;
    cursor->slots->push_back(slot);
    return;
  }
  PlaceInCells(index, slot, span, cursor);
}

void TakeOut(std::vector<uint32_t>& slots, uint32_t slot) {
  auto at = std::find(slots.begin(), slots.end(), slot);
  if (at == slots.end()) return;
  *at = slots.back();
  slots.pop_back();
}

void Unplace(BoundsIndex* index, uint32_t slot) {
  Entry& entry = index->entries[slot];
  if (!entry.placed) return;
  entry.placed = false;
  if (entry.wide) {
    TakeOut(index->wide, slot);
    return;
  }
  CellSpan span = SpanOf(entry.test);
  for (int y = span.top; y <= span.bottom; ++y) {
    for (int x = span.left; x <= span.right; ++x) {
      auto cell = index->cells.find(CellKey(x, y));
      if (cell == index->cells.end()) continue;
      TakeOut(cell->second, slot);
      if (cell->second.empty()) index->cells.erase(cell);
    }
  }
}

// The slot of an entry's object; null when the index holds none for it.
const uint32_t* SlotOf(BoundsIndex* index, const GObj* object) {
  if (index->slotsTabled < index->entries.size()) {
    index->slotOf.Reserve(index->entries.size());
    for (size_t slot = index->slotsTabled; slot < index->entries.size(); ++slot)
      index->slotOf.Insert(index->entries[slot].object, uint32_t(slot));
    index->slotsTabled = index->entries.size();
  }
  return index->slotOf.Find(object);
}

void Clear(BoundsIndex* index) {
  index->entries.clear();
  index->contents.clear();
  index->slotOf.Clear();
  index->slotsTabled = 0;
  index->looked.clear();
  index->cells.clear();
  index->wide.clear();
  index->pending.clear();
  index->content = kEmptyRect16;
  index->contentStale = false;
  index->kept = false;
}

void Rebuild(BoundsIndex* index, Sketch* sketch) {
  Clear(index);
  index->rebuild = false;
  index->minimumObjects = gMinimumObjects;
  std::copy(sketch->ringHeads, sketch->ringHeads + kDrawLayerCount, index->heads);
  // The rings' objects are counted as they join and leave; the index leaves layer 0 out, whose few objects
  // are counted off by a walk of their ring (a large page is not walked twice).
  uint32_t count = sketch->ringObjects;
  GObj* const layerZero = sketch->ringHeads[0];
  for (GObj* o = layerZero; o && o != kGObjUnlinked && count > 0;) {
    --count;
    o = o->ringNext;
    if (o == layerZero) break;
  }
  if (count < gMinimumObjects) return;
  index->kept = true;
  index->built = true;
  index->reading = true;
  // Fresh room for a large page's entries is faulted in ahead of them.
  ReserveFaultedInAhead(index->entries, count, kEntriesFaultedInFrom);
  const ObjectReader reader;
  CellCursor cursor;
  Rect16 contentBounds = kEmptyRect16;
  for (int layer = 1; layer < kDrawLayerCount; ++layer) {
    GObj* head = sketch->ringHeads[layer];
    RingFetcher fetcher;
    for (GObj* o = head; o && o != kGObjUnlinked;) {
      fetcher.Step(o);
      const auto slot = uint32_t(index->entries.size());
      Rect16 test, content;
      const bool drawable = reader.Read(o, &test, &content);
      index->entries.push_back({.object = o,
                                .test = test,
                                .layer = uint8_t(layer),
                                .drawable = drawable,
                                .wide = false,
                                .placed = false,
                                .noted = false,
                                .ownContent = false});
      KeepContent(index, slot, content);
      Place(index, slot, &cursor);
      if (drawable) RectUnion(contentBounds, content);
      o = o->ringNext;
      if (o == head) break;
    }
  }
  index->content = contentBounds;
  index->reading = false;
  index->looked.assign((index->entries.size() + 63) / 64, 0);
}

void Refresh(BoundsIndex* index, uint32_t slot, const ObjectReader& reader) {
  Entry& entry = index->entries[slot];
  Entry fresh = entry;
  Rect16 freshContent;
  fresh.drawable = reader.Read(entry.object, &fresh.test, &freshContent);
  const Rect16 content = ContentOf(*index, slot);
  if (fresh.drawable == entry.drawable && SameRect(fresh.test, entry.test) && SameRect(freshContent, content)) return;
  const bool contentChanges = fresh.drawable != entry.drawable || !SameRect(freshContent, content);
  const bool joinsFresh = fresh.drawable && !RectIsEmpty(freshContent);
  if (contentChanges && entry.drawable && !RectIsEmpty(content) &&
      !UnionHoldsAfter(content, joinsFresh ? &freshContent : nullptr, index->content))
    index->contentStale = true;
  Unplace(index, slot);
  entry.drawable = fresh.drawable;
  entry.test = fresh.test;
  KeepContent(index, slot, freshContent);
  CellCursor cursor;
  Place(index, slot, &cursor);
  if (entry.drawable) RectUnion(index->content, freshContent);
}

// The indexes by sketch, and the last one asked for: notices come in runs for one sketch.
std::unordered_map<const Sketch*, std::unique_ptr<BoundsIndex>> gIndexes;
const Sketch* gLastSketch = nullptr;
BoundsIndex* gLastIndex = nullptr;

BoundsIndex* IndexOf(const Sketch* sketch) {
  if (!sketch) return nullptr;
  if (sketch != gLastSketch) {
    auto found = gIndexes.find(sketch);
    gLastSketch = sketch;
    gLastIndex = found == gIndexes.end() ? nullptr : found->second.get();
  }
  return gLastIndex;
}

BoundsIndex* IndexOfCurrent() { return IndexOf(CurrentSketch()); }

// Notes the object's change in the index when the index holds it; false when it does not (the object is
// of another sketch or not yet indexed, or the index is built again at its next use anyway).
bool NoteIn(BoundsIndex* index, const GObj* object) {
  if (!index->kept || index->rebuild) return false;
  const uint32_t* slot = SlotOf(index, object);
  if (!slot) return false;
  // A label measured while the index reads its object: what the index reads is already the latest.
  if (index->reading) return true;
  Entry& entry = index->entries[*slot];
  if (entry.noted) return true;
  // Past half the entries noted, building again costs less than reading them one by one.
  if (2 * (index->pending.size() + 1) > index->entries.size()) {
    index->rebuild = true;
    index->pending.clear();
    return true;
  }
  entry.noted = true;
  index->pending.push_back(*slot);
  return true;
}

static_assert(kDrawLayerCount == 12, "the collecting functions list the layers in an array of 12");

}  // namespace

namespace bounds_index_detail {
bool gAnyIndex = false;
}

void NoteBoundsChangedInIndexes(const GObj* object, BoundsIndex* first) {
  if (!object || gIndexes.empty()) return;
  // The given index first (the current sketch's when none is given), where notices come in runs; an object
  // of another sketch (a page recomputed while another one is in front) is noted in its own sketch's index.
  if (!first) first = IndexOfCurrent();
  if (first && NoteIn(first, object)) return;
  for (auto& [sketch, index] : gIndexes)
    if (index.get() != first && NoteIn(index.get(), object)) return;
}

BoundsIndex* BoundsIndexOf(const Sketch* sketch) { return IndexOf(sketch); }

void NoteLayerRingsChanged(Sketch* sketch) {
  if (BoundsIndex* index = IndexOf(sketch)) index->rebuild = true;
}

void DestroyBoundsIndex(Sketch* sketch) {
  if (!sketch) return;
  gIndexes.erase(sketch);
  bounds_index_detail::gAnyIndex = !gIndexes.empty();
  if (sketch == gLastSketch) {
    gLastSketch = nullptr;
    gLastIndex = nullptr;
  }
}

BoundsIndex* PreparedBoundsIndexOnceBuilt(Sketch* sketch) {
  const BoundsIndex* index = IndexOf(sketch);
  return index && index->built ? PreparedBoundsIndex(sketch) : nullptr;
}

BoundsIndex* PreparedBoundsIndex(Sketch* sketch) {
  if (!sketch) return nullptr;
  BoundsIndex* index = IndexOf(sketch);
  if (!index) {
    index = (gIndexes[sketch] = std::make_unique<BoundsIndex>()).get();
    bounds_index_detail::gAnyIndex = true;
    gLastSketch = sketch;
    gLastIndex = index;
  }
  if (!std::equal(sketch->ringHeads, sketch->ringHeads + kDrawLayerCount, index->heads) ||
      index->minimumObjects != gMinimumObjects)
    index->rebuild = true;
  if (index->rebuild) Rebuild(index, sketch);
  if (!index->kept) return nullptr;
  index->reading = true;
  if (!index->pending.empty()) {
    const ObjectReader reader;
    for (uint32_t slot : index->pending) {
      index->entries[slot].noted = false;
      Refresh(index, slot, reader);
    }
  }
  index->reading = false;
  index->pending.clear();
  if (index->contentStale) {
    index->content = kEmptyRect16;
    for (uint32_t slot = 0; slot < index->entries.size(); ++slot)
      if (index->entries[slot].drawable) RectUnion(index->content, ContentOf(*index, slot));
    index->contentStale = false;
  }
  return index;
}

void CollectObjectsMeeting(BoundsIndex* index, const Rect16& r, std::vector<GObj*> (&out)[kDrawLayerCount]) {
  for (auto& layer : out) layer.clear();
  if (!index) return;
  index->lookedAt = 0;
  if (RectIsEmpty(r)) return;
  // The entries the cells name are marked once each, in a bit per entry; a walk over the marks then meets
  // them in slot order, which is their drawing order, and clears the marks again.
  uint64_t* looked = index->looked.data();
  size_t firstWord = index->looked.size(), endWord = 0;
  auto look = [&](uint32_t slot) {
    const size_t word = slot / 64;
    const uint64_t bit = uint64_t{1} << (slot % 64);
    if (looked[word] & bit) return;
    looked[word] |= bit;
    ++index->lookedAt;
    firstWord = std::min(firstWord, word);
    endWord = std::max(endWord, word + 1);
  };
  CellSpan span = SpanOf(r);
  if (span.Count() > index->cells.size()) {
    for (const auto& [key, slots] : index->cells) {
      int x = int(key % kCellsPerSide), y = int(key / kCellsPerSide);
      if (x < span.left || x > span.right || y < span.top || y > span.bottom) continue;
      for (uint32_t slot : slots) look(slot);
    }
  } else {
    for (int y = span.top; y <= span.bottom; ++y) {
      for (int x = span.left; x <= span.right; ++x) {
        auto cell = index->cells.find(CellKey(x, y));
        if (cell != index->cells.end())
          for (uint32_t slot : cell->second) look(slot);
      }
    }
  }
  for (uint32_t slot : index->wide) look(slot);
  // The marks of the entries that do not meet r are cleared while the others are counted by layer, so
  // that each layer's list is made once at its size.
  size_t counts[kDrawLayerCount] = {};
  for (size_t word = firstWord; word < endWord; ++word) {
    for (uint64_t bits = looked[word]; bits; bits &= bits - 1) {
      const uint64_t bit = bits & (~bits + 1);
      const Entry& entry = index->entries[word * 64 + size_t(std::countr_zero(bits))];
      if (RectsOverlap(entry.test, r))
        ++counts[entry.layer];
      else
        looked[word] &= ~bit;
    }
  }
  // A large page's lists are fresh memory, had in one request each rather than a fault per page.
  for (int layer = 0; layer < kDrawLayerCount; ++layer) ReserveFaultedInNow(out[layer], counts[layer]);
  for (size_t word = firstWord; word < endWord; ++word) {
    for (uint64_t bits = looked[word]; bits; bits &= bits - 1) {
      const Entry& entry = index->entries[word * 64 + size_t(std::countr_zero(bits))];
      out[entry.layer].push_back(entry.object);
    }
    looked[word] = 0;
  }
}

void CollectSelectedOfLayer(BoundsIndex* index, GObj* selectionHead, int layer, std::vector<GObj*>* out) {
  out->clear();
  if (!index) return;
  std::vector<uint32_t> slots;
  for (GObj* o = selectionHead; o && o != kGObjUnlinked; o = o->nextSelected) {
    const uint32_t* slot = SlotOf(index, o);
    if (slot && index->entries[*slot].layer == layer) slots.push_back(*slot);
  }
  std::sort(slots.begin(), slots.end());
  for (uint32_t slot : slots) out->push_back(index->entries[slot].object);
}

Rect16 IndexedContentBounds(BoundsIndex* index) { return index ? index->content : kEmptyRect16; }

uint32_t BoundsIndexEntriesLookedAt(const BoundsIndex* index) { return index ? index->lookedAt : 0; }

bool BoundsIndexAgreesWithWalk(Sketch* sketch) {
  // The rings' count, which the build reads instead of walking them, is what a walk counts.
  uint32_t walked = 0;
  for (GObj* head : sketch->ringHeads) {
    for (GObj* o = head; o && o != kGObjUnlinked;) {
      ++walked;
      o = o->ringNext;
      if (o == head) break;
    }
  }
  if (walked != sketch->ringObjects) return false;
  BoundsIndex* index = PreparedBoundsIndex(sketch);
  if (!index) return true;
  BoundsIndex fresh;
  Rebuild(&fresh, sketch);
  if (index->entries.size() != fresh.entries.size() || !SameRect(index->content, fresh.content)) return false;
  for (size_t i = 0; i < fresh.entries.size(); ++i) {
    const Entry &a = index->entries[i], &b = fresh.entries[i];
    if (a.object != b.object || a.layer != b.layer || a.drawable != b.drawable || a.placed != b.placed ||
        !SameRect(a.test, b.test) ||
        (a.drawable && !SameRect(ContentOf(*index, uint32_t(i)), ContentOf(fresh, uint32_t(i)))))
      return false;
  }
  auto sorted = [](std::vector<uint32_t> slots) {
    std::sort(slots.begin(), slots.end());
    return slots;
  };
  if (sorted(index->wide) != sorted(fresh.wide) || index->cells.size() != fresh.cells.size()) return false;
  for (const auto& [key, slots] : fresh.cells) {
    auto cell = index->cells.find(key);
    if (cell == index->cells.end() || sorted(cell->second) != sorted(slots)) return false;
  }
  return true;
}

uint32_t SetBoundsIndexMinimumObjects(uint32_t count) {
  uint32_t previous = gMinimumObjects;
  gMinimumObjects = count;
  return previous;
}
