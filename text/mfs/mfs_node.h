#pragma once
// The formatted-text tree. Every caption, label, name and value text is a tree of MfsNode records; a node's
// kind is one row of the MfsElementType table and all behaviour of a kind is reached through that row's
// operation slots.
//
// A node is a common header followed by its kind's payload (MfsPayload). Nodes come from engine memory. A
// node belongs to exactly one parent; the alternatives of a choice node are trees owned by that node, not
// its children. Every walk over a tree here runs without recursion over the child links, so a tree of any
// depth can be freed, copied, marked and recounted.
#include <cstdint>

#include "foundation/object_handles.h"
#include "foundation/text_style.h"
#include "platform/result_codes.h"

// Element types: the rows of the MfsElementType table and the number stored in a node.
enum MfsType : int32_t {
  kMfsRow,          // 'H' children left to right
  kMfsParagraph,    // 'V' children are lines
  kMfsParentheses,  // '('
  kMfsBrackets,     // '['
  kMfsBraces,       // '{'
  kMfsBars,         // '|' absolute-value bars
  kMfsRadical,      // 'R' square root
  kMfsTextRun,      // 'T'
  kMfsFraction,     // '/' numerator, denominator
  kMfsStyle,        // 'S'
  kMfsSuperscript,  // '+' base, raised script
  kMfsSymbol,       // '!'
  kMfsSubscript,    // '-' base, lowered script
  kMfsPlaceholder,  // '0' shows nothing
  kMfsParameter,    // '%' parse only: resolved by the caller, no node has this type
  kMfsChoice,       // '?' one of several alternatives
  kMfsEnvelope,     // 'F' parse only: yields a placeholder or its preferred content
  kMfsLiveValue,    // content from callbacks; never parsed
  kMfsElementTypeCount
};

// Element flags.
// The caret line at the end of a tree descends through the last children of such nodes.
constexpr uint32_t kMfsFlagCaretDescends = 0x1;
// Text-like for word bounds: a word runs on across such nodes.
constexpr uint32_t kMfsFlagTextLike = 0x2;
// An insertion after such a node goes after its last child instead, descending through it.
constexpr uint32_t kMfsFlagInsertInside = 0x4;

// Layout states.
constexpr int32_t kMfsClean = 0;
constexpr int32_t kMfsDirty = 1;       // this node must be laid out again
constexpr int32_t kMfsDirtyChild = 2;  // a descendant is dirty

struct MfsNode {
  int32_t type;  // MfsType
  MfsNode* firstChild;
  MfsNode* nextSibling;
  int32_t value;        // a word the creator gives; a choice keeps its reference word here
  int32_t layoutState;  // kMfsClean, kMfsDirty, kMfsDirtyChild
  int32_t childCount;   // children at the last layout
  MfsNode* parent;
  int32_t needsNormalize;  // 1 when this node or a descendant must be normalised
  int16_t x, y;            // origin relative to the parent's origin, on the baseline at the left edge
  int32_t width;           // advance width
  int32_t overhang;        // how far the last glyph reaches past the advance
  int32_t edgeAscent;      // ascent reported to neighbours by the edge query
  int32_t ascent;
  int32_t descent;
  int32_t caretCount;   // caret steps inside the node
  ObjectHandle handle;  // the node's handle once one was asked for (MfsNodeHandle), else 0
};

static_assert(sizeof(MfsNode) % alignof(void*) == 0, "payloads follow the header aligned");

// The payload that follows the header of a node of the payload's kind.
template <typename Payload>
Payload* MfsPayload(MfsNode* node) {
  return reinterpret_cast<Payload*>(node + 1);
}
template <typename Payload>
const Payload* MfsPayload(const MfsNode* node) {
  return reinterpret_cast<const Payload*>(node + 1);
}

// Records that belong to the drivers of layout, drawing, caret walks and line breaking.
struct MfsDrawContext;
struct MfsQuery;
struct LineBreakRecord;
struct MfsParseCursor;
struct MfsWriteCursor;
struct MfsPlainTextCursor;

// The operation slots, in table order. A null slot means there is nothing to do (or the default the
// driver names); the drivers of layout, drawing, caret walks and line breaking fill theirs.
// 0: side 1 leading, 0 trailing; 1 when that edge is text-like, 0 for a fraction edge.
using MfsEdgeQueryOp = int (*)(MfsNode* node, int side, int* verticalShift, int* edgeAscent);
// 1: 1 when the node's box or caret count changed.
using MfsLayoutOp = int (*)(MfsNode* node, MfsDrawContext* context);
// 2: draws at the context's origin.
using MfsDrawOp = void (*)(MfsNode* node, MfsDrawContext* context);
// 3: 0 refuses the creation.
using MfsInitNodeOp = int (*)(MfsNode* node);
// 4: frees the payload.
using MfsDestroyNodeOp = void (*)(MfsNode* node);
// 5: the range walk over the node.
using MfsQueryWalkOp = int (*)(MfsNode* node, MfsQuery* query);
// 6: the caret step nearest to a point relative to the node; may move *holder on to a descendant.
using MfsHitTestOp = int (*)(MfsNode** holder, MfsDrawContext* context, int x, int y);
// 7: the caret offset at which the child starts, counted from the node's own start (CaretOfChild adds
// the node's position in the root).
using MfsCaretOfChildOp = int32_t (*)(const MfsNode* node, const MfsNode* child);
// 8: the style words the node applies to the child's content.
using MfsStyleOfNodeOp = void (*)(const MfsNode* node, const MfsNode* child, const TextStyle* current,
                                  TextStyle* words);
