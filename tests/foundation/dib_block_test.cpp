/*
 * Checks how packed device-independent bitmaps are measured, located, written and read back, along
 * with the global memory blocks that hold them. Tests build a header with InfoHeader and expand it
 * with DibBytes, then copy it into a block with BlockOf for the size functions, or wrap it with
 * BlockBytes and PictureRecordStream for ReadPicture. A marker record behind the picture shows
 * whether reading stopped at the right place. Tests that open streams use the fixture, which
 * creates the stream table first.
 */
#include "foundation/dib_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/record_format.h"
#include "tests/support/memory_streams.h"

namespace dib_block_test {

constexpr uint32_t kPictureTag = 8002;
constexpr uint32_t kNextTag = 777;

BitmapInfoHeader InfoHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t colorsUsed = 0,
                            uint32_t compression = kCompressionNone, uint32_t size = 40) {
  BitmapInfoHeader header{};
  header.size = size;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = bitCount;
  header.compression = compression;
  header.colorsUsed = colorsUsed;
  return header;
}

// A packed DIB of `total` bytes: the header, then bytes counting up.
template <typename Header>
std::vector<uint8_t> DibBytes(const Header& header, size_t total) {
  // The buffer is at least as large as the header, so the memcpy below stays in bounds when a
  // caller wants a truncated DIB, such as 20 bytes of a 40-byte header. The last resize then cuts
  // it down.
  std::vector<uint8_t> bytes(std::max(total, sizeof(Header)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  std::memcpy(bytes.data(), &header, sizeof(Header));
  bytes.resize(total);
  return bytes;
}

// The caller owns the returned block and releases it with FreeGlobalBlock. The copy is skipped for
// an empty vector because its data() may be null.
GlobalBlock BlockOf(const std::vector<uint8_t>& bytes) {
  GlobalBlock block = GlobalAllocFixed(bytes.size());
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

// Turns a thrown tnx_XPlatformError into its code. Returning normally gives 0, and an exception of
// another type passes through to the test.
template <typename Action>
uint32_t PlatformErrorOf(Action action) {
  try {
    action();
  } catch (const tnx_XPlatformError& error) {
    return error.Code();
  }
  return 0;
}

// Shifts of 24, 16, 8 and 0 make the result independent of the machine's byte order: 8002, or
// 0x1F42, becomes 00 00 1F 42.
void AppendU32BigEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A DIB block's bytes as stored: tag, version and count big-endian, then the DIB.
std::vector<uint8_t> BlockBytes(uint32_t tag, uint32_t version, uint32_t count, const std::vector<uint8_t>& dib) {
  std::vector<uint8_t> bytes;
  AppendU32BigEndian(bytes, tag);
  AppendU32BigEndian(bytes, version);
  AppendU32BigEndian(bytes, count);
  bytes.insert(bytes.end(), dib.begin(), dib.end());
  return bytes;
}

class DibBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateStreamTable(), kResultOk); }
  void TearDown() override { FreeStreamTable(); }

  // A stream holding a picture record with the given payload, then an empty record kNextTag.
  static StreamHandle PictureRecordStream(const std::vector<uint8_t>& payload) {
    StreamHandle handle = OpenMemoryWriteStream(0, 1, nullptr);
    EXPECT_EQ(WriteRecord(handle, static_cast<uint32_t>(payload.size()), kPictureTag, payload.data()), kResultOk);
    EXPECT_EQ(WriteRecord(handle, 0, kNextTag, nullptr), kResultOk);
    return Reopen(handle);
  }
  static StreamHandle Reopen(StreamHandle written) {
    return vmrtest::StreamOverBytes(vmrtest::TakeStreamBytes(written));
  }
  // Reads the record header and the DIB block as the picture records do.
  static GlobalBlock ReadPicture(StreamHandle handle, ResultCode* result) {
    uint32_t tag = 0;
    uint32_t length = 0;
    EXPECT_EQ(ReadRecordHeader(handle, &tag, &length, nullptr), kResultOk);
    EXPECT_EQ(tag, kPictureTag);
    // The record header is read straight from the handle, which leaves the stream at the payload.
    // The length found there is the bound ReadDibBlock has to keep to.
    tnx_charade_CSink sink(handle);
    tnx_CReadStream stream(&sink);
    return ReadDibBlock(stream, length, result);
  }
};

