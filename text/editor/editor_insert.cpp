// Changing the text of an editor: inserting trees, typed and pasted text, deleting ranges and applying
// formats. Every change hides the caret and keeps an undo step first, and ends by redrawing, announcing the
// format when it may have changed and showing the caret at an empty selection.
#include <algorithm>
#include <vector>

#include "text/editor/editor_commands.h"
#include "text/editor/mfs_editor.h"
#include "text/mfs/mfs_normalize.h"
#include "text/mfs/mfs_query.h"
#include "text/mfs/paragraph_layout.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_style_ops.h"

namespace {

// The wrap width of the tree's paragraph before an edit, to give back when the edit took it away.
struct WrapMemory {
  // A width of 0 means there was no wrap to remember, and RestoreWrap then does nothing.
  int32_t width;
  int32_t grow;
};

WrapMemory RememberWrap(MfsNode* tree) {
  const MfsNode* paragraph = FindParagraphNode(tree);
  if (!paragraph) return {};
  return {MfsPayload<MfsParagraphPayload>(paragraph)->wrapWidth, MfsPayload<MfsParagraphPayload>(paragraph)->grow};
}

// Acts only when a width was remembered and the tree now has none: with 300 before and 0 after it
// sets 300 again, while any nonzero width after the edit stays.
void RestoreWrap(MfsEditor* editor, const WrapMemory& memory, int32_t grow) {
  if (memory.width == 0 || GetParagraphInfo(editor->tree).wrapWidth != 0) return;
  SetParagraphWrap(&editor->tree, grow, memory.width);
}

// Normalises the tree from the root with the context's style and lays it out.
void Settle(MfsEditor* editor) {
  // Normalising may return a different root, so the result has to be stored before the layout and
  // the origin are worked out from it.
  editor->tree = NormalizeMfsTree(editor->tree, &editor->context.text.Style);
  LayoutMfsTree(editor->tree, &editor->context);
  PlaceEditorOrigin(editor);
}

// The inner max keeps the upper bound from falling below 0, which std::clamp requires.
int32_t ClampToTree(const MfsEditor* editor, int32_t caret) {
  return std::clamp(caret, 0, std::max(editor->tree->caretCount, 0));
}

}  // namespace

bool HasGroupingAncestor(const MfsNode* node) {
  // Each parent is asked about the child through which the path climbs, since grouping can depend
  // on which child it is.
  for (const MfsNode* n = node; n && n->parent; n = n->parent) {
    if (MfsIsGrouping(n->parent, n)) return true;
  }
  return false;
}

// Each round flattens one paragraph and searches again from the root, because flattening changes
// the tree under the pending list. A node is tested before its children are pushed, so an outer
// paragraph goes before those nested in it.
bool FlattenParagraphsInside(MfsNode** tree) {
  if (!tree || !*tree) return true;
  for (;;) {
    // The first paragraph in the tree, without recursion.
    MfsNode* paragraph = nullptr;
    std::vector<MfsNode*> pending{*tree};
    while (!pending.empty() && !paragraph) {
      MfsNode* node = pending.back();
      pending.pop_back();
      if (node->type == kMfsParagraph) {
        paragraph = node;
        break;
      }
      for (MfsNode* child = node->firstChild; child; child = child->nextSibling) pending.push_back(child);
    }
    if (!paragraph) return true;
    const bool isRoot = paragraph == *tree;
    MfsNode* holder = paragraph;
    FlattenParagraph(&holder);
    // An unchanged holder means nothing was replaced; going on would find the same paragraph
    // forever.
    if (holder == paragraph) return false;  // memory ran short
    if (isRoot) *tree = holder;
  }
}

