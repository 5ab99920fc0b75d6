/*
 * Turns functions of time into sound and judges beforehand whether they will be heard. A player's
 * life runs from CreateSoundPlayer, which fills both buffers before it opens and feeds a device,
 * through repeated PumpSoundPlayer calls, to FreeSoundPlayer. Samples travel from the compiled
 * expression into a block of doubles, then into 16-bit samples per channel, then into the
 * interleaved frames of the device slot. The busy flags in SoundOutput are shared with the
 * device's done notices and touched under its lock. Slots outlive players: closing an output puts
 * its slot on the idle list, where the next open looks first.
 */
#include "motion/sound_player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "calc/compiled_expression.h"
#include "calc/derivatives/derivative_functions.h"
#include "calc/vector_evaluator.h"
#include "foundation/alerts.h"
#include "foundation/engine_memory.h"
#include "foundation/shutdown_list.h"
#include "model/gobj.h"
#include "model/recompute.h"
#include "model/service_ops.h"
#include "model/sketch.h"

namespace {

// Head of a singly linked list through nextIdle, last closed first. No lock guards it, so opening
// and closing outputs belong on one thread.
SoundDeviceSlot* gIdleDevices = nullptr;
ShutdownListener gCloseIdleDevices{};
bool gRadiansDeclined = false;

// The device's done notice: the buffer is free again.
void BufferDone(void* client, int buffer) {
  // The client is the SoundOutput handed to Attach, not the player, so a notice touches nothing
  // but the flags and their lock.
  auto* output = static_cast<SoundOutput*>(client);
  std::lock_guard<std::mutex> hold(output->lock);
  output->busy[buffer] = 0;
}

int BufferBusy(SoundOutput* output, int b) {
  // A result of 0 stays true after the lock is released, because notices only clear flags and only
  // QueueSoundBuffer sets them. A result of 1 may be out of date at once; the next pump then sees
  // the free buffer.
  std::lock_guard<std::mutex> hold(output->lock);
  return output->busy[b];
}

void SetBufferBusy(SoundOutput* output, int b, int busy) {
  std::lock_guard<std::mutex> hold(output->lock);
  output->busy[b] = busy;
}

void FreeSlot(SoundDeviceSlot* slot) {
  // Called for slots taken off the idle list. The device is deleted before the slot because its
  // Write calls were given pointers into the slot's frames.
  slot->device->Detach();
  slot->device->Reset();
  delete slot->device;
  delete slot;
}

// Evaluates the function at count times from t into values: clamped to [-1, 1], undefined samples 0, every
// sample 0 when there is no program. The function's change stamp as evaluated.
uint32_t EvaluateSamples(GObj* function, double t, int32_t count, double* values, int32_t* defined) {
  int invalid = 0;
  CompiledExpression* program = function ? GetCompiledExpression(function, &invalid) : nullptr;
  if (program) {
    // The evaluation takes a start and a step, so sample i is the function at t + i / 22050.
    const double inputs[2] = {t, kSoundSampleStep};
    EvaluateExpression(program, count, inputs, 1, values, defined);
    ReleaseCompiledExpression(program);
  } else {
    std::fill(defined, defined + count, 0);
  }
  for (int32_t i = 0; i < count; ++i) values[i] = defined[i] ? std::clamp(values[i], -1.0, 1.0) : 0.0;
  return function ? function->changeStamp : 0;
}

// Relies on values within [-1, 1]: 1.0 gives 32767.5, which truncates to 32767 and still fits 16
// bits. A cross-fade of two clamped values stays in that range too.
int16_t ToSample(double value) { return static_cast<int16_t>(value * 32767 + 0.5); }

}  // namespace

// ---- blocks ----

void ComputeNextBlock(SoundPlayer* player) {
  for (int c = 0; c < player->channelCount; ++c)
    player->stamp[c] =
        EvaluateSamples(player->function[c], player->time, kSoundBlockSamples, player->nextBlock[c], player->defined);
}

