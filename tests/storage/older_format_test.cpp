/*
 * Builds small documents of the two oldest layouts in memory, opens them with the document reader
 * and checks the objects that come out. A builder is filled with records, File turns them into
 * bytes, Read opens these into read_, and Objects lists the page in order. Parent numbers in the
 * records count from one while Objects counts from zero, so record 4 is o[3] as long as nothing
 * was added or left out before it. An older file that opens whole gives kResultOlderFormat; saved
 * by this program and read again it gives kResultOk. Another Read destroys the document, and with
 * it the objects earlier calls returned.
 */
#include "storage/older_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_display.h"
#include "calc/measurement_object.h"
#include "calc/tables.h"
#include "foundation/host_services.h"
#include "foundation/list_heap.h"
#include "foundation/record_format.h"
#include "kinds/geometric_kinds.h"
#include "kinds/geometry/points.h"
#include "kinds/graphs/coordinate_systems.h"
#include "kinds/graphs/plots.h"
#include "model/class_table.h"
#include "model/gobj.h"
#include "model/methods.h"
#include "model/object_list.h"
#include "model/packed_real.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "motion/action_buttons.h"
#include "motion/animate_targets.h"
#include "render/render_services.h"
#include "storage/document_file.h"
#include "storage/sketch_body.h"
#include "tests/storage/older_file_builder.h"
#include "tests/storage/preferences_fixture.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/memory_streams.h"
#include "text/formatted_text_record.h"
#include "text/labels/label_placement.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_markup.h"
#include "text/mfs/paragraphs.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace older_format_test {

using vmrtest::Bytes;
using vmrtest::OlderFileBuilder;

// A font table of three faces, the second "DejaVu Sans".
class FontTableHost : public HostServices {
 public:
  // Installs itself as the host services and keeps the host it replaced, which the destructor puts
  // back. Hosts must therefore end in the reverse order of their making. Copying is ruled out
  // because a copy would put the old host back a second time.
  FontTableHost() : previous_(SetHostServices(this)) {}
  ~FontTableHost() override { SetHostServices(previous_); }
  FontTableHost(const FontTableHost&) = delete;
  FontTableHost& operator=(const FontTableHost&) = delete;
  // Positions count from zero and an empty name answers for a position outside the table. DejaVu
  // Sans stands at 2, and a text's font word is one more than the position, which gives the 3 the
  // caption test expects.
  std::u16string FontTableFace(int position) override {
    static const char16_t* const kFaces[] = {u"DejaVu Serif", u"Liberation Mono", u"DejaVu Sans"};
    return position >= 0 && position < 3 ? kFaces[position] : std::u16string();
  }

 private:
  HostServices* previous_;
};

class OlderFormatTest : public vmrtest::PreferencesTest {
 protected:
  // A destructor's body runs before its members are destroyed, so the document goes while the
  // class and service scopes below are still in place.
  ~OlderFormatTest() override { DestroySketchDocument(read_); }

  // Opens the bytes as a document in place of the one held before and returns the reader's code.
  // read_ is set to null between the two, so that after a refusal it cannot point at the destroyed
  // document. The text the reader may hand back is not looked at, but it belongs to the caller and
  // is freed here.
  ResultCode Read(const Bytes& bytes) {
    DestroySketchDocument(read_);
    read_ = nullptr;
    StreamHandle stream = vmrtest::StreamOverBytes(bytes);
    char16_t* text = nullptr;
    ResultCode code = OpenDocumentFromStream(stream, &read_, &copy_, nullptr, 0, &text);
    std::free(text);
    FreeStream(stream);
    return code;
  }

  // Gives an empty list both when no document is open and when it does not have exactly one page.
  // An empty result therefore does not tell a refused file from an empty page; the code from Read
  // does.
  std::vector<GObj*> Objects() const {
    std::vector<GObj*> out;
    if (!read_ || DocumentPageCount(read_) != 1) return out;
    for (GObj* o = DocumentPage(read_, 0)->firstObject; o; o = o->next) out.push_back(o);
    return out;
  }

  // The object must be a calculation, as its part is read without a check. The tokens are copied,
  // so the result outlives the next Read.
  static std::vector<uint16_t> EditTokens(GObj* calculation) {
    const EditTokenList& edit = CalculationPartOf(calculation)->edit;
    return std::vector<uint16_t>(edit.tokens, edit.tokens + edit.count);
  }

  // An object without a label text gives an empty string, which lets tests compare labelled and
  // unlabelled objects in the same way.
  static std::u16string Label(GObj* object) {
    const char16_t* text = GetLabelText(object, 7, nullptr);
    return text ? std::u16string(text) : std::u16string();
  }

  // Members are made in this order and destroyed in the reverse one, so the font table host is in
  // place before the scopes below it start and until they have ended.
  FontTableHost host_;
  RenderServicesScope render_;
  GeometricKindsScope kinds_;
  TextServicesScope text_;
  FormattedTextScope formatted_;
  CaptionClassScope captions_;
  MeasurementKindsScope measurements_;
  CalculationObjectsScope calculations_;
  TablesScope tables_;
  ActionButtonsScope buttons_;
  SketchDocument* read_ = nullptr;
  int copy_ = 0;
};

// A calculation over no parents whose stored tokens are given.
OlderFileBuilder Calculation(bool tagged, const std::vector<int16_t>& tokens) {
  // A file made from this holds one record, yet callers pass 2 to File: the count includes the end
  // mark. The same holds for the other files here, whose count is one more than the objects
  // pushed.
  OlderFileBuilder b(tagged);
  OlderFileBuilder::Object calc{0, 0, 14, {}, b.ValueBody(12, "", "", tokens)};
  calc.noPrefix = 1;
  b.objects.push_back(calc);
  return b;
}

