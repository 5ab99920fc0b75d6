#include "shell/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <vector>

#include "foundation/string_groups.h"
#include "foundation/time_stamp.h"
#include "shell/app_document.h"
#include "shell/child_frame.h"
#include "shell/frame_command_entries.h"
#include "tests/shell/document_fixture.h"

namespace vmrtest {
namespace {

// The callbacks given to the host and to the command entries capture nothing, so they reach the
// running test's calls_ through this pointer. It is valid only while a fixture object lives.
std::vector<int>* gCalls = nullptr;

class MainFrameTest : public DocumentTest {
 protected:
  MainFrameTest() : frame_(&documents_, {}) {
    gCalls = &calls_;
    host_.SetMainWindow(&frame_);
  }
  // The child windows are deleted here, while frame_ and the base's documents_ still exist, and
  // the host drops its pointer before frame_ is destroyed as a member.
  ~MainFrameTest() override {
    frame_.hide();
    for (CChildFrame* child : frame_.children()) delete child;
    host_.SetMainWindow(nullptr);
    gCalls = nullptr;
  }

  void ShowFrame() {
    frame_.resize(900, 700);
    frame_.show();
    // windowHandle() is null until the native window exists, hence the double condition. The
    // result is not checked: after three seconds the test simply goes on.
    WaitUntil([this] { return frame_.windowHandle() && frame_.windowHandle()->isExposed(); });
  }
  // One pass of the event loop does not promise that the new window is active; tests that depend
  // on this wait for activeChild() themselves.
  CChildFrame* AddChild() {
    CChildFrame* child = CChildFrame::NewDocument(&documents_);
    frame_.AddDocumentWindow(child);
    QApplication::processEvents();
    return child;
  }
  // The condition is evaluated again after the loop, so one that becomes true during the last pass
  // still counts. It runs many times and must bear repeating.
  template <typename Done>
  static bool WaitUntil(Done done, int ms = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }
  QStringList MenuTitles() const {
    QStringList titles;
    for (QAction* action : frame_.menuBar()->actions()) titles.append(action->text());
    return titles;
  }

