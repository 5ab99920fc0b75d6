// The online library's dialogs: which selections the Open button takes, what opening entries shows, a
// folder walked into in the same window, and the collection code's Open button.
#include "dialogs/windows/library_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <map>

#include "dialogs/dialog_frame.h"
#include "storage/links.h"
#include "tests/support/recording_host.h"
#include "tests/support/widgets/widget_helpers.h"

namespace vmrtest {
namespace library_dialog_test {

// These tests drive the library dialogs with a fake link opener in place of the real one. A
// CollectionRecord fills a CRDBDialog, opening entries calls LinkHost::OpenLink, and the result
// codes from its tables decide whether the dialog closes, stays or shows a message. A folder link
// makes the host call RunLibraryDialog again while the first call is still running, which is how
// walking into a folder is exercised. gMain is the window handed to the dialog frame, global
// because the MainWindow callback captures nothing.
QWidget* gMain = nullptr;

// A host that records the links opened and answers each from a table (0 when it has none); a link of
// kind 9 shows the collection the test gave for it, as the program's link opener does.
class LinkHost : public RecordingHost {
 public:
  // The call is recorded before it is answered, so failed and cancelled links are counted too.
  // Collections are looked up before plain results.
  ResultCode OpenLink(const std::u16string* name, const std::u16string& link, int origin) override {
    opened.push_back(link);
    names.push_back(name ? *name : u"");
    origins.push_back(origin);
    if (auto found = collections.find(link); found != collections.end()) {
      // A copy, because the dialog empties the record it is given and the table entry would be
      // lost.
      CollectionRecord record = found->second;
      return RunLibraryDialog(&record);
    }
    auto found = results.find(link);
    return found == results.end() ? kResultOk : found->second;
  }
  // These and origins grow together, so one index describes one call. A null name is recorded as
  // empty text.
  std::vector<std::u16string> opened, names;
  std::vector<int> origins;
  std::map<std::u16string, ResultCode> results;
  std::map<std::u16string, CollectionRecord> collections;
};

CollectionEntry Entry(const char16_t* title, const char16_t* link, int kind, const char16_t* fileName = u"") {
  CollectionEntry entry;
  entry.title = title;
  entry.link = link;
  entry.linkKind = kind;
  entry.fileName = fileName;
  return entry;
}

// Two folders and a document, with the base address of their index.
CollectionRecord Shelf() {
  CollectionRecord record;
  record.description = u"A shelf";
  record.baseAddress = u"http://h/lib/";
  record.entries = {Entry(u"Fold A", u"a.rdb", kLinkCollection), Entry(u"Fold B", u"b.rdb", kLinkCollection),
                    Entry(u"Circle", u"docs/c.vmr", kLinkDocument, u"Circle.vmr")};
  return record;
}

class LibraryDialogTest : public ::testing::Test {
 protected:
  LibraryDialogTest() {
    gMain = &main_;
    main_.setGeometry(100, 100, 600, 400);
  }
  ~LibraryDialogTest() override { gMain = nullptr; }
  static DialogFrameOps Frame() {
    DialogFrameOps ops{};
    ops.MainWindow = [] { return gMain; };
    return ops;
  }
  static void Select(CRDBDialog& dialog, const std::vector<int>& rows) {
    // Clearing first makes the selection exactly the given rows, so an empty list tests having
    // nothing selected.
    dialog.list()->clearSelection();
    for (int row : rows) dialog.list()->item(row)->setSelected(true);
  }

