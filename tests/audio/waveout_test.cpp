/*
 * Tests the waveout sound system and its MP3 and Ogg streams, mostly against a fake device that
 * records calls, queued blocks and played bytes. Creating a stream fills its ring on the paused
 * device; Play starts it, and from then on the device must consume blocks and the stream must
 * refill them in turn. The fixture drives both by hand, with Update or with a manual pacer in
 * place of a running thread. A final test plays through the machine's own device.
 */
#include "audio/static_source.h"
#include "audio/waveout/waveout_error.h"
#include "audio/waveout/waveout_sound_system.h"
#include "audio/waveout/waveout_streams.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"
#include "platform/fake_wave_out.h"
#include "platform/stream_thread.h"

#include "memory_files.h"
#include "mpeg_test_frames.h"
#include "support/ogg_builder.h"
#include "stream_helpers.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using velmora_test::DecodeMpeg;

std::string TextForm(const waveout_error_c& _error) {
  std::ostringstream text;
  text << _error;
  return text.str();
}

class WaveOut : public ::testing::Test {
protected:
  WaveOut() {
    files.Put("music\\theme.mp3", frames);
    files.Put("music\\short.mp3", mpeg_test::Layer2Stream(2));
    files.Put("music\\theme.ogg", velmora_test::MakeOggVorbis(2, 48000, 12000));
    files.Put("sound\\click.wav",
              velmora_test::MakeRiffFile({velmora_test::FormatChunk(1, 11025, 8), velmora_test::DataChunk(3)}));
    auto fake = std::make_unique<fake_wave_out_c>();
    // The raw pointer is taken before ownership moves into the system; it is valid only as long as
    // the system keeps the fake.
    device = fake.get();
    system = std::make_unique<waveout_sound_system_c>(std::move(fake), 2, 48000, 16, control_3d, &pacer);
  }

  // The file extension picks the kind of stream, and the returned pointer is owned from here on.
  // The default flags leave out own_thread, so such a stream is refilled by calls to Update.
  std::unique_ptr<sound_source_c> Stream(const char* _path, float _length = 0.125f, int _flags = volume_control) {
    std::string path = _path;
    sound_source_c* stream = path.ends_with(".ogg") ? system->CreateOggStream(_path, _length, _flags)
                                                    : system->CreateMp3Stream(_path, _length, _flags);
    return std::unique_ptr<sound_source_c>(stream);
  }

  // Plays the device a piece at a time and lets the stream refill, until it
  // stops itself; false when it never does.
  bool PlayToTheEnd(sound_source_c& _stream, bool _threaded = false) {
    // The bound turns a stream that never stops into a failed expectation instead of a hanging
    // test.
    for (int round = 0; round < 2000; ++round) {
      device->Play(1000);
      if (_threaded) {
        // The pacer runs the stream's refill here; if it can make no step, the stream cannot reach
        // its end.
        if (!pacer.Step()) return false;
      } else {
        _stream.Update();
      }
      if (!_stream.IsPlaying()) return true;
    }
    return false;
  }

  const std::vector<uint8> frames = mpeg_test::Layer2Stream(40);
  velmora_test::wave_files_c files;
  manual_pacer_c pacer;
  fake_wave_out_c* device = nullptr;
  // Declared last and so destroyed first, while the pacer it points to and the files still exist.
  std::unique_ptr<waveout_sound_system_c> system;
};

TEST_F(WaveOut, OpensTheDeviceInTheSettingsFormatAndPlaysStreamsOnly) {
  // Setting up the system makes this one device call; nothing is queued or paused until a stream
  // exists.
  EXPECT_EQ(device->GetCalls(), std::vector<std::string>{"open 2 48000 16"});
  EXPECT_FALSE(system->SetCutOffVolume(-20.0f));
  EXPECT_FALSE(system->SetRolloffFactor(1.0f));
  EXPECT_FALSE(system->SetDopplerFactor(1.0f));
  EXPECT_FALSE(system->SetListenerPosition(vector3_c(1.0f, 2.0f, 3.0f)));
  EXPECT_FALSE(system->SetListenerVelocity(vector3_c()));
  EXPECT_FALSE(system->SetListenerOrientation(matrix33_c()));
  EXPECT_FALSE(system->SetParameter(7));
  EXPECT_FALSE(system->CommitSettings());

  // Static sources are the plain, silent kind.
  std::unique_ptr<sound_source_c> click(system->CreateStaticSource("sound\\click.wav", 2));
  EXPECT_NE(dynamic_cast<static_source_c*>(click.get()), nullptr);
  EXPECT_FALSE(click->Play());
  EXPECT_FALSE(click->IsPlaying());
  uint8 pcm[8] = {};
  // Though it never plays, a static source still hands out its data: 3 bytes of the 8 asked for.
  EXPECT_EQ(click->Read(pcm, sizeof(pcm)), 3u);
}