TEST(OlderCalculationTokens, BecomeEditTokens) {
  const float big = 1.5e20f;
  // The float is cut into its two 16-bit halves by value, not by memory order, so the table below
  // can give them in either order whatever machine runs the test.
  uint32_t bits;
  std::memcpy(&bits, &big, 4);
  const auto high = static_cast<uint16_t>(bits >> 16), low = static_cast<uint16_t>(bits & 0xFFFF);
  // Stored codes are negative numbers kept in unsigned words: -5 becomes 0xFFFB.
  const auto code = [](int16_t c) { return static_cast<uint16_t>(c); };
  struct Case {
    const char* what;
    std::vector<uint16_t> stored;
    OlderTokenUnits units;
    ResultCode result;
    std::vector<uint16_t> expected;
  };
  // A plain number becomes its digits, 120 giving 1, 2, 0. An inline number is printed first:
  // 1.5e20 becomes (1.5*10^20), with 11 and 12 the parentheses, 10 the point, 4098 the product and
  // 4100 the power. An inline angle is stored in radians, so 0x3F80 0000, which is 1.0, comes out
  // in degrees as 57.29578. In these cases a unit token is 256 plus the angle unit or 512 plus the
  // distance unit, as in 257 for degrees and 514 for inches.
  const Case cases[] = {
      {"a number, a negation, a number", {5, code(-5), 3}, {false, 1, 1}, kResultOk, {5, 4101, 3}},
      {"several digits and a zero", {120, code(-3), 0}, {false, 1, 1}, kResultOk, {1, 2, 0, 4098, 0}},
      {"an inline number with an exponent",
       {code(-24), low, high},
       {false, 1, 1},
       kResultOk,
       {11, 1, 10, 5, 4098, 1, 0, 4100, 2, 0, 12}},
      {"the same, big-endian",
       {code(-24), high, low},
       {true, 1, 1},
       kResultOk,
       {11, 1, 10, 5, 4098, 1, 0, 4100, 2, 0, 12}},
      {"an inline angle in degrees", {code(-25), 0x3F80, 0}, {true, 1, 1}, kResultOk, {5, 7, 10, 2, 9, 5, 7, 8, 257}},
      {"an inline distance of 72 pixels in inches", {code(-26), 0x4290, 0}, {true, 1, 2}, kResultOk, {1, 514}},
      {"pi in centimetres", {code(-28), code(-8), 1}, {false, 1, 1}, kResultOk, {13, 513}},
      {"e in radians", {code(-28), code(-11), 130}, {false, 0, 1}, kResultOk, {14, 256}},
      {"functions and references", {code(-200), code(-101), code(-10)}, {false, 1, 1}, kResultOk, {8192, 0x6000, 12}},
      {"an inline number cut short", {5, code(-3), code(-24), 1}, {false, 1, 1}, kResultDocumentDamaged, {}},
      {"a unit cut short", {code(-28), code(-8)}, {false, 1, 1}, kResultDocumentDamaged, {}},
      {"an inline number that is no number", {code(-24), 0, 0x7F80}, {false, 1, 1}, kResultUnrecognisedObject, {}},
      {"an unknown code", {code(-77)}, {false, 1, 1}, kResultUnrecognisedObject, {}},
      {"a reference past the parents", {code(-102)}, {false, 1, 1}, kResultUnrecognisedObject, {}},
      {"a reference to a missing parent", {code(-100)}, {false, 1, 1}, kResultUnrecognisedObject, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> out;
    // The list {-1, 0} places the two stored parents: the first is missing and the second is now
    // number 0. So -101 becomes 0x6000, while -100 meets the missing one and -102 points past the
    // list; both of these are refused.
    EXPECT_EQ(ConvertOlderCalculationTokens(c.stored, c.units, {-1, 0}, &out), c.result) << c.what;
    // After a refusal nothing is asked of the tokens written so far.
    if (c.result == kResultOk) {
      EXPECT_EQ(out, c.expected) << c.what;
    }
  }
}

// The same conversions as above, this time carried through a whole file, so the record, the value
// body and the byte order of both layouts take part.
TEST_F(OlderFormatTest, CalculationsReadTheirTokens) {
  struct Case {
    const char* what;
    std::vector<int16_t> stored;
    float inlined;  // appended as an inline number after the stored tokens when not 0
    std::vector<uint16_t> expected;
  };
  const Case cases[] = {
      {"a product", {120, -3, 7}, 0, {1, 2, 0, 4098, 7}},
      {"a negative number", {2, -3, -5, 3}, 0, {2, 4098, 4101, 3}},
      {"an inline number with an exponent", {-24}, 1.5e20f, {11, 1, 10, 5, 4098, 1, 0, 4100, 2, 0, 12}},
      {"pi in parentheses", {-9, -8, -10}, 0, {11, 13, 12}},
  };
  for (bool tagged : {true, false}) {
    for (const Case& c : cases) {
      OlderFileBuilder b(tagged);
      std::vector<int16_t> tokens = c.stored;
      if (c.inlined != 0) {
        // The order of the two words depends on the layout, low word first in tagged files and
        // high word first in untagged ones. That is why they are added here and not written into
        // the table.
        const std::vector<int16_t> words = b.FloatTokens(c.inlined);
        tokens.insert(tokens.end(), words.begin(), words.end());
      }
      ASSERT_EQ(Read(Calculation(tagged, tokens).File(2)), kResultOlderFormat) << c.what << " tagged " << tagged;
      const std::vector<GObj*> o = Objects();
      ASSERT_EQ(o.size(), 1u) << c.what;
      EXPECT_EQ(o[0]->classIndex, ObjClass::kCalculation);
      EXPECT_EQ(EditTokens(o[0]), c.expected) << c.what << " tagged " << tagged;
    }
  }
}

TEST_F(OlderFormatTest, InlineNumbersPrintWithAPointUnderAnyLocale) {
  // Copied into a string because setlocale returns a pointer into storage that a later call may
  // overwrite.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no comma-decimal locale installed";
  OlderFileBuilder b(true);
  std::vector<int16_t> tokens = {-24};
  const std::vector<int16_t> words = b.FloatTokens(2.5f);
  tokens.insert(tokens.end(), words.begin(), words.end());
  const ResultCode code = Read(Calculation(true, tokens).File(2));
  // The locale is put back before the checks: a failing ASSERT returns at once and would leave the
  // comma locale to the tests that follow.
  std::setlocale(LC_NUMERIC, before.c_str());
  ASSERT_EQ(code, kResultOlderFormat);
  // The digits 2 and 5 with token 10, the point, between them. A number printed through the C
  // locale settings would have a comma in that place.
  EXPECT_EQ(EditTokens(Objects().at(0)), (std::vector<uint16_t>{2, 10, 5}));
}

// Two kinds of refusal are kept apart. Tokens that stop in the middle of an inline number mean a
// damaged file; tokens that are all there but have no meaning, such as infinity, a parent the
// object lacks or a product without its second factor, mean an object that is not recognised.
TEST_F(OlderFormatTest, DamagedOrUnreadableTokensAreRefused) {
  struct Case {
    const char* what;
    std::vector<int16_t> tokens;
    ResultCode expected;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    std::vector<int16_t> notANumber = {-24};
    for (int16_t w : b.FloatTokens(infinity)) notANumber.push_back(w);
    const Case cases[] = {
        {"the tokens end inside an inline number", {5, -3, -24, 1}, kResultDocumentDamaged},
        {"an inline number that is no number", notANumber, kResultUnrecognisedObject},
        {"a reference to a parent it does not have", {-100}, kResultUnrecognisedObject},
        {"an expression the calculator cannot read", {5, -3}, kResultUnrecognisedObject},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(Read(Calculation(tagged, c.tokens).File(2)), c.expected) << c.what << " tagged " << tagged;
      // For codes below 20 no object may come out. Objects is also empty when nothing was opened,
      // so a refused document and an opened one without the calculation both pass.
      if (c.expected < 20) {
        EXPECT_TRUE(Objects().empty()) << c.what;
      }
    }
  }
}

// Points A (0, 0) and B (30, 40) are 50 pixels apart, which gives the measured value. The label is
// the stored prefix without its closing equals sign: "Length AB = " becomes "Length AB". The
// prefix can be switched off in two places, the flag in the value body (bare) and the one in the
// record (unprefixed), and either is enough.
TEST_F(OlderFormatTest, MeasurementsTakeTheirKindPrefixAndNotice) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0), 0, 0, 0, 0, "A"});
    b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40), 0, 0, 0, 0, "B"});
    OlderFileBuilder::Object distance{0, 0, 14, {1, 2}, b.ValueBody(1, "Length AB = ")};
    distance.rect = {10, 20, 90, 40};
    b.objects.push_back(distance);
    OlderFileBuilder::Object bare{0, 0, 14, {1, 2}, b.ValueBody(1, "Length AB = ", "", {}, 1)};
    b.objects.push_back(bare);
    OlderFileBuilder::Object unprefixed{0, 0, 14, {1, 2}, b.ValueBody(1, "Length AB = ")};
    unprefixed.noPrefix = 1;
    b.objects.push_back(unprefixed);
    OlderFileBuilder::Object free{0, 0, 14, {}, b.ValueBody(1, "Length = ")};
    b.objects.push_back(free);
    // One object that cannot be made does not stop the rest: the code reports it, and the other
    // five still open. The missing one comes last, so the indices of those before it do not shift.
    ASSERT_EQ(Read(b.File(7)), kResultUnrecognisedObject) << "a measurement without parents is left out";
    std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(o[2]->classIndex, ObjClass::kMeasurement);
    EXPECT_EQ(o[2]->constraintIndex, Method::kMeasureDistance);
    {
      CurrentSketchScope page(DocumentPage(read_, 0));
      EXPECT_EQ(ListElementAt(o[2]->parents, 0), o[1]->handle) << "distance kind 1 takes its parents reversed";
      EXPECT_EQ(ListElementAt(o[2]->parents, 1), o[0]->handle);
    }
    EXPECT_EQ(MeasurementPartOf(o[2])->displayForm, kDisplayLabel);
    EXPECT_EQ(Label(o[2]), u"Length AB");
    EXPECT_DOUBLE_EQ(MeasurementPartOf(o[2])->value, 50 / DistanceUnitPixelLength(1)) << "centimetres";
    for (int i : {3, 4}) {
      EXPECT_NE(MeasurementPartOf(o[i])->displayForm, kDisplayLabel) << i;
      EXPECT_EQ(Label(o[i]), u"") << i;
    }

    OlderFileBuilder noticed(tagged);
    // The points can be taken over as they are because both builders have the same layout; a body
    // made for the other layout would have its bytes in the wrong order.
    noticed.objects = {b.objects[0], b.objects[1]};
    noticed.objects.push_back({0, 0, 14, {1, 2}, noticed.ValueBody(1, "d = ", "x")});
    // The one difference from the distance above is the third text, "x", which is not empty. The
    // measurement is still made, but the reader gives notice and marks the document as a copy.
    EXPECT_EQ(Read(noticed.File(4)), kResultRecordLong);
    EXPECT_EQ(copy_, 1) << "the document opens as a copy";
    EXPECT_EQ(Objects().size(), 3u);
  }
}

