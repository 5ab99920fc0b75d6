/*
 * Drives a real main window through menus, keys, mouse events, the clipboard, drops and dialogs,
 * and checks what reaches the engine side and what comes back. Engine entry points are replaced
 * for a scope by installers whose lambdas capture nothing, so these record through global pointers
 * into the running test's own data. Calls that block in a popup or dialog are prepared beforehand
 * with a timer that acts once the window is up. Effects that arrive through the event loop are
 * waited for with WaitUntil, while checks without a wait also demand that the effect is immediate.
 * Process-wide state such as the clipboard and colour tables is put back so that tests do not
 * affect one another.
 */
#include "shell/frame/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/idle_tasks.h"
#include "foundation/string_groups.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/menu_item_services.h"
#include "interact/menus/menu_support.h"
#include "model/engine_state.h"
#include "model/genus_table.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "platform/time_stamp.h"
#include "render/colour_utils.h"
#include "shell/app/app_document.h"
#include "shell/frame/child_frame.h"
#include "shell/frame/frame_command_entries.h"
#include "shell/frame/popup_items.h"
#include "shell/view/sketch_view.h"
#include "shell/view/view_tool_entries.h"
#include "tests/shell/document_fixture.h"

namespace vmrtest {
namespace main_frame_test {

// Points at the running fixture's calls_ from its constructor to its destructor. Lambdas that
// capture nothing record through it, so an entry or slot runner that uses it must not run outside
// a MainFrameTest, where it is null.
std::vector<int>* gCalls = nullptr;

// Puts a main window over the base fixture's documents and registers it with the host. Tests
// record slot numbers, indices and keys in calls_ and compare the whole vector, so an extra call
// fails just as a lacking one does.
class MainFrameTest : public DocumentTest {
 protected:
  // Commands() runs while frame_ is still being built. That works because its lambdas merely store
  // this and touch frame_ later, when they are called.
  MainFrameTest() : frame_(&documents_, Commands()) {
    gCalls = &calls_;
    host_.SetMainWindow(&frame_);
    // Qt keeps the dialog's custom colours for the whole process, so the sixteen entries are
    // copied here and written back in the destructor.
    for (int i = 0; i < 16; ++i) keepDialogColours_[size_t(i)] = QColorDialog::customColor(i);
  }
  // The body runs before the members are destroyed, so the document windows go while the main
  // window still stands, and the host drops its pointer to frame_ before that object dies.
  ~MainFrameTest() override {
    frame_.hide();
    for (CChildFrame* child : frame_.children()) delete child;
    host_.SetMainWindow(nullptr);
    gCalls = nullptr;
    for (int i = 0; i < 16; ++i) {
      SetCustomColour(i, keepCustomColours_[size_t(i)]);
      QColorDialog::setCustomColor(i, keepDialogColours_[size_t(i)]);
    }
  }

  // New pushes -1 to the calls; Open opens a document window in the frame.
  MainFrameCommands Commands() {
    // The -1 for New cannot be mistaken for a slot, since slots arrive as uint16_t. Opening
    // answers false when no window came of the path, and then the frame is given nothing to add.
    MainFrameCommands commands;
    commands.newDocument = [this] { calls_.push_back(-1); };
    commands.openDocument = [this](const QString& path) {
      CChildFrame* child = CChildFrame::OpenDocument(&documents_, path);
      if (!child) return false;
      frame_.AddDocumentWindow(child);
      return true;
    };
    return commands;
  }

  // Waits until the window system has exposed the window, because popups, focus and grabbed images
  // depend on it. A failure is noted but does not stop the calling test.
  void ShowFrame() {
    frame_.resize(900, 700);
    frame_.show();
    EXPECT_TRUE(WaitUntil([this] { return frame_.windowHandle() && frame_.windowHandle()->isExposed(); }))
        << "the main window shows on the screen";
  }
  // Handles the events already queued by adding the window, but does not promise that the window
  // is active yet. Tests that depend on activation wait for activeChild() themselves.
  CChildFrame* AddChild() {
    CChildFrame* child = CChildFrame::NewDocument(&documents_);
    frame_.AddDocumentWindow(child);
    QApplication::processEvents();
    return child;
  }
  QStringList MenuTitles() const {
    QStringList titles;
    for (QAction* action : frame_.menuBar()->actions()) titles.append(action->text());
    return titles;
  }

