/*
 * Opens in-memory MPEG and Ogg files through the sound system and compares the PCM they deliver,
 * byte for byte, with a reference decode. Each test builds its file from generated frames, tags or
 * Vorbis data, puts it under a fixed path and reads it through the common source interface, so the
 * same cases can run over both decoders. MPEG results are held against DecodeMpeg, while Ogg
 * results are held against a full read by the same kind of stream, which checks positions and
 * loops more than the decoding. Refused files must also leave the system's source list empty.
 */
#include "audio/mp3_stream.h"
#include "audio/mpeg_audio_stream.h"
#include "audio/ogg_stream.h"
#include "audio/sound_system.h"
#include "foundation/data_stream.h"
#include "foundation/file_error.h"

#include "memory_files.h"
#include "support/expect_file_error.h"
#include "mpeg_test_compare.h"
#include "mpeg_test_frames.h"
#include "support/ogg_builder.h"
#include "stream_helpers.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using velmora_test::Concat;
using velmora_test::DecodeMpeg;
using velmora_test::ReadAll;
using velmora_test::ReadCount;
using velmora_test::Slice;

class plain_system_c : public sound_system_c {
public:
  plain_system_c() : sound_system_c(0) {}
  ~plain_system_c() override { DeleteAllSources(); }
};

std::vector<uint8> Bytes(const std::string& _text) {
  return std::vector<uint8>(_text.begin(), _text.end());
}

// An ID3v2 header whose size field is the four given bytes, and the tag body.
std::vector<uint8> Id3v2(uint8 _b0, uint8 _b1, uint8 _b2, uint8 _b3, size_t _body) {
  // The body stays zero, so it holds no byte that could pass for a frame sync if the tag were not
  // skipped.
  std::vector<uint8> tag(10 + _body, 0);
  // The size bytes carry 7 bits each and do not count the 10-byte header: 0, 0, 2, 1 means 2 * 128
  // + 1 = 257, so the audio starts at byte 267.
  const uint8 header[] = {'I', 'D', '3', 3, 0, 0, _b0, _b1, _b2, _b3};
  std::copy(std::begin(header), std::end(header), tag.begin());
  return tag;
}

std::vector<uint8> Id3v1() {
  std::vector<uint8> tag = Bytes("TAG");
  // An ID3v1 tag is a fixed 128 bytes at the very end of a file, recognised by its first three.
  tag.resize(128, ' ');
  return tag;
}

class Streams : public ::testing::Test {
protected:
  std::unique_ptr<sound_source_c> Mp3(const std::vector<uint8>& _bytes) {
    // Each call replaces the file at this path, so one test can go through many images.
    files.Put("music\\track.mp3", _bytes);
    return std::unique_ptr<sound_source_c>(system.CreateMp3Stream("music\\track.mp3", 1.0f, 0x10002));
  }
  std::unique_ptr<sound_source_c> Ogg(const std::vector<uint8>& _bytes) {
    files.Put("music\\track.ogg", _bytes);
    return std::unique_ptr<sound_source_c>(system.CreateOggStream("music\\track.ogg", 1.0f, 0x10002));
  }

  // Declared before the system so that it is destroyed after it, and the files outlast any source
  // still open.
  velmora_test::wave_files_c files;
  plain_system_c system;
};

TEST_F(Streams, Mp3AudioRangeSkipsTagsAndJunk) {
  const std::vector<uint8> frames = mpeg_test::Layer2Stream(6);
  const std::vector<uint8> junk(100, 0x00);
  struct case_t {
    const char* name;
    std::vector<uint8> file;
    int64 start, end_from_size;
  };
  // Start and end are judged separately. An ID3v2 tag at the front moves the start and leaves the
  // end at the file's size, even if a TAG block follows; without one, the trailing 128 bytes are
  // cut off.
  const case_t cases[] = {
      {"bare frames", frames, 0, 0},
      {"ID3v2 of 257 bytes", Concat({Id3v2(0, 0, 2, 1, 257), frames}), 10 + 257, 0},
      {"ID3v2 keeps a trailing TAG", Concat({Id3v2(0, 0, 2, 1, 257), frames, Id3v1()}), 10 + 257, 0},
      {"junk before the first sync", Concat({junk, frames}), 100, 0},
      {"trailing ID3v1", Concat({frames, Id3v1()}), 0, 128},
      {"junk and ID3v1", Concat({junk, frames, Id3v1()}), 100, 128},
  };
  // One reference serves all cases, since tags and junk must not add or change a single byte of
  // PCM.
  const std::vector<uint8> expected = DecodeMpeg(frames);
  for (const case_t& c : cases) {
    std::unique_ptr<sound_source_c> stream = Mp3(c.file);
    auto& mp3 = dynamic_cast<mp3_stream_c&>(*stream);
    EXPECT_EQ(mp3.GetAudioStart(), c.start) << c.name;
    EXPECT_EQ(mp3.GetAudioEnd(), int64(c.file.size()) - c.end_from_size) << c.name;
    EXPECT_EQ(ReadAll(*stream), expected) << c.name;
  }
}