void FillSoundBuffer(SoundPlayer* player, int b) {
  for (int c = 0; c < player->channelCount; ++c) {
    int16_t* out = player->samples[c][b];
    const double* block = player->nextBlock[c];
    GObj* function = player->function[c];
    // An equal stamp means the block computed ahead still matches the function, so it is converted
    // without a second evaluation.
    if (!function || player->stamp[c] == function->changeStamp) {
      for (int32_t i = 0; i < kSoundBlockSamples; ++i) out[i] = ToSample(block[i]);
      continue;
    }
    // Edited since the block was computed: fade from the old values into the new ones across the block.
    EvaluateSamples(function, player->time, kSoundBlockSamples, player->values, player->defined);
    // The weight runs from 0 to 3306/3307, so the first sample continues the old curve and the
    // last is almost entirely the new one. The following block, computed below from the edited
    // function, then joins without a jump.
    for (int32_t i = 0; i < kSoundBlockSamples; ++i) {
      const double w = double(i) / kSoundBlockSamples;
      out[i] = ToSample((1 - w) * block[i] + w * player->values[i]);
    }
  }
  // The time must advance only after the fade above, which re-evaluates the same stretch that
  // nextBlock covers. It moves by one block per fill, not by the clock, so a late pump delays the
  // sound but skips none of the function.
  player->time += player->blockDuration;
  ComputeNextBlock(player);
}

// ---- players ----

ResultCode CreateSoundPlayer(GObj* second, GObj* first, SoundPlayer** made) {
  *made = nullptr;
  // The zero fill matters: FreeSoundPlayer may run on a half-built player, and pointers not yet
  // allocated must be null for it.
  auto* player = static_cast<SoundPlayer*>(EngineAlloc(sizeof(SoundPlayer), AllocZeroFill));
  if (!player) return kResultOutOfMemory;
  player->channelCount = second ? 2 : 1;
  player->function[0] = first;
  player->function[1] = second;
  player->bufferBytes = kSoundBlockSamples * int32_t(sizeof(int16_t));
  player->samplesPerBuffer = kSoundBlockSamples;
  player->step = kSoundSampleStep;
  player->blockDuration = kSoundBlockDuration;
  player->defined = static_cast<int32_t*>(EngineAlloc(kSoundBlockSamples * sizeof(int32_t), 0));
  player->values = static_cast<double*>(EngineAlloc(kSoundBlockSamples * sizeof(double), 0));
  bool complete = player->defined && player->values;
  for (int c = 0; c < player->channelCount && complete; ++c) {
    for (int b = 0; b < kSoundBufferCount; ++b) {
      player->samples[c][b] = static_cast<int16_t*>(EngineAlloc(size_t(player->bufferBytes), 0));
      complete = complete && player->samples[c][b];
    }
    player->nextBlock[c] = static_cast<double*>(EngineAlloc(kSoundBlockSamples * sizeof(double), 0));
    complete = complete && player->nextBlock[c];
  }
  if (!complete) {
    FreeSoundPlayer(player);
    return kResultOutOfMemory;
  }
  // FillSoundBuffer consumes a block that is already computed, so the first one has to be made
  // here. After the two fills the time stands at 6614 / 22050, about 0.3 s, and nextBlock holds
  // the third block.
  ComputeNextBlock(player);
  FillSoundBuffer(player, 0);
  FillSoundBuffer(player, 1);
  const ResultCode opened = OpenSoundOutput(player);
  if (opened != kResultOk) {
    FreeSoundPlayer(player);
    return opened;
  }
  QueueSoundBuffer(0, player);
  QueueSoundBuffer(1, player);
  *made = player;
  return kResultOk;
}

ResultCode PumpSoundPlayer(SoundPlayer* player) {
  if (!player || !player->output) return kResultOk;
  // Runs before the flags are read, so a buffer whose done notice arrives during this call is
  // refilled in the same pass.
  player->output->slot->device->Service();
  for (int b = 0; b < kSoundBufferCount; ++b) {
    if (BufferBusy(player->output, b)) continue;
    FillSoundBuffer(player, b);
    QueueSoundBuffer(b, player);
  }
  return kResultOk;
}

