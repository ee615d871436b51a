// Decodes a long Layer II stream with our decoder and with libmpg123.
// The stream is made at start-up: two minutes of synthetic stereo music
// (chords, a sweep, noise bursts) encoded by the twolame command at
// 192 kbit/s. Besides the two timings, the comparison case reports the
// speed ratio (libmpg123 time / our time, above 1 means we are faster) and
// the PSNR between the two outputs.
#include "audio/mpeg_audio_stream.h"

#include <benchmark/benchmark.h>
#if VELMORA_BENCH_MPG123
#include <mpg123.h>
#endif

#include <chrono>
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

std::vector<int16> DecodeOurs(const std::vector<uint8>& _stream)
{
  std::vector<uint8> copy = _stream;
  memory_stream_c input;
  input.Open(copy.data(), int64(copy.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  std::vector<int16> samples;
  if (decoder.Open(&input, rate, stereo, 1, 0, 0) != 0)
    return samples;
  samples.resize(size_t(decoder.Control(data_stream_c::control_size, nullptr, 0) / 2) + 1152 * 4);
  int64 got = decoder.Read(samples.data(), int64(samples.size() * 2));
  samples.resize(size_t(got / 2));
  return samples;
}

#if VELMORA_BENCH_MPG123
std::vector<int16> DecodeMpg123(const std::vector<uint8>& _stream)
{
  static const bool initialised = mpg123_init() == MPG123_OK;
  std::vector<int16> samples;
  int error = 0;
  if (!initialised)
    return samples;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (!handle)
    return samples;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(handle);
  mpg123_format(handle, sample_rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(handle);
  mpg123_feed(handle, _stream.data(), _stream.size());
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    size_t done = 0;
    int result = mpg123_read(handle, chunk.data(), chunk.size(), &done);
    const int16* values = reinterpret_cast<const int16*>(chunk.data());
    samples.insert(samples.end(), values, values + done / 2);
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (result != MPG123_OK)
      break;
  }
  mpg123_delete(handle);
  return samples;
}

double Psnr(const std::vector<int16>& _a, const std::vector<int16>& _b)
{
  size_t count = std::min(_a.size(), _b.size());
  double squares = 0.0;
  for (size_t i = 0; i < count; ++i) {
    double difference = double(_a[i]) - double(_b[i]);
    squares += difference * difference;
  }
  return squares == 0.0 ? 200.0 : 10.0 * std::log10(32767.0 * 32767.0 / (squares / double(count)));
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

template <std::vector<int16> (*decode)(const std::vector<uint8>&)>
void BM_MpegLayer2(benchmark::State& _state)
{
  if (!Ready(_state))
    return;
  for (auto _ : _state)
    benchmark::DoNotOptimize(decode(Stream()).data());
  _state.counters["audio_s_per_s"] =
      benchmark::Counter(double(seconds) * double(_state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_MpegLayer2, DecodeOurs)->Name("BM_MpegLayer2Ours")->Unit(benchmark::kMillisecond);
#if VELMORA_BENCH_MPG123
BENCHMARK_TEMPLATE(BM_MpegLayer2, DecodeMpg123)->Name("BM_MpegLayer2Mpg123")->Unit(benchmark::kMillisecond);

void BM_MpegLayer2Comparison(benchmark::State& _state)
{
  if (!Ready(_state))
    return;
  using clock = std::chrono::steady_clock;
  double ours_time = 0.0, theirs_time = 0.0, psnr = 0.0;
  for (auto _ : _state) {
    auto start = clock::now();
    std::vector<int16> ours = DecodeOurs(Stream());
    auto middle = clock::now();
    std::vector<int16> theirs = DecodeMpg123(Stream());
    auto end = clock::now();
    ours_time += std::chrono::duration<double>(middle - start).count();
    theirs_time += std::chrono::duration<double>(end - middle).count();
    psnr = Psnr(ours, theirs);
  }
  _state.counters["speed_ratio"] = theirs_time / ours_time;
  _state.counters["psnr_db"] = psnr;
}
BENCHMARK(BM_MpegLayer2Comparison)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace
