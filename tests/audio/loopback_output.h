#pragma once

#include "foundation/types.h"
#include "platform/audio3d/audio3d_device.h"

#include <memory>
#include <vector>

class manual_pacer_c;
class sound_source_c;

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

// Plays a started stream _frames at a time, letting its refill thread take
// one tick after each stretch, until the stream stops itself. The stretches
// it took (-1 when the thread missed a tick, 1000 when it never stopped);
// whether any stretch was heard goes to _heard.
int PlayThrough(sound_source_c& _stream, audio3d_device_c& _device, manual_pacer_c& _pacer, int _frames,
                bool* _heard);

// A steady 440 Hz 16-bit tone, interleaved.
std::vector<uint8> TonePcm(int _channels, int _sample_rate, int _frames, double _amplitude = 0.5);
// A wave file holding TonePcm.
std::vector<uint8> ToneWave(int _channels, int _sample_rate, int _frames);

} // namespace velmora_test
