#pragma once

#include "foundation/vector.h"

// Perlin gradient noise of one, two and three variables, about within
// [-1, 1], 0 at every lattice point and periodic with period 256 in every
// coordinate. The tables are filled at the first call from the global random
// generator, so their contents depend on how many random numbers were drawn
// before. Coordinates are meant to lie above -4096. Main thread only.
float Noise1(float _x);
float Noise2(float _x, float _y);
float Noise3(const vector3_c& _p);

// Sums over octaves: each octave doubles the frequency and halves the
// amplitude; no octaves (or fewer) give 0.
float PerlinNoise1(float _x, int _octaves);
float PerlinNoise2(const vector2_c& _p, int _octaves);
float PerlinNoise3(const vector3_c& _p, int _octaves);