// Takes ownership of the tree on every path. The insertion goes one of three ways: at the caret,
// around the removed selection through selectionSlot, or in place of the selection.
bool InsertTreeAtSelection(MfsEditor* editor, MfsNode* tree, MfsNode* caretNode, MfsNode* selectedCaretNode,
                           MfsNode* selectionSlot) {
  if (!editor || !editor->tree || !tree) {
    FreeMfsNode(tree);
    return false;
  }
  MfsDrawContext* context = &editor->context;
  const bool hadSelection = editor->from < editor->to;
  // The typing format is used up by the first insertion at a caret. With a selection it is not
  // applied here.
  if (!hadSelection && !TextStyleIsEmpty(&editor->typingFormat)) {
    MfsNode* style = NewStyleNode(nullptr, &editor->typingFormat);
    if (!style) {
      FreeMfsNode(tree);
      return false;
    }
    AppendMfsChild(style, tree);
    tree = style;
    editor->typingFormat = {};
  }
  LayoutMfsTree(tree, context);
  MarkMfsSubtreeDirty(tree);
  HideEditorCaret(editor);
  TakeEditorSnapshot(editor, 0);
  // Taken before the edit, which may remove the paragraph that holds the width.
  const WrapMemory wrap = RememberWrap(editor->tree);

  int32_t from = editor->from, to = editor->to;
  MfsNode* selected = hadSelection ? selectedCaretNode : caretNode;
  int placed = 0;
  if (!hadSelection) {
    placed = InsertAtCaret(&editor->tree, from, context, tree, false);
  } else if (selectionSlot) {
    MfsNode* removed = nullptr;
    // After a failed deletion the tree is freed and placed stays 0, so the code below only settles
    // the editor and puts a caret at the start.
    if (!DeleteCaretRange(&editor->tree, &from, &to, context, nullptr, &removed)) {
      FreeMfsNode(removed);
      FreeMfsNode(tree);
    } else {
      if (removed) {
        // A slot inside a fixed part cannot take whole paragraphs, so the removed content is first
        // reduced to rows.
        if (HasGroupingAncestor(selectionSlot)) FlattenParagraphsInside(&removed);
        if (selectionSlot->parent) {
          ReplaceMfsChild(selectionSlot, removed, selectionSlot->parent);
          // The slot is about to be freed, so a selection aimed at it must move to the content
          // that replaces it.
          if (selected == selectionSlot) selected = removed;
          FreeMfsNode(selectionSlot);
        } else {
          FreeMfsNode(removed);
        }
      }
      placed = InsertAtCaret(&editor->tree, from, context, tree, false);
    }
  } else {
    placed = DeleteCaretRange(&editor->tree, &from, &to, context, tree, nullptr);
  }

  int32_t newFrom = ClampToTree(editor, from), newTo = newFrom;
  if (placed) {
    // The new selection, taken while the nodes inserted still stand as they were put: normalisation may merge
    // them with their neighbours, and keeps the caret numbering of what stays.
    RecountMfsCarets(editor->tree);
    MfsNode* target = selected ? selected : tree;
    // A target at caret 5 with a caretCount of 3 gives the range 5 to 8. Without a chosen node the
    // start moves to 8 as well, leaving a caret after the tree.
    newFrom = CaretOfNode(target);
    newTo = newFrom + target->caretCount;
    if (!selected) newFrom = newTo;
  }
  // The wrap has to be back before Settle, which lays the text out.
  RestoreWrap(editor, wrap, 1);
  Settle(editor);
  editor->from = ClampToTree(editor, newFrom);
  editor->to = ClampToTree(editor, newTo);
  editor->activeEnd = 1;
  RedrawEditor(editor);
  if (hadSelection) AnnounceEditorFormat(editor);
  ShowEditorCaret(editor);
  return placed != 0;
}

bool InsertStyledRun(const char16_t* characters, MfsEditor* editor, int32_t count) {
  if (!editor || !editor->tree || count <= 0) return false;
  MfsNode* node = NewTextNode(nullptr, characters, count);
  if (!node) return false;
  if (editor->from < editor->to) {
    TextStyle common{};
    // Reads the style from the selection while it still exists; InsertTreeAtSelection deletes it
    // afterwards.
    GetStyleOfRange(editor->tree, &common, &editor->context, editor->from, editor->to, 0);
    // The script level belongs to where the text stands, not to its format.
    common.word[kStyleLevel] = 0;
    if (!TextStyleIsEmpty(&common)) {
      MfsNode* style = NewStyleNode(nullptr, &common);
      if (!style) {
        FreeMfsNode(node);
        return false;
      }
      AppendMfsChild(style, node);
      node = style;
    }
  }
  return InsertTreeAtSelection(editor, node, nullptr, nullptr, nullptr);
}

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

// Breaks the line at the caret (the selection deleted first); the caret moves on to the new line. False when
// the split failed.
bool SplitAtEditorCaret(MfsEditor* editor) {
  if (editor->from < editor->to) {
    int32_t from = editor->from, to = editor->to;
    // This ends by showing the caret, so the caret is hidden again before the split.
    DeleteEditorRange(&to, editor, &from);
  }
  HideEditorCaret(editor);
  TakeEditorSnapshot(editor, 0);
  if (!SplitAtCaret(&editor->tree, editor->from, &editor->context)) return false;
  PlaceEditorOrigin(editor);
  // A line break takes up one caret position.
  editor->from = editor->to = ClampToTree(editor, editor->from + 1);
  return true;
}

