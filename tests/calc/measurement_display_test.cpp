/*
 * Builds measurements over labelled points in a sketch and compares the text each one shows with
 * the exact expected string. The display tests change a label, a unit, a display form or a point,
 * then read the text, the layout tree and the bounds that come out. The record tests send the same
 * objects through FlattenMeasurementData, either from hand-built byte blocks or from blocks
 * written a moment before, and check the display form and precision that come back. Both groups
 * share one fixture, in which results under 20 count as read and results from 20 up as refused.
 */
#include "calc/measurement_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "calc/calculation_object.h"
#include "calc/measurement_object.h"
#include "kinds/graphs/coordinate_systems.h"
#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "render/drawing_metrics.h"
#include "render/mark_feedback.h"
#include "tests/calc/measurement_fixture.h"
#include "tests/support/scoped_tables.h"
#include "text/labels/labels.h"
#include "text/mfs/mfs_layout.h"
#include "text/mfs/text_runs.h"
#include "text/objects/live_values.h"
#include "text/objects/text_objects.h"

namespace measurement_display_test {

using vmrtest::MeasurementTest;

class MeasurementDisplay : public MeasurementTest {
 protected:
  // The label has to be on the point for a measurement to be named after it: points labelled A and
  // B give a distance called AB.
  GObj* Labelled(double x, double y, const char16_t* label) {
    GObj* p = Point(x, y);
    SetGivenLabel(p, label, 0);
    return p;
  }
};

TEST_F(MeasurementDisplay, TheTextShowsNameValueAndUnitByDisplayForm) {
  GObj* a = Labelled(0, 0, u"A");
  GObj* b = Labelled(100, 0, u"B");
  GObj* m = Measure(Method::kMeasureDistance, {a, b});
  EXPECT_EQ(Shown(m), "AB = 100.00 pixels");
  // The form change alone brings the new text; no recompute is called between the setter and the
  // next reading.
  SetValueDisplayForm(m, kDisplayValueOnly);
  EXPECT_EQ(Shown(m), "100.00 pixels");
  SetValueDisplayForm(m, kDisplayLabel);
  // Only the tail is compared, because the label form puts the measurement's own label in front
  // and none has been given here.
  EXPECT_NE(Shown(m).find(" = 100.00 pixels"), std::string::npos);
  SetValueDisplayForm(m, kDisplayDescription);
  // The value follows its point and the text its value.
  Move(b, 0, 25.5);
  // Moving the point is not enough in this test: the measurement is recomputed explicitly. B is
  // now at (0, 25.5) and A at the origin, so the distance is 25.5 and is shown with two decimals.
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(Shown(m), "AB = 25.50 pixels");
  // A change of the distance unit rebuilds the unit part.
  SetUnits(2, 1);
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(Shown(m), "AB = 0.64 in.");
}

// A letter, a letter with an index in brackets and a letter with primes are joined directly to the
// next label. A letter followed by a bare digit is not: P1 and Q give P1|Q, where the bar marks
// the end of the first label.
TEST_F(MeasurementDisplay, ParentLabelsRunTogetherOnlyWhenTheyAreSimple) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    const char* shown;
  } cases[] = {
      {u"A", u"B", "AB = 100.00 pixels"},
      {u"A[1]", u"B", "A[1]B = 100.00 pixels"},
      {u"A''", u"B", "A''B = 100.00 pixels"},
      {u"P1", u"Q", "P1|Q = 100.00 pixels"},
  };
  for (const Case& c : cases) {
    GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, c.first), Labelled(100, 0, c.second)});
    EXPECT_EQ(Shown(m), c.shown);
  }
}