  std::vector<int> calls_;
  // Copied before frame_ is constructed. Tests that change an entry put it back from here, and the
  // destructor restores the sixteen entries in any case.
  std::array<Colorref, 16> keepCustomColours_ = CustomColours();
  std::array<QColor, 16> keepDialogColours_;
  // Declared last so that it is built after calls_ and the saved colours, and destroyed before
  // them.
  CMainFrame frame_;
};

// Text is put on the clipboard first and the recorded availability is then forced to zero, so a
// hasText of 1 after the window shows must come from the window reading the clipboard anew.
TEST_F(MainFrameTest, WhatTheClipboardHeldBeforeTheWindowShowedIsReadOnceItIsUp) {
  QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
  QApplication::processEvents();
  const GenusId picture = GenusTable[ToU32(Genus::kPicture)].StableGenusId;
  // Runs after the clipboard's change has been processed, so it overwrites whatever that change
  // recorded. The events processed next must not bring the text back while the window is hidden.
  SetClipboardAvailability(0, 0, 0, 0, 0, picture);
  QApplication::processEvents();
  EXPECT_EQ(CurrentClipboardAvailability().hasText, 0);
  ShowFrame();
  EXPECT_TRUE(WaitUntil([] { return CurrentClipboardAvailability().hasText == 1; }));
  // The clipboard and the recorded availability outlive the fixture, so both are emptied for the
  // tests that follow.
  QGuiApplication::clipboard()->clear();
  SetClipboardAvailability(0, 0, 0, 0, 0, picture);
}

// The slot is the id less 0x9000: 0x9005 runs slot 5 and 0xAFFF runs 0x1FFF. Codes 0 and 1 run it,
// while code 2 is reported as not handled and runs nothing. The last row is the first id past the
// help links, which must be refused too.
TEST_F(MainFrameTest, MenuCommandsReachTheirSlotOnlyFromMenusAndAccelerators) {
  host_.SetCommandSlotRunner([](uint16_t slot) { gCalls->push_back(slot); });
  const struct {
    int id, code;
    bool handled;
    std::vector<int> ran;
  } cases[] = {
      {0x9000 + 5, 0, true, {5}},
      {0x9000 + 5, 1, true, {5}},
      {0x9000 + 5, 2, false, {}},
      {0xAFFF, 0, true, {0x1FFF}},
      {kHelpLinkCommand + kHelpLinkLimit, 0, false, {}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    EXPECT_EQ(frame_.OnCommand(c.id, c.code), c.handled) << c.id << " " << c.code;
    EXPECT_EQ(calls_, c.ran) << c.id << " " << c.code;
  }
  // Takes the runner away while gCalls is still valid, since the runner writes through that
  // pointer.
  host_.SetCommandSlotRunner(nullptr);
}

TEST_F(MainFrameTest, TheEnginesWindowCommandsReachTheMainWindow) {
  // New, as the engine's New command sends it; a command the window does not know changes nothing.
  Host().SendMainWindowCommand(kCommandNew);
  Host().SendMainWindowCommand(33902);
  EXPECT_EQ(calls_, std::vector<int>{-1});
}

// The index is the id less 3201. With a count of 2, ids 3201 and 3202 apply transforms 0 and 1,
// while 3203 gives index 2 and 3456 gives 255, both past the end and so ignored.
TEST_F(MainFrameTest, CustomTransformCommandsApplyOnlyTransformsThatExist) {
  FrameCommandEntries entries = {};
  entries.CustomTransformCount = [] { return 2; };
  entries.ApplyCustomTransformByIndex = [](int index) { gCalls->push_back(index); };
  FrameCommandEntriesInstaller installed(entries);
  for (int id : {3201, 3202, 3203, 3456}) frame_.OnCommand(id, 0);
  EXPECT_EQ(calls_, (std::vector<int>{0, 1}));
}

// Ids count up from 45056 by position, so item 7 has 45063. The separator at position 4 has id 0
// but still uses up its place in the count. A double ampersand in a label shows as one, where a
// single one marks the mnemonic.
TEST(HelpLinks, TheBuiltInTableGivesSixteenItemsInOrder) {
  const std::vector<HelpLinkItem> items = HelpLinkItems([](int index) { return GroupString(22, index); });
  ASSERT_EQ(items.size(), 16u);
  EXPECT_EQ(items[0].text, "&Learning Center");
  EXPECT_EQ(items[0].id, 45056);
  EXPECT_EQ(items[4].id, 0);  // separator
  EXPECT_EQ(items[7].text, "     &Tools");
  EXPECT_EQ(items[7].id, 45063);
  EXPECT_EQ(items[11].text, "     &Sample Sketches && Tools");
  EXPECT_EQ(items[15].text, "&Picture Gallery");
}

// Strings come in pairs, the label at an even index and its target at the odd one after it. The
// space stands at index 18, the label of item 9, so items 0 to 8 remain. An empty label ends the
// table as well, and a table without an end is cut off at 64 items.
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
  // Position 1 is Edit, in the order of the titles checked above.
  QMenu* edit = frame_.noDocumentMenus()[1];
  QAction* preferences = edit->actions().first();
  // Opening the menu starts the menu loop, whose timer ticks look at the Shift key. The text is
  // therefore changed in an open menu, not when it is next opened.
  edit->popup(frame_.mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(WaitUntil([&] { return edit->isVisible(); }));
  EXPECT_TRUE(frame_.inMenuLoop());
  EXPECT_EQ(preferences->text(), "Pre&ferences…");
  QTest::keyPress(edit->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
  // The first menu tick after the key turns the item, however late the machine runs it.
  const int ticks = frame_.menuTicksRun();
  ASSERT_TRUE(WaitUntil([&] { return frame_.menuTicksRun() > ticks; }));
  EXPECT_EQ(preferences->text(), "Advanced Pre&ferences…");
  QTest::keyRelease(edit->windowHandle(), Qt::Key_Shift, Qt::NoModifier);
  EXPECT_TRUE(WaitUntil([&] { return preferences->text() == "Pre&ferences…"; }, 500));
  edit->hide();
  EXPECT_TRUE(WaitUntil([&] { return !frame_.inMenuLoop(); }));
  // Checked without a wait: once the menu loop is reported as over, its timer must already have
  // stopped.
  EXPECT_FALSE(frame_.menuTimerRunning());
}

class CountingHost : public RecordingShellHost {
 public:
  // The comma counts the step and then returns 0.
  int RunIdleStep(int) override { return ++steps, 0; }
  int steps = 0;
};

// The argument stands for the time the tick was due or began. The first tick is on time and runs a
// step. The second claims a time 25 ms back, still runs its step, but marks the next to be
// skipped. The third therefore runs nothing and uses up the mark, and the fourth steps again,
// giving 1, 2, 2, 3.
TEST_F(MainFrameTest, AMenuTickThatTookTooLongSkipsTheNext) {
  // Nothing hands this host to the frame: constructing it is enough for the ticks to reach it.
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

// The bar changes its whole set of menus with the first document window and changes back after the
// last one has closed. The engine's menus are not ready until that first window exists.
TEST_F(MainFrameTest, DocumentWindowsCarryTheirMenuAndTheProgramsMenuReturnsAfterTheLast) {
  ShowFrame();
  EXPECT_FALSE(documents_.menusReady());
  CChildFrame* child = AddChild();
  ASSERT_TRUE(WaitUntil([&] { return frame_.activeChild() == child; }));
  EXPECT_TRUE(documents_.menusReady());
  // Compares the menu objects, because both sets begin with a menu titled &File and the title
  // could not tell them apart.
  EXPECT_EQ(frame_.menuBar()->actions().first()->menu(), frame_.DocumentMenus().first());
  QStringList titles;
  for (QAction* action : frame_.menuBar()->actions()) titles.append(action->text());
  EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Display", "&Construct", "&Transform", "&Measure", "&Number",
                                 "&Graph", "&Window", "&Help"}));
  // Qt replaces [*] in a window title with the modified mark, or with nothing when the window is
  // unmodified.
  EXPECT_EQ(child->windowTitle(), child->appDocument()->title() + "[*]");
  child->close();
  // The window leaves the list first and the bar may change back later, so the two are waited for
  // one after the other.
  ASSERT_TRUE(WaitUntil([&] { return frame_.children().isEmpty(); }));
  EXPECT_TRUE(
      WaitUntil([&] { return frame_.menuBar()->actions().first()->menu() == frame_.noDocumentMenus().first(); }));
}

TEST_F(MainFrameTest, TheEnginesMenusRunThroughTheBarTheAcceleratorsAndTheContextMenu) {
  ShowFrame();
  CChildFrame* child = AddChild();
  ASSERT_TRUE(WaitUntil([&] { return frame_.activeChild() == child; }));
  // Ctrl+Shift+Z is the accelerator of Undo's Shift variant.
  const int undo = FindSlotOfKind(24);
  ASSERT_NE(undo, -1);
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  // An accelerator resolves to the same id as the menu item, 0x9000 plus the slot, and 0 means
  // that the key has none. Z without modifiers must give 0, or typing would run Undo.
  EXPECT_EQ(FrameMessageFilter::AcceleratorCommand(&shifted), uint32_t(0x9000 + undo));
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier);
  EXPECT_EQ(FrameMessageFilter::AcceleratorCommand(&plain), 0u);

