#include "text/mfs/mfs_normalize.h"

#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_work_stack.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_style_ops.h"

namespace {

// One node being normalised, detached from its place; while one of its children is out for
// normalisation, where that child stood.
struct NormalizeFrame {
  MfsNode* node;
  TextStyle style;    // the style in force at the node
  MfsNode* resume;    // the scan for marked children goes on after this child (null: from the first)
  MfsNode* child;     // the child out for normalisation
  MfsNode* slotPrev;  // the siblings around its place
  MfsNode* slotNext;
  int32_t childWasDirty;
};

bool IsEmptyLeaf(const MfsNode* node) {
  if (node->type == kMfsPlaceholder) return true;
  if (node->type != kMfsTextRun) return false;
  int32_t length = 0;
  GetTextNodeText(node, &length);
  return length == 0;
}

bool SameStyleWords(const MfsNode* a, const MfsNode* b) {
  return a->type == kMfsStyle && b->type == kMfsStyle && TextStylesEqual(StyleNodeWords(a), StyleNodeWords(b));
}

// Unlinks child (previous is the sibling before it) from row, leaving it free.
void Unlink(MfsNode* row, MfsNode* previous, MfsNode* child) {
  if (previous) {
    previous->nextSibling = child->nextSibling;
  } else {
    row->firstChild = child->nextSibling;
  }
  child->parent = nullptr;
  child->nextSibling = nullptr;
}

// Puts the children of a child (a nested row, a style run) in its place; returns the first of them (or the
// next sibling when it had none). The child is freed.
MfsNode* DissolveChild(MfsNode* row, MfsNode* previous, MfsNode* nested) {
  MfsNode* next = nested->nextSibling;
  MfsNode* first = nested->firstChild;
  Unlink(row, previous, nested);
  nested->firstChild = nullptr;
  FreeMfsNode(nested);
  if (!first) return next;
  MfsNode* last = first;
  while (true) {
    last->parent = row;
    MarkMfsDirty(last);
    if (!last->nextSibling) break;
    last = last->nextSibling;
  }
  last->nextSibling = next;
  if (previous) {
    previous->nextSibling = first;
  } else {
    row->firstChild = first;
  }
  return first;
}

// Appends the chain starting at first (siblings linked) to the end of to's children.
void AppendChain(MfsNode* to, MfsNode* first) {
  if (!first) return;
  for (MfsNode* c = first; c; c = c->nextSibling) c->parent = to;
  MfsNode* last = to->firstChild;
  while (last && last->nextSibling) last = last->nextSibling;
  if (last) {
    last->nextSibling = first;
  } else {
    to->firstChild = first;
  }
}

// The style run second follows first with the same words: a new row inside first takes the children of
// both, in order, and second is freed. False (nothing changed) when the row cannot be made.
bool JoinStyleRuns(MfsNode* row, MfsNode* first, MfsNode* second) {
  MfsNode* joined = NewMfsNode(kMfsRow, nullptr, 0);
  if (!joined) return false;
  MfsNode* firstChildren = first->firstChild;
  MfsNode* secondChildren = second->firstChild;
  first->firstChild = second->firstChild = nullptr;
  AppendChain(joined, firstChildren);
  AppendChain(joined, secondChildren);
  AppendMfsChild(first, joined);
  Unlink(row, first, second);
  FreeMfsNode(second);
  MarkMfsDirty(first);
  MarkMfsForNormalize(joined);
  return true;
}

// A style run whose first child is a paragraph: each line gets a style run of the same words and the
// style run gives way to its content. Returns the paragraph, or null when memory is short (nothing
// changed).
MfsNode* SpreadStyleOverLines(MfsNode* style) {
  MfsNode* paragraph = style->firstChild;
  int32_t lines = 0;
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) ++lines;
  // One new style run per line, chained through their sibling links.
  MfsNode* wrappers = lines ? NewStyleNodeChain(StyleNodeWords(style), lines) : nullptr;
  if (lines && !wrappers) return nullptr;
  MfsNode* previous = nullptr;
  for (MfsNode* line = paragraph->firstChild; line;) {
    MfsNode* next = line->nextSibling;
    MfsNode* wrapper = wrappers;
    wrappers = wrappers->nextSibling;
    wrapper->parent = paragraph;
    wrapper->nextSibling = next;
    if (previous) {
      previous->nextSibling = wrapper;
    } else {
      paragraph->firstChild = wrapper;
    }
    line->parent = wrapper;
    line->nextSibling = nullptr;
    wrapper->firstChild = line;
    MarkMfsDirty(line);
    MarkMfsForNormalize(wrapper);
    previous = wrapper;
    line = next;
  }
  UnwrapMfsNode(style);
  return paragraph;
}

