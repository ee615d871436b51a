#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_synthesis_kernels.h"
#include "audio/mpeg_test_compare.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using mpeg_test::Psnr;
using mpeg_test::ReadWhole;
using mpeg_test::ToSamples;

// The decoder expects a frame at the start of its input: callers strip
// whatever comes before, as the conformance files' leading padding.
size_t FirstFrame(const std::vector<uint8>& _bits)
{
  size_t at = 0;
  while (at + 1 < _bits.size() && !(_bits[at] == 0xFF && _bits[at + 1] >= 0xE0))
    ++at;
  return at;
}

struct decoded_t {
  bool opened = false;
  int rate = 0;
  int stereo = 0;
  std::vector<int16> samples;
};

decoded_t DecodeAll(const uint8* _bits, size_t _size)
{
  memory_stream_c input;
  EXPECT_EQ(input.Open(const_cast<uint8*>(_bits), int64(_size), 0), 0);
  mpeg_audio_stream_c decoder;
  decoded_t result;
  if (decoder.Open(&input, result.rate, result.stereo, 1, 0, 0) != 0)
    return result;
  result.opened = true;
  std::vector<int16> chunk(5000);
  for (;;) {
    int64 got = decoder.Read(chunk.data(), int64(chunk.size() * 2));
    result.samples.insert(result.samples.end(), chunk.begin(), chunk.begin() + got / 2);
    if (got < int64(chunk.size() * 2))
      break;
  }
  return result;
}

// Floors from the first measurement of this decoder (16-bit output, whose
// truncation toward zero and synthesis window cost against the reference's
// rounding); they catch any decoding fault, which costs tens of decibels.
struct vector_t {
  const char* name;
  int rate;
  int stereo;
  double floor;
  // Blocks at the start that the reference leaves out: its decoder drops
  // frames whose reservoir reaches before the file, where this decoder
  // delivers them with what its reservoir holds. The first block after
  // those still carries the start-up of each decoder and is not compared.
  size_t dropped_blocks = 0;
};

const vector_t vectors[] = {
    {"l3-compl", 48000, 0, 84.0},          {"l3-he_32khz", 32000, 0, 81.5},
    {"l3-he_44khz", 44100, 0, 81.5},       {"l3-he_48khz", 48000, 0, 81.5},
    {"l3-hecommon", 44100, 1, 82.0},       {"l3-si", 44100, 0, 92.0},
    {"l3-si_block", 44100, 0, 92.0},       {"l3-si_huff", 44100, 0, 73.5},
    {"l3-sin1k0db", 44100, 1, 73.5, 2},       {"l3-test45", 22050, 1, 81.0},
    {"l3-test46", 22050, 1, 79.5},         {"M2L3_bitrate_16_all", 16000, 0, 76.5},
    {"M2L3_bitrate_22_all", 22050, 0, 74.5}, {"M2L3_bitrate_24_all", 24000, 0, 76.5},
    {"M2L3_compl24", 24000, 0, 83.5},      {"M2L3_noise", 22050, 1, 79.5},
};

class MpegLayer3Conformance : public ::testing::Test {
protected:
  void SetUp() override
  {
    auto found = velmora_test::SharedTestData("mpeg-audio");
    if (!found)
      GTEST_SKIP() << "no shared MPEG audio test data (VELMORA_TESTDATA)";
    folder = *found;
  }

  std::vector<uint8> Bits(const char* _name) { return ReadWhole(folder / (std::string(_name) + ".bit")); }
  std::vector<int16> Reference(const std::string& _name) { return ToSamples(ReadWhole(folder / (_name + ".pcm"))); }

  std::filesystem::path folder;
};

} // namespace

TEST_F(MpegLayer3Conformance, EveryVectorMatchesTheReference)
{
  for (const vector_t& entry : vectors) {
    SCOPED_TRACE(entry.name);
    std::vector<uint8> bits = Bits(entry.name);
    std::vector<int16> reference = Reference(entry.name);
    ASSERT_FALSE(bits.empty());
    size_t start = FirstFrame(bits);
    decoded_t ours = DecodeAll(bits.data() + start, bits.size() - start);
    ASSERT_TRUE(ours.opened);
    EXPECT_EQ(ours.rate, entry.rate);
    EXPECT_EQ(ours.stereo, entry.stereo);
    // The decoder delivers the whole stream and its overlap tail.
    size_t block = 1152 * (entry.stereo ? 2 : 1);
    size_t lead = entry.dropped_blocks * block;
    size_t settle = entry.dropped_blocks ? block : 0;
    ASSERT_GE(ours.samples.size(), reference.size() + lead);
    double psnr =
        Psnr(ours.samples.data() + lead + settle, reference.data() + settle, reference.size() - settle);
    std::printf("%-20s PSNR %.2f dB (floor %.1f)\n", entry.name, psnr, entry.floor);
    EXPECT_GE(psnr, entry.floor);
  }
}

TEST_F(MpegLayer3Conformance, FreeFormatDoesNotOpen)
{
  std::vector<uint8> bits = Bits("l3-he_free");
  ASSERT_FALSE(bits.empty());
  EXPECT_FALSE(DecodeAll(bits.data(), bits.size()).opened);
}

