/*
 * Runs the menu item services against the built-in menu bar and checks the menu items they leave
 * behind. A test either calls a service directly or changes the selection and flushes a command
 * refresh, then finds the affected item again through its slot and compares text, kind, check and
 * enabled state. The custom transforms are faked: the installed operations read and write a
 * Transforms record of the fixture through a global pointer, which SetUp fills and TearDown
 * clears.
 */
#include "interact/menus/menu_item_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interact/commands/command_layer.h"
#include "interact/commands/command_slots.h"
#include "interact/menus/census_services.h"
#include "interact/menus/menu_items.h"
#include "interact/menus/menu_support.h"
#include "interact/menus/menu_tree.h"
#include "model/sketch.h"
#include "render/colour_utils.h"
#include "tests/interact/interact_fixture.h"

namespace vmrtest {
namespace menu_item_services_test {

// The kinds are looked up with FindSlotOfKind, because the slot a kind gets depends on the menu
// description, so no test writes down a slot number.
constexpr int kHideKind = 21;
constexpr int kInteriorKind = 9;
constexpr int kParametricColourKind = 102;
constexpr int kInteriorText = 13;      // "I&nterior"
constexpr int kArcInteriorText = 17;   // "Arc I&nterior"
constexpr int kArcInteriorsText = 18;  // "Arc I&nteriors"

// The custom transformations the list shows, and the ones applied.
struct Transforms {
  std::vector<std::u16string> names;
  std::vector<int> applied;
  // Runs parallel to applied: entry n is the sketch that was current while the nth transform ran.
  std::vector<Sketch*> appliedIn;
};
// Valid from SetUp to TearDown. The operations below dereference it without a check, so nothing
// may call them outside a running test.
Transforms* gTransforms = nullptr;

// The lambdas capture nothing, so they can reach the fixture's data only through gTransforms.
MenuItemServiceOps TransformOps() {
  MenuItemServiceOps ops = {};
  ops.CustomTransformCount = [](const Sketch*) { return static_cast<int>(gTransforms->names.size()); };
  // The index is zero-based and used unchecked, so the caller has to keep it below the count.
  ops.CustomTransformName = [](const Sketch*, int i) { return gTransforms->names[static_cast<size_t>(i)]; };
  ops.ApplyCustomTransform = [](int i) {
    gTransforms->applied.push_back(i);
    gTransforms->appliedIn.push_back(CurrentSketch());
  };
  return ops;
}

// The built-in menus over the command layer, with the menu item services connected.
class MenuItemServicesTest : public InteractTest {
 protected:
  // The transforms are connected before the menus are built, so an operation called from then on
  // finds its data. A fatal failure here makes GoogleTest skip the test body.
  void SetUp() override {
    ActivateCurrentSketch();
    gTransforms = &transforms_;
    const std::vector<uint8_t>& builtIn = BuiltInMenuDescription();
    ASSERT_EQ(BuildMenuBar(builtIn.data(), static_cast<uint32_t>(builtIn.size())), kMenuBuilt);
  }
  void TearDown() override { gTransforms = nullptr; }

  static PopupMenu* BarMenu(const std::u16string& title) {
    PopupMenu* bar = MenuBar();
    const int position = FindMenuItemByText(bar, title);
    const MenuItem* item = MenuItemAt(bar, position);
    return item ? item->submenu : nullptr;
  }
  // The item of a kind's slot.
  static const MenuItem* ItemOfKind(int kind) {
    // The slot is turned into an identifier by adding kFirstMenuItemId, and the search from the
    // bar yields the popup that holds it. The result points into that popup's items, so the tests
    // fetch it anew after an update instead of keeping it.
    const int slot = FindSlotOfKind(kind);
    PopupMenu* owner = nullptr;
    int position = 0;
    if (slot == kNoSlot ||
        !FindMenuItemById(MenuBar(), kFirstMenuItemId + static_cast<uint32_t>(slot), &owner, &position))
      return nullptr;
    return MenuItemAt(owner, position);
  }
  static std::vector<uint32_t> Ids(const PopupMenu* menu, int from) {
    std::vector<uint32_t> ids;
    for (int i = from; i < MenuItemCount(menu); ++i) ids.push_back(MenuItemAt(menu, i)->id);
    return ids;
  }