void FreeSoundPlayer(SoundPlayer* player) {
  if (!player) return;
  CloseSoundOutput(player);
  for (int c = 0; c < 2; ++c) {
    for (int b = 0; b < kSoundBufferCount; ++b) std::free(player->samples[c][b]);
    std::free(player->nextBlock[c]);
  }
  std::free(player->defined);
  std::free(player->values);
  std::free(player);
}

// ---- the device layer ----

void CloseIdleSoundDevices() {
  while (SoundDeviceSlot* slot = gIdleDevices) {
    gIdleDevices = slot->nextIdle;
    FreeSlot(slot);
  }
}

int IdleSoundDeviceCount() {
  int count = 0;
  for (SoundDeviceSlot* slot = gIdleDevices; slot; slot = slot->nextIdle) ++count;
  return count;
}

ResultCode OpenSoundOutput(SoundPlayer* player) {
  // Registers the listener once, however many players are opened, so shutdown closes the idle
  // devices.
  if (!IsShutdownListener(&gCloseIdleDevices)) {
    gCloseIdleDevices.callback = [](void*, int) { CloseIdleSoundDevices(); };
    AddShutdownListener(&gCloseIdleDevices);
  }
  auto* output = new (std::nothrow) SoundOutput{};
  if (!output) return kResultOutOfMemory;
  player->output = output;
  SoundDeviceSlot* slot = gIdleDevices;
  if (slot) {
    gIdleDevices = slot->nextIdle;
    slot->nextIdle = nullptr;
    slot->device->Reset();
  } else {
    SoundDevice* device = SoundDevices().NewSoundDevice();
    if (!device) {
      // The output's slot is still null on this and the other failure paths, so CloseSoundOutput
      // frees just the output and no unopened device reaches the idle list.
      CloseSoundOutput(player);
      return kResultSoundFailed;
    }
    slot = new (std::nothrow) SoundDeviceSlot{};
    if (!slot) {
      delete device;
      CloseSoundOutput(player);
      return kResultOutOfMemory;
    }
    slot->device = device;
    const ResultCode opened = device->Open();
    if (opened != kResultOk) {
      delete device;
      delete slot;
      CloseSoundOutput(player);
      return opened;
    }
  }
  output->slot = slot;
  slot->device->Attach(output, BufferDone);
  return kResultOk;
}

void QueueSoundBuffer(int b, SoundPlayer* player) {
  SoundOutput* output = player->output;
  if (!output || !output->slot) return;
  // Set before Write, since the done notice may come before Write returns; setting it afterwards
  // could overwrite that notice and leave the buffer busy for good. A refused Write brings no
  // notice, so the flag is cleared by hand.
  SetBufferBusy(output, b, 1);
  int16_t* frames = output->slot->frames[b];
  const int16_t* left = player->samples[0][b];
  // A single function is heard on both sides: frame i takes the same sample at 2i and 2i + 1.
  const int16_t* right = player->channelCount == 2 ? player->samples[1][b] : left;
  for (int32_t i = 0; i < kSoundBlockSamples; ++i) {
    frames[2 * i] = left[i];
    frames[2 * i + 1] = right[i];
  }
  if (!output->slot->device->Write(b, frames, kSoundBlockSamples)) SetBufferBusy(output, b, 0);
}

void CloseSoundOutput(SoundPlayer* player) {
  SoundOutput* output = player->output;
  if (!output) return;
  if (SoundDeviceSlot* slot = output->slot) {
    slot->device->Reset();
    // No notice may reach the output once it is gone: the device forgets it (waiting for a notice in
    // progress) before the output is freed; a later notice finds no client.
    slot->device->Detach();
    slot->nextIdle = gIdleDevices;
    gIdleDevices = slot;
  }
  delete output;
  player->output = nullptr;
}

// ---- audibility ----