TEST_F(WaveOut, DeviceFailuresBecomeErrorsWithTheDevicesText) {
  struct case_t {
    const char* name;
    uint32 text_result;  // what asking for the error text answers
    const char* what;
    const char* text_form;
  };
  // The open failure is reported in all three cases. Only the message depends on whether the
  // device can supply a text; without one it is empty and the printed form leaves it out.
  const case_t cases[] = {
      {"text found", wave_out_ok, "The sound device cannot play this format.",
       "waveout_error_c: message=\"The sound device cannot play this format.\"\n"},
      {"no text", wave_out_bad_error, "", "waveout_error_c\n"},
      {"no room for the text", wave_out_invalid_param, "", "waveout_error_c\n"},
  };
  for (const case_t& c : cases) {
    // Each case needs its own fake because the system takes it over, and the failures must be set
    // first because the constructor already opens the device.
    auto fake = std::make_unique<fake_wave_out_c>();
    fake->Fail("open", wave_out_bad_format);
    fake->Fail("error", c.text_result);
    try {
      waveout_sound_system_c failing(std::move(fake), 2, 44100, 16, control_3d);
      ADD_FAILURE() << c.name << ": constructed";
    } catch (const waveout_error_c& error) {
      EXPECT_STREQ(error.what(), c.what) << c.name;
      EXPECT_EQ(TextForm(error), c.text_form) << c.name;
    }
  }
  auto fake = std::make_unique<fake_wave_out_c>();
  fake->Fail("open", wave_out_no_driver);
  // Lack of memory while fetching the text takes the place of the device error and arrives as
  // std::bad_alloc.
  fake->Fail("error", wave_out_no_memory);
  try {
    waveout_sound_system_c failing(std::move(fake), 2, 44100, 16, control_3d);
    ADD_FAILURE() << "constructed";
  } catch (const std::bad_alloc& error) {
    EXPECT_STREQ(error.what(), "bad allocation");
  }
}

TEST_F(WaveOut, OnlyOneStreamHoldsTheDevice) {
  std::unique_ptr<sound_source_c> first = Stream("music\\theme.mp3");
  try {
    // The refused stream must leave no trace: the source count below stays at 1.
    Stream("music\\theme.ogg");
    ADD_FAILURE() << "a second stream got the device";
  } catch (const waveout_error_c& error) {
    EXPECT_STREQ(error.what(), "");
  }
  EXPECT_EQ(system->GetSources().size(), 1u);
  // Destroying the stream is what frees the device, so this must come before the Ogg stream is
  // created.
  first.reset();
  EXPECT_EQ(device->GetQueued(), 0u) << "the device gave every block back";
  std::unique_ptr<sound_source_c> second = Stream("music\\theme.ogg");
  EXPECT_EQ(second->GetChannels(), 2);
  EXPECT_EQ(system->GetSources().size(), 1u);
}

TEST_F(WaveOut, AStreamQueuesItsWholeRingOnThePausedDevice) {
  // Drops the "open" recorded by the fixture, leaving only the calls that the stream makes.
  device->ClearCalls();
  std::unique_ptr<sound_source_c> stream = Stream("music\\theme.mp3");
  // 0.125 s without a thread: 16 segments of 375 frames of 4 bytes.
  std::vector<std::string> expected = {"pause"};
  // 0.125 s at 48000 Hz is 6000 frames; split into 16 segments that is 375 frames, or 1500 bytes
  // each. Each block is prepared before it is written.
  for (int k = 0; k < 16; ++k) {
    expected.push_back("prepare 1500");
    expected.push_back("write 1500");
  }
  EXPECT_EQ(device->GetCalls(), expected);
  EXPECT_TRUE(device->IsPaused());
  EXPECT_EQ(device->GetQueued(), 16u);
  EXPECT_FALSE(stream->IsPlaying());
  EXPECT_EQ(device->Play(1000), 0u) << "nothing plays before Play";
}

TEST_F(WaveOut, PlaysTheWholeStreamOnceAndStopsItself) {
  for (const char* path : {"music\\theme.mp3", "music\\short.mp3"}) {
    // Two Layer II frames hold 2 * 1152 = 2304 samples per channel, less than the 6000 of the
    // ring, so the short file ends within the first fill. The long one needs refills.
    std::vector<uint8> expected = DecodeMpeg(path == std::string("music\\theme.mp3") ? frames : mpeg_test::Layer2Stream(2));
    // Both streams play into the same fake, whose record keeps growing, so the bytes of earlier
    // rounds are cut off before comparing.
    const size_t before = device->GetPlayed().size();
    std::unique_ptr<sound_source_c> stream = Stream(path);
    ASSERT_TRUE(stream->Play());
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_TRUE(PlayToTheEnd(*stream)) << path;
    std::vector<uint8> played = device->GetPlayed();
    played.erase(played.begin(), played.begin() + long(before));
    EXPECT_EQ(played.size(), expected.size()) << path;
    EXPECT_EQ(played, expected) << path << ": every byte once, in order, nothing after";
    // The stream ends by pausing the device, which leaves it as the next stream expects to find
    // it.
    EXPECT_EQ(device->GetCalls().back(), "pause");
  }
}

