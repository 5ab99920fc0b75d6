// The engine side of the object Properties sheet: which pages an object gets, the live apply between the
// Label and Value pages, the Opacity page's floor and frame, and what OK and Cancel leave in the object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/calculation_records.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "interact/commands/properties_command.h"
#include "model/genera.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/obj_class.h"
#include "model/sketch.h"
#include "tests/interact/interact_fixture.h"
#include "text/labels/labels.h"
#include "text/text_services.h"

namespace {

class PropertiesCommandTest : public vmrtest::InteractTest {
 protected:
  static std::vector<int32_t> Pages(const GObj* object) {
    std::vector<int32_t> kinds;
    for (int32_t kind = 0; kind < PropertyPage::kCount; ++kind)
      if (PropertyPageApplies(kind, object)) kinds.push_back(kind);
    return kinds;
  }
  // Records built for the object, released and freed by the test's end.
  PropertyPageRecords* Build(GObj* object, int32_t start = 0) {
    Release();
    EXPECT_TRUE(BuildPropertyPages(&records_, object, start));
    loaded_ = true;
    return &records_;
  }
  // Stores (OK) or releases (Cancel) what the pages loaded, as the sheet does when it closes.
  void Apply(bool ok) {
    ApplyPropertyPages(&records_, ok);
    loaded_ = false;
  }
  void Release() {
    if (loaded_) Apply(false);
    FreePropertyPages(&records_);
    records_ = PropertyPageRecords{};
  }
  void TearDown() override { Release(); }
  // The objects go while the text services that free their labels are still installed.
  ~PropertiesCommandTest() override { sketch_.End(); }
  static void Type(PropertyPageRecords* records, const std::u16string& text) {
    char16_t* buffer = records->pages[PropertyPage::kLabel][LabelPageField::kText].value.text;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
  }
  static std::u16string LabelOfObject(GObj* object) {
    int length = 0;
    const char16_t* text = LabelText(LabelOf(object), &length);
    return std::u16string(text ? text : u"", size_t(length));
  }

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
  GObj* tools[1] = {interior};
  sketch->toolObjects = tools;
  sketch->givenCount = 1;
  interior->toolIndex = 0;
  EXPECT_EQ(Pages(interior), (PageList{kObject, kLabel}));
  sketch->toolObjects = nullptr;
  sketch->givenCount = 0;
  interior->toolIndex = -1;
}

TEST_F(PropertiesCommandTest, TypingALabelTurnsTheValuePageToTheLabelAtOnce) {
  GObj* a = Point(10, 10);
  GObj* b = Point(50, 10);
  GObj* measurement = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureDistance, Genus::kMeasurement, {a, b});
  MeasurementPartOf(measurement)->displayForm = kDisplayValueOnly;
  PropertyPageRecords* records = Build(measurement);
  ASSERT_NE(records->pages[PropertyPage::kValue], nullptr);
  int32_t& choice = records->pages[PropertyPage::kValue][ValuePageField::kDisplayForm].value.integer;
  ASSERT_EQ(choice, kDisplayValueOnly);
  Type(records, u"d");
  EXPECT_EQ(PropertiesLiveApply(records), 1) << "the pages load again";
  EXPECT_EQ(choice, kDisplayLabel);
  Type(records, u"dist");
  EXPECT_EQ(PropertiesLiveApply(records), 0);
  EXPECT_EQ(choice, kDisplayLabel);
  Type(records, u"  ");
  EXPECT_EQ(PropertiesLiveApply(records), 1);
  EXPECT_EQ(choice, kDisplayValueOnly) << "an emptied label takes the label form back";
}

TEST_F(PropertiesCommandTest, AnEmptiedLabelHidesTheLabelAndKeepsItsText) {
  GObj* point = Point(10, 10);
  SetGivenLabel(point, u"P", 0);
  LabelOf(point)->shown = 1;
  PropertyPageRecords* records = Build(point, PropertyPage::kLabel);
  EXPECT_EQ(std::u16string(records->pages[PropertyPage::kLabel][LabelPageField::kText].value.text), u"P");
  Type(records, u"");
  Apply(true);
  EXPECT_EQ(IsLabelShown(point), 0);
  EXPECT_EQ(LabelOfObject(point), u"P");
}

TEST_F(PropertiesCommandTest, AnUnframedInteriorStopsAtTenPercentAndCancelPutsItBack) {
  GObj* a = Point(10, 10);
  GObj* b = Point(50, 10);
  GObj* c = Point(30, 40);
  GObj* interior = sketch_.AddInterior(1, {a, b, c});
  interior->styleFlags &= ~kStyleFlagZeroOpacityFloor;
  SetFillOpacity(interior, 0.5f);
  PropertyPageRecords* records = Build(interior);
  FieldDescriptor* page = records->pages[PropertyPage::kOpacity];
  ASSERT_NE(page, nullptr);
  EXPECT_DOUBLE_EQ(page[OpacityPageField::kPercent].value.real, 50.0);
  EXPECT_DOUBLE_EQ(OpacityPageMinimum(interior, 0), 10.0);
  page[OpacityPageField::kPercent].value.real = 0;
  PropertiesLiveApply(records);
  EXPECT_NEAR(page[OpacityPageField::kPercent].value.real, 10.0, 1e-4) << "the field shows the floor";
  EXPECT_NEAR(interior->fillOpacity, 0.1f, 1e-6);
  page[OpacityPageField::kFramed].value.integer = 1;
  page[OpacityPageField::kPercent].value.real = 0;
  PropertiesLiveApply(records);
  EXPECT_DOUBLE_EQ(OpacityPageMinimum(interior, 1), 0.0);
  EXPECT_EQ(interior->fillOpacity, 0.0f) << "a framed interior may fade away";
  Apply(false);
  EXPECT_EQ(interior->fillOpacity, 0.5f);
  EXPECT_EQ(interior->styleFlags & kStyleFlagZeroOpacityFloor, 0u) << "Cancel takes the frame back";
}

}  // namespace
