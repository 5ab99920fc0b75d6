// The application document's files: copy names, a file opened twice, results refined by the extension,
// and saves that replace the file only when the whole document was written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/stream_handles.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "shell/app/app_document.h"
#include "shell/app/vmr_app.h"
#include "tests/shell/document_fixture.h"

namespace {

using vmrtest::DocumentTest;
using vmrtest::ReadFixtureFile;

// Puts the requested format into the text, so a test can tell from the file alone which format the
// save asked for: "VMR4 2" for the current one, "VMR4 1" for the previous version.
ResultCode WriteFixtureFile(StreamHandle stream, SketchDocument*, int32_t format) {
  const std::string text = "VMR4 " + std::to_string(format);
  return StreamWrite(stream, uint32_t(text.size()), text.data());
}

// Writes half a document, then fails.
ResultCode FailAfterWriting(StreamHandle stream, SketchDocument*, int32_t) {
  // These two bytes reach the stream before the failure, so a save that wrote straight into its
  // target would leave "VM" there instead of the old contents.
  StreamWrite(stream, 2, "VM");
  return 39;
}

class DocumentFileTest : public DocumentTest {
 protected:
  QString PathOf(const std::string& name) const { return QString::fromStdString(home_.PathOf(name)); }
  // A window that opened is handed to windows_, which keeps it, and so its title, in use for the
  // rest of the test. A failed open returns null and adds nothing.
  CChildFrame* Open(const QString& path) {
    CChildFrame* window = CChildFrame::OpenDocument(&documents_, path);
    if (window) windows_.emplace_back(window);
    return window;
  }
  // A file that can't be opened reads as empty, so a missing file and an empty one look the same
  // here.
  static QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  DocumentFileOpsInstaller files_{{ReadFixtureFile, WriteFixtureFile}};
};

// A name counts as taken through the title of an open document; no file is written in this test.
// With "Circle copy.vmr" taken the count starts at 2, not 1.
TEST_F(DocumentFileTest, CopyNamesKeepTheExtensionAndCountOnWhileTaken) {
  NewWindow()->appDocument()->SetTitle("Circle.vmr");
  EXPECT_EQ(documents_.MakeCopyName("Circle.vmr"), "Circle copy.vmr");
  NewWindow()->appDocument()->SetTitle("Circle copy.vmr");
  EXPECT_EQ(documents_.MakeCopyName("Circle.vmr"), "Circle copy 2.vmr");
  NewWindow()->appDocument()->SetTitle("Circle copy 2.vmr");
  EXPECT_EQ(documents_.MakeCopyName("Circle.vmr"), "Circle copy 3.vmr");
  // Too short for an extension of its own.
  EXPECT_EQ(documents_.MakeCopyName(".vmr"), ".vmr copy");
}

// The name is what follows the last "/", kept as it stands: "%20" is not decoded and a query after
// ".VMR" stays. The extension matches in either case. A "-" ends the run of characters counted
// before ".vmr", so "b-c.vmr" fails just as "x.vmr" does, while "_", "%" and "'" belong to it. A
// link without any "/" gets an untitled name too.
TEST_F(DocumentFileTest, LinksNameTheirDocumentsByTheFileBeforeVmr) {
  NewWindow()->appDocument()->SetTitle("Taken.vmr");
  struct Case {
    const char* link;
    const char* name;  // empty: an untitled name
  } cases[] = {
      {"http://example.org/a/Circle.vmr", "Circle.vmr"},
      {"http://example.org/a/My%20Circle_2.VMR?x=1", "My%20Circle_2.VMR?x=1"},
      {"http://example.org/it's.vmr", "it's.vmr"},
      {"http://example.org/a/b-c.vmr", ""},  // one character before ".vmr" is too short
      {"http://example.org/a/Taken.vmr", "Taken copy.vmr"},
      {"http://example.org/a.vmr/page.html", ""},  // no ".vmr" after the last "/"
      {"Circle.vmr", ""},
      {"http://example.org/x.vmr", ""},
  };
  for (const Case& c : cases) {
    const QString name = documents_.NameFromLink(QString::fromUtf8(c.link));
    if (*c.name) {
      EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.link;
    } else {
      EXPECT_TRUE(name.startsWith("Untitled ")) << c.link << " gives " << name.toStdString();
    }
  }
  // The last part of this link has 204 characters, 200 letters and ".vmr"; the name is cut to 126.
  EXPECT_EQ(documents_.NameFromLink("http://h/" + QString(200, 'a') + ".vmr").size(), 126);
}

// Only the shown title changes: 45 x's become one capital and 38 small ones, 39 in all. The
// capital is not limited to ASCII, and the host gives the same text for the engine's document as
// the application document does.
TEST_F(DocumentFileTest, MenusShowADocumentTitleCutTo39CharactersWithACapital) {
  CVMRAppDoc* document = NewWindow()->appDocument();
  const struct {
    QString title, shown;
  } cases[] = {{"circle.vmr", "Circle.vmr"},
               {"", ""},
               {QString(45, 'x'), "X" + QString(38, 'x')},
               {"\u00e9t\u00e9", "\u00c9t\u00e9"}};
  for (const auto& c : cases) {
    document->SetTitle(c.title);
    EXPECT_EQ(document->GetDocumentTitle(), c.shown);
    EXPECT_EQ(host_.GetDocumentTitle(document->engineDocument()), c.shown.toStdU16String());
  }
  // Without a document the host answers with an empty title.
  EXPECT_EQ(host_.GetDocumentTitle(nullptr), u"");
}

TEST_F(DocumentFileTest, AFileOpenTwiceOpensAsACopyUnderItsName) {
  home_.WriteFile("docs/Circle.vmr", "VMR4");
  home_.MakeLink("docs/Link.vmr", home_.PathOf("docs/Circle.vmr"));
  CChildFrame* original = Open(PathOf("docs/Circle.vmr"));
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->appDocument()->title(), "Circle.vmr");
  EXPECT_FALSE(original->appDocument()->openedAsCopy());
  EXPECT_TRUE(original->appDocument()->hasFile());
  EXPECT_TRUE(host_.messages.empty());
  // The same path, and the same file under another name.
  for (const char* name : {"docs/Circle.vmr", "docs/Link.vmr"}) {
    host_.messages.clear();
    CChildFrame* copy = Open(PathOf(name));
    ASSERT_NE(copy, nullptr) << name;
    // The copy opens although its result is 6 and an alert is shown. It has neither a file nor a
    // path, so nothing ties it to the original's file.
    EXPECT_TRUE(copy->appDocument()->openedAsCopy()) << name;
    EXPECT_FALSE(copy->appDocument()->hasFile()) << name;
    EXPECT_EQ(copy->appDocument()->lastResult(), 6) << name;
    EXPECT_EQ(host_.messages, std::vector<std::u16string>{AlertText(6)}) << name;
    EXPECT_TRUE(copy->appDocument()->pathName().isEmpty()) << name;
    // Drops the copy again, so that its title is free and only the original is open when the next
    // name is tried.
    windows_.pop_back();
  }
  // The copy's title is a name like every other title, never the folder's path.
  EXPECT_EQ(Open(PathOf("docs/Circle.vmr"))->appDocument()->title(), "Circle copy");
  // The copy opened just before is still held in windows_, so "Circle copy" is taken and the count
  // moves on to 2.
  EXPECT_EQ(Open(PathOf("docs/Circle.vmr"))->appDocument()->title(), "Circle copy 2");
}

