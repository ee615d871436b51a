/*
 * Drives the DirectSound back end against a loopback device, so that its behaviour can be measured
 * from rendered samples instead of being heard. The fixture serves wave and Ogg files from memory,
 * builds a system on the loopback and hands out static sources and streams. Time advances only
 * when a test renders frames, and a stream's refill thread moves only when the pacer is stepped,
 * which makes positions and segment counts predictable. Tests therefore combine two kinds of
 * evidence: settings read back from the buffers, and levels of the rendered output.
 */
#include "audio/device_fill.h"
#include "audio/dsound/dsound_error.h"
#include "audio/dsound/dsound_sound_system.h"
#include "audio/dsound/dsound_static_source.h"
#include "audio/dsound/dsound_streams.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "platform/audio3d/audio3d_device.h"
#include "platform/stream_thread.h"

#include "loopback_output.h"
#include "memory_files.h"
#include "support/ogg_builder.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using velmora_test::RenderLevels;
using velmora_test::SettledLevels;

constexpr int rate = 48000;

// The system is declared last and so destroyed first, while the files and the pacer it uses still
// exist. Sources held by a test body go before all of them.
class DirectSound : public ::testing::Test {
protected:
  void SetUp() override {
    // One full second at 44100 Hz: the pitch cases take this rate as their base, and the seek
    // cases take this length as their limit.
    files.Put("sound\\shot.wav", velmora_test::ToneWave(1, 44100, 44100));
    files.Put("sound\\engine.wav", velmora_test::ToneWave(1, rate, rate / 4));
    files.Put("sound\\menu.wav", velmora_test::ToneWave(2, rate, rate / 4));
    files.Put("music\\theme.ogg", velmora_test::MakeOggVorbis(2, rate, rate / 2));
    Build(control_3d, false);
  }

  // Replaces the system. The old one is destroyed first, so a test must release the sources it got
  // from it before calling this again.
  void Build(int _flags, bool _software_mixing) {
    system.reset();
    auto loopback = audio3d_device_c::OpenLoopback(rate);
    if (loopback == nullptr) GTEST_SKIP() << "the sound library offers no loopback output";
    // Taken before the move: the system owns the device from here on, and the raw pointer is good
    // until the next Build.
    device = loopback.get();
    system = std::make_unique<dsound_sound_system_c>(std::move(loopback), 2, 44100, 16, _software_mixing, _flags,
                                                     &pacer);
  }

  // An exception from the creation passes through to the caller, which the tests of refused sounds
  // rely on.
  std::unique_ptr<dsound_static_source_c> Static(const char* _path, int _flags) {
    return std::unique_ptr<dsound_static_source_c>(
        dynamic_cast<dsound_static_source_c*>(system->CreateStaticSource(_path, _flags)));
  }

  std::unique_ptr<sound_source_c> Stream(float _length, int _flags) {
    return std::unique_ptr<sound_source_c>(system->CreateOggStream("music\\theme.ogg", _length, _flags));
  }

  // Each call moves playback on by 960 + 4800 = 5760 frames. A quarter-second sound of 12000
  // frames thus lasts through two calls but not three, so tests that measure more often set the
  // loop.
  velmora_test::output_levels_t Settled(int _frames = 4800) { return SettledLevels(*device, _frames); }

  velmora_test::wave_files_c files;
  manual_pacer_c pacer;
  audio3d_device_c* device = nullptr;
  std::unique_ptr<dsound_sound_system_c> system;
};

TEST(DirectSoundDevice, NoDeviceOrAnUnplayableFormatIsTheBackEndsError) {
  EXPECT_THROW(dsound_sound_system_c(std::unique_ptr<audio3d_device_c>(), 2, 44100, 16, false, control_3d), dsound_error_c);
  auto loopback = audio3d_device_c::OpenLoopback(rate);
  if (loopback == nullptr) GTEST_SKIP() << "the sound library offers no loopback output";
  // 12 bits per sample is the one difference from the format the fixture opens successfully, so
  // the refusal must come from the format.
  EXPECT_THROW(dsound_sound_system_c(std::move(loopback), 2, 44100, 12, false, control_3d), dsound_error_c);
  EXPECT_STREQ(dsound_error_c().what(), "Unknown exception");
}

