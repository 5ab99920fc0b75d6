// Functions and their derivatives written as a page body and read back: a derivative keeps the name it is
// shown under (its function's label, primed once for each step) and the text of its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/expression.h"
#include "calc/expression_text.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "foundation/record_format.h"
#include "foundation/stream_handles.h"
#include "kinds/geometric_kinds.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "storage/sketch_body.h"
#include "tests/support/fake_text_port.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace function_body_test {

class FunctionBodyTest : public ::testing::Test {
 protected:
  FunctionBodyTest() { sketch_.sketch()->preferences.angleUnit = 0; }
  ~FunctionBodyTest() override {
    DropRead();
    sketch_.End();
  }

  // A function of x of the edit tokens, labelled with the next letter of the functions.
  static GObj* Function(std::initializer_list<uint16_t> tokens) {
    CalculationSpec spec{};
    EXPECT_EQ(InitExpressionRecord(ExpressionKind::kYOfX, &spec), 1);
    std::free(spec.tokens);
    spec.tokens = static_cast<uint16_t*>(std::malloc(tokens.size() * sizeof(uint16_t)));
    std::memcpy(spec.tokens, tokens.begin(), tokens.size() * sizeof(uint16_t));
    spec.count = static_cast<int32_t>(tokens.size());
    uint16_t status = 0;
    GObj* f = NewGObj(kShown, Method::kFunction, 0, &spec, 0, 1, 0, &status);
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    BuildObjectLabel(f, kLabelAutomatic, nullptr, 0, 0);
    RecomputeGObj(f, nullptr, 0);
    return f;
  }
  // The derivative Number › Define Derivative Function makes of the function alone selected.
  static GObj* Derive(GObj* function) {
    DeselectAll();
    SelectGObj(function);
    EXPECT_EQ(DefineDerivativeCommand(), kResultOk);
    GObj* made = CurrentSketch()->selectionHead;
    EXPECT_NE(made, function);
    DeselectAll();
    return made;
  }

  // The page written in the format and read back as the sketch read_, computed.
  ResultCode WriteAndRead(int32_t format) {
    ResultCode code = kResultOk;
    StreamHandle out = OpenMemoryWriteStream(256, 1, &code);
    EXPECT_EQ(code, kResultOk);
    code = WriteSketchBody(out, sketch_.sketch(), 1, 0, format);
    EXPECT_EQ(code, kResultOk) << format;
    const std::vector<uint8_t> bytes = vmrtest::TakeStreamBytes(out);
    FormatSettings settings = InitSaveFormatSettings(format);
    settings.sectionKind = kSectionPage;
    settings.sectionVersion = SectionFormatVersion(format, kSectionPage, 1);
    StreamHandle in = vmrtest::StreamOverBytes(bytes);
    code = ReadSketchBody(settings, in, nullptr, nullptr, &read_, 0);
    FreeStream(in);
    if (read_) {
      CurrentSketchScope current(read_);
      RecomputeAllObjects(0);
    }
    return code;
  }
  void DropRead() {
    if (read_) DestroySketch(read_);
    read_ = nullptr;
  }

  // What a function shows: its name, its definition as text and its displayed text.
  struct Seen {
    std::u16string label, definition;
    std::string shown;
    bool operator==(const Seen&) const = default;
  };
  static Seen SeenOf(Sketch* sketch, GObj* object) {
    CurrentSketchScope current(sketch);
    Seen seen;
    int length = 0;
    // Asked for as a window showing the name asks for it.
    const char16_t* label = GetLabelText(object, kLabelAutomatic, &length);
    seen.label.assign(label, static_cast<size_t>(length));
    char16_t text[128] = {};
    ExpressionToText(object, text, 128);
    seen.definition = text;
    if (const MfsNode* tree = TextObjectPartOf(object)->tree) {
      MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
      seen.shown.assign(static_cast<size_t>(WriteMfs(tree, nullptr, &options)), '\0');
      WriteMfs(tree, seen.shown.data(), &options);
    }
    return seen;
  }
  static std::vector<GObj*> ObjectsOf(Sketch* sketch) {
    std::vector<GObj*> objects;
    for (GObj* o = sketch->firstObject; o; o = o->next) objects.push_back(o);
    return objects;
  }

  vmrtest::FakeTextPort port_;
  TextServicesScope text_;
  GeometricKindsScope kinds_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  CaptionClassScope captions_;
  vmrtest::FixtureSketch sketch_;  // ended first, while the rows that free its objects are there
  Sketch* read_ = nullptr;
};

// A derivative is named after its function, not with the next letter of the functions: written and read,
// f' and f'' (and g', the derivative of a second function) keep their names and what they show.
TEST_F(FunctionBodyTest, DerivativesKeepTheirPrimedNamesAndTextsThroughSaveAndRead) {
  // f(x) = x^3 + x, g(x) = sin(x)
  GObj* f = Function({EditToken::kVariable, EditToken::kPower, 3, EditToken::kAdd, EditToken::kVariable});
  GObj* g = Function({EditToken::kFunction + BuiltinFunction::kSin, EditToken::kVariable, EditToken::kClose});
  ASSERT_TRUE(f && g);
  GObj* first = Derive(f);
  ASSERT_NE(first, nullptr);
  GObj* second = Derive(first);
  ASSERT_NE(second, nullptr);
  GObj* other = Derive(g);
  ASSERT_NE(other, nullptr);
  RecomputeAllObjects(0);
  const struct {
    GObj* object;
    const char16_t* label;
    const char16_t* definition;
  } kCases[] = {
      {f, u"f", u"f(x)=x^3+x"},        {g, u"g", u"g(x)=sin(x)"},       {first, u"f'", u"f'(x)=3*x^2+1"},
      {second, u"f''", u"f''(x)=6*x"}, {other, u"g'", u"g'(x)=cos(x)"},
  };
  const std::vector<GObj*> written = ObjectsOf(sketch_.sketch());
  for (const auto& c : kCases) {
    const Seen before = SeenOf(sketch_.sketch(), c.object);
    ASSERT_EQ(before.label, c.label);
    ASSERT_EQ(before.definition, c.definition);
    ASSERT_FALSE(before.shown.empty()) << before.shown;
  }
  for (int32_t format : {kSaveCurrent, kSavePreviousVersion}) {
    ASSERT_EQ(WriteAndRead(format), kResultOk) << format;
    ASSERT_NE(read_, nullptr);
    const std::vector<GObj*> read = ObjectsOf(read_);
    ASSERT_EQ(read.size(), written.size()) << format;
    for (const auto& c : kCases) {
      const size_t at = static_cast<size_t>(std::find(written.begin(), written.end(), c.object) - written.begin());
      const Seen before = SeenOf(sketch_.sketch(), c.object);
      const Seen after = SeenOf(read_, read[at]);
      EXPECT_EQ(after.label, before.label) << "format " << format;
      EXPECT_EQ(after.definition, before.definition) << "format " << format;
      EXPECT_EQ(after.shown, before.shown) << "format " << format;
    }
    DropRead();
  }
}

}  // namespace function_body_test
