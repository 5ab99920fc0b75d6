#pragma once
// Small builders of formatted text shared by names, menus and references: trees from string-group items,
// italic wrapping by the italic-labels preference, the program-wide text style of formatted menu texts, and
// the rewriting of a tree into a plain copy of what it shows.
#include <cstdint>

#include "foundation/text_style.h"
#include "platform/result_codes.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

// A UTF-16 MFS element from a string-group item (no parameter codes); null when it does not parse.
MfsNode* ParseGroupMfs(int item, int group);
// A text node of a string-group item; null when it cannot be made.
MfsNode* NewTextFromGroup(int item, int group);

// Wraps the tree in a style node with slant 2 when the italic-labels preference in force is on; the new root
// (the tree itself when the preference is off or the node cannot be made).
MfsNode* WrapInItalic(MfsNode* tree);

// The text style formatted menu texts are drawn in: only the font word, 1, is set at first (the font of
// default text format 2).
const TextStyle& GlobalTextStyle();
// Puts a global text style in force for the scope's lifetime, then the previous one back.
class GlobalTextStyleScope {
 public:
  explicit GlobalTextStyleScope(const TextStyle& style);
  ~GlobalTextStyleScope();
  GlobalTextStyleScope(const GlobalTextStyleScope&) = delete;
  GlobalTextStyleScope& operator=(const GlobalTextStyleScope&) = delete;

 private:
  TextStyle previous_;
};
// Wraps the tree in a new style node carrying the words of the global text style that are set (a font
// word of 1 standing for the font of default text format 2); the new root, or the tree itself when no
// word is set or the node cannot be made.
MfsNode* WrapInGlobalTextStyle(MfsNode* tree);
// Parses text (UTF-16, length units) with the options, wraps it in the global text style and appends it to
// parent (when given); the parse result. On a result of 2 or more nothing is kept and *out is null.
ResultCode ParseStyledMfs(MfsNode** out, MfsNode* parent, MfsParseOptions* options, const char16_t* text,
                          int32_t length);

// A new tree that shows what tree shows: choices as their chosen alternative, paragraphs as rows when
// flattenParagraphs is set, and style nodes without their font and size words when stripFontAndSize is set.
// Null when memory runs short.
MfsNode* ResolveMfsTree(const MfsNode* tree, bool flattenParagraphs, bool stripFontAndSize);
