#pragma once
// A start on a system that refuses the program threads (too many processes of the user, or too little
// memory): Qt hands work at the start to threads of its own (the display connection's reader, the session bus,
// its pool) and waits for that work; a thread it could not start never does it, and the start would wait for
// ever. Such a start ends instead, saying why (string kNoThreadText, on the error output).
#include <cstdint>

inline constexpr uint32_t kNoThreadText = 36913;

// Whether the system gives this process another thread now.
bool ThreadCanBeMade();
// Says on the error output that the program cannot start for want of a thread.
void SayNoThreadToSpare();
// From the call on, a thread that Qt could not start ends the program with that message, until
// EndThreadRefusalWatch: for the start, before any document of the user's is open.
void WatchThreadRefusals();
void EndThreadRefusalWatch();
