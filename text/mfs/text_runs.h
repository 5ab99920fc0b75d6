#pragma once
// The leaves that carry characters: text runs ('T'), placeholders ('0', which have a run's payload and
// never hold text) and symbols ('!').
#include <cstdint>

#include "text/mfs/mfs_node.h"

// Payload of a text run and of a placeholder.
struct MfsTextRunPayload {
  char16_t* text;    // zero-terminated UTF-16 in engine memory; null while the run never held text
  int32_t length;    // characters
  int32_t capacity;  // characters the buffer holds, terminator included
  uint32_t runKind;  // the run cache word of the port's text routines; 1 not yet known
};

// Payload of a symbol: codes 0..255 are positions of the Symbol face, 256..259 the program's own symbols;
// larger codes are kept as they are.
struct MfsSymbolPayload {
  int32_t code;
};

// Spare characters a text buffer is given beyond what it holds (besides the terminator).
constexpr int32_t kTextRunSpare = 16;

// A new text run under parent (appended) holding count UTF-16 characters; null when memory is short.
MfsNode* NewTextNode(MfsNode* parent, const char16_t* chars, int32_t count);
// The same from 8-bit characters, each byte widened to one UTF-16 unit.
MfsNode* NewTextNodeA(MfsNode* parent, const char* bytes, int32_t count);
// A new text run holding "?".
MfsNode* NewPlaceholderText(MfsNode* parent);

// Replaces the text. Holding exactly these characters already, it does nothing and succeeds; otherwise
// the text goes into a new buffer of count + 17 characters, the node is marked dirty and its run kind
// reset. False (node unchanged) when memory is short.
bool SetTextNodeText(MfsNode* node, const char16_t* chars, int32_t count);
// The 8-bit twin: a byte equals a UTF-16 unit of the same value; bytes above 127 never do.
bool SetTextNodeTextA(MfsNode* node, const char* bytes, int32_t count);
// A zero-terminated text.
bool SetTextNodeString(const char16_t* string, MfsNode* node);
// Appends count characters; the buffer grows, when it must, to what is needed plus 16 characters.
bool AppendToTextNode(MfsNode* node, const char16_t* chars, int32_t count);
// The text (null when the length is 0) and its length.
const char16_t* GetTextNodeText(const MfsNode* node, int32_t* length);

// A new symbol under parent; null when memory is short.
MfsNode* NewSymbolNode(MfsNode* parent, int32_t code);
// Stores the code and marks the node dirty.
void SetSymbolCode(MfsNode* node, int32_t code);
int32_t SymbolNodeCode(const MfsNode* node);