TEST_F(DirectSound, AStaticSourcePlaysStopsAndContinues) {
  auto source = Static("sound\\engine.wav", volume_control);
  EXPECT_LT(Settled().Sum(), 0.001);
  ASSERT_TRUE(source->Play());
  EXPECT_TRUE(source->IsPlaying());
  const auto playing = Settled();
  EXPECT_GT(playing.left, 0.1);
  EXPECT_NEAR(playing.left, playing.right, 0.01);
  ASSERT_TRUE(source->Stop());
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_LT(Settled().Sum(), 0.001);
  ASSERT_TRUE(source->Play());  // the rest of the quarter second
  // 5760 of the 12000 frames were rendered before the stop, so another 12000 are more than enough
  // to run out the rest.
  RenderLevels(*device, rate / 4);
  EXPECT_FALSE(source->IsPlaying());
}

TEST_F(DirectSound, VolumeAndPanSetTheOutputLevels) {
  auto source = Static("sound\\engine.wav", volume_control | pan_control);
  // Four measurements take 23040 frames, more than the sound holds, so it has to loop.
  ASSERT_TRUE(source->SetLoop(true));
  ASSERT_TRUE(source->Play());
  const auto full = Settled();
  ASSERT_TRUE(source->SetVolume(-20.0f));
  // -20 dB is a gain of 10^(-20 / 20) = 0.1.
  EXPECT_NEAR(Settled().left / full.left, 0.1, 0.02);
  // Back to full volume, so that the pan is judged by itself.
  ASSERT_TRUE(source->SetVolume(0.0f));
  ASSERT_TRUE(source->SetPan(-30.0f));
  const auto left = Settled();
  EXPECT_GT(left.left, 3.0 * left.right);
  ASSERT_TRUE(source->SetPan(30.0f));
  const auto right = Settled();
  EXPECT_GT(right.right, 3.0 * right.left);
}

TEST_F(DirectSound, SettingsAreConvertedAndClampedAsTheBufferTakesThem) {
  auto source = Static("sound\\shot.wav", pitch_control | volume_control | pan_control);
  struct pitch_case_t {
    float factor;
    uint32 frequency;
  };
  // The factor multiplies the sound's own 44100 Hz and the product is held within 100 to 200000: 3
  // gives 132300, 10 would give 441000 and 0.001 would give 44.1. The last case returns to 44100,
  // which shows that factors do not build up on each other.
  for (const pitch_case_t& c : {pitch_case_t{3.0f, 132300}, {10.0f, 200000}, {0.001f, 100}, {1.0f, 44100}}) {
    ASSERT_TRUE(source->SetPitch(c.factor)) << c.factor;
    EXPECT_EQ(source->GetBuffer()->GetFrequency(), c.frequency) << c.factor;
  }
  struct level_case_t {
    float decibels;
    int volume, pan;
  };
  // Decibels become hundredths. Volume is held within -10000 to 0 and pan within -10000 to 10000,
  // so 3 dB ends as volume 0 but pan 300.
  for (const level_case_t& c : {level_case_t{-150.0f, -10000, -10000}, {3.0f, 0, 300}, {-50.0f, -5000, -5000},
                                {150.0f, 0, 10000}}) {
    ASSERT_TRUE(source->SetVolume(c.decibels));
    ASSERT_TRUE(source->SetPan(c.decibels));
    EXPECT_EQ(source->GetVolumeSetting(), c.volume) << c.decibels;
    EXPECT_EQ(source->GetPanSetting(), c.pan) << c.decibels;
  }
}

TEST_F(DirectSound, SettingsNeedTheSourcesFlags) {
  auto plain = Static("sound\\shot.wav", 0);
  EXPECT_FALSE(plain->SetPitch(2.0f));
  EXPECT_FALSE(plain->SetVolume(-6.0f));
  EXPECT_FALSE(plain->SetPan(-6.0f));
  EXPECT_FALSE(plain->SetNominalDistance(10.0f));
  EXPECT_FALSE(plain->SetPosition(vector3_c(1.0f, 2.0f, 3.0f)));
  EXPECT_FALSE(plain->SetVelocity(vector3_c(1.0f, 2.0f, 3.0f)));
  // Seeking needs no flag, unlike the setters above.
  EXPECT_TRUE(plain->Seek(0.5f));
  EXPECT_FALSE(plain->Seek(2.0f));  // beyond the one second of sound
}

