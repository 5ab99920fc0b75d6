/*
 * Writes tagged records to streams and reads them back through the record readers. A record is a
 * 4-byte length and a 4-byte tag, both lowest byte first, then the payload and, on a stream that
 * pads, a zero byte when the length is odd. The fixture creates the stream table before a test
 * opens a handle, and its helpers build the streams the tests start from. A typical test writes,
 * seeks to 0 and reads, since writing leaves the position at the end. A read that runs out of data
 * stops the stream until an absolute seek clears it.
 */
#include "foundation/record_format.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "tests/support/memory_streams.h"

namespace record_format_test {

// Spells a number out lowest byte first whatever the machine's own order: Le(0x11223344) is 44 33
// 22 11 in hex. Expected bytes are built from this and not from the code under test.
std::vector<uint8_t> Le(uint32_t value) {
  return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

class RecordFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateStreamTable(), kResultOk); }
  void TearDown() override { FreeStreamTable(); }

  static StreamHandle NewWriteStream(uint32_t padFlag = 1) {
    StreamHandle handle = kNoStream;
    EXPECT_EQ(OpenMemoryWriteStream(0, &handle, padFlag), kResultOk);
    return handle;
  }
  static std::vector<uint8_t> Take(StreamHandle handle) { return vmrtest::TakeStreamBytes(handle); }
  static StreamHandle OverBytes(const std::vector<uint8_t>& bytes) {
    StreamHandle handle = vmrtest::StreamOverBytes(bytes);
    EXPECT_NE(handle, kNoStream);
    return handle;
  }
  // A stream holding one record of length bytes 'a', 'b', ... with tag 7, then an empty record with tag 9.
  static StreamHandle RecordThenMarker(uint32_t length) {
    // The stream pads, so the marker starts at 8 plus the length rounded up to even. For length 2
    // the payload is bytes 8 and 9 and the marker's header is bytes 10 to 17, 18 bytes in all. A
    // peek that gives 9 tells a test that the first record was passed whole.
    StreamHandle handle = NewWriteStream();
    std::vector<uint8_t> payload(length);
    for (uint32_t i = 0; i < length; ++i) payload[i] = uint8_t('a' + i);
    EXPECT_EQ(WriteRecord(length, handle, 7, payload.data()), kResultOk);
    EXPECT_EQ(WriteRecord(0, handle, 9, nullptr), kResultOk);
    EXPECT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
    return handle;
  }
};

struct LayoutCase {
  uint32_t length;
  uint32_t padFlag;
  uint32_t expectedPadded;
};

TEST_F(RecordFormatTest, RecordLayoutOnTheStream) {
  // With padding on, 3 rounds up to 4, while 0 and 4 are even and stay; with the flag 0, a length
  // of 3 stays 3.
  const LayoutCase cases[] = {{3, 1, 4}, {0, 1, 0}, {4, 1, 4}, {3, 0, 3}};
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " pad " << c.padFlag);
    StreamHandle handle = NewWriteStream(c.padFlag);
    ASSERT_EQ(WriteRecord(c.length, handle, 0x11223344, "xyzw"), kResultOk);
    std::vector<uint8_t> expected = Le(c.length);
    for (uint8_t b : Le(0x11223344)) expected.push_back(b);
    expected.insert(expected.end(), "xyzw", "xyzw" + c.length);
    // Adds the pad: for length 3 the 11 bytes so far grow to 12 with a zero. The comparison at the
    // end covers the size too, so a missing or extra byte fails.
    expected.resize(8 + c.expectedPadded, 0);
    ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
    uint32_t tag = 0, length = 0, padded = 0;
    ASSERT_EQ(ReadRecordHeader(handle, &tag, &length, &padded), kResultOk);
    EXPECT_EQ(tag, 0x11223344u);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(padded, c.expectedPadded);
    EXPECT_EQ(Take(handle), expected);
  }
}

