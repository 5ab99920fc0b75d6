// The Iterate command: which selected objects become pre-images, the alerts when nothing can be iterated,
// the maps and the depth limits of the dialog's record, the status line, and what OK and Cancel leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/string_groups.h"
#include "interact/commands/iterate_command.h"
#include "interact/commands/iteration_commands.h"
#include "kinds/loci/iterations.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_iterations.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/mfs_node.h"

namespace vmrtest {
namespace iterate_command_test {

// Runs the Iterate dialog from a script over the dialog's record, then answers OK or Cancel.
class ScriptedIterateHost : public RecordingHost {
 public:
  // Stands in for the modal Iterate dialog. The callback argument carries the command's dialog
  // operations and data carries the mapping being edited, so the script can call the same
  // operations a user's clicks would. It all happens before this returns, and the return value is
  // the OK or Cancel the command sees.
  bool RunDialogByKind(void*, void* callback, int kind, void* data, uint32_t) override {
    kinds.push_back(kind);
    // The casts below hold only for the Iterate dialog's kind, so other kinds are recorded and
    // then refused before a script can touch their data.
    if (kind != kIterateDialogKind) return false;
    if (script) script(*static_cast<const IterateDialogOps*>(callback), static_cast<IterationMapping*>(data));
    return confirm;
  }
  std::function<void(const IterateDialogOps&, IterationMapping*)> script;
  // OK is the default answer; tests of Cancel set this to false before running the command.
  bool confirm = true;
  std::vector<int> kinds;
};

// Tests reach the command in two ways. IterateCommand runs the whole path with host_ playing the
// dialog, while PrepareIteration fills a local mapping that the test then edits by hand without
// any dialog.
class IterateCommandTest : public InteractTest {
 protected:
  void SetUp() override { ActivateCurrentSketch(); }
  // Runs before the members are destroyed, so the command scope and the host are still in place
  // while the selection and the undo log are emptied.
  void TearDown() override {
    DeselectAll();
    DiscardUndoLog();
  }
  // Follows the nextSelected links and inserts each object at the front, so the result is the
  // reverse of the link order and the list's head comes last.
  static std::vector<GObj*> Selection() {
    std::vector<GObj*> selected;
    for (GObj* o = CurrentSketch()->selectionHead; o; o = o->nextSelected) selected.insert(selected.begin(), o);
    return selected;
  }
  std::vector<std::u16string> Alerts() const {
    std::vector<std::u16string> texts;
    for (const RecordingHost::MessageDialog& d : host_.dialogs) texts.push_back(d.text);
    return texts;
  }
  // Reads the status text from its string group, so the tests compare against the table rather
  // than a copy of the wording.
  static std::u16string Status(int item) { return GroupString(17, item); }
  // P, Q, the hidden segment PQ and its midpoint M.
  void MakeMidpointFigure() {
    // P at x = 600 and Q at x = 100 put M at x = 350. M depends on P through the segment, which is
    // what lets M serve as the image of P.
    p_ = MakeFreePoint(600, 300);
    q_ = MakeFreePoint(100, 300);
    segment_ = MakeConstruction(Method::kSegment, {p_, q_}, kHiddenByUser);
    m_ = MakeConstruction(Method::kMidpoint, {segment_});
  }

