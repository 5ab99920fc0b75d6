/*
 * Exercises the popup-menu tree through its free functions and checks what it reports to the
 * shell. The ops built by RecordingViews append each report to the ViewLog that gViews points at,
 * so a test can compare menus, positions and their order after its calls. The fixture installs
 * those ops before it creates root_ and destroys root_ while the log is still reachable. The cases
 * cover submenu lifetime, refused insertions, lookup, and reports of state changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "interact/menus/menu_tree.h"

namespace vmrtest {
namespace menu_tree_test {

// What the shell was told.
struct ViewLog {
  std::vector<PopupMenu*> changed;
  std::vector<std::pair<PopupMenu*, int>> itemChanged;
  std::vector<PopupMenu*> destroyed;
};
ViewLog* gViews = nullptr;

MenuViewOps RecordingViews() {
  MenuViewOps ops = {};
  ops.MenuChanged = [](PopupMenu* menu) { gViews->changed.push_back(menu); };
  ops.MenuItemChanged = [](PopupMenu* menu, int position) { gViews->itemChanged.emplace_back(menu, position); };
  ops.MenuDestroyed = [](PopupMenu* menu) { gViews->destroyed.push_back(menu); };
  return ops;
}

class MenuTreeTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so gViews is still null while root_ is created: creating a
  // popup must not call a view op.
  MenuTreeTest() { gViews = &log_; }
  ~MenuTreeTest() override {
    DestroyPopupMenu(root_);
    gViews = nullptr;
  }

  ViewLog log_;
  MenuViewOpsInstaller views_{RecordingViews()};
  PopupMenu* root_ = CreatePopupMenu();
};

TEST_F(MenuTreeTest, HandlesFindLivePopupsOnlyAndSubmenusDieWithTheirParent) {
  PopupMenu* sub = CreatePopupMenu();
  PopupMenu* inner = CreatePopupMenu();
  ASSERT_TRUE(sub && inner);
  ASSERT_EQ(AppendSubmenuItem(sub, inner, u"Inner"), 1);
  ASSERT_EQ(AppendSubmenuItem(root_, sub, u"Sub", 0x9005), 1);
  // Taken while both popups live, because afterwards sub and inner are dangling and may be
  // compared only as pointer values.
  const uint32_t subHandle = MenuHandleOf(sub), innerHandle = MenuHandleOf(inner);
  EXPECT_EQ(MenuFromHandle(subHandle), sub);
  EXPECT_EQ(MenuFromHandle(innerHandle), inner);
  EXPECT_EQ(MenuFromHandle(0), nullptr);

  // Removing one item destroys sub and, through it, inner; the log shows the parent reported
  // before its child.
  ASSERT_EQ(RemoveMenuItem(root_, 0, true), 1);
  EXPECT_EQ(MenuFromHandle(subHandle), nullptr) << "a destroyed popup's handle finds nothing";
  EXPECT_EQ(MenuFromHandle(innerHandle), nullptr);
  EXPECT_EQ(log_.destroyed, (std::vector<PopupMenu*>{sub, inner}));
}

TEST_F(MenuTreeTest, InsertionRefusesCyclesAndPopupItemsWithoutASubmenu) {
  PopupMenu* sub = CreatePopupMenu();
  ASSERT_EQ(AppendSubmenuItem(root_, sub, u"Sub"), 1);
  EXPECT_EQ(AppendSubmenuItem(sub, root_, u"Loop"), 0) << "a popup inside itself";
  EXPECT_EQ(AppendSubmenuItem(sub, sub, u"Self"), 0);
  MenuItem empty;
  empty.kind = MenuItemKind::kPopup;
  EXPECT_EQ(InsertMenuItem(root_, 0, empty), 0);
  EXPECT_EQ(InsertMenuItem(nullptr, 0, MenuItem{}), 0);
  EXPECT_EQ(MenuItemCount(root_), 1);
}

TEST_F(MenuTreeTest, ItemsGoWhereAskedAndAreFoundByIdentifierDepthFirst) {
  PopupMenu* sub = CreatePopupMenu();
  AppendCommandItem(root_, 0x9001, u"&One");
  AppendSubmenuItem(root_, sub, u"&Sub");
  AppendCommandItem(sub, 0x9002, u"&Two");
  AppendSeparator(sub);
  MenuItem first;
  first.id = 0x9000;
  first.text = u"&Zero";
  ASSERT_EQ(InsertMenuItem(root_, 0, first), 1);
  MenuItem last;
  last.id = 0x9003;
  ASSERT_EQ(InsertMenuItem(root_, 99, last), 1) << "beyond the end appends";

  struct Case {
    uint32_t id;
    PopupMenu* owner;
    int position;
  };
  // The final order in root_ is Zero, One, Sub, then 0x9003, since position 99 was cut back to 3.
  // 0x9002 lies inside Sub, so its owner is sub and its position counts from sub's start.
  const Case cases[] = {{0x9000, root_, 0}, {0x9001, root_, 1}, {0x9002, sub, 0}, {0x9003, root_, 3}};
  for (const Case& c : cases) {
    // Reset for each case, so a result left from the previous one cannot pass.
    PopupMenu* owner = nullptr;
    int position = -1;
    ASSERT_EQ(FindMenuItemById(root_, c.id, &owner, &position), 1) << std::hex << c.id;
    EXPECT_EQ(owner, c.owner) << std::hex << c.id;
    EXPECT_EQ(position, c.position) << std::hex << c.id;
  }
  EXPECT_EQ(FindMenuItemById(root_, 0, nullptr, nullptr), 0) << "identifier 0 names no item";
  // The text must match with its ampersand, hence -1 for the plain word.
  EXPECT_EQ(FindMenuItemByText(root_, u"&Sub"), 2);
  EXPECT_EQ(FindMenuItemByText(root_, u"Sub"), -1);
}

TEST_F(MenuTreeTest, StateSettersTellTheShellOnlyOfRealChanges) {
  AppendCommandItem(root_, 0x9001, u"&One");
  AppendCommandItem(root_, 0x9002, u"&Two");
  // Drops whatever the two appends reported, leaving the setters' reports alone in the log.
  log_ = {};
  // Setting the value an item already has still returns 1, but logs nothing.
  EXPECT_EQ(SetMenuItemEnabled(root_, 1, true), 1);
  EXPECT_EQ(SetMenuItemText(root_, 1, u"&Two"), 1);
  EXPECT_TRUE(log_.itemChanged.empty());
  EXPECT_EQ(SetMenuItemEnabled(root_, 1, false), 1);
  EXPECT_EQ(SetMenuItemChecked(root_, 0, true), 1);
  EXPECT_EQ(SetMenuItemText(root_, 0, u"&Uno"), 1);
  EXPECT_EQ((log_.itemChanged), (std::vector<std::pair<PopupMenu*, int>>{{root_, 1}, {root_, 0}, {root_, 0}}));
  EXPECT_EQ(SetMenuItemChecked(root_, 2, true), 0) << "no such item";
  EXPECT_FALSE(MenuItemAt(root_, 1)->enabled);
  EXPECT_TRUE(MenuItemAt(root_, 0)->checked);
  EXPECT_TRUE(log_.changed.empty());
  ClearMenu(root_);
  EXPECT_EQ(MenuItemCount(root_), 0);
  // One report covers the whole clearing, although two items went.
  EXPECT_EQ(log_.changed, std::vector<PopupMenu*>{root_});
}

}  // namespace menu_tree_test
}  // namespace vmrtest
