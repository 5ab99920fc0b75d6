/*
 * Builds four dialogs in code: two ask for a name, one shows a message and one edits a list of
 * transformations. The Ask functions prefill the caller's name and overwrite it only on OK, while
 * the Run functions have the maker signature and take their input through the untyped data
 * pointer. Three dialogs run through DoModal and have a remembered place each; the one for a new
 * tool runs its own modal loop. The list dialog edits a copy of the names and writes to the
 * caller's arrays in UpdateData, but reports the selected transformation for highlighting at once.
 */
#include "dialogs/documents/custom_tool_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "dialogs/controls/mfs_button.h"
#include "dialogs/dialog_frame.h"
#include "dialogs/dialog_makers.h"
#include "interact/commands/custom_transforms.h"
#include "interact/custom_tools/script_view.h"
#include "text/mfs/mfs_node.h"

namespace {

namespace C = CustomToolControl;

// With the buddy set, a mnemonic in the label's text moves the focus to the edit.
QLabel* AddLabel(QWidget* dialog, int layout, int id, QWidget* buddy) {
  auto* label = new QLabel(DialogText(layout, id), dialog);
  SetControlId(label, id);
  label->setBuddy(buddy);
  return label;
}

// Help is not covered here: its button emits neither signal, so each dialog with Help connects it
// to ShowHelp itself.
void ConnectStandard(QDialog* dialog, QDialogButtonBox* buttons) {
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// Built on first use and kept until the program ends, so a place stored by one instance of the
// dialog is there for the next.
RememberedPlace& TransformNamePlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& MissingGivensPlace() {
  static RememberedPlace place;
  return place;
}
RememberedPlace& EditTransformsPlace() {
  static RememberedPlace place;
  return place;
}

}  // namespace

// --- Define Custom Transform ---

CCustToolDialog::CCustToolDialog(const QString& name, QWidget* parent)
    : CVMRDialog(kCustomTransformNameLayout, parent) {
  SetCaption(DialogText(kCustomTransformNameLayout, 0));
  setWindowTitle(DialogText(kCustomTransformNameLayout, 0));
  SetHelpTopicIndex(kCustomTransformNameHelpTopic);
  edit_ = new QLineEdit(this);
  SetControlId(edit_, C::kTransformName);
  // The limit also cuts the name passed in, because setText obeys it.
  edit_->setMaxLength(kCustomTransformNameMost);
  edit_->setText(name);
  auto* column = new QVBoxLayout(this);
  column->addWidget(AddLabel(this, kCustomTransformNameLayout, C::kNameLabel, edit_));
  column->addWidget(edit_);
  auto* buttons = new QDialogButtonBox(this);
  ok_ = AddStandardButton(buttons, kIdOk);
  ok_->setDefault(true);
  AddStandardButton(buttons, kIdCancel);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kCustomTransformNameLayout, kIdHelp), QDialogButtonBox::HelpRole);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  ConnectStandard(this, buttons);
  column->addWidget(buttons);
  const auto follow = [this] {
    const QString text = edit_->text();
    // An empty text or one of spaces alone disables OK; a single other character, as in " a ",
    // enables it.
    ok_->setEnabled(std::any_of(text.begin(), text.end(), [](QChar c) { return c != u' '; }));
  };
  connect(edit_, &QLineEdit::textChanged, this, follow);
  // The initial text was set before the connection existed, so the button's first state has to be
  // worked out by hand.
  follow();
  edit_->selectAll();
}

bool CCustToolDialog::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(TransformNamePlace(), store, point);
}

QString CCustToolDialog::name() const { return edit_->text().left(kCustomTransformNameMost); }

bool AskCustomTransformNameInDialog(std::u16string* name, QWidget* parent) {
  CCustToolDialog dialog(QString::fromStdU16String(*name), parent);
  if (dialog.DoModal() != kIdOk) return false;
  *name = dialog.name().toStdU16String();
  return true;
}

// --- New Tool ---

