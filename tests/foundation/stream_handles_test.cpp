/*
 * Tests of the stream calls, which work through numbered handles on four kinds of stream: memory,
 * fixed buffer, file, and a null stream that just counts. The fixture makes the stream table and a
 * temporary folder for each test. The rules checked are those callers lean on: a failed write or a
 * read past the end stops a stream, an absolute seek clears end of data, a refused write changes
 * nothing, and a freed handle is given out again. Text lines and the file window are checked by
 * running the same steps on a file and on memory.
 */
#include "foundation/stream_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/engine_memory.h"
#include "foundation/stream_window.h"
#include "tests/support/memory_streams.h"

namespace stream_handles_test {

class StreamHandlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(CreateStreamTable(), kResultOk);
  }
  void TearDown() override { FreeStreamTable(); }

  std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }
  std::string WriteFile(const char* name, const std::string& bytes) const {
    std::string path = PathOf(name);
    // The unnamed stream object is destroyed at the end of this statement, which closes the file,
    // so it is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A memory stream that owns a copy of bytes.
  static StreamHandle OverBytes(const std::string& bytes) {
    StreamHandle handle = vmrtest::StreamOverBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_NE(handle, kNoStream);
    return handle;
  }
  static std::string Take(StreamHandle handle) {
    std::vector<uint8_t> bytes = vmrtest::TakeStreamBytes(handle);
    return std::string(bytes.begin(), bytes.end());
  }

  QTemporaryDir dir_;
};

TEST_F(StreamHandlesTest, HandlesAreReusedLowestFirst) {
  StreamHandle handles[5];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(OpenNullStream(&handles[i]), kResultOk);
    EXPECT_EQ(static_cast<int>(handles[i]), i + 1);
  }
  // Frees handle 3 while 4 and 5 stay in use. The next open takes the gap, and the one after goes
  // on at 6.
  FreeStream(handles[2]);
  StreamHandle next = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(0, &next, 1), kResultOk);
  EXPECT_EQ(static_cast<int>(next), 3);
  ASSERT_EQ(OpenNullStream(&next), kResultOk);
  EXPECT_EQ(static_cast<int>(next), 6);
}

TEST_F(StreamHandlesTest, HandleThatNamesNoStreamIsRefused) {
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenNullStream(&handle), kResultOk);
  FreeStream(handle);
  char byte = 0;
  uint32_t value = 0;
  // Three ways to name nothing: the no-stream value, a handle freed just before, and a number that
  // was never given out.
  for (StreamHandle bad : {kNoStream, handle, static_cast<StreamHandle>(40000)}) {
    EXPECT_EQ(StreamWrite(1, &byte, bad), kResultBadFileHandle);
    EXPECT_EQ(StreamRead(1, bad, &byte), kResultBadFileHandle);
    EXPECT_EQ(SeekStream(0, kSeekAbsolute, bad), kResultBadFileHandle);
    EXPECT_EQ(TellStream(bad, &value), kResultBadFileHandle);
    EXPECT_EQ(CloseStream(bad), kResultBadFileHandle);
    EXPECT_EQ(TakeStreamContents(bad, &value), nullptr);
  }
}

TEST_F(StreamHandlesTest, WriteAfterFailedWriteReturnsFirstErrorAndChangesNothing) {
  // The dashes show whether a refused write touched the buffer: after "abc" the last one must
  // still be there.
  char buffer[4] = {'-', '-', '-', '-'};
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenFixedBufferStream(buffer, &handle, sizeof buffer, 0), kResultOk);
  ASSERT_EQ(StreamWrite(3, "abc", handle), kResultOk);
  // One byte is free and two are asked for, so nothing is copied, not even the part that fits. The
  // single byte on the next line would fit, and is refused because the stream is stopped.
  EXPECT_EQ(StreamWrite(2, "de", handle), kResultBufferFull);
  EXPECT_EQ(StreamWrite(1, "f", handle), kResultBufferFull);
  uint32_t position = 0;
  uint32_t size = 0;
  TellStream(handle, &position);
  GetStreamSize(handle, &size);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::string(buffer, 4), "abc-");
  EXPECT_EQ(CloseStream(handle), kResultBufferFull);
}

