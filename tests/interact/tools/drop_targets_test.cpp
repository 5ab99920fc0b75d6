// Pointing at sketch objects from a dialog: the hot object shows what a dialog names (hidden objects and
// labels included) and puts it back after; a drop-target session highlights the accepted object under the
// pointer, through a caption's live reference when references are accepted, and hands it the drop.
#include "interact/tools/drop_targets.h"

#include <gtest/gtest.h>

#include <vector>

#include "calc/measurement_display.h"
#include "foundation/list_heap.h"
#include "interact/tools/picking.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "model/engine_defaults.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_boxes.h"
#include "tests/support/fixture_sketch.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/hot_objects.h"
#include "text/objects/live_references.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace drop_targets_test {

// What the session's callbacks were told, in order.
struct Calls {
  // Either pointer may be null: previous when nothing was targeted before, target when the
  // highlight is taken down.
  struct Change {
    GObj* previous;
    GObj* target;
    int32_t mode;
  };
  std::vector<Change> changes;
  std::vector<std::pair<GObj*, GObj*>> drops;  // target, caption
  std::vector<GObj*> emptyDrops;
  std::vector<GObj*> accepted;  // offered and accepted
  uint32_t refusedClass = ObjClass::kNone;
  int32_t refusingMode = -1;  // every object is refused under this mode
};

// Refuses by mode or by class as the test has set up, and records the object only when it is
// accepted. The context is the Calls that was passed when the session began, so each session can
// report to its own record.
int Accept(GObj* object, int32_t mode, void* context) {
  auto* calls = static_cast<Calls*>(context);
  if (mode == calls->refusingMode || object->classIndex == calls->refusedClass) return 0;
  calls->accepted.push_back(object);
  return 1;
}
// Writes 1 through out where EmptyDrop writes 2, so a test can tell from the value alone which
// callback took the drop. The caller must pass the address of an int.
int Drop(GObj* target, GObj* caption, int32_t, void* context, void* out) {
  static_cast<Calls*>(context)->drops.emplace_back(target, caption);
  *static_cast<int*>(out) = 1;
  return 1;
}
int EmptyDrop(GObj* object, GObj*, int32_t, void* context, void* out) {
  static_cast<Calls*>(context)->emptyDrops.push_back(object);
  *static_cast<int*>(out) = 2;
  return 1;
}
int Change(GObj* previous, GObj* target, int32_t mode, void* context) {
  static_cast<Calls*>(context)->changes.push_back({previous, target, mode});
  // A recognisable value: EndDropTargetSession returns it when it has told the callback, and 0
  // when there was nothing to tell.
  return 7;
}

uint32_t At(int x, int y) { return PackPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)); }
bool Hot(const GObj* object) { return (object->hotFlags & kHotFlagHot) != 0; }

class DropTargetsTest : public ::testing::Test {
 protected:
  // The session and the hot object hold pointers to sketch objects and to calls_, so both are let
  // go before the members are destroyed.
  ~DropTargetsTest() override {
    CancelDropTargetSession();
    SetHotObject(nullptr);
  }
  GObj* Point(double x, double y) {
    // The position is written straight into the geometry, so the point must be recomputed before
    // it can be picked there.
    GObj* p = sketch_.AddFreePoint();
    PointGeometryOf(p).position = {x, y};
    RecomputeGObj(p, nullptr, 0);
    return p;
  }
  // The segment (100, 200)-(300, 200) and a caption at (100, 50) reading "s: " and a live reference to it.
  void SegmentAndCaption() {
    a_ = Point(100, 200);
    b_ = Point(300, 200);
    segment_ = sketch_.AddSegment(a_, b_);
    RecomputeGObj(segment_, nullptr, 0);
    // The caption is a child of the segment: its one parent is what the reference in the markup
    // stands for. The assertions below return early on failure, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE.
    ListOffset parents = 0;
    ListHeapAppend(&parents, segment_->handle);
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    const char16_t markup[] = u"<H<T's: '><?0x1>>";
    // std::size counts the terminating zero, which is not part of the markup, hence the minus one.
    ASSERT_EQ(ParseMfs(&options, &tree, markup, static_cast<int32_t>(std::size(markup) - 1)), kMfsParseOk);
    TextContent content{tree, {}, 100, 50};
    uint16_t status = 0;
    caption_ = NewGObj(kShown, Method::kTextWithReferences, parents, &content, 0, 1, 0, &status);
    ASSERT_NE(caption_, nullptr);
    RecomputeGObj(caption_, nullptr, 0);
  }
  // A point of the caption's reference (right of "s: "): the middle of its run along the caption's middle line.
  uint32_t OnReference() const {
    // Finds the reference by hit testing each column instead of assuming text widths. With hits
    // from x = 110 to 118, for example, it returns 114. With no hit, first stays -1 and the
    // expectation fails.
    const Rect16& r = caption_->bounds;
    const int16_t y = static_cast<int16_t>((r.top + r.bottom) / 2);
    int first = -1, last = -1;
    for (int x = r.left; x <= r.right; ++x) {
      if (!HitCaptionReference(caption_, {static_cast<int16_t>(x), y}, nullptr, nullptr)) continue;
      if (first < 0) first = x;
      last = x;
    }
    EXPECT_GE(first, 0) << "the reference lies on the caption's middle line";
    return At((first + last) / 2, y);
  }
  void Begin() { BeginDropTargetSession(Accept, Drop, Change, EmptyDrop, &calls_); }

