// Links as a user meets them in the running program: the Help menu's links, the help on menus, and a
// document downloaded from a link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "foundation/host_services.h"
#include "interact/commands/command_links.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/url_recorder.h"
#include "tests/support/loopback_server.h"

namespace vmrtest {
namespace link_view_test {

// The help folder beside the program while the test runs.
class HelpFolder {
 public:
  HelpFolder() : path_(QDir(QCoreApplication::applicationDirPath()).filePath("Velmorand Help")) {
    made_ = !QDir(path_).exists() && QDir().mkpath(path_);
  }
  ~HelpFolder() {
    if (made_) QDir(path_).removeRecursively();
  }
  HelpFolder(const HelpFolder&) = delete;
  HelpFolder& operator=(const HelpFolder&) = delete;

 private:
  QString path_;
  bool made_ = false;
};

class LinkViewTest : public ProgramTest {
 protected:
  // Opens the Help menu and clicks the link item that reads text (sub-items stand indented).
  bool ChooseHelpLink(const QString& text) {
    QMenu* help = OpenMenu("Help");
    if (!help) return false;
    for (QAction* item : help->actions()) {
      if (item->text().remove(u'&').trimmed() != text || !item->isEnabled()) continue;
      ClickItem(help, item);
      return WaitUntil([help] { return !help->isVisible(); });
    }
    CloseMenus();
    return false;
  }
  UrlRecorder recorder_;
};

TEST_F(LinkViewTest, AHelpMenuLinkOpensTheWebPageWithTheProgramsPairs) {
  ASSERT_TRUE(ChooseHelpLink("Check for Updates"));
  ASSERT_TRUE(WaitUntil([this] { return !recorder_.urls.isEmpty(); }));
  EXPECT_EQ(recorder_.urls, QStringList{"https://www.velmorand.org/check_for_updates.html?version=5.01&build=0984"});
  recorder_.urls.clear();
  ASSERT_TRUE(ChooseHelpLink("Online Resource Center"));
  ASSERT_TRUE(WaitUntil([this] { return !recorder_.urls.isEmpty(); }));
  const QString url = recorder_.urls.value(0);
  EXPECT_TRUE(url.startsWith("https://www.velmorand.org/?product=Velmorand%20Version%205&variant="))
      << url.toStdString();
  EXPECT_TRUE(url.contains("&version=5.01&os=")) << url.toStdString();
  EXPECT_TRUE(url.endsWith("&build=0984")) << url.toStdString();
}

TEST_F(LinkViewTest, F1OverAnOpenMenuOpensTheHelpOnMenus) {
  HelpFolder help;
  QMenu* file = OpenMenu("File");
  ASSERT_NE(file, nullptr);
  QTest::keyClick(file, Qt::Key_F1);
  ASSERT_TRUE(WaitUntil([this] { return !recorder_.urls.isEmpty(); }));
  const QString expected =
      QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).canonicalPath() + "/Velmorand Help/")
          .toString(QUrl::FullyEncoded) +
      "Reference%20Center/menus.htm";
  EXPECT_EQ(recorder_.urls, QStringList{expected});
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(LinkViewTest, ADocumentFromALinkOpensUntitledAndAgainAsACopy) {
  const std::string path = home_.PathOf("served.vmr");
  WriteOnePageDocument(path, [] {});
  QFile served(QString::fromStdString(path));
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  const std::string bytes = served.readAll().toStdString();
  LoopbackServer server([&bytes](const std::string& requested) {
    LoopbackServer::Response r;
    if (requested == "/sketches/Circle.vmr")
      r.body = bytes;
    else
      r.status = 404;
    return r;
  });
  const std::u16string link = QString::fromStdString(server.Url("/sketches/Circle.vmr")).toStdU16String();
  // A second window, so that no untouched document gives its place to the downloads.
  frame()->OnCommand(kCommandNew, 0);
  ASSERT_TRUE(WaitUntil([this] { return frame()->children().size() == 2; }));
  // As a link button of a document opens it.
  ASSERT_EQ(CommandLinks().OpenLink(link, HostServices::kLinkFromDocument), 0);
  ASSERT_TRUE(WaitUntil([this] { return frame()->children().size() == 3 && window(); }));
  CVMRAppDoc* first = window()->appDocument();
  EXPECT_EQ(first->title(), "Circle.vmr");
  EXPECT_FALSE(first->hasFile());
  EXPECT_TRUE(first->pathName().isEmpty());
  ASSERT_EQ(CommandLinks().OpenLink(link, HostServices::kLinkFromDocument), 0);
  ASSERT_TRUE(WaitUntil([this] { return frame()->children().size() == 4; }));
  EXPECT_EQ(window()->appDocument()->title(), "Circle copy.vmr");
  // A page the server does not have gives its alert code to the caller, and nothing opens.
  EXPECT_EQ(CommandLinks().OpenLink(QString::fromStdString(server.Url("/gone.vmr")).toStdU16String(),
                                    HostServices::kLinkFromDocument),
            408);
  EXPECT_EQ(frame()->children().size(), 4);
}

}  // namespace link_view_test
}  // namespace vmrtest
