/*
 * Stores the characters of text runs and the codes of symbols, and answers whether a leaf contains
 * an operator. Replacing a text goes through SameText, which skips the work for equal content, and
 * then ReplaceText, which swaps in a new buffer; appending extends the buffer in place when there
 * is room. Both end in TextChanged, which resets what was known about the run and marks the node
 * dirty. The length excludes the terminator, the capacity includes it.
 */
#include "text/mfs/text_runs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/engine_memory.h"
#include "render/text_draw.h"
#include "text/mfs/mfs_element_ops.h"

namespace {

MfsTextRunPayload* Run(MfsNode* node) { return MfsPayload<MfsTextRunPayload>(node); }
const MfsTextRunPayload* Run(const MfsNode* node) { return MfsPayload<MfsTextRunPayload>(node); }

// Room for count characters with the spare and the terminator, 0 when that does not fit an int32.
int32_t BufferSizeFor(int64_t count) {
  int64_t size = count + kTextRunSpare + 1;
  // The limit is half the int32 range, so the size in bytes, two per character, still fits an
  // int32.
  return size > std::numeric_limits<int32_t>::max() / 2 ? 0 : static_cast<int32_t>(size);
}

void TextChanged(MfsNode* node) {
  MfsTextRunPayload* run = Run(node);
  // A run kind of 0 is left as it is; any other value goes back to not known, because it described
  // the old text.
  if (run->runKind) run->runKind = kRunNotKnown;
  MarkMfsDirty(node);
}

// Replaces the text by count characters that fill(destination) writes.
template <typename Fill>
bool ReplaceText(MfsNode* node, int32_t count, Fill fill) {
  if (count < 0) count = 0;
  int32_t size = BufferSizeFor(count);
  if (!size) return false;
  auto* text = static_cast<char16_t*>(EngineAlloc(static_cast<size_t>(size) * sizeof(char16_t), 0));
  if (!text) return false;
  // The new text is written before the old buffer is freed, so the source may lie inside the
  // node's current text.
  fill(text);
  text[count] = 0;
  MfsTextRunPayload* run = Run(node);
  std::free(run->text);
  run->text = text;
  run->length = count;
  run->capacity = size;
  TextChanged(node);
  return true;
}

template <typename Char>
bool SameText(const MfsNode* node, const Char* chars, int32_t count) {
  const MfsTextRunPayload* run = Run(node);
  if (run->length != count) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto c = static_cast<std::make_unsigned_t<Char>>(chars[i]);
    // Bytes above 127 never match, so a text containing one is stored again and the node marked
    // dirty even when nothing differs.
    if (sizeof(Char) == 1 && c > 127) return false;
    if (run->text[i] != c) return false;
  }
  return true;
}

bool IsOperatorCharacter(char16_t c) {
  switch (c) {
    case u' ':
    case u'+':
    case u'-':
    case u'/':
    case u'*':
    case u'<':
    case u'>':
    case u'!':
      return true;
    default:
      return false;
  }
}

// A new free run given its text by set, then adopted by parent; null (nothing left) when set fails.
template <typename Set>
MfsNode* NewRunUnder(MfsNode* parent, Set set) {
  // The run stays free until its text is set, so a failure never touches the parent's list of
  // children.
  MfsNode* node = NewMfsNode(kMfsTextRun, nullptr, 0);
  if (!node) return nullptr;
  if (!set(node)) {
    FreeMfsNode(node);
    return nullptr;
  }
  AdoptMfsChild(parent, node);
  return node;
}

}  // namespace

int TextRunInit(MfsNode* node) {
  Run(node)->runKind = kRunNotKnown;
  return 1;
}

void TextRunDestroy(MfsNode* node) {
  MfsTextRunPayload* run = Run(node);
  std::free(run->text);
  run->text = nullptr;
  run->length = run->capacity = 0;
}

int TextRunCopyPayload(MfsNode* copy, const MfsNode* original) {
  const MfsTextRunPayload* run = Run(original);
  return SetTextNodeText(copy, run->text, run->length) ? 1 : 0;
}

// One caret position per UTF-16 unit, so a surrogate pair counts as two.
void RecountTextRun(MfsNode* node) { node->caretCount = Run(node)->length; }

int TextRunContainsOperator(const MfsNode* node, int) {
  const MfsTextRunPayload* run = Run(node);
  for (int32_t i = 0; i < run->length; ++i) {
    if (IsOperatorCharacter(run->text[i])) return 1;
  }
  return 0;
}