// 9: normalisation of the node under the inherited style; returns the node that now stands in its place.
using MfsSimplifyNodeOp = MfsNode* (*)(MfsNode* node, const TextStyle* style);
// 10: a new free element whose parts are "?" runs: the run to select without a selection, the run to
// select after the selection moved in, and the run the selection replaces. Null (outs null) for none.
using MfsInsertionTemplateOp = MfsNode* (*)(int type, MfsNode** caretPlain, MfsNode** caretSelected,
                                            MfsNode** selectionSlot);
// 11: reads the body after the tag and makes the element's node free; the reader links it under parent (a
// parameter callback may link its node there itself).
using MfsParseBodyOp = ResultCode (*)(int type, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor);
// 12: writes what follows the tag; returns the characters written (or counted).
using MfsWriteAttributesOp = int32_t (*)(const MfsNode* node, MfsWriteCursor* cursor);
// 13: UTF-8 plain text of the node and its content; returns the bytes written (or counted).
using MfsPlainTextExportOp = int32_t (*)(const MfsNode* node, MfsPlainTextCursor* cursor);
// 14: copies the payload of original into the fresh copy; 0 on failure.
using MfsCopyPayloadOp = int (*)(MfsNode* copy, const MfsNode* original);
// 15: 1 when the node holds an operator at its top level (it needs parentheses as an operand).
using MfsContainsOperatorOp = int (*)(const MfsNode* node, int depth);
// 16: 1 when the node keeps its children as fixed parts.
using MfsIsGroupingOp = int (*)(const MfsNode* node, const MfsNode* child);
// 17: splits the node for the paragraph re-flow.
using MfsLineBreakOp = int (*)(MfsNode* node, LineBreakRecord* record);
// 18: recomputes caretCount from the children's counts.
using MfsRecountCaretsOp = void (*)(MfsNode* node);

// A row of the table. Every member starts null, so that a row names only the slots its kind fills.
struct MfsElementType {
  uint32_t nodeSize = 0;                               // header and payload, bytes
  uint32_t flags = 0;                                  // kMfsFlag...
  MfsEdgeQueryOp edgeQuery = nullptr;                  // slot 0
  MfsLayoutOp layout = nullptr;                        // 1
  MfsDrawOp draw = nullptr;                            // 2
  MfsInitNodeOp initNode = nullptr;                    // 3
  MfsDestroyNodeOp destroyNode = nullptr;              // 4
  MfsQueryWalkOp queryWalk = nullptr;                  // 5
  MfsHitTestOp hitTest = nullptr;                      // 6
  MfsCaretOfChildOp caretOfChild = nullptr;            // 7
  MfsStyleOfNodeOp styleOfNode = nullptr;              // 8
  MfsSimplifyNodeOp simplifyNode = nullptr;            // 9
  MfsInsertionTemplateOp insertionTemplate = nullptr;  // 10
  MfsParseBodyOp parseBody = nullptr;                  // 11
  MfsWriteAttributesOp writeAttributes = nullptr;      // 12
  MfsPlainTextExportOp plainTextExport = nullptr;      // 13
  MfsCopyPayloadOp copyPayload = nullptr;              // 14
  MfsContainsOperatorOp containsOperator = nullptr;    // 15
  MfsIsGroupingOp isGrouping = nullptr;                // 16
  MfsLineBreakOp lineBreak = nullptr;                  // 17
  MfsRecountCaretsOp recountCarets = nullptr;          // 18
  uint32_t laysOutChildren = 0;                        // the kind lays out its own children (the paragraph)
  char16_t tag = 0;                                    // the character after '<' in markup
};

extern const MfsElementType kMfsElementTypes[kMfsElementTypeCount];

// The row of a node's type; null for a type outside the table.
const MfsElementType* MfsElementTypeOf(int32_t type);

// Nesting of outside input: markup nested deeper than this (choice alternatives and envelopes count) is
// refused by the parser.
constexpr int kMfsMaxNesting = 256;
// Walks that descend through choice alternatives, live-value content and plain text stop descending at
// this depth.
constexpr int kMfsWalkDepthLimit = 1024;

