// Decodes a five-minute Layer III stream with our decoder and with
// libmpg123 (its default decoder, the SIMD one for the processor, the
// measure; its SSE decoder; and its portable "generic" decoder for
// reference). The stream
// is made at start-up: synthetic stereo music (chords with an envelope, a
// sweep, noise bursts, drum-like transients that force short blocks)
// encoded by the lame command at 128 kbit/s. The comparison cases report
// the speed ratio of the medians of alternating runs (libmpg123 time / our
// time, above 1 means we are faster) beside the goal, and the PSNR between
// the two 16-bit outputs.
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
constexpr int seconds = 300;
// 16-bit stereo samples of the stream, with room for its last blocks.
constexpr size_t output_samples = size_t(seconds + 1) * sample_rate * 2;
// Speed ratio against libmpg123's SIMD decoder that the project aims for.
constexpr double goal = 1.1;

std::vector<uint8> MakeStream()
{
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-bench-mpeg-layer3";
  std::filesystem::create_directories(folder);
  std::filesystem::path raw = folder / "music.raw";
  std::filesystem::path coded = folder / "music.mp3";
  {
    std::ofstream out(raw, std::ios::binary);
    uint32 noise = 987654321;
    const double chord[4] = {196.0, 246.94, 293.66, 392.0};
    for (int i = 0; i < sample_rate * seconds; ++i) {
      double t = double(i) / sample_rate;
      double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 0.2 * t);
      double left = 0.0, right = 0.0;
      for (int k = 0; k < 4; ++k) {
        double pitch = chord[k] * (1 + 0.25 * (int(t / 2) % 4));
        left += 0.1 * std::sin(2 * M_PI * pitch * t) + 0.03 * std::sin(2 * M_PI * 3 * pitch * t);
        right += 0.1 * std::sin(2 * M_PI * pitch * 1.005 * t + k);
      }
      double sweep = 0.12 * std::sin(2 * M_PI * (80.0 + 400.0 * std::fmod(t, 15.0)) * std::fmod(t, 15.0));
      noise = noise * 1664525u + 1013904223u;
      double white = double(noise >> 8) / double(1 << 24) - 0.5;
      double beat = std::fmod(t, 0.5);
      double hit = beat < 0.05 ? 0.6 * (1.0 - beat / 0.05) * white : 0.0;
      double hiss = (std::fmod(t, 7.0) < 0.4 ? 0.15 : 0.01) * white;
      int16 frame[2] = {int16(32767 * 0.75 * (envelope * left + sweep + hiss + hit)),
                        int16(32767 * 0.75 * (envelope * right - sweep + hiss + hit))};
      out.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
  }
  // Paths are our own temporary names; nothing from outside reaches the
  // command. No information frame (-t): both decoders start at frame 0.
  std::string command = "lame --quiet -t -r -s 44.1 --bitwidth 16 --signed --little-endian -m j -b 128 '" + raw.string() +
                        "' '" + coded.string() + "'";
  std::vector<uint8> bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(coded, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(folder);
  // The decoder expects a frame at the start: skip any tag lame wrote.
  if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
    size_t tag = 10 + (size_t(bytes[6] & 127) << 21 | size_t(bytes[7] & 127) << 14 | size_t(bytes[8] & 127) << 7 |
                       size_t(bytes[9] & 127));
    bytes.erase(bytes.begin(), bytes.begin() + std::min(tag, bytes.size()));
  }
  return bytes;
}

const std::vector<uint8>& Stream()
{
  static const std::vector<uint8> stream = MakeStream();
  return stream;
}

#if VELMORA_BENCH_MPG123
size_t DecodeMpg123Generic(const std::vector<uint8>& _stream, std::vector<int16>& _out)
{
  return mpeg_bench::DecodeMpg123(_stream, _out, sample_rate, "generic");
}

size_t DecodeMpg123Default(const std::vector<uint8>& _stream, std::vector<int16>& _out)
{
  return mpeg_bench::DecodeMpg123(_stream, _out, sample_rate, nullptr);
}
#endif

bool Ready(benchmark::State& _state)
{
  if (Stream().empty()) {
    _state.SkipWithError("no stream: is lame installed (scripts/deps --bench)?");
    return false;
  }
  return true;
}

template <mpeg_bench::decode_f decode>
void BM_MpegLayer3(benchmark::State& _state)
{
  if (Ready(_state))
    mpeg_bench::RunDecoder(_state, Stream(), seconds, output_samples, decode);
}
BENCHMARK_TEMPLATE(BM_MpegLayer3, mpeg_bench::DecodeOurs)->Name("BM_MpegLayer3Ours")->Unit(benchmark::kMillisecond);
#if VELMORA_BENCH_MPG123
BENCHMARK_TEMPLATE(BM_MpegLayer3, DecodeMpg123Generic)->Name("BM_MpegLayer3Mpg123Generic")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MpegLayer3, DecodeMpg123Default)->Name("BM_MpegLayer3Mpg123Default")->Unit(benchmark::kMillisecond);

size_t DecodeMpg123Sse(const std::vector<uint8>& _stream, std::vector<int16>& _out)
{
  return mpeg_bench::DecodeMpg123(_stream, _out, sample_rate, "x86-64");
}

// Our inner loops in the form this processor picks, and in the SSE2 form
// every x86-64 processor runs (what a processor without AVX2 gets), each
// against libmpg123's default decoder. Where the build or the processor
// lacks a form, its case says so.
void BM_MpegLayer3Comparison(benchmark::State& _state, const mpeg_synthesis::kernels_t* _kernels,
                             mpeg_bench::decode_f _theirs)
{
  if (!_kernels) {
    _state.SkipWithError("this build or processor lacks the form");
    return;
  }
  if (Ready(_state))
    mpeg_bench::RunComparison(_state, Stream(), output_samples, _theirs, goal, _kernels);
}
BENCHMARK_CAPTURE(BM_MpegLayer3Comparison, best, &mpeg_synthesis::BestKernels(), DecodeMpg123Default)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_MpegLayer3Comparison, sse2, mpeg_synthesis::Sse2Kernels(), DecodeMpg123Default)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
// SSE2 against libmpg123's own SSE decoder: both as a processor without
// AVX would run them.
BENCHMARK_CAPTURE(BM_MpegLayer3Comparison, sse2_vs_sse, mpeg_synthesis::Sse2Kernels(), DecodeMpg123Sse)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// Against the portable decoder: no goal of its own.
void BM_MpegLayer3ComparisonGeneric(benchmark::State& _state)
{
  if (Ready(_state))
    mpeg_bench::RunComparison(_state, Stream(), output_samples, DecodeMpg123Generic, 0.0);
}
BENCHMARK(BM_MpegLayer3ComparisonGeneric)->Unit(benchmark::kMillisecond)->Iterations(7);
#endif

} // namespace
