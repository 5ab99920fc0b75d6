#include "foundation/stream_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/engine_memory.h"
#include "foundation/stream_record.h"
#include "foundation/stream_window.h"
#include "foundation/text_encodings.h"

StreamRecord* gStreamPages[kStreamPageCount];

namespace {

constexpr uint32_t kStartStreams = 24;
constexpr uint32_t kMaxPosition = std::numeric_limits<uint32_t>::max();
// Chunks of freed memory streams kept for the chunks of later streams, at most this many bytes, so that a
// document written or read again and again through memory reuses its pages.
constexpr uint64_t kKeptChunkBytes = uint64_t{8} << 20;

uint32_t gLowestFree = 1;
StreamChunk* gKeptChunks = nullptr;
uint64_t gKeptBytes = 0;
uint64_t gFileCalls = 0;

uint8_t* ChunkData(StreamChunk* chunk) { return reinterpret_cast<uint8_t*>(chunk + 1); }

StreamRecord* StreamPage(uint32_t number, bool make) {
  StreamRecord*& page = gStreamPages[number / kStreamsPerPage];
  if (!page && make)
    page = static_cast<StreamRecord*>(EngineAlloc(kStreamsPerPage * sizeof(StreamRecord), AllocZeroFill));
  return page;
}

StreamRecord* FindStream(StreamHandle handle) { return FindStreamRecord(handle); }

// Scans upward from the lowest-free hint for a record of kind 0; the caller gives it a kind at once.
StreamRecord* AllocStreamHandle(StreamHandle* handle) {
  for (uint32_t number = std::max<uint32_t>(gLowestFree, 1); number <= kHighestStreamHandle; ++number) {
    StreamRecord* page = StreamPage(number, true);
    if (!page) return nullptr;
    StreamRecord* record = &page[number % kStreamsPerPage];
    if (record->kind == kStreamFree) {
      *record = StreamRecord{};
      gLowestFree = number + 1;
      *handle = static_cast<StreamHandle>(number);
      return record;
    }
  }
  return nullptr;
}

void ReleaseStreamHandle(StreamHandle handle) {
  uint32_t number = static_cast<uint32_t>(handle);
  StreamRecord* page = StreamPage(number, false);
  if (page) page[number % kStreamsPerPage] = StreamRecord{};
  if (number < gLowestFree) gLowestFree = number;
}

StreamRecord* OpenRecord(StreamHandle* handle, StreamKind kind) {
  *handle = kNoStream;
  StreamRecord* record = AllocStreamHandle(handle);
  if (record) {
    record->kind = kind;
    record->padFlag = 1;
  }
  return record;
}

ResultCode MapErrno(int error, bool naming) {
  switch (error) {
    case EACCES:
      return kResultAccessDenied;
    case ENOENT:
      return kResultFileNotFound;
    case EBADF:
      return kResultBadFileHandle;
    case ENOSPC:
      return kResultDiskFull;
    case EMFILE:
      return kResultTooManyOpenFiles;
    case EEXIST:
      return kResultFileExists;
    case EINVAL:
      return naming ? kResultInvalidName : kResultInvalidArgument;
    // A folder opened for writing, or a pipe or device that would only answer once another program does.
    case EISDIR:
    case ENXIO:
      return naming ? kResultNotRegularFile : kResultFileError;
    default:
      return kResultFileError;
  }
}

ResultCode FileSeek(FILE* file, int64_t offset, int origin) {
  ++gFileCalls;
  errno = 0;
  return fseeko(file, static_cast<off_t>(offset), origin) == 0 ? kResultOk : MapErrno(errno, false);
}

// The file's length on disk, or -1 with errno set.
int64_t FileLength(FILE* file) {
  struct stat info;
  ++gFileCalls;
  errno = 0;
  if (fstat(fileno(file), &info) != 0) return -1;
  return info.st_size;
}

// Bytes of the stream's data from its position on, for the checks made before a read allocates.
// A file without a size is measured.
ResultCode ReadableBytes(StreamRecord* record, int64_t* readable) {
  int64_t end = record->size;
  if (record->kind == kStreamNull) {
    end = 0;
  } else if (record->kind == kStreamFile && end == 0) {
    end = FileLength(record->file);
    if (end < 0) return MapErrno(errno, false);
  }
  *readable = std::max<int64_t>(0, end - int64_t{record->position});
  return kResultOk;
}

// Capacity of a chunk added while writing: a share of the stream's size that grows with it, at least
// what the write still needs.
uint32_t NewChunkCapacity(uint32_t sizeBeforeWrite, uint64_t stillNeeded) {
  uint32_t share = 2;
  for (uint32_t q = sizeBeforeWrite / 4096; q != 0; q /= 4) share *= 2;
  return static_cast<uint32_t>(std::max<uint64_t>(sizeBeforeWrite / share, stillNeeded));
}

void FreeKeptChunks() {
  while (StreamChunk* chunk = gKeptChunks) {
    gKeptChunks = chunk->next;
    std::free(chunk);
  }
  gKeptBytes = 0;
}

// A chunk of the given capacity, its data not cleared: the smallest kept chunk that is large enough, or a
// new one; null when memory is short even without the kept chunks.
StreamChunk* NewChunk(uint32_t capacity) {
  StreamChunk** best = nullptr;
  for (StreamChunk** link = &gKeptChunks; *link; link = &(*link)->next) {
    if ((*link)->allocated >= capacity && (!best || (*link)->allocated < (*best)->allocated)) best = link;
  }
  StreamChunk* chunk = nullptr;
  if (best) {
    chunk = *best;
    *best = chunk->next;
    gKeptBytes -= chunk->allocated;
  } else {
    chunk = static_cast<StreamChunk*>(EngineAlloc(sizeof(StreamChunk) + capacity, 0));
    if (!chunk && gKeptChunks) {
      FreeKeptChunks();
      chunk = static_cast<StreamChunk*>(EngineAlloc(sizeof(StreamChunk) + capacity, 0));
    }
    if (!chunk) return nullptr;
    chunk->allocated = capacity;
  }
  chunk->capacity = capacity;
  chunk->next = nullptr;
  return chunk;
}

void KeepOrFreeChunk(StreamChunk* chunk) {
  if (gKeptBytes + chunk->allocated > kKeptChunkBytes) {
    std::free(chunk);
    return;
  }
  chunk->next = gKeptChunks;
  gKeptChunks = chunk;
  gKeptBytes += chunk->allocated;
}

// Walks the blocks of a memory stream from byte position on, handing each piece to visit(blockBytes,
// offset into data, length). With grow, chunks are added where the list ends; without, the walk stops
// where the blocks end. Returns the bytes visited, or -1 when a chunk could not be had.
template <typename Visit>
int64_t WalkMemoryBlocks(StreamRecord* record, uint32_t position, uint32_t count, bool grow, Visit visit) {
  uint64_t blockStart = 0;
  uint64_t done = 0;
  uint8_t* block = record->firstBlock;
  uint32_t capacity = record->firstBlockCapacity;
  StreamChunk** link = &record->chunks;
  StreamChunk* cursor = record->cursorChunk;
  if (cursor && position >= record->cursorStart) {
    blockStart = record->cursorStart;
    block = ChunkData(cursor);
    capacity = cursor->capacity;
    link = &cursor->next;
  } else {
    cursor = nullptr;
  }
  uint32_t sizeBeforeWrite = record->size;
  for (;;) {
    uint64_t at = uint64_t{position} + done;
    if (at < blockStart + capacity) {
      uint64_t inBlock = at - blockStart;
      uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(capacity - inBlock, count - done));
      visit(block + inBlock, done, piece);
      done += piece;
      if (cursor) {
        record->cursorChunk = cursor;
        record->cursorStart = static_cast<uint32_t>(blockStart);
      }
      if (done == count) return static_cast<int64_t>(done);
    }
    blockStart += capacity;
    StreamChunk* chunk = *link;
    if (!chunk) {
      if (!grow) return static_cast<int64_t>(done);
      // A chunk added before the write's start covers the gap as well.
      uint64_t stillNeeded = uint64_t{position} + count - blockStart;
      chunk = NewChunk(NewChunkCapacity(sizeBeforeWrite, stillNeeded));
      if (!chunk) return -1;
      *link = chunk;
    }
    cursor = chunk;
    block = ChunkData(chunk);
    capacity = chunk->capacity;
    link = &chunk->next;
  }
}

