// Functions defined by a drawing: the values are the top edge of the picture's opaque pixels read in a
// coordinate system, sampled again only when the picture or the system changed, smoothed by level, and gone
// when the picture can no longer be read.
#include "calc/data_defined_function.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <vector>

#include "calc/expression_eval.h"
#include "calc/function_property_pages.h"
#include "calc/sampled_values.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/pictures/pictures.h"
#include "model/class_part_heads.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/resource_registry.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"
#include "render/picture_image.h"
#include "tests/calc/calculation_fixture.h"

namespace vmrtest {
namespace data_defined_function_test {

constexpr QRgb kInk = 0xFF203040;
constexpr QRgb kClear = 0x00000000;

class DataDefinedFunctions : public CalculationTest {
 protected:
  DataDefinedFunctions() { previous_ = SetSharedResourceRegistry(NewResourceRegistry()); }
  ~DataDefinedFunctions() override {
    FreeSharedResources();
    SetSharedResourceRegistry(previous_);
  }
  // The objects go while the picture class that frees its own is still installed.
  void TearDown() override {
    Sketch* sketch = sketch_.sketch();
    DeselectAll();
    DiscardUndoLog();
    for (GObj* object = sketch->lastObject; object;) {
      GObj* before = object->previous;
      DestroyGObj(object, 0, 1);
      object = before;
    }
    sketch->firstObject = sketch->lastObject = nullptr;
  }

  // A w × h image, transparent above row top(column) and inked from there down.
  static uint32_t Graph(int w, int h, const std::function<int(int)>& top) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(kClear);
    for (int x = 0; x < w; ++x)
      for (int y = top(x); y < h; ++y) image.setPixel(x, y, kInk);
    return RegisterPictureImage(PictureImageFromImage(1, image), 0);
  }
  // Shows the image on the picture at its pixel size.
  static void Show(GObj* picture, int w, int h, uint32_t image) {
    PictureHead* head = PictureHeadOf(picture);
    head->pixelWidth = head->displayWidth = static_cast<int16_t>(w);
    head->pixelHeight = head->displayHeight = static_cast<int16_t>(h);
    ShowPictureImage(picture, image);
    ReleaseSharedResource(image);
  }
  // A picture with its top-left corner on a free point at (x, y), showing the graph at its pixel size.
  GObj* Drawing(double x, double y, int w, int h, const std::function<int(int)>& top) {
    GObj* picture = sketch_.Add(ObjClass::kPicture, Method::kPictureAtCorner, Genus::kPicture, {Point(x, y)});
    EXPECT_EQ(GObjClassOf(ObjClass::kPicture).InitData(picture, nullptr), 1);
    Show(picture, w, h, Graph(w, h, top));
    RecomputeGObj(picture, nullptr, 0);
    return picture;
  }
  GObj* FunctionOf(GObj* picture, GObj* system) {
    return Make("", {picture, system}, ExpressionKind::kYOfX, kShown, nullptr, Method::kDataDefinedFunction);
  }
  static SampledValueTable& Samples(GObj* function) { return CalculationPartOf(function)->samples; }
  static std::vector<double> Values(GObj* function) {
    const SampledValueTable& t = Samples(function);
    return {t.values, t.values + t.count};
  }

  PicturesScope pictures_;
  ResourceRegistry* previous_ = nullptr;
};

TEST_F(DataDefinedFunctions, TheValuesAreThePicturesTopEdgeInTheSystemAndFollowItsMoves) {
  // Inked rows 20..49 of a 100 × 50 picture at (0, 0); the system's origin at (0, 50), 10 pixels a unit.
  GObj* picture = Drawing(0, 0, 100, 50, [](int) { return 20; });
  GObj* system = CoordinateSystem(0, 50, 10, 10);
  ASSERT_DOUBLE_EQ(CoordinateSystemOf(system).unitY, 10);
  GObj* f = FunctionOf(picture, system);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->defined);
  const SampledValueTable& t = Samples(f);
  ASSERT_EQ(t.count, 100) << "one sample a pixel column";
  EXPECT_NEAR(t.start, 0, 1e-9);
  EXPECT_NEAR(t.step, 0.1, 1e-9);
  EXPECT_NEAR(t.end, 9.9, 1e-9);
  for (int i = 0; i < t.count; ++i) {
    ASSERT_TRUE(t.valid[i]) << i;
    EXPECT_NEAR(t.values[i], 2.95, 1e-9) << "the top pixels' centres, " << i;
  }
  double value = 0;
  ASSERT_EQ(EvaluateFunctionAt(f, &value, 4.321), 1);
  EXPECT_NEAR(value, 2.95, 1e-9);
  EXPECT_EQ(t.pictureStamp, picture->changeStamp);
  EXPECT_EQ(t.systemStamp, system->changeStamp);

