/*
 * Tests the A3D sound system on a loopback output, which renders only when asked, so levels can be
 * measured without a sound card. The fixture supplies in-memory sound files and a manual pacer
 * that releases the stream thread tick by tick. Tests create sources through the system, change
 * settings, and then look either at the underlying buffer or at the rendered levels. Placement
 * changes wait for CommitSettings or Play before they take effect.
 */
#include "audio/a3d/a3d_error.h"
#include "audio/a3d/a3d_sound_system.h"
#include "audio/a3d/a3d_static_source.h"
#include "audio/a3d/a3d_streams.h"
#include "audio/decibels.h"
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

class A3d : public ::testing::Test {
protected:
  void SetUp() override {
    // The tone lasts a quarter of a second and the music half a second; the seek and stream tests
    // below depend on these lengths.
    files.Put("sound\\engine.wav", velmora_test::ToneWave(1, rate, rate / 4));
    files.Put("music\\theme.ogg", velmora_test::MakeOggVorbis(2, rate, rate / 2));
    Build(control_3d);
  }

  // Replaces the system with one that has the given flags. The old one is deleted before a new
  // output is opened, and the raw device pointer is taken before ownership moves into the system.
  // SetUp calls this last, so a skip there keeps the test body from running.
  void Build(int _flags) {
    system.reset();
    auto loopback = audio3d_device_c::OpenLoopback(rate);
    if (loopback == nullptr) GTEST_SKIP() << "the sound library offers no loopback output";
    device = loopback.get();
    system = std::make_unique<a3d_sound_system_c>(std::move(loopback), -1, -1, _flags, &pacer);
  }

  // The caller owns the source. The cast gives access to the buffer, which the general source
  // interface does not show here.
  std::unique_ptr<a3d_static_source_c> Static(int _flags, const char* _path = "sound\\engine.wav") {
    return std::unique_ptr<a3d_static_source_c>(
        dynamic_cast<a3d_static_source_c*>(system->CreateStaticSource(_path, _flags)));
  }

  std::unique_ptr<sound_source_c> Stream(float _length, int _flags, const char* _path = "music\\theme.ogg") {
    return std::unique_ptr<sound_source_c>(system->CreateOggStream(_path, _length, _flags));
  }

  velmora_test::wave_files_c files;
  manual_pacer_c pacer;
  audio3d_device_c* device = nullptr;
  // Declared last and so destroyed first, while the pacer it was given still exists.
  std::unique_ptr<a3d_sound_system_c> system;
};

TEST(A3dDevice, NoDeviceIsTheBackEndsError) {
  EXPECT_THROW(a3d_sound_system_c(std::unique_ptr<audio3d_device_c>(), -1, -1, control_3d), a3d_error_c);
  EXPECT_STREQ(a3d_error_c().what(), "Unknown exception");
}

TEST_F(A3d, StaticSourcesShareDataOnlyWithTheSameSoundAndKind) {
  auto first = Static(11);
  auto second = Static(11);
  auto flat = Static(volume_control);  // a 2D source does not share with 3D ones
  EXPECT_TRUE(second->GetBuffer()->SharesMemoryWith(*first->GetBuffer()));
  EXPECT_FALSE(flat->GetBuffer()->SharesMemoryWith(*first->GetBuffer()));
  // Every source has a buffer of its own, even where two share their memory, so three sources
  // count as three.
  EXPECT_EQ(system->GetBufferCount(), 3u);
  EXPECT_FLOAT_EQ(second->GetPriority(), 0.5f);

  // A stream of the same file never shares either.
  files.Put("sound\\engine.ogg", velmora_test::MakeOggVorbis(1, rate, rate / 4));
  auto stream = Stream(0.25f, volume_control, "sound\\engine.ogg");
  EXPECT_EQ(system->GetBufferCount(), 4u);

  // The last holder releases the shared data; the next source of the file
  // loads it anew, whole (told by the counts and the size, not by an address
  // the allocator may hand out again).
  const uint32 size = first->GetBuffer()->GetSize();
  // Both holders of the shared data go, leaving the flat source and the stream: a count of 2.
  first.reset();
  second.reset();
  EXPECT_EQ(system->GetBufferCount(), 2u);
  auto fresh = Static(11);
  EXPECT_EQ(fresh->GetBuffer()->GetSize(), size);
  EXPECT_FALSE(fresh->GetBuffer()->SharesMemoryWith(*flat->GetBuffer()));
  EXPECT_EQ(system->GetBufferCount(), 3u);
}

