// The progress of a long operation as the program shows it: after half a second the wait cursor and the
// operation's text on the status line, after a second a window with the operation's text, a bar and a
// Cancel button as the operation allows, the main window disabled meanwhile; Cancel only tells the operation,
// and at its end nothing is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/windows/delay_dialog.h"
#include "foundation/delayed_progress.h"
#include "foundation/string_groups.h"
#include "shell/app/shell_host.h"
#include "tests/support/fake_clock.h"

namespace progress_window_test {

QString ProgressText(int index) { return QString::fromStdU16String(GroupString(19, index)); }

class ProgressWindowTest : public ::testing::Test {
 protected:
  ProgressWindowTest() {
    window_.statusBar();
    window_.resize(640, 480);
    window_.show();
    host_.SetMainWindow(&window_);
  }
  ~ProgressWindowTest() override {
    EndDelayedProgress(&progress_);
    QApplication::processEvents();
  }

  // The progress window open now, or null.
  DelayDialog* Shown() const { return host_.progressDialogs().empty() ? nullptr : host_.progressDialogs().back(); }
  // Begins the operation and moves the clock past the window's delay: the window opens.
  DelayDialog* OpenWindow(int32_t text, int32_t range, int canCancel) {
    BeginDelayedProgress(&progress_, text, range, canCancel);
    EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 1);
    clock_.Advance(kProgressWindowDelay);
    EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 1);
    DelayDialog* shown = Shown();
    if (shown) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    return shown;
  }
  // After the end: no window, no override cursor, the main window enabled.
  void ExpectNothingLeft() {
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(host_.waitCursorShown());
    EXPECT_TRUE(window_.isEnabled());
  }

  vmrtest::FakeClock clock_;
  QMainWindow window_;
  ShellHost host_;
  DelayedProgress progress_{};
};

TEST_F(ProgressWindowTest, AfterASecondAWindowWithTheTextABarFollowingThePositionsAndCancel) {
  DelayDialog* shown = OpenWindow(kProgressOpening, 10, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowTitle(), ProgressText(kProgressOpening));
  ASSERT_NE(shown->bar(), nullptr);
  EXPECT_TRUE(shown->bar()->isVisible());
  EXPECT_EQ(shown->bar()->minimum(), 0);
  EXPECT_EQ(shown->bar()->maximum(), 10);
  ASSERT_NE(shown->cancelButton(), nullptr);
  EXPECT_TRUE(shown->cancelButton()->isVisible());
  EXPECT_TRUE(shown->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window_.isEnabled());
  // The window's own arrow over its Cancel: the application's wait cursor is off while it is open.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window_.cursor().shape(), Qt::WaitCursor);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (shown->frameGeometry().center() - window_.frameGeometry().center()).manhattanLength() < 40; }));
  for (int32_t position : {3, 7, 10}) {
    clock_.Advance(50);
    EXPECT_EQ(UpdateDelayedProgress(&progress_, position), 1);
    EXPECT_EQ(shown->bar()->value(), position);
  }
  EndDelayedProgress(&progress_);
  ExpectNothingLeft();
}

TEST_F(ProgressWindowTest, CancelOnlyTellsTheOperationAndTheWindowStaysUntilItsEnd) {
  const struct {
    const char* way;
    std::function<void(DelayDialog*)> cancel;
  } ways[] = {
      {"the button", [](DelayDialog* shown) { QTest::mouseClick(shown->cancelButton(), Qt::LeftButton); }},
      {"Escape", [](DelayDialog* shown) { QTest::keyClick(shown, Qt::Key_Escape); }},
      {"the close button", [](DelayDialog* shown) { shown->close(); }},
  };
  for (const auto& way : ways) {
    DelayDialog* shown = OpenWindow(kProgressDownloading, 0, 1);
    ASSERT_NE(shown, nullptr) << way.way;
    EXPECT_EQ(shown->bar(), nullptr) << way.way;
    way.cancel(shown);
    clock_.Advance(50);
    EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 0) << way.way;
    EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 0) << way.way;
    EXPECT_EQ(Shown(), shown) << way.way;
    EXPECT_TRUE(shown->isVisible()) << way.way;
    EndDelayedProgress(&progress_);
    ExpectNothingLeft();
  }
}

