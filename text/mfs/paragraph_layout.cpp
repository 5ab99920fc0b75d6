/*
 * Lays out a paragraph, a chain of line subtrees, as a stacked box, and under a wrap width moves
 * text between lines to keep them narrower than it. LayoutParagraph lays out the lines, through
 * ReflowParagraph when there is a width, then stores the box and places them. Entry k of the break
 * array belongs to the break after line k: 0 is hard, 1 soft without a character, 2 and up the
 * character taken out there. Joining, splitting or inserting lines must change that array in step,
 * or later breaks are read against the wrong lines. Unwrapping and flattening put the characters
 * back.
 */
#include "text/mfs/paragraph_layout.h"

#include <algorithm>

#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_style_ops.h"

namespace {

// Shared by all paragraphs; while it is false, LayoutParagraph leaves the line breaks and the wrap
// width as they are.
bool gReflowEnabled = true;

// A re-flow that keeps widening the wrap width stops after this many fresh starts.
constexpr int kMaxReflowRestarts = 64;

MfsParagraphPayload* Paragraph(MfsNode* node) { return MfsPayload<MfsParagraphPayload>(node); }

bool IsSoft(uint16_t entry) { return entry != 0; }

// The width of a break's character in the style at the end of the line; 0 for a break without one.
int32_t BreakCharacterWidth(MfsNode* line, uint16_t entry, MfsDrawContext* context) {
  if (entry < 2) return 0;
  // Measured through a copy of the context, so that the caller's style is kept; the caller's font
  // is selected again before returning, because later measuring depends on it.
  MfsDrawContext measuring = *context;
  measuring.text.Style = MfsStyleAtEdge(line, context->text.Style, true);
  SelectTextStyleFont(&measuring.text);
  char16_t character = char16_t(entry);
  int width = 0;
  MeasureTextRun(&measuring.text, nullptr, &character, 1, &width);
  SelectTextStyleFont(&context->text);
  return width;
}

// The line made a row: itself when it is one, else a new row wrapped around it; null when memory is short.
MfsNode* LineAsRow(MfsNode* line) {
  if (line->type == kMfsRow) return line;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  // The row takes the line's place among its siblings, so a caller holding the old pointer must go
  // on with the returned one.
  WrapMfsNode(line, row);
  return row;
}

// Moves node (a free tree) to the end of row: a row's children one by one, anything else whole.
void AppendContent(MfsNode* row, MfsNode* node) {
  if (node->type == kMfsRow) {
    while (MfsNode* child = node->firstChild) {
      // Detaching the child makes the next one the first, which is what ends the loop; the emptied
      // row is then freed.
      DetachMfsNode(child);
      AppendMfsChild(row, child);
      MarkMfsDirty(child);
    }
    FreeMfsNode(node);
  } else {
    AppendMfsChild(row, node);
    MarkMfsDirty(node);
  }
  MarkMfsForNormalize(row);
  MarkMfsDirty(row);
}

// Normalises a line in its place and lays it out; returns the line now there.
MfsNode* SettleLine(MfsNode* line, MfsDrawContext* context) {
  MarkMfsForNormalize(line);
  // Normalising may put another node in the line's place, so callers must drop their old pointer
  // and use the result.
  line = NormalizeMfsTree(line, &context->text.Style);
  if (line->layoutState != kMfsClean) LayoutNode(line, context);
  return line;
}

// Puts a line in at the given place among a paragraph's lines (after `after`, first when null).
void LinkLineAfter(MfsNode* paragraph, MfsNode* after, MfsNode* line) {
  LinkMfsChildAfter(paragraph, after, line);
  MarkMfsDirty(line);
  MarkMfsDirty(paragraph);
}

int32_t LineIndex(MfsNode* paragraph, MfsNode* line) {
  int32_t k = 0;
  for (MfsNode* l = paragraph->firstChild; l && l != line; l = l->nextSibling) ++k;
  return k;
}

// Joins line to the end of prev (entry the break between them); returns the new prev, or null when
// memory is short (nothing joined).
MfsNode* JoinLines(MfsNode* paragraph, MfsNode* prev, MfsNode* line, uint16_t entry, MfsDrawContext* context) {
  // The row is made and the break character appended before the line is detached, so a shortage of
  // memory leaves that line where it was. The caller removes the entry for the vanished break.
  MfsNode* row = LineAsRow(prev);
  if (!row) return nullptr;
  if (entry >= 2 && !AppendBreakCharacter(row, entry)) return nullptr;
  DetachMfsNode(line);
  MarkMfsDirty(paragraph);
  AppendContent(row, line);
  return SettleLine(row, context);
}

void MarkLinesDirty(MfsNode* paragraph) {
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) MarkMfsDirty(line);
}

