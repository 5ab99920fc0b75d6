/*
 * Edits the pages of a live document, or the custom tools, through one list whose meaning
 * pagesView_ decides. SetView picks the texts, FillList rereads names from the model and settles
 * selection_, and Refresh sets the controls to match; handlers that add, move or remove an item
 * call the model first and then FillList. In the Pages view the selected page is also made the
 * document's front page, which the broken-link count relies on. The flag filling_ silences the
 * list's selection notices during a refill, and committing_ turns CommitName off. The Add Page
 * menu must be built before its command runs, because a command is an index into choices_.
 */
#include "dialogs/documents/document_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/controls/menu_button.h"
#include "dialogs/dialog_makers.h"
#include "foundation/delayed_progress.h"
#include "foundation/host_services.h"
#include "foundation/string_groups.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/menus/menu_tree.h"
#include "model/button_kinds.h"
#include "model/class_part_heads.h"
#include "model/document_options.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_buttons.h"
#include "motion/page_links.h"
#include "resources/string_table.h"
#include "storage/page_duplicate.h"

namespace {

namespace C = DocOptionsControl;

// The texts the views swap: the name label, Add, Remove and the check box, Pages view first.
constexpr int kPageNameText = 36892;
constexpr int kToolNameText = 36893;
constexpr int kAddPageText = 36894;
constexpr int kCopyToolText = 36895;
constexpr int kRemovePageText = 36896;
constexpr int kRemoveToolText = 36897;
constexpr int kShowTabsText = 36902;
constexpr int kShowScriptViewText = 36903;

// The Add Page menu's texts (string group 3).
constexpr int kAddPageGroup = 3;
constexpr int kOtherDocumentsText = 23;
constexpr int kAllPagesText = 24;
constexpr int kBlankPageText = 25;
constexpr int kDuplicateText = 26;
constexpr int kThisDocumentText = 27;

constexpr int kPageTitleLength = 80;
constexpr int kTypedNameLength = 81;
constexpr int kToolNameLength = 81;

QString IdText(int id) { return QString::fromStdU16String(std::u16string(FindResourceString(uint32_t(id)))); }
QString MenuText(int index) { return QString::fromStdU16String(GroupString(kAddPageGroup, index)); }

// The index n is zero-based. The buffer has one unit more than the 80 of a title and starts
// zeroed, so a title that is never written reads as empty.
QString PageTitle(SketchDocument* document, int32_t n) {
  char16_t title[kPageTitleLength + 1] = {};
  GetPageTitle(title, n, document);
  return QString::fromUtf16(title);
}

// Menu item texts show an "&" as it is.
QString Literal(QString text) { return text.replace('&', QStringLiteral("&&")); }

// One place for the whole run of the program: the position outlives each dialog object, and the
// next dialog opens with it.
RememberedPlace& Place() {
  static RememberedPlace place;
  return place;
}

// The context handed through a void pointer to the open-document callback: self is the document to
// leave out, others collects the rest.
struct OpenDocuments {
  SketchDocument* self;
  std::vector<SketchDocument*> others;
};

}  // namespace

// "Plan.doc" with page index 1 of 3 loses its three-character extension and becomes "Plan:2";
// "Plan.html" has four characters after the dot and becomes "Plan.html:2". With one page no number
// is added.
QString CopiedPageName(const QString& title, int32_t pageIndex, int32_t pageCount) {
  QString name = title;
  const qsizetype dot = name.lastIndexOf('.');
  if (dot >= 0 && name.size() - dot - 1 <= 3) name.truncate(dot);
  if (pageCount > 1) {
    const QString numbered = name + ':' + QString::number(pageIndex + 1);
    // The number is added whole or not at all: a 79-character name with ":2" would make 81, so it
    // stays unnumbered instead of ending in a cut number.
    if (numbered.size() <= kPageTitleLength) name = numbered;
  }
  return name.left(kPageTitleLength);
}

// --- the list ---

CDocOptListBox::CDocOptListBox(CDocOptions* owner, UserStringList* list, QWidget* parent)
    : VMRUserStringListBox(list, parent), owner_(owner) {}

// The row is not moved here. The dialog moves the item in the model and refills the list from it,
// so the list and the model keep the same order.
void CDocOptListBox::MoveItem(int from, int to) { owner_->MoveListItem(from, to); }

void CDocOptListBox::OnItemDoubleClick(int) {
  if (owner_->pagesView()) owner_->accept();
}

