#pragma once
// Sound devices: wave output of 22050 Hz 16-bit stereo PCM from two queued buffers, each reported done once the
// device has taken it. A device serves one client at a time (the sound player that plays through it); the done
// notice may come from any thread and reaches the client under the device's lock, so detaching a client waits
// for a notice in progress and no notice reaches a client after it was detached.
//
// Devices: the audio system's output (the program installs it), a null device that takes each buffer for its
// play time on the engine's clock, and a WAV-file device that writes what it plays into a RIFF file. The
// environment variable VMR_SOUND_DEVICE picks the null device ("null") or the WAV device ("wav:<folder>") for
// tests and runs without audio.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/operation_record.h"
#include "platform/result_codes.h"
#include "platform/time_stamp.h"

// The sound alerts: the output failed; the function seems not to oscillate, oscillates below hearing, is too
// quiet, or is clipped; and the offer to switch the angle unit to radians.
constexpr ResultCode kResultSoundFailed = 422;
constexpr ResultCode kResultSoundFlat = 423;
constexpr ResultCode kResultSoundTooSlow = 424;
constexpr ResultCode kResultSoundTooQuiet = 425;
constexpr ResultCode kResultSoundClipped = 426;
constexpr ResultCode kResultOfferRadians = 142;

constexpr int32_t kSoundSampleRate = 22050;
constexpr int32_t kSoundChannels = 2;
constexpr int32_t kSoundBytesPerFrame = 4;
constexpr int32_t kSoundBufferCount = 2;
// The done notice of buffer index reaches client through this, under the device's lock.
using SoundDoneNotice = void (*)(void* client, int buffer);

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;
  // Opens the device for 22050 Hz 16-bit stereo: 0, 100 out of memory, 422 when no output can be had.
  virtual ResultCode Open() = 0;
  // Hands interleaved frames (left, right) to the device as buffer index (0 or 1); false when the write
  // failed (no notice follows then).
  virtual bool Write(int index, const int16_t* frames, int32_t frameCount) = 0;
  // Drops what the device holds; the buffers it held are reported done.
  virtual void Reset() = 0;
  // Gives the device a turn on the user-interface thread (devices that finish buffers on the engine's clock
  // report them here). Nothing by default.
  virtual void Service() {}

  // The client that done notices go to; null detaches (waiting for a notice in progress).
  void Attach(void* client, SoundDoneNotice notice);
  void Detach() { Attach(nullptr, nullptr); }
  bool attached() const;
  // Called by the device (any thread) when it has finished with buffer index; a notice that finds no client
  // does nothing.
  void NotifyDone(int index);

 private:
  mutable std::mutex lock_;
  void* client_ = nullptr;
  SoundDoneNotice notice_ = nullptr;
};

// Takes each buffer for its play time on the engine's clock, then reports it done (on Service).
class NullSoundDevice : public SoundDevice {
 public:
  ResultCode Open() override { return kResultOk; }
  bool Write(int index, const int16_t* frames, int32_t frameCount) override;
  void Reset() override;
  void Service() override;
  int32_t framesWritten() const { return framesWritten_; }

 private:
  bool busy_[kSoundBufferCount] = {};
  TimeStamp due_[kSoundBufferCount] = {};
  int32_t framesWritten_ = 0;
};

// Writes what it plays into a RIFF WAVE file (PCM, 22050 Hz, 16-bit, 2 channels), the header kept up to date
// after every buffer, and reports each buffer done as soon as it is written.
class WavSoundDevice : public SoundDevice {
 public:
  explicit WavSoundDevice(std::string path) : path_(std::move(path)) {}
  ~WavSoundDevice() override;
  ResultCode Open() override;
  bool Write(int index, const int16_t* frames, int32_t frameCount) override;
  void Reset() override {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  uint32_t dataBytes_ = 0;
};

// The 44-byte header of a PCM WAVE file of dataBytes bytes of 22050 Hz 16-bit stereo.
void WriteWavHeader(uint8_t header[44], uint32_t dataBytes);

// Where new devices come from.
struct SoundDeviceOps {
  // A new closed device, or null when the program has no sound output. Neutral: the device the environment
  // names, else none.
  SoundDevice* (*NewSoundDevice)();
};
const SoundDeviceOps& SoundDevices();
SoundDeviceOps InstallSoundDeviceOps(const SoundDeviceOps& ops);
const SoundDeviceOps& InstalledSoundDeviceOps();
using SoundDeviceOpsInstaller = OperationInstaller<SoundDeviceOps, InstallSoundDeviceOps>;

// The device VMR_SOUND_DEVICE names ("null", or "wav:<folder>", each device writing its own file there), or
// null when the variable is unset or names none.
SoundDevice* NewEnvironmentSoundDevice();