void StackLines(MfsNode* paragraph, int64_t width) {
  int32_t alignment = ParagraphAlignmentOf(paragraph);
  int64_t y = 0;
  bool first = true;
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) {
    if (!first) y += line->ascent;
    int64_t x = 0;
    if (alignment == kAlignCentre) x = (width - line->width) / 2;
    if (alignment == kAlignRight) x = width - line->width;
    line->x = SaturateMfsPosition(x);
    line->y = SaturateMfsPosition(y);
    y += line->descent;
    first = false;
  }
}

// A paragraph line that is itself a paragraph, directly or as the first child of a style run.
MfsNode* InnerParagraph(MfsNode* line, MfsNode** wrapper) {
  *wrapper = nullptr;
  if (line->type == kMfsParagraph) return line;
  if (line->type == kMfsStyle && line->firstChild && line->firstChild->type == kMfsParagraph) {
    *wrapper = line;
    return line->firstChild;
  }
  return nullptr;
}

// Dissolves an inner paragraph (a line of this one) into this one; false when memory is short.
bool DissolveInnerParagraph(MfsNode* paragraph, MfsNode* line, MfsNode* wrapper, MfsNode* inner) {
  int32_t index = LineIndex(paragraph, line);
  // The wrappers for the inner lines first, so that nothing changes when memory is short.
  int32_t count = ParagraphLineCount(inner);
  MfsNode* wrappers = nullptr;
  // One copy of the style wrapper is needed for each inner line, since the single wrapper around
  // the inner paragraph goes away with it.
  if (wrapper && !(wrappers = NewStyleNodeChain(StyleNodeWords(wrapper), count))) return false;
  bool wraps = ParagraphWrapWidth(paragraph) != 0;
  bool innerWraps = ParagraphWrapWidth(inner) != 0;
  // Read before detaching, which takes the line out of the sibling chain; null means that the
  // inner lines go in first.
  MfsNode* after = PreviousMfsSibling(line);
  DetachMfsNode(line);
  if (wraps) RemoveLineBreakEntry(paragraph, index);
  int32_t i = 0;
  while (MfsNode* innerLine = inner->firstChild) {
    DetachMfsNode(innerLine);
    MfsNode* placed = innerLine;
    if (wrappers) {
      placed = wrappers;
      wrappers = wrappers->nextSibling;
      // Cuts this wrapper out of the prepared chain before it is linked among the paragraph's
      // lines.
      placed->nextSibling = nullptr;
      AppendMfsChild(placed, innerLine);
      MarkMfsForNormalize(placed);
    }
    LinkLineAfter(paragraph, after, placed);
    if (wraps) InsertLineBreakEntry(paragraph, index + i, innerWraps ? LineBreakEntryAt(inner, i) : uint16_t{0});
    after = placed;
    ++i;
  }
  FreeMfsNode(line);
  return true;
}

}  // namespace

// The previous value lets a caller switch re-flow off for a while and then restore what was set
// before.
bool SetReflowEnabled(bool enabled) {
  bool previous = gReflowEnabled;
  gReflowEnabled = enabled;
  return previous;
}

