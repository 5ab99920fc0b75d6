/*
 * Keeps the content of text-bearing objects (a markup tree, a format and a display list of node
 * handles) and converts the tree to and from the text block stored in a document.
 * SetTextObjectContent hands an object its tree and sets up its display list;
 * FreeTextObjectContent releases both. For storing, TextBlockText makes the bytes and
 * WriteTextBlock lays them out in the space TextBlockSpace gives. For reading, ParseTextBlock
 * locates the bytes and TextBlockTree builds a tree from them. Both directions need the same
 * version, which picks the block layout and whether the bytes are markup or plain text.
 */
#include "text/text_objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/object_handles.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/sketch.h"
#include "text/mfs_markup.h"
#include "text/paragraphs.h"
#include "text/text_runs.h"

namespace {

// Sketch operation codes during which objects are read or rebuilt: no display-tree list is made.
bool IsReadingOrRebuilding() {
  const Sketch* sketch = CurrentSketch();
  return sketch && (sketch->operationCode == 2 || sketch->operationCode == 3);
}

uint32_t DisplayListSizeOf(const GObj* object) {
  if (object->classIndex == ObjClass::kMeasurement || object->classIndex == ObjClass::kCalculation)
    return kValueDisplayListSize;
  return 0;
}

uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// The counted text's size in a block: the count word, the bytes, a 0 and a pad to an even size.
uint32_t CountedSize(uint32_t textBytes) { return (2 + textBytes + 1 + 1) & ~1u; }

}  // namespace

// Returns 1 also when no list is made; 0 means the allocation failed. New entries are not cleared
// here, which is why SetTextObjectContent calls ResetReferenceEntries afterwards.
int InitTextObjectDisplayList(GObj* object) {
  TextObjectPart* part = TextObjectPartOf(object);
  ListHeapFree(&part->displayList);
  part->displayList = 0;
  const uint32_t size = DisplayListSizeOf(object);
  if (size == 0 || IsReadingOrRebuilding()) return 1;
  return ListHeapAllocList(size, &part->displayList, size) ? 1 : 0;
}

// Takes over content->tree; with a null object the tree is freed instead, so the caller gives it
// up either way. Null content makes a placeholder that keeps the part's format and the object's
// top left corner.
int SetTextObjectContent(GObj* object, TextContent* content) {
  if (!object) {
    if (content) {
      FreeMfsNode(content->tree);
      content->tree = nullptr;
    }
    return 1;
  }
  TextObjectPart* part = TextObjectPartOf(object);
  // The old offset is dropped, not freed, so that the free in InitTextObjectDisplayList never sees
  // a stale value. An object with live content must go through FreeTextObjectContent first.
  part->displayList = 0;
  part->refreshRunning = 0;
  part->refreshPending = 0;
  part->highlightedReference = 0;
  TextContent made{};
  if (!content) {
    made.tree = NewMfsNode(kMfsPlaceholder, nullptr, 0);
    if (!made.tree) return 0;
    made.format = part->format;
    made.x = object->bounds.left;
    made.y = object->bounds.top;
    content = &made;
  }
  part->tree = content->tree;
  part->format = content->format;
  // An empty rectangle at the text's position: left equals right and top equals bottom.
  object->bounds = {content->x, content->y, content->x, content->y};
  if (!InitTextObjectDisplayList(object)) return 0;
  ResetReferenceEntries(object);
  return 1;
}

void ResetReferenceEntries(GObj* object) {
  uint32_t count = 0;
  uint32_t* entries = ListElements(TextObjectPartOf(object)->displayList, &count);
  if (entries) std::fill(entries, entries + count, 0u);
}

void FreeTextObjectContent(GObj* object) {
  TextObjectPart* part = TextObjectPartOf(object);
  ListHeapFree(&part->displayList);
  part->displayList = 0;
  FreeMfsNode(part->tree);
  part->tree = nullptr;
}

MfsNode* DisplayListNode(const GObj* object, uint32_t entry) {
  uint32_t count = 0;
  const uint32_t* entries = ListElements(TextObjectPartOf(object)->displayList, &count);
  if (!entries || entry >= count) return nullptr;
  return MfsNodeOfHandle(entries[entry]);
}

// The handle is obtained before the list grows, so a node without one leaves the list untouched. A
// short list is filled up with zeros: with 2 entries, setting entry 4 appends three and then
// writes the last.
int SetDisplayListNode(GObj* object, uint32_t entry, MfsNode* node) {
  TextObjectPart* part = TextObjectPartOf(object);
  const ObjectHandle handle = node ? MfsNodeHandle(node) : 0;
  if (node && !handle) return 0;
  uint32_t count = 0;
  ListCount(part->displayList, &count);
  while (count <= entry) {
    if (!ListHeapAppend(&part->displayList, 0)) return 0;
    ++count;
  }
  // The elements are looked up only now because appending may move the list.
  ListElements(part->displayList, &count)[entry] = handle;
  return 1;
}