TEST_F(OlderFormatTest, CaptionsWrapTakeTheirFaceAndStandOnTheirRectangle) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    OlderFileBuilder::Object caption{0, 0, 15, {}, b.CaptionBody("ab")};
    // Left, top, right, bottom. The width 220 - 100 = 120 becomes the wrapping width, and the
    // middle, (160, 65), is where the laid-out text has to stand whatever its own height.
    caption.rect = {100, 50, 220, 80};
    caption.face = 2;
    caption.labelSize = 12;
    b.objects.push_back(caption);
    b.faces = {{1, "Liberation Mono"}, {2, "DejaVu Sans"}};
    ASSERT_EQ(Read(b.File(2)), kResultOlderFormat) << "tagged " << tagged;
    std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 1u);
    ASSERT_EQ(o[0]->classIndex, ObjClass::kCaption);
    const TextObjectPart* part = TextObjectPartOf(o[0]);
    EXPECT_EQ(ParagraphWrapWidth(part->tree), 120);
    // The stored face 2 is a number of the file's own font table. The reader goes from it to the
    // name DejaVu Sans and from the name to the host's position 2. Untagged files are built
    // without such a table, so their text gets font 1.
    EXPECT_EQ(part->format.word[kStyleFont], tagged ? 3 : 1) << "the font table's place of DejaVu Sans, plus one";
    // In tagged files the size grows by a third, 12 to 16. That is the same ratio as the 96 and 72
    // pixels an inch takes in the two layouts in the transformation test.
    EXPECT_EQ(part->format.word[kStyleSize], tagged ? 16 : 12);
    const Rect16& box = o[0]->bounds;
    EXPECT_NEAR((box.left + box.right) / 2.0, 160, 1) << "tagged " << tagged;
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 65, 1) << "tagged " << tagged;
  }

  // A tail cut inside the font table leaves every text in the default face with no other style.
  OlderFileBuilder b(true);
  OlderFileBuilder::Object caption{0, 0, 15, {}, b.CaptionBody("ab")};
  caption.face = 2;
  caption.labelSize = 12;
  b.objects.push_back(caption);
  b.faces = {{2, "DejaVu Sans"}};
  Bytes cut = b.File(2);
  // The table is one entry of 34 bytes, so 24 of them remain while the stated length still says
  // 34. All objects come before it, which is why the document opens; the size is lost along with
  // the face, as the zero below shows.
  cut.resize(cut.size() - 10);
  ASSERT_EQ(Read(cut), kResultOlderFormat);
  const TextObjectPart* part = TextObjectPartOf(Objects().at(0));
  EXPECT_EQ(part->format.word[kStyleFont], 1);
  EXPECT_EQ(part->format.word[kStyleSize], 0);
}

// Records 1 and 2 are points at (0, 0) and (100, 0); the others turn, dilate and move the second.
// Parents are listed with the moved point first, then the centre, then the value, if there is one.
TEST_F(OlderFormatTest, TransformationsByStoredAndMeasuredNumbers) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0)});
    b.objects.push_back({1, 0, 3, {}, b.PointBody(100, 0)});
    OlderFileBuilder::Object rotated{1, 14, 3, {2, 1}, b.PointBody(0, 0)};
    rotated.x = static_cast<float>(std::numbers::pi / 2);
    b.objects.push_back(rotated);
    // A calculation of value 2 and the dilation of point 2 about point 1 by it.
    b.objects.push_back({0, 0, 14, {}, b.ValueBody(12, "", "", {2}, 1)});
    b.objects.push_back({1, 38, 3, {2, 1, 4}, b.PointBody(0, 0)});
    OlderFileBuilder::Object moved{1, 13, 3, {2}, b.PointBody(0, 0)};
    moved.x = tagged ? 96 : 72;  // an inch across
    moved.y = 0;
    b.objects.push_back(moved);
    ASSERT_EQ(Read(b.File(7)), kResultOlderFormat) << "tagged " << tagged;
    std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 6u);
    EXPECT_EQ(o[2]->constraintIndex, Method::kRotateByStoredAngle);
    const PointD turned = PointGeometryOf(o[2]).position;
    // The distance from the centre and x are checked, but not the sign of y, so the test does not
    // settle which way the turn goes. The tolerance is wider than below because the angle was
    // stored as a float.
    EXPECT_NEAR(std::hypot(turned.x, turned.y), 100, 1e-4);
    EXPECT_NEAR(turned.x, 0, 1e-4) << "a quarter turn";
    EXPECT_EQ(o[4]->constraintIndex, Method::kDilateByValue);
    // The point at 100 dilated about the origin by the calculation's value 2 lands at 200.
    EXPECT_NEAR(PointGeometryOf(o[4]).position.x, 200, 1e-6);
    EXPECT_NEAR(PointGeometryOf(o[4]).position.y, 0, 1e-6);
    EXPECT_EQ(o[5]->constraintIndex, Method::kTranslateByStoredOffsets);
    // The offset was written in the file's own pixels, 96 or 72 to the inch. In both cases it must
    // arrive as one inch in this program's pixels, added to the starting 100.
    EXPECT_NEAR(PointGeometryOf(o[5]).position.x, 100 + DistanceUnitPixelLength(2), 1e-6);
  }
}

TEST_F(OlderFormatTest, BothLayoutsReadToTheSameObjects) {
  // Builds the same six records in the given layout and sums up what was read as text: class,
  // method and position, with the tokens of calculations. Text is needed because the second call
  // destroys the objects of the first. Positions are rounded to a thousandth of a pixel so that
  // tiny differences in arithmetic do not count. EXPECT is used for the code because an ASSERT
  // cannot stand in a function that returns a value.
  auto describe = [&](bool tagged) {
    OlderFileBuilder b(tagged);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0), 0, 0, 0, 0, "A"});
    b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40), 0, 0, 0, 0, "B"});
    OlderFileBuilder::Object rotated{1, 14, 3, {2, 1}, b.PointBody(0, 0)};
    rotated.x = 0.5f;
    b.objects.push_back(rotated);
    b.objects.push_back({0, 0, 14, {1, 2}, b.ValueBody(1, "AB = ")});
    b.objects.push_back({0, 0, 14, {4}, b.ValueBody(12, "", "", {-100, -3, 2}, 1)});
    b.objects.push_back({1, 38, 3, {2, 1, 5}, b.PointBody(0, 0)});
    EXPECT_EQ(Read(b.File(7)), kResultOlderFormat);
    std::string dump;
    for (GObj* o : Objects()) {
      const PointD p = o->classIndex == ObjClass::kPoint ? PointGeometryOf(o).position : PointD{};
      dump += std::to_string(o->classIndex) + "/" + std::to_string(ToU32(o->constraintIndex)) + " " +
              std::to_string(std::lround(p.x * 1000)) + "," + std::to_string(std::lround(p.y * 1000)) + ";";
      if (o->classIndex == ObjClass::kCalculation)
        for (uint16_t t : EditTokens(o)) dump += std::to_string(t) + " ";
    }
    return dump;
  };
  EXPECT_EQ(describe(true), describe(false));
}

// The file has a point, a caption, a measurement and a calculation with an inline number, so that
// cuts fall in records, texts, token lists and parent lists, and for tagged files in the font
// table.
TEST_F(OlderFormatTest, ACutFileGivesACodeAtEveryByte) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0)});
    b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40)});
    b.objects.push_back({0, 0, 15, {}, b.CaptionBody("text")});
    b.objects.push_back({0, 0, 14, {1, 2}, b.ValueBody(1, "AB = ")});
    std::vector<int16_t> tokens = {-100, -3, -24};
    for (int16_t w : b.FloatTokens(2.5f)) tokens.push_back(w);
    b.objects.push_back({0, 0, 14, {4}, b.ValueBody(12, "", "", tokens, 1)});
    b.faces = {{1, "DejaVu Sans"}};
    const Bytes whole = b.File(6);
    ASSERT_EQ(Read(whole), kResultOlderFormat);
    ASSERT_EQ(Objects().size(), 5u);
    // Cuts from the empty file to one byte short of the whole. Which code comes back depends on
    // where the cut falls, so a set of them is accepted. kResultOlderFormat belongs to it because
    // a file cut in its tail can still open with its objects, as the caption test shows.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const ResultCode code = Read(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_TRUE(code == kResultDocumentDamaged || code == kResultOtherVersion || code == kResultNotDocument ||
                  code == kResultOlderFormat || (code > 0 && code < 20))
          << "tagged " << tagged << " cut at " << cut << " gives " << code;
    }
  }
}

// A cell's text as plain text; "-" for an empty cell.
std::string CellText(GObj* table, int32_t row, int32_t column) {
  const MfsNode* text = TableCellAt(table, row, column).text;
  if (!text) return "-";
  MfsWriteOptions options{nullptr, nullptr, kMfsWritePlainText, kEncodingUtf16};
  // WriteMfs is called twice: without a buffer it gives the length, which sizes the string, and
  // then it fills it. Both calls must have the same options or the length would not fit.
  std::string out(static_cast<size_t>(WriteMfs(text, nullptr, &options)), '\0');
  WriteMfs(text, out.data(), &options);
  return out;
}