  // Members are built in this order and destroyed in reverse, so the command layer is there before
  // the menus and services and outlasts them.
  CommandLayerScope layer_;
  MenuSupportScope menus_;
  MenuItemServicesScope services_;
  MenuItemServiceOpsInstaller transformOps_{TransformOps()};
  Transforms transforms_;
};

TEST_F(MenuItemServicesTest, TheNumberedListShowsTheTransformsWithCtrlDigitsAndGoesAwayWhole) {
  PopupMenu* menu = nullptr;
  int position = 0;
  // The anchor is taken while the list is still empty; it is the position where the separator will
  // go, with the first transform right after it.
  ASSERT_EQ(CustomTransformListAnchor(&menu, &position), 1);
  const int before = MenuItemCount(menu);
  // Gives T&a to T&k. The ampersand in each name must come out doubled, or the menu would take it
  // as a mnemonic mark.
  for (int i = 0; i < 11; ++i) transforms_.names.push_back(u"T&" + std::u16string(1, char16_t(u'a' + i)));
  RebuildNumberedListMenu(11);
  // Eleven transforms and one separator make twelve new items.
  ASSERT_EQ(MenuItemCount(menu), before + 12);
  EXPECT_EQ(MenuItemAt(menu, position)->kind, MenuItemKind::kSeparator);
  for (int i = 0; i < 11; ++i) {
    const MenuItem* item = MenuItemAt(menu, position + 1 + i);
    EXPECT_EQ(item->id, 3201u + static_cast<uint32_t>(i));
    std::u16string expected = u"T&&" + std::u16string(1, char16_t(u'a' + i));
    // Single digits run out after nine: index 0 shows Ctrl+1, index 8 shows Ctrl+9, and indexes 9
    // and 10 show no shortcut.
    if (i < 9) expected += u"\tCtrl+" + std::u16string(1, char16_t(u'1' + i));
    EXPECT_EQ(item->text, expected) << "item " << i;
  }
  EXPECT_EQ(NumberedListItemCount(), 11);
  // A shorter list replaces the longer one; none takes the separator away too.
  RebuildNumberedListMenu(2);
  // Two transforms and the separator; the eleven older items must be gone, not merely followed by
  // new ones.
  EXPECT_EQ(MenuItemCount(menu), before + 3);
  EXPECT_EQ(MenuItemAt(menu, position + 2)->id, 3202u);
  RebuildNumberedListMenu(0);
  EXPECT_EQ(MenuItemCount(menu), before);
  EXPECT_EQ(NumberedListItemCount(), 0);
  // Looks through the whole menu, so a list item left behind at some other position would show up
  // too.
  for (const MenuItem& item : menu->items) EXPECT_FALSE(item.id >= 3201 && item.id <= 3211) << item.id;
}

TEST_F(MenuItemServicesTest, TheNumberedListKeepsItsEnabledStateAndRunsItsItemsInTheFrontSketch) {
  transforms_.names = {u"Spin", u"Flip", u"Grow"};
  // The list is disabled before it exists, which shows that the state is remembered and given to
  // items built later.
  SetNumberedListEnabled(0);
  RebuildNumberedListMenu(3);
  PopupMenu* menu = nullptr;
  int position = 0;
  ASSERT_EQ(CustomTransformListAnchor(&menu, &position), 1);
  // Offset 0 is the separator and offsets 1 to 3 are the transforms; all four share the state.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(MenuItemAt(menu, position + i)->enabled);
  SetNumberedListEnabled(1);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(MenuItemAt(menu, position + i)->enabled);
  RunNumberedListItem(2);
  // With three transforms the valid indexes are 0 to 2, so 3 and -1 must do nothing and only the
  // call with 2 reaches the operation.
  RunNumberedListItem(3);
  RunNumberedListItem(-1);
  EXPECT_EQ(transforms_.applied, std::vector<int>{2});
  EXPECT_EQ(transforms_.appliedIn, std::vector<Sketch*>{ActiveSketch()});
}

TEST_F(MenuItemServicesTest, TheSelectionsColourIsCheckedAmongTheSwatchesOrAsOther) {
  PopupMenu* colour = ColourMenu();
  ASSERT_NE(colour, nullptr);
  // Keeps the low 24 bits. The case that sets the top byte to 0xFF must still match swatch 5, so
  // that byte plays no part in the comparison.
  const uint32_t standard5 = CustomColours()[5] & 0xFFFFFF;
  struct Case {
    // someColour enables the swatches; agreed says whether rgb holds for the whole selection.
    // Without agreement nothing is checked, even when rgb equals a swatch.
    int someColour, agreed;
    uint32_t rgb;
    bool other;  // "Other…" checked
    int swatch;  // the checked swatch, -1 none
    bool enabled;
  };
  const Case cases[] = {
      {1, 1, 0x123457, true, -1, true},
      {1, 1, standard5, false, 5, true},
      {1, 1, standard5 | 0xFF000000, false, 5, true},
      {1, 0, 0x123457, false, -1, true},
      {1, 0, standard5, false, -1, true},
      {0, 0, 0, false, -1, false},
      {1, 1, 0x010203, true, -1, true},
  };
  for (const Case& c : cases) {
    // The census reports the selection's colour as it takes the census.
    CommandHostServices().UpdateColorMenuChecks(c.someColour, c.agreed, c.rgb);
    // Other… is the last item of the colour menu, so it is found by position.
    EXPECT_EQ(MenuItemAt(colour, MenuItemCount(colour) - 1)->checked, c.other) << std::hex << c.rgb;
    for (PopupMenu* menu : {colour, ContextColourMenu()}) {
      if (!menu) continue;
      int swatch = 0;
      for (const MenuItem& item : menu->items) {
        // The swatches follow the colour; Parametric… and Other… keep the state of their own rules.
        SlotState slot = {};
        if (item.flags & kMenuItemOwnerDrawn) {
          EXPECT_EQ(item.enabled, c.enabled) << std::hex << c.rgb;
        } else if (GetSlotState(SlotOfMenuIdentifier(item.id), &slot)) {
          EXPECT_EQ(item.enabled, slot.enabled != 0) << std::hex << c.rgb;
        }
        // Counts owner-drawn items only, so swatch is an index among the swatches and not a menu
        // position. With c.swatch at -1 no index matches and each swatch must be unchecked.
        if (!(item.flags & kMenuItemOwnerDrawn)) continue;
        EXPECT_EQ(item.checked, swatch == c.swatch) << std::hex << c.rgb << " swatch " << swatch;
        ++swatch;
      }
      // Also proves that the checks above really ran for this menu.
      EXPECT_EQ(swatch, 16);
    }
  }
}

TEST_F(MenuItemServicesTest, MenuItemsFollowTheSelection) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  GObj* ab = sketch_.AddSegment(a, b);
  struct Case {
    std::initializer_list<GObj*> selection;
    std::u16string text;
    bool enabled;
  };
  // One object gives its singular name, several of one sort the plural, and a point with a segment
  // the common word Objects.
  const Case cases[] = {
      {{a}, u"&Hide Point\tCtrl+H", true},
      {{a, b}, u"&Hide Points\tCtrl+H", true},
      {{ab}, u"&Hide Segment\tCtrl+H", true},
      {{a, ab}, u"&Hide Objects\tCtrl+H", true},
  };
  for (const Case& c : cases) {
    Select(c.selection);
    // 0x1FFFF sets bits 0 to 16 of the command mask. The flush then refreshes at once, so the item
    // can be read on the next line without waiting for an idle refresh.
    MarkCommandMaskDirty(0x1FFFF);
    FlushCommandRefresh();
    const MenuItem* hide = ItemOfKind(kHideKind);
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->text, c.text);
    EXPECT_EQ(hide->enabled, c.enabled);
  }
}

