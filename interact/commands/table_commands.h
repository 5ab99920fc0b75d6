#pragma once
// What the arrow tool, the keyboard and the selection census do with tables of values: a double click on a
// table made by Tabulate adds a row (with Shift removes one), the typed "+" and "-" add a row to or remove one
// from each selected such table, and Remove Table Data is offered while a table has more than one value row.
// The rows themselves are the tables' own (calc/tables.h).
#include <memory>

// Installs the tool handlers', the keyboard's and the census's table operations for the scope's lifetime,
// putting back what they replaced. Install it after the tool layer, whose handler record it completes.
class TableCommandsScope {
 public:
  TableCommandsScope();
  ~TableCommandsScope();
  TableCommandsScope(const TableCommandsScope&) = delete;
  TableCommandsScope& operator=(const TableCommandsScope&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