// A paragraph with lines inside a row: the row's children before it join its first line in a new row, the
// children after it its last line, and the paragraph takes the row's place. Returns the paragraph, or null
// when memory is short (nothing changed).
MfsNode* TakeRowIntoParagraph(MfsNode* row, MfsNode* previous, MfsNode* paragraph) {
  MfsNode* before = previous ? row->firstChild : nullptr;
  MfsNode* after = paragraph->nextSibling;
  MfsNode* head = before ? NewMfsNode(kMfsRow, nullptr, 0) : nullptr;
  MfsNode* tail = after ? NewMfsNode(kMfsRow, nullptr, 0) : nullptr;
  if ((before && !head) || (after && !tail)) {
    FreeMfsNode(head);
    FreeMfsNode(tail);
    return nullptr;
  }
  if (previous) previous->nextSibling = nullptr;
  paragraph->nextSibling = nullptr;
  row->firstChild = nullptr;
  paragraph->parent = nullptr;
  if (head) {
    MfsNode* line = paragraph->firstChild;
    ReplaceMfsChild(line, head, paragraph);
    AppendChain(head, before);
    AppendMfsChild(head, line);
    MarkMfsForNormalize(head);
  }
  if (tail) {
    MfsNode* line = paragraph->firstChild;
    while (line->nextSibling) line = line->nextSibling;
    ReplaceMfsChild(line, tail, paragraph);
    AppendMfsChild(tail, line);
    AppendChain(tail, after);
    MarkMfsForNormalize(tail);
  }
  FreeMfsNode(row);
  MarkMfsDirty(paragraph);
  MarkMfsForNormalize(paragraph);
  return paragraph;
}

}  // namespace

MfsNode* HoistCommonStyle(MfsNode* node) {
  const TextStyle* common = nullptr;
  for (const MfsNode* child = node->firstChild; child; child = child->nextSibling) {
    if (child->type == kMfsPlaceholder) continue;
    if (child->type != kMfsStyle) return node;
    if (!common) {
      common = StyleNodeWords(child);
    } else if (!TextStylesEqual(common, StyleNodeWords(child))) {
      return node;
    }
  }
  if (!common) return node;
  MfsNode* wrapper = NewStyleNode(nullptr, common);
  if (!wrapper) return node;
  WrapMfsNode(node, wrapper);
  MfsNode* previous = nullptr;
  for (MfsNode* child = node->firstChild; child;) {
    if (child->type != kMfsStyle) {
      previous = child;
      child = child->nextSibling;
      continue;
    }
    MfsNode* next = child->nextSibling;
    MfsNode* first = DissolveChild(node, previous, child);
    // Over what the style run held, to its end.
    for (MfsNode* moved = first; moved != next; moved = moved->nextSibling) previous = moved;
    child = next;
  }
  MarkMfsDirty(node);
  MarkMfsForNormalize(node);
  return wrapper;
}

MfsNode* SimplifyRow(MfsNode* node, const TextStyle*) {
  MfsNode* hoisted = HoistCommonStyle(node);
  if (hoisted != node) return hoisted;
  MfsNode* only = node->firstChild;
  if (!only) return node;
  if (!only->nextSibling) {
    UnwrapMfsNode(node);
    return only;
  }
  // The rules of the row's children, in one pass: each change lets the scan go on, and the row comes
  // back for normalisation once more afterwards.
  bool changed = false;
  MfsNode* previous = nullptr;
  for (MfsNode* child = node->firstChild; child;) {
    MfsNode* next = child->nextSibling;
    if (IsEmptyLeaf(child) && (previous || next)) {
      Unlink(node, previous, child);
      FreeMfsNode(child);
      changed = true;
      child = next;
      continue;
    }
    if (child->type == kMfsRow) {
      child = DissolveChild(node, previous, child);
      changed = true;
      continue;
    }
    if (child->type == kMfsStyle && child->firstChild && child->firstChild->type == kMfsParagraph) {
      if (MfsNode* paragraph = SpreadStyleOverLines(child)) {
        child = paragraph;
        changed = true;
      }
    }
    if (child->type == kMfsParagraph && child->firstChild) {
      if (MfsNode* paragraph = TakeRowIntoParagraph(node, previous, child)) return paragraph;
    }
    if (previous && SameStyleWords(previous, child) && JoinStyleRuns(node, previous, child)) {
      changed = true;
      child = next;
      continue;
    }
    if (previous && previous->type == kMfsTextRun && child->type == kMfsTextRun) {
      int32_t length = 0;
      const char16_t* text = GetTextNodeText(child, &length);
      if (AppendToTextNode(previous, text, length)) {
        Unlink(node, previous, child);
        FreeMfsNode(child);
        changed = true;
        child = next;
        continue;
      }
    }
    previous = child;
    child = next;
  }
  if (changed) {
    MarkMfsDirty(node);
    MarkMfsForNormalize(node);
  }
  return node;
}

MfsNode* SimplifyFraction(MfsNode* node, const TextStyle*) { return HoistCommonStyle(node); }