// A point carries a colour, so the swatches are enabled; Parametric… wants a value as well and stays grey,
// also when a later refresh finds its state unchanged.
TEST_F(MenuItemServicesTest, ParametricFollowsItsRuleWhileTheSwatchesFollowTheColour) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  // Each round selects a single free point, so the second and third refresh compute the same state
  // as the one before.
  for (GObj* selected : {a, b, a}) {
    Select({selected});
    MarkCommandMaskDirty(0x1FFFF);
    FlushCommandRefresh();
    const MenuItem* parametric = ItemOfKind(kParametricColourKind);
    ASSERT_NE(parametric, nullptr);
    EXPECT_FALSE(parametric->enabled);
    EXPECT_TRUE(MenuItemAt(ColourMenu(), 0)->enabled) << "the first swatch";
  }
}

TEST_F(MenuItemServicesTest, OneItemAtATimeCarriesTheArcInteriorPopup) {
  const int interior = FindSlotOfKind(kInteriorKind);
  const int hide = FindSlotOfKind(kHideKind);
  ASSERT_NE(interior, kNoSlot);
  // The style, not the item's kind, turns the command into a popup; the submenu's two items take
  // plural or singular texts from the text number passed along.
  UpdateMenuItemFromSlot(interior, kArcInteriorsText, MenuTextStyle::kArcInterior, 1, 1);
  const MenuItem* item = ItemOfKind(kInteriorKind);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->kind, MenuItemKind::kPopup);
  EXPECT_EQ(item->text, u"Arc I&nteriors");
  ASSERT_EQ(MenuItemCount(item->submenu), 2);
  EXPECT_EQ(MenuItemAt(item->submenu, 0)->id, kArcSectorItemId);
  EXPECT_EQ(MenuItemAt(item->submenu, 0)->text, u"Arc Sec&tors");
  EXPECT_EQ(MenuItemAt(item->submenu, 1)->id, kArcSegmentItemId);
  EXPECT_EQ(MenuItemAt(item->submenu, 1)->text, u"Arc Seg&ments");
  // ArcInteriorSlot reports which slot holds the popup at the moment, and kNoSlot when none does.
  EXPECT_EQ(ArcInteriorSlot(), interior);
  // The singular text gives singular items.
  UpdateMenuItemFromSlot(interior, kArcInteriorText, MenuTextStyle::kArcInterior, 1, 1);
  EXPECT_EQ(MenuItemAt(ItemOfKind(kInteriorKind)->submenu, 0)->text, u"Arc Sec&tor");
  // Another item takes the popup over.
  UpdateMenuItemFromSlot(hide, kArcInteriorText, MenuTextStyle::kArcInterior, 1, 1);
  // There is one such popup, so handing it to Hide must turn Interior back into a plain command
  // first.
  EXPECT_EQ(ItemOfKind(kInteriorKind)->kind, MenuItemKind::kCommand);
  EXPECT_EQ(ItemOfKind(kHideKind)->kind, MenuItemKind::kPopup);
  // Leaving the style puts the plain item back, with the new text.
  UpdateMenuItemFromSlot(hide, kInteriorText, MenuTextStyle::kPlain, 0, 1);
  const MenuItem* plain = ItemOfKind(kHideKind);
  EXPECT_EQ(plain->kind, MenuItemKind::kCommand);
  EXPECT_EQ(plain->submenu, nullptr);
  // Only the nine characters of the text are compared, because a shortcut label may follow them
  // after a tab.
  EXPECT_EQ(plain->text.substr(0, 9), u"I&nterior");
  EXPECT_FALSE(plain->enabled);
  EXPECT_EQ(ArcInteriorSlot(), kNoSlot);
}

TEST_F(MenuItemServicesTest, CheckedStylesCheckTheirItems) {
  const int hide = FindSlotOfKind(kHideKind);
  const struct {
    int style;
    int enabled;
    bool checked;
  } cases[] = {
      {MenuTextStyle::kChecked, 1, true},
      {MenuTextStyle::kSelectionGenusChecked, 0, true},
      {MenuTextStyle::kPlain, 1, false},
      {MenuTextStyle::kSelectionGenus, 1, false},
  };
  for (const auto& c : cases) {
    // The slot is updated directly, without a refresh. The unchecked styles come after the checked
    // ones, so the last two rows show that an existing check is taken away, and the second row
    // that a disabled item can still be checked.
    UpdateMenuItemFromSlot(hide, 64, c.style, c.enabled, 1);
    EXPECT_EQ(ItemOfKind(kHideKind)->checked, c.checked) << "style " << c.style;
    EXPECT_EQ(ItemOfKind(kHideKind)->enabled, c.enabled != 0) << "style " << c.style;
  }
}

}  // namespace menu_item_services_test
}  // namespace vmrtest