void FreeMemoryBlocks(StreamRecord* record) {
  for (StreamChunk* chunk = record->chunks; chunk;) {
    StreamChunk* next = chunk->next;
    KeepOrFreeChunk(chunk);
    chunk = next;
  }
  record->chunks = nullptr;
  record->cursorChunk = nullptr;
  if (record->kind == kStreamMemory) std::free(record->firstBlock);
  record->firstBlock = nullptr;
}

void ReleaseStream(StreamRecord* record, StreamHandle handle) {
  if (record->kind == kStreamFile && record->file) {
    ++gFileCalls;
    fclose(record->file);
  }
  std::free(record->window);
  FreeMemoryBlocks(record);
  std::free(record->scratch);
  ReleaseStreamHandle(handle);
}

ResultCode WriteBytes(StreamRecord* record, uint32_t count, const void* data) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  switch (record->kind) {
    case kStreamFile:
      ++gFileCalls;
      errno = 0;
      if (fwrite(data, 1, count, record->file) != count) return MapErrno(errno, false);
      return kResultOk;
    case kStreamMemory: {
      // Bytes between the end of the data and the position read as zeros: chunks are not cleared when
      // they are made, so a write that leaves a gap clears it in the same walk.
      uint32_t start = std::min(record->position, record->size);
      uint64_t gap = record->position - start;
      int64_t written = WalkMemoryBlocks(record, start, static_cast<uint32_t>(gap + count), true,
                                         [&](uint8_t* to, uint64_t from, uint32_t n) {
                                           uint64_t zeros = from < gap ? std::min<uint64_t>(gap - from, n) : 0;
                                           std::memset(to, 0, zeros);
                                           if (zeros < n)
                                             std::memcpy(to + zeros, bytes + (from + zeros - gap), n - zeros);
                                         });
      return written < 0 ? kResultOutOfMemory : kResultOk;
    }
    case kStreamFixedBuffer:
      if (count > record->firstBlockCapacity || record->position > record->firstBlockCapacity - count)
        return kResultBufferFull;
      std::memcpy(record->firstBlock + record->position, data, count);
      return kResultOk;
    default:
      return kResultOk;  // the null stream only counts
  }
}