TEST(PackedDibSizeTest, ByteCountsOfPackedDibs) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    uint32_t byteCount;
  };
  auto info = [](const BitmapInfoHeader& header) { return DibBytes(header, sizeof(header)); };
  // The 12-byte core header has colour entries of 3 bytes instead of 4, so 8 bits per pixel need
  // 256 * 3 = 768 bytes of table.
  BitmapCoreHeader core{12, 2, 2, 1, 8};
  // Rows are padded to 4 bytes: 10 pixels of 24 bits take 30 bytes, stored as 32, so ten rows and
  // a 40-byte header give 360.
  const Case cases[] = {
      {"24 bits 10x10", info(InfoHeader(10, 10, 24)), 360},
      {"top-down rows", info(InfoHeader(10, -10, 24)), 360},
      {"24 bits 3x2", info(InfoHeader(3, 2, 24)), 64},
      {"1 bit, colour table of 2", info(InfoHeader(8, 1, 1)), 40 + 8 + 4},
      {"1 bit, 5 colours used", info(InfoHeader(8, 1, 1, 5)), 40 + 20 + 4},
      {"8 bits, 2 planes of 4",
       [] {
         BitmapInfoHeader header = InfoHeader(3, 1, 4);
         // Planes multiply the depth: 2 planes of 4 bits count as 8 bits per pixel, which brings a
         // table of 256 entries of 4 bytes.
         header.planes = 2;
         return DibBytes(header, 40);
       }(),
       40 + 1024 + 4},
      {"32-bit masks", info(InfoHeader(2, 2, 32, 0, kCompressionBitfields)), 52 + 16},
      {"later header version", info(InfoHeader(1, 1, 24, 0, kCompressionBitfields, 124)), 124 + 4},
      {"core header", DibBytes(core, 12), 12 + 768 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.header;
    bytes.resize(c.byteCount);
    GlobalBlock dib = BlockOf(bytes);
    EXPECT_EQ(DibByteCount(dib), c.byteCount);
    // The 12 extra bytes are the tag, version and count that WriteDibBlock puts in front of the
    // DIB.
    EXPECT_EQ(PackedDibSize(dib), c.byteCount + 12);
    // One byte short of its count: the block cannot hold the DIB.
    ResizeGlobalBlock(&dib, c.byteCount - 1);
    EXPECT_EQ(PlatformErrorOf([&] { DibByteCount(dib); }), kPlatformErrorNotEnoughMemory);
    FreeGlobalBlock(&dib);
  }
}

TEST(PackedDibSizeTest, ImpossibleHeadersAreRefused) {
  // One row would need (2^31 - 1) * 65535 * 65535 bits, just under 2^63, so 32-bit arithmetic
  // cannot hold the row size.
  BitmapInfoHeader wide = InfoHeader(INT_MAX, 2, 1);
  wide.planes = 0xFFFF;
  wide.bitCount = 0xFFFF;
  const BitmapInfoHeader cases[] = {
      InfoHeader(10, INT_MIN, 24),       // |height| does not fit
      InfoHeader(-10, 10, 24),           // negative width
      InfoHeader(INT_MAX, INT_MAX, 32),  // beyond 32 bits
      InfoHeader(65536, 16384, 32),      // exactly 2^32 bytes of rows
      wide,                              // a row beyond 32 bits
      InfoHeader(10, 10, 24, 0, 0, 20),  // unknown header size
  };
  for (const BitmapInfoHeader& header : cases) {
    SCOPED_TRACE(testing::Message() << header.width << "x" << header.height << " size " << header.size);
    // 64 bytes hold the whole 40-byte header, so the refusal must come from its fields. Rows of
    // 65536 pixels take 2^18 bytes, and 2^18 * 2^14 = 2^32 would wrap to 0 in 32 bits and look
    // tiny.
    GlobalBlock dib = BlockOf(DibBytes(header, 64));
    EXPECT_EQ(PlatformErrorOf([&] { DibByteCount(dib); }), kPlatformErrorInvalidData);
    FreeGlobalBlock(&dib);
  }
}

