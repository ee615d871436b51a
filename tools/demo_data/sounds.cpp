/*
 * Computes the game's sound effects from formulas and writes them as WAV files into the data
 * folder's sounds directory, which must already exist. Synthesise calls an effect's function once
 * per sample, in time order, and SaveWave packs the results as 16-bit samples. Some effects keep a
 * running phase or a noise filter between calls, so they depend on that order.
 */
#include "tools/demo_data/demo_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "foundation/random.h"

namespace demo {

namespace {

constexpr int sample_rate = 22050;

// A mono 16-bit PCM wave file of the samples (-1..1).
void SaveWave(const std::string& _path, const std::vector<float>& _samples)
{
  const auto u32 = [](std::string& _out, uint32_t _value) {
    for (int i = 0; i < 4; ++i) _out += static_cast<char>(_value >> (8 * i));
  };
  const auto u16 = [](std::string& _out, uint16_t _value) {
    _out += static_cast<char>(_value);
    _out += static_cast<char>(_value >> 8);
  };
  std::string data;
  for (float sample : _samples) {
    // Clamping first keeps the cast in range: the loudest sample gives ±32000, so effects that
    // overshoot flatten at their peaks and do not wrap round.
    const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32000.0f));
    u16(data, static_cast<uint16_t>(value));
  }
  std::string file = "RIFF";
  // The RIFF size leaves out the file's first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
  // for the data chunk's head make 36. The laser's 5512 samples take 11024 bytes, so 11060 goes
  // here.
  u32(file, static_cast<uint32_t>(36 + data.size()));
  file += "WAVEfmt ";
  u32(file, 16);
  u16(file, 1);
  u16(file, 1);
  u32(file, sample_rate);
  u32(file, sample_rate * 2);
  u16(file, 2);
  u16(file, 16);
  file += "data";
  u32(file, static_cast<uint32_t>(data.size()));
  file += data;
  std::ofstream out(_path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  if (!out) throw std::runtime_error("cannot write " + _path);
}

std::vector<float> Synthesise(float _seconds, const std::function<float(float, float)>& _sample)
{
  const int count = static_cast<int>(_seconds * sample_rate);
  std::vector<float> samples(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / sample_rate;
    samples[static_cast<size_t>(i)] = _sample(t, t / _seconds);
  }
  return samples;
}

// White noise through a one-pole low pass, so explosions rumble.
class rumble_c {
public:
  explicit rumble_c(float _smoothing) : smoothing(_smoothing) {}
  float Next()
  {
    // The state moves part of the way to a fresh random value, so a small smoothing (0.08, the
    // explosion) rumbles deep and a large one (0.5, the hit) sounds sharper.
    state += (random.GetFloat() * 2.0f - 1.0f - state) * smoothing;
    return state;
  }

private:
  // The fixed seed starts each instance on the same noise, so a rerun repeats the sounds.
  random_c random{12345};
  float smoothing;
  float state = 0;
};

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

} // namespace

void MakeSounds(const std::string& _data)
{
  const std::string sounds = _data + "/sounds/";
  float phase = 0;
  SaveWave(sounds + "laser.wav", Synthesise(0.25f, [&](float, float _f) {
             // The pitch falls from 1800 towards 400 Hz; adding up the phase sample by sample
             // keeps the wave continuous meanwhile.
             phase += two_pi * (1800.0f - 1400.0f * _f) / sample_rate;
             return 0.6f * std::sin(phase) * (1.0f - _f);
           }));
  {
    rumble_c rumble(0.08f);
    SaveWave(sounds + "explosion.wav", Synthesise(1.6f, [&](float, float _f) {
               return 2.5f * rumble.Next() * std::pow(1.0f - _f, 2.0f);
             }));
  }
  {
    rumble_c rumble(0.5f);
    SaveWave(sounds + "hit.wav", Synthesise(0.2f, [&](float _t, float _f) {
               return (0.5f * rumble.Next() + 0.4f * std::sin(two_pi * 220.0f * _t)) * (1.0f - _f);
             }));
  }
  {
    rumble_c rumble(0.3f);
    SaveWave(sounds + "rocket.wav", Synthesise(0.8f, [&](float _t, float _f) {
               return (0.6f * rumble.Next() + 0.2f * std::sin(two_pi * 90.0f * _t)) * (1.0f - _f * 0.7f);
             }));
  }
  // The engine loops: whole periods of every partial fit in one second.
  SaveWave(sounds + "engine.wav", Synthesise(1.0f, [](float _t, float) {
             return 0.3f * std::sin(two_pi * 80.0f * _t) + 0.15f * std::sin(two_pi * 160.0f * _t) +
                    0.08f * std::sin(two_pi * 243.0f * _t);
           }));
  SaveWave(sounds + "click.wav", Synthesise(0.05f, [](float _t, float _f) {
             return 0.5f * std::sin(two_pi * 1200.0f * _t) * (1.0f - _f);
           }));
  SaveWave(sounds + "message.wav", Synthesise(0.3f, [](float _t, float _f) {
             // At the switch, 0.15 s in, 880 Hz has run 132 whole periods and 1320 Hz would have
             // run 198: both waves are at zero, so the change makes no jump.
             const float pitch = _f < 0.5f ? 880.0f : 1320.0f;
             return 0.4f * std::sin(two_pi * pitch * _t) * (1.0f - _f * 0.5f);
           }));
  SaveWave(sounds + "alarm.wav", Synthesise(0.6f, [](float _t, float) {
             const float pitch = std::fmod(_t, 0.3f) < 0.15f ? 700.0f : 500.0f;
             return 0.35f * (std::sin(two_pi * pitch * _t) > 0 ? 1.0f : -1.0f);
           }));
  SaveWave(sounds + "talk.wav", Synthesise(1.2f, [](float _t, float _f) {
             // A murmur: a voice-like buzz whose pitch and loudness wander.
             const float pitch = 140.0f + 30.0f * std::sin(two_pi * 3.0f * _t);
             const float syllable = 0.5f + 0.5f * std::sin(two_pi * 5.0f * _t);
             // Multiplying the two sines yields tones at one and three times the pitch.
             return 0.3f * syllable * std::sin(two_pi * pitch * _t) * std::sin(two_pi * 2.0f * pitch * _t) *
                    (1.0f - _f * 0.3f);
           }));
}

} // namespace demo
