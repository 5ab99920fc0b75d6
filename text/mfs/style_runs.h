#pragma once
// Style runs ('S'): a TextStyle applied to the content. A style run holds one child; markup that styles
// several elements gets them in one row.
#include <cstdint>

#include "foundation/text_style.h"
#include "text/mfs/mfs_node.h"

struct MfsStylePayload {
  TextStyle words;  // all 0 on creation
};

// A new style run under parent carrying words (all 0 when words is null); null when memory is short.
MfsNode* NewStyleNode(MfsNode* parent, const TextStyle* words);
const TextStyle* StyleNodeWords(const MfsNode* node);
// Merges words over the node's words (non-zero words replace, zero words keep, levels add) and marks the
// node dirty.
void SetStyleNodeWords(MfsNode* node, const TextStyle* words);
// Sets word i, marking the node dirty only when it changes.
void SetStyleWord(MfsNode* node, int i, int16_t value);
// count new free style runs carrying words, chained through their sibling links; null (nothing left) when
// memory is short or count is 0.
MfsNode* NewStyleNodeChain(const TextStyle* words, int32_t count);
// Frees a chain of free nodes linked through their sibling links.
void FreeMfsChain(MfsNode* chain);
// The style in force at the end (atEnd) or start of a node's content: outer with the words of the style
// runs and scripts on the way down through its last (first) children.
TextStyle MfsStyleAtEdge(MfsNode* node, const TextStyle& outer, bool atEnd);
