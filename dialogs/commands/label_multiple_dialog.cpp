/*
 * Shows the label edit, the example and the box of a command's record, and hands what the user
 * enters back to that record. A keystroke in the edit or a click on the box goes through
 * SaveAndApply: Save copies the controls into the record, Apply passes the record to the command's
 * callback, and RefreshFromData shows what the command left in it. The example is formatted in the
 * sketch that was current when the dialog was made. The record belongs to the caller and has to
 * outlive the dialog.
 */
#include "dialogs/commands/label_multiple_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>

#include "dialogs/controls/mfs_button.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "foundation/field_descriptor.h"
#include "model/sketch.h"
#include "text/labels/label_sequences.h"

namespace {

namespace L = LabelMultipleControl;

// The characters of the first label the edit takes.
constexpr int kFirstLabelLength = 256;

// True when all of the asked bits are set: with kFieldVisible | kFieldEnabled, a field that is
// visible but greyed gives false.
bool Has(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

}  // namespace

RememberedPlace& LabelMultiplePlace() {
  static RememberedPlace place;
  return place;
}

CLabelMultiple::CLabelMultiple(FieldDescriptor* record, LabelRecordChanged changed, QWidget* parent)
    : CVMRDialog(&CLabelMultiple::Apply, kLabelMultipleDialogLayout, &link_, false, parent) {
  // The base was given the address of link_ before this member was initialised, so link_ is filled
  // here, ahead of the first UpdateData, which reads it.
  link_.record = record;
  link_.changed = changed;
  sketch_ = CurrentSketch();
  const QString caption = DialogText(kLabelMultipleDialogLayout, 0);
  SetCaption(caption);
  setWindowTitle(caption);

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(DialogText(kLabelMultipleDialogLayout, -1), this));
  edit_ = new QLineEdit(this);
  SetControlId(edit_, L::kFirstLabel);
  edit_->setMaxLength(kFirstLabelLength);
  row->addWidget(edit_, 1);
  layout->addLayout(row);

  example_ = new CMfsButton(0, this);
  SetControlId(example_, L::kExample);
  example_->setText(DialogText(kLabelMultipleDialogLayout, L::kExample));
  // Without focus the example stays out of the tab order, and a click on it leaves the caret in
  // the edit.
  example_->setFocusPolicy(Qt::NoFocus);
  example_->SetWrap(false);
  example_->SetAlignment(0);
  layout->addWidget(example_);

  showLabels_ = new QCheckBox(DialogText(kLabelMultipleDialogLayout, L::kShowLabels), this);
  SetControlId(showLabels_, L::kShowLabels);
  layout->addWidget(showLabels_);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = AddDialogButton(buttons, kIdOk, DialogText(kLabelMultipleDialogLayout, kIdOk), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  QPushButton* cancel = AddDialogButton(buttons, kIdCancel, DialogText(kLabelMultipleDialogLayout, kIdCancel),
                                        QDialogButtonBox::RejectRole);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kLabelMultipleDialogLayout, kIdHelp), QDialogButtonBox::HelpRole);
  help->setEnabled(HelpTopicsAvailable());
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  layout->addWidget(buttons);

  UpdateData(false);
  ApplyFontSubstitution(edit_);
  // Both signals come from the user alone: setText does not emit textEdited and setChecked does
  // not emit clicked, so RefreshFromData can write the controls without starting another save.
  connect(edit_, &QLineEdit::textEdited, this, [this] { OnEdited(); });
  connect(showLabels_, &QCheckBox::clicked, this, [this] { SaveAndApply(true); });
}

CLabelMultiple::~CLabelMultiple() = default;

int CLabelMultiple::Apply(void* data) {
  const auto* link = static_cast<const Link*>(data);
  // A missing record or callback gives 0, the answer for a record that was not changed.
  return link->record && link->changed ? link->changed(link->record) : 0;
}

bool CLabelMultiple::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(LabelMultiplePlace(), store, point);
}

bool CLabelMultiple::UpdateData(bool save) {
  if (!link_.record) return true;
  if (save)
    Save();
  else
    RefreshFromData();
  return true;
}

void CLabelMultiple::RefreshFromData() {
  FieldDescriptor* record = link_.record;
  if (!record) return;
  const char16_t* text = record[kLabelDialogText].value.text;
  const QString typed = text ? QString::fromUtf16(text) : QString();
  // Only a text that differs is put back, so that the caret stays where the user types.
  if (edit_->text() != typed) edit_->setText(typed);
  const FieldDescriptor& show = record[kLabelDialogShowLabels];
  if (show.flags & kFieldVisible) {
    showLabels_->setVisible(true);
    showLabels_->setChecked(show.value.integer == 1);
    showLabels_->setEnabled(show.flags & kFieldEnabled);
  } else {
    showLabels_->setVisible(false);
  }
  {
    // The scope ends with this block, so the dialog's sketch is current just while the example is
    // worked out.
    std::optional<CurrentSketchScope> scope;
    if (sketch_) scope.emplace(sketch_);
    example_->SetMfsText(LabelExampleText(text ? text : u""));
  }
  example_->updateGeometry();
  ok_->setEnabled(record[kLabelDialogOk].flags & kFieldEnabled);
}

void CLabelMultiple::Save() {
  FieldDescriptor* record = link_.record;
  FieldDescriptor& field = record[kLabelDialogText];
  // maximum counts the closing null: with a maximum of 64, a typed text of 100 units is cut to 63
  // and the null goes to index 63. The test for a maximum above 0 keeps maximum - 1 from becoming
  // a huge size_t.
  if (field.value.text && field.maximum > 0) {
    const std::u16string text = edit_->text().left(kFirstLabelLength).toStdU16String();
    const size_t length = std::min(text.size(), size_t(field.maximum - 1));
    std::copy_n(text.data(), length, field.value.text);
    field.value.text[length] = 0;
  }
  FieldDescriptor& show = record[kLabelDialogShowLabels];
  // A hidden or greyed box leaves the record's value as the command set it.
  if (Has(show.flags, kFieldVisible | kFieldEnabled)) show.value.integer = showLabels_->isChecked() ? 1 : 0;
}

void CLabelMultiple::OnEdited() {
  LabelEditChanged(edit_);
  SaveAndApply(true);
}

bool RunLabelMultipleDialog(void*, void* callback, void* data, uint32_t value) {
  if (!data) return false;
  // The command goes on in the sketch it asked from, whichever the dialog's loop made current.
  CurrentSketchScope keep(CurrentSketch());
  CLabelMultiple dialog(static_cast<FieldDescriptor*>(data), reinterpret_cast<LabelRecordChanged>(callback));
  return RunMadeDialog(&dialog, value);
}
