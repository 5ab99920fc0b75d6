#pragma once
// The shut-down listener list: services that hold threads or devices (the worker pool, the sound output)
// put a record at the head of the list while they run; the engine's shut-down tells each one with a final
// event 0 and empties the list. User-interface thread only.
#include <cstdint>

// event 0: the engine stops.
using ShutdownCallback = void (*)(void* userData, int event);

// Owned by the service that adds it; it stays valid while on the list.
struct ShutdownListener {
  ShutdownCallback callback;
  void* userData;
  uint32_t flag;
  ShutdownListener* next;
};

// Adds a record at the head of the list (a record already on the list is left where it is).
void AddShutdownListener(ShutdownListener* listener);
// Takes a record off the list; a record not on it is ignored.
void RemoveShutdownListener(ShutdownListener* listener);
// Takes every record off the list, head first, and calls it with event 0 (records added meanwhile
// included).
void RunShutdownListeners();
// 1 when the record is on the list.
int IsShutdownListener(const ShutdownListener* listener);
