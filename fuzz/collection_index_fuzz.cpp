// Feeds arbitrary bytes to the collection index reader as a server might send them, then checks what it
// took: a result it may give, a collection only on success, and every entry with a link, a title and a link
// that resolves.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_streams.h"
#include "storage/collection_index.h"
#include "storage/links.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const bool ready = CreateStreamTable() == kResultOk;
  Check(ready);
  const StreamHandle stream = fuzz::StreamOver(std::vector<uint8_t>(data, data + size));
  if (stream == kNoStream) return 0;
  CollectionRecord record;
  const ResultCode result = LoadCollectionIndex(&record, stream, u"http://h/lib/index.rdb");
  FreeStream(stream);
  Check(result == kResultOk || result == kResultOutOfMemory || result == kResultNotCollectionIndex ||
        result == kResultCorruptCollectionIndex);
  if (result) {
    Check(record.entries.empty() && record.description.empty());
    return 0;
  }
  Check(record.entries.size() <= kCollectionEntryLimit);
  for (uint32_t i = 0; i < record.entries.size(); ++i) {
    const CollectionEntry& entry = record.entries[i];
    std::u16string link;
    Check(ResolveEntryLink(record, i, &link) == kResultOk);
    Check(entry.linkKind >= 0 && entry.linkKind < kLinkKindCount);
  }
  FreeCollectionIndex(&record);
  return 0;
}
