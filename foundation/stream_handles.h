#pragma once
// Stream handles: the one byte-stream layer under documents, the preferences file, clipboard data and
// downloads. A stream is named by a small number; every operation returns a result code, and the first
// failure sticks to the stream: later reads and writes return it without doing anything, so a long
// writer or reader can issue its calls and check once.
//
// Kinds: a C file, a memory stream that grows in chunks, a fixed caller buffer (a write that does not fit
// gives 35), and a null stream that only counts what is written. Every stream pads its records.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result_codes.h"

// 1 to 32,767 names an open stream; kNoStream names none.
enum class StreamHandle : uint16_t {};
constexpr StreamHandle kNoStream{};

// Stream and file results (also alert codes).
constexpr ResultCode kResultAccessDenied = 22;    // EACCES
constexpr ResultCode kResultNotRegularFile = 23;  // a folder, pipe, device or socket where a file was to be opened
constexpr ResultCode kResultFileNotFound = 24;    // ENOENT
constexpr ResultCode kResultEndOfData = 25;
constexpr ResultCode kResultBadFileHandle = 26;     // EBADF, or a handle that names no open stream
constexpr ResultCode kResultDiskFull = 27;          // ENOSPC
constexpr ResultCode kResultTooManyOpenFiles = 28;  // EMFILE
constexpr ResultCode kResultFileExists = 29;        // EEXIST
constexpr ResultCode kResultInvalidArgument = 30;   // EINVAL during a read, write, seek or close
constexpr ResultCode kResultFileError = 31;         // any other errno
constexpr ResultCode kResultInvalidName = 32;       // EINVAL while opening or removing a file
constexpr ResultCode kResultStreamClosed = 34;      // a closed memory stream waiting to be taken or freed
constexpr ResultCode kResultBufferFull = 35;        // a write that does not fit a fixed buffer

enum StreamKind : uint32_t {
  kStreamFree = 0,
  kStreamFile = 1,
  kStreamMemory = 2,
  kStreamFixedBuffer = 3,
  kStreamNull = 4,
};

// Seek origins.
constexpr int kSeekAbsolute = 0;
constexpr int kSeekRelative = 1;
// Moves the position as kSeekRelative does, and a file's FILE relative to its end (the oversize check of
// record payloads uses it to leave a file at its end).
constexpr int kSeekFromEnd = 2;

constexpr uint32_t kDefaultFirstBlockSize = 2048;

// The stream table. The engine start makes it (room for 24 streams) and the shut-down frees it together
// with every stream still open; pages of the table are also made on demand.
ResultCode CreateStreamTable();
void FreeStreamTable();
// True while the table has any page.
bool StreamTableExists();

// Opening. The handle is meaningful only when the result is 0 (except as noted).
// Paths are UTF-8. Only an ordinary file opens, and an open never waits: a folder, pipe, device or socket under
// the name gives 23 at once.
ResultCode OpenFileStreamForWrite(StreamHandle* handle, const char* path);
// size = the file's length. When the length cannot be found, the stream stays open (handle stored) with
// size 0 and the mapped error is returned.
ResultCode OpenFileStreamForRead(StreamHandle* handle, const char* path);
// A growable memory stream; firstBlockSize 0 means 2,048 bytes.
ResultCode OpenMemoryWriteStream(uint32_t firstBlockSize, StreamHandle* handle, uint32_t padFlag);
// A memory stream over block (size bytes, from EngineAlloc), which the stream takes over.
ResultCode OpenMemoryReadStream(void* block, StreamHandle* handle, uint32_t size);
// A stream over a caller buffer of capacity bytes that the stream never frees; the first size bytes are
// its data. Writes beyond the capacity give 35.
ResultCode OpenFixedBufferStream(void* buffer, StreamHandle* handle, uint32_t capacity, uint32_t size);
// A stream that keeps nothing: writes advance the position and size, reads give 25.
ResultCode OpenNullStream(StreamHandle* handle);

// The stream's error, end of data counting as success. Files are closed and their handle released;
// fixed-buffer and null streams are released; a memory stream keeps its data and is marked closed (34)
// until TakeStreamContents or FreeStream.
ResultCode CloseStream(StreamHandle handle);
// Releases any stream and its handle (a memory stream's blocks, a file left open). Returns 0.
ResultCode FreeStream(StreamHandle handle);
// The sticky error; a closed mark is cleared and reported as 0.
ResultCode GetStreamError(StreamHandle handle);
// The sticky error as it stands, a closed mark included; nothing is cleared.
ResultCode PeekStreamError(StreamHandle handle);
// 1 when records on the stream have odd payloads padded to an even length.
uint32_t StreamPadFlag(StreamHandle handle);
ResultCode RemoveFile(const char* path);

ResultCode StreamWrite(uint32_t count, const void* data, StreamHandle handle);
ResultCode StreamRead(uint32_t count, StreamHandle handle, void* buffer);
// Reads count bytes into the stream's scratch buffer; *data is valid until the next read of this kind,
// the next record payload read or the close.
ResultCode ReadIntoStreamBuffer(uint8_t** data, StreamHandle handle, uint32_t count);
// Reads count bytes into a new block (EngineAlloc; the caller frees it); null on failure.
ResultCode ReadToNewBlock(uint32_t count, void** block, StreamHandle handle);
// One line of UTF-8 text (ending at LF, CR or CR LF, the break not included). A last line without a
// break is returned with 0; the call after it gives 25. A line of more than byteLimit bytes gives 4 with the
// text empty, the stream left somewhere inside that line.
ResultCode ReadTextLine(StreamHandle handle, std::u16string* text, size_t byteLimit = SIZE_MAX);
ResultCode SeekStream(int64_t offset, int whence, StreamHandle handle);
ResultCode TellStream(StreamHandle handle, uint32_t* position);
// A file stream measures its file afresh; its position does not change.
ResultCode GetStreamSize(StreamHandle handle, uint32_t* size);
// All the stream's data as one new block that the caller frees, or null with *size 0 (the stream is then
// left to its owner). A memory stream is freed with its handle when its data is handed over; a file or
// fixed-buffer stream stays open, positioned at its end.
void* TakeStreamContents(StreamHandle handle, uint32_t* size);
// Calls the file streams have made to the C library's file interface since the program started (opening,
// closing, reading, writing, seeking, measuring; reads from the FILE's own buffer included): a reader's cost
// in system calls, at most. Reading from a file stream costs calls per piece of the file, not per record.
uint64_t FileStreamCallCount();
// The capacities of a memory stream's blocks, first block first; empty for other streams.
std::vector<uint32_t> MemoryStreamBlockCapacities(StreamHandle handle);

// Handle-first call forms.
inline StreamHandle OpenMemoryWriteStream(uint32_t firstBlockSize, uint32_t padFlag, ResultCode* result) {
  StreamHandle handle = kNoStream;
  ResultCode code = OpenMemoryWriteStream(firstBlockSize, &handle, padFlag);
  if (result) *result = code;
  return code == kResultOk ? handle : kNoStream;
}
inline ResultCode StreamWrite(StreamHandle handle, uint32_t count, const void* data) {
  return StreamWrite(count, data, handle);
}
inline ResultCode StreamRead(StreamHandle handle, uint32_t count, void* buffer) {
  return StreamRead(count, handle, buffer);
}
inline ResultCode SeekStream(StreamHandle handle, int64_t offset, int whence) {
  return SeekStream(offset, whence, handle);
}
