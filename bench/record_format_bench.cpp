// Writing and reading back 100,000 small records through a memory stream, against a plain memcpy of the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/record_format.h"

namespace {

constexpr int kRecords = 100000;
constexpr uint32_t kPayloadLength = 12;
constexpr int64_t kStreamBytes = int64_t{kRecords} * (kRecordHeaderSize + kPayloadLength);

void RecordsThroughMemoryStream(benchmark::State& state) {
  CreateStreamTable();
  const uint8_t payload[kPayloadLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (auto _ : state) {
    StreamHandle handle = kNoStream;
    OpenMemoryWriteStream(0, &handle, 1);
    for (int i = 0; i < kRecords; ++i) WriteRecord(kPayloadLength, handle, static_cast<uint32_t>(i), payload);
    SeekStream(0, kSeekAbsolute, handle);
    uint32_t sum = 0;
    uint32_t tag = 0;
    uint32_t length = 0;
    uint8_t* data = nullptr;
    for (int i = 0; i < kRecords; ++i) {
      if (ReadRecord(handle, &tag, &length, &data) != kResultOk) state.SkipWithError("read failed");
      sum += tag + data[length - 1];
    }
    benchmark::DoNotOptimize(sum);
    FreeStream(handle);
  }
  state.SetBytesProcessed(state.iterations() * kStreamBytes * 2);  // written and read
  FreeStreamTable();
}
BENCHMARK(RecordsThroughMemoryStream)->Unit(benchmark::kMillisecond);

void MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> source(kStreamBytes, 0x5A);
  std::vector<uint8_t> middle(kStreamBytes);
  std::vector<uint8_t> back(kStreamBytes);
  for (auto _ : state) {
    std::memcpy(middle.data(), source.data(), source.size());
    benchmark::ClobberMemory();
    std::memcpy(back.data(), middle.data(), middle.size());
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * kStreamBytes * 2);
}
BENCHMARK(MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