// The table record has the measurement as its parent and stores one column, number 1, with two
// rows, 1.5 and -4.0. The stored values must appear even though the distance itself is 50 pixels:
// they are entries, not live readings.
TEST_F(OlderFormatTest, ATableOpensWithItsStoredValuesAtItsCorner) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0), 0, 0, 0, 0, "A"});
    b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40), 0, 0, 0, 0, "B"});
    b.objects.push_back({0, 0, 14, {1, 2}, b.ValueBody(1, "AB = ")});
    OlderFileBuilder::Object table{4, 27, 0, {3}, b.TableBody({1}, {{1.5f}, {-4.0f}})};
    table.rect = {120, 80, 200, 140};
    b.objects.push_back(table);
    ASSERT_EQ(Read(b.File(4)), kResultOlderFormat) << "tagged " << tagged;
    const std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 4u) << "tagged " << tagged;
    GObj* read = o[3];
    ASSERT_EQ(read->classIndex, ObjClass::kTable);
    EXPECT_EQ(read->constraintIndex, Method::kTable);
    EXPECT_EQ(IsDataTable(read), 1);
    const TablePart& t = *TablePartOf(read);
    // The stored rows stand at rows 2 and 3 and the only column at 1, so both counts, 4 and 2, are
    // one past the last index used.
    ASSERT_EQ(t.rows, 4) << "a header row and the two stored rows";
    ASSERT_EQ(t.columns, 2);
    EXPECT_EQ(t.tracking, 0) << "stored rows in order are entries, none of them live";
    EXPECT_EQ(CellText(read, 2, 1), "1.5");
    EXPECT_EQ(CellText(read, 3, 1), "-4.0");
    EXPECT_EQ(read->bounds.left, 120);
    EXPECT_EQ(read->bounds.top, 80);
    EXPECT_GT(read->bounds.right, 120) << "the stored texts give the table its size";
    EXPECT_GT(read->bounds.bottom, 80);
  }
}

TEST_F(OlderFormatTest, ATableWhoseBlocksCannotBeUnderstoodStartsWithTheCurrentValue) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0)});
    b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40)});
    b.objects.push_back({0, 0, 14, {1, 2}, b.ValueBody(1, "AB = ")});
    // Two columns stored for a table of one parent, and a column index past the count.
    b.objects.push_back({4, 27, 0, {3}, b.TableBody({1, 2}, {{1.5f, 2.0f}})});
    b.objects.push_back({4, 27, 0, {3}, b.TableBody({3}, {{1.5f}})});
    // Stored values that make no sense do not cost the table: it is made from its parent and the
    // code is the usual one for an older file, with no word of the lost rows.
    ASSERT_EQ(Read(b.File(5)), kResultOlderFormat) << "tagged " << tagged;
    const std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 5u) << "tagged " << tagged;
    for (GObj* read : {o[3], o[4]}) {
      ASSERT_EQ(read->classIndex, ObjClass::kTable);
      // One row fewer than in the test before, because a single live row at 2 takes the place of
      // the two stored ones. Tracking is 1 here and 0 there, which is how the two outcomes are
      // told apart.
      EXPECT_EQ(TablePartOf(read)->rows, 3) << "a header row and the live row";
      EXPECT_EQ(TablePartOf(read)->tracking, 1);
      EXPECT_NE(CellText(read, 2, 1), "-") << "the live row shows the distance";
    }
  }
}

// Both points store the offset (4, -3) in their bodies, but the flag in the record is set for P
// alone.
TEST_F(OlderFormatTest, LabelOffsetsApplyWhenTheRecordSaysSo) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder b(tagged);
    OlderFileBuilder::Object offset{1, 0, 3, {}, b.PointBody(10, 10, 4, -3), 0, 0, 0, 0, "P"};
    offset.labelOffsetFlag = 1;
    b.objects.push_back(offset);
    b.objects.push_back({1, 0, 3, {}, b.PointBody(50, 10, 4, -3), 0, 0, 0, 0, "Q"});
    ASSERT_EQ(Read(b.File(3)), kResultOlderFormat) << "tagged " << tagged;
    const std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0]->labelOffsetX, 4) << "tagged " << tagged;
    EXPECT_EQ(o[0]->labelOffsetY, -3) << "tagged " << tagged;
    // Checked as a pair: the program's own offset may happen to agree with the stored one in x or
    // in y.
    EXPECT_FALSE(o[1]->labelOffsetX == 4 && o[1]->labelOffsetY == -3) << "without the flag the offset is the program's";
  }
}

// A circle's body gives its label's direction (x, y): the label stands along the circle at the angle of
// (x, -y) and off it by sixteen pixels across and ten down per unit, as far as a label may stand off.
TEST_F(OlderFormatTest, ACircleLabelKeepsItsPlaceAlongTheCircle) {
  // Screen y grows downwards and angles are counted the other way, hence the -y. The direction (0,
  // 1), straight down, gives the angle of (0, -1), three quarters of a turn or 1.5 pi; (0.5, 0.5)
  // gives an eighth short of a full turn, 1.75 pi. Negative angles are not used: the results lie
  // between 0 and 2 pi.
  struct Case {
    float x, y;
    double angle;
  } cases[] = {{0, 1, 1.5 * std::numbers::pi},
               {1, 0, 0},
               {-1, 0, std::numbers::pi},
               {0.5f, 0.5f, 1.75 * std::numbers::pi},
               {0, -1, 0.5 * std::numbers::pi}};
  for (bool tagged : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "tagged " << tagged << " direction " << c.x << ", " << c.y);
      OlderFileBuilder b(tagged);
      b.objects.push_back({1, 0, 3, {}, b.PointBody(200, 200), 0, 0, 0, 0, "O"});
      b.objects.push_back({1, 0, 3, {}, b.PointBody(250, 200), 0, 0, 0, 0, "U"});
      OlderFileBuilder::Object circle{3, 8, 24, {1, 2}, b.CircleBody(c.x, c.y), 0, 0, 0, 0, "c"};
      circle.labelOffsetFlag = 1;
      b.objects.push_back(circle);
      ASSERT_EQ(Read(b.File(4)), kResultOlderFormat);
      const std::vector<GObj*> o = Objects();
      ASSERT_EQ(o.size(), 3u);
      EXPECT_NEAR(LabelOf(o[2])->anchor, c.angle, 1e-6);
      // The offset is checked for one direction: 0 * 16 across and 1 * 10 down, the second cut to
      // kLabelReachY if that is smaller.
      if (c.x == 0 && c.y == 1) {
        EXPECT_EQ(o[2]->labelOffsetX, 0);
        EXPECT_EQ(o[2]->labelOffsetY, std::min(10, kLabelReachY)) << "ten down, as far as the label may stand off";
      }
    }
  }
}

// Two lengths can disagree with the text. In the tagged file the body's own length is too short
// for the six characters the text claims; in the untagged one, which has no body length, the text
// claims more than the file still holds.
TEST_F(OlderFormatTest, ATextLongerThanItsBodyIsDamage) {
  OlderFileBuilder b(true);
  Bytes body = b.CaptionBody("abcdef");
  body[0] = 12 + 2 + 3;  // the body's length leaves room for three of the six bytes
  b.objects.push_back({0, 0, 15, {}, body});
  EXPECT_EQ(Read(b.File(2)), kResultDocumentDamaged);
  OlderFileBuilder untagged(false);
  Bytes cut = untagged.CaptionBody("abcdef");
  cut[5] = 200;  // a text running past the file
  untagged.objects.push_back({0, 0, 15, {}, cut});
  // There is no end mark here, so the count is 1 and the file stops right after the six
  // characters, far short of the 200 claimed.
  EXPECT_EQ(Read(untagged.File(1, 11, false)), kResultDocumentDamaged);
}

