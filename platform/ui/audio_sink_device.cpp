#include "platform/ui/audio_sink_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// What the sink pulls from: the queued buffers in the order they were written, then silence.
class QueuedBuffers : public QIODevice {
 public:
  explicit QueuedBuffers(SoundDevice* owner) : owner_(owner) {}

  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + kSilenceBytes; }

  void Add(int index, QByteArray bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    pending_[count_++] = {index, std::move(bytes), 0};
  }
  // Drops every queued buffer; the indexes dropped, -1 for none.
  void Clear(int dropped[kSoundBufferCount]) {
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < kSoundBufferCount; ++i) dropped[i] = i < count_ ? pending_[i].index : -1;
    count_ = 0;
  }

 protected:
  qint64 readData(char* data, qint64 size) override {
    qint64 given = 0;
    int finished[kSoundBufferCount];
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
    for (int i = 0; i < finishedCount; ++i) owner_->NotifyDone(finished[i]);
    // Nothing queued: silence keeps the stream going.
    const qint64 silence = std::min<qint64>(size - given, kSilenceBytes) & ~qint64{3};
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
  SoundDevice* owner_;
  std::mutex lock_;
  Pending pending_[kSoundBufferCount];
  int count_ = 0;
};

}  // namespace

struct AudioSinkSoundDevice::Stream {
  std::unique_ptr<QueuedBuffers> buffers;
  std::unique_ptr<QAudioSink> sink;
};

AudioSinkSoundDevice::AudioSinkSoundDevice() = default;

AudioSinkSoundDevice::~AudioSinkSoundDevice() {
  if (stream_ && stream_->sink) stream_->sink->stop();
}

ResultCode AudioSinkSoundDevice::Open() {
  if (stream_) return kResultOk;
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) return kResultSoundFailed;
  QAudioFormat format;
  format.setSampleRate(kSoundSampleRate);
  format.setChannelCount(kSoundChannels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!output.isFormatSupported(format)) return kResultSoundFailed;
  auto stream = std::make_unique<Stream>();
  stream->buffers = std::make_unique<QueuedBuffers>(this);
  stream->buffers->open(QIODevice::ReadOnly);
  stream->sink = std::make_unique<QAudioSink>(output, format);
  stream->sink->start(stream->buffers.get());
  if (stream->sink->error() != QAudio::NoError) return kResultSoundFailed;
  stream_ = std::move(stream);
  return kResultOk;
}

bool AudioSinkSoundDevice::Write(int index, const int16_t* frames, int32_t frameCount) {
  if (!stream_ || index < 0 || index >= kSoundBufferCount || frameCount < 0) return false;
  stream_->buffers->Add(index, QByteArray(reinterpret_cast<const char*>(frames),
                                          static_cast<qsizetype>(frameCount) * kSoundBytesPerFrame));
  return true;
}

void AudioSinkSoundDevice::Reset() {
  if (!stream_) return;
  int dropped[kSoundBufferCount];
  stream_->buffers->Clear(dropped);
  for (int index : dropped)
    if (index >= 0) NotifyDone(index);
}

SoundDevice* NewProgramSoundDevice() {
  if (SoundDevice* chosen = NewEnvironmentSoundDevice()) return chosen;
  return new AudioSinkSoundDevice;
}