// --- the dialog ---

CDocOptions::CDocOptions(SketchDocument* document, bool toolsView, QWidget* parent)
    : CVMRDialog(nullptr, kDocumentOptionsLayout, document, false, parent), document_(document) {
  SetCaption(DialogText(kDocumentOptionsLayout, 0));
  setWindowTitle(DialogText(kDocumentOptionsLayout, 0));
  SetHelpTopicIndex(kDocumentOptionsHelpTopic);
  pagesView_ = !toolsView;
  strings_.reorderAllowed = 1;
  strings_.renameAllowed = 1;
  strings_.userData = this;
  // List ids are the item's index plus one, so id 1 is index 0 and id 0 becomes -1, no selection.
  // Notices that arrive while the list is being filled are dropped, since FillList sets selection_
  // itself.
  strings_.selectionChanged = [](uint32_t id, void* data) {
    auto* dialog = static_cast<CDocOptions*>(data);
    if (!dialog->filling_) dialog->OnSelection(int(id) - 1);
  };

  auto* column = new QVBoxLayout(this);
  auto* views = new QHBoxLayout;
  views->addWidget(new QLabel(DialogText(kDocumentOptionsLayout, -1), this));
  pagesRadio_ = new QRadioButton(DialogText(kDocumentOptionsLayout, C::kPagesView), this);
  toolsRadio_ = new QRadioButton(DialogText(kDocumentOptionsLayout, C::kToolsView), this);
  SetControlId(pagesRadio_, C::kPagesView);
  SetControlId(toolsRadio_, C::kToolsView);
  views->addWidget(pagesRadio_);
  views->addWidget(toolsRadio_);
  views->addStretch();
  column->addLayout(views);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  nameLabel_ = new QLabel(this);
  SetControlId(nameLabel_, C::kNameLabel);
  name_ = new QLineEdit(this);
  SetControlId(name_, C::kName);
  name_->setMaxLength(kTypedNameLength);
  nameLabel_->setBuddy(name_);
  list_ = new CDocOptListBox(this, &strings_, this);
  SetControlId(list_, C::kList);
  list_->SetCompanionEdit(name_);
  noTools_ = new QLabel(DialogText(kDocumentOptionsLayout, C::kNoTools), this);
  SetControlId(noTools_, C::kNoTools);
  noTools_->setWordWrap(true);
  noTools_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  left->addWidget(nameLabel_);
  left->addWidget(name_);
  left->addWidget(list_, 1);
  left->addWidget(noTools_, 1);
  body->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  add_ = new CMenuButton(C::kAdd, IdText(kAddPageText), this);
  SetControlId(add_, C::kAdd);
  add_->SetCommandSink([this](int, CMenuButton*) { OnAdd(); });
  remove_ = new QPushButton(this);
  SetControlId(remove_, C::kRemove);
  show_ = new QCheckBox(this);
  SetControlId(show_, C::kShowTabs);
  right->addWidget(add_);
  right->addWidget(remove_);
  right->addWidget(show_);
  right->addStretch();
  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  QPushButton* ok = AddStandardButton(buttons, kIdOk);
  ok->setDefault(true);
  QPushButton* cancel = AddStandardButton(buttons, kIdCancel);
  QPushButton* help = AddStandardButton(buttons, kIdHelp);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(help, &QPushButton::clicked, this, [this] { ShowHelp(); });
  right->addWidget(buttons);
  body->addLayout(right);
  column->addLayout(body, 1);

  // The page's link buttons whose pages are missing.
  broken_ = new QGroupBox(DialogText(kDocumentOptionsLayout, C::kBrokenGroup), this);
  SetControlId(broken_, C::kBrokenGroup);
  auto* brokenRow = new QHBoxLayout(broken_);
  auto* brokenText = new QLabel(DialogText(kDocumentOptionsLayout, C::kBrokenText), broken_);
  SetControlId(brokenText, C::kBrokenText);
  brokenText->setWordWrap(true);
  selectButtons_ = new QPushButton(DialogText(kDocumentOptionsLayout, C::kSelectButtons), broken_);
  SetControlId(selectButtons_, C::kSelectButtons);
  brokenRow->addWidget(brokenText, 1);
  brokenRow->addWidget(selectButtons_);
  column->addWidget(broken_);
  // The dialog ends at the group when it shows, at its top when it is hidden.
  column->setSizeConstraint(QLayout::SetFixedSize);

  // The radios and the check box are connected to clicked, which setChecked does not emit. SetView
  // and Refresh can therefore set them without calling these handlers again.
  connect(pagesRadio_, &QRadioButton::clicked, this, [this] { SetView(true); });
  connect(toolsRadio_, &QRadioButton::clicked, this, [this] { SetView(false); });
  connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(show_, &QCheckBox::clicked, this, [this](bool checked) { OnShowToggled(checked); });
  connect(selectButtons_, &QPushButton::clicked, this, [this] { OnSelectButtons(); });
  // textEdited reports typing only, not setText. A tool's name is stored at each keystroke, while
  // a page's name waits for CommitName; the list row of either changes only in CommitName.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (pagesView_ || selection_ < 0 || selection_ >= ItemCount()) return;
    const std::u16string name = text.left(kToolNameLength).toStdU16String();
    SetDocumentToolName(selection_, name.c_str());
  });
  name_->installEventFilter(this);
  list_->installEventFilter(this);

  (pagesView_ ? pagesRadio_ : toolsRadio_)->setChecked(true);
  // FrontPageIndex can be negative, so the first page stands in for it. The Tools view opens with
  // selection_ at its initial 0.
  const int front = std::max(0, FrontPageIndex(document_));
  if (pagesView_) selection_ = front;
  // Called with the view already set, this sets the view's texts and fills the list for the first
  // time.
  SetView(pagesView_);
}

