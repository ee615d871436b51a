#pragma once

#include "foundation/types.h"
#include "platform/audio3d/audio3d_device.h"

#include <memory>
#include <vector>

namespace velmora_test {

// What one stretch of the loopback output sounded like: root-mean-square
// level of each channel, 1.0 for full scale.
struct output_levels_t {
  double left = 0.0, right = 0.0;
  double Sum() const { return left + right; }
};

// Mixes _frames frames of a loopback device.
output_levels_t RenderLevels(audio3d_device_c& _device, int _frames);
// The same after a short stretch that lets the mixer glide to new gains.
output_levels_t SettledLevels(audio3d_device_c& _device, int _frames);

// A steady 440 Hz 16-bit tone, interleaved.
std::vector<uint8> TonePcm(int _channels, int _sample_rate, int _frames, double _amplitude = 0.5);
// A wave file holding TonePcm.
std::vector<uint8> ToneWave(int _channels, int _sample_rate, int _frames);

} // namespace velmora_test
