#pragma once
// What a split or merge may change on a page, in one comparable value: the object list, every parent and
// children list, the selection, marks, hidden states and point positions.
#include <cstdint>
#include <ostream>
#include <vector>

struct GObj;
struct Sketch;

namespace vmrtest {

struct PageDump {
  std::vector<GObj*> order;
  std::vector<std::vector<uint32_t>> parents, children;
  std::vector<GObj*> selection;
  std::vector<uint32_t> marks;
  std::vector<int32_t> hidden;
  std::vector<double> positions;
  bool operator==(const PageDump&) const = default;
};

void PrintTo(const PageDump& d, std::ostream* os);

// The page's dump. With anyChildOrder each children list is sorted, for changes that give a parent its
// children back in another order; a positive positionStep rounds positions to multiples of it.
PageDump DumpPage(const Sketch* sketch, bool anyChildOrder = false, double positionStep = 0);

}  // namespace vmrtest