TEST_F(MeasurementDisplay, AnUndefinedValueShowsUndefinedWithoutItsUnit) {
  GObj* a = Labelled(0, 0, u"A");
  GObj* b = Labelled(0, 0, u"B");
  GObj* c = Labelled(50, 0, u"C");
  // A and B coincide, so the side from the vertex B to A has no direction and the angle has no
  // value. After A moves to (0, -50) the sides are (0, -50) and (50, 0), which are perpendicular,
  // hence 90.00°.
  GObj* m = Measure(Method::kMeasureAngle, {a, b, c});
  const std::string undefined = Shown(m);
  EXPECT_NE(undefined.find("ABC = undefined"), std::string::npos) << undefined;
  EXPECT_EQ(undefined.find("°"), std::string::npos);
  Move(a, 0, -50);
  RecomputeGObj(m, nullptr, 0);
  const std::string defined = Shown(m);
  EXPECT_NE(defined.find("ABC = 90.00°"), std::string::npos) << defined;
}

TEST_F(MeasurementDisplay, AnglesInRadiansAreWrittenAsMultiplesOfPi) {
  // B lies between A and C on one line, so the angle is 180°, which is exactly π in radians. The
  // second argument of SetUnits picks the angle unit, 0 for radians and 1 for degrees, and
  // shownAsPi has to go back to 0 when degrees return.
  GObj* m = Measure(Method::kMeasureAngle, {Labelled(100, 0, u"A"), Labelled(0, 0, u"B"), Labelled(-100, 0, u"C")});
  SetUnits(0, 0);
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(MeasurementPartOf(m)->shownAsPi, 1);
  EXPECT_NE(Shown(m).find("π"), std::string::npos) << Shown(m);
  SetUnits(0, 1);
  RecomputeGObj(m, nullptr, 0);
  EXPECT_EQ(MeasurementPartOf(m)->shownAsPi, 0);
  EXPECT_NE(Shown(m).find("180.00°"), std::string::npos) << Shown(m);
}

TEST_F(MeasurementDisplay, BoundsAreTheTextSizeWithTheTextMargins) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  const MfsNode* tree = TextObjectPartOf(m)->tree;
  ASSERT_NE(tree, nullptr);
  // The text has 18 characters, so the tree is 180 pixels wide and the bounds 188, with 4 pixels
  // of margin at each side and 2 above and below. Counting bytes works only because this text is
  // plain ASCII.
  EXPECT_EQ(tree->width, 10 * static_cast<int>(Shown(m).size()));  // every character advances 10 pixels
  EXPECT_EQ(m->bounds.right - m->bounds.left, tree->width + 2 * 4);
  EXPECT_EQ(m->bounds.bottom - m->bounds.top, tree->ascent + tree->descent + 2 * 2);
  EXPECT_EQ(TextKindHandlerOf(TextKind::kValue), MeasureValueObjectBounds);
}

TEST_F(MeasurementDisplay, CaptionsShowTheValueTheAddendAndTheName) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  const TextRefInterface* ref = GObjClassOf(m->classIndex).GetTextRefInterface(m);
  TextRefOption options[4];
  ASSERT_EQ(ref->ListDisplayOptions(m, options, 4), 4);
  EXPECT_EQ(options[3].code, 11u);
  struct Case {
    uint32_t option;
    // Code 13 puts a plus sign before the value so that it can continue a sum; codes 2 and 11 both
    // give AB here, since the measurement has no label of its own.
    const char* shown;
  } cases[] = {{0, "100.00 pixels"}, {13, " + 100.00 pixels"}, {2, "AB"}, {11, "AB"}};
  for (const Case& c : cases) {
    TextRefDisplay display{};
    MfsNode* tree = ref->BuildDisplay(m, c.option, &display, 0);
    // An owned display is a tree built for the caller, who has to free it, as the loop does.
    EXPECT_EQ(display.owned, 1);
    EXPECT_EQ(vmrtest::PlainTextOf(tree), c.shown) << c.option;
    FreeMfsNode(tree);
  }
  // Option 1 hands out the measurement's live tree itself, with owned at 0. Freeing it here would
  // destroy the text the measurement still shows.
  TextRefDisplay whole{};
  EXPECT_EQ(ref->BuildDisplay(m, 1, &whole, 0), TextObjectPartOf(m)->tree);
  EXPECT_EQ(whole.owned, 0);
  int follows = 0, isVolatile = 0, stop = 0;
  ref->ReferenceStatus(m, 0, &follows, &isVolatile, &stop);
  // The three answers are packed into one number, so 1 means that follows is set while the
  // volatile and stop answers are both 0.
  EXPECT_EQ(follows + isVolatile * 2 + stop * 4, 1);
}

