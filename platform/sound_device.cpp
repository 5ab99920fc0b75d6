/*
 * Delivers done notices for sound buffers and supplies two devices that need no audio hardware. A
 * finished buffer's index goes to NotifyDone, which calls the attached client while holding the
 * lock. The null device marks a buffer busy with a due time and leaves the report to Service or
 * Reset, while the WAV device reports within Write. New devices come through a replaceable table
 * whose neutral entry reads an environment variable.
 */
#include "platform/sound_device.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <atomic>
#include <cstring>

void SoundDevice::Attach(void* client, SoundDoneNotice notice) {
  std::lock_guard<std::mutex> hold(lock_);
  client_ = client;
  notice_ = client ? notice : nullptr;
}

bool SoundDevice::attached() const {
  std::lock_guard<std::mutex> hold(lock_);
  return client_ != nullptr;
}

// The lock is held through the call and is not recursive, so a notice must not call Attach,
// attached or NotifyDone on the same device. Indexes other than 0 and 1 are dropped.
void SoundDevice::NotifyDone(int index) {
  std::lock_guard<std::mutex> hold(lock_);
  if (client_ && notice_ && (index == 0 || index == 1)) notice_(client_, index);
}

// ---- the null device ----

bool NullSoundDevice::Write(int index, const int16_t*, int32_t frameCount) {
  if (index < 0 || index >= kSoundBufferCount || frameCount < 0) return false;
  // 100 frames give (100000 + 22049) / 22050 = 5 ms for about 4.54 ms of sound; the 64-bit product
  // keeps long buffers from overflowing.
  GetTimeStamp(&due_[index]);
  // The buffer's play time, rounded up to whole milliseconds.
  AddMilliseconds(&due_[index],
                  static_cast<int32_t>((int64_t{frameCount} * 1000 + kSoundSampleRate - 1) / kSoundSampleRate));
  busy_[index] = true;
  framesWritten_ += frameCount;
  return true;
}

void NullSoundDevice::Reset() {
  for (int i = 0; i < kSoundBufferCount; ++i) {
    if (!busy_[i]) continue;
    // Cleared before the notice, so a client that refills this buffer from inside it leaves the
    // buffer marked busy again.
    busy_[i] = false;
    NotifyDone(i);
  }
}

void NullSoundDevice::Service() {
  for (int i = 0; i < kSoundBufferCount; ++i) {
    if (!busy_[i] || !TimeStampReached(due_[i])) continue;
    busy_[i] = false;
    NotifyDone(i);
  }
}

// ---- the WAV-file device ----

namespace {

void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void WriteWavHeader(uint8_t header[44], uint32_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
  PutLittle(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLittle(header + 16, 16, 4);  // the format chunk's size
  PutLittle(header + 20, 1, 2);   // PCM
  PutLittle(header + 22, kSoundChannels, 2);
  PutLittle(header + 24, kSoundSampleRate, 4);
  PutLittle(header + 28, kSoundSampleRate * kSoundBytesPerFrame, 4);
  PutLittle(header + 32, kSoundBytesPerFrame, 2);
  PutLittle(header + 34, 16, 2);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  PutLittle(header + 40, dataBytes, 4);
}

WavSoundDevice::~WavSoundDevice() {
  if (file_) std::fclose(file_);
}

ResultCode WavSoundDevice::Open() {
  if (file_) return kResultOk;
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) return kResultSoundFailed;
  uint8_t header[44];
  WriteWavHeader(header, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    std::fclose(file_);
    file_ = nullptr;
    return kResultSoundFailed;
  }
  dataBytes_ = 0;
  return kResultOk;
}

bool WavSoundDevice::Write(int index, const int16_t* frames, int32_t frameCount) {
  if (!file_ || index < 0 || index >= kSoundBufferCount || frameCount < 0) return false;
  // Samples are stored little-endian, as the machine keeps them.
  const size_t bytes = static_cast<size_t>(frameCount) * kSoundBytesPerFrame;
  if (std::fwrite(frames, 1, bytes, file_) != bytes) return false;
  dataBytes_ += static_cast<uint32_t>(bytes);
  uint8_t header[44];
  WriteWavHeader(header, dataBytes_);
  // Both sizes in the header change with each buffer; returning to the end afterwards lets the
  // next samples append instead of overwriting the first ones.
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header ||
      std::fseek(file_, 0, SEEK_END) != 0)
    return false;
  std::fflush(file_);
  // The client's notice runs before Write returns, and the failure paths above send none.
  NotifyDone(index);
  return true;
}

// ---- where devices come from ----

SoundDevice* NewEnvironmentSoundDevice() {
  const QByteArray chosen = qgetenv("VMR_SOUND_DEVICE");
  if (chosen == "null") return new NullSoundDevice;
  if (chosen.startsWith("wav:") && chosen.size() > 4) {
    // The process id separates concurrent programs and the counter separates devices within one,
    // so no two of them share a file.
    static std::atomic<int> serial{0};
    const std::string folder = chosen.mid(4).toStdString();
    return new WavSoundDevice(folder + "/sound-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                              std::to_string(++serial) + ".wav");
  }
  return nullptr;
}

namespace {

constexpr SoundDeviceOps kNeutralSoundDevices = {
    .NewSoundDevice = [] { return NewEnvironmentSoundDevice(); },
};
constinit OperationRecord<SoundDeviceOps> gSoundDevices{kNeutralSoundDevices};
const OperationRecordListing kSoundDevicesListed{gSoundDevices};

}  // namespace

const SoundDeviceOps& SoundDevices() { return gSoundDevices.Active(); }
SoundDeviceOps InstallSoundDeviceOps(const SoundDeviceOps& ops) { return gSoundDevices.Install(ops); }
const SoundDeviceOps& InstalledSoundDeviceOps() { return gSoundDevices.Given(); }