TEST_F(DirectSound, DescriptionAndPlayFlagsFollowMixingKindAndFlags) {
  auto effect = Static("sound\\engine.wav", 11);
  EXPECT_EQ(effect->GetDescriptionFlags(), 0x10000u | 0x2 | 0x20 | 0x80 | 0x10 | 0x20000 | 0x40000);
  EXPECT_EQ(effect->GetPlayPriority(), 0x80000000u);
  EXPECT_EQ(effect->GetPlayFlags(), 0x20u | 0x10);
  auto click = Static("sound\\menu.wav", volume_control);
  EXPECT_EQ(click->GetPlayFlags(), 0x20u | 0x8);
  ASSERT_TRUE(click->SetPriority(0.5f));
  // Half of 4294967295, with the fraction dropped. That is one less than the priority a source
  // starts with, so the change is visible.
  EXPECT_EQ(click->GetPlayPriority(), 2147483647u);
  ASSERT_TRUE(click->SetLoop(true));
  // Looping adds 0x1 to the play flags and leaves the others as they were.
  EXPECT_EQ(click->GetPlayFlags(), 0x20u | 0x8 | 0x1);

  auto music = Stream(0.25f, volume_control);
  auto& stream = dynamic_cast<dsound_buffer_c&>(*music);
  EXPECT_EQ(stream.GetDescriptionFlags(), 0x10000u | 0x100 | 0x80);
  // The ring is played looping although SetLoop was never called: the buffer has to wrap round
  // while its segments are being refilled.
  EXPECT_EQ(stream.GetPlayFlags(), 0x1u);
  EXPECT_FALSE(music->SetPriority(0.5f));

  // The sources must go before Build destroys the system that made them.
  music.reset();
  effect.reset();
  click.reset();
  Build(control_3d, true);
  auto software = Static("sound\\engine.wav", 11);
  // With software mixing the last term changes from 0x40000 to 0x8, the play flags fall to 0 and a
  // priority is refused.
  EXPECT_EQ(software->GetDescriptionFlags(), 0x10000u | 0x2 | 0x20 | 0x80 | 0x10 | 0x20000 | 0x8);
  EXPECT_EQ(software->GetPlayFlags(), 0u);
  EXPECT_FALSE(software->SetPriority(0.5f));
}

TEST_F(DirectSound, CutOffAndRolloffShapeTheMaximumDistanceUntilABufferExists) {
  // Held within -100 to 0 dB: -200 dB gives the gain of -100 dB, and 5 dB gives that of 0 dB.
  EXPECT_TRUE(system->SetCutOffVolume(-200.0f));
  EXPECT_FLOAT_EQ(system->GetCutOffGain(), 1e-5f);
  EXPECT_TRUE(system->SetCutOffVolume(5.0f));
  EXPECT_FLOAT_EQ(system->GetCutOffGain(), 1.0f);
  ASSERT_TRUE(system->SetCutOffVolume(-20.0f));

  struct case_t {
    float rolloff, maximum;
  };
  // The maximum is the distance at which the gain has fallen to the cut-off of 0.1: minimum * (1 +
  // (1 / 0.1 - 1) / rolloff). With a minimum of 100 this is 100 * (1 + 9) = 1000 for rolloff 1 and
  // 100 * (1 + 4.5) = 550 for rolloff 2.
  for (const case_t& c : {case_t{1.0f, 1000.0f}, {2.0f, 550.0f}}) {
    // Accepted on the second pass too, because the source of the first pass was destroyed at the
    // end of its scope and took its buffer with it.
    ASSERT_TRUE(system->SetRolloffFactor(c.rolloff));
    auto source = Static("sound\\engine.wav", 11);
    ASSERT_TRUE(source->SetNominalDistance(100.0f));
    ASSERT_TRUE(system->CommitSettings());
    EXPECT_FLOAT_EQ(source->GetBuffer()->GetMinimumDistance(), 100.0f);
    EXPECT_FLOAT_EQ(source->GetBuffer()->GetMaximumDistance(), c.maximum);
    // While a buffer exists both settings are refused, since its maximum distance was worked out
    // from them.
    EXPECT_FALSE(system->SetCutOffVolume(-40.0f));
    EXPECT_FALSE(system->SetRolloffFactor(3.0f));
  }
  EXPECT_TRUE(system->SetRolloffFactor(0.0f));  // nothing fades: no distance is out of reach
  auto source = Static("sound\\engine.wav", 11);
  ASSERT_TRUE(source->SetNominalDistance(100.0f));
  ASSERT_TRUE(system->CommitSettings());
  EXPECT_GT(source->GetBuffer()->GetMaximumDistance(), 1e30f);
}

