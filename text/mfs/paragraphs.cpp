/*
 * Keeps a paragraph's own data (alignment, wrap width, grow flag and line break entries) and
 * answers questions about its lines. Entry i belongs to the break after line i, and a hard break
 * is 0. SetParagraphWrap creates the entries when wrapping starts and frees them when it ends; in
 * between, code that changes the lines must insert, set or remove entries to match. Slots past the
 * entry count are kept at 0, which lets the count grow without clearing.
 */
#include "text/mfs/paragraphs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "text/mfs/mfs_element_ops.h"

namespace {

// Entries beyond this index are refused: no paragraph has that many lines.
constexpr int32_t kMaxLineBreakEntries = 1 << 24;

MfsParagraphPayload* Paragraph(MfsNode* node) { return MfsPayload<MfsParagraphPayload>(node); }
const MfsParagraphPayload* Paragraph(const MfsNode* node) { return MfsPayload<MfsParagraphPayload>(node); }

// Rounds up to whole steps and gives at least one: 0 yields one step, and one more than a step
// yields two.
int32_t RoundUpToStep(int32_t n) {
  return std::max(kLineBreakEntryStep, (n + kLineBreakEntryStep - 1) / kLineBreakEntryStep * kLineBreakEntryStep);
}

// Room for at least `needed` entries; the new ones are 0. False (unchanged) when memory is short.
bool ReserveEntries(MfsParagraphPayload* paragraph, int32_t needed) {
  if (needed <= paragraph->entryCapacity) return true;
  // The limit also keeps the rounding and the byte count within range.
  if (needed > kMaxLineBreakEntries) return false;
  int32_t capacity = RoundUpToStep(needed);
  size_t bytes = static_cast<size_t>(capacity) * sizeof(uint16_t);
  void* block = paragraph->entries;
  if (block ? !EngineRealloc(1, &block, bytes) : !(block = EngineAlloc(bytes, 0))) return false;
  auto* entries = static_cast<uint16_t*>(block);
  // Only the slots past the old capacity are cleared; the earlier ones still hold entries in use.
  std::fill(entries + paragraph->entryCapacity, entries + capacity, uint16_t{0});
  paragraph->entries = entries;
  paragraph->entryCapacity = capacity;
  return true;
}

}  // namespace

int ParagraphInit(MfsNode* node) {
  // Lets ReflowParagraph widen the wrap width when a line cannot be broken to fit.
  Paragraph(node)->grow = 1;
  return 1;
}

void ParagraphDestroy(MfsNode* node) { FreeLineBreakEntries(node); }

// Expects a new copy without entries: nothing is cleared when the original has none. Returns 0
// when the entries cannot be allocated; the lines are not copied here.
int ParagraphCopyPayload(MfsNode* copy, const MfsNode* original) {
  const MfsParagraphPayload* source = Paragraph(original);
  MfsParagraphPayload* target = Paragraph(copy);
  target->alignment = source->alignment;
  target->wrapWidth = source->wrapWidth;
  target->grow = source->grow;
  if (source->wrapWidth && source->entryCount) {
    if (!ReserveEntries(target, source->entryCount)) return 0;
    std::memcpy(target->entries, source->entries, static_cast<size_t>(source->entryCount) * sizeof(uint16_t));
    target->entryCount = source->entryCount;
  }
  return 1;
}

// Each earlier line counts its own carets plus one for the break after it: with lines of 5 and 3
// before the child, the answer is 6 + 4 = 10.
int32_t ParagraphCaretOfChild(const MfsNode* node, const MfsNode* child) {
  int32_t offset = 0;
  for (const MfsNode* line = node->firstChild; line && line != child; line = line->nextSibling)
    offset += line->caretCount + 1;
  return offset;
}

void RecountParagraph(MfsNode* node) {
  int32_t count = 0;
  int32_t lines = 0;
  for (const MfsNode* line = node->firstChild; line; line = line->nextSibling) {
    count += line->caretCount;
    ++lines;
  }
  // Must agree with LayoutParagraph, which counts one extra for each break between lines: 5, 3 and
  // 4 give 14. The maximum keeps an empty paragraph at 0 instead of -1.
  node->caretCount = count + std::max(lines - 1, 0);
}

MfsNode* NewParagraphNode(MfsNode* parent, int32_t alignment) {
  MfsNode* node = NewMfsNode(kMfsParagraph, parent, 0);
  if (node) Paragraph(node)->alignment = alignment;
  return node;
}

int32_t ParagraphLineCount(const MfsNode* paragraph) {
  int32_t lines = 0;
  for (const MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) ++lines;
  return lines;
}

int32_t ParagraphAlignmentOf(const MfsNode* paragraph) { return Paragraph(paragraph)->alignment; }

int32_t ParagraphWrapWidth(const MfsNode* paragraph) { return Paragraph(paragraph)->wrapWidth; }

void SetParagraphAlignment(MfsNode* paragraph, int32_t alignment) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  if (payload->alignment == alignment) return;
  payload->alignment = alignment;
  MarkMfsDirty(paragraph);
}

// Looks only through style runs, following first children; a paragraph inside a row is not found.
MfsNode* FindParagraphNode(MfsNode* tree) {
  while (tree && tree->type == kMfsStyle) tree = tree->firstChild;
  return tree && tree->type == kMfsParagraph ? tree : nullptr;
}

