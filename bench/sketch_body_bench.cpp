// Reading the body of a 10,000-object page (5,000 free points and a segment after each of them to the
// previous point) against building the same objects through CreateGObjFromSpec and recomputing them, in the
// same run.
// Counters: nanoseconds per object for both and their ratio (the goal: reading within 2x of building).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/list_heap.h"
#include "foundation/stream_handles.h"
#include "kinds/geometric_kinds.h"
#include "model/class_table.h"
#include "model/object_factory.h"
#include "model/object_list.h"
#include "model/recompute.h"
#include "model/sketch.h"
#include "storage/sketch_body.h"

namespace {

constexpr int kPoints = 5000;
// Each point brings exactly one segment, so 2 * 5000 = 10,000 objects; the per-object counters
// divide by this, so it must follow any change to what BuildPage makes.
constexpr int kObjects = 2 * kPoints;

GObjBlueprint Blueprint(ConstraintIndex constraint, uint32_t classIndex, GenusIndex genus) {
  // Value-initialised, so each field not set below starts at zero.
  GObjBlueprint b{};
  b.constraintIndex = constraint;
  b.classIndex = classIndex;
  b.genus = genus;
  b.layerOrderKey = kLayerOrderUnassigned;
  b.fillOpacity = 1.0f;
  b.lineWeight = 1;
  b.lineStyle = 2;
  b.pointStyle = 1;
  return b;
}

// Builds the page's objects into the current sketch.
void BuildPage() {
  const GObjBlueprint point = Blueprint(Method::kFree, ObjClass::kPoint, Genus::kPoint);
  const GObjBlueprint segment = Blueprint(Method::kSegment, ObjClass::kStraight, Genus::kSegment);
  GObj* previous = nullptr;
  for (int i = 0; i < kPoints; ++i) {
    GObj* p = CreateGObjFromSpec(point, nullptr, 0, 0, nullptr, 1, 0, nullptr, 0);
    if (!p) std::abort();
    if (previous) {
      ListOffset parents = 0;
      // The heap list starts from offset 0 and takes handles, not pointers. The earlier point goes
      // in first, so the segment runs from it to the new one.
      ListHeapAppend(&parents, previous->handle);
      ListHeapAppend(&parents, p->handle);
      if (!CreateGObjFromSpec(segment, nullptr, parents, 0, nullptr, 1, 0, nullptr, 0)) std::abort();
    } else {
      // The first point has no predecessor, so its segment takes that point as both parents. This
      // keeps the count at two objects per point: 5,000 segments rather than 4,999.
      ListOffset parents = 0;
      ListHeapAppend(&parents, p->handle);
      ListHeapAppend(&parents, p->handle);
      if (!CreateGObjFromSpec(segment, nullptr, parents, 0, nullptr, 1, 0, nullptr, 0)) std::abort();
    }
    previous = p;
  }
}

void BM_ReadSketchBodyAgainstBuilding(benchmark::State& state) {
  GeometricKindsScope kinds;
  if (!StreamTableExists() && CreateStreamTable() != kResultOk) std::abort();
  Sketch* page = NewSketch(nullptr);
  std::vector<uint8_t> bytes;
  {
    // BuildPage creates into the current sketch, so the page must be current while it runs; the
    // scope ends before the page is destroyed.
    CurrentSketchScope current(page);
    BuildPage();
    StreamHandle stream = kNoStream;
    if (OpenMemoryWriteStream(1 << 20, &stream, 1) != kResultOk) std::abort();
    if (WriteSketchBody(stream, page, 1, 0, kSaveCurrent) != kResultOk) std::abort();
    uint32_t size = 0;
    auto* block = static_cast<uint8_t*>(TakeStreamContents(stream, &size));
    // The contents are copied into a vector and the taken block is freed here, so each iteration
    // can read the same bytes again.
    bytes.assign(block, block + size);
    std::free(block);
  }
  DestroySketch(page);
  // The settings must describe the body as it was written above, hence the same kSaveCurrent.
  FormatSettings settings = InitSaveFormatSettings(kSaveCurrent);
  settings.sectionKind = kSectionPage;
  settings.sectionVersion = SectionFormatVersion(kSaveCurrent, kSectionPage, 1);

  double readNs = 0, buildNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    StreamHandle stream = kNoStream;
    // Each iteration gives the stream a fresh malloc block, so this allocation and copy count
    // towards the read time.
    void* block = std::malloc(bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    if (OpenMemoryReadStream(block, &stream, static_cast<uint32_t>(bytes.size())) != kResultOk) std::abort();
    Sketch* read = nullptr;
    if (ReadSketchBody(settings, stream, nullptr, nullptr, &read, 0) != kResultOk) std::abort();
    FreeStream(stream);
    // Ends the read and starts the build, so creating the empty sketch counts as building.
    auto t1 = std::chrono::steady_clock::now();
    Sketch* built = NewSketch(nullptr);
    {
      CurrentSketchScope current(built);
      BuildPage();
      // A read page is recomputed before it is shown; the built one is too, so that both end alike.
      RecomputeAllObjects(0);
    }
    auto t2 = std::chrono::steady_clock::now();
    // Both sketches are destroyed after t2, so teardown is in neither time.
    DestroySketch(read);
    DestroySketch(built);
    const double read_s = std::chrono::duration<double>(t1 - t0).count();
    const double build_s = std::chrono::duration<double>(t2 - t1).count();
    readNs += read_s * 1e9;
    buildNs += build_s * 1e9;
    // The reported time is the sum of both halves; only the counters tell them apart.
    state.SetIterationTime(read_s + build_s);
  }
  // Objects handled over all iterations: 10 iterations give n = 100,000, so 30 ms of reading in
  // total would be 300 ns per object.
  const double n = static_cast<double>(state.iterations()) * kObjects;
  state.counters["read_ns_per_object"] = readNs / n;
  state.counters["build_ns_per_object"] = buildNs / n;
  state.counters["read_to_build"] = buildNs > 0 ? readNs / buildNs : 0;
}

}  // namespace

BENCHMARK(BM_ReadSketchBodyAgainstBuilding)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