TEST_F(DirectSound, StaticSourcesOfOneSoundShareTheirMemory) {
  auto first = Static("sound\\engine.wav", 11);
  auto second = Static("sound\\engine.wav", 11);
  // The same sound with other flags cannot share the memory of the first two.
  auto other = Static("sound\\engine.wav", volume_control);
  EXPECT_TRUE(second->GetBuffer()->SharesMemoryWith(*first->GetBuffer()));
  EXPECT_FALSE(other->GetBuffer()->SharesMemoryWith(*first->GetBuffer()));
  // Sharing memory does not reduce the count: each source has a buffer of its own.
  EXPECT_EQ(system->GetBufferCount(), 3u);

  ASSERT_TRUE(first->SetVolume(-12.0f));
  ASSERT_TRUE(first->SetPosition(vector3_c(0.0f, 0.0f, 5.0f)));
  ASSERT_TRUE(system->CommitSettings());
  std::unique_ptr<sound_source_c> clone(first->Clone());
  auto& copy = dynamic_cast<dsound_static_source_c&>(*clone);
  EXPECT_TRUE(copy.GetBuffer()->SharesMemoryWith(*first->GetBuffer()));
  // The clone takes over the settings of its original: -12 dB is -1200 hundredths.
  EXPECT_EQ(copy.GetVolumeSetting(), -1200);
  ASSERT_TRUE(system->CommitSettings());
  EXPECT_FLOAT_EQ(copy.GetBuffer()->GetPosition().z, 5.0f);
  EXPECT_FALSE(copy.IsPlaying());
  EXPECT_EQ(system->GetSources().size(), 4u);

  clone.reset();
  first.reset();
  second.reset();
  other.reset();
  EXPECT_EQ(system->GetBufferCount(), 0u);
}

TEST_F(DirectSound, ListenerSettingsWaitForTheCommit) {
  auto source = Static("sound\\engine.wav", 11);
  ASSERT_TRUE(source->SetLoop(true));
  ASSERT_TRUE(source->SetNominalDistance(1.0f));
  // At the listener's own place the distance is below the nominal one, so this level is the
  // undiminished reference.
  ASSERT_TRUE(source->SetPosition(vector3_c(0.0f, 0.0f, 0.0f)));
  ASSERT_TRUE(system->CommitSettings());
  ASSERT_TRUE(source->Play());
  const auto near = Settled();

  ASSERT_TRUE(system->SetListenerPosition(vector3_c(0.0f, 0.0f, -5.0f)));
  ASSERT_TRUE(system->SetListenerVelocity(vector3_c(0.0f, 0.0f, 1.0f)));
  matrix33_c rotation;
  rotation.m[0][0] = rotation.m[1][1] = rotation.m[2][2] = 1.0f;
  ASSERT_TRUE(system->SetListenerOrientation(rotation));
  ASSERT_TRUE(system->SetDopplerFactor(1.0f));
  // Nothing has been committed yet, so the level must still be that of the old listener position.
  EXPECT_NEAR(Settled().Sum(), near.Sum(), 0.02 * near.Sum());
  ASSERT_TRUE(system->CommitSettings());
  // The listener is now 5 units away with a nominal distance of 1, which gives a gain of 1 / 5 =
  // 0.2.
  EXPECT_NEAR(Settled().Sum() / near.Sum(), 0.2, 0.04);
}