// Does not lay the row out; it is only marked for normalising, and the caller settles it once all
// the content is in.
MfsNode* AppendBreakCharacter(MfsNode* line, uint16_t entry) {
  if (entry < 2) return line;
  MfsNode* row = LineAsRow(line);
  if (!row) return nullptr;
  char16_t character = char16_t(entry);
  MfsNode* run = NewTextNode(nullptr, &character, 1);
  if (!run) return nullptr;
  AdoptMfsChild(row, run);
  MarkMfsForNormalize(row);
  return row;
}

// Leaves the line itself in place and owned by the caller, who swaps in the parts and frees it. On
// failure both parts are null and breakCharacter is not written.
bool BreakLineAtWidth(MfsNode* line, int32_t width, int32_t mode, MfsDrawContext* context, MfsNode** first,
                      MfsNode** second, uint16_t* breakCharacter, bool* outOfMemory) {
  *first = *second = nullptr;
  if (outOfMemory) *outOfMemory = false;
  LineBreakRecord record{};
  record.context = *context;
  record.width = width;
  record.mode = mode;
  record.fontSelected = 0;
  int broke = MfsLineBreak(line, &record);
  SelectTextStyleFont(&context->text);
  // A break counts only when both parts exist; a lone part is freed here, so the caller has
  // nothing to clean up.
  if (!broke || record.failed || !record.first || !record.second) {
    FreeMfsNode(record.first);
    FreeMfsNode(record.second);
    if (outOfMemory) *outOfMemory = record.failed != 0;
    return false;
  }
  *first = NormalizeMfsTree(record.first, &context->text.Style);
  *second = NormalizeMfsTree(record.second, &context->text.Style);
  *breakCharacter = record.breakCharacter;
  return true;
}