// The FILE made to stand at the stream's position once more, as every seek but one from the end leaves it.
void AttachFile(StreamRecord* record, uint64_t fileAt) {
  record->fileDetached = 0;
  record->fileAt = fileAt;
}

// Reads count bytes from the position through the window: what the window holds is copied, the rest is
// read in pieces of the window's size (larger reads straight into the buffer). Gives what a read from the
// FILE at the position gives: 25 when the file ends first. The window keeps what was read.
ResultCode ReadFileThroughWindow(StreamRecord* record, uint32_t count, uint8_t* out) {
  FILE* file = record->file;
  uint32_t done = 0;
  for (;;) {
    const uint64_t at = uint64_t{record->position} + done;
    const uint64_t windowEnd = uint64_t{record->windowStart} + record->windowLength;
    if (at >= record->windowStart && at < windowEnd) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(windowEnd - at, count - done));
      std::memcpy(out + done, record->window + (at - record->windowStart), n);
      done += n;
      if (done == count) return kResultOk;
      continue;
    }
    if (record->fileAt != at) {
      if (ResultCode code = FileSeek(file, static_cast<int64_t>(at), SEEK_SET)) {
        record->fileAt = kFileAtUnknown;
        return code;
      }
      record->fileAt = at;
    }
    if (!record->window) record->window = static_cast<uint8_t*>(EngineAlloc(record->windowCapacity, 0));
    const uint32_t wanted = count - done;
    const bool direct = wanted >= record->windowCapacity || !record->window;
    ++gFileCalls;
    errno = 0;
    const size_t got =
        direct ? fread(out + done, 1, wanted, file) : fread(record->window, 1, record->windowCapacity, file);
    record->fileAt = at + got;
    if (direct) {
      done += static_cast<uint32_t>(got);
    } else {
      record->windowStart = static_cast<uint32_t>(at);
      record->windowLength = static_cast<uint32_t>(got);
    }
    if (done == count) return kResultOk;
    if (direct ? got < wanted : got == 0) {
      ResultCode code = feof(file) ? kResultEndOfData : MapErrno(errno, false);
      clearerr(file);
      return code;
    }
  }
}

