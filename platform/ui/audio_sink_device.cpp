/*
 * Plays sound by forwarding to a table of functions from a separately loaded module. Open fetches
 * the table and a stream, and Write and Reset do nothing until that has succeeded. Finished
 * buffers come back through NoticeDone, dropped ones through Reset, and both end in NotifyDone.
 */
#include "platform/ui/audio_sink_device.h"

#include <QCoreApplication>
#include <QLibrary>

#include "platform/ui/audio_output_module.h"

namespace {

// The module beside the program, loaded once and kept; null when it cannot be had.
const AudioOutputModule* AudioOutput() {
  // Initialised once, so a failed load is remembered too and later opens fail without another try.
  static const AudioOutputModule* const module = []() -> const AudioOutputModule* {
    QLibrary library(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kAudioOutputModuleName));
    const auto entry = reinterpret_cast<decltype(&VmrAudioOutputModule)>(library.resolve(kAudioOutputModuleEntry));
    return entry ? entry() : nullptr;
  }();
  return module;
}

void NoticeDone(void* client, int index) { static_cast<SoundDevice*>(client)->NotifyDone(index); }

}  // namespace

AudioSinkSoundDevice::~AudioSinkSoundDevice() {
  if (stream_) module_->close(stream_);
}

ResultCode AudioSinkSoundDevice::Open() {
  if (stream_) return kResultOk;
  const AudioOutputModule* module = AudioOutput();
  if (!module) return kResultSoundFailed;
  // The pointer is converted to SoundDevice before it becomes void, because NoticeDone casts it
  // back to exactly that type.
  void* stream = module->open(kSoundSampleRate, kSoundChannels, NoticeDone, static_cast<SoundDevice*>(this));
  if (!stream) return kResultSoundFailed;
  module_ = module;
  stream_ = stream;
  return kResultOk;
}

bool AudioSinkSoundDevice::Write(int index, const int16_t* frames, int32_t frameCount) {
  if (!stream_ || index < 0 || index >= kSoundBufferCount || frameCount < 0) return false;
  module_->write(stream_, index, reinterpret_cast<const char*>(frames), int64_t{frameCount} * kSoundBytesPerFrame);
  return true;
}

void AudioSinkSoundDevice::Reset() {
  if (!stream_) return;
  int dropped[kSoundBufferCount];
  module_->reset(stream_, dropped);
  // The output will never finish a dropped buffer, so its done notice is sent from here.
  for (int index : dropped)
    if (index >= 0) NotifyDone(index);
}

SoundDevice* NewProgramSoundDevice() {
  if (SoundDevice* chosen = NewEnvironmentSoundDevice()) return chosen;
  return new AudioSinkSoundDevice;
}
