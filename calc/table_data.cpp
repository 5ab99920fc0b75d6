/*
 * Reads numbers back out of the texts that table cells show and uses them for plotting, for the
 * dialog's choice of columns and for a plain-text copy. A cell's markup is written as UTF-8 and
 * cut to its leading number characters, and all but the copy then parse the result. The plot
 * command fills a record for the dialog, reads the choice back from it and makes the points in one
 * batch. Changes of rows run inside a wrapper that copies the rows first and hands the copy to an
 * undo callback, which swaps it with the table's own.
 */
#include "calc/table_data.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "calc/expression_text.h"
#include "calc/tables.h"
#include "calc/value_text.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/kind_support.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "model/undo_log.h"
#include "text/labels/label_placement.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"
#include "text/styles/styled_text.h"

namespace {

// A cell whose plain text reaches this many bytes is neither read nor copied.
constexpr size_t kCellTextLimit = 512;
// What a copied cell too long to copy shows.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
// Entries collected when the table has none set, and the range the dialog accepts.
constexpr int32_t kDefaultEntryCount = 10;
constexpr int32_t kLeastEntryCount = 2;
constexpr int32_t kMostEntryCount = 25;
constexpr double kRadiansPerDegree = 0.017453292519943334;
// The axis letters of string group 14.
constexpr int kLetterX = 32;
constexpr int kLetterY = 33;
constexpr int kLetterTheta = 34;
constexpr int kLetterR = 35;
constexpr char16_t kCoordinatePairTemplate[] = u"<(<H<%1><T', '><%2>>>";

// The characters of a number as a cell shows it: digits, the separators and operators, the exponent letter, and
// the "×10", fraction and π forms of value texts (π and × in UTF-8).
bool StartsNumberCharacter(std::string_view text, size_t at, size_t* width) {
  // The caller keeps at below the text's length. The width is in bytes, 1 for an ASCII character
  // and 2 for π or ×, so a scan that adds it lands on the start of the next character. On false it
  // is left unset.
  static constexpr std::string_view kSingle = "0123456789.-^,*+e/()";
  static constexpr std::string_view kPi = "\xCF\x80";
  static constexpr std::string_view kTimes = "\xC3\x97";
  if (kSingle.find(text[at]) != std::string_view::npos) {
    *width = 1;
    return true;
  }
  const std::string_view rest = text.substr(at);
  if (rest.starts_with(kPi) || rest.starts_with(kTimes)) {
    *width = 2;
    return true;
  }
  return false;
}

// The number text in the form the calculator reads: "×" as "*", and the power of ten that the plain form of a
// value text writes after its mantissa, "2.50(*10^7)", as "2.50*(10^7)".
std::u16string CalculatorForm(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // × is two bytes in UTF-8, so the extra step skips the second. This has to come before the
    // search for "(*" below, which finds "(×10^7)" only once it reads "(*10^7)".
    if (text.compare(i, 2, "\xC3\x97") == 0) {
      plain += '*';
      ++i;
    } else {
      plain += text[i];
    }
  }
  for (size_t at = plain.find("(*"); at != std::string::npos; at = plain.find("(*", at + 2)) plain.replace(at, 2, "*(");
  return QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size())).toStdU16String();
}

// Runs a dialog of the host over the record. The idle passes the dialog's loop runs leave another sketch
// current (or none): the command's sketch is made current again for what it does next.
bool RunTableDialog(int kind, FieldDescriptor* record, uint32_t helpTopic) {
  Sketch* sketch = CurrentSketch();
  const bool ok = Host().RunDialogByKind(nullptr, nullptr, kind, record, helpTopic);
  if (CurrentSketch() != sketch) SetCurrentSketch(sketch, nullptr);
  return ok;
}

// Looks at the first object in order of selection and no further: with a point selected first and
// a table second, the result is null.
GObj* FirstSelectedTable() {
  if (!CurrentSketch()) return nullptr;
  const std::vector<GObj*> selection = SelectionInOrderMade();
  GObj* first = selection.empty() ? nullptr : selection.front();
  return first && first->classIndex == ObjClass::kTable ? first : nullptr;
}

