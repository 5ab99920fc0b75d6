#pragma once
// A document like a user's large sketch, spread over the window: small figures of ten objects each, scattered
// over 1,000 x 650 sketch units: three free points, the triangle's three sides, its interior, the circle about
// the first point through the second, the midpoint of the first side and a point on the second. Every object
// is made by the object factory as the tools make it, in the page's default styles (solid lines and circles,
// interiors filled in the page's grey at the default opacity), and computed; the points and circles show their
// labels.
#include <cstdlib>

#include "bench/bench_objects.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "tests/support/fixture_kinds.h"
#include "text/labels/labels.h"

namespace spread_document {

inline GObj* Made(GObj* object) {
  if (!object) std::abort();
  return object;
}

inline void ShowLabel(GObj* object, const char16_t* text) {
  if (SetLabelText(object, text, 0) != 0) std::abort();
  LabelOf(object)->shown = 1;
}

}  // namespace spread_document

// A document of one page of about objects objects (a multiple of ten); the caller destroys it. The geometric
// kinds must be installed.
inline SketchDocument* BuildSpreadDocument(int objects) {
  using spread_document::Made;
  using spread_document::ShowLabel;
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
      points[i] = Made(CreateStyledPoint(x + BenchRandom(40) - 20, y + BenchRandom(40) - 20));
      ShowLabel(points[i], kNames[(group * 3 + i) % 10]);
    }
    GObj* sides[3];
    for (int i = 0; i < 3; ++i) sides[i] = Made(CreateStyledObject(Method::kSegment, {points[i], points[(i + 1) % 3]}));
    Made(CreateStyledObject(Method::kPolygon, {points[0], points[1], points[2]}));
    GObj* circle = Made(CreateStyledObject(Method::kCircleByCentreAndPoint, {points[0], points[1]}));
    ShowLabel(circle, u"c");
    Made(CreateStyledObject(Method::kMidpoint, {sides[0]}));
    Made(CreateStyledObject(Method::kPointOnPath, {sides[1]}, vmrtest::DoubleList({0.5})));
  }
  return document;
}
