#pragma once
// Add Table Data and Remove Table Data: the short dialogs of the table commands. Add Table Data chooses between
// one entry now and entries collected as the values change (how many, and how many seconds apart); Remove
// Table Data between the last entry and all of them. Each exchanges its controls with the command's field
// record (calc/table_data.h).
#include <cstdint>

#include "dialogs/vmr_dialog.h"

// The layouts.
constexpr int kAddTableDataLayout = 269;
constexpr int kRemoveTableDataLayout = 270;

// The controls.
namespace TableDataControl {
enum : int {
  kAddOneNow = 1266,  // the Add radios: one entry now, entries as the values change
  kAddAsValuesChange = 1267,
  kEntryCount = 1252,
  kInterval = 1253,
  kRemoveLast = 1366,  // the Remove radios: the last entry, all of them
  kRemoveAll = 1367,
};
}  // namespace TableDataControl

class TableAddDlg : public CVMRDialog {
 public:
  TableAddDlg(void* record, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  bool UpdateData(bool save) override;

 private:
  // The two number fields are open only while entries are collected.
  void FollowMode();
};

class TableRemoveDlg : public CVMRDialog {
 public:
  TableRemoveDlg(void* record, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;

 protected:
  bool UpdateData(bool save) override;
};

// The dialog makers of kinds 16 (Add Table Data) and 17 (Remove Table Data).
bool RunAddTableDataDialog(void* owner, void* callback, void* data, uint32_t value);
bool RunRemoveTableDataDialog(void* owner, void* callback, void* data, uint32_t value);
