// Range walks over formatted text: the container walk, the structures' own steps, the leaves' walks, the
// paragraph's walk, hit steps, and the drivers built on them.
#include "text/mfs/mfs_query.h"

#include <QPoint>
#include <algorithm>
#include <vector>

#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_structures.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_style_ops.h"

// Indexed by operation: 0 leaves the walk's style alone, 1 merges the words of styles passed on
// the way, 2 also selects the resulting font, for operations that measure text. A new operation
// needs its entry here.
const int32_t StyleNeedTable[kMfsQueryOperationCount] = {2, 0, 1, 0, 1, 0, 1, 0, 0, 1};

namespace {

// Null and unknown types read as no flags, so NeighbourLeaf can ask about the parent of a root
// without a test of its own.
uint32_t FlagsOf(const MfsNode* node) {
  const MfsElementType* row = node ? MfsElementTypeOf(node->type) : nullptr;
  return row ? row->flags : 0;
}

// This depends on the delimiter types being numbered in one unbroken range from kMfsParentheses to
// kMfsRadical.
bool IsDelimiter(const MfsNode* node) { return node->type >= kMfsParentheses && node->type <= kMfsRadical; }

// The walk's origin moved to a child, and back.
struct QueryOrigin {
  MfsQuery* query;
  int16_t x, y;
  // The old origin is stored rather than found again by subtraction, since a saturated position
  // cannot be undone that way.
  QueryOrigin(MfsQuery* q, const MfsNode* child) : query(q), x(q->context.text.X), y(q->context.text.Y) {
    q->context.text.X = SaturateMfsPosition(int64_t{x} + child->x);
    q->context.text.Y = SaturateMfsPosition(int64_t{y} + child->y);
  }
  ~QueryOrigin() {
    query->context.text.X = x;
    query->context.text.Y = y;
  }
};

// Words applied to the walk's style for the scope, as the operation needs them.
struct QueryStyle {
  MfsQuery* query;
  TextStyle saved;
  bool selected = false;
  QueryStyle(MfsQuery* q, const TextStyle& words) : query(q), saved(q->context.text.Style) {
    int need = StyleNeedTable[q->operation];
    if (!need) return;
    // The merge starts from the saved style, so nested scopes build up from the outside in, and
    // each destructor brings back exactly what its own scope found.
    MergeTextStyle(&q->context.text.Style, &saved, &words);
    if (need == 2) {
      SelectTextStyleFont(&q->context.text);
      selected = true;
    }
  }
  ~QueryStyle() {
    query->context.text.Style = saved;
    // The style has to be restored first, because the font is selected from it.
    if (selected) SelectTextStyleFont(&query->context.text);
  }
};

int32_t VisitChild(MfsNode* child, MfsQuery* q) {
  QueryOrigin origin(q, child);
  return MfsQueryWalk(child, q);
}

// Whether a node starting at cur with the given end takes part in the walk.
bool Reaches(const MfsQuery* q, int32_t end) {
  // An insertion also enters a node that ends at the caret, so it lands after that node's content.
  // With a node on carets 0 to 3 and a caret at 3, an insert walk goes in, while the other
  // operations leave the caret to the next node.
  if (q->operation == kQueryInsert) return end >= q->from;
  return end > q->from;
}
// A range ends before the node that starts at to, while a lone caret still takes the node starting
// at it. For 1..3 the walk stops at 3; for 3..3 it stops at 4.
bool PastRange(const MfsQuery* q) { return q->cur + (q->from != q->to ? 1 : 0) > q->to; }

int32_t Prefix(MfsQuery* q, MfsNode* run, int32_t count) {
  if (count <= 0) return 0;
  int32_t length = 0;
  const char16_t* text = GetTextNodeText(run, &length);
  int width = 0;
  // The width depends on the font selected at this moment, so the enclosing QueryStyle must have
  // selected the run's style.
  MeasureTextRun(&q->context.text, nullptr, text, std::min(count, length), &width);
  return width;
}

void SetCaretLine(MfsQuery* q, int64_t x, int64_t top, int64_t bottom) {
  QPoint a{int(x), int(top)};
  QPoint b{int(x), int(bottom)};
  // The line is built upright and then slanted to suit the style at the caret, so top and bottom
  // may differ in x.
  SlantCaretLine(q->context.text.Style, &a, &b);
  q->caretTopX = a.x();
  q->caretTopY = a.y();
  q->caretBottomX = b.x();
  q->caretBottomY = b.y();
}

void Highlight(MfsQuery* q, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (!q->context.text.Port || right <= left || bottom <= top) return;
  Rect16 rect = {SaturateMfsPosition(left), SaturateMfsPosition(top), SaturateMfsPosition(right),
                 SaturateMfsPosition(bottom)};
  FillRectHighlight(q->context.text.Port, rect);
}

void HighlightBox(MfsQuery* q, const MfsNode* node) {
  int64_t x = q->context.text.X, y = q->context.text.Y;
  Highlight(q, x, y - node->ascent, x + node->width, y + node->descent);
}

// Inserts the query's node before or after a node; the walk is done (failed when memory is short).
int32_t InsertBeside(MfsQuery* q, MfsNode* beside, bool before) {
  if (!InsertMfsSibling(q->insertNode, beside, before)) return kQueryFailed;
  q->found = q->insertNode;
  // Clearing insertNode shows that the tree owns the node now; InsertAtCaret counts the insertion
  // as done only when it finds this null.
  q->insertNode = nullptr;
  return kQueryDone;
}

// --- word bounds over neighbouring text-like leaves ---

// The neighbouring text-like leaf of node in a direction (-1 before, 1 after), null at a boundary that is
// not text-like.
MfsNode* NeighbourLeaf(MfsNode* node, int direction) {
  while (node) {
    // The test is repeated at every level climbed, so a word may run through nested text-like
    // containers but stops where one sits in a parent of another kind.
    if (!(FlagsOf(node->parent) & kMfsFlagTextLike)) return nullptr;
    MfsNode* sibling = direction < 0 ? PreviousMfsSibling(node) : node->nextSibling;
    if (sibling) {
      // Going down takes the end nearest to the starting leaf: the last child when looking back,
      // the first when looking ahead.
      while (sibling && (FlagsOf(sibling) & kMfsFlagTextLike) && sibling->firstChild) {
        MfsNode* child = sibling->firstChild;
        if (direction < 0) {
          while (child->nextSibling) child = child->nextSibling;
        }
        sibling = child;
      }
      return sibling && (FlagsOf(sibling) & kMfsFlagTextLike) ? sibling : nullptr;
    }
    node = node->parent;
  }
  return nullptr;
}

void ExtendWord(MfsNode* leaf, MfsQuery* q, bool startOpen, bool endOpen) {
  // A leaf that is not a run joins the word whole and the search goes on. A run without a space
  // does the same. For a run "ab cd" starting at caret 0 the space is at index 2, so k is 3 and
  // the word starts at caret 3.
  for (MfsNode* node = leaf; startOpen && (node = NeighbourLeaf(node, -1));) {
    int32_t start = CaretOfNode(node);
    q->wordStart = start;
    if (node->type != kMfsTextRun) continue;
    int32_t length = 0;
    const char16_t* text = GetTextNodeText(node, &length);
    for (int32_t k = length; k > 0; --k) {
      if (text[k - 1] == u' ') {
        q->wordStart = start + k;
        startOpen = false;
        break;
      }
    }
  }
  for (MfsNode* node = leaf; endOpen && (node = NeighbourLeaf(node, 1));) {
    int32_t start = CaretOfNode(node);
    q->wordEnd = start + node->caretCount;
    if (node->type != kMfsTextRun) continue;
    int32_t length = 0;
    const char16_t* text = GetTextNodeText(node, &length);
    for (int32_t k = 0; k < length; ++k) {
      if (text[k] == u' ') {
        // The space itself is left out: in "ef gh" starting at caret 5 it has index 2, and the
        // word ends at caret 7.
        q->wordEnd = start + k;
        endOpen = false;
        break;
      }
    }
  }
}

// --- leaves ---

int32_t LeafAction(MfsNode* node, MfsQuery* q) { return q->visitor ? q->visitor(node, q) : kQueryGoOn; }

// A leaf found by a locate or insert walk: the insertion goes before it (atStart) or after it.
int32_t FoundLeaf(MfsQuery* q, MfsNode* node, bool atStart) {
  q->found = node;
  q->foundAtStart = atStart;
  return q->operation == kQueryInsert ? InsertBeside(q, node, atStart) : kQueryDone;
}

// The split parts of a leaf split at one of its edges: a copy of it on its side, a placeholder on the other.
int32_t SplitAtLeafEdge(MfsQuery* q, MfsNode* node, bool atStart) {
  MfsNode* copy = CopyMfsTree(node);
  // The node itself stays where it is; an enclosing element or SplitAtCaret decides what the
  // halves replace. If one allocation fails the other half stays in parts, where the driver frees
  // it.
  MfsNode* empty = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  q->parts[0] = atStart ? empty : copy;
  q->parts[1] = atStart ? copy : empty;
  return copy && empty ? kQueryDone : kQueryFailed;
}

int32_t TextRunQuery(MfsNode* node, MfsQuery* q) {
  int32_t length = 0;
  const char16_t* text = GetTextNodeText(node, &length);
  int32_t b = q->cur;
  // The query's carets become offsets in this run, cut to its length, so a range that starts
  // before or ends after the run covers it from its first or to its last character.
  int32_t i = std::clamp(q->from - b, 0, length);
  int32_t j = std::clamp(q->to - b, 0, length);
  int64_t x = q->context.text.X, y = q->context.text.Y;
  switch (q->operation) {
    case kQueryHighlight:
      if (i < j) Highlight(q, x + Prefix(q, node, i), y - node->ascent, x + Prefix(q, node, j), y + node->descent);
      return kQueryGoOn;
    case kQueryWordBounds: {
      int32_t s = i, e = i;
      // In "ab cd" with the caret at the space (2), the trailing side starts from 3 and gives
      // "cd", carets 3 to 5. Without it stopRight holds the end at 2 while the start goes back to
      // 0, giving "ab".
      if (i < length && text[i] == u' ' && q->trailingSide) s = e = i + 1;
      bool stopRight = i < length && text[i] == u' ' && !q->trailingSide;
      while (s > 0 && text[s - 1] != u' ') --s;
      bool startOpen = s == 0 && !(i > 0 && text[i - 1] == u' ' && s == i);
      if (!stopRight) {
        while (e < length && text[e] != u' ') ++e;
      }
      // A word that touches an edge of the run may go on in the next leaf, so ExtendWord is told
      // which sides are still open.
      bool endOpen = !stopRight && e == length;
      q->wordStart = b + s;
      q->wordEnd = b + e;
      ExtendWord(node, q, startOpen, endOpen);
      return kQueryDone;
    }
    case kQueryCaretLine:
      SetCaretLine(q, x + Prefix(q, node, i), y - node->edgeAscent, y + node->descent);
      return kQueryDone;
    case kQueryLocate:
    case kQueryInsert: {
      MfsNode* found = node;
      bool atStart = i == 0 || length == 0;
      if (!atStart && i < length) {
        // The second half is copied before the run is cut, and the wrapping comes last, so a
        // failure up to that point leaves the tree as it was. "abcd" at offset 2 becomes a row of
        // "ab" and "cd", with the run found at its end.
        MfsNode* second = NewTextNode(nullptr, text + i, length - i);
        MfsNode* row = second ? NewMfsNode(kMfsRow, nullptr, 0) : nullptr;
        if (!row) {
          FreeMfsNode(second);
          return kQueryFailed;
        }
        // text points into the node's own storage, so the first half is copied out before that
        // storage is replaced.
        std::u16string first(text, size_t(i));
        if (!SetTextNodeText(node, first.data(), i)) {
          FreeMfsNode(second);
          FreeMfsNode(row);
          return kQueryFailed;
        }
        WrapMfsNode(node, row);
        AppendMfsChild(row, second);
        // The counts are set by hand so that carets stay right without a layout: the row counts as
        // much as the whole run did, and the nodes around it keep their totals. Normalising may
        // later join the two runs again.
        node->caretCount = i;
        second->caretCount = length - i;
        row->caretCount = length;
        MarkMfsForNormalize(row);
        MarkMfsDirty(second);
      }
      return FoundLeaf(q, found, atStart);
    }
    case kQueryRestyle:
    case kQueryVisit:
    case kQueryCollectStyle:
      return LeafAction(node, q);
    case kQuerySplit:
      // At an edge one half would be an empty run, so a placeholder is used instead.
      if (i == 0 || i >= length) return SplitAtLeafEdge(q, node, i == 0);
      q->parts[0] = NewTextNode(nullptr, text, i);
      q->parts[1] = NewTextNode(nullptr, text + i, length - i);
      return q->parts[0] && q->parts[1] ? kQueryDone : kQueryFailed;
    // Extraction ends up here too: a run is not cut by it, which is why DeleteCaretRange divides
    // the runs at both ends of the range beforehand.
    default:
      return kQueryGoOn;
  }
}

// Symbols, choices and live values: one caret step.
int32_t AtomQuery(MfsNode* node, MfsQuery* q) {
  int32_t b = q->cur;
  int64_t x = q->context.text.X, y = q->context.text.Y;
  switch (q->operation) {
    case kQueryHighlight:
      // The atom has no inner carets, so it is marked only when its whole step lies in the range.
      if (q->from <= b && b + 1 <= q->to) HighlightBox(q, node);
      return kQueryGoOn;
    case kQueryWordBounds:
      q->wordStart = b;
      q->wordEnd = b + 1;
      if (FlagsOf(node) & kMfsFlagTextLike) ExtendWord(node, q, true, true);
      return kQueryDone;
    case kQueryCaretLine:
      // A caret beyond the atom's first one stands at its right edge, any other at its left.
      SetCaretLine(q, q->from > b ? x + node->width : x, y - node->edgeAscent, y + node->descent);
      return kQueryDone;
    case kQueryLocate:
    case kQueryInsert:
      // An insert walk may arrive with the caret at b + 1, the atom's end; the node then goes
      // after it.
      return FoundLeaf(q, node, q->from <= b);
    case kQueryRestyle:
    case kQueryVisit:
    case kQueryCollectStyle:
      return LeafAction(node, q);
    case kQuerySplit:
      return SplitAtLeafEdge(q, node, q->from <= b);
    default:
      return kQueryGoOn;
  }
}

// --- containers ---

// A row of copies of the siblings from `from` to (not including) `to`, with extra at its end or front.
MfsNode* RowWith(MfsNode* from, MfsNode* to, MfsNode* extra, bool extraFirst) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  if (extra && extraFirst) AppendMfsChild(row, extra);
  for (MfsNode* node = from; node && node != to; node = node->nextSibling) {
    MfsNode* copy = CopyMfsTree(node);
    if (!copy) {
      // The extra node still belongs to the caller on failure, so it is taken out before the row
      // is freed; otherwise it would be freed with the row and once more by the driver.
      if (extra) DetachMfsNode(extra);
      FreeMfsNode(row);
      return nullptr;
    }
    AppendMfsChild(row, copy);
  }
  if (extra && !extraFirst) AppendMfsChild(row, extra);
  MarkMfsSubtreeDirty(row);
  MarkMfsForNormalize(row);
  return row;
}