CNameDialog::CNameDialog(const QString& name, QWidget* parent)
    : CAnimationFriendlyDialog(parent ? parent : DialogFrame().MainWindow()) {
  setObjectName(QStringLiteral("dialog%1").arg(kNewToolLayout));
  UseDialogFace(this);
  setWindowTitle(DialogText(kNewToolLayout, 0));
  edit_ = new QLineEdit(this);
  SetControlId(edit_, C::kToolName);
  edit_->setText(name);
  show_ = new QCheckBox(DialogText(kNewToolLayout, C::kShowScriptView), this);
  SetControlId(show_, C::kShowScriptView);
  show_->setChecked(ScriptView().IsScriptViewVisible() != 0);
  // clicked fires for the user's clicks but not for setChecked, so bringing the box up to date
  // here and in Run does not switch the script view.
  connect(show_, &QCheckBox::clicked, this, [](bool checked) { ScriptView().ShowScriptView(checked ? 1 : 0); });
  auto* column = new QVBoxLayout(this);
  column->addWidget(AddLabel(this, kNewToolLayout, C::kNameLabel, edit_));
  column->addWidget(edit_);
  column->addWidget(show_);
  auto* buttons = new QDialogButtonBox(this);
  AddStandardButton(buttons, kIdOk)->setDefault(true);
  AddStandardButton(buttons, kIdCancel);
  ConnectStandard(this, buttons);
  column->addWidget(buttons);
  edit_->selectAll();
}

QString CNameDialog::name() const { return edit_->text(); }

bool CNameDialog::Run() {
  QWidget* main = DialogFrame().MainWindow();
  // Gives the same answer as Cancel, so the caller's name stays unchanged.
  if (!main || !main->isVisible()) return false;
  // The box shows the script view as it is when the dialog opens.
  show_->setChecked(ScriptView().IsScriptViewVisible() != 0);
  // Sizes the dialog to its contents first; that size then becomes the minimum, so the user can
  // enlarge the dialog but not shrink it below its controls.
  adjustSize();
  setMinimumSize(size());
  return RunModalLoop() == QDialog::Accepted;
}

bool AskNewToolNameInDialog(std::u16string* name, QWidget* parent) {
  CNameDialog dialog(QString::fromStdU16String(*name), parent);
  if (!dialog.Run()) return false;
  *name = dialog.name().toStdU16String();
  return true;
}

// --- Missing Assumed Objects ---

CMissingGivens::CMissingGivens(const MfsNode* message, uint32_t helpTopic, QWidget* parent)
    : CVMRDialog(kMissingGivensLayout, parent) {
  SetCaption(DialogText(kMissingGivensLayout, 0));
  setWindowTitle(DialogText(kMissingGivensLayout, 0));
  SetHelpTopicIndex(helpTopic);
  message_ = new CMfsButton(0, this);
  SetControlId(message_, C::kMessage);
  message_->setText(DialogText(kMissingGivensLayout, C::kMessage));
  message_->SetFontAndSize(13);
  message_->resize(kMessageWidth, kMessageHeight);
  // The caller keeps its own tree. Without a message the box has no text to measure and keeps its
  // minimum height.
  message_->SetMfsText(message ? CopyMfsTree(message) : nullptr);
  // The box grows downward to the message; the buttons follow below it.
  const int needed = message_->mfsText() ? message_->GetIdealSize().height() : 0;
  // The width is fixed and the height only grows: a text needing 90 gets 90, one needing 40 still
  // gets 64.
  message_->setFixedSize(kMessageWidth, std::max(kMessageHeight, needed));
  auto* column = new QVBoxLayout(this);
  column->addWidget(message_);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* proceed =
      AddDialogButton(buttons, kIdOk, DialogText(kMissingGivensLayout, kIdOk), QDialogButtonBox::AcceptRole);
  proceed->setDefault(true);
  if (helpTopic) {
    QPushButton* help = AddStandardButton(buttons, kIdHelp);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  }
  ConnectStandard(this, buttons);
  column->addWidget(buttons);
  // Holds the dialog at its layout's size hint, so it follows the height of the message and the
  // user cannot resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

bool CMissingGivens::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(MissingGivensPlace(), store, point);
}

// The topic goes to the constructor, which needs it to decide on the Help button, so RunMadeDialog
// is not used here.
bool RunMissingGivensDialog(void*, void*, void* data, uint32_t value) {
  if (!data) return false;
  CMissingGivens dialog(static_cast<const MfsNode*>(data), value);
  return dialog.DoModal() == kIdOk;
}

// --- Edit Custom Transforms ---

