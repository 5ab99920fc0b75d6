/*
 * Keeps a table's cells as one array in which row 0 holds column widths, column 0 row heights, row
 * 1 the headers and the later rows the values. Computing a plain table compares each object's
 * change stamp with the one noted in its header cell, then rewrites the last row or appends one;
 * an iterated table has its rows filled step by step through installed operations. Loading parses
 * a stored block and hands its cells to the initialiser, which takes them over. The scope object
 * at the end installs these functions for the class and later puts the earlier ones back.
 */
#include "calc/tables.h"

#include <QBrush>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/value_text.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/string_groups.h"
#include "foundation/text_encodings.h"
#include "kinds/loci/iterations.h"
#include "model/bounds_index.h"
#include "model/class_flatten.h"
#include "model/constraint_table.h"
#include "model/engine_defaults.h"
#include "model/genera.h"
#include "model/genus_table.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "render/box_content_ops.h"
#include "render/box_renderers.h"
#include "render/colour_utils.h"
#include "render/draw_port.h"
#include "render/drawing_metrics.h"
#include "render/object_opacity.h"
#include "render/primitives.h"
#include "render/print_layout.h"
#include "text/labels/object_names.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_references.h"
#include "text/objects/live_values.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_placement.h"
#include "text/objects/text_references.h"
#include "text/styles/styled_text.h"
#include "text/styles/text_format_ops.h"

namespace {

constexpr int kMiscGroup = 3;
constexpr int kStepNameItem = 22;  // "n"
constexpr int kEllipsisItem = 30;  // "…"
constexpr ResultCode kAlertNoMemory = 100;
constexpr int kTableCommandCategory = 1;
constexpr ResultCode kTableParseWarning = 9;
constexpr int32_t kPendingNone = -1;
// Creation modes of the sketch (Sketch::operationCode) tables look at.
constexpr int32_t kCreationWritingTool = 3;
constexpr int32_t kCreationApplyingTool = 5;
constexpr int32_t kCreationPasting = 6;
constexpr int32_t kCreationStyleFrozen = 2;

TablePart& Part(GObj* table) { return *TablePartOf(table); }

int32_t LineWidth() { return DrawingMetrics.TableLineWidth; }

int32_t ParentTotal(const GObj* object) {
  uint32_t count = 0;
  ListCount(object->parents, &count);
  return static_cast<int32_t>(count);
}

int32_t CreationMode() {
  const Sketch* sketch = CurrentSketch();
  return sketch ? sketch->operationCode : 0;
}

TextStyle StyleOf(const GObj* table) {
  TextStyle style{};
  std::memcpy(style.word, table->textStyle, sizeof style.word);
  return style;
}

void FreeCells(TableCell* cells, int64_t count) {
  if (!cells) return;
  for (int64_t i = 0; i < count; ++i) FreeMfsNode(cells[i].text);
  std::free(cells);
}

// Grows the cell array to hold rows; false when memory ran short (the table unchanged).
bool EnsureCapacity(TablePart& t, int32_t rows) {
  if (rows <= t.capacity) return true;
  if (t.columns <= 0) return false;
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(t.columns);
  const size_t bytes = count * sizeof(TableCell);
  void* block = t.cells;
  // EngineRealloc works on the local pointer, so a failure leaves t.cells and the capacity as they
  // were. Success may move the array, and references taken from TableCellAt before then no longer
  // hold.
  if (block ? !EngineRealloc(1, &block, bytes) : !(block = EngineAlloc(bytes, 0))) return false;
  auto* cells = static_cast<TableCell*>(block);
  // Only the new tail is cleared: going from 10 to 20 rows of 4 columns clears cells 40 to 79.
  // With no array yet the capacity is 0 and all of it is cleared. A null text is what marks an
  // empty cell elsewhere.
  const size_t held = static_cast<size_t>(t.capacity) * static_cast<size_t>(t.columns);
  std::memset(cells + held, 0, (count - held) * sizeof(TableCell));
  t.cells = cells;
  t.capacity = rows;
  return true;
}

// The largest cell width of rows 1 .. rows-1 in the column.
void RecomputeColumnWidth(GObj* table, int32_t column) {
  // A full rescan of the column. An empty cell still measures as its two margins, so a column
  // without texts keeps that width. Row 0 is left out, because the result goes there.
  TablePart& t = Part(table);
  int32_t widest = 0;
  for (int32_t r = 1; r < t.rows; ++r) {
    int32_t w = 0, h = 0;
    MeasureTableCell(table, TableCellAt(table, r, column).text, &w, &h);
    widest = std::max(widest, w);
  }
  TableCellAt(table, 0, column).size = static_cast<uint32_t>(widest);
}

// The largest cell height of columns 1 .. columns-1 in the row.
void RecomputeRowHeight(GObj* table, int32_t row) {
  TablePart& t = Part(table);
  int32_t tallest = 0;
  for (int32_t c = 1; c < t.columns; ++c) {
    int32_t w = 0, h = 0;
    MeasureTableCell(table, TableCellAt(table, row, c).text, &w, &h);
    tallest = std::max(tallest, h);
  }
  TableCellAt(table, row, 0).size = static_cast<uint32_t>(tallest);
}

void RestartEntryTimer(TablePart& t) {
  if (t.entryInterval == 0) {
    t.entryTimer = 0;
    return;
  }
  GetTimeStamp(&t.entryTimer);
  AddMilliseconds(&t.entryTimer, t.entryInterval);
}

// The bounds from the stored extent.
void BoundsFromExtent(GObj* table) {
  // Used when no size changed: the corner may have moved, so the far edges are set again from the
  // width and height that SetTableBounds left, capped because the edges are 16-bit.
  const TablePart& t = Part(table);
  Rect16& b = table->bounds;
  b.right = static_cast<int16_t>(std::min<int32_t>(b.left + t.width, kTableEdgeLimit));
  b.bottom = static_cast<int16_t>(std::min<int32_t>(b.top + t.height, kTableEdgeLimit));
}

// Adds a row with the entries to collect held at 0, counting the entry it makes; restarts the entry timer.
void AddCollectedRow(GObj* table) {
  TablePart& t = Part(table);
  const int32_t remembered = t.entriesToCollect;
  // AddTableRowCore recomputes the table, and ComputeTable would take a count above 0 with the
  // timer reached as a call for yet another row. Held at 0, the inner pass only fills this one.
  t.entriesToCollect = 0;
  AddTableRowCore(table);
  if (remembered > 0) t.entriesToCollect = remembered - 1;
  RestartEntryTimer(t);
}

void RemoveLastTableRow(GObj* table) {
  TablePart& t = Part(table);
  if (t.rows <= 0) return;
  // The count drops before the cells are cleared, so RecomputeColumnWidth no longer sees this row.
  // The capacity stays, and the emptied cells are ready for the next row added.
  const int32_t row = --t.rows;
  TableCellAt(table, row, 0).size = 0;
  for (int32_t c = 1; c < t.columns; ++c) {
    TableCell& cell = TableCellAt(table, row, c);
    if (!cell.text) continue;
    int32_t w = 0, h = 0;
    MeasureTableCell(table, cell.text, &w, &h);
    FreeMfsNode(cell.text);
    cell.text = nullptr;
    cell.size = 0;
    if (static_cast<uint32_t>(w) == TableCellAt(table, 0, c).size) RecomputeColumnWidth(table, c);
  }
}

bool IsGroupMember(const GObj* table) { return table->pendingGroup != kPendingNone; }

// The text of a string-group item of the miscellaneous group.
MfsNode* MiscText(int item) { return NewTextFromGroup(item, kMiscGroup); }

// A header name ending in the subscript 0 or 1 of an iterated label: "n" or "n+1".
MfsNode* StepSubscriptHeader(MfsNode* name) {
  // Takes over name and returns a node the caller owns: name itself, or a new text after freeing
  // it. The second child must be a text run of exactly one character, 0 giving "n" and 1 giving
  // "n+1". Any other name comes back as it was, as it does when the new text cannot be made.
  if (!name || !name->firstChild || !name->firstChild->nextSibling) return name;
  const MfsNode* second = name->firstChild->nextSibling;
  if (second->type != kMfsTextRun) return name;
  const auto* run = MfsPayload<MfsTextRunPayload>(second);
  if (run->length != 1 || !run->text || (run->text[0] != u'0' && run->text[0] != u'1')) return name;
  const bool next = run->text[0] == u'1';
  const std::u16string step = GroupString(kMiscGroup, kStepNameItem) + (next ? u"+1" : u"");
  MfsNode* text = NewTextNode(nullptr, step.data(), static_cast<int32_t>(step.size()));
  if (!text) return name;
  FreeMfsNode(name);
  return text;
}

bool HasTextInterface(const GObj* object) { return GObjClassOf(object->classIndex).GetTextRefInterface != nullptr; }

}  // namespace