// The split parts of a child made into the parts of its row: copies of the children before it with the left
// part, the right part with copies of the children after it.
int32_t SplitUpThroughRow(MfsNode* node, MfsNode* child, MfsQuery* q) {
  // For children A, B, C split inside B the parts become the rows "A, left" and "right, C". The
  // originals stay untouched until someone above replaces them. Storing left at once keeps it
  // reachable for freeing if the second row fails.
  MfsNode* left = RowWith(node->firstChild, child, q->parts[0], false);
  if (!left) return kQueryFailed;
  q->parts[0] = left;
  MfsNode* right = RowWith(child->nextSibling, nullptr, q->parts[1], true);
  if (!right) return kQueryFailed;
  q->parts[1] = right;
  return kQueryDone;
}

int32_t ExtractChild(MfsNode* parent, MfsNode* child, MfsQuery* q);

int32_t WalkChildren(MfsNode* node, MfsQuery* q) {
  for (MfsNode* child = node->firstChild; child;) {
    // Next and end are read before the visit, because the visit may wrap, replace or move the
    // child, or change its caret count.
    MfsNode* next = child->nextSibling;
    int32_t end = q->cur + child->caretCount;
    if (PastRange(q)) break;
    if (Reaches(q, end)) {
      if (q->operation == kQueryExtract) {
        int32_t status = ExtractChild(node, child, q);
        // Highlighting whole nodes marks the child's box in one piece when the range covers it,
        // instead of going down to its leaves. Children without carets are not marked this way.
        if (status != kQueryGoOn) return status;
      } else if (q->operation == kQueryHighlight && q->wholeNodes && q->cur >= q->from && end <= q->to &&
                 end > q->cur) {
        QueryOrigin origin(q, child);
        HighlightBox(q, child);
      } else {
        int32_t status = VisitChild(child, q);
        if (status != kQueryGoOn) {
          // A split that has already placed its halves comes back with empty parts and is passed
          // up unchanged; halves still in parts have to be widened by the rest of this row.
          if (status == kQueryDone && q->operation == kQuerySplit && q->parts[0] && node->type == kMfsRow) {
            return SplitUpThroughRow(node, child, q);
          }
          return status;
        }
      }
    }
    // The position is set from the saved end, whatever the child's walk did to it, so the
    // following siblings keep their carets.
    q->cur = end;
    child = next;
  }
  return kQueryGoOn;
}

