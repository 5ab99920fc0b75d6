/*
 * Shows a collection's entries with icons and titles and opens the selected ones through the host;
 * a second, smaller dialog asks for a collection code. RunLibraryDialog either runs a new dialog
 * or hands the record to the one already running, found through gOpenLibrary. The list keeps no
 * entries of its own: it measures and draws by index from the dialog's collection. A collection
 * that arrives while entries are being opened waits in pending_ until opening_ is back at zero, so
 * the indices in use keep their meaning.
 */
#include "dialogs/windows/library_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "dialogs/dialog_frame.h"
#include "foundation/alerts.h"
#include "foundation/host_services.h"
#include "foundation/listener_list.h"
#include "kinds/pictures/pictures.h"
#include "model/affine_map.h"
#include "model/sketch.h"
#include "render/picture_image.h"
#include "storage/links.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/mfs_node.h"
#include "text/mfs/text_runs.h"

namespace {

// Icons are drawn at this part of the list's zoom, and the icon column is this much wider than the widest.
constexpr double kIconScale = 0.85;
constexpr int kIconColumnMargin = 8;
constexpr int kListWidth = 360;
constexpr int kListHeight = 240;

CRDBDialog* gOpenLibrary = nullptr;

// The built-in picture of a category, or null when it cannot be had.
PictureRecord* CategoryIcon(int category) {
  // Indexed by category, so the order must follow the category values, with kEntryFolder the last
  // one accepted.
  static constexpr int32_t kPictures[] = {kResourcePictureSketch, kResourcePictureDocument, kResourcePictureFolder};
  if (category < 0 || category > kEntryFolder) return nullptr;
  const uint32_t id = GetResourcePicture(kPictures[category]);
  PictureRecord* record = id ? PictureRecordOfId(id) : nullptr;
  return record && record->holder && *record->holder ? record : nullptr;
}

// The title as a formatted-text row laid out in the context; null when memory is short.
MfsNode* TitleTree(const std::u16string& title, MfsDrawContext* context) {
  MfsNode* row = NewMfsNode(kMfsRow, nullptr, 0);
  if (!row) return nullptr;
  // The length is capped at 32,767 units, so a title of 40,000 is laid out without its last 7,233.
  // If the text node cannot be made, the row is freed here because the caller gets only null.
  if (!NewTextNode(row, title.data(), int32_t(std::min<size_t>(title.size(), 0x7FFF)))) {
    FreeMfsNode(row);
    return nullptr;
  }
  LayoutMfsTree(row, context);
  return row;
}

QString Text(const std::u16string& text) { return QString::fromStdU16String(text); }

// A sketch held while entries open: forgotten when it goes (an opened document may take the place of the
// untouched window the sketch was in).
class HeldSketch {
 public:
  // Without a listener the pointer could not be cleared when the sketch goes, so a failed
  // registration counts as holding no sketch.
  explicit HeldSketch(Sketch* sketch) : sketch_(sketch) {
    if (sketch_ && !AddListener(&sketch_->listeners, Forget, this)) sketch_ = nullptr;
  }
  ~HeldSketch() {
    // Once the sketch has been destroyed sketch_ is null, and its listener list must not be
    // touched any more.
    if (sketch_) RemoveListener(&sketch_->listeners, Forget, this);
  }
  HeldSketch(const HeldSketch&) = delete;
  HeldSketch& operator=(const HeldSketch&) = delete;
  Sketch* get() const { return sketch_; }

 private:
  static void Forget(void* sender, void* held, int event) {
    if (sender && event == kSketchDestroyedEvent) static_cast<HeldSketch*>(held)->sketch_ = nullptr;
  }
  static constexpr int kSketchDestroyedEvent = 1;
  Sketch* sketch_;
};

}  // namespace

// --- the list ---

RDBItemList::RDBItemList(CRDBDialog* dialog, QWidget* parent) : CMFSListBox(parent), dialog_(dialog) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  SetControlId(this, kLibraryList);
}