// The figures come from A (0, 0), B (30, 40) and C (100, 0). AB is 50 long, and C is 400 / 5 = 80
// from its line. The perimeter is 50 + 80.62 + 100. The slope is negative because sketch y grows
// downwards, and it is written with an en dash. The ratio is not 100 / 50: the part of AC along AB
// is 60, and 60 / 50 = 1.20. B is not on the circle, so the arc angle uses its direction from the
// centre, 53.13°.
TEST_F(MeasurementDisplay, EachKindIsNamedByItsTemplate) {
  GObj* a = Labelled(0, 0, u"A");
  GObj* b = Labelled(30, 40, u"B");
  GObj* c = Labelled(100, 0, u"C");
  GObj* ab = Construct(Method::kSegment, {a, b});
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {a, c});
  GObj* triangle = Construct(Method::kPolygon, {a, b, c});
  struct Case {
    ConstraintIndex method;
    std::initializer_list<GObj*> parents;
    const char* shown;
  } cases[] = {
      {Method::kMeasureLength, {ab}, "m AB = 50.00 pixels"},  // "m" before a name made from its parents
      {Method::kMeasureDistanceToLine, {c, ab}, "Distance C to AB = 80.00 pixels"},
      {Method::kMeasurePerimeter, {triangle}, "Perimeter △ABC = 230.62 pixels"},
      {Method::kMeasureRadius, {circle}, "Radius Circle AC = 100.00 pixels"},
      {Method::kMeasureSlope, {ab}, "Slope AB = –1.33"},
      {Method::kMeasureRatio, {a, b, c}, "(AC/AB) = 1.20"},
      {Method::kMeasureArcAngle, {circle, c, b}, "m CB on Circle AC = 53.13°"},
      {Method::kMeasureAngle, {a, b, c}, "m∠ABC = 97.13°"},
  };
  for (const Case& k : cases) EXPECT_EQ(Shown(Measure(k.method, k.parents)), k.shown);
}

TEST_F(MeasurementDisplay, ACoordinateIsNamedAfterTheAxisOfItsSystem) {
  GObj* system = sketch_.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kCoordinateSystem);
  // The whole record is overwritten first, so the units have to be set after this line or they
  // would be lost.
  CoordinateSystemOf(system) = {};
  CoordinateSystemOf(system).unitX = CoordinateSystemOf(system).unitY = 10;
  GObj* p = Labelled(30, -20, u"P");
  // A system without axes names its directions with the generic letters.
  EXPECT_EQ(Shown(Measure(Method::kMeasureAbscissa, {p, system})), "x[P] = 3.00");
  // With 10 pixels to the unit, the point at (30, -20) has x = 30 / 10 = 3. Its y is 2 and not -2,
  // since a point higher in the sketch has a smaller pixel y.
  EXPECT_EQ(Shown(Measure(Method::kMeasureOrdinate, {p, system})), "y[P] = 2.00");
}

