/*
 * Finds strings and dialog texts by binary search in two constant tables, which must be sorted by
 * the same keys the searches compare. The results are views straight into the table's text, with
 * no copy made.
 */
#include "resources/string_table.h"

#include <algorithm>

extern const StringTableEntry kStringTableData[];
extern const unsigned kStringTableDataCount;
extern const DialogTextEntry kStringTableDataDialog[];
extern const unsigned kStringTableDataDialogCount;

StringTableView ProgramStringTable() { return {kStringTableData, kStringTableDataCount}; }

std::u16string_view FindStringIn(StringTableView table, uint32_t id) {
  const StringTableEntry* end = table.entries + table.count;
  const StringTableEntry* it =
      std::lower_bound(table.entries, end, id, [](const StringTableEntry& e, uint32_t v) { return e.id < v; });
  // lower_bound stops at the first id not below the wanted one, so a gap in the ids lands on a
  // neighbour and must be rejected.
  if (it == end || it->id != id) return {};
  return {it->text, it->length};
}

std::u16string_view FindResourceString(uint32_t id) { return FindStringIn(ProgramStringTable(), id); }

DialogTextView ProgramDialogTexts() { return {kStringTableDataDialog, kStringTableDataDialogCount}; }

std::u16string_view FindDialogTextIn(DialogTextView table, uint32_t layoutId, int32_t controlId) {
  // Without this check layout 0x10001 would lose its top bits in the shift and match layout 1.
  if (layoutId > 0xFFFF || controlId > 0xFFFF || controlId < -32768) return {};
  // Layout 2 with control -1 gives 0x0002FFFF.
  const uint32_t key = layoutId << 16 | static_cast<uint16_t>(controlId);
  const DialogTextEntry* end = table.entries + table.count;
  const DialogTextEntry* it = std::lower_bound(table.entries, end, key, [](const DialogTextEntry& e, uint32_t v) {
    return (uint32_t(e.layoutId) << 16 | e.controlId) < v;
  });
  if (it == end || (uint32_t(it->layoutId) << 16 | it->controlId) != key) return {};
  return {it->text, it->length};
}

std::u16string_view FindDialogText(uint32_t layoutId, int32_t controlId) {
  return FindDialogTextIn(ProgramDialogTexts(), layoutId, controlId);
}
