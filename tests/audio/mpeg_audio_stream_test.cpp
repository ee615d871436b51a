#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_test_frames.h"
#include "support/pipe_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using mpeg_test::frame_t;

namespace {

// The result of opening and reading to the end. When opening fails, size and bytes keep their
// empty defaults. The size is the decoder's own figure, taken before reading, and can be smaller
// than the number of bytes read.
struct decoded_t {
  int result = -1;
  int rate = 0;
  int stereo = 0;
  int64 size = 0;
  std::vector<uint8> bytes;
};

// The defaults give 16-bit output at the full rate with the source's own channels. The cases below
// fill the fields by position: integer output, shift, channel mode.
struct options_t {
  int integer_output = 1;
  int shift = 0;
  int channel_mode = 0;
};

decoded_t Decode(std::vector<uint8> _stream, options_t _options = {})
{
  decoded_t decoded;
  // Declared before the decoder, so the parent is still there when the decoder is destroyed.
  memory_stream_c input;
  input.Open(_stream.data(), int64(_stream.size()), 0);
  mpeg_audio_stream_c decoder;
  decoded.result = decoder.Open(&input, decoded.rate, decoded.stereo, _options.integer_output, _options.shift,
                                _options.channel_mode);
  if (decoded.result != 0)
    return decoded;
  decoded.size = decoder.Control(data_stream_c::control_size, nullptr, 0);
  // 3000 does not divide the 4608 bytes of a stereo block, so reads start and stop in the middle
  // of blocks.
  std::vector<uint8> chunk(3000);
  for (;;) {
    int64 got = decoder.Read(chunk.data(), int64(chunk.size()));
    decoded.bytes.insert(decoded.bytes.end(), chunk.begin(), chunk.begin() + got);
    // A read that delivers less than was asked for marks the end.
    if (got < int64(chunk.size()))
      break;
  }
  return decoded;
}

std::vector<int16> Samples(const std::vector<uint8>& _bytes)
{
  std::vector<int16> samples(_bytes.size() / 2);
  std::memcpy(samples.data(), _bytes.data(), samples.size() * 2);
  return samples;
}

std::vector<uint8> Concat(std::initializer_list<std::vector<uint8>> _parts)
{
  std::vector<uint8> all;
  for (const std::vector<uint8>& part : _parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// 1152 samples for each of two channels at 2 bytes: 4608 bytes.
constexpr int64 stereo_block = 1152 * 2 * 2;

} // namespace

TEST(MpegAudioStream, OpeningRefusesWhatIsNotAStreamStart)
{
  struct open_case_t {
    const char* name;
    std::vector<uint8> bytes;
  };
  auto header = [](int _version, int _layer, int _bitrate, int _rate) {
    frame_t frame;
    frame.version_bits = _version;
    frame.bitrate_index = _bitrate;
    frame.rate_index = _rate;
    frame.layer_bits = _layer;
    mpeg_test::bit_writer_c writer;
    mpeg_test::PutHeader(writer, frame);
    // Filled up with zeros, so that the header is what gets refused and not a lack of data.
    writer.bytes.resize(400, 0);
    return writer.bytes;
  };
  // Four good frames follow the tag, yet opening must fail: it wants a frame header at the very
  // first byte and does not search for one.
  std::vector<uint8> tagged = mpeg_test::Layer2Stream(4);
  tagged.insert(tagged.begin(), {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0});
  std::vector<uint8> junk(5000);
  // 131 is odd, so the pattern runs through all byte values, 0xFF included. The byte after 0xFF is
  // always 0x82, which cannot continue a sync word.
  for (size_t i = 0; i < junk.size(); ++i)
    junk[i] = uint8(i * 131 + 7);
  const open_case_t cases[] = {
      {"empty", {}},
      {"three bytes", {0xFF, 0xFD, 0x44}},
      {"junk", junk},
      {"tag in front", tagged},
      {"free format", header(3, 2, 0, 1)},
      {"bitrate index 15", header(3, 2, 15, 1)},
      {"reserved layer", header(3, 0, 4, 1)},
      {"reserved version", header(1, 2, 4, 1)},
      {"reserved sampling rate", header(3, 2, 4, 3)},
      {"MPEG 2.5 Layer II", header(0, 2, 4, 1)},
      {"MPEG 2.5 Layer I", header(0, 3, 4, 1)},
  };
  for (const open_case_t& open_case : cases) {
    SCOPED_TRACE(open_case.name);
    decoded_t decoded = Decode(open_case.bytes);
    EXPECT_EQ(decoded.result, -1);
  }
}

TEST(MpegAudioStream, LayerTwoBlocksSizeAndEnd)
{
  std::vector<uint8> stream = mpeg_test::Layer2Stream(10);
  decoded_t decoded = Decode(stream);
  ASSERT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.rate, 48000);
  EXPECT_EQ(decoded.stereo, 1);
  // 10 frames of 192 bytes at 64 kbit/s: round((1920 + 1) x 48000 / (144 x 64000)) = 10 blocks.
  EXPECT_EQ(decoded.size, 10 * stereo_block);
  // The blocks, then the one silent block of the failed header search.
  ASSERT_EQ(int64(decoded.bytes.size()), 11 * stereo_block);
  std::vector<int16> samples = Samples(decoded.bytes);
  int64 loud = 0;
  // Stops before the final silent block: 2304 is the number of samples in a stereo block, both
  // channels counted.
  for (size_t i = 0; i < 10 * 2304; ++i)
    loud += std::abs(samples[i]) > 50;
  EXPECT_GT(loud, 10000);
}

TEST(MpegAudioStream, DamagedFramesAreSkipped)
{
  auto frame = [](int _bitrate_index, int _rate_index) {
    frame_t spec;
    spec.signal = true;
    spec.bitrate_index = _bitrate_index;
    spec.rate_index = _rate_index;
    return mpeg_test::Layer2Frame(spec);
  };
  // Index 4 is 64 kbit/s and rate index 1 is 48000 Hz, which makes frames of 144 * 64000 / 48000 =
  // 192 bytes.
  std::vector<uint8> good = frame(4, 1);
  std::vector<uint8> truncated(good.begin(), good.begin() + 60);
  struct damage_case_t {
    const char* name;
    std::vector<uint8> stream;
    int64 blocks; // decoded, the final silent block included
  };
  // Each count is the frames decoded plus the silent block. Three good frames around a bad one
  // give 3 + 1 = 4; two good frames before three of another sampling rate give 2 + 1 = 3. A frame
  // cut off in its data still makes a block, so that case gives 2 + 1 + 1 = 4, while a header cut
  // off after two bytes makes none.
  const damage_case_t cases[] = {
      {"bitrate index 15 inside", Concat({good, good, frame(15, 1), good}), 4},
      {"free format inside", Concat({good, frame(0, 1), good, good}), 4},
      {"sampling rate changes", Concat({good, good, frame(4, 0), frame(4, 0), frame(4, 0)}), 3},
      {"junk between frames", Concat({good, {0x12, 0xFF, 0x00, 0xFF}, good}), 3},
      {"0xFF run before a frame", Concat({good, {0xFF, 0xFF}, good}), 3},
      {"truncated last frame", Concat({good, good, truncated}), 4},
      {"truncated header", Concat({good, {0xFF, 0xFD}}), 2},
  };
  for (const damage_case_t& damage_case : cases) {
    SCOPED_TRACE(damage_case.name);
    decoded_t decoded = Decode(damage_case.stream);
    ASSERT_EQ(decoded.result, 0);
    EXPECT_EQ(int64(decoded.bytes.size()), damage_case.blocks * stereo_block);
  }
}

TEST(MpegAudioStream, SynchronisesOnTheLastByteOfAnFFRun)
{
  // 0xFF 0xFF 0xFD: the first 0xFF followed by 0xFF would read as a Layer I
  // header; the search must take the second one.
  std::vector<uint8> stream = Concat({mpeg_test::Layer2Stream(1), {0xFF}, mpeg_test::Layer2Stream(2)});
  decoded_t with_run = Decode(stream);
  // Three good frames either way, so both decodings must have four blocks.
  decoded_t plain = Decode(mpeg_test::Layer2Stream(3));
  ASSERT_EQ(with_run.result, 0);
  ASSERT_EQ(plain.result, 0);
  // Same frames except the phase of the signal: compare the block count.
  EXPECT_EQ(with_run.bytes.size(), plain.bytes.size());
}

TEST(MpegAudioStream, LayerOneMakesBlocksOfThreeFrames)
{
  for (int mode : {0, 3}) {
    SCOPED_TRACE(mode);
    decoded_t decoded = Decode(mpeg_test::Layer1Stream(9, mode));
    ASSERT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.rate, 44100);
    int64 block = 1152 * 2 * (mode == 3 ? 1 : 2);
    EXPECT_EQ(decoded.size, 3 * block);
    EXPECT_EQ(int64(decoded.bytes.size()), 4 * block);
  }
}

