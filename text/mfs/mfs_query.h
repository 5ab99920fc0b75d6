#pragma once
// Caret positions and range walks over formatted text. The caret positions of a tree are 0 to the root's
// caret count; a walk (MfsQuery) visits the part of a tree that covers a caret range and performs one of ten
// operations there. The drivers below lay out or recount the tree as they need and clamp their carets.
#include <cstdint>

#include "foundation/text_style.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"

enum MfsQueryOperation : int32_t {
  kQueryHighlight,
  kQueryWordBounds,
  kQueryCaretLine,
  kQueryLocate,
  kQueryRestyle,
  kQueryVisit,
  kQueryExtract,
  kQueryInsert,
  kQuerySplit,
  kQueryCollectStyle,
  kMfsQueryOperationCount
};

// Per operation: 0 a style run's words are not applied to the walk's style, 1 they are merged in, 2 they
// are merged and the font is selected. Scripts consult it for their level.
extern const int32_t StyleNeedTable[kMfsQueryOperationCount];

// How a walk goes on: kQueryGoOn, or it ends at once, done or failed (memory ran short).
constexpr int32_t kQueryGoOn = 0;
constexpr int32_t kQueryDone = 1;
constexpr int32_t kQueryFailed = 2;

struct MfsQuery;
// Called on a leaf (and on paragraphs for kQueryVisit) for the operations that act through the caller.
using MfsQueryVisitor = int32_t (*)(MfsNode* node, MfsQuery* query);

struct MfsQuery {
  MfsDrawContext context;  // origin and style follow the walk
  int32_t cur;             // the caret at which the node being visited starts
  int32_t from, to;        // the range; equal for a caret
  int32_t operation;       // MfsQueryOperation
  MfsQueryVisitor visitor;
  void* user;
  int32_t status;        // kQueryGoOn while the walk goes on
  int32_t side;          // collect style at a structure's step: 0 the part before counts, 1 the part after
  int32_t trailingSide;  // word bounds: the pointer fell on the right half of the character before the caret
  // results
  int32_t wordStart, wordEnd;
  int32_t caretTopX, caretTopY, caretBottomX, caretBottomY;
  MfsNode* found;
  int32_t foundAtStart;
  MfsNode* insertNode;
  MfsNode* parts[2];
  int32_t wholeNodes;
  TextStyle collected;
  int32_t collectedAny;
  // extract
  MfsNode* replacement;  // still to be placed where the first removed node stood
  MfsNode* target;       // the row collecting removed nodes
  MfsNode* newRoot;      // the root's replacement when the root itself went
  int32_t rootReplaced;
  int32_t counter;  // structure steps that vanished in front of the range
};

// Runs the node's walk (its QueryWalk slot; a container's walk for kinds without one).
int32_t MfsQueryWalk(MfsNode* node, MfsQuery* query);

// --- drivers ---

// The caret nearest to a point in the context's coordinates (the tree's origin at the context's x and y);
// returns the node that was hit.
MfsNode* HitTestMfs(MfsNode* tree, MfsDrawContext* context, int x, int y, int32_t* caret);
// The caret line at a caret: top and bottom points in the context's coordinates.
void CaretRectangle(MfsNode* tree, MfsDrawContext* context, int32_t caret, int32_t* topX, int32_t* topY,
                    int32_t* bottomX, int32_t* bottomY);
// The word around a caret (around caret - 1 when backwards is set).
void WordExtent(int32_t* start, int32_t caret, MfsNode* tree, MfsDrawContext* context, int32_t* end, bool backwards);
// The caret snapped to the start (atStart) or end of a leaf; text runs split at the caret, so that it falls
// between two leaves. *tree receives the topmost node when the root was wrapped. Returns the snapped caret.
int32_t LocateCaret(MfsNode** tree, int32_t caret, MfsDrawContext* context, MfsNode** leaf, int32_t* atStart);
// Inserts a free tree at the caret; 1, or 0 when it was not placed (it is then freed). With relayout the
// tree is normalised and laid out again, else only its carets are recounted.
int InsertAtCaret(MfsNode** tree, int32_t caret, MfsDrawContext* context, MfsNode* node, bool relayout);
// Breaks the text into two lines at the caret; 1 on success (the tree normalised and laid out again).
int SplitAtCaret(MfsNode** tree, int32_t caret, MfsDrawContext* context);
// Applies style words to the range, then normalises and lays out again.
void ApplyStyleToRange(MfsNode** tree, MfsDrawContext* context, int32_t from, int32_t to, const TextStyle* style);
// The style words common to the range (all 0 for an empty range); the colour words go together.
void GetStyleOfRange(MfsNode* tree, TextStyle* style, MfsDrawContext* context, int32_t from, int32_t to, int side);
// Sets the alignment of every paragraph that the range touches; 1 when one was touched.
int SetAlignmentOfRange(int32_t alignment, MfsDrawContext* context, MfsNode* tree, int32_t from, int32_t to);
// Fills the boxes of the range with the port's highlight colour (whole nodes as one box with wholeNodes).
void HighlightMfsRange(MfsDrawContext* context, MfsNode* tree, int32_t from, int32_t to, bool wholeNodes);
// Removes [from, to) from the tree, putting replacement (when given) in its place; the removed content comes
// back through removed (normalised) when asked for. *from and *to become the caret after the removal.
// 1, or 0 on failure.
int DeleteCaretRange(MfsNode** tree, int32_t* from, int32_t* to, MfsDrawContext* context, MfsNode* replacement,
                     MfsNode** removed);