TEST_F(MeasurementDisplay, TheNamePartAndTwinsFollowTheDisplayForm) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  // The name comes back as a tree that the caller frees.
  MfsNode* name = MakeMeasurementNameText(m, nullptr);
  EXPECT_EQ(vmrtest::PlainTextOf(name), "AB");
  FreeMfsNode(name);
  EXPECT_NE(DisplayListNode(m, kSlotName), nullptr);  // the text's own name slot is kept
  SetGivenLabel(m, u"d", 0);
  SetValueDisplayForm(m, kDisplayValueOnly);
  // The shown text has no name in this form, yet the name can still be asked for, and the label
  // just given takes the place of AB.
  name = MakeMeasurementNameText(m, nullptr);
  EXPECT_EQ(vmrtest::PlainTextOf(name), "d");
  FreeMfsNode(name);
  SetValueDisplayForm(m, kDisplayLabel);
  EXPECT_EQ(Shown(m), "d = 100.00 pixels");
  GObj* twin = MakeMeasurementTwin(nullptr, m);
  ASSERT_NE(twin, nullptr);
  // The twin starts in the value-only form although its model was switched to the label form just
  // before. It takes over the value but neither the tree nor the display list, so the two objects
  // share no text nodes.
  EXPECT_EQ(MeasurementPartOf(twin)->displayForm, kDisplayValueOnly);
  EXPECT_EQ(TextObjectPartOf(twin)->tree, nullptr);
  EXPECT_EQ(TextObjectPartOf(twin)->displayList, 0u);
  EXPECT_EQ(MeasurementPartOf(twin)->value, 100);
  DestroyGObj(twin, 0, 0);
}

TEST_F(MeasurementDisplay, TheNameIsTheSameOnEveryCall) {
  GObj* a = Labelled(0, 0, u"A");
  GObj* b = Labelled(30, 40, u"B");
  GObj* c = Labelled(100, 0, u"C");
  GObj* ab = Construct(Method::kSegment, {a, b});
  struct Case {
    ConstraintIndex method;
    std::initializer_list<GObj*> parents;
    const char* name;
  } cases[] = {
      {Method::kMeasureLength, {ab}, "m AB"},
      {Method::kMeasureDistance, {a, c}, "AC"},
      {Method::kMeasureAngle, {a, b, c}, "m∠ABC"},
  };
  for (const Case& k : cases) {
    GObj* m = Measure(k.method, k.parents);
    // A value field shown again asks for the name once more: it must not lose it.
    for (int call = 0; call < 3; ++call) {
      MfsNode* name = MakeMeasurementNameText(m, nullptr);
      EXPECT_EQ(vmrtest::PlainTextOf(name), k.name) << k.name << " call " << call;
      FreeMfsNode(name);
    }
    // The slot is still filled after three results have been freed, so each call gives out a
    // separate tree and leaves the text's own name node in place.
    EXPECT_NE(DisplayListNode(m, kSlotName), nullptr);
  }
}

// --- the stored block ---