int32_t AngleUnit() {
  const DocumentPreferences* preferences = ActivePreferences();
  return preferences ? preferences->angleUnit : kAngleUnitRadians;
}

PlotTableItem* ItemsOf(const FieldDescriptor* record) {
  return static_cast<PlotTableItem*>(record[PlotTableDataField::kItems].value.data);
}

// InitPlotTableDataRecord sets the maximum to the columns plus 1, so three data columns give 4
// there and 3 here. A zeroed record gives -1, which FreePlotTableDataRecord raises to 0.
int32_t ColumnCount(const FieldDescriptor* record) { return record[PlotTableDataField::kXColumn].maximum - 1; }

// Entry 3 stands for data column 2, whose item follows the four axis letters at index 4 + 2 - 1 =
// 5. An entry outside the columns gives null. The node still belongs to the record, so
// PairParameter copies it.
MfsNode* ChosenHeader(const FieldDescriptor* record, int field) {
  const int32_t column = PlotColumnOfEntry(record[field].value.integer);
  if (column < 1 || column > ColumnCount(record)) return nullptr;
  return ItemsOf(record)[PlotTableAxis::kCount + column - 1].text;
}

// The callback gets no context but the options pointer, so the record travels directly behind the
// options and PairParameter casts back to reach it.
struct PairParse {
  MfsParseOptions options;  // first: the parser hands the callback these options
  const FieldDescriptor* record;
};

// The parser calls this for <%1> and <%2> of the template: 1 stands for the x choice, 2 for the y
// choice. Anything else, or a choice with no header, ends in a syntax error with *node null.
ResultCode PairParameter(MfsNode** node, const void* code, int32_t length, MfsNode* parent, MfsParseOptions* options) {
  const auto* parse = reinterpret_cast<PairParse*>(options);
  const auto* text = static_cast<const char16_t*>(code);
  *node = nullptr;
  if (length != 1 || (text[0] != u'1' && text[0] != u'2')) return kMfsParseSyntaxError;
  const MfsNode* header =
      ChosenHeader(parse->record, text[0] == u'1' ? PlotTableDataField::kXColumn : PlotTableDataField::kYColumn);
  if (!header) return kMfsParseSyntaxError;
  // The record frees its headers itself, so the tree gets a copy; linking the header in would
  // leave one node with two owners.
  MfsNode* copy = CopyMfsTree(header);
  if (!copy) return kMfsParseNoMemory;
  if (parent) AppendMfsChild(parent, copy);
  *node = copy;
  return kMfsParseOk;
}

struct PlottedPair {
  double first, second;
};

struct PlotBatch {
  GObj* system;
  ConstraintIndex method;
  const std::vector<PlottedPair>* pairs;
};

// Makes the point of one pair. The coordinate system is its only parent, and its data are four
// 32-bit words, two for each double, first coordinate first. When an append fails the rest are
// skipped and both lists are freed.
GObj* MakePlottedPair(int index, void* context, uint16_t* status) {
  const auto* batch = static_cast<const PlotBatch*>(context);
  const PlottedPair& pair = (*batch->pairs)[static_cast<size_t>(index)];
  ListOffset parents = 0;
  ListOffset data = 0;
  uint32_t words[4];
  DoubleToWords(pair.first, words);
  DoubleToWords(pair.second, words + 2);
  bool ok = ListHeapAppend(&parents, batch->system->handle) != 0;
  for (uint32_t word : words) ok = ok && ListHeapAppend(&data, word);
  if (!ok) {
    ListHeapFree(&parents);
    ListHeapFree(&data);
    return nullptr;
  }
  return NewGObj(kShown, batch->method, parents, nullptr, data, 1, 0, status);
}

}  // namespace

// --- reading cells ---