// --- cells ---

TableCell& TableCellAt(GObj* table, int32_t row, int32_t column) {
  // Rows lie one after another: with 4 columns, row 2 and column 3 give cell 11. Callers make sure
  // that the cells exist and the indices are in range. The reference is good only until
  // EnsureCapacity moves the array.
  TablePart& t = Part(table);
  return t.cells[static_cast<size_t>(row) * static_cast<size_t>(t.columns) + static_cast<size_t>(column)];
}

void FreeStoredTable(StoredTable* stored) {
  if (!stored) return;
  FreeCells(stored->cells, int64_t{std::max(stored->rows, 0)} * std::max(stored->columns, 0));
  stored->cells = nullptr;
}

void MeasureTableCell(GObj* table, MfsNode* text, int32_t* width, int32_t* height) {
  const int32_t marginX = 2 * DrawingMetrics.TableCellMarginX;
  const int32_t marginY = 2 * DrawingMetrics.TableCellMarginY;
  if (!text) {
    *width = marginX;
    *height = marginY;
    return;
  }
  // Layout runs only for a text not marked clean. Whoever changes the style or the metrics must
  // mark the texts dirty first, as RemeasureTable does, or the old sizes come back.
  if (text->layoutState != kMfsClean) {
    DrawPort* port = AcquireSketchPort(nullptr);
    const TextStyle style = StyleOf(table);
    MfsDrawContext context = MakeMfsDrawContext(port, &style, 0, 0);
    LayoutMfsTree(text, &context);
    ReleaseSketchPort(port);
  }
  *width = text->width + marginX;
  *height = text->ascent + text->descent + marginY;
}

// Takes ownership of text, null for an empty cell, and frees the one it replaces. Returns 1 only
// when the column width or the row height changed. The bounds are left to the caller, which can
// set a whole row and then call SetTableBounds once.
int SetTableCell(GObj* table, int32_t row, int32_t column, MfsNode* text) {
  TableCell& cell = TableCellAt(table, row, column);
  int32_t newWidth = 0, newHeight = 0, oldWidth = 0, oldHeight = 0;
  MeasureTableCell(table, text, &newWidth, &newHeight);
  MeasureTableCell(table, cell.text, &oldWidth, &oldHeight);
  FreeMfsNode(cell.text);
  cell.text = text;
  int changed = 0;
  TableCell& columnCell = TableCellAt(table, 0, column);
  // With a column 60 wide, replacing a text of 60 by one of 40 rescans, since the width may
  // shrink; replacing 30 by 50 does not, since the result must still be 60.
  if (static_cast<uint32_t>(newWidth) > columnCell.size || static_cast<uint32_t>(oldWidth) == columnCell.size) {
    const uint32_t before = columnCell.size;
    RecomputeColumnWidth(table, column);
    if (columnCell.size != before) changed = 1;
  }
  TableCell& rowCell = TableCellAt(table, row, 0);
  if (static_cast<uint32_t>(newHeight) > rowCell.size || static_cast<uint32_t>(oldHeight) == rowCell.size) {
    const uint32_t before = rowCell.size;
    RecomputeRowHeight(table, row);
    if (rowCell.size != before) changed = 1;
  }
  return changed;
}

void SetTableBounds(GObj* table) {
  TablePart& t = Part(table);
  const int32_t l = LineWidth();
  Rect16& b = table->bounds;
  // Three line widths, then each column's width plus one line: with a line of 1 and columns of 50
  // and 30, the right edge is left + 3 + 51 + 31 = left + 85. DrawTable steps by the same sums, so
  // both must change together. The sum is 64-bit and capped only at the end.
  int64_t right = int64_t{b.left} + 3 * l;
  for (int32_t c = 1; c < t.columns; ++c) right += l + TableCellAt(table, 0, c).size;
  int64_t bottom = int64_t{b.top} + 3 * l;
  for (int32_t r = 1; r < t.rows; ++r) bottom += l + TableCellAt(table, r, 0).size;
  b.right = static_cast<int16_t>(std::min<int64_t>(right, kTableEdgeLimit));
  b.bottom = static_cast<int16_t>(std::min<int64_t>(bottom, kTableEdgeLimit));
  t.width = b.right - b.left;
  t.height = b.bottom - b.top;
  NoteBoundsChanged(table);
}