  // The defaults, services and kinds come before sketch_, so they are in place when objects are
  // made and outlast the sketch on destruction.
  EngineDefaultsInstaller defaults_{vmrtest::PickDefaults()};
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CaptionClassScope captions_;
  vmrtest::FixtureBoxes boxes_;
  vmrtest::FakeTextPort port_;
  vmrtest::FixtureSketch sketch_;
  Calls calls_;
  GObj* a_ = nullptr;
  GObj* b_ = nullptr;
  GObj* segment_ = nullptr;
  GObj* caption_ = nullptr;
};

// --- the hot object ---

struct HotCase {
  // The fields up to toolGivens set the case up; the last three say what is expected while the
  // object is hot.
  const char* name;
  int32_t hidden;
  bool labelled;  // an automatic label, not shown
  bool toolGivens;
  bool shownWhileHot;
  bool labelWhileHot;
  bool hoverWhileHot;
};

TEST_F(DropTargetsTest, AHotObjectShowsWhileHotAndIsPutBackWhenAnotherBecomesHot) {
  const HotCase cases[] = {
      {"hidden point", kHiddenByUser, false, false, true, false, true},
      {"point with an unshown label", kShown, true, false, true, true, true},
      {"hidden labelled point in a tool sketch with givens", kHiddenByUser, true, true, false, false, false},
  };
  for (const HotCase& c : cases) {
    SCOPED_TRACE(c.name);
    GObj* p = Point(50, 60);
    GObj* other = Point(250, 60);
    if (c.labelled) {
      ASSERT_EQ(EnsureLabelLevel(kLabelAutomatic, p), kLabelAutomatic);
    }
    ASSERT_EQ(IsLabelShown(p), 0);
    HideShowGObj(p, c.hidden, 0);
    // With givens in the sketch, making an object hot neither shows it nor highlights it, as the
    // third case expects. The count is set back at the end of each round.
    sketch_.sketch()->givenCount = c.toolGivens ? 1 : 0;

    EXPECT_EQ(SetHotObject(p), nullptr);
    EXPECT_EQ(HotObject(), p);
    EXPECT_EQ(p->hiddenState == kShown, c.shownWhileHot);
    EXPECT_EQ(IsLabelShown(p) != 0, c.labelWhileHot);
    EXPECT_EQ(Hot(p), c.hoverWhileHot);

    // Returns the object that was hot before. Handing the role to another object must restore the
    // first one's hidden state, label and highlight in the same call.
    EXPECT_EQ(SetHotObject(other), p);
    EXPECT_EQ(p->hiddenState, c.hidden);
    EXPECT_EQ(IsLabelShown(p), 0);
    EXPECT_FALSE(Hot(p));
    EXPECT_EQ(Hot(other), !c.toolGivens);
    EXPECT_EQ(SetHotObject(nullptr), other);
    EXPECT_FALSE(Hot(other));
    sketch_.sketch()->givenCount = 0;
  }
}

TEST_F(DropTargetsTest, MakingTheHotObjectHotAgainChangesNothing) {
  GObj* p = Point(50, 60);
  HideShowGObj(p, kHiddenByUser, 0);
  ASSERT_EQ(SetHotObject(p), nullptr);
  // The object is shown by now. Saving its state a second time would record "shown" and lose the
  // hidden state that has to come back.
  EXPECT_EQ(SetHotObject(p), p);
  EXPECT_EQ(p->hiddenState, kShown);
  EXPECT_TRUE(Hot(p));
  EXPECT_EQ(SetHotObject(nullptr), p);
  EXPECT_EQ(p->hiddenState, kHiddenByUser) << "the state saved first comes back";
}