bool TableCellPlainText(GObj* table, int32_t row, int32_t column, std::string* text) {
  text->clear();
  const TablePart* t = TablePartOf(table);
  if (!t->cells || row < 0 || row >= t->rows || column < 1 || column >= t->columns) return false;
  const MfsNode* cell = TableCellAt(table, row, column).text;
  if (!cell) return false;
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText | kMfsWriteDashAsMinus, kEncodingUtf8};
  // The first call, with no buffer, only measures; the second writes into a string of exactly that
  // size. A text of 511 bytes passes, one of 512 is refused.
  const int32_t length = WriteMfs(cell, nullptr, &options);
  if (length <= 0 || static_cast<size_t>(length) >= kCellTextLimit) return false;
  text->resize(static_cast<size_t>(length));
  WriteMfs(cell, text->data(), &options);
  return true;
}

// Advances while the text can still belong to a number: "12.3 cm" stops at the space and gives
// "12.3". "undefined" stops at once and comes back whole, which is why ParseTableCellNumber tests
// the first character again.
std::string TableNumberPrefix(const std::string& text) {
  size_t at = 0;
  size_t width = 0;
  while (at < text.size() && StartsNumberCharacter(text, at, &width)) at += width;
  if (at == 0) return text;
  return text.substr(0, at);
}

int ParseTableCellNumber(double* value, GObj* table, int32_t row, int32_t column) {
  std::string text;
  if (!TableCellPlainText(table, row, column, &text)) return 0;
  const std::string number = TableNumberPrefix(text);
  size_t width = 0;
  if (number.empty() || !StartsNumberCharacter(number, 0, &width)) return 0;
  const std::u16string wide = CalculatorForm(number);
  if (wide.empty() || wide.size() >= kCellTextLimit) return 0;
  double read = 0;
  if (!ParseNumericText(wide.c_str(), &read, nullptr)) return 0;
  *value = read;
  return 1;
}

// Value rows start at row 2, after the size row and the header, and one readable cell is enough to
// stop the search.
int ColumnHasNumbers(GObj* table, int32_t column) {
  const int32_t rows = TablePartOf(table)->rows;
  double value = 0;
  for (int32_t row = 2; row < rows; ++row)
    if (ParseTableCellNumber(&value, table, row, column)) return 1;
  return 0;
}

// Rows run from the header row on, so a table with one value row gives two lines. The text grows
// in a string first, and the block is allocated once its length is known.
char* TableToText(int32_t* length, GObj* table, char separator) {
  *length = 0;
  const TablePart* t = TablePartOf(table);
  std::string out;
  for (int32_t row = 1; row < t->rows; ++row) {
    for (int32_t column = 1; column < t->columns; ++column) {
      if (column > 1) out += separator;
      // TableCellPlainText fails both for an empty cell and for one too long. The node tells them
      // apart: an empty cell leaves nothing between its separators, a long one leaves the
      // ellipsis.
      const MfsNode* cell = t->cells ? TableCellAt(table, row, column).text : nullptr;
      std::string text;
      if (TableCellPlainText(table, row, column, &text)) {
        out += TableNumberPrefix(text);
      } else if (cell) {
        out += kEllipsis;
      }
    }
    out += "\r\n";
  }
  auto* block = static_cast<char*>(EngineAlloc(out.size() + 1, 0));
  if (!block) return nullptr;
  std::memcpy(block, out.data(), out.size());
  block[out.size()] = '\0';
  *length = static_cast<int32_t>(out.size());
  return block;
}

// --- Plot Table Data ---

MfsNode* AxisLetterText(int item) {
  MfsNode* letter = NewTextFromGroup(item, kCalculatorStringGroup);
  if (!letter) return nullptr;
  return WrapInGlobalTextStyle(WrapInItalic(letter));
}

MfsNode* BuildCoordinatePairText(const FieldDescriptor* record) {
  PairParse parse{{PairParameter, nullptr, kEncodingUtf16, 0, 0}, record};
  MfsNode* tree = nullptr;
  const ResultCode result = ParseMfs(&parse.options, &tree, kCoordinatePairTemplate,
                                     static_cast<int32_t>(std::char_traits<char16_t>::length(kCoordinatePairTemplate)));
  if (result >= kMfsParseNoMemory || !tree) return nullptr;
  return WrapInGlobalTextStyle(tree);
}

