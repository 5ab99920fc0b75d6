/*
 * Draws repeat exactly after the same seed, because the generator's whole memory is one 32-bit
 * word.
 */
#include "model/next_random.h"

namespace {
uint32_t gRandomState = 1;
}  // namespace

int NextRandom() {
  gRandomState = gRandomState * 1103515245u + 12345u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFF);
}

uint32_t RandomSeed() { return gRandomState; }

void SetRandomSeed(uint32_t seed) { gRandomState = seed; }
