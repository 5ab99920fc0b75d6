// The markup reader. It descends one call level per element; nesting is bounded by kMfsMaxNesting, so
// hostile markup cannot exhaust the stack. Every count read from the text is checked against what is left
// of the text before anything is allocated for it.
#include <algorithm>
#include <cstdlib>

#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_element_ops.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/mfs/style_runs.h"
#include "text/mfs/text_runs.h"
#include "text/styles/text_style_ops.h"

namespace {

// What the reader sees past the end of the text: it matches no character.
constexpr int kEndOfText = -1;
// 8-bit runs shorter than this are converted through a buffer on the stack.
constexpr int32_t kStackRunChars = 256;

// The character at pos for structure: a byte, or a 16-bit unit with those above U+00FF read as 0.
int CharAt(const MfsParseCursor* cursor, int32_t pos) {
  // Both bounds are tested here, so callers may ask about positions past the end, as
  // AtParagraphMap does with its lookahead. ParseParagraphMap and ParseEnvelopeBody pull end in
  // for a while, so kEndOfText can also mean the end of a counted region.
  if (pos < 0 || pos >= cursor->end) return kEndOfText;
  if (cursor->width == 2) {
    char16_t c = static_cast<const char16_t*>(cursor->text)[pos];
    // Cutting such a unit to its low byte would forge structure: U+013C would turn into 0x3C,
    // which is '<'.
    return c > 0xFF ? 0 : c;
  }
  return static_cast<const unsigned char*>(cursor->text)[pos];
}

int Peek(const MfsParseCursor* cursor) { return CharAt(cursor, cursor->position); }

// The position moves on a match and stays put otherwise, so a caller can try one alternative after
// another at the same place.
bool Take(MfsParseCursor* cursor, int expected) {
  if (Peek(cursor) != expected) return false;
  ++cursor->position;
  return true;
}

int32_t Remaining(const MfsParseCursor* cursor) { return cursor->end - cursor->position; }

// Positions count characters, so the byte offset is scaled by the width: position 5 in 16-bit text
// is byte 10. The pointer leads into the caller's text and has no terminator, so it must travel
// with a length.
const void* RawAt(const MfsParseCursor* cursor, int32_t pos) {
  return static_cast<const char*>(cursor->text) + static_cast<size_t>(pos) * cursor->width;
}

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A run of hex digits of any length into 32 bits (only the last eight digits count); none reads as 0.
uint32_t ReadHex(MfsParseCursor* cursor) {
  uint32_t value = 0;
  // The shift pushes older digits off the top: "1F" gives 31, while "123456789" keeps 0x23456789.
  for (int digit; (digit = HexDigitValue(Peek(cursor))) >= 0; ++cursor->position)
    value = (value << 4) | static_cast<uint32_t>(digit);
  return value;
}

// A counted body: hex count, 'x', then that many characters, which must all lie inside the text. The
// characters' start comes back in *start.
bool ReadCounted(MfsParseCursor* cursor, int32_t* start, int32_t* length) {
  uint32_t count = ReadHex(cursor);
  if (!Take(cursor, 'x')) return false;
  // The comparison is unsigned so that a count such as FFFFFFFF cannot turn negative and pass. For
  // "3xabc>" the body starts at 'a' and has length 3, and the position ends on '>'.
  if (count > static_cast<uint32_t>(Remaining(cursor))) return false;
  *start = cursor->position;
  *length = static_cast<int32_t>(count);
  cursor->position += *length;
  return true;
}

// The characters up to the next `close`, which must come before the end of the text; the position is
// left on `close`.
bool ReadUpTo(MfsParseCursor* cursor, int close, int32_t* start, int32_t* length) {
  *start = cursor->position;
  // There is no escape, so a quoted body cannot contain its own closing character; such text has
  // to use the counted form.
  while (Peek(cursor) != close) {
    if (Peek(cursor) == kEndOfText) return false;
    ++cursor->position;
  }
  *length = cursor->position - *start;
  return true;
}

ResultCode ParseMfsElement(MfsParseCursor* cursor, MfsNode** node, MfsNode* parent);

// Parses one element and links it as the last child of parent; tail is the parent's last child so far.
ResultCode ParseChild(MfsParseCursor* cursor, MfsNode* parent, MfsNode** tail) {
  MfsNode* node = nullptr;
  ResultCode result = ParseMfsElement(cursor, &node, parent);
  // On an error ParseMfsElement has already cleared the node. Children linked earlier stay with
  // parent, and the body that made parent frees them with it.
  if (result >= kMfsParseNoMemory) return result;
  // A node that already has a parent was linked by the callback and must not be linked twice. A
  // null node with a good result is allowed and adds nothing.
  if (node && !node->parent) {
    node->parent = parent;
    if (*tail) {
      node->nextSibling = (*tail)->nextSibling;
      (*tail)->nextSibling = node;
    } else {
      node->nextSibling = parent->firstChild;
      parent->firstChild = node;
    }
  }
  // A parameter callback may have linked its node under the parent itself.
  MfsNode* last = *tail ? *tail : parent->firstChild;
  while (last && last->nextSibling) last = last->nextSibling;
  *tail = last;
  return result;
}

// Elements as children of node while the next character is '<'.
ResultCode ParseChildren(MfsParseCursor* cursor, MfsNode* node) {
  ResultCode result = kMfsParseOk;
  MfsNode* tail = nullptr;
  while (Peek(cursor) == '<') {
    // Result codes are ordered: those from kMfsParseNoMemory up end the reading, and of the lower
    // ones the highest is kept, so one warning among good children survives.
    ResultCode child = ParseChild(cursor, node, &tail);
    if (child >= kMfsParseNoMemory) return child;
    result = std::max(result, child);
  }
  return result;
}

// element := '<' tag body '>'. The body's node comes back free (a parameter callback may link its node
// under parent itself).
ResultCode ParseMfsElement(MfsParseCursor* cursor, MfsNode** node, MfsNode* parent) {
  *node = nullptr;
  // tooDeep lets ParseEnvelopeBody, which forgives ordinary errors inside its region, tell this
  // refusal apart and pass it on.
  if (cursor->depth >= kMfsMaxNesting) {
    cursor->tooDeep = true;
    return kMfsParseSyntaxError;
  }
  if (!Take(cursor, '<')) return kMfsParseSyntaxError;
  int tag = Peek(cursor);
  const MfsElementType* row = nullptr;
  int type = 0;
  for (; type < kMfsElementTypeCount; ++type) {
    // Types without a parser are passed over even when the tag matches. The index found is handed
    // to the body, which is how ParseElementListBody can build nodes of whatever type it is called
    // for.
    if (kMfsElementTypes[type].tag == tag && kMfsElementTypes[type].parseBody) {
      row = &kMfsElementTypes[type];
      break;
    }
  }
  if (!row) return kMfsParseSyntaxError;
  ++cursor->position;
  ++cursor->depth;
  ResultCode result = row->parseBody(type, node, parent, cursor);
  // Depth goes down before the result is looked at, so it stays balanced on failure too; an
  // envelope goes on reading after a failed element.
  --cursor->depth;
  // A body that fails has freed what it built, so the pointer is just cleared here.
  if (result >= kMfsParseNoMemory) {
    *node = nullptr;
    return result;
  }
  // Bodies stop at the first character they do not use, so leftovers inside an element show up
  // here as a missing '>'.
  if (!Take(cursor, '>')) {
    FreeMfsNode(*node);
    *node = nullptr;
    return kMfsParseSyntaxError;
  }
  return result;
}

// An 8-bit run converted to UTF-16 into the run; bytes that no converter takes are widened one by one and
// reported inexact.
bool SetNarrowRunText(MfsNode* run, MfsParseCursor* cursor, const char* bytes, int32_t count) {
  if (count == 0) return true;
  EncodingIndex encoding = cursor->options->encoding;
  int32_t inexact = 0;
  char16_t onStack[kStackRunChars];
  char16_t* wide = onStack;
  // Up to 255 bytes go through the stack buffer. A result of 0, like a longer run, leads to the
  // second call, which passes null and size 0 and leaves the allocation to the converter.
  int produced = count < kStackRunChars ? EncodingToWide(encoding, kStackRunChars, bytes, count, &wide, &inexact) : 0;
  if (!produced) {
    wide = nullptr;
    produced = EncodingToWide(encoding, 0, bytes, count, &wide, &inexact);
  }
  bool stored;
  if (produced > 0) {
    stored = SetTextNodeText(run, wide, produced);
  } else {
    stored = SetTextNodeTextA(run, bytes, count);
    inexact = 1;
  }
  // wide differs from the stack buffer once the second call was made; std::free accepts the null
  // that may be left then.
  if (wide != onStack) std::free(wide);
  if (inexact) cursor->options->inexact = 1;
  return stored;
}

bool AtParagraphMap(const MfsParseCursor* cursor) {
  return Peek(cursor) == '<' && CharAt(cursor, cursor->position + 1) == 'F' &&
         CharAt(cursor, cursor->position + 2) == '1';
}

// A paragraph map at the position (which holds "<F1"), with the maps nested in it. lines is the number
// of lines read so far; bits for later lines are ignored.
ResultCode ParseParagraphMap(MfsParseCursor* cursor, MfsNode* paragraph, int32_t lines) {
  MfsParseOptions* options = cursor->options;
  bool apply = !(options->flags & kMfsParseIgnoreMaps);
  int open = 0;
  // Nested maps are handled by looping, not recursion: in "<F1...<F1...>>" each pass reads one
  // opening and its payload, and the closing '>' characters are counted off afterwards. They
  // therefore do not use up nesting depth.
  do {
    cursor->position += 3;
    int32_t start = 0;
    int32_t length = 0;
    if (!ReadCounted(cursor, &start, &length)) return kMfsParseSyntaxError;
    int32_t regionEnd = start + length;
    int after = CharAt(cursor, regionEnd);
    if (after != '>' && after != '<') return kMfsParseSyntaxError;
    // The payload is read within its own characters.
    int32_t textEnd = cursor->end;
    // With end at the region's end, a malformed payload runs into kEndOfText instead of the
    // following markup. Every way out has to put the old end back, which is what fail does.
    cursor->end = regionEnd;
    cursor->position = start;
    auto fail = [&](ResultCode code) {
      cursor->end = textEnd;
      return code;
    };
    // Whatever stands before the first 'x' of the payload is skipped unread.
    while (!Take(cursor, 'x')) {
      if (Peek(cursor) == kEndOfText) return fail(kMfsParseSyntaxError);
      ++cursor->position;
    }
    uint32_t width = ReadHex(cursor);
    if (!width || !Take(cursor, 'x')) return fail(kMfsParseSyntaxError);
    auto value = static_cast<uint16_t>(ReadHex(cursor));
    if (!Take(cursor, 'x')) return fail(kMfsParseSyntaxError);
    // The first map alone creates the entries and sets the width; creating them again for a nested
    // map could lose what the first one stored. Nested maps add entries with their own value.
    if (apply && open == 0) {
      if (!CreateLineBreakEntries(paragraph)) return fail(kMfsParseNoMemory);
      MfsPayload<MfsParagraphPayload>(paragraph)->wrapWidth =
          (options->flags & kMfsParseKeepWrapWidth) ? static_cast<int32_t>(width) : -1;
    }
    int64_t line = 0;
    while (!Take(cursor, 'x')) {
      int digit = HexDigitValue(Peek(cursor));
      if (digit < 0) return fail(kMfsParseSyntaxError);
      for (int bit = 8; bit; bit >>= 1, ++line) {
        if (apply && (digit & bit) && line < lines && !SetLineBreakEntry(paragraph, static_cast<int32_t>(line), value))
          return fail(kMfsParseNoMemory);
      }
      ++cursor->position;
    }
    cursor->end = textEnd;
    cursor->position = regionEnd;
    ++open;
  } while (AtParagraphMap(cursor));
  for (; open > 0; --open) {
    if (!Take(cursor, '>')) return kMfsParseSyntaxError;
  }
  return kMfsParseOk;
}

}  // namespace

