// The engine side of the object Properties sheet: which pages an object gets, the live apply between the
// Label and Value pages, the Opacity page's floor and frame, what OK and Cancel leave in the object, and one
// run of the sheet taken back and brought again in one step with what its pages' setters recorded.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/calculation_records.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "foundation/text_style.h"
#include "interact/commands/properties_command.h"
#include "interact/menus/status_prompts.h"
#include "interact/tools/drop_targets.h"
#include "interact/tools/picking.h"
#include "kinds/geometry/tick_marks.h"
#include "kinds/graphs/plots.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "tests/interact/interact_fixture.h"
#include "tests/support/recording_host.h"
#include "text/labels/labels.h"
#include "text/styles/object_styles.h"
#include "text/text_services.h"

namespace properties_command_test {

// A host whose Properties sheet is scripted: the script edits the pages and answers OK or Cancel.
class SheetHost : public vmrtest::RecordingHost {
 public:
  // A test sets this before it runs the dialog; while it is empty the host answers Cancel.
  std::function<bool(PropertyPageRecords*)> sheet;
  bool RunDialogByKind(void*, void*, int, void* data, uint32_t) override {
    return sheet ? sheet(static_cast<PropertyPageRecords*>(data)) : false;
  }
};

class PropertiesCommandTest : public vmrtest::InteractTest {
 protected:
  // Asks about the page kinds in ascending order, so an expected list must be written in that
  // order too.
  static std::vector<int32_t> Pages(const GObj* object) {
    std::vector<int32_t> kinds;
    for (int32_t kind = 0; kind < PropertyPage::kCount; ++kind)
      if (PropertyPageApplies(kind, object)) kinds.push_back(kind);
    return kinds;
  }
  // Records built for the object, released and freed by the test's end.
  PropertyPageRecords* Build(GObj* object, int32_t start = 0) {
    // Cancels and frees an earlier set first, so page pointers taken from a former Build are no
    // longer valid.
    Release();
    EXPECT_TRUE(BuildPropertyPages(&records_, object, start));
    // Marks that the pages hold loaded values which ApplyPropertyPages has still to store or
    // release.
    loaded_ = true;
    return &records_;
  }
  // Stores (OK) or releases (Cancel) what the pages loaded, as the sheet does when it closes.
  void Apply(bool ok) {
    ApplyPropertyPages(&records_, ok);
    // Without this, Release would follow an OK with a Cancel on the same records.
    loaded_ = false;
  }
  // Cancel comes before the free because it still reads the pages. The records are then zeroed,
  // the same state in which a test that built no pages arrives here.
  void Release() {
    if (loaded_) Apply(false);
    FreePropertyPages(&records_);
    records_ = PropertyPageRecords{};
  }
  void TearDown() override { Release(); }
  // The objects go while the text services that free their labels are still installed.
  ~PropertiesCommandTest() override { sketch_.End(); }
  // Writes into the Label page's own buffer, as typing would, without telling the sheet; the test
  // calls PropertiesLiveApply or Apply afterwards. The text and its closing zero must fit in that
  // buffer.
  static void Type(PropertyPageRecords* records, const std::u16string& text) {
    char16_t* buffer = records->pages[PropertyPage::kLabel][LabelPageField::kText].value.text;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
  }
  static std::u16string LabelOfObject(GObj* object) {
    // Starts at 0 so that a label without text gives an empty string.
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    return std::u16string(text ? text : u"", size_t(length));
  }