TEST_F(DropTargetsTest, AnObjectAlreadyHighlightedKeepsItsHighlightAfter) {
  GObj* p = Point(50, 60);
  // Stands for a highlight set by something else. The hot object must remember that it was there
  // and not clear it on leaving.
  p->hotFlags |= kHotFlagHot;
  SetHotObject(p);
  SetHotObject(nullptr);
  EXPECT_TRUE(Hot(p));
  p->hotFlags = 0;
}

TEST_F(DropTargetsTest, TheInformationSentencesReachTheHotObjectThroughTheirRecord) {
  HotObjectOpsInstaller installed{DropTargetHotObjectOps()};
  GObj* p = Point(50, 60);
  HideShowGObj(p, kHiddenByUser, 0);
  EXPECT_EQ(HotObjects().SetHotObject(p), nullptr);
  EXPECT_EQ(p->hiddenState, kShown);
  EXPECT_EQ(HotObjects().SetHotObject(nullptr), p);
  EXPECT_EQ(p->hiddenState, kHiddenByUser);
}

// --- drop targets ---

TEST_F(DropTargetsTest, ADragOverACaptionsReferenceTargetsTheSegmentAndTheDropPassesBoth) {
  ASSERT_NO_FATAL_FAILURE(SegmentAndCaption());
  Begin();
  SetDropTargetAcceptsReferences(1);
  // Drops whatever the set-up reported, so the counts below begin with the tracking itself.
  calls_.changes.clear();
  ASSERT_EQ(TrackDropTargetAt(OnReference()), 1);
  EXPECT_EQ(DropTarget(), segment_);
  EXPECT_EQ(DropTargetCaption(), caption_);
  EXPECT_TRUE(Hot(segment_));
  EXPECT_GT(TextObjectPartOf(caption_)->highlightedReference, 0);
  ASSERT_EQ(calls_.changes.size(), 1u);
  EXPECT_EQ(calls_.changes[0].previous, nullptr);
  EXPECT_EQ(calls_.changes[0].target, segment_);

  int out = 0;
  // The drop tracks the point once more before calling back. The target is the same, so the change
  // callback is not told again.
  EXPECT_EQ(DropOnTargetAt(&out, OnReference()), 1);
  ASSERT_EQ(calls_.drops.size(), 1u);
  EXPECT_EQ(calls_.drops[0], std::make_pair(segment_, caption_));
  EXPECT_EQ(out, 1);
  EXPECT_EQ(calls_.changes.size(), 1u) << "the same target again is no change";

  // Without references the caption itself is the target.
  EXPECT_EQ(EndDropTargetSession(), 7);
  EXPECT_FALSE(Hot(segment_));
  EXPECT_EQ(TextObjectPartOf(caption_)->highlightedReference, 0);
  SetDropTargetAcceptsReferences(0);
  ASSERT_EQ(TrackDropTargetAt(OnReference()), 1);
  EXPECT_EQ(DropTarget(), caption_);
  EXPECT_EQ(DropTargetCaption(), nullptr);
}

TEST_F(DropTargetsTest, AModeTheAcceptCallbackRefusesTakesTheHighlightDown) {
  ASSERT_NO_FATAL_FAILURE(SegmentAndCaption());
  Begin();
  calls_.refusingMode = 2;
  // The middle of the segment, 100 pixels from either end point, so neither point is picked
  // instead.
  ASSERT_EQ(TrackDropTargetAt(At(200, 200)), 1);
  ASSERT_EQ(DropTarget(), segment_);
  SetDropTargetMode(1);
  EXPECT_EQ(DropTarget(), segment_) << "still accepted";
  EXPECT_TRUE(Hot(segment_));
  calls_.changes.clear();
  // The current target is put to the accept callback again under the new mode, without any pointer
  // move.
  SetDropTargetMode(2);
  EXPECT_EQ(DropTarget(), nullptr);
  EXPECT_FALSE(Hot(segment_));
  ASSERT_EQ(calls_.changes.size(), 1u);
  EXPECT_EQ(calls_.changes[0].previous, segment_);
  EXPECT_EQ(calls_.changes[0].target, nullptr);
}