  // An engine item's text change reaches its action in the bar's menu.
  QMenu* file = frame_.DocumentMenus().first();
  // The engine's menu and the Qt menu are separate objects. Changes made through the engine's
  // functions must show in the QAction straight away, as there is no wait before the checks.
  PopupMenu* engineFile = MenuItemAt(MenuBar(), 0)->submenu;
  ASSERT_EQ(SetMenuItemText(engineFile, 0, u"&Fresh Sketch\tCtrl+N"), 1);
  ASSERT_EQ(SetMenuItemEnabled(engineFile, 0, false), 1);
  EXPECT_EQ(file->actions().first()->text(), "&Fresh Sketch\tCtrl+N");
  EXPECT_FALSE(file->actions().first()->isEnabled());

  // The context menu opens over the view with the pointer on its rest item and hands back the choice.
  PopupMenu* popup = CreatePopupMenu();
  AppendCommandItem(popup, 0x9100, u"&First");
  AppendCommandItem(popup, 0x9101, u"&Second");
  // Positions count from 0, so this rests the pointer on the second item, 0x9101.
  popup->restPosition = 1;
  QRect restRect;
  // Queued before the call below because that call blocks until the menu closes. The lambda then
  // runs in the menu's own event loop, reads the item's screen rectangle while the menu is still
  // up, chooses the item and closes the menu.
  QTimer::singleShot(0, &frame_, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    const QRect item = menu->actionGeometry(menu->actions()[1]);
    restRect = QRect(menu->mapToGlobal(item.topLeft()), item.size());
    menu->actions()[1]->trigger();
    menu->close();
  });
  // The point passed below is in sketch coordinates, so the page it belongs to must be the current
  // sketch during the call.
  CurrentSketchScope scope(child->appDocument()->frontPage());
  uint32_t command = 0;
  // The point packs two 16-bit coordinates into one value. Each half of 0x00140014 is 0x14, that
  // is 20, which matches the {20, 20} converted through the view below.
  EXPECT_EQ(host_.TrackPopupMenuAtSketchPoint(popup, 0x00140014, &command), 1);
  EXPECT_EQ(command, 0x9101u);
  // The rest item lies under the sketch point.
  const QPoint at = child->view()->viewport()->mapToGlobal(child->view()->SketchPointToClient({20, 20}));
  EXPECT_TRUE(restRect.contains(at)) << restRect.x() << "," << restRect.y() << " " << at.x() << "," << at.y();
  // The caller still owns the popup after it has been tracked, so it is destroyed here.
  DestroyPopupMenu(popup);
}

// Follows the path from the selection through the queued command refresh to the engine item's text
// and on to the Qt action. The wording depends on both the kind and the number of selected
// objects: one point, one segment, two points.
TEST_F(MainFrameTest, TheMenusFollowTheSelection) {
  CommandLayerScope commands;
  MenuItemServicesScope menuItems;
  ShowFrame();
  CChildFrame* child = AddChild();
  ASSERT_TRUE(WaitUntil([&] { return frame_.activeChild() == child; }));
  Sketch* page = child->appDocument()->frontPage();
  GObj* a = AddPoint(page, 40, 40);
  GObj* b = AddPoint(page, 120, 60);
  GObj* ab = AddSegment(page, a, b);
  const int hide = FindSlotOfKind(21);
  ASSERT_NE(hide, -1);
  // The Display menu's action of the Hide command.
  const auto hideText = [&] {
    // Finds the action by its command id, because its text is what changes. When no action
    // matches, the empty result fails the comparison and the wait goes on.
    for (QMenu* menu : frame_.DocumentMenus()) {
      for (QAction* action : menu->actions()) {
        if (action->data().toUInt() == 0x9000u + uint32_t(hide)) return action->text();
      }
    }
    return QString();
  };
  const struct {
    std::vector<GObj*> selection;
    QString text;
  } cases[] = {
      {{a}, "&Hide Point\tCtrl+H"},
      {{ab}, "&Hide Segment\tCtrl+H"},
      {{a, b}, "&Hide Points\tCtrl+H"},
  };
  for (const auto& c : cases) {
    {
      // Selecting works on the current sketch. The scope ends before the idle turns below, so the
      // refresh has to find its sketch without it.
      CurrentSketchScope scope(page);
      DeselectAll();
      for (GObj* object : c.selection) SelectGObj(object);
    }
    // The idle turns refresh the commands, and the menus follow.
    EXPECT_TRUE(WaitUntil([&] {
      // Runs idle tasks until none asks for another turn, and does so again on each poll of the
      // wait, as later events can queue more.
      while (RunIdleTasks()) {
      }
      return hideText() == c.text;
    })) << hideText().toStdString();
  }
  CurrentSketchScope scope(page);
  DeselectAll();
  // Deselecting can queue another refresh. It is dropped here while the command layer and the menu
  // services are still in place.
  CancelCommandRefresh();
}

// Starts from 0 so that the 1 can only come from showMaximized(). Restoring writes 0 again, and
// minimising must not be taken for maximising.
TEST_F(MainFrameTest, MaximisingAndRestoringADocumentWindowIsRemembered) {
  ShowFrame();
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

// The close box looks for the slot of kind 100 and, when it finds one, leaves the closing to that
// command. close() therefore answers false both when the command is disabled and when it has run;
// the difference is whether slot 4 was called.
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
    // Puts the enabled variant over the first set. The two installers unwind in reverse order at
    // the end of the block, so the entries from before the block are back for the plain close
    // below.
    FrameCommandEntriesInstaller enabled(entries);
    EXPECT_FALSE(child->close());
    EXPECT_EQ(calls_, std::vector<int>{4});
  }
  // Without an item holding the command the window closes plainly.
  EXPECT_TRUE(child->close());
  EXPECT_TRUE(WaitUntil([&] { return frame_.children().isEmpty(); }));
}

// A user's close runs the slot of kind 15 and refuses to close by itself. CloseForQuit() closes
// without looking for the command again; otherwise the quit command would call itself. The list
// stays at a single 2 to show that.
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
    EXPECT_TRUE(frame_.CloseForQuit());
    EXPECT_EQ(calls_, std::vector<int>{2});
  }
  // CloseForQuit() has closed the window, so it is shown again to try a plain close with no
  // command entries installed.
  frame_.show();
  EXPECT_TRUE(frame_.close());
}

// --- the colour chooser ---

QColor Rgb(uint32_t bgr) { return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)); }

