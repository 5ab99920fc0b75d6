/*
 * Builds, relinks, copies and frees the trees of formatted text, and keeps the marks that tell
 * later passes where to work. What differs by element type is reached through the row that
 * MfsElementTypeOf returns, and an operation missing from a row counts as nothing to do. Edits set
 * two separate marks: a layout state, which makes a node dirty and its clean ancestors
 * dirty-child, and needsNormalize. The plain link operations (link, append, detach) set neither,
 * so their callers must. The alternatives of a choice are not reached through the child links, so
 * freeing and copying treat them apart.
 */
#include "text/mfs/mfs_node.h"

#include <cstdlib>

#include "foundation/engine_memory.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_work_stack.h"
#include "text/mfs/style_runs.h"

namespace {

// Frees a tree already unlinked from any parent: the nodes to free form one chain through their sibling
// links, onto which each node's children and owned trees are spliced before it goes.
void FreeUnlinkedTree(MfsNode* root) {
  // The chain must end at the root: a sibling link left here would free the neighbours too.
  root->nextSibling = nullptr;
  MfsNode* pending = root;
  while (pending) {
    MfsNode* node = pending;
    pending = node->nextSibling;
    if (MfsNode* child = node->firstChild) {
      MfsNode* last = child;
      while (last->nextSibling) last = last->nextSibling;
      // The children go in front of what is pending, so no stack or memory is needed however deep
      // the tree is. With b and c pending and a node with children x and y, the chain becomes x,
      // y, b, c.
      last->nextSibling = pending;
      pending = child;
      node->firstChild = nullptr;
    }
    // The alternatives join the same chain and must be taken while the choice still exists, before
    // destroyNode and free.
    if (node->type == kMfsChoice) pending = TakeChoiceAlternatives(node, pending);
    const MfsElementType* row = MfsElementTypeOf(node->type);
    if (row && row->destroyNode) row->destroyNode(node);
    if (node->handle) ReleaseObjectHandle(node->handle);
    std::free(node);
  }
}

// A copy of one node for the deep copy: a choice is copied as a shell and its alternatives are queued.
struct CopyJob {
  const MfsNode* source;
  MfsNode* choice;  // the choice whose alternative the copy becomes; null for the root
  int32_t index;    // 1-based alternative
};

MfsNode* CopyForTree(const MfsNode* node, MfsWorkStack<CopyJob>* jobs) {
  if (node->type != kMfsChoice) return CopyMfsNode(node);
  MfsNode* copy = NewMfsNode(node->type, nullptr, node->value);
  if (!copy) return nullptr;
  if (!CopyChoiceShell(copy, node)) {
    FreeMfsNode(copy);
    return nullptr;
  }
  // The alternatives are only queued here and copied later by CopyMfsTree, so nested choices add
  // jobs, not recursion. If a push fails, jobs already queued still point at the freed copy; they
  // never run, because the failure ends the whole copy.
  for (int32_t i = 1; i <= CountChoiceAlternatives(node); ++i) {
    const MfsNode* alternative = ChoiceAlternativeAt(node, i);
    if (alternative && !jobs->Push({alternative, copy, i})) {
      FreeMfsNode(copy);
      return nullptr;
    }
  }
  return copy;
}

// Copies one tree through the child links without recursion: source and copy walk in step.
MfsNode* CopyOneTree(const MfsNode* tree, MfsWorkStack<CopyJob>* jobs) {
  MfsNode* root = CopyForTree(tree, jobs);
  if (!root) return nullptr;
  const MfsNode* source = tree;
  MfsNode* copy = root;
  while (true) {
    MfsNode* parentCopy;
    MfsNode* after;
    if (source->firstChild) {
      source = source->firstChild;
      parentCopy = copy;
      after = nullptr;
    } else {
      // Climbs to the nearest node with a next sibling, the copy climbing alongside. In a row of A
      // (with child x) and B, after x both sides climb to A, and B's copy is then linked after A's
      // copy.
      while (source != tree && !source->nextSibling) {
        source = source->parent;
        copy = copy->parent;
      }
      // Tested before the sibling step, so siblings of the tree being copied are never taken in.
      if (source == tree) return root;
      source = source->nextSibling;
      parentCopy = copy->parent;
      after = copy;
    }
    MfsNode* next = CopyForTree(source, jobs);
    if (!next) {
      FreeMfsNode(root);
      return nullptr;
    }
    LinkMfsChildAfter(parentCopy, after, next);
    copy = next;
  }
}

// Marks the ancestors from node up as having a dirty child, up to the first already marked.
void MarkAncestorsDirtyChild(MfsNode* node) {
  // Stopping at the first unclean node relies on the rule that everything above an unclean node is
  // unclean too. Code that links an unclean node under a clean parent must mark that parent, or
  // the change stays hidden from walks that skip clean nodes.
  for (; node && node->layoutState == kMfsClean; node = node->parent) node->layoutState = kMfsDirtyChild;
}

}  // namespace

