/*
 * Checks when an object stays drawn for the sake of its children, how a hidden object's drawing is
 * decided, and what a presentation refresh does. Each test builds a small parent and child graph
 * through the fixture's helpers, then sets fields such as the hidden state, the defined flag or
 * the bounds directly and queries the result. The graph belongs to one test, but the refresh
 * handlers, the log they fill and the installed service operations are reached through globals.
 * The refresh test therefore has to clear its log before each case and unregister its handlers at
 * the end.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "model/gobj.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"

namespace presentation_test {

using vmrtest::FixtureSketch;

// Hidden the way a construction hides its parts, which the sketch's hidden count does not follow.
void Hide(GObj* o) { o->hiddenState = kHiddenByConstruction; }

class PresentationTest : public ::testing::Test {
 protected:
  GObj* Add(uint32_t classIndex, ConstraintIndex method, GenusIndex genus, std::initializer_list<GObj*> parents = {}) {
    return fixture_.Add(classIndex, method, genus, parents);
  }
  GObj* Point() { return Add(ObjClass::kPoint, Method::kFree, Genus::kPoint); }
  GObj* Text(GObj* parent) {
    return Add(ObjClass::kCaption, Method::kTextWithReferences, Genus::kLinkedText, {parent});
  }

  // The test framework constructs the fixture class anew for each test, so no objects carry over
  // from one test to the next.
  FixtureSketch fixture_;
};

TEST_F(PresentationTest, VisibleChildrenKeepAnObjectDrawn) {
  GObj* point = Point();
  EXPECT_EQ(HasVisibleChildren(point), 0);
  GObj* segment = Add(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {point});
  EXPECT_EQ(HasVisibleChildren(point), 0) << "a geometric child does not keep it";

  GObj* text = Text(point);
  EXPECT_EQ(HasVisibleChildren(point), 1);
  Hide(text);
  EXPECT_EQ(HasVisibleChildren(point), 0);
  // The new text is a grandchild of the point, so a result of 1 shows that the search goes on
  // below a hidden text instead of stopping there.
  GObj* textOfText = Text(text);
  EXPECT_EQ(HasVisibleChildren(point), 1) << "a hidden text with a shown text child";
  textOfText->defined = 0;
  EXPECT_EQ(HasVisibleChildren(point), 0) << "an undefined text is not shown";

  // The table hangs from the segment, not from the point, so this asks about a different parent
  // than the checks above.
  Add(ObjClass::kTable, Method::kTable, Genus::kValueTable, {segment});
  EXPECT_EQ(HasVisibleChildren(segment), 1) << "a table keeps it";
}

TEST_F(PresentationTest, HiddenTablesAndIteratedTextImages) {
  GObj* point = Point();
  GObj* table = Add(ObjClass::kTable, Method::kTable, Genus::kValueTable, {point});
  Hide(table);
  EXPECT_EQ(HasVisibleChildren(point), 1) << "even hidden";

  GObj* other = Point();
  GObj* pinned = Add(ObjClass::kCaption, Method::kTextOnPoint, Genus::kLinkedText, {other});
  Hide(pinned);
  Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {pinned});
  EXPECT_EQ(HasVisibleChildren(pinned), 1) << "an iterated image of a text on a point";
  EXPECT_EQ(HasVisibleChildren(other), 1) << "through the hidden text on a point";
  GObj* lone = Point();
  Add(ObjClass::kIteratedImage, Method::kIteratedImage, Genus::kIteratedImage, {lone});
  EXPECT_EQ(HasVisibleChildren(lone), 0) << "an iterated image of a point";
}

TEST_F(PresentationTest, SharedTextDescendantsAreLookedAtOnce) {
  // A ladder of hidden texts, each with two parents on the rung above: a search that revisits shared
  // descendants would take 2^40 steps.
  GObj* root = Point();
  GObj* left = Text(root);
  GObj* right = Text(root);
  // Each round hides the current rung before adding the next, so every text down to the last rung
  // is hidden and the search finds nothing that lets it stop early.
  for (int i = 0; i < 40; ++i) {
    Hide(left);
    Hide(right);
    GObj* nextLeft = Add(ObjClass::kCaption, Method::kTextWithReferences, Genus::kLinkedText, {left, right});
    GObj* nextRight = Add(ObjClass::kCaption, Method::kTextWithReferences, Genus::kLinkedText, {left, right});
    left = nextLeft;
    right = nextRight;
  }
  Hide(left);
  Hide(right);
  EXPECT_EQ(HasVisibleChildren(root), 0);
  // One shown text on the lowest rung is enough, though it is reached only through forty rungs of
  // hidden ones.
  right->hiddenState = kShown;
  EXPECT_EQ(HasVisibleChildren(root), 1);
}

// The mode starts at -7, a value no case expects to be written, so the cases with result 0 also
// prove that the output is left alone. For example, a hidden object with a shown text child gives
// 0 and keeps -7, but once it shares data it gives 1 and mode 1.
TEST_F(PresentationTest, QueryHiddenDrawing) {
  struct Case {
    bool hidden;
    int32_t setting;
    bool sharesData, textChild;
    int result, mode;
  } cases[] = {
      {false, 0, false, false, 0, -7}, {true, 0, false, false, 1, 1},  {true, 0, false, true, 0, -7},
      {true, 0, true, true, 1, 1},     {false, 2, false, true, 1, 0},  {true, 3, false, false, 1, 0},
      {false, 1, false, true, 0, -7},  {false, 1, false, false, 1, 1},
  };
  for (const Case& c : cases) {
    GObj* object = Point();
    if (c.hidden) Hide(object);
    object->sharesData = c.sharesData;
    if (c.textChild) Text(object);
    // Static, so that the lambda below can read it without a capture. It is assigned separately
    // because a static's initializer would run only for the first case.
    static int32_t setting;
    setting = c.setting;
    InteractionServiceOps tools{};
    tools.ShowHiddenSetting = [] { return setting; };
    InteractionServiceOpsInstaller showHidden(tools);
    int mode = -7;
    EXPECT_EQ(QueryHiddenDrawing(object, &mode), c.result) << c.hidden << c.setting << c.sharesData << c.textChild;
    EXPECT_EQ(mode, c.mode) << c.hidden << c.setting << c.sharesData << c.textChild;
  }
}

// Global because the handler has no captures and so cannot reach a local log.
std::vector<GObj*> gRefreshed;

TEST_F(PresentationTest, RefreshRunsTheTextKindHandlerBetweenInvalidations) {
  // The handler moves the object: the dirty rectangle takes in its bounds before and after.
  auto handler = [](GObj* o) {
    gRefreshed.push_back(o);
    o->bounds = {50, 50, 60, 60};
  };
  RegisterTextKindHandler(TextKind::kValue, handler);
  RegisterTextKindHandler(TextKind::kGeometric, handler);
  Sketch* sketch = fixture_.sketch();

  struct Case {
    uint32_t classIndex;
    int invalidate;
    int32_t pendingGroup;
    size_t refreshed;
    Rect16 dirty;
  } cases[] = {
      {ObjClass::kMeasurement, 1, -1, 1, {0, 0, 60, 60}},  // its own bounds, before and after
      {ObjClass::kMeasurement, 0, -1, 1, kEmptyRect16},    // without invalidating
      {ObjClass::kMeasurement, 1, 3, 0, kEmptyRect16},     // in a pending group nothing happens
      {ObjClass::kPoint, 1, -1, 1, kEmptyRect16},          // a point (text kind 0): only its label
  };
  for (const Case& c : cases) {
    GObj* object = Add(c.classIndex, Method::kFree, Genus::kPoint);
    object->bounds = {0, 0, 10, 10};
    object->pendingGroup = c.pendingGroup;
    // The dirty rectangle accumulates, so it is emptied for each case. In the first case the
    // bounds 0 to 10 joined with the handler's 50 to 60 give 0 to 60 on both axes.
    sketch->dirtyRect = kEmptyRect16;
    gRefreshed.clear();
    RefreshObjectPresentation(c.invalidate, object);
    EXPECT_EQ(gRefreshed.size(), c.refreshed) << c.classIndex;
    const Rect16& d = sketch->dirtyRect;
    EXPECT_TRUE(d.left == c.dirty.left && d.top == c.dirty.top && d.right == c.dirty.right &&
                d.bottom == c.dirty.bottom)
        << c.classIndex << " " << c.invalidate << " " << c.pendingGroup;
  }
  // The registrations outlast this test, and a handler left in place would move the objects of
  // later tests. The checks above do not return on failure, so this is still reached after a
  // failed case.
  RegisterTextKindHandler(TextKind::kValue, nullptr);
  RegisterTextKindHandler(TextKind::kGeometric, nullptr);
}

}  // namespace presentation_test