int32_t RowQuery(MfsNode* node, MfsQuery* q) { return WalkChildren(node, q); }

// Wraps the split halves of a style run's child in shallow copies of the run (only the second half at the
// run's first caret, only the first at its last).
int32_t WrapSplitHalves(MfsNode* node, MfsQuery* q, int32_t start) {
  bool atFirst = q->from <= start;
  bool atLast = q->from >= start + node->caretCount;
  for (int side = 0; side < 2; ++side) {
    // At the run's very start the first half stands for nothing of the run, and at its very end
    // the second half does, so these stay without the style.
    if ((side == 0 && atFirst) || (side == 1 && atLast)) continue;
    MfsNode* wrapper = CopyMfsNode(node);
    if (!wrapper) return kQueryFailed;
    AppendMfsChild(wrapper, q->parts[side]);
    MarkMfsSubtreeDirty(wrapper);
    MarkMfsForNormalize(wrapper);
    q->parts[side] = wrapper;
  }
  return kQueryDone;
}

int32_t StyleRunQuery(MfsNode* node, MfsQuery* q) {
  int32_t start = q->cur;
  int32_t status;
  if (q->operation == kQueryExtract) {
    // Removed content keeps the style: it goes into a styled row of its own inside the current target.
    MfsNode* styled = NewStyleNode(nullptr, StyleNodeWords(node));
    MfsNode* row = styled ? NewRowWithPlaceholder(styled) : nullptr;
    if (!row) {
      FreeMfsNode(styled);
      return kQueryFailed;
    }
    // The styled row joins the target before the walk, so whatever moves into it belongs to the
    // removed content even if the walk stops halfway.
    AdoptMfsChild(q->target, styled);
    MfsNode* outer = q->target;
    q->target = row;
    {
      QueryStyle style(q, *StyleNodeWords(node));
      status = WalkChildren(node, q);
    }
    // The old target comes back whatever the status, so content after this run does not take on
    // its style.
    q->target = outer;
    return status;
  }
  {
    QueryStyle style(q, *StyleNodeWords(node));
    status = WalkChildren(node, q);
  }
  if (status == kQueryDone && q->operation == kQuerySplit && q->parts[0] && q->parts[1]) {
    if (node->firstChild && node->firstChild->nextSibling) {
      // Several children: the halves were made as rows of this run's children.
    }
    return WrapSplitHalves(node, q, start);
  }
  return status;
}

// A part of a structure replaced by a paragraph of two lines (left and right); the walk has ended.
int32_t PartBecomesParagraph(MfsNode* structure, MfsNode* part, MfsNode* left, MfsNode* right, MfsQuery* q) {
  int32_t alignment = kAlignCentre;
  if (structure->type == kMfsSuperscript || structure->type == kMfsSubscript) {
    // The lines of a base are pushed right, towards the script, and those of a script left,
    // towards the base.
    alignment = part == structure->firstChild ? kAlignRight : kAlignLeft;
  }
  MfsNode* paragraph = NewParagraphNode(nullptr, alignment);
  if (!paragraph) return kQueryFailed;
  // Emptying parts tells the levels above, and SplitAtCaret, that the halves have found their
  // place. It happens after the one allocation, so on failure the halves still belong to the
  // caller.
  q->parts[0] = q->parts[1] = nullptr;
  AppendMfsChild(paragraph, left);
  AppendMfsChild(paragraph, right);
  ReplaceMfsChild(part, paragraph, structure);
  FreeMfsNode(part);
  MarkMfsSubtreeDirty(paragraph);
  MarkMfsForNormalize(paragraph);
  q->found = paragraph;
  return kQueryDone;
}

// One of a structure's own steps at caret s.
int32_t CollectStyleVisitor(MfsNode* leaf, MfsQuery* q);

int32_t StructureStep(MfsNode* node, MfsQuery* q, int32_t s, MfsNode* before, MfsNode* after, bool leaving,
                      int32_t start) {
  // before is the part in front of this step and null at a structure's opening step; after is the
  // part behind it. The steps count as carets of their own, so a range can take in a bracket or
  // fraction bar.
  int64_t x = q->context.text.X, y = q->context.text.Y;
  bool atCaret = q->from == s;
  switch (q->operation) {
    case kQueryCaretLine: {
      if (!atCaret) return kQueryGoOn;
      // Before the content of a delimiter the line takes the height of the content, not of the
      // sign around it.
      if (!before && IsDelimiter(node) && node->firstChild) {
        const MfsNode* content = node->firstChild;
        SetCaretLine(q, x, y + content->y - content->ascent, y + content->y + content->descent);
      } else if (!before) {
        SetCaretLine(q, x, y - node->ascent, y + node->descent);
      } else {
        SetCaretLine(q, x + before->x + before->width, y + before->y - before->ascent, y + before->y + before->descent);
      }
      return kQueryDone;
    }
    case kQueryLocate:
      if (atCaret) {
        // No leaf belongs to this step, so the caret moves on to the next position. For a fraction
        // at caret 0 it becomes 1, the start of the numerator; at the last step it leaves the
        // structure.
        ++q->from;
        ++q->to;
      }
      return kQueryGoOn;
    case kQueryInsert:
      if (!atCaret) return kQueryGoOn;
      // At the opening step the node goes in front of the whole structure, at any other step to
      // the end of the part just passed.
      if (!before) return InsertBeside(q, node, true);
      return InsertBeside(q, LastMfsInner(before), false);
    case kQuerySplit: {
      if (!atCaret) return kQueryGoOn;
      if (!before) {
        // Splitting in front of the structure puts a placeholder in the first half and a copy of
        // the whole structure in the second.
        q->parts[0] = NewMfsNode(kMfsPlaceholder, nullptr, 0);
        q->parts[1] = CopyMfsTree(node);
        return q->parts[0] && q->parts[1] ? kQueryDone : kQueryFailed;
      }
      // A copy is needed because PartBecomesParagraph frees the part it replaces. The result is a
      // first line with the old content and an empty second line.
      MfsNode* copy = CopyMfsTree(before);
      MfsNode* empty = NewMfsNode(kMfsPlaceholder, nullptr, 0);
      if (!copy || !empty) {
        FreeMfsNode(copy);
        FreeMfsNode(empty);
        return kQueryFailed;
      }
      int32_t status = PartBecomesParagraph(node, before, copy, empty, q);
      if (status == kQueryFailed) {
        FreeMfsNode(copy);
        FreeMfsNode(empty);
      }
      return status;
    }
    case kQueryCollectStyle: {
      // The style at the end of the part before the step, or at the start of the part after it.
      MfsNode* part = q->side ? after : before;
      if (s < q->from || s >= q->to || !part) return kQueryGoOn;
      TextStyle saved = q->context.text.Style;
      TextStyle words;
      MfsStyleOfChild(node, part, &saved, &words);
      TextStyle inPart;
      MergeTextStyle(&inPart, &saved, &words);
      // A step has no text of its own, so it reports the style at the neighbouring edge: the end
      // of the part before it for side 0, else the start of the part after it. The walk's style is
      // put back afterwards.
      q->context.text.Style = MfsStyleAtEdge(part, inPart, q->side == 0);
      int32_t status = CollectStyleVisitor(part, q);
      q->context.text.Style = saved;
      return status;
    }
    case kQueryWordBounds:
      if (!atCaret) return kQueryGoOn;
      // A caret on one of the structure's own steps selects the whole structure as the word.
      q->wordStart = start;
      q->wordEnd = start + node->caretCount;
      return kQueryDone;
    case kQueryHighlight:
      // The signs are not leaves, so their area is marked here: from the left edge to the content
      // at the opening step, from the content to the right edge at the closing one.
      if (s >= q->from && s < q->to && IsDelimiter(node)) {
        const MfsNode* content = node->firstChild;
        int64_t contentLeft = content ? content->x : 0;
        int64_t contentRight = contentLeft;
        for (const MfsNode* c = content; c; c = c->nextSibling) contentRight += c->width;
        if (!before) {
          Highlight(q, x, y - node->ascent, x + contentLeft, y + node->descent);
        } else if (leaving) {
          Highlight(q, x + contentRight, y - node->ascent, x + node->width, y + node->descent);
        }
      }
      return kQueryGoOn;
    default:
      return kQueryGoOn;
  }
}

// A part of a structure walked with the current target; scripts raise the level of their script.
int32_t StructurePart(MfsNode* node, MfsNode* part, MfsQuery* q) {
  TextStyle words;
  MfsStyleOfChild(node, part, &q->context.text.Style, &words);
  // The words have to be in force before the part is visited, so that measuring and style
  // collecting inside it see the style its parent gives it.
  QueryStyle style(q, words);
  int32_t status = VisitChild(part, q);
  if (status == kQueryDone && q->operation == kQuerySplit && q->parts[0] && q->parts[1]) {
    MfsNode* left = q->parts[0];
    MfsNode* right = q->parts[1];
    status = PartBecomesParagraph(node, part, left, right, q);
  }
  return status;
}

