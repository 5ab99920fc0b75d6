// Opening and saving a document of one page of 1,000, 10,000 and 100,000 objects (free points and a segment
// after each of them to the previous point), from and to a file against from and to a memory stream, side by
// side in each repetition. The file is read from the page cache, as a document opened again is; a save to a
// file goes through its temporary file and is flushed to the disk, as every save is. Each repetition opens a
// fresh document and destroys it afterwards.
// Counters: nanoseconds per object and megabytes per second of both ways and the file's time against the
// memory stream's. The goals: opening a file at least half as fast as reading the same bytes from memory at
// 100,000 objects; the time per object at 100,000 within 1.3x of that at 10,000, both ways, open and save.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/point_segment_document.h"
#include "foundation/stream_handles.h"
#include "kinds/geometric_kinds.h"
#include "model/sketch_document.h"
#include "storage/document_file.h"

namespace {

// A document of one page of objects objects, kept for the benchmarks of that size.
struct StoredDocument {
  SketchDocument* document = nullptr;
  std::vector<uint8_t> bytes;
  std::string path;
  std::u16string widePath;
};

std::vector<uint8_t> SaveToMemory(SketchDocument* document) {
  StreamHandle stream = kNoStream;
  if (OpenMemoryWriteStream(0, &stream, 1) != kResultOk) std::abort();
  if (WriteSketchDocument(stream, document, kSaveCurrent) != kResultOk) std::abort();
  CloseStream(stream);
  uint32_t size = 0;
  auto* block = static_cast<uint8_t*>(TakeStreamContents(stream, &size));
  if (!block) std::abort();
  std::vector<uint8_t> bytes(block, block + size);
  std::free(block);
  return bytes;
}

StoredDocument& DocumentOf(int objects) {
  static std::map<int, StoredDocument> documents;
  StoredDocument& stored = documents[objects];
  if (stored.document) return stored;
  stored.document = BuildPointSegmentDocument(objects);
  stored.bytes = SaveToMemory(stored.document);
  stored.path = "/tmp/vmr_document_io_" + std::to_string(getpid()) + "_" + std::to_string(objects) + ".vmr";
  stored.widePath.assign(stored.path.begin(), stored.path.end());
  if (SaveDocumentFile(stored.widePath, stored.document, kSaveCurrent) != kResultOk) std::abort();
  return stored;
}

// Wall-clock and processor times of both ways, summed over the repetitions. On a busy machine the processor
// time (the thread's own, system time included) is the steadier figure; a save's wait for the disk shows only
// in the wall clock.
struct Clocks {
  std::chrono::steady_clock::time_point wall;
  double cpuNs;
};

Clocks Now() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return {std::chrono::steady_clock::now(), double(cpu.tv_sec) * 1e9 + double(cpu.tv_nsec)};
}

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct SideBySide {
  double fileNs = 0;
  double memoryNs = 0;
  double fileCpuNs = 0;
  double memoryCpuNs = 0;

  // One repetition: the memory stream's way from start to middle, the file's from middle to end.
  void Add(benchmark::State& state, const Clocks& start, const Clocks& middle, const Clocks& end) {
    memoryNs += Seconds(start.wall, middle.wall) * 1e9;
    fileNs += Seconds(middle.wall, end.wall) * 1e9;
    memoryCpuNs += middle.cpuNs - start.cpuNs;
    fileCpuNs += end.cpuNs - middle.cpuNs;
    state.SetIterationTime(Seconds(start.wall, end.wall));
  }
};

void Report(benchmark::State& state, const SideBySide& times, size_t bytes) {
  const double objects = double(state.iterations()) * double(state.range(0));
  const double megabytes = double(state.iterations()) * double(bytes) / 1e6;
  state.counters["file_ns_per_object"] = times.fileNs / objects;
  state.counters["memory_ns_per_object"] = times.memoryNs / objects;
  state.counters["file_MBps"] = megabytes / (times.fileNs / 1e9);
  state.counters["memory_MBps"] = megabytes / (times.memoryNs / 1e9);
  state.counters["file_to_memory"] = times.fileNs / times.memoryNs;
  state.counters["file_cpu_ns_per_object"] = times.fileCpuNs / objects;
  state.counters["memory_cpu_ns_per_object"] = times.memoryCpuNs / objects;
  state.counters["file_to_memory_cpu"] = times.fileCpuNs / times.memoryCpuNs;
}

// 1,000, 10,000 and 100,000 objects, timed by the repetitions' own clocks.
void DocumentSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BM_OpenDocumentFileAgainstMemory(benchmark::State& state) {
  GeometricKindsScope kinds;
  if (!StreamTableExists() && CreateStreamTable() != kResultOk) std::abort();
  StoredDocument& stored = DocumentOf(static_cast<int>(state.range(0)));
  SideBySide times;
  for (auto _ : state) {
    // The memory stream's bytes are copied before its clock starts: it is only read.
    void* block = std::malloc(stored.bytes.size());
    std::memcpy(block, stored.bytes.data(), stored.bytes.size());
    const Clocks start = Now();
    StreamHandle stream = kNoStream;
    if (OpenMemoryReadStream(block, &stream, static_cast<uint32_t>(stored.bytes.size())) != kResultOk) std::abort();
    SketchDocument* fromMemory = nullptr;
    int copy = 0;
    if (OpenDocumentFromStream(stream, &fromMemory, &copy, nullptr, 0, nullptr) != kResultOk) std::abort();
    FreeStream(stream);
    const Clocks middle = Now();
    SketchDocument* fromFile = nullptr;
    if (ReadDocumentFile(stored.widePath, &fromFile, &copy, nullptr, 0, nullptr) != kResultOk) std::abort();
    const Clocks end = Now();
    DestroySketchDocument(fromMemory);
    DestroySketchDocument(fromFile);
    times.Add(state, start, middle, end);
  }
  Report(state, times, stored.bytes.size());
}
BENCHMARK(BM_OpenDocumentFileAgainstMemory)->Apply(DocumentSizes);

void BM_SaveDocumentFileAgainstMemory(benchmark::State& state) {
  GeometricKindsScope kinds;
  if (!StreamTableExists() && CreateStreamTable() != kResultOk) std::abort();
  StoredDocument& stored = DocumentOf(static_cast<int>(state.range(0)));
  SideBySide times;
  for (auto _ : state) {
    const Clocks start = Now();
    StreamHandle stream = kNoStream;
    if (OpenMemoryWriteStream(0, &stream, 1) != kResultOk) std::abort();
    if (WriteSketchDocument(stream, stored.document, kSaveCurrent) != kResultOk) std::abort();
    CloseStream(stream);
    uint32_t size = 0;
    void* block = TakeStreamContents(stream, &size);
    if (!block || size != stored.bytes.size()) std::abort();
    const Clocks middle = Now();
    if (SaveDocumentFile(stored.widePath, stored.document, kSaveCurrent) != kResultOk) std::abort();
    const Clocks end = Now();
    std::free(block);
    times.Add(state, start, middle, end);
  }
  Report(state, times, stored.bytes.size());
}
BENCHMARK(BM_SaveDocumentFileAgainstMemory)->Apply(DocumentSizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The documents and their files go when the run ends.
  for (int objects : {1000, 10000, 100000}) {
    const std::string path =
        "/tmp/vmr_document_io_" + std::to_string(getpid()) + "_" + std::to_string(objects) + ".vmr";
    unlink(path.c_str());
  }
  return 0;
}