// Walks the lines once for each wrap width: lays out a dirty line, fills up the line before it,
// then breaks it if it is too wide. A line counts as fitting only when it is strictly narrower
// than the wrap width. If an unbreakable line makes the width grow, the walk starts again from the
// first line.
void ReflowParagraph(MfsNode* paragraph, MfsDrawContext* context) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  for (int restarts = 0; restarts <= kMaxReflowRestarts; ++restarts) {
    int32_t w = payload->wrapWidth;
    MfsNode* prev = nullptr;
    MfsNode* line = paragraph->firstChild;
    int32_t k = 0;
    bool previousChanged = false;
    bool restart = false;
    while (line) {
      bool changed = false;
      if (line->layoutState != kMfsClean) {
        LayoutNode(line, context);
        changed = true;
      }
      // A clean line after an unchanged one was already settled at this width, so joining and
      // pulling back are tried only where something changed.
      if (changed || previousChanged) {
        // Joining soft-broken lines while there is room.
        while (prev && line && IsSoft(LineBreakEntryAt(paragraph, k - 1))) {
          uint16_t entry = LineBreakEntryAt(paragraph, k - 1);
          int32_t c = BreakCharacterWidth(prev, entry, context);
          // Joins only when the result stays strictly below the width. With w = 100, a previous
          // line of 40 and a blank of 5, a line of 54 joins (99) and one of 55 does not (100). The
          // sum is 64-bit so that it cannot overflow.
          if (int64_t{w} <= int64_t{prev->width} + c + line->width) break;
          MfsNode* next = line->nextSibling;
          MfsNode* joined = JoinLines(paragraph, prev, line, entry, context);
          if (!joined) break;
          // k stays as it is: the joined line keeps index k - 1, and the line that follows moves
          // down to index k.
          RemoveLineBreakEntry(paragraph, k - 1);
          prev = joined;
          line = next;
          changed = true;
          // The next round of the loop compares this line's width, so it has to be current.
          if (line && line->layoutState != kMfsClean) LayoutNode(line, context);
        }
        // The last line was joined to the one before it, so nothing is left to walk.
        if (!line) break;
        // Pulling the start of this line back to the end of the line before.
        if (prev && IsSoft(LineBreakEntryAt(paragraph, k - 1))) {
          uint16_t entry = LineBreakEntryAt(paragraph, k - 1);
          int32_t c = BreakCharacterWidth(prev, entry, context);
          MfsNode* first = nullptr;
          MfsNode* second = nullptr;
          uint16_t character = 0;
          // The room is what the previous line and the restored break character leave: 100 - 60 -
          // 5 = 35. Mode 1 accepts only a break that fits in it; without one, both lines stay as
          // they are.
          if (BreakLineAtWidth(line, w - prev->width - c, 1, context, &first, &second, &character)) {
            MfsNode* row = LineAsRow(prev);
            // The old break's character goes in ahead of the pulled part, because it stood between
            // the two texts. The entry then takes the character of the new break.
            if (row) row = AppendBreakCharacter(row, entry);
            if (row) {
              AppendContent(row, first);
              prev = SettleLine(row, context);
              SetLineBreakEntry(paragraph, k - 1, character);
              ReplaceMfsChild(line, second, paragraph);
              FreeMfsNode(line);
              line = second;
              MarkMfsDirty(line);
              LayoutNode(line, context);
              changed = true;
            } else {
              FreeMfsNode(first);
              FreeMfsNode(second);
            }
          }
        }
      }
      // Breaking this line when it is too wide.
      bool outOfMemory = false;
      // Equal counts as too wide, matching the strict test for joining; otherwise a line could be
      // just refused there and yet be left unbroken here.
      if (line->width >= w) {
        MfsNode* first = nullptr;
        MfsNode* second = nullptr;
        uint16_t character = 0;
        bool broke = BreakLineAtWidth(line, w, 1, context, &first, &second, &character, &outOfMemory);
        // With no fitting break, the first one past the width still makes the line as short as it
        // can be. Lack of memory is no reason to try this, since it says nothing about where
        // breaks are.
        if (!broke && !outOfMemory)
          broke = BreakLineAtWidth(line, w, 0, context, &first, &second, &character, &outOfMemory);
        if (broke) {
          uint16_t oldEntry = LineBreakEntryAt(paragraph, k);
          MfsNode* next = line->nextSibling;
          ReplaceMfsChild(line, first, paragraph);
          FreeMfsNode(line);
          line = first;
          MarkMfsDirty(line);
          bool placed = false;
          // After a soft break the cut-off rest runs on into the next line, as rest, old break
          // character, next line. The number of lines stays the same, so only entry k changes.
          if (IsSoft(oldEntry) && next) {
            MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
            if (row) {
              ReplaceMfsChild(next, row, paragraph);
              AppendContent(row, second);
              MfsNode* withCharacter = AppendBreakCharacter(row, oldEntry);
              if (!withCharacter) withCharacter = row;  // the text of both parts survives without it
              AppendContent(withCharacter, next);
              SettleLine(withCharacter, context);
              placed = true;
            }
          }
          if (!placed) {
            LinkLineAfter(paragraph, line, second);
            InsertLineBreakEntry(paragraph, k + 1, 0);
          }
          SetLineBreakEntry(paragraph, k, character);
          LayoutNode(line, context);
          changed = true;
        }
      }
      // A change passes on only over a soft break; text never moves across a hard one, so the line
      // after it is unaffected.
      previousChanged = changed && IsSoft(LineBreakEntryAt(paragraph, k));
      // Still too wide after both tries, the line sets a new width one above its own: a line of
      // 120 gives 121, which passes the strict test. Lack of memory must not widen the paragraph,
      // as the line might have been breakable.
      if (line->width >= w && payload->grow && !outOfMemory) {
        payload->wrapWidth = int32_t(std::min<int64_t>(int64_t{line->width} + 1, kMfsMaxExtent));
        // Lines broken at the old width may now join, and clean lines would be skipped on the next
        // walk.
        MarkLinesDirty(paragraph);
        restart = true;
        break;
      }
      prev = line;
      // The sibling is read afresh here, because breaking may have put a new line or a merged row
      // after this one.
      line = line->nextSibling;
      ++k;
    }
    if (!restart) return;
  }
  // The width kept growing: lay out whatever is still dirty.
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) {
    if (line->layoutState != kMfsClean) LayoutNode(line, context);
  }
}

// A wrap width above 0 is the least width of the box even if the lines are narrower; otherwise the
// widest line decides.
int LayoutParagraph(MfsNode* paragraph, MfsDrawContext* context) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  int64_t width = 0;
  if (gReflowEnabled && payload->wrapWidth > 0) {
    ReflowParagraph(paragraph, context);
    width = payload->wrapWidth;
  } else {
    for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) {
      if (line->layoutState != kMfsClean) LayoutNode(line, context);
    }
  }
  // Starting at -1 lets a line of width 0 still supply its overhang, while the width of an empty
  // paragraph stays 0.
  int64_t widest = -1, overhang = 0, descent = 0, carets = 0, lines = 0;
  MfsNode* first = paragraph->firstChild;
  for (MfsNode* line = first; line; line = line->nextSibling) {
    if (line->width > widest) {
      widest = line->width;
      overhang = line->overhang;
    }
    descent += int64_t{line->ascent} + line->descent;
    carets += line->caretCount;
    ++lines;
  }
  width = std::max(width, widest);
  int64_t ascent = first ? first->ascent : 0;
  // The paragraph's baseline is that of its first line, so everything below it is descent: lines
  // of 8 + 2 and 10 + 3 give ascent 8 and descent 15.
  descent -= ascent;
  // Each break between lines counts as one more caret place: three lines with 5 each give 17.
  if (lines > 1) carets += lines - 1;
  int changed = StoreMfsBox(paragraph, width, overhang, ascent, ascent, descent, carets);
  // A wrap width of -1 asks for the natural width. One is added so that the widest line passes the
  // strict test at the next re-flow and is not broken.
  if (payload->wrapWidth == -1 && gReflowEnabled) {
    payload->wrapWidth = int32_t(std::min<int64_t>(width + 1, kMfsMaxExtent));
  }
  // Comes after StoreMfsBox, because alignment uses the stored width.
  StackLines(paragraph, paragraph->width);
  paragraph->childCount = int32_t(lines);
  return changed;
}

// Returns the node that now stands for the paragraph. Callers must use it, as the paragraph itself
// may have been freed.
MfsNode* SimplifyParagraph(MfsNode* node, const TextStyle*) {
  MfsNode* only = node->firstChild;
  if (only && !only->nextSibling && ParagraphWrapWidth(node) == 0) {
    // Detached first, so that freeing the paragraph does not take its line along. A wrapped
    // paragraph is kept even with one line, since its width still matters.
    DetachMfsNode(only);
    FreeMfsNode(node);
    MarkMfsDirty(only);
    return only;
  }
  MfsNode* hoisted = HoistCommonStyle(node);
  if (hoisted != node) return hoisted;
  bool dissolved = false;
  for (MfsNode* line = node->firstChild; line;) {
    // Read before dissolving, which frees the line. The inner lines go in ahead of this sibling
    // and so are not visited in this pass.
    MfsNode* next = line->nextSibling;
    MfsNode* wrapper = nullptr;
    MfsNode* inner = InnerParagraph(line, &wrapper);
    if (inner && inner->firstChild && DissolveInnerParagraph(node, line, wrapper, inner)) dissolved = true;
    line = next;
  }
  if (dissolved) {
    MarkMfsDirty(node);
    MarkMfsForNormalize(node);
  }
  return node;
}