int32_t ExtractStructure(MfsNode* node, MfsQuery* q);

int32_t StructureQuery(MfsNode* node, MfsQuery* q) {
  if (q->operation == kQueryExtract) return ExtractStructure(node, q);
  int32_t start = q->cur;
  enum Kind { kStep, kPart, kContent };
  struct Item {
    Kind kind;
    MfsNode* part;
  };
  MfsNode* first = node->firstChild;
  MfsNode* second = first ? first->nextSibling : nullptr;
  Item items[5];
  int count = 0;
  if (node->type == kMfsFraction) {
    // The order of the items is the caret numbering. A fraction with parts of n and d carets
    // counts 1 + n + 1 + d + 1, so a one-character numerator and denominator give 5.
    // ExtractStructure computes the same numbers by hand and must agree with these lists.
    Item list[] = {{kStep, nullptr}, {kPart, first}, {kStep, nullptr}, {kPart, second}, {kStep, nullptr}};
    count = 5;
    std::copy(list, list + count, items);
  } else if (node->type == kMfsSuperscript || node->type == kMfsSubscript) {
    // A script starts directly with its base and has no opening step: a base of p and a script of
    // s carets count p + 1 + s + 1.
    Item list[] = {{kPart, first}, {kStep, nullptr}, {kPart, second}, {kStep, nullptr}};
    count = 4;
    std::copy(list, list + count, items);
  } else {
    Item list[] = {{kStep, nullptr}, {kContent, nullptr}, {kStep, nullptr}};
    count = 3;
    std::copy(list, list + count, items);
  }
  MfsNode* before = nullptr;  // the part before the step at hand; null before the first part
  for (int k = 0; k < count; ++k) {
    if (PastRange(q)) return kQueryGoOn;
    const Item& item = items[k];
    if (item.kind == kStep) {
      MfsNode* after = nullptr;
      if (k + 1 < count) after = items[k + 1].kind == kContent ? first : items[k + 1].part;
      int32_t status = StructureStep(node, q, q->cur, before, after, k == count - 1, start);
      if (status != kQueryGoOn) return status;
      q->cur += 1;
      continue;
    }
    if (item.kind == kContent) {
      int32_t contentCount = 0;
      MfsNode* last = nullptr;
      for (MfsNode* c = first; c; c = c->nextSibling) {
        contentCount += c->caretCount;
        last = c;
      }
      int32_t end = q->cur + contentCount;
      if (first && Reaches(q, end)) {
        // A single child is treated as a part, with the style the structure gives it, and can
        // become a paragraph when split; several children are walked like those of a row.
        int32_t status = first->nextSibling ? WalkChildren(node, q) : StructurePart(node, first, q);
        if (status != kQueryGoOn) return status;
      }
      // Set from the saved end, since WalkChildren may stop early at the end of the range and
      // leave the position short.
      q->cur = end;
      before = last;
      continue;
    }
    int32_t end = q->cur + (item.part ? item.part->caretCount : 0);
    if (item.part && Reaches(q, end)) {
      int32_t status = StructurePart(node, item.part, q);
      if (status != kQueryGoOn) return status;
    }
    q->cur = end;
    before = item.part;
  }
  return kQueryGoOn;
}

// --- extract ---

// Removes a node lying wholly inside the range into the target; its place receives the replacement when
// one is still to be placed, else a placeholder.
int32_t ExtractWhole(MfsNode* parent, MfsNode* child, MfsQuery* q) {
  MfsNode* standIn = q->replacement;
  if (standIn) {
    q->replacement = nullptr;
  } else if (!(standIn = NewMfsNode(kMfsPlaceholder, nullptr, 0))) {
    return kQueryFailed;
  }
  MarkMfsSubtreeDirty(standIn);
  MarkMfsForNormalize(standIn);
  if (parent) {
    ReplaceMfsChild(child, standIn, parent);
  } else {
    q->newRoot = standIn;
    q->rootReplaced = 1;
  }
  AppendMfsChild(q->target, child);
  MarkMfsDirty(child);
  MarkMfsForNormalize(q->target);
  return kQueryGoOn;
}

// A child at q->cur: removed whole when it lies inside the range, else walked into when the range meets it.
int32_t ExtractChild(MfsNode* parent, MfsNode* child, MfsQuery* q) {
  int32_t end = q->cur + child->caretCount;
  // With the range 2..7 a child on carets 2 to 5 goes whole, while the range 3..7 just enters it.
  // Children without carets are not removed. Origins are not moved as in VisitChild, since
  // extraction uses no positions.
  if (end > q->cur && q->cur >= q->from && end <= q->to) return ExtractWhole(parent, child, q);
  if (end > q->from && q->cur < q->to) return MfsQueryWalk(child, q);
  return kQueryGoOn;
}

// A part walked at its start caret with a target of its own (the current one when target is null).
int32_t ExtractPart(MfsNode* parent, MfsNode* part, int32_t start, MfsNode* target, MfsQuery* q) {
  if (!part) return kQueryGoOn;
  MfsNode* outer = q->target;
  if (target) q->target = target;
  // The start is given by the caller, because taking out an earlier part may already have changed
  // the counts the position would be built from.
  q->cur = start;
  int32_t status = ExtractChild(parent, part, q);
  q->target = outer;
  return status;
}

// Puts what stands for a dissolved element in its place in the text (or makes it the new root).
void TakePlaceOf(MfsNode* node, MfsNode* standIn, MfsQuery* q) {
  // A root has no parent to relink, so the new root is reported through the query and
  // DeleteCaretRange picks it up.
  if (MfsNode* parent = node->parent) {
    ReplaceMfsChild(node, standIn, parent);
  } else {
    q->newRoot = standIn;
    q->rootReplaced = 1;
  }
  MarkMfsSubtreeDirty(standIn);
  MarkMfsForNormalize(standIn);
}

// A dissolved element's children move into a new row that takes the element's place in the text.
void ChildrenTakePlaceOf(MfsNode* node, MfsNode* row, MfsQuery* q) {
  // Children are taken off the front until none is left, which keeps their order and leaves the
  // element empty but alive for the caller.
  while (MfsNode* child = node->firstChild) {
    DetachMfsNode(child);
    AppendMfsChild(row, child);
  }
  TakePlaceOf(node, row, q);
}