// The mode test changes the channel class mid-stream; the class of the first
// frame holds for an opening, so the two-channel part (stereo, then every
// middle/side and intensity combination) is decoded from its own start. The
// reference holds each frame at its own channel count.
TEST_F(MpegLayer3Conformance, JointStereoModesMatchTheReference)
{
  std::vector<uint8> bits = Bits("l3-he_mode");
  std::vector<int16> reference = Reference("l3-he_mode");
  ASSERT_FALSE(bits.empty());
  // Ten mono frames, then ten dual-channel frames, then the stereo part.
  size_t at = 0;
  int two_channel_frames = 0;
  size_t reference_at = 0;
  static const int kbits[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  while (at + 4 <= bits.size()) {
    int mode = bits[at + 3] >> 6;
    if (mode == 2)
      ++two_channel_frames;
    else if (two_channel_frames > 0)
      break;
    reference_at += mode == 3 ? 1152 : 2304;
    at += 144 * kbits[bits[at + 2] >> 4] * 1000 / 44100 + ((bits[at + 2] >> 1) & 1);
  }
  ASSERT_EQ(two_channel_frames, 10);
  decoded_t ours = DecodeAll(bits.data() + at, bits.size() - at);
  ASSERT_TRUE(ours.opened);
  EXPECT_EQ(ours.stereo, 1);
  // The first three blocks miss the reservoir and overlap of the frames
  // before. Ninety two-channel frames follow; the mono frames after them
  // are skipped.
  size_t skip = 3 * 2304;
  ASSERT_GE(ours.samples.size(), size_t(90 * 2304));
  ASSERT_GE(reference.size(), reference_at + 90 * 2304);
  size_t count = 87 * 2304;
  double psnr = Psnr(ours.samples.data() + skip, reference.data() + reference_at + skip, count);
  std::printf("l3-he_mode two-channel part PSNR %.2f dB\n", psnr);
  EXPECT_GE(psnr, 80.0);
}

// Decoding from the second frame: the first two blocks reach into reservoir
// bytes before the start, which the reference drops and this decoder
// delivers as they come out; after one more block of start-up the output is
// the reference's.
TEST_F(MpegLayer3Conformance, DecodingFromTheSecondFrameMatchesTheReference)
{
  std::vector<uint8> bits = Bits("l3-sin1k0db");
  std::vector<int16> reference = Reference("l3-sin1k0db_ofs633");
  ASSERT_GT(bits.size(), 633u);
  decoded_t ours = DecodeAll(bits.data() + 633, bits.size() - 633);
  ASSERT_TRUE(ours.opened);
  size_t lead = 2 * 2304, settle = 2304;
  ASSERT_GE(ours.samples.size(), reference.size() + lead);
  double psnr = Psnr(ours.samples.data() + lead + settle, reference.data() + settle, reference.size() - settle);
  std::printf("l3-sin1k0db from byte 633 PSNR %.2f dB\n", psnr);
  EXPECT_GE(psnr, 73.5);
}

namespace {

// Seeks a fresh decoder to a block and returns the blocks from there.
std::vector<int16> DecodeFrom(const uint8* _bits, size_t _size, int64 _byte, size_t _count, bool _without_priming)
{
  memory_stream_c input;
  EXPECT_EQ(input.Open(const_cast<uint8*>(_bits), int64(_size), 0), 0);
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  EXPECT_EQ(decoder.Open(&input, rate, stereo, 1, 0, 0), 0);
  if (_without_priming)
    decoder.Control(mpeg_audio_stream_c::control_set_seek_without_priming, nullptr, 1);
  EXPECT_EQ(decoder.Seek(_byte), _byte);
  std::vector<int16> samples(_count);
  int64 got = decoder.Read(samples.data(), int64(_count * 2));
  samples.resize(size_t(std::max<int64>(got, 0)) / 2);
  return samples;
}

} // namespace

// After a seek with priming the reservoir, overlap and synthesis hold what
// a decode from the start holds: the target block is the same, sample for
// sample. Without priming, the output agrees from the second block on.
TEST_F(MpegLayer3Conformance, SeekingMatchesAFullDecode)
{
  struct seek_t {
    size_t block;
    size_t offset; // samples into the block
    bool without_priming;
  };
  const seek_t seeks[] = {
      {0, 0, false}, {1, 0, false},  {2, 100, false}, {4, 0, false}, {5, 0, false},  {6, 2, false},
      {50, 0, false}, {150, 1000, false}, {180, 0, false}, {50, 0, true}, {150, 0, true},
  };
  // MPEG-1 (one frame a block) and MPEG-2 (two frames a block).
  for (const char* name : {"l3-sin1k0db", "M2L3_noise"}) {
    SCOPED_TRACE(name);
    std::vector<uint8> bits = Bits(name);
    ASSERT_FALSE(bits.empty());
    size_t start = FirstFrame(bits);
    const uint8* stream = bits.data() + start;
    size_t size = bits.size() - start;
    decoded_t full = DecodeAll(stream, size);
    ASSERT_TRUE(full.opened);
    const size_t block = 2304; // samples of a stereo block
    for (const seek_t& seek : seeks) {
      SCOPED_TRACE(testing::Message() << "block " << seek.block << " offset " << seek.offset
                                      << (seek.without_priming ? " without priming" : ""));
      size_t first = seek.block * block + seek.offset;
      ASSERT_LT(first + 3 * block, full.samples.size());
      std::vector<int16> ours = DecodeFrom(stream, size, int64(first * 2), 3 * block, seek.without_priming);
      ASSERT_EQ(ours.size(), 3 * block);
      size_t agree_from = seek.without_priming ? 2 * block - seek.offset : 0;
      EXPECT_TRUE(std::equal(ours.begin() + agree_from, ours.end(), full.samples.begin() + first + agree_from));
    }
  }
}

namespace {

// FNV-1a over every output byte of a decode from the start.
uint64 DecodedHash(const uint8* _bits, size_t _size, int _integer_output)
{
  memory_stream_c input;
  EXPECT_EQ(input.Open(const_cast<uint8*>(_bits), int64(_size), 0), 0);
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  if (decoder.Open(&input, rate, stereo, _integer_output, 0, 0) != 0)
    return 0;
  uint64 hash = 14695981039346656037ull;
  std::vector<uint8> chunk(10000);
  for (;;) {
    int64 got = decoder.Read(chunk.data(), int64(chunk.size()));
    for (int64 i = 0; i < got; ++i)
      hash = (hash ^ chunk[size_t(i)]) * 1099511628211ull;
    if (got < int64(chunk.size()))
      return hash;
  }
}

// The bits this decoder gives for each vector, in 16-bit and in float
// output. The floors above let small arithmetic changes through; these do
// not, so a faster path that rounds differently anywhere shows here.
struct known_bits_t {
  const char* name;
  uint64 integer;
  uint64 floats;
};

const known_bits_t known_bits[] = {
    {"l3-compl", 0x4fb96730c7778876, 0x8d5ecfdfa8da0a60},
    {"l3-he_32khz", 0xd0ab52a62a2532f6, 0x7ddd7152c3f4ccfd},
    {"l3-he_44khz", 0x6fc6333cc5648436, 0x4cf076c5d690638d},
    {"l3-he_48khz", 0xd0ab52a62a2532f6, 0x7ddd7152c3f4ccfd},
    {"l3-he_mode", 0x729416d1d0e1fd73, 0x81001b78427cf774},
    {"l3-hecommon", 0x80b59ee368a35e8d, 0x29dcf94704654673},
    {"l3-si", 0xa31a86c4fae9bb2f, 0x6efc1a645cb2b4a1},
    {"l3-si_block", 0x99b34c33ac6097fd, 0x6ddcdb764018061c},
    {"l3-si_huff", 0x946cd083c1b27a4f, 0xa1d42818ae54bef5},
    {"l3-sin1k0db", 0xae1afe8110433f9d, 0x6b03e8182db2d008},
    {"l3-test45", 0x009497d3786a974d, 0x3577b72c7723f2d7},
    {"l3-test46", 0x947af32020411dbd, 0x08c8912d7ca4c1c9},
    {"M2L3_bitrate_16_all", 0xefbc97aa979a5c97, 0x27c00670f25b5f94},
    {"M2L3_bitrate_22_all", 0x3cc867068f9f1782, 0x08c9a5e6191c658a},
    {"M2L3_bitrate_24_all", 0x7511c616d75b6881, 0x439525cdb697f7af},
    {"M2L3_compl24", 0x9900a75377c561da, 0xfdfc0e73a3a724ad},
    {"M2L3_noise", 0xf0a94509d77f2346, 0x0bf0f2b64f691dd1},
};

// Puts the widest form of the inner loops back however a test ends.
struct narrowed_kernels_t {
  explicit narrowed_kernels_t(const mpeg_synthesis::kernels_t* _kernels) { mpeg_synthesis::NarrowKernels(_kernels); }
  ~narrowed_kernels_t() { mpeg_synthesis::NarrowKernels(nullptr); }
};

} // namespace

TEST_F(MpegLayer3Conformance, EveryFormDecodesEveryVectorToItsKnownBits)
{
  std::vector<const mpeg_synthesis::kernels_t*> forms = {&mpeg_synthesis::PortableKernels()};
  for (const mpeg_synthesis::kernels_t* form : {mpeg_synthesis::Sse2Kernels(), mpeg_synthesis::Avx2Kernels()})
    if (form)
      forms.push_back(form);
  for (const mpeg_synthesis::kernels_t* form : forms) {
    SCOPED_TRACE(form->name);
    narrowed_kernels_t narrowed(form);
    for (const known_bits_t& entry : known_bits) {
      SCOPED_TRACE(entry.name);
      std::vector<uint8> bits = Bits(entry.name);
      ASSERT_FALSE(bits.empty());
      size_t start = FirstFrame(bits);
      EXPECT_EQ(DecodedHash(bits.data() + start, bits.size() - start, 1), entry.integer);
      EXPECT_EQ(DecodedHash(bits.data() + start, bits.size() - start, 0), entry.floats);
    }
  }
}
