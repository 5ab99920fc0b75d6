// The Plot, Marker and Iteration pages of the object Properties sheet over their field records: the deepest
// iteration the page offers, a plot's domain stored back in order and in radians, a transformed picture's
// allowable distortion, and the stroke count a marker page leaves to new angle markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "kinds/geometry/angle_markers.h"
#include "kinds/geometry/marker_property_page.h"
#include "kinds/geometry/tick_marks.h"
#include "kinds/graphs/plot_property_page.h"
#include "kinds/graphs/plots.h"
#include "kinds/loci/iteration_property_page.h"
#include "kinds/loci/iterations.h"
#include "kinds/pictures/transformed_pictures.h"
#include "model/engine_defaults.h"
#include "model/methods.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/snapshot_kinds.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/fixture_iterations.h"

namespace kind_property_pages_test {

using vmrtest::KindsTest;

// Each test follows the same path: Load fills fields_ from an object, the test edits the fields as
// a user would, and Store writes them back through the same records_. There is one fields_ array
// for all pages, so loading a second page or object overwrites the first, and a fields pointer
// taken earlier then shows the new contents.
class KindPropertyPagesTest : public KindsTest {
 protected:
  // Storing a marker page changes the defaults for new angle markers, which outlive the test's
  // objects. The pair captured in defaults_ when the fixture was built is put back here, so no
  // later test starts with 3 strokes.
  ~KindPropertyPagesTest() override { SetMarkerDefaults(defaults_.arcCount, defaults_.tickFlags); }

  // The page of the kind laid out by its row's template and loaded from the object.
  FieldDescriptor* Load(int32_t kind, const PropertyPageRow& row, GObj* object) {
    // The exchange receives only records_, so the page's slot must point at fields_ before
    // Exchange runs. The template comes first because the load fills in the fields it lays out.
    records_.pages[kind] = fields_;
    row.Template(fields_);
    row.Exchange(&records_, object, PageExchange::kLoad);
    return fields_;
  }
  // Needs an earlier Load of the same kind, since that call is what ties the page's slot in
  // records_ to fields_.
  void Store(const PropertyPageRow& row, GObj* object) { row.Exchange(&records_, object, PageExchange::kStore); }

  // y = f(x) plotted in a coordinate system of two axes.
  GObj* FunctionPlot() {
    GObj* origin = Point(200, 150);
    // Both unit points lie 50 pixels from the origin, one to the right and one above it, as y
    // grows downwards in pixels.
    GObj* horizontal = Construct(Method::kAxisByUnitPoint, {origin, Point(250, 150)});
    GObj* vertical = Construct(Method::kAxisByUnitPoint, {origin, Point(200, 100)});
    GObj* system = Construct(Method::kCoordinateSystem, {horizontal, vertical});
    return Construct(Method::kFunctionPlot, {Point(0, 0), system});
  }

