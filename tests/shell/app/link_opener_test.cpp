/*
 * Pins down where a link may lead: to the desktop, into the program as a document, or nowhere, and
 * when the user is asked first. The fixture's tests send links through OpenLinkWith with recording
 * sinks, and read the outcome from the result code together with the recorded URLs, questions and
 * documents. Those records pile up during a test, so later expectations count earlier calls unless
 * the test clears them. The last two tests check the helpers for titles and file URLs on plain
 * text.
 */
#include "shell/app/link_opener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include "foundation/host_services.h"
#include "storage/links.h"
#include "tests/shell/url_recorder.h"
#include "tests/support/scratch_folder.h"

namespace link_opener_test {

using vmrtest::ScratchFolder;
using vmrtest::UrlRecorder;

// Links from a document, with the program's side recorded: the questions asked and the documents opened.
class LinkOpenerTest : public ::testing::Test {
 protected:
  LinkOpenerTest() {
    sinks_.documentFolder = [this] { return QString::fromStdString(folder_.Path()) + u'/'; };
    sinks_.openDocumentFile = [this](const QString& path) {
      documents_.append(path);
      return true;
    };
    // The answer is read when the question comes, so a test can change answer_ between two links.
    sinks_.ask = [this](const QString& question) {
      questions_.append(question);
      return answer_;
    };
  }
  // Takes the document as origin unless told otherwise; that is the origin for which a local file
  // needs the user's consent.
  ResultCode Open(const std::u16string& link, int origin = HostServices::kLinkFromDocument) {
    return OpenLinkWith(sinks_, nullptr, link, origin);
  }
  std::u16string FileUrl(const std::string& name) const {
    return QUrl::fromLocalFile(QString::fromStdString(folder_.PathOf(name))).toString().toStdU16String();
  }