MfsNode* TableCellValueText(GObj* object) {
  // An undefined value shows as its interface shows it ("undefined").
  if (!object || !HasTextInterface(object)) return nullptr;
  return BuildObjectDisplay(object, 0, 0);
}

// Data column c shows parent c - 1. In an iterated table parent 0 is the rule, so column 1 is
// headed by the step letter instead of an object's name. Null when the parent is missing.
MfsNode* TableColumnHeaderText(GObj* table, int32_t column) {
  const bool iterated = table->constraintIndex == Method::kIterationTable;
  if (iterated && column == 1) return WrapInItalic(MiscText(kStepNameItem));
  GObj* object = ParentObjectAt(table, column - 1);
  if (!object) return nullptr;
  if (GenusIsA(object->genus, Genus::kLinkedText)) {
    GObj* only = nullptr;
    int found = 0;
    for (int32_t i = 0, n = ParentTotal(object); i < n; ++i) {
      GObj* p = ParentObjectAt(object, i);
      if (p && (GenusIsA(p->genus, Genus::kMeasurement) || GenusIsA(p->genus, Genus::kAnalyticMeasure))) {
        only = p;
        ++found;
      }
    }
    // A text with exactly one measured value among its parents is headed by that value's name;
    // with none or several, the text itself stays the source of the name.
    if (found == 1) object = only;
  }
  if (GenusIsA(object->genus, Genus::kAnalyticMeasure) && !GenusIsA(object->genus, Genus::kFunction)) {
    if (GObj* first = ParentObjectAt(object, 0)) object = first;
  }
  MfsNode* name = BuildObjectNameMfs(object, nullptr, -1, false);
  return iterated ? StepSubscriptHeader(name) : name;
}

int FillMissingTableHeaders(GObj* table) {
  TablePart& t = Part(table);
  if (t.capacity < 2) return 0;
  int changed = 0;
  const int32_t saved = t.rows;
  // Headers can be filled while the table still reports fewer than two rows. The count is raised
  // meanwhile, because RecomputeColumnWidth looks only at rows below it and would miss the header.
  t.rows = std::max(t.rows, 2);
  for (int32_t c = 1; c < t.columns; ++c) {
    if (TableCellAt(table, 1, c).text) continue;
    if (MfsNode* header = TableColumnHeaderText(table, c)) {
      // The size field of a header cell is not a size but the stamp ComputeTable compares, so
      // filling in a text has to leave it as it was.
      const uint32_t stamp = TableCellAt(table, 1, c).size;
      changed |= SetTableCell(table, 1, c, header);
      TableCellAt(table, 1, c).size = stamp;
    }
  }
  t.rows = saved;
  return changed;
}

// For a change of style or metrics, when the stored sizes are out of date. The texts are all
// marked first, because MeasureTableCell would otherwise return the old layout.
void RemeasureTable(GObj* table) {
  TablePart& t = Part(table);
  if (!t.cells) return;
  for (int32_t r = 1; r < t.rows; ++r)
    for (int32_t c = 1; c < t.columns; ++c)
      if (MfsNode* text = TableCellAt(table, r, c).text) MarkMfsSubtreeDirty(text);
  for (int32_t r = 1; r < t.rows; ++r) RecomputeRowHeight(table, r);
  for (int32_t c = 1; c < t.columns; ++c) RecomputeColumnWidth(table, c);
  SetTableBounds(table);
}

// --- compute ---

void ComputeTable(GObj* table, const GObjHandle*) {
  // Fills missing headers and makes the first value row; after that it either rewrites the last
  // row in place (tracking) or adds a row once a value has changed and the timer is reached
  // (collecting). Adding a row recomputes the table, so this function is entered again before the
  // outer call ends.
  TablePart& t = Part(table);
  if (!t.cells) return;
  const bool collecting = t.entriesToCollect > 0 && TimeStampReached(t.entryTimer);
  table->defined = 1;
  int mode = 0;
  // A table reported as hidden skips the work, unless entries are still to be collected, which
  // goes on unseen.
  if (QueryHiddenDrawing(table, &mode) && t.entriesToCollect == 0) return;
  int changed = FillMissingTableHeaders(table);
  if (t.rows < 3) {
    AddCollectedRow(table);
    changed = 1;
  } else if (t.tracking || collecting) {
    for (int32_t c = 1; c < t.columns; ++c) {
      GObj* object = ParentObjectAt(table, c - 1);
      if (!object) continue;
      TableCell& header = TableCellAt(table, 1, c);
      const bool empty = TableCellAt(table, t.rows - 1, c).text == nullptr;
      // An unchanged stamp means that the text shown still holds. A cell of a row just added has
      // no text and is filled whatever the stamp says.
      if (header.size == object->changeStamp && !empty) continue;
      if (collecting) {
        // One changed value is enough: the new row takes a value for every column, so the search
        // stops. The array may have moved as well, so header must not be used after this.
        AddCollectedRow(table);
        changed = 1;
        break;
      }
      header.size = object->changeStamp;
      changed |= SetTableCell(table, t.rows - 1, c, TableCellValueText(object));
    }
  }
  if (changed) {
    SetTableBounds(table);
  } else {
    BoundsFromExtent(table);
  }
}

void ComputeIteratedTable(GObj* table, const GObjHandle*) {
  TablePart& t = Part(table);
  if (t.rows <= 2 || !t.cells) {
    table->defined = 0;
    return;
  }
  table->defined = 1;
  FillMissingTableHeaders(table);
  SetTableBounds(table);
}

// --- rows ---

int AddTableRowCore(GObj* table) {
  TablePart& t = Part(table);
  // The capacity grows by a block of rows at a time. When that fails the row count is still
  // untouched.
  if (t.rows >= t.capacity && !EnsureCapacity(t, t.capacity + kTableRowGrowth)) return 0;
  ++t.rows;
  const int32_t tracking = t.tracking;
  // Recomputing fills the last row only while the table tracks. Forcing the flag for the moment
  // gets the new row its values in other tables too, since its empty cells count as changed. In a
  // tracking table the former last row stays behind as a fixed entry.
  t.tracking = 1;
  RecomputeAndInvalidate(table);
  t.tracking = tracking;
  return 1;
}

int AddTableRow(GObj* table) {
  // RemoveTableRow needs 4 rows, so going from 3 to 4 changes which commands apply.
  if (Part(table).rows <= 3) InteractionServices().MarkCommandsDirty(kTableCommandCategory);
  if (AddTableRowCore(table)) return 1;
  ShowAlert(kAlertNoMemory, 0);
  return 0;
}