TEST_F(DocumentFileTest, FailedOpensAreRefinedByTheExtensionAndOpenNothing) {
  home_.WriteFile("a.txt", "some text");
  home_.WriteFile("a.vms", "some text");
  home_.WriteFile("a", "some text");
  home_.WriteFile("damaged.vmr", "some text");
  home_.WriteFile("empty.vmr", "NONE");
  // The first four files hold the same text, so their results differ by name alone: ".txt" turns
  // the failure into 37 and ".vms" into 42, while no extension or ".vmr" leaves it at 39. The last
  // differs by its contents.
  const struct {
    const char* name;
    ResultCode result;
  } cases[] = {{"a.txt", 37}, {"a.vms", 42}, {"a", 39}, {"damaged.vmr", 39}, {"empty.vmr", 44}};
  for (const auto& c : cases) {
    host_.messages.clear();
    CVMRAppDoc document(&documents_);
    EXPECT_FALSE(document.OnOpenDocument(PathOf(c.name))) << c.name;
    EXPECT_EQ(document.lastResult(), c.result) << c.name;
    EXPECT_EQ(document.engineDocument(), nullptr) << c.name;
    EXPECT_EQ(host_.messages, std::vector<std::u16string>{AlertText(c.result)}) << c.name;
  }
  host_.messages.clear();
  // A missing file is reported by its full path instead of a numbered alert, in a single box.
  EXPECT_EQ(Open(PathOf("missing.vmr")), nullptr);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(QString::fromStdU16String(host_.messages[0]), PathOf("missing.vmr") + " was not found.");
  EXPECT_EQ(host_.boxTypes, std::vector<uint32_t>{kMbOk | kMbIconExclamation});
}

TEST_F(DocumentFileTest, ASaveUnderANewNameTakesTheNameAndClearsTheChanges) {
  CChildFrame* window = NewWindow();
  CVMRAppDoc* document = window->appDocument();
  // Marked as changed first, since otherwise the check after the save would pass without the save
  // clearing anything.
  SetDocumentModified(document->engineDocument(), 1);
  ASSERT_TRUE(document->IsModified());
  EXPECT_TRUE(document->DoSave(PathOf("saved.vmr"), true));
  EXPECT_EQ(Contents(PathOf("saved.vmr")), "VMR4 2");
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(document->hasFile());
  EXPECT_EQ(document->title(), "saved.vmr");
  EXPECT_EQ(document->pathName(), PathOf("saved.vmr"));
  // A save in another format leaves the name alone; the format goes back to the current one afterwards.
  document->SetSaveFormat(kSavePreviousVersion);
  EXPECT_TRUE(document->DoSave(PathOf("other.vmr"), true));
  EXPECT_EQ(Contents(PathOf("other.vmr")), "VMR4 1");
  EXPECT_EQ(document->title(), "saved.vmr");
  EXPECT_EQ(document->saveFormat(), kSaveCurrent);
}

