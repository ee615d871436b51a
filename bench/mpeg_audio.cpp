// Decodes a long Layer II stream with our decoder and with libmpg123 (its
// default decoder, the SIMD one for the processor). The stream is made at
// start-up: two minutes of synthetic stereo music (chords, a sweep, noise
// bursts) encoded by the twolame command at 192 kbit/s. Besides the two
// timings, the comparison case reports the speed ratio of the medians of
// alternating runs (libmpg123 time / our time, above 1 means we are
// faster) beside the goal, and the PSNR between the two outputs.
#include "bench/mpeg_bench_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int sample_rate = 44100;
constexpr int seconds = 120;
// 16-bit stereo samples of the stream, with room for its last blocks.
constexpr size_t output_samples = size_t(seconds + 1) * sample_rate * 2;
// Speed ratio against libmpg123's SIMD decoder that the project aims for.
constexpr double goal = 1.0;

std::vector<uint8> MakeStream()
{
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-bench-mpeg";
  std::filesystem::create_directories(folder);
  std::filesystem::path raw = folder / "music.raw";
  std::filesystem::path coded = folder / "music.mp2";
  {
    std::ofstream out(raw, std::ios::binary);
    uint32 noise = 12345;
    const double chord[4] = {220.0, 277.18, 329.63, 440.0};
    for (int i = 0; i < sample_rate * seconds; ++i) {
      double t = double(i) / sample_rate;
      double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 0.25 * t);
      double left = 0.0, right = 0.0;
      for (int k = 0; k < 4; ++k) {
        left += 0.12 * std::sin(2 * M_PI * chord[k] * (1 + 0.5 * (int(t) % 3)) * t);
        right += 0.12 * std::sin(2 * M_PI * chord[k] * 1.5 * t + k);
      }
      double sweep = 0.15 * std::sin(2 * M_PI * (100.0 + 60.0 * std::fmod(t, 20.0)) * std::fmod(t, 20.0));
      noise = noise * 1664525u + 1013904223u;
      double hiss = (std::fmod(t, 4.0) < 0.3 ? 0.2 : 0.01) * (double(noise >> 8) / double(1 << 24) - 0.5);
      int16 frame[2] = {int16(32767 * 0.8 * (envelope * left + sweep + hiss)),
                        int16(32767 * 0.8 * (envelope * right - sweep + hiss))};
      out.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
  }
  std::string command = "twolame --quiet -r -s 44100 -N 2 -b 192 '" + raw.string() + "' '" + coded.string() + "'";
  if (std::system(command.c_str()) != 0)
    return {};
  std::ifstream in(coded, std::ios::binary);
  std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);
  return bytes;
}

const std::vector<uint8>& Stream()
{
  static const std::vector<uint8> stream = MakeStream();
  return stream;
}

#if VELMORA_BENCH_MPG123
size_t DecodeMpg123(const std::vector<uint8>& _stream, std::vector<int16>& _out)
{
  return mpeg_bench::DecodeMpg123(_stream, _out, sample_rate, nullptr);
}
#endif

bool Ready(benchmark::State& _state)
{
  if (Stream().empty()) {
    _state.SkipWithError("no stream: is twolame installed (scripts/deps --bench)?");
    return false;
  }
  return true;
}

template <mpeg_bench::decode_f decode>
void BM_MpegLayer2(benchmark::State& _state)
{
  if (Ready(_state))
    mpeg_bench::RunDecoder(_state, Stream(), seconds, output_samples, decode);
}
BENCHMARK_TEMPLATE(BM_MpegLayer2, mpeg_bench::DecodeOurs)->Name("BM_MpegLayer2Ours")->Unit(benchmark::kMillisecond);
#if VELMORA_BENCH_MPG123
BENCHMARK_TEMPLATE(BM_MpegLayer2, DecodeMpg123)->Name("BM_MpegLayer2Mpg123")->Unit(benchmark::kMillisecond);

void BM_MpegLayer2Comparison(benchmark::State& _state)
{
  if (Ready(_state))
    mpeg_bench::RunComparison(_state, Stream(), output_samples, DecodeMpg123, goal);
}
BENCHMARK(BM_MpegLayer2Comparison)->Unit(benchmark::kMillisecond)->Iterations(9);
#endif

} // namespace
