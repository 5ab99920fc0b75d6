#pragma once
// Printing the script of the tool the script view shows: its title, its comment and its rows, page by page
// with one-inch margins. The layout works on any paint device with a resolution (a printer, a PDF writer).
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct DeviceContext;
struct MfsNode;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

// What is printed: the bar's title, its comment and the number of rows.
struct ScriptPrintTexts {
  QString title;
  QString comment;
  int32_t rows = 0;
};

// One row to print: 1 and its text (a new tree the printing frees, none for a rule) and its kind
// (kScriptRowPlain for text); 0 past the rows. The script model's rows by default.
using ScriptPrintRowSource = std::function<int(int32_t row, int32_t* kind, MfsNode** text)>;
ScriptPrintRowSource ScriptModelRows();

// Where a page put its parts, in device pixels.
struct ScriptPrintItem {
  enum Kind { kTitle, kComment, kRow } kind;
  QRect rect;
  int pixelSize = 0;  // of the title's and the comment's font
  bool bold = false;
  int32_t row = 0;  // of a row
};
struct ScriptPageLayout {
  std::vector<ScriptPrintItem> items;
  int32_t nextRow = 1;  // the row the next page starts at
  bool more = false;    // rows remain
};

// Lays out page (1-based) from startRow on the device context's device, drawing it when draw is set: the
// title (12 points bold on page 1, 10 points on later pages) in the status line's face, on page 1 the
// comment, then the rows that fit above the bottom margin. A row that does not fit on an otherwise empty
// page is printed there, clipped to the page, so that every page moves on.
ScriptPageLayout LayoutScriptPage(DeviceContext* dc, int page, int32_t startRow, const ScriptPrintTexts& texts,
                                  const ScriptPrintRowSource& rows, bool draw);
// Prints every page on a paged device; each page's layout goes into pages when given. The number of pages,
// 0 when the device cannot be painted on.
int PrintScriptPages(QPagedPaintDevice* device, const ScriptPrintTexts& texts, const ScriptPrintRowSource& rows,
                     std::vector<ScriptPageLayout>* pages = nullptr);
// The print dialog over a printer for the script, then its pages when the user prints. True when printed.
bool PrintScriptWithDialog(QPrinter* printer, const ScriptPrintTexts& texts, QWidget* parent);
