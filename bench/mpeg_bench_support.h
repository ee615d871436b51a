#pragma once

// Shared by the MPEG audio benchmarks: decoding a whole stream with our
// decoder and with libmpg123 (where the build found it), the PSNR between
// two outputs, and the timing of both decoders side by side.
#include "audio/mpeg_audio_stream.h"

#include <benchmark/benchmark.h>
#if VELMORA_BENCH_MPG123
#include <mpg123.h>
#endif

#include <chrono>
#include <cmath>
#include <vector>

namespace mpeg_bench {

// 16-bit output of our decoder, channels as the stream has them.
inline std::vector<int16> DecodeOurs(const std::vector<uint8>& _stream)
{
  std::vector<uint8> copy = _stream;
  memory_stream_c input;
  input.Open(copy.data(), int64(copy.size()), 0);
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  std::vector<int16> samples;
  if (decoder.Open(&input, rate, stereo, 1, 0, 0) != 0)
    return samples;
  // The size is an estimate: room for a few blocks more.
  samples.resize(size_t(decoder.Control(data_stream_c::control_size, nullptr, 0) / 2) + 1152 * 8);
  int64 got = decoder.Read(samples.data(), int64(samples.size() * 2));
  samples.resize(size_t(got / 2));
  return samples;
}

#if VELMORA_BENCH_MPG123
// 16-bit stereo output of libmpg123 with the named decoder (null: its
// default), every frame out as ours (no gapless trimming).
inline std::vector<int16> DecodeMpg123(const std::vector<uint8>& _stream, long _rate, const char* _decoder)
{
  static const bool initialised = mpg123_init() == MPG123_OK;
  std::vector<int16> samples;
  int error = 0;
  if (!initialised)
    return samples;
  mpg123_handle* handle = mpg123_new(_decoder, &error);
  if (!handle)
    return samples;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(handle);
  mpg123_format(handle, _rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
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
#endif

inline double Psnr(const std::vector<int16>& _a, const std::vector<int16>& _b)
{
  size_t count = std::min(_a.size(), _b.size());
  double squares = 0.0;
  for (size_t i = 0; i < count; ++i) {
    double difference = double(_a[i]) - double(_b[i]);
    squares += difference * difference;
  }
  return squares == 0.0 ? 200.0 : 10.0 * std::log10(32767.0 * 32767.0 / (squares / double(count)));
}

using decode_f = std::vector<int16> (*)(const std::vector<uint8>&);

// Times one decoder over the stream; reports seconds of audio per second.
inline void RunDecoder(benchmark::State& _state, const std::vector<uint8>& _stream, double _seconds, decode_f _decode)
{
  for (auto _ : _state)
    benchmark::DoNotOptimize(_decode(_stream).data());
  _state.counters["audio_s_per_s"] =
      benchmark::Counter(_seconds * double(_state.iterations()), benchmark::Counter::kIsRate);
}

// Times ours and theirs alternately: speed ratio (their time / ours, above
// 1 means we are faster) and the PSNR between the two outputs.
inline void RunComparison(benchmark::State& _state, const std::vector<uint8>& _stream, decode_f _theirs)
{
  using clock = std::chrono::steady_clock;
  double ours_time = 0.0, theirs_time = 0.0, psnr = 0.0;
  for (auto _ : _state) {
    auto start = clock::now();
    std::vector<int16> ours = DecodeOurs(_stream);
    auto middle = clock::now();
    std::vector<int16> theirs = _theirs(_stream);
    auto end = clock::now();
    ours_time += std::chrono::duration<double>(middle - start).count();
    theirs_time += std::chrono::duration<double>(end - middle).count();
    psnr = Psnr(ours, theirs);
  }
  _state.counters["speed_ratio"] = theirs_time / ours_time;
  _state.counters["psnr_db"] = psnr;
}

} // namespace mpeg_bench