TEST_F(StreamHandlesTest, EndOfDataIsClearedOnlyByAnAbsoluteSeek) {
  StreamHandle handle = OverBytes("abcdef");
  char out[8] = {};
  EXPECT_EQ(StreamRead(8, handle, out), kResultEndOfData);
  EXPECT_EQ(StreamRead(1, handle, out), kResultEndOfData);
  // Even a relative seek by 0 returns the error, so it cannot serve to resume a stream.
  EXPECT_EQ(SeekStream(0, kSeekRelative, handle), kResultEndOfData);
  EXPECT_EQ(GetStreamError(handle), kResultEndOfData);
  EXPECT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  ASSERT_EQ(StreamRead(6, handle, out), kResultOk);
  EXPECT_EQ(std::string(out, 6), "abcdef");
}

TEST_F(StreamHandlesTest, SeekBeyondTheSizeGivesEndOfData) {
  StreamHandle handle = OverBytes("abcdef");
  uint32_t position = 0;
  EXPECT_EQ(SeekStream(6, kSeekAbsolute, handle), kResultOk);
  // The position moves to 7 although the seek fails; 6, the size itself, is a valid place to
  // stand.
  EXPECT_EQ(SeekStream(7, kSeekAbsolute, handle), kResultEndOfData);
  TellStream(handle, &position);
  EXPECT_EQ(position, 7u);
  EXPECT_EQ(SeekStream(2, kSeekAbsolute, handle), kResultOk);
  // 2 - 3 is before the start; it is refused as an argument error and does not wrap to a huge
  // position.
  EXPECT_EQ(SeekStream(-3, kSeekRelative, handle), kResultInvalidArgument);
}

TEST_F(StreamHandlesTest, ChunksGrowWithTheStream) {
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(0, &handle, 1), kResultOk);
  std::vector<char> bytes(10000, 'x');
  ASSERT_EQ(StreamWrite(10000, bytes.data(), handle), kResultOk);
  // The first block is 2,048 bytes and one chunk takes the other 10,000 - 2,048 = 7,952, so both
  // are exactly full and the next byte needs a new chunk.
  EXPECT_EQ(MemoryStreamBlockCapacities(handle), (std::vector<uint32_t>{2048, 7952}));
  // Size 10,000 is between 4,096 and 16,384: the next chunk takes a quarter of it.
  ASSERT_EQ(StreamWrite(1, "y", handle), kResultOk);
  EXPECT_EQ(MemoryStreamBlockCapacities(handle), (std::vector<uint32_t>{2048, 7952, 2500}));
  FreeStream(handle);
}

TEST_F(StreamHandlesTest, WriteBeyondTheBlocksFillsTheGapWithZeros) {
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(16, &handle, 1), kResultOk);
  ASSERT_EQ(SeekStream(100000, kSeekAbsolute, handle), kResultOk);
  ASSERT_EQ(StreamWrite(2, "ab", handle), kResultOk);
  // The gap does not grow the stream step by step: one chunk covers the 100,002 - 16 = 99,986
  // bytes past the first block.
  EXPECT_EQ(MemoryStreamBlockCapacities(handle).size(), 2u);
  EXPECT_EQ(CloseStream(handle), kResultOk);
  std::string bytes = Take(handle);
  EXPECT_EQ(bytes, std::string(100000, '\0') + "ab");
}

TEST_F(StreamHandlesTest, MemoryStreamNeverReadsPastItsWrittenSize) {
  StreamHandle handle = kNoStream;
  // The block has room for 64 bytes and 3 are written. Reads must stop at 3, or they would hand
  // out bytes that were never written.
  ASSERT_EQ(OpenMemoryWriteStream(64, &handle, 1), kResultOk);
  ASSERT_EQ(StreamWrite(3, "abc", handle), kResultOk);
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  char out[4] = {};
  EXPECT_EQ(StreamRead(4, handle, out), kResultEndOfData);
  uint8_t* scratch = nullptr;
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  EXPECT_EQ(ReadIntoStreamBuffer(&scratch, handle, 0xFFFFFFF0u), kResultEndOfData);
  EXPECT_EQ(scratch, nullptr);
  // Starts as a pointer that is not null, so that null afterwards shows that the failed call
  // cleared it.
  void* block = reinterpret_cast<void*>(1);
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  EXPECT_EQ(ReadToNewBlock(0xFFFFFFF0u, &block, handle), kResultEndOfData);
  EXPECT_EQ(block, nullptr);
  FreeStream(handle);
}