  PropertyPageRecords records_{};
  FieldDescriptor fields_[8]{};
  MarkerInitPair defaults_ = MarkerDefaults();
  PropertyPageRow row_{};
};

TEST_F(KindPropertyPagesTest, TheDeepestIterationStaysWithinTheMostImages) {
  PreferencesRecord preferences = LivePreferences();
  preferences.maxIterationSamples = 100000;
  const PreferencesRecord before = InstallLivePreferences(preferences);
  // The depths fit a limit on the sum of images over all steps, not on the last step alone. For d
  // = 2, 15 steps give 2 + 4 + ... + 32768 = 65534 images, and a 16th would bring 131070, over
  // 100000, although 65536 alone would fit. For d = 3, 10 steps give 88572. For d = 400 a second
  // step would add 160000, so 1 remains. One step is still offered when d itself exceeds the
  // limit, and d = 0 gives the limit itself.
  const struct {
    uint32_t d;
    uint32_t depth;
  } cases[] = {{0, 100000}, {1, 100000}, {2, 15}, {3, 10}, {100, 2}, {400, 1}, {2147483647u, 1}};
  for (const auto& c : cases) EXPECT_EQ(IterationDepthLimit(c.d), c.depth) << "d = " << c.d;
  // The live preferences are shared by the whole process, so the lowered or raised limit must not
  // reach other tests.
  InstallLivePreferences(before);
}

TEST_F(KindPropertyPagesTest, ADomainIsStoredInOrderOnceAndEqualBoundsLeaveItAlone) {
  GObj* plot = FunctionPlot();
  PlotGeometry& g = PlotGeometryOf(plot);
  g.rangeStart = -4;
  g.rangeEnd = 4;
  FieldDescriptor* fields = Load(PropertyPage::kPlot, PlotPageRow(), plot);
  EXPECT_EQ(fields[PlotPageField::kDomainLow].value.real, -4);
  EXPECT_EQ(fields[PlotPageField::kDomainHigh].value.real, 4);
  ASSERT_TRUE(fields[PlotPageField::kDomainLow].flags & kFieldEnabled);

  // Equal bounds: nothing changes and nothing is recorded.
  Sketch* sketch = sketch_.sketch();
  // The undo position serves as a marker: if it is still the same pointer after a Store, nothing
  // was recorded.
  UndoEntry* const start = sketch->undoPosition;
  fields[PlotPageField::kDomainLow].value.real = 2;
  fields[PlotPageField::kDomainHigh].value.real = 2;
  Store(PlotPageRow(), plot);
  EXPECT_EQ(g.rangeStart, -4);
  EXPECT_EQ(g.rangeEnd, 4);
  EXPECT_EQ(sketch->undoPosition, start);

  // 5 to 1 is stored as 1 to 5 after one undo record of the old domain.
  fields[PlotPageField::kDomainLow].value.real = 5;
  fields[PlotPageField::kDomainHigh].value.real = 1;
  Store(PlotPageRow(), plot);
  EXPECT_EQ(g.rangeStart, 1);
  EXPECT_EQ(g.rangeEnd, 5);
  ASSERT_NE(sketch->undoPosition, start);
  // Undoing once must bring back both the old domain and the old undo position. Had the two bounds
  // been recorded separately, the position would still differ from start.
  EXPECT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(g.rangeStart, -4);
  EXPECT_EQ(g.rangeEnd, 4);
  EXPECT_EQ(sketch->undoPosition, start) << "one record";

  // The pinned object (a locus made with its sheet) records none.
  records_.pinned = 1;
  fields[PlotPageField::kDomainLow].value.real = 0;
  fields[PlotPageField::kDomainHigh].value.real = 3;
  Store(PlotPageRow(), plot);
  EXPECT_EQ(g.rangeEnd, 3);
  // The undo above returned the position to start, so the same marker can be compared again: the
  // new domain is taken, yet the log does not move.
  EXPECT_EQ(sketch->undoPosition, start);
}

TEST_F(KindPropertyPagesTest, AnAngleDomainInDegreesIsStoredInRadians) {
  GObj* plot = FunctionPlot();
  PlotGeometry& g = PlotGeometryOf(plot);
  // The form is written straight into the geometry, because the angle unit matters only where the
  // domain is an angle. It must be set before the page loads, as the load already converts pi / 2
  // to 90.
  g.plotForm = PlotForm::kROfTheta;
  g.rangeStart = 0;
  g.rangeEnd = std::numbers::pi / 2;
  sketch_.sketch()->preferences.angleUnit = 1;
  FieldDescriptor* fields = Load(PropertyPage::kPlot, PlotPageRow(), plot);
  EXPECT_DOUBLE_EQ(fields[PlotPageField::kDomainHigh].value.real, 90);
  fields[PlotPageField::kDomainHigh].value.real = 180;
  Store(PlotPageRow(), plot);
  EXPECT_EQ(g.rangeStart, 0);
  EXPECT_DOUBLE_EQ(g.rangeEnd, std::numbers::pi);

  // In radians the bounds go through as typed.
  sketch_.sketch()->preferences.angleUnit = 0;
  // The page is loaded again because its fields still hold 180 from the degree setting. Changing
  // the preference does not touch values already loaded.
  fields = Load(PropertyPage::kPlot, PlotPageRow(), plot);
  EXPECT_DOUBLE_EQ(fields[PlotPageField::kDomainHigh].value.real, std::numbers::pi);
}

TEST_F(KindPropertyPagesTest, ATransformedPictureTakesTheDistortionChosen) {
  GObj* picture = Construct(Method::kTransformedPicture, {});
  // Starts at a quality other than the 3 stored later, so the final check can pass only if the
  // store took effect.
  ASSERT_TRUE(SetPictureMeshQuality(picture, 1));
  FieldDescriptor* fields = Load(PropertyPage::kPlot, PlotPageRow(), picture);
  EXPECT_EQ(fields[PlotPageField::kDistortion].value.integer, 1);
  EXPECT_TRUE(fields[PlotPageField::kDistortion].flags & kFieldEnabled);
  EXPECT_EQ(fields[PlotPageField::kDiscrete].flags, 0u) << "no display choice";
  EXPECT_EQ(fields[PlotPageField::kDomainLow].flags, 0u) << "no domain";
  fields[PlotPageField::kDistortion].value.integer = 3;
  Store(PlotPageRow(), picture);
  EXPECT_EQ(GetPictureMeshQuality(picture), 3);

  // A function plot has no distortion to choose.
  fields = Load(PropertyPage::kPlot, PlotPageRow(), FunctionPlot());
  // The same array had this field enabled for the picture a moment ago, so a zero here also shows
  // that nothing is carried over from the previous load.
  EXPECT_EQ(fields[PlotPageField::kDistortion].flags, 0u);
}

TEST_F(KindPropertyPagesTest, AnAngleMarkersStrokesBecomeTheDefaultOfNewOnes) {
  GObj* a = Point(100, 0);
  GObj* b = Point(0, 0);
  GObj* c = Point(0, 100);
  GObj* marker = Construct(Method::kSimpleAngleMarker, {a, b, c});
  FieldDescriptor* fields = Load(PropertyPage::kMarker, MarkerPageRow(), marker);
  EXPECT_TRUE(fields[MarkerPageField::kAngleKind].flags & kFieldVisible);
  EXPECT_EQ(fields[MarkerPageField::kTickStyle].flags, 0u) << "an angle marker hides the tick fields";
  EXPECT_EQ(fields[MarkerPageField::kTickDirection].flags, 0u);
  // The field counts from zero: the value 2 stands for 3 strokes, as the arcCount checked below
  // shows.
  fields[MarkerPageField::kStrokes].value.integer = 2;
  fields[MarkerPageField::kAngleKind].value.integer = 1;
  Store(MarkerPageRow(), marker);
  EXPECT_EQ(AngleMarkerOf(marker).arcCount, 3);
  // The angle kind is not a flag on the marker: choosing 1 changes the construction method of the
  // existing object.
  EXPECT_EQ(marker->constraintIndex, Method::kReflexAngleMarker);
  // Built only after the store, since the defaults are read when a marker is made.
  GObj* next = Construct(Method::kSimpleAngleMarker, {c, b, a});
  EXPECT_EQ(AngleMarkerOf(next).arcCount, 3) << "a new marker gets 3 strokes";
  EXPECT_EQ(MarkerDefaults().arcCount, 3);
}

TEST_F(KindPropertyPagesTest, TickMarksOfferTheDirectionForArrowStylesOnly) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(200, 0)});
  GObj* tick = CreateTickMark(segment, Point16{100, 0}, 0);
  ASSERT_NE(tick, nullptr);
  FieldDescriptor* fields = Load(PropertyPage::kMarker, MarkerPageRow(), tick);
  EXPECT_EQ(fields[MarkerPageField::kAngleKind].flags, 0u) << "a tick mark hides the angle fields";
  EXPECT_EQ(fields[MarkerPageField::kShowDirection].flags, 0u);
  // The maximum is the last index, so 3 allows the styles 0 to 3.
  EXPECT_EQ(fields[MarkerPageField::kTickStyle].maximum, 3) << "four tick styles";
  EXPECT_EQ(fields[MarkerPageField::kTickStyle].value.integer, 0);
  EXPECT_FALSE(fields[MarkerPageField::kTickDirection].flags & kFieldEnabled) << "Crossbar points nowhere";
  fields[MarkerPageField::kTickStyle].value.integer = 3;
  // The first call reports 1 because the new style changes which fields are enabled. The second,
  // with nothing edited in between, must report 0, or the page would reload without end.
  EXPECT_EQ(ApplyMarkerPageLive(&records_, tick), 1) << "the page loads again";
  EXPECT_TRUE(fields[MarkerPageField::kTickDirection].flags & kFieldEnabled);
  EXPECT_EQ(ApplyMarkerPageLive(&records_, tick), 0);
  // The direction index runs opposite to the stored flag: choice 0 is stored as reversed = 1. The
  // stroke index 1 becomes a tickCount of 2.
  fields[MarkerPageField::kTickDirection].value.integer = 0;
  fields[MarkerPageField::kStrokes].value.integer = 1;
  Store(MarkerPageRow(), tick);
  const TickMarkData data = TickMarkDataOf(tick);
  EXPECT_EQ(data.style, 3);
  EXPECT_EQ(data.tickCount, 2);
  EXPECT_EQ(data.reversed, 1) << "Forward Arrow";
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // The live calls and the store together cost a single step, so one undo goes from style 3
  // straight back to 0.
  EXPECT_EQ(TickMarkDataOf(tick).style, 0) << "one undo step";
}

