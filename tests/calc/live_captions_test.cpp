// Captions whose text refers live to measurements: the display follows the measurement, references share
// their parent, the reference's rectangle and hit, its highlight, the display options offered in a popup,
// copies of a traced measurement, and a parameter's value box hit through its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/class_table.h"
#include "model/genera.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "render/snapshot_kinds.h"
#include "tests/calc/measurement_fixture.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/mfs/choice_nodes.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/live_references.h"
#include "text/objects/text_object_hits.h"
#include "text/objects/text_objects.h"
#include "text/objects/text_snapshots.h"

namespace live_captions_test {

using vmrtest::MeasurementTest;
using vmrtest::PlainTextOf;
using vmrtest::RecordedCall;

class LiveCaptions : public MeasurementTest {
 protected:
  LiveCaptions() {
    a_ = Point(100, 100);
    b_ = Point(200, 100);
    SetGivenLabel(a_, u"A", 0);
    SetGivenLabel(b_, u"B", 0);
    distance_ = Measure(Method::kMeasureDistance, {a_, b_});
  }

  static MfsNode* Markup(const char16_t* text) {
    MfsNode* tree = nullptr;
    MfsParseOptions options = kMfsParseWide;
    EXPECT_LT(ParseMfs(&options, &tree, text, static_cast<int32_t>(std::char_traits<char16_t>::length(text))),
              kMfsParseNoMemory);
    return tree;
  }
  // A caption of the live-reference construction at (x, y) made by the object factory and computed.
  GObj* Caption(const char16_t* markup, std::initializer_list<GObj*> parents, int16_t x = 100, int16_t y = 50) {
    ListOffset list = 0;
    for (GObj* p : parents) ListHeapAppend(&list, p->handle);
    TextContent content{Markup(markup), {}, x, y};
    uint16_t status = 0;
    GObj* caption = NewGObj(kShown, Method::kTextWithReferences, list, &content, 0, 1, 0, &status);
    EXPECT_NE(caption, nullptr);
    if (caption) RecomputeGObj(caption, nullptr, 0);
    return caption;
  }
  static uint32_t Words(ListOffset list) {
    uint32_t count = 0;
    ListCount(list, &count);
    return count;
  }