// Frees the axis letters and the column headers, 4 + columns items in all, then clears the pointer
// so that a second call does nothing. It also serves a list that InitPlotTableDataRecord left
// partly filled.
void FreePlotTableDataRecord(FieldDescriptor* record) {
  PlotTableItem* items = ItemsOf(record);
  if (!items) return;
  const int32_t count = PlotTableAxis::kCount + std::max(ColumnCount(record), 0);
  for (int32_t i = 0; i < count; ++i) FreeMfsNode(items[i].text);
  std::free(items);
  record[PlotTableDataField::kItems].value.data = nullptr;
}

bool InitPlotTableDataRecord(FieldDescriptor* record, GObj* table, bool* noData) {
  *noData = false;
  for (int i = 0; i < PlotTableDataField::kCount; ++i) record[i] = FieldDescriptor{};
  const int32_t columns = std::max(TablePartOf(table)->columns - 1, 0);
  int made = 0;
  GObj* current = FindMarkedObject(kGridSquare, 0, 0, 0, &made, 0, -1, -1);
  // The polar box starts out ticked when the coordinate system found uses a polar grid, and
  // unticked when there is none.
  const int32_t polar = current && CoordinateSystemOf(current).gridForm == kGridPolar ? 1 : 0;

  const size_t count = PlotTableAxis::kCount + static_cast<size_t>(columns);
  auto* items = static_cast<PlotTableItem*>(EngineAlloc(count * sizeof(PlotTableItem), AllocZeroFill));
  if (!items) return false;
  // The entries run from 2 to columns + 1, since data column c is entry c + 1. The maximum is also
  // where ColumnCount gets the number of columns, so the two must be changed together.
  record[PlotTableDataField::kXColumn] = {kFieldInteger, kFieldEnabled | kFieldVisible, {}, columns + 1, 2};
  record[PlotTableDataField::kYColumn] = record[PlotTableDataField::kXColumn];
  record[PlotTableDataField::kPolar] = {kFieldCheckBox, kFieldEnabled | kFieldVisible, {}, 1, 0};
  record[PlotTableDataField::kPolar].value.integer = polar;
  record[PlotTableDataField::kItems] = {kFieldBlock, 0, {}, static_cast<int32_t>(count), 0};
  record[PlotTableDataField::kItems].value.data = items;
  record[PlotTableDataField::kTable] = {kFieldData, 0, {}, 0, 0};
  record[PlotTableDataField::kTable].value.data = table;

  // Follows the order of PlotTableAxis (x, y, r, θ), which differs from that of the string group,
  // where θ comes before r.
  constexpr int kLetters[PlotTableAxis::kCount] = {kLetterX, kLetterY, kLetterR, kLetterTheta};
  bool ok = true;
  for (int i = 0; i < PlotTableAxis::kCount && ok; ++i) ok = (items[i].text = AxisLetterText(kLetters[i])) != nullptr;
  // 0 means not found yet, as data columns start at 1. The first two columns with numbers become
  // the default choices, and a single one serves for both lists.
  int32_t firstNumbers = 0;
  int32_t secondNumbers = 0;
  for (int32_t column = 1; column <= columns && ok; ++column) {
    PlotTableItem& item = items[PlotTableAxis::kCount + column - 1];
    ok = (item.text = TableColumnHeaderText(table, column)) != nullptr;
    item.enabled = ColumnHasNumbers(table, column);
    if (!item.enabled) continue;
    if (!firstNumbers) {
      firstNumbers = column;
    } else if (!secondNumbers) {
      secondNumbers = column;
    }
  }
  if (ok && !firstNumbers) {
    *noData = true;
    ok = false;
  }
  if (!ok) {
    FreePlotTableDataRecord(record);
    return false;
  }
  record[PlotTableDataField::kXColumn].value.integer = PlotEntryOfColumn(firstNumbers);
  record[PlotTableDataField::kYColumn].value.integer = PlotEntryOfColumn(secondNumbers ? secondNumbers : firstNumbers);
  return true;
}