  ScratchFolder folder_;
  UrlRecorder recorder_;
  LinkOpenerSinks sinks_;
  QStringList questions_;
  QStringList documents_;
  bool answer_ = false;
};

TEST_F(LinkOpenerTest, WebPagesAndMailGoToTheDesktopAndOtherSchemesAreRefused) {
  struct Case {
    std::u16string link;
    ResultCode result;
    const char* handed;  // what the desktop is given, or null
  };
  const Case cases[] = {
      {u"http://example.invalid/page", 0, "http://example.invalid/page"},
      {u"HTTPS://example.invalid/a%20b", 0, "https://example.invalid/a%20b"},
      {u"mailto:someone@example.invalid", 0, "mailto:someone@example.invalid"},
      {u"javascript:alert(1)", kResultLinkNotOpened, nullptr},
      {u"ms-its:help.chm::/page.htm", kResultLinkNotOpened, nullptr},
      {u"smb://server/share", kResultLinkNotOpened, nullptr},
      {u"file:///../etc/passwd", kResultLinkNotOpened, nullptr},
      {u"file:///a/../../etc/passwd", kResultLinkNotOpened, nullptr},
  };
  for (const Case& c : cases) {
    recorder_.urls.clear();
    EXPECT_EQ(Open(c.link), c.result) << QString::fromStdU16String(c.link).toStdString();
    EXPECT_EQ(recorder_.urls, c.handed ? QStringList{c.handed} : QStringList{});
  }
  EXPECT_TRUE(questions_.isEmpty());
}

TEST_F(LinkOpenerTest, ALocalFileFromADocumentOpensOnlyAfterAQuestionNamingIt) {
  folder_.WriteFile("notes.pdf", "%PDF-1.4");
  answer_ = false;
  // A "no" gives kResultCancelled, which callers can tell from kResultLinkNotOpened, the result
  // for links refused without asking.
  EXPECT_EQ(Open(FileUrl("notes.pdf")), kResultCancelled);
  EXPECT_TRUE(recorder_.urls.isEmpty());
  ASSERT_EQ(questions_.size(), 1);
  EXPECT_TRUE(questions_[0].contains(QString::fromStdString(folder_.PathOf("notes.pdf"))));
  answer_ = true;
  // A folder segment followed by ".." goes with it.
  EXPECT_EQ(Open(FileUrl("sub/../notes.pdf")), 0);
  // One entry after two opens: the cancelled one handed nothing over, and the second arrives with
  // "sub/.." already removed.
  EXPECT_EQ(recorder_.urls, QStringList{QString::fromStdU16String(FileUrl("notes.pdf"))});
  // The program's own links open without a question.
  EXPECT_EQ(Open(FileUrl("notes.pdf"), HostServices::kLinkFromProgram), 0);
  // Still two, one for each link from the document; the program's own link added none.
  EXPECT_EQ(questions_.size(), 2);
}

TEST_F(LinkOpenerTest, ProgramsAndDesktopEntriesNeverOpen) {
  folder_.WriteFile("tool.sh", "#!/bin/sh\n", 0755);
  folder_.WriteFile("launch.desktop", "[Desktop Entry]\nExec=sh\n");
  // The link's own name ends in .txt, so its refusal has to come from the file it points to.
  folder_.MakeLink("innocent.txt", folder_.PathOf("launch.desktop"));
  // With consent given in advance, a refusal cannot be the result of the user's answer.
  answer_ = true;
  for (const char* name : {"tool.sh", "launch.desktop", "innocent.txt"}) {
    EXPECT_EQ(Open(FileUrl(name)), kResultLinkNotOpened) << name;
    EXPECT_EQ(Open(FileUrl(name), HostServices::kLinkFromProgram), kResultLinkNotOpened) << name;
  }
  // The refusal comes before the question, so the user is never offered the choice.
  EXPECT_TRUE(questions_.isEmpty());
  EXPECT_TRUE(recorder_.urls.isEmpty());
}

TEST_F(LinkOpenerTest, DocumentsBesideTheDocumentOpenInTheProgram) {
  folder_.WriteFile("other.vmr", "not read here");
  EXPECT_EQ(Open(u"sketchdoc://other.vmr"), 0);
  EXPECT_EQ(Open(FileUrl("other.vmr")), 0);
  // Both forms of link lead to the same full path. The file URL comes from a document too, yet a
  // .vmr file goes to the program without the question that notes.pdf needs.
  EXPECT_EQ(documents_, QStringList(2, QString::fromStdString(folder_.PathOf("other.vmr"))));
  EXPECT_TRUE(questions_.isEmpty());
  EXPECT_TRUE(recorder_.urls.isEmpty());
}

TEST(DownloadedDocuments, ANameBecomesATitleWithoutSeparatorsOrClimbs) {
  // Slashes, backslashes and ".." segments vanish and the remaining parts are joined. A single
  // leading dot survives, as in ".config".
  const std::pair<const char*, const char*> cases[] = {
      {"Circle.vmr", "Circle.vmr"},
      {"../../.config/autostart/x.vmr", ".configautostartx.vmr"},
      {"a\\b/c.vmr", "abc.vmr"},
  };
  for (const auto& [name, title] : cases) EXPECT_EQ(DownloadedDocumentTitle(name), title);
  // Long names are cut: 300 characters become 126.
  EXPECT_EQ(DownloadedDocumentTitle(QString(300, u'a')).size(), 126);
}

TEST(FileUrls, DotSegmentsGoAndAClimbAboveTheStartFails) {
  // In the last row the first ".." removes "c" and the second "b", leaving /a/d. A ".." at the end
  // leaves the folder with its closing slash.
  const std::pair<const char*, const char*> cases[] = {
      {"file:///a/./b", "file:///a/b"},
      {"file:///a/b/../c", "file:///a/c"},
      {"file:///a/b/..", "file:///a/"},
      {"file:///a/b/c/../../d", "file:///a/d"},
  };
  for (const auto& [url, cleaned] : cases) {
    QString text = url;
    EXPECT_TRUE(CleanFileUrl(&text)) << url;
    EXPECT_EQ(text, cleaned);
  }
  for (const char* url : {"file:///../x", "file://../x", "file:///a/../../x"}) {
    QString text = url;
    EXPECT_FALSE(CleanFileUrl(&text)) << url;
    // A failed cleaning leaves the caller's text as it was, with no half-removed segments.
    EXPECT_EQ(text, url);
  }
}

}  // namespace link_opener_test