bool CDocOptions::RememberedPosition(bool store, QPoint* point) { return UseRememberedPlace(Place(), store, point); }

// The page calls take the document, but the tool calls take none: they work on the current tools
// list.
int CDocOptions::ItemCount() const { return pagesView_ ? DocumentPageCount(document_) : ToolsListCount(); }

QString CDocOptions::ItemText(int index) const {
  if (pagesView_) return PageTitle(document_, index);
  char16_t name[kToolNameLength + 1] = {};
  GetDocumentToolName(index, name, kToolNameLength + 1);
  return QString::fromUtf16(name);
}

// The Tools selection is saved before pagesView_ changes, because selection_ serves both views.
// With tool 3 selected and page 1 in front, going to Pages selects 1 and coming back selects 3
// again.
void CDocOptions::SetView(bool pages) {
  if (!pagesView_) toolsSelection_ = selection_;
  const bool changed = pages != pagesView_;
  pagesView_ = pages;
  pagesRadio_->setChecked(pages);
  toolsRadio_->setChecked(!pages);
  nameLabel_->setText(IdText(pages ? kPageNameText : kToolNameText));
  add_->setText(IdText(pages ? kAddPageText : kCopyToolText));
  remove_->setText(IdText(pages ? kRemovePageText : kRemoveToolText));
  show_->setText(IdText(pages ? kShowTabsText : kShowScriptViewText));
  int wanted = selection_;
  // The Pages view follows the front page each time; a call that stays in the Tools view keeps the
  // current selection.
  if (changed || pages) wanted = pages ? std::max(0, FrontPageIndex(document_)) : toolsSelection_;
  FillList(wanted);
  update();
}

void CDocOptions::FillList(int wanted) {
  const int count = ItemCount();
  // A negative value keeps the current row, and the clamp below fits it to the new count: after
  // the last of four pages is removed, 3 becomes 2. An empty list gives -1.
  if (wanted < 0) wanted = selection_ >= 0 ? selection_ : 0;
  wanted = std::min(wanted, count - 1);
  filling_ = true;
  strings_.count = 0;
  strings_.ids.clear();
  strings_.strings.clear();
  for (int i = 0; i < count; ++i) strings_.Append(uint32_t(i + 1), ItemText(i));
  // The list counts its selection from one like its ids, which leaves 0 for none.
  strings_.selection = wanted >= 0 ? wanted + 1 : 0;
  list_->FillFromList();
  filling_ = false;
  selection_ = wanted;
  // The switch is skipped when the page is already in front. It comes before Refresh, which counts
  // the broken links of the front page.
  if (pagesView_ && wanted >= 0 && wanted != FrontPageIndex(document_)) SwitchToPage(document_, wanted);
  Refresh();
}

// Reached when the selection changes in the list outside a refill. The index can be -1 for none;
// selecting a tool changes nothing in the model.
void CDocOptions::OnSelection(int index) {
  selection_ = index;
  if (pagesView_ && index >= 0 && index < ItemCount() && index != FrontPageIndex(document_))
    SwitchToPage(document_, index);
  Refresh();
}

