#pragma once
// The commands of tables of values and what they read out of cells: Add Table Data (one entry now, or entries
// collected as the values change), Remove Table Data (the last entry, or all of them), Plot Table Data (two
// columns of numbers plotted as points on a coordinate system), the numbers cells show, and the copy of a
// table as plain text. The dialogs are the host's (RunDialogByKind); each command hands them an array of field
// descriptors.
#include <cstdint>
#include <string>

#include "foundation/field_descriptor.h"
#include "model/gobj.h"
#include "platform/result_codes.h"
#include "text/mfs/mfs_node.h"

// The dialog kinds the table commands ask the host for, and their help topics.
constexpr int kAddTableDataDialog = 16;
constexpr int kRemoveTableDataDialog = 17;
constexpr int kPlotTableDataDialog = 18;
constexpr uint32_t kAddTableDataHelp = 52;
constexpr uint32_t kRemoveTableDataHelp = 53;
constexpr uint32_t kPlotTableDataHelp = 38;

// "That table’s columns do not contain plottable numeric data." (title "Plot Table Data")
constexpr ResultCode kAlertNoPlottableTableData = 429;

// Add Table Data: 0 radio group (0 add one entry now, 1 add entries as the values change), 1 integer (the
// entries to collect, 2 .. 25), 2 real (seconds between entries).
namespace AddTableDataField {
enum : int { kMode = 0, kEntryCount = 1, kInterval = 2, kCount = 3 };
}
constexpr int32_t kAddOneEntryNow = 0;
constexpr int32_t kAddEntriesAsValuesChange = 1;
// Remove Table Data: 0 radio group (0 the last entry, 1 every entry).
namespace RemoveTableDataField {
enum : int { kMode = 0, kCount = 1 };
}
constexpr int32_t kRemoveLastEntry = 0;
constexpr int32_t kRemoveAllEntries = 1;

// One entry of the Plot Table Data dialog's column lists: its text (owned by the record) and whether it can be
// chosen.
struct PlotTableItem {
  MfsNode* text;
  int32_t enabled;
};
// The axis letters heading the item list, in their order there.
namespace PlotTableAxis {
enum : int { kX = 0, kY = 1, kR = 2, kTheta = 3, kCount = 4 };
}
// Plot Table Data: 0 and 1 integers (the x and the y list's choice: data column c is entry c + 1; the
// maximum is the last entry), 2 check (1 polar), 3 block (the PlotTableItem list: the four axis letters, then
// one item per data column), 4 data (the table).
namespace PlotTableDataField {
enum : int { kXColumn = 0, kYColumn = 1, kPolar = 2, kItems = 3, kTable = 4, kCount = 5 };
}
// The data column of a list entry, and back.
constexpr int32_t PlotEntryOfColumn(int32_t column) { return column + 1; }
constexpr int32_t PlotColumnOfEntry(int32_t entry) { return entry - 1; }

// --- reading cells ---
// The text a cell shows, in plain form (UTF-8, en dashes and minus signs as "-"); false for an empty cell or
// one whose text is 512 bytes or longer.
bool TableCellPlainText(GObj* table, int32_t row, int32_t column, std::string* text);
// The leading part of a cell's plain text that writes its number: up to the first character that no number
// text holds (the whole text when that is its first character). A number shown with "×10" and an exponent or
// as a multiple of π keeps those.
std::string TableNumberPrefix(const std::string& text);
// The number a cell shows (its unit left out); 1 with *value, 0 when the cell shows no number.
int ParseTableCellNumber(double* value, GObj* table, int32_t row, int32_t column);
// 1 when any value row of the data column shows a number.
int ColumnHasNumbers(GObj* table, int32_t column);
// The table's rows as text: each row's cells (their numbers as shown, other texts whole, "…" for a text too
// long) with the separator between them and "\r\n" after each, then a zero byte. A new block (EngineAlloc)
// the caller frees, its length without the zero byte in *length; null (length 0) when memory is short.
char* TableToText(int32_t* length, GObj* table, char separator);

// --- Plot Table Data ---
// An axis letter of string group 14 (items 32 "x", 33 "y", 34 "θ", 35 "r"), italic when the sketch's labels
// are, in the global text style; null when it cannot be made.
MfsNode* AxisLetterText(int item);
// "(x column, y column)" of the record's chosen columns, in the global text style; null when it cannot be made.
MfsNode* BuildCoordinatePairText(const FieldDescriptor* record);
// Builds the record of a table (the default columns and polar flag, the item list); false, with nothing left to
// free, when a header cannot be made or no column holds numbers (*noData set then).
bool InitPlotTableDataRecord(FieldDescriptor* record, GObj* table, bool* noData);
void FreePlotTableDataRecord(FieldDescriptor* record);
// Plots the record's chosen columns as points in one undo entry; the last point, or null after the alert of no
// data or when the points cannot be made.
GObj* PlotTableColumns(const FieldDescriptor* record);
// Runs the dialog over the table and plots what it chose.
ResultCode RunPlotTableDataDialog(GObj* table);

// --- the commands (their action parameter holds nothing they read) ---
// Each works on the first object selected in the current sketch, a table.
ResultCode AddTableDataCommand(uint32_t parameter);
ResultCode RemoveTableDataCommand(uint32_t parameter);
ResultCode PlotTableDataCommand(uint32_t parameter);
// Adds one row to the table (add set) or removes its last one, as a step of its own, "Change Table", as the
// table shortcuts do (a double click, the typed "+" and "-"); 1 when the rows changed.
int ChangeTableRowsAsStep(GObj* table, int add);
// The record of Add Table Data from the table, and what OK does with it.
void InitAddTableDataRecord(FieldDescriptor* record, const GObj* table);
void ApplyAddTableData(GObj* table, const FieldDescriptor* record);
// What OK in Remove Table Data does.
void ApplyRemoveTableData(GObj* table, int32_t mode);