TEST_F(Streams, Mp3JunkIsSkippedForAtMost1024Bytes) {
  const std::vector<uint8> frames = mpeg_test::Layer2Stream(6);
  // This is the limit itself: all 1024 bytes are passed over and the first frame is found right
  // behind them. With 1500 bytes below, the search gives up with 476 bytes of junk still ahead.
  std::unique_ptr<sound_source_c> stream = Mp3(Concat({std::vector<uint8>(1024, 0x11), frames}));
  EXPECT_EQ(dynamic_cast<mp3_stream_c&>(*stream).GetAudioStart(), 1024);
  EXPECT_EQ(ReadAll(*stream), DecodeMpeg(frames));
  // The stream has to go before the next open, or the source list could not be empty at the end.
  stream.reset();
  // From byte 1024 on the decoder sees junk again and finds no stream start.
  velmora_test::ExpectFileError([&] { return Mp3(Concat({std::vector<uint8>(1500, 0x11), frames})).release(); },
                                file_error_c::cause_unknown_format);
  EXPECT_TRUE(system.GetSources().empty());
}

TEST_F(Streams, RefusesWhatItCannotDecode) {
  struct case_t {
    const char* name;
    bool ogg;
    std::vector<uint8> file;
  };
  // One valid file serves two cases, as the wrong format for the MPEG decoder and as the source of
  // the truncated image.
  const std::vector<uint8> ogg = velmora_test::MakeOggVorbis(1, 22050, 5000);
  // The text for Ogg begins with the real page signature, so a check of the first four bytes alone
  // would let it through.
  const case_t cases[] = {
      {"text as MP3", false, Bytes("just some words, no frames at all")},
      {"empty MP3", false, {}},
      {"an Ogg file as MP3", false, ogg},
      {"text as Ogg", true, Bytes("OggS but not really")},
      {"empty Ogg", true, {}},
      {"Ogg cut after its first page", true, Slice(ogg, 0, 60)},
      {"an MP3 as Ogg", true, mpeg_test::Layer2Stream(4)},
  };
  for (const case_t& c : cases) {
    try {
      std::unique_ptr<sound_source_c> stream = c.ogg ? Ogg(c.file) : Mp3(c.file);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_unknown_format) << c.name;
      // The error must name the file that was asked for, not just the kind of failure.
      EXPECT_STREQ(error.path.GetData(), c.ogg ? "music\\track.ogg" : "music\\track.mp3") << c.name;
    }
    EXPECT_TRUE(system.GetSources().empty()) << c.name;
  }
  EXPECT_THROW(system.CreateOggStream("music\\none.ogg", 1.0f, 0), file_error_c);
  EXPECT_TRUE(system.GetSources().empty());
}

TEST_F(Streams, QueriesDescribeTheDecodedPcm) {
  struct case_t {
    const char* name;
    bool ogg;
    std::vector<uint8> file;
    int channels, rate;
    float duration;
  };
  const case_t cases[] = {
      {"Layer II stereo", false, mpeg_test::Layer2Stream(10), 2, 48000, 10 * 1152 / 48000.0f},
      {"Layer II mono", false, mpeg_test::Layer2Stream(10, 3), 1, 48000, 10 * 1152 / 48000.0f},
      {"Layer I stereo", false, mpeg_test::Layer1Stream(9), 2, 44100, 3 * 1152 / 44100.0f},
      {"Vorbis mono", true, velmora_test::MakeOggVorbis(1, 22050, 66150), 1, 22050, 3.0f},
      {"Vorbis stereo", true, velmora_test::MakeOggVorbis(2, 44100, 22050), 2, 44100, 0.5f},
  };
  for (const case_t& c : cases) {
    std::unique_ptr<sound_source_c> stream = c.ogg ? Ogg(c.file) : Mp3(c.file);
    EXPECT_EQ(stream->GetChannels(), c.channels) << c.name;
    EXPECT_EQ(stream->GetSampleRate(), c.rate) << c.name;
    EXPECT_EQ(stream->GetBitsPerSample(), 16) << c.name;
    // The tolerance is slightly more than one frame of 1152 samples, which lasts 0.024 s at 48000
    // Hz and 0.026 s at 44100 Hz.
    EXPECT_NEAR(stream->GetDuration(), c.duration, 0.03f) << c.name;
    if (c.ogg) {
      // Ogg lengths are exact to the sample: 0.5 s at 44100 Hz is 22050 frames, times 2 channels
      // and 2 bytes is 88200. Adding 0.5 keeps float error from losing a frame.
      EXPECT_EQ(ReadAll(*stream).size(), size_t(c.duration * c.rate + 0.5f) * c.channels * 2) << c.name;
    }
  }
}

