#pragma once
// The audio system's output lives in a module of its own, beside the program, which the program loads when it
// first opens a sound device: the program starts without the audio libraries. The module's one entry point
// gives this table.
#include <cstdint>

struct AudioOutputModule {
  // Opens the default output for interleaved 16-bit frames of channels at rate: a stream, or null when there
  // is no output or it does not take that format. done(client, index) is called, from any thread, once the
  // output has taken all the bytes of buffer index. Between buffers the output is fed silence.
  void* (*open)(int32_t rate, int32_t channels, void (*done)(void* client, int index), void* client);
  // Queues bytes as buffer index (0 or 1).
  void (*write)(void* stream, int index, const char* bytes, int64_t size);
  // Drops the queued buffers: their indexes go to dropped[0] and dropped[1], -1 for none.
  void (*reset)(void* stream, int dropped[2]);
  // Stops the output and frees the stream.
  void (*close)(void* stream);
};

// The module's entry point and file's base name.
extern "C" const AudioOutputModule* VmrAudioOutputModule();
constexpr char kAudioOutputModuleEntry[] = "VmrAudioOutputModule";
constexpr char kAudioOutputModuleName[] = "vmr_audio_output";
