#pragma once
// Collection indexes: a small text file in an INI-like form (".rdb") that lists the documents of an online
// collection, fetched from a server or read from a file. The reader turns it into a collection record that
// the library dialog shows. An index is outside input: its size, its entry count and its keys are checked,
// and nothing it says is used before it is read whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream_handles.h"
#include "platform/result_codes.h"

// The alert codes of collection indexes.
constexpr ResultCode kResultNotCollectionIndex = 413;      // "That URL does not appear to contain a browsable …"
constexpr ResultCode kResultCorruptCollectionIndex = 414;  // "That remote document index has incorrect syntax …"

// The most an index may hold: larger files are not indexes (413), more entries are a damaged index (414).
constexpr uint32_t kCollectionIndexByteLimit = 64u << 20;
constexpr uint32_t kCollectionEntryLimit = 65536;
// The longest line an index may hold, in bytes: room for any title, description or link; a longer line is a
// damaged index (414).
constexpr uint32_t kCollectionIndexLineLimit = 64u << 10;

// One document of a collection. The title is the link when the index gave none.
struct CollectionEntry {
  std::u16string title;
  std::u16string secondaryDescription;
  std::u16string fileName;  // the name a downloaded document opens under; a title only
  std::u16string link;
  int32_t linkKind = 0;  // of the resolved link, documents and indexes by extension
};

// A loaded collection: owned by whoever loaded it, freed with FreeCollectionIndex.
struct CollectionRecord {
  std::u16string description;
  std::vector<CollectionEntry> entries;
  // The address of the index up to and including its last "/"; empty when it has none.
  std::u16string baseAddress;
};

// What ReadIniLines hands each line to: kind 0 a section (name), kind 1 a key (name, value, the value
// decoded: its enclosing quotes dropped, backslash escapes turned into their characters and line breaks
// written CR LF). A non-zero answer stops the reading and becomes its result.
constexpr int kIniSection = 0;
constexpr int kIniKey = 1;
struct IniLineCallback {
  ResultCode (*line)(void* context, int kind, std::u16string_view name, std::u16string_view value);
  void* context;
};

// Reads the stream's lines (a last line without a break counts) and hands each section and key line to
// the callback: 0 at the end of the data, the callback's non-zero answer, 414 for a line longer than
// kCollectionIndexLineLimit, or the stream's failure.
ResultCode ReadIniLines(StreamHandle stream, const IniLineCallback& callback);

// The state of a collection being read: where keys go and which keys were set.
struct CollectionReadState {
  CollectionRecord* record;
  int target = 0;        // 0 nowhere, 1 the collection, 2 the open entry
  uint32_t keysSet = 0;  // of the collection or the open entry
  bool hasDescription = false;
  bool entryOpen = false;
};
// The collection's callback of ReadIniLines (context: a CollectionReadState).
ResultCode MapCollectionIndexEntry(void* context, int kind, std::u16string_view name, std::u16string_view value);

// Reads a collection index from the stream, fetched from address: 0 with the record filled, 100, 413 or 414
// with the record empty.
ResultCode LoadCollectionIndex(CollectionRecord* record, StreamHandle stream, std::u16string_view address);
// Empties the record.
void FreeCollectionIndex(CollectionRecord* record);
// The entry's link, joined to the base address when it names no scheme: 0, or 100 (the text could not be
// made) with *link empty.
ResultCode ResolveEntryLink(const CollectionRecord& record, uint32_t index, std::u16string* link);
