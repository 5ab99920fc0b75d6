#pragma once
// Label texts as formatted text: a bracketed part becomes a subscript, letters are set in italics (when the
// caller asks for it) while digits, operators and Greek capitals stay upright, "{alpha}"-style escapes become
// Greek letters and signs, and an "&" marks a button caption's keyboard shortcut, which is underlined. Also
// the cached label tree of each object.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/mfs/mfs_node.h"

struct GObj;

struct LabelSubscript {
  int32_t open;   // index of the "["
  int32_t close;  // index of the matching "]"
};

// Converts text[start..last] (inclusive; last < start is an empty text). When parent is given the result
// is appended to it. shortcutOut, when given and holding 0, receives the first mnemonic character. Null
// when a node could not be made or a template did not parse.
MfsNode* BuildLabelMfs(const char16_t* start, const char16_t* last, MfsNode* parent, char16_t* shortcutOut,
                       bool italic);
// The run builder for a text without subscripts.
MfsNode* BuildLabelBase(int32_t count, const char16_t* text, char16_t* shortcutOut, bool italic);
// The first bracketed part with content, nested brackets counted, in texts of at least 4 characters.
bool FindLabelSubscript(const char16_t* start, const char16_t* last, LabelSubscript* out);

// Builds and caches the object's label tree (null when none could be built).
MfsNode* GetObjectLabelTree(GObj* object);
// A deep copy of the cached tree (built first when missing), or null.
MfsNode* CopyObjectLabelTree(GObj* object);
// Frees the cached tree and marks the label size stale.
void DropObjectLabelTree(GObj* object);

// A label as plain text reads where formatted text cannot be shown (menus, the status line): its escapes
// replaced, and each subscript written with subscript characters (c[1] reads c₁), or, when some character
// has none, simply after what it follows.
std::u16string PlainLabelText(std::u16string_view label);

// Replaces escapes inside a plain text (zero-terminated, capacity units including the terminator) in place;
// 1 when at least one was replaced. Escapes whose replacement is formatted stay as typed.
int ExpandLabelEscapes(char16_t* text, int32_t capacity);
// The node for the replacement item index of the escape table (a text node, or the parsed element).
MfsNode* LabelEscapeNode(int32_t index);