// --- the stored text block ---

std::string TextBlockText(const MfsNode* tree, uint32_t version, EncodingIndex encoding, ResultCode* result) {
  if (!tree) return {};
  if (version >= kTextBlockMarkupVersion) {
    // The stored text is a run of bytes, so UTF-16 is replaced by the Windows Latin encoding;
    // TextBlockTree makes the same replacement when reading.
    MfsWriteOptions options{nullptr, nullptr, 0, encoding == kEncodingUtf16 ? kEncodingWindowsLatin : encoding};
    // The first pass only measures; the second writes into a string of that size.
    const int32_t count = WriteMfs(tree, nullptr, &options);
    if (count <= 0) return {};
    std::string text(static_cast<size_t>(count), '\0');
    WriteMfs(tree, text.data(), &options);
    // The result is only ever raised, so a more serious code already there survives.
    if ((options.flags & kMfsWriteLossy) && result) *result = std::max(*result, kTextBlockInexact);
    return text;
  }
  MfsWriteOptions plain{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf8};
  const int32_t count = WriteMfs(tree, nullptr, &plain);
  if (count <= 0) return {};
  std::string utf8(static_cast<size_t>(count), '\0');
  WriteMfs(tree, utf8.data(), &plain);
  int32_t inexact = 0;
  const int units = ConvertTextEncoding(encoding, kEncodingUtf8, utf8.data(), count, nullptr, &inexact);
  if (units <= 0) {
    if (result) *result = std::max(*result, kTextBlockInexact);
    return {};
  }
  std::string text(static_cast<size_t>(units), '\0');
  ConvertTextEncoding(encoding, kEncodingUtf8, utf8.data(), count, text.data(), &inexact);
  if (inexact && result) *result = std::max(*result, kTextBlockInexact);
  return text;
}

// For 5 text bytes the counted text takes 8 (2 + 5 + 1), so a version 1 block takes 12 with its x
// and y, and a later one 12 more for the header.
uint32_t TextBlockSpace(uint32_t textBytes, uint32_t version) {
  if (version <= 1) return RoundUp4(4 + CountedSize(textBytes));
  return RoundUp4(kTextBlockHeaderSize + 4 + CountedSize(textBytes));
}

uint32_t WriteTextBlock(const std::string& text, int16_t x, int16_t y, uint32_t version, uint8_t* out,
                        uint32_t room) {
  // The count is stored in 16 bits, so longer text is cut at 65535 bytes.
  const auto n = static_cast<uint32_t>(std::min<size_t>(text.size(), 0xFFFF));
  const uint32_t space = TextBlockSpace(n, version);
  if (space > room) return 0;
  // Clearing the whole block supplies the closing 0 and the padding, which are not written
  // separately.
  std::memset(out, 0, space);
  uint8_t* cursor = out;
  uint8_t* end = out + space;
  if (version > 1) {
    PutU32(&cursor, end, kTextBlockTag);
    // The length leaves out the final rounding to 4: 6 text bytes give 12 + 4 + 10 = 26 in a block
    // of 28, and ParseTextBlock rounds 26 up again.
    PutU32(&cursor, end, kTextBlockHeaderSize + 4 + CountedSize(n));
    // The offset from the end of the header to the counted text: x and y lie between and take 4
    // bytes.
    PutU32(&cursor, end, 4);
  }
  PutU16(&cursor, end, static_cast<uint16_t>(x));
  PutU16(&cursor, end, static_cast<uint16_t>(y));
  PutU16(&cursor, end, static_cast<uint16_t>(n));
  std::memcpy(cursor, text.data(), n);
  return space;
}