class MeasurementRecords : public MeasurementDisplay {
 protected:
  // Reads a class-data body into the measurement in a section version.
  ResultCode Read(GObj* m, std::vector<uint8_t> body, uint32_t version) {
    // The file bytes are the source and the object the target. The body is passed by value, so a
    // block built in the call stays alive while it is read and the caller's copy is left
    // unchanged.
    FlattenContext c{};
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.settings.sectionVersion = version;
    c.settings.encodingIndex = kEncodingWindowsLatin;
    c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    c.target = {kFlattenSideObject, 0, nullptr, nullptr, m};
    return FlattenMeasurementData(&c);
  }
  std::vector<uint8_t> Write(GObj* m, uint32_t version) {
    // Writing takes two passes: the first has no buffer and only adds up the size, the second
    // fills a buffer of exactly that size.
    FlattenContext size{};
    size.mode = kFlattenSize;
    size.settings.sectionVersion = version;
    size.settings.encodingIndex = kEncodingWindowsLatin;
    size.source = {kFlattenSideObject, 0, nullptr, nullptr, m};
    size.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
    EXPECT_EQ(FlattenMeasurementData(&size), kResultOk);
    std::vector<uint8_t> body(size.target.size, 0xEE);
    // The settings and the source object are taken over from the size pass, so both passes
    // describe the same data in the same version; only the mode, the advance and the target
    // change.
    FlattenContext c = size;
    c.mode = kFlattenTransfer;
    c.advance = 1;
    c.target = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
    EXPECT_LT(FlattenMeasurementData(&c), 20);
    // The cursor must stop exactly at the end. Short of it, the size pass counted too much; beyond
    // it, the transfer ran over the buffer.
    EXPECT_EQ(c.target.cursor, body.data() + body.size());
    return body;
  }
  // A block of an older version: the text block (version 2 with its header) at (10, 20), then the words.
  static std::vector<uint8_t> OlderBlock(const std::string& text, std::vector<uint16_t> words, uint32_t version = 1) {
    std::vector<uint8_t> body;
    if (version > 1) {
      // The length covers 12 header bytes, 4 position bytes and the text with its length word and
      // closing zero, rounded up to an even number. For the 9 characters of "AB  = 100" that is 16
      // + 12 = 28. It is kept in one byte, so the text passed in has to be short.
      const auto length = static_cast<uint8_t>(16 + ((2 + text.size() + 2) & ~size_t{1}));
      body = {0xFC, 0x08, 0, 0, length, 0, 0, 0, 4, 0, 0, 0};  // tag 2300, length, offset 4
    }
    body.insert(body.end(), {10, 0, 20, 0, static_cast<uint8_t>(text.size()), 0});
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    while (body.size() % 4) body.push_back(0);
    // The words are stored low byte first, after the text has been padded to a multiple of four
    // bytes.
    for (uint16_t w : words) body.insert(body.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    while (body.size() % 4) body.push_back(0);
    return body;
  }
};

TEST_F(MeasurementRecords, TheCurrentBlockCapsFormAndPrecision) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  std::vector<uint8_t> body = Write(m, 4);
  // The format words follow the text block: {6, form, precision}.
  ASSERT_GE(body.size(), 8u);
  // Three 16-bit words take 6 bytes and two more bytes fill the block to a multiple of four, so
  // they start 8 bytes before the end. Changing the low byte is enough for small values.
  uint8_t* words = body.data() + body.size() - 8;
  EXPECT_EQ(words[0], 6);
  words[2] = 7;  // form 7
  words[4] = 9;  // precision 9
  EXPECT_LT(Read(m, body, 4), 20);
  // Values out of range do not make the read fail; they are brought down to the highest allowed
  // one, form 7 to 3 and precision 9 to 5.
  EXPECT_EQ(MeasurementPartOf(m)->displayForm, 3);
  EXPECT_EQ(MeasurementPartOf(m)->precision, 5);
}

TEST_F(MeasurementRecords, ACustomNameRoundTrips) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  MeasurementPartOf(m)->customName = nullptr;
  // The first word is the place of the value in the text. What stands before place 7 is "width =",
  // and without the equals sign and the space it becomes the custom name; the last word is the
  // precision.
  std::vector<uint8_t> stored = OlderBlock("width = 100", {7, 0, 0, 2});
  ASSERT_LT(Read(m, stored, 1), 20);
  ASSERT_EQ(MeasurementPartOf(m)->displayForm, kDisplayCustomName);
  EXPECT_EQ(vmrtest::PlainTextOf(MeasurementPartOf(m)->customName), "width");
  std::vector<uint8_t> body = Write(m, 4);
  GObj* other = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"C"), Labelled(10, 0, u"D")});
  ASSERT_LT(Read(other, body, 4), 20);
  EXPECT_EQ(MeasurementPartOf(other)->displayForm, kDisplayCustomName);
  EXPECT_EQ(MeasurementPartOf(other)->precision, 2);
  // The recompute builds the text from the name that was read and the other measurement's own
  // points, which are 10 apart, so the stored 100 does not survive.
  RecomputeGObj(other, nullptr, 0);
  EXPECT_EQ(Shown(other), "width = 10.00 pixels");
}

