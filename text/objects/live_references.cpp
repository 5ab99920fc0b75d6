/*
 * Keeps the references inside a caption's formatted text in step with the objects they name. Three
 * things must agree: the caption's parent list, the value words of the choice nodes in its tree,
 * and the reference list that records node handles and stamps in tree order. An edit goes through
 * CompactReferenceList, which renumbers the nodes and makes the other two lists anew. A refresh
 * then reads the reference list and has FillReferenceNode replace displays that are empty or out
 * of date. Hit testing reads that same list, while the popup and marking functions at the end
 * decide what a caption may refer to and how it is shown.
 */
#include "text/objects/live_references.h"

#include <vector>

#include "foundation/host_services.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/style_runs.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_references.h"
#include "text/styles/styled_text.h"

namespace {

// The object a reference index names in a parent list (1-based), null when it names none.
GObj* ParentAtIndex(ListOffset parents, uint32_t index) {
  uint32_t count = 0;
  const uint32_t* items = ListElements(parents, &count);
  // Index 0, the broken reference, and an index past the end both give null. In a list of three,
  // index 3 reads items[2] and index 4 reads nothing.
  return items && index >= 1 && index <= count ? GObjOfHandle(items[index - 1]) : nullptr;
}

uint32_t ParentCount(ListOffset parents) {
  uint32_t count = 0;
  ListCount(parents, &count);
  return count;
}

void RemoveAllAlternatives(MfsNode* choice) {
  // Counting down takes the last alternative first, so the numbers of those still to go do not
  // shift.
  for (int32_t n = CountChoiceAlternatives(choice); n > 0; --n) RemoveChoiceAlternative(n, choice);
}

struct ReferenceWalk {
  uint32_t parentCount;
  int mode;
  uint32_t* words;
  uint32_t entries;  // entries the list has room for
  // References met so far, which is also the number of the next entry. It goes on rising past
  // entries, so the caller learns the full number even when the list is too short.
  int count;
};

void VisitReference(MfsNode* choice, void* user) {
  auto* walk = static_cast<ReferenceWalk*>(user);
  const uint32_t index = ReferenceIndexOf(choice);
  // Broken references and indices beyond the parents take no entry number. Counting and filling
  // skip the same nodes, so a list sized by the count fits the fill.
  if (index < 1 || index > walk->parentCount) return;
  const uint32_t entry = static_cast<uint32_t>(walk->count++);
  switch (walk->mode) {
    case kClearReferenceDisplays:
      RemoveAllAlternatives(choice);
      break;
    case kFillReferenceEntries:
      if (entry < walk->entries) {
        uint32_t* e = walk->words + kReferenceEntryWords * entry;
        e[kReferenceIndexWord] = index;
        e[kReferenceOptionWord] = ReferenceOptionOf(choice);
        e[kReferenceNodeWord] = MfsNodeHandle(choice);
        // Stamp 0 stands for a display never built against the object, so a reference that follows
        // the stamp is rebuilt once the object's stamp differs from 0.
        e[kReferenceStampWord] = 0;
      }
      break;
    case kStoreReferenceNodes:
      if (entry < walk->entries) walk->words[kReferenceEntryWords * entry + kReferenceNodeWord] = MfsNodeHandle(choice);
      break;
    default:
      break;
  }
}

// The renumbering of one tree against a new parent list.
struct Renumbering {
  ListOffset oldParents;
  uint32_t oldCount;
  // A pointer to the caller's offset, because an append may give the list a new one.
  ListOffset* newParents;
  int failed;
  int count;
};

// The position of an object in a list (0-based), appending it when missing; -1 when the append fails.
int32_t FindOrAppend(ListOffset* list, GObjHandle handle) {
  // Looking first keeps an object in the list once, however many references name it; they then
  // share one index.
  const int32_t at = ListIndexOf(*list, handle);
  if (at >= 0) return at;
  if (!ListHeapAppend(list, handle)) return -1;
  uint32_t count = 0;
  ListCount(*list, &count);
  return static_cast<int32_t>(count) - 1;
}

// Translates one node from old to new numbering in place, so a node must be visited once per
// renumbering. With old parents A, B, C and nodes naming 3, 1, 3, an empty new list becomes C, A
// and the nodes name 1, 2, 1.
void RenumberReferenceNode(MfsNode* node, void* user) {
  auto* r = static_cast<Renumbering*>(user);
  const uint32_t index = ReferenceIndexOf(node);
  // The old items are read anew for every node: an append may have moved the heap's lists.
  GObj* object = index >= 1 && index <= r->oldCount ? ParentAtIndex(r->oldParents, index) : nullptr;
  // An object can still have a handle after it has left the sketch's chain; its reference is
  // broken like one whose object is gone.
  if (object && object->next != kGObjUnlinked) {
    const int32_t at = FindOrAppend(r->newParents, object->handle);
    if (at >= 0) {
      // The index changes and the option stays in the upper half: position 1 with option 3 gives
      // 0x00030002.
      node->value = ReferenceValue(static_cast<uint32_t>(at) + 1, ReferenceOptionOf(node));
      // The result is not needed: when no display can be built the node keeps its old one, and the
      // reference still counts as renumbered.
      FillReferenceNode(object, node, ReferenceOptionOf(node), 0);
      ++r->count;
      return;
    }
    r->failed = 1;
  }
  // Clears index and option together but leaves the alternatives, so the last text stays readable.
  node->value = 0;
}

void BreakReference(MfsNode* node, void*) {
  if (node->value != 0) node->value = 0;
}

// The reference list of a text object and its words.
uint32_t* ReferenceWords(const GObj* caption, uint32_t* entries) {
  uint32_t count = 0;
  uint32_t* words = ListElements(TextObjectPartOf(caption)->displayList, &count);
  *entries = count / kReferenceEntryWords;
  return words;
}

}  // namespace