  LinkHost host_;
  QWidget main_;
  DialogFrameOpsInstaller frame_{Frame()};
};

TEST_F(LibraryDialogTest, OpenTakesAnyDocumentOrOneFolderAloneAndOpensOnlyTheDocuments) {
  CollectionRecord record = Shelf();
  CRDBDialog dialog(&record, nullptr);
  EXPECT_TRUE(record.entries.empty()) << "the dialog took the collection";
  EXPECT_EQ(dialog.description()->text(), "A shelf");
  ASSERT_EQ(dialog.list()->count(), 3);
  const struct {
    std::vector<int> rows;
    // True when the selection holds a document, or is a single folder. Rows 0 and 1 are two
    // folders and fail; adding the document in row 2 makes the same selection valid.
    bool enabled;
  } cases[] = {{{0}, true}, {{0, 1}, false}, {{0, 2}, true}, {{}, false}, {{2}, true}, {{0, 1, 2}, true}};
  for (const auto& c : cases) {
    Select(dialog, c.rows);
    EXPECT_EQ(dialog.openButton()->isEnabled(), c.enabled) << c.rows.size();
  }
  // A folder and a document together: the folder is passed over, so just one link reaches the
  // host, under its file name and not its title.
  Select(dialog, {0, 2});
  QTest::mouseClick(dialog.openButton(), Qt::LeftButton);
  EXPECT_EQ(host_.opened, std::vector<std::u16string>{u"http://h/lib/docs/c.vmr"});
  EXPECT_EQ(host_.names, std::vector<std::u16string>{u"Circle.vmr"});
  EXPECT_EQ(host_.origins, std::vector<int>{HostServices::kLinkFromDocument}) << "an index opens as a download";
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(LibraryDialogTest, FailuresAreShownOneByOneAndKeepTheDialogOpen) {
  CollectionRecord record;
  record.description = u"d";
  for (const char16_t* link : {u"http://h/warn.vmr", u"http://h/cancel.vmr", u"http://h/gone.vmr"})
    record.entries.push_back(Entry(link, link, kLinkDocument));
  // Three outcomes: 5 is a warning, then a cancel, then 408, which is an error with a message of
  // its own.
  host_.results = {{u"http://h/warn.vmr", 5}, {u"http://h/cancel.vmr", kResultCancelled}, {u"http://h/gone.vmr", 408}};
  CRDBDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.OpenSelectedEntries({0}), 1) << "a warning counts as opened";
  EXPECT_TRUE(host_.dialogs.empty());
  // One failure makes the result 0 even though the first entry opened.
  EXPECT_EQ(dialog.OpenSelectedEntries({0, 1, 2}), 0);
  // One link from the first call and three from the second, so a failure does not stop the entries
  // after it.
  EXPECT_EQ(host_.opened.size(), 4u);
  ASSERT_EQ(host_.dialogs.size(), 1u) << "the cancelled one is silent";
  EXPECT_EQ(host_.dialogs[0].text, u"That URL was not found on its server.");
}

TEST_F(LibraryDialogTest, AFolderOpensInTheSameWindowAndCancelShowsNothing) {
  main_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_));
  CollectionRecord inner;
  inner.description = u"Inner shelf";
  inner.entries = {Entry(u"Square", u"http://h/s.vmr", kLinkDocument)};
  host_.collections[u"http://h/lib/a.rdb"] = inner;
  CollectionRecord record = Shelf();
  // Starts at a count no list can have, so the check below also fails if the callback never ran.
  int rowsAfterFolder = -1;
  QString descriptionAfterFolder;
  // Set up before RunLibraryDialog, which blocks until the dialog closes.
  WhenUp(
      nullptr, [] { return static_cast<QWidget*>(CRDBDialog::Open()); },
      [&](QWidget* shown) {
        auto* dialog = static_cast<CRDBDialog*>(shown);
        QListWidget* list = dialog->list();
        // Taken before the clicks, since opening the folder replaces the items. The rectangle is
        // in viewport coordinates, which is why the mouse events go to the viewport.
        const QRect row = list->visualItemRect(list->item(0));
        // As the window system sends it: a click, then the second press as a double click and its release.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, row.center());
        // Read straight after the release: the folder's single row has already replaced the three
        // of the shelf in the same dialog object.
        rowsAfterFolder = list->count();
        descriptionAfterFolder = dialog->description()->text();
        QTest::mouseClick(static_cast<QPushButton*>(FindControl(dialog, kIdCancel)), Qt::LeftButton);
      });
  EXPECT_EQ(RunLibraryDialog(&record), kResultCancelled);
  // One link, although the row got a click and a double click, so the folder was opened once.
  EXPECT_EQ(host_.opened, std::vector<std::u16string>{u"http://h/lib/a.rdb"});
  EXPECT_EQ(rowsAfterFolder, 1);
  EXPECT_EQ(descriptionAfterFolder, "Inner shelf");
  EXPECT_TRUE(host_.dialogs.empty()) << "cancelling shows nothing";
  EXPECT_EQ(CRDBDialog::Open(), nullptr);
}

TEST_F(LibraryDialogTest, BlanksLeaveOpenFromNetworkDisabled) {
  const struct {
    const char* typed;
    bool enabled;
  } cases[] = {{"", false}, {"   ", false}, {" a ", true}, {"x", true}};
  for (const auto& c : cases) {
    // A new dialog for each case, so the text typed earlier does not carry over.
    CQVLDialog dialog{QString()};
    QTest::keyClicks(dialog.codeField(), c.typed);
    EXPECT_EQ(dialog.openButton()->isEnabled(), c.enabled) << c.typed;
  }
  // Nothing is typed here, so the button's state has to be right from construction.
  CQVLDialog offered(QStringLiteral("  "));
  EXPECT_FALSE(offered.openButton()->isEnabled()) << "an offered code is checked too";
}

}  // namespace library_dialog_test
}  // namespace vmrtest