// Colours are held with red in the low byte, so a choice of (0x80, 0xFF, 0x00) comes back as
// 0x00FF80. The rows cover a given colour, no given colour, which starts at black, and a cancelled
// dialog, which keeps the caller's 0xDEAD. The last row also shows that the top byte of the colour
// is dropped.
TEST_F(MainFrameTest, TheColourChooserStartsAtTheColourWithTheCustomTableAndAnswersTheEngine) {
  const struct {
    uint32_t initial;
    int hasInitial;
    bool ok;
    QColor start;
    int result;
    uint32_t chosen;
  } cases[] = {
      {0x123456, 1, true, Rgb(0x123456), 1, 0x00FF80},
      {0x123456, 0, true, Rgb(0), 1, 0x00FF80},
      {0xFF123456, 1, false, Rgb(0x123456), 0, 0xDEAD},
  };
  for (const auto& c : cases) {
    QColor start, custom1;
    bool ticking = false;
    frame_.SetColorChooser([&](QColor* colour, QWidget*) {
      start = *colour;
      custom1 = QColorDialog::customColor(1);
      // Sampled inside the chooser, because the menu timer must run while the dialog is up and be
      // stopped again once PickColor returns.
      ticking = frame_.menuTimerRunning();
      QColorDialog::setCustomColor(5, QColor(1, 2, 3));  // the user edits a custom colour
      *colour = QColor(0x80, 0xFF, 0x00);
      return c.ok;
    });
    uint32_t chosen = 0xDEAD;
    EXPECT_EQ(host_.PickColor(c.initial, c.hasInitial, &chosen), c.result);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(custom1, QColor(255, 0, 0));  // table entry 1 is 0x0000FF
    EXPECT_TRUE(ticking);
    EXPECT_FALSE(frame_.menuTimerRunning());
    // The edit made in the dialog returns to the engine's table in each row, the cancelled one
    // included: (1, 2, 3) becomes 0x030201.
    EXPECT_EQ(CustomColours()[5], 0x030201u);
    SetCustomColour(5, keepCustomColours_[5]);
  }
  frame_.SetColorChooser({});
  // Without a main window there is nothing to show a chooser over, so the answer is 0 and the
  // caller's value stays.
  HostServices headless;
  uint32_t chosen = 7;
  EXPECT_EQ(headless.PickColor(0x10, 1, &chosen), 0);
  EXPECT_EQ(chosen, 7u);
}

// Calls act once, when the modal dialog of the type is up.
template <typename Dialog>
void WhenModal(QObject* context, std::function<void(Dialog*)> act) {
  // Polls, because the dialog does not exist yet when this is called. Call it before the code that
  // blocks in the dialog; the timer fires inside the dialog's own event loop.
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      // Stopped before acting, so that an action which runs events cannot be entered twice. The
      // timer is deleted later because this code still runs from its signal.
      timer->stop();
      timer->deleteLater();
      act(dialog);
    }
  });
  timer->start(10);
}