TEST_F(WaveOut, StreamsTakeNoVolumePitchPanOr3dAndCannotBeCloned) {
  for (const char* path : {"music\\theme.mp3", "music\\theme.ogg"}) {
    // The control flags are asked for on purpose: the setters below must refuse even so, while
    // looping and seeking are accepted.
    std::unique_ptr<sound_source_c> stream = Stream(path, 0.125f, pitch_control | volume_control | pan_control | 8);
    EXPECT_FALSE(stream->SetVolume(-6.0f));
    EXPECT_FALSE(stream->SetPitch(2.0f));
    EXPECT_FALSE(stream->SetPan(3.0f));
    EXPECT_FALSE(stream->SetNominalDistance(10.0f));
    EXPECT_FALSE(stream->SetPosition(vector3_c(1.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(stream->SetPriority(0.5f));
    EXPECT_TRUE(stream->SetLoop(true));
    EXPECT_TRUE(stream->SetLoopStart(0.0f));
    EXPECT_TRUE(stream->Seek(0.1f));
    const std::string text = std::string("sound_source_c* waveout_") + (std::string(path).ends_with(".ogg") ? "ogg" : "mp3") +
                             "_stream_c::Clone() const";
    try {
      // Clone is expected to throw before delete runs; the delete only keeps a wrongly returned
      // copy from leaking.
      delete stream->Clone();
      ADD_FAILURE() << "cloned";
    } catch (const std::logic_error& error) {
      EXPECT_EQ(error.what(), text);
    }
  }
}

TEST_F(WaveOut, AStreamWithItsOwnThreadRefillsAndEndsOnIt) {
  std::unique_ptr<sound_source_c> stream = Stream("music\\theme.mp3", 0.5f, volume_control | own_thread);
  ASSERT_TRUE(stream->Play());
  // The second argument makes the helper step the pacer and never call Update, so the refills and
  // the final stop must come from the stream's thread work.
  EXPECT_TRUE(PlayToTheEnd(*stream, true));
  EXPECT_EQ(device->GetPlayed(), DecodeMpeg(frames));
  EXPECT_TRUE(device->IsPaused());
}

TEST_F(WaveOut, FailedWritesEndTheData) {
  std::unique_ptr<sound_source_c> stream = Stream("music\\theme.mp3");
  ASSERT_TRUE(stream->Play());
  // Set only now, after creation has queued the full ring; those 16 blocks still play and each
  // later one is refused.
  device->Fail("write", wave_out_error);
  EXPECT_TRUE(PlayToTheEnd(*stream)) << "a device that takes no block cannot hold the stream up";
  // 16 * 1500 = 24000 bytes, the first 0.125 s of the decoded sound. What was decoded for the
  // refused blocks is lost, not tried again.
  EXPECT_EQ(device->GetPlayed().size(), 16u * 1500);
  EXPECT_EQ(device->GetPlayed(), velmora_test::Slice(DecodeMpeg(frames), 0, 16 * 1500));
}

// The machine's own device; headless runs play into SDL's dummy driver at
// the real rate.
TEST(WaveOutDevice, PlaysAStreamToItsEnd) {
  velmora_test::wave_files_c files;
  files.Put("music\\short.mp3", mpeg_test::Layer2Stream(10));
  std::unique_ptr<waveout_sound_system_c> system;
  try {
    // Without a device argument the system opens the real one, and without a pacer the test has no
    // hand in the timing.
    system = std::make_unique<waveout_sound_system_c>(2, 48000, 16, control_3d);
  } catch (const waveout_error_c& error) {
    // A machine without a usable device skips the test, as that says nothing about the streams.
    GTEST_SKIP() << "no sound device: " << error.what();
  }
  std::unique_ptr<sound_source_c> stream(system->CreateMp3Stream("music\\short.mp3", 1.0f, 0x10002));
  ASSERT_TRUE(stream->Play());
  // Guard only: the stream lasts a quarter of a second plus a ring.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop only waits and never calls Update, so the stream must refill and stop by itself.
  while (stream->IsPlaying() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(stream->IsPlaying());
  // The stream holds the device until it is destroyed, even after it has stopped, so it must go
  // before the device can be acquired again.
  stream.reset();
  EXPECT_EQ(system->AcquireDevice() != nullptr, true) << "given back";
}

} // namespace
