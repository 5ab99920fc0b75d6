#pragma once
// Sound of functions of time: a SoundPlayer plays one function (or two, as the left and right channels) as a
// wave, the value at t seconds being the sample at t, clamped to [-1, 1]. It evaluates 3307-sample blocks at
// 22050 Hz one block ahead, converts them into 16-bit samples, cross-fades across a block when a function was
// edited while it plays, and keeps two buffers queued on a sound device. Devices stay open for reuse on an
// idle list, closed when the engine shuts down. The audibility checks warn, before a sound is made, when a
// function will not be heard well.
#include <cstdint>
#include <mutex>

#include "platform/result_codes.h"
#include "platform/sound_device.h"

struct GObj;

constexpr int32_t kSoundBlockSamples = 3307;
constexpr double kSoundSampleStep = 1.0 / kSoundSampleRate;
constexpr double kSoundBlockDuration = double(kSoundBlockSamples) / kSoundSampleRate;

// A device with its two interleaved output buffers and its place on the idle list.
struct SoundDeviceSlot {
  SoundDeviceSlot* nextIdle;
  SoundDevice* device;
  int16_t frames[kSoundBufferCount][kSoundBlockSamples * kSoundChannels];
};

// What the player and the device's done notices share: the device in use and the two busy flags (set while
// the device holds the buffer), under the lock.
struct SoundOutput {
  SoundDeviceSlot* slot;
  std::mutex lock;
  int32_t busy[kSoundBufferCount];
};

struct SoundPlayer {
  int16_t* samples[2][kSoundBufferCount];  // [channel][buffer]; channel 1's are null for one function
  int32_t channelCount;
  int32_t bufferBytes;
  int32_t samplesPerBuffer;
  SoundOutput* output;
  GObj* function[2];
  uint32_t stamp[2];     // the function's change stamp when its next block was computed
  double* nextBlock[2];  // the values of the next block
  double time;           // t of the next block's first sample
  double step;
  double blockDuration;
  int32_t* defined;  // scratch
  double* values;    // scratch
};

// Makes a player of first (and second, or null, as the right channel), computes and queues its first two
// blocks. 0 with *player set; 100 out of memory, 422 when no device could play it (nothing made then).
ResultCode CreateSoundPlayer(GObj* second, GObj* first, SoundPlayer** player);
// Refills and queues each buffer the device has finished with. 0.
ResultCode PumpSoundPlayer(SoundPlayer* player);
// Stops and frees the player (null is ignored).
void FreeSoundPlayer(SoundPlayer* player);

// Evaluates the channels' next blocks at the player's time.
void ComputeNextBlock(SoundPlayer* player);
// Fills the player's sample buffer b with the next block (cross-faded into the function as it is now when it
// was edited since), advances the time and computes the next block.
void FillSoundBuffer(SoundPlayer* player, int b);

// --- the device layer ---
ResultCode OpenSoundOutput(SoundPlayer* player);
void QueueSoundBuffer(int b, SoundPlayer* player);
void CloseSoundOutput(SoundPlayer* player);
// Closes and frees every idle device.
void CloseIdleSoundDevices();
int IdleSoundDeviceCount();

// --- audibility ---
struct FunctionSignal {
  int32_t halfTurningPoints;
  int32_t mostTurningPointsInBlock;
  double largest;
  double smallest;
};
// Measures 20 s of the function in 200 blocks of 0.1 s; false when no sample was defined (or no function).
bool MeasureFunctionSignal(GObj* function, FunctionSignal* signal);
// 0, or the alert the function draws: 425 too quiet, 423 not oscillating, 424 below hearing, 426 clipped.
ResultCode AssessFunctionAudibility(GObj* function);
// Asked before a sound of the function is made: offers radians when angles are in degrees and the function
// uses trigonometry (alert 142, once per run unless accepted), then asks about audibility (423, 424, 425
// asked; 426 told). Whether to make the sound.
bool ConfirmSoundFunction(GObj* function);
// Whether the user declined radians for sounds in this run.
bool SoundRadiansDeclined();
void SetSoundRadiansDeclined(bool declined);