TEST_F(OlderFormatTest, ACoordinateSystemOpensWithItsAxesGridAndPlottedPoints) {
  for (bool tagged : {true, false}) {
    for (uint8_t shape : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "tagged " << tagged << " grid shape " << int(shape));
      OlderFileBuilder b = vmrtest::CoordinateSystemFile(tagged);
      b.gridShape = shape;
      ASSERT_EQ(Read(b.File(8)), kResultOlderFormat);
      CurrentSketchScope page(DocumentPage(read_, 0));
      GObj* system = nullptr;
      GObj* plotted = nullptr;
      std::vector<GObj*> axes;
      // The objects are found by class and method rather than by index, so the test does not
      // depend on where the reader puts the axes relative to their system.
      for (GObj* o : Objects()) {
        if (o->classIndex == ObjClass::kCoordinateSystem) system = o;
        if (o->classIndex == ObjClass::kAxis) axes.push_back(o);
        if (o->constraintIndex == Method::kPlottedPoint) plotted = o;
      }
      ASSERT_NE(system, nullptr);
      ASSERT_EQ(axes.size(), 2u);
      ASSERT_NE(ParentObjectAt(system, 0), nullptr);
      ASSERT_NE(ParentObjectAt(system, 1), nullptr);
      EXPECT_EQ(ParentObjectAt(system, 0)->constraintIndex, Method::kAxisOfUnitCircle);
      EXPECT_EQ(CoordinateSystemOf(system).gridForm, shape ? kGridPolar : kGridSquare);
      EXPECT_EQ(system->hiddenState, kShown);
      // The label positions: (0.9 - 0.5) * 2 + 0.5 along the first axis, (0.9 - 0.5) * -2 + 0.5 along the second.
      EXPECT_NEAR(LabelOf(ParentObjectAt(system, 0))->anchor, 1.3, 1e-9);
      EXPECT_NEAR(LabelOf(ParentObjectAt(system, 1))->anchor, -0.3, 1e-9);
      ASSERT_NE(plotted, nullptr);
      ASSERT_TRUE(plotted->defined);
      // Two units of 50 pixels right of O and three up.
      const PointD at = PointGeometryOf(plotted).position;
      // O is at (200, 200) and the circle through U (250, 200) makes the unit 50. The stored (2,
      // 3) therefore lands at 200 + 2 * 50 = 300 and 200 - 3 * 50 = 50; the minus is there because
      // screen y grows downwards.
      EXPECT_NEAR(at.x, 300, 1e-6);
      EXPECT_NEAR(at.y, 50, 1e-6);
      EXPECT_EQ(Label(plotted), u"P");
    }
  }
}

// Covers the records whose meaning has to be rebuilt from several objects. A line at a coordinate
// value becomes a line through two hidden points, and a calculation that uses one coordinate of a
// point gets a hidden measurement of that coordinate. The result is then saved and read again to
// show that the added objects survive.
TEST_F(OlderFormatTest, LinesAtACoordinateValueAndCoordinatesInCalculations) {
  for (bool tagged : {true, false}) {
    SCOPED_TRACE(testing::Message() << "tagged " << tagged);
    OlderFileBuilder b = vmrtest::CoordinateSystemFile(tagged);
    OlderFileBuilder::Object two{0, 0, 14, {}, b.ValueBody(12, "", "", {2})};
    two.noPrefix = 1;
    b.objects.push_back(two);                                         // 8: the value 2
    b.objects.push_back({2, 57, 8, {8, 4}, b.StraightBody(0)});       // 9: the line x = 2
    b.objects.push_back({0, 0, 30, {7, 4}, b.ValueBody(16, "P: ")});  // 10: the coordinates of P
    b.objects.push_back({0, 0, 14, {10}, b.ValueBody(12, "", "", {-301, -100, -1, -301, -100}, 1)});  // 11
    b.objects.push_back({2, 58, 8, {8, 4}, b.StraightBody(0)});                                       // 12: y = 2
    ASSERT_EQ(Read(b.File(13)), kResultOlderFormat);
    CurrentSketchScope page(DocumentPage(read_, 0));
    std::vector<GObj*> lines;
    GObj* sum = nullptr;
    GObj* coordinates = nullptr;
    GObj* system = nullptr;
    GObj* valueTwo = nullptr;
    // Picks out the stored objects among the hidden ones added while reading. The sum is the
    // calculation that has a parent. The value 2 is the first calculation that is shown: the sum
    // is shown as well, but it comes later, and the hidden calculations are passed over.
    for (GObj* o : Objects()) {
      if (o->constraintIndex == Method::kLine) lines.push_back(o);
      if (o->constraintIndex == Method::kCoordinates) coordinates = o;
      if (o->classIndex == ObjClass::kCoordinateSystem) system = o;
      if (o->classIndex == ObjClass::kCalculation && ParentObjectAt(o, 0)) sum = o;
      if (o->classIndex == ObjClass::kCalculation && o->hiddenState == kShown && !valueTwo) valueTwo = o;
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(valueTwo, nullptr);
    // Each line runs through a hidden point plotted at (2, 0) or (0, 2), its values before its coordinate
    // system, and a hidden point 100 pixels across the axis from it.
    struct Expected {
      double x, y;    // the plotted point
      int valueSlot;  // where the value 2 stands among the plotted point's parents
    } through[] = {{300, 200, 0}, {200, 100, 1}};
    // The loop checks both lines with the same steps, x = 2 first as it was stored first. The
    // value 2 is the first parent of the point plotted for x and the second for y; the other place
    // is held by another calculation, which makes the points (2, 0) and (0, 2), on screen (300,
    // 200) and (200, 100).
    for (int l = 0; l < 2; ++l) {
      SCOPED_TRACE(l == 0 ? "x = 2" : "y = 2");
      GObj* plotted = ParentObjectAt(lines[l], 0);
      GObj* across = ParentObjectAt(lines[l], 1);
      ASSERT_TRUE(plotted && across);
      EXPECT_EQ(plotted->constraintIndex, Method::kPlottedPointValues);
      EXPECT_EQ(ParentObjectAt(plotted, through[l].valueSlot), valueTwo);
      EXPECT_EQ(ParentObjectAt(plotted, 1 - through[l].valueSlot)->classIndex, ObjClass::kCalculation);
      EXPECT_EQ(ParentObjectAt(plotted, 2), system);
      for (GObj* point : {plotted, across}) {
        EXPECT_EQ(point->hiddenState, kHiddenByConstruction);
        EXPECT_EQ(point->defined, 1);
      }
      EXPECT_NEAR(PointGeometryOf(plotted).position.x, through[l].x, 1e-6);
      EXPECT_NEAR(PointGeometryOf(plotted).position.y, through[l].y, 1e-6);
      const PointD from = PointGeometryOf(plotted).position, to = PointGeometryOf(across).position;
      // The line x = 2 runs up and down, so its two points share x and differ by 100 in y; for y =
      // 2 it is the reverse. The distance is taken without sign, so the second point may lie on
      // either side.
      EXPECT_NEAR(l == 0 ? to.x - from.x : to.y - from.y, 0, 1e-6) << "the line runs along the other axis";
      EXPECT_NEAR(std::fabs(l == 0 ? to.y - from.y : to.x - from.x), 100, 1e-6);
    }
    ASSERT_NE(coordinates, nullptr);
    ASSERT_NE(sum, nullptr);
    uint32_t count = 0;
    ListCount(sum->parents, &count);
    ASSERT_EQ(count, 1u) << "the abscissa of P, once, in place of the coordinates";
    GObj* abscissa = ParentObjectAt(sum, 0);
    EXPECT_EQ(abscissa->constraintIndex, Method::kMeasureAbscissa);
    EXPECT_EQ(abscissa->hiddenState, kHiddenByConstruction);
    EXPECT_EQ(ParentObjectAt(abscissa, 0), ParentObjectAt(coordinates, 0));
    const std::vector<uint16_t> expected = {EditToken::kValue, EditToken::kAdd, EditToken::kValue};
    // The stored tokens are -301 -100 -1 -301 -100: the abscissa of the first parent plus the same
    // again. Each pair becomes one value token, and since both name the same measurement it is a
    // parent once. P has the abscissa 2, so the sum is 4.
    EXPECT_EQ(EditTokens(sum), expected);
    EXPECT_NEAR(MeasurementPartOf(sum)->value, 4, 1e-9);

    // Saved in this version and read again, the points plotted at the values are whole, in the same order.
    ResultCode local = kResultOk;
    StreamHandle stream = OpenMemoryWriteStream(1024, 1, &local);
    ASSERT_EQ(local, kResultOk);
    ASSERT_EQ(WriteSketchDocument(stream, read_, kSaveCurrent), kResultOk);
    const Bytes saved = vmrtest::TakeStreamBytes(stream);
    // Counted before the next Read, which destroys this document; the pointers collected above
    // must not be used after it.
    const size_t objects = Objects().size();
    ASSERT_EQ(Read(saved), kResultOk);
    CurrentSketchScope again(DocumentPage(read_, 0));
    EXPECT_EQ(Objects().size(), objects);
    int plotted = 0;
    for (GObj* o : Objects()) {
      if (o->constraintIndex != Method::kPlottedPointValues) continue;
      ++plotted;
      EXPECT_EQ(o->defined, 1);
      ASSERT_NE(ParentObjectAt(o, 2), nullptr);
      EXPECT_EQ(ParentObjectAt(o, 2)->classIndex, ObjClass::kCoordinateSystem);
    }
    // One for each of the two lines; more or fewer would mean that hidden points were doubled or
    // lost in the saved file.
    EXPECT_EQ(plotted, 2);
  }
}

// The reference -100 names a plain distance, record 3, so there is no coordinate for -302 to take.
// This counts as damage to the document, not as one object that can be left out.
TEST_F(OlderFormatTest, ACoordinateWithoutACoordinateSystemIsDamage) {
  OlderFileBuilder b(true);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(0, 0)});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(30, 40)});
  b.objects.push_back({0, 0, 14, {1, 2}, b.ValueBody(1, "AB = ")});
  b.objects.push_back({0, 0, 14, {3}, b.ValueBody(12, "", "", {-302, -100}, 1)});
  EXPECT_EQ(Read(b.File(5)), kResultDocumentDamaged);
}

