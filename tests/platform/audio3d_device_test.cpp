/*
 * Checks the 3D sound device by rendering its mix into memory and measuring how loud each output
 * channel is. The fixture opens a loopback device, fills voices with a generated tone through Lock
 * and Unlock, and pulls frames with Render. In these tests sound time moves on through those
 * Render calls, so the number of frames asked for decides where a voice stands. Positional
 * settings also need a Commit before they can be heard. Where the library has no loopback output,
 * the fixture's tests are skipped.
 */
#include "platform/audio3d/audio3d_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int output_rate = 48000;

// A steady 16-bit tone, loud enough that levels stand well above rounding.
std::vector<uint8> Tone(int _channels, int _frames, double _amplitude = 0.5) {
  // Frames are interleaved, two bytes a sample. A buffer of 4800 frames holds exactly 44 periods
  // of 440 Hz, so looped buffers and neighbouring ring segments join without a jump.
  std::vector<uint8> bytes(size_t(_frames) * _channels * 2);
  for (int f = 0; f < _frames; ++f) {
    const int16 v = int16(std::lround(_amplitude * 32767.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * f / 48000.0)));
    for (int c = 0; c < _channels; ++c) std::memcpy(&bytes[(size_t(f) * _channels + c) * 2], &v, 2);
  }
  return bytes;
}

struct levels_t {
  double left = 0.0, right = 0.0;
};

class Audio3dDevice : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, so the tests use device without a null
    // check.
    device = audio3d_device_c::OpenLoopback(output_rate);
    if (device == nullptr) GTEST_SKIP() << "the sound library offers no loopback output";
  }

  // The mixer glides to new gains over a few hundred samples: levels are
  // measured after that.
  levels_t Settled(int _frames) {
    // These 960 frames are thrown away, but they still advance the voices: a call moves playback
    // by 960 + _frames.
    Render(960);
    return Render(_frames);
  }

  // Root-mean-square level of each output channel over _frames.
  levels_t Render(int _frames) {
    std::vector<int16> samples(size_t(_frames) * 2);
    EXPECT_EQ(device->Render(samples.data(), _frames), audio3d_ok);
    double left = 0.0, right = 0.0;
    for (int f = 0; f < _frames; ++f) {
      left += double(samples[f * 2]) * samples[f * 2];
      right += double(samples[f * 2 + 1]) * samples[f * 2 + 1];
    }
    // Levels are fractions of full scale. The default tone of amplitude 0.5 gives about 0.5 /
    // sqrt(2) = 0.354 at full gain, which the thresholds in the tests are set against.
    return {std::sqrt(left / _frames) / 32768.0, std::sqrt(right / _frames) / 32768.0};
  }

  std::unique_ptr<audio3d_voice_c> Voice(const std::vector<uint8>& _pcm, int _channels, bool _positional) {
    auto voice = device->CreateVoice({_channels, output_rate, 16}, uint32(_pcm.size()), _positional);
    // The ASSERT macros need a function returning void, so a failure is recorded here and null is
    // returned by hand.
    EXPECT_NE(voice, nullptr);
    if (voice == nullptr) return nullptr;
    Write(*voice, 0, _pcm);
    return voice;
  }

  static void Write(audio3d_voice_c& _voice, uint32 _offset, const std::vector<uint8>& _pcm) {
    uint32 result = ~0u;
    uint8* part = _voice.Lock(_offset, uint32(_pcm.size()), &result);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(result, audio3d_ok);
    std::memcpy(part, _pcm.data(), _pcm.size());
    ASSERT_EQ(_voice.Unlock(_offset, uint32(_pcm.size())), audio3d_ok);
  }

  // Voices are locals of the test bodies and so are destroyed before the device that made them.
  std::unique_ptr<audio3d_device_c> device;
};