int32_t UnwrapParagraphShift(MfsNode* tree, MfsDrawContext* context, bool oneLine) {
  if (!tree) return 0;
  if (tree->layoutState != kMfsClean) LayoutMfsTree(tree, context);
  MfsNode* paragraph = FindParagraphNode(tree);
  if (!paragraph) return 0;
  MfsParagraphPayload* payload = Paragraph(paragraph);
  if (payload->wrapWidth == 0) return 0;
  int32_t before = payload->wrapWidth;
  MfsNode* holder = tree;
  if (oneLine && ParagraphLineCount(paragraph) == 1) {
    // The tree already holds a paragraph, so SetParagraphWrap adds no wrapper and holder still
    // equals tree afterwards.
    SetParagraphWrap(&holder, 0, 0);
  } else {
    SetParagraphWrap(&holder, 1, -1);
  }
  MarkMfsDirty(paragraph);
  LayoutMfsTree(tree, context);
  int32_t after = payload->wrapWidth;
  // Without wrapping no width is stored in the payload, so the laid-out box gives it.
  if (after == 0) after = paragraph->width;
  // Going from 200 to 121 is a change of 79: the left edge moves by 39 when centred, 79 when
  // right-aligned and 0 otherwise.
  int32_t change = before - after;
  if (change == 0) return 0;
  switch (payload->alignment) {
    case kAlignCentre:
      return change / 2;
    case kAlignRight:
      return change;
    default:
      return 0;
  }
}

// Unlike SetParagraphWrap with width 0, which keeps the lines apart, this merges the soft-broken
// ones back into single lines. Hard breaks remain as separate lines.
void UnwrapParagraph(MfsNode** tree) {
  if (!tree || !*tree) return;
  MfsNode* paragraph = FindParagraphNode(*tree);
  if (!paragraph) return;
  if (ParagraphWrapWidth(paragraph) != 0) {
    MfsNode* prev = paragraph->firstChild;
    int32_t k = 0;
    while (prev && prev->nextSibling) {
      uint16_t entry = LineBreakEntryAt(paragraph, k);
      MfsNode* line = prev->nextSibling;
      if (!IsSoft(entry)) {
        prev = line;
        ++k;
        continue;
      }
      MfsNode* row = LineAsRow(prev);
      if (!row || (entry >= 2 && !AppendBreakCharacter(row, entry))) {
        // When memory is short the two lines stay separate and the walk goes on; with the entries
        // dropped below, that break then counts as hard.
        prev = line;
        ++k;
        continue;
      }
      DetachMfsNode(line);
      AppendContent(row, line);
      RemoveLineBreakEntry(paragraph, k);
      // k is not advanced, since the next entry has moved down to it and now belongs to the break
      // after the joined row.
      prev = row;
    }
  }
  FreeLineBreakEntries(paragraph);
  Paragraph(paragraph)->wrapWidth = 0;
  MarkLinesDirty(paragraph);
  MarkMfsForNormalize(paragraph);
  *tree = NormalizeMfsTree(*tree, nullptr);
}

// Builds the row from copies and touches the paragraph only once the row is complete, so giving up
// means just freeing the row.
void FlattenParagraph(MfsNode** holder) {
  if (!holder || !*holder || (*holder)->type != kMfsParagraph) return;
  MfsNode* paragraph = *holder;
  bool wraps = ParagraphWrapWidth(paragraph) != 0;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return;
  int32_t k = 0;
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling, ++k) {
    MfsNode* copy = CopyMfsTree(line);
    if (!copy) {
      FreeMfsNode(row);
      return;
    }
    AppendMfsChild(row, copy);
    uint16_t entry = LineBreakEntryAt(paragraph, k);
    // Only a break between two lines gets its character back; hard breaks and soft ones without a
    // character add nothing.
    if (wraps && entry >= 2 && line->nextSibling) {
      char16_t character = char16_t(entry);
      MfsNode* run = NewTextNode(nullptr, &character, 1);
      if (!run) {
        FreeMfsNode(row);
        return;
      }
      AppendMfsChild(row, run);
    }
  }
  MarkMfsSubtreeDirty(row);
  MarkMfsForNormalize(row);
  if (wraps) row = NormalizeMfsTree(row, nullptr);
  if (MfsNode* parent = paragraph->parent) {
    // The row has to take the paragraph's place under the parent before the paragraph is freed.
    ReplaceMfsChild(paragraph, row, parent);
  }
  FreeMfsNode(paragraph);
  *holder = row;
}
