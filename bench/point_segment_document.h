#pragma once
// The document the opening benches read: one page of free points and a segment after each of them to the
// previous point, the points laid out in rows of 1,000 sketch units.
#include <cstdlib>

#include "model/object_list.h"
#include "model/sketch.h"
#include "model/sketch_document.h"
#include "tests/support/fixture_kinds.h"
#include "tests/support/fixture_sketch.h"

// A document of one page of objects objects (none makes an empty page); the caller destroys it.
inline SketchDocument* BuildPointSegmentDocument(int objects) {
  SketchDocument* document = nullptr;
  if (NewSketchDocument(nullptr, &document) != kResultOk) std::abort();
  Sketch* page = nullptr;
  if (AddDocumentPage(kDocumentPages, document, nullptr, 0, &page) != kResultOk) std::abort();
  CurrentSketchScope scope(page);
  GObj* previous = nullptr;
  for (int i = 0; i < objects / 2; ++i) {
    GObj* point = vmrtest::FixtureSketch::Make(ObjClass::kPoint, Method::kFree, Genus::kPoint);
    InsertIntoObjectList(point, kGObjUnlinked);
    vmrtest::SetPointPosition(point, i % 1000, i / 1000);
    GObj* from = previous ? previous : point;
    InsertIntoObjectList(
        vmrtest::FixtureSketch::Make(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {from, point}),
        kGObjUnlinked);
    previous = point;
  }
  return document;
}
