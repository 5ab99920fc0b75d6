/*
 * Exercises ShellHost without an application shell around it: turning keys into command codes,
 * running dialogs by kind, and following buttons and keys that are held down. The input tests feed
 * events through Qt and then ask the host, which notices them although the widgets never report to
 * it. Posted key events count once the queue is worked off, either by processEvents or within
 * CheckUserInterrupt itself.
 */
#include "shell/app/shell_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <vector>

namespace {

// The key handler captures nothing, so it reaches the running test's vector through this pointer.
std::vector<int>* gKeys = nullptr;

TEST(SketchKeys, CtrlOnlyWithLeftAndRightAltOnlyWithArrows) {
  std::vector<int> keys;
  gKeys = &keys;
  ShellHost host;
  // Accepts whatever code it is given, so a false from TranslateSketchKey below means that the key
  // had no command, not that the handler declined it.
  host.SetKeyCommandHandler([](int code, int) {
    gKeys->push_back(code);
    return true;
  });
  EXPECT_TRUE(host.TranslateSketchKey(Qt::Key_Left, Qt::ControlModifier));
  EXPECT_TRUE(host.TranslateSketchKey(Qt::Key_Down, Qt::AltModifier));
  EXPECT_TRUE(host.TranslateSketchKey(Qt::Key_Escape, 0));
  EXPECT_FALSE(host.TranslateSketchKey(Qt::Key_Home, Qt::AltModifier));
  EXPECT_FALSE(host.TranslateSketchKey(Qt::Key_Up, Qt::ControlModifier));
  EXPECT_FALSE(host.TranslateSketchKey(Qt::Key_A, 0));
  // Just the three accepted keys left a code, in order: Ctrl+Left 18, Alt+Down 16 and Escape 1.
  EXPECT_EQ(keys, (std::vector<int>{18, 16, 1}));
  gKeys = nullptr;
}

TEST(SketchKeys, TheTable) {
  // Code 0 means no command. Ctrl+Alt+Left gets 0 although Left has a code with either modifier
  // alone: 18 with Ctrl, 13 with Alt.
  const struct {
    int key;
    uint32_t modifiers;
    int code;
  } cases[] = {
      {Qt::Key_Backspace, 0, 6},
      {Qt::Key_Tab, 0, 9},
      {Qt::Key_Return, 0, 8},
      {Qt::Key_PageUp, 0, 19},
      {Qt::Key_PageDown, 0, 20},
      {Qt::Key_End, 0, 12},
      {Qt::Key_Home, 0, 11},
      {Qt::Key_Delete, 0, 7},
      {Qt::Key_Right, Qt::ControlModifier, 17},
      {Qt::Key_Left, Qt::AltModifier, 13},
      {Qt::Key_Up, Qt::AltModifier, 15},
      {Qt::Key_Right, Qt::AltModifier, 14},
      {Qt::Key_Up, 0, 4},
      {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellHost::SketchKeyCode(c.key, c.modifiers), c.code) << c.key;
}

TEST(HostDialogs, KindsWithoutAMakerRunNothing) {
  ShellHost host;
  // None of these has a maker on a new host. The list includes a negative kind, which must also be
  // answered with false.
  for (int kind : {3, 10, 22, 23, -1}) EXPECT_FALSE(host.RunDialogByKind(nullptr, nullptr, kind, nullptr, 0));
  host.SetDialogMaker(5, [](void*, void*, void*, uint32_t) { return true; });
  EXPECT_TRUE(host.RunDialogByKind(nullptr, nullptr, 5, nullptr, 0));
}

TEST(HeldButtons, ThePrimaryButtonIsStillDownUntilItsReleaseComesIn) {
  ShellHost host;
  QWidget widget;
  widget.resize(100, 100);
  widget.show();
  // The window must be on screen before input is sent to its window handle.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  EXPECT_FALSE(host.IsLeftButtonStillDown());
  // Pressing on the window handle takes the route of platform input, instead of giving the event
  // straight to the widget.
  QTest::mousePress(widget.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_TRUE(host.IsLeftButtonStillDown());
  QTest::mouseRelease(widget.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_FALSE(host.IsLeftButtonStillDown());
  QTest::mousePress(widget.windowHandle(), Qt::RightButton, {}, QPoint(50, 50));
  EXPECT_FALSE(host.IsLeftButtonStillDown()) << "the other button";
  // Leaves no button down for the tests that follow in the same application.
  QTest::mouseRelease(widget.windowHandle(), Qt::RightButton, {}, QPoint(50, 50));
}

}  // namespace

namespace {

// Counts the key events that reach it.
class KeyCounter : public QWidget {
 public:
  int presses = 0, releases = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++presses; }
  void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

TEST(UserInterrupt, APressIsTakenAndItsLaterReleaseSwallowedWithoutWaiting) {
  ShellHost host;
  KeyCounter widget;
  EXPECT_FALSE(host.CheckUserInterrupt(1));
  // The queue owns the event from here on, so the test does not delete it.
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  // The release has not come yet: the check does not wait for it.
  EXPECT_TRUE(host.CheckUserInterrupt(1));
  EXPECT_EQ(widget.presses, 0);
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier));
  QCoreApplication::processEvents();
  // The widget never saw the press, so it must not get a release without one.
  EXPECT_EQ(widget.releases, 0);
  // Escape only: another key goes through.
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier));
  EXPECT_FALSE(host.CheckUserInterrupt(4));
  // The check itself delivered the B key, as no processEvents call came between.
  EXPECT_EQ(widget.presses, 1);
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(host.CheckUserInterrupt(4));
}

TEST(HeldKeys, ArrowsHeldUntilReleasedOrFocusIsLost) {
  ShellHost host;
  KeyCounter widget;
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier));
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
  QCoreApplication::processEvents();
  int h = 0, v = 0;
  EXPECT_TRUE(host.PollArrowKeys(&h, &v));
  // Left counts as -1 across and Down as 1 downwards.
  EXPECT_EQ(h, -1);
  EXPECT_EQ(v, 1);
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
  QCoreApplication::postEvent(&widget, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
  QCoreApplication::processEvents();
  EXPECT_TRUE(host.PollArrowKeys(&h, &v));
  // Left is still held when Right joins it, so -1 and 1 cancel out; Down has been released. The
  // poll still answers true, because keys are held even though the sum is 0.
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 0);
  // Left and Right get no release in this test: losing the window's focus alone must make the host
  // forget them.
  QCoreApplication::postEvent(&widget, new QEvent(QEvent::WindowDeactivate));
  QCoreApplication::processEvents();
  EXPECT_FALSE(host.PollArrowKeys(&h, &v));
}

}  // namespace