// Alternates runs of text with line breaks. A failure stops the loop but keeps what went in, so
// the result can be true while *failed is set too.
bool InsertTextSegments(int32_t count, const char16_t* characters, MfsEditor* editor, bool* failed) {
  *failed = false;
  if (!editor || !editor->tree || !characters || count <= 0) return false;
  int32_t n = 0;
  while (n < count && characters[n] != 0) ++n;
  bool inserted = false, split = false;
  for (int32_t i = 0; i < n;) {
    int32_t j = i;
    while (j < n && !IsBreak(characters[j])) ++j;
    int32_t breakLength = 0;
    // Two different break characters in a row form one break, two equal ones form two. In "a", CR,
    // LF, "b" the run ends at 1, the break length is 2 and the next run starts at 3.
    if (j < n) breakLength = j + 1 < n && IsBreak(characters[j + 1]) && characters[j + 1] != characters[j] ? 2 : 1;
    if (j > i) {
      if (!InsertStyledRun(characters + i, editor, j - i)) {
        *failed = true;
        break;
      }
      inserted = true;
    }
    if (breakLength) {
      if (SplitAtEditorCaret(editor)) {
        split = true;
        // When the split fails, a space stands in for the break so that the words on either side
        // do not run together.
        inserted = true;
      } else if (InsertStyledRun(u" ", editor, 1)) {
        inserted = true;
      } else {
        *failed = true;
        break;
      }
    }
    i = j + breakLength;
  }
  // SplitAtEditorCaret does not redraw, unlike the insertion of a run, so a break at the very end
  // would otherwise stay undrawn.
  if (split) RedrawEditor(editor);
  ShowEditorCaret(editor);
  return inserted;
}

bool InsertPlainText(int32_t count, const char16_t* characters, MfsEditor* editor) {
  bool failed = false;
  const bool inserted = InsertTextSegments(count, characters, editor, &failed);
  if (failed) EditorBeep();
  return inserted;
}

void DeleteEditorRange(int32_t* to, MfsEditor* editor, int32_t* from) {
  if (!editor || !editor->tree || !to || !from) return;
  HideEditorCaret(editor);
  TakeEditorSnapshot(editor, 0);
  const WrapMemory wrap = RememberWrap(editor->tree);
  editor->typingFormat = {};
  // The ends may come in either order; the deletion works on the sorted copies.
  int32_t f = std::min(*from, *to), t = std::max(*from, *to);
  const int done = DeleteCaretRange(&editor->tree, &f, &t, &editor->context, nullptr, nullptr);
  RestoreWrap(editor, wrap, wrap.grow);
  Settle(editor);
  editor->from = editor->to = ClampToTree(editor, f);
  editor->activeEnd = 1;
  *from = *to = editor->from;
  RedrawEditor(editor);
  AnnounceEditorFormat(editor);
  ShowEditorCaret(editor);
  // The beep comes last, so a refused deletion still leaves the editor laid out with a valid
  // caret.
  if (!done) EditorBeep();
}

void ApplyFormatToEditor(const TextStyle* format, MfsEditor* editor) {
  if (!editor || !editor->tree || !format) return;
  if (editor->from == editor->to) {
    // The text does not change here, so no undo step is taken; the merged format waits for the
    // next insertion at the caret.
    MergeStyleInto(format, &editor->typingFormat);
  } else {
    TakeEditorSnapshot(editor, 0);
    ApplyStyleToRange(&editor->tree, &editor->context, editor->from, editor->to, format);
    PlaceEditorOrigin(editor);
    RedrawEditor(editor);
  }
  AnnounceEditorFormat(editor);
}

// Owns the tree from the start. Normalising may return another node, so only its result is passed
// on, and InsertTreeAtSelection frees it on failure.
bool PasteTreeIntoEditor(MfsNode* tree, MfsEditor* editor) {
  if (!editor || !tree) {
    FreeMfsNode(tree);
    return false;
  }
  LayoutMfsTree(tree, &editor->context);
  tree = NormalizeMfsTree(tree, &editor->context.text.Style);
  return InsertTreeAtSelection(editor, tree, nullptr, nullptr, nullptr);
}