bool MeasureFunctionSignal(GObj* function, FunctionSignal* signal) {
  *signal = {};
  if (!function) return false;
  constexpr int32_t kBlock = 2205;
  constexpr int kBlocks = 200;
  auto* values = static_cast<double*>(EngineAlloc(kBlock * sizeof(double), 0));
  auto* defined = static_cast<int32_t*>(EngineAlloc(kBlock * sizeof(int32_t), 0));
  if (!values || !defined) {
    std::free(values);
    std::free(defined);
    return false;
  }
  int program = 0;
  CompiledExpression* compiled = GetCompiledExpression(function, &program);
  bool anyDefined = false;
  int64_t turns = 0;
  int direction = 0;
  double previous = 0;
  bool started = false;
  double largest = 0, smallest = HUGE_VAL;
  EvaluationStack stack;  // the blocks share one working stack
  for (int block = 0; block < kBlocks; ++block) {
    if (compiled) {
      const double inputs[2] = {block * kBlock * kSoundSampleStep, kSoundSampleStep};
      EvaluateExpression(compiled, kBlock, inputs, 1, values, defined, &stack);
    } else {
      std::fill(defined, defined + kBlock, 0);
    }
    int32_t blockTurns = 0;
    for (int32_t i = 0; i < kBlock; ++i) {
      // Undefined samples count as 0 for the turning points, as they would be played, but stay out
      // of largest and smallest.
      const double v = defined[i] ? values[i] : 0.0;
      if (defined[i]) {
        anyDefined = true;
        largest = std::max(largest, std::fabs(v));
        smallest = std::min(smallest, std::fabs(v));
      }
      if (started) {
        const double change = v - previous;
        const int now = change > 0 ? 1 : change < 0 ? -1 : 0;
        // Level stretches keep the last direction, so 0, 1, 1, 0 is one turning point. Direction
        // and previous value carry over between blocks, so a turn at a block's edge is counted in
        // the later block.
        if (now != 0) {
          if (direction != 0 && now != direction) ++blockTurns;
          direction = now;
        }
      }
      previous = v;
      started = true;
    }
    turns += blockTurns;
    signal->mostTurningPointsInBlock = std::max(signal->mostTurningPointsInBlock, blockTurns);
  }
  ReleaseCompiledExpression(compiled);
  std::free(values);
  std::free(defined);
  signal->halfTurningPoints = static_cast<int32_t>(turns / 2);
  signal->largest = largest;
  signal->smallest = anyDefined ? smallest : 0;
  return anyDefined;
}

ResultCode AssessFunctionAudibility(GObj* function) {
  FunctionSignal signal{};
  if (!MeasureFunctionSignal(function, &signal)) return kResultOk;
  // Loudness is tested first, so a constant 0 is reported as too quiet and a constant 0.5 as flat.
  if (signal.largest < 0.05) return kResultSoundTooQuiet;
  if (signal.halfTurningPoints < 3) return kResultSoundFlat;
  // A wave turns twice per period, so n turns in 0.1 s mean 5n Hz. Four turns give 20 and are too
  // slow; five give 25 and pass.
  if (5 * signal.mostTurningPointsInBlock < 25) return kResultSoundTooSlow;
  // Holds when every defined sample lies beyond 1 in magnitude and the magnitudes differ, so
  // clamping flattens the shape.
  if (signal.smallest > 1 && signal.largest > signal.smallest) return kResultSoundClipped;
  return kResultOk;
}

bool ConfirmSoundFunction(GObj* function) {
  Sketch* sketch = CurrentSketch();
  if (sketch && sketch->preferences.angleUnit != 0 && !gRadiansDeclined && UsesTrigonometricFunctions(function)) {
    RenderServices().FlushSketchViews(1);
    if (AskAlert(kResultOfferRadians, 0, 0)) {
      sketch->preferences.angleUnit = 0;
      // Recomputed before the audibility check below, which then measures the function in radians.
      // For example, sin(1000x) is about 2.8 Hz in degrees but about 159 Hz in radians.
      RecomputeAllObjects(0);
    } else {
      gRadiansDeclined = true;
    }
  }
  const ResultCode audibility = AssessFunctionAudibility(function);
  switch (audibility) {
    case kResultSoundFlat:
    case kResultSoundTooSlow:
    case kResultSoundTooQuiet:
      return AskAlert(audibility, 0, 0) != 0;
    case kResultSoundClipped:
      ShowAlert(audibility, 0);
      return true;
    default:
      return true;
  }
}

bool SoundRadiansDeclined() { return gRadiansDeclined; }
void SetSoundRadiansDeclined(bool declined) { gRadiansDeclined = declined; }