// In version 1 the words hold the value's place first, a flag third and the precision last;
// version 2 has one more word in front. Place 0 means that no name precedes the value, and place 6
// falls inside the 9 characters and leaves a name. A set flag, or a place beyond the text such as
// 400 or 0xFFFF, falls back to the description. A precision of 9 is again capped at 5.
TEST_F(MeasurementRecords, OlderBlocksDeriveTheFormFromTheValuePosition) {
  struct Case {
    const char* what;
    uint32_t version;
    std::vector<uint16_t> words;
    int32_t form;
    int32_t precision;
  } cases[] = {
      {"value at the start", 1, {0, 0, 0, 3}, kDisplayValueOnly, 3},
      {"value after a name", 1, {6, 0, 0, 9}, kDisplayCustomName, 5},
      {"flag set", 1, {6, 0, 1, 1}, kDisplayDescription, 1},
      {"value past the text", 1, {400, 0, 0, 2}, kDisplayDescription, 2},
      {"version 2 value after a name", 2, {0, 6, 0, 0, 4}, kDisplayCustomName, 4},
      {"version 2 value past the text", 2, {0, 0xFFFF, 0, 0, 4}, kDisplayDescription, 4},
  };
  for (const Case& c : cases) {
    GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
    EXPECT_LT(Read(m, OlderBlock("AB  = 100", c.words, c.version), c.version), 20) << c.what;
    EXPECT_EQ(MeasurementPartOf(m)->displayForm, c.form) << c.what;
    EXPECT_EQ(MeasurementPartOf(m)->precision, c.precision) << c.what;
    // The left edge comes from the position stored with the text, (10, 20), and not from the
    // measured points.
    EXPECT_EQ(m->bounds.left, 10) << c.what;
  }
}

TEST_F(MeasurementRecords, ShortOrDamagedBlocksAreRefused) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  std::vector<uint8_t> body = Write(m, 4);
  // The cuts leave nothing, part of the first word group, a piece of the text block, and finally
  // everything except the last four bytes, which hold the precision word.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{14}, body.size() - 4}) {
    std::vector<uint8_t> shorter(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_GE(Read(m, shorter, 4), 20) << cut;
  }
  std::vector<uint8_t> badTag = body;
  // This inverts the lowest byte of the tag, so the block keeps its full length and is refused for
  // its tag alone.
  badTag[0] ^= 0xFF;
  EXPECT_GE(Read(m, badTag, 4), 20);
  std::vector<uint8_t> older = Write(m, 1);
  EXPECT_EQ(older.size() % 4, 0u);
}

// --- the text's life in the sketch ---

TEST_F(MeasurementDisplay, ANewLabelOfAParentReachesTheDescribedText) {
  GObj* a = Labelled(0, 0, u"A");
  GObj* b = Labelled(100, 0, u"B");
  GObj* described = Measure(Method::kMeasureDistance, {a, b});
  GObj* valueOnly = Measure(Method::kMeasureDistance, {a, b});
  SetValueDisplayForm(valueOnly, kDisplayValueOnly);
  // Relabelling the point is the only step: the described text picks up the new name without a
  // recompute in the test. The value-only text contains no name and so stays as it was.
  SetGivenLabel(a, u"P1", 0);
  EXPECT_EQ(Shown(described), "P1|B = 100.00 pixels");
  EXPECT_EQ(Shown(valueOnly), "100.00 pixels");
  // The addresses are compared, so the interface has to give access to the format inside the
  // object and not to a copy.
  EXPECT_EQ(GObjClassOf(ObjClass::kMeasurement).TextFormatInterface->TextFormatOf(described),
            &TextObjectPartOf(described)->format);
}

TEST_F(MeasurementDisplay, NewMeasurementsGoDownTheTextColumnOfTheWindow) {
  int view = 0;
  // Here a non-null view is enough for the placement, and it is a local variable. The sketch
  // outlives it, which is why the pointer is set back to null before the test ends.
  sketch_.sketch()->hostView = &view;
  sketch_.sketch()->windowRect = {100, 50, 500, 350};
  GObj* a = Labelled(0, 0, u"A");
  GObj* b = Labelled(100, 0, u"B");
  GObj* first = Measure(Method::kMeasureDistance, {a, b});
  GObj* second = Measure(Method::kMeasureDistance, {b, a});
  sketch_.sketch()->hostView = nullptr;
  // The first text starts 10 pixels right of and 5 below the window's corner at (100, 50); the
  // next starts one pixel under the bottom of the one before.
  EXPECT_EQ(first->bounds.left, 110);
  EXPECT_EQ(first->bounds.top, 55);
  EXPECT_EQ(second->bounds.left, 110);
  EXPECT_EQ(second->bounds.top, first->bounds.bottom + 1);
}