GObj* PlotTableColumns(const FieldDescriptor* record) {
  auto* table = static_cast<GObj*>(record[PlotTableDataField::kTable].value.data);
  const int32_t xColumn = PlotColumnOfEntry(record[PlotTableDataField::kXColumn].value.integer);
  const int32_t yColumn = PlotColumnOfEntry(record[PlotTableDataField::kYColumn].value.integer);
  const bool polar = record[PlotTableDataField::kPolar].value.integer != 0;
  const int32_t rows = TablePartOf(table)->rows;
  std::vector<PlottedPair> pairs;
  double largestX = 0;
  double largestY = 0;
  for (int32_t row = 2; rows >= 3 && row < rows; ++row) {
    PlottedPair pair{};
    // Both cells must show a number: a row with 3.5 and "undefined" makes no point, and the rows
    // after it are still read.
    if (!ParseTableCellNumber(&pair.first, table, row, xColumn) ||
        !ParseTableCellNumber(&pair.second, table, row, yColumn))
      continue;
    // Polar angles are kept in radians, so with degrees set a cell reading 90 becomes 1.5708. This
    // comes before the maxima, which then see the converted value.
    if (polar && AngleUnit() != kAngleUnitRadians) pair.second *= kRadiansPerDegree;
    largestX = std::max(largestX, std::fabs(pair.first));
    largestY = std::max(largestY, std::fabs(pair.second));
    pairs.push_back(pair);
  }
  if (pairs.empty()) {
    ShowAlert(kAlertNoPlottableTableData, 0);
    return nullptr;
  }
  int made = 0;
  GObj* system = FindMarkedObject(polar ? kGridPolar : kGridSquare, 0, 0, 1, &made, 0, largestX, largestY);
  if (!system) return nullptr;
  PlotBatch batch{system, polar ? Method::kPlottedPolarPoint : Method::kPlottedPoint, &pairs};
  // The batch counts in 16 bits. Without the clamp 65,536 pairs would wrap to a count of 0; with
  // it the first 65,535 are plotted.
  const auto count = static_cast<uint16_t>(std::min<size_t>(pairs.size(), UINT16_MAX));
  GObj* last = CreateGObjBatch(1, 0, count, MakePlottedPair, RollbackCreatedObject, &batch, kUndoGenusFromSelection);
  if (!last) return nullptr;
  // The new points are the batch's selection.
  for (GObj* point : SelectionInOrderMade()) RelabelShownPoint(point);
  return last;
}

// A cancelled dialog returns kResultCancelled, while no usable columns, short memory or no points
// give kResultFailed. The record is freed whether or not the dialog was accepted; when building it
// fails, it has been freed already.
ResultCode RunPlotTableDataDialog(GObj* table) {
  FieldDescriptor record[PlotTableDataField::kCount];
  bool noData = false;
  if (!InitPlotTableDataRecord(record, table, &noData)) {
    if (noData) ShowAlert(kAlertNoPlottableTableData, 0);
    return kResultFailed;
  }
  const bool ok = RunTableDialog(kPlotTableDataDialog, record, kPlotTableDataHelp);
  GObj* last = ok ? PlotTableColumns(record) : nullptr;
  FreePlotTableDataRecord(record);
  if (!ok) return kResultCancelled;
  return last ? kResultOk : kResultFailed;
}

// --- the commands ---