// Uses the frame's own chooser instead of a replacement. Accepting turns (10, 20, 30) into
// 0x1E140A, while rejecting leaves the 0 although the dialog held the new colour by then.
TEST_F(MainFrameTest, TheProgramsChooserIsANonNativeColourDialogOverTheCustomColours) {
  ShowFrame();
  for (const bool accept : {true, false}) {
    QColor start, custom1;
    bool nonNative = false;
    // Captures locals by reference, which holds because PickColor does not return until the dialog
    // is closed.
    WhenModal<QColorDialog>(&frame_, [&](QColorDialog* dialog) {
      start = dialog->currentColor();
      custom1 = QColorDialog::customColor(1);
      nonNative = dialog->testOption(QColorDialog::DontUseNativeDialog);
      dialog->setCurrentColor(QColor(10, 20, 30));
      accept ? dialog->accept() : dialog->reject();
    });
    uint32_t chosen = 0;
    EXPECT_EQ(host_.PickColor(0x0080FF, 1, &chosen), accept ? 1 : 0);
    EXPECT_EQ(start, QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(custom1, QColor(255, 0, 0));
    EXPECT_TRUE(nonNative);
    EXPECT_EQ(chosen, accept ? 0x1E140Au : 0u);
  }
}

// --- the clipboard's text ---

TEST_F(MainFrameTest, ClipboardTextGoesOnAndComesBackInEachKind) {
  // The letters M, F and S as little-endian 16-bit units, six bytes without a terminator. The
  // reader has to add the two zero bytes itself.
  const char mfs[] = {'M', 0, 'F', 0, 'S', 0};
  auto* block = static_cast<char*>(std::malloc(sizeof mfs));
  std::memcpy(block, mfs, sizeof mfs);
  // The euro sign takes three bytes in UTF-8, which makes the length 5. The alternative has a
  // question mark in its place and is 3 long.
  ClipboardTextRecord text{strdup("Ab\xE2\x82\xAC"), 5, strdup("Ab?"), 3};
  // The call takes over the record's two strings and sets their pointers to null. They were
  // allocated with strdup and the block with malloc, and the test frees none of them afterwards.
  host_.PutDataOnClipboard(&text, sizeof mfs, block);
  EXPECT_EQ(text.utf8, nullptr);
  EXPECT_EQ(text.alternative, nullptr);
  const std::u16string unicode = u"Ab\u20AC";
  // The returned size includes the terminator: three UTF-16 units and a zero make 8 bytes, five
  // UTF-8 bytes and a zero make 6, and six formatted bytes and two zeros make 8. Kinds 4 and 0 do
  // not exist and give 101.
  const struct {
    int kind;
    int32_t result;
    QByteArray bytes;  // with the zero that follows
  } cases[] = {
      {1, 0, QByteArray(reinterpret_cast<const char*>(unicode.c_str()), 8)},
      {2, 0, QByteArray("Ab\xE2\x82\xAC", 6)},
      {3, 0, QByteArray(mfs, 6) + QByteArray(2, '\0')},
      {4, 101, {}},
      {0, 101, {}},
  };
  for (const auto& c : cases) {
    // Starts from a value that is not a real pointer. A failing call must replace it with null,
    // since free() below gets whatever is left here.
    void* data = reinterpret_cast<void*>(1);
    uint32_t size = 99;
    int language = -1;
    EXPECT_EQ(host_.GetClipboardText(c.kind, &data, &size, &language), c.result) << c.kind;
    EXPECT_EQ(QByteArray(static_cast<const char*>(data), int(size)), c.bytes) << c.kind;
    // The language is written for kind 2; the other kinds leave the -1 in place.
    EXPECT_EQ(language, c.kind == 2 ? host_.GetLanguageIndex() : -1);
    std::free(data);
  }
  // An odd count of formatted-text bytes loses its last byte; no memory gives 100; an empty clipboard 101.
  auto* odd = new QMimeData;
  // Three bytes hold one whole 16-bit unit and a half. The half is cut off and two zero bytes
  // follow, giving four bytes.
  odd->setData("VMR400MfsFormat", QByteArray("abc"));
  // The clipboard takes ownership of the data object.
  QGuiApplication::clipboard()->setMimeData(odd);
  void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(host_.GetClipboardText(3, &data, &size, nullptr), 0);
  EXPECT_EQ(QByteArray(static_cast<const char*>(data), int(size)), QByteArray("ab\0\0", 4));
  std::free(data);
  // Makes allocations fail until the second call ends it, so the same request that worked a moment
  // ago now reports 100.
  SetEngineHeapFailures(0, -1);
  EXPECT_EQ(host_.GetClipboardText(3, &data, &size, nullptr), 100);
  SetEngineHeapFailures(0, 0);
  // Before the failing call data still held the address freed above, so null here shows that the
  // call cleared it.
  EXPECT_EQ(data, nullptr);
  QGuiApplication::clipboard()->clear();
  for (int kind : {1, 2, 3}) EXPECT_EQ(host_.GetClipboardText(kind, &data, &size, nullptr), 101) << kind;
}

// --- the frame timer ---

TEST_F(MainFrameTest, TheFrameTimerNotesWhetherTheScreenSaverRuns) {
  // The timer runs from construction on; the window has not been shown in this test. Its handler
  // is then called directly, so the test need not wait for a tick.
  EXPECT_TRUE(frame_.frameTimerRunning());
  bool running = true;
  frame_.SetScreenSaverQuery([&] { return running; });
  frame_.OnFrameTimer();
  EXPECT_TRUE(frame_.screenSaverRunning());
  running = false;
  frame_.OnFrameTimer();
  EXPECT_FALSE(frame_.screenSaverRunning());
  // The query refers to the local running, so it must be removed before that goes out of scope.
  frame_.SetScreenSaverQuery({});
}

// --- recent files ---

TEST_F(MainFrameTest, TheRecentFileListKeepsFourPathsTheLatestFirstInTheSettings) {
  // After the first five names the list holds e, d, c, b, as a fell off the end. Adding c again
  // moves it to the front instead of listing it twice, which gives c, e, d, b.
  RecentFileList list;
  for (const char* name : {"/d/a.vmr", "/d/b.vmr", "/d/c.vmr", "/d/d.vmr", "/d/e.vmr", "/d/c.vmr"}) list.Add(name);
  const QStringList expected{"/d/c.vmr", "/d/e.vmr", "/d/d.vmr", "/d/b.vmr"};
  EXPECT_EQ(list.paths(), expected);
  RecentFileList read;
  // A second list reads what the first one stored. Nothing here asks for a save, so Add() must
  // have written the settings itself.
  read.ReadList();
  EXPECT_EQ(read.paths(), expected);
  // Items name their files, the folder in the prompt; two files of one name show their whole paths.
  list.Add("/d/x&y.vmr");
  EXPECT_EQ(list.MenuText(0), "&1 x&&y.vmr");
  EXPECT_EQ(list.MenuPrompt(0), "/d/x&y.vmr");
  // The list is now /e/c, /d/x&y, /d/c, /d/e. Items 1 and 3 share the name c.vmr and so show their
  // whole paths, while item 4 keeps its short name.
  list.Add("/e/c.vmr");
  EXPECT_EQ(list.MenuText(0), "&1 /e/c.vmr");
  EXPECT_EQ(list.MenuText(2), "&3 /d/c.vmr");
  EXPECT_EQ(list.MenuText(3), "&4 e.vmr");
  // Removing position 0 twice takes away /e/c and then /d/x&y, as the rest moves up in between.
  // Position 7 is past the end and changes nothing.
  list.Remove(0);
  list.Remove(0);
  list.Remove(7);
  read.ReadList();
  EXPECT_EQ(read.paths(), QStringList({"/d/c.vmr", "/d/e.vmr"}));
}

TEST_F(MainFrameTest, RecentFilesOpenFromTheFileMenuAndAMissingOneLeavesTheList) {
  DocumentFileOpsInstaller files({ReadFixtureFile, nullptr});
  home_.WriteFile("docs/a.vmr", "VMR4");
  const QString a = QString::fromStdString(home_.PathOf("docs/a.vmr"));
  const QString missing = QString::fromStdString(home_.PathOf("docs/gone.vmr"));
  // Opening a document enters its path in the recent list, and the entry stays when the window is
  // deleted. The missing path noted afterwards therefore stands first.
  CChildFrame* opened = CChildFrame::OpenDocument(&documents_, a);
  ASSERT_NE(opened, nullptr);
  delete opened;
  documents_.NoteRecentFile(missing);
  // Picks the recent items by their command ids, so separators and other entries do not count.
  // Without an argument it reads the File menu used when no document is open.
  const auto recentItems = [this](QMenu* menu = nullptr) {
    QStringList texts;
    for (QAction* action : (menu ? menu : frame_.fileMenu())->actions()) {
      const int id = action->data().toInt();
      if (id >= kCommandRecentFileFirst && id < kCommandRecentFileFirst + kRecentFileCount)
        texts.append(action->text());
    }
    return texts;
  };
  ASSERT_EQ(recentItems(), QStringList({"&1 gone.vmr", "&2 a.vmr"}));
  // The items stand between Open and Exit.
  const QList<QAction*> actions = frame_.fileMenu()->actions();
  EXPECT_EQ(actions[1]->data().toInt(), kCommandOpen);
  EXPECT_EQ(actions.last()->data().toInt(), kCommandExit);

  // The first item is the missing file. Choosing it counts as handled, but gives one message,
  // opens no window and removes the entry.
  EXPECT_TRUE(frame_.OnCommand(kCommandRecentFileFirst, 0));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(QString::fromStdU16String(host_.messages[0]), missing + " was not found.");
  EXPECT_EQ(recentItems(), QStringList({"&1 a.vmr"}));
  EXPECT_TRUE(frame_.children().isEmpty());

  // The same command id now opens a.vmr, because the ids go with positions and that file has moved
  // up to the first.
  EXPECT_TRUE(frame_.OnCommand(kCommandRecentFileFirst, 0));
  ASSERT_EQ(frame_.children().size(), 1);
  EXPECT_EQ(frame_.children().first()->appDocument()->pathName(), a);
  // A document window's File menu shows them too, right before Exit.
  QMenu* childFile = frame_.DocumentMenus().first();
  childFile->popup(QPoint(40, 40));
  ASSERT_TRUE(WaitUntil([&] { return childFile->isVisible(); }));
  childFile->hide();
  EXPECT_EQ(recentItems(childFile), QStringList({"&1 a.vmr"}));
  const QList<QAction*> childActions = childFile->actions();
  // Read from the end, the menu holds Quit, a separator, the recent item and another separator.
  // Quit is an engine command, so its id is turned back into a slot before its kind is checked.
  EXPECT_EQ(SlotKind(SlotOfMenuIdentifier(childActions.last()->data().toUInt())), 15) << "Quit";
  EXPECT_TRUE(childActions[childActions.size() - 2]->isSeparator());
  EXPECT_EQ(childActions[childActions.size() - 3]->data().toInt(), kCommandRecentFileFirst);
  EXPECT_TRUE(childActions[childActions.size() - 4]->isSeparator());
  RecentFileList stored;
  stored.ReadList();
  EXPECT_EQ(stored.paths(), QStringList({a}));
}

// --- menu prompts ---

TEST_F(MainFrameTest, MessageStringsOfTheProgramsCommandIds) {
  FrameCommandEntries entries = {};
  // Slot 3 holds the command of kind 0 and the other slots hold none. That makes 0x9003 resolve to
  // the first string of group 4, while 0x9004 has an empty prompt.
  entries.CommandKindOfSlot = [](int slot) { return slot == 3 ? 0 : -1; };
  FrameCommandEntriesInstaller installed(entries);
  // Ids 3003 to 3199 are tested at both ends and share one prompt. An id without a prompt gives an
  // empty string, as kCommandNew does.
  const struct {
    int id;
    QString prompt;
  } cases[] = {
      {3000, "Create a new custom tool from the selected objects"},
      {3001, "Use the Tool Options dialog to manage custom tools"},
      {3002, "Show the currently-chosen tool as a script"},
      {3003, "Choose this tool to use in the sketch"},
      {3199, "Choose this tool to use in the sketch"},
      {3201, "Construct transformed images of selected object(s)"},
      {0x9000 + 3, QString::fromStdU16String(GroupString(4, 0))},
      {0x9000 + 4, ""},
      {kCommandNew, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CMainFrame::GetMessageString(c.id), c.prompt) << c.id;
}

TEST_F(MainFrameTest, TheStatusLineShowsTheItemsPromptWhileThePointerIsOverIt) {
  FrameCommandEntries entries = {};
  entries.CommandKindOfSlot = [](int slot) { return slot == 3 ? 0 : -1; };
  FrameCommandEntriesInstaller installed(entries);
  ShowFrame();
  QMenu* file = frame_.fileMenu();
  // The test owns this action although the menu holds it too. It is taken out of the menu at the
  // end, before the pointer deletes it, so the fixture's menu is as it was.
  std::unique_ptr<QAction> item(file->addAction("Item"));
  // The frame finds the prompt through the command id kept in the action's data; the text "Item"
  // plays no part.
  item->setData(0x9000 + 3);
  file->popup(frame_.mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(WaitUntil([&] { return file->isVisible(); }));
  // The menu reports the item under the pointer; the display's pointer is shared with tests running beside
  // this one, so the item reports its hover itself.
  item->hover();
  const QString prompt = QString::fromStdU16String(GroupString(4, 0));
  EXPECT_TRUE(WaitUntil([&] { return frame_.statusBar()->currentMessage() == prompt; }));
  file->hide();
  file->removeAction(item.get());
}

// --- keys and the middle button ---

TEST_F(MainFrameTest, CtrlAndAltKeysRunTheRunTimeItemsHoldingThemBeforeAnyAccelerator) {
  host_.SetCommandSlotRunner([](uint16_t slot) { gCalls->push_back(slot); });
  ShowFrame();
  CChildFrame* child = AddChild();
  frame_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame_));
  child->view()->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == child->view(); }));
  FrameCommandEntries entries = {};
  // The Ctrl lookup is asked with the capital letter and the Alt lookup with the lower-case key,
  // so each stub answers to just that form.
  entries.FindMenuShortcutByLetter = [](int letter) { return letter == 'N' ? 7 : -1; };
  entries.FindMenuShortcutByKey = [](int key) { return key == 'q' ? 9 : -1; };
  // A run-time item on Ctrl+N wins over the accelerator of the same key, giving slot 7. With no
  // entries installed the same key falls through to the accelerator's slot. Ctrl+M has no item, so
  // its accelerator runs, and Ctrl+J has neither and runs nothing.
  const struct {
    bool installed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> ran;
  } cases[] = {
      {true, Qt::Key_N, Qt::ControlModifier, {7}},  // ahead of New's accelerator
      {true, Qt::Key_Q, Qt::AltModifier, {9}},
      {true, Qt::Key_M, Qt::ControlModifier, {FindSlotOfKind(1)}},    // Midpoint's accelerator
      {false, Qt::Key_N, Qt::ControlModifier, {FindSlotOfKind(23)}},  // no item: New Sketch's accelerator
      {true, Qt::Key_J, Qt::ControlModifier, {}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    // Lives for one row, so the entries are gone again before a row that needs them absent.
    std::optional<FrameCommandEntriesInstaller> installed;
    if (c.installed) installed.emplace(entries);
    QTest::keyClick(child->view(), c.key, c.modifiers);
    EXPECT_EQ(calls_, c.ran) << c.key;
  }
  host_.SetCommandSlotRunner(nullptr);
}