int RemoveTableRow(GObj* table) {
  TablePart& t = Part(table);
  // One value row always stays: 4 rows are the size row, the header and two value rows.
  if (t.rows < 4) return 0;
  InvalidateObject(table);
  if (t.tracking) {
    // While tracking, the last row follows the current values, so the entry to remove is the one
    // before it. Both go and one empty row is opened again: 6 rows fall to 4 and rise to 5, and
    // the recompute below fills the new last row.
    RemoveLastTableRow(table);
    RemoveLastTableRow(table);
    ++t.rows;
  } else {
    RemoveLastTableRow(table);
  }
  const int32_t held = t.entriesToCollect;
  // Held at 0 as in AddCollectedRow, or the recompute could add an entry back. The timer starts
  // afresh afterwards, so the next entry waits a full interval.
  t.entriesToCollect = 0;
  if (t.tracking) {
    RecomputeAndInvalidate(table);
  } else {
    SetTableBounds(table);
  }
  t.entriesToCollect = held;
  if (held) RestartEntryTimer(t);
  if (t.rows < 4) InteractionServices().MarkCommandsDirty(kTableCommandCategory);
  return 1;
}

void RemoveAllTableRows(GObj* table) {
  while (RemoveTableRow(table)) {
  }
  TablePart& t = Part(table);
  // The loop leaves one value row. In a tracking table that is the current one and it stays;
  // otherwise it is an old entry, so it goes too, and the recompute makes a first row from the
  // present values.
  if (t.tracking || t.rows < 3) return;
  InvalidateObject(table);
  RemoveLastTableRow(table);
  const int32_t held = t.entriesToCollect;
  t.entriesToCollect = 0;
  RecomputeAndInvalidate(table);
  t.entriesToCollect = held;
}

void SetTableEntryCollection(GObj* table, int32_t count, int32_t interval) {
  TablePart& t = Part(table);
  t.entriesToCollect = std::max(count, 0);
  t.entryInterval = std::max(interval, 0);
  RestartEntryTimer(t);
}

void SetTableTracking(GObj* table, int flag) {
  TablePart& t = Part(table);
  const int32_t value = flag ? 1 : 0;
  if (t.tracking == value) return;
  t.tracking = value;
  if (!IsGroupMember(table)) RecomputeAndInvalidate(table);
}

int IsDataTable(const GObj* table) {
  return table && table->classIndex == ObjClass::kTable && table->constraintIndex == Method::kTable ? 1 : 0;
}

int TableCountWords(const GObj* table, int32_t* pairCount, int32_t* rowCount) {
  const TablePart& t = *TablePartOf(table);
  *pairCount = std::max(t.columns - 1, 0);
  *rowCount = t.rows;
  return 1;
}

// --- iterated tables ---

int SetIteratedTableRowCount(GObj* table, int32_t steps) {
  TablePart& t = Part(table);
  // Two rows more than the steps, for the sizes and the headers: 5 steps make 7 rows. The sum is
  // 64-bit, so a large count reaches the cap without wrapping.
  const int32_t rows = static_cast<int32_t>(std::min<int64_t>(int64_t{steps} + 2, kIteratedTableRowLimit));
  if (!EnsureCapacity(t, rows)) return 0;
  while (t.rows > 2) RemoveLastTableRow(table);
  // The value rows were emptied above, so the new ones start blank and FillIteratedTableRow sets
  // them. iterationRows keeps the uncapped count, by which that function knows the last step.
  t.rows = std::max(rows, 2);
  t.iterationRows = steps;
  return 1;
}

void FillIteratedTableRow(GObj* table, int32_t step, int32_t number) {
  TablePart& t = Part(table);
  int64_t row = int64_t{step} + 2;
  int changed = 0;
  // When the steps outnumber the rows, the last row shows the final step and the one before it an
  // ellipsis. With a limit of 10, steps 0 to 7 would go to rows 2 to 9, step 8 would turn row 8
  // into "…", later steps would change nothing, and the last would overwrite row 9.
  if (row >= kIteratedTableRowLimit) {
    if (row == kIteratedTableRowLimit && t.rows >= kIteratedTableRowLimit - 1) {
      for (int32_t c = 1; c < t.columns; ++c)
        changed |= SetTableCell(table, kIteratedTableRowLimit - 2, c, MiscText(kEllipsisItem));
    }
    if (step != t.iterationRows - 1) {
      if (changed) {
        InvalidateObject(table);
        SetTableBounds(table);
      }
      return;
    }
    row = kIteratedTableRowLimit - 1;
  }
  if (row >= t.rows || !t.cells) return;
  const auto r = static_cast<int32_t>(row);
  if (t.columns > 1) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%i", number);
    changed |= SetTableCell(table, r, 1, NewTextNodeA(nullptr, text, length));
  }
  // Column 1 is the step number and parent 0 the rule, so the values start at column 2 with parent
  // 1.
  for (int32_t c = 2; c < t.columns; ++c)
    changed |= SetTableCell(table, r, c, TableCellValueText(ParentObjectAt(table, c - 1)));
  if (changed) {
    InvalidateObject(table);
    SetTableBounds(table);
  }
}

int IsMeasuredValueObject(const GObj* object) {
  if (!object || !HasTextInterface(object)) return 0;
  const GenusIndex g = object->genus;
  return GenusIsA(g, Genus::kMeasurement) || GenusIsA(g, Genus::kAnalyticMeasure) || GenusIsA(g, Genus::kLinkedText)
             ? 1
             : 0;
}

// --- life ---

