// A loopback output that mixes into floats keeps a mix over full scale as
// it is, where a 16-bit one clips it: the measure the tests of levels and
// peaks rely on.

#include "platform/audio3d/audio3d_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int output_rate = 48000;

// A 2-channel 16-bit square wave at _amplitude of full scale.
std::vector<uint8> Square(int _frames, double _amplitude) {
  std::vector<uint8> bytes(size_t(_frames) * 4);
  for (int f = 0; f < _frames; ++f) {
    const int16 v = int16(std::lround((f / 50 % 2 == 0 ? 1.0 : -1.0) * _amplitude * 32767.0));
    std::memcpy(&bytes[size_t(f) * 4], &v, 2);
    std::memcpy(&bytes[size_t(f) * 4 + 2], &v, 2);
  }
  return bytes;
}

// Two voices of the square at 0.75 of full scale, played together.
std::vector<std::unique_ptr<audio3d_voice_c>> PlayTwo(audio3d_device_c& _device) {
  std::vector<std::unique_ptr<audio3d_voice_c>> voices;
  const std::vector<uint8> pcm = Square(output_rate, 0.75);
  for (int i = 0; i < 2; ++i) {
    auto voice = _device.CreateVoice({2, output_rate, 16}, uint32(pcm.size()), false);
    EXPECT_NE(voice, nullptr);
    if (voice == nullptr) return voices;
    uint32 result = 0;
    uint8* bytes = voice->Lock(0, uint32(pcm.size()), &result);
    EXPECT_NE(bytes, nullptr);
    if (bytes == nullptr) return voices;
    std::memcpy(bytes, pcm.data(), pcm.size());
    EXPECT_EQ(voice->Unlock(0, uint32(pcm.size())), audio3d_ok);
    EXPECT_EQ(voice->Play(true), audio3d_ok);
    voices.push_back(std::move(voice));
  }
  return voices;
}

TEST(Audio3dFloatLoopback, KeepsAMixOverFullScale) {
  auto device = audio3d_device_c::OpenLoopback(output_rate, true);
  if (device == nullptr) GTEST_SKIP() << "the sound library offers no float loopback output";
  const auto voices = PlayTwo(*device);
  std::vector<float> samples(4800 * 2);
  ASSERT_EQ(device->Render(samples.data(), 4800), audio3d_ok);
  float peak = 0.0f;
  for (float sample : samples) peak = std::max(peak, std::fabs(sample));
  EXPECT_NEAR(peak, 1.5f, 0.05f);
  // Samples go out in the type the output was opened for.
  std::vector<int16> shorts(4800 * 2);
  EXPECT_EQ(device->Render(shorts.data(), 4800), audio3d_invalid);
}

// The game's outputs limit the same mix: it stays within full scale, and
// loud, from its first frame on.
TEST(Audio3dFloatLoopback, ALimitedOutputKeepsTheMixWithinFullScale) {
  auto device = audio3d_device_c::OpenLoopback(output_rate, true, audio3d_peaks_limited);
  if (device == nullptr) GTEST_SKIP() << "the sound library offers no float loopback output";
  const auto voices = PlayTwo(*device);
  std::vector<float> samples(output_rate / 2 * 2);
  ASSERT_EQ(device->Render(samples.data(), output_rate / 2), audio3d_ok);
  float peak = 0.0f;
  for (float sample : samples) peak = std::max(peak, std::fabs(sample));
  EXPECT_LE(peak, 1.0f);
  EXPECT_GT(peak, 0.8f);
}

TEST(Audio3dFloatLoopback, A16BitOutputClipsTheSameMix) {
  auto device = audio3d_device_c::OpenLoopback(output_rate);
  if (device == nullptr) GTEST_SKIP() << "the sound library offers no loopback output";
  const auto voices = PlayTwo(*device);
  std::vector<int16> samples(4800 * 2);
  ASSERT_EQ(device->Render(samples.data(), 4800), audio3d_ok);
  int peak = 0;
  for (int16 sample : samples) peak = std::max(peak, std::abs(int(sample)));
  EXPECT_GE(peak, 32767);
  std::vector<float> floats(4800 * 2);
  EXPECT_EQ(device->Render(floats.data(), 4800), audio3d_invalid);
}

} // namespace
