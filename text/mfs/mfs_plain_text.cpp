// Plain text of formatted text: UTF-8, each element as its readable form ("(a/b)" for a fraction, "(a^b)"
// for a superscript ...). A node's text holds its content's, to a depth of kMfsWalkDepthLimit.
#include "text/labels/symbol_names.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"

namespace {

// With a null out the bytes are counted but not written, so the same walk can first measure and
// then fill a buffer. Writers must return the same count in both cases, and no terminator is
// added.
int32_t Put(MfsPlainTextCursor* cursor, const char* bytes, int32_t count) {
  if (cursor->out) {
    for (int32_t i = 0; i < count; ++i) cursor->out[i] = bytes[i];
    cursor->out += count;
  }
  return count;
}

int32_t PutString(MfsPlainTextCursor* cursor, const char* text) {
  int32_t count = 0;
  while (text[count]) ++count;
  return Put(cursor, text, count);
}

int32_t PutWide(MfsPlainTextCursor* cursor, const char16_t* text, int32_t length) {
  int32_t count = WideToUtf8(text, length, cursor->out);
  if (cursor->out) cursor->out += count;
  return count;
}

const MfsNode* SecondChild(const MfsNode* node) { return node->firstChild ? node->firstChild->nextSibling : nullptr; }

// open, first child, middle, second child, close.
int32_t TwoParts(const MfsNode* node, MfsPlainTextCursor* cursor, const char* open, const char* middle,
                 const char* close) {
  int32_t count = PutString(cursor, open);
  count += PlainTextOfNode(node->firstChild, cursor);
  count += PutString(cursor, middle);
  count += PlainTextOfNode(SecondChild(node), cursor);
  return count + PutString(cursor, close);
}

}  // namespace

int32_t PlainTextOfNode(const MfsNode* node, MfsPlainTextCursor* cursor) {
  // A null node gives no text, which lets TwoParts pass a missing part: a fraction with just a
  // numerator comes out as "(a/)". Nodes at the depth limit and types without a writer also add
  // nothing.
  if (!node || cursor->depth >= kMfsWalkDepthLimit) return 0;
  const MfsElementType* row = MfsElementTypeOf(node->type);
  if (!row || !row->plainTextExport) return 0;
  ++cursor->depth;
  int32_t count = row->plainTextExport(node, cursor);
  --cursor->depth;
  return count;
}

int32_t PlainTextOfChildren(const MfsNode* node, MfsPlainTextCursor* cursor) {
  int32_t count = 0;
  for (const MfsNode* child = node->firstChild; child; child = child->nextSibling)
    count += PlainTextOfNode(child, cursor);
  return count;
}

int32_t PlainTextDelimited(const MfsNode* node, MfsPlainTextCursor* cursor) {
  const char* open = "(";
  const char* close = ")";
  switch (node->type) {
    case kMfsBrackets:
      open = "[";
      close = "]";
      break;
    case kMfsBraces:
      open = "{";
      close = "}";
      break;
    case kMfsBars:
      open = close = "|";
      break;
    case kMfsRadical:
      // The three bytes are the sign in UTF-8. The '(' ends the last hex escape, being no hex
      // digit, and matches the default close.
      open = "\xE2\x88\x9A(";
      break;  // U+221A square root
    default:
      break;
  }
  int32_t count = PutString(cursor, open);
  count += PlainTextOfChildren(node, cursor);
  return count + PutString(cursor, close);
}

int32_t PlainTextOfFraction(const MfsNode* node, MfsPlainTextCursor* cursor) {
  return TwoParts(node, cursor, "(", "/", ")");
}

int32_t PlainTextOfSuperscript(const MfsNode* node, MfsPlainTextCursor* cursor) {
  return TwoParts(node, cursor, "(", "^", ")");
}

int32_t PlainTextOfSubscript(const MfsNode* node, MfsPlainTextCursor* cursor) {
  // Without a script the base stands alone, with no empty "[]" after it.
  if (!SecondChild(node)) return PlainTextOfNode(node->firstChild, cursor);
  return TwoParts(node, cursor, "", "[", "]");
}

int32_t PlainTextOfRun(const MfsNode* node, MfsPlainTextCursor* cursor) {
  int32_t length = 0;
  const char16_t* text = GetTextNodeText(node, &length);
  if (!(cursor->flags & kMfsWriteDashAsMinus)) return PutWide(cursor, text, length);
  // En dashes as '-': the pieces between them as they are.
  int32_t count = 0;
  int32_t start = 0;
  for (int32_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != u'\u2013') continue;
    count += PutWide(cursor, text + start, i - start);
    if (i < length) count += Put(cursor, "-", 1);
    start = i + 1;
  }
  return count;
}

int32_t PlainTextOfSymbol(const MfsNode* node, MfsPlainTextCursor* cursor) {
  int32_t code = SymbolNodeCode(node);
  // This one code follows the same flag as the en dashes of runs, so it is caught before the
  // general symbol table is asked.
  if (code == 0x103 && (cursor->flags & kMfsWriteDashAsMinus)) return Put(cursor, "-", 1);
  int32_t count = SymbolPlainText(code, cursor->out, (cursor->flags & kMfsWriteAsciiSymbols) != 0);
  if (cursor->out) cursor->out += count;
  return count;
}

int32_t PlainTextOfParagraph(const MfsNode* node, MfsPlainTextCursor* cursor) {
  bool wraps = ParagraphWrapWidth(node) != 0;
  int32_t count = 0;
  int32_t index = 0;
  for (const MfsNode* line = node->firstChild; line; line = line->nextSibling, ++index) {
    if (line != node->firstChild) {
      uint16_t entry = LineBreakEntryAt(node, index - 1);
      if (wraps && entry) {
        char byte = entry >= 256 ? ' ' : static_cast<char>(entry);
        count += Put(cursor, &byte, 1);
      } else if (cursor->flags & kMfsWriteParagraphsAsRows) {
        count += Put(cursor, " ", 1);
      } else {
        count += Put(cursor, "\r\n", 2);
      }
    }
    count += PlainTextOfNode(line, cursor);
  }
  return count;
}

int32_t PlainTextOfChoice(const MfsNode* node, MfsPlainTextCursor* cursor) {
  return PlainTextOfNode(GetChosenAlternative(node), cursor);
}

int32_t PlainTextOfLiveValue(const MfsNode* node, MfsPlainTextCursor* cursor) {
  // The content is made for this call and owned here, so it is freed once its text is written.
  MfsNode* content = LiveValueContent(node);
  int32_t count = PlainTextOfNode(content, cursor);
  FreeMfsNode(content);
  return count;
}
