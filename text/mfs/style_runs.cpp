/*
 * Builds style run nodes, changes the words they carry and works out the style in force at either
 * end of a node's content. The setters write into the node's own payload and mark it dirty for the
 * next layout. Free nodes are strung together through nextSibling, so such a chain must not hold
 * nodes that already have a parent.
 */
#include "text/mfs/style_runs.h"

#include "text/mfs/mfs_element_ops.h"
#include "text/styles/text_style_ops.h"

MfsNode* NewStyleNode(MfsNode* parent, const TextStyle* words) {
  MfsNode* node = NewMfsNode(kMfsStyle, parent, 0);
  if (node && words) MfsPayload<MfsStylePayload>(node)->words = *words;
  return node;
}

const TextStyle* StyleNodeWords(const MfsNode* node) { return &MfsPayload<MfsStylePayload>(node)->words; }

void SetStyleNodeWords(MfsNode* node, const TextStyle* words) {
  TextStyle* own = &MfsPayload<MfsStylePayload>(node)->words;
  MergeTextStyle(own, own, words);
  MarkMfsDirty(node);
}

// Overwrites where SetStyleNodeWords merges, so a 0 stored here clears the word, while a merged 0
// would keep it.
void SetStyleWord(MfsNode* node, int i, int16_t value) {
  if (i < 0 || i >= kTextStyleWordCount) return;
  TextStyle* own = &MfsPayload<MfsStylePayload>(node)->words;
  if (own->word[i] == value) return;
  own->word[i] = value;
  MarkMfsDirty(node);
}

void StyleRunStyleOfChild(const MfsNode* node, const MfsNode*, const TextStyle*, TextStyle* words) {
  *words = *StyleNodeWords(node);
}

int StyleCopyPayload(MfsNode* copy, const MfsNode* original) {
  MfsPayload<MfsStylePayload>(copy)->words = *StyleNodeWords(original);
  return 1;
}

MfsNode* NewStyleNodeChain(const TextStyle* words, int32_t count) {
  MfsNode* chain = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    MfsNode* node = NewStyleNode(nullptr, words);
    if (!node) {
      FreeMfsChain(chain);
      return nullptr;
    }
    node->nextSibling = chain;
    chain = node;
  }
  return chain;
}

void FreeMfsChain(MfsNode* chain) {
  while (chain) {
    MfsNode* next = chain->nextSibling;
    // The link is cut before freeing so that the node goes alone, not as the head of a chain.
    chain->nextSibling = nullptr;
    FreeMfsNode(chain);
    chain = next;
  }
}

TextStyle MfsStyleAtEdge(MfsNode* node, const TextStyle& outer, bool atEnd) {
  TextStyle style = outer;
  while (node && node->firstChild) {
    MfsNode* child = node->firstChild;
    if (atEnd) {
      while (child->nextSibling) child = child->nextSibling;
    }
    TextStyle words;
    MfsStyleOfChild(node, child, &style, &words);
    // Words of inner runs are merged over the style gathered so far; a node without children
    // yields outer unchanged.
    MergeTextStyle(&style, &style, &words);
    node = child;
  }
  return style;
}