// Finds the column and row size that fit the icons in use. Each category is looked up once,
// however many entries share it, so icons 32 and 24 wide give a column of 32 + 8 = 40.
// MeasureEntry and DrawEntry rely on these sizes, so this must run before the items are set up.
void RDBItemList::MeasureIcons() {
  int width = 0;
  int height = 0;
  bool seen[kEntryFolder + 1] = {};
  const CollectionRecord& collection = dialog_->collection();
  for (int i = 0; i < int(collection.entries.size()); ++i) {
    const int category = dialog_->EntryCategory(i);
    if (category < 0 || category > kEntryFolder || seen[category]) continue;
    seen[category] = true;
    if (const PictureRecord* icon = CategoryIcon(category)) {
      width = std::max(width, int(icon->width));
      height = std::max(height, int(icon->height));
    }
  }
  iconColumn_ = width + kIconColumnMargin;
  iconHeight_ = height;
}

void RDBItemList::MeasureEntry(MfsDrawContext* context, int index, QSize* size) {
  const CollectionRecord& collection = dialog_->collection();
  *size = QSize(iconColumn_, iconHeight_);
  // The size already set above, icon column by icon height, stands for an index out of range and
  // for a title that cannot be laid out.
  if (index < 0 || size_t(index) >= collection.entries.size()) return;
  MfsNode* title = TitleTree(collection.entries[size_t(index)].title, context);
  if (!title) return;
  *size = QSize(iconColumn_ + title->width, std::max(iconHeight_, title->ascent + title->descent));
  FreeMfsNode(title);
}

void RDBItemList::DrawEntry(MfsDrawContext* context, int index, const QRect& rect) {
  const CollectionRecord& collection = dialog_->collection();
  if (index < 0 || size_t(index) >= collection.entries.size()) return;
  const float listZoom = context->zoom > 0 ? context->zoom : 1.0f;
  if (const PictureRecord* icon = CategoryIcon(dialog_->EntryCategory(index))) {
    const double scale = kIconScale * listZoom;
    const double width = icon->width * scale, height = icon->height * scale;
    // At zoom 1 an icon 40 wide is drawn 34 wide; in a column of 48 it starts (48 - 34) / 2 = 7
    // from the row's left edge.
    const double left = rect.left() + (iconColumn_ - width) / 2;
    const double top = rect.top() + (rect.height() - height) / 2;
    const AffineMap place{scale, 0, std::round(left), 0, scale, std::round(top)};
    DrawImageTransformed(&place, 1.0f, icon->holder, context->text.Port);
  }
  MfsNode* title = TitleTree(collection.entries[size_t(index)].title, context);
  if (!title) return;
  // The baseline sits where the title's box is centred in the row.
  const int baseline = (rect.top() + rect.bottom() + 1 + title->ascent - title->descent) / 2;
  // For a row with top 0 and bottom 19, ascent 10 and descent 4 give a baseline of (0 + 19 + 1 +
  // 10 - 4) / 2 = 13, so the title covers 3 to 17.
  context->text.X = int16_t(rect.left() + iconColumn_);
  context->text.Y = int16_t(baseline);
  DrawMfsTree(title, context, nullptr);
  FreeMfsNode(title);
}

// --- the library dialog ---