// Copies what the data holds from the position on; 25 when it runs out first.
ResultCode ReadBytes(StreamRecord* record, uint32_t count, void* buffer) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (record->kind == kStreamFile) {
    if (record->windowCapacity != 0 && !record->fileDetached) return ReadFileThroughWindow(record, count, out);
    ++gFileCalls;
    errno = 0;
    if (fread(buffer, 1, count, record->file) == count) return kResultOk;
    ResultCode code = feof(record->file) ? kResultEndOfData : MapErrno(errno, false);
    clearerr(record->file);
    FileSeek(record->file, record->position, SEEK_SET);
    AttachFile(record, record->position);
    return code;
  }
  // Memory data ends at the stream's size: bytes of a block beyond it were never written.
  int64_t readable = 0;
  ReadableBytes(record, &readable);
  uint32_t available = static_cast<uint32_t>(std::min<int64_t>(readable, count));
  if (record->kind == kStreamMemory) {
    WalkMemoryBlocks(record, record->position, available, false,
                     [&](uint8_t* from, uint64_t to, uint32_t n) { std::memcpy(out + to, from, n); });
  } else if (record->kind == kStreamFixedBuffer && available != 0) {
    std::memcpy(out, record->firstBlock + record->position, available);
  }
  return available == count ? kResultOk : kResultEndOfData;
}

// The stream of a read that allocates room for count bytes first. The count may come from a damaged
// record, so nothing is allocated beyond what the data can hold: null with *code set (and stored as the
// stream's error unless it was already) when the handle names no stream, an error is set, or the data is
// shorter.
StreamRecord* StartAllocatingRead(StreamHandle handle, uint32_t count, ResultCode* code) {
  StreamRecord* record = FindStream(handle);
  if (!record) {
    *code = kResultBadFileHandle;
    return nullptr;
  }
  if (record->error) {
    *code = record->error;
    return nullptr;
  }
  int64_t readable = 0;
  *code = ReadableBytes(record, &readable);
  if (*code == kResultOk && count > readable) *code = kResultEndOfData;
  if (*code != kResultOk) {
    record->error = *code;
    return nullptr;
  }
  return record;
}

}  // namespace

ResultCode CreateStreamTable() {
  gLowestFree = 1;
  for (uint32_t number = 0; number < kStartStreams; number += kStreamsPerPage)
    if (!StreamPage(number, true)) return kResultOutOfMemory;
  return kResultOk;
}

bool StreamTableExists() {
  for (uint32_t page = 0; page < kStreamPageCount; ++page) {
    if (gStreamPages[page]) return true;
  }
  return false;
}

void FreeStreamTable() {
  for (uint32_t page = 0; page < kStreamPageCount; ++page) {
    if (!gStreamPages[page]) continue;
    for (uint32_t i = 0; i < kStreamsPerPage; ++i) {
      StreamRecord* record = &gStreamPages[page][i];
      if (record->kind != kStreamFree) ReleaseStream(record, static_cast<StreamHandle>(page * kStreamsPerPage + i));
    }
    std::free(gStreamPages[page]);
    gStreamPages[page] = nullptr;
  }
  gLowestFree = 1;
  FreeKeptChunks();
}

namespace {

// Opens an ordinary file and nothing else, without ever waiting: a pipe, a device or a folder under the name
// is refused at once with 23 (opening a pipe for reading would otherwise wait for a writer for good). A file
// opened for writing is created or emptied.
FILE* OpenRegularFile(const char* path, bool write, ResultCode* code) {
  struct stat info;
  errno = 0;
  if (write && stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    *code = kResultNotRegularFile;
    return nullptr;
  }
  const int access = write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
  const int fd = open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    *code = MapErrno(errno, true);
    return nullptr;
  }
  FILE* file = nullptr;
  if (fstat(fd, &info) != 0) {
    *code = MapErrno(errno, false);
  } else if (!S_ISREG(info.st_mode)) {
    *code = kResultNotRegularFile;
  } else if (const int flags = fcntl(fd, F_GETFL); flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    *code = MapErrno(errno, false);
  } else if (!(file = fdopen(fd, write ? "wb" : "rb"))) {
    *code = MapErrno(errno, false);
  }
  if (!file) close(fd);
  return file;
}