  // y = f(x) plotted in a coordinate system of two axes, over -4 to 4 with the samples of a new plot.
  GObj* FunctionPlot() {
    // The unit points lie 50 to the right of the origin and 50 above it, since y grows downward,
    // so both axes have a unit of 50.
    GObj* origin = Point(200, 150);
    GObj* horizontal = Construct(Method::kAxisByUnitPoint, {origin, Point(250, 150)});
    GObj* vertical = Construct(Method::kAxisByUnitPoint, {origin, Point(200, 100)});
    GObj* system = Construct(Method::kCoordinateSystem, {horizontal, vertical});
    // The tests that use this plot check its range and sample count, so a bare point serves as its
    // first parent.
    GObj* plot = Construct(Method::kFunctionPlot, {Point(0, 0), system});
    EXPECT_EQ(InitPlotData(plot, nullptr), 1);
    // The range is written straight into the geometry, which adds nothing to the undo log. It
    // gives Undo known ends, -4 and 4, to return to.
    PlotGeometry& g = PlotGeometryOf(plot);
    g.rangeStart = -4;
    g.rangeEnd = 4;
    return plot;
  }

  SheetHost host_;
  TextServicesScope text_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  PropertiesSheetScope sheet_;
  PropertyPageRecords records_{};
  bool loaded_ = false;
};

using PageList = std::vector<int32_t>;

TEST_F(PropertiesCommandTest, EachObjectGetsThePagesOfItsKind) {
  GObj* a = Point(10, 10);
  GObj* b = Point(50, 10);
  GObj* c = Point(30, 40);
  GObj* measurement = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureDistance, Genus::kMeasurement, {a, b});
  GObj* calculation = sketch_.Add(ObjClass::kCalculation, Method::kCalculation, Genus::kMeasurement);
  GObj* function = sketch_.Add(ObjClass::kCalculation, Method::kCalculation, Genus::kMeasurement);
  // Both objects have the same class and method; edit.kind alone separates them. The expression
  // kind earns a Value page, and 0, the function, does not.
  CalculationPartOf(calculation)->edit.kind = kCalculationExpressionKind;
  CalculationPartOf(function)->edit.kind = 0;
  GObj* interior = sketch_.AddInterior(1, {a, b, c});
  using namespace PropertyPage;
  const struct {
    const char* what;
    GObj* object;
    PageList pages;
  } cases[] = {
      {"point", a, {kObject, kLabel}},
      {"measurement", measurement, {kObject, kLabel, kValue}},
      {"calculation", calculation, {kObject, kLabel, kValue}},
      {"function", function, {kObject, kLabel}},
      {"polygon interior", interior, {kObject, kLabel, kOpacity}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pages(c.object), c.pages) << c.what;

  // A given of the custom tool being defined shows only Object and Label.
  Sketch* sketch = sketch_.sketch();
  // Index 0 lies below a givenCount of 1, which makes the interior a given. It is the same object
  // that had an Opacity page in the table above, so the page goes because of the tool and not the
  // object.
  GObj* tools[1] = {interior};
  sketch->toolObjects = tools;
  sketch->givenCount = 1;
  interior->toolIndex = 0;
  EXPECT_EQ(Pages(interior), (PageList{kObject, kLabel}));
  // The array is local while the sketch lives until the fixture ends, so the pointer must be
  // cleared before this test returns.
  sketch->toolObjects = nullptr;
  sketch->givenCount = 0;
  interior->toolIndex = -1;
}

TEST_F(PropertiesCommandTest, TypingALabelTurnsTheValuePageToTheLabelAtOnce) {
  GObj* a = Point(10, 10);
  GObj* b = Point(50, 10);
  GObj* measurement = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureDistance, Genus::kMeasurement, {a, b});
  // Starts from the value alone, so the switch to the label form can be seen.
  MeasurementPartOf(measurement)->displayForm = kDisplayValueOnly;
  PropertyPageRecords* records = Build(measurement);
  ASSERT_NE(records->pages[PropertyPage::kValue], nullptr);
  // A reference into the page's field, so the checks below see what a live apply puts there.
  int32_t& choice = records->pages[PropertyPage::kValue][ValuePageField::kDisplayForm].value.integer;
  ASSERT_EQ(choice, kDisplayValueOnly);
  Type(records, u"d");
  EXPECT_EQ(PropertiesLiveApply(records), 1) << "the pages load again";
  EXPECT_EQ(choice, kDisplayLabel);
  Type(records, u"dist");
  // The label was already there and merely grew from d to dist, so the Value page has nothing new
  // to show and the answer is 0.
  EXPECT_EQ(PropertiesLiveApply(records), 0);
  EXPECT_EQ(choice, kDisplayLabel);
  // Two blanks count as an empty label, just as no text would.
  Type(records, u"  ");
  EXPECT_EQ(PropertiesLiveApply(records), 1);
  EXPECT_EQ(choice, kDisplayValueOnly) << "an emptied label takes the label form back";
}

