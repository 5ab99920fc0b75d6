// The audio output module: the default output of the audio system (QAudioSink), pulling from the two queued
// buffers; a buffer is done once the sink has taken all its bytes.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ui/audio_output_module.h"

namespace {

// The reset entry of the module table writes two indexes, so this count has to stay equal to the
// array size declared there.
constexpr int kBufferCount = 2;
using DoneNotice = void (*)(void* client, int index);

// What the sink pulls from: the queued buffers in the order they were written, then silence.
class QueuedBuffers : public QIODevice {
 public:
  QueuedBuffers(DoneNotice done, void* client) : done_(done), client_(client) {}

  bool isSequential() const override { return true; }
  // The silence counts as available, so the device never looks empty to the sink, even with
  // nothing queued.
  qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + kSilenceBytes; }

  // The caller keeps at most two buffers queued; bytes offered beyond that are not kept.
  void Add(int index, QByteArray bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ < kBufferCount) pending_[count_++] = {index, std::move(bytes), 0};
  }
  // Drops every queued buffer; the indexes dropped, -1 for none.
  void Clear(int dropped[kBufferCount]) {
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < kBufferCount; ++i) dropped[i] = i < count_ ? pending_[i].index : -1;
    count_ = 0;
  }

 protected:
  // Fills the request from the head buffer on, moving to the next one when the head runs out. With
  // 600 and 900 bytes queued, a request for 1000 takes 600, marks the first buffer finished, then
  // takes 400 of the second and leaves its offset at 400. An empty buffer finishes at once without
  // giving a byte.
  qint64 readData(char* data, qint64 size) override {
    qint64 given = 0;
    int finished[kBufferCount];
    int finishedCount = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      while (given < size && count_ > 0) {
        Pending& head = pending_[0];
        const qint64 take = std::min<qint64>(size - given, head.bytes.size() - head.offset);
        std::memcpy(data + given, head.bytes.constData() + head.offset, static_cast<size_t>(take));
        given += take;
        head.offset += take;
        if (head.offset < head.bytes.size()) break;
        finished[finishedCount++] = head.index;
        for (int i = 1; i < count_; ++i) pending_[i - 1] = std::move(pending_[i]);
        --count_;
      }
    }
    // The notices go out after the lock is released: a client that queues its next buffer from
    // within the notice reaches Add, which takes the same non-recursive mutex and would deadlock.
    for (int i = 0; i < finishedCount; ++i) done_(client_, finished[i]);
    // Nothing queued: silence keeps the stream going.
    const qint64 silence = std::min<qint64>(size - given, kSilenceBytes) & ~qint64{3};
    // Silence is given only when no real bytes were, and in whole 4-byte units, one 16-bit stereo
    // frame: a request for 10 bytes gets 8.
    if (given == 0 && silence > 0) {
      std::memset(data, 0, static_cast<size_t>(silence));
      return silence;
    }
    return given;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  static constexpr qint64 kSilenceBytes = 4 * 256;
  struct Pending {
    int index = 0;
    QByteArray bytes;
    qint64 offset = 0;
  };
  DoneNotice done_;
  void* client_;
  std::mutex lock_;
  Pending pending_[kBufferCount];
  int count_ = 0;
};

// The sink pulls from the buffers, so it is declared last and therefore destroyed first.
struct Stream {
  std::unique_ptr<QueuedBuffers> buffers;
  std::unique_ptr<QAudioSink> sink;
};

void* Open(int32_t rate, int32_t channels, DoneNotice done, void* client) {
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) return nullptr;
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!output.isFormatSupported(format)) return nullptr;
  auto stream = std::make_unique<Stream>();
  stream->buffers = std::make_unique<QueuedBuffers>(done, client);
  stream->buffers->open(QIODevice::ReadOnly);
  stream->sink = std::make_unique<QAudioSink>(output, format);
  stream->sink->start(stream->buffers.get());
  if (stream->sink->error() != QAudio::NoError) {
    stream->sink->stop();
    return nullptr;
  }
  // Ownership passes to the caller as a plain pointer; Close takes it back and frees it.
  return stream.release();
}

void Write(void* stream, int index, const char* bytes, int64_t size) {
  // The byte array makes its own copy, so the caller's memory is free for reuse on return.
  static_cast<Stream*>(stream)->buffers->Add(index, QByteArray(bytes, static_cast<qsizetype>(size)));
}

void Reset(void* stream, int dropped[kBufferCount]) { static_cast<Stream*>(stream)->buffers->Clear(dropped); }

void Close(void* stream) {
  std::unique_ptr<Stream> held(static_cast<Stream*>(stream));
  held->sink->stop();
}

constexpr AudioOutputModule kModule{Open, Write, Reset, Close};

}  // namespace

// C linkage keeps the name unmangled and the visibility exports it, so the program can find the
// entry by its plain name.
extern "C" __attribute__((visibility("default"))) const AudioOutputModule* VmrAudioOutputModule() { return &kModule; }
