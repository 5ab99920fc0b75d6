/*
 * Runs a tabbed dialog whose pages move values between field records and their controls. The first
 * showing loads the pages and picks the start tab; after that, changing tabs or pressing OK saves
 * the page in front, and a failed check keeps the sheet on it. With live apply on, such a save
 * also calls Apply and reloads the page if that returns nonzero. The flags initialised_,
 * switchingBack_ and exchangeGuard_ keep these steps from setting each other off.
 */
#include "dialogs/sheets/prop_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/controls/field_exchange.h"
#include "dialogs/dialog_frame.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

int32_t gCurrentPageKind = 0;

}  // namespace

VMRPropPage::VMRPropPage(int layoutId, int anchorControl, FieldDescriptor* fields, void* object,
                         PageControlIdCallback controlId, int32_t pageKind, int32_t fieldCount, QWidget* parent)
    : QWidget(parent),
      layoutId_(layoutId),
      pageKind_(pageKind),
      fieldCount_(fieldCount),
      fields_(fields),
      object_(object),
      controlId_(controlId),
      anchorControl_(anchorControl) {
  setObjectName(QStringLiteral("page%1").arg(layoutId));
}

void VMRPropPage::ShowHelp() {
  const uint32_t topic = GetHelpTopicIndex();
  if (topic && DialogFrame().OpenHelpTopic) DialogFrame().OpenHelpTopic(topic);
}

// A failed field does not stop the loop: the fields after it are still exchanged, and false is
// returned at the end. An id of 0 skips the field, and a page without records or an id callback
// succeeds at once.
bool VMRPropPage::ExchangePageFields(bool save) {
  gCurrentPageKind = pageKind_;
  bool result = true;
  for (int32_t i = 0; i < fieldCount_ && fields_ && controlId_; ++i) {
    const uint32_t id = controlId_(pageKind_, i);
    if (id && !ExchangeField(this, &fields_[i], int(id), !save, true)) result = false;
  }
  return result;
}

bool VMRPropPage::UpdateData(bool save) {
  if (!ExchangePageFields(save)) return false;
  // Applies only after the whole save passed; the reload shows the records as the apply left them,
  // and its own result is ignored.
  if (CVMRPropSheet* sheet = Sheet(); save && sheet && sheet->liveApply() && sheet->Apply()) ExchangePageFields(false);
  return true;
}

CVMRPropSheet* VMRPropPage::Sheet() const {
  // QTabWidget reparents its pages to an inner stack, so the sheet is not the direct parent.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* sheet = dynamic_cast<CVMRPropSheet*>(w)) return sheet;
  return nullptr;
}

int32_t VMRPropPage::CurrentPageKind() { return gCurrentPageKind; }