int32_t ExtractStructure(MfsNode* node, MfsQuery* q) {
  int32_t start = q->cur;
  int32_t end = start + node->caretCount;
  MfsNode* first = node->firstChild;
  MfsNode* second = first ? first->nextSibling : nullptr;
  int32_t status = kQueryGoOn;
  if (IsDelimiter(node)) {
    // A range covering the opening step dissolves the group, and so does one covering the closing
    // step from inside, except for a radical, which stays around what is left.
    bool dissolve = q->from <= start || (node->type != kMfsRadical && q->from > start && q->to >= end);
    if (!dissolve) {
      q->cur = start + 1;
      return WalkChildren(node, q);
    }
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    // Both rows are made before the text is touched, so a failure here changes nothing.
    MfsNode* keep = row ? NewRowWithPlaceholder(nullptr) : nullptr;
    if (!keep) {
      FreeMfsNode(row);
      return kQueryFailed;
    }
    // The content goes into the text in a row of its own; the group keeps an empty row.
    ChildrenTakePlaceOf(node, row, q);
    AppendMfsChild(node, keep);
    AppendMfsChild(q->target, node);
    MarkMfsSubtreeDirty(node);
    MarkMfsForNormalize(q->target);
    // The opening step in front of the range disappears from the text, so the final caret is one
    // lower. With the group at caret 4 and from at 6, the content moves up to start at 4 and the
    // caret becomes 5.
    if (q->from > start) ++q->counter;
    MfsNode* outer = q->target;
    q->target = keep;
    q->cur = start + 1;
    // The content is walked in its new row, still with the old caret numbers; the row's marked
    // children go to the group's fresh row.
    status = WalkChildren(row, q);
    q->target = outer;
    return status;
  }
  if (node->type == kMfsFraction) {
    int32_t n = first ? first->caretCount : 0;
    // These follow the item list of StructureQuery: at start 0 with a numerator of 3 carets,
    // numStart is 1, numEnd 4 and denStart 5.
    int32_t numStart = start + 1, numEnd = numStart + n, denStart = numEnd + 1;
    int32_t denEnd = denStart + (second ? second->caretCount : 0);
    bool touchNum = q->from <= numEnd && q->to > numStart;
    bool touchDen = q->from < denEnd && q->to >= denStart;
    // The range takes in the step between the parts, so the fraction cannot survive in the text:
    // what remains of both parts goes into one row, and a new fraction in the target receives the
    // removed pieces.
    if (q->from <= numEnd && q->to > numEnd) {
      MfsNode* fraction = NewMfsNode(kMfsFraction, nullptr, 0);
      MfsNode* numTarget = nullptr;
      MfsNode* denTarget = nullptr;
      MfsNode* row = fraction ? NewMfsNode(kMfsRow, nullptr, 0) : nullptr;
      if (row) {
        numTarget = touchNum ? NewRowWithPlaceholder(fraction) : NewPlaceholderText(fraction);
        denTarget = numTarget ? (touchDen ? NewRowWithPlaceholder(fraction) : NewPlaceholderText(fraction)) : nullptr;
      }
      if (!denTarget) {
        FreeMfsNode(fraction);
        FreeMfsNode(row);
        return kQueryFailed;
      }
      ChildrenTakePlaceOf(node, row, q);
      // Its children have moved to the row and its place is taken, so the old fraction is an empty
      // shell by now.
      FreeMfsNode(node);
      AppendMfsChild(q->target, fraction);
      MarkMfsSubtreeDirty(fraction);
      MarkMfsForNormalize(q->target);
      // The numerator loses the opening step in front of it: with the fraction at 0, a caret at 2
      // becomes 1.
      if (q->from > start) ++q->counter;
      if (touchNum) status = ExtractPart(row, first, numStart, numTarget, q);
      if (status == kQueryGoOn && touchDen) status = ExtractPart(row, second, denStart, denTarget, q);
      return status;
    }
    if (touchNum) status = ExtractPart(node, first, numStart, nullptr, q);
    if (status == kQueryGoOn && touchDen) status = ExtractPart(node, second, denStart, nullptr, q);
    // The fraction stays and the range began on its opening step, so the caret moves past that
    // step into the numerator: with start 0 it becomes 1.
    if (q->from == start) --q->counter;
    return status;
  }
  // Superscript and subscript.
  int32_t p = first ? first->caretCount : 0;
  int32_t scriptStart = start + p + 1;
  int32_t scriptEnd = scriptStart + (second ? second->caretCount : 0);
  bool inBase = q->from >= start && q->from < start + p;
  bool touchScript = q->from < scriptEnd && q->to > scriptStart;
  // When the range runs from the base into the script, the target gets an element of the same type
  // whose base and script rows receive the removed pieces. The original keeps its place with what
  // is left in it.
  if (inBase && touchScript) {
    MfsNode* element = NewMfsNode(node->type, nullptr, 0);
    MfsNode* baseTarget = element ? NewRowWithPlaceholder(element) : nullptr;
    MfsNode* scriptTarget = baseTarget ? NewRowWithPlaceholder(element) : nullptr;
    if (!scriptTarget) {
      FreeMfsNode(element);
      return kQueryFailed;
    }
    AppendMfsChild(q->target, element);
    MarkMfsSubtreeDirty(element);
    MarkMfsForNormalize(q->target);
    status = ExtractPart(node, first, start, baseTarget, q);
    if (status == kQueryGoOn) status = ExtractPart(node, second, scriptStart, scriptTarget, q);
    return status;
  }
  if (inBase) status = ExtractPart(node, first, start, nullptr, q);
  if (status == kQueryGoOn && touchScript) status = ExtractPart(node, second, scriptStart, nullptr, q);
  return status;
}

// --- paragraphs ---

int32_t ParagraphBoundary(MfsNode* paragraph, MfsNode* line, int32_t k, MfsQuery* q) {
  switch (q->operation) {
    case kQueryCaretLine: {
      QueryOrigin origin(q, line);
      // The line is drawn at the right end of the line before the break, with the origin moved to
      // that line for the moment.
      SetCaretLine(q, int64_t{q->context.text.X} + line->width, int64_t{q->context.text.Y} - line->ascent,
                   int64_t{q->context.text.Y} + line->descent);
      return kQueryDone;
    }
    case kQueryLocate:
      // The break holds no leaf, so the caret moves on to the start of the next line.
      ++q->from;
      ++q->to;
      return kQueryGoOn;
    case kQueryInsert:
      // A caret at the end of a line arrives here and not in the line, since ParagraphQuery enters
      // a line only when it ends beyond the caret. The node therefore goes behind the line's last
      // inner node.
      return InsertBeside(q, LastMfsInner(line), false);
    case kQuerySplit: {
      MfsNode* empty = NewMfsNode(kMfsPlaceholder, nullptr, 0);
      if (!empty) return kQueryFailed;
      // Splitting at a break adds an empty line after this one; nothing is left in parts, so the
      // driver takes the split as placed.
      LinkMfsChildAfter(paragraph, line, empty);
      MarkMfsDirty(empty);
      MarkMfsDirty(paragraph);
      if (ParagraphWrapWidth(paragraph) != 0) InsertLineBreakEntry(paragraph, k + 1, 0);
      q->found = empty;
      return kQueryDone;
    }
    default:
      return kQueryGoOn;
  }
}

// Joins line k and the line after it (the break between them was removed).
void JoinWithNextLine(MfsNode* paragraph, int32_t k) {
  MfsNode* line = paragraph->firstChild;
  for (int32_t i = 0; i < k && line; ++i) line = line->nextSibling;
  MfsNode* next = line ? line->nextSibling : nullptr;
  if (!next) return;
  MfsNode* row = line;
  if (row->type != kMfsRow) {
    // Without memory for a row the two lines simply stay apart.
    if (!(row = NewMfsNode(kMfsRow, nullptr, 0))) return;
    WrapMfsNode(line, row);
  }
  DetachMfsNode(next);
  AppendMfsChild(row, next);
  MarkMfsDirty(next);
  MarkMfsSubtreeDirty(row);
  MarkMfsForNormalize(row);
  // The entry of the removed break goes too, so that the entries after it keep matching their
  // lines.
  if (ParagraphWrapWidth(paragraph) != 0) RemoveLineBreakEntry(paragraph, k);
  MarkMfsDirty(paragraph);
}

int32_t ParagraphExtract(MfsNode* paragraph, MfsQuery* q) {
  std::vector<int32_t> joins;  // lines whose following break lies in the range
  int32_t k = 0;
  for (MfsNode* line = paragraph->firstChild; line; ++k) {
    MfsNode* next = line->nextSibling;
    int32_t end = q->cur + line->caretCount;
    if (q->cur >= q->to) break;
    int32_t status = ExtractChild(paragraph, line, q);
    if (status != kQueryGoOn) return status;
    q->cur = end;
    if (next) {
      if (q->cur >= q->from && q->cur < q->to) joins.push_back(k);
      q->cur += 1;
    }
    line = next;
  }
  // From last to first, so that a join does not shift the lines still waiting: joining at 2 and
  // then at 0 leaves the number 0 valid.
  for (auto index = joins.rbegin(); index != joins.rend(); ++index) JoinWithNextLine(paragraph, *index);
  return kQueryGoOn;
}

int32_t ParagraphQuery(MfsNode* paragraph, MfsQuery* q) {
  if (q->operation == kQueryExtract) return ParagraphExtract(paragraph, q);
  if (q->operation == kQueryVisit && q->visitor) {
    // The paragraph is shown to the visitor before its lines; any answer other than kQueryGoOn
    // skips them.
    int32_t status = q->visitor(paragraph, q);
    if (status != kQueryGoOn) return status;
  }
  int32_t rangeFrom = q->from;
  int32_t k = 0;
  for (MfsNode* line = paragraph->firstChild; line; ++k) {
    MfsNode* next = line->nextSibling;
    // Worked out anew for every line, because a locate walk moves from and to when it crosses a
    // break or a structure's step. A lone caret counts as a range one step long.
    int32_t rangeTo = q->from == q->to ? q->from + 1 : q->to;
    rangeFrom = q->from;
    int32_t end = q->cur + line->caretCount;
    if (q->cur >= rangeTo) break;
    if (q->cur < rangeTo && end > rangeFrom) {
      int32_t status = VisitChild(line, q);
      if (status == kQueryDone && q->operation == kQuerySplit && q->parts[0] && q->parts[1]) {
        MfsNode* left = q->parts[0];
        MfsNode* right = q->parts[1];
        q->parts[0] = q->parts[1] = nullptr;
        // The first half takes the line's place and the second is linked behind it. The old line
        // can go because the halves are copies.
        ReplaceMfsChild(line, left, paragraph);
        FreeMfsNode(line);
        LinkMfsChildAfter(paragraph, left, right);
        MarkMfsSubtreeDirty(left);
        MarkMfsSubtreeDirty(right);
        MarkMfsDirty(paragraph);
        MarkMfsForNormalize(paragraph);
        if (ParagraphWrapWidth(paragraph) != 0) InsertLineBreakEntry(paragraph, k + 1, 0);
        q->found = right;
        return kQueryDone;
      }
      if (status != kQueryGoOn) return status;
    }
    q->cur = end;
    if (next) {
      // A break is one caret step: after a line on carets 0 to 3 the break is caret 3 and the next
      // line starts at 4. The last line has no such step.
      if (q->cur >= q->from && q->cur < (q->from == q->to ? q->from + 1 : q->to)) {
        int32_t status = ParagraphBoundary(paragraph, line, k, q);
        if (status != kQueryGoOn) return status;
      }
      q->cur += 1;
    }
    line = next;
  }
  return kQueryGoOn;
}