ParagraphInfo GetParagraphInfo(MfsNode* tree) {
  MfsNode* paragraph = FindParagraphNode(tree);
  // A tree without a paragraph, or a null one, is reported as a single left-aligned line without
  // wrapping.
  if (!paragraph) return {nullptr, kAlignLeft, 1, 0};
  return {paragraph, ParagraphAlignmentOf(paragraph), ParagraphLineCount(paragraph), ParagraphWrapWidth(paragraph)};
}

// Wraps the tree in a new paragraph when it has none, so *tree may change. False means that memory
// was short or there was no tree.
bool SetParagraphWrap(MfsNode** tree, int32_t grow, int32_t width) {
  if (!tree || !*tree) return false;
  MfsNode* paragraph = FindParagraphNode(*tree);
  MfsNode* wrapper = nullptr;
  if (!paragraph) {
    paragraph = wrapper = NewMfsNode(kMfsParagraph, nullptr, 0);
    if (!wrapper) return false;
  }
  MfsParagraphPayload* payload = Paragraph(paragraph);
  bool changes = payload->wrapWidth != width || payload->grow != grow;
  // Entries are needed only when wrapping starts; a change from one width to another keeps them,
  // so that soft breaks can still be joined. This comes before the tree is wrapped, so a failure
  // leaves it untouched.
  if (changes && payload->wrapWidth == 0 && width != 0 && !CreateLineBreakEntries(paragraph)) {
    FreeMfsNode(wrapper);
    return false;
  }
  if (wrapper) {
    WrapMfsNode(*tree, wrapper);
    *tree = wrapper;
  }
  if (!changes) return true;
  payload->wrapWidth = width;
  payload->grow = grow;
  // Re-flow looks again only at changed lines, so each has to be dirty for the new width to take
  // effect.
  for (MfsNode* line = paragraph->firstChild; line; line = line->nextSibling) MarkMfsDirty(line);
  if (width == 0) FreeLineBreakEntries(paragraph);
  return true;
}

// Gives every present line a zero entry, making all existing breaks hard: re-flow will not join
// lines that were separate before wrapping began.
bool CreateLineBreakEntries(MfsNode* paragraph) {
  int32_t lines = ParagraphLineCount(paragraph);
  if (lines > kMaxLineBreakEntries) return false;
  int32_t capacity = RoundUpToStep(lines);
  auto* entries = static_cast<uint16_t*>(EngineAlloc(static_cast<size_t>(capacity) * sizeof(uint16_t), AllocZeroFill));
  if (!entries) return false;
  MfsParagraphPayload* payload = Paragraph(paragraph);
  // The old entries are released only once the new block is there, so a failure keeps them.
  std::free(payload->entries);
  payload->entries = entries;
  payload->entryCapacity = capacity;
  payload->entryCount = lines;
  return true;
}

uint16_t LineBreakEntryAt(const MfsNode* paragraph, int32_t i) {
  const MfsParagraphPayload* payload = Paragraph(paragraph);
  // An index outside the entries reads as a hard break, so callers may ask about the last line or
  // an unwrapped paragraph.
  return i >= 0 && i < payload->entryCount ? payload->entries[i] : uint16_t{0};
}

int32_t LineBreakEntryCount(const MfsNode* paragraph) { return Paragraph(paragraph)->entryCount; }

bool SetLineBreakEntry(MfsNode* paragraph, int32_t i, uint16_t value) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  if (i < 0 || !ReserveEntries(payload, i + 1)) return false;
  payload->entries[i] = value;
  // Setting past the end extends the count; the slots skipped over already hold 0 and so read as
  // hard breaks.
  payload->entryCount = std::max(payload->entryCount, i + 1);
  return true;
}

bool InsertLineBreakEntry(MfsNode* paragraph, int32_t i, uint16_t value) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  if (i < 0) return false;
  if (i >= payload->entryCount) return SetLineBreakEntry(paragraph, i, value);
  // Room is made before the move, since growing may put the entries at another address. Inserting
  // 1 at index 1 of [32, 0, 45] gives [32, 1, 0, 45].
  if (!ReserveEntries(payload, payload->entryCount + 1)) return false;
  std::memmove(payload->entries + i + 1, payload->entries + i,
               static_cast<size_t>(payload->entryCount - i) * sizeof(uint16_t));
  payload->entries[i] = value;
  ++payload->entryCount;
  return true;
}

void RemoveLineBreakEntry(MfsNode* paragraph, int32_t i) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  if (i < 0 || i >= payload->entryCount) return;
  std::memmove(payload->entries + i, payload->entries + i + 1,
               static_cast<size_t>(payload->entryCount - i - 1) * sizeof(uint16_t));
  // Clears the slot given up at the end, keeping the rule that slots past the count are 0:
  // removing index 1 of [32, 0, 45] leaves [32, 45] and a cleared slot.
  payload->entries[--payload->entryCount] = 0;
}

void FreeLineBreakEntries(MfsNode* paragraph) {
  MfsParagraphPayload* payload = Paragraph(paragraph);
  std::free(payload->entries);
  // With the pointer and both counts reset, a second call does no harm, and ReserveEntries can
  // start again from nothing.
  payload->entries = nullptr;
  payload->entryCapacity = payload->entryCount = 0;
}
