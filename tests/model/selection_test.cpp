// The selection list and the dirty rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/list_heap.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"

namespace selection_test {

using vmrtest::FixtureSketch;

bool SameRect(const Rect16& a, const Rect16& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// SelectGObj and its relatives take no sketch, so these tests work only while the sketch of fx_ is
// the current one.
class SelectionTest : public ::testing::Test {
 protected:
  FixtureSketch fx_;
  GObj* PointAt(int16_t x, int16_t y) {
    GObj* p = fx_.AddFreePoint();
    // One-pixel bounds make the expected dirty rectangles exact.
    p->bounds = {x, y, x, y};
    return p;
  }
  std::vector<GObj*> Selection() const {
    std::vector<GObj*> selected;
    // The last entry's link is null, whereas an unselected object holds kGObjUnlinked, so a null
    // nextSelected does not mean unselected.
    for (GObj* o = fx_.sketch()->selectionHead; o; o = o->nextSelected) selected.push_back(o);
    return selected;
  }
};

TEST_F(SelectionTest, SelectingTwiceKeepsOneEntryNewestFirst) {
  GObj* a = PointAt(1, 1);
  GObj* b = PointAt(5, 5);
  uint32_t changes = fx_.sketch()->changeCounter;
  SelectGObj(a);
  SelectGObj(b);
  SelectGObj(a);
  EXPECT_EQ(Selection(), (std::vector<GObj*>{b, a}));
  // The second call for a is ignored: it neither moves a to the head nor counts as a change, so
  // three calls add 2.
  EXPECT_EQ(fx_.sketch()->changeCounter, changes + 2);
  EXPECT_EQ(fx_.sketch()->lastSelected[DrawLayer::kPoints], b);
}

TEST_F(SelectionTest, DeselectingKeepsTheRestAndTheLastSelectedEntry) {
  GObj* a = PointAt(1, 1);
  GObj* b = PointAt(5, 5);
  GObj* c = PointAt(9, 9);
  SelectGObj(a);
  SelectGObj(b);
  SelectGObj(c);
  // Emptied after the set-up so that the check below sees only what DeselectGObj(b) adds.
  fx_.sketch()->dirtyRect = kEmptyRect16;
  DeselectGObj(b);
  EXPECT_EQ(Selection(), (std::vector<GObj*>{c, a}));
  EXPECT_EQ(b->nextSelected, kGObjUnlinked);
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {5, 5, 5, 5}));
  DeselectGObj(c);
  DeselectGObj(a);
  EXPECT_TRUE(Selection().empty());
  // DeselectGObj leaves this entry alone, so it can name an object that is no longer selected;
  // DeselectAll clears it.
  EXPECT_EQ(fx_.sketch()->lastSelected[DrawLayer::kPoints], c);
  DeselectGObj(a);  // not selected: nothing
  EXPECT_TRUE(Selection().empty());
}

TEST_F(SelectionTest, DeselectAllClearsEverything) {
  GObj* a = PointAt(1, 2);
  GObj* b = PointAt(7, 9);
  SelectGObj(a);
  SelectGObj(b);
  fx_.sketch()->dirtyRect = kEmptyRect16;
  DeselectAll();
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(a->nextSelected, kGObjUnlinked);
  EXPECT_EQ(b->nextSelected, kGObjUnlinked);
  EXPECT_EQ(fx_.sketch()->lastSelected[DrawLayer::kPoints], nullptr);
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {1, 2, 7, 9}));
}

TEST_F(SelectionTest, CollectedSelectionStartsWithTheFirstSelected) {
  // Junk values prove that an empty selection still writes both results, along with the success
  // return.
  uint32_t count = 99;
  ListOffset list = 123;
  EXPECT_EQ(CollectSelection(0, &count, 1, nullptr, &list), 1);
  EXPECT_EQ(list, 0u);
  EXPECT_EQ(count, 0u);

  GObj* a = PointAt(1, 1);
  GObj* b = PointAt(2, 2);
  GObj* c = PointAt(3, 3);
  SelectGObj(a);
  SelectGObj(b);
  SelectGObj(c);
  ASSERT_EQ(CollectSelection(2, &count, 1, nullptr, &list), 1);
  EXPECT_EQ(count, 3u);
  uint32_t listed = 0;
  // Three entries plus the 2 passed as first argument make 5, while the count written to listed
  // covers only the real entries.
  EXPECT_GE(ListCount(list, &listed), 5u);
  EXPECT_EQ(listed, 3u);
  // The list runs from the oldest selection to the newest, the reverse of the nextSelected chain.
  std::vector<uint32_t> handles{ListElementAt(list, 0), ListElementAt(list, 1), ListElementAt(list, 2)};
  EXPECT_EQ(handles, (std::vector<uint32_t>{a->handle, b->handle, c->handle}));

  GObj* chain = ArrayToChain(list);
  std::vector<GObj*> chained;
  for (GObj* o = chain; o; o = o->chainLink) chained.push_back(o);
  EXPECT_EQ(chained, (std::vector<GObj*>{a, b, c}));
  ListHeapFree(&list);

  // This relinks the same chainLink fields, so the earlier chain had to be read before; here the
  // order stays newest first.
  chain = SelectionToChain();
  chained.clear();
  for (GObj* o = chain; o; o = o->chainLink) chained.push_back(o);
  EXPECT_EQ(chained, (std::vector<GObj*>{c, b, a}));
}

TEST_F(SelectionTest, InvalidationTakesOnlyDefinedShownObjects) {
  GObj* shown = PointAt(10, 10);
  GObj* hidden = PointAt(-50, -50);
  GObj* undefined = PointAt(90, 90);
  HideShowGObj(hidden, kHiddenByUser, 0);
  undefined->defined = 0;
  fx_.sketch()->dirtyRect = kEmptyRect16;
  InvalidateObject(hidden);
  InvalidateObject(undefined);
  EXPECT_TRUE(RectIsEmpty(fx_.sketch()->dirtyRect));
  InvalidateObject(shown);
  const Rect16 area{0, 20, 4, 30};
  InvalidateRectArea(&area);
  // The union of (10,10,10,10) and (0,20,4,30): left and top are minima, right and bottom maxima.
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {0, 10, 10, 30}));
  InvalidateRectArea(nullptr);
  // A null area stands for this fixed large rectangle, which replaces or swallows the smaller one.
  EXPECT_TRUE(SameRect(fx_.sketch()->dirtyRect, {-20000, -20000, 20000, 20000}));
}

}  // namespace selection_test
