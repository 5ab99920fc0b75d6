#pragma once
// A document like a user's large sketch, spread over the window: small figures of ten objects each, scattered
// over 1,000 x 650 sketch units: three free points, the triangle's three sides, its interior, the circle about
// the first point through the second, the midpoint of the first side and a point on the second. The points and
// circles show their labels.
#include <cstdlib>

#include "bench/bench_objects.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"
#include "text/labels/labels.h"

namespace spread_document {

inline GObj* Listed(GObj* object) {
  if (!object) std::abort();
  InsertIntoObjectList(object, kGObjUnlinked);
  return object;
}

inline void ShowLabel(GObj* object, const char16_t* text) {
  if (SetLabelText(object, text, 0) != 0) std::abort();
  LabelOf(object)->shown = 1;
}

}  // namespace spread_document

// A document of one page of about objects objects (a multiple of ten); the caller destroys it.
inline SketchDocument* BuildSpreadDocument(int objects) {
  using spread_document::Listed;
  using spread_document::ShowLabel;
  using vmrtest::FixtureSketch;
  SketchDocument* document = nullptr;
  if (NewSketchDocument(nullptr, &document) != kResultOk) std::abort();
  Sketch* page = nullptr;
  if (AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk) std::abort();
  CurrentSketchScope scope(page);
  static const char16_t* const kNames[] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"P", u"Q"};
  for (int group = 0; group < objects / 10; ++group) {
    const double x = 30 + BenchRandom(940), y = 30 + BenchRandom(590);
    GObj* points[3];
    for (int i = 0; i < 3; ++i) {
      points[i] = Listed(FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint));
      vmrtest::SetPointPosition(points[i], x + BenchRandom(40) - 20, y + BenchRandom(40) - 20);
      ShowLabel(points[i], kNames[(group * 3 + i) % 10]);
    }
    GObj* sides[3];
    for (int i = 0; i < 3; ++i) {
      sides[i] = Listed(FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment,
                                            {points[i], points[(i + 1) % 3]}));
    }
    Listed(
        FixtureSketch::Make(ObjClass::kPolygon, Method::kPolygon, Genus::kPolygon, {points[0], points[1], points[2]}));
    GObj* circle = Listed(FixtureSketch::Make(ObjClass::kCircle, Method::kCircleByCentreAndPoint, Genus::kCircle,
                                              {points[0], points[1]}));
    ShowLabel(circle, u"c");
    Listed(FixtureSketch::Make(ObjClass::kPoint, Method::kMidpoint, Genus::kMidpoint, {sides[0]}));
    GObj* on = Listed(FixtureSketch::Make(ObjClass::kPoint, Method::kPointOnPath, Genus::kPointOnPath, {sides[1]}));
    on->data = vmrtest::DoubleList({0.5});
  }
  return document;
}
