/*
 * Turns the output of a loopback device into numbers a test can compare, and makes the tones that
 * are played into it. The levels are root-mean-square values of interleaved 16-bit stereo, so a
 * centred tone of amplitude 0.5 played at full gain would give about 0.35.
 */
#include "loopback_output.h"

#include "wave_builder.h"

#include "audio/sound_source.h"
#include "platform/stream_thread.h"

#include <cmath>
#include <cstring>

namespace velmora_test {

output_levels_t RenderLevels(audio3d_device_c& _device, int _frames) {
  std::vector<int16> samples(size_t(_frames) * 2);
  // A failed render counts as silence: both levels stay 0.
  if (_device.Render(samples.data(), _frames) != audio3d_ok) return {};
  double left = 0.0, right = 0.0;
  for (int f = 0; f < _frames; ++f) {
    left += double(samples[f * 2]) * samples[f * 2];
    right += double(samples[f * 2 + 1]) * samples[f * 2 + 1];
  }
  return {std::sqrt(left / _frames) / 32768.0, std::sqrt(right / _frames) / 32768.0};
}

output_levels_t SettledLevels(audio3d_device_c& _device, int _frames) {
  // Rendered and thrown away: 960 frames are 20 ms at 48000 Hz. They still advance whatever is
  // playing.
  RenderLevels(_device, 960);
  return RenderLevels(_device, _frames);
}

int PlayThrough(sound_source_c& _stream, audio3d_device_c& _device, manual_pacer_c& _pacer, int _frames,
                bool* _heard) {
  *_heard = false;
  int rounds = 0;
  // The limit keeps a stream that never ends from hanging the test.
  for (; rounds < 1000 && _stream.IsPlaying(); ++rounds) {
    *_heard |= RenderLevels(_device, _frames).Sum() > 0.001;
    if (!_pacer.Step()) return -1;
  }
  return rounds;
}

std::vector<uint8> TonePcm(int _channels, int _sample_rate, int _frames, double _amplitude) {
  std::vector<uint8> bytes(size_t(_frames) * _channels * 2);
  for (int f = 0; f < _frames; ++f) {
    const double phase = 2.0 * 3.14159265358979 * 440.0 * f / _sample_rate;
    // At the default amplitude of 0.5 the peak is about 16383.
    const int16 v = int16(std::lround(_amplitude * 32767.0 * std::sin(phase)));
    for (int c = 0; c < _channels; ++c) std::memcpy(&bytes[(size_t(f) * _channels + c) * 2], &v, 2);
  }
  return bytes;
}

std::vector<uint8> ToneWave(int _channels, int _sample_rate, int _frames) {
  return MakeRiffFile({FormatChunk(_channels, _sample_rate, 16), {"data", TonePcm(_channels, _sample_rate, _frames), {}}});
}

} // namespace velmora_test