TEST_F(Streams, PlainStreamsDecodeButAreSilent) {
  for (bool ogg : {false, true}) {
    std::unique_ptr<sound_source_c> stream =
        ogg ? Ogg(velmora_test::MakeOggVorbis(1, 22050, 4000)) : Mp3(mpeg_test::Layer2Stream(3));
    EXPECT_EQ(system.GetSources().front(), stream.get());
    // Without a device behind the stream, the playback calls report failure, yet reading below
    // still yields PCM.
    EXPECT_FALSE(stream->Play());
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FALSE(stream->Stop());
    EXPECT_FALSE(stream->Update());
    EXPECT_FALSE(stream->SetVolume(-6.0f));
    EXPECT_FALSE(ReadAll(*stream).empty());
  }
}

TEST_F(Streams, SeekLandsOnTheSampleOfTheTime) {
  const std::vector<uint8> mp3_file = mpeg_test::Layer2Stream(12);
  const std::vector<uint8> mp3_pcm = DecodeMpeg(mp3_file);
  const std::vector<uint8> ogg_file = velmora_test::MakeOggVorbis(1, 22050, 66150);
  // The temporary stream lives until the end of this statement, long enough to be read whole.
  std::vector<uint8> ogg_pcm = ReadAll(*Ogg(ogg_file));
  struct case_t {
    bool ogg;
    float seconds;
    size_t byte;
  };
  // Times are cut down to a whole sample: 0.1234 s at 48000 Hz is 5923.2, so sample 5923, and at 4
  // bytes a frame that is byte 23692. Negative times count as 0.
  const case_t cases[] = {
      {false, 0.0f, 0},
      {false, 0.05f, 2400 * 4},
      {false, 0.1234f, 5923 * 4},
      {false, -2.0f, 0},
      {true, 2.0f, 88200},  // 22050 Hz mono: 44100 samples of 2 bytes dropped
      {true, 0.5f, 22050},
      {true, -1.0f, 0},
  };
  for (const case_t& c : cases) {
    std::unique_ptr<sound_source_c> stream = c.ogg ? Ogg(ogg_file) : Mp3(mp3_file);
    // An odd count stops in the middle of a sample, so Seek must also drop whatever is left of a
    // partly read block.
    ReadCount(*stream, 777);  // somewhere else first
    EXPECT_TRUE(stream->Seek(c.seconds)) << c.seconds;
    const std::vector<uint8>& pcm = c.ogg ? ogg_pcm : mp3_pcm;
    EXPECT_EQ(ReadCount(*stream, 4000), Slice(pcm, c.byte, 4000)) << (c.ogg ? "Ogg " : "MP3 ") << c.seconds;
  }
  // The data lasts 3 s, and a seek beyond it reports failure instead of settling on the end.
  EXPECT_FALSE(Ogg(ogg_file)->Seek(3.5f)) << "the data ends first";
}

