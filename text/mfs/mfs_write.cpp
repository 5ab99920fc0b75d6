// The markup writer. It walks a tree through the child and sibling links without recursion; only the
// trees a node owns (choice alternatives, live-value content) are written by a nested call, no deeper than
// kMfsWalkDepthLimit. Counting and writing run the same code, so the count is the written length.
#include <cstring>

#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"
#include "text/styles/text_style_ops.h"

namespace {

// A null position means that only the length is wanted, and it has to stay null. Units are output
// characters: 3 units at width 2 move the position by 6 bytes.
void Advance(MfsWriteCursor* cursor, int32_t units) {
  if (cursor->position)
    cursor->position = static_cast<char*>(cursor->position) + static_cast<size_t>(units) * cursor->width;
}

int32_t PutChar(MfsWriteCursor* cursor, char c) {
  if (cursor->position) {
    // Going through unsigned char keeps a char with its top bit set from being sign-extended into
    // the 16-bit unit.
    if (cursor->width == 2) {
      *static_cast<char16_t*>(cursor->position) = static_cast<unsigned char>(c);
    } else {
      *static_cast<char*>(cursor->position) = c;
    }
    Advance(cursor, 1);
  }
  return 1;
}

int32_t PutAscii(MfsWriteCursor* cursor, const char* text) {
  int32_t count = 0;
  for (; *text; ++text) count += PutChar(cursor, *text);
  return count;
}

// Zero has no digits and 0x1F has two. The paragraph map relies on this matching what PutHex
// writes.
int HexDigits(uint32_t value) {
  int digits = 0;
  for (; value; value >>= 4) ++digits;
  return digits;
}

// Upper-case hex without leading zeros; 0 writes nothing.
int32_t PutHex(MfsWriteCursor* cursor, uint32_t value) {
  int digits = HexDigits(value);
  for (int i = digits - 1; i >= 0; --i) PutChar(cursor, "0123456789ABCDEF"[(value >> (4 * i)) & 0xF]);
  return digits;
}

// UTF-16 text as it is, or converted into the output's encoding; a lossy conversion sets the lossy flag.
int32_t PutText(MfsWriteCursor* cursor, const char16_t* text, int32_t length) {
  if (length <= 0) return 0;
  if (cursor->width == 2) {
    if (cursor->position) std::memcpy(cursor->position, text, static_cast<size_t>(length) * sizeof(char16_t));
    Advance(cursor, length);
    return length;
  }
  int32_t inexact = 0;
  int32_t bytes;
  if (cursor->position) {
    char* out = static_cast<char*>(cursor->position);
    bytes = WideToEncoding(cursor->options->encoding, 0, text, length, &out, &inexact);
  } else {
    bytes = WideToEncoding(cursor->options->encoding, 0, text, length, nullptr, &inexact);
  }
  // The flag lands in the caller's options, in a counting pass too. A conversion that yields
  // nothing for non-empty text also counts as lossy.
  if (inexact || bytes <= 0) cursor->options->flags |= kMfsWriteLossy;
  // A negative result must not move the position back or shrink the count.
  if (bytes < 0) bytes = 0;
  Advance(cursor, bytes);
  return bytes;
}

// The characters a text takes in the output.
int32_t TextUnits(MfsWriteCursor* cursor, const char16_t* text, int32_t length) {
  if (cursor->width == 2) return length;
  int32_t bytes = WideToEncoding(cursor->options->encoding, 0, text, length, nullptr, nullptr);
  return bytes > 0 ? bytes : 0;
}

bool Holds(const char16_t* text, int32_t length, char16_t c) {
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] == c) return true;
  }
  return false;
}

int32_t WriteTree(const MfsNode* root, MfsWriteCursor* cursor);

// A null tree and one nested too deep both become the same short mark. Depth counts nested calls
// only, not the levels inside a tree.
int32_t WriteNested(MfsWriteCursor* cursor, const MfsNode* tree) {
  if (!tree || cursor->depth >= kMfsWalkDepthLimit) return PutAscii(cursor, "<0>");
  ++cursor->depth;
  int32_t count = WriteTree(tree, cursor);
  --cursor->depth;
  return count;
}