TEST(PackedDibSizeTest, NullAndShortBlocks) {
  EXPECT_EQ(DibByteCount(nullptr), 0u);
  EXPECT_EQ(PlatformErrorOf([] { PackedDibSize(nullptr); }), kPlatformErrorInvalidHandle);
  // A block too small for the header it announces.
  GlobalBlock dib = BlockOf(DibBytes(InfoHeader(1, 1, 24), 20));
  EXPECT_EQ(PlatformErrorOf([&] { DibByteCount(dib); }), kPlatformErrorNotEnoughMemory);
  FreeGlobalBlock(&dib);
}

TEST(GetDibBitsTest, PixelRowsFollowHeaderColoursAndMasks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    ptrdiff_t offset;
  };
  BitmapCoreHeader core8{12, 1, 1, 1, 8};
  BitmapCoreHeader core24{12, 1, 1, 1, 24};
  const Case cases[] = {
      {"core, 8 bits", DibBytes(core8, 12), 12 + 3 * 256},
      {"core, 24 bits", DibBytes(core24, 12), 12},
      {"8 bits, full table", DibBytes(InfoHeader(1, 1, 8), 40), 40 + 4 * 256},
      {"1 bit, 5 colours used", DibBytes(InfoHeader(1, 1, 1, 5), 40), 40 + 20},
      {"24 bits", DibBytes(InfoHeader(1, 1, 24), 40), 40},
      {"32-bit masks", DibBytes(InfoHeader(1, 1, 32, 0, kCompressionBitfields), 40), 52},
      {"masks inside a later header", DibBytes(InfoHeader(1, 1, 32, 0, kCompressionBitfields, 124), 124), 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.header;
    // The buffers end with the header, so the offset has to follow from header fields alone; the
    // address is compared and not read. Separate masks put the rows at 40 + 3 * 4 = 52, while a
    // 124-byte header already contains them.
    EXPECT_EQ(GetDibBits(bytes.data()) - bytes.data(), c.offset);
    const void* constant = bytes.data();
    EXPECT_EQ(GetDibBits(constant) - bytes.data(), c.offset);
  }
}

TEST_F(DibBlockTest, BlockRoundTripsThroughARecordBigEndian) {
  std::vector<uint8_t> dibBytes = DibBytes(InfoHeader(10, 10, 24), 360);
  GlobalBlock dib = BlockOf(dibBytes);
  StreamHandle out = OpenMemoryWriteStream(0, 1, nullptr);
  // The length goes into the record header before the payload is written, so PackedDibSize must
  // predict exactly what WriteDibBlock emits: 12 + 360 = 372.
  uint32_t length = PackedDibSize(dib);
  EXPECT_EQ(length, 372u);
  ASSERT_EQ(WriteRecordHeader(out, length, kPictureTag, nullptr), kResultOk);
  {
    tnx_charade_CSink sink(out);
    tnx_CWriteStream stream(&sink);
    WriteDibBlock(stream, dib);
  }
  ASSERT_EQ(WriteRecord(out, 0, kNextTag, nullptr), kResultOk);
  FreeGlobalBlock(&dib);

  StreamHandle in = Reopen(out);
  uint8_t* payload = nullptr;
  uint32_t tag = 0;
  ASSERT_EQ(ReadRecord(in, &tag, &length, &payload), kResultOk);
  ASSERT_EQ(length, 372u);
  EXPECT_EQ(std::vector<uint8_t>(payload, payload + 12), BlockBytes(kDibBlockTag, 2, 360, {}));
  EXPECT_EQ(std::vector<uint8_t>(payload + 12, payload + 372), dibBytes);

  ASSERT_EQ(SeekStream(in, 0, kSeekAbsolute), kResultOk);
  ResultCode result = -1;
  GlobalBlock read = ReadPicture(in, &result);
  EXPECT_EQ(result, kResultOk);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(GlobalBlockSize(read), 360u);
  EXPECT_EQ(std::memcmp(read, dibBytes.data(), 360), 0);
  EXPECT_EQ(PeekRecordTag(in), kNextTag);
  FreeGlobalBlock(&read);
  FreeStream(in);
}

TEST_F(DibBlockTest, NullDibWritesAnEmptyBlock) {
  StreamHandle out = OpenMemoryWriteStream(0, 1, nullptr);
  {
    tnx_charade_CSink sink(out);
    tnx_CWriteStream stream(&sink);
    WriteDibBlock(stream, nullptr);
  }
  EXPECT_EQ(vmrtest::TakeStreamBytes(out), BlockBytes(kDibBlockTag, 2, 0, {}));
}