TEST_F(MeasurementDisplay, ARebuiltTextTakesItsColourFromItsFormat) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  TextStyle& format = TextObjectPartOf(m)->format;
  // The format keeps each colour channel increased by one, so 0x11 is stored as 0x12.
  format.word[kStyleRed] = 0x11 + 1;
  format.word[kStyleGreen] = 0x22 + 1;
  format.word[kStyleBlue] = 0x33 + 1;
  SetValueDisplayForm(m, kDisplayValueOnly);
  // The object's colour has the plain channels with red in the lowest byte, giving 0x332211, while
  // textStyle keeps the increased numbers, as the 0x23 for green shows.
  EXPECT_EQ(m->colour & 0xFFFFFFu, 0x332211u);
  EXPECT_EQ(m->textStyle[kStyleGreen], 0x23);
  EXPECT_EQ(TextObjectPartOf(m)->tree->layoutState, kMfsClean);
}

TEST_F(MeasurementDisplay, AMarkedAngleIsNamedWithTheMeasureSignWhenItsLabelNeedsOne) {
  vmrtest::ScopedClassRows rows({ObjClass::kAngleMarker});
  // The row is copied and only MarkedAngle is exchanged, so the marker class keeps its other
  // operations.
  GObjClass row = GObjClassOf(ObjClass::kAngleMarker);
  row.MarkedAngle = [](const GObj*, MarkedAngleArcs* out) {
    *out = {};
    // The sweep is a negative quarter turn, yet the text has to read 90.00, so the direction of
    // the turn is dropped.
    out->Sweep = -1.5707963267948966;
    return 1;
  };
  ReplaceGObjClassRow(ObjClass::kAngleMarker, row);
  struct Case {
    const char16_t* label;
    int level;
    // The derived label "1" needs the m in front, while a given label that starts with the angle
    // sign or is a Greek letter stands alone.
    bool measureSign;
  } cases[] = {{u"1", kLabelDerived, true}, {u"\u2220ABC", kLabelGiven, false}, {u"\u03b8", kLabelGiven, false}};
  for (const Case& c : cases) {
    GObj* marker = sketch_.Add(ObjClass::kAngleMarker, Method::kSimpleAngleMarker, Genus::kAngleMarker);
    SetLabelText(marker, c.label, 0);
    LabelOf(marker)->level = c.level;
    GObj* m = Measure(Method::kMeasureMarkedAngle, {marker});
    const std::string shown = Shown(m);
    EXPECT_EQ(shown.rfind("m", 0) == 0, c.measureSign) << shown;
    EXPECT_NE(shown.find(" = 90.00"), std::string::npos) << shown;
  }
}