// Derives the state of the controls from the model and selection_ alone, so it can be called after
// any change. It does not refill the list.
void CDocOptions::Refresh() {
  const int count = ItemCount();
  const bool valid = selection_ >= 0 && selection_ < count;
  add_->setEnabled(pagesView_ || AnyToolsAvailable(1));
  const bool empty = !pagesView_ && count == 0;
  noTools_->setVisible(empty);
  list_->setVisible(!empty);
  name_->setVisible(!empty);
  nameLabel_->setVisible(!empty);
  // The condition groups as (pagesView_ && valid) ? ... : ..., so with a page selected the button
  // needs two pages and the last one stays. OnRemove does not check the count itself and depends
  // on this.
  remove_->setEnabled(pagesView_ && valid ? count >= 2 : list_->count() > 0);
  if (pagesView_) {
    show_->setEnabled(count >= 2);
    show_->setChecked(document_->showPageTabs != 0);
  } else {
    show_->setEnabled(true);
    show_->setChecked(ScriptView().IsScriptViewVisible() != 0);
  }
  const QString text = valid ? ItemText(selection_) : QString();
  // An edit with the focus is left alone so that typing is not overwritten. Equal text is not set
  // again, since setText would move the cursor and clear the undo history.
  if (name_->text() != text && !name_->hasFocus()) name_->setText(text);
  const int brokenCount = pagesView_ ? BrokenLinks(false) : 0;
  broken_->setVisible(brokenCount > 0);
  selectButtons_->setEnabled(brokenCount > 0);
}

// Works on selection_, so it must run before the selection moves to another item. An index outside
// the list writes nothing.
void CDocOptions::CommitName() {
  if (committing_) return;
  committing_ = true;
  const int index = selection_;
  if (index >= 0 && index < ItemCount()) {
    const std::u16string typed = name_->text().left(kTypedNameLength).toStdU16String();
    if (pagesView_) {
      SetPageName(document_, index, typed.c_str());
    } else {
      SetDocumentToolName(index, typed.c_str());
    }
    // The row takes the name read back from the model, not the typed text, so it shows what was
    // stored. The flag keeps setCurrentRow from being taken for a choice by the user.
    filling_ = true;
    list_->SetItemText(index, ItemText(index));
    list_->setCurrentRow(index);
    filling_ = false;
  }
  committing_ = false;
}

// Nothing typed is refused: the result is true whether or not a name was written.
bool CDocOptions::UpdateData(bool save) {
  if (save) CommitName();
  return true;
}

bool CDocOptions::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the edit stores the name at once, for the item selection_ still points to. The event
  // then goes on to the base class.
  if (watched == name_ && event->type() == QEvent::FocusOut) CommitName();
  // Outside the name edit, the mnemonic letter of Add, Remove, the check box or Help presses it.
  if (event->type() == QEvent::KeyPress && watched != name_ && watched->isWidgetType() &&
      isAncestorOf(static_cast<QWidget*>(watched))) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The first control whose mnemonic matches uses up the key, even when it is disabled. Add
    // opens its menu through OnAdd directly; the others get click(), which also toggles the check
    // box and emits clicked.
    for (const int id : {int(C::kAdd), int(C::kRemove), int(C::kShowTabs), kIdHelp}) {
      if (!IsMnemonicKey(this, id, key)) continue;
      auto* button = qobject_cast<QAbstractButton*>(FindControl(this, id));
      if (!button || !button->isEnabled()) return true;
      if (id == C::kAdd) {
        OnAdd();
      } else {
        button->click();
      }
      return true;
    }
  }
  return CVMRDialog::eventFilter(watched, event);
}

// Refilling at the target index keeps the moved item selected, and in the Pages view brings the
// moved page to the front.
void CDocOptions::MoveListItem(int from, int to) {
  if (pagesView_) {
    MovePage(from, to);
  } else {
    MoveDocumentTool(from, to);
  }
  FillList(to);
  update();
}

void CDocOptions::OnRemove() {
  if (selection_ < 0 || selection_ >= ItemCount()) return;
  if (pagesView_) {
    DeletePage(selection_);
  } else {
    DeleteDocumentTool(selection_);
  }
  // Keeping the row number selects the item that followed the removed one, or the new last item if
  // none did.
  FillList(-1);
}