ResultCode ParseElementListBody(int type, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  MfsNode* element = NewMfsNode(type, nullptr, 0);
  if (!element) return kMfsParseNoMemory;
  ResultCode result = ParseChildren(cursor, element);
  if (result >= kMfsParseNoMemory) {
    FreeMfsNode(element);
    return result;
  }
  *node = element;
  return result;
}

ResultCode ParseParagraphBody(int, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  int letter = Peek(cursor);
  if (letter == kEndOfText) return kMfsParseSyntaxError;
  ++cursor->position;
  ResultCode result = kMfsParseOk;
  int32_t alignment = kAlignCentre;
  if (letter == 'L') {
    alignment = kAlignLeft;
  } else if (letter == 'R') {
    alignment = kAlignRight;
  } else if (letter != 'C') {
    // An unknown letter is still used up, and the paragraph is read as centred with a warning.
    result = kMfsParseWarning;
  }
  MfsNode* paragraph = NewParagraphNode(nullptr, alignment);
  if (!paragraph) return kMfsParseNoMemory;
  MfsNode* tail = nullptr;
  int32_t lines = 0;
  while (Peek(cursor) == '<') {
    ResultCode step;
    if (AtParagraphMap(cursor)) {
      step = ParseParagraphMap(cursor, paragraph, lines);
    } else {
      MfsNode* before = tail;
      step = ParseChild(cursor, paragraph, &tail);
      // Lines are counted from the links, since one element may add no node or, through a
      // callback, several. A map later in the body needs the number of lines before it.
      for (const MfsNode* line = before ? before->nextSibling : paragraph->firstChild; line; line = line->nextSibling)
        ++lines;
    }
    if (step >= kMfsParseNoMemory) {
      FreeMfsNode(paragraph);
      return step;
    }
    result = std::max(result, step);
  }
  *node = paragraph;
  return result;
}