  GObj* a_;
  GObj* b_;
  GObj* distance_;
};

TEST_F(LiveCaptions, ACaptionShowsTheDistanceAndFollowsItsPoints) {
  GObj* caption = Caption(u"<H<T'd = '><?0x1>>", {distance_});
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(Shown(caption), "d = 100.00 pixels");
  EXPECT_EQ(Words(TextObjectPartOf(caption)->displayList), 4u);
  // B moves; one recompute of what depends on it.
  PointGeometryOf(b_).position = {250, 100};
  RecomputeDependents(b_);
  EXPECT_EQ(Shown(caption), "d = 150.00 pixels");

  // Editing adds a second reference to the same measurement: one parent, two entries.
  ListOffset parents = 0;
  ASSERT_EQ(ListHeapCopyList(caption->parents, &parents), 1);
  MfsNode* edited = CopyMfsTree(TextObjectPartOf(caption)->tree);
  ASSERT_NE(edited, nullptr);
  MfsNode* second = NewReferenceNode(&parents, distance_, 0);
  ASSERT_NE(second, nullptr);
  AdoptMfsChild(edited, second);
  ListOffset list = 0;
  ASSERT_EQ(CompactReferenceList(&parents, &list, edited), 1);
  EXPECT_EQ(Words(parents), 1u);
  EXPECT_EQ(Words(list), 8u);
  EXPECT_EQ(PlainTextOf(edited), "d = 150.00 pixels150.00 pixels");
  // Both deleted: no parents and no list.
  FreeMfsNode(edited);
  edited = Markup(u"<T'd'>");
  ASSERT_EQ(CompactReferenceList(&parents, &list, edited), 1);
  EXPECT_EQ(parents, 0u);
  EXPECT_EQ(list, 0u);
  FreeMfsNode(edited);
}

TEST_F(LiveCaptions, TheReferencesRectangleIsWhereItsTextIsAndItIsFramedWhenHighlighted) {
  GObj* caption = Caption(u"<H<T'd = '><?0x1>>", {distance_});
  ASSERT_NE(caption, nullptr);
  Rect16 rect{};
  // The text starts at (104, 64); "d = " is 40 pixels wide; the value 130 pixels, 12 above and 3 below.
  ASSERT_TRUE(GetLiveReferenceRect(2, caption, &rect));
  EXPECT_EQ(rect.left, 144);
  EXPECT_EQ(rect.top, 52);
  EXPECT_EQ(rect.right, 274);
  EXPECT_EQ(rect.bottom, 67);
  EXPECT_FALSE(GetLiveReferenceRect(3, caption, &rect)) << "the stamp word names no node";
  EXPECT_FALSE(GetLiveReferenceRect(6, caption, &rect)) << "beyond the list";

  GObj* hit = nullptr;
  uint32_t word = 0;
  EXPECT_EQ(HitCaptionReference(caption, {200, 60}, &hit, &word), 1);
  EXPECT_EQ(hit, distance_);
  EXPECT_EQ(word, 2u);
  EXPECT_EQ(HitCaptionReference(caption, {274, 67}, &hit, &word), 1) << "edges included";
  EXPECT_EQ(HitCaptionReference(caption, {110, 60}, &hit, &word), 0);
  EXPECT_EQ(hit, nullptr);

  // Highlighted (word 2, 1-based 3): the rounded frame one pixel around it, tinted, under the text.
  TextObjectPartOf(caption)->highlightedReference = 3;
  port_.recording().clear();
  port_.drawn.clear();
  port_.port()->PaintRect = {-1000, -1000, 1000, 1000};
  GObjClassOf(ObjClass::kCaption).Draw(port_.port(), caption);
  const std::vector<RecordedCall>& calls = port_.recording().calls();
  const auto frame = std::find_if(calls.begin(), calls.end(), [](const RecordedCall& c) { return c.brush; });
  ASSERT_NE(frame, calls.end());
  ASSERT_FALSE(port_.drawn.empty());
  EXPECT_LE(size_t(frame - calls.begin()) + 1, port_.drawn.front().CallsBefore) << "the frame goes under the text";
  EXPECT_EQ(frame->brushColour.alpha(), 0x4C);
  // Its one-pixel line runs around the reference's box on whole coordinates, which a screen image draws
  // through the middle of the pixels there.
  EXPECT_EQ(frame->bounds, QRectF(QPointF(143, 51), QPointF(275, 67)));
  TextObjectPartOf(caption)->highlightedReference = 0;
}

// Answers the popup of formatted items with a chosen item and records what it offered.
class PopupHost : public vmrtest::RecordingHost {
 public:
  int TrackFormattedPopupMenu(uint32_t point, int count, int checked, void* object) override {
    offered.push_back({point, count, checked, object});
    return chosen;
  }
  struct Offer {
    uint32_t point;
    int count, checked;
    void* object;
  };
  std::vector<Offer> offered;
  int chosen = 0;
};

TEST_F(LiveCaptions, TheDisplayOptionsAreOfferedWithTheValueCheckedAndShownWithTheirTitles) {
  PopupHost host;
  host.chosen = 3;
  int32_t option = 99;
  EXPECT_EQ(ChooseReferenceDisplay(&option, distance_, 0x00320064), 1);
  ASSERT_EQ(host.offered.size(), 1u);
  EXPECT_EQ(host.offered[0].count, 4);
  EXPECT_EQ(host.offered[0].checked, 2) << "the value's code is 0";
  EXPECT_EQ(host.offered[0].point, 0x00320064u);
  EXPECT_EQ(option, 13) << "the third item: the value as an addend";
  host.chosen = 0;
  EXPECT_EQ(ChooseReferenceDisplay(&option, distance_, 0), 1);
  EXPECT_EQ(option, -1);
  // A point offers no options: no popup.
  EXPECT_EQ(ChooseReferenceDisplay(&option, a_, 0), 0);
  EXPECT_EQ(host.offered.size(), 2u);

  MfsNode* item = BuildReferenceDisplay(2, distance_);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(PlainTextOf(item), "Value: 100.00 pixels");
  FreeMfsNode(item);
  EXPECT_EQ(BuildReferenceDisplay(5, distance_), nullptr);
}

TEST_F(LiveCaptions, ATracedMeasurementDraggedInThreeTicksLeavesThreeCopiesOfThen) {
  const SnapshotKind* row = SnapshotKindOfObject(distance_);
  ASSERT_EQ(row, nullptr) << "measurements keep no copies of their class";
  const SnapshotKind& texts = SnapshotKindOf(SnapshotKindIndex::kTexts);
  uint32_t contextSize = 0, recordSize = 0;
  texts.SnapshotSize(distance_, kSnapshotLocusForm, &contextSize, &recordSize);
  ASSERT_EQ(recordSize, sizeof(TextSnapshotRecord));
  ASSERT_LE(contextSize, kSnapshotContextBytes);
  distance_->traced = 1;
  uint8_t kindContext[kSnapshotContextBytes] = {};
  SnapshotFillerOp fill = texts.GetSnapshotMaker(distance_, kSnapshotLocusForm, kindContext);
  ASSERT_NE(fill, nullptr);
  auto* block = static_cast<uint8_t*>(texts.AllocateSnapshot(distance_, recordSize, 3));
  ASSERT_NE(block, nullptr);
  std::vector<std::string> shown;
  std::vector<Rect16> bounds;
  for (int tick = 0; tick < 3; ++tick) {
    // The measurement is dragged 20 pixels down while B moves 10 pixels right.
    double moveBy[5] = {0, 20, 0, 1, 1};
    GObjClassOf(distance_->classIndex)
        .MapGeometry(distance_, distance_, moveBy, [](const void* c, double* v, int count) {
          const auto* d = static_cast<const double*>(c);
          for (int i = 0; i < count; ++i) v[2 * i] += d[0], v[2 * i + 1] += d[1];
        });
    PointGeometryOf(b_).position.x += 10;
    RecomputeDependents(b_);
    shown.push_back(Shown(distance_));
    bounds.push_back(distance_->bounds);
    fill(distance_, block + tick * recordSize, 0, kindContext);
  }
  EXPECT_EQ(shown.back(), "AB = 130.00 pixels");
  const Rect16 live = distance_->bounds;
  const std::string liveText = Shown(distance_);

  sketch_.sketch()->paintRect = kWholeSketchRect16;
  port_.port()->PaintRect = {-1000, -1000, 1000, 1000};
  port_.drawn.clear();
  SnapshotBlockWalk walk{block, 3, recordSize};
  texts.DrawSnapshot(port_.port(), distance_, kindContext, EnumerateSnapshotBlock, &walk);
  // Each copy's runs are drawn on the line of its bounds then.
  for (int tick = 0; tick < 3; ++tick) {
    std::u16string line;
    for (const auto& drawn : port_.drawn)
      if (drawn.Top == bounds[size_t(tick)].top + 2) line += drawn.Text;
    EXPECT_EQ(std::string(line.begin(), line.end()), shown[size_t(tick)]) << tick;
  }
  EXPECT_EQ(texts.HitSnapshot({bounds[1].left, bounds[1].top}, distance_, kindContext, EnumerateSnapshotBlock, &walk),
            1);
  EXPECT_EQ(texts.HitSnapshot({-500, -500}, distance_, kindContext, EnumerateSnapshotBlock, &walk), 0);
  // The live measurement keeps its own text and place.
  EXPECT_EQ(distance_->bounds.top, live.top);
  EXPECT_EQ(Shown(distance_), liveText);
  texts.FreeSnapshot(block, recordSize, 3);
}

TEST_F(LiveCaptions, AParametersValueBoxIsHitThroughItsText) {
  GObj* parameter = Calculation(kCalculationParameter);
  GObj* calculation = Calculation(0);
  ASSERT_NE(parameter, nullptr);
  ASSERT_NE(calculation, nullptr);
  Rect16 box{};
  ASSERT_TRUE(GetLiveReferenceRect(kEditableValueWord, parameter, &box));
  uint32_t index = 0;
  EXPECT_EQ(HitCalculationReference(parameter, {box.left, box.top}, &index), 1);
  EXPECT_EQ(index, kEditableValueWord);
  EXPECT_EQ(HitCalculationReference(parameter, {int16_t(box.left - 1), box.top}, &index), 0);
  EXPECT_EQ(HitCalculationReference(calculation, {box.left, box.top}, &index), 0) << "no value box";
  EXPECT_EQ(HitCalculationReference(distance_, {box.left, box.top}, &index), 0);
}

}  // namespace live_captions_test
