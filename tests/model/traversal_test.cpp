// The dependency traversal on small hand-drawn sketches. Every expected outcome below follows from the
// traversal rules of the constructions involved; the comments give the reason in a line.
#include "model/traversal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "model/sketch.h"
#include "tests/support/fixture_constructions.h"
#include "tests/support/fixture_sketch.h"
#include "tests/support/heap_failures.h"

namespace traversal_test {

using vmrtest::AddConstruction;
using vmrtest::FixtureSketch;

// Named objects of a case's sketch and the names handed to the traversal, in chain order.
struct Built {
  std::map<std::string, GObj*> named;
  std::vector<std::string> chain;
  GObj* operator[](const std::string& name) { return named.at(name); }
};
using Builder = std::function<void(FixtureSketch&, Built&)>;

std::string NameOf(const Built& built, const GObj* object) {
  for (const auto& [name, o] : built.named)
    if (o == object) return name;
  return "?";
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

GObj* Chain(Built& built) {
  GObj* head = nullptr;
  for (auto it = built.chain.rbegin(); it != built.chain.rend(); ++it) {
    GObj* object = built[*it];
    object->chainLink = head;
    head = object;
  }
  return head;
}

// "name flags" per pair, parent-first as the traversal emits them.
std::vector<std::string> PairText(const Built& built, const TraversalPair* pairs) {
  std::vector<std::string> text;
  for (const TraversalPair* p = pairs; p && p->object; ++p)
    text.push_back(NameOf(built, p->object) + " " + Hex(p->flags));
  return text;
}

// "name driver driven flags slot-differs" per move tree entry.
std::vector<std::string> TreeText(const Built& built, const TraversalEntry* tree) {
  std::vector<std::string> text;
  for (const TraversalEntry* e = tree; e && e->object; ++e)
    text.push_back(NameOf(built, e->object) + " " + std::to_string(e->driver) + " " + std::to_string(e->drivenCount) +
                   " " + Hex(e->flags) + " " + std::to_string(e->slotDiffers));
  return text;
}

struct TraversalCase {
  const char* title;
  int mode;
  Builder build;
  std::vector<std::string> pairs;
  std::vector<std::string> tree;
};

class TraversalTest : public ::testing::Test {
 protected:
  FixtureSketch sketch_;

  void ExpectCase(const TraversalCase& c) {
    SCOPED_TRACE(c.title);
    FixtureSketch fixture;
    Built built;
    c.build(fixture, built);
    TraversalEntry* tree = nullptr;
    TraversalPair* pairs = nullptr;
    ASSERT_EQ(TraverseDependencies(c.mode, Chain(built), &tree, &pairs), 1);
    EXPECT_EQ(PairText(built, pairs), c.pairs);
    EXPECT_EQ(TreeText(built, tree), c.tree);
    for (const auto& [name, object] : built.named) EXPECT_EQ(object->traversalScratch, 0u) << name;
    std::free(tree);
    std::free(pairs);
  }
};

// A and B free points; S the segment between them.
void SegmentAB(FixtureSketch& f, Built& b) {
  b.named["A"] = f.AddFreePoint();
  b.named["B"] = f.AddFreePoint();
  b.named["S"] = f.AddSegment(b["A"], b["B"]);
}

// Segment S = AB and its image S' under the translation by vector V1 V2; A' the image of A under the same
// translation (or, with other, under the translation by W1 W2).
void ImagesOfSegmentAndEnd(FixtureSketch& f, Built& b, bool other) {
  SegmentAB(f, b);
  for (const char* name : {"V1", "V2", "W1", "W2"}) b.named[name] = f.AddFreePoint();
  b.named["S'"] = AddConstruction(f, Method::kTranslateByVector, {b["S"], b["V1"], b["V2"]});
  b.named["A'"] = other ? AddConstruction(f, Method::kTranslateByVector, {b["A"], b["W1"], b["W2"]})
                        : AddConstruction(f, Method::kTranslateByVector, {b["A"], b["V1"], b["V2"]});
  b.chain = {"S'", "A'"};
}

TEST_F(TraversalTest, DragOutcomesOnHandDrawnSketches) {
  const std::vector<TraversalCase> cases = {
      // Both ends are defining parents (code 0): they become roots that move by their own data; the segment
      // is recomputed and can be translated whole, and is demanded again (state 3) by each moved end.
      {"segment",
       0,
       [](FixtureSketch& f, Built& b) {
         SegmentAB(f, b);
         b.chain = {"S"};
       },
       {"B 0x3E", "A 0x3E", "S 0x31"},
       {"A -1 0 0x3E 0", "B -1 0 0x3E 0"}},
      // The path of a point on it carries code 2: only the point moves; the segment PC follows by recompute.
      {"point on a path",
       0,
       [](FixtureSketch& f, Built& b) {
         SegmentAB(f, b);
         b.named["P"] = f.AddPointOn(b["S"]);
         b.named["C"] = f.AddFreePoint();
         b.named["PC"] = f.AddSegment(b["P"], b["C"]);
         b.chain = {"P"};
       },
       {"P 0x1E", "PC 0x1"},
       {"P -1 0 0x1E 0"}},
      // An image (pre-image code 1) moves as a root and drives its pre-image, which moves with its group.
      {"image under a rotation",
       0,
       [](FixtureSketch& f, Built& b) {
         b.named["P"] = f.AddFreePoint();
         b.named["C"] = f.AddFreePoint();
         b.named["R"] = AddConstruction(f, Method::kRotateByStoredAngle, {b["P"], b["C"]});
         b.chain = {"R"};
       },
       {"P 0x7", "R 0x1B"},
       {"R -1 1 0x1B 0", "P 0 0 0x7 1"}},
      // With its centre (code 3) handed in too, the image cannot move rigidly: centre and pre-image become
      // roots and the image is recomputed.
      {"image dragged with its centre",
       0,
       [](FixtureSketch& f, Built& b) {
         b.named["P"] = f.AddFreePoint();
         b.named["C"] = f.AddFreePoint();
         b.named["R"] = AddConstruction(f, Method::kRotateByStoredAngle, {b["P"], b["C"]});
         b.chain = {"R", "C"};
       },
       {"C 0x3E", "P 0x3E", "R 0x31"},
       {"P -1 0 0x3E 0", "C -1 0 0x3E 0"}},
      // The value of a plotted point (code 4) stays; the coordinate system (code 0) moves instead.
      {"plotted point",
       0,
       [](FixtureSketch& f, Built& b) {
         b.named["V"] = vmrtest::AddParameter(f);
         b.named["K"] = f.Add(ObjClass::kCoordinateSystem, Method::kFree, Genus::kCoordinateSystem);
         b.named["P"] = AddConstruction(f, Method::kPlottedPointStoredXValueY, {b["V"], b["K"]});
         b.chain = {"P"};
       },
       {"K 0x3E", "P 0x11"},
       {"K -1 0 0x3E 0"}},
      // A measurement keeps its own position (all codes 5): it moves alone, its parents stay.
      {"measurement",
       0,
       [](FixtureSketch& f, Built& b) {
         SegmentAB(f, b);
         b.named["M"] = AddConstruction(f, Method::kMeasureDistance, {b["A"], b["B"]});
         b.named["K"] = AddConstruction(f, Method::kCalculation, {b["M"]});
         b.chain = {"M"};
       },
       {"M 0x4C"},
       {"M -1 0 0x4C 0"}},
      // Handed in with a measured point, the measurement is also reached: it moves and is recomputed, and
      // the segment and the calculation that follow are recomputed.
      {"measurement with a measured point",
       0,
       [](FixtureSketch& f, Built& b) {
         SegmentAB(f, b);
         b.named["M"] = AddConstruction(f, Method::kMeasureDistance, {b["A"], b["B"]});
         b.named["K"] = AddConstruction(f, Method::kCalculation, {b["M"]});
         b.chain = {"A", "M"};
       },
       {"A 0x3E", "M 0x4D", "S 0x1", "K 0x1"},
       {"M -1 0 0x4D 0", "A -1 0 0x3E 0"}},
      // From a moved point: a button on it (code 7) is never reached; the measurement (code 5) and the
      // colour that takes the measurement as a value (code 6) are recomputed.
      {"children of a moved point",
       0,
       [](FixtureSketch& f, Built& b) {
         SegmentAB(f, b);
         b.named["Btn"] = AddConstruction(f, Method::kActionButton, {b["A"]});
         b.named["M"] = AddConstruction(f, Method::kMeasureDistance, {b["A"], b["B"]});
         b.named["X"] = f.AddFreePoint();
         b.named["Xc"] = AddConstruction(f, Method::kParametricColour, {b["X"], b["M"]});
         b.chain = {"A"};
       },
       {"A 0x3E", "M 0x1", "S 0x1", "Xc 0x1"},
       {"A -1 0 0x3E 0"}},
      // Dragging the coloured object moves its defining parent only; the colour's value (code 6) stays.
      {"parametric colour",
       0,
       [](FixtureSketch& f, Built& b) {
         SegmentAB(f, b);
         b.named["M"] = AddConstruction(f, Method::kMeasureDistance, {b["A"], b["B"]});
         b.named["X"] = f.AddFreePoint();
         b.named["Xc"] = AddConstruction(f, Method::kParametricColour, {b["X"], b["M"]});
         b.chain = {"Xc"};
       },
       {"X 0x3E", "Xc 0x31"},
       {"X -1 0 0x3E 0"}},
      // Two images under the same translation share a group: the segment and its end A move rigidly with it,
      // driven by the images, and nothing else becomes a root.
      {"images under the same translation",
       0,
       [](FixtureSketch& f, Built& b) { ImagesOfSegmentAndEnd(f, b, false); },
       {"A 0x7", "B 0x7", "A' 0x1B", "S 0x3", "S' 0x1B"},
       {"S' -1 1 0x1B 0", "S 0 1 0x3 1", "A' -1 1 0x1B 0", "B 1 0 0x7 0", "A 2 0 0x7 1"}},
      // Under different translations A would belong to two groups: the segment falls back to a recompute,
      // its ends become roots and both images are recomputed.
      {"images under different translations",
       0,
       [](FixtureSketch& f, Built& b) { ImagesOfSegmentAndEnd(f, b, true); },
       {"A 0x3E", "B 0x3E", "A' 0x10", "S 0x30", "S' 0x10"},
       {"B -1 0 0x3E 0", "A -1 0 0x3E 0"}},
  };
  for (const TraversalCase& c : cases) ExpectCase(c);
}

// Circle by centre O and radius segment AB (radius code 2 in modes 0 and 1, 0 in mode 2); axis through
// origin O with unit distance D = |AB| (code 4 in mode 0, 0 in modes 1 and 2).
void CircleByRadius(FixtureSketch& f, Built& b) {
  SegmentAB(f, b);
  b.named["O"] = f.AddFreePoint();
  b.named["C"] = AddConstruction(f, Method::kCircleByCentreAndRadius, {b["O"], b["S"]});
  b.chain = {"C"};
}

void AxisWithUnit(FixtureSketch& f, Built& b) {
  b.named["O"] = f.AddFreePoint();
  b.named["A"] = f.AddFreePoint();
  b.named["B"] = f.AddFreePoint();
  b.named["D"] = AddConstruction(f, Method::kMeasureDistance, {b["A"], b["B"]});
  b.named["X"] = AddConstruction(f, Method::kAxisByUnitDistance, {b["O"], b["D"]});
  b.chain = {"X"};
}

TEST_F(TraversalTest, ModesChangeWhatMoves) {
  const std::vector<TraversalCase> cases = {
      {"circle, ordinary drag: the radius stays", 0, CircleByRadius, {"O 0x3E", "C 0x11"}, {"O -1 0 0x3E 0"}},
      {"circle, special mode 1: the radius stays", 1, CircleByRadius, {"O 0x3E", "C 0x11"}, {"O -1 0 0x3E 0"}},
      {"circle, special mode 2: the radius ends move",
       2,
       CircleByRadius,
       {"O 0x3E", "B 0x3E", "A 0x3E", "S 0x31", "C 0x31"},
       {"A -1 0 0x3E 0", "B -1 0 0x3E 0", "O -1 0 0x3E 0"}},
      {"axis, ordinary drag: the unit distance stays", 0, AxisWithUnit, {"O 0x3E", "X 0x11"}, {"O -1 0 0x3E 0"}},
      // In mode 1 the unit distance is a defining parent: the measurement is translated, so its points move.
      {"axis, special mode 1: the measured points move",
       1,
       AxisWithUnit,
       {"O 0x3E", "B 0x3E", "A 0x3E", "D 0x31", "X 0x31"},
       {"A -1 0 0x3E 0", "B -1 0 0x3E 0", "O -1 0 0x3E 0"}},
  };
  for (const TraversalCase& c : cases) ExpectCase(c);
}

TEST_F(TraversalTest, RuleCodeFromParentReadsTheChildsSlot) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  GObj* c = sketch_.AddFreePoint();
  GObj* path = sketch_.AddSegment(a, b);
  GObj* onPath = sketch_.AddPointOn(path);
  GObj* image = AddConstruction(sketch_, Method::kTranslateByVector, {c, a, b});
  GObj* rotated = AddConstruction(sketch_, Method::kRotateByStoredAngle, {c, a});
  GObj* measure = AddConstruction(sketch_, Method::kMeasureDistance, {a, b});
  GObj* moved = AddConstruction(sketch_, Method::kTranslateByStoredXAndDistanceY, {c, measure});
  GObj* colour = AddConstruction(sketch_, Method::kParametricColour, {c, measure});
  GObj* button = AddConstruction(sketch_, Method::kActionButton, {a, b});
  GObj* unit = AddConstruction(sketch_, Method::kUnitPointSquareOnAxes, {a, b, b, b, b, b, measure});
  GObj* midpoint = sketch_.AddMidpoint(path);
  GObj* locusOnPath = AddConstruction(sketch_, Method::kLocusAlongPath, {c, path, onPath});
  GObj* locusFree = AddConstruction(sketch_, Method::kLocusAlongPath, {c, path, a});
  GObj* locusMidpoint = AddConstruction(sketch_, Method::kLocusAlongPath, {c, path, midpoint});

  struct Row {
    const char* what;
    GObj* parent;
    GObj* child;
    int mode;
    uint32_t code;
  };
  const Row rows[] = {
      {"segment end", a, path, 0, 0},
      {"path of a point on it", path, onPath, 0, 2},
      {"pre-image", c, image, 0, 1},
      {"vector point, ordinary drag", a, image, 0, 2},
      {"vector point, special mode", a, image, 1, 3},
      {"centre", a, rotated, 0, 3},
      {"distance of a translation", measure, moved, 0, 4},
      {"measured point", a, measure, 0, 5},
      {"value of a colour", measure, colour, 0, 6},
      {"button target", a, button, 0, 7},
      {"not a parent", c, path, 0, 7},
      {"slot 6 reads slot 4", measure, unit, 0, 4},
      {"locus path, driver on an object", path, locusOnPath, 0, 2},
      {"locus path, free driver", path, locusFree, 0, 0},
      {"locus path, driver made from the path", path, locusMidpoint, 0, 2},
  };
  for (const Row& row : rows) EXPECT_EQ(RuleCodeFromParent(row.parent, row.child, row.mode), row.code) << row.what;
}

TEST_F(TraversalTest, CollectDescendantsMarksHandedInAndReached) {
  GObj* a = sketch_.AddFreePoint();
  GObj* b = sketch_.AddFreePoint();
  GObj* s = sketch_.AddSegment(a, b);
  GObj* m = sketch_.AddMidpoint(s);
  GObj* button = AddConstruction(sketch_, Method::kActionButton, {m});
  GObj* other = sketch_.AddFreePoint();
  GObj* tail = sketch_.AddSegment(m, other);

  // M is handed in and also descends from A: 0xD. The button is never reached; B and the other point are
  // not descendants.
  a->chainLink = m;
  m->chainLink = nullptr;
  TraversalPair* pairs = nullptr;
  CollectDescendantsInOrder(a, &pairs);
  ASSERT_NE(pairs, nullptr);
  std::vector<std::pair<GObj*, uint32_t>> got;
  for (TraversalPair* p = pairs; p->object; ++p) got.emplace_back(p->object, p->flags);
  std::vector<std::pair<GObj*, uint32_t>> want = {{a, kDescendantHandedIn},
                                                  {s, kDescendantReached},
                                                  {m, kDescendantHandedIn | kDescendantReached},
                                                  {tail, kDescendantReached}};
  EXPECT_EQ(got, want);
  std::free(pairs);
  for (GObj* o : {a, b, s, m, button, other, tail}) EXPECT_EQ(o->traversalScratch, 0u);
}

TEST_F(TraversalTest, MemoryShortageFailsCleanly) {
  Built built;
  ImagesOfSegmentAndEnd(sketch_, built, false);
  GObj* chain = Chain(built);
  TraversalEntry* tree = nullptr;
  TraversalPair* pairs = nullptr;
  vmrtest::HeapFailureSweep sweep = vmrtest::SweepHeapFailures(
      200,
      [&](int) {
        tree = reinterpret_cast<TraversalEntry*>(1);
        pairs = reinterpret_cast<TraversalPair*>(1);
        return TraverseDependencies(0, chain, &tree, &pairs) == 1;
      },
      [&](int skip, bool succeeded) {
        SCOPED_TRACE(skip);
        for (const auto& [name, object] : built.named) EXPECT_EQ(object->traversalScratch, 0u) << name;
        if (!succeeded) {
          EXPECT_EQ(tree, nullptr);
          EXPECT_EQ(pairs, nullptr);
          return;
        }
        EXPECT_EQ(PairText(built, pairs).size(), 5u);
        std::free(tree);
        std::free(pairs);
      });
  EXPECT_TRUE(sweep.succeeded);
  EXPECT_GE(sweep.failedRuns, 3);  // the record blocks, the group table and the output arrays
}

}  // namespace traversal_test