  // Recomputing the function while neither parent changed keeps its samples: a value marked by hand stays.
  GObj* other = Point(300, 300);
  Move(other, 310, 320);
  RecomputeDependents(other);
  Samples(f).values[50] = 99;
  RecomputeGObj(f, nullptr, 0);
  EXPECT_TRUE(f->defined);
  EXPECT_EQ(t.values[50], 99) << "not sampled again";

  // The picture 10 pixels up: one recompute of what depends on its corner samples it again.
  GObj* corner = ParentObjectAt(picture, 0);
  Move(corner, 0, -10);
  RecomputeDependents(corner);
  EXPECT_EQ(t.pictureStamp, picture->changeStamp);
  ASSERT_EQ(t.count, 100);
  for (int i = 0; i < t.count; ++i) EXPECT_NEAR(t.values[i], 3.95, 1e-9) << i;
  ASSERT_EQ(EvaluateFunctionAt(f, &value, 4.321), 1);
  EXPECT_NEAR(value, 3.95, 1e-9);
}

TEST_F(DataDefinedFunctions, ASmoothingLevelRunsLevelTimesCountOver56PassesAtTheNextCompute) {
  const struct {
    int width;
    int32_t level;
    int32_t passes;
  } kCases[] = {{512, 7, 64}, {50, 1, 0}, {112, 2, 4}};
  GObj* system = CoordinateSystem(0, 50, 10, 10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    GObj* picture = Drawing(0, 0, c.width, 40, [](int x) { return 5 + (x * 7) % 11; });
    GObj* f = FunctionOf(picture, system);
    ASSERT_TRUE(f->defined);
    ASSERT_EQ(Samples(f).count, c.width);
    const std::vector<double> raw = Values(f);
    int32_t level = -1;
    ASSERT_EQ(GetSmoothingLevel(f, &level), 1);
    EXPECT_EQ(level, 0) << "no data words: no smoothing";

    ASSERT_EQ(SetSmoothingLevel(c.level, f), 1);
    EXPECT_EQ(Samples(f).pictureStamp, 0u) << "the stamps are cleared";
    EXPECT_EQ(Values(f), raw) << "nothing is sampled before the next compute";
    RecomputeGObj(f, nullptr, 0);
    ASSERT_TRUE(f->defined);
    // The same samples smoothed by hand, with one pass fewer and with the level's passes.
    std::vector<double> expected = raw, fewer = raw;
    std::vector<int32_t> valid(raw.size(), 1);
    SampledValueTable by{};
    by.capacity = by.count = c.width;
    by.valid = valid.data();
    by.values = expected.data();
    SmoothSampledValues(&by, c.passes);
    by.values = fewer.data();
    SmoothSampledValues(&by, c.passes - 1);
    EXPECT_EQ(Values(f), expected);
    if (c.passes > 0) {
      EXPECT_NE(Values(f), fewer);
    }
    ASSERT_EQ(GetSmoothingLevel(f, &level), 1);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(SetSmoothingLevel(c.level, f), 0) << "the same level again changes nothing";
    EXPECT_NE(Samples(f).pictureStamp, 0u);
  }
  GObj* typed = Make("x", {}, ExpressionKind::kYOfX);
  int32_t level = -1;
  EXPECT_EQ(GetSmoothingLevel(typed, &level), 0);
  EXPECT_EQ(SetSmoothingLevel(3, typed), 0);
  GObj* f = FunctionOf(Drawing(0, 0, 20, 20, [](int) { return 3; }), system);
  EXPECT_EQ(SetSmoothingLevel(8, f), 0);
  EXPECT_EQ(SetSmoothingLevel(-1, f), 0);
}