// A circle about A through B, D on it, the segment DB and its midpoint M; then the locus of M as D runs.
OlderFileBuilder LocusFile(bool tagged, std::vector<uint16_t> locusParents, uint16_t samples, uint8_t more) {
  // The records are A 1, B 2, the circle 3, D 4, the segment 5, M 6 and the locus 7. The full
  // parent list for the locus is {3, 4, 6}: the path, the point that runs on it and the object
  // traced. The caller passes the list so that it can leave one out or name an unsuitable one.
  OlderFileBuilder b(tagged);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(100, 100)});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(150, 100)});
  b.objects.push_back({3, 8, 24, {1, 2}, b.CircleBody()});
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(100, 50)});
  b.objects.push_back({2, 2, 10, {4, 2}, b.StraightBody(2)});
  b.objects.push_back({1, 1, 7, {5}, b.PointBody(0, 0)});
  b.objects.push_back({14, 0, 39, std::move(locusParents), b.LocusBody(samples, more)});
  return b;
}

TEST_F(OlderFormatTest, LociTakeTheirChainAndSampleCount) {
  struct Case {
    uint16_t samples;
    uint8_t more;
    int32_t expected;
  };
  for (bool tagged : {true, false}) {
    // With the flag set, 60 samples become 300, but 150 stay 150, so the flag does not simply
    // multiply by five. Without it the stored count is kept.
    for (const Case& c : {Case{60, 1, 300}, Case{60, 0, 60}, Case{150, 1, 150}}) {
      SCOPED_TRACE(testing::Message() << "tagged " << tagged << " samples " << c.samples);
      ASSERT_EQ(Read(LocusFile(tagged, {3, 4, 6}, c.samples, c.more).File(8)), kResultOlderFormat);
      CurrentSketchScope page(DocumentPage(read_, 0));
      const std::vector<GObj*> o = Objects();
      GObj* locus = nullptr;
      for (GObj* object : o)
        if (object->constraintIndex == Method::kLocusAlongPath) locus = object;
      ASSERT_NE(locus, nullptr);
      EXPECT_EQ(ParentObjectAt(locus, 0)->constraintIndex, Method::kMidpoint) << "the traced object first";
      EXPECT_EQ(PlotGeometryOf(locus).sampleCount, c.expected);
      EXPECT_TRUE(locus->defined);
    }
  }
  // The layout does not matter to these two refusals, so they are tried on tagged files alone. A
  // locus with a parent missing damages the document; one that traces B, which does not move with
  // D, is left out and the rest still opens.
  EXPECT_EQ(Read(LocusFile(true, {3, 4}, 60, 1).File(8)), kResultDocumentDamaged) << "a locus of two parents";
  // A traced object that does not depend on the driver makes no locus.
  EXPECT_EQ(Read(LocusFile(true, {3, 4, 2}, 60, 1).File(8)), kResultUnrecognisedObject);
  for (GObj* object : Objects()) EXPECT_NE(object->classIndex, ObjClass::kPlot);
}

TEST_F(OlderFormatTest, CutCoordinateSystemsAndLociGiveACodeAtEveryByte) {
  for (bool tagged : {true, false}) {
    OlderFileBuilder coordinates = vmrtest::CoordinateSystemFile(tagged);
    coordinates.objects.push_back({0, 0, 14, {}, coordinates.ValueBody(12, "", "", {2}, 1)});
    coordinates.objects.push_back({2, 57, 8, {8, 4}, coordinates.StraightBody(0)});
    coordinates.objects.push_back({0, 0, 30, {7, 4}, coordinates.ValueBody(16, "P: ")});
    coordinates.objects.push_back({0, 0, 14, {10}, coordinates.ValueBody(12, "", "", {-301, -100, -1, -302, -100}, 1)});
    // Both files are read whole first, so that a code met in the loop comes from the cut and not
    // from a fault in the records.
    for (const Bytes& whole : {coordinates.File(12), LocusFile(tagged, {3, 4, 6}, 60, 1).File(8)}) {
      ASSERT_EQ(Read(whole), kResultOlderFormat);
      for (size_t cut = 0; cut < whole.size(); ++cut) {
        const ResultCode code = Read(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_TRUE(code == kResultDocumentDamaged || code == kResultOtherVersion || code == kResultNotDocument ||
                    code == kResultOlderFormat || (code > 0 && code < 20))
            << "tagged " << tagged << " cut at " << cut << " gives " << code;
      }
    }
  }
}

// A circle about A through B, D on it and a free point T; then the button.
OlderFileBuilder ButtonFile(bool tagged, const Bytes& button, std::vector<uint16_t> parents = {}) {
  // The records are A 1, B 2, the circle 3, D 4, T 5 and the button 6, which the targets in the
  // tests refer to: {4, 3} moves D along its own circle, {5, 3} moves T, which is not on it. The
  // button's bytes must come from a builder of the same layout.
  OlderFileBuilder b(tagged);
  b.objects.push_back({1, 0, 3, {}, b.PointBody(100, 100), 0, 0, 0, 0, "A"});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(150, 100), 0, 0, 0, 0, "B"});
  b.objects.push_back({3, 8, 24, {1, 2}, b.CircleBody()});
  b.objects.push_back({1, 9, 3, {3}, b.PointBody(100, 50), 0, 0, 0, 0, "D"});
  b.objects.push_back({1, 0, 3, {}, b.PointBody(300, 300), 0, 0, 0, 0, "T"});
  OlderFileBuilder::Object object{7, 0, 19, std::move(parents), button, 0, 0, 0, 0, "Go"};
  object.rect = {20, 300, 80, 320};
  b.objects.push_back(object);
  return b;
}

// An animate button's target records travel as its construction data: saved in this version they read back
// as they were, in the previous version's one-word form with their direction and preset speed.
TEST_F(OlderFormatTest, AnAnimateButtonIsSavedWithItsTargetRecords) {
  // The two formats get different records: a custom speed of 21 goes with the current one, while
  // the previous version's form gets 5, without the custom flag.
  struct Case {
    int32_t format;
    uint32_t flags;
    double speed;
  } cases[] = {{kSaveCurrent, (1u << 28) | AnimateTargetFlag::kCustomSpeed, 21.0},
               {kSavePreviousVersion, 1u << 28, 5.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SketchDocument* document = nullptr;
    ASSERT_EQ(NewSketchDocument(nullptr, &document), kResultOk);
    Sketch* page = nullptr;
    ASSERT_EQ(AddDocumentPage(kDocumentPages, document, nullptr, 0, &page), kResultOk);
    {
      CurrentSketchScope scope(page);
      GObj* point = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
      InsertIntoObjectList(point, kGObjUnlinked);
      ListOffset targets = 0;
      ASSERT_TRUE(ListHeapAppend(&targets, point->handle));
      GObj* button = CreateActionButton(ButtonKind::kAnimate, targets, 0, 0, 0);
      ASSERT_NE(button, nullptr);
      uint32_t words = 0;
      // The record is changed in place in the button's data list, past the function that made it,
      // to set flags and a speed of the test's choosing. The word count is checked first because
      // the cast needs one whole record there.
      auto* stored = reinterpret_cast<AnimateTargetRecord*>(ListElements(button->data, &words));
      ASSERT_EQ(words, kAnimateTargetWords);
      stored->flags = c.flags;
      stored->speed = EncodePackedReal(c.speed);
    }
    ResultCode written = -1;
    StreamHandle stream = OpenMemoryWriteStream(1024, 1, &written);
    written = WriteSketchDocument(stream, document, c.format);
    const Bytes bytes = vmrtest::TakeStreamBytes(stream);
    // The document is destroyed before the bytes are read, so the records compared below can come
    // from the saved file alone.
    DestroySketchDocument(document);
    EXPECT_EQ(written, kResultOk) << "nothing is left out";
    ASSERT_EQ(Read(bytes), kResultOk);
    CurrentSketchScope scope(DocumentPage(read_, 0));
    const std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 2u);
    ASSERT_EQ(o[1]->classIndex, ObjClass::kButton);
    EXPECT_EQ(ButtonHeadOf(o[1])->kind, ButtonKind::kAnimate);
    EXPECT_EQ(ParentObjectAt(o[1], 0), o[0]);
    uint32_t words = 0;
    const auto* read = reinterpret_cast<const AnimateTargetRecord*>(ListElements(o[1]->data, &words));
    ASSERT_EQ(words, kAnimateTargetWords);
    EXPECT_EQ(read->flags, c.flags);
    // Compared without a tolerance: 21 and 5 have to pass through the packed form unchanged.
    EXPECT_EQ(DecodePackedReal(read->speed), c.speed);
  }
}

