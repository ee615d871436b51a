#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_test_compare.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<int16> DecodeAll(std::vector<uint8>& _bits, int& _rate, int& _stereo)
{
  memory_stream_c input;
  EXPECT_EQ(input.Open(_bits.data(), int64(_bits.size()), 0), 0);
  mpeg_audio_stream_c decoder;
  std::vector<int16> samples;
  if (decoder.Open(&input, _rate, _stereo, 1, 0, 0) != 0) {
    ADD_FAILURE() << "the stream does not open";
    return samples;
  }
  std::vector<uint8> chunk(10000);
  for (;;) {
    int64 got = decoder.Read(chunk.data(), int64(chunk.size()));
    if (got >= 2) {
      const size_t start = samples.size();
      samples.resize(start + size_t(got / 2));
      std::memcpy(samples.data() + start, chunk.data(), size_t(got / 2) * sizeof(int16));
    }
    if (got < int64(chunk.size()))
      break;
  }
  return samples;
}

struct vector_t {
  const char* name;
  size_t samples; // 16-bit values the stream's frames hold
  double floor;   // dB, set just below the first measurement
};

// Every Layer I and II vector of the public conformance set. The synthesis
// window w(n) is a smooth approximation of the standard's table, so the
// output is close to, not equal to, the reference: 66 to 89 dB measured,
// lowest on the full-scale vectors, where the window's relative error
// shows most.
const vector_t vectors[] = {
    {"l1-fl1", 37632, 84.0},   {"l1-fl2", 37632, 84.0},  {"l1-fl3", 37632, 84.0},
    {"l1-fl4", 18816, 84.0},   {"l1-fl5", 37632, 65.0},  {"l1-fl6", 37632, 77.0},
    {"l1-fl7", 48384, 88.0},   {"l1-fl8", 37632, 84.0},  {"l2-fl10", 112896, 83.5},
    {"l2-fl11", 112896, 83.5}, {"l2-fl12", 112896, 83.5}, {"l2-fl13", 56448, 83.0},
    {"l2-fl14", 36864, 65.0},  {"l2-fl15", 36864, 75.0}, {"l2-fl16", 145152, 77.0},
    {"l2-test32", 145152, 72.0},
};

} // namespace

TEST(MpegConformance, LayersOneAndTwoMatchTheReference)
{
  auto folder = velmora_test::SharedTestData("mpeg-audio");
  if (!folder)
    GTEST_SKIP() << "no shared MPEG audio test data (VELMORA_TESTDATA)";
  for (const vector_t& entry : vectors) {
    SCOPED_TRACE(entry.name);
    std::vector<uint8> bits = mpeg_test::ReadWhole(*folder / (std::string(entry.name) + ".bit"));
    std::vector<uint8> pcm = mpeg_test::ReadWhole(*folder / (std::string(entry.name) + ".pcm"));
    ASSERT_FALSE(bits.empty());
    std::vector<int16> reference(pcm.size() / 2);
    std::memcpy(reference.data(), pcm.data(), reference.size() * 2);
    int rate = 0, stereo = 0;
    std::vector<int16> ours = DecodeAll(bits, rate, stereo);
    size_t count = std::min(ours.size(), reference.size());
    double psnr = mpeg_test::Psnr(ours.data(), reference.data(), count);
    std::printf("%-10s rate %5d %s decoded %7zu reference %7zu PSNR %.2f dB\n", entry.name, rate,
                stereo ? "stereo" : "mono  ", ours.size(), reference.size(), psnr);
    EXPECT_GE(ours.size(), entry.samples);
    EXPECT_GE(psnr, entry.floor);
  }
}
