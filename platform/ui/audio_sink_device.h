#pragma once
// The sound device over the audio system's default output (QAudioSink, pulling from the two queued buffers):
// a buffer is done once the sink has taken all its bytes. Between buffers the sink is fed silence.
#include <memory>

#include "platform/sound_device.h"

class AudioSinkSoundDevice : public SoundDevice {
 public:
  AudioSinkSoundDevice();
  ~AudioSinkSoundDevice() override;
  // 422 when there is no default output or it does not take 22050 Hz 16-bit stereo.
  ResultCode Open() override;
  bool Write(int index, const int16_t* frames, int32_t frameCount) override;
  void Reset() override;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// The device the program plays through: the one VMR_SOUND_DEVICE names, else the audio system's output.
SoundDevice* NewProgramSoundDevice();
