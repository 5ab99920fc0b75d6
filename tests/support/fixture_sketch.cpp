/*
 * Builds a throwaway sketch with hand-made objects and reads back the orders its lists and rings
 * give them. The constructor makes the new sketch current and remembers the one it replaced; End
 * undoes both. Add and the named helpers go through Make, which allocates an object, zeroes its
 * class part and joins its parents. Insertion into the object list comes last, so an object that
 * failed half way was never in it.
 */
#include "tests/support/fixture_sketch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/engine_memory.h"
#include "foundation/list_heap.h"
#include "foundation/object_handles.h"
#include "model/class_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/sketch.h"

namespace vmrtest {

FixtureSketch::FixtureSketch() {
  sketch_ = NewSketch(nullptr);
  SetCurrentSketch(sketch_, &previous_);
}

FixtureSketch::~FixtureSketch() { End(); }

// A null sketch_ marks the work as done, so the destructor does nothing after an explicit End. The
// sketch is destroyed while it is still the current one.
void FixtureSketch::End() {
  if (!sketch_) return;
  DestroySketch(sketch_);
  sketch_ = nullptr;
  SetCurrentSketch(previous_, nullptr);
}

GObj* FixtureSketch::Make(uint32_t classIndex, ConstraintIndex constraint, GenusIndex genus,
                          std::initializer_list<GObj*> parents) {
  GObjBlueprint blueprint{};
  blueprint.constraintIndex = constraint;
  blueprint.hiddenState = kShown;
  blueprint.classIndex = classIndex;
  blueprint.genus = genus;
  blueprint.layerOrderKey = kLayerOrderUnassigned;
  blueprint.fillOpacity = 1.0f;
  GObj* object = AllocGObj(classIndex, blueprint);
  if (!object) return nullptr;
  // The class part starts out zero, as the fixture kinds expect of a new object.
  size_t size = std::max<size_t>(sizeof(GObj), GObjClassOf(classIndex).ObjectSize);
  // The max above keeps this subtraction from wrapping: a row whose ObjectSize is below
  // sizeof(GObj) clears 0 bytes.
  std::memset(reinterpret_cast<char*>(object) + sizeof(GObj), 0, size - sizeof(GObj));
  object->genus = genus;
  object->defined = 1;
  ListOffset list = 0;
  // Parents are listed by handle, in argument order; without parents the list stays 0.
  for (GObj* parent : parents) ListHeapAppend(&list, parent->handle);
  if (!SetGObjParents(object, list)) {
    // The object is in no list yet, so it is undone by hand, the handle first because it is read
    // from the object's memory.
    ReleaseObjectHandle(object->handle);
    EngineFreeObject(object);
    return nullptr;
  }
  return object;
}

GObj* FixtureSketch::Add(uint32_t classIndex, ConstraintIndex constraint, GenusIndex genus,
                         std::initializer_list<GObj*> parents) {
  GObj* object = Make(classIndex, constraint, genus, parents);
  if (object) InsertIntoObjectList(object, kGObjUnlinked);
  return object;
}

GObj* FixtureSketch::AddFreePoint() { return Add(ObjClass::kPoint, Method::kFree, Genus::kPoint); }

GObj* FixtureSketch::AddMidpoint(GObj* straight) {
  return Add(ObjClass::kPoint, Method::kMidpoint, Genus::kMidpoint, {straight});
}

GObj* FixtureSketch::AddPointOn(GObj* path) {
  return Add(ObjClass::kPoint, Method::kPointOnPath, Genus::kPointOnPath, {path});
}

GObj* FixtureSketch::AddSegment(GObj* a, GObj* b) {
  return Add(ObjClass::kStraight, Method::kSegment, Genus::kSegment, {a, b});
}

// Shares the segment's constraint; only the genus tells the two apart.
GObj* FixtureSketch::AddRay(GObj* a, GObj* b) {
  return Add(ObjClass::kStraight, Method::kSegment, Genus::kRay, {a, b});
}

GObj* FixtureSketch::AddInterior(int32_t key, std::initializer_list<GObj*> vertices) {
  GObj* object = Make(ObjClass::kPolygon, Method::kPolygon, Genus::kPolygon, vertices);
  if (!object) return nullptr;
  // Set between Make and the insertion, which is why Add is not used: the object already carries
  // its key when it enters the list.
  object->layerOrderKey = key;
  InsertIntoObjectList(object, kGObjUnlinked);
  return object;
}

std::vector<GObj*> FixtureSketch::ListOrder() const {
  std::vector<GObj*> order;
  for (GObj* object = sketch_->firstObject; object; object = object->next) order.push_back(object);
  return order;
}

std::vector<GObj*> FixtureSketch::RingOrder(uint32_t layer) const {
  std::vector<GObj*> order;
  GObj* head = sketch_->ringHeads[layer];
  if (!head) return order;
  GObj* object = head;
  do {
    order.push_back(object);
    object = object->ringNext;
  } while (object != head && order.size() < 10000);
  return order;
}

std::vector<GObj*> FixtureSketch::ChildrenOf(const GObj* object) {
  std::vector<GObj*> children;
  uint32_t count = 0;
  // The children list holds handles, which are turned back into objects one by one.
  const uint32_t* elements = ListElements(object->children, &count);
  for (uint32_t i = 0; i < count; ++i) children.push_back(GObjOfHandle(elements[i]));
  return children;
}

}  // namespace vmrtest