// Walks in document order without recursion, using the parent and sibling links. The next node is
// looked up after the visitor returns, so the visitor may replace alternatives but must leave the
// node itself in place.
void WalkChoiceNodes(MfsNode* tree, ChoiceVisitor visit, void* user) {
  if (!tree || !visit) return;
  MfsNode* node = tree;
  while (node) {
    if (node->type == kMfsChoice) visit(node, user);
    if (node->type != kMfsChoice && node->firstChild) {
      node = node->firstChild;
      continue;
    }
    while (node != tree && !node->nextSibling) node = node->parent;
    // Reaching the starting node ends the walk, so siblings of a subtree's root are not visited.
    node = node == tree ? nullptr : node->nextSibling;
  }
}

int ForEachReference(ListOffset parents, int mode, ListOffset list, MfsNode* tree) {
  uint32_t words = 0;
  ReferenceWalk walk{ParentCount(parents), mode, nullptr, 0, 0};
  // The counting and clearing modes never touch the list, which is why their callers pass 0 for
  // it.
  if (mode == kFillReferenceEntries || mode == kStoreReferenceNodes) {
    walk.words = ListElements(list, &words);
    walk.entries = walk.words ? words / kReferenceEntryWords : 0;
  }
  WalkChoiceNodes(tree, VisitReference, &walk);
  return walk.count;
}

uint32_t CountReferenceWords(const GObj* caption) {
  if (!caption || !HasTextObjectPart(caption)) return 0;
  const int count = ForEachReference(caption->parents, kCountReferences, 0, TextObjectPartOf(caption)->tree);
  return kReferenceEntryWords * static_cast<uint32_t>(count);
}

// Stamps stay as they are; RefreshLiveReferences rebuilds an empty node whatever its stamp says.
void ClearReferenceDisplays(GObj* caption) {
  if (!caption || !HasTextObjectPart(caption)) return;
  ForEachReference(caption->parents, kClearReferenceDisplays, 0, TextObjectPartOf(caption)->tree);
}

// The returned tree belongs to the caller, whoever owned the tree the interface built. The steps
// run in order: rewrite or copy, then wrap in a style node.
MfsNode* BuildObjectDisplay(GObj* object, uint32_t option, int forInsertion) {
  const TextRefInterface* interface = TextRefInterfaceOf(object);
  if (!interface || !interface->BuildDisplay) return nullptr;
  // Starts as all zero, so an interface that leaves owned unset has its tree treated as the
  // object's own, and it is copied here.
  TextRefDisplay answer{};
  MfsNode* built = interface->BuildDisplay(object, option, &answer, forInsertion);
  if (!built) return nullptr;
  MfsNode* display = built;
  // A tree that is not owned goes through ResolveMfsTree even when no rewrite is asked for,
  // because the result serves as the copy. If that copy fails the display is null; an owned tree
  // whose rewrite fails is used as built.
  if (answer.dropFontAndSize || answer.flatten || !answer.owned) {
    MfsNode* rewritten = ResolveMfsTree(built, answer.flatten != 0, answer.dropFontAndSize != 0);
    if (!answer.owned) {
      // The built tree is the object's own: only the copy is used.
      display = rewritten;
    } else if (rewritten) {
      FreeMfsNode(built);
      display = rewritten;
    }
  }
  if (display && answer.wrap) {
    MfsNode* style = NewStyleNode(nullptr, &answer.style);
    if (!style) {
      // By now display is held here in either case, so it has to be freed when the wrapper cannot
      // be made.
      FreeMfsNode(display);
      return nullptr;
    }
    AdoptMfsChild(style, display);
    display = style;
  }
  return display;
}

