/*
 * Builds images of points, segments, circles and arcs under translation, rotation, dilation,
 * reflection and parametric colour, and compares them with worked coordinates. An image takes its
 * pre-image as first parent, further parents as the transformation's inputs, and stored numbers as
 * a data list of 32-bit words. Recomputing turns these into geometry, or leaves the image
 * undefined when an input gives no usable value. Further tests pass the data list through its file
 * record, map drags back through the transformation and fill the mark slots from the selection.
 * Screen y grows downwards, so moving up means a smaller y.
 */
#include "kinds/geometry/transformations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kinds/geometry/arcs.h"
#include "kinds/geometry/circles.h"
#include "kinds/kind_support.h"
#include "model/class_flatten.h"
#include "model/object_factory.h"
#include "model/recompute.h"
#include "model/selection.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "model/transform_marks.h"
#include "tests/kinds/kinds_fixture.h"
#include "tests/support/fixture_kinds.h"

namespace vmrtest {
namespace transformations_test {

using namespace MarkSlotIndex;

// Measurements that answer their value from a double in their class part.
int StoredValue(const GObj* object, double* out) {
  // Copied as bytes, because the class part is raw storage behind the object header.
  std::memcpy(out, ClassPartOf(object), sizeof *out);
  // Zero tells the caller that there is no value, so a NaN or infinite measurement leaves its
  // dependants undefined.
  return std::isfinite(*out) ? 1 : 0;
}
GObjClass MeasurementRow() {
  GObjClass row = GObjClassOf(ObjClass::kMeasurement);
  // Makes room behind the header for the double that Measure writes and StoredValue reads.
  row.ObjectSize = sizeof(GObj) + sizeof(double);
  row.ObjectValue = StoredValue;
  return row;
}

// The kinds, with measurements that hold a value and the mark feedback recorded instead of shown.
class TransformationsTest : public KindsTest {
 protected:
  TransformationsTest() { gFeedback = &feedback_; }
  ~TransformationsTest() override { gFeedback = nullptr; }