CVMRPropSheet::CVMRPropSheet(const QString& caption, QWidget* parent, int startPage, bool semiModal, void* engineData,
                             DialogApplyCallback apply)
    : CAnimationFriendlyDialog(parent ? parent : DialogFrame().MainWindow()),
      tabs_(new QTabWidget(this)),
      buttons_(new QDialogButtonBox(this)),
      startPage_(startPage),
      semiModal_(semiModal),
      engineData_(engineData),
      apply_(apply) {
  setWindowTitle(caption);
  UseDialogFace(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(buttons_);
  QPushButton* ok = AddStandardButton(buttons_, kIdOk);
  QPushButton* cancel = AddStandardButton(buttons_, kIdCancel);
  QPushButton* help = AddStandardButton(buttons_, kHelpButton);
  ok->setDefault(true);
  help->setEnabled(HelpTopicsAvailable());
  connect(ok, &QPushButton::clicked, this, &CVMRPropSheet::accept);
  // Pressing Cancel or Help counts as cancelling while the press lasts: number edits then raise no message.
  connect(cancel, &QPushButton::pressed, this, [this] { SetPageCancelling(true); });
  connect(help, &QPushButton::pressed, this, [this] { SetPageCancelling(true); });
  connect(cancel, &QPushButton::clicked, this, &CVMRPropSheet::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  // The first addTab already fires this, and PageChanged then just notes the index because
  // initialised_ is still false.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
  if (semiModal_) {
    mode_ = std::make_unique<SemiModalMode>(this, [this](QEvent::Type type, Qt::MouseButton button, QPoint global) {
      OnSketchPointer(type, button, global);
    });
  }
}

CVMRPropSheet::~CVMRPropSheet() = default;

void CVMRPropSheet::AddPage(VMRPropPage* page, const QString& title) {
  pages_.push_back(page);
  tabs_->addTab(page, title);
}

VMRPropPage* CVMRPropSheet::activePage() const { return dynamic_cast<VMRPropPage*>(tabs_->currentWidget()); }

bool CVMRPropSheet::SaveAndApply(bool save) {
  if (exchangeGuard_) return true;
  VMRPropPage* page = activePage();
  exchangeGuard_ = true;
  const bool result = page ? page->ExchangePageFields(save) : true;
  const int changed = save && result ? Apply() : 0;
  exchangeGuard_ = false;
  // The guard must be down again here, or this reload would return at the first line. With save
  // false, changed is 0 in the nested call, so the recursion ends after one step.
  if (changed) SaveAndApply(false);
  return result;
}

bool CVMRPropSheet::RememberedPosition(bool store, QPoint* point) {
  return UseRememberedPlace(SharedSheetPlace(), store, point);
}

int CVMRPropSheet::DoModal() {
  QWidget* main = DialogFrame().MainWindow();
  if (!main || !main->isVisible()) return kIdCancel;
  RenderServices().FlushSketchViews(1);
  return RunModalLoop(mode_.get());
}

void CVMRPropSheet::OnSketchPointer(QEvent::Type type, Qt::MouseButton button, QPoint global) {
  DialogApplyCallback value = nullptr;
  if (!SketchPointerAt(type, button, global, &value)) return;
  CurrentSketchScope scope(ActiveSketch());
  // Pages hold raw pointers to their field records, so the teardown comes before the callback gets
  // the engine data.
  RebuildPages(true);
  if (value && value(engineData_)) RebuildPages(false);
}

void CVMRPropSheet::accept() {
  VMRPropPage* page = activePage();
  // Clears a cancelling state left by an earlier press of Help, which would otherwise silence the
  // messages of this check.
  SetPageCancelling(false);
  // A failed check keeps the sheet open with the focus where the check put it.
  if (page && !page->UpdateData(true)) return;
  done(kIdOk);
}

void CVMRPropSheet::reject() {
  SetPageCancelling(true);
  done(kIdCancel);
}

void CVMRPropSheet::setVisible(bool visible) {
  // Runs once, before the base class shows the window, so the sheet appears already filled and
  // placed.
  if (visible && !initialised_) Initialise();
  CAnimationFriendlyDialog::setVisible(visible);
}

void CVMRPropSheet::Initialise() {
  initialised_ = true;
  if (mode_) mode_->Opened();
  exchangeGuard_ = false;
  // Must come before the start tab is chosen. With initialised_ set, moving from tab 0 to a
  // startPage_ of 2 makes PageChanged save page 0, and controls not yet loaded would overwrite its
  // records.
  for (VMRPropPage* page : pages_) page->ExchangePageFields(false);
  if (startPage_ >= 0 && startPage_ < tabs_->count()) tabs_->setCurrentIndex(startPage_);
  shownPage_ = tabs_->currentIndex();
  // Tab reaches the sheet's buttons after the pages' controls.
  QWidget* last = nullptr;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (w != buttons_ && !buttons_->isAncestorOf(w)) last = w;
  // The box's own layout holds its buttons in the desktop's order.
  for (int i = 0; buttons_->layout() && i < buttons_->layout()->count(); ++i) {
    QWidget* button = buttons_->layout()->itemAt(i)->widget();
    if (!qobject_cast<QAbstractButton*>(button)) continue;
    if (last) QWidget::setTabOrder(last, button);
    last = button;
  }
  // The tabs are as large as the largest page, so no page grows the sheet.
  PlaceAtOpening(this, [this](bool store, QPoint* point) { return RememberedPosition(store, point); });
}

void CVMRPropSheet::PageChanged(int index) {
  if (switchingBack_ || !initialised_) {
    shownPage_ = index;
    return;
  }
  // The page left saves its fields; a failed check keeps it in front.
  auto* left = shownPage_ >= 0 ? dynamic_cast<VMRPropPage*>(tabs_->widget(shownPage_)) : nullptr;
  if (left && !left->UpdateData(true)) {
    switchingBack_ = true;
    // Re-enters PageChanged at once. If page 1 fails when tab 3 is clicked, that call arrives with
    // index 1, and the flag makes it only record the index instead of saving again.
    tabs_->setCurrentIndex(shownPage_);
    switchingBack_ = false;
    return;
  }
  // The page shown loads the fields as they are now.
  shownPage_ = index;
  if (auto* shown = dynamic_cast<VMRPropPage*>(tabs_->widget(index))) shown->ExchangePageFields(false);
}

// Drops pages from the end without saving them. With 4 pages and keep 1, tabs 3, 2 and 1 go.
// removeTab leaves the page widget alive, hence the delete.
void CVMRPropSheet::RemovePagesAfter(int keep) {
  switchingBack_ = true;
  while (int(pages_.size()) > keep) {
    VMRPropPage* page = pages_.back();
    pages_.pop_back();
    tabs_->removeTab(tabs_->indexOf(page));
    delete page;
  }
  switchingBack_ = false;
  shownPage_ = tabs_->currentIndex();
}

// Neither saves the page left nor loads the one shown. The index is read back because QTabWidget
// ignores one out of range.
void CVMRPropSheet::ShowPageQuietly(int index) {
  switchingBack_ = true;
  tabs_->setCurrentIndex(index);
  switchingBack_ = false;
  shownPage_ = tabs_->currentIndex();
}

void CVMRPropSheet::SetPageCancelling(bool on) {
  if (VMRPropPage* page = activePage()) page->SetCancelling(on);
}

void CVMRPropSheet::ShowHelp() {
  if (VMRPropPage* page = activePage()) page->ShowHelp();
}

void CVMRPropSheet::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Set before the base class gets the key, since a dialog turns Escape into reject; other keys
  // that arrive here clear the state.
  SetPageCancelling(key == Qt::Key_Escape || key == Qt::Key_F1);
  if (key == Qt::Key_F1) {
    ShowHelp();
    return;
  }
  CAnimationFriendlyDialog::keyPressEvent(event);
}

bool CVMRPropSheet::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    SetPageCancelling(false);
    if (mode_) mode_->Activated();
  }
  if (event->type() == QEvent::WindowDeactivate && mode_) mode_->Deactivated(QApplication::activeWindow());
  // A spontaneous hide comes from the window system, such as minimising, and does not store the
  // position.
  if (event->type() == QEvent::Hide && initialised_ && !event->spontaneous()) {
    QPoint at = pos();
    RememberedPosition(true, &at);
  }
  return CAnimationFriendlyDialog::event(event);
}