TEST_F(DropTargetsTest, AnEmptyDropPassesTheFirstRefusedObject) {
  ASSERT_NO_FATAL_FAILURE(SegmentAndCaption());
  GObj* lone = Point(400, 300);
  Begin();
  // The point under the pointer is now refused, so there is no target, but the session still
  // remembers it for an empty drop.
  calls_.refusedClass = ObjClass::kPoint;
  int out = 0;
  EXPECT_EQ(TrackDropTargetAt(At(400, 300)), 0);
  EXPECT_EQ(DropOnTargetAt(&out, At(400, 300)), 1);
  EXPECT_TRUE(calls_.drops.empty());
  ASSERT_EQ(calls_.emptyDrops.size(), 1u);
  EXPECT_EQ(calls_.emptyDrops[0], lone);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(DropOnTargetAt(&out, At(600, 600)), 1);
  ASSERT_EQ(calls_.emptyDrops.size(), 2u);
  EXPECT_EQ(calls_.emptyDrops[1], nullptr) << "nothing under the point";

  BeginDropTargetSession(Accept, Drop, Change, nullptr, &calls_);
  EXPECT_EQ(DropOnTargetAt(&out, At(600, 600)), 0) << "no empty-drop callback";
}

TEST_F(DropTargetsTest, EndingOrCancellingWithoutATargetTellsNoOne) {
  ASSERT_NO_FATAL_FAILURE(SegmentAndCaption());
  Begin();
  calls_.changes.clear();
  EXPECT_EQ(EndDropTargetSession(), 0);
  EXPECT_EQ(CancelDropTargetSession(), 0);
  EXPECT_TRUE(calls_.changes.empty());

  ASSERT_EQ(TrackDropTargetAt(At(200, 200)), 1);
  calls_.changes.clear();
  EXPECT_EQ(CancelDropTargetSession(), 0);
  EXPECT_TRUE(calls_.changes.empty()) << "cancelling does not call the change callback";
  EXPECT_FALSE(Hot(segment_));
  EXPECT_EQ(DropTarget(), nullptr);
  // Cancelling leaves the accept callback working, so a target is found again.
  ASSERT_EQ(TrackDropTargetAt(At(200, 200)), 1);
  EXPECT_TRUE(calls_.changes.empty()) << "the change callback stays uninstalled";
}

TEST_F(DropTargetsTest, BeginningASessionTakesDownATargetLeftFromEarlier) {
  ASSERT_NO_FATAL_FAILURE(SegmentAndCaption());
  Begin();
  ASSERT_EQ(TrackDropTargetAt(At(200, 200)), 1);
  Calls second;
  BeginDropTargetSession(Accept, Drop, Change, EmptyDrop, &second);
  EXPECT_FALSE(Hot(segment_));
  // The record of the new session is told about the old target, so the new callbacks are in force
  // before it is taken down.
  ASSERT_EQ(second.changes.size(), 1u);
  EXPECT_EQ(second.changes[0].previous, segment_);
  EXPECT_EQ(second.changes[0].target, nullptr);
  // Points the session back at calls_, because second is destroyed at the end of this test, before
  // the fixture cancels.
  BeginDropTargetSession(Accept, Drop, Change, EmptyDrop, &calls_);
}

TEST_F(DropTargetsTest, AnObjectThatIsDestroyedWhileTargetedAndHotIsForgotten) {
  GObj* p = Point(200, 200);
  // The construction is put in the undo log so that undoing it can take the point out of the
  // sketch.
  ASSERT_EQ(RecordSingleObjectUndo({kUndoConstruct, kUndoGenusFromSelection}, p, 0), 0);
  HideShowGObj(p, kHiddenByUser, 0);
  Begin();
  // The point is hidden, and making it hot shows it, so the tracking that follows can find it.
  SetHotObject(p);
  ASSERT_EQ(TrackDropTargetAt(At(200, 200)), 1);
  ASSERT_EQ(DropTarget(), p);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // Undo keeps the point for a redo; discarding that side is what destroys it.
  DiscardRedoSide(sketch_.sketch());
  calls_.changes.clear();
  EXPECT_EQ(TrackDropTargetAt(At(200, 200)), 0);
  EXPECT_TRUE(calls_.changes.empty()) << "no callback names the destroyed point";
  EXPECT_EQ(SetHotObject(nullptr), nullptr);
  EXPECT_EQ(EndDropTargetSession(), 0);
  EXPECT_TRUE(calls_.changes.empty());
}

}  // namespace drop_targets_test
