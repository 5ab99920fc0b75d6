// The dependency traversal of dragging a point that 100 objects depend on (50 segments from it to other
// points and their 50 midpoints), once in a sketch of just those objects and once in a 10,000-object sketch
// whose other objects are unrelated points and segments. The cost should follow the dependents, not the
// sketch: both sizes run in one program, with nanoseconds per dependent as a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>

#include "foundation/list_heap.h"
#include "model/class_table.h"
#include "model/constraint_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/sketch.h"
#include "model/traversal.h"

namespace {

constexpr int kDependents = 100;

GObj* Build(ConstraintIndex method, std::initializer_list<GObj*> parents) {
  ListOffset list = 0;
  for (GObj* parent : parents) ListHeapAppend(&list, parent->handle);
  return NewGObj(kShown, method, list, nullptr, 0, 1, 0, nullptr);
}

// The dragged point and its dependents; then unrelated points and segments up to the sketch size.
GObj* BuildSketch(int objectCount) {
  GObj* dragged = Build(Method::kFree, {});
  int made = 1;
  for (int i = 0; i < kDependents / 2; ++i) {
    GObj* other = Build(Method::kFree, {});
    GObj* segment = Build(Method::kSegment, {dragged, other});
    Build(Method::kMidpoint, {segment});
    made += 3;
  }
  GObj* previous = Build(Method::kFree, {});
  ++made;
  while (made < objectCount) {
    GObj* point = Build(Method::kFree, {});
    Build(Method::kSegment, {previous, point});
    previous = point;
    made += 2;
  }
  dragged->chainLink = nullptr;
  return dragged;
}

void BM_TraverseDrag(benchmark::State& state) {
  GObjClass ops{};
  ops.ObjectSize = sizeof(GObj) + 32;
  RegisterGObjClass(ObjClass::kPoint, ops);
  RegisterGObjClass(ObjClass::kStraight, ops);
  Sketch* sketch = NewSketch(nullptr);
  Sketch* previous = nullptr;
  SetCurrentSketch(sketch, &previous);
  GObj* dragged = BuildSketch(static_cast<int>(state.range(0)));
  int reached = 0;
  for (auto _ : state) {
    TraversalEntry* tree = nullptr;
    TraversalPair* pairs = nullptr;
    if (!TraverseDependencies(kTraversalDragMode, dragged, &tree, &pairs)) {
      state.SkipWithError("the traversal failed");
      break;
    }
    reached = 0;
    for (TraversalPair* p = pairs; p->object; ++p) ++reached;
    benchmark::DoNotOptimize(tree);
    std::free(tree);
    std::free(pairs);
  }
  if (reached != kDependents + 1) state.SkipWithError("the traversal reached other objects than the dependents");
  state.counters["sketch_objects"] = static_cast<double>(state.range(0));
  state.counters["reached"] = reached;
  state.counters["ns_per_dependent"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDependents,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  DestroySketch(sketch);
  SetCurrentSketch(previous, nullptr);
}
BENCHMARK(BM_TraverseDrag)->Arg(1 + 3 * kDependents / 2 + 1)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