// The paragraph map: for each distinct non-zero entry value, smallest first and each nested in the one
// before, the wrap width, the value and one hex digit per four lines whose bits mark the lines with it.
int32_t WriteParagraphMap(const MfsNode* paragraph, MfsWriteCursor* cursor) {
  auto width = static_cast<uint32_t>(ParagraphWrapWidth(paragraph));
  int32_t lines = ParagraphLineCount(paragraph);
  if (!width || lines < 2) return 0;
  int32_t count = 0;
  int open = 0;
  uint32_t previous = 0;
  while (true) {
    // This bound doubles as the sign that no entry was found. The scan takes the smallest entry
    // above previous, which starts at 0 and rises each round, so zeros are skipped and the loop
    // ends.
    uint32_t value = 0x10000;
    for (int32_t i = 0; i < lines; ++i) {
      uint32_t entry = LineBreakEntryAt(paragraph, i);
      if (entry > previous && entry < value) value = entry;
    }
    if (value == 0x10000) break;
    int32_t groups = (lines + 3) / 4;
    count += PutAscii(cursor, "<F1");
    // The length counts everything after its own closing x: both numbers, the group digits and
    // four more x. Width 0x1F4, value 0x20 and five lines give 3 + 2 + 2 + 4 = 11, written B; if
    // the first and last line have the value, the result is "<F1Bxx1F4x20x88x".
    count += PutHex(cursor, static_cast<uint32_t>(HexDigits(value) + HexDigits(width) + groups + 4));
    count += PutAscii(cursor, "xx");
    count += PutHex(cursor, width);
    count += PutChar(cursor, 'x');
    count += PutHex(cursor, value);
    count += PutChar(cursor, 'x');
    for (int32_t group = 0; group < groups; ++group) {
      int digit = 0;
      for (int bit = 0; bit < 4; ++bit) {
        // The first line of a group takes the highest bit, so a match on its first and third lines
        // gives 8 + 2, the digit A.
        if (LineBreakEntryAt(paragraph, 4 * group + bit) == value && 4 * group + bit < lines) digit |= 8 >> bit;
      }
      count += PutChar(cursor, "0123456789ABCDEF"[digit]);
    }
    count += PutChar(cursor, 'x');
    ++open;
    previous = value;
  }
  // The elements are closed only after the last one was opened, which is what nests each in the
  // one before.
  for (; open > 0; --open) count += PutChar(cursor, '>');
  return count;
}

bool WritesAsRow(const MfsNode* node, const MfsWriteCursor* cursor) {
  return node->type == kMfsParagraph && (cursor->options->flags & kMfsWriteParagraphsAsRows);
}

// Only the style's own markup disappears; its children are still written in its place.
bool Dropped(const MfsNode* node, const MfsWriteCursor* cursor) {
  return node->type == kMfsStyle && (cursor->options->flags & kMfsWriteDropStyles);
}

// '<', the tag and the attributes.
int32_t Open(const MfsNode* node, MfsWriteCursor* cursor) {
  const MfsElementType* row = MfsElementTypeOf(node->type);
  int32_t count = PutChar(cursor, '<');
  // A paragraph written as a row gets no attributes, so its alignment letter is left out.
  if (WritesAsRow(node, cursor)) return count + PutChar(cursor, 'H');
  count += PutChar(cursor, static_cast<char>(row->tag));
  if (row->writeAttributes) count += row->writeAttributes(node, cursor);
  return count;
}

// The paragraph map where one is written, and '>'.
int32_t Close(const MfsNode* node, MfsWriteCursor* cursor) {
  int32_t count = 0;
  if (node->type == kMfsParagraph && !WritesAsRow(node, cursor)) count += WriteParagraphMap(node, cursor);
  return count + PutChar(cursor, '>');
}

// Writes one node's own part; true when its children are to be written next.
bool WriteNode(const MfsNode* node, MfsWriteCursor* cursor, int32_t* count) {
  MfsWriteOptions* options = cursor->options;
  // This comes before the hook, so the hook is not called for dropped styles. Without children
  // such a node writes nothing at all.
  if (Dropped(node, cursor)) return node->firstChild != nullptr;
  if (node->type == kMfsChoice && (options->flags & kMfsWriteChosenOnly)) {
    *count += WriteNested(cursor, GetChosenAlternative(node));
    return false;
  }
  int32_t hooked = 0;
  // A non-zero return means that the hook dealt with the node, children included. It reports its
  // length in output characters and must report the same one when the position is null, or the
  // counted length will not fit the written text.
  if (options->nodeHook && options->nodeHook(node, cursor->position, &hooked, options)) {
    Advance(cursor, hooked);
    *count += hooked;
    return false;
  }
  if (node->type == kMfsLiveValue) {
    MfsNode* content = LiveValueContent(node);
    *count += WriteNested(cursor, content);
    // The content tree is released here once written, so nothing may keep a pointer into it.
    FreeMfsNode(content);
    return false;
  }
  *count += Open(node, cursor);
  // A node with children is closed later, by WriteTree, when the walk climbs back to it.
  if (node->firstChild) return true;
  *count += Close(node, cursor);
  return false;
}