TEST_F(StreamHandlesTest, ClosedMemoryStreamHandsOverAllItsBytes) {
  // Eleven bytes fit in a block of 2,048, while a block of 8 leaves 3 for a chunk, so the
  // hand-over has to join the pieces.
  for (uint32_t firstBlock : {2048u, 8u}) {  // with and without chunks
    StreamHandle handle = kNoStream;
    ASSERT_EQ(OpenMemoryWriteStream(firstBlock, &handle, 1), kResultOk);
    ASSERT_EQ(StreamWrite(11, "hello world", handle), kResultOk);
    EXPECT_EQ(CloseStream(handle), kResultOk);
    char byte = 0;
    // Closing ends writing but keeps the handle taken, hence this code and not the bad-handle one;
    // the handle is free once the bytes are taken.
    EXPECT_EQ(StreamWrite(1, &byte, handle), kResultStreamClosed);
    EXPECT_EQ(Take(handle), "hello world");
    EXPECT_EQ(GetStreamError(handle), kResultBadFileHandle) << "the handle is free afterwards";
  }
}

TEST_F(StreamHandlesTest, EmptyMemoryStreamHandsOverAnEmptyBlock) {
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(0, &handle, 1), kResultOk);
  uint32_t size = 99;
  void* block = TakeStreamContents(handle, &size);
  // An empty stream still gives a block, because null is what a bad handle gets. The caller owns
  // the block and releases it with free.
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(size, 0u);
  std::free(block);
}

TEST_F(StreamHandlesTest, NullStreamCountsWhatIsWritten) {
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenNullStream(&handle), kResultOk);
  ASSERT_EQ(StreamWrite(10, "0123456789", handle), kResultOk);
  ASSERT_EQ(StreamWrite(5, "01234", handle), kResultOk);
  uint32_t size = 0;
  GetStreamSize(handle, &size);
  EXPECT_EQ(size, 15u);
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  char byte = 0;
  // The size is 15 but no byte was kept, so there is nothing to read back.
  EXPECT_EQ(StreamRead(1, handle, &byte), kResultEndOfData);
  EXPECT_EQ(CloseStream(handle), kResultOk);
}

TEST_F(StreamHandlesTest, FixedBufferStreamReadsItsData) {
  char data[] = "abcdef";
  StreamHandle handle = kNoStream;
  // The buffer is 6 bytes long and 4 of them count as data, so a read of 5 fails at the data's end
  // even though the array goes on.
  ASSERT_EQ(OpenFixedBufferStream(data, &handle, 6, 4), kResultOk);
  char out[5] = {};
  EXPECT_EQ(StreamRead(5, handle, out), kResultEndOfData);
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  ASSERT_EQ(StreamRead(4, handle, out), kResultOk);
  EXPECT_EQ(std::string(out, 4), "abcd");
  void* block = nullptr;
  ASSERT_EQ(SeekStream(1, kSeekAbsolute, handle), kResultOk);
  ASSERT_EQ(ReadToNewBlock(3, &block, handle), kResultOk);
  EXPECT_EQ(std::string(static_cast<char*>(block), 3), "bcd");
  std::free(block);
  // Unlike a memory stream, a fixed buffer stream stays open after its bytes are taken, so it can
  // still be closed with success.
  EXPECT_EQ(Take(handle), "abcd");
  EXPECT_EQ(CloseStream(handle), kResultOk);
}