// --- creation and freeing ---

// A new node: the row's size zeroed, type and value set, needsNormalize set, InitNode run; appended as the
// last child of parent when given and marked dirty. Null when memory is short, the row refuses, or the
// type makes no nodes (parameter, envelope).
MfsNode* NewMfsNode(int32_t type, MfsNode* parent, int32_t value);
// Frees the node with its whole subtree and its owned trees. The node is first marked dirty and unlinked
// from its parent (every ancestor marked for normalisation, the parent dirty). Null is ignored.
void FreeMfsNode(MfsNode* node);

// --- structure ---

// Links node after the parent's last child and sets its parent; marks nothing. Returns node.
MfsNode* AppendMfsChild(MfsNode* parent, MfsNode* node);
// Links a free node into parent after `after` (first when after is null); marks nothing.
void LinkMfsChildAfter(MfsNode* parent, MfsNode* after, MfsNode* node);
// Appends a free node under parent (when given) and marks it dirty, its ancestors having a dirty child.
void AdoptMfsChild(MfsNode* parent, MfsNode* node);
// The wrapper takes the node's place among its siblings and the node becomes its last child; both are
// marked dirty.
void WrapMfsNode(MfsNode* node, MfsNode* wrapper);
// The node's children take its place, in order (each marked dirty); the node is freed. A node without
// children is simply removed.
void UnwrapMfsNode(MfsNode* node);
// Puts replacement in place of old among the parent's children, or removes old when replacement is null;
// old is left free. Every ancestor is marked for normalisation and the parent dirty.
void ReplaceMfsChild(MfsNode* old, MfsNode* replacement, MfsNode* parent);
// Puts beside and node into a new row that takes beside's place, node first when before is set; both are
// marked for normalisation and dirty. False (nothing changed) when the row cannot be made.
bool InsertMfsSibling(MfsNode* node, MfsNode* beside, bool before);
// The sibling before node, null for a first child or a free node.
MfsNode* PreviousMfsSibling(const MfsNode* node);
// Unlinks node from its parent without marking anything; the node keeps no parent or sibling.
void DetachMfsNode(MfsNode* node);

// A new free node of the same type and value with its payload copied and no children.
MfsNode* CopyMfsNode(const MfsNode* node);
// A deep copy: the node, its payload, its children in order and its owned trees. Null for a null tree or
// when memory is short (the partial copy is freed).
MfsNode* CopyMfsTree(const MfsNode* tree);

// Descends through last children to a node without children.
MfsNode* LastMfsLeaf(MfsNode* node);
// Descends through last children while the kind has kMfsFlagInsertInside.
MfsNode* LastMfsInner(MfsNode* node);

// A new row under parent holding one placeholder; null (nothing left behind) when memory is short.
MfsNode* NewRowWithPlaceholder(MfsNode* parent);
// A new free row holding a new style node with the given words around one placeholder; the style node
// comes back through styleNode. Null (nothing left behind) when memory is short.
MfsNode* NewStyledRow(const TextStyle* style, MfsNode** styleNode);

// --- state ---

// Marks the node dirty and its ancestors as having a dirty child, up to the first already marked.
void MarkMfsDirty(MfsNode* node);
// Marks every descendant (children first) and then the node.
void MarkMfsSubtreeDirty(MfsNode* node);
// Sets needsNormalize on the node and every ancestor.
void MarkMfsForNormalize(MfsNode* node);

// --- carets ---

// Recounts the caret counts of the node's non-clean descendants (children first) and then its own.
void RecountMfsCarets(MfsNode* node);
// The caret position at which child starts, counted from the root.
int32_t CaretOfChild(const MfsNode* node, const MfsNode* child);
// The caret position at which node starts, counted from the root (0 for a root).
int32_t CaretOfNode(const MfsNode* node);

// --- element operations reached through the table ---

// StyleOfNode of node for child: the words the node applies (all 0 when the kind applies none).
void MfsStyleOfChild(const MfsNode* node, const MfsNode* child, const TextStyle* current, TextStyle* words);
// 1 when the node needs parentheses as an operand.
int MfsContainsOperator(const MfsNode* node, int depth = 0);
// 1 when node keeps child as a fixed part.
int MfsIsGrouping(const MfsNode* node, const MfsNode* child);
// The insertion template of an element type (null with null outs for kinds without one).
MfsNode* NewMfsInsertionTemplate(int32_t type, MfsNode** caretPlain, MfsNode** caretSelected, MfsNode** selectionSlot);

// --- handles ---

// The node's handle for 32-bit slots, made on first use; 0 when memory is short. Released when the node
// is freed.
ObjectHandle MfsNodeHandle(MfsNode* node);
// The node a handle names; null for 0 or a handle whose node was freed.
MfsNode* MfsNodeOfHandle(ObjectHandle handle);