int InitTableData(GObj* table, void* record) {
  // Sets up a new table, from the stored form when there is one. With no table the call only
  // releases the record. Returns 0 when memory is short or the stored shape does not fit the
  // parents; in the second case the stored cells have been freed already.
  auto* stored = static_cast<StoredTable*>(record);
  if (!table) {
    FreeStoredTable(stored);
    return 1;
  }
  TablePart& t = Part(table);
  // Cells held before are forgotten, not freed, so FreeTableData must run first on a table in use.
  std::memset(&t, 0, sizeof t);
  t.columns = ParentTotal(table) + 1;
  const bool iterated = table->constraintIndex == Method::kIterationTable;
  if (iterated) {
    const GObj* rule = ParentObjectAt(table, 0);
    uint32_t f = 0;
    if (rule && rule->classIndex == ObjClass::kIterationRule) {
      const IterationRule& r = IterationRuleOf(rule);
      f = SumOfPowers(r.mapCount, r.depth);
    }
    // The sum plus 1 gives the steps, and two more rows hold sizes and headers: a sum of 4 makes 5
    // steps in 7 rows. The test comes before the addition, which keeps it from overflowing.
    const int32_t capacity = f >= kIteratedTableRowLimit - 2 ? kIteratedTableRowLimit : static_cast<int32_t>(f) + 3;
    if (!EnsureCapacity(t, capacity)) return 0;
    t.rows = 2;
    t.iterationRows = static_cast<int32_t>(std::min<uint64_t>(uint64_t{f} + 1, INT32_MAX));
  } else if (stored) {
    if (stored->columns != t.columns || stored->rows < 2) {
      FreeStoredTable(stored);
      return 0;
    }
    t.rows = t.capacity = stored->rows;
    t.cells = stored->cells;
    // The table owns the array now; clearing the pointer keeps FreeStoredTable from freeing it a
    // second time.
    stored->cells = nullptr;
    const int32_t mode = CreationMode();
    if (mode == kCreationApplyingTool || mode == kCreationPasting) {
      // A table pasted or made by a tool can have parents with other names, so the stored headers
      // are dropped and FillMissingTableHeaders builds them from the actual parents at the next
      // compute.
      for (int32_t c = 1; c < t.columns; ++c) {
        TableCell& header = TableCellAt(table, 1, c);
        FreeMfsNode(header.text);
        header = {};
      }
    }
  } else {
    if (!EnsureCapacity(t, kTableRowGrowth)) return 0;
    t.rows = 2;
  }
  t.entriesToCollect = 0;
  t.entryInterval = 1000;
  if (!stored || iterated) {
    const Point16 place = PlaceNewTextObject(ObjClass::kTable);
    table->bounds = {place.x, place.y, place.x, place.y};
    t.tracking = table->constraintIndex == Method::kTable ? 1 : 0;
  } else {
    if (CreationMode() == kCreationApplyingTool) {
      const Point16 place = PlaceNewTextObject(ObjClass::kTable);
      table->bounds = {place.x, place.y, place.x, place.y};
    } else {
      table->bounds = {stored->left, stored->top, stored->left, stored->top};
    }
    t.tracking = stored->tracking ? 1 : 0;
    // The stored texts give the row heights and column widths.
    RemeasureTable(table);
  }
  return 1;
}

void FreeTableData(GObj* table) {
  TablePart& t = Part(table);
  FreeCells(t.cells, int64_t{t.capacity} * t.columns);
  t.cells = nullptr;
  t.rows = t.capacity = 0;
}

// --- drawing ---

void DrawTable(const Rect16* clip, GObj* table, DrawPort* port, float opacity) {
  TablePart& t = Part(table);
  if (!port || !t.cells) return;
  const int32_t l = LineWidth();
  const Rect16 b = table->bounds;
  const TextStyle style = StyleOf(table);
  PortModeSwitch graphics(port, kPortModeGraphics);
  MfsDrawContext context = MakeMfsDrawContext(port, &style, 0, 0);
  context.text.Opacity = opacity;
  Colorref background = 0xFFFFFF;
  if (!CurrentSketchBackgroundColour(&background)) background = port->BackgroundColour;
  FillRectInColour(b, &context.text, background & 0xFFFFFF);

  // The last row of a tracking table is drawn at half opacity, which sets it apart from the fixed
  // entries, but only with at least two value rows; a single one is drawn in full.
  const bool liveRow = table->constraintIndex == Method::kTable && t.tracking && t.rows - 1 >= 3;
  int32_t y = b.top + 2 * l;
  for (int32_t r = 1; r < t.rows; ++r) {
    if (clip && y > clip->bottom) break;
    const int32_t rowHeight = static_cast<int32_t>(TableCellAt(table, r, 0).size);
    context.text.Opacity = liveRow && r == t.rows - 1 ? opacity / 2 : opacity;
    int32_t x = b.left + 2 * l;
    for (int32_t c = 1; c < t.columns; ++c) {
      const int32_t columnWidth = static_cast<int32_t>(TableCellAt(table, 0, c).size);
      if (MfsNode* text = TableCellAt(table, r, c).text) {
        int32_t w = 0, h = 0;
        MeasureTableCell(table, text, &w, &h);
        // The measured width includes both margins. In a column of 60, a cell of 40 with margins
        // of 4 is moved in by 10 and then by 4, so its text starts at x + 14 and is centred.
        context.text.X = SaturateMfsPosition(int64_t{x} + (columnWidth - w) / 2 + DrawingMetrics.TableCellMarginX);
        context.text.Y =
            SaturateMfsPosition(int64_t{y} + (rowHeight - h) / 2 + DrawingMetrics.TableCellMarginY + text->ascent);
        DrawMfsTree(text, &context, clip);
      }
      x += columnWidth + l;
    }
    y += rowHeight + l;
  }

  // Each line is the band of pixels it covers: from (x0, y0) to (x1, y1), L pixels wide to the right of a
  // vertical line and below a horizontal one, both ends included.
  const QBrush frame(ArgbToQColor(ColourWithAlpha(table->colour & 0xFFFFFF, opacity)));
  const QBrush faint(ArgbToQColor(ColourWithAlpha(table->colour & 0xFFFFFF, opacity / 2)));
  auto line = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, const QBrush& brush) {
    FillRectInBox(port, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + l, std::max(y0, y1) + l, brush);
  };
  const int32_t left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  // The four sides meet without overlapping: each starts or ends one line width short where
  // another paints the corner. At less than full opacity, a corner painted twice would show
  // darker.
  line(left, top, right - l, top, frame);
  line(right - l, top + l, right - l, bottom - l, frame);
  line(left, bottom - l, right - 2 * l, bottom - l, frame);
  line(left, top + l, left, bottom - 2 * l, frame);
  line(right, top + 1, right, bottom, faint);
  line(left + l, bottom, right - l, bottom, faint);
  int32_t gx = left + 2 * l;
  // Separators stand between columns only, as the frame closes the last one: 3 data columns get 2
  // lines.
  for (int32_t c = 1; c + 1 < t.columns; ++c) {
    gx += static_cast<int32_t>(TableCellAt(table, 0, c).size) + l;
    line(gx, top + l, gx, bottom - 2 * l, faint);
  }
  int32_t gy = top + 2 * l;
  for (int32_t r = 1; r + 1 < t.rows; ++r) {
    gy += static_cast<int32_t>(TableCellAt(table, r, 0).size) + l;
    if (clip && gy > clip->bottom) break;
    line(left + l, gy, right - 2 * l, gy, faint);
  }
}