int FillReferenceNode(GObj* object, MfsNode* node, uint32_t option, int forInsertion) {
  if (!object || !node || node->type != kMfsChoice) return 0;
  MfsNode* display = BuildObjectDisplay(object, option, forInsertion);
  if (!display) return 0;
  const int32_t count = AddChoiceAlternative(node, display);
  // Until the node takes the display it is still owned here. The older alternatives have not been
  // touched yet, so a failure leaves the node as it was.
  if (count == 0) {
    FreeMfsNode(display);
    return 0;
  }
  // The new display becomes the one alternative.
  for (int32_t older = count - 1; older > 0; --older) RemoveChoiceAlternative(1, node);
  SetChoiceSelection(node, 1);
  return 1;
}

// An object appended here stays in the parent list even when the node or its display then cannot
// be made.
MfsNode* NewReferenceNode(ListOffset* parents, GObj* object, uint32_t option) {
  if (!parents || !object) return nullptr;
  const int32_t at = FindOrAppend(parents, object->handle);
  if (at < 0) return nullptr;
  MfsNode* node = NewChoiceNode(nullptr, ReferenceValue(static_cast<uint32_t>(at) + 1, option));
  if (!node) return nullptr;
  if (!FillReferenceNode(object, node, option, 1)) {
    FreeMfsNode(node);
    return nullptr;
  }
  return node;
}

int RenumberReferences(ListOffset oldParents, int* count, MfsNode* tree, ListOffset* newParents) {
  Renumbering r{oldParents, ParentCount(oldParents), newParents, 0, 0};
  // A failed append does not stop the walk: that reference is broken, the rest are still tried,
  // and the failure shows in the result.
  WalkChoiceNodes(tree, RenumberReferenceNode, &r);
  if (count) *count = r.count;
  return r.failed ? 0 : 1;
}

int CompactReferenceList(ListOffset* parents, ListOffset* list, MfsNode* tree) {
  ListOffset fresh = 0;
  int count = 0;
  // Must run before the old parents are freed, since the nodes' present indices have meaning only
  // against that list. A reference whose append failed is broken and left out of count.
  RenumberReferences(*parents, &count, tree, &fresh);
  ListHeapFree(parents);
  *parents = fresh;
  ListHeapFree(list);
  if (count == 0) return 1;
  const uint32_t words = kReferenceEntryWords * static_cast<uint32_t>(count);
  if (!ListHeapAllocList(words, list, words)) {
    // Nodes must not keep indices into a parent list that is gone, so the list is freed and the
    // references broken together.
    ListHeapFree(parents);
    WalkChoiceNodes(tree, BreakReference, nullptr);
    return 0;
  }
  // The fill meets the same nodes that were counted: renumbered ones lie within the new parents,
  // and the others hold 0.
  ForEachReference(*parents, kFillReferenceEntries, *list, tree);
  return 1;
}