TEST_F(StreamHandlesTest, FileStreamWritesAndReadsBack) {
  std::string path = PathOf("data.bin");
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenFileStreamForWrite(&handle, path.c_str()), kResultOk);
  ASSERT_EQ(StreamWrite(7, "abcdefg", handle), kResultOk);
  uint32_t size = 0;
  ASSERT_EQ(GetStreamSize(handle, &size), kResultOk);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(CloseStream(handle), kResultOk);

  ASSERT_EQ(OpenFileStreamForRead(&handle, path.c_str()), kResultOk);
  ASSERT_EQ(GetStreamSize(handle, &size), kResultOk);
  EXPECT_EQ(size, 7u);
  char out[8] = {};
  ASSERT_EQ(SeekStream(2, kSeekAbsolute, handle), kResultOk);
  ASSERT_EQ(StreamRead(3, handle, out), kResultOk);
  EXPECT_EQ(std::string(out, 3), "cde");
  // Two bytes remain after position 5, so this read stops the stream; the seek to 0 clears it
  // before the bytes are taken.
  EXPECT_EQ(StreamRead(3, handle, out), kResultEndOfData);
  EXPECT_EQ(SeekStream(0, kSeekAbsolute, handle), kResultOk);
  EXPECT_EQ(Take(handle), "abcdefg");
  uint32_t position = 0;
  TellStream(handle, &position);
  EXPECT_EQ(position, 7u) << "a file stays open at its end";
  EXPECT_EQ(StreamRead(1, handle, out), kResultEndOfData);
  EXPECT_EQ(CloseStream(handle), kResultOk) << "end of data counts as success";
}

TEST_F(StreamHandlesTest, FileFailuresMapToTheirCodes) {
  std::string missing = PathOf("missing.bin");
  std::string inMissingFolder = PathOf("none/file.bin");
  StreamHandle handle = kNoStream;
  EXPECT_EQ(OpenFileStreamForRead(&handle, missing.c_str()), kResultFileNotFound);
  EXPECT_EQ(handle, kNoStream);
  EXPECT_EQ(OpenFileStreamForWrite(&handle, inMissingFolder.c_str()), kResultFileNotFound);
  EXPECT_EQ(RemoveFile(missing.c_str()), kResultFileNotFound);
  // A failed open gives its handle back.
  ASSERT_EQ(OpenNullStream(&handle), kResultOk);
  // The null stream would get a higher number if one of the failed opens above had kept handle 1.
  EXPECT_EQ(static_cast<int>(handle), 1);
}

// Only ordinary files open. Another end holds the pipe open for reading and writing, so that an open that
// waited for one would go through rather than wait: what is checked is the refusal.
TEST_F(StreamHandlesTest, OnlyOrdinaryFilesOpen) {
  const std::string pipe = PathOf("pipe.vmr");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int otherEnd = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(otherEnd, 0);
  const std::string folder = PathOf("folder.vmr");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::string file = WriteFile("file.vmr", "bytes");
  struct Case {
    std::string path;
    bool write;
    ResultCode expected;
  };
  // The system itself would open a pipe or a device for reading, so the refusal has to come from
  // the stream code.
  const Case cases[] = {
      {pipe, false, kResultNotRegularFile},
      {pipe, true, kResultNotRegularFile},
      {folder, false, kResultNotRegularFile},
      {folder, true, kResultNotRegularFile},
      {"/dev/null", false, kResultNotRegularFile},
      {"/dev/full", true, kResultNotRegularFile},
      {file, false, kResultOk},
      {file, true, kResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.write ? " for writing" : " for reading"));
    StreamHandle handle = kNoStream;
    const ResultCode code =
        c.write ? OpenFileStreamForWrite(&handle, c.path.c_str()) : OpenFileStreamForRead(&handle, c.path.c_str());
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(handle != kNoStream, c.expected == kResultOk);
    if (handle != kNoStream) {
      EXPECT_EQ(CloseStream(handle), kResultOk);
    }
  }
  close(otherEnd);
  struct stat info;
  ASSERT_EQ(stat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "a refused pipe stays as it was";
  StreamHandle handle = kNoStream;
  EXPECT_EQ(OpenNullStream(&handle), kResultOk);
  EXPECT_EQ(static_cast<int>(handle), 1) << "refused opens give their handles back";
}

struct TextCase {
  const char* bytes;
  std::vector<std::u16string> lines;
};