void DrawTableScaled(DrawPort* port, GObj* table, const PrintScaleRecord*) {
  DrawOp draw = GObjClassOf(table->classIndex).Draw;
  if (!draw) return;
  // The table takes on device coordinates for one drawing and then gets its own back. The saved
  // bounds return before the second measuring, because RemeasureTable builds the far edges from
  // the left and top it finds.
  const Rect16 saved = table->bounds;
  const Point16 origin = PrintOrigin();
  const double scale = PrintScale();
  auto device = [&](int16_t value, int16_t offset) {
    return static_cast<int16_t>(std::clamp<double>(std::floor((offset + value) * scale), -30000, 30000));
  };
  table->bounds = {device(saved.left, origin.x), device(saved.top, origin.y), device(saved.right, origin.x),
                   device(saved.bottom, origin.y)};
  RemeasureTable(table);
  draw(port, table);
  table->bounds = saved;
  RemeasureTable(table);
}

// --- the text-format interface ---

namespace {

const TextStyle* TableStyleBlock(const GObj* table) { return reinterpret_cast<const TextStyle*>(table->textStyle); }

void ApplyTableTextStyle(GObj* table, const TextStyle* style) {
  if (!style) return;
  std::memcpy(table->textStyle, style->word, sizeof table->textStyle);
  InvalidateObject(table);
  RemeasureTable(table);
  InvalidateObject(table);
}

int AcceptsTableStyleChange(GObj* table, int kind) {
  const int32_t mode = CreationMode();
  return !IsGroupMember(table) && mode != kCreationStyleFrozen && mode != kCreationWritingTool &&
                 (kind == 1 || kind == 2)
             ? 1
             : 0;
}

void RefreshTableHeaders(GObj* table) {
  TablePart& t = Part(table);
  const int32_t mode = CreationMode();
  if (IsGroupMember(table) || mode == kCreationStyleFrozen || mode == kCreationWritingTool || t.capacity < 2) return;
  // Removes the header texts so that the compute finds them missing and builds them from the
  // present names. The stamps in the same cells stay, so the values do not count as changed.
  for (int32_t c = 1; c < t.columns; ++c) {
    TableCell& header = TableCellAt(table, 1, c);
    FreeMfsNode(header.text);
    header.text = nullptr;
  }
  const int32_t held = t.entriesToCollect;
  t.entriesToCollect = 0;
  RecomputeAndInvalidate(table);
  t.entriesToCollect = held;
}

constexpr TextFormatOps kTableTextFormat = {TableStyleBlock, nullptr, ApplyTableTextStyle, AcceptsTableStyleChange,
                                            RefreshTableHeaders};

}  // namespace

const TextFormatOps* TableTextFormatOps() { return &kTableTextFormat; }

// --- the stored form ---

namespace {

// The cells are stored as a stream of bytes in which '0' stands for an empty cell, so UTF-16, with
// its two-byte units, is replaced by a byte encoding.
EncodingIndex StoredEncoding(const FlattenContext* context) {
  const auto encoding = static_cast<EncodingIndex>(context->settings.encodingIndex);
  return encoding == kEncodingUtf16 ? kEncodingWindowsLatin : encoding;
}

uint32_t Padded(uint32_t bytes) { return (bytes + 3u) & ~3u; }

// The rows and columns written for a table: only plain tables keep cells, and at most the header rows while
// a custom tool is written.
void StoredShape(const GObj* table, int32_t* rows, int32_t* columns) {
  const TablePart& t = *TablePartOf(table);
  *rows = *columns = 0;
  if (table->constraintIndex != Method::kTable || !t.cells) return;
  *rows = CreationMode() == kCreationWritingTool ? std::min(t.rows, 2) : t.rows;
  *columns = t.columns;
}

// The stored cells of a table, each its markup or "0".
std::string StoredCells(GObj* table, EncodingIndex encoding) {
  // Row 0 and column 0 are written like the rest, but the sizes they hold are not; RemeasureTable
  // works those out after loading. Sizing and writing a record both go through this text, so the
  // announced length matches what is written.
  int32_t rows = 0, columns = 0;
  StoredShape(table, &rows, &columns);
  std::string bytes;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const MfsNode* text = TableCellAt(table, r, c).text;
      MfsWriteOptions options{nullptr, nullptr, 0, encoding};
      const int32_t count = text ? WriteMfs(text, nullptr, &options) : 0;
      if (count <= 0) {
        bytes.push_back('0');
        continue;
      }
      const size_t at = bytes.size();
      bytes.resize(at + static_cast<size_t>(count));
      WriteMfs(text, bytes.data() + at, &options);
    }
  }
  return bytes;
}

void PutI16(uint8_t* at, int16_t v) {
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}
void PutW16(uint8_t* at, uint32_t v) { PutI16(at, static_cast<int16_t>(v & 0xFFFF)); }
void PutW32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}
uint32_t GetW16(const uint8_t* at) { return at[0] | (uint32_t{at[1]} << 8); }
uint32_t GetW32(const uint8_t* at) { return GetW16(at) | (GetW16(at + 2) << 16); }

// Reads the cells of a stored block; 39 past its end, 100 for memory.
ResultCode ParseStoredCells(const uint8_t* cursor, uint32_t bytes, EncodingIndex encoding, StoredTable* out) {
  const int64_t count = int64_t{out->rows} * out->columns;
  // Each cell takes one byte at least: more cells than bytes are damage, found before anything is allocated.
  if (count > bytes) return kFlattenRecordDamaged;
  out->cells = count
                   ? static_cast<TableCell*>(EngineAlloc(static_cast<size_t>(count) * sizeof(TableCell), AllocZeroFill))
                   : nullptr;
  // When a large table does not fit in memory, the first two rows alone are tried. The second call
  // has 2 rows, so it goes no deeper, and the cells it leaves unread are reported as a long
  // record.
  if (count && !out->cells) {
    if (out->rows < 3) return kResultOutOfMemory;
    out->rows = 2;
    return ParseStoredCells(cursor, bytes, encoding, out);
  }
  ResultCode result = kResultOk;
  uint32_t at = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (at >= bytes) return kFlattenRecordDamaged;
    // An empty cell takes this one byte. Markup is parsed up to its own end, and used says where
    // the next cell starts.
    if (cursor[at] == '0') {
      ++at;
      continue;
    }
    MfsParseOptions options{nullptr, nullptr, encoding, 0, 0};
    int32_t used = 0;
    MfsNode* tree = nullptr;
    const ResultCode parsed = ParseMfsCounted(&options, &tree, cursor + at, static_cast<int32_t>(bytes - at), &used);
    // Trees read so far stay in out->cells on a failure, and ParseStoredTable frees them.
    if (parsed == kMfsParseNoMemory) return kResultOutOfMemory;
    if (parsed == kMfsParseSyntaxError || used <= 0) return kFlattenRecordDamaged;
    if (parsed == kMfsParseWarning) result = std::max(result, kTableParseWarning);
    out->cells[i].text = tree;
    at += static_cast<uint32_t>(used);
  }
  // Up to 3 bytes of padding are expected; more left over is noted but does not fail the load.
  if (Padded(at) < bytes) result = std::max(result, kResultRecordLong);
  return result;
}