// --- hit steps ---

bool Contains(const MfsNode* child, int x, int y) {
  // Right and bottom edges are left out, so a point on the border of two touching boxes belongs to
  // just one of them.
  return x >= child->x && x < child->x + child->width && y >= child->y - child->ascent && y < child->y + child->descent;
}

// The point clamped into a node's box relative to its parent, made relative to the node.
void ClampInto(const MfsNode* node, int* x, int* y) {
  *x = std::clamp(*x - node->x, 0, std::max(node->width - 1, 0));
  *y = std::clamp(*y - node->y, -node->ascent, std::max(node->descent - 1, -node->ascent));
}

// Descends from *holder into the children whose boxes hold the point, then asks the reached node's hit step;
// *holder ends at the node the step is counted in.
int32_t HitDescend(MfsNode** holder, MfsDrawContext* context, int x, int y) {
  MfsNode* node = *holder;
  TextStyle saved = context->text.Style;
  for (int depth = 0; depth < kMfsWalkDepthLimit; ++depth) {
    MfsNode* inside = nullptr;
    for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
      if (Contains(child, x, y)) {
        inside = child;
        break;
      }
    }
    if (!inside) break;
    TextStyle words;
    MfsStyleOfChild(node, inside, &context->text.Style, &words);
    MergeTextStyle(&context->text.Style, &context->text.Style, &words);
    x -= inside->x;
    y -= inside->y;
    node = inside;
  }
  // The style was gathered on the way down without selecting fonts; the reached node may measure
  // text, so its font is selected once here. The style is restored below, the font by HitTestMfs.
  SelectTextStyleFont(&context->text);
  *holder = node;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  // The step is relative to the holder's first caret, and a hit step may move the holder further
  // down. Nodes without a step of their own decide by halves.
  int32_t step =
      row && row->hitTest ? row->hitTest(holder, context, x, y) : (x > node->width / 2 ? node->caretCount : 0);
  context->text.Style = saved;
  return step;
}

// The hit of a part: the point clamped into it, the part deciding (styled as its parent gives it).
int32_t HitPart(MfsNode** holder, MfsNode* part, MfsDrawContext* context, int x, int y) {
  TextStyle saved = context->text.Style;
  TextStyle words;
  MfsStyleOfChild(*holder, part, &saved, &words);
  MergeTextStyle(&context->text.Style, &saved, &words);
  ClampInto(part, &x, &y);
  *holder = part;
  int32_t step = HitDescend(holder, context, x, y);
  context->text.Style = saved;
  return step;
}

}  // namespace

// --- slots of the element table ---

int MfsRowQueryWalk(MfsNode* node, MfsQuery* query) { return RowQuery(node, query); }
int MfsStyleQueryWalk(MfsNode* node, MfsQuery* query) { return StyleRunQuery(node, query); }
int MfsStructureQueryWalk(MfsNode* node, MfsQuery* query) { return StructureQuery(node, query); }
int MfsTextRunQueryWalk(MfsNode* node, MfsQuery* query) { return TextRunQuery(node, query); }
int MfsAtomQueryWalk(MfsNode* node, MfsQuery* query) { return AtomQuery(node, query); }
int MfsParagraphQueryWalk(MfsNode* node, MfsQuery* query) { return ParagraphQuery(node, query); }

int MfsAtomHit(MfsNode** holder, MfsDrawContext*, int x, int) {
  // With a width of 10, x = 5 still gives the front and x = 6 the end.
  return x > (*holder)->width / 2 ? (*holder)->caretCount : 0;
}

int MfsTextRunHit(MfsNode** holder, MfsDrawContext* context, int x, int) {
  MfsNode* node = *holder;
  auto* run = MfsPayload<MfsTextRunPayload>(node);
  int index = 0;
  // The measuring relies on the font HitDescend has selected for this run.
  HitTextRun(x, &run->runKind, run->text, run->length, &context->text, &index, 1);
  return index;
}

int MfsRowHit(MfsNode** holder, MfsDrawContext* context, int x, int y) {
  MfsNode* node = *holder;
  for (MfsNode* child = node->firstChild; child; child = child->nextSibling) {
    // Reached when the point is in no child's box, for example above a low one. The first child
    // whose right edge is not left of the point takes it; past the last one the caret goes to the
    // row's end.
    if (child->x + child->width >= x) return HitPart(holder, child, context, x, y);
  }
  return node->caretCount;
}

int MfsDelimiterHit(MfsNode** holder, MfsDrawContext*, int x, int) {
  MfsNode* node = *holder;
  MfsNode* content = node->firstChild;
  int left = content ? content->x : 0;
  int right = left;
  for (MfsNode* c = content; c; c = c->nextSibling) right += c->width;
  // The two steps of the signs are taken off. With width 30 and content from 6 to 24 holding 3
  // carets, x = 2 gives 0, x = 4 gives 1, x = 26 gives 4 and x = 28 gives 5.
  int32_t inner = node->caretCount - 2;
  if (x < node->width / 2) return x < left / 2 ? 0 : 1;
  return x < (right + node->width) / 2 ? inner + 1 : inner + 2;
}

int MfsFractionHit(MfsNode** holder, MfsDrawContext* context, int x, int y) {
  MfsNode* node = *holder;
  MfsNode* numerator = node->firstChild;
  MfsNode* denominator = numerator ? numerator->nextSibling : nullptr;
  int32_t b = MfsPayload<MfsFractionPayload>(node)->barThickness;
  int band = b / 2 + DrawingMetrics.TextRuleWidths[2];
  int32_t n = numerator ? numerator->caretCount : 0;
  // Near the bar no part is asked: on or above its middle the caret is n + 1, the end of the
  // numerator, and below it n + 2, the start of the denominator.
  if (y >= -band && y <= band) return y <= 0 ? n + 1 : n + 2;
  if (y < 0 && numerator) return HitPart(holder, numerator, context, x, y);
  if (y > 0 && denominator) return HitPart(holder, denominator, context, x, y);
  return y < 0 ? 1 : n + 2;
}

int MfsScriptHit(MfsNode** holder, MfsDrawContext* context, int x, int y) {
  MfsNode* node = *holder;
  MfsNode* base = node->firstChild;
  MfsNode* script = base ? base->nextSibling : nullptr;
  if (x >= node->width || !base) return node->caretCount;
  if (x >= base->width && script) {
    int scriptBottom = -node->ascent + (script->ascent + script->descent);
    if (y >= scriptBottom) return x >= base->width + script->width / 2 ? node->caretCount : base->caretCount;
    return HitPart(holder, script, context, x, y);
  }
  // Above the base the left half gives its start, and the right half the first caret of the
  // script, one past the step between them.
  if (y < -base->ascent) return x < base->width / 2 ? 0 : base->caretCount + 1;
  return HitPart(holder, base, context, x, y);
}

int MfsStyleHit(MfsNode** holder, MfsDrawContext* context, int x, int y) {
  MfsNode* node = *holder;
  if (!node->firstChild) return 0;
  // Several children are searched like a row; a single child takes the point wherever it lies.
  if (node->firstChild->nextSibling) return MfsRowHit(holder, context, x, y);
  return HitPart(holder, node->firstChild, context, x, y);
}

int MfsParagraphHit(MfsNode** holder, MfsDrawContext* context, int x, int y) {
  MfsNode* node = *holder;
  MfsNode* line = node->firstChild;
  if (!line) return 0;
  while (line->nextSibling && line->y + line->descent < y) line = line->nextSibling;
  // The line is the first whose bottom is not above the point, or the last one when the point is
  // below them all.
  return HitPart(holder, line, context, x, y);
}

// --- public ---

int32_t MfsQueryWalk(MfsNode* node, MfsQuery* query) {
  // Nodes beyond the limit are passed over with kQueryGoOn. The callers advance by the node's
  // caret count themselves, so the carets behind it stay right.
  if (!node || query->context.depth >= kMfsWalkDepthLimit) return kQueryGoOn;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  ++query->context.depth;
  int32_t status = row && row->queryWalk ? row->queryWalk(node, query) : WalkChildren(node, query);
  --query->context.depth;
  return status;
}

namespace {

MfsQuery NewQuery(const MfsDrawContext* context, int32_t operation, int32_t from, int32_t to) {
  MfsQuery q{};
  q.context = *context;
  // The walk counts its own depth from 0, on a copy of the caller's context. All other fields
  // start as zero, among them the current caret.
  q.context.depth = 0;
  q.operation = operation;
  q.from = from;
  q.to = to;
  return q;
}

int32_t ClampCaret(const MfsNode* tree, int32_t caret) { return std::clamp(caret, 0, std::max(tree->caretCount, 0)); }

// The topmost node above a tree (a walk may have wrapped the root).
MfsNode* Topmost(MfsNode* node) {
  while (node && node->parent) node = node->parent;
  return node;
}

// The node whose end is the end of the tree: down through the last children of kinds that carry the
// caret line at their end (row, paragraph, style).
MfsNode* EndNode(MfsNode* tree, int64_t* x, int64_t* y) {
  MfsNode* node = tree;
  // A leaf or a structure without this flag ends the descent, so the end caret of a text that
  // closes with such a structure is drawn at its right edge. The offsets passed are added to x and
  // y.
  while ((FlagsOf(node) & kMfsFlagCaretDescends) && node->firstChild) {
    MfsNode* last = node->firstChild;
    while (last->nextSibling) last = last->nextSibling;
    *x += last->x;
    *y += last->y;
    node = last;
  }
  return node;
}

void EnsureLaidOut(MfsNode* tree, MfsDrawContext* context) {
  if (tree->layoutState != kMfsClean) LayoutMfsTree(tree, context);
}

int32_t ApplyStyleVisitor(MfsNode* leaf, MfsQuery* q) {
  TextStyle words = *static_cast<const TextStyle*>(q->user);
  // A true result leaves the leaf as it is, without a wrapper. The reduction works on a copy, so
  // the next leaf starts again from the full set of words.
  if (ReduceTextStyle(&words, &q->context.text.Style)) return kQueryGoOn;
  MfsNode* style = NewStyleNode(nullptr, &words);
  if (!style) return kQueryFailed;
  WrapMfsNode(leaf, style);
  // The leaf's box, so that the tree need not be laid out before the walk goes on.
  StoreMfsBox(style, leaf->width, leaf->overhang, leaf->edgeAscent, leaf->ascent, leaf->descent, leaf->caretCount);
  MarkMfsForNormalize(style);
  return kQueryGoOn;
}

int32_t CollectStyleVisitor(MfsNode*, MfsQuery* q) {
  const TextStyle& style = q->context.text.Style;
  if (!q->collectedAny) {
    // The first style is taken whole; each later one is intersected with it, so what differs
    // between leaves drops out.
    q->collected = style;
    q->collectedAny = 1;
    return kQueryGoOn;
  }
  IntersectTextStyle(&q->collected, &style);
  return kQueryGoOn;
}

int32_t AlignmentVisitor(MfsNode* node, MfsQuery* q) {
  // The visit walk also calls this for leaves, which are ignored. touched carries the alignment in
  // and a mark out that tells whether a paragraph was met. Going on lets paragraphs inside the
  // lines be reached too.
  if (node->type != kMfsParagraph) return kQueryGoOn;
  auto* touched = static_cast<int32_t*>(q->user);
  SetParagraphAlignment(node, touched[0]);
  touched[1] = 1;
  return kQueryGoOn;
}

}  // namespace

MfsNode* HitTestMfs(MfsNode* tree, MfsDrawContext* context, int x, int y, int32_t* caret) {
  if (caret) *caret = 0;
  if (!tree) return nullptr;
  EnsureLaidOut(tree, context);
  MfsZoomScope zoom(context);
  // The descent works relative to the node at hand, so the text's origin is taken off first.
  int px = x - context->text.X, py = y - context->text.Y;
  // Into the tree's box; an empty box takes its left edge and top.
  px = tree->width > 0 ? std::clamp(px, 0, tree->width - 1) : 0;
  int height = tree->ascent + tree->descent;
  py = height > 0 ? std::clamp(py, -tree->ascent, tree->descent - 1) : -tree->ascent;
  MfsDrawContext hitting = *context;
  MfsNode* node = tree;
  int32_t step = HitDescend(&node, &hitting, px, py);
  // The descent may have left another font selected, so the caller's own is selected again.
  SelectTextStyleFont(&context->text);
  // The step counts from the holder's first caret, so the holder's own caret in the tree is added.
  if (caret) *caret = ClampCaret(tree, CaretOfNode(node) + step);
  return node;
}

void CaretRectangle(MfsNode* tree, MfsDrawContext* context, int32_t caret, int32_t* topX, int32_t* topY,
                    int32_t* bottomX, int32_t* bottomY) {
  if (!tree) return;
  EnsureLaidOut(tree, context);
  MfsZoomScope zoom(context);
  caret = ClampCaret(tree, caret);
  MfsQuery q = NewQuery(context, kQueryCaretLine, caret, caret);
  // A walk does not reach a caret at the very end, since no node ends beyond it: with 5 carets,
  // caret 5 is taken from the end node's right edge instead.
  if (caret < tree->caretCount) {
    SelectTextStyleFont(&q.context.text);
    MfsQueryWalk(tree, &q);
    SelectTextStyleFont(&context->text);
  } else {
    int64_t x = context->text.X, y = context->text.Y;
    MfsNode* node = EndNode(tree, &x, &y);
    q.caretTopX = q.caretBottomX = int32_t(x + node->width);
    q.caretTopY = int32_t(y - node->edgeAscent);
    q.caretBottomY = int32_t(y + node->descent);
  }
  if (topX) *topX = q.caretTopX;
  if (topY) *topY = q.caretTopY;
  if (bottomX) *bottomX = q.caretBottomX;
  if (bottomY) *bottomY = q.caretBottomY;
}

void WordExtent(int32_t* start, int32_t caret, MfsNode* tree, MfsDrawContext* context, int32_t* end, bool backwards) {
  if (!tree) return;
  EnsureLaidOut(tree, context);
  caret = ClampCaret(tree, caret);
  // Looking back means looking at the step before the caret: in "ab cd" caret 5 becomes 4 and
  // finds "cd", carets 3 to 5.
  if (backwards && caret > 0) --caret;
  MfsQuery q = NewQuery(context, kQueryWordBounds, caret, caret);
  q.trailingSide = backwards ? 1 : 0;
  // Preset so that an empty extent at the caret comes back when the walk finds nothing, as at the
  // end of the tree.
  q.wordStart = q.wordEnd = caret;
  MfsZoomScope zoom(context);
  if (caret < tree->caretCount) MfsQueryWalk(tree, &q);
  if (start) *start = q.wordStart;
  if (end) *end = q.wordEnd;
}

int32_t LocateCaret(MfsNode** tree, int32_t caret, MfsDrawContext* context, MfsNode** leaf, int32_t* atStart) {
  if (leaf) *leaf = nullptr;
  if (atStart) *atStart = 0;
  if (!tree || !*tree) return 0;
  RecountMfsCarets(*tree);
  caret = ClampCaret(*tree, caret);
  MfsQuery q = NewQuery(context, kQueryLocate, caret, caret);
  if (caret < (*tree)->caretCount) MfsQueryWalk(*tree, &q);
  *tree = Topmost(*tree);
  RecountMfsCarets(*tree);
  int32_t snapped = (*tree)->caretCount;
  if (q.found) {
    // The answer may differ from the caret asked for, because a caret on a structure's own step or
    // a break moves to the next leaf: one in front of a fraction comes back inside its numerator.
    snapped = CaretOfNode(q.found) + (q.foundAtStart ? 0 : q.found->caretCount);
  } else {
    q.found = LastMfsLeaf(*tree);
    q.foundAtStart = 0;
  }
  if (leaf) *leaf = q.found;
  if (atStart) *atStart = q.foundAtStart;
  return snapped;
}

int InsertAtCaret(MfsNode** tree, int32_t caret, MfsDrawContext* context, MfsNode* node, bool relayout) {
  if (!tree || !*tree || !node) {
    // The function owns the node from the start, so it is freed here and on a failed insertion;
    // the caller must not use it after a 0.
    FreeMfsNode(node);
    return 0;
  }
  if ((*tree)->layoutState != kMfsClean) {
    if (relayout) {
      LayoutMfsTree(*tree, context);
    } else {
      RecountMfsCarets(*tree);
    }
  }
  caret = ClampCaret(*tree, caret);
  int placed = 0;
  if (caret >= (*tree)->caretCount) {
    int64_t x = 0, y = 0;
    // A single leaf as root has no siblings yet; the insertion may therefore put a new node above
    // it, which Topmost picks up below.
    placed = InsertMfsSibling(node, EndNode(*tree, &x, &y), false) ? 1 : 0;
  } else {
    MfsQuery q = NewQuery(context, kQueryInsert, caret, caret);
    q.insertNode = node;
    int32_t status = MfsQueryWalk(*tree, &q);
    placed = status == kQueryDone && !q.insertNode ? 1 : 0;
  }
  *tree = Topmost(*tree);
  if (!placed) {
    // A node that got a parent is part of the tree and must not be freed on its own.
    if (!node->parent) FreeMfsNode(node);
    RecountMfsCarets(*tree);
    return 0;
  }
  if (relayout) {
    *tree = NormalizeMfsTree(*tree, &context->text.Style);
    LayoutMfsTree(*tree, context);
  } else {
    RecountMfsCarets(*tree);
  }
  return 1;
}