MfsNode* SimplifyStyleRun(MfsNode* node, const TextStyle* style) {
  MfsNode* child = node->firstChild;
  if (!child) return node;
  if (child->nextSibling) {
    // Several children go into one row, so that the rules below see one child.
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (!row) return node;
    AppendChain(row, child);
    node->firstChild = nullptr;
    AppendMfsChild(node, row);
    MarkMfsForNormalize(node);
    return node;
  }
  auto* words = &MfsPayload<MfsStylePayload>(node)->words;
  if (child->type == kMfsStyle) {
    MergeTextStyle(words, words, StyleNodeWords(child));
    MfsNode* inner = child->firstChild;
    child->firstChild = nullptr;
    Unlink(node, nullptr, child);
    FreeMfsNode(child);
    AppendChain(node, inner);
    MarkMfsSubtreeDirty(node);
    MarkMfsForNormalize(node);
    return node;
  }
  TextStyle inherited = style ? *style : TextStyle{};
  bool empty = false;
  if (child->type == kMfsPlaceholder && child->value != -3) {
    empty = true;
  } else {
    empty = ReduceTextStyle(words, &inherited);
  }
  if (!empty) return node;
  Unlink(node, nullptr, child);
  FreeMfsNode(node);
  MarkMfsSubtreeDirty(child);
  return child;
}

MfsNode* SimplifyScript(MfsNode* node, const TextStyle*) {
  MfsNode* hoisted = HoistCommonStyle(node);
  if (hoisted != node) return hoisted;
  MfsNode* base = node->firstChild;
  MfsNode* script = base ? base->nextSibling : nullptr;
  if (!script || script->type != kMfsPlaceholder) return node;
  Unlink(node, nullptr, base);
  FreeMfsNode(node);
  MarkMfsDirty(base);
  return base;
}

MfsNode* NormalizeMfsTree(MfsNode* tree, const TextStyle* style) {
  if (!tree) return nullptr;
  MfsNode* parent = tree->parent;
  MfsNode* previous = PreviousMfsSibling(tree);
  MfsNode* next = tree->nextSibling;
  bool treeWasDirty = tree->layoutState != kMfsClean;
  DetachMfsNode(tree);

  MfsWorkStack<NormalizeFrame> stack;
  MfsNode* result = tree;
  NormalizeFrame root{};
  root.node = tree;
  if (style) root.style = *style;
  if (stack.Push(root)) {
    while (true) {
      NormalizeFrame& frame = stack.Top();
      MfsNode* before = frame.resume;
      MfsNode* child = before ? before->nextSibling : frame.node->firstChild;
      while (child && !child->needsNormalize) {
        before = child;
        child = child->nextSibling;
      }
      if (child) {
        NormalizeFrame inner{};
        inner.node = child;
        inner.style = frame.style;
        if (MfsElementTypeOf(frame.node->type)->styleOfNode) {
          TextStyle words;
          MfsStyleOfChild(frame.node, child, &frame.style, &words);
          MergeTextStyle(&inner.style, &frame.style, &words);
        }
        if (!stack.Push(inner)) {
          stack.Top().resume = child;  // memory is short: the child stays as it is
          continue;
        }
        NormalizeFrame& owner = stack.BelowTop();
        owner.child = child;
        owner.slotPrev = before;
        owner.slotNext = child->nextSibling;
        owner.childWasDirty = child->layoutState != kMfsClean;
        Unlink(owner.node, before, child);
        continue;
      }

      // Every marked child is done: simplify the node, and go again while the result is marked.
      MfsNode* node = frame.node;
      for (const MfsNode* c = node->firstChild; c; c = c->nextSibling) {
        if (c->layoutState != kMfsClean) {
          MarkMfsDirty(node);
          break;
        }
      }
      node->needsNormalize = 0;
      const MfsElementType* row = MfsElementTypeOf(node->type);
      if (row->simplifyNode) node = row->simplifyNode(node, &frame.style);
      if (node->needsNormalize) {
        frame.node = node;
        frame.resume = nullptr;
        continue;
      }
      stack.Pop();
      if (stack.Empty()) {
        result = node;
        break;
      }
      NormalizeFrame& owner = stack.Top();
      node->parent = owner.node;
      node->nextSibling = owner.slotNext;
      if (owner.slotPrev) {
        owner.slotPrev->nextSibling = node;
      } else {
        owner.node->firstChild = node;
      }
      if (owner.childWasDirty && node != owner.child) MarkMfsDirty(owner.node);
      owner.resume = node;
      owner.child = nullptr;
    }
  }

  if (parent) {
    result->parent = parent;
    result->nextSibling = next;
    if (previous) {
      previous->nextSibling = result;
    } else {
      parent->firstChild = result;
    }
    if ((treeWasDirty && result != tree) || result->layoutState != kMfsClean) MarkMfsDirty(parent);
  }
  return result;
}