  std::vector<int> calls_;
  CMainFrame frame_;
};

// The slot is the id less 0x9000: 0x9005 runs slot 5 and 0xAFFF runs 0x1FFF, the last one, while
// 0xB000 lies outside the range. Codes 0 and 1 are accepted; code 2 leaves the command unhandled
// and runs nothing.
TEST_F(MainFrameTest, MenuCommandsReachTheirSlotOnlyFromMenusAndAccelerators) {
  host_.SetCommandSlotRunner([](uint16_t slot) { gCalls->push_back(slot); });
  const struct {
    int id, code;
    bool handled;
    std::vector<int> ran;
  } cases[] = {
      {0x9000 + 5, 0, true, {5}}, {0x9000 + 5, 1, true, {5}}, {0x9000 + 5, 2, false, {}},
      {0xAFFF, 0, true, {0x1FFF}}, {0xB000, 0, false, {}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    EXPECT_EQ(frame_.OnCommand(c.id, c.code), c.handled) << c.id << " " << c.code;
    EXPECT_EQ(calls_, c.ran) << c.id << " " << c.code;
  }
  host_.SetCommandSlotRunner(nullptr);
}

// Ids count from 3201, so with two transforms 3201 and 3202 give indices 0 and 1. 3203 would be
// index 2, equal to the count, and is dropped, as is 3456 (index 255).
TEST_F(MainFrameTest, CustomTransformCommandsApplyOnlyTransformsThatExist) {
  FrameCommandEntries entries = {};
  entries.CustomTransformCount = [] { return 2; };
  entries.ApplyCustomTransformByIndex = [](int index) { gCalls->push_back(index); };
  FrameCommandEntriesInstaller installed(entries);
  for (int id : {3201, 3202, 3203, 3456}) frame_.OnCommand(id, 0);
  EXPECT_EQ(calls_, (std::vector<int>{0, 1}));
}

TEST(HelpLinks, TheBuiltInTableGivesSixteenItemsInOrder) {
  const std::vector<HelpLinkItem> items = HelpLinkItems([](int index) { return GroupString(22, index); });
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(items[0].text, "&Learning Center");
  EXPECT_EQ(items[0].id, 45056);
  // A separator has id 0 yet still uses up a number: item 7 has 45056 + 7 = 45063.
  EXPECT_EQ(items[4].id, 0);  // separator
  EXPECT_EQ(items[7].text, "     &Tools");
  EXPECT_EQ(items[7].id, 45063);
  EXPECT_EQ(items[11].text, "     &Sample Sketches && Tools");
  EXPECT_EQ(items[15].text, "&Picture Gallery");
}

// Even indices hold labels and odd ones their targets. The single space comes at index 18, so
// pairs 0 to 8 give nine items. A table that never ends is cut off at 64.
TEST(HelpLinks, ATableStopsAtALabelOfOneSpace) {
  const auto label = [](int index) -> std::u16string {
    if (index % 2) return u"help://x";
    return index / 2 == 9 ? u" " : u"Link";
  };
  EXPECT_EQ(HelpLinkItems(label).size(), 9u);
  EXPECT_EQ(HelpLinkItems([](int) { return std::u16string(); }).size(), 0u);
  EXPECT_EQ(HelpLinkItems([](int) { return std::u16string(u"x"); }).size(), 64u);
}

TEST_F(MainFrameTest, WithoutADocumentShiftTurnsThePreferencesItemIntoAdvancedWhileTheMenuIsOpen) {
  ShowFrame();
  ASSERT_EQ(MenuTitles(), (QStringList{"&File", "&Edit", "&Window", "&Help"}));
  QMenu* edit = frame_.noDocumentMenus()[1];
  QAction* preferences = edit->actions().first();
  // popup() returns at once, unlike exec(), so the test can go on to send keys while the menu is
  // open.
  edit->popup(frame_.mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(WaitUntil([&] { return edit->isVisible(); }));
  EXPECT_TRUE(frame_.inMenuLoop());
  EXPECT_EQ(preferences->text(), "Pre&ferences…");
  QTest::keyPress(edit->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
  QElapsedTimer timer;
  timer.start();
  EXPECT_TRUE(WaitUntil([&] { return preferences->text() == "Advanced Pre&ferences…"; }, 500));
  EXPECT_LE(timer.elapsed(), 60);  // one tick of 20 ms, with room for a loaded machine
  QTest::keyRelease(edit->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
  EXPECT_TRUE(WaitUntil([&] { return preferences->text() == "Pre&ferences…"; }, 500));
  edit->hide();
  EXPECT_TRUE(WaitUntil([&] { return !frame_.inMenuLoop(); }));
  EXPECT_FALSE(frame_.menuTimerRunning());
}

// Constructing it is enough for the frame's idle steps to arrive here; the test hands it to
// nobody.
class CountingHost : public RecordingShellHost {
 public:
  int RunIdleStep(int) override { return ++steps, 0; }
  int steps = 0;
};

// The argument is the time the tick began. A start 25 ms in the past makes the second tick count
// as slow, so the third runs no idle step but uses up the skip, and the fourth runs again: 1, 2,
// 2, 3.
TEST_F(MainFrameTest, AMenuTickThatTookTooLongSkipsTheNext) {
  CountingHost counting;
  CChildFrame* child = AddChild();
  ASSERT_NE(child, nullptr);
  frame_.MenuTimerProc(GetTickCount());
  EXPECT_EQ(counting.steps, 1);
  EXPECT_FALSE(frame_.menuTickSkipPending());
  frame_.MenuTimerProc(GetTickCount() - 25);
  EXPECT_EQ(counting.steps, 2);
  frame_.MenuTimerProc(GetTickCount());
  EXPECT_EQ(counting.steps, 2);
  frame_.MenuTimerProc(GetTickCount());
  EXPECT_EQ(counting.steps, 3);
}

// Menus are compared by pointer, not by title, which shows whose menu the bar holds: the child's
// while it is open, the frame's own once the last child is gone.
TEST_F(MainFrameTest, DocumentWindowsCarryTheirMenuAndTheProgramsMenuReturnsAfterTheLast) {
  ShowFrame();
  EXPECT_FALSE(documents_.menusReady());
  CChildFrame* child = AddChild();
  ASSERT_TRUE(WaitUntil([&] { return frame_.activeChild() == child; }));
  EXPECT_TRUE(documents_.menusReady());
  EXPECT_EQ(frame_.menuBar()->actions().first()->menu(), child->menus().first());
  EXPECT_EQ(child->windowTitle(), child->appDocument()->title());
  child->close();
  ASSERT_TRUE(WaitUntil([&] { return frame_.children().isEmpty(); }));
  EXPECT_TRUE(WaitUntil([&] { return frame_.menuBar()->actions().first()->menu() == frame_.noDocumentMenus().first(); }));
}

TEST_F(MainFrameTest, MaximisingAndRestoringADocumentWindowIsRemembered) {
  ShowFrame();
  // Starts from a known value, so that the change to 1 can come only from maximising.
  frame_.SetMaximizeDocuments(0);
  CChildFrame* child = AddChild();
  ASSERT_TRUE(WaitUntil([&] { return frame_.activeChild() == child; }));
  child->showMaximized();
  EXPECT_EQ(frame_.maximizeDocuments(), 1);
  child->showNormal();
  EXPECT_EQ(frame_.maximizeDocuments(), 0);
  child->showMinimized();
  EXPECT_EQ(frame_.maximizeDocuments(), 0);
}

TEST_F(MainFrameTest, TheCloseBoxRunsTheCloseCommandAndADisabledOneKeepsTheWindow) {
  ShowFrame();
  CChildFrame* child = AddChild();
  FrameCommandEntries entries = {};
  entries.FindSlotOfKind = [](int kind) { return kind == 100 ? 4 : -1; };
  entries.IsSlotEnabled = [](int) { return 0; };
  entries.ExecuteCommandSlot = [](int slot) { gCalls->push_back(slot); };
  {
    FrameCommandEntriesInstaller installed(entries);
    EXPECT_FALSE(child->close());
    EXPECT_TRUE(child->isVisible());
    EXPECT_TRUE(calls_.empty());
    entries.IsSlotEnabled = [](int) { return 1; };
    FrameCommandEntriesInstaller enabled(entries);
    EXPECT_FALSE(child->close());
    EXPECT_EQ(calls_, std::vector<int>{4});
  }
  // Without an item holding the command the window closes plainly.
  EXPECT_TRUE(child->close());
  EXPECT_TRUE(WaitUntil([&] { return frame_.children().isEmpty(); }));
}

TEST_F(MainFrameTest, TheMainWindowsCloseBoxWithoutACommandClosesAndAQuitSkipsTheCommand) {
  ShowFrame();
  AddChild();
  FrameCommandEntries entries = {};
  entries.FindSlotOfKind = [](int kind) { return kind == 15 ? 2 : -1; };
  entries.IsSlotEnabled = [](int) { return 1; };
  entries.ExecuteCommandSlot = [](int slot) { gCalls->push_back(slot); };
  {
    FrameCommandEntriesInstaller installed(entries);
    EXPECT_FALSE(frame_.close());
    EXPECT_EQ(calls_, std::vector<int>{2});
    // The list still holds the single 2 from the refused close, which proves that quitting went
    // past the command.
    EXPECT_TRUE(frame_.CloseForQuit());
    EXPECT_EQ(calls_, std::vector<int>{2});
  }
  // The quit has closed the frame, so it is shown again to give the plain close a visible window.
  // The entries went out of scope with the block, so no command stands in the way.
  frame_.show();
  EXPECT_TRUE(frame_.close());
}

}  // namespace
}  // namespace vmrtest