  // Members are destroyed in reverse order: the host goes first, then the iteration commands, and
  // the memory reserve last.
  MemoryReserveHeld reserve_;
  IterationCommandsScope commands_;
  ScriptedIterateHost host_;
  GObj* p_ = nullptr;
  GObj* q_ = nullptr;
  GObj* segment_ = nullptr;
  GObj* m_ = nullptr;
};

TEST_F(IterateCommandTest, ASegmentAndPointsOnObjectsLeaveTheSelectionAndTheFreePointIsIterated) {
  GObj* a = MakeFreePoint(10, 10);
  GObj* b = MakeFreePoint(50, 10);
  GObj* segment = MakeConstruction(Method::kSegment, {a, b});
  GObj* onSegment = Construct(Method::kPointOnPath, {segment});
  // The segment is selected together with the point that lies on it. Both are dropped without an
  // alert, which leaves the free point a.
  Select({a, segment, onSegment});
  IterationMapping mapping;
  ASSERT_EQ(PrepareIteration(&mapping, 0), 1);
  EXPECT_EQ(mapping.preimages, std::vector<GObjHandle>{a->handle});
  EXPECT_EQ(Selection(), std::vector<GObj*>{a});
  EXPECT_EQ(mapping.selectionKind, IterationSelectionKind::kPointsOnly);
  ASSERT_EQ(mapping.maps.size(), 1u);
  // One map with one slot for the single pre-image; handle 0 marks a slot that has no image yet.
  EXPECT_EQ(mapping.maps[0], std::vector<GObjHandle>{0});
  EXPECT_TRUE(host_.dialogs.empty());
}

TEST_F(IterateCommandTest, APointOnACircleAboutAnotherPreImageIsDroppedWithAnAlert) {
  GObj* a = MakeFreePoint(100, 100);
  GObj* rim = MakeFreePoint(150, 100);
  GObj* circle = MakeConstruction(Method::kCircleByCentreAndPoint, {a, rim});
  GObj* onCircle = Construct(Method::kPointOnPath, {circle});
  // The circle itself is not selected, but it is centred on a, so moving a moves the path that
  // onCircle lies on. This time the drop is announced, unlike the segment case above.
  Select({a, onCircle});
  IterationMapping mapping;
  ASSERT_EQ(PrepareIteration(&mapping, 0), 1);
  EXPECT_EQ(mapping.preimages, std::vector<GObjHandle>{a->handle});
  EXPECT_EQ(Selection(), std::vector<GObj*>{a});
  EXPECT_EQ(Alerts(),
            std::vector<std::u16string>{u"You cannot iterate points constructed on objects while also iterating those "
                                        u"objects. (These points will not appear as pre-images.)"});
}

TEST_F(IterateCommandTest, APointWithoutDependentPointsGivesTheAlertAndChangesNothing) {
  GObj* lone = MakeFreePoint(10, 10);
  // A second point in the sketch is not enough to iterate: it does not depend on the selected one,
  // so it cannot be a destination.
  MakeFreePoint(40, 40);
  Select({lone});
  const int undoBefore = UndoDepth();
  EXPECT_EQ(IterateCommand(0), kResultCancelled);
  EXPECT_EQ(Alerts(), std::vector<std::u16string>{u"Before iterating, construct destination points that depend on "
                                                  u"selected points to define their first iterated images."});
  EXPECT_TRUE(host_.kinds.empty()) << "no dialog opens";
  EXPECT_EQ(Selection(), std::vector<GObj*>{lone});
  EXPECT_EQ(UndoDepth(), undoBefore);
  EXPECT_EQ(lone->markBits, 0u) << "the candidate marks are cleared";
}

TEST_F(IterateCommandTest, MapsChangeTheDepthLimitsAndEmptySlotsMakeNoRule) {
  MakeMidpointFigure();
  Select({p_});
  host_.confirm = false;
  host_.script = [&](const IterateDialogOps& ops, IterationMapping* m) {
    EXPECT_EQ(m->maximumDepth, MaxIterationImages());
    // All image slots empty: nothing new to iterate.
    ops.DialogChanged(m);
    // Without an image in any slot there is no preview rule, and the status line gives the reason
    // instead of a count.
    EXPECT_EQ(PreviewRuleOf(*m), nullptr);
    EXPECT_EQ(m->status, Status(69));
    ASSERT_EQ(ops.DropImage(m, m_), 1);
    ASSERT_NE(PreviewRuleOf(*m), nullptr);
    EXPECT_EQ(m->status, u"Number of iterations: 3.");
    // Choice 7 raises the depth by one, so two of them take the starting depth of 3 to 5.
    for (int i = 0; i < 2; ++i) ops.ApplyMenuChoice(m, 7);
    EXPECT_EQ(m->depth, 5u);
    EXPECT_EQ(m->status, u"Number of iterations: 5.");
    ASSERT_TRUE(m->enabled & IterationDialogOption::kAddMap);
    // Choice 0 adds a map and makes it current; currentMap counts from 0, so the second map is 1.
    // The depth falls from 5 back to 3, and the limit drops to 20 while there are two maps.
    ops.ApplyMenuChoice(m, 0);
    ops.DialogChanged(m);
    EXPECT_EQ(m->mapCount, 2);
    EXPECT_EQ(m->depth, 3u);
    EXPECT_EQ(m->maximumDepth, 20u);
    EXPECT_EQ(m->currentMap, 1);
    // Choice 1 removes a map again, and the limit returns to the one that holds for a single map.
    ops.ApplyMenuChoice(m, 1);
    ops.DialogChanged(m);
    EXPECT_EQ(m->mapCount, 1);
    EXPECT_EQ(m->maximumDepth, MaxIterationImages());
    // A cleared slot leaves the mapping without new images again.
    m->currentPreimage = 0;
    // Choice 17 empties the image slot of the current pre-image, hence the index set just before
    // it.
    ops.ApplyMenuChoice(m, 17);
    EXPECT_EQ(PreviewRuleOf(*m), nullptr);
    EXPECT_EQ(m->status, Status(69));
  };
  EXPECT_EQ(IterateCommand(0), kResultCancelled);
  EXPECT_EQ(host_.kinds, std::vector<int>{kIterateDialogKind});
}

TEST_F(IterateCommandTest, AnImageGoneWhileTheMappingLivesLeavesItsSlotEmpty) {
  MakeMidpointFigure();
  Select({p_});
  IterationMapping m;
  ASSERT_EQ(PrepareIteration(&m, 0), 1);
  GObj* image = MakeFreePoint(300, 200);
  // Written straight into the slot, because DropImage would refuse a point that does not depend on
  // P. The first index is the map, the second the pre-image.
  m.maps[0][0] = image->handle;
  ASSERT_EQ(ImageOf(m, 0, 0), image);
  // The mapping keeps handles rather than pointers, so after this the stored handle resolves to
  // null and the slot counts as empty.
  DestroyGObj(image, 1, 1);
  EXPECT_EQ(ImageOf(m, 0, 0), nullptr) << "the slot no longer names the object";
  EXPECT_EQ(BuildIterationPreview(&m, 0), nullptr);
  EXPECT_EQ(m.status, Status(69)) << "no new images";
  RefreshIterationOptions(&m);
  EXPECT_FALSE(m.enabled & IterationDialogOption::kAddMap);
}

TEST_F(IterateCommandTest, ADepthBeyondTheStorageBudgetIsLoweredAndSaysSo) {
  MakeMidpointFigure();
  Select({p_});
  host_.confirm = false;
  host_.script = [&](const IterateDialogOps& ops, IterationMapping* m) {
    ASSERT_EQ(ops.DropImage(m, m_), 1);
    // Guards the meaning of the test: a depth of 100 must be within the ordinary limit, so that
    // only the storage budget can lower it.
    ASSERT_GE(m->maximumDepth, 100u);
    // Lasts to the end of the script, so both rebuilds below run under the small budget.
    IterationStorageBudgetScope budget(256);
    m->depth = 99;
    ops.ApplyMenuChoice(m, 7);
    ASSERT_NE(PreviewRuleOf(*m), nullptr);
    EXPECT_LT(m->depth, 100u);
    EXPECT_EQ(m->depth, IterationRuleOf(PreviewRuleOf(*m)).depth) << "the dialog's depth follows the rule";
    EXPECT_EQ(m->status, Status(68));
    const uint32_t lowered = m->depth;
    // Choice 8 lowers the depth by one. If the budget had cut it to 40, say, the rule is rebuilt
    // at 39, which fits, and the count replaces the warning.
    ops.ApplyMenuChoice(m, 8);
    const std::string count = std::to_string(lowered - 1);
    EXPECT_EQ(m->status, u"Number of iterations: " + std::u16string(count.begin(), count.end()) + u".")
        << "a depth that fits shows the count again";
  };
  EXPECT_EQ(IterateCommand(0), kResultCancelled);
}

TEST_F(IterateCommandTest, OkWithoutAnyImageChangesNothing) {
  MakeMidpointFigure();
  Select({p_});
  const std::vector<GObj*> objects = sketch_.ListOrder();
  host_.script = [&](const IterateDialogOps& ops, IterationMapping* m) { ops.DialogChanged(m); };
  // The host answers OK here, yet with no image there is nothing to build, so the command reports
  // the same result as Cancel.
  EXPECT_EQ(IterateCommand(0), kResultCancelled);
  EXPECT_EQ(sketch_.ListOrder(), objects);
  EXPECT_EQ(Selection(), std::vector<GObj*>{p_});
  EXPECT_EQ(UndoDepth(), 0);
}

TEST_F(IterateCommandTest, OnlyDependentPointsOfTheRightKindAreTaken) {
  MakeMidpointFigure();
  GObj* stranger = MakeFreePoint(20, 20);
  Select({p_});
  host_.confirm = false;
  host_.script = [&](const IterateDialogOps& ops, IterationMapping* m) {
    // Each refused object fails one condition: the stranger is a point but does not depend on P,
    // while the segment depends on P but is not a point.
    EXPECT_EQ(ops.DropImage(m, stranger), 0);
    EXPECT_EQ(ops.DropImage(m, segment_), 0);
    EXPECT_EQ(m->status, Status(66));
    EXPECT_EQ(m->maps[0][0], 0u);
  };
  EXPECT_EQ(IterateCommand(0), kResultCancelled);
}

TEST_F(IterateCommandTest, CancelLeavesTheSketchAsItWasAndOkMakesOneUndoStep) {
  MakeMidpointFigure();
  // Cancel runs first on the same figure, so the OK round also relies on Cancel having removed its
  // preview.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    Select({p_});
    const std::vector<GObj*> objects = sketch_.ListOrder();
    const int undoBefore = UndoDepth();
    host_.confirm = confirm;
    host_.script = [&](const IterateDialogOps& ops, IterationMapping* m) {
      // Dropping the same image again is accepted and leaves the depth alone, so the single choice
      // 7 that follows gives 3 + 1 = 4.
      for (int i = 0; i < 3; ++i) ASSERT_EQ(ops.DropImage(m, m_), 1);
      ops.ApplyMenuChoice(m, 7);
      EXPECT_EQ(m->depth, 4u);
      EXPECT_GT(sketch_.ListOrder().size(), objects.size()) << "the preview is in the sketch";
    };
    const ResultCode result = IterateCommand(0);
    if (!confirm) {
      EXPECT_EQ(result, kResultCancelled);
      EXPECT_EQ(sketch_.ListOrder(), objects);
      EXPECT_EQ(Selection(), std::vector<GObj*>{p_});
      EXPECT_EQ(UndoDepth(), undoBefore);
      continue;
    }
    EXPECT_EQ(result, kResultOk);
    GObj* rule = nullptr;
    for (GObj* o : sketch_.ListOrder())
      if (o->classIndex == ObjClass::kIterationRule) rule = o;
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->hotFlags & kHotFlagDimmed, 0);
    EXPECT_EQ(IterationRuleOf(rule).depth, 4u);
    GObj* image = IteratedImageOfSource(rule, m_);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Selection(), std::vector<GObj*>{image});
    EXPECT_EQ(p_->markBits, 0u);
    // The rule, its images and the new selection together cost one undo entry.
    EXPECT_EQ(UndoDepth(), undoBefore + 1);
    EXPECT_EQ(IteratedImageOfSource(rule, m_), image) << "undone and done again, the image is back";
  }
}