TEST_F(PropertiesCommandTest, AnEmptiedLabelHidesTheLabelAndKeepsItsText) {
  GObj* point = Point(10, 10);
  SetGivenLabel(point, u"P", 0);
  // The label must be showing first, or the check that it is hidden would prove nothing.
  LabelOf(point)->shown = 1;
  PropertyPageRecords* records = Build(point, PropertyPage::kLabel);
  EXPECT_EQ(std::u16string(records->pages[PropertyPage::kLabel][LabelPageField::kText].value.text), u"P");
  Type(records, u"");
  // No live apply comes between the typing and OK, so it is the storing of the page that turns
  // empty text into a hidden label.
  Apply(true);
  EXPECT_EQ(IsLabelShown(point), 0);
  EXPECT_EQ(LabelOfObject(point), u"P");
}

TEST_F(PropertiesCommandTest, AnUnframedInteriorStopsAtTenPercentAndCancelPutsItBack) {
  GObj* a = Point(10, 10);
  GObj* b = Point(50, 10);
  GObj* c = Point(30, 40);
  GObj* interior = sketch_.AddInterior(1, {a, b, c});
  // This flag is what the page's frame choice stands for: while it is clear, the opacity may not
  // fall below ten percent.
  interior->styleFlags &= ~kStyleFlagZeroOpacityFloor;
  SetFillOpacity(interior, 0.5f);
  PropertyPageRecords* records = Build(interior);
  FieldDescriptor* page = records->pages[PropertyPage::kOpacity];
  ASSERT_NE(page, nullptr);
  // The page shows percent and the object keeps a fraction, so 0.5 appears as 50. One half is
  // exact in a float, so no tolerance is needed.
  EXPECT_DOUBLE_EQ(page[OpacityPageField::kPercent].value.real, 50.0);
  EXPECT_DOUBLE_EQ(OpacityPageMinimum(interior, 0), 10.0);
  // The live apply raises the 0 to 10 in the field and stores 0.1 in the object. As 0.1 is not
  // exact in a float, the two checks allow a small difference.
  page[OpacityPageField::kPercent].value.real = 0;
  PropertiesLiveApply(records);
  EXPECT_NEAR(page[OpacityPageField::kPercent].value.real, 10.0, 1e-4) << "the field shows the floor";
  EXPECT_NEAR(interior->fillOpacity, 0.1f, 1e-6);
  page[OpacityPageField::kFramed].value.integer = 1;
  // The zero is entered again because the live apply above replaced it with 10.
  page[OpacityPageField::kPercent].value.real = 0;
  PropertiesLiveApply(records);
  EXPECT_DOUBLE_EQ(OpacityPageMinimum(interior, 1), 0.0);
  EXPECT_EQ(interior->fillOpacity, 0.0f) << "a framed interior may fade away";
  // The live applies have already written an opacity of 0 and the frame into the object, so Cancel
  // has to put the old values back and not just drop the pages.
  Apply(false);
  EXPECT_EQ(interior->fillOpacity, 0.5f);
  EXPECT_EQ(interior->styleFlags & kStyleFlagZeroOpacityFloor, 0u) << "Cancel takes the frame back";
}