namespace {

// The rows of a table on the other side of an Add or Remove Table Data step, with the cells' texts: undo and
// redo exchange them with the table's own.
struct TableRowsSide {
  // A handle instead of a pointer, because the step can stay in the log while objects come and go;
  // ExchangeTableRows looks the table up again each time.
  GObjHandle table = 0;
  int32_t rows = 0, capacity = 0, columns = 0;
  TableCell* cells = nullptr;
  int32_t width = 0, height = 0, entriesToCollect = 0, entryInterval = 0;
};

void FreeTableRowsSide(TableRowsSide* side) {
  const size_t count =
      static_cast<size_t>(std::max(side->capacity, 0)) * static_cast<size_t>(std::max(side->columns, 0));
  for (size_t i = 0; side->cells && i < count; ++i) FreeMfsNode(side->cells[i].text);
  std::free(side->cells);
  side->cells = nullptr;
}

// A copy of the table's rows; false when memory is short.
bool CopyTableRows(GObj* table, TableRowsSide* side) {
  const TablePart& t = *TablePartOf(table);
  side->table = table->handle;
  side->rows = t.rows;
  side->capacity = t.capacity;
  side->columns = t.columns;
  side->width = t.width;
  side->height = t.height;
  side->entriesToCollect = t.entriesToCollect;
  side->entryInterval = t.entryInterval;
  // The whole capacity is copied, spare rows included, because after an exchange this array
  // becomes the table's own and must be as long as its capacity says.
  const size_t count = static_cast<size_t>(std::max(t.capacity, 0)) * static_cast<size_t>(std::max(t.columns, 0));
  if (count == 0 || !t.cells) return true;
  side->cells = static_cast<TableCell*>(EngineAlloc(count * sizeof(TableCell), AllocZeroFill));
  if (!side->cells) return false;
  for (size_t i = 0; i < count; ++i) {
    // In row 0 and column 0 the size is a width or a height; in the header row it is the change
    // stamp of the column's object, so the stamps return with the rows.
    side->cells[i].size = t.cells[i].size;
    if (!t.cells[i].text) continue;
    side->cells[i].text = CopyMfsTree(t.cells[i].text);
    if (!side->cells[i].text) {
      FreeTableRowsSide(side);
      return false;
    }
  }
  return true;
}

// Swaps rather than copies, so one function serves undo and redo and needs no memory: after an
// undo the record holds the changed rows, after a redo the earlier ones. The table's left and top
// are not part of the swap.
void ExchangeTableRows(TableRowsSide* side) {
  GObj* table = GObjOfHandle(side->table);
  if (!table || table->classIndex != ObjClass::kTable) return;
  TablePart& t = *TablePartOf(table);
  InvalidateObject(table);
  std::swap(t.rows, side->rows);
  std::swap(t.capacity, side->capacity);
  std::swap(t.columns, side->columns);
  std::swap(t.cells, side->cells);
  std::swap(t.width, side->width);
  std::swap(t.height, side->height);
  std::swap(t.entriesToCollect, side->entriesToCollect);
  std::swap(t.entryInterval, side->entryInterval);
  SetTableBounds(table);
  InvalidateObject(table);
  // The table comes back selected, as after every undo step.
  if (table->hiddenState == kShown) SelectGObj(table);
}

void TableRowsUndoCallback(void* data, int operation, UndoTemplateArgument*) {
  auto* side = static_cast<TableRowsSide*>(data);
  switch (operation) {
    case kUndoCallbackUndo:
    case kUndoCallbackRedo:
      ExchangeTableRows(side);
      break;
    case kUndoCallbackDiscardUndone:
    case kUndoCallbackDiscardDone:
      FreeTableRowsSide(side);
      delete side;
      break;
    default:
      break;
  }
}

// Runs a change of the table's rows as one undo step, "Change Table", that gives the rows as they were back;
// change says whether it changed them (no step when it did not). What change said.
template <typename Change>
bool ChangeTableRowsUndoably(Sketch* sketch, GObj* table, Change change) {
  // The dialog before was modal, which may have left another sketch current.
  CurrentSketchScope current(sketch);
  // The log keeps this past the call: once pushed, it is deleted by TableRowsUndoCallback when the
  // step is discarded. On each earlier return it is deleted here.
  auto* before = new TableRowsSide;
  if (!CopyTableRows(table, before)) {
    delete before;
    // Without memory for the copy the change still goes ahead, but leaves no undo step.
    return change();
  }
  if (!change()) {
    FreeTableRowsSide(before);
    delete before;
    return false;
  }
  PushNamedUndoCallback({kUndoChange, UndoGenusCode(table->genus, false)}, TableRowsUndoCallback, 0, before);
  return true;
}

}  // namespace

