#pragma once
// Tables of values (class 17): a grid of cells listing the values of objects, one column per object. A plain
// table (construction kTable) shows a header row of names and one row per entry the user added, its last row
// following the current values while tracking is on; an iterated table (kIterationTable) belongs to an
// iteration and shows one row per step. Row 0 and column 0 hold no text: their size words are the column
// widths and row heights; row 1 is the header row.
#include <cstdint>
#include <memory>

#include "model/class_table.h"
#include "model/gobj.h"
#include "platform/result_codes.h"
#include "platform/time_stamp.h"
#include "text/mfs/mfs_node.h"

struct DrawPort;
struct FlattenContext;
struct PrintScaleRecord;
struct TextFormatOps;

// A cell: its text (null when empty) and its size-or-stamp word.
struct TableCell {
  MfsNode* text;
  uint32_t size;
};

struct TablePart {
  int32_t rows;      // rows in use, counting row 0 and the header row; value rows are 2 .. rows-1
  int32_t capacity;  // rows allocated
  int32_t columns;   // counting column 0
  int32_t tracking;  // a plain table's last row follows the current values
  TableCell* cells;  // capacity x columns, row after row
  int32_t width, height;
  TimeStamp entryTimer;      // when the next automatic entry may be added
  int32_t entriesToCollect;  // automatic entries still to add
  int32_t entryInterval;     // milliseconds between automatic entries
  int32_t iterationRows;     // an iterated table's number of steps (n)
};
constexpr uint32_t kTableObjectSize = sizeof(GObj) + sizeof(TablePart);

inline TablePart* TablePartOf(GObj* table) { return static_cast<TablePart*>(ClassPartOf(table)); }
inline const TablePart* TablePartOf(const GObj* table) { return static_cast<const TablePart*>(ClassPartOf(table)); }

// The rows of an iterated table: 19 steps, a row of "…" and the last step.
constexpr int32_t kIteratedTableRowLimit = 23;
// Rows a table grows by.
constexpr int32_t kTableRowGrowth = 10;
// The farthest right and bottom edge of a table.
constexpr int32_t kTableEdgeLimit = 30000;
// The class-data record of tables and its fixed part.
constexpr uint32_t kTableRecordTag = 2317;
constexpr uint32_t kTableRecordHeadSize = 28;
// The older edition's table block.
constexpr uint32_t kOlderTableBlockLimit = 64000;

// What the initialiser takes from a stored table: the cells (rows x columns, owned by the record until
// taken), the bounds' corner and the tracking flag.
struct StoredTable {
  int32_t rows;
  int32_t columns;
  int32_t tracking;
  int16_t left, top;
  TableCell* cells;
};
// Frees the cells of a stored table.
void FreeStoredTable(StoredTable* stored);

// The cell of a row and column (no check).
TableCell& TableCellAt(GObj* table, int32_t row, int32_t column);

// --- class operations ---
int InitTableData(GObj* table, void* record);
void FreeTableData(GObj* table);
void RemeasureTable(GObj* table);
ResultCode FlattenTableData(FlattenContext* context);
// The rows the arrow tool reads (row count) and the data columns (pair count).
int TableCountWords(const GObj* table, int32_t* pairCount, int32_t* rowCount);
void DrawTableScaled(DrawPort* port, GObj* table, const PrintScaleRecord* scale);
// The table renderer: the cells, frame and grid within the clip rectangle at the opacity.
void DrawTable(const Rect16* clip, GObj* table, DrawPort* port, float opacity);
const TextFormatOps* TableTextFormatOps();
GObjClass TableClassOps();

// --- compute ---
void ComputeTable(GObj* table, const GObjHandle* parents);
void ComputeIteratedTable(GObj* table, const GObjHandle* parents);

// --- cells ---
// The header of a data column (null when it cannot be made).
MfsNode* TableColumnHeaderText(GObj* table, int32_t column);
// The value text of an object (null when it has none).
MfsNode* TableCellValueText(GObj* object);
// Stores the text (taking it) in a cell; 1 when a row height or column width changed.
int SetTableCell(GObj* table, int32_t row, int32_t column, MfsNode* text);
// A cell text's width and height with the cell margins (an empty cell counts the margins only).
void MeasureTableCell(GObj* table, MfsNode* text, int32_t* width, int32_t* height);
// Every empty header cell gets its text; 1 when a size changed.
int FillMissingTableHeaders(GObj* table);
// The bounds from the corner, the column widths and the row heights.
void SetTableBounds(GObj* table);

// --- rows ---
// Adds a row (the last row takes the current values); 0 when memory ran short.
int AddTableRowCore(GObj* table);
// AddTableRow with the command refresh and the alert of memory shortage.
int AddTableRow(GObj* table);
// Removes the last entry; 0 when the table has a single value row.
int RemoveTableRow(GObj* table);
void SetTableTracking(GObj* table, int flag);
// 1 for a table made by Tabulate (a plain table).
int IsDataTable(const GObj* table);

// --- iterated tables ---
int SetIteratedTableRowCount(GObj* table, int32_t steps);
void FillIteratedTableRow(GObj* table, int32_t step, int32_t number);
int IsMeasuredValueObject(const GObj* object);

// --- the older edition ---
// Reads a table of the older edition's documents from data (size bytes): a 32-bit length, then the block
// (and, outside the byte-swapped form, a second block). The cells go into *stored; *used is the bytes read.
// 12 for a block that cannot be understood, 100 for memory.
ResultCode ReadOlderFormatTable(const uint8_t* data, uint32_t size, int byteSwapped, StoredTable* stored,
                                uint32_t* used);

// Installs class 17's row, the compute of both table constructions, the table renderer, the text-kind
// handler of tables and the iteration's table operations for the scope's lifetime.
class TablesScope {
 public:
  TablesScope();
  ~TablesScope();
  TablesScope(const TablesScope&) = delete;
  TablesScope& operator=(const TablesScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