TEST_F(Streams, LoopingReadGoesBackToTheLoopStart) {
  const std::vector<uint8> file = velmora_test::MakeOggVorbis(1, 8000, 4000);
  const std::vector<uint8> pcm = ReadAll(*Ogg(file));
  ASSERT_EQ(pcm.size(), 8000u);
  struct case_t {
    const char* name;
    bool loop;
    float loop_start;
    std::vector<uint8> expected;
  };
  // 17000 bytes span two ends of the 8000-byte data. From 0.25 s, which is byte 4000, that makes
  // 8000 + 4000 + 4000 + 1000. A loop start beyond the end gives a single pass, as without
  // looping, and not an endless search for data.
  const case_t cases[] = {
      {"not looping", false, 0.0f, pcm},
      {"from the start", true, 0.0f, Concat({pcm, pcm, Slice(pcm, 0, 1000)})},
      {"from 0.25 s", true, 0.25f, Concat({pcm, Slice(pcm, 4000), Slice(pcm, 4000), Slice(pcm, 4000, 1000)})},
      {"negative start is 0", true, -3.0f, Concat({pcm, pcm, Slice(pcm, 0, 1000)})},
      {"start beyond the end", true, 60.0f, pcm},
  };
  for (const case_t& c : cases) {
    std::unique_ptr<sound_source_c> stream = Ogg(file);
    EXPECT_TRUE(stream->SetLoop(c.loop));
    EXPECT_TRUE(stream->SetLoopStart(c.loop_start));
    EXPECT_EQ(ReadCount(*stream, 17000), c.expected) << c.name;
  }
  // The same rule over the MPEG decoder.
  const std::vector<uint8> frames = mpeg_test::Layer2Stream(2);
  const std::vector<uint8> mpeg = DecodeMpeg(frames);
  std::unique_ptr<sound_source_c> mp3 = Mp3(frames);
  mp3->SetLoop(true);
  mp3->SetLoopStart(100.0f);
  // The decoder's last block lies past its end position; a loop start
  // beyond that end must not replay it forever.
  EXPECT_EQ(ReadCount(*mp3, unsigned(mpeg.size() * 3)), mpeg);
  EXPECT_FALSE(mp3->Seek(100.0f));
  mp3->SetLoopStart(0.0f);
  // The failed seek and the read before it leave the decoder at the end, so it has to be rewound
  // before two full laps can be compared.
  mp3->Seek(0.0f);
  EXPECT_EQ(ReadCount(*mp3, unsigned(mpeg.size() * 2)), Concat({mpeg, mpeg}));
}

TEST_F(Streams, ClonesStartAtTheBeginningWithTheLoopSettings) {
  for (bool ogg : {false, true}) {
    std::unique_ptr<sound_source_c> stream =
        ogg ? Ogg(velmora_test::MakeOggVorbis(2, 11025, 3000)) : Mp3(mpeg_test::Layer2Stream(4));
    // Moves the original away from the start, so a clone that took over its position would deliver
    // different bytes below.
    const std::vector<uint8> first = ReadCount(*stream, 2000);
    stream->SetLoop(true);
    stream->SetLoopStart(0.01f);
    std::unique_ptr<sound_source_c> clone(stream->Clone());
    auto& copy = dynamic_cast<streamed_source_c&>(*clone);
    EXPECT_TRUE(copy.GetLoop());
    EXPECT_FLOAT_EQ(copy.GetLoopStart(), 0.01f);
    EXPECT_EQ(clone->GetFlags(), 0x10002);
    EXPECT_EQ(system.GetSources().back(), clone.get());
    EXPECT_EQ(ReadCount(*clone, 2000), first) << (ogg ? "Ogg" : "MP3");
    // The original goes on where it was, with its own decoder and image.
    clone.reset();
    // Read after the clone is gone, which would fail if the two shared a decoder that the clone
    // took with it.
    EXPECT_EQ(ReadCount(*stream, 100).size(), 100u);
  }
}

} // namespace

namespace {

// Real MPEG audio files (the shared conformance vectors) as music files,
// bare and behind an ID3v2 tag.
TEST_F(Streams, ConformanceVectorsPlayAsMp3Files) {
  auto folder = velmora_test::SharedTestData("mpeg-audio");
  // The vectors are optional data, so without them the test counts as skipped, not failed.
  if (!folder) GTEST_SKIP() << "no shared MPEG audio test data (VELMORA_TESTDATA)";
  for (const char* name : {"l2-fl10", "l3-compl", "M2L3_noise"}) {
    const std::vector<uint8> bits = mpeg_test::ReadWhole(*folder / (std::string(name) + ".bit"));
    // A vector that yields no bytes is passed over, so an incomplete folder still tests the
    // others.
    if (bits.empty()) continue;
    const std::vector<uint8> expected = DecodeMpeg(bits);
    // The tag's size bytes 0, 0, 0, 20 match its 20-byte body, which puts the audio 30 bytes into
    // the file; both forms must decode to the same PCM.
    for (const std::vector<uint8>& file : {bits, Concat({Id3v2(0, 0, 0, 20, 20), bits})}) {
      std::unique_ptr<sound_source_c> stream = Mp3(file);
      EXPECT_GT(stream->GetDuration(), 0.0f) << name;
      EXPECT_EQ(ReadAll(*stream, 10000), expected) << name;
    }
  }
}

} // namespace
