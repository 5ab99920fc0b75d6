#pragma once
// The engine's one pseudo-random generator: random points on paths, random fill colours, page ids and
// iterations all draw from the same state.
#include <cstdint>

// Advances the state (state * 1103515245 + 12345, modulo 2^32) and answers (state >> 16) & 0x7FFF.
int NextRandom();
uint32_t RandomSeed();
// The state is 1 at program start; the application seeds it with the millisecond tick count.
void SetRandomSeed(uint32_t seed);
