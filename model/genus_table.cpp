#include "model/genus_table.h"

#include <iterator>

// clang-format off
const GenusRecord GenusTable[kGenusCount] = {
    // stable id, parent, alternative, path kind, tool code, image raises genus
    {GenusId{0}, GenusIndex{0}, GenusIndex{0}, 9, 6, 0},  // 0 none
    {GenusId{1}, GenusIndex{0}, GenusIndex{1}, 9, 6, 0},  // 1 Object
    {GenusId{2}, GenusIndex{1}, GenusIndex{2}, 9, 6, 0},  // 2 Object
    {GenusId{3}, GenusIndex{2}, GenusIndex{3}, 9, 6, 0},  // 3 Object
    {GenusId{4}, GenusIndex{3}, GenusIndex{4}, 9, 6, 0},  // 4 Point
    {GenusId{5}, GenusIndex{2}, GenusIndex{5}, 9, 0, 0},  // 5 Path Object
    {GenusId{6}, GenusIndex{5}, GenusIndex{6}, 9, 0, 0},  // 6 Path Object
    {GenusId{7}, GenusIndex{6}, GenusIndex{7}, 9, 0, 0},  // 7 Straight Object
    {GenusId{8}, GenusIndex{6}, GenusIndex{8}, 9, 3, 0},  // 8 Curve
    {GenusId{9}, GenusIndex{6}, GenusIndex{9}, 9, 6, 0},  // 9 Interior
    {GenusId{10}, GenusIndex{4}, GenusIndex{10}, 9, 6, 1},  // 10 Point
    {GenusId{11}, GenusIndex{4}, GenusIndex{4}, 9, 6, 1},  // 11 Midpoint
    {GenusId{12}, GenusIndex{7}, GenusIndex{12}, 2, 2, 0},  // 12 Line
    {GenusId{13}, GenusIndex{7}, GenusIndex{13}, 1, 1, 0},  // 13 Ray
    {GenusId{14}, GenusIndex{7}, GenusIndex{14}, 0, 0, 0},  // 14 Segment
    {GenusId{15}, GenusIndex{9}, GenusIndex{15}, 4, 4, 0},  // 15 Polygon
    {GenusId{16}, GenusIndex{9}, GenusIndex{16}, 5, 6, 0},  // 16 Circle Interior
    {GenusId{17}, GenusIndex{1}, GenusIndex{17}, 9, 6, 0},  // 17 Text
    {GenusId{18}, GenusIndex{17}, GenusIndex{18}, 9, 6, 0},  // 18 Measurement
    {GenusId{19}, GenusIndex{17}, GenusIndex{19}, 9, 6, 0},  // 19 Caption
    {GenusId{23}, GenusIndex{1}, GenusIndex{20}, 9, 6, 0},  // 20 Action Button
    {GenusId{27}, GenusIndex{17}, GenusIndex{21}, 9, 6, 0},  // 21 Analytic Measure
    {GenusId{28}, GenusIndex{8}, GenusIndex{22}, 5, 3, 0},  // 22 Circle
    {GenusId{66}, GenusIndex{8}, GenusIndex{23}, 9, 6, 0},  // 23 Arc
    {GenusId{67}, GenusIndex{23}, GenusIndex{24}, 7, 6, 0},  // 24 Arc
    {GenusId{71}, GenusIndex{23}, GenusIndex{25}, 7, 6, 0},  // 25 Arc Interior
    {GenusId{68}, GenusIndex{25}, GenusIndex{26}, 7, 6, 0},  // 26 Arc Sector
    {GenusId{69}, GenusIndex{25}, GenusIndex{27}, 7, 6, 0},  // 27 Arc Segment
    {GenusId{33}, GenusIndex{18}, GenusIndex{28}, 9, 6, 0},  // 28 Measurement
    {GenusId{34}, GenusIndex{21}, GenusIndex{29}, 9, 6, 0},  // 29 Coordinates
    {GenusId{35}, GenusIndex{21}, GenusIndex{30}, 9, 6, 0},  // 30 Equation
    {GenusId{36}, GenusIndex{30}, GenusIndex{31}, 9, 6, 0},  // 31 Linear Equation
    {GenusId{37}, GenusIndex{30}, GenusIndex{32}, 9, 6, 0},  // 32 Quadratic Equation
    {GenusId{38}, GenusIndex{12}, GenusIndex{33}, 3, 6, 1},  // 33 Axis
    {GenusId{39}, GenusIndex{2}, GenusIndex{34}, 9, 6, 0},  // 34 Coordinate System
    {GenusId{40}, GenusIndex{4}, GenusIndex{35}, 9, 6, 1},  // 35 Unit Point
    {GenusId{41}, GenusIndex{4}, GenusIndex{4}, 9, 6, 1},  // 36 Origin Point
    {GenusId{42}, GenusIndex{5}, GenusIndex{37}, 6, 6, 0},  // 37 Locus
    {GenusId{43}, GenusIndex{2}, GenusIndex{38}, 9, 6, 0},  // 38 Locus
    {GenusId{44}, GenusIndex{13}, GenusIndex{13}, 1, 6, 1},  // 39 Bisector
    {GenusId{45}, GenusIndex{4}, GenusIndex{4}, 9, 6, 1},  // 40 Intersection
    {GenusId{46}, GenusIndex{12}, GenusIndex{12}, 2, 6, 1},  // 41 Parallel Line
    {GenusId{47}, GenusIndex{12}, GenusIndex{12}, 2, 6, 1},  // 42 Perpendicular Line
    {GenusId{48}, GenusIndex{28}, GenusIndex{43}, 9, 6, 0},  // 43 Distance Measurement
    {GenusId{49}, GenusIndex{28}, GenusIndex{44}, 9, 6, 0},  // 44 Angle Measurement
    {GenusId{50}, GenusIndex{28}, GenusIndex{45}, 9, 6, 0},  // 45 Area Measurement
    {GenusId{51}, GenusIndex{28}, GenusIndex{46}, 9, 6, 0},  // 46 Measurement
    {GenusId{52}, GenusIndex{15}, GenusIndex{15}, 4, 6, 0},  // 47 Triangle
    {GenusId{53}, GenusIndex{15}, GenusIndex{15}, 4, 6, 0},  // 48 Quadrilateral
    {GenusId{54}, GenusIndex{15}, GenusIndex{15}, 4, 6, 0},  // 49 Pentagon
    {GenusId{55}, GenusIndex{15}, GenusIndex{15}, 4, 6, 0},  // 50 Hexagon
    {GenusId{64}, GenusIndex{1}, GenusIndex{51}, 9, 6, 0},  // 51 Iteration Rule
    {GenusId{65}, GenusIndex{2}, GenusIndex{52}, 9, 6, 0},  // 52 Iterated Image
    {GenusId{56}, GenusIndex{4}, GenusIndex{4}, 9, 6, 1},  // 53 Plotted Point
    {GenusId{57}, GenusIndex{30}, GenusIndex{54}, 9, 6, 0},  // 54 Function
    {GenusId{58}, GenusIndex{5}, GenusIndex{55}, 6, 6, 0},  // 55 Function Plot
    {GenusId{59}, GenusIndex{19}, GenusIndex{56}, 9, 6, 0},  // 56 Text
    {GenusId{70}, GenusIndex{54}, GenusIndex{54}, 9, 6, 0},  // 57 Derivative
    {GenusId{75}, GenusIndex{57}, GenusIndex{54}, 9, 6, 0},  // 58 Derivative
    {GenusId{76}, GenusIndex{57}, GenusIndex{54}, 9, 6, 0},  // 59 Approximate Derivative
    {GenusId{97}, GenusIndex{54}, GenusIndex{54}, 9, 6, 0},  // 60 Data-Defined Function
    {GenusId{77}, GenusIndex{1}, GenusIndex{61}, 9, 6, 0},  // 61 Imported Object
    {GenusId{78}, GenusIndex{61}, GenusIndex{62}, 9, 6, 0},  // 62 Picture
    {GenusId{98}, GenusIndex{62}, GenusIndex{63}, 9, 6, 0},  // 63 Drawing
    {GenusId{79}, GenusIndex{46}, GenusIndex{64}, 9, 6, 0},  // 64 Parameter
    {GenusId{80}, GenusIndex{43}, GenusIndex{65}, 9, 6, 0},  // 65 Distance Parameter
    {GenusId{81}, GenusIndex{44}, GenusIndex{66}, 9, 6, 0},  // 66 Angle Parameter
    {GenusId{82}, GenusIndex{1}, GenusIndex{67}, 9, 6, 1},  // 67 Table
    {GenusId{83}, GenusIndex{67}, GenusIndex{68}, 9, 6, 1},  // 68 Table
    {GenusId{84}, GenusIndex{67}, GenusIndex{69}, 9, 6, 1},  // 69 Table
    {GenusId{89}, GenusIndex{4}, GenusIndex{4}, 9, 6, 0},  // 70 Transformed Point
    {GenusId{90}, GenusIndex{37}, GenusIndex{37}, 6, 6, 0},  // 71 Transformed Path
    {GenusId{91}, GenusIndex{2}, GenusIndex{72}, 9, 6, 0},  // 72 Transformed Picture
    {GenusId{94}, GenusIndex{1}, GenusIndex{73}, 9, 6, 0},  // 73 Marker
    {GenusId{95}, GenusIndex{73}, GenusIndex{74}, 9, 6, 0},  // 74 Angle Marker
    {GenusId{96}, GenusIndex{73}, GenusIndex{75}, 9, 6, 0},  // 75 Tick Mark
    {GenusId{99}, GenusIndex{37}, GenusIndex{37}, 6, 6, 0},  // 76 Parametric Plot
    {GenusId{60}, GenusIndex{14}, GenusIndex{43}, 9, 0, 0},  // 77 Distance
    {GenusId{61}, GenusIndex{22}, GenusIndex{16}, 9, 3, 0},  // 78 Circle
    {GenusId{62}, GenusIndex{22}, GenusIndex{9}, 9, 3, 0},  // 79 Area
    {GenusId{63}, GenusIndex{6}, GenusIndex{3}, 9, 6, 0},  // 80 Pre-image
    {GenusId{72}, GenusIndex{78}, GenusIndex{23}, 9, 3, 0},  // 81 Curve
    {GenusId{73}, GenusIndex{79}, GenusIndex{25}, 9, 3, 0},  // 82 Area
    {GenusId{74}, GenusIndex{15}, GenusIndex{25}, 9, 6, 0},  // 83 Perimetered Interior
    {GenusId{85}, GenusIndex{55}, GenusIndex{37}, 9, 6, 0},  // 84 Plotted Path
    {GenusId{86}, GenusIndex{22}, GenusIndex{24}, 9, 6, 0},  // 85 Circle or Simple Path
    {GenusId{87}, GenusIndex{85}, GenusIndex{7}, 9, 6, 0},  // 86 Simple Path
    {GenusId{88}, GenusIndex{84}, GenusIndex{86}, 9, 6, 0},  // 87 Simple Path
    {GenusId{92}, GenusIndex{80}, GenusIndex{62}, 9, 6, 0},  // 88 Pre-image
    {GenusId{93}, GenusIndex{13}, GenusIndex{14}, 9, 1, 0},  // 89 Ray or Segment
};
// clang-format on