CEditCustTransDialog::CEditCustTransDialog(CustomTransformEdit* edit, QWidget* parent)
    : CVMRDialog(nullptr, kEditCustomTransformsLayout, edit, false, parent), edit_(edit) {
  SetCaption(DialogText(kEditCustomTransformsLayout, 0));
  setWindowTitle(DialogText(kEditCustomTransformsLayout, 0));
  // Trusts the count only as far as both arrays reach: a count of 5 with 4 entries and 3 names
  // gives 3, and a negative count gives 0.
  const int count = std::clamp<int>(edit->count, 0, int(std::min(edit->entries.size(), edit->names.size())));
  // Ids start at 1 because 0 stands for no id.
  for (int i = 0; i < count; ++i) strings_.Append(uint32_t(i + 1), QString::fromStdU16String(edit->names[size_t(i)]));
  strings_.renameAllowed = 1;
  strings_.reorderAllowed = 1;
  // This copy keeps the order in which the entries came, so id - 1 still finds the right entry
  // after rows have been moved or removed.
  original_.assign(edit->entries.begin(), edit->entries.begin() + count);
  strings_.userData = this;
  // Each string's id is its entry's place in the command's list as it came, plus one.
  strings_.selectionChanged = [](uint32_t id, void* data) {
    auto* dialog = static_cast<CEditCustTransDialog*>(data);
    if (!dialog->edit_->highlight) return;
    const bool valid = id > 0 && id <= dialog->original_.size();
    // Id 0, sent when nothing is selected, becomes a null entry here.
    dialog->edit_->highlight(dialog->edit_, valid ? dialog->original_[id - 1] : nullptr);
  };

  list_ = new VMRUserStringListBox(&strings_, this);
  SetControlId(list_, C::kTransformList);
  name_ = new QLineEdit(this);
  SetControlId(name_, C::kTransformEdit);
  // Leaves one place of the 256-character slot for the terminator.
  name_->setMaxLength(kUserStringSlot - 1);
  auto* remove = new QPushButton(DialogText(kEditCustomTransformsLayout, C::kRemove), this);
  SetControlId(remove, C::kRemove);
  auto* column = new QVBoxLayout(this);
  column->addWidget(list_, 1);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(AddLabel(this, kEditCustomTransformsLayout, C::kTransformNameLabel, name_));
  nameRow->addWidget(name_, 1);
  nameRow->addWidget(remove);
  column->addLayout(nameRow);
  auto* buttons = new QDialogButtonBox(this);
  AddStandardButton(buttons, kIdOk)->setDefault(true);
  AddStandardButton(buttons, kIdCancel);
  QPushButton* help = AddStandardButton(buttons, kIdHelp);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  ConnectStandard(this, buttons);
  column->addWidget(buttons);

  connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  // textEdited fires for the user's typing but not for setText, so a name that the program puts
  // into the edit is not taken for a rename.
  connect(name_, &QLineEdit::textEdited, this, [this] { list_->RenameSelected(); });
  // The edit is joined before the list is filled, since filling also selects a string and the edit
  // shows the selected one.
  list_->SetCompanionEdit(name_);
  list_->FillFromList();
}

bool CEditCustTransDialog::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(EditTransformsPlace(), store, point);
}

void CEditCustTransDialog::RemoveSelected() {
  const int index = list_->currentRow();
  // The current row is -1 when no item is current, and then nothing is removed.
  if (index >= 0) list_->DeleteItem(index);
}

// Runs the list back into the command's arrays through the ids. If A, B, C came in, B was removed
// and C dragged to the front, the ids read 3, 1, so the entries become C, A with their current
// names and the count 2. Nothing is loaded when save is false, because the constructor has already
// filled the controls.
bool CEditCustTransDialog::UpdateData(bool save) {
  if (!save) return true;
  // The entries and names by their new places; the command frees the entries left out.
  const int kept = strings_.Size();
  std::vector<CustomTransform*> entries;
  std::vector<std::u16string> names;
  for (int i = 0; i < kept; ++i) {
    const uint32_t id = strings_.ids[size_t(i)];
    // An id that leads to no original entry is skipped together with its name, which keeps the two
    // vectors in step.
    if (id == 0 || id > original_.size()) continue;
    entries.push_back(original_[id - 1]);
    names.push_back(strings_.StringAt(i).toStdU16String());
  }
  for (size_t i = 0; i < entries.size() && i < edit_->names.size(); ++i) {
    edit_->entries[i] = entries[i];
    edit_->names[i] = names[i];
  }
  edit_->count = int(entries.size());
  return true;
}

bool RunEditCustomTransformsDialog(void*, void*, void* data, uint32_t value) {
  if (!data) return false;
  CEditCustTransDialog dialog(static_cast<CustomTransformEdit*>(data));
  // RunMadeDialog overwrites the help topic, so a value of 0 is replaced by the dialog's own
  // topic, 63, beforehand.
  return RunMadeDialog(&dialog, value ? value : kEditCustomTransformsHelpTopic);
}