TEST_F(PropertiesCommandTest, ADomainAndSamplesChangedInOneRunAreOneUndoStep) {
  GObj* plot = FunctionPlot();
  // Refers to the plot's own geometry, so the checks read the current values after a run, an undo
  // or a redo.
  const PlotGeometry& g = PlotGeometryOf(plot);
  const int32_t samples = g.sampleCount;
  // If a new plot already had 200 samples, the change below could not be seen.
  ASSERT_NE(samples, 200);
  // Building the plot may have left entries in the log, so the depth is compared with this one and
  // not with 0.
  const int before = UndoDepth();
  host_.sheet = [](PropertyPageRecords* records) {
    FieldDescriptor* page = records->pages[PropertyPage::kPlot];
    page[PlotPageField::kSamples].value.integer = 200;
    // The ends are entered the wrong way round, 5 to 1, and the plot must come out with its range
    // in order, 1 to 5.
    page[PlotPageField::kDomainLow].value.real = 5;
    page[PlotPageField::kDomainHigh].value.real = 1;
    return true;
  };
  ASSERT_EQ(RunPropertiesDialog(plot, PropertyPage::kPlot, 0, nullptr), 1);
  ASSERT_EQ(g.sampleCount, 200);
  ASSERT_EQ(g.rangeStart, 1);
  ASSERT_EQ(g.rangeEnd, 5);
  EXPECT_EQ(UndoDepth(), before + 1) << "one entry for the run";
  EXPECT_EQ(UndoText(), u"&Undo Change Function Plot");
  // ApplyUndoEntry takes the step back with 1 and brings it again with 0.
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(g.sampleCount, samples);
  EXPECT_EQ(g.rangeStart, -4);
  EXPECT_EQ(g.rangeEnd, 4);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(g.sampleCount, 200);
  EXPECT_EQ(g.rangeStart, 1);
  EXPECT_EQ(g.rangeEnd, 5);

  // The domain alone: the setter's entry is named after the sheet.
  host_.sheet = [](PropertyPageRecords* records) {
    // Only the high end changes, from 5 to 7; the low end stays at 1 and the samples at 200.
    records->pages[PropertyPage::kPlot][PlotPageField::kDomainHigh].value.real = 7;
    return true;
  };
  ASSERT_EQ(RunPropertiesDialog(plot, PropertyPage::kPlot, 0, nullptr), 1);
  EXPECT_EQ(g.rangeEnd, 7);
  EXPECT_EQ(UndoText(), u"&Undo Change Function Plot");
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  // Back to 5 and not to 4: Undo takes this run alone and leaves the first run's domain and
  // samples in place.
  EXPECT_EQ(g.rangeEnd, 5);
  EXPECT_EQ(g.sampleCount, 200);
}

TEST_F(PropertiesCommandTest, ATickMarksStyleAndItsHidingInOneRunAreOneUndoStep) {
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(200, 0)});
  GObj* tick = CreateTickMark(segment, Point16{100, 0}, 0);
  ASSERT_NE(tick, nullptr);
  const int before = UndoDepth();
  // Edits two pages in one run. The sheet opens at the Marker page, but the Object page is loaded
  // as well and is stored by the same OK.
  host_.sheet = [](PropertyPageRecords* records) {
    records->pages[PropertyPage::kMarker][MarkerPageField::kTickStyle].value.integer = 3;
    // The strokes field counts from zero, so choice 2 gives the three strokes checked below, while
    // the style number is stored as entered.
    records->pages[PropertyPage::kMarker][MarkerPageField::kStrokes].value.integer = 2;
    records->pages[PropertyPage::kObject][ObjectPageField::kHidden].value.integer = 1;
    return true;
  };
  ASSERT_EQ(RunPropertiesDialog(tick, PropertyPage::kMarker, 0, nullptr), 1);
  ASSERT_EQ(TickMarkDataOf(tick).style, 3);
  ASSERT_EQ(TickMarkDataOf(tick).tickCount, 3);
  ASSERT_NE(tick->hiddenState, kShown);
  EXPECT_EQ(UndoDepth(), before + 1) << "one entry for the run";
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(TickMarkDataOf(tick).style, 0);
  EXPECT_EQ(TickMarkDataOf(tick).tickCount, 1);
  EXPECT_EQ(tick->hiddenState, kShown);
  ASSERT_EQ(ApplyUndoEntry(0), kResultOk);
  EXPECT_EQ(TickMarkDataOf(tick).style, 3);
  EXPECT_EQ(TickMarkDataOf(tick).tickCount, 3);
  EXPECT_NE(tick->hiddenState, kShown);
}

