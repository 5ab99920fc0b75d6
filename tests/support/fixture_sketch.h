#pragma once
// A small sketch builder: a new sketch that is current while the fixture lives, and hand-made objects with
// parents (each parent's children list names the child, as the object factory leaves it).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/constraint_table.h"
#include "model/genus_table.h"
#include "model/gobj.h"

struct Sketch;

namespace vmrtest {

class FixtureSketch {
 public:
  // The previous current sketch comes back when the fixture ends; the fixture's sketch is destroyed.
  FixtureSketch();
  ~FixtureSketch();
  FixtureSketch(const FixtureSketch&) = delete;
  FixtureSketch& operator=(const FixtureSketch&) = delete;

  Sketch* sketch() const { return sketch_; }
  // Destroys the sketch now and brings the previous one back: a fixture whose own scopes install class rows
  // calls it from its destructor, so its objects are freed by their class while those rows are still there.
  void End();

  // A new object outside the object list: defined, shown, with its handle and its parents joined.
  static GObj* Make(uint32_t classIndex, ConstraintIndex constraint, GenusIndex genus,
                    std::initializer_list<GObj*> parents = {});
  // Make, then appended to the object list.
  GObj* Add(uint32_t classIndex, ConstraintIndex constraint, GenusIndex genus,
            std::initializer_list<GObj*> parents = {});

  GObj* AddFreePoint();
  GObj* AddMidpoint(GObj* straight);
  GObj* AddPointOn(GObj* path);
  GObj* AddSegment(GObj* a, GObj* b);
  GObj* AddRay(GObj* a, GObj* b);
  // A polygon interior (ordered layer) with a layer order key (kLayerOrderUnassigned for none).
  GObj* AddInterior(int32_t key, std::initializer_list<GObj*> vertices);

  // The object list from the first object, and a drawing layer's ring from its head.
  std::vector<GObj*> ListOrder() const;
  std::vector<GObj*> RingOrder(uint32_t layer) const;
  // The objects that an object's children list names, in list order.
  static std::vector<GObj*> ChildrenOf(const GObj* object);

 private:
  Sketch* sketch_ = nullptr;
  Sketch* previous_ = nullptr;
};

}  // namespace vmrtest