// Three buttons, each in a file of its own: one that shows T, one that animates a point on its own
// path, and one whose point is not on the path. The last is rebuilt from several objects.
TEST_F(OlderFormatTest, ButtonsTakeTheirKindDataAndTargets) {
  for (bool tagged : {true, false}) {
    SCOPED_TRACE(testing::Message() << "tagged " << tagged);
    OlderFileBuilder b(tagged);
    ASSERT_EQ(Read(ButtonFile(tagged, b.ButtonBody(1, 0), {5}).File(7)), kResultOlderFormat);
    {
      // The blocks end each scope before the next Read destroys the page it refers to.
      CurrentSketchScope page(DocumentPage(read_, 0));
      GObj* show = Objects().back();
      ASSERT_EQ(show->classIndex, ObjClass::kButton);
      EXPECT_EQ(ButtonHeadOf(show)->kind, ButtonKind::kShow);
      EXPECT_EQ(ButtonHeadOf(show)->flags, 1);
      EXPECT_EQ(ParentObjectAt(show, 0)->constraintIndex, Method::kFree);
    }
    // D runs on its own circle: one animate button with D's record.
    ASSERT_EQ(Read(ButtonFile(tagged, b.ButtonBody(3, 1, {{4, 3}})).File(7)), kResultOlderFormat);
    {
      CurrentSketchScope page(DocumentPage(read_, 0));
      const std::vector<GObj*> o = Objects();
      ASSERT_EQ(o.size(), 6u);
      EXPECT_EQ(ButtonHeadOf(o[5])->kind, ButtonKind::kAnimate);
      EXPECT_EQ(ParentObjectAt(o[5], 0), o[3]);
      uint32_t words = 0;
      ListCount(o[5]->data, &words);
      EXPECT_EQ(words, kAnimateTargetWords);
    }
    // T is on no path: it chases a hidden point on the circle; a presentation of its chase stands in place.
    ASSERT_EQ(Read(ButtonFile(tagged, b.ButtonBody(3, 1, {{5, 3}})).File(7)), kResultOlderFormat);
    {
      CurrentSketchScope page(DocumentPage(read_, 0));
      const std::vector<GObj*> o = Objects();
      // The five stored objects, eight hidden ones for the chase and the shown button in place of
      // the stored one. The first hidden object is the point on the circle that T chases, the last
      // the presentation which the shown button starts.
      ASSERT_EQ(o.size(), 5u + 8u + 1u);
      for (size_t i = 5; i < 13; ++i) EXPECT_EQ(o[i]->hiddenState, kHiddenByConstruction) << i;
      EXPECT_EQ(o[5]->constraintIndex, Method::kPointOnPath);
      EXPECT_EQ(ParentObjectAt(o[5], 0), o[2]);
      GObj* shown = o[13];
      EXPECT_EQ(shown->hiddenState, kShown);
      EXPECT_EQ(ButtonHeadOf(shown)->kind, ButtonKind::kPresentation);
      ASSERT_EQ(ParentObjectAt(shown, 0), o[12]);
      EXPECT_EQ(ButtonHeadOf(o[12])->kind, ButtonKind::kPresentation);
      EXPECT_EQ(ButtonHeadOf(o[12])->flags, kPresentationSequential);
    }
  }
}

// The target records of an animate button share one list: a button asking for more targets than that list
// holds makes the document damaged, not short of memory.
TEST_F(OlderFormatTest, AnAnimateButtonWithMoreTargetsThanAListHoldsIsDamaged) {
  // The first count is the smallest that no longer fits a list, the second the largest that two
  // bytes can hold. The body does contain all these targets, so its length is right and the
  // refusal must come from the list's limit.
  for (const uint16_t count : {uint16_t(kListMaxRequest / kAnimateTargetWords + 1), uint16_t(0xFFFF)}) {
    SCOPED_TRACE(count);
    OlderFileBuilder b(true);
    const std::vector<std::array<uint32_t, 2>> targets(count, {4, 3});
    EXPECT_EQ(Read(ButtonFile(true, b.ButtonBody(3, count, targets)).File(7)), kResultDocumentDamaged);
  }
}

TEST_F(OlderFormatTest, AnAnimateButtonSavesInTheCurrentFormatWithItsTargetRecords) {
  OlderFileBuilder b(true);
  ASSERT_EQ(Read(ButtonFile(true, b.ButtonBody(3, 1, {{4, 3}})).File(7)), kResultOlderFormat);
  std::vector<uint32_t> records;
  {
    CurrentSketchScope page(DocumentPage(read_, 0));
    const std::vector<GObj*> o = Objects();
    ASSERT_EQ(o.size(), 6u);
    uint32_t words = 0;
    const uint32_t* data = ListElements(o[5]->data, &words);
    ASSERT_EQ(words, kAnimateTargetWords);
    // Copied because the words belong to the document that the next Read destroys; the copy is
    // what the saved records are compared with.
    records.assign(data, data + words);
  }
  // Saved as a document of this version: the button and its target records are written, no warning.
  ResultCode local = kResultOk;
  StreamHandle stream = OpenMemoryWriteStream(1024, 1, &local);
  ASSERT_EQ(local, kResultOk);
  EXPECT_EQ(WriteSketchDocument(stream, read_, kSaveCurrent), kResultOk);
  const Bytes saved = vmrtest::TakeStreamBytes(stream);

  ASSERT_EQ(Read(saved), kResultOk);
  CurrentSketchScope page(DocumentPage(read_, 0));
  const std::vector<GObj*> o = Objects();
  ASSERT_EQ(o.size(), 6u);
  ASSERT_EQ(o[5]->classIndex, ObjClass::kButton);
  EXPECT_EQ(ButtonHeadOf(o[5])->kind, ButtonKind::kAnimate);
  EXPECT_EQ(ParentObjectAt(o[5], 0), o[3]);
  uint32_t words = 0;
  const uint32_t* data = ListElements(o[5]->data, &words);
  ASSERT_EQ(words, kAnimateTargetWords);
  EXPECT_EQ(std::vector<uint32_t>(data, data + words), records);
}

// An old target's direction code: 0 forward, 1 back and forth, 2 forward with the bit that calls the motion
// random and keeps the point moving along its path as it was built, never a jump to random places.
TEST_F(OlderFormatTest, OldDirectionCodesBecomeTheTargetsDirections) {
  struct Case {
    uint8_t code;
    uint32_t flags;
  } cases[] = {{0, AnimateDirection::kForward << AnimateTargetFlag::kDirectionShift},
               {1, AnimateDirection::kBidirectional << AnimateTargetFlag::kDirectionShift},
               {2, AnimateTargetFlag::kKeepAsBuilt}};
  for (bool tagged : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "tagged " << tagged << " code " << int(c.code));
      OlderFileBuilder b(tagged);
      ASSERT_EQ(Read(ButtonFile(tagged, b.ButtonBody(3, 1, {{4, 3}}, 0, c.code)).File(7)), kResultOlderFormat);
      CurrentSketchScope page(DocumentPage(read_, 0));
      const std::vector<GObj*> o = Objects();
      ASSERT_EQ(o.size(), 6u);
      ASSERT_EQ(ButtonHeadOf(o[5])->kind, ButtonKind::kAnimate);
      uint32_t words = 0;
      const auto* record = reinterpret_cast<const AnimateTargetRecord*>(ListElements(o[5]->data, &words));
      ASSERT_EQ(words, kAnimateTargetWords);
      // The whole flag word is compared, so the middle speed stored with the target must not leave
      // a bit of its own there.
      EXPECT_EQ(record->flags, c.flags);
      EXPECT_NE(AnimateDirectionOf(record->flags), AnimateDirection::kRandom);
    }
  }
}

