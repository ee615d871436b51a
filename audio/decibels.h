#pragma once

// Volumes travel through the audio library as decibels: 0 is the level as
// recorded, -100 is taken as silence.

// 10^(dB / 20) as a linear gain.
float DecibelsToLinear(float _decibels);

// 20 log10(x); gains at or below 0.00001 (and anything not positive) give -100.
float LinearToDecibels(float _x);