void RefreshLiveReferences(GObj* caption) {
  if (!caption || !HasTextObjectPart(caption)) return;
  TextObjectPart* part = TextObjectPartOf(caption);
  // Set for the whole refresh, including the remeasuring, so that a refresh reaching back to this
  // caption sees it and waits. It must be cleared on the way out, which is why the loop leaves by
  // break and not by return.
  part->refreshRunning = 1;
  part->referencesUsable = 1;
  int pending = 0;
  bool rebuilt = false;
  uint32_t entries = 0;
  ReferenceWords(caption, &entries);
  for (uint32_t e = 0; e < entries; ++e) {
    // The list is read anew for every entry: building a display may move the heap's lists.
    uint32_t* entry = ReferenceWords(caption, &entries) + kReferenceEntryWords * e;
    GObj* object = ParentAtIndex(caption->parents, entry[kReferenceIndexWord]);
    MfsNode* node = MfsNodeOfHandle(entry[kReferenceNodeWord]);
    if (!object || !node) continue;
    // Copied out because entry may point to moved memory once a display has been built.
    const uint32_t option = entry[kReferenceOptionWord];
    // These defaults hold for an object without ReferenceStatus: its display is built when empty
    // and otherwise left alone.
    int followsStamp = 0, isVolatile = 0, stop = 0;
    const TextRefInterface* interface = TextRefInterfaceOf(object);
    if (interface && interface->ReferenceStatus)
      interface->ReferenceStatus(object, option, &followsStamp, &isVolatile, &stop);
    if (stop) {
      // A stop ends the pass: later references keep their displays and the caption is not left
      // pending for it.
      part->referencesUsable = 0;
      break;
    }
    // A caption that refers to a caption being refreshed (directly or in a cycle) waits for the next turn.
    if (GenusIsA(object->genus, Genus::kText) && HasTextObjectPart(object) &&
        TextObjectPartOf(object)->refreshRunning) {
      pending = 1;
      break;
    }
    const bool empty = CountChoiceAlternatives(node) == 0;
    // A stored stamp of 7 against an object at 8 causes a rebuild if the reference follows the
    // stamp; 8 against 8 does not.
    if (!empty && !(followsStamp && object->changeStamp != entry[kReferenceStampWord])) continue;
    if (FillReferenceNode(object, node, option, 0)) {
      rebuilt = true;
      // The stamp is recorded after a successful build. After a failed one the old stamp remains,
      // so the next refresh tries again.
      ReferenceWords(caption, &entries)[kReferenceEntryWords * e + kReferenceStampWord] = object->changeStamp;
    }
  }
  MfsNode* tree = part->tree;
  if (rebuilt && tree && tree->layoutState != kMfsClean) {
    if (TextKindHandlerOp remeasure = TextKindHandlerOf(GObjClassOf(caption->classIndex).TextKind)) remeasure(caption);
  }
  part->refreshRunning = 0;
  part->refreshPending = pending;
}

void InvalidateVolatileDisplays(GObj* caption) {
  if (!caption || !HasTextObjectPart(caption)) return;
  uint32_t entries = 0;
  uint32_t* words = ReferenceWords(caption, &entries);
  for (uint32_t e = 0; e < entries; ++e) {
    const uint32_t* entry = words + kReferenceEntryWords * e;
    GObj* object = ParentAtIndex(caption->parents, entry[kReferenceIndexWord]);
    MfsNode* node = MfsNodeOfHandle(entry[kReferenceNodeWord]);
    if (!object || !node) continue;
    int followsStamp = 0, isVolatile = 0, stop = 0;
    const TextRefInterface* interface = TextRefInterfaceOf(object);
    if (interface && interface->ReferenceStatus)
      interface->ReferenceStatus(object, entry[kReferenceOptionWord], &followsStamp, &isVolatile, &stop);
    // Emptying the node is enough to force a rebuild, because the refresh fills empty nodes
    // without comparing stamps.
    if (isVolatile) RemoveAllAlternatives(node);
  }
  TextObjectPartOf(caption)->refreshPending = 1;
}

int HitCaptionReference(GObj* caption, Point16 point, GObj** object, uint32_t* wordIndex) {
  if (object) *object = nullptr;
  if (!caption || caption->classIndex != ObjClass::kCaption ||
      caption->constraintIndex != Method::kTextWithReferences || !HasTextObjectPart(caption))
    return 0;
  const MfsNode* tree = TextObjectPartOf(caption)->tree;
  if (!tree) return 0;
  const Point16 margin = ReferenceTextMargin(caption);
  // Moves the point into the tree's coordinates, whose y origin is the baseline. With top 100,
  // margin 4 and ascent 20, a point at y 118 becomes -6, that is 6 above the baseline. The 64-bit
  // type keeps the subtractions from overflowing.
  const int64_t x = int64_t{point.x} - caption->bounds.left - margin.x;
  const int64_t y = int64_t{point.y} - caption->bounds.top - margin.y - tree->ascent;
  uint32_t entries = 0;
  const uint32_t* words = ReferenceWords(caption, &entries);
  for (uint32_t e = 0; e < entries; ++e) {
    const uint32_t* entry = words + kReferenceEntryWords * e;
    const MfsNode* node = MfsNodeOfHandle(entry[kReferenceNodeWord]);
    Rect16 box{};
    if (!node || !NodeBoxInRoot(node, &box)) continue;
    GObj* target = ParentAtIndex(caption->parents, entry[kReferenceIndexWord]);
    if (!target) continue;
    if (x < box.left || x > box.right || y < box.top || y > box.bottom) continue;
    // A reference to another caption is not a hit; the search goes on with the remaining entries.
    if (GenusIsA(target->genus, Genus::kCaption)) continue;
    if (object) *object = target;
    if (wordIndex) *wordIndex = kReferenceEntryWords * e + kReferenceNodeWord;
    return 1;
  }
  return 0;
}

