/*
 * Turns the INI-like text of a collection index into a record of entries. LoadCollectionIndex
 * drives the work: ReadIniLines cuts the stream into section and key lines, and
 * MapCollectionIndexEntry applies each to the shared CollectionReadState, which remembers the open
 * entry and the keys it already has. An entry is closed by the next section line, so the last one
 * needs a further CloseEntry after the stream ends. Links are resolved against the base address
 * once every entry is in, and a failure on the way leaves the record empty.
 */
#include "storage/collection_index.h"

#include <new>

#include "foundation/string_groups.h"
#include "storage/links.h"

namespace {

constexpr int kMiscTextGroup = 3;
constexpr int kDefaultDescriptionIndex = 68;  // "Choose a document to open:"

constexpr int kTargetNone = 0;
constexpr int kTargetCollection = 1;
constexpr int kTargetEntry = 2;

// The keys an entry or the collection may set once each.
constexpr uint32_t kKeyDescription = 1u << 0;
constexpr uint32_t kKeyTitle = 1u << 1;
constexpr uint32_t kKeySecondary = 1u << 2;
constexpr uint32_t kKeyFileName = 1u << 3;
constexpr uint32_t kKeyLink = 1u << 4;

bool IsAsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

char16_t EscapedCharacter(char16_t c) {
  switch (c) {
    case u'a':
      return 7;
    case u'b':
      return 8;
    case u'f':
      return 12;
    case u'n':
      return 10;
    case u'r':
      return 13;
    case u't':
      return 9;
    case u'v':
      return 11;
    default:
      return c;
  }
}

// A value as stored: the quotes around it dropped, its escapes decoded and its line breaks made CR LF.
std::u16string DecodedValue(std::u16string_view value) {
  // Quotes go before the escapes are decoded, so "say \"hi\"" written in quotes loses its outer
  // pair here and keeps the inner one. A value that does not open with a quote keeps a quote at
  // its end.
  if (!value.empty() && value.front() == u'"') {
    value.remove_prefix(1);
    if (!value.empty() && value.back() == u'"') value.remove_suffix(1);
  }
  std::u16string decoded;
  decoded.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    if (c == u'\\') {
      if (++i == value.size()) break;  // a backslash at the end escapes nothing
      c = EscapedCharacter(value[i]);
    }
    decoded.push_back(c);
  }
  // The breaks are rewritten in a second pass so that those made by \r and \n escapes are covered
  // too. CR followed by LF gives one break; LF followed by CR gives two.
  std::u16string written;
  written.reserve(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    const char16_t c = decoded[i];
    if (c == u'\r' || c == u'\n') {
      written += u"\r\n";
      if (c == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n') ++i;
    } else {
      written.push_back(c);
    }
  }
  return written;
}

// Closes the entry being filled: without a title it takes its link; without a link it is dropped (414).
ResultCode CloseEntry(CollectionReadState& state) {
  // With no entry open there is nothing to check, so callers may close before every section and at
  // the end without asking first.
  if (!state.entryOpen) return kResultOk;
  state.entryOpen = false;
  CollectionEntry& entry = state.record->entries.back();
  // The key bits decide, not the text: an entry with an empty "URL=" line has its link set and is
  // kept.
  if (!(state.keysSet & kKeyLink)) {
    state.record->entries.pop_back();
    return kResultCorruptCollectionIndex;
  }
  if (!(state.keysSet & kKeyTitle)) entry.title = entry.link;
  return kResultOk;
}

ResultCode OpenEntry(CollectionReadState& state) {
  std::vector<CollectionEntry>& entries = state.record->entries;
  // Tested before the entry is added: 65536 entries are accepted and the next "Document" section
  // makes the index corrupt.
  if (entries.size() >= kCollectionEntryLimit) return kResultCorruptCollectionIndex;
  entries.emplace_back();
  state.entryOpen = true;
  state.keysSet = 0;
  state.target = kTargetEntry;
  return kResultOk;
}

ResultCode SetKey(CollectionReadState& state, std::u16string_view key, std::u16string_view value) {
  std::u16string* field = nullptr;
  uint32_t bit = 0;
  if (state.target == kTargetCollection) {
    if (key == u"Description") field = &state.record->description, bit = kKeyDescription;
  } else if (state.target == kTargetEntry) {
    CollectionEntry& entry = state.record->entries.back();
    if (key == u"PrimaryDescription")
      field = &entry.title, bit = kKeyTitle;
    else if (key == u"SecondaryDescription")
      field = &entry.secondaryDescription, bit = kKeySecondary;
    else if (key == u"Filename")
      field = &entry.fileName, bit = kKeyFileName;
    else if (key == u"URL")
      field = &entry.link, bit = kKeyLink;
  }
  // Keys that mean nothing to the current target are ignored, even when repeated. Names are
  // compared exactly, case included.
  if (!field) return kResultOk;
  if (state.keysSet & bit) return kResultCorruptCollectionIndex;
  state.keysSet |= bit;
  if (bit == kKeyDescription) state.hasDescription = true;
  *field = value;
  return kResultOk;
}

// The length of the scheme at the front of a link ("http:"), colon included; 0 when it names none.
size_t SchemeLength(std::u16string_view link) {
  size_t i = 0;
  while (i < link.size()) {
    const char16_t c = link[i];
    const bool schemeCharacter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                                 c == u'+' || c == u'-' || c == u'.';
    if (!schemeCharacter) break;
    ++i;
  }
  return i > 0 && i < link.size() && link[i] == u':' ? i + 1 : 0;
}

}  // namespace

