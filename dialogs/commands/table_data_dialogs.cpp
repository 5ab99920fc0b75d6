/*
 * Builds two small dialogs from widgets tagged with control ids and moves their values to and from
 * an array of field descriptors, which the caller passes as untyped data. A maker turns away null
 * data, creates the dialog on the stack and hands it to RunMadeDialog. Each constructor adds the
 * controls first and calls UpdateData(false) last, because the exchange addresses controls by id.
 * In the Add dialog the checked radio also decides whether the two number fields are enabled.
 */
#include "dialogs/commands/table_data_dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "calc/table_data.h"
#include "dialogs/controls/field_exchange.h"
#include "dialogs/controls/smart_edit.h"
#include "dialogs/dialog_makers.h"

namespace {

namespace C = TableDataControl;

// The layouts' texts that name no control of their own.
constexpr int kEntriesText = -1;
constexpr int kEveryText = -2;
constexpr int kSecondsText = -3;
constexpr int kAddShortcutText = -4;
// Shares -1 with kEntriesText without a clash: DialogText takes the layout as well as the id, so
// an id has to be distinct only within its own layout.
constexpr int kRemoveShortcutText = -1;

// The id serves both as the control's id and as the key of its text. The radios share the dialog
// as parent, so Qt makes them exclusive. The clicked signal comes from a click and not from
// setChecked, so checking a radio in code does not run SaveAndApply.
QRadioButton* AddRadio(CVMRDialog* dialog, int id) {
  auto* radio = new QRadioButton(DialogText(dialog->layoutId(), id), dialog);
  SetControlId(radio, id);
  QObject::connect(radio, &QRadioButton::clicked, dialog, [dialog] { dialog->SaveAndApply(true); });
  return radio;
}

QLabel* AddLabel(CVMRDialog* dialog, int textId) {
  auto* label = new QLabel(DialogText(dialog->layoutId(), textId), dialog);
  label->setWordWrap(true);
  return label;
}

QDialogButtonBox* AddButtons(CVMRDialog* dialog) {
  auto* buttons = new QDialogButtonBox(dialog);
  const int layout = dialog->layoutId();
  QPushButton* ok = AddDialogButton(buttons, kIdOk, DialogText(layout, kIdOk), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(layout, kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help = AddDialogButton(buttons, kIdHelp, DialogText(layout, kIdHelp), QDialogButtonBox::HelpRole);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
  QObject::connect(help, &QPushButton::clicked, dialog, [dialog] { dialog->ShowHelp(); });
  return buttons;
}

// The function's static outlives the dialog, which is destroyed after each run, so the next one
// can be given the same place. Add and Remove have separate places.
RememberedPlace& AddPlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& RemovePlace() {
  static RememberedPlace place;
  return place;
}

}  // namespace

// --- Add Table Data ---

TableAddDlg::TableAddDlg(void* record, QWidget* parent)
    : CVMRDialog(nullptr, kAddTableDataLayout, record, false, parent) {
  SetCaption(DialogText(kAddTableDataLayout, 0));
  setWindowTitle(DialogText(kAddTableDataLayout, 0));
  auto* column = new QVBoxLayout(this);
  column->addWidget(AddRadio(this, C::kAddOneNow));
  auto* grid = new QGridLayout;
  grid->addWidget(AddRadio(this, C::kAddAsValuesChange), 0, 0);
  auto* count = new QLineEdit(this);
  SetControlId(count, C::kEntryCount);
  grid->addWidget(count, 0, 1);
  grid->addWidget(AddLabel(this, kEntriesText), 0, 2);
  grid->addWidget(AddLabel(this, kEveryText), 1, 0, Qt::AlignRight);
  auto* interval = new QLineEdit(this);
  SetControlId(interval, C::kInterval);
  grid->addWidget(interval, 1, 1);
  grid->addWidget(AddLabel(this, kSecondsText), 1, 2);
  column->addLayout(grid);
  column->addWidget(AddLabel(this, kAddShortcutText));
  column->addWidget(AddButtons(this));
  // The entry count takes digits only; the interval is a number field.
  AttachSmartEdit(this, C::kEntryCount, QStringLiteral("0123456789"))->setHidden(false);
  AttachSmartEdit(this, C::kInterval)->setHidden(false);
  // Has to stay last: the exchange and FollowMode look for controls that must already exist. A
  // virtual call in a constructor runs this class's own version.
  UpdateData(false);
}

bool TableAddDlg::RememberedPosition(bool store, QPoint* point) { return UseRememberedPlace(AddPlace(), store, point); }

bool TableAddDlg::UpdateData(bool save) {
  // The engine data is the first element of a descriptor array indexed by AddTableDataField.
  // Without a record there is nothing to exchange, and that counts as success.
  auto* record = static_cast<FieldDescriptor*>(engineData());
  if (!record) return true;
  // The exchange's direction flag is the reverse of save: true loads the controls. The first field
  // that fails stops the chain, so later fields are not exchanged.
  bool ok = ExchangeField(this, &record[AddTableDataField::kMode], C::kAddOneNow, !save, false);
  if (ok) ok = ExchangeField(this, &record[AddTableDataField::kEntryCount], C::kEntryCount, !save, false);
  if (ok) ok = ExchangeField(this, &record[AddTableDataField::kInterval], C::kInterval, !save, false);
  // Runs after loading and saving, and also after a failed exchange, so the number fields match
  // the radio whatever the result.
  FollowMode();
  return ok;
}

void TableAddDlg::FollowMode() {
  // The lookup is tested before the cast; with no such radio the fields count as not collecting
  // and are disabled.
  const bool collecting = FindControl(this, C::kAddAsValuesChange) &&
                          static_cast<QRadioButton*>(FindControl(this, C::kAddAsValuesChange))->isChecked();
  for (const int id : {C::kEntryCount, C::kInterval})
    if (QWidget* edit = FindControl(this, id)) edit->setEnabled(collecting);
}

// --- Remove Table Data ---

TableRemoveDlg::TableRemoveDlg(void* record, QWidget* parent)
    : CVMRDialog(nullptr, kRemoveTableDataLayout, record, false, parent) {
  SetCaption(DialogText(kRemoveTableDataLayout, 0));
  setWindowTitle(DialogText(kRemoveTableDataLayout, 0));
  auto* column = new QVBoxLayout(this);
  column->addWidget(AddRadio(this, C::kRemoveLast));
  column->addWidget(AddRadio(this, C::kRemoveAll));
  column->addWidget(AddLabel(this, kRemoveShortcutText));
  column->addWidget(AddButtons(this));
  UpdateData(false);
}

bool TableRemoveDlg::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(RemovePlace(), store, point);
}

bool TableRemoveDlg::UpdateData(bool save) {
  auto* record = static_cast<FieldDescriptor*>(engineData());
  if (!record) return true;
  return ExchangeField(this, &record[RemoveTableDataField::kMode], C::kRemoveLast, !save, false);
}

bool RunAddTableDataDialog(void*, void*, void* data, uint32_t value) {
  // Refused before a dialog is built, so the UpdateData call in the constructor has a record to
  // load from.
  if (!data) return false;
  TableAddDlg dialog(data);
  return RunMadeDialog(&dialog, value);
}

bool RunRemoveTableDataDialog(void*, void*, void* data, uint32_t value) {
  if (!data) return false;
  TableRemoveDlg dialog(data);
  return RunMadeDialog(&dialog, value);
}