// The whole stored block: head, fixed fields and cells; 39 when it is not one.
ResultCode ParseStoredTable(const uint8_t* data, uint32_t size, EncodingIndex encoding, StoredTable* out,
                            uint32_t* used) {
  *out = {};
  *used = 0;
  if (size < kTableRecordHeadSize || GetW32(data) != kTableRecordTag) return kFlattenRecordDamaged;
  const uint32_t total = GetW32(data + 4);
  const uint32_t headSize = GetW32(data + 8);
  // The total counts the head too, so it can be neither below the head's size nor beyond the data.
  // This keeps the subtraction for the cell bytes from going under 0.
  if (total < kTableRecordHeadSize || total > size || headSize < 16) return kFlattenRecordDamaged;
  out->left = static_cast<int16_t>(GetW16(data + 12));
  out->top = static_cast<int16_t>(GetW16(data + 14));
  out->rows = static_cast<int32_t>(GetW16(data + 16));
  out->columns = static_cast<int32_t>(GetW16(data + 18));
  out->tracking = GetW16(data + 20) ? 1 : 0;
  ResultCode result = ParseStoredCells(data + kTableRecordHeadSize, total - kTableRecordHeadSize, encoding, out);
  if (IsFailure(result)) {
    FreeStoredTable(out);
    return result;
  }
  if (headSize > 16 || total < size) result = std::max(result, kResultRecordLong);
  *used = total;
  return result;
}

}  // namespace

ResultCode FlattenTableData(FlattenContext* context) {
  // Each side is an object or a run of bytes. The size mode adds up what a transfer will take; the
  // transfer writes an object's record, reads a record into an object, or copies a record from
  // bytes to bytes. Other combinations are refused. A transfer moves the cursor on by the record's
  // whole length.
  FlattenSide& source = context->source;
  FlattenSide& target = context->target;
  const bool fromObject = source.kind == kFlattenSideObject;
  const bool toObject = target.kind == kFlattenSideObject;
  const EncodingIndex encoding = StoredEncoding(context);
  if (context->mode == kFlattenSize) {
    if (fromObject && source.object) {
      target.size += kTableRecordHeadSize + Padded(static_cast<uint32_t>(StoredCells(source.object, encoding).size()));
      return kResultOk;
    }
    if (!fromObject && source.cursor) {
      const uint32_t left = FlattenBytesLeft(source);
      if (left < 12) return kFlattenRecordDamaged;
      const uint32_t total = GetW32(source.cursor + 4);
      if (total < kTableRecordHeadSize || total > left) return kFlattenRecordDamaged;
      target.size += total;
      return kResultOk;
    }
    return kFlattenMessageRefused;
  }
  if (context->mode != kFlattenTransfer) return kFlattenMessageRefused;
  if (fromObject && !toObject && source.object && target.cursor) {
    GObj* table = source.object;
    const std::string cells = StoredCells(table, encoding);
    const uint32_t total = kTableRecordHeadSize + Padded(static_cast<uint32_t>(cells.size()));
    if (FlattenBytesLeft(target) < total) return kFlattenRecordDamaged;
    int32_t rows = 0, columns = 0;
    StoredShape(table, &rows, &columns);
    uint8_t* out = target.cursor;
    std::memset(out, 0, total);
    PutW32(out, kTableRecordTag);
    PutW32(out + 4, total);
    PutW32(out + 8, 16);
    PutI16(out + 12, table->bounds.left);
    PutI16(out + 14, table->bounds.top);
    PutW16(out + 16, static_cast<uint32_t>(rows));
    PutW16(out + 18, static_cast<uint32_t>(columns));
    PutW16(out + 20, TablePartOf(table)->tracking ? 1 : 0);
    if (!cells.empty()) std::memcpy(out + kTableRecordHeadSize, cells.data(), cells.size());
    AdvanceRecordSide(context, &target, total);
    return kResultOk;
  }
  if (!fromObject && toObject && source.cursor && target.object) {
    GObj* table = target.object;
    StoredTable stored{};
    uint32_t used = 0;
    ResultCode result = ParseStoredTable(source.cursor, FlattenBytesLeft(source), encoding, &stored, &used);
    if (IsFailure(result)) return result;
    if (table->constraintIndex == Method::kTable && stored.rows >= 2) {
      FreeTableData(table);
      if (!InitTableData(table, &stored)) {
        // A block whose columns do not match the parents is dropped: the table starts anew.
        if (!InitTableData(table, nullptr)) return kResultOutOfMemory;
        result = std::max(result, kResultRecordLong);
      }
    } else {
      FreeStoredTable(&stored);
    }
    AdvanceRecordSide(context, &source, used);
    return result;
  }
  // Copied byte for byte without reading the cells; only the lengths are checked.
  if (!fromObject && !toObject && source.cursor && target.cursor) {
    const uint32_t left = FlattenBytesLeft(source);
    if (left < 12) return kFlattenRecordDamaged;
    const uint32_t total = GetW32(source.cursor + 4);
    const uint32_t headSize = GetW32(source.cursor + 8);
    if (total < kTableRecordHeadSize || total > left || headSize < 16) return kFlattenRecordDamaged;
    if (FlattenBytesLeft(target) < total) return kFlattenRecordDamaged;
    std::memcpy(target.cursor, source.cursor, total);
    AdvanceRecordSide(context, &source, total);
    AdvanceRecordSide(context, &target, total);
    return headSize > 16 ? kResultRecordLong : kResultOk;
  }
  return kFlattenMessageRefused;
}

// --- the older edition ---

namespace {

constexpr ResultCode kOlderTableDamaged = kResultUnrecognisedObject;
constexpr uint32_t kOlderColumnLimit = 20;
constexpr uint32_t kOlderRowLimit = 50;

// With swapped set the high byte comes first: the bytes 12 34 give 0x1234, otherwise 0x3412.
uint32_t Word16(const uint8_t* at, bool swapped) { return swapped ? (uint32_t{at[0]} << 8) | at[1] : GetW16(at); }
uint32_t Word32(const uint8_t* at, bool swapped) {
  return swapped ? (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3] : GetW32(at);
}

}  // namespace