MfsNode* NewMfsNode(int32_t type, MfsNode* parent, int32_t value) {
  const MfsElementType* row = MfsElementTypeOf(type);
  // These two types cannot be made here, so CopyMfsNode gives null for them as well, and a tree
  // holding one cannot be copied.
  if (!row || type == kMfsParameter || type == kMfsEnvelope) return nullptr;
  auto* node = static_cast<MfsNode*>(EngineAlloc(row->nodeSize, AllocZeroFill));
  if (!node) return nullptr;
  node->type = type;
  node->value = value;
  node->needsNormalize = 1;
  // On failure the block is freed without destroyNode, so an initNode that fails must leave
  // nothing of its own allocated.
  if (row->initNode && !row->initNode(node)) {
    std::free(node);
    return nullptr;
  }
  // Linked before it is marked, so that the mark reaches the new ancestors. The parent's
  // needsNormalize is not touched.
  if (parent) AppendMfsChild(parent, node);
  MarkMfsDirty(node);
  return node;
}

void FreeMfsNode(MfsNode* node) {
  if (!node) return;
  MarkMfsDirty(node);
  // The parent is read before detaching, which clears the link. It is then marked dirty itself,
  // not just dirty-child, because its child list has changed.
  if (MfsNode* parent = node->parent) {
    DetachMfsNode(node);
    MarkMfsForNormalize(parent);
    MarkMfsDirty(parent);
  }
  FreeUnlinkedTree(node);
}

// The node must be free, as its old links are overwritten without unlinking it. A null after puts
// it first.
void LinkMfsChildAfter(MfsNode* parent, MfsNode* after, MfsNode* node) {
  node->parent = parent;
  if (after) {
    node->nextSibling = after->nextSibling;
    after->nextSibling = node;
  } else {
    node->nextSibling = parent->firstChild;
    parent->firstChild = node;
  }
}

MfsNode* AppendMfsChild(MfsNode* parent, MfsNode* node) {
  if (!parent || !node) return node;
  MfsNode* last = parent->firstChild;
  while (last && last->nextSibling) last = last->nextSibling;
  node->nextSibling = nullptr;
  LinkMfsChildAfter(parent, last, node);
  return node;
}

void AdoptMfsChild(MfsNode* parent, MfsNode* node) {
  if (!parent || !node) return;
  AppendMfsChild(parent, node);
  node->layoutState = kMfsDirty;
  MarkAncestorsDirtyChild(parent);
}

// Siblings are linked one way only, so this scans from the first child. Null means either a first
// child or a free node; the parent link tells which.
MfsNode* PreviousMfsSibling(const MfsNode* node) {
  if (!node || !node->parent) return nullptr;
  MfsNode* previous = nullptr;
  for (MfsNode* child = node->parent->firstChild; child && child != node; child = child->nextSibling) previous = child;
  return previous;
}

void DetachMfsNode(MfsNode* node) {
  if (!node) return;
  if (MfsNode* parent = node->parent) {
    MfsNode* previous = PreviousMfsSibling(node);
    if (previous) {
      previous->nextSibling = node->nextSibling;
    } else if (parent->firstChild == node) {
      parent->firstChild = node->nextSibling;
    }
  }
  node->parent = nullptr;
  node->nextSibling = nullptr;
}

// The wrapper must be free; it takes the node's place among the siblings, and the node becomes its
// last child, behind any it already has.
void WrapMfsNode(MfsNode* node, MfsNode* wrapper) {
  if (!node || !wrapper) return;
  if (MfsNode* parent = node->parent) {
    MfsNode* previous = PreviousMfsSibling(node);
    wrapper->nextSibling = node->nextSibling;
    wrapper->parent = parent;
    if (previous) {
      previous->nextSibling = wrapper;
    } else {
      parent->firstChild = wrapper;
    }
  } else {
    wrapper->parent = nullptr;
    wrapper->nextSibling = nullptr;
  }
  node->parent = nullptr;
  node->nextSibling = nullptr;
  AppendMfsChild(wrapper, node);
  MarkMfsDirty(wrapper);
  MarkMfsDirty(node);
}