TEST_F(Audio3dDevice, PlaysStopsAndResumesAWholeSound) {
  auto voice = Voice(Tone(1, output_rate), 1, false);
  EXPECT_LT(Render(4800).left, 0.001);  // nothing before Play
  ASSERT_EQ(voice->Play(false), audio3d_ok);
  EXPECT_TRUE(voice->IsPlaying());
  const levels_t playing = Render(4800);
  EXPECT_GT(playing.left, 0.1);
  EXPECT_NEAR(playing.left, playing.right, 0.01);

  ASSERT_EQ(voice->Stop(), audio3d_ok);
  EXPECT_FALSE(voice->IsPlaying());
  uint32 paused_at = 0;
  ASSERT_EQ(voice->GetPlayPosition(&paused_at), audio3d_ok);
  // Positions count bytes: 4800 mono frames of 16 bits are 9600. Rendering while stopped must not
  // move this position, which the comparison after the second Play shows.
  EXPECT_GE(paused_at, 4800u * 2);
  EXPECT_LT(Render(4800).left, 0.001);
  ASSERT_EQ(voice->Play(false), audio3d_ok);
  uint32 resumed_at = 0;
  ASSERT_EQ(voice->GetPlayPosition(&resumed_at), audio3d_ok);
  EXPECT_EQ(resumed_at, paused_at);  // Play continues where Stop left

  // At least 4800 of the 48000 frames have been played, so another 48000 pass the end.
  Render(output_rate);  // past the end of a sound played once
  EXPECT_FALSE(voice->IsPlaying());
}

TEST_F(Audio3dDevice, GainAndPanSetChannelLevels) {
  auto voice = Voice(Tone(1, output_rate), 1, false);
  ASSERT_EQ(voice->Play(true), audio3d_ok);
  const levels_t full = Render(4800);

  ASSERT_EQ(voice->SetGain(0.5f), audio3d_ok);
  const levels_t half = Settled(4800);
  EXPECT_NEAR(half.left / full.left, 0.5, 0.05);

  // Gain goes back to 1 first, so that the pan gains alone set the levels that follow.
  ASSERT_EQ(voice->SetGain(1.0f), audio3d_ok);
  ASSERT_EQ(voice->SetPanGains(1.0f, 0.1f), audio3d_ok);
  const levels_t left = Settled(4800);
  // Gains of 1.0 and 0.1 differ tenfold; asking for a factor of 3 leaves room for the mixer's own
  // rounding and spread.
  EXPECT_GT(left.left, 3.0 * left.right);
  ASSERT_EQ(voice->SetPanGains(0.1f, 1.0f), audio3d_ok);
  const levels_t right = Settled(4800);
  EXPECT_GT(right.right, 3.0 * right.left);

  EXPECT_EQ(voice->SetGain(1.5f), audio3d_invalid);
  EXPECT_EQ(voice->SetPanGains(-1.0f, 1.0f), audio3d_invalid);
}

TEST_F(Audio3dDevice, FrequencyChangesThePlaybackRate) {
  auto voice = Voice(Tone(1, output_rate / 2), 1, false);
  ASSERT_EQ(voice->SetFrequency(output_rate * 2), audio3d_ok);
  ASSERT_EQ(voice->Play(false), audio3d_ok);
  // 24000 source frames read at 96000 a second last 12000 output frames; the 480 more are a margin
  // for the end to be noticed.
  Render(output_rate / 4 + 480);  // half a second of sound at twice the rate
  EXPECT_FALSE(voice->IsPlaying());
  // Zero is no error but goes back to the rate of the voice's own format.
  EXPECT_EQ(voice->SetFrequency(0), audio3d_ok);
  EXPECT_EQ(voice->GetFrequency(), uint32(output_rate));
  EXPECT_EQ(voice->SetFrequency(50), audio3d_invalid);
}