// The x coordinates of an image's copies, in the order of enumeration. The record pointers are
// collected first and read afterwards, so the image must not be recomputed in between.
std::vector<double> Xs(const GObj* image) {
  std::vector<const uint8_t*> records;
  EnumerateIteratedSnapshots(
      image,
      [](void* context, const uint8_t* record) {
        static_cast<std::vector<const uint8_t*>*>(context)->push_back(record);
        return 1;
      },
      &records);
  std::vector<double> xs;
  for (const uint8_t* record : records) xs.push_back(ReadPointCopy(image, record).x);
  return xs;
}

TEST_F(KindPropertyPagesTest, TheIterationPageAppliesAtOnceAndCancelPutsTheRuleBack) {
  GObj* p = vmrtest::MakeFreePoint(0, 0);
  // The path is not vertical, so points at different places on it differ in x and Xs alone can
  // tell two placements apart.
  GObj* q = vmrtest::MakeFreePoint(400, 100);
  GObj* segment = vmrtest::MakeConstruction(Method::kSegment, {p, q}, kHiddenByUser);
  GObj* on = vmrtest::MakeConstruction(Method::kPointOnPath, {segment});
  ASSERT_NE(on, nullptr);
  // Each step puts the point on the segment in the place of p, giving one new image per step and
  // so 4 at depth 4.
  GObj* mapping[] = {p, on};
  GObj* rule = CreateIterationRule(1, 1, mapping, nullptr, 4, kIterateRandomRelocation, 0, nullptr);
  ASSERT_NE(rule, nullptr);
  GObj* image = vmrtest::IteratedImageOfSource(rule, on);
  ASSERT_NE(image, nullptr);
  // A reference to the live rule, so the checks below see each change as it is applied. The seed
  // and positions to be restored are therefore copied out.
  const IterationRule& r = IterationRuleOf(rule);
  RecomputeDependents(p);
  const uint32_t seed = r.randomSeed;
  const std::vector<double> first = Xs(image);
  ASSERT_EQ(first.size(), 4u);

  // The page of the image is its rule's.
  FieldDescriptor* fields = Load(PropertyPage::kIteration, IterationPageRow(), image);
  EXPECT_EQ(fields[IterationPageField::kDepth].value.integer, 4);
  EXPECT_TRUE(fields[IterationPageField::kDepth].flags & kFieldEnabled);
  EXPECT_EQ(fields[IterationPageField::kDepth].maximum, 100000) << "one image a step";
  EXPECT_EQ(fields[IterationPageField::kRandom].value.integer, 1);
  EXPECT_TRUE(fields[IterationPageField::kRandom].flags & kFieldVisible) << "its points move on paths";

  // A new random placement, then deeper and the final level only, each at once.
  fields[IterationPageField::kRandomize].value.integer = 1;
  ApplyIterationPageLive(&records_, image);
  EXPECT_NE(r.randomSeed, seed);
  EXPECT_NE(Xs(image), first);
  fields[IterationPageField::kDepth].value.integer = 6;
  fields[IterationPageField::kFinalOnly].value.integer = 1;
  fields[IterationPageField::kRandomize].value.integer = 1;
  ApplyIterationPageLive(&records_, image);
  EXPECT_EQ(r.depth, 6u);
  EXPECT_EQ(r.finalIterationOnly, 1u);
  EXPECT_NE(r.randomSeed, seed);
  EXPECT_EQ(fields[IterationPageField::kRandomize].value.integer, 0) << "the request is taken";
  // Six steps are computed but only the last is kept, hence one image instead of six.
  EXPECT_EQ(Xs(image).size(), 1u);

  // Cancel: the rule and its images as they were.
  row_ = IterationPageRow();
  // Release without a store before it acts as Cancel. It returns to the state at load, undoing
  // both live applications and not just the last one.
  row_.Exchange(&records_, image, PageExchange::kRelease);
  EXPECT_EQ(r.depth, 4u);
  EXPECT_EQ(r.finalIterationOnly, 0u);
  EXPECT_EQ(r.randomSeed, seed);
  // The positions are compared exactly: with the old seed and depth back, the recomputed random
  // placement must repeat to the bit.
  EXPECT_EQ(Xs(image), first);
}

}  // namespace kind_property_pages_test
