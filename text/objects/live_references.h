#pragma once
// Live references: caption text that shows, inside its formatted text, the current display of another
// object (a measurement's value, a point's label ...) and follows it as it changes.
//
// A reference is a choice node whose value word is (index | option << 16): index is the 1-based position of
// the referenced object in the caption's parent list (0: broken), option the display option the object's
// text-reference interface builds. Its one alternative is the last display built, so a document that stores
// the markup keeps the text even where the object is gone. The caption's display-tree list is its reference
// list: four words per reference, in tree order: the index, the option, the reference node's handle and the
// change stamp the object had when the display was last built (0: never).
#include <cstdint>

#include "foundation/list_heap.h"
#include "model/rect16.h"
#include "text/mfs/mfs_node.h"

struct GObj;

// Words of one entry of a reference list.
constexpr uint32_t kReferenceEntryWords = 4;
constexpr uint32_t kReferenceIndexWord = 0;
constexpr uint32_t kReferenceOptionWord = 1;
constexpr uint32_t kReferenceNodeWord = 2;
constexpr uint32_t kReferenceStampWord = 3;

inline uint32_t ReferenceIndexOf(const MfsNode* node) { return static_cast<uint32_t>(node->value) & 0xFFFF; }
inline uint32_t ReferenceOptionOf(const MfsNode* node) { return static_cast<uint32_t>(node->value) >> 16; }
inline int32_t ReferenceValue(uint32_t index, uint32_t option) {
  return static_cast<int32_t>((index & 0xFFFF) | (option << 16));
}

// Visits every choice node of a tree in document order; other nodes' children are descended into, a choice
// node's alternatives are not. The visitor may change a choice node's alternatives, not the tree's shape.
using ChoiceVisitor = void (*)(MfsNode* choice, void* user);
void WalkChoiceNodes(MfsNode* tree, ChoiceVisitor visit, void* user);

// What ForEachReference does with each reference node whose index lies within the parent list.
enum ReferenceWalkMode : int {
  kCountReferences = 0,
  kClearReferenceDisplays = 1,  // removes every alternative
  kFillReferenceEntries = 2,    // writes {index, option, node, stamp 0} into successive entries
  kStoreReferenceNodes = 3,     // stores the node into the node word of successive entries
};
// The number of reference nodes of the tree whose index lies in 1..(count of parents). Modes 2 and 3 write
// only into the entries the list has room for; the nodes past its end stay unstored.
int ForEachReference(ListOffset parents, int mode, ListOffset list, MfsNode* tree);
// The size in words a caption's reference list needs: four per reference.
uint32_t CountReferenceWords(const GObj* caption);
// Removes the displays of the caption's references, so that the next refresh builds them anew.
void ClearReferenceDisplays(GObj* caption);

// Builds the object's display of an option into the reference node as its one alternative, chosen; 1, or 0
// when the display cannot be built (the node keeps what it had).
int FillReferenceNode(GObj* object, MfsNode* node, uint32_t option, int forInsertion);
// The display of an option as its interface builds it, rewritten and wrapped as its answer asks; null when
// it cannot be made. forInsertion lets a name show the labels it is made of.
MfsNode* BuildObjectDisplay(GObj* object, uint32_t option, int forInsertion);
// A new free reference node to the object with its display: the object is found in the parent list or
// appended to it. Null when the list cannot grow or the display cannot be built.
MfsNode* NewReferenceNode(ListOffset* parents, GObj* object, uint32_t option);

// Re-indexes the reference nodes of a tree against a new parent list: each reference to an object that is
// still in the sketch gets that object's position in *newParents (appended when missing) and a display built
// anew; every other reference becomes broken (0) and keeps its last display. *count gets the references
// renumbered; the result is 0 when an append failed.
int RenumberReferences(ListOffset oldParents, int* count, MfsNode* tree, ListOffset* newParents);
// After a caption's text was edited: the references renumbered into a new parent list (which replaces
// *parents), and a new reference list in tree order in *list (0 without references). When that list cannot
// be made, the new parents go too and every reference is broken. 0 on such a failure.
int CompactReferenceList(ListOffset* parents, ListOffset* list, MfsNode* tree);

// Brings the displays of a caption's references up to date; a reference to a caption whose own refresh runs
// waits for the next refresh (the caption is then left pending).
void RefreshLiveReferences(GObj* caption);
// Drops the displays whose object asks for a rebuild at set-up, and leaves the caption pending.
void InvalidateVolatileDisplays(GObj* caption);

// Whether a point of the sketch lies on a reference of a caption with references: 1 with the referenced
// object and the word index of the reference's node word (4 * entry + 2).
int HitCaptionReference(GObj* caption, Point16 point, GObj** object, uint32_t* wordIndex);

// The n-th display option of an object (1-based) as a row of the option's title and the display, for the
// popup menu of display options; null when the object offers fewer options.
MfsNode* BuildReferenceDisplay(int n, GObj* object);
// Offers the object's display options in a popup menu at the packed sketch point: 0 when it offers fewer
// than two; otherwise 1 with the chosen option's code in *option, -1 when nothing was chosen.
int ChooseReferenceDisplay(int32_t* option, GObj* object, uint32_t point);

// Marks (mark 26) the objects a caption may refer to: objects with a text-reference interface, not of a
// class kept from live references, and neither the caption nor anything that depends on it. The count
// marked.
int MarkReferenceTargets(GObj* caption);
// 1 when the caption may refer to the object (marking anew when the object carries no mark).
int CanReferTo(GObj* object, GObj* caption);