ResultCode ReadOlderFormatTable(const uint8_t* data, uint32_t size, int byteSwapped, StoredTable* stored,
                                uint32_t* used) {
  *stored = {};
  *used = 0;
  const bool swapped = byteSwapped != 0;
  if (!data || size < 4) return kOlderTableDamaged;
  const uint32_t length = Word32(data, swapped);
  // size - 4 cannot wrap after the test above. At least 17 bytes are needed because the field read
  // at offset 13 is 4 bytes long.
  if (length > kOlderTableBlockLimit || length > size - 4 || length < 17) return kOlderTableDamaged;
  const uint8_t* block = data + 4;
  const uint32_t columnRecords = Word16(block + 4, swapped);
  const uint32_t valueRows = Word16(block + 6, swapped);
  if (columnRecords < 1 || columnRecords > kOlderColumnLimit || valueRows < 1 || valueRows > kOlderRowLimit)
    return kOlderTableDamaged;
  // Where the column and value records lie: inside the block, or in a second block after it.
  const uint8_t* records = nullptr;
  uint32_t recordBytes = 0;
  uint32_t consumed = 4 + length;
  const uint32_t recordSize = swapped ? 6 : 5;
  if (swapped) {
    const uint64_t start = 10 + uint64_t{32} * columnRecords;
    if (start > length) return kOlderTableDamaged;
    records = block + start;
    recordBytes = length - static_cast<uint32_t>(start);
  } else {
    const uint32_t second = Word32(block + 13, false);
    if (second > kOlderTableBlockLimit || second > size - consumed) return kOlderTableDamaged;
    records = data + consumed;
    recordBytes = second;
    consumed += second;
  }
  // One record per column and then one per value: 3 columns and 4 rows make 15 records, 75 bytes
  // at 5 each. Checking the sum once covers the record reads below.
  const uint64_t needed = (uint64_t{columnRecords} + uint64_t{columnRecords} * valueRows) * recordSize;
  if (needed > recordBytes) return kOlderTableDamaged;
  uint32_t largest = 0;
  bool inOrder = true;
  for (uint32_t i = 0; i < columnRecords; ++i) {
    const uint8_t* record = records + i * recordSize;
    const uint32_t index = Word16(record, swapped);
    if (index < 1 || index > columnRecords) return kOlderTableDamaged;
    if (index != i + 1) inOrder = false;
    largest = std::max(largest, index);
  }
  const int32_t columns = static_cast<int32_t>(largest) + 1;
  // Columns listed as 1, 2, 3 keep their values as fixed rows after the size row and the header.
  // In another order the values are left unread, and the table gets one blank value row with
  // tracking on, which the compute fills from the parents.
  const int32_t rows = inOrder ? static_cast<int32_t>(valueRows) + 2 : 3;
  stored->columns = columns;
  stored->rows = rows;
  stored->tracking = inOrder ? 0 : 1;
  stored->cells = static_cast<TableCell*>(
      EngineAlloc(static_cast<size_t>(rows) * static_cast<size_t>(columns) * sizeof(TableCell), AllocZeroFill));
  if (!stored->cells) return kResultOutOfMemory;
  if (inOrder) {
    const uint8_t* values = records + columnRecords * recordSize;
    for (uint32_t r = 0; r < valueRows; ++r) {
      for (uint32_t c = 0; c < columnRecords; ++c) {
        const uint32_t bits = Word32(values + (r * columnRecords + c) * recordSize, swapped);
        float value = 0;
        // The bits are put together as an integer first, so the byte order is settled before they
        // become a float. The rest of the record is not read.
        std::memcpy(&value, &bits, sizeof value);
        char16_t text[30];
        FormatNumber(text, value, 30, 1);
        MfsNode* node = NewTextNode(nullptr, text, static_cast<int32_t>(std::char_traits<char16_t>::length(text)));
        if (!node) {
          FreeStoredTable(stored);
          return kResultOutOfMemory;
        }
        // Two rows down for sizes and headers and one column in: the first value of the first
        // column lands in row 2, column 1. The headers stay empty for FillMissingTableHeaders.
        stored->cells[static_cast<size_t>(r + 2) * columns + c + 1].text = node;
      }
    }
  }
  *used = consumed;
  return kResultOk;
}

// --- the class row and its installation ---

GObjClass TableClassOps() {
  GObjClass ops{};
  ops.ObjectSize = kTableObjectSize;
  ops.Draw = DrawTableObject;
  ops.DrawSelected = DrawTableObjectSelected;
  ops.DrawScaled = DrawTableScaled;
  ops.RemeasureText = RemeasureTable;
  ops.InitData = InitTableData;
  ops.FreeData = FreeTableData;
  ops.FlattenData = FlattenTableData;
  ops.TextFormatInterface = TableTextFormatOps();
  ops.CountWords = TableCountWords;
  return ops;
}

struct TablesScope::Saved {
  GObjClassRowInstaller row{ObjClass::kTable, MergeGObjClassOps(GObjClassOf(ObjClass::kTable), TableClassOps())};
  BoxContentOpsInstaller content{[] {
    // Starts from the operations installed now and replaces DrawTable only, so the others stay.
    BoxContentOps ops = InstalledBoxContentOps();
    ops.DrawTable = DrawTable;
    return ops;
  }()};
  IterationTableOpsInstaller iterations{
      IterationTableOps{SetIteratedTableRowCount, FillIteratedTableRow, IsMeasuredValueObject}};
  TextKindHandlerOp previousHandler = RegisterTextKindHandler(TextKind::kTable, RemeasureTable);
  struct Method {
    ConstraintIndex index;
    ConstraintComputeOp compute;
    ConstraintFlattenOp flattenExtra;
  };
  std::vector<Method> methods;
};

TablesScope::TablesScope() : saved_(std::make_unique<Saved>()) {
  const std::pair<ConstraintIndex, ConstraintComputeOp> computes[] = {{Method::kTable, ComputeTable},
                                                                      {Method::kIterationTable, ComputeIteratedTable}};
  for (const auto& [index, compute] : computes) {
    const ConstraintRecord& record = ConstraintAt(index);
    // The earlier operations are noted before the next line replaces them; read afterwards, they
    // could be the new ones.
    saved_->methods.push_back({index, record.Compute, record.FlattenExtra});
    RegisterConstraintOperations(index, compute, nullptr);
  }
}

TablesScope::~TablesScope() {
  // The methods go back in reverse order, then the text handler. This body runs before saved_ is
  // destroyed, so the installers inside it are destroyed after that.
  for (auto it = saved_->methods.rbegin(); it != saved_->methods.rend(); ++it)
    RestoreConstraintOperations(it->index, it->compute, it->flattenExtra);
  RegisterTextKindHandler(TextKind::kTable, saved_->previousHandler);
}
