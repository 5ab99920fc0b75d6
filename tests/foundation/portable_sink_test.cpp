/*
 * Tests a sink that reads and writes through a stream handle, and the typed streams layered on top
 * of it. The sink tracks how many bytes can still be read or written, and it reports failure by
 * throwing a result code, after which reading or writing stays off. The fixture makes the stream
 * table before each test and frees it afterwards, since the handles depend on it. A last test,
 * without the fixture, covers the platform error exception.
 */
#include "foundation/portable_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_streams.h"

namespace portable_sink_test {

using vmrtest::StreamOverBytes;
using vmrtest::TakeStreamBytes;

class PortableSinkTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so no test runs without a
  // table.
  void SetUp() override { ASSERT_EQ(CreateStreamTable(), kResultOk); }
  void TearDown() override { FreeStreamTable(); }

  // Turns a thrown code into a value that can be compared. kResultOk means nothing was thrown, and
  // an exception of another type passes through and fails the test.
  template <typename Action>
  static ResultCode ThrownCode(Action action) {
    try {
      action();
    } catch (VmrErrTag code) {
      return code;
    }
    return kResultOk;
  }
};

TEST_F(PortableSinkTest, ReadableBytesFollowThePositionReadsAndRewind) {
  StreamHandle handle = StreamOverBytes(std::vector<uint8_t>(100, 7));
  // The stream is moved before the sink is made, so the sink must count from the current position:
  // 100 - 40 = 60 bytes.
  ASSERT_EQ(SeekStream(handle, 40, kSeekAbsolute), kResultOk);
  tnx_charade_CSink sink(handle);
  EXPECT_EQ(sink.BytesReadable(), 60);
  EXPECT_EQ(sink.Offset(), 40u);
  EXPECT_EQ(sink.EndOffset(), 100u);

  uint8_t buffer[10];
  EXPECT_EQ(sink.Read(buffer, 10), 0);
  EXPECT_EQ(sink.BytesReadable(), 50);

  sink.Seek(95);
  EXPECT_EQ(sink.BytesReadable(), 5);
  // Rewind returns the new readable count, here the whole stream, and not a result code.
  EXPECT_EQ(sink.Rewind(), 100);
  EXPECT_EQ(sink.Offset(), 0u);
  EXPECT_TRUE(sink.CanRead());
}

TEST_F(PortableSinkTest, ReadPastTheEndThrowsEndOfDataAndStopsReading) {
  StreamHandle handle = StreamOverBytes({1, 2, 3, 4, 5, 6});
  tnx_charade_CSink sink(handle);
  uint8_t buffer[8];
  // Asks for 8 bytes where only 6 exist.
  EXPECT_EQ(ThrownCode([&] { sink.Read(buffer, 8); }), kResultEndOfData);
  EXPECT_FALSE(sink.CanRead());
  EXPECT_EQ(sink.BytesReadable(), 0);
}

TEST_F(PortableSinkTest, SucceedingWritesKeepTheBudgetUnlimited) {
  StreamHandle handle = OpenMemoryWriteStream(16, 1, nullptr);
  tnx_charade_CSink sink(handle);
  std::vector<uint8_t> chunk(1000, 0xAB);
  // Write returns the remaining budget, which a successful write must not reduce.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(sink.Write(chunk.data(), 1000), tnx_charade_CSink::kUnlimited);
  EXPECT_TRUE(sink.CanWrite());
  EXPECT_EQ(sink.Offset(), 50000u);
  EXPECT_EQ(TakeStreamBytes(handle).size(), 50000u);
}

TEST_F(PortableSinkTest, FailedWriteThrowsTheStreamCodeAndStopsWriting) {
  uint8_t buffer[4] = {};
  StreamHandle handle = kNoStream;
  // The buffer holds 4 bytes and cannot grow, so the 8-byte write below has to fail.
  ASSERT_EQ(OpenFixedBufferStream(buffer, &handle, sizeof(buffer), 0), kResultOk);
  tnx_charade_CSink sink(handle);
  uint8_t bytes[8] = {};
  EXPECT_EQ(ThrownCode([&] { sink.Write(bytes, 8); }), kResultBufferFull);
  EXPECT_FALSE(sink.CanWrite());
}