TEST_F(ProgressWindowTest, AWindowThatMayNotBeCancelledHasNoBarNoButtonAndIgnoresEscapeAndClose) {
  DelayDialog* shown = OpenWindow(kProgressSaving, 0, 0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowTitle(), ProgressText(kProgressSaving));
  EXPECT_EQ(shown->findChild<QProgressBar*>(), nullptr);
  EXPECT_TRUE(shown->findChildren<QPushButton*>().isEmpty());
  EXPECT_FALSE(shown->windowFlags() & Qt::WindowCloseButtonHint);
  QTest::keyClick(shown, Qt::Key_Escape);
  shown->close();
  clock_.Advance(50);
  EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 1);
  EXPECT_EQ(Shown(), shown);
  EXPECT_TRUE(shown->isVisible());
  EndDelayedProgress(&progress_);
  ExpectNothingLeft();
}

TEST_F(ProgressWindowTest, WhileTheWindowHandlesItsInputOtherWindowsGetNone) {
  QLineEdit other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  DelayDialog* shown = OpenWindow(kProgressCopying, 5, 1);
  ASSERT_NE(shown, nullptr);
  // A key for the other window and a click on Cancel wait in the queue; the next update handles them.
  QCoreApplication::postEvent(&other, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  QPushButton* cancel = shown->cancelButton();
  const QPointF inside = QPointF(cancel->rect().center());
  const QPointF global = QPointF(cancel->mapToGlobal(cancel->rect().center()));
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QCoreApplication::postEvent(cancel, new QMouseEvent(type, inside, global, Qt::LeftButton, held, Qt::NoModifier));
  }
  clock_.Advance(50);
  EXPECT_EQ(UpdateDelayedProgress(&progress_, 2), 0);
  EXPECT_EQ(shown->bar()->value(), 2);
  QApplication::processEvents();
  EXPECT_TRUE(other.text().isEmpty());
  EndDelayedProgress(&progress_);
  ExpectNothingLeft();
}

TEST_F(ProgressWindowTest, HalfASecondBringsTheWaitCursorAndTheTextAndAQuickOperationShowsNothing) {
  // Ended within 500 ms: nothing at all.
  BeginDelayedProgress(&progress_, kProgressOpening, 10, 1);
  for (int i = 0; i < 3; ++i) {
    clock_.Advance(150);
    EXPECT_EQ(UpdateDelayedProgress(&progress_, i), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EndDelayedProgress(&progress_);
  EXPECT_TRUE(window_.statusBar()->currentMessage().isEmpty());
  ExpectNothingLeft();

  // From 500 ms the wait cursor and the text; from 1000 ms the window in their place.
  BeginDelayedProgress(&progress_, kProgressSaving, 0, 0);
  clock_.Advance(600);
  EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 1);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  EXPECT_EQ(window_.statusBar()->currentMessage(), ProgressText(kProgressSaving));
  EXPECT_EQ(Shown(), nullptr);
  clock_.Advance(500);
  EXPECT_EQ(UpdateDelayedProgress(&progress_, 0), 1);
  EXPECT_NE(Shown(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EndDelayedProgress(&progress_);
  ExpectNothingLeft();
}

TEST_F(ProgressWindowTest, TheWaitCursorIsPushedOnceAndTakenOffOnce) {
  QApplication::setOverrideCursor(Qt::CrossCursor);
  host_.ShowWaitCursor(false);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  host_.ShowWaitCursor(true);
  host_.ShowWaitCursor(true);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  host_.ShowWaitCursor(false);
  host_.ShowWaitCursor(false);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace progress_window_test