namespace {

constexpr uint32_t kGenusIdMapSize = 100;

// Stable genus id -> index, built from the table itself; ids no genus carries read as no genus.
struct GenusIdMap {
  GenusIndex byId[kGenusIdMapSize];
  constexpr GenusIdMap() : byId{} {
    for (auto& g : byId) g = kNoGenus;
  }
};

const GenusIdMap& IdMap() {
  static const GenusIdMap map = [] {
    GenusIdMap m;
    for (uint32_t g = 0; g < static_cast<uint32_t>(kGenusCount); ++g) {
      uint32_t id = ToU32(GenusTable[g].StableGenusId);
      if (id < kGenusIdMapSize) m.byId[id] = GenusIndex{g};
    }
    return m;
  }();
  return map;
}

GenusIndex ParentOf(GenusIndex g) { return IsGenusInTable(g) ? GenusTable[ToU32(g)].Parent : GenusIndex{0}; }

}  // namespace

int GenusIsA(GenusIndex g, GenusIndex ancestor) {
  if (IsCompoundGenus(ancestor)) {
    if (!IsGenusInTable(ancestor)) return 0;
    const GenusRecord& record = GenusTable[ToU32(ancestor)];
    return GenusIsA(g, record.Parent) || GenusIsA(g, record.Alternative);
  }
  if (IsCompoundGenus(g)) return 0;
  // Parents always have smaller indices, so the climb ends at the ancestor or below it.
  while (g > ancestor) g = ParentOf(g);
  return g == ancestor ? 1 : 0;
}

GenusIndex CommonGenus(GenusIndex a, GenusIndex b) {
  if (IsCompoundGenus(a) || IsCompoundGenus(b)) return a == b ? a : kGenusObject;
  if (a == GenusIndex{0}) return b;
  while (a != b) {
    if (a > b)
      a = ParentOf(a);
    else
      b = ParentOf(b);
  }
  return a;
}

GenusIndex GenusIdToIndex(GenusId id) {
  uint32_t n = ToU32(id);
  return n < kGenusIdMapSize ? IdMap().byId[n] : kNoGenus;
}