ResultCode ParseTextRunBody(int, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  int quote = Peek(cursor);
  int32_t start = 0;
  int32_t length = 0;
  if (quote == '\'' || quote == '"') {
    ++cursor->position;
    if (!ReadUpTo(cursor, quote, &start, &length)) return kMfsParseSyntaxError;
    ++cursor->position;
  } else if (!ReadCounted(cursor, &start, &length)) {
    return kMfsParseSyntaxError;
  }
  MfsNode* run = NewMfsNode(kMfsTextRun, nullptr, 0);
  if (!run) return kMfsParseNoMemory;
  bool stored = cursor->width == 2
                    ? SetTextNodeText(run, static_cast<const char16_t*>(RawAt(cursor, start)), length)
                    : SetNarrowRunText(run, cursor, static_cast<const char*>(RawAt(cursor, start)), length);
  if (!stored) {
    FreeMfsNode(run);
    return kMfsParseNoMemory;
  }
  *node = run;
  return kMfsParseOk;
}

ResultCode ParseStyleBody(int, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  TextStyle words{};
  while (true) {
    int letter = Peek(cursor);
    if (letter == '<' || letter == '>') break;
    if (letter == kEndOfText) return kMfsParseSyntaxError;
    ++cursor->position;
    auto value = static_cast<uint16_t>(ReadHex(cursor));
    int i = StyleLetterIndex(static_cast<char16_t>(letter));
    // The value after an unknown letter has been read already, so both are dropped together. A
    // known letter that occurs twice keeps its last value.
    if (i < 0) continue;
    if (i == kStyleFont && cursor->options->fontIn) value = cursor->options->fontIn(value, cursor->options);
    words.word[i] = static_cast<int16_t>(value);
  }
  MfsNode* style = NewStyleNode(nullptr, nullptr);
  if (!style) return kMfsParseNoMemory;
  ResultCode result = ParseChildren(cursor, style);
  // The check leaves a single child directly under the style. The children are moved as one chain,
  // so their parent links are set by hand and the style's list is cleared before the row goes in.
  if (result < kMfsParseNoMemory && style->firstChild && style->firstChild->nextSibling) {
    // Several styled elements go into one row.
    MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
    if (row) {
      row->firstChild = style->firstChild;
      for (MfsNode* child = row->firstChild; child; child = child->nextSibling) child->parent = row;
      style->firstChild = nullptr;
      AppendMfsChild(style, row);
    } else {
      result = kMfsParseNoMemory;
    }
  }
  if (result >= kMfsParseNoMemory) {
    FreeMfsNode(style);
    return result;
  }
  MfsPayload<MfsStylePayload>(style)->words = words;
  *node = style;
  return result;
}