// The frame gets actions on Delete and Backspace that would swallow the keys. With the cursor
// after b in abcd, Delete takes c and Backspace takes b, which leaves ad and no action triggered.
TEST_F(MainFrameTest, BackspaceAndDeleteStayWithAnEditControlThatHasTheFocus) {
  ShowFrame();
  AddChild();
  auto* edit = new QLineEdit("abcd");
  frame_.statusBar()->addPermanentWidget(edit);
  int accelerators = 0;
  for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
    // The line edit is the parent, so deleting it at the end also deletes the actions and takes
    // them off the frame while the counter they refer to still exists.
    auto* action = new QAction(edit);
    action->setShortcut(key);
    frame_.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++accelerators; });
  }
  frame_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame_));
  edit->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == edit; }));
  edit->setCursorPosition(2);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "ad");
  EXPECT_EQ(accelerators, 0);
  delete edit;
}

// The answer the replaced toolbox step gives, set for each row. It is a global because the step's
// lambda captures nothing.
int gMiddleAnswer = 0;
// The sketch that was current when the step ran, or null when it did not run.
Sketch* gMiddleSketch = nullptr;

// The press is taken when it is the middle button, over a document's view, and the step answers
// nonzero. With an answer of 0 the step has run but the press goes on to the view. For the left
// button, or a widget outside a document, the step is not even asked.
TEST_F(MainFrameTest, TheMiddleButtonIsTakenOnlyWhenTheToolboxSteps) {
  CChildFrame* child = AddChild();
  Sketch* page = child->appDocument()->frontPage();
  ViewToolEntries entries = {};
  entries.MiddleButtonStep = [] {
    gCalls->push_back(gMiddleAnswer);
    gMiddleSketch = CurrentSketch();
    return gMiddleAnswer;
  };
  ViewToolEntriesInstaller installed(entries);
  QWidget outside;
  const struct {
    int answer;
    Qt::MouseButton button;
    QWidget* target;
    bool taken;
    std::vector<int> steps;
  } cases[] = {
      {1, Qt::MiddleButton, child->view()->viewport(), true, {1}},
      {0, Qt::MiddleButton, child->view()->viewport(), false, {0}},
      {1, Qt::LeftButton, child->view()->viewport(), false, {}},
      {1, Qt::MiddleButton, &outside, false, {}},
  };
  for (const auto& c : cases) {
    calls_.clear();
    gMiddleAnswer = c.answer;
    gMiddleSketch = nullptr;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), c.button, c.button, Qt::NoModifier);
    EXPECT_EQ(frame_.messageFilter().PreTranslateMessage(c.target, &press), c.taken);
    EXPECT_EQ(calls_, c.steps);
    if (!c.steps.empty()) {
      // The test opens no sketch scope of its own, so the filter must have made the pressed view's
      // page current before calling the step.
      EXPECT_EQ(gMiddleSketch, page);
    }
  }
}