ResultCode ReadIniLines(StreamHandle stream, const IniLineCallback& callback) {
  std::u16string line;
  for (;;) {
    const ResultCode read = ReadTextLine(stream, &line, kCollectionIndexLineLimit);
    if (read == kResultEndOfData) return kResultOk;
    if (read == kResultRecordLong) return kResultCorruptCollectionIndex;
    if (read) return read;
    const std::u16string_view text = Trimmed(line);
    ResultCode answer = kResultOk;
    // Brackets win over an equals sign, so "[a=b]" is a section. The name inside is not trimmed,
    // and a line that is neither section nor key is passed over without a call.
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']') {
      answer = callback.line(callback.context, kIniSection, text.substr(1, text.size() - 2), {});
    } else if (const size_t equals = text.find(u'='); equals != std::u16string_view::npos) {
      // The first equals sign divides the line, so later ones, as in the query of a link, stay in
      // the value. The views handed to the callback end with this round; a callback that keeps the
      // text must copy it.
      std::u16string value;
      try {
        value = DecodedValue(Trimmed(text.substr(equals + 1)));
      } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
      }
      answer = callback.line(callback.context, kIniKey, Trimmed(text.substr(0, equals)), value);
    }
    if (answer) return answer;
  }
}

ResultCode MapCollectionIndexEntry(void* context, int kind, std::u16string_view name, std::u16string_view value) {
  CollectionReadState& state = *static_cast<CollectionReadState*>(context);
  try {
    if (kind == kIniKey) return SetKey(state, name, value);
    // The open entry is closed before keysSet is cleared, because CloseEntry reads those bits to
    // learn whether it got a link and a title.
    if (const ResultCode closed = CloseEntry(state)) return closed;
    state.keysSet = 0;
    if (name == u"Document") return OpenEntry(state);
    if (name == u"CollectionInfo") {
      // A repeated "CollectionInfo" section starts the description afresh, so the last such
      // section counts.
      state.record->description.clear();
      state.hasDescription = false;
      state.target = kTargetCollection;
    } else {
      state.target = kTargetNone;
    }
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kResultOutOfMemory;
  }
}

ResultCode LoadCollectionIndex(CollectionRecord* record, StreamHandle stream, std::u16string_view address) {
  FreeCollectionIndex(record);
  uint32_t size = 0;
  // A stream that cannot tell its size is read all the same; the line and entry limits still apply
  // to it.
  if (GetStreamSize(stream, &size) == kResultOk && size > kCollectionIndexByteLimit) return kResultNotCollectionIndex;
  CollectionReadState state{record};
  ResultCode result = ReadIniLines(stream, {MapCollectionIndexEntry, &state});
  if (!result) result = CloseEntry(state);
  // Text that yields neither an entry nor a description was no index at all, which is told apart
  // from a damaged one.
  if (!result && record->entries.empty() && !state.hasDescription) result = kResultNotCollectionIndex;
  try {
    if (!result) {
      const size_t slash = address.rfind(u'/');
      if (slash != std::u16string_view::npos) record->baseAddress = address.substr(0, slash + 1);
      if (!state.hasDescription) record->description = GroupString(kMiscTextGroup, kDefaultDescriptionIndex);
      std::u16string link;
      for (uint32_t i = 0; i < record->entries.size() && !result; ++i) {
        result = ResolveEntryLink(*record, i, &link);
        record->entries[i].linkKind = LinkKindWithExtension(link);
      }
    }
  } catch (const std::bad_alloc&) {
    result = kResultOutOfMemory;
  }
  if (result) FreeCollectionIndex(record);
  return result;
}

void FreeCollectionIndex(CollectionRecord* record) {
  // Swapping with a fresh record also gives up the memory of the old strings and entries when
  // empty goes out of scope, which clearing them need not do.
  CollectionRecord empty;
  std::swap(*record, empty);
}

ResultCode ResolveEntryLink(const CollectionRecord& record, uint32_t index, std::u16string* link) {
  // Cleared before the entry is read, so link must not point at a text of the record itself.
  link->clear();
  if (index >= record.entries.size()) return kResultFailed;
  const std::u16string& own = record.entries[index].link;
  try {
    if (record.baseAddress.empty() || SchemeLength(own) != 0) {
      *link = own;
    } else {
      const size_t start = own.find_first_not_of(u'/');
      *link = record.baseAddress + (start == std::u16string::npos ? std::u16string() : own.substr(start));
    }
  } catch (const std::bad_alloc&) {
    link->clear();
    return kResultOutOfMemory;
  }
  return kResultOk;
}