TEST_F(StreamHandlesTest, ReadTextLineSplitsAtEveryKindOfBreak) {
  // A break ends a line and does not start another: x, LF, LF, y, CR is three lines, with an empty
  // one in the middle and none after the final CR. The bytes are read as UTF-8, so C3 A9 becomes
  // the single character U+00E9.
  const TextCase cases[] = {
      {"ab\r\ncd\n", {u"ab", u"cd"}},
      {"ab\rcd", {u"ab", u"cd"}},  // a lone CR gives the next byte back; a last line
                                   // without a break
      {"x\n\ny\r", {u"x", u"", u"y"}},
      {"caf\xC3\xA9\n", {u"caf\u00E9"}},
      {"", {}},
  };
  for (const TextCase& c : cases) {
    std::string path = WriteFile("lines.txt", c.bytes);
    for (bool file : {false, true}) {
      SCOPED_TRACE(std::string(file ? "file " : "memory ") + c.bytes);
      StreamHandle handle = kNoStream;
      if (file) {
        ASSERT_EQ(OpenFileStreamForRead(&handle, path.c_str()), kResultOk);
      } else {
        handle = OverBytes(c.bytes);
      }
      std::vector<std::u16string> lines;
      std::u16string line;
      ResultCode code;
      while ((code = ReadTextLine(handle, &line)) == kResultOk) lines.push_back(line);
      // A last line without a break still counts as a line; end of data comes with the call after
      // it.
      EXPECT_EQ(code, kResultEndOfData);
      EXPECT_EQ(lines, c.lines);
      FreeStream(handle);
    }
  }
}

TEST_F(StreamHandlesTest, ReadTextLineLeavesThePositionAfterEachBreak) {
  // Long lines whose breaks fall where a reader that reads ahead must look past what it has read: a CR LF
  // split after byte 1,023, a lone CR followed by text, a zero byte that ends the text of its line.
  const std::string first(1023, 'a');
  const std::string second(1022, 'b');
  // The count 9 keeps the text after the zero byte, where a plain literal would end.
  const std::string bytes = first + "\r\n" + second + std::string("\rc\0d\nlast", 9);
  struct Line {
    std::u16string text;
    uint32_t positionAfter;
  };
  // The 1,023 letters, CR and LF end at 1,025. The 1,022 letters and a lone CR take 1,023 more, to
  // 2,048. The line of c, zero, d and LF takes 4, to 2,052: its text stops at the zero byte but
  // the position passes the whole line. The last 4 bytes end at 2,056.
  const std::vector<Line> lines = {
      {std::u16string(first.begin(), first.end()), 1025},
      {std::u16string(second.begin(), second.end()), 2048},
      {u"c", 2052},
      {u"last", 2056},
  };
  std::string path = WriteFile("long.txt", bytes);
  for (const char* kind : {"memory block", "memory chunks", "file"}) {
    SCOPED_TRACE(kind);
    StreamHandle handle = kNoStream;
    if (kind[0] == 'f') {
      ASSERT_EQ(OpenFileStreamForRead(&handle, path.c_str()), kResultOk);
    } else if (std::strcmp(kind, "memory chunks") == 0) {
      // Written through a small first block, the text lies in chunks of many sizes.
      ASSERT_EQ(OpenMemoryWriteStream(16, &handle, 1), kResultOk);
      // Pieces of 7 bytes do not line up with the 16-byte first block: the third covers bytes 14
      // to 20 and is split across its end.
      for (size_t at = 0; at < bytes.size(); at += 7)
        ASSERT_EQ(StreamWrite(handle, uint32_t(std::min<size_t>(7, bytes.size() - at)), bytes.data() + at), kResultOk);
      ASSERT_GT(MemoryStreamBlockCapacities(handle).size(), 3u);
      ASSERT_EQ(SeekStream(handle, 0, kSeekAbsolute), kResultOk);
    } else {
      handle = OverBytes(bytes);
    }
    for (const Line& expected : lines) {
      std::u16string line;
      ASSERT_EQ(ReadTextLine(handle, &line), kResultOk);
      EXPECT_EQ(line, expected.text);
      uint32_t position = 0;
      ASSERT_EQ(TellStream(handle, &position), kResultOk);
      // The position must be the place after the break and not how far the reader looked ahead;
      // otherwise a read that follows a line would skip bytes.
      EXPECT_EQ(position, expected.positionAfter);
    }
    std::u16string line;
    EXPECT_EQ(ReadTextLine(handle, &line), kResultEndOfData);
    // Reading goes on from where a line ended.
    ASSERT_EQ(SeekStream(handle, 2048, kSeekAbsolute), kResultOk);
    char next[3] = {};
    ASSERT_EQ(StreamRead(handle, 2, next), kResultOk);
    EXPECT_EQ(std::string(next), "c");
    EXPECT_EQ(next[1], '\0');
    FreeStream(handle);
  }
}

