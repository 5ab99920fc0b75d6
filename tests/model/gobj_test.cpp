/*
 * Checks the rules that apply to objects of different classes (font steps, opacity floors, style
 * capabilities, layers, snapshots) and the table that gives a class its constants and operations.
 * Most tests build a bare object on the stack with MakeObject, set the few fields a rule reads and
 * pass the address of its common part. Class operations and constants are read through
 * GObjClassOf, a table shared by all tests, so the test that registers operations first takes a
 * scoped hold on the row. The label anchor test also needs a sketch, because the result depends on
 * its window.
 */
#include "model/gobj.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "model/class_flatten.h"
#include "model/class_table.h"
#include "model/sketch.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/scoped_tables.h"

namespace gobj_test {

// An object with room for a small class part.
struct TestObject {
  // The common part comes first and the class words follow it directly: the functions get a GObj
  // pointer and reach the class part behind it, so swapping the two members would make them read
  // other memory.
  GObj common{};
  int32_t classPart[4]{};
};

// Fields not set here stay at their initial values. The opacity starts at 0.5, which differs from
// the stored values expected of a first SetFillOpacity call, so that call has a change to report.
TestObject MakeObject(uint32_t classIndex, GenusIndex genus, ConstraintIndex constraint = Method::kMidpoint) {
  TestObject o;
  o.common.classIndex = classIndex;
  o.common.genus = genus;
  o.common.constraintIndex = constraint;
  o.common.fillOpacity = 0.5f;
  return o;
}

// A size between two steps moves to its neighbour in the given direction: 11 goes up to 12 and
// down to 10. Direction 0 steps down just as -1 does. A size beyond either end moves inwards (200
// down to 128, 5 up to 8) but stays as it is when asked to go further out.
TEST(GObj, StepFontSize) {
  struct Case {
    int size, direction, expected;
  } cases[] = {
      {72, 1, 128}, {128, 1, 128}, {200, -1, 128}, {5, 1, 8},     {8, -1, 8}, {11, 1, 12},
      {11, -1, 10}, {12, 1, 14},   {12, 0, 10},    {200, 1, 200}, {5, -1, 5}, {9, -1, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StepFontSize(c.size, c.direction), c.expected) << c.size << " by " << c.direction;
  }
}

// The request is clamped to the range from a floor to 1. The floor is 0.1 unless the object may
// become fully transparent: a polygon with style bit 0, or an angle marker whose first class word
// is positive. The same style bit on a circle interior changes nothing, so 0 is stored there as
// 0.1.
TEST(GObj, SetFillOpacityKeepsWithinTheFloor) {
  struct Case {
    uint32_t classIndex;
    GenusIndex genus;
    uint32_t styleFlags;
    int32_t classWord;
    float requested, stored;
  } cases[] = {
      {ObjClass::kPolygon, Genus::kPolygon, 0, 0, 0.05f, 0.1f},  // polygon: floor 0.1
      {ObjClass::kPolygon, Genus::kPolygon, 0, 0, 1.5f, 1.0f},
      {ObjClass::kPolygon, Genus::kTriangle, 1, 0, 0.05f, 0.05f},  // polygon with style bit 0 may go to 0
      {ObjClass::kPolygon, Genus::kTriangle, 1, 0, -1.0f, 0.0f},
      {ObjClass::kCircleInterior, Genus::kCircleInterior, 1, 0, 0.0f, 0.1f},  // no fill-opacity rule
      {ObjClass::kAngleMarker, Genus::kAngleMarker, 0, 1, 0.0f, 0.0f},        // whose first class word is positive
      {ObjClass::kAngleMarker, Genus::kAngleMarker, 0, 0, 0.0f, 0.1f},
  };
  for (const Case& c : cases) {
    TestObject o = MakeObject(c.classIndex, c.genus);
    o.common.styleFlags = c.styleFlags;
    // Of these cases, it matters for the angle markers, where 1 lowers the floor to 0 and 0 leaves
    // it at 0.1.
    o.classPart[0] = c.classWord;
    EXPECT_EQ(SetFillOpacity(&o.common, c.requested), 1) << c.classIndex << " " << c.requested;
    EXPECT_FLOAT_EQ(StoredFillOpacity(&o.common), c.stored) << c.classIndex << " " << c.requested;
  }
  // The return value compares what is stored before and after, not what was asked for. Starting
  // from 0.5, the value 0.3 is a change and 0.3 again is none; 0.01 is stored as 0.1, and 0.02
  // then ends at the same 0.1 and reports 0.
  TestObject polygon = MakeObject(ObjClass::kPolygon, Genus::kPolygon);
  EXPECT_EQ(SetFillOpacity(&polygon.common, 0.3f), 1);
  EXPECT_EQ(SetFillOpacity(&polygon.common, 0.3f), 0);
  EXPECT_EQ(SetFillOpacity(&polygon.common, 0.01f), 1);
  EXPECT_EQ(SetFillOpacity(&polygon.common, 0.02f), 0);  // both end at the floor
}

// The whole mask is compared, so an extra capability fails as much as a missing one. A parametric
// colour takes the colour capability away from polygon, segment and point alike, since the colour
// is then set by the construction.
TEST(GObj, AreaAndStraightStyleCapabilities) {
  constexpr uint32_t kAreaCaps = kStyleStroked | kStyleOpacityFromParent;
  constexpr uint32_t kLineCaps = kStyleStroked | kStyleLineStyle | kStyleLineWeight;
  constexpr uint32_t kPointCaps = kStyleStroked | kStylePointStyle;
  struct Case {
    uint32_t classIndex;
    GenusIndex genus;
    ConstraintIndex constraint;
    uint32_t styleFlags, caps;
  } cases[] = {
      {ObjClass::kPolygon, Genus::kTriangle, Method::kPolygon, 0, kAreaCaps | kStyleColour | kStyleFillOpacityRule},
      {ObjClass::kPolygon, Genus::kTriangle, Method::kPolygon, 1,  // with style bit 0 also the line weight
       kAreaCaps | kStyleColour | kStyleFillOpacityRule | kStyleLineWeight},
      {ObjClass::kPolygon, Genus::kPolygon, Method::kParametricColour, 0,
       kAreaCaps | kStyleFillOpacityRule},  // no colour
      {ObjClass::kCircleInterior, Genus::kCircleInterior, Method::kCircleInterior, 0, kAreaCaps | kStyleColour},
      // The perimetered-interior genus climbs to Polygon.
      {ObjClass::kArcInterior, Genus::kPerimeteredInterior, Method::kArcSector, 0,
       kAreaCaps | kStyleColour | kStyleFillOpacityRule},
      {ObjClass::kStraight, Genus::kSegment, Method::kSegment, 0, kLineCaps | kStyleColour},
      {ObjClass::kStraight, Genus::kSegment, Method::kParametricColour, 0, kLineCaps},
      {ObjClass::kPoint, Genus::kPoint, Method::kFree, 0, kPointCaps | kStyleColour},
      {ObjClass::kPoint, Genus::kPoint, Method::kParametricColour, 0, kPointCaps},
  };
  for (const Case& c : cases) {
    TestObject o = MakeObject(c.classIndex, c.genus, c.constraint);
    o.common.styleFlags = c.styleFlags;
    // The class row picks the operation; the operation then looks at the object's own genus,
    // constraint and style flags. That is why the fields are filled in before the call, and why
    // one class can give different masks.
    EXPECT_EQ(GObjClassOf(c.classIndex).StyleCaps(&o.common), c.caps) << c.classIndex << "/" << ToU32(c.genus);
  }
}

// The class alone does not decide. A straight object counts as geometric with the segment genus
// but not with the distance genus, and a calculation counts when it is a parameter but not when it
// is a function.
TEST(GObj, IsGeometricObject) {
  struct Case {
    uint32_t classIndex;
    GenusIndex genus;
    int expected;
  } cases[] = {
      {ObjClass::kStraight, Genus::kSegment, 1},
      {ObjClass::kPoint, Genus::kPoint, 1},
      {ObjClass::kPolygon, Genus::kTriangle, 1},
      {ObjClass::kCalculation, Genus::kParameter, 1},
      {ObjClass::kCalculation, Genus::kAngleParameter, 1},
      {ObjClass::kMeasurement, Genus::kDistanceMeasurement, 0},
      {ObjClass::kCaption, Genus::kCaption, 0},
      {ObjClass::kStraight, Genus::kDistance, 0},
      {ObjClass::kPlot, Genus::kTransformedPicture, 0},
      {ObjClass::kCalculation, Genus::kFunction, 0},
  };
  for (const Case& c : cases) {
    TestObject o = MakeObject(c.classIndex, c.genus);
    EXPECT_EQ(IsGeometricObject(&o.common), c.expected) << "genus " << ToU32(c.genus);
  }
}

// A class code is not the class index itself: index 20 has code 21. The layer checks below place
// polygons in the ordered layer and points in a layer of their own.
TEST(GObj, ClassCodesAndLayers) {
  EXPECT_EQ(ClassCodeOf(ObjClass::kTickMark), 19u);
  EXPECT_EQ(ClassCodeOf(20), 21u);
  TestObject polygon = MakeObject(ObjClass::kPolygon, Genus::kPolygon);
  TestObject point = MakeObject(ObjClass::kPoint, Genus::kPoint);
  TestObject segment = MakeObject(ObjClass::kStraight, Genus::kSegment);
  EXPECT_EQ(IsOrderedLayerObject(&polygon.common), 1);
  EXPECT_EQ(IsOrderedLayerObject(&point.common), 0);
  EXPECT_EQ(DrawLayerOf(&point.common), DrawLayer::kPoints);
  EXPECT_EQ(IsCurveObject(&segment.common), 1);
  EXPECT_EQ(IsCurveObject(&point.common), 0);
}

// Text objects are the linked captions and texts attached to points; of the texts only those attached to a
// point keep snapshots, and only in mode 1.
TEST(GObj, TextObjectsAndTheirSnapshots) {
  // Objects may carry kUnknownConstraint, so the test of a constraint has to accept that value too
  // and answer 0, as it does for a free object.
  EXPECT_EQ(IsTextOnPointConstraint(Method::kTextWithReferences), 1);
  EXPECT_EQ(IsTextOnPointConstraint(Method::kTextOnPoint), 1);
  EXPECT_EQ(IsTextOnPointConstraint(Method::kCoordinates), 0);
  EXPECT_EQ(IsTextOnPointConstraint(Method::kFree), 0);
  EXPECT_EQ(IsTextOnPointConstraint(kUnknownConstraint), 0);
  struct Case {
    uint32_t classIndex;
    ConstraintIndex method;
    int mode, expected;
  } cases[] = {
      {ObjClass::kCaption, Method::kTextOnPoint, 1, 1},
      {ObjClass::kCaption, Method::kTextOnPoint, 0, 0},
      {ObjClass::kCaption, Method::kTextWithReferences, 1, 0},
      {ObjClass::kCaption, kUnknownConstraint, 1, 0},
      {ObjClass::kMeasurement, Method::kMeasureLength, 1, 0},  // no snapshot kind
      {ObjClass::kPoint, Method::kMidpoint, 0, 1},
  };
  // The genus is kPoint throughout, so class, method and mode make the difference. The mode
  // matters for captions: a text on a point answers 1 in mode 1 and 0 in mode 0, whereas a point
  // answers 1 even in mode 0.
  for (const Case& c : cases) {
    TestObject o = MakeObject(c.classIndex, Genus::kPoint, c.method);
    EXPECT_EQ(HasSnapshotKind(&o.common, c.mode), c.expected) << c.classIndex << " " << ToU32(c.method);
  }
}

// The links are turned round in place and the head pointer is moved to the former last object: a,
// b, c becomes c, b, a. The chain ends at a null link, so the old first object must end up with
// one, or a walk would not stop.
TEST(GObj, ReverseChain) {
  TestObject a, b, c;
  a.common.chainLink = &b.common;
  b.common.chainLink = &c.common;
  GObj* head = &a.common;
  ReverseChain(&head);
  EXPECT_EQ(head, &c.common);
  EXPECT_EQ(c.common.chainLink, &b.common);
  EXPECT_EQ(b.common.chainLink, &a.common);
  EXPECT_EQ(a.common.chainLink, nullptr);
}

// These values belong to the rows themselves and are not supplied by registration. The image class
// equals the row's own class except for the axis, whose image is a straight object.
TEST(ClassTable, RowsCarryTheirConstants) {
  struct Row {
    uint32_t cls, snapshot, layer, textLike, unbounded, textKind, placement, image, flags;
  } rows[] = {
      {ObjClass::kCaption, kTextSnapshotKind, DrawLayer::kTexts, 1, 0, TextKind::kCaption, 0, ObjClass::kCaption,
       kClassReferableInText},
      {ObjClass::kPlot, 5, DrawLayer::kDerived, 0, 1, TextKind::kGeometric, 3, ObjClass::kPlot, kClassReferableInText},
      {ObjClass::kAxis, kNoSnapshotKind, DrawLayer::kAxes, 0, 1, TextKind::kAxis, 3, ObjClass::kStraight,
       kClassFixedStyle | kClassReferableInText},
      {ObjClass::kIterationRule, kNoSnapshotKind, DrawLayer::kIterationRules, 0, 0, TextKind::kNone, 3,
       ObjClass::kIterationRule, 0},
      {ObjClass::kPicture, 6, DrawLayer::kOrdered, 0, 0, TextKind::kNone, 1, ObjClass::kPicture, 0},
      {ObjClass::kTickMark, kNoSnapshotKind, DrawLayer::kTickMarks, 0, 0, TextKind::kGeometric, 3, ObjClass::kTickMark,
       kClassStyleShapesGeometry | kClassNoLiveReference},
  };
  for (const Row& r : rows) {
    const GObjClass& c = GObjClassOf(r.cls);
    SCOPED_TRACE(r.cls);
    EXPECT_EQ(c.ClassId, r.cls);
    EXPECT_EQ(c.SnapshotKind, r.snapshot);
    EXPECT_EQ(c.DrawLayer, r.layer);
    EXPECT_EQ(c.IsTextLike, r.textLike);
    EXPECT_EQ(c.IsUnbounded, r.unbounded);
    EXPECT_EQ(c.TextKind, r.textKind);
    EXPECT_EQ(c.PlacementKind, r.placement);
    EXPECT_EQ(c.ImageClass, r.image);
    EXPECT_EQ(c.ClassFlags, r.flags);
  }
  // The index one past the last class still gives a row that can be read, with no Draw operation
  // in it.
  EXPECT_EQ(GObjClassOf(kGObjClassCount).Draw, nullptr);
}

// Each comparison is checked against a truth value in both directions: a listed class that lost
// the shared operation fails, and so does an unlisted class that picked it up.
TEST(ClassTable, SharedOperationsStandInTheirRows) {
  for (uint32_t cls = 0; cls < kGObjClassCount; ++cls) {
    const GObjClass& c = GObjClassOf(cls);
    bool boxText = cls == ObjClass::kCaption || cls == ObjClass::kMeasurement || cls == ObjClass::kButton ||
                   cls == ObjClass::kCalculation || cls == ObjClass::kTable;
    EXPECT_EQ(c.IntersectsRect == BoundsOverlapHitTest, boxText) << cls;
    EXPECT_EQ(c.MapGeometry == static_cast<MapGeometryOp>(MapBoundsThroughTransform), boxText) << cls;
    EXPECT_EQ(c.FlattenGeometry == FlattenClassDataDefault, boxText) << cls;
    // Captions share the other three box operations but have a different hit test.
    EXPECT_EQ(c.HitTest == static_cast<HitTestOp>(PointInObjectBounds), boxText && cls != ObjClass::kCaption) << cls;
    bool layerOpacity = cls == ObjClass::kPolygon || cls == ObjClass::kCircleInterior || cls == ObjClass::kArcInterior;
    bool ownOpacity = cls == ObjClass::kPlot || cls == ObjClass::kIteratedImage || cls == ObjClass::kAngleMarker;
    EXPECT_EQ(c.Opacity == LayerOpacity, layerOpacity) << cls;
    // An empty slot is meaningful here: these three classes have no opacity operation in the
    // table, so a call through the slot needs a null check first. The remaining classes must have
    // one, though not necessarily LayerOpacity.
    EXPECT_EQ(c.Opacity == nullptr, ownOpacity) << cls;
  }
  EXPECT_EQ(GObjClassOf(ObjClass::kIterationRule).HitTest, static_cast<HitTestOp>(AlwaysFalse));
  EXPECT_EQ(GObjClassOf(ObjClass::kPlot).LabelFollowsObject, nullptr);
}

TEST(ClassTable, RegistrationFillsOnlyGivenSlots) {
  // RegisterGObjClass writes into the shared table, so the row is held by a scoped object before
  // anything is registered.
  vmrtest::ScopedClassRows rows{ObjClass::kTickMark};
  // Starting from zero matters: a slot left at zero counts as not given, and the row keeps what it
  // had. Here the size and Draw are replaced, while LabelAnchor stays in place and DrawLayer keeps
  // its constant.
  GObjClass ops{};
  ops.ObjectSize = sizeof(GObj) + 64;
  ops.Draw = [](DrawPort*, GObj*) {};
  RegisterGObjClass(ObjClass::kTickMark, ops);
  const GObjClass& row = GObjClassOf(ObjClass::kTickMark);
  EXPECT_EQ(row.Draw, ops.Draw);
  EXPECT_EQ(row.ObjectSize, sizeof(GObj) + 64);
  EXPECT_EQ(row.LabelAnchor, LabelAnchorPoint);  // untouched
  EXPECT_EQ(row.DrawLayer, DrawLayer::kTickMarks);
}

// Guards against a field that is added to GObjClass but forgotten in the merge. Row and operations
// are filled with different byte patterns, and the origin of every field byte in the merged result
// is then read from its pattern.
TEST(ClassTable, MergeCarriesEveryFieldButTheConstants) {
#if defined(__has_builtin) && __has_builtin(__builtin_clear_padding)
  // Which bytes belong to fields: all bits set, then the padding cleared.
  unsigned char fieldBytes[sizeof(GObjClass)];
  // Only its bytes are used, as a map of the structure: after the padding is cleared, a byte that
  // is still nonzero belongs to a field.
  GObjClass layout;
  std::memset(static_cast<void*>(&layout), 0xFF, sizeof layout);
  __builtin_clear_padding(&layout);
#else
  unsigned char fieldBytes[sizeof(GObjClass)];
  GObjClass layout;
  // The skip returns from the test, so the uninitialised layout is not read below; the
  // declarations are there to let the rest compile.
  GTEST_SKIP() << "this compiler cannot tell a structure's padding from its fields";
#endif
  std::memcpy(fieldBytes, &layout, sizeof layout);

  GObjClass row, ops;
  std::memset(static_cast<void*>(&row), 0x5A, sizeof row);
  // The pattern leaves no field at zero, so every operation counts as given and must replace the
  // row's own. The resulting pointers are meaningless and must not be called.
  std::memset(static_cast<void*>(&ops), 0xA5, sizeof ops);
  GObjClass merged = MergeGObjClassOps(row, ops);
  unsigned char mergedBytes[sizeof(GObjClass)];
  std::memcpy(mergedBytes, &merged, sizeof merged);

  // The constants of a row, which no registration changes.
  struct Range {
    // Ranges are half open: offset 8 with size 4 covers bytes 8 to 11. IsCurve is a structure of
    // which just the member named constant is kept from the row, hence the sum of two offsets; its
    // other fields merge like operations.
    size_t offset, size;
  } constants[] = {
      {offsetof(GObjClass, ClassId), 4},       {offsetof(GObjClass, SnapshotKind), 4},
      {offsetof(GObjClass, ImageClass), 4},    {offsetof(GObjClass, DrawLayer), 4},
      {offsetof(GObjClass, IsTextLike), 4},    {offsetof(GObjClass, IsUnbounded), 4},
      {offsetof(GObjClass, TextKind), 4},      {offsetof(GObjClass, IsCurve) + offsetof(CurveTest, constant), 4},
      {offsetof(GObjClass, PlacementKind), 4}, {offsetof(GObjClass, ClassFlags), 4},
  };
  for (size_t i = 0; i < sizeof(GObjClass); ++i) {
    // Padding has no defined content after a structure is copied, so comparing it could fail at
    // random.
    if (!fieldBytes[i]) continue;
    bool constant = false;
    for (const Range& r : constants) constant |= i >= r.offset && i < r.offset + r.size;
    EXPECT_EQ(mergedBytes[i], constant ? 0x5A : 0xA5)
        << "byte " << i << (constant ? " of a constant" : " of an operation");
  }
}

TEST(ClassTable, LabelAnchorPointLiesInTheSketchWindow) {
  vmrtest::FixtureSketch fx;
  // LabelAnchorPoint takes no window argument, so the window has to be set on the sketch before
  // the calls.
  fx.sketch()->windowRect = {0, 0, 200, 100};
  struct Case {
    const char* what;
    Rect16 bounds;
    int position;
    int16_t x, y;
    int result;
  } cases[] = {
      {"inside: the middle", {30, 20, 60, 40}, 0, 45, 30, 1},
      {"inside: a third of the width", {30, 20, 60, 40}, 1, 40, 30, 1},
      {"inside: two thirds of the width", {30, 20, 60, 40}, 2, 50, 30, 0},
      {"overlapping: the middle of the overlap", {150, 80, 450, 180}, 0, 175, 90, 0},
      {"outside: the window's centre", {300, 300, 340, 320}, 0, 100, 50, 0},
  };
  TestObject o = MakeObject(ObjClass::kMeasurement, Genus::kDistanceMeasurement);
  // Position 0 asks for the middle, 1 and 2 for one and two thirds of the width: bounds from 30 to
  // 60 give 45, 40 and 50. If the bounds reach out of the window, the overlap is used: 150 to 200
  // by 80 to 100 gives (175, 90).
  for (const Case& c : cases) {
    o.common.bounds = c.bounds;
    // No case expects -1, so a coordinate that was not written shows up.
    int16_t x = -1, y = -1;
    EXPECT_EQ(LabelAnchorPoint(&o.common, c.position, &x, &y), c.result) << c.what;
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
}

// Bounds include all four edges: (30, 40) hits and (31, 30) misses, and a rectangle touching just
// that corner overlaps. A rectangle whose left edge lies right of its right edge, as 25 and 20,
// overlaps nothing.
TEST(ClassTable, BoundsOperations) {
  TestObject o = MakeObject(ObjClass::kMeasurement, Genus::kDistanceMeasurement);
  o.common.bounds = {10, 20, 30, 40};
  struct HitCase {
    int16_t x, y;
    int expected;
  } hits[] = {{10, 20, 1}, {30, 40, 1}, {9, 20, 0}, {31, 30, 0}, {20, 41, 0}};
  for (const HitCase& h : hits) EXPECT_EQ(PointInObjectBounds(h.x, h.y, &o.common), h.expected) << h.x << "," << h.y;
  struct RectCase {
    Rect16 rect;
    int expected;
  } rects[] = {{{30, 40, 50, 60}, 1}, {{31, 0, 50, 60}, 0}, {{0, 0, 100, 100}, 1}, {{25, 25, 20, 30}, 0}};
  for (const RectCase& r : rects) EXPECT_EQ(BoundsOverlapHitTest(&r.rect, &o.common), r.expected);

  // The target's centre moves to the mapped centre of the source; its size stays.
  TestObject target = MakeObject(ObjClass::kMeasurement, Genus::kDistanceMeasurement);
  target.common.bounds = {0, 0, 4, 2};
  const double shift[2] = {100.4, -7.5};
  // The callback changes the points in place, with x and y alternating in the array and count
  // giving the number of points, not of values. Without captures it converts to a plain function
  // pointer, so the shift travels through the context.
  MapBoundsThroughTransform(&o.common, &target.common, shift, [](const void* context, double* values, int count) {
    const double* d = static_cast<const double*>(context);
    for (int i = 0; i < count; ++i) {
      values[2 * i] += d[0];
      values[2 * i + 1] += d[1];
    }
  });
  // Source centre (20, 30) maps to (120.4, 22.5); target centre (2, 1): offsets 118 and 22 (21.5 rounds up).
  EXPECT_EQ(target.common.bounds.left, 118);
  EXPECT_EQ(target.common.bounds.top, 22);
  EXPECT_EQ(target.common.bounds.right, 122);
  EXPECT_EQ(target.common.bounds.bottom, 24);
}

}  // namespace gobj_test
