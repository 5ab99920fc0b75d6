// The splash and about window in the running program: the splash that greets the user at start, which the
// first click or key closes, its link to the learning pages, and Help > About Velmorand….
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "dialogs/windows/splash_window.h"
#include "model/gobj.h"
#include "platform/ui/desktop_compositing.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/program_fixture.h"
#include "tests/shell/splash_start.h"
#include "tests/shell/url_recorder.h"
#include "tests/shell/x_atoms.h"

namespace vmrtest {
namespace splash_view_test {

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

// Owns the compositing-manager selection of screen 0 while it lives, as a compositing manager does.
class CompositorStandIn {
 public:
  CompositorStandIn() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    connection_ = x11 ? x11->connection() : nullptr;
    if (!connection_) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    selection_ = InternAtom(connection_, "_NET_WM_CM_S0");
    xcb_set_selection_owner(connection_, window_, selection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }
  ~CompositorStandIn() {
    if (!connection_) return;
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
  }
  CompositorStandIn(const CompositorStandIn&) = delete;
  CompositorStandIn& operator=(const CompositorStandIn&) = delete;
  bool made() const { return connection_ != nullptr; }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
};

// The test's X server has no compositing manager: the about box is an opaque window cut to its picture,
// so no black shows where the picture is clear; while a compositing manager runs, it is see-through.
TEST_F(AboutViewTest, WithoutACompositorTheAboutBoxIsOpaqueAndCutToItsPicture) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  if (DesktopComposites()) GTEST_SKIP() << "this X server composites";
  ASSERT_TRUE(ChooseMenuItem("Help", QStringLiteral("About Velmorand\u2026")));
  ASSERT_TRUE(WaitUntil([] { return SplashShows(SplashWindow()); }));
  QPointer<CSplashWnd> about = SplashWindow();
  EXPECT_TRUE(about->opaque());
  EXPECT_FALSE(about->testAttribute(Qt::WA_TranslucentBackground));
  const QRegion shape = QBitmap::fromImage(about->content().createAlphaMask());
  EXPECT_FALSE(about->mask().isEmpty());
  EXPECT_EQ(about->mask(), shape);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame(), Qt::Key_Escape);
  EXPECT_TRUE(WaitUntil([about] { return about.isNull(); }));

  {
    CompositorStandIn compositor;
    ASSERT_TRUE(compositor.made());
    EXPECT_TRUE(DesktopComposites()) << "a compositing manager owns the selection";
  }
  EXPECT_FALSE(DesktopComposites());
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

TEST_F(SplashViewTest, AKeyPressedInTheMainWindowClosesTheSplashAndStillActs) {
  QPointer<CSplashWnd> splash = StartSplash();
  ASSERT_TRUE(splash);
  ClickPaletteButton(kPointButton);
  ASSERT_TRUE(WaitUntil([splash] { return splash.isNull(); }));
  ClickSketch(QPoint(200, 150));
  ASSERT_EQ(Objects().size(), 1u);
  // The splash again, as at the next start; this time the first use of the main window is a key: Ctrl+A
  // selects the point, and the splash goes.
  ShowSplashWindow(frame(), kSplashStartMode);
  splash = SplashWindow();
  ASSERT_TRUE(splash);
  PressSketchKey(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([splash] { return splash.isNull(); }));
  EXPECT_TRUE(WaitUntil([&] { return Objects().front()->nextSelected != kGObjUnlinked; }));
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

}  // namespace splash_view_test
}  // namespace vmrtest
