/*
 * Flattens a sketch into plain vectors, so that tests can compare the page before and after an
 * edit with one ==. DumpPage walks the object list once, so the same index in order, parents,
 * children, marks and hidden belongs to the same object, while positions holds x then y for points
 * alone. PrintTo writes the same value out as text.
 */
#include "tests/kinds/page_dump.h"

#include <algorithm>
#include <cmath>

#include "foundation/list_heap.h"
#include "kinds/geometry/points.h"
#include "model/gobj.h"
#include "model/obj_class.h"
#include "model/sketch.h"

namespace vmrtest {

namespace {

// A list for which ListElements gives null becomes an empty vector, so it compares equal to a list
// with no elements.
std::vector<uint32_t> ListOf(ListOffset list) {
  uint32_t count = 0;
  uint32_t* at = ListElements(list, &count);
  return at ? std::vector<uint32_t>(at, at + count) : std::vector<uint32_t>{};
}

}  // namespace

void PrintTo(const PageDump& d, std::ostream* os) {
  // 17 significant digits tell different doubles apart, so a difference that == finds also shows
  // in the text.
  os->precision(17);
  *os << "order " << d.order.size() << " positions";
  for (double v : d.positions) *os << ' ' << v;
  *os << " parents";
  for (const auto& p : d.parents) {
    *os << " [";
    for (uint32_t h : p) *os << ' ' << h;
    *os << " ]";
  }
  *os << " children";
  for (const auto& c : d.children) {
    *os << " [";
    for (uint32_t h : c) *os << ' ' << h;
    *os << " ]";
  }
  *os << " marks";
  for (uint32_t m : d.marks) *os << ' ' << m;
  *os << " selected";
  for (const GObj* o : d.selection) *os << ' ' << static_cast<const void*>(o);
  *os << " order";
  for (const GObj* o : d.order) *os << ' ' << static_cast<const void*>(o);
  *os << " hidden";
  for (int32_t h : d.hidden) *os << ' ' << h;
}

PageDump DumpPage(const Sketch* sketch, bool anyChildOrder, double positionStep) {
  PageDump d;
  for (GObj* o = sketch->firstObject; o; o = o->next) {
    d.order.push_back(o);
    d.parents.push_back(ListOf(o->parents));
    d.children.push_back(ListOf(o->children));
    if (anyChildOrder) std::sort(d.children.back().begin(), d.children.back().end());
    d.marks.push_back(o->markBits);
    d.hidden.push_back(o->hiddenState);
    if (o->classIndex == ObjClass::kPoint) {
      // With a step of 0.5, 10.3 becomes round(20.6) * 0.5 = 10.5; with a step of zero the exact
      // value is kept.
      for (double v : {PointGeometryOf(o).position.x, PointGeometryOf(o).position.y})
        d.positions.push_back(positionStep > 0 ? std::round(v / positionStep) * positionStep : v);
    }
  }
  for (GObj* s = sketch->selectionHead; s; s = s->nextSelected) d.selection.push_back(s);
  return d;
}

// Sorting by address lets two dumps be compared for holding the same objects, whatever their order
// on the page.
std::vector<GObj*> ObjectsOf(const PageDump& dump) {
  std::vector<GObj*> objects = dump.order;
  std::sort(objects.begin(), objects.end());
  return objects;
}

}  // namespace vmrtest