TEST_F(IterateCommandTest, TheTableShowsItsHeadersAndFitsLongNames) {
  FakeTextPort port;  // 10 pixels a character, ascent 12, descent 3 at every size
  GObj* a = MakeFreePoint(10, 10);
  GObj* b = MakeFreePoint(60, 10);
  GObj* midpoint = MakeConstruction(Method::kMidpoint, {MakeConstruction(Method::kSegment, {a, b})});
  SetGivenLabel(a, u"A", 0);
  SetGivenLabel(b, u"Bbbbbbbb", 0);  // 8 characters: too wide even in the small size
  SetGivenLabel(midpoint, u"M", 0);
  Select({a, b});
  IterationMapping m;
  ASSERT_EQ(PrepareIteration(&m, 0), 1);
  m.maps[0][0] = midpoint->handle;
  LayoutIterationMapRows(&m, port.port(), IterationCellStyle{});
  // Row 0 holds the headers, and rows 1 and 2 hold the pre-images a and b.
  ASSERT_EQ(m.cells.size(), 3u);
  for (const std::u16string header : {u"Pre-Image", u"to", u"First Image"})
    EXPECT_NE(std::find(port.measured.begin(), port.measured.end(), header), port.measured.end()) << header.size();
  // Only the pre-image, "to" and the one map column are shown.
  for (int c = 0; c < kIterationCellsPerRow; ++c)
    EXPECT_EQ(m.columnWidths[size_t(c)] > 0, c == 0 || c == 1 || c == kIterationMapColumn) << c;
  const IterationCell& small = m.cells[1][kIterationMapColumn];
  EXPECT_EQ(small.fit, IterationCellFit::kNormal);
  EXPECT_EQ(small.width, 10 + 5) << "the frame adds 5";
  // Eight characters need 80 pixels, and the port measures the same at every size, so a smaller
  // font does not help and the cell is cut to 75.
  const IterationCell& clipped = m.cells[2][0];
  EXPECT_EQ(clipped.fit, IterationCellFit::kClipped);
  EXPECT_EQ(clipped.width, 75);
  EXPECT_LE(clipped.ascent, 30);
  // Hits: an image cell becomes the cursor; a pre-image cell answers 0.
  const int left = 0, top = 0;
  // One pixel inside the first map column: the two shown columns before it, each followed by a gap
  // of 6. Hidden columns have width 0 and add nothing.
  const int mapX = m.columnWidths[0] + 6 + m.columnWidths[1] + 6 + 1;
  const int row2Y = m.rowHeights[0] + m.rowHeights[1] + 1;
  EXPECT_EQ(HitIterationMapRow(&m, mapX, row2Y, 1, left, top), 1);
  // The hit row less the header row gives the pre-image, so row 2 selects index 1.
  EXPECT_EQ(m.currentPreimage, 1);
  EXPECT_EQ(HitIterationMapRow(&m, 1, row2Y, 1, left, top), 0);
  EXPECT_EQ(HitIterationMapRow(&m, mapX, 1, 1, left, top), 0) << "the header row";
  DrawIterationMapRow(&m, port.port(), 1, left, top);
  EXPECT_FALSE(port.drawn.empty());
  // This program runs without the text services that free labels with their objects.
  for (GObj* o : {a, b, midpoint}) FreeLabelTextRecord(&o->label);
}