TEST_F(StreamHandlesTest, LongLinesOfAFileReadWholeUpToTheLimit) {
  // Lines around and past the size of the pieces a file's line is gathered in, each as a memory stream reads
  // it; a line over the limit is refused at the byte that passes it.
  const size_t lengths[] = {4095, 4096, 4097, 8192, 9000};
  std::string bytes;
  // Each length gets its own letter, so a line taken for another shows: 4,096 % 26 is 14, which
  // gives 'o'.
  for (size_t length : lengths) bytes += std::string(length, char('a' + length % 26)) + "\r\n";
  const std::string path = WriteFile("long_lines.txt", bytes);
  // With 9,000 each line is read, the longest just at the limit, so the break does not count
  // towards it. With 4,096 the lines of 4,095 and 4,096 pass and the one of 4,097 is refused.
  for (size_t limit : {size_t(9000), size_t(4096)}) {
    SCOPED_TRACE(limit);
    StreamHandle file = kNoStream;
    ASSERT_EQ(OpenFileStreamForRead(&file, path.c_str()), kResultOk);
    const StreamHandle memory = OverBytes(bytes);
    for (size_t length : lengths) {
      std::u16string fromFile, fromMemory;
      const ResultCode code = ReadTextLine(file, &fromFile, limit);
      EXPECT_EQ(code, ReadTextLine(memory, &fromMemory, limit)) << length;
      if (length > limit) {
        EXPECT_EQ(code, kResultRecordLong) << length;
        break;
      }
      ASSERT_EQ(code, kResultOk) << length;
      EXPECT_EQ(fromFile, std::u16string(length, char16_t('a' + length % 26))) << length;
      EXPECT_EQ(fromFile, fromMemory);
    }
    FreeStream(memory);
    FreeStream(file);
  }
}

TEST_F(StreamHandlesTest, ReadTextLineFindsTheLfAfterACrThatEndsAMemoryBlock) {
  // The 16-byte first block ends with the CR; its LF and a lone CR's next byte lie in chunks.
  const std::string text = "0123456789abcde\r\nnext\rx";
  StreamHandle handle = kNoStream;
  ASSERT_EQ(OpenMemoryWriteStream(16, &handle, 1), kResultOk);
  ASSERT_EQ(StreamWrite(handle, 16, text.data()), kResultOk);
  ASSERT_EQ(StreamWrite(handle, uint32_t(text.size() - 16), text.data() + 16), kResultOk);
  ASSERT_EQ(SeekStream(handle, 0, kSeekAbsolute), kResultOk);
  std::vector<std::u16string> lines;
  std::u16string line;
  while (ReadTextLine(handle, &line) == kResultOk) lines.push_back(line);
  // The lone CR after "next" must not swallow the x: having looked at it, the reader gives it
  // back.
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"0123456789abcde", u"next", u"x"}));
  FreeStream(handle);
}

