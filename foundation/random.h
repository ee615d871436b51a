#pragma once

#include "foundation/types.h"

// Park-Miller minimal-standard generator: x' = 16807·x mod (2³¹ − 1). The
// stored state is the true value XOR 0x075BD924, on every load and store.
//
// The library keeps one global generator (stored value 123456789 at start,
// never reseeded, main thread only): a run's global sequence depends only on
// the order of the calls. It serves the game's random decisions, the noise
// tables and the script function random.

// One step: the new true value over 2³¹ − 1, in [0, 1).
float RandomFloat();
// _a + r·(_b − _a); _a without a step unless _a < _b.
float RandomFloat(float _a, float _b);
// _a + round(r·(_b − _a)) in [_a, _b] (both ends half as often as an inner
// value); _a without a step unless _a < _b.
int RandomInt(int _a, int _b);
uint RandomUInt(uint _a, uint _b);
// Puts the global generator where random_c(_seed) starts, so that a test
// can repeat a sequence of the game's random decisions. The game itself
// never calls it.
void SetRandomSeed(int _seed);

// An object's own sequence, for repeatable series (a forest seeds its own).
class random_c
{
public:
  // Seeded from the global generator.
  random_c();
  // The first true value is (_seed AND 0x7FFFFFFF) XOR 0x075BD924.
  explicit random_c(int _seed);

  float GetFloat();
  float operator()() { return GetFloat(); }
  float GetFloat(float _a, float _b);
  int GetInt(int _a, int _b);
  uint GetUInt(uint _a, uint _b);

private:
  uint32 state;
};