void UnwrapMfsNode(MfsNode* node) {
  if (!node) return;
  MfsNode* parent = node->parent;
  MfsNode* child = node->firstChild;
  // Cleared first so that FreeMfsNode below frees the node alone and not the children being moved
  // out.
  node->firstChild = nullptr;
  // The children go in, in order, between the node and its next sibling; then the node leaves. The
  // children of a free node become free trees.
  MfsNode* after = node;
  while (child) {
    MfsNode* next = child->nextSibling;
    child->parent = parent;
    if (parent) {
      child->nextSibling = after->nextSibling;
      after->nextSibling = child;
      after = child;
    } else {
      child->nextSibling = nullptr;
    }
    MarkMfsDirty(child);
    child = next;
  }
  // Also marks the parent dirty and for normalizing. For a parent holding N(a, b) and c, the list
  // has grown to N, a, b, c and ends as a, b, c.
  FreeMfsNode(node);
}

// The old child is unlinked but not freed; it passes to the caller. A null replacement just closes
// the gap.
void ReplaceMfsChild(MfsNode* old, MfsNode* replacement, MfsNode* parent) {
  if (!old || !parent) return;
  MfsNode* previous = nullptr;
  for (MfsNode* child = parent->firstChild; child && child != old; child = child->nextSibling) previous = child;
  MfsNode* next = old->nextSibling;
  if (replacement) {
    replacement->parent = parent;
    replacement->nextSibling = next;
    next = replacement;
  }
  if (previous) {
    previous->nextSibling = next;
  } else if (parent->firstChild == old) {
    parent->firstChild = next;
  }
  old->parent = nullptr;
  old->nextSibling = nullptr;
  MarkMfsForNormalize(parent);
  MarkMfsDirty(parent);
}

bool InsertMfsSibling(MfsNode* node, MfsNode* beside, bool before) {
  if (!node || !beside) return false;
  // Made before anything is relinked, so running out of memory leaves both nodes as they were. The
  // new row is added even when beside already sits in a row.
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return false;
  WrapMfsNode(beside, row);
  node->parent = row;
  if (before) {
    node->nextSibling = beside;
    row->firstChild = node;
  } else {
    node->nextSibling = nullptr;
    beside->nextSibling = node;
  }
  MarkMfsForNormalize(node);
  MarkMfsForNormalize(beside);
  MarkMfsDirty(node);
  MarkMfsDirty(beside);
  return true;
}

MfsNode* CopyMfsNode(const MfsNode* node) {
  if (!node) return nullptr;
  MfsNode* copy = NewMfsNode(node->type, nullptr, node->value);
  if (!copy) return nullptr;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  // The row is known to exist, since NewMfsNode succeeded for the same type. If copyPayload fails,
  // destroyNode still runs on the half-filled copy and must cope with it.
  if (row->copyPayload && !row->copyPayload(copy, node)) {
    FreeMfsNode(copy);
    return nullptr;
  }
  return copy;
}

MfsNode* CopyMfsTree(const MfsNode* tree) {
  if (!tree) return nullptr;
  MfsWorkStack<CopyJob> jobs;
  if (!jobs.Push({tree, nullptr, 0})) return nullptr;
  MfsNode* root = nullptr;
  while (!jobs.Empty()) {
    CopyJob job = jobs.Top();
    // Taken off before the copy starts, because CopyOneTree pushes jobs for the choices it meets
    // onto the same stack.
    jobs.Pop();
    MfsNode* copy = CopyOneTree(job.source, &jobs);
    if (!copy) {
      // The failed part has already freed itself; this frees the root with what was attached
      // before. On the first job root is still null, which FreeMfsNode accepts.
      FreeMfsNode(root);
      return nullptr;
    }
    if (job.choice) {
      SetCopiedAlternative(job.choice, job.index, copy);
    } else {
      root = copy;
    }
  }
  return root;
}

MfsNode* LastMfsLeaf(MfsNode* node) {
  while (node && node->firstChild) {
    node = node->firstChild;
    while (node->nextSibling) node = node->nextSibling;
  }
  return node;
}

MfsNode* LastMfsInner(MfsNode* node) {
  // Goes down only through types that allow insertion inside; the first that does not is the
  // answer, even when it has children.
  while (node && node->firstChild && (MfsElementTypeOf(node->type)->flags & kMfsFlagInsertInside)) {
    node = node->firstChild;
    while (node->nextSibling) node = node->nextSibling;
  }
  return node;
}

MfsNode* NewRowWithPlaceholder(MfsNode* parent) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  if (!NewMfsNode(kMfsPlaceholder, row, 0)) {
    FreeMfsNode(row);
    return nullptr;
  }
  // Adopted only once complete, so a failure leaves the parent unchanged. With a null parent the
  // row comes back free.
  AdoptMfsChild(parent, row);
  return row;
}

MfsNode* NewStyledRow(const TextStyle* style, MfsNode** styleNode) {
  if (styleNode) *styleNode = nullptr;
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  MfsNode* styled = row ? NewMfsNode(kMfsStyle, row, 0) : nullptr;
  if (!styled || !NewMfsNode(kMfsPlaceholder, styled, 0)) {
    FreeMfsNode(row);
    return nullptr;
  }
  if (style) MfsPayload<MfsStylePayload>(styled)->words = *style;
  if (styleNode) *styleNode = styled;
  return row;
}