ResultCode ParseTextBlock(const uint8_t* block, uint32_t available, uint32_t version, StoredTextBlock* out) {
  *out = {};
  const uint8_t* end = block + available;
  if (version <= 1) {
    // The old layout has no tag or length, so the space is derived from the count: 5 bytes give 5
    // + 7 = 12, as in TextBlockSpace.
    const uint8_t* cursor = block;
    uint16_t x = 0, y = 0, n = 0;
    if (!TakeU16(&cursor, end, &x) || !TakeU16(&cursor, end, &y) || !TakeU16(&cursor, end, &n))
      return kFlattenRecordDamaged;
    if (static_cast<uint32_t>(end - cursor) < n) return kFlattenRecordDamaged;
    *out = {static_cast<int16_t>(x), static_cast<int16_t>(y), reinterpret_cast<const char*>(cursor), n,
            std::min(available, RoundUp4(n + 7u)), 0};
    return kResultOk;
  }
  const uint8_t* cursor = block;
  uint32_t tag = 0, length = 0, offset = 0;
  if (!TakeU32(&cursor, end, &tag) || !TakeU32(&cursor, end, &length) || !TakeU32(&cursor, end, &offset))
    return kFlattenRecordDamaged;
  // Computed in 64 bits, since a length near the 32-bit limit would wrap to a tiny space and pass
  // the check below.
  const uint64_t space = (static_cast<uint64_t>(length) + 3) & ~3ull;
  // The counted text starts at 12 + offset.
  if (tag != kTextBlockTag || static_cast<uint64_t>(length) < static_cast<uint64_t>(offset) + 12 ||
      space > available) {
    // Damage behind a valid tag is reported through the damaged flag with kResultOk, and space
    // still tells how far the block reaches, capped at the bytes available. A wrong tag is an
    // error.
    out->damaged = 1;
    out->space = static_cast<uint32_t>(std::min<uint64_t>(space, available));
    return tag != kTextBlockTag ? kFlattenRecordDamaged : kResultOk;
  }
  const uint8_t* position = block + kTextBlockHeaderSize;
  uint16_t x = 0, y = 0, n = 0;
  TakeU16(&position, end, &x);
  TakeU16(&position, end, &y);
  const uint8_t* text = block + kTextBlockHeaderSize + offset;
  const uint8_t* blockEnd = block + space;
  // An offset below 4 would put the count on top of x and y. With 4 or more, the length check
  // above has already ensured that both were present.
  if (offset < 4 || text + 2 > blockEnd || !TakeU16(&text, blockEnd, &n) || static_cast<uint32_t>(blockEnd - text) < n) {
    out->damaged = 1;
    out->space = static_cast<uint32_t>(space);
    return kResultOk;
  }
  *out = {static_cast<int16_t>(x), static_cast<int16_t>(y), reinterpret_cast<const char*>(text), n,
          static_cast<uint32_t>(space), 0};
  return kResultOk;
}

// One line gives a single node; several give a paragraph with a child for each line, an empty line
// becoming a placeholder.
MfsNode* ReadOldFormatText(const char* bytes, uint32_t count, EncodingIndex encoding) {
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // start, length
  uint32_t start = 0;
  for (uint32_t i = 0; i < count;) {
    if (bytes[i] == '\r' || bytes[i] == '\n') {
      lines.push_back({start, i - start});
      const char first = bytes[i++];
      // Two different break characters in a row count as one break, two equal ones as two:
      // "a\r\n\nb" gives "a", an empty line and "b".
      if (i < count && (bytes[i] == '\r' || bytes[i] == '\n') && bytes[i] != first) ++i;
      start = i;
    } else {
      ++i;
    }
  }
  // A break at the very end adds no empty line, but empty text still yields one line, so lines[0]
  // exists.
  if (start < count || lines.empty()) lines.push_back({start, count - start});
  auto run = [&](MfsNode* parent, uint32_t from, uint32_t length) -> MfsNode* {
    if (length == 0) return NewMfsNode(kMfsPlaceholder, parent, 0);
    char16_t* wide = nullptr;
    const int units = EncodingToWide(encoding, 0, bytes + from, static_cast<int>(length), &wide, nullptr);
    // Bytes that can't be converted to wide characters go into the node as they are.
    MfsNode* node = units > 0 ? NewTextNode(parent, wide, units) : NewTextNodeA(parent, bytes + from, length);
    std::free(wide);
    return node;
  };
  if (lines.size() == 1) return run(nullptr, lines[0].first, lines[0].second);
  MfsNode* paragraph = NewParagraphNode(nullptr, 0);
  if (!paragraph) return nullptr;
  for (const auto& line : lines) {
    if (!run(paragraph, line.first, line.second)) {
      FreeMfsNode(paragraph);
      return nullptr;
    }
  }
  return paragraph;
}

MfsNode* TextBlockTree(const char* text, uint32_t count, uint32_t version, EncodingIndex encoding, ResultCode* result) {
  *result = kResultOk;
  if (version < kTextBlockMarkupVersion) {
    MfsNode* tree = ReadOldFormatText(text, count, encoding);
    if (!tree) *result = kTextBlockNoMemory;
    return tree;
  }
  MfsParseOptions options{nullptr, nullptr, encoding == kEncodingUtf16 ? kEncodingWindowsLatin : encoding, 0, 0};
  MfsNode* tree = nullptr;
  const ResultCode parsed = ParseMfs(&options, &tree, text, static_cast<int32_t>(count));
  if (parsed == kMfsParseNoMemory) {
    *result = kTextBlockNoMemory;
  } else if (parsed >= kMfsParseSyntaxError) {
    *result = kTextBlockBadMarkup;
  } else if (options.inexact) {
    *result = kTextBlockInexact;
  }
  return tree;
}

// Moves back from the position over spaces and equals signs, and cuts the count there: in "AB = 5"
// position 5 becomes 2, leaving "AB". On a 0 return both values are unchanged.
int FindValueTextStart(const char* text, uint32_t* count, int32_t* position) {
  if (!text || *position < 0 || static_cast<uint32_t>(*position) > *count) return 0;
  int32_t p = *position;
  while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '=')) --p;
  *position = p;
  *count = static_cast<uint32_t>(p);
  return 1;
}
