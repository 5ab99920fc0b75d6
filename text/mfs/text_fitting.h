#pragma once
// Fitting a formatted text into a box of its own, and templates whose parameter elements stand for node
// trees that the caller built.
#include <cstdint>

#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

// Wraps the text so that it fills a box about five times as wide as high (four for texts of more than 400
// caret positions). *tree may receive a new root.
void WrapTextToAspect(MfsDrawContext* context, MfsNode** tree);
// The width WrapTextToAspect wraps a laid-out root at: that of a box of the root's area about five (four
// above 400 caret positions) times as wide as high.
int32_t AspectWrapWidth(const MfsNode* root);
// Wraps the text at the width (0 counts as 1) and narrows its paragraph to the widest line + 1.
void WrapTextToWidth(MfsNode** tree, MfsDrawContext* context, int32_t width);

// The parse record of a template with prepared nodes: <%A> stands for nodes[0], <%B> for nodes[1] and so on.
struct NodeArgumentRecord {
  MfsParseOptions options;  // its parameter callback is NodeArgumentCallback
  MfsNode** nodes;          // an entry owns its node until a template takes it; it is then cleared
  int32_t nodeCount;
};
// The parameter callback of NodeArgumentRecord: the node of a one-letter code becomes the parent's last
// child (an empty placeholder when its entry was already taken); 3 for any other code, 2 when memory is short.
ResultCode NodeArgumentCallback(MfsNode** node, const void* code, int32_t length, MfsNode* parent,
                                MfsParseOptions* options);
// Parses an 8-bit (Windows-1252) template with *node as argument A; null for any result but success. *node
// is null afterwards: its node is part of the result or freed.
MfsNode* ParseTemplateWithNode(const char* markup, MfsNode** node);
// The two sign templates of values.
inline constexpr char kPositiveSignTemplate[] = "<H<T' + '><%A>>";
inline constexpr char kNegativeSignTemplate[] = "<H<T' '><!103><T' '><%A>>";