int32_t WriteTree(const MfsNode* root, MfsWriteCursor* cursor) {
  if (!root) return 0;
  int32_t count = 0;
  const MfsNode* node = root;
  while (true) {
    if (WriteNode(node, cursor, &count)) {
      node = node->firstChild;
      continue;
    }
    // Climbing closes each parent whose last child is done. The root test comes first, so siblings
    // of the root are not visited.
    while (node != root && !node->nextSibling) {
      node = node->parent;
      // A dropped style had no opening part, so closing it would unbalance the markup.
      if (!Dropped(node, cursor)) count += Close(node, cursor);
    }
    if (node == root) return count;
    // A one-space text separates the children of a paragraph written as a row; three children get
    // two of them.
    if (WritesAsRow(node->parent, cursor)) count += PutAscii(cursor, "<T1x >");
    node = node->nextSibling;
  }
}

}  // namespace

int32_t WriteParagraphAttributes(const MfsNode* node, MfsWriteCursor* cursor) {
  switch (ParagraphAlignmentOf(node)) {
    case kAlignLeft:
      return PutChar(cursor, 'L');
    case kAlignRight:
      return PutChar(cursor, 'R');
    default:
      return PutChar(cursor, 'C');
  }
}

int32_t WriteTextRunAttributes(const MfsNode* node, MfsWriteCursor* cursor) {
  int32_t length = 0;
  const char16_t* text = GetTextNodeText(node, &length);
  // The empty text has its own form, because PutHex would write no digit for a length of 0.
  if (!length) return PutAscii(cursor, "''");
  char quote = 0;
  if (cursor->options->flags & kMfsWriteQuoteTexts) {
    // The quote must not occur in the text: one with an apostrophe gets double quotes, and one
    // holding both kinds falls back to the length form.
    if (!Holds(text, length, u'\'')) {
      quote = '\'';
    } else if (!Holds(text, length, u'"')) {
      quote = '"';
    }
  }
  if (quote) return PutChar(cursor, quote) + PutText(cursor, text, length) + PutChar(cursor, quote);
  // The length is in output characters, not UTF-16 units, when the text is converted. "abc"
  // becomes 3xabc.
  int32_t count = PutHex(cursor, static_cast<uint32_t>(TextUnits(cursor, text, length)));
  count += PutChar(cursor, 'x');
  return count + PutText(cursor, text, length);
}

int32_t WriteStyleAttributes(const MfsNode* node, MfsWriteCursor* cursor) {
  const TextStyle* words = StyleNodeWords(node);
  MfsWriteOptions* options = cursor->options;
  int32_t count = 0;
  for (int i = 0; i < kTextStyleWordCount; ++i) {
    // The cast keeps the low 16 bits, so a word of -1 is written as FFFF. Words that are 0 are
    // left out.
    auto value = static_cast<uint16_t>(words->word[i]);
    if (!value) continue;
    if (i == kStyleFont && options->fontOut) value = options->fontOut(value, options);
    count += PutChar(cursor, static_cast<char>(StyleLetterAt(i)));
    count += PutHex(cursor, value);
  }
  return count;
}

int32_t WriteSymbolAttributes(const MfsNode* node, MfsWriteCursor* cursor) {
  return PutHex(cursor, static_cast<uint32_t>(SymbolNodeCode(node)));
}

// A selection of 0 writes no digit. Selection 2 with value 0x10 starts 2x10, and the alternatives,
// numbered from 1, follow as nested trees.
int32_t WriteChoiceAttributes(const MfsNode* node, MfsWriteCursor* cursor) {
  int32_t count = PutHex(cursor, static_cast<uint32_t>(ChoiceSelection(node)));
  if (node->value) count += PutChar(cursor, 'x') + PutHex(cursor, static_cast<uint32_t>(node->value));
  for (int32_t i = 1; i <= CountChoiceAlternatives(node); ++i)
    count += WriteNested(cursor, ChoiceAlternativeAt(node, i));
  return count;
}

int32_t WriteMfs(const MfsNode* tree, void* output, MfsWriteOptions* options) {
  // Without options the text goes out as UTF-16 with no flags, and the caller cannot learn of a
  // lossy conversion.
  MfsWriteOptions plain = {nullptr, nullptr, 0, kEncodingUtf16};
  if (!options) options = &plain;
  if (options->flags & kMfsWritePlainText) {
    MfsPlainTextCursor cursor{static_cast<char*>(output), options->flags, 0};
    return PlainTextOfNode(tree, &cursor);
  }
  // Cleared first, so that after the call the flag speaks for this tree alone. The plain-text
  // branch above returns before this and leaves the flag as it was passed.
  options->flags &= static_cast<uint16_t>(~kMfsWriteLossy);
  MfsWriteCursor cursor{options, output, options->encoding == kEncodingUtf16 ? 2 : 1, 0};
  return WriteTree(tree, &cursor);
}