ResultCode OpenFile(StreamHandle* handle, const char* path, bool write) {
  StreamRecord* record = OpenRecord(handle, kStreamFile);
  if (!record) return kResultOutOfMemory;
  ++gFileCalls;
  ResultCode code = kResultInvalidName;
  record->file = path ? OpenRegularFile(path, write, &code) : nullptr;
  if (!record->file) {
    ReleaseStreamHandle(*handle);
    *handle = kNoStream;
    return code;
  }
  return kResultOk;
}

}  // namespace

ResultCode OpenFileStreamForWrite(StreamHandle* handle, const char* path) { return OpenFile(handle, path, true); }

ResultCode OpenFileStreamForRead(StreamHandle* handle, const char* path) {
  ResultCode code = OpenFile(handle, path, false);
  if (code != kResultOk) return code;
  StreamRecord* record = FindStream(*handle);
  errno = 0;
  off_t length = -1;
  gFileCalls += 2;
  if (fseeko(record->file, 0, SEEK_END) == 0) length = ftello(record->file);
  if (length < 0 || static_cast<uint64_t>(length) > kMaxPosition) {
    ResultCode failure = length < 0 ? MapErrno(errno, false) : kResultFileError;
    FileSeek(record->file, 0, SEEK_SET);
    return failure;
  }
  record->size = static_cast<uint32_t>(length);
  record->windowCapacity = std::clamp<uint32_t>(record->size, kSmallestFileWindow, kLargestFileWindow);
  record->fileAt = kFileAtUnknown;
  return FileSeek(record->file, 0, SEEK_SET);
}

ResultCode OpenMemoryWriteStream(uint32_t firstBlockSize, StreamHandle* handle, uint32_t padFlag) {
  if (firstBlockSize == 0) firstBlockSize = kDefaultFirstBlockSize;
  StreamRecord* record = OpenRecord(handle, kStreamMemory);
  if (!record) return kResultOutOfMemory;
  record->firstBlock = static_cast<uint8_t*>(EngineAlloc(firstBlockSize, AllocZeroFill));
  if (!record->firstBlock) {
    ReleaseStreamHandle(*handle);
    *handle = kNoStream;
    return kResultOutOfMemory;
  }
  record->firstBlockCapacity = firstBlockSize;
  record->padFlag = padFlag;
  return kResultOk;
}

ResultCode OpenMemoryReadStream(void* block, StreamHandle* handle, uint32_t size) {
  StreamRecord* record = OpenRecord(handle, kStreamMemory);
  if (!record) return kResultOutOfMemory;
  record->firstBlock = static_cast<uint8_t*>(block);
  record->firstBlockCapacity = block ? size : 0;
  record->size = record->firstBlockCapacity;
  return kResultOk;
}

ResultCode OpenFixedBufferStream(void* buffer, StreamHandle* handle, uint32_t capacity, uint32_t size) {
  StreamRecord* record = OpenRecord(handle, kStreamFixedBuffer);
  if (!record) return kResultOutOfMemory;
  record->firstBlock = static_cast<uint8_t*>(buffer);
  record->firstBlockCapacity = buffer ? capacity : 0;
  record->size = std::min(size, record->firstBlockCapacity);
  return kResultOk;
}

ResultCode OpenNullStream(StreamHandle* handle) {
  return OpenRecord(handle, kStreamNull) ? kResultOk : kResultOutOfMemory;
}

ResultCode CloseStream(StreamHandle handle) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  ResultCode code = record->error == kResultEndOfData ? kResultOk : record->error;
  std::free(record->scratch);
  record->scratch = nullptr;
  record->scratchCapacity = 0;
  if (record->kind == kStreamMemory) {
    record->error = kResultStreamClosed;
    return code;
  }
  if (record->kind == kStreamFile) {
    ++gFileCalls;
    errno = 0;
    int closed = fclose(record->file);
    record->file = nullptr;
    if (closed != 0 && code == kResultOk) code = MapErrno(errno, false);
  }
  ReleaseStream(record, handle);
  return code;
}