TEST_F(RecordFormatTest, HeaderThenPayloadWrittenByTheCaller) {
  StreamHandle handle = NewWriteStream();
  uint32_t padded = 0;
  // The header stores the true length 5, while padded tells the caller how many bytes to write
  // after it: 6.
  ASSERT_EQ(WriteRecordHeader(&padded, handle, 5, 42), kResultOk);
  EXPECT_EQ(padded, 6u);
  // The caller supplies the pad byte itself. With 5 bytes here the next header would start one
  // byte early, and a reader, which steps over 6, would misread it.
  ASSERT_EQ(StreamWrite(6, "hello\0", handle), kResultOk);
  ASSERT_EQ(WriteRecord(handle, 1, 43, "!"), kResultOk);
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);

  uint32_t tag = 0, length = 0;
  uint8_t* payload = nullptr;
  ASSERT_EQ(ReadRecord(handle, &tag, &length, &payload), kResultOk);
  EXPECT_EQ(tag, 42u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), length), "hello");
  EXPECT_EQ(PeekRecordTag(handle), 43u);
  ASSERT_EQ(ReadRecord(handle, &tag, &length, &payload), kResultOk);
  EXPECT_EQ(payload[0], '!');
  EXPECT_EQ(ReadRecord(handle, &tag, &length, &payload), kResultEndOfData);
  // payload pointed at the '!' before this read; null shows that a failed read clears it rather
  // than leaving the old pointer.
  EXPECT_EQ(payload, nullptr);
  FreeStream(handle);
}

struct IntoCase {
  uint32_t recordLength;
  uint32_t bufferSize;
  ResultCode expected;
  uint32_t filled;
};

TEST_F(RecordFormatTest, ReadRecordIntoFixedBuffer) {
  // A buffer larger than the record gives the short code, a smaller one the long code, an exact
  // fit success. An empty record also succeeds, though 0 is less than 16, so success does not mean
  // that the buffer was filled.
  const IntoCase cases[] = {
      {24, 28, kResultRecordShort, 24},
      {6, 2, kResultRecordLong, 2},
      {0, 16, kResultOk, 0},
      {8, 8, kResultOk, 8},
  };
  for (const IntoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recordLength << " bytes into " << c.bufferSize);
    StreamHandle handle = RecordThenMarker(c.recordLength);
    // 0xEE lies outside the payload's letters, which end at 'x' for 24 bytes, so a byte written
    // past the record's end shows.
    std::vector<uint8_t> buffer(c.bufferSize, 0xEE);
    uint32_t tag = 0, length = 0;
    EXPECT_EQ(ReadRecordInto(handle, &tag, &length, buffer.data(), c.bufferSize), c.expected);
    EXPECT_EQ(tag, 7u);
    // The full length is reported even when the record was cut: 6 for the 2-byte buffer. The other
    // 4 bytes are skipped.
    EXPECT_EQ(length, c.recordLength);
    for (uint32_t i = 0; i < c.bufferSize; ++i)
      EXPECT_EQ(buffer[i], i < c.filled ? uint8_t('a' + i) : 0xEE) << "byte " << i;
    EXPECT_EQ(PeekRecordTag(handle), 9u) << "the stream stands at the next record";
    FreeStream(handle);
  }
}

TEST_F(RecordFormatTest, ReadRecordIntoTruncatedRecordGoesBack) {
  // Header says 10 bytes; only 4 follow.
  std::vector<uint8_t> bytes = Le(10);
  for (uint8_t b : Le(7)) bytes.push_back(b);
  bytes.insert(bytes.end(), {1, 2, 3, 4});
  // The 16-byte buffer could hold the whole record and the 2-byte one could be filled from the 4
  // bytes there. Both are refused: what counts is whether the record is complete, not whether the
  // buffer could be filled.
  for (uint32_t bufferSize : {16u, 2u}) {
    StreamHandle handle = OverBytes(bytes);
    uint8_t buffer[16];
    EXPECT_EQ(ReadRecordInto(handle, buffer, bufferSize), kResultEndOfData);
    uint32_t position = 99;
    TellStream(handle, &position);
    EXPECT_EQ(position, 0u);
    // A peek returns 0 on a stopped stream, so the tag 7 shows that going back also left the
    // stream usable.
    EXPECT_EQ(PeekRecordTag(handle), 7u);
    FreeStream(handle);
  }
}

