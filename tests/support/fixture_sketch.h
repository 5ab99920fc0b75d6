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

// Classes, construction methods and genera the fixtures use.
constexpr uint32_t kFixturePointClass = 1;
constexpr uint32_t kFixtureStraightClass = 2;
constexpr uint32_t kFixtureCircleClass = 3;
constexpr uint32_t kFixturePolygonClass = 4;
constexpr uint32_t kFixtureInteriorClass = 5;
constexpr ConstraintIndex kFixtureMidpoint{1};
constexpr ConstraintIndex kFixtureSegmentMethod{2};
constexpr ConstraintIndex kFixtureCircleMethod{3};
constexpr ConstraintIndex kFixturePolygonMethod{8};
constexpr ConstraintIndex kFixtureInteriorMethod{10};
constexpr ConstraintIndex kFixturePointOnPath{15};
constexpr GenusIndex kFixtureRayGenus{13};
constexpr GenusIndex kFixtureSegmentGenus{14};

class FixtureSketch {
 public:
  // The previous current sketch comes back when the fixture ends; the fixture's sketch is destroyed.
  FixtureSketch();
  ~FixtureSketch();
  FixtureSketch(const FixtureSketch&) = delete;
  FixtureSketch& operator=(const FixtureSketch&) = delete;

  Sketch* sketch() const { return sketch_; }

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