ResultCode ParseSymbolBody(int, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  auto code = static_cast<int32_t>(ReadHex(cursor));
  *node = NewSymbolNode(nullptr, code);
  return *node ? kMfsParseOk : kMfsParseNoMemory;
}

ResultCode ParsePlaceholderBody(int, MfsNode** node, MfsNode*, MfsParseCursor*) {
  *node = NewMfsNode(kMfsPlaceholder, nullptr, 0);
  return *node ? kMfsParseOk : kMfsParseNoMemory;
}

ResultCode ParseParameterBody(int, MfsNode** node, MfsNode* parent, MfsParseCursor* cursor) {
  int first = Peek(cursor);
  int32_t start = cursor->position;
  int32_t length = 0;
  bool closed = false;
  if (first == '>') {
    length = 0;
  } else if (first == '\'' || first == '"' || first == '[') {
    ++cursor->position;
    if (!ReadUpTo(cursor, first == '[' ? ']' : first, &start, &length)) return kMfsParseSyntaxError;
    closed = true;
  } else if (first != kEndOfText && CharAt(cursor, cursor->position + 1) == '>') {
    length = 1;
    ++cursor->position;
  } else if (!ReadCounted(cursor, &start, &length)) {
    return kMfsParseSyntaxError;
  }
  MfsParseOptions* options = cursor->options;
  ResultCode result = kMfsParseWarning;
  if (options->parameter) {
    // The callback gets a pointer into the text and a length, without a terminator. It runs while
    // the position is still on the closing quote or bracket, which is passed after it returns.
    result = options->parameter(node, RawAt(cursor, start), length, parent, options);
    if (result >= kMfsParseNoMemory) {
      // A node the callback has linked under the parent belongs to the tree and is left alone; a
      // free one has no other owner and is freed here.
      if (*node && !(*node)->parent) FreeMfsNode(*node);
      *node = nullptr;
      return result;
    }
  } else if (!(*node = NewMfsNode(kMfsPlaceholder, nullptr, 0))) {
    return kMfsParseNoMemory;
  }
  if (closed) ++cursor->position;
  return result;
}