TEST_F(IterateCommandTest, MapHeadersCarryTheirNumbers) {
  GObj* a = MakeFreePoint(10, 10);
  Select({a});
  IterationMapping m;
  // PrepareIteration accepts a point that nothing depends on; the refusal for missing destinations
  // shows up through IterateCommand.
  ASSERT_EQ(PrepareIteration(&m, 0), 1);
  // Takes over the tree and frees it. The first WriteMfs call has no buffer and only returns the
  // size, and the second fills the text.
  auto plain = [](MfsNode* tree) {
    std::string text = "(null)";
    if (tree) {
      MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
      text.assign(size_t(WriteMfs(tree, nullptr, &options)), '\0');
      WriteMfs(tree, text.data(), &options);
      FreeMfsNode(tree);
    }
    return text;
  };
  m.maps.resize(6, std::vector<GObjHandle>{0});
  m.mapCount = 6;
  EXPECT_EQ(plain(IterationCellTree(m, 0, kIterationMapColumn)), "Map #1");
  EXPECT_EQ(plain(IterationCellTree(m, 0, kIterationMapColumn + 1)), "Map #2");
  // With the first two maps scrolled out of view, the first map column shows index 2, numbered 3,
  // and the column before it sums up the hidden ones.
  m.firstVisibleMap = 2;
  EXPECT_EQ(plain(IterationCellTree(m, 0, kIterationMapColumn)), "Map #3");
  EXPECT_EQ(plain(IterationCellTree(m, 0, kIterationMapColumn - 1)), "Maps #1-2");
}

}  // namespace iterate_command_test
}  // namespace vmrtest