TEST(MpegAudioStream, ShiftAndChannelModes)
{
  struct output_case_t {
    const char* name;
    int source_mode;
    options_t options;
    int rate;
    int stereo;
    int64 block;
  };
  // Each shift step halves both the rate and the samples in a block: shift 1 gives 24000 Hz and
  // 576 samples, at 4 bytes per 16-bit stereo sample. Shifts outside 0 to 2 act as the nearest
  // valid one. Float samples take 4 bytes, hence 1152 * 8 for stereo.
  const output_case_t cases[] = {
      {"shift 1", 0, {1, 1, 0}, 24000, 1, 576 * 4},
      {"shift 2", 0, {1, 2, 0}, 12000, 1, 288 * 4},
      {"shift 3 acts as 2", 0, {1, 3, 0}, 12000, 1, 288 * 4},
      {"negative shift acts as 0", 0, {1, -1, 0}, 48000, 1, 1152 * 4},
      {"stereo mixed to mono", 0, {1, 0, 1}, 48000, 0, 1152 * 2},
      {"mono duplicated", 3, {1, 0, 2}, 48000, 1, 1152 * 4},
      {"mono kept", 3, {1, 0, 0}, 48000, 0, 1152 * 2},
      {"stereo as mono mix twice", 0, {1, 0, -2}, 48000, 1, 1152 * 4},
      {"float output", 0, {0, 0, 0}, 48000, 1, 1152 * 8},
  };
  for (const output_case_t& output_case : cases) {
    SCOPED_TRACE(output_case.name);
    decoded_t decoded = Decode(mpeg_test::Layer2Stream(3, output_case.source_mode), output_case.options);
    ASSERT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.rate, output_case.rate);
    EXPECT_EQ(decoded.stereo, output_case.stereo);
    EXPECT_EQ(decoded.size, 3 * output_case.block);
    EXPECT_EQ(int64(decoded.bytes.size()), 4 * output_case.block);
  }
}

