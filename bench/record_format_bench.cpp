// Records written to a memory stream and read back, against the same work done by hand on a std::vector
// and against plain memcpy of the same bytes. The argument is the payload length: 12-byte records (100,000
// of them) and 4 KiB records (1,000).
//
// Goals, read from one run: 12-byte records at most 3x the hand-written vector loop; 4 KiB records at
// least 1/3 of memcpy's bytes per second. Last, text lines read through a memory stream and a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/record_format.h"

namespace {

int RecordCount(uint32_t payloadLength) { return payloadLength <= 64 ? 100000 : 1000; }

int64_t StreamBytes(uint32_t payloadLength) {
  return int64_t{RecordCount(payloadLength)} * (kRecordHeaderSize + payloadLength);
}

std::vector<uint8_t> Payload(uint32_t length) {
  std::vector<uint8_t> payload(length);
  for (uint32_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(i + 1);
  return payload;
}

void RecordsThroughMemoryStream(benchmark::State& state) {
  const uint32_t length = static_cast<uint32_t>(state.range(0));
  const int records = RecordCount(length);
  const std::vector<uint8_t> payload = Payload(length);
  CreateStreamTable();
  for (auto _ : state) {
    StreamHandle handle = kNoStream;
    OpenMemoryWriteStream(0, &handle, 1);
    for (int i = 0; i < records; ++i) WriteRecord(length, handle, static_cast<uint32_t>(i), payload.data());
    SeekStream(0, kSeekAbsolute, handle);
    uint32_t sum = 0;
    uint32_t tag = 0;
    uint32_t readLength = 0;
    uint8_t* data = nullptr;
    for (int i = 0; i < records; ++i) {
      if (ReadRecord(handle, &tag, &readLength, &data) != kResultOk) state.SkipWithError("read failed");
      sum += tag + data[readLength - 1];
    }
    benchmark::DoNotOptimize(sum);
    FreeStream(handle);
  }
  state.SetBytesProcessed(state.iterations() * StreamBytes(length) * 2);  // written and read
  FreeStreamTable();
}
BENCHMARK(RecordsThroughMemoryStream)->Arg(12)->Arg(4096)->Unit(benchmark::kMillisecond);

// The same records by hand: the 8-byte header and the payload appended to a vector (its memory kept from
// one round to the next), then read back into a reused buffer.
void RecordsThroughVector(benchmark::State& state) {
  const uint32_t length = static_cast<uint32_t>(state.range(0));
  const int records = RecordCount(length);
  const std::vector<uint8_t> payload = Payload(length);
  std::vector<uint8_t> readBack(length);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    for (int i = 0; i < records; ++i) {
      uint32_t header[2] = {length, static_cast<uint32_t>(i)};
      const auto* headerBytes = reinterpret_cast<const uint8_t*>(header);
      bytes.insert(bytes.end(), headerBytes, headerBytes + sizeof(header));
      bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    uint32_t sum = 0;
    size_t at = 0;
    for (int i = 0; i < records; ++i) {
      uint32_t header[2];
      std::memcpy(header, bytes.data() + at, sizeof(header));
      std::memcpy(readBack.data(), bytes.data() + at + sizeof(header), header[0]);
      at += sizeof(header) + header[0];
      sum += header[1] + readBack[header[0] - 1];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * StreamBytes(length) * 2);
}
BENCHMARK(RecordsThroughVector)->Arg(12)->Arg(4096)->Unit(benchmark::kMillisecond);

// The copies the records make, with memcpy alone: each record's header and payload copied into one buffer
// (its memory kept from one round to the next), then each copied back out into a reused record buffer.
void MemcpySameBytes(benchmark::State& state) {
  const uint32_t length = static_cast<uint32_t>(state.range(0));
  const int records = RecordCount(length);
  const size_t recordBytes = kRecordHeaderSize + length;
  std::vector<uint8_t> record(recordBytes, 0x5A);
  std::vector<uint8_t> middle(size_t(StreamBytes(length)));
  std::vector<uint8_t> back(recordBytes);
  for (auto _ : state) {
    for (int i = 0; i < records; ++i) std::memcpy(middle.data() + i * recordBytes, record.data(), recordBytes);
    benchmark::ClobberMemory();
    for (int i = 0; i < records; ++i) {
      std::memcpy(back.data(), middle.data() + i * recordBytes, recordBytes);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(state.iterations() * StreamBytes(length) * 2);
}
BENCHMARK(MemcpySameBytes)->Arg(12)->Arg(4096)->Unit(benchmark::kMillisecond);

// Text lines of 40 bytes read with ReadTextLine from a memory stream (argument 0) or a file (argument 1).
void TextLinesThroughStream(benchmark::State& state) {
  constexpr int kLines = 20000;
  std::string text;
  for (int i = 0; i < kLines; ++i) text += "line " + std::to_string(100000 + i) + " of some text to read\r\n";
  char path[] = "/tmp/vmr_text_lines_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the text file");
    return;
  }
  close(fd);
  CreateStreamTable();
  for (auto _ : state) {
    StreamHandle handle = kNoStream;
    if (state.range(0) == 0) {
      void* block = std::malloc(text.size());
      std::memcpy(block, text.data(), text.size());
      OpenMemoryReadStream(block, &handle, static_cast<uint32_t>(text.size()));
    } else {
      OpenFileStreamForRead(&handle, path);
    }
    std::u16string line;
    size_t characters = 0;
    while (ReadTextLine(handle, &line) == kResultOk) characters += line.size();
    benchmark::DoNotOptimize(characters);
    FreeStream(handle);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  FreeStreamTable();
  unlink(path);
}
BENCHMARK(TextLinesThroughStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
