// Deleting objects and undoing the deletion on pages of 1,000, 10,000 and 100,000 objects: a path of free points
// P_i, each joined to the one before by a segment S_i that has its midpoint M_i. A hundred points spread over
// the page are selected and deleted with their dependents by the Delete command, then the Undo command brings
// them back. The three pages are built afresh in each iteration and handled in turn; only the deletion and the
// undo are timed. Counters: nanoseconds per deleted object of each (the median of the iterations), and the
// ratios of the per-object costs at 100,000 and 10,000 objects to that at 1,000 (goals: at most 1.2 for the
// undo, 1.3 for the deletion at 100,000), and the same ratio of the bench's own first reading of the objects.
// The same steps once more on pages built once, deleted and undone again and again, each timed round right
// after an untimed one on the same page: the objects the steps touch were touched by the round before, so
// that work growing with the page would show here while the memory's latency weighs much less (a fresh page
// of 100,000 objects is far larger than the processor's caches, one of 1,000 fits in them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/bench_objects.h"
#include "interact/commands/command_layer.h"
#include "kinds/geometric_kinds.h"
#include "model/object_list.h"
#include "model/selection.h"
#include "model/sketch.h"
#include "model/undo_log.h"

namespace {

constexpr int kCounts[3] = {1000, 10000, 100000};
constexpr int kDeletedPoints = 100;

// A page of about objects objects and the points the step deletes, in the order they are selected.
struct Page {
  Sketch* sketch = nullptr;
  std::vector<GObj*> deleted;
  int objects = 0;
};

Page BuildPage(int objects) {
  Page page;
  page.sketch = NewSketch(nullptr);
  CurrentSketchScope current(page.sketch);
  std::vector<GObj*> points{CreateBenchPoint(BenchRandom(1000), BenchRandom(800))};
  page.objects = 1;
  while (page.objects + 3 <= objects) {
    GObj* point = CreateBenchPoint(BenchRandom(1000), BenchRandom(800));
    GObj* segment = CreateBenchObject(Method::kSegment, {points.back(), point});
    CreateBenchObject(Method::kMidpoint, {segment});
    points.push_back(point);
    page.objects += 3;
  }
  const size_t step = (points.size() - 1) / kDeletedPoints;
  for (int i = 0; i < kDeletedPoints; ++i) page.deleted.push_back(points[1 + size_t(i) * step]);
  return page;
}

// The objects deleting the points takes with it: the points and everything that depends on them, each once.
int CountDeleted(const std::vector<GObj*>& points) {
  std::unordered_set<const GObj*> reached;
  std::vector<const GObj*> pending(points.begin(), points.end());
  while (!pending.empty()) {
    const GObj* o = pending.back();
    pending.pop_back();
    if (!reached.insert(o).second) continue;
    uint32_t count = 0;
    const uint32_t* children = ListElements(o->children, &count);
    for (uint32_t i = 0; i < count; ++i) pending.push_back(GObjOfHandle(children[i]));
  }
  return static_cast<int>(reached.size());
}

int CountObjects(const Sketch* sketch) {
  int count = 0;
  for (const GObj* o = sketch->firstObject; o; o = o->next) ++count;
  return count;
}

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The median of the iterations: a step lasts a fraction of a millisecond, so that the odd iteration the
// machine takes the processor away from would otherwise weigh on one size more than on the others.
double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void ReportPerObject(benchmark::State& state, const std::vector<double> (&deleteSeconds)[3],
                     const std::vector<double> (&undoSeconds)[3]) {
  double deletePerObject[3], undoPerObject[3];
  for (int i = 0; i < 3; ++i) {
    deletePerObject[i] = Median(deleteSeconds[i]);
    undoPerObject[i] = Median(undoSeconds[i]);
    const std::string size = std::to_string(kCounts[i]);
    state.counters["delete_ns_per_object_" + size] = deletePerObject[i] * 1e9;
    state.counters["undo_ns_per_object_" + size] = undoPerObject[i] * 1e9;
  }
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["delete_ratio_100k_1k"] = ratio(deletePerObject[2], deletePerObject[0]);
  state.counters["delete_ratio_10k_1k"] = ratio(deletePerObject[1], deletePerObject[0]);
  state.counters["undo_ratio_100k_1k"] = ratio(undoPerObject[2], undoPerObject[0]);
  state.counters["undo_ratio_10k_1k"] = ratio(undoPerObject[1], undoPerObject[0]);
}

// Deletes the page's points with their dependents and undoes it; false when either step failed. The seconds
// of each step per deleted object are added to the lists.
bool DeleteAndUndo(Page& page, int deleting, std::vector<double>& deleteSeconds, std::vector<double>& undoSeconds,
                   double* total) {
  for (GObj* point : page.deleted) SelectGObj(point);
  const auto t0 = Clock::now();
  const ResultCode deleted = DeleteSelection();
  const double deleteTime = SecondsSince(t0);
  const bool gone =
      std::all_of(page.deleted.begin(), page.deleted.end(), [](const GObj* p) { return p->next == kGObjUnlinked; });
  const auto t1 = Clock::now();
  const ResultCode undone = UndoRedoCommand(0);
  const double undoTime = SecondsSince(t1);
  deleteSeconds.push_back(deleteTime / deleting);
  undoSeconds.push_back(undoTime / deleting);
  *total += deleteTime + undoTime;
  DeselectAll();
  return deleted == kResultOk && undone == kResultOk && gone && CountObjects(page.sketch) == page.objects;
}

void BM_DeleteAndUndo(benchmark::State& state) {
  static GeometricKindsScope kinds;
  Sketch* previous = nullptr;
  SetCurrentSketch(nullptr, &previous);
  // Seconds per deleted object of each step, one entry per iteration.
  std::vector<double> deleteSeconds[3], undoSeconds[3], countSeconds[3];
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      Page page = BuildPage(kCounts[i]);
      {
        CurrentSketchScope current(page.sketch);
        // Counting the objects to go reads them, so that both steps find them in the caches as far as they
        // fit; nothing walks the page between the two steps.
        const auto counting = Clock::now();
        const int deleting = CountDeleted(page.deleted);
        countSeconds[i].push_back(SecondsSince(counting) / deleting);
        if (!DeleteAndUndo(page, deleting, deleteSeconds[i], undoSeconds[i], &total))
          state.SkipWithError("the deletion or its undo failed");
      }
      DestroySketch(page.sketch);
    }
    state.SetIterationTime(total);
  }
  ReportPerObject(state, deleteSeconds, undoSeconds);
  // The floor the memory sets: the count's first reading of the same objects and their children lists, a
  // walk that does next to nothing else, per object at 100,000 against 1,000.
  state.counters["first_read_ns_per_object_1000"] = Median(countSeconds[0]) * 1e9;
  state.counters["first_read_ns_per_object_100000"] = Median(countSeconds[2]) * 1e9;
  state.counters["first_read_ratio_100k_1k"] = Median(countSeconds[2]) / Median(countSeconds[0]);
  SetCurrentSketch(previous, nullptr);
}
BENCHMARK(BM_DeleteAndUndo)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_DeleteAndUndoAgain(benchmark::State& state) {
  static GeometricKindsScope kinds;
  Sketch* previous = nullptr;
  SetCurrentSketch(nullptr, &previous);
  Page pages[3];
  int deleting[3];
  std::vector<double> deleteSeconds[3], undoSeconds[3], warmUp[2];
  double total = 0;
  for (int i = 0; i < 3; ++i) {
    pages[i] = BuildPage(kCounts[i]);
    CurrentSketchScope current(pages[i].sketch);
    deleting[i] = CountDeleted(pages[i].deleted);
    if (!DeleteAndUndo(pages[i], deleting[i], warmUp[0], warmUp[1], &total))
      state.SkipWithError("the deletion or its undo failed");
  }
  for (auto _ : state) {
    total = 0;
    for (int i = 0; i < 3; ++i) {
      CurrentSketchScope current(pages[i].sketch);
      // A round untimed first: the page's turn before this one (the 100,000 objects' before the 1,000's) has
      // pushed this page's objects out of the caches.
      double untimed = 0;
      bool done = DeleteAndUndo(pages[i], deleting[i], warmUp[0], warmUp[1], &untimed);
      done = DeleteAndUndo(pages[i], deleting[i], deleteSeconds[i], undoSeconds[i], &total) && done;
      if (!done) state.SkipWithError("the deletion or its undo failed");
    }
    state.SetIterationTime(total);
  }
  ReportPerObject(state, deleteSeconds, undoSeconds);
  for (Page& page : pages) DestroySketch(page.sketch);
  SetCurrentSketch(previous, nullptr);
}
BENCHMARK(BM_DeleteAndUndoAgain)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