TEST_F(OlderFormatTest, ButtonTargetsAreCheckedAgainstTheBody) {
  for (bool tagged : {true, false}) {
    SCOPED_TRACE(testing::Message() << "tagged " << tagged);
    OlderFileBuilder b(tagged);
    // A thousand targets of 16 bytes would need 16,010 bytes with the block, but the body claims
    // 20. The count is measured against the body, which makes this damage, whereas the unknown
    // object 99 and the unknown kind 5 below cost just the button.
    EXPECT_EQ(Read(ButtonFile(tagged, b.ButtonBody(3, 1000, {}, 20)).File(7)), kResultDocumentDamaged);
    EXPECT_EQ(Read(ButtonFile(tagged, b.ButtonBody(3, 1, {{99, 3}})).File(7)), kResultUnrecognisedObject);
    EXPECT_EQ(Read(ButtonFile(tagged, b.ButtonBody(5, 0), {5}).File(7)), kResultUnrecognisedObject);
    // One target on its path and one off it, so the cuts also pass through a button that is
    // rebuilt as several objects.
    const Bytes whole = ButtonFile(tagged, b.ButtonBody(3, 2, {{4, 3}, {5, 3}})).File(7);
    ASSERT_EQ(Read(whole), kResultOlderFormat);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      const ResultCode code = Read(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_TRUE(code == kResultDocumentDamaged || code == kResultOtherVersion || code == kResultNotDocument ||
                  code == kResultOlderFormat || (code > 0 && code < 20))
          << "cut at " << cut << " gives " << code;
    }
  }
}

// An older document read and saved by this program, then cut anywhere before its end record, is damaged:
// nothing in the cut file says it comes from another version, and nothing of it opens.
TEST_F(OlderFormatTest, ASavedDocumentCutAnywhereIsDamaged) {
  ASSERT_EQ(Read(vmrtest::LabelledCircleAnimationFile(true).File(12)), kResultOlderFormat);
  const size_t objects = Objects().size();
  ResultCode local = kResultOk;
  StreamHandle stream = OpenMemoryWriteStream(1024, 1, &local);
  ASSERT_EQ(local, kResultOk);
  ASSERT_EQ(WriteSketchDocument(stream, read_, kSaveCurrent), kResultOk);
  const Bytes saved = vmrtest::TakeStreamBytes(stream);
  ASSERT_EQ(Read(saved), kResultOk);
  // The uncut file must give the same number of objects, or the comparison for the last cuts would
  // have nothing to stand on.
  ASSERT_EQ(Objects().size(), objects);
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    const ResultCode code = Read(Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut)));
    // The end record is a bare header, so the last kRecordHeaderSize cuts take away some or all of
    // it and nothing else. With a file of 1000 bytes and a header of 8, for example, these would
    // be the cuts from 992 on.
    if (cut >= saved.size() - kRecordHeaderSize) {
      // Only the document's end record is missing: all of it opens.
      EXPECT_EQ(code, kResultOk) << "cut at " << cut << " of " << saved.size();
      EXPECT_EQ(Objects().size(), objects) << "cut at " << cut;
    } else {
      EXPECT_EQ(code, kResultDocumentDamaged) << "cut at " << cut << " of " << saved.size();
      EXPECT_EQ(read_, nullptr) << "cut at " << cut;
    }
  }
}

// The button class of the fixture, except that the third button made fails to start.
int gButtonsMade = 0;
// Holds the class's real InitData while the failing row is installed. It must be set before a
// button is made through that row, as FailThirdButton calls it without a check.
InitDataOp gButtonInit = nullptr;
// The real work is done first, so the third button fails after it has been set up, not before.
// Calls without an object are passed on but not counted, because the test for null comes before
// the increment.
int FailThirdButton(GObj* object, void* context) {
  const int started = gButtonInit(object, context);
  return object && ++gButtonsMade == 3 ? 0 : started;
}

// T is off the circle, so reading the button means making a chase of several objects. When one of
// them fails, those made before it have to go as well: left behind, they would be hidden on the
// page with no button to use them.
TEST_F(OlderFormatTest, AChaseThatCannotBeMadeLeavesNoneOfItsObjects) {
  for (bool tagged : {true, false}) {
    SCOPED_TRACE(testing::Message() << "tagged " << tagged);
    OlderFileBuilder b(tagged);
    const Bytes file = ButtonFile(tagged, b.ButtonBody(3, 1, {{5, 3}})).File(7);
    {
      // The counter is global and has to start again for each layout; otherwise the third button
      // of the second file would no longer be number 3.
      gButtonsMade = 0;
      // Read before the failing row goes in. Taken afterwards, it would be FailThirdButton itself,
      // which would then call itself without end.
      gButtonInit = GObjClassOf(ObjClass::kButton).InitData;
      GObjClass failing = GObjClassOf(ObjClass::kButton);
      failing.InitData = FailThirdButton;
      GObjClassRowInstaller row(ObjClass::kButton, failing);
      // The fifth object of the chase is its third button.
      EXPECT_EQ(Read(file), kResultOutOfMemory);
    }
    // The code alone is fixed. If a document was opened all the same, it may hold the five stored
    // points and circle, but no hidden object and no button beyond them.
    if (!read_) continue;
    for (GObj* object : Objects()) EXPECT_EQ(object->hiddenState, kShown) << "no hidden chase object is left";
    EXPECT_LE(Objects().size(), 5u);
  }
}

// Both intersections are stored with the same construction, 11, and both lines lie along y = 200,
// so the circle is met in the same two places. What differs is the way the line is made: one is
// perpendicular to the second axis, the other runs through O and U. The change from first to
// second must follow from the axis alone.
TEST_F(OlderFormatTest, IntersectionsAlongTheSecondAxisAreCountedTheOtherWay) {
  for (bool tagged : {true, false}) {
    SCOPED_TRACE(testing::Message() << "tagged " << tagged);
    OlderFileBuilder b = vmrtest::CoordinateSystemFile(tagged);
    b.objects.push_back({2, 6, 8, {6, 2}, b.StraightBody(0)});    // 8: perpendicular to the second axis through U
    b.objects.push_back({1, 11, 3, {8, 3}, b.PointBody(0, 0)});   // 9: where it meets the circle
    b.objects.push_back({2, 2, 8, {2, 1}, b.StraightBody(0)});    // 10: the line through O and U
    b.objects.push_back({1, 11, 3, {10, 3}, b.PointBody(0, 0)});  // 11: where that meets the circle
    ASSERT_EQ(Read(b.File(12)), kResultOlderFormat);
    CurrentSketchScope page(DocumentPage(read_, 0));
    std::vector<GObj*> meets;
    for (GObj* o : Objects())
      if (o->constraintIndex == Method::kFirstStraightCurveIntersection ||
          o->constraintIndex == Method::kSecondStraightCurveIntersection)
        meets.push_back(o);
    ASSERT_EQ(meets.size(), 2u);
    EXPECT_EQ(meets[0]->constraintIndex, Method::kSecondStraightCurveIntersection) << "from the second axis";
    EXPECT_EQ(meets[1]->constraintIndex, Method::kFirstStraightCurveIntersection) << "as stored";
  }
}

TEST_F(OlderFormatTest, TargetsOfOneAnimateButtonGetButtonsOfTheirOwnWhenOneIsOffItsPath) {
  OlderFileBuilder b(true);
  ASSERT_EQ(Read(ButtonFile(true, b.ButtonBody(3, 2, {{4, 3}, {5, 3}})).File(7)), kResultOlderFormat);
  CurrentSketchScope page(DocumentPage(read_, 0));
  const std::vector<GObj*> o = Objects();
  // The five stored objects, one animate button for D, the eight hidden objects of T's chase and
  // the button that stands for the stored one. With both targets on their paths, a single animate
  // button could have held them.
  ASSERT_EQ(o.size(), 5u + 1u + 8u + 1u);
  GObj* presentation = o.back();
  EXPECT_EQ(ButtonHeadOf(presentation)->kind, ButtonKind::kPresentation);
  uint32_t count = 0;
  ListCount(presentation->parents, &count);
  // One parent for each target, in the order they were stored: D's button first, then the chase of
  // T.
  ASSERT_EQ(count, 2u);
  GObj* own = ParentObjectAt(presentation, 0);
  EXPECT_EQ(ButtonHeadOf(own)->kind, ButtonKind::kAnimate);
  EXPECT_EQ(ParentObjectAt(own, 0), o[3]) << "D animates on its circle";
  GObj* chase = ParentObjectAt(presentation, 1);
  EXPECT_EQ(ButtonHeadOf(chase)->kind, ButtonKind::kPresentation);
  EXPECT_EQ(chase->hiddenState, kHiddenByConstruction);
}

}  // namespace older_format_test