int ChangeTableRowsAsStep(GObj* table, int add) {
  return ChangeTableRowsUndoably(CurrentSketch(), table,
                                 [&] { return (add ? AddTableRow(table) : RemoveTableRow(table)) != 0; })
             ? 1
             : 0;
}

void InitAddTableDataRecord(FieldDescriptor* record, const GObj* table) {
  const TablePart* t = TablePartOf(table);
  const int32_t entries = t->entriesToCollect > 0 ? t->entriesToCollect : kDefaultEntryCount;
  record[AddTableDataField::kMode] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 1, 0};
  record[AddTableDataField::kMode].value.integer = kAddOneEntryNow;
  // The count accepted reaches down to the table's own setting when that is below the least (a table still
  // collecting its last entry); a table that collects none accepts the least and up.
  const int32_t least = t->entriesToCollect > 0 ? std::min(t->entriesToCollect, kLeastEntryCount) : kLeastEntryCount;
  // A table with one entry left to collect opens with 1 in the field and accepts 1 to 25; one that
  // collects nothing opens with 10 and accepts 2 to 25.
  record[AddTableDataField::kEntryCount] = {kFieldInteger, kFieldEnabled | kFieldVisible, {}, kMostEntryCount, least};
  record[AddTableDataField::kEntryCount].value.integer = entries;
  record[AddTableDataField::kInterval] = {kFieldReal, kFieldEnabled | kFieldVisible, {}, 0, 0};
  record[AddTableDataField::kInterval].value.real = t->entryInterval / 1000.0;
}

void ApplyAddTableData(GObj* table, const FieldDescriptor* record) {
  if (record[AddTableDataField::kMode].value.integer == kAddOneEntryNow) {
    AddTableRow(table);
    return;
  }
  const double seconds = record[AddTableDataField::kInterval].value.real;
  // 2.5 seconds become 2500. A value that is not finite counts as 0, and the clamp keeps the
  // product within int32_t, since converting a double outside that range is undefined.
  const double milliseconds = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, double{INT32_MAX}) : 0.0;
  SetTableEntryCollection(table, record[AddTableDataField::kEntryCount].value.integer,
                          static_cast<int32_t>(milliseconds));
}

void ApplyRemoveTableData(GObj* table, int32_t mode) {
  if (mode != kRemoveAllEntries) {
    RemoveTableRow(table);
    return;
  }
  RemoveAllTableRows(table);
}

ResultCode AddTableDataCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  GObj* table = FirstSelectedTable();
  if (!table) return kResultFailed;
  FieldDescriptor record[AddTableDataField::kCount];
  InitAddTableDataRecord(record, table);
  if (!RunTableDialog(kAddTableDataDialog, record, kAddTableDataHelp)) return kResultCancelled;
  // Reports a change in both modes, because setting up the collection alters the entry count and
  // the interval, which the undo copy holds too.
  ChangeTableRowsUndoably(sketch, table, [&] {
    ApplyAddTableData(table, record);
    return true;
  });
  return kResultOk;
}

ResultCode RemoveTableDataCommand(uint32_t) {
  Sketch* sketch = CurrentSketch();
  GObj* table = FirstSelectedTable();
  if (!table) return kResultFailed;
  FieldDescriptor record[RemoveTableDataField::kCount];
  record[RemoveTableDataField::kMode] = {kFieldRadioGroup, kFieldEnabled | kFieldVisible, {}, 1, 0};
  record[RemoveTableDataField::kMode].value.integer = kRemoveLastEntry;
  if (!RunTableDialog(kRemoveTableDataDialog, record, kRemoveTableDataHelp)) return kResultCancelled;
  const int32_t mode = record[RemoveTableDataField::kMode].value.integer;
  ChangeTableRowsUndoably(sketch, table, [&] {
    ApplyRemoveTableData(table, mode);
    return true;
  });
  return kResultOk;
}

ResultCode PlotTableDataCommand(uint32_t) {
  GObj* table = FirstSelectedTable();
  if (!table) return kResultFailed;
  return RunPlotTableDataDialog(table);
}