int SplitAtCaret(MfsNode** tree, int32_t caret, MfsDrawContext* context) {
  if (!tree || !*tree) return 0;
  EnsureLaidOut(*tree, context);
  caret = ClampCaret(*tree, caret);
  MfsQuery q = NewQuery(context, kQuerySplit, caret, caret);
  // At the end of the tree no walk is needed: the status stays kQueryGoOn and the branch below
  // adds an empty second line.
  int32_t status = caret < (*tree)->caretCount ? MfsQueryWalk(*tree, &q) : kQueryGoOn;
  if (status == kQueryFailed) {
    FreeMfsNode(q.parts[0]);
    FreeMfsNode(q.parts[1]);
    return 0;
  }
  *tree = Topmost(*tree);
  if (status != kQueryDone || (q.parts[0] && q.parts[1])) {
    // The walk came back without placing the halves: the whole text becomes a paragraph of two lines.
    MfsNode* left = q.parts[0];
    MfsNode* right = q.parts[1];
    // Missing halves mean a split at the end, so the whole text becomes the first line. The old
    // tree is freed only after the paragraph exists, so a failure leaves it to the caller.
    if (!left) left = CopyMfsTree(*tree);
    if (!right) right = NewMfsNode(kMfsPlaceholder, nullptr, 0);
    MfsNode* paragraph = left && right ? NewParagraphNode(nullptr, kAlignLeft) : nullptr;
    if (!paragraph) {
      FreeMfsNode(left);
      FreeMfsNode(right);
      return 0;
    }
    AppendMfsChild(paragraph, left);
    AppendMfsChild(paragraph, right);
    MarkMfsSubtreeDirty(paragraph);
    MarkMfsForNormalize(paragraph);
    FreeMfsNode(*tree);
    *tree = paragraph;
  }
  *tree = NormalizeMfsTree(*tree, &context->text.Style);
  LayoutMfsTree(*tree, context);
  return 1;
}

void ApplyStyleToRange(MfsNode** tree, MfsDrawContext* context, int32_t from, int32_t to, const TextStyle* style) {
  if (!tree || !*tree || !style) return;
  RecountMfsCarets(*tree);
  from = ClampCaret(*tree, from);
  to = ClampCaret(*tree, to);
  // Cutting the runs at both ends makes every leaf lie fully inside or outside the range, so the
  // visitor can wrap whole leaves. The cuts do not change caret numbers, so the returned positions
  // are not needed.
  LocateCaret(tree, to, context, nullptr, nullptr);
  LocateCaret(tree, from, context, nullptr, nullptr);
  if (from < to) {
    MfsQuery q = NewQuery(context, kQueryRestyle, from, to);
    q.visitor = ApplyStyleVisitor;
    q.user = const_cast<TextStyle*>(style);
    MfsQueryWalk(*tree, &q);
    *tree = Topmost(*tree);
  }
  *tree = NormalizeMfsTree(*tree, &context->text.Style);
  LayoutMfsTree(*tree, context);
}

void GetStyleOfRange(MfsNode* tree, TextStyle* style, MfsDrawContext* context, int32_t from, int32_t to, int side) {
  *style = TextStyle{};
  if (!tree) return;
  EnsureLaidOut(tree, context);
  from = ClampCaret(tree, from);
  to = ClampCaret(tree, to);
  if (from >= to) return;
  MfsQuery q = NewQuery(context, kQueryCollectStyle, from, to);
  q.visitor = CollectStyleVisitor;
  q.side = side;
  MfsQueryWalk(tree, &q);
  if (!q.collectedAny) return;
  *style = q.collected;
  // A colour counts only when all three words are common to the range. If red and green agree but
  // blue does not, all three are cleared, so no half colour is reported.
  if (!style->word[kStyleRed] || !style->word[kStyleGreen] || !style->word[kStyleBlue]) {
    style->word[kStyleRed] = style->word[kStyleGreen] = style->word[kStyleBlue] = 0;
  }
}

int SetAlignmentOfRange(int32_t alignment, MfsDrawContext* context, MfsNode* tree, int32_t from, int32_t to) {
  if (!tree) return 0;
  RecountMfsCarets(tree);
  from = ClampCaret(tree, from);
  to = ClampCaret(tree, to);
  int32_t touched[2] = {alignment, 0};
  MfsQuery q = NewQuery(context, kQueryVisit, from, to);
  q.visitor = AlignmentVisitor;
  q.user = touched;
  // A paragraph at the root is walked even when the range starts at its end, since it is shown to
  // the visitor before any caret is compared.
  if (tree->type == kMfsParagraph || from < tree->caretCount) MfsQueryWalk(tree, &q);
  return touched[1];
}

void HighlightMfsRange(MfsDrawContext* context, MfsNode* tree, int32_t from, int32_t to, bool wholeNodes) {
  if (!tree || !context->text.Port) return;
  EnsureLaidOut(tree, context);
  from = ClampCaret(tree, from);
  to = ClampCaret(tree, to);
  if (from >= to) return;
  MfsZoomScope zoom(context);
  // The copy is made inside the zoom scope so that it holds the zoomed values. Drawing has to be
  // begun before the font is selected and ended on the same copy.
  MfsQuery q = NewQuery(context, kQueryHighlight, from, to);
  q.wholeNodes = wholeNodes;
  BeginTextDrawing(&q.context.text);
  SelectTextStyleFont(&q.context.text);
  MfsQueryWalk(tree, &q);
  EndTextDrawing(&q.context.text);
}

int DeleteCaretRange(MfsNode** tree, int32_t* from, int32_t* to, MfsDrawContext* context, MfsNode* replacement,
                     MfsNode** removed) {
  if (removed) *removed = nullptr;
  if (!tree || !*tree || !from || !to) {
    FreeMfsNode(replacement);
    return 0;
  }
  // Runs split at both ends, so that the range falls between leaves; the carets keep their numbers (moving
  // them on past a structure's step would take the step into the range).
  RecountMfsCarets(*tree);
  *from = ClampCaret(*tree, *from);
  *to = ClampCaret(*tree, *to);
  LocateCaret(tree, *to, context, nullptr, nullptr);
  LocateCaret(tree, *from, context, nullptr, nullptr);
  if (*from >= *to) {
    int placed = 1;
    // An empty range is a plain insertion, or nothing at all without a replacement. This is the
    // one way through here that normalises and lays out the tree; otherwise that is left to the
    // caller.
    if (replacement) placed = InsertAtCaret(tree, *to, context, replacement, true);
    *from = *to;
    return placed;
  }
  RecountMfsCarets(*tree);
  // Removed content collects in a style run with the context's style, so it keeps the style it
  // inherited once it leaves the text.
  MfsNode* styled = NewStyleNode(nullptr, &context->text.Style);
  MfsNode* target = styled ? NewRowWithPlaceholder(styled) : nullptr;
  if (!target) {
    FreeMfsNode(styled);
    FreeMfsNode(replacement);
    return 0;
  }
  MfsQuery q = NewQuery(context, kQueryExtract, *from, *to);
  q.target = target;
  q.replacement = replacement;
  int32_t status;
  // A range over everything takes the root itself, which has no parent whose walk could lift it
  // out.
  if (*from <= 0 && *to >= (*tree)->caretCount) {
    q.cur = 0;
    status = ExtractWhole(nullptr, *tree, &q);
  } else {
    status = MfsQueryWalk(*tree, &q);
  }
  if (q.rootReplaced) {
    MfsNode* root = q.newRoot;
    if (!root) root = NewMfsNode(kMfsPlaceholder, nullptr, 0);
    if (!root) {
      // Even a placeholder could not be made: the removed content becomes the tree again.
      MfsNode* content = target->firstChild;
      while (content && content->nextSibling) content = content->nextSibling;
      if (content) DetachMfsNode(content);
      FreeMfsNode(styled);
      FreeMfsNode(q.replacement);
      *tree = content;
      return 0;
    }
    *tree = root;
  } else {
    *tree = Topmost(*tree);
  }
  // The counter holds the steps in front of the range that dissolved elements lost, or gained as a
  // negative number: from 6 with a counter of 1 gives caret 5.
  int32_t caret = std::max(*from - q.counter, 0);
  // No node was removed whole, so the replacement found no place during the walk and is inserted
  // at the caret now. InsertAtCaret takes it over, even when it fails.
  if (q.replacement) {
    MfsNode* pending = q.replacement;
    q.replacement = nullptr;
    RecountMfsCarets(*tree);
    if (!InsertAtCaret(tree, caret, context, pending, false)) {
      FreeMfsNode(styled);
      return 0;
    }
  }
  RecountMfsCarets(*tree);
  caret = std::clamp(caret, 0, std::max((*tree)->caretCount, 0));
  *from = *to = caret;
  if (removed) {
    *removed = NormalizeMfsTree(styled, nullptr);
  } else {
    FreeMfsNode(styled);
  }
  // A walk that failed midway still leaves a counted tree, and what had been moved by then is in
  // removed, which the caller has to free in this case as well.
  return status == kQueryFailed ? 0 : 1;
}