CRDBDialog::CRDBDialog(CollectionRecord* record, QWidget* parent)
    : CAnimationFriendlyDialog(parent ? parent : DialogFrame().MainWindow()) {
  // The swap takes over the caller's record without copying; the caller is left with an empty one,
  // and the destructor frees what was taken.
  std::swap(collection_, *record);
  setObjectName(QStringLiteral("dialog%1").arg(kLibraryDialogLayout));
  SetControlId(this, kLibraryDialogLayout);
  setWindowTitle(DialogText(kLibraryDialogLayout, 0));
  UseDialogFace(this);
  auto* layout = new QVBoxLayout(this);
  list_ = new RDBItemList(this, this);
  list_->setMinimumSize(kListWidth, kListHeight);
  description_ = new QLabel(this);
  description_->setWordWrap(true);
  description_->setTextFormat(Qt::PlainText);
  SetControlId(description_, kLibraryDescription);
  layout->addWidget(description_);
  layout->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(this);
  open_ = AddDialogButton(buttons, kIdOk, DialogText(kLibraryDialogLayout, kIdOk), QDialogButtonBox::AcceptRole);
  open_->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(kLibraryDialogLayout, kIdCancel), QDialogButtonBox::RejectRole);
  connect(open_, &QPushButton::clicked, this, &CRDBDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CRDBDialog::reject);
  layout->addWidget(buttons);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { UpdateOpenButton(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  // This comes last because it uses the description, the list and the Open button.
  Refresh();
}

CRDBDialog::~CRDBDialog() {
  if (gOpenLibrary == this) gOpenLibrary = nullptr;
  FreeCollectionIndex(&collection_);
  FreeCollectionIndex(&pending_);
}

CRDBDialog* CRDBDialog::Open() { return gOpenLibrary; }

int CRDBDialog::Run() {
  QWidget* main = DialogFrame().MainWindow();
  // Without a visible main window no loop is started and the answer is Cancel.
  if (!main || !main->isVisible()) return kIdCancel;
  // Set only while the loop runs, so that a collection opened from inside it comes to this dialog
  // instead of starting a second one.
  gOpenLibrary = this;
  const int result = RunModalLoop();
  gOpenLibrary = nullptr;
  return result == QDialog::Accepted ? kIdOk : kIdCancel;
}

void CRDBDialog::Refresh() {
  description_->setText(Text(collection_.description));
  list_->MeasureIcons();
  // Entries beyond the limit stay in the collection but get no row.
  list_->SetItemCount(int(std::min<size_t>(collection_.entries.size(), kCollectionEntryLimit)));
  UpdateOpenButton();
}

// Takes over the record's contents. Of several collections that arrive during one opening only the
// latest is kept, since the one still waiting is freed first; with no opening under way the new
// one is shown at once.
void CRDBDialog::ReplaceCollection(CollectionRecord* record) {
  FreeCollectionIndex(&pending_);
  std::swap(pending_, *record);
  hasPending_ = true;
  if (!opening_) TakePending();
}

void CRDBDialog::TakePending() {
  if (!hasPending_) return;
  hasPending_ = false;
  std::swap(collection_, pending_);
  // After the swap pending_ holds the collection shown until now, so this frees the old one.
  FreeCollectionIndex(&pending_);
  Refresh();
}

int CRDBDialog::EntryCategory(int index) const {
  if (index < 0 || size_t(index) >= collection_.entries.size()) return kEntryOther;
  const int kind = collection_.entries[size_t(index)].linkKind;
  if (kind < 0 || kind >= kLinkKindCount) return kEntryOther;
  return kLinkSchemeTable[kind].category;
}

// One folder alone can be opened, two folders cannot, and a document with any number of folders
// can. An empty selection gives false.
bool CRDBDialog::CanOpenSelection(const std::vector<int>& selected) const {
  int folders = 0, documents = 0;
  for (int index : selected) ++(EntryCategory(index) == kEntryFolder ? folders : documents);
  return documents > 0 || (folders == 1 && documents == 0);
}

ResultCode CRDBDialog::OpenEntry(int index) {
  if (index < 0 || size_t(index) >= collection_.entries.size()) return kResultFailed;
  // The entry's texts are copied: opening a collection may bring a new one to this dialog.
  std::u16string address;
  if (ResolveEntryLink(collection_, uint32_t(index), &address)) return kResultOutOfMemory;
  const std::u16string name = collection_.entries[size_t(index)].fileName;
  // An entry without a file name passes null, not an empty string.
  return Host().OpenLink(name.empty() ? nullptr : &name, address, HostServices::kLinkFromDocument);
}

// Opens the entries in list order and returns 1 when none of those tried failed or was cancelled,
// else 0. The indices must belong to the collection now shown.
int CRDBDialog::OpenSelectedEntries(const std::vector<int>& selected) {
  const HeldSketch start(CurrentSketch());
  const bool several = selected.size() >= 2;
  int all = 1;
  // A count, not a flag: if opening an entry leads back into this function, only the outermost
  // call takes the pending collection.
  ++opening_;
  for (int index : selected) {
    // Folders are skipped in a selection of several and do not count as failures, so a folder and
    // a document that opens still return 1.
    if (several && EntryCategory(index) == kEntryFolder) continue;
    // Opening an entry may change the current sketch, so the starting one is put back before and
    // after each; if it has been destroyed, null is set.
    SetCurrentSketch(start.get(), nullptr);
    ResultCode result = OpenEntry(index);
    SetCurrentSketch(start.get(), nullptr);
    // Codes below the first failure count as success. A cancelled entry shows no alert but still
    // clears all, which keeps the dialog open.
    if (result < kResultFirstFailure) result = kResultOk;
    if (result && result != kResultCancelled) ShowAlert(result, 0);
    if (result) all = 0;
  }
  --opening_;
  if (!opening_) TakePending();
  return all;
}

std::vector<int> CRDBDialog::SelectedIndices() const {
  std::vector<int> selected;
  for (int row = 0; row < list_->count(); ++row)
    if (list_->item(row)->isSelected()) selected.push_back(row);
  return selected;
}

void CRDBDialog::UpdateOpenButton() { open_->setEnabled(CanOpenSelection(SelectedIndices())); }

// A double click comes here without passing the Open button, so the selection is checked again.
// The dialog closes only when everything tried was opened; otherwise it stays for another attempt.
void CRDBDialog::accept() {
  const std::vector<int> selected = SelectedIndices();
  if (!CanOpenSelection(selected)) return;
  if (OpenSelectedEntries(selected) == 1) QDialog::accept();
}

// When a library is already open it takes the record and kResultCancelled comes back at once,
// without waiting for that dialog. In both cases the record's contents have been taken from the
// caller.
ResultCode RunLibraryDialog(CollectionRecord* record) {
  if (CRDBDialog* open = CRDBDialog::Open()) {
    open->ReplaceCollection(record);
    return kResultCancelled;
  }
  CRDBDialog dialog(record, nullptr);
  return dialog.Run() == kIdOk ? kResultOk : kResultCancelled;
}

ResultCode ShowCollectionInLibrary(StreamHandle stream, const std::u16string& address) {
  CollectionRecord record;
  const ResultCode loaded = LoadCollectionIndex(&record, stream, address);
  if (loaded) return loaded;
  return RunLibraryDialog(&record);
}

// --- the collection code ---

CQVLDialog::CQVLDialog(const QString& code, QWidget* parent)
    : CVMRDialog(kCollectionCodeLayout, parent), code_(code.left(kCollectionCodeLimit)) {
  SetCaption(DialogText(kCollectionCodeLayout, 0));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(DialogText(kCollectionCodeLayout, kCollectionCodeLabel), this);
  SetControlId(label, kCollectionCodeLabel);
  field_ = new QLineEdit(this);
  field_->setMaxLength(kCollectionCodeLimit);
  SetControlId(field_, kCollectionCodeField);
  label->setBuddy(field_);
  row->addWidget(label);
  row->addWidget(field_, 1);
  layout->addLayout(row);
  auto* explanation = new QLabel(DialogText(kCollectionCodeLayout, -1), this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  auto* buttons = new QDialogButtonBox(this);
  open_ = AddDialogButton(buttons, kIdOk, DialogText(kCollectionCodeLayout, kIdOk), QDialogButtonBox::AcceptRole);
  open_->setDefault(true);
  QPushButton* cancel =
      AddDialogButton(buttons, kIdCancel, DialogText(kCollectionCodeLayout, kIdCancel), QDialogButtonBox::RejectRole);
  QPushButton* help =
      AddDialogButton(buttons, kIdHelp, DialogText(kCollectionCodeLayout, kIdHelp), QDialogButtonBox::HelpRole);
  // Help needs both a topic for this dialog and help topics that can be opened.
  help->setEnabled(GetHelpTopicIndex() != 0 && HelpTopicsAvailable());
  connect(open_, &QPushButton::clicked, this, &CQVLDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &CQVLDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  layout->addWidget(buttons);
  connect(field_, &QLineEdit::textChanged, this, [this] { UpdateOpenButton(); });
  UpdateData(false);
}

// Moves the code between field and member: true reads the field into code_, false shows code_ in
// the field.
bool CQVLDialog::UpdateData(bool save) {
  if (save)
    code_ = field_->text().left(kCollectionCodeLimit);
  else
    field_->setText(code_);
  // Setting a text equal to the present one sends no textChanged, so with an empty starting code
  // only this call disables the Open button.
  UpdateOpenButton();
  return true;
}

void CQVLDialog::UpdateOpenButton() {
  const QString text = field_->text().left(kCollectionCodeLimit);
  // A code of nothing but spaces keeps the button disabled, while " a" enables it; the spaces
  // themselves are not removed.
  open_->setEnabled(std::any_of(text.begin(), text.end(), [](QChar c) { return c != u' '; }));
}

// The string passed in is the starting text and is overwritten only on OK; after Cancel it is
// unchanged.
bool AskCollectionCodeInDialog(std::u16string* code) {
  CQVLDialog dialog(QString::fromStdU16String(*code));
  if (dialog.DoModal() != kIdOk) return false;
  *code = dialog.code().toStdU16String();
  return true;
}