// --- the click that closes a menu ---

std::vector<char>* gPointer = nullptr;

// A menu closed over a document leaves a flag on it, so that the rest of that click does not reach
// the tool as a press or release. Each tool call adds one letter, and the string of letters shows
// both which calls came and in what order.
TEST_F(MainFrameTest, TheClickThatClosesAMenuOverADocumentOnlyMovesThePointer) {
  std::vector<char> pointer;
  gPointer = &pointer;
  ViewToolEntries entries = {};
  entries.ToolMouseMove = [](uint8_t, uint32_t) { gPointer->push_back('m'); };
  entries.ToolMouseDown = [](uint8_t, uint32_t) { gPointer->push_back('d'); };
  entries.ToolMouseUp = [](uint8_t, uint32_t) { gPointer->push_back('u'); };
  ViewToolEntriesInstaller installed(entries);
  ShowFrame();
  CChildFrame* child = AddChild();
  frame_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame_));
  CVMRAppDoc* document = child->appDocument();
  QMenu* menu = frame_.DocumentMenus().first();
  menu->popup(frame_.mapToGlobal(QPoint(40, 40)));
  ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
  menu->hide();
  ASSERT_TRUE(WaitUntil([&] { return !frame_.inMenuLoop(); }));
  // Set by the time the menu loop is reported as over, so the release sent next already finds it.
  EXPECT_TRUE(document->activationInProgress());
  QWidget* viewport = child->view()->viewport();
  // Its release only moves the pointer.
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_EQ(pointer, std::vector<char>{'m'});
  EXPECT_FALSE(document->activationInProgress());
  // A press while the flag is set clears it and goes on.
  pointer.clear();
  document->SetActivationInProgress(true);
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_FALSE(document->activationInProgress());
  EXPECT_EQ(pointer, (std::vector<char>{'m', 'd'}));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  EXPECT_EQ(pointer, (std::vector<char>{'m', 'd', 'u'}));
  // Cleared because the vector it points at is a local of this test.
  gPointer = nullptr;
}

// --- documents dropped on a view ---

TEST_F(MainFrameTest, DocumentFilesDroppedOnAViewOpenInOrderAndAnythingElseIsRefused) {
  // Documents opened by a drop are read through the fixture's reader. The second function is left
  // null, as nothing in this test saves a file.
  DocumentFileOpsInstaller files({ReadFixtureFile, nullptr});
  home_.WriteFile("drop/a.vmr", "VMR4");
  home_.WriteFile("drop/b.VM4", "VMR4");
  home_.WriteFile("drop/c.png", "x");
  const auto local = [this](const char* name) {
    return QUrl::fromLocalFile(QString::fromStdString(home_.PathOf(name)));
  };
  ShowFrame();
  CChildFrame* child = AddChild();
  QWidget* viewport = child->view()->viewport();
  // In the first row the picture is skipped and the two documents open in the order given, the
  // upper-case extension included. The other rows are refused: a picture alone, a web address,
  // plain text, and a good file while a modal dialog is up.
  const struct {
    QList<QUrl> urls;
    bool modal;
    bool accepted;
    QStringList opened;
  } cases[] = {
      {{local("drop/a.vmr"), local("drop/c.png"), local("drop/b.VM4")}, false, true, {"a.vmr", "b.VM4"}},
      {{local("drop/c.png")}, false, false, {}},
      {{QUrl("https://example.org/d.vmr")}, false, false, {}},
      {{}, false, false, {}},
      {{local("drop/a.vmr")}, true, false, {}},
  };
  for (const auto& c : cases) {
    // Windows from earlier rows stay open, so just those added after this count belong to the row.
    const int before = int(frame_.children().size());
    QMimeData data;
    // A row without URLs leaves them out altogether, so that its data holds nothing but the text
    // set below.
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    data.setText("text");
    QDialog modal(&frame_);
    if (c.modal) {
      modal.setModal(true);
      modal.show();
      ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() == &modal; }));
    }
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    // Sent even when the enter event was refused, so the drop handler has to apply the same test
    // itself.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(drop.isAccepted(), c.accepted);
    modal.hide();
    QStringList titles;
    const QList<CChildFrame*> now = frame_.children();
    for (int i = before; i < now.size(); ++i) titles.append(now[i]->appDocument()->title());
    EXPECT_EQ(titles, c.opened);
  }
}

// --- print preview ---

TEST_F(MainFrameTest, ThePreviewShowsThePagesThePrintPathDraws) {
  ShowFrame();
  CChildFrame* child = AddChild();
  CVMRView* view = child->view();
  QPrinter printer(QPrinter::HighResolution);
  // Output goes to a PDF file in the fixture's folder, so no real printer is needed.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(home_.PathOf("preview.pdf")));
  bool shown = false;
  // An empty sketch has no page to print. The result is 0, the dialog is not offered, and the user
  // gets one message instead.
  EXPECT_EQ(view->RunPrintPreview(&printer, [&](QDialog*) { shown = true; }), 0);
  EXPECT_FALSE(shown);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], AlertText(456));

  AddPoint(child->appDocument()->frontPage(), 100, 80);
  int pages = -1;
  QImage shot;
  // The function gets the dialog in place of the user. It waits until the preview has laid out its
  // pages, takes the count and a picture, and then rejects to end the call. The count must equal
  // the number of pages the call returns.
  const int offered = view->RunPrintPreview(&printer, [&](QDialog* dialog) {
    auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    if (preview) {
      WaitUntil([&] { return preview->pageCount() > 0; });
      pages = preview->pageCount();
      shot = preview->grab().toImage();
    }
    dialog->reject();
  });
  EXPECT_GE(offered, 1);
  EXPECT_EQ(pages, offered);
  // The page stands white on the preview's grey.
  ASSERT_FALSE(shot.isNull());
  bool white = false;
  // Looking at one pixel in four each way is enough to hit a page and keeps the scan short; it
  // ends at the first white one.
  for (int y = 0; y < shot.height() && !white; y += 4) {
    for (int x = 0; x < shot.width() && !white; x += 4) white = shot.pixelColor(x, y) == QColor(Qt::white);
  }
  EXPECT_TRUE(white);
}

// --- the colour and symbol popups ---

// Acts once on the popup menu when it is up.
void WhenPopup(QObject* context, std::function<void(QMenu*)> act) {
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A popup that is not visible yet is left for the next tick, since the actions click on its
    // items and grab their images.
    if (!menu || !menu->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(menu);
  });
  timer->start(10);
}

// The tests use the position in this list as the palette entry: clicking item 3 must give colour 3
// of the custom table.
QList<PopupItemWidget*> ItemsOf(QMenu* menu) { return menu->findChildren<PopupItemWidget*>(); }