TEST_F(RecordFormatTest, PeekAtTheEndDoesNotBlockTheStream) {
  StreamHandle handle = RecordThenMarker(2);
  ASSERT_EQ(SeekStream(10, kSeekAbsolute, handle), kResultOk);
  EXPECT_EQ(PeekRecordTag(handle), 9u);
  // The marker starts at 8 + 2 = 10, so stepping over its 8-byte header reaches 18, the end of the
  // data.
  ASSERT_EQ(SeekStream(8, kSeekRelative, handle), kResultOk);
  EXPECT_EQ(PeekRecordTag(handle), 0u);
  EXPECT_EQ(GetStreamError(handle), kResultOk);
  // A relative seek fails on a stopped stream, so it would report the error if the peek had left
  // one behind.
  EXPECT_EQ(SeekStream(-8, kSeekRelative, handle), kResultOk);
  uint32_t tag = 0;
  EXPECT_EQ(ReadRecordHeader(handle, &tag, nullptr, nullptr), kResultOk);
  EXPECT_EQ(tag, 9u);
  FreeStream(handle);
}

TEST_F(RecordFormatTest, StickyErrorStopsEveryRecordOperation) {
  StreamHandle handle = RecordThenMarker(2);
  char out[64];
  // The stream holds 18 bytes, so asking for 64 fails and sets the error that the later reads and
  // the write return.
  ASSERT_EQ(StreamRead(64, handle, out), kResultEndOfData);
  uint8_t* payload = nullptr;
  uint32_t tag = 0;
  EXPECT_EQ(PeekRecordTag(handle), 0u);
  EXPECT_EQ(ReadRecord(handle, &tag, nullptr, &payload), kResultEndOfData);
  const uint8_t* inPlace = nullptr;
  EXPECT_EQ(ReadRecordInPlace(handle, &tag, nullptr, &inPlace), kResultEndOfData);
  EXPECT_EQ(ReadRecordInto(handle, out, 4), kResultEndOfData);
  EXPECT_EQ(ReadRecordPayload(4, handle, &payload), kResultEndOfData);
  EXPECT_EQ(WriteRecord(2, handle, 1, "ab"), kResultEndOfData);
  uint32_t position = 99;
  TellStream(handle, &position);
  EXPECT_EQ(position, 0u) << "nothing was read or written";
  FreeStream(handle);
}

TEST_F(RecordFormatTest, FailedRecordWriteLeavesTheStreamStopped) {
  uint8_t buffer[10] = {};
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenFixedBufferStream(buffer, &handle, sizeof buffer, 0), kResultOk);
  EXPECT_EQ(WriteRecord(3, handle, 5, "abc"), kResultBufferFull);
  // The first record needs at least 8 + 3 = 11 bytes and the buffer has 10. Later calls repeat
  // that first code, the close included, so a writer can put out several records and check just
  // the result of the close.
  EXPECT_EQ(WriteRecord(0, handle, 5, nullptr), kResultBufferFull);
  EXPECT_EQ(CloseStream(handle), kResultBufferFull);
}

TEST_F(RecordFormatTest, NullStreamMeasuresRecords) {
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenNullStream(&handle), kResultOk);
  // 12 bytes for this padded record and 8 for the empty one make the 20 expected below; padding
  // counts although the open names no pad flag.
  ASSERT_EQ(WriteRecord(3, handle, 1, "abc"), kResultOk);
  ASSERT_EQ(WriteRecord(0, handle, 2, nullptr), kResultOk);
  uint32_t size = 0;
  GetStreamSize(handle, &size);
  EXPECT_EQ(size, 20u);
  FreeStream(handle);
}