TEST_F(MeasurementDisplay, AParameterShowsItsValueInABox) {
  GObj* parameter = Calculation(kCalculationParameter);
  GObj* calculation = Calculation(0);
  ASSERT_NE(parameter, nullptr);
  ASSERT_NE(calculation, nullptr);
  MfsNode* box = DisplayListNode(parameter, kSlotLiveValue);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->type, kMfsLiveValue);
  EXPECT_EQ(box->firstChild, DisplayListNode(parameter, kSlotValueText));
  EXPECT_EQ(DisplayListNode(calculation, kSlotLiveValue), nullptr);
  // Boxed or not, the text reads the same.
  const std::string shown = Shown(parameter);
  // The two names differ, so the comparison starts at the equals sign.
  EXPECT_EQ(shown.substr(shown.find(" = ")), Shown(calculation).substr(Shown(calculation).find(" = ")));
  // The box frames the value: 5 pixels each side.
  EXPECT_EQ(box->width, box->firstChild->width + box->firstChild->overhang + 10);
  // While the value is edited in place the box takes the editor's size and hides its value.
  MfsNode* editor = NewTextNode(nullptr, u"123456789", 9);
  MfsDrawContext context = MakeMfsDrawContext(port_.port(), nullptr, 0, 0);
  // The editor has to be laid out first, because the box takes its width from the editor's
  // measured width and overhang.
  LayoutMfsTree(editor, &context);
  const int16_t widthBefore = static_cast<int16_t>(parameter->bounds.right - parameter->bounds.left);
  const int32_t boxBefore = box->width;
  SyncEditorFrame(parameter, editor);
  EXPECT_NE(BoxedValueOf(box)->flags & kBoxedValueHidden, 0);
  EXPECT_EQ(box->width, editor->width + editor->overhang + 10);
  // The bounds of the whole parameter grow by just as much as the box, so the rest of the text
  // keeps its width.
  EXPECT_EQ(parameter->bounds.right - parameter->bounds.left, widthBefore + box->width - boxBefore);
  FreeMfsNode(editor);
  // A value object without a box is left as it is.
  const Rect16 before = calculation->bounds;
  // The calculation has no box to resize, so the node passed in plays no part and its right edge
  // must not move.
  SyncEditorFrame(calculation, box);
  EXPECT_EQ(calculation->bounds.right, before.right);
}

TEST_F(MeasurementDisplay, TheFrameDrawsTheWholeTextAndTheHotAndSelectedLooks) {
  GObj* m = Measure(Method::kMeasureDistance, {Labelled(0, 0, u"A"), Labelled(100, 0, u"B")});
  DrawPort* port = port_.port();
  // The paint area is far larger than the text, so clipping cannot hide part of the drawing.
  port->PaintRect = {-1000, -1000, 1000, 1000};
  port_.drawn.clear();
  GObjClassOf(ObjClass::kMeasurement).Draw(port, m);
  std::u16string drawn;
  for (const auto& text : port_.drawn) drawn += text.Text;
  EXPECT_EQ(drawn, u"AB = 100.00 pixels");
  // A recorded rectangle call lists opposite corners in pairs, so the points are read two at a
  // time. The result is gathered afresh on each call, which is why the recording is cleared before
  // each new drawing.
  auto rects = [&] {
    std::vector<QRectF> out;
    for (const vmrtest::RecordedCall& call : port_.recording().calls())
      if (call.kind == vmrtest::RecordedCall::kRects)
        for (size_t i = 0; i + 1 < call.points.size(); i += 2)
          out.push_back(QRectF(call.points[i], call.points[i + 1]));
    return out;
  };
  EXPECT_TRUE(rects().empty());
  const Rect16 b = m->bounds;
  m->hotFlags |= kHotFlagHot;
  port_.recording().clear();
  GObjClassOf(ObjClass::kMeasurement).Draw(port, m);
  // A 3-pixel frame drawn 2 pixels outside the bounds.
  ASSERT_EQ(rects().size(), 1u);
  EXPECT_LT(rects()[0].left(), b.left);
  EXPECT_LT(rects()[0].top(), b.top);
  EXPECT_GT(rects()[0].right(), b.right);
  EXPECT_EQ(port_.recording().calls().back().penWidth, 3);
  // Without this reset the hot frame could be drawn again and be mistaken for the selection's
  // outer frame.
  m->hotFlags = 0;
  port_.recording().clear();
  GObjClassOf(ObjClass::kMeasurement).DrawSelected(port, m);
  // The outer frame, then the tinted box over the bounds.
  const std::vector<QRectF> selected = rects();
  ASSERT_GE(selected.size(), 2u);
  EXPECT_EQ(selected[0].left(), b.left - 1);
  EXPECT_EQ(selected[0].top(), b.top - 1);
  // The search begins at the second rectangle because the first is the outer frame, one pixel
  // outside the bounds; the box lies exactly on their corner.
  EXPECT_TRUE(std::any_of(selected.begin() + 1, selected.end(),
                          [&](const QRectF& r) { return r.left() == b.left && r.top() == b.top; }));
}

}  // namespace measurement_display_test