TEST_F(DocumentFileTest, AFailingWriterLeavesTheOldFileAndTheDocumentModified) {
  home_.WriteFile("kept.vmr", "OLD");
  // Takes the place of the fixture's writer for this test; declared later than files_, it is also
  // destroyed before it.
  DocumentFileOpsInstaller failing{{ReadFixtureFile, FailAfterWriting}};
  CChildFrame* window = NewWindow();
  CVMRAppDoc* document = window->appDocument();
  SetDocumentModified(document->engineDocument(), 1);
  EXPECT_FALSE(document->DoSave(PathOf("kept.vmr"), true));
  EXPECT_EQ(document->lastResult(), 39);
  EXPECT_EQ(Contents(PathOf("kept.vmr")), "OLD");
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(document->title(), "Untitled 1");
  EXPECT_EQ(host_.messages, std::vector<std::u16string>{AlertText(39)});
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(QString::fromStdString(home_.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.vmr"});
}

// The folder stays writable here, and on POSIX systems a rename over a read-only file needs only
// that. A save that just moved a finished file into place would therefore succeed, so the target's
// own permission has to count.
TEST_F(DocumentFileTest, AReadOnlyTargetGives22AndStaysAsItWas) {
  home_.WriteFile("locked.vmr", "OLD", 0444);
  CChildFrame* window = NewWindow();
  CVMRAppDoc* document = window->appDocument();
  SetDocumentModified(document->engineDocument(), 1);
  EXPECT_FALSE(document->DoSave(PathOf("locked.vmr"), true));
  EXPECT_EQ(document->lastResult(), 22);
  EXPECT_EQ(Contents(PathOf("locked.vmr")), "OLD");
  EXPECT_TRUE(document->IsModified());
  EXPECT_EQ(document->title(), "Untitled 1");
}

TEST_F(DocumentFileTest, AReadOnlyFolderGives22) {
  home_.MakeFolder("shut");
  ASSERT_EQ(chmod(home_.PathOf("shut").c_str(), 0555), 0);
  // Permission bits don't stop a privileged user, for whom the save would succeed; access() tells
  // whether the 0555 above has any effect.
  if (access(home_.PathOf("shut").c_str(), W_OK) == 0) {
    // The skip returns from the test at once, so the folder must be made writable before it, or
    // its contents could not be removed by an ordinary user.
    chmod(home_.PathOf("shut").c_str(), 0755);
    GTEST_SKIP() << "a privileged user writes into read-only folders";
  }
  CChildFrame* window = NewWindow();
  CVMRAppDoc* document = window->appDocument();
  EXPECT_FALSE(document->DoSave(PathOf("shut/new.vmr"), true));
  EXPECT_EQ(document->lastResult(), 22);
  EXPECT_FALSE(QFile::exists(PathOf("shut/new.vmr")));
  // Reached even when a check above fails, because those are EXPECTs and don't leave the test.
  chmod(home_.PathOf("shut").c_str(), 0755);
}

}  // namespace

namespace {

// The document file's own reader and writer.
class DocumentFileRoundTripTest : public DocumentTest {
 protected:
  QString PathOf(const std::string& name) const { return QString::fromStdString(home_.PathOf(name)); }
};

TEST_F(DocumentFileRoundTripTest, ASavedDocumentOpensAgainWithItsPage) {
  CChildFrame* window = NewWindow();
  ASSERT_TRUE(window->appDocument()->DoSave(PathOf("round.vmr"), true));
  EXPECT_EQ(window->appDocument()->lastResult(), 0);
  // Closes the saved document first; while it was open, the same file would open as a copy with
  // result 6 and an alert.
  windows_.clear();
  CChildFrame* opened = CChildFrame::OpenDocument(&documents_, PathOf("round.vmr"));
  ASSERT_NE(opened, nullptr);
  windows_.emplace_back(opened);
  EXPECT_EQ(opened->appDocument()->lastResult(), 0);
  EXPECT_NE(opened->appDocument()->frontPage(), nullptr);
  EXPECT_FALSE(opened->appDocument()->openedAsCopy());
  EXPECT_FALSE(opened->appDocument()->IsModified());
  EXPECT_TRUE(host_.messages.empty());
  // A text file is no document.
  home_.WriteFile("a.txt", "just some text\n");
  CVMRAppDoc text(&documents_);
  EXPECT_FALSE(text.OnOpenDocument(PathOf("a.txt")));
  // The same result as with the fixture's reader, so the refinement by extension also holds for
  // the real one.
  EXPECT_EQ(text.lastResult(), 37);
}

}  // namespace