void CDocOptions::OnShowToggled(bool checked) {
  if (pagesView_) {
    // The flag belongs to the document, but the tabs are the host's and change only when it
    // rebuilds them. The script view's state is kept by the script view, not the document.
    document_->showPageTabs = checked ? 1 : 0;
    Host().RebuildPageTabs(document_->hostDocument);
  } else {
    ScriptView().ShowScriptView(checked ? 1 : 0);
  }
  Refresh();
}

// Looks at the front page, not at selection_; the two agree because FillList and OnSelection
// switch pages. Without a front page the count is 0.
int CDocOptions::BrokenLinks(bool select) {
  Sketch* page = document_ ? document_->frontPage : nullptr;
  return page ? FindBrokenPageLinks(page, select ? 1 : 0, document_) : 0;
}

void CDocOptions::OnSelectButtons() {
  BrokenLinks(true);
  FillList(-1);
}

void CDocOptions::OnAdd() {
  if (!pagesView_) {
    RunCopyToolMenu();
    return;
  }
  // The typed name is stored first, so the menu built next lists the page under its new name.
  CommitName();
  QMenu menu(this);
  BuildAddPageMenu(&menu);
  // The menu opens over the button, its first line being a disabled copy of the button's text. A
  // dismissed menu returns null and adds nothing.
  QAction* chosen = menu.exec(add_->mapToGlobal(QPoint(0, 0)));
  update();
  if (chosen) RunAddPageCommand(chosen->data().toInt());
  // Cleared only after the command has run, since the command indexes this list. The entries hold
  // plain pointers to pages and documents, so they are not kept beyond the menu.
  choices_.clear();
}

void CDocOptions::BuildAddPageMenu(QMenu* menu) {
  choices_.clear();
  menu->addAction(add_->text())->setEnabled(false);
  menu->addSeparator();
  menu->addAction(MenuText(kBlankPageText))->setData(kAddBlankPage);
  QMenu* duplicate = menu->addMenu(MenuText(kDuplicateText));
  // The command number is taken before the choice is stored, so choice k gets 2 + k. With three
  // pages of its own the document uses 2 to 4, and the next document's first entry gets 5.
  auto addChoice = [this](QMenu* into, const QString& text, AddPageChoice choice) {
    into->addAction(Literal(text))->setData(kFirstDuplicateCommand + int(choices_.size()));
    choices_.push_back(choice);
  };
  duplicate->addAction(MenuText(kThisDocumentText))->setEnabled(false);
  for (int32_t i = 0; i < DocumentPageCount(document_); ++i)
    addChoice(duplicate, PageTitle(document_, i), {DocumentPage(document_, i), document_, i});
  // The host's callback is a plain function without captures, so the results travel through this
  // struct. The document itself and documents without pages are passed over.
  OpenDocuments open{document_, {}};
  Host().ForEachOpenDocument(
      [](void* document, Sketch*, void* context) {
        auto* seen = static_cast<OpenDocuments*>(context);
        auto* engine = static_cast<SketchDocument*>(document);
        if (engine && engine != seen->self && DocumentPageCount(engine) > 0) seen->others.push_back(engine);
      },
      &open);
  // The heading is added with the first other document, so no empty section appears when there is
  // none.
  bool headed = false;
  for (SketchDocument* other : open.others) {
    if (!headed) {
      duplicate->addSeparator();
      duplicate->addAction(MenuText(kOtherDocumentsText))->setEnabled(false);
      headed = true;
    }
    const QString title = QString::fromStdU16String(Host().GetDocumentTitle(other));
    const int32_t pages = DocumentPageCount(other);
    // A document with one page is a single entry under its own title. Others get a submenu of
    // their pages, ending with an entry whose null page stands for all of them.
    if (pages == 1) {
      addChoice(duplicate, title, {DocumentPage(other, 0), other, 0});
      continue;
    }
    QMenu* sub = duplicate->addMenu(Literal(title));
    for (int32_t i = 0; i < pages; ++i) addChoice(sub, PageTitle(other, i), {DocumentPage(other, i), other, i});
    sub->addSeparator();
    addChoice(sub, MenuText(kAllPagesText), {nullptr, other, -1});
  }
}