ResultCode FreeStream(StreamHandle handle) {
  if (StreamRecord* record = FindStream(handle)) ReleaseStream(record, handle);
  return kResultOk;
}

ResultCode GetStreamError(StreamHandle handle) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  if (record->error == kResultStreamClosed) record->error = kResultOk;
  return record->error;
}

ResultCode PeekStreamError(StreamHandle handle) {
  StreamRecord* record = FindStream(handle);
  return record ? record->error : kResultBadFileHandle;
}

uint32_t StreamPadFlag(StreamHandle handle) {
  StreamRecord* record = FindStream(handle);
  return record ? record->padFlag : 0;
}

ResultCode RemoveFile(const char* path) {
  errno = 0;
  if (!path) return kResultInvalidName;
  return std::remove(path) == 0 ? kResultOk : MapErrno(errno, true);
}

uint8_t* GrowStreamScratch(StreamRecord* record, uint32_t count) {
  if (!record->scratch) {
    record->scratch = static_cast<uint8_t*>(EngineAlloc(std::max<uint32_t>(count, 256), 0));
    if (!record->scratch) return nullptr;
    record->scratchCapacity = count;
  } else if (record->scratchCapacity < count) {
    void* grown = record->scratch;
    if (!EngineRealloc(1, &grown, count)) return nullptr;
    record->scratch = static_cast<uint8_t*>(grown);
    record->scratchCapacity = count;
  }
  return record->scratch;
}

ResultCode StreamWrite(uint32_t count, const void* data, StreamHandle handle) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  if (record->error) return record->error;
  if (count == 0) return kResultOk;
  if (uint8_t* to = ContiguousStreamBytes(record, count, false)) {
    std::memcpy(to, data, count);
    AdvanceAfterWrite(record, count);
    return kResultOk;
  }
  uint32_t start = record->position;
  ResultCode code = count > kMaxPosition - start ? kResultInvalidArgument : WriteBytes(record, count, data);
  if (code != kResultOk) {
    record->position = start;
    if (record->kind == kStreamFile) {
      FileSeek(record->file, start, SEEK_SET);
      AttachFile(record, start);
    }
    record->error = code;
    return code;
  }
  record->position = start + count;
  record->size = std::max(record->size, record->position);
  return kResultOk;
}

ResultCode StreamRead(uint32_t count, StreamHandle handle, void* buffer) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  if (record->error) return record->error;
  if (count == 0) return kResultOk;
  if (const uint8_t* from = ContiguousStreamBytes(record, count, true)) {
    std::memcpy(buffer, from, count);
    AdvanceAfterRead(record, count);
    return kResultOk;
  }
  ResultCode code = ReadBytes(record, count, buffer);
  if (code == kResultOk) record->position += count;
  record->error = code;
  return code;
}

ResultCode ReadIntoStreamBuffer(uint8_t** data, StreamHandle handle, uint32_t count) {
  *data = nullptr;
  ResultCode code = kResultOk;
  StreamRecord* record = StartAllocatingRead(handle, count, &code);
  if (!record) return code;
  if (!StreamScratch(record, count)) {
    record->error = kResultOutOfMemory;
    return kResultOutOfMemory;
  }
  code = StreamRead(count, handle, record->scratch);
  if (code == kResultOk) *data = record->scratch;
  return code;
}

ResultCode ReadToNewBlock(uint32_t count, void** block, StreamHandle handle) {
  *block = nullptr;
  ResultCode code = kResultOk;
  StreamRecord* record = StartAllocatingRead(handle, count, &code);
  if (!record) return code;
  void* fresh = EngineAlloc(count, 0);
  if (!fresh) {
    record->error = kResultOutOfMemory;
    return kResultOutOfMemory;
  }
  code = StreamRead(count, handle, fresh);
  if (code != kResultOk) {
    std::free(fresh);
    return code;
  }
  *block = fresh;
  return kResultOk;
}