TEST_F(Audio3dDevice, PositionalSettingsWaitForTheCommit) {
  auto voice = Voice(Tone(1, output_rate), 1, true);
  ASSERT_EQ(voice->SetDistances(1.0f, 1000.0f, false), audio3d_ok);
  ASSERT_EQ(device->Commit(), audio3d_ok);
  ASSERT_EQ(voice->Play(true), audio3d_ok);
  const levels_t near = Render(4800);

  ASSERT_EQ(voice->SetPosition({0.0f, 0.0f, 10.0f}), audio3d_ok);
  EXPECT_NEAR(Render(4800).left, near.left, 0.01 * near.left + 0.001);  // not yet
  // The getter reports the committed position, not the one waiting.
  EXPECT_EQ(voice->GetPosition(), audio3d_vector_t{});
  ASSERT_EQ(device->Commit(), audio3d_ok);
  Render(480);  // the mixer fades to new gains over a few samples
  const levels_t far = Render(4800);
  // Both channels are summed so that a shift between left and right does not count as a change of
  // loudness. At distance 10 with a minimum distance of 1 the level falls to 1 / 10.
  EXPECT_NEAR((far.left + far.right) / (near.left + near.right), 0.1, 0.03);  // 1 / distance

  // The listener walks up to the voice: full level again, at the commit.
  ASSERT_EQ(device->SetListenerPosition({0.0f, 0.0f, 10.0f}), audio3d_ok);
  // The listener has moved but nothing is committed, so the level must still be that of distance
  // 10.
  EXPECT_NEAR(Settled(4800).left, far.left, 0.01 + 0.1 * far.left);
  ASSERT_EQ(device->Commit(), audio3d_ok);
  const levels_t beside = Settled(4800);
  EXPECT_NEAR((beside.left + beside.right) / (near.left + near.right), 1.0, 0.1);
}

TEST_F(Audio3dDevice, AVoiceBeyondItsMaximumDistanceIsMutedWhenAsked) {
  auto voice = Voice(Tone(1, output_rate), 1, true);
  ASSERT_EQ(voice->SetDistances(1.0f, 5.0f, true), audio3d_ok);
  ASSERT_EQ(voice->SetPosition({4.0f, 0.0f, 0.0f}), audio3d_ok);
  ASSERT_EQ(device->Commit(), audio3d_ok);
  ASSERT_EQ(voice->Play(true), audio3d_ok);
  // Facing +z with +y up, +x lies to the right (the program's axes).
  const levels_t side = Settled(4800);
  EXPECT_GT(side.right, 0.01);
  EXPECT_GT(side.right, 2.0 * side.left);
  // 6 is past the maximum of 5. Without muting, 1 / 6 of the level would remain, far above the
  // limit checked below.
  ASSERT_EQ(voice->SetPosition({6.0f, 0.0f, 0.0f}), audio3d_ok);
  ASSERT_EQ(device->Commit(), audio3d_ok);
  const levels_t muted = Settled(4800);
  EXPECT_LT(muted.left + muted.right, 0.001);
}

TEST_F(Audio3dDevice, DuplicatesShareTheirMemory) {
  const std::vector<uint8> tone = Tone(1, 4800);
  auto first = Voice(tone, 1, false);
  auto second = device->DuplicateVoice(*first);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->SharesMemoryWith(*first));
  ASSERT_EQ(second->Play(true), audio3d_ok);
  EXPECT_GT(Render(2400).left, 0.1);  // the duplicate plays what the first holds

  // Rewriting the shared memory with other bytes reaches both.
  Write(*first, 0, std::vector<uint8>(tone.size(), 0));
  ASSERT_EQ(second->Play(true), audio3d_ok);
  EXPECT_LT(Render(2400).left, 0.001);
  EXPECT_EQ(second->SetNotifications({0}), audio3d_invalid);  // shared memory cannot become a ring
}