TEST_F(PortableSinkTest, OperationsOnAClosedHandleThrow) {
  StreamHandle handle = StreamOverBytes({1, 2, 3});
  tnx_charade_CSink sink(handle);
  // Frees the stream while the sink still holds its handle, so each later call must notice that
  // the handle is dead.
  FreeStream(handle);
  EXPECT_EQ(ThrownCode([&] { sink.Offset(); }), kResultBadFileHandle);
  EXPECT_EQ(ThrownCode([&] { sink.Seek(1); }), kResultBadFileHandle);
  EXPECT_EQ(ThrownCode([] { tnx_charade_CSink closed(kNoStream); }), kResultBadFileHandle);
}

TEST_F(PortableSinkTest, TypedStreamsPutNumbersInTheirByteOrder) {
  struct Case {
    bool swaps;
    std::vector<uint8_t> bytes;  // 0x0102 as 16 bits, then 2 and 0x0A0B0C0D as 32 bits
  };
  // The expected bytes assume a little-endian host, where swapping puts the most significant byte
  // first: 0x0102 becomes 01 02, and without swapping 02 01.
  const Case cases[] = {
      {true, {0x01, 0x02, 0, 0, 0, 2, 0x0A, 0x0B, 0x0C, 0x0D}},
      {false, {0x02, 0x01, 2, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.swaps);
    StreamHandle out = OpenMemoryWriteStream(0, 1, nullptr);
    {
      tnx_charade_CSink sink(out);
      tnx_CWriteStream stream(&sink, c.swaps);
      EXPECT_EQ(stream.SwapsBytes(), c.swaps);
      stream.WriteU16(0x0102);
      stream.WriteU32(2);
      stream.WriteU32(0x0A0B0C0D);
    }
    EXPECT_EQ(TakeStreamBytes(out), c.bytes);

    // Reads the expected bytes, not the written ones, so matching mistakes in writer and reader
    // cannot cancel out.
    StreamHandle in = StreamOverBytes(c.bytes);
    tnx_charade_CSink sink(in);
    tnx_CReadStream stream(&sink, c.swaps);
    EXPECT_EQ(stream.ReadU16(), 0x0102);
    EXPECT_EQ(stream.ReadU32(), 2u);
    EXPECT_EQ(stream.ReadU32(), 0x0A0B0C0Du);
    FreeStream(in);
  }
}

TEST_F(PortableSinkTest, TypedStreamsSwapByDefaultAndPassRawBytesUnchanged) {
  StreamHandle out = OpenMemoryWriteStream(0, 1, nullptr);
  tnx_charade_CSink sink(out);
  tnx_CWriteStream stream(&sink);
  EXPECT_TRUE(stream.SwapsBytes());
  const uint8_t raw[] = {1, 2, 3, 4};
  // Swapping is on here, yet raw bytes have no number size to swap by and must keep their order.
  stream.WriteBytes(raw, 4);
  EXPECT_EQ(TakeStreamBytes(out), std::vector<uint8_t>(raw, raw + 4));
}

TEST(PlatformErrorTest, KeepsItsCodeThroughACopyAndHasNoMessage) {
  try {
    tnx_XPlatformError::Raise(5);
  } catch (const tnx_XPlatformError& error) {
    tnx_XPlatformError copy = error;
    EXPECT_EQ(copy.Code(), 5u);
    EXPECT_STREQ(copy.what(), "");
    // Leaves before the FAIL below, which is reached only if Raise returns.
    return;
  }
  FAIL() << "nothing was thrown";
}

}  // namespace portable_sink_test