MfsNode* BuildReferenceDisplay(int n, GObj* object) {
  const TextRefInterface* interface = TextRefInterfaceOf(object);
  if (!interface || !interface->ListDisplayOptions || n < 1) return nullptr;
  // The first call, with no buffer, asks for the number of options; the second fills a buffer of
  // that size.
  const int count = interface->ListDisplayOptions(object, nullptr, 0);
  if (n > count) return nullptr;
  std::vector<TextRefOption> options(static_cast<size_t>(count));
  interface->ListDisplayOptions(object, options.data(), count);
  const TextRefOption& chosen = options[static_cast<size_t>(n - 1)];
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  MfsNode* title = NewTextFromGroup(static_cast<int>(chosen.titleItem), static_cast<int>(chosen.titleGroup));
  MfsNode* display = BuildObjectDisplay(object, chosen.code, 0);
  // Nothing has been adopted yet, so title, display and row are separate trees and are freed one
  // by one.
  if (!title || !display) {
    FreeMfsNode(title);
    FreeMfsNode(display);
    FreeMfsNode(row);
    return nullptr;
  }
  AdoptMfsChild(row, title);
  AdoptMfsChild(row, display);
  return row;
}

int ChooseReferenceDisplay(int32_t* option, GObj* object, uint32_t point) {
  const TextRefInterface* interface = TextRefInterfaceOf(object);
  const int count = interface && interface->ListDisplayOptions ? interface->ListDisplayOptions(object, nullptr, 0) : 0;
  if (count < 2) return 0;
  std::vector<TextRefOption> options(static_cast<size_t>(count));
  interface->ListDisplayOptions(object, options.data(), count);
  int current = 0;
  // Finds the 1-based menu position of the option with code 0; current stays 0 when no option has
  // that code.
  for (int i = 0; i < count && !current; ++i)
    if (options[static_cast<size_t>(i)].code == 0) current = i + 1;
  const int chosen = Host().TrackFormattedPopupMenu(point, count, current, object);
  if (option) *option = chosen >= 1 && chosen <= count ? static_cast<int32_t>(options[size_t(chosen - 1)].code) : -1;
  return 1;
}

int MarkReferenceTargets(GObj* caption) {
  Sketch* sketch = CurrentSketch();
  if (!sketch || !caption) return 0;
  // A fresh generation number makes all earlier visit marks stale without a pass to clear them.
  const uint32_t visit = ++sketch->generationCounter;
  caption->visitMark = visit;
  int marked = 0;
  for (GObj* object = sketch->firstObject; object; object = object->next) {
    if (object == caption) continue;
    uint32_t count = 0;
    const uint32_t* parents = ListElements(object->parents, &count);
    bool dependant = false;
    for (uint32_t i = 0; i < count && !dependant; ++i) {
      const GObj* parent = GObjOfHandle(parents[i]);
      dependant = parent && parent->visitMark == visit;
    }
    if (dependant) {
      // Passing the mark on catches indirect dependants in the same pass: if A depends on the
      // caption and B on A, B is found too. This relies on parents standing before their
      // dependants in the sketch's chain.
      object->visitMark = visit;
      continue;
    }
    const GObjClass& row = GObjClassOf(object->classIndex);
    if ((row.ClassFlags & kClassNoLiveReference) || !TextRefInterfaceOf(object)) continue;
    MarkForTransform(MarkSlotIndex::kFlagMarkCalculation, object, nullptr, 0);
    ++marked;
  }
  return marked;
}

int CanReferTo(GObj* object, GObj* caption) {
  if (!object) return 0;
  const uint32_t bit = 1u << (MarkSlotIndex::kFlagMarkCalculation - kFirstFlagMark);
  // A mark left by an earlier pass answers at once; the sketch is walked when the object has none.
  if (object->markBits & bit) return 1;
  // MarkReferenceTargets sets marks and takes none away, so old ones have to go first.
  ClearMark(MarkSlotIndex::kFlagMarkCalculation);
  MarkReferenceTargets(caption);
  return (object->markBits & bit) ? 1 : 0;
}