ResultCode ParseChoiceBody(int, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  uint32_t chosen = ReadHex(cursor);
  int32_t value = 0;
  if (Take(cursor, 'x')) value = static_cast<int32_t>(ReadHex(cursor));
  MfsNode* choice = NewChoiceNode(nullptr, value);
  if (!choice) return kMfsParseNoMemory;
  ResultCode result = kMfsParseOk;
  while (Peek(cursor) == '<') {
    MfsNode* alternative = nullptr;
    ResultCode step = ParseMfsElement(cursor, &alternative, nullptr);
    // The alternative belongs to the choice once it is added; until then a failure has to free it
    // separately.
    if (step < kMfsParseNoMemory && alternative && !AddChoiceAlternative(choice, alternative)) {
      FreeMfsNode(alternative);
      step = kMfsParseNoMemory;
    }
    if (step >= kMfsParseNoMemory) {
      FreeMfsNode(choice);
      return step;
    }
    result = std::max(result, step);
  }
  // The number can be checked only after the alternatives are read. With three of them 0 to 3 are
  // accepted and 4 is an error.
  if (chosen > static_cast<uint32_t>(CountChoiceAlternatives(choice))) {
    FreeMfsNode(choice);
    return kMfsParseSyntaxError;
  }
  MfsPayload<MfsChoicePayload>(choice)->chosen = static_cast<int32_t>(chosen);
  *node = choice;
  return result;
}

