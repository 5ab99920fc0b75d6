#pragma once
// The online library's dialogs. CRDBDialog lists the documents of a loaded collection with an icon and a
// title each and opens the chosen ones; an entry that is itself a collection index replaces the list in the
// open dialog, so that nested collections are walked in one window. CQVLDialog asks for the Trelvaxin code
// that names a collection on the Quivelane server.
#include <QString>

#include <string>
#include <vector>

#include "dialogs/controls/mfs_list_box.h"
#include "dialogs/vmr_dialog.h"
#include "foundation/stream_handles.h"
#include "storage/collection_index.h"

class QLabel;
class QLineEdit;
class QPushButton;
class CRDBDialog;

// The layouts and their controls.
constexpr int kLibraryDialogLayout = 294;
constexpr int kLibraryList = 1705;
constexpr int kLibraryDescription = 1706;
constexpr int kCollectionCodeLayout = 301;
constexpr int kCollectionCodeLabel = 1060;
constexpr int kCollectionCodeField = 1442;
constexpr int kCollectionCodeLimit = 255;

// The icon categories of entries: a sketch, another page or file, a collection.
constexpr int kEntrySketch = 0;
constexpr int kEntryOther = 1;
constexpr int kEntryFolder = 2;

// The list of a library dialog: one row per entry of its collection, an icon and the title.
class RDBItemList : public CMFSListBox {
 public:
  RDBItemList(CRDBDialog* dialog, QWidget* parent);
  // The width of the icon column and the height of the icons' row part, for the collection now shown.
  int iconColumnWidth() const { return iconColumn_; }
  // Measures the icons of the collection's categories again (before the list is filled).
  void MeasureIcons();

 protected:
  void DrawEntry(MfsDrawContext* context, int index, const QRect& rect) override;
  void MeasureEntry(MfsDrawContext* context, int index, QSize* size) override;

 private:
  CRDBDialog* dialog_;
  int iconColumn_ = 0;
  int iconHeight_ = 0;
};

class CRDBDialog : public CAnimationFriendlyDialog {
 public:
  // The dialog takes the record's collection (the record is left empty).
  CRDBDialog(CollectionRecord* record, QWidget* parent);
  ~CRDBDialog() override;

  // The dialog open now, or null: one at a time.
  static CRDBDialog* Open();

  // Runs the dialog modally: the id it ended with (Cancel, unseen, without a visible main window).
  int Run();

  const CollectionRecord& collection() const { return collection_; }
  RDBItemList* list() const { return list_; }
  QLabel* description() const { return description_; }
  QPushButton* openButton() const { return open_; }

  // Takes a new collection in place of the shown one. While entries are being opened the new one waits
  // until the opening has returned, since the entries' texts are in use until then.
  void ReplaceCollection(CollectionRecord* record);

  // The icon category of an entry's link kind.
  int EntryCategory(int index) const;
  // Open is possible with any document, or with one folder alone.
  bool CanOpenSelection(const std::vector<int>& selected) const;
  // Opens the selected entries (folders only when one is selected alone), showing each failure: 1 when
  // every entry opened.
  int OpenSelectedEntries(const std::vector<int>& selected);
  // Opens one entry through the program's links: 0, 105 or the alert code.
  ResultCode OpenEntry(int index);
  // The selected rows in list order.
  std::vector<int> SelectedIndices() const;

  void accept() override;

 private:
  void Refresh();
  void UpdateOpenButton();
  void TakePending();

  CollectionRecord collection_;
  CollectionRecord pending_;
  bool hasPending_ = false;
  int opening_ = 0;
  RDBItemList* list_ = nullptr;
  QLabel* description_ = nullptr;
  QPushButton* open_ = nullptr;
};

// Shows a loaded collection in the library dialog, which takes the record: 0 when the user opened entries
// and the dialog closed with OK, 105 otherwise. A dialog already open takes the collection in place of its
// own and 105 comes back at once.
ResultCode RunLibraryDialog(CollectionRecord* record);
// What a collection link opens: the index of the stream read (fetched from address) and shown in the
// library dialog. 0, 105 or the alert code.
ResultCode ShowCollectionInLibrary(StreamHandle stream, const std::u16string& address);

// The code of a collection on the Quivelane server.
class CQVLDialog : public CVMRDialog {
 public:
  explicit CQVLDialog(const QString& code, QWidget* parent = nullptr);
  QString code() const { return code_; }
  QLineEdit* codeField() const { return field_; }
  QPushButton* openButton() const { return open_; }

 protected:
  bool UpdateData(bool save) override;

 private:
  void UpdateOpenButton();

  QString code_;
  QLineEdit* field_ = nullptr;
  QPushButton* open_ = nullptr;
};

// Asks for a collection code (in: the one offered); true on OK with the code typed.
bool AskCollectionCodeInDialog(std::u16string* code);
