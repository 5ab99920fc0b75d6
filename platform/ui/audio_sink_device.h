#pragma once
// The sound device over the audio system's default output, played through the audio output module (loaded on
// the first open): a buffer is done once the output has taken all its bytes. Between buffers the output is fed
// silence.
#include "platform/sound_device.h"

struct AudioOutputModule;

class AudioSinkSoundDevice : public SoundDevice {
 public:
  AudioSinkSoundDevice() = default;
  ~AudioSinkSoundDevice() override;
  // 422 when the module cannot be loaded, there is no default output or it does not take 22050 Hz 16-bit
  // stereo.
  ResultCode Open() override;
  bool Write(int index, const int16_t* frames, int32_t frameCount) override;
  void Reset() override;

 private:
  const AudioOutputModule* module_ = nullptr;
  void* stream_ = nullptr;
};

// The device the program plays through: the one VMR_SOUND_DEVICE names, else the audio system's output.
SoundDevice* NewProgramSoundDevice();