// Needs the choices_ of the menu the command came from. A command outside both ranges adds no
// page, but the tabs and the list are still rebuilt.
void CDocOptions::RunAddPageCommand(int command) {
  if (command == kAddBlankPage) {
    Sketch* page = nullptr;
    if (AddDocumentPage(kDocumentPages, document_, document_->hostDocument, 1, &page) == kResultOk && page)
      page->document = document_;
  } else if (command >= kFirstDuplicateCommand && command - kFirstDuplicateCommand < int(choices_.size())) {
    const AddPageChoice choice = choices_[size_t(command - kFirstDuplicateCommand)];
    SketchDocument* source = choice.document;
    const QString title = QString::fromStdU16String(Host().GetDocumentTitle(source));
    // Counted before any copying, because DuplicatePage adds each copy to the source document for
    // a while. Both the loop over all pages and the ":" number use this original count.
    const int32_t sourceCount = DocumentPageCount(source);
    DelayedProgressScope progress(kProgressCopying, 0, 0);
    auto copyPage = [&](int32_t index) {
      Sketch* original = DocumentPage(source, index);
      if (!original) return;
      // Read before DuplicatePage, so that the source's modified state can be put back once the
      // copy has been taken out again.
      const int32_t sourceModified = source->modified;
      Sketch* copy = nullptr;
      // Leaves only this page's copy; when all pages are being copied, the loop goes on to the
      // next one.
      if (DuplicatePage(original, progress.record(), &copy) >= kResultFirstFailure || !copy) return;
      if (source != document_) {
        // The copy is made beside its original; it moves into this document, and the other document is left
        // as it was.
        RemoveDocumentItem(kDocumentPages, source, DocumentPageCount(source) - 1, 0);
        source->modified = sourceModified;
        // At this point the copy is in neither document, so if attaching fails it must be
        // destroyed here or nothing would free it.
        if (AttachDocumentItem(kDocumentPages, copy, document_, document_->hostDocument) != kResultOk) {
          copy->document = nullptr;
          DestroySketch(copy);
          return;
        }
        copy->document = document_;
        SetDocumentModified(document_, 1);
        // A copy that has a name of its own keeps it; only an unnamed one takes a name from the
        // source's title. Copies within the same document skip this block.
        if (!copy->pageName || !copy->pageName[0]) {
          const std::u16string name = CopiedPageName(title, index, sourceCount).toStdU16String();
          SetSketchName(name.c_str(), copy);
        }
      }
    };
    if (choice.page) {
      copyPage(choice.index);
    } else {
      for (int32_t i = 0; i < sourceCount; ++i) copyPage(i);
    }
  }
  Host().RebuildPageTabs(document_->hostDocument);
  // New pages are looked for at the end, so the last page is selected and becomes the front page.
  FillList(DocumentPageCount(document_) - 1);
}

// The tool menu is built with the program's own popup calls instead of QMenu. Its state must last
// until the chosen item has run, and is freed before the popup is destroyed.
void CDocOptions::RunCopyToolMenu() {
  PopupMenu* popup = CreatePopupMenu();
  if (!popup) return;
  ToolMenuState state;
  state.mode = ToolMenuMode::kCopy;
  uint32_t counter = kToolDropDownFirstId;
  if (BuildCustomToolMenu(&state, popup, &counter)) {
    MenuItem caption;
    caption.text = add_->text().toStdU16String();
    caption.enabled = false;
    InsertMenuItem(popup, 0, caption);
    const QPoint at = add_->mapToGlobal(QPoint(0, 0));
    uint32_t chosen = 0;
    // An entry is added only if the menu ran, an item was chosen (0 means none) and running that
    // item succeeded.
    if (Host().TrackPopupMenuAtScreen(popup, at.x(), at.y(), 0, &chosen) && chosen &&
        RunCustomToolMenuItem(chosen, &state, 0)) {
      AddDocumentToolEntry();
    }
    FreeToolMenuItems(&state);
  }
  DestroyPopupMenu(popup);
  update();
  // With the flag set CommitName returns at once, so a focus change during the refill cannot write
  // the edit's old text onto the newly selected tool.
  committing_ = true;
  // A number past the end, which FillList clamps to the last row: with five tools it selects index
  // 4.
  FillList(9999);
  committing_ = false;
}

// Makes no dialog without a document that has at least one page, even for the Tools view. A value
// of 0 stands for the dialog's own help topic.
bool RunDocumentOptionsDialogMaker(void*, void*, void* data, uint32_t value) {
  const auto* given = static_cast<const DocumentOptionsData*>(data);
  SketchDocument* document = given ? given->document : nullptr;
  if (!document || DocumentPageCount(document) == 0) return false;
  CDocOptions dialog(document, given->toolsView != 0);
  return RunMadeDialog(&dialog, value ? value : kDocumentOptionsHelpTopic);
}