TEST(MpegAudioStream, ShiftedOutputIsTheDecimatedFullRateOutput)
{
  // The signal lives in subband 0 only, so nothing is lost by dropping the
  // upper subbands; what remains is the sampling.
  std::vector<uint8> stream = mpeg_test::Layer2Stream(6, 3);
  std::vector<float> full, half, quarter;
  for (int shift : {0, 1, 2}) {
    // Float output keeps the truncation to 16 bits out of the comparison.
    decoded_t decoded = Decode(stream, {0, shift, 0});
    ASSERT_EQ(decoded.result, 0);
    std::vector<float>& target = shift == 0 ? full : shift == 1 ? half : quarter;
    target.resize(decoded.bytes.size() / 4);
    std::memcpy(target.data(), decoded.bytes.data(), target.size() * 4);
  }
  ASSERT_EQ(half.size() * 2, full.size());
  ASSERT_EQ(quarter.size() * 4, full.size());
  double largest = 0.0;
  for (size_t i = 0; i < half.size(); ++i) {
    EXPECT_NEAR(half[i], full[2 * i], 0.5) << i;
    largest = std::max(largest, double(std::abs(full[2 * i])));
  }
  for (size_t i = 0; i < quarter.size(); ++i)
    EXPECT_NEAR(quarter[i], full[4 * i], 0.5) << i;
  // Guards against a silent signal, for which the tolerance of 0.5 would hold without proving
  // anything.
  EXPECT_GT(largest, 100.0);
}