TEST_F(DirectSound, TheListenersOrientationDecidesTheSide) {
  auto source = Static("sound\\engine.wav", 11);
  ASSERT_TRUE(source->SetLoop(true));
  ASSERT_TRUE(source->SetNominalDistance(1.0f));
  ASSERT_TRUE(source->SetPosition(vector3_c(3.0f, 0.0f, 0.0f)));
  ASSERT_TRUE(system->CommitSettings());
  ASSERT_TRUE(source->Play());
  // No orientation has been set so far: by default +x lies on the right.
  const auto ahead = Settled();
  EXPECT_GT(ahead.right, 2.0 * ahead.left);

  matrix33_c about_turn;  // facing -z, up stays +y: +x is now on the left
  about_turn.m[0][0] = -1.0f;
  about_turn.m[1][1] = 1.0f;
  about_turn.m[2][2] = -1.0f;
  ASSERT_TRUE(system->SetListenerOrientation(about_turn));
  ASSERT_TRUE(system->CommitSettings());
  const auto behind = Settled();
  EXPECT_GT(behind.left, 2.0 * behind.right);
}

TEST_F(DirectSound, AStreamRefillRestoresALostRing) {
  auto stream = Stream(0.125f, volume_control);
  auto& buffer = dynamic_cast<dsound_buffer_c&>(*stream);
  ASSERT_TRUE(stream->Play());
  // 1500 frames play through four of the ring's 375-frame segments, so Update has something to
  // refill when it finds the ring lost.
  RenderLevels(*device, 1500);
  buffer.GetBuffer()->Lose();
  EXPECT_TRUE(stream->Update());
  EXPECT_FALSE(buffer.GetBuffer()->IsLost());
  EXPECT_GT(dynamic_cast<stream_ring_c&>(*stream).GetNextSegment(), 0);
  // Sound after the refill shows that the restored ring is also playing again, not just filled.
  EXPECT_GT(RenderLevels(*device, 1500).Sum(), 0.001);
}

TEST_F(DirectSound, WithoutA3dSystemTheListenerIsRefused) {
  // Without control_3d there is no listener to set, and the calls report this by returning false.
  Build(0, false);
  EXPECT_FALSE(system->SetCutOffVolume(-20.0f));
  EXPECT_FALSE(system->SetRolloffFactor(1.0f));
  EXPECT_FALSE(system->SetDopplerFactor(1.0f));
  EXPECT_FALSE(system->SetListenerPosition(vector3_c(1.0f, 2.0f, 3.0f)));
  EXPECT_FALSE(system->SetListenerVelocity(vector3_c(1.0f, 2.0f, 3.0f)));
  EXPECT_FALSE(system->SetListenerOrientation(matrix33_c()));
  EXPECT_FALSE(system->CommitSettings());
}

TEST_F(DirectSound, ALostBufferIsRestoredRewrittenAndPlayedByPlay) {
  auto source = Static("sound\\engine.wav", volume_control);
  source->GetBuffer()->Lose();
  files.Put("sound\\engine.wav", velmora_test::ToneWave(1, rate, rate / 4));
  // Taken just before Play, so that any further read must come from rewriting the lost buffer.
  const long reads = files.GetReads("sound\\engine.wav");
  ASSERT_TRUE(source->Play());
  EXPECT_FALSE(source->GetBuffer()->IsLost());
  EXPECT_GT(files.GetReads("sound\\engine.wav"), reads);
  EXPECT_GT(Settled().left, 0.1);

  // A sound that can no longer be read leaves Play false, not an exception.
  source->Stop();
  source->GetBuffer()->Lose();
  files.Remove("sound\\engine.wav");
  // Restoring needs the file's data again, and the file is gone.
  EXPECT_FALSE(source->Play());
}

TEST_F(DirectSound, AStaticSourceWhoseSoundCannotBeBufferedLeavesNothingBehind) {
  // The first file has a valid format but no data, the second has data of 12 bits per sample;
  // neither can be given a buffer.
  files.Put("sound\\empty.wav", velmora_test::MakeRiffFile({velmora_test::FormatChunk(1, rate, 16),
                                                            velmora_test::DataChunk(0)}));
  files.Put("sound\\odd.wav", velmora_test::MakeRiffFile({velmora_test::FormatChunk(1, rate, 12),
                                                          velmora_test::DataChunk(100)}));
  EXPECT_THROW(Static("sound\\empty.wav", 11), dsound_error_c);
  EXPECT_THROW(Static("sound\\odd.wav", 11), dsound_error_c);
  // The failed creation must also undo any registration with the system, or the list would keep a
  // source that no longer exists.
  EXPECT_TRUE(system->GetSources().empty());
  EXPECT_EQ(system->GetBufferCount(), 0u);
}