// The colour the replaced ApplyTextColour last received; a global because that lambda captures
// nothing.
uint32_t gAppliedColour = 0;

TEST_F(MainFrameTest, TheColourPopupGivesAPaletteColourOrTheChoosersAndChecksTheCurrentOne) {
  ShowFrame();
  const uint32_t current = CustomColours()[6];
  // Check mode: only the swatch of the current colour carries the check mark.
  std::vector<bool> marked;
  WhenPopup(&frame_, [&](QMenu* menu) {
    // A swatch counts as marked when a pixel in the strip at its left edge, x 0 to 11 and y 3 to
    // 12, differs from the background sampled near the corner. Just entry 6, the current colour,
    // may differ.
    for (PopupItemWidget* item : ItemsOf(menu)) {
      const QImage image = item->grab().toImage();
      const QColor background = image.pixelColor(1, 1);
      bool mark = false;
      for (int y = 3; y < 13; ++y) {
        for (int x = 0; x < 12; ++x) mark = mark || image.pixelColor(x, y) != background;
      }
      marked.push_back(mark);
    }
    // The click both chooses entry 3 and closes the popup, which lets RunColourPopup return.
    QTest::mouseClick(ItemsOf(menu)[3], Qt::LeftButton);
  });
  uint32_t chosen = 0;
  EXPECT_TRUE(frame_.RunColourPopup(frame_.mapToGlobal(QPoint(50, 50)), true, current, &chosen));
  // The result has no top byte, so the table entry is masked before comparing.
  EXPECT_EQ(chosen, CustomColours()[3] & 0xFFFFFF);
  std::vector<bool> expected(16, false);
  expected[6] = true;
  EXPECT_EQ(marked, expected);

  // "Other…" opens the chooser on the current colour; Escape chooses nothing.
  QColor start;
  frame_.SetColorChooser([&](QColor* colour, QWidget*) {
    start = *colour;
    *colour = QColor(1, 2, 3);
    return true;
  });
  WhenPopup(&frame_, [](QMenu* menu) {
    QAction* other = menu->actions().last();
    // This entry is a plain action and not a swatch widget, so the click goes to the menu itself
    // at the middle of the action's rectangle.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(other).center());
  });
  EXPECT_TRUE(frame_.RunColourPopup(frame_.mapToGlobal(QPoint(50, 50)), false, 0x336699, &chosen));
  EXPECT_EQ(start, Rgb(0x336699));
  EXPECT_EQ(chosen, 0x030201u);
  WhenPopup(&frame_, [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
  // A value that the popup would not give by chance here, to show that Escape leaves the caller's
  // variable alone.
  chosen = 7;
  EXPECT_FALSE(frame_.RunColourPopup(frame_.mapToGlobal(QPoint(50, 50)), false, 0, &chosen));
  EXPECT_EQ(chosen, 7u);
  // The replaced chooser refers to the local start, so it is removed as soon as it is no longer
  // needed.
  frame_.SetColorChooser({});

  // The command applies the colour as the text format's; a palette command the palette entry.
  FrameCommandEntries entries = {};
  // Writes the colour through the pointer and then returns 1, by way of the comma, to say that
  // there is one.
  entries.CurrentTextColour = [](uint32_t* rgb) { return *rgb = 0x00FF00, 1; };
  entries.ApplyTextColour = [](uint32_t rgb, int) { gAppliedColour = rgb; };
  entries.ApplyPaletteColour = [](int entry) { gCalls->push_back(entry); };
  FrameCommandEntriesInstaller installed(entries);
  WhenPopup(&frame_, [](QMenu* menu) { QTest::mouseClick(ItemsOf(menu)[1], Qt::LeftButton); });
  gAppliedColour = 0;
  EXPECT_TRUE(frame_.OnCommand(kCommandColourPopup, 0));
  EXPECT_EQ(gAppliedColour, CustomColours()[1] & 0xFFFFFF);
  // The palette entry is the id less kCommandPaletteFirst, here 2. It runs directly, without a
  // popup.
  EXPECT_TRUE(frame_.OnCommand(kCommandPaletteFirst + 2, 0));
  EXPECT_EQ(calls_, std::vector<int>{2});
}

// Tells the replaced CaptionBeingEdited whether a caption is being edited. The tests that use it
// set it back to 0, since it outlives them.
int gEditing = 0;

TEST_F(MainFrameTest, TheSymbolPopupSendsTheChosenSymbolToTheCaptionEditor) {
  ShowFrame();
  FrameCommandEntries entries = {};
  entries.CaptionBeingEdited = [] { return gEditing; };
  entries.SendEditorKey = [](int key, int) { gCalls->push_back(key); };
  FrameCommandEntriesInstaller installed(entries);
  // Without a caption being edited no popup opens.
  gEditing = 0;
  // The command still counts as handled when no caption is being edited; it just opens nothing and
  // sends nothing.
  EXPECT_TRUE(frame_.OnCommand(kCommandSymbolPopup, 0));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_TRUE(calls_.empty());
  gEditing = 1;
  int columns = 0;
  WhenPopup(&frame_, [&](QMenu* menu) {
    const QList<PopupItemWidget*> items = ItemsOf(menu);
    // Distinct left edges are counted, so the size of the set is the number of columns in the
    // grid.
    QSet<int> xs;
    for (PopupItemWidget* item : items) xs.insert(item->x());
    columns = int(xs.size());
    QTest::mouseClick(menu->findChild<PopupItemWidget*>("symbol94"), Qt::LeftButton);
  });
  EXPECT_TRUE(frame_.OnCommand(kCommandSymbolPopup, 0));
  EXPECT_EQ(columns, 4);
  // The symbol's number goes out with the 0x800 bit added, so symbol 94 (0x5E) is sent as 0x85E.
  EXPECT_EQ(calls_, std::vector<int>{94 | 0x800});
  gEditing = 0;
}

TEST_F(MainFrameTest, TheTextCommandsSendTheirEditorKeysToTheCaptionEditor) {
  ShowFrame();
  FrameCommandEntries entries = {};
  entries.CaptionBeingEdited = [] { return gEditing; };
  entries.SendEditorKey = [](int key, int) { gCalls->push_back(key); };
  FrameCommandEntriesInstaller installed(entries);
  gEditing = 0;
  EXPECT_TRUE(frame_.OnCommand(32804, 0));
  EXPECT_TRUE(calls_.empty()) << "no caption is edited";
  gEditing = 1;
  // The twelve consecutive ids give twelve keys in this order. The first eight are plain key
  // numbers, and the last four carry the same 0x800 bit as symbols from the popup.
  for (int id = 32804; id <= 32815; ++id) EXPECT_TRUE(frame_.OnCommand(id, 0));
  EXPECT_EQ(calls_, (std::vector<int>{21, 26, 25, 28, 23, 22, 24, 27, 0x8D0, 0x870, 0x840, 0x8B0}));
  gEditing = 0;
}

}  // namespace main_frame_test
}  // namespace vmrtest