TEST(MpegAudioStream, MonoDuplicatedAndChannelMatrix)
{
  std::vector<uint8> stream = mpeg_test::Layer2Stream(3, 3);
  memory_stream_c input;
  input.Open(stream.data(), int64(stream.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate, stereo;
  // Channel mode 2 writes the mono source to both channels, so the pairs must be equal before a
  // matrix is set.
  ASSERT_EQ(decoder.Open(&input, rate, stereo, 0, 0, 2), 0);
  std::vector<float> plain(2304);
  // Uses up exactly the first block, so that the next read gets one decoded with the matrix in
  // place.
  ASSERT_EQ(decoder.Read(plain.data(), 2304 * 4), 2304 * 4);
  for (size_t i = 0; i < plain.size(); i += 2)
    ASSERT_EQ(plain[i], plain[i + 1]);

  const float matrix[9] = {1, 0, 1, 0, 1, 0.5f, 0.5f, 0.5f, 1};
  decoder.Control(mpeg_audio_stream_c::control_set_channel_matrix, const_cast<float*>(matrix), 0);
  std::vector<float> shaped(2304);
  ASSERT_EQ(decoder.Read(shaped.data(), 2304 * 4), 2304 * 4);
  float loudest = 0;
  for (size_t i = 0; i < shaped.size(); i += 2) {
    EXPECT_FLOAT_EQ(shaped[i + 1], shaped[i] * 0.5f);
    loudest = std::max(loudest, std::abs(shaped[i]));
  }
  EXPECT_GT(loudest, 100.0f);
}

TEST(MpegAudioStream, GainAndEqualisers)
{
  std::vector<uint8> stream = mpeg_test::Layer2Stream(4);
  // Opens a new decoder for each setting, so no filter history or earlier setting leaks into the
  // next result. Code 0 sets nothing and gives the reference.
  auto decode_with = [&](int _code, const float* _values) {
    memory_stream_c input;
    input.Open(stream.data(), int64(stream.size()), 0);
    mpeg_audio_stream_c decoder;
    int rate, stereo;
    EXPECT_EQ(decoder.Open(&input, rate, stereo, 0, 0, 0), 0);
    if (_code)
      decoder.Control(_code, const_cast<float*>(_values), 0);
    // The first block was decoded at opening, and the filter history reaches
    // into the next one: compare the third.
    decoder.Read(nullptr, 2 * 2304 * 4);
    std::vector<float> samples(2304);
    EXPECT_EQ(decoder.Read(samples.data(), int64(samples.size() * 4)), int64(samples.size() * 4));
    return samples;
  };
  std::vector<float> plain = decode_with(0, nullptr);
  float half = 0.5f;
  std::vector<float> halved = decode_with(mpeg_audio_stream_c::control_set_gain, &half);
  std::vector<float> lines_v(576, 0.25f);
  std::vector<float> lines_one(576, 1.0f);
  std::vector<float> bands_one(32, 1.0f);
  // Close to one but not equal: such an equaliser must still be applied and not be taken for the
  // neutral one.
  std::vector<float> bands_near(32, 0.999f);
  std::vector<float> quarter = decode_with(mpeg_audio_stream_c::control_set_line_equalizer, lines_v.data());
  std::vector<float> unity_lines = decode_with(mpeg_audio_stream_c::control_set_line_equalizer, lines_one.data());
  std::vector<float> unity_bands = decode_with(mpeg_audio_stream_c::control_set_equalizer, bands_one.data());
  std::vector<float> near_bands = decode_with(mpeg_audio_stream_c::control_set_equalizer, bands_near.data());
  bool near_differs = false;
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_NEAR(halved[i], plain[i] * 0.5f, 0.01f);
    EXPECT_NEAR(quarter[i], plain[i] * 0.25f, 0.01f);
    // Exact equality on purpose: an equaliser of ones must not change a single bit of the output.
    EXPECT_EQ(unity_lines[i], plain[i]);
    EXPECT_EQ(unity_bands[i], plain[i]);
    near_differs |= near_bands[i] != plain[i];
  }
  EXPECT_TRUE(near_differs);
}

TEST(MpegAudioStream, SaturationInIntegerOutputOnly)
{
  frame_t frame;
  frame.signal = true;
  frame.scalefactor = 0; // the largest multiplier
  frame.mode = 3;
  frame.bitrate_index = 1;
  // Must fit the bit rate: index 1 is 32 kbit/s, and 144 * 32000 / 48000 = 96.
  frame.frame_bytes = 96;
  std::vector<uint8> stream;
  for (int i = 0; i < 4; ++i) {
    frame.phase = i;
    std::vector<uint8> bytes = mpeg_test::Layer2Frame(frame);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  decoded_t integer = Decode(stream, {1, 0, 0});
  // The float output is not clipped and serves as the reference for what each integer sample
  // should have become.
  decoded_t real = Decode(stream, {0, 0, 0});
  ASSERT_EQ(integer.result, 0);
  ASSERT_EQ(real.result, 0);
  std::vector<int16> samples = Samples(integer.bytes);
  std::vector<float> floats(real.bytes.size() / 4);
  std::memcpy(floats.data(), real.bytes.data(), floats.size() * 4);
  ASSERT_EQ(samples.size(), floats.size());
  int clipped = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (floats[i] > 32767.0f) {
      EXPECT_EQ(samples[i], 32767);
      ++clipped;
    } else if (floats[i] < -32768.0f) {
      EXPECT_EQ(samples[i], -32768);
      ++clipped;
    } else {
      EXPECT_EQ(samples[i], int16(floats[i])); // truncation toward zero
    }
  }
  // Without samples beyond the range the two saturation branches would never have been tested.
  EXPECT_GT(clipped, 0);
}

TEST(MpegAudioStream, SeekingMatchesStraightDecoding)
{
  for (bool layer1 : {false, true}) {
    SCOPED_TRACE(layer1 ? "Layer I" : "Layer II");
    std::vector<uint8> stream = layer1 ? mpeg_test::Layer1Stream(30) : mpeg_test::Layer2Stream(12);
    decoded_t straight = Decode(stream);
    ASSERT_EQ(straight.result, 0);
    memory_stream_c input;
    input.Open(stream.data(), int64(stream.size()), 0);
    mpeg_audio_stream_c decoder;
    int rate, stereo;
    ASSERT_EQ(decoder.Open(&input, rate, stereo, 1, 0, 0), 0);
    int64 size = decoder.Control(data_stream_c::control_size, nullptr, 0);
    ASSERT_GT(size, 4 * stereo_block);

    // The targets jump forwards and backwards, to block starts and into blocks. Going back needs
    // the filter history to be rebuilt, or the first samples would differ from straight decoding.
    for (int64 target : {5 * stereo_block + 100, 2 * stereo_block, int64(0), stereo_block + 4, 5 * stereo_block + 8}) {
      SCOPED_TRACE(target);
      EXPECT_EQ(decoder.Seek(target), target);
      EXPECT_EQ(decoder.Control(data_stream_c::control_position, nullptr, 0), target);
      // More than one block of 4608 bytes, so every read crosses a block boundary.
      std::vector<uint8> bytes(6000);
      ASSERT_EQ(decoder.Read(bytes.data(), 6000), 6000);
      EXPECT_EQ(std::memcmp(bytes.data(), straight.bytes.data() + target, 6000), 0);
    }
    // Targets outside the stream are moved to the nearest end, and the position reached is
    // returned.
    EXPECT_EQ(decoder.Seek(-10), 0);
    EXPECT_EQ(decoder.Seek(size * 4), size);
    std::vector<uint8> tail(stereo_block * 2);
    // Beyond the announced size there can be no more than the one silent block.
    EXPECT_LE(decoder.Read(tail.data(), int64(tail.size())), stereo_block);
  }
}

TEST(MpegAudioStream, PeekLeavesThePosition)
{
  std::vector<uint8> stream = mpeg_test::Layer2Stream(5);
  decoded_t straight = Decode(stream);
  memory_stream_c input;
  input.Open(stream.data(), int64(stream.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate, stereo;
  ASSERT_EQ(decoder.Open(&input, rate, stereo, 1, 0, 0), 0);
  // A null buffer skips the bytes. Stopping 10 bytes before the block ends makes the 40 peeked
  // bytes span two blocks: 10 from the first and 30 from the next, which must be decoded without
  // losing the first.
  decoder.Read(nullptr, stereo_block - 10);
  std::vector<uint8> peeked(40), read(40);
  EXPECT_EQ(decoder.Peek(peeked.data(), 40), 40);
  EXPECT_EQ(decoder.Control(data_stream_c::control_position, nullptr, 0), stereo_block - 10);
  EXPECT_EQ(decoder.Read(read.data(), 40), 40);
  EXPECT_EQ(peeked, read);
  EXPECT_EQ(std::memcmp(read.data(), straight.bytes.data() + stereo_block - 10, 40), 0);
}

TEST(MpegAudioStream, UnseekableParent)
{
  std::vector<uint8> stream = mpeg_test::Layer2Stream(6);
  decoded_t straight = Decode(stream);
  velmora_test::pipe_stream_c pipe(stream);
  mpeg_audio_stream_c decoder;
  int rate, stereo;
  ASSERT_EQ(decoder.Open(&pipe, rate, stereo, 1, 0, 0), 0);
  // The size comes out as 0 when the parent cannot seek.
  EXPECT_EQ(decoder.Control(data_stream_c::control_size, nullptr, 0), 0);
  EXPECT_FALSE(decoder.GetFlags() & data_stream_c::flag_seekable);
  // The refused seek returns the position, still 0, and the read below must then deliver
  // everything from the start.
  EXPECT_EQ(decoder.Seek(stereo_block), 0);
  // Larger than the output, so that the read falls short and sets the read-end state checked last.
  std::vector<uint8> all(straight.bytes.size() + 1000);
  EXPECT_EQ(decoder.Read(all.data(), int64(all.size())), int64(straight.bytes.size()));
  EXPECT_EQ(std::memcmp(all.data(), straight.bytes.data(), straight.bytes.size()), 0);
  EXPECT_EQ(decoder.Control(data_stream_c::control_read_end, nullptr, 0), 1);
}

TEST(MpegAudioStream, EndQueryAndSeekSwitch)
{
  std::vector<uint8> stream = mpeg_test::Layer2Stream(2);
  memory_stream_c input;
  input.Open(stream.data(), int64(stream.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate, stereo;
  ASSERT_EQ(decoder.Open(&input, rate, stereo, 1, 0, 0), 0);
  EXPECT_EQ(decoder.Control(data_stream_c::control_at_end, nullptr, 0), 0);
  // Two frames and the silent block, although ten blocks were asked for.
  EXPECT_EQ(decoder.Read(nullptr, 10 * stereo_block), 3 * stereo_block);
  EXPECT_EQ(decoder.Control(data_stream_c::control_read_end, nullptr, 0), 1);
  // The new value travels in the third argument; the query below returns it.
  EXPECT_EQ(decoder.Control(mpeg_audio_stream_c::control_set_seek_without_priming, nullptr, 1), 0);
  EXPECT_EQ(decoder.Control(mpeg_audio_stream_c::control_seek_without_priming, nullptr, 0), 1);
  EXPECT_EQ(decoder.Seek(0), 0); // clears the end
  EXPECT_EQ(decoder.Control(data_stream_c::control_read_end, nullptr, 0), 0);
  // The same length as before: the silent block is delivered again after the rewind.
  EXPECT_EQ(decoder.Read(nullptr, 10 * stereo_block), 3 * stereo_block);
}

namespace {

// A seekable stream of gigabytes of identical silent Layer II frames,
// produced on demand: long enough for block and byte arithmetic to pass
// 32 bits.
class endless_frames_c : public data_stream_c {
public:
  explicit endless_frames_c(int64 _size) : frame(mpeg_test::Layer2Frame(frame_t{})), size(_size)
  {
    Init(flag_readable | flag_seekable, 0, _size);
  }
  // Closed here, while calls to this class's overrides still reach them.
  ~endless_frames_c() override { Close(); }
  // Where the decoder last positioned its input, for the test to inspect; -1 until the first seek.
  int64 last_seek = -1;

protected:
  int64 DoRead(void* _buffer, int64 _count) override
  {
    // Reading is peeking plus advancing, so the two cannot disagree about the bytes or the end.
    int64 take = DoPeek(_buffer, _count);
    offset += take;
    return take;
  }
  int64 DoPeek(void* _buffer, int64 _count) override
  {
    // What is left, but no more than was asked for; at the end this is 0.
    int64 take = std::clamp<int64>(size - offset, 0, _count);
    uint8* out = static_cast<uint8*>(_buffer);
    // The byte at position p is frame[p % 192] for the 192-byte frame, so no data beyond one frame
    // is stored.
    for (int64 i = 0; i < take; ++i)
      out[i] = frame[size_t((offset + i) % int64(frame.size()))];
    return take;
  }
  int64 DoSeek(int64 _position) override
  {
    last_seek = offset = std::clamp<int64>(_position, 0, size);
    return offset;
  }

private:
  std::vector<uint8> frame;
  int64 size;
  int64 offset = 0;
};

} // namespace

TEST(MpegAudioStream, LongStreamArithmeticIn64Bits)
{
  // The input passes 2^32 = 4294967296 bytes, and the output is 40000000 * 4608 = 184320000000
  // bytes.
  const int64 frames = 40'000'000; // 192-byte frames: 7.68 GB of input
  endless_frames_c input(frames * 192);
  mpeg_audio_stream_c decoder;
  int rate, stereo;
  ASSERT_EQ(decoder.Open(&input, rate, stereo, 1, 0, 0), 0);
  EXPECT_EQ(decoder.Control(data_stream_c::control_size, nullptr, 0), frames * stereo_block);
  // Two bytes into a block near the end: the seek must find the block and keep the remainder.
  int64 target = (frames - 3) * stereo_block + 2;
  EXPECT_EQ(decoder.Seek(target), target);
  // Priming starts one block ahead of the target.
  EXPECT_EQ(input.last_seek, (frames - 4) * 192);
  std::vector<uint8> bytes(100);
  EXPECT_EQ(decoder.Read(bytes.data(), 100), 100);
}

TEST(MpegAudioStream, ClosingLeavesTheParentAlone)
{
  // Read past the estimated size (the final silent block), drop the parent,
  // then close: a close that re-seeks would decode from freed memory.
  std::vector<uint8> stream = mpeg_test::Layer2Stream(3);
  // On the heap, so that it can be deleted while the decoder is still open.
  auto* input = new memory_stream_c;
  input->Open(stream.data(), int64(stream.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate, stereo;
  ASSERT_EQ(decoder.Open(input, rate, stereo, 1, 0, 0), 0);
  // Three frames and the silent block, which leaves the position one block past the announced
  // size.
  EXPECT_EQ(decoder.Read(nullptr, 10 * stereo_block), 4 * stereo_block);
  EXPECT_GT(decoder.Control(data_stream_c::control_position, nullptr, 0),
            decoder.Control(data_stream_c::control_size, nullptr, 0));
  delete input;
  EXPECT_EQ(decoder.Close(), 0);
  EXPECT_EQ(decoder.GetFlags(), 0u);
}