TEST_F(A3d, ClonesTakeTheOriginalsSettings) {
  auto source = Static(11 | pan_control);
  ASSERT_TRUE(source->SetVolume(-6.0f));
  ASSERT_TRUE(source->SetPitch(0.5f));
  ASSERT_TRUE(source->SetPriority(0.9f));
  ASSERT_TRUE(source->SetNominalDistance(3.0f));
  ASSERT_TRUE(source->SetPosition(vector3_c(1.0f, 2.0f, 3.0f)));
  // Commits the pending placement before cloning. The clone is committed as well before its buffer
  // is read.
  ASSERT_TRUE(system->CommitSettings());
  std::unique_ptr<sound_source_c> clone(source->Clone());
  auto& copy = dynamic_cast<a3d_static_source_c&>(*clone);
  ASSERT_TRUE(system->CommitSettings());
  EXPECT_TRUE(copy.GetBuffer()->SharesMemoryWith(*source->GetBuffer()));
  EXPECT_FLOAT_EQ(copy.GetBuffer()->GetGain(), DecibelsToLinear(-6.0f));
  // A pitch of 0.5 halves the playback frequency, here from 48000 to 24000.
  EXPECT_EQ(copy.GetBuffer()->GetFrequency(), uint32(rate / 2));
  EXPECT_FLOAT_EQ(copy.GetPriority(), 0.9f);
  EXPECT_FLOAT_EQ(copy.GetBuffer()->GetMaximumDistance(), 30.0f);
  EXPECT_EQ(copy.GetBuffer()->GetPosition(), (audio3d_vector_t{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(system->GetSources().size(), 2u);
}

TEST_F(A3d, CutOffAndRolloffAreFixedOnceASourceExists) {
  ASSERT_TRUE(system->SetCutOffVolume(-20.0f));
  ASSERT_TRUE(system->SetRolloffFactor(-3.0f));  // negative gives 0: no fading at all
  EXPECT_FLOAT_EQ(system->GetRolloff(), 0.0f);
  ASSERT_TRUE(system->SetRolloffFactor(1.0f));
  auto source = Static(11);
  ASSERT_TRUE(source->SetNominalDistance(100.0f));
  ASSERT_TRUE(system->CommitSettings());
  EXPECT_FLOAT_EQ(source->GetBuffer()->GetMinimumDistance(), 100.0f);
  // A cut-off of -20 dB is a gain of 0.1, which a level falling with the inverse of distance
  // reaches at ten times the nominal distance: 100 gives 1000.
  EXPECT_FLOAT_EQ(source->GetBuffer()->GetMaximumDistance(), 1000.0f);
  EXPECT_FALSE(system->SetCutOffVolume(-40.0f));
  EXPECT_FALSE(system->SetRolloffFactor(2.0f));
  // Setting the distance again makes the source work out its range anew. It stays at 1000, which
  // shows that the refused values were not kept.
  ASSERT_TRUE(source->SetNominalDistance(100.0f));
  ASSERT_TRUE(system->CommitSettings());
  EXPECT_FLOAT_EQ(source->GetBuffer()->GetMaximumDistance(), 1000.0f);
  // Unlike the two settings above, the Doppler factor may still change while sources exist, and a
  // negative value is accepted.
  EXPECT_TRUE(system->SetDopplerFactor(-1.0f));
}

TEST_F(A3d, PanAttenuatesTheOppositeChannel) {
  auto source = Static(volume_control | pan_control);
  struct case_t {
    float pan, left, right;
  };
  // The sign picks the channel to lower: negative pan lowers the right, positive the left, by that
  // many decibels. The value 200 is limited to 100 dB, and 0 restores both channels.
  for (const case_t& c : {case_t{-6.0f, 1.0f, DecibelsToLinear(-6.0f)}, {6.0f, DecibelsToLinear(-6.0f), 1.0f},
                          {200.0f, DecibelsToLinear(-100.0f), 1.0f}, {0.0f, 1.0f, 1.0f}}) {
    ASSERT_TRUE(source->SetPan(c.pan));
    EXPECT_FLOAT_EQ(source->GetBuffer()->GetPanLeft(), c.left) << c.pan;
    EXPECT_FLOAT_EQ(source->GetBuffer()->GetPanRight(), c.right) << c.pan;
  }
  ASSERT_TRUE(source->SetLoop(true));
  ASSERT_TRUE(source->Play());
  ASSERT_TRUE(source->SetPan(-20.0f));
  const auto left = SettledLevels(*device, 4800);
  // At -20 dB the right channel has a tenth of the left's amplitude, so a factor of 3 leaves room
  // for measuring error.
  EXPECT_GT(left.left, 3.0 * left.right);
}

TEST_F(A3d, SourcesWithoutTheirFlagsRefuseTheSettings) {
  auto source = Static(0);
  EXPECT_FALSE(source->SetPosition(vector3_c(1.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(source->SetVelocity(vector3_c(1.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(source->SetNominalDistance(10.0f));
  EXPECT_FALSE(source->SetVolume(-3.0f));
  EXPECT_FALSE(source->SetPitch(2.0f));
  EXPECT_FALSE(source->SetPan(3.0f));
  // Priority needs no flag. Values above 1 are accepted but limited, so 2 becomes 1.
  EXPECT_TRUE(source->SetPriority(2.0f));
  EXPECT_FLOAT_EQ(source->GetPriority(), 1.0f);

  // The source is released before Build deletes the system it came from.
  source.reset();
  Build(0);
  EXPECT_FALSE(system->SetCutOffVolume(-20.0f));
  EXPECT_FALSE(system->SetRolloffFactor(1.0f));
  EXPECT_FALSE(system->SetDopplerFactor(1.0f));
  EXPECT_FALSE(system->SetListenerPosition(vector3_c(1.0f, 0.0f, 0.0f)));
  EXPECT_FALSE(system->SetListenerOrientation(matrix33_c()));
}

TEST_F(A3d, PlayCommitsPendingPlacementAndLoopChangesRestart) {
  auto source = Static(11);
  ASSERT_TRUE(source->SetNominalDistance(1.0f));
  ASSERT_TRUE(source->SetPosition(vector3_c(10.0f, 0.0f, 0.0f)));
  ASSERT_TRUE(source->SetLoop(true));
  ASSERT_TRUE(source->Play());  // commits: the source is heard from the right, far off
  EXPECT_TRUE(source->IsPlaying());
  const auto far = SettledLevels(*device, 4800);
  EXPECT_GT(far.right, 2.0 * far.left);
  EXPECT_LT(far.Sum(), 0.2);

  // Moving the listener onto the source is only pending at first, so the level stays within two
  // percent. Once committed, the distance of 10 is gone and the sound gets more than five times
  // louder.
  ASSERT_TRUE(system->SetListenerPosition(vector3_c(10.0f, 0.0f, 0.0f)));
  EXPECT_NEAR(SettledLevels(*device, 4800).Sum(), far.Sum(), 0.02 * far.Sum());
  ASSERT_TRUE(system->CommitSettings());
  EXPECT_GT(SettledLevels(*device, 4800).Sum(), 5.0 * far.Sum());

  // Turning looping off does not stop the sound. The quarter-second tone then ends by itself
  // within the half second rendered next.
  ASSERT_TRUE(source->SetLoop(false));
  EXPECT_TRUE(source->IsPlaying());
  RenderLevels(*device, rate / 2);
  EXPECT_FALSE(source->IsPlaying());
  // Seeking also works on a stopped source, but only inside its data: 0.1 lies within the quarter
  // second, 1.0 beyond it.
  EXPECT_TRUE(source->Seek(0.1f));
  EXPECT_FALSE(source->Seek(1.0f));
}

TEST_F(A3d, AStreamThreadRunsFromCreationAndRefillsWhilePlaying) {
  auto stream = Stream(1.0f, volume_control | own_thread);
  auto& ring = dynamic_cast<stream_ring_c&>(*stream);
  EXPECT_EQ(ring.GetSegmentCount(), 16);
  // The thread waits for its ticks before the first Play.
  ASSERT_TRUE(pacer.AwaitArrivals(1));
  // One second over 16 segments is 62.5 milliseconds each, cut to 62 whole milliseconds for the
  // thread's period.
  EXPECT_EQ(pacer.GetLastPeriod().count(), 62);
  ASSERT_TRUE(pacer.Step());
  // The tick came before Play, so no segment has been refilled.
  EXPECT_EQ(ring.GetNextSegment(), 0);

  ASSERT_TRUE(stream->Play());
  bool heard = false;
  // Each round renders 3000 frames, which is one segment: 48000 divided by 16. The half second of
  // music fills 8 segments, hence the lower bound of 8 rounds.
  const int rounds = velmora_test::PlayThrough(*stream, *device, pacer, 3000, &heard);
  EXPECT_TRUE(heard);
  EXPECT_FALSE(stream->IsPlaying());
  // Half a second of data in a one-second ring: the end is met when the
  // first segments come round again, and the stream stops after that.
  EXPECT_GE(rounds, 8);
  EXPECT_LE(rounds, 20);
  // Stopped, the thread still runs and finds nothing to do.
  EXPECT_TRUE(pacer.Step());
}

TEST_F(A3d, AStreamStopsAndContinuesAndItsCloneStartsAnew) {
  // Without a thread of its own the stream is refilled by Update, which the test calls by hand.
  auto stream = Stream(0.25f, volume_control);
  ASSERT_TRUE(stream->Play());
  RenderLevels(*device, 3000);
  ASSERT_TRUE(stream->Update());
  ASSERT_TRUE(stream->Stop());
  EXPECT_FALSE(stream->IsPlaying());
  EXPECT_LT(SettledLevels(*device, 3000).Sum(), 0.001);
  ASSERT_TRUE(stream->Play());
  EXPECT_GT(SettledLevels(*device, 1000).Sum(), 0.001);

  std::unique_ptr<sound_source_c> clone(stream->Clone());
  // The clone begins at the first segment and silent, although the original is playing further on.
  EXPECT_EQ(dynamic_cast<stream_ring_c&>(*clone).GetNextSegment(), 0);
  EXPECT_FALSE(clone->IsPlaying());
  // A ring of zero length is refused by throwing, and the count of 2 afterwards shows that the
  // failed stream did not stay registered.
  EXPECT_THROW(Stream(0.0f, volume_control), a3d_error_c);
  EXPECT_EQ(system->GetSources().size(), 2u);
}

} // namespace