TEST_F(PropertiesCommandTest, TheLabelKeepsItsOwnStyleOrTakesTheDefaultOfItsKindOnOK) {
  GObj* named = Point(10, 10);
  SetGivenLabel(named, u"P", 0);
  GObj* unnamed = Point(60, 10);
  const uint32_t kind = GObjClassOf(unnamed->classIndex).TextKind;
  // Changes the sketch's preference for this text kind; the assertion below confirms that the
  // default style is read from there.
  sketch_.sketch()->preferences.textStyles[kind][kStyleSize] = 14;
  TextStyle defaults{};
  GetDefaultStyle(int(kind), &defaults);
  ASSERT_EQ(defaults.word[kStyleSize], 14);
  // 14 + 7 = 21, a size that cannot be mistaken for the default.
  const uint16_t other = uint16_t(defaults.word[kStyleSize] + 7);
  const struct {
    const char* what;
    GObj* object;
    int32_t level;
    uint16_t size;
  } cases[] = {
      {"a label of its own keeps its style", named, kLabelGiven, other},
      {"no label yet: the default of its kind", unnamed, kLabelPlaceholder, uint16_t(defaults.word[kStyleSize])},
  };
  for (const auto& c : cases) {
    c.object->textStyle[kStyleSize] = other;
    // Edits nothing, so a change of style comes from the OK alone.
    host_.sheet = [](PropertyPageRecords*) { return true; };
    // Both objects start at size 21 and the level decides the outcome: a given label keeps 21, a
    // placeholder goes to the default 14.
    LabelOf(c.object)->level = c.level;
    const int before = UndoDepth();
    ASSERT_EQ(RunPropertiesDialog(c.object, PropertyPage::kLabel, 0, nullptr), 1) << c.what;
    EXPECT_EQ(c.object->textStyle[kStyleSize], c.size) << c.what;
    // Just the placeholder's case changes the style, so there alone is an entry to take back.
    if (c.size != other) {
      EXPECT_EQ(UndoDepth(), before + 1) << c.what;
      ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
      EXPECT_EQ(c.object->textStyle[kStyleSize], other) << "Undo gives the style back";
    }
  }
}

TEST_F(PropertiesCommandTest, TheStatusLineSaysAClickShowsTheObjectUnderThePointer) {
  GObj* point = Point(100, 100);
  Point(200, 200);
  std::vector<std::u16string> prompts;
  // Takes the prompt after a move of the pointer and notes an empty string where there is none.
  const auto prompt = [&] {
    const char16_t* text = nullptr;
    TakeStatusPrompt(&text);
    prompts.push_back(text ? text : u"");
  };
  // The pointer is moved inside the script because the sheet counts as open just while
  // RunDialogByKind is running.
  host_.sheet = [&](PropertyPageRecords*) {
    EXPECT_EQ(TrackDropTargetAt(PackPoint(100, 100)), 1);
    prompt();
    // No object lies at this place, so the target is refused and the earlier prompt must be gone.
    EXPECT_EQ(TrackDropTargetAt(PackPoint(20, 180)), 0);
    prompt();
    return false;
  };
  RunPropertiesDialog(point, PropertyPage::kObject, 0, nullptr);
  EXPECT_EQ(prompts, (std::vector<std::u16string>{u"Click to view this object\u2019s properties", u""}));
}

}  // namespace properties_command_test