namespace {

// The line readers below append the bytes of one line to line and leave the position after its break (LF,
// CR, or CR LF; the byte after a lone CR stays for the next line). They return 0 when a break ended the
// line, 25 when the data ended first, or a read failure; the end of the data and failures are stored as the
// stream's error, also when the data ends right after a CR.

// A file's line is read through the FILE's own buffer.
ResultCode ReadFileLine(StreamRecord* record, std::string& line, size_t limit) {
  FILE* file = record->file;
  const bool windowed = record->windowCapacity != 0 && !record->fileDetached;
  if (windowed && record->fileAt != record->position) {
    if (ResultCode code = FileSeek(file, record->position, SEEK_SET)) {
      record->fileAt = kFileAtUnknown;
      record->error = code;
      return code;
    }
  }
  errno = 0;
  int c = EOF;
  uint32_t consumed = 0;
  // The bytes gather in a piece that joins the line when it fills, not one byte at a time.
  char piece[4096];
  size_t held = 0;
  flockfile(file);
  while ((c = getc_unlocked(file)) != EOF) {
    ++consumed;
    if (c == '\n' || c == '\r') break;
    piece[held++] = static_cast<char>(c);
    if (line.size() + held > limit) {
      // A line longer than the limit stops the read there.
      funlockfile(file);
      line.append(piece, held);
      record->position += consumed;
      if (windowed) AttachFile(record, record->position);
      return kResultRecordLong;
    }
    if (held == sizeof(piece)) {
      line.append(piece, held);
      held = 0;
    }
  }
  line.append(piece, held);
  bool endMet = c == EOF;
  if (c == '\r') {
    int next = getc_unlocked(file);
    if (next == '\n') {
      ++consumed;
    } else if (next != EOF) {
      ungetc(next, file);
    } else {
      endMet = true;
    }
  }
  ResultCode code = kResultOk;
  if (endMet) code = ferror(file) ? MapErrno(errno, false) : kResultEndOfData;
  funlockfile(file);
  record->position += consumed;
  if (endMet) {
    clearerr(file);
    FileSeek(file, record->position, SEEK_SET);
    record->error = code;
  }
  if (windowed || endMet) AttachFile(record, record->position);
  return c == EOF ? code : kResultOk;
}

// Memory, fixed-buffer and null streams: the line is found in the blocks themselves where the position
// lies in the block at hand, else a piece is read from the blocks (which makes its block the one at hand).
ResultCode ReadBlockLine(StreamRecord* record, std::string& line, size_t limit) {
  char piece[1024];
  bool afterCr = false;
  for (;;) {
    StreamBlockSpan span = StreamBlockAt(record, true);
    const char* first = reinterpret_cast<const char*>(span.at);
    uint32_t count = span.available;
    if (!first) {
      int64_t readable = 0;
      ReadableBytes(record, &readable);
      if (readable == 0) {
        record->error = kResultEndOfData;
        return afterCr ? kResultOk : kResultEndOfData;
      }
      count = static_cast<uint32_t>(std::min<int64_t>(readable, sizeof(piece)));
      ReadBytes(record, count, piece);
      first = piece;
    }
    if (afterCr) {
      if (first[0] == '\n') ++record->position;
      return kResultOk;
    }
    const char* end = first + count;
    const char* stop = std::find_if(first, end, [](char c) { return c == '\n' || c == '\r'; });
    line.append(first, stop);
    record->position += static_cast<uint32_t>(stop - first);
    if (line.size() > limit) return kResultRecordLong;
    if (stop == end) continue;
    ++record->position;
    if (*stop == '\n') return kResultOk;
    if (stop + 1 < end) {
      if (stop[1] == '\n') ++record->position;
      return kResultOk;
    }
    afterCr = true;  // the byte after the CR lies further on
  }
}

}  // namespace