// A file stream reads through a window of the file and gives every read the bytes, results and positions a memory
// stream over the same bytes gives: across the window's end, past the data's end, after a failed read, with text lines
// in between.
TEST_F(StreamHandlesTest, AFileStreamReadsAsAMemoryStreamOverTheSameBytes) {
  const uint32_t window = kLargestFileWindow;
  // Larger than one window by 5,000 bytes, so that one window cannot hold the whole file and the
  // reader has to move it.
  std::string bytes(window + 5000, '\0');
  uint32_t seed = 12345;
  // The fixed seed gives the same bytes in each run. The top 8 bits of the state are used because
  // the low bits of such a generator repeat after a short period.
  for (char& c : bytes) c = char((seed = seed * 1103515245 + 12345) >> 24);
  // Puts a line break every 97 bytes from before position window to near the end of the data, so
  // that the line steps there return short lines.
  for (size_t at = window - 4304; at < bytes.size(); at += 97) bytes[at] = '\n';
  const std::string path = WriteFile("window.bin", bytes);
  // value is an absolute position, a distance or a byte count depending on kind; a line step does
  // not use it.
  struct Step {
    enum Kind { kSeek, kSeekBy, kRead, kLine } kind;
    int64_t value;
  };
  // The steps run in one go, each starting where the last one ended. From window - 3 a read of 8
  // takes 3 bytes before position window and 5 after it; going back 5 then lands exactly on it.
  // From window - 1, 6,000 bytes are more than the 5,001 left and fail, and the absolute seek next
  // in the list clears that. Near the end, 8 bytes are asked of 4 and fail, then 4 are read, then
  // 1 more fails.
  const std::vector<Step> steps = {
      {Step::kRead, 8},
      {Step::kSeekBy, -8},
      {Step::kRead, 100000},
      {Step::kSeek, window - 3},
      {Step::kRead, 8},
      {Step::kSeekBy, -5},
      {Step::kRead, 2},
      {Step::kLine, 0},
      {Step::kRead, 40},
      {Step::kLine, 0},
      {Step::kSeek, 10},
      {Step::kRead, window + 100},
      {Step::kSeek, window - 1},
      {Step::kRead, 6000},
      {Step::kSeek, 0},
      {Step::kRead, 7},
      {Step::kSeek, int64_t(bytes.size()) - 4},
      {Step::kRead, 8},
      {Step::kSeek, int64_t(bytes.size()) - 4},
      {Step::kRead, 4},
      {Step::kRead, 1},
      {Step::kSeek, 1},
      {Step::kRead, 3},
  };
  StreamHandle file = kNoStream;
  ASSERT_EQ(OpenFileStreamForRead(&file, path.c_str()), kResultOk);
  const StreamHandle memory = OverBytes(bytes);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    std::string out[2];
    ResultCode codes[2] = {};
    uint32_t positions[2] = {};
    const StreamHandle handles[2] = {file, memory};
    for (int k = 0; k < 2; ++k) {
      const StreamHandle handle = handles[k];
      switch (step.kind) {
        case Step::kSeek:
          codes[k] = SeekStream(step.value, kSeekAbsolute, handle);
          break;
        case Step::kSeekBy:
          codes[k] = SeekStream(step.value, kSeekRelative, handle);
          break;
        case Step::kRead:
          out[k].assign(size_t(step.value), '\0');
          codes[k] = StreamRead(uint32_t(step.value), handle, out[k].data());
          break;
        case Step::kLine: {
          std::u16string line;
          codes[k] = ReadTextLine(handle, &line);
          out[k].assign(line.begin(), line.end());
          break;
        }
      }
      // Positions are compared after failed steps as well, so both kinds must leave the stream at
      // the same place.
      TellStream(handle, &positions[k]);
    }
    EXPECT_EQ(codes[0], codes[1]);
    EXPECT_EQ(positions[0], positions[1]);
    // What a failed read leaves in the buffer is not compared, so callers should not count on it
    // being the same for both kinds.
    if (codes[0] == kResultOk) {
      EXPECT_TRUE(out[0] == out[1]);
    }
  }
  FreeStream(memory);

  // After a seek from the end the file is read where the seek left it, as without the window.
  ASSERT_EQ(SeekStream(0, kSeekAbsolute, file), kResultOk);
  ASSERT_EQ(SeekStream(0, kSeekFromEnd, file), kResultOk);
  char byte = 0;
  // Zero from the end is the end itself, so there is no byte to read. The absolute seek that
  // follows clears the error, and byte 5 shows that the file is read from the right place again.
  EXPECT_EQ(StreamRead(1, file, &byte), kResultEndOfData);
  ASSERT_EQ(SeekStream(5, kSeekAbsolute, file), kResultOk);
  ASSERT_EQ(StreamRead(1, file, &byte), kResultOk);
  EXPECT_EQ(byte, bytes[5]);
  FreeStream(file);
}

}  // namespace stream_handles_test