void MarkMfsDirty(MfsNode* node) {
  if (!node) return;
  // A node made dirty while free (every new node is) still has to mark the ancestors it has now.
  node->layoutState = kMfsDirty;
  MarkAncestorsDirtyChild(node->parent);
}

void MarkMfsSubtreeDirty(MfsNode* root) {
  if (!root) return;
  // Post-order through the child links: a node is marked after all of its children.
  MfsNode* node = root;
  while (node->firstChild) node = node->firstChild;
  while (true) {
    MarkMfsDirty(node);
    // Tested before the sibling step, so the walk stays inside root.
    if (node == root) return;
    if (node->nextSibling) {
      node = node->nextSibling;
      while (node->firstChild) node = node->firstChild;
    } else {
      node = node->parent;
    }
  }
}

void MarkMfsForNormalize(MfsNode* node) {
  // Goes all the way up without stopping at a marked node: new nodes are marked while free and
  // linking does not mark the parent, so a marked node says nothing about its ancestors.
  for (; node; node = node->parent) node->needsNormalize = 1;
}

void RecountMfsCarets(MfsNode* root) {
  if (!root || root->layoutState == kMfsClean) return;
  auto firstUnclean = [](MfsNode* child) {
    while (child && child->layoutState == kMfsClean) child = child->nextSibling;
    return child;
  };
  MfsNode* node = root;
  // Visits unclean nodes only, children before their parent, so a parent counts from fresh child
  // counts. With a clean A and an unclean leaf B under root, B is recounted, then root.
  while (true) {
    while (MfsNode* child = firstUnclean(node->firstChild)) node = child;
    while (true) {
      const MfsElementType* row = MfsElementTypeOf(node->type);
      if (row && row->recountCarets) row->recountCarets(node);
      if (node == root) return;
      if (MfsNode* sibling = firstUnclean(node->nextSibling)) {
        node = sibling;
        break;
      }
      node = node->parent;
    }
  }
}

int32_t CaretOfNode(const MfsNode* node) {
  int32_t total = 0;
  // Adds up the offsets on the way to the root: a node at 2 in its parent, which is at 3 in the
  // root, gives 5.
  for (; node && node->parent; node = node->parent) {
    const MfsElementType* row = MfsElementTypeOf(node->parent->type);
    if (row && row->caretOfChild) total += row->caretOfChild(node->parent, node);
  }
  return total;
}

int32_t CaretOfChild(const MfsNode* node, const MfsNode* child) {
  if (!node) return 0;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  int32_t offset = row && row->caretOfChild ? row->caretOfChild(node, child) : 0;
  return CaretOfNode(node) + offset;
}

// The words are cleared before current is read, so the two must not be the same object.
void MfsStyleOfChild(const MfsNode* node, const MfsNode* child, const TextStyle* current, TextStyle* words) {
  *words = TextStyle{};
  const MfsElementType* row = node ? MfsElementTypeOf(node->type) : nullptr;
  if (row && row->styleOfNode) row->styleOfNode(node, child, current, words);
}

int MfsContainsOperator(const MfsNode* node, int depth) {
  // Depth is passed on unchanged, so an element's operation must raise it when it goes down to a
  // child. Past the limit the answer is 0.
  if (!node || depth > kMfsWalkDepthLimit) return 0;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  return row && row->containsOperator ? row->containsOperator(node, depth) : 0;
}

int MfsIsGrouping(const MfsNode* node, const MfsNode* child) {
  const MfsElementType* row = node ? MfsElementTypeOf(node->type) : nullptr;
  return row && row->isGrouping ? row->isGrouping(node, child) : 0;
}

MfsNode* NewMfsInsertionTemplate(int32_t type, MfsNode** caretPlain, MfsNode** caretSelected, MfsNode** selectionSlot) {
  *caretPlain = *caretSelected = *selectionSlot = nullptr;
  const MfsElementType* row = MfsElementTypeOf(type);
  if (!row || !row->insertionTemplate) return nullptr;
  return row->insertionTemplate(type, caretPlain, caretSelected, selectionSlot);
}

ObjectHandle MfsNodeHandle(MfsNode* node) {
  if (!node) return kNoHandle;
  // Made on first request and kept in the node until FreeUnlinkedTree releases it.
  if (!node->handle) node->handle = NewObjectHandle(node);
  return node->handle;
}

// The cast is unchecked: pass only handles that came from MfsNodeHandle.
MfsNode* MfsNodeOfHandle(ObjectHandle handle) { return static_cast<MfsNode*>(HandleTarget(handle)); }