MfsNode* NewTextNode(MfsNode* parent, const char16_t* chars, int32_t count) {
  return NewRunUnder(parent, [&](MfsNode* node) { return SetTextNodeText(node, chars, count); });
}

MfsNode* NewTextNodeA(MfsNode* parent, const char* bytes, int32_t count) {
  return NewRunUnder(parent, [&](MfsNode* node) { return SetTextNodeTextA(node, bytes, count); });
}

MfsNode* NewPlaceholderText(MfsNode* parent) { return NewTextNode(parent, u"?", 1); }

bool SetTextNodeText(MfsNode* node, const char16_t* chars, int32_t count) {
  if (!chars) count = 0;
  // A fresh run has length 0, so setting an empty text succeeds here without a buffer and leaves
  // the text pointer null.
  if (SameText(node, chars, std::max(count, 0))) return true;
  return ReplaceText(node, count, [&](char16_t* text) {
    if (count > 0) std::memcpy(text, chars, static_cast<size_t>(count) * sizeof(char16_t));
  });
}

bool SetTextNodeTextA(MfsNode* node, const char* bytes, int32_t count) {
  if (!bytes) count = 0;
  if (SameText(node, bytes, std::max(count, 0))) return true;
  return ReplaceText(node, count, [&](char16_t* text) {
    // The unsigned cast keeps byte 0xE9 at 0x00E9; sign extension would make it 0xFFE9 where char
    // is signed.
    for (int32_t i = 0; i < count; ++i) text[i] = static_cast<unsigned char>(bytes[i]);
  });
}

bool SetTextNodeString(const char16_t* string, MfsNode* node) {
  int32_t count = 0;
  if (string) {
    while (string[count]) ++count;
  }
  return SetTextNodeText(node, string, count);
}

bool AppendToTextNode(MfsNode* node, const char16_t* chars, int32_t count) {
  if (!chars || count <= 0) return true;
  MfsTextRunPayload* run = Run(node);
  int64_t need = int64_t{run->length} + count + 1;
  // need counts the terminator, which BufferSizeFor adds itself, hence need - 1. A 10-character
  // text set in one go has capacity 27; appending 20 needs 31, so the buffer grows to 30 + 17 =
  // 47.
  if (need > run->capacity) {
    int32_t size = BufferSizeFor(need - 1);
    if (!size) return false;
    void* block = run->text;
    size_t bytes = static_cast<size_t>(size) * sizeof(char16_t);
    // A run that never held text has no block to extend and gets its first one here.
    if (block ? !EngineRealloc(1, &block, bytes) : !(block = EngineAlloc(bytes, 0))) return false;
    run->text = static_cast<char16_t*>(block);
    run->capacity = size;
  }
  std::memcpy(run->text + run->length, chars, static_cast<size_t>(count) * sizeof(char16_t));
  run->length += count;
  run->text[run->length] = 0;
  TextChanged(node);
  return true;
}

const char16_t* GetTextNodeText(const MfsNode* node, int32_t* length) {
  const MfsTextRunPayload* run = Run(node);
  if (length) *length = run->length;
  // An emptied run may still own a buffer, yet null is returned, so callers must test the length
  // or the pointer before reading.
  return run->length ? run->text : nullptr;
}

MfsNode* NewSymbolNode(MfsNode* parent, int32_t code) {
  MfsNode* node = NewMfsNode(kMfsSymbol, parent, 0);
  if (node) MfsPayload<MfsSymbolPayload>(node)->code = code;
  return node;
}

void SetSymbolCode(MfsNode* node, int32_t code) {
  // Unlike SetTextNodeText, this marks the node dirty even when the code stays the same.
  MfsPayload<MfsSymbolPayload>(node)->code = code;
  MarkMfsDirty(node);
}

int32_t SymbolNodeCode(const MfsNode* node) { return MfsPayload<MfsSymbolPayload>(node)->code; }

int SymbolCopyPayload(MfsNode* copy, const MfsNode* original) {
  MfsPayload<MfsSymbolPayload>(copy)->code = SymbolNodeCode(original);
  return 1;
}

int SymbolContainsOperator(const MfsNode* node, int) {
  // Decided by exclusion: the listed codes are operands, and every other code, the program's own
  // 256..259 included, counts as an operator.
  switch (SymbolNodeCode(node)) {
    case 63:   // ?
    case 97:   // alpha
    case 98:   // beta
    case 101:  // epsilon
    case 103:  // gamma
    case 106:  // phi
    case 112:  // pi
    case 113:  // theta
    case 165:  // infinity
    case 176:  // degree
    case 208:  // angle
      return 0;
    default:
      return 1;
  }
}