ResultCode ReadTextLine(StreamHandle handle, std::u16string* text, size_t byteLimit) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  if (record->error) return record->error;
  std::string line;
  ResultCode code =
      record->kind == kStreamFile ? ReadFileLine(record, line, byteLimit) : ReadBlockLine(record, line, byteLimit);
  if (code == kResultRecordLong) {
    text->clear();
    return code;
  }
  // End of data ends a last line that has no line break; the next call reports it.
  if (code != kResultOk && (code != kResultEndOfData || line.empty())) return code;
  line.resize(strnlen(line.data(), line.size()));
  text->clear();
  if (line.empty()) return kResultOk;
  if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    text->assign(line.begin(), line.end());  // ASCII is its own UTF-16
    return kResultOk;
  }
  char16_t* wide = nullptr;
  int count = EncodingToWide(kEncodingUtf8, 0, line.data(), static_cast<int>(line.size()), &wide, nullptr);
  if (!wide) return kResultOutOfMemory;
  text->assign(wide, static_cast<size_t>(count));
  std::free(wide);
  return kResultOk;
}

ResultCode SeekStream(int64_t offset, int whence, StreamHandle handle) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  if (record->error && (record->error != kResultEndOfData || whence == kSeekRelative)) return record->error;
  int64_t target = whence == kSeekAbsolute ? offset : int64_t{record->position} + offset;
  ResultCode code = kResultOk;
  if (whence < kSeekAbsolute || whence > kSeekFromEnd || target < 0) {
    code = kResultInvalidArgument;
  } else if (target > kMaxPosition) {
    code = record->size != 0 ? kResultEndOfData : kResultInvalidArgument;
  } else {
    record->position = static_cast<uint32_t>(target);
    if (record->size != 0 && record->position > record->size) {
      code = kResultEndOfData;
    } else if (record->kind == kStreamFile && whence == kSeekFromEnd) {
      code = FileSeek(record->file, offset, SEEK_END);
      record->fileDetached = 1;
      record->fileAt = kFileAtUnknown;
    } else if (record->kind == kStreamFile && record->windowCapacity != 0) {
      AttachFile(record, record->fileAt);  // the next read that needs the file moves it
    } else if (record->kind == kStreamFile) {
      code = FileSeek(record->file, record->position, SEEK_SET);
    }
  }
  record->error = code;
  return code;
}

ResultCode TellStream(StreamHandle handle, uint32_t* position) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  *position = record->position;
  return kResultOk;
}

ResultCode GetStreamSize(StreamHandle handle, uint32_t* size) {
  StreamRecord* record = FindStream(handle);
  if (!record) return kResultBadFileHandle;
  if (record->kind == kStreamFile) {
    // Bytes written but still in the FILE's buffer count as well.
    int64_t length = FileLength(record->file);
    if (length < 0) return MapErrno(errno, false);
    *size = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(length, record->size), kMaxPosition));
    return kResultOk;
  }
  *size = record->size;
  return kResultOk;
}

void* TakeStreamContents(StreamHandle handle, uint32_t* size) {
  *size = 0;
  StreamRecord* record = FindStream(handle);
  if (!record) return nullptr;
  if (record->error == kResultStreamClosed) record->error = kResultOk;
  if (record->error) return nullptr;
  uint32_t dataSize = record->size;
  if (record->kind == kStreamMemory && !record->chunks && record->firstBlock) {
    // The first block is handed over itself (never resized to nothing: a resize to 0 would free it).
    void* block = record->firstBlock;
    if (dataSize != 0 && dataSize < record->firstBlockCapacity) EngineRealloc(1, &block, dataSize);
    record->firstBlock = nullptr;
    ReleaseStream(record, handle);
    *size = dataSize;
    return block;
  }
  void* block = EngineAlloc(dataSize, 0);
  if (!block) return nullptr;
  if (SeekStream(0, kSeekAbsolute, handle) != kResultOk || StreamRead(dataSize, handle, block) != kResultOk) {
    std::free(block);
    return nullptr;
  }
  if (record->kind == kStreamMemory) ReleaseStream(record, handle);
  *size = dataSize;
  return block;
}

uint64_t FileStreamCallCount() { return gFileCalls; }

std::vector<uint32_t> MemoryStreamBlockCapacities(StreamHandle handle) {
  std::vector<uint32_t> capacities;
  StreamRecord* record = FindStream(handle);
  if (!record || record->kind != kStreamMemory) return capacities;
  capacities.push_back(record->firstBlockCapacity);
  for (StreamChunk* chunk = record->chunks; chunk; chunk = chunk->next) capacities.push_back(chunk->capacity);
  return capacities;
}