TEST_F(Audio3dDevice, ARingPlaysWrittenSegmentsInOrderAndReportsEachOnce) {
  // Each Render(4800) below plays exactly one segment of 9600 bytes.
  constexpr uint32 segment = 4800 * 2;  // a tenth of a second of mono
  auto voice = device->CreateVoice({1, output_rate, 16}, 3 * segment, false);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->SetNotifications({segment, 0, 2 * segment}), audio3d_invalid);  // out of order
  // Entry i is the offset where segment i ends, so the last one wraps to 0. Indices passed to
  // TakeNotification follow this order.
  ASSERT_EQ(voice->SetNotifications({segment, 2 * segment, 0}), audio3d_ok);
  const std::vector<uint8> tone = Tone(1, 4800);
  Write(*voice, 0, tone);
  Write(*voice, segment, tone);
  ASSERT_EQ(voice->Play(true), audio3d_ok);

  EXPECT_GT(Render(4800).left, 0.1);
  EXPECT_TRUE(voice->TakeNotification(0));
  EXPECT_FALSE(voice->TakeNotification(0));  // asking clears it
  EXPECT_FALSE(voice->TakeNotification(1));
  EXPECT_GT(Render(4800).left, 0.1);
  EXPECT_TRUE(voice->TakeNotification(1));
  // Segment 2 was never written: the ring has run dry and stays silent ...
  EXPECT_LT(Render(4800).left, 0.001);
  EXPECT_FALSE(voice->TakeNotification(2));
  // Running dry is not stopping: the voice still counts as playing, which lets it go on without a
  // new Play.
  EXPECT_TRUE(voice->IsPlaying());
  // ... until it is written, then it plays on by itself.
  Write(*voice, 2 * segment, tone);
  EXPECT_GT(Render(4800).left, 0.1);
  EXPECT_TRUE(voice->TakeNotification(2));

  ASSERT_EQ(voice->Stop(), audio3d_ok);
  EXPECT_FALSE(voice->IsPlaying());
  // An index beyond the three notifications answers false.
  EXPECT_FALSE(voice->TakeNotification(7));
}

TEST_F(Audio3dDevice, ALostVoiceRefusesLockAndPlayUntilRestored) {
  auto voice = Voice(Tone(1, 480), 1, false);
  voice->Lose();
  // Preset to success, so the check below passes only if the refused Lock writes its own result.
  uint32 result = audio3d_ok;
  EXPECT_EQ(voice->Lock(0, 2, &result), nullptr);
  EXPECT_EQ(result, audio3d_lost);
  EXPECT_EQ(voice->Play(false), audio3d_lost);
  ASSERT_EQ(voice->Restore(), audio3d_ok);
  EXPECT_EQ(voice->Play(false), audio3d_ok);
}

TEST_F(Audio3dDevice, RefusesRangesAndFormatsItCannotHold) {
  EXPECT_EQ(device->CreateVoice({3, output_rate, 16}, 100, false), nullptr);
  EXPECT_EQ(device->CreateVoice({1, output_rate, 24}, 100, false), nullptr);
  EXPECT_EQ(device->CreateVoice({1, output_rate, 16}, 0, false), nullptr);
  auto voice = device->CreateVoice({1, output_rate, 16}, 100, false);
  ASSERT_NE(voice, nullptr);
  uint32 result = audio3d_ok;
  EXPECT_EQ(voice->Lock(90, 20, &result), nullptr);
  EXPECT_EQ(result, audio3d_invalid);
  // In 32 bits this offset and size add up to 0x10, which would seem to fit into 100 bytes; the
  // range must be refused all the same.
  EXPECT_EQ(voice->Lock(0xFFFFFFF0u, 0x20, &result), nullptr);
  EXPECT_EQ(voice->SetPlayPosition(102), audio3d_invalid);
  EXPECT_EQ(device->SetOutputFormat({2, 44100, 12}), audio3d_invalid);
  EXPECT_EQ(device->SetOutputFormat({2, 44100, 16}), audio3d_ok);
}

// Stands outside the fixture, so it runs even where no loopback output exists.
TEST(Audio3dDeviceOpen, AnOutputThatDoesNotExistGivesNoDevice) {
  EXPECT_EQ(audio3d_device_c::Open("no such output device"), nullptr);
}

} // namespace