TEST_F(DataDefinedFunctions, APictureThatCannotBeReadLeavesTheFunctionUndefinedWithoutValues) {
  GObj* system = CoordinateSystem(0, 50, 10, 10);
  GObj* narrow = Drawing(0, 0, 1, 50, [](int) { return 10; });
  GObj* none = FunctionOf(narrow, system);
  EXPECT_FALSE(none->defined);
  double value = 0;
  EXPECT_EQ(EvaluateFunctionAt(none, &value, 0.05), 0);

  // A function that had values loses them all when its picture shows a one-column image.
  GObj* picture = Drawing(0, 0, 60, 50, [](int) { return 20; });
  GObj* f = FunctionOf(picture, system);
  ASSERT_TRUE(f->defined);
  ASSERT_EQ(EvaluateFunctionAt(f, &value, 3.0), 1);
  Show(picture, 1, 50, Graph(1, 50, [](int) { return 20; }));
  RecomputeDependents(picture);
  EXPECT_FALSE(f->defined);
  EXPECT_EQ(Samples(f).count, 0);
  for (double x : {0.0, 0.05, 3.0, 5.9}) EXPECT_EQ(InterpolateSampledValue(&Samples(f), &value, x), 0) << x;
  // Recomputed again with nothing changed, it stays undefined.
  RecomputeGObj(f, nullptr, 0);
  EXPECT_FALSE(f->defined);
  // A readable image again brings the values back.
  Show(picture, 60, 50, Graph(60, 50, [](int) { return 30; }));
  RecomputeDependents(picture);
  ASSERT_TRUE(f->defined);
  ASSERT_EQ(EvaluateFunctionAt(f, &value, 3.0), 1);
  EXPECT_NEAR(value, 1.95, 1e-9);
}

// The Function page of the Properties sheet over its field records.
class FunctionPageTest : public DataDefinedFunctions {
 protected:
  FieldDescriptor* Load(GObj* function) {
    records_.pages[PropertyPage::kFunction] = fields_;
    FunctionPageRow().Template(fields_);
    FunctionPageRow().Exchange(&records_, function, PageExchange::kLoad);
    return fields_;
  }
  void Exchange(GObj* function, int32_t direction) { FunctionPageRow().Exchange(&records_, function, direction); }
  static int32_t Level(GObj* function) {
    int32_t level = -1;
    GetSmoothingLevel(function, &level);
    return level;
  }

  PropertyPageRecords records_{};
  FieldDescriptor fields_[FunctionPageField::kCount]{};
};

TEST_F(FunctionPageTest, TheSmoothingChosenIsKeptOnOkAndTakenBackOnCancel) {
  // A step at column 50: smoothing bends the values next to it.
  GObj* picture = Drawing(0, 0, 100, 50, [](int x) { return x < 50 ? 20 : 40; });
  GObj* f = FunctionOf(picture, CoordinateSystem(0, 50, 10, 10));
  ASSERT_TRUE(f->defined);
  ASSERT_NEAR(Samples(f).values[49], 2.95, 1e-9);
  FieldDescriptor* fields = Load(f);
  EXPECT_EQ(fields[FunctionPageField::kSmoothing].value.integer, 0);
  EXPECT_TRUE(fields[FunctionPageField::kSmoothing].flags & kFieldEnabled);
  EXPECT_EQ(fields[FunctionPageField::kSmoothing].maximum, 7);

  // Smoothing 3 and OK: the level is 3 and the values were sampled and smoothed again.
  fields[FunctionPageField::kSmoothing].value.integer = 3;
  Exchange(f, PageExchange::kStore);
  EXPECT_EQ(Level(f), 3);
  EXPECT_EQ(Samples(f).pictureStamp, picture->changeStamp);
  EXPECT_LT(Samples(f).values[49], 2.9) << "smoothed";

  // The slider moved (applied live) and Cancel: the level it had.
  fields = Load(f);
  fields[FunctionPageField::kSmoothing].value.integer = 6;
  ApplyFunctionPageLive(&records_, f);
  EXPECT_EQ(Level(f), 6);
  Exchange(f, PageExchange::kRelease);
  EXPECT_EQ(Level(f), 3);
}

TEST_F(FunctionPageTest, TheNotationBoxIsTheYEqualsFormAndOkTogglesItAsOneUndoStep) {
  GObj* picture = Drawing(0, 0, 100, 50, [](int) { return 20; });
  GObj* f = FunctionOf(picture, CoordinateSystem(0, 50, 10, 10));
  const int32_t notation = CalculationPartOf(f)->notation;
  FieldDescriptor* fields = Load(f);
  EXPECT_EQ(fields[FunctionPageField::kNotation].value.integer, notation ? 0 : 1);
  fields[FunctionPageField::kNotation].value.integer = notation ? 1 : 0;
  Exchange(f, PageExchange::kStore);
  EXPECT_NE(CalculationPartOf(f)->notation, notation);
  ASSERT_EQ(ApplyUndoEntry(1), kResultOk);
  EXPECT_EQ(CalculationPartOf(f)->notation, notation);
}

}  // namespace data_defined_function_test
}  // namespace vmrtest