TEST_F(RecordFormatTest, OversizedPayloadIsRefusedBeforeReading) {
  std::vector<uint8_t> bytes = Le(100000);
  for (uint8_t b : Le(7)) bytes.push_back(b);
  bytes.resize(1000, 0);
  StreamHandle handle = OverBytes(bytes);
  uint32_t padded = 0;
  ASSERT_EQ(ReadRecordHeader(handle, nullptr, nullptr, &padded), kResultOk);
  uint8_t* payload = nullptr;
  EXPECT_EQ(ReadRecordPayload(padded, handle, &payload), kResultEndOfData);
  EXPECT_EQ(payload, nullptr);
  // Refused by the size check itself, not by a read that ran out: the stream's error stays clear.
  EXPECT_EQ(GetStreamError(handle), kResultOk);
  FreeStream(handle);

  // The same bytes as a file, where 992 bytes follow a header that claims 100,000. Here the
  // refusal leaves the position at the end, so the next read fails, whereas the memory stream
  // above stayed clear.
  QTemporaryDir dir;
  std::string path = dir.filePath("big.bin").toStdString();
  FILE* file = fopen(path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  ASSERT_EQ(OpenFileStreamForRead(&handle, path.c_str()), kResultOk);
  ASSERT_EQ(ReadRecordHeader(handle, nullptr, nullptr, &padded), kResultOk);
  EXPECT_EQ(ReadRecordPayload(padded, handle, &payload), kResultEndOfData);
  char byte = 0;
  EXPECT_EQ(StreamRead(1, handle, &byte), kResultEndOfData) << "the file was left at its end";
  EXPECT_EQ(CloseStream(handle), kResultOk);
}

TEST_F(RecordFormatTest, HostileLengthsNeverReadPastTheData) {
  // Each length exceeds the 992 bytes that follow the header. They also sit where narrow
  // arithmetic goes wrong: 0xFFFFFFFF rounded up to even wraps to 0 in 32 bits, 0xFFFFFFFE plus an
  // 8-byte header wraps to 6, 0x80000000 is negative as a signed number, and 65535 rounds up to
  // 65536, which is 0 in 16 bits.
  for (uint32_t hostile : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 65535u, 1001u}) {
    SCOPED_TRACE(hostile);
    std::vector<uint8_t> bytes = Le(hostile);
    for (uint8_t b : Le(7)) bytes.push_back(b);
    bytes.resize(1000, 0x5A);
    StreamHandle handle = OverBytes(bytes);
    uint8_t* payload = nullptr;
    EXPECT_EQ(ReadRecord(handle, nullptr, nullptr, &payload), kResultEndOfData);
    EXPECT_EQ(payload, nullptr);
    // An absolute seek both rewinds and clears an end-of-data error, so the next reader starts
    // afresh.
    ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
    const uint8_t* inPlace = nullptr;
    EXPECT_EQ(ReadRecordInPlace(handle, nullptr, nullptr, &inPlace), kResultEndOfData);
    EXPECT_EQ(inPlace, nullptr);
    ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
    uint8_t buffer[16];
    EXPECT_EQ(ReadRecordInto(handle, buffer, sizeof buffer), kResultEndOfData);
    FreeStream(handle);
  }
}