TEST_F(DibBlockTest, UnknownOrEmptyBlocksGiveNoPictureAndReadingGoesOn) {
  std::vector<uint8_t> dib = DibBytes(InfoHeader(10, 10, 24), 360);
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  const Case cases[] = {
      {"version 3", BlockBytes(kDibBlockTag, 3, 360, dib)},
      {"unknown tag", BlockBytes(0x12345678, 2, 360, dib)},
      {"count 0", BlockBytes(kDibBlockTag, 2, 0, {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamHandle in = PictureRecordStream(c.payload);
    ResultCode result = -1;
    // Null together with kResultOk means no picture, but no damage either. The 360 bytes behind an
    // unrecognised tag or version must still be passed over, or the next tag would be read from
    // pixel data.
    EXPECT_EQ(ReadPicture(in, &result), nullptr);
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(PeekRecordTag(in), kNextTag);
    FreeStream(in);
  }
}

TEST_F(DibBlockTest, HostileBlocksAreSkippedWithWarning4) {
  auto block = [](uint32_t count, const std::vector<uint8_t>& dib) { return BlockBytes(kDibBlockTag, 2, count, dib); };
  auto dib = [](const BitmapInfoHeader& header, size_t total) { return DibBytes(header, total); };
  BitmapInfoHeader hugeHeaderSize = InfoHeader(1, 1, 24, 0, 0, 200);
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  // A 1x1 bitmap of 24 bits needs 40 + 4 = 44 bytes, so a count of 45 is one past what the record
  // holds. Eight pixels of 1 bit with 5 colours add up to 40 + 20 + 4 = 64 and fit, yet are
  // refused because 1 bit can address 2 colours; DibByteCount accepts that same header. Eleven
  // rows of 32 bytes plus the header need 392 bytes against a count of 360.
  const Case cases[] = {
      {"count beyond the record", block(0xFFFFFFF0, dib(InfoHeader(1, 1, 24), 44))},
      {"count one past the record", block(45, dib(InfoHeader(1, 1, 24), 44))},
      {"too short for a header", block(2, {40, 0})},
      {"unknown header size", block(44, dib(InfoHeader(1, 1, 24, 0, 0, 20), 44))},
      {"header larger than the DIB", block(60, dib(hugeHeaderSize, 60))},
      {"more colours than bits", block(64, dib(InfoHeader(8, 1, 1, 5), 64))},
      {"rows beyond the count", block(360, dib(InfoHeader(10, 11, 24), 360))},
      {"height INT_MIN", block(360, dib(InfoHeader(10, INT_MIN, 24), 360))},
      {"rows beyond 32 bits", block(64, dib(InfoHeader(INT_MAX, INT_MAX, 32), 64))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamHandle in = PictureRecordStream(c.payload);
    ResultCode result = -1;
    EXPECT_EQ(ReadPicture(in, &result), nullptr);
    EXPECT_EQ(result, kResultRecordLong);
    // The block's bytes are consumed, no further than the record.
    uint32_t position = 0;
    ASSERT_EQ(TellStream(in, &position), kResultOk);
    // An overstated count must not carry the position into the next record, so the payload size
    // decides where reading stops.
    EXPECT_EQ(position, kRecordHeaderSize + c.payload.size());
    FreeStream(in);
  }
}

TEST_F(DibBlockTest, RecordsTooShortForTheBlockHeaderAreSkippedWithWarning4) {
  // Short records that start like a good block: a valid tag, version 2 and a count of 0.
  const std::vector<uint8_t> goodStart = BlockBytes(kDibBlockTag, 2, 0, {});
  // The block header takes 12 bytes, so 11 is the longest record that is still too short. Each
  // prefix is otherwise valid, so the length alone has to cause the refusal.
  for (size_t length : {0, 4, 8, 11}) {
    SCOPED_TRACE(length);
    StreamHandle in = PictureRecordStream(std::vector<uint8_t>(goodStart.begin(), goodStart.begin() + length));
    ResultCode result = -1;
    EXPECT_EQ(ReadPicture(in, &result), nullptr);
    EXPECT_EQ(result, kResultRecordLong);
    uint32_t position = 0;
    ASSERT_EQ(TellStream(in, &position), kResultOk);
    EXPECT_EQ(position, kRecordHeaderSize + length);
    // The picture record reader then steps over the pad byte of an odd record.
    ASSERT_EQ(SeekStream(in, (kRecordHeaderSize + length + 1) / 2 * 2, kSeekAbsolute), kResultOk);
    EXPECT_EQ(PeekRecordTag(in), kNextTag);
    FreeStream(in);
  }
}

TEST_F(DibBlockTest, CountBeyondATruncatedStreamIsNotAllocated) {
  // The record claims 1,000 bytes of payload but the stream ends after 112 of them.
  std::vector<uint8_t> payload = BlockBytes(kDibBlockTag, 2, 988, DibBytes(InfoHeader(1, 1, 24), 100));
  const uint32_t header[2] = {1000, kPictureTag};
  std::vector<uint8_t> bytes(sizeof(header) + payload.size());
  std::memcpy(bytes.data(), header, sizeof(header));
  std::memcpy(bytes.data() + sizeof(header), payload.data(), payload.size());
  StreamHandle in = vmrtest::StreamOverBytes(bytes);
  ResultCode result = -1;
  EXPECT_EQ(ReadPicture(in, &result), nullptr);
  EXPECT_EQ(result, kResultRecordLong);
  FreeStream(in);
}

TEST_F(DibBlockTest, BlockCutShortInsideItsHeaderThrowsEndOfData) {
  std::vector<uint8_t> bytes = BlockBytes(kDibBlockTag, 2, 0, {});
  // Ten bytes hold the tag, the version and half of the count. The stated record length of 372 is
  // large enough, so the shortage surfaces as an exception from the stream and not as a result
  // code.
  bytes.resize(10);
  StreamHandle in = vmrtest::StreamOverBytes(bytes);
  tnx_charade_CSink sink(in);
  tnx_CReadStream stream(&sink);
  try {
    ReadDibBlock(stream, 372, nullptr);
    ADD_FAILURE() << "nothing was thrown";
  } catch (VmrErrTag code) {
    EXPECT_EQ(code, kResultEndOfData);
  }
  FreeStream(in);
}

TEST_F(DibBlockTest, WritingADibLargerThanItsBlockRaisesCode8) {
  GlobalBlock dib = BlockOf(DibBytes(InfoHeader(10, 10, 24), 100));
  StreamHandle out = OpenMemoryWriteStream(0, 1, nullptr);
  tnx_charade_CSink sink(out);
  tnx_CWriteStream stream(&sink);
  EXPECT_EQ(PlatformErrorOf([&] { WriteDibBlock(stream, dib); }), kPlatformErrorNotEnoughMemory);
  uint32_t position = 0;
  EXPECT_EQ(TellStream(out, &position), kResultOk);
  // The DIB needs 360 bytes and its block has 100. Position 0 shows that the size is checked
  // before the tag goes out, so a refused DIB leaves no partial block behind.
  EXPECT_EQ(position, 0u);
  FreeGlobalBlock(&dib);
  FreeStream(out);
}

TEST(GlobalMemoryTest, CopyResizeAndFree) {
  GlobalBlock source = BlockOf({1, 2, 3, 4});
  GlobalBlock destination = BlockOf({9});

  CopyGlobalBlock(&destination, source);
  ASSERT_NE(destination, source);
  ASSERT_EQ(GlobalBlockSize(destination), 4u);
  EXPECT_EQ(std::memcmp(destination, source, 4), 0);

  // Copying a block onto itself must leave it alone, since freeing the destination first would
  // destroy the source. Both variables name one block, so it is freed once, through source.
  GlobalBlock same = source;
  CopyGlobalBlock(&same, source);
  EXPECT_EQ(same, source);

  ResizeGlobalBlock(&destination, 4096);
  ASSERT_EQ(GlobalBlockSize(destination), 4096u);
  EXPECT_EQ(std::memcmp(destination, source, 4), 0);

  CopyGlobalBlock(&destination, nullptr);
  EXPECT_EQ(destination, nullptr);

  // The copy from null above left no block, so this resize has to allocate a new one.
  ResizeGlobalBlock(&destination, 16);
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(GlobalBlockSize(destination), 16u);

  FreeGlobalBlock(&destination);
  EXPECT_EQ(destination, nullptr);
  // The first free cleared the pointer, which makes this second call harmless.
  FreeGlobalBlock(&destination);
  FreeGlobalBlock(&source);
}

}  // namespace dib_block_test
