#include "resources/string_table.h"

#include <algorithm>

extern const StringTableEntry kStringTableData[];
extern const unsigned kStringTableDataCount;

StringTableView ProgramStringTable() { return {kStringTableData, kStringTableDataCount}; }

std::u16string_view FindStringIn(StringTableView table, uint32_t id) {
  const StringTableEntry* end = table.entries + table.count;
  const StringTableEntry* it =
      std::lower_bound(table.entries, end, id, [](const StringTableEntry& e, uint32_t v) { return e.id < v; });
  if (it == end || it->id != id) return {};
  return {it->text, it->length};
}

std::u16string_view FindResourceString(uint32_t id) { return FindStringIn(ProgramStringTable(), id); }

bool HasResourceString(uint32_t id) { return FindResourceString(id).data() != nullptr; }