ResultCode ParseEnvelopeBody(int, MfsNode** node, MfsNode*, MfsParseCursor* cursor) {
  int kind = Peek(cursor);
  if (kind == kEndOfText) return kMfsParseSyntaxError;
  ++cursor->position;
  uint32_t count = ReadHex(cursor);
  // A non-zero count is followed by one separator of any kind, which is not part of the count.
  // With a count of 0 the region is empty and no separator is expected.
  if (count) {
    if (Peek(cursor) == kEndOfText) return kMfsParseSyntaxError;
    ++cursor->position;
  }
  if (count > static_cast<uint32_t>(Remaining(cursor))) return kMfsParseSyntaxError;
  int32_t regionEnd = cursor->position + static_cast<int32_t>(count);
  MfsNode* content = nullptr;
  ResultCode result = kMfsParseOk;
  if (kind == 'P') {
    // The elements of the region, each replacing the one before; an error ends the region.
    int32_t textEnd = cursor->end;
    cursor->end = regionEnd;
    while (cursor->position < regionEnd) {
      MfsNode* element = nullptr;
      ResultCode step = ParseMfsElement(cursor, &element, nullptr);
      // An ordinary error keeps the last good element and gives up the rest of the region, because
      // the position is set to its end anyway. Excessive nesting fails the whole envelope instead.
      if (step >= kMfsParseNoMemory) {
        if (!cursor->tooDeep) break;
        cursor->end = textEnd;
        FreeMfsNode(content);
        return step;
      }
      result = std::max(result, step);
      if (element) {
        FreeMfsNode(content);
        content = element;
      }
    }
    cursor->end = textEnd;
  }
  cursor->position = regionEnd;
  if (!content && !(content = NewMfsNode(kMfsPlaceholder, nullptr, 0))) return kMfsParseNoMemory;
  // Elements after the region are read and dropped.
  while (Peek(cursor) == '<') {
    MfsNode* dropped = nullptr;
    ResultCode step = ParseMfsElement(cursor, &dropped, nullptr);
    FreeMfsNode(dropped);
    if (step >= kMfsParseNoMemory) {
      FreeMfsNode(content);
      return step;
    }
  }
  *node = content;
  return result;
}

ResultCode ParseMfs(MfsParseOptions* options, MfsNode** tree, const void* text, int32_t length) {
  return ParseMfsCounted(options, tree, text, length, nullptr);
}

ResultCode ParseMfsCounted(MfsParseOptions* options, MfsNode** tree, const void* text, int32_t length, int32_t* used) {
  if (used) *used = 0;
  if (!tree) return kMfsParseSyntaxError;
  *tree = nullptr;
  // The defaults are copied so that the inexact mark has somewhere to go when the caller passes no
  // options.
  MfsParseOptions wide = kMfsParseWide;
  if (!options) options = &wide;
  if (!text || length <= 0) return kMfsParseSyntaxError;
  MfsParseCursor cursor{options, text, 0, length, options->encoding == kEncodingUtf16 ? 2 : 1, 0, false};
  MfsNode* node = nullptr;
  ResultCode result = ParseMfsElement(&cursor, &node, nullptr);
  if (result >= kMfsParseNoMemory) return result;
  if (!node && !(node = NewMfsNode(kMfsPlaceholder, nullptr, 0))) return kMfsParseNoMemory;
  *tree = node;
  // Text after the first element is no error; the caller learns from used, in characters, where it
  // begins.
  if (used) *used = cursor.position;
  return result;
}
