#include "platform/sound_outputs.h"

#include "platform/audio3d/audio3d_device.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A program that loses its display ends at once, without deleting what it
// plays through: every output it has open is closed first, the 3D devices'
// and SDL's alike, and an output opened later is its own.
TEST(SoundOutputs, EveryOpenOutputIsClosedAndLaterOnesAreNot)
{
  std::unique_ptr<audio3d_device_c> loopback = audio3d_device_c::OpenLoopback(48000);
  std::unique_ptr<audio3d_device_c> output = audio3d_device_c::OpenDefault();
  if (!loopback || !output)
    GTEST_SKIP() << "the sound library opens no output here";
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  SDL_AudioSpec wanted{};
  wanted.freq = 22050;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 512;
  const SDL_AudioDeviceID sdl_output = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  ASSERT_NE(sdl_output, 0u) << SDL_GetError();
  SDL_PauseAudioDevice(sdl_output, 0);
  ASSERT_EQ(SDL_GetAudioDeviceStatus(sdl_output), SDL_AUDIO_PLAYING);
  std::vector<int16> samples(64 * 2);
  ASSERT_EQ(loopback->Render(samples.data(), 64), audio3d_ok);

  CloseEverySoundOutput();
  EXPECT_TRUE(loopback->IsClosed());
  EXPECT_TRUE(output->IsClosed());
  EXPECT_EQ(loopback->Render(samples.data(), 64), audio3d_failed) << "a closed output mixes nothing";
  EXPECT_EQ(SDL_GetAudioDeviceStatus(sdl_output), SDL_AUDIO_STOPPED);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

  std::unique_ptr<audio3d_device_c> later = audio3d_device_c::OpenLoopback(48000);
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(later->IsClosed());
  EXPECT_EQ(later->Render(samples.data(), 64), audio3d_ok);
  // Deleting a closed device closes nothing of another.
  output.reset();
  loopback.reset();
  EXPECT_EQ(later->Render(samples.data(), 64), audio3d_ok);
  EXPECT_EQ(audio3d_device_c::CloseEvery(), 1);
  EXPECT_EQ(audio3d_device_c::CloseEvery(), 0);
}

} // namespace
