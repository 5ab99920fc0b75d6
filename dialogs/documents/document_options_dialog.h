#pragma once
// Document Options: the pages of the active document, or its custom tools, in one list that the user renames,
// adds to, copies into, removes from and reorders by dragging; the page tabs or the script view switched on
// and off; and the page's buttons whose page links are broken selected. Every change acts on the live
// document at once; the command that runs the dialog keeps the snapshot that Cancel puts back.
#include <QString>

#include <cstdint>
#include <vector>

#include "dialogs/controls/user_string_list.h"
#include "dialogs/vmr_dialog.h"

class CDocOptions;
class CMenuButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
struct Sketch;
struct SketchDocument;

constexpr int kDocumentOptionsLayout = 201;
constexpr uint32_t kDocumentOptionsHelpTopic = 48;

// The controls.
namespace DocOptionsControl {
enum : int {
  kToolsView = 1272,
  kPagesView = 1273,
  kNameLabel = 1274,
  kName = 1154,
  kList = 1181,
  kAdd = 1177,
  kRemove = 1178,
  kShowTabs = 1159,
  kBrokenGroup = 1202,
  kBrokenText = 1201,
  kSelectButtons = 1200,
  kNoTools = 1278,
};
}  // namespace DocOptionsControl

// The list of pages or tools: a drop moves the page or tool itself, and a double click on a page presses OK.
class CDocOptListBox : public VMRUserStringListBox {
 public:
  CDocOptListBox(CDocOptions* owner, UserStringList* list, QWidget* parent);
  void MoveItem(int from, int to) override;
  void OnItemDoubleClick(int index) override;

 private:
  CDocOptions* owner_;
};

// One command of the Add Page menu: a page of a document to copy, or every page of the document (page null).
struct AddPageChoice {
  Sketch* page;
  SketchDocument* document;
  int32_t index;
};
constexpr int kAddBlankPage = 1;
constexpr int kFirstDuplicateCommand = 2;

// The name a page copied from another document takes: the document's title without an extension of up to
// three characters, followed by ":" and the page's number when the document has several pages and the name
// stays within 80 characters.
QString CopiedPageName(const QString& title, int32_t pageIndex, int32_t pageCount);

class CDocOptions : public CVMRDialog {
 public:
  // Over the document being edited; toolsView opens the Tools view instead of the Pages view.
  explicit CDocOptions(SketchDocument* document, bool toolsView = false, QWidget* parent = nullptr);
  bool RememberedPosition(bool store, QPoint* point) override;

  bool pagesView() const { return pagesView_; }
  // Switches the view as the radios do.
  void SetView(bool pages);
  // Refills the list with the wanted item selected (negative: the current selection, or the first).
  void FillList(int wanted);
  // Enables, shows and checks the controls for the selection.
  void Refresh();
  // Writes the typed name back as the selected page's or tool's name.
  void CommitName();
  // The Add Page menu's commands (kFirstDuplicateCommand + k for choice k), built with the menu.
  const std::vector<AddPageChoice>& addPageChoices() const { return choices_; }
  // Builds the Add Page menu into menu (its commands as the actions' data).
  void BuildAddPageMenu(QMenu* menu);
  // Carries out an Add Page command: a blank page, or copies of the chosen page or document's pages.
  void RunAddPageCommand(int command);
  // Moves an item as a drop does, and lists it again selected.
  void MoveListItem(int from, int to);
  CDocOptListBox* listBox() const { return list_; }
  int selection() const { return selection_; }

 protected:
  // OK takes the typed name first.
  bool UpdateData(bool save) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnSelection(int index);
  void OnAdd();
  void OnRemove();
  void OnShowToggled(bool checked);
  void OnSelectButtons();
  void RunCopyToolMenu();
  int ItemCount() const;
  QString ItemText(int index) const;
  // Counts the link buttons of the front page whose page is missing; with select they are shown and selected.
  int BrokenLinks(bool select);

  SketchDocument* document_;
  bool pagesView_ = true;
  int selection_ = 0;
  int toolsSelection_ = 0;
  bool committing_ = false;
  bool filling_ = false;
  UserStringList strings_;
  CDocOptListBox* list_ = nullptr;
  QRadioButton* pagesRadio_ = nullptr;
  QRadioButton* toolsRadio_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* name_ = nullptr;
  CMenuButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QCheckBox* show_ = nullptr;
  QGroupBox* broken_ = nullptr;
  QPushButton* selectButtons_ = nullptr;
  QLabel* noTools_ = nullptr;
  std::vector<AddPageChoice> choices_;
};

// The dialog maker of kind 14: the data is the document being edited.
bool RunDocumentOptionsDialogMaker(void* owner, void* callback, void* data, uint32_t value);