  GObj* Measure(GenusIndex genus, double value) {
    GObj* m = sketch_.Add(ObjClass::kMeasurement, Method::kMeasureAngle, genus);
    std::memcpy(ClassPartOf(m), &value, sizeof value);
    return m;
  }
  // An image of the first parent by the method, with the doubles as its data list, computed.
  GObj* Image(ConstraintIndex method, const std::vector<GObj*>& parents, const std::vector<double>& data = {}) {
    // The first parent is the pre-image, and the image takes over its class and genus.
    GObj* preImage = parents.front();
    GObj* image = sketch_.Add(preImage->classIndex, method, preImage->genus);
    ListOffset list = 0;
    for (GObj* parent : parents) ListHeapAppend(&list, parent->handle);
    EXPECT_EQ(SetGObjParents(image, list), 1);
    for (double v : data) {
      // List entries are 32-bit words, so a double fills two of them in a row.
      uint32_t words[2];
      DoubleToWords(v, words);
      ListHeapAppend(&image->data, words[0]);
      ListHeapAppend(&image->data, words[1]);
    }
    // Not every class has an initialiser, so a null entry is passed over.
    if (InitDataOp init = GObjClassOf(image->classIndex).InitData) {
      EXPECT_EQ(init(image, nullptr), 1);
    }
    // Comes last, since computing the image reads the parents, the data list and the class data
    // set up above.
    RecomputeGObj(image, nullptr, 0);
    return image;
  }
  // Comparing the bytes tells -0.0 from 0.0, which == would accept as equal.
  static bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  // The replaced service is a plain function pointer, so its lambda cannot capture the fixture and
  // reaches the list through this static instead.
  static std::vector<int32_t>* gFeedback;
  std::vector<int32_t> feedback_;
  GObjClassRowInstaller measurements_{ObjClass::kMeasurement, MeasurementRow()};
  MarkServiceOpsInstaller marks_{[] {
    MarkServiceOps ops = KindMarkServices();
    ops.MakeMarkRecord = [](GObj* const*, int32_t kind) { gFeedback->push_back(kind); };
    return ops;
  }()};
};
std::vector<int32_t>* TransformationsTest::gFeedback = nullptr;

TEST_F(TransformationsTest, QuarterAndHalfTurnsAreExact) {
  struct Case {
    double sine, cosine;
    PointD expected;
  };
  // Sine -1 with cosine 0 takes (3, 0) to (0, -3), a quarter turn upwards on the screen. A rounded
  // cosine of about 6e-17 would leave a tiny x behind, which the bit comparison catches.
  for (Case c : {Case{-1, 0, {0, -3}}, Case{0, -1, {-3, 0}}, Case{1, 0, {0, 3}}}) {
    // The trailing 90 and 0 are the same for all three turns, so the result can only follow the
    // stored sine and cosine.
    GObj* image = Image(Method::kRotateByStoredAngle, {Point(3, 0), Point(0, 0)}, {c.sine, c.cosine, 90, 0});
    ASSERT_TRUE(image->defined);
    EXPECT_TRUE(SameBits(At(image).x, c.expected.x) && SameBits(At(image).y, c.expected.y))
        << c.sine << " " << c.cosine << ": " << At(image).x << ", " << At(image).y;
  }
  TransformParams quarter{};
  quarter.sine = -1;
  double angle[1] = {kHalfPi};
  // Mode -1 maps a single angle instead of a point: pi/2 less the quarter turn is exactly 0.
  PointMapOfType(kTransformRotate)(&quarter, angle, -1);
  EXPECT_EQ(angle[0], 0.0);
}

TEST_F(TransformationsTest, AMeasuredAngleTurnsInTheSketchUnitAgainstTheScreen) {
  // In this unit the value 30 means degrees: 10 cos 30° = 8.660254 and 10 sin 30° = 5. The y is
  // negative because a positive angle turns counter-clockwise as seen on the screen.
  sketch_.sketch()->preferences.angleUnit = 1;
  GObj* image = Image(Method::kRotateByAngle, {Point(10, 0), Point(0, 0), Measure(Genus::kAngleMeasurement, 30)});
  ASSERT_TRUE(image->defined);
  EXPECT_NEAR(At(image).x, 8.660254, 1e-6);
  EXPECT_NEAR(At(image).y, -5, 1e-9);
  // A marked angle marker gives no angle: the image is undefined.
  EXPECT_FALSE(Image(Method::kRotateByMarker, {Point(10, 0), Point(0, 0), Point(1, 1)})->defined);
}

TEST_F(TransformationsTest, PointImagesOfEachInputKind) {
  sketch_.sketch()->preferences.distanceUnit = 0;
  GObj* o = Point(0, 0);
  GObj* u = Point(0, 10);
  GObj* s = Construct(Method::kSegment, {Point(0, 0), Point(6, 0)});
  GObj* t = Construct(Method::kSegment, {Point(0, 0), Point(3, 0)});
  struct Case {
    const char* what;
    ConstraintIndex method;
    std::vector<GObj*> others;
    std::vector<double> data;
    PointD expected;
  };
  // The pre-image is (10, 20) throughout. A stored offset is held as pixels, value and unit, and
  // the second one goes up: 20 - 3 = 17. The point angle runs from (1, 0) to (0, 1), taking (x, y)
  // to (-y, x). The segment ratio is first over second, 6 / 3 = 2. For the point ratio, (2, 5)
  // counts by its projection on the line from o to (4, 0), so the ratio is 2 / 4 and its y plays
  // no part.
  const Case cases[] = {
      {"vector", Method::kTranslateByVector, {o, u}, {}, {10, 30}},
      {"stored offsets, upwards", Method::kTranslateByStoredOffsets, {}, {5, 5, 0, 3, 3, 0}, {15, 17}},
      {"stored polar, a quarter turn up", Method::kTranslateByStoredPolar, {}, {-1, 0, 90, 0, 4, 4, 0}, {10, 16}},
      {"distances, upwards",
       Method::kTranslateByDistances,
       {Measure(Genus::kDistanceMeasurement, 2), Measure(Genus::kDistanceMeasurement, 7)},
       {},
       {12, 13}},
      {"angle of three points", Method::kRotateByPointAngle, {o, Point(1, 0), o, Point(0, 1)}, {}, {-20, 10}},
      {"ratio of two segments", Method::kDilateBySegmentRatio, {o, s, t}, {}, {20, 40}},
      {"ratio of three points", Method::kDilateByPointRatio, {o, o, Point(4, 0), Point(2, 5)}, {}, {5, 10}},
      {"reflection", Method::kReflect, {Construct(Method::kLine, {o, Point(1, 1)})}, {}, {20, 10}},
  };
  for (const Case& c : cases) {
    // The pre-image has to be the first parent; the inputs of the method follow in the order it
    // expects.
    std::vector<GObj*> parents{Point(10, 20)};
    parents.insert(parents.end(), c.others.begin(), c.others.end());
    GObj* made = Image(c.method, parents, c.data);
    ASSERT_TRUE(made->defined) << c.what;
    EXPECT_NEAR(At(made).x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(At(made).y, c.expected.y, 1e-9) << c.what;
  }
}

TEST_F(TransformationsTest, AZeroRatioCollapsesPointsOntoTheCentreAndLeavesPathsUndefined) {
  GObj* centre = Point(5, 5);
  GObj* zero = Measure(Genus::kValueMeasurement, 0);
  GObj* point = Image(Method::kDilateByValue, {Point(20, 30), centre, zero});
  ASSERT_TRUE(point->defined);
  EXPECT_EQ(At(point).x, 5);
  EXPECT_EQ(At(point).y, 5);
  GObj* segment = Construct(Method::kSegment, {Point(0, 0), Point(10, 0)});
  // A segment shrunk to a single point has no direction, so it is undefined, whereas the point
  // above has a valid image.
  EXPECT_FALSE(Image(Method::kDilateByValue, {segment, centre, zero})->defined);
  // StoredValue reports no value for NaN, and the image becomes undefined even though a point
  // could take a zero ratio.
  EXPECT_FALSE(Image(Method::kDilateByValue, {Point(1, 1), centre, Measure(Genus::kValueMeasurement, NAN)})->defined);
}

TEST_F(TransformationsTest, CurvesKeepPositiveRadiiAndReflectionsReverseArcs) {
  // The radius is 5, from the offsets 3 and 4. Ratio -2 gives radius 10, since the sign only
  // affects where the centre goes: 10 x -2 = -20.
  GObj* circle = Construct(Method::kCircleByCentreAndPoint, {Point(10, 0), Point(13, 4)});
  GObj* dilated = Image(Method::kDilateByStoredRatio, {circle, Point(0, 0)}, {-2});
  ASSERT_TRUE(dilated->defined);
  EXPECT_EQ(CircleGeometryOf(dilated).radius, 10);
  EXPECT_EQ(CircleGeometryOf(dilated).centre.x, -20);

  GObj* arc = Construct(Method::kArcThroughPoints, {Point(0, -10), Point(10, 0), Point(0, 10)});
  GObj* mirror = Construct(Method::kLine, {Point(20, 0), Point(20, 5)});
  GObj* reflected = Image(Method::kReflect, {arc, mirror});
  ASSERT_TRUE(reflected->defined);
  // A mirror image runs the other way round, so the orientation changes sign.
  EXPECT_EQ(ArcGeometryOf(reflected).head.orientation, -ArcGeometryOf(arc).head.orientation);
  // The three points lie on a circle about the origin, and the mirror x = 20 takes x = 0 to 40.
  EXPECT_NEAR(ArcGeometryOf(reflected).head.centre.x, 40, 1e-9);

  TransformParams across{};
  across.mirrorEnd = {0, 10};  // direction pi/2
  double angle[1] = {0.1};
  PointMapOfType(kTransformReflect)(&across, angle, -1);
  // A direction a reflected in a line of direction m becomes 2m - a, here pi - 0.1.
  EXPECT_NEAR(angle[0], kPi - 0.1, 1e-12);
}

TEST_F(TransformationsTest, ANegativeDilationTurnsAnArcHalfWayRound) {
  GObj* arc = Construct(Method::kArcThroughPoints, {Point(0, -10), Point(10, 0), Point(0, 10)});
  GObj* image = Image(Method::kDilateByStoredRatio, {arc, Point(0, 0)}, {-1});
  ASSERT_TRUE(image->defined);
  // The image of (10, 0), the arc's middle, is (-10, 0): the image arc passes through it.
  const ArcHead& h = ArcGeometryOf(image).head;
  // A negative ratio amounts to a half turn, which keeps the orientation, unlike a reflection.
  EXPECT_EQ(h.orientation, ArcGeometryOf(arc).head.orientation);
  // The start and end angles must turn by pi along with the points: moving the centre and scaling
  // the radius alone would leave the arc on the right-hand side, starting at (0, -10).
  EXPECT_NEAR(h.centre.x + h.radius * std::cos(h.startAngle), 0, 1e-9);
  EXPECT_NEAR(h.centre.y + h.radius * std::sin(h.startAngle), 10, 1e-9) << "the image of (0, -10)";
  EXPECT_NEAR(h.centre.y + h.radius * std::sin(h.endAngle), -10, 1e-9) << "the image of (0, 10)";
}

TEST_F(TransformationsTest, MeasuredDistancesMoveUpByTheirLengthInTheSketchUnit) {
  sketch_.sketch()->preferences.distanceUnit = 1;
  // The measurements give the horizontal distance first and then the vertical one, so a zero
  // leaves x at exactly 50.
  GObj* image = Image(Method::kTranslateByDistances, {Point(50, 50), Measure(Genus::kDistanceMeasurement, 0),
                                                      Measure(Genus::kDistanceMeasurement, 2)});
  ASSERT_TRUE(image->defined);
  EXPECT_EQ(At(image).x, 50);
  EXPECT_DOUBLE_EQ(At(image).y, 50 - 2 * DistanceUnitPixelLength(1));
}

// Reads a record body (after the construction id) into the image's data list.
ResultCode ReadStored(GObj* image, std::vector<uint8_t> body, uint32_t sectionVersion) {
  FlattenContext c{};
  c.mode = kFlattenTransfer;
  c.advance = 1;
  // The version selects the layout: the tests read plain pixel values with 1 and the fuller stored
  // form with 5.
  c.settings.sectionVersion = sectionVersion;
  c.source = {kFlattenSideFileRecord, static_cast<uint32_t>(body.size()), body.data(), body.data(), nullptr};
  c.target = {kFlattenSideObject, 0, nullptr, nullptr, image};
  return FlattenTransformData(&c);
}
std::vector<uint8_t> Body(std::initializer_list<double> values) {
  // Two zero bytes come before the doubles.
  std::vector<uint8_t> body(2, 0);
  for (double v : values) {
    uint8_t bytes[8];
    std::memcpy(bytes, &v, 8);
    body.insert(body.end(), bytes, bytes + 8);
  }
  return body;
}
// The index counts 32-bit words, not doubles, so consecutive doubles are at 0, 2, 4 and so on.
double DataDouble(const GObj* object, uint32_t word) {
  uint32_t words[2];
  uint32_t count = 0;
  const uint32_t* all = ListElements(object->data, &count);
  EXPECT_GE(count, word + 2);
  std::memcpy(words, all + word, 8);
  return WordsToDouble(words);
}

TEST_F(TransformationsTest, OlderRecordsKeepPixelsAtNinetySixPerInch) {
  sketch_.sketch()->preferences.distanceUnit = 2;
  GObj* image = Image(Method::kTranslateByStoredOffsets, {Point(0, 0)}, {0, 0, 0, 0, 0, 0});
  // At 96 pixels per inch the two values stand for one inch and half an inch. They are converted
  // to the current pixel length of an inch, so the stored numbers need not stay 96 and 48.
  ASSERT_EQ(ReadStored(image, Body({96, 48}), 1), kResultOk);
  const double inch = DistanceUnitPixelLength(2);
  EXPECT_DOUBLE_EQ(DataDouble(image, 0), inch);
  EXPECT_DOUBLE_EQ(DataDouble(image, 2), 1.0) << "one inch in the sketch's unit";
  EXPECT_DOUBLE_EQ(DataDouble(image, 6), -inch / 2) << "the older vertical value is the other way up";
  RecomputeGObj(image, nullptr, 0);
  EXPECT_DOUBLE_EQ(At(image).x, inch);
  // Stored vertical offsets count upwards, so the negative half inch moves the image down, to a
  // larger y.
  EXPECT_DOUBLE_EQ(At(image).y, inch / 2);

  EXPECT_EQ(ReadStored(image, Body({96}), 1), kFlattenRecordDamaged) << "too short";
}

TEST_F(TransformationsTest, StoredValuesRoundTripThroughTheirRecord) {
  sketch_.sketch()->preferences.distanceUnit = 1;
  const double cm = DistanceUnitPixelLength(1);
  GObj* image = Image(Method::kTranslateByStoredPolar, {Point(0, 0)});
  // The layout is sine, cosine and angle as doubles in words 0 to 5, the angle unit in word 6, the
  // distance in pixels and in units in words 8 to 11, and the distance unit in word 12. Words 7
  // and 13 carry no value.
  uint32_t stored[14] = {};
  // 0.5 and 0.75 cannot be the sine and cosine of one angle, so finding them in the copy shows
  // that they were carried over and not worked out again from -30.
  DoubleToWords(0.5, stored);
  DoubleToWords(0.75, stored + 2);
  DoubleToWords(-30, stored + 4);
  stored[6] = 1;
  DoubleToWords(3 * cm, stored + 8);
  DoubleToWords(3, stored + 10);
  stored[12] = 1;
  ASSERT_EQ(StoreDataWords(image, stored, 14), 1);
  // The size pass needs no target buffer. It reports how many bytes the transfer below will write,
  // and the buffer is allocated from that.
  FlattenContext size{};
  size.mode = kFlattenSize;
  size.source = {kFlattenSideObject, 0, nullptr, nullptr, image};
  size.target = {kFlattenSideFileRecord, 0, nullptr, nullptr, nullptr};
  ASSERT_EQ(FlattenTransformData(&size), kResultOk);
  // Two leading bytes, then seven words for the angle and five for the distance: 50 bytes. The two
  // unused words are left out.
  ASSERT_EQ(size.target.size, 2u + 4 * (7 + 5));
  std::vector<uint8_t> body(size.target.size);
  FlattenContext write{};
  write.mode = kFlattenTransfer;
  write.advance = 1;
  write.source = size.source;
  write.target = {kFlattenSideFileRecord, size.target.size, body.data(), body.data(), nullptr};
  ASSERT_EQ(FlattenTransformData(&write), kResultOk);

  // Seven doubles make 14 words, all zero, so the copy starts without the values it is about to
  // read.
  GObj* copy = Image(Method::kTranslateByStoredPolar, {Point(0, 0)}, {0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(ReadStored(copy, body, 5), kResultOk);
  uint32_t a = 0, b = 0;
  const uint32_t* wa = ListElements(image->data, &a);
  const uint32_t* wb = ListElements(copy->data, &b);
  ASSERT_EQ(a, 14u);
  ASSERT_EQ(b, 14u);
  // Words 7 and 13 are skipped, since the record does not hold them.
  for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) EXPECT_EQ(wa[i], wb[i]) << i;

  // The distance unit is the last word written, so its low byte is four from the end.
  body[body.size() - 4] = 7;  // an unknown distance unit
  EXPECT_EQ(ReadStored(copy, body, 5), kFlattenRecordDamaged);
}

TEST_F(TransformationsTest, AnEqualStoredRatioIsTheSameDilationAndTheNextDoubleIsNot) {
  GObj* p = Point(1, 2);
  GObj* centre = Point(0, 0);
  GObj* first = Image(Method::kDilateByStoredRatio, {p, centre}, {1.5});
  int reversed = 0;
  const uint32_t rule = ConstraintAt(Method::kDilateByStoredRatio).DuplicateRule;
  ListOffset parents = HandleList({p, centre});
  ListOffset same = DoubleList({1.5});
  // The closest double above 1.5, so a comparison with even the smallest tolerance would wrongly
  // match it.
  ListOffset next = DoubleList({std::nextafter(1.5, 2.0)});
  EXPECT_EQ(FindEqualConstruction(rule, parents, same, Method::kDilateByStoredRatio, nullptr, 0, &reversed), first);
  EXPECT_EQ(FindEqualConstruction(rule, parents, next, Method::kDilateByStoredRatio, nullptr, 0, &reversed), nullptr);
  // The search leaves these lists to the caller, so they are freed here.
  for (ListOffset* list : {&parents, &same, &next}) ListHeapFree(list);
}

TEST_F(TransformationsTest, DraggingAnImageMapsTheMotionBackThroughTheTransformation) {
  struct Case {
    const char* what;
    GObj* image;
    double displacement[2];
    double target[2];
    double angle;
  };
  GObj* p = Point(0, 0);
  const Case cases[] = {
      {"translate", Image(Method::kTranslateByStoredOffsets, {p}, {5, 5, 0, 3, 3, 0}), {1, 2}, {4, -2}, 0.5},
      {"quarter turn about (10, 0)",
       Image(Method::kRotateByStoredAngle, {p, Point(10, 0)}, {-1, 0, 90, 0}),
       {0, 1},
       {10, 0},
       0.5},
      {"dilate by 2 about (0, 0)", Image(Method::kDilateByStoredRatio, {p, Point(0, 0)}, {2}), {4, 2}, {0, 1}, 0.5},
      {"reflect in x = 5",
       Image(Method::kReflect, {p, Construct(Method::kLine, {Point(5, 0), Point(5, 1)})}),
       {1, 1},
       {0, 3},
       0.5},
  };
  // Displacement, angle and target point, in that order. Displacements ignore where the
  // transformation is centred: a translation leaves them alone, while the target moves from (4,
  // -2) to (-1, 1). The quarter turn's target is its own centre and stays put. In x = 5 the target
  // (0, 3) goes to (10, 3). The angle is an amount of turning, so rotations and dilations keep it
  // and a reflection changes its sign.
  const double expected[][5] = {
      {1, 2, 0.5, -1, 1},    // target - (5, -3)
      {-1, 0, 0.5, 10, 0},   // the inverse quarter turn
      {2, 1, 0.5, 0, 0.5},   // halved
      {-1, 1, -0.5, 10, 3},  // reflected, the angle negated
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Values 0 and 1 are the displacement, 2 the angle, and 5 and 6 the target. 3 and 4 are filled
    // with zeros and not compared.
    double block[7] = {c.displacement[0], c.displacement[1], c.angle, 0, 0, c.target[0], c.target[1]};
    uint32_t count = 0;
    ApplyTransformToPoint(ListElements(c.image->parents, &count), c.image, block, 0);
    const double got[5] = {block[0], block[1], block[2], block[5], block[6]};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(got[k], expected[i][k], 1e-12) << c.what << " value " << k;
  }
  double untouched[7] = {1, 2, 3, 4, 5, 6, 7};
  uint32_t count = 0;
  ApplyTransformToPoint(ListElements(cases[0].image->parents, &count), cases[0].image, untouched, 3);
  EXPECT_EQ(untouched[5], 6) << "other modes change nothing";
}

TEST_F(TransformationsTest, TheMarkCommandWalksTheSelectionIntoTheGroup) {
  GObj* a = Point(0, 0);
  GObj* b = Point(1, 0);
  GObj* c = Point(2, 0);
  // The order of selection decides the slots: the first point goes to the slot named in the
  // command, the next two to the vertex and the last point.
  for (GObj* o : {a, b, c}) SelectGObj(o);
  MarkCommand(kAngleFirstPoint);
  Sketch* s = sketch_.sketch();
  EXPECT_EQ(s->markSlots[kAngleFirstPoint].object, a);
  EXPECT_EQ(s->markSlots[kAngleVertex].object, b);
  EXPECT_EQ(s->markSlots[kAngleLastPoint].object, c);
  EXPECT_TRUE(IsMarkSet(kAngleByPoints));
  EXPECT_EQ(s->selectionHead, nullptr);
  // The three points give a single feedback call for the whole group.
  EXPECT_EQ(feedback_, (std::vector<int32_t>{8}));

  // Two distances: the second-distance slot takes the first into both slots, then the next into the first.
  GObj* d1 = Measure(Genus::kDistanceMeasurement, 1);
  GObj* d2 = Measure(Genus::kDistanceMeasurement, 2);
  SelectGObj(d1);
  SelectGObj(d2);
  SelectGObj(a);  // not a distance: stays selected
  MarkCommand(kSecondDistance);
  EXPECT_EQ(s->markSlots[kSecondDistance].object, d1);
  EXPECT_EQ(s->markSlots[kFirstDistance].object, d2);
  EXPECT_EQ(s->distanceMarkMode, 1);
  EXPECT_EQ(s->selectionHead, a);
  // Null marks the end of the selection chain, so the point is selected and alone, where an
  // unselected object would hold kGObjUnlinked.
  EXPECT_EQ(a->nextSelected, nullptr);
}

TEST_F(TransformationsTest, TheDefaultMirrorIsTheNearestShownLine) {
  GObj* vertical = Construct(Method::kSegment, {Point(150, 0), Point(150, 10)});
  GObj* sloped = Construct(Method::kLine, {Point(0, 0), Point(10, 10)});  // through (100, 100)
  // Also runs through (100, 100), so nothing but its hidden state keeps it from tying with the
  // sloped line. The vertical segment is 50 units away.
  GObj* hidden = Construct(Method::kLine, {Point(0, 100), Point(10, 100)});
  hidden->hiddenState = kHiddenByUser;
  EXPECT_EQ(FindTransformMirror(), sloped);
  // The search also stores its find as the marked mirror and gives feedback for it, so it changes
  // the sketch as well as answering.
  EXPECT_EQ(sketch_.sketch()->markSlots[kMirror].object, sloped);
  EXPECT_EQ(feedback_, (std::vector<int32_t>{kMirror}));
  EXPECT_NE(vertical, sloped);
}

TEST_F(TransformationsTest, AParametricColourCopiesTheGeometryAndTakesTheColourGiven) {
  struct Colours {
    static int Spectrum(double low, double high, double value, uint32_t, int spectrum, uint32_t* rgb) {
      *rgb = spectrum ? static_cast<uint32_t>(255 * (value - low) / (high - low)) : 0x00FF00;
      return 1;
    }
  };
  InteractionServiceOps ops{};
  ops.SpectrumColorForValue = Colours::Spectrum;
  // The replacement lasts as long as this object, so it has to stay alive through the recomputes
  // below.
  InteractionServiceOpsInstaller colours(ops);
  GObj* p = Point(7, 8);
  GObj* image = Image(Method::kParametricColour, {p, Measure(Genus::kValueMeasurement, 5)});
  EXPECT_FALSE(image->defined) << "no mode and domain stored yet";
  // Word 0 is the mode, and the low and high ends of the domain follow as doubles in words 1 to 2
  // and 3 to 4.
  uint32_t words[5] = {0x10, 0, 0, 0, 0};
  DoubleToWords(0, words + 1);
  DoubleToWords(10, words + 3);
  ASSERT_EQ(StoreDataWords(image, words, 5), 1);
  image->colour = 0xAB000000;
  RecomputeGObj(image, nullptr, 0);
  ASSERT_TRUE(image->defined);
  EXPECT_EQ(At(image).x, 7);
  // The value 5 in the domain 0 to 10 gives 255 x 5 / 10 = 127.5, cut to 127, or 0x7F. The top
  // byte 0xAB is kept, and only the lower three bytes are replaced.
  EXPECT_EQ(image->colour, 0xAB00007Fu);
}

}  // namespace transformations_test
}  // namespace vmrtest
