// The splash and about window in the running program: the splash that greets the user at start, which the
// first click or key closes, its link to the learning pages, and Help > About Velmorand….
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "dialogs/splash_window.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/splash_start.h"
#include "tests/shell/url_recorder.h"

namespace vmrtest {
namespace {

// Whether the window stands centred on the screen of the main window.
bool Centred(const QWidget* window, const QWidget* frame) {
  const QPoint offset = window->geometry().center() - frame->screen()->geometry().center();
  return offset.manhattanLength() <= 2;
}

bool SplashShows(CSplashWnd* window) {
  return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

class AboutViewTest : public ProgramTest {
 protected:
  // Help > About Velmorand… opens the about box; a key closes it.
  void OpenAndCloseAbout() {
    ASSERT_TRUE(ChooseMenuItem("Help", QStringLiteral("About Velmorand\u2026")));
    ASSERT_TRUE(WaitUntil([] { return SplashShows(SplashWindow()); }));
    QPointer<CSplashWnd> about = SplashWindow();
    EXPECT_TRUE(about->about());
    EXPECT_TRUE(Centred(about, frame()));
    EXPECT_TRUE(about->showsText());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([about] { return about.isNull(); }));
    EXPECT_EQ(SplashWindow(), nullptr);
  }
};

TEST_F(AboutViewTest, HelpAboutOpensTheAboutBoxCentredWithAndWithoutADocumentAndAKeyClosesIt) {
  // The start-up splash is switched off here: About opens all the same.
  ASSERT_FALSE(SplashWindowEnabled());
  OpenAndCloseAbout();
  // The frame's own Help menu once the last document window has closed.
  window()->CloseFromCommand();
  ASSERT_TRUE(WaitUntil([this] { return frame()->children().isEmpty(); }));
  OpenAndCloseAbout();
}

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

class SplashViewTest : private StartWithSplash, public ProgramTest {
 protected:

  // The splash the program showed at its start, once it shows.
  CSplashWnd* StartSplash() {
    if (!WaitUntil([] { return SplashShows(SplashWindow()); })) return nullptr;
    return SplashWindow();
  }
};

TEST_F(SplashViewTest, TheSplashGreetsTheUserAndTheFirstClickClosesItAndStillActs) {
  QPointer<CSplashWnd> splash = StartSplash();
  ASSERT_TRUE(splash);
  EXPECT_FALSE(splash->about());
  EXPECT_TRUE(Centred(splash, frame()));
  EXPECT_TRUE(splash->timer()->isActive());
  // A click on the palette's Point button closes the splash and chooses the tool.
  ClickPaletteButton(kPointButton);
  EXPECT_TRUE(WaitUntil([splash] { return splash.isNull(); }));
  ClickSketch(QPoint(200, 150));
  EXPECT_EQ(Objects().size(), 1u);
}

TEST_F(SplashViewTest, AClickOnTheSplashsLinkClosesItAndOpensTheLearningPages) {
  HelpFolder help;
  UrlRecorder recorder;
  QPointer<CSplashWnd> splash = StartSplash();
  ASSERT_TRUE(splash);
  QTest::mouseClick(splash, Qt::LeftButton, Qt::NoModifier, QPoint(100, 320));
  ASSERT_TRUE(WaitUntil([&recorder] { return !recorder.urls.isEmpty(); }));
  EXPECT_TRUE(splash.isNull());
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_TRUE(recorder.urls[0].endsWith("/Velmorand%20Help/Learning%20Center/index2.html"))
      << recorder.urls[0].toStdString();
}

}  // namespace
}  // namespace vmrtest