TEST_F(DirectSound, AStreamRefillsItsRingOnItsThreadUntilTheDataEnds) {
  auto stream = Stream(0.25f, volume_control | own_thread);  // 4 segments of 3000 frames
  auto& ring = dynamic_cast<stream_ring_c&>(*stream);
  ASSERT_EQ(ring.GetSegmentCount(), 4);
  // 3000 stereo frames of 16-bit samples, 4 bytes each.
  ASSERT_EQ(ring.GetSegmentBytes(), 3000 * 4);
  ASSERT_TRUE(stream->Play());
  bool heard = false;
  // One segment is rendered for each tick of the thread, so the thread can keep up with the
  // playback.
  const int rounds = velmora_test::PlayThrough(*stream, *device, pacer, 3000, &heard);
  EXPECT_TRUE(heard);
  EXPECT_FALSE(stream->IsPlaying());
  // Half a second of data in quarter-second rings: it ends after about
  // eight segments, not at once and not never.
  EXPECT_GE(rounds, 7);
  EXPECT_LE(rounds, 12);
  EXPECT_LT(Settled().Sum(), 0.001);
}

TEST_F(DirectSound, AStreamWithoutAThreadIsRefilledByUpdateAndLoops) {
  auto stream = Stream(0.125f, volume_control);  // 16 segments of 375 frames
  ASSERT_EQ(dynamic_cast<stream_ring_c&>(*stream).GetSegmentCount(), 16);
  ASSERT_TRUE(stream->SetLoop(true));
  ASSERT_TRUE(stream->Play());
  // 200 * 375 = 75000 frames against 24000 frames of data.
  for (int round = 0; round < 200; ++round) {
    RenderLevels(*device, 375);
    ASSERT_TRUE(stream->Update());
  }
  EXPECT_TRUE(stream->IsPlaying());  // three turns through the data and on
  EXPECT_GT(RenderLevels(*device, 375).left, 0.001);
  ASSERT_TRUE(stream->Stop());
  // A stopped stream has nothing to refill, and Update reports false.
  EXPECT_FALSE(stream->Update());
}

TEST_F(DirectSound, StreamClonesHaveTheirOwnRingFromTheStart) {
  auto stream = Stream(0.25f, volume_control | own_thread);
  ASSERT_TRUE(stream->Play());
  RenderLevels(*device, 3000);
  // The original is moved on by a segment and a refill first, so a clone that copied its progress
  // would not show segment 0 below.
  ASSERT_TRUE(pacer.Step());
  std::unique_ptr<sound_source_c> clone(stream->Clone());
  auto& ring = dynamic_cast<stream_ring_c&>(*clone);
  EXPECT_EQ(ring.GetSegmentCount(), 4);
  EXPECT_EQ(ring.GetNextSegment(), 0);
  EXPECT_TRUE(ring.HasThread());
  EXPECT_FALSE(clone->IsPlaying());
  EXPECT_EQ(system->GetBufferCount(), 2u);
}

TEST(DirectSoundRing, EverySegmentIsMarkedAtItsEndTheLastAtTheStart) {
  // Marks are byte offsets into the ring. The third would be at 300, which is the ring's length
  // and therefore wraps to 0.
  EXPECT_EQ(SegmentEnds(3, 100), (std::vector<uint32>{100, 200, 0}));
  EXPECT_EQ(SegmentEnds(1, 100), (std::vector<uint32>{0}));
  EXPECT_TRUE(SegmentEnds(0, 100).empty());
}

TEST_F(DirectSound, ARingWithoutSegmentsGetsNoBuffer) {
  EXPECT_THROW(Stream(0.0f, volume_control), dsound_error_c);
  // 0.05 seconds are 2400 frames, fewer than the 3000 of one segment in a threaded ring, so no
  // segment fits.
  EXPECT_THROW(Stream(0.05f, volume_control | own_thread), dsound_error_c);
  EXPECT_TRUE(system->GetSources().empty());
  EXPECT_EQ(system->GetBufferCount(), 0u);
}

} // namespace