// Records written and read where a memory stream's blocks end, so that some go in one copy and others piece
// by piece, must give the bytes and records a file stream gives.
TEST_F(RecordFormatTest, MemoryAndFileStreamsAgreeAcrossBlockEnds) {
  struct Written {
    uint32_t tag;
    std::vector<uint8_t> payload;
  };
  std::vector<Written> records;
  for (uint32_t i = 0; i < 200; ++i) {
    // 37 and 301 share no factor, so the 200 lengths all differ, between 0 and 300, odd and even
    // mixed. Record 0 is the empty one; record 9 has 333 - 301 = 32 bytes.
    std::vector<uint8_t> payload((i * 37) % 301);
    for (size_t j = 0; j < payload.size(); ++j) payload[j] = uint8_t(i + j * 3);
    records.push_back({1000 + i, std::move(payload)});
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("records.bin").toStdString();
  StreamHandle file = kNoStream;
  ASSERT_EQ(OpenFileStreamForWrite(&file, path.c_str()), kResultOk);
  StreamHandle memory = kNoStream;
  // A first block of 16 bytes is soon full, so the records run on into further blocks and straddle
  // their ends.
  ASSERT_EQ(OpenMemoryWriteStream(16, &memory, 1), kResultOk);
  for (const Written& r : records) {
    for (StreamHandle handle : {file, memory}) {
      ASSERT_EQ(WriteRecord(handle, uint32_t(r.payload.size()), r.tag, r.payload.data()), kResultOk);
    }
  }
  ASSERT_EQ(CloseStream(file), kResultOk);
  ASSERT_GT(MemoryStreamBlockCapacities(memory).size(), 5u);
  ASSERT_EQ(SeekStream(memory, 0, kSeekAbsolute), kResultOk);
  ASSERT_EQ(OpenFileStreamForRead(&file, path.c_str()), kResultOk);

  // Each record is read one of five ways, the same way on both streams.
  for (size_t i = 0; i < records.size(); ++i) {
    const Written& r = records[i];
    SCOPED_TRACE(i);
    for (StreamHandle handle : {file, memory}) {
      EXPECT_EQ(PeekRecordTag(handle), r.tag);
      uint32_t tag = 0;
      uint32_t length = 0;
      uint8_t* payload = nullptr;
      std::vector<uint8_t> read;
      switch (i % 5) {
        case 0:
          ASSERT_EQ(ReadRecord(handle, &tag, &length, &payload), kResultOk);
          if (length) read.assign(payload, payload + length);
          break;
        case 1: {
          uint32_t padded = 0;
          ASSERT_EQ(ReadRecordHeader(handle, &tag, &length, &padded), kResultOk);
          // padded and not length is passed, so that the pad byte is consumed and the next peek
          // lands on a header.
          ASSERT_EQ(ReadRecordPayload(handle, padded, &payload), kResultOk);
          if (length) read.assign(payload, payload + length);
          break;
        }
        case 2: {
          std::vector<uint8_t> buffer(320, 0xEE);
          ResultCode code = ReadRecordInto(handle, buffer.data(), uint32_t(buffer.size()), &tag, &length);
          EXPECT_EQ(code, length == 0 ? kResultOk : kResultRecordShort);
          read.assign(buffer.begin(), buffer.begin() + length);
          break;
        }
        case 3: {
          const uint8_t* inPlace = nullptr;
          ASSERT_EQ(ReadRecordInPlace(handle, &tag, &length, &inPlace), kResultOk);
          EXPECT_EQ(inPlace == nullptr, length == 0);
          if (length) read.assign(inPlace, inPlace + length);
          break;
        }
        default: {
          uint8_t buffer[5];
          ResultCode code = ReadRecordInto(handle, buffer, sizeof(buffer), &tag, &length);
          EXPECT_EQ(code, length > 5 ? kResultRecordLong : length == 0 ? kResultOk : kResultRecordShort);
          read.assign(buffer, buffer + std::min<uint32_t>(length, 5));
          break;
        }
      }
      EXPECT_EQ(tag, r.tag);
      EXPECT_EQ(length, r.payload.size());
      // Cut to what was read, since the 5-byte buffer gets just the start of a longer record; the
      // full length is checked just above.
      std::vector<uint8_t> expected(r.payload.begin(), r.payload.begin() + read.size());
      EXPECT_EQ(read, expected);
    }
  }
  uint32_t tag = 0;
  uint32_t length = 0;
  uint8_t* payload = nullptr;
  EXPECT_EQ(ReadRecord(file, &tag, &length, &payload), kResultEndOfData);
  EXPECT_EQ(ReadRecord(memory, &tag, &length, &payload), kResultEndOfData);
  const uint8_t* inPlace = nullptr;
  EXPECT_EQ(ReadRecordInPlace(file, &tag, &length, &inPlace), kResultEndOfData);
  EXPECT_EQ(inPlace, nullptr);
  FreeStream(file);

  std::vector<uint8_t> fileBytes;
  {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    int c;
    while ((c = std::fgetc(in)) != EOF) fileBytes.push_back(uint8_t(c));
    std::fclose(in);
  }
  // The closed memory stream still holds its bytes until they are taken. The file was read with
  // the C library, so the comparison does not lean on the stream's own reader.
  ASSERT_EQ(CloseStream(memory), kResultOk);
  EXPECT_EQ(Take(memory), fileBytes);
}

TEST_F(RecordFormatTest, GapsReadAsZerosInBlocksKeptFromAFreedStream) {
  // The first stream fills its chunks with 'x'; the second gets them back and leaves a gap in them.
  StreamHandle first = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(16, &first, 1), kResultOk);
  const std::vector<uint8_t> filler(50000, 'x');
  ASSERT_EQ(WriteRecord(first, uint32_t(filler.size()), 1, filler.data()), kResultOk);
  FreeStream(first);
  StreamHandle second = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(16, &second, 1), kResultOk);
  ASSERT_EQ(SeekStream(second, 30000, kSeekAbsolute), kResultOk);
  ASSERT_EQ(WriteRecord(second, 3, 2, "end"), kResultOk);
  ASSERT_EQ(CloseStream(second), kResultOk);
  std::vector<uint8_t> bytes = Take(second);
  // 12 is the 8-byte header, 3 bytes of payload and 1 of padding.
  ASSERT_EQ(bytes.size(), 30000u + 12u);
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 30000, 0), 30000);
  EXPECT_EQ(std::string(bytes.end() - 4, bytes.end() - 1), "end");
}

}  // namespace record_format_test
